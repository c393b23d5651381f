// The add-friend page with real clicks and keys: lookups by user ID and custom ID, my own IDs
// answered without asking the server, people who cannot be found and people on either side of a
// block looking the same, a closed add policy, the newest lookup winning over a slower earlier
// one, a request sent from the right pane of Carol's app reaching Alice, and a scanned code
// opening the page filled in.

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include "front/navigation.h"
#include "look_rows.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "front/group_pages.h"
#include "home/create_group_page.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/page_routes.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Alias lookups of that text (every lookup of a typed ID, and of my own profile, makes one).
int aliasLookups(dev::TestServer& srv, const QString& q) {
    int n = 0;
    for (const dev::LoggedRequest& r : srv->requestsTo(QStringLiteral("/svc/alias/lookup")))
        if (r.path == QLatin1String("/svc/alias/lookup") && QString::fromStdString(r.json()["q"].get<std::string>()) == q) ++n;
    return n;
}

struct PageWorld {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::shared_ptr<SocialApi> carol = std::make_shared<SocialApi>(
        Session{kCarolID, srv.signInToken(QStringLiteral("carol@mivora.test")), {}, QStringLiteral("carol@mivora.test")});

    QString user(const QString& name, const QString& ex) {
        return srv->users().create(name.toLower() + QStringLiteral("@mivora.test"), QStringLiteral("pw123456"), name, {}, {}, ex).userID;
    }
    std::unique_ptr<AddFriendPage> page(const QString& initial = {}) {
        auto p = std::make_unique<AddFriendPage>(carol, kCarolID, initial);
        p->resize(480, 600);
        p->show();
        return p;
    }
};

} // namespace

class AddFriendPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void lookups_data() {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("button");   // "" when nobody is shown
        QTest::addColumn<bool>("sendable");
        QTest::addColumn<bool>("asked");       // the typed text went to the server
        QTest::newRow("user ID") << "bob" << "" << "发送好友申请" << true << true;
        QTest::newRow("custom ID") << "bob-custom" << "" << "发送好友申请" << true << true;
        QTest::newRow("open policy") << "open" << "" << "添加" << true << true;
        QTest::newRow("closed policy") << "closed" << "对方拒绝好友申请" << "发送好友申请" << false << true;
        QTest::newRow("my user ID") << "me" << "这是你自己的用户 ID" << "" << false << false;
        QTest::newRow("my custom ID, other case") << "me-custom" << "这是你自己的用户 ID" << "" << false << false;
        QTest::newRow("unfindable") << "hidden" << "没有这个用户 ID" << "" << false << true;
        QTest::newRow("blocked me") << "blocker" << "没有这个用户 ID" << "" << false << true;
        QTest::newRow("blocked by me") << "blocked" << "没有这个用户 ID" << "" << false << true;
        QTest::newRow("no such ID") << "none" << "没有这个用户 ID" << "" << false << true;
        QTest::newRow("empty") << "empty" << "请输入对方的用户 ID" << "" << false << false;
    }
    void lookups() {
        QFETCH(QString, who);
        QFETCH(QString, error);
        QFETCH(QString, button);
        QFETCH(bool, sendable);
        QFETCH(bool, asked);
        PageWorld w;
        await(w.carol->setCustomID(QStringLiteral("carol_c")));
        SocialApi bob(Session{kBobID, w.srv.signInToken(QStringLiteral("bob@mivora.test")), {}, {}});
        await(bob.setCustomID(QStringLiteral("bobby")));
        const QHash<QString, QString> typed{
            {"bob", kBobID},
            {"bob-custom", QStringLiteral("bobby")},
            {"open", w.user(QStringLiteral("Opal"), QStringLiteral("{\"addPolicy\":\"open\"}"))},
            {"closed", w.user(QStringLiteral("Cleo"), QStringLiteral("{\"addPolicy\":\"closed\"}"))},
            {"me", kCarolID},
            {"me-custom", QStringLiteral("CAROL_C")},
            {"hidden", w.user(QStringLiteral("Hana"), QStringLiteral("{\"findable\":false}"))},
            {"blocker", w.user(QStringLiteral("Bea"), QStringLiteral("{\"blocked\":[\"%1\"]}").arg(kCarolID))},
            {"none", QStringLiteral("9999999999")},
            {"empty", QStringLiteral("   ")},
        };
        QString text = typed.value(who);
        if (who == u"blocked") {
            text = w.user(QStringLiteral("Bo"), QString());
            await(w.carol->updateProfile(QString(), QStringLiteral("Carol"), SocialApi::ProfileParts{.blockedUserIDs = QStringList{text}}));
        }
        auto page = w.page();
        QTest::keyClicks(page->idField(), text);
        QTest::mouseClick(page->lookupButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->looking() && !page->errorText().isEmpty() == !error.isEmpty() && (error.isEmpty() ? page->found().has_value() : true); }));
        QCOMPARE(page->errorText(), error);
        QCOMPARE(page->found().has_value(), !button.isEmpty());
        if (!button.isEmpty()) {
            QCOMPARE(page->sendButton()->text(), button);
            QCOMPARE(page->sendButton()->isEnabled(), sendable);
        }
        QCOMPARE(aliasLookups(w.srv, text.trimmed()) > 0, asked);
        QCOMPARE(page->lookupButton()->text(), QStringLiteral("查找"));
    }

    // Someone who is a friend already is shown as one: no greeting and no request to send (the
    // server would only refuse it); a stranger looked up next is offered the request again.
    void friendIsShownAsOne() {
        PageWorld w;
        auto alice = std::make_shared<SocialApi>(Session{kAliceID, w.srv.signInToken(QStringLiteral("alice@mivora.test")), {}, {}});
        AddFriendPage page(alice, kAliceID, QString());
        page.resize(480, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::keyClicks(page.idField(), kBobID);
        QTest::keyClick(page.idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !page.looking() && page.found().has_value(); }));
        QVERIFY(page.foundFriend());
        QCOMPARE(page.errorText(), QString());
        QVERIFY(!page.sendButton()->isVisible());
        QVERIFY(!page.greetingField()->isVisible());
        auto* already = page.findChild<QLabel*>(QStringLiteral("AddFriendAlready"));
        QVERIFY(already && already->isVisible());
        QVERIFY2(already->text().contains(QStringLiteral("你们已经是好友")), qPrintable(already->text()));
        await(page.send());
        QVERIFY(w.srv->requestsTo(QStringLiteral("/api/friend/add_friend")).isEmpty());

        page.idField()->clear();
        QTest::keyClicks(page.idField(), kCarolID);
        QTest::keyClick(page.idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !page.looking() && page.found() && page.found()->userID == kCarolID; }));
        QVERIFY(!page.foundFriend());
        QVERIFY(page.sendButton()->isVisible() && page.sendButton()->isEnabled());
        QVERIFY(page.greetingField()->isVisible());
        QVERIFY(!already->isVisible());
    }

    // "查找" with an empty field keeps the person found before and says what is missing.
    void emptyKeepsFound() {
        PageWorld w;
        auto page = w.page(kBobID);
        QVERIFY(waitUntil([&] { return page->found().has_value(); }));   // looked up without a tap
        page->idField()->clear();
        QTest::mouseClick(page->lookupButton(), Qt::LeftButton);
        QCOMPARE(page->errorText(), QStringLiteral("请输入对方的用户 ID"));
        QCOMPARE(page->found()->userID, kBobID);
    }

    // A slower earlier lookup never replaces the person of the ID typed last, so the request
    // goes to the one shown.
    void newestLookupWins() {
        PageWorld w;
        auto page = w.page();
        w.srv->setFault(QStringLiteral("/svc/alias/lookup"), dev::Fault::delay(600).oneShot());
        page->idField()->setText(kBobID);
        QTest::mouseClick(page->lookupButton(), Qt::LeftButton);
        page->idField()->setText(kAliceID);
        QTest::keyClick(page->idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->found().has_value() && !page->looking(); }));
        QTest::qWait(900);
        QCOMPARE(page->found()->userID, kAliceID);
        QVERIFY(!page->looking());
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !page->sending(); }));
        SocialApi alice(Session{kAliceID, w.srv.signInToken(QStringLiteral("alice@mivora.test")), {}, {}});
        SocialApi bob(Session{kBobID, w.srv.signInToken(QStringLiteral("bob@mivora.test")), {}, {}});
        QCOMPARE(await(alice.incomingRequests()).size(), 1);
        QCOMPARE(await(bob.incomingRequests()).size(), 0);
    }

    // From the list header of Carol's app: the page opens in the right pane, finds Alice by her
    // user ID, sends the request with the default greeting and closes with the toast; Alice's
    // side has the request.
    void sendsFromTheHeader() {
        ThreeApps apps;
        QVERIFY(apps.start());
        HomePage& carol = *apps.carol;
        QVERIFY(pickNewItem(carol, QStringLiteral("添加好友")));
        AddFriendPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = carol.detail() ? carol.detail()->findChild<AddFriendPage*>() : nullptr;
            return page && page->isVisible() && !carol.rightPane()->animating();
        }));
        QTest::keyClicks(page->idField(), kAliceID);
        QTest::keyClick(page->idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->found().has_value(); }));
        saveGrab(&carol, QStringLiteral("add_friend_found"));
        QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !carol.homeSession()->nav().side(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已发送申请，对方同意后会出现在好友里"));
        SocialApi alice(Session{kAliceID, apps.srv.signInToken(QStringLiteral("alice@mivora.test")), {}, {}});
        const QList<FriendRequest> asked = await(alice.incomingRequests());
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked[0].fromUserID, kCarolID);
        QCOMPARE(asked[0].reqMsg, QStringLiteral("申请添加您为好友"));
    }

    // A friend found here is offered the chat, as the person's page offers it: the button opens
    // the chat with them in Alice's app.
    void friendFoundOpensTheChat() {
        ThreeApps apps;
        QVERIFY(apps.start());
        HomePage& alice = *apps.alice;
        QVERIFY(pickNewItem(alice, QStringLiteral("添加好友")));
        AddFriendPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = alice.detail() ? alice.detail()->findChild<AddFriendPage*>() : nullptr;
            return page && page->isVisible() && !alice.rightPane()->animating();
        }));
        QTest::keyClicks(page->idField(), kBobID);
        QTest::keyClick(page->idField(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return !page->looking() && page->found().has_value(); }));
        QVERIFY(page->foundFriend());
        auto* chat = page->findChild<QAbstractButton*>(QStringLiteral("AddFriendChat"));
        QVERIFY(chat && chat->isVisible() && chat->isEnabled());
        QVERIFY2(chat->text() == QStringLiteral("发消息"), qPrintable(chat->text()));
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return alice.openChatView() && alice.openChatView()->key() == QStringLiteral("u:") + kBobID; }));
        QVERIFY(!alice.homeSession()->nav().side());
    }

    // The header's scan entry: a scanned user code opens the add-friend page in the right pane,
    // filled in and looked up without a tap.
    void scanFromTheHeader() {
        ThreeApps apps;
        QVERIFY(apps.start());
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        // The routes and the app's navigator go back to none however the test ends.
        struct Reset {
            ~Reset() {
                QzRoutes::resetForTests();
                QzRail::instance().resetForTests();
            }
        } reset;
        QPointer<QWidget> scanner;
        QzRoutes::set(routes::kScan, [&scanner](const std::any& args) -> QWidget* {
            if (!std::any_cast<const ScanArgs&>(args).cardOwner) return nullptr;
            scanner = new QWidget;
            return scanner;
        });
        QzRail::setNavigator(&nav);
        HomePage& carol = *apps.carol;
        QVERIFY(pickNewItem(carol, QStringLiteral("扫一扫")));
        QVERIFY(waitUntil([&] { return scanner && nav.top() == scanner; }));
        nav.pop(Value(scanUserResult(kAliceID)));
        AddFriendPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = carol.detail() ? carol.detail()->findChild<AddFriendPage*>() : nullptr;
            return page && page->found().has_value();
        }));
        QCOMPARE(page->idField()->text(), kAliceID);
        QCOMPARE(page->found()->userID, kAliceID);
    }

    void pictures_data() {
        lookRows();
    }
    void pictures() {
        const RowLook look;
        PageWorld w;
        const QString closed = w.user(QStringLiteral("Cleo"), QStringLiteral("{\"addPolicy\":\"closed\"}"));
        auto page = w.page(closed);
        QVERIFY(waitUntil([&] { return page->found().has_value() && !page->looking(); }));
        saveGrab(page.get(), QStringLiteral("add_friend_%1").arg(look.tag()));
    }
};
QZ_TEST(AddFriendPageTest)

#include "add_friend_page_test.moc"
