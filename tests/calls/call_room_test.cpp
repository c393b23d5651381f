// A call's media over the real gateway and the loopback room: alice and bob as home sessions with
// the loopback room client installed, a fake clock and a fake host that grants the media.

#include <QScopeGuard>
#include <QSignalSpy>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <QTest>
#include <QWebSocket>


#include <nlohmann/json.hpp>

#include "../bridge/bridge_fixture.h"
#include "../server/seeded_users.h"
#include "base/l10n.h"
#include "bridge/call_native.h"
#include "calls/loopback_room_client.h"
#include "chat/call_session.h"
#include "base/heap_release.h"
#include "kit/kx_style_dialogs.h"
#include "im_store.h"
#include "qz_test.h"
#include "dev_tokens.h"
#include "room_hub.h"
#include "server/endpoints.h"
#include "room_world.h"
#include "../chat/session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// A camera that starts only once let go, so that its call can end while it starts.
struct HeldCameraClient : LoopbackRoomClient {
    static inline KxAnswer* gate = nullptr;
    static inline int asked = 0;
    static inline QList<QPointer<LocalCameraTrack>> made;
    QCoro::Task<LocalCameraTrack*> createCameraTrack(CaptureOptions options) override {
        ++asked;
        QPointer<KxAnswer> waitOn = gate;
        if (waitOn) {
            QCoro::Task<QVariant> released = waitOn->wait();
            co_await std::move(released);
        }
        LocalCameraTrack* track = co_await LoopbackRoomClient::createCameraTrack(options);
        made << QPointer<LocalCameraTrack>(track);
        co_return track;
    }
};

// bob's answer reaches alice while nothing of his joins the room: his app went away after it.
void answerWithoutJoining(RoomWorld& c) {
    CallSession& alice = RoomWorld::call(c.alice);
    CallSignal accept;
    accept.action = QStringLiteral("accept");
    accept.callID = alice.callID();
    accept.room = alice.room();
    accept.from = kBobID;
    accept.to = kAliceID;
    accept.caller = kAliceID;
    SendTextOptions o;
    o.recvUserID = kAliceID;
    o.serviceKind = QStringLiteral("call");
    o.clientMsgID = accept.clientMsgID(kBobID);
    const QString text = accept.encode();
    await(c.bob->session->gateway().sendText(text, o));
}

bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

class CallRoomTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void cleanup() { Endpoints::setConfigForTesting(std::nullopt); }

    // A video call goes live in the room: bob sees alice's frames and hears her tone; her mute
    // clears his peerMicOn; her leaving drops the call for him after the grace.
    void videoCallCarriesMedia() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& bob = RoomWorld::call(c.bob);
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(bob.liveRoom() && alice.liveRoom());
        // Both are live once each has joined; alice's arrival reaches bob's room a moment later.
        QVERIFY(c.settle([&] { return bob.peerPresent(); }));
        QVERIFY(alice.cameraOn());
        QVERIFY(c.settle([&] { return bob.remoteVideo() && !bob.remoteVideo()->frame().isNull(); }));
        const QImage seen = bob.remoteVideo()->frame();
        QVERIFY(near(seen.pixelColor(seen.width() - 4, seen.height() - 4), loopbackColour(kAliceID)));
        auto* a = qobject_cast<LoopbackRemoteParticipant*>(bob.liveRoom()->remoteParticipant(kAliceID));
        QVERIFY(a);
        QVERIFY(c.settle([&] { return a->audioFrames() > 3; }));
        QVERIFY(qAbs(a->lastPitch() - loopbackPitch(kAliceID)) < 30);
        QVERIFY(alice.localVideo());
        QCOMPARE(bob.linkLabel(), L(QStringLiteral("信号优")));

        // Her mute button, and the host muting bob (the host's actions go to his session).
        QVERIFY(bob.peerMicOn() && alice.peerMicOn());
        await(alice.toggleMic());
        QVERIFY(!alice.micOn());
        QVERIFY(c.settle([&] { return !bob.peerMicOn(); }));
        const int heard = a->audioFrames();
        QTest::qWait(200);
        QVERIFY(a->audioFrames() - heard <= 2);
        c.native.tell(QStringLiteral("mute"), QStringLiteral("1"));
        QVERIFY(c.settle([&] { return !bob.micOn() && !alice.peerMicOn(); }));

        // Past the 2 s grace a peer leaving the room drops the call.
        std::atomic<int> releases{0};
        setHeapReleaseForTest([&releases] { ++releases; });
        const auto restore = qScopeGuard([] { setHeapReleaseForTest({}); });
        c.w.clock->advance(2500);
        dev::RoomHub::of(c.w.srv.server()).dropParticipant(kAliceID);
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        QVERIFY(!bob.liveRoom());
        // What the call's workers freed goes back to the system once things are quiet.
        c.w.clock->advance(kHeapReleaseQuietMs);
        QThreadPool::globalInstance()->waitForDone();
        QVERIFY(releases >= 1);
    }

    // The caller who joined the room first is connecting, not connected, until the peer is in the
    // room too: no clock, no link badge. Here bob's answer reaches alice while nothing of his
    // joins; he joins later from outside his session.
    void callerConnectsOnlyWithThePeerInTheRoom() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("voice")));
        CallSession& alice = RoomWorld::call(c.alice);
        answerWithoutJoining(c);
        QVERIFY(c.settle([&] { return alice.liveRoom() != nullptr; }));
        c.w.clock->advance(5000);
        // Marker: a quality the room reports only now (never one it measures) reaches her after
        // anything it told her before.
        c.hub().setQuality(kAliceID, QStringLiteral("good"));
        QVERIFY(c.settle([&] { return alice.localQuality() == ConnectionQuality::good; }));
        QCOMPARE(alice.phase(), CallPhase::connecting);
        QVERIFY(!alice.peerPresent());
        QVERIFY(!alice.startedAt());
        QCOMPARE(alice.elapsed(), 0);

        QWebSocket bob;
        const QString token = c.w.srv->tokens().issueRoom(kBobID, alice.room());
        QObject::connect(&bob, &QWebSocket::connected, &bob, [&] {
            bob.sendTextMessage(QString::fromStdString(nlohmann::ordered_json{{"type", "join"}, {"token", token.toStdString()}}.dump()));
        });
        bob.open(QUrl(c.w.srv.wsOrigin() + QStringLiteral("/room")));
        QVERIFY(c.settle([&] { return alice.phase() == CallPhase::live; }));
        QVERIFY(alice.peerPresent());
        QVERIFY(alice.startedAt());
        c.w.clock->advance(3000);
        QVERIFY(c.settle([&] { return alice.elapsed() == 3; }));
        await(alice.hangup());
    }

    // A callee whose app dies right after answering never joins: the caller waits in the room as
    // long as failing joins may take (about two minutes), then the call ends as a failed join,
    // and its record reads as a broken-off call, not as one nobody answered.
    void peerWhoNeverJoinsEndsTheWait() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("voice")));
        CallSession& alice = RoomWorld::call(c.alice);
        answerWithoutJoining(c);
        QVERIFY(c.settle([&] { return alice.liveRoom() != nullptr; }));
        QVERIFY(CallSession::kPeerWaitMs >= 110000 && CallSession::kPeerWaitMs <= 120000);
        c.w.clock->advance(CallSession::kPeerWaitMs - 1);
        // Marker: a quality the room reports only now reaches her after anything before it.
        c.hub().setQuality(kAliceID, QStringLiteral("good"));
        QVERIFY(c.settle([&] { return alice.localQuality() == ConnectionQuality::good; }));
        QCOMPARE(alice.phase(), CallPhase::connecting);
        c.w.clock->advance(1);
        QVERIFY(c.settle([&] { return alice.phase() == CallPhase::idle; }));
        QVERIFY(!alice.liveRoom());
        QCOMPARE(alice.error(), L(QStringLiteral("媒体连不上，请再试一次")));
        QVERIFY(c.settle([&] { return c.alice->view.toasts.contains(L(QStringLiteral("媒体连不上，请再试一次"))); }));
        QVERIFY2(c.settle([&] { return c.stored().contains(QStringLiteral("alice:drop:0")); }), qPrintable(c.stored().join(u',')));
        QVERIFY(!c.stored().contains(QStringLiteral("alice:hangup")));
    }

    // The link rules, and a lost remote quality dropping the call after 2 s unless a better one comes.
    void linkQuality() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& bob = RoomWorld::call(c.bob);
        dev::RoomHub& hub = dev::RoomHub::of(c.w.srv.server());
        auto report = [&](const QString& who, const QString& q) {
            hub.setQuality(who, q);
            const ConnectionQuality want = qualityFromName(q);
            c.w.clock->advance(2000);
            return c.settle([&] {
                return (who == kBobID ? bob.localQuality() : bob.remoteQuality()) == want;
            });
        };
        // Pings run on real time while the room measures silence on the fake clock: qualities are set.
        hub.setQuality(kAliceID, QStringLiteral("excellent"));
        QVERIFY(report(kBobID, QStringLiteral("poor")));
        QCOMPARE(bob.link(), CallLink::weak);
        QVERIFY(report(kAliceID, QStringLiteral("poor")));
        QCOMPARE(bob.link(), CallLink::worse);
        QCOMPARE(bob.linkLabel(), L(QStringLiteral("信号很差")));
        QVERIFY(report(kAliceID, QStringLiteral("lost")));
        QCOMPARE(bob.link(), CallLink::dead);
        // Lost for the whole grace: the call drops.
        c.w.clock->advance(2000);
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
    }

    // Refused joins end the call on both sides (the one giving up first tells the other "drop").
    void refusedJoinsEndTheCall() {
        RoomWorld c;
        dev::RoomHub::of(c.w.srv.server()).refuseJoins(QStringLiteral("room is full"));
        await(RoomWorld::call(c.alice).invite(QStringLiteral("voice"), {}, kBobID, QStringLiteral("Bob")));
        QVERIFY(c.settle([&] { return RoomWorld::call(c.bob).phase() == CallPhase::incoming; }));
        // The answer runs on while the clock is moved past the waits between attempts.
        QCoro::Task<void> answering = RoomWorld::call(c.bob).accept();
        CallSession& bob = RoomWorld::call(c.bob);
        QVERIFY(c.settle([&] {
            if (bob.phase() != CallPhase::idle) c.w.clock->advance(100);
            return bob.phase() == CallPhase::idle;
        }));
        // Both sides fail to join; whichever gives up first ends the call for the other with "drop".
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(c.settle([&] {
            if (alice.phase() != CallPhase::idle) c.w.clock->advance(100);
            return alice.phase() == CallPhase::idle;
        }));
        QVERIFY(!alice.liveRoom() && !bob.liveRoom());
    }

    // A video call's preview: kept while the call rings, taken over by the room on joining; a
    // camera that starts only after its call ended is stopped and let go at once.
    void previewOfAVideoCall_data() {
        QTest::addColumn<bool>("endedFirst");
        QTest::newRow("kept") << false;
        QTest::newRow("call ended while the camera starts") << true;
    }
    void previewOfAVideoCall() {
        QFETCH(bool, endedFirst);
        RoomWorld c;
        KxAnswer gate;
        HeldCameraClient::gate = &gate;
        HeldCameraClient::asked = 0;
        HeldCameraClient::made.clear();
        setRoomClientMaker([] { return std::make_shared<HeldCameraClient>(); });
        CallSession& alice = RoomWorld::call(c.alice);
        await(alice.invite(QStringLiteral("video"), {}, kBobID, QStringLiteral("Bob")));
        QVERIFY(c.settle([&] { return HeldCameraClient::asked == 1; }));
        if (endedFirst) await(alice.hangup());
        gate.settle(true);
        QVERIFY(c.settle([&] { return HeldCameraClient::made.size() == 1; }));
        QPointer<LocalCameraTrack> camera = HeldCameraClient::made.first();
        if (endedFirst) {
            QVERIFY(c.settle([&] { return camera.isNull(); }));
            QVERIFY(!alice.preview() && !alice.cameraOn());
            HeldCameraClient::gate = nullptr;
            return;
        }
        QCOMPARE(alice.preview(), camera.data());
        QVERIFY(alice.cameraOn());
        QCOMPARE(alice.localVideo(), camera.data());
        QVERIFY(c.settle([&] { return RoomWorld::call(c.bob).phase() == CallPhase::incoming; }));
        await(RoomWorld::call(c.bob).accept());
        QVERIFY(c.settle([&] { return alice.phase() == CallPhase::live; }));
        // The room publishes the preview itself.
        QVERIFY(!alice.preview());
        QCOMPARE(alice.localVideo(), camera.data());
        HeldCameraClient::gate = nullptr;
    }

    // Consent answers that come after their call ended leave the session's fields alone.
    void lateConsentAnswers_data() {
        QTest::addColumn<QString>("step");
        QTest::newRow("toggleMic") << "mic";
        QTest::newRow("toggleCam") << "cam";
        QTest::newRow("recheckMedia") << "recheck";
    }
    void lateConsentAnswers() {
        QFETCH(QString, step);
        std::vector<MethodResult> held;  // outlives the host's channel
        RoomWorld c;
        c.grant("denied", "denied");
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(alice.micBlocked() && alice.camBlocked());
        c.native.channel.setMethodCallHandler([&](const MethodCall& call, const MethodResult& r) {
            if (call.method == u"mediaStatus") held.push_back(r);
            else r.success(c.native.answers.value(call.method));
        });
        QCoro::Task<void> running = step == u"mic" ? alice.toggleMic() : step == u"cam" ? alice.toggleCam() : alice.recheckMedia();
        QVERIFY(c.settle([&] { return !held.empty(); }));
        await(alice.hangup());
        QCOMPARE(alice.phase(), CallPhase::idle);
        held.front().success(Value::map({{"mic", "granted"}, {"cam", "granted"}}));
        await(std::move(running));
        QVERIFY(alice.micOn());
        QVERIFY(!alice.cameraOn());
        QVERIFY(!alice.micBlocked() && !alice.camBlocked());
    }

    // Both microphones denied: each joins without one and shares "qz_mic" "blocked", which reaches
    // the other though no track of it exists; granted later, a toggle unblocks and flips the
    // microphone, and the next toggle brings the tone back.
    void deniedMicrophoneIsShared() {
        RoomWorld c;
        c.grant("denied", "denied");
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& bob = RoomWorld::call(c.bob);
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(alice.micBlocked() && alice.micOn());
        QVERIFY(alice.liveRoom()->localParticipant()->publications().isEmpty());
        QVERIFY(c.settle([&] { return bob.peerMicBlocked(); }));
        QVERIFY(!bob.peerCamBlocked());
        QVERIFY(bob.liveRoom()->remoteParticipant(kAliceID)->publications().isEmpty());

        // Still denied: the toggle changes nothing.
        await(alice.toggleMic());
        QVERIFY(alice.micBlocked() && alice.micOn());

        c.grant("granted", "denied");
        await(alice.toggleMic());
        QVERIFY(!alice.micBlocked());
        QVERIFY(!alice.micOn());
        QVERIFY(c.settle([&] { return !bob.peerMicBlocked(); }));
        await(alice.toggleMic());
        QVERIFY(alice.micOn());
        auto* a = qobject_cast<LoopbackRemoteParticipant*>(bob.liveRoom()->remoteParticipant(kAliceID));
        QVERIFY(c.settle([&] { return a->audioFrames() > 3 && bob.peerMicOn(); }));
        QVERIFY(qAbs(a->lastPitch() - loopbackPitch(kAliceID)) < 30);
    }

    // The camera flips to the rear one by its label, and by position where no label says.
    void flipCam_data() {
        QTest::addColumn<bool>("labelled");
        QTest::newRow("by label") << true;
        QTest::newRow("by position") << false;
    }
    void flipCam() {
        QFETCH(bool, labelled);
        RoomWorld c;
        LoopbackRoomClient::setLabelled(labelled);
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& alice = RoomWorld::call(c.alice);
        auto* camera = qobject_cast<LoopbackCameraTrack*>(alice.localVideo());
        QVERIFY(camera);
        QCOMPARE(camera->deviceID(), QStringLiteral("loopback-front"));
        await(alice.flipCam());
        QVERIFY(!alice.frontCamera());
        QCOMPARE(camera->deviceID(), QStringLiteral("loopback-rear"));
        await(alice.flipCam());
        QCOMPARE(camera->deviceID(), QStringLiteral("loopback-front"));
        LoopbackRoomClient::setLabelled(true);
    }

    // The camera toggle stops and restarts the published camera; the peer's remote video follows.
    void cameraToggle() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("video")));
        CallSession& bob = RoomWorld::call(c.bob);
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(c.settle([&] { return bob.remoteVideo() != nullptr; }));
        // Bob's screen hears of each change at once (the clock stands still: no tick tells it).
        QSignalSpy told(&bob, &CallSession::changed);
        await(alice.toggleCam());
        QVERIFY(!alice.cameraOn());
        QVERIFY(!alice.localVideo());
        QVERIFY(c.settle([&] { return bob.remoteVideo() == nullptr; }));
        QVERIFY(c.settle([&] { return !told.isEmpty(); }));
        told.clear();
        await(alice.toggleCam());
        QVERIFY(alice.cameraOn() && alice.localVideo());
        QVERIFY(c.settle([&] { return bob.remoteVideo() != nullptr; }));
        QVERIFY(c.settle([&] { return !told.isEmpty(); }));
    }

    // How a live call ends from the room's side: the peer leaving within the 2 s grace is a
    // reconnect and ignored, later it drops the call; a closed room drops it with its seconds.
    void roomEndings_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<qint64>("after");
        QTest::addColumn<bool>("drops");
        QTest::newRow("participant leaves within 2 s") << "leave" << qint64(1500) << false;
        QTest::newRow("participant leaves later") << "leave" << qint64(7000) << true;
        QTest::newRow("room closed") << "close" << qint64(5000) << true;
    }
    void roomEndings() {
        QFETCH(QString, how);
        QFETCH(qint64, after);
        QFETCH(bool, drops);
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& bob = RoomWorld::call(c.bob);
        const QString room = bob.room();
        // Pings run on real time while the room measures silence on the fake clock: both links
        // are held fine, so only the room's ending speaks.
        c.hub().setQuality(kAliceID, QStringLiteral("excellent"));
        c.hub().setQuality(kBobID, QStringLiteral("excellent"));
        // The one who leaves is a third participant of the room: alice's own room would drop her
        // call and tell bob so, whatever bob's rule.
        QWebSocket other;
        if (how == u"leave") {
            const QString token = c.w.srv->tokens().issueRoom(kCarolID, room);
            QObject::connect(&other, &QWebSocket::connected, &other, [&] {
                other.sendTextMessage(QString::fromStdString(nlohmann::ordered_json{{"type", "join"}, {"token", token.toStdString()}}.dump()));
            });
            other.open(QUrl(c.w.srv.wsOrigin() + QStringLiteral("/room")));
            QVERIFY(c.settle([&] { return bob.liveRoom()->remoteParticipant(kCarolID) != nullptr; }));
        }
        c.w.clock->advance(after);
        if (how == u"leave") other.close();
        else c.hub().closeRoom(room);
        if (drops) {
            QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
            // Both parties see the room's change; whoever drops first tells the other.
            const QString drop = QStringLiteral("drop:") + QString::number(after / 1000);
            QVERIFY2(c.settle([&] { return c.stored().contains(QStringLiteral("bob:") + drop) || c.stored().contains(QStringLiteral("alice:") + drop); }),
                     qPrintable(c.stored().join(u',')));
        } else {
            QVERIFY(c.settle([&] { return !bob.liveRoom()->remoteParticipant(kCarolID); }));
            QTest::qWait(200);
            QCOMPARE(bob.phase(), CallPhase::live);
        }
    }

    // The peer's app dies right after the call went live: its leave comes within the 2 s grace
    // and no signal follows. Once the grace is over with the peer still gone, the call drops
    // with its seconds; it never stays live with nobody there.
    void peerGoneWithinTheGrace() {
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& bob = RoomWorld::call(c.bob);
        c.hub().setQuality(kAliceID, QStringLiteral("excellent"));
        c.hub().setQuality(kBobID, QStringLiteral("excellent"));
        c.w.clock->advance(500);
        // Gone as a killed app goes: its room closes and nothing is sent.
        RoomWorld::call(c.alice).dispose();
        QVERIFY(c.settle([&] { return bob.liveRoom() && !bob.liveRoom()->remoteParticipant(kAliceID); }));
        QTest::qWait(100);
        QCOMPARE(bob.phase(), CallPhase::live);
        c.w.clock->advance(1000);
        QTest::qWait(100);
        QCOMPARE(bob.phase(), CallPhase::live);
        c.w.clock->advance(600);
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        QVERIFY2(c.settle([&] { return c.stored().contains(QStringLiteral("bob:drop:2")); }), qPrintable(c.stored().join(u',')));
    }

    // A lost remote link drops the call once it has been lost for 2 s; a better report within
    // the grace keeps it.
    void lostLinkGrace_data() {
        QTest::addColumn<bool>("recovers");
        QTest::newRow("stays lost") << false;
        QTest::newRow("recovers within 2 s") << true;
    }
    void lostLinkGrace() {
        QFETCH(bool, recovers);
        RoomWorld c;
        QVERIFY(c.goLive(QStringLiteral("voice")));
        CallSession& bob = RoomWorld::call(c.bob);
        c.hub().setQuality(kBobID, QStringLiteral("excellent"));
        c.hub().setQuality(kAliceID, QStringLiteral("lost"));
        QVERIFY(c.settle([&] { return bob.link() == CallLink::dead; }));
        QCOMPARE(bob.linkLabel(), L(QStringLiteral("信号不可用")));
        c.w.clock->advance(1000);
        QTest::qWait(50);
        QCOMPARE(bob.phase(), CallPhase::live);
        if (recovers) {
            c.hub().setQuality(kAliceID, QStringLiteral("good"));
            // alice saw herself lost as well: both take the better report before time moves on.
            QVERIFY(c.settle([&] { return bob.link() == CallLink::strong && RoomWorld::call(c.alice).link() == CallLink::strong; }));
            c.w.clock->advance(3000);
            // Marker: a report the room sends after the step reaches bob after the ones the step
            // made it send; a drop, from them or from the grace's timer, would have begun by then.
            c.hub().setQuality(kAliceID, QStringLiteral("excellent"));
            QVERIFY(c.settle([&] { return bob.remoteQuality() == ConnectionQuality::excellent; }));
            QVERIFY(!bob.ending());
            QVERIFY2(bob.phase() == CallPhase::live, qPrintable(c.stored().join(u',') + QStringLiteral(" alice %1").arg(int(RoomWorld::call(c.alice).phase()))));
        } else {
            c.w.clock->advance(1000);
            QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        }
    }

    // A call service without a token: three attempts, 0.5, 1 and 1.5 s apart and after, then the
    // call ends with the service's text and the peer is told "drop" of no seconds: the call never
    // connected, and a "cancel" would read as the caller's doing.
    void tokenRefusedThreeTimes() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("voice")));
        c.w.srv->setFault(QStringLiteral("/svc/call/token"), dev::Fault::status(200, R"({"errCode":0,"errMsg":"","data":{}})"));
        CallSession& bob = RoomWorld::call(c.bob);
        QCoro::Task<void> answering = bob.accept();
        QVERIFY(c.settle([&] { return c.tokenRequests(kBobID) == 1; }));
        // The refusal reaches the session a few turns after the request reached the service,
        // and nothing tells when: a short real wait lets the session start its wait first.
        const auto refused = [] { QTest::qWait(200); };
        for (const qint64 wait : {500, 1000}) {
            refused();
            const int before = c.tokenRequests(kBobID);
            c.w.clock->advance(wait - 1);
            QTest::qWait(50);
            QCOMPARE(c.tokenRequests(kBobID), before);
            c.w.clock->advance(1);
            QVERIFY(c.settle([&] { return c.tokenRequests(kBobID) == before + 1; }));
        }
        refused();
        c.w.clock->advance(1499);
        QTest::qWait(50);
        QCOMPARE(bob.phase(), CallPhase::connecting);
        QVERIFY(bob.error().isEmpty());
        c.w.clock->advance(1);
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        QCOMPARE(bob.error(), L(QStringLiteral("通话服务没有返回凭证")));
        // The call screen is gone with the call: the home screen says why it ended.
        QVERIFY(c.settle([&] { return c.bob->view.toasts.contains(L(QStringLiteral("通话服务没有返回凭证"))); }));
        QCOMPARE(c.tokenRequests(kBobID), 3);
        QVERIFY2(c.settle([&] { return c.stored().contains(QStringLiteral("bob:drop:0")); }), qPrintable(c.stored().join(u',')));
        QVERIFY(!c.stored().contains(QStringLiteral("bob:cancel")));
    }

    // A join the room holds past 18 s is given up; three of them end the call with the general text.
    void joinHeldPastTheLimit() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("voice")));
        c.hub().holdJoins(true);
        CallSession& bob = RoomWorld::call(c.bob);
        QCoro::Task<void> answering = bob.accept();
        for (int attempt = 1; attempt <= 3; ++attempt) {
            QVERIFY2(c.settle([&] { return c.tokenRequests(kBobID) == attempt && c.hub().heldJoins().count(kBobID) == 1; }),
                     qPrintable(QStringLiteral("attempt %1: %2 token requests, held %3")
                                    .arg(attempt).arg(c.tokenRequests(kBobID)).arg(c.hub().heldJoins().join(u','))));
            c.w.clock->advance(CallSession::kConnectLimitMs - 1);
            QTest::qWait(50);
            QCOMPARE(bob.phase(), CallPhase::connecting);
            QCOMPARE(c.hub().heldJoins().count(kBobID), 1);
            // At the limit the attempt lets its room go.
            c.w.clock->advance(1);
            QVERIFY(c.settle([&] { return c.hub().heldJoins().count(kBobID) == 0; }));
            QTest::qWait(50);
            c.w.clock->advance(500 * attempt);
        }
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        QCOMPARE(bob.error(), L(QStringLiteral("媒体连不上，请再试一次")));
        QVERIFY(c.settle([&] { return c.bob->view.toasts == QStringList{L(QStringLiteral("媒体连不上，请再试一次"))}; }));
        QVERIFY(!bob.liveRoom());
    }

    // A join that the room answers only after its call was ended here: the room is let go, and
    // its events change nothing.
    void roomOfAClearedCall() {
        RoomWorld c;
        QVERIFY(c.ringBob(QStringLiteral("voice")));
        c.hub().holdJoins(true);
        CallSession& bob = RoomWorld::call(c.bob);
        QCoro::Task<void> answering = bob.accept();
        QVERIFY(c.settle([&] { return c.hub().heldJoins().contains(kBobID); }));
        const QString room = bob.room();
        await(bob.hangup());
        QCOMPARE(bob.phase(), CallPhase::idle);
        const qint64 gen = bob.generation();
        c.hub().holdJoins(false);
        QVERIFY(c.settle([&] { return !c.hub().participants(room).contains(kBobID); }));
        c.hub().setQuality(kBobID, QStringLiteral("lost"));
        c.w.clock->advance(4000);
        // Marker: a text alice sends after the step reaches bob after any call signal her side
        // sent him before it. The room itself can tell him nothing more: it let him go above.
        await(c.alice->session->gateway().sendText(QStringLiteral("mark"), {.recvUserID = kBobID}));
        QVERIFY(c.settle([&] {
            const Thread* chat = c.bob->session->model().thread(ChatSession::key(kAliceID, false));
            return chat && std::any_of(chat->messages().cbegin(), chat->messages().cend(), [](const TextMessage& m) { return m.text() == u"mark"; });
        }));
        QCOMPARE(bob.phase(), CallPhase::idle);
        QCOMPARE(bob.generation(), gen);
        QVERIFY(!bob.liveRoom());
        QCOMPARE(bob.localQuality(), ConnectionQuality::unknown);
    }
};

QZ_TEST(CallRoomTest)
#include "call_room_test.moc"
