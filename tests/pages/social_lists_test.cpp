// The account's list pages driven with clicks over the loopback backend: friend requests with
// Alice and Bob (answers, tabs, refused loads, the 8 s refresh on a fake clock), the group list's
// order and search, the privacy page's saves and what they keep, the login devices page's labels
// and actions, and the blacklist with the person page it opens.

#include <QLineEdit>
#include <QScrollBar>

#include "../home/home_apps.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "front/group_pages.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "pages/social_pages.h"
#include "pages/social_pages_lists.h"
#include "pages_fixture.h"
#include "server/chat_api.h"
#include "server/social_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Held as QString because the pages, SocialApi and the row checks below work with QString, while
// the demo constants are Latin-1 text.
const QString kAliceUserID = QString::fromLatin1(demo::kAliceID);
const QString kBobUserID = QString::fromLatin1(demo::kBobID);

// Mouse input of a scroll area arrives at its viewport, so the point is in viewport coordinates,
// as the list's rect methods give it. Nothing is scrolled first: the row must already be in view.
void clickAt(SocialList* list, QPoint at) { QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at); }
// Looks the row up by key at the moment of the click, so a reload that moved the row does no harm.
// The key must be in the list: indexOf gives -1 for one that is not. Buttons inside a row have
// rects of their own and are clicked through clickAt.
void clickRow(SocialList* list, const QString& key) { clickAt(list, list->rowRect(list->indexOf(key)).center()); }

// Builds a device record for the label and list tests. `at` is in ms since the epoch, and 0 stands
// for a login time that is not known. The platform is alike on every record, so the tests vary
// just ID, name, time and alias.
LoginDevice device(const QString& id, const QString& name, qint64 at, const QString& alias = {}) {
    LoginDevice d;
    d.id = id;
    d.name = name;
    d.at = at;
    d.alias = alias;
    d.platform = 5;
    return d;
}

// Alice's and Bob's apps, Alice's second device (a client of her own), and a navigator of the
// test's own on which the pages are pushed.
struct Lists : TwoApps, PagesNav {
    // Holds its own sign-in token, so what it writes reaches Alice's app as a change made
    // elsewhere. It is shared because the pages take a shared client; one test runs a DevicesPage
    // on it.
    std::shared_ptr<SocialApi> secondDevice;
    // The page routes are installed before a test can push anything. Bases are destroyed in
    // reverse order, so PagesNav is torn down before TwoApps.
    Lists() : PagesNav(820) {
        installPeoplePages();
        const QString e = QString::fromLatin1(demo::kAlice);
        secondDevice = std::make_shared<SocialApi>(Session{srv.userID(e), srv.signInToken(e), {}, e});
    }
    // Asked from the app at each call, not kept. The tests call start() first and go on only if it
    // succeeds.
    HomeSession* a() { return alice->homeSession(); }
    // The client Alice's own session uses, in contrast to secondDevice: pages built on it share
    // their client with her running app.
    std::shared_ptr<SocialApi> aliceApi() { return a()->socialApi(); }
    std::shared_ptr<SocialApi> bobApi() { return bob->homeSession()->socialApi(); }
    // Puts a page on the navigator and returns once it shows. The push ends when the page closes,
    // so awaiting it here would block the test; it runs as a detached task instead. The lambda
    // gets its values as parameters, not captures: parameters are copied into the coroutine's
    // frame, while captures would die with the temporary lambda at the first suspension.
    template <typename P> P* push(P* page, const QString& route = QStringLiteral("/test/page")) {
        detachTask([](QzNavigator* n, QWidget* p, QString name) -> QCoro::Task<void> {
            const Value v = co_await n->push(p, name);
            Q_UNUSED(v);
        }(&nav, page, route));
        // The result is not checked here: a page that does not appear in time makes the caller's
        // next checks fail.
        waitUntil([&] { return page->isVisible(); });
        return page;
    }
    // Opens the request page for `me`, whose ID decides which requests are incoming and which are
    // sent. Answers go through the answerer's reloader, so the home screen's counts follow an
    // answer given on the page.
    FriendAppliesPage* applies(std::shared_ptr<SocialApi> api, const QString& me, HomeSession* answerer) {
        QPointer<HomeSession> s(answerer);
        return push(new FriendAppliesPage(api, me, [s](FriendRequest r, bool accept) -> QCoro::Task<void> {
            // The session may be gone by the time an answer is given; the QPointer is then null
            // and the task ends without sending anything.
            if (s) co_await s->reloader().respond(r, accept);
        }));
    }
    // Bob, no longer Alice's friend on his side, asks her again.
    void bobAsks(const QString& greeting) {
        // Both calls are awaited, so the request is on the server when this returns and a list
        // read begun afterwards can contain it.
        await(bobApi()->deleteFriend(kAliceUserID));
        await(bobApi()->addFriend(kAliceUserID, greeting));
    }
    // Returns the server's refusal text, or an empty string when the request went through, so that
    // a test can compare one value. An exception of another type is not caught and reaches the
    // test.
    QString bobAddsAlice() {
        try {
            await(bobApi()->addFriend(kAliceUserID, QStringLiteral("hi")));
        } catch (const ChatApiException& e) {
            return e.message();
        }
        return {};
    }
    // Counts the answers the loopback server has received since it started, from either app. Tests
    // take the count before a click and compare with that count + 1.
    int responses() { return int(srv->requestsTo(QStringLiteral("/api/friend/add_friend_response")).size()); }
};

} // namespace

// Each test that needs a server builds its own Lists, so friendships, faults and devices do not
// carry over from one data row to the next. The UI language is shared by the whole process: a test
// that switches it has to switch it back.
class SocialListsTest : public QObject {
    Q_OBJECT
private slots:
    // Several tests compare with Chinese literals directly, without L(), and depend on this
    // language.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // ---- friend requests

    void requestTabsAndStatus_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        // handleResult as the request carries it: 0 is pending, 1 accepted, -1 refused.
        QTest::addColumn<int>("result");
        // An empty text differs from "-": the request is in the tab, but there is no status to
        // compare.
        QTest::addColumn<QString>("incoming");   // "-": not in that tab
        QTest::addColumn<QString>("outgoing");
        const QString me = QStringLiteral("me"), other = QStringLiteral("other");
        QTest::newRow("to me, pending") << other << me << 0 << "" << "-";
        QTest::newRow("to me, accepted") << other << me << 1 << "已同意" << "-";
        QTest::newRow("to me, refused") << other << me << -1 << "已拒绝" << "-";
        QTest::newRow("mine, pending") << me << other << 0 << "-" << "等待验证";
        QTest::newRow("mine, accepted") << me << other << 1 << "-" << "对方已同意";
        QTest::newRow("mine, refused") << me << other << -1 << "-" << "对方已拒绝";
        // Sender and receiver are the same, so the request passes the test of both tabs:
        // answerable in one, waiting in the other.
        QTest::newRow("to myself") << me << me << 0 << "" << "等待验证";
        QTest::newRow("between others") << other << QStringLiteral("third") << 0 << "-" << "-";
    }
    void requestTabsAndStatus() {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, result);
        QFETCH(QString, incoming);
        QFETCH(QString, outgoing);
        FriendRequest r;
        r.fromUserID = from;
        r.toUserID = to;
        r.handleResult = result;
        // Both tabs are checked for each row. For "to me, pending" the incoming pass wants "", so
        // one request is found and its status is skipped; the outgoing pass wants "-", so the tab
        // must be empty.
        for (const bool in : {true, false}) {
            const QString want = in ? incoming : outgoing;
            const QList<FriendRequest> tab = requestsOfTab({r}, QStringLiteral("me"), in);
            QCOMPARE(tab.size(), want == u"-" ? 0 : 1);
            // An incoming pending request is left out because its row offers buttons in place of a
            // status text.
            if (want != u"-" && !(in && result == 0)) QCOMPARE(requestStatus(r, in), want);
        }
    }

    // Bob asks Alice: her counts show it, her open page lists it by the next tick; she accepts
    // with a double click that answers once, the counts go and Bob's sent tab shows the answer.
    void requestAcceptedOnce() {
        Lists w;
        QVERIFY(w.start());
        // Made after start(), so signing in runs on the real clock. It begins at the present time
        // and from then on moves just by advance(), which lets the test decide when the page's
        // refresh falls due.
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        FriendAppliesPage* page = w.applies(w.aliceApi(), kAliceUserID, w.a());
        // Until the first load is done, the centre text would not yet tell an empty list from one
        // still loading.
        QVERIFY(waitUntil([&] { return !page->loadingFirst(); }));
        QCOMPARE(page->list()->centreText(), L(QStringLiteral("还没有人加你")));
        w.bobAsks(QStringLiteral("  我是 Bob  "));
        await(w.a()->reloader().reload(true));
        Pane* pane = w.alice->chatPane();
        QVERIFY(waitUntil([&] { return pane->tabBar()->counts().friends == 1; }));
        pane->friendList()->refresh();
        QCOMPARE(pane->friendList()->findChild<FriendListView*>()->requests(), 1);
        // Moves exactly one refresh interval. The tick sends a request over the loopback, so the
        // row arrives later and has to be waited for.
        clock.advance(FriendAppliesPage::kRefreshMs);
        QVERIFY(waitUntil([&] { return page->list()->rows().size() == 1; }));
        const SocialRow row = page->list()->rows().first();
        QCOMPARE(row.title, QStringLiteral("Bob"));
        // Bob's greeting was sent with two spaces on either side; the row shows it trimmed, on a
        // line under his ID.
        QCOMPARE(row.subtitle, QStringLiteral("ID ") + kBobUserID + QStringLiteral("\n我是 Bob"));
        QCOMPARE(row.filledButton, L(QStringLiteral("同意")));
        const int before = w.responses();
        // The point is taken once, before the first click, so the second click lands on the same
        // spot even if the row has already lost its button.
        const QPoint accept = page->list()->filledButtonRect(0).center();
        clickAt(page->list(), accept);
        clickAt(page->list(), accept);
        QVERIFY(waitUntil([&] { return pane->tabBar()->counts().friends == 0; }));
        // The list may be empty for a moment while it reloads; the check before first() keeps the
        // poll from reading a row that is not there.
        QVERIFY(waitUntil([&] { return !page->list()->rows().isEmpty() && page->list()->rows().first().filledButton.isEmpty(); }));
        // Compared after the counts and the row have settled, so that an answer sent by the second
        // click would have had time to be counted.
        QCOMPARE(w.responses(), before + 1);
        QVERIFY(page->list()->rows().first().subtitle.endsWith(L(QStringLiteral("已同意"))));
        // Bob's side: the sent tab, by a click on it.
        FriendAppliesPage* bobs = w.applies(w.bobApi(), kBobUserID, w.bob->homeSession());
        QVERIFY(waitUntil([&] { return !bobs->loadingFirst(); }));
        QTest::mouseClick(bobs->tabs(), Qt::LeftButton, {}, bobs->tabs()->tabRect(1).center());
        // No wait after the click: the first load has fetched both tabs, and switching just shows
        // the other one.
        QVERIFY(!bobs->list()->rows().isEmpty());
        QVERIFY(bobs->list()->rows().first().subtitle.endsWith(L(QStringLiteral("对方已同意"))));
    }

    // An answer that lands while a timed reload runs (its list read before the answer) leaves
    // the row answered: its buttons never come back, and it shows the answer without a tick.
    void answeredRowStaysAnswered() {
        Lists w;
        QVERIFY(w.start());
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        w.bobAsks(QStringLiteral("hi"));
        FriendAppliesPage* page = w.applies(w.aliceApi(), kAliceUserID, w.a());
        QVERIFY(waitUntil([&] { return page->list()->rows().size() == 1; }));
        QVERIFY(!page->list()->rows().first().filledButton.isEmpty());
        // The next tick's read is answered at once but reaches the page 3 s later.
        w.srv->setFault(QStringLiteral("/api/friend/get_friend_apply_list"), dev::Fault::late(3000).oneShot());
        // The page's first load made one request, so a second one is this tick's. Waiting for it
        // before the click fixes the order the test is about: the read is taken while the request
        // is still pending, and the answer comes after it.
        clock.advance(FriendAppliesPage::kRefreshMs);
        QVERIFY(waitUntil([&] { return w.srv->requestsTo(QStringLiteral("/api/friend/get_friend_apply_list")).size() >= 2; }));
        const int before = w.responses();
        clickAt(page->list(), page->list()->filledButtonRect(0).center());
        QVERIFY(waitUntil([&] { return w.responses() == before + 1; }));
        // True while the row could be answered again. A row still marked busy does not count, even
        // if it keeps its button. value(0) gives an empty row for an empty list, which counts as
        // not answerable.
        auto answerable = [&] {
            const SocialRow r = page->list()->rows().value(0);
            return !r.filledButton.isEmpty() && !r.busy;
        };
        // The answer settles while the tick's read is still on its way: the row must not offer
        // its buttons again meanwhile (the fake clock holds that read back).
        bool offeredAgain = false;
        // The condition is false on purpose, so this samples the row for the full 1500 ms instead
        // of stopping early. The flag keeps its value once set, which catches buttons that flash
        // up between two steps and vanish again.
        waitUntil([&] {
            offeredAgain = offeredAgain || answerable();
            return false;
        }, 1500);
        QVERIFY(!offeredAgain);
        // Releases the held read, which still lists the request as pending. 3000 ms is the delay
        // given to the fault and less than the 8 s refresh, so no new tick can be what puts the
        // row right.
        clock.advance(3000);
        QVERIFY(waitUntil([&] {
            offeredAgain = offeredAgain || answerable();
            return page->list()->rows().value(0).subtitle.endsWith(L(QStringLiteral("已同意")));
        }, 2000));
        QVERIFY(!offeredAgain);
        // One more click at the button's place. The short wait gives a request sent by mistake
        // time to reach the server before the count is compared.
        clickAt(page->list(), page->list()->filledButtonRect(0).center());
        QTest::qWait(100);
        QCOMPARE(w.responses(), before + 1);
    }

    // A row's subtitle uses the width the row has: one line where it fits, wrapped (the row
    // taller) where it does not, never cut off.
    void longSubtitleWraps() {
        SocialList list;
        SocialRow row;
        row.key = QStringLiteral("d");
        row.title = QStringLiteral("Mivora");
        row.icon = SocialRow::Icon::computer;
        row.subtitle = QStringLiteral("这台 · Linux 6.1.0-13-amd64 · 编号 ABCD1234 · Loopback · 127.0.0.1");
        // Measured with the font of this machine, since the text's width differs between systems;
        // both list widths below are judged against it.
        const int oneLine = QFontMetrics(Kx::font(14)).horizontalAdvance(row.subtitle);
        list.resize(420, 600);
        list.show();
        list.setRows({row});
        // Makes sure the case is a real one: at 420 px the row leaves 420 - 72 - 16 = 332 px for
        // the subtitle. With a font narrow enough to fit, the height check after it would prove
        // nothing.
        QVERIFY(oneLine > 420 - 72 - 16);
        QVERIFY(list.rowRect(0).height() > 68);
        // Room for the whole line plus 40 px to spare. The rows are laid out again after the
        // resize, so the height is waited for; 68 px is a row with one line of subtitle.
        list.resize(72 + 16 + oneLine + 40, 600);
        QVERIFY(waitUntil([&] { return list.rowRect(0).height() == 68; }));
    }

    // A refused load shows the server's text in place of both tabs until a tick loads again.
    void refusedLoadShowsErrorUntilNextTick() {
        Lists w;
        QVERIFY(w.start());
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        // Set before the page exists, so that its very first load fails. These faults are not
        // one-shot: they hold for both lists until clearFaults().
        w.srv->setFault(QStringLiteral("/api/friend/get_friend_apply_list"), dev::Fault::error(500, QStringLiteral("busy")));
        w.srv->setFault(QStringLiteral("/api/friend/get_self_friend_apply_list"), dev::Fault::error(500, QStringLiteral("busy")));
        FriendAppliesPage* page = w.applies(w.aliceApi(), kAliceUserID, w.a());
        QVERIFY(waitUntil([&] { return page->error().has_value(); }));
        // Without this, two empty strings would pass the comparison on the next line.
        QVERIFY(!page->list()->centreText().isEmpty());
        QCOMPARE(page->list()->centreText(), *page->error());
        QTest::mouseClick(page->tabs(), Qt::LeftButton, {}, page->tabs()->tabRect(1).center());
        QCOMPARE(page->list()->centreText(), *page->error());
        w.srv->clearFaults();
        // Clearing the faults does not load anything by itself; the page recovers when its next
        // refresh falls due.
        clock.advance(FriendAppliesPage::kRefreshMs);
        QVERIFY(waitUntil([&] { return !page->error(); }));
        // The second tab is still selected, so the text is the one for an empty sent list, not the
        // one for incoming requests.
        QCOMPARE(page->list()->centreText(), L(QStringLiteral("还没有添加记录")));
    }

    // ---- groups

    void groupOrderAndSearch_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        // Mine: "beta", "Alpha"; others: "alpha", "", "zeta" (ID g-zeta), "Book club" (ID g-x7).
        const QStringList all{QStringLiteral("Alpha"), QStringLiteral("beta"), QStringLiteral("Book club"), QStringLiteral("alpha"),
                              QStringLiteral("g-empty"), QStringLiteral("zeta")};
        // The owner's groups come first: "Alpha", "beta". In the rest, capitals sort before small
        // letters, so "Book club" precedes "alpha"; the group without a name sorts by the ID it is
        // shown under, "g-empty", which puts it before "zeta".
        QTest::newRow("empty: mine first, then code-unit order") << QString() << all;
        QTest::newRow("spaces only") << QStringLiteral("   ") << all;
        // The query is trimmed and compared without regard to case, so it finds one group of each
        // kind and keeps the owner's first.
        QTest::newRow("upper case") << QStringLiteral(" ALPHA ") << QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha")};
        // "X7" is in no name, just in the ID g-x7: a group can be found by an ID its row's title
        // does not show.
        QTest::newRow("by ID only") << QStringLiteral("X7") << QStringList{QStringLiteral("Book club")};
        QTest::newRow("empty name by ID") << QStringLiteral("EMPTY") << QStringList{QStringLiteral("g-empty")};
        QTest::newRow("nothing") << QStringLiteral("nope") << QStringList{};
    }
    void groupOrderAndSearch() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        auto group = [](const QString& id, const QString& name, const QString& owner) {
            GroupRoom g;
            g.groupID = id;
            g.name = name;
            g.ownerUserID = owner;
            return g;
        };
        // Given out of order, so the expected order cannot come from the input. The name of
        // g-empty is two spaces, which counts as no name.
        const QList<GroupRoom> groups{group("g-a", "alpha", "x"),     group("g-zeta", "zeta", "x"), group("g-b", "beta", "me"),
                                      group("g-empty", "  ", "x"),    group("g-x7", "Book club", "x"),
                                      group("g-c", "Alpha", "me")};
        GroupListPage page(groups, QStringLiteral("me"));
        page.resize(400, 700);
        page.show();
        // An empty query types nothing and leaves the list as the page opened it.
        QTest::keyClicks(page.search(), query);
        QStringList titles;
        for (const GroupRoom& g : page.shown()) titles << g.title();
        QCOMPARE(titles, shown);
        QCOMPARE(page.list()->rows().size(), shown.size());
        QCOMPARE(page.list()->centreText(), shown.isEmpty() ? L(QStringLiteral("没有找到")) : QString());
        // The label is checked on the unfiltered list alone, because there the first row is known
        // to be the user's own group and the last one somebody else's.
        if (!shown.isEmpty() && query.trimmed().isEmpty()) {
            QCOMPARE(page.list()->rows().first().trailing, L(QStringLiteral("自己创建")));
            QVERIFY(page.list()->rows().last().trailing.isEmpty());
        }
    }

    void groupColours_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("chosen");
        // The rows stand on both edges of the valid range, 0 to 6: the numbers just outside give
        // no colour instead of being wrapped or clamped.
        QTest::newRow("-1") << -1 << false;
        QTest::newRow("0") << 0 << true;
        QTest::newRow("6") << 6 << true;
        QTest::newRow("7") << 7 << false;
    }
    void groupColours() {
        QFETCH(int, index);
        QFETCH(bool, chosen);
        QCOMPARE(groupColor(index).has_value(), chosen);
        // Pins one colour with its full alpha, so a shifted table is noticed. The value is
        // unsigned because QCOMPARE needs the same type on both sides, and QRgb is unsigned.
        if (index == 0) QCOMPARE(groupColor(0)->rgba(), 0xFFE17076u);
    }

    // No groups: only the line, no search field; a pick hands the group to the callback.
    void groupListEmptyAndPick() {
        GroupListPage empty({}, QStringLiteral("me"));
        empty.resize(400, 600);
        empty.show();
        QVERIFY(!empty.search()->isVisible());
        QCOMPARE(empty.list()->centreText(), L(QStringLiteral("还没有群。点右上角加号可以创建。")));
        GroupRoom g;
        g.groupID = QStringLiteral("g1");
        g.name = QStringLiteral("Hikers");
        g.memberCount = 3;
        g.status = 3;
        QList<GroupRoom> picked;
        // The callback writes into `picked` by reference, so the list is declared before the page
        // and outlives it.
        GroupListPage page({g}, QStringLiteral("me"), [&](const GroupRoom& r) { picked << r; });
        page.resize(400, 600);
        page.show();
        QCOMPARE(page.list()->rows().first().subtitle, QStringLiteral("3 位成员 · 全员禁言"));
        // One member is counted in the singular where the language inflects.
        qzApplyLang(QzLang::en);
        // `page` was given a list holding a copy of the group, so it still has 3 members; just the
        // page made below counts one.
        g.memberCount = 1;
        GroupListPage one({g}, QStringLiteral("me"));
        one.resize(400, 600);
        one.show();
        // The text is taken while English is on and compared after the switch back. A failing
        // QCOMPARE leaves the function at once, and would otherwise leave the following tests in
        // English.
        const QString oneLine = one.list()->rows().first().subtitle;
        qzApplyLang(QzLang::zh);
        QCOMPARE(oneLine, QStringLiteral("1 member · everyone muted"));
        clickAt(page.list(), page.list()->rowRect(0).center());
        QCOMPARE(picked.size(), 1);
        QCOMPARE(picked.first().groupID, QStringLiteral("g1"));
    }

    // ---- privacy

    // "findable" off hides Alice from Bob's search; "closed" refuses his request.
    void privacyChoicesReachOthers_data() {
        // `key` is the row to click on Alice's page; `refusal` is the Chinese source text of the
        // message Bob should get, looked up with L() for the comparison.
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("findable off") << "findable" << "没有这个用户 ID";
        QTest::newRow("closed") << "policy:closed" << "对方拒绝好友申请";
    }
    void privacyChoicesReachOthers() {
        QFETCH(QString, key);
        QFETCH(QString, refusal);
        Lists w;
        QVERIFY(w.start());
        // Bob has to drop the friendship first, so that his attempt below is a new request that
        // Alice's settings apply to.
        await(w.bobApi()->deleteFriend(kAliceUserID));
        PrivacyArgs args;
        args.social = w.aliceApi();
        args.name = QStringLiteral("Alice");
        auto* page = w.push(new PrivacyPage(args));
        clickRow(page->list(), key);
        // The save begins within the click itself, so this holds without a wait. The wait after it
        // matters more: Bob may ask only once the server has the new setting.
        QVERIFY(page->saving());
        QVERIFY(waitUntil([&] { return !page->saving(); }));
        QCOMPARE(w.bobAddsAlice(), L(refusal));
    }

    // While a save runs the switch takes no click and a choice is dropped; the switch moves only
    // once the server took it; a refused save keeps the old values and shows the server's text.
    void privacySaveStates() {
        Lists w;
        QVERIFY(w.start());
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        PrivacyArgs args;
        args.social = w.aliceApi();
        args.addPolicy = QStringLiteral("verify");
        auto* page = w.push(new PrivacyPage(args));
        const auto saves = [&] { return w.srv->requestsTo(QStringLiteral("/api/user/update_user_info")).size(); };
        const qsizetype before = saves();
        // The delay runs on the fake clock, so the save stays open for as long as the test needs
        // to look at the page in between.
        w.srv->setFault(QStringLiteral("/api/user/update_user_info"), dev::Fault::delay(1000));
        clickRow(page->list(), QStringLiteral("findable"));
        QVERIFY(page->saving());
        QVERIFY(!page->list()->rows()[page->list()->indexOf(QStringLiteral("findable"))].enabled);
        // Two more clicks during the save, one on the same switch and one on a choice. Neither is
        // queued: the policy and the number of saves are checked at the end.
        clickRow(page->list(), QStringLiteral("findable"));
        clickRow(page->list(), QStringLiteral("policy:open"));
        // Still the old value, although the click was taken and the request is on its way.
        QVERIFY(page->findable());
        // The request has to be at the server before the clock moves, so that the 1000 ms are
        // counted on a delay that has begun.
        QVERIFY(waitUntil([&] { return saves() == before + 1; }));
        clock.advance(1000);
        QVERIFY(waitUntil([&] { return !page->saving(); }));
        QVERIFY(!page->findable());
        QCOMPARE(page->policy(), QStringLiteral("verify"));
        // Three clicks, one save.
        QCOMPARE(saves(), before + 1);
        // Refused: the old choice stays, the server's text shows.
        w.srv->setFault(QStringLiteral("/api/user/update_user_info"), dev::Fault::error(1001, QStringLiteral("nope")));
        clickRow(page->list(), QStringLiteral("policy:closed"));
        QVERIFY(waitUntil([&] { return !page->saving(); }));
        QCOMPARE(page->policy(), QStringLiteral("verify"));
        // The row's mark is checked as well as the page's value, since a refused save must not
        // leave the two apart.
        QVERIFY(page->list()->rows()[page->list()->indexOf(QStringLiteral("policy:verify"))].on);
        QVERIFY(!centerToastText().isEmpty());
        // Nothing is registered for the moments privacy page: its row is not there.
        QCOMPARE(page->list()->indexOf(QStringLiteral("moments")), -1);
    }

    // A list taller than its page shows one bar, the kit's overlay along the page's right edge,
    // which follows the page as the window narrows and widens: no platform bar with arrows, no
    // bar left where the edge was or at the rows' column in the middle.
    void privacyListOneScrollBar() {
        Lists w;
        QVERIFY(w.start());
        PrivacyArgs args;
        args.social = w.aliceApi();
        auto* page = w.push(new PrivacyPage(args));
        SocialList* list = page->list();
        auto* overlay = list->findChild<KxScrollBar*>(QStringLiteral("kxOverlayScrollBar"));
        QVERIFY(overlay);
        // From narrow to wide and back, because a bar placed once and not moved could pass at a
        // single size. The heights are low enough for the rows to overflow, without which there
        // would be no bar to look at.
        for (const QSize size : {QSize(360, 320), QSize(900, 320), QSize(520, 300)}) {
            w.nav.resize(size);
            QVERIFY(waitUntil([&] { return page->size() == size && overlay->isVisible(); }));
            QVERIFY(!list->verticalScrollBar()->isVisible());
            // The list itself covers the page from edge to edge and just its viewport is narrowed
            // to a column. That is what lets the bar stand at the page's edge and not beside the
            // rows.
            QCOMPARE(list->mapTo(page, QPoint(0, 0)).x(), 0);
            QCOMPARE(list->width(), page->width());
            // The rows keep to the column in the middle.
            const QRect v = list->viewport()->geometry();
            // On a page narrower than the column, the viewport takes the full width and its left
            // is 0; on a wider one the spare width is split in halves on both sides.
            QCOMPARE(v.width(), std::min(size.width(), kKxPageColumn));
            QCOMPARE(v.left(), (size.width() - v.width()) / 2);
            // The horizontal place comes from the list's width, the vertical extent from the
            // viewport.
            QCOMPARE(overlay->geometry(), QRect(list->width() - KxScrollBar::kThickness, v.top(), KxScrollBar::kThickness, v.height()));
        }
    }

    // A nickname and bio changed on the second device survive a privacy change made here with the
    // values the page was opened with.
    void privacyKeepsProfileChangedElsewhere() {
        const QString nickname = QStringLiteral("Alice B.");
        Lists w;
        QVERIFY(w.start());
        // The name and bio the page is opened with become outdated with the second device's update
        // below. The page is not reloaded in between, so it still holds the old values when the
        // choice is clicked.
        PrivacyArgs args;
        args.social = w.aliceApi();
        args.name = QStringLiteral("Alice");
        args.bio = QStringLiteral("old bio");
        auto* page = w.push(new PrivacyPage(args));
        await(w.secondDevice->updateProfile(QStringLiteral("new bio"), nickname));
        clickRow(page->list(), QStringLiteral("invite:ask"));
        // The page shows the new choice once the server took it, so the profile read below already
        // includes this save.
        QVERIFY(waitUntil([&] { return page->groupInvite() == u"ask"; }));
        // Read through the other client, so the check is on what the server keeps and not on what
        // Alice's page or session remembers.
        const Person me = await(w.secondDevice->myself());
        QCOMPARE(me.nickname, nickname);
        QCOMPARE(me.bio, QStringLiteral("new bio"));
        QCOMPARE(me.groupInvite, QStringLiteral("ask"));
    }

    // ---- devices

    void deviceLabels_data() {
        QTest::addColumn<qint64>("at");
        QTest::addColumn<QString>("seen");
        QTest::addColumn<QString>("line");
        // A fixed local time, repeated in deviceLabels(), so the rows do not depend on the day the
        // test runs or on the time zone.
        const QDateTime now(QDate(2026, 6, 15), QTime(18, 0));
        const qint64 n = now.toMSecsSinceEpoch();
        const QDateTime today(QDate(2026, 6, 15), QTime(9, 5));
        const QDateTime thisYear(QDate(2026, 2, 3), QTime(7, 30));
        const QDateTime earlier(QDate(2024, 11, 20), QTime(23, 1));
        // The short code comes from the device's ID, so this record needs the same ID as the one
        // in deviceLabels(); name and time do not matter here.
        const QString code = L(QStringLiteral("编号 %s"), device(QStringLiteral("dev-1"), {}, 0).shortCode());
        auto line = [&](const QString& first) { return first + QStringLiteral(" · ") + code; };
        QTest::newRow("today 09:05") << today.toMSecsSinceEpoch() << L(QStringLiteral("今天 %s"), QStringLiteral("09:05"))
                                     << line(L(QStringLiteral("今天 %s"), QStringLiteral("09:05")));
        // Within the current year the date is written without its year; the row for 2024 below has
        // it.
        const QString feb = qzDate(thisYear, false) + QStringLiteral(" 07:30");
        // Older than 30 days: stale, so the line says so in place of the time.
        QTest::newRow("this year") << thisYear.toMSecsSinceEpoch() << feb << line(L(QStringLiteral("可能已失效")));
        const QString past = qzDate(earlier, true) + QStringLiteral(" 23:01");
        QTest::newRow("an earlier year") << earlier.toMSecsSinceEpoch() << past << line(L(QStringLiteral("可能已失效")));
        // Time 0 is not read as 1970: the device gets the neutral label and is not called stale.
        QTest::newRow("time 0") << qint64(0) << L(QStringLiteral("最近登录")) << line(L(QStringLiteral("最近登录")));
        // The limit itself still counts as fresh. 30 days before 15 June 18:00 is 16 May 18:00,
        // barring a clock change, and that line shows the time. One millisecond earlier the label
        // reads 17:59 and the line says the login may be out of date.
        const qint64 d30 = n - kStaleDeviceMs;
        const QDateTime at30 = QDateTime::fromMSecsSinceEpoch(d30);
        const QString seen30 = qzDate(at30, false) + u' ' + at30.toString(QStringLiteral("HH:mm"));
        QTest::newRow("exactly 30 days") << d30 << seen30 << line(seen30);
        const QDateTime at31 = QDateTime::fromMSecsSinceEpoch(d30 - 1);
        const QString seen31 = qzDate(at31, false) + u' ' + at31.toString(QStringLiteral("HH:mm"));
        QTest::newRow("30 days + 1 ms") << d30 - 1 << seen31 << line(L(QStringLiteral("可能已失效")));
    }
    void deviceLabels() {
        QFETCH(qint64, at);
        QFETCH(QString, seen);
        QFETCH(QString, line);
        const qint64 now = QDateTime(QDate(2026, 6, 15), QTime(18, 0)).toMSecsSinceEpoch();
        QCOMPARE(seenLabel(at, now), seen);
        const LoginDevice d = device(QStringLiteral("dev-1"), {}, at);
        QCOMPARE(deviceLine(d, false, now), line);
        QVERIFY(deviceLine(d, true, now).startsWith(L(QStringLiteral("这台"))));
        // The detail text ends with the time even for a stale device, where the line has put the
        // warning in its place.
        QVERIFY(deviceDetail(d, false, now).endsWith(seen));
    }

    // Rename to blank drops the alias; ending the second device, ending all others and clearing
    // the stale ones each leave the list the server keeps; this device missing stands as a fixed row.
    void deviceActions_data() {
        // `action` is the key of the row to click, except for "rename" and "end", which take steps
        // of their own. `mine` is the ID the page takes for this device, and `left` holds the
        // remaining IDs in order.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("mine");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("rename to blank") << "rename" << "dev-a" << QStringList{"dev-a", "dev-b", "dev-old", "dev-zero"};
        QTest::newRow("end the second device") << "end" << "dev-a" << QStringList{"dev-a", "dev-old", "dev-zero"};
        QTest::newRow("end all others") << "drop-others" << "dev-a" << QStringList{"dev-a"};
        // dev-old alone goes. dev-zero has no known time and so does not count as stale.
        QTest::newRow("clear stale") << "drop-stale" << "dev-a" << QStringList{"dev-a", "dev-b", "dev-zero"};
        QTest::newRow("this device missing") << "" << "dev-x" << QStringList{"dev-a", "dev-b", "dev-old", "dev-zero"};
    }
    void deviceActions() {
        QFETCH(QString, action);
        QFETCH(QString, mine);
        QFETCH(QStringList, left);
        Lists w;
        QVERIFY(w.start());
        const qint64 now = Clock::now();
        SocialApi::ProfileParts parts;
        // dev-old lies a minute beyond the limit, so it is stale beyond doubt; dev-b, used an hour
        // ago, has an alias for the rename case to remove.
        parts.devices = QList<LoginDevice>{device("dev-a", "Desk", now), device("dev-b", "Laptop", now - 3600000, "Office"),
                                           device("dev-old", "Old", now - kStaleDeviceMs - 60000), device("dev-zero", "", 0)};
        // Written and awaited before the page is made, so that its first load finds these four
        // devices.
        await(w.secondDevice->updateProfile(QString(), QStringLiteral("Alice"), parts));
        auto* page = w.push(new DevicesPage(w.aliceApi(), mine));
        QVERIFY(waitUntil([&] { return page->devices().size() == 4; }));
        SocialList* list = page->list();
        // The fixed row stands in for this device just when its ID is missing from the server's
        // list, as with dev-x.
        QCOMPARE(list->indexOf(QStringLiteral("this-device")) >= 0, mine == u"dev-x");
        QCOMPARE(list->indexOf(QStringLiteral("drop-stale")) >= 0, true);
        if (action == u"rename") {
            clickRow(list, QStringLiteral("dev-b"));
            QVERIFY(waitUntil([&] { return shownDialog(w.nav.window()); }));
            KxDialog* choices = shownDialog(w.nav.window());
            QTest::mouseClick(choices->findChildren<KxChoiceRow*>().first(), Qt::LeftButton);
            QLineEdit* field = nullptr;
            // The field appears some time after the choice is clicked. It starts with the alias
            // "Office", not with the name "Laptop".
            QVERIFY(waitUntil([&] { return (field = w.nav.window()->findChild<QLineEdit*>(QStringLiteral("DeviceNameField"))); }));
            QCOMPARE(field->text(), QStringLiteral("Office"));
            // The old text is selected so that the spaces replace it; typed after it, they would
            // leave "Office" in the field.
            field->selectAll();
            QTest::keyClicks(field, QStringLiteral("   "));
            QTest::keyClick(field, Qt::Key_Return);
            // With the alias gone, the title falls back to the device's own name.
            QVERIFY(waitUntil([&] { return list->rows()[list->indexOf(QStringLiteral("dev-b"))].title == u"Laptop"; }));
        } else if (action == u"end") {
            // Ending a device has its own button in the row; a click elsewhere in the row opens
            // the choices instead. Two dialogs then come one after the other, and both have to be
            // accepted before the change is made.
            clickAt(list, list->textButtonRect(list->indexOf(QStringLiteral("dev-b"))).center());
            QVERIFY(answerDialog(w.nav.window(), true));
            QVERIFY(answerDialog(w.nav.window(), true));
        } else if (!action.isEmpty()) {
            // The two remaining actions are named after the keys of their rows, so one branch
            // serves both.
            clickRow(list, action);
            QVERIFY(answerDialog(w.nav.window(), true));
            QVERIFY(answerDialog(w.nav.window(), true));
        }
        QStringList ids;
        // The IDs are collected anew at each poll and compared with their order. The page can take
        // a while to reach the final list, so a single look would be too early.
        QVERIFY(waitUntil([&] {
            ids.clear();
            for (const LoginDevice& d : page->devices()) ids << d.id;
            return ids == left;
        }));
        QStringList stored;
        // Read back through the second client: the page could show the right list without having
        // stored it.
        for (const LoginDevice& d : await(w.secondDevice->myself()).devices) stored << d.id;
        QCOMPARE(stored, left);
    }

    // Ending Alice's second device signs that device out.
    void endingTheSecondDeviceSignsItOut() {
        Lists w;
        QVERIFY(w.start());
        // The parts are swapped here: Alice's running app plays the device to be ended, and the
        // page works through the other client as "dev-first".
        HomeSession* second = w.a();
        second->setDeviceIdForTest(QStringLiteral("dev-second"));
        // Puts the app into the server's device list under its new ID. It is awaited, so the page
        // opened next can find its row.
        await(second->account().syncDevice());
        auto* page = w.push(new DevicesPage(w.secondDevice, QStringLiteral("dev-first")));
        SocialList* list = page->list();
        QVERIFY(waitUntil([&] { return list->indexOf(QStringLiteral("dev-second")) >= 0; }));
        clickAt(list, list->textButtonRect(list->indexOf(QStringLiteral("dev-second"))).center());
        QVERIFY(answerDialog(w.nav.window(), true));
        QVERIFY(answerDialog(w.nav.window(), true));
        // The row goes once the change is through, so the session's check below reads a list that
        // no longer has this device.
        QVERIFY(waitUntil([&] { return list->indexOf(QStringLiteral("dev-second")) < 0; }));
        second->account().setDeviceJoinedAtForTest(0);
        // Started without waiting for its end: what counts is that the session finds itself
        // removed, and evicted() tells that.
        detachTask(second->account().refreshDevice());
        QVERIFY(waitUntil([&] { return second->evicted(); }));
    }

    // A load begun before a change does not bring the old list back.
    void loadBegunBeforeAChangeIsDropped() {
        Lists w;
        QVERIFY(w.start());
        FakeClock clock(QDateTime::currentMSecsSinceEpoch());
        SocialApi::ProfileParts parts;
        // Both times are 0, so neither device is stale and "drop-others" is the one action the
        // test depends on.
        parts.devices = QList<LoginDevice>{device("dev-a", "Desk", 0), device("dev-b", "Laptop", 0)};
        await(w.secondDevice->updateProfile(QString(), QStringLiteral("Alice"), parts));
        auto* page = w.push(new DevicesPage(w.aliceApi(), QStringLiteral("dev-a")));
        QVERIFY(waitUntil([&] { return page->devices().size() == 2; }));
        // The quiet load's read answers late, after the drop has written.
        w.srv->setFault(QStringLiteral("/api/user/get_users_info"), dev::Fault::delay(3000).oneShot());
        // Both loads start before the click, so the one-shot delay is taken up by a load and does
        // not hold back the removal.
        detachTask(page->load(true));
        detachTask(page->load(true));
        clickRow(page->list(), QStringLiteral("drop-others"));
        QVERIFY(answerDialog(w.nav.window(), true));
        QVERIFY(answerDialog(w.nav.window(), true));
        QVERIFY(waitUntil([&] { return page->devices().size() == 1; }));
        // Lets the delayed answer through, now that the page shows the shorter list.
        clock.advance(3000);
        // There is no event to wait for when nothing should change, so the late answer just gets a
        // little time to be handled.
        QTest::qWait(50);
        QCOMPARE(page->devices().size(), 1);
    }

    // ---- blacklist

    void blacklist() {
        Lists w;
        QVERIFY(w.start());
        QStringList opened;
        auto* empty = w.push(new BlacklistPage(w.aliceApi(), kAliceUserID, [&](const QString& id) { opened << id; }));
        // The text is empty while the page is still loading, so the wait is for a text to appear
        // and the comparison then tells which one.
        QVERIFY(waitUntil([&] { return !empty->list()->centreText().isEmpty(); }));
        QCOMPARE(empty->list()->centreText(), L(QStringLiteral("黑名单是空的")));
        // Closed before the next page is pushed, so that later checks of the navigator's top
        // concern the new list alone.
        closeRoute(empty);
        await(w.aliceApi()->block(kBobUserID));
        auto* page = w.push(new BlacklistPage(w.aliceApi(), kAliceUserID, [&](const QString& id) { opened << id; }));
        QVERIFY(waitUntil([&] { return page->list()->rows().size() == 1; }));
        const SocialRow bob = page->list()->rows().first();
        QCOMPARE(bob.title, QStringLiteral("Bob"));
        // Bob has no picture, so the letter has to come from his name: "Bob" gives "B".
        QVERIFY(bob.face.isEmpty());
        QCOMPARE(Kx::initial(bob.title), QStringLiteral("B"));
        QCOMPARE(bob.subtitle, L(QStringLiteral("用户 ID %s"), kBobUserID));
        // "查看会话记录": his page closes first, then the chat opens.
        clickRow(page->list(), kBobUserID);
        QVERIFY(waitUntil([&] { return qobject_cast<PeerPage*>(w.nav.top()); }));
        auto* peer = qobject_cast<PeerPage*>(w.nav.top());
        QAbstractButton* chat = nullptr;
        // The button can exist before it is shown, so both are waited for; a click on a hidden
        // button would do nothing.
        QVERIFY(waitUntil([&] { return (chat = peer->findChild<QAbstractButton*>(QStringLiteral("PeerOpenChat"))) && chat->isVisible(); }));
        // Closing may delete the page, and the QPointer then turns null. The check below accepts
        // either outcome: the page is deleted, or it is no longer on top.
        QPointer<PeerPage> held(peer);
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !opened.isEmpty(); }));
        QCOMPARE(opened, QStringList{kBobUserID});
        QVERIFY(!held || w.nav.top() != held);
        // Unblocked on his page, he leaves the reloaded list.
        clickRow(page->list(), kBobUserID);
        QVERIFY(waitUntil([&] { return qobject_cast<PeerPage*>(w.nav.top()); }));
        // A new page was pushed for this click; the old pointer may refer to a deleted one.
        peer = qobject_cast<PeerPage*>(w.nav.top());
        QAbstractButton* un = nullptr;
        QVERIFY(waitUntil([&] { return (un = peer->findChild<QAbstractButton*>(QStringLiteral("PeerUnblock"))) && un->isVisible(); }));
        QTest::mouseClick(un, Qt::LeftButton);
        // The result is not checked, as the waits below fail anyway if the unblocking did not go
        // through.
        answerDialog(w.nav.window(), true);
        QVERIFY(waitUntil([&] { return w.nav.top() == page; }));
        QVERIFY(waitUntil([&] { return page->people().isEmpty(); }));
        QCOMPARE(page->list()->centreText(), L(QStringLiteral("黑名单是空的")));
    }

    // ---- the five pages as a person sees them

    void screenshots_data() {
        // The language travels as an int, which a test column can hold without registering the
        // enum.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light zh") << false << int(QzLang::zh);
        QTest::newRow("dark zh") << true << int(QzLang::zh);
        QTest::newRow("light en") << false << int(QzLang::en);
        QTest::newRow("dark en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        // Set before any window is made and kept until the inner block has ended, so the apps and
        // pages are built and destroyed under the same look.
        const ShotLook look(dark, lang);
        {
            Lists w;
            QVERIFY(w.start());
            w.bobAsks(QStringLiteral("hello"));
            // Carol gives the blacklist its row, while Bob gives one to the request page.
            await(w.aliceApi()->block(QString::fromLatin1(demo::kCarolID)));
            const QString& tag = look.tag;
            auto* applies = w.applies(w.aliceApi(), kAliceUserID, w.a());
            QVERIFY(waitUntil([&] { return !applies->list()->rows().isEmpty(); }));
            saveGrab(&w.nav, QStringLiteral("social-applies-") + tag);
            GroupRoom g;
            g.groupID = w.groupID;
            g.name = QStringLiteral("Weekend hikers");
            g.memberCount = 3;
            g.ownerUserID = kAliceUserID;
            g.colorIndex = 3;
            // Two groups for two kinds of row: one owned by Alice and open, one owned by Bob where
            // everyone is muted.
            GroupRoom other = g;
            other.groupID = QStringLiteral("g-2");
            other.name = QStringLiteral("Book club");
            other.ownerUserID = kBobUserID;
            other.status = 3;
            // No wait before the picture: this page, like the privacy page below, shows what it is
            // given. The pages for devices and blocked people load their lists first.
            w.push(new GroupListPage({g, other}, kAliceUserID));
            saveGrab(&w.nav, QStringLiteral("social-groups-") + tag);
            PrivacyArgs args;
            args.social = w.aliceApi();
            w.push(new PrivacyPage(args));
            saveGrab(&w.nav, QStringLiteral("social-privacy-") + tag);
            // "dev-x" is not a device on the server, so the picture includes the fixed row for
            // this device.
            auto* devices = w.push(new DevicesPage(w.aliceApi(), QStringLiteral("dev-x")));
            QVERIFY(waitUntil([&] { return !devices->loadingFirst(); }));
            saveGrab(&w.nav, QStringLiteral("social-devices-") + tag);
            auto* blocked = w.push(new BlacklistPage(w.aliceApi(), kAliceUserID, {}));
            QVERIFY(waitUntil([&] { return !blocked->people().isEmpty(); }));
            saveGrab(&w.nav, QStringLiteral("social-blacklist-") + tag);
        }
    }
};

QZ_TEST(SocialListsTest)
#include "social_lists_test.moc"
