// The stand-ins the shell registers for pages later parts provide, pushed by route name on a
// navigator and driven with clicks: the auto-delete page picks only a different period and only
// when editable.

#include <QLineEdit>
#include <QTest>

#include "base/l10n.h"
#include "chat/group_pages.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "shell/page_standins.h"
#include "qz_test.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

using namespace qz;
using namespace qz::test;

namespace {

// The code is taken by value, so the coroutine frame holds its own copy and does not depend on the
// caller's string. The answer echoes the code to show what was looked up.
QCoro::Task<QString> ownerOf(QString code) { co_return QStringLiteral("owner-of-") + code; }

} // namespace

class PageStandInsTest : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. QzRoutes::make below relies on the routes registered here.
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        installPageStandIns();
    }

    void autoDeletePage_data() {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<int>("picked");   // -1 none
        // The current period is 7 in each row, so tapping 30 reports 30, while tapping 7 again
        // reports nothing and leaves -1.
        QTest::newRow("another period") << true << 30 << 30;
        QTest::newRow("the current one") << true << 7 << -1;
        QTest::newRow("read-only") << false << 30 << -1;
    }
    void autoDeletePage() {
        QFETCH(bool, editable);
        QFETCH(int, tapped);
        QFETCH(int, picked);
        QzNavigator nav;
        nav.resize(420, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        // The qualified call picks QWidget's show even if the navigator declares a member of that
        // name.
        nav.QWidget::show();
        int got = -1;
        AutoDeleteArgs args;
        args.days = 7;
        args.editable = editable;
        // Captures a local by reference, so the callback must not run after this function returns.
        // The result is compared right after the click, so onPick has to be called within it.
        args.onPick = [&got](int d) { got = d; };
        // std::any gives its content back only as the exact type stored, so the argument has to be
        // an AutoDeleteArgs itself.
        QWidget* page = QzRoutes::make(routes::kAutoDelete, std::any(args));
        QVERIFY(page);
        nav.push(page, routes::kAutoDelete);
        // "1 周" is offered only while it is the current value; no clear entry without a callback.
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("AutoDelete7")));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("AutoDeleteClear")));
        saveGrab(&nav, QStringLiteral("auto_delete_%1").arg(editable ? u"editable" : u"readonly"));
        QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("AutoDelete%1").arg(tapped)), Qt::LeftButton);
        QCOMPARE(got, picked);
    }

    // The scan page's stand-in reads a pasted code as the scanner would answer it.
    void scanPage_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // The links come from the product's own helpers, so the rows follow a change of link
        // format; only the answers are spelled out.
        QTest::newRow("group link") << qzGroupLinkOf(QStringLiteral("abcdefghijk")) << "group:abcdefghijk";
        QTest::newRow("channel link") << qzChannelLinkOf(QStringLiteral("abcdefghijk")) << "join:abcdefghijk";
        QTest::newRow("user code") << "mivora:u:1000000002" << "1000000002";
        // The only row that needs cardOwner: the code after "c=" is passed to it, and its reply
        // becomes the result.
        QTest::newRow("contact card") << "mivora://open?c=card_code-0001" << "owner-of-card_code-0001";
    }
    void scanPage() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QzNavigator nav;
        nav.resize(420, 600);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        ScanArgs args;
        args.cardOwner = [](QString code) { return ownerOf(code); };
        QWidget* page = QzRoutes::make(routes::kScan, std::any(args));
        QVERIFY(page);
        const QString name = routes::kScan;
        // The pending result is taken before typing, since Return makes the page answer; await
        // below then waits for that answer.
        auto shown = nav.push(page, name);
        auto* field = page->findChild<QLineEdit*>(QStringLiteral("ScanText"));
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(await(std::move(shown)), Value(result));
    }
};
QZ_TEST(PageStandInsTest)

#include "page_standins_test.moc"
