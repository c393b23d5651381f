// Feeds arbitrary bytes, as a later instance (or anything else able to reach the socket) might
// send them, to the first instance's reader of the forwarded command line. A whole record must
// give back at most the longest command line; a record written by the writer must read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "single_instance.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QString text;
    if (ReadForwardRecord(bytes, &text) == ForwardRecord::Complete && text.size() * 2 > qsizetype(kMaxForwardBytes)) std::abort();
    // The bytes as a command line, written and read back.
    const QString line = QString::fromUtf8(bytes);
    QString back;
    if (ReadForwardRecord(EncodeForwardRecord(line), &back) != ForwardRecord::Complete) std::abort();
    const qsizetype nul = line.indexOf(QChar(0));
    if (back != line.left(std::min<qsizetype>(nul < 0 ? line.size() : nul, 32767))) std::abort();
    return 0;
}
