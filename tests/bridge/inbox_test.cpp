/*
 * Tests the app's side of the desktop inbox against a host played over a MessengerPair: the app
 * listens on the event channel, the host end keeps the sink it is given, and what is pushed into
 * the sink comes out as hover and file callbacks. Other tests call the conversion of host maps to
 * PickedFile directly, or ask for the clipboard's files over a separate pull channel. The bound
 * messenger is shared state, so a test that binds one unbinds it at its end.
 */
#include <QTemporaryDir>

#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge/desktop_inbox.h"
#include "bridge/platform_bridge.h"

using namespace qz;

namespace {
// The host's end of "mivora/inbox": remembers the sink while the app listens.
struct FakeInboxHost {
    // Must stay above `events`, which is built from pair.host(): members are initialised in the
    // order they are declared.
    MessengerPair pair;
    EventChannel events{pair.host(), QStringLiteral("mivora/inbox")};
    std::shared_ptr<EventSink> sink;
    int listens = 0;
    int cancels = 0;
    FakeInboxHost() {
        bindHostMessenger(pair.app());
        StreamHandler h;
        h.onListen = [this](const Value&, std::shared_ptr<EventSink> s) {
            ++listens;
            sink = s;
            return std::pair<QString, QString>();
        };
        h.onCancel = [this](const Value&) {
            ++cancels;
            sink.reset();
        };
        events.setStreamHandler(h);
    }
    // The app stops listening while the messenger is still bound, so the cancel has a way to the
    // host; only then is it unbound, before `pair` is destroyed.
    ~FakeInboxHost() {
        stopDesktopInbox();
        bindHostMessenger(nullptr);
    }
};

struct Heard {
    QList<QList<PickedFile>> files;
    QList<bool> hovers;
    QStringList order;
    InboxFiles onFiles() {
        return [this](const QList<PickedFile>& f) { files.append(f); order.append("files"); };
    }
    InboxHover onHover() {
        return [this](bool h) { hovers.append(h); order.append("hover"); };
    }
};
} // namespace

class InboxTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void filesOfHostMaps();
    void eventsReachTheListener();
    void olderViewLeavesNewerListener();
    void pasteWithoutChannelIsEmpty();
    void pasteConvertsTheAnswer();
};

void InboxTest::filesOfHostMaps() {
    QTemporaryDir dir;
    QFile f(dir.filePath("real.bin"));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2048, 'x'));
    f.close();
    const Value list = Value(Value::List{
        Value::map({{"path", f.fileName()}, {"name", "real.bin"}, {"type", "application/octet-stream"}, {"size", "0"}}),
        Value::map({{"path", ""}, {"name", ""}}),           // neither: skipped
        Value("not a map"),                                  // skipped
        Value::map({{"path", "/nowhere/x"}, {"name", ""}, {"size", 12}}),
        Value::map({{"name", "only-name.txt"}, {"size", "abc"}}),
    });
    const QList<PickedFile> files = inbox_detail::filesOf(list);
    QCOMPARE(files.size(), 3);
    // The host said "0", but the file is on disk with 2048 bytes, and that size is used.
    QCOMPARE(files[0].size, 2048);
    QCOMPARE(files[0].name, QStringLiteral("real.bin"));
    QVERIFY(files[0].bytes.isEmpty());
    // An empty name beside a path becomes "file", not the path's last part "x"; the size 12 stands
    // as the host gave it.
    QCOMPARE(files[1].name, QStringLiteral("file"));
    QCOMPARE(files[1].size, 12);
    QCOMPARE(files[2].name, QStringLiteral("only-name.txt"));
    QCOMPARE(files[2].size, 0);
    QCOMPARE(files[2].type, QString());
    QVERIFY(inbox_detail::filesOf(Value("x")).isEmpty());
}

void InboxTest::eventsReachTheListener() {
    FakeInboxHost host;
    Heard heard;
    listenDesktopInbox(heard.onFiles(), heard.onHover());
    QVERIFY(test::waitUntil([&] { return host.sink != nullptr; }));
    host.sink->success(Value::map({{"hover", true}}));
    host.sink->success(Value::map({{"files", Value(Value::List{})}}));
    host.sink->success(Value("junk"));
    host.sink->error("boom", "ignored");
    host.sink->success(Value::map({{"files", Value(Value::List{Value::map({{"path", "/tmp/a.png"}, {"name", "a.png"}, {"size", 5}})})},
                                   {"hover", false}}));
    // The empty list, the junk and the error must not add a files call: one is expected. Waiting
    // on files is enough for the hovers too, since the last event carries both and its hover is
    // delivered first.
    QVERIFY(test::waitUntil([&] { return heard.files.size() == 1; }));
    QCOMPARE(heard.hovers, (QList<bool>{true, false}));
    QCOMPARE(heard.order, (QStringList{"hover", "hover", "files"}));
    QCOMPARE(heard.files[0][0].path, QStringLiteral("/tmp/a.png"));
}

void InboxTest::olderViewLeavesNewerListener() {
    FakeInboxHost host;
    QObject first, second;
    Heard a, b;
    setDesktopInboxOwner(&first);
    listenDesktopInbox(a.onFiles(), a.onHover());
    setDesktopInboxOwner(&second);
    listenDesktopInbox(b.onFiles(), b.onHover());
    // The second listen replaces the sink at the host, so both must have arrived before an event
    // is sent, or it could go to a sink about to be replaced.
    QVERIFY(test::waitUntil([&] { return host.listens == 2 && host.sink != nullptr; }));
    stopDesktopInbox(&first); // no longer the owner: nothing stops
    QVERIFY(desktopInboxListening());
    QCOMPARE(desktopInboxOwner(), &second);
    host.sink->success(Value::map({{"hover", true}}));
    QVERIFY(test::waitUntil([&] { return b.hovers.size() == 1; }));
    QVERIFY(a.hovers.isEmpty());
    stopDesktopInbox(&second);
    QVERIFY(!desktopInboxListening());
    QCOMPARE(desktopInboxOwner(), nullptr);
    // The app's own state has changed by the time the stop returns; the host may hear of the
    // cancel later, so this is waited for.
    QVERIFY(test::waitUntil([&] { return host.sink == nullptr; }));
}

void InboxTest::pasteWithoutChannelIsEmpty() {
    MessengerPair pair;
    bindHostMessenger(pair.app());
    // A messenger is bound but the host end has no handler for the pull channel; further down none
    // is bound at all. Both give an empty list and no exception.
    QVERIFY(QZ_AWAIT(pullClipboardFiles()).isEmpty());
    bindHostMessenger(nullptr);
    QVERIFY(QZ_AWAIT(pullClipboardFiles()).isEmpty());
}

void InboxTest::pasteConvertsTheAnswer() {
    MessengerPair pair;
    bindHostMessenger(pair.app());
    MethodChannel pull(pair.host(), QStringLiteral("mivora/inbox/pull"));
    pull.setMethodCallHandler([](const MethodCall& c, const MethodResult& r) {
        if (c.method != QLatin1String("paste")) return r.notImplemented();
        r.success(Value(Value::List{Value::map({{"path", "/tmp/shot.png"}, {"name", "shot.png"}, {"type", "image/png"}, {"size", 99}})}));
    });
    const auto files = QZ_AWAIT(pullClipboardFiles());
    QCOMPARE(files.size(), 1);
    QCOMPARE(files[0].type, QStringLiteral("image/png"));
    QCOMPARE(files[0].size, 99);
    bindHostMessenger(nullptr);
}

QZ_TEST(InboxTest)
#include "inbox_test.moc"
