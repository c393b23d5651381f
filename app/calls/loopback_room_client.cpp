/*
 * Carries a call over one WebSocket: text messages hold JSON signalling, binary ones hold media
 * frames packed by loopwire. Camera pictures are coded as JPEG on worker threads and sound goes
 * out as PCM; where no device works, a painted picture and a tone stand in. Incoming frames are
 * matched to a publication by track ID and handed to the speaker or a picture decoder. IDs have
 * the form identity/mic or identity/cam, and the part before the slash finds the owner. Media
 * flows only after the room has answered "joined".
 */
#include "calls/loopback_room_client.h"

#include <QBuffer>
#include <QDateTime>
#include <QFutureWatcher>
#include <QPainter>
#include <QtMath>
#include <cmath>

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroSignal>

#include "calls/loopback_wire.h"

namespace qz {

using Json = nlohmann::ordered_json;

namespace {

constexpr int kSampleRate = 48000;
// 960 samples. sendTone() makes this many on each tick of a 20 ms timer, so the two have to change
// together or the tone runs too fast or too slow.
constexpr int kFrameSamples = kSampleRate / 50;  // 20 ms
const QString kFrontID = QStringLiteral("loopback-front");
const QString kRearID = QStringLiteral("loopback-rear");
bool gLabelled = true;

// A missing key and a value of another type both give an empty string, so callers need only the
// one test for a bad message.
QString str(const Json& j, const char* key) {
    const auto it = j.find(key);
    return it != j.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

qint64 nowMs() { return QDateTime::currentMSecsSinceEpoch(); }

// The JPEG of a picture, made smaller by scale (1: as it is) when the coded rate asks for it.
QByteArray codedJpeg(const QImage& picture, int quality, double scale) {
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    if (scale < 1.0) {
        // Both sides are scaled here, so the aspect ratio is ignored in the call below: 640x360 at
        // 0.75 becomes 480x270. The floor of 16 keeps a very small picture from shrinking to
        // nothing.
        const QSize smaller(qMax(16, qRound(picture.width() * scale)), qMax(16, qRound(picture.height() * scale)));
        picture.scaled(smaller, Qt::IgnoreAspectRatio, Qt::SmoothTransformation).save(&buf, "JPEG", quality);
    } else {
        picture.save(&buf, "JPEG", quality);
    }
    return jpeg;
}

// Runs on a worker: the identity's colour, a bar moving across the upper part (white from the
// front camera, black from the rear one) and the frame counter, coded as JPEG when somebody sends it.
LoopbackCapture paintLoopbackFrame(int width, int height, QColor colour, bool front, quint32 count, int jpegQuality, double scale) {
    LoopbackCapture out;
    out.capturedAt = nowMs();
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    const int bar = img.width() / 16;
    // The bottom quarter stays plain: a receiver checks the colour there.
    p.fillRect(int(count * 8 % quint32(qMax(1, img.width()))), 0, bar, img.height() * 3 / 4, front ? Qt::white : Qt::black);
    p.setPen(Qt::white);
    p.drawText(20, 40, QString::number(count));
    p.end();
    // Quality 0 means that nobody sends this frame: the picture is still made for the local view,
    // but not coded. Coding has to come before the image is moved out.
    if (jpegQuality > 0) out.jpeg = codedJpeg(img, jpegQuality, scale);
    out.image = std::move(img);
    return out;
}

} // namespace

namespace {
// FNV-1a of the identity's UTF-8: the same in every process (qHash is seeded per process), so
// both ends of a call agree on what a peer's tone and frames look like.
quint32 identityHash(const QString& identity) {
    quint32 h = 2166136261u;
    for (const char c : identity.toUtf8()) {
        // The cast matters where char is signed: a byte above 127 would otherwise be widened with
        // its sign and flip the upper 24 bits as well.
        h ^= quint8(c);
        h *= 16777619u;
    }
    return h;
}
} // namespace

// Ten pitches from 300 to 750 Hz, 50 Hz apart: a hash ending in the digit 7 gives 650 Hz.
double loopbackPitch(const QString& identity) { return 300.0 + double(identityHash(identity) % 10) * 50.0; }

// Dividing by 10 first drops the digit the pitch used, so colour and pitch vary separately. A hash
// of 12345 gives 550 Hz, and 1234 % 12 = 10 gives hue 300.
QColor loopbackColour(const QString& identity) { return QColor::fromHsv(int(identityHash(identity) / 10 % 12) * 30, 200, 220); }

// Counts sign changes, of which a sine has two per period. In a 20 ms frame each is worth 48000 /
// 1920 = 25 Hz, so 20 crossings read as 500 Hz. Fewer than two samples give 0.
double measurePitch(const QByteArray& pcm) {
    const int n = int(pcm.size() / 2);
    if (n < 2) return 0;
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if ((s[i - 1] < 0) != (s[i] < 0)) ++crossings;
    return crossings * double(kSampleRate) / (2.0 * n);
}

// Camera --------------------------------------------------------------------------------------

namespace {

// The devices to take media from, or null for the generated sources.
MediaDevices* cameraDevices() {
    MediaDevices* d = mediaDevices();
    // Devices without a camera count as none here, so the track takes its generated path from the
    // start.
    return d && !d->cameras().isEmpty() ? d : nullptr;
}

// Runs on a worker: a camera's picture at the capture size, coded as JPEG when somebody sends it.
LoopbackCapture codeDeviceFrame(QImage picture, qint64 capturedAt, int width, int height, int jpegQuality, double scale) {
    LoopbackCapture out;
    out.capturedAt = capturedAt;
    // Filled to the capture size, the overflow cut evenly off both sides.
    if (picture.size() != QSize(width, height)) {
        // For a 640x480 capture a 1920x1080 picture is first scaled to about 853x480; then 106
        // columns are cut off the left and the rest off the right.
        picture = picture.scaled(width, height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        picture = picture.copy((picture.width() - width) / 2, (picture.height() - height) / 2, width, height);
    }
    if (picture.format() != QImage::Format_RGB32) picture = picture.convertToFormat(QImage::Format_RGB32);
    if (jpegQuality > 0) out.jpeg = codedJpeg(picture, jpegQuality, scale);
    out.image = std::move(picture);
    return out;
}

} // namespace

LoopbackCameraTrack::LoopbackCameraTrack(CaptureOptions options, QObject* parent)
    : LocalCameraTrack(parent), options_(options), devices_(cameraDevices()), deviceID_(options.front ? kFrontID : kRearID) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, this, &LoopbackCameraTrack::tick);
    if (devices_) {
        // The camera on the asked side, else the first one.
        const QList<MediaDeviceInfo> cameras = devices_->cameras();
        deviceID_ = cameras.first().id;
        for (const MediaDeviceInfo& c : cameras)
            if (c.front == options.front) {
                deviceID_ = c.id;
                break;
            }
    }
}

// Does nothing on a track already running, so a track started for a preview can be published later
// without a restart. The first generated frame is made at once rather than after one timer
// interval.
void LoopbackCameraTrack::start() {
    if (disposed_ || running()) return;
    if (devices_) {
        openDevice();
        if (device_) return;
        // A camera that will not start leaves the call with generated frames rather than none.
        qWarning("mivora: camera %s did not start; generated frames instead", qPrintable(deviceID_));
    }
    timer_.start(1000 / qMax(1, options_.fps));
    tick();
}

void LoopbackCameraTrack::openDevice() {
    // The old device is closed before the next one opens. If opening fails, device_ stays null,
    // which is what start() tests.
    device_.reset();
    // The callback holds a guarded pointer, so a picture delivered after the track is gone is
    // ignored.
    QPointer<LoopbackCameraTrack> self(this);
    device_ = devices_->openCamera(deviceID_, [self](const QImage& picture) {
        if (self) self->onDeviceFrame(picture);
    });
}

void LoopbackCameraTrack::onDeviceFrame(const QImage& picture) {
    // A frame arriving while the previous one is still being coded is skipped.
    if (coding_ || disposed_ || !device_) return;
    // Lets one picture at a time be coded, so a slow worker lowers the frame rate instead of
    // building up a queue. code() clears it when the result arrives.
    coding_ = true;
    const bool wantJpeg = sendsThisFrame();
    // The settings are passed by value and the worker never touches the track. The time is taken
    // before coding, so the coding counts in the frame's age.
    code(QtConcurrent::run(codeDeviceFrame, picture, nowMs(), options_.width, options_.height, wantJpeg ? jpegQuality_ : 0, scale_));
}

bool LoopbackCameraTrack::sendsThisFrame() {
    // At a lowered rate only every rateDivisor_-th frame is sent; every one is still shown here.
    const bool turn = frameTurn_++ % quint32(rateDivisor_) == 0;
    return turn && receivers(SIGNAL(captured(QByteArray, qint64))) > 0;
}

void LoopbackCameraTrack::tick() {
    if (coding_) return;
    coding_ = true;
    const bool wantJpeg = sendsThisFrame();
    code(QtConcurrent::run(paintLoopbackFrame, options_.width, options_.height, loopbackColour(identity_), deviceID_ == kFrontID,
                           count_++, wantJpeg ? jpegQuality_ : 0, scale_));
}

// Brings a worker's result back to the track's thread, where the picture is stored, shown and
// sent. Both sources end here, so the rate is adapted in one place.
void LoopbackCameraTrack::code(QFuture<LoopbackCapture> made) {
    auto* watcher = new QFutureWatcher<LoopbackCapture>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Cleared before any return: if a result arriving after stop() left it set, the track
        // would never code again once restarted.
        coding_ = false;
        const LoopbackCapture made = watcher->result();
        watcher->deleteLater();
        if (disposed_ || !running()) return;
        frame_ = made.image;
        emit frameChanged();
        if (made.jpeg.isEmpty()) return;
        // The rate is judged from the frame just made, so a change applies from the next frame on.
        adaptRate(made.jpeg.size());
        emit captured(made.jpeg, made.capturedAt);
    });
    // Set only after the signal is connected, so a future that has already finished is still
    // reported.
    watcher->setFuture(made);
}

// The coded rate stays within the encoding limit. While frames at this rate would pass it, the
// quality steps down; at its floor the frames get smaller, and at their smallest fewer are sent
// (a detailed picture passes the limit even at the lowest quality). While they take less than
// half of it, the same steps are taken back in the opposite order.
void LoopbackCameraTrack::adaptRate(qsizetype jpegBytes) {
    // Bits per second at the present divisor: 20000 bytes at 30 frames a second with divisor 2
    // make 2400000. The widening to 64 bits comes first, so the product does not overflow an int.
    const qint64 bits = qint64(jpegBytes) * 8 * qMax(1, options_.fps) / rateDivisor_;
    if (bits > options_.maxBitrate) {
        if (jpegQuality_ > kLowestJpegQuality) jpegQuality_ = qMax(kLowestJpegQuality, jpegQuality_ - 10);
        else if (scale_ > kSmallestScale) scale_ = qMax(kSmallestScale, scale_ * 0.75);
        else if (rateDivisor_ < kMostRateDivisor) ++rateDivisor_;
    } else if (bits * 2 < options_.maxBitrate) {
        // Between half the limit and the limit nothing changes, which keeps the settings from
        // swinging. Going from divisor 2 to 1 doubles the rate, and from below half that still
        // fits.
        if (rateDivisor_ > 1) --rateDivisor_;
        else if (scale_ < 1.0) scale_ = qMin(1.0, scale_ / 0.75);
        else jpegQuality_ = qMin(kTopJpegQuality, jpegQuality_ + 5);
    }
}

QCoro::Task<void> LoopbackCameraTrack::switchToDevice(QString deviceID) {
    if (devices_) {
        bool known = false;
        for (const MediaDeviceInfo& c : devices_->cameras()) known = known || c.id == deviceID;
        if (!known) throw RoomException(QStringLiteral("no such camera"));
        deviceID_ = deviceID;
        // Only an open camera is reopened; otherwise the ID is kept for the next start(). An
        // unknown ID throws before anything has changed.
        if (device_) openDevice();
        co_return;
    }
    if (deviceID != kFrontID && deviceID != kRearID) throw RoomException(QStringLiteral("no such camera"));
    deviceID_ = deviceID;
    co_return;
}

QCoro::Task<void> LoopbackCameraTrack::switchToPosition(bool front) {
    if (devices_) {
        // The first camera on that side; without one the camera stays as it is.
        for (const MediaDeviceInfo& c : devices_->cameras())
            if (c.front == front) {
                // Asking for the side already in use leaves the running camera alone, so the
                // picture is not interrupted.
                if (c.id != deviceID_) {
                    deviceID_ = c.id;
                    if (device_) openDevice();
                }
                break;
            }
        co_return;
    }
    deviceID_ = front ? kFrontID : kRearID;
    co_return;
}

// Ends capture but keeps the chosen camera and the adapted rate, so start() can go on from there.
// A picture still being coded is dropped when it arrives, because the track no longer runs.
QCoro::Task<void> LoopbackCameraTrack::stop() {
    timer_.stop();
    device_.reset();
    co_return;
}

QCoro::Task<void> LoopbackCameraTrack::dispose() {
    timer_.stop();
    device_.reset();
    // Final, unlike stop(): start() refuses from now on. The object itself goes by deleteLater(),
    // so a caller inside one of its signals can still return through it.
    disposed_ = true;
    deleteLater();
    co_return;
}

// Keeps one waiting frame and overwrites it: if frames 2, 3 and 4 arrive while 1 is being decoded,
// 4 comes next. A slow decoder thus skips pictures instead of falling behind.
void LoopbackRemoteVideo::offer(QByteArray jpeg, qint64 capturedAt) {
    waiting_ = std::move(jpeg);
    waitingAt_ = capturedAt;
    if (!decoding_) decodeNext();
}

void LoopbackRemoteVideo::decodeNext() {
    if (waiting_.isEmpty()) return;
    decoding_ = true;
    const QByteArray jpeg = std::exchange(waiting_, {});
    // Copied now, because offer() may overwrite waitingAt_ while this frame is still being
    // decoded.
    const qint64 at = waitingAt_;
    auto* watcher = new QFutureWatcher<QImage>(this);
    QObject::connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, at] {
        decoding_ = false;
        QImage img = watcher->result();
        watcher->deleteLater();
        // A frame that is not a JPEG is skipped; the next one may be fine.
        if (!img.isNull()) {
            frame_ = std::move(img);
            capturedAt_ = at;
            ++shown_;
            emit frameChanged();
        }
        // Goes on with whatever arrived in the meantime, also after a bad frame; with nothing
        // waiting the chain ends until the next offer().
        decodeNext();
    });
    watcher->setFuture(QtConcurrent::run([jpeg] {
        QImage img;
        img.loadFromData(jpeg, "JPEG");
        return img;
    }));
}

// Local participant ----------------------------------------------------------------------------

LoopbackLocalParticipant::LoopbackLocalParticipant(LoopbackRoom& room) : LocalParticipant(&room), room_(room) {
    toneTimer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&toneTimer_, &QTimer::timeout, this, &LoopbackLocalParticipant::sendTone);
}

QList<TrackPublication> LoopbackLocalParticipant::publications() const {
    QList<TrackPublication> out;
    if (micPublished_) out << TrackPublication{identity_ + QStringLiteral("/mic"), TrackKind::audio, micMuted_, true, {}};
    if (camPublished_) out << TrackPublication{identity_ + QStringLiteral("/cam"), TrackKind::video, camMuted_, true, QPointer<VideoTrack>(camera_.data())};
    return out;
}

void LoopbackLocalParticipant::startMicrophone() {
    // Stopping first makes sure that the tone and a device never send at the same time.
    stopMicrophone();
    MediaDevices* devices = mediaDevices();
    if (devices && !devices->audioInputs().isEmpty()) {
        QPointer<LoopbackLocalParticipant> self(this);
        mic_ = devices->openMicrophone([self](const QByteArray& pcm) {
            if (self) self->sendPcm(pcm);
        });
    }
    // Covers a missing device list, a list without inputs and a microphone that would not open.
    if (!mic_) toneTimer_.start(20);
}

void LoopbackLocalParticipant::stopMicrophone() {
    toneTimer_.stop();
    mic_.reset();
}

void LoopbackLocalParticipant::sendTone() {
    if (micMuted_) return;
    QByteArray pcm(kFrameSamples * 2, Qt::Uninitialized);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    // The angle per sample: at 500 Hz it is 2π * 500 / 48000, about 0.065. phase_ counts samples
    // across calls, so the wave runs on without a jump at the frame edges, which would add false
    // crossings to the measured pitch.
    const double step = 2 * M_PI * loopbackPitch(identity_) / kSampleRate;
    for (int i = 0; i < kFrameSamples; ++i) s[i] = qint16(8000 * std::sin(step * double(phase_ + i)));
    phase_ += kFrameSamples;
    sendPcm(pcm);
}

void LoopbackLocalParticipant::sendPcm(const QByteArray& pcm) {
    // Needed although sendTone() checks too: a real microphone keeps running while muted, and its
    // frames are stopped here.
    if (micMuted_) return;
    room_.sendFrame(identity_ + QStringLiteral("/mic"), audioSeq_++, nowMs(), pcm);
}

// The first switch-on publishes the track and starts the source; after that the track stays
// published and only the mute flag changes. Switching off before any publication does nothing.
QCoro::Task<void> LoopbackLocalParticipant::setMicrophoneEnabled(bool on) {
    if (room_.state_ != RoomState::connected) throw RoomException(QStringLiteral("not connected"));
    if (!micPublished_) {
        if (!on) co_return;
        micPublished_ = true;
        micMuted_ = false;
        // Sent before the source starts, so the room knows the track before its first frame.
        // Publishing uses the short name, while the mute message below needs the full track ID.
        room_.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}, {"muted", false}});
        startMicrophone();
        emit room_.localTrackPublished(identity_ + QStringLiteral("/mic"));
        co_return;
    }
    if (micMuted_ == !on) co_return;
    micMuted_ = !on;
    room_.send({{"type", "mute"}, {"track", (identity_ + QStringLiteral("/mic")).toStdString()}, {"muted", micMuted_}});
    emit (on ? room_.trackUnmuted(this, identity_ + QStringLiteral("/mic")) : room_.trackMuted(this, identity_ + QStringLiteral("/mic")));
}

QCoro::Task<void> LoopbackLocalParticipant::setCameraEnabled(bool on, std::optional<CaptureOptions> options) {
    if (room_.state_ != RoomState::connected) throw RoomException(QStringLiteral("not connected"));
    // Remembered for a later publication; a track that already exists keeps the options it was
    // made with.
    if (options) lastCapture_ = *options;
    if (!camPublished_) {
        if (!on) co_return;
        auto* track = new LoopbackCameraTrack(lastCapture_, this);
        room_.publishCamera(track, false);
        co_return;
    }
    if (camMuted_ == !on) co_return;
    camMuted_ = !on;
    // Muting really stops the camera, where the microphone only goes silent. The flag is already
    // set, so a frame finishing meanwhile is not sent.
    if (camera_) {
        if (on) camera_->start();
        else co_await camera_->stop();
    }
    room_.send({{"type", "mute"}, {"track", (identity_ + QStringLiteral("/cam")).toStdString()}, {"muted", camMuted_}});
    emit (on ? room_.trackUnmuted(this, identity_ + QStringLiteral("/cam")) : room_.trackMuted(this, identity_ + QStringLiteral("/cam")));
}

QCoro::Task<void> LoopbackLocalParticipant::setAttributes(QMap<QString, QString> attributes) {
    if (room_.state_ != RoomState::connected) throw RoomException(QStringLiteral("not connected"));
    // Replaces the whole set: the receiving side clears its copy before filling it, so an
    // attribute left out here is gone there too.
    attributes_ = attributes;
    Json a = Json::object();
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it) a[it.key().toStdString()] = it.value().toStdString();
    room_.send({{"type", "attributes"}, {"attributes", a}});
    co_return;
}

// Remote participant ---------------------------------------------------------------------------

LoopbackRemoteParticipant::LoopbackRemoteParticipant(LoopbackRoom& room, QString identity)
    : RemoteParticipant(&room), room_(room), identity_(std::move(identity)) {}

// The pointer leads into publications_ and holds only until that list changes.
TrackPublication* LoopbackRemoteParticipant::find(const QString& sid) {
    for (TrackPublication& p : publications_)
        if (p.sid == sid) return &p;
    return nullptr;
}

// Only asks. The flag is set when the room answers with "subscribed", which also creates the video
// and emits the signal.
QCoro::Task<void> LoopbackRemoteParticipant::subscribe(QString sid) {
    TrackPublication* p = find(sid);
    if (!p) throw RoomException(QStringLiteral("no such track"));
    if (p->subscribed) co_return;
    room_.send({{"type", "subscribe"}, {"track", sid.toStdString()}, {"on", true}});
}

// Room -----------------------------------------------------------------------------------------

LoopbackRoom::LoopbackRoom(QObject* parent) : Room(parent) {
    local_ = new LoopbackLocalParticipant(*this);
    QObject::connect(&ws_, &QWebSocket::textMessageReceived, this, &LoopbackRoom::onText);
    QObject::connect(&ws_, &QWebSocket::binaryMessageReceived, this, &LoopbackRoom::onBinary);
    QObject::connect(&ws_, &QWebSocket::disconnected, this, &LoopbackRoom::onClosed);
    // Pings keep this side's quality up in the room's eyes.
    QObject::connect(&pingTimer_, &QTimer::timeout, this, [this] { send({{"type", "ping"}}); });
}

LoopbackRoom::~LoopbackRoom() {
    // Aborting can emit disconnected(), and onClosed() must not run on a room half destroyed.
    ws_.disconnect(this);
    ws_.abort();
}

QList<RemoteParticipant*> LoopbackRoom::remoteParticipants() const {
    QList<RemoteParticipant*> out;
    for (auto* r : remotes_) out << r;
    return out;
}

RemoteParticipant* LoopbackRoom::remoteParticipant(const QString& identity) const {
    for (auto* r : remotes_)
        if (r->identity() == identity) return r;
    return nullptr;
}

// A message for a socket that is not open is dropped without an error, so the ping timer and the
// closing paths may call this at any time.
void LoopbackRoom::send(const Json& message) {
    if (ws_.state() == QAbstractSocket::ConnectedState) ws_.sendTextMessage(QString::fromStdString(message.dump()));
}

void LoopbackRoom::sendFrame(const QString& track, quint32 seq, qint64 capturedAt, const QByteArray& payload) {
    if (state_ == RoomState::connected) ws_.sendBinaryMessage(loopwire::encode(track, seq, capturedAt, payload));
}

// Opens the socket, joins, then publishes the microphone and after it the camera. The room may be
// destroyed or closed during each wait, so self and the state are tested again before going on.
QCoro::Task<void> LoopbackRoom::connect(QString url, QString token, ConnectOptions options) {
    if (state_ != RoomState::disconnected || disposed_) throw RoomException(QStringLiteral("room already used"));
    state_ = RoomState::connecting;
    QPointer<LoopbackRoom> self(this);
    QPointer<LoopbackCameraTrack> given = qobject_cast<LoopbackCameraTrack*>(options.cameraTrack.data());
    auto opened = QObject::connect(&ws_, &QWebSocket::connected, this, [this, token] { send({{"type", "join"}, {"token", token.toStdString()}}); });
    ws_.open(QUrl(url));
    // Settled by "joined", "refused" or the socket closing.
    co_await qCoro(this, &LoopbackRoom::joinSettled);
    if (!self) co_return;
    // The join message belongs to this attempt; left connected, it would be sent again with the
    // old token if the socket were opened once more.
    QObject::disconnect(opened);
    if (state_ != RoomState::connected) {
        state_ = RoomState::disconnected;
        throw RoomException(refusal_.isEmpty() ? QStringLiteral("room not reachable") : refusal_);
    }
    pingTimer_.start(1000);
    if (options.microphone) co_await local_->setMicrophoneEnabled(true);
    if (!self || state_ != RoomState::connected) co_return;
    if (options.camera) {
        if (given && !given->disposed()) {
            // A track made beforehand has no parent; from here on the local participant owns it.
            // One that was disposed or deleted while joining is replaced by a fresh track.
            given->setParent(local_);
            publishCamera(given, false);
        } else {
            const std::optional<CaptureOptions> capture = CaptureOptions{};
            co_await local_->setCameraEnabled(true, capture);
        }
    }
}

void LoopbackRoom::publishCamera(LoopbackCameraTrack* track, bool muted) {
    local_->camera_ = track;
    local_->camPublished_ = true;
    local_->camMuted_ = muted;
    track->setIdentity(local_->identity_);
    const QString sid = local_->identity_ + QStringLiteral("/cam");
    // Connected before start(), since sendsThisFrame() codes a JPEG only if captured() has a
    // receiver. The identity is set earlier for a like reason: it decides the colour of the first
    // painted frame.
    QObject::connect(track, &LoopbackCameraTrack::captured, this, [this, sid](const QByteArray& jpeg, qint64 at) {
        if (!local_->camMuted_) sendFrame(sid, local_->videoSeq_++, at, jpeg);
    });
    send({{"type", "publish"}, {"track", "cam"}, {"kind", "video"}, {"muted", muted}});
    track->start();
    emit localTrackPublished(sid);
}

LoopbackRemoteParticipant* LoopbackRoom::addRemote(const Json& d) {
    const QString identity = str(d, "identity");
    // A peer without an identity or already known is refused with null, so participantConnected is
    // not emitted twice for the same one.
    if (identity.isEmpty() || remoteParticipant(identity)) return nullptr;
    auto* p = new LoopbackRemoteParticipant(*this, identity);
    if (d.contains("attributes") && d["attributes"].is_object())
        for (auto& [k, v] : d["attributes"].items())
            if (v.is_string()) p->attributes_[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
    p->quality_ = qualityFromName(str(d, "quality"));
    remotes_ << p;
    if (d.contains("tracks") && d["tracks"].is_array())
        for (const Json& t : d["tracks"]) addPublication(p, t);
    return p;
}

void LoopbackRoom::addPublication(LoopbackRemoteParticipant* p, const Json& t) {
    if (!t.is_object()) return;
    TrackPublication pub;
    pub.sid = str(t, "track");
    // A repeated announcement is ignored, so a track listed at joining and announced again stays
    // one publication and keeps its subscription.
    if (pub.sid.isEmpty() || p->find(pub.sid)) return;
    pub.kind = str(t, "kind") == QLatin1String("video") ? TrackKind::video : TrackKind::audio;
    pub.muted = t.value("muted", false);
    p->publications_ << pub;
}

void LoopbackRoom::onText(const QString& text) {
    // With exceptions switched off, broken JSON gives a discarded value, which is not an object
    // and ends at the next test.
    const Json msg = Json::parse(text.toStdString(), nullptr, false);
    if (!msg.is_object()) return;
    const QString type = str(msg, "type");
    if (type == QLatin1String("joined")) {
        local_->identity_ = str(msg, "identity");
        state_ = RoomState::connected;
        if (msg.contains("participants") && msg["participants"].is_array())
            for (const Json& d : msg["participants"]) addRemote(d);
        // Like room clients by default, everything published is subscribed to at once.
        for (auto* r : remotes_)
            for (const TrackPublication& p : r->publications_) send({{"type", "subscribe"}, {"track", p.sid.toStdString()}, {"on", true}});
        // Emitted last, so that connect() resumes with the identity, the state and the
        // participants already in place.
        emit joinSettled();
        return;
    }
    if (type == QLatin1String("refused")) {
        refusal_ = str(msg, "reason");
        return;  // the socket closes next
    }
    if (type == QLatin1String("closed")) {
        closeReason_ = str(msg, "reason");
        return;
    }
    // Null for an unknown peer, which the branches below test for. The cast holds because
    // addRemote() puts only this class into remotes_.
    auto* who = static_cast<LoopbackRemoteParticipant*>(remoteParticipant(str(msg, "identity")));
    if (type == QLatin1String("participantConnected")) {
        if (auto* p = addRemote(msg.value("participant", Json::object()))) emit participantConnected(p);
    } else if (type == QLatin1String("participantDisconnected") && who) {
        // Taken off the list before the signal but deleted only later, so listeners can still read
        // the participant while a lookup no longer finds it.
        remotes_.removeAll(who);
        emit participantDisconnected(who);
        who->deleteLater();
    } else if (type == QLatin1String("trackPublished") && who) {
        addPublication(who, msg.value("track", Json::object()));
        send({{"type", "subscribe"}, {"track", str(msg.value("track", Json::object()), "track").toStdString()}, {"on", true}});
        emit trackPublished(who, str(msg.value("track", Json::object()), "track"));
    } else if (type == QLatin1String("trackUnpublished") && who) {
        const QString sid = str(msg, "track");
        if (TrackPublication* pub = who->find(sid)) {
            // Kept aside because the entry is erased before the signal goes out, and pub must not
            // be used after that.
            const bool was = pub->subscribed;
            if (pub->video) pub->video->deleteLater();
            who->publications_.removeIf([&](const TrackPublication& x) { return x.sid == sid; });
            if (was) emit trackUnsubscribed(who, sid);
        }
    } else if (type == QLatin1String("trackMuted") && who) {
        const QString sid = str(msg, "track");
        if (TrackPublication* pub = who->find(sid)) {
            pub->muted = msg.value("muted", false);
            emit (pub->muted ? trackMuted(who, sid) : trackUnmuted(who, sid));
        }
    } else if (type == QLatin1String("attributesChanged") && who) {
        who->attributes_.clear();
        if (msg.contains("attributes") && msg["attributes"].is_object())
            for (auto& [k, v] : msg["attributes"].items())
                if (v.is_string()) who->attributes_[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
        emit attributesChanged(who);
    } else if (type == QLatin1String("subscribed")) {
        const QString sid = str(msg, "track");
        auto* owner = static_cast<LoopbackRemoteParticipant*>(remoteParticipant(sid.section(u'/', 0, 0)));
        TrackPublication* pub = owner ? owner->find(sid) : nullptr;
        // A repeated answer changes nothing, so a second decoder is not created. A message without
        // "on" counts as a subscription.
        if (!pub || pub->subscribed == msg.value("on", true)) return;
        pub->subscribed = msg.value("on", true);
        if (pub->subscribed && pub->kind == TrackKind::video) pub->video = new LoopbackRemoteVideo(owner);
        if (pub->subscribed) emit trackSubscribed(owner, sid);
        else emit trackUnsubscribed(owner, sid);
    } else if (type == QLatin1String("quality") && msg.contains("qualities") && msg["qualities"].is_object()) {
        for (auto& [k, v] : msg["qualities"].items()) {
            const QString identity = QString::fromStdString(k);
            const ConnectionQuality q = qualityFromName(v.is_string() ? QString::fromStdString(v.get<std::string>()) : QString());
            if (identity == local_->identity_) {
                local_->quality_ = q;
                emit qualityChanged(local_, q);
            } else if (auto* r = static_cast<LoopbackRemoteParticipant*>(remoteParticipant(identity))) {
                r->quality_ = q;
                emit qualityChanged(r, q);
            }
        }
    }
}

// Frames that cannot be decoded, belong to no known track or come without a subscription are
// dropped silently.
void LoopbackRoom::onBinary(const QByteArray& bytes) {
    std::optional<loopwire::MediaFrame> f = loopwire::decode(bytes);
    if (!f) return;
    auto* owner = static_cast<LoopbackRemoteParticipant*>(remoteParticipant(f->track.section(u'/', 0, 0)));
    TrackPublication* pub = owner ? owner->find(f->track) : nullptr;
    if (!pub || !pub->subscribed) return;
    if (pub->kind == TrackKind::audio) {
        ++owner->audioFrames_;
        owner->lastPitch_ = measurePitch(f->payload);
        if (!speakerTried_) {
            // Set before trying, so a machine without a working speaker is asked once per room and
            // not for each of the 50 frames a second.
            speakerTried_ = true;
            MediaDevices* devices = mediaDevices();
            if (devices && !devices->audioOutputs().isEmpty()) speaker_ = devices->openSpeaker();
        }
        if (speaker_) speaker_->play(f->payload);
        return;
    }
    if (auto* video = qobject_cast<LoopbackRemoteVideo*>(pub->video.data())) video->offer(std::move(f->payload), f->capturedAt);
}

// Reached from the socket's signal and directly from disconnect(). The second run finds the state
// already disconnected and emits nothing, so listeners hear of the end once.
void LoopbackRoom::onClosed() {
    pingTimer_.stop();
    local_->stopMicrophone();
    speaker_.reset();
    // The task is not awaited, but a QCoro task starts at once, and stop() has nothing to wait
    // for, so the camera is off when this line is done.
    if (local_->camera_) local_->camera_->stop();
    const RoomState was = state_;
    state_ = RoomState::disconnected;
    if (was == RoomState::connecting) {
        // Wakes connect(), which finds the state not connected and throws with the room's refusal,
        // if one came.
        emit joinSettled();
        return;
    }
    if (was == RoomState::connected) emit disconnected(closeReason_);
}

QCoro::Task<void> LoopbackRoom::disconnect() {
    if (state_ == RoomState::disconnected) co_return;
    send({{"type", "leave"}});
    ws_.close();
    // Called directly, so devices and state are settled without waiting for the other end to
    // finish closing the socket.
    onClosed();
}

QCoro::Task<void> LoopbackRoom::dispose() {
    disposed_ = true;
    pingTimer_.stop();
    local_->stopMicrophone();
    speaker_.reset();
    // The socket's signals are cut before the abort, so disposing emits neither disconnected() nor
    // joinSettled().
    ws_.disconnect(this);
    ws_.abort();
    state_ = RoomState::disconnected;
    deleteLater();
    co_return;
}

// Client ---------------------------------------------------------------------------------------

Room* LoopbackRoomClient::createRoom(QObject* parent) { return new LoopbackRoom(parent); }

QCoro::Task<LocalCameraTrack*> LoopbackRoomClient::createCameraTrack(CaptureOptions options) {
    // Made without a parent: the caller holds it until connect() takes it over. Until it is
    // published nothing listens to captured(), so its frames are shown but not coded.
    auto* track = new LoopbackCameraTrack(options);
    track->start();
    co_return track;
}

QCoro::Task<QList<VideoDevice>> LoopbackRoomClient::videoInputs() {
    // Built in a local: a co_return naming the shared IDs would move them away (GCC 12).
    QList<VideoDevice> devices;
    if (MediaDevices* real = cameraDevices()) {
        for (const MediaDeviceInfo& c : real->cameras()) devices.append(VideoDevice{c.id, gLabelled ? c.label : QString()});
        co_return devices;
    }
    devices.append(VideoDevice{QString(kFrontID), gLabelled ? QStringLiteral("Loopback front camera") : QString()});
    devices.append(VideoDevice{QString(kRearID), gLabelled ? QStringLiteral("Loopback rear camera") : QString()});
    co_return devices;
}

// One flag for the whole process: it affects every client from the next videoInputs() on, blanking
// the labels but leaving the IDs.
void LoopbackRoomClient::setLabelled(bool labelled) { gLabelled = labelled; }

} // namespace qz
