/*
 * Tests reading and trimming videos against small clips that FFmpeg generates on the spot. The
 * first class covers lengths, thumbnails, single frames and how a name becomes an FFmpeg URL; the
 * second covers the cut range, output size, weight, sound, failures and the answer sent over a
 * method channel. In both, initTestCase makes the shared clips first and the tests only read them,
 * adding clips of their own under other names. Trimmed files are judged by probing or decoding
 * them again, not just by what the trim reports.
 */
#include "qz_test.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include "media_fixtures.h"
#include "native/media/media_input.h"
#include "native/media/video_source.h"
#include "native/media/video_trim.h"
#include "runner/host_utils.h"

using namespace qz;
using namespace qz::test;

namespace {

// Red with a blue top-left quarter: after any turn the blue quarter shows where "up" went.
QString QuarterSource(const QString& size) {
    // The size comes as "320x180". The box filter needs half of each side as a number, here 160
    // and 90.
    const QStringList wh = size.split('x');
    return QStringLiteral("color=c=red:s=%1:r=10,drawbox=x=0:y=0:w=%2:h=%3:color=blue:t=fill")
        .arg(size)
        .arg(wh[0].toInt() / 2)
        .arg(wh[1].toInt() / 2);
}

// The limits are wide because video compression and the conversion from YUV shift the colours. A
// blend of the two is neither blue nor red, so one check is not the opposite of the other.
bool IsBlue(QRgb c) { return qBlue(c) > 180 && qRed(c) < 80; }
bool IsRed(QRgb c) { return qRed(c) > 180 && qBlue(c) < 80; }

// Takes the frame at 0 s. The result of the grab is not passed on, so callers see a failure only
// through the bitmap.
Bitmap FirstFrame(const QString& path) {
    Bitmap b;
    GrabFrame(path, 0, 0, b);
    return b;
}

} // namespace

class VideoProbeTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    // Paths of the shared clips: 3 s at 320x180, a clip stored with a quarter turn, one of 0.08 s,
    // and a raw stream without a duration.
    QString plain_, rotated_, tiny_, noDuration_;

private Q_SLOTS:
    void initTestCase();
    void seconds_data();
    void seconds();
    void thumbPositions_data();
    void thumbPositions();
    void thumbs();
    void rotatedIsUpright();
    void frameJob();
    void unreadableInputs();
    void localNamesStayFiles();
};

void VideoProbeTest::initTestCase() {
    QVERIFY(dir_.isValid());
    plain_ = MakeVideo(dir_.path(), "plain.mp4", {.seconds = 3, .size = "320x180"});
    // An audioRate of 0 makes a clip without sound. Fields not named here keep the defaults of the
    // helper's options.
    rotated_ = MakeVideo(dir_.path(), "rotated.mp4", {.seconds = 1, .audioRate = 0, .rotate = 90, .video = QuarterSource("320x180")});
    tiny_ = MakeVideo(dir_.path(), "tiny.mp4", {.seconds = 0.08, .audioRate = 0});
    QVERIFY(!plain_.isEmpty() && !rotated_.isEmpty() && !tiny_.isEmpty());
    // Checks the clip itself: rotatedIsUpright only means something if the turn is really stored
    // in the file.
    QCOMPARE(Probe(rotated_).rotation, 90);
    // Raw H.264 carries no duration.
    noDuration_ = dir_.filePath("raw.h264");
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x90:rate=10,trim=duration=1", "-c:v", "libx264", "-preset",
                       "ultrafast", "-f", "h264", noDuration_}));
}

void VideoProbeTest::seconds_data() {
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("expected");
    // A half rounds up. Rounding to the nearest even number would give 2 here.
    QTest::newRow("2.5 s rounds up") << 2.5 << 3;
    QTest::newRow("2.4 s rounds down") << 2.4 << 2;
    // A readable clip under half a second also gives 0, the same answer as a file that cannot be
    // read.
    QTest::newRow("0.3 s") << 0.3 << 0;
}

void VideoProbeTest::seconds() {
    QFETCH(double, length);
    QFETCH(int, expected);
    // At 10 frames a second each length is a whole number of frames: 25, 24 and 3. The length is
    // part of the name, so the rows do not overwrite each other's clip.
    const QString path = MakeVideo(dir_.path(), QStringLiteral("len%1.mp4").arg(length), {.seconds = length, .size = "64x64", .fps = 10, .audioRate = 0});
    QVERIFY(!path.isEmpty());
    QCOMPARE(VideoSeconds(path), expected);
}

void VideoProbeTest::thumbPositions_data() {
    // Durations and positions count units of 100 ns, 10,000,000 to the second, so 10 s is
    // 100000000.
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<int>("count");
    QTest::addColumn<QList<qint64>>("expected");
    // A count below 1 is treated as 1, and a single thumbnail is taken at the start.
    QTest::newRow("count 0") << qint64(100000000) << 0 << QList<qint64>{0};
    QTest::newRow("count -4") << qint64(100000000) << -4 << QList<qint64>{0};
    QTest::newRow("count 1") << qint64(100000000) << 1 << QList<qint64>{0};
    // The positions are spread evenly from start to end, and the last is held 0.25 s (2,500,000
    // units) before the end: 100000000 - 2500000 = 97500000.
    QTest::newRow("count 3 of 10 s") << qint64(100000000) << 3 << QList<qint64>{0, 50000000, 97500000};
    // 2000000 - 2500000 would be negative, so the last position stops at 0.
    QTest::newRow("shorter than 0.25 s") << qint64(2000000) << 2 << QList<qint64>{0, 0};
    QTest::newRow("no duration") << qint64(0) << 3 << QList<qint64>{0, 0, 0};
}

void VideoProbeTest::thumbPositions() {
    QFETCH(qint64, duration);
    QFETCH(int, count);
    QFETCH(QList<qint64>, expected);
    QCOMPARE(ThumbPositions(duration, count), expected);
    const QList<qint64> twelve = ThumbPositions(100000000, 12);
    QCOMPARE(twelve.size(), 12);
    // Twelve positions leave eleven gaps: 100000000 / 11 = 9090909, with the fraction cut off.
    QCOMPARE(twelve[1], qint64(9090909));
    QCOMPARE(twelve.last(), qint64(97500000));
    // The count is capped, so a huge request cannot build a list of two billion entries.
    QCOMPARE(ThumbPositions(100000000, 2000000000).size(), qsizetype(kMaxThumbs));
}

void VideoProbeTest::thumbs() {
    const Value list = ThumbsJob(plain_, 12);
    QVERIFY(list.isList());
    QCOMPARE(int(list.toList().size()), 12);
    for (const Value& v : list.toList()) {
        const QImage img = QImage::fromData(v.toBytes(), "JPEG");
        // 320x180 is fitted to a longer side of 96: 96 / 320 = 0.3, and 180 * 0.3 = 54.
        QCOMPARE(img.size(), QSize(96, 54));
    }
    // A count of 0 still gives one picture, in line with thumbPositions.
    QCOMPARE(int(ThumbsJob(plain_, 0).toList().size()), 1);
    // Without a duration every position is 0: the first frames, one after another.
    QCOMPARE(int(ThumbsJob(noDuration_, 4).toList().size()), 4);
    QCOMPARE(int(ThumbsJob(tiny_, 2).toList().size()), 2); // 0, then the next frame without a seek
}

void VideoProbeTest::rotatedIsUpright() {
    const QList<Bitmap> thumbs = VideoThumbs(rotated_, 2, 96);
    QCOMPARE(thumbs.size(), 2);
    for (const Bitmap& b : thumbs) {
        // Turned upright, the 320x180 clip is 180x320. The limit of 96 now falls on the height,
        // and 180 * 0.3 = 54 is the width.
        QCOMPARE(QSize(b.width, b.height), QSize(54, 96));
        // The blue top-left quarter turned clockwise lands top-right.
        const QImage img = b.toImage();
        QVERIFY(IsBlue(img.pixel(b.width - 5, 5)));
        QVERIFY(IsRed(img.pixel(5, 5)));
    }
    Bitmap frame;
    // The limit of 720 is above the longer side of 320, so the frame keeps its size and is not
    // scaled up.
    QVERIFY(GrabFrame(rotated_, 0.1, 720, frame));
    QCOMPARE(QSize(frame.width, frame.height), QSize(180, 320));
}

void VideoProbeTest::frameJob() {
    QFile f(plain_);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // The path does not exist, so an answer here proves that the bytes win over the path.
    const Value fromBytes = FrameJob(QStringLiteral("/nonexistent/ignored.mp4"), bytes);
    QVERIFY(fromBytes.isMap());
    QCOMPARE(fromBytes["width"], Value::int32(320));
    QCOMPARE(fromBytes["height"], Value::int32(180));
    QCOMPARE(QImage::fromData(fromBytes["bytes"].toBytes(), "JPEG").size(), QSize(320, 180));
    QCOMPARE(FrameJob(plain_, {})["width"], Value::int32(320));
    // Shorter than 0.1 s: the frame at 0.
    QVERIFY(FrameJob(tiny_, {}).isMap());
    // Big frames are fitted to 720.
    const QString big = MakeVideo(dir_.path(), "big.mp4", {.seconds = 0.5, .size = "1920x1080", .fps = 5, .audioRate = 0});
    const Value fitted = FrameJob(big, {});
    // 720 / 1920 = 0.375, and 1080 * 0.375 = 405. An odd side is fine for this JPEG, whereas the
    // trimmed videos below get even sides.
    QCOMPARE(fitted["width"], Value::int32(720));
    QCOMPARE(fitted["height"], Value::int32(405));
    QVERIFY(FrameJob({}, {}).isNull());
    QVERIFY(FrameJob({}, QByteArray("garbage, not a video")).isNull());
}

void VideoProbeTest::unreadableInputs() {
    const QString corrupt = dir_.filePath("corrupt.mp4");
    QFile f(corrupt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(4096, 'x'));
    f.close();
    const QString audioOnly = dir_.filePath("tone.m4a");
    // A sound file is valid media but has no picture to show, so it must give the same answers as
    // a broken one.
    QVERIFY(RunFfmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a", "aac", audioOnly}));
    // Corrupt, without video, missing and empty: each gives 0 seconds, an empty list and a null
    // frame.
    for (const QString& path : {corrupt, audioOnly, dir_.filePath("missing.mp4"), QString()}) {
        QCOMPARE(VideoSeconds(path), 0);
        QVERIFY(ThumbsJob(path, 5).toList().empty());
        QVERIFY(FrameJob(path, {}).isNull());
    }
}

void VideoProbeTest::localNamesStayFiles() {
    // A name that FFmpeg would otherwise read as a protocol is only ever a file name.
    QCOMPARE(FfmpegUrl(QStringLiteral("concat:a|b")), QByteArray("file:concat:a|b"));
    // The scheme is matched by case, so an upper-case one is taken as part of a file name.
    QCOMPARE(FfmpegUrl(QStringLiteral("HTTPS://x/y")), QByteArray("file:HTTPS://x/y"));
    QCOMPARE(FfmpegUrl(QStringLiteral("https://x/y")), QByteArray("https://x/y"));
    // A file URL becomes a plain path with its percent codes decoded: %20 turns into a blank.
    QCOMPARE(FfmpegUrl(QStringLiteral("file:///tmp/a%20b.mp4")), QByteArray("file:/tmp/a b.mp4"));
    // Both places take the same real clip. Read as FFmpeg's concat protocol this could open it; as
    // a file name it matches nothing, hence 0.
    QCOMPARE(VideoSeconds(QStringLiteral("concat:%1|%1").arg(plain_)), 0);
    QCOMPARE(VideoSeconds(QStringLiteral("file://") + plain_), 3);
}

QZ_TEST(VideoProbeTest)

class VideoTrimTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString stereo_, silent_;
    // Trimmed files are written to PrivateTempDir, not to dir_, so they do not go away with it.
    // They are listed here and removed after the last test.
    QStringList made_;

    // Runs the trim and hands back its outcome. Tests should trim through this helper, because it
    // is what puts a finished file on the list for removal.
    TrimOutcome Trim(const QString& path, qint64 startMs, qint64 endMs, bool mute, const QString& quality) {
        TrimOutcome o;
        TrimVideo(path, startMs, endMs, mute, quality, o);
        if (o.success) made_ << o.path;
        return o;
    }

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void range_data();
    void range();
    void sizes_data();
    void sizes();
    void rotatedComesOutUpright();
    void weighsWhatWasEstimated_data();
    void weighsWhatWasEstimated();
    void sound_data();
    void sound();
    void failures();
    void answer();
};

void VideoTrimTest::initTestCase() {
    QVERIFY(dir_.isValid());
    stereo_ = MakeVideo(dir_.path(), "stereo.mp4", {.seconds = 4, .size = "320x180", .fps = 25, .audioRate = 44100, .channels = 2});
    silent_ = MakeVideo(dir_.path(), "silent.mp4", {.seconds = 2, .size = "320x180", .audioRate = 0});
    QVERIFY(!stereo_.isEmpty() && !silent_.isEmpty());
}

void VideoTrimTest::cleanupTestCase() {
    for (const QString& p : made_) QFile::remove(p);
}

void VideoTrimTest::range_data() {
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<double>("length");
    QTest::addColumn<int>("seconds");
    QTest::newRow("middle second") << qint64(1000) << qint64(2000) << 1.0 << 1;
    // The source is 4 s long, and an end of 0 stands for its end: 4000 - 1000 = 3000 ms.
    QTest::newRow("end 0 runs to the end") << qint64(1000) << qint64(0) << 3.0 << 3;
    QTest::newRow("negative start is 0") << qint64(-500) << qint64(1500) << 1.5 << 2;
    // The end is held to the 4 s of the source, which leaves 1.5 s, reported as 2.
    QTest::newRow("end past the video") << qint64(2500) << qint64(60000) << 1.5 << 2;
    // A span of 300 ms is stretched to 400. That would round to 0 seconds, but at least 1 is
    // reported.
    QTest::newRow("end 300 ms after start becomes 400") << qint64(1000) << qint64(1300) << 0.4 << 1;
    // An end only 200 ms after the start is not taken as a cut. The clip runs on to 4000 ms, which
    // makes 1 s.
    QTest::newRow("end 200 ms after start means the end") << qint64(3000) << qint64(3200) << 1.0 << 1;
    QTest::newRow("1400 ms reports 1") << qint64(0) << qint64(1400) << 1.4 << 1;
}

void VideoTrimTest::range() {
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(double, length);
    QFETCH(int, seconds);
    const TrimOutcome o = Trim(stereo_, startMs, endMs, false, "low");
    QVERIFY2(o.success, qPrintable(o.error));
    QCOMPARE(o.seconds, seconds);
    QVERIFY(o.error.isEmpty());
    QCOMPARE(QFileInfo(o.path).absolutePath(), PrivateTempDir());
    const MediaInfo info = Probe(o.path);
    QVERIFY(info.ok);
    QCOMPARE(info.videoCodec, QStringLiteral("h264"));
    // Cuts fall on whole frames, 40 ms each at 25 frames a second, and sound comes in packets, so
    // the lengths match only roughly. Both tracks are checked, since one could be cut and the
    // other not.
    QVERIFY2(qAbs(info.videoSeconds - length) <= 0.1, qPrintable(QString::number(info.videoSeconds)));
    QVERIFY2(qAbs(info.audioSeconds - length) <= 0.1, qPrintable(QString::number(info.audioSeconds)));
}

void VideoTrimTest::sizes_data() {
    QTest::addColumn<QString>("size");
    QTest::addColumn<QString>("quality");
    QTest::addColumn<QSize>("expected");
    // H.264 video with halved colour planes needs even sides, so odd ones are rounded up.
    QTest::newRow("641x361 original gets even sides") << "641x361" << "original" << QSize(642, 362);
    // "low" limits the longer side to 480: 480 / 640 = 0.75, and 360 * 0.75 = 270.
    QTest::newRow("640x360 is not scaled up") << "640x360" << "low" << QSize(480, 270);
    QTest::newRow("640x360 medium keeps") << "640x360" << "medium" << QSize(640, 360);
    // An unknown quality limits the longer side to 1080: 1080 / 1280 = 0.84375, and 720 times that
    // is 607.5, which becomes the even 608.
    QTest::newRow("1280x720 unknown quality") << "1280x720" << "whatever" << QSize(1080, 608);
    // "medium" limits the longer side to 720. 1080 * 0.375 = 405 is odd and becomes 406.
    QTest::newRow("1920x1080 medium") << "1920x1080" << "medium" << QSize(720, 406);
}

void VideoTrimTest::sizes() {
    QFETCH(QString, size);
    QFETCH(QString, quality);
    QFETCH(QSize, expected);
    const QString src = MakeVideo(dir_.path(), size + ".mp4", {.seconds = 0.6, .size = size, .fps = 5, .audioRate = 0});
    QVERIFY(!src.isEmpty());
    const TrimOutcome o = Trim(src, 0, 0, false, quality);
    QVERIFY2(o.success, qPrintable(o.error));
    const MediaInfo info = Probe(o.path);
    QCOMPARE(QSize(info.width, info.height), expected);
}

void VideoTrimTest::rotatedComesOutUpright() {
    const QString src = MakeVideo(dir_.path(), "portrait.mp4", {.seconds = 0.6, .audioRate = 0, .rotate = 90, .video = QuarterSource("1920x1080")});
    QVERIFY(!src.isEmpty());
    const TrimOutcome o = Trim(src, 0, 0, false, "medium");
    QVERIFY2(o.success, qPrintable(o.error));
    const MediaInfo info = Probe(o.path);
    QCOMPARE(QSize(info.width, info.height), QSize(406, 720));
    // The pixels are already turned. A rotation still stored in the file would make a player turn
    // the picture a second time.
    QCOMPARE(info.rotation, 0);
    const QImage first = FirstFrame(o.path).toImage();
    QVERIFY(IsBlue(first.pixel(first.width() - 10, 10)));
    QVERIFY(IsRed(first.pixel(10, 10)));
    // The corner below the blue one must be red, which shows that blue fills only the upper part
    // of the right side.
    QVERIFY(IsRed(first.pixel(first.width() - 10, first.height() - 10)));
}

// A lower quality never weighs more than the source's own span, and the clip weighs what the app
// told the user (within a fifth): a fixed rate whatever the source made an 8 s, 120 KB clip at
// "medium" 750 KB.
void VideoTrimTest::weighsWhatWasEstimated_data() {
    QTest::addColumn<QString>("video");
    QTest::addColumn<QString>("size");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<qint64>("startMs");
    QTest::addColumn<qint64>("endMs");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<QString>("quality");
    // An empty source leaves the choice of picture to MakeVideo.
    const QString plain;
    // Noise that changes with every frame compresses badly, so this clip carries far more data
    // than its size suggests.
    const QString busy = QStringLiteral("testsrc2=size=640x360:rate=25,noise=alls=24:allf=t");
    QTest::newRow("small clip, medium, 6 of 8 s") << plain << "320x240" << 8.0 << qint64(1000) << qint64(7000) << false << "medium";
    QTest::newRow("small clip, low, muted") << plain << "320x240" << 8.0 << qint64(0) << qint64(0) << true << "low";
    QTest::newRow("small clip, high") << plain << "320x240" << 8.0 << qint64(0) << qint64(0) << false << "high";
    QTest::newRow("small clip, original muted") << plain << "320x240" << 8.0 << qint64(0) << qint64(0) << true << "original";
    QTest::newRow("busy clip, low") << busy << "640x360" << 6.0 << qint64(0) << qint64(0) << false << "low";
    QTest::newRow("busy clip, medium, 3 s") << busy << "640x360" << 6.0 << qint64(1500) << qint64(4500) << false << "medium";
    QTest::newRow("busy clip, high") << busy << "640x360" << 6.0 << qint64(0) << qint64(0) << false << "high";
}

void VideoTrimTest::weighsWhatWasEstimated() {
    QFETCH(QString, video);
    QFETCH(QString, size);
    QFETCH(double, seconds);
    QFETCH(qint64, startMs);
    QFETCH(qint64, endMs);
    QFETCH(bool, mute);
    QFETCH(QString, quality);
    // The name holds the size and which picture is used, so rows with the same source share one
    // clip. The length is not in the name: a row with another length but the same size and picture
    // would get the clip already made.
    const QString name = QStringLiteral("w%1_%2.mp4").arg(size).arg(video.isEmpty() ? 0 : 1);
    QString src = dir_.filePath(name);
    if (!QFile::exists(src)) src = MakeVideo(dir_.path(), name, {.seconds = seconds, .size = size, .fps = 25, .audioRate = 44100, .channels = 1, .video = video});
    QVERIFY(!src.isEmpty());
    const qint64 sourceBytes = QFileInfo(src).size();
    const qint64 totalMs = qint64(seconds * 1000);
    // An end of 0 means the whole clip. For the first row the span is 7000 - 1000 = 6000 of 8000
    // ms, three quarters of the source.
    const qint64 spanMs = (endMs > 0 ? endMs : totalMs) - startMs;
    const TrimOutcome o = Trim(src, startMs, endMs, mute, quality);
    QVERIFY2(o.success, qPrintable(o.error));
    const qint64 made = QFileInfo(o.path).size();
    const qint64 estimate = TrimTargetBytes(QualityOf(quality), sourceBytes, spanMs, totalMs);
    // The trim must aim at the same number that TrimTargetBytes gives for these inputs, otherwise
    // the estimate and the encoder would drift apart.
    QCOMPARE(o.targetBytes, estimate);
    const QString facts = QStringLiteral("source %1, span of it %2, estimate %3, made %4 in %5 passes")
                              .arg(sourceBytes)
                              .arg(sourceBytes * spanMs / totalMs)
                              .arg(estimate)
                              .arg(made)
                              .arg(o.passes);
    // For an estimate of 100,000 bytes, anything from 80,000 to 120,000 passes. Too light fails as
    // well as too heavy.
    QVERIFY2(std::abs(double(made) / double(estimate) - 1) <= 0.2, qPrintable(facts));
    // Never more than the source's own rate (a hundredth for the boxes of a shorter file).
    QVERIFY2(made <= sourceBytes * spanMs / totalMs * 1.01 + 2048, qPrintable(facts));
}

void VideoTrimTest::sound_data() {
    QTest::addColumn<int>("rate");
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("mute");
    QTest::addColumn<int>("expectedRate");
    // In these rows 44100 and 48000 are kept and 22050 is raised to 48000. The sound comes out
    // mono whatever the source has.
    QTest::newRow("stereo 22050 becomes mono 48000") << 22050 << 2 << false << 48000;
    QTest::newRow("44100 is kept") << 44100 << 1 << false << 44100;
    QTest::newRow("48000 stereo") << 48000 << 2 << false << 48000;
    // An expected rate of 0 stands for no sound track at all, whether it was muted or never there.
    QTest::newRow("muted") << 44100 << 2 << true << 0;
    QTest::newRow("no sound in the source") << 0 << 0 << false << 0;
}

void VideoTrimTest::sound() {
    QFETCH(int, rate);
    QFETCH(int, channels);
    QFETCH(bool, mute);
    QFETCH(int, expectedRate);
    const QString src = MakeVideo(dir_.path(), QStringLiteral("s%1_%2.mp4").arg(rate).arg(channels),
                                  {.seconds = 1.5, .size = "160x90", .fps = 10, .audioRate = rate, .channels = channels});
    QVERIFY(!src.isEmpty());
    // One second out of the middle of a 1.5 s clip, so the sound has to be cut at both ends.
    const TrimOutcome o = Trim(src, 200, 1200, mute, "low");
    QVERIFY2(o.success, qPrintable(o.error));
    const MediaInfo info = Probe(o.path);
    if (expectedRate == 0) {
        // The file and the outcome must agree that there is no sound.
        QVERIFY(info.audioCodec.isEmpty());
        QVERIFY(!o.hasAudio);
        return;
    }
    QCOMPARE(info.audioCodec, QStringLiteral("aac"));
    QCOMPARE(info.channels, 1);
    QCOMPARE(info.sampleRate, expectedRate);
    QVERIFY2(qAbs(info.audioSeconds - 1.0) <= 0.1, qPrintable(QString::number(info.audioSeconds)));
}

void VideoTrimTest::failures() {
    const QString corrupt = dir_.filePath("corrupt.mp4");
    QFile f(corrupt);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(10000, '\x17'));
    f.close();
    for (const QString& path : {corrupt, dir_.filePath("missing.mp4")}) {
        const TrimOutcome o = Trim(path, 0, 0, false, "low");
        QVERIFY(!o.success);
        // Broken and missing files give the same message, and no path is handed out.
        QCOMPARE(o.error, QStringLiteral("这段视频处理失败"));
        QVERIFY(o.path.isEmpty());
    }
    // A start beyond the end gives no frame; the half-made file is gone.
    const QDir temp(QDir::tempPath());
    const QStringList before = temp.entryList({"qz-*.mp4"});
    // The source is 2 s long and the start is at 10 s, so the file opens but there is nothing to
    // encode.
    const TrimOutcome late = Trim(silent_, 10000, 0, false, "low");
    QVERIFY(!late.success);
    QCOMPARE(late.error, QStringLiteral("这段视频处理失败"));
    QCOMPARE(temp.entryList({"qz-*.mp4"}), before);
}

void VideoTrimTest::answer() {
    // The channel's answer from an outcome, through a real channel pair.
    MessengerPair pair;
    // Both ends use the same channel name, which is how the call finds its handler.
    MethodChannel host(pair.host(), "t"), app(pair.app(), "t");
    TrimOutcome ok;
    ok.success = true;
    ok.path = "/tmp/x.mp4";
    ok.seconds = 2;
    TrimOutcome bad;
    bad.error = QStringLiteral("这段视频处理失败");
    // The method name picks the outcome. Both outcomes are captured by reference, which holds
    // because the calls are awaited inside this function.
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& r) { AnswerTrim(r, call.method == "ok" ? ok : bad); });
    // The name and the type are fixed and not taken from the path: the file is x.mp4, yet the
    // answer says clip.mp4.
    QZ_COMPARE_VALUE(QZ_AWAIT(app.invokeMethod("ok")),
                     Value::map({{"path", "/tmp/x.mp4"}, {"mime", "video/mp4"}, {"name", "clip.mp4"}, {"seconds", Value::int32(2)}}));
    try {
        QZ_AWAIT(app.invokeMethod("bad"));
        // Reached only if the failed outcome was answered as a success, since the wait above
        // should throw.
        QFAIL("no error");
    } catch (const PlatformException& e) {
        // The code is fixed, while the message is the outcome's own error text passed through
        // unchanged.
        QCOMPARE(e.code, QStringLiteral("export"));
        QCOMPARE(e.message, QStringLiteral("这段视频处理失败"));
    }
}

QZ_TEST(VideoTrimTest)
#include "video_test.moc"
