// The signed-in account's chats box: never written before it was read, an unchanged box not
// written again, a pending write made before the end, a read box written only when it differs,
// stored boxes read back or kept aside; and the writes under load and failure: a store that
// refuses every write while the user changes settings, types, receives messages and quits;
// typing stored once a second; and no store write ever made on the UI thread.

#include <QTest>

#include "chat/alert_prefs.h"
#include "../chat/chat_fixture.h"
#include "chat/chat_box.h"
#include "front/conversation_bindings.h"
#include "chat/home_store.h"
#include "qz_test.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "server/chat_box_store.h"
#include "server/local_store.h"
#include "server/prefs_store.h"
#include "../server/seeded_users.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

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
        s->inbound().stage(fromAlice(QStringLiteral("before"), 1000), true);
        s->remember();
        turn();
        QVERIFY(w.box.prefs().flush());
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"before\"")));

        // The disk is full, or another process holds the lock, from here on.
        w.box.prefs().setFailingForTesting(true);
        s->alertPrefs().changeAlerts(false);
        s->alertPrefs().changeMsgSound(QStringLiteral("msg_io"));
        QCOMPARE(s->alertPrefs().alerts(), false);
        s->setState([&] { ModelEdit::model(*s).setActiveKey(chat); });
        for (const QString& typed : {QStringLiteral("h"), QStringLiteral("he"), QStringLiteral("hello")}) s->bindings().draftChanged(typed);
        for (int i = 0; i < 5; ++i) s->inbound().stage(fromAlice(QStringLiteral("during%1").arg(i), 2000 + i), true);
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
            ModelEdit::model(*s).putThread(Thread(kAliceID, false, QStringLiteral("Alice")));
            ModelEdit::model(*s).putThread(Thread(QStringLiteral("u-other"), false, QStringLiteral("Other")));
            ModelEdit::model(*s).setActiveKey(a);
        });
        s->remember();
        turn();
        QVERIFY(prefs.flush());
        const qint64 commits = prefs.commitsForTesting();

        QString typed;
        for (const QChar c : QStringLiteral("typing fast")) {
            typed += c;
            s->bindings().draftChanged(typed);
            turn();
            QCOMPARE(s->model().thread(a)->draft(), typed);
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
        s->bindings().draftChanged(QStringLiteral("left behind"));
        turn();
        QVERIFY(!readThreadsText(kBobID).contains(QLatin1String("left behind")));
        s->setState([&] { ModelEdit::model(*s).setActiveKey(b); });
        turn();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"left behind\"")));

        // Messages arriving right after that write: handed over together once the burst ends,
        // written by the writer.
        for (int i = 0; i < 20; ++i) {
            s->inbound().stage(fromAlice(QStringLiteral("m%1").arg(i), 3000 + i), true);
            s->remember();
            turn();
        }
        QVERIFY(waitUntil([&] { return readThreadsText(kBobID).contains(QLatin1String("\"m19\"")); }));
        QVERIFY(prefs.flush());
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"m19\"")));
        QVERIFY(prefs.commitsForTesting() > commits + 1);
        QCOMPARE(prefs.commitsOnOwnerThreadForTesting(), 0);

        // A draft typed just before quitting is not lost.
        s->setState([&] { ModelEdit::model(*s).setActiveKey(a); });
        s->bindings().draftChanged(QStringLiteral("last words"));
        w.closeSession(bob);
        w.box.reopen();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"last words\"")));
    }

    // Messages pushed one a turn: the first is written in its turn, the rest of the burst together
    // once it ends (not one encoding and write each), and a session closed within a burst writes
    // the newest box.
    void burstIsWrittenAFewTimes() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession* s = bob.session.get();
        PrefsStore& prefs = w.box.prefs();
        const auto stored = [](const char* id) { return readThreadsText(kBobID).contains(QLatin1String(id)); };
        // A change alone, some time after the last write: in its turn.
        QTest::qWait(600);
        s->inbound().stage(fromAlice(QStringLiteral("b0"), 5000), true);
        s->remember();
        turn();
        QVERIFY(stored("\"b0\""));
        QVERIFY(prefs.flush());
        const qint64 commits = prefs.commitsForTesting();
        for (int i = 1; i < 50; ++i) {
            s->inbound().stage(fromAlice(QStringLiteral("b%1").arg(i), 5000 + i), true);
            s->rememberSoon();
            turn();
        }
        QVERIFY(!stored("\"b49\""));
        QVERIFY(waitUntil([&] { return stored("\"b49\""); }));
        QVERIFY(prefs.flush());
        // Not one write a message: one at the burst's end (two should the loop outlast the pause).
        QVERIFY2(prefs.commitsForTesting() <= commits + 2, qPrintable(QString::number(prefs.commitsForTesting() - commits)));

        s->inbound().stage(fromAlice(QStringLiteral("b50"), 5050), true);
        s->rememberSoon();
        turn();
        QVERIFY(!stored("\"b50\""));
        // A change of the user's own (a send, a draft) is written in its turn even within a burst:
        // nothing but the server's pull would bring it back after a crash.
        s->remember();
        turn();
        QVERIFY(stored("\"b50\""));

        s->inbound().stage(fromAlice(QStringLiteral("last"), 6000), true);
        s->rememberSoon();
        turn();
        QVERIFY(!stored("\"last\""));
        w.closeSession(bob);
        w.box.reopen();
        QVERIFY(stored("\"last\""));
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
            bob.session->inbound().stage(TextMessage({.clientMsgID = id, .sendID = kAliceID, .recvID = kBobID, .text = filler, .sendTime = 1000 + i}), true);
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
        const Thread* chat = again.session->model().thread(HomeSession::key(kAliceID, false));
        QVERIFY(chat);
        QCOMPARE(chat->messages().size(), 50);
        QCOMPARE(chat->messages().last().clientMsgID(), shown + QStringLiteral("49"));
        // Taken once: nothing read ahead is left for a later start of the same account.
        QVERIFY(!box::takeReadAhead(kBobID, readThreadsUtf8(kBobID)));
    }
};

// The chats box through a session: read before any write, never rewritten unchanged, a pending
// write done before the session ends, and a box that does not read kept aside.
class SessionBoxTest : public QObject {
    Q_OBJECT
private slots:
    void notWrittenBeforeRead() {
        SessionWorld w;
        saveThreadsText(kBobID, QStringLiteral(R"({"u:9":{"title":"nine","messages":[]}})"));
        Account& bob = w.open(demo::kBob, false);
        bob.session->inbound().stage(TextMessage({.clientMsgID = "m", .sendID = kAliceID, .recvID = kBobID, .text = "x", .sendTime = 5}), true);
        bob.session->remember();
        QVERIFY(!bob.session->store().writePendingBox());
        QTest::qWait(1);
        QCOMPARE(readThreadsText(kBobID), QStringLiteral(R"({"u:9":{"title":"nine","messages":[]}})"));
        await(bob.session->store().restoreLocal());
        QVERIFY(waitUntil([&] { return readThreadsText(kBobID).contains(QLatin1String("\"u:9\"")) &&
                                       readThreadsText(kBobID).contains(QLatin1String("\"u:") + kAliceID); }));
    }

    void unchangedBoxIsNotRewritten() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        bob.session->inbound().stage(TextMessage({.clientMsgID = "m", .sendID = kAliceID, .recvID = kBobID, .text = "x", .sendTime = 5}), true);
        bob.session->remember();
        QVERIFY(bob.session->store().writePendingBox());
        bob.session->remember();
        QVERIFY(!bob.session->store().writePendingBox());
        bob.session->inbound().stage(TextMessage({.clientMsgID = "n", .sendID = kAliceID, .recvID = kBobID, .text = "y", .sendTime = 6}), true);
        bob.session->remember();
        QVERIFY(bob.session->store().writePendingBox());
    }

    void pendingWriteHappensBeforeTheEnd() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        bob.session->inbound().stage(TextMessage({.clientMsgID = "late", .sendID = kAliceID, .recvID = kBobID, .text = "x", .sendTime = 5}), true);
        bob.session->remember();
        w.closeSession(bob);  // no turn of the event loop in between
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"late\"")));
        // And a session deleted without close writes it too.
        auto s = std::make_unique<HomeSession>(w.sessionOf(demo::kBob), nullptr);
        FakeView view;
        s->setView(&view);
        await(s->store().restoreLocal());
        s->inbound().stage(TextMessage({.clientMsgID = "later", .sendID = kAliceID, .recvID = kBobID, .text = "y", .sendTime = 6}), true);
        s->remember();
        s.reset();
        QVERIFY(readThreadsText(kBobID).contains(QLatin1String("\"later\"")));
    }

    // After start every chat is encoded once off the UI thread; a box that encodes to exactly what
    // was read is not written again, one in any other form is, and a later change writes the
    // changed chat beside the others' bytes as they were read.
    void readBoxWrittenOnlyWhenItDiffers_data() {
        QTest::addColumn<bool>("spaced");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<bool>("written");
        QTest::newRow("as encoded, from the writer") << false << false << false;
        QTest::newRow("as encoded, large, from the file") << false << true << false;
        QTest::newRow("spaced, from the file") << true << true << true;
    }
    void readBoxWrittenOnlyWhenItDiffers() {
        QFETCH(bool, spaced);
        QFETCH(bool, reopen);
        QFETCH(bool, written);
        SessionWorld w;
        FakeView view;
        const auto fresh = [&] {
            auto s = std::make_unique<HomeSession>(w.sessionOf(demo::kBob), nullptr);
            s->setView(&view);
            await(s->store().restoreLocal());
            return s;
        };
        const QString long1(70000, QChar(u'中'));
        QString encoded;
        {
            auto s = fresh();
            s->inbound().stage(TextMessage({.clientMsgID = "a", .sendID = kAliceID, .recvID = kBobID, .text = long1, .sendTime = 5}), true);
            s->inbound().stage(TextMessage({.clientMsgID = "b", .sendID = QStringLiteral("9"), .recvID = kBobID, .text = "nine", .sendTime = 6}), true);
            s->remember();
            QVERIFY(s->store().writePendingBox());
            encoded = readThreadsText(kBobID);
        }
        QString stored = encoded;
        if (spaced) stored.replace(QLatin1String("{\"title\":"), QLatin1String("{\"title\": "));
        QVERIFY(stored != encoded || !spaced);
        saveThreadsText(kBobID, stored);
        if (reopen) {
            QVERIFY(w.box.prefs().flush());
            w.box.reopen();
        }
        auto s = fresh();
        s->remember();
        QCOMPARE(s->store().writePendingBox(), written);
        QCOMPARE(readThreadsText(kBobID), encoded);
        QCOMPARE(s->store().lastBoxText(), encoded);
        // The store then keeps the chats' packed pieces for its reads, not the bytes it read.
        if (reopen && !written) {
            const auto held = w.box.prefs().heldText(QStringLiteral("mivora.box.") + kBobID);
            QVERIFY(held && held->utf8Parts.size() > 1);
            QCOMPARE(PrefsStore::joinedParts(held->utf8Parts), encoded.toUtf8());
        }

        s->inbound().stage(TextMessage({.clientMsgID = "c", .sendID = QStringLiteral("9"), .recvID = kBobID, .text = "later", .sendTime = 7}), true);
        s->remember();
        QVERIFY(s->store().writePendingBox());
        const QString after = readThreadsText(kBobID);
        QVERIFY(after.contains(QLatin1String("\"later\"")));
        QVERIFY(after.contains(long1));
        ChatModel back(kBobID);
        back.restore(parseReceivedJson(after.toStdString()));
        QCOMPARE(back.thread(QStringLiteral("u:9"))->messages().size(), 2);
        QCOMPARE(back.thread(QLatin1String("u:") + kAliceID)->messages().size(), 1);
    }

    // The box as the file or the writer hands it back: a large one is kept as its bytes and read
    // from them; bytes that are no UTF-8 read as the string they always made (one replacement
    // character each), never as a bad box.
    void storedBoxReadsBack_data() {
        QTest::addColumn<QByteArray>("title");
        QTest::addColumn<bool>("reopen");
        QTest::addColumn<QString>("expected");
        const QString han(40000, QChar(u'中'));
        QTest::newRow("large, from the file") << han.toUtf8() << true << han;
        QTest::newRow("no UTF-8, from the writer") << QByteArray("a\xFF" "b") << false << QStringLiteral("a\uFFFDb");
        QTest::newRow("no UTF-8, large, from the file")
            << QByteArray("a\xFF" "b") + QByteArray(70000, 'x') << true << QStringLiteral("a\uFFFDb") + QString(70000, u'x');
    }
    void storedBoxReadsBack() {
        QFETCH(QByteArray, title);
        QFETCH(bool, reopen);
        QFETCH(QString, expected);
        SessionWorld w;
        saveThreadsParts(kBobID, {QByteArray(R"({"u:9":{"title":")"), title, QByteArray(R"(","messages":[]}})")});
        if (reopen) {
            QVERIFY(w.box.prefs().flush());
            w.box.reopen();
        }
        Account& bob = w.open(demo::kBob);
        const Thread* nine = bob.session->model().thread(QStringLiteral("u:9"));
        QVERIFY(nine);
        QCOMPARE(nine->title(), expected);
        QVERIFY(!w.box.prefs().contains(QStringLiteral("mivora.box.bad.") + kBobID));
    }

    void badBoxIsKeptAside_data() {
        QTest::addColumn<QString>("stored");
        QTest::newRow("cut short") << QStringLiteral("{\"u:9\":{\"title\":\"ni");
        QTest::newRow("not an object") << QStringLiteral("[\"u:9\"]");
        QTest::newRow("too deep") << QString(300, QLatin1Char('[')) + QString(300, QLatin1Char(']'));
    }
    void badBoxIsKeptAside() {
        QFETCH(QString, stored);
        SessionWorld w;
        saveThreadsText(kBobID, stored);
        Account& bob = w.open(demo::kBob);
        QCOMPARE(bob.session->model().threads().size(), 0);
        QCOMPARE(w.box.prefs().getString(QStringLiteral("mivora.box.bad.") + kBobID).value_or(QString()), stored);
        bob.session->inbound().stage(TextMessage({.clientMsgID = "m", .sendID = kAliceID, .recvID = kBobID, .text = "x", .sendTime = 5}), true);
        bob.session->remember();
        QVERIFY(bob.session->store().writePendingBox());
        QVERIFY(readThreadsText(kBobID).startsWith(QLatin1String("{\"u:")));
    }
};

QZ_TEST(HomeStoreTest)
QZ_TEST(SessionBoxTest)
#include "home_store_test.moc"
