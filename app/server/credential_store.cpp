#include "credential_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QThread>
#include <functional>
#include <qt6keychain/keychain.h>

#include "base/l10n.h"

namespace qz {

namespace {
std::unique_ptr<CredentialStore>& shared() {
    static std::unique_ptr<CredentialStore> s;
    return s;
}

CredentialError failure(QKeychain::Error error, const QString& text) {
    const QString message = QStringLiteral("credential store error %1: %2").arg(int(error)).arg(text);
    // Where no Secret Service answers, the library reports only the bus's own words: the
    // service's name "was not provided by any .service files" or "has no owner".
    const bool noService = error == QKeychain::NoBackendAvailable || text.contains(QLatin1String("org.freedesktop.secrets"));
    return CredentialError(message, noService ? CredentialError::Cause::noService : CredentialError::Cause::locked);
}

// What one job ended with, carried back from the store's thread.
struct JobOutcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorText;
    QString text;  // a read's secret
};

// The desktop's store is reached through a session-bus library that moves on only when the thread
// that asked gets turns of its event loop: on the UI thread the first read (its connection and its
// session, some 30 ms alone) stretched over whatever the start was building at the time. Every job
// runs on this one thread instead, which does nothing else, one job's steps after another's.
class KeychainThread {
public:
    static KeychainThread& instance() {
        static KeychainThread t;
        return t;
    }

    // `make` builds the job on the store's thread; the job is started there and its outcome
    // delivered through the future.
    QFuture<JobOutcome> run(std::function<QKeychain::Job*()> make) {
        auto promise = std::make_shared<QPromise<JobOutcome>>();
        promise->start();
        QFuture<JobOutcome> future = promise->future();
        QMetaObject::invokeMethod(context_, [make = std::move(make), promise, context = context_] {
            QKeychain::Job* job = make();
            job->setAutoDelete(false);
            job->setInsecureFallback(false);
            QObject::connect(job, &QKeychain::Job::finished, context, [promise](QKeychain::Job* done) {
                JobOutcome o;
                o.error = done->error();
                o.errorText = done->errorString();
                if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) o.text = read->textData();
                promise->addResult(std::move(o));
                promise->finish();
                done->deleteLater();
            });
            job->start();
        });
        return future;
    }

    ~KeychainThread() {
        thread_->quit();
        // A job waits on the desktop's service without holding the loop, so the thread ends at
        // once; one that does not is left to the process's end rather than waited for.
        if (!thread_->wait(QDeadlineTimer(3000))) return;
        delete context_;
        delete thread_;
    }

private:
    KeychainThread() : thread_(new QThread), context_(new QObject) {
        thread_->setObjectName(QStringLiteral("credential store"));
        context_->moveToThread(thread_);
        thread_->start();
    }

    QThread* thread_;
    QObject* context_;
};

// Awaited as a named future: a temporary built inside the co_await expression (here the filling
// lambda) is destroyed twice by this compiler's coroutines.
template <typename JobT> QFuture<JobOutcome> runJob(const QString& service, const QString& key, std::function<void(JobT&)> fill = {}) {
    return KeychainThread::instance().run([service, key, fill = std::move(fill)]() -> QKeychain::Job* {
        auto* job = new JobT(service);
        job->setKey(key);
        if (fill) fill(*job);
        return job;
    });
}
} // namespace

QString CredentialError::userText() const {
    if (cause_ == Cause::noService)
        return L(QStringLiteral("这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录"));
    return L(QStringLiteral("钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录"));
}

CredentialStore& CredentialStore::instance() {
    auto& s = shared();
    if (!s) s = std::make_unique<KeychainStore>();
    return *s;
}

void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store) { shared() = std::move(store); }

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    QFuture<JobOutcome> pending = runJob<QKeychain::ReadPasswordJob>(service_, key);
    const JobOutcome o = co_await pending;
    if (o.error == QKeychain::EntryNotFound) co_return std::nullopt;
    if (o.error != QKeychain::NoError) throw failure(o.error, o.errorText);
    co_return o.text;
}

QCoro::Task<void> KeychainStore::write(QString key, QString secret) {
    QFuture<JobOutcome> pending = runJob<QKeychain::WritePasswordJob>(service_, key, [secret](QKeychain::WritePasswordJob& job) { job.setTextData(secret); });
    const JobOutcome o = co_await pending;
    if (o.error != QKeychain::NoError) throw failure(o.error, o.errorText);
}

QCoro::Task<void> KeychainStore::remove(QString key) {
    QFuture<JobOutcome> pending = runJob<QKeychain::DeletePasswordJob>(service_, key);
    const JobOutcome o = co_await pending;
    if (o.error != QKeychain::NoError && o.error != QKeychain::EntryNotFound) throw failure(o.error, o.errorText);
}

QCoro::Task<std::optional<QString>> MemoryCredentialStore::read(QString key) {
    const auto it = entries_.constFind(key);
    if (it == entries_.constEnd()) co_return std::nullopt;
    co_return *it;
}

QCoro::Task<void> MemoryCredentialStore::write(QString key, QString secret) {
    entries_.insert(key, secret);
    co_return;
}

QCoro::Task<void> MemoryCredentialStore::remove(QString key) {
    entries_.remove(key);
    co_return;
}

} // namespace qz
