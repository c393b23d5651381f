// A long session of alice's app, measured: the two apps of the two-app test (each on its X server,
// generated camera and microphone, the test build's hook telling where things are), driven by real
// input. Alice calls bob with video for five minutes; bob posts moments with pictures and an album
// of animated GIFs; alice opens her moments, scrolls through them again and again, opens pictures
// in the viewer and steps through them, posts picture moments of her own through the compose page
// and the file dialog, and calls bob once more. Her program's memory (/proc: VmRSS, RssAnon, RssFile, VmHWM) is printed
// at the start and every minute after. Not a test of the suite: bench/session_memory_media.sh runs
// it (its own executable, no CTest entry).
//
//   e2e_session_memory SessionMemoryRun longSession  (CALL_MINUTES=5 VIEW_MINUTES=6 CALL2_MINUTES=2)

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <cstdio>

#include "../server/server_fixture.h"
#include "server/chat_api.h"
#include "server/moments_api.h"
#include "server/social_api.h"
#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

int minutesFrom(const char* name, int fallback) {
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n >= 0 ? n : fallback;
}

// One line of the program's memory, in MB.
void sample(qint64 pid, const QString& label) {
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    QString line = QStringLiteral("%1").arg(label, -40);
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray& l : f.readAll().split('\n'))
            for (const char* key : {"VmRSS:", "RssAnon:", "RssFile:", "VmHWM:"})
                if (l.startsWith(key)) {
                    const double mb = l.mid(int(qstrlen(key))).trimmed().split(' ').first().toDouble() / 1024.0;
                    line += QStringLiteral("%1 %2 MB  ").arg(QString::fromLatin1(key)).arg(mb, 6, 'f', 1);
                }
    }
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// A photo-like picture: noise over a gradient, so JPEG keeps it large (about 1 MB at 1600 x 1200).
QByteArray photo(int seed, QSize size = {1600, 1200}) {
    QImage img(size, QImage::Format_RGB32);
    QRandomGenerator rng(quint32(seed) * 7919u + 1);
    for (int y = 0; y < img.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(64));
            row[x] = qRgb((x * 255 / img.width() + seed * 40 + n) & 255, (y * 255 / img.height() + n) & 255, (seed * 90 + n) & 255);
        }
    }
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", 85);
    return bytes;
}

// An animated GIF of ffmpeg's test pattern (a few seconds, some dozens of frames).
QByteArray animatedGif(const QString& path, int seed) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), {"-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                       QStringLiteral("testsrc=size=480x360:rate=12:duration=%1").arg(3 + seed % 3), path});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A post of bob's with these pictures (uploaded as the app uploads them).
bool postPictures(const Session& bob, const QString& text, const QList<QPair<QByteArray, QString>>& pictures, QSize size) {
    SocialApi social(bob);
    Json images = Json::array();
    for (const auto& [bytes, type] : pictures) {
        const QString name = type == u"image/gif" ? QStringLiteral("a.gif") : QStringLiteral("p.jpg");
        const QString url = QZ_AWAIT(social.uploadBytes(bytes, type, name));
        if (url.isEmpty()) return false;
        images.push_back(MomentImage{url, size.width(), size.height()}.toJson());
    }
    Json body = Json::object();
    body["clientID"] = ("bench-" + text).toStdString();
    body["text"] = text.toStdString();
    body["images"] = images;
    body["video"] = nullptr;
    body["link"] = nullptr;
    body["visibility"] = "public";
    body["users"] = Json::array();
    body["tags"] = Json::array();
    body["mentions"] = Json::array();
    MomentsApi moments(bob);
    return !QZ_AWAIT(moments.create(body)).id.isEmpty();
}

// A session of one account for this process: a third device of the account, so the backend asks
// for the e-mail code, which it prints.
Session signInHere(TwoPrograms& apps, const QString& email, const QString& password) {
    ChatApi api;
    const qsizetype seen = codesMailed(apps.server, email);
    QZ_AWAIT(api.sendVerifyCode(email, 2));
    const QString code = mailedCode(apps.server, email, seen);
    if (code.isEmpty()) return {};
    return QZ_AWAIT(api.login(email, password, code));
}

} // namespace

class SessionMemoryRun : public TwoAppsCase {
    Q_OBJECT
private slots:

    void longSession() {
        TwoPrograms apps;
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        const qint64 pid = alice.program->p.processId();
        QElapsedTimer clock;
        clock.start();
        const auto at = [&](const QString& what) {
            sample(pid, QStringLiteral("%1 %2").arg(clock.elapsed() / 60000.0, 5, 'f', 1).arg(what));
        };
        QTest::qWait(5000);
        at(QStringLiteral("signed in, idle"));

        // A video call from bob's chat, of so many minutes; false when it did not go live.
        const auto videoCall = [&](int minutes, const QString& name) {
            alice.clickWhenShown(QStringLiteral("chats tab"), 20000);
            if (!alice.clickWhenShown(QStringLiteral("chat ") + kBobKey, 40000)) return false;
            if (!waitUntil([&] { return alice.state()["chat"].toString() == kBobKey; }, 10000)) return false;
            if (!alice.clickWhenShown(QStringLiteral("part MoreButton")) || !alice.clickWhenShown(QStringLiteral("menu 视频通话")))
                return false;
            if (!waitUntil([&] { return bob.phase() == u"incoming"; }, 20000)) return false;
            if (!bob.clickWhenShown(QStringLiteral("button accept"))) return false;
            if (!waitUntil([&] { return alice.phase() == u"live" && bob.phase() == u"live"; }, 20000)) return false;
            at(name + QStringLiteral(" live"));
            for (int m = 1; m <= minutes; ++m) {
                QTest::qWait(60000);
                at(name + QStringLiteral(", minute %1").arg(m));
            }
            if (!bob.pressUntil(QStringLiteral("button hangup"), [&] { return bob.phase() == u"none"; })) return false;
            if (!waitUntil([&] { return alice.phase() == u"none"; }, 20000)) return false;
            QTest::qWait(10000);
            at(name + QStringLiteral(" ended"));
            return true;
        };
        QVERIFY2(videoCall(minutesFrom("CALL_MINUTES", 5), QStringLiteral("video call")), qPrintable(alice.log() + bob.log()));

        // Bob's moments: picture posts and an album of animated GIFs.
        OriginScope origin(apps.origin);
        const Session bobs = signInHere(apps, QStringLiteral("bob@mivora.test"), QStringLiteral("bob12345"));
        QVERIFY(!bobs.userID.isEmpty());
        for (int i = 0; i < 8; ++i) {
            QList<QPair<QByteArray, QString>> pics;
            for (int j = 0; j < 6; ++j) pics << qMakePair(photo(i * 6 + j), QStringLiteral("image/jpeg"));
            QVERIFY(postPictures(bobs, QStringLiteral("photos %1").arg(i), pics, {1600, 1200}));
        }
        for (int i = 0; i < 3; ++i) {
            QList<QPair<QByteArray, QString>> gifs;
            for (int j = 0; j < 4; ++j) {
                const QByteArray gif = animatedGif(dir_.filePath(QStringLiteral("a%1-%2.gif").arg(i).arg(j)), i * 4 + j);
                QVERIFY(!gif.isEmpty());
                gifs << qMakePair(gif, QStringLiteral("image/gif"));
            }
            QVERIFY(postPictures(bobs, QStringLiteral("gifs %1").arg(i), gifs, {480, 360}));
        }
        // Pictures of alice's own for her posts.
        const QString mine = dir_.filePath(QStringLiteral("alice-pictures"));
        QVERIFY(QDir().mkpath(mine));
        for (int j = 0; j < 3; ++j) {
            QFile f(mine + QStringLiteral("/%1.jpg").arg(j + 1));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(photo(100 + j, {3000, 2000}));
        }
        at(QStringLiteral("bob posted 8 x 6 photos, 3 x 4 GIFs"));

        // Alice opens her moments.
        QVERIFY(alice.clickWhenShown(QStringLiteral("friends tab")));
        QVERIFY(alice.clickWhenShown(QStringLiteral("moments entry")));
        const QRect camera = alice.whenShown(QStringLiteral("moments camera"));
        QVERIFY(!camera.isEmpty());
        const QPoint listAt = camera.center() + QPoint(-260, 320);
        QTest::qWait(5000);
        at(QStringLiteral("feed open"));

        // Her own posts: the compose page, its album choice, the file dialog, "发表".
        for (int k = 0; k < 2; ++k) {
            QVERIFY(alice.clickWhenShown(QStringLiteral("moments camera")));
            QVERIFY(alice.clickWhenShown(QStringLiteral("menu 从相册选择")));
            QTest::qWait(1500);
            QVERIFY(xdo(alice, {"type", "--delay", "20", mine + u'/'}));
            QVERIFY(xdo(alice, {"key", "Return"}));
            QTest::qWait(800);
            QVERIFY(xdo(alice, {"type", "--delay", "20", QStringLiteral("\"1.jpg\" \"2.jpg\" \"3.jpg\"")}));
            QVERIFY(xdo(alice, {"key", "Return"}));
            QVERIFY2(alice.clickWhenShown(QStringLiteral("text 发表"), 20000), "the compose page never showed its publish button");
            QTest::qWait(8000);
        }
        at(QStringLiteral("alice posted 2 x 3 photos"));

        // Viewing, minute after minute: down through the feed and back, pictures in the viewer.
        const int viewMinutes = minutesFrom("VIEW_MINUTES", 6);
        int viewed = 0;
        for (int m = 1; m <= viewMinutes; ++m) {
            QElapsedTimer minute;
            minute.start();
            while (minute.elapsed() < 60000) {
                QVERIFY(xdo(alice, {"mousemove", QString::number(listAt.x()), QString::number(listAt.y())}));
                for (int s = 0; s < 40; ++s) xdo(alice, {"click", "--repeat", "3", "--delay", "30", "5"});
                QTest::qWait(1000);
                for (int s = 0; s < 40; ++s) xdo(alice, {"click", "--repeat", "3", "--delay", "30", "4"});
                QTest::qWait(1000);
                // Her own photos, then (a little way down) bob's GIF album, in the viewer:
                // stepped through, then closed.
                for (const int post : {0, 2}) {
                    if (post == 2) {
                        xdo(alice, {"mousemove", QString::number(listAt.x()), QString::number(listAt.y())});
                        xdo(alice, {"click", "--repeat", "3", "--delay", "30", "5"});
                        QTest::qWait(1000);
                    }
                    const QRect tile = alice.rect(QStringLiteral("moments tile %1,0").arg(post));
                    if (tile.isEmpty() || !alice.click(tile)) continue;
                    ++viewed;
                    QTest::qWait(1500);
                    for (int s = 0; s < 5; ++s) {
                        xdo(alice, {"key", "Right"});
                        QTest::qWait(800);
                    }
                    xdo(alice, {"key", "Escape"});
                    QTest::qWait(1000);
                }
            }
            at(QStringLiteral("viewing moments, minute %1 (%2 viewers)").arg(m).arg(viewed));
        }
        // A second call: what the first one left is used again, not added to.
        QVERIFY2(videoCall(minutesFrom("CALL2_MINUTES", 2), QStringLiteral("second video call")), qPrintable(alice.log() + bob.log()));
        QTest::qWait(20000);
        at(QStringLiteral("idle at the end"));
        alice.keepGrab(QStringLiteral("session-memory-end"));
    }

    // Not memory: both apps with their moments open, for a look (KX_GRAB_DIR keeps the pictures).
    // Bob likes and comments on alice's post and alice answers his comment, each through the
    // backend; the other side's open feed shows it after its next badge refresh (every 32 s).
    void noticesReachOpenFeeds() {
        TwoPrograms apps;
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        OriginScope origin(apps.origin);
        const Session hers = signInHere(apps, QStringLiteral("alice@mivora.test"), QStringLiteral("alice123"));
        const Session his = signInHere(apps, QStringLiteral("bob@mivora.test"), QStringLiteral("bob12345"));
        QVERIFY(!hers.userID.isEmpty() && !his.userID.isEmpty());
        Json b = Json::object();
        b["clientID"] = "look-1";
        b["text"] = "山顶的风";
        b["visibility"] = "public";
        MomentsApi aliceMoments(hers), bobMoments(his);
        const Moment post = QZ_AWAIT(aliceMoments.create(b));
        for (App* app : {&alice, &bob}) {
            QVERIFY(app->clickWhenShown(QStringLiteral("friends tab"), 40000));
            QVERIFY(app->clickWhenShown(QStringLiteral("moments entry")));
            QVERIFY(!app->whenShown(QStringLiteral("moments camera")).isEmpty());
        }
        QTest::qWait(3000);
        alice.keepGrab(QStringLiteral("look-alice-before"));
        QZ_AWAIT(bobMoments.like(post.id, true));
        const Moment commented = QZ_AWAIT(bobMoments.comment(post.id, QStringLiteral("真好看")));
        QTest::qWait(40000);
        alice.keepGrab(QStringLiteral("look-alice-after"));
        bob.keepGrab(QStringLiteral("look-bob-before"));
        QZ_AWAIT(aliceMoments.comment(post.id, QStringLiteral("谢谢"), commented.comments.first().id));
        QTest::qWait(40000);
        bob.keepGrab(QStringLiteral("look-bob-after"));
    }
};

QZ_TEST(SessionMemoryRun)
#include "session_memory.moc"
