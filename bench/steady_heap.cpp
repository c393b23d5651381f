// What fixed allocator settings would cost the running program after its start: the steady work
// that moves large blocks (the chats box of 200 chats x 80 messages encoded as text and as UTF-8, a
// decoded 1920 x 1080 picture and its thumbnail), timed round by round with glibc's defaults and
// with the settings a start-up heap leaves behind when it sets the defaults back at its end. Any
// mallopt of the mmap threshold, the top pad or the trim threshold turns glibc's dynamic mmap
// threshold off for the rest of the run: every block over 128 KiB then becomes a fresh mapping, a
// page fault per 4 KiB page, and goes back to the system when freed. Measured here: the box 22 ms
// against 94 ms (3,900 faults), the picture 0.6 ms against 33 ms (2,150 faults), which is why the
// host leaves the allocator alone.
//
//   bench_steady_heap [--rounds N]     (N rounds in each mode, 40 by default)
//
// Each mode runs in a child process of its own (the setting cannot be undone in a process); the
// figures are the medians over the rounds of each child's CPU time and minor page faults, for the
// box and for the picture.

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "chat/chat_model.h"

using namespace qz;

namespace {

double cpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

long minorFaults() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_minflt;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

ThreadMap boxThreads() {
    ThreadMap map;
    const qint64 t0 = 1767225600000LL;
    for (int c = 0; c < 200; ++c) {
        const QString peer = QString::number(2000000000LL + c);
        Thread t(peer, false, QStringLiteral("聊天 %1").arg(c));
        for (int n = 0; n < 80; ++n) {
            TextMessageFields f;
            f.clientMsgID = QStringLiteral("m-%1-%2").arg(c).arg(n);
            f.sendID = n % 3 ? peer : QStringLiteral("1000000001");
            f.recvID = n % 3 ? QStringLiteral("1000000001") : peer;
            f.sendTime = t0 + c * 1000000LL + n * 1000;
            f.seq = n + 1;
            f.text = QStringLiteral("今天下午三点开会，记得带上周的报告。See you there! #%1").arg(n);
            t.mutableMessages() << TextMessage(std::move(f));
        }
        map.put(std::move(t));
    }
    return map;
}

// One mode in this process: the settings (or none), then the rounds; prints "cpu faults" per round.
int child(bool fixed, int rounds) {
    if (fixed) {
        // What the start-up heap left behind at its end: the defaults, set explicitly.
        mallopt(M_TOP_PAD, 128 * 1024);
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
    int argc = 1;
    char name[] = "bench_steady_heap";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ChatModel model(QStringLiteral("1000000001"));
    model.replaceThreads(boxThreads());
    // Warm: the first round of each kind pays for growing the heap in both modes.
    for (int i = 0; i < 3; ++i) (void)model.boxText().toUtf8();
    for (int r = 0; r < rounds; ++r) {
        const double c0 = cpuMs();
        const long f0 = minorFaults();
        {
            const QString text = model.boxText();
            const QByteArray utf8 = text.toUtf8();
            if (utf8.isEmpty()) return 1;
        }
        const double c1 = cpuMs();
        const long f1 = minorFaults();
        {
            QImage picture(1920, 1080, QImage::Format_ARGB32_Premultiplied);
            picture.fill(qRgba(r, 40, 80, 255));
            const QImage thumb = picture.scaled(480, 270, Qt::KeepAspectRatio, Qt::FastTransformation);
            if (thumb.isNull()) return 1;
        }
        std::printf("%.3f %ld %.3f %ld\n", c1 - c0, f1 - f0, cpuMs() - c1, minorFaults() - f1);
    }
    return 0;
}

struct Figures {
    double boxCpu = 0, boxFaults = 0, pictureCpu = 0, pictureFaults = 0;
};

Figures runChild(const char* self, bool fixed, int rounds) {
    int out[2];
    if (pipe(out) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        const std::string n = std::to_string(rounds);
        execl(self, self, fixed ? "--child-fixed" : "--child-plain", n.c_str(), nullptr);
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    std::vector<double> boxCpu, boxFaults, pictureCpu, pictureFaults;
    double bc = 0, pc = 0;
    long bf = 0, pf = 0;
    for (const char* p = text.c_str(); std::sscanf(p, "%lf %ld %lf %ld", &bc, &bf, &pc, &pf) == 4;) {
        boxCpu.push_back(bc), boxFaults.push_back(double(bf));
        pictureCpu.push_back(pc), pictureFaults.push_back(double(pf));
        p = std::strchr(p, '\n');
        if (!p) break;
        ++p;
    }
    return {median(boxCpu), median(boxFaults), median(pictureCpu), median(pictureFaults)};
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--child-plain") == 0) return child(false, std::atoi(argv[2]));
    if (argc >= 3 && std::strcmp(argv[1], "--child-fixed") == 0) return child(true, std::atoi(argv[2]));
    int rounds = 40;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::max(1, std::atoi(argv[i + 1]));
    char self[4096];
    const ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = 0;
    // Alternated, so a busy stretch of a shared machine does not fall on one mode only.
    std::vector<Figures> plain, fixed;
    for (int k = 0; k < 3; ++k) {
        plain.push_back(runChild(self, false, rounds));
        fixed.push_back(runChild(self, true, rounds));
    }
    const auto med = [](const std::vector<Figures>& v, double Figures::*field) {
        std::vector<double> x;
        for (const Figures& f : v) x.push_back(f.*field);
        return median(x);
    };
    std::printf("medians of 3 children x %d rounds         box text + UTF-8          picture + thumbnail\n", rounds);
    for (const auto& [name, v] : {std::pair{"glibc defaults:         ", &plain}, std::pair{"after start-up settings:", &fixed}})
        std::printf("  %s  %8.2f ms CPU %6.0f faults   %7.2f ms CPU %6.0f faults\n", name, med(*v, &Figures::boxCpu),
                    med(*v, &Figures::boxFaults), med(*v, &Figures::pictureCpu), med(*v, &Figures::pictureFaults));
    return 0;
}
