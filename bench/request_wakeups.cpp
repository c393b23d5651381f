// What one API request costs the app in wake-ups, apart from the server's work: the app's own HTTP
// path (qzFetch on the shared client) against the backend program, reached by a host name as the
// app reaches its servers, one request at a time with a pause between (as an idle poll sends them)
// and several at once. The figures are the voluntary and involuntary context switches of this
// process's main thread, of a Qt network thread if any, and of every other thread (name lookups,
// proxy queries) per request, less what the pauses alone cost. An idle program's wake-ups a second
// are about this figure times its requests a second, plus its timers. Requests run on the main
// thread alone: about one wake-up each, when the reply arrives.
//
//   bench_request_wakeups [--rounds N] [--host NAME]   (100 rounds of each case; "localhost")

#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkRequest>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "base/detached_task.h"
#include "server/net_client.h"

namespace {

struct Switches {
    long main = 0;
    long network = 0;
    long other = 0;
};

Switches switchesNow() {
    Switches s;
    const QString self = QString::number(getpid());
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f(QStringLiteral("/proc/self/task/%1/status").arg(tid));
        if (!f.open(QIODevice::ReadOnly)) continue;
        QByteArray name;
        long n = 0;
        for (const QByteArray& line : f.readAll().split('\n')) {
            if (line.startsWith("Name:")) name = line.mid(5).trimmed();
            if (line.startsWith("voluntary_ctxt_switches:") || line.startsWith("nonvoluntary_ctxt_switches:"))
                n += line.mid(line.indexOf(':') + 1).trimmed().toLong();
        }
        if (tid == self) s.main += n;
        else if (name.startsWith("QNetworkAccess")) s.network += n;
        else s.other += n;
    }
    return s;
}

void pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

QCoro::Task<void> fetchOnce(QUrl url, QByteArray verb, bool withBody, int* left, QEventLoop* loop) {
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    const QByteArray body = withBody ? QByteArrayLiteral("{\"userID\":\"1\"}") : QByteArray();
    const qz::HttpResult r = co_await qz::qzFetch(request, verb, body, 20000, 0);
    Q_UNUSED(r);
    if (--*left == 0) loop->quit();
}

void round(const QUrl& url, const QByteArray& verb, bool withBody, int together) {
    QEventLoop loop;
    int left = together;
    for (int i = 0; i < together; ++i) qz::detachTask(fetchOnce(url, verb, withBody, &left, &loop));
    if (left > 0) loop.exec();
}

constexpr int kPauseMs = 50;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 100;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    QString host = QStringLiteral("localhost");
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--host") == 0) host = QString::fromLocal8Bit(argv[i + 1]);

    QTemporaryDir dir;
    QProcess server;
    server.start(QCoreApplication::applicationDirPath() + QStringLiteral("/mivora-devserver"),
                 {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dir.filePath(QStringLiteral("srv"))});
    if (!server.waitForReadyRead(20000)) {
        std::fprintf(stderr, "request_wakeups: the backend program did not start\n");
        return 1;
    }
    QUrl reached(QString::fromUtf8(server.readLine()).trimmed());
    reached.setHost(host);
    const QString origin = reached.toString(QUrl::RemovePath);

    // The pauses alone, to take off each case's figure.
    const Switches p0 = switchesNow();
    for (int i = 0; i < rounds; ++i) pause(kPauseMs);
    const Switches p1 = switchesNow();

    struct Case {
        const char* label;
        const char* verb;
        const char* path;
        bool withBody;
        int together;
    };
    // A POST's body goes with its head in one write, so a POST with a body, one without and a GET
    // should cost alike.
    const Case cases[] = {{"GET, one at a time", "GET", "/qz-version.json", false, 1},
                          {"POST, one at a time", "POST", "/api/msg/newest_seq", true, 1},
                          {"POST without a body", "POST", "/api/msg/newest_seq", false, 1},
                          {"POST, 5 at once", "POST", "/api/msg/newest_seq", true, 5}};
    std::printf("wake-ups per request (main thread + network thread) against %s, %d rounds, %d ms apart\n",
                qPrintable(origin), rounds, kPauseMs);
    for (const Case& c : cases) {
        const QUrl url(origin + QLatin1String(c.path));
        const QByteArray verb(c.verb);
        // The connections are open before counting, as between polls.
        round(url, verb, c.withBody, c.together);
        round(url, verb, c.withBody, c.together);
        pause(kPauseMs);
        const Switches s0 = switchesNow();
        for (int i = 0; i < rounds; ++i) {
            round(url, verb, c.withBody, c.together);
            pause(kPauseMs);
        }
        const Switches s1 = switchesNow();
        const double n = double(rounds) * c.together;
        const double mainEach = double((s1.main - s0.main) - (p1.main - p0.main)) / n;
        const double netEach = double((s1.network - s0.network) - (p1.network - p0.network)) / n;
        const double otherEach = double((s1.other - s0.other) - (p1.other - p0.other)) / n;
        std::printf("  %-22s %5.2f = %4.2f main + %4.2f network (+ %4.2f other threads)\n", c.label, mainEach + netEach,
                    mainEach, netEach, otherEach);
    }
    server.terminate();
    server.waitForFinished(5000);
    return 0;
}
