// Feeds arbitrary bytes to every decoder of received message data: push bodies (messages and
// revoked IDs), the reader's primitives, single payloads by content type, and group notices.
// Text contents are also read through the JSON tree, which must agree with the quick reader.
// Only the reader's own format error may come out; anything else (another exception, a crash, a
// read past the end caught by the sanitizer) is a finding.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "server/proto_min.h"

using namespace qz;

namespace {
constexpr int kTypes[] = {101, 102, 103, 104, 105, 113, 1501, 1509, 1510, 2101, 0, 110};

void readerOps(const QByteArray& bytes) {
    ProtoReader r(bytes);
    try {
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            const int wire = int(key & 7);
            if (wire == 2) r.readLengthDelimited();
            else r.skip(wire);
        }
    } catch (const ProtoFormatException&) {
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)decodePushedText(bytes);
    } catch (const ProtoFormatException&) {
    }
    try {
        (void)decodeRevokedClientMsgIDs(bytes);
    } catch (const ProtoFormatException&) {
    }
    readerOps(bytes);
    if (size >= 1) {
        // The first byte picks a content type; the rest is the content as received.
        const int type = kTypes[data[0] % (sizeof kTypes / sizeof kTypes[0])];
        const QString content = QString::fromUtf8(bytes.mid(1));
        const MessagePayload payload{.clientMsgID = QStringLiteral("c"), .contentType = type, .content = content,
                                     .sendID = QStringLiteral("a")};
        const auto message = messageFromPayload(payload);
        // The quick reader of text contents must give what the JSON tree gives.
        if (type == 101 && message != messageFromPayloadByTree(payload)) __builtin_trap();
        (void)groupNoticeText(type, content);
        (void)groupNameHint(content);
        (void)mentionMap(parseReceivedJson(bytes.mid(1).toStdString()));
    }
    return 0;
}
