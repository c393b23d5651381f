// The account's call over the real gateway: Alice and Bob each on two devices (two platforms) and
// Carol, with a fake clock and a fake host that records the call and media channels. What each
// step leaves on every device (phase, host calls) and at the backend (stored signals, rings).

#include <QTest>

#include <nlohmann/json.hpp>

#include "../bridge/bridge_fixture.h"
#include "front/account_flows.h"
#include "../server/seeded_users.h"
#include "base/l10n.h"
#include "bridge/call_native.h"
#include "chat/call_session.h"
#include "chat/home_account.h"
#include "im_store.h"
#include "qz_test.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct CallWorld {
    SessionWorld w;
    FakeHost host;
    CallChannel native{host};
    Account* alice = nullptr;
    Account* alice2 = nullptr;  // Alice's second device (platform 2)
    Account* bob = nullptr;
    Account* bob2 = nullptr;    // Bob's second device (platform 2)
    Account* carol = nullptr;

    // Bob's first device is made last: it receives the host's call actions.
    explicit CallWorld(bool everyone = true) {
        CallNative::resetForTests();
        alice = &w.open(demo::kAlice, false);
        if (everyone) {
            alice2 = &w.open(demo::kAlice, false, 2);
            carol = &w.open(demo::kCarol, false);
            bob2 = &w.open(demo::kBob, false, 2);
        }
        bob = &w.open(demo::kBob, false);
        for (Account* a : all()) {
            a->session->callSession();
            if (!w.connect(*a)) qFatal("no link");
        }
    }
    ~CallWorld() { CallNative::resetForTests(); }
    QList<Account*> all() const {
        QList<Account*> out;
        for (Account* a : {alice, alice2, carol, bob2, bob})
            if (a) out << a;
        return out;
    }
    static CallSession& call(Account* a) { return a->session->callSession(); }
    static CallPhase phase(Account* a) { return call(a).phase(); }
    // Moves the fake clock on a second at a time, letting the links and their heartbeats run.
    void pass(qint64 ms) {
        for (qint64 t = 0; t < ms; t += 1000) {
            w.clock->advance(std::min<qint64>(1000, ms - t));
            QTest::qWait(3);
        }
    }
    QString name(const QString& userID) const {
        if (userID == kAliceID) return QStringLiteral("alice");
        if (userID == kBobID) return QStringLiteral("bob");
        if (userID == kCarolID) return QStringLiteral("carol");
        return userID;
    }
    // The call signals stored for a one-to-one conversation, in order: "sender/platform:action",
    // with ":seconds" when a signal carries them.
    QStringList stored(const QString& a, const QString& b) {
        dev::ImStore& store = dev::ImStore::of(w.srv.server());
        const QString conv = dev::ImStore::singleConversationID(a, b);
        QStringList out;
        for (qint64 seq = 1; seq <= store.maxSeq(conv); ++seq) {
            const auto m = store.message(conv, seq);
            if (!m) continue;
            const auto j = nlohmann::ordered_json::parse(m->content.toStdString(), nullptr, false);
            if (!j.is_object()) continue;
            for (const auto& [key, value] : j.items()) {
                if (!value.is_string()) continue;
                const auto s = CallSignal::decode(QString::fromStdString(value.get<std::string>()));
                if (!s) continue;
                QString line = name(m->sendID) + u'/' + QString::number(m->senderPlatformID) + u':' + s->action;
                if (s->encode().contains(QLatin1String("\"seconds\""))) line += u':' + QString::number(s->seconds);
                out << line;
            }
        }
        return out;
    }
    // The rings the backend was asked for: "who:action>peer".
    QStringList rings() {
        QStringList out;
        for (const auto& r : w.srv->requestsTo(QStringLiteral("/svc/call/ring"))) {
            const auto j = r.json();
            out << name(r.userID) + u':' + QString::fromStdString(j.value("action", "")) + u'>' +
                       name(QString::fromStdString(j.value("peerID", "")));
        }
        return out;
    }
    bool settle(const std::function<bool()>& pred) { return waitUntil(pred, 10000); }
    // Alice calls Bob from her first device and both of Bob's devices ring (their replies keep
    // the invite's parties: Alice's caller device learns from them that Bob's phone rings).
    void aliceCallsBob(const QString& kind = QStringLiteral("voice")) {
        await(call(alice).invite(kind, QStringLiteral("http://faces/bob.png"), kBobID, QStringLiteral("Bob")));
        if (!settle([&] {
                return phase(bob) == CallPhase::incoming && (!bob2 || phase(bob2) == CallPhase::incoming) &&
                       (!alice2 || phase(alice2) == CallPhase::away) &&
                       stored(kAliceID, kBobID).filter(QStringLiteral(":ringing")).size() == (bob2 ? 2 : 1);
            }))
            qFatal("Bob does not ring: alice %d bob %d bob2 %d alice2 %d ringing %d stored %s", int(phase(alice)), int(phase(bob)),
                   bob2 ? int(phase(bob2)) : -1, alice2 ? int(phase(alice2)) : -1, int(call(alice).peerRinging()),
                   qPrintable(stored(kAliceID, kBobID).join(u',')));
    }
};

CallSignal signalOf(const CallSession& c, const QString& action, const QString& from, const QString& to) {
    CallSignal s;
    s.action = action;
    s.callID = c.callID();
    s.room = c.room();
    s.from = from;
    s.to = to;
    return s;
}

} // namespace

class CallSessionTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Bob answers on his second device: his first stops ringing and watches; Alice's second device
    // watches too; only the ringing, connecting and talking devices keep the machine awake. Alice
    // hangs up from her watching device and the call ends everywhere with one hangup.
    void answeredElsewhereEndsFromAWatchingDevice() {
        CallWorld c;
        c.aliceCallsBob();
        QCOMPARE(c.call(c.alice).callerID(), kAliceID);
        // Bob's ringing replies reach the calling device only; the watching one shows no ringing.
        QVERIFY(c.settle([&] { return c.call(c.alice).peerRinging(); }));
        QVERIFY(!c.call(c.alice2).peerRinging());
        QVERIFY(c.call(c.alice).keptAwake());
        QVERIFY(c.call(c.bob).keptAwake());
        QVERIFY(!c.call(c.alice2).keptAwake());
        QVERIFY(!c.call(c.alice2).startedAt());
        QVERIFY(c.settle([&] {
            for (const char* m : {"keepAwake", "requestMedia", "outgoing", "incoming", "ringStart"})
                if (!c.native.methods().contains(QLatin1String(m))) return false;
            return c.host.count(QStringLiteral("keepAlive")) >= 3;  // Alice's invite and both rings
        }));
        QVERIFY(c.settle([&] { return c.rings() == QStringList{"alice:invite>bob"}; }));
        c.native.calls.clear();

        await(c.call(c.bob2).accept());
        QVERIFY(c.settle([&] {
            return c.phase(c.alice) == CallPhase::live && c.phase(c.bob2) == CallPhase::live &&
                   c.phase(c.bob) == CallPhase::away && c.call(c.bob).startedAt() && c.call(c.alice2).startedAt();
        }));
        QVERIFY(c.call(c.bob).minimized());
        QVERIFY(!c.call(c.bob).keptAwake());
        QVERIFY(c.call(c.bob2).keptAwake());
        QVERIFY(c.call(c.alice).keptAwake());
        QVERIFY(c.settle([&] { return c.rings() == QStringList{"alice:invite>bob", "bob:elsewhere>bob"}; }));
        QVERIFY(c.settle([&] {
            for (const char* m : {"ringStop", "connected", "playCue", "ended"})
                if (!c.native.methods().contains(QLatin1String(m))) return false;
            return true;
        }));

        c.pass(30000);
        QVERIFY(c.settle([&] { return c.call(c.alice).elapsed() >= 29 && c.call(c.alice2).elapsed() >= 29; }));
        await(c.call(c.alice2).hangup());
        QCOMPARE(c.phase(c.alice2), CallPhase::idle);
        QVERIFY(c.settle([&] {
            for (Account* a : c.all())
                if (c.phase(a) != CallPhase::idle) return false;
            return true;
        }));
        QStringList sent = c.stored(kAliceID, kBobID);
        // The two ringing replies keep the invite's parties; answered on platform 2, ended there too.
        QCOMPARE(sent.first(), QStringLiteral("alice/5:invite"));
        QCOMPARE(sent.count(QStringLiteral("bob/5:ringing")) + sent.count(QStringLiteral("bob/2:ringing")), 2);
        QVERIFY(sent.contains(QStringLiteral("bob/2:accept")));
        QVERIFY(sent.last().startsWith(QStringLiteral("alice/2:hangup:3")));
        QCOMPARE(sent.filter(QStringLiteral(":hangup")).size(), 1);
        for (Account* a : c.all()) QVERIFY(!c.call(a).keptAwake());
    }

    // Carol calling Bob while he talks to Alice gets "busy" and her attempt ends with the cue;
    // Bob's call goes on.
    void callingABusyPeer() {
        CallWorld c;
        c.aliceCallsBob();
        await(c.call(c.bob).accept());
        QVERIFY(c.settle([&] { return c.phase(c.alice) == CallPhase::live && c.phase(c.bob2) == CallPhase::away; }));
        c.native.calls.clear();
        await(c.call(c.carol).invite(QStringLiteral("video"), QString(), kBobID, QStringLiteral("Bob")));
        QVERIFY(c.settle([&] { return c.phase(c.carol) == CallPhase::idle; }));
        QVERIFY(c.call(c.carol).error().isEmpty());
        QVERIFY(c.settle([&] { return c.native.methods().contains(QStringLiteral("playCue")); }));
        const QStringList sent = c.stored(kCarolID, kBobID);
        QCOMPARE(sent.first(), QStringLiteral("carol/5:invite"));
        QVERIFY(sent.contains(QStringLiteral("bob/5:busy")) || sent.contains(QStringLiteral("bob/2:busy")));
        QCOMPARE(c.phase(c.bob), CallPhase::live);
        QCOMPARE(c.phase(c.alice), CallPhase::live);
        QCOMPARE(c.call(c.bob).peerID(), kAliceID);
        // Replies are no rings.
        QVERIFY(c.settle([&] { return c.rings() == QStringList{"alice:invite>bob", "bob:elsewhere>bob", "carol:invite>bob"}; }));
    }

    // The endings of a ringing call, by who ends it: the signal stored, the rings, and every
    // device back to idle.
    void endingsWhileRinging_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QStringList>("rings");
        QTest::newRow("caller hangs up") << "alice hangup" << "alice/5:cancel" << QStringList{"alice:cancel>bob"};
        QTest::newRow("callee declines") << "bob reject" << "bob/5:reject" << QStringList{"bob:reject>alice", "bob:elsewhere>bob"};
        QTest::newRow("callee hangs up") << "bob hangup" << "bob/5:reject" << QStringList{"bob:reject>alice"};
        QTest::newRow("ringing limit") << "limit" << "" << QStringList{};
    }
    void endingsWhileRinging() {
        QFETCH(QString, how);
        QFETCH(QString, signal);
        QFETCH(QStringList, rings);
        CallWorld c;
        c.aliceCallsBob();
        if (how == u"alice hangup") await(c.call(c.alice).hangup());
        else if (how == u"bob reject") await(c.call(c.bob).reject());
        else if (how == u"bob hangup") await(c.call(c.bob).hangup());
        else c.pass(CallSession::kRingMs + 1000);
        // The one who ended it sees the record at once, as a sent text, not with a later sync.
        if (!signal.isEmpty()) {
            Account* ender = how == u"alice hangup" ? c.alice : c.bob;
            const QString peer = ender == c.alice ? kBobID : kAliceID;
            const Thread* chat = ender->session->model().thread(threadKeyOf(peer, false));
            QVERIFY(chat);
            const QString action = signal.section(u':', 1);
            QVERIFY(std::any_of(chat->messages().begin(), chat->messages().end(), [&](const TextMessage& m) {
                const auto s = CallSignal::tryParse(m);
                return s && s->action == action && !isHiddenCall(m);
            }));
        }
        QVERIFY(c.settle([&] {
            for (Account* a : c.all())
                if (c.phase(a) != CallPhase::idle) return false;
            return true;
        }));
        const QStringList sent = c.stored(kAliceID, kBobID);
        if (how == u"limit") {
            // Both parties run their limit: the caller and each ringing device send "timeout".
            QVERIFY(sent.contains(QStringLiteral("alice/5:timeout")));
            QVERIFY(sent.contains(QStringLiteral("bob/5:timeout")) || sent.contains(QStringLiteral("bob/2:timeout")));
            QVERIFY(c.settle([&] { return c.rings().contains(QStringLiteral("alice:timeout>bob")); }));
            return;
        }
        QCOMPARE(sent.mid(3), QStringList{signal});
        rings.sort();
        QVERIFY(c.settle([&] {
            QStringList asked = c.rings().mid(1);
            asked.sort();
            return asked == rings;
        }));
    }

    // A call placed elsewhere that nobody answers is let go after 180 s; a started one stays.
    void awayWithoutAStart_data() {
        QTest::addColumn<bool>("started");
        QTest::newRow("not started") << false;
        QTest::newRow("started") << true;
    }
    void awayWithoutAStart() {
        QFETCH(bool, started);
        CallWorld c(false);
        CallSession& call = c.call(c.alice);
        CallSignal s;
        s.action = started ? QStringLiteral("accept") : QStringLiteral("invite");
        s.callID = s.room = QStringLiteral("call-x");
        s.from = kAliceID;
        s.to = kBobID;
        call.handle(s, {}, QStringLiteral("Bob"));
        QCOMPARE(call.phase(), CallPhase::away);
        c.pass(CallSession::kAwayUnstartedMs - 2000);
        QCOMPARE(call.phase(), CallPhase::away);
        c.pass(3000);
        QCOMPARE(call.phase(), started ? CallPhase::away : CallPhase::idle);
        if (started) QVERIFY(call.elapsed() >= 180);
    }

    // Placing a call while one exists only says why not.
    void inviteWhileBusy_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("error");
        QTest::newRow("calling") << "alice" << "您已经在通话中啦！";
        QTest::newRow("ringing") << "bob" << "您已经在通话中啦！";
        QTest::newRow("watching") << "alice2" << "正在另一台设备通话中，不能再打电话";
    }
    void inviteWhileBusy() {
        QFETCH(QString, who);
        QFETCH(QString, error);
        CallWorld c;
        c.aliceCallsBob();
        Account* a = who == u"alice" ? c.alice : who == u"bob" ? c.bob : c.alice2;
        const CallPhase before = c.phase(a);
        const QString id = c.call(a).callID();
        await(c.call(a).invite(QStringLiteral("voice"), QString(), kCarolID, QStringLiteral("Carol")));
        QCOMPARE(c.call(a).error(), error);
        QCOMPARE(c.phase(a), before);
        QCOMPARE(c.call(a).callID(), id);
        QCOMPARE(c.stored(kCarolID, who == u"bob" ? kBobID : kAliceID), QStringList());
    }

    // A failed invite leaves the phase idle and the reason for the home screen's toast.
    void inviteNotSent() {
        CallWorld c(false);
        await(c.alice->session->gateway().close());
        await(c.call(c.alice).invite(QStringLiteral("voice"), QString(), kBobID, QStringLiteral("Bob")));
        QCOMPARE(c.phase(c.alice), CallPhase::idle);
        QCOMPARE(c.call(c.alice).error(), QStringLiteral("呼叫没发出去"));
        QVERIFY(c.call(c.alice).callID().isEmpty());
    }

    // Two hang-ups in a row send one signal; a terminal signal of another call changes nothing;
    // a second invite of the same call changes nothing.
    void duplicatesAndStaleSignals() {
        CallWorld c(false);
        c.aliceCallsBob();
        CallSession& bob = c.call(c.bob);
        const QString id = bob.callID();
        bob.handle(signalOf(bob, QStringLiteral("invite"), kAliceID, kBobID), {}, QStringLiteral("Alice"));
        CallSignal old = signalOf(bob, QStringLiteral("cancel"), kAliceID, kBobID);
        old.callID = QStringLiteral("call-old");
        bob.handle(old, {}, QStringLiteral("Alice"));
        // Carol cannot end a call between Alice and Bob by naming its ID.
        bob.handle(signalOf(bob, QStringLiteral("cancel"), kCarolID, kBobID), {}, QStringLiteral("Carol"));
        QCOMPARE(bob.phase(), CallPhase::incoming);
        QCOMPARE(bob.callID(), id);
        await(bob.accept());
        QVERIFY(c.settle([&] { return c.phase(c.alice) == CallPhase::live; }));
        QCoro::Task<void> first = c.call(c.alice).hangup();
        QCoro::Task<void> second = c.call(c.alice).hangup();
        await(std::move(first));
        await(std::move(second));
        QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::idle; }));
        QCOMPARE(c.stored(kAliceID, kBobID).filter(QStringLiteral(":hangup")).size(), 1);
    }

    // Endings resumed after their send touch only their own call: an answer whose caller
    // cancelled meanwhile joins nothing; a decline finishing after a new call began leaves it.
    void endingsKeepToTheirCall() {
        CallWorld c(false);
        c.aliceCallsBob();
        CallSession& bob = c.call(c.bob);
        const CallSignal cancel = signalOf(bob, QStringLiteral("cancel"), kAliceID, kBobID);
        QCoro::Task<void> answering = bob.accept();
        QCOMPARE(bob.phase(), CallPhase::connecting);
        bob.handle(cancel, {}, QStringLiteral("Alice"));
        QCOMPARE(bob.phase(), CallPhase::idle);
        const qint64 generation = bob.generation();
        await(std::move(answering));
        QCOMPARE(bob.phase(), CallPhase::idle);
        QCOMPARE(bob.generation(), generation);  // no join began
        QVERIFY(!bob.startedAt());

        // Ringing again, Bob declines; the caller's cancel and a new call arrive before the
        // decline was acknowledged.
        CallSignal invite = cancel;
        invite.action = QStringLiteral("invite");
        invite.callID = invite.room = QStringLiteral("call-2");
        bob.handle(invite, {}, QStringLiteral("Alice"));
        QCOMPARE(bob.phase(), CallPhase::incoming);
        QCoro::Task<void> declining = bob.reject();
        QVERIFY(bob.ending());
        // An answer while a decline is on its way joins nothing.
        await(bob.accept());
        QCOMPARE(bob.phase(), CallPhase::incoming);
        CallSignal gone = invite;
        gone.action = QStringLiteral("cancel");
        bob.handle(gone, {}, QStringLiteral("Alice"));
        invite.callID = invite.room = QStringLiteral("call-3");
        bob.handle(invite, {}, QStringLiteral("Alice"));
        await(std::move(declining));
        QCOMPARE(bob.phase(), CallPhase::incoming);
        QCOMPARE(bob.callID(), QStringLiteral("call-3"));

        // Declined, and cancelled by the caller before the decline was acknowledged: the call is
        // gone, and nothing tells Bob's other devices about it (it would name no call).
        QCoro::Task<void> refusing = bob.reject();
        gone.callID = gone.room = QStringLiteral("call-3");
        bob.handle(gone, {}, QStringLiteral("Alice"));
        QCOMPARE(bob.phase(), CallPhase::idle);
        await(std::move(refusing));
        QVERIFY(c.settle([&] { return c.rings().count(QStringLiteral("bob:reject>alice")) == 2; }));
        // The ring it must not send would leave right after that one.
        QTest::qWait(100);
        QVERIFY(!c.rings().contains(QStringLiteral("bob:elsewhere>bob")));
        for (const auto& r : c.w.srv->requestsTo(QStringLiteral("/svc/call/ring")))
            QVERIFY(!QString::fromStdString(r.json().value("callID", std::string())).isEmpty());
    }

    // The host's actions: an answer or a refusal that came before the call, a hang-up naming
    // another call, and invites announced by the host.
    void hostActions_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("accepted before the invite") << "accept" << "live";
        QTest::newRow("rejected before the invite") << "reject" << "idle";
        QTest::newRow("hung up while idle") << "hangup" << "idle";
        QTest::newRow("another call's hangup") << "hangup other" << "incoming";
    }
    void hostActions() {
        QFETCH(QString, action);
        QFETCH(QString, outcome);
        CallWorld c(false);
        const QString id = callRoomName(kAliceID, kBobID, Clock::now());
        const QString named = action.endsWith(u"other") ? QStringLiteral("call-other") : id;
        c.native.tell(action.section(u' ', 0, 0), named);
        QVERIFY(c.settle([&] { return action.endsWith(u"other") || !c.call(c.bob).pendingAccept().isEmpty() || !c.call(c.bob).rejectedByHost().isEmpty(); }));
        // The call the invite named, as the server acknowledged it. Alice's own state can't tell:
        // Bob's refusal may arrive in the same turn of the event loop as that acknowledgement, and
        // the call has ended by the time the wait for the invite sees it finished.
        QString invited;
        QObject::connect(&c.call(c.alice), &CallSession::sent, &c.call(c.alice), [&invited](const TextMessage& m) {
            if (const auto s = CallSignal::decode(m.text()); s && s->action == u"invite") invited = s->callID;
        });
        await(c.call(c.alice).invite(QStringLiteral("voice"), QString(), kBobID, QStringLiteral("Bob")));
        QCOMPARE(invited, id);
        if (outcome == u"live") {
            QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::live && c.phase(c.alice) == CallPhase::live; }));
            QVERIFY(c.call(c.bob).pendingAccept().isEmpty());
        } else if (outcome == u"idle") {
            QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::idle && c.phase(c.alice) == CallPhase::idle; }));
            QVERIFY(c.stored(kAliceID, kBobID).contains(QStringLiteral("bob/5:reject")));
        } else {
            QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::incoming; }));
            c.native.tell(QStringLiteral("hangup"), QStringLiteral("call-other"));
            QTest::qWait(30);
            QCOMPARE(c.phase(c.bob), CallPhase::incoming);
        }
    }

    void hostInvites_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("rings");  // kind|name|room, "" when ignored
        QTest::newRow("bare call ID") << "call-h1" << "";
        QTest::newRow("no caller") << "{\"callID\":\"call-h1\"}" << "";
        QTest::newRow("only ID and caller") << "{\"callID\":\"call-h1\",\"from\":\"7000000001\"}" << "voice|Mivora|call-h1";
        QTest::newRow("video flag") << "{\"callID\":\"call-h1\",\"from\":\"7000000001\",\"video\":true,\"name\":\" Dan \",\"room\":\"r\"}"
                                    << "video|Dan|r";
        QTest::newRow("other kind") << "{\"callID\":\"call-h1\",\"from\":\"7000000001\",\"kind\":\"audio\"}" << "audio|Mivora|call-h1";
    }
    void hostInvites() {
        QFETCH(QString, argument);
        QFETCH(QString, rings);
        CallWorld c(false);
        c.native.tell(QStringLiteral("invite"), argument);
        QTest::qWait(30);
        CallSession& bob = c.call(c.bob);
        if (rings.isEmpty()) {
            QCOMPARE(bob.phase(), CallPhase::idle);
            return;
        }
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::incoming; }));
        QCOMPARE(bob.kind() + u'|' + bob.title() + u'|' + bob.room(), rings);
        QCOMPARE(bob.peerID(), QStringLiteral("7000000001"));
    }

    // The host's in-call actions: mute, speaker and proximity, and "die".
    void hostInCallActions() {
        CallWorld c(false);
        c.aliceCallsBob();
        await(c.call(c.bob).accept());
        QVERIFY(c.settle([&] { return c.phase(c.alice) == CallPhase::live; }));
        CallSession& bob = c.call(c.bob);
        c.native.tell(QStringLiteral("mute"), QStringLiteral("1"));
        c.native.tell(QStringLiteral("speakerOn"));
        c.native.tell(QStringLiteral("proximity"), QStringLiteral("true"));
        QVERIFY2(c.settle([&] { return !bob.micOn() && bob.speakerOn() && bob.near(); }),
                 qPrintable(QStringLiteral("mic %1 speaker %2 near %3 phase %4 bound %5")
                                .arg(bob.micOn()).arg(bob.speakerOn()).arg(bob.near()).arg(int(bob.phase()))
                                .arg(CallNative::boundOwner() == &bob)));
        c.native.tell(QStringLiteral("die"));
        QVERIFY(c.settle([&] { return bob.phase() == CallPhase::idle && c.phase(c.alice) == CallPhase::idle; }));
        QVERIFY(c.stored(kAliceID, kBobID).last().startsWith(QStringLiteral("bob/5:drop:")));
    }

    // Switching or adding an account or signing out during a call on this device asks first,
    // naming what ends the call; declined, the call goes on; an agreed switch ends it for the
    // peer before the switch goes on.
    void switchMidCallAsks() {
        CallWorld c(false);
        c.aliceCallsBob();
        await(c.call(c.bob).accept());
        QVERIFY(c.settle([&] { return c.phase(c.alice) == CallPhase::live; }));
        c.alice->view.answer = false;
        // Each way of leaving the account names what it is and that the call ends.
        await(c.alice->session->accountFlows().addAccount());
        await(c.alice->session->accountFlows().logout());
        await(c.alice->session->accountFlows().switchAccount(SavedAccount{.email = QString::fromLatin1(demo::kCarol)}));
        QCOMPARE(c.alice->view.asked.size(), 3);
        QCOMPARE(c.alice->view.asked[0], QStringLiteral("添加账号|添加账号会切断当前通话，是否确认"));
        QVERIFY2(c.alice->view.asked[1].startsWith(QStringLiteral("退出登录|")) &&
                     c.alice->view.asked[1].endsWith(QStringLiteral("\n当前通话会被挂断。")),
                 qPrintable(c.alice->view.asked[1]));
        QCOMPARE(c.alice->view.asked[2], QStringLiteral("切换账号|切换账号会切断当前通话，是否确认"));
        QCOMPARE(c.phase(c.alice), CallPhase::live);
        c.alice->view.answer = true;
        await(c.alice->session->accountFlows().switchAccount(SavedAccount{.email = QString::fromLatin1(demo::kCarol)}));
        QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::idle; }));
        QVERIFY(c.stored(kAliceID, kBobID).last().startsWith(QStringLiteral("alice/5:hangup")));
    }

    // A session destroyed while its invite is on its way, or with its ringing limit armed, is
    // never touched again.
    void destroyedWithWorkPending() {
        CallWorld c(false);
        QCoro::Task<void> calling = c.call(c.alice).invite(QStringLiteral("voice"), QString(), kBobID, QStringLiteral("Bob"));
        QVERIFY(c.settle([&] { return c.phase(c.bob) == CallPhase::incoming; }));
        c.bob->session.reset();
        c.alice->session.reset();
        c.pass(CallSession::kRingMs + 2000);
        QTest::qWait(20);
    }
};

QZ_TEST(CallSessionTest)
#include "call_session_test.moc"
