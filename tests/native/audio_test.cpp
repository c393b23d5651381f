/*
 * Checks the path of a voice recording from raw device bytes to an AAC file, in two stages. The
 * first feeds hand-made PCM to the mono mixer and compares the 16-bit samples that come out. The
 * second runs the recorder against a scripted device that hands over a sine tone, then probes the
 * m4a file it leaves. The device factory, the consent reader and the running recording are state
 * shared by the whole process, so they are reset around each recorder test. A start answers an
 * empty string on success and an error text otherwise.
 */
#include "qz_test.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QDir>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <future>

#include "clock.h"
#include "media_fixtures.h"
#include "native/audio/aac_encoder.h"
#include "native/audio/mono_mixer.h"
#include "native/audio/voice_recorder.h"
#include "runner/host_utils.h"

using namespace qz;
using namespace qz::test;

namespace {

QByteArray Int16s(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v) {
        const auto s = std::int16_t(x);
        b.append(reinterpret_cast<const char*>(&s), 2);
    }
    return b;
}

QByteArray Floats(std::initializer_list<float> v) {
    QByteArray b;
    for (float x : v) b.append(reinterpret_cast<const char*>(&x), 4);
    return b;
}

// Packs the low three bytes of each value, lowest first, which drops the sign extension: -0x400000
// becomes 00 00 C0.
QByteArray Int24s(std::initializer_list<int> v) {
    QByteArray b;
    for (int x : v) {
        b.append(char(x & 0xff));
        b.append(char((x >> 8) & 0xff));
        b.append(char((x >> 16) & 0xff));
    }
    return b;
}

QByteArray Int32s(std::initializer_list<qint64> v) {
    QByteArray b;
    for (qint64 x : v) {
        const auto s = std::int32_t(x);
        b.append(reinterpret_cast<const char*>(&s), 4);
    }
    return b;
}

// The output vector is new on each call, so its size counts this block alone, while the position
// between blocks stays in the mixer passed in.
std::vector<std::int16_t> Mix(MonoMixer& m, const QByteArray& bytes) {
    std::vector<std::int16_t> out;
    m.mix(bytes.constData(), bytes.size(), out);
    return out;
}

// A sine tone as interleaved PCM in the given format.
QByteArray Tone(const QAudioFormat& f, double seconds) {
    // The count is cut to whole frames: 1.5 s at 16000 gives 24000 frames, or 96000 bytes of
    // 16-bit stereo. A length or rate of 0 gives an empty array, and the loop that divides by the
    // rate never runs.
    const int frames = int(f.sampleRate() * seconds);
    QByteArray b;
    b.reserve(qsizetype(frames) * f.bytesPerFrame());
    for (int i = 0; i < frames; ++i) {
        // Half of full scale. All channels get this same value, so their mean is the tone itself
        // and nothing cancels in the mix to mono.
        const double v = 0.5 * std::sin(2 * M_PI * 440 * i / f.sampleRate());
        for (int c = 0; c < f.channelCount(); ++c) {
            if (f.sampleFormat() == QAudioFormat::Float) {
                const float x = float(v);
                b.append(reinterpret_cast<const char*>(&x), 4);
            } else if (f.sampleFormat() == QAudioFormat::Int32) {
                const auto x = std::int32_t(v * 2147483647.0);
                b.append(reinterpret_cast<const char*>(&x), 4);
            } else {
                const auto x = std::int16_t(v * 32767);
                b.append(reinterpret_cast<const char*>(&x), 2);
            }
        }
    }
    return b;
}

QAudioFormat Format(int rate, int channels, QAudioFormat::SampleFormat sample) {
    QAudioFormat f;
    f.setSampleRate(rate);
    f.setChannelCount(channels);
    f.setSampleFormat(sample);
    return f;
}

// A capture device that delivers a fixed stretch of tone as soon as it starts.
class FakeCapture : public CaptureDevice {
public:
    // What the device should do. Callers fill it with designated initializers, so they must name
    // the fields in this order.
    struct Script {
        QAudioFormat format = Format(16000, 2, QAudioFormat::Int16);
        double seconds = 1.0;
        bool failStart = false;
        // A shared future because the script is copied into the factory and again into each
        // device, and a plain future cannot be copied.
        std::shared_future<void> holdStart = {}; // when valid, start() waits for it
    };
    explicit FakeCapture(Script s) : s_(std::move(s)) {}
    QAudioFormat format() const override { return s_.format; }
    // Writes the whole tone before it returns, so a test can stop right after a successful start
    // and still expect the full length in the file. The hold comes first, so a device can be both
    // slow and failing.
    bool start(QIODevice* sink) override {
        if (s_.holdStart.valid()) s_.holdStart.wait();
        if (s_.failStart) return false;
        const QByteArray pcm = Tone(s_.format, s_.seconds);
        // In blocks that do not end on a frame, as real devices may deliver.
        for (qsizetype at = 0; at < pcm.size(); at += 1001) sink->write(pcm.constData() + at, std::min<qsizetype>(1001, pcm.size() - at));
        return true;
    }
    // Nothing is delivered after start() returns, so there is nothing to end here.
    void stop() override {}

private:
    Script s_;
};

void UseFake(FakeCapture::Script s) {
    // The lambda keeps its own copy of the script and builds a new device on each call, so one
    // setup serves a test that starts twice.
    SetCaptureFactory([s] { return std::make_unique<FakeCapture>(s); });
}

} // namespace

class MonoMixerTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void fullScale_data();
    void fullScale();
    void ratios_data();
    void ratios();
    void joinsBlocks();
    void partialFrames();
    void outputRates();
};

// Integer samples are scaled by 32767/32768 and rounded, so 32767 gives 32766 and -32768 gives
// -32767. Half scale is 16383.5, which rounds away from zero to 16384 or -16384. The stereo mean
// of 0.5 and 0 is 0.25, and 8191.75 rounds to 8192.
void MonoMixerTest::fullScale_data() {
    QTest::addColumn<bool>("isFloat");
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("16-bit extremes") << false << 1 << 2 << Int16s({32767, -32768, 0}) << QList<int>{32766, -32767, 0};
    QTest::newRow("24-bit half scale") << false << 1 << 3 << Int24s({0x400000, -0x400000}) << QList<int>{16384, -16384};
    QTest::newRow("32-bit half scale") << false << 1 << 4 << Int32s({0x40000000}) << QList<int>{16384};
    QTest::newRow("float half") << true << 1 << 4 << Floats({0.5f, -0.5f}) << QList<int>{16384, -16384};
    // The limits are those of the 16-bit result, not of the input: limiting -3.0 to -1.0 before
    // scaling would give -32767 instead of -32768.
    QTest::newRow("float beyond full scale is clamped") << true << 1 << 4 << Floats({3.0f, -3.0f}) << QList<int>{32767, -32768};
    QTest::newRow("opposite stereo is silence") << false << 2 << 2 << Int16s({20000, -20000, -1000, 1000}) << QList<int>{0, 0};
    QTest::newRow("stereo mean") << true << 2 << 4 << Floats({0.5f, 0.0f}) << QList<int>{8192};
}

void MonoMixerTest::fullScale() {
    QFETCH(bool, isFloat);
    QFETCH(int, channels);
    QFETCH(int, bytes);
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, expected);
    MonoMixer m;
    // The last argument is the number of input frames per output sample; 1.0 keeps the rate, so
    // only scaling and mixing are tested.
    m.setup(isFloat, channels, bytes, 1.0);
    const auto out = Mix(m, input);
    QCOMPARE(QList<int>(out.begin(), out.end()), expected);
}

void MonoMixerTest::ratios_data() {
    QTest::addColumn<int>("inputRate");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QList<int>>("expected");
    // 96000 -> 48000: every second frame.
    QTest::newRow("96000 halves") << 96000 << Int16s({0, 100, 200, 300, 400, 500, 600, 700}) << QList<int>{0, 200, 400, 600};
    // 16000 -> 48000: two points between each pair, the last repeated at the block's end.
    QTest::newRow("16000 triples") << 16000 << Int16s({0, 3000, 6000}) << QList<int>{0, 1000, 2000, 3000, 4000, 5000, 6000};
    QTest::newRow("44100 is written as is") << 44100 << Int16s({1, 2, 3}) << QList<int>{1, 2, 3};
}

void MonoMixerTest::ratios() {
    QFETCH(int, inputRate);
    QFETCH(QByteArray, input);
    QFETCH(QList<int>, expected);
    MonoMixer m;
    // Input rate over output rate is the step through the input: 96000 gives 2.0, 16000 gives 1/3
    // and 44100 gives 1.0.
    m.setup(false, 1, 2, double(inputRate) / OutputRateFor(inputRate));
    const auto out = Mix(m, input);
    QList<int> got(out.begin(), out.end());
    // Must come before the loop, which uses one index for both lists; a mismatch ends the test
    // here.
    QCOMPARE(got.size(), expected.size());
    // Each value is value * 32767 / 32768, rounded: allow one step.
    for (int i = 0; i < got.size(); ++i) QVERIFY2(qAbs(got[i] - expected[i]) <= 1, qPrintable(QString::number(got[i])));
}

void MonoMixerTest::joinsBlocks() {
    // Upsampling across a block boundary interpolates from the previous block's last value.
    MonoMixer m;
    m.setup(false, 1, 2, 1.0 / 3.0);
    auto first = Mix(m, Int16s({0, 3000}));
    auto second = Mix(m, Int16s({6000, 9000}));
    QCOMPARE(int(first.size()), 4); // 0, 1000, 2000, 3000 (position 1.0 is still inside)
    // The output goes on at position 4/3 of the stream, between 3000 and 6000, and runs 4000, 5000
    // and so on up to 9000. A mixer that began afresh would give 4 values starting at 6000.
    QCOMPARE(int(second.size()), 6);
    QVERIFY(qAbs(second[0] - 4000) <= 1);
    QVERIFY(qAbs(second[1] - 5000) <= 1);
    QVERIFY(qAbs(second[2] - 6000) <= 1);
    // A whole stream in blocks equals the same stream in one piece.
    MonoMixer a, b;
    a.setup(false, 2, 2, 44100.0 / 48000.0);
    b.setup(false, 2, 2, 44100.0 / 48000.0);
    const QByteArray pcm = Tone(Format(44100, 2, QAudioFormat::Int16), 0.1);
    const auto whole = Mix(a, pcm);
    std::vector<std::int16_t> pieces;
    // 400 bytes are 100 whole stereo frames, as the mixer needs; the 17640 bytes make 44 such
    // blocks and one of 40. mix() appends to its output, so the pieces build up into one stream.
    for (qsizetype at = 0; at < pcm.size(); at += 400) b.mix(pcm.constData() + at, std::min<qsizetype>(400, pcm.size() - at), pieces);
    QCOMPARE(pieces.size(), whole.size());
    for (size_t i = 0; i < whole.size(); ++i) QVERIFY(qAbs(pieces[i] - whole[i]) <= 1);
}

void MonoMixerTest::partialFrames() {
    MonoMixer m;
    m.setup(false, 2, 2, 1.0);
    QCOMPARE(int(Mix(m, Int16s({100})).size()), 0);            // half a frame: nothing
    // The lone 100 of the call before is not carried over: joined to these three samples it would
    // make two frames. Whoever calls mix() has to keep split frames together.
    QCOMPARE(int(Mix(m, Int16s({100, 100, 7})).size()), 1);    // the trailing half is ignored
    std::vector<std::int16_t> out;
    // A null pointer is accepted when the length is 0.
    m.mix(nullptr, 0, out);
    QVERIFY(out.empty());
}

void MonoMixerTest::outputRates() {
    QCOMPARE(OutputRateFor(44100), 44100);
    QCOMPARE(OutputRateFor(48000), 48000);
    QCOMPARE(OutputRateFor(96000), 48000);
    QCOMPARE(OutputRateFor(16000), 48000);
    // Not 44100, though that would be an exact doubling: of the rates tried here, those other than
    // 44100 and 48000 all go to 48000.
    QCOMPARE(OutputRateFor(22050), 48000);
}

QZ_TEST(MonoMixerTest)

class VoiceRecorderTest : public QObject {
    Q_OBJECT
    QStringList made_;
    // A cache folder of its own, so the private temporary folder holds only this test's recordings
    // while other suites record beside it.
    QTemporaryDir cache_;
    // The variable's value from before the suite, put back at the end so that later suites in the
    // process see their own cache folder.
    QByteArray oldCache_;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void recordsM4a_data();
    void recordsM4a();
    void secondsRound_data();
    void secondsRound();
    void encoderAlone();
    void failures();
    void consentDenied();
    void restartDiscardsRunning();
    void stopWithoutRecording();
    void stopBeforeAnySound();
    void slowDeviceTimesOut();
    void defaultDevice();
    void generatedTone();
};



void VoiceRecorderTest::initTestCase() {
    QVERIFY(cache_.isValid());
    oldCache_ = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
}

void VoiceRecorderTest::cleanupTestCase() {
    // qgetenv() answers an empty array for a variable that is not set, so the variable is removed
    // in that case.
    if (oldCache_.isEmpty()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", oldCache_);
}

// Clears both hooks, so a test that sets neither runs with consent given and the default device.
void VoiceRecorderTest::init() {
    SetConsentReader(nullptr);
    SetCaptureFactory(nullptr);
}

void VoiceRecorderTest::cleanup() {
    // A check that fails returns from the test at once, which can leave a recording running; it is
    // ended before the hooks are cleared.
    if (Recording()) StopRecording();
    SetConsentReader(nullptr);
    SetCaptureFactory(nullptr);
    // Files are removed here rather than in the tests, so they also go when a check fails after
    // the path was noted.
    for (const QString& p : made_) QFile::remove(p);
    made_.clear();
}

void VoiceRecorderTest::recordsM4a_data() {
    QTest::addColumn<QAudioFormat>("format");
    QTest::addColumn<int>("expectedRate");
    QTest::newRow("16 kHz stereo int16 -> 48000") << Format(16000, 2, QAudioFormat::Int16) << 48000;
    QTest::newRow("44.1 kHz mono float kept") << Format(44100, 1, QAudioFormat::Float) << 44100;
    QTest::newRow("96 kHz int32 -> 48000") << Format(96000, 2, QAudioFormat::Int32) << 48000;
}

void VoiceRecorderTest::recordsM4a() {
    QFETCH(QAudioFormat, format);
    QFETCH(int, expectedRate);
    UseFake({.format = format, .seconds = 1.5});
    QCOMPARE(StartRecording(), QString());
    QVERIFY(Recording());
    const Value stopped = StopRecording();
    const QString path = stopped["path"].toString();
    made_ << path;
    QVERIFY(path.endsWith(".m4a"));
    QVERIFY(QFileInfo(path).fileName().startsWith("qz-"));
    // Only this user can read a recording: it is made in the host's private folder.
    QCOMPARE(QFileInfo(path).absolutePath(), PrivateTempDir());
    // The mask leaves out the 0x0700 bits, which Qt uses for the current user's own access; owner,
    // group and others remain. Read and write for the owner alone is 0x6000.
    QCOMPARE(int(QFileInfo(path).permissions() & 0x7077), int(QFile::ReadOwner | QFile::WriteOwner));
    // Only the kind is checked: the number comes from the clock, and the fake device delivers its
    // 1.5 s without that time passing.
    QCOMPARE(stopped["seconds"].kind(), Value::Kind::Int64);
    const MediaInfo info = Probe(path);
    QVERIFY(info.ok);
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.sampleRate, expectedRate);
    // The length comes from the samples in the file. The margin leaves room for AAC's frames of
    // 1024 samples, about 21 ms each at 48000.
    QVERIFY2(qAbs(info.seconds - 1.5) < 0.1, qPrintable(QString::number(info.seconds)));
    QVERIFY(!Recording());
}

// Halves round up, and the result is at least 1: 2400 ms gives 2, 2500 ms gives 3, while 0 and 400
// ms both give 1.
void VoiceRecorderTest::secondsRound_data() {
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<qint64>("seconds");
    QTest::newRow("0.4 s") << 400 << qint64(1);
    QTest::newRow("2.4 s") << 2400 << qint64(2);
    QTest::newRow("2.5 s") << 2500 << qint64(3);
    QTest::newRow("0 s") << 0 << qint64(1);
}

void VoiceRecorderTest::secondsRound() {
    QFETCH(int, elapsedMs);
    QFETCH(qint64, seconds);
    FakeClock clock;
    // The tone's length differs from the elapsed times on purpose: an answer of 3 for 0.2 s of
    // sound shows that the seconds come from the clock, not from the samples.
    UseFake({.seconds = 0.2});
    QCOMPARE(StartRecording(), QString());
    clock.advance(elapsedMs);
    const Value stopped = StopRecording();
    made_ << stopped["path"].toString();
    QCOMPARE(stopped["seconds"], Value::int64(seconds));
}

void VoiceRecorderTest::encoderAlone() {
    // Synthetic samples straight into the writer: whole frames and a short last one.
    QTemporaryDir dir;
    const QString path = dir.filePath("tone.m4a");
    M4aWriter w;
    QVERIFY(w.begin(path, 48000));
    // 48777 samples are 47 AAC frames of 1024 and 649 samples more, so the last frame is short.
    std::vector<std::int16_t> samples(48000 + 777);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = std::int16_t(8000 * std::sin(i * 0.05));
    // 30000 is not a multiple of 1024 either, so a write may end in the middle of a frame.
    QVERIFY(w.write(samples.data(), 30000));
    QVERIFY(w.write(samples.data() + 30000, samples.size() - 30000));
    // Counts the samples handed in, without the filling of the last frame.
    QCOMPARE(w.samplesWritten(), qint64(samples.size()));
    QVERIFY(w.finish());
    const MediaInfo info = Probe(path);
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.sampleRate, 48000);
    QVERIFY2(qAbs(info.seconds - samples.size() / 48000.0) < 0.05, qPrintable(QString::number(info.seconds)));
    M4aWriter bad;
    // The writer does not create missing folders; begin() reports the failure.
    QVERIFY(!bad.begin(dir.filePath("no/such/folder/x.m4a"), 48000));
}

void VoiceRecorderTest::failures() {
    const QDir temp(PrivateTempDir());
    // Taken first and compared at the end, so files that were already in the folder do not count
    // against this test.
    const QStringList before = temp.entryList({"qz-*.m4a"});
    // No device at all.
    SetCaptureFactory([] { return std::unique_ptr<CaptureDevice>(); });
    QCOMPARE(StartRecording(), QStringLiteral("没有找到麦克风"));
    // A device that cannot start, or whose samples cannot be read.
    UseFake({.failStart = true});
    QCOMPARE(StartRecording(), QStringLiteral("麦克风没有打开"));
    // Unsigned 8-bit samples and a rate of 0 are refused with the same text as a device that does
    // not start; only a missing device has its own.
    UseFake({.format = Format(48000, 1, QAudioFormat::UInt8)});
    QCOMPARE(StartRecording(), QStringLiteral("麦克风没有打开"));
    UseFake({.format = Format(0, 1, QAudioFormat::Int16)});
    QCOMPARE(StartRecording(), QStringLiteral("麦克风没有打开"));
    QVERIFY(!Recording());
    // Failed starts leave no file behind.
    QCOMPARE(temp.entryList({"qz-*.m4a"}), before);
}

void VoiceRecorderTest::consentDenied() {
    QStringList asked;
    SetConsentReader([&](const QString& c) {
        asked << c;
        return c != "microphone";
    });
    // Shows the order of the steps: consent is asked before a device is made, so a refusal never
    // reaches the microphone.
    bool deviceMade = false;
    SetCaptureFactory([&] {
        deviceMade = true;
        return std::unique_ptr<CaptureDevice>();
    });
    // A code, not a sentence to show as the other failures give; code that compares it depends on
    // this exact spelling.
    QCOMPARE(StartRecording(), QStringLiteral("mic_denied"));
    QVERIFY(!deviceMade);
    QCOMPARE(asked, QStringList{"microphone"});
    // Without a reader both names asked below are allowed.
    SetConsentReader(nullptr);
    QVERIFY(ConsentAllowed("microphone"));
    QVERIFY(ConsentAllowed("webcam"));
}

void VoiceRecorderTest::restartDiscardsRunning() {
    UseFake({.seconds = 0.3});
    QCOMPARE(StartRecording(), QString());
    // Read while the recording runs, because a discarded recording is never stopped and so never
    // answers its path.
    const QString first = RecordingPath();
    QVERIFY(QFile::exists(first));
    // A second start succeeds instead of being refused; it deletes the unfinished file and records
    // under a new name.
    QCOMPARE(StartRecording(), QString());
    QVERIFY(!QFile::exists(first));
    const Value stopped = StopRecording();
    made_ << stopped["path"].toString();
    QVERIFY(stopped["path"].toString() != first);
    QVERIFY(QFile::exists(stopped["path"].toString()));
}

void VoiceRecorderTest::stopWithoutRecording() {
    // The seconds are 1 even here, so the empty path is what tells a caller that nothing was
    // recorded.
    QCOMPARE(StopRecording(), Value::map({{"path", QString()}, {"seconds", Value::int64(1)}}));
}

void VoiceRecorderTest::stopBeforeAnySound() {
    // The device starts successfully but writes no bytes, since a tone of 0 seconds is empty.
    UseFake({.seconds = 0});
    QCOMPARE(StartRecording(), QString());
    const Value stopped = StopRecording();
    const QString path = stopped["path"].toString();
    made_ << path;
    // The file is left as it was begun, and its path is still answered.
    QVERIFY(QFile::exists(path));
    // Either outcome is accepted: a file that cannot be read as media, or one of length 0.
    QVERIFY(!Probe(path).ok || Probe(path).seconds == 0);
}

void VoiceRecorderTest::slowDeviceTimesOut() {
    const QDir temp(PrivateTempDir());
    const QStringList before = temp.entryList({"qz-*.m4a"});
    // Keeps the fake device inside start() until set_value() below. That line runs on this thread
    // after StartRecording() returns, so the device must be started on another thread and the wait
    // for it must have a limit.
    std::promise<void> release;
    UseFake({.seconds = 0.2, .holdStart = release.get_future().share()});
    QElapsedTimer t;
    t.start();
    QCOMPARE(StartRecording(), QStringLiteral("麦克风没有打开"));
    // Shows that the recorder really waited, close to 5 s, rather than failing at once; this test
    // therefore takes that long.
    QVERIFY(t.elapsed() >= 4900);
    QVERIFY(!Recording());
    release.set_value();
    // The abandoned worker leaves its unfinished file in the private folder; tidy up after it.
    for (const QString& f : temp.entryList({"qz-*.m4a"}))
        if (!before.contains(f)) QFile::remove(temp.filePath(f));
}

void VoiceRecorderTest::defaultDevice() {
    // Generated media is off and init() has cleared the factory, so the start looks for a real
    // device.
    const GeneratedMediaSwitch real(false);
    if (!QMediaDevices::defaultAudioInput().isNull()) QSKIP("this machine has a capture device; the no-device answer cannot be seen");
    QCOMPARE(StartRecording(), QStringLiteral("没有找到麦克风"));
    QVERIFY(!Recording());
}

// Under the generated-media switch the recorder takes a tone, in real time, device or not.
void VoiceRecorderTest::generatedTone() {
    const GeneratedMediaSwitch generated(true);
    QCOMPARE(StartRecording(), QString());
    QVERIFY(Recording());
    // The tone comes as a device's sound does, as time passes.
    QTest::qWait(1200);
    const Value stopped = StopRecording();
    const QString path = stopped["path"].toString();
    made_ << path;
    const MediaInfo info = Probe(path);
    QVERIFY(info.ok);
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.sampleRate, 48000);
    // The lower bound is under the 1.2 s waited, and the upper one is wide because the tone runs
    // in real time and a busy machine may stop late.
    QVERIFY2(info.seconds > 1.0 && info.seconds < 2.5, qPrintable(QString::number(info.seconds)));
}

QZ_TEST(VoiceRecorderTest)
#include "audio_test.moc"
