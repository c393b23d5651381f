/*
 * Gives each page kind a fixed text name through one switch, without state or lookups. The switch
 * names the kinds one by one and has no default branch, so a kind added to the enum needs its own
 * case here.
 */
#include "front/page_choice.h"

namespace qz {

QString pageKindName(PageKind kind) {
    switch (kind) {
    case PageKind::none: return QStringLiteral("none");
    case PageKind::friendApplies: return QStringLiteral("FriendAppliesPage");
    case PageKind::groupList: return QStringLiteral("GroupListPage");
    case PageKind::channelList: return QStringLiteral("ChannelListPage");
    case PageKind::addFriend: return QStringLiteral("AddFriendPage");
    case PageKind::createGroup: return QStringLiteral("CreateGroupPage");
    case PageKind::downloads: return QStringLiteral("DownloadsPage");
    case PageKind::moments: return QStringLiteral("MomentsPage");
    case PageKind::channelInfo: return QStringLiteral("ChannelInfoPage");
    case PageKind::savedInfo: return QStringLiteral("SavedInfoPage");
    case PageKind::announceInfo: return QStringLiteral("AnnounceInfoPage");
    case PageKind::groupInfo: return QStringLiteral("GroupInfoPage");
    case PageKind::peer: return QStringLiteral("PeerPage");
    case PageKind::userMoments: return QStringLiteral("UserMomentsPage");
    case PageKind::file: return QStringLiteral("FilePage");
    case PageKind::viewer: return QStringLiteral("MediaViewer");
    }
    // Reached only by a value with no case above, such as a number cast to PageKind; it yields a
    // null string.
    return {};
}

} // namespace qz
