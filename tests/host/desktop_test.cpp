// What the program leaves on the desktop: the "mivora:" link scheme (desktop entry and default
// handler) and the unread count published to the launcher.

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QStandardPaths>
#include <QVariantMap>

#include "qz_test.h"
#include "runner/host_utils.h"
#include "runner/link_scheme.h"
#include "runner/shell.h"

using namespace qz;

namespace {

// Checks the link registration first as plain text, building a desktop entry and editing a list of
// default handlers, and then as files, by registering a program and reading back what was written.
// The badge tests work the other way round: they set a count and listen on a second session bus
// connection for the signals this process sends out. File contents are read here as UTF-8, and a
// file that can't be opened reads as empty, so a missing file shows up as a failed comparison.
QString readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Returns what follows "key=" on the first line that starts with it, whatever section that line is
// in, or a null string when there is none.
QString line(const QString& text, const QString& key) {
    for (const QString& l : text.split(u'\n'))
        if (l.startsWith(key + u'=')) return l.mid(key.size() + 1);
    return {};
}

} // namespace

class LinkSchemeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // In test mode QStandardPaths answers with separate test folders, so paths taken from it stay
    // away from the user's own settings.
    void init() { QStandardPaths::setTestModeEnabled(true); }
    // Without the entry and the defaults list, the next test's first registration starts as a new
    // one.
    void cleanup() {
        QFile::remove(DesktopEntryPath());
        QFile::remove(MimeAppsPath());
    }

    // The program path is quoted the way desktop entries want it, whatever it holds.
    void execLine_data() {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("exec");
        QTest::newRow("plain") << "/opt/mivora/mivora" << "\"/opt/mivora/mivora\" %u";
        QTest::newRow("space") << "/home/a b/mivora" << "\"/home/a b/mivora\" %u";
        // Each of the three characters ends up behind two backslashes in the file. One belongs to
        // the quoting inside Exec, and the other escapes that backslash, since the value is itself
        // an escaped string.
        QTest::newRow("dollar, quote, backtick") << "/x/$HOME\"`/mivora"
                                                 << "\"/x/\\\\$HOME\\\\\"\\\\`/mivora\" %u";
        // The same two layers double a backslash twice: one in the path becomes two for the
        // quoting, then four in the file.
        QTest::newRow("backslash") << "/x\\y/mivora" << "\"/x\\\\\\\\y/mivora\" %u";
        // A percent sign starts a field code such as %u in Exec, so a literal one is doubled.
        QTest::newRow("percent") << "/x/100%/mivora" << "\"/x/100%%/mivora\" %u";
        QTest::newRow("relative refused") << "mivora" << "";
        QTest::newRow("new line refused") << "/x\n/mivora" << "";
    }
    void execLine() {
        QFETCH(QString, program);
        QFETCH(QString, exec);
        const QString entry = DesktopEntryText(program, "/icons/mivora.png");
        // An empty exec column marks a refused path. The whole entry must then be empty, not just
        // its Exec line.
        if (exec.isEmpty()) {
            QCOMPARE(entry, QString());
            return;
        }
        QCOMPARE(line(entry, "Exec"), exec);
        QVERIFY(entry.startsWith("[Desktop Entry]\n"));
        QCOMPARE(line(entry, "MimeType"), QString("x-scheme-handler/mivora;"));
        QCOMPARE(line(entry, "Type"), QString("Application"));
        QCOMPARE(line(entry, "Icon"), QString("/icons/mivora.png"));
    }

    void mimeDefault_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        const QString entry = "x-scheme-handler/mivora=mivora.desktop";
        QTest::newRow("empty") << "" << "[Default Applications]\n" + entry + "\n";
        QTest::newRow("other sections kept")
            << "[Added Associations]\ntext/plain=ed.desktop;\n"
            << "[Added Associations]\ntext/plain=ed.desktop;\n\n[Default Applications]\n" + entry + "\n";
        // The new line goes after the section's last entry and before the blank line, so the gap
        // between the sections stays.
        QTest::newRow("added to the section")
            << "[Default Applications]\ntext/html=web.desktop\n\n[Removed Associations]\nimage/png=x.desktop\n"
            << "[Default Applications]\ntext/html=web.desktop\n" + entry + "\n\n[Removed Associations]\nimage/png=x.desktop\n";
        // The first line for the scheme gets the new value in place, and the later one is dropped.
        // The unrelated a/b line between them stays.
        QTest::newRow("replaces another handler, drops duplicates")
            << "[Default Applications]\nx-scheme-handler/mivora=other.desktop\na/b=c.desktop\nx-scheme-handler/mivora=z.desktop\n"
            << "[Default Applications]\n" + entry + "\na/b=c.desktop\n";
        QTest::newRow("already there") << "[Default Applications]\n" + entry + "\n" << "[Default Applications]\n" + entry + "\n";
        QTest::newRow("no final new line") << "[Default Applications]\na/b=c.desktop"
                                           << "[Default Applications]\na/b=c.desktop\n" + entry + "\n";
    }
    void mimeDefault() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QCOMPARE(WithMimeDefault(before, kLinkMimeType, kDesktopFileId), after);
    }

    // Written for the running program, next to the user's other defaults, and rewritten only when
    // something changed.
    void registersForThisProgram() {
        QVERIFY(!DesktopEntryPath().isEmpty());
        // Opening a file for writing does not create its folder, so the folder has to be made
        // first.
        QDir().mkpath(QFileInfo(MimeAppsPath()).path());
        QFile mime(MimeAppsPath());
        QVERIFY(mime.open(QIODevice::WriteOnly));
        mime.write("[Default Applications]\ntext/html=web.desktop\n");
        // Closing flushes the text to disk, where the registration below has to find it.
        mime.close();

        QVERIFY(!RegisterLinkScheme()); // this test program is not the one to take links
        QVERIFY(!QFile::exists(DesktopEntryPath()));
        const QString program = "/opt/Mivora Desktop/mivora";
        QVERIFY(RegisterLinkSchemeFor(program));
        const QString entry = readAll(DesktopEntryPath());
        QCOMPARE(line(entry, "Exec"), "\"" + program + "\" %u");
        const QString icon = line(entry, "Icon");
        // An image that can't be loaded has width 0, so this also fails when the icon file is
        // missing or unreadable.
        QVERIFY(QImage(icon).width() >= 64);
        QCOMPARE(readAll(MimeAppsPath()),
                 QString("[Default Applications]\ntext/html=web.desktop\nx-scheme-handler/mivora=mivora.desktop\n"));

        const QDateTime written = QFileInfo(DesktopEntryPath()).lastModified();
        QFile entryFile(DesktopEntryPath());
        // ReadWrite leaves the contents alone, whereas WriteOnly by itself would truncate the
        // entry and make the next registration see a change.
        QVERIFY(entryFile.open(QIODevice::ReadWrite));
        // The file is dated back a minute because a rewrite right after the first could carry the
        // same time and go unnoticed. Now a rewrite would bring the time back to the present.
        QVERIFY(entryFile.setFileTime(written.addSecs(-60), QFileDevice::FileModificationTime));
        entryFile.close();
        QVERIFY(RegisterLinkSchemeFor(program));
        QCOMPARE(QFileInfo(DesktopEntryPath()).lastModified(), written.addSecs(-60)); // untouched
    }

    // The icon is drawn when the entry is new or changed, or the icon has gone; a start that finds
    // everything in place leaves it alone.
    void iconRedrawnOnlyWhenNeeded() {
        const QString program = "/opt/mivora/mivora";
        QVERIFY(RegisterLinkSchemeFor(program));
        const QString icon = line(readAll(DesktopEntryPath()), "Icon");
        QVERIFY(QImage(icon).width() >= 64);
        QFile planted(icon);
        QVERIFY(planted.open(QIODevice::WriteOnly));
        // This text is no image, so a redraw would replace it and the comparison after the next
        // registration would fail.
        planted.write("kept");
        planted.close();
        QVERIFY(RegisterLinkSchemeFor(program));
        QCOMPARE(readAll(icon), QString("kept"));
        QVERIFY(RegisterLinkSchemeFor("/opt/elsewhere/mivora")); // the program moved: a new entry
        QVERIFY(QImage(icon).width() >= 64);
        // The program is the same as in the last call, so the missing icon alone has to cause the
        // redraw.
        QVERIFY(QFile::remove(icon));
        QVERIFY(RegisterLinkSchemeFor("/opt/elsewhere/mivora"));
        QVERIFY(QImage(icon).width() >= 64);
    }
};

class LauncherBadgeTest : public QObject {
    Q_OBJECT
private:
    // Updates in order of arrival, as pairs of application address and properties; emptied before
    // each test.
    QList<QPair<QString, QVariantMap>> updates_;

public Q_SLOTS:
    // This slot is public because Qt Test runs private slots as tests. Its parameter types must
    // match the signal's arguments, or the bus connection below can't deliver to it.
    void launcherUpdate(const QString& app, const QVariantMap& properties) { updates_ << qMakePair(app, properties); }

private Q_SLOTS:
    void initTestCase() {
        QDBusConnection watch = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "launcher-watch");
        QVERIFY(watch.isConnected());
        // Other test programs share the session bus: only this process's signals count.
        QVERIFY(watch.connect(QDBusConnection::sessionBus().baseService(), kLauncherEntryPath, kLauncherEntryInterface, "Update", this,
                              SLOT(launcherUpdate(QString, QVariantMap))));
    }
    // The connection is known by its name, so this must be the name it was opened with.
    void cleanupTestCase() { QDBusConnection::disconnectFromBus("launcher-watch"); }
    void init() {
        ResetShellForTest();
        updates_.clear();
    }
    void cleanup() { ResetShellForTest(); }

    // Each change of the count is published once; the same count again publishes nothing.
    void countReachesTheLauncher() {
        SetBadge(7);
        // The signal travels over the bus and is delivered by the event loop, so nothing has
        // arrived yet when SetBadge returns.
        QVERIFY(qz::test::waitUntil([&] { return updates_.size() == 1; }));
        QCOMPARE(updates_[0].first, QString("application://mivora.desktop"));
        QCOMPARE(updates_[0].second.value("count").toLongLong(), 7);
        QCOMPARE(updates_[0].second.value("count-visible").toBool(), true);
        SetBadge(7);
        // No event loop runs between these two calls, so one more update is expected, holding 150.
        SetBadge(150);
        QVERIFY(qz::test::waitUntil([&] { return updates_.size() == 2; }));
        QCOMPARE(updates_[1].second.value("count").toLongLong(), 150); // not capped: the launcher draws it
        // A negative count is published as 0, with the badge hidden.
        SetBadge(-3);
        QVERIFY(qz::test::waitUntil([&] { return updates_.size() == 3; }));
        QCOMPARE(updates_[2].second.value("count").toLongLong(), 0);
        QCOMPARE(updates_[2].second.value("count-visible").toBool(), false);
        QCOMPARE(updates_.size(), 3);
    }

    // A burst moves the count with every message: the launcher is told the last count once.
    void aBurstIsPublishedOnce() {
        for (int count = 1; count <= 200; ++count) SetBadge(count);
        // Waits for 200 itself and not for the first update. Had earlier counts been published
        // too, they would be in the list by then and the size check would fail.
        QVERIFY(qz::test::waitUntil([&] { return !updates_.isEmpty() && updates_.last().second.value("count").toLongLong() == 200; }));
        QCOMPARE(updates_.size(), 1);
    }
};

QZ_TEST(LinkSchemeTest)
QZ_TEST(LauncherBadgeTest)
#include "desktop_test.moc"
