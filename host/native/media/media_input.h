#pragma once
// Opening media with FFmpeg from what the app hands over: a local path, a file: URL or an
// http(s) URL. Nothing else in the text may choose how FFmpeg reads: a local path is always read
// as a file (a name like "concat:a|b" or "pipe:0" stays a file name), and each kind of input may
// only reach the protocols it needs, so a local playlist cannot make the host fetch from the
// network and a remote one cannot read local files.

#include <QByteArray>
#include <QString>
#include <atomic>

struct AVFormatContext;

namespace qz {

// The text FFmpeg is given: "file:" + the local path, or the http(s) URL unchanged. An upper-case
// scheme ("HTTPS://...") is not a URL here and is read as a path, like everywhere in the host.
QByteArray FfmpegUrl(const QString& pathOrUrl);
bool IsRemoteUrl(const QString& pathOrUrl);

// Keeps FFmpeg's chatter (encoder statistics, probing guesses) out of the host's output; errors
// still show. Called by everything here that uses FFmpeg.
void QuietFfmpeg();

// Opens and probes an input; null on failure. `stop`, when given, aborts blocking reads as soon
// as it is set. Close with avformat_close_input.
AVFormatContext* OpenMediaInput(const QString& pathOrUrl, const std::atomic<bool>* stop = nullptr);

} // namespace qz
