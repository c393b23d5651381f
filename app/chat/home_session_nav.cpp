// Moving between chats and panes: the order of the chat list, opening and leaving chats, the
// close order of Esc and back, and the side rail's answers.

#include "home_session.h"
#include "chat/home_account.h"
#include "chat/people.h"

#include "chat/groups.h"

#include <algorithm>

#include "account/announce_api.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/channels.h"
#include "chat/home_history.h"
#include "chat/mention_draft.h"
#include "chat/text_sending.h"
#include "chat/announcements.h"
#include "chat/group_rights.h"
#include "chat/presence_tracker.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "kit/heap_release.h"
#include "base/l10n.h"
#include "server/account_guard.h"

namespace qz {

// A channel thread counts as a preview while keepsChannel denies its ID. Previews stay out of the
// chat list and the rail, and openThread drops one when another chat is opened.
bool HomeSession::isChannelPreview(const Thread& chat) const { return isChannelThread(chat) && !keepsChannel(chat.id); }

// Keeps the list order between calls. A full sort runs only when the set of chats or the search
// changed; otherwise the chats whose order inputs changed are taken out and put back. The pointers
// returned lead into model_.threads, so use them before chats are added or removed.
QList<Thread*> HomeSession::sortedThreads() {
    const int before = model_.threads.size();
    history().ensureSaved();
    announcements().ensureAnnounce();
    // Made here means kept: the two fixed chats persist with the others.
    if (model_.threads.size() != before) remember();

    const QString q = listQuery.trimmed().toLower();
    const auto listed = [&](const Thread& t, bool preview) {
        if (t.hidden || preview) return false;
        // IDs are matched as they are: an upper-case search never matches a lower-case ID part.
        return q.isEmpty() || t.title.toLower().contains(q) || t.id.contains(q);
    };
    // Records what a chat looked like when it was last placed. Holding a copy of the messages
    // matters: they are implicitly shared, so a later write to the chat's own list detaches it and
    // isSharedWith reports the change without comparing messages.
    const auto seen = [](const Thread& t, bool preview) {
        return OrderSeen{&t, t.messages, t.title, t.baseAt, t.pinned, t.hidden, preview};
    };
    // Pinned chats come first, then the latest activity, then the title. The place in
    // model_.threads settles what is left, so two different chats never tie: the order is fixed,
    // and inserting one row lands where a full sort would put it.
    const auto earlier = [](const OrderRow& a, const OrderRow& b) {
        if (a.chat->pinned != b.chat->pinned) return a.chat->pinned;
        if (a.activity != b.activity) return a.activity > b.activity;
        if (a.chat->title != b.chat->title) return a.chat->title < b.chat->title;
        return a.place < b.place;
    };
    const int n = model_.threads.size();
    bool reordered = false;
    // Rows keep pointers and places, so a new shape makes them useless, and a new search changes
    // which chats belong. The size check guarantees that orderSeen_ can be indexed by place in the
    // other branch.
    if (model_.threads.shape() != orderShape_ || q != orderQuery_ || size_t(n) != orderSeen_.size()) {
        orderSeen_.clear();
        orderSeen_.reserve(size_t(n));
        order_.clear();
        for (int i = 0; i < n; ++i) {
            Thread& t = model_.threads.at(i);
            const bool preview = isChannelPreview(t);
            orderSeen_.push_back(seen(t, preview));
            // orderSeen_ gets an entry even for a chat that is not listed, which keeps its index
            // equal to the chat's place. order_ holds just the listed ones.
            if (listed(t, preview)) order_.push_back({&t, activity(t), i, t.key()});
        }
        std::sort(order_.begin(), order_.end(), earlier);
        orderShape_ = model_.threads.shape();
        orderQuery_ = q;
        reordered = true;
    } else {
        // The same chats in the same places: only those whose order inputs changed move.
        QList<int> moved;
        for (int i = 0; i < n; ++i) {
            const Thread& t = model_.threads.at(i);
            OrderSeen& s = orderSeen_[size_t(i)];
            const bool preview = isChannelThread(t) && isChannelPreview(t);
            // The cheap tests come first: a title sharing its storage needs no character
            // comparison. If nothing differs, the row keeps its position and its stored activity.
            if (s.messages.isSharedWith(t.messages) && s.baseAt == t.baseAt && s.pinned == t.pinned &&
                s.hidden == t.hidden && s.preview == preview && (s.title.isSharedWith(t.title) || s.title == t.title))
                continue;
            s = seen(t, preview);
            moved << i;
        }
        if (!moved.isEmpty()) {
            // Every changed row leaves before one is put back. The binary search below needs the
            // remaining rows to be in order, and a changed chat left among them could break that,
            // because the comparison reads its new pin and title through the pointer.
            QSet<const Thread*> out;
            for (int i : std::as_const(moved)) out.insert(&model_.threads.at(i));
            order_.erase(std::remove_if(order_.begin(), order_.end(), [&](const OrderRow& r) { return out.contains(r.chat); }),
                         order_.end());
            for (int i : std::as_const(moved)) {
                Thread& t = model_.threads.at(i);
                // A chat that was hidden, became a preview or stopped matching the search was
                // removed above and is not put back.
                if (!listed(t, orderSeen_[size_t(i)].preview)) continue;
                OrderRow row{&t, activity(t), i, t.key()};
                // Passing std::move(row) only forms a reference, so upper_bound still reads an
                // intact row whichever argument is evaluated first; the move happens inside
                // insert.
                order_.insert(std::upper_bound(order_.begin(), order_.end(), row, earlier), std::move(row));
            }
            reordered = true;
        }
    }
    // The two result lists are refilled together, so position i in orderKeys_ names the chat at
    // position i in orderList_. With no change, the lists from the earlier call are returned as
    // they are.
    if (reordered) {
        orderList_.clear();
        orderKeys_.clear();
        orderList_.reserve(qsizetype(order_.size()));
        orderKeys_.reserve(qsizetype(order_.size()));
        for (const OrderRow& r : order_) {
            orderList_.append(r.chat);
            orderKeys_.append(r.key);
        }
    }
    return orderList_;
}

// sortedThreads is called for its effect: it brings orderKeys_ up to date, and its own result is
// dropped.
QStringList HomeSession::sortedKeys() {
    sortedThreads();
    return orderKeys_;
}

QString HomeSession::sideName(SidePage page) {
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

QString HomeSession::sectionName(SettingsSection section) {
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
bool HomeSession::groupLocked(const QString& groupID) const {
    // A group without an entry yields a default-made value here, so a missing ID needs no separate
    // test.
    return account().groupHolds.value(groupID).hold == QLatin1String("locked");
}

MentionDraft& HomeSession::draft() {
    if (!draft_) draft_ = new MentionDraft(this);
    return *draft_;
}

// Forgets a channel that was only looked at, together with its cached reactions, edits and views.
// A kept channel or an unknown ID is left alone. The thread is removed here, so pointers to it
// must not be used afterwards.
void HomeSession::dropPreview(const QString& channelID) {
    const QString key = threadKeyOf(channelID, false);
    const Thread* chat = model_.threads.find(key);
    if (!chat || !isChannelPreview(*chat)) return;
    channels().channelState().previews.remove(channelID);
    channels().channelState().reacts.remove(channelID);
    channels().channelState().edits.remove(channelID);
    channels().channelState().forgetViews(channelID);
    model_.threads.remove(key);
    // Without this, the active key would name a thread that no longer exists.
    if (model_.activeKey == key) model_.activeKey.reset();
}

// Makes a chat the open one, storing it if needed and clearing its unread state. The first block
// runs only on a change of chat; the rest also runs when the open chat is opened again. keepTab
// leaves the current tab alone for a group; a direct chat does not change it here anyway.
void HomeSession::openThread(const Thread& given, bool keepTab) {
    // A locked group returns before anything is touched, so the chat open until now stays open
    // with its composer.
    if (given.isGroup && groupLocked(given.id)) {
        if (view_)
            detach(view_->notice(L(QStringLiteral("系统错误")), L(QStringLiteral("系统错误，请联系客服：%s"), AccountGuard::supportEmail())));
        return;
    }
    // The caller's thread may be the kept one, which a dropped preview or a replaced entry would free.
    const Thread chat = given;
    const QString k = key(chat.id, chat.isGroup);
    // Opening the same chat again skips this block, so its typed text, picked messages, edit and
    // reply survive.
    if (model_.activeKey != k) {
        if (Thread* open = active()) {
            // The typed text is saved while active() still finds the old chat. Once the key has
            // moved, it would be stored under the wrong one.
            sending().keepTyped(*open);
            if (isChannelPreview(*open)) dropPreview(open->id);
        }
        heldDraft.reset();
        // The chat left behind frees its laid-out rows and pictures.
        releaseFreedHeapSoon();
        // A clip of the chat left behind stops: the player is one for the whole process.
        voicePlayback().clear();
        picked.clear();
        editing.reset();
        sending().replyTo.reset();
        // A stored thread wins over the one passed in, which may be freshly built and hold no
        // messages or draft.
        if (!model_.threads.contains(k)) model_.threads.put(chat);
        // The key moves first: the composer's change belongs to the chat now open.
        model_.activeKey = k;
        draft().setText(model_.threads.find(k)->draft);
    }
    setState([&] {
        emojiOpen = false;
        // A chat opened from the groups layer leaves the side page as it is, so the list it was
        // picked from stays in place.
        if (layerFrom != QLatin1String("groups")) side.reset();
        model_.activeKey = k;
        Thread* t = model_.threads.find(k);
        if (!t) t = &model_.threads.put(chat);
        // The read mark only rises. With readSeq 5 and messages 7 and 9 it becomes 9; with readSeq
        // 12 it stays 12, so a partly loaded history cannot pull it back.
        for (const TextMessage& m : t->messages) t->readSeq = std::max(t->readSeq, m.seq());
        t->unread = 0;
        t->greetAlert = false;
        t->hidden = false;
        t->dismissedAt = 0;
        chatShown = true;
        if (t->isGroup && !keepTab && layerFrom != QLatin1String("groups")) tab = 0;
    });
    // The thread is looked up again instead of carrying a pointer out of the state change. Marking
    // comes after readSeq was raised above.
    if (Thread* t = model_.threads.find(k)) reads().markSeen(*t);
    bridgeClearAlerts(k);
    alertCenter().syncBadge();
    // The banner of the chat now open has nothing left to say.
    if (alertCenter().banner && alertCenter().banner->key == k) setState([&] { alertCenter().banner.reset(); });
    if (chat.isGroup) {
        detach(groupRights().loadPinRole(chat.id));
        detach(reads().loadSeen(chat.id));
    }
    if (isChannelThread(chat)) detach(channels().refreshViews(k, true));
    presence().tickPresence(true);
    remember();
}

// Opens the chat behind an alert, then checks it again after two and six seconds, since its newest
// messages may not have been loaded yet. The timers carry the key, not a pointer, so a chat
// removed meanwhile is simply not found.
void HomeSession::openAlertThread(const Thread& chat) {
    setState([&] { tab = 0; });
    openThread(chat);
    const QString k = key(chat.id, chat.isGroup);
    for (const qint64 ms : {2000LL, 6000LL}) {
        Clock::singleShot(ms, this, [this, k] { detach(alertFollowUp(k)); });
    }
}

QCoro::Task<void> HomeSession::alertFollowUp(QString k) {
    // Given up silently once the user moved on: another chat, or this one not on screen.
    const Thread* chat = model_.threads.find(k);
    if (!mounted() || model_.activeKey != k || !chat || !viewing(*chat)) co_return;
    QPointer<HomeSession> self(this);
    co_await history().pullHistory();
    // The user may have switched chats during the pull, so the conditions are tested again and the
    // thread is fetched anew; the pointer from before the wait may be stale.
    if (!self || !mounted() || model_.activeKey != k) co_return;
    Thread* t = model_.threads.find(k);
    if (!t) co_return;
    setState([&] { model_.syncUnread(*t); });
    reads().markSeen(*t);
}

// Counts a step only when another chat takes the place of one already shown in a single-pane view.
// The first chat opened from the list, the same chat again and the two-pane layout leave pushCount
// alone.
void HomeSession::pushNext(const QString& k) {
    if (!chatShown || model_.activeKey == k || !view_ || view_->twoPanes()) return;
    ++pushCount;
}

// Closes one thing per call, innermost first: a layer over the chat, picked messages, an edit, a
// reply, the emoji panel, the side page, settings, and last the chat. False means nothing was left
// to close, so the caller may handle the key itself.
bool HomeSession::escape() {
    if (view_ && view_->closeChatLayer()) return true;
    if (!picked.isEmpty()) {
        setState([&] { picked.clear(); });
        return true;
    }
    if (editing) {
        cancelEdit();
        return true;
    }
    if (sending().replyTo) {
        setState([&] { sending().replyTo.reset(); });
        return true;
    }
    if (emojiOpen) {
        setState([&] { emojiOpen = false; });
        return true;
    }
    // Without a view the layout counts as two panes, as it does in leaveChat.
    const bool two = !view_ || view_->twoPanes();
    if (two && side) {
        closeSide();
        return true;
    }
    // A settings page covers the open chat: it closes first.
    if (two && tab == 2 && section) {
        closeSettings();
        return true;
    }
    if (!model_.activeKey) return false;
    // In a single pane an active key can outlive the visible chat, as after swipeBack. There is
    // nothing on screen to leave then.
    if (!two && !chatShown) return false;
    if (two) closeChat();
    else leaveChat();
    return true;
}

// Goes back to where the chat was opened from. A chat from the friends or groups list stops being
// active; one opened from the chat list is only taken off screen and keeps its key and composer.
// closeChat, in contrast, ends the chat in both cases.
void HomeSession::leaveChat() {
    voicePlayback().clear();
    // Copied first, because the state change clears layerFrom before the branches read it.
    const QString from = layerFrom;
    const bool clears = from == QLatin1String("friends") || from == QLatin1String("groups");
    // A chat that stops being the open one keeps what was typed in it, as closing does: the next
    // chat opened would otherwise replace the shared composer text and lose it.
    if (clears) {
        if (Thread* open = active()) sending().keepTyped(*open);
        heldDraft.reset();
    }
    const bool two = !view_ || view_->twoPanes();
    setState([&] {
        emojiOpen = false;
        chatShown = false;
        layerFrom.clear();
        if (from == QLatin1String("friends")) {
            tab = 1;
            side.reset();
            model_.activeKey.reset();
        } else if (from == QLatin1String("groups")) {
            tab = 1;
            model_.activeKey.reset();
            // Two panes get back the list the chat was picked from, channels or groups. A single
            // pane leaves side alone.
            if (two) side = layerChannels ? SidePage::channels : SidePage::groups;
        }
    });
    presence().tickPresence(false);
    if (clears) remember();
}

void HomeSession::closeChat() {
    voicePlayback().clear();
    // This must run before activeKey is reset, since active() finds the chat through that key.
    if (Thread* open = active()) sending().keepTyped(*open);
    heldDraft.reset();
    setState([&] {
        picked.clear();
        editing.reset();
        sending().replyTo.reset();
        emojiOpen = false;
        chatShown = false;
        model_.activeKey.reset();
    });
    presence().tickPresence(false);
    remember();
}

// Closes the side page and then acts on its result. Each page expects its own result type; a page
// left without a result, or with another type, just closes, though applies and info act whatever
// the result is.
void HomeSession::closeSide(const std::any& result) {
    if (!mounted() || !side) return;
    const SidePage page = *side;
    // The page is closed before its result is handled, so that anything opened below, or a page
    // set later, is not wiped by this reset.
    setState([&] { side.reset(); });
    switch (page) {
    case SidePage::groups:
        if (const auto* group = std::any_cast<GroupRoom>(&result)) {
            setState([&] {
                // Set before openThread, which reads layerFrom to decide whether to keep the side
                // page and tab, and which leaveChat later uses to find the way back.
                layerFrom = QStringLiteral("groups");
                tab = 1;
            });
            const Thread* kept = model_.threads.find(key(group->groupID, true));
            // The stored thread is preferred for its messages and draft. A group without one gets
            // a new thread from its ID and title.
            openThread(kept ? *kept : Thread(group->groupID, true, group->title()), true);
        }
        break;
    case SidePage::addFriend:
        if (const auto* sent = std::any_cast<bool>(&result); sent && *sent) {
            toast(L(QStringLiteral("已发送申请，对方同意后会出现在好友里")));
            detach(reloader().reload());
        }
        break;
    case SidePage::createGroup: groups().closeCreateGroup(result); break;
    case SidePage::applies: detach(reloader().reload()); break;
    case SidePage::info: {
        // The result belongs to the chat the page was built for, stored or not (a friend's page
        // opened from the friends list has no chat yet): "wipe" and "block" must still act.
        const Thread* kept = model_.threads.find(infoKey);
        std::optional<Thread> chat = kept ? std::optional<Thread>(*kept) : std::nullopt;
        // The key of a direct chat is "u:" plus the user ID, so "u:42" gives "42" after mid(2). If
        // no friend has that ID either, there is no chat to act on and the result is dropped.
        if (!chat && infoKey.startsWith(QLatin1String("u:")))
            for (const Person& p : people().friends)
                if (p.userID == infoKey.mid(2)) chat = Thread(p.userID, false, p.title());
        if (chat) detach(afterInfo(*chat, result));
        break;
    }
    default: break;
    }
}

// Closes the open section and hands its result to leaveSettings. The section is remembered in
// settingsShown_ first, because section is already empty by then.
void HomeSession::closeSettings(const std::any& result) {
    if (!mounted() || !section) return;
    const SettingsSection closed = *section;
    setState([&] { section.reset(); });
    // The page's own back action: what follows acts on its result.
    settingsShown_ = closed;
    leaveSettings(result);
}

void HomeSession::pickGroupInLayer(const GroupRoom& group) {
    setState([&] {
        layerFrom = QStringLiteral("groups");
        tab = 1;
    });
    const Thread* kept = model_.threads.find(key(group.groupID, true));
    openThread(kept ? *kept : Thread(group.groupID, true, group.title()), true);
}

// Closes the layer. layerFrom is kept while a chat is shown, since leaveChat still needs it to
// return to the groups.
void HomeSession::closeGroupsLayer() {
    if (!layerOpen) return;
    setState([&] {
        layerOpen = false;
        if (layerFrom == QLatin1String("groups") && !chatShown) layerFrom.clear();
    });
}

void HomeSession::cancelEdit() {
    // What was typed before the edit began comes back, in the chat and in the composer.
    const QString held = editing ? sending().editHeld().value_or(QString()) : QString();
    setState([&] {
        editing.reset();
        sending().dropEditHeld();
        if (Thread* open = active()) open->draft = held;
    });
    draft().setText(held);
    remember();
}

// Moves through the list as currently sorted and searched, wrapping at both ends.
void HomeSession::stepChat(int step) {
    const QList<Thread*> list = sortedThreads();
    if (list.isEmpty()) return;
    qsizetype at = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (model_.activeKey == list[i]->key()) {
            at = i;
            break;
        }
    }
    const qsizetype n = list.size();
    // The added n keeps the index from going negative: with 5 chats, at 0 and step -1, (-1 % 5 +
    // 5) % 5 gives 4, the last. If the open chat is not listed, a step back starts at the last and
    // a step forward at the first.
    const qsizetype next = at < 0 ? (step < 0 ? n - 1 : 0) : ((at + step) % n + n) % n;
    openThread(*list[next], true);
}

// Takes the chat off screen but keeps activeKey, layerFrom and the composer, so opening the same
// chat again resumes where it was.
void HomeSession::swipeBack() {
    voicePlayback().clear();
    setState([&] {
        emojiOpen = false;
        chatShown = false;
    });
    presence().tickPresence(false);
}

void HomeSession::selectTab(int next) {
    setState([&] {
        // Choosing the tab already selected leaves its side page open.
        if (next != tab) side.reset();
        tab = next;
    });
}

bool HomeSession::listSearchEscape() {
    if (listQuery.isEmpty()) return false;
    setState([&] { listQuery.clear(); });
    return true;
}

// True when something covers the chat's pane. In a single pane it is false, whatever side and
// section hold.
bool HomeSession::rightPaneBusy(bool two) const { return two && (side || (tab == 2 && section)); }

// Two panes show the active chat without chatShown being set; a single pane needs it.
bool HomeSession::chatOnScreen(bool two) { return active() && (two || chatShown) && !rightPaneBusy(two); }

// ---- the side rail

void HomeSession::railBack() {
    if (chatShown) leaveChat();
    else closeGroupsLayer();
}

// Sums unread messages for the rail's badge, leaving out hidden and muted chats and the one being
// shown. Negative counts add nothing.
int HomeSession::railChatsUnread() const {
    qint64 sum = 0;
    model_.threads.forEach([&](const Thread& t) {
        if (t.hidden || t.muted) return;
        if (chatShown && model_.activeKey == t.key()) return;
        sum += std::max<qint64>(t.unread, 0);
    });
    // Added up in 64 bits and capped at 1,000,000, so the conversion to int cannot overflow.
    return int(std::min<qint64>(sum, 1000000));
}

// Gives the rail up to six chats by latest activity. Pins and the search do not count here, unlike
// in sortedThreads.
QList<HomeSession::RailChat> HomeSession::railRecents() {
    struct Row {
        Thread* chat;
        qint64 activity;
    };
    QList<Row> rows;
    model_.threads.forEach([&](Thread& t) {
        if (t.hidden || isChannelPreview(t)) return;
        // A chat with no base time and no message to show has had no activity yet, so it takes no
        // place among the six.
        if (t.baseAt < 1 && t.shown().isEmpty()) return;
        rows.append({&t, activity(t)});
    });
    // The stable sort keeps chats with equal activity in stored order, so their icons do not swap
    // between calls.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.activity > b.activity; });
    QList<RailChat> out;
    for (const Row& r : rows) {
        if (out.size() == 6) break;
        const Thread& t = *r.chat;
        RailChat c;
        c.key = t.key();
        c.face = t.face;
        c.unread = t.unread;
        // The group test comes first so that a group whose ID looks like an announcement ID is not
        // given the announcement title.
        if (!t.isGroup && isAnnounceID(t.id)) {
            c.title = L(QStringLiteral("官方公告"));
            c.icon = QStringLiteral("announce");
        } else if (isSavedThread(t)) {
            c.title = L(QStringLiteral("收藏夹"));
            c.icon = QStringLiteral("saved");
        } else {
            c.title = t.title.trimmed();
            // A deleted account's stored title is the source text: shown in the current language.
            if (c.title == QStringLiteral("该账号已注销")) c.title = L(c.title);
        }
        c.active = chatShown && model_.activeKey == c.key;
        out.append(c);
    }
    return out;
}

// Returns to the plain chat list. The active chat keeps its key and only leaves the screen, while
// layerFrom is cleared so that no later step leads back to a layer.
void HomeSession::railAllChats() {
    voicePlayback().clear();
    setState([&] {
        layerOpen = false;
        layerFrom.clear();
        side.reset();
        emojiOpen = false;
        chatShown = false;
        tab = 0;
    });
    presence().tickPresence(false);
}

void HomeSession::railOpenChat(const QString& k) {
    const Thread* chat = model_.threads.find(k);
    if (!chat) return;
    // The layer state is cleared before the chat opens: with layerFrom still "groups", openThread
    // would treat the chat as picked from that layer, and leaving it would go to the groups.
    setState([&] {
        layerOpen = false;
        layerFrom.clear();
        side.reset();
        tab = 0;
    });
    // The announcements refresh and show their newest posts as they open.
    if (!chat->isGroup && isAnnounceID(chat->id)) detach(openAnnounce());
    else openThread(*chat);
}

} // namespace qz
