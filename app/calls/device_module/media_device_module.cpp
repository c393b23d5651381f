// The media device module: this machine's microphone, speaker and cameras through Qt Multimedia,
// behind the room client's MediaDevices. Loaded by mediaDevices() the first time a call asks for
// a device, so the app's start maps no media library.
//
// Calls carry 16-bit mono PCM at 48 kHz; a device that cannot take or give that format directly
// runs in its preferred one, converted here (channels mixed down or copied, the rate stepped by
// the nearest sample: speech survives it, and the call's format stays one).
#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QAudioSource>
#include <QCamera>
#include <QCameraDevice>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QMutex>
#include <QObject>
#include <QVideoFrame>
#include <QVideoSink>
#include <algorithm>
#include <cmath>
#include <vector>

#include "calls/media_devices.h"

namespace {

constexpr int kCallRate = 48000;
// 48000 / 50 is 960 samples, and at two bytes each a frame is 1920 bytes.
constexpr int kCallFrameBytes = kCallRate / 50 * 2;  // 20 ms of 16-bit mono

QAudioFormat callFormat() {
    QAudioFormat f;
    f.setSampleRate(kCallRate);
    f.setChannelCount(1);
    f.setSampleFormat(QAudioFormat::Int16);
    return f;
}

// The preferred format can differ in rate, channel count and sample type, so both users convert
// from format_ rather than assume the call's. They also test isValid() before starting.
QAudioFormat formatFor(const QAudioDevice& device) {
    const QAudioFormat want = callFormat();
    return device.isFormatSupported(want) ? want : device.preferredFormat();
}

// Brings a sample to the range -1 to 1. Unsigned 8-bit is centred on 128, so 0 gives -1 and 128
// gives 0. The 32-bit case divides as double, since a float holds only 24 significant bits. An
// unknown format reads as silence.
float sampleAt(const char* p, QAudioFormat::SampleFormat f) {
    switch (f) {
    case QAudioFormat::UInt8: return (float(quint8(*p)) - 128.f) / 128.f;
    case QAudioFormat::Int16: return float(*reinterpret_cast<const qint16*>(p)) / 32768.f;
    case QAudioFormat::Int32: return float(double(*reinterpret_cast<const qint32*>(p)) / 2147483648.0);
    case QAudioFormat::Float: return *reinterpret_cast<const float*>(p);
    default: return 0.f;
    }
}

void putSample(char* p, QAudioFormat::SampleFormat f, float v) {
    // Without the clamp a value such as 1.2 would become 39320, which does not fit in 16 bits and
    // would turn into a loud click.
    v = std::clamp(v, -1.f, 1.f);
    switch (f) {
    case QAudioFormat::UInt8: *reinterpret_cast<quint8*>(p) = quint8(std::lround(v * 127.f + 128.f)); break;
    case QAudioFormat::Int16: *reinterpret_cast<qint16*>(p) = qint16(std::lround(v * 32767.f)); break;
    case QAudioFormat::Int32: *reinterpret_cast<qint32*>(p) = qint32(std::lround(double(v) * 2147483647.0)); break;
    case QAudioFormat::Float: *reinterpret_cast<float*>(p) = v; break;
    default: break;
    }
}

// Nearest-sample rate stepping that keeps its place between buffers.
struct RateStep {
    // Where the next sample is taken, in input samples from the start of the coming buffer; the
    // fraction is kept so that rounding does not add up.
    double pos = 0;
    template <typename Take>
    void run(int count, double step, Take take) {
        // With step 2 and five samples this takes 0, 2 and 4 and leaves pos at 6; subtracting 5
        // makes the next buffer start at its sample 1. A step below 1 takes the same sample more
        // than once, which raises the rate.
        while (pos < count) {
            take(int(pos));
            pos += step;
        }
        pos -= count;
    }
};

// Turns whatever the input device delivers into 20 ms call frames and hands them to the callback.
// Reading is driven by readyRead; what does not fill a frame waits in pending_ for the next read.
class Microphone : public qz::MediaInput {
public:
    Microphone(const QAudioDevice& device, std::function<void(const QByteArray&)> frame)
        : format_(formatFor(device)), source_(device, format_), frame_(std::move(frame)) {
        io_ = format_.isValid() ? source_.start() : nullptr;
        if (io_) QObject::connect(io_, &QIODevice::readyRead, &relay_, [this] { pull(); });
    }
    ~Microphone() override {
        relay_.disconnect();
        // The signal is cut before the source stops, so that stopping cannot lead to another
        // pull() on an object being destroyed.
        if (io_) io_->disconnect(&relay_);
        source_.stop();
    }
    bool running() const { return io_ != nullptr; }

private:
    void pull() {
        const QByteArray raw = io_->readAll();
        const int bps = format_.bytesPerSample();
        const int channels = qMax(1, format_.channelCount());
        const int frames = bps > 0 ? int(raw.size() / (bps * channels)) : 0;
        const QAudioFormat::SampleFormat f = format_.sampleFormat();
        const char* data = raw.constData();
        // The step is device frames per call sample: 44100 / 48000 = 0.91875, so 441 frames give
        // about 480 samples.
        step_.run(frames, double(format_.sampleRate()) / kCallRate, [&](int i) {
            float sum = 0;
            // Channels are interleaved: in 16-bit stereo, frame 10 of channel 1 lies at byte (10 *
            // 2 + 1) * 2 = 42. The sum is divided by the channel count below, so two loud channels
            // do not overflow.
            for (int c = 0; c < channels; ++c) sum += sampleAt(data + (i * channels + c) * bps, f);
            const qint16 s = qint16(std::lround(std::clamp(sum / float(channels), -1.f, 1.f) * 32767.f));
            pending_.append(reinterpret_cast<const char*>(&s), 2);
        });
        // One read may complete several frames or none: 4000 pending bytes give two frames and
        // leave 160.
        while (pending_.size() >= kCallFrameBytes) {
            const QByteArray one = pending_.left(kCallFrameBytes);
            pending_.remove(0, kCallFrameBytes);
            frame_(one);
        }
    }

    // Has to stay declared before source_: members are initialised in this order, and source_ is
    // built from format_.
    QAudioFormat format_;
    QAudioSource source_;
    std::function<void(const QByteArray&)> frame_;
    QObject relay_;
    QIODevice* io_ = nullptr;
    QByteArray pending_;
    RateStep step_;
};

class Speaker : public qz::PcmSink {
public:
    explicit Speaker(const QAudioDevice& device) : format_(formatFor(device)), sink_(device, format_) {
        // A fifth of a second of room: enough to ride out a late packet, little enough to keep up.
        sink_.setBufferSize(format_.bytesForDuration(200000));
        io_ = format_.isValid() ? sink_.start() : nullptr;
    }
    ~Speaker() override { sink_.stop(); }
    bool running() const { return io_ != nullptr; }

    // Expects mono 16-bit samples at the call's rate. They go out unchanged if the device takes
    // that format; otherwise each is converted once and its bytes repeated for every channel.
    void play(const QByteArray& pcm) override {
        if (!io_) return;
        const int n = int(pcm.size() / 2);
        const auto* in = reinterpret_cast<const qint16*>(pcm.constData());
        QByteArray out;
        if (format_ == callFormat()) {
            out = pcm;
        } else {
            const int bps = format_.bytesPerSample();
            const int channels = qMax(1, format_.channelCount());
            const QAudioFormat::SampleFormat f = format_.sampleFormat();
            // The inverse of the microphone's step: call samples per device frame, so 48000 to
            // 44100 steps by about 1.088.
            step_.run(n, double(kCallRate) / qMax(1, format_.sampleRate()), [&](int i) {
                char one[8];
                putSample(one, f, float(in[i]) / 32768.f);
                for (int c = 0; c < channels; ++c) out.append(one, bps);
            });
        }
        // A packet that does not fit is dropped whole. Waiting would block the caller, and writing
        // a part would cut the sound at an arbitrary byte; dropping keeps the delay within the
        // buffer.
        if (sink_.bytesFree() < out.size()) return;
        io_->write(out);
    }

private:
    QAudioFormat format_;
    QAudioSink sink_;
    QIODevice* io_ = nullptr;
    RateStep step_;
};

// What passes between the thread the sink delivers frames on and the UI thread.
struct CameraMailbox {
    // Guards the three fields below. The mailbox is held by shared_ptr in the callbacks, so the
    // lock outlives the camera while a frame is still being delivered.
    QMutex lock;
    QImage latest;
    QObject* relay = nullptr;  // none once closing
    bool told = false;
};

class Camera : public qz::MediaInput {
public:
    Camera(const QCameraDevice& device, std::function<void(const QImage&)> frame)
        : mailbox_(std::make_shared<CameraMailbox>()), camera_(device), frame_(std::move(frame)) {
        mailbox_->relay = &relay_;
        session_.setCamera(&camera_);
        session_.setVideoSink(&sink_);
        // Direct: the conversion to an image runs on the thread that delivers the frame; only the
        // newest picture crosses to the UI thread, one notice at a time.
        frames_ = QObject::connect(
            &sink_, &QVideoSink::videoFrameChanged, &sink_,
            [mailbox = mailbox_, this](const QVideoFrame& f) {
                {
                    // An early look at relay saves a conversion when closing. The lock is let go
                    // before toImage(), so a slow conversion does not hold up the UI thread.
                    QMutexLocker hold(&mailbox->lock);
                    if (!mailbox->relay) return;
                }
                QImage img = f.toImage();
                if (img.isNull()) return;
                QMutexLocker hold(&mailbox->lock);
                // Replaces a picture not yet fetched: if three frames come before the UI thread
                // gets its turn, one notice is queued and only the third is shown.
                mailbox->latest = std::move(img);
                if (!mailbox->relay || mailbox->told) return;
                mailbox->told = true;
                QMetaObject::invokeMethod(
                    mailbox->relay,
                    [mailbox, this] {
                        QImage ready;
                        {
                            QMutexLocker hold(&mailbox->lock);
                            // Cleared under the same lock that takes the picture, so a later frame
                            // queues a notice of its own. The callback then runs with the lock
                            // released.
                            mailbox->told = false;
                            ready = std::exchange(mailbox->latest, {});
                        }
                        if (!ready.isNull()) frame_(ready);
                    },
                    Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        camera_.start();
    }
    ~Camera() override {
        QObject::disconnect(frames_);
        {
            // Taking the lock waits for a frame thread that is just queuing a notice; after this
            // none can be queued. Notices already queued to relay_ are dropped by Qt when it is
            // destroyed.
            QMutexLocker hold(&mailbox_->lock);
            mailbox_->relay = nullptr;
        }
        camera_.stop();
    }
    bool running() const { return camera_.error() == QCamera::NoError; }

private:
    std::shared_ptr<CameraMailbox> mailbox_;
    QObject relay_;
    QVideoSink sink_;
    QCamera camera_;
    // Declared after the sink and the camera it points to, so it is destroyed before them.
    QMediaCaptureSession session_;
    QMetaObject::Connection frames_;
    std::function<void(const QImage&)> frame_;
};

QList<qz::MediaDeviceInfo> audioList(const QList<QAudioDevice>& devices) {
    QList<qz::MediaDeviceInfo> out;
    for (const QAudioDevice& d : devices) out << qz::MediaDeviceInfo{QString::fromUtf8(d.id()), d.description(), false};
    return out;
}

class Devices : public qz::MediaDevices {
public:
    QList<qz::MediaDeviceInfo> audioInputs() override { return audioList(QMediaDevices::audioInputs()); }
    QList<qz::MediaDeviceInfo> audioOutputs() override { return audioList(QMediaDevices::audioOutputs()); }
    QList<qz::MediaDeviceInfo> cameras() override {
        QList<qz::MediaDeviceInfo> out;
        for (const QCameraDevice& c : QMediaDevices::videoInputs())
            out << qz::MediaDeviceInfo{QString::fromUtf8(c.id()), c.description(), c.position() == QCameraDevice::FrontFace};
        return out;
    }
    std::unique_ptr<qz::MediaInput> openMicrophone(std::function<void(const QByteArray&)> frame) override {
        const QAudioDevice device = QMediaDevices::defaultAudioInput();
        if (device.isNull()) return nullptr;
        auto mic = std::make_unique<Microphone>(device, std::move(frame));
        if (!mic->running()) return nullptr;
        return mic;
    }
    std::unique_ptr<qz::PcmSink> openSpeaker() override {
        const QAudioDevice device = QMediaDevices::defaultAudioOutput();
        if (device.isNull()) return nullptr;
        auto speaker = std::make_unique<Speaker>(device);
        if (!speaker->running()) return nullptr;
        return speaker;
    }
    std::unique_ptr<qz::MediaInput> openCamera(const QString& id, std::function<void(const QImage&)> frame) override {
        for (const QCameraDevice& c : QMediaDevices::videoInputs()) {
            if (QString::fromUtf8(c.id()) != id) continue;
            // The callback is moved inside the loop, yet only once: both paths after it return. A
            // camera already in error is closed by the unique_ptr on the way out.
            auto camera = std::make_unique<Camera>(c, std::move(frame));
            if (!camera->running()) return nullptr;
            return camera;
        }
        return nullptr;
    }
};

} // namespace

// C linkage keeps the exported name unmangled, so it can be looked up by that name. The object is
// built on the first call and belongs to the module: callers must not delete it.
extern "C" Q_DECL_EXPORT qz::MediaDevices* mivora_media_devices() {
    static Devices devices;
    return &devices;
}
