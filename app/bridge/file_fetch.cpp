#include "file_fetch.h"

#include <QCoreApplication>
#include <QFile>
#include <QFuture>
#include <QPointer>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <atomic>
#include <memory>
#include <mutex>

#include <QCoro/QCoroFuture>
#include <curl/curl.h>

#include "server/http_pool.h"

namespace qz::bridge_detail {

namespace {

// What Qt's client sends with every API call when none is set: the servers see one client.
constexpr char kFetchUserAgent[] = "Mozilla/5.0";
// Reaching the server has a limit of its own; once connected, the low-speed floor holds.
constexpr long kFetchConnectSeconds = 60;

std::atomic<long> gLowSpeedBytes{0};
std::atomic<long> gLowSpeedSeconds{0};

QByteArray& caFileForTesting() {
    static QByteArray path;
    return path;
}

// The workers of the transfers, and the UI-thread object their news is posted to. It lives as
// long as the application object; at its end every transfer is told to stop and awaited (a
// transfer hears it within a few milliseconds, also while its server's name is being looked up).
class FetchWorkers : public QObject {
public:
    explicit FetchWorkers(QObject* parent) : QObject(parent) {
        // A transfer mostly waits on the network: many may run at once.
        pool.setMaxThreadCount(32);
        pool.setExpiryTimeout(30000);
    }
    ~FetchWorkers() override {
        closing = true;
        pool.waitForDone();
    }
    QThreadPool pool;
    std::atomic<bool> closing{false};
};

// The state one transfer shares between the UI thread and its worker.
struct FetchJob : std::enable_shared_from_this<FetchJob> {
    // Set on the UI thread before the worker starts, read-only afterwards.
    QByteArray url;
    QByteArray proxy;
    QByteArray caFile;
    long lowBytes = kLowSpeedBytes;
    long lowSeconds = kLowSpeedSeconds;
    std::shared_ptr<QFile> sink;
    FetchWorkers* workers = nullptr;
    // The worker's, while it runs.
    CURL* handle = nullptr;
    bool writeFailed = false;
    // The final response's head came to its blank line: a head cut short is no answer.
    bool headEnded = false;
    // Shared.
    std::atomic<qint64> received{0};
    std::atomic<qint64> length{-1};
    // No news waits on the UI thread: the next bytes written post some.
    std::atomic<bool> told{true};
    // The UI thread's only.
    FetchChunk onChunk;
    qint64 lastTold = 0;
};

FetchWorkers* fetchWorkers() {
    static QPointer<FetchWorkers> workers;
    if (!workers) workers = new FetchWorkers(QCoreApplication::instance());
    return workers;
}

// On the UI thread: the news of bytes written, however many posts were merged into it.
void tellChunk(const std::shared_ptr<FetchJob>& job) {
    job->told = true;
    const qint64 received = job->received;
    if (!job->onChunk || received == job->lastTold) return;
    job->lastTold = received;
    job->onChunk(received, job->length);
}

size_t fetchWrite(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<FetchJob*>(user);
    const size_t n = size * count;
    long status = 0;
    curl_easy_getinfo(job->handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's body is dropped; any other answer than 2xx ends the transfer, its status kept.
    if (status >= 300 && status < 400) return n;
    if (status < 200 || status > 299) return 0;
    if (job->length < 0) {
        curl_off_t length = -1;
        if (curl_easy_getinfo(job->handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0)
            job->length = qint64(length);
    }
    // Each piece goes to disk as it comes, so memory holds no more than one.
    if (job->sink->write(data, qint64(n)) != qint64(n) || !job->sink->flush()) {
        job->writeFailed = true;
        return 0;
    }
    job->received += qint64(n);
    if (job->told.exchange(false)) {
        std::shared_ptr<FetchJob> self = job->shared_from_this();
        QMetaObject::invokeMethod(job->workers, [self] { tellChunk(self); }, Qt::QueuedConnection);
    }
    return n;
}

size_t fetchHeader(char* data, size_t size, size_t count, void* user) {
    auto* job = static_cast<FetchJob*>(user);
    const size_t n = size * count;
    const QByteArrayView line(data, qsizetype(n));
    if (line.startsWith("HTTP/")) job->headEnded = false;
    else if (line == "\r\n" || line == "\n") job->headEnded = true;
    return n;
}

int fetchProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // Also called while the name lookup runs: the application's end is heard there too.
    auto* job = static_cast<FetchJob*>(user);
    return job->workers->closing ? 1 : 0;
}

FetchOutcome runFetch(std::shared_ptr<FetchJob> job) {
    FetchOutcome out;
    CURL* h = curl_easy_init();
    if (!h) {
        out.error = QStringLiteral("no transfer handle");
        return out;
    }
    job->handle = h;
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_URL, job->url.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kFetchUserAgent);
    // The proxy was chosen as for the app's other requests; "" goes direct, past the environment.
    curl_easy_setopt(h, CURLOPT_PROXY, job->proxy.constData());
    curl_easy_setopt(h, CURLOPT_NOPROXY, "");
    // A proxy that asks for Digest or NTLM gets it, as from the API calls; Basic is only one of them.
    curl_easy_setopt(h, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, kFetchConnectSeconds);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, job->lowBytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, job->lowSeconds);
    curl_easy_setopt(h, CURLOPT_TCP_KEEPALIVE, 1L);
    // A transfer stopped while the resolver's thread still waits for an answer leaves that thread
    // to end by itself: joined, it kept the application's end waiting for the resolver's time-out
    // (many seconds with a slow or unreachable name server).
    curl_easy_setopt(h, CURLOPT_QUICK_EXIT, 1L);
    if (!job->caFile.isEmpty()) curl_easy_setopt(h, CURLOPT_CAINFO, job->caFile.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &fetchWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, job.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &fetchHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, job.get());
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &fetchProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, job.get());
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const CURLcode code = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    out.status = int(status);
    if (status >= 300 && status < 400) {
        const char* location = nullptr;
        if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK && location)
            out.location = QString::fromUtf8(location);
    }
    out.whole = code == CURLE_OK && job->headEnded;
    out.writeFailed = job->writeFailed;
    out.received = job->received;
    out.length = job->length;
    if (code != CURLE_OK)
        out.error = QString::fromUtf8(curl_easy_strerror(code)) + QStringLiteral(": ") + QString::fromUtf8(error);
    else if (!job->headEnded)
        out.error = QStringLiteral("the response's head was cut short");
    job->handle = nullptr;
    curl_easy_cleanup(h);
    return out;
}

// Stops the transfer's news when the awaiting frame ends: a post still on its way must not call
// into a caller that has gone on.
struct FetchGuard {
    std::shared_ptr<FetchJob> job;
    ~FetchGuard() { job->onChunk = {}; }
};

} // namespace

void setLowSpeedForTesting(long bytesPerSecond, long seconds) {
    gLowSpeedBytes = bytesPerSecond;
    gLowSpeedSeconds = seconds;
}

void setCaFileForTesting(const QString& path) { caFileForTesting() = QFile::encodeName(path); }

void endTransfersForTesting() { delete fetchWorkers(); }

QCoro::Task<FetchOutcome> fetchOnce(QUrl url, std::shared_ptr<QFile> sink, FetchChunk onChunk) {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    auto job = std::make_shared<FetchJob>();
    job->url = url.toEncoded();
    job->proxy = curlProxyFor(url);
    job->caFile = caFileForTesting();
    if (gLowSpeedBytes > 0 && gLowSpeedSeconds > 0) {
        job->lowBytes = gLowSpeedBytes;
        job->lowSeconds = gLowSpeedSeconds;
    }
    job->sink = std::move(sink);
    job->workers = fetchWorkers();
    job->onChunk = std::move(onChunk);
    const FetchGuard guard{job};
    QFuture<FetchOutcome> run = QtConcurrent::run(&job->workers->pool, &runFetch, job);
    FetchOutcome out = co_await run;
    // What a post still on its way would tell, told now: nothing is heard after the end.
    tellChunk(job);
    co_return out;
}

} // namespace qz::bridge_detail
