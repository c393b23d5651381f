// The gateway link and sending against the in-process backend over real sockets, with time on a
// fake clock.

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include "base/l10n.h"
#include "gateway/im_gateway_waiter.h"
#include "gateway_fixture.h"
#include "server/friendly_error.h"
#include "server/chat_api.h"
#include "server/token_refusals.h"

using namespace qz;
using qz::test::await;
using qz::test::waitUntil;
namespace demo = qz::dev::demo;

namespace {
QString errorOf(QCoro::Task<TextMessage>&& task) {
    try {
        await(std::move(task));
    } catch (const GatewayException& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}
// Whether the failure says the frame went out unanswered (the server may hold the message).
bool unansweredOf(QCoro::Task<TextMessage>&& task) {
    try {
        await(std::move(task));
    } catch (const GatewayException& e) {
        return e.unanswered();
    }
    return false;
}
} // namespace

class GatewaySendTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void sendAndReceive() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        ImGateway* bob = w.gateway(demo::kBob);
        QVERIFY(w.connectNow(alice));
        QVERIFY(w.connectNow(bob));
        QSignalSpy inbox(bob, &ImGateway::messages);
        QSignalSpy revoked(bob, &ImGateway::revoked);
        alice->setNickname(QStringLiteral("Alice"));

        const TextMessage sent = await(alice->sendText(
            QStringLiteral("hello"), {.recvUserID = demo::kBobID, .mentions = {{demo::kBobID, QStringLiteral("Bob")}}}));
        QCOMPARE(sent.sendID(), QString::fromUtf8(demo::kAliceID));
        QCOMPARE(sent.recvID(), QString::fromUtf8(demo::kBobID));
        QVERIFY(sent.clientMsgID().startsWith(QLatin1String("m-")));
        QCOMPARE(sent.sendTime(), Clock::now());
        QCOMPARE(sent.seq(), 0);
        QVERIFY(waitUntil([&] { return inbox.count() == 1; }));
        const auto got = inbox[0][0].value<TextMessage>();
        QCOMPARE(got.text(), QStringLiteral("hello"));
        QCOMPARE(got.clientMsgID(), sent.clientMsgID());
        QCOMPARE(got.senderName(), QStringLiteral("Alice"));
        QCOMPARE(got.mentions().value(demo::kBobID), QStringLiteral("Bob"));
        const QString conv = dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID);
        QCOMPARE(w.store().maxSeq(conv), 1);

        const TextMessage media = await(alice->sendMedia({.caption = QStringLiteral("look"),
                                                          .recvUserID = demo::kBobID,
                                                          .mediaKind = QStringLiteral("video"),
                                                          .url = QStringLiteral("http://127.0.0.1/openim/v.mp4"),
                                                          .fileName = QStringLiteral("v.mp4"),
                                                          .size = 100,
                                                          .seconds = 3,
                                                          .width = 640,
                                                          .height = 360,
                                                          .clientMsgID = QStringLiteral("mine-1")}));
        QCOMPARE(media.clientMsgID(), QStringLiteral("mine-1"));
        QVERIFY(waitUntil([&] { return inbox.count() == 2; }));
        const auto video = inbox[1][0].value<TextMessage>();
        QCOMPARE(video.mediaKind(), QStringLiteral("video"));
        QCOMPARE(video.mediaURL(), media.mediaURL());
        QCOMPARE(video.mediaName(), QStringLiteral("mp4"));
        QCOMPARE(video.mediaSeconds(), 3);
        QCOMPARE(video.mediaWidth(), 640);
        QCOMPARE(video.text(), QStringLiteral("look"));

        // A revoke pushed by the server reaches the revoked signal, not the messages.
        const auto changed = w.store().revoke(conv, 1, demo::kAliceID);
        QVERIFY(changed);
        w.hub().push(*changed);
        QVERIFY(waitUntil([&] { return revoked.count() == 1; }));
        QCOMPARE(revoked[0][0].value<RevokeNotice>().clientMsgID, sent.clientMsgID());
        QCOMPARE(inbox.count(), 2);
    }

    void groupSendGoesToTheGroup() {
        test::GatewayWorld w;
        w.store().setGroupMembersResolver([](const QString&) { return QStringList{demo::kAliceID, demo::kBobID}; });
        ImGateway* alice = w.gateway(demo::kAlice);
        ImGateway* bob = w.gateway(demo::kBob);
        QVERIFY(w.connectNow(alice));
        QVERIFY(w.connectNow(bob));
        QSignalSpy inbox(bob, &ImGateway::messages);
        const TextMessage sent =
            await(alice->sendText(QStringLiteral("hi all"), {.recvUserID = demo::kBobID, .groupID = QStringLiteral("g7")}));
        QCOMPARE(sent.recvID(), QString());
        QCOMPARE(sent.groupID(), QStringLiteral("g7"));
        QVERIFY(waitUntil([&] { return inbox.count() == 1; }));
        QCOMPARE(inbox[0][0].value<TextMessage>().groupID(), QStringLiteral("g7"));
        QCOMPARE(w.store().maxSeq(QStringLiteral("sg_g7")), 1);
    }

    void noRecipientFailsAtOnce() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QCOMPARE(errorOf(alice->sendText(QStringLiteral("x"))), QStringLiteral("没有发送对象"));
        QVERIFY(!alice->isWanted());
        QCOMPARE(w.framesOf(1003), 0);
    }

    void refusalsAreFriendly() {
        test::GatewayWorld w;
        int refuse = 2;
        w.hub().addSendCheck([&refuse](const dev::MsgData&) -> std::optional<dev::ImGatewayHub::Refusal> {
            if (refuse-- > 0) return dev::ImGatewayHub::Refusal{refuse ? dev::Err::NoPermission : dev::Err::MutedInGroup, {}};
            return std::nullopt;
        });
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        const QString first = errorOf(alice->sendText(QStringLiteral("a"), {.recvUserID = demo::kBobID}));
        QCOMPARE(first, friendlyError(dev::errorName(dev::Err::NoPermission)));
        QVERIFY(!first.isEmpty());
        QCOMPARE(errorOf(alice->sendText(QStringLiteral("b"), {.recvUserID = demo::kBobID})),
                 friendlyError(dev::errorName(dev::Err::MutedInGroup)));
        // A refusal leaves the queue working.
        QCOMPARE(await(alice->sendText(QStringLiteral("c"), {.recvUserID = demo::kBobID})).text(), QStringLiteral("c"));
        // The server's error name becomes its friendly text; nothing was stored for the refused ones.
        w.hub().refuseSends(1, 1402, QStringLiteral("GroupMemberMutedError"));
        QCOMPARE(errorOf(alice->sendText(QStringLiteral("d"), {.recvUserID = demo::kBobID})), QStringLiteral("你已被禁言"));
        QCOMPARE(w.store().maxSeq(dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID)), 1);
    }

    void sendWhileOfflineWaitsForTheLink() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        const TextMessage sent = await(alice->sendText(QStringLiteral("later"), {.recvUserID = demo::kBobID}));
        QCOMPARE(sent.text(), QStringLiteral("later"));
        QVERIFY(alice->isAlive());
        QVERIFY(alice->isWanted());
    }

    void sendFailsWhenTheLinkStaysDown() {
        test::GatewayWorld w;
        test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* alice = w.gateway(demo::kAlice);
        auto task = alice->sendText(QStringLiteral("x"), {.recvUserID = demo::kBobID});
        QVERIFY(waitUntil([&] { return alice->attempts() >= 1; }));
        w.clock->advance(15000);
        QCOMPARE(errorOf(std::move(task)), QStringLiteral("还没有连上消息网关"));
    }

    void closingFailsSendsWaitingForTheLink() {
        test::GatewayWorld w;
        test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* alice = w.gateway(demo::kAlice);
        auto first = alice->sendText(QStringLiteral("x"), {.recvUserID = demo::kBobID});
        auto second = alice->sendMedia({.recvUserID = demo::kBobID, .mediaKind = QStringLiteral("file"), .url = QStringLiteral("u")});
        QVERIFY(waitUntil([&] { return alice->attempts() >= 1; }));
        // No time passes: closing alone ends both, the waiting one and the one queued behind it.
        await(alice->close());
        QCOMPARE(errorOf(std::move(first)), QStringLiteral("还没有连上消息网关"));
        QCOMPARE(errorOf(std::move(second)), QStringLiteral("还没有连上消息网关"));
    }

    void ackDelayedWithinTheLimitIsAccepted() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        w.hub().delayAcks(7999);
        auto task = alice->sendText(QStringLiteral("slow"), {.recvUserID = demo::kBobID});
        QVERIFY(waitUntil([&] { return w.framesOf(1003) == 1; }));
        w.clock->advance(7999);
        QCOMPARE(await(std::move(task)).text(), QStringLiteral("slow"));
        QCOMPARE(w.framesOf(1003), 1);
    }

    // A lost acknowledgement: a liveness check, then the failure, which says the server may hold
    // the message. The frame is not written again (the server stores every copy it gets); the
    // send behind it goes next.
    void lostAckIsNotSentAgainAndQueueKeepsOrder() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        w.hub().dropAcks(1);
        auto first = alice->sendText(QStringLiteral("one"), {.recvUserID = demo::kBobID});
        auto second = alice->sendText(QStringLiteral("two"), {.recvUserID = demo::kBobID});
        QVERIFY(waitUntil([&] { return w.framesOf(1003) == 1; }));
        QCoreApplication::processEvents();
        QCOMPARE(w.framesOf(1003), 1);   // the second waits behind the first
        w.clock->advance(8000);          // no acknowledgement: liveness check, then the failure
        QVERIFY(waitUntil([&] { return w.framesOf(1003) == 2; }));
        QVERIFY(unansweredOf(std::move(first)));
        const TextMessage two = await(std::move(second));
        QStringList seen;
        for (const auto& f : w.hub().receivedFrames()) {
            const int req = f.value("reqIdentifier", 0);
            if (req == 1003) seen << QString::fromStdString(f.value("msgIncr", ""));
            else if (req == 1001 && !seen.isEmpty() && seen.last() != QLatin1String("ping")) seen << QStringLiteral("ping");
        }
        QCOMPARE(seen.size(), 3);
        QCOMPARE(seen[1], QStringLiteral("ping"));
        QCOMPARE(seen[2], two.clientMsgID());
        QVERIFY(seen[0] != two.clientMsgID());
        // One copy of each on the server.
        QCOMPARE(w.store().maxSeq(dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID)), 2);
        QVERIFY(alice->isAlive());   // a lost acknowledgement alone does not end the link
    }

    // Which failures may have left the message on the server: only a frame written and not
    // answered (a time-out, the gateway closed while it waited), never one that was not written or
    // that the server refused.
    void unansweredOnlyWhenWritten_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("unanswered");
        QTest::newRow("time-out") << "timeout" << "发送超时" << true;
        QTest::newRow("closed while waiting") << "closed" << "还没有连上消息网关" << true;
        QTest::newRow("link never up") << "down" << "还没有连上消息网关" << false;
        QTest::newRow("refused") << "refused" << "服务器忙，请稍后再试" << false;
    }
    void unansweredOnlyWhenWritten() {
        QFETCH(QString, how);
        QFETCH(QString, text);
        QFETCH(bool, unanswered);
        test::GatewayWorld w;
        if (how == u"down") test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* alice = w.gateway(demo::kAlice);
        if (how != u"down") QVERIFY(w.connectNow(alice));
        if (how == u"timeout" || how == u"closed") w.hub().dropAcks(1);
        if (how == u"refused") w.hub().refuseSends(1, 500, QStringLiteral(""));
        auto task = alice->sendText(QStringLiteral("x"), {.recvUserID = demo::kBobID});
        if (how == u"down") {
            QVERIFY(waitUntil([&] { return alice->attempts() >= 1; }));
            w.clock->advance(15000);
        } else if (how != u"refused") {
            QVERIFY(waitUntil([&] { return w.framesOf(1003) == 1; }));
            if (how == u"closed") await(alice->close());
            else w.clock->advance(8000);
        }
        try {
            await(std::move(task));
            QFAIL("the send went through");
        } catch (const GatewayException& e) {
            QCOMPARE(e.message(), text);
            QCOMPARE(e.unanswered(), unanswered);
        }
        QCOMPARE(w.framesOf(1003), how == u"down" ? 0 : 1);
    }

    // Destroyed without close(), with a send waiting for its acknowledgement, one queued behind it
    // and a check on the way: no time limit or socket event later resumes anything on it.
    void destroyedWithoutClose() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        w.hub().dropAcks(2);
        auto waiting = alice->sendText(QStringLiteral("x"), {.recvUserID = demo::kBobID});
        auto queued = alice->sendText(QStringLiteral("y"), {.recvUserID = demo::kBobID});
        QVERIFY(waitUntil([&] { return w.framesOf(1003) == 1; }));
        w.gateways.removeOne(alice);
        delete alice;
        for (int i = 0; i < 10; ++i) {
            w.clock->advance(8000);
            QCoreApplication::processEvents();
        }
        QVERIFY(!waiting.isReady());
        QVERIFY(!queued.isReady());
    }

    void badFramesFromTheServerKeepTheLink() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        ImGateway* bob = w.gateway(demo::kBob);
        QVERIFY(w.connectNow(alice));
        QVERIFY(w.connectNow(bob));
        QSignalSpy inbox(bob, &ImGateway::messages);
        QSignalSpy link(bob, &ImGateway::link);
        QCOMPARE(w.hub().pushRawData(demo::kBobID, QStringLiteral("%%% not base64 %%%")), 1);
        QCOMPARE(w.hub().pushRawData(demo::kBobID, QString::fromLatin1(QByteArray("\x0a\x7f\x01").toBase64())), 1);
        QCOMPARE(w.hub().sendRaw(demo::kBobID, QByteArray("\xff\xfe{")), 1);
        await(alice->sendText(QStringLiteral("after"), {.recvUserID = demo::kBobID}));
        QVERIFY(waitUntil([&] { return inbox.count() == 1; }));
        QCOMPARE(inbox[0][0].value<TextMessage>().text(), QStringLiteral("after"));
        QVERIFY(bob->isAlive());
        QVERIFY(link.isEmpty());
        QCOMPARE(w.hub().connectionCount(demo::kBobID), 1);
    }

    void kickFromTheServerIsOneEvent() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        QSignalSpy kicked(alice, &ImGateway::kicked);
        QCOMPARE(w.hub().kick(demo::kAliceID), 1);
        QVERIFY(waitUntil([&] { return kicked.count() == 1 && !alice->isAlive(); }));
        QCoreApplication::processEvents();
        QCOMPARE(kicked.count(), 1);
    }

    void signalsNeedTheLink() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        ImGateway* bob = w.gateway(demo::kBob);
        alice->sendTyping(demo::kBobID);          // offline: dropped
        QVERIFY(!alice->isWanted());
        QVERIFY(w.connectNow(alice));
        QVERIFY(w.connectNow(bob));
        QSignalSpy inbox(bob, &ImGateway::messages);
        alice->sendTyping(QString());             // nobody: dropped
        alice->setNickname(QStringLiteral("Al"));
        alice->sendPresence(demo::kBobID, QStringLiteral("here"));
        alice->sendTyping(demo::kBobID);
        QVERIFY(waitUntil([&] { return inbox.count() == 2; }));
        QCOMPARE(inbox[0][0].value<TextMessage>().serviceKind(), QStringLiteral("presence"));
        QCOMPARE(inbox[1][0].value<TextMessage>().serviceKind(), QStringLiteral("typing"));
        QCOMPARE(inbox[1][0].value<TextMessage>().text(), QStringLiteral("Al"));
        // Online-only signals are never stored.
        QCOMPARE(w.store().maxSeq(dev::ImStore::singleConversationID(demo::kAliceID, demo::kBobID)), 0);
    }

    void closeEndsEverything() {
        test::GatewayWorld w;
        ImGateway* alice = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(alice));
        QSignalSpy ended(alice, &ImGateway::streamsClosed);
        await(alice->close());
        QVERIFY(alice->isClosed());
        QVERIFY(!alice->isAlive());
        QVERIFY(waitUntil([&] { return ended.count() == 1; }));
        QCOMPARE(errorOf(alice->sendText(QStringLiteral("x"), {.recvUserID = demo::kBobID})), QStringLiteral("还没有连上消息网关"));
        await(alice->connect());   // returns at once
        QVERIFY(!alice->isAlive());
    }

    // A server that takes the connection and never answers the upgrade: close() ends the dial
    // and waits for it, so the gateway can be deleted as soon as close() is done.
    void closeEndsADialInFlight() {
        test::GatewayWorld w;
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        test::GatewayWorld::pointAt(QStringLiteral("http://127.0.0.1:%1").arg(mute.serverPort()));
        Session s{w.srv->userID(QString::fromUtf8(demo::kAlice)), w.srv->signInToken(QString::fromUtf8(demo::kAlice)), {}, {}};
        auto* alice = new ImGateway(s);
        auto connecting = alice->connect();
        QVERIFY(waitUntil([&] { return mute.hasPendingConnections(); }));
        QVERIFY(!connecting.isReady());
        await(alice->close());
        QVERIFY(connecting.isReady());
        delete alice;
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    // A waiter settles (an acknowledgement came, or a close ended it) and its gateway goes before
    // the resume's turn: the send waiting on it stays suspended instead of running on freed memory.
    void settledThenAbandonedResumesNothing() {
        gateway_detail::Waiter waiter;
        bool resumed = false;
        QCoro::Task<void> waiting = waitOn(waiter, resumed);
        waiter.finish(gateway_detail::Waiter::State::done);
        waiter.abandon();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!resumed);
    }

private:
    static QCoro::Task<void> waitOn(gateway_detail::Waiter& waiter, bool& resumed) {
        co_await waiter.wait();
        resumed = true;
    }
};
QZ_TEST(GatewaySendTest)

class GatewayLinkTest : public QObject {
    Q_OBJECT
private slots:
    // The texts are checked in the source language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void backoffSchedule() {
        test::GatewayWorld w;
        test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY_THROWS_EXCEPTION(GatewayException, await(g->connect()));
        const qint64 base[] = {1000, 2000, 4000, 8000, 15000, 15000, 15000};
        for (int n = 1; n <= 7; ++n) {
            QCOMPARE(g->attempts(), n);
            const qint64 due = w.clock->nextDueIn();
            QVERIFY2(due >= base[n - 1] * 8 / 10 && due <= base[n - 1] * 12 / 10,
                     qPrintable(QStringLiteral("attempt %1: retry in %2 ms").arg(n).arg(due)));
            QCOMPARE(g->linkState(), n >= 3 ? LinkState::failed : LinkState::connecting);
            w.clock->advance(due);
            QVERIFY(waitUntil([&] { return g->attempts() == n + 1; }));
        }
    }

    void linkStates() {
        test::GatewayWorld w;
        test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* g = w.gateway(demo::kAlice);
        QCOMPARE(g->linkState(), LinkState::connecting);
        QVERIFY_THROWS_EXCEPTION(GatewayException, await(g->connect()));
        QCOMPARE(g->linkState(), LinkState::connecting);
        g->networkChanged(false);   // one failed attempt with the network down
        QCOMPARE(g->linkState(), LinkState::failed);
        // A wake hides "failed" for 1.5 s, even when the attempt it starts fails.
        g->wake();
        QCOMPARE(g->attempts(), 0);
        QCOMPARE(g->linkState(), LinkState::connecting);
        QVERIFY(waitUntil([&] { return g->attempts() == 1; }));
        QCOMPARE(g->linkState(), LinkState::connecting);
        // Back to the server: the next retry comes up online.
        test::GatewayWorld::pointAt(w.srv->origin());
        w.clock->advance(w.clock->nextDueIn());
        QVERIFY(waitUntil([&] { return g->isAlive(); }));
        QCOMPARE(g->linkState(), LinkState::online);
    }

    // Offline 8 s with a failed attempt behind: the next publication (here after the second
    // failed attempt, whenever it ends) shows "failed"; a millisecond earlier it does not.
    void failedAfterEightSecondsOffline_data() {
        QTest::addColumn<qint64>("offlineMs");
        QTest::addColumn<LinkState>("state");
        QTest::newRow("7999 ms") << qint64(7999) << LinkState::connecting;
        QTest::newRow("8000 ms") << qint64(8000) << LinkState::failed;
    }
    void failedAfterEightSecondsOffline() {
        QFETCH(qint64, offlineMs);
        QFETCH(LinkState, state);
        test::GatewayWorld w;
        test::GatewayWorld::pointAt(test::GatewayWorld::deadOrigin());
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY_THROWS_EXCEPTION(GatewayException, await(g->connect()));
        QCOMPARE(g->linkState(), LinkState::connecting);
        w.clock->advance(offlineMs);   // the retry (0.8 to 1.2 s) starts on the way
        QVERIFY(waitUntil([&] { return g->attempts() == 2; }));
        QCOMPARE(g->linkState(), state);
    }

    void connectOnALiveLinkOnlyWaits() {
        test::GatewayWorld w;
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(g));
        auto again = g->connect();
        w.clock->advance(1499);
        QCoreApplication::processEvents();
        QVERIFY(!again.isReady());
        w.clock->advance(1);
        await(std::move(again));
        QCOMPARE(w.hub().connectionCount(demo::kAliceID), 1);
        QCOMPARE(w.framesOf(1001), 1);   // no new connection, so no new first ping
    }

    void silentLinkIsLostAtTheNextBeat() {
        test::GatewayWorld w;
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(g));
        QSignalSpy link(g, &ImGateway::link);
        QSignalSpy state(g, &ImGateway::linkStateChanged);
        w.clock->advance(8500);        // 10 s after the connection: a ping, answered
        QVERIFY(waitUntil([&] { return w.framesOf(1001) == 2; }));
        QCoreApplication::processEvents();
        w.hub().setSilent(true);
        w.clock->advance(10000);       // ping, no answer
        QVERIFY(waitUntil([&] { return w.framesOf(1001) == 3; }));
        QVERIFY(g->isAlive());
        w.clock->advance(10000);       // the next beat finds the ping unanswered
        QVERIFY(waitUntil([&] { return link.count() >= 1; }));
        QCOMPARE(link[0][0].toBool(), false);
        // The link had lasted more than 10 s: it redials at once, without a failed attempt.
        QCOMPARE(g->attempts(), 0);
        QVERIFY(waitUntil([&] { return g->isAlive(); }));
        QVERIFY(state.isEmpty());      // back within 0.8 s: "online" was never left
    }

    void shortLinkLossRetriesLater() {
        test::GatewayWorld w;
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(g));
        w.clock->advance(3500);        // 5 s after the connection
        const auto conns = w.hub().connections(demo::kAliceID);
        QCOMPARE(conns.size(), 1);
        conns[0].socket->close();
        QVERIFY(waitUntil([&] { return !g->isAlive(); }));
        QCOMPARE(g->attempts(), 1);
        QCOMPARE(g->linkState(), LinkState::online);   // held for 0.8 s
        w.clock->advance(799);
        QCOMPARE(g->linkState(), LinkState::online);
        QVERIFY(!g->isAlive());
        w.clock->advance(1);
        QCOMPARE(g->linkState(), LinkState::connecting);
        w.clock->advance(400);         // the retry is due within 0.8 to 1.2 s
        QVERIFY(waitUntil([&] { return g->isAlive(); }));
        QCOMPARE(g->linkState(), LinkState::online);
    }

    // A second sign-in of the account on the same platform (another computer: a fresh token) ends
    // the first: its link hears the kick and closes, the redial is refused as kicked, and that is
    // the last dial with its token, whatever asks for the link. Another platform's link stays.
    void secondSignInOnThePlatformEndsTheFirst() {
        test::GatewayWorld w;
        ImGateway* first = w.gateway(demo::kAlice);
        ImGateway* onThree = w.gateway(demo::kAlice, w.srv->signInToken(demo::kAlice, 3));
        QVERIFY(w.connectNow(first) && w.connectNow(onThree));
        QSignalSpy kicked(first, &ImGateway::kicked);
        const QString token = first->session().token;
        const auto dials = [&] {
            int n = 0;
            for (const dev::LoggedRequest& r : w.srv->server().requestsTo(QStringLiteral("/ws")))
                if (r.query.queryItemValue(QStringLiteral("token")) == token) ++n;
            return n;
        };
        ImGateway* second = w.gateway(demo::kAlice, w.srv->newSignInToken(demo::kAlice));
        QVERIFY(w.connectNow(second));
        QVERIFY(waitUntil([&] { return kicked.count() == 1 && !first->isAlive(); }));
        for (int i = 0; i < 40 && TokenRefusals::of(token) == TokenEnd::none; ++i) {
            w.clock->advance(250);
            QTest::qWait(5);
        }
        QCOMPARE(TokenRefusals::of(token), TokenEnd::kicked);
        QCOMPARE(dials(), 2);
        first->wake();
        first->networkChanged(true);
        for (int i = 0; i < 60; ++i) {
            w.clock->advance(1000);
            QTest::qWait(2);
        }
        QCOMPARE(dials(), 2);
        QVERIFY(!first->isAlive() && !first->isDialing());
        QVERIFY(second->isAlive() && onThree->isAlive());
    }

    // A dial with a token the server refuses for good (kicked by a sign-in elsewhere, or expired)
    // is the last made with it: the server's first message says why, the refusal is noted once for
    // the token (the session ends, or renews an expired one, on that), and nothing more goes out
    // with it: no retry whatever asks for the link, no API request.
    void refusedTokenIsDialledOnce_data() {
        QTest::addColumn<TokenEnd>("end");
        QTest::newRow("kicked") << TokenEnd::kicked;
        QTest::newRow("expired") << TokenEnd::expired;
    }
    void refusedTokenIsDialledOnce() {
        QFETCH(TokenEnd, end);
        TokenRefusals::resetForTesting();
        test::GatewayWorld w;
        QString token;
        if (end == TokenEnd::kicked) {
            token = w.srv->signInToken(demo::kAlice);
            w.srv->newSignInToken(demo::kAlice);
        } else {
            token = w.srv->signInToken(demo::kAlice, 5, 1000);
            w.clock->advance(3000);
        }
        ImGateway* g = w.gateway(demo::kAlice, token);
        QSignalSpy refused(&TokenRefusals::instance(), &TokenRefusals::refused);
        QString error;
        try {
            await(g->connect());
        } catch (const GatewayException& e) {
            error = e.message();
        }
        QCOMPARE(error, TokenRefusals::text(end));
        QCOMPARE(TokenRefusals::of(token), end);
        QCOMPARE(refused.count(), 1);
        const auto sent = [&] {
            int n = 0;
            for (const dev::LoggedRequest& r : w.srv->server().requestLog())
                if (r.query.queryItemValue(QStringLiteral("token")) == token || r.headers.value("token") == token.toUtf8()) ++n;
            return n;
        };
        QCOMPARE(sent(), 1);
        g->wake();
        g->networkChanged(true);
        const QUrl api(w.srv->origin() + QStringLiteral("/api/user/get_users_info"));
        QVERIFY_THROWS_EXCEPTION(ChatApiException, await(ChatApi::post(api, Json{{"userIDs", Json::array()}}, token)));
        for (int i = 0; i < 60; ++i) {
            w.clock->advance(1000);
            QTest::qWait(2);
        }
        QCOMPARE(sent(), 1);
        QVERIFY(!g->isAlive() && !g->isDialing());
        QCOMPARE(refused.count(), 1);
        TokenRefusals::resetForTesting();
    }

    void readDeadlineEndsAQuietConnection() {
        test::GatewayWorld w;
        w.hub().setReadDeadlineMs(5000);
        ImGateway* g = w.gateway(demo::kAlice);
        QVERIFY(w.connectNow(g));
        QSignalSpy link(g, &ImGateway::link);
        w.clock->advance(3501);   // 5 s without a frame from the client
        QVERIFY(waitUntil([&] { return link.count() == 1; }));
        QCOMPARE(w.hub().connectionCount(demo::kAliceID), 0);
    }
};
QZ_TEST(GatewayLinkTest)

#include "im_gateway_test.moc"
