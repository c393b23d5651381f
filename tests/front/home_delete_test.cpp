// Deleting messages and notices from the session against the backend: what each choice of the
// delete dialog does to every message on the server and in each account's chat, the hide note
// and how receivers check it, and runs that stop midway or outlive the chat they began in.

#include <QTest>

#include "chat/chat_pins.h"
#include "front/composer.h"
#include "chat/groups.h"
#include "chat/home_store.h"
#include "chat/home_history.h"
#include "base/l10n.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "im_store.h"
#include "send_fixture.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/service_messages.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct Deleting : TwoFriends {
    bool start(bool group) {
        if (!befriend()) return false;
        if (group) makeGroup(false);
        return true;
    }
    void pull() {
        await(a->history().pullHistory(true));
        await(b->history().pullHistory(true));
    }
    static QString conv(const QString& x, const QString& y) { return dev::ImStore::singleConversationID(x, y); }
    QString groupConv() const { return dev::ImStore::groupConversationID(groupID); }
    // On the server, for that user: "revoked", "gone" (deleted for them) or "kept".
    QString server(const QString& user, const QString& conversation, qint64 seq) {
        const auto m = store().message(conversation, seq);
        if (m && m->contentType == 2101) return QStringLiteral("revoked");
        const auto pulled = store().pull(user, {dev::SeqRange{conversation, seq, seq, 1}});
        const auto it = pulled.find(conversation);
        return it != pulled.end() && !it->second.msgs.isEmpty() ? QStringLiteral("kept") : QStringLiteral("gone");
    }
    static QStringList idsIn(HomeSession* s, const QString& key) {
        QStringList out;
        if (const Thread* t = s->model().thread(key))
            for (const TextMessage& m : t->shown()) out << m.clientMsgID();
        return out;
    }
    static QList<TextMessage> held(HomeSession* s, const QString& key, const QStringList& ids) {
        QList<TextMessage> out;
        if (const Thread* t = s->model().thread(key))
            for (const TextMessage& m : t->messages())
                if (ids.contains(m.clientMsgID())) out << m;
        return out;
    }
    int hideNotes(HomeSession* s, const QString& key) {
        int n = 0;
        if (const Thread* t = s->model().thread(key))
            for (const TextMessage& m : t->messages()) n += isHideNote(m);
        return n;
    }
};

QString answerText(bool first, bool second) {
    return QString::fromLatin1(first ? "ticked" : "unticked") + (second ? "+senders" : "");
}

} // namespace

class HomeDeleteTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Each row: where, who deletes, the answer; then per message the server's state for the
    // deleter and the other, and whether the other account still shows it.
    void deleteTable_data() {
        QTest::addColumn<QString>("chat");      // direct, saved, group
        QTest::addColumn<bool>("byBob");        // Bob deletes (a plain member in the group)
        QTest::addColumn<bool>("first");
        QTest::addColumn<bool>("second");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QStringList>("expected");  // per message: id=deleter's state/other's state/other shows
        QTest::addColumn<int>("notes");             // hide notes the other account holds

        QTest::newRow("direct, ticked") << "direct" << false << true << false << "是否删除所选消息？|同时删除对方的消息|-"
                                        << QStringList{"a1=revoked/revoked/no", "b1=gone/gone/no"} << 1;
        QTest::newRow("direct, unticked") << "direct" << false << false << false << "是否删除所选消息？|同时删除对方的消息|-"
                                          << QStringList{"a1=gone/kept/yes", "b1=gone/kept/yes"} << 0;
        QTest::newRow("saved messages") << "saved" << false << true << false << "是否删除这条消息？|-|-"
                                        << QStringList{"a1=gone/-/-"} << 0;
        QTest::newRow("group manager, ticked")
            << "group" << false << true << false << "是否删除所选消息？|为所有人删除|同时删除这些人在本群的全部消息"
            << QStringList{"a1=revoked/revoked/no", "b1=gone/gone/no", "b2=kept/kept/yes"} << 1;
        QTest::newRow("group manager, unticked")
            << "group" << false << false << false << "是否删除所选消息？|为所有人删除|同时删除这些人在本群的全部消息"
            << QStringList{"a1=gone/kept/yes", "b1=gone/kept/yes", "b2=kept/kept/yes"} << 0;
        QTest::newRow("group manager, whole senders")
            << "group" << false << true << true << "是否删除所选消息？|为所有人删除|同时删除这些人在本群的全部消息"
            << QStringList{"a1=revoked/revoked/no", "b1=gone/gone/no", "b2=gone/gone/no"} << 1;
        // Bob picks his own and Alice's: only his own stay in the run, revoked for everyone.
        QTest::newRow("plain member") << "group" << true << false << false << "是否删除这条消息？|-|-"
                                      << QStringList{"b1=revoked/revoked/no", "a1=kept/kept/yes"} << 0;
    }
    void deleteTable() {
        QFETCH(QString, chat);
        QFETCH(bool, byBob);
        QFETCH(bool, first);
        QFETCH(bool, second);
        QFETCH(QString, asked);
        QFETCH(QStringList, expected);
        QFETCH(int, notes);
        Deleting w;
        QVERIFY(w.start(chat == u"group"));
        const bool group = chat == u"group";
        const bool saved = chat == u"saved";
        QHash<QString, qint64> seqs;
        if (saved) {
            seqs[QStringLiteral("a1")] = w.put(kAliceID, kAliceID, false, QStringLiteral("a1"));
        } else {
            seqs[QStringLiteral("a1")] = w.put(kAliceID, kBobID, group, QStringLiteral("a1"));
            seqs[QStringLiteral("b1")] = w.put(kBobID, kAliceID, group, QStringLiteral("b1"));
            if (group) seqs[QStringLiteral("b2")] = w.put(kBobID, kAliceID, group, QStringLiteral("b2"));
        }
        w.pull();
        Account& me = byBob ? w.bob : w.alice;
        Account& other = byBob ? w.alice : w.bob;
        const QString myKey = group ? HomeSession::key(w.groupID, true) : HomeSession::key(saved ? kAliceID : byBob ? kAliceID : kBobID, false);
        const QString otherKey = group ? myKey : HomeSession::key(byBob ? kBobID : kAliceID, false);
        const QString conversation = group ? w.groupConv() : saved ? Deleting::conv(kAliceID, kAliceID) : Deleting::conv(kAliceID, kBobID);
        Deleting::openAt(me, myKey);
        me.view.deleteAnswer = HomeView::DeleteChoice{first, second};
        const QStringList picked = saved ? QStringList{"a1"} : QStringList{"a1", "b1"};
        me.session->composer().pickThese(QSet<QString>(picked.begin(), picked.end()));

        await(me.session->actions().deleteMessages(Deleting::held(me.session.get(), myKey, picked)));
        QCOMPARE(me.view.deleteAsked, QStringList{asked});
        QVERIFY2(me.session->composer().picked().isEmpty(), qPrintable(answerText(first, second)));
        if (!saved) QVERIFY(driveUntil(*w.clock, [&] { return w.hideNotes(other.session.get(), otherKey) == notes; }));
        const QString meID = byBob ? kBobID : kAliceID;
        const QString otherID = byBob ? kAliceID : kBobID;
        // "id deleter's state / other's state / other shows", as it is now.
        const auto now = [&](const QString& id, bool withOther) {
            QString line = id + u'=' + w.server(meID, conversation, seqs[id]);
            if (!withOther) return line + QStringLiteral("/-/-");
            return line + u'/' + w.server(otherID, conversation, seqs[id]) + u'/' +
                   (Deleting::idsIn(other.session.get(), otherKey).contains(id) ? u"yes"_qs : u"no"_qs);
        };
        const auto all = [&] {
            QStringList out;
            for (const QString& row : expected) out << now(row.section(u'=', 0, 0), !row.endsWith(u"/-/-"_qs));
            return out;
        };
        driveUntil(*w.clock, [&] { return all() == expected; });
        QCOMPARE(all(), expected);
        for (const QString& row : expected) {
            const QString id = row.section(u'=', 0, 0);
            QCOMPARE(Deleting::idsIn(me.session.get(), myKey).contains(id), row.section(u'=', 1).startsWith(u"kept"_qs));
        }
    }

    // What stays: pending messages are never deleted, failed ones go without a server call, a
    // plain member's pick of others' messages alone is refused before any dialog.
    void unsentAndRefused() {
        Deleting w;
        QVERIFY(w.start(true));
        const QString key = HomeSession::key(kBobID, false);
        w.put(kBobID, kAliceID, false, QStringLiteral("b1"));
        w.pull();
        Deleting::openAt(w.alice, key);
        TextMessage pending({.clientMsgID = QStringLiteral("p1"), .sendID = kAliceID, .recvID = kBobID, .text = QStringLiteral("x"),
                             .sendTime = w.clock->now(), .localStatus = QStringLiteral("pending")});
        TextMessage failed({.clientMsgID = QStringLiteral("f1"), .sendID = kAliceID, .recvID = kBobID, .text = QStringLiteral("y"),
                            .sendTime = w.clock->now(), .localStatus = QStringLiteral("failed")});
        w.a->setState([&] {
            ChatModel::insertByTime(*chatOf(w.alice, key), pending);
            ChatModel::insertByTime(*chatOf(w.alice, key), failed);
        });
        w.alice.view.deleteAnswer = HomeView::DeleteChoice{true, false};
        const int deletes = w.requestsTo("/msg/delete_msgs") + w.requestsTo("/msg/revoke_msg");
        await(w.a->actions().deleteMessages({pending, failed}));
        QCOMPARE(w.alice.view.toasts, QStringList{L(QStringLiteral("有消息还在同步，稍后再删"))});
        QCOMPARE(Deleting::idsIn(w.a, key), (QStringList{"b1", "p1"}));
        QCOMPARE(w.requestsTo("/msg/delete_msgs") + w.requestsTo("/msg/revoke_msg"), deletes);

        // Bob, a plain member of the group, picks only Alice's message.
        const QString groupKey = HomeSession::key(w.groupID, true);
        w.put(kAliceID, kBobID, true, QStringLiteral("g1"));
        w.pull();
        Deleting::openAt(w.bob, groupKey);
        await(w.b->actions().deleteMessages(Deleting::held(w.b, groupKey, {"g1"})));
        QCOMPARE(w.bob.view.toasts, QStringList{L(QStringLiteral("只能删除自己的消息"))});
        QVERIFY(w.bob.view.deleteAsked.isEmpty());
        QVERIFY(Deleting::idsIn(w.b, groupKey).contains(u"g1"_qs));
    }

    // A run the server stops midway keeps and saves what it did, still hides the peer's message
    // it already deleted, and leaves the rest and the selection.
    void refusalMidwaySavesWhatWasDone() {
        Deleting w;
        QVERIFY(w.start(false));
        const QString key = HomeSession::key(kBobID, false);
        w.put(kBobID, kAliceID, false, QStringLiteral("b1"));
        const qint64 gone = w.put(kAliceID, kBobID, false, QStringLiteral("a1"));
        w.put(kBobID, kAliceID, false, QStringLiteral("b2"));
        w.pull();
        // a1 is revoked behind the app's back: its own revoke is refused.
        w.store().revoke(Deleting::conv(kAliceID, kBobID), gone, kAliceID);
        Deleting::openAt(w.alice, key);
        w.alice.view.deleteAnswer = HomeView::DeleteChoice{true, false};
        w.a->composer().pickThese({"b1", "a1", "b2"});
        await(w.a->actions().deleteMessages(Deleting::held(w.a, key, {"b1", "a1", "b2"})));
        QCOMPARE(w.alice.view.toasts.size(), 1);
        QCOMPARE(Deleting::idsIn(w.a, key), (QStringList{"a1", "b2"}));
        QCOMPARE(w.a->composer().picked().size(), 3);
        // Saved: a restart does not bring b1 back.
        w.a->store().writePendingBox();
        ChatModel restarted(kAliceID);
        restarted.restore(parseReceivedJson(w.a->store().lastBoxText().toStdString()));
        QVERIFY(restarted.thread(key));
        QCOMPARE(ChatModel::indexOfId(*restarted.thread(key), u"b1"_qs), -1);
        QVERIFY(ChatModel::indexOfId(*restarted.thread(key), u"b2"_qs) >= 0);
        // The hide note for b1 went out: Bob's copy goes, and only that.
        QVERIFY(driveUntil(*w.clock, [&] { return !Deleting::idsIn(w.b, HomeSession::key(kAliceID, false)).contains(u"b1"_qs); }));
        QVERIFY(Deleting::idsIn(w.b, HomeSession::key(kAliceID, false)).contains(u"b2"_qs));
    }

    // The run keeps to the chat it began in: opening another chat while the dialog is up changes
    // neither the conversation it deletes in nor where the hide note goes.
    void runKeepsItsChat() {
        Deleting w;
        QVERIFY(w.start(true));
        const QString key = HomeSession::key(kBobID, false);
        const QString groupKey = HomeSession::key(w.groupID, true);
        const qint64 seq = w.put(kBobID, kAliceID, false, QStringLiteral("b1"));
        w.put(kBobID, kAliceID, true, QStringLiteral("g1"));
        w.pull();
        Deleting::openAt(w.alice, key);
        w.alice.view.deleteAnswer = HomeView::DeleteChoice{true, false};
        auto run = w.a->actions().deleteMessages(Deleting::held(w.a, key, {"b1"}));
        Deleting::openAt(w.alice, groupKey);
        await(std::move(run));
        QCOMPARE(w.server(kAliceID, Deleting::conv(kAliceID, kBobID), seq), QStringLiteral("gone"));
        QVERIFY(!Deleting::idsIn(w.a, key).contains(u"b1"_qs));
        QVERIFY(Deleting::idsIn(w.a, groupKey).contains(u"g1"_qs));
        QVERIFY(driveUntil(*w.clock, [&] { return w.hideNotes(w.b, HomeSession::key(kAliceID, false)) == 1; }));
        QCOMPARE(w.hideNotes(w.b, groupKey), 0);
    }

    // Receivers check who speaks: a plain member's hide, edit of another's message and "pin" change
    // nothing in the group, live or merged from a page; a peer's hide whose seqs are not those of
    // its IDs deletes nothing on the server.
    void receiversCheckTheSender() {
        Deleting w;
        QVERIFY(w.start(true));
        const QString groupKey = HomeSession::key(w.groupID, true);
        const qint64 seq = w.put(kAliceID, kBobID, true, QStringLiteral("a1"));
        w.put(kCarolID, kBobID, true, QStringLiteral("c1"));
        w.pull();
        const int deletes = w.requestsTo("/msg/delete_msgs");
        const QList<std::pair<QString, QString>> sent{
            {QStringLiteral("hide"), ServiceMessages::hideBody({"a1", "c1"}, {seq, seq + 1})},
            {QStringLiteral("edit"), ServiceMessages::editBody(u"a1"_qs, u"changed"_qs)},
            {QStringLiteral("pin"), ServiceMessages::pinBody(u"a1"_qs, u"a1"_qs, u"Alice"_qs, false, seq)},
        };
        QStringList echoes;
        for (const auto& [kind, body] : sent) echoes << await(w.b->serviceMessages().writeService(groupKey, kind, body)).clientMsgID();
        // The edit and the pin are kept (as control messages that change nothing); the hide is not.
        QVERIFY(driveUntil(*w.clock, [&] {
            return ChatModel::indexOfId(*chatOf(w.alice, groupKey), echoes[1]) >= 0 &&
                   ChatModel::indexOfId(*chatOf(w.alice, groupKey), echoes[2]) >= 0;
        }));
        QCOMPARE(ChatModel::indexOfId(*chatOf(w.alice, groupKey), echoes[0]), -1);
        const auto textOf = [&](const QString& id) {
            for (const TextMessage& m : chatOf(w.alice, groupKey)->shown())
                if (m.clientMsgID() == id) return m.text();
            return QStringLiteral("(gone)");
        };
        QCOMPARE(textOf(u"a1"_qs), u"a1"_qs);
        QCOMPARE(textOf(u"c1"_qs), u"c1"_qs);
        QVERIFY(chatOf(w.alice, groupKey)->pins().isEmpty());
        QVERIFY(w.a->pins().pinsOf(*chatOf(w.alice, groupKey)).isEmpty());
        // The same note merged from a page (no staging rules) is held to the same check.
        TextMessage note({.clientMsgID = QStringLiteral("h-page"), .sendID = kBobID, .text = ServiceMessages::hideBody({"a1"}, {seq}),
                          .sendTime = w.clock->now(), .groupID = w.groupID, .seq = 99, .serviceKind = QStringLiteral("hide")});
        w.a->setState([&] {
            w.a->history().mergeMessages(*chatOf(w.alice, groupKey), {note});
            w.a->model().replayThread(*chatOf(w.alice, groupKey));
        });
        QCOMPARE(textOf(u"a1"_qs), u"a1"_qs);
        QCOMPARE(w.requestsTo("/msg/delete_msgs"), deletes);

        // Bob's hide in his chat with Alice names a1 but pairs it with a2's seq.
        const QString aliceAtBob = HomeSession::key(kAliceID, false);
        const QString bobAtAlice = HomeSession::key(kBobID, false);
        const qint64 s1 = w.put(kAliceID, kBobID, false, QStringLiteral("d1"));
        const qint64 s2 = w.put(kAliceID, kBobID, false, QStringLiteral("d2"));
        w.pull();
        Q_UNUSED(s1);
        // d3 is held as sent, without a seq of its own here: its pairing is checked on the server.
        const TextMessage d3 = await(w.a->gateway().sendText(u"d3"_qs, {.recvUserID = kBobID}));
        w.a->setState([&] { w.a->inbound().stage(d3, false); });
        const QStringList ids{"d1", d3.clientMsgID()};
        const QList<qint64> seqs{s2, s2};
        await(w.b->serviceMessages().writeService(aliceAtBob, QStringLiteral("hide"), ServiceMessages::hideBody(ids, seqs)));
        QVERIFY(driveUntil(*w.clock, [&] { return !Deleting::idsIn(w.a, bobAtAlice).contains(u"d1"_qs); }));
        QCoreApplication::processEvents();
        QCOMPARE(w.requestsTo("/msg/delete_msgs"), deletes);
        QCOMPARE(w.server(kAliceID, Deleting::conv(kAliceID, kBobID), s2), QStringLiteral("kept"));
        QVERIFY(Deleting::idsIn(w.a, bobAtAlice).contains(u"d2"_qs));
    }

    // A group notice deleted by its owner: gone here, hidden for the others by a note.
    void noticeOfAGroup() {
        Deleting w;
        QVERIFY(w.start(true));
        const QString groupKey = HomeSession::key(w.groupID, true);
        const qint64 seq = w.put(kBobID, kAliceID, true, QStringLiteral("n1"), QStringLiteral("notice"));
        // Bob speaks for the group as its admin.
        w.a->setState([&] {
            QList<GroupMember> roster = w.a->groups().rosters().value(w.groupID);
            for (GroupMember& m : roster)
                if (m.userID == kBobID) m.roleLevel = 60;
            w.a->groups().keepRoster(w.groupID, roster);
        });
        w.pull();
        const QList<TextMessage> notice = Deleting::held(w.a, groupKey, {"n1"});
        QCOMPARE(notice.size(), 1);
        await(w.a->actions().deleteNotice(*chatOf(w.alice, groupKey), notice.first()));
        QCOMPARE(w.server(kAliceID, w.groupConv(), seq), QStringLiteral("gone"));
        QVERIFY(!Deleting::idsIn(w.a, groupKey).contains(u"n1"_qs));
        QCOMPARE(w.hideNotes(w.a, groupKey), 1);
    }

    // A recall notice pushed to Bob counts only in its own chat and only from the message's sender
    // or the group's owner or an admin: anyone can post a notice naming any message ID.
    void recallNotices_data() {
        QTest::addColumn<QString>("target");    // g-carol, g-alice (group), d-alice, d-bob (direct)
        QTest::addColumn<QString>("from");      // the notice's sender
        QTest::addColumn<bool>("inGroup");      // the notice is posted to the group, else to the direct chat
        QTest::addColumn<bool>("dropped");
        QTest::newRow("a member recalls their own") << "g-carol" << kCarolID << true << true;
        QTest::newRow("the owner recalls a member's") << "g-carol" << kAliceID << true << true;
        QTest::newRow("a member names the owner's") << "g-alice" << kCarolID << true << false;
        QTest::newRow("a peer recalls their own") << "d-alice" << kAliceID << false << true;
        QTest::newRow("a peer names mine") << "d-bob" << kAliceID << false << false;
        QTest::newRow("posted to another chat") << "d-alice" << kAliceID << true << false;
    }
    void recallNotices() {
        QFETCH(QString, target);
        QFETCH(QString, from);
        QFETCH(bool, inGroup);
        QFETCH(bool, dropped);
        Deleting w;
        QVERIFY(w.start(true));
        w.b->setState([&] { ModelEdit::model(*w.b).putThread(Thread(w.groupID, true, QStringLiteral("Hikers"))); });
        w.put(kCarolID, {}, true, QStringLiteral("g-carol"));
        w.put(kAliceID, {}, true, QStringLiteral("g-alice"));
        w.put(kAliceID, kBobID, false, QStringLiteral("d-alice"));
        w.put(kBobID, kAliceID, false, QStringLiteral("d-bob"));
        await(w.b->history().pullHistory(true));
        const QString key = target.startsWith(u'g') ? w.groupKey : HomeSession::key(kAliceID, false);
        QVERIFY(Deleting::idsIn(w.b, key).contains(target));

        dev::MsgData notice;
        notice.sendID = from;
        notice.recvID = inGroup ? QString() : (from == kBobID ? kAliceID : kBobID);
        notice.groupID = inGroup ? w.groupID : QString();
        notice.clientMsgID = target;
        notice.sessionType = inGroup ? 3 : 1;
        notice.msgFrom = 100;
        notice.contentType = 2101;
        notice.content = QByteArrayLiteral("{}");
        notice.sendTime = ++w.at;
        dev::ImGatewayHub::of(w.srv.server()).push(notice);
        // A text pushed after it marks the notice as handled.
        dev::MsgData after;
        after.sendID = kAliceID;
        after.recvID = kBobID;
        after.clientMsgID = QStringLiteral("after");
        after.sessionType = 1;
        after.msgFrom = 100;
        after.contentType = 101;
        after.content = QByteArrayLiteral("{\"content\":\"after\"}");
        after.sendTime = ++w.at;
        dev::ImGatewayHub::of(w.srv.server()).push(after);
        QVERIFY(waitUntil([&] { return Deleting::idsIn(w.b, HomeSession::key(kAliceID, false)).contains(u"after"_qs); }));
        QCOMPARE(!Deleting::idsIn(w.b, key).contains(target), dropped);
        // Nothing of another chat goes with it.
        for (const QString& other : {u"g-carol"_qs, u"g-alice"_qs, u"d-alice"_qs, u"d-bob"_qs})
            if (other != target)
                QVERIFY(Deleting::idsIn(w.b, other.startsWith(u'g') ? w.groupKey : HomeSession::key(kAliceID, false)).contains(other));
    }

    // The same through a history pull: Carol's recall of her own goes; a recall she stored
    // naming a message of Alice's (one Bob holds from before any pull) leaves it.
    void pulledRecalls() {
        Deleting w;
        QVERIFY(w.start(true));
        w.b->setState([&] {
            ModelEdit::model(*w.b).putThread(Thread(w.groupID, true, QStringLiteral("Hikers")));
            w.b->inbound().stage(TextMessage({.clientMsgID = "g-old", .sendID = kAliceID, .text = "old", .sendTime = 5, .groupID = w.groupID}),
                       false);
        });
        const qint64 seq = w.put(kCarolID, {}, true, QStringLiteral("g-carol"));
        await(w.b->history().pullHistory(true));
        QCOMPARE(Deleting::idsIn(w.b, w.groupKey), (QStringList{"g-old", "g-carol"}));
        dev::MsgData forged;
        forged.sendID = kCarolID;
        forged.groupID = w.groupID;
        forged.clientMsgID = QStringLiteral("g-old");
        forged.sessionType = 3;
        forged.msgFrom = 100;
        forged.contentType = 2101;
        forged.content = QByteArrayLiteral("{}");
        forged.sendTime = ++w.at;
        w.store().send(forged);
        w.store().revoke(w.groupConv(), seq, kCarolID);
        await(w.b->history().pullHistory(true));
        QCOMPARE(Deleting::idsIn(w.b, w.groupKey), QStringList{"g-old"});
    }
};

QZ_TEST(HomeDeleteTest)
#include "home_delete_test.moc"
