// The chats box of the signed-in account: read once at start-up, written whole after changes.

#include "home_session.h"

#include "chat/chat_box.h"
#include "server/local_store.h"
#include "server/chat_box_store.h"

namespace qz {

void HomeSession::remember() {
    saveWanted_ = true;
    scheduleFlush();
}

bool HomeSession::writePendingBox() {
    // Before the box was read, writing would replace what the account had with an empty box.
    if (!saveWanted_ || !restored_ || closed_) return false;
    saveWanted_ = false;
    const QString text = model_.boxText();
    saveChannels();
    syncPushPrefs();
    if (text == boxText_) return false;
    try {
        saveThreadsText(session_.userID, text);
    } catch (const std::exception&) {
        // The store keeps the previous box whole; the next change writes again.
        return false;
    }
    boxText_ = text;
    return true;
}

QCoro::Task<void> HomeSession::restoreLocal() {
    const QString uid = session_.userID;
    // The channels first: the box keeps the chats of joined channels only.
    restoreChannels();
    const QString raw = readThreadsText(uid);
    if (!mounted()) co_return;
    QList<box::StoredChat> chats;
    if (!raw.isEmpty()) {
        const QByteArray utf8 = raw.toUtf8();
        if (auto read = box::read(std::string_view(utf8.constData(), std::size_t(utf8.size())))) {
            chats = std::move(*read);
        } else {
            // Keep what no longer reads before the next write replaces it.
            try {
                keepBadThreads(uid, raw);
            } catch (const std::exception&) {
            }
        }
    }
    setState([&] { model_.restore(chats); });
    boxText_ = raw;
    restored_ = true;
    // Changes made before the box was read are written now, together with it.
    if (saveWanted_) scheduleFlush();
}

void HomeSession::dropLeftThreads() {
    if (!mounted()) return;
    QStringList gone;
    setState([&] {
        const bool hadActive = model_.activeKey.has_value();
        gone = model_.dropLeftThreads();
        if (hadActive && !model_.activeKey) chatShown = false;
    });
    if (!gone.isEmpty()) remember();
}

} // namespace qz
