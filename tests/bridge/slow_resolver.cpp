/*
 * Answers getaddrinfo for the whole test program, holding back names with one suffix and passing
 * the rest to the next definition. Resolver threads and the test's hold object meet in one shared
 * state, whose mutex guards the flag and both counts. Create the hold before the lookup starts:
 * without one, a slow name fails at once.
 */
#include "slow_resolver.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <netdb.h>

namespace {

struct SlowNames {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    int started = 0;
    int answered = 0;
};

SlowNames& slowNames() {
    static SlowNames* names = new SlowNames; // outlives every resolver thread
    return *names;
}

bool isSlowName(const char* node) {
    static constexpr char kSuffix[] = ".slow-resolve.test";
    const size_t n = node ? std::strlen(node) : 0;
    // The length test comes first, so a null or short name never reaches the pointer arithmetic.
    // The suffix has 18 characters without its terminator: "a.slow-resolve.test" has 19, so the
    // comparison starts at offset 1.
    return n >= sizeof kSuffix - 1 && std::strcmp(node + n - (sizeof kSuffix - 1), kSuffix) == 0;
}

} // namespace

// The program's own getaddrinfo comes before the C library's for every library that looks it up.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service,
                                                                   const struct addrinfo* hints, struct addrinfo** res) {
    if (isSlowName(node)) {
        SlowNames& s = slowNames();
        std::unique_lock lock(s.mutex);
        ++s.started;
        s.changed.notify_all();
        // A lookup that nobody lets go still answers in the end, as a resolver's time-out does.
        s.changed.wait_for(lock, std::chrono::seconds(30), [&s] { return !s.holding; });
        ++s.answered;
        s.changed.notify_all();
        return EAI_NONAME;
    }
    using Resolve = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    // RTLD_NEXT skips this definition; a plain call by name would recurse.
    static const auto real = reinterpret_cast<Resolve>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return real(node, service, hints, res);
}

namespace qz::test {

SlowResolverHold::SlowResolverHold() {
    SlowNames& s = slowNames();
    const std::lock_guard lock(s.mutex);
    s.holding = true;
    s.started = 0;
    s.answered = 0;
}

SlowResolverHold::~SlowResolverHold() {
    SlowNames& s = slowNames();
    const std::lock_guard lock(s.mutex);
    // Changed under the mutex, so a lookup about to sleep can't miss the wake-up.
    s.holding = false;
    s.changed.notify_all();
}

bool SlowResolverHold::waitForLookup(int ms) {
    SlowNames& s = slowNames();
    std::unique_lock lock(s.mutex);
    // The predicate is tested before sleeping, so a lookup that started earlier in this hold
    // counts at once.
    return s.changed.wait_for(lock, std::chrono::milliseconds(ms), [&s] { return s.started > 0; });
}

int SlowResolverHold::answered() const {
    SlowNames& s = slowNames();
    const std::lock_guard lock(s.mutex);
    return s.answered;
}

} // namespace qz::test
