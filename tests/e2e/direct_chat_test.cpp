// A direct chat between two whole apps (each on its own X server, one devserver run as a program
// of its own), with Carol at the test's own keyboard. A text the peer reads without replying gets
// its read ticks on the sender's screen within a poll; a stranger who writes first is named in
// the list, the header and after a restart, as everywhere else. Skipped when no X server, xdotool or session bus is at hand.

#include "test_sender.h"
#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

const QString kCarolKey = QStringLiteral("u:1000000003");

// Opens the chat and sends a text from its composer.
bool sendIn(const App& app, const QString& key, const QString& text) {
    return app.clickWhenShown(QStringLiteral("chat ") + key, 40000) &&
           waitUntil([&] { return app.state()["chat"].toString() == key; }, 10000) &&
           app.clickWhenShown(QStringLiteral("part Composer")) && xdo(app, {"type", "--delay", "15", text}) &&
           xdo(app, {"key", "Return"});
}

} // namespace

class DirectChatTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    // Alice's text shows one tick until Bob opens the chat; he writes nothing back, and within a
    // poll her bubble shows two.
    void readWithoutReplyTicksTheSender() {
        TwoPrograms p;
        p.start(dir_);
        if (!p.ready) return;
        App& alice = p.alice;
        App& bob = p.bob;
        // The seeded chats hold a local seq 1 (read): a first text takes the server's seq 1.
        const QString first = QStringLiteral("hello");
        QVERIFY2(sendIn(alice, kBobKey, first), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return messageWith(alice, first)["seq"].toInt() > 0; }, 30000), qPrintable(shownMessages(alice)));
        const QString text = QStringLiteral("read me, no need to answer");
        QVERIFY(xdo(alice, {"type", "--delay", "15", text}));
        QVERIFY(xdo(alice, {"key", "Return"}));
        QVERIFY2(waitUntil([&] { return messageWith(alice, text)["seq"].toInt() > 1; }, 30000), qPrintable(shownMessages(alice)));
        QCOMPARE(messageWith(alice, text)["checks"].toInt(), 1);
        // Bob's list has it, unread.
        const QString bobRow = QStringLiteral("row ") + kAliceKey;
        QVERIFY2(waitUntil([&] { return bob.ask(bobRow)["preview"].toString() == text && bob.ask(bobRow)["unread"].toInt() > 0; }, 30000),
                 qPrintable(QString::fromUtf8(QJsonDocument(bob.ask(bobRow)).toJson()) + bob.log()));
        QCOMPARE(messageWith(alice, text)["checks"].toInt(), 1);
        alice.keepGrab(QStringLiteral("read-ticks-unread"));

        QVERIFY2(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey, 20000), qPrintable(bob.log()));
        QVERIFY(waitUntil([&] { return bob.state()["chat"].toString() == kAliceKey; }, 10000));
        QVERIFY2(waitUntil([&] { return bob.ask(bobRow)["unread"].toInt() == 0; }, 30000), qPrintable(bob.log()));
        // Bob's read reached the server; Alice's next poll brings it (a poll every 8 s).
        const bool ticked = waitUntil([&] { return messageWith(alice, text)["checks"].toInt() == 2; }, 25000);
        alice.keepGrab(QStringLiteral("read-ticks-read"));
        QVERIFY2(ticked, qPrintable(shownMessages(alice)));
        QCOMPARE(alice.ask(QStringLiteral("row ") + kBobKey)["checks"].toInt(), 2);
        for (const QJsonValue v : alice.ask(QStringLiteral("messages"))["messages"].toArray())
            QVERIFY2(v["from"].toString() != u"1000000002" || v["id"].toString() == u"seed-hello", qPrintable(shownMessages(alice)));
    }

    // Carol, no friend of Alice's, writes first (at the test's own keyboard, her link named as her
    // app names it): Alice's list and header call her by her name, not her ID, and so they do
    // after Alice's app starts again.
    void strangerWhoWritesFirstIsNamed() {
        TwoPrograms p;
        p.start(dir_);
        if (!p.ready) return;
        App& alice = p.alice;
        TestSender carol(p.origin);
        QVERIFY(carol.signIn(QStringLiteral("carol@mivora.test"), QStringLiteral("carol123"), QStringLiteral("Carol")));
        carol.says({.recvUserID = QStringLiteral("1000000001")}, QStringLiteral("hello, we met at the lake"));

        const QString row = QStringLiteral("row ") + kCarolKey;
        QVERIFY2(waitUntil([&] { return alice.ask(row)["listed"].toBool(); }, 30000), qPrintable(alice.log()));
        QCOMPARE(alice.ask(row)["title"].toString(), QStringLiteral("Carol"));
        QCOMPARE(alice.ask(row)["header"].toString(), QStringLiteral("Carol"));
        QVERIFY(alice.clickWhenShown(QStringLiteral("chat ") + kCarolKey));
        QVERIFY(waitUntil([&] { return alice.state()["chat"].toString() == kCarolKey; }, 10000));
        alice.keepGrab(QStringLiteral("stranger-named"));

        QVERIFY(alice.restart(p.origin));
        QVERIFY2(waitUntil([&] { return alice.state()["online"].toBool(); }, 40000), qPrintable(alice.log()));
        QVERIFY2(waitUntil([&] { return alice.ask(row)["listed"].toBool(); }, 20000), qPrintable(alice.log()));
        QCOMPARE(alice.ask(row)["title"].toString(), QStringLiteral("Carol"));
        QCOMPARE(alice.ask(row)["header"].toString(), QStringLiteral("Carol"));
        alice.keepGrab(QStringLiteral("stranger-named-restarted"));
    }
};

QZ_TEST(DirectChatTest)
#include "direct_chat_test.moc"
