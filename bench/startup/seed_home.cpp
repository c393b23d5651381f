// Makes the remembered account of the start-up benchmark's home case in the profile its
// environment names (HOME and the XDG folders): the demo user signed in against the backend at
// MIVORA_API_ORIGIN, its session tokens and password in the credential store (a Secret Service
// on the session bus), the account saved as the active one, and its box holding 200 chats of 80
// messages, written as the app writes it. The next start of the app resumes that session and
// opens its home page. CHATS (200 by default) sets how many chats the box holds; with 0 nothing is
// stored beyond what the backend's demo data gives the account.
//
//   startup_seed_home EMAIL PASSWORD [CHATS]      (exit status 0 once everything is stored)

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "account/app_update.h"
#include "account/terms_gate.h"
#include "base/detached_task.h"
#include "chat/read_marks.h"
#include "front/home_session.h"
#include "chat/home_store.h"
#include "chat/model_edit.h"
#include "clock.h"
#include "home_box_fixture.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

constexpr int kSeedChats = 200;
constexpr int kSeedKept = 80;
QCoro::Task<void> seedAccount(QString email, QString password, int chats, int* status) {
    try {
        // As the app does first at every start: a store of another environment would be wiped.
        co_await LocalStore::adoptEnvironment();
        ChatApi api;
        // Signing in stores the session: its tokens in the credential store, the rest in the prefs.
        const Session session = co_await api.login(email, password);
        SavedAccount account{.email = email, .password = password, .userID = session.userID};
        // A remembered user has agreed to the backend's current terms, else the gate stands first.
        const std::optional<Json> versions = co_await fetchVersionDocument();
        if (!versions) {
            std::fprintf(stderr, "startup_seed_home: the backend's version document did not come\n");
            co_return;
        }
        LocalStore::saveTermsAccepted(TermsGate::termsVersionOf(*versions), Clock::now());
        const std::optional<QString> refused = co_await LocalStore::saveAccount(account);
        if (refused) {
            std::fprintf(stderr, "startup_seed_home: the account was not saved: %s\n", qPrintable(*refused));
            co_return;
        }
        bench_box::QuietHomeView view;
        auto home = std::make_unique<HomeSession>(session, &view);
        co_await home->store().restoreLocal();
        // With no chats, the account as the backend's demo data alone makes it.
        if (chats > 0) {
            ThreadMap map;
            for (int c = 0; c < chats; ++c) {
                Thread t(bench_box::peerOf(c), false, QStringLiteral("聊天 %1").arg(c));
                for (int n = 0; n < kSeedKept; ++n) t.mutableMessages() << bench_box::plainMessage(session.userID, QStringLiteral("seed"), c, n);
                ReadMarks::takeCount(t, t.unread(), kSeedKept);
                map.put(std::move(t));
            }
            home->setState([&] { ModelEdit::model(*home).replaceThreads(map); });
            home->remember();
            QCoreApplication::sendPostedEvents();
        }
        home.reset();
        if (!PrefsStore::instance().flush(60000)) {
            std::fprintf(stderr, "startup_seed_home: the store was not written in time\n");
            co_return;
        }
        *status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_seed_home: %s\n", e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The app's names: its prefs store and credential entries are found under them.
    QCoreApplication::setApplicationName(QStringLiteral("Mivora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Mivora"));
    if (argc == 2 && QByteArray(argv[1]) == "--check") {
        int found = 1;
        QTimer::singleShot(0, [&] {
            detachTask([](int* f) -> QCoro::Task<void> {
                try {
                    const std::optional<SavedLogin> login = co_await LocalStore::readLogin();
                    std::fprintf(stderr, "remembered: %s\n", login ? qPrintable(login->email) : "(none)");
                    if (login) *f = 0;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "startup_seed_home: %s\n", e.what());
                }
                QCoreApplication::quit();
            }(&found));
        });
        app.exec();
        return found;
    }
    bool chatsOk = argc == 3;
    const int chats = argc == 4 ? QByteArray(argv[3]).toInt(&chatsOk) : kSeedChats;
    if ((argc != 3 && argc != 4) || !chatsOk || chats < 0) {
        std::fprintf(stderr, "usage: startup_seed_home EMAIL PASSWORD [CHATS]\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        detachTask([](QString e, QString p, int n, int* s) -> QCoro::Task<void> {
            co_await seedAccount(e, p, n, s);
            QCoreApplication::quit();
        }(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), chats, &status));
    });
    app.exec();
    return status;
}
