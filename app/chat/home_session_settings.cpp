// The settings entries: which page each section shows and with what, the openers (the right pane
// on a wide window, a pushed page on a narrow one), and what follows when a page is left.
//
// A page in the right pane can be left in many ways besides its own back action and another
// entry: another tab, a side page over it, Ctrl+F, an alert, a person opened from the blacklist.
// Every one of them must reload what the page may have changed, or the page comes back built from
// stale values. So leaving is not tied to the ways out: the section whose page is in the pane is
// remembered (settingsShown_) and, whenever the state no longer shows it, afterSettings runs for
// it once.

#include "home_session.h"
#include "chat/home_reload.h"
#include "chat/home_account.h"
#include "chat/people.h"

#include "base/l10n.h"

namespace qz {

namespace {

// A page's result as a text: a QString, or a Value holding one.
std::optional<QString> textOf(const std::any& result) {
    if (const auto* s = std::any_cast<QString>(&result)) return *s;
    if (const auto* v = std::any_cast<Value>(&result); v && v->isString()) return v->toString();
    return std::nullopt;
}

} // namespace

bool HomeSession::settingsSplit() const { return !view_ || view_->twoPanes(); }

QString HomeSession::settingsRoute(SettingsSection section) {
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

HomeSession::SettingsChoice HomeSession::settingsChild(SettingsSection section) {
    SettingsChoice c;
    c.section = section;
    c.route = settingsRoute(section);
    const QString me = session_.userID;
    switch (section) {
    case SettingsSection::profile:
        c.args = EditProfileArgs{social_, account().myName, account().myBio, me, session_.email, account().myFace};
        break;
    case SettingsSection::notifications: c.args = this; break;
    case SettingsSection::security: c.args = session_; break;
    case SettingsSection::devices: c.args = DevicesArgs{social_, deviceId}; break;
    case SettingsSection::privacy: {
        PrivacyArgs a;
        a.social = social_;
        a.name = account().myName.isEmpty() ? me : account().myName;
        a.bio = account().myBio;
        a.findable = account().findable;
        a.addPolicy = account().addPolicy;
        a.invitePolicy = account().invitePolicy;
        a.momentsHub = moments_;
        c.args = a;
        break;
    }
    case SettingsSection::blacklist: {
        QPointer<HomeSession> self(this);
        c.args = BlacklistArgs{social_, me, [self](const QString& userID) {
                                   if (self) self->openHiddenPeer(userID);
                               }};
        break;
    }
    case SettingsSection::appearance:
    case SettingsSection::language:
    case SettingsSection::downloads: break;
    case SettingsSection::version: c.args = VersionArgs{me, account().myName}; break;
    }
    return c;
}

void HomeSession::showSettings(SettingsSection next) {
    if (!settingsWatched_) {
        settingsWatched_ = true;
        connect(this, &HomeSession::changed, this, &HomeSession::settleSettings);
    }
    setState([&] {
        side.reset();
        section = next;
    });
    // The section it replaces (if its page was still in the pane) is left now, not a turn later.
    settleSettings();
}

void HomeSession::settleSettings() {
    const bool inPane = mounted() && tab == 2 && section && !side && settingsSplit();
    const std::optional<SettingsSection> now = inPane ? section : std::nullopt;
    if (settingsShown_ == now) return;
    const std::optional<SettingsSection> left = settingsShown_;
    settingsShown_ = now;
    if (left) detach(afterSettings(*left, {}));
}

void HomeSession::leaveSettings(const std::any& result) {
    const std::optional<SettingsSection> left = settingsShown_;
    settingsShown_.reset();
    if (left) detach(afterSettings(*left, result));
}

QCoro::Task<void> HomeSession::afterSettings(SettingsSection left, std::any result) {
    if (!mounted()) co_return;
    if (left == SettingsSection::security) {
        // The address was changed: the same account under its new address, on a new home screen.
        const std::optional<QString> email = textOf(result);
        if (email && !email->isEmpty() && *email != session_.email) {
            Session moved = session_;
            moved.email = *email;
            view_->openHome(moved, QString(), false);
            co_return;
        }
    }
    switch (left) {
    case SettingsSection::privacy:
        detach(reloader().reload());
        people().syncFriends();
        break;
    case SettingsSection::profile:
    case SettingsSection::blacklist:
    case SettingsSection::devices:
    case SettingsSection::security: detach(reloader().reload()); break;
    default: break;
    }
}

QCoro::Task<std::any> HomeSession::pushSettings(SettingsSection which) {
    if (!view_) co_return std::any();
    SettingsChoice c = settingsChild(which);
    if (which == SettingsSection::blacklist) {
        // Pushed, the page closes with "chat:" and the person; the opener acts once it is gone.
        if (auto* a = std::any_cast<BlacklistArgs>(&c.args)) a->onOpen = {};
    }
    const QString route = c.route;
    const std::any args = c.args;
    const std::any result = co_await view_->pushSettings(route, args);
    co_return result;
}

QCoro::Task<void> HomeSession::editProfile() {
    if (settingsSplit()) {
        showSettings(SettingsSection::profile);
        co_return;
    }
    QPointer<HomeSession> self(this);
    const std::any result = co_await pushSettings(SettingsSection::profile);
    Q_UNUSED(result);
    if (!self || !self->mounted()) co_return;
    co_await self->reloader().reload();
}

QCoro::Task<void> HomeSession::openSecurity() {
    if (settingsSplit()) {
        showSettings(SettingsSection::security);
        co_return;
    }
    QPointer<HomeSession> self(this);
    const std::any result = co_await pushSettings(SettingsSection::security);
    if (!self || !self->mounted()) co_return;
    const std::optional<QString> email = textOf(result);
    if (email && !email->isEmpty() && *email != self->session_.email) {
        Session moved = self->session_;
        moved.email = *email;
        self->view_->openHome(moved, QString(), false);
    }
}

QCoro::Task<void> HomeSession::openDevices() {
    if (deviceId.isEmpty()) co_return;
    QPointer<HomeSession> self(this);
    co_await account().syncDevice();
    if (!self || !self->mounted() || self->evicted) co_return;
    if (self->settingsSplit()) {
        self->showSettings(SettingsSection::devices);
        co_return;
    }
    const std::any result = co_await self->pushSettings(SettingsSection::devices);
    Q_UNUSED(result);
    if (!self || !self->mounted()) co_return;
    co_await self->reloader().reload();
}

QCoro::Task<void> HomeSession::openPrivacy() {
    if (settingsSplit()) {
        showSettings(SettingsSection::privacy);
        co_return;
    }
    QPointer<HomeSession> self(this);
    const std::any result = co_await pushSettings(SettingsSection::privacy);
    Q_UNUSED(result);
    if (!self || !self->mounted()) co_return;
    co_await self->reloader().reload();
    if (!self || !self->mounted()) co_return;
    co_await self->people().syncFriendsNow();
}

QCoro::Task<void> HomeSession::openBlacklist() {
    if (settingsSplit()) {
        showSettings(SettingsSection::blacklist);
        co_return;
    }
    QPointer<HomeSession> self(this);
    const std::any result = co_await pushSettings(SettingsSection::blacklist);
    if (!self || !self->mounted()) co_return;
    co_await self->reloader().reload();
    if (!self || !self->mounted()) co_return;
    const std::optional<QString> text = textOf(result);
    if (text && text->startsWith(QLatin1String("chat:"))) self->openHiddenPeer(text->mid(5));
}

QCoro::Task<void> HomeSession::openAppearance() {
    if (settingsSplit()) {
        showSettings(SettingsSection::appearance);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::appearance);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSession::openLanguage() {
    if (settingsSplit()) {
        showSettings(SettingsSection::language);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::language);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSession::openDownloadSettings() {
    if (settingsSplit()) {
        showSettings(SettingsSection::downloads);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::downloads);
    Q_UNUSED(result);
}

QCoro::Task<void> HomeSession::openVersion() {
    if (settingsSplit()) {
        showSettings(SettingsSection::version);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::version);
    Q_UNUSED(result);
}

QString HomeSession::privacyLine(const QString& policy, bool findableNow) {
    const QString found = findableNow ? L(QStringLiteral("可被搜索")) : L(QStringLiteral("不可被搜索"));
    const QString add = policy == QLatin1String("open")     ? L(QStringLiteral("直接加我"))
                        : policy == QLatin1String("closed") ? L(QStringLiteral("拒绝申请"))
                                                            : L(QStringLiteral("需要同意"));
    return found + QStringLiteral(" · ") + add;
}

QCoro::Task<void> HomeSession::openNotifications() {
    if (settingsSplit()) {
        showSettings(SettingsSection::notifications);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::notifications);
    Q_UNUSED(result);
}

} // namespace qz
