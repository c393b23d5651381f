// The reply's header block as libcurl hands it to the app, a line at a time: field merging,
// folded lines, the status line and the length.

#include <cstddef>
#include <cstdint>

#include "server/http_head.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    qz::HttpHeadReader head;
    qsizetype from = 0;
    while (from < input.size()) {
        qsizetype end = input.indexOf('\n', from);
        end = end < 0 ? input.size() : end + 1;
        if (!head.feed(input.sliced(from, end - from))) break;
        from = end;
    }
    const qz::HttpHeaders all = head.headers();
    qsizetype total = 0;
    for (const auto& [name, value] : all) total += name.size() + value.size();
    (void)total;
    (void)head.contentLength();
    (void)head.value("set-cookie");
    return 0;
}
