/*
 * Turns a chat's message list into the rows a timeline shows, and answers which row to jump to,
 * which page to load next, what a search hits and how many messages arrived. A new list comes in
 * through setChat, which either patches the end of the rows (takeTail) or derives the lookups
 * afresh and rebuilds the rows from them. Rows refer to messages by index, so a replaced list must
 * be followed by one of these two paths. generation_ rises when rows are built, and changedFrom_
 * gives the first row that may differ. A seq window can limit the rows to an older stretch of
 * history, and search lifts that limit while it is open.
 */
#include "timeline_model.h"

#include <nlohmann/json.hpp>
#include <utility>

#include "chat/call_signal.h"
#include "chat/thread.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/social_api.h"
#include "kit/kx_style_text.h"
#include "base/l10n.h"

namespace qz {

namespace {

bool isVisualKind(const QString& kind) { return kind == u"image" || kind == u"video"; }

// Messages of these kinds get no row of their own. Reactions and edits still count in derive,
// which reads them into the chips and the edited marks of their targets.
bool hiddenKind(const QString& kind) {
    return kind == u"react" || kind == u"typing" || kind == u"edit" || kind == u"pin" || kind == u"wipe" || kind == u"group_join";
}

// Gives the ID an edit points at, or empty text when the body is no object or its target is
// missing or null. A target that is not a string is taken as its JSON text, so 42 becomes "42".
QString editTarget(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const auto j = parseReceivedJson(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!j.is_object()) return {};
    const auto it = j.find("target");
    if (it == j.end() || it->is_null()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

} // namespace

// ---- inputs and what they derive ----

void TimelineModel::setChat(TimelineChat chat) {
    // While generation_ is 0 no rows have been built, so the first list counts as another chat
    // even if both thread keys are empty.
    const bool another = chat.threadKey != chat_.threadKey || generation_ == 0;
    // takeTail moves from the list only when it returns true, so after a refusal the list is still
    // whole for the full path below.
    if (!another && takeTail(chat)) return;
    chat_ = std::move(chat);
    if (another) {
        sliceLo_.reset();
        sliceHi_.reset();
        noOlder_ = false;
        searching_ = false;
        query_.clear();
        hits_.clear();
        hitIndex_ = 0;
        openedAt_ = Clock::now();
        lastSeenId_.reset();
        // The history a chat opens with is marked as seen, or noteArrivals would count it. In a
        // chat that opens empty the mark stays unset.
        if (!chat_.messages.isEmpty()) lastSeenId_ = std::as_const(chat_.messages).last().clientMsgID();
    }
    // This comes first: growBounds reads seqs_, recompute reads visible_, and the row build reads
    // these and the other lookups made here.
    derive();
    // A window stays open across updates of the same chat, so newly loaded neighbours have to
    // widen or dissolve it before the rows are cut to it.
    if (!another) growBounds();
    if (searching_) recompute();
    rebuildRows();
}

void TimelineModel::derive() {
    const QList<TextMessage>& ms = chat_.messages;
    const int n = int(ms.size());
    indexById_.clear();
    indexById_.reserve(n);
    // With a repeated ID the later message wins, and the index ends up smaller than the list,
    // which is how repeatedIds_ is found below.
    for (int i = 0; i < n; ++i) indexById_.insert(ms[i].clientMsgID(), i);

    bool hasCreate = false;
    for (const TextMessage& m : ms)
        if (m.serviceKind() == u"create") {
            hasCreate = true;
            break;
        }
    // The chat's own rules for hide notes and call records, the ones its list and unread count follow.
    const ShownCalls calls(ms);
    visible_.assign(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        const TextMessage& m = ms[i];
        const QString& kind = m.serviceKind();
        bool v = !hiddenKind(kind) && !isHideNote(m) && calls.shows(i);
        // A "created" line gives way when the list also holds a "create" line, so the two do not
        // both show.
        if (v && kind == u"created" && hasCreate) v = false;
        visible_[size_t(i)] = v;
    }

    // Kept sorted and without duplicates, because growBounds searches it by halving and
    // newestBlockStart walks it for gaps. Messages without a positive seq stay out.
    seqs_.clear();
    seqs_.reserve(size_t(n));
    for (const TextMessage& m : ms)
        if (m.seq() > 0) seqs_.push_back(m.seq());
    std::sort(seqs_.begin(), seqs_.end());
    seqs_.erase(std::unique(seqs_.begin(), seqs_.end()), seqs_.end());

    // Reactions: one per user and message; the same emoji again withdraws it, another one moves
    // the user to that chip and keeps the user's place.
    reactions_.clear();
    // When the chat brings its own chips they replace the tally, and the react messages in the
    // list are not counted.
    if (chat_.channelChips) {
        reactions_ = *chat_.channelChips;
    } else if (chat_.reactionsAllowed) {
        QStringList targets;
        QHash<QString, QList<std::pair<QString, QString>>> byTarget;   // user, emoji in place order
        for (const TextMessage& m : ms) {
            if (m.serviceKind() != u"react") continue;
            const auto r = reactionOf(m.text());
            if (!r) continue;
            auto it = byTarget.find(r->target);
            if (it == byTarget.end()) {
                targets << r->target;
                it = byTarget.insert(r->target, {});
            }
            auto& users = *it;
            // If A sends 👍, B sends 👍 and A then sends ❤, the list reads A ❤, B 👍 and the ❤ chip
            // comes first. If A sends ❤ again A is removed, and a later reaction puts A behind B.
            auto u = std::find_if(users.begin(), users.end(), [&](const auto& e) { return e.first == m.sendID(); });
            if (u == users.end()) users.append({m.sendID(), r->emoji});
            else if (u->second == r->emoji) users.erase(u);
            else u->second = r->emoji;
        }
        for (const QString& t : targets) {
            QList<ReactionChip> chips;
            for (const auto& [user, emoji] : byTarget.value(t)) {
                auto c = std::find_if(chips.begin(), chips.end(), [&](const ReactionChip& x) { return x.emoji == emoji; });
                if (c == chips.end()) {
                    chips.append(ReactionChip{emoji, {}, false, 0});
                    // Appending can move the list's storage, so the iterator is taken anew rather
                    // than reused.
                    c = chips.end() - 1;
                }
                const Face f = chat_.faces.value(user);
                c->reactors.append(Face{f.name.isEmpty() ? user : f.name, f.face});
                if (user == chat_.myId) c->mine = true;
            }
            // A message whose reactions were all withdrawn gets no entry.
            if (!chips.isEmpty()) reactions_.insert(t, chips);
        }
    }

    edited_.clear();
    if (chat_.channelEdited) {
        edited_ = *chat_.channelEdited;
    } else {
        for (const TextMessage& m : ms) {
            if (m.serviceKind() != u"edit") continue;
            const QString target = editTarget(m.text());
            if (target.isEmpty()) continue;
            const int at = indexById_.value(target, -1);
            // An edit counts only if its sender also sent the target, so nobody can mark another
            // member's message as edited. A target outside the loaded list is skipped.
            if (at >= 0 && ms[at].sendID() == m.sendID()) edited_.insert(target);
        }
    }

    replies_ = chat_.isGroup ? PeerReplies{} : PeerReplies::of(ms, chat_.myId);

    // IDs that a quote or an edit refers to. Adding or removing such a message can change another
    // row, for example its quote text, so takeTail leaves those cases to the full path.
    pointedAt_.clear();
    for (const TextMessage& m : ms) {
        if (!m.quoteMsgID().isEmpty()) pointedAt_.insert(m.quoteMsgID());
        if (m.serviceKind() == u"edit")
            if (const QString target = editTarget(m.text()); !target.isEmpty()) pointedAt_.insert(target);
    }
    repeatedIds_ = indexById_.size() < n;
}

bool TimelineModel::sameContext(const TimelineChat& next) const {
    // The faces carry every sender's shown name, so equal faces mean the quote and avatar names
    // the rows took from the label callback still hold.
    return next.isGroup == chat_.isGroup && next.myId == chat_.myId && next.channelId == chat_.channelId &&
           next.reactionsAllowed == chat_.reactionsAllowed && next.seenSeq == chat_.seenSeq && next.faces == chat_.faces &&
           next.channelChips == chat_.channelChips && next.channelEdited == chat_.channelEdited;
}

namespace {

// A message whose presence changes no other message's row: no reaction, edit, hide note, call
// record or service line, no album item.
bool standsAlone(const TextMessage& m) { return !m.isService() && m.mediaAlbumID().isEmpty() && !isHideNote(m); }

} // namespace

// Handles updates that touch only the end of the list. Going from a b c to a b c d keeps three
// messages and adds one row; if c was replaced by e, c's row is cut and e's is added. A refusal
// changes nothing, so every check stands before the first write.
bool TimelineModel::takeTail(TimelineChat& next) {
    // A search would need new hits and a window new bounds. With repeated IDs, removing a tail
    // message from the index could also drop the entry an earlier copy needs.
    if (searching_ || windowOpen() || repeatedIds_ || !sameContext(next)) return false;
    const QList<TextMessage>& was = chat_.messages;
    const QList<TextMessage>& now = next.messages;
    const qsizetype common = std::mismatch(was.begin(), was.end(), now.begin(), now.end()).first - was.begin();
    const auto alone = [this](const TextMessage& m) { return standsAlone(m) && !pointedAt_.contains(m.clientMsgID()); };
    // Messages that leave are checked like those that come: a withdrawn reaction or album item
    // would change a row that is kept.
    for (qsizetype i = common; i < was.size(); ++i)
        if (!alone(was[i])) return false;
    for (qsizetype i = common; i < now.size(); ++i) {
        if (!alone(now[i])) return false;
        // An ID kept further up (or twice in the new tail) makes the index ambiguous.
        const int at = indexById_.value(now[i].clientMsgID(), -1);
        if (at >= 0 && at < common) return false;
    }
    const PeerReplies replies = chat_.isGroup ? PeerReplies{} : PeerReplies::of(now, next.myId);
    const bool same = common == was.size() && common == now.size();

    // What the old tail had goes before the new list replaces it.
    const int kept = int(std::lower_bound(rows_.begin(), rows_.end(), int(common),
                                          [](const TimelineRow& r, int message) { return r.message < message; }) - rows_.begin());
    // The rows hold indexes into the old list, so their IDs must be read while chat_ still has it.
    for (int i = kept; i < rows_.size(); ++i) rowById_.remove(messageOf(rows_[i]).clientMsgID());
    rows_.resize(kept);
    for (qsizetype i = common; i < was.size(); ++i) indexById_.remove(was[i].clientMsgID());

    chat_ = std::move(next);
    const QList<TextMessage>& ms = chat_.messages;
    const int n = int(ms.size());
    for (int i = int(common); i < n; ++i) {
        // A repeat inside the new tail is let through here, but the flag sends the next update
        // down the full path.
        if (indexById_.contains(ms[i].clientMsgID())) repeatedIds_ = true;
        indexById_.insert(ms[i].clientMsgID(), i);
    }
    // Shrinking first drops the old tail's flags, since the second resize fills only the elements
    // it adds. With 2 common messages and 5 new ones in all, indexes 2 to 4 become visible, which
    // holds because hidden kinds and hide notes were refused above.
    visible_.resize(size_t(common));
    visible_.resize(size_t(n), 1);
    seqs_.clear();
    for (const TextMessage& m : ms)
        if (m.seq() > 0) seqs_.push_back(m.seq());
    std::sort(seqs_.begin(), seqs_.end());
    seqs_.erase(std::unique(seqs_.begin(), seqs_.end()), seqs_.end());

    // The kept rows stay; only a reply from the peer can raise their ticks.
    int from = kept;
    if (!(replies == replies_)) {
        replies_ = replies;
        // If 10 rows are kept and the ticks of row 7 change, the change is reported from row 7
        // instead of row 10.
        for (int i = 0; i < kept; ++i) {
            const int checks = deliveryChecks(messageOf(rows_[i]), chat_.seenSeq, chat_.myId, replies_);
            if (checks != rows_[i].checks) {
                rows_[i].checks = checks;
                from = std::min(from, i);
            }
        }
    }
    if (same && from == kept) {
        // Nothing shown changed (new callbacks only).
        changedFrom_ = int(rows_.size());
        return true;
    }
    ++generation_;
    appendRows(int(common));
    changedFrom_ = from;
    return true;
}

// Takes any index. The -1 that indexOf gives for an unknown ID comes out as not visible.
bool TimelineModel::visibleMessage(int index) const {
    return index >= 0 && size_t(index) < visible_.size() && visible_[size_t(index)];
}

bool TimelineModel::visibleMessage(const TextMessage& m) const { return visibleMessage(indexOf(m.clientMsgID())); }

QString TimelineModel::albumKey(const TextMessage& m) {
    // A peer can reuse my album's ID; the sender keeps the albums apart.
    return m.mediaAlbumID() + u'\x1f' + m.sendID();
}

// Reads the lookups but does not refresh them, so they must already match the current list.
void TimelineModel::rebuildRows() {
    ++generation_;
    changedFrom_ = 0;
    rows_.clear();
    rowById_.clear();
    appendRows(0);
}

// Adds rows for the messages from this index on. The rows already there must belong to earlier
// messages, which keeps rows_ sorted by message index, as the binary search in takeTail needs.
void TimelineModel::appendRows(int fromMessage) {
    const QList<TextMessage>& ms = chat_.messages;
    // Search shows the whole loaded list, so that a hit outside the window still has a row to land
    // on.
    const bool windowed = windowOpen() && !searching_;
    // Albums gather only within one pass: a tail taken on its own holds no album item.
    QHash<QString, int> albumHead;   // album key -> its first row
    // An empty range: no time lies inside it, so the first row added to an empty list starts a
    // day. Otherwise the range comes from the last kept row, and a tail of the same day gets no
    // second chip.
    qint64 dayFrom = 1;
    qint64 dayTo = 0;
    if (!rows_.isEmpty()) {
        const QDate day = QDateTime::fromMSecsSinceEpoch(normalisedTime(messageOf(rows_.constLast()).sendTime())).date();
        dayFrom = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
        // The end is the next calendar midnight, not 24 hours on, because a day with a clock
        // change is shorter or longer.
        dayTo = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    }
    for (int i = fromMessage; i < int(ms.size()); ++i) {
        const TextMessage& m = ms[i];
        if (windowed && (m.seq() < *sliceLo_ || m.seq() > *sliceHi_ || m.seq() == 0)) continue;
        if (!visible_[size_t(i)]) continue;
        TimelineRow r;
        r.message = i;
        // Local time is costly to ask for (the C library checks the zone file on each call), so
        // each day's bounds are taken once and the rows of that day compare against them.
        const qint64 t = normalisedTime(m.sendTime());
        // Times outside the range on either side start a new day. Messages out of order, say
        // Monday, Tuesday, Monday, therefore get three chips.
        if (t < dayFrom || t >= dayTo) {
            const QDate day = QDateTime::fromMSecsSinceEpoch(t).date();
            dayFrom = QDateTime(day, QTime(0, 0)).toMSecsSinceEpoch();
            dayTo = QDateTime(day.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
            r.dayChip = true;
        }
        if (rows_.isEmpty()) r.dayChip = true;
        if (!m.mediaAlbumID().isEmpty() && isVisualKind(m.mediaKind())) {
            const QString key = albumKey(m);
            const auto head = albumHead.constFind(key);
            // If messages 4, 5 and 6 form an album, the row of 4 lists all three and the rows of 5
            // and 6 are folded with an empty list. Folded rows stay in rows_, so their IDs can
            // still be found.
            if (head != albumHead.constEnd()) {
                r.folded = true;
                rows_[*head].album.append(i);
            } else {
                albumHead.insert(key, int(rows_.size()));
                r.album.append(i);
            }
        }
        if (const auto call = CallRecord::tryParse(m); call && call->isTerminal()) {
            r.finalCall = true;
            // The side of a finished call follows the direction in the record, not the sender of
            // the message that carries it.
            r.mine = call->outgoingFor(chat_.myId);
        } else {
            r.mine = m.sendID() == chat_.myId;
        }
        r.checks = deliveryChecks(m, chat_.seenSeq, chat_.myId, replies_);
        r.edited = edited_.contains(m.clientMsgID());
        r.quoteStamp = quoteStampOf(m);
        r.shownQuote = shownQuoteOf(m);
        rowById_.insert(m.clientMsgID(), int(rows_.size()));
        rows_.append(std::move(r));
    }
}

QString TimelineModel::quoteStampOf(const TextMessage& m) const {
    const QString& q = m.quoteMsgID();
    // Most messages quote nothing; no rule below gives them anything but the empty text.
    if (q.isEmpty() && m.quoteText().isEmpty()) return {};
    // Announcement and channel quotes are tested before the lookup below, where an ID that is not
    // a message of this chat would read as deleted.
    if (rowrules::announcementQuote(q) || rowrules::announcementSender(q)) return L(QStringLiteral("查看详情"));
    if (rowrules::announcementForward(m)) return L(QStringLiteral("查看详情"));
    if (channelQuoteOf(q)) return L(QStringLiteral("查看频道"));
    if (q.isEmpty() && m.quoteText().isEmpty()) return {};
    // Looks in the whole loaded list, so a quoted message that is hidden or outside the window
    // still counts as present.
    if (!q.isEmpty() && !indexById_.contains(q)) return L(QStringLiteral("原消息已删除"));
    return m.quoteText();
}

QString TimelineModel::shownQuoteOf(const TextMessage& m) const {
    // A forward's origin is stored in the source language: each reader reads it in its own.
    const std::optional<QString> from = rowrules::forwardedFrom(m.quoteName());
    if (!from) return m.quoteName();
    const QString origin = matchesL(*from, QStringLiteral("官方公告")) ? L(QStringLiteral("官方公告")) : *from;
    // Without a label callback the sender's ID stands in for the name.
    const QString label = chat_.senderLabel ? chat_.senderLabel(m.sendID()) : m.sendID();
    return label + QStringLiteral("：") + L(QStringLiteral("转发自 %s"), origin);
}

// Gives -1 for an ID without a row, which includes hidden messages and those outside an open
// window.
int TimelineModel::rowOf(const QString& id) const { return rowById_.value(id, -1); }

// A folded row is swapped for the row that draws its album: with rows 4, 5 and 6 in one album, a
// jump to 6 lands on 4. Only the album's first row has a filled list, which is what the scan looks
// for.
int TimelineModel::jumpRowOf(const QString& id) const {
    const int r = rowOf(id);
    if (r < 0 || !rows_[r].folded) return r;
    const QString key = albumKey(messageOf(rows_[r]));
    for (int i = 0; i <= r; ++i)
        if (!rows_[i].album.isEmpty() && albumKey(messageOf(rows_[i])) == key) return i;
    return r;
}

int TimelineModel::indexOf(const QString& id) const { return indexById_.value(id, -1); }

// Null means there are no chips. The pointer leads into reactions_, so it must not be kept past
// the next setChat.
const QList<ReactionChip>* TimelineModel::reactions(const QString& id) const {
    const auto it = reactions_.constFind(id);
    return it == reactions_.constEnd() || it->isEmpty() ? nullptr : &*it;
}

bool TimelineModel::edited(const QString& id) const { return edited_.contains(id); }

// ---- window ----

qint64 TimelineModel::newestBlockStart() const {
    // Walks back from the highest seq until one is missing: 1 2 3 7 8 9 gives 7. Without any seq
    // the result is 0.
    if (seqs_.empty()) return 0;
    size_t i = seqs_.size() - 1;
    while (i > 0 && seqs_[i - 1] == seqs_[i] - 1) --i;
    return seqs_[i];
}

void TimelineModel::closeSlice() {
    // With no window there is nothing to undo, and returning here avoids a needless rebuild.
    if (!windowOpen() && !sliceLo_ && !sliceHi_) return;
    sliceLo_.reset();
    sliceHi_.reset();
    rebuildRows();
}

void TimelineModel::armSlice(const QString& id) {
    const int at = indexOf(id);
    // An unknown message, or one that has no seq yet, cannot be placed in a window, so the
    // timeline goes back to the full list.
    if (at < 0 || std::as_const(chat_.messages)[at].seq() <= 0 || seqs_.empty()) {
        closeSlice();
        return;
    }
    const qint64 s = std::as_const(chat_.messages)[at].seq();
    // Only a message before the newest unbroken block needs a window. With seqs 1 to 100 and 500
    // to 600 loaded, seq 60 starts as 30 to 90 and grows to 1 to 100, and the gap up to 500 stays
    // out of sight. Seq 550 closes any window.
    if (s < newestBlockStart()) {
        sliceLo_ = s <= 30 ? 1 : s - 30;
        sliceHi_ = s + 30;
        growBounds();
        rebuildRows();
    } else {
        closeSlice();
    }
}

void TimelineModel::growSlice() {
    if (!windowOpen() || seqs_.empty()) return;
    growBounds();
    rebuildRows();
}

void TimelineModel::growBounds() {
    if (!windowOpen() || seqs_.empty()) return;
    const auto loaded = [this](qint64 q) { return std::binary_search(seqs_.begin(), seqs_.end(), q); };
    // Taking in every adjacent loaded seq is the same as extending each bound while the next seq
    // beyond it is loaded.
    while (loaded(*sliceLo_ - 1)) --*sliceLo_;
    while (loaded(*sliceHi_ + 1)) ++*sliceHi_;
    // Once the window touches the newest block it is dropped. With 500 to 600 as that block, a
    // window around 480 starts with an upper end of 510, grows to 600 and dissolves. The rows are
    // not rebuilt here; callers do that afterwards.
    if (*sliceHi_ + 1 >= newestBlockStart()) {
        sliceLo_.reset();
        sliceHi_.reset();
    }
}

// ---- paging ----

std::optional<TimelineModel::PageAsk> TimelineModel::pageRequest(qreal offset, qreal maxExtent) const {
    if (offset > maxExtent || offset < 0) return std::nullopt;
    // Offsets grow towards older messages: with an extent of 1000, older ones are asked for beyond
    // 720 and, in a window, newer ones below 96. In a short list both can hold, and older wins
    // below.
    const bool older = !noOlder_ && maxExtent > 48 && offset > maxExtent - 280;
    const bool newer = windowOpen() && offset < 96;
    if (!older && !newer) return std::nullopt;
    qint64 lo = 0, hi = 0;
    for (const TimelineRow& r : rows_) {
        const qint64 s = messageOf(r).seq();
        // Messages without a seq give no point to page from. If no row has one, hi stays 0 and
        // nothing is asked.
        if (s <= 0) continue;
        lo = lo == 0 ? s : std::min(lo, s);
        hi = std::max(hi, s);
    }
    if (hi == 0) return std::nullopt;
    if (older) return PageAsk{lo, true};
    if (hi < topSeq()) return PageAsk{hi, false};
    return std::nullopt;
}

void TimelineModel::pageDone(const QString& threadKey, bool older, int result) {
    // An answer that comes after the user moved to another chat must not stop paging in the new
    // one.
    if (threadKey != chat_.threadKey) return;
    // Only 0 ends paging towards older messages until another chat is set. A failed or busy load
    // leaves the flag alone, so the same position can ask again.
    if (older && result == 0) noOlder_ = true;
}

// ---- search ----

void TimelineModel::openSearch() {
    if (searching_) return;
    searching_ = true;
    query_.clear();
    hits_.clear();
    hitIndex_ = 0;
    // Rows outside an open window appear now, because appendRows ignores the window during a
    // search. The bounds are kept and apply again after closeSearch.
    rebuildRows();
}

void TimelineModel::closeSearch() {
    if (!searching_) return;
    searching_ = false;
    query_.clear();
    hits_.clear();
    hitIndex_ = 0;
    rebuildRows();
}

void TimelineModel::setQuery(const QString& text) {
    query_ = text;
    recompute();
}

// Expects the query in lower case. The sender's name is tried too, so searching for a member finds
// that member's messages whatever they say.
bool TimelineModel::matchesQuery(const TextMessage& m, const QString& lowerQuery) const {
    const QString& kind = m.serviceKind();
    if (kind == u"react" || kind == u"typing" || kind == u"group_join") return false;
    QString text;
    // This kind is searched by the line made from its text, not by the raw text.
    if (kind == u"ttl") text = ttlLine(m.text());
    else if (!m.mediaKind().isEmpty()) text = m.mediaLabel() + u' ' + m.mediaName();
    else text = m.text();
    if (text.toLower().contains(lowerQuery)) return true;
    const auto face = chat_.faces.constFind(m.sendID());
    return face != chat_.faces.constEnd() && face->name.toLower().contains(lowerQuery);
}

void TimelineModel::recompute() {
    const QString q = query_.trimmed().toLower();
    QStringList hits;
    if (!q.isEmpty()) {
        // Only messages with a row are hits: a step must never land on a message it cannot show.
        for (int i = int(chat_.messages.size()) - 1; i >= 0; --i)
            if (visible_[size_t(i)] && matchesQuery(std::as_const(chat_.messages)[i], q)) hits << std::as_const(chat_.messages)[i].clientMsgID();
    }
    // The current hit is held by ID, not position. If b is hit 1 of d b a and a new message e
    // matches, the hits become e d b a and the index moves to 2. If b is gone, the search starts
    // again at the newest hit.
    const QString previous = hits_.isEmpty() ? QString() : hits_.value(std::clamp(hitIndex_, 0, int(hits_.size()) - 1));
    hits_ = hits;
    hitIndex_ = hits_.isEmpty() ? 0 : std::max<int>(0, int(hits_.indexOf(previous)));
}

// A positive step goes to an older hit, since hits run newest first. Stepping past either end, or
// with no hits, returns nothing and keeps the index; it does not wrap round.
std::optional<QString> TimelineModel::stepHit(int d) {
    const int i = hitIndex_ + d;
    if (i < 0 || i >= hits_.size()) return std::nullopt;
    hitIndex_ = i;
    return hits_[i];
}

// ---- arrivals ----

TimelineModel::Arrivals TimelineModel::noteArrivals() {
    // Reports what came after the last call and moves the mark, so a second call on the same list
    // reports nothing.
    Arrivals a;
    const QList<TextMessage>& ms = chat_.messages;
    if (ms.isEmpty()) return a;
    const QString newest = ms.last().clientMsgID();
    // Older pages added at the front leave the newest message as it was and so are not arrivals.
    if (lastSeenId_ && *lastSeenId_ == newest) return a;
    const std::optional<QString> previous = lastSeenId_;
    lastSeenId_ = newest;
    if (!previous) return a;
    // If the marked message is no longer in the list, only the newest message is looked at.
    int from = int(ms.size()) - 1;
    const int at = indexOf(*previous);
    if (at >= 0) from = at + 1;
    for (int i = from; i < ms.size(); ++i) {
        const TextMessage& m = ms[i];
        if (!visible_[size_t(i)] || m.isService()) continue;
        if (m.sendID() == chat_.myId) {
            // An own message sent before the chat was opened does not pull the view to the bottom.
            if (m.sendTime() >= openedAt_) a.goBottom = true;
        } else {
            ++a.fromOthers;
        }
    }
    // Going to the bottom brings the others' messages into view as well, so none are left to
    // count.
    if (a.goBottom) a.fromOthers = 0;
    return a;
}

} // namespace qz
