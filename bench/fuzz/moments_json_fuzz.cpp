// Feeds arbitrary text to the moments readers: every record is read from any JSON without raising,
// and a post read back from its own JSON is the same post.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "server/json_util.h"
#include "server/moments_api.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const auto j = parseJson(bytes)) {
        const Moment m = Moment::from(*j);
        if (!(Moment::from(m.toJson()) == m)) std::abort();
        (void)m.thumb();
        (void)MomentPage::from(*j);
        (void)MomentPrefs::from(*j);
        (void)MomentNotice::from(*j);
        (void)MomentBadge::from(*j);
        (void)MomentTag::from(*j);
        (void)momentTags(*j);
    }
    return 0;
}
