// The account's alert settings: each change shows at once, then is stored and
// passed on (the push service's preferences, the host's ringtone) without waiting.

#include "chat/alert_prefs.h"

#include "bridge/call_native.h"
#include "bridge/sounds.h"
#include "chat/alert_center.h"
#include "chat/chat_core.h"
#include "server/local_store.h"

namespace qz {

AlertPrefs::AlertPrefs(ChatCore& session) : session_(session) {}

const QString& AlertPrefs::msgSound() const { return session_.alertCenter().msgSound(); }

void AlertPrefs::readSwitches() { setSwitches(LocalStore::readAlerts(), LocalStore::readBanners()); }

void AlertPrefs::setSwitches(bool alerts, bool banners) {
    alerts_ = alerts;
    banners_ = banners;
}

void AlertPrefs::readRingSound() {
    ringSound_ = qzRingSound(LocalStore::readRingSound());
    CallNative::setRingtone(ringSound_);
}

void AlertPrefs::changeAlerts(bool on) {
    session_.setState([&] { alerts_ = on; });
    LocalStore::saveAlerts(on);
    session_.alertCenter().syncPushPrefs();
}

void AlertPrefs::changeBanners(bool on) {
    session_.setState([&] { banners_ = on; });
    LocalStore::saveBanners(on);
}

void AlertPrefs::changeMsgSound(const QString& key) {
    // Only keys the host can play are kept (the page offers nothing else).
    const QString sound = qzMessageSound(key);
    session_.alertCenter().setMsgSound(sound);
    LocalStore::saveAlertSound(sound);
    session_.alertCenter().syncPushPrefs();
}

void AlertPrefs::changeRingSound(const QString& key) {
    const QString sound = qzRingSound(key);
    session_.setState([&] { ringSound_ = sound; });
    LocalStore::saveRingSound(sound);
    CallNative::setRingtone(sound);
}

} // namespace qz
