/*
 * Sends video work over the media channel and turns the loosely typed answers into clips and
 * frames. Both coroutines build their arguments first, check the channel, then await the host and
 * hand its answer to a plain parser that touches neither channel nor disk. Trimming goes on to
 * check the file and load it on a pool thread. A failed trim call throws, while a failed thumbnail
 * call ends as an empty list.
 */
#include "media_export_io.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include <QCoro/QCoroFuture>

#include "base/picked_file.h"
#include "bridge/platform_bridge.h"
#include "method_channel.h"

namespace qz {

namespace export_detail {

std::optional<TrimmedClip> clipOfAnswer(const Value& answer, int startMs, int endMs, bool mute, const QString& quality) {
    const QString path = answer["path"].toString();
    if (path.isEmpty()) return std::nullopt;
    TrimmedClip clip;
    clip.path = path;
    const Value& seconds = answer["seconds"];
    bool parsed = false;
    if (seconds.isInt()) {
        clip.seconds = int(seconds.toInt());
        parsed = true;
    } else if (seconds.isString()) {
        // Text that is no whole number, such as "2.5", leaves parsed false, so the requested span
        // decides below.
        clip.seconds = seconds.toString().trimmed().toInt(&parsed);
    }
    // Rounded to the nearest second: 1000 to 3600 ms gives 2.6, so 3. Doubles keep the subtraction
    // from overflowing int.
    if (!parsed) clip.seconds = int(std::lround((double(endMs) - double(startMs)) / 1000.0));
    if (answer["mime"].isString()) clip.mime = answer["mime"].toString();
    if (answer["name"].isString()) clip.name = answer["name"].toString();
    clip.mute = mute;
    clip.quality = quality;
    return clip;
}

QList<QByteArray> thumbsOfAnswer(const Value& answer) {
    QList<QByteArray> out;
    if (!answer.isList()) return out;
    for (const Value& item : answer.toList()) {
        if (item.isBytes()) {
            out << item.toBytes();
        } else if (item.isList()) {
            QByteArray bytes;
            bool numbers = true;
            for (const Value& n : item.toList()) {
                // One item that is no integer drops this frame whole; the other frames stay.
                if (!n.isInt()) {
                    numbers = false;
                    break;
                }
                // The low eight bits are kept, so -1 and 255 both give the byte 0xFF.
                bytes.append(char(n.toInt() & 0xFF));
            }
            if (numbers) out << bytes;
        }
    }
    return out;
}

} // namespace export_detail

namespace {
// A clip past the in-memory limit stays on disk; the receiver reads it from its path.
QByteArray readClip(const QString& path) {
    QFile file(path);
    // The size is checked before reading, so a large clip never fills memory. Empty bytes can also
    // mean that the file did not open.
    if (file.size() > PickedFile::kMaxInMemory || !file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}
} // namespace

QCoro::Task<std::optional<TrimmedClip>> trimClip(QString path, int startMs, int endMs, bool mute, QString quality) {
    // Named before any suspension: string literals of Qt's inside a coroutine trip the compiler.
    const QString method = QStringLiteral("trim");
    const Value args =
        Value::map({{"path", path}, {"startMs", startMs}, {"endMs", endMs}, {"mute", mute}, {"quality", quality}});
    QPointer<MethodChannel> channel = mediaChannel();
    if (!channel) throw MissingPluginException(method);
    const Value answer = co_await channel->invokeMethod(method, args);
    std::optional<TrimmedClip> clip = export_detail::clipOfAnswer(answer, startMs, endMs, mute, quality);
    if (!clip || !QFileInfo(clip->path).isFile()) co_return std::nullopt;
    // Read on a pool thread, so the awaiting thread is not blocked by the disk.
    auto read = QtConcurrent::run(&readClip, clip->path);
    clip->bytes = co_await read;
    co_return clip;
}

QCoro::Task<QList<QByteArray>> videoThumbs(QString path) {
    const QString method = QStringLiteral("videoThumbs");
    const Value args = Value::map({{"path", path}, {"count", 14}});
    QPointer<MethodChannel> channel = mediaChannel();
    if (!channel) co_return {};
    try {
        const Value answer = co_await channel->invokeMethod(method, args);
        co_return export_detail::thumbsOfAnswer(answer);
    } catch (const std::exception&) {
        co_return {};
    }
}

} // namespace qz
