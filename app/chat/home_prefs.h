#pragma once
// What the notifications page is built from, and the route names of the settings pages of
// notifications, language and appearance (made by the home folder, opened by the settings pane).

#include <QString>
#include <functional>

namespace qz {

namespace routes {
inline const QString kNotifications = QStringLiteral("/settings/notifications");
inline const QString kLanguage = QStringLiteral("/settings/language");
inline const QString kAppearance = QStringLiteral("/settings/appearance");
} // namespace routes

// The alert settings as the session holds them, and what the page calls with a change. The
// callbacks apply the change at once; storing and telling the servers follow without waiting.
struct NotifyPageArgs {
    bool alerts = true;
    bool banners = true;
    QString msgSound;
    QString ringSound;
    std::function<void(bool on)> onAlerts;
    std::function<void(bool on)> onBanners;
    std::function<void(const QString& key)> onMsgSound;
    std::function<void(const QString& key)> onRingSound;
};

} // namespace qz
