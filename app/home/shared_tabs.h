#pragma once
// The shared-media tabs of a chat, bound to the account's session: the chat's messages, opening
// media, the voice player, the common groups, forwarding, deleting and the jump. One function for
// every page that ends in the tabs (person, group and channel pages, saved messages and
// announcements), so each page's maker wires them with one line.

#include <QWidget>

#include "front/page_choice.h"

namespace qz {

class HomeCore;
class PeerPage;
struct PeerPageArgs;
struct GroupInfoArgs;
class ChannelInfo;

// The tabs of the chat shared names; null when the session no longer holds that chat.
QWidget* makeSharedTabs(HomeCore& session, const SharedTabs& shared);

// The saved-messages and announcements info pages of a choice, with their tabs (announcements:
// the mute switch sets the chat's flag and shows what the session holds then).
QWidget* makeSharedInfoPage(HomeCore& session, const PageChoice& choice);

// Closes the page the tabs lie on where it lives: the right pane through the session when the
// page is the pane's own, else the nearest navigator's current route.
void closeSharedHost(HomeCore& session, QWidget* tabs);

// The person page's tab maker, for the session of the page's signed-in user (each home page
// registers its session while it lives).
void registerSharedTabsSession(HomeCore* session);
QWidget* peerSharedTabs(const PeerPageArgs& args);
// The same for the group page and the channel page.
QWidget* groupSharedTabs(const GroupInfoArgs& args);
QWidget* channelSharedTabs(const ChannelInfo& channel);

// The person page's follower (setPeerFollower) for the session of the page's signed-in user:
// the page follows that account's friends, and a remark saved on it reaches the account.
void followPeerPage(PeerPage* page, const PeerPageArgs& args);

} // namespace qz
