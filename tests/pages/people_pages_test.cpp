// The stand-ins the shell registers for pages later parts provide, pushed by route name on a
// navigator and driven with clicks: the auto-delete page picks only a different period and only
// when editable.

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

class PageStandInsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        installPageStandIns();
    }

    void autoDeletePage_data() {
        QTest::addColumn<bool>("editable");
        QTest::addColumn<int>("tapped");
        QTest::addColumn<int>("picked");   // -1 none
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
        nav.QWidget::show();
        int got = -1;
        AutoDeleteArgs args;
        args.days = 7;
        args.editable = editable;
        args.onPick = [&got](int d) { got = d; };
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
};
QZ_TEST(PageStandInsTest)

#include "page_standins_test.moc"
