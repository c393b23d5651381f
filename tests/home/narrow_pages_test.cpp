// One pane: the list header's create-group and add-friend entries push their pages on the app's
// navigator; a created group opens sliding over the list, and a sent request toasts and closes.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/model_edit.h"
#include "front/navigation.h"
#include "front/side_pages.h"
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
        QVERIFY(!app.home->homeSession()->nav().side());
        page->nameField()->setText(QStringLiteral("窄屏群"));
        saveGrab(&app.nav, QStringLiteral("create_group_narrow"));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        HomeSession* s = app.home->homeSession();
        QVERIFY(waitUntil([&] { return app.nav.top() == app.home && s->model().activeKey() && s->nav().chatShown(); }));
        QVERIFY(s->model().activeKey()->startsWith(QLatin1String("g:")));
    }

    void addFriendPushed() {
        NarrowApp app;
        QVERIFY(linkUp(*app.home));
        app.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.nav));
        QVERIFY(app.pick(QStringLiteral("添加好友")));
        AddFriendPage* page = nullptr;
        QVERIFY(waitUntil([&] { return (page = qobject_cast<AddFriendPage*>(app.nav.top())) != nullptr; }));
        // The ID field takes the keys typed as the page opens.
        QVERIFY(waitUntil([&] { return QApplication::focusWidget() == page->idField(); }));
        QTest::keyClicks(QApplication::focusWidget(), QString::fromLatin1(demo::kCarolID));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->found().has_value(); }));
        saveGrab(&app.nav, QStringLiteral("add_friend_narrow"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.nav.top() == app.home; }));
        // The page's result is handed on as its pop ends, which may be a turn after the top changed.
        const QString sent = QStringLiteral("已发送申请，对方同意后会出现在好友里");
        QVERIFY2(waitUntil([&] { return centerToastText() == sent; }), qPrintable(centerToastText()));
    }

    // A chat's info page pushed over the one-pane window moves to the right pane when the window
    // widens, beside the list, as if it had been opened there; it closes there as such a page does.
    void infoPageMovesAsideWhenWidened() {
        NarrowApp app;
        QVERIFY(linkUp(*app.home));
        const QString bob = QString::fromLatin1(demo::kBobID);
        QVERIFY(waitUntil([&] { return app.s->isFriend(bob); }));
        const QString key = HomeSession::key(bob, false);
        app.s->setState([&] { ModelEdit::model(*app.s).putThread(Thread(bob, false, QStringLiteral("Bob"))); });
        QVERIFY(app.home->openChat(key));
        detachTask(app.s->sidePages().openInfo(*app.s->model().thread(key)));
        QWidget* info = nullptr;
        QVERIFY(waitUntil([&] { return app.nav.top() != app.home && (info = app.nav.top()) != nullptr && info->isVisible(); }));
        const QString kind = info->property("pageKind").toString();

        app.nav.resize(1100, 760);
        QVERIFY(waitUntil([&] { return app.home->twoPanes() && app.nav.top() == app.home; }));
        QVERIFY(app.s->nav().side() == Navigation::SidePage::info);
        QCOMPARE(app.s->nav().infoKey(), key);
        QWidget* aside = nullptr;
        QVERIFY(waitUntil([&] {
            for (QWidget* w : app.home->rightPane()->findChildren<QWidget*>())
                if (w->isVisible() && w->property("pageKind").toString() == kind) aside = w;
            return aside != nullptr;
        }));
        QVERIFY(app.home->listSlot()->isVisible());
        QVERIFY(app.home->listSlot()->geometry().right() < app.home->rightPane()->geometry().left());
        QVERIFY(app.home->rightPane()->geometry().contains(aside->mapTo(app.home, aside->rect().center())));
        // Esc closes it in the right pane; the chat is shown there again.
        app.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.nav));
        app.s->nav().escape();
        QVERIFY(waitUntil([&] { return !app.s->nav().side() && app.home->openChatView()->isVisible(); }));
    }
};
QZ_TEST(NarrowPagesTest)

#include "narrow_pages_test.moc"
