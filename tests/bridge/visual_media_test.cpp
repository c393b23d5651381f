// The visual media caches: media keys, bubble sizes, one frame job per key and source, frames and
// sent bytes bounded by bytes and made again once they left, and kept files matched by object only
// between the product's hosts.
#include <QFile>

#include "bridge_fixture.h"
#include "media_fixture.h"
#include "qz_test.h"
#include "server/proto_min.h"

using namespace qz;
using namespace qz::test;

namespace {

Value frameAnswer(int width = 64, int height = 36) {
    return Value::map({{"bytes", png(QSize(width, height), Qt::darkCyan)}, {"width", width}, {"height", height}});
}

TextMessage video(const QString& url, const QString& id = QStringLiteral("c1"), std::optional<QByteArray> bytes = {}) {
    return TextMessage({.clientMsgID = id, .mediaKind = QStringLiteral("video"), .mediaURL = url,
                        .mediaName = QStringLiteral("clip.mp4"), .localBytes = std::move(bytes)});
}

} // namespace

class VisualMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mediaKeys_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("key");
        QTest::newRow("url") << "https://m.test/openim/a.mp4" << "c1" << "https://m.test/openim/a.mp4";
        QTest::newRow("client id") << "" << "c1" << "c1";
        QTest::newRow("neither") << "" << "" << "video:0:clip.mp4";
    }
    void mediaKeys() {
        QFETCH(QString, url);
        QFETCH(QString, id);
        QFETCH(QString, key);
        QCOMPARE(mediaCacheKey(video(url, id)), key);
    }

    void boxSizes_data() {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("maxWidth");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << 2.0 << 500 << QSize(340, 170);
        QTest::newRow("tall") << 0.5 << 300 << QSize(300, 300);
        QTest::newRow("very wide") << 4.0 << 340 << QSize(340, 160);
        QTest::newRow("narrow box: never taller than wide") << 4.0 << 140 << QSize(140, 140);
        QTest::newRow("no ratio known") << 0.0 << 340 << QSize(340, 255);
    }
    void boxSizes() {
        QFETCH(double, ratio);
        QFETCH(int, maxWidth);
        QFETCH(QSize, size);
        QCOMPARE(visualBoxSize(ratio, maxWidth), size);
    }

    void clocks() {
        QCOMPARE(mediaClock(0), QStringLiteral("00:00"));
        QCOMPARE(mediaClock(65), QStringLiteral("01:05"));
        QCOMPARE(mediaClock(3725), QStringLiteral("62:05"));
    }

    // A copy without bytes awaits the job of the copy with them and asks the host nothing more;
    // a video the host gave no frame for is asked once however often it is wanted; a URL off the
    // product's hosts asks nothing.
    void oneFrameJobPerKeyAndSource() {
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        FakeHost host;
        host.answer(QStringLiteral("videoFrame"), frameAnswer());
        const QString url = QStringLiteral("http://127.0.0.1:9/openim/v.mp4");
        auto first = videoFrameOf(video(url, QStringLiteral("c1"), QByteArray("local video")));
        auto second = videoFrameOf(video(url));
        const auto a = QZ_AWAIT(std::move(first));
        const auto b = QZ_AWAIT(std::move(second));
        QVERIFY(a && b);
        QCOMPARE(QSize(b->width, b->height), QSize(64, 36));
        QCOMPARE(host.count(QStringLiteral("videoFrame")), 1);
        QVERIFY(host.calls.first().arguments["bytes"].isBytes());
        QVERIFY(mediaPreview(video(url)));

        host.answer(QStringLiteral("videoFrame"), Value());
        const QString none = QStringLiteral("http://127.0.0.1:9/openim/none.mp4");
        QVERIFY(!QZ_AWAIT(videoFrameOf(video(none))));
        QVERIFY(!QZ_AWAIT(videoFrameOf(video(none))));
        QCOMPARE(host.count(QStringLiteral("videoFrame")), 2);
        QCOMPARE(host.calls.last().arguments["url"].toString(), Endpoints::productUrl(none)->toString());
        QVERIFY(!mediaPreview(video(none)));

        QVERIFY(!QZ_AWAIT(videoFrameOf(video(QStringLiteral("https://198.51.100.7/openim/v.mp4")))));
        QVERIFY(!QZ_AWAIT(videoFrameOf(video(QStringLiteral("file:///etc/passwd")))));
        QCOMPARE(host.count(QStringLiteral("videoFrame")), 2);
    }

    // The sender's wait gives up after its time limit and answers none; the job goes on.
    void waitEndsAtItsLimit() {
        MediaSandbox sandbox;
        FakeClock clock;
        FakeHost host;
        host.answers[QStringLiteral("videoFrame")] = [](const MethodCall&, const MethodResult&) {}; // never answers
        auto wait = videoFrameOf(video(QString(), QStringLiteral("c9"), QByteArray("bytes")), QString(), 5000);
        QVERIFY(host.waitCalls(1));
        clock.advance(5000);
        QVERIFY(!QZ_AWAIT(std::move(wait)));
    }

    // Frames are bounded by bytes: one that left is grabbed again when next asked for.
    void framesAreBoundedAndMadeAgain() {
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        FakeHost host;
        host.answer(QStringLiteral("videoFrame"), frameAnswer());
        const qint64 one = png(QSize(64, 36), Qt::darkCyan).size();
        VisualMedia::instance().setLimitsForTesting(one * 2, one * 2);
        const auto url = [](int i) { return QStringLiteral("http://127.0.0.1:9/openim/v%1.mp4").arg(i); };
        for (int i = 0; i < 3; ++i) QVERIFY(QZ_AWAIT(videoFrameOf(video(url(i)))));
        QCOMPARE(visualCacheBytes(), one * 2);
        QVERIFY(!VisualMedia::instance().frameOf(url(0)));
        QVERIFY(QZ_AWAIT(videoFrameOf(video(url(0)))));
        QCOMPARE(host.count(QStringLiteral("videoFrame")), 4);
        // Asked again while it is held: no new grab.
        QVERIFY(QZ_AWAIT(videoFrameOf(video(url(0)))));
        QCOMPARE(host.count(QStringLiteral("videoFrame")), 4);
        // Sent bytes likewise; a sent picture that left is made from its kept file.
        VisualMedia& vm = VisualMedia::instance();
        for (int i = 0; i < 3; ++i) vm.keepSentBytes(QStringLiteral("k%1").arg(i), QByteArray(one, 'x'));
        QVERIFY(vm.sentBytesOf(QStringLiteral("k0")).isEmpty());
        QCOMPARE(vm.sentBytesOf(QStringLiteral("k2")).size(), one);
    }

    void sentPicturesComeBackFromTheKeptFile() {
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        const QString url = QStringLiteral("http://127.0.0.1:9/openim/p.png");
        const QByteArray bytes = png(QSize(900, 450), Qt::magenta);
        const TextMessage sent({.clientMsgID = QStringLiteral("c1"), .mediaKind = QStringLiteral("image"), .mediaURL = url,
                                .localBytes = bytes});
        const PictureRef p = mediaPreview(sent);
        QVERIFY(p);
        QCOMPARE(mediaPreview(sent), p); // one provider per key and source
        QTemporaryDir dir;
        const QString kept = dir.filePath(QStringLiteral("p.png"));
        QFile f(kept);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        rememberMediaFile(url, kept);
        VisualMedia::instance().setLimitsForTesting(VisualMedia::kFrameBytes, 0);
        QObject ctx;
        Got got;
        p->load(&ctx, got.done());
        QVERIFY(waitUntil([&] { return got.calls == 1; }));
        QCOMPARE(got.image.size(), QSize(720, 360));
        // Without bytes, the kept file's provider; with neither, the network's.
        const TextMessage received({.mediaKind = QStringLiteral("image"), .mediaURL = url});
        QVERIFY(mediaPreview(received) != p);
        QCOMPARE(mediaPreview(received)->key(), QStringLiteral("vm:f:") + url);
        QVERIFY(!mediaPreview(TextMessage({.mediaKind = QStringLiteral("image")})));
    }

    // A kept file is found for the same object on another product host or with another query,
    // never for another host's object of the same path.
    void rememberedFiles_data() {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same URL") << "http://127.0.0.1:9/openim/a.png" << "http://127.0.0.1:9/openim/a.png" << true;
        QTest::newRow("signed query") << "http://127.0.0.1:9/openim/a.png" << "http://127.0.0.1:9/openim/a.png?sig=2" << true;
        QTest::newRow("another product host") << "http://127.0.0.1:9/openim/a.png" << "https://mivora.test/openim/a.png"
                                              << true;
        QTest::newRow("another host") << "http://127.0.0.1:9/openim/a.png" << "https://198.51.100.7/openim/a.png" << false;
        QTest::newRow("another host's object") << "https://198.51.100.7/openim/a.png" << "http://127.0.0.1:9/openim/a.png"
                                               << false;
        QTest::newRow("root path") << "https://198.51.100.7/" << "https://203.0.113.9/" << false;
        QTest::newRow("empty") << "http://127.0.0.1:9/openim/a.png" << "" << false;
    }
    void rememberedFiles() {
        QFETCH(QString, remembered);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        rememberMediaFile(remembered, QStringLiteral("/tmp/kept.png"));
        QCOMPARE(rememberedMediaFile(asked).has_value(), found);
        clearVisualCaches();
        QVERIFY(!rememberedMediaFile(remembered));
    }
};

QZ_TEST(VisualMediaTest)
#include "visual_media_test.moc"
