// Network pictures: fetched only from the product's hosts, decoded off the UI thread at the asked
// width into the picture cache, kept on disk so a later run decodes the copy, and crafted or
// broken bodies shown as broken without a memory spike.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "bridge/download_center.h"
#include "media_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

// The disk copy's path of a media URL (named after the URL as resolved).
QString copyOf(const QString& url) { return diskImageFolder() + u'/' + diskImageName(Endpoints::productUrl(url)->toString()); }

QImage loadNow(const PictureRef& p) {
    QObject ctx;
    Got g;
    p->load(&ctx, g.done());
    if (!waitUntil([&] { return g.calls == 1; })) return {};
    return g.image;
}

// A file of size bytes (sparse: nothing is written) last modified at ms.
void makeFile(const QString& path, qint64 size, qint64 modifiedMs) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QVERIFY(f.resize(size));
    QVERIFY(f.setFileTime(QDateTime::fromMSecsSinceEpoch(modifiedMs), QFileDevice::FileModificationTime));
}

qint64 folderBytes(const QString& folder) {
    qint64 n = 0;
    for (const QFileInfo& i : QDir(folder).entryInfoList(QDir::Files | QDir::Hidden)) n += i.size();
    return n;
}

constexpr qint64 kDiskMiB = 1 << 20;

} // namespace

class NetImageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A picture whose body is cut short is no picture: the photo pane's fetch gives none, and a
    // view gets no picture from the part that came.
    void cutBodyIsNoPicture() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        const QString url = backend.put(QStringLiteral("cut.png"), png(QSize(600, 300), Qt::red));
        backend.server.setFault(QStringLiteral("/openim/"), dev::Fault::cutReply());
        QVERIFY(!QZ_AWAIT(fetchMediaBytes(url)).has_value());
        QObject ctx;
        Got got;
        netImageSized(url, 128)->load(&ctx, got.done());
        QVERIFY(waitUntil([&] { return got.calls == 1; }));
        QVERIFY(got.image.isNull());
        QVERIFY(backend.fetches(QStringLiteral("cut.png")) >= 2);
    }

    // Views asking at once share one fetch; the picture comes at the asked width; a later ask is a
    // cache hit; with the picture cache emptied and the object store off, the disk copy serves.
    void fetchesOnceThenDecodesTheDiskCopy() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        const QString url = backend.put(QStringLiteral("red.png"), png(QSize(600, 300), Qt::red));
        QObject ctx;
        Got a, b, c;
        netImageSized(url, 128)->load(&ctx, a.done());
        netImageSized(url, 128)->load(&ctx, b.done());
        netImageSized(url, 300)->load(&ctx, c.done());
        QCOMPARE(a.calls, 0); // never at once from the network
        QVERIFY(waitUntil([&] { return a.calls && b.calls; }));
        QCOMPARE(a.image.size(), QSize(128, 64));
        QCOMPARE(QColor(a.image.pixel(60, 30)), QColor(Qt::red));
        QCOMPARE(b.image.size(), QSize(128, 64));
        QVERIFY(waitUntil([&] { return c.calls == 1; }));
        QCOMPARE(backend.fetches(QStringLiteral("red.png")), 1);
        // At once from the cache; nothing paints from the disk.
        QCOMPARE(netImageSized(url, 128)->cached()->size(), QSize(128, 64));
        QVERIFY(!netImageSized(url, 64)->cached());
        // The disk copy is written whole, under the URL's cache name.
        const QString copy = copyOf(url);
        QVERIFY(waitUntil([&] { return QFileInfo(copy).size() > 0; }));
        PictureCache::instance().clear();
        backend.server.setObjectServing({.off = true});
        QCOMPARE(loadNow(netImageSized(url, 1024)).size(), QSize(600, 300)); // a narrower picture keeps its size
        QCOMPARE(loadNow(netImageOf(url)).size(), QSize(600, 300));
        QCOMPARE(backend.fetches(QStringLiteral("red.png")), 1);
        // A view gone before the picture arrives is not called.
        PictureCache::instance().clear();
        Got gone;
        {
            QObject short_lived;
            netImageSized(url, 256)->load(&short_lived, gone.done());
        }
        QVERIFY(!loadNow(netImageSized(url, 256)).isNull());
        QCOMPARE(gone.calls, 0);
    }

    // Everything here shows as broken, is not kept (the next ask tries again) and is never cached
    // on disk; URLs off the product's hosts send nothing.
    void brokenPictures_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("fetches");
        const QByteArray picture = png(QSize(20, 10), Qt::blue);
        QTest::newRow("another host") << "http://198.51.100.7/pics/a.png" << 200 << picture << 0;
        QTest::newRow("a local file") << "file:///etc/hostname" << 200 << picture << 0;
        QTest::newRow("credentials in the address") << "https://user:pw@mivora.test/pics/a.png" << 200 << picture << 0;
        QTest::newRow("203 with a picture") << "" << 203 << picture << 1;
        QTest::newRow("204") << "" << 204 << QByteArray() << 1;
        QTest::newRow("404") << "" << 404 << picture << 1;
        QTest::newRow("empty 200") << "" << 200 << QByteArray() << 1;
        QTest::newRow("text named .jpg") << "" << 200 << QByteArray("<html>not a picture</html>") << 1;
        // Past 64 MiB the body is cut off, whatever it would have been.
        QByteArray big = png(QSize(20, 10), Qt::blue);
        big.append(QByteArray(kMaxPictureBytes, '\0'));
        QTest::newRow("past 64 MiB") << "" << 200 << big << 1;
        // 30,000 x 30,000: refused from its header, never decoded.
        QImage huge(1, 1, QImage::Format_Mono);
        huge.fill(0);
        QByteArray bomb = encode(huge);
        // Rewrite the IHDR's width and height (and its CRC) to 30,000 each.
        {
            QByteArray ihdr = bomb.mid(12, 17);
            const auto be = [](quint32 v) {
                QByteArray b(4, 0);
                for (int i = 0; i < 4; ++i) b[i] = char((v >> (24 - 8 * i)) & 0xff);
                return b;
            };
            ihdr.replace(4, 4, be(30000));
            ihdr.replace(8, 4, be(30000));
            quint32 crc = 0xffffffffu;
            for (const char c : ihdr) {
                crc ^= quint8(c);
                for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
            }
            bomb.replace(12, 17, ihdr);
            bomb.replace(29, 4, be(crc ^ 0xffffffffu));
        }
        QTest::newRow("30000 x 30000 PNG") << "" << 200 << bomb << 1;
    }
    void brokenPictures() {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, fetches);
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        backend.server.route(QStringLiteral("GET"), QStringLiteral("/pics/a.jpg"), dev::Auth::None,
                             [status, body](dev::Request&) { return dev::Reply::bytes(body, "image/jpeg", status); });
        if (url.isEmpty()) url = backend.server.origin() + QStringLiteral("/pics/a.jpg");
        QVERIFY(loadNow(netImageSized(url, 128)).isNull());
        QCOMPARE(PictureCache::instance().count(), 0);
        QVERIFY(loadNow(netImageSized(url, 128)).isNull());
        QCOMPARE(int(backend.server.requestsTo(QStringLiteral("/pics/a.jpg")).size()), 2 * fetches);
        QVERIFY(QDir(diskImageFolder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    // The cache copy: an empty one is ignored and a broken one deleted; both are fetched again.
    void badDiskCopiesAreFetchedAgain_data() {
        QTest::addColumn<QByteArray>("copy");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("not a picture") << QByteArray("garbage");
    }
    void badDiskCopiesAreFetchedAgain() {
        QFETCH(QByteArray, copy);
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        const QString url = backend.put(QStringLiteral("g.png"), png(QSize(40, 20), Qt::green));
        const QString path = copyOf(url);
        QVERIFY(QDir().mkpath(diskImageFolder()));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(copy);
        f.close();
        QCOMPARE(loadNow(netImageOf(url)).size(), QSize(40, 20));
        QCOMPARE(backend.fetches(QStringLiteral("g.png")), 1);
        // The good body replaced the bad copy.
        QVERIFY(waitUntil([&] { return QFileInfo(path).size() > 100; }));
    }

    void cacheNames_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<QString>("readableA");
        QTest::newRow("hosts differ") << "https://a.mivora.test/openim/x.png" << "https://b.mivora.test/openim/x.png"
                                      << "_openim_x.png";
        QTest::newRow("queries differ") << "https://m.test/openim/x.png?s=1" << "https://m.test/openim/x.png?s=2"
                                        << "_openim_x.png_s_1";
    }
    void cacheNames() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(QString, readableA);
        QCOMPARE(diskImageName(a), diskImageHash(a) + u'-' + readableA);
        QVERIFY(diskImageName(a) != diskImageName(b));
        QVERIFY(!diskImageHash(a).startsWith(u'-'));
    }

    void longNamesKeepTheirEnd() {
        // A path of 121 characters after sanitising keeps its last 100.
        const QString path = u'/' + QString(120, u'a');
        const QString url = QStringLiteral("https://m.test") + path;
        QCOMPARE(diskImageName(url), diskImageHash(url) + u'-' + QString(100, u'a'));
        const QString shorter = QStringLiteral("https://m.test/") + QString(119, u'b');
        QCOMPARE(diskImageName(shorter), diskImageHash(shorter) + QStringLiteral("-_") + QString(119, u'b'));
        // FNV-1a over UTF-16 units: the empty text is the offset basis, negative as signed.
        QCOMPARE(diskImageHash(QString()), QStringLiteral("n340d631b7bdddcdb"));
    }

    // The first save of a run trims 20 s later; each further 100 MiB saved trims again; other
    // saves do not.
    void trimsOnceARunAndAfterEachFurtherAmount() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        QVERIFY(QDir().mkpath(diskImageFolder()));
        // An old partial file is what a trim removes, so it shows whether one ran.
        const auto stale = [&](int i) {
            const QString path = diskImageFolder() + QStringLiteral("/stale.%1.part").arg(i);
            makeFile(path, 10, Clock::now() - 2 * 3600000LL);
            return path;
        };
        const auto loadAndWait = [&](const QString& key) {
            const QString url = backend.put(key, png(QSize(30, 20), Qt::yellow));
            QVERIFY(!loadNow(netImageOf(url)).isNull());
            QVERIFY(waitUntil([&] { return QFileInfo(copyOf(url)).isFile(); }));
            // The save's end (which schedules the trim) runs on the UI thread after the rename.
            QTest::qWait(50);
        };
        const QString first = stale(1);
        loadAndWait(QStringLiteral("t1.png"));
        clock.advance(19000);
        QTest::qWait(20);
        QVERIFY(QFileInfo::exists(first));
        clock.advance(1000);
        QVERIFY(waitUntil([&] { return !QFileInfo::exists(first); }));
        // Below the amount: no further trim.
        const QString second = stale(2);
        loadAndWait(QStringLiteral("t2.png"));
        clock.advance(20000);
        QTest::qWait(50);
        QVERIFY(QFileInfo::exists(second));
        // Past it: one more.
        setDiskTrimEveryForTesting(1);
        loadAndWait(QStringLiteral("t3.png"));
        clock.advance(20000);
        QVERIFY(waitUntil([&] { return !QFileInfo::exists(second); }));
    }

    void trims_data() {
        QTest::addColumn<qint64>("pictures");   // MiB in ten files
        QTest::addColumn<qint64>("left");       // MiB after the trim
        QTest::newRow("400 MiB exactly") << qint64(400) << qint64(400);
        QTest::newRow("450 MiB") << qint64(450) << qint64(315);
    }
    void trims() {
        QFETCH(qint64, pictures);
        QFETCH(qint64, left);
        MediaSandbox sandbox;
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        QTemporaryDir dir;
        const qint64 now = Clock::now();
        // Ten pictures, the oldest first; a young partial file survives and counts, an old one goes.
        for (int i = 0; i < 10; ++i)
            makeFile(dir.filePath(QStringLiteral("p%1").arg(i)), pictures * kDiskMiB / 10 - (i == 9 ? kDiskMiB : 0), now - (20 - i) * 3600000LL);
        makeFile(dir.filePath(QStringLiteral("young.1.part")), kDiskMiB, now - 600000);
        makeFile(dir.filePath(QStringLiteral("old.2.part")), 5 * kDiskMiB, now - 2 * 3600000LL);
        QZ_AWAIT(trimDiskImages(dir.path()));
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("young.1.part"))));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("old.2.part"))));
        QCOMPARE(folderBytes(dir.path()) / kDiskMiB, left);
        // The newest always stays.
        QVERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("p9"))));
        if (left < pictures) QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("p0"))));
    }

    // The decoders weigh less than the UI thread with the scheduler, which a thread priority alone
    // does not do on Linux; the UI thread itself is never lowered.
    void decodersGiveWayToTheUiThread() {
#ifndef Q_OS_LINUX
        QSKIP("per-thread nice values are Linux's");
#else
        const int ui = ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        if (ui >= 19) QSKIP("the test runs at the lowest priority already");
        decodeWorkerGivesWay();
        QCOMPARE(::getpriority(PRIO_PROCESS, id_t(::gettid())), ui);
        QFuture<int> worker = QtConcurrent::run(pictureDecodePool(), [] {
            decodeWorkerGivesWay();
            return ::getpriority(PRIO_PROCESS, id_t(::gettid()));
        });
        // Not waitForFinished: it runs a job that hasn't started yet on the waiting thread itself.
        QTRY_VERIFY(worker.isFinished());
        QVERIFY2(worker.result() > ui, qPrintable(QStringLiteral("worker %1, UI thread %2").arg(worker.result()).arg(ui)));
#endif
    }
};

QZ_TEST(NetImageTest)
#include "net_image_test.moc"
