#pragma once
// The settings entries: which page each section shows and with what, the openers (the right pane
// on a wide window, a pushed page on a narrow one), and what follows when a page is left. The
// session owns one (homeSettings()).

#include <QObject>
#include <QString>
#include <any>
#include <optional>
#include <QCoro/QCoroTask>

#include "front/home_prefs.h"
#include "front/navigation.h"

namespace qz {

class HomeCore;

class HomeSettings : public QObject {
public:
    using SettingsSection = Navigation::SettingsSection;

    explicit HomeSettings(HomeCore& session);

    // Settings pages open in the right pane (the screen has two panes now); else they are pushed.
    bool settingsSplit() const;
    // A section's page: its route name (front/settings_pages.h) and the arguments it is made from.
    // The notifications, appearance and language routes take the session (HomeCore*).
    struct SettingsChoice {
        SettingsSection section = SettingsSection::profile;
        QString route;
        std::any args;
    };
    SettingsChoice settingsChild(SettingsSection section);
    static QString settingsRoute(SettingsSection section);
    // Opens a section in the right pane; the section it replaces is left (afterSettings).
    void showSettings(SettingsSection section);
    // The right pane's settings page closed by its own back action, with its result.
    void closeSettings(const std::any& result = {});
    // What follows when a section's page in the right pane is left, with its result or none.
    QCoro::Task<void> afterSettings(SettingsSection section, std::any result);
    // The settings entries' openers: the right pane on a wide window, a pushed page on a narrow one.
    QCoro::Task<void> editProfile();
    QCoro::Task<void> openSecurity();
    QCoro::Task<void> openDevices();
    QCoro::Task<void> openPrivacy();
    QCoro::Task<void> openBlacklist();
    QCoro::Task<void> openAppearance();
    QCoro::Task<void> openLanguage();
    QCoro::Task<void> openDownloadSettings();
    QCoro::Task<void> openVersion();
    // The notifications page (its values and changes are the alert settings' own).
    QCoro::Task<void> openNotifications();
    // The notifications page's values and its four change callbacks (the alert settings' changes).
    NotifyPageArgs notifyArgs();
    // The privacy entry's second line.
    static QString privacyLine(const QString& addPolicy, bool findable);
    // Pushes a section's page on a narrow window; its result once it closed.
    QCoro::Task<std::any> pushSettings(SettingsSection section);
    // Runs afterSettings once for the section whose page was in the right pane, if any.
    void leaveSettings(const std::any& result = {});

private:
    // Leaves the section whose page the state no longer shows in the right pane.
    void settleSettings();

    HomeCore& session_;
    // The section whose page is in the right pane and not yet left.
    std::optional<SettingsSection> settingsShown_;
    bool settingsWatched_ = false;
};

} // namespace qz
