#pragma once
// The account's alert settings as the notifications page shows and changes them: the message
// sound (the alert center plays it and keeps its key), the ringtone, alerts and banners. Each
// change shows at once, then is stored and passed on (the push service's preferences, the
// host's ringtone) without waiting. The session owns one (alertPrefs()).

#include <QObject>
#include <QString>


namespace qz {

class ChatCore;

class AlertPrefs : public QObject {
public:
    explicit AlertPrefs(ChatCore& session);

    // Whether messages alert at all, and whether their alerts show as banners.
    bool alerts() const { return alerts_; }
    bool banners() const { return banners_; }
    const QString& ringSound() const { return ringSound_; }
    const QString& msgSound() const;
    // Start-up: the stored alerts and banners switches.
    void readSwitches();
    // Both switches in memory only: nothing is stored or passed on.
    void setSwitches(bool alerts, bool banners);
    // Start-up: the stored ringtone (an unknown key as the first one), handed to the host.
    void readRingSound();
    // The four changes: applied (one repaint), then stored and passed on without waiting.
    void changeAlerts(bool on);
    void changeBanners(bool on);
    void changeMsgSound(const QString& key);
    void changeRingSound(const QString& key);

private:
    ChatCore& session_;
    bool alerts_ = true;
    bool banners_ = true;
    QString ringSound_ = QStringLiteral("ring_atria");
};

} // namespace qz
