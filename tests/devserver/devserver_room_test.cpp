// The loopback call room on "/room": joins on room tokens, relayed events, forwarded media, quality
// reports and the test switches.

#include <QWebSocket>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "dev_fixture.h"
#include "qz_test.h"
#include "room_hub.h"
#include "room_wire.h"

using namespace qz::dev;
using Json = nlohmann::ordered_json;

namespace {

// Drives the call room from both ends: RoomPeer objects connect as WebSocket clients, while
// RoomHub lets a test read counters and force conditions on the server. A peer stores incoming
// text messages, binary frames and the closing of its socket as they arrive, and the tests wait on
// that record. To show that something did not happen, a test first calls sync(), whose ping and
// pong flush what was sent before. Tests of expiry and quality move a fake clock instead of
// waiting.
const QString kAlice = QStringLiteral("1000000001");
const QString kBob = QStringLiteral("1000000002");
const QString kRoom = QStringLiteral("call-1000000001-1000000002-1767225600000");

// One room connection that keeps everything the room sent.
class RoomPeer {
public:
    // The handlers are connected before open(), so no early message is lost. They capture this, so
    // a peer has to stay where it was built, and the server must outlive it because only a
    // reference is kept. Text that is not JSON is stored as a discarded value, not thrown, and the
    // lookups skip it.
    RoomPeer(TestServer& srv) : srv_(srv) {
        QObject::connect(&ws, &QWebSocket::textMessageReceived, &ws, [this](const QString& t) {
            messages.push_back(Json::parse(t.toStdString(), nullptr, false));
        });
        QObject::connect(&ws, &QWebSocket::binaryMessageReceived, &ws, [this](const QByteArray& b) { frames << b; });
        QObject::connect(&ws, &QWebSocket::disconnected, &ws, [this] { closed = true; });
    }

    // Only the socket is connected here. Tests that need an unjoined connection call this directly
    // instead of join().
    bool open() {
        ws.open(QUrl(srv_.wsOrigin() + "/room"));
        return qz::test::waitUntil([&] { return ws.state() == QAbstractSocket::ConnectedState; });
    }
    void send(const Json& j) { ws.sendTextMessage(QString::fromStdString(j.dump())); }
    // Opens and joins; true once the room answered "joined".
    bool join(const QString& token) {
        if (!open()) return false;
        send({{"type", "join"}, {"token", token.toStdString()}});
        return waitFor("joined").has_value();
    }
    // Returns a copy of the first message of this type, even when newer ones have arrived; callers
    // that need a later one use count() or walk the list from its end.
    std::optional<Json> find(const std::string& type) const {
        for (const Json& m : messages)
            if (m.is_object() && m.value("type", "") == type) return m;
        return std::nullopt;
    }
    std::optional<Json> waitFor(const std::string& type) {
        // The outcome of the wait is ignored, since the lookup after it decides. A message that is
        // already there returns at once, and a closed socket ends the wait early.
        qz::test::waitUntil([&] { return find(type).has_value() || closed; });
        return find(type);
    }
    // A round trip: everything the room sent before the pong has arrived.
    void sync() {
        // The count is taken before sending, so a pong from an earlier sync can't satisfy this
        // one.
        const int pongs = count("pong");
        send({{"type", "ping"}});
        qz::test::waitUntil([&] { return count("pong") > pongs || closed; });
    }
    int count(const std::string& type) const {
        int n = 0;
        // The comparison yields 0 or 1 and is added to the total; messages that are not objects
        // add 0.
        for (const Json& m : messages) n += m.is_object() && m.value("type", "") == type;
        return n;
    }

    QWebSocket ws;
    std::vector<Json> messages;
    QList<QByteArray> frames;
    bool closed = false;

private:
    TestServer& srv_;
};

} // namespace

class DevServerRoomTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void joinRelayAndForward();
    void duplicateJoinReplacesTheFirst();
    void refusals_data();
    void refusals();
    void qualityReports();
    void switches();
    void slowSubscriberDropsOldVideo();
};

void DevServerRoomTest::joinRelayAndForward() {
    TestServer srv;
    RoomPeer alice(srv), bob(srv);
    QVERIFY(alice.join(srv->tokens().issueRoom(kAlice, kRoom)));
    // Alice sets attributes and publishes before Bob joins, so that his "joined" message has a
    // state to carry. The sync makes sure the room has handled both first.
    alice.send({{"type", "attributes"}, {"attributes", {{"qz_mic", "blocked"}, {"qz_cam", "ok"}}}});
    alice.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}});
    alice.sync();

    // The joiner sees everyone's attributes, quality and tracks; the others see the joiner.
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));
    const Json joined = *bob.find("joined");
    QCOMPARE(joined["identity"], kBob.toStdString());
    // One entry for two people: the list leaves out the joiner.
    QCOMPARE(joined["participants"].size(), 1u);
    const Json& a = joined["participants"][0];
    QCOMPARE(a["identity"], kAlice.toStdString());
    QCOMPARE(a["attributes"]["qz_mic"], "blocked");
    QCOMPARE(a["quality"], "excellent");
    // A track is published under a short name and known to the room as identity/name, here
    // 1000000001/mic. Subscribing, muting and frames use the full form.
    QCOMPARE(a["tracks"][0]["track"], (kAlice + "/mic").toStdString());
    QVERIFY(alice.waitFor("participantConnected"));
    // One request per peer: the log of "/room" counts the two connections, not the messages sent
    // over them.
    QCOMPARE(srv->requestsTo(QStringLiteral("/room")).size(), 2);

    // Publishing is relayed; frames reach a subscriber only.
    alice.send({{"type", "publish"}, {"track", "cam"}, {"kind", "video"}});
    QVERIFY(bob.waitFor("trackPublished"));
    const QString mic = kAlice + "/mic";
    alice.ws.sendBinaryMessage(qz::roomwire::encode(mic, 1, 111, QByteArray(1920, 'a')));
    alice.sync();
    // The frame is counted as received although nobody subscribes; only the outgoing count stays
    // at 0.
    QCOMPARE(RoomHub::of(srv.server()).framesIn(mic), 1);
    QCOMPARE(RoomHub::of(srv.server()).framesOut(mic), 0);
    bob.send({{"type", "subscribe"}, {"track", mic.toStdString()}});
    QVERIFY(bob.waitFor("subscribed"));
    alice.ws.sendBinaryMessage(qz::roomwire::encode(mic, 2, 222, QByteArray(1920, 'b')));
    QVERIFY(qz::test::waitUntil([&] { return bob.frames.size() == 1; }));
    const auto frame = qz::roomwire::decode(bob.frames[0]);
    QVERIFY(frame);
    QCOMPARE(frame->track, mic);
    // Sequence 2 as the only frame shows that frame 1, sent before the subscription, was not kept
    // for a late subscriber.
    QCOMPARE(frame->seq, 2u);
    QCOMPARE(frame->capturedAt, 222);
    QCOMPARE(frame->payload, QByteArray(1920, 'b'));

    // A muted track forwards nothing.
    alice.send({{"type", "mute"}, {"track", mic.toStdString()}, {"muted", true}});
    QVERIFY(bob.waitFor("trackMuted"));
    alice.ws.sendBinaryMessage(qz::roomwire::encode(mic, 3, 333, QByteArray(1920, 'c')));
    // The order matters: Alice's round trip shows that the room has taken the frame, and Bob's
    // then shows that anything forwarded to him would have arrived.
    alice.sync();
    bob.sync();
    QCOMPARE(bob.frames.size(), 1);
    // Incoming frames are counted even while muted: 1 before the subscription, 1 after it and 1
    // muted make 3.
    QCOMPARE(RoomHub::of(srv.server()).framesIn(mic), 3);

    // Attributes are relayed; a closed socket tells the others.
    alice.send({{"type", "attributes"}, {"attributes", {{"qz_mic", "ok"}, {"qz_cam", "ok"}}}});
    QVERIFY(bob.waitFor("attributesChanged"));
    QCOMPARE((*bob.find("attributesChanged"))["attributes"]["qz_mic"], "ok");
    alice.ws.close();
    QVERIFY(bob.waitFor("participantDisconnected"));
    QCOMPARE((*bob.find("participantDisconnected"))["identity"], kAlice.toStdString());
    QVERIFY(qz::test::waitUntil([&] { return RoomHub::of(srv.server()).participants(kRoom) == QStringList{kBob}; }));
}

void DevServerRoomTest::duplicateJoinReplacesTheFirst() {
    TestServer srv;
    RoomPeer first(srv), second(srv), bob(srv);
    QVERIFY(first.join(srv->tokens().issueRoom(kAlice, kRoom)));
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));
    // The same identity joins the same room from another socket, with a newly issued token.
    QVERIFY(second.join(srv->tokens().issueRoom(kAlice, kRoom)));
    QVERIFY(first.waitFor("closed"));
    QCOMPARE((*first.find("closed"))["reason"], "duplicate");
    QVERIFY(qz::test::waitUntil([&] { return first.closed; }));
    bob.sync();
    // bob still has alice: she never left.
    QCOMPARE(bob.count("participantDisconnected"), 0);
    // Alice joined first but is listed last, because the replacing connection takes a new place at
    // the end.
    QCOMPARE(RoomHub::of(srv.server()).participants(kRoom), (QStringList{kBob, kAlice}));
}

// "what" selects the branch in refusals(), and "reason" is the exact text expected from the room.
// For "refusing" the same text is also handed to the hub as the reason to give.
void DevServerRoomTest::refusals_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("reason");
    QTest::newRow("forged token") << "forged" << "token invalid";
    QTest::newRow("expired token") << "expired" << "token expired";
    QTest::newRow("IM token") << "im" << "token invalid";
    QTest::newRow("room refusing") << "refusing" << "room is full";
    QTest::newRow("no join first") << "nojoin" << "join first";
    QTest::newRow("another's track") << "othertrack" << "not your track";
    QTest::newRow("oversized frame") << "oversized" << "frame too large";
}

void DevServerRoomTest::refusals() {
    QFETCH(QString, what);
    QFETCH(QString, reason);
    qz::FakeClock clock;
    TestServer srv;
    RoomPeer bob(srv), alice(srv);
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));
    bob.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}});
    bob.sync();

    // The token lives 60000 ms. Moving the clock by 61000 ms after it was issued puts it one
    // second past its end without any real waiting.
    QString token = srv->tokens().issueRoom(kAlice, kRoom, 60000);
    // Keeps everything up to and including the last dot and replaces only the part after it, so
    // the contents stay intact and the signature no longer fits.
    if (what == "forged") token = token.left(token.lastIndexOf(u'.') + 1) + "AAAA";
    if (what == "expired") clock.advance(61000);
    // This token is genuine, but issued for another purpose, so the room has to check the kind as
    // well as the signature.
    if (what == "im") token = srv.signInToken(QStringLiteral("alice@mivora.test"));
    if (what == "refusing") RoomHub::of(srv.server()).refuseJoins(reason);
    QVERIFY(alice.open());
    if (what == "nojoin") alice.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}});
    else alice.send({{"type", "join"}, {"token", token.toStdString()}});
    // These two rows need a successful join first, as the fault lies in a frame sent later. The
    // other rows end with "refused" and a closed socket.
    const bool joins = what == "othertrack" || what == "oversized";
    if (!joins) {
        QVERIFY(alice.waitFor("refused"));
        QCOMPARE(QString::fromStdString((*alice.find("refused"))["reason"]), reason);
        QVERIFY(qz::test::waitUntil([&] { return alice.closed; }));
        bob.sync();
        // A refused join must stay invisible to those already in the room.
        QCOMPARE(bob.count("participantConnected"), 0);
        return;
    }
    QVERIFY(alice.waitFor("joined"));
    bob.send({{"type", "subscribe"}, {"track", (kAlice + "/mic").toStdString()}});
    alice.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}});
    alice.sync();
    if (what == "othertrack") {
        // Frames naming bob's track (and an unpublished one) are refused and go nowhere.
        alice.ws.sendBinaryMessage(qz::roomwire::encode(kBob + "/mic", 1, 1, QByteArray(1920, 'x')));
        alice.ws.sendBinaryMessage(qz::roomwire::encode(kAlice + "/cam", 1, 1, QByteArray(10, 'x')));
        alice.ws.sendBinaryMessage(QByteArray("garbage"));
        alice.sync();
        // Three bad frames give three errors and the connection stays open. find() returns the
        // first error, so the reason compared is the one for Bob's track.
        QCOMPARE(alice.count("error"), 3);
        QCOMPARE(QString::fromStdString((*alice.find("error"))["reason"]), reason);
        QCOMPARE(RoomHub::of(srv.server()).framesIn(kBob + "/mic"), 0);
        QVERIFY(!alice.closed);
    } else {
        // The payload alone has the size of the limit; the track name and the other fields come on
        // top, so the encoded frame exceeds it. Unlike a wrong track, this closes the connection.
        alice.ws.sendBinaryMessage(qz::roomwire::encode(kAlice + "/mic", 1, 1, QByteArray(RoomHub::kMaxFrameBytes, 'x')));
        QVERIFY(alice.waitFor("closed"));
        QCOMPARE(QString::fromStdString((*alice.find("closed"))["reason"]), reason);
        QVERIFY(qz::test::waitUntil([&] { return alice.closed; }));
        QVERIFY(bob.waitFor("participantDisconnected"));
    }
    bob.sync();
    QVERIFY(bob.frames.isEmpty());
}

void DevServerRoomTest::qualityReports() {
    qz::FakeClock clock;
    TestServer srv;
    RoomPeer alice(srv), bob(srv);
    QVERIFY(alice.join(srv->tokens().issueRoom(kAlice, kRoom)));
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));
    // Walks backwards to get the newest report. With none received it returns a null value, which
    // makes the comparisons fail instead of crashing.
    auto last = [&](RoomPeer& p) {
        for (auto it = p.messages.rbegin(); it != p.messages.rend(); ++it)
            if (it->is_object() && it->value("type", "") == "quality") return (*it)["qualities"];
        return Json();
    };
    // One 2 s report period: bob pings in the middle of it, alice only when asked.
    auto period = [&](bool alicePings) {
        clock.advance(1000);
        bob.sync();
        if (alicePings) alice.sync();
        const int seen = bob.count("quality");
        clock.advance(1000);
        QVERIFY(qz::test::waitUntil([&] { return bob.count("quality") > seen; }));
    };
    // Alice has been silent for 2 s, then 4 s, and is "poor" both times; at 6 s she becomes
    // "lost". Bob's latest ping is only 1 s old each time, so he stays "excellent".
    period(false);  // 2 s
    QCOMPARE(last(bob)[kAlice.toStdString()], "poor");
    QCOMPARE(last(bob)[kBob.toStdString()], "excellent");
    // A silent participant is still sent the reports; being rated down does not disconnect her.
    QCOMPARE(alice.count("quality"), bob.count("quality"));
    period(false);  // 4 s
    QCOMPARE(last(bob)[kAlice.toStdString()], "poor");
    period(false);  // 6 s
    QCOMPARE(last(bob)[kAlice.toStdString()], "lost");
    QCOMPARE(last(bob)[kBob.toStdString()], "excellent");

    // A quality set by a test holds until cleared.
    RoomHub::of(srv.server()).setQuality(kBob, QStringLiteral("poor"));
    // Bob pings as before, yet is reported "poor", so the set value wins over the measured one.
    // One ping is enough to bring Alice from "lost" back to "excellent".
    period(true);
    QCOMPARE(last(bob)[kBob.toStdString()], "poor");
    QCOMPARE(last(bob)[kAlice.toStdString()], "excellent");
    RoomHub::of(srv.server()).setQuality(kBob, std::nullopt);
    period(true);
    QCOMPARE(last(bob)[kBob.toStdString()], "excellent");
}

void DevServerRoomTest::switches() {
    TestServer srv;
    RoomHub& hub = RoomHub::of(srv.server());
    RoomPeer alice(srv), bob(srv), carol(srv);
    QVERIFY(alice.join(srv->tokens().issueRoom(kAlice, kRoom)));
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));

    // Dropping cuts the socket; the others are told.
    hub.dropParticipant(kBob);
    QVERIFY(qz::test::waitUntil([&] { return bob.closed; }));
    QVERIFY(alice.waitFor("participantDisconnected"));

    // Held joins stay unanswered until released.
    hub.holdJoins(true);
    QVERIFY(carol.open());
    // Carol's socket joins with Bob's identity, which is free again after the drop.
    carol.send({{"type", "join"}, {"token", srv->tokens().issueRoom(kBob, kRoom).toStdString()}});
    // The pong arrives although the join is unanswered, so the missing "joined" is a held join and
    // not a slow reply. Releasing the hold answers the same join without sending it again.
    carol.sync();
    QVERIFY(!carol.find("joined"));
    hub.holdJoins(false);
    QVERIFY(carol.waitFor("joined"));

    // Closing the room lets everyone go with the reason.
    hub.closeRoom(kRoom);
    QVERIFY(alice.waitFor("closed"));
    QCOMPARE((*alice.find("closed"))["reason"], "room closed");
    QVERIFY(qz::test::waitUntil([&] { return alice.closed && carol.closed; }));
    QVERIFY(hub.participants(kRoom).isEmpty());
}

void DevServerRoomTest::slowSubscriberDropsOldVideo() {
    TestServer srv;
    RoomHub& hub = RoomHub::of(srv.server());
    RoomPeer alice(srv), bob(srv);
    QVERIFY(alice.join(srv->tokens().issueRoom(kAlice, kRoom)));
    QVERIFY(bob.join(srv->tokens().issueRoom(kBob, kRoom)));
    alice.send({{"type", "publish"}, {"track", "cam"}, {"kind", "video"}});
    QVERIFY(bob.waitFor("trackPublished"));
    const QString cam = kAlice + "/cam";
    bob.send({{"type", "subscribe"}, {"track", cam.toStdString()}});
    QVERIFY(bob.waitFor("subscribed"));
    // bob's socket stops draining while alice sends far more than his queue holds: audio stays,
    // the oldest video goes first.
    const QString mic = kAlice + "/mic";
    alice.send({{"type", "publish"}, {"track", "mic"}, {"kind", "audio"}});
    bob.send({{"type", "subscribe"}, {"track", mic.toStdString()}});
    // Two confirmations are counted, because waitFor("subscribed") would return at once with the
    // one for the camera.
    QVERIFY(qz::test::waitUntil([&] { return bob.count("subscribed") == 2; }));
    hub.stallDelivery(kBob, true);
    // The audio frame goes in first, so it is the oldest in the queue and would be lost if frames
    // were dropped by age alone.
    alice.ws.sendBinaryMessage(qz::roomwire::encode(mic, 0, 0, QByteArray(1920, 'a')));
    const int sent = 200;
    for (int i = 0; i < sent; ++i) alice.ws.sendBinaryMessage(qz::roomwire::encode(cam, quint32(i), i, QByteArray(1000, char(i))));
    alice.sync();
    // The room accepted all 200 frames, so whatever Bob misses was dropped from his queue and not
    // on the way in.
    QCOMPARE(hub.framesIn(cam), sent);
    QVERIFY(bob.frames.isEmpty());
    hub.stallDelivery(kBob, false);
    QVERIFY(qz::test::waitUntil([&] { return bob.frames.size() == RoomHub::kQueueFrames; }));
    QCOMPARE(qz::roomwire::decode(bob.frames.first())->track, mic);
    // One place holds the audio frame and the rest hold the newest video. With a queue of 50, for
    // example, 49 video frames would remain, numbered 151 to 199, and 200 - 50 + 1 gives 151.
    QCOMPARE(qz::roomwire::decode(bob.frames[1])->seq, quint32(sent - RoomHub::kQueueFrames + 1));
    QCOMPARE(qz::roomwire::decode(bob.frames.last())->seq, quint32(sent - 1));
}

QZ_TEST(DevServerRoomTest)
#include "devserver_room_test.moc"
