#pragma once
// A name resolver that keeps the names under ".slow-resolve.test" waiting, as a slow or
// unreachable name server does, until the test lets them go (then they are not found). Every
// other name is resolved as usual. It stands in for the C library's getaddrinfo in this test
// program, so libcurl's resolver thread waits in it.

namespace qz::test {

// While one lives, the slow names wait; its end lets every waiting lookup go.
class SlowResolverHold {
public:
    SlowResolverHold();
    ~SlowResolverHold();
    SlowResolverHold(const SlowResolverHold&) = delete;
    SlowResolverHold& operator=(const SlowResolverHold&) = delete;

    // Blocks until a lookup of a slow name has started (at most ms); false when none did.
    bool waitForLookup(int ms);
    // How many lookups of a slow name have answered since the hold began.
    int answered() const;
};

} // namespace qz::test
