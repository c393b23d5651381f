// A chat's auto-delete period and clearing its history, on the home session against the backend:
// who may set a group's period and clear it, what a commit stores and announces (written onto the
// server's current settings), a direct chat's period and wipe reaching the peer's app, and the
// delete animation before the open chat is cleared.

#include <QTest>

#include "base/l10n.h"
#include "front/action_flows.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "clock.h"
#include "group_view.h"
#include "chat/chat_pins.h"
#include "chat/model_edit.h"
#include "home_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

QStringList noticeTexts(const Thread* t) {
    QStringList out;
    if (!t) return out;
    for (const TextMessage& m : t->messages())
        if (m.serviceKind() == u"notice") out << m.text();
    return out;
}

} // namespace

class HomeChatHistoryTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The page a group member, an admin and the owner get, and a direct chat's.
    void autoDeletePage_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("clearPolicy");
        QTest::addColumn<bool>("editable");
        QTest::addColumn<bool>("clears");
        QTest::newRow("member") << "member" << "admin" << false << false;
        QTest::newRow("admin, owner clears") << "admin" << "owner" << true << false;
        QTest::newRow("admin, admins clear") << "admin" << "admin" << true << true;
        QTest::newRow("owner") << "owner" << "owner" << true << true;
    }
    void autoDeletePage() {
        QFETCH(QString, role);
        QFETCH(QString, clearPolicy);
        QFETCH(bool, editable);
        QFETCH(bool, clears);
        SessionWorld w;
        Account& me = w.open(role == u"owner" ? demo::kAlice : demo::kBob);
        GroupView v;
        me.session->setView(&v);
        HomeSession& s = *me.session;
        SocialApi owner(w.sessionOf(demo::kAlice));
        GroupRoom room = await(owner.createGroup({kBobID}, QStringLiteral("读书会")));
        room.clearPolicy = clearPolicy;
        await(owner.saveGroupPrefs(room));
        if (role == u"admin") await(owner.setMemberRole(room.groupID, kBobID, true));
        await(s.reloader().reload(true));
        const QString key = HomeSession::key(room.groupID, true);
        await(s.flows().openAutoDelete(key));
        QCOMPARE(v.autoDeletes.size(), 1);
        QCOMPARE(v.autoDeletes[0].editable, editable);
        QCOMPARE(bool(v.autoDeletes[0].onClear), clears);
        QVERIFY(v.autoDeletes[0].note.isEmpty());

        // A direct chat is always editable, with the shared-period note and no clear entry.
        const QString peer = role == u"owner" ? kBobID : kAliceID;
        s.setState([&] { ModelEdit::model(s).putThread(Thread(peer, false, QStringLiteral("peer"))); });
        await(s.flows().openAutoDelete(HomeSession::key(peer, false)));
        QCOMPARE(v.autoDeletes.size(), 2);
        QVERIFY(v.autoDeletes[1].editable);
        QVERIFY(!v.autoDeletes[1].onClear);
        QCOMPARE(v.autoDeletes[1].note, QStringLiteral("两个人共用这个时间，到期后消息和小提示都会清掉"));
        // The page goes with its chat: told once when the chat leaves the list, not before.
        QVERIFY(v.autoDeletes[1].follow);
        QObject page;
        int gone = 0;
        v.autoDeletes[1].follow(&page, [&] { ++gone; });
        s.setState();
        QCoreApplication::processEvents();
        QCOMPARE(gone, 0);
        s.setState([&] { ModelEdit::model(s).thread(HomeSession::key(peer, false))->setHidden(true); });
        QVERIFY(waitUntil([&] { return gone == 1; }));
        s.setState();
        QCoreApplication::processEvents();
        QCOMPARE(gone, 1);
        // The saved messages have no period and no page.
        s.history().ensureSaved();
        await(s.flows().openAutoDelete(QStringLiteral("u:") + s.session().userID));
        QCOMPARE(v.autoDeletes.size(), 2);
    }

    // A group's period is written onto the server's current settings (another admin's change
    // since the last reload survives), any other value stores off, and a notice announces it. The
    // kept record takes the server's values and stays public (which only the link mode tells).
    void groupPeriod() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        GroupView av;
        alice.session->setView(&av);
        HomeSession& a = *alice.session;
        QVERIFY(w.connect(alice));
        const GroupRoom room = await(a.social().createGroup({kBobID}, QStringLiteral("读书会")));
        await(a.reloader().reload(true));
        GroupRoom linked = room;
        linked.isPublic = true;
        a.sidePages().setGroupPublic(linked);
        // Changed elsewhere after this session read the group.
        SocialApi other(w.sessionOf(demo::kAlice));
        GroupRoom::Changes c;
        c.allowEdits = false;
        await(other.saveGroupPrefs(room.copyWith(c)));
        const QString key = HomeSession::key(room.groupID, true);
        await(a.clearing().commitAutoDelete(key, 7));
        const auto fresh = [&] {
            for (const GroupRoom& g : await(other.groups()))
                if (g.groupID == room.groupID) return g;
            return GroupRoom();
        };
        QCOMPARE(fresh().autoDeleteDays, 7);
        QVERIFY(!fresh().allowEdits);
        QCOMPARE(a.groups().groupOf(room.groupID)->autoDeleteDays, 7);
        QVERIFY(!a.groups().groupOf(room.groupID)->allowEdits);
        QVERIFY(a.groups().groupOf(room.groupID)->isPublic);
        QCOMPARE(a.clearing().autoDeleteOf(*chatOf(alice, key)), 7);
        await(a.clearing().commitAutoDelete(key, 3));
        QCOMPARE(fresh().autoDeleteDays, 0);
        QCOMPARE(noticeTexts(chatOf(alice, key)),
                 (QStringList{QStringLiteral("Alice 设置了 1 周后自动清理聊天记录"), QStringLiteral("Alice 关闭了自动清理聊天记录")}));
        // A group this device has not read yet is not written.
        Thread unknown(QStringLiteral("g-none"), true, QStringLiteral("x"));
        a.setState([&] { ModelEdit::model(a).putThread(unknown); });
        await(a.clearing().commitAutoDelete(unknown.key(), 1));
        QCOMPARE(av.toasts.last(), QStringLiteral("群信息还在同步"));
    }

    // A direct chat's period reaches the peer's app; the saved messages keep none.
    void directPeriod() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        QVERIFY(w.connect(alice) && w.connect(bob));
        HomeSession& a = *alice.session;
        const QString key = HomeSession::key(kBobID, false);
        a.setState([&] { ModelEdit::model(a).putThread(Thread(kBobID, false, QStringLiteral("Bob"))); });
        await(a.clearing().commitAutoDelete(key, 15));
        QCOMPARE(chatOf(alice, key)->autoDeleteDays(), 15);
        const QString atBob = HomeSession::key(kAliceID, false);
        QVERIFY(waitUntil([&] { return chatOf(bob, atBob) && chatOf(bob, atBob)->autoDeleteDays() == 15; }));
        a.history().ensureSaved();
        const QString saved = HomeSession::key(kAliceID, false);
        await(a.clearing().commitAutoDelete(saved, 7));
        QCOMPARE(a.clearing().autoDeleteOf(*chatOf(alice, saved)), 0);
    }

    // Clearing a direct chat wipes the peer's copy; clearing the open one plays the animation
    // first; a group keeps only its "cleared" notice; the saved messages send nothing.
    void clearing() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        GroupView av;
        alice.session->setView(&av);
        QVERIFY(w.connect(alice) && w.connect(bob));
        HomeSession& a = *alice.session;
        HomeSession& b = *bob.session;
        const QString direct = HomeSession::key(kBobID, false);
        seedFromAlice(w, 1);
        await(a.history().pullHistory(true));
        await(b.history().pullHistory(true));
        a.nav().openThread(*chatOf(alice, direct));
        const QString atBob = HomeSession::key(kAliceID, false);
        QVERIFY(chatOf(bob, atBob) && !chatOf(bob, atBob)->shown().isEmpty());

        QObject owner;
        QStringList played;
        int clearsAtPlay = -1;
        a.dust().attach(&owner, [&](QStringList ids) -> QCoro::Task<void> {
            played = ids;
            clearsAtPlay = w.requestsTo("/api/msg/clear_conversation_msg");
            co_return;
        });
        // A pinned message: its pin bar goes with the history, on both sides.
        await(a.pins().pinMessage(chatOf(alice, direct)->shown().first()));
        QVERIFY(waitUntil([&] { return !b.pins().pinsOf(*chatOf(bob, atBob)).isEmpty(); }));
        QCOMPARE(av.toasts, QStringList{QStringLiteral("已置顶")});
        av.toasts.clear();
        await(a.clearing().eraseHistory(direct));
        QCOMPARE(played.size(), 2);
        QCOMPARE(clearsAtPlay, 0);
        QVERIFY(chatOf(alice, direct)->shown().isEmpty());
        QVERIFY(waitUntil([&] { return chatOf(bob, atBob)->shown().isEmpty(); }));
        QVERIFY2(a.pins().pinsOf(*chatOf(alice, direct)).isEmpty(), "the pin bar stays after clearing");
        QVERIFY2(b.pins().pinsOf(*chatOf(bob, atBob)).isEmpty(), "the pin bar stays after the peer cleared");

        const GroupRoom room = await(a.social().createGroup({kBobID}, QStringLiteral("读书会")));
        await(a.reloader().reload(true));
        seedFromAlice(w, 3, room.groupID);
        await(a.history().pullHistory(true));
        const QString group = HomeSession::key(room.groupID, true);
        QVERIFY(chatOf(alice, group)->messages().size() >= 3);
        played.clear();
        await(a.clearing().eraseHistory(group));   // not the open chat: no animation
        QVERIFY(played.isEmpty());
        const Thread* g = chatOf(alice, group);
        QCOMPARE(g->messages().size(), 1);
        QCOMPARE(noticeTexts(g), QStringList{QStringLiteral("Alice 清空了聊天记录")});

        // A memo in the saved messages, kept on the server too.
        dev::MsgData memo;
        memo.sendID = kAliceID;
        memo.recvID = kAliceID;
        memo.clientMsgID = QStringLiteral("memo");
        memo.senderPlatformID = 5;
        memo.sessionType = 1;
        memo.msgFrom = 100;
        memo.contentType = 101;
        memo.content = QByteArrayLiteral("{\"content\":\"memo\"}");
        memo.sendTime = Clock::now();
        dev::ImStore::of(w.srv.server()).send(memo);
        await(a.history().pullHistory(true));
        const QString saved = HomeSession::key(kAliceID, false);
        QVERIFY(chatOf(alice, saved) && !chatOf(alice, saved)->messages().isEmpty());
        const int wipes = w.requestsTo("/api/msg/clear_conversation_msg");
        await(a.clearing().eraseHistory(saved));
        QCOMPARE(w.requestsTo("/api/msg/clear_conversation_msg"), wipes + 1);
        QVERIFY(chatOf(alice, saved)->messages().isEmpty());
        QVERIFY2(av.toasts.isEmpty(), qPrintable(av.toasts.join(u'|')));
    }
};
QZ_TEST(HomeChatHistoryTest)

#include "home_chat_history_test.moc"
