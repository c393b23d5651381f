#include "prefs_parts.h"

#include "prefs_store.h"

namespace qz {

namespace prefs_parts {

bool isPacked(const QByteArray& part) { return part.size() >= 5 && part.front() == '\0'; }

// A packed piece is a NUL, then qCompress's form: the size unpacked (4 bytes, big-endian) and the
// zlib stream.
qsizetype sizeOfPart(const QByteArray& part) {
    if (!isPacked(part)) return part.size();
    const auto* b = reinterpret_cast<const uchar*>(part.constData()) + 1;
    return qsizetype(quint32(b[0]) << 24 | quint32(b[1]) << 16 | quint32(b[2]) << 8 | quint32(b[3]));
}

std::optional<QByteArray> unpacked(const QByteArray& part) {
    if (!isPacked(part)) return part;
    QByteArray out = qUncompress(reinterpret_cast<const uchar*>(part.constData()) + 1, part.size() - 1);
    if (out.size() != sizeOfPart(part)) return std::nullopt;
    return out;
}

qsizetype sizeOfParts(const QByteArrayList& parts) {
    qsizetype size = 0;
    for (const QByteArray& p : parts) size += sizeOfPart(p);
    return size;
}

std::optional<QByteArray> joinedWhole(const QByteArrayList& parts) {
    QByteArray out;
    out.reserve(sizeOfParts(parts));
    for (const QByteArray& part : parts) {
        const std::optional<QByteArray> p = unpacked(part);
        if (!p) return std::nullopt;
        out.append(*p);
    }
    return out;
}

} // namespace prefs_parts

using namespace prefs_parts;

QByteArray PrefsStore::packedPart(QByteArrayView utf8) {
    // The fastest level: a chat's piece packs to about a fifth of its bytes either way, and the
    // writer unpacks every packed piece on every write.
    const QByteArray c = qCompress(reinterpret_cast<const uchar*>(utf8.data()), int(utf8.size()), 1);
    // qCompress leaves room for the worst case; the piece is kept, so it keeps only its bytes.
    QByteArray out;
    out.reserve(1 + c.size());
    out.append('\0').append(c);
    return out;
}

QByteArray PrefsStore::joinedParts(const QByteArrayList& parts) {
    QByteArray out;
    out.reserve(sizeOfParts(parts));
    for (const QByteArray& p : parts) {
        if (const std::optional<QByteArray> bytes = unpacked(p)) out.append(*bytes);
        else qWarning("mivora: a packed piece of a text did not unpack");
    }
    return out;
}

} // namespace qz
