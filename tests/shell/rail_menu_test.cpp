// The side rail driven by real clicks: its quick actions and its two menus (title, avatar rows,
// count pills), opened in the app navigator's window.

#include <QDir>

#include "qz_test.h"
#include "server/local_store.h"
#include "shell/cover_rail.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"

using namespace qz;
using qz::test::saveGrab;

namespace {

// A home page as the rail sees it.
class FakeRailHome : public QObject, public QzRailHome {
public:
    QList<SavedAccount> accounts;
    QList<QzRailChat> recents;
    QStringList heard;
    QList<SavedAccount> railAccounts() const override { return accounts; }
    void railSwitchAccount(const SavedAccount& a) override { heard << "switch:" + a.email; }
    void railBack() override { heard << "back"; }
    QList<QzRailChat> railRecents() const override { return recents; }
    void railAllChats() override { heard << "all"; }
    void railOpenChat(const QString& key) override { heard << "open:" + key; }
    void railMoments() override { heard << "moments"; }
    int railChatsUnread() const override { return 100; }
    int railMomentsUnread() const override { return 99; }
    bool railChatShownSinglePane() const override { return true; }
    bool railGroupListOpen() const override { return false; }
};

GlassCircle* circleNamed(QWidget* in, const QString& label) {
    for (auto* c : in->findChildren<GlassCircle*>())
        if (c->accessibleName() == label) return c;
    return nullptr;
}

KxMenuRow* rowNamed(QWidget* in, const QString& label) {
    for (KxMenuRow* r : in->findChildren<KxMenuRow*>())
        if (r->text() == label) return r;
    return nullptr;
}

// The lines and rows of the open menu, top to bottom: "title:..", "note:..", "row:.." and "-".
QStringList menuLines(QWidget* window) {
    QStringList lines;
    auto* card = window->findChild<QWidget*>(QStringLiteral("kxMenuCard"));
    if (!card) return lines;
    QList<QWidget*> kids;
    for (QWidget* w : card->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) kids << w;
    std::sort(kids.begin(), kids.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    for (QWidget* w : kids) {
        if (auto* l = qobject_cast<KxMenuLine*>(w)) lines << (l->isTitle() ? "title:" : "note:") + l->text();
        else if (auto* r = qobject_cast<KxMenuRow*>(w)) lines << "row:" + r->text();
        else lines << QStringLiteral("-");
    }
    return lines;
}

bool menuOpen(QWidget* window) {
    auto* card = window->findChild<QWidget*>(QStringLiteral("kxAnchoredCard"));
    return card && card->isVisible();
}

bool menuGone(QWidget* window) { return !window->findChild<QWidget*>(QStringLiteral("kxAnchoredMenu")); }

} // namespace

class RailMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void quickActions();
    void accountsMenu();
    void recentsMenu();
    void recentsMenuWithoutChats();
    void noNavigatorNoMenu();

private:
    // A window whose frame shows the rail (as on a phone held upright with a cut-out), with the
    // app navigator inside the frame.
    QWidget* window_ = nullptr;
    QzSafeFrame* frame_ = nullptr;
    QzNavigator* nav_ = nullptr;
    CoverRail* rail_ = nullptr;
    FakeRailHome* home_ = nullptr;
};

void RailMenuTest::init() {
    qzLangResetForTests();
    qzApplyLang(QzLang::zh);
    QzRail::instance().resetForTests();
    KxTheme::instance()->setDark(true);
    window_ = new QWidget;
    window_->resize(400, 800);
    nav_ = new QzNavigator;
    nav_->replaceTop(new QWidget, QStringLiteral("/"));
    frame_ = new QzSafeFrame(nav_, window_);
    frame_->resize(400, 800);
    frame_->setViewInsets(QMarginsF(0, 30, 60, 0));
    QzRail::setNavigator(nav_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
    QVERIFY(frame_->railShown());
    rail_ = frame_->findChild<CoverRail*>();
    QVERIFY(rail_);
    home_ = new FakeRailHome;
}

void RailMenuTest::cleanup() {
    QzRail::instance().detach(home_);
    delete window_;
    delete home_;
    QzRail::instance().resetForTests();
    KxTheme::instance()->setDark(true);
}

void RailMenuTest::quickActions() {
    QVERIFY(!rail_->quickActions()); // no home page: only the back button
    QVERIFY(!rail_->backButton()->isEnabled());

    home_->accounts = {SavedAccount{"b@x.test", {}, "2", "Bee", {}, 3}};
    QzRail::instance().attach(home_);
    QVERIFY(test::waitUntil([&] { return rail_->quickActions() != nullptr; }));
    QVERIFY(rail_->backButton()->isEnabled()); // a chat is shown in one pane
    QTest::mouseClick(rail_->backButton(), Qt::LeftButton);
    QCOMPARE(home_->heard, QStringList{"back"});
    auto* moments = circleNamed(rail_, "朋友圈");
    QVERIFY(moments && moments->fields().flat);
    QCOMPARE(moments->fields().count, 99);
    QCOMPARE(circleNamed(rail_, "最近会话")->fields().count, 100);
    QTest::mouseClick(moments, Qt::LeftButton);
    // One other account: its avatar, and a tap switches at once, no menu.
    auto* sw = circleNamed(rail_, "切换账号");
    QVERIFY(sw && sw->findChild<KxAvatar*>());
    QCOMPARE(sw->fields().count, 3);
    QTest::mouseClick(sw, Qt::LeftButton);
    QCOMPARE(home_->heard, (QStringList{"back", "moments", "switch:b@x.test"}));
    QVERIFY(menuGone(window_));

    // With a page above the first, the back button pops the navigator instead of asking home.
    nav_->push(new QWidget, QStringLiteral("page"));
    QTest::mouseClick(rail_->backButton(), Qt::LeftButton);
    QCOMPARE(nav_->depth(), 1);
    QCOMPARE(home_->heard.size(), 3);

    QzRail::instance().detach(home_);
    QVERIFY(test::waitUntil([&] { return rail_->quickActions() == nullptr; }));
}

void RailMenuTest::accountsMenu() {
    home_->accounts = {SavedAccount{"b@x.test", {}, "2", "  Bee ", {}, 3}, SavedAccount{"c@x.test", {}, "3", "  ", {}, 120}};
    QzRail::instance().attach(home_);
    QVERIFY(test::waitUntil([&] { auto* c = circleNamed(rail_, "切换账号"); return c && !c->findChild<KxAvatar*>(); }));
    auto* sw = circleNamed(rail_, "切换账号");
    QCOMPARE(sw->fields().count, 123); // the sum of the accounts' counts
    QTest::mouseClick(sw, Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return menuOpen(window_); }));
    // A title, then one row per account: the trimmed nickname, or the e-mail for a blank one.
    QCOMPARE(menuLines(window_), (QStringList{"title:切换账号", "row:Bee", "row:c@x.test"}));
    KxMenuRow* bee = rowNamed(window_, "Bee");
    KxMenuRow* c = rowNamed(window_, "c@x.test");
    auto* avatar = qobject_cast<KxAvatar*>(c->leadingView());
    QVERIFY(avatar);
    QCOMPARE(avatar->fields().name, QStringLiteral("c@x.test"));
    QCOMPARE(avatar->fields().radius, 16.0);
    QCOMPARE(bee->action().count, 3);
    QVERIFY(!bee->action().active);
    QCOMPARE(kxCountText(c->action().count), QStringLiteral("99+"));
    // The card hangs under the circle, in the navigator's window; right edges line up (the
    // circle's centre lies beyond 55 % of the width).
    auto* card = window_->findChild<QWidget*>(QStringLiteral("kxAnchoredCard"));
    const QRect circle(sw->mapTo(window_, QPoint(0, 0)), sw->size());
    QCOMPARE(card->geometry().right(), std::min(circle.right(), 400 - 8 - 1));
    saveGrab(window_, "rail_accounts_dark");
    QTest::mouseClick(c, Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return home_->heard.size() == 1; }));
    QCOMPARE(home_->heard, QStringList{"switch:c@x.test"});
    QVERIFY(test::waitUntil([&] { return menuGone(window_); }));
}

void RailMenuTest::recentsMenu() {
    home_->recents = {QzRailChat{"u:9", "收藏夹", {}, 0, "saved", false}, QzRailChat{"u:2", "李雷", {}, 100, {}, true},
                      QzRailChat{"g:7", "周末爬山小分队", {}, 5, {}, false}};
    QzRail::instance().attach(home_);
    QVERIFY(test::waitUntil([&] { return circleNamed(rail_, "最近会话") != nullptr; }));
    for (const bool dark : {true, false}) {
        KxTheme::instance()->setDark(dark);
        QTest::mouseClick(circleNamed(rail_, "最近会话"), Qt::LeftButton);
        QVERIFY(test::waitUntil([&] { return menuOpen(window_); }));
        saveGrab(window_, dark ? "rail_recents_dark" : "rail_recents_light");
        if (dark) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(window_->findChild<QWidget*>(QStringLiteral("kxAnchoredMenu")), &escape);
            QVERIFY(test::waitUntil([&] { return menuGone(window_); }));
        }
    }
    QCOMPARE(menuLines(window_), (QStringList{"title:最近会话", "row:收藏夹", "row:李雷", "row:周末爬山小分队", "-", "row:全部聊天"}));
    // A chat with an icon shows it on a disc instead of an avatar; the others their avatar.
    QVERIFY(!qobject_cast<KxAvatar*>(rowNamed(window_, "收藏夹")->leadingView()));
    QCOMPARE(rowNamed(window_, "收藏夹")->leadingView()->size(), QSize(32, 32));
    QVERIFY(qobject_cast<KxAvatar*>(rowNamed(window_, "李雷")->leadingView()));
    QVERIFY(rowNamed(window_, "李雷")->action().active);
    QVERIFY(!rowNamed(window_, "周末爬山小分队")->countRect().isEmpty());
    QVERIFY(rowNamed(window_, "收藏夹")->countRect().isEmpty());
    // "All chats" is an ordinary icon row.
    QVERIFY(!rowNamed(window_, "全部聊天")->leadingView());

    QTest::mouseClick(rowNamed(window_, "周末爬山小分队"), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return menuGone(window_); }));
    QCOMPARE(home_->heard, QStringList{"open:g:7"});
    QTest::mouseClick(circleNamed(rail_, "最近会话"), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return menuOpen(window_); }));
    QTest::mouseClick(rowNamed(window_, "全部聊天"), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return menuGone(window_); }));
    QCOMPARE(home_->heard, (QStringList{"open:g:7", "all"}));
}

void RailMenuTest::recentsMenuWithoutChats() {
    QzRail::instance().attach(home_);
    QVERIFY(test::waitUntil([&] { return circleNamed(rail_, "最近会话") != nullptr; }));
    QTest::mouseClick(circleNamed(rail_, "最近会话"), Qt::LeftButton);
    QVERIFY(test::waitUntil([&] { return menuOpen(window_); }));
    QCOMPARE(menuLines(window_), (QStringList{"title:最近会话", "note:还没有会话", "-", "row:全部聊天"}));
    // The note is not a row: a tap on it leaves the menu open.
    auto* note = window_->findChild<KxMenuLine*>(QStringLiteral("kxMenuNote"));
    QTest::mouseClick(note, Qt::LeftButton);
    QVERIFY(menuOpen(window_));
    QVERIFY(home_->heard.isEmpty());
}

void RailMenuTest::noNavigatorNoMenu() {
    home_->accounts = {SavedAccount{"b@x.test", {}, "2", "Bee", {}, 0}, SavedAccount{"c@x.test", {}, "3", "Cee", {}, 0}};
    QzRail::instance().attach(home_);
    QVERIFY(test::waitUntil([&] { auto* c = circleNamed(rail_, "切换账号"); return c && !c->findChild<KxAvatar*>(); }));
    QzRail::setNavigator(nullptr);
    QTest::mouseClick(circleNamed(rail_, "切换账号"), Qt::LeftButton);
    QTest::mouseClick(circleNamed(rail_, "最近会话"), Qt::LeftButton);
    QVERIFY(menuGone(window_));
    // Without a navigator the back button only asks the home page.
    QTest::mouseClick(rail_->backButton(), Qt::LeftButton);
    QCOMPARE(home_->heard, QStringList{"back"});
}

QZ_TEST(RailMenuTest)
#include "rail_menu_test.moc"
