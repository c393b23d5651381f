// One pane: the list header's create-group and add-friend entries push their pages on the app's
// navigator; a created group opens sliding over the list, and a sent request toasts and closes.

#include <QLineEdit>
#include <QTest>

#include "base/l10n.h"
#include "chat/navigation.h"
#include "home/create_group_page.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct NarrowApp : NavApp {
    NarrowApp() : NavApp(420) {}
    bool pick(const QString& label) { return pickNewItem(*home, label); }
};

} // namespace

class NarrowPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void createGroupPushed() {
        NarrowApp app;
        QVERIFY(linkUp(*app.home));
        QVERIFY(!app.home->twoPanes());
        QVERIFY(app.pick(QStringLiteral("创建新群")));
        CreateGroupPage* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = qobject_cast<CreateGroupPage*>(app.nav.top())) != nullptr; }));
        QVERIFY(!app.home->homeSession()->nav().side);
        page->nameField()->setText(QStringLiteral("窄屏群"));
        saveGrab(&app.nav, QStringLiteral("create_group_narrow"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        HomeSession* s = app.home->homeSession();
        QVERIFY(waitUntil([&] { return app.nav.top() == app.home && s->model().activeKey && s->nav().chatShown; }));
        QVERIFY(s->model().activeKey->startsWith(QLatin1String("g:")));
    }

    void addFriendPushed() {
        NarrowApp app;
        QVERIFY(linkUp(*app.home));
        QVERIFY(app.pick(QStringLiteral("添加好友")));
        AddFriendPage* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = qobject_cast<AddFriendPage*>(app.nav.top())) != nullptr; }));
        QTest::keyClicks(page->idField(), QString::fromLatin1(demo::kCarolID));
        QTest::keyClick(page->idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->found().has_value(); }));
        saveGrab(&app.nav, QStringLiteral("add_friend_narrow"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.nav.top() == app.home; }));
        QCOMPARE(centerToastText(), QStringLiteral("已发送申请，对方同意后会出现在好友里"));
    }
};
QZ_TEST(NarrowPagesTest)

#include "narrow_pages_test.moc"
