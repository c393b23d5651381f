/*
 * Tests the file and program methods that the app calls over "mivora/media", from the arguments of
 * a call to the answer the app gets. FileMethodsTest and AppMethodsTest send calls through a
 * ChannelRig over temporary user folders, and swap the desktop, the installer check and the quit
 * action for fakes that record what reached them. The fakes are installed through free functions
 * and outlast a test unless removed, so cleanup takes them out before the rig and the folders go.
 * FileDesktopTest works from the other side: it calls the current desktop directly and plays the
 * user at the dialogs, or the portal on the bus.
 */
#include "qz_test.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusUnixFileDescriptor>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <optional>

#include "files_fixtures.h"
#include "native/files/files.h"
#include "native/media/app_methods.h"
#include "native/media/installer_check.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

using namespace qz;
using namespace qz::test;

namespace {

// The desktop as a test drives it: answers set beforehand, calls recorded.
struct FakeDesktop : FileDesktop {
    SaveChoice choice;
    // By default the user declines the question, opening succeeds and the chooser finds nothing,
    // so a test sets only the answers it wants changed.
    bool agree = false, opens = true, chooses = false;
    QStringList calls;
    QString askedFolder, askedName, askedSuffix;

    SaveChoice askSavePath(QWidget*, const QString& folder, const QString& name, const QString& suffix) override {
        calls << "save";
        askedFolder = folder;
        askedName = name;
        askedSuffix = suffix;
        return choice;
    }
    bool confirmOpen(QWidget*, const QString& path) override {
        // Only the file name is recorded, because the folders are temporary and differ from run to
        // run. The prefixes let a test compare both which calls were made and their order.
        calls << "confirm:" + QFileInfo(path).fileName();
        return agree;
    }
    bool open(const QString& path) override {
        calls << "open:" + QFileInfo(path).fileName();
        return opens;
    }
    void openWithChooser(QWidget*, const QString& path, std::function<void(bool)> done) override {
        calls << "chooser:" + QFileInfo(path).fileName();
        // The answer is given inside the call itself, so no event loop is needed for it. The late
        // answer of a real portal is covered by chooserDoesNotBlock.
        done(chooses);
    }
};

struct FakeInstaller : InstallerCheck {
    bool trust = false, starts = true;
    QStringList started;
    bool trusted(const QString&) override { return trust; }
    bool start(const QString& path, const QStringList& args) override {
        // The attempt is recorded before the result is known, so failed starts are in the list
        // too. Path and arguments are joined by blanks to compare as one command line.
        started << path + " " + args.join(' ');
        return starts;
    }
};

// The quit functions take no arguments, so what they note has to live in globals.
// AppMethodsTest::init sets the count back to 0 for each test.
int gQuits = 0;
void CountQuit() { ++gQuits; }

// Whether the app had its answer when the program was told to quit.
bool gAnswered = false;
// A snapshot taken at the moment of quitting: an answer that arrives later changes gAnswered but
// not this.
bool gAnsweredAtQuit = false;
void NoteQuit() {
    gAnsweredAtQuit = gAnswered;
    ++gQuits;
}

} // namespace

// The desktop portal's file opener, answering only when the test says so.
class SlowPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.OpenURI")
public:
    // Calls received but not yet answered. The test takes one out and builds its reply from it.
    QList<QDBusMessage> waiting;
    // Names a connection of its own, so the fake portal is a separate client on the session bus.
    static constexpr const char* kBus = "fake-portal";

public Q_SLOTS:
    QDBusObjectPath OpenFile(const QString& parent, const QDBusUnixFileDescriptor& fd, const QVariantMap& options) {
        Q_UNUSED(parent);
        Q_UNUSED(fd);
        Q_UNUSED(options);
        // Tells QtDBus not to send the slot's return value as the reply. The message is kept
        // instead, and the empty path returned below goes nowhere.
        setDelayedReply(true);
        waiting << message();
        return {};
    }
};

// "openWith", "saveMedia" and "copyFile" as the app calls them.
class FileMethodsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedXdgHome> home_;
    std::unique_ptr<ChannelRig> rig_;
    FakeDesktop desktop_;

    QString errorOf(const QString& method, const Value& args) { return ErrorOf(rig_->media, method, args); }
    QString downloads() { return home_->dataPath() + "/Mivora/MivoraDownloads"; }
    QString cache() { return home_->path() + "/Mivora/Cache"; }

private Q_SLOTS:
    // The folders are redirected before the channels are registered, so the host never sees the
    // user's own ones. Assigning a fresh FakeDesktop drops the answers and calls of the previous
    // test while its address stays the same.
    void init() {
        home_ = std::make_unique<ScopedXdgHome>();
        rig_ = std::make_unique<ChannelRig>();
        desktop_ = FakeDesktop();
        SetFileDesktop(&desktop_);
    }
    // Undoes init in reverse: the desktop pointer first, then the channels, and the environment
    // last, when nothing registered is left to use it.
    void cleanup() {
        SetFileDesktop(nullptr);
        rig_.reset();
        home_.reset();
    }

    // The word before the colon picks how the path is built, and the rest is the file name. A path
    // that leads to no file gets a different message from a file that exists but lies outside the
    // permitted folders.
    void openRefusals_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("error");
        QTest::newRow("no path") << "" << "open: 文件没有下载好";
        QTest::newRow("missing") << "downloads:gone.pdf" << "open: 文件没有下载好";
        QTest::newRow("a folder") << "downloads:" << "open: 文件没有下载好";
        QTest::newRow("outside the folders") << "outside:a.pdf" << "open: 打不开这个文件";
        QTest::newRow("dot-dot out of downloads") << "escape:a.pdf" << "open: 打不开这个文件";
        QTest::newRow("link out of the cache") << "link:a.pdf" << "open: 打不开这个文件";
    }
    void openRefusals() {
        QFETCH(QString, where);
        QFETCH(QString, error);
        QTemporaryDir outside;
        // The target lies in a temporary folder of its own, outside both redirected locations.
        const QString secret = WriteFile(outside.filePath("a.pdf"), "secret");
        QDir().mkpath(downloads());
        QDir().mkpath(cache());
        QString path;
        // The prefix "downloads:" is 10 characters long. For the row "downloads:" nothing is left
        // after it, so the path is the download folder itself.
        if (where.startsWith("downloads:")) path = downloads() + "/" + where.mid(10);
        else if (where.startsWith("outside:")) path = secret;
        else if (where.startsWith("escape:")) path = downloads() + "/../../" + QDir(home_->dataPath()).relativeFilePath(secret);
        else if (where.startsWith("link:")) {
            path = cache() + "/a.pdf";
            QVERIFY(QFile::link(secret, path));
        }
        // Proves that the path really reaches the target, so the refusal is about where the file
        // lies. This needs the download folder made above, since ".." is resolved through existing
        // folders.
        if (where.startsWith("escape:")) QVERIFY(QFile::exists(path));
        QCOMPARE(errorOf("openWith", Value::map({{"path", path}})), error);
        // A refused path must not get as far as the desktop, not even to a question.
        QCOMPARE(desktop_.calls, QStringList());
    }

    void openOwnFiles() {
        const QString doc = WriteFile(downloads() + "/report.pdf", "%PDF-1.4");
        QCOMPARE(errorOf("openWith", Value::map({{"path", doc}})), QString());
        QCOMPARE(desktop_.calls, QStringList{"open:report.pdf"});

        // No handler: the chooser; neither: the message.
        desktop_.calls.clear();
        // One call now tries two ways in turn: the failed open is recorded first, then the
        // chooser, whose yes counts as success for the app.
        desktop_.opens = false;
        desktop_.chooses = true;
        const QString pic = WriteFile(cache() + "/MivoraMedia/p.jpg", "jpg");
        QCOMPARE(errorOf("openWith", Value::map({{"path", pic}})), QString());
        QCOMPARE(desktop_.calls, (QStringList{"open:p.jpg", "chooser:p.jpg"}));
        desktop_.chooses = false;
        QCOMPARE(errorOf("openWith", Value::map({{"path", pic}})), QStringLiteral("open: 没有可以打开这个文件的应用"));

        // Dropped files in the inbox open too.
        desktop_.calls.clear();
        desktop_.opens = true;
        // The source lies in the cache home but not in the app's cache folder. The expected name
        // is taken from the returned path, so the test does not depend on how the copy is named.
        const QString dropped = CopyIntoInbox(WriteFile(home_->path() + "/x/notes.txt", "notes"));
        QVERIFY(dropped.startsWith(InboxDir()));
        QCOMPARE(errorOf("openWith", Value::map({{"path", dropped}})), QString());
        QCOMPARE(desktop_.calls, QStringList{"open:" + QFileInfo(dropped).fileName()});
    }

    // Each row gives one reason to ask: the extension, the first bytes or the executable bit. The
    // bit is set for "photo.jpg" alone, whose name and content give no other hint.
    void runnableFilesAsk_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("exec");
        QTest::newRow("desktop entry") << "game.desktop" << QByteArray("[Desktop Entry]\nExec=rm -rf ~\n") << false;
        QTest::newRow("shell script") << "setup.sh" << QByteArray("echo hi\n") << false;
        QTest::newRow("script without extension") << "README" << QByteArray("#!/bin/sh\necho hi\n") << false;
        QTest::newRow("executable bit") << "photo.jpg" << QByteArray("jpg") << true;
        // The literal is split because "E" is a hex digit and would be read as part of the \x7f
        // escape. The length 7 counts the bytes of both pieces without the closing zero.
        QTest::newRow("program") << "tool" << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << false;
        QTest::newRow("python") << "run.py" << QByteArray("print(1)\n") << false;
    }
    void runnableFilesAsk() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, exec);
        const QString path = WriteFile(downloads() + "/" + name, bytes);
        // The bit is added to the present permissions, so the file stays readable and writable as
        // before.
        if (exec) QFile::setPermissions(path, QFile::permissions(path) | QFile::ExeOwner);
        desktop_.agree = false;
        // A no from the user looks to the app like any file that cannot be opened. The recorded
        // calls show that nothing was opened.
        QCOMPARE(errorOf("openWith", Value::map({{"path", path}})), QStringLiteral("open: 打不开这个文件"));
        QCOMPARE(desktop_.calls, QStringList{"confirm:" + name});
        desktop_.calls.clear();
        desktop_.agree = true;
        QCOMPARE(errorOf("openWith", Value::map({{"path", path}})), QString());
        // The order matters here: the question has to come before the open.
        QCOMPARE(desktop_.calls, (QStringList{"confirm:" + name, "open:" + name}));
    }

    void plainFilesDoNotAsk_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("picture") << "a.png" << PngOf(QSize(2, 2));
        QTest::newRow("document") << "b.pdf" << QByteArray("%PDF-1.4\n");
        QTest::newRow("text") << "c.txt" << QByteArray("hello\n");
        QTest::newRow("video") << "d.mp4" << QByteArray("....ftypisom");
    }
    void plainFilesDoNotAsk() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        // Asks the rule directly instead of going through the channel, so a failure points at the
        // classification and not at the opening.
        QVERIFY(!NeedsOpenConfirmation(WriteFile(downloads() + "/" + name, bytes)));
    }

    void saveMedia() {
        // With neither bytes nor a path there is nothing to save, so the call fails before the
        // user is shown a dialog.
        QCOMPARE(errorOf("saveMedia", Value::map({{"name", "a.jpg"}})), QStringLiteral("save: 下载失败"));
        QCOMPARE(desktop_.calls, QStringList());

        QTemporaryDir target;
        // This choice stays in force for the next saves as well, which is how the second one meets
        // an existing file.
        desktop_.choice.path = target.filePath("chosen.jpg");
        // The outer blanks are trimmed, then "/" and "?" each become "_", so " a/b?.jpg " is
        // offered as "a_b_.jpg".
        QCOMPARE(errorOf("saveMedia", Value::map({{"name", " a/b?.jpg "}, {"bytes", QByteArray("JPEG")}})), QString());
        QCOMPARE(desktop_.askedName, QStringLiteral("a_b_.jpg"));
        QCOMPARE(desktop_.askedSuffix, QStringLiteral("jpg"));
        const QString offered = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
        // The expected folder follows the machine the test runs on: the download folder if it
        // exists, else home. saveDialogFolder checks the same rule with folders it controls.
        QCOMPARE(desktop_.askedFolder, QFileInfo(offered).isDir() ? offered : QDir::homePath());
        QCOMPARE(ReadAll(target.filePath("chosen.jpg")), QByteArray("JPEG"));

        // The user's choice of an existing file replaces it (the dialog asked first).
        QCOMPARE(errorOf("saveMedia", Value::map({{"name", "x"}, {"bytes", QByteArray("NEW")}})), QString());
        QCOMPARE(ReadAll(target.filePath("chosen.jpg")), QByteArray("NEW"));

        // Without a name one is made up from a fixed prefix and 13 digits, and the kind decides
        // the extension.
        QCOMPARE(errorOf("saveMedia", Value::map({{"kind", "video"}, {"bytes", QByteArray("MP4")}})), QString());
        QVERIFY2(QRegularExpression("^Mivora_\\d{13}\\.mp4$").match(desktop_.askedName).hasMatch(), qPrintable(desktop_.askedName));
        QCOMPARE(desktop_.askedSuffix, QStringLiteral("mp4"));

        desktop_.choice = {QString(), true};
        QCOMPARE(errorOf("saveMedia", Value::map({{"bytes", QByteArray("x")}})), QStringLiteral("cancelled: cancelled"));
        // The parent folder does not exist and is not made for the user, so writing fails.
        desktop_.choice = {target.filePath("no/such/folder/x.jpg"), false};
        QCOMPARE(errorOf("saveMedia", Value::map({{"bytes", QByteArray("x")}})), QStringLiteral("save: 保存失败"));
        // No path and no cancel flag: this counts as a failed save, not as the user backing out.
        desktop_.choice = {};
        QCOMPARE(errorOf("saveMedia", Value::map({{"bytes", QByteArray("x")}})), QStringLiteral("save: 保存失败"));

        // A file the app holds is copied whole where the user chose; its body never crosses as bytes.
        const QByteArray body(3 * 1024 * 1024 + 7, 'v');
        const QString held = WriteFile(home_->path() + "/held/clip.mp4", body);
        desktop_.choice = {target.filePath("saved.mp4"), false};
        QCOMPARE(errorOf("saveMedia", Value::map({{"kind", "video"}, {"name", "clip.mp4"}, {"path", held}})), QString());
        QCOMPARE(desktop_.askedName, QStringLiteral("clip.mp4"));
        QCOMPARE(ReadAll(target.filePath("saved.mp4")), body);
        // The file is copied, not moved: the app still has its own.
        QVERIFY(QFileInfo::exists(held));
        desktop_.choice = {QString(), true};
        QCOMPARE(errorOf("saveMedia", Value::map({{"path", held}})), QStringLiteral("cancelled: cancelled"));
        desktop_.choice = {target.filePath("no/such/folder/x.mp4"), false};
        QCOMPARE(errorOf("saveMedia", Value::map({{"path", held}})), QStringLiteral("save: 保存失败"));
        // The choice still names the impossible folder, yet the answer is the download message. So
        // the absent source decides the outcome, not the target that could not be written.
        QCOMPARE(errorOf("saveMedia", Value::map({{"path", home_->path() + "/held/gone.mp4"}})), QStringLiteral("save: 下载失败"));
    }

    // The save dialog opens in the desktop's download folder as the user's XDG folder names give
    // it, else in the home folder; never in the program's working folder.
    void saveDialogFolder_data() {
        QTest::addColumn<QString>("userDirs"); // the user-dirs.dirs line, "" for none
        QTest::addColumn<QString>("made");     // the folder made below home, "" for none
        QTest::addColumn<QString>("offered");  // below home, "" for home itself
        QTest::newRow("Downloads") << "" << "Downloads" << "Downloads";
        QTest::newRow("named by user-dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"" << "下载" << "下载";
        QTest::newRow("no download folder") << "" << "" << "";
        // A "Downloads" folder exists here, but user-dirs names another one that does not. The
        // result is home: the name is not replaced by a guess.
        QTest::newRow("user-dirs names a missing one") << "XDG_DOWNLOAD_DIR=\"$HOME/下载\"" << "Downloads" << "";
    }
    void saveDialogFolder() {
        QFETCH(QString, userDirs);
        QFETCH(QString, made);
        QFETCH(QString, offered);
        QTemporaryDir home, config;
        // ScopedXdgHome covers only the cache and data variables, so this test looks after the
        // home and config ones itself.
        const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
        // A failed check returns from the function early, and the guard still puts the variables
        // back. It also runs before the temporary folders declared above it are removed.
        const auto restore = qScopeGuard([&] {
            qputenv("HOME", oldHome);
            // Null means the variable was not set at all; one that was set but empty is put back
            // as empty.
            if (oldConfig.isNull()) qunsetenv("XDG_CONFIG_HOME");
            else qputenv("XDG_CONFIG_HOME", oldConfig);
        });
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
        if (!userDirs.isEmpty()) WriteFile(config.filePath("user-dirs.dirs"), userDirs.toUtf8() + "\n");
        if (!made.isEmpty()) QVERIFY(QDir(home.path()).mkdir(made));
        // The working folder is somewhere else again.
        QTemporaryDir work;
        const QString before = QDir::currentPath();
        QDir::setCurrent(work.path());
        // Declared after the work folder, so it runs first and the process has left that folder by
        // the time it is deleted.
        const auto back = qScopeGuard([&] { QDir::setCurrent(before); });
        QTemporaryDir target;
        desktop_.choice.path = target.filePath("chosen.jpg");
        QCOMPARE(errorOf("saveMedia", Value::map({{"name", "a.jpg"}, {"bytes", QByteArray("JPEG")}})), QString());
        QCOMPARE(desktop_.askedFolder, offered.isEmpty() ? home.path() : home.filePath(offered));
    }

    // Each forbidden character becomes one underscore, and an extension is added only where the
    // name has none.
    void safeFileNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("safe");
        QTest::newRow("reserved") << " a/b?.jpg " << "image" << "a_b_.jpg";
        QTest::newRow("all reserved") << "a\\b:c*d\"e<f>g|h.png" << "image" << "a_b_c_d_e_f_g_h.png";
        // The blanks at both ends are cut off, the control character inside becomes "_", and the
        // missing extension follows the kind: "x_y.jpg".
        QTest::newRow("controls and blanks") << QString("\t\r\nx\x01y\n") << "image" << "x_y.jpg";
        QTest::newRow("video") << "clip" << "video" << "clip.mp4";
        // The kind is compared with its case: "Video" is not "video" and gets the picture
        // extension.
        QTest::newRow("other kind") << "clip" << "Video" << "clip.jpg";
        // A name that brings its own extension keeps it, whatever the kind, and blanks between
        // words are not squeezed.
        QTest::newRow("inner blanks stay") << "my  photo.webp" << "image" << "my  photo.webp";
    }
    void safeFileNames() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, safe);
        QCOMPARE(SafeFileName(name, kind), safe);
    }

    void copyFile() {
        // No path and a path to nothing give the same answer.
        QCOMPARE(errorOf("copyFile", Value::map({{"kind", "image"}})), QStringLiteral("missing: 复制失败"));
        QCOMPARE(errorOf("copyFile", Value::map({{"path", home_->path() + "/gone.jpg"}})), QStringLiteral("missing: 复制失败"));

        // A JPEG with its extension in capitals: file list, PNG from the pixels, and the picture.
        QImage img(12, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        const QString jpg = home_->path() + "/P.JPG";
        QVERIFY(img.save(jpg, "JPEG"));
        QCOMPARE(errorOf("copyFile", Value::map({{"kind", "image"}, {"path", jpg}})), QString());
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(jpg)});
        // The format starts with the operation on a line of its own, then the encoded URL, with no
        // line break at the end.
        QCOMPARE(data->data("x-special/gnome-copied-files"), "copy\n" + QUrl::fromLocalFile(jpg).toEncoded());
        // Only the size is compared, since JPEG is lossy and the pixels need not come back
        // exactly.
        QCOMPARE(QImage::fromData(data->data("image/png"), "PNG").size(), QSize(12, 8));
        QVERIFY(data->hasImage());

        // A PNG goes as its own bytes.
        const QString png = WriteFile(home_->path() + "/p.png", PngOf(QSize(5, 4)));
        QCOMPARE(errorOf("copyFile", Value::map({{"kind", "image"}, {"path", png}})), QString());
        // PngOf gives the same bytes for the same size, so a second call serves as the expected
        // value. Equality of bytes, not just of pixels, is what shows that the file was not
        // encoded again.
        QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("image/png"), PngOf(QSize(5, 4)));

        // Any other kind: the file list only.
        QCOMPARE(errorOf("copyFile", Value::map({{"kind", "file"}, {"path", png}})), QString());
        // Fetched anew because the clipboard owns its data and replaces it with each copy; the
        // pointer from before must not be used any more.
        data = QGuiApplication::clipboard()->mimeData();
        QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(png)});
        // The file is a PNG, so it is the kind in the call and not the content that leaves the
        // picture out.
        QVERIFY(!data->hasFormat("image/png"));
        QVERIFY(!data->hasImage());
    }
};

// The methods of "mivora/media" that only answer, and those about the program itself.
class AppMethodsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<ScopedXdgHome> home_;
    std::unique_ptr<ChannelRig> rig_;

    // Unlike ErrorOf this does not catch anything: a refused call throws and so cannot pass for a
    // null answer.
    Value call(const QString& method, const Value& args = {}) { return QZ_AWAIT(rig_->media.invokeMethod(method, args)); }

private Q_SLOTS:
    void init() {
        home_ = std::make_unique<ScopedXdgHome>();
        rig_ = std::make_unique<ChannelRig>();
        gQuits = 0;
        SetQuitActionForTest(&CountQuit);
    }
    // The installer fakes live on the stack of a test, so the pointer is cleared here, where it
    // also happens after a check has failed and ended the test early.
    void cleanup() {
        SetQuitActionForTest(nullptr);
        SetInstallerCheck(nullptr);
        rig_.reset();
        home_.reset();
    }

    void onlyAnswer() {
        for (const char* m : {"lockCover", "lockUncover", "keepAlive", "stopAlive"}) {
            QVERIFY(call(m).isNull());
            QVERIFY(call(m, Value::map({{"on", true}})).isNull());
        }
        // The answer is an empty list and not null, with or without a picture.
        QCOMPARE(call("readQr"), Value(Value::List{}));
        QCOMPARE(call("readQr", Value::map({{"bytes", QByteArray("qr")}})), Value(Value::List{}));
    }

    // Every method the app may call is served by some table; the pull channel serves "paste" only.
    void everyMethodIsServed() {
        const char* const media[] = {"trim", "videoSeconds", "videoThumbs", "videoFrame", "compressImage",
                                     "recordStart", "recordStop", "voicePlay", "voicePlayBytes", "voicePause",
                                     "voiceResume", "voiceStop", "voiceRate", "voiceState", "bioKind", "bioUnlock",
                                     "lockCover", "lockUncover", "keepAlive", "stopAlive", "notify", "clearAlerts",
                                     "notifyState", "requestNotify", "openNotifySettings", "setBadge", "ping",
                                     "takeAlert", "openWith", "saveMedia", "copyFile", "readQr", "appDirs",
                                     "netState", "quitApp", "runInstaller"};
        // Only looks the names up and calls nothing, so methods such as "quitApp" or "recordStart"
        // have no effect here.
        for (const char* m : media) QVERIFY2(FindHostMethod(kMediaChannel, m), m);
        QVERIFY(FindHostMethod(kPullChannel, "paste"));
    }

    void wrongNamesAreNotImplemented() {
        // Names are matched with their case, and per channel: "paste" is unknown on the media
        // channel just as "copyFile" is on the pull channel below.
        for (const char* m : {"Notify", "OpenWith", "copyfile", "paste", "nope"}) QCOMPARE(ErrorOf(rig_->media, m, {}), QStringLiteral("not implemented"));
        QCOMPARE(ErrorOf(rig_->pull, "Paste", {}), QStringLiteral("not implemented"));
        QCOMPARE(ErrorOf(rig_->pull, "copyFile", {}), QStringLiteral("not implemented"));
    }

    void appDirs() {
        const Value dirs = call("appDirs");
        QZ_COMPARE_VALUE(dirs, Value::map({{"docs", home_->dataPath() + "/Mivora"}, {"cache", home_->path() + "/Mivora/Cache"}}));
        // The subfolders are the app's to make.
        QVERIFY(!QFile::exists(home_->dataPath() + "/Mivora"));
    }

    void runInstaller() {
        const QString file = WriteFile(home_->path() + "/setup.exe", "MZ");
        // Nothing here can check a publisher's signature, so nothing is started.
        QCOMPARE(call("runInstaller", Value::map({{"path", file}})), Value(false));
        FakeInstaller fake;
        SetInstallerCheck(&fake);
        // The conditions are added one at a time: a path, an existing file, trust, and a
        // successful start. Until the last one holds, the answer is false.
        QCOMPARE(call("runInstaller"), Value(false));
        QCOMPARE(call("runInstaller", Value::map({{"path", home_->path() + "/gone.exe"}})), Value(false));
        QCOMPARE(call("runInstaller", Value::map({{"path", file}})), Value(false)); // not trusted
        fake.trust = true;
        fake.starts = false;
        QCOMPARE(call("runInstaller", Value::map({{"path", file}})), Value(false));
        fake.starts = true;
        QCOMPARE(call("runInstaller", Value::map({{"path", file}})), Value(true));
        // The last entry is the successful start; the failed one before it was recorded as well.
        QCOMPARE(fake.started.last(), file + " /SILENT /SUPPRESSMSGBOXES /NORESTART /SP-");
        QVERIFY(waitUntil([] { return gQuits == 1; }));
        // Work still queued gets its chance to run, so a second quit, or one from a call answered
        // with false, would show in the count.
        DrainUiQueue();
        QCOMPARE(gQuits, 1); // only the started one quits
    }

    // The answer reaches the app before the program goes, also when a wake of the UI queue (a
    // worker's result) is already due as the call comes in.
    void quitFollowsTheAnswer() {
        const QString file = WriteFile(home_->path() + "/setup.exe", "MZ");
        FakeInstaller fake;
        fake.trust = true;
        SetInstallerCheck(&fake);
        // Replaces the plain counter from init with the function that also notes whether the
        // answer was there.
        SetQuitActionForTest(&NoteQuit);
        gAnswered = gAnsweredAtQuit = false;
        const Value args = Value::map({{"path", file}});
        // Sent as an encoded message instead of through invokeMethod, so the flag is set in the
        // reply callback itself, at the moment the answer arrives.
        rig_->pair.app()->send(QStringLiteral("mivora/media"), MethodCodec::encodeMethodCall({QStringLiteral("runInstaller"), args}),
                               [](const QByteArray&) { gAnswered = true; });
        // An empty job stands in for the worker's result. It is posted before the test starts to
        // wait, so the queue already has something to do when events run.
        PostToUi([] {});
        QVERIFY(waitUntil([] { return gQuits == 1 && gAnswered; }));
        // Waiting for both flags does not show their order; the snapshot taken while quitting
        // does.
        QVERIFY(gAnsweredAtQuit);
    }
};

// The system's dialogs, driven as a user would: the question before a program opens and the save
// dialog.
class FileDesktopTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    // Runs `act` on the modal dialog once it is up (from inside its event loop).
    static void WhenModal(std::function<void(QWidget*)> act) {
        // The timer is set before the dialog opens and fires once events are processed, which the
        // dialog's own loop does while the caller is blocked in it. The action is captured by
        // value because this function has returned by then.
        QTimer::singleShot(0, [act] {
            if (!waitUntil([] { return QApplication::activeModalWidget() != nullptr; }, 5000)) return;
            act(QApplication::activeModalWidget());
        });
    }

private Q_SLOTS:
    // The chooser is asked without waiting on the bus: the window keeps running while the portal
    // takes its time, and the answer arrives when it comes.
    void chooserDoesNotBlock() {
        SlowPortal portal;
        QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, SlowPortal::kBus);
        // The object is registered before the service name, so whoever finds the name also finds
        // the object.
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));
        const QString file = WriteFile(dir_.filePath("a.txt"), "x");
        // Empty means no answer yet, which a plain bool could not tell from a no.
        std::optional<bool> chosen;
        QElapsedTimer clock;
        clock.start();
        CurrentFileDesktop().openWithChooser(nullptr, file, [&chosen](bool ok) { chosen = ok; });
        // The portal object lives in this thread and replies only further down, so a call that
        // waited for the reply would hang here until it timed out.
        QVERIFY(clock.elapsed() < 1000);
        QVERIFY(!chosen);
        // Waiting lets the request reach OpenFile. It is then held there, and the chooser still
        // has no answer.
        QVERIFY(waitUntil([&] { return !portal.waiting.isEmpty(); }));
        QVERIFY(!chosen);
        // A normal reply counts as a yes; the request path in it is made up.
        bus.send(portal.waiting.takeFirst().createReply(QVariant::fromValue(QDBusObjectPath("/request/1"))));
        QVERIFY(waitUntil([&] { return chosen.has_value(); }));
        QVERIFY(*chosen);

        // Without a portal on the bus: no.
        bus.unregisterService("org.freedesktop.portal.Desktop");
        chosen.reset();
        CurrentFileDesktop().openWithChooser(nullptr, file, [&chosen](bool ok) { chosen = ok; });
        QVERIFY(waitUntil([&] { return chosen.has_value(); }));
        QVERIFY(!*chosen);
        // The portal is a local object, so it is taken off the bus before it goes out of scope.
        bus.unregisterObject("/org/freedesktop/portal/desktop");
        QDBusConnection::disconnectFromBus(SlowPortal::kBus);
    }

    void confirmDefaultsToNo() {
        QString shown;
        // Return presses the default button, so the false result below shows that the default is
        // no. The label is found by the object name QMessageBox gives its text.
        WhenModal([&shown](QWidget* box) {
            shown = box->findChild<QLabel*>("qt_msgbox_label")->text();
            QTest::keyClick(box, Qt::Key_Return);
        });
        // The name looks like markup. It must be in the label's text character for character, so
        // the user is asked about the real name.
        const QString name = "<b>run<i>.desktop";
        QVERIFY(!CurrentFileDesktop().confirmOpen(nullptr, dir_.filePath(name)));
        QVERIFY2(shown.contains(name), qPrintable(shown));

        WhenModal([](QWidget* box) {
            // The button is found by its text in the system's language, so the test does not
            // depend on the order of the buttons.
            for (auto* button : box->findChildren<QPushButton*>())
                if (button->text() == FilesText("runOpen", QLocale::system().name())) button->click();
        });
        QVERIFY(CurrentFileDesktop().confirmOpen(nullptr, dir_.filePath("a.sh")));
    }

    void saveDialogOffersNameAndFolder() {
        QString folder, typed;
        WhenModal([&](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (!dialog) return;
            folder = dialog->directory().absolutePath();
            // The field has this object name in Qt's own file dialog; without it the text stays
            // empty and the comparison below fails.
            typed = dialog->findChild<QLineEdit*>("fileNameEdit") ? dialog->findChild<QLineEdit*>("fileNameEdit")->text() : QString();
            // QFileDialog::accept is protected, so it is called by name through the meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        // The typed name has no extension, so the suffix completes it: "photo" becomes "photo.jpg"
        // in the returned path, while the field itself shows "photo".
        const FileDesktop::SaveChoice choice = CurrentFileDesktop().askSavePath(nullptr, dir_.path(), "photo", "jpg");
        QCOMPARE(folder, dir_.path());
        QCOMPARE(typed, QStringLiteral("photo"));
        QVERIFY(!choice.cancelled);
        QCOMPARE(choice.path, dir_.filePath("photo.jpg"));

        // Rejecting the dialog is the user's cancel: the flag is set and no path is given, which
        // saveMedia reports as "cancelled".
        WhenModal([](QWidget* w) { if (auto* d = qobject_cast<QDialog*>(w)) d->reject(); });
        const FileDesktop::SaveChoice none = CurrentFileDesktop().askSavePath(nullptr, dir_.path(), "x.jpg", "jpg");
        QVERIFY(none.cancelled);
        QVERIFY(none.path.isEmpty());
    }
};

// The classes with Q_OBJECT are defined in a source file, so their moc output is included at the
// end, where the definitions are already known.
QZ_TEST(FileMethodsTest)
QZ_TEST(FileDesktopTest)
QZ_TEST(AppMethodsTest)
#include "files_methods_test.moc"
