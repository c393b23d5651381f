#pragma once
// The signed-in account's channels beside its chats: joined and previewed channels, the sync
// versions and generation, the per-post marks (reactions, edits, view counts) and the view-report
// batches. The rules that need no server live here as plain functions over these maps: merging
// posts into a channel chat, the marks, the chips and the pin, and the channels cache's writer
// and tolerant reader. The account's Channels part owns one and runs the server side.

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <any>
#include <optional>
#include <utility>

#include "chat/thread.h"
#include "server/channel_api_records.h"
#include "server/social_api_records.h"

namespace qz {

// Joined channels in the order they were first stored.
class ChannelMap {
public:
    const ChannelInfo* find(const QString& id) const;
    bool contains(const QString& id) const { return items_.contains(id); }
    // Stores under the channel's ID; a known ID keeps its place.
    void put(const ChannelInfo& channel);
    bool remove(const QString& id);
    const QStringList& ids() const { return order_; }
    int size() const { return int(order_.size()); }
    bool isEmpty() const { return order_.isEmpty(); }
    void clear() {
        order_.clear();
        items_.clear();
    }

private:
    QStringList order_;
    QHash<QString, ChannelInfo> items_;
};

// One reaction chip under a post: everyone's count of an emoji, and whether it is mine.
struct ChannelChip {
    QString emoji;
    bool mine = false;
    qint64 count = 0;
    bool operator==(const ChannelChip&) const = default;
};

// How the channel information page closed: I unsubscribed, deleted the channel, or joined it.
enum class ChannelPageResult { left, dismissed, joined };

struct ChannelReact {
    ReactCounts counts;
    QString mine;
    bool operator==(const ChannelReact&) const = default;
};

class ChannelState {
public:
    // ---- read here; changed through the methods below (the account's Channels owns the state)
    const ChannelMap& channels() const { return channels_; } // role "owner" or "sub"
    // Public channels looked at, not joined.
    const QHash<QString, ChannelInfo>& previews() const { return previews_; }
    const QHash<QString, qint64>& vers() const { return vers_; } // memory only
    const QHash<QString, QHash<QString, ChannelReact>>& reacts() const { return reacts_; }
    const QHash<QString, QSet<QString>>& edits() const { return edits_; }
    const QHash<QString, QHash<QString, qint64>>& views() const { return views_; }
    // view reports: counted seqs, seqs waiting for the batch, when the counts were last asked
    const QHash<QString, QSet<qint64>>& viewsSent() const { return viewsSent_; }
    const QHash<QString, QSet<qint64>>& viewsPending() const { return viewsPending_; }
    const QHash<QString, qint64>& viewsAskedAt() const { return viewsAskedAt_; }
    // Raised by every local adopt or leave: a sync pass that began before is dropped.
    quint64 gen() const { return gen_; }

    // A joined channel stored as it now stands (a known ID keeps its place).
    void keep(const ChannelInfo& channel) { channels_.put(channel); }
    // A channel joined: stored, and no longer a preview.
    void join(const ChannelInfo& channel) {
        channels_.put(channel);
        previews_.remove(channel.id);
    }
    // A public channel looked at without joining it.
    void preview(const ChannelInfo& channel) { previews_.insert(channel.id, channel); }
    // The sync version the server last gave a joined channel; dropped to read it whole again.
    void noteVersion(const QString& channelID, qint64 ver) { vers_.insert(channelID, ver); }
    void dropVersion(const QString& channelID) { vers_.remove(channelID); }
    // A local adopt or leave: sync passes begun before it are dropped.
    void bumpGen() { ++gen_; }
    // A post's reaction and edit marks go (the post was deleted).
    void dropPostMarks(const QString& channelID, const QString& postID);
    // A post seen on screen: false when it was reported already, else queued for the next batch.
    bool noteSeen(const QString& channelID, qint64 seq);
    // The queued view reports by channel; the queue is emptied.
    QHash<QString, QSet<qint64>> takePendingViews() { return std::exchange(viewsPending_, {}); }
    // Reports that did not go through: they go out again when next seen.
    void unsend(const QString& channelID, const QList<qint64>& seqs);
    void noteViewsAsked(const QString& channelID, qint64 at) { viewsAskedAt_.insert(channelID, at); }
    // The view counts the server gave for the chat's posts by seq; true when any changed.
    bool applyViews(const QString& channelID, const Thread& chat, const QMap<qint64, qint64>& counts);

    // A joined channel first, else a preview; none for other IDs.
    const ChannelInfo* of(const QString& channelID) const;
    // Whether I own the joined channel.
    bool owns(const QString& channelID) const;

    // Records a post's reactions, edit mark and view count.
    void markPost(const QString& channelID, const ChannelPost& post);
    // Drops the channel from every map.
    void forget(const QString& channelID);
    void forgetViews(const QString& channelID);
    // A channel only looked at is left: its preview, marks and view reports go.
    void forgetPreview(const QString& channelID);

    // Merges posts into the channel's chat through one index by message ID. With reset the chat
    // keeps only its local unsent posts first and the channel's marks are dropped. Returns the
    // newest post that is new and above the chat's highest seq before the merge.
    std::optional<TextMessage> applyPosts(Thread& chat, const ChannelInfo& channel, const QList<ChannelPost>& posts,
                                          bool reset, const QString& myUserID);
    // A stored post into its chat, replacing the entry with its ID (the client ID it was posted
    // under) and keeping that entry's local bytes.
    void placePost(Thread& chat, const ChannelPost& post, const QString& myUserID);

    // The reaction chips of the channel's posts (none when reactions are off).
    QHash<QString, QList<ChannelChip>> chips(const ChannelInfo& channel) const;
    // The pinned post as the pin bar shows it: none or one pin.
    static QList<GroupPin> pins(const Thread& chat, const ChannelInfo& channel);
    // The pin label of a post that is not loaded.
    static QString pinKindLabel(const QString& kind);

    // The channels cache: joined channels and their marks.
    Json cacheJson() const;
    // Replaces the joined channels and marks by what a cache value holds; bad entries skipped.
    void restore(const Json& cache);

private:
    ChannelMap channels_;
    QHash<QString, ChannelInfo> previews_;
    QHash<QString, qint64> vers_;
    QHash<QString, QHash<QString, ChannelReact>> reacts_;
    QHash<QString, QSet<QString>> edits_;
    QHash<QString, QHash<QString, qint64>> views_;
    QHash<QString, QSet<qint64>> viewsSent_;
    QHash<QString, QSet<qint64>> viewsPending_;
    QHash<QString, qint64> viewsAskedAt_;
    quint64 gen_ = 0;
};

} // namespace qz
