// Bringing people into a group: inviting friends by the protection each one set, and sharing the
// group into a chat as a card (a public group's code, else a ticket that works only in that chat).

#include "front/group_joins.h"

#include <algorithm>

#include "base/l10n.h"
#include "front/forwarding.h"
#include "front/home_core.h"
#include "chat/forward_sending.h"
#include "chat/people.h"
#include "kit/fold_layout.h"
#include "server/invite_api.h"

namespace qz {

// Makes the card that inviteFriendsToGroup and shareGroup send. The link state is read on every
// call, so the choice between code and ticket follows the group as it is now. API errors pass
// through to the caller, which must catch them.
QCoro::Task<GroupCard> GroupJoins::groupCardFor(GroupRoom room, QString targetKey) {
    InviteApi api(session_.session());
    const QString id = room.groupID;
    const GroupLinkState link = co_await api.groupLink(id);
    GroupCard card;
    card.groupID = room.groupID;
    card.name = room.title();
    card.face = room.faceURL;
    card.members = room.memberCount;
    // A public group whose code comes back empty falls through to the ticket. openGroupCard takes
    // a card with neither code nor ticket for a personal invitation, so one of the two has to be
    // filled.
    if (link.isPublic && !link.code.isEmpty()) {
        card.isPublic = true;
        card.code = link.code;
        co_return card;
    }
    const QString kind = QStringLiteral("group");
    // The ticket is asked for with targetKey, so the card must be sent to that same chat and a new
    // one made for each target.
    card.ticket = co_await api.ticket(id, kind, targetKey);
    co_return card;
}

// Sorts the friends by their own groupInvite setting, adds the unrestricted ones in one call,
// sends a card to each one who wants to be asked, then sums up in a single toast. A failure ends
// the run, but people already added and cards already sent stay so.
QCoro::Task<void> GroupJoins::inviteFriendsToGroup(GroupRoom room, QStringList userIDs) {
    QPointer<HomeCore> self(&session_);
    if (userIDs.isEmpty()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QStringList refused, toAsk, direct;
    QStringList sentCards;
    try {
        const QList<Person> found = co_await api->findUsers(userIDs);
        QHash<QString, QString> protection;
        for (const Person& p : found) protection.insert(p.userID, p.groupInvite);
        for (const QString& id : userIDs) {
            // An ID that findUsers did not return gives an empty string here and so lands in
            // direct, like any setting other than "closed" or "ask".
            const QString how = protection.value(id);
            if (how == QLatin1String("closed")) refused << id;
            else if (how == QLatin1String("ask")) toAsk << id;
            else direct << id;
        }
        if (!direct.isEmpty()) {
            const QString groupID = room.groupID;
            co_await api->inviteToGroup(groupID, direct);
        }
        for (const QString& id : toAsk) {
            // The cards still go out when the screen closes meanwhile; only the staging and the
            // toast need it.
            const QString target = HomeCore::key(id, false);
            const GroupCard card = co_await groupCardFor(room, target);
            if (card.isPublic) {
                // The offer comes on top of the public code, so its failure is swallowed and the
                // card still goes out. On the receiving side joinPublic may turn to
                // acceptGroupInvite with the card's sender when the code is refused.
                try {
                    const QString groupID = room.groupID;
                    co_await api->offerGroupInvite(groupID, id);
                } catch (const ChatApiException&) {
                }
            }
            SendTextOptions o;
            o.recvUserID = id;
            o.serviceKind = QStringLiteral("group_invite");
            const QString body = card.toText();
            if (!self) co_return;
            const TextMessage sent = co_await session_.gateway().sendText(body, o);
            sentCards << id;
            if (self && session_.mounted()) {
                session_.setState([&] {
                    // A friend without a chat in the model yet gets a fresh thread, named from the
                    // people list.
                    const Thread* kept = session_.model().thread(target);
                    session_.forwardSending().acceptForward(kept ? *kept : Thread(id, false, session_.people().nameOf(id)), sent);
                });
                session_.remember();
                QzRail::instance().refresh();
            }
        }
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    } catch (const GatewayException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    // Refusals win over success: with one friend refused and three added, only the refusal is
    // shown.
    if (refused.size() == 1) {
        session_.toast(L(QStringLiteral("对方开启了进群保护，无法邀请")));
    } else if (refused.size() >= 2) {
        QStringList names;
        for (const QString& id : refused) names << session_.people().nameOf(id);
        session_.toast(L(QStringLiteral("%s 开启了进群保护，无法邀请"), names.join(QStringLiteral("、"))));
    } else if (toAsk.isEmpty() || !direct.isEmpty()) {
        session_.toast(L(QStringLiteral("已邀请")));
    } else {
        session_.toast(L(toAsk.size() == 1 ? QStringLiteral("已把进群邀请发到对方的聊天里") : QStringLiteral("已把进群邀请发到他们的聊天里")));
    }
}

// Shares the group into one picked chat. The target is picked before the card is made, because a
// ticket needs that chat's key.
QCoro::Task<void> GroupJoins::shareGroup(GroupRoom room) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    QList<Thread> targets = session_.forwarding().forwardTargets();
    // Kind and ID are both compared, so only the group's own chat is dropped from the targets.
    targets.removeIf([&](const Thread& t) { return t.isGroup() && t.id() == room.groupID; });
    if (targets.isEmpty()) {
        session_.toast(L(QStringLiteral("还没有可以转发的好友或群")));
        co_return;
    }
    InviteApi api(session_.session());
    GroupLinkState link;
    try {
        const QString id = room.groupID;
        // This read only words the picker; groupCardFor reads the link again once a target is
        // chosen.
        link = co_await api.groupLink(id);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    const QString action = L(QStringLiteral("发送"));
    QString title, preview, note;
    if (link.isPublic) {
        title = L(QStringLiteral("分享群聊"));
        preview = L(QStringLiteral("[公开群] %s"), room.title());
    } else {
        title = L(QStringLiteral("发送邀请卡片"));
        preview = L(QStringLiteral("进群邀请：%s"), room.title());
        note = L(QStringLiteral("私有邀请卡片只有发到的这个会话里的人能用来加入。"));
    }
    const std::optional<QList<Thread>> offered = targets;
    const std::optional<Thread> target = co_await session_.forwarding().pickForwardTarget(preview, offered, title, note, action);
    if (!self || !session_.mounted() || !target) co_return;
    try {
        const QString targetKey = target->key();
        const GroupCard card = co_await groupCardFor(room, targetKey);
        // Unlike the invitations above, a share is given up unsent if the screen closed while the
        // card was being made.
        if (!self || !session_.mounted()) co_return;
        SendTextOptions o;
        if (target->isGroup()) o.groupID = target->id();
        else o.recvUserID = target->id();
        o.serviceKind = QStringLiteral("group_invite");
        const QString body = card.toText();
        const TextMessage sent = co_await session_.gateway().sendText(body, o);
        // The message is already sent by now; leaving here skips only the local staging, the
        // opening of the chat and the toast.
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] { session_.forwardSending().acceptForward(*target, sent); });
        session_.forwarding().revealForwarded(*target);
        session_.toast(L(QStringLiteral("已发送到 %s"), target->title()));
        session_.remember();
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
    } catch (const GatewayException& e) {
        HomeCore::toastFailure(self, e);
    }
}

} // namespace qz
