/*
 * Turns a path or URL into the text FFmpeg reads and opens it as a probed input. FfmpegUrl settles
 * the form, and OpenMediaInput then adds the stop flag, the protocol list and a network timeout
 * before FFmpeg touches the input. The stop flag is borrowed, so it must outlive the returned
 * context.
 */
#include "native/media/media_input.h"

#include <QUrl>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace qz {

bool IsRemoteUrl(const QString& s) { return s.startsWith(u"http://") || s.startsWith(u"https://"); }

QByteArray FfmpegUrl(const QString& s) {
    if (s.isEmpty()) return {};
    if (IsRemoteUrl(s)) return s.toUtf8();
    QString local = s;
    if (s.startsWith(u"file:")) {
        const QUrl url(s);
        // Text that QUrl does not take for a local file just loses its five characters "file:".
        local = url.isLocalFile() ? url.toLocalFile() : s.mid(5);
        if (local.isEmpty()) return {};
    }
    return QByteArrayLiteral("file:") + local.toUtf8();
}

void QuietFfmpeg() {
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_ERROR); });
}

namespace {
int Interrupted(void* opaque) {
    const auto* stop = static_cast<const std::atomic<bool>*>(opaque);
    return stop && stop->load() ? 1 : 0;
}
} // namespace

AVFormatContext* OpenMediaInput(const QString& pathOrUrl, const std::atomic<bool>* stop) {
    QuietFfmpeg();
    const QByteArray url = FfmpegUrl(pathOrUrl);
    if (url.isEmpty()) return nullptr;
    AVFormatContext* fmt = avformat_alloc_context();
    if (!fmt) return nullptr;
    if (stop) {
        // Set before opening, since avformat_open_input may itself block on reads.
        fmt->interrupt_callback.callback = &Interrupted;
        fmt->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(stop);
    }
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", IsRemoteUrl(pathOrUrl) ? "http,https,tls,tcp,crypto" : "file,crypto", 0);
    if (IsRemoteUrl(pathOrUrl)) av_dict_set(&options, "rw_timeout", "15000000", 0); // 15 s without data
    const int rc = avformat_open_input(&fmt, url.constData(), nullptr, &options);
    // FFmpeg leaves the options it did not use in the dictionary, so it is freed on success and on
    // failure.
    av_dict_free(&options);
    if (rc < 0) return nullptr; // fmt is freed on failure
    if (avformat_find_stream_info(fmt, nullptr) < 0) {
        avformat_close_input(&fmt);
        return nullptr;
    }
    return fmt;
}

} // namespace qz
