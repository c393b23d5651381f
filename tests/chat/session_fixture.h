#pragma once
// HomeSessions of the seeded accounts over the in-process backend's real gateway, each shown by
// a fake view, with private stores and a fake clock.

#include <QHash>
#include <QTest>
#include <functional>
#include <memory>
#include <vector>

#include "../server/server_fixture.h"
#include "front/home_session.h"
#include "chat/home_store.h"
#include "front/home_view.h"
#include "clock.h"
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

class FakeView : public HomeView {
public:
    QString shownKey;
    QStringList toasts;
    bool answer = true;
    bool two = true;
    bool showing(const QString& key) const override { return !shownKey.isEmpty() && key == shownKey; }
    bool twoPanes() const override { return two; }
    void toast(const QString& text) override { toasts << text; }
    // What each question asked: "title|message".
    QStringList asked;
    QCoro::Task<bool> confirm(QString title, QString message, QString, bool) override {
        asked << title + u'|' + message;
        co_return answer;
    }

    // ---- messaging actions: the delete dialog's answer (none: cancelled) and what each dialog
    // offered ("question|first|second", "-" for an option not offered)
    std::optional<DeleteChoice> deleteAnswer;
    QStringList deleteAsked;
    QCoro::Task<std::optional<DeleteChoice>> askDeleteMessages(QString question, std::optional<QString> first,
                                                              std::optional<QString> second) override {
        deleteAsked << question + u'|' + first.value_or(QStringLiteral("-")) + u'|' + second.value_or(QStringLiteral("-"));
        co_return deleteAnswer;
    }
    // The forward picker: the picks it was shown, and the target with pickID (none when empty).
    QList<ForwardAsk> picks;
    QString pickID;
    QCoro::Task<std::optional<Thread>> pickForwardTarget(ForwardAsk pick) override {
        picks << pick;
        for (const Thread& t : pick.targets)
            if (!pickID.isEmpty() && t.id() == pickID) co_return t;
        co_return std::nullopt;
    }
    // Saving media: the answers in order (none: saved, "": cancelled), then saved; the URLs asked.
    QList<std::optional<QString>> saveAnswers;
    QStringList saved;
    QCoro::Task<std::optional<QString>> saveMedia(QString url, QString, QString) override {
        saved << url;
        co_return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
    }
};

struct Account {
    FakeView view;
    std::unique_ptr<HomeSession> session;
    QList<std::tuple<QString, QString, QString>> alerts;  // key, title, text
    QList<CallSignal> calls;
};

class SessionWorld {
public:
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    // The lifetime of the IM tokens sessionOf issues (-1: the server's default).
    qint64 tokenTtlMs = -1;

    ~SessionWorld() {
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
        a->session = std::make_unique<HomeSession>(sessionOf(email, platformID), &a->view);
        Account* raw = a.get();
        QObject::connect(raw->session.get(), &HomeSession::alertRaised, raw->session.get(),
                         [raw](const QString& k, const QString& t, const QString& x) { raw->alerts << std::make_tuple(k, t, x); });
        QObject::connect(raw->session.get(), &HomeSession::callSignal, raw->session.get(),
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
        clock->advance(1500);
        // On a busy machine the attempt may end after that step and start its 1.5 s then: the
        // clock moves on in small steps until the wait is over.
        for (int i = 0; i < 100 && !task.isReady(); ++i) {
            QTest::qWait(5);
            if (!task.isReady()) clock->advance(100);
        }
        await(std::move(task));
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
inline int sentWithToken(SessionWorld& w, const QString& token) {
    int n = 0;
    for (const dev::LoggedRequest& r : w.srv->requestLog())
        if (QString::fromUtf8(r.headers.value("token")) == token || r.query.queryItemValue(QStringLiteral("token")) == token) ++n;
    return n;
}

// Stores n texts of Alice's (to Bob, or to a group) in the backend, seqs 1..n; the conversation.
inline QString seedFromAlice(SessionWorld& w, int n, const QString& groupID = {}) {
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
