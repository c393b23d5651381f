#pragma once
// Two whole apps on one devserver, each with its own home and runtime folders and its own X
// server, with generated camera and microphone: the programs, their X servers and the test
// build's hook (app_hook.cc) that answers where things are. Every press is real input through the
// X server (xdotool).

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <memory>

#include "qz_test.h"

namespace qz::test::two_apps {


inline const QString kAliceKey = QStringLiteral("u:1000000001");
inline const QString kBobKey = QStringLiteral("u:1000000002");

inline QString twoAppsDir() { return QDir(QCoreApplication::applicationDirPath() + "/e2e_app").absolutePath(); }
inline QString programsDir() { return QDir(QCoreApplication::applicationDirPath() + "/../../bin").absolutePath(); }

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
inline std::unique_ptr<Child> startXServer(QString* display) {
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

    // Set for this app only, over what env() gives both (a room it cannot reach, say).
    QMap<QString, QString> extraEnv;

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
        for (auto it = extraEnv.cbegin(); it != extraEnv.cend(); ++it) e.insert(it.key(), it.value());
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
    bool click(const QRect& r) const { return pressButton(r, 1); }
    // A press of the right button (a row's menu) at the middle of a rectangle.
    bool rightClick(const QRect& r) const { return pressButton(r, 3); }
    bool pressButton(const QRect& r, int button) const {
        if (r.isEmpty()) return false;
        QProcess xdo;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        xdo.setProcessEnvironment(e);
        xdo.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(r.center().x()),
                                              QString::number(r.center().y()), "click", QString::number(button)});
        return xdo.waitForFinished(10000) && xdo.exitCode() == 0;
    }
    // Text typed on this app's X server, where its focus is.
    bool type(const QString& text) const {
        QProcess xdo;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        xdo.setProcessEnvironment(e);
        xdo.start(QStringLiteral("xdotool"), {"type", "--delay", "15", text});
        return xdo.waitForFinished(30000) && xdo.exitCode() == 0;
    }
    // A press held for ms before its release (hold to talk), at the middle of a rectangle.
    bool hold(const QRect& r, int ms) const {
        if (r.isEmpty()) return false;
        QProcess xdo;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        xdo.setProcessEnvironment(e);
        xdo.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(r.center().x()), QString::number(r.center().y()),
                                              "mousedown", "1", "sleep", QString::number(ms / 1000.0, 'f', 2), "mouseup", "1"});
        return xdo.waitForFinished(ms + 10000) && xdo.exitCode() == 0;
    }
    // Waits for the thing to be on screen and to hold still (the page may still be laying out
    // around it); its rectangle, empty when it never did.
    QRect whenShown(const QString& what, int ms = 20000) const {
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
        return still ? r : QRect();
    }
    // Waits for the thing to be on screen and to hold still (the page may still be laying out
    // around it), then presses it.
    bool clickWhenShown(const QString& what, int ms = 20000) const {
        const QRect r = whenShown(what, ms);
        return !r.isEmpty() && click(r);
    }
    // The pointer moved to a point on this app's X server, without a press.
    bool move(QPoint at) const {
        QProcess xdo;
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert("DISPLAY", display);
        xdo.setProcessEnvironment(e);
        xdo.start(QStringLiteral("xdotool"), {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())});
        return xdo.waitForFinished(10000) && xdo.exitCode() == 0;
    }
    // In live video the controls hide 4 s after the last press or pointer movement; the pointer
    // moving over the picture brings them back.
    bool showControls() const {
        if (state()["hud"].toBool()) return true;
        const QRect w = rect(QStringLiteral("window"));
        const QPoint at = w.topLeft() + QPoint(w.width() / 4, w.height() / 2);
        for (const QPoint step : {QPoint(0, 0), QPoint(12, 8)})
            if (!move(at + step)) return false;
        return waitUntil([&] { return state()["hud"].toBool(); }, 5000);
    }
    // Presses a control of the call screen until what it does shows here.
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
    // The program ended at once once its stored data is written out, as at a crash, and started
    // again on the same profile and X server.
    bool restart(const QString& origin) {
        if (!ask(QStringLiteral("flush"))["flushed"].toBool()) return false;
        program->p.kill();
        if (!program->p.waitForFinished(10000)) return false;
        program = std::make_unique<Child>(name);
        auto e = env(origin);
        e.insert("DISPLAY", display);
        e.insert("QT_QPA_PLATFORM", "xcb");
        return program->start(twoAppsDir() + "/mivora", {}, e);
    }
};

// xdotool with those arguments on the app's X server (typing, keys).
inline bool xdo(const App& app, const QStringList& args) {
    QProcess p;
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert("DISPLAY", app.display);
    p.setProcessEnvironment(e);
    p.start(QStringLiteral("xdotool"), args);
    return p.waitForFinished(60000) && p.exitCode() == 0;
}

// The shown chat's message with that text, as the hook tells it; empty when there is none.
inline QJsonObject messageWith(const App& app, const QString& text) {
    for (const QJsonValue v : app.ask(QStringLiteral("messages"))["messages"].toArray())
        if (v["text"].toString() == text) return v.toObject();
    return {};
}

// The shown chat's messages as the hook tells them, and the program's last output: what a failed
// wait prints.
inline QString shownMessages(const App& app) {
    return QString::fromUtf8(QJsonDocument(app.ask(QStringLiteral("messages"))).toJson()) + app.log();
}

inline bool near(QColor a, QColor b, int tolerance = 40) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) <= tolerance;
}

// The colour in the middle of a rectangle of the window's picture (global rectangles, window at origin).
inline QColor sampleAt(const QImage& shot, const QRect& window, QPoint global) {
    const QPoint at = global - window.topLeft();
    if (!shot.rect().contains(at)) return {};
    return shot.pixelColor(at);
}

// Starts an app's X server and program on the devserver at `origin`, its account remembered
// (seed: e-mail, password, the peer's user ID and name), with its folders under dir.
inline void startApp(App& app, const QTemporaryDir& dir, const QString& origin, const QStringList& seed) {
    app.profile = dir.filePath(app.name);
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

// How many sign-in codes the devserver has mailed to this address so far (it has no mail: it
// prints them).
inline qsizetype codesMailed(const Child& server, const QString& email) {
    return server.err.count("mail to " + email.toUtf8() + ": verification code ");
}

// The newest code mailed to this address once more than `seen` were; empty when none comes
// within 10 s.
inline QString mailedCode(const Child& server, const QString& email, qsizetype seen) {
    const QByteArray mark = "mail to " + email.toUtf8() + ": verification code ";
    if (!waitUntil([&] { return server.err.count(mark) > seen; }, 10000)) return {};
    const QByteArray rest = server.err.mid(server.err.lastIndexOf(mark) + mark.size());
    return QString::fromUtf8(rest.left(rest.indexOf(' ')));
}

// Asks the devserver to mail a sign-in code for a new device to this address, as the sign-in
// page does, and reads it from its log; empty when none comes.
inline QString askCode(Child& server, const QString& origin, const QString& email) {
    const qsizetype seen = codesMailed(server, email);
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(origin + QStringLiteral("/chat/account/code/send")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    req.setRawHeader("operationID", "e2e-code");
    const QByteArray body = QByteArrayLiteral(R"({"email":")") + email.toUtf8() + QByteArrayLiteral(R"(","usedFor":2,"platform":5})");
    QNetworkReply* reply = nam.post(req, body);
    waitUntil([&] { return reply->isFinished(); }, 10000);
    reply->deleteLater();
    return mailedCode(server, email, seen);
}

// A count the devserver's own database answers (a query of one number, with its bound values);
// -1 when it could not be read.
inline int countInServerData(const QString& database, const QString& query, const QVariantList& values = {}) {
    int n = -1;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("e2e-devserver"));
        db.setDatabaseName(database);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(query);
            for (const QVariant& v : values) q.addBindValue(v);
            if (q.exec() && q.next()) n = q.value(0).toInt();
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("e2e-devserver"));
    return n;
}

// What the two-app tests need of the machine; empty when all is there, else why it is skipped.
inline QString missingForTwoApps() {
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return QStringLiteral("Xvfb is not installed: each app runs on an X server of its own");
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        return QStringLiteral("xdotool is not installed: the apps are pressed through the X server");
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QStringLiteral("no session bus: remembered accounts keep their session in the credential store");
    return {};
}

// The devserver and Alice's and Bob's apps, started and signed in to the messenger. The apps go
// before the devserver and each X server after its app (members are dropped in reverse order).
struct TwoPrograms {
    Child server{QStringLiteral("devserver")};
    App alice{.name = QStringLiteral("alice")};
    App bob{.name = QStringLiteral("bob")};
    QString origin;
    // Set once both apps are up and online; a failed or skipped start leaves it false.
    bool ready = false;
    // More arguments for the devserver (its test switches).
    QStringList serverArgs;

    void start(const QTemporaryDir& dir) {
        QVERIFY(QFile::exists(twoAppsDir() + "/mivora"));
        QVERIFY(QFile::exists(twoAppsDir() + "/data/libmivora_app.so"));
        QVERIFY(dir.isValid());
        QVERIFY(server.start(programsDir() + "/mivora-devserver", QStringList{"--port", "0", "--data", dir.filePath("server")} + serverArgs,
                             QProcessEnvironment::systemEnvironment()));
        origin = server.firstLine(15000);
        QVERIFY2(origin.startsWith("http://"), server.err.constData());
        alice.x = startXServer(&alice.display);
        bob.x = startXServer(&bob.display);
        if (!alice.x || !bob.x) QSKIP("no X server could be started (Xvfb): the two apps need one each");
        startApp(alice, dir, origin, {"alice@mivora.test", "alice123", "1000000002", "Bob"});
        if (QTest::currentTestFailed()) return;
        startApp(bob, dir, origin, {"bob@mivora.test", "bob12345", "1000000001", "Alice"});
        if (QTest::currentTestFailed()) return;
        // Both apps are signed in to the messenger (a message or call to an app still connecting
        // would arrive late).
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool() && bob.state()["online"].toBool(); }, 40000),
                 qPrintable(alice.log() + bob.log()));
        ready = true;
    }
};

// The frame of a class of two-app runs: skipped where the machine lacks what they need, with one
// temporary folder for the servers' data and the apps' homes.
class TwoAppsCase : public QObject {
    Q_OBJECT
protected:
    QTemporaryDir dir_;

private slots:
    void initTestCase() {
        if (const QString missing = missingForTwoApps(); !missing.isEmpty()) QSKIP(qPrintable(missing));
    }
};

} // namespace qz::test::two_apps
