// The home page's side of the settings tab: the pane filled from the session, the settings pages
// made by route (or here, for the few the home screen owns) and pushed over the home screen on a
// narrow window.

#include "settings_pane.h"
#include "front/account_flows.h"

#include "accountviews/auth_account_pages.h"
#include "accountviews/version_page.h"
#include "base/detached_task.h"
#include "chat/home_account.h"
#include "front/home_settings.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "front/settings_pages.h"
#include "home_page.h"
#include "kit/fold_layout.h"
#include "kit/page_routes.h"
#include "list_pane.h"
#include "media/files.h"

namespace qz {

void HomePage::mountSettings() {
    settings_ = new Settings;
    pane_->setSettingsBody(settings_);
    connect(home_, &HomeCore::changed, settings_, [this] { syncSettings(); });
    syncSettings();
}

void HomePage::syncSettings() {
    if (!settings_) return;
    HomeCore* s = home_;
    QPointer<HomePage> self(this);
    // Each entry calls its opener; a finished or failed opener has nothing left to report here.
    const auto run = [self](QCoro::Task<void> (HomeSettings::*opener)()) {
        return [self, opener] {
            if (self) detachTask((self->home_->homeSettings().*opener)());
        };
    };
    Settings::Fields f;
    f.myName = s->account().myName();
    f.myBio = s->account().myBio();
    f.myId = session_.userID;
    f.myPublicId = s->account().myPublicId();
    f.email = session_.email;
    f.findable = s->account().findable();
    f.addPolicy = s->account().addPolicy();
    f.onEditProfile = run(&HomeSettings::editProfile);
    f.onOpenBlacklist = run(&HomeSettings::openBlacklist);
    f.blockedCount = s->people().blockedCount();
    f.onOpenAppearance = run(&HomeSettings::openAppearance);
    f.onOpenLanguage = run(&HomeSettings::openLanguage);
    f.onOpenVersion = run(&HomeSettings::openVersion);
    f.onOpenDownloadSettings = run(&HomeSettings::openDownloadSettings);
    f.onOpenPrivacy = run(&HomeSettings::openPrivacy);
    f.onLogout = [self] {
        if (self) signOut(self);
    };
    f.myFace = s->account().myFace();
    f.onOpenNotifications = run(&HomeSettings::openNotifications);
    f.onOpenSecurity = run(&HomeSettings::openSecurity);
    f.onOpenDevices = run(&HomeSettings::openDevices);
    f.deviceLine = s->account().deviceSettingsLine();
    f.accounts = s->account().accounts();
    f.onSwitchAccount = [self](const SavedAccount& account) {
        if (self) detachTask(self->home_->accountFlows().switchAccount(account));
    };
    f.onAddAccount = [self] {
        if (self) addAccount(self);
    };
    // A narrow window pushes the pages: no entry stays highlighted.
    if (s->nav().tab() == 2 && twoPanes()) f.section = s->nav().section();
    settings_->set(std::move(f));
}

QWidget* HomePage::makeSettingsPage(const HomeSettings::SettingsChoice& c) {
    if (QWidget* made = QzRoutes::make(c.route, c.args)) return made;
    using S = Navigation::SettingsSection;
    switch (c.section) {
    case S::security: return new AccountSecurityPage(session_);
    case S::version: {
        const VersionArgs a = std::any_cast<VersionArgs>(c.args);
        return new VersionPage(a.userID, a.name);
    }
    case S::downloads: return new DownloadsPage;
    // Registered by route at start-up by the parts that build them.
    case S::profile:
    case S::notifications:
    case S::devices:
    case S::privacy:
    case S::blacklist:
    case S::appearance:
    case S::language: break;
    }
    qCritical("HomePage: no settings page is registered under %s", qPrintable(c.route));
    return nullptr;
}

QCoro::Task<std::any> HomePage::pushSettings(QString route, std::any args) {
    QzNavigator* nav = QzRail::navigator();
    if (!nav) co_return std::any();
    HomeSettings::SettingsChoice c;
    c.route = route;
    c.args = args;
    for (int i = 0; i <= int(Navigation::SettingsSection::version); ++i)
        if (HomeSettings::settingsRoute(Navigation::SettingsSection(i)) == route) c.section = Navigation::SettingsSection(i);
    QWidget* page = makeSettingsPage(c);
    if (!page) co_return std::any();
    const Value result = co_await nav->push(page, route);
    if (result.isBool()) co_return std::any(result.toBool());
    if (result.isString()) co_return std::any(result.toString());
    co_return std::any();
}

} // namespace qz
