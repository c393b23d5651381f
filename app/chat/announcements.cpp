// The official announcements chat: posts fetched from the service, not the IM server, put in
// place of the chat's previous posts; what is new decides the unread count and one alert.

#include "chat/announcements.h"

#include <QPointer>
#include <QScopeGuard>
#include <tuple>

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "chat/read_marks.h"

namespace qz {

namespace {
// The first millisecond time with 13 digits: the read mark of a refreshed chat is never below it.
constexpr qint64 kReadFloor = 1000000000000LL;
} // namespace

Announcements::Announcements(ChatCore& session) : session_(session) {}

Thread& Announcements::announceChat(bool reveal) {
    const QString key = threadKeyOf(kAnnounceSender, false);
    ChatModel& model = ModelEdit::model(session_);
    Thread* chat = model.thread(key);
    if (!chat) chat = &model.putThread(Thread(kAnnounceSender, false, QString()));
    chat->setTitle(L(QStringLiteral("官方公告")));
    if (reveal) chat->setHidden(false);
    return *chat;
}

QCoro::Task<void> Announcements::refreshAnnounce(bool reveal) {
    QPointer<Announcements> self(this);
    std::optional<QList<AnnouncePost>> posts = co_await AnnounceApi::fetch();
    if (!self || !session_.mounted()) co_return;
    const QString key = threadKeyOf(kAnnounceSender, false);
    ChatModel& model = ModelEdit::model(session_);
    const Thread* held = model.thread(key);
    // A failed request keeps the posts the chat holds: put in the welcome post instead, they
    // would vanish while offline and alert again when they came back.
    if (!posts && held && !held->messages().isEmpty()) {
        if (reveal) session_.setState([&] { ensureAnnounce(true); });
        co_return;
    }
    if (!posts || posts->isEmpty()) posts = AnnounceApi::fallback();
    std::optional<TextMessage> newest;
    bool changed = false;
    const auto refresh = [&] {
        const bool existed = model.threads().contains(key);
        Thread& chat = announceChat(reveal);
        const auto before = std::make_tuple(chat.title(), chat.hidden(), chat.readSeq(), chat.unread(), chat.dismissedAt());
        const QList<TextMessage> previous = chat.messages();
        QSet<QString> known;
        for (const TextMessage& m : chat.messages()) known.insert(m.clientMsgID());
        chat.setMessages(AnnounceApi::toMessages(*posts));
        const auto settled = qScopeGuard([&] {
            changed = !existed || chat.messages() != previous ||
                      before != std::make_tuple(chat.title(), chat.hidden(), chat.readSeq(), chat.unread(), chat.dismissedAt());
        });
        const qint64 last = chat.messages().isEmpty() ? 0 : chat.messages().constLast().seq();
        // On the first refresh of a chat every post already there counts as read.
        if (chat.readSeq() < kReadFloor) ReadMarks::raiseReadSeq(chat, std::max(last, kReadFloor), model.myUserID());
        session_.reads().recount(chat);
        if (chat.unread() == 0) return;
        chat.setHidden(false);
        chat.setDismissedAt(0);
        for (auto it = chat.messages().crbegin(); it != chat.messages().crend(); ++it)
            if (!known.contains(it->clientMsgID()) && it->seq() > chat.readSeq()) {
                newest = *it;
                break;
            }
    };
    refresh();
    // The same posts again (nearly every refresh) repaint and write nothing.
    if (changed) {
        session_.history().bumpRevision();
        session_.setState();
        session_.remember();
    }
    session_.alertCenter().syncBadge();
    if (newest && session_.foreground()) {
        const QString text = newest->text().isEmpty() ? newest->mediaLabel() : newest->text();
        session_.alertCenter().fireAlert(text, key, L(QStringLiteral("官方公告")));
    }
}

} // namespace qz
