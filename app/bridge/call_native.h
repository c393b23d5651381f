#pragma once
// The app's side of the host's call channel ("mivora/call"): ringing, cues, the call window,
// keep-awake, proximity and speaker, microphone and camera consent; and the host's call actions
// (answer, decline, hang up, mute ...), handed to the one bound receiver or queued until one binds.
// None of these lets a channel failure escape: each falls back as noted.

#include <QObject>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

namespace qz {

namespace CallNative {

// (method, the argument's text form or "")
using Receiver = std::function<void(const QString& method, const QString& argument)>;

// What the host says of consent: "granted", "undetermined" or anything else (not granted); and
// whether the app is in front.
struct MediaStatus {
    QString mic = QStringLiteral("undetermined");
    QString cam = QStringLiteral("undetermined");
    bool active = true;
};

// Installs the handler of the host's calls, once per host; harmless when repeated.
void listen();
bool listening();
// Makes receiver (with owner, to unbind only one's own) the one that gets host actions; the
// actions queued so far are delivered to it at once, in arrival order. A null receiver unbinds.
void bindAction(const QObject* owner, Receiver receiver);
const QObject* boundOwner();
// The queue keeps only this many of the newest actions: a host that keeps talking while no
// session listens cannot grow it without end.
constexpr int kQueueLimit = 64;
int queuedActions();

void keepAwake(bool on);
void ended();
// "connect" or "hangup"; a host that cannot play it gets the media channel's ping instead.
void playCue(const QString& name);
void setProximity(bool on);
void ringStop();
// Rings with the current ringtone; a host that cannot pings it once on the media channel.
void ringStart(bool outgoing);
// Makes qzRingSound(key) the ringtone of later calls and tells the host, which keeps it.
void setRingtone(const QString& key);
QString ringtone();
void showOutgoing(const QString& callID, const QString& name, bool video, const QString& face);
QCoro::Task<void> showIncoming(QString callID, QString name, bool video, QString face);
// Whether consent was granted; false when the host does not answer.
QCoro::Task<bool> requestMedia(bool video);
QCoro::Task<MediaStatus> mediaStatus();
void setSpeaker(bool on);
void connected();
// "mic", "cam" or "" for the host's own choice.
void openSettings(const QString& what = {});

void resetForTests();

} // namespace CallNative

} // namespace qz
