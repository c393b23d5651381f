// The voice player over a recording stand-in of the host's player, on the fake clock: toggling,
// polling, finishing, errors, and the faults of a stale answer, a refused start and a URL off the
// product's hosts.

#include <QTest>

#include <QCoro/QCoroSignal>

#include "chat/voice_playback.h"
#include "qz_test.h"
#include "session_fixture.h"
#include "base/l10n.h"
#include "server/endpoints.h"

using namespace qz;
using namespace qz::test;

namespace {

// Lets held host answers go on.
class VoiceGate : public QObject {
    Q_OBJECT
public:
    void open() { Q_EMIT opened(); }
Q_SIGNALS:
    void opened();
};

// The host's player: records what it is asked and answers "voiceState" from a script.
struct RecordingEngine : VoiceEngine {
    QStringList calls;
    QStringList urls;
    VoiceHostState answer{true, 1, 4, {}};
    QSet<QString> failing;
    // While set, "voiceState" waits for the gate before answering (with the answer of that time).
    bool holdState = false;
    VoiceGate gate;

    void note(const QString& what) {
        calls << what;
        if (failing.contains(what)) throw VoiceEngineError(QStringLiteral("failed"));
    }
    QCoro::Task<void> play(QString url) override {
        urls << url;
        note(QStringLiteral("play"));
        co_return;
    }
    QCoro::Task<void> playBytes(QByteArray, QString mime) override {
        note(QStringLiteral("playBytes:") + mime);
        co_return;
    }
    QCoro::Task<VoiceHostState> state() override {
        note(QStringLiteral("state"));
        const VoiceHostState asked = answer;
        if (holdState) co_await qCoro(&gate, &VoiceGate::opened);
        co_return asked;
    }
    QCoro::Task<void> pause() override {
        note(QStringLiteral("pause"));
        co_return;
    }
    QCoro::Task<void> resume() override {
        note(QStringLiteral("resume"));
        co_return;
    }
    QCoro::Task<void> stop() override {
        note(QStringLiteral("stop"));
        co_return;
    }
};

struct Player {
    FakeClock clock;
    RecordingEngine* engine = new RecordingEngine;
    VoicePlayback voice{std::unique_ptr<VoiceEngine>(engine)};
    QStringList errors;
    QString a = Endpoints::config().apiOrigin + QStringLiteral("/openim/a.m4a");
    QString b = Endpoints::config().apiOrigin + QStringLiteral("/openim/b.m4a");
    Player() {
        voice.onError = [this](const QString& e) { errors << e; };
    }
    void tap(const QString& url) {
        voice.toggleUrl(url, url);
        QCoreApplication::processEvents();
    }
    int polls() const { return int(engine->calls.count(QStringLiteral("state"))); }
    void tick(int times = 1) {
        for (int i = 0; i < times; ++i) {
            clock.advance(VoicePlayback::kPollMs);
            QCoreApplication::processEvents();
        }
    }
};

} // namespace

class VoicePlaybackTest : public QObject {
    Q_OBJECT
private slots:
    // The host's state map read leniently.
    void readsTheHostState_data() {
        QTest::addColumn<Value>("reply");
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("error");
        QTest::newRow("numbers") << Value::map({{"playing", true}, {"position", 1.25}, {"duration", 4}}) << true << 1.25 << 4.0 << "";
        QTest::newRow("position as text") << Value::map({{"playing", false}, {"position", "1.5"}, {"duration", "3"}}) << false << 1.5
                                          << 3.0 << "";
        QTest::newRow("playing only for true") << Value::map({{"playing", "true"}, {"position", "x"}}) << false << 0.0 << 0.0 << "";
        QTest::newRow("error text") << Value::map({{"error", "blocked"}}) << false << 0.0 << 0.0 << "blocked";
        QTest::newRow("error as number") << Value::map({{"error", 7}}) << false << 0.0 << 0.0 << "7";
        QTest::newRow("not a map") << Value(QStringLiteral("?")) << false << 0.0 << 0.0 << "";
    }
    void readsTheHostState() {
        QFETCH(Value, reply);
        QFETCH(bool, playing);
        const VoiceHostState s = readVoiceState(reply);
        QCOMPARE(s.playing, playing);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(QString, error);
        QCOMPARE(s.position, position);
        QCOMPARE(s.duration, duration);
        QCOMPARE(s.error, error);
    }

    // Play, pause, resume from the same place, and another clip stops the first and starts at 0;
    // the host is asked every 120 ms while a clip plays and never while none does.
    void togglesAndPolls() {
        Player w;
        w.tap(w.a);
        QCOMPARE(w.engine->calls, QStringList({"stop", "play"}));
        QCOMPARE(w.engine->urls.last(), Endpoints::productUrl(w.a)->toString());
        QCOMPARE(w.voice.current(), w.a);
        QVERIFY(w.voice.playing());
        QVERIFY(w.voice.polling());
        w.tick();
        QCOMPARE(w.polls(), 1);
        QCOMPARE(w.voice.progress(), 0.25);
        w.tap(w.a);
        QVERIFY(!w.voice.playing());
        QCOMPARE(w.engine->calls.last(), QStringLiteral("pause"));
        // Paused: nothing polls.
        w.tick(5);
        QCOMPARE(w.polls(), 1);
        QVERIFY(!w.voice.polling());
        w.tap(w.a);
        QCOMPARE(w.engine->calls.last(), QStringLiteral("resume"));
        QVERIFY(w.voice.playing());
        QCOMPARE(w.voice.progress(), 0.25);
        w.tick();
        QCOMPARE(w.polls(), 2);
        w.engine->calls.clear();
        w.tap(w.b);
        QCOMPARE(w.engine->calls, QStringList({"stop", "play"}));
        QCOMPARE(w.voice.current(), w.b);
        QCOMPARE(w.voice.progress(), 0.0);
        // The recording takes over from a playing clip under its own key.
        w.engine->calls.clear();
        w.voice.toggleBytes(QByteArray("rec"), QString());
        QCoreApplication::processEvents();
        QCOMPARE(w.engine->calls, QStringList({"stop", "playBytes:audio/mp4"}));
        QCOMPARE(w.voice.current(), VoicePlayback::draftKey());
        w.voice.clear();
        QVERIFY(w.voice.current().isEmpty());
        QCOMPARE(w.engine->calls.last(), QStringLiteral("stop"));
        const int before = w.polls();
        w.tick(5);
        QCOMPARE(w.polls(), before);
    }

    // What one answer of the host does to a playing clip at 25 %.
    void appliesAnAnswer_data() {
        QTest::addColumn<bool>("playing");
        QTest::addColumn<double>("position");
        QTest::addColumn<double>("duration");
        QTest::addColumn<bool>("playsAfter");
        QTest::addColumn<double>("progressAfter");
        QTest::newRow("finished: back to the start") << false << 4.0 << 4.0 << false << 0.0;
        QTest::newRow("stopped early keeps its place") << false << 2.0 << 4.0 << false << 0.5;
        QTest::newRow("duration 0 keeps the progress") << true << 3.0 << 0.0 << true << 0.25;
        QTest::newRow("past the end is clamped") << true << 9.0 << 4.0 << true << 1.0;
    }
    void appliesAnAnswer() {
        QFETCH(bool, playing);
        QFETCH(double, position);
        QFETCH(double, duration);
        QFETCH(bool, playsAfter);
        QFETCH(double, progressAfter);
        Player w;
        w.tap(w.a);
        w.tick();
        QCOMPARE(w.voice.progress(), 0.25);
        w.engine->answer = VoiceHostState{playing, position, duration, {}};
        w.tick();
        QCOMPARE(w.voice.playing(), playsAfter);
        QCOMPARE(w.voice.progress(), progressAfter);
        QCOMPARE(w.voice.current(), w.a);
    }

    // An error the host reports stops the clip and is told once; a failed state call ends the
    // poll and leaves the clip as it was.
    void hostErrors() {
        Player w;
        w.tap(w.a);
        w.tick();
        w.engine->answer = VoiceHostState{false, 0, 0, QStringLiteral("blocked")};
        w.tick(3);
        QCOMPARE(w.errors, QStringList({"blocked"}));
        QVERIFY(!w.voice.playing());
        QCOMPARE(w.voice.progress(), 0.0);
        QVERIFY(!w.voice.polling());

        Player v;
        v.tap(v.a);
        v.tick();
        v.engine->failing.insert(QStringLiteral("state"));
        v.tick(3);
        QCOMPARE(v.polls(), 2);
        QVERIFY(v.voice.playing());
        QCOMPARE(v.voice.progress(), 0.25);
        QVERIFY(v.errors.isEmpty());
    }

    // An answer asked about clip a and arriving after clip b started is not applied to b: it
    // would stop b on screen while the host plays it.
    void staleAnswerLeavesTheNewClip() {
        Player w;
        w.tap(w.a);
        w.engine->holdState = true;
        w.engine->answer = VoiceHostState{false, 4, 4, {}};
        w.tick();
        QCOMPARE(w.polls(), 1);
        w.engine->holdState = false;
        w.engine->answer = VoiceHostState{true, 1, 4, {}};
        w.tap(w.b);
        QCOMPARE(w.voice.current(), w.b);
        w.engine->gate.open();
        QCoreApplication::processEvents();
        QCOMPARE(w.voice.current(), w.b);
        QVERIFY(w.voice.playing());
        // The poll goes on for b.
        w.tick();
        QCOMPARE(w.voice.progress(), 0.25);
    }

    // A start the host refuses, and a URL that is not the product's media, leave nothing
    // loaded and nothing "playing", and are told as an error.
    void failedStartsReset_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("hostFails");
        QTest::addColumn<bool>("reachesHost");
        QTest::newRow("host refuses") << QString() << true << true;
        QTest::newRow("other host") << "https://elsewhere.example/x.m4a" << false << false;
        QTest::newRow("local file") << "file:///etc/passwd" << false << false;
        QTest::newRow("plain http look-alike") << "http://127.0.0.1.example/x.m4a" << false << false;
    }
    void failedStartsReset() {
        QFETCH(QString, url);
        QFETCH(bool, hostFails);
        QFETCH(bool, reachesHost);
        Player w;
        if (url.isEmpty()) url = w.a;
        if (hostFails) w.engine->failing.insert(QStringLiteral("play"));
        w.tap(url);
        QCOMPARE(w.engine->calls.contains(QStringLiteral("play")), reachesHost);
        QCOMPARE(w.errors.size(), 1);
        QVERIFY(w.voice.current().isEmpty());
        QVERIFY(!w.voice.playing());
        QCOMPARE(w.voice.progress(), 0.0);
        QVERIFY(!w.voice.polling());
        w.tick(3);
        QCOMPARE(w.polls(), 0);
        // The next tap starts cleanly.
        w.engine->failing.clear();
        w.tap(w.b);
        QVERIFY(w.voice.playing());
        QCOMPARE(w.voice.current(), w.b);
    }

    // The account's player toasts its errors: "blocked" asks for another tap, anything else says
    // the clip cannot play.
    void sessionToastsErrors() {
        qzApplyLang(QzLang::zh);
        SessionWorld w;
        Account& a = w.open(dev::demo::kAlice, false);
        VoicePlayback& player = a.session->voicePlayback();
        QCOMPARE(&player, &a.session->voicePlayback());
        player.onError(QStringLiteral("blocked"));
        player.onError(QStringLiteral("failed"));
        QCOMPARE(a.view.toasts, QStringList({"浏览器没有让声音播放，请再点一下", "这段语音放不了"}));
    }
};

QZ_TEST(VoicePlaybackTest)
#include "voice_playback_test.moc"
