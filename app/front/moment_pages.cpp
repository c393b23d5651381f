// Opening a moments author from a card, a cover or a notice: the hub's openPerson.

#include "front/moment_pages.h"

#include <QPointer>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/chats.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_reload.h"
#include "front/home_view.h"
#include "chat/moments_hub.h"
#include "front/moments_routes.h"
#include "chat/people.h"
#include "chat/row_rules.h"
#include "front/side_pages.h"
#include "kit/kx_style_text.h"
#include "value.h"

namespace qz {

namespace {
// A page may hand back its answer as a QString or as a Value holding a string. Anything else,
// including an empty any from a page that was just closed, becomes an empty string, which
// openMomentPerson() treats as nothing to do.
QString momentPersonAnswer(const std::any& r) {
    if (const auto* s = std::any_cast<QString>(&r)) return *s;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isString()) return v->toString();
    return {};
}
} // namespace

MomentPages::MomentPages(HomeCore& session) : session_(session) {}

// Starts the opening and returns at once; the page's answer is dealt with inside the detached
// task.
void MomentPages::momentPerson(QObject* context, const QString& userID) {
    Q_UNUSED(context);
    detachTask(openMomentPerson(userID));
}

void MomentPages::openSharedMoment(const MomentShare& share) {
    if (!session_.view() || !session_.mounted()) return;
    if (session_.isGone(share.userID)) {
        session_.toast(L(QStringLiteral("该账号已注销")));
        return;
    }
    // The page is filled from the card itself, so it opens without the author being a friend or
    // having a chat here.
    PageChoice page;
    page.kind = PageKind::userMoments;
    page.myID = session_.session().userID;
    page.person.userID = share.userID;
    page.person.nickname = share.name;
    page.person.faceURL = share.face;
    page.routeName = routes::kUserMoments;
    // The lambda captures nothing and takes its values as parameters. Parameters are copied into
    // the coroutine and live as long as it does, while captures would go with the temporary lambda
    // at the end of this statement.
    detachTask([](QPointer<HomeCore> self, PageChoice choice) -> QCoro::Task<void> {
        if (!self || !self->view()) co_return;
        HomeView* view = self->view();
        const std::any closed = co_await view->pushPage(choice);
        Q_UNUSED(closed);
    }(QPointer<HomeCore>(&session_), page));
}

// The ID is taken by value because it is used again after the page closes, long after the caller
// has returned.
QCoro::Task<void> MomentPages::openMomentPerson(QString userID) {
    if (userID.isEmpty() || !session_.view() || !session_.mounted()) co_return;
    QPointer<MomentPages> self(this);
    // My own moments open directly and their result is ignored, so there is nothing to check or
    // reload afterwards.
    if (userID == session_.session().userID) {
        PageChoice mine;
        mine.kind = PageKind::userMoments;
        mine.myID = session_.session().userID;
        mine.person.userID = session_.session().userID;
        mine.myBio = session_.account().myBio();
        mine.routeName = routes::kUserMoments;
        HomeView* view = session_.view();
        const std::any closed = co_await view->pushPage(mine);
        Q_UNUSED(closed);
        co_return;
    }
    const QString name = session_.people().momentName(userID, QString());
    // Either name source may be the one that knows the account is deleted, so both are asked
    // before a page is opened.
    if (isDeletedName(name) || isDeletedName(session_.model().nicknames().value(userID))) {
        session_.toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    PageChoice page;
    page.kind = PageKind::peer;
    page.myID = session_.session().userID;
    bool found = false;
    // A friend is passed with the whole record. For a stranger the page gets just the ID and the
    // name found above.
    for (const Person& p : session_.people().friends())
        if (p.userID == userID) {
            page.person = p;
            found = true;
            break;
        }
    if (!found) {
        page.person.userID = userID;
        page.person.nickname = name;
    }
    page.isFriend = found;
    page.blacklisted = session_.people().blocked().contains(userID);
    page.greeting = QStringLiteral("来自朋友圈");
    page.withMoments = true;
    HomeView* view = session_.view();
    const std::any closed = co_await view->pushPage(page);
    // The page may have been open for any length of time; the session is reached through this
    // object, so it is checked first.
    if (!self || !session_.mounted()) co_return;
    const QString answer = momentPersonAnswer(closed);
    if (answer == u"wipe") {
        // The false asks for the direct chat's key. If there is no such chat, the wipe is skipped
        // but the peer is still sealed below.
        const Thread* chat = session_.model().thread(HomeCore::key(userID, false));
        if (chat) {
            // The wipe works on a copy, as the stored thread may be removed while it is awaited.
            const Thread copy = *chat;
            try {
                co_await session_.clearing().wipeDirectChat(copy);
            } catch (const ChatApiException& e) {
                if (self) session_.toast(e.message());
            }
        }
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] { session_.people().sealPeer(userID); });
    } else if (answer == u"block") {
        session_.setState([&] { session_.people().leaveBlockedChat(userID); });
    } else if (answer == u"unblock") {
        session_.people().unblocked(userID);
    } else {
        // An unchanged page leaves here, so the reload runs only after a wipe, a block or an
        // unblock.
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

} // namespace qz
