#pragma once
// The media frame of the loopback room, the same for both ends: "QZM1", the track ID's length
// (one byte) and its UTF-8 bytes, the sequence number (4 bytes) and the capture time in ms since
// the epoch (8 bytes), both big-endian, then the payload (16-bit mono PCM or one JPEG).
// Header only, so the app's loopback client and the room share it without linking each other.

#include <QByteArray>
#include <QString>
#include <QtEndian>
#include <optional>

namespace qz::roomwire {

struct MediaFrame {
    QString track;
    quint32 seq = 0;
    qint64 capturedAt = 0;
    QByteArray payload;
};

inline QByteArray encode(const QString& track, quint32 seq, qint64 capturedAt, const QByteArray& payload) {
    const QByteArray id = track.toUtf8().left(255);
    QByteArray out;
    out.reserve(4 + 1 + id.size() + 12 + payload.size());
    out.append("QZM1", 4);
    out.append(char(quint8(id.size())));
    out.append(id);
    char num[8];
    qToBigEndian<quint32>(seq, num);
    out.append(num, 4);
    qToBigEndian<qint64>(capturedAt, num);
    out.append(num, 8);
    out.append(payload);
    return out;
}

// nullopt for anything that is not a whole frame header.
inline std::optional<MediaFrame> decode(const QByteArray& in) {
    if (in.size() < 5 || !in.startsWith("QZM1")) return std::nullopt;
    const int idLen = quint8(in[4]);
    if (in.size() < 5 + idLen + 12) return std::nullopt;
    MediaFrame f;
    f.track = QString::fromUtf8(in.constData() + 5, idLen);
    f.seq = qFromBigEndian<quint32>(in.constData() + 5 + idLen);
    f.capturedAt = qFromBigEndian<qint64>(in.constData() + 9 + idLen);
    f.payload = in.mid(17 + idLen);
    return f;
}

// Only the track ID, without copying the payload (the room's forwarding path).
inline std::optional<QString> trackOf(const QByteArray& in) {
    if (in.size() < 5 || !in.startsWith("QZM1")) return std::nullopt;
    const int idLen = quint8(in[4]);
    if (in.size() < 5 + idLen + 12) return std::nullopt;
    return QString::fromUtf8(in.constData() + 5, idLen);
}

} // namespace qz::roomwire
