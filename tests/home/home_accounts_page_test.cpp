// The home page's account entries with real clicks against the backend: a friend request with
// its greeting travels from Carol's app to Alice's and opens the same chat in both; sign-out asks
// and lands on the next account's home or the sign-in page; a saved account's row switches to
// it and each account keeps its own chats; the notices and the sign-out confirmation as pictures.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include "look_rows.h"
#include "../server/server_fixture.h"
#include "accountviews/auth_page.h"
#include "base/l10n.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/navigation.h"
#include "conversation/timeline.h"
#include "dev_fixture.h"
#include "home_apps.h"
#include "home/home_page.h"
#include "home/open_chat.h"
#include "home/settings_pane.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "qz_test.h"
#include "server/account_guard.h"
#include "server/local_store.h"
#include "server/net_client.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// A window with the app's navigator, as the root view has it.
struct AccountsPageWorld {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::unique_ptr<QWidget> window;
    QzNavigator* nav = nullptr;

    AccountsPageWorld() {
        resetQzHttpForTesting();
        QzRail::instance().resetForTests();
        installHomePage();
        window = std::make_unique<QWidget>();
        window->resize(900, 700);
        auto* lay = new QVBoxLayout(window.get());
        lay->setContentsMargins(0, 0, 0, 0);
        nav = new QzNavigator(window.get());
        lay->addWidget(nav);
        QzRail::setNavigator(nav);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) qWarning("the test window was not exposed");
    }
    ~AccountsPageWorld() {
        window.reset();
        setHomePageMaker({});
        QzRail::instance().resetForTests();
        resetQzHttpForTesting();
    }
    void save(const QList<std::pair<const char*, const char*>>& list) {
        auto order = list;
        order << list.first();
        for (const auto& [e, p] : order) {
            const QString email = QString::fromLatin1(e);
            const std::optional<QString> refused =
                await(LocalStore::saveAccount({.email = email, .password = QString::fromLatin1(p), .userID = srv.userID(email)}));
            Q_UNUSED(refused);
        }
    }
    HomePage* home(const char* email) {
        const QString e = QString::fromLatin1(email);
        auto* page = new HomePage(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
        nav->replaceTop(page, QStringLiteral("/home"));
        return page;
    }
    HomePage* top() const { return qobject_cast<HomePage*>(nav->top()); }
    KxDialog* dialog() const { return window->findChild<KxDialog*>(); }
};

// A page of its own window (no navigator), as a second computer would show it.
std::unique_ptr<HomePage> standalone(dev::TestServer& srv, const char* email) {
    const QString e = QString::fromLatin1(email);
    auto page = std::make_unique<HomePage>(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
    page->resize(900, 700);
    page->show();
    return page;
}

QStringList texts(const Thread* t) {
    QStringList out;
    if (t)
        for (const TextMessage& m : t->messages()) out << m.text();
    return out;
}

void grab(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("MIVORA_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QCoreApplication::processEvents();
    w->grab().save(dir + u'/' + name + QStringLiteral(".png"));
}
} // namespace

class HomeAccountsPageTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Carol asks Alice with a greeting in her app; Alice accepts in hers. Alice's list shows
    // Carol's chat, and opening it with a click shows the greeting above the notice; Carol's
    // app holds the same two.
    void friendRequestTravels() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        auto alice = standalone(srv, demo::kAlice);
        auto carol = standalone(srv, demo::kCarol);
        HomeSession* a = alice->homeSession();
        HomeSession* c = carol->homeSession();
        // Carol's start-up sync has run (from here on her accepts are announced).
        QVERIFY(waitUntil([&] { return c->people().friendNotices().contains(QStringLiteral("#accept-v2")) && a->gateway().isAlive(); }, 15000));
        await(c->social().addFriend(kAliceID, QStringLiteral("我是 Carol，周末一起爬山吗？")));
        FriendRequest request;
        for (const FriendRequest& r : await(a->social().incomingRequests()))
            if (r.fromUserID == kCarolID) request = r;
        QCOMPARE(request.fromUserID, kCarolID);
        await(a->social().respondToRequest(request, true));
        await(a->people().openFriendship(request));
        const QString key = HomeSession::key(kCarolID, false);
        QVERIFY(waitUntil([&] { return listsChat(*alice, key); }));
        alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(alice.get()));
        QVERIFY(clickChat(*alice, key));
        QVERIFY(alice->chatOpen());
        const QStringList expected{QStringLiteral("我是 Carol，周末一起爬山吗？"), QStringLiteral("你们现在已经是好友了")};
        QVERIFY(waitUntil([&] {
            QStringList shown;
            for (const TextMessage& m : alice->openChatView()->timeline()->model().messages()) shown << m.text();
            return shown == expected;
        }));
        QVERIFY(waitUntil([&] { return texts(c->model().thread(HomeSession::key(kAliceID, false))) == expected; }, 15000));
        QVERIFY(waitUntil([&] { return listsChat(*carol, HomeSession::key(kAliceID, false)); }));
    }

    // Sign-out asks with the account's name; "退出" leads to the other saved account's home. (The
    // last account's way to the sign-in page is shown on the session with a recording view.)
    void signOutThroughTheConfirmation() {
        AccountsPageWorld w;
        w.save({{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}});
        HomePage* page = w.home(demo::kAlice);
        QVERIFY(waitUntil([&] { return page->homeSession()->account().accounts().size() == 2; }));
        QTest::mouseClick(page->settingsPane()->signOutRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.dialog() != nullptr; }));
        KxDialog* d = w.dialog();
        QCOMPARE(d->buttons().size(), 2);
        QCOMPARE(d->buttons().last()->text(), QStringLiteral("退出"));
        QTest::mouseClick(d->buttons().last(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.top() && w.top()->session().userID == kBobID; }, 15000));
        QCOMPARE(await(LocalStore::readAccounts()).size(), 1);
        QCOMPARE(w.nav->depth(), 1);
    }

    // Signing out the only saved account: the home page goes and the sign-in page is the one
    // page left, with nothing saved.
    void signOutOfTheLastAccount() {
        AccountsPageWorld w;
        w.save({{demo::kAlice, demo::kAlicePassword}});
        HomePage* page = w.home(demo::kAlice);
        QVERIFY(waitUntil([&] { return page->homeSession()->account().accounts().size() == 1; }));
        QTest::mouseClick(page->settingsPane()->signOutRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.dialog() != nullptr; }));
        QCOMPARE(w.dialog()->buttons().last()->text(), QStringLiteral("退出"));
        QTest::mouseClick(w.dialog()->buttons().last(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return qobject_cast<AuthPage*>(w.nav->top()) != nullptr; }, 15000));
        QCOMPARE(w.nav->depth(), 1);
        QVERIFY(await(LocalStore::readAccounts()).isEmpty());
    }

    // A row per other saved account; a click switches, and each account keeps its own chats.
    void accountRowsSwitchAndChatsStayApart() {
        AccountsPageWorld w;
        w.save({{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}, {demo::kCarol, demo::kCarolPassword}});
        HomePage* alice = w.home(demo::kAlice);
        QVERIFY(waitUntil([&] { return alice->settingsPane()->accountRow(QString::fromLatin1(demo::kBob)) && alice->homeSession()->restored(); }));
        QVERIFY(alice->settingsPane()->accountRow(QString::fromLatin1(demo::kCarol)));
        QVERIFY(!alice->settingsPane()->accountRow(QString::fromLatin1(demo::kAlice)));
        const QString note = QStringLiteral("u:4242");
        HomeSession* a = alice->homeSession();
        a->setState([&] {
            Thread t(QStringLiteral("4242"), false, QStringLiteral("Alice's note"));
            t.mutableMessages() << TextMessage({.clientMsgID = QStringLiteral("n1"), .sendID = kAliceID, .recvID = QStringLiteral("4242"),
                                       .text = QStringLiteral("only Alice's"), .sendTime = 1700000000000LL});
            ModelEdit::model(*a).putThread(t);
        });
        a->remember();
        QVERIFY(waitUntil([&] { return listsChat(*alice, note); }));
        QTest::mouseClick(alice->settingsPane()->accountRow(QString::fromLatin1(demo::kBob)), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.top() && w.top()->session().userID == kBobID; }, 15000));
        HomePage* bob = w.top();
        QVERIFY(waitUntil([&] { return bob->homeSession()->restored() && bob->settingsPane()->accountRow(QString::fromLatin1(demo::kCarol)); }));
        QVERIFY(!listsChat(*bob, note));
        QTest::mouseClick(bob->settingsPane()->accountRow(QString::fromLatin1(demo::kCarol)), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.top() && w.top()->session().userID == kCarolID; }, 15000));
        HomePage* carol = w.top();
        QVERIFY(waitUntil([&] { return carol->homeSession()->restored() && carol->settingsPane()->accountRow(QString::fromLatin1(demo::kAlice)); }));
        QVERIFY(!listsChat(*carol, note));
        QTest::mouseClick(carol->settingsPane()->accountRow(QString::fromLatin1(demo::kAlice)), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.top() && w.top()->session().userID == kAliceID; }, 15000));
        QVERIFY(waitUntil([&] { return listsChat(*w.top(), note); }));
        QCOMPARE(await(LocalStore::readActive())->email, QString::fromLatin1(demo::kAlice));
        // The devices line is the session's settings line.
        QVERIFY(waitUntil([&] { return w.top()->settingsPane()->tile(Navigation::SettingsSection::devices)->subtitle() == w.top()->homeSession()->account().deviceSettingsLine(); }));
        QVERIFY(!w.top()->settingsPane()->tile(Navigation::SettingsSection::devices)->subtitle().isEmpty());
    }

    // Every notice of an ended session and the sign-out confirmation, light and dark, Chinese
    // and English (pictures only when MIVORA_GRAB_DIR is set).
    void noticePictures_data() {
        lookRows();
    }
    void noticePictures() {
        AccountsPageWorld w;
        const RowLook look;
        HomePage* page = w.home(demo::kAlice);
        const QString tag = look.tag();
        AccountStanding deleted;
        deleted.status = QStringLiteral("deleted");
        AccountStanding banned;
        banned.status = QStringLiteral("banned");
        const QList<std::tuple<QString, QString, QString>> notices{
            {QStringLiteral("deleted"), AccountGuard::goneNotice(deleted).title, AccountGuard::goneNotice(deleted).body},
            {QStringLiteral("banned"), AccountGuard::goneNotice(banned).title, AccountGuard::goneNotice(banned).body},
            {QStringLiteral("password"), L(QStringLiteral("密码已修改")), L(QStringLiteral("这个账号的密码已被修改，请用新密码重新登录。"))},
            {QStringLiteral("limit"), L(QStringLiteral("已退出登录")),
             L(QStringLiteral("这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。"), 5)},
            {QStringLiteral("elsewhere"), L(QStringLiteral("已退出登录")), L(QStringLiteral("这个设备已在其他设备上被结束会话。"))},
            {QStringLiteral("locked"), L(QStringLiteral("系统错误")), L(QStringLiteral("系统错误，请联系客服：%s"), AccountGuard::supportEmail())},
        };
        for (const auto& [name, title, body] : notices) {
            auto shown = showKxNotice(page, body, title);
            // Pictured once the dialog has faded in.
            QVERIFY(waitUntil([&] { return w.dialog() != nullptr && w.dialog()->shown() >= 1.0; }));
            QVERIFY(!w.dialog()->buttons().first()->text().isEmpty());
            grab(w.window.get(), QStringLiteral("notice_%1_%2").arg(name, tag));
            QTest::mouseClick(w.dialog()->buttons().first(), Qt::LeftButton);
            await(std::move(shown));
            QVERIFY(waitUntil([&] { return w.dialog() == nullptr; }));
        }
        QTest::mouseClick(page->settingsPane()->signOutRow(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.dialog() != nullptr && w.dialog()->shown() >= 1.0; }));
        grab(w.window.get(), QStringLiteral("signout_confirm_%1").arg(tag));
        QTest::mouseClick(w.dialog()->buttons().first(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.dialog() == nullptr; }));
        QCOMPARE(w.top(), page);
    }
};

QZ_TEST(HomeAccountsPageTest)
#include "home_accounts_page_test.moc"
