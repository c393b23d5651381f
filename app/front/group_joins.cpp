// The receiving side of invitations and codes: group cards found in a chat, personal invitations,
// public codes and one-chat tickets, entering a group once joined, app links and scanned codes,
// and opening the add-friend page. Nothing here joins or sends without the user's tap on a sheet.

#include "front/group_joins.h"

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/chats.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/home_view.h"
#include "front/navigation.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/invite_api.h"
#include "server/local_store.h"

namespace qz {

namespace {

// After a join: the group's left mark goes, the lists and history are read again (when the group
// is not known yet or the caller asks), and the group as the server lists it comes back, or a toast.
QCoro::Task<std::optional<GroupRoom>> settleJoined(HomeCore& s, QString groupID, bool fresh) {
    QPointer<HomeCore> self(&s);
    s.joins().forgetLeft(groupID);
    if (!s.groups().groupOf(groupID) || fresh) {
        co_await s.reloader().reload();
        if (!self || !s.mounted()) co_return std::nullopt;
        co_await s.history().pullHistory(true);
        if (!self || !s.mounted()) co_return std::nullopt;
    }
    const GroupRoom* group = s.groups().groupOf(groupID);
    if (!group) {
        s.toast(L(QStringLiteral("暂时不能加入这个群")));
        co_return std::nullopt;
    }
    co_return *group;
}

// The join sheet of a group an invitation shows: its kind (shown text) and size under its title.
JoinSheetArgs joinSheetOf(const GroupInvite& group, const QString& kind) {
    JoinSheetArgs sheet;
    sheet.title = group.title();
    sheet.face = group.face;
    sheet.line = kind + QStringLiteral(" · ") + countL(group.members, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员"));
    sheet.about = group.intro;
    sheet.button = L(QStringLiteral("加入群聊"));
    return sheet;
}

} // namespace

namespace {

constexpr qint64 kSameLinkMs = 4999;

// The join sheets' actions: plain coroutines with their values as parameters, so nothing they use
// lives in a lambda that may go before they finish.
QCoro::Task<void> acceptTicket(Session session, QString ticket) {
    InviteApi api(std::move(session));
    const InviteTarget joined = co_await api.ticketAccept(ticket);
    Q_UNUSED(joined);
}

QCoro::Task<void> joinPublic(Session session, std::shared_ptr<SocialApi> social, QString code, QString cardGroupID,
                             QString inviter, QString previewGroupID) {
    InviteApi api(std::move(session));
    std::optional<ChatApiException> first;
    try {
        const QString joined = co_await api.groupPublicJoin(code);
        Q_UNUSED(joined);
        co_return;
    } catch (const ChatApiException& e) {
        first = e;
    }
    // A member removed before may come back through the invitation of the member who sent the
    // card, but only for the group the code really opens: the card's group ID is its sender's word.
    const bool fallback = isL(first->message(), QStringLiteral("你被移出过这个群，需要群成员重新邀请")) && !inviter.isEmpty() &&
                          !cardGroupID.isEmpty() && cardGroupID == previewGroupID;
    if (!fallback) throw *first;
    try {
        co_await social->acceptGroupInvite(cardGroupID, inviter);
    } catch (const ChatApiException&) {
        // The sheet shows why the code was refused, not why the fallback was.
        throw *first;
    }
}

} // namespace

GroupJoins::GroupJoins(HomeCore& session) : session_(session) {}

QString GroupJoins::joinFail(const QString& text) {
    static const char* const kKnown[] = {"已经在这个群里", "这个群已经解散", "没有这个群", "这个群已经满了",
                                         "邀请人已经不在这个群里", "没有这条邀请", "邀请已失效，需要重新邀请", "还不在这个群里"};
    for (const char* known : kKnown) {
        const QString source = QString::fromUtf8(known);
        if (isL(text, source)) return L(source);
    }
    return L(QStringLiteral("暂时不能加入这个群"));
}

QCoro::Task<void> GroupJoins::openGroupCard(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const std::optional<GroupCard> card = GroupCard::from(message.text());
    if (!card || !session_.mounted()) co_return;
    if (session_.groups().groupOf(card->groupID)) {
        co_await enterGroup(card->groupID);
        co_return;
    }
    if (card->code.isEmpty() && card->ticket.isEmpty()) {
        co_await acceptGroupInvite(message);
        co_return;
    }
    if (card->isPublic && !card->code.isEmpty()) {
        const QString inviter = message.sendID() == session_.session().userID ? QString() : message.sendID();
        co_await openGroupCode(card->code, card->groupID, inviter);
        co_return;
    }
    InviteApi api(session_.session());
    InviteTarget target;
    try {
        const QString ticket = card->ticket;
        target = co_await api.ticketInfo(ticket);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted() || !target.group) co_return;
    const GroupInvite group = *target.group;
    if (group.joined) {
        co_await enterGroup(group.groupID);
        co_return;
    }
    JoinSheetArgs sheet = joinSheetOf(group, L(QStringLiteral("私有群")));
    sheet.join = [session = session_.session(), ticket = card->ticket] { return acceptTicket(session, ticket); };
    const bool joined = co_await session_.view()->joinSheet(sheet);
    if (!self || !session_.mounted() || !joined) co_return;
    session_.toast(L(QStringLiteral("已加入「%s」"), group.title()));
    co_await enterGroup(group.groupID, true);
}

QCoro::Task<void> GroupJoins::acceptGroupInvite(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const std::optional<GroupInvitePayload> payload = groupInvitePayload(message.text());
    if (!payload || payload->groupID.isEmpty() || !session_.mounted()) co_return;
    if (message.sendID() == session_.session().userID) {
        session_.toast(L(QStringLiteral("等待对方确认加入")));
        co_return;
    }
    const QString groupID = payload->groupID;
    if (joining_.contains(groupID)) {
        session_.toast(L(QStringLiteral("正在加入…")));
        co_return;
    }
    joining_.insert(groupID);
    // The mark goes with every way out, an unexpected error included.
    struct Leave {
        QPointer<HomeCore> s;
        QString id;
        ~Leave() {
            if (s) s->joins().joining_.remove(id);
        }
    } leave{self, groupID};
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    try {
        const QString inviter = message.sendID();
        co_await api->acceptGroupInvite(groupID, inviter);
    } catch (const ChatApiException& e) {
        if (!isL(e.message(), QStringLiteral("已经在这个群里"))) {
            if (self && session_.mounted()) session_.toast(joinFail(e.message()));
            co_return;
        }
    }
    if (!self || !session_.mounted()) co_return;
    const std::optional<GroupRoom> joined = co_await settleJoined(session_, groupID, true);
    if (!self || !joined) co_return;
    // Named as the server lists it: the card's name is its sender's word.
    const GroupRoom room = *joined;
    const QString name = room.name.trimmed();
    session_.toast(name.isEmpty() ? L(QStringLiteral("已加入群聊")) : L(QStringLiteral("已加入「%s」"), name));
    session_.nav().openGroup(room);
}

QCoro::Task<void> GroupJoins::openGroupCode(QString code, QString groupID, QString inviter) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    InviteApi api(session_.session());
    GroupInvite preview;
    try {
        preview = co_await api.groupPublicInfo(code);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    if (preview.joined) {
        co_await enterGroup(preview.groupID);
        co_return;
    }
    JoinSheetArgs sheet = joinSheetOf(preview, L(QStringLiteral("公开群")));
    sheet.join = [session = session_.session(), api = session_.socialApi(), code, groupID, inviter, shown = preview.groupID] {
        return joinPublic(session, api, code, groupID, inviter, shown);
    };
    const bool joined = co_await session_.view()->joinSheet(sheet);
    if (!self || !session_.mounted() || !joined) co_return;
    session_.toast(L(QStringLiteral("已加入「%s」"), preview.title()));
    co_await enterGroup(preview.groupID, true);
}

void GroupJoins::forgetLeft(const QString& groupID) {
    // A group left on this device and joined again must not stay ignored until a reload happens
    // to drop the mark.
    if (!session_.chats().rejoinGroup(groupID)) return;
    session_.history().bumpRevision();
    try {
        LocalStore::saveLeftGroups(session_.session().userID, session_.model().leftGroups().values());
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> GroupJoins::enterGroup(QString groupID, bool fresh) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted() || groupID.isEmpty()) co_return;
    const std::optional<GroupRoom> joined = co_await settleJoined(session_, groupID, fresh);
    if (!self || !joined) co_return;
    const GroupRoom room = *joined;
    session_.nav().pushNext(HomeCore::key(groupID, true));
    session_.nav().openOnChatsTab();
    session_.nav().openGroup(room);
}

QCoro::Task<bool> GroupJoins::openInviteScan(QString text) {
    if (text == QLatin1String("expired:")) {
        session_.toast(L(QStringLiteral("该邀请已过期")));
        co_return true;
    }
    // Only a code that passes the invite pattern is followed as an invite.
    if (text.startsWith(QLatin1String("join:")) && isInviteCode(text.mid(5))) {
        detachTask(session_.channels().openChannelRef(QString(), text.mid(5)));
        co_return true;
    }
    if (text.startsWith(QLatin1String("group:")) && isInviteCode(text.mid(6))) {
        const QString code = text.mid(6);
        co_await openGroupCode(code);
        co_return true;
    }
    co_return false;
}

QCoro::Task<void> GroupJoins::openLink(QString text) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    const qint64 now = Clock::now();
    if (text == lastLink_ && now - lastLinkAt_ <= kSameLinkMs) co_return;
    lastLink_ = text;
    lastLinkAt_ = now;
    if (const std::optional<InviteLink> invite = qzInviteLink(text)) {
        QString scan;
        if (invite->kind == QLatin1String("channel")) scan = QStringLiteral("join:") + invite->code;
        else if (invite->kind == QLatin1String("group")) scan = QStringLiteral("group:") + invite->code;
        else scan = QStringLiteral("expired:");
        co_await openInviteScan(scan);
        co_return;
    }
    if (const std::optional<QString> user = qzQrUserID(text)) {
        co_await addFriend(*user);
        co_return;
    }
    if (const std::optional<QString> card = qzCardCode(text)) {
        const std::shared_ptr<SocialApi> api = session_.socialApi();
        QString owner;
        try {
            const QString code = *card;
            owner = co_await api->cardOwner(code);
        } catch (const ChatApiException& e) {
            HomeCore::toastFailure(self, e);
            co_return;
        }
        if (!self || !session_.mounted()) co_return;
        co_await addFriend(owner);
    }
}

QCoro::Task<void> GroupJoins::addFriend(QString initialID) {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    if (session_.view()->twoPanes()) {
        session_.nav().openSide(Navigation::SidePage::addFriend, initialID);
        co_return;
    }
    const bool sent = co_await session_.view()->addFriendPage(initialID);
    if (!self || !session_.mounted() || !sent) co_return;
    session_.toast(L(QStringLiteral("已发送申请，对方同意后会出现在好友里")));
    co_await session_.reloader().reload();
}

QCoro::Task<void> GroupJoins::scanFriend() {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    ScanArgs args;
    args.cardOwner = [api = session_.socialApi()](QString code) { return api->cardOwner(std::move(code)); };
    const std::optional<QString> result = co_await session_.view()->scanPage(args);
    if (!self || !session_.mounted() || !result || result->isEmpty()) co_return;
    const QString text = *result;
    const QString userTag = scanUserResult(QString());
    if (text.startsWith(userTag)) {
        const QString user = text.mid(userTag.size());
        if (!user.isEmpty()) co_await addFriend(user);
        co_return;
    }
    co_await openInviteScan(text);
}

} // namespace qz
