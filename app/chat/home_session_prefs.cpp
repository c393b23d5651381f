// The alert settings of the notifications page: each change shows at once, then is stored and
// passed on (the push service's preferences, the host's ringtone) without waiting.

#include <QPointer>

#include "chat/alert_center.h"
#include "bridge/call_native.h"
#include "bridge/sounds.h"
#include "chat/home_session.h"
#include "server/local_store.h"

namespace qz {

const QString& HomeSession::msgSound() const { return alertCenter_->msgSound; }

void HomeSession::readRingSound() {
    ringSound = qzRingSound(LocalStore::readRingSound());
    CallNative::setRingtone(ringSound);
}

NotifyPageArgs HomeSession::notifyArgs() {
    NotifyPageArgs args;
    args.alerts = alerts;
    args.banners = banners;
    args.msgSound = msgSound();
    args.ringSound = ringSound;
    // The page may outlive the session (a pushed route closing after a switch): a change then
    // goes nowhere.
    QPointer<HomeSession> self(this);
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

QCoro::Task<void> HomeSession::openNotifications() {
    if (settingsSplit()) {
        showSettings(SettingsSection::notifications);
        co_return;
    }
    const std::any result = co_await pushSettings(SettingsSection::notifications);
    Q_UNUSED(result);
}

void HomeSession::changeAlerts(bool on) {
    setState([&] { alerts = on; });
    LocalStore::saveAlerts(on);
    syncPushPrefs();
}

void HomeSession::changeBanners(bool on) {
    setState([&] { banners = on; });
    LocalStore::saveBanners(on);
}

void HomeSession::changeMsgSound(const QString& key) {
    // Only keys the host can play are kept (the page offers nothing else).
    const QString sound = qzMessageSound(key);
    setState([&] { alertCenter_->msgSound = sound; });
    LocalStore::saveAlertSound(sound);
    syncPushPrefs();
}

void HomeSession::changeRingSound(const QString& key) {
    const QString sound = qzRingSound(key);
    setState([&] { ringSound = sound; });
    LocalStore::saveRingSound(sound);
    CallNative::setRingtone(sound);
}

} // namespace qz
