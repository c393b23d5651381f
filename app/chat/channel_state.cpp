/*
 * Works out, without calling a server, what an account's channels look like beside its chats. A
 * post merged through applyPosts or placePost goes into the chat's message list, and its
 * reactions, edit mark and view count go into maps keyed by channel ID and then message ID. The
 * chips and the cache are later built from those maps, while the pin comes from the chat and the
 * channel record. Seen posts pass through two further sets, one for what was counted and one for
 * what still waits to be sent. Restoring a cache replaces the joined channels and their marks and
 * leaves previews, sync versions and view reports as they were.
 */
#include "chat/channel_state.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/chat_model.h"
#include "value.h"

namespace qz {

namespace {

bool byTime(const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); }

// The check runs on const iterators, so a list already in order is neither detached nor rewritten.
// The sort is stable: messages with the same send time keep the order they had.
void sortByTime(QList<TextMessage>& list) {
    if (!std::is_sorted(list.cbegin(), list.cend(), byTime)) std::stable_sort(list.begin(), list.end(), byTime);
}

// A whole number from a value's text form ("3" and 3 alike; 2.5 and "x" are none).
std::optional<qint64> wholeOf(const Json& v) {
    bool ok = false;
    const qint64 n = jsonText(v).toLongLong(&ok);
    return ok ? std::optional<qint64>(n) : std::nullopt;
}

// The roles restore accepts; a cached entry with another role is not taken as a joined channel.
bool isJoinedRole(const QString& role) { return role == QLatin1String("owner") || role == QLatin1String("sub"); }

} // namespace

// ---- ChannelMap

const ChannelInfo* ChannelMap::find(const QString& id) const {
    // The pointer leads into the hash itself, so it holds only until the map next changes.
    const auto it = items_.constFind(id);
    return it == items_.constEnd() ? nullptr : &*it;
}

void ChannelMap::put(const ChannelInfo& channel) {
    // Asked before the insert, since afterwards the ID would be known in either case and a new
    // channel would never get its place in the order.
    if (!items_.contains(channel.id)) order_ << channel.id;
    items_.insert(channel.id, channel);
}

bool ChannelMap::remove(const QString& id) {
    if (!items_.remove(id)) return false;
    order_.removeOne(id);
    return true;
}

// ---- lookups and marks

const ChannelInfo* ChannelState::of(const QString& channelID) const {
    // The joined record wins when an ID is in both maps.
    if (const ChannelInfo* c = channels_.find(channelID)) return c;
    const auto it = previews_.constFind(channelID);
    return it == previews_.constEnd() ? nullptr : &*it;
}

bool ChannelState::owns(const QString& channelID) const {
    const ChannelInfo* c = channels_.find(channelID);
    return c && c->mine();
}

// Brings the three mark maps in line with the post as it now is. A missing entry means no
// reactions or no edit, so a post whose last reaction was taken back loses its record. The view
// count is stored even when it is 0.
void ChannelState::markPost(const QString& channelID, const ChannelPost& post) {
    auto& r = reacts_[channelID];
    if (!post.reacts.isEmpty() || !post.my.isEmpty()) r.insert(post.id, ChannelReact{post.reacts, post.my});
    else r.remove(post.id);
    auto& e = edits_[channelID];
    if (post.edited >= 1) e.insert(post.id);
    else e.remove(post.id);
    views_[channelID].insert(post.id, post.views);
}

// The sync version goes too, so the channel is not asked for by an old version if it is joined
// again. The generation is not raised here; that is left to the caller.
void ChannelState::forget(const QString& channelID) {
    channels_.remove(channelID);
    previews_.remove(channelID);
    vers_.remove(channelID);
    reacts_.remove(channelID);
    edits_.remove(channelID);
    forgetViews(channelID);
}

// Leaves the joined record and the sync version alone, unlike forget.
void ChannelState::forgetPreview(const QString& channelID) {
    previews_.remove(channelID);
    reacts_.remove(channelID);
    edits_.remove(channelID);
    forgetViews(channelID);
}

void ChannelState::forgetViews(const QString& channelID) {
    views_.remove(channelID);
    // With the counted seqs gone, noteSeen queues the channel's posts again.
    viewsSent_.remove(channelID);
    viewsPending_.remove(channelID);
    viewsAskedAt_.remove(channelID);
}

// ---- merging posts

std::optional<TextMessage> ChannelState::applyPosts(Thread& chat, const ChannelInfo& channel,
                                                    const QList<ChannelPost>& posts, bool reset,
                                                    const QString& myUserID) {
    // Posts of my own channel carry my user ID as sender, the others the channel's ID. A changed
    // role therefore makes the senders of posts merged earlier out of date.
    const QString sender = channel.mine() ? myUserID : channel.id;
    const QString cid = channel.id;
    qint64 top = 0;
    // Taken before a reset empties the chat, so posts read again do not pass for new. With 40 as
    // the highest seq, a reset that brings 38 to 41 returns only 41.
    for (const TextMessage& m : chat.messages()) top = std::max(top, m.seq());
    if (reset) {
        // Only entries with no seq yet and a local status survive; the server does not have these,
        // so the posts that follow could not bring them back.
        chat.mutableMessages().removeIf([](const TextMessage& m) { return !(m.seq() < 1 && !m.localStatus().isEmpty()); });
        reacts_.remove(cid);
        edits_.remove(cid);
        views_.remove(cid);
    }
    // One index by message ID (and, once a gone post asks, one by seq) for the whole page; removed
    // entries are only marked and go in one pass at the end.
    QList<TextMessage>& list = chat.mutableMessages();
    QHash<QString, int> byId;
    byId.reserve(list.size() + posts.size());
    for (int i = 0; i < list.size(); ++i) byId.insert(list[i].clientMsgID(), i);
    QMultiHash<qint64, int> bySeq;
    bool seqIndexed = false;
    QList<bool> dead(list.size(), false);
    bool anyDead = false;
    // Marks a slot instead of erasing it, because erasing would shift the positions both indexes
    // hold. The ID leaves the index, so a later post in the page under the same ID is appended as
    // a new entry.
    auto kill = [&](int at) {
        if (dead[at]) return;
        dead[at] = true;
        anyDead = true;
        byId.remove(list[at].clientMsgID());
    };
    std::optional<TextMessage> newest;
    for (const ChannelPost& post : posts) {
        if (post.gone) {
            // A deleted post is looked for by ID and also by seq, as the loaded entry may be held
            // under another ID.
            if (const auto it = byId.constFind(post.id); it != byId.constEnd()) kill(*it);
            if (post.seq >= 1) {
                // Built at the first deletion that has a seq, so a page without one does not pay
                // for it. Entries appended later are added as they come.
                if (!seqIndexed) {
                    for (int i = 0; i < list.size(); ++i)
                        if (list[i].seq() >= 1) bySeq.insert(list[i].seq(), i);
                    seqIndexed = true;
                }
                // A slot may have been given another message since the index was built, so its seq
                // is read again before it is marked.
                for (auto it = bySeq.constFind(post.seq); it != bySeq.constEnd() && it.key() == post.seq; ++it)
                    if (list[*it].seq() == post.seq) kill(*it);
            }
            // Looked up with find, since the index operator would create an empty map for a
            // channel that has no marks.
            if (auto r = reacts_.find(cid); r != reacts_.end()) r->remove(post.id);
            if (auto e = edits_.find(cid); e != edits_.end()) e->remove(post.id);
            if (auto v = views_.find(cid); v != views_.end()) v->remove(post.id);
            continue;
        }
        TextMessage message = post.toMessage(sender);
        if (const auto it = byId.constFind(post.id); it != byId.constEnd()) {
            const TextMessage& old = list[*it];
            // The new message comes from the server's post alone, so bytes held on this device
            // have to be carried over by hand.
            if (old.localBytes()) message = message.copyWith({.localBytes = *old.localBytes()});
            list[*it] = message;
        } else {
            // Only a post whose ID was not in the chat counts as new, so a stored copy of a
            // message already shown is never returned. With 40 as the highest seq, posts 43, 41
            // and 42 give 43.
            if (post.seq > top && (!newest || post.seq > newest->seq())) newest = message;
            byId.insert(post.id, int(list.size()));
            if (seqIndexed && post.seq >= 1) bySeq.insert(post.seq, int(list.size()));
            list.append(message);
            dead.append(false);
        }
        markPost(cid, post);
    }
    if (anyDead) {
        QList<TextMessage> kept;
        kept.reserve(list.size());
        for (int i = 0; i < list.size(); ++i)
            if (!dead[i]) kept.append(std::move(list[i]));
        list = std::move(kept);
    }
    // Posts were appended in the order of the page, which need not be the order of time.
    sortByTime(list);
    return newest;
}

void ChannelState::placePost(Thread& chat, const ChannelPost& post, const QString& myUserID) {
    TextMessage message = post.toMessage(myUserID);
    // The post bears the client ID it was sent under, so it takes the slot of the pending entry
    // rather than standing beside it.
    const int at = ChatModel::indexOfId(chat, post.id);
    if (at >= 0) {
        if (const auto& bytes = chat.messages()[at].localBytes()) message = message.copyWith({.localBytes = *bytes});
        chat.mutableMessages()[at] = message;
    } else {
        chat.mutableMessages().append(message);
    }
    sortByTime(chat.mutableMessages());
    markPost(chat.id(), post);
}

// ---- chips and the pin

QHash<QString, QList<ChannelChip>> ChannelState::chips(const ChannelInfo& channel) const {
    QHash<QString, QList<ChannelChip>> out;
    if (!channel.react) return out;
    const auto records = reacts_.constFind(channel.id);
    if (records == reacts_.constEnd()) return out;
    for (auto it = records->constBegin(); it != records->constEnd(); ++it) {
        // A record can hold my reaction alone without any counts; it gives no row.
        if (it->counts.isEmpty()) continue;
        QList<ChannelChip> row;
        row.reserve(it->counts.size());
        for (const auto& [emoji, n] : it->counts) row.append(ChannelChip{emoji, emoji == it->mine, n});
        // Highest count first, and equal counts stay in the record's order: counts of 2, 5 and 2
        // become 5, 2, 2 with the first 2 still ahead.
        std::stable_sort(row.begin(), row.end(), [](const ChannelChip& a, const ChannelChip& b) { return a.count > b.count; });
        out.insert(it.key(), row);
    }
    return out;
}

QString ChannelState::pinKindLabel(const QString& kind) {
    if (kind == QLatin1String("image")) return L(QStringLiteral("[图片]"));
    if (kind == QLatin1String("video")) return L(QStringLiteral("[视频]"));
    if (kind == QLatin1String("voice")) return L(QStringLiteral("[语音]"));
    if (kind == QLatin1String("file")) return L(QStringLiteral("[文件]"));
    // Every other kind, an empty one included, gets the general label.
    return L(QStringLiteral("置顶消息"));
}

QList<GroupPin> ChannelState::pins(const Thread& chat, const ChannelInfo& channel) {
    // A pin below 1 means that nothing is pinned, as seqs start at 1.
    if (channel.pin < 1) return {};
    const TextMessage* loaded = nullptr;
    for (const TextMessage& m : chat.messages())
        if (m.seq() == channel.pin) {
            loaded = &m;
            break;
        }
    QString label;
    // A loaded post is the first choice, so the bar shows its present text; the channel's own pin
    // text and then the kind stand in when it is not loaded.
    if (loaded) label = loaded->isMedia() ? loaded->mediaLabel() : loaded->text();
    else label = channel.pinText.isEmpty() ? pinKindLabel(channel.pinKind) : channel.pinText;
    // The pair goes first so that it becomes one space; replacing its halves singly would leave
    // two.
    label.replace(QLatin1String("\r\n"), QLatin1String(" "));
    label.replace(QLatin1Char('\n'), QLatin1Char(' '));
    label.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // An unloaded post has no known message ID, so one is made from its seq: pin 57 gives
    // "chpin-57".
    const QString id = loaded ? loaded->clientMsgID() : QStringLiteral("chpin-") + QString::number(channel.pin);
    return {GroupPin{id, label, QString(), channel.pin}};
}

// ---- the cache

Json ChannelState::cacheJson() const {
    // Only joined channels are written. Previews, sync versions and view reports stay out.
    Json list = Json::array();
    Json marks = Json::object();
    for (const QString& id : channels_.ids()) {
        list.push_back(channels_.find(id)->toJson());
        const auto r = reacts_.value(id);
        const auto e = edits_.value(id);
        const auto v = views_.value(id);
        // A post is listed when it has any of the three marks, and up to three times when it has
        // them all, hence the unique step after the sort.
        QStringList posts = r.keys() + QStringList(e.begin(), e.end()) + v.keys();
        if (posts.isEmpty()) continue;
        // A stable order: an unchanged cache writes the same text.
        std::sort(posts.begin(), posts.end());
        posts.erase(std::unique(posts.begin(), posts.end()), posts.end());
        Json byPost = Json::object();
        for (const QString& post : posts) {
            Json o = Json::object();
            if (const auto rec = r.constFind(post); rec != r.constEnd()) {
                Json counts = Json::object();
                for (const auto& [emoji, n] : rec->counts) counts[emoji.toStdString()] = n;
                o["r"] = counts;
                if (!rec->mine.isEmpty()) o["m"] = rec->mine.toStdString();
            }
            if (e.contains(post)) o["e"] = true;
            if (const auto n = v.constFind(post); n != v.constEnd()) o["v"] = *n;
            byPost[post.toStdString()] = o;
        }
        marks[id.toStdString()] = byPost;
    }
    Json top = Json::object();
    top["channels"] = list;
    top["marks"] = marks;
    return top;
}

void ChannelState::restore(const Json& cache) {
    // Cleared before the value is looked at, so a cache that is not an object leaves no channels
    // and no marks.
    channels_.clear();
    reacts_.clear();
    edits_.clear();
    views_.clear();
    if (!cache.is_object()) return;
    if (const auto list = cache.find("channels"); list != cache.end() && list->is_array()) {
        for (const Json& item : *list) {
            if (!item.is_object()) continue;
            const ChannelInfo c = ChannelInfo::fromJson(item);
            if (!isChannelID(c.id) || !isJoinedRole(c.role)) continue;
            channels_.put(c);
        }
    }
    const auto marks = cache.find("marks");
    if (marks == cache.end() || !marks->is_object()) return;
    for (auto ch = marks->begin(); ch != marks->end(); ++ch) {
        const QString id = QString::fromStdString(ch.key());
        // Marks count only for channels restored above, which is why the channel list is read
        // first.
        if (!channels_.contains(id) || !ch->is_object()) continue;
        for (auto p = ch->begin(); p != ch->end(); ++p) {
            if (!p->is_object()) continue;
            const QString post = QString::fromStdString(p.key());
            ChannelReact rec;
            // Counts that are not whole numbers or are below 1 are skipped one by one; the emoji
            // beside them stay.
            if (const auto r = p->find("r"); r != p->end() && r->is_object())
                for (auto c = r->begin(); c != r->end(); ++c)
                    if (const auto n = wholeOf(c.value()); n && *n >= 1) rec.counts.append({QString::fromStdString(c.key()), *n});
            if (const auto m = p->find("m"); m != p->end()) rec.mine = jsonText(*m);
            if (!rec.counts.isEmpty() || !rec.mine.isEmpty()) reacts_[id].insert(post, rec);
            // The type is checked first because get<bool> throws on any other type.
            if (const auto e = p->find("e"); e != p->end() && e->is_boolean() && e->get<bool>()) edits_[id].insert(post);
            if (const auto v = p->find("v"); v != p->end())
                if (const auto n = wholeOf(*v); n && *n >= 0) views_[id].insert(post, *n);
        }
    }
}

void ChannelState::dropPostMarks(const QString& channelID, const QString& postID) {
    // Only reactions and the edit mark go; the view count is not touched.
    if (auto r = reacts_.find(channelID); r != reacts_.end()) r->remove(postID);
    if (auto e = edits_.find(channelID); e != edits_.end()) e->remove(postID);
}

// A seq is marked as counted when it is queued, not when it is sent. Seeing seq 12 twice before
// the batch leaves therefore queues it once, and the second call returns false.
bool ChannelState::noteSeen(const QString& channelID, qint64 seq) {
    QSet<qint64>& sent = viewsSent_[channelID];
    if (sent.contains(seq)) return false;
    sent.insert(seq);
    viewsPending_[channelID].insert(seq);
    return true;
}

// Only takes the seqs out of the counted set; the next noteSeen puts them back in the queue. A
// channel forgotten meanwhile has no set and none is made.
void ChannelState::unsend(const QString& channelID, const QList<qint64>& seqs) {
    if (auto it = viewsSent_.find(channelID); it != viewsSent_.end())
        for (qint64 s : seqs) it->remove(s);
}

// The counts come by seq but are kept by message ID, so the chat's messages serve as the link
// between the two. A held 118 with an answer of 120 is replaced and gives true; the same answer
// again gives false. Posts without an answer keep their count.
bool ChannelState::applyViews(const QString& channelID, const Thread& chat, const QMap<qint64, qint64>& counts) {
    QHash<QString, qint64>& held = views_[channelID];
    bool changed = false;
    for (const TextMessage& m : chat.messages()) {
        if (m.seq() < 1) continue;
        const auto n = counts.constFind(m.seq());
        if (n == counts.constEnd()) continue;
        const auto old = held.constFind(m.clientMsgID());
        if (old != held.constEnd() && *old == *n) continue;
        held.insert(m.clientMsgID(), *n);
        changed = true;
    }
    return changed;
}

} // namespace qz
