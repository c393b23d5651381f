/*
 * Runs the bridge's input and output calls against a FakeHost that answers, fails or leaves a
 * method unimplemented, and checks what the C++ side makes of each outcome. Most cases are table
 * driven: a _data slot supplies the rows, and the slot of the same name sets up host, files or
 * server, awaits a bridge call and compares the result. The file choosers and the app language are
 * shared by the whole process, so init and cleanup reset them around each row. Expected texts are
 * Chinese because init applies zh; pickFilterNames applies another language for some rows.
 */
#include <QFileInfo>
#include <QTemporaryDir>

#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge_fixture.h"
#include "media_fixture.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "dev_server.h"
#include "../server/server_fixture.h"

using namespace qz;
using namespace qz::test;

class BridgeIoHostTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this before each data row, not once per slot, so a language applied by one row
    // cannot leak into the next. Comparisons with texts such as 下载失败 depend on it.
    void init() { qzLangResetForTests(); qzApplyLang(QzLang::zh); }
    void cleanup() {
        // Runs even when a failed check has returned early from the test. The choosers in
        // systemDialogsAreInstalled hold references to that test's locals, so they must not stay
        // installed after it ends.
        setFileChooserForTesting({});
        setSystemFileChoosers({}, {});
        qzLangResetForTests();
    }
    void errorCodesBecomeTexts_data();
    void errorCodesBecomeTexts();
    void saveMediaOutcomes_data();
    void saveMediaOutcomes();
    void saveFromTheKeptCopy();
    void pickSizesAndLimits_data();
    void pickSizesAndLimits();
    void pickCancelGivesNone();
    void systemDialogsAreInstalled();
    void pickFilterNames_data();
    void pickFilterNames();
    void pickReadsOffTheUiThread();
    void recordingStop_data();
    void recordingStop();
    void frameAndCompression();
    void mimeTypes_data();
    void mimeTypes();
};

void BridgeIoHostTest::errorCodesBecomeTexts_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("how");   // ok, error:<code>:<message>, missing
    QTest::addColumn<QVariant>("text"); // invalid: none
    QTest::newRow("record ok") << "recordStart" << "ok" << QVariant();
    // A cancel comes back as a present but empty text, and the host's message x is dropped.
    // Success gives no value at all. The table keeps the two apart because QVariant() is invalid
    // while QVariant(QString()) is valid.
    QTest::newRow("record asking is a cancel") << "recordStart" << "error:mic_asking:x" << QVariant(QString());
    QTest::newRow("record denied") << "recordStart" << "error:mic_denied:mic_denied" << QVariant("mic_denied");
    QTest::newRow("record no mic") << "recordStart" << "error:mic:没有找到麦克风" << QVariant("没有找到麦克风");
    // For "missing" the test sets up neither an answer nor a failure, so the text has to come from
    // the bridge itself.
    QTest::newRow("record not implemented") << "recordStart" << "missing" << QVariant("麦克风没有打开");
    QTest::newRow("open ok") << "openWith" << "ok" << QVariant();
    QTest::newRow("open no app") << "openWith" << "error:open:没有可以打开这个文件的应用" << QVariant("没有可以打开这个文件的应用");
    QTest::newRow("open not downloaded") << "openWith" << "error:open:文件没有下载好" << QVariant("文件没有下载好");
    QTest::newRow("open not implemented") << "openWith" << "missing" << QVariant("打不开这个文件");
}

void BridgeIoHostTest::errorCodesBecomeTexts() {
    QFETCH(QString, method);
    QFETCH(QString, how);
    QFETCH(QVariant, text);
    FakeHost host;
    // Sections count from zero: error:open:文件没有下载好 gives the code open at index 1, and index 2
    // runs to the end of the string, so a message may itself contain colons.
    if (how == "ok") host.answer(method, Value());
    else if (how.startsWith("error:")) host.fail(method, how.section(':', 1, 1), how.section(':', 2));
    const std::optional<QString> got = method == "recordStart" ? QZ_AWAIT(bridgeRecordStart()) : QZ_AWAIT(bridgeOpenPath("/tmp/a.pdf"));
    if (!text.isValid()) QCOMPARE(got, std::optional<QString>());
    else QCOMPARE(got, std::optional<QString>(text.toString()));
}

void BridgeIoHostTest::saveMediaOutcomes_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVariant>("text");
    QTest::newRow("saved") << "ok" << "/shell-test/bytes?n=64" << QVariant();
    QTest::newRow("cancelled") << "error:cancelled:" << "/shell-test/bytes?n=64" << QVariant(QString());
    // The host sends a code without a message here, so the bridge has to supply the text for a
    // failed save.
    QTest::newRow("save error") << "error:save:" << "/shell-test/bytes?n=64" << QVariant("保存失败");
    // In this row and the two below the host is set to succeed, so 下载失败 shows that the transfer
    // itself was judged failed. An empty body counts as a failure just like a missing object.
    QTest::newRow("download failed") << "ok" << "/shell-test/none" << QVariant("下载失败");
    QTest::newRow("empty body") << "ok" << "/shell-test/bytes?n=0" << QVariant("下载失败");
    QTest::newRow("cut body") << "ok" << "/shell-test/bytes?n=5000&cut=1" << QVariant("下载失败");
}

void BridgeIoHostTest::saveMediaOutcomes() {
    QFETCH(QString, how);
    QFETCH(QString, path);
    QFETCH(QVariant, text);
    dev::DevServer server;
    QVERIFY(server.start());
    OriginScope origin(server.origin());
    FakeHost host;
    // The body reaches the host as a file it reads while answering, never as bytes in the call.
    QByteArray handed;
    if (how == "ok")
        host.answers["saveMedia"] = [&handed](const MethodCall& c, const MethodResult& r) {
            // The file has to be read while the host is answering: the exists check further down
            // shows it is gone once bridgeSaveMedia has finished. Success is therefore reported
            // only after the read.
            QFile f(c.arguments["path"].toString());
            if (f.open(QIODevice::ReadOnly)) handed = f.readAll();
            r.success(Value());
        };
    else host.fail("saveMedia", how.section(':', 1, 1), how.section(':', 2));
    const auto got = QZ_AWAIT(bridgeSaveMedia(server.origin() + path, "image", "a.jpg"));
    if (!text.isValid()) {
        QCOMPARE(got, std::optional<QString>());
        const Value& args = host.calls.last().arguments;
        // Together with the size check that follows this pins the route: nothing in the bytes
        // argument, and all 64 bytes asked for with n=64 found in the file.
        QVERIFY(args["bytes"].toBytes().isEmpty());
        QCOMPARE(handed.size(), 64);
        QCOMPARE(args["name"].toString(), QStringLiteral("a.jpg"));
        // The streamed copy goes once the host has it.
        QVERIFY(!QFileInfo::exists(args["path"].toString()));
    } else {
        QCOMPARE(got, std::optional<QString>(text.toString()));
    }
}

// What this machine already keeps (a sent or viewed video) is saved from its file: no transfer.
void BridgeIoHostTest::saveFromTheKeptCopy() {
    MediaSandbox sandbox;
    ObjectBackend backend;
    QVERIFY(backend.ok());
    const QString url = backend.put(QStringLiteral("clip.mp4"), QByteArray(4096, 'v'), QStringLiteral("video/mp4"));
    QZ_AWAIT(DownloadCenter::instance().keepLocal(url, QByteArray(4096, 'v'), QStringLiteral("clip.mp4"), {}, 4096));
    const std::optional<QString> kept = DownloadCenter::instance().cachedPath(url);
    QVERIFY(kept);
    FakeHost host;
    host.answer("saveMedia", Value());
    QCOMPARE(QZ_AWAIT(saveMedia(url, "video", "clip.mp4")), std::optional<QString>());
    const Value& args = host.calls.last().arguments;
    QCOMPARE(args["path"].toString(), *kept);
    QVERIFY(args["bytes"].toBytes().isEmpty());
    // The backend holds the same 4096 bytes as the kept copy, so a needless transfer would still
    // save the right content. Only the zero count shows that none was made.
    QCOMPARE(backend.fetches(QStringLiteral("clip.mp4")), 0);
    // Unlike the streamed copy in saveMediaOutcomes, this file belongs to the download centre and
    // must outlive the save.
    QVERIFY(QFileInfo::exists(*kept));
}

// A picked file of up to 24 MiB is read on a worker: the pick returns to the event loop first.
void BridgeIoHostTest::pickReadsOffTheUiThread() {
    FakeHost host;
    QTemporaryDir dir;
    const QByteArray body(3 * 1024 * 1024, 'r');
    QFile f(dir.filePath("notes.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(body) == body.size());
    f.close();
    chosenFile() = f.fileName();
    setFileChooserForTesting(&chooseGiven);
    // Holding the pool until release() makes the check below free of timing. A QCoro task starts
    // running at the call, so if the 3 MiB were read on this thread, picking would already be
    // ready.
    BusyPool busy;
    auto picking = pickLocalFile("*/*");
    QVERIFY(!picking.isReady());
    busy.release();
    const std::optional<PickedFile> file = QZ_AWAIT(std::move(picking));
    QVERIFY(file);
    QCOMPARE(file->bytes, body);
    QCOMPARE(file->size, body.size());
}

void BridgeIoHostTest::pickSizesAndLimits_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("bytesRead");
    QTest::addColumn<QString>("refusal");
    const qint64 mib = 1024 * 1024;
    // 24 * 1024 * 1024 = 25165824 bytes is the largest size whose content is loaded. With one byte
    // more the pick still succeeds, but hands on only the path and leaves bytes empty.
    QTest::newRow("exactly 24 MiB read") << "file" << "a.bin" << 24 * mib << true << "";
    QTest::newRow("one byte more by path") << "file" << "a.bin" << 24 * mib + 1 << false << "";
    QTest::newRow("30 MiB video by path") << "image/*,video/*" << "clip.mp4" << 30 * mib << false << "";
    QTest::newRow("2 GiB file refused") << "file" << "huge.iso" << 2048 * mib << false << "文件不能超过 1 GB";
    QTest::newRow("2 GiB from gallery by path") << "image/*,video/*" << "huge.mov" << 2048 * mib << false << "";
}

void BridgeIoHostTest::pickSizesAndLimits() {
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(bool, bytesRead);
    QFETCH(QString, refusal);
    QTemporaryDir dir;
    chosenFile() = makeFile(dir, name, size);
    QVERIFY(!chosenFile().isEmpty());
    setFileChooserForTesting(&chooseGiven);
    FakeHost host;
    host.answer("videoSeconds", Value(7));
    OutsideCount outside;
    // A refusal arrives as an exception out of the await. The refusal.isEmpty() check placed after
    // it fails a row that expected one and got a file instead; a throw in an accepting row fails
    // when its message is compared with the empty refusal.
    try {
        const auto file = QZ_AWAIT(pickLocalFile(kind));
        QVERIFY(refusal.isEmpty());
        QVERIFY(file);
        QCOMPARE(file->name, name);
        QCOMPARE(file->path, chosenFile());
        QCOMPARE(file->size, size);
        QCOMPARE(file->bytes.size(), bytesRead ? size : 0);
        // The host would answer 7 for whatever it is asked, so a.bin staying at 0 shows that only
        // video names get a duration.
        QCOMPARE(file->seconds, name.endsWith(".mp4") || name.endsWith(".mov") ? 7 : 0);
        // length() must give the real size even when bytes is empty, as for the 30 MiB video.
        QCOMPARE(file->length(), size);
    } catch (const PickException& e) {
        QCOMPARE(e.message(), refusal);
    }
    // A refused pick ends its time outside the app too.
    QCOMPARE(outside.begun, 1);
    // Depth returning to zero shows that the one period begun was also ended, on the throwing path
    // as well as the normal one.
    QCOMPARE(outside.depth, 0);
}

void BridgeIoHostTest::pickCancelGivesNone() {
    setFileChooserForTesting(&chooseNothing);
    QVERIFY(!QZ_AWAIT(pickLocalFile("file")));
    // A kind of video without image goes to the file selector, not the gallery.
    QTemporaryDir dir;
    chosenFile() = makeFile(dir, "v.mp4", 10);
    setFileChooserForTesting(&chooseGiven);
    QZ_AWAIT(bridgePick("video/*"));
    QCOMPARE(chooserFilter(), QString());
}

// The bridge has no dialog of its own: the view side installs the system's. Until then a pick of
// one file or of several answers as cancelled, without blocking; once installed, both go to them
// with the pick's filter.
void BridgeIoHostTest::systemDialogsAreInstalled() {
    // Relies on cleanup having removed the choosers of earlier tests. With none installed the
    // await must still finish, giving no file and, for several, an empty list.
    QVERIFY(!QZ_AWAIT(pickLocalFile("image/*")));
    QVERIFY(QZ_AWAIT(pickLocalFiles("image/*", 9)).isEmpty());

    QTemporaryDir dir;
    const QString a = makeFile(dir, "a.png", 10);
    const QString b = makeFile(dir, "b.png", 20);
    QStringList filters;
    setSystemFileChoosers(
        [&](QString, QString filter) -> QCoro::Task<QString> {
            // Neither chooser suspends before co_return, so the captured references are used up
            // within the call. Adding a co_await here would require the lambda and its captures to
            // live until the task resumes.
            filters << filter;
            co_return a;
        },
        [&](QString, QString filter) -> QCoro::Task<QStringList> {
            filters << filter;
            co_return QStringList{a, b};
        });
    const auto one = QZ_AWAIT(pickLocalFile("image/*"));
    QVERIFY(one);
    QCOMPARE(one->path, a);
    const QList<PickedFile> many = QZ_AWAIT(pickLocalFiles("image/*", 9));
    QCOMPARE(many.size(), 2);
    // a.png has 10 bytes and b.png 20, so this size also shows that the order of the chooser's
    // list is kept.
    QCOMPARE(many.last().size, 20);
    QCOMPARE(filters.size(), 2);
    for (const QString& f : filters) QVERIFY2(f.startsWith(QStringLiteral("图片 (*.")), qPrintable(f));
}

// The chooser's filter names are in the app's language; the patterns stay as they are.
void BridgeIoHostTest::pickFilterNames_data() {
    QTest::addColumn<QzLang>("lang");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::newRow("pictures, zh") << QzLang::zh << "image/*" << QStringLiteral("图片");
    QTest::newRow("pictures, en") << QzLang::en << "image/*" << QStringLiteral("Image");
    QTest::newRow("pictures and videos, zh") << QzLang::zh << "image/*,video/*" << QStringLiteral("图片和视频");
    QTest::newRow("pictures and videos, ja") << QzLang::ja << "image/*,video/*" << QStringLiteral("写真と動画");
    QTest::newRow("camera video, zhHant") << QzLang::zhHant << "camera-video" << QStringLiteral("視頻");
}

void BridgeIoHostTest::pickFilterNames() {
    QFETCH(QzLang, lang);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    // Must come before the pick, which builds the filter name in the language active at that time.
    qzApplyLang(lang);
    QTemporaryDir dir;
    // The same p.png serves each row, even "camera-video": the test looks only at the filter
    // handed to the chooser, not at the picked file.
    chosenFile() = makeFile(dir, "p.png", 10);
    setFileChooserForTesting(&chooseGiven);
    QZ_AWAIT(bridgePick(kind));
    QVERIFY2(chooserFilter().startsWith(name + QStringLiteral(" (*.")), qPrintable(chooserFilter()));
    QVERIFY(chooserFilter().endsWith(u')'));
}

void BridgeIoHostTest::recordingStop_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<Value>("seconds");
    QTest::addColumn<qint64>("expected"); // -1: none
    // 600 bytes is the smallest recording accepted; anything shorter is treated as no recording,
    // even though the host reported a path and 3 seconds.
    QTest::newRow("599 bytes") << qint64(599) << Value(3) << qint64(-1);
    QTest::newRow("600 bytes") << qint64(600) << Value(3) << qint64(3);
    // Seconds may arrive as text and are still read as a number. Zero or missing seconds become 1,
    // so an accepted recording never shows a length of zero in these rows.
    QTest::newRow("seconds as text") << qint64(700) << Value("12") << qint64(12);
    QTest::newRow("zero raised to one") << qint64(700) << Value(0) << qint64(1);
    QTest::newRow("missing seconds") << qint64(700) << Value() << qint64(1);
}

void BridgeIoHostTest::recordingStop() {
    QFETCH(qint64, size);
    QFETCH(Value, seconds);
    QFETCH(qint64, expected);
    QTemporaryDir dir;
    const QString path = makeFile(dir, "rec.m4a", size);
    FakeHost host;
    host.answer("recordStop", Value::map({{"path", path}, {"seconds", seconds}}));
    const auto file = QZ_AWAIT(bridgeRecordStop());
    if (expected < 0) {
        QVERIFY(!file);
        return;
    }
    QVERIFY(file);
    // The name is fixed by the bridge: rec.m4a on disk is handed on as voice.m4a.
    QCOMPARE(file->name, QStringLiteral("voice.m4a"));
    QCOMPARE(file->type, QStringLiteral("audio/mp4"));
    QCOMPARE(file->seconds, expected);
    QCOMPARE(file->bytes.size(), size);
    // A recording leaves size at 0 and carries its content in bytes, unlike a picked file, where
    // size is filled. Code that looks at size alone would take a recording for empty.
    QCOMPARE(file->size, 0);
}

void BridgeIoHostTest::frameAndCompression() {
    FakeHost host;
    // A frame without a usable width is dropped, although its bytes and height are present.
    host.answer("videoFrame", Value::map({{"bytes", QByteArray("jpg")}, {"width", 0}, {"height", 10}}));
    QVERIFY(!QZ_AWAIT(bridgeVideoFrame("http://h/v.mp4", {})));
    host.answer("videoFrame", Value::map({{"bytes", QByteArray("jpg")}, {"width", 640}, {"height", 360}}));
    const auto frame = QZ_AWAIT(grabVideoFrame("http://h/v.mp4", "raw"));
    QVERIFY(frame);
    QCOMPARE(frame->width, 640);
    QCOMPARE(host.calls.last().arguments["bytes"].toBytes(), QByteArray("raw"));
    // The order matters: compressImage gets its answer only on the next line, so this call still
    // meets a host that lacks the method.
    QVERIFY(!QZ_AWAIT(bridgeCompressPhoto({}, "/tmp/p.jpg"))); // not implemented: none
    host.answer("compressImage", Value(QByteArray("small")));
    QCOMPARE(QZ_AWAIT(bridgeCompressPhoto({}, "/tmp/p.jpg")), std::optional<QByteArray>("small"));
    const Value& args = host.calls.last().arguments;
    QCOMPARE(args["maxEdge"].toInt(), 1600);
    QCOMPARE(args["quality"].toDouble(), 0.82);
    // Only a path is passed in, yet the bytes argument must still reach the host as a byte value
    // rather than a null.
    QVERIFY(args["bytes"].isBytes());
}

void BridgeIoHostTest::mimeTypes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("type");
    // Covers two things at once: the suffix is matched without regard to case, and mov is sent as
    // video/mp4. In the same way heic maps to image/jpeg, and an unlisted suffix such as txt falls
    // back to the generic type.
    QTest::newRow("mov upper") << "clip.MOV" << "video/mp4";
    QTest::newRow("heic") << "photo.heic" << "image/jpeg";
    QTest::newRow("txt") << "notes.txt" << "application/octet-stream";
    QTest::newRow("m4a") << "v.m4a" << "audio/mp4";
}

void BridgeIoHostTest::mimeTypes() {
    QFETCH(QString, name);
    QFETCH(QString, type);
    QCOMPARE(mimeOf(name), type);
}

QZ_TEST(BridgeIoHostTest)
#include "bridge_io_host_test.moc"
