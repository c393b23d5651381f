// Feeds arbitrary bytes to the gateway socket's readers as a server would send them: the reply head
// of the upgrade (for a fixed key), and what follows it to the frame reader, in pieces cut where the
// first byte says (so frames split across reads are met too). Nothing may crash, the reader never
// holds more than a message's cap beside one read, and a message it hands on is within the cap.
#include <QByteArray>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gateway/gateway_wire.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    static const QByteArray key = QByteArrayLiteral("dGhlIHNhbXBsZSBub25jZQ==");
    const wire::HeadResult head = wire::readReplyHead(bytes, key);
    if (head.state == wire::HeadResult::State::upgraded && (head.consumed <= 0 || head.consumed > bytes.size())) std::abort();

    // The frames: a small cap, so "too large" is reached as well.
    constexpr qint64 cap = 4096;
    wire::FrameReader reader(cap);
    const qsizetype step = bytes.isEmpty() ? 1 : qsizetype(quint8(bytes[0]) % 17) + 1;
    QList<wire::FrameReader::Event> events;
    for (qsizetype at = 0; at < bytes.size(); at += step) {
        if (!reader.feed(bytes.mid(at, step), events)) {
            if (reader.errorCode() == 0 || reader.error().isEmpty()) std::abort();
            break;
        }
    }
    for (const auto& e : events) {
        if (e.payload.size() > cap) std::abort();
        using Kind = wire::FrameReader::Event::Kind;
        if ((e.kind == Kind::ping || e.kind == Kind::pong) && e.payload.size() > 125) std::abort();
    }
    return 0;
}
