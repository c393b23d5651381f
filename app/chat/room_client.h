#pragma once
// The media room a call's two parties meet in: the small set of room operations and events the
// call session needs, so the session never knows which room server or wire lies behind it. The
// loopback implementation lives in app/calls; a client for a real room server can replace it.
//
// Everything here lives on the UI thread. A `Room`'s signals are its events; a listener is any
// QObject used as the context of those connections, so deleting it stops the events at once.

#include <QImage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

enum class ConnectionQuality { unknown, excellent, good, poor, lost };
enum class TrackKind { audio, video };
enum class RoomState { disconnected, connecting, connected };

// "excellent", "good", "poor", "lost"; anything else is unknown.
ConnectionQuality qualityFromName(const QString& name);
QString qualityName(ConnectionQuality quality);

// The error a room operation raises (a refused join, a lost connection, a camera that will not start).
class RoomException : public std::exception {
public:
    explicit RoomException(QString text) : text_(std::move(text)), utf8_(text_.toUtf8()) {}
    const QString& text() const { return text_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString text_;
    QByteArray utf8_;
};

// How a camera is started: which side, the capture size and rate, and the encoding limit.
struct CaptureOptions {
    bool front = true;
    int width = 1280;
    int height = 720;
    int fps = 30;
    int maxBitrate = 1700000;
    bool autoFocus = true;
    bool autoExposure = true;
};

struct VideoDevice {
    QString id;
    QString label;
};

// A video track offers its newest frame; frameChanged() says a newer one is there.
class VideoTrack : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QImage frame() const = 0;
    virtual bool isLocalCamera() const { return false; }

Q_SIGNALS:
    void frameChanged();
};

// A camera of this machine, before or after it is published.
class LocalCameraTrack : public VideoTrack {
    Q_OBJECT
public:
    using VideoTrack::VideoTrack;
    bool isLocalCamera() const override { return true; }
    virtual QCoro::Task<void> switchToDevice(QString deviceID) = 0;
    virtual QCoro::Task<void> switchToPosition(bool front) = 0;
    virtual QCoro::Task<void> stop() = 0;
    // Frees the camera; the track is deleted later, so callers holding it must let go now.
    virtual QCoro::Task<void> dispose() = 0;
};

// A published track as the room sees it. `video` is set for a subscribed video track (and for my
// own published camera).
struct TrackPublication {
    QString sid;
    TrackKind kind = TrackKind::audio;
    bool muted = false;
    bool subscribed = false;
    QPointer<VideoTrack> video;
};

class Participant : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QString identity() const = 0;
    virtual bool isLocal() const = 0;
    virtual QMap<QString, QString> attributes() const = 0;
    virtual ConnectionQuality quality() const = 0;
    virtual QList<TrackPublication> publications() const = 0;
};

class LocalParticipant : public Participant {
    Q_OBJECT
public:
    using Participant::Participant;
    bool isLocal() const override { return true; }
    virtual QCoro::Task<void> setMicrophoneEnabled(bool on) = 0;
    // Without options the camera restarts as it was last captured.
    virtual QCoro::Task<void> setCameraEnabled(bool on, std::optional<CaptureOptions> options = std::nullopt) = 0;
    virtual QCoro::Task<void> setAttributes(QMap<QString, QString> attributes) = 0;
};

class RemoteParticipant : public Participant {
    Q_OBJECT
public:
    using Participant::Participant;
    bool isLocal() const override { return false; }
    virtual QCoro::Task<void> subscribe(QString sid) = 0;
};

// What is published as the connection is made.
struct ConnectOptions {
    bool microphone = true;
    bool camera = false;
    // Published as the camera when set; the room owns it from then on.
    QPointer<LocalCameraTrack> cameraTrack;
    bool screenShare = false;
};

class Room : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Raises RoomException when the room refuses or cannot be reached.
    virtual QCoro::Task<void> connect(QString url, QString token, ConnectOptions options) = 0;
    virtual RoomState state() const = 0;
    virtual LocalParticipant* localParticipant() const = 0;
    virtual QList<RemoteParticipant*> remoteParticipants() const = 0;
    virtual RemoteParticipant* remoteParticipant(const QString& identity) const = 0;
    virtual QCoro::Task<void> disconnect() = 0;
    // Frees the room; it is deleted later.
    virtual QCoro::Task<void> dispose() = 0;

Q_SIGNALS:
    void disconnected(const QString& reason);
    void participantConnected(qz::RemoteParticipant* participant);
    void participantDisconnected(qz::RemoteParticipant* participant);
    void trackPublished(qz::RemoteParticipant* participant, const QString& sid);
    void trackSubscribed(qz::RemoteParticipant* participant, const QString& sid);
    void trackUnsubscribed(qz::RemoteParticipant* participant, const QString& sid);
    void trackMuted(qz::Participant* participant, const QString& sid);
    void trackUnmuted(qz::Participant* participant, const QString& sid);
    void localTrackPublished(const QString& sid);
    void attributesChanged(qz::Participant* participant);
    void qualityChanged(qz::Participant* participant, qz::ConnectionQuality quality);
};

// Makes rooms and cameras. One is installed for the process: by the program at start, by tests
// for theirs.
class RoomClient {
public:
    virtual ~RoomClient() = default;
    virtual Room* createRoom(QObject* parent = nullptr) = 0;
    // Raises RoomException when no camera can be started.
    virtual QCoro::Task<LocalCameraTrack*> createCameraTrack(CaptureOptions options) = 0;
    virtual QCoro::Task<QList<VideoDevice>> videoInputs() = 0;
};

using RoomClientMaker = std::function<std::shared_ptr<RoomClient>()>;
// The installed maker; null when none is (an answered call then runs without media, as in tests
// of the signalling alone).
void setRoomClientMaker(RoomClientMaker maker);
std::shared_ptr<RoomClient> makeRoomClient();

} // namespace qz
