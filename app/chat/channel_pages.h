#pragma once
// What the screen does with channels: the channel chat a user's action reached opened (sliding in
// over the shown chat on one pane, scrolled to a post), a channel picked in the groups layer, the
// header menu of a channel chat, and the posts picked for a selection. The channels code tells
// what the screen should do through its signals, which the session connects here. The session
// owns one (channelPages()).

#include <QObject>
#include <QString>

namespace qz {

class ChannelInfo;
class HomeCore;

class ChannelPages : public QObject {
public:
    explicit ChannelPages(HomeCore& session);

    // Opens the channel chat under key on the chats tab, sliding it in over the shown chat when
    // slideIn, and goes to post seq when it is above 0.
    void showChannel(const QString& key, qint64 seq, bool slideIn);
    // A channel picked in the groups layer (the list in the right pane on two panes) opens beside
    // it, as joined when it is.
    void pickChannelInLayer(const ChannelInfo& channel);
    // A row of the channel header menu (Channels::channelHeaderMenu) tapped for the chat under key.
    void runChannelHeaderEntry(const QString& key, const QString& entry);

private:
    HomeCore& session_;
};

} // namespace qz
