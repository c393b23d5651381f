#pragma once
// Channels beside the chats: the one sync pass at a time against the channel service, the channels
// cache, the channel chats and reading them, posting and correcting as the owner (channels.cpp);
// an open channel's view counts, chips, pins, paging and reactions (channels_views.cpp); reaching
// channels and acting on a whole channel (channels_nav.cpp); a post's menu and deleting posts
// (channels_posts.cpp). The session owns one (channels()); what the screen should do next (open a
// channel chat, go to a post, pick posts) goes out through the signals below, which the session
// connects to the view-facing side (ChannelPages, Navigation).

#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/channel_state.h"
#include "chat/chat_gone.h"
#include "chat/media_sending.h"
#include "server/channel_api_records.h"
#include "server/social_api_records.h"

namespace qz {

class ChatCore;
struct Session;
class Timer;

// What the pages need of a channel's information: whether I own it and whether it allows
// forwarding.
struct ChannelRights {
    bool owner = false;
    bool forward = true;
};

class Channels : public QObject {
    Q_OBJECT
public:
    explicit Channels(ChatCore& session);

    // ---- sync, cache and their chats (channels.cpp)
    const ChannelState& channelState() const { return channels_; }
    // A joined channel as it now stands (its page changed it), or a public one looked at.
    void keepChannel(const ChannelInfo& channel) { channels_.keep(channel); }
    void keepPreview(const ChannelInfo& channel) { channels_.preview(channel); }
    // As a local adopt or leave does: the sync pass running now is dropped when it answers.
    void supersedeSyncForTest() { channels_.bumpGen(); }
    // Starts a sync pass, or shares the running one.
    void syncChannels();
    // Completes when the pass that runs now (or a new one) has ended.
    QCoro::Task<void> syncChannelsWait();
    bool channelSyncRunning() const { return channelSyncRun_ != nullptr; }
    QCoro::Task<void> syncChannelsOnce();
    // A page that shows a channel's subscribers (its count, the owner's list of them) is on
    // screen: while the returned hold lives, the poll syncs the channels on every tick, so one who
    // joins or leaves elsewhere reaches the page within a poll.
    std::shared_ptr<void> holdSubscribers();
    bool subscribersHeld() const { return subscriberHolds_ > 0; }
    // Any channel joined (the poll asks more often then), and that one joined.
    bool keepsChannels() const;
    bool keepsChannel(const QString& channelID) const;
    // A channel chat whose channel is not joined.
    bool isChannelPreview(const Thread& chat) const;
    // Removes the chat of a channel that was only previewed.
    void dropPreview(const QString& channelID);
    // The channels cache read into the state (before the chats box), and written when it changed.
    void restoreChannels();
    void saveChannels();
    // The chat of a channel, made when missing, its title, face, base time and mute brought in line.
    const Thread& channelThread(const ChannelInfo& channel) { return channelChat(channel); }
    // The joined channel of a channel chat, else its preview; none for any other chat.
    const ChannelInfo* channelOf(const Thread& chat) const;
    // What other pages may do with a channel's posts (a joined channel, else a preview; none for
    // an unknown one), and whether I own the joined channel.
    std::optional<ChannelRights> channelRights(const QString& channelID) const;
    bool ownsChannel(const QString& channelID) const;
    std::optional<TextMessage> applyChannelPosts(Thread& chat, const ChannelInfo& channel, const QList<ChannelPost>& posts,
                                                 bool reset);
    void forgetChannel(const QString& channelID);
    // Reads a channel chat: unread 0 here, the read position to the server for a subscription.
    QCoro::Task<void> markChannelSeen(QString key);
    // A stored post into its chat (sent text, media, an edit).
    void placeChannelPost(Thread& chat, const ChannelPost& post);
    // The owner's text to a channel chat, in chunks, each settled before the next.
    QCoro::Task<void> sendChannelText(QString key, QString text);
    QCoro::Task<void> dispatchChannelText(QString key, TextMessage message);
    bool canEditChannelPost(const Thread& chat, const TextMessage& message) const;
    // Posts the edit of a channel post with the text typed; true when the channel took it (the
    // composer's edit is then the caller's to end; a refusal is toasted).
    QCoro::Task<bool> postChannelEdit(QString key, TextMessage message, QString text);
    // The post of an uploaded file in a channel I own: stored, placed into its chat, kept in the
    // media cache. A refusal throws ChatApiException, and the media sender fails the entry.
    QCoro::Task<void> postChannelMedia(MediaSending::MediaJob job, QString url, qint64 width, qint64 height);

    // ---- views, reactions, pins and paging (channels_views.cpp)
    // A post of the open channel came into view: counted once, reported in the next 1.2 s batch.
    void sawChannelPost(const QString& channelID, qint64 seq);
    QCoro::Task<void> flushViews();
    QCoro::Task<void> refreshViews(QString key, bool force = false);
    void applyViews(const QString& channelID, const QMap<qint64, qint64>& counts);
    QHash<QString, QList<ChannelChip>> channelChips(const Thread& chat) const;
    QList<GroupPin> channelPins(const Thread& chat) const;
    // The open channel when the message is one of its posts.
    const ChannelInfo* channelSource(const TextMessage& message) const;
    QCoro::Task<int> loadChannelNeighbor(QString key, qint64 seq, bool older);
    QCoro::Task<void> pinChannelPost(QString key, qint64 seq);
    QCoro::Task<void> reactChannel(QString key, TextMessage message, QString emoji);
    QCoro::Task<void> jumpToChannelPost(QString key, qint64 seq);

    // ---- reaching channels and channel-wide actions (channels_nav.cpp)
    QCoro::Task<void> openChannelRef(QString channelID, QString invite = {}, qint64 seq = 0);
    QCoro::Task<void> previewChannel(ChannelInfo channel, qint64 seq = 0);
    void adoptChannel(const ChannelInfo& channel);
    // The channel's chat, made when missing, handed to the screen to open (channelOpenAsked).
    void showChannel(const ChannelInfo& channel, qint64 seq = 0, bool slideIn = false);
    QCoro::Task<void> afterChannelInfo(QString key, std::optional<ChannelPageResult> result);
    // Leaves the channel of the chat (deletes it when mine), asking nothing; forgets it when it is
    // no longer held. ChannelPages asks first.
    QCoro::Task<void> quitChannel(QString key);
    QCoro::Task<void> joinPreview(QString key);
    QCoro::Task<void> toggleChannelMute(QString key);
    QCoro::Task<void> openChannelQuote(QString quoteID);
    // Accepts a private channel's invitation ticket; the channel is adopted when the server hands it.
    static QCoro::Task<void> acceptChannelTicket(QPointer<ChatCore> self, Session session, QString ticket);
    // My channels, owned first, for the channel list.
    QList<ChannelInfo> myChannels() const;
    // The channel's card (with a ticket for a private one) sent to the chat picked and put into it;
    // false when it did not go (the refusal is toasted).
    QCoro::Task<bool> sendChannelCard(ChannelInfo channel, Thread to);

    // ---- deleting posts (channels_posts.cpp)
    // Removes the posts of a channel chat once the owner said so (ChannelPages asks): the posted
    // ones on the server, the failed ones here; those still being sent are left alone.
    QCoro::Task<void> removeChannelPosts(QString key, QList<TextMessage> posts);
    // Reports a post with the reason typed (ChannelPages asks for it).
    QCoro::Task<void> reportPost(QString key, TextMessage post, QString reason);

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);
    // A user's action reached the channel chat under key (opened by ID, invite, card or quote,
    // previewed, joined or made): the screen opens it, sliding it in over the shown chat when
    // slideIn, and goes to post seq when it is above 0.
    void channelOpenAsked(const QString& key, qint64 seq, bool slideIn);
    // The open conversation scrolls to this kept post.
    void jumpAsked(const QString& messageID);
    // The posts picked in the open chat become these (none ends the selection).
    void pickAsked(const QSet<QString>& messageIDs);
    // The owner's text went out to the channel chat under key (its posts are pending now).
    void textSent(const QString& key);

private:
    Thread& channelChat(const ChannelInfo& channel);
    ChatCore& session_;
    ChannelState channels_;
    // The sync pass running now, shared by everyone who waits for one.
    struct ChannelRun;
    std::shared_ptr<ChannelRun> channelSyncRun_;
    int subscriberHolds_ = 0;
    static QCoro::Task<void> runChannelSync(QPointer<ChatCore> self, std::shared_ptr<ChannelRun> run);
    Timer* viewsTimer_ = nullptr;
    QString channelsText_;   // the cache text last written
};

} // namespace qz
