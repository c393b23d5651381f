// Feeds arbitrary bytes to the readers of the chats box and of the control-message payloads: a
// box restored into a model (with its repairs and replay), written again and read back, single
// message objects, and every payload reader. Nothing may throw or crash; the text reader and the
// document reader must agree; and a box the model wrote must read back to the same box.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "chat/call_signal.h"
#include "chat/chat_model.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const QString text = QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));

    // Payload readers, on the text as a peer would send it.
    (void)editPayload(text);
    (void)pinPayload(text);
    (void)hideIds(text);
    (void)hideSeqs(text);
    (void)reactPayload(text);
    (void)CallSignal::decode(text);
    (void)friendHelloText(text);
    (void)isHideNote(TextMessage({.clientMsgID = QStringLiteral("x"), .text = text}));

    const Json parsed = parseReceivedJson(bytes);
    (void)box::messageFrom(parsed);

    // The reader of the text and the reader of the document agree on every box.
    const auto chats = box::read(bytes);
    if (chats.has_value() != parsed.is_object()) std::abort();
    ChatModel model(QStringLiteral("1000000001"));
    model.restore(parsed);
    model.threads.forEach([](const Thread& t) { (void)t.shown(); });
    const QString once = box::text(model.box());
    if (chats) {
        ChatModel fromText(QStringLiteral("1000000001"));
        fromText.restore(*chats);
        if (box::text(fromText.box()) != once) std::abort();
    }

    // What the model wrote reads back to the same box.
    ChatModel again(QStringLiteral("1000000001"));
    again.restore(parseReceivedJson(once.toStdString()));
    if (box::text(again.box()) != once) std::abort();
    return 0;
}
