// Sends a burst of texts from one account to a peer, as a second app would, against the backend
// at MIVORA_API_ORIGIN: signs in, opens a gateway link and sends them one after the other, each
// acknowledged before the next. With a group name it first makes a group of the two and sends
// into it. For a look at how another app counts what a burst leaves unread.
//
//   e2e_push_texts EMAIL PASSWORD PEER_ID COUNT [GROUP_NAME]   (exit status 0 once all were sent)

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

#include "base/detached_task.h"
#include "clock.h"
#include "gateway/im_gateway.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/social_api.h"

using namespace qz;

namespace {

QCoro::Task<void> push(QString email, QString password, QString peer, int count, QString groupName, int* status) {
    try {
        co_await LocalStore::adoptEnvironment();
        ChatApi api;
        const QString code = qEnvironmentVariable("MIVORA_E2E_CODE");
        const Session session = co_await api.login(email, password, code);
        SendTextOptions options;
        if (groupName.isEmpty()) {
            options.recvUserID = peer;
        } else {
            SocialApi social(session);
            QStringList members;
            members << peer;
            options.groupID = (co_await social.createGroup(members, groupName)).groupID;
        }
        ImGateway gateway(session);
        co_await gateway.connect();
        for (int i = 1; i <= count; ++i) {
            const QString text = QString::fromLatin1("burst %1").arg(i);
            co_await gateway.sendText(text, options);
            if (i % 500 == 0) std::fprintf(stderr, "e2e_push_texts: %d sent\n", i);
        }
        co_await gateway.close();
        *status = 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "e2e_push_texts: %s\n", e.what());
    }
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Mivora"));
    QCoreApplication::setOrganizationName(QStringLiteral("Mivora"));
    if (argc != 5 && argc != 6) {
        std::fprintf(stderr, "usage: e2e_push_texts EMAIL PASSWORD PEER_ID COUNT [GROUP_NAME]\n");
        return 2;
    }
    int status = 1;
    QTimer::singleShot(0, [&] {
        detachTask([](QString e, QString p, QString peer, int n, QString group, int* s) -> QCoro::Task<void> {
            co_await push(e, p, peer, n, group, s);
            QCoreApplication::quit();
        }(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                                        QString::fromLocal8Bit(argv[4]).toInt(), argc == 6 ? QString::fromLocal8Bit(argv[5]) : QString(),
                                        &status));
    });
    app.exec();
    return status;
}
