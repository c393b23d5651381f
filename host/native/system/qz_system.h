#pragma once
// Small system services of the host: the biometric app-lock check, a watcher that reports real
// changes of the network connection, and keeping the machine awake during calls. Every callback
// here runs on the UI thread.

#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class QWidget;

namespace qz {

// The platform's user-presence verifier. This platform has none, so the default verifier answers
// "not available" and never verifies; a test or a later platform layer may install another.
class HelloVerifier {
public:
    virtual ~HelloVerifier() = default;
    // "hello" when verification is available, "" otherwise.
    virtual QString kind() = 0;
    virtual bool verify(QWidget* owner, const QString& reason) = 0;
};
void SetHelloVerifier(HelloVerifier* verifier); // null restores the default

void HelloKind(std::function<void(QString)> callback);
void HelloUnlock(QWidget* owner, QString reason, std::function<void(bool)> callback);

void WatchNetwork(std::function<void(bool)> callback);
void StopNetworkWatch();
bool IsOnline();
// The connection's signature ("up|..." or "down|..."); empty when the state cannot be read, and
// then online is true.
QString NetworkSignature(bool& online);
// One network adapter as the watcher weighs it.
struct NetAdapter {
    int type = 0;      // QNetworkInterface::InterfaceType
    quint64 id = 0;    // the interface index
    bool up = false;   // up and running
    bool loopback = false;
    bool gateway = false; // a default route leaves through it
};
// "up|" when an adapter is up, not loopback and has a gateway, else "down|"; then "type:id," of
// each such adapter, sorted as text. A move from one network to another while online changes it.
QString SignatureOf(const QList<NetAdapter>& adapters, bool& online);
// The interfaces a default route leaves through, from the kernel's IPv4 and IPv6 route tables (the
// text of /proc/net/route and /proc/net/ipv6_route). Rejecting routes do not count.
QSet<QString> GatewayInterfaces(const QByteArray& ipv4Routes, const QByteArray& ipv6Routes);
// Joins a burst of notifications into one check 600 ms after the first.
void ScheduleNetworkCheck();
void NetworkChanged();
// Tests: replaces where the signature comes from (null restores the system's) and forgets the
// watcher's state.
void SetNetworkSignatureSourceForTest(std::function<QString(bool&)> source);

// The desktop's settings page for "notifications", "privacy-webcam" or "privacy-microphone". This
// desktop has no standard way to open one, so the answer is false ("not available").
bool OpenSystemSettings(const QString& page);

void KeepAwake(bool on);
bool KeepAwakeRequested();

} // namespace qz
