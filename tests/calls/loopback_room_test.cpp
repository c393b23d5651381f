// The loopback room client against the loopback room: joins, refusals, media both ways, mute,
// attributes and the generated cameras.

#include <QPointer>

#include "calls/loopback_room_client.h"
#include "dev_fixture.h"
#include "qz_test.h"

using namespace qz;
using qz::dev::TestServer;

namespace {

const QString kAlice = QStringLiteral("1000000001");
const QString kBob = QStringLiteral("1000000002");
const QString kRoom = QStringLiteral("call-1000000001-1000000002-1767225600000");

QString roomUrl(TestServer& srv) { return srv.wsOrigin() + QStringLiteral("/room"); }

bool near(const QColor& a, const QColor& b) {
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 && qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

class LoopbackRoomTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void mediaFlowsBetweenTwoRooms();
    void refusedJoinsRaise_data();
    void refusedJoinsRaise();
    void camerasAndAttributes();
};

void LoopbackRoomTest::mediaFlowsBetweenTwoRooms() {
    TestServer srv;
    LoopbackRoomClient client;
    QPointer<Room> alice = client.createRoom();
    QPointer<Room> bob = client.createRoom();
    // bob subscribes to whatever alice publishes, as the call session does.
    QObject::connect(bob, &Room::trackPublished, bob, [](RemoteParticipant* p, const QString& sid) { p->subscribe(sid); });
    ConnectOptions voiceAndCamera;
    voiceAndCamera.camera = true;
    QZ_AWAIT(alice->connect(roomUrl(srv), srv->tokens().issueRoom(kAlice, kRoom), voiceAndCamera));
    QCOMPARE(alice->state(), RoomState::connected);
    QCOMPARE(alice->localParticipant()->identity(), kAlice);
    QZ_AWAIT(bob->connect(roomUrl(srv), srv->tokens().issueRoom(kBob, kRoom), ConnectOptions{}));
    auto* a = qobject_cast<LoopbackRemoteParticipant*>(bob->remoteParticipant(kAlice));
    QVERIFY(a);
    // alice's tracks were there before bob joined: he subscribes to them himself.
    QCOMPARE(a->publications().size(), 2);
    for (const TrackPublication& p : a->publications()) a->subscribe(p.sid);

    // Her camera's colour and her tone's pitch reach bob.
    QVERIFY(qz::test::waitUntil([&] {
        for (const TrackPublication& p : a->publications())
            if (p.video && !p.video->frame().isNull()) return true;
        return false;
    }));
    QImage seen;
    for (const TrackPublication& p : a->publications())
        if (p.video) seen = p.video->frame();
    QCOMPARE(seen.size(), QSize(1280, 720));
    QVERIFY(near(seen.pixelColor(seen.width() - 4, seen.height() - 4), loopbackColour(kAlice)));
    QVERIFY(qz::test::waitUntil([&] { return a->audioFrames() > 5; }));
    QVERIFY(qAbs(a->lastPitch() - loopbackPitch(kAlice)) < 30);
    QVERIFY(qAbs(loopbackPitch(kAlice) - loopbackPitch(kBob)) >= 25);

    // Muting tells bob and stops her audio.
    bool muted = false;
    QObject::connect(bob, &Room::trackMuted, bob, [&](Participant* p, const QString&) { muted = p->identity() == kAlice; });
    QZ_AWAIT(alice->localParticipant()->setMicrophoneEnabled(false));
    QVERIFY(qz::test::waitUntil([&] { return muted; }));
    const int frames = a->audioFrames();
    QTest::qWait(200);
    QVERIFY(a->audioFrames() <= frames + 1);

    // Leaving tells the other side.
    bool left = false;
    QObject::connect(bob, &Room::participantDisconnected, bob, [&](RemoteParticipant* p) { left = p->identity() == kAlice; });
    QZ_AWAIT(alice->disconnect());
    QVERIFY(qz::test::waitUntil([&] { return left; }));
    QZ_AWAIT(alice->dispose());
    QZ_AWAIT(bob->dispose());
}

void LoopbackRoomTest::refusedJoinsRaise_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("forged") << "forged" << "token invalid";
    QTest::newRow("IM token") << "im" << "token invalid";
    QTest::newRow("no room") << "noroom" << "room not reachable";
}

void LoopbackRoomTest::refusedJoinsRaise() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    TestServer srv;
    LoopbackRoomClient client;
    QPointer<Room> room = client.createRoom();
    QString token = srv->tokens().issueRoom(kAlice, kRoom);
    QString url = roomUrl(srv);
    if (what == "forged") token = token.left(token.lastIndexOf(u'.') + 1) + "AAAA";
    if (what == "im") token = srv.signInToken(QStringLiteral("alice@mivora.test"));
    if (what == "noroom") url = srv.wsOrigin() + QStringLiteral("/nothing");
    try {
        QZ_AWAIT(room->connect(url, token, ConnectOptions{}));
        QFAIL("joined");
    } catch (const RoomException& e) {
        QCOMPARE(e.text(), reason);
    }
    QCOMPARE(room->state(), RoomState::disconnected);
    QZ_AWAIT(room->dispose());
}

void LoopbackRoomTest::camerasAndAttributes() {
    TestServer srv;
    LoopbackRoomClient client;
    const QList<VideoDevice> devices = QZ_AWAIT(client.videoInputs());
    QCOMPARE(devices.size(), 2);
    QCOMPARE(devices[0].label, QStringLiteral("Loopback front camera"));
    QCOMPARE(devices[1].label, QStringLiteral("Loopback rear camera"));
    LoopbackRoomClient::setLabelled(false);
    QVERIFY(QZ_AWAIT(client.videoInputs())[1].label.isEmpty());
    LoopbackRoomClient::setLabelled(true);

    // A preview handed to the room becomes the published camera.
    QPointer<LocalCameraTrack> preview = QZ_AWAIT(client.createCameraTrack(CaptureOptions{}));
    QVERIFY(qz::test::waitUntil([&] { return !preview->frame().isNull(); }));
    QZ_AWAIT(preview->switchToPosition(false));
    QCOMPARE(qobject_cast<LoopbackCameraTrack*>(preview.data())->deviceID(), devices[1].id);

    QPointer<Room> alice = client.createRoom();
    QPointer<Room> bob = client.createRoom();
    QZ_AWAIT(bob->connect(roomUrl(srv), srv->tokens().issueRoom(kBob, kRoom), ConnectOptions{false, false, {}, false}));
    // Attributes set before any track still reach the peer.
    ConnectOptions options{false, true, preview, false};
    QZ_AWAIT(alice->connect(roomUrl(srv), srv->tokens().issueRoom(kAlice, kRoom), options));
    QZ_AWAIT(alice->localParticipant()->setAttributes({{QStringLiteral("qz_mic"), QStringLiteral("blocked")}, {QStringLiteral("qz_cam"), QStringLiteral("ok")}}));
    QVERIFY(qz::test::waitUntil([&] {
        RemoteParticipant* a = bob->remoteParticipant(kAlice);
        return a && a->attributes().value(QStringLiteral("qz_mic")) == QLatin1String("blocked");
    }));
    const QList<TrackPublication> mine = alice->localParticipant()->publications();
    QCOMPARE(mine.size(), 1);
    QCOMPARE(mine[0].video.data(), static_cast<VideoTrack*>(preview.data()));
    QZ_AWAIT(alice->dispose());
    QZ_AWAIT(bob->dispose());
}

QZ_TEST(LoopbackRoomTest)
#include "loopback_room_test.moc"
