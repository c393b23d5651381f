/*
 * Runs the bridge functions against a fake host and checks both directions: what the app sends
 * over the method channel, and what the host's calls set off in the app. A test usually sets the
 * host's answers first, then awaits a bridge call and compares its result or the calls the host
 * recorded; calls that return nothing to await are waited for on the host's side. Failed or absent
 * replies must turn into neutral values. The link tests tie together finding links in text,
 * judging them and telling the user of a refusal. The read hook, toast filter and notice outlast a
 * call, so the tests that set them clear them at the end.
 */
#include "method_channel.h"
#include "qz_test.h"
#include "bridge_fixture.h"
#include "bridge/platform_bridge.h"
#include "bridgeviews/bridge_views.h"
#include "bridge/platform_bridge_io.h"
#include "server/push_sync.h"
#include "../server/server_fixture.h"
#include "base/l10n.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"

using namespace qz;
using namespace qz::test;

class PlatformBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void notifySendsOnlyFilledFields();
    void badgeNeverNegative();
    void neutralValuesOnFailure_data();
    void neutralValuesOnFailure();
    void bioUnlockNeedsExactTrue();
    void takeAlertDeliversPendingLaunch_data();
    void takeAlertDeliversPendingLaunch();
    void hostCallsIntoApp();
    void networkStateAtStart();
    void desktopNoOps();
    void openableLinks_data();
    void openableLinks();
    void underlinedLinksOpen_data();
    void underlinedLinksOpen();
    void refusedLinkIsTold();
    void signOutEverywhereStopsAndClears();
};

void PlatformBridgeTest::notifySendsOnlyFilledFields() {
    FakeHost host;
    bridgeNotify(QStringLiteral("Ann"), QStringLiteral("hi"), {}, {}, QStringLiteral("default"), {});
    showAlert(QStringLiteral("Bo"), QStringLiteral("yo"), QStringLiteral("B"), QStringLiteral("http://x/a.png"), QStringLiteral("none"), QStringLiteral("u:7"));
    QVERIFY(host.waitCalls(2));
    QCOMPARE(host.calls[0].method, QStringLiteral("notify"));
    // The whole map is compared, so an unset field sent as an empty text would fail here just as a
    // missing one would.
    QZ_COMPARE_VALUE(host.calls[0].arguments, Value::map({{"title", "Ann"}, {"body", "hi"}, {"sound", "default"}}));
    QZ_COMPARE_VALUE(host.calls[1].arguments, Value::map({{"title", "Bo"}, {"body", "yo"}, {"sound", "none"},
                                                          {"icon", "http://x/a.png"}, {"faceName", "B"}, {"thread", "u:7"}}));
}

// -5 is raised to 0, while 120 goes through as it is: the bridge puts no upper cap on the count at
// that size.
void PlatformBridgeTest::badgeNeverNegative() {
    FakeHost host;
    setPushBadge(-5);
    setPushBadge(120);
    QVERIFY(host.waitCalls(2));
    QCOMPARE(host.calls[0].arguments["count"].toInt(), 0);
    QCOMPARE(host.calls[1].arguments["count"].toInt(), 120);
}

void PlatformBridgeTest::neutralValuesOnFailure_data() {
    QTest::addColumn<QString>("how"); // "missing" (not implemented), "error", "nochannel"
    QTest::newRow("not implemented") << QStringLiteral("missing");
    QTest::newRow("error reply") << QStringLiteral("error");
    QTest::newRow("no channel at all") << QStringLiteral("nochannel");
}

// The "missing" row needs no branch of its own, since a fake host with no answers set already
// stands for methods that aren't implemented.
void PlatformBridgeTest::neutralValuesOnFailure() {
    QFETCH(QString, how);
    FakeHost host;
    if (how == QLatin1String("error")) {
        for (const char* m : {"bioKind", "bioUnlock", "runInstaller", "notifyState", "requestNotify"}) host.fail(QString::fromLatin1(m), QStringLiteral("boom"));
    } else if (how == QLatin1String("nochannel")) {
        // Unbinds the messenger after the fake host is built, so the calls below find no channel
        // to go out on.
        bindHostMessenger(nullptr);
    }
    // Each neutral value is the cautious one: no biometric kind, not unlocked, not installed,
    // notifications unsupported. Callers therefore need no error path for a host that can't
    // answer.
    QCOMPARE(QZ_AWAIT(bridgeBioKind()), QString());
    QCOMPARE(QZ_AWAIT(bridgeBioUnlock(QStringLiteral("r"), QStringLiteral("f"))), false);
    QCOMPARE(QZ_AWAIT(bridgeRunInstaller(QStringLiteral("/tmp/x"))), false);
    QCOMPARE(QZ_AWAIT(bridgeNotificationStatus()), QStringLiteral("unsupported"));
    QCOMPARE(QZ_AWAIT(bridgeRequestNotifications()), QStringLiteral("unsupported"));
    // Fire-and-forget calls never surface anything either.
    bridgeKeepAlive();
    bridgePing(QStringLiteral("default"));
}

// An empty reply must not count as an unlock; only a true from the host does. The text queries
// further down hand the host's word on unchanged.
void PlatformBridgeTest::bioUnlockNeedsExactTrue() {
    FakeHost host;
    host.answer(QStringLiteral("bioUnlock"), Value()); // a missing answer
    QCOMPARE(QZ_AWAIT(bridgeBioUnlock({}, {})), false);
    host.answer(QStringLiteral("bioUnlock"), Value(true));
    QCOMPARE(QZ_AWAIT(bridgeBioUnlock(QStringLiteral("解锁"), {})), true);
    // The host has recorded the earlier unlock call too, so the last entry is the one carrying
    // this reason.
    QCOMPARE(host.calls.last().arguments["reason"].toString(), QStringLiteral("解锁"));
    host.answer(QStringLiteral("notifyState"), Value("granted"));
    QCOMPARE(QZ_AWAIT(bridgeNotificationStatus()), QStringLiteral("granted"));
    host.answer(QStringLiteral("bioKind"), Value("hello"));
    QCOMPARE(QZ_AWAIT(bridgeBioKind()), QStringLiteral("hello"));
}

void PlatformBridgeTest::takeAlertDeliversPendingLaunch_data() {
    QTest::addColumn<Value>("pending");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("empty text") << Value("") << QStringList();
    QTest::newRow("thread key") << Value("g:team") << QStringList{QStringLiteral("g:team")};
    QTest::newRow("link") << Value("link:mivora:u/abc") << QStringList{QStringLiteral("link:mivora:u/abc")};
    // A reply of the wrong type is treated like no pending launch and is not converted to the text
    // "3".
    QTest::newRow("not a text") << Value(3) << QStringList();
}

void PlatformBridgeTest::takeAlertDeliversPendingLaunch() {
    QFETCH(Value, pending);
    QFETCH(QStringList, opened);
    FakeHost host;
    host.answer(QStringLiteral("takeAlert"), pending);
    QStringList got;
    // A launch that came before anyone listened is delivered while listening starts, so the result
    // can be compared as soon as the await returns.
    QZ_AWAIT(bridgeListenAlert([&](const QString& t) { got << t; }));
    QCOMPARE(got, opened);
}

void PlatformBridgeTest::hostCallsIntoApp() {
    FakeHost host;
    // An empty alert and an online state make the two listen calls report nothing themselves, so
    // the lists below hold only what the host's calls bring.
    host.answer(QStringLiteral("takeAlert"), Value(""));
    host.answer(QStringLiteral("netState"), Value(true));
    QStringList opened;
    QList<bool> online;
    QStringList reads;
    setPushReadHook(nullptr);
    QZ_AWAIT(bridgeListenNetwork([&](bool on) { online << on; }));
    QZ_AWAIT(bridgeListenAlert([&](const QString& t) { opened << t; }));

    // Sends a call from the host's side and waits for the app's answer, which keeps the calls
    // below in strict order.
    auto call = [&](const QString& m, const Value& a) { return QZ_AWAIT(host.channel.invokeMethod(m, a)); };
    QZ_COMPARE_VALUE(call(QStringLiteral("openThread"), Value("u:42")), Value());
    call(QStringLiteral("openThread"), Value()); // no argument: an empty text
    call(QStringLiteral("netChanged"), Value());  // missing: online
    call(QStringLiteral("netChanged"), Value(false));
    call(QStringLiteral("pushRead"), Value::map({{"thread", "g:1"}, {"to", "a,b"}})); // before the hook: nothing
    setPushReadHook([&](const QString& t, const QString& to) { reads << t + QLatin1Char('|') + to; });
    call(QStringLiteral("pushRead"), Value("not a map"));
    call(QStringLiteral("pushRead"), Value::map({{"thread", "g:1"}, {"to", "a,b"}}));
    call(QStringLiteral("somethingElse"), Value(1)); // answered with null all the same

    QCOMPARE(opened, (QStringList{QStringLiteral("u:42"), QString()}));
    QCOMPARE(online, (QList<bool>{true, false}));
    // Of three pushRead calls just one arrives. The one made before the hook was set is dropped
    // rather than kept for later, and the one without a map is ignored.
    QCOMPARE(reads, QStringList{QStringLiteral("g:1|a,b")});
    // The hook refers to the local list reads, so it must be gone before this function returns.
    setPushReadHook(nullptr);
}

// Being online at the start is not reported; only an offline state is. A listener should therefore
// assume it is online until told otherwise.
void PlatformBridgeTest::networkStateAtStart() {
    FakeHost host;
    QList<bool> online;
    host.answer(QStringLiteral("netState"), Value(true));
    QZ_AWAIT(bridgeListenNetwork([&](bool on) { online << on; }));
    QVERIFY(online.isEmpty());
    host.answer(QStringLiteral("netState"), Value(false));
    QZ_AWAIT(bridgeListenNetwork([&](bool on) { online << on; }));
    QCOMPARE(online, QList<bool>{false});
}

void PlatformBridgeTest::desktopNoOps() {
    FakeHost host;
    QVERIFY(bridgeReadQr(QByteArray("png")).isEmpty());
    QCOMPARE(pushDeviceID(), QString());
    bindPushAccounts(QStringLiteral("u1"));
    // Lets queued sends go out first, so an empty call list means that nothing was sent.
    QCoreApplication::processEvents();
    QVERIFY(host.calls.isEmpty());
}

void PlatformBridgeTest::openableLinks_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("openable");
    QTest::newRow("https") << QStringLiteral("https://example.org/a?b=1") << true;
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8790/openim/x.jpg") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:help@mivora.test") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("bare path") << QStringLiteral("/usr/bin/xterm") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("custom scheme") << QStringLiteral("steam://run/1") << false;
    QTest::newRow("http without host") << QStringLiteral("http:///x") << false;
    QTest::newRow("garbage") << QStringLiteral("ht tp://%%") << false;
}

void PlatformBridgeTest::openableLinks() {
    QFETCH(QString, url);
    QFETCH(bool, openable);
    QCOMPARE(isOpenableLink(url), openable);
}

// Every link the message text underlines is one the launcher takes: both read it the same way.
void PlatformBridgeTest::underlinedLinksOpen_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("non-ASCII path and query") << QStringLiteral("看 https://mivora.test/路径?q=中文 吧");
    // "%of" is no valid escape because "o" is not a hex digit, yet the link must still open.
    QTest::newRow("stray percent") << QStringLiteral("https://mivora.test/100%off");
    QTest::newRow("braces and bars") << QStringLiteral("https://mivora.test/{a}|b^c`d");
    // The text has no scheme, and a bare path is refused by isOpenableLink, so linkTarget has to
    // supply what is needed.
    QTest::newRow("bare domain, non-ASCII path") << QStringLiteral("去 example.test/页面 看看");
    QTest::newRow("dotted quad") << QStringLiteral("10.0.0.1/a b");
}

void PlatformBridgeTest::underlinedLinksOpen() {
    QFETCH(QString, text);
    const QList<FoundLink> links = findLinks(text);
    // Without this check a text in which no link was found would pass, as the loop below would
    // never run.
    QVERIFY(!links.isEmpty());
    for (const FoundLink& l : links) QVERIFY2(isOpenableLink(linkTarget(l.text)), qPrintable(linkTarget(l.text)));
}

// A link the launcher refuses says so instead of doing nothing: through the notice the view side
// installs, a toast in the active window.
void PlatformBridgeTest::refusedLinkIsTold() {
    qzApplyLang(QzLang::zh);
    installBridgeViews();
    // Passes the toast text through unchanged, so it can be compared word for word.
    setToastTextFilter([](const QString& s) { return s; });
    QWidget window;
    window.resize(400, 300);
    window.show();
    window.activateWindow();
    // The toast goes to the active window, so the refusal must not happen before this window is
    // active.
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QVERIFY(!bridgeOpen(QStringLiteral("javascript:alert(1)")));
    openExternal(QStringLiteral("file:///etc/passwd"));
    QCOMPARE(centerToastText(), QStringLiteral("打不开这个链接"));
    setToastTextFilter({});
    setBridgeNotice({});
}

// Signing out everywhere reaches the bridge's steps: the host is told to stop keeping the computer
// awake, and the media cache is emptied.
void PlatformBridgeTest::signOutEverywhereStopsAndClears() {
    // Moves the user's cache location to a temporary folder before the cache folder is asked for,
    // because signing out deletes what is in it.
    QTemporaryDir home;
    qputenv("XDG_CACHE_HOME", home.path().toLocal8Bit());
    StoreSandbox box;
    PushSync::resetForTesting();
    FakeHost host;
    host.answer("stopAlive", Value());
    const QString cached = bridgeCacheDir() + "/a.jpg";
    QFile file(cached);
    // QFile creates no folders, so this also needs the folder from bridgeCacheDir() to exist. The
    // file can stay empty: only its presence is checked.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QZ_AWAIT(PushSync::signOutEverywhere());
    // The host may get its call after signOutEverywhere has finished, so it is waited for. The
    // cached file, in contrast, must be gone without a further wait.
    QVERIFY(waitUntil([&] { return !host.calls.isEmpty(); }));
    QCOMPARE(host.calls.first().method, QStringLiteral("stopAlive"));
    QVERIFY(!QFile::exists(cached));
    PushSync::resetForTesting();
    qunsetenv("XDG_CACHE_HOME");
}

QZ_TEST(PlatformBridgeTest)
#include "platform_bridge_test.moc"
