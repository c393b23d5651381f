// The app's side of the host's call channel: what each call sends, how a failing host falls back to
// the media channel's sounds, how consent answers are read, and the queue of host actions.

#include <QTest>

#include "bridge/call_native.h"
#include "bridge/sounds.h"
#include "bridge_fixture.h"
#include "qz_test.h"


using namespace qz;
using namespace qz::test;

namespace {
// Records what a bound receiver gets as name=argument strings, so order and text are compared in
// one go. The receiver captures this, so the object must stay alive and in place for as long as it
// is bound.
struct Received {
    QStringList pairs;
    CallNative::Receiver receiver() {
        return [this](const QString& m, const QString& a) { pairs << m + u'=' + a; };
    }
};
} // namespace

class CallNativeTest : public QObject {
    Q_OBJECT
private slots:
    // CallNative keeps its ringtone, queue and bound receiver in static state; without a reset on
    // both sides one test's receiver or queued actions would reach the next.
    void init() { CallNative::resetForTests(); }
    void cleanup() { CallNative::resetForTests(); }

    void ringtones_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("kept");
        QTest::newRow("listed") << "ring_zeta" << "ring_zeta";
        // A key that is not a listed ringtone falls back to ring_atria. It does not leave the
        // earlier choice, ring_luna, in place.
        QTest::newRow("unknown") << "ring_nope" << "ring_atria";
        QTest::newRow("message sound") << "msg_io" << "ring_atria";
        QTest::newRow("empty") << "" << "ring_atria";
    }
    void ringtones() {
        QFETCH(QString, key);
        QFETCH(QString, kept);
        FakeHost host;
        CallChannel call(host);
        CallNative::setRingtone(QStringLiteral("ring_luna"));
        CallNative::setRingtone(key);
        QCOMPARE(CallNative::ringtone(), kept);
        // Calls reach the host asynchronously, hence the wait. Two are expected because the
        // fallback is sent to the host too, not just remembered on this side.
        QVERIFY(waitUntil([&] { return call.calls.size() == 2; }));
        QCOMPARE(call.ringtones(), (QStringList{QStringLiteral("ring_luna"), kept}));
        CallNative::ringStart(true);
        QVERIFY(waitUntil([&] { return call.calls.size() == 3; }));
        QZ_COMPARE_VALUE(call.calls[2].arguments, Value::map({{"outgoing", true}, {"sound", kept}}));
    }

    // A host that cannot ring or play a cue gets the media channel's ping instead.
    void failuresPing_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("sound");
        // A failed ring pings with the chosen ringtone, while a cue has a sound of its own: hangup
        // gives drop and connect gives soft.
        QTest::newRow("ring") << "ringStart" << "ring_zeta";
        QTest::newRow("hangup cue") << "hangup" << "drop";
        QTest::newRow("connect cue") << "connect" << "soft";
    }
    void failuresPing() {
        QFETCH(QString, method);
        QFETCH(QString, sound);
        FakeHost host;
        CallChannel call(host);
        CallNative::setRingtone(QStringLiteral("ring_zeta"));
        call.failing << QStringLiteral("ringStart") << QStringLiteral("playCue");
        if (method == u"ringStart") CallNative::ringStart(false);
        else CallNative::playCue(method);
        // host.calls records the media channel and call.calls the call channel, so the ping is
        // counted apart from the call that failed.
        QVERIFY(host.waitCalls(1));
        QCOMPARE(host.calls.first().method, QStringLiteral("ping"));
        QZ_COMPARE_VALUE(host.calls.first().arguments, Value::map({{"sound", sound}}));
        // A host that plays it is not pinged.
        call.failing.clear();
        CallNative::playCue(QStringLiteral("connect"));
        // The three are setRingtone, the call that failed and this cue; failed calls are recorded
        // as well.
        QVERIFY(waitUntil([&] { return call.calls.size() == 3; }));
        // A ping that should not come cannot be waited for, so a late one gets 20 ms to show up
        // before the count is compared.
        QTest::qWait(20);
        QCOMPARE(host.calls.size(), 1);
    }

    void callWindowArguments() {
        FakeHost host;
        CallChannel call(host);
        CallNative::showOutgoing(QStringLiteral("c1"), QStringLiteral("Bob"), false, QString());
        await(CallNative::showIncoming(QStringLiteral("c2"), QStringLiteral("Ann"), true, QStringLiteral("http://f/a.png")));
        CallNative::openSettings();
        CallNative::keepAwake(true);
        QVERIFY(waitUntil([&] { return call.calls.size() == 4; }));
        QCOMPARE(call.methods(), (QStringList{"outgoing", "incoming", "openSettings", "keepAwake"}));
        // An empty face leaves its key out of the map, whereas openSettings without an argument
        // does send its key, with an empty text.
        QZ_COMPARE_VALUE(call.calls[0].arguments, Value::map({{"callID", "c1"}, {"name", "Bob"}, {"video", false}}));
        QZ_COMPARE_VALUE(call.calls[1].arguments,
                         Value::map({{"callID", "c2"}, {"name", "Ann"}, {"video", true}, {"face", "http://f/a.png"}}));
        QZ_COMPARE_VALUE(call.calls[2].arguments, Value::map({{"what", ""}}));
        QZ_COMPARE_VALUE(call.calls[3].arguments, Value::map({{"on", true}}));
    }

    void consentAnswers_data() {
        QTest::addColumn<int>("how");  // 0 answers value, 1 fails, 2 no host at all
        QTest::addColumn<Value>("answer");
        QTest::addColumn<QString>("read");  // mic|cam|active
        QTest::newRow("mic only") << 0 << Value::map({{"mic", "granted"}}) << "granted|undetermined|1";
        QTest::newRow("all") << 0 << Value::map({{"mic", "denied"}, {"cam", "granted"}, {"active", false}}) << "denied|granted|0";
        // The text "no" is not a flag, so it is ignored and active keeps its default of true.
        // Missing consents read as undetermined.
        QTest::newRow("active not a flag") << 0 << Value::map({{"active", "no"}}) << "undetermined|undetermined|1";
        QTest::newRow("not a map") << 0 << Value("granted") << "undetermined|undetermined|1";
        QTest::newRow("failed") << 1 << Value() << "undetermined|undetermined|1";
        QTest::newRow("no host") << 2 << Value() << "undetermined|undetermined|1";
    }
    void consentAnswers() {
        QFETCH(int, how);
        QFETCH(Value, answer);
        QFETCH(QString, read);
        // Both stay empty in the "no host" row. The channel is built on the host, so it is
        // declared second and destroyed first.
        std::optional<FakeHost> host;
        std::optional<CallChannel> call;
        if (how != 2) {
            host.emplace();
            call.emplace(*host);
            call->answers[QStringLiteral("mediaStatus")] = answer;
            call->answers[QStringLiteral("requestMedia")] = true;
            if (how == 1) call->failing << QStringLiteral("mediaStatus") << QStringLiteral("requestMedia");
        }
        const CallNative::MediaStatus st = await(CallNative::mediaStatus());
        QCOMPARE(st.mic + u'|' + st.cam + u'|' + (st.active ? u'1' : u'0'), read);
        // A failure or an absent host reads as not granted, while mediaStatus in the same cases
        // still reports active.
        QCOMPARE(await(CallNative::requestMedia(true)), how == 0);
    }

    // Host actions wait for a receiver, keep their order and only the newest of them, and reach
    // the receiver as text.
    void actionsQueueUntilBound() {
        FakeHost host;
        CallChannel call(host);
        CallNative::listen();
        QVERIFY(CallNative::listening());
        call.tell(QStringLiteral("accept"), QStringLiteral("c1"));
        call.tell(QStringLiteral("mute"), true);
        call.tell(QStringLiteral("invite"), Value::map({{"callID", "c2"}, {"from", "u1"}}));
        call.tell(QStringLiteral("die"));
        QVERIFY(waitUntil([] { return CallNative::queuedActions() == 4; }));
        Received r;
        QObject owner;
        CallNative::bindAction(&owner, r.receiver());
        // Compared without waiting, so bindAction must deliver the queue before it returns. The
        // flag becomes true, the map compact JSON, and an action without an argument has nothing
        // after the equals sign.
        QCOMPARE(r.pairs, (QStringList{"accept=c1", "mute=true", "invite={\"callID\":\"c2\",\"from\":\"u1\"}", "die="}));
        QCOMPARE(CallNative::queuedActions(), 0);
        call.tell(QStringLiteral("hangup"), QStringLiteral("c1"));
        QVERIFY(waitUntil([&] { return r.pairs.size() == 5; }));
        // Unbinding another owner's receiver is not possible through the owner check.
        QObject other;
        // Owners can compare this with themselves before unbinding, so that one does not remove a
        // receiver bound later by another.
        QCOMPARE(CallNative::boundOwner(), &owner);
        CallNative::bindAction(nullptr, {});
        QCOMPARE(CallNative::boundOwner(), nullptr);
        // Numbers run from 0 to kQueueLimit + 5, six more than fit. The six oldest are dropped,
        // which makes reject=6 the first one kept.
        for (int i = 0; i < CallNative::kQueueLimit + 6; ++i) call.tell(QStringLiteral("reject"), QString::number(i));
        QVERIFY(waitUntil([] { return CallNative::queuedActions() == CallNative::kQueueLimit; }));
        // The queue is already full while the last six may still be on their way. Binding at once
        // could catch it before the oldest were pushed out.
        QTest::qWait(20);
        QCOMPARE(CallNative::queuedActions(), CallNative::kQueueLimit);
        Received later;
        CallNative::bindAction(&other, later.receiver());
        QCOMPARE(later.pairs.size(), CallNative::kQueueLimit);
        QCOMPARE(later.pairs.first(), QStringLiteral("reject=6"));
        QCOMPARE(later.pairs.last(), QStringLiteral("reject=%1").arg(CallNative::kQueueLimit + 5));
    }

    void soundNames_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("name");
        QTest::newRow("ringtone") << "ring_atria" << "Atria";
        QTest::newRow("message sound") << "msg_io" << "Io";
        QTest::newRow("no cut") << "default" << "Default";
        // With nothing after the underscore the key is returned unchanged, so a sound never shows
        // with an empty name.
        QTest::newRow("nothing after the cut") << "ring_" << "ring_";
    }
    void soundNames() {
        QFETCH(QString, key);
        QFETCH(QString, name);
        QCOMPARE(qzSoundName(key), name);
        QCOMPARE(qzMessageSound(QStringLiteral("msg_io")), QStringLiteral("msg_io"));
        // A key that is not a message sound falls back to msg_ceres, the counterpart of ring_atria
        // for ringtones. These two checks do not use the row's key and simply repeat for each row.
        QCOMPARE(qzMessageSound(QStringLiteral("ring_zeta")), QStringLiteral("msg_ceres"));
    }
};

QZ_TEST(CallNativeTest)
#include "call_native_test.moc"
