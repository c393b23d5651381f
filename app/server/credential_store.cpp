#include "credential_store.h"

#include <QCoro/QCoroSignal>
#include <qt6keychain/keychain.h>

namespace qz {

namespace {
std::unique_ptr<CredentialStore>& shared() {
    static std::unique_ptr<CredentialStore> s;
    return s;
}

struct JobDeleter {
    void operator()(QKeychain::Job* j) const { j->deleteLater(); }
};

template <typename JobT> std::unique_ptr<JobT, JobDeleter> makeJob(const QString& service, const QString& key) {
    std::unique_ptr<JobT, JobDeleter> job(new JobT(service));
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->setKey(key);
    return job;
}

QString describe(const QKeychain::Job& job) {
    return QStringLiteral("credential store error %1: %2").arg(int(job.error())).arg(job.errorString());
}
} // namespace

CredentialStore& CredentialStore::instance() {
    auto& s = shared();
    if (!s) s = std::make_unique<KeychainStore>();
    return *s;
}

void CredentialStore::setInstance(std::unique_ptr<CredentialStore> store) { shared() = std::move(store); }

QCoro::Task<std::optional<QString>> KeychainStore::read(QString key) {
    auto job = makeJob<QKeychain::ReadPasswordJob>(service_, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() == QKeychain::EntryNotFound) co_return std::nullopt;
    if (job->error() != QKeychain::NoError) throw CredentialError(describe(*job));
    co_return job->textData();
}

QCoro::Task<void> KeychainStore::write(QString key, QString secret) {
    auto job = makeJob<QKeychain::WritePasswordJob>(service_, key);
    job->setTextData(secret);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError) throw CredentialError(describe(*job));
}

QCoro::Task<void> KeychainStore::remove(QString key) {
    auto job = makeJob<QKeychain::DeletePasswordJob>(service_, key);
    job->start();
    co_await qCoro(job.get(), &QKeychain::Job::finished);
    if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) throw CredentialError(describe(*job));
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
