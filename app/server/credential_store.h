#pragma once
// The protected credential store: saved passwords and session tokens never go into the
// preferences store. The real one is the desktop's Secret Service through QtKeychain (never its
// plain-text fallback); tests may install an in-memory one.

#include <QHash>
#include <QString>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>

namespace qz {

class CredentialError : public std::exception {
public:
    // What the user can do about it: start a keyring service where none answers, else unlock
    // the keyring (or create one: a desktop without a default keyring reports its absence, or the
    // user cancelled the keyring's own prompt).
    enum class Cause { noService, locked };
    explicit CredentialError(QString message, Cause cause = Cause::locked)
        : message_(std::move(message)), utf8_(message_.toUtf8()), cause_(cause) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }
    Cause cause() const { return cause_; }
    // Why this computer cannot remember the account and what to do, for the user.
    QString userText() const;

private:
    QString message_;
    QByteArray utf8_;
    Cause cause_;
};

class CredentialStore {
public:
    virtual ~CredentialStore() = default;
    // nullopt when there is no entry; throws CredentialError when the store cannot be used.
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString secret) = 0;
    // Removing a missing entry is not an error.
    virtual QCoro::Task<void> remove(QString key) = 0;

    // The process-wide store (the keychain unless a test installed another).
    static CredentialStore& instance();
    static void setInstance(std::unique_ptr<CredentialStore> store);
};

class KeychainStore : public CredentialStore {
public:
    explicit KeychainStore(QString service = QStringLiteral("Mivora")) : service_(std::move(service)) {}
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;

private:
    QString service_;
};

class MemoryCredentialStore : public CredentialStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString secret) override;
    QCoro::Task<void> remove(QString key) override;
    const QHash<QString, QString>& entries() const { return entries_; }

private:
    QHash<QString, QString> entries_;
};

} // namespace qz
