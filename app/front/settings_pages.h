#pragma once
// The settings pages by route name, and the arguments each route takes. The session decides which
// page a section shows and with what (HomeSettings::settingsChild); the view makes it through
// QzRoutes (kit/page_routes.h), where the parts that build the pages register them at start-up
// (the security, version and downloads pages the home screen makes itself).
//
// A settings page closes, or goes back, by popping the navigator it lies in with its result
// (QzNavigator::pop(Value)): inside the right pane that navigator is the pane's own and the
// result reaches HomeSettings::closeSettings; pushed on a narrow window it is the app's and the
// opener gets the result.

#include <QString>
#include <functional>
#include <memory>

namespace qz {

class SocialApi;
class MomentsHub;

namespace routes {
inline const QString kSettingsProfile = QStringLiteral("/settings/profile");
inline const QString kSettingsNotifications = QStringLiteral("/settings/notifications");
inline const QString kSettingsSecurity = QStringLiteral("/settings/security");
inline const QString kSettingsDevices = QStringLiteral("/settings/devices");
inline const QString kSettingsPrivacy = QStringLiteral("/settings/privacy");
inline const QString kSettingsBlacklist = QStringLiteral("/settings/blacklist");
inline const QString kSettingsAppearance = QStringLiteral("/settings/appearance");
inline const QString kSettingsLanguage = QStringLiteral("/settings/language");
inline const QString kSettingsDownloads = QStringLiteral("/settings/downloads");
inline const QString kSettingsVersion = QStringLiteral("/settings/version");
// The moments privacy page that the privacy page's moments entry opens (args: MomentsHub*).
inline const QString kMomentsPrivacy = QStringLiteral("/moments/privacy");
// A person's moments (args: UserMomentsArgs, app/front/moments_routes.h).
inline const QString kUserMoments = QStringLiteral("/moments/user");
} // namespace routes

// My profile; the page edits it through the server and closes with a bool.
struct EditProfileArgs {
    std::shared_ptr<SocialApi> social;
    QString name;
    QString bio;
    QString userID;
    QString email;
    QString face;
};

// My login devices, this device marked.
struct DevicesArgs {
    std::shared_ptr<SocialApi> social;
    QString deviceId;   // "" when none
};

// My privacy settings, saved through the server; its moments entry opens momentsRoute.
struct PrivacyArgs {
    std::shared_ptr<SocialApi> social;
    QString name;       // my nickname, or my user ID when it is empty
    QString bio;
    bool findable = true;
    QString addPolicy;
    QString invitePolicy;
    QString momentsRoute = routes::kMomentsPrivacy;
    MomentsHub* momentsHub = nullptr;   // the argument of momentsRoute
};

// The people I blocked. Opening one calls onOpen with the user ID; without onOpen (a page pushed
// on a narrow window) the page closes with "chat:" followed by the user ID. onUnblocked hears of
// each person taken off the list from their page, as soon as the server agreed.
struct BlacklistArgs {
    std::shared_ptr<SocialApi> social;
    QString myID;
    std::function<void(const QString& userID)> onOpen;
    std::function<void(const QString& userID)> onUnblocked;
};

// The about page.
struct VersionArgs {
    QString userID;
    QString name;
};

} // namespace qz
