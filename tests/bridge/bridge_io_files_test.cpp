/*
 * Checks the bridge's file work against a real file system: names made fit for it, downloads from
 * a local server, the private folder for copied media, and the media cache. A download test starts
 * the server, makes its origin count as the product's own through OriginScope, awaits the
 * download, then compares what Progress recorded with what lies in a temporary folder. Where the
 * host app would be asked, a FakeHost records the calls, so an empty list proves that nothing
 * reached it. The cache and copy tests point XDG_CACHE_HOME or TMPDIR at a folder of their own
 * before asking for the bridge's paths.
 */
#include <QTemporaryDir>
#include <sys/stat.h>

#include "clock.h"
#include "dev_server.h"
#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge_fixture.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "../server/server_fixture.h"

using namespace qz;
using namespace qz::test;
using namespace qz::bridge_detail;

namespace {

// The body the server's bytes route is expected to send for n. The values repeat every 251 bytes,
// and no power-of-two block is a multiple of that, so a block lost or written twice shifts what
// follows and the comparison fails; a body of equal bytes would show only a wrong length.
QByteArray testBytes(qint64 n) {
    QByteArray out(n, Qt::Uninitialized);
    for (qint64 i = 0; i < n; ++i) out[i] = char(i % 251);
    return out;
}

// Records what one download tells its caller. Both callbacks hold this object's address, so it
// must outlive the task and stay where it is; the tests declare it before the task for that
// reason.
struct Progress {
    // Pairs of bytes received and total size, in the order they came; the total is 0 while the
    // size is unknown.
    QList<std::pair<qint64, qint64>> reports;
    // Stays empty until the download ends, which tells "never called" from "called with failure".
    // The string is the final path, or empty after a failure.
    std::optional<std::pair<bool, QString>> done;
    DownloadProgress onProgress() {
        return [this](qint64 r, qint64 t) { reports.append({r, t}); };
    }
    DownloadDone onDone() {
        return [this](bool ok, const QString& p) { done = {ok, p}; };
    }
};
} // namespace

// Qt Test runs each private slot as a test of its own; a slot ending in _data fills the table for
// the slot of the same name, which then runs once per row.
class BridgeIoFilesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs before every test and every row. The language is set because failures come back as
    // translated text, and the tests compare it with the Chinese wording.
    void init() { qzLangResetForTests(); qzApplyLang(QzLang::zh); }
    void cleanup() { qzLangResetForTests(); }
    void safeNames_data();
    void safeNames();
    void freeFiles();
    void mediaFileNames_data();
    void mediaFileNames();
    void downloadWholeReportsTwice();
    void downloadCutShortFails();
    void downloadWithoutLengthAndChunked_data();
    void downloadWithoutLengthAndChunked();
    void progressIsThrottled();
    void downloadNeverOverwrites();
    void downloadsOfOneNameTogether();
    void downloadBesideAFolderOfItsName();
    void downloadOfALongChineseName();
    void notFoundLeavesNothing();
    void copyFolderIsPrivate();
    void copyFolderRefusesAPlantedLink();
    void cacheWrites();
    void clearOnlyOwnFolders();
    void folderWalksLeaveTheUiThread();
    void downloadsOnlyFromProductHosts();
};

// The rules these rows fix: blanks at the ends go, each forbidden or control character becomes one
// underscore, a name with nothing usable left becomes "file", and an overlong name loses the end
// of its stem but keeps its extension.
void BridgeIoFilesTest::safeNames_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("safe");
    QTest::newRow("colon and question mark") << " a:b?.txt " << "a_b_.txt";
    QTest::newRow("blanks only") << "   " << "file";
    QTest::newRow("all nine") << "\\/:*?\"<>|x" << "_________x";
    // Only the slashes have to go: without them the dots are ordinary characters of one file name
    // and can no longer climb out of the folder.
    QTest::newRow("path climbing") << "../../etc/passwd" << ".._.._etc_passwd";
    // These two are the exception to keeping dots: alone they mean the folder itself and its
    // parent, so they can't serve as file names.
    QTest::newRow("dot") << "." << "file";
    QTest::newRow("dot dot") << ".." << "file";
    // A \x escape takes in every hex digit that follows, so this one ends at 01 only because a dot
    // comes next; a letter from a to f there would change the character.
    QTest::newRow("control characters") << QString("a\nb\x01.png") << "a_b_.png";
    QTest::newRow("hidden kept") << ".env" << ".env";
    // The extension's 5 bytes are set aside first: 255 - 5 leaves 250 for the stem.
    QTest::newRow("long keeps extension") << QString(300, u'x') + ".jpeg" << QString(250, u'x') + ".jpeg";
    // Cut by the file system's bytes: a Chinese character is three of them, an emoji four.
    QTest::newRow("100 Chinese characters") << QString(100, u'报') + ".pdf" << QString(83, u'报') + ".pdf";
    // 63 emoji take 252 bytes and a 64th would need 256, so the cut falls back to the last whole
    // character. Each emoji is also two UTF-16 units in a QString, which a cut must not split
    // either.
    QTest::newRow("never inside a character") << QString("😀").repeated(70) << QString("😀").repeated(63);
    QTest::newRow("255 bytes stay") << QString(85, u'报') << QString(85, u'报');
}

// The limit is measured on the UTF-8 form, as QString::size() counts UTF-16 units: 100 Chinese
// characters with ".pdf" are only 104 units but 304 bytes.
void BridgeIoFilesTest::safeNames() {
    QFETCH(QString, name);
    QFETCH(QString, safe);
    QCOMPARE(safeName(name), safe);
    QVERIFY(safeName(name).toUtf8().size() <= kMaxNameBytes);
}

// freeFile() gives the first path in the folder that nothing holds yet, counting up from " (1)" in
// front of the extension. It also makes the name safe, as the last check shows, so a caller may
// hand it a raw name.
void BridgeIoFilesTest::freeFiles() {
    QTemporaryDir dir;
    const auto touch = [&](const QString& n) {
        QFile f(dir.filePath(n));
        QVERIFY(f.open(QIODevice::WriteOnly));
    };
    touch("clip.mp4");
    touch("clip (1).mp4");
    touch(".env");
    QDir(dir.path()).mkdir("folder.txt");
    QCOMPARE(freeFile(dir.path(), "clip.mp4"), dir.filePath("clip (2).mp4"));
    // A leading dot does not start an extension: the number goes after the whole name, not in
    // front of ".env".
    QCOMPARE(freeFile(dir.path(), ".env"), dir.filePath(".env (1)"));
    QCOMPARE(freeFile(dir.path(), "folder.txt"), dir.filePath("folder (1).txt")); // a folder takes its name too
    // The number never pushes a name past the file system's limit.
    touch(QString(85, u'报'));
    // The taken name already fills 255 bytes. " (1)" needs 4 of them, which leaves 251, and 83
    // characters of three bytes (249) are the most that fit.
    QCOMPARE(freeFile(dir.path(), QString(85, u'报')), dir.filePath(QString(83, u'报') + " (1)"));
    QCOMPARE(freeFile(dir.path(), "../x.txt"), dir.filePath(".._x.txt"));
}

// The ending comes from the URL if it is short enough, else from the kind: ".mpeg4" passes,
// ".quicktime" falls back to ".mp4". A wanted name that is not blank wins over both and is only
// trimmed; for that row the ending column holds the whole expected name.
void BridgeIoFilesTest::mediaFileNames_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("ending");
    QTest::newRow("jpeg from url") << "http://h/a/photo.jpeg" << "image" << "" << ".jpeg";
    QTest::newRow("five letters kept") << "http://h/movie.mpeg4" << "video" << "" << ".mpeg4";
    QTest::newRow("too long for video") << "http://h/movie.quicktime" << "video" << "" << ".mp4";
    QTest::newRow("no extension image") << "http://h/blob" << "image" << "  " << ".jpg";
    QTest::newRow("wanted name kept") << "http://h/x.png" << "image" << " report.pdf " << "report.pdf";
}

void BridgeIoFilesTest::mediaFileNames() {
    QFETCH(QString, url);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, ending);
    // The made-up name contains the current time, so the clock must stand still between the call
    // and the comparison.
    FakeClock clock;
    const QString got = mediaFileName(url, kind, name);
    if (name.contains('.')) QCOMPARE(got, ending);
    else QCOMPARE(got, QStringLiteral("Mivora_") + QString::number(clock.now()) + ending);
}

void BridgeIoFilesTest::downloadWholeReportsTwice() {
    dev::DevServer server;
    QVERIFY(server.start());
    // Downloads from any other origin are refused, so each download test needs this scope around
    // its local server.
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    FakeClock clock; // time stands still: only the first chunk and the end are reported
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=300000", "big.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && p.done->first);
    QCOMPARE(p.done->second, dir.filePath("big.bin"));
    QFile f(p.done->second);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), testBytes(300000));
    QCOMPARE(p.reports.size(), 2);
    // The length header is known from the first chunk on, so even the first report carries the
    // full size.
    QCOMPARE(p.reports.first().second, 300000);
    QCOMPARE(p.reports.last(), (std::pair<qint64, qint64>{300000, 300000}));
    // Without QDir::Hidden the list would leave out names that start with a dot, and a leftover
    // part file named that way would go unnoticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"big.bin"});
}

void BridgeIoFilesTest::downloadCutShortFails() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress p;
    // The body stops before the promised 200000 bytes. Having received something is not enough:
    // the download has to notice the shortfall and report failure.
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=200000&cut=1", "cut.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done);
    QCOMPARE(p.done->first, false);
    QCOMPARE(p.done->second, QString());
    // Nothing under the final name, no leftover part file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void BridgeIoFilesTest::downloadWithoutLengthAndChunked_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<bool>("ok");
    // Here the closing connection is the only mark of the body's end, so a cut could not be told
    // from a normal finish; that is why only the chunked form has a cut row.
    QTest::newRow("no length") << "n=5000&pieces=3&framing=close" << true;
    QTest::newRow("chunked") << "n=5000&pieces=3" << true;
    // There is no length to compare with, so the failure has to come from the missing last chunk.
    QTest::newRow("chunked cut") << "n=5000&pieces=4&cut=1" << false;
}

void BridgeIoFilesTest::downloadWithoutLengthAndChunked() {
    QFETCH(QString, query);
    QFETCH(bool, ok);
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?" + query, "x.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done);
    QCOMPARE(p.done->first, ok);
    if (ok) {
        QCOMPARE(p.reports.first().second, 0); // no size while it runs
        // Once the body is complete its size is known, and the closing report gives the received
        // count as the total too: 5000 of 5000 after totals of 0.
        QCOMPARE(p.reports.last(), (std::pair<qint64, qint64>{5000, 5000}));
        QFile f(p.done->second);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), testBytes(5000));
    } else {
        QCOMPARE(p.done->second, QString());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

// Drives the fake clock in step with the real arrival of the pieces. The server's gap is real time
// and leaves room to move the clock on before the next piece comes; the throttle itself sees only
// the fake clock.
void BridgeIoFilesTest::progressIsThrottled() {
    FakeClock clock;
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress p;
    // Six pieces of 1000 bytes, one every 100 ms: a report needs more than 150 ms since the last.
    qint64 received = 0;
    setChunkObserverForTesting([&](qint64 n) { received = n; });
    // The observer is global and captures a local by reference, so it must be taken off on every
    // way out, including a failed check that returns early.
    const auto unobserve = qScopeGuard([] { setChunkObserverForTesting({}); });
    auto task = bridgeRunDownload(server.origin() + "/shell-test/bytes?n=6000&pieces=6&gap=100", "paced.bin", p.onProgress(),
                                  p.onDone(), dir.path());
    // Piece k is seen at fake time 100 * (k - 1). Piece 2 at 100 is too soon after the report at
    // 0, piece 3 at 200 is reported, piece 4 at 300 is again too soon, and piece 5 at 400 is
    // reported. The sixth comes at 500, only 100 later, so it shows up in the closing report
    // alone.
    for (int k = 1; k <= 5; ++k) {
        QVERIFY2(test::waitUntil([&] { return received == 1000 * k; }), qPrintable(QString::number(received)));
        clock.advance(100);
    }
    QZ_AWAIT(std::move(task));
    QVERIFY(p.done && p.done->first);
    // At 0 (the first piece), 200, 400, and once at the end with the size.
    QCOMPARE(p.reports, (QList<std::pair<qint64, qint64>>{{1000, 0}, {3000, 0}, {5000, 0}, {6000, 6000}}));
}

void BridgeIoFilesTest::downloadNeverOverwrites() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    {
        QFile f(dir.filePath("a.bin"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=10", "a.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && p.done->first);
    QCOMPARE(p.done->second, dir.filePath("a (1).bin"));
    QFile kept(dir.filePath("a.bin"));
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("keep me"));
}

// Two different files of one name, started together (the viewer's cache warming names many
// "image.jpg"): each gets a name of its own, and neither body is lost.
void BridgeIoFilesTest::downloadsOfOneNameTogether() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress a, b;
    // Both downloads are started before either is awaited, so the second picks its name while the
    // first is still under way. Checking for an existing finished file would not be enough to keep
    // them apart.
    auto first = bridgeRunDownload(server.origin() + "/shell-test/bytes?n=200000", "image.jpg", a.onProgress(), a.onDone(), dir.path());
    auto second = bridgeRunDownload(server.origin() + "/shell-test/bytes?n=100000", "image.jpg", b.onProgress(), b.onDone(), dir.path());
    QZ_AWAIT(std::move(first));
    QZ_AWAIT(std::move(second));
    QVERIFY(a.done && a.done->first);
    QVERIFY(b.done && b.done->first);
    // Compared as sets, since which of the two gets the plain name is left open; the bodies are
    // then checked through each download's own reported path.
    QCOMPARE(QSet<QString>({a.done->second, b.done->second}), QSet<QString>({dir.filePath("image.jpg"), dir.filePath("image (1).jpg")}));
    QFile fa(a.done->second), fb(b.done->second);
    QVERIFY(fa.open(QIODevice::ReadOnly) && fb.open(QIODevice::ReadOnly));
    QCOMPARE(fa.readAll(), testBytes(200000));
    QCOMPARE(fb.readAll(), testBytes(100000));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// A folder of the same name takes the name as a file would: the download takes the next one.
void BridgeIoFilesTest::downloadBesideAFolderOfItsName() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir("report"));
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=10", "report", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && p.done->first);
    // With no extension to stay in front of, the number goes at the end.
    QCOMPARE(p.done->second, dir.filePath("report (1)"));
    QVERIFY(QFileInfo(dir.filePath("report")).isDir());
}

// A name of 100 Chinese characters is 304 bytes, past what the file system takes: it is cut to
// fit, its extension kept.
void BridgeIoFilesTest::downloadOfALongChineseName() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress p;
    const QString name = QString(100, u'报') + ".pdf";
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=10", name, p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && p.done->first);
    QCOMPARE(p.done->second, dir.filePath(QString(83, u'报') + ".pdf"));
    QCOMPARE(QFileInfo(p.done->second).size(), 10);
}

void BridgeIoFilesTest::notFoundLeavesNothing() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/none", "n.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && !p.done->first);
    // An error answer counts as no progress at all: not even the closing report is sent.
    QVERIFY(p.reports.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// Downloads come only from the product's own http(s) hosts: a message's link to a local file,
// resource or data, or to another host, saves and downloads nothing.
void BridgeIoFilesTest::downloadsOnlyFromProductHosts() {
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    QTemporaryDir dir;
    QTemporaryDir local;
    QFile secret(local.filePath("secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("secret");
    secret.close();
    FakeHost host;
    // The host would accept a save, so a refusal can only come from the app's side, before the
    // host is asked.
    host.answer("saveMedia", Value());
    const QStringList refused{QUrl::fromLocalFile(secret.fileName()).toString(), "qrc:/kx/assets/logo.svg",
                              "data:text/plain;base64,c2VjcmV0", "http://mivora.invalid/shell-test/bytes?n=10",
                              "ftp://127.0.0.1/x"};
    for (const QString& url : refused) {
        // A fresh record for each URL, so that the result of the one before can't stand in for a
        // callback that never came.
        Progress p;
        QZ_AWAIT(bridgeRunDownload(url, "x.bin", p.onProgress(), p.onDone(), dir.path()));
        QVERIFY2(p.done && !p.done->first, qPrintable(url));
        QCOMPARE(QZ_AWAIT(bridgeSaveMedia(url, "file", "x.txt")), std::optional<QString>(QStringLiteral("下载失败")));
    }
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(host.calls.isEmpty());
    // The product's host itself still works.
    Progress p;
    QZ_AWAIT(bridgeRunDownload(server.origin() + "/shell-test/bytes?n=10", "ok.bin", p.onProgress(), p.onDone(), dir.path()));
    QVERIFY(p.done && p.done->first);
}

namespace {
// Points the system temporary folder at a folder of the test's own while it lives (runs of the
// suite side by side would otherwise share one copy folder).
struct OwnTempFolder {
    QTemporaryDir dir;
    QByteArray before = qgetenv("TMPDIR");
    OwnTempFolder() { qputenv("TMPDIR", dir.path().toLocal8Bit()); }
    ~OwnTempFolder() {
        // A null value means the variable was not set at all, which differs from set but empty, so
        // it is removed rather than set to nothing.
        if (before.isNull()) qunsetenv("TMPDIR");
        else qputenv("TMPDIR", before);
    }
};
} // namespace

void BridgeIoFilesTest::copyFolderIsPrivate() {
    OwnTempFolder tmp;
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    FakeHost host;
    QVERIFY(bridgeCopyDir().startsWith(tmp.dir.path()));
    host.answer("copyFile", Value());
    // Only pictures and videos can be copied; another kind is turned down before the host hears of
    // it. An empty optional means success, a string is the message to show.
    QCOMPARE(QZ_AWAIT(bridgeCopyMedia(server.origin() + "/shell-test/bytes?n=10", "file", "a.bin")),
             std::optional<QString>(QStringLiteral("这台设备还不能复制图片和视频")));
    QVERIFY(host.calls.isEmpty());
    QCOMPARE(QZ_AWAIT(bridgeCopyMedia(server.origin() + "/shell-test/bytes?n=10", "image", "../p:1.jpg")), std::optional<QString>());
    QCOMPARE(host.calls.size(), 1);
    // The host gets a path, not the bytes, so the file must still lie in the copy folder after the
    // call; its wanted name went through the same cleaning as a download's.
    const QString path = host.calls[0].arguments["path"].toString();
    QCOMPARE(QFileInfo(path).absolutePath(), bridgeCopyDir());
    QCOMPARE(QFileInfo(path).fileName(), QStringLiteral(".._p_1.jpg"));
    struct stat st{};
    QCOMPARE(::stat(bridgeCopyDir().toLocal8Bit().constData(), &st), 0);
    // Only the owner may list or enter the folder. The mask drops the file type bits that st_mode
    // holds as well.
    QCOMPARE(int(st.st_mode & 0777), 0700);
    // A host that cannot copy gives the copy failure.
    host.fail("copyFile", "missing", "复制失败");
    QCOMPARE(QZ_AWAIT(bridgeCopyMedia(server.origin() + "/shell-test/bytes?n=10", "video", "v.mp4")),
             std::optional<QString>(QStringLiteral("复制失败")));
}

void BridgeIoFilesTest::copyFolderRefusesAPlantedLink() {
    // Someone put a link where the copy folder goes: nothing is emptied or written through it.
    OwnTempFolder tmp;
    QTemporaryDir elsewhere;
    {
        QFile keep(elsewhere.filePath("keep.txt"));
        QVERIFY(keep.open(QIODevice::WriteOnly));
    }
    // The link must be in place before the first copy, and creating it works only as long as
    // bridgeCopyDir() names the folder without making it.
    QVERIFY(QFile::link(elsewhere.path(), bridgeCopyDir()));
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    FakeHost host;
    host.answer("copyFile", Value());
    QCOMPARE(QZ_AWAIT(bridgeCopyMedia(server.origin() + "/shell-test/bytes?n=10", "image", "a.jpg")),
             std::optional<QString>(QStringLiteral("复制失败")));
    QVERIFY(host.calls.isEmpty());
    QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"keep.txt"});
}

void BridgeIoFilesTest::cacheWrites() {
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    const QString cache = bridgeCacheDir();
    QVERIFY(cache.startsWith(home.path()));
    QVERIFY(cache.endsWith("/Mivora/Cache/MivoraMedia"));
    // Empty content gives no path and leaves no file: had it taken "a.jpg", the second real write
    // below would be named "a (2).jpg".
    QCOMPARE(QZ_AWAIT(bridgeWriteCache("a.jpg", {})), QString());
    const QString first = QZ_AWAIT(bridgeWriteCache("a.jpg", "one"));
    const QString second = QZ_AWAIT(bridgeWriteCache("a.jpg", "two"));
    QCOMPARE(QFileInfo(second).fileName(), QStringLiteral("a (1).jpg"));
    QCOMPARE(QZ_AWAIT(bridgeKeepFile(first, "b.jpg")), first); // already in the cache: no copy
    // Two files of three bytes each; a copy made by bridgeKeepFile() would raise this to 9.
    QCOMPARE(QZ_AWAIT(bridgeDirSize(cache)), 6);
    QZ_AWAIT(bridgeClearDir(cache));
    // Clearing empties the folder but keeps it, so later writes still find it.
    QVERIFY(QDir(cache).exists());
    QCOMPARE(QZ_AWAIT(bridgeDirSize(cache)), 0);
    QVERIFY(!bridgeFileExists(QString()));
    qunsetenv("XDG_CACHE_HOME");
}

// Clearing acts only on the app's own folders: never on the working folder (an empty or relative
// path), never on a folder elsewhere or one reached through a link.
void BridgeIoFilesTest::clearOnlyOwnFolders() {
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    QTemporaryDir work;
    const QString cwd = QDir::currentPath();
    // Makes the working folder one that holds a file, so a relative or empty path taken as "here"
    // would cost keep.txt.
    QVERIFY(QDir::setCurrent(work.path()));
    QVERIFY(QFile(work.filePath("keep.txt")).open(QIODevice::WriteOnly));
    QTemporaryDir elsewhere;
    QFile other(elsewhere.filePath("keep.txt"));
    QVERIFY(other.open(QIODevice::WriteOnly));
    other.write("123");
    other.close();
    // A link can be made only in a folder that exists, so this relies on bridgeCacheDir() having
    // created the cache.
    QVERIFY(QFile::link(elsewhere.path(), bridgeCacheDir() + "/link"));
    QCOMPARE(QZ_AWAIT(bridgeDirSize(QString())), 0);
    QCOMPARE(QZ_AWAIT(bridgeDirSize(".")), 0);
    // The last path lies inside the cache by its text but leads elsewhere, so comparing the start
    // of the path would not be enough to refuse it.
    for (const QString& path : {QString(), QStringLiteral("."), QStringLiteral("sub/.."), elsewhere.path(), bridgeCacheDir() + "/link"})
        QZ_AWAIT(bridgeClearDir(path));
    // Restored ahead of the closing checks, as a failed one returns at once and the temporary
    // folder is then deleted.
    QDir::setCurrent(cwd);
    QVERIFY(QFile::exists(work.filePath("keep.txt")));
    QVERIFY(QFile::exists(elsewhere.filePath("keep.txt")));
    // The cache itself is cleared; the link goes, not what it points at.
    QZ_AWAIT(bridgeClearDir(bridgeCacheDir()));
    // isSymLink() looks at the link itself, while exists() would follow it to its target.
    QVERIFY(!QFileInfo(bridgeCacheDir() + "/link").isSymLink());
    QVERIFY(QFile::exists(elsewhere.filePath("keep.txt")));
    qunsetenv("XDG_CACHE_HOME");
}

// Measuring and clearing a large cache are walks of thousands of files: the calls return to the
// event loop at once and answer when the walk is done.
void BridgeIoFilesTest::folderWalksLeaveTheUiThread() {
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    const QString cache = bridgeCacheDir();
    for (int d = 0; d < 10; ++d) {
        QVERIFY(QDir().mkpath(cache + QStringLiteral("/images/%1").arg(d)));
        for (int f = 0; f < 30; ++f) {
            QFile file(cache + QStringLiteral("/images/%1/%2.bin").arg(d).arg(f));
            QVERIFY(file.open(QIODevice::WriteOnly) && file.write("12345") == 5);
        }
    }
    {
        BusyPool busy;
        auto measuring = bridgeDirSize(cache);
        // With every pool thread held, a walk handed to the pool can't have finished, whereas one
        // done in place would already be ready here.
        QVERIFY(!measuring.isReady());
        // The gate must open before the await, or the walk would never get a thread.
        busy.release();
        QCOMPARE(QZ_AWAIT(std::move(measuring)), 10 * 30 * 5);
    }
    {
        BusyPool busy;
        auto clearing = bridgeClearDir(cache);
        QVERIFY(!clearing.isReady());
        // All ten folders are still there, so no part of the deletion was done in the call itself.
        QCOMPARE(QDir(cache + QStringLiteral("/images")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 10);
        busy.release();
        QZ_AWAIT(std::move(clearing));
    }
    QCOMPARE(QDir(cache).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    qunsetenv("XDG_CACHE_HOME");
}

QZ_TEST(BridgeIoFilesTest)
#include "bridge_io_files_test.moc"
