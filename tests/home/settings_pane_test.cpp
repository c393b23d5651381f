// The settings tab as a person uses it, on the app's navigator with the home page as its first
// route: every entry opens its page in the right pane with its tile selected on a wide window or
// pushed on a narrow one; leaving a page in any way reloads what it may have changed, once; the
// security page's new address puts a new home screen in place; the other saved accounts with
// their live counts; pictures of the pane.

#include <QAbstractButton>
#include <QScrollArea>
#include <QTest>

#include "accountviews/auth_account_pages.h"
#include "accountviews/auth_parts.h"
#include "accountviews/version_page.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/media_prep.h"
#include "bridge/visual_media_cache.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "front/home_settings.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/shadow_inbox.h"
#include "front/side_pages.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home/prefs_pages.h"
#include "server/token_refusals.h"
#include "home/settings_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "pages/profile_pages.h"
#include "pages/social_pages.h"
#include "pages/social_pages_lists.h"
#include "server/endpoints.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;
using S = Navigation::SettingsSection;

namespace {

// Bob's row of the blacklist page tapped: the "查看会话记录" button of the person page it opens,
// once that page has read the relation (its own read of the friend list).
QAbstractButton* blockedChatButton(QWidget* shown) {
    auto* page = qobject_cast<BlacklistPage*>(shown);
    const QString bob = QString::fromLatin1(qz::dev::demo::kBobID);
    if (!page || !waitUntil([&] { return page->list()->indexOf(bob) >= 0; })) return nullptr;
    SocialList* rows = page->list();
    QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(rows->indexOf(bob)).center());
    QAbstractButton* chat = nullptr;
    waitUntil([&] {
        for (PeerPage* p : page->window()->findChildren<PeerPage*>())
            if ((chat = p->findChild<QAbstractButton*>(QStringLiteral("PeerOpenChat"))) && chat->isVisible()) return true;
        chat = nullptr;
        return false;
    });
    return chat;
}

struct World : NavApp {
    explicit World(int width, const QStringList& saved = {}) {
        for (const QString& email : saved) {
            const QString password = email == kAlice ? QString::fromLatin1(demo::kAlicePassword)
                                     : email == kBob ? QString::fromLatin1(demo::kBobPassword)
                                                     : QString::fromLatin1(demo::kCarolPassword);
            const std::optional<QString> refused =
                await(LocalStore::saveAccount({.email = email, .password = password, .userID = srv.userID(email)}));
            Q_UNUSED(refused);
        }
        // The pages registered by route as at start-up: the rest are stand-ins.
        installPrefsPages();
        installProfilePage();
        installPeoplePages();
        show(width);
    }
    ~World() {
        close();
        QzRoutes::resetForTests();
        await(ShadowInbox::resetForTesting());
    }
    bool start() {
        if (!linkUp(*home) || !waitUntil([&] { return s->pushReady() && !s->loading() && s->polling(); })) return false;
        // The 8 s poll held still: the loads these tests count are the settings' own.
        for (Timer* t : s->findChildren<Timer*>())
            if (t->interval() == 8000 && !t->isSingleShot()) t->stop();
        return !s->polling();
    }
    Settings* pane() const { return home->settingsPane(); }
    // The settings tab as a person opens it: Ctrl+comma.
    bool openTab() {
        QTest::keyClick(home, Qt::Key_Comma, Qt::ControlModifier);
        return waitUntil([&] { return pane()->isVisible(); });
    }
    QAbstractButton* entry(S section) const {
        return section == S::profile ? static_cast<QAbstractButton*>(pane()->profileCard()) : pane()->tile(section);
    }
    void tap(S section) {
        QAbstractButton* b = entry(section);
        pane()->scrollArea()->ensureWidgetVisible(b);
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // The settings page shown: in the right pane (wide) or on top of the navigator (narrow).
    QWidget* shown() const {
        if (nav.top() != home) return nav.top();
        SettingsDetail* d = home->detail();
        return d && !d->closed() ? d->child() : nullptr;
    }
    static QString nameOf(const QWidget* w) {
        if (!w) return {};
        const QString cls = QString::fromLatin1(w->metaObject()->className());
        return cls == u"QWidget" ? w->objectName() : cls.mid(cls.lastIndexOf(u':') + 1);
    }
    QString shownName() const { return nameOf(shown()); }
    int loads() { return int(srv->requestsTo(QStringLiteral("/api/friend/get_friend_list")).size()); }
    int friendSyncs() { return int(srv->requestsTo(QStringLiteral("/api/friend/get_friend_apply_list")).size()); }
    // A chat with Bob holding one message, kept out of the list as a blacklisted peer's is.
    void hiddenBobChat() {
        TextMessageFields f;
        f.sendID = kBobID;
        f.recvID = s->session().userID;
        f.text = QStringLiteral("hello");
        f.clientMsgID = QStringLiteral("bob-1");
        f.seq = 1;
        Thread t(kBobID, false, QStringLiteral("Bob"));
        t.mutableMessages() << TextMessage(f);
        t.setHidden(true);
        s->setState([&] { ModelEdit::model(*s).putThread(t); });
    }
};

QImage grabAt(QWidget* w, double scale) {
    QImage img((QSizeF(w->size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(Qt::transparent);
    w->render(&img);
    return img;
}
} // namespace

class SettingsPaneTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Every entry, wide and narrow: the page its section shows, in the right pane with the tile
    // selected, or pushed over the home screen with nothing selected; its back button closes it.
    void entries_data() {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("page");
        const QList<std::pair<S, QString>> pages{
            {S::profile, QStringLiteral("EditProfilePage")},   {S::notifications, QStringLiteral("NotificationsPage")},
            {S::security, QStringLiteral("AccountSecurityPage")}, {S::devices, QStringLiteral("DevicesPage")},
            {S::privacy, QStringLiteral("PrivacyPage")},       {S::blacklist, QStringLiteral("BlacklistPage")},
            {S::appearance, QStringLiteral("AppearancePage")}, {S::language, QStringLiteral("LanguagePage")},
            {S::downloads, QStringLiteral("DownloadsPage")},   {S::version, QStringLiteral("VersionPage")},
        };
        for (const auto& [section, name] : pages)
            for (const int width : {1100, 420})
                QTest::addRow("%s %s", qPrintable(Navigation::sectionName(section)), width > 600 ? "wide" : "narrow")
                    << int(section) << width << name;
    }
    void entries() {
        QFETCH(int, section);
        QFETCH(int, width);
        QFETCH(QString, page);
        World w(width);
        QVERIFY(w.start());
        const bool wide = w.home->twoPanes();
        QCOMPARE(wide, width > 600);
        QVERIFY(w.openTab());
        w.tap(S(section));
        QVERIFY(waitUntil([&] { return w.shownName() == page && w.shown()->isVisible(); }));
        QCOMPARE(w.nav.depth(), wide ? 1 : 2);
        const auto selected = [&] {
            QAbstractButton* b = w.entry(S(section));
            return S(section) == S::profile ? w.pane()->profileCard()->selected() : static_cast<SettingsTile*>(b)->selected();
        };
        QCOMPARE(selected(), wide);
        if (wide) QCOMPARE(w.s->nav().section(), std::optional<S>(S(section)));
        closeRoute(w.shown());
        QVERIFY(waitUntil([&] { return w.shown() == nullptr; }));
        QVERIFY(waitUntil([&] { return !selected(); }));
        QVERIFY(!w.s->nav().section());
        QCOMPARE(w.nav.top(), w.home);
    }

    // The open entry tapped again keeps its page and runs nothing.
    void openEntryAgainDoesNothing() {
        World w(1100);
        QVERIFY(w.start());
        QVERIFY(w.openTab());
        w.tap(S::privacy);
        QVERIFY(waitUntil([&] { return w.shownName() == u"PrivacyPage"; }));
        QWidget* first = w.shown();
        const int loads = w.loads();
        w.tap(S::privacy);
        // A reload of its own marks the turn: one more load, none from the tap.
        await(w.s->reloader().reload(true));
        QCOMPARE(w.loads(), loads + 1);
        QCOMPARE(w.shown(), first);
        QVERIFY(w.pane()->tile(S::privacy)->selected());
    }

    // Privacy, then blacklist: the privacy page left behind reloads the contacts and syncs the
    // friends, so the privacy page comes back with what was changed on it.
    void privacyThenBlacklist() {
        World w(1100);
        QVERIFY(w.start());
        QVERIFY(w.openTab());
        QCOMPARE(w.pane()->tile(S::privacy)->subtitle(), HomeSettings::privacyLine(QStringLiteral("verify"), true));
        w.tap(S::privacy);
        QVERIFY(waitUntil([&] { return w.shownName() == u"PrivacyPage"; }));
        auto* privacy = qobject_cast<PrivacyPage*>(w.shown());
        QVERIFY(privacy && privacy->findable());
        const qsizetype saves = w.srv->requestsTo(QStringLiteral("/api/user/update_user_info")).size();
        SocialList* rows = privacy->list();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(rows->indexOf(QStringLiteral("findable"))).center());
        QVERIFY(waitUntil([&] { return !privacy->findable(); }));
        QVERIFY(waitUntil([&] { return w.srv->requestsTo(QStringLiteral("/api/user/update_user_info")).size() == saves + 1; }));
        const int loads = w.loads();
        const int syncs = w.friendSyncs();
        w.tap(S::blacklist);
        QVERIFY(waitUntil([&] { return w.shownName() == u"BlacklistPage"; }));
        QVERIFY(waitUntil([&] { return w.loads() == loads + 1 && w.friendSyncs() > syncs; }));
        QVERIFY(waitUntil([&] { return !w.s->account().findable(); }));
        // The tile follows the session's state on its next repaint, not at once.
        const QString line = L(QStringLiteral("不可被搜索")) + QStringLiteral(" · ") + L(QStringLiteral("需要同意"));
        QVERIFY(waitUntil([&] { return w.pane()->tile(S::privacy)->subtitle() == line; }));
        w.tap(S::privacy);
        QVERIFY(waitUntil([&] { return w.shownName() == u"PrivacyPage"; }));
        QVERIFY(!qobject_cast<PrivacyPage*>(w.shown())->findable());
    }

    // A page that leaves the right pane without its back action still reloads, exactly once:
    // another tab, a side page over it, Ctrl+F, an alert, a person opened from the blacklist.
    void leavingReloadsOnce_data() {
        QTest::addColumn<QString>("way");
        for (const char* way : {"tab", "side page", "ctrl+f", "alert", "hidden peer"}) QTest::newRow(way) << QString::fromLatin1(way);
    }
    void leavingReloadsOnce() {
        QFETCH(QString, way);
        World w(1100);
        QVERIFY(w.start());
        w.hiddenBobChat();
        if (way == u"hidden peer") await(w.s->social().block(kBobID));
        QVERIFY(w.openTab());
        const S section = way == u"hidden peer" ? S::blacklist : S::profile;
        w.tap(section);
        QVERIFY(waitUntil([&] { return w.shown() && w.shown()->isVisible(); }));
        QAbstractButton* chat = way == u"hidden peer" ? blockedChatButton(w.shown()) : nullptr;
        if (way == u"hidden peer") QVERIFY(chat);
        const int loads = w.loads();
        if (way == u"tab") {
            QTest::mouseClick(w.home->chatPane()->tabBar(), Qt::LeftButton, {}, QPoint(w.home->chatPane()->tabBar()->width() / 6, 20));
        } else if (way == u"side page") {
            detachTask(w.s->sidePages().openApplies());
        } else if (way == u"ctrl+f") {
            QTest::keyClick(w.home, Qt::Key_F, Qt::ControlModifier);
        } else if (way == u"alert") {
            w.s->sidePages().openFromAlert("u:" + kBobID);
        } else {
            QTest::mouseClick(chat, Qt::LeftButton);
            QVERIFY(waitUntil([&] { return w.s->model().activeKey() == "u:" + kBobID; }));
        }
        QVERIFY(waitUntil([&] { return w.loads() == loads + 1; }));
        QVERIFY(waitUntil([&] { return w.shown() == nullptr || w.home->detail()->key().startsWith(u"side-"); }));
        // Later turns run nothing more for it: the next load is this reload's own.
        w.s->setState();
        await(w.s->reloader().reload(true));
        QCOMPARE(w.loads(), loads + 2);
    }

    // The security page closing with a new address puts a new home screen in place, for the
    // same account under that address, on both layouts.
    void securityEmailChange_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void securityEmailChange() {
        QFETCH(int, width);
        World w(width);
        QVERIFY(w.start());
        QVERIFY(w.openTab());
        w.tap(S::security);
        QVERIFY(waitUntil([&] { return w.shownName() == u"AccountSecurityPage"; }));
        const QString moved = QStringLiteral("alice.new@example.com");
        closeRoute(w.shown(), Value(moved));
        HomePage* next = nullptr;
        QVERIFY(waitUntil([&] {
            next = qobject_cast<HomePage*>(w.nav.top());
            return next && next != w.home;
        }));
        QCOMPARE(w.nav.depth(), 1);
        QCOMPARE(next->session().email, moved);
        QCOMPARE(next->session().userID, w.srv.userID(kAlice));
        QVERIFY(!next->freshSignIn());
    }

    // The accounts group: with one saved account only the add row; with three the two others and
    // no add row; a stored count from 100 on reads "99+"; a message reaching Bob's account in the
    // background raises his row's count while the pane shows.
    void accounts_data() {
        QTest::addColumn<int>("saved");
        QTest::newRow("one") << 1;
        QTest::newRow("three") << 3;
    }
    void accounts() {
        QFETCH(int, saved);
        const QStringList emails = saved == 1 ? QStringList{kAlice} : QStringList{kAlice, kBob, kCarol};
        World w(1100, emails);
        if (saved == 3) {
            await(LocalStore::setUnread(kCarol, 150));
        }
        QVERIFY(w.start());
        QVERIFY(w.openTab());
        QVERIFY(waitUntil([&] { return w.s->account().accounts().size() == saved; }));
        Settings* pane = w.pane();
        QCOMPARE(pane->accountRows().size(), saved - 1);
        QCOMPARE(pane->addAccountRow() != nullptr, saved < Settings::kMaxAccounts);
        QVERIFY(!pane->accountRow(kAlice));
        if (saved == 1) return;
        QVERIFY(pane->accountRow(kBob)->isVisible());
        QCOMPARE(pane->accountRow(kBob)->emailLine(), QString());  // no nickname: the address once, as the title
        QVERIFY(waitUntil([&] { return ShadowInbox::gatewayOf(kCarol) && ShadowInbox::gatewayOf(kCarol)->isAlive(); }));
        QVERIFY(waitUntil([&] { return ShadowInbox::gatewayOf(kBob) && ShadowInbox::gatewayOf(kBob)->isAlive(); }));
        const qint64 before = pane->accountRow(kBob)->unread();
        SendTextOptions to;
        to.recvUserID = kBobID;
        await(ShadowInbox::gatewayOf(kCarol)->sendText(QStringLiteral("are you there?"), to));
        QVERIFY(waitUntil([&] { return pane->accountRow(kBob) && pane->accountRow(kBob)->unread() == before + 1; }));
        QCOMPARE(AccountRow::pillText(pane->accountRow(kBob)->unread()), QString::number(before + 1));
        saveGrab(&w.nav, QStringLiteral("settings-accounts"));
    }

    // The pill's text and the entries' lines that follow outside state.
    void rowTexts() {
        QCOMPARE(AccountRow::pillText(0), QString());
        QCOMPARE(AccountRow::pillText(99), QStringLiteral("99"));
        QCOMPARE(AccountRow::pillText(100), QStringLiteral("99+"));
        DownloadCenter::resetForTesting();
        QCOMPARE(Settings::downloadsLine(), L(QStringLiteral("还没有下载的文件")));
        // Downloads off the product's hosts fail at once and stay listed; one that runs is counted
        // as running.
        DownloadCenter& center = DownloadCenter::instance();
        center.start(QStringLiteral("https://198.51.100.7/a.pdf"), QStringLiteral("a.pdf"), 0);
        center.start(QStringLiteral("https://198.51.100.7/b.pdf"), QStringLiteral("b.pdf"), 0);
        QCOMPARE(Settings::downloadsLine(), L(QStringLiteral("%s 个文件"), QStringLiteral("2")));
        center.start(Endpoints::objectUrl(QStringLiteral("c.mp4")), QStringLiteral("c.mp4"), 0);
        QCOMPARE(Settings::downloadsLine(), L(QStringLiteral("%s 个文件正在下载"), QStringLiteral("1")));
        DownloadCenter::resetForTesting();
        Settings pane;
        // A stored count from 100 on reads "99+"; none without unread messages.
        Settings::Fields f;
        f.email = kAlice;
        f.accounts = {{.email = kAlice}, {.email = kBob, .unread = 0}, {.email = kCarol, .nickname = QStringLiteral("Carol"), .unread = 150}};
        pane.set(f);
        QCOMPARE(AccountRow::pillText(pane.accountRow(kCarol)->unread()), QStringLiteral("99+"));
        QCOMPARE(pane.accountRow(kCarol)->emailLine(), kCarol);
        // An account signed out by a sign-in elsewhere asks for a sign-in in place of its address.
        TokenRefusals::markSignInNeeded(kCarol, TokenEnd::kicked);
        pane.set(f);
        QCOMPARE(pane.accountRow(kCarol)->emailLine(), QStringLiteral("需要重新登录"));
        TokenRefusals::resetForTesting();
        QCOMPARE(AccountRow::pillText(pane.accountRow(kBob)->unread()), QString());
        QVERIFY(!pane.addAccountRow());
        qzApplyLang(QzLang::ja);
        QCOMPARE(pane.tile(S::language)->subtitle(), QStringLiteral("日本語"));
        QCOMPARE(pane.tile(S::language)->title(), L(QStringLiteral("语言")));
        qzApplyLang(QzLang::zh);
        QCOMPARE(pane.tile(S::language)->subtitle(), QStringLiteral("简体中文"));
        QCOMPARE(pane.tile(S::devices)->subtitle(), L(QStringLiteral("当前这台设备")));
    }

    void privacyLine_data() {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<bool>("findable");
        QTest::addColumn<QString>("line");
        QTest::newRow("defaults") << "verify" << true << "可被搜索 · 需要同意";
        QTest::newRow("open") << "open" << false << "不可被搜索 · 直接加我";
        QTest::newRow("closed") << "closed" << true << "可被搜索 · 拒绝申请";
        QTest::newRow("unknown") << "strange" << true << "可被搜索 · 需要同意";
    }
    void privacyLine() {
        QFETCH(QString, policy);
        QFETCH(bool, findable);
        QFETCH(QString, line);
        QCOMPARE(HomeSettings::privacyLine(policy, findable), line);
    }

    // Unblocked on the person page opened from the blacklist: the tile's count and the chat
    // follow as soon as the server agreed, without waiting for a reload (the poll is held).
    void unblockShowsAtOnce() {
        World w(1100);
        QVERIFY(w.start());
        w.hiddenBobChat();
        await(w.s->social().block(kBobID));
        w.s->setState([&] {
            w.s->people().setBlockedForTest(w.s->people().blocked() + QSet<QString>{kBobID});
            w.s->people().setBlockedCountForTest(1);
        });
        QVERIFY(w.openTab());
        const QString one = w.pane()->tile(S::blacklist)->subtitle();
        w.tap(S::blacklist);
        QVERIFY(waitUntil([&] { return w.shownName() == u"BlacklistPage"; }));
        QPointer<BlacklistPage> page = qobject_cast<BlacklistPage*>(w.shown());
        QVERIFY(waitUntil([&] { return page && page->list()->indexOf(kBobID) >= 0; }));
        SocialList* rows = page->list();
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(rows->indexOf(kBobID)).center());
        QAbstractButton* un = nullptr;
        QVERIFY(waitUntil([&] {
            for (PeerPage* p : w.nav.findChildren<PeerPage*>())
                if ((un = p->findChild<QAbstractButton*>(QStringLiteral("PeerUnblock"))) && un->isVisible()) return true;
            return false;
        }));
        QTest::mouseClick(un, Qt::LeftButton);
        KxDialog* ask = nullptr;
        QVERIFY(waitUntil([&] {
            for (KxDialog* d : w.nav.window()->findChildren<KxDialog*>())
                if (d->isVisible() && !d->closing()) ask = d;
            return ask != nullptr;
        }));
        QTest::mouseClick(ask->buttons().last(), Qt::LeftButton);
        // The list page reloads its own list after the session was told.
        QVERIFY(waitUntil([&] { return page && page->people().isEmpty() && !page->list()->centreText().isEmpty(); }));
        QVERIFY(!w.s->people().blocked().contains(kBobID));
        QCOMPARE(w.s->people().blockedCount(), 0);
        QVERIFY(!w.s->model().thread("u:" + kBobID)->hidden());
        QVERIFY(waitUntil([&] { return w.pane()->tile(S::blacklist)->subtitle() != one; }));
    }

    // On a narrow window a person opened from the blacklist closes the page, reloads the
    // contacts and then opens that person's chat.
    void narrowBlacklistOpensPerson() {
        World w(420);
        QVERIFY(w.start());
        w.hiddenBobChat();
        await(w.s->social().block(kBobID));
        QVERIFY(w.openTab());
        w.tap(S::blacklist);
        QVERIFY(waitUntil([&] { return qobject_cast<BlacklistPage*>(w.nav.top()); }));
        QAbstractButton* chat = blockedChatButton(w.nav.top());
        QVERIFY(chat);
        const int loads = w.loads();
        QTest::mouseClick(chat, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.s->model().activeKey() == "u:" + kBobID && w.s->nav().chatShown(); }));
        QCOMPARE(w.loads(), loads + 1);
        QCOMPARE(w.nav.top(), w.home);
    }

    // The pane with a tile selected, light and dark, Chinese and English, 100 % and 130 %.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::addColumn<double>("scale");
        QTest::newRow("light zh 100") << false << int(QzLang::zh) << 1.0;
        QTest::newRow("dark en 100") << true << int(QzLang::en) << 1.0;
        QTest::newRow("light en 130") << false << int(QzLang::en) << 1.3;
        QTest::newRow("dark zh 130") << true << int(QzLang::zh) << 1.3;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        QFETCH(double, scale);
        const bool wasDark = KxTheme::instance()->dark();
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        {
            World w(1100, {kAlice, kBob});
            QVERIFY(w.start());
            QVERIFY(w.openTab());
            w.tap(S::privacy);
            QVERIFY(waitUntil([&] { return w.shownName() == u"PrivacyPage"; }));
            QVERIFY(waitUntil([&] { return !w.home->rightPane()->animating(); }));
            QVERIFY(w.pane()->tile(S::privacy)->selected());
            QCOMPARE(w.pane()->tile(S::privacy)->title(), L(QStringLiteral("隐私")));
            if (const QByteArray dir = qgetenv("KX_GRAB_DIR"); !dir.isEmpty())
                grabAt(&w.nav, scale)
                    .save(QString::fromLocal8Bit(dir) + QStringLiteral("/settings-pane-%1-%2-%3.png")
                                                            .arg(dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en")
                                                            .arg(int(std::lround(scale * 100))));
        }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(SettingsPaneTest)
#include "settings_pane_test.moc"
