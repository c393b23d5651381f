// The signed-in account's writes under load and failure: a store that refuses every write while
// the user changes settings, types, receives messages and quits; typing stored once a second; and
// no store write ever made on the UI thread.

#include <QTest>

#include "chat_fixture.h"
#include "chat/chat_box.h"
#include "qz_test.h"
#include "server/chat_box_store.h"
#include "server/local_store.h"
#include "server/prefs_store.h"
#include "../server/seeded_users.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

TextMessage fromAlice(const QString& id, qint64 at) {
    return TextMessage({.clientMsgID = id, .sendID = kAliceID, .recvID = kBobID, .text = QStringLiteral("t ") + id, .sendTime = at});
}

// Lets the queued flush of the session run (the box is handed over there).
void turn() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
} // namespace

class HomeStoreTest : public QObject {
    Q_OBJECT
private slots:
    void failingStoreLosesNothing() {
        SessionWorld w;
        Account& bob = w.open(dev::demo::kBob);
        HomeSession* s = bob.session.get();
        const QString chat = HomeSession::key(kAliceID, false);
        s->stage(fromAlice(QStringLiteral("before"), 1000), true);
        s->remember();
        turn();
        QVERIFY(w.box.prefs().flush());
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"before\"")));

        // The disk is full, or another process holds the lock, from here on.
        w.box.prefs().setFailingForTesting(true);
        s->changeAlerts(false);
        s->changeMsgSound(QStringLiteral("msg_io"));
        QCOMPARE(s->alerts, false);
        s->setState([&] { s->model().activeKey = chat; });
        for (const QString& typed : {QStringLiteral("h"), QStringLiteral("he"), QStringLiteral("hello")}) s->draftChanged(typed);
        for (int i = 0; i < 5; ++i) s->stage(fromAlice(QStringLiteral("during%1").arg(i), 2000 + i), true);
        s->remember();
        turn();
        w.clock->advance(1000);
        turn();
        QVERIFY(!w.box.prefs().flush());
        QVERIFY(!w.box.prefs().lastError().isEmpty());
        // Quitting waits for the writer (it fails again) and ends normally.
        w.closeSession(bob);

        // The next successful write stores the newest value of every key.
        w.box.prefs().setFailingForTesting(false);
        LocalStore::saveBanners(false);
        QVERIFY(w.box.prefs().flush());
        w.box.reopen();
        const QString box = readThreadsText(kBobID);
        for (const char* id : {"\"before\"", "\"during0\"", "\"during4\"", "\"hello\""}) QVERIFY2(box.contains(QLatin1String(id)), id);
        QCOMPARE(LocalStore::readAlerts(), false);
        QCOMPARE(LocalStore::readAlertSound(), QStringLiteral("msg_io"));
        QCOMPARE(LocalStore::readBanners(), false);
    }

    // A keystroke changes the model at once; the box takes the draft once a second, at once when
    // another chat opens, and every write is made by the store's own thread.
    void typingIsStoredOnceASecondOffTheUiThread() {
        SessionWorld w;
        Account& bob = w.open(dev::demo::kBob);
        HomeSession* s = bob.session.get();
        PrefsStore& prefs = w.box.prefs();
        const QString a = HomeSession::key(kAliceID, false), b = HomeSession::key(QStringLiteral("u-other"), false);
        s->setState([&] {
            s->model().threads.put(Thread(kAliceID, false, QStringLiteral("Alice")));
            s->model().threads.put(Thread(QStringLiteral("u-other"), false, QStringLiteral("Other")));
            s->model().activeKey = a;
        });
        s->remember();
        turn();
        QVERIFY(prefs.flush());
        const qint64 commits = prefs.commitsForTesting();

        QString typed;
        for (const QChar c : QStringLiteral("typing fast")) {
            typed += c;
            s->draftChanged(typed);
            turn();
            QCOMPARE(s->model().threads.find(a)->draft, typed);
        }
        QVERIFY(prefs.flush());
        QCOMPARE(prefs.commitsForTesting(), commits);
        QVERIFY(!readThreadsText(kBobID).contains(QLatin1String("typing")));

        w.clock->advance(999);
        turn();
        QVERIFY(!readThreadsText(kBobID).contains(QLatin1String("typing")));
        w.clock->advance(1);
        turn();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"typing fast\"")));
        QVERIFY(prefs.flush());
        QCOMPARE(prefs.commitsForTesting(), commits + 1);

        // Typing, then opening another chat: written in that turn, not a second later.
        s->draftChanged(QStringLiteral("left behind"));
        turn();
        QVERIFY(!readThreadsText(kBobID).contains(QLatin1String("left behind")));
        s->setState([&] { s->model().activeKey = b; });
        turn();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"left behind\"")));

        // Messages arriving: handed over in their turn, written by the writer.
        for (int i = 0; i < 20; ++i) {
            s->stage(fromAlice(QStringLiteral("m%1").arg(i), 3000 + i), true);
            s->remember();
            turn();
        }
        QVERIFY(prefs.flush());
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"m19\"")));
        QVERIFY(prefs.commitsForTesting() > commits + 1);
        QCOMPARE(prefs.commitsOnOwnerThreadForTesting(), 0);

        // A draft typed just before quitting is not lost.
        s->setState([&] { s->model().activeKey = a; });
        s->draftChanged(QStringLiteral("last words"));
        w.closeSession(bob);
        w.box.reopen();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"last words\"")));
    }

    // The box read ahead at start stands for the box only if it is still what the store holds:
    // a box written after the read ahead (or another account's) is read anew.
    void boxReadAheadAtStartIsTakenOnlyForTheSameBytes_data() {
        QTest::addColumn<QString>("between");
        QTest::addColumn<QString>("shown");
        QTest::newRow("unchanged") << "" << "kept";
        QTest::newRow("rewritten") << "rewrite" << "newer";
        QTest::newRow("other account") << "other" << "kept";
    }
    void boxReadAheadAtStartIsTakenOnlyForTheSameBytes() {
        QFETCH(QString, between);
        QFETCH(QString, shown);
        SessionWorld w;
        Account& bob = w.open(dev::demo::kBob);
        // Large enough to be read by the store's own thread after it opens.
        const QString filler = QStringLiteral("长").repeated(1000);
        for (int i = 0; i < 50; ++i) {
            const QString id = QStringLiteral("kept%1").arg(i);
            bob.session->stage(TextMessage({.clientMsgID = id, .sendID = kAliceID, .recvID = kBobID, .text = filler, .sendTime = 1000 + i}), true);
        }
        bob.session->remember();
        turn();
        w.closeSession(bob);
        QVERIFY(w.box.prefs().flush());
        QVERIFY(readThreadsUtf8(kBobID).size() > 64 * 1024);
        w.box.reopen();

        box::readAhead(between == "other" ? QStringLiteral("u-someone-else") : QString(kBobID));
        if (between == "rewrite") {
            QString text = readThreadsText(kBobID);
            text.replace(QLatin1String("\"kept"), QLatin1String("\"newer"));
            saveThreadsText(kBobID, text);
        }
        Account& again = w.open(dev::demo::kBob);
        const Thread* chat = again.session->model().threads.find(HomeSession::key(kAliceID, false));
        QVERIFY(chat);
        QCOMPARE(chat->messages.size(), 50);
        QCOMPARE(chat->messages.last().clientMsgID(), shown + QStringLiteral("49"));
        // Taken once: nothing read ahead is left for a later start of the same account.
        QVERIFY(!box::takeReadAhead(kBobID, readThreadsUtf8(kBobID)));
    }
};

QZ_TEST(HomeStoreTest)
#include "home_store_test.moc"
