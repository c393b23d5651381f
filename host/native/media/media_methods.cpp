// The video and picture methods of "mivora/media". Slow work runs on worker threads and answers
// on the UI thread.

#include <cmath>
#include <cstdint>

#include "native/media/picture.h"
#include "native/media/video_source.h"
#include "native/media/video_trim.h"
#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"

namespace qz {
namespace {

// Reads the arguments of the video and picture calls, fills in defaults and hands the work on.
// Apart from trim, which passes its result straight to TrimJob, the handlers give Background a
// lambda that computes the value to answer. Those lambdas capture by value, because the call and
// its arguments may be gone when a worker gets to them. The table at the end ties the method names
// to the handlers.
void HandleTrim(const MethodCall& call, const MethodResult& result) {
    const Value& a = call.arguments;
    const QString path = ArgString(a, "path");
    if (path.isEmpty()) {
        result.error(QStringLiteral("bad_args"), QStringLiteral("参数不对"));
        return;
    }
    TrimJob(result, path, ArgInt(a, "startMs", 0), ArgInt(a, "endMs", 0), ArgBool(a, "mute", false),
            ArgString(a, "quality", QStringLiteral("original")));
}

void HandleVideoSeconds(const MethodCall& call, const MethodResult& result) {
    const QString path = ArgString(call.arguments, "path");
    Background(result, [path] { return Value::int32(VideoSeconds(path)); });
}

void HandleVideoThumbs(const MethodCall& call, const MethodResult& result) {
    const QString path = ArgString(call.arguments, "path");
    const int count = static_cast<std::int32_t>(ArgInt(call.arguments, "count", 12));
    Background(result, [path, count] { return ThumbsJob(path, count); });
}

void HandleVideoFrame(const MethodCall& call, const MethodResult& result) {
    const QString url = ArgString(call.arguments, "url");
    const QByteArray bytes = ArgBytes(call.arguments, "bytes");
    Background(result, [url, bytes] { return FrameJob(url, bytes); });
}

void HandleCompressImage(const MethodCall& call, const MethodResult& result) {
    const Value& a = call.arguments;
    const QString path = ArgString(a, "path");
    const QByteArray bytes = ArgBytes(a, "bytes");
    // At least 1, because further down an edge of 0 or less means "keep the full size": a request
    // for 0 would otherwise switch the shrinking off.
    const int maxEdge = std::max<std::int32_t>(1, static_cast<std::int32_t>(ArgInt(a, "maxEdge", 1600)));
    double quality = ArgDouble(a, "quality", 0.82);
    if (std::isnan(quality)) quality = 0.82; // neither above nor below: the default
    // A request for 1.0 is encoded at 0.95 and one for 0.1 at 0.4.
    quality = std::clamp(quality, 0.4, 0.95);
    Background(result, [path, bytes, maxEdge, quality] { return CompressImage(path, bytes, maxEdge, quality); });
}

// Registered while the program's statics are initialised, so no other code has to call in here.
[[maybe_unused]] const bool mediaMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"trim", &HandleTrim},
    {"videoSeconds", &HandleVideoSeconds},
    {"videoThumbs", &HandleVideoThumbs},
    {"videoFrame", &HandleVideoFrame},
    {"compressImage", &HandleCompressImage},
});

} // namespace
} // namespace qz
