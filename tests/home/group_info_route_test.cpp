// A group chat's information page as the home screen opens it: in the right pane on a wide window,
// pushed on a narrow one. A pin tapped on its pins page closes both pages and asks the open chat to
// scroll to the message; dismissing the group closes the page with true and the group is removed.

#include <QAbstractButton>
#include <QTest>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/groups.h"
#include "chat/model_edit.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "pages/info_pages_group.h"

using namespace qz;
using namespace qz::test;

namespace {

// Sets up a group chat with two pins and finds the pages opened from it, so that one test body
// serves both widths. start() must succeed before openPage(), because it fills groupID and key and
// puts the thread into the model that openPage() dereferences.
struct GroupRoute : NavApp {
    QString groupID;
    QString key;
    explicit GroupRoute(int width) : NavApp(width) { installGroupPages(); }
    bool start() {
        if (!linkUp(*home) || !waitUntil([&] { return s->pushReady(); })) return false;
        GroupRoom room = await(s->social().createGroup({kBobID, kCarolID}, QStringLiteral("Hikers")));
        groupID = room.groupID;
        key = HomeSession::key(groupID, true);
        GroupRoom::Changes c;
        // The pin numbered 30 goes in first, yet pinOpensChat() expects its first row to jump to
        // p12, so that test also covers the order of the rows.
        c.pins = QList<GroupPin>{GroupPin{"p30", "thirty", "Bob", 30}, GroupPin{"p12", "twelve", "", 12}};
        room = room.copyWith(c);
        await(s->social().saveGroupPrefs(room));
        s->setState([&] {
            s->groups().applyReload(s->groups().groups() + QList<GroupRoom>{room});
            ModelEdit::model(*s).putThread(Thread(groupID, true, QStringLiteral("Hikers")));
        });
        // thread(key) is dereferenced here, so putThread() above has to come first.
        s->nav().openThread(*s->model().thread(key));
        return waitUntil([&] { return home->chatOpen(); });
    }
    // A page pushed on the navigator is told from the home page by its pageKind property. Without
    // one on top, the page is looked for in the home's detail pane, and null means that neither
    // place holds one.
    QWidget* shownPage() const {
        if (QWidget* top = nav.top(); top && top->property("pageKind").isValid()) return top;
        SettingsDetail* d = home->detail();
        return d ? d->child() : nullptr;
    }
    GroupInfoPage* openPage() {
        // The task is detached, not awaited, so the test can go on to look for the page and click
        // in it.
        detachTask(s->sidePages().openInfo(*s->model().thread(key)));
        GroupInfoPage* page = nullptr;
        waitUntil([&] {
            page = qobject_cast<GroupInfoPage*>(shownPage());
            return page && page->isVisible();
        });
        return page;
    }
    // Looks the button up by object name on each poll, since the page may add its rows after it
    // becomes visible.
    QAbstractButton* row(QWidget* page, const char* name) {
        QAbstractButton* b = nullptr;
        waitUntil([&] {
            b = page->findChild<QAbstractButton*>(QLatin1String(name));
            return b && b->isVisible();
        });
        return b;
    }
};

} // namespace

class GroupInfoRouteTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void pinOpensChat_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void pinOpensChat() {
        QFETCH(int, width);
        GroupRoute w(width);
        QVERIFY(w.start());
        GroupInfoPage* page = w.openPage();
        QVERIFY(page);
        QCOMPARE(page->property("pageKind").toString(), QStringLiteral("GroupInfoPage"));
        QVERIFY(waitUntil([&] { return !page->members().isEmpty(); }));
        saveGrab(&w.nav, QStringLiteral("group-info-route-%1").arg(width));
        // Jumps are checked as an increase over this count, so it has to be read before the pin is
        // clicked.
        const int asks = w.s->nav().jumpAsk();
        // Closing may delete the page or only hide it; the guarded pointer lets the later check
        // accept both without touching a deleted object.
        QPointer<GroupInfoPage> guard(page);
        QTest::mouseClick(w.row(page, "GroupPins"), Qt::LeftButton);
        GroupPinsPage* pins = nullptr;
        // The search starts at the navigator, which finds the pins page in either layout.
        QVERIFY(waitUntil([&] { return (pins = w.nav.findChild<GroupPinsPage*>()) && pins->isVisible(); }));
        const auto rows = pins->findChildren<QAbstractButton*>(QStringLiteral("GroupPin"));
        QCOMPARE(rows.size(), 2);
        QTest::mouseClick(rows[0], Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.s->nav().jumpAsk() == asks + 1; }));
        QCOMPARE(w.s->nav().jumpId(), QStringLiteral("p12"));
        QVERIFY(waitUntil([&] { return !guard || !guard->isVisible(); }));
        QVERIFY(waitUntil([&] { return !w.nav.findChild<GroupPinsPage*>() || !w.nav.findChild<GroupPinsPage*>()->isVisible(); }));
        // A depth of 1 means that no pushed page is left over the home page.
        QCOMPARE(w.nav.depth(), 1);
        QVERIFY(waitUntil([&] { return w.home->chatOpen() && !w.s->nav().side(); }));
        QCOMPARE(*w.s->model().activeKey(), w.key);
    }

    void dismissRemovesGroup_data() { pinOpensChat_data(); }
    void dismissRemovesGroup() {
        QFETCH(int, width);
        GroupRoute w(width);
        QVERIFY(w.start());
        GroupInfoPage* page = w.openPage();
        QVERIFY(page);
        QTest::mouseClick(w.row(page, "GroupLeave"), Qt::LeftButton);
        // Dismissing takes two confirmations in a row, one call for each.
        QVERIFY(pressDialogAction(w.nav.window()));
        QVERIFY(pressDialogAction(w.nav.window()));
        // The chat thread and the group entry are kept separately, so the removal of each is
        // awaited.
        QVERIFY(waitUntil([&] { return !w.s->model().threads().contains(w.key); }));
        QVERIFY(waitUntil([&] { return !w.s->groups().groupOf(w.groupID); }));
        QCOMPARE(w.nav.depth(), 1);
    }
};

QZ_TEST(GroupInfoRouteTest)
#include "group_info_route_test.moc"
