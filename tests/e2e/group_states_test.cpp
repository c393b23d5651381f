// Groups that end for one member, in two whole apps (Alice's and Bob's, each on its own X server,
// one devserver), with Carol at the test's own keyboard: she owns a group of the three, writes in
// it and removes members over the servers' own protocols. A group Bob left from his list stays out
// of it while the server keeps its conversation (it came back every minute, titled by its ID); a
// group Carol removed him from ends at once on his screen, its open chat closed. Skipped when no X
// server, xdotool or session bus is at hand.

#include <QElapsedTimer>

#include "test_sender.h"
#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

namespace {

// A group of the three that Carol, signed in from the test, owns.
QString groupWithAliceAndBob(TestSender& carol, const QString& name) {
    return await(carol.api->createGroup({QStringLiteral("1000000001"), QStringLiteral("1000000002")}, name)).groupID;
}

// Whether the app lists the chat (its row is on screen).
bool lists(const App& app, const QString& key) { return !app.rect(QStringLiteral("chat ") + key).isEmpty(); }

// Whether the chat stays out of the list for the whole time (polls every 8 s reload the contacts
// and pull the recent history).
bool staysOut(const App& app, const QString& key, int ms) {
    QElapsedTimer watched;
    watched.start();
    while (watched.elapsed() < ms) {
        if (lists(app, key)) return false;
        QTest::qWait(250);
    }
    return true;
}

} // namespace

class GroupStatesTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    // Bob leaves the group from his list's row menu (both questions answered): the row goes, and
    // no reload or pull brings it back while the server keeps listing the group's conversation and
    // Carol keeps writing in it.
    void leftGroupStaysOut() {
        TwoPrograms p;
        p.start(dir_);
        if (!p.ready) return;
        TestSender carol(p.origin);
        QVERIFY(carol.signIn(QStringLiteral("carol@mivora.test"), QStringLiteral("carol123")));
        const QString groupID = groupWithAliceAndBob(carol, QStringLiteral("Walkers"));
        carol.says({.groupID = groupID}, QStringLiteral("hello both"));
        const QString key = QStringLiteral("g:") + groupID;
        const QRect row = p.bob.whenShown(QStringLiteral("chat ") + key, 40000);
        QVERIFY2(!row.isEmpty(), qPrintable(p.bob.log()));
        p.bob.keepGrab(QStringLiteral("group-left-before"));

        QVERIFY(p.bob.rightClick(row));
        QVERIFY(p.bob.clickWhenShown(QStringLiteral("menu 删除")));
        // Two questions, the second in the first one's place, both answered "退出".
        int answered = 0;
        for (int i = 0; i < 4 && lists(p.bob, key); ++i) {
            if (!p.bob.clickWhenShown(QStringLiteral("text 退出"), 3000)) break;
            ++answered;
            // The next button lies where this one was: xdotool's synchronous move waits for a
            // move that never comes when the pointer is there already.
            QVERIFY(p.bob.move(QPoint(3, 3)));
            QTest::qWait(700);
        }
        QVERIFY(answered >= 2);
        QVERIFY2(waitUntil([&] { return !lists(p.bob, key); }, 10000), qPrintable(p.bob.log()));

        carol.says({.groupID = groupID}, QStringLiteral("still here?"));
        const bool out = staysOut(p.bob, key, 30000);
        if (!out) p.bob.keepGrab(QStringLiteral("group-left-came-back"));
        QVERIFY2(out, "the group Bob left came back in his list");
        QVERIFY(lists(p.alice, key));
        p.bob.keepGrab(QStringLiteral("group-left-after"));
    }

    // Carol removes Bob while he has the group open: his app closes the chat and drops the row at
    // once (told by the server's notice), and it stays out.
    void removedMemberIsTold() {
        TwoPrograms p;
        p.start(dir_);
        if (!p.ready) return;
        TestSender carol(p.origin);
        QVERIFY(carol.signIn(QStringLiteral("carol@mivora.test"), QStringLiteral("carol123")));
        const QString groupID = groupWithAliceAndBob(carol, QStringLiteral("Readers"));
        carol.says({.groupID = groupID}, QStringLiteral("welcome"));
        const QString key = QStringLiteral("g:") + groupID;
        QVERIFY2(p.bob.clickWhenShown(QStringLiteral("chat ") + key, 40000), qPrintable(p.bob.log()));
        QVERIFY(waitUntil([&] { return p.bob.state()["chat"].toString() == key; }, 10000));
        p.bob.keepGrab(QStringLiteral("group-removed-before"));

        await(carol.api->kickMember(groupID, QStringLiteral("1000000002")));
        // Well before two polls (8 s each) could have found the group missing from two lists.
        const bool ended = waitUntil([&] { return !lists(p.bob, key) && p.bob.state()["chat"].toString().isEmpty(); }, 6000);
        if (!ended) p.bob.keepGrab(QStringLiteral("group-removed-still-open"));
        QVERIFY2(ended, "the removed member's group stays open");
        carol.says({.groupID = groupID}, QStringLiteral("bye Bob"));
        const bool out = staysOut(p.bob, key, 20000);
        if (!out) p.bob.keepGrab(QStringLiteral("group-removed-came-back"));
        QVERIFY2(out, "the group Bob was removed from came back in his list");
        QVERIFY(lists(p.alice, key));
        p.bob.keepGrab(QStringLiteral("group-removed-after"));
    }
};

QZ_TEST(GroupStatesTest)
#include "group_states_test.moc"
