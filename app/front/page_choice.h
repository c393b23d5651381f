#pragma once
// Which page a side page, an info page or a tapped media message shows, with the arguments it is
// built from: the session decides, the view makes the page. Pages that belong to other parts of
// the app are made from these by HomePage::makePage, one maker for each kind.

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

#include "server/proto_min.h"
#include "server/social_api_records.h"

namespace qz {

enum class PageKind {
    none,           // an empty box of no size
    friendApplies,  // received and sent friend requests; answers go to HomeReload::respond
    groupList,      // my groups; closes with the tapped group
    channelList,    // my channels; closes with the tapped channel
    addFriend,
    createGroup,
    downloads,
    moments,
    channelInfo,
    savedInfo,
    announceInfo,
    groupInfo,
    peer,           // a person's page; closes with "wipe", "block", "unblock", "chat" or none
    file,           // one file message with download and open actions
    viewer,         // the picture and video viewer
    userMoments,    // a person's moments: person (user ID, nickname, face), myBio as the bio, fromPerson
};

// The shared-media section of an info page.
struct SharedTabs {
    QString threadKey;
    QString senderID;           // only this sender's messages ("" for all)
    bool commonGroups = false;  // with the common-groups tab and its group opener
    bool forward = false;       // items offer forwarding
    bool operator==(const SharedTabs&) const = default;
};

struct PageChoice {
    PageKind kind = PageKind::none;
    QString threadKey;              // the chat an info page was built for
    QString myID;
    // the add-friend page's prefilled ID
    QString prefill;
    QList<GroupRoom> groups;        // group list
    QList<Person> friends;          // create-group page, group page
    // saved messages and announcements: the number of shown messages
    int count = 0;
    bool muted = false;
    GroupRoom room;                 // group page
    QSet<QString> mutedMembers;
    Person person;                  // person page
    bool isFriend = false;
    bool blacklisted = false;
    bool openChat = false;          // the person page's open-chat callback is given
    int autoDeleteDays = 0;
    QString greeting;
    std::optional<SharedTabs> shared;
    bool withMoments = false;       // the person page gets the account's moments service
    QString myBio;                  // moments
    bool fromPerson = false;        // a person's moments opened from that person's page
    // the viewer
    QList<TextMessage> gallery;
    int start = 0;
    bool canForward = false;
    bool canReply = false;
    bool protect = false;           // no save, no copy
    // the file page
    QString url;
    QString name;
    qint64 size = 0;
    QString sender;
    QString when;
    QString caption;
    // the route's name when pushed ("moments" for the feed)
    QString routeName;
};

QString pageKindName(PageKind kind);

} // namespace qz
