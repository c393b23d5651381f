// A burst of messages pushed to a signed-in home page: Bob's program sends N texts to Alice (or
// into a group it makes of the two first) through the backend program, whose gateway pushes each
// to Alice's live page (offscreen, which paints as a screen would, with a recording host for her
// notifications). The page is hidden (behind other windows or in the tray: each chat's messages
// become notifications), shown on the chat list, or shown on another chat (the burst's chat gets
// banners). Reported: the CPU time of this process (Alice's app alone: the backend and the sender
// are programs of their own) from the first message until the page has settled, per message; how
// long after the last message arrived its notification was handed to the host (hidden); and the
// window's paints.
//
//   build/bin/bench_burst [--benchmark_filter=...]     (arguments: N, view 0 hidden / 1 list /
//                                                        2 another chat, group 0 / 1)
//
// Run as a benchmark it starts the backend program beside itself; with --send it is the sender:
//   bench_burst --send ORIGIN EMAIL PASSWORD TO_USER_ID N [GROUP_NAME]

#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QEventLoop>
#include <QProcess>
#include <QHash>
#include <QTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "bridge/platform_bridge.h"
#include "chat/home_account.h"
#include "chat/people.h"
#include "clock.h"
#include "front/home_session.h"
#include "home/home_page.h"
#include "gateway/im_gateway.h"
#include "messenger.h"
#include "method_channel.h"
#include "chat/chats.h"
#include "front/navigation.h"
#include "server/endpoints.h"
#include "server/prefs_store.h"
#include "server/social_api.h"
#include "server_fixture.h"

using namespace qz;

namespace {

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// Runs the event loop (sleeping while nothing happens, so the wait itself costs no CPU) until
// done or ms have passed.
bool spinUntil(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    QEventLoop loop;
    QTimer check;
    QElapsedTimer t;
    t.start();
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || t.elapsed() >= ms) loop.quit();
    });
    check.start(20);
    loop.exec();
    return done();
}

void spinFor(int ms) {
    QElapsedTimer t;
    t.start();
    spinUntil([&] { return t.elapsed() >= ms; }, ms);
}

std::optional<Session> signIn(const QString& origin, const QString& email, const QString& password) {
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(origin + QStringLiteral("/chat/account/login")));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setRawHeader("operationID", "bench-burst");
    nlohmann::json body = {{"email", email.toStdString()}, {"password", password.toStdString()}, {"platform", 5}, {"deviceCheck", false}};
    QNetworkReply* reply = nam.post(req, QByteArray::fromStdString(body.dump()));
    spinUntil([&] { return reply->isFinished(); }, 20000);
    const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    if (!answer.is_object() || !answer.contains("data") || !answer["data"].is_object()) return std::nullopt;
    return Session{QString::fromStdString(answer["data"].value("userID", "")), QString::fromStdString(answer["data"].value("imToken", "")), {}, email};
}

// The sender: signs in, links up and sends the texts through its gateway, as fast as it acks them.
int sendBurst(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QString origin = QString::fromLocal8Bit(argv[2]);
    test::OriginScope scope(origin);
    const std::optional<Session> me = signIn(origin, QString::fromLocal8Bit(argv[3]), QString::fromLocal8Bit(argv[4]));
    if (!me) return 1;
    const QString to = QString::fromLocal8Bit(argv[5]);
    const int n = std::atoi(argv[6]);
    QString groupID;
    if (argc > 7) {
        bool made = false;
        auto make = [&]() -> QCoro::Task<void> {
            SocialApi social(*me);
            const QStringList members{to};
            const QString name = QString::fromLocal8Bit(argv[7]);
            try {
                groupID = (co_await social.createGroup(members, name)).groupID;
            } catch (const std::exception&) {
            }
            made = true;
        };
        auto making = make();
        if (!spinUntil([&] { return made; }, 20000) || groupID.isEmpty()) return 1;
    }
    ImGateway gateway(*me);
    bool linked = false;
    auto link = [&]() -> QCoro::Task<void> {
        co_await gateway.connect();
        linked = true;
    };
    auto linking = link();
    if (!spinUntil([&] { return linked && gateway.isAlive(); }, 20000)) return 1;
    int acked = 0;
    std::vector<QCoro::Task<void>> sends;
    auto one = [&](int i) -> QCoro::Task<void> {
        SendTextOptions o;
        if (groupID.isEmpty()) o.recvUserID = to;
        else o.groupID = groupID;
        const QString text = QStringLiteral("burst message %1: 今天下午三点开会，记得带上周的报告。").arg(i);
        try {
            co_await gateway.sendText(text, o);
        } catch (const std::exception&) {
        }
        ++acked;
    };
    for (int i = 0; i < n; ++i) sends.push_back(one(i));
    if (!spinUntil([&] { return acked >= n; }, 600000)) return 1;
    return 0;
}

// The backend program beside this one, its data in dir, the app's endpoints pointed at it.
struct Backend {
    QProcess process;
    std::optional<test::OriginScope> scope;
    QString origin;
    explicit Backend(const QTemporaryDir& dir) {
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mivora-devserver"),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.filePath(QStringLiteral("srv"))});
        if (!process.waitForReadyRead(20000)) return;
        origin = QString::fromUtf8(process.readLine()).trimmed();
        scope.emplace(origin);
    }
    ~Backend() {
        scope.reset();
        process.terminate();
        process.waitForFinished(5000);
    }
};

// Records the notifications handed to the host, with the time each came.
struct RecordingHost {
    MessengerPair pair;
    MethodChannel channel{pair.host(), QStringLiteral("mivora/media")};
    int notices = 0;
    qint64 lastNoticeAt = 0;
    RecordingHost() {
        bindHostMessenger(pair.app());
        channel.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            if (c.method == QLatin1String("notify")) {
                ++notices;
                lastNoticeAt = Clock::monotonic();
            }
            r.notImplemented();
        });
    }
    ~RecordingHost() { bindHostMessenger(nullptr); }
};

// Counts the window's paint passes (an update request delivered to a window) and the widgets'
// paint events, by widget class.
struct PaintCounter : QObject {
    int frames = 0;
    int paints = 0;
    QHash<QByteArray, int> byClass;
    PaintCounter() { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow()) ++frames;
        if (e->type() == QEvent::Paint) {
            ++paints;
            ++byClass[o->metaObject()->className()];
        }
        return false;
    }
    QString top() const {
        QList<std::pair<int, QByteArray>> all;
        for (auto it = byClass.begin(); it != byClass.end(); ++it) all.append({it.value(), it.key()});
        std::sort(all.begin(), all.end(), std::greater<>());
        QStringList out;
        for (qsizetype i = 0; i < std::min<qsizetype>(6, all.size()); ++i)
            out << QStringLiteral("%1 %2").arg(QString::fromLatin1(all[i].second)).arg(all[i].first);
        return out.join(QStringLiteral(", "));
    }
};

enum class BurstView { hidden = 0, list = 1, otherChat = 2 };

void BM_Burst(benchmark::State& state) {
    const int n = int(state.range(0));
    const auto view = BurstView(state.range(1));
    const bool group = state.range(2) != 0;
    for (auto _ : state) {
        QTemporaryDir dir;
        test::StoreSandbox box;
        Backend backend(dir);
        if (backend.origin.isEmpty()) {
            state.SkipWithError("the backend program did not start");
            return;
        }
        const std::optional<Session> alice = signIn(backend.origin, QStringLiteral("alice@mivora.test"), QStringLiteral("alice123"));
        if (!alice) {
            state.SkipWithError("sign-in failed");
            return;
        }
        RecordingHost host;
        HomePage page(*alice, HomePage::AddAccount{}, QString(), false);
        page.resize(1100, 760);
        page.show();
        HomeSession* s = page.homeSession();
        if (!spinUntil([&] { return s->gateway().isAlive() && s->restored() && s->pushReady() && !s->syncing(); }, 30000)) {
            state.SkipWithError("the page did not link up");
            return;
        }
        if (view == BurstView::hidden) {
            // Hidden to the tray: each chat's messages become desktop notifications.
            page.hide();
            s->lifeChanged(false);
        } else if (view == BurstView::otherChat) {
            // On a chat with Carol: the burst's chat is another one.
            const Thread& carol = s->chats().keep(Thread(QStringLiteral("1000000003"), false, QStringLiteral("Carol")));
            s->nav().openThread(carol);
        }
        // Whatever the start still does (the first poll, the friends' sync) is done first.
        spinFor(2500);
        int arrived = 0;
        qint64 lastArrivedAt = 0;
        QObject::connect(&s->gateway(), &ImGateway::messages, &page, [&](const TextMessage& m) {
            if (m.sendID() != QLatin1String("1000000002") || !m.serviceKind().isEmpty()) return;
            ++arrived;
            lastArrivedAt = Clock::monotonic();
        });
        QProcess sender;
        sender.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QStringList args{QStringLiteral("--send"), backend.origin, QStringLiteral("bob@mivora.test"), QStringLiteral("bob12345"), alice->userID,
                         QString::number(n)};
        if (group) args << QStringLiteral("Burst group");
        PaintCounter paints;
        const double cpu0 = processCpuSeconds();
        const qint64 wall0 = Clock::monotonic();
        sender.start(QCoreApplication::applicationFilePath(), args);
        if (!spinUntil([&] { return arrived >= n; }, 600000)) {
            state.SkipWithError("not every message arrived");
            return;
        }
        const qint64 burstMs = lastArrivedAt - wall0;
        // Settled: the coalesced work (the list, the box's write, the notifications) done.
        if (view == BurstView::hidden) spinUntil([&] { return host.lastNoticeAt >= lastArrivedAt; }, 30000);
        const qint64 noticeLagMs = host.lastNoticeAt - lastArrivedAt;
        spinFor(1500);
        PrefsStore::instance().flush(60000);
        const double cpu = processCpuSeconds() - cpu0;
        sender.waitForFinished(60000);
        state.counters["cpuSeconds"] = cpu;
        state.counters["cpuMsPerMessage"] = cpu * 1000 / n;
        state.counters["burstMs"] = double(burstMs);
        if (view == BurstView::hidden) state.counters["lastNoticeLagMs"] = double(noticeLagMs);
        state.counters["notices"] = host.notices;
        state.counters["frames"] = paints.frames;
        state.counters["paints"] = paints.paints;
        state.SetLabel(paints.top().toStdString());
    }
}
BENCHMARK(BM_Burst)
    ->ArgNames({"n", "view", "group"})
    ->Args({2000, int(BurstView::hidden), 0})
    ->Args({2000, int(BurstView::list), 0})
    ->Args({2000, int(BurstView::otherChat), 0})
    ->Args({2000, int(BurstView::hidden), 1})
    ->Args({2000, int(BurstView::list), 1})
    ->Args({2000, int(BurstView::otherChat), 1})
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if ((argc == 7 || argc == 8) && std::strcmp(argv[1], "--send") == 0) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return sendBurst(argc, argv);
    }
    return runBenchmarks<QApplication>(argc, argv);
}
