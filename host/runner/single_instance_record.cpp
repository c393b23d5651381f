// The record a later instance sends to the first: written and read without any socket, so the
// reader can be fed anything.

#include <QtEndian>

#include "single_instance.h"

namespace qz {

// The tag and the size are judged before the payload has arrived, so a stream that cannot become a
// record is refused early and not waited for.
ForwardRecord ReadForwardRecord(const QByteArray& bytes, QString* commandLine) {
    static const QByteArray kTag("MIVO");
    // With fewer than 8 bytes only the tag can be judged: "MI" waits for more, "MX" is malformed
    // at once, and no bytes at all count as incomplete.
    if (bytes.size() < 8) return kTag.startsWith(bytes.left(4)) ? ForwardRecord::Incomplete : ForwardRecord::Malformed;
    const quint32 size = qFromBigEndian<quint32>(bytes.constData() + 4);
    // An odd count cannot hold whole UTF-16 units, and 2 is the NUL alone.
    if (!bytes.startsWith(kTag) || size < 2 || size % 2 || size > kMaxForwardBytes) return ForwardRecord::Malformed;
    if (bytes.size() < qsizetype(8 + size)) return ForwardRecord::Incomplete;
    QString text(qsizetype(size / 2), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i)
        text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 8 + 2 * i));
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0) text.truncate(nul);
    if (commandLine) *commandLine = text;
    return ForwardRecord::Complete;
}

QByteArray EncodeForwardRecord(const QString& commandLine) {
    // 32767 units and the NUL make 65536 bytes, exactly kMaxForwardBytes; a longer text is cut
    // here, as the reader would refuse it.
    QString text = commandLine.left(32767);
    text.append(QChar(0));
    QByteArray out("MIVO");
    const quint32 size = quint32(text.size() * 2);
    char be[4];
    qToBigEndian(size, be);
    out.append(be, 4);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

} // namespace qz
