#include "native/audio/voice_recorder.h"

#include <QAudioDevice>
#include <QAudioSource>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "clock.h"
#include "native/audio/aac_encoder.h"
#include "native/audio/mono_mixer.h"
#include "native/audio/sound_player.h"
#include "native/audio/sounds.h"
#include "runner/host_utils.h"

namespace qz {

// --- consent -------------------------------------------------------------------------------

namespace {
ConsentReader& Consent() {
    static ConsentReader reader;
    return reader;
}
} // namespace

bool ConsentAllowed(const QString& capability) {
    const ConsentReader& reader = Consent();
    return reader ? reader(capability) : true;
}

void SetConsentReader(ConsentReader reader) { Consent() = std::move(reader); }

// --- capture devices -----------------------------------------------------------------------

namespace {

class QtCaptureDevice final : public CaptureDevice {
public:
    QtCaptureDevice(QAudioDevice device, QAudioFormat format) : device_(std::move(device)), format_(format) {}
    ~QtCaptureDevice() override { stop(); }

    QAudioFormat format() const override { return format_; }

    bool start(QIODevice* sink) override {
        source_ = std::make_unique<QAudioSource>(device_, format_);
        source_->start(sink);
        return source_->error() == QAudio::NoError && source_->state() != QAudio::StoppedState;
    }

    void stop() override {
        if (source_) source_->stop();
        source_.reset();
    }

private:
    QAudioDevice device_;
    QAudioFormat format_;
    std::unique_ptr<QAudioSource> source_;
};

std::unique_ptr<CaptureDevice> DefaultCapture() {
    const QAudioDevice device = QMediaDevices::defaultAudioInput();
    if (device.isNull()) return nullptr;
    // The device's own format, so nothing is converted twice; 8-bit is widened by Qt.
    QAudioFormat format = device.preferredFormat();
    if (!format.isValid() || format.sampleFormat() == QAudioFormat::UInt8 || format.sampleFormat() == QAudioFormat::Unknown) {
        format.setSampleFormat(QAudioFormat::Int16);
        if (format.sampleRate() <= 0) format.setSampleRate(48000);
        if (format.channelCount() <= 0) format.setChannelCount(1);
    }
    return std::make_unique<QtCaptureDevice>(device, format);
}

// A steady tone in place of a microphone, delivered in real time as a device would: a voice
// message can be recorded, sent and played where the machine has no microphone, and tests never
// take hold of a real one.
class ToneCaptureDevice final : public CaptureDevice {
public:
    static constexpr int kRate = 48000;
    static constexpr double kPitch = 440.0;

    ToneCaptureDevice() {
        format_.setSampleFormat(QAudioFormat::Int16);
        format_.setSampleRate(kRate);
        format_.setChannelCount(1);
    }
    ~ToneCaptureDevice() override { stop(); }

    QAudioFormat format() const override { return format_; }

    // A device delivers from a thread of its own; the capture thread only waits for the stop.
    bool start(QIODevice* sink) override {
        running_ = true;
        try {
            feeder_ = std::thread([this, sink] { feed(sink); });
        } catch (const std::system_error&) {
            running_ = false;
            return false;
        }
        return true;
    }

    void stop() override {
        {
            const std::lock_guard lock(wakeLock_);
            running_ = false;
        }
        wake_.notify_all();
        if (feeder_.joinable()) feeder_.join();
    }

private:
    void feed(QIODevice* sink) {
        QElapsedTimer since;
        since.start();
        qint64 written = 0;
        std::vector<std::int16_t> block;
        for (;;) {
            {
                // A block every 20 ms, as a device delivers; a stop ends the wait at once.
                std::unique_lock lock(wakeLock_);
                if (wake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return !running_.load(); })) break;
            }
            const qint64 due = since.nsecsElapsed() * kRate / 1000000000;
            if (due <= written) continue;
            block.resize(std::size_t(due - written));
            for (std::size_t i = 0; i < block.size(); ++i) {
                const double phase = 2 * M_PI * kPitch * double(written + qint64(i)) / kRate;
                block[i] = std::int16_t(std::lround(std::sin(phase) * 9000));
            }
            written = due;
            sink->write(reinterpret_cast<const char*>(block.data()), qint64(block.size() * sizeof(std::int16_t)));
        }
    }

    QAudioFormat format_;
    std::atomic<bool> running_{false};
    std::mutex wakeLock_;
    std::condition_variable wake_;
    std::thread feeder_;
};

CaptureFactory& Factory() {
    static CaptureFactory factory;
    return factory;
}

// Captured PCM straight into the mixer and the encoder, on the capture thread.
class PcmSink final : public QIODevice {
public:
    PcmSink(MonoMixer& mixer, M4aWriter& writer, const std::atomic<bool>& stop, int frameBytes)
        : mixer_(mixer), writer_(writer), stop_(stop), frameBytes_(std::max(1, frameBytes)) {}

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        if (stop_.load() || size <= 0) return size;
        // Blocks need not end on a whole frame: the rest waits for the next block.
        carry_.append(data, size);
        const qsizetype whole = carry_.size() / frameBytes_ * frameBytes_;
        if (whole == 0) return size;
        samples_.clear();
        mixer_.mix(carry_.constData(), whole, samples_);
        carry_.remove(0, whole);
        if (!samples_.empty()) writer_.write(samples_.data(), samples_.size());
        return size;
    }

private:
    MonoMixer& mixer_;
    M4aWriter& writer_;
    const std::atomic<bool>& stop_;
    const int frameBytes_;
    QByteArray carry_;
    std::vector<std::int16_t> samples_;
};

// --- the recorder --------------------------------------------------------------------------

struct Recorder {
    ~Recorder() {
        // Every path joins or detaches first; this only guards against a missed one.
        if (worker.joinable()) worker.detach();
    }
    std::thread worker;
    std::atomic<bool> stop{false};
    // The capture thread's event loop while it waits for the stop, which ends it at once.
    std::mutex loopLock;
    QEventLoop* loop = nullptr;
    QString path;
    qint64 startMs = 0;
};

std::shared_ptr<Recorder>& Current() {
    static std::shared_ptr<Recorder> recorder;
    return recorder;
}

const QString kNotOpened = QStringLiteral("麦克风没有打开");

void Capture(const std::shared_ptr<std::promise<QString>>& started, const std::shared_ptr<Recorder>& rec,
             std::unique_ptr<CaptureDevice> device);

void CaptureThread(std::shared_ptr<std::promise<QString>> started, std::shared_ptr<Recorder> rec,
                   std::unique_ptr<CaptureDevice> device) {
    try {
        Capture(started, rec, std::move(device));
    } catch (const std::exception&) {
        // Before the start result this is a failed start; after it the file keeps what it has.
        try {
            started->set_value(kNotOpened);
        } catch (const std::future_error&) {
        }
    }
}

void Capture(const std::shared_ptr<std::promise<QString>>& started, const std::shared_ptr<Recorder>& rec,
             std::unique_ptr<CaptureDevice> device) {
    const QAudioFormat format = device->format();
    const bool isFloat = format.sampleFormat() == QAudioFormat::Float;
    const int bytes = format.bytesPerSample();
    const int channels = std::max(1, format.channelCount());
    const int rate = format.sampleRate();
    const bool layoutOk = isFloat ? bytes == 4 : (bytes == 2 || bytes == 3 || bytes == 4);
    if (rate <= 0 || !layoutOk) {
        started->set_value(kNotOpened);
        return;
    }
    const int outRate = OutputRateFor(rate);
    MonoMixer mixer;
    mixer.setup(isFloat, channels, bytes, double(rate) / outRate);
    M4aWriter writer;
    if (!writer.begin(rec->path, outRate)) {
        started->set_value(kNotOpened);
        return;
    }
    PcmSink sink(mixer, writer, rec->stop, channels * bytes);
    sink.open(QIODevice::WriteOnly);
    if (!device->start(&sink)) {
        device.reset();
        started->set_value(kNotOpened);
        return;
    }
    started->set_value(QString());

    // The stop wakes the loop (Discard): the release of the button waits for no timer.
    QEventLoop loop;
    {
        const std::lock_guard lock(rec->loopLock);
        rec->loop = &loop;
    }
    if (!rec->stop.load()) loop.exec();
    {
        const std::lock_guard lock(rec->loopLock);
        rec->loop = nullptr;
    }
    device->stop();
    device.reset();
    // Nothing captured: the file stays as it is, unfinished.
    if (writer.samplesWritten() > 0) writer.finish();
}

void Discard(std::shared_ptr<Recorder> rec, bool deleteFile) {
    rec->stop = true;
    {
        // A loop that has not started yet finds the flag before it waits.
        const std::lock_guard lock(rec->loopLock);
        if (rec->loop) QMetaObject::invokeMethod(rec->loop, &QEventLoop::quit, Qt::QueuedConnection);
    }
    if (rec->worker.joinable()) rec->worker.join();
    if (deleteFile) QFile::remove(rec->path);
}

} // namespace

void SetCaptureFactory(CaptureFactory factory) { Factory() = std::move(factory); }

bool Recording() { return Current() != nullptr; }

QString RecordingPath() { return Current() ? Current()->path : QString(); }

QString StartRecording() {
    if (!ConsentAllowed(QStringLiteral("microphone"))) return QStringLiteral("mic_denied");
    if (auto running = std::move(Current())) Discard(running, true);
    Current().reset();

    std::unique_ptr<CaptureDevice> device = Factory()              ? Factory()()
                                            : GeneratedMediaForced() ? std::make_unique<ToneCaptureDevice>()
                                                                     : DefaultCapture();
    if (!device) return QStringLiteral("没有找到麦克风");

    auto rec = std::make_shared<Recorder>();
    rec->path = PrivateTempFile(QStringLiteral("qz-"), QStringLiteral(".m4a"));
    if (rec->path.isEmpty()) return kNotOpened;
    auto started = std::make_shared<std::promise<QString>>();
    std::future<QString> result = started->get_future();
    try {
        rec->worker = std::thread(&CaptureThread, started, rec, std::move(device));
    } catch (const std::system_error&) {
        return kNotOpened;
    }
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // The worker finishes on its own; it finds the stop flag before it captures anything.
        rec->stop = true;
        rec->worker.detach();
        return kNotOpened;
    }
    const QString text = result.get();
    if (!text.isEmpty()) {
        Discard(rec, true);
        return text;
    }
    rec->startMs = Clock::monotonic();
    Current() = rec;
    return {};
}

Value StopRecording() {
    std::shared_ptr<Recorder> rec = std::move(Current());
    Current().reset();
    if (!rec) return Value::map({{"path", QString()}, {"seconds", Value::int64(1)}});
    const qint64 elapsed = std::max<qint64>(0, Clock::monotonic() - rec->startMs);
    const qint64 seconds = std::max<qint64>(1, (elapsed + 500) / 1000);
    Discard(rec, false); // the worker finishes the file; it stays for the app
    return Value::map({{"path", rec->path}, {"seconds", Value::int64(seconds)}});
}

void ShutdownAudio() {
    if (auto rec = std::move(Current())) Discard(rec, false);
    Current().reset();
    DropSoundPlayers();
}

} // namespace qz
