// Start-up of the program against an empty Qt Widgets window: the time from exec to the first
// painted page (the label for the yardstick) and the peak resident memory, each the median of
// several runs, and their ratio and difference. Two cases of the program:
//   sign-in  a first start: nothing remembered, the sign-in page;
//   home     a remembered account with 200 chats of 80 messages stored: its home page, painted.
//
//   bench_startup [--runs N] [--case sign-in|home]   (N runs of each, 16 by default; both cases
//                                                     by default; other arguments are ignored)
//
// The home case needs what a remembered account needs: its tokens and password live in the
// credential store, a Secret Service on the session bus, and the app resumes the session against
// the backend. It runs inside a private session with an unlocked keyring, as the tests do:
//
//   ./dev session build/bin/bench_startup --case home
//
// (`./dev bench` runs every benchmark in such a session.) Without a session bus the case is left
// out with a note. It starts the backend program (mivora-devserver, beside this one) on a free
// port with a database in the profile, and startup_seed_home signs the demo user in once, saves
// the account and writes its box; each measured run then starts from that stored state.
//
// The runs go in groups of four, yardstick-program-program-yardstick, and the ratio is the median
// over the groups of the program's two times against the yardstick's two. On a virtual machine
// starts can land on processors of alternating speed: here the yardstick alone, started again and
// again, painted in 48 and 64 ms by turns. Taken simply in turns with the program, every run of
// the yardstick fell on the same side of that, and the ratio moved by a fifth with which side it
// was. In each group both programs have one start of each parity, and a group spans only a few
// hundred ms.
//
// Both programs run on the offscreen platform with a private profile (HOME and the XDG folders in
// a temporary folder), so no earlier run's data and no other instance gets in the way. The app's
// server origin is a closed port on the loopback, so the forced update check at start fails at
// once, as it does on a machine without the network. One run of each warms the page cache and
// makes the profile's first-start files before the measured runs.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

volatile pid_t gChild = -1;

struct Sample {
    double ms = -1;       // exec to the "painted" line; negative when it never came
    double peakMiB = -1;  // the child's peak resident set
    double cpuMs = -1;    // its user and system time, whole run (steadier than the wall time on a busy machine)
    bool exitedZero = false;
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// `origin` is the backend's; empty for a closed port on the loopback.
std::vector<std::string> childEnvironment(const fs::path& profile, const std::string& probe, const std::string& origin = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string kv = *e;
        const std::string key = kv.substr(0, kv.find('='));
        static const char* replaced[] = {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                         "XDG_RUNTIME_DIR", "QT_QPA_PLATFORM", "MIVORA_API_ORIGIN",
                                         "MIVORA_PAINT_PROBE", "MIVORA_SITE_ORIGIN"};
        if (std::none_of(std::begin(replaced), std::end(replaced), [&](const char* r) { return key == r; }))
            env.push_back(kv);
    }
    env.push_back("HOME=" + (profile / "home").string());
    env.push_back("XDG_DATA_HOME=" + (profile / "data").string());
    env.push_back("XDG_CONFIG_HOME=" + (profile / "config").string());
    env.push_back("XDG_CACHE_HOME=" + (profile / "cache").string());
    env.push_back("XDG_RUNTIME_DIR=" + (profile / "runtime").string());
    env.push_back("QT_QPA_PLATFORM=offscreen");
    // Port 1 on the loopback: refused at once.
    const std::string api = origin.empty() ? std::string("http://127.0.0.1:1") : origin;
    env.push_back("MIVORA_API_ORIGIN=" + api);
    env.push_back("MIVORA_SITE_ORIGIN=" + api);
    if (!probe.empty()) env.push_back("MIVORA_PAINT_PROBE=" + probe);
    return env;
}

Sample runOnce(const fs::path& exe, const std::vector<std::string>& env, const std::vector<std::string>& args = {}) {
    Sample sample;
    int out[2];
    if (pipe(out) != 0) return sample;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    std::string path = exe.string();
    std::vector<std::string> argStore{path};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return sample;
    }
    gChild = pid;
    // A run that hangs is stopped after 60 s.
    alarm(60);
    std::string seen;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, size_t(n));
        if (sample.ms < 0 && seen.find("painted ") != std::string::npos) {
            sample.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) == pid) {
        sample.exitedZero = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        sample.peakMiB = double(usage.ru_maxrss) / 1024.0;
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1000.0 + double(t.tv_usec) / 1000.0; };
        sample.cpuMs = ms(usage.ru_utime) + ms(usage.ru_stime);
    }
    alarm(0);
    gChild = -1;
    return sample;
}

void onAlarm(int) {
    // The read loop ends when the hung child is gone.
    if (gChild > 0) kill(gChild, SIGKILL);
}

} // namespace

namespace {

struct Case {
    const char* name;     // in the table
    const char* target;   // the program's target
    fs::path profile;
    std::vector<std::string> programEnv, yardstickEnv;
};

// Runs one case against the yardstick and prints its table; false when no run painted.
bool measure(const Case& c, const fs::path& program, const fs::path& yardstick, int runs) {
    runOnce(yardstick, c.yardstickEnv);
    runOnce(program, c.programEnv);

    std::vector<double> programMs, programMiB, programCpu, yardMs, yardMiB, yardCpu, groupRatios;
    int failed = 0;
    const auto keep = [](const Sample& s, std::vector<double>& ms, std::vector<double>& mib, std::vector<double>& cpu) {
        ms.push_back(s.ms);
        mib.push_back(s.peakMiB);
        cpu.push_back(s.cpuMs);
    };
    for (int i = 0; i < (runs + 1) / 2; ++i) {
        const Sample y1 = runOnce(yardstick, c.yardstickEnv);
        const Sample p1 = runOnce(program, c.programEnv);
        const Sample p2 = runOnce(program, c.programEnv);
        const Sample y2 = runOnce(yardstick, c.yardstickEnv);
        if (y1.ms < 0 || p1.ms < 0 || p2.ms < 0 || y2.ms < 0) {
            ++failed;
            continue;
        }
        for (const Sample* y : {&y1, &y2}) keep(*y, yardMs, yardMiB, yardCpu);
        for (const Sample* p : {&p1, &p2}) keep(*p, programMs, programMiB, programCpu);
        groupRatios.push_back((p1.ms + p2.ms) / (y1.ms + y2.ms));
    }
    if (programMs.empty()) {
        std::fprintf(stderr, "bench_startup: %s: no run reached its first painted page\n", c.name);
        return false;
    }

    const double pMs = median(programMs), yMs = median(yardMs);
    const double pMiB = median(programMiB), yMiB = median(yardMiB);
    const double pCpu = median(programCpu), yCpu = median(yardCpu);
    std::printf("start-up, %s, median of %zu runs of each in %zu groups (%d groups failed)\n", c.name, programMs.size(),
                groupRatios.size(), failed);
    std::printf("  %-24s %10s %12s %10s\n", "", "to paint", "peak RSS", "CPU");
    std::printf("  %-24s %7.1f ms %8.1f MiB %7.1f ms\n", c.target, pMs, pMiB, pCpu);
    std::printf("  %-24s %7.1f ms %8.1f MiB %7.1f ms\n", "empty window (label)", yMs, yMiB, yCpu);
    const bool home = std::strcmp(c.name, "home") == 0;
    std::printf("  ratio %.2fx (target at most %.1fx), peak %+.1f MiB (target at most +%d MiB), CPU ratio %.2fx\n",
                median(groupRatios), home ? 1.6 : 1.5, pMiB - yMiB, home ? 60 : 25, pCpu / yCpu);
    std::fflush(stdout);
    return true;
}

fs::path newProfile() {
    char tmpl[] = "/tmp/mivora-bench-startup.XXXXXX";
    if (!mkdtemp(tmpl)) return {};
    const fs::path profile = tmpl;
    for (const char* sub : {"home", "data", "config", "cache", "runtime"}) fs::create_directories(profile / sub);
    chmod((profile / "runtime").c_str(), 0700);
    return profile;
}

// The backend on a free port, its database in the profile; its origin, or empty when it did not
// start. The caller ends it.
std::string startBackend(const fs::path& exe, const fs::path& profile, pid_t* pid) {
    int out[2];
    if (pipe(out) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::string path = exe.string(), data = (profile / "server").string();
    std::string portArg = "--port", port = "0", dataArg = "--data";
    char* argv[] = {path.data(), portArg.data(), port.data(), dataArg.data(), data.data(), nullptr};
    const int spawned = posix_spawn(pid, path.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        *pid = -1;
        return {};
    }
    // The first line is the origin; the pipe stays open (the server writes nothing more to it).
    std::string line;
    char ch;
    gChild = *pid;
    alarm(30);
    while (read(out[0], &ch, 1) == 1 && ch != '\n') line += ch;
    alarm(0);
    gChild = -1;
    return line.rfind("http", 0) == 0 ? line : std::string();
}

} // namespace

int main(int argc, char** argv) {
    int runs = 16;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--case") == 0 && i + 1 < argc) only = argv[++i];
    }

    const fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path program = dir / "mivora";
    const fs::path yardstick = dir / "startup_empty_window";
    const fs::path backend = dir / "mivora-devserver";
    const fs::path seeder = dir / "startup_seed_home";
    for (const auto& p : {program, yardstick})
        if (!fs::exists(p)) {
            std::fprintf(stderr, "bench_startup: %s is missing (build it first)\n", p.c_str());
            return 1;
        }
    std::signal(SIGALRM, onAlarm);
    int rc = 0;

    if (only.empty() || only == "sign-in") {
        Case c{"sign-in", "mivora (sign-in page)", newProfile(), {}, {}};
        if (c.profile.empty()) return 1;
        c.programEnv = childEnvironment(c.profile, "AuthPage");
        c.yardstickEnv = childEnvironment(c.profile, "");
        if (!measure(c, program, yardstick, runs)) rc = 1;
        fs::remove_all(c.profile);
    }

    if (only.empty() || only == "home") {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            std::printf("start-up, home: left out (no session bus for the credential store); run it as\n"
                        "  ./dev session build/bin/bench_startup --case home\n");
            return rc;
        }
        for (const auto& p : {backend, seeder})
            if (!fs::exists(p)) {
                std::fprintf(stderr, "bench_startup: %s is missing (build it first)\n", p.c_str());
                return 1;
            }
        Case c{"home", "mivora (home, 200 x 80)", newProfile(), {}, {}};
        if (c.profile.empty()) return 1;
        pid_t server = -1;
        const std::string origin = startBackend(backend, c.profile, &server);
        if (origin.empty()) {
            std::fprintf(stderr, "bench_startup: the backend did not start\n");
            rc = 1;
        } else {
            // The demo user the backend makes in every new database.
            const Sample seeded = runOnce(seeder, childEnvironment(c.profile, "", origin), {"alice@mivora.test", "alice123"});
            if (!seeded.exitedZero) {
                std::fprintf(stderr, "bench_startup: the remembered account was not stored\n");
                rc = 1;
            } else {
                c.programEnv = childEnvironment(c.profile, "HomePage", origin);
                c.yardstickEnv = childEnvironment(c.profile, "", origin);
                if (!measure(c, program, yardstick, runs)) rc = 1;
            }
        }
        if (server > 0) {
            kill(server, SIGTERM);
            waitpid(server, nullptr, 0);
        }
        fs::remove_all(c.profile);
    }
    return rc;
}
