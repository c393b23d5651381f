#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/credential_store.h"
#include "server/local_store.h"
#include "server_fixture.h"

using namespace qz;

// Against the desktop's real Secret Service (the test session runs an unlocked keyring).
class KeychainTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void roundTrip() {
        KeychainStore store(QStringLiteral("MivoraTest"));
        const QString key = QStringLiteral("round-trip@x.test");
        QZ_AWAIT(store.write(key, QString::fromUtf8("pässwörd 密码")));
        QCOMPARE(QZ_AWAIT(store.read(key)), std::optional<QString>(QString::fromUtf8("pässwörd 密码")));
        QZ_AWAIT(store.write(key, QStringLiteral("second")));
        QCOMPARE(QZ_AWAIT(store.read(key)), std::optional<QString>(QStringLiteral("second")));
        QZ_AWAIT(store.remove(key));
        QCOMPARE(QZ_AWAIT(store.read(key)), std::nullopt);
        QZ_AWAIT(store.remove(key));  // removing again is no error
    }

    // A saved account and its session survive a restart through the real keychain only.
    void savedAccountThroughKeychain() {
        qz::test::StoreSandbox box(false);
        SavedAccount a;
        a.email = QStringLiteral("kc@x.test");
        a.password = QStringLiteral("kc-secret");
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(a)), std::nullopt);
        QZ_AWAIT(LocalStore::saveSession("kc@x.test", "chat", "im", "qs", "u1"));
        box.reopen();
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].password, QStringLiteral("kc-secret"));
        QCOMPARE(QZ_AWAIT(LocalStore::readSession("kc@x.test"))->imToken, QStringLiteral("im"));
        QZ_AWAIT(LocalStore::forgetEverything());
        QCOMPARE(QZ_AWAIT(KeychainStore(QStringLiteral("MivoraTest")).read("kc@x.test")), std::nullopt);
        QCOMPARE(QZ_AWAIT(KeychainStore(QStringLiteral("MivoraTest")).read(LocalStore::sessionKey("kc@x.test"))), std::nullopt);
    }

    // The saved password is read ahead of the silent sign-in, which then needs the store no more.
    void loginReadAhead() {
        qz::test::StoreSandbox box(false);
        SavedAccount a;
        a.email = QStringLiteral("ahead@x.test");
        a.password = QStringLiteral("ahead-secret");
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(a)), std::nullopt);
        box.reopen();  // a new process: nothing read yet
        QZ_AWAIT(LocalStore::readLoginAhead());
        CredentialStore::setInstance(std::make_unique<MemoryCredentialStore>());  // empty from here on
        const auto login = QZ_AWAIT(LocalStore::readLogin());
        CredentialStore::setInstance(std::make_unique<KeychainStore>(QStringLiteral("MivoraTest")));
        QZ_AWAIT(LocalStore::forgetEverything());
        QVERIFY(login);
        QCOMPARE(login->email, a.email);
        QCOMPARE(login->password, a.password);
    }
};

QZ_TEST(KeychainTest)
#include "keychain_test.moc"
