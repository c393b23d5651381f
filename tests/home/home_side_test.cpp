// Side pages as a person reaches them, on the app's navigator with the home page as its first
// route: the friends tab's entries open the requests page and the group list in the right pane
// on a wide window, as a pushed page or the layer over the list on a narrow one; a person's info
// page from the chat header; what the page's result does once it closes.

#include <QAbstractButton>
#include <QLineEdit>
#include <QTest>

#include "accountviews/terms_parts.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/groups.h"
#include "chat/home_history.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "front/chat_list_rows.h"
#include "front/conversation_bindings.h"
#include "front/side_pages.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "im_gateway.h"
#include "im_store.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style_dialogs.h"
#include "pages/social_pages.h"
#include "pages/social_pages_lists.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

struct Side : NavApp {
    explicit Side(int width) : NavApp(width) {}
    bool start() {
        if (!linkUp(*home) || !waitUntil([&] { return s->pushReady(); })) return false;
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        s->setState([&] {
            s->people().setFriendsForTest(s->people().friends() + QList<Person>{bob});
            ModelEdit::model(*s).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
        });
        return true;
    }
    int friendLoads() { return int(srv->requestsTo(QStringLiteral("/api/friend/get_friend_list")).size()); }
    void clickEntry(int entry) {
        s->nav().selectTab(1);
        FriendListView* v = home->chatPane()->friendList()->view();
        QVERIFY(waitUntil([&] { return v->isVisible(); }));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->entryRect(entry).center());
    }
    // Bob's chat open, then his info page from its header (beside the chat or over it); null when
    // either did not show.
    PeerPage* openBobsPage() {
        const QString key = "u:" + kBobID;
        s->nav().openThread(*s->model().thread(key));
        if (!waitUntil([&] { return home->chatOpen(); })) return nullptr;
        detachTask(s->sidePages().openInfo(*s->model().thread(key)));
        if (!waitUntil([&] { return shownKind() == u"PeerPage"; })) return nullptr;
        return qobject_cast<PeerPage*>(shownPage());
    }
    // The page shown over the home page (narrow) or in its right pane (wide).
    QWidget* shownPage() const {
        if (QWidget* top = nav.top(); top && top->property("pageKind").isValid()) return top;
        SettingsDetail* d = home->detail();
        return d ? d->child() : nullptr;
    }
    QString shownKind() const {
        QWidget* p = shownPage();
        return p && p->isVisible() ? p->property("pageKind").toString() : QString();
    }
};
} // namespace

class HomeSideTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Before any window of the app was active: a session made now (a start into the tray) is in
    // the background, so its alerts go to the desktop; it comes forward with the window.
    void startsInTheAppsOwnState() {
        QVERIFY(QGuiApplication::applicationState() != Qt::ApplicationActive);
        NavApp w;
        auto page = std::make_unique<HomePage>(w.sessionOf(demo::kAlice), HomePage::AddAccount{}, QString(), false);
        QVERIFY(!page->homeSession()->foreground());
        page->show();
        page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
        QVERIFY(waitUntil([&] { return page->homeSession()->foreground(); }));
    }

    // Bob writes to Alice's open chat while something lies over it. A dialog leaves the chat on
    // screen: read at once. A side page or a pushed page covers it, or the window is hidden, the
    // list still marking it as open; its messages are read once it shows again.
    void coveredChatIsReadWhenShownAgain_data() {
        QTest::addColumn<QString>("cover");
        QTest::addColumn<bool>("covers");
        QTest::newRow("a dialog") << "dialog" << false;
        QTest::newRow("a side page") << "side" << true;
        QTest::newRow("a pushed page") << "page" << true;
        QTest::newRow("the window hidden") << "hidden" << true;
    }
    void coveredChatIsReadWhenShownAgain() {
        QFETCH(QString, cover);
        QFETCH(bool, covers);
        Side w(1100);
        QVERIFY(w.start());
        const QString key = "u:" + kBobID;
        w.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.nav));
        QVERIFY(waitUntil([&] { return w.s->foreground(); }));
        w.s->nav().openThread(*w.s->model().thread(key));
        QVERIFY(waitUntil([&] { return w.home->chatOpen() && w.s->reads().onScreen(key); }));
        std::optional<QCoro::Task<bool>> asked;
        std::optional<QCoro::Task<Value>> pushed;
        if (cover == u"dialog") {
            asked.emplace(w.s->confirm(QStringLiteral("标题"), QStringLiteral("内容")));
            QVERIFY(waitUntil([&] { return w.home->window()->findChild<KxOverlay*>() != nullptr; }));
        } else if (cover == u"side") {
            w.s->nav().openSide(Navigation::SidePage::applies);
        } else if (cover == u"hidden") {
            w.nav.hide();
        } else {
            pushed.emplace(w.nav.push(new QWidget, QStringLiteral("cover")));
        }
        QVERIFY(waitUntil([&] { return w.s->reads().onScreen(key) != covers; }));
        // The list follows the session a turn later.
        const auto marked = [&] { return chatRows(*w.home)->activeKey().value_or(QString()); };
        QVERIFY(waitUntil([&] { return marked() == key; }));
        QTest::qWait(50);
        QCOMPARE(marked(), key);

        dev::MsgData m;
        m.sendID = kBobID;
        m.recvID = kAliceID;
        m.clientMsgID = QStringLiteral("while-covered");
        m.senderPlatformID = 5;
        m.sessionType = 1;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QByteArrayLiteral("{\"content\":\"still there?\"}");
        m.sendTime = QDateTime::currentMSecsSinceEpoch();
        const dev::MsgData stored = dev::ImStore::of(w.srv.server()).send(m);
        dev::ImGatewayHub::of(w.srv.server()).push(stored);
        const Thread* chat = w.s->model().thread(key);
        QVERIFY(waitUntil([&] { return ChatModel::indexOfId(*chat, u"while-covered"_qs) >= 0; }));
        // Its seq, which counts it, comes with the history.
        await(w.s->history().pullHistory(true));
        QTest::qWait(50);
        QCOMPARE(chat->unread(), covers ? 1 : 0);

        if (cover == u"dialog") {
            for (KxOverlay* o : w.home->window()->findChildren<KxOverlay*>()) o->finish();
        } else if (cover == u"side") {
            w.s->nav().dropSide();
        } else if (cover == u"hidden") {
            w.nav.QWidget::show();
            w.nav.activateWindow();
        } else {
            w.nav.pop();
        }
        QVERIFY(waitUntil([&] { return chat->unread() == 0; }));
        QCOMPARE(marked(), key);
    }

    // "新的朋友": the right pane or a pushed page; closing it reloads the contacts on a narrow
    // window (the wide pane's close reloads them too).
    void requestsPage_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void requestsPage() {
        QFETCH(int, width);
        Side w(width);
        QVERIFY(w.start());
        const bool wide = w.home->twoPanes();
        QCOMPARE(wide, width > 600);
        w.clickEntry(FriendListView::applies);
        QVERIFY(waitUntil([&] { return w.shownKind() == u"FriendAppliesPage"; }));
        QCOMPARE(w.nav.depth(), wide ? 1 : 2);
        if (wide) QVERIFY(w.s->nav().side() == Navigation::SidePage::applies);
        saveGrab(&w.nav, QStringLiteral("home-side-applies-%1").arg(wide ? "wide" : "narrow"));
        const int loads = w.friendLoads();
        QTest::mouseClick(w.shownPage()->findChild<KxPageBar*>()->backButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.friendLoads() == loads + 1; }));
        QVERIFY(!w.s->nav().side());
        QCOMPARE(w.nav.depth(), 1);
    }

    // The groups entry: the list in the right pane, or the layer over the list pane with the
    // friends tab kept.
    void groupsEntry_data() { requestsPage_data(); }
    void groupsEntry() {
        QFETCH(int, width);
        Side w(width);
        QVERIFY(w.start());
        const bool wide = w.home->twoPanes();
        GroupRoom hikers;
        hikers.groupID = QStringLiteral("g-hikers");
        hikers.name = QStringLiteral("Hikers");
        hikers.memberCount = 3;
        w.s->setState([&] { w.s->groups().applyReload({hikers}); });
        w.clickEntry(FriendListView::groups);
        GroupListPage* page = nullptr;
        if (wide) {
            QVERIFY(waitUntil([&] { return w.shownKind() == u"GroupListPage"; }));
            QVERIFY(!w.s->nav().layerOpen());
            page = qobject_cast<GroupListPage*>(w.shownPage());
            // The open side page's entry is the selected one.
            QCOMPARE(w.home->chatPane()->friendList()->view()->side(), QStringLiteral("groups"));
        } else {
            QVERIFY(waitUntil([&] { return w.home->layerSlide()->shown(); }));
            QVERIFY(w.s->nav().layerOpen());
            QCOMPARE(w.nav.depth(), 1);
            page = w.home->findChild<GroupListPage*>();
        }
        QCOMPARE(w.s->nav().tab(), 1);
        QVERIFY(page);
        QVERIFY(waitUntil([&] { return page->isVisible() && page->list()->rows().size() == 1; }));
        // A pick opens the group's chat; the friends tab stays.
        QTest::mouseClick(page->list()->viewport(), Qt::LeftButton, {}, page->list()->rowRect(0).center());
        QVERIFY(waitUntil([&] { return w.s->model().activeKey() == HomeSession::key(hikers.groupID, true); }));
        QCOMPARE(w.s->nav().tab(), 1);
        QVERIFY(!w.s->nav().side());
        QCOMPARE(w.s->nav().layerFrom(), QStringLiteral("groups"));
    }

    // Wide: a friend clicked in the friends tab while the group or channel list fills the right
    // pane shows his chat there in its place, the friends tab kept.
    void friendBesideAListPage_data() {
        QTest::addColumn<int>("entry");
        QTest::newRow("groups") << int(FriendListView::groups);
        QTest::newRow("channels") << int(FriendListView::channels);
    }
    void friendBesideAListPage() {
        QFETCH(int, entry);
        Side w(1100);
        QVERIFY(w.start());
        w.clickEntry(entry);
        QVERIFY(waitUntil([&] { return w.s->nav().side() && w.shownPage() && w.shownPage()->isVisible(); }));
        FriendListView* v = w.home->chatPane()->friendList()->view();
        QVERIFY(waitUntil([&] { return !v->friendRect(0).isEmpty(); }));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->friendRect(0).center());
        QVERIFY(waitUntil([&] { return w.s->model().activeKey() == HomeSession::key(kBobID, false); }));
        QVERIFY(waitUntil([&] { return w.home->rightPane()->current() == w.home->openChatView() && w.home->chatOpen(); }));
        QVERIFY(!w.s->nav().side());
        QCOMPARE(w.s->nav().tab(), 1);
    }

    // The friends tab counts the joined channels.
    void friendsTabCountsChannels() {
        Side w(1100);
        QVERIFY(w.start());
        // The start's channel pass first: it would replace a channel put in before it ends.
        await(w.s->channels().syncChannelsWait());
        ChannelInfo news;
        news.id = QStringLiteral("c-news");
        news.name = QStringLiteral("News");
        w.s->setState([&] { w.s->channels().keepChannel(news); });
        w.clickEntry(FriendListView::announce);
        QVERIFY(waitUntil([&] { return w.home->chatPane()->friendList()->view()->channelCount() == 1; }));
    }

    // A friend's info page from the open chat's header; "block" on it hides and closes the chat
    // on both layouts.
    void infoPageResult_data() { requestsPage_data(); }
    void infoPageResult() {
        QFETCH(int, width);
        Side w(width);
        QVERIFY(w.start());
        const QString key = "u:" + kBobID;
        PeerPage* page = w.openBobsPage();
        QVERIFY(page);
        QCOMPARE(page->findChild<ToneLabel*>(QStringLiteral("PeerName"))->plain(), QStringLiteral("Bob"));
        // A friend's page: remark, delete and block are offered.
        QVERIFY(waitUntil([&] { return page->findChild<QAbstractButton*>(QStringLiteral("PeerBlock")); }));
        QTest::mouseClick(page->findChild<QAbstractButton*>(QStringLiteral("PeerBlock")), Qt::LeftButton);
        QVERIFY(pressDialogAction(w.home->window()));
        QVERIFY(waitUntil([&] { return w.s->model().thread(key)->hidden(); }));
        QVERIFY(!w.s->model().activeKey());
        QVERIFY(waitUntil([&] { return w.shownKind().isEmpty(); }));
    }

    // The person page beside a chat follows the account: a remark saved there names the friend
    // in the chat's row and header at once, and a stranger whose request was accepted meanwhile
    // is offered as a friend, no longer "添加好友".
    void personPageFollowsTheAccount() {
        Side w(1100);
        QVERIFY(w.start());
        const QString key = "u:" + kBobID;
        PeerPage* page = w.openBobsPage();
        QVERIFY(page);
        QAbstractButton* remark = nullptr;
        QVERIFY(waitUntil([&] { return (remark = page->findChild<QAbstractButton*>(QStringLiteral("PeerRemark"))) && remark->isVisible(); }));
        QTest::mouseClick(remark, Qt::LeftButton);
        QLineEdit* field = nullptr;
        QVERIFY(waitUntil([&] { return (field = w.nav.findChild<QLineEdit*>(QStringLiteral("RemarkField"))) && field->isVisible(); }));
        QTest::keyClicks(field, QStringLiteral("Bobby"));
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return page->person().remark == u"Bobby"; }));
        QVERIFY2(waitUntil([&] { return w.s->model().thread(key)->title() == u"Bobby(Bob)"; }, 2000), "the chat keeps the old name");
        QCOMPARE(w.s->bindings().headerTitle(*w.s->model().thread(key)), QStringLiteral("Bobby(Bob)"));
        QCOMPARE(w.s->listRows().senderLabel(kBobID), QStringLiteral("Bobby(Bob)"));

        const QString carol = QString::fromLatin1(dev::demo::kCarolID);
        w.s->setState([&] { ModelEdit::model(*w.s).putThread(Thread(carol, false, QStringLiteral("Carol"))); });
        detachTask(w.s->sidePages().openInfo(*w.s->model().thread("u:" + carol)));
        PeerPage* stranger = nullptr;
        QVERIFY(waitUntil([&] {
            stranger = qobject_cast<PeerPage*>(w.shownPage());
            return stranger && stranger != page && stranger->person().userID == carol && stranger->isVisible();
        }));
        QVERIFY(waitUntil([&] { return stranger->findChild<QAbstractButton*>(QStringLiteral("PeerAddFriend")); }));
        await(w.s->socialApi()->addFriend(carol, QStringLiteral("hi")));
        SocialApi carolApi(w.sessionOf(dev::demo::kCarol));
        const QList<FriendRequest> asked = await(carolApi.incomingRequests());
        QCOMPARE(asked.size(), 1);
        await(carolApi.respondToRequest(asked.first(), true));
        await(w.s->people().syncFriendsNow());
        QVERIFY2(waitUntil([&] { return stranger->relation().actions == PeerActions::friendActions; }), "the page still offers 添加好友");
        QVERIFY(waitUntil([&] {
            auto* rm = stranger->findChild<QAbstractButton*>(QStringLiteral("PeerRemark"));
            return rm && rm->isVisible() && !stranger->findChild<QAbstractButton*>(QStringLiteral("PeerAddFriend"));
        }));
    }

    // A side page as a person sees it, light and dark, in Chinese and English.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light zh") << false << int(QzLang::zh);
        QTest::newRow("dark en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const bool wasDark = KxTheme::instance()->dark();
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        {
            Side w(1100);
            QVERIFY(w.start());
            detachTask(w.s->sidePages().openInfo(*w.s->model().thread("u:" + kBobID)));
            QVERIFY(waitUntil([&] { return w.shownKind() == u"PeerPage"; }));
            QVERIFY(waitUntil([&] { return !w.home->rightPane()->animating(); }));
            saveGrab(&w.nav, QStringLiteral("home-side-info-%1-%2").arg(dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en"));
        }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(HomeSideTest)
#include "home_side_test.moc"
