// The settings entries: which page each section shows and with what, the openers (the right pane
// on a wide window, a pushed page on a narrow one), and what follows when a page is left.
//
// A page in the right pane can be left in many ways besides its own back action and another
// entry: another tab, a side page over it, Ctrl+F, an alert, a person opened from the blacklist.
// Every one of them must reload what the page may have changed, or the page comes back built from
// stale values. So leaving is not tied to the ways out: the section whose page is in the pane is
// remembered (settingsShown_) and, whenever the state no longer shows it, afterSettings runs for
// it once.

#include "front/home_settings.h"

#include <QPointer>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_prefs.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_reload.h"
#include "front/home_view.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "front/settings_pages.h"
#include "front/side_pages.h"

namespace qz {

namespace {

// A page's result as a text: a QString, or a Value holding one.
std::optional<QString> textOf(const std::any& result) {
    if (const auto* s = std::any_cast<QString>(&result)) return *s;
    if (const auto* v = std::any_cast<Value>(&result); v && v->isString()) return v->toString();
    return std::nullopt;
}

} // namespace

HomeSettings::HomeSettings(HomeCore& session) : session_(session) {}

bool HomeSettings::settingsSplit() const { return !session_.view() || session_.view()->twoPanes(); }

QString HomeSettings::settingsRoute(SettingsSection section) {
    switch (section) {
    case SettingsSection::profile: return routes::kSettingsProfile;
    case SettingsSection::notifications: return routes::kSettingsNotifications;
    case SettingsSection::security: return routes::kSettingsSecurity;
    case SettingsSection::devices: return routes::kSettingsDevices;
    case SettingsSection::privacy: return routes::kSettingsPrivacy;
    case SettingsSection::blacklist: return routes::kSettingsBlacklist;
    case SettingsSection::appearance: return routes::kSettingsAppearance;
    case SettingsSection::language: return routes::kSettingsLanguage;
    case SettingsSection::downloads: return routes::kSettingsDownloads;
    case SettingsSection::version: return routes::kSettingsVersion;
    }
    return {};
}

HomeSettings::SettingsChoice HomeSettings::settingsChild(SettingsSection section) {
    SettingsChoice c;
    c.section = section;
    c.route = settingsRoute(section);
    const QString me = session_.session().userID;
    switch (section) {
    case SettingsSection::profile:
        c.args = EditProfileArgs{session_.socialApi(), session_.account().myName(), session_.account().myBio(), me, session_.session().email, session_.account().myFace()};
        break;
    case SettingsSection::notifications: c.args = &session_; break;
    case SettingsSection::security: c.args = session_.session(); break;
    case SettingsSection::devices: c.args = DevicesArgs{session_.socialApi(), session_.deviceId()}; break;
    case SettingsSection::privacy: {
        PrivacyArgs a;
        a.social = session_.socialApi();
        a.name = session_.account().myName().isEmpty() ? me : session_.account().myName();
        a.bio = session_.account().myBio();
        a.findable = session_.account().findable();
        a.addPolicy = session_.account().addPolicy();
        a.invitePolicy = session_.account().invitePolicy();
        a.momentsHub = session_.madeMoments();
        c.args = a;
        break;
    }
    case SettingsSection::blacklist: {
        QPointer<HomeCore> self(&session_);
        c.args = BlacklistArgs{session_.socialApi(), me,
                               [self](const QString& userID) {
                                   if (self) self->sidePages().openHiddenPeer(userID);
                               },
                               [self](const QString& userID) {
                                   if (!self) return;
                                   self->people().unblocked(userID);
                                   detachTask(self->reloader().reload());
                               }};
        break;
    }
    case SettingsSection::appearance:
    case SettingsSection::language:
    case SettingsSection::downloads: break;
    case SettingsSection::version: c.args = VersionArgs{me, session_.account().myName()}; break;
    }
    return c;
}

void HomeSettings::showSettings(SettingsSection next) {
    if (!settingsWatched_) {
        settingsWatched_ = true;
        connect(&session_, &HomeCore::changed, this, &HomeSettings::settleSettings);
    }
    session_.nav().openSection(next);
    // The section it replaces (if its page was still in the pane) is left now, not a turn later.
    settleSettings();
}

void HomeSettings::settleSettings() {
    const bool inPane = session_.mounted() && session_.nav().tab() == 2 && session_.nav().section() && !session_.nav().side() && settingsSplit();
    const std::optional<SettingsSection> now = inPane ? session_.nav().section() : std::nullopt;
    if (settingsShown_ == now) return;
    const std::optional<SettingsSection> left = settingsShown_;
    settingsShown_ = now;
    if (left) detachTask(afterSettings(*left, {}));
}

void HomeSettings::leaveSettings(const std::any& result) {
    const std::optional<SettingsSection> left = settingsShown_;
    settingsShown_.reset();
    if (left) detachTask(afterSettings(*left, result));
}

QCoro::Task<void> HomeSettings::afterSettings(SettingsSection left, std::any result) {
    if (!session_.mounted()) co_return;
    if (left == SettingsSection::security) {
        // The address was changed: the same account under its new address, on a new home screen.
        const std::optional<QString> email = textOf(result);
        if (email && !email->isEmpty() && *email != session_.session().email) {
            Session moved = session_.session();
            moved.email = *email;
            session_.view()->openHome(moved, QString(), false);
            co_return;
        }
    }
    switch (left) {
    case SettingsSection::privacy:
        detachTask(session_.reloader().reload());
        session_.people().syncFriends();
        break;
    case SettingsSection::profile:
    case SettingsSection::blacklist:
    case SettingsSection::devices:
    case SettingsSection::security: detachTask(session_.reloader().reload()); break;
    default: break;
    }
}

QCoro::Task<std::any> HomeSettings::pushSettings(SettingsSection which) {
    if (!session_.view()) co_return std::any();
    SettingsChoice c = settingsChild(which);
    if (which == SettingsSection::blacklist) {
        // Pushed, the page closes with "chat:" and the person; the opener acts once it is gone.
        if (auto* a = std::any_cast<BlacklistArgs>(&c.args)) a->onOpen = {};
    }
    const QString route = c.route;
    const std::any args = c.args;
    const std::any result = co_await session_.view()->pushSettings(route, args);
    co_return result;
}

QCoro::Task<void> HomeSettings::editProfile() {
    if (settingsSplit()) {
        showSettings(SettingsSection::profile);
        co_return;
    }
    QPointer<HomeSettings> self(this);
    const std::any result = co_await pushSettings(SettingsSection::profile);
    Q_UNUSED(result);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

QCoro::Task<void> HomeSettings::openSecurity() {
    if (settingsSplit()) {
        showSettings(SettingsSection::security);
        co_return;
    }
    QPointer<HomeSettings> self(this);
    const std::any result = co_await pushSettings(SettingsSection::security);
    if (!self || !session_.mounted()) co_return;
    const std::optional<QString> email = textOf(result);
    if (email && !email->isEmpty() && *email != session_.session().email) {
        Session moved = session_.session();
        moved.email = *email;
        session_.view()->openHome(moved, QString(), false);
    }
}

QCoro::Task<void> HomeSettings::openDevices() {
    if (session_.deviceId().isEmpty()) co_return;
    QPointer<HomeSettings> self(this);
    co_await session_.account().syncDevice();
    if (!self || !session_.mounted() || session_.evicted()) co_return;
    if (self->settingsSplit()) {
        self->showSettings(SettingsSection::devices);
        co_return;
    }
    const std::any result = co_await self->pushSettings(SettingsSection::devices);
    Q_UNUSED(result);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

QCoro::Task<void> HomeSettings::openPrivacy() {
    if (settingsSplit()) {
        showSettings(SettingsSection::privacy);
        co_return;
    }
    QPointer<HomeSettings> self(this);
    const std::any result = co_await pushSettings(SettingsSection::privacy);
    Q_UNUSED(result);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
    if (!self || !session_.mounted()) co_return;
    co_await session_.people().syncFriendsNow();
}

QCoro::Task<void> HomeSettings::openBlacklist() {
    if (settingsSplit()) {
        showSettings(SettingsSection::blacklist);
        co_return;
    }
    QPointer<HomeSettings> self(this);
    const std::any result = co_await pushSettings(SettingsSection::blacklist);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
    if (!self || !session_.mounted()) co_return;
    const std::optional<QString> text = textOf(result);
    if (text && text->startsWith(QLatin1String("chat:"))) session_.sidePages().openHiddenPeer(text->mid(5));
}

QCoro::Task<void> HomeSettings::openAppearance() {
    if (settingsSplit()) {
        showSettings(SettingsSection::appearance);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::appearance);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSettings::openLanguage() {
    if (settingsSplit()) {
        showSettings(SettingsSection::language);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::language);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSettings::openDownloadSettings() {
    if (settingsSplit()) {
        showSettings(SettingsSection::downloads);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::downloads);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSettings::openVersion() {
    if (settingsSplit()) {
        showSettings(SettingsSection::version);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::version);
    Q_UNUSED(result);
}

void HomeSettings::closeSettings(const std::any& result) {
    if (!session_.mounted() || !session_.nav().section()) return;
    const SettingsSection closed = *session_.nav().section();
    session_.nav().closeSection();
    // The page's own back action: what follows acts on its result.
    settingsShown_ = closed;
    leaveSettings(result);
}

QString HomeSettings::privacyLine(const QString& policy, bool findableNow) {
    const QString found = findableNow ? L(QStringLiteral("可被搜索")) : L(QStringLiteral("不可被搜索"));
    const QString add = policy == QLatin1String("open")     ? L(QStringLiteral("直接加我"))
                        : policy == QLatin1String("closed") ? L(QStringLiteral("拒绝申请"))
                                                            : L(QStringLiteral("需要同意"));
    return found + QStringLiteral(" · ") + add;
}

QCoro::Task<void> HomeSettings::openNotifications() {
    if (settingsSplit()) {
        showSettings(SettingsSection::notifications);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::notifications);
    Q_UNUSED(result);
}

NotifyPageArgs HomeSettings::notifyArgs() {
    AlertPrefs& prefs = session_.alertPrefs();
    NotifyPageArgs args;
    args.alerts = prefs.alerts();
    args.banners = prefs.banners();
    args.msgSound = prefs.msgSound();
    args.ringSound = prefs.ringSound();
    // The page may outlive the session (a pushed route closing after a switch): a change then
    // goes nowhere. These settings go with the session that owns them.
    QPointer<AlertPrefs> self(&prefs);
    args.onAlerts = [self](bool on) {
        if (self) self->changeAlerts(on);
    };
    args.onBanners = [self](bool on) {
        if (self) self->changeBanners(on);
    };
    args.onMsgSound = [self](const QString& key) {
        if (self) self->changeMsgSound(key);
    };
    args.onRingSound = [self](const QString& key) {
        if (self) self->changeRingSound(key);
    };
    return args;
}

} // namespace qz
