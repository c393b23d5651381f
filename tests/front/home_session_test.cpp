// HomeSessions of the seeded accounts against the backend: live and pulled messages, dismissed
// chats, @me, group hide notes and their rights, wipes, reused client IDs, call signals and the
// session's retirement (the chats box's own tests are in home_store_test.cpp).

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/read_marks.h"
#include "front/composer.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/inbound.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "chat/text_sending.h"
#include "../chat/chat_fixture.h"
#include "home_fixture.h"
#include "im_store.h"
#include "server/chat_box_store.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

TextMessage send(Account& from, const QString& text, SendTextOptions options) {
    return await(from.session->gateway().sendText(text, std::move(options)));
}

// Waits until the account's chat under key holds a message with that client ID.
bool arrives(Account& a, const QString& key, const QString& id) {
    return waitUntil([&] {
        const Thread* t = chatOf(a, key);
        return t && ChatModel::indexOfId(*t, id) >= 0;
    });
}

QString hideNote(const QStringList& ids, const QList<qint64>& seqs) {
    nlohmann::ordered_json j = {{"ids", nlohmann::ordered_json::array()}, {"seqs", nlohmann::ordered_json::array()}};
    for (const QString& id : ids) j["ids"].push_back(id.toStdString());
    for (qint64 s : seqs) j["seqs"].push_back(s);
    return dumpJson(j);
}
} // namespace

class HomeSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // alice writes, bob's session stages it live with the server's seq, counted at once: one
    // alert, the box written once the turn ends; the same message pulled again afterwards stays
    // one message.
    void liveMessageThenPullKeepsOne() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(bob));
        int changes = 0;
        QObject::connect(bob.session.get(), &HomeSession::changed, bob.session.get(), [&] { ++changes; });
        const TextMessage sent = send(alice, QStringLiteral("你好 bob"), {.recvUserID = kBobID});
        QVERIFY(arrives(bob, "u:" + kAliceID, sent.clientMsgID()));
        Thread* chat = chatOf(bob, "u:" + kAliceID);
        // The push carries the server's seq: it counts as unread at once.
        QVERIFY(chat->messages()[0].seq() > 0);
        QCOMPARE(chat->unread(), 1);
        QVERIFY(!chat->hidden());
        QCOMPARE(bob.alerts.size(), 1);
        QCOMPARE(std::get<0>(bob.alerts[0]), "u:" + kAliceID);
        QVERIFY(waitUntil([&] { return readThreadsText(kBobID).contains(sent.clientMsgID()); }));
        QCOMPARE(changes, 1);

        const ChatHistory history = await(bob.session->social().recentMessages());
        bool pulled = false;
        for (const TextMessage& m : history.messages)
            if (m.clientMsgID() == sent.clientMsgID()) {
                pulled = true;
                QVERIFY(!bob.session->inbound().stage(m, false));
            }
        QVERIFY(pulled);
        QCOMPARE(chat->messages().size(), 1);
        QCOMPARE(chat->unread(), 1);
        QCOMPARE(chat->messages()[0].text(), QStringLiteral("你好 bob"));
    }

    // The sender's own pending copy becomes the acknowledged one.
    void pendingSendSettles() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        QVERIFY(w.connect(alice));
        const QString id = QStringLiteral("local-1");
        const TextMessage pending({.clientMsgID = id, .sendID = kAliceID, .recvID = kBobID, .text = "hi",
                                   .sendTime = Clock::now(), .localStatus = "pending"});
        QVERIFY(alice.session->inbound().stage(pending, false));
        const TextMessage echo = send(alice, QStringLiteral("hi"), {.recvUserID = kBobID, .clientMsgID = id});
        alice.session->inbound().stage(echo, false);
        const ChatHistory history = await(alice.session->social().recentMessages());
        for (const TextMessage& m : history.messages) alice.session->inbound().stage(m, false);
        const Thread* chat = chatOf(alice, "u:" + kBobID);
        QCOMPARE(chat->messages().size(), 1);
        QCOMPARE(chat->messages()[0].localStatus(), QString());
        QVERIFY(chat->messages()[0].seq() > 0);
    }

    // An edited message keeps its correction when a later copy of the message itself arrives
    // (its acknowledged copy with a seq, a pulled page, a push).
    void editOutlivesALaterCopy_data() {
        QTest::addColumn<bool>("live");
        QTest::newRow("pulled") << false;
        QTest::newRow("pushed") << true;
    }
    void editOutlivesALaterCopy() {
        QFETCH(bool, live);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        const qint64 t = Clock::now();
        const TextMessage first({.clientMsgID = "m1", .sendID = kAliceID, .recvID = kBobID, .text = "see you at 8", .sendTime = t});
        QVERIFY(alice.session->inbound().stage(first, false));
        alice.session->inbound().stage(TextMessage({.clientMsgID = "e1", .sendID = kAliceID, .recvID = kBobID,
                                          .text = ServiceMessages::editBody("m1", "see you at 9"), .sendTime = t + 1,
                                          .serviceKind = "edit"}),
                             false);
        const Thread* chat = chatOf(alice, "u:" + kBobID);
        QCOMPARE(chat->messages()[ChatModel::indexOfId(*chat, "m1")].text(), QStringLiteral("see you at 9"));
        TextMessageFields acked = first.fields();
        acked.seq = 7;
        alice.session->inbound().stage(TextMessage(std::move(acked)), live);
        QCOMPARE(chat->messages()[ChatModel::indexOfId(*chat, "m1")].text(), QStringLiteral("see you at 9"));
        QCOMPARE(chat->messages()[ChatModel::indexOfId(*chat, "m1")].seq(), 7);
    }

    // A chat the user removed comes back only for a newer message from the other side that
    // arrives live.
    void dismissedChatBackOnlyLive_data() {
        QTest::addColumn<bool>("live");
        QTest::addColumn<bool>("older");
        QTest::addColumn<bool>("back");
        QTest::newRow("live newer") << true << false << true;
        QTest::newRow("pulled newer") << false << false << false;
        QTest::newRow("live older") << true << true << false;
    }
    void dismissedChatBackOnlyLive() {
        QFETCH(bool, live);
        QFETCH(bool, older);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        bob.session->people().setFriendsForTest(bob.session->people().friends() + QList<Person>{Person{.userID = kAliceID}});
        Thread& chat = ModelEdit::model(*bob.session).putThread(Thread(kAliceID, false, QStringLiteral("alice")));
        chat.setDismissedAt(Clock::now());
        chat.setHidden(true);
        const qint64 at = older ? Clock::now() - 5000 : Clock::now() + 5000;
        const bool staged = bob.session->inbound().stage(
            TextMessage({.clientMsgID = "m", .sendID = kAliceID, .recvID = kBobID, .text = "hi", .sendTime = at, .seq = 4}), live);
        QFETCH(bool, back);
        QCOMPARE(staged, back);
        QCOMPARE(chat.hidden(), !back);
        QCOMPARE(chat.dismissedAt() == 0, back);
        QCOMPARE(chat.messages().size(), 1);
    }

    // Who may take a hide note's messages away in a group: the owner, an admin only where the
    // group lets admins clear; nobody else. The note's server-side deletion follows the same rule.
    void groupHideNoteRights_data() {
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("bobAdmin");
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("removed");
        QTest::newRow("member") << "carol" << false << "owner" << false;
        QTest::newRow("admin, owner clears") << "bob" << true << "owner" << false;
        QTest::newRow("admin, admins clear") << "bob" << true << "admin" << true;
        QTest::newRow("plain member bob") << "bob" << false << "admin" << false;
        QTest::newRow("owner") << "alice" << false << "owner" << true;
    }
    void groupHideNoteRights() {
        QFETCH(QString, sender);
        QFETCH(bool, bobAdmin);
        QFETCH(QString, policy);
        QFETCH(bool, removed);
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        Account& carol = w.open(demo::kCarol);
        for (Account* a : {&alice, &bob, &carol}) QVERIFY(w.connect(*a));
        SocialApi& owner = alice.session->social();
        GroupRoom room = await(owner.createGroup({kBobID, kCarolID}, QStringLiteral("读书会")));
        if (bobAdmin) await(owner.setMemberRole(room.groupID, kBobID, true));
        room = room.copyWith({.clearPolicy = policy});
        await(owner.saveGroupPrefs(room));
        // The receiver is someone other than the sender; it knows the group but not its members.
        Account& sending = sender == "alice" ? alice : sender == "bob" ? bob : carol;
        Account& receiving = sender == "alice" ? bob : alice;
        receiving.session->groups().applyReload(receiving.session->groups().groups() + QList<GroupRoom>{room});
        const QString key = "g:" + room.groupID;

        const TextMessage target = send(carol, QStringLiteral("to hide"), {.groupID = room.groupID});
        QVERIFY(arrives(receiving, key, target.clientMsgID()));
        // Every member allowed to follow the note deletes for itself: count the receiver's own.
        const QString receiver = receiving.session->session().userID;
        const auto deletesBy = [&w, &receiver] {
            int n = 0;
            for (const auto& r : w.srv->requestsTo(QStringLiteral("/api/msg/delete_msgs"))) n += r.userID == receiver;
            return n;
        };
        const int deletes = deletesBy();
        // The note pairs the ID with its seq on the server.
        const auto stored = dev::ImStore::of(w.srv.server())
                                .messageByClientID(dev::ImStore::groupConversationID(room.groupID), target.clientMsgID());
        QVERIFY(stored && stored->seq > 0);
        const qint64 seq = stored->seq;
        const TextMessage note = send(sending, hideNote({target.clientMsgID()}, {seq}),
                                      {.groupID = room.groupID, .serviceKind = "hide"});
        if (removed) {
            QVERIFY(waitUntil([&] { return ChatModel::indexOfId(*chatOf(receiving, key), target.clientMsgID()) < 0; }));
            QVERIFY(waitUntil([&] { return deletesBy() == deletes + 1; }));
            QVERIFY(ChatModel::indexOfId(*chatOf(receiving, key), note.clientMsgID()) >= 0);
        } else {
            // The member list was loaded to decide; then nothing happened.
            QVERIFY(waitUntil([&] { return receiving.session->groups().rosters().contains(room.groupID); }));
            QTest::qWait(50);
            QVERIFY(ChatModel::indexOfId(*chatOf(receiving, key), target.clientMsgID()) >= 0);
            QVERIFY(ChatModel::indexOfId(*chatOf(receiving, key), note.clientMsgID()) < 0);
            QCOMPARE(deletesBy(), deletes);
        }
    }

    // The owner's hide note while the member list cannot be loaded: it waits, and the next load
    // of that group's members (opening the group) applies it.
    void groupHideNoteWaitsOutAFailedMemberList() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        Account& carol = w.open(demo::kCarol);
        for (Account* a : {&alice, &bob, &carol}) QVERIFY(w.connect(*a));
        const QString lists = QStringLiteral("/api/group/get_group_member_list");
        w.srv->setFault(lists, dev::Fault::error(500));
        GroupRoom room = await(alice.session->social().createGroup({kBobID, kCarolID}, QStringLiteral("读书会")));
        // Bob knows the group but not who owns it or its members.
        room.ownerUserID.clear();
        bob.session->groups().applyReload(bob.session->groups().groups() + QList<GroupRoom>{room});
        const QString key = "g:" + room.groupID;
        const TextMessage target = send(carol, QStringLiteral("to hide"), {.groupID = room.groupID});
        QVERIFY(arrives(bob, key, target.clientMsgID()));
        const auto stored = dev::ImStore::of(w.srv.server())
                                .messageByClientID(dev::ImStore::groupConversationID(room.groupID), target.clientMsgID());
        QVERIFY(stored && stored->seq > 0);
        QTest::qWait(100);
        const int asked = w.requestsTo("/api/group/get_group_member_list");
        send(alice, hideNote({target.clientMsgID()}, {stored->seq}), {.groupID = room.groupID, .serviceKind = "hide"});
        // Bob (and Carol) asked for the member list and were refused.
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/group/get_group_member_list") >= asked + 2; }));
        QTest::qWait(50);
        QVERIFY(!bob.session->groups().rosters().contains(room.groupID));
        QVERIFY(ChatModel::indexOfId(*chatOf(bob, key), target.clientMsgID()) >= 0);
        w.srv->clearFault(lists);
        // Opening the group loads its members: the waiting note takes effect.
        bob.session->nav().openThread(*chatOf(bob, key));
        QVERIFY(waitUntil([&] { return ChatModel::indexOfId(*chatOf(bob, key), target.clientMsgID()) < 0; }));
        QVERIFY(bob.session->groups().rosters().contains(room.groupID));
    }

    // In a direct chat either side may hide; the receiver also deletes the seqs for itself.
    void directHideNoteFromPeer() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        QVERIFY(w.connect(alice));
        QVERIFY(w.connect(bob));
        const TextMessage sent = send(bob, QStringLiteral("bob's"), {.recvUserID = kAliceID});
        // Held with the seq the server gave it, which the note pairs with its ID.
        const auto stored = dev::ImStore::of(w.srv.server())
                                .messageByClientID(dev::ImStore::singleConversationID(kAliceID, kBobID), sent.clientMsgID());
        QVERIFY(stored && stored->seq > 0);
        TextMessageFields f{.clientMsgID = sent.clientMsgID(), .sendID = kBobID, .recvID = kAliceID, .text = sent.text(),
                            .sendTime = sent.sendTime(), .seq = stored->seq};
        const TextMessage mine(f);
        bob.session->inbound().stage(mine, false);
        const TextMessage note = send(alice, hideNote({mine.clientMsgID()}, {mine.seq()}),
                                      {.recvUserID = kBobID, .serviceKind = "hide"});
        QVERIFY(arrives(bob, "u:" + kAliceID, note.clientMsgID()));
        QVERIFY(ChatModel::indexOfId(*chatOf(bob, "u:" + kAliceID), mine.clientMsgID()) < 0);
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/delete_msgs") == 1; }));
        // Pulled again later, the hidden message stays away.
        bob.session->inbound().stage(mine, false);
        QVERIFY(ChatModel::indexOfId(*chatOf(bob, "u:" + kAliceID), mine.clientMsgID()) < 0);
    }

    // A wipe dated a day ahead counts as now: messages sent after it are still kept. The peer's
    // live wipe also clears the conversation on the server for me.
    void wipeAheadIsCapped() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        bob.session->people().setFriendsForTest(bob.session->people().friends() + QList<Person>{Person{.userID = kAliceID}});
        const qint64 now = Clock::now();
        bob.session->inbound().onGatewayMessage(TextMessage({.clientMsgID = "w", .sendID = kAliceID, .recvID = kBobID,
                                                   .text = storeL(QStringLiteral("清空了聊天记录")), .sendTime = now + 86400000,
                                                   .serviceKind = "wipe"}));
        Thread* chat = chatOf(bob, "u:" + kAliceID);
        QCOMPARE(chat->wipeAt(), now);
        QVERIFY(chat->messages().isEmpty());
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/msg/clear_conversation_msg") == 1; }));
        w.clock->advance(1000);
        bob.session->inbound().onGatewayMessage(TextMessage({.clientMsgID = "after", .sendID = kAliceID, .recvID = kBobID,
                                                   .text = "still here", .sendTime = Clock::now(), .seq = 3}));
        QCOMPARE(idsOf(chat->messages()), QStringList{"after"});
        QVERIFY(!chat->hidden());
        // An older message pulled later stays dropped.
        QVERIFY(!bob.session->inbound().stage(TextMessage({.clientMsgID = "old", .sendID = kAliceID, .recvID = kBobID,
                                                 .text = "old", .sendTime = now - 1, .seq = 1}),
                                    false));
    }

    // A client ID proves nothing: another member's message with a kept message's ID is dropped.
    void reusedClientIdIsDropped() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        const TextMessage real = gm("g1", "same", Clock::now(), kAliceID, "real", 5);
        QVERIFY(bob.session->inbound().stage(real, true));
        QVERIFY(!bob.session->inbound().stage(gm("g1", "same", Clock::now() + 1, kCarolID, "forged", 6), true));
        const Thread* chat = chatOf(bob, "g:g1");
        QCOMPARE(chat->messages().size(), 1);
        QCOMPARE(chat->messages()[0].text(), QStringLiteral("real"));
        QCOMPARE(chat->messages()[0].sendID(), kAliceID);
        // The true sender's second copy still merges.
        QVERIFY(!bob.session->inbound().stage(gm("g1", "same", Clock::now(), kAliceID, "real", 5).copyWith({.senderName = QStringLiteral("Alice")}), false));
        QCOMPARE(chat->messages()[0].senderName(), QStringLiteral("Alice"));
    }

    // A live reaction pops its chip only where it shows: on a message the chat keeps, and not
    // when its sender takes it back with the same emoji again.
    void liveReactionMarksOnlyWhatShows() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        QVERIFY(bob.session->inbound().stage(gm("g1", "m1", Clock::now(), kAliceID, "hello", 5), true));
        int n = 0;
        const auto react = [&](const QString& target, const QString& emoji, bool live) {
            const nlohmann::ordered_json j = {{"target", target.toStdString()}, {"emoji", emoji.toStdString()}};
            const int i = ++n;
            bob.session->inbound().stage(gm("g1", QStringLiteral("r%1").arg(i), Clock::now() + i, kAliceID, dumpJson(j), 0, QStringLiteral("react")), live);
        };
        const ChatModel& model = bob.session->model();
        react(QStringLiteral("nowhere"), QStringLiteral("👍"), true);
        QCOMPARE(model.lastReaction(), QString());
        react(QStringLiteral("m1"), QStringLiteral("👍"), false);
        QCOMPARE(model.lastReaction(), QString());
        react(QStringLiteral("m1"), QStringLiteral("🎉"), true);
        QCOMPARE(model.lastReaction(), QStringLiteral("m1|🎉"));
        const qint64 at = model.lastReactionAt();
        QVERIFY(at > 0);
        // Taken back: the chip is gone, nothing pops.
        w.clock->advance(10);
        react(QStringLiteral("m1"), QStringLiteral("🎉"), true);
        QCOMPARE(model.lastReactionAt(), at);
    }

    // A call signal reaches the call session only when its sender produced it: from is the
    // message's sender (only a ringing or busy reply keeps the invite's parties the other way round).
    void callSignalParties_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("inGroup");
        QTest::addColumn<bool>("handled");
        QTest::newRow("invite") << "invite" << kAliceID << kBobID << false << true;
        QTest::newRow("ringing reply form") << "ringing" << kBobID << kAliceID << false << true;
        QTest::newRow("busy reply form") << "busy" << kBobID << kAliceID << false << true;
        QTest::newRow("invite posing as my device") << "invite" << kBobID << kAliceID << false << false;
        QTest::newRow("accept posing as my device") << "accept" << kBobID << kAliceID << false << false;
        QTest::newRow("hangup posing as my device") << "hangup" << kBobID << kAliceID << false << false;
        QTest::newRow("names a third party") << "invite" << kCarolID << kBobID << false << false;
        QTest::newRow("names me twice") << "invite" << kBobID << kBobID << false << false;
        QTest::newRow("in a group") << "invite" << kAliceID << kBobID << true << false;
    }
    void callSignalParties() {
        QFETCH(QString, action);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, inGroup);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        TextMessageFields f{.clientMsgID = "call-" + action + "-k-" + kAliceID, .sendID = kAliceID, .recvID = kBobID,
                            .text = callText(action, "k", 0, from, to), .sendTime = Clock::now(), .serviceKind = "call"};
        if (inGroup) f.groupID = QStringLiteral("g1");
        bob.session->inbound().onGatewayMessage(TextMessage(f));
        QFETCH(bool, handled);
        QCOMPARE(bob.calls.size(), handled ? 1 : 0);
        if (handled) QCOMPARE(bob.calls[0].callID, QStringLiteral("k"));
        QVERIFY(bob.alerts.isEmpty());  // a call never alertPrefs().alerts() here
    }

    void atMeOnceInGroups() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        bob.session->account().setMyNameForTest(QStringLiteral("Bob"));
        QVERIFY(bob.session->inbound().stage(gm("g1", "a", Clock::now(), kAliceID, "@Bob 看", 3), true));
        bob.session->inbound().stage(gm("g1", "a", Clock::now(), kAliceID, "@Bob 看", 3), true);
        TextMessageFields other = gm("g1", "b", Clock::now(), kAliceID, "@Bob 看", 4).fields();
        other.mentions = MentionMap{{kCarolID, "Carol"}};
        bob.session->inbound().stage(TextMessage(other), true);
        // Pulled and already read: no @me.
        Thread* chat = chatOf(bob, "g:g1");
        ReadMarks::takeCount(*chat, chat->unread(), 10);
        bob.session->inbound().stage(gm("g1", "c", Clock::now(), kAliceID, "@Bob old", 5), false);
        QCOMPARE(chat->mentions(), QStringList{"a"});
        QVERIFY(bob.session->model().needReload());  // a group not known yet
    }

    void leftGroupsAndErasedPeersStayOut() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        ModelEdit::model(*bob.session).leaveGroup(QStringLiteral("g1"));
        ModelEdit::model(*bob.session).markErased(kCarolID);
        for (bool live : {true, false}) {
            QVERIFY(!bob.session->inbound().stage(gm("g1", "x", 1, kAliceID), live));
            QVERIFY(!bob.session->inbound().stage(TextMessage({.clientMsgID = "y", .sendID = kCarolID, .recvID = kBobID, .text = "y",
                                                     .sendTime = 1}),
                                        live));
        }
        QCOMPARE(bob.session->model().threads().size(), 0);
    }

    void revokeDropsAndClearsTheReply() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        const TextMessage m({.clientMsgID = "r1", .sendID = kAliceID, .recvID = kBobID, .text = "x", .sendTime = 5, .seq = 1});
        bob.session->inbound().stage(m, true);
        bob.session->composer().startReply(m);
        bob.session->inbound().revoked(RevokeNotice{QStringLiteral("r1"), kAliceID, kBobID, {}});
        QVERIFY(chatOf(bob, "u:" + kAliceID)->messages().isEmpty());
        QVERIFY(!bob.session->composer().replyTo());
    }

    // The page that owns a session goes first: the session lives on, unshown, until its link is
    // shut (as the page's child it went with the page while the gateway was still closing).
    void retiredSessionOutlivesItsOwner_data() {
        QTest::addColumn<bool>("online");
        QTest::newRow("dialing") << false;
        QTest::newRow("online") << true;
    }
    void retiredSessionOutlivesItsOwner() {
        QFETCH(bool, online);
        SessionWorld w;
        FakeView view;
        auto* owner = new QObject;
        QPointer<HomeSession> s = new HomeSession(w.sessionOf(demo::kBob), &view, owner);
        detachTask(s->start());
        if (online) QVERIFY(waitUntil([&] { return s->gateway().isAlive(); }));
        HomeSession::retire(s);
        delete owner;
        QVERIFY(s);
        QVERIFY(!s->mounted());
        QVERIFY(waitUntil([&] { return s.isNull(); }));
    }
};

QZ_TEST(HomeSessionTest)
#include "home_session_test.moc"
