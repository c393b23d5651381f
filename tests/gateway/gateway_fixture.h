/*
 * Runs one in-process server beside a fake clock and points the app's endpoint configuration at
 * that server. Gateways made here sign in as users of it and are kept in a list until the end. The
 * configuration is set through static calls and would outlive the object, so the destructor clears
 * it.
 */
#pragma once
// A fake clock, the in-process backend and the app's endpoints pointed at it, for the gateway's
// tests over real sockets.

#include <QTcpServer>
#include <QTest>
#include <QWebSocket>
#include <memory>

#include "clock.h"
#include "connect_wait.h"
#include "dev_fixture.h"
#include "gateway/im_gateway.h"
#include "im_gateway.h"
#include "im_store.h"
#include "qz_test.h"
#include "server/endpoints.h"

namespace qz::test {

struct GatewayWorld {
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    std::unique_ptr<dev::TestServer> srv = std::make_unique<dev::TestServer>();
    QList<ImGateway*> gateways;

    GatewayWorld() { pointAt(srv->origin()); }
    ~GatewayWorld() {
        // Gateways go first, while the server, endpoints and clock still exist. A throw from
        // close() must not leave the destructor, which would end the process, nor skip the delete.
        for (ImGateway* g : gateways) {
            try {
                await(g->close());
            } catch (...) {
            }
            delete g;
        }
        Endpoints::setConfigForTesting(std::nullopt);
        srv.reset();
        clock.reset();
    }

    static void pointAt(const QString& origin) {
        EndpointConfig c = Endpoints::builtInConfig();
        c.apiOrigin = origin;
        Endpoints::setConfigForTesting(c);
    }
    // An origin where nothing listens: every attempt is refused at once.
    static QString deadOrigin() {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        // Read before close(): a server that no longer listens reports port 0.
        const quint16 port = probe.serverPort();
        probe.close();
        return QStringLiteral("http://127.0.0.1:%1").arg(port);
    }

    dev::ImGatewayHub& hub() { return dev::ImGatewayHub::of(srv->server()); }
    dev::ImStore& store() { return dev::ImStore::of(srv->server()); }

    // An empty token means a fresh sign-in on the server; any other is used unchanged. The world
    // deletes the gateway, so callers must not.
    ImGateway* gateway(const char* email, const QString& token = {}) {
        Session s;
        s.userID = srv->userID(QString::fromUtf8(email));
        s.token = token.isEmpty() ? srv->signInToken(QString::fromUtf8(email)) : token;
        s.email = QString::fromUtf8(email);
        auto* g = new ImGateway(s);
        gateways << g;
        return g;
    }

    // connect(): one attempt, then the 1.5 s that it waits on the clock.
    bool connectNow(ImGateway* g) {
        auto task = g->connect();
        if (!waitUntil([g] { return g->isAlive(); })) return false;
        finishConnect(*clock, task);
        return true;
    }

    int framesOf(int req) const {
        int n = 0;
        // Frames without an integer reqIdentifier are passed over.
        for (const auto& f : const_cast<GatewayWorld*>(this)->hub().receivedFrames())
            if (auto it = f.find("reqIdentifier"); it != f.end() && it->is_number_integer() && it->get<int>() == req) ++n;
        return n;
    }
};

} // namespace qz::test
