#pragma once
// What the two readers of the chats box (from a parsed document, and straight from its text)
// share, so that both read every value by the same rules.

#include <string_view>

#include "chat/chat_box.h"

namespace qz::box {

// The stored message once all its keys are read: a send that was pending never finished.
TextMessage finishStoredMessage(TextMessageFields&& fields);
// Where a chat key's value is kept; null for a key the box does not know.
std::optional<Json>* chatSlot(StoredChat& chat, std::string_view key);

} // namespace qz::box
