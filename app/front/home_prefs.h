#pragma once
// What the notifications page is built from (its route is settings_pages.h's).

#include <QString>
#include <functional>

namespace qz {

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
