#pragma once
// A private preferences store and an empty memory of recent emoji for one test: picks start from
// the defaults, and restart() reads the stored list back as a new process would.

#include "../server/server_fixture.h"
#include "chat/emoji_text.h"

namespace qz::test {

class RecentEmojiSandbox : public StoreSandbox {
public:
    RecentEmojiSandbox() { recentEmojiMemory().clear(); }
    ~RecentEmojiSandbox() { recentEmojiMemory().clear(); }
    void restart() {
        reopen();
        recentEmojiMemory().clear();
    }
};

} // namespace qz::test
