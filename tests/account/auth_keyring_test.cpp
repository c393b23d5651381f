// Signing in where the credential store cannot keep the account: the page says why and what to
// do (unlock or create the keyring, or start a keyring service), stays on the form, and nothing
// of the sign-in is left behind: no account in the list, no session record. With a store that
// fails on purpose, and with the real keychain on a private session bus where no keyring answers.

#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>

#include "auth_fixture.h"
#include "server/credential_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// A store whose every step fails with that cause (reads too, when asked).
class RefusingCredentialStore : public CredentialStore {
public:
    RefusingCredentialStore(CredentialError::Cause cause, bool reads) : cause_(cause), reads_(reads) {}
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (reads_) throw refusal();
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString secret) override {
        throw refusal();
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        throw refusal();
        co_return;
    }

private:
    CredentialError refusal() const { return CredentialError(QStringLiteral("refused for the test"), cause_); }
    CredentialError::Cause cause_;
    bool reads_;
};

void showIn(const QString& lang) { qzApplyLang(qzLangFromName(lang)); }

AuthPage* shownSignInForm(AuthBackend& b) {
    auto* page = b.show(new AuthPage(false));
    if (!waitUntil([&] { return !page->booting(); })) return nullptr;
    return page;
}

// Bob's sign-in typed and sent; true once the run ended.
bool signInBob(AuthBackend& b, AuthPage* page) {
    type(page->emailField(), QString::fromLatin1(demo::kBob));
    type(page->passwordField(), QString::fromLatin1(demo::kBobPassword));
    click(page->mainButton());
    answerTerms(b.window.get());
    return waitUntil([&] { return page->error().has_value() && !page->busy(); });
}

// Nothing of Bob's sign-in in the preferences store: no list entry, no session record.
void nothingOfBobKept(AuthBackend& b) {
    const QString accounts = b.box.prefs().getString(QStringLiteral("mivora.accounts")).value_or(QString());
    QVERIFY2(!accounts.contains(QLatin1String(demo::kBob)), qPrintable(accounts));
    QVERIFY(!b.box.prefs().contains(QStringLiteral("mivora.session.") + QString::fromLatin1(demo::kBob)));
}

// The configuration of a session bus with no service on it and none to start: no keyring
// answers there.
QString bareBusConfig(const QTemporaryDir& dir) {
    QFile config(dir.filePath(QStringLiteral("bus.conf")));
    if (!config.open(QIODevice::WriteOnly)) return {};
    config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\" "
                 "\"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n<busconfig><type>session</type>"
                 "<listen>unix:dir=" + dir.path().toUtf8() + "</listen><policy context=\"default\">"
                 "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/><allow own=\"*\"/>"
                 "</policy></busconfig>\n");
    return config.fileName();
}

} // namespace

class AuthKeyringTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { installAuthHooks(); }
    void cleanup() {
        qzApplyLang(QzLang::zh);
        ChatApi::resetUnsavedSessionNoticeForTesting();
    }

    // The store refuses the sign-in's secrets: the reason on the form, in each language, and no
    // toast that would speak of a sign-in kept for this run.
    void signInNotRemembered_data() {
        QTest::addColumn<QString>("lang");
        QTest::addColumn<int>("cause");
        QTest::addColumn<QString>("text");
        QTest::newRow("locked, zh") << "zh" << int(CredentialError::Cause::locked)
                                    << "钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录";
        QTest::newRow("no service, zh") << "zh" << int(CredentialError::Cause::noService)
                                        << "这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录";
        QTest::newRow("locked, en") << "en" << int(CredentialError::Cause::locked)
                                    << "The keyring is locked, so this computer can't remember your account. Unlock the keyring "
                                       "(or create one if you have none), then sign in again.";
    }
    void signInNotRemembered() {
        QFETCH(QString, lang);
        QFETCH(int, cause);
        QFETCH(QString, text);
        showIn(lang);
        AuthBackend b;
        QStringList toasts;
        ChatApi::setUnsavedSessionNotice([&toasts](const QString& t) { toasts << t; });
        CredentialStore::setInstance(std::make_unique<RefusingCredentialStore>(CredentialError::Cause(cause), false));
        AuthPage* page = shownSignInForm(b);
        QVERIFY(page);
        QVERIFY(signInBob(b, page));
        QCOMPARE(*page->error(), text);
        // Every line of it shows, once the page has laid itself out.
        auto* shown = page->findChild<QLabel*>(QStringLiteral("AuthNoticeText"));
        QVERIFY(shown);
        const bool whole = waitUntil(
            [&] { return shown->isVisible() && shown->text() == text && shown->height() >= shown->heightForWidth(shown->width()); });
        QVERIFY2(whole, qPrintable(QStringLiteral("%1 px for %2").arg(shown->height()).arg(shown->heightForWidth(shown->width()))));
        QCOMPARE(b.top(), static_cast<QWidget*>(page));
        QCOMPARE(page->emailField()->text(), QString::fromLatin1(demo::kBob));
        QCOMPARE(toasts, QStringList());
        nothingOfBobKept(b);
    }

    // A remembered account whose password the store no longer gives: the form says why at once.
    void rememberedAccountOutOfReach() {
        AuthBackend b;
        SavedAccount bob;
        bob.email = QString::fromLatin1(demo::kBob);
        bob.password = QString::fromLatin1(demo::kBobPassword);
        QCOMPARE(await(LocalStore::saveAccount(bob)), std::optional<QString>());
        LocalStore::resetForTesting();  // the passwords known in memory go, as in a new run
        CredentialStore::setInstance(std::make_unique<RefusingCredentialStore>(CredentialError::Cause::locked, true));
        AuthPage* page = shownSignInForm(b);
        QVERIFY(page);
        QCOMPARE(page->error(), CredentialError(QString()).userText());
        QVERIFY(!page->busy());
    }

    // The real keychain on a session bus where no keyring service answers: the program runs this
    // case again on such a bus of its own (the bus library ends a process whose session bus goes
    // away, so the bus must outlive it).
    void realKeychainWithoutKeyring() {
        if (qEnvironmentVariableIsEmpty("MIVORA_TEST_BARE_BUS")) {
            QTemporaryDir dir;
            const QString config = bareBusConfig(dir);
            QVERIFY(!config.isEmpty());
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MIVORA_TEST_BARE_BUS"), QStringLiteral("1"));
            child.setProcessEnvironment(env);
            child.setProcessChannelMode(QProcess::MergedChannels);
            child.start(QStringLiteral("dbus-run-session"),
                        {QStringLiteral("--config-file=") + config, QStringLiteral("--"), QCoreApplication::applicationFilePath(),
                         QStringLiteral("AuthKeyringTest"), QStringLiteral("realKeychainWithoutKeyring")});
            QVERIFY(child.waitForFinished(180000));
            const QByteArray output = child.readAll();
            QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, output.constData());
            QVERIFY2(output.contains("PASS   : AuthKeyringTest::realKeychainWithoutKeyring()"), output.constData());
            return;
        }
        AuthBackend b(false);
        AuthPage* page = shownSignInForm(b);
        QVERIFY(page);
        QVERIFY(signInBob(b, page));
        QCOMPARE(*page->error(), CredentialError(QString(), CredentialError::Cause::noService).userText());
        QCOMPARE(b.top(), static_cast<QWidget*>(page));
        nothingOfBobKept(b);
    }
};

QZ_TEST(AuthKeyringTest)
#include "auth_keyring_test.moc"
