// Mentions in group chats against the backend: the full member list of large groups and how
// often it is loaded, the book and when it is made again, names typed by hand, and the unseen
// mentions of me a chat keeps, also across a restart.

#include <QTest>

#include "base/l10n.h"
#include "chat/group_mentions.h"
#include "chat/home_account.h"
#include "chat/people.h"
#include "front/chat_list_rows.h"
#include "chat/groups.h"
#include "../chat/chat_fixture.h"
#include "home_fixture.h"
#include "chat/inbound.h"
#include "kit/kx_style_text.h"
#include "send_fixture.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

class GroupMentionsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The mention pool: a complete small roster never loads; a large one loads once, then at
    // most every 300 s.
    void mentionPool_data() {
        QTest::addColumn<int>("members");
        QTest::addColumn<int>("roster");
        QTest::addColumn<int>("loads");   // after asking at 0, 1 s, 299.999 s and 300 s
        QTest::newRow("40 of 40") << 40 << 40 << 0;
        QTest::newRow("500, roster 100") << 500 << 100 << 2;
        QTest::newRow("60, roster 50") << 60 << 50 << 2;
    }
    void mentionPool() {
        QFETCH(int, members);
        QFETCH(int, roster);
        QFETCH(int, loads);
        Sending w;
        QVERIFY(w.startGroup());
        QList<GroupMember> fake;
        for (int i = 0; i < roster; ++i) fake << GroupMember{QStringLiteral("u%1").arg(i), {}, QStringLiteral("m%1").arg(i)};
        w.a->setState([&] {
            QList<GroupRoom> listed = w.a->groups().groups();
            listed.first().memberCount = members;
            w.a->groups().applyReload(listed);
            w.a->groups().keepRoster(w.groupID, fake);
        });
        const int before = w.requestsTo("/api/group/get_group_member_list");
        for (qint64 step : {0, 1000, 298999, 1}) {
            w.clock->advance(step);
            await(w.a->mentions().loadMentionPool(w.groupID));
        }
        QCOMPARE(w.requestsTo("/api/group/get_group_member_list") - before, loads);
        QCOMPARE(w.a->mentions().mentionPool(w.groupID).size(), loads ? 3 : roster);
    }

    // The book is made again only when what it is made of changes; a remark relabels a member.
    void mentionBookFollowsItsInputs() {
        Sending w;
        QVERIFY(w.startGroup());
        const Thread* group = &w.chat(w.alice, w.groupKey);
        const MentionBookPtr first = w.a->mentions().mentionBook(group);
        QCOMPARE(first->mentions().size(), 2);
        QCOMPARE(w.a->mentions().mentionBook(group), first);
        w.a->setState([&] { w.a->account().setMyNameForTest(QStringLiteral("Alice")); });
        QCOMPARE(w.a->mentions().mentionBook(group), first);
        w.a->setState([&] { w.a->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"), QStringLiteral("Bobby"))}); });
        const MentionBookPtr relabelled = w.a->mentions().mentionBook(group);
        QVERIFY(relabelled != first);
        QCOMPARE(relabelled->mentions().first().label, QStringLiteral("Bobby"));
        QCOMPARE(relabelled->mentions().first().name, QStringLiteral("Bob"));
        // Both names resolve to the member's own name.
        const auto resolved = relabelled->resolve(QStringLiteral("@Bobby hi"));
        QCOMPARE(resolved.text, QStringLiteral("@Bob hi"));
        QCOMPARE(resolved.mentions.keys(), QStringList{kBobID});
        QCOMPARE(w.a->mentions().mentionBook(&w.chat(w.alice, w.bobKey)), MentionBook::empty());
        // A hand-typed name reads as a mention, shown under the remark.
        const TextMessage typed({.clientMsgID = QStringLiteral("c1"), .sendID = kCarolID, .text = QStringLiteral("hi @Bob"),
                                 .groupID = w.groupID});
        const MentionView view = w.a->mentions().mentionView(*group, typed);
        QCOMPARE(view.ids, QStringList{kBobID});
        QCOMPARE(view.text, QStringLiteral("hi @Bobby"));
        QCOMPARE(w.a->mentions().mentionView(*group, typed, false).ids, QStringList());
    }

    // The unread mentions of me come newest first and only while their messages are still held;
    // one seen is forgotten, also after a restart.
    void unreadMentionsNewestFirst() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& b = *bob.session;
        b.account().setMyNameForTest(QStringLiteral("Bob"));
        for (const char* id : {"a", "b", "c"}) QVERIFY(b.inbound().stage(gm("g1", id, Clock::now(), kAliceID, "@Bob 看"), true));
        Thread* chat = chatOf(bob, "g:g1");
        QVERIFY(chat);
        b.setState([&] { chat->mutableMessages().removeIf([](const TextMessage& m) { return m.clientMsgID() == u"b"; }); });
        QCOMPARE(b.mentions().unreadMentions(*chat), (QStringList{"c", "a"}));
        b.mentions().seeMention(chat->key(), QStringLiteral("c"));
        b.mentions().seeMention(chat->key(), QStringLiteral("nope"));
        QCOMPARE(b.mentions().unreadMentions(*chat), QStringList{"a"});
        w.closeSession(bob);
        Account& again = w.open(demo::kBob);
        const Thread* kept = chatOf(again, "g:g1");
        QVERIFY(kept);
        QCOMPARE(again.session->mentions().unreadMentions(*kept), QStringList{"a"});
    }

    // Reading is not changing: repainting a group's row and the chat list (sender labels, previews,
    // the friends search) leaves the friends list's data where it was, and the book is not made
    // again while nothing it is made from changed.
    void readingKeepsTheBook() {
        Sending w;
        QVERIFY(w.startGroup());
        HomeSession& a = *w.a;
        a.setState([&] { a.inbound().stage(gm(w.groupID, "m1", Clock::now(), kBobID, "hi"), false); });
        const Thread* group = a.model().thread(w.groupKey);
        QVERIFY(group);
        const MentionBookPtr book = a.mentions().mentionBook(group);
        const Person* friendsData = a.people().friends().constData();
        for (int turn = 0; turn < 5; ++turn) {
            const HomeCore& shown = a;
            QVERIFY(!shown.listRows().senderLabel(kBobID).isEmpty());
            QVERIFY(shown.listRows().groupMark(*group));
            QVERIFY(!shown.listRows().rowPreview(*group).isEmpty());
            shown.listRows().filterFriends(QStringLiteral("b"));
            a.listRows().chatRow(*group);
            a.listRows().sortedThreads();
            QCOMPARE(a.people().friends().constData(), friendsData);
            QCOMPARE(a.mentions().mentionBook(group), book);
        }
    }
};

QZ_TEST(GroupMentionsTest)
#include "group_mentions_test.moc"
