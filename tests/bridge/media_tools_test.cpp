// Shrinking a picture before upload without the host, and the host's video work as the app reads it.

#include <QImageReader>
#include <QTemporaryDir>

#include "bridge/media_export_io.h"
#include "bridge/media_prep.h"
#include "bridge_fixture.h"
#include "media_fixture.h"
#include "picture_bombs.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

QImage decoded(const QByteArray& bytes) { return QImage::fromData(bytes); }

// Left half red, right half blue: which way it came out shows whether it was turned.
QImage halves(QSize size) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + size.width() / 2, qRgb(255, 0, 0));
    }
    return img;
}

bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

} // namespace

class MediaToolsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void shrinkWithoutHost_data();
    void shrinkWithoutHost();
    void shrinkTurnsPhotoUpright();
    void shrinkTakesHostAnswer();
    void shrinkWithinTheBudget_data();
    void shrinkWithinTheBudget();
    void trimReadsAnswer_data();
    void trimReadsAnswer();
    void trimFailuresReachCaller();
    void trimLeavesLargeClipOnDisk();
    void thumbsFromAnswer();
};

void MediaToolsTest::shrinkWithoutHost_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("asIs");
    QTest::addColumn<QSize>("size"); // of the PNG given, when not as is
    const QByteArray small = encode(halves({1600, 1200}), "JPEG");
    QTest::newRow("1600 x 1200 as is") << small << true << QSize();
    QTest::newRow("4000 x 3000") << encode(halves({4000, 3000}), "JPEG") << false << QSize(1600, 1200);
    QTest::newRow("3000 x 1 keeps a pixel") << png({3000, 1}, Qt::red) << false << QSize(1600, 1);
    QTest::newRow("halves round up") << png({3200, 3}, Qt::red) << false << QSize(1600, 2);
    QTest::newRow("portrait") << png({1000, 3001}, Qt::red) << false << QSize(533, 1600);
    QTest::newRow("empty") << QByteArray() << false << QSize();
    QTest::newRow("undecodable") << QByteArray("not a picture at all") << false << QSize();
}

void MediaToolsTest::shrinkWithoutHost() {
    QFETCH(QByteArray, input);
    QFETCH(bool, asIs);
    QFETCH(QSize, size);
    // No host bound: the fallback does the work.
    const QByteArray out = QZ_AWAIT(shrinkImage(input, QString()));
    if (asIs) {
        QCOMPARE(out, input);
        return;
    }
    if (!size.isValid()) {
        QVERIFY(out.isEmpty());
        return;
    }
    QVERIFY(out.startsWith("\x89PNG"));
    QCOMPARE(decoded(out).size(), size);
}

void MediaToolsTest::shrinkTurnsPhotoUpright() {
    // Stored 4000 x 3000 on its side, tagged "turn 90 degrees clockwise": the stored left half is
    // the top once turned.
    const QByteArray photo = withOrientation(encode(halves({4000, 3000}), "JPEG"), 6);
    QTemporaryDir dir;
    QFile file(dir.filePath("photo.jpg"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(photo);
    file.close();
    // Also when only the path is held.
    for (const auto& [bytes, path] : {std::pair{photo, QString()}, std::pair{QByteArray(), file.fileName()}}) {
        const QImage out = decoded(QZ_AWAIT(shrinkImage(bytes, path)));
        QCOMPARE(out.size(), QSize(1200, 1600));
        QVERIFY(reddish(out.pixel(600, 200)));
        QVERIFY(bluish(out.pixel(600, 1400)));
    }
}

void MediaToolsTest::shrinkTakesHostAnswer() {
    FakeHost host;
    const QByteArray big = png({3000, 10}, Qt::red);
    host.answer("compressImage", Value(QByteArray("host jpeg")));
    QCOMPARE(QZ_AWAIT(shrinkImage(big, "/tmp/p.png")), QByteArray("host jpeg"));
    QCOMPARE(host.calls.last().arguments["path"].toString(), QStringLiteral("/tmp/p.png"));
    QCOMPARE(host.calls.last().arguments["maxEdge"].toInt(), 1600);
    // An empty answer or an error falls back to the app's own shrinking.
    host.answer("compressImage", Value(QByteArray()));
    QCOMPARE(decoded(QZ_AWAIT(shrinkImage(big, QString()))).size(), QSize(1600, 5));
    host.fail("compressImage", "compress");
    QCOMPARE(decoded(QZ_AWAIT(shrinkImage(big, QString()))).size(), QSize(1600, 5));
}

// Past the host (which refuses such a picture as it refuses what it cannot read), the app's own
// shrinking holds to the same decode budget: a JPEG whose decoder would keep its whole picture's
// coefficients is refused and said to be too large, one read a row at a time is read at a
// quarter and sent at 1600.
void MediaToolsTest::shrinkWithinTheBudget_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<bool>("tooLarge");
    QTest::addColumn<QSize>("size");
    QTest::newRow("progressive 10000 x 10000") << jpegDeclaring(10000, JpegScans::progressive) << true << QSize();
    QTest::newRow("first scan one component") << jpegDeclaring(10000, JpegScans::oneComponentFirst) << true << QSize();
    QTest::newRow("baseline 10000 x 10000") << jpegDeclaring(10000, JpegScans::baseline) << false << QSize(1600, 1600);
    QTest::newRow("undecodable") << QByteArray("not a picture at all") << false << QSize();
}

void MediaToolsTest::shrinkWithinTheBudget() {
    QFETCH(QByteArray, input);
    QFETCH(bool, tooLarge);
    QFETCH(QSize, size);
    FakeHost host;
    host.answer("compressImage", Value());
    const ShrunkPicture out = QZ_AWAIT(shrinkPicture(input, QString()));
    QCOMPARE(out.tooLarge, tooLarge);
    QCOMPARE(decoded(out.bytes).size(), size.isValid() ? size : QSize(0, 0));
}

void MediaToolsTest::trimReadsAnswer_data() {
    QTest::addColumn<bool>("withPath");
    QTest::addColumn<Value>("extra"); // merged into the answer beside "path"
    QTest::addColumn<int>("endMs");
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("mime");
    QTest::addColumn<QString>("name");
    QTest::newRow("all given") << true << Value::map({{"mime", "video/webm"}, {"name", "a.webm"}, {"seconds", 7}}) << 2600 << 7
                               << "video/webm" << "a.webm";
    QTest::newRow("seconds as text") << true << Value::map({{"seconds", "7"}}) << 9000 << 7 << "video/mp4" << "clip.mp4";
    QTest::newRow("no seconds: the span") << true << Value::map({}) << 2600 << 3 << "video/mp4" << "clip.mp4";
    QTest::newRow("unreadable seconds: the span") << true << Value::map({{"seconds", "seven"}}) << 2400 << 2 << "video/mp4"
                                                  << "clip.mp4";
    QTest::newRow("real seconds: the span") << true << Value::map({{"seconds", 7.5}}) << 1400 << 1 << "video/mp4" << "clip.mp4";
    QTest::newRow("no path") << false << Value::map({{"seconds", 7}}) << 2600 << -1 << "" << "";
}

void MediaToolsTest::trimReadsAnswer() {
    QFETCH(bool, withPath);
    QFETCH(Value, extra);
    QFETCH(int, endMs);
    QFETCH(int, seconds);
    QFETCH(QString, mime);
    QFETCH(QString, name);
    QTemporaryDir dir;
    QFile out(dir.filePath("made.mp4"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write("the clip");
    out.close();
    Value answer = Value::map({});
    if (withPath) answer.insert("path", out.fileName());
    for (const auto& [k, v] : extra.toMap()) answer.insert(k.toString(), v);
    FakeHost host;
    host.answer("trim", answer);
    const std::optional<TrimmedClip> clip = QZ_AWAIT(trimClip("/videos/in.mov", 0, endMs, true, "low"));
    QZ_COMPARE_VALUE(host.calls.last().arguments,
                     Value::map({{"path", "/videos/in.mov"}, {"startMs", 0}, {"endMs", endMs}, {"mute", true}, {"quality", "low"}}));
    if (seconds < 0) {
        QVERIFY(!clip);
        return;
    }
    QVERIFY(clip);
    QCOMPARE(clip->bytes, QByteArray("the clip"));
    QCOMPARE(clip->seconds, seconds);
    QCOMPARE(clip->mime, mime);
    QCOMPARE(clip->name, name);
    QCOMPARE(clip->path, out.fileName());
    QVERIFY(clip->mute);
    QCOMPARE(clip->quality, QStringLiteral("low"));
}

void MediaToolsTest::trimFailuresReachCaller() {
    // No host at all, a host without the method, a host that fails: the caller hears each.
    QVERIFY_THROWS_EXCEPTION(MissingPluginException, QZ_AWAIT(trimClip("/v.mp4", 0, 0, false, "high")));
    FakeHost host;
    QVERIFY_THROWS_EXCEPTION(MissingPluginException, QZ_AWAIT(trimClip("/v.mp4", 0, 0, false, "high")));
    host.fail("trim", "export", "这段视频处理失败");
    QVERIFY_THROWS_EXCEPTION(PlatformException, QZ_AWAIT(trimClip("/v.mp4", 0, 0, false, "high")));
    // A named file that is not there is no clip.
    host.answer("trim", Value::map({{"path", "/nowhere/made.mp4"}}));
    QVERIFY(!QZ_AWAIT(trimClip("/v.mp4", 0, 0, false, "high")));
}

void MediaToolsTest::trimLeavesLargeClipOnDisk() {
    QTemporaryDir dir;
    FakeHost host;
    for (const qint64 size : {PickedFile::kMaxInMemory, PickedFile::kMaxInMemory + 1}) {
        const QString path = makeFile(dir, QStringLiteral("clip%1.mp4").arg(size), size);
        QVERIFY(!path.isEmpty());
        host.answer("trim", Value::map({{"path", path}, {"seconds", 60}}));
        const std::optional<TrimmedClip> clip = QZ_AWAIT(trimClip("/v.mp4", 0, 60000, false, "original"));
        QVERIFY(clip);
        QCOMPARE(clip->path, path);
        QCOMPARE(clip->bytes.size(), size > PickedFile::kMaxInMemory ? 0 : size);
    }
}

void MediaToolsTest::thumbsFromAnswer() {
    QCOMPARE(QZ_AWAIT(videoThumbs("/v.mp4")), QList<QByteArray>()); // no host
    FakeHost host;
    QCOMPARE(QZ_AWAIT(videoThumbs("/v.mp4")), QList<QByteArray>()); // not implemented
    host.answer("videoThumbs", Value::list({Value(QByteArray("jpeg1")), Value::list({65, 66, 67}), Value("text"), Value(5),
                                            Value::list({1, "x"})}));
    QCOMPARE(QZ_AWAIT(videoThumbs("/v.mp4")), (QList<QByteArray>{"jpeg1", "ABC"}));
    QZ_COMPARE_VALUE(host.calls.last().arguments, Value::map({{"path", "/v.mp4"}, {"count", 14}}));
    host.answer("videoThumbs", Value());
    QCOMPARE(QZ_AWAIT(videoThumbs("/v.mp4")), QList<QByteArray>());
    host.fail("videoThumbs", "export");
    QCOMPARE(QZ_AWAIT(videoThumbs("/v.mp4")), QList<QByteArray>());
}

QZ_TEST(MediaToolsTest)
#include "media_tools_test.moc"
