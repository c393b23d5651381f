#pragma once
// A view that records what the session asks of the screen around accounts (notices, confirms,
// page changes), and saved accounts for the seeded users.

#include <QStringList>
#include <optional>

#include "session_fixture.h"
#include "server/device_label.h"
#include "server/local_store.h"

namespace qz::test {

class RecordingView : public FakeView {
public:
    QStringList confirms;               // "title|message|action"
    QStringList notices;                // "title|message"
    QList<Session> homes;               // openHome, in order
    QStringList homeKeys;
    QList<bool> homeFresh;
    int signIns = 0;
    int roots = 0;
    int addPages = 0;
    std::optional<Session> added;

    QCoro::Task<bool> confirm(QString title, QString message, QString action, bool) override {
        confirms << title + u'|' + message + u'|' + action;
        co_return answer;
    }
    QCoro::Task<void> notice(QString title, QString message) override {
        notices << title + u'|' + message;
        co_return;
    }
    void openHome(const Session& session, const QString& openKey, bool fresh) override {
        homes << session;
        homeKeys << openKey;
        homeFresh << fresh;
    }
    void openSignIn() override { ++signIns; }
    QStringList endedSignIns;           // openSignInFor: "email|why"
    void openSignInFor(const QString& email, const QString& why) override { endedSignIns << email + u'|' + why; }
    QCoro::Task<std::optional<Session>> addAccountPage() override {
        ++addPages;
        co_return added;
    }
    void toRoot() override { ++roots; }
};

// Saves the seeded accounts in order; the first one is the active one.
inline void saveAccounts(dev::TestServer& srv, const QList<std::pair<const char*, const char*>>& emailsAndPasswords) {
    QList<std::pair<const char*, const char*>> order = emailsAndPasswords;
    if (!order.isEmpty()) order << order.first();
    for (const auto& [e, p] : order) {
        const QString email = QString::fromLatin1(e);
        SavedAccount a{.email = email, .password = QString::fromLatin1(p), .userID = srv.userID(email)};
        const std::optional<QString> refused = await(LocalStore::saveAccount(a));
        Q_UNUSED(refused);
    }
}

// The first n seeded accounts (Alice, Bob, Carol) with their passwords, in that order.
inline QList<std::pair<const char*, const char*>> seededAccounts(int n) {
    const QList<std::pair<const char*, const char*>> all{
        {dev::demo::kAlice, dev::demo::kAlicePassword}, {dev::demo::kBob, dev::demo::kBobPassword}, {dev::demo::kCarol, dev::demo::kCarolPassword}};
    return all.mid(0, n);
}

// This computer in the device tests: the ID the session gives its entry, and the name and system
// the entry is made of.
inline const QString kDevice = QStringLiteral("3f0c2a9e-desk-71b2");
inline void fakeThisComputer() {
    setDeviceInfoProviderForTesting([] { return DeviceInfo{QStringLiteral("Desk-7"), QStringLiteral("Debian GNU/Linux 12")}; });
}

// A desktop login device: first seen at `first`, last at `at` (`first` when 0), named by its ID
// unless a name is given.
inline LoginDevice loginDevice(const QString& id, qint64 first, qint64 at = 0, const QString& name = {}) {
    LoginDevice d;
    d.id = id;
    d.name = name.isEmpty() ? id : name;
    d.platform = 5;
    d.first = first;
    d.at = at ? at : first;
    return d;
}

// Alice's session shown by a recording view, with these accounts saved on this machine (the
// first one active).
struct SignedIn {
    SessionWorld w;
    RecordingView view;
    Account* alice = nullptr;
    HomeSession* s = nullptr;

    // tokenTtlMs: the lifetime of the account's IM token (-1 the server's default).
    explicit SignedIn(const QList<std::pair<const char*, const char*>>& saved, qint64 tokenTtlMs = -1) {
        saveAccounts(w.srv, saved);
        w.tokenTtlMs = tokenTtlMs;
        alice = &w.open(dev::demo::kAlice);
        s = alice->session.get();
        s->setView(&view);
    }
    // The first `saved` seeded accounts.
    explicit SignedIn(int saved, qint64 tokenTtlMs = -1) : SignedIn(seededAccounts(saved), tokenTtlMs) {}
};

inline QStringList savedEmails() {
    QStringList out;
    for (const SavedAccount& a : await(LocalStore::readAccounts())) out << a.email;
    return out;
}

} // namespace qz::test
