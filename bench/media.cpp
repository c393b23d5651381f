// Media sending: the longest stall of the UI thread while nine 12-megapixel photos are prepared
// (shrunk off the UI thread when the host has no compression to offer), and the peak memory of
// this process while a 200 MiB file is uploaded and sent (streamed from its file, never held).
// The second runs the loopback backend as a program of its own, so its copy of the file is not
// counted here. Figures are counters: max_stall_ms, peak_growth_mib.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <nlohmann/json.hpp>

#include "bench_main.h"
#include "front/composer.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "front/home_view.h"
#include "chat/media_sending.h"
#include "chat/model_edit.h"
#include "server/endpoints.h"
#include "server_fixture.h"

using namespace qz;

namespace {

class QuietView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

// Runs the event loop until done, or until ms passed.
bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

template <typename T> T wait(QCoro::Task<T>&& task) {
    std::optional<T> out;
    auto run = [&]() -> QCoro::Task<void> { out = co_await std::move(task); };
    auto t = run();
    spinUntil([&] { return out.has_value(); }, 120000);
    return *out;
}

void wait(QCoro::Task<void>&& task) {
    bool done = false;
    auto run = [&]() -> QCoro::Task<void> {
        co_await std::move(task);
        done = true;
    };
    auto t = run();
    spinUntil([&] { return done; }, 120000);
}

QByteArray photo12mp() {
    QImage img(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) line[x] = qRgb((x * 7) & 255, (y * 3) & 255, ((x ^ y) * 5) & 255);
    }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return bytes;
}

// The peak resident set of this process so far, in bytes.
qint64 peakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// A session of my own account whose saved-messages chat is open (it needs no friend).
struct Mine {
    QuietView view;
    std::unique_ptr<HomeSession> session;
    explicit Mine(Session s) : session(std::make_unique<HomeSession>(s, &view)) {
        const QString me = s.userID;
        session->setState([&] {
            session->account().setMyNameForTest(QStringLiteral("Me"));
            ModelEdit::model(*session).putThread(Thread(me, false, QStringLiteral("Me")));
            ModelEdit::model(*session).setActiveKey(HomeSession::key(me, false));
        });
    }
};

// The backend program on a port of its own with its data in dir, the app's endpoints pointed at
// it, and Alice signed in there; stopped when this goes. An empty error when all went well.
struct BackendProgram {
    QProcess process;
    std::optional<test::OriginScope> origin;
    Session alice;
    QString error;

    explicit BackendProgram(const QTemporaryDir& dir) {
        process.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mivora-devserver"),
                      {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.filePath(QStringLiteral("srv"))});
        if (!process.waitForReadyRead(20000)) {
            error = QStringLiteral("the backend did not start");
            return;
        }
        const QString at = QString::fromUtf8(process.readLine()).trimmed();
        origin.emplace(at);
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(at + QStringLiteral("/chat/account/login")));
        req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        req.setRawHeader("operationID", "bench-media");
        QNetworkReply* reply = nam.post(req, R"({"email":"alice@mivora.test","password":"alice123","platform":5,"deviceCheck":false})");
        spinUntil([&] { return reply->isFinished(); }, 20000);
        const auto answer = nlohmann::json::parse(reply->readAll().toStdString(), nullptr, false);
        reply->deleteLater();
        if (!answer.is_object() || !answer.contains("data")) {
            error = QStringLiteral("sign-in failed");
            return;
        }
        alice = Session{QString::fromStdString(answer["data"].value("userID", "")), QString::fromStdString(answer["data"].value("imToken", "")),
                        {}, QStringLiteral("alice@mivora.test")};
    }
    ~BackendProgram() {
        origin.reset();
        process.terminate();
        process.waitForFinished(5000);
    }
};

} // namespace

// Nine photos through sendAlbum's preparation (shrink, size, pending entries); the upload that
// follows has no server to reach. A 1 ms timer measures the longest gap between its ticks.
static void BM_PrepareNinePhotos(benchmark::State& state) {
    const QByteArray jpeg = photo12mp();
    QList<PickedFile> files;
    for (int i = 0; i < 9; ++i) files << PickedFile{QStringLiteral("IMG_%1.jpg").arg(i), QStringLiteral("image/jpeg"), jpeg, 0, {}, jpeg.size()};
    double worst = 0;
    for (auto _ : state) {
        Mine m(Session{QStringLiteral("1000000001"), QStringLiteral("t"), {}, QStringLiteral("me@x")});
        QElapsedTimer gap;
        gap.start();
        qint64 longest = 0;
        QTimer tick;
        tick.setInterval(1);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = std::max(longest, gap.nsecsElapsed());
            gap.restart();
        });
        tick.start();
        const std::optional<QString> answer = wait(m.session->composer().sendAlbum(files, QString()));
        tick.stop();
        if (answer) state.SkipWithError("the album was refused");
        worst = std::max(worst, double(longest) / 1e6);
    }
    state.counters["max_stall_ms"] = worst;
}
BENCHMARK(BM_PrepareNinePhotos)->Unit(benchmark::kMillisecond)->Iterations(3);

// A 200 MiB file sent to my saved messages through the backend program: upload, send, the copy
// kept for its URL.
static void BM_SendLargeFile(benchmark::State& state) {
    QTemporaryDir dir;
    BackendProgram backend(dir);
    if (!backend.error.isEmpty()) {
        state.SkipWithError(qPrintable(backend.error));
        return;
    }
    const Session s = backend.alice;

    const QString path = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        const QByteArray block(1 << 20, 'x');
        for (int i = 0; i < 200; ++i) f.write(block);
    }
    double growth = 0;
    for (auto _ : state) {
        Mine m(s);
        auto link = m.session->gateway().connect();
        spinUntil([&] { return m.session->gateway().isAlive(); }, 20000);
        const qint64 before = peakResident();
        PickedFile file{QStringLiteral("big.bin"), QStringLiteral("application/octet-stream"), {}, 0, path, 200LL << 20};
        const std::optional<QString> refused = wait(m.session->mediaSending().sendPicked(QStringLiteral("file"), file, MediaSending::PickedOptions{}));
        if (refused) state.SkipWithError("the file was refused");
        const bool sent = spinUntil(
            [&] {
                const Thread* t = m.session->active();
                return t && !t->messages().isEmpty() && !t->messages().last().mediaURL().isEmpty();
            },
            120000);
        if (!sent) state.SkipWithError("the file was not sent");
        growth = std::max(growth, double(peakResident() - before) / (1 << 20));
        wait(m.session->close());
    }
    state.counters["peak_growth_mib"] = growth;
}
BENCHMARK(BM_SendLargeFile)->Unit(benchmark::kMillisecond)->Iterations(1);

// A two-second voice clip sent from the voice draft to my saved messages through the backend
// program: the time until the entry's pending mark clears (the server's copy with its sequence
// number is in), and until the upload and the send were acknowledged. Counters: sent_ms (mean),
// sent_max_ms, acked_ms (mean).
static void BM_VoiceDraftToSent(benchmark::State& state) {
    // Stores of its own: a chats box from an earlier run would hold sequence numbers of another
    // backend.
    test::StoreSandbox store;
    QTemporaryDir dir;
    BackendProgram backend(dir);
    if (!backend.error.isEmpty()) {
        state.SkipWithError(qPrintable(backend.error));
        return;
    }
    const QString clipPath = dir.filePath(QStringLiteral("voice.m4a"));
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:duration=2"), QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-c:a"),
                                        QStringLiteral("aac"), clipPath});
    if (!ff.waitForFinished(30000) || ff.exitCode() != 0) {
        state.SkipWithError("ffmpeg made no clip");
        return;
    }
    QFile clipFile(clipPath);
    clipFile.open(QIODevice::ReadOnly);
    const QByteArray clip = clipFile.readAll();

    const Session s = backend.alice;
    // One signed-in session as the app runs it (its link, its regular pulls), five clips in turn.
    constexpr int kClips = 5;
    double sentSum = 0, sentMax = 0, ackedSum = 0;
    for (auto _ : state) {
        Mine m(s);
        wait(m.session->start());
        spinUntil([&] { return m.session->gateway().isAlive(); }, 20000);
        spinUntil([] { return false; }, 1000); // the remote start-up's pulls are over
        for (int i = 0; i < kClips; ++i) {
            m.session->mediaSending().setVoiceClip(PickedFile{QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"), clip, 2, clipPath, 0});
            QElapsedTimer t;
            t.start();
            qint64 acked = -1;
            const auto last = [&]() -> const TextMessage* {
                const Thread* chat = m.session->active();
                return chat && !chat->messages().isEmpty() ? &chat->messages().last() : nullptr;
            };
            wait(m.session->composer().sendVoiceDraft());
            const bool sent = spinUntil(
                [&] {
                    const TextMessage* msg = last();
                    if (msg && acked < 0 && !msg->mediaURL().isEmpty()) acked = t.elapsed();
                    return msg && msg->mediaKind() == u"voice" && msg->localStatus().isEmpty() && msg->seq() >= 1;
                },
                30000);
            if (!sent) {
                state.SkipWithError("the clip was not sent");
                break;
            }
            sentSum += double(t.elapsed());
            sentMax = std::max(sentMax, double(t.elapsed()));
            ackedSum += double(acked);
            // The clips start at moments spread over the 8 s cycle of the regular pulls.
            spinUntil([] { return false; }, 700 + 1600 * i);
        }
        wait(m.session->close());
    }
    state.counters["sent_ms"] = sentSum / kClips;
    state.counters["sent_max_ms"] = sentMax;
    state.counters["acked_ms"] = ackedSum / kClips;
}
BENCHMARK(BM_VoiceDraftToSent)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
