#pragma once
// The room client for the loopback room of the development backend: JSON control messages and
// binary media frames over one WebSocket (the wire is written down in devserver/README.md).
// Media comes from this machine's microphone and cameras where it has them (calls/media_devices.h),
// else from generated sources: a tone whose pitch depends on the identity, and frames in the
// identity's colour with a moving bar and a frame counter, from two cameras "Loopback front camera"
// and "Loopback rear camera". MIVORA_GENERATED_MEDIA=1 forces the generated sources. Received audio
// is counted and played on the speaker where there is one; received video offers its newest frame.

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>
#include <memory>

#include <nlohmann/json.hpp>

#include "calls/media_devices.h"
#include "chat/room_client.h"

namespace qz {

class LoopbackRoom;

// The tone pitch (Hz) and the frame colour of an identity: peers can check what they receive.
double loopbackPitch(const QString& identity);
QColor loopbackColour(const QString& identity);
// The pitch of 16-bit mono PCM at 48 kHz, by zero crossings (0 for silence).
double measurePitch(const QByteArray& pcm);

// A camera frame as shown and, when somebody sends it, as coded.
struct LoopbackCapture {
    QImage image;
    QByteArray jpeg;
    qint64 capturedAt = 0;
};

class LoopbackCameraTrack : public LocalCameraTrack {
    Q_OBJECT
public:
    LoopbackCameraTrack(CaptureOptions options, QObject* parent = nullptr);
    QImage frame() const override { return frame_; }
    QCoro::Task<void> switchToDevice(QString deviceID) override;
    QCoro::Task<void> switchToPosition(bool front) override;
    QCoro::Task<void> stop() override;
    QCoro::Task<void> dispose() override;

    void setIdentity(const QString& identity) { identity_ = identity; }
    QString deviceID() const { return deviceID_; }
    bool running() const { return timer_.isActive() || device_ != nullptr; }
    // Whether frames come from a camera of this machine rather than being generated.
    bool fromDevice() const { return devices_ != nullptr; }
    // How frames are sent now, as the coded rate allows: JPEG quality, the size as a part of the
    // capture size, and one frame sent of every rateDivisor().
    int jpegQuality() const { return jpegQuality_; }
    double frameScale() const { return scale_; }
    int rateDivisor() const { return rateDivisor_; }
    void start();
    bool disposed() const { return disposed_; }

Q_SIGNALS:
    // A new frame, JPEG-coded, ready to send.
    void captured(const QByteArray& jpeg, qint64 capturedAt);

private:
    void tick();
    void onDeviceFrame(const QImage& picture);
    void code(QFuture<LoopbackCapture> made);
    bool sendsThisFrame();
    void adaptRate(qsizetype jpegBytes);
    void openDevice();
    CaptureOptions options_;
    // Set when this machine has cameras: frames come from the one named by deviceID_.
    MediaDevices* devices_ = nullptr;
    std::unique_ptr<MediaInput> device_;
    // A frame is painted and coded off the UI thread; ticks while one is on its way are skipped.
    bool coding_ = false;
    static constexpr int kTopJpegQuality = 75;
    static constexpr int kLowestJpegQuality = 10;
    static constexpr double kSmallestScale = 0.25;
    static constexpr int kMostRateDivisor = 6;
    int jpegQuality_ = 60;
    double scale_ = 1.0;
    int rateDivisor_ = 1;
    quint32 frameTurn_ = 0;
    QString identity_;
    QString deviceID_;
    QImage frame_;
    QTimer timer_;
    quint32 count_ = 0;
    bool disposed_ = false;
};

// Received video: JPEGs are decoded off the UI thread, one at a time; while one is decoded only
// the newest that arrived meanwhile waits, so a slow machine shows fewer frames, never old ones.
class LoopbackRemoteVideo : public VideoTrack {
    Q_OBJECT
public:
    using VideoTrack::VideoTrack;
    QImage frame() const override { return frame_; }
    void offer(QByteArray jpeg, qint64 capturedAt);
    // The capture time of the frame shown (ms since the epoch) and how many were shown.
    qint64 capturedAt() const { return capturedAt_; }
    int shown() const { return shown_; }

private:
    void decodeNext();
    QImage frame_;
    qint64 capturedAt_ = 0;
    int shown_ = 0;
    bool decoding_ = false;
    QByteArray waiting_;
    qint64 waitingAt_ = 0;
};

class LoopbackLocalParticipant : public LocalParticipant {
    Q_OBJECT
public:
    explicit LoopbackLocalParticipant(LoopbackRoom& room);
    QString identity() const override { return identity_; }
    QMap<QString, QString> attributes() const override { return attributes_; }
    ConnectionQuality quality() const override { return quality_; }
    QList<TrackPublication> publications() const override;
    QCoro::Task<void> setMicrophoneEnabled(bool on) override;
    QCoro::Task<void> setCameraEnabled(bool on, std::optional<CaptureOptions> options) override;
    QCoro::Task<void> setAttributes(QMap<QString, QString> attributes) override;

    // Whether the microphone of this machine is sending (else the generated tone is, if any).
    bool microphoneFromDevice() const { return mic_ != nullptr; }

private:
    friend class LoopbackRoom;
    void startMicrophone();
    void stopMicrophone();
    void sendTone();
    void sendPcm(const QByteArray& pcm);
    LoopbackRoom& room_;
    QString identity_;
    QMap<QString, QString> attributes_;
    ConnectionQuality quality_ = ConnectionQuality::unknown;
    bool micPublished_ = false;
    bool micMuted_ = false;
    QPointer<LoopbackCameraTrack> camera_;
    bool camPublished_ = false;
    bool camMuted_ = false;
    CaptureOptions lastCapture_;
    QTimer toneTimer_;
    std::unique_ptr<MediaInput> mic_;
    quint32 audioSeq_ = 0;
    quint32 videoSeq_ = 0;
    qint64 phase_ = 0;
};

class LoopbackRemoteParticipant : public RemoteParticipant {
    Q_OBJECT
public:
    LoopbackRemoteParticipant(LoopbackRoom& room, QString identity);
    QString identity() const override { return identity_; }
    QMap<QString, QString> attributes() const override { return attributes_; }
    ConnectionQuality quality() const override { return quality_; }
    QList<TrackPublication> publications() const override { return publications_; }
    QCoro::Task<void> subscribe(QString sid) override;

    // Received audio: frames and the pitch of the newest one.
    int audioFrames() const { return audioFrames_; }
    double lastPitch() const { return lastPitch_; }

private:
    friend class LoopbackRoom;
    TrackPublication* find(const QString& sid);
    LoopbackRoom& room_;
    QString identity_;
    QMap<QString, QString> attributes_;
    ConnectionQuality quality_ = ConnectionQuality::unknown;
    QList<TrackPublication> publications_;
    int audioFrames_ = 0;
    double lastPitch_ = 0;
};

class LoopbackRoom : public Room {
    Q_OBJECT
public:
    explicit LoopbackRoom(QObject* parent = nullptr);
    ~LoopbackRoom() override;
    QCoro::Task<void> connect(QString url, QString token, ConnectOptions options) override;
    RoomState state() const override { return state_; }
    LocalParticipant* localParticipant() const override { return local_; }
    QList<RemoteParticipant*> remoteParticipants() const override;
    RemoteParticipant* remoteParticipant(const QString& identity) const override;
    QCoro::Task<void> disconnect() override;
    QCoro::Task<void> dispose() override;
    // Whether received audio is played on a speaker of this machine.
    bool playing() const { return speaker_ != nullptr; }

Q_SIGNALS:
    void joinSettled();

private:
    friend class LoopbackLocalParticipant;
    friend class LoopbackRemoteParticipant;
    // Feeds it what a room server sends, without a socket (the fuzz target of the room's frames).
    friend struct LoopbackRoomProbe;
    void send(const nlohmann::ordered_json& message);
    void sendFrame(const QString& track, quint32 seq, qint64 capturedAt, const QByteArray& payload);
    void onText(const QString& text);
    void onBinary(const QByteArray& frame);
    void onClosed();
    LoopbackRemoteParticipant* addRemote(const nlohmann::ordered_json& description);
    void addPublication(LoopbackRemoteParticipant* p, const nlohmann::ordered_json& track);
    void publishCamera(LoopbackCameraTrack* track, bool muted);

    QWebSocket ws_;
    RoomState state_ = RoomState::disconnected;
    LoopbackLocalParticipant* local_ = nullptr;
    QList<LoopbackRemoteParticipant*> remotes_;
    QString refusal_;
    QString closeReason_;
    QTimer pingTimer_;
    // Opened with the first audio received; null without a speaker (the audio is only counted).
    std::unique_ptr<PcmSink> speaker_;
    bool speakerTried_ = false;
    bool disposed_ = false;
};

class LoopbackRoomClient : public RoomClient {
public:
    Room* createRoom(QObject* parent = nullptr) override;
    QCoro::Task<LocalCameraTrack*> createCameraTrack(CaptureOptions options) override;
    QCoro::Task<QList<VideoDevice>> videoInputs() override;
    // This machine's cameras, else "Loopback front camera" and "Loopback rear camera"; without
    // labels after a switch-off.
    static void setLabelled(bool labelled);
};

} // namespace qz
