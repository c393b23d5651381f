#pragma once
// What the screen does with channels: the channel chat a user's action reached opened (sliding in
// over the shown chat on one pane, scrolled to a post), a channel picked in the groups layer, the
// header menu of a channel chat, and the posts picked for a selection. The channels code tells
// what the screen should do through its signals, which the session connects here. The session
// owns one (channelPages()).

#include <QObject>
#include <QString>
#include <any>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/channels.h"
#include "front/menu_entry.h"

namespace qz {

class HomeCore;

// One row of a channel menu: the menus' one plain entry.
using ChannelMenuEntry = MenuEntry;

// How the channel information page closed, as the page hands it back: the value itself, or its
// name ("left", "dismissed", "joined") as a text; anything else is none.
std::optional<ChannelPageResult> channelPageResultOf(const std::any& result);
QString channelPageResultName(ChannelPageResult result);

// The post menu: a reaction row over the entries, or none.
struct ChannelPostMenu {
    bool reactions = false;
    QList<ChannelMenuEntry> entries;
};

class ChannelPages : public QObject {
public:
    explicit ChannelPages(HomeCore& session);

    // Opens the channel chat under key on the chats tab, sliding it in over the shown chat when
    // slideIn, and goes to post seq when it is above 0.
    void showChannel(const QString& key, qint64 seq, bool slideIn);
    // A channel picked in the groups layer (the list in the right pane on two panes) opens beside
    // it, as joined when it is.
    void pickChannelInLayer(const ChannelInfo& channel);
    // The header menu's rows for a channel chat (none for other chats).
    QList<ChannelMenuEntry> channelHeaderMenu(const Thread& chat) const;
    // A row of the channel header menu tapped for the chat under key.
    void runChannelHeaderEntry(const QString& key, const QString& entry);

    // ---- what opens something on screen (channel_pages_flows.cpp)
    // Asks, then leaves (or, as its owner, deletes) the channel of the chat.
    QCoro::Task<void> leaveChannelThread(QString key);
    // A channel card tapped: the joined channel opens; else its preview, or the join sheet of a
    // private channel (nothing is joined without the tap on the sheet).
    QCoro::Task<void> openChannelCard(QString cardText);
    QCoro::Task<void> createChannel();
    // The share picker, then the channel's card (with a ticket for a private one) to the chat picked.
    QCoro::Task<void> shareChannel(ChannelInfo channel);
    // A subscriber's person page from the channel information page (nothing for myself).
    QCoro::Task<void> openChannelSubscriber(ChannelSubscriber subscriber);
    // A post's menu: what it offers depends on my role and the channel's rights.
    ChannelPostMenu channelPostMenu(const Thread& chat, const TextMessage& post) const;
    void runChannelPostEntry(QString key, TextMessage post, QString entry);
    QCoro::Task<void> reportChannelPost(QString key, TextMessage post);
    // Deletes posts of a channel chat, asking first when any is posted (only its owner may).
    QCoro::Task<void> deleteChannelPosts(QString key, QList<TextMessage> posts);

private:
    HomeCore& session_;
};

} // namespace qz
