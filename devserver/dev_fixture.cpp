/*
 * Runs a DevServer inside a test process and hands out tokens for its accounts directly. The
 * constructor settles the database path, builds the server and starts it, so a finished object is
 * already listening. The token methods first turn an e-mail into a user ID and throw when there is
 * no such account.
 */
#include "dev_fixture.h"

#include <stdexcept>

namespace qz::dev {

TestServer::TestServer(DevServerOptions options) {
    if (options.databasePath.isEmpty()) {
        if (!dir_.isValid()) throw std::runtime_error("cannot make a temporary folder for the test database");
        options.databasePath = dir_.filePath(QStringLiteral("devserver.sqlite"));
    }
    dbPath_ = options.databasePath;
    server_ = std::make_unique<DevServer>(options);
    if (!server_->start()) throw std::runtime_error(server_->errorString().toStdString());
}

// The server, and with it the open database, has to go before dir_ removes the temporary folder.
TestServer::~TestServer() { server_.reset(); }

QString TestServer::userID(const QString& email) const {
    const auto u = server_->users().byEmail(email);
    return u ? u->userID : QString();
}

QString TestServer::signInToken(const QString& email, int platformID, qint64 ttlMs) {
    const QString id = userID(email);
    if (id.isEmpty()) throw std::runtime_error("no account " + email.toStdString());
    if (ttlMs < 0) {
        const QString live = server_->tokens().newestIm(id, platformID);
        // The newest token is checked again before it is reused, since it may have expired or been
        // revoked; otherwise a new one is issued below.
        if (!live.isEmpty() && server_->checkToken(live, TokenKind::Im).ok()) return live;
    }
    return server_->issueToken(TokenKind::Im, id, platformID, ttlMs);
}

QString TestServer::newSignInToken(const QString& email, int platformID, qint64 ttlMs) {
    const QString id = userID(email);
    if (id.isEmpty()) throw std::runtime_error("no account " + email.toStdString());
    return server_->issueToken(TokenKind::Im, id, platformID, ttlMs);
}

QString TestServer::accountToken(const QString& email, int platformID, qint64 ttlMs) {
    const QString id = userID(email);
    if (id.isEmpty()) throw std::runtime_error("no account " + email.toStdString());
    return server_->issueToken(TokenKind::Account, id, platformID, ttlMs);
}

} // namespace qz::dev
