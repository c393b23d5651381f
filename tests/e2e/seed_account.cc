// Makes a remembered account in the profile its environment names (HOME and the XDG folders), as
// the two-app test needs before it starts an app: the user signed in against the backend at
// MIVORA_API_ORIGIN, its session in the credential store (a Secret Service on the session bus),
// the backend's terms agreed, the account saved as the active one, and a direct chat with the
// peer in its list. The next start of the app opens that home page.
//
//   e2e_seed_account EMAIL PASSWORD PEER_ID PEER_NAME      (exit status 0 once everything is stored)
//
// MIVORA_E2E_CODE, when set, is the e-mail code for signing in on a new device.
// MIVORA_E2E_LEFT_GROUPS, when set, lists group IDs (comma-separated) the account left from this
// computer before.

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
#include "front/home_view.h"
#include "clock.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

class SeedView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

QCoro::Task<void> seed(QString email, QString password, QString peer, QString peerName, int* status) {
    try {
        co_await LocalStore::adoptEnvironment();
        ChatApi api;
        // A computer the account has not signed in on before needs the e-mailed code.
        const QString code = qEnvironmentVariable("MIVORA_E2E_CODE");
        const Session session = co_await api.login(email, password, code);
        SavedAccount account{.email = email, .password = password, .userID = session.userID};
        const std::optional<Json> versions = co_await fetchVersionDocument();
        if (!versions) {
            std::fprintf(stderr, "e2e_seed_account: the backend's version document did not come\n");
            co_return;
        }
        // The texts the test looks for are the Chinese ones, whatever the machine's language;
        // MIVORA_E2E_LANG picks another for a look at the screens.
        const QString lang = qEnvironmentVariable("MIVORA_E2E_LANG", QStringLiteral("zh"));
        LocalStore::saveLang(lang);
        LocalStore::saveTermsAccepted(TermsGate::termsVersionOf(*versions), Clock::now());
        const std::optional<QString> refused = co_await LocalStore::saveAccount(account);
        if (refused) {
            std::fprintf(stderr, "e2e_seed_account: the account was not saved: %s\n", qPrintable(*refused));
            co_return;
        }
        const QStringList left = qEnvironmentVariable("MIVORA_E2E_LEFT_GROUPS").split(u',', Qt::SkipEmptyParts);
        if (!left.isEmpty()) LocalStore::saveLeftGroups(session.userID, left);
        SeedView view;
        auto home = std::make_unique<HomeSession>(session, &view);
        co_await home->store().restoreLocal();
        Thread chat(peer, false, peerName);
        TextMessageFields f;
        f.clientMsgID = QStringLiteral("seed-hello");
        f.sendID = session.userID;
        f.recvID = peer;
        f.text = QStringLiteral("hi");
        f.sendTime = Clock::now() - 60000;
        f.seq = 1;
        chat.mutableMessages() << TextMessage(f);
        ReadMarks::takeCount(chat, chat.unread(), 1);
        home->setState([&] { ModelEdit::model(*home).putThread(std::move(chat)); });
        home->remember();
        QCoreApplication::sendPostedEvents();
        home.reset();
        if (!PrefsStore::instance().flush(30000)) {
            std::fprintf(stderr, "e2e_seed_account: the box was not written in time\n");
            co_return;
        }
        *status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_seed_account: %s\n", e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // The app's names: its prefs store and credential entries are found under them.
    QCoreApplication::setApplicationName(QStringLiteral("Mivora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Mivora"));
    if (argc != 5) {
        std::fprintf(stderr, "usage: e2e_seed_account EMAIL PASSWORD PEER_ID PEER_NAME\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        detachTask([](QString e, QString p, QString peer, QString name, int* s) -> QCoro::Task<void> {
            co_await seed(e, p, peer, name, s);
            QCoreApplication::quit();
        }(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                        QString::fromLocal8Bit(argv[4]), &status));
    });
    app.exec();
    return status;
}
