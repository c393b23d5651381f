#pragma once
// The account's call as the home screen sees it: its phase, the other party and the call ID.
// This is the least the home core needs until the call screens arrive: the phase is set from
// outside (the call code, or a test), and a call running on another device of the account is
// settled here from the chat's own records.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

#include "server/proto_min.h"

namespace qz {

// idle: no call (a new one may start); away: a call of this account runs on another device.
// Neither needs a confirmation before a switch or a sign-out.
enum class CallPhase { idle, ringing, active, away };

class CallSession : public QObject {
    Q_OBJECT
public:
    explicit CallSession(QObject* parent = nullptr) : QObject(parent) {}

    CallPhase phase() const { return phase_; }
    const QString& peerID() const { return peerID_; }
    const QString& callID() const { return callID_; }
    bool minimized() const { return minimized_; }
    void setPhase(CallPhase phase, const QString& peerID = {}, const QString& callID = {});
    void setMinimized(bool on);

    // Starts an outgoing call ("voice" or "video") from idle: the phase becomes ringing with that
    // peer. When it cannot, the phase stays and error() says why ("" after a call that went out).
    void invite(const QString& kind, const QString& face, const QString& peerID, const QString& title);
    const QString& error() const { return error_; }
    // Until the call screens take over: the text the next invitations fail with ("" lets them
    // through), and the last invitation that went out.
    void setRefusal(const QString& text) { refusal_ = text; }
    struct Invite {
        QString kind;
        QString face;
        QString peerID;
        QString title;
    };
    const std::optional<Invite>& lastInvite() const { return lastInvite_; }

    // While the call runs on another device: ends it quietly (no cue) when the given recent
    // messages of the peer's chat hold a final signal of the same call ID; otherwise nothing.
    void settleAway(const QList<TextMessage>& messages);

Q_SIGNALS:
    void changed();

private:
    CallPhase phase_ = CallPhase::idle;
    QString peerID_;
    QString callID_;
    bool minimized_ = false;
    QString error_;
    QString refusal_;
    std::optional<Invite> lastInvite_;
};

// The message sounds ("msg_" + name) and the ringtones ("ring_" + name) the host can play, in the
// order the pickers list them.
const QStringList& qzMessageSounds();
const QStringList& qzRingSounds();
// The key when it is a known ringtone, else the first one.
QString qzRingSound(const QString& key);
// A sound's label: the text after the first "_" with its first letter in upper case; the key
// itself when nothing follows.
QString qzSoundName(const QString& key);

// The app's side of the host's call channel ("mivora/call"), beside the call session.
namespace CallNative {
// Makes qzRingSound(key) the ringtone of later calls and tells the host, which keeps it; a host
// that does not answer changes nothing here.
void setRingtone(const QString& key);
QString ringtone();
void resetForTests();
} // namespace CallNative

} // namespace qz
