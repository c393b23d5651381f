#pragma once
// The news a data domain sends when a chat went away from under the open view; the session hands
// it to the navigation, which leaves the chat when it was the open one.

namespace qz {

// Why the chat went: hidden (wiped, cleared, or hidden by a peer's wipe), removed (the peer or the
// channel gone), left (a group left or no longer listed), blocked (the peer blacklisted), locked
// (the group held by the service).
enum class ChatGone { hidden, removed, left, blocked, locked };

} // namespace qz
