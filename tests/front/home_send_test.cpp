// Sending text from the session against the backend's real gateway, on the fake clock: pending
// entries and how they settle, chunks, refusals and resends, block notes, corrections, pasted
// invite cards, typing signals and the bodies of service messages.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "front/message_actions.h"
#include "front/composer.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_history.h"
#include "chat/inbound.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "chat/text_sending.h"
#include "../chat/chat_fixture.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "kit/kx_style_text.h"
#include "send_fixture.h"
#include "server/channel_api.h"
#include "server/channel_api_records.h"
#include "server/invite_api.h"
#include "server/local_store.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
QString kindOf(const std::optional<QString>& note) { return note.value_or(QStringLiteral("-")); }

// 4,000 texts between Alice and Bob stored straight in the backend, one a second from firstAt.
void storeTexts(dev::ImStore& store, const QString& prefix, qint64 firstAt) {
    for (int i = 0; i < 4000; ++i) {
        dev::MsgData m;
        m.sendID = i % 2 ? kAliceID : kBobID;
        m.recvID = i % 2 ? kBobID : kAliceID;
        m.clientMsgID = prefix + QStringLiteral("-%1").arg(i);
        m.senderPlatformID = 5;
        m.sessionType = 1;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QStringLiteral("{\"content\":\"%1\"}").arg(i).toUtf8();
        m.sendTime = firstAt + i * 1000;
        store.send(m);
    }
}
} // namespace

class HomeSendTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The entry shows at once as pending with its own ID, time and name, then becomes the
    // gateway's copy under the same ID, then the server's with a seq; Bob gets it once.
    void textShowsPendingThenSettles() {
        Sending w;
        QVERIFY(w.start());
        w.type(QStringLiteral("  hello bob \n"));
        auto done = started(w.a->composer().send());
        // Before any event was handled: shown, composer empty.
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        const TextMessage pending = w.mine(w.bobKey).first();
        QCOMPARE(pending.localStatus(), kPending);
        QCOMPARE(pending.text(), QStringLiteral("hello bob"));
        QCOMPARE(pending.recvID(), kBobID);
        QCOMPARE(pending.senderName(), QStringLiteral("Alice"));
        QCOMPARE(pending.sendTime(), w.clock->now());
        QVERIFY(pending.clientMsgID().startsWith(QStringLiteral("m") + QString::number(w.clock->now() * 1000).left(13)));
        QVERIFY(pending.clientMsgID().endsWith(u'0'));
        QVERIFY(w.a->composer().text().isEmpty());
        QVERIFY(w.chat(w.alice, w.bobKey).draft().isEmpty());

        QVERIFY(waitUntil([&] { return *done; }));
        QVERIFY(waitUntil([&] { return w.mine(w.bobKey).size() == 1 && w.mine(w.bobKey).first().seq() > 0; }));
        const TextMessage settled = w.mine(w.bobKey).first();
        QCOMPARE(settled.clientMsgID(), pending.clientMsgID());
        QCOMPARE(settled.localStatus(), QString());
        QVERIFY(waitUntil([&] { return w.atBob(HomeSession::key(kAliceID, false)) == QStringList{"hello bob"}; }));
        QVERIFY(w.alice.view.toasts.isEmpty());
    }

    // 4,096 units go as one message, 4,097 as two, the second shown only once the first settled;
    // a reply quotes on the first chunk only; every chunk carries only its own mentions.
    void chunks_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("count");
        QTest::newRow("4096") << 4096 << 1;
        QTest::newRow("4097") << 4097 << 2;
    }
    void chunks() {
        QFETCH(int, length);
        QFETCH(int, count);
        Sending w;
        QVERIFY(w.start());
        w.hub().delayAcks(1000);
        w.type(QString(length, u'x'));
        auto done = started(w.a->composer().send());
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        QCOMPARE(w.mine(w.bobKey).first().text().size(), 4096);
        QTest::qWait(50);
        QCOMPARE(w.mine(w.bobKey).size(), 1);   // the acknowledgement waits on the clock
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        QCOMPARE(w.mine(w.bobKey).size(), count);
        for (const TextMessage& m : w.mine(w.bobKey)) QCOMPARE(m.localStatus(), QString());
        QVERIFY(waitUntil([&] { return w.atBob(HomeSession::key(kAliceID, false)).size() == count; }));
    }

    void longReplyInAGroup() {
        Sending w;
        QVERIFY(w.startGroup());
        const TextMessage replied({.clientMsgID = QStringLiteral("b-1"), .sendID = kBobID, .text = QStringLiteral("where?"),
                                   .sendTime = w.clock->now() - 10, .groupID = w.groupID, .senderName = QStringLiteral("Bob")});
        w.a->setState([&] {
            w.a->inbound().stage(replied, false);
            w.a->composer().startReply(replied);
        });
        const QString text = QStringLiteral("@Bob ") + QString(3000, u'a') + QStringLiteral(" ") + QString(1500, u'b') +
                             QStringLiteral(" @Carol ok");
        w.type(text);
        auto done = started(w.a->composer().send());
        QVERIFY(!w.a->composer().replyTo());
        QVERIFY(waitUntil([&] { return *done; }));
        const QList<TextMessage> sent = w.mine(w.groupKey);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].quoteMsgID(), QStringLiteral("b-1"));
        QCOMPARE(sent[0].quoteName(), QStringLiteral("Bob"));
        QCOMPARE(sent[0].quoteText(), QStringLiteral("where?"));
        QCOMPARE(sent[1].quoteMsgID(), QString());
        QCOMPARE(sent[1].quoteName(), QString());
        QCOMPARE(sent[0].mentions().keys(), QStringList{kBobID});
        QCOMPARE(sent[1].mentions().keys(), QStringList{kCarolID});
        QVERIFY(sent[1].text().endsWith(QStringLiteral("@Carol ok")));
    }

    // Every way a send fails: what the entry, the toasts, the composer and the next send show.
    void failures_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        QTest::addColumn<bool>("kept");   // the text stays in the composer (nothing was sent)
        QTest::newRow("ack dropped, history has it") << "dropAck" << "" << "" << false;
        QTest::newRow("lost, history lacks it") << "swallow" << kFailed << "" << false;
        QTest::newRow("link closed") << "closed" << kFailed << "" << false;
        QTest::newRow("blocked by Bob") << "blocked" << kFailed << "您已被加入黑名单，不能发送消息" << false;
        QTest::newRow("restriction") << "restricted" << kFailed << "账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 > 版本信息」里）。"
                                     << false;
        QTest::newRow("Carol, no friend") << "carol" << "" << "先成为好友才能发消息" << true;
        QTest::newRow("I blocked Bob") << "iBlocked" << "" << "对方在您的黑名单中，不能发送消息" << true;
    }
    void failures() {
        QFETCH(QString, how);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        QFETCH(bool, kept);
        Sending w;
        QVERIFY(w.start());
        QString key = w.bobKey;
        // Counted generously: presence signals of the sessions go through the same sends.
        if (how == u"dropAck") w.hub().dropAcks(100);
        if (how == u"swallow") w.hub().swallowSends(100);
        if (how == u"closed") await(w.a->gateway().close());
        if (how == u"blocked") await(w.bob.session->social().block(kAliceID));
        if (how == u"restricted") refuseText(w.hub(), "are you there", 1002, QStringLiteral("qzaccountmuted"));
        if (how == u"iBlocked") w.a->setState([&] { w.a->people().setBlockedForTest(w.a->people().blocked() + QSet<QString>{kBobID}); });
        if (how == u"carol") {
            key = HomeSession::key(kCarolID, false);
            w.a->setState([&] { ModelEdit::model(*w.a).putThread(Thread(kCarolID, false, QStringLiteral("Carol"))); });
            Sending::openAt(w.alice, key);
        }
        const int standings = w.requestsTo("/svc/account/state");
        w.type(QStringLiteral("are you there"));
        auto done = started(w.a->composer().send());
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        // A restriction may mean my account's standing changed: it is asked for again.
        if (how == u"restricted") QVERIFY(waitUntil([&] { return w.requestsTo("/svc/account/state") > standings; }));
        const QList<TextMessage> sent = w.mine(key);
        if (kept) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(w.a->composer().text(), QStringLiteral("are you there"));
        } else {
            QCOMPARE(sent.size(), 1);
            QCOMPARE(sent.first().localStatus(), status);
            QVERIFY(w.a->composer().text().isEmpty());
        }
        QCOMPARE(w.alice.view.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (how == u"blocked") {
            // From now on the block note stops the send before anything goes out; the text stays.
            QVERIFY(w.a->people().blockers().contains(kBobID));
            w.type(QStringLiteral("hello?"));
            await(w.a->composer().send());
            QCOMPARE(w.mine(key).size(), 1);
            QCOMPARE(w.a->composer().text(), QStringLiteral("hello?"));
            QCOMPARE(w.alice.view.toasts.last(), QStringLiteral("您已被加入黑名单，不能发送消息"));
            QVERIFY(w.atBob(HomeSession::key(kAliceID, false)).isEmpty());
        }
    }

    // A confirmed resend settles the same entry, and Bob gets the text once; a declined one
    // sends nothing.
    void resendSettlesTheSameEntry() {
        Sending w;
        QVERIFY(w.start());
        refuseText(w.hub(), "one", 500);
        w.type(QStringLiteral("one"));
        await(w.a->composer().send());
        TextMessage failed = w.mine(w.bobKey).first();
        QCOMPARE(failed.localStatus(), kFailed);
        w.alice.view.answer = false;
        await(w.a->actions().retrySend(failed));
        QCOMPARE(w.mine(w.bobKey).first().localStatus(), kFailed);
        w.alice.view.answer = true;
        await(w.a->actions().retrySend(failed));
        QVERIFY(waitUntil([&] { return w.mine(w.bobKey).first().seq() > 0; }));
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        QCOMPARE(w.mine(w.bobKey).first().clientMsgID(), failed.clientMsgID());
        QCOMPARE(w.mine(w.bobKey).first().localStatus(), QString());
        QVERIFY(waitUntil([&] { return !w.atBob(HomeSession::key(kAliceID, false)).isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(w.atBob(HomeSession::key(kAliceID, false)), QStringList{"one"});
    }

    // Signed out while a long text goes out: the chunk on its way is failed after the restart
    // and resends; the chunks never shown are the chat's draft, not lost.
    void cutShortTextIsKept() {
        Sending w;
        QVERIFY(w.start());
        w.hub().delayAcks(60000);
        const QString text = QString(4000, u'a') + u'\n' + QString(4000, u'b') + u'\n' + QString(100, u'c');
        w.type(text);
        auto done = started(w.a->composer().send());
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        w.closeSession(w.alice);
        QVERIFY(waitUntil([&] { return *done; }));
        Account& again = w.open(demo::kAlice);
        Thread* chat = ModelEdit::model(*again.session).thread(w.bobKey);
        QVERIFY(chat);
        QCOMPARE(chat->draft(), QString(4000, u'b') + u'\n' + QString(100, u'c'));
        QCOMPARE(chat->messages().size(), 1);
        QCOMPARE(chat->messages().first().localStatus(), kPending);
        QCOMPARE(chat->messages().first().text(), QString(4000, u'a'));
        w.hub().delayAcks(0);
        QVERIFY(w.connect(again));
        // The server had stored it: the restart's settling finds its copy.
        await(again.session->sending().settleRestored());
        QVERIFY(chat->messages().first().seq() > 0);
        QCOMPARE(chat->messages().first().localStatus(), QString());
    }

    // Stopped while a text was on its way, after the server had stored it but before its answer
    // came: after the restart the entry is still pending (no resend offered) until the catch-up
    // brings the server's copy, or, when the chat moved on past the recent history since, until
    // the restart's settling finds it above the seq the chat held when it left (the newest seq and
    // one window). Either way it shows sent with its seq, and the server holds it once.
    void stoppedMidSendSettlesByTheServersCopy_data() {
        QTest::addColumn<int>("laterMessages");
        QTest::newRow("catch-up") << 0;
        QTest::newRow("beyond the recent history") << 60;
    }
    void stoppedMidSendSettlesByTheServersCopy() {
        QFETCH(int, laterMessages);
        TwoFriends w;
        QVERIFY(w.befriend());
        w.a->setState([&] { ModelEdit::model(*w.a).putThread(Thread(kBobID, false, QStringLiteral("Bob"))); });
        const QString bobKey = HomeSession::key(kBobID, false);
        const QString conversation = w.a->conversationOf(*w.a->model().thread(bobKey));
        for (int i = 0; i < 5; ++i) w.put(kBobID, kAliceID, false, QStringLiteral("b%1").arg(i));
        await(w.a->history().pullHistory(true));
        const qint64 before = w.store().maxSeq(conversation);
        TwoFriends::openAt(w.alice, bobKey);
        dev::ImGatewayHub::of(w.srv.server()).delayAcks(60000);
        const QString text = QStringLiteral("are you there");
        auto done = started(w.a->sending().sendText(bobKey, text, std::nullopt));
        QVERIFY(waitUntil([&] { return w.store().maxSeq(conversation) == before + 1; }));
        w.closeSession(w.alice);
        QVERIFY(waitUntil([&] { return *done; }));
        dev::ImGatewayHub::of(w.srv.server()).delayAcks(0);
        for (int i = 0; i < laterMessages; ++i) w.put(kBobID, kAliceID, false, QStringLiteral("later%1").arg(i));

        Account& again = w.open(demo::kAlice);
        Thread* chat = ModelEdit::model(*again.session).thread(bobKey);
        QVERIFY(chat);
        const auto entry = [&] {
            for (const TextMessage& m : chat->messages())
                if (m.text() == text) return m;
            return TextMessage();
        };
        const TextMessage kept = entry();
        QCOMPARE(kept.localStatus(), kPending);
        QCOMPARE(kept.copyFromSeq(), before + 1);
        QVERIFY(w.connect(again));
        await(again.session->history().pullHistory(true));
        if (laterMessages > 0) QCOMPARE(entry().localStatus(), kPending);   // not among the recent 50
        const int searches = w.requestsTo("/api/msg/newest_seq") + w.requestsTo("/api/msg/pull_msg_by_seq");
        await(again.session->sending().settleRestored());
        QCOMPARE(w.requestsTo("/api/msg/newest_seq") + w.requestsTo("/api/msg/pull_msg_by_seq") - searches, laterMessages > 0 ? 2 : 0);
        QCOMPARE(entry().clientMsgID(), kept.clientMsgID());
        QCOMPARE(entry().localStatus(), QString());
        QCOMPARE(entry().seq(), before + 1);
        // Nothing was sent again: the server still holds the one copy.
        QCOMPARE(w.store().maxSeq(conversation), before + 1 + laterMessages);
    }

    // After a restart, a pending entry the server never got becomes failed (a resend is offered)
    // once the settling found no copy; the resend sends it, once.
    void restoredPendingWithoutACopyFails() {
        Sending w;
        QVERIFY(w.start());
        const QString conversation = w.a->conversationOf(w.chat(w.alice, w.bobKey));
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const qint64 before = store.maxSeq(conversation);
        w.hub().swallowSends(1000);
        w.type(QStringLiteral("never arrived"));
        auto done = started(w.a->composer().send());
        QVERIFY(waitUntil([&] { return w.hub().receivedFrames().size() > 0 && w.mine(w.bobKey).size() == 1; }));
        QCOMPARE(w.mine(w.bobKey).first().localStatus(), kPending);
        w.closeSession(w.alice);
        QVERIFY(waitUntil([&] { return *done; }));
        w.hub().swallowSends(0);
        Account& again = w.open(demo::kAlice);
        Thread* chat = ModelEdit::model(*again.session).thread(w.bobKey);
        QVERIFY(chat);
        QCOMPARE(chat->messages().first().localStatus(), kPending);
        QVERIFY(w.connect(again));
        await(again.session->sending().settleRestored());
        const TextMessage failed = chat->messages().first();
        QCOMPARE(failed.localStatus(), kFailed);
        QVERIFY(!failed.sendRefused());
        again.session->setState([&] {
            again.session->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"))});
            ModelEdit::model(*again.session).setActiveKey(w.bobKey);
        });
        showOn(again, w.bobKey);
        await(again.session->actions().retrySend(failed));
        QVERIFY(waitUntil([&] { return chat->messages().first().seq() > 0; }));
        QCOMPARE(store.maxSeq(conversation), before + 1);
    }

    // A text the server never got (the link lost the frame): failed after its time-out; a resend
    // looks for it on the server, finds nothing and sends it, once.
    void resendOfALostTextSendsItOnce() {
        Sending w;
        QVERIFY(w.start());
        const QString conversation = w.a->conversationOf(w.chat(w.alice, w.bobKey));
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const qint64 before = store.maxSeq(conversation);
        // Every frame is lost until the text failed (signals too, which would count otherwise).
        w.hub().swallowSends(1000);
        w.type(QStringLiteral("lost"));
        auto done = started(w.a->composer().send());
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        w.hub().swallowSends(0);
        const TextMessage failed = w.mine(w.bobKey).first();
        QCOMPARE(failed.localStatus(), kFailed);
        QVERIFY(!failed.sendRefused());
        QCOMPARE(store.maxSeq(conversation), before);
        await(w.a->actions().retrySend(failed));
        QVERIFY(waitUntil([&] { return w.mine(w.bobKey).first().seq() > 0; }));
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        QCOMPARE(w.mine(w.bobKey).first().localStatus(), QString());
        QCOMPARE(store.maxSeq(conversation), before + 1);
    }

    // The acknowledgement comes only after the wait: the server stored the text at once. It
    // settles by the server's copy; nothing writes the frame a second time, so the server holds
    // it once and Bob gets it once.
    void ackPastTheWaitSettlesByTheServersCopy() {
        Sending w;
        QVERIFY(w.start());
        const QString conversation = w.a->conversationOf(w.chat(w.alice, w.bobKey));
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const qint64 before = store.maxSeq(conversation);
        w.hub().delayAcks(60000);
        w.type(QStringLiteral("late answer"));
        auto done = started(w.a->composer().send());
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        QCOMPARE(w.mine(w.bobKey).size(), 1);
        const TextMessage settled = w.mine(w.bobKey).first();
        QCOMPARE(settled.localStatus(), QString());
        QCOMPARE(settled.seq(), before + 1);
        QCOMPARE(store.maxSeq(conversation), before + 1);
        QVERIFY(waitUntil([&] { return !w.atBob(HomeSession::key(kAliceID, false)).isEmpty(); }));
        QTest::qWait(100);
        QCOMPARE(w.atBob(HomeSession::key(kAliceID, false)), QStringList{"late answer"});
    }

    // In a chat of 4,000 messages, the search for the server's copy of a failed text starts
    // above what the chat held when it left: the resend asks the newest seq and pulls one window
    // before it sends (the whole history, 80 a request, before). A frame never written is a
    // plain failure: its resend sends at once, with no search.
    void settlingSearchesOnlyAboveTheFloor_data() {
        QTest::addColumn<bool>("written");
        QTest::newRow("lost on the way") << true;
        QTest::newRow("never written") << false;
    }
    void settlingSearchesOnlyAboveTheFloor() {
        QFETCH(bool, written);
        Sending w;
        QVERIFY(w.start());
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        storeTexts(store, QStringLiteral("old"), w.clock->now() - 4000000);
        const QString conversation = w.a->conversationOf(w.chat(w.alice, w.bobKey));
        QCOMPARE(store.maxSeq(conversation), 4000);
        await(w.a->history().pullHistory(true));
        QVERIFY(w.chat(w.alice, w.bobKey).messages().size() >= 50);

        if (written) {
            w.hub().swallowSends(1000);
        } else {
            // The link is gone and does not come back within the wait.
            w.hub().setDown(true);
            w.hub().closeConnections(kAliceID);
            QVERIFY(waitUntil([&] { return !w.a->gateway().isAlive(); }));
        }
        w.type(QStringLiteral("lost"));
        auto done = started(w.a->composer().send());
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        const auto lost = [&] {
            QList<TextMessage> out;
            for (const TextMessage& m : w.mine(w.bobKey))
                if (m.text() == u"lost") out << m;
            return out;
        };
        QCOMPARE(lost().size(), 1);
        const TextMessage failed = lost().first();
        QCOMPARE(failed.localStatus(), kFailed);
        QCOMPARE(failed.sendRefused(), !written);
        QCOMPARE(store.maxSeq(conversation), 4000);
        w.hub().swallowSends(0);
        if (!written) {
            // Back: the link's own catch-up ends before the resend is counted.
            const int pulls = w.requestsTo("/api/msg/newest_seq");
            w.hub().setDown(false);
            w.a->gateway().wake();
            QVERIFY(driveUntil(*w.clock, [&] {
                return w.a->gateway().isAlive() && w.requestsTo("/api/msg/newest_seq") > pulls && !w.a->catchingUp();
            }));
        }

        const auto searches = [&] { return w.requestsTo("/api/msg/newest_seq") + w.requestsTo("/api/msg/pull_msg_by_seq"); };
        const int start = searches();
        int atStore = -1;
        // What Alice's app stores from the resend on, through the end of her session. The "here"
        // the link's catch-up tells Bob when it ends (his chat is on screen) may reach the server
        // only now: it is no copy of anything.
        QList<dev::MsgData> stored;
        // The connections end with the test's locals (the fixture's teardown runs the event loop).
        QObject scope;
        QObject::connect(&w.hub(), &dev::ImGatewayHub::messageStored, &scope, [&](const dev::MsgData& m) {
            if (m.clientMsgID == failed.clientMsgID()) atStore = searches();
            if (m.sendID == kAliceID && !(m.contentType == 113 && m.content.contains("\"presence\":\"here\""))) stored << m;
        });
        await(w.a->actions().retrySend(failed));
        QVERIFY(waitUntil([&] { return atStore >= 0; }));
        const int made = atStore - start;
        qInfo("requests before the resend went out: %d", made);
        QVERIFY2(made <= (written ? 2 : 0), qPrintable(QString::number(made)));
        QVERIFY(waitUntil([&] { return lost().size() == 1 && lost().first().seq() == 4001; }));
        QCOMPARE(store.maxSeq(conversation), 4001);
        // The text went out once: closing the session sends only the typing line's "left" notice
        // (no second copy of the resent text, whose seq would come after it).
        w.closeSession(w.alice);
        QCOMPARE(store.maxSeq(conversation), 4001);
        QStringList kinds;
        for (const dev::MsgData& m : stored) kinds << QStringLiteral("%1 %2").arg(m.contentType).arg(QString::fromUtf8(m.content));
        QCOMPARE(kinds, (QStringList{QStringLiteral("101 {\"content\":\"lost\"}"),
                                     QStringLiteral("113 {\"content\":\"%1\",\"presence\":\"left\"}").arg(kAliceID)}));
    }

    // A resend long after the failure: 4,000 messages came after it. The copy, if the server
    // ever stored one, came within the send's wait for its answer, so the search stops at the
    // first window that holds a message sent after that wait: the newest seq and one window (51
    // requests when it searched everything above the floor).
    void lateResendSearchesOnlyUpToTheWait() {
        Sending w;
        QVERIFY(w.start());
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const QString conversation = w.a->conversationOf(w.chat(w.alice, w.bobKey));
        const qint64 before = store.maxSeq(conversation);
        w.hub().swallowSends(1000);
        w.type(QStringLiteral("lost"));
        auto done = started(w.a->composer().send());
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        w.hub().swallowSends(0);
        const auto lost = [&] {
            for (const TextMessage& m : w.mine(w.bobKey))
                if (m.text() == u"lost") return m;
            return TextMessage();
        };
        QCOMPARE(lost().localStatus(), kFailed);
        QVERIFY(!lost().sendRefused());
        storeTexts(store, QStringLiteral("later"), w.clock->now() + 1000);
        QCOMPARE(store.maxSeq(conversation), before + 4000);

        const auto searches = [&] { return w.requestsTo("/api/msg/newest_seq") + w.requestsTo("/api/msg/pull_msg_by_seq"); };
        const int start = searches();
        int atStore = -1;
        QObject::connect(&w.hub(), &dev::ImGatewayHub::messageStored, &w.hub(), [&](const dev::MsgData& m) {
            if (m.clientMsgID == lost().clientMsgID()) atStore = searches();
        });
        await(w.a->actions().retrySend(lost()));
        QVERIFY(waitUntil([&] { return atStore >= 0; }));
        QVERIFY2(atStore - start <= 2, qPrintable(QString::number(atStore - start)));
        QVERIFY(waitUntil([&] { return lost().seq() == before + 4001; }));
        QCOMPARE(store.maxSeq(conversation), before + 4001);
    }

    // The first row that holds names why a chat cannot be written to.
    void blockNote_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("note");
        QTest::newRow("none") << "" << false << "-";
        QTest::newRow("me muted") << "muted" << false << "__muted";
        QTest::newRow("me muted, saved chat") << "muted saved" << false << "-";
        QTest::newRow("gone peer") << "gone" << false << "该账号已注销，不能再给他发消息";
        QTest::newRow("locked group") << "locked" << true << "系统错误，请联系客服";
        QTest::newRow("frozen group") << "frozen" << true << "这个群已被暂时封禁，暂时不能发言";
        QTest::newRow("muted in group") << "memberMuted" << true << "你已被禁言";
        QTest::newRow("all muted") << "allMuted" << true << "全员禁言中";
        QTest::newRow("all muted, I own it") << "allMuted owner" << true << "-";
        QTest::newRow("I blocked") << "blocked" << false << "对方在您的黑名单中，不能发送消息";
        QTest::newRow("blocked me") << "blocker" << false << "您已被加入黑名单，不能发送消息";
        QTest::newRow("blocked both ways") << "blocked blocker" << false << "对方在您的黑名单中，不能发送消息";
        QTest::newRow("group ignores blacklists") << "blocked blocker" << true << "-";
    }
    void blockNote() {
        QFETCH(QString, setup);
        QFETCH(bool, group);
        QFETCH(QString, note);
        FakeClock clock;
        StoreSandbox box;
        FakeView view;
        HomeSession s(Session{kAliceID, QStringLiteral("t"), {}, QStringLiteral("a@x")}, &view);
        const QStringList flags = setup.split(u' ', Qt::SkipEmptyParts);
        const QString id = flags.contains(u"saved") ? kAliceID : group ? QStringLiteral("g1") : kBobID;
        Thread chat(id, group, QStringLiteral("x"));
        if (flags.contains(u"muted")) s.account().applyStanding(AccountStanding{QStringLiteral("muted")});
        if (flags.contains(u"gone")) s.account().applyPeerStandings({{kBobID, AccountStanding{QStringLiteral("deleted")}}});
        if (flags.contains(u"locked")) s.account().applyGroupHolds({{id, GroupHold{.hold = QStringLiteral("locked")}}});
        if (flags.contains(u"frozen")) s.account().applyGroupHolds({{id, GroupHold{.hold = QStringLiteral("frozen")}}});
        if (flags.contains(u"blocked")) s.people().setBlockedForTest(s.people().blocked() + QSet<QString>{id});
        if (flags.contains(u"blocker")) s.people().setBlockersForTest(s.people().blockers() + QSet<QString>{id});
        GroupRoom room;
        room.groupID = id;
        room.ownerUserID = flags.contains(u"owner") ? kAliceID : kBobID;
        room.status = flags.contains(u"allMuted") ? 3 : 0;
        if (group) s.groups().applyReload({room});
        GroupMember me;
        me.userID = kAliceID;
        me.muteEndTime = flags.contains(u"memberMuted") ? clock.now() + 60000 : 0;
        s.groups().keepRoster(id, {me});
        if (note == u"__muted") note = AccountGuard::mutedNote(s.account().standing());
        QCOMPARE(kindOf(s.sending().blockNote(chat)), note);
    }

    void blockedText_data() {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        QTest::newRow("name") << "BlockedByPeer" << "你已经被对方拉黑";
        QTest::newRow("inside") << "send failed: blockedbypeer (1204)" << "你已经被对方拉黑";
        QTest::newRow("words") << "Blocked By Peer" << "你已经被对方拉黑";
        QTest::newRow("other") << "发送失败" << "发送失败";
        QTest::newRow("near miss") << "blocked peer" << "blocked peer";
    }
    void blockedText() {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(HomeSession::blockedText(in), out);
    }

    // Every body, byte for byte.
    void serviceBodies_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("expected");
        const QString l80 = QString(79, u'x') + QStringLiteral("置");
        QTest::newRow("edit") << ServiceMessages::editBody("m1", "新的 \"text\"") << QStringLiteral("{\"target\":\"m1\",\"text\":\"新的 \\\"text\\\"\"}");
        QTest::newRow("react") << ServiceMessages::reactBody("m1", "👍") << R"({"target":"m1","emoji":"👍"})";
        QTest::newRow("pin 80") << ServiceMessages::pinBody("m1", l80, "Bob", false, 42)
                                << QStringLiteral(R"({"id":"m1","text":"%1","name":"Bob","remove":false,"seq":42})").arg(l80);
        QTest::newRow("pin 81") << ServiceMessages::pinBody("m1", l80 + "y", "Bob", false, 42)
                                << QStringLiteral(R"({"id":"m1","text":"%1","name":"Bob","remove":false,"seq":42})").arg(l80);
        QTest::newRow("pin cut before an emoji") << ServiceMessages::pinBody("m1", QString(79, u'x') + "🎉", "B", false, 1)
                                                 << QStringLiteral(R"({"id":"m1","text":"%1","name":"B","remove":false,"seq":1})").arg(QString(79, u'x'));
        QTest::newRow("unpin") << ServiceMessages::pinBody("m1", "hi", "Bob", true, 42) << R"({"id":"m1","text":"hi","name":"Bob","remove":true,"seq":0})";
        QTest::newRow("hide") << ServiceMessages::hideBody({"a", "b", "c"}, {5, 0, 7}) << R"({"ids":["a","c"],"seqs":[5,7]})";
        QTest::newRow("ttl 7") << ServiceMessages::ttlBody(7, " Al ", "u1") << R"({"days":7,"name":" Al "})";
        QTest::newRow("ttl 3 is off") << ServiceMessages::ttlBody(3, "", "u1") << R"({"days":0,"name":"u1"})";
        QTest::newRow("wipe") << ServiceMessages::wipeBody() << "清空了聊天记录";
        QTest::newRow("pin notice") << ServiceMessages::pinNotice("  ", "午饭") << "有人 置顶了「午饭」";
        QTest::newRow("cleared") << ServiceMessages::clearedNotice(" Al ") << "Al 清空了聊天记录";
        QTest::newRow("auto-delete week") << ServiceMessages::autoDeleteNotice("Al", 7) << "Al 设置了 1 周后自动清理聊天记录";
        QTest::newRow("auto-delete off") << ServiceMessages::autoDeleteNotice("", 0) << "有人 关闭了自动清理聊天记录";
        QTest::newRow("create, no nickname") << ServiceMessages::createBody(" ", "u1", " Hikers ", {"Bob", " Carol ", "Bob"})
                                             << "u1 创建了群组「Hikers」\n群成员：u1、Bob、Carol";
        QTest::newRow("create alone") << ServiceMessages::createBody("Al", "u1", "", {}) << "Al 创建了群组";
    }
    void serviceBodies() {
        QFETCH(QString, body);
        QFETCH(QString, expected);
        QCOMPARE(body, expected);
    }

    // The service texts stay in the source language whatever the sender reads.
    void serviceTextsKeepTheSourceLanguage() {
        qzApplyLang(QzLang::en);
        const QString wipe = ServiceMessages::wipeBody();
        const QString cleared = ServiceMessages::clearedNotice(QStringLiteral("Al"));
        qzApplyLang(QzLang::zh);
        QCOMPARE(wipe, QStringLiteral("清空了聊天记录"));
        QCOMPARE(cleared, QStringLiteral("Al 清空了聊天记录"));
    }

    // Whether a message may still be corrected.
    void editWindow_data() {
        QTest::addColumn<qint64>("age");
        QTest::addColumn<bool>("seconds");
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("may");
        QTest::newRow("300,000 ms") << qint64(300000) << false << "" << true;
        QTest::newRow("300,001 ms") << qint64(300001) << false << "" << false;
        QTest::newRow("in seconds, 300 s") << qint64(300000) << true << "" << true;
        QTest::newRow("in seconds, 301 s") << qint64(301000) << true << "" << false;
        QTest::newRow("someone else's") << qint64(1000) << false << "other" << false;
        QTest::newRow("voice") << qint64(1000) << false << "voice" << false;
        QTest::newRow("picture, no caption") << qint64(1000) << false << "image" << true;
        QTest::newRow("blank text") << qint64(1000) << false << "blank" << false;
        QTest::newRow("card") << qint64(1000) << false << "card" << false;
        QTest::newRow("service") << qint64(1000) << false << "service" << false;
        QTest::newRow("group without edits") << qint64(1000) << false << "noEdits" << false;
        QTest::newRow("group not listed") << qint64(1000) << false << "unlisted" << true;
    }
    void editWindow() {
        QFETCH(qint64, age);
        QFETCH(bool, seconds);
        QFETCH(QString, what);
        QFETCH(bool, may);
        FakeClock clock(1767225600000LL);
        StoreSandbox box;
        FakeView view;
        HomeSession s(Session{kAliceID, QStringLiteral("t"), {}, QStringLiteral("a@x")}, &view);
        const bool group = what == u"noEdits" || what == u"unlisted";
        Thread chat(group ? QStringLiteral("g1") : kBobID, group, QStringLiteral("x"));
        ModelEdit::model(s).putThread(chat);
        ModelEdit::model(s).setActiveKey(chat.key());
        if (what == u"noEdits") {
            GroupRoom room;
            room.groupID = QStringLiteral("g1");
            room.allowEdits = false;
            s.groups().applyReload({room});
        }
        const qint64 at = clock.now() - age;
        TextMessageFields f{.clientMsgID = QStringLiteral("m1"), .sendID = what == u"other" ? kBobID : kAliceID,
                            .text = what == u"blank" ? QStringLiteral("  ") : QStringLiteral("hi"),
                            .sendTime = seconds ? at / 1000 : at};
        if (what == u"voice" || what == u"image") f.mediaKind = what;
        if (what == u"image") f.text.clear();
        if (what == u"card") f.card = QStringLiteral("{}");
        if (what == u"service") f.serviceKind = QStringLiteral("notice");
        QCOMPARE(s.sending().canCorrect(TextMessage(f)), may);
    }

    // Up, the correction, and what Bob's session makes of it; what was typed before comes back.
    void editReachesBob() {
        Sending w;
        QVERIFY(w.start());
        w.type(QStringLiteral("see you at 8"));
        await(w.a->composer().send());
        const QString aliceKey = HomeSession::key(kAliceID, false);
        QVERIFY(waitUntil([&] { return w.atBob(aliceKey) == QStringList{"see you at 8"}; }));
        const QString id = w.mine(w.bobKey).first().clientMsgID();
        // Bob's messages in between are skipped.
        await(w.bob.session->gateway().sendText(QStringLiteral("ok"), {.recvUserID = kAliceID}));
        QVERIFY(waitUntil([&] { return w.chat(w.alice, w.bobKey).messages().size() == 2; }));

        // Up (the view asks only on an empty composer) passes Bob's reply; Esc brings back what
        // was typed before.
        w.type(QStringLiteral("half a thought"));
        QVERIFY(w.a->composer().editLast());
        QCOMPARE(w.a->composer().text(), QStringLiteral("see you at 8"));
        w.a->composer().cancelEdit();
        QCOMPARE(w.a->composer().text(), QStringLiteral("half a thought"));
        w.a->composer().beginEdit(w.mine(w.bobKey).first());
        QVERIFY(w.a->composer().editing());
        QCOMPARE(w.a->composer().text(), QStringLiteral("see you at 8"));
        QVERIFY(!w.a->composer().editLast());   // already editing

        // Empty: refused, edit mode stays. Same text: leaves without sending.
        w.type(QStringLiteral("   "));
        await(w.a->composer().send());
        QCOMPARE(w.alice.view.toasts.last(), QStringLiteral("消息不能是空的"));
        QVERIFY(w.a->composer().editing());
        w.type(QStringLiteral("see you at 9"));
        await(w.a->composer().send());
        QVERIFY(!w.a->composer().editing());
        QVERIFY(!w.a->composer().correcting());
        QCOMPARE(w.a->composer().text(), QStringLiteral("half a thought"));
        QCOMPARE(w.mine(w.bobKey).first().text(), QStringLiteral("see you at 9"));
        QVERIFY(waitUntil([&] {
            const Thread* t = w.bob.session->model().thread(aliceKey);
            if (!t) return false;
            for (const TextMessage& m : t->shown())
                if (m.clientMsgID() == id) return m.text() == u"see you at 9";
            return false;
        }));
    }

    void editRefusals() {
        Sending w;
        QVERIFY(w.start());
        w.type(QStringLiteral("first"));
        await(w.a->composer().send());
        const TextMessage sent = w.mine(w.bobKey).first();
        // Up edits only the newest of mine: once that is a voice message, nothing.
        w.a->setState([&] {
            w.a->inbound().stage(TextMessage({.clientMsgID = QStringLiteral("v1"), .sendID = kAliceID, .recvID = kBobID,
                                    .sendTime = w.clock->now() + 5, .mediaKind = QStringLiteral("voice"),
                                    .mediaURL = QStringLiteral("https://x/v.m4a")}),
                       false);
        });
        QVERIFY(!w.a->composer().editLast());
        QVERIFY(!w.a->composer().editing());

        // The gateway refuses: edit mode and the text stay.
        w.a->setState([&] { ModelEdit::model(*w.a).thread(w.bobKey)->mutableMessages().removeIf([](const TextMessage& m) { return m.clientMsgID() == u"v1"; }); });
        w.type(QStringLiteral("before"));
        QVERIFY(w.a->composer().editLast());
        w.type(QStringLiteral("fixed"));
        refuseText(w.hub(), "fixed", 1204);
        await(w.a->composer().send());
        QVERIFY(w.a->composer().editing());
        QCOMPARE(w.a->composer().text(), QStringLiteral("fixed"));
        QCOMPARE(w.alice.view.toasts.last(), QStringLiteral("你已经被对方拉黑"));
        QVERIFY(!w.a->composer().correcting());

        // Time runs out: refused, edit mode left, the correction stays behind what was typed before.
        w.clock->advance(300001);
        await(w.a->composer().send());
        QCOMPARE(w.alice.view.toasts.last(), QStringLiteral("已超过 5 分钟，不能修改"));
        QVERIFY(!w.a->composer().editing());
        QCOMPARE(w.a->composer().text(), QStringLiteral("before\nfixed"));
        QCOMPARE(w.mine(w.bobKey).first().text(), sent.text());
        w.a->composer().beginEdit(sent);
        QCOMPARE(w.alice.view.toasts.last(), QStringLiteral("这条消息已经不能修改"));
        QVERIFY(!w.a->composer().editing());
    }

    // A correction that settles after another chat was opened ends only its own edit: the chat
    // open now keeps its draft and the composer, the edited one what was typed before the edit.
    void editSettlesInAnotherChat() {
        Sending w;
        QVERIFY(w.start());
        w.type(QStringLiteral("see you at 8"));
        await(w.a->composer().send());
        w.type(QStringLiteral("half a thought"));
        QVERIFY(w.a->composer().editLast());
        w.type(QStringLiteral("see you at 9"));
        w.hub().delayAcks(1000);
        auto done = started(w.a->composer().send());
        const QString carolKey = HomeSession::key(kCarolID, false);
        Thread carol(kCarolID, false, QStringLiteral("Carol"));
        carol.setDraft(QStringLiteral("for carol"));
        w.a->setState([&] { ModelEdit::model(*w.a).putThread(carol); });
        w.a->nav().openThread(*w.a->model().thread(carolKey));
        showOn(w.alice, carolKey);
        QCOMPARE(w.a->composer().text(), QStringLiteral("for carol"));
        QVERIFY(driveUntil(*w.clock, [&] { return *done; }));
        QCOMPARE(w.mine(w.bobKey).first().text(), QStringLiteral("see you at 9"));
        QCOMPARE(w.a->composer().text(), QStringLiteral("for carol"));
        QCOMPARE(w.chat(w.alice, carolKey).draft(), QStringLiteral("for carol"));
        QCOMPARE(w.chat(w.alice, w.bobKey).draft(), QStringLiteral("half a thought"));
        QVERIFY(!w.a->composer().correcting());
    }

    // The acknowledgement of a text whose server copy (with its seq) came first leaves that copy.
    void serverCopyBeforeTheAcknowledgement() {
        Sending w;
        QVERIFY(w.start());
        w.hub().delayAcks(1000);
        w.type(QStringLiteral("early copy"));
        auto done = started(w.a->composer().send());
        QVERIFY(waitUntil([&] { return w.atBob(HomeSession::key(kAliceID, false)) == QStringList{"early copy"}; }));
        await(w.a->history().pullHistory(true));
        QVERIFY(w.mine(w.bobKey).first().seq() > 0);
        // The pull after the acknowledgement hangs: what is checked is what the acknowledgement left.
        w.srv->setFault(QStringLiteral("/api/msg/newest_seq"), dev::Fault::delay(600000));
        w.clock->advance(1000);
        QVERIFY(waitUntil([&] { return *done; }));
        const TextMessage kept = w.mine(w.bobKey).first();
        QVERIFY(kept.seq() > 0);
        QCOMPARE(kept.localStatus(), QString());
        QCOMPARE(w.mine(w.bobKey).size(), 1);
    }

    // A pasted invite: a public group's card goes as a card without a pending entry; an expired
    // link, a private channel and anything pasted while replying go as plain text.
    void pastedInvites_data() {
        QTest::addColumn<QString>("what");
        QTest::addColumn<QString>("kind");   // the sent message's service kind, or "text"
        QTest::newRow("public group card") << "group" << "group_invite";
        QTest::newRow("expired channel link") << "expired" << "text";
        QTest::newRow("private channel") << "private" << "text";
        QTest::newRow("while replying") << "reply" << "text";
        QTest::newRow("unknown code") << "unknown" << "text";
    }
    void pastedInvites() {
        QFETCH(QString, what);
        QFETCH(QString, kind);
        Sending w;
        QVERIFY(w.start());
        const QString name = QStringLiteral("Hikers");
        const GroupRoom room = await(w.a->social().createGroup({kCarolID}, name));
        InviteApi invites(w.a->session());
        const GroupLinkState state = await(invites.groupMode(room.groupID, true));
        QString text;
        if (what == u"group" || what == u"reply") text = QStringLiteral("[公开群] Hikers\n") + qzGroupLinkOf(state.code);
        if (what == u"expired") text = qzGroupLinkOf(state.code).section(u'?', 0, 0) + QStringLiteral("?channel=ch-0123456789ab");
        if (what == u"unknown") text = qzGroupLinkOf(QStringLiteral("nosuchcode0000"));
        if (what == u"private") {
            ChannelApi channels(w.a->session());
            const ChannelInfo info = await(channels.create(QStringLiteral("Secret"), {}, false));
            text = qzChannelLinkOf(info.invite.isEmpty() ? QStringLiteral("privatecode00") : info.invite);
        }
        if (what == u"reply")
            w.a->setState([&] {
                w.a->composer().startReply(TextMessage({.clientMsgID = QStringLiteral("r1"), .sendID = kBobID, .text = QStringLiteral("hm")}));
            });
        w.type(text);
        await(w.a->composer().send());
        // Everything of Alice's in the chat, cards included.
        const auto all = [&] { return w.chat(w.alice, w.bobKey).messages(); };
        QVERIFY(waitUntil([&] { return !all().isEmpty() && all().last().localStatus().isEmpty(); }));
        const TextMessage sent = all().last();
        QCOMPARE(all().size(), 1);
        QCOMPARE(sent.serviceKind().isEmpty() ? QStringLiteral("text") : sent.serviceKind(), kind);
        QVERIFY(w.a->composer().text().isEmpty());
        if (kind == u"group_invite") {
            const auto card = GroupCard::from(sent.text());
            QVERIFY(card);
            QCOMPARE(card->groupID, room.groupID);
            QCOMPARE(card->code, state.code);
            QVERIFY(card->isPublic);
            QVERIFY(waitUntil([&] {
                const Thread* t = w.bob.session->model().thread(HomeSession::key(kAliceID, false));
                return t && !t->messages().isEmpty() && t->messages().last().serviceKind() == u"group_invite";
            }));
        } else {
            QCOMPARE(sent.text(), text.trimmed());
        }
    }

    // A second Enter while the pasted card is still looked up sends nothing more.
    void pastedInviteGoesOnce() {
        Sending w;
        QVERIFY(w.start());
        const GroupRoom room = await(w.a->social().createGroup({kCarolID}, QStringLiteral("Hikers")));
        InviteApi invites(w.a->session());
        const GroupLinkState state = await(invites.groupMode(room.groupID, true));
        w.type(qzGroupLinkOf(state.code));
        auto first = started(w.a->composer().send());
        auto second = started(w.a->composer().send());
        QVERIFY(waitUntil([&] { return *first && *second; }));
        const QString aliceKey = HomeSession::key(kAliceID, false);
        QVERIFY(waitUntil([&] {
            const Thread* t = w.bob.session->model().thread(aliceKey);
            return t && !t->messages().isEmpty();
        }));
        QTest::qWait(100);
        QCOMPARE(w.chat(w.alice, w.bobKey).messages().size(), 1);
        QCOMPARE(w.bob.session->model().thread(aliceKey)->messages().size(), 1);
        QVERIFY(w.a->composer().text().isEmpty());
    }

    // A card the gateway refuses keeps the pasted text in the composer.
    void refusedCardKeepsTheText() {
        Sending w;
        QVERIFY(w.start());
        const GroupRoom room = await(w.a->social().createGroup({kCarolID}, QStringLiteral("Hikers")));
        InviteApi invites(w.a->session());
        const GroupLinkState state = await(invites.groupMode(room.groupID, true));
        const QString text = qzGroupLinkOf(state.code);
        await(w.bob.session->social().block(kAliceID));
        w.type(text);
        await(w.a->composer().send());
        QCOMPARE(w.alice.view.toasts, QStringList{"你已经被对方拉黑"});
        QCOMPARE(w.a->composer().text(), text);
        QVERIFY(w.mine(w.bobKey).isEmpty());
    }

    // At most one typing signal every 3 s, none for blank text.
    void typingOnTheClock() {
        Sending w;
        QVERIFY(w.start());
        int typings = 0;
        QObject::connect(&w.bob.session->gateway(), &ImGateway::messages, w.bob.session.get(),
                         [&](const TextMessage& m) { typings += m.serviceKind() == u"typing"; });
        w.type(QStringLiteral("   "));
        w.a->composer().pulseTyping();
        w.type(QStringLiteral("h"));
        for (int i = 0; i < 6; ++i) {
            w.a->composer().pulseTyping();
            w.clock->advance(999);
        }
        // Marker: a message sent after the signals arrives after them.
        await(w.a->gateway().sendText(QStringLiteral("mark"), {.recvUserID = kBobID}));
        QVERIFY(waitUntil([&] { return w.atBob(HomeSession::key(kAliceID, false)).contains(QStringLiteral("mark")); }));
        QCOMPARE(typings, 2);   // at 0 and at 3,996 ms
    }

    // A group notice or create line is the group's own word only from its owner (a notice also
    // from an admin); from anyone else it is their ordinary text.
    void noticesOnlyFromTheirRightfulSenders() {
        Sending w;
        QVERIFY(w.startGroup());
        Account& carol = w.open(demo::kCarol);
        QVERIFY(w.connect(carol));
        const auto post = [&](Account& from, const QString& text, const QString& kind) {
            return await(from.session->gateway().sendText(text, {.groupID = w.groupID, .serviceKind = kind}));
        };
        const TextMessage fake = post(carol, QStringLiteral("Carol 清空了聊天记录"), QStringLiteral("notice"));
        const TextMessage fakeCreate = post(carol, QStringLiteral("Carol 创建了群组"), QStringLiteral("create"));
        // Bob, made an admin, may post a notice but no create line.
        w.a->setState([&] {
            QList<GroupMember> roster = w.a->groups().rosters().value(w.groupID);
            for (GroupMember& m : roster)
                if (m.userID == kBobID) m.roleLevel = 60;
            w.a->groups().keepRoster(w.groupID, roster);
        });
        const TextMessage adminNotice = post(w.bob, QStringLiteral("Bob 置顶了「x」"), QStringLiteral("notice"));
        const TextMessage adminCreate = post(w.bob, QStringLiteral("Bob 创建了群组"), QStringLiteral("create"));
        const TextMessage owner = await(w.a->serviceMessages().writeService(w.groupKey, QStringLiteral("notice"), QStringLiteral("Alice 清空了聊天记录")));
        Thread& chat = w.chat(w.alice, w.groupKey);
        QVERIFY(waitUntil([&] { return ChatModel::indexOfId(chat, adminCreate.clientMsgID()) >= 0; }));
        const auto kindIn = [&](const TextMessage& m) { return chat.messages()[ChatModel::indexOfId(chat, m.clientMsgID())].serviceKind(); };
        QCOMPARE(kindIn(fake), QString());
        QCOMPARE(kindIn(fakeCreate), QString());
        QCOMPARE(kindIn(adminNotice), QStringLiteral("notice"));
        QCOMPARE(kindIn(adminCreate), QString());
        QCOMPARE(kindIn(owner), QStringLiteral("notice"));
        // A pull brings the same copies again: they stay what they were judged to be.
        await(w.a->history().pullHistory(true));
        QCOMPARE(kindIn(fake), QString());
        QCOMPARE(kindIn(adminNotice), QStringLiteral("notice"));
    }
};

QZ_TEST(HomeSendTest)
#include "home_send_test.moc"
