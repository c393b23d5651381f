#pragma once
// The chats box codec, shared with the background inboxes of other accounts: a chat and a
// message as stored, and the two readers (from a parsed document, and straight from its text).

#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "chat/chat_model.h"

namespace qz {

namespace box {

// One chat of a box as stored, before the model takes it in: each key's last value.
struct StoredChat {
    QString key;
    std::optional<Json> title, face, color, pinned, muted, hidden, dismissedAt, greetAlert, mentions, autoDeleteDays,
        draft, readSeq, wipeAt, unpulled;
    bool hasMessageList = false;     // "messages" is an array (its objects are in messages)
    QList<TextMessage> messages;     // as stored, before the repairs
    // Where the member ("key":{...}) lies in the text it was read from; none from a document.
    qsizetype storedAt = -1, storedSize = 0;
};

// A chat object and a message object, keys in the box's order.
Json chatJson(const Thread& chat);
Json messageJson(const TextMessage& message);
// A message object as stored (pending read back as failed); none for a value that is no object.
std::optional<TextMessage> messageFrom(const Json& value);
// Compact text of a box.
QString text(const Json& box);

// The chats of a parsed box in its order; entries that are no object are left out.
QList<StoredChat> chatsOf(const Json& box);
// The chats of a box's text, read without building the document (a box is large and read at
// every start); none when the text is no JSON object (or nests deeper than received JSON may).
// The same chats as chatsOf(parseReceivedJson(text)). A large box's chats are read on several
// threads at once; threads > 0 sets how many.
std::optional<QList<StoredChat>> read(std::string_view utf8, int threads = 0);

// The box of the account that will most likely open at start, read on a worker while the start
// goes on (the credential store, the sign-in). The home page takes it if it opens that account
// on exactly those bytes; else it is dropped, by the next take or after a while.
void readAhead(const QString& uid);
// The chats read ahead for uid from the same bytes as utf8, waiting for the worker if it is not
// done; none when nothing was read ahead for them. Whatever was read ahead is gone after.
std::optional<QList<StoredChat>> takeReadAhead(const QString& uid, const QByteArray& utf8);

// The reading rule of one message key: a string value, or any other value.
void setMessageField(TextMessageFields& fields, std::string_view key, const QString* string, const Json* other);
} // namespace box

} // namespace qz
