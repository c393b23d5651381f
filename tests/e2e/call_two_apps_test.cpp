// Two whole apps call each other: alice's and bob's programs, each with its own home and runtime
// folders and its own X server, against one devserver process, with generated camera and
// microphone. Every press is real input through the X server (xdotool); the test build of the app
// library only answers where things are and grabs the window (app_hook.cc). Alice opens bob's
// chat and starts a video call from the header menu; bob's window rings and he answers; both go
// live and each shows the other's video big and its own in the tile; alice swaps the pictures with
// a tap on her tile, mutes (bob's screen says so), folds the call into its small window and taps it
// open again; bob hangs up and each chat shows one call record. Skipped when no X server, xdotool
// or session bus is at hand.

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

const QString kAliceKey = QStringLiteral("u:1000000001");
const QString kBobKey = QStringLiteral("u:1000000002");

QString twoAppsDir() { return QDir(QCoreApplication::applicationDirPath() + "/e2e_app").absolutePath(); }
QString programsDir() { return QDir(QCoreApplication::applicationDirPath() + "/../../bin").absolutePath(); }

// A child program whose output is kept for the failure message; killed when dropped.
struct Child {
    QProcess p;
    QByteArray out;
    QByteArray err;
    explicit Child(const QString& name) { p.setObjectName(name); }
    ~Child() {
        if (p.state() == QProcess::NotRunning) return;
        p.terminate();
        if (!p.waitForFinished(3000)) {
            p.kill();
            p.waitForFinished(3000);
        }
    }
    bool start(const QString& exe, const QStringList& args, const QProcessEnvironment& env) {
        p.setProcessEnvironment(env);
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [this] { out += p.readAllStandardOutput(); });
        QObject::connect(&p, &QProcess::readyReadStandardError, &p, [this] { err += p.readAllStandardError(); });
        p.start(exe, args);
        return p.waitForStarted(10000);
    }
    // The first line the program printed (its address or display), waited for.
    QString firstLine(int ms) {
        waitUntil([&] { return out.contains('\n') || p.state() == QProcess::NotRunning; }, ms);
        return out.contains('\n') ? QString::fromUtf8(out.left(out.indexOf('\n'))).trimmed() : QString();
    }
};

// An X server of its own for one app: a free display, told back through -displayfd.
std::unique_ptr<Child> startXServer(QString* display) {
    auto x = std::make_unique<Child>(QStringLiteral("Xvfb"));
    const QString exe = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (exe.isEmpty()) return nullptr;
    if (!x->start(exe, {"-displayfd", "1", "-screen", "0", "1280x860x24", "-nolisten", "tcp"},
                  QProcessEnvironment::systemEnvironment()))
        return nullptr;
    const QString n = x->firstLine(15000);
    bool ok = false;
    n.toInt(&ok);
    if (!ok) {
        qWarning("Xvfb did not start: %s", x->err.constData());
        return nullptr;
    }
    *display = QStringLiteral(":") + n;
    return x;
}

// One app: its profile, its X server, its program and the hook's socket.
struct App {
    QString name;
    QString profile;
    QString display;
    QString hook;
    std::unique_ptr<Child> x;
    std::unique_ptr<Child> program;

    QProcessEnvironment env(const QString& origin) const {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("HOME", profile + "/home");
        e.insert("XDG_DATA_HOME", profile + "/data");
        e.insert("XDG_CONFIG_HOME", profile + "/config");
        e.insert("XDG_CACHE_HOME", profile + "/cache");
        e.insert("XDG_RUNTIME_DIR", profile + "/runtime");
        e.insert("TMPDIR", profile + "/tmp");
        e.insert("MIVORA_API_ORIGIN", origin);
        e.insert("MIVORA_SITE_ORIGIN", origin);
        e.insert("MIVORA_LIVEKIT_ORIGIN", QString(origin).replace("http:", "ws:") + "/room");
        e.insert("MIVORA_GENERATED_MEDIA", "1");
        e.insert("MIVORA_E2E_HOOK", hook);
        e.remove("KX_GRAB_DIR");
        return e;
    }

    QJsonObject ask(const QString& line) const {
        QLocalSocket s;
        s.connectToServer(hook);
        if (!s.waitForConnected(2000)) return {};
        s.write(line.toUtf8() + '\n');
        QByteArray got;
        while (!got.contains('\n') && s.waitForReadyRead(5000)) got += s.readAll();
        return QJsonDocument::fromJson(got).object();
    }
    QRect rect(const QString& what) const {
        const QJsonObject o = ask(QStringLiteral("rect ") + what);
        return o.isEmpty() ? QRect() : QRect(o["x"].toInt(), o["y"].toInt(), o["w"].toInt(), o["h"].toInt());
    }
    QJsonObject state() const { return ask(QStringLiteral("state")); }
    QString phase() const { return state()["phase"].toString(); }

    // A real press and release at the middle of a rectangle on this app's X server.
    bool click(const QRect& r) const {
        if (r.isEmpty()) return false;
        QProcess xdo;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        xdo.setProcessEnvironment(e);
        xdo.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(r.center().x()),
                                              QString::number(r.center().y()), "click", "1"});
        return xdo.waitForFinished(10000) && xdo.exitCode() == 0;
    }
    // Waits for the thing to be on screen and to hold still (the page may still be laying out
    // around it), then presses it.
    bool clickWhenShown(const QString& what, int ms = 20000) const {
        QRect r;
        QRect before;
        const bool still = waitUntil([&] {
            before = r;
            r = rect(what);
            if (r.isEmpty() || r != before) {
                QTest::qWait(150);
                return false;
            }
            return true;
        }, ms);
        return still && click(r);
    }
    // In live video the controls hide 4 s after the last press; a tap on the picture brings them
    // back (and is all that tap does).
    bool showControls() const {
        if (state()["hud"].toBool()) return true;
        const QRect w = rect(QStringLiteral("window"));
        if (!click(QRect(w.topLeft() + QPoint(w.width() / 4, w.height() / 2), QSize(2, 2)))) return false;
        return waitUntil([&] { return state()["hud"].toBool(); }, 5000);
    }
    // Presses a control of the call screen until what it does shows here: a press that came as
    // the controls hid only brought them back.
    bool pressUntil(const QString& what, const std::function<bool()>& done) const {
        for (int i = 0; i < 3; ++i)
            if (showControls() && clickWhenShown(what) && waitUntil(done, 5000)) return true;
        return false;
    }
    QImage grab(const QString& path) const {
        if (!ask(QStringLiteral("grab ") + path)["saved"].toBool()) return {};
        return QImage(path);
    }
    // The window's picture under KX_GRAB_DIR, to look at what the run showed (nothing without it).
    void keepGrab(const QString& name) const {
        const QString dir = qEnvironmentVariable("KX_GRAB_DIR");
        if (dir.isEmpty()) return;
        ask(QStringLiteral("grab ") + dir + u'/' + name + QStringLiteral(".png"));
        // And the X server's screen as it shows, where ImageMagick is at hand.
        QProcess shot;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        shot.setProcessEnvironment(e);
        shot.start(QStringLiteral("import"), {"-window", "root", dir + u'/' + name + QStringLiteral("-screen.png")});
        shot.waitForFinished(10000);
    }
    QString log() const { return program ? QString::fromUtf8(program->err.right(3000)) : QString(); }
};

bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour in the middle of a rectangle of the window's picture (global rectangles, window at origin).
QColor sampleAt(const QImage& shot, const QRect& window, QPoint global) {
    const QPoint at = global - window.topLeft();
    if (!shot.rect().contains(at)) return {};
    return shot.pixelColor(at);
}

} // namespace

class CallTwoAppsTest : public QObject {
    Q_OBJECT
private:
    QTemporaryDir dir_;

    // Starts an app's X server and program on the devserver at `origin`, its account remembered.
    void startApp(App& app, const QString& origin, const QStringList& seed) {
        app.profile = dir_.filePath(app.name);
        for (const char* sub : {"home", "data", "config", "cache", "runtime", "tmp"})
            QVERIFY(QDir().mkpath(app.profile + "/" + sub));
        QVERIFY(QFile::setPermissions(app.profile + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        app.hook = app.profile + "/hook.sock";
        QProcess seeder;
        auto env = app.env(origin);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        seeder.setProcessEnvironment(env);
        seeder.setProcessChannelMode(QProcess::MergedChannels);
        seeder.start(twoAppsDir() + "/e2e_seed_account", seed);
        QVERIFY(seeder.waitForFinished(30000));
        QVERIFY2(seeder.exitCode() == 0, seeder.readAll().constData());

        app.program = std::make_unique<Child>(app.name);
        env = app.env(origin);
        env.insert("DISPLAY", app.display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        QVERIFY(app.program->start(twoAppsDir() + "/mivora", {}, env));
    }

private slots:
    void initTestCase() {
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed: the two-app call runs each app on an X server of its own");
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
            QSKIP("xdotool is not installed: the two-app call presses through the X server");
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("no session bus: remembered accounts keep their session in the credential store");
        QVERIFY(QFile::exists(twoAppsDir() + "/mivora"));
        QVERIFY(QFile::exists(twoAppsDir() + "/data/libmivora_app.so"));
        QVERIFY(dir_.isValid());
    }

    void videoCallAnsweredAndEnded() {
        Child server(QStringLiteral("devserver"));
        // The apps go before the devserver and each X server after its app (declared in that order below).
        QVERIFY(server.start(programsDir() + "/mivora-devserver", {"--port", "0", "--data", dir_.filePath("server")},
                             QProcessEnvironment::systemEnvironment()));
        const QString origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());

        App alice{.name = QStringLiteral("alice")};
        App bob{.name = QStringLiteral("bob")};
        alice.x = startXServer(&alice.display);
        bob.x = startXServer(&bob.display);
        if (!alice.x || !bob.x) QSKIP("no X server could be started (Xvfb): the two-app call needs one per app");
        startApp(alice, origin, {"alice@mivora.test", "alice123", "1000000002", "Bob"});
        if (QTest::currentTestFailed()) return;
        startApp(bob, origin, {"bob@mivora.test", "bob12345", "1000000001", "Alice"});
        if (QTest::currentTestFailed()) return;

        // Both apps are signed in to the messenger (a call to an app still connecting would ring late).
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool() && bob.state()["online"].toBool(); }, 40000),
                 qPrintable(alice.log() + bob.log()));
        // Alice opens bob's chat from her list and starts a video call from the header menu.
        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000),
                 qPrintable(QJsonDocument(alice.state()).toJson() + alice.log()));
        QVERIFY(alice.clickWhenShown(QStringLiteral("part MoreButton")));
        QVERIFY(alice.clickWhenShown(QStringLiteral("menu 视频通话")));

        // Bob's window rings; he answers.
        QVERIFY2(waitUntil([&] { return bob.phase() == u"incoming"; }, 20000),
                 qPrintable(QJsonDocument(alice.state()).toJson() + alice.log() + bob.log()));
        QCOMPARE(alice.phase(), QStringLiteral("outgoing"));
        QVERIFY(bob.clickWhenShown(QStringLiteral("button accept")));
        QVERIFY2(waitUntil([&] { return alice.phase() == u"live" && bob.phase() == u"live"; }, 20000),
                 qPrintable(alice.log() + bob.log()));

        // Each shows the other's camera big and its own in the tile: alice's big picture is bob's
        // tile, and the other way round (the generated cameras differ in colour; a light bar moves
        // across each, so a sample it covers is taken again from the next picture).
        QString seen;
        const bool crossed = waitUntil([&] {
            const QRect aw = alice.rect("window"), bw = bob.rect("window");
            const QRect at = alice.rect("tile"), bt = bob.rect("tile");
            if (aw.isEmpty() || bw.isEmpty() || at.isEmpty() || bt.isEmpty()) return false;
            const QImage as = alice.grab(dir_.filePath("alice.png")), bs = bob.grab(dir_.filePath("bob.png"));
            if (as.isNull() || bs.isNull()) return false;
            // The big picture away from the controls, the title and the tile.
            const QPoint aBigAt = aw.topLeft() + QPoint(aw.width() / 4, aw.height() * 2 / 5);
            const QPoint bBigAt = bw.topLeft() + QPoint(bw.width() / 4, bw.height() * 2 / 5);
            const QColor aBig = sampleAt(as, aw, aBigAt), aTile = sampleAt(as, aw, at.center());
            const QColor bBig = sampleAt(bs, bw, bBigAt), bTile = sampleAt(bs, bw, bt.center());
            seen = QStringLiteral("alice big %1 tile %2, bob big %3 tile %4")
                       .arg(aBig.name(), aTile.name(), bBig.name(), bTile.name());
            return aBig.isValid() && bBig.isValid() && !near(aBig, aTile, 90) && near(aBig, bTile) && near(bBig, aTile);
        }, 20000);
        QVERIFY2(crossed, qPrintable(seen));
        qInfo("%s", qPrintable(seen));
        alice.keepGrab(QStringLiteral("two-apps-live-video-alice"));
        bob.keepGrab(QStringLiteral("two-apps-live-video-bob"));

        // Alice taps her tile: her own camera goes big.
        QVERIFY(alice.pressUntil(QStringLiteral("tile"), [&] { return alice.state()["swapped"].toBool(); }));
        // She mutes: bob's screen says so.
        QVERIFY(alice.pressUntil(QStringLiteral("button mic"), [&] { return !alice.state()["mic"].toBool(); }));
        QVERIFY2(waitUntil([&] { return bob.state()["hints"].toString() == u"对方关闭了麦克风"; }, 10000),
                 qPrintable(QJsonDocument(bob.state()).toJson()));
        // She folds the call into its small window at the top right and opens it again with a tap.
        QVERIFY(alice.pressUntil(QStringLiteral("fold"), [&] { return alice.state()["fold"].toDouble() == 1.0; }));
        const QRect aw = alice.rect("window");
        QRect small;
        QVERIFY(waitUntil([&] { return !(small = alice.rect("box")).isEmpty() && small.width() < aw.width() / 4; }, 5000));
        QVERIFY2(small.right() > aw.center().x() && small.top() < aw.center().y(),
                 qPrintable(QStringLiteral("%1,%2").arg(small.x()).arg(small.y())));
        QVERIFY(alice.click(small.adjusted(small.width() / 4, small.height() / 4, -small.width() / 4, -small.height() / 3)));
        QVERIFY(waitUntil([&] { return alice.state()["fold"].toDouble() == 0.0; }, 5000));

        // Bob hangs up.
        QVERIFY(bob.pressUntil(QStringLiteral("button hangup"), [&] { return bob.phase() == u"none"; }));
        QVERIFY2(waitUntil([&] { return alice.phase() == u"none"; }, 20000), qPrintable(QJsonDocument(alice.state()).toJson()));

        // One call record in each chat.
        QVERIFY2(waitUntil([&] { return alice.state()["records"].toInt() == 1; }, 15000),
                 qPrintable(QJsonDocument(alice.state()).toJson()));
        QVERIFY(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey));
        QVERIFY2(waitUntil([&] {
            const QJsonObject s = bob.state();
            return s["chat"].toString() == kAliceKey && s["records"].toInt() == 1;
        }, 15000), qPrintable(QJsonDocument(bob.state()).toJson()));
        // It stays one: no late signal adds a second.
        QCOMPARE(alice.state()["records"].toInt(), 1);
    }
};

QZ_TEST(CallTwoAppsTest)
#include "call_two_apps_test.moc"
