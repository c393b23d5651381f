#pragma once
// The one voice or video call of the signed-in account: a state machine that places and answers
// one-to-one calls by call signals through the chat gateway, rings and keeps the machine awake
// through the host's call channel, and keeps the account's devices in step (a call answered or
// placed on another device is watched here in the phase away and can still be ended).
//
// Every asynchronous step remembers the call it belongs to and gives up once that call ended, so
// an ending never clears a newer call, and nothing touches a destroyed session.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/call_signal.h"
#include "chat/room_client.h"
#include "server/chat_api.h"
#include "server/proto_min.h"

namespace qz {

class ImGateway;
class Timer;

// idle: no call; outgoing: placed here, waiting for an answer; incoming: ringing here;
// connecting: answered, joining the media; live: the call runs here; away: the call runs on
// another device of this account and is only watched here.
enum class CallPhase { idle, outgoing, incoming, connecting, live, away };

// The link quality shown during a live call, best first.
enum class CallLink { strong, weak, worse, dead };

class CallSession : public QObject {
    Q_OBJECT
public:
    // Binds itself as the receiver of the host's call actions (queued ones arrive at once).
    CallSession(ImGateway& gateway, Session session, QObject* parent = nullptr);
    ~CallSession() override;

    CallPhase phase() const { return phase_; }
    const QString& peerID() const { return peerID_; }
    const QString& title() const { return title_; }
    const QString& face() const { return face_; }
    const QString& callerID() const { return callerID_; }
    const QString& kind() const { return kind_; }
    bool video() const { return kind_ == QLatin1String("video"); }
    const QString& callID() const { return callID_; }
    const QString& room() const { return room_; }
    const QString& error() const { return error_; }
    std::optional<qint64> startedAt() const { return startedAt_; }
    qint64 elapsed() const { return elapsed_; }
    bool minimized() const { return minimized_; }
    bool peerRinging() const { return peerRinging_; }
    bool ending() const { return ending_; }
    qint64 generation() const { return generation_; }
    const QString& pendingAccept() const { return pendingAccept_; }
    const QStringList& rejectedByHost() const { return rejectedByHost_; }
    bool keptAwake() const { return keptAwake_; }
    // media toggles and consent (the room joins them later)
    bool micOn() const { return micOn_; }
    bool cameraOn() const { return cameraOn_; }
    bool speakerOn() const { return speakerOn_; }
    bool frontCamera() const { return frontCamera_; }
    bool near() const { return near_; }
    bool joining() const { return joining_; }
    bool micBlocked() const { return micBlocked_; }
    bool camBlocked() const { return camBlocked_; }
    bool peerMicOn() const { return peerMicOn_; }
    bool peerPresent() const { return peerPresent_; }
    bool peerMicBlocked() const { return peerMicBlocked_; }
    bool peerCamBlocked() const { return peerCamBlocked_; }
    bool askOnResume() const { return askOnResume_; }
    ConnectionQuality localQuality() const { return localQuality_; }
    ConnectionQuality remoteQuality() const { return remoteQuality_; }
    CallLink link() const;
    QString linkLabel() const;
    // The first unmuted published camera of mine, else the preview while the camera is on.
    VideoTrack* localVideo() const;
    // The first unmuted video of any remote participant; none without a room.
    VideoTrack* remoteVideo() const;
    Room* liveRoom() const { return liveRoom_; }
    // The join's time limit and the waits after failed attempts.
    static constexpr qint64 kConnectLimitMs = 18000;
    static constexpr qint64 kLostGraceMs = 2000;
    // How long a side that joined the room waits there for the peer: as long as the peer's three
    // failing joins may take (each the token request's limit and the connect limit, then the
    // waits after them). A peer who has not come by then never will (its app died or lost its
    // network after answering), and the call ends as a join that failed.
    static constexpr qint64 kPeerWaitMs = 3 * (ChatApi::kTimeoutMs + kConnectLimitMs) + 500 + 1000 + 1500;
    // A call runs on this device: it rings, connects or talks (what keeps the machine awake).
    bool busyHere() const { return phase_ != CallPhase::idle && phase_ != CallPhase::away; }

    // Places a call ("video" or anything else for voice). When a call exists, only error() says
    // why not; when the invite cannot be sent, the call ends and error() reads "呼叫没发出去".
    QCoro::Task<void> invite(QString kind, QString face, QString peerID, QString title);
    // A received signal; face and name are the counterpart's. The intake passes only signals
    // whose from is the message's sender (or the reply form of ringing and busy).
    void handle(const qz::CallSignal& signal, const QString& face, const QString& name);
    QCoro::Task<void> accept();
    QCoro::Task<void> reject();
    QCoro::Task<void> hangup();
    QCoro::Task<void> dropIfLive();
    // This device's part ends as the app goes away: the watched call quietly, a ringing one by
    // hanging up, a connected one by a drop.
    QCoro::Task<void> abandon();
    // Before sign-out and account switches.
    QCoro::Task<void> leave();
    // Ends a watched call whose final record is among messages (the peer's chat, newest last).
    void settleAway(const QList<TextMessage>& messages);
    void minimize();
    void expand();
    // Consent read again after the app came to the front (only while blocked and connecting or live).
    QCoro::Task<void> recheckMedia();
    // The call screen's buttons. A blocked microphone or camera is re-checked first and stays as it
    // is while still blocked.
    QCoro::Task<void> toggleMic();
    QCoro::Task<void> toggleCam();
    void toggleSpeaker();
    // To the other camera: by its device label when one says which side it faces, else by position.
    QCoro::Task<void> flipCam();
    // The host's privacy page for the microphone, or for the camera with what = "cam".
    void openSettings(const QString& what = {});
    // The camera made before joining a video call; the room takes it over on joining.
    LocalCameraTrack* preview() const { return preview_; }
    QCoro::Task<void> startPreview();
    void stopPreview();
    // Tears down without sending anything; the session stays silent afterwards.
    void dispose();

    // The ringing limit of both sides, and how long a watched call may stay unanswered.
    static constexpr qint64 kRingMs = 120000;
    static constexpr qint64 kAwayUnstartedMs = 180000;
    // rejectedByHost keeps only this many of the newest call IDs.
    static constexpr int kRejectedLimit = 64;

Q_SIGNALS:
    // Once per turn of the event loop after any number of changes.
    void changed();
    // A call that could not join its media ended with this reason; the call screen is gone by
    // then, so the home screen tells it.
    void failed(const QString& error);
    // A signal this device sent, as the server acknowledged it: the chat shows its record at once.
    void sent(const qz::TextMessage& message);

private:
    QPointer<ImGateway> gateway_;
    Session session_;
    CallPhase phase_ = CallPhase::idle;
    QString peerID_;
    QString title_;
    QString face_;
    QString callerID_;
    QString kind_ = QStringLiteral("voice");
    QString callID_;
    QString room_;
    QString error_;
    std::optional<qint64> startedAt_;
    qint64 elapsed_ = 0;
    bool minimized_ = false;
    bool peerRinging_ = false;
    bool ending_ = false;
    qint64 generation_ = 0;
    // Which call the fields describe: bumped whenever a call begins here, so the endings and
    // answers of an older call, resumed after a send, leave a newer one alone.
    qint64 serial_ = 0;
    QString pendingAccept_;
    QStringList rejectedByHost_;
    std::optional<qint64> awaySince_;
    bool keptAwake_ = false;
    bool micOn_ = true;
    bool cameraOn_ = false;
    bool speakerOn_ = false;
    bool frontCamera_ = true;
    bool near_ = false;
    bool joining_ = false;
    bool micBlocked_ = false;
    bool camBlocked_ = false;
    bool askOnResume_ = false;
    bool peerMicOn_ = true;
    bool peerPresent_ = false;
    bool peerMicBlocked_ = false;
    bool peerCamBlocked_ = false;
    ConnectionQuality localQuality_ = ConnectionQuality::unknown;
    ConnectionQuality remoteQuality_ = ConnectionQuality::unknown;
    std::shared_ptr<RoomClient> roomClient_;
    QPointer<Room> liveRoom_;
    QPointer<QObject> roomListener_;
    QPointer<LocalCameraTrack> preview_;
    bool disposed_ = false;
    bool changePending_ = false;
    Timer* timeoutTimer_ = nullptr;
    Timer* ticker_ = nullptr;
    Timer* lostTimer_ = nullptr;
    Timer* peerWait_ = nullptr;

    QString me() const { return session_.userID; }
    void notify();
    void emitChanged();
    qint64 seconds() const;
    QCoro::Task<void> send(QString action, qint64 seconds = 0);
    void reply(const CallSignal& signal, const QString& action);
    QCoro::Task<void> sendReply(CallSignal signal);
    void startRing(bool outgoing);
    void stopRing();
    void armTimeout();
    QCoro::Task<void> presentIncoming(QString callID, QString face, QString title, bool video);
    void quietMyPhone();
    void ring(const QString& action, const QString& peerID);
    void reset();
    void mediaDefaults();
    void beginCall();
    void clear(bool cue = true);
    // Sends the ending signal of the current call, then clears that call (never a newer one).
    QCoro::Task<void> finish(QString action, qint64 seconds, bool quietMine);
    void onTick();
    // "invite:<callID>" and "accept:<callID>" this device sent lately: their copies from the
    // server never make this device watch its own call.
    QStringList sentHere_;
    void noteSentHere(const QString& action, const QString& callID);
    void handleOwn(const CallSignal& signal, const QString& face, const QString& name);
    void goAway(const CallSignal& signal, bool started, const QString& face, const QString& name);
    void onTimeout();
    QCoro::Task<void> connect();
    // Ends the call of generation gen as a join that failed (the peer is told "drop"), with the
    // reason; empty reads "媒体连不上，请再试一次".
    QCoro::Task<void> failJoin(qint64 gen, QString reason);
    void onPeerWaitOver();
    // The call of `mine` (a serial_) is still the current one.
    bool stillCall(qint64 mine) const { return !disposed_ && serial_ == mine && phase_ != CallPhase::idle; }
    std::shared_ptr<RoomClient> roomClient();
    static CaptureOptions captureFor(bool front);
    QCoro::Task<void> settleMedia();
    // One join attempt of the call at generation gen; raises on failure while that call lasts.
    QCoro::Task<void> joinRoom(qint64 gen);
    void bindRoom(Room* room, QObject* listener, qint64 gen);
    void releaseRoom();
    void notePeerMic(Participant* participant, const QString& sid);
    void readAttributes(Participant* participant);
    void shareBlocked();
    void noteQuality(Participant* participant, ConnectionQuality quality);
    void onLost();
    void syncEar();
    void goLive();
    void onNative(const QString& method, const QString& argument);
    void applyNativeInvite(const QString& argument);
    void noteRejected(const QString& callID);
    void run(QCoro::Task<void>&& task);
};

} // namespace qz
