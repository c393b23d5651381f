// The host's channels driven from the app's end of a messenger pair, as the app drives them.

#include <QMainWindow>
#include <QThread>
#include <latch>
#include <limits>

#include "qz_test.h"
#include "native/audio/sounds.h"
#include "native/audio/voice_recorder.h"
#include "native/system/qz_system.h"
#include "runner/channels.h"
#include "runner/command_line.h"
#include "runner/media_module.h"
#include "runner/shell.h"
#include "runner/ui_queue.h"
#include "host_harness.h"

using namespace qz;

namespace {

// Answers with both the dispatched name and the arguments, so registeredMethodAnswers can check in
// one comparison that the right handler ran and that the arguments crossed the messenger
// unchanged.
void HandleTestEcho(const MethodCall& call, const MethodResult& result) {
    result.success(Value::map({{"method", call.method}, {"arguments", call.arguments}}));
}

// These counters are never reset, so a test has to note their values first and compare the
// increase, not the total.
int registerHookRuns = 0;
int unregisterHookRuns = 0;

// Runs during static initialization, before any test, and keeps the outcome for
// registeredMethodAnswers. Initializers in one source run top to bottom, so this handler is the
// first claim on the name and the one below is the duplicate; swapping them would swap which one
// is refused.
const bool testMethodsAdded = AddHostMethods("mivora/call", {{"testEcho", &HandleTestEcho}});
// Claims the same name on the same channel with a handler that answers a plain text. If it ever
// replaced the first one, the echo test would receive "second" instead of its map.
const bool duplicateAdded = AddHostMethods("mivora/call", {{"testEcho", [](const MethodCall&, const MethodResult& r) {
                                                                r.success("second");
                                                            }}});
const bool hooksAdded = AddChannelHooks("test", [] { ++registerHookRuns; }, [] { ++unregisterHookRuns; });

// Writes down the order of attention requests instead of acting on a window. The widget arguments
// are ignored, so only the sequence can be compared.
class RecordedAttention : public WindowAttention {
public:
    QStringList calls;
    void lift(QWidget*) override { calls << "lift"; }
    void flash(QWidget*) override { calls << "flash"; }
    void stopFlash(QWidget*) override { calls << "stop"; }
};

} // namespace

// Checks the argument readers directly, with no host or messenger. The fallbacks passed in
// readers() ("def", false, 42, 0.5) differ from the stored values the rows read, so a row shows
// whether a value was found or the fallback was used.
class ArgReadersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row names its reader and key in one text such as "int:pos", which readers() splits
    // again.
    void readers_data() {
        QTest::addColumn<Value>("args");
        QTest::addColumn<QString>("reader");
        QTest::addColumn<Value>("expected");
        // The values are picked for their edges: 1LL << 40 does not fit in 32 bits, 1e300 fits in
        // no 64-bit integer, and 2.9 with -2.9 tells truncation (2, -2) from rounding (3, -3) and
        // from flooring (2, -3).
        const Value args = Value::map({{"s", "text"},
                                       {"b", true},
                                       {"i32", Value::int32(-7)},
                                       {"i64", Value::int64(1LL << 40)},
                                       {"pos", 2.9},
                                       {"neg", -2.9},
                                       {"huge", 1e300},
                                       {"bytes", QByteArray("\x01\x02", 2)},
                                       {"null", Value()}});
        QTest::newRow("string") << args << "string:s" << Value("text");
        QTest::newRow("string from a number") << args << "string:i32" << Value("def");
        QTest::newRow("string missing") << args << "string:nope" << Value("def");
        QTest::newRow("string null") << args << "string:null" << Value("def");
        QTest::newRow("bool") << args << "bool:b" << Value(true);
        // -7 would be true under C++ conversion rules, so the expected false shows that a number
        // is not taken as a bool.
        QTest::newRow("bool from int") << args << "bool:i32" << Value(false);
        QTest::newRow("int 32-bit") << args << "int:i32" << Value::int64(-7);
        QTest::newRow("int 64-bit") << args << "int:i64" << Value::int64(1LL << 40);
        QTest::newRow("int from 2.9") << args << "int:pos" << Value::int64(2);
        QTest::newRow("int from -2.9") << args << "int:neg" << Value::int64(-2);
        // Converting 1e300 to a 64-bit integer is undefined in C++, so the range has to be checked
        // before the cast; the row expects the fallback 42.
        QTest::newRow("int from a real out of range") << args << "int:huge" << Value::int64(42);
        QTest::newRow("int from text") << args << "int:s" << Value::int64(42);
        QTest::newRow("int from bool") << args << "int:b" << Value::int64(42);
        QTest::newRow("double") << args << "double:neg" << Value(-2.9);
        QTest::newRow("double from int") << args << "double:i32" << Value(-7.0);
        QTest::newRow("double from text") << args << "double:s" << Value(0.5);
        QTest::newRow("bytes") << args << "bytes:bytes" << Value(QByteArray("\x01\x02", 2));
        QTest::newRow("bytes from text") << args << "bytes:s" << Value(QByteArray());
        // The list holds the same two texts as a key and its value would, but it is not a map, so
        // the lookup must find nothing in it.
        const Value list = Value::list({"s", "text"});
        QTest::newRow("arguments a list") << list << "string:s" << Value("def");
        QTest::newRow("arguments null") << Value() << "int:i32" << Value::int64(42);
        QTest::newRow("arguments a text") << Value("s") << "bool:s" << Value(false);
        // Keys are compared whole and exactly.
        QTest::newRow("key case") << args << "string:S" << Value("def");
    }
    void readers() {
        QFETCH(Value, args);
        QFETCH(QString, reader);
        QFETCH(Value, expected);
        // For "int:i32" the first section is "int" and the rest after the colon is "i32".
        const QString kind = reader.section(':', 0, 0);
        const QString key = reader.section(':', 1);
        // A reader name that matches none of the branches leaves this default-constructed, which
        // no row expects, so a misspelt row fails instead of passing unnoticed.
        Value got;
        if (kind == "string") got = ArgString(args, key, "def");
        if (kind == "bool") got = ArgBool(args, key, false);
        // The result is wrapped as a 64-bit value whatever width was stored, which is why the "int
        // 32-bit" row expects int64(-7) and not int32(-7).
        if (kind == "int") got = Value::int64(ArgInt(args, key, 42));
        if (kind == "double") got = ArgDouble(args, key, 0.5);
        if (kind == "bytes") got = ArgBytes(args, key);
        QZ_COMPARE_VALUE(got, expected);
    }

    // The number key 1 is placed before the text key "1". A lookup that turned keys into text
    // would stop at the first entry and return "one".
    void findArgIgnoresNonTextKeys() {
        Value::Map m;
        m.emplace_back(Value(1), Value("one"));
        m.emplace_back(Value("1"), Value("text one"));
        const Value args(m);
        QVERIFY(FindArg(args, "1"));
        QCOMPARE(FindArg(args, "1")->toString(), QString("text one"));
        QVERIFY(!FindArg(Value(), "1"));
    }
};

// Single behaviours of the running host, each test on a freshly started harness. Calls go through
// invoke() as the app would make them, while host functions such as OpenThread are called directly
// to play the system's side.
class ChannelsTest : public QObject {
    Q_OBJECT
private:
    qz::test::HostHarness host_;

    void start(const QStringList& programArgs) { host_.start(programArgs); }

    Value invoke(const QString& channel, const QString& method, const Value& args = {}) {
        return host_.invoke(channel, method, args);
    }

    // A round trip through the messenger: anything sent to the app before it has arrived after.
    void settle() {
        try {
            // The name is deliberately one that no handler serves. A real takeAlert would make the
            // round trip too, but it would also use up a pending launch that the test may still
            // want to look at.
            invoke("mivora/media", "takeAlert-roundtrip");
        } catch (const MissingPluginException&) {
        }
    }

private Q_SLOTS:
    // Qt Test runs init() before every test function and every data row, and cleanup() after it,
    // so no pending launch or window state is meant to carry over between them.
    void init() { start({"/usr/bin/mivora"}); }
    void cleanup() { host_.stop(); }

    void takeAlertAfterStartWithLink() {
        // init() has already started a host without a link. It is stopped here and started again
        // with other arguments; the regular cleanup() then stops this second one.
        cleanup();
        start({"/usr/bin/mivora", "--autostart", "Mivora:chat?id=42"});
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value("link:Mivora:chat?id=42"));
        // Taking the alert uses it up, so asking again gives the empty text.
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value(""));
        QVERIFY(host_.openThreads.isEmpty()); // the start-up link is only collected, never pushed
        QVERIFY(!host_.window->isVisible());  // nor does it bring the window up
    }

    void takeAlertWithoutLaunchIsEmpty() {
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value(""));
    }

    void openThreadTwiceAnswersSecond() {
        OpenThread("thread-a");
        // The pending launch holds one text, so this replaces "thread-a" for takeAlert, although
        // both were pushed to the app.
        OpenThread("link:mivora:b");
        QVERIFY(host_.window->isVisible());
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value("link:mivora:b"));
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value(""));
        // The two takeAlert calls above were round trips, so both pushes have arrived by now, in
        // the order they were sent.
        QCOMPARE(host_.openThreads, QStringList({"thread-a", "link:mivora:b"}));
        QCOMPARE(PendingAlert().launch, QString("link:mivora:b")); // the text stays, only the flag goes
    }

    void openThreadEmptyLeavesFlag() {
        // An empty text only brings the window up: it sets no pending flag here, and further down
        // it must not clear or overwrite the "t1" already waiting.
        OpenThread("");
        QVERIFY(host_.window->isVisible());
        QVERIFY(!PendingAlert().pending);
        OpenThread("t1");
        // Hidden again so that the next visibility check proves the second empty call raised the
        // window itself.
        host_.window->hide();
        OpenThread("");
        QVERIFY(host_.window->isVisible());
        QVERIFY(PendingAlert().pending);
        QCOMPARE(PendingAlert().launch, QString("t1"));
        // Without this round trip, a wrongly sent push for an empty text could still be on its way
        // and the comparison would miss it.
        settle();
        QCOMPARE(host_.openThreads, QStringList({"t1"}));
    }

    void afterUnregisterOpenThreadInvokesNothing() {
        // With the channels down, OpenThread still shows the window and records the launch; only
        // the push to the app falls away.
        UnregisterChannels();
        OpenThread("late");
        QVERIFY(host_.window->isVisible());
        QVERIFY(PendingAlert().pending);
        QCOMPARE(PendingAlert().launch, QString("late"));
        // No channel answers any more; the reply arrives only after anything sent before it.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, invoke("mivora/media", "takeAlert"));
        QVERIFY(host_.openThreads.isEmpty());
        // Registering again finds the launch still pending.
        RegisterChannels(host_.pair->host(), host_.window.get(), host_.window->centralWidget());
        QZ_COMPARE_VALUE(invoke("mivora/media", "takeAlert"), Value("late"));
    }

    void unknownMethodsAreNotImplemented_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::newRow("media") << "mivora/media" << "noSuchMethod";
        QTest::newRow("name case") << "mivora/media" << "TakeAlert";
        QTest::newRow("prefix") << "mivora/media" << "takeAlertX";
        QTest::newRow("call") << "mivora/call" << "ring";
        // takeAlert exists on mivora/media, so this row fails if methods are looked up by name
        // without regard to the channel.
        QTest::newRow("method of another channel") << "mivora/call" << "takeAlert";
        QTest::newRow("pull") << "mivora/inbox/pull" << "clipboardFiles";
        QTest::newRow("no such channel") << "mivora/other" << "takeAlert";
    }
    void unknownMethodsAreNotImplemented() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        // An unknown channel and an unknown method on a known channel look the same from the app's
        // end: both surface as this exception.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, invoke(channel, method));
    }

    void registeredMethodAnswers() {
        QVERIFY(testMethodsAdded);
        QVERIFY(!duplicateAdded); // the clash is reported and the first handler stays
        // No two services of the host claim the same method: this test's own clash is the only one.
        QCOMPARE(HostMethodClashes(), QStringList({"mivora/call testEcho"}));
        const Value args = Value::map({{"n", 1}});
        QZ_COMPARE_VALUE(invoke("mivora/call", "testEcho", args),
                         Value::map({{"method", "testEcho"}, {"arguments", args}}));
        // Adding a method to mivora/call must not make it available on another channel.
        QVERIFY_THROWS_EXCEPTION(MissingPluginException, invoke("mivora/media", "testEcho"));
    }

    void hooksRunWithRegistration() {
        QVERIFY(hooksAdded);
        // Earlier tests and init() may already have moved the counters, so the checks below are
        // made relative to these values.
        const int reg = registerHookRuns, unreg = unregisterHookRuns;
        UnregisterChannels();
        QCOMPARE(unregisterHookRuns, unreg + 1);
        UnregisterChannels(); // already released: nothing more
        QCOMPARE(unregisterHookRuns, unreg + 1);
        // Besides checking the register hook, this puts the channels back up for the window checks
        // that follow.
        RegisterChannels(host_.pair->host(), host_.window.get(), host_.window->centralWidget());
        QCOMPARE(registerHookRuns, reg + 1);
        QCOMPARE(ChannelMainWindow(), host_.window.get());
        QCOMPARE(ChannelViewWindow(), host_.window->centralWidget());
    }

    // A module loaded while the channels are up brings hooks along: they run once when asked, go
    // with the channels and come back with them.
    void lateHooksRunOnceWhenAsked() {
        // Statics need no capture and outlive this function. The hooks added below are not removed
        // at the end of the test, so they must not refer to locals.
        static int up = 0, down = 0;
        AddChannelHooks("late", [] { ++up; }, [] { ++down; });
        QCOMPARE(up, 0);
        RunPendingChannelHooks();
        QCOMPARE(up, 1);
        RunPendingChannelHooks();
        QCOMPARE(up, 1);
        UnregisterChannels();
        QCOMPARE(down, 1);
        RunPendingChannelHooks(); // channels down: nothing to start for
        QCOMPARE(up, 1);
        RegisterChannels(host_.pair->host(), host_.window.get(), host_.window->centralWidget());
        // One run came from the explicit request and one from this registration; the request made
        // while the channels were down added none.
        QCOMPARE(up, 2);
    }

    // The names that bring the media module in are exactly methods the media services serve (here
    // linked in, so nothing is loaded).
    void mediaModuleMethodsAreServed_data() {
        QTest::addColumn<QString>("channel");
        QTest::newRow("media") << "mivora/media";
        QTest::newRow("call") << "mivora/call";
    }
    void mediaModuleMethodsAreServed() {
        QFETCH(QString, channel);
        QVERIFY(MediaServicesReady());
        // An empty list would let the loop below pass without checking a single method.
        QVERIFY(!MediaModuleMethods(channel).isEmpty());
        for (const QString& method : MediaModuleMethods(channel))
            QVERIFY2(FindHostMethod(channel, method), qPrintable(channel + " " + method));
        // takeAlert is served on mivora/media but must not count as a media module method, so a
        // mixed-up list shows here.
        QVERIFY(!IsMediaModuleMethod(channel, "takeAlert"));
        QVERIFY(MediaModuleMethods("mivora/inbox/pull").isEmpty());
    }

    // Events reach the app only between listen and cancel. Of the three pushed, "early" and "late"
    // must be dropped, not queued, which leaves "hover" alone.
    void inboxEventsWhileListening() {
        EventChannel inbox(host_.pair->app(), "mivora/inbox");
        // The spy is attached before listening starts, so an event delivered right after listen()
        // cannot slip past it.
        QSignalSpy events(&inbox, &EventChannel::event);
        PushInboxEvent(Value::map({{"kind", "early"}})); // nobody listens yet
        QZ_AWAIT(inbox.listen());
        QVERIFY(InboxListening());
        PushInboxEvent(Value::map({{"kind", "hover"}}));
        QVERIFY(events.wait());
        // A queued "early" event would have been delivered first and made the count or the content
        // below differ.
        QCOMPARE(events.size(), 1);
        QZ_COMPARE_VALUE(events[0][0].value<Value>(), Value::map({{"kind", "hover"}}));
        QZ_AWAIT(inbox.cancel());
        QVERIFY(!InboxListening());
        PushInboxEvent(Value::map({{"kind", "late"}}));
        // The absence of an event can only be judged after a later round trip has come back.
        settle();
        QCOMPARE(events.size(), 1);
    }
};


// The method tables as the app sees them: each row's answer with missing, wrong-kind and given
// arguments, exactly one answer per call, and "not implemented" for any other name.
class ChannelTablesTest : public QObject {
    Q_OBJECT
private:
    qz::test::HostHarness host_;

    // Sends one call as the app does and collects every reply it gets.
    QList<QByteArray> send(const QString& channel, const QString& method, const Value& args) {
        // The callbacks below write into this function's locals by reference, which is one more
        // reason to wait for the second answer before returning.
        QList<QByteArray> replies;
        host_.pair->app()->send(channel, MethodCodec::encodeMethodCall({method, args}),
                           [&replies](const QByteArray& reply) { replies << reply; });
        // A later round trip: every reply to the call above has arrived by the time it answers.
        bool done = false;
        host_.pair->app()->send("mivora/media", MethodCodec::encodeMethodCall({"takeAlert", {}}),
                           [&done](const QByteArray&) { done = true; });
        qz::test::waitUntil([&] { return done; });
        return replies;
    }

private Q_SLOTS:
    void init() {
        // Grants the microphone and refuses everything else, the camera included. The requestMedia
        // and mediaStatus rows depend on exactly this split.
        SetConsentReader([](const QString& what) { return what == "microphone"; });
        host_.start({"/usr/bin/mivora"}, false);
    }
    void cleanup() {
        host_.stop();
        SetConsentReader(nullptr);
    }

    void rows_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("method");
        QTest::addColumn<Value>("args");
        QTest::addColumn<Value>("answer"); // a text "<not implemented>" or "<error:code>" stands for those
        const QString call = "mivora/call", media = "mivora/media", pull = "mivora/inbox/pull";
        // A null value does double duty in the rows: as arguments it means none were sent, as an
        // answer it means success with no result.
        const Value none;
        const Value ni("<not implemented>");
        QTest::newRow("setRingtone") << call << "setRingtone" << none << none;
        QTest::newRow("setRingtone soft") << call << "setRingtone" << Value::map({{"sound", "soft"}}) << none;
        // A value of the wrong kind must be treated like a missing one: still a success, not an
        // error.
        QTest::newRow("setRingtone wrong kind") << call << "setRingtone" << Value::map({{"sound", 3}}) << none;
        QTest::newRow("ringStart unknown sound") << call << "ringStart" << Value::map({{"sound", "ring_nosuch"}}) << none;
        QTest::newRow("ringStop") << call << "ringStop" << none << none;
        QTest::newRow("playCue") << call << "playCue" << none << none;
        QTest::newRow("playCue hangup") << call << "playCue" << Value::map({{"name", "hangup"}}) << none;
        QTest::newRow("incoming with details") << call << "incoming" << Value::map({{"peer", "u1"}, {"video", true}}) << none;
        QTest::newRow("connected") << call << "connected" << none << none;
        QTest::newRow("ended") << call << "ended" << Value("not a map") << none;
        QTest::newRow("outgoing") << call << "outgoing" << Value::map({{"peer", "u2"}}) << none;
        QTest::newRow("setSpeaker") << call << "setSpeaker" << Value::map({{"on", true}}) << none;
        QTest::newRow("setProximity") << call << "setProximity" << none << none;
        QTest::newRow("requestMedia voice") << call << "requestMedia" << none << Value(true);
        QTest::newRow("requestMedia video, camera blocked") << call << "requestMedia" << Value::map({{"video", true}}) << Value(false);
        // The number 1 is not a bool, so video reads as off and only the microphone matters. The
        // answer is therefore true, unlike the row above, where video is really asked for.
        QTest::newRow("requestMedia video wrong kind") << call << "requestMedia" << Value::map({{"video", 1}}) << Value(true);
        QTest::newRow("mediaStatus") << call << "mediaStatus" << none
                                     << Value::map({{"mic", "granted"}, {"cam", "denied"}, {"active", true}});
        QTest::newRow("openSettings cam") << call << "openSettings" << Value::map({{"what", "cam"}}) << none;
        QTest::newRow("openSettings") << call << "openSettings" << none << none;
        QTest::newRow("keepAwake") << call << "keepAwake" << Value::map({{"on", false}}) << none;
        QTest::newRow("call: wrong case") << call << "KeepAwake" << none << ni;
        QTest::newRow("call: trailing space") << call << "incoming " << none << ni;
        QTest::newRow("call: media method") << call << "notify" << none << ni;
        QTest::newRow("call: empty name") << call << "" << none << ni;
        QTest::newRow("pull: wrong case") << pull << "Paste" << none << ni;
        QTest::newRow("pull: other") << pull << "files" << none << ni;
        QTest::newRow("setBadge") << media << "setBadge" << Value::map({{"count", 7}}) << none;
        QTest::newRow("notify, nothing given") << media << "notify" << Value::map({{"sound", "none"}}) << none;
        QTest::newRow("clearAlerts") << media << "clearAlerts" << Value::map({{"thread", 5}}) << none;
        // Here a wrong kind does lead to an error, since 7 is not a text and there is no path to
        // work on.
        QTest::newRow("trim without a path") << media << "trim" << Value::map({{"path", 7}}) << Value("<error:bad_args>");
        QTest::newRow("media: wrong case") << media << "Notify" << none << ni;
        QTest::newRow("media: call method") << media << "incoming" << none << ni;
    }
    void rows() {
        QFETCH(QString, channel);
        QFETCH(QString, method);
        QFETCH(Value, args);
        QFETCH(Value, answer);
        const QList<QByteArray> replies = send(channel, method, args);
        // Both no reply and a second reply are failures. The index 0 used below relies on this
        // check.
        QCOMPARE(replies.size(), 1);
        // Answers that are not texts become an empty string here, so neither marker matches and
        // they fall through to the success branch.
        const QString expected = answer.isString() ? answer.toString() : QString();
        if (expected == "<not implemented>") {
            QVERIFY2(replies[0].isEmpty(), "expected not implemented");
            return;
        }
        // An empty reply means "not implemented", while a success with a null result is still an
        // encoded envelope with bytes in it. That difference keeps the two cases apart.
        QVERIFY2(!replies[0].isEmpty(), "answered not implemented");
        const auto envelope = MethodCodec::decodeEnvelope(replies[0]);
        if (expected.startsWith("<error:")) {
            QVERIFY(envelope.kind == Envelope::Kind::Error);
            // mid(7) drops "<error:" and chopped(1) the closing bracket, so "<error:bad_args>" is
            // compared as "bad_args".
            QCOMPARE(envelope.code, expected.mid(7).chopped(1));
            return;
        }
        QVERIFY2(envelope.kind == Envelope::Kind::Success, qPrintable(envelope.code + ": " + envelope.message));
        QZ_COMPARE_VALUE(envelope.result, answer);
    }

    // The rows' effects on the host.
    void effects() {
        // The app's name for the sound and the one the host stores differ: "soft" is kept as
        // "ring_atria".
        QVERIFY(send("mivora/call", "setRingtone", Value::map({{"sound", "soft"}})).size() == 1);
        QCOMPARE(CurrentRingtone(), QString("ring_atria"));

        RecordedAttention attention;
        SetWindowAttention(&attention);
        // The window starts hidden, so its becoming visible further down can be put down to the
        // incoming call; an outgoing one must leave it hidden.
        QVERIFY(!host_.window->isVisible());
        send("mivora/call", "outgoing", {});
        QVERIFY(!host_.window->isVisible());
        send("mivora/call", "incoming", {});
        QVERIFY(host_.window->isVisible());
        // A call that ends takes the request for attention back.
        send("mivora/call", "ended", {});
        // The exact list also shows that the outgoing call asked for no attention and that ending
        // a call does nothing but stop the flashing.
        QCOMPARE(attention.calls, QStringList({"lift", "flash", "stop"}));
        SetWindowAttention(nullptr);

        // Switched on first so that the wrong-kind call after it has something to turn off.
        send("mivora/call", "keepAwake", Value::map({{"on", true}}));
        QVERIFY(KeepAwakeRequested());
        send("mivora/call", "keepAwake", Value::map({{"on", "yes"}})); // wrong kind: the default, off
        QVERIFY(!KeepAwakeRequested());

        send("mivora/media", "setBadge", Value::map({{"count", 7}}));
        QCOMPARE(Badge(), 7);
        // A real count is cut toward zero, so 2.9 gives 2 and not 3.
        send("mivora/media", "setBadge", Value::map({{"count", 2.9}}));
        QCOMPARE(Badge(), 2);
        // 1LL << 40 does not fit in an int and is held at the largest one. Simply keeping its low
        // 32 bits would give 0 and wipe the badge.
        send("mivora/media", "setBadge", Value::map({{"count", Value::int64(1LL << 40)}}));
        QCOMPARE(Badge(), std::numeric_limits<int>::max());
        // A text is not parsed as a number, so "9" counts as no count at all and gives 0.
        send("mivora/media", "setBadge", Value::map({{"count", "9"}}));
        QCOMPARE(Badge(), 0);
        // Sets a non-zero badge before the call without arguments; otherwise the 0 checked next
        // could be left over from the step above.
        send("mivora/media", "setBadge", Value::map({{"count", 3}}));
        send("mivora/media", "setBadge", {});
        QCOMPARE(Badge(), 0);
    }
};

// Runs Background() over a bare messenger pair, without the host harness. A handler on "bg" starts
// the jobs, and the tests check that they overlap, run off the UI thread, answer on it, and turn
// an exception into an error reply.
class BackgroundTest : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<MessengerPair> pair_;
    // A plain object handed to SetUiWindow() in place of a real window. As a member it lives from
    // before init() until after cleanup() has taken it back.
    QObject wakeTarget_;

private Q_SLOTS:
    void init() {
        pair_ = std::make_unique<MessengerPair>();
        SetUiWindow(&wakeTarget_);
        pair_->host()->setMessageHandler("bg", [](const QByteArray& message, const MessageReply& reply) {
            const MethodCall call = MethodCodec::decodeMethodCall(message);
            MethodResult result(reply);
            if (call.method == "throw") {
                // The exception leaves the job itself, not this handler, so Background() has to
                // catch it and answer with its text.
                Background(result, []() -> Value { throw std::runtime_error("no frame"); });
                return;
            }
            // Two jobs that each wait for the other: they finish only when they run at once.
            static std::shared_ptr<std::latch> meet;
            // Only "first" makes a new latch and "second" joins the one it finds, so the calls
            // must be sent in that order. A fresh latch is needed for each pair because a
            // std::latch cannot be reset.
            if (call.method == "first") meet = std::make_shared<std::latch>(2);
            // The job holds its own shared reference to the latch, so it stays alive until both
            // jobs are through. The thread is noted here, on the handler's side, for the
            // comparison inside the job.
            Background(result, [m = meet, name = call.method, ui = QThread::currentThread()] {
                // The latch starts at 2 and lets go once both jobs have arrived. If jobs were run
                // one after another, the first would block here and the second would never start.
                m->arrive_and_wait();
                return Value::map({{"name", name}, {"offUi", QThread::currentThread() != ui}});
            });
        });
    }
    void cleanup() {
        // The UI window is withdrawn before the messenger pair is destroyed, the reverse of the
        // order in init().
        SetUiWindow(nullptr);
        pair_.reset();
    }

    void jobsRunTogetherAndAnswerOnUiThread() {
        MethodChannel ch(pair_->app(), "bg");
        QThread* ui = QThread::currentThread();
        QList<Value> answers;
        bool answeredOffUi = false;
        const auto run = [&](QString method) {
            auto task = ch.invokeMethod(method);
            // The coroutine lambda captures nothing and takes what it needs as parameters.
            // Captures live in the lambda object, a temporary that is gone once this statement
            // ends, whereas parameters are copied or moved into the coroutine's own frame and
            // survive the wait.
            return [](QCoro::Task<Value> t, QList<Value>* out, QThread* ui, bool* off) -> QCoro::Task<void> {
                Value v = co_await std::move(t);
                if (QThread::currentThread() != ui) *off = true;
                out->append(v);
            }(std::move(task), &answers, ui, &answeredOffUi);
        };
        auto a = run("first");
        auto b = run("second");
        // Both answers must come in before the locals are read; the coroutines write into them
        // through pointers.
        QVERIFY(qz::test::waitUntil([&] { return answers.size() == 2; }));
        QVERIFY(!answeredOffUi);
        QStringList names;
        for (const Value& v : answers) {
            names << v["name"].toString();
            QVERIFY(v["offUi"].toBool());
        }
        // Which of two jobs running at once answers first is not fixed, so the names are sorted
        // before comparing.
        names.sort();
        QCOMPARE(names, QStringList({"first", "second"}));
    }

    void throwingJobAnswersError() {
        MethodChannel ch(pair_->app(), "bg");
        try {
            qz::test::await(ch.invokeMethod("throw"));
            // Reached only if the call returned normally, which would mean the exception from the
            // job was lost.
            QFAIL("expected an error");
        } catch (const PlatformException& e) {
            QCOMPARE(e.code, QString("error"));
            QCOMPARE(e.message, QString("no frame"));
        }
    }
};

// The test classes are declared in this source and not in a header, so the moc output has to be
// included after them for their Q_OBJECT parts to be built.
QZ_TEST(ArgReadersTest)
QZ_TEST(ChannelsTest)
QZ_TEST(ChannelTablesTest)
QZ_TEST(BackgroundTest)
#include "channels_test.moc"
