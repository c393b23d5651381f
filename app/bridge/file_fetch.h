#pragma once
// One GET of a file kept on disk, made by libcurl on a worker thread of its own: the body goes
// straight into a file, a body cut short (chunked or with a length) or ended by a reset is an
// error, a transfer slower than a floor fails, and the proxy is the one the app's other requests
// use, answered in whichever scheme it asks for (Basic, Digest, NTLM ...), as Qt's client does.
// Redirects are not followed here: the caller judges each hop.
//
// What ends a transfer: its own end, its limits (reaching the server, the low-speed floor), and
// the application's end, which stops every transfer within moments, also one still waiting for
// its server's name, and waits only for that. A task awaiting a transfer is never cancelled by
// dropping it (a QCoro task that is no longer awaited runs on): the transfer goes on to its end.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

class QFile;

namespace qz::bridge_detail {

struct FetchOutcome {
    // The response came whole (whatever its status).
    bool whole = false;
    // The final response's status, 0 when none came.
    int status = 0;
    // A redirect's target as the server gave it.
    QString location;
    // The body's bytes written to the file, and its announced length (-1 when none).
    qint64 received = 0;
    qint64 length = -1;
    // The file could not be written.
    bool writeFailed = false;
    // Why the transfer failed, for the log.
    QString error;
};

// Told on the UI thread, after bytes were written: the bytes so far and the announced length
// (-1 when none). Calls may be merged when the UI thread is busy.
using FetchChunk = std::function<void(qint64 received, qint64 length)>;

// GETs url into sink, an open file that only the transfer touches until this ends (its worker
// holds the file until it is done); only a 2xx body is written. Never throws.
QCoro::Task<FetchOutcome> fetchOnce(QUrl url, std::shared_ptr<QFile> sink, FetchChunk onChunk);

// A transfer slower than this many bytes a second for this many seconds has stalled and fails.
inline constexpr long kLowSpeedBytes = 1024;
inline constexpr long kLowSpeedSeconds = 60;
// Tests: a smaller floor (0, 0 restores the above), and a certificate file to trust ("" restores
// the system's).
void setLowSpeedForTesting(long bytesPerSecond, long seconds);
void setCaFileForTesting(const QString& path);
// Tests: what the application's end does to the transfers (each is told to stop, and this returns
// once their workers are done); the next transfer starts on new workers.
void endTransfersForTesting();

} // namespace qz::bridge_detail
