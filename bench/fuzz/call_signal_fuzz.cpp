// Feeds arbitrary text to the reader of the call signal a chat message carries, and the rules that
// read a call record: nothing may throw or crash, and a signal written, read and written again is
// written the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chat/call_signal.h"

using namespace qz;

namespace {
TextMessage callMessage(const QString& text, const QString& from, const QString& to) {
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("call-1");
    f.sendID = from;
    f.recvID = to;
    f.serviceKind = QStringLiteral("call");
    f.text = text;
    return TextMessage(f);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const std::optional<CallSignal> signal = CallSignal::decode(text);
    if (signal) {
        // Written, read and written again, it is written the same.
        const QString written = signal->encode();
        const std::optional<CallSignal> again = CallSignal::decode(written);
        if (!again || again->encode() != written) std::abort();
        if (signal->seconds < 0 || signal->seconds > CallSignal::kMaxSeconds) std::abort();
        (void)signal->line();
        (void)signal->preview();
        (void)signal->listPreview(signal->from);
        (void)signal->initiator();
        (void)signal->clientMsgID(signal->from);
        (void)signal->copyWith(QStringLiteral("ringing"), signal->from);
        (void)CallSessionClock::format(signal->seconds);
    }
    // As a message between the signal's own parties, and between others.
    const QString from = signal ? signal->from : QStringLiteral("1000000001");
    const QString to = signal ? signal->to : QStringLiteral("1000000002");
    for (const TextMessage& m : {callMessage(text, from, to), callMessage(text, to, from), callMessage(text, QStringLiteral("x"), to)}) {
        const std::optional<CallSignal> parsed = CallSignal::tryParse(m);
        if (parsed.has_value() != signal.has_value()) std::abort();
        if (parsed) {
            (void)parsed->partiesOf(m);
            (void)parsed->sentBy(m);
        }
        (void)isCallSignal(m);
        (void)callPreview(m, from);
        (void)callPreview(m, QString());
        (void)isHiddenCall(m);
        (void)isRedundantCall(m, {m, callMessage(text, to, from)});
    }
    return 0;
}
