#pragma once
// What the session suites of the data side and of the view-facing side share: seeded accounts as
// sessions over the in-process backend's real gateway, with private stores and a fake clock. Each
// suite names its Account (the session it drives and what stands in for the screen); its
// session_fixture.h makes SessionWorld of it.

#include <QTest>
#include <functional>
#include <memory>
#include <tuple>
#include <vector>

#include "../server/server_fixture.h"
#include "chat/call_signal.h"
#include "chat/chat_core.h"
#include "chat/home_store.h"
#include "clock.h"
#include "connect_wait.h"
#include "dev_fixture.h"
#include "im_store.h"
#include "qz_test.h"

namespace qz::test {

// Moves the fake clock in steps until done (time-outs, delayed acknowledgements, pulls). Where
// the timer a step should fire may still be unarmed (a resume queued for a later turn, a slow
// machine), a later step fires it: one big step could pass it by for good.
inline bool driveUntil(FakeClock& clock, const std::function<bool()>& done, qint64 stepMs = 250, int steps = 400) {
    for (int i = 0; i < steps; ++i) {
        if (done()) return true;
        clock.advance(stepMs);
        QTest::qWait(2);
    }
    return done();
}

// Account: has view, session (made by Account::makeSession(Session, Account&)), alerts and calls.
template <class Account>
class BasicSessionWorld {
public:
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    // The lifetime of the IM tokens sessionOf issues (-1: the server's default).
    qint64 tokenTtlMs = -1;

    ~BasicSessionWorld() {
        for (auto& a : accounts_) closeSession(*a);
        accounts_.clear();
    }

    Session sessionOf(const char* email, int platformID = 5) {
        const QString e = QString::fromLatin1(email);
        return Session{srv.userID(e), srv.signInToken(e, platformID, tokenTtlMs), {}, e};
    }

    // A session of the account, its box read (not connected); signed in on that platform.
    Account& open(const char* email, bool restore = true, int platformID = 5) {
        auto a = std::make_unique<Account>();
        a->session = Account::makeSession(sessionOf(email, platformID), *a);
        Account* raw = a.get();
        QObject::connect(raw->session.get(), &ChatCore::alertRaised, raw->session.get(),
                         [raw](const QString& k, const QString& t, const QString& x) { raw->alerts << std::make_tuple(k, t, x); });
        QObject::connect(raw->session.get(), &ChatCore::callSignal, raw->session.get(),
                         [raw](const CallSignal& s, const QString&, const QString&) { raw->calls << s; });
        if (restore) await(raw->session->store().restoreLocal());
        accounts_.push_back(std::move(a));
        return *raw;
    }

    // Connected: one attempt, then the 1.5 s connect() waits on the clock.
    bool connect(Account& a) {
        ImGateway& g = a.session->gateway();
        auto task = g.connect();
        if (!waitUntil([&g] { return g.isAlive(); })) return false;
        finishConnect(*clock, task);
        return true;
    }

    void closeSession(Account& a) {
        if (!a.session) return;
        try {
            await(a.session->close());
        } catch (...) {
        }
        // Sends the close ended resume in the next turns and finish before the session goes, as in
        // the app, where a closed session is deleted later.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        a.session.reset();
    }

    int requestsTo(const char* path) { return int(srv->requestsTo(QString::fromLatin1(path)).size()); }

private:
    std::vector<std::unique_ptr<Account>> accounts_;
};

// Requests and gateway handshakes the backend got with the token.
template <class World>
int sentWithToken(World& w, const QString& token) {
    int n = 0;
    for (const dev::LoggedRequest& r : w.srv->requestLog())
        if (QString::fromUtf8(r.headers.value("token")) == token || r.query.queryItemValue(QStringLiteral("token")) == token) ++n;
    return n;
}

// Stores n texts of Alice's (to Bob, or to a group) in the backend, seqs 1..n; the conversation.
template <class World>
QString seedFromAlice(World& w, int n, const QString& groupID = {}) {
    const QString alice = QString::fromLatin1(dev::demo::kAliceID);
    const QString bob = QString::fromLatin1(dev::demo::kBobID);
    dev::ImStore& store = dev::ImStore::of(w.srv.server());
    for (int i = 1; i <= n; ++i) {
        dev::MsgData m;
        m.sendID = alice;
        m.recvID = groupID.isEmpty() ? bob : QString();
        m.groupID = groupID;
        m.clientMsgID = QStringLiteral("seed-%1").arg(i);
        m.senderPlatformID = 5;
        m.sessionType = groupID.isEmpty() ? 1 : 3;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QStringLiteral("{\"content\":\"t%1\"}").arg(i).toUtf8();
        m.sendTime = 1700000000000LL + i;
        store.send(m);
    }
    return groupID.isEmpty() ? dev::ImStore::singleConversationID(alice, bob) : dev::ImStore::groupConversationID(groupID);
}

} // namespace qz::test
