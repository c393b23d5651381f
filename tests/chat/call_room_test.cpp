// A call's media over the real gateway and the loopback room: alice and bob as home sessions with
// the loopback room client installed, a fake clock and a fake host that grants the media.

#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "../server/seeded_users.h"
#include "base/l10n.h"
#include "bridge/call_native.h"
#include "calls/loopback_room_client.h"
#include "chat/call_session.h"
#include "qz_test.h"
#include "room_hub.h"
#include "server/endpoints.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct RoomWorld {
    SessionWorld w;
    FakeHost host;
    CallChannel native{host};
    Account* alice = nullptr;
    Account* bob = nullptr;

    RoomWorld() {
        CallNative::resetForTests();
        setRoomClientMaker([] { return std::make_shared<LoopbackRoomClient>(); });
        EndpointConfig c = Endpoints::config();
        c.livekit = w.srv.wsOrigin() + QStringLiteral("/room");
        Endpoints::setConfigForTesting(c);
        native.answers[QStringLiteral("mediaStatus")] = Value::map({{"mic", "granted"}, {"cam", "granted"}});
        alice = &w.open(demo::kAlice, false);
        bob = &w.open(demo::kBob, false);
        for (Account* a : {alice, bob}) {
            a->session->callSession();
            if (!w.connect(*a)) qFatal("no link");
        }
    }
    ~RoomWorld() {
        setRoomClientMaker({});
        CallNative::resetForTests();
    }
    static CallSession& call(Account* a) { return a->session->callSession(); }
    bool settle(const std::function<bool()>& pred) { return waitUntil(pred, 10000); }
    // alice calls, bob answers, both go live in the room.
    bool goLive(const QString& kind) {
        await(call(alice).invite(kind, {}, kBobID, QStringLiteral("Bob")));
        if (!settle([&] { return call(bob).phase() == CallPhase::incoming; })) return false;
        await(call(bob).accept());
        return settle([&] { return call(alice).phase() == CallPhase::live && call(bob).phase() == CallPhase::live; });
    }
};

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
        QVERIFY(bob.peerPresent());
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

        QVERIFY(bob.peerMicOn());
        await(alice.liveRoom()->localParticipant()->setMicrophoneEnabled(false));
        QVERIFY(c.settle([&] { return !bob.peerMicOn(); }));

        // Past the 2 s grace a peer leaving the room drops the call.
        c.w.clock->advance(2500);
        dev::RoomHub::of(c.w.srv.server()).dropParticipant(kAliceID);
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle; }));
        QVERIFY(!bob.liveRoom());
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

    // Refused joins end the call on both sides (the one giving up first tells the other "cancel").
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
        // Both sides fail to join; whichever gives up first ends the call for the other with "cancel".
        CallSession& alice = RoomWorld::call(c.alice);
        QVERIFY(c.settle([&] {
            if (alice.phase() != CallPhase::idle) c.w.clock->advance(100);
            return alice.phase() == CallPhase::idle;
        }));
        QVERIFY(!alice.liveRoom() && !bob.liveRoom());
    }
};

QZ_TEST(CallRoomTest)
#include "call_room_test.moc"
