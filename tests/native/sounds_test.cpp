#include "qz_test.h"

#include <QAudioDevice>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIODevice>
#include <QMediaDevices>
#include <QSettings>
#include <QTemporaryDir>

#include "media_fixtures.h"
#include "native/audio/sound_player.h"
#include "native/audio/sounds.h"
#include "runner/host_utils.h"

using namespace qz;
using namespace qz::test;

namespace {

// An output the test drives by hand: it takes sound only when told to.
class FakeOutput : public AudioOutput {
public:
    QAudioFormat format() const override {
        QAudioFormat f;
        f.setSampleRate(8000);
        f.setChannelCount(1);
        f.setSampleFormat(QAudioFormat::Int16);
        return f;
    }
    bool start(QIODevice* source) override {
        source_ = source;
        return true;
    }
    void suspend() override { suspended = true; }
    void resume() override { suspended = false; }
    qint64 pendingBytes() const override { return 0; }
    bool failed() const override { return false; }

    // Takes up to ms of sound, waiting for the decoder when it is behind; answers the bytes taken.
    qint64 pull(int ms) {
        const qint64 want = format().bytesForDuration(qint64(ms) * 1000);
        qint64 got = 0;
        char buf[4096];
        while (got < want) {
            if (!waitUntil([&] { return source_->bytesAvailable() > 0; }, 1000)) break; // the end, or a stall
            const qint64 n = source_->read(buf, std::min<qint64>(sizeof buf, want - got));
            if (n <= 0) break;
            got += n;
        }
        return got;
    }

    QIODevice* source_ = nullptr;
    bool suspended = false;
};

FakeOutput* g_last = nullptr;

void UseFakeOutput() {
    SetAudioOutputFactory([] {
        auto out = std::make_unique<FakeOutput>();
        g_last = out.get();
        return out;
    });
}

void UseNoDevice() {
    SetAudioOutputFactory([] { return std::unique_ptr<AudioOutput>(); });
}

QByteArray ReadSoundFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

double Num(const Value& v) { return v.toDouble(); }

} // namespace

class SoundsTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString second_;   // 1 s tone, WAV
    QString corrupt_;

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void voiceStates();
    void voiceRate();
    void brokenClipFails();
    void noOutputDevice();
    void voiceTempFiles();
    void silentOutputWithoutDevice();
    void extensions_data();
    void extensions();
    void urlsAndPaths();
    void ringtones();
    void ringLoops();
    void pingAndCues();
    void soundNamesStayInFolder();
};

void SoundsTest::initTestCase() {
    QVERIFY(dir_.isValid());
    second_ = dir_.filePath("second.wav");
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=16000:duration=1", second_}));
    corrupt_ = dir_.filePath("corrupt.m4a");
    QFile f(corrupt_);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(3000, '\x42'));
    f.close();
    // The sounds folder: a few sounds under their names.
    QDir(dir_.path()).mkpath("sounds");
    for (const char* name : {"qz_ring_atria.wav", "qz_ring_zeta.m4a", "qz_msg_ceres.wav", "qz_msg_io.mp3", "qz_hangup.wav", "qz_connect.wav"}) {
        const QString out = dir_.filePath(QStringLiteral("sounds/") + name);
        QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "sine=frequency=660:sample_rate=8000:duration=0.3", out}));
    }
    SetSoundsDir(dir_.filePath("sounds"));
}

void SoundsTest::init() {
    UseFakeOutput();
    SetBeepHook(nullptr);
    DropSoundPlayers();
}

void SoundsTest::cleanupTestCase() {
    DropSoundPlayers();
    SetAudioOutputFactory(nullptr);
    SetBeepHook(nullptr);
    SetSoundsDir({});
}

void SoundsTest::voiceStates() {
    QZ_COMPARE_VALUE(VoiceState(), Value::map({{"playing", false}, {"position", 0.0}, {"duration", 0.0}, {"error", ""}}));
    PlayVoiceUrl(second_);
    QVERIFY(g_last);
    FakeOutput* out = g_last;
    QCOMPARE(VoiceState()["playing"], Value(true));
    QVERIFY(waitUntil([] { return Num(VoiceState()["duration"]) > 0; }));
    QVERIFY(qAbs(Num(VoiceState()["duration"]) - 1.0) < 0.05);
    QCOMPARE(out->pull(400), qint64(6400));
    QVERIFY2(qAbs(Num(VoiceState()["position"]) - 0.4) < 0.02, qPrintable(VoiceState().debugString()));
    PauseVoice();
    QVERIFY(out->suspended);
    QCOMPARE(VoiceState()["playing"], Value(false));
    ResumeVoice();
    QVERIFY(!out->suspended);
    QCOMPARE(VoiceState()["playing"], Value(true));
    // Play to the end: the clip stays with its duration and "playing" false.
    out->pull(2000);
    QVERIFY(waitUntil([] { return VoiceState()["playing"] == Value(false); }));
    const Value end = VoiceState();
    QCOMPARE(end["error"], Value(""));
    QVERIFY(qAbs(Num(end["position"]) - 1.0) < 0.02);
    QVERIFY(qAbs(Num(end["duration"]) - 1.0) < 0.05);
    StopVoice();
    QCOMPARE(VoiceState()["duration"], Value(0.0));
}

void SoundsTest::voiceRate() {
    PlayVoiceUrl(second_);
    FakeOutput* out = g_last;
    SetVoiceRate(0);
    SetVoiceRate(-1);
    QCOMPARE(SlotPlayer(SoundSlot::Voice)->engine()->rate(), 1.0);
    SetVoiceRate(2.0);
    QCOMPARE(SlotPlayer(SoundSlot::Voice)->engine()->rate(), 2.0);
    // At double speed the whole second is heard in about half a second (the first quarter second
    // may already have been decoded at the old rate).
    const qint64 taken = out->pull(3000);
    QVERIFY2(taken < 8000 * 2 * 0.85, qPrintable(QString::number(taken)));
    QVERIFY(taken > 8000 * 2 * 0.4);
    QVERIFY(waitUntil([] { return VoiceState()["playing"] == Value(false); }));
    QVERIFY(qAbs(Num(VoiceState()["position"]) - 1.0) < 0.1);
}

void SoundsTest::brokenClipFails() {
    PlayVoiceUrl(corrupt_);
    QVERIFY(waitUntil([] { return VoiceState()["error"] == Value("failed"); }));
    QCOMPARE(VoiceState()["playing"], Value(false));
    PlayVoiceUrl(dir_.filePath("missing.mp3"));
    QVERIFY(waitUntil([] { return VoiceState()["error"] == Value("failed"); }));
    // Bytes that do not decode are still written and handed over; the state tells the failure.
    QVERIFY(PlayVoiceBytes(QByteArray("not sound"), "audio/mp4"));
    QVERIFY(waitUntil([] { return VoiceState()["error"] == Value("failed"); }));
}

void SoundsTest::noOutputDevice() {
    UseNoDevice();
    PlayVoiceUrl(second_);
    QZ_COMPARE_VALUE(VoiceState(), Value::map({{"playing", false}, {"position", 0.0}, {"duration", 0.0}, {"error", "failed"}}));
    PauseVoice(); // nothing to pause; nothing breaks
    SetVoiceRate(2);
    int beeps = 0;
    SetBeepHook([&] { ++beeps; });
    Ping("default");
    QCOMPARE(beeps, 1);
    StartRing("ring_atria");
    QVERIFY(!SlotPlayer(SoundSlot::Ring));
    PlayCue("hangup");
    QVERIFY(!SlotPlayer(SoundSlot::Cue));
    if (QMediaDevices::defaultAudioOutput().isNull()) {
        // This machine's own answer without a device: the default output gives no engine.
        const GeneratedMediaSwitch real(false);
        SetAudioOutputFactory(nullptr);
        PlayVoiceUrl(second_);
        QCOMPARE(VoiceState()["error"], Value("failed"));
    }
}

// Under the generated-media switch a clip plays to its end at a speaker's pace, into silence,
// whether or not this machine has a speaker.
void SoundsTest::silentOutputWithoutDevice() {
    const GeneratedMediaSwitch generated(true);
    SetAudioOutputFactory(nullptr);
    PlayVoiceUrl(second_);
    QVERIFY(waitUntil([] { return VoiceState()["playing"] == Value(true); }));
    QCOMPARE(VoiceState()["error"], Value(""));
    QElapsedTimer heard;
    heard.start();
    QVERIFY(waitUntil([] { return VoiceState()["playing"] == Value(false); }, 10000));
    QZ_COMPARE_VALUE(VoiceState()["error"], Value(""));
    const double duration = VoiceState()["duration"].toDouble();
    QVERIFY(duration > 0.5);
    QVERIFY2(qAbs(VoiceState()["position"].toDouble() - duration) < 0.2, qPrintable(VoiceState()["position"].toString()));
    // Taken at a speaker's pace, not all at once.
    QVERIFY2(heard.elapsed() > duration * 1000 * 0.6, qPrintable(QString::number(heard.elapsed())));
}

void SoundsTest::voiceTempFiles() {
    const QByteArray clip = ReadSoundFile(second_);
    QVERIFY(PlayVoiceBytes(clip, "audio/x-wav"));
    const QString first = VoiceTempFile();
    QVERIFY(QFileInfo(first).fileName().startsWith("qz-play-"));
    QVERIFY(first.endsWith(".wav"));
    QCOMPARE(QFileInfo(first).absolutePath(), PrivateTempDir());
    QCOMPARE(ReadSoundFile(first), clip);
    QVERIFY(PlayVoiceBytes(clip, "audio/mpeg"));
    const QString second = VoiceTempFile();
    QVERIFY(!QFile::exists(first));
    QVERIFY(QFile::exists(second));
    // An empty URL stops the clip and deletes its file.
    PlayVoiceUrl({});
    QVERIFY(!QFile::exists(second));
    QVERIFY(!SlotPlayer(SoundSlot::Voice));
    QVERIFY(PlayVoiceBytes(clip, ""));
    const QString third = VoiceTempFile();
    StopVoice();
    QVERIFY(!QFile::exists(third));
    QVERIFY(VoiceTempFile().isEmpty());
}

void SoundsTest::extensions_data() {
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("ext");
    QTest::newRow("audio/MPEG") << "audio/MPEG" << ".mp3";
    QTest::newRow("audio/mp3") << "audio/mp3" << ".mp3";
    QTest::newRow("audio/x-wav") << "audio/x-wav" << ".wav";
    QTest::newRow("audio/aac") << "audio/aac" << ".aac";
    QTest::newRow("webm with codecs") << "audio/webm; codecs=opus" << ".webm";
    QTest::newRow("audio/mp4") << "audio/mp4" << ".m4a";
    QTest::newRow("empty") << "" << ".m4a";
}

void SoundsTest::extensions() {
    QFETCH(QString, mime);
    QFETCH(QString, ext);
    QCOMPARE(VoiceExtension(mime), ext);
}

void SoundsTest::urlsAndPaths() {
    // A local path with a blank, and the same file as a file: URL, both play.
    const QString spaced = dir_.filePath("with blank.wav");
    QVERIFY(QFile::copy(second_, spaced));
    for (const QString& src : {spaced, QUrl::fromLocalFile(spaced).toString()}) {
        PlayVoiceUrl(src);
        QVERIFY(waitUntil([] { return Num(VoiceState()["duration"]) > 0; }));
        QCOMPARE(VoiceState()["error"], Value(""));
    }
    // An upper-case scheme is a path, and no such file exists.
    PlayVoiceUrl("HTTPS://example.invalid/a.mp3");
    QVERIFY(waitUntil([] { return VoiceState()["error"] == Value("failed"); }));
}

void SoundsTest::ringtones() {
    QCOMPARE(NormalizeRingtone("ring_zeta"), QStringLiteral("ring_zeta"));
    QCOMPARE(NormalizeRingtone("ring_luna"), QStringLiteral("ring_atria")); // no file
    QCOMPARE(NormalizeRingtone("soft"), QStringLiteral("ring_atria"));
    QCOMPARE(NormalizeRingtone("msg_ceres"), QStringLiteral("ring_atria"));
    QCOMPARE(NormalizeRingtone(""), QStringLiteral("ring_atria"));
    SaveRingtone("ring_zeta");
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_zeta"));
    QCOMPARE(ProductSettings()->value("Ringtone").toString(), QStringLiteral("ring_zeta"));
    QCOMPARE(LoadRingtone(), QStringLiteral("ring_zeta"));
    SaveRingtone("soft");
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_atria"));
    QCOMPARE(ProductSettings()->value("Ringtone").toString(), QStringLiteral("ring_atria"));
    // A stored name whose sound went away loads as the default.
    ProductSettings()->setValue("Ringtone", "ring_gone");
    QCOMPARE(LoadRingtone(), QStringLiteral("ring_atria"));
}

void SoundsTest::ringLoops() {
    StartRing("ring_atria");
    const Player* ring = SlotPlayer(SoundSlot::Ring);
    QVERIFY(ring && ring->engine());
    QVERIFY(ring->loops());
    QCOMPARE(ring->source(), FindSound("ring_atria"));
    // Three times the sound's length comes out and it has not ended.
    FakeOutput* out = g_last;
    QCOMPARE(out->pull(900), qint64(14400));
    QVERIFY(!ring->engine()->ended());
    StopRing();
    QVERIFY(!SlotPlayer(SoundSlot::Ring));
}

void SoundsTest::pingAndCues() {
    int beeps = 0;
    SetBeepHook([&] { ++beeps; });
    Ping("default");
    QCOMPARE(SlotPlayer(SoundSlot::Message)->source(), FindSound("msg_ceres"));
    Ping("");
    QCOMPARE(SlotPlayer(SoundSlot::Message)->source(), FindSound("msg_ceres"));
    Ping("msg_io");
    QVERIFY(SlotPlayer(SoundSlot::Message)->source().endsWith("qz_msg_io.mp3"));
    // No such sound: a beep, and the sound still playing goes on.
    Ping("msg_xenon");
    QCOMPARE(beeps, 1);
    QVERIFY(SlotPlayer(SoundSlot::Message)->source().endsWith("qz_msg_io.mp3"));
    Ping("none");
    QVERIFY(!SlotPlayer(SoundSlot::Message));
    QCOMPARE(beeps, 1);

    PlayCue("hangup");
    QCOMPARE(SlotPlayer(SoundSlot::Cue)->source(), FindSound("hangup"));
    PlayCue("Hangup");
    QCOMPARE(SlotPlayer(SoundSlot::Cue)->source(), FindSound("connect"));
    PlayCue("");
    QCOMPARE(SlotPlayer(SoundSlot::Cue)->source(), FindSound("connect"));
}

void SoundsTest::soundNamesStayInFolder() {
    QVERIFY(FindSound("ring_atria").endsWith("/sounds/qz_ring_atria.wav"));
    QVERIFY(FindSound("ring_zeta").endsWith(".m4a"));
    // A file beside the folder, reachable only by climbing out of it.
    QVERIFY(QFile::copy(second_, dir_.filePath("qz_escape.wav")));
    QVERIFY(FindSound("../qz_escape").isEmpty());
    QVERIFY(FindSound("x/../../qz_escape").isEmpty());
    QVERIFY(!SoundExists("ring_..\\x"));
    QVERIFY(FindSound("").isEmpty());
}

QZ_TEST(SoundsTest)
#include "sounds_test.moc"
