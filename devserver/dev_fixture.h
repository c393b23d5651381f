#pragma once
// The backend started in-process for a test: a free port (or the one the options name, where the
// app already looks), a fresh database in a temporary folder, the demo accounts of the seed. Link
// mivora_devserver and build one per test (or per test class).
//
//   qz::dev::TestServer srv;
//   const QString token = srv.signInToken(qz::dev::demo::kAlice);   // an IM token, platform 5
//   srv->setFault("/api/msg/", qz::dev::Fault::dropConnection().oneShot());
//   ... srv.origin() ... srv->requestLog() ...

#include <QString>
#include <QTemporaryDir>
#include <memory>

#include "dev_server.h"

namespace qz::dev {

namespace demo {
// The seeded demo accounts (alice and bob are friends; carol is a stranger to both).
inline constexpr const char* kAlice = "alice@mivora.test";
inline constexpr const char* kAlicePassword = "alice123";
inline constexpr const char* kAliceID = "1000000001";
inline constexpr const char* kBob = "bob@mivora.test";
inline constexpr const char* kBobPassword = "bob12345";
inline constexpr const char* kBobID = "1000000002";
inline constexpr const char* kCarol = "carol@mivora.test";
inline constexpr const char* kCarolPassword = "carol123";
inline constexpr const char* kCarolID = "1000000003";
} // namespace demo

class TestServer {
public:
    // Starts listening at once; throws std::runtime_error when it cannot.
    explicit TestServer(DevServerOptions options = {});
    ~TestServer();

    DevServer& server() { return *server_; }
    DevServer* operator->() { return server_.get(); }

    QString origin() const { return server_->origin(); }
    QString wsOrigin() const { return server_->wsOrigin(); }
    QString databasePath() const { return dbPath_; }

    // The user ID of an account by e-mail ("" when there is none).
    QString userID(const QString& email) const;
    // The account's IM token on the platform, without the account API: the newest one issued
    // while it is live (one sign-in per platform: a second would kick the first), else a new one.
    // A lifetime given always makes a new one.
    QString signInToken(const QString& email, int platformID = 5, qint64 ttlMs = -1);
    // A new sign-in of the account on the platform (another computer): a new IM token, which kicks
    // the earlier ones of the platform.
    QString newSignInToken(const QString& email, int platformID = 5, qint64 ttlMs = -1);
    // A fresh account-API token for the account.
    QString accountToken(const QString& email, int platformID = 5, qint64 ttlMs = -1);

private:
    QTemporaryDir dir_;
    QString dbPath_;
    std::unique_ptr<DevServer> server_;
};

} // namespace qz::dev
