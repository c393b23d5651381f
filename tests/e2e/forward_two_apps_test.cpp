// Two whole apps in two languages: what a forward says of its origin reaches the other reader in
// the reader's language, not in the sender's.

#include <QJsonArray>

#include "two_apps.h"

using namespace qz;
using namespace qz::test;
using namespace qz::test::two_apps;

class ForwardTwoAppsTest : public TwoAppsCase {
    Q_OBJECT
private slots:

    // Alice reads the app in English and forwards an official announcement to Bob, who reads it
    // in Chinese: his copy names its origin "转发自 官方公告" with "查看详情", never the English
    // words Alice's screen showed.
    void forwardedAnnouncementReadsInTheReadersLanguage() {
        TwoPrograms apps;
        apps.alice.extraEnv.insert(QStringLiteral("MIVORA_E2E_LANG"), QStringLiteral("en"));
        apps.start(dir_);
        if (!apps.ready) return;
        App& alice = apps.alice;
        App& bob = apps.bob;
        const QString announceKey = QStringLiteral("u:mivora-official");
        const auto messagesOf = [](const App& app) { return app.ask(QStringLiteral("messages"))["messages"].toArray(); };

        QVERIFY2(alice.clickWhenShown(QStringLiteral("chat ") + announceKey, 40000), qPrintable(alice.log()));
        QString post;
        QVERIFY2(waitUntil([&] {
            if (alice.state()["chat"].toString() != announceKey) return false;
            const QJsonArray shown = messagesOf(alice);
            if (shown.isEmpty()) return false;
            post = shown.last().toObject()["id"].toString();
            return !post.isEmpty();
        }, 20000), qPrintable(alice.log()));

        // The post's menu, its "Forward", Bob in the picker and the picker's own "Forward".
        QVERIFY(alice.rightClick(alice.whenShown(QStringLiteral("message ") + post)));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("menu Forward")), qPrintable(alice.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("pick Bob")), qPrintable(alice.log()));
        QVERIFY2(alice.clickWhenShown(QStringLiteral("text Forward")), qPrintable(alice.log()));

        QVERIFY2(bob.clickWhenShown(QStringLiteral("chat ") + kAliceKey, 30000), qPrintable(bob.log()));
        QJsonObject copy;
        QVERIFY2(waitUntil([&] {
            if (bob.state()["chat"].toString() != kAliceKey) return false;
            for (const QJsonValue v : messagesOf(bob))
                if (!v.toObject()["quote"].toString().isEmpty()) copy = v.toObject();
            return !copy.isEmpty();
        }, 30000), qPrintable(QJsonDocument(messagesOf(bob)).toJson() + bob.log()));
        bob.keepGrab(QStringLiteral("two-apps-forward-bob"));
        const QString quote = copy["quote"].toString();
        QVERIFY2(quote.endsWith(QStringLiteral("转发自 官方公告")), qPrintable(quote));
        QCOMPARE(copy["stamp"].toString(), QStringLiteral("查看详情"));
    }
};

QZ_TEST(ForwardTwoAppsTest)
#include "forward_two_apps_test.moc"
