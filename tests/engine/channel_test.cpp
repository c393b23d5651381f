/*
 * Runs method calls and event streams between the two ends of a messenger pair and checks what the
 * asking end gets back. Each test builds its own pair and puts channels of one name on the host
 * and app ends; two tests go below the method channel and send raw bytes on the messenger. Replies
 * come later through the event loop, so the tests await them or poll for them. An error answer
 * reaches the caller as PlatformException, a missing or declined one as MissingPluginException.
 */
#include "method_channel.h"
#include "qz_test.h"

using namespace qz;

class ChannelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void methodAnswered();
    void deliveryIsAsynchronous();
    void errorWithCodeAndMessage();
    void notImplemented();
    void noHandlerAtAll();
    void throwingHandlerAnswersError();
    void unansweredResultAnswersNotImplemented();
    void answeredLaterFromAnotherThread();
    void firstAnswerWins();
    void hostCallsIntoApp();
    void eventStreamListenedAndCancelled();
    void eventStreamRefused();
    void garbledCallAnswersBadMessage();
};

// The handler returns the argument under a different key, so the reply shows that the text crossed
// in both directions, non-ASCII characters included.
void ChannelTest::methodAnswered() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("mivora/media"));
    host.setMethodCallHandler([](const MethodCall& call, const MethodResult& r) {
        if (call.method == QLatin1String("echo")) r.success(Value::map({{"got", call.arguments["text"]}}));
    });
    MethodChannel app(pair.app(), QStringLiteral("mivora/media"));
    const Value reply = QZ_AWAIT(app.invokeMethod(QStringLiteral("echo"), Value::map({{"text", "你好"}})));
    QCOMPARE(reply["got"].toString(), QStringLiteral("你好"));
}

void ChannelTest::deliveryIsAsynchronous() {
    MessengerPair pair;
    bool called = false;
    // The callbacks write to locals by reference, so the test has to wait for the reply before it
    // returns.
    pair.host()->setMessageHandler(QStringLiteral("c"), [&](const QByteArray&, const MessageReply& r) {
        called = true;
        r.send("x");
    });
    // Empty means "no reply yet" to the wait below, so the handler must send at least one byte.
    QByteArray got;
    pair.app()->send(QStringLiteral("c"), "m", [&](const QByteArray& r) { got = r; });
    QVERIFY(!called); // never inside the sender's call
    QVERIFY(qz::test::waitUntil([&] { return !got.isEmpty(); }));
    QVERIFY(called);
    QCOMPARE(got, QByteArray("x"));
}

void ChannelTest::errorWithCodeAndMessage() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("mivora/media"));
    host.setMethodCallHandler([](const MethodCall&, const MethodResult& r) { r.error(QStringLiteral("bad_args"), QStringLiteral("path missing")); });
    MethodChannel app(pair.app(), QStringLiteral("mivora/media"));
    try {
        QZ_AWAIT(app.invokeMethod(QStringLiteral("saveFile")));
        // Reached only when the await returns normally instead of throwing.
        QFAIL("no error");
    } catch (const PlatformException& e) {
        QCOMPARE(e.code, QStringLiteral("bad_args"));
        QCOMPARE(e.message, QStringLiteral("path missing"));
    }
}

void ChannelTest::notImplemented() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("mivora/call"));
    host.setMethodCallHandler([](const MethodCall& call, const MethodResult& r) {
        if (call.method == QLatin1String("ring")) r.success();
        else r.notImplemented();
    });
    MethodChannel app(pair.app(), QStringLiteral("mivora/call"));
    QZ_AWAIT(app.invokeMethod(QStringLiteral("ring")));
    // Method names are case-sensitive: "Ring" misses the "ring" branch and falls through to
    // notImplemented().
    QVERIFY_THROWS_EXCEPTION(MissingPluginException, QZ_AWAIT(app.invokeMethod(QStringLiteral("Ring"))));
}

// With no channel on the host end, the caller gets the same exception as for a declined method,
// not an endless wait.
void ChannelTest::noHandlerAtAll() {
    MessengerPair pair;
    MethodChannel app(pair.app(), QStringLiteral("nobody/listens"));
    QVERIFY_THROWS_EXCEPTION(MissingPluginException, QZ_AWAIT(app.invokeMethod(QStringLiteral("x"))));
}

// An exception leaving the handler becomes an error answer: the code is the fixed "error" and the
// message is the exception's what() text.
void ChannelTest::throwingHandlerAnswersError() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("c"));
    host.setMethodCallHandler([](const MethodCall&, const MethodResult&) { throw std::runtime_error("boom"); });
    MethodChannel app(pair.app(), QStringLiteral("c"));
    try {
        QZ_AWAIT(app.invokeMethod(QStringLiteral("x")));
        QFAIL("no error");
    } catch (const PlatformException& e) {
        QCOMPARE(e.code, QStringLiteral("error"));
        QCOMPARE(e.message, QStringLiteral("boom"));
    }
}

// The handler keeps no copy of the result, so nobody can answer once it returns. The caller must
// still be released, and sees the call as not implemented.
void ChannelTest::unansweredResultAnswersNotImplemented() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("c"));
    host.setMethodCallHandler([](const MethodCall&, const MethodResult&) {}); // forgets to answer
    MethodChannel app(pair.app(), QStringLiteral("c"));
    QVERIFY_THROWS_EXCEPTION(MissingPluginException, QZ_AWAIT(app.invokeMethod(QStringLiteral("x"))));
}

// Here a copy of the result outlives the handler, which keeps the call open until the worker
// answers: 21 comes back as 42.
void ChannelTest::answeredLaterFromAnotherThread() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("c"));
    std::vector<std::thread> workers;
    host.setMethodCallHandler([&](const MethodCall& call, const MethodResult& r) {
        // Both captures are copies because the handler's references need not outlive its return,
        // while the thread may still be running.
        workers.emplace_back([r, n = call.arguments.toInt()] { r.success(Value::int64(n * 2)); });
    });
    MethodChannel app(pair.app(), QStringLiteral("c"));
    QCOMPARE(QZ_AWAIT(app.invokeMethod(QStringLiteral("double"), Value(21))).toInt(), 42);
    // Destroying a joinable std::thread terminates the program, so the workers are joined before
    // the vector goes.
    for (auto& w : workers) w.join();
}

// The late error is dropped without disturbing the first answer, and the caller sees only the 1.
void ChannelTest::firstAnswerWins() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("c"));
    host.setMethodCallHandler([](const MethodCall&, const MethodResult& r) {
        r.success(Value(1));
        r.error(QStringLiteral("late"));
        QVERIFY(r.answered());
    });
    MethodChannel app(pair.app(), QStringLiteral("c"));
    QCOMPARE(QZ_AWAIT(app.invokeMethod(QStringLiteral("x"))).toInt(), 1);
}

void ChannelTest::hostCallsIntoApp() {
    // The same channel name carries calls both ways: each end has its own handler.
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("mivora/media"));
    MethodChannel app(pair.app(), QStringLiteral("mivora/media"));
    QString opened;
    app.setMethodCallHandler([&](const MethodCall& call, const MethodResult& r) {
        if (call.method == QLatin1String("openThread")) opened = call.arguments.toString();
        r.success();
    });
    host.setMethodCallHandler([](const MethodCall&, const MethodResult& r) { r.success(Value("host")); });
    // This call brings nothing back to wait on, so the test watches `opened` to learn that it
    // arrived.
    host.invokeMethodNoReply(QStringLiteral("openThread"), Value("u:42"));
    QVERIFY(qz::test::waitUntil([&] { return !opened.isEmpty(); }));
    QCOMPARE(opened, QStringLiteral("u:42"));
    // The app's own handler would answer with no value, so "host" proves the call went to the
    // other end.
    QCOMPARE(QZ_AWAIT(app.invokeMethod(QStringLiteral("x"))).toString(), QStringLiteral("host"));
}

void ChannelTest::eventStreamListenedAndCancelled() {
    MessengerPair pair;
    EventChannel producer(pair.host(), QStringLiteral("mivora/inbox"));
    std::shared_ptr<EventSink> sink;
    bool cancelled = false;
    // The first function answers a listen request and the second a cancel. A pair of empty strings
    // accepts the listener; eventStreamRefused returns a filled pair to refuse it.
    producer.setStreamHandler({[&](const Value&, std::shared_ptr<EventSink> s) {
                                   sink = std::move(s);
                                   return std::pair<QString, QString>{};
                               },
                               [&](const Value&) {
                                   cancelled = true;
                                   sink.reset();
                               }});
    EventChannel listener(pair.app(), QStringLiteral("mivora/inbox"));
    QSignalSpy events(&listener, &EventChannel::event);
    QSignalSpy errors(&listener, &EventChannel::errorEvent);
    QZ_AWAIT(listener.listen());
    // Once listen() has completed, the producer's handler has run and handed over the sink.
    QVERIFY(sink);
    sink->success(Value::map({{"hover", true}}));
    sink->error(QStringLiteral("io"), QStringLiteral("copy failed"));
    sink->success(Value::map({{"hover", false}}));
    // Events and errors arrive on separate signals, so only their counts are awaited: two
    // successes and one error.
    QVERIFY(qz::test::waitUntil([&] { return events.size() == 2 && errors.size() == 1; }));
    QCOMPARE(events[0][0].value<Value>()["hover"].toBool(), true);
    QCOMPARE(errors[0][0].toString(), QStringLiteral("io"));

    // The cancel handler resets `sink`; this second owner keeps the object alive so that the test
    // can still push into the cancelled stream.
    auto kept = sink;
    QZ_AWAIT(listener.cancel());
    QVERIFY(cancelled);
    kept->success(Value("after cancel"));
    // Absence can't be waited for, so two turns of the event loop give a stray event its chance to
    // arrive before the count is checked again.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(events.size(), 2);
}

void ChannelTest::eventStreamRefused() {
    MessengerPair pair;
    EventChannel producer(pair.host(), QStringLiteral("s"));
    // The filled pair is the error code and message. The cancel function stays empty because no
    // stream ever starts.
    producer.setStreamHandler({[](const Value&, std::shared_ptr<EventSink>) { return std::pair<QString, QString>{QStringLiteral("busy"), QStringLiteral("later")}; }, {}});
    EventChannel listener(pair.app(), QStringLiteral("s"));
    QVERIFY_THROWS_EXCEPTION(PlatformException, QZ_AWAIT(listener.listen()));
    QVERIFY(!listener.listening());
}

// Sent straight through the messenger, since MethodChannel would encode a proper call. The bytes
// announce a three-byte text as the method name and then end, so decoding fails before the handler
// is reached and the sender gets an error envelope.
void ChannelTest::garbledCallAnswersBadMessage() {
    MessengerPair pair;
    MethodChannel host(pair.host(), QStringLiteral("c"));
    bool reached = false;
    host.setMethodCallHandler([&](const MethodCall&, const MethodResult& r) { reached = true; r.success(); });
    QByteArray reply;
    pair.app()->send(QStringLiteral("c"), QByteArray::fromHex("0703"), [&](const QByteArray& r) { reply = r; });
    QVERIFY(qz::test::waitUntil([&] { return !reply.isEmpty(); }));
    QVERIFY(!reached);
    const Envelope e = MethodCodec::decodeEnvelope(reply);
    QCOMPARE(e.code, QStringLiteral("bad_message"));
}

QZ_TEST(ChannelTest)
#include "channel_test.moc"
