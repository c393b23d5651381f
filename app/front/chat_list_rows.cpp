// What the chat list shows of each chat: previews, group marks, sender names, delivery marks, the
// order of the list and the tab counts. A chat's record is computed once and kept until that
// chat, a name the record shows or the language changes, so a repaint of a long list costs only
// the rows on screen.

#include "front/chat_list_rows.h"

#include <algorithm>

#include "account/announce_api.h"
#include "base/alert_line.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/person_color.h"
#include "chat/announcements.h"
#include "chat/call_signal.h"
#include "chat/channels.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "front/message_menus.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/row_rules.h"
#include "kit/kx_style_text.h"
#include "server/channel_api_records.h"

namespace qz {

namespace {

bool skippedInPreview(const TextMessage& m, const QList<TextMessage>& all) {
    const QString& kind = m.serviceKind();
    if (kind == u"react" || kind == u"typing" || kind == u"edit" || kind == u"pin" || kind == u"wipe" || kind == u"group_join")
        return true;
    if (isHideNote(m)) return true;
    if (kind == u"call") return isHiddenCall(m) || isRedundantCall(m, all);
    return false;
}

// The message a row's preview shows, null when none.
const TextMessage* previewedIn(const QList<TextMessage>& all) {
    for (qsizetype i = all.size() - 1; i >= 0; --i)
        if (!skippedInPreview(all[i], all)) return &all[i];
    return nullptr;
}

// The chat's shown messages (Thread::shown()'s rules) from the newest back, one at a time: a row
// reads only the last few, and building the whole list for each row made every message of a
// burst cost a walk over its chat.
class ShownBackwards {
public:
    explicit ShownBackwards(const Thread& chat) : all_(chat.messages()), at_(chat.messages().size()) {}
    const TextMessage* next() {
        while (--at_ >= 0)
            if (shows(all_[at_])) return &all_[at_];
        return nullptr;
    }

private:
    bool shows(const TextMessage& m) {
        const QString& kind = m.serviceKind();
        if (kind == u"react" || kind == u"typing" || kind == u"edit" || kind == u"pin" || kind == u"wipe" || kind == u"group_join")
            return false;
        if (isHideNote(m)) return false;
        if (isCallSignal(m) && (isHiddenCall(m) || isRedundantCall(m, all_))) return false;
        if (kind == u"created") {
            if (!hasCreate_)
                hasCreate_ = std::any_of(all_.cbegin(), all_.cend(), [](const TextMessage& x) { return x.serviceKind() == u"create"; });
            if (*hasCreate_) return false;
        }
        return true;
    }

    const QList<TextMessage>& all_;
    qsizetype at_;
    std::optional<bool> hasCreate_;
};

// A preview that is a notice line speaks for no sender: no sender's mark, no ticks.
bool previewedAsNotice(const TextMessage* m) {
    return m && m->isService() && m->serviceKind() != u"call" && !isGroupInvite(*m) && !ChannelCard::from(m->card()) &&
           !momentShareLine(m->card());
}

QString spaced(QString text) {
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

// A notice's lines on the row's one line: a space alone ran the notice into its details
// ("… “Team” Members: …"), so a separator keeps them apart.
QString noticeLine(const QString& text) {
    QStringList lines;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty()) lines << line.trimmed();
    return lines.join(QStringLiteral(" · "));
}

bool bidiControl(char16_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

} // namespace

QString rowLine(const QString& text, int limit) {
    // Only a bounded head is ever looked at: a 100,000-character text costs what a short one does.
    const QStringView head = QStringView(text).left(qsizetype(limit) * 2);
    QString out;
    out.reserve(std::min<qsizetype>(head.size(), limit));
    for (const QChar c : head) {
        const char16_t u = c.unicode();
        if (bidiControl(u)) continue;
        if (u == u'\n' || u == u'\r' || u == 0x2028 || u == 0x2029 || u == u'\t') out += QLatin1Char(' ');
        else out += c;
        if (out.size() >= limit) break;
    }
    if (out.size() >= limit && out.back().isHighSurrogate()) out.chop(1);
    return out;
}

const ChatRow* ChatRows::find(const QString& key) const {
    const auto it = rows_.constFind(key);
    return it == rows_.constEnd() ? nullptr : &*it;
}

ChatListRows::ChatListRows(HomeCore& session) : session_(session) {}

QString ChatListRows::linkLabel(LinkState link, bool syncing) {
    switch (link) {
    case LinkState::failed: return L(QStringLiteral("网络异常"));
    case LinkState::connecting: return L(QStringLiteral("连接中…"));
    case LinkState::online: return syncing ? L(QStringLiteral("收取中…")) : QString();
    }
    return {};
}

QString ChatListRows::senderLabel(const QString& userID) const {
    if (userID == session_.session().userID) {
        const QString mine = session_.account().myName().trimmed();
        return mine.isEmpty() ? L(QStringLiteral("我")) : mine;
    }
    for (const Person& p : session_.people().friends()) {
        if (p.userID != userID) continue;
        // The friend's one name, written as the header, the banner and the chat write it.
        if (!p.remark.trimmed().isEmpty() || !shownNickname(p.nickname).isEmpty()) return p.title();
        break;
    }
    const QString learnt = session_.model().nicknames().value(userID).trimmed();
    if (!learnt.isEmpty() && learnt != userID) return learnt;
    return session_.friendTitle(userID);
}

QString ChatListRows::rowPreview(const Thread& chat) const {
    const TextMessage* m = previewedIn(chat.messages());
    if (!m) {
        if (!session_.isChannelThread(chat)) return chat.isGroup() ? L(QStringLiteral("群聊")) : L(QStringLiteral("开始聊天"));
        if (session_.channels().isChannelPreview(chat)) return L(QStringLiteral("频道"));
        return session_.channels().channelState().owns(chat.id()) ? L(QStringLiteral("频道已创建")) : L(QStringLiteral("已加入频道"));
    }
    const bool mine = session_.model().isMine(*m);
    const auto prefixed = [&](const QString& text) {
        if (!chat.isGroup()) return text;
        const QString who = mine ? L(QStringLiteral("我")) : senderLabel(m->sendID());
        return L(QStringLiteral("%s："), who) + text;
    };
    if (m->serviceKind() == u"call") return callPreview(*m, session_.session().userID);
    if (const auto card = ChannelCard::from(m->card())) return prefixed(channelCardAlertLine(card->isPublic, card->name));
    if (isGroupInvite(*m)) return groupInvitePreview(*m, mine);
    if (const auto moment = momentShareLine(m->card())) return prefixed(*moment);
    if (m->serviceKind() == u"ttl") return ttlLine(m->text());
    if (m->isService()) return noticeLine(serviceNoticeLabel(*m));
    if (!m->mediaKind().isEmpty()) return prefixed(mediaRowLine(*m));
    QString text = isAnnounceID(chat.id()) ? announceLine(m->text()) : ChatModel::isGreeting(*m) ? greetingLine(m->text()) : m->text();
    if (chat.isGroup() && text.contains(u'@') && !m->mentions().isEmpty()) {
        QList<QPair<QString, QString>> mentioned;
        for (const auto& [id, name] : m->mentions()) mentioned << qMakePair(id, name);
        text = mentionDisplay(text, mentioned, [this](const QString& id) { return senderLabel(id); }).text;
    }
    return prefixed(spaced(text));
}

// The row's small face and ticks speak for the message its preview shows, and for no other: a
// card another member sent is theirs even after a text of mine, and a notice is nobody's.
std::optional<GroupMark> ChatListRows::groupMark(const Thread& chat) const {
    if (!chat.isGroup()) return std::nullopt;
    const TextMessage* m = previewedIn(chat.messages());
    if (!m || previewedAsNotice(m)) return std::nullopt;
    const QString& sender = m->sendID();
    QString face;
    if (sender != session_.session().userID)
        for (const Person& p : session_.people().friends())
            if (p.userID == sender) {
                face = p.faceURL;
                break;
            }
    return GroupMark{senderLabel(sender), face, sender};
}

int ChatListRows::outgoingChecks(const Thread& chat) const {
    const TextMessage* m = previewedIn(chat.messages());
    if (!m || previewedAsNotice(m)) return 0;
    if (m->serviceKind() == u"call") {
        // A call still ringing has no outcome to tick yet.
        const auto s = CallSignal::tryParse(*m);
        if (!s || !s->isTerminal()) return 0;
    }
    if (session_.model().isMine(*m)) {
        if (m->localStatus() == u"pending") return -1;
        if (m->localStatus() == u"failed") return -2;
    }
    // What the peer sent after it counts only for a message of mine or a call record: a burst
    // from the peer does not walk the chat for each row.
    if (!chat.isGroup())
        return session_.model().isMine(*m) || m->serviceKind() == u"call" ? deliveryChecks(*m, 0, session_.session().userID, chat.messages())
                                                                          : 0;
    // How far the group's members read (loaded while the group is open), raised by what friends
    // publish of it in their profiles.
    qint64 seen = maxSeenSeq(session_.reads().readers().value(chat.id()));
    for (const Person& p : session_.people().friends()) seen = std::max(seen, seqIn(p.reads, chat.id()));
    return deliveryChecks(*m, seen, session_.session().userID, QList<TextMessage>{});
}

QList<Person> ChatListRows::filterFriends(const QString& query) const {
    const QString q = query.trimmed().toLower();
    if (q.isEmpty()) return session_.people().friends();
    QList<Person> out;
    for (const Person& p : session_.people().friends())
        if (p.title().toLower().contains(q) || p.userID.contains(q) || p.publicID().toLower().contains(q)) out << p;
    return out;
}

TabCounts ChatListRows::tabCounts(const QList<const Thread*>& listed, int requests, const MomentBadge& moments) const {
    TabCounts c;
    const ReadCursors& reads = session_.reads();
    c.chats = session_.nav().listQuery().trimmed().isEmpty() ? reads.unreadTotal() : reads.unreadAmong(listed);
    c.friends = int(std::min<qint64>(std::max<qint64>(0, moments.unread), 1000000)) + std::max(0, requests);
    c.friendsDot = moments.posts > 0;
    return c;
}

int chatColorIndex(const Thread& t) {
    return t.isGroup()              ? Kx::groupColorIndex(t.color(), t.id())
           : isChannelID(t.id()) ? t.color()
                                 : personColorIndex(t.color(), t.id());
}

ChatRow ChatListRows::buildRow(const Thread& t) const {
    ChatRow r;
    r.key = t.key();
    const bool announce = !t.isGroup() && isAnnounceID(t.id());
    const bool saved = session_.isSavedThread(t);
    const QString title = announce ? L(QStringLiteral("官方公告")) : saved ? L(QStringLiteral("收藏夹")) : shownNickname(t.title());
    r.title = rowLine(title, 80);
    r.deletedTitle = isDeletedName(title);
    // The last four shown messages: the newest dates the row, a group's name its senders.
    QList<const TextMessage*> shown;
    {
        ShownBackwards back(t);
        while (shown.size() < 4)
            if (const TextMessage* m = back.next()) shown << m;
            else break;
    }
    const qint64 last = shown.isEmpty() ? 0 : shown.constFirst()->sendTime();
    r.activity = std::max(last, t.baseAt());
    r.preview = rowLine(announce && shown.isEmpty() ? L(QStringLiteral("频道")) : rowPreview(t));
    if (t.voiceDraft()) {
        const qint64 s = std::max<qint64>(0, t.voiceDraft()->seconds);
        r.draft = L(QStringLiteral("[语音] %s"), QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')));
    } else {
        r.draft = rowLine(t.draft().trimmed()).trimmed();
    }
    r.time = !shown.isEmpty() ? session_.clock(last) : t.baseAt() >= 1 ? session_.clock(t.baseAt()) : QString();
    r.isGroup = t.isGroup();
    r.pinned = t.pinned();
    r.muted = t.muted();
    r.mention = t.isGroup() && !t.mentions().isEmpty();
    r.fixed = announce || saved;
    r.star = r.fixed;
    r.icon = announce ? ChatRow::Icon::megaphone : saved ? ChatRow::Icon::folder : ChatRow::Icon::none;
    r.channelMark = isChannelID(t.id());
    r.autoDeleteDays = t.autoDeleteDays();
    r.unread = t.unread();
    // A draft takes the preview's place, and with it the preview's ticks and sender.
    if (r.draft.isEmpty()) {
        r.checks = outgoingChecks(t);
        if (const auto mark = groupMark(t)) {
            r.markName = rowLine(mark->name, 80);
            r.markFace = mark->face;
            r.markID = mark->userID;
        }
    }
    r.face = t.face();
    r.colorIndex = chatColorIndex(t);
    // The people the record names: the group's senders and mentions of its last messages.
    if (t.isGroup())
        for (const TextMessage* last : std::as_const(shown)) {
            const TextMessage& m = *last;
            r.names << std::make_pair(m.sendID(), senderLabel(m.sendID()));
            for (const QString& id : m.mentions().keys()) r.names << std::make_pair(id, senderLabel(id));
        }
    return r;
}

const ChatRow& ChatListRows::chatRow(const Thread& chat) {
    const QString key = chat.key();
    if (rowsLang_ != qzLangTick().value()) {
        rowsLang_ = qzLangTick().value();
        rows_.clear();
    }
    if (const ChatRow* r = rows_.find(key)) return *r;
    rows_.put(buildRow(chat));
    ++rows_.built;
    return *rows_.find(key);
}

void ChatListRows::settleRows(const QStringList& changed) {
    changedKeys_ = changed;
    if (rowsLang_ != qzLangTick().value()) {
        rowsLang_ = qzLangTick().value();
        rows_.clear();
        changedKeys_ = session_.model().threads().keys();
        return;
    }
    for (const QString& key : std::as_const(changedKeys_)) rows_.forget(key);
    // A group whose members read further may show read where it showed sent.
    if (!session_.reads().readers().isSharedWith(rowsReaders_)) {
        QStringList moved;
        for (auto it = session_.reads().readers().cbegin(); it != session_.reads().readers().cend(); ++it)
            if (maxSeenSeq(it.value()) != maxSeenSeq(rowsReaders_.value(it.key()))) moved << it.key();
        for (auto it = rowsReaders_.cbegin(); it != rowsReaders_.cend(); ++it)
            if (!session_.reads().readers().contains(it.key())) moved << it.key();
        rowsReaders_ = session_.reads().readers();
        for (const QString& groupID : std::as_const(moved)) {
            const QString k = session_.key(groupID, true);
            if (!rows_.find(k)) continue;
            rows_.forget(k);
            if (!changedKeys_.contains(k)) changedKeys_ << k;
        }
    }
    const bool friendsMoved = !session_.people().friends().isSharedWith(rowsFriends_) && session_.people().friends() != rowsFriends_;
    const bool namesMoved = friendsMoved || session_.account().myName() != rowsMyName_ ||
                            (!session_.model().nicknames().isSharedWith(rowsNicknames_) && session_.model().nicknames() != rowsNicknames_);
    rowsFriends_ = session_.people().friends();
    rowsMyName_ = session_.account().myName();
    rowsNicknames_ = session_.model().nicknames();
    if (!namesMoved) return;
    QStringList stale;
    QHash<QString, QString> labels;
    for (auto it = rows_.all().cbegin(); it != rows_.all().cend(); ++it) {
        const ChatRow& r = *it;
        // Friends' published read positions may have moved a group's mark from sent to read.
        bool moved = friendsMoved && r.isGroup && r.checks == 1;
        for (const auto& [id, shownName] : r.names) {
            if (moved) break;
            auto l = labels.constFind(id);
            if (l == labels.constEnd()) l = labels.insert(id, senderLabel(id));
            moved = *l != shownName;
        }
        if (moved) stale << r.key;
    }
    for (const QString& key : std::as_const(stale)) {
        rows_.forget(key);
        if (!changedKeys_.contains(key)) changedKeys_ << key;
    }
}

QList<const Thread*> ChatListRows::sortedThreads() {
    const int before = session_.model().threads().size();
    session_.history().ensureSaved();
    session_.announcements().ensureAnnounce();
    // Made here means kept: the two fixed chats persist with the others.
    if (session_.model().threads().size() != before) session_.remember();

    const QString q = session_.nav().listQuery().trimmed().toLower();
    const auto listed = [&](const Thread& t, bool preview) {
        if (t.hidden() || preview) return false;
        // IDs are matched as they are: an upper-case search never matches a lower-case ID part.
        return q.isEmpty() || t.title().toLower().contains(q) || t.id().contains(q);
    };
    const auto seen = [](const Thread& t, bool preview) {
        return OrderSeen{&t, t.messagesRevision(), t.title(), t.baseAt(), t.pinned(), t.hidden(), preview};
    };
    const auto earlier = [](const OrderRow& a, const OrderRow& b) {
        if (a.chat->pinned() != b.chat->pinned()) return a.chat->pinned();
        if (a.activity != b.activity) return a.activity > b.activity;
        if (a.chat->title() != b.chat->title()) return a.chat->title() < b.chat->title();
        return a.place < b.place;
    };
    const int n = session_.model().threads().size();
    bool reordered = false;
    if (session_.model().threads().shape() != orderShape_ || q != orderQuery_ || size_t(n) != orderSeen_.size()) {
        orderSeen_.clear();
        orderSeen_.reserve(size_t(n));
        order_.clear();
        for (int i = 0; i < n; ++i) {
            const Thread& t = session_.model().threadAt(i);
            const bool preview = session_.channels().isChannelPreview(t);
            orderSeen_.push_back(seen(t, preview));
            if (listed(t, preview)) order_.push_back({&t, session_.activity(t), i, t.key()});
        }
        std::sort(order_.begin(), order_.end(), earlier);
        orderShape_ = session_.model().threads().shape();
        orderQuery_ = q;
        reordered = true;
    } else {
        // The same chats in the same places: only those whose order inputs changed move.
        QList<int> moved;
        for (int i = 0; i < n; ++i) {
            const Thread& t = session_.model().threadAt(i);
            OrderSeen& s = orderSeen_[size_t(i)];
            const bool preview = session_.isChannelThread(t) && session_.channels().isChannelPreview(t);
            if (s.messagesRevision == t.messagesRevision() && s.baseAt == t.baseAt() && s.pinned == t.pinned() &&
                s.hidden == t.hidden() && s.preview == preview && (s.title.isSharedWith(t.title()) || s.title == t.title()))
                continue;
            s = seen(t, preview);
            moved << i;
        }
        if (!moved.isEmpty()) {
            QSet<const Thread*> out;
            for (int i : std::as_const(moved)) out.insert(&session_.model().threadAt(i));
            order_.erase(std::remove_if(order_.begin(), order_.end(), [&](const OrderRow& r) { return out.contains(r.chat); }),
                         order_.end());
            for (int i : std::as_const(moved)) {
                const Thread& t = session_.model().threadAt(i);
                if (!listed(t, orderSeen_[size_t(i)].preview)) continue;
                OrderRow row{&t, session_.activity(t), i, t.key()};
                order_.insert(std::upper_bound(order_.begin(), order_.end(), row, earlier), std::move(row));
            }
            reordered = true;
        }
    }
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

QStringList ChatListRows::sortedKeys() {
    sortedThreads();
    return orderKeys_;
}

} // namespace qz
