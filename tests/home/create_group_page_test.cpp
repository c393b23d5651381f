// The create-group page in the right pane of Alice's app, driven with real clicks: reached from
// the list header's new-item menu, a blank name refused without a server call, the busy button,
// the backend's body, the members named in friend order, and the group opening with its "create"
// line, which Bob's app receives.

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

#include "chat/people.h"
#include "front/navigation.h"
#include "look_rows.h"
#include "chat/home_reload.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "home/create_group_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style_menu.h"
#include "server/proto_min.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

template <typename Page> Page* sidePage(HomePage& page) {
    Page* found = nullptr;
    waitUntil([&] {
        found = page.detail() ? page.detail()->findChild<Page*>() : nullptr;
        return found && found->isVisible();
    });
    return found;
}

} // namespace

class CreateGroupPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void createsAndOpens() {
        TwoApps apps;
        QVERIFY(apps.start());
        HomeSession* a = apps.alice->homeSession();
        // Carol becomes Alice's friend too, so the page offers two rows.
        await(a->social().addFriend(kCarolID, QString()));
        SocialApi carol(Session{kCarolID, apps.srv.signInToken(QStringLiteral("carol@mivora.test")), {}, {}});
        const QList<FriendRequest> asked = await(carol.incomingRequests());
        QCOMPARE(asked.size(), 1);
        await(carol.respondToRequest(asked[0], true));
        await(a->reloader().reload(true));
        QCOMPARE(a->people().friends().size(), 2);
        apps.alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(apps.alice.get()));
        QVERIFY(pickNewItem(*apps.alice, QStringLiteral("创建新群")));
        CreateGroupPage* page = sidePage<CreateGroupPage>(*apps.alice);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return !apps.alice->rightPane()->animating(); }));
        saveGrab(apps.alice.get(), QStringLiteral("create_group_wide"));

        // A name of blanks is no name: the error shows and the server hears nothing.
        const auto creates = [&] { return apps.srv->requestsTo(QStringLiteral("/api/group/create_group")); };
        const qsizetype before = creates().size();
        QTest::keyClicks(page->nameField(), QStringLiteral("   "));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QCOMPARE(page->errorText(), QStringLiteral("请填写群名称"));
        QCOMPARE(creates().size(), before);

        // Ticked in the other order than the friend list's.
        const QString first = a->people().friends()[0].userID;
        const QString second = a->people().friends()[1].userID;
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->rowRect(1).center());
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->rowRect(0).center());
        QCOMPARE(page->list()->pickOrder(), (QStringList{second, first}));
        page->nameField()->setText(QStringLiteral("  周末爬山 "));
        QTest::mouseClick(page->createButton(), Qt::LeftButton);
        QCOMPARE(page->createButton()->text(), QStringLiteral("创建中"));
        QVERIFY(!page->createButton()->isEnabled());
        QTest::mouseClick(page->createButton(), Qt::LeftButton);

        QVERIFY(waitUntil([&] { return a->model().activeKey() && *a->model().activeKey() != apps.key && a->model().activeKey()->startsWith(QLatin1String("g:")); }));
        const auto posts = creates();
        QCOMPARE(posts.size(), before + 1);
        const auto body = posts.last().json();
        QCOMPARE(QString::fromStdString(body["groupInfo"]["groupName"].get<std::string>()), QStringLiteral("周末爬山"));
        QCOMPARE(QString::fromStdString(body["memberUserIDs"][0].get<std::string>()), second);
        QCOMPARE(QString::fromStdString(body["memberUserIDs"][1].get<std::string>()), first);
        QVERIFY(!a->nav().side());

        // Bob's app receives the line that names the members in friend order.
        const QString key = *a->model().activeKey();
        const QString line = groupCreatedLine(QStringLiteral("Alice"), QStringLiteral("周末爬山"),
                                              {a->people().friends()[0].title(), a->people().friends()[1].title()});
        HomeSession* b = apps.bob->homeSession();
        QVERIFY(waitUntil([&] {
            const Thread* t = b->model().thread(key);
            if (!t) return false;
            for (const TextMessage& m : t->messages())
                if (m.serviceKind() == u"create" && m.text() == line) return true;
            return false;
        }));
        QVERIFY(waitUntil([&] { return apps.alice->chatOpen() && !apps.alice->rightPane()->animating(); }));
        saveGrab(apps.alice.get(), QStringLiteral("create_group_opened"));
    }

    // Without friends the page still offers the name and the button; a server refusal shows its
    // text and leaves the field for another try.
    void noFriendsAndRefusal() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        auto api = std::make_shared<SocialApi>(Session{srv.userID(QStringLiteral("carol@mivora.test")),
                                                       srv.signInToken(QStringLiteral("carol@mivora.test")), {}, {}});
        CreateGroupPage page(api, {});
        page.resize(420, 640);
        page.show();
        QVERIFY(page.findChild<QWidget*>(QStringLiteral("CreateGroupNoFriends")));
        QVERIFY(!page.list());
        srv->setFault(QStringLiteral("/api/group/create_group"), dev::Fault::error(1002, QStringLiteral("NoPermissionError")));
        page.nameField()->setText(QStringLiteral("独自"));
        QTest::mouseClick(page.createButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page.busy(); }));
        QCOMPARE(page.errorText(), QStringLiteral("没有这个权限"));
        QCOMPARE(page.nameField()->text(), QStringLiteral("独自"));
        QCOMPARE(page.createButton()->text(), QStringLiteral("创建"));
    }

    // The friend rows scroll under the kit's thin bar only, and only once they overflow; the
    // list's own bar (a toolkit bar with arrows) never shows over the check boxes.
    void friendRowsScrollUnderTheKitBar_data() {
        QTest::addColumn<int>("friends");
        QTest::addColumn<bool>("overflow");
        QTest::newRow("two fit") << 2 << false;
        QTest::newRow("forty overflow") << 40 << true;
    }
    void friendRowsScrollUnderTheKitBar() {
        QFETCH(int, friends);
        QFETCH(bool, overflow);
        QList<Person> list;
        for (int i = 0; i < friends; ++i) list << Person{.userID = QStringLiteral("u%1").arg(i), .nickname = QStringLiteral("F%1").arg(i)};
        CreateGroupPage page(nullptr, list);
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        FriendPickList* rows = page.list();
        QVERIFY(!rows->verticalScrollBar()->isVisible());
        auto* kit = rows->findChild<QScrollBar*>(QStringLiteral("kxOverlayScrollBar"));
        QVERIFY(kit);
        QCOMPARE(kit->isVisible(), overflow);
        // The rows take the whole width, up to the check boxes at the right edge.
        QCOMPARE(rows->viewport()->width(), rows->width());
    }

    // Pictures of the page, light and dark, Chinese and English (with KX_GRAB_DIR set).
    void pictures_data() {
        lookRows();
    }
    void pictures() {
        const RowLook look;
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        Person carol;
        carol.userID = kCarolID;
        carol.nickname = QStringLiteral("Carol");
        carol.customID = QStringLiteral("carol_c");
        CreateGroupPage page(nullptr, {bob, carol});
        page.resize(480, 600);
        page.show();
        page.list()->toggle(1);
        page.nameField()->setText(QStringLiteral("周末爬山"));
        saveGrab(&page, QStringLiteral("create_group_%1").arg(look.tag()));
        QVERIFY(page.list()->picked().contains(kCarolID));
    }
};
QZ_TEST(CreateGroupPageTest)

#include "create_group_page_test.moc"
