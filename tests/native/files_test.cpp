/*
 * Checks the inbox folder that holds copies of dropped and pasted files, first by calling its
 * functions directly, then through the channels with made-up drag events and a filled clipboard.
 * In the drag tests an event sent to the window ends up as values in the rig's queue, which
 * nextEvent() takes one at a time. A good drop gives hover true, hover false and then the files,
 * in that order. A paste sends no such event: its files are the answer of the method call itself.
 */
#include "qz_test.h"

#include <QBuffer>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QMimeData>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWindow>
#include <sys/stat.h>

#include "files_fixtures.h"
#include "native/files/files.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

using namespace qz;
using namespace qz::test;

// The inbox folder, its names and its clean-up.
class FileInboxTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedCacheHome> cache_;

private Q_SLOTS:
    // QtTest runs init() before each test function and each data row, and cleanup() after it, so
    // every run builds its own ScopedCacheHome.
    void init() { cache_ = std::make_unique<ScopedCacheHome>(); }
    void cleanup() { cache_.reset(); }

    void folderIsPrivate() {
        const QString dir = InboxDir();
        QCOMPARE(dir, cache_->path() + "/Mivora-inbox");
        // The mode is read straight after the call, so InboxDir() must have made the folder and
        // not merely built its path.
        QCOMPARE(ModeOf(dir), 0700);
        // A folder left wider open is narrowed.
        QVERIFY(::chmod(QFile::encodeName(dir).constData(), 0755) == 0);
        // This second call is what narrows the mode. Without it ModeOf() would still read 0755.
        QCOMPARE(InboxDir(), dir);
        QCOMPARE(ModeOf(dir), 0700);
    }

    void linkedFolderIsRefused() {
        QTemporaryDir elsewhere;
        // The link has to exist before the first InboxDir() call, which would otherwise make a
        // real folder under that name.
        QVERIFY(QFile::link(elsewhere.path(), cache_->path() + "/Mivora-inbox"));
        // An empty string is how InboxDir() refuses.
        QCOMPARE(InboxDir(), QString());
        // Nothing is copied through the link; the map keeps naming the source.
        const QString source = WriteFile(elsewhere.filePath("a.txt"), "abc");
        QCOMPARE(CopyIntoInbox(source), source);
        // The one name listed is the source, which was itself written into the link's target. A
        // copy made through the link would show up as a second entry.
        QCOMPARE(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{"a.txt"});
    }

    void copiesAreNewAndPrivate() {
        QTemporaryDir src;
        const QString a = WriteFile(src.filePath("same.png"), "first");
        QDir(src.path()).mkdir("sub");
        // The same base name from two folders, so only the generated part can keep the copies
        // apart. The contents differ in length, 5 and 7 bytes, so a swapped pair would show in the
        // checks below.
        const QString b = WriteFile(src.filePath("sub/same.png"), "second!");
        const Value::List maps = InboxFiles({a, b});
        QCOMPARE(maps.size(), size_t(2));
        const QRegularExpression name("^mivora-[0-9A-F]{20}-same\\.png$");
        QStringList paths;
        for (const Value& m : maps) {
            // "name" stays the name the user knows, while the prefix with its 20 hex digits
            // appears in "path" alone.
            QCOMPARE(m["name"], Value("same.png"));
            QCOMPARE(m["type"], Value("image/png"));
            const QString path = m["path"].toString();
            QCOMPARE(QFileInfo(path).absolutePath(), InboxDir());
            QVERIFY2(name.match(FileNameOfPath(path)).hasMatch(), qPrintable(path));
            QCOMPARE(ModeOf(path), 0600);
            paths << path;
        }
        QVERIFY(paths[0] != paths[1]);
        QCOMPARE(ReadAll(paths[0]), QByteArray("first"));
        QCOMPARE(maps[1]["size"], Value::int64(7));
    }

    void failedCopyNamesTheSource() {
        const QString missing = cache_->path() + "/nowhere/x.mp4";
        // CopyIntoInbox() answers the source path when it can't copy, so FileMap() gets the
        // missing path twice. The type can still be told because it follows from the name, and the
        // size falls back to 0.
        QZ_COMPARE_VALUE(FileMap(missing, CopyIntoInbox(missing)),
                         Value::map({{"name", "x.mp4"}, {"path", missing}, {"type", "video/mp4"}, {"size", Value::int64(0)}}));
    }

    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("plain") << "photo.jpg" << "photo.jpg";
        QTest::newRow("empty") << "" << "file";
        QTest::newRow("dots") << ".." << "file";
        // The \x01 escape ends at the dot, which is no hex digit. Newline and 0x01 each become one
        // underscore.
        QTest::newRow("control") << QString("a\nb\x01.txt") << "a_b_.txt";
        // 116 letters and the 4 characters of ".pdf" make 120: the stem is cut and the extension
        // stays whole.
        QTest::newRow("long keeps extension") << QString(300, QChar(u'x')) + ".pdf" << QString(116, QChar(u'x')) + ".pdf";
        // 100 three-byte characters are 300 bytes: cut to 66 (198 bytes) plus the extension.
        QTest::newRow("long in bytes") << QString(100, QChar(0x6587)) + ".doc" << QString(65, QChar(0x6587)) + ".doc";
    }
    // The last row expects 65 characters of three bytes, 195 bytes, and 4 more for ".doc", 199 in
    // all. One more character would make 202.
    void safeNames() {
        QFETCH(QString, name);
        QFETCH(QString, safe);
        QCOMPARE(InboxSafeName(name), safe);
    }

    void cleanKeepsTheLastDay() {
        const QString dir = InboxDir();
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 hour = 3600 * 1000;
        // The last argument sets the file's time. 25 and 23 hours lie on either side of the
        // one-day limit, and a time in the future must not count as old.
        WriteFile(dir + "/old", "x", now - 25 * hour);
        WriteFile(dir + "/recent", "x", now - 23 * hour);
        WriteFile(dir + "/future", "x", now + 48 * hour);
        QDir(dir).mkdir("folder");
        CleanInbox(now);
        QStringList left = QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        left.sort();
        QCOMPARE(left, (QStringList{"folder", "future", "recent"}));
    }
};

// Drags and pastes from the desktop reach a fake app through the real channels.
class FileDropTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedCacheHome> cache_;
    std::unique_ptr<ChannelRig> rig_;
    // Not rebuilt by init(), so what one test writes here is still there for the next. That is why
    // the tests use different file names.
    QTemporaryDir src_;

    QWindow* window() { return rig_->window->windowHandle(); }

    // Waits for the next event and takes it.
    Value nextEvent() {
        // A timeout gives a value that equals no real event, so the caller's comparison fails and
        // shows "no event". It also keeps takeFirst() off an empty list.
        if (!waitUntil([this] { return !rig_->events.isEmpty(); })) return Value("no event");
        return rig_->events.takeFirst();
    }

    Value paste() { return QZ_AWAIT(rig_->pull.invokeMethod("paste")); }

private Q_SLOTS:
    void init() {
        cache_ = std::make_unique<ScopedCacheHome>();
        rig_ = std::make_unique<ChannelRig>();
        QVERIFY(rig_->listen());
    }
    void cleanup() {
        // The rig goes first, so that nothing of it outlives the cache home it was built under.
        rig_.reset();
        cache_.reset();
    }

    void dropOfFiles() {
        const QString a = WriteFile(src_.filePath("a b.txt"), "hello");
        const QString pic = WriteFile(src_.filePath("pic.PNG"), "png?");
        // The folder stands between the two files, so leaving it out must not disturb their order.
        // The test owns the data and uses the same object for the whole drag.
        auto data = UrlData({a, src_.path(), pic});

        const DragAnswer enter = SendDrag(window(), QEvent::DragEnter, data.get());
        QVERIFY(enter.accepted);
        QCOMPARE(enter.action, Qt::CopyAction);
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", true}}));
        // A move is accepted but sends nothing: the next event read below is already the hover
        // false of the drop.
        QVERIFY(SendDrag(window(), QEvent::DragMove, data.get()).accepted);

        const DragAnswer drop = SendDrag(window(), QEvent::Drop, data.get());
        QVERIFY(drop.accepted);
        QCOMPARE(drop.action, Qt::CopyAction);
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", false}}));
        const Value files = nextEvent()["files"];
        // The folder is left out; the files keep their order.
        QCOMPARE(files.toList().size(), size_t(2));
        QCOMPARE(files.toList()[0]["name"], Value("a b.txt"));
        QCOMPARE(files.toList()[0]["type"], Value("text/plain"));
        QCOMPARE(files.toList()[0]["size"], Value::int64(5));
        QCOMPARE(ReadAll(files.toList()[0]["path"].toString()), QByteArray("hello"));
        // The type follows from the extension in either letter case, since the content "png?" is
        // no PNG.
        QCOMPARE(files.toList()[1]["type"], Value("image/png"));
        QVERIFY(files.toList()[1]["path"].toString().startsWith(InboxDir() + "/mivora-"));
        QVERIFY(rig_->events.isEmpty());
    }

    void leaveEndsHover() {
        auto data = UrlData({WriteFile(src_.filePath("x.pdf"), "x")});
        SendDrag(window(), QEvent::DragEnter, data.get());
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", true}}));
        // A leave event carries no data, hence the null pointer.
        SendDrag(window(), QEvent::DragLeave, nullptr);
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", false}}));
    }

    // A web link is a URL too, but not one of a local file, so it has to be refused just like
    // text.
    void dragsWithoutFiles_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << "text";
        QTest::newRow("link") << "link";
    }
    void dragsWithoutFiles() {
        QFETCH(QString, kind);
        auto data = std::make_unique<QMimeData>();
        if (kind == "text") data->setText("some words");
        else data->setUrls({QUrl("https://example.org/a.png")});
        const DragAnswer enter = SendDrag(window(), QEvent::DragEnter, data.get());
        QVERIFY(!enter.accepted);
        QCOMPARE(enter.action, Qt::IgnoreAction);
        QVERIFY(!SendDrag(window(), QEvent::DragMove, data.get()).accepted);
        QVERIFY(!SendDrag(window(), QEvent::Drop, data.get()).accepted);
        // Nothing was sent: the next event is the one of a later drag of a file.
        auto files = UrlData({WriteFile(src_.filePath("y.txt"), "y")});
        SendDrag(window(), QEvent::DragEnter, files.get());
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", true}}));
        QVERIFY(rig_->events.isEmpty());
    }

    void dropOfFoldersOnly() {
        QDir(src_.path()).mkdir("f1");
        auto data = UrlData({src_.filePath("f1")});
        // A folder is accepted on entering, and only the drop finds that no file is left to take.
        // The hover that was started must still be ended.
        QVERIFY(SendDrag(window(), QEvent::DragEnter, data.get()).accepted);
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", true}}));
        const DragAnswer drop = SendDrag(window(), QEvent::Drop, data.get());
        QVERIFY(!drop.accepted);
        QCOMPARE(drop.action, Qt::IgnoreAction);
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", false}}));
        // No files event: the next one belongs to a later drop.
        auto later = UrlData({WriteFile(src_.filePath("z.txt"), "z")});
        // Nothing is awaited between enter and drop, so the events pile up and are then read in
        // order.
        SendDrag(window(), QEvent::DragEnter, later.get());
        SendDrag(window(), QEvent::Drop, later.get());
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", true}}));
        QZ_COMPARE_VALUE(nextEvent(), Value::map({{"hover", false}}));
        const Value later2 = nextEvent()["files"];
        QCOMPARE(later2.toList().size(), size_t(1));
        QCOMPARE(later2.toList()[0]["name"], Value("z.txt"));
    }

    void unregisteredWindowTakesNoDrops() {
        UnregisterChannels();
        auto data = UrlData({WriteFile(src_.filePath("q.txt"), "q")});
        // The same kind of drag that dropOfFiles() sees accepted, now refused because the channels
        // are gone.
        QVERIFY(!SendDrag(window(), QEvent::DragEnter, data.get()).accepted);
    }

    void pasteOfFiles() {
        const QString doc = WriteFile(src_.filePath("report.pdf"), "pdf");
        const QString pic = WriteFile(src_.filePath("shot.JPG"), "jpeg bytes");
        // A paste takes only picture files: the PDF and the folder are left out, though a drop
        // would take the PDF.
        auto data = UrlData({doc, pic, src_.path()});
        // The clipboard takes ownership of the data, hence release().
        QGuiApplication::clipboard()->setMimeData(data.release());
        const Value::List files = paste().toList();
        QCOMPARE(files.size(), size_t(1));
        QCOMPARE(files[0]["name"], Value("shot.JPG"));
        QCOMPARE(files[0]["type"], Value("image/jpeg"));
        QCOMPARE(ReadAll(files[0]["path"].toString()), QByteArray("jpeg bytes"));

        // A document alone: no picture on the clipboard either, so nothing.
        QGuiApplication::clipboard()->setMimeData(UrlData({doc}).release());
        QCOMPARE(paste(), Value(Value::List{}));
        QGuiApplication::clipboard()->clear();
        // An empty clipboard answers an empty list, not null or an error.
        QCOMPARE(paste(), Value(Value::List{}));
    }

    void pasteOfPictures() {
        // A screenshot: pixels only, stored as a new PNG.
        QImage shot(40, 30, QImage::Format_RGB32);
        shot.fill(Qt::red);
        QGuiApplication::clipboard()->setImage(shot);
        Value::List files = paste().toList();
        QCOMPARE(files.size(), size_t(1));
        QVERIFY(files[0]["name"].toString().startsWith("mivora-paste-"));
        QCOMPARE(files[0]["type"], Value("image/png"));
        const QString path = files[0]["path"].toString();
        // Pixels have no source file, so the generated file name serves as the shown name as well.
        QCOMPARE(files[0]["name"].toString(), FileNameOfPath(path));
        const QImage stored(path, "PNG");
        QCOMPARE(stored.size(), QSize(40, 30));
        // PNG loses nothing, so the colour can be compared exactly.
        QCOMPARE(stored.pixelColor(5, 5), QColor(Qt::red));

        // PNG bytes on the clipboard are stored as they are.
        auto* data = new QMimeData;
        data->setData("image/png", PngOf(QSize(3, 2)));
        QGuiApplication::clipboard()->setMimeData(data);
        files = paste().toList();
        QCOMPARE(files.size(), size_t(1));
        // PngOf() is called anew for the comparison, which relies on equal bytes for equal sizes.
        QCOMPARE(ReadAll(files[0]["path"].toString()), PngOf(QSize(3, 2)));
        QCOMPARE(files[0]["size"], Value::int64(PngOf(QSize(3, 2)).size()));
    }
};

QZ_TEST(FileInboxTest)
QZ_TEST(FileDropTest)
#include "files_test.moc"
