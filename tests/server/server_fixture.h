#pragma once
// A private preferences store and credential store for one test, and the app's endpoints pointed
// at an in-process backend.

#include <QTemporaryDir>
#include <memory>

#include "server/credential_store.h"
#include "server/endpoints.h"
#include "server/local_store.h"
#include "server/net_client.h"
#include "server/prefs_store.h"

namespace qz::test {

class StoreSandbox {
public:
    // memorySecrets: an in-memory credential store; false uses the real keychain.
    explicit StoreSandbox(bool memorySecrets = true) {
        if (memorySecrets) {
            auto mem = std::make_unique<MemoryCredentialStore>();
            secrets_ = mem.get();
            CredentialStore::setInstance(std::move(mem));
        } else {
            CredentialStore::setInstance(std::make_unique<KeychainStore>(QStringLiteral("MivoraTest")));
        }
        reopen();
    }
    ~StoreSandbox() {
        PrefsStore::setInstance(nullptr);
        CredentialStore::setInstance(nullptr);
        LocalStore::resetForTesting();
    }
    // Closes the preferences store and opens it again from its file, as a new process would.
    void reopen() {
        PrefsStore::setInstance(nullptr);
        PrefsStore::setInstance(std::make_unique<PrefsStore>(path()));
        LocalStore::resetForTesting();
    }
    QString path() const { return dir_.filePath(QStringLiteral("prefs.sqlite")); }
    PrefsStore& prefs() { return PrefsStore::instance(); }
    // Null when the real keychain is used.
    MemoryCredentialStore* secrets() { return secrets_; }

private:
    QTemporaryDir dir_;
    MemoryCredentialStore* secrets_ = nullptr;
};

// Points every endpoint at origin for the lifetime of the object.
class OriginScope {
public:
    explicit OriginScope(const QString& origin) {
        EndpointConfig c;
        c.apiOrigin = origin;
        c.host = QStringLiteral("127.0.0.1");
        c.site = QStringLiteral("mivora.test");
        c.mediaOrigin = origin;
        Endpoints::setConfigForTesting(c);
    }
    ~OriginScope() { Endpoints::setConfigForTesting(std::nullopt); }
};

} // namespace qz::test
