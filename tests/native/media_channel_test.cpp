/*
 * Calls the media and call channels from the app's end and checks what HandleMedia and HandleCall
 * answer: defaults, limits, error codes and state. Each test builds its own Ends, so a call
 * travels through a fresh messenger pair to the handler, and QZ_AWAIT brings back the value or
 * throws the error. The hooks for audio output, capture and consent are set outside Ends and last
 * beyond a single test. A test that changes consent therefore clears it again, and
 * cleanupTestCase() clears all three.
 */
#include "qz_test.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "media_fixtures.h"
#include "native/audio/sound_player.h"
#include "native/audio/sounds.h"
#include "native/audio/voice_recorder.h"
#include "native/media/picture.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

using namespace qz;
using namespace qz::test;

namespace {

// Both ends of one messenger pair with the two channels on each. The pair must stay the first
// member: members are built in the order they are declared and destroyed in reverse, so it exists
// before the channels that use it and outlives them.
struct Ends {
    MessengerPair pair;
    MethodChannel hostMedia{pair.host(), kMediaChannel};
    MethodChannel hostCall{pair.host(), kCallChannel};
    MethodChannel media{pair.app(), kMediaChannel};
    MethodChannel call{pair.app(), kCallChannel};
    Ends() {
        hostMedia.setMethodCallHandler(&HandleMedia);
        hostCall.setMethodCallHandler(&HandleCall);
    }
};

// The error an invocation answers, as "code: message"; "" when it succeeds.
QString MediaErrorOf(MethodChannel& ch, const QString& method, const Value& args = {}) {
    // An error answer arrives as an exception. Its text always holds ": ", so it can't be mistaken
    // for the empty string of a success.
    try {
        QZ_AWAIT(ch.invokeMethod(method, args));
        return {};
    } catch (const PlatformException& e) {
        return e.code + QStringLiteral(": ") + e.message;
    }
}

// An 800x400 picture, twice as wide as high, with a pattern that changes from pixel to pixel. At x
// = 300, y = 10 the colour is (44, 10, 38), as 300 ^ 10 is 294 and its low eight bits are 38.
QByteArray BigJpeg() {
    QImage img(800, 400, QImage::Format_RGB32);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 800; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 100);
    return bytes;
}

} // namespace

class MediaChannelTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Made once and shared by the tests, which only read it.
    QString video_;
    // A plain QObject handed to SetUiWindow(). As a member it lives until cleanupTestCase() has
    // cleared that pointer.
    QObject waker_;

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void trim();
    void probes();
    void compressArguments();
    void recording();
    void voice();
    void callMethods();
};

void MediaChannelTest::initTestCase() {
    SetUiWindow(&waker_);
    // Later checks rest on these numbers: videoSeconds expects 2 and videoFrame a width of 160.
    video_ = MakeVideo(dir_.path(), "v.mp4", {.seconds = 2, .size = "160x90", .fps = 10});
    QVERIFY(!video_.isEmpty());
    // The factory yields no output, so playing fails in the same way with or without a sound
    // device.
    SetAudioOutputFactory([] { return std::unique_ptr<AudioOutput>(); });
}

void MediaChannelTest::cleanupTestCase() {
    // Players are dropped while the factory set for these tests is still in place. The hooks are
    // cleared after that.
    DropSoundPlayers();
    SetAudioOutputFactory(nullptr);
    SetCaptureFactory(nullptr);
    SetConsentReader(nullptr);
    SetUiWindow(nullptr);
}

void MediaChannelTest::trim() {
    Ends e;
    QCOMPARE(MediaErrorOf(e.media, "trim", Value::map({{"startMs", 0}})), QStringLiteral("bad_args: 参数不对"));
    // A path of the wrong type is answered like a missing one.
    QCOMPARE(MediaErrorOf(e.media, "trim", Value::map({{"path", 5}})), QStringLiteral("bad_args: 参数不对"));
    const Value clip = QZ_AWAIT(e.media.invokeMethod("trim", Value::map({{"path", video_}, {"startMs", 500}, {"endMs", 1500}, {"quality", "low"}})));
    QCOMPARE(clip["mime"], Value("video/mp4"));
    QCOMPARE(clip["name"], Value("clip.mp4"));
    // From 500 to 1500 ms is one second.
    QCOMPARE(clip["seconds"], Value::int32(1));
    const QString path = clip["path"].toString();
    QVERIFY(QFile::exists(path));
    QCOMPARE(Probe(path).videoCodec, QStringLiteral("h264"));
    // The clip is a file of its own that the handler leaves behind, so the test removes it.
    QFile::remove(path);
    // Only the path is required: the call gets past the argument check without times or quality
    // and fails on the file, with another code.
    QCOMPARE(MediaErrorOf(e.media, "trim", Value::map({{"path", dir_.filePath("none.mp4")}})), QStringLiteral("export: 这段视频处理失败"));
}

void MediaChannelTest::probes() {
    Ends e;
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("videoSeconds", Value::map({{"path", video_}}))), Value::int32(2));
    // A file that can't be read counts as 0 seconds and is no error.
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("videoSeconds", Value::map({{"path", dir_.filePath("x")}}))), Value::int32(0));
    // Without a count there are 12 pictures.
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("videoThumbs", Value::map({{"path", video_}}))).toList().size(), size_t(12));
    // A fractional count is cut, not rounded: 3.7 gives 3.
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("videoThumbs", Value::map({{"path", video_}, {"count", 3.7}}))).toList().size(), size_t(3));
    // A count beyond 32 bits wraps as the channel takes it: 2^32 + 2 is 2.
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("videoThumbs", Value::map({{"path", video_}, {"count", Value::int64(4294967298LL)}}))).toList().size(),
             size_t(2));
    // The key is "url", yet a plain file path works. Without it the answer is null.
    const Value frame = QZ_AWAIT(e.media.invokeMethod("videoFrame", Value::map({{"url", video_}})));
    QCOMPARE(frame["width"], Value::int32(160));
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("videoFrame", {})).isNull());
}

void MediaChannelTest::compressArguments() {
    Ends e;
    const QByteArray src = BigJpeg();
    auto compress = [&](Value args) {
        args.insert("bytes", src);
        return QZ_AWAIT(e.media.invokeMethod("compressImage", args));
    };
    // Without arguments: 1600 and 0.82.
    QCOMPARE(compress(Value::map({})).toBytes(), CompressImage({}, src, 1600, 0.82).toBytes());
    // Equal bytes show that quality is held between 0.4 and 0.95: 2.0 acts as 0.95, and 0.1 as
    // 0.4.
    QCOMPARE(compress(Value::map({{"quality", 2.0}})).toBytes(), compress(Value::map({{"quality", 0.95}})).toBytes());
    QCOMPARE(compress(Value::map({{"quality", 0.1}})).toBytes(), compress(Value::map({{"quality", 0.4}})).toBytes());
    // Zero and negative edges don't fall back to the default of 1600 but shrink the picture to a
    // single pixel.
    for (int edge : {0, -5}) {
        const QImage img = QImage::fromData(compress(Value::map({{"maxEdge", edge}})).toBytes(), "JPEG");
        QCOMPARE(img.size(), QSize(1, 1));
    }
    // The longer side becomes 200, a quarter of 800, so the height goes from 400 to 100.
    QCOMPARE(QImage::fromData(compress(Value::map({{"maxEdge", 200}})).toBytes(), "JPEG").size(), QSize(200, 100));
    // Bytes that are no picture answer null, not an error.
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("compressImage", Value::map({{"bytes", QByteArray("nope")}}))).isNull());
}

void MediaChannelTest::recording() {
    Ends e;
    SetConsentReader([](const QString&) { return false; });
    // Consent is asked before a device is looked for. With the reader cleared below, the same call
    // gets as far as the missing microphone.
    QCOMPARE(MediaErrorOf(e.media, "recordStart"), QStringLiteral("mic_denied: mic_denied"));
    SetConsentReader(nullptr);
    SetCaptureFactory([] { return std::unique_ptr<CaptureDevice>(); });
    QCOMPARE(MediaErrorOf(e.media, "recordStart"), QStringLiteral("mic: 没有找到麦克风"));
    // Stopping when nothing was recorded still answers a map, with an empty path and 1 second, not
    // 0. The number is 64 bits wide here, unlike the seconds of a clip.
    QZ_COMPARE_VALUE(QZ_AWAIT(e.media.invokeMethod("recordStop")), Value::map({{"path", ""}, {"seconds", Value::int64(1)}}));
}

void MediaChannelTest::voice() {
    Ends e;
    QZ_COMPARE_VALUE(QZ_AWAIT(e.media.invokeMethod("voiceState")),
                     Value::map({{"playing", false}, {"position", 0.0}, {"duration", 0.0}, {"error", ""}}));
    // voicePlay itself succeeds, and the failure shows only in the state read afterwards.
    QZ_AWAIT(e.media.invokeMethod("voicePlay", Value::map({{"url", video_}})));
    // No output device here: the clip answers "failed".
    QCOMPARE(QZ_AWAIT(e.media.invokeMethod("voiceState"))["error"], Value("failed"));
    // With no clip playing these calls still answer null and raise no error.
    for (const char* m : {"voicePause", "voiceResume", "voiceStop"}) QVERIFY(QZ_AWAIT(e.media.invokeMethod(m)).isNull());
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("voiceRate", Value::map({{"rate", 0}}))).isNull());
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("voicePlayBytes", Value::map({{"bytes", QByteArray("x")}, {"mime", "audio/wav"}}))).isNull());
    // The extension follows from the "mime" given with the bytes.
    QVERIFY(VoiceTempFile().endsWith(".wav"));
    // Bytes that cannot be written answer the error: the folder of the private temp files would
    // lie inside a plain file here.
    const QString notAFolder = dir_.filePath("plain-file");
    QFile plain(notAFolder);
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QByteArray cache = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(notAFolder));
    const QString err = MediaErrorOf(e.media, "voicePlayBytes", Value::map({{"bytes", QByteArray("x")}}));
    // The variable is put back before err is compared, because a failing QCOMPARE returns at once
    // and would leave it changed for later tests. An empty old value is treated as unset.
    if (cache.isEmpty()) qunsetenv("XDG_CACHE_HOME");
    else qputenv("XDG_CACHE_HOME", cache);
    QCOMPARE(err, QStringLiteral("voice: 这段语音打不开"));
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("voiceStop")).isNull());
    QVERIFY(QZ_AWAIT(e.media.invokeMethod("ping", Value::map({{"sound", "none"}}))).isNull());
}

void MediaChannelTest::callMethods() {
    Ends e;
    QTemporaryDir sounds;
    // The file name is "qz_", the sound's name and ".wav", so this one is found as "ring_zeta".
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=0.2", sounds.filePath("qz_ring_zeta.wav")}));
    SetSoundsDir(sounds.path());
    QVERIFY(QZ_AWAIT(e.call.invokeMethod("setRingtone", Value::map({{"sound", "ring_zeta"}}))).isNull());
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_zeta"));
    // Without a sound the ringtone goes back to the default.
    QZ_AWAIT(e.call.invokeMethod("setRingtone"));
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_atria"));
    // A sound with no file leaves the ringtone as it was, while one that exists also becomes the
    // current ringtone.
    QZ_AWAIT(e.call.invokeMethod("ringStart", Value::map({{"sound", "ring_nothere"}})));
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_atria"));
    QZ_AWAIT(e.call.invokeMethod("ringStart", Value::map({{"sound", "ring_zeta"}})));
    QCOMPARE(CurrentRingtone(), QStringLiteral("ring_zeta"));
    QVERIFY(QZ_AWAIT(e.call.invokeMethod("ringStop")).isNull());
    QVERIFY(QZ_AWAIT(e.call.invokeMethod("playCue", Value::map({{"name", "hangup"}}))).isNull());
    // Cleared before the temporary folder goes away at the end of the test.
    SetSoundsDir({});

    // Consent: the camera matters only for video.
    SetConsentReader([](const QString& c) { return c != "webcam"; });
    QCOMPARE(QZ_AWAIT(e.call.invokeMethod("requestMedia", Value::map({{"video", false}}))), Value(true));
    QCOMPARE(QZ_AWAIT(e.call.invokeMethod("requestMedia", Value::map({{"video", true}}))), Value(false));
    QZ_COMPARE_VALUE(QZ_AWAIT(e.call.invokeMethod("mediaStatus")), Value::map({{"mic", "granted"}, {"cam", "denied"}, {"active", true}}));
    SetConsentReader(nullptr);
    // With no reader set, both devices count as granted here.
    QZ_COMPARE_VALUE(QZ_AWAIT(e.call.invokeMethod("mediaStatus")), Value::map({{"mic", "granted"}, {"cam", "granted"}, {"active", true}}));
    QCOMPARE(QZ_AWAIT(e.call.invokeMethod("requestMedia", Value::map({{"video", true}}))), Value(true));
}

QZ_TEST(MediaChannelTest)
#include "media_channel_test.moc"
