// Opening a moments author from a card, a cover or a notice: the hub's openPerson.

#include "chat/home_session.h"

#include <QPointer>

#include "base/l10n.h"
#include "chat/moments_hub.h"
#include "chat/moments_routes.h"
#include "chat/row_rules.h"
#include "chat/side_pages.h"
#include "kit/kx_style_text.h"
#include "value.h"

namespace qz {

namespace {
// Reads the page's result as a QString or as a Value holding a string. The pointer form of
// any_cast gives null for another type instead of throwing, so an empty or unrelated result
// becomes an empty string, which openMomentPerson takes as nothing to do.
QString momentPersonAnswer(const std::any& r) {
    if (const auto* s = std::any_cast<QString>(&r)) return *s;
    if (const auto* v = std::any_cast<Value>(&r); v && v->isString()) return v->toString();
    return {};
}
} // namespace

void HomeSession::momentPerson(QObject* context, const QString& userID) {
    Q_UNUSED(context);
    detach(openMomentPerson(userID));
}

// Opens the sharer's moments from the data the share carries, so nothing is looked up except
// whether the account is gone.
void HomeSession::openSharedMoment(const MomentShare& share) {
    if (!view_ || !mounted()) return;
    if (isGone(share.userID)) {
        toast(L(QStringLiteral("该账号已注销")));
        return;
    }
    PageChoice page;
    page.kind = PageKind::userMoments;
    page.myID = session_.userID;
    page.person.userID = share.userID;
    page.person.nickname = share.name;
    page.person.faceURL = share.face;
    page.routeName = routes::kUserMoments;
    // The coroutine lambda captures nothing. Its parameters are copied into the coroutine frame,
    // while captures would die with the temporary lambda as soon as this statement ends.
    detach([](QPointer<HomeSession> self, PageChoice choice) -> QCoro::Task<void> {
        if (!self || !self->view_) co_return;
        const std::any closed = co_await self->view_->pushPage(choice);
        Q_UNUSED(closed);
    }(QPointer<HomeSession>(this), page));
}

// The ID is taken by value because it is used again after the page closes, when a caller's string
// may be gone.
QCoro::Task<void> HomeSession::openMomentPerson(QString userID) {
    if (userID.isEmpty() || !view_ || !mounted()) co_return;
    QPointer<HomeSession> self(this);
    if (userID == session_.userID) {
        PageChoice mine;
        mine.kind = PageKind::userMoments;
        mine.myID = session_.userID;
        mine.person.userID = session_.userID;
        mine.myBio = myBio;
        mine.routeName = routes::kUserMoments;
        const std::any closed = co_await view_->pushPage(mine);
        Q_UNUSED(closed);
        co_return;
    }
    const QString name = momentName(userID, QString());
    // Both names are tested because momentName returns a friend's title first, which can differ
    // from the nickname learnt for the same ID.
    if (isDeletedName(name) || isDeletedName(model_.nicknames.value(userID))) {
        toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    PageChoice page;
    page.kind = PageKind::peer;
    page.myID = session_.userID;
    bool found = false;
    for (const Person& p : friends)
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
    page.blacklisted = blocked.contains(userID);
    page.greeting = QStringLiteral("来自朋友圈");
    page.withMoments = true;
    // The coroutine waits here until the page closes. Members may be touched afterwards only once
    // self is found alive.
    const std::any closed = co_await view_->pushPage(page);
    if (!self || !mounted()) co_return;
    const QString answer = momentPersonAnswer(closed);
    if (answer == u"wipe") {
        Thread* chat = model_.threads.find(key(userID, false));
        if (chat) {
            // The wipe works on a copy, since the stored thread can change or be removed while the
            // call is awaited.
            const Thread copy = *chat;
            try {
                co_await sidePages().wipeDirectChat(copy);
            } catch (const ChatApiException& e) {
                if (self) toast(e.message());
            }
        }
        if (!self || !mounted()) co_return;
        setState([&] { sidePages().sealPeer(userID); });
    } else if (answer == u"block") {
        setState([&] { sidePages().leaveBlockedChat(userID); });
    } else {
        co_return;
    }
    // Reached only after "wipe" or "block"; another answer has already returned without a reload.
    if (!self || !mounted()) co_return;
    co_await reload();
}

} // namespace qz
