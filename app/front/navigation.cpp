// Moving between chats and panes: opening and leaving chats, the close order of Esc and back, and
// the side rail's answers.

#include "front/navigation.h"

#include <algorithm>
#include <utility>

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/channels.h"
#include "chat/chats.h"
#include "front/chat_list_rows.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/home_settings.h"
#include "front/home_view.h"
#include "front/composer.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "front/side_pages.h"
#include "chat/text_sending.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "base/heap_release.h"
#include "server/account_guard.h"

namespace qz {

Navigation::Navigation(HomeCore& session) : session_(session) {}

// The switch has no default, so a compiler that warns about unhandled enum values points at a page
// added without a name. The empty string is for a value outside the enum.
QString Navigation::sideName(SidePage page) {
    switch (page) {
    case SidePage::applies: return QStringLiteral("applies");
    case SidePage::groups: return QStringLiteral("groups");
    case SidePage::channels: return QStringLiteral("channels");
    case SidePage::addFriend: return QStringLiteral("addFriend");
    case SidePage::createGroup: return QStringLiteral("createGroup");
    case SidePage::info: return QStringLiteral("info");
    case SidePage::downloads: return QStringLiteral("downloads");
    case SidePage::moments: return QStringLiteral("moments");
    }
    return {};
}

// Built like sideName(): a new section needs its own case, or its name comes out empty.
QString Navigation::sectionName(SettingsSection section) {
    switch (section) {
    case SettingsSection::profile: return QStringLiteral("profile");
    case SettingsSection::notifications: return QStringLiteral("notifications");
    case SettingsSection::security: return QStringLiteral("security");
    case SettingsSection::devices: return QStringLiteral("devices");
    case SettingsSection::privacy: return QStringLiteral("privacy");
    case SettingsSection::blacklist: return QStringLiteral("blacklist");
    case SettingsSection::appearance: return QStringLiteral("appearance");
    case SettingsSection::language: return QStringLiteral("language");
    case SettingsSection::downloads: return QStringLiteral("downloads");
    case SettingsSection::version: return QStringLiteral("version");
    }
    return {};
}

// The groups' hold states come with the account standing; until they are read no group is held.
bool Navigation::groupLocked(const QString& groupID) const {
    // value() gives a default hold for an unknown group, which does not equal "locked", so the
    // group opens normally.
    return session_.account().groupHolds().value(groupID).hold == QLatin1String("locked");
}

// The steps run in a fixed order: put away the chat being left, move the active key, load the new
// chat's draft, update the panes, then mark it read and start the loads. Opening the chat that is
// already open skips the first part, so the text being typed stays. keepTab leaves the current tab
// alone for a group.
void Navigation::openThread(const Thread& given, bool keepTab) {
    if (given.isGroup() && groupLocked(given.id())) {
        if (session_.view())
            detachTask(session_.view()->notice(L(QStringLiteral("系统错误")), L(QStringLiteral("系统错误，请联系客服：%s"), AccountGuard::supportEmail())));
        return;
    }
    // The caller's thread may be the kept one, which a dropped preview or a replaced entry would free.
    const Thread chat = given;
    const QString k = session_.key(chat.id(), chat.isGroup());
    if (session_.model().activeKey() != k) {
        if (const Thread* open = session_.active()) {
            // The typed text is saved while the old chat is still the active one; the composer is
            // shared, and setText() below replaces its content.
            session_.composer().keepTyped(*open);
            // A channel that was merely being previewed is not kept once the user moves on.
            if (session_.channels().isChannelPreview(*open)) session_.channels().dropPreview(open->id());
        }
        session_.composer().forgetHeld();
        // The chat left behind frees its laid-out rows and pictures.
        releaseFreedHeapSoon();
        // A clip of the chat left behind stops: the player is one for the whole process.
        session_.voicePlayback().clear();
        session_.composer().dropOpenState();
        // The key moves first: the composer's change belongs to the chat now open.
        session_.chats().setActive(k);
        // keep() returns the stored thread, so the draft comes from the model and not from the
        // copy passed in, which may be older.
        session_.composer().setText(session_.chats().keep(chat).draft());
    }
    session_.setState([&] {
        session_.composer().closeEmoji();
        // Beside the list the chat opened takes the right pane from any side page. The group and
        // channel lists mark the chats picked from them while they show, so a chat opened from
        // elsewhere meanwhile (a friend, a channel just made) would stay hidden behind the list.
        if (layerFrom_ != QLatin1String("groups") || wideNow()) side_.reset();
        // The chat is made active, stored and revealed in one state change, together with the pane
        // flags.
        session_.chats().setActive(k);
        session_.chats().keep(chat);
        session_.chats().reveal(k);
        chatShown_ = true;
        // A group moves the user to the chats tab unless the caller asked to keep the tab or the
        // group came from the groups list, where going back should lead.
        if (chat.isGroup() && !keepTab && layerFrom_ != QLatin1String("groups")) tab_ = 0;
    });
    session_.tellOnScreen();
    // The thread is looked up again by key, so reading is recorded on the stored one.
    if (const Thread* t = session_.model().thread(k)) session_.reads().markSeen(*t);
    bridgeClearAlerts(k);
    session_.alertCenter().syncBadge();
    // The banner of the chat now open has nothing left to say.
    if (session_.alertCenter().banner() && session_.alertCenter().banner()->key == k) session_.alertCenter().dismissBanner();
    if (chat.isGroup()) {
        // Pin rights and read positions are loaded in the background; the chat shows at once and
        // is not held up by them.
        detachTask(session_.groupRights().loadPinRole(chat.id()));
        detachTask(session_.reads().loadSeen(chat.id()));
    }
    if (session_.isChannelThread(chat)) detachTask(session_.channels().refreshViews(k, true));
    session_.presence().tickPresence(true);
    session_.remember();
}

// The thread is copied before retitle() touches the stored one, and the copy gets the same title.
// A group without a chat yet starts with a new thread, and its past messages are filled in after
// it opens.
void Navigation::openGroup(const GroupRoom& room, bool keepTab) {
    if (!session_.mounted()) return;
    const QString k = HomeCore::key(room.groupID, true);
    const Thread* kept = session_.model().thread(k);
    Thread chat = kept ? *kept : Thread(room.groupID, true, room.title());
    chat.setTitle(room.title());
    if (kept) session_.setState([&] { session_.chats().retitle(k, room.title()); });
    openThread(chat, keepTab);
    detachTask(session_.history().fillGroupPast(room.groupID));
}

// The chat is opened at once and then checked twice more, after 2 and 6 seconds, as the message
// behind the alert may not have arrived yet. Each timer holds the key, not the thread, which could
// be replaced before it fires.
void Navigation::openAlertThread(const Thread& chat) {
    openOnChatsTab();
    openThread(chat);
    const QString k = session_.key(chat.id(), chat.isGroup());
    for (const qint64 ms : {2000LL, 6000LL}) {
        Clock::singleShot(ms, this, [this, k] { detachTask(alertFollowUp(k)); });
    }
}

QCoro::Task<void> Navigation::alertFollowUp(QString k) {
    // Given up silently once the user moved on: another chat, or this one not on screen.
    const Thread* chat = session_.model().thread(k);
    if (!session_.mounted() || session_.model().activeKey() != k || !chat || !session_.viewing(*chat)) co_return;
    // Guards the wait below: this object may be gone when the history arrives.
    QPointer<Navigation> self(this);
    co_await session_.history().pullHistory();
    if (!self || !session_.mounted() || session_.model().activeKey() != k) co_return;
    // The pointer taken before the wait may be stale, so the thread is looked up again. The count
    // is redone first and the chat is marked seen after it.
    const Thread* t = session_.model().thread(k);
    if (!t) co_return;
    session_.setState([&] { session_.chats().recountUnread(k); });
    session_.reads().markSeen(*t);
}

// Counts a chat opened on top of another in the one-pane layout. It must be called before
// openThread(), which makes k the active key; after that the second test would return early and
// nothing would be counted.
void Navigation::pushNext(const QString& k) {
    if (!chatShown_ || session_.model().activeKey() == k || !session_.view() || session_.view()->twoPanes()) return;
    ++pushCount_;
}

// Each call closes one thing, the innermost first, and returns true if it did. With messages
// picked and a reply begun, the first Esc clears the picks, the second drops the reply, and a
// later one closes the chat. False means nothing was left to close.
bool Navigation::escape() {
    if (session_.view() && session_.view()->closeChatLayer()) return true;
    Composer& composer = session_.composer();
    if (!composer.picked().isEmpty()) {
        composer.clearPicked();
        return true;
    }
    if (composer.editing()) {
        composer.cancelEdit();
        return true;
    }
    if (composer.replyTo()) {
        session_.setState([&] { composer.dropReply(); });
        return true;
    }
    if (composer.emojiOpen()) {
        composer.openEmoji(false);
        return true;
    }
    // Without a view the layout counts as two panes, as in wideNow().
    const bool two = !session_.view() || session_.view()->twoPanes();
    if (two && side_) {
        closeSide();
        return true;
    }
    // A settings page covers the open chat: it closes first.
    if (two && tab_ == 2 && section_) {
        session_.homeSettings().closeSettings();
        return true;
    }
    if (!session_.model().activeKey()) return false;
    // In one pane an active chat may be off the screen, after swipeBack() for example; there is
    // then no chat to close.
    if (!two && !chatShown_) return false;
    // Beside the list the chat is closed for good. In one pane leaveChat() goes back to the list
    // it was opened from.
    if (two) closeChat();
    else leaveChat();
    return true;
}

// Goes back to where the chat was opened from. From friends or groups the chat also stops being
// active; from the chats list it is just hidden and stays the active one.
void Navigation::leaveChat() {
    session_.voicePlayback().clear();
    // A copy is needed, since layerFrom_ is cleared inside the state change before the branches
    // read where the chat came from.
    const QString from = layerFrom_;
    const bool clears = from == QLatin1String("friends") || from == QLatin1String("groups");
    // A chat that stops being the open one keeps what was typed in it, as closing does: the next
    // chat opened would otherwise replace the shared composer text and lose it.
    if (clears) session_.composer().leaveOpen();
    const bool two = !session_.view() || session_.view()->twoPanes();
    session_.setState([&] {
        session_.composer().closeEmoji();
        chatShown_ = false;
        layerFrom_.clear();
        if (from == QLatin1String("friends")) {
            tab_ = 1;
            side_.reset();
            session_.chats().setActive(std::nullopt);
        } else if (from == QLatin1String("groups")) {
            tab_ = 1;
            session_.chats().setActive(std::nullopt);
            // With two panes the list returns as a side page, channels or groups as it was last
            // opened. In one pane the groups layer is left as it is.
            if (two) side_ = layerChannels_ ? SidePage::channels : SidePage::groups;
        }
    });
    session_.tellOnScreen();
    session_.presence().tickPresence(false);
    // The remembered state needs saving only when the active chat has changed.
    if (clears) session_.remember();
}

void Navigation::closeChat() {
    session_.voicePlayback().clear();
    // The typed text is kept here, while the chat is still active and its state has not yet been
    // dropped.
    session_.composer().leaveOpen();
    session_.setState([&] {
        session_.composer().dropOpenState();
        session_.composer().closeEmoji();
        chatShown_ = false;
        session_.chats().setActive(std::nullopt);
    });
    session_.tellOnScreen();
    session_.presence().tickPresence(false);
    session_.remember();
}

// The page is closed first and its result handled afterwards, so a result that opens a chat or
// another page is not undone by the closing. A page without a case, such as channels, simply
// closes.
void Navigation::closeSide(const std::any& result) {
    if (!session_.mounted() || !side_) return;
    const SidePage page = *side_;
    session_.setState([&] { side_.reset(); });
    switch (page) {
    case SidePage::groups:
        if (const auto* group = std::any_cast<GroupRoom>(&result)) {
            // This must come before openThread(), which reads layerFrom_ to decide on the side
            // page and the tab.
            openFromGroups();
            const Thread* kept = session_.model().thread(session_.key(group->groupID, true));
            openThread(kept ? *kept : Thread(group->groupID, true, group->title()), true);
        }
        break;
    case SidePage::addFriend:
        // Both the type and the value count: a page closed without a result, or with false, shows
        // no toast and reloads nothing.
        if (const auto* sent = std::any_cast<bool>(&result); sent && *sent) {
            session_.toast(L(QStringLiteral("已发送申请，对方同意后会出现在好友里")));
            detachTask(session_.reloader().reload());
        }
        break;
    case SidePage::createGroup: session_.sidePages().closeCreateGroup(result); break;
    // The list of applies may have been answered in any way, so the reload does not depend on the
    // result.
    case SidePage::applies: detachTask(session_.reloader().reload()); break;
    case SidePage::info: {
        // The result belongs to the chat the page was built for, stored or not (a friend's page
        // opened from the friends list has no chat yet): "wipe" and "block" must still act.
        const Thread* kept = session_.model().thread(infoKey_);
        std::optional<Thread> chat = kept ? std::optional<Thread>(*kept) : std::nullopt;
        // A direct chat's key is "u:" and the user ID, so mid(2) turns "u:1001" into "1001". If no
        // friend has that ID either, the result is dropped.
        if (!chat && infoKey_.startsWith(QLatin1String("u:")))
            for (const Person& p : session_.people().friends())
                if (p.userID == infoKey_.mid(2)) chat = Thread(p.userID, false, p.title());
        if (chat) detachTask(session_.sidePages().afterInfo(*chat, result));
        break;
    }
    default: break;
    }
}

// The origin is set first so that leaveChat() later returns to the groups and openThread() keeps
// the tab. A group with no chat yet gets a new thread.
void Navigation::pickGroupInLayer(const GroupRoom& group) {
    openFromGroups();
    const Thread* kept = session_.model().thread(session_.key(group.groupID, true));
    openThread(kept ? *kept : Thread(group.groupID, true, group.title()), true);
}

void Navigation::closeGroupsLayer() {
    if (!layerOpen_) return;
    session_.setState([&] {
        layerOpen_ = false;
        // While a chat from the list is still shown, its origin is kept, because leaveChat() needs
        // it to find the way back.
        if (layerFrom_ == QLatin1String("groups") && !chatShown_) layerFrom_.clear();
    });
}

// For a chat that is gone, not one the user walks away from. Nothing happens unless it is the
// active one. It sets the fields directly, without the setState() the other leaveChat() uses, and
// saves no typed text through leaveOpen().
void Navigation::leaveChat(const QString& key, ChatGone why) {
    if (!session_.model().activeKey() || *session_.model().activeKey() != key) return;
    session_.chats().setActive(std::nullopt);
    chatShown_ = false;
    session_.composer().dropOpenState();
    // After a block the side page goes too; for other reasons it may stay open.
    if (why == ChatGone::blocked) side_.reset();
}

bool Navigation::wideNow() const { return !session_.view() || session_.view()->twoPanes(); }

// The same list has two homes: a side page when there is room for two panes, a layer over the
// friends tab when there is not. Only the wide form sets the origin here; in one pane
// pickGroupInLayer() does it when a group is chosen.
void Navigation::openGroupLayer(bool channels) {
    const bool wide = wideNow();
    session_.setState([&] {
        layerChannels_ = channels;
        if (wide) {
            layerOpen_ = false;
            side_ = channels ? SidePage::channels : SidePage::groups;
            layerFrom_ = QStringLiteral("groups");
        } else {
            layerOpen_ = true;
            tab_ = 1;
        }
    });
}

void Navigation::askJump(const QString& id) {
    session_.setState([&] {
        jumpId_ = id;
        // The counter makes a repeated jump to the same message a new request, which the unchanged
        // ID alone could not show.
        ++jumpAsk_;
    });
}

void Navigation::stepChat(int step) {
    const QList<const Thread*> list = session_.listRows().sortedThreads();
    if (list.isEmpty()) return;
    // At stays -1 when the active chat is not in the list, or none is open; a step back then
    // starts at the last chat and any other step at the first.
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (session_.model().activeKey() == list[i]->key()) {
            at = i;
            break;
        }
    }
    const qsizetype n = list.size();
    // Wraps at both ends. The added n is needed because % keeps the sign in C++: with 5 chats, at
    // 0 and step -1, -1 % 5 is -1, and (-1 + 5) % 5 gives 4, the last one.
    const qsizetype next = at < 0 ? (step < 0 ? n - 1 : 0) : ((at + step) % n + n) % n;
    openThread(*list[next], true);
}

// Hides the chat but leaves its key active and its origin set, unlike leaveChat() for a chat
// opened from friends or groups.
void Navigation::swipeBack() {
    session_.voicePlayback().clear();
    session_.setState([&] {
        session_.composer().closeEmoji();
        chatShown_ = false;
    });
    session_.tellOnScreen();
    session_.presence().tickPresence(false);
}

void Navigation::selectTab(int next) {
    session_.setState([&] {
        // Choosing the tab already open keeps its side page; showTab() closes the side page in
        // either case.
        if (next != tab_) side_.reset();
        tab_ = next;
    });
}

void Navigation::showTab(int next) {
    session_.setState([&] {
        tab_ = next;
        side_.reset();
    });
}

void Navigation::openOnChatsTab() {
    session_.setState([&] { tab_ = 0; });
}

// Clears the origin, so leaving the chat later just hides it. openOnChatsTab() changes the tab and
// leaves the origin alone.
void Navigation::openFromChats() {
    session_.setState([&] {
        layerFrom_.clear();
        tab_ = 0;
    });
}

// The tab is not touched here; leaveChat() reads this origin and brings the friends tab back.
void Navigation::openFromFriends() {
    session_.setState([&] { layerFrom_ = QStringLiteral("friends"); });
}

void Navigation::openFromGroups() {
    session_.setState([&] {
        layerFrom_ = QStringLiteral("groups");
        tab_ = 1;
    });
}

void Navigation::openSide(SidePage page, const QString& arg) {
    session_.setState([&] {
        // The argument means a chat key for the info page and is kept until closeSide() reads it;
        // for addFriend it is stored separately. Other pages ignore it.
        if (page == SidePage::info) infoKey_ = arg;
        else if (page == SidePage::addFriend) sideArg_ = arg;
        side_ = page;
    });
}

// Removes the page without acting on a result, where closeSide() would reload or open something
// according to the page.
void Navigation::dropSide() {
    session_.setState([&] { side_.reset(); });
}

void Navigation::openSection(SettingsSection next) {
    session_.setState([&] {
        // A side page comes before a settings section in escape(), so it is cleared to keep it
        // from standing in front of the section.
        side_.reset();
        section_ = next;
    });
}

void Navigation::closeSection() {
    session_.setState([&] { section_.reset(); });
}

void Navigation::showChat(bool shown) {
    session_.setState([&] { chatShown_ = shown; });
}

void Navigation::askSearch() {
    // Counting up lets a second request be told from the first, as with askJump().
    session_.setState([&] { ++searchAsk_; });
}

// Stored without a state change, unlike the clearing in listSearchEscape().
void Navigation::setListQuery(const QString& text) { listQuery_ = text; }

void Navigation::pickListWidth(std::optional<double> width) { listWidthPick_ = width; }

void Navigation::noteListWidth(double width) { listWidth_ = width; }

// Returns false on an empty query, so the caller can pass Esc on to something else.
bool Navigation::listSearchEscape() {
    if (listQuery_.isEmpty()) return false;
    session_.setState([&] { listQuery_.clear(); });
    return true;
}

// In one pane a side page or section is not counted here, whatever is set. Tab 2 holds the
// settings, and a section left open counts only while that tab is selected.
bool Navigation::rightPaneBusy(bool two) const { return two && (side_ || (tab_ == 2 && section_)); }

// With two panes an active chat is visible unless something covers the right pane; in one pane
// chatShown_ decides.
bool Navigation::chatOnScreen(bool two) { return session_.active() && (two || chatShown_) && !rightPaneBusy(two); }

// ---- the side rail

void Navigation::railBack() {
    // A chat shown over the groups layer is left first; the next press closes the layer.
    if (chatShown_) leaveChat();
    else closeGroupsLayer();
}

int Navigation::railChatsUnread() const {
    // The key of the chat on screen is handed to unreadTotal(); a chat that is active but hidden
    // passes as an empty key.
    const QString shown = chatShown_ ? session_.model().activeKey().value_or(QString()) : QString();
    // The total is limited to 1000000 before it is narrowed from 64 bits, so the result fits an
    // int.
    return int(std::min<qint64>(session_.reads().unreadTotal(shown), 1000000));
}

// Gathers the candidates, sorts them by latest activity and turns the first six into rail entries
// with their title, icon and unread count.
QList<Navigation::RailChat> Navigation::railRecents() {
    struct Row {
        const Thread* chat;
        qint64 activity;
    };
    QList<Row> rows;
    session_.model().forEachThread([&](const Thread& t) {
        if (t.hidden() || session_.channels().isChannelPreview(t)) return;
        // A chat with no base time and nothing to show is an empty shell and would only take up a
        // place.
        if (t.baseAt() < 1 && t.shown().isEmpty()) return;
        rows.append({&t, session_.activity(t)});
    });
    // A stable sort keeps chats with equal activity in the model's order, so their icons do not
    // swap places between calls.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.activity > b.activity; });
    QList<RailChat> out;
    for (const Row& r : rows) {
        if (out.size() == 6) break;
        const Thread& t = *r.chat;
        RailChat c;
        c.key = t.key();
        c.face = t.face();
        c.unread = t.unread();
        // The announcements and the saved chat get fixed, translated titles and an icon name in
        // place of the stored title.
        if (!t.isGroup() && isAnnounceID(t.id())) {
            c.title = L(QStringLiteral("官方公告"));
            c.icon = QStringLiteral("announce");
        } else if (session_.isSavedThread(t)) {
            c.title = L(QStringLiteral("收藏夹"));
            c.icon = QStringLiteral("saved");
        } else {
            c.title = t.title().trimmed();
            // A deleted account's stored title is the source text: shown in the current language.
            if (c.title == QStringLiteral("该账号已注销")) c.title = L(c.title);
        }
        // The active chat is marked only while it is on screen, so nothing is highlighted after
        // the user goes back to the list.
        c.active = chatShown_ && session_.model().activeKey() == c.key;
        out.append(c);
    }
    return out;
}

// Clears every layer and origin to show the plain chats list. The active key is kept, so the chat
// is hidden but not closed.
void Navigation::railAllChats() {
    session_.voicePlayback().clear();
    session_.setState([&] {
        layerOpen_ = false;
        layerFrom_.clear();
        side_.reset();
        session_.composer().closeEmoji();
        chatShown_ = false;
        tab_ = 0;
    });
    session_.tellOnScreen();
    session_.presence().tickPresence(false);
}

// An unknown key is ignored. The layers and the origin are cleared before the chat opens, so
// openThread() does not take it for one picked from the groups list.
void Navigation::railOpenChat(const QString& k) {
    const Thread* chat = session_.model().thread(k);
    if (!chat) return;
    session_.setState([&] {
        layerOpen_ = false;
        layerFrom_.clear();
        side_.reset();
        tab_ = 0;
    });
    // The announcements refresh and show their newest posts as they open.
    if (!chat->isGroup() && isAnnounceID(chat->id())) detachTask(session_.sidePages().openAnnounce());
    else openThread(*chat);
}

} // namespace qz
