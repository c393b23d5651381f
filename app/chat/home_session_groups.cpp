// Group actions: opening a group with its past, the rights menus ask before they offer an entry,
// muting, removing and reporting members, a member's page, notices, creating a group and
// announcing it, and forgetting a left group on this device.

#include "home_session.h"

#include "chat/group_roles.h"

#include "base/l10n.h"
#include "chat/home_history.h"
#include "chat/navigation.h"
#include "chat/side_pages.h"
#include "clock.h"
#include "server/report_api.h"

namespace qz {

namespace {
constexpr int kOwnerLevel = kGroupOwnerLevel;
constexpr int kAdminLevel = kGroupAdminLevel;
// A mute end below this is read as seconds, anything from here up as milliseconds: 1700000000
// counts as seconds, 1700000000000 is taken as it is.
constexpr qint64 kMsThreshold = 1000000000000LL;
} // namespace

// ---- the pages' own values

Value CreatedGroup::toValue() const {
    // The keys written here are the ones fromValue() reads back, so a key renamed on one side must
    // be renamed on the other. The "kind" entry is the tag that tells this map from another page's
    // result.
    Value::List names;
    for (const QString& n : memberNames) names.emplace_back(n);
    return Value::map({{QStringLiteral("kind"), Value(QStringLiteral("createdGroup"))},
                       {QStringLiteral("groupID"), Value(group.groupID)},
                       {QStringLiteral("name"), Value(group.name)},
                       {QStringLiteral("ownerUserID"), Value(group.ownerUserID)},
                       {QStringLiteral("faceURL"), Value(group.faceURL)},
                       {QStringLiteral("memberCount"), Value(group.memberCount)},
                       {QStringLiteral("memberNames"), Value(std::move(names))}});
}

// The tag and a non-empty groupID are the two things required; without either the answer is
// nullopt, and closeCreateGroup() then does nothing.
std::optional<CreatedGroup> CreatedGroup::fromValue(const Value& v) {
    if (!v.isMap() || v[QStringLiteral("kind")].toString() != QLatin1String("createdGroup")) return std::nullopt;
    CreatedGroup c;
    c.group.groupID = v[QStringLiteral("groupID")].toString();
    if (c.group.groupID.isEmpty()) return std::nullopt;
    c.group.name = v[QStringLiteral("name")].toString();
    c.group.ownerUserID = v[QStringLiteral("ownerUserID")].toString();
    c.group.faceURL = v[QStringLiteral("faceURL")].toString();
    c.group.memberCount = int(v[QStringLiteral("memberCount")].toInt());
    // A value that is not a list leaves the names empty; the group itself is still accepted.
    if (v[QStringLiteral("memberNames")].isList())
        for (const Value& n : v[QStringLiteral("memberNames")].toList()) c.memberNames << n.toString();
    return c;
}

// Two dialogs in a row: a refusal in the first ends it with false and the second is not shown. The
// title is also put into the second question, so the title 踢出群聊 asks 确定踢出群聊？此操作不能撤销。 An empty
// action falls back to 删除.
QCoro::Task<bool> HomeView::confirmTwice(QString body, QString title, QString action) {
    const QString act = action.isEmpty() ? L(QStringLiteral("删除")) : action;
    if (!co_await confirm(title, body, act, true)) co_return false;
    const QString again = L(QStringLiteral("确定%s？此操作不能撤销。"), title);
    const QString title2 = L(QStringLiteral("再次确认"));
    co_return co_await confirm(title2, again, act, true);
}

// ---- opening

void HomeSession::openGroup(const GroupRoom& room, bool keepTab) {
    if (!mounted()) return;
    const QString k = key(room.groupID, true);
    // Navigation is handed a copy of the stored thread, or a blank one when the group has no
    // thread yet; the stored one gets the new title separately, inside setState.
    Thread* kept = model_.threads.find(k);
    Thread chat = kept ? *kept : Thread(room.groupID, true, room.title());
    chat.title = room.title();
    if (kept) setState([&] { kept->title = room.title(); });
    nav().openThread(chat, keepTab);
    // Started after openThread, because the fill gives up at once when no thread stands under the
    // group's key. It is detached, so the chat shows while older messages are still coming in.
    detach(history().fillGroupPast(room.groupID));
}

// Goes through the groups one after another and keeps those whose member list holds the user. A
// roster already in memory is used as it is; a missing one is fetched and handed to
// rosterLoaded().
QCoro::Task<QList<GroupRoom>> HomeSession::commonGroups(QString userID) {
    QPointer<HomeSession> self(this);
    const std::shared_ptr<SocialApi> api = social_;
    // The loop suspends while a roster is fetched, and the session's list may be replaced
    // meanwhile; iterating over a copy keeps the loop valid.
    const QList<GroupRoom> all = groups;
    QList<GroupRoom> out;
    for (const GroupRoom& g : all) {
        QList<GroupMember> list;
        if (rosters.contains(g.groupID)) {
            list = rosters.value(g.groupID);
        } else {
            // A member list that cannot be had makes the answer unknown, not empty: it fails.
            const QString id = g.groupID;
            list = co_await api->members(id);
            // With the session destroyed its rosters can't be touched any more, so what was
            // gathered up to here is returned.
            if (!self) co_return out;
            rosterLoaded(g.groupID, list);
        }
        for (const GroupMember& m : list)
            if (m.userID == userID) {
                out << g;
                break;
            }
    }
    co_return out;
}

// ---- roles and rights

const GroupRoom* HomeSession::groupOf(const QString& groupID) const {
    // The result points into the groups list and holds until that list changes. Look it up again
    // after a co_await, as openMember() does.
    for (const GroupRoom& g : groups)
        if (g.groupID == groupID) return &g;
    return nullptr;
}

// Members below the admin level get no entry, so a missing key means an ordinary member. With no
// roster loaded the loop runs over an empty list and the group's record alone supplies the owner.
QHash<QString, QString> HomeSession::rolesOf(const QString& groupID) const {
    QHash<QString, QString> out;
    for (const GroupMember& m : rosters.value(groupID)) {
        if (m.roleLevel >= kOwnerLevel) out.insert(m.userID, L(QStringLiteral("群主")));
        else if (m.roleLevel >= kAdminLevel) out.insert(m.userID, L(QStringLiteral("管理员")));
    }
    // The group's own record names its owner, whatever a stale member entry says.
    if (const GroupRoom* g = groupOf(groupID); g && !g->ownerUserID.isEmpty())
        out.insert(g->ownerUserID, L(QStringLiteral("群主")));
    return out;
}

QSet<QString> HomeSession::mutedIn(const QString& groupID) const {
    QSet<QString> out;
    // Read once, so the whole roster is judged against the same moment.
    const qint64 now = Clock::now();
    for (const GroupMember& m : rosters.value(groupID)) {
        // Zero or less means that no mute is set.
        if (m.muteEndTime <= 0) continue;
        // Brings both units to milliseconds before the comparison: 1700000000 becomes
        // 1700000000000.
        const qint64 end = m.muteEndTime < kMsThreshold ? m.muteEndTime * 1000 : m.muteEndTime;
        // A mute that ends exactly now has already run out.
        if (end > now) out.insert(m.userID);
    }
    return out;
}

// Returns a copy, which stays usable after the roster changes. nullopt may mean that the user is
// no member or that the roster is not loaded yet.
std::optional<GroupMember> HomeSession::memberOf(const QString& groupID, const QString& userID) const {
    for (const GroupMember& m : rosters.value(groupID))
        if (m.userID == userID) return m;
    return std::nullopt;
}

// Answers for the group as a whole, by its kick or mute policy and without looking at a target;
// canDrop() decides about one particular member.
bool HomeSession::canModerate(const GroupRoom& room, bool kick) const {
    const bool owner = groupOwner(room, {}, session_.userID);
    return groupPolicyAllows(owner, canPin.contains(room.groupID), kick ? room.kickPolicy : room.mutePolicy);
}

bool HomeSession::canDrop(const GroupRoom& room, const GroupMember& member, bool kick) const {
    // The same rules as the member browser's sheet, so the message menu and the sheet agree.
    const bool owner = groupOwner(room, {}, session_.userID);
    // The owner counts as an administrator even when canPin doesn't hold the group.
    const bool admin = owner || canPin.contains(room.groupID);
    if (kick) return groupCanKickMember(owner, admin, room, session_.userID, member);
    // Muting also depends on this group's entry in groupMutes, which the kick test above doesn't
    // take.
    return groupCanMuteMember(owner, admin, room, session_.userID, groupMutes.value(room.groupID), member);
}

// False for a direct chat and for a group missing from the groups list. openAutoDelete() offers
// the clear action by this answer.
bool HomeSession::canClearGroup(const Thread& chat) const {
    const GroupRoom* g = chat.isGroup ? groupOf(chat.id) : nullptr;
    if (!g) return false;
    return groupPolicyAllows(groupOwner(*g, {}, session_.userID), canPin.contains(g->groupID), g->clearPolicy);
}

// ---- moderation

QCoro::Task<void> HomeSession::muteMember(GroupRoom room, GroupMember member, bool mute) {
    QPointer<HomeSession> self(this);
    // The local shared_ptr keeps the API object alive while the call is suspended, even if the
    // session is destroyed in between.
    const std::shared_ptr<SocialApi> api = social_;
    try {
        if (mute) co_await api->muteMember(room.groupID, member.userID);
        else co_await api->unmuteMember(room.groupID, member.userID);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // Awaited before the toast, so the view can close here as well; that is why the check is
    // repeated below.
    co_await loadPinRole(room.groupID, true);
    if (!self || !mounted()) co_return;
    toast(L(mute ? QStringLiteral("已禁言") : QStringLiteral("已解除禁言")));
}

QCoro::Task<void> HomeSession::kickMember(GroupRoom room, GroupMember member) {
    QPointer<HomeSession> self(this);
    if (!view_) co_return;
    const QString body = L(QStringLiteral("「%s」会离开这个群。"), member.title());
    const QString title = L(QStringLiteral("踢出群聊"));
    const QString action = L(QStringLiteral("踢出"));
    const bool sure = co_await view_->confirmTwice(body, title, action);
    // A yes given to a view that has closed in the meantime is dropped, and the member stays.
    if (!self || !mounted() || !sure) co_return;
    const std::shared_ptr<SocialApi> api = social_;
    try {
        co_await api->kickMember(room.groupID, member.userID);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    co_await loadPinRole(room.groupID, true);
    if (!self || !mounted()) co_return;
    toast(L(QStringLiteral("已踢出群聊")));
}

QCoro::Task<void> HomeSession::reportMessage(QString groupID, TextMessage message) {
    QPointer<HomeSession> self(this);
    if (!view_) co_return;
    const QString title = L(QStringLiteral("举报这条消息"));
    const std::optional<QString> text = co_await view_->reportDialog(title);
    // No text means the dialog was dismissed; a reason of nothing but blanks is treated the same
    // way, and nothing is sent.
    if (!self || !mounted() || !text || text->trimmed().isEmpty()) co_return;
    const QString reason = text->trimmed();
    try {
        co_await ReportApi::groupMessage(session_, groupID, message, reason);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    } catch (const std::exception&) {
        // Whatever else derives from std::exception ends here. The handler for ChatApiException
        // has to stay in front of this one to keep its own message.
        if (self && mounted()) toast(L(QStringLiteral("暂时连不上")));
        co_return;
    }
    if (self && mounted()) toast(L(QStringLiteral("已提交举报，我们会尽快处理")));
}

// ---- a member's page

QCoro::Task<void> HomeSession::openMember(QString groupID, QString userID) {
    QPointer<HomeSession> self(this);
    if (userID.isEmpty() || userID == session_.userID || !mounted()) co_return;
    if (isGone(userID)) {
        toast(L(QStringLiteral("该账号已注销")));
        co_return;
    }
    // A test without keeping the pointer: loadPinRole() may suspend and the list may change, so
    // the room is looked up anew below.
    if (!groupOf(groupID)) co_return;
    // The access test below reads canPin, so the role has to be loaded first.
    co_await loadPinRole(groupID);
    if (!self || !mounted()) co_return;
    const GroupRoom* room = groupOf(groupID);
    if (!room) co_return;
    const bool owner = room->ownerUserID == session_.userID;
    const bool isFriendNow = isFriend(userID);
    // One of four grounds is enough to open the page: the group shows its members, the viewer owns
    // it, the viewer has the pins role, or the two are friends.
    if (!room->showMemberID() && !owner && !canPin.contains(groupID) && !isFriendNow) {
        toast(L(QStringLiteral("群主已设置禁止访问非好友成员资料")));
        co_return;
    }
    PeerPageArgs args;
    args.moments = &moments();
    args.social = social_;
    bool found = false;
    for (const Person& p : friends)
        if (p.userID == userID) {
            args.person = p;
            found = true;
            break;
        }
    // Without a friend record the person is put together from what is at hand: the known name, the
    // face from the roster if it is loaded, and fixed values for both policies.
    if (!found) {
        args.person.userID = userID;
        args.person.nickname = nameOf(userID);
        if (const auto m = memberOf(groupID, userID)) args.person.faceURL = m->faceURL;
        args.person.addPolicy = QStringLiteral("verify");
        args.person.groupInvite = QStringLiteral("open");
    }
    args.isFriend = isFriendNow;
    args.blocked = blocked.contains(userID);
    args.myUserID = session_.userID;
    args.greeting = L(QStringLiteral("来自群 %s"), room->title());
    args.groupID = groupID;
    args.groupTitle = room->title();
    if (const Thread* groupChat = model_.threads.find(key(groupID, true))) args.shared = sidePages().sharedTabs(*groupChat, userID);
    const std::optional<QString> result = co_await view_->peerPage(args);
    if (!self || !mounted()) co_return;
    // A page closed without an answer gives an empty string, which matches no branch and goes
    // straight to the reload.
    const QString r = result.value_or(QString());
    // The same follow-up as a direct chat's own page.
    if (r == QLatin1String("chat")) {
        // The one answer that skips the reload at the end.
        sidePages().openHiddenPeer(userID);
        co_return;
    }
    if (r == QLatin1String("wipe")) {
        const Thread* kept = model_.threads.find(key(userID, false));
        // A copy again, since the thread may leave the model while the wipe is awaited.
        const Thread chat = kept ? *kept : Thread(userID, false, nameOf(userID));
        try {
            co_await sidePages().wipeDirectChat(chat);
        } catch (const ChatApiException& e) {
            toastFailure(self, e);
        }
        if (!self || !mounted()) co_return;
        setState([&] { sidePages().sealPeer(userID); });
    } else if (r == QLatin1String("block")) {
        setState([&] { sidePages().leaveBlockedChat(userID); });
        remember();
    }
    co_await reload();
}

// ---- notices

QCoro::Task<TextMessage> HomeSession::sendServiceTo(QString id, bool isGroup, QString kind, QString body) {
    const QString k = key(id, isGroup);
    // The message is written by thread key, so a thread has to exist under it first.
    if (!model_.threads.find(k)) {
        const GroupRoom* g = isGroup ? groupOf(id) : nullptr;
        Thread made(id, isGroup, g ? g->title() : nameOf(id));
        // A chat made only to carry the message stays out of the list until it holds one.
        setState([&] { model_.threads.put(made); });
    }
    // A GatewayException passes through to the caller: postNotice() shows it, announceCreated()
    // ignores it.
    co_return co_await writeService(k, kind, body);
}

// A notice that fails to go out is shown as a toast and not passed on, so commitAutoDelete() and
// eraseHistory() still report success for the change itself.
QCoro::Task<void> HomeSession::postNotice(QString groupID, QString text) {
    QPointer<HomeSession> self(this);
    try {
        const QString kind = QStringLiteral("notice");
        co_await sendServiceTo(groupID, true, kind, text);
    } catch (const GatewayException& e) {
        if (self && mounted()) toast(e.message());
    }
}

// ---- creating

QCoro::Task<void> HomeSession::createGroup() {
    QPointer<HomeSession> self(this);
    if (!mounted()) co_return;
    // With two panes the form opens at the side and this call ends; its result arrives later
    // through closeCreateGroup(). With one pane the page is awaited here. Both ways lead to
    // finishCreated().
    if (view_->twoPanes()) {
        setState([&] { nav().side = Navigation::SidePage::createGroup; });
        co_return;
    }
    const std::optional<CreatedGroup> created = co_await view_->createGroupPage();
    if (!self || !mounted() || !created) co_return;
    co_await finishCreated(*created);
}

void HomeSession::closeCreateGroup(const std::any& result) {
    // The pointer form of any_cast gives null instead of throwing when the result is empty or of
    // another type.
    const Value* v = std::any_cast<Value>(&result);
    if (!v) return;
    if (const auto created = CreatedGroup::fromValue(*v)) detach(finishCreated(*created));
}

QCoro::Task<void> HomeSession::finishCreated(CreatedGroup created) {
    QPointer<HomeSession> self(this);
    // The order matters: the reload comes first so that the announcement and the opening can find
    // the new group's record, and the chat is opened last, after the history pull.
    co_await reload();
    if (!self || !mounted()) co_return;
    co_await announceCreated(created);
    if (!self || !mounted()) co_return;
    co_await history().pullHistory();
    if (!self || !mounted()) co_return;
    const GroupRoom* listed = groupOf(created.group.groupID);
    // If the reloaded list doesn't hold the group yet, the record from the creation page serves
    // instead.
    openGroup(listed ? *listed : created.group);
}

QCoro::Task<void> HomeSession::announceCreated(CreatedGroup created) {
    QPointer<HomeSession> self(this);
    const QString body = createBody(myName, session_.userID, created.group.title(), created.memberNames);
    try {
        const QString kind = QStringLiteral("create");
        const QString id = created.group.groupID;
        co_await sendServiceTo(id, true, kind, body);
    } catch (const GatewayException&) {
        // The group stands without its first line.
    }
}

// ---- leaving on this device

QCoro::Task<void> HomeSession::leaveGroupLocal(QString groupID) {
    QPointer<HomeSession> self(this);
    if (groupID.isEmpty() || !mounted()) co_return;
    // Marked as left before anything is removed: ensureThreadFromConversation() skips groups in
    // this set, so a history pull can't bring the thread back.
    model_.leftGroups.insert(groupID);
    try {
        // A failed save is passed over; the set in memory still holds while this session runs.
        LocalStore::saveLeftGroups(session_.userID, model_.leftGroups.values());
    } catch (const std::exception&) {
    }
    const QString k = key(groupID, true);
    setState([&] {
        if (model_.threads.remove(k)) history().bumpRevision();
        rosters.remove(groupID);
        canPin.remove(groupID);
        rostered.remove(groupID);
        readers.remove(groupID);
        // An open chat that was just removed must not stay active, or the key would name a thread
        // that no longer exists.
        if (model_.activeKey == k) {
            model_.activeKey.reset();
            nav().chatShown = false;
        }
    });
    remember();
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const QString conversation = QStringLiteral("sg_") + groupID;
        // Comes last and may fail silently, since the group is already forgotten here by then.
        co_await api->clearConversation(conversation);
    } catch (const ChatApiException&) {
    }
}

} // namespace qz
