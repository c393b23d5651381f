// How long the application's end takes while a download still waits for its server's name, with a
// resolver that takes 20 s to give up on the name (as a slow or unreachable name server does).
//
//   bench_fetch_quit [--rounds N]     (N quits, 3 by default)
//
// Each round is a process of its own: the app's download code starts a download, and once the
// lookup has begun the application quits. The figure is the time from the quit to the end of the
// process, as the parent sees it; the window of a real run is long gone by then.

#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <netdb.h>
#include <string>
#include <thread>
#include <vector>

#include "bridge/platform_bridge_io.h"
#include "server/endpoints.h"

namespace {

constexpr char kSlowSuffix[] = ".slow-resolve.bench";
constexpr int kResolverSeconds = 20;
std::atomic<bool> g_lookupStarted{false};

qint64 monotonicNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

} // namespace

// The program's own getaddrinfo: the bench's names take the resolver's time-out, then are not found.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                   const struct addrinfo* hints, struct addrinfo** res) {
    const size_t n = node ? std::strlen(node) : 0;
    if (n >= sizeof kSlowSuffix - 1 && std::strcmp(node + n - (sizeof kSlowSuffix - 1), kSlowSuffix) == 0) {
        g_lookupStarted = true;
        std::this_thread::sleep_for(std::chrono::seconds(kResolverSeconds));
        return EAI_AGAIN;
    }
    using Resolve = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const auto real = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

namespace {

// One round in this process: prints the moment of the quit (CLOCK_MONOTONIC, ns).
int runRound(int argc, char** argv) {
    QTemporaryDir dir;
    {
        QCoreApplication app(argc, argv);
        qz::EndpointConfig c;
        c.apiOrigin = QStringLiteral("http://files") + QLatin1String(kSlowSuffix);
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = c.apiOrigin;
        qz::Endpoints::setConfigForTesting(c);
        auto download = qz::bridgeRunDownload(c.apiOrigin + QStringLiteral("/file.bin"), QStringLiteral("file.bin"), {}, {}, dir.path());
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &app, [&app] {
            if (!g_lookupStarted) return;
            std::printf("%lld\n", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            app.quit();
        });
        poll.start(5);
        app.exec();
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--round") == 0) return runRound(argc, argv);
    int rounds = 3;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[2]));
    else if (argc != 1) {
        std::fprintf(stderr, "usage: %s [--rounds N]\n", argv[0]);
        return 2;
    }
    std::vector<double> seconds;
    for (int i = 0; i < rounds; ++i) {
        int out[2];
        if (pipe(out) != 0) return 1;
        const pid_t child = fork();
        if (child == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            execl("/proc/self/exe", argv[0], "--round", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        std::string line;
        char buf[64];
        for (ssize_t k; (k = read(out[0], buf, sizeof buf)) > 0;) line.append(buf, size_t(k));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        const qint64 ended = monotonicNs();
        if (line.empty() || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::printf("round %d: failed\n", i + 1);
            return 1;
        }
        seconds.push_back(double(ended - std::stoll(line)) / 1e9);
        std::printf("round %d: quit to end of process %.3f s\n", i + 1, seconds.back());
    }
    std::sort(seconds.begin(), seconds.end());
    std::printf("median %.3f s (resolver time-out %d s)\n", seconds[seconds.size() / 2], kResolverSeconds);
    return 0;
}
