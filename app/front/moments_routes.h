#pragma once
// What the moments pages are opened with by route: the home session opens a person's moments and
// the moments views open each other's pages by name, never by include.

#include <QString>
#include <functional>
#include <optional>

class QWidget;

#include "chat/moments_hub.h"
#include "front/settings_pages.h"

namespace qz {

namespace routes {
// A post's detail page (args: MomentDetailArgs) and the notice inbox (args: MomentsHub*).
inline const QString kMomentDetail = QStringLiteral("/moments/detail");
inline const QString kMomentsInbox = QStringLiteral("/moments/inbox");
} // namespace routes

// A person's moments page: whose posts, their name, face and bio as the opener knows them, and
// whether it was opened from that person's own page (a tap on the owner then closes it).
struct UserMomentsArgs {
    MomentsHub* hub = nullptr;
    QString userID;
    QString name;
    QString face;
    QString bio;
    bool fromPerson = false;
};

struct MomentDetailArgs {
    MomentsHub* hub = nullptr;
    QString id;
    std::optional<Moment> post;
};

// The person page's "朋友圈" row with the person's latest thumbnails, made by the moments views
// (the shell installs the maker; none until then). onTap opens the person's moments.
using MomentsRowMaker = std::function<QWidget*(MomentsHub* hub, const QString& userID, std::function<void()> onTap)>;
inline MomentsRowMaker& momentsRowMaker() {
    static MomentsRowMaker maker;
    return maker;
}

} // namespace qz
