// Feeds arbitrary bytes to the readers of the chats box and of the control-message payloads: a
// box restored into a model (with its repairs and replay), written again and read back, single
// message objects, and every payload reader. Nothing may throw or crash; the text reader and the
// document reader must agree; and a box the model wrote from its own box reads back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "chat/call_signal.h"
#include "chat/chat_box.h"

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
    // The chats read on several threads are the chats read in turn.
    const auto split = box::read(bytes, 3);
    if (split.has_value() != chats.has_value()) std::abort();
    if (split) {
        if (split->size() != chats->size()) std::abort();
        for (qsizetype i = 0; i < chats->size(); ++i)
            if (split->at(i).key != chats->at(i).key || split->at(i).storedAt != chats->at(i).storedAt ||
                split->at(i).storedSize != chats->at(i).storedSize || split->at(i).messages.size() != chats->at(i).messages.size())
                std::abort();
    }
    ChatModel model(QStringLiteral("1000000001"));
    model.restore(parsed);
    model.forEachThread([](const Thread& t) { (void)t.shown(); });
    const QString once = box::text(model.box());
    // The text written straight from the model is the document's text.
    if (model.boxText() != once) std::abort();
    if (chats) {
        ChatModel fromText(QStringLiteral("1000000001"));
        fromText.restore(*chats);
        if (box::text(fromText.box()) != once) std::abort();
    }

    // A box written by the model reads back to itself. (One write may still change a box it did
    // not write: a chat stored without a message list gets one, and with it the wipe's rules.)
    ChatModel again(QStringLiteral("1000000001"));
    again.restore(parseReceivedJson(once.toStdString()));
    const QString twice = box::text(again.box());
    ChatModel third(QStringLiteral("1000000001"));
    third.restore(parseReceivedJson(twice.toStdString()));
    if (box::text(third.box()) != twice) {
        fprintf(stderr, "TWICE %s\nTHIRD %s\n", qPrintable(twice), qPrintable(box::text(third.box())));
        std::abort();
    }
    return 0;
}
