// The code row's countdown follows the device-wide code-send log, on the fake clock.

#include <QGuiApplication>
#include <QTest>
#include <QAbstractButton>
#include <QLineEdit>

#include "../server/server_fixture.h"
#include "accountviews/auth_verify_code.h"
#include "clock.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "account/mail_lang.h"

using namespace qz;
using namespace qz::test;

namespace {

QCoro::Task<void> nothing() { co_return; }
QCoro::Task<void> refuse() {
    if (LocalStore::codeHourCount() >= 0) throw std::runtime_error("refused");
    co_return;
}
// What a page's send action does when the local limiter refuses.
QCoro::Task<void> guardedNothing() {
    std::function<QCoro::Task<void>()> send = [] { return nothing(); };
    const QString email = QStringLiteral("someone@mivora.test");
    co_await sendVerifyCodeGuarded(email, send);
}

} // namespace

class AuthCodeRowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void showsTheWaitOfARequestMadeElsewhere() {
        StoreSandbox box;
        FakeClock clock;
        LocalStore::rememberCodeSend();
        clock.advance(20000);
        VerifyCodeRow row(QStringLiteral("code"), [] { return nothing(); });
        QCOMPARE(row.left(), 40);
        QCOMPARE(row.sendButton()->text(), QStringLiteral("40s"));
        QVERIFY(!row.sendButton()->isEnabled());
        clock.advance(39000);
        QCOMPARE(row.left(), 1);
        clock.advance(1000);
        QCOMPARE(row.left(), 0);
        QVERIFY(row.sendButton()->isEnabled());
        QCOMPARE(row.sendButton()->text(), L(QStringLiteral("发送验证码")));
    }

    void comingBackShowsTheWaitAtOnce() {
        StoreSandbox box;
        FakeClock clock;
        LocalStore::rememberCodeSend();
        VerifyCodeRow row(QStringLiteral("code"), [] { return nothing(); });
        QCOMPARE(row.left(), 60);
        // Time passes while the app is away, without a tick of the row.
        clock.setNow(clock.now() + 45500);
        emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QCOMPARE(row.left(), 15);
    }

    void sendOutcomes() {
        StoreSandbox box;
        FakeClock clock;
        {
            // A successful send that left nothing in the log still waits 60 s.
            VerifyCodeRow row(QStringLiteral("code"), [] { return nothing(); });
            row.show();
            QTest::mouseClick(row.sendButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !row.sending(); }));
            QCOMPARE(row.left(), 60);
            QVERIFY(!row.sendButton()->isEnabled());
        }
        {
            // A failure is absorbed; the button shows what the log holds (nothing here).
            VerifyCodeRow row(QStringLiteral("code"), [] { return refuse(); });
            row.show();
            QTest::mouseClick(row.sendButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !row.sending(); }));
            QCOMPARE(row.left(), 0);
            QVERIFY(row.sendButton()->isEnabled());
        }
        {
            // Ten requests in the hour, the last more than 60 s ago: refused, and still enabled.
            for (int i = 0; i < 10; ++i) {
                LocalStore::rememberCodeSend();
                clock.advance(61000);
            }
            VerifyCodeRow row(QStringLiteral("code"), [] { return guardedNothing(); });
            row.show();
            QVERIFY(row.sendButton()->isEnabled());
            QTest::mouseClick(row.sendButton(), Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !row.sending(); }));
            QCOMPARE(LocalStore::codeHourCount(), 10);
            QCOMPARE(row.left(), 0);
            QVERIFY(row.sendButton()->isEnabled());
        }
        {
            // The page's busy flag disables the button.
            VerifyCodeRow row(QStringLiteral("code"), [] { return nothing(); });
            row.setSendEnabled(false);
            QVERIFY(!row.sendButton()->isEnabled());
        }
    }

    void fieldTakesSixDigits() {
        StoreSandbox box;
        VerifyCodeRow row(QStringLiteral("code"), [] { return nothing(); });
        row.show();
        row.field()->setFocus();
        QTest::keyClicks(row.field(), QStringLiteral("12ab3 4"));
        QCOMPARE(row.code(), QStringLiteral("1234"));
        QTest::keyClicks(row.field(), QStringLiteral("5678"));
        QCOMPARE(row.code(), QStringLiteral("123456"));
    }
};

QZ_TEST(AuthCodeRowTest)

#include "auth_code_row_test.moc"
