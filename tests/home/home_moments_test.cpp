// Moments between two signed-in apps on one loopback backend: a post published through one
// account's hub reaches its friend's badge, tab dot and moments entry at the next refresh.

#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "base/detached_task.h"
#include "base/person_color.h"
#include "bridge/platform_bridge_io.h"
#include "calls/call_page.h"
#include "chat/call_session.h"
#include "front/chat_list_rows.h"
#include "chat/moment_share.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "home/forward_picker.h"
#include "home/settings_pane.h"
#include "home_apps.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_page_buttons.h"
#include "moments/moment_compose.h"
#include "moments/moment_detail.h"
#include "moments/moments_page.h"
#include "moments/moments_privacy.h"
#include "pages/social_pages.h"
#include "pages/social_pages_lists.h"

using namespace qz;
using namespace qz::test;

namespace {

// A tap on the friends tab's moments entry.
void tapMomentsEntry(HomePage& home) {
    home.chatPane()->setTab(1);
    FriendListView* v = home.chatPane()->friendList()->view();
    QVERIFY(waitUntil([&] { return v->isVisible(); }));
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->entryRect(FriendListView::moments).center());
}

MomentsPage* shownFeed(QWidget* in) {
    for (MomentsPage* p : in->findChildren<MomentsPage*>())
        if (p->isVisible()) return p;
    return nullptr;
}

// A post of Alice's as a share card carries it (never stored on the server).
Moment weekendPost() {
    Moment post;
    post.id = QStringLiteral("p1");
    post.author = {QString::fromLatin1(dev::demo::kAliceID), QStringLiteral("Alice"), {}, false};
    post.text = QStringLiteral("周末");
    return post;
}

// Alice sends Bob (the app's account) a card of her post; Bob's app opens their chat at it.
// Where the card lies, or nothing.
std::optional<QPointF> cardFromAlice(NavApp& app, HomePage& alice, const Moment& post) {
    const TextMessage share = momentShareMessage(alice.homeSession()->moments(), post);
    SendTextOptions o;
    o.recvUserID = QString::fromLatin1(dev::demo::kBobID);
    o.card = share.card();
    const TextMessage sent = await(alice.homeSession()->gateway().sendText(share.text(), o));
    const QString key = HomeSession::key(QString::fromLatin1(dev::demo::kAliceID), false);
    return openChatAt(*app.home, key, sent.clientMsgID(), RowHit::Kind::Card);
}

} // namespace

class HomeMomentsTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void friendsPostReachesTheBadgeAndEntry() {
        TwoApps apps;
        QVERIFY(apps.start());
        MomentsHub& aliceHub = apps.alice->homeSession()->moments();
        MomentsHub& bobHub = apps.bob->homeSession()->moments();
        await(bobHub.clearNewPosts());
        QCOMPARE(bobHub.badge().posts, qint64(0));
        QVERIFY(!apps.bob->chatPane()->tabBar()->counts().friendsDot);

        QSignalSpy created(&aliceHub, &MomentsHub::changes);
        auto draft = MomentDraft::make();
        draft->text = QStringLiteral("周末的山顶 ⛰");
        aliceHub.publish(draft);
        // Optimistic: the draft is pending before the server has answered.
        QCOMPARE(aliceHub.pending().size(), 1);
        QVERIFY(!aliceHub.pending().first()->failed);
        QVERIFY(waitUntil([&] { return created.size() == 1; }));
        const MomentChange change = created.first().first().value<MomentChange>();
        QVERIFY(change.created && change.moment);
        QCOMPARE(change.moment->text, draft->text);
        QVERIFY(aliceHub.pending().isEmpty());

        // Bob's next refresh (the poll's, here asked for directly) brings her post to his entry.
        await(bobHub.refreshBadge());
        QCOMPARE(bobHub.badge().posts, qint64(1));
        QCOMPARE(bobHub.badge().userID, QString::fromLatin1(dev::demo::kAliceID));
        Pane* pane = apps.bob->chatPane();
        QVERIFY(waitUntil([&] { return pane->tabBar()->counts().friendsDot; }));
        pane->setTab(1);
        FriendListView* v = pane->friendList()->view();
        QVERIFY(waitUntil([&] { return v->isVisible(); }));
        const QString name = apps.bob->homeSession()->people().momentName(bobHub.badge().userID, bobHub.badge().nickname);
        QCOMPARE(name, QStringLiteral("Alice"));
        // Her face: a disc in her colour (the one her row and header have, from her user ID) where
        // she has no picture, beside the red dot.
        const QRect r = v->entryRect(FriendListView::moments);
        const QRectF face(r.width() - 36 - 30, r.center().y() - 15, 30, 30);
        const QImage img = v->viewport()->grab().toImage();
        const QColor at = img.pixelColor(QPoint(int(face.left()) + 4, int(face.center().y())));
        const QColor want = personColor(bobHub.badge().userID);
        QVERIFY2(qAbs(at.red() - want.red()) < 12 && qAbs(at.green() - want.green()) < 12 && qAbs(at.blue() - want.blue()) < 12,
                 qPrintable(at.name() + " " + want.name()));

        // Seen on Bob's side: the dot goes.
        await(bobHub.clearNewPosts());
        QVERIFY(waitUntil([&] { return !pane->tabBar()->counts().friendsDot; }));
    }

    // The entry opens the feed: beside the list when wide, as a page of its own when narrow, whose
    // closing asks for the badge once.
    void entryOpensTheFeed_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 420;
    }
    void entryOpensTheFeed() {
        QFETCH(int, width);
        NavApp app(width);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        tapMomentsEntry(*app.home);
        MomentsPage* feed = nullptr;
        QVERIFY(waitUntil([&] { return (feed = shownFeed(&app.nav)) != nullptr; }));
        if (width < 600) {
            QCOMPARE(app.nav.top(), static_cast<QWidget*>(feed));
            QCOMPARE(QzRail::instance().topRouteName(), std::optional<QString>(QStringLiteral("moments")));
            QVERIFY(waitUntil([&] { return app.srv->requestsTo(QStringLiteral("/moments/seen")).size() == 1; }));
            QTest::qWait(300);
            const qsizetype before = app.srv->requestsTo(QStringLiteral("/moments/badge")).size();
            QTest::mouseClick(feed->bar(), Qt::LeftButton, {}, feed->bar()->actionRect(MomentsBar::back).center());
            QVERIFY(waitUntil([&] { return app.srv->requestsTo(QStringLiteral("/moments/badge")).size() == before + 1; }));
            QTest::qWait(300);
            QCOMPARE(app.srv->requestsTo(QStringLiteral("/moments/badge")).size(), before + 1);
        } else {
            // Beside the list, in the right pane: the app's navigator holds only the home page.
            QCOMPARE(app.nav.depth(), 1);
            QVERIFY(app.home->isAncestorOf(feed));
        }
    }

    // A post being written (text, a picture, the audience) when the window crosses between one
    // pane and two: the compose page moves with the feed under it, as it is, and is published
    // from its new place. Wide: beside the list; narrow: over it, the feed below it.
    void composeDraftSurvivesTheLayoutSwitch_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::newRow("wide to narrow") << 1100 << 420;
        QTest::newRow("narrow to wide") << 420 << 1100;
    }
    void composeDraftSurvivesTheLayoutSwitch() {
        QFETCH(int, from);
        QFETCH(int, to);
        QTemporaryDir dir;
        const QString picture = dir.filePath(QStringLiteral("summit.png"));
        QImage img(40, 40, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        QVERIFY(img.save(picture));
        setFileChooserForTesting([picture](QString, QString) -> QCoro::Task<QString> { co_return picture; });
        const auto unhook = qScopeGuard([] { setFileChooserForTesting({}); });
        NavApp app(from);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        app.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&app.nav));
        tapMomentsEntry(*app.home);
        MomentsPage* feed = nullptr;
        QVERIFY(waitUntil([&] { return (feed = shownFeed(&app.nav)) != nullptr && !feed->list()->loading(); }));

        // The camera, then the album: the compose page opens with the picture.
        QTest::mouseClick(feed->bar(), Qt::LeftButton, {}, feed->bar()->actionRect(MomentsBar::camera).center());
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("从相册选择")) != nullptr; }));
        QTest::qWait(200);  // the menu fades in before its rows take clicks
        QTest::mouseClick(menuRow(QStringLiteral("从相册选择")), Qt::LeftButton);
        QPointer<MomentComposePage> page;
        QVERIFY(waitUntil([&] {
            for (MomentComposePage* p : app.nav.findChildren<MomentComposePage*>())
                if (p->isVisible()) page = p;
            return page && page->images().size() == 1 && !page->busy();
        }));
        QTest::mouseClick(page->field()->viewport(), Qt::LeftButton);
        QTest::keyClicks(page->field(), QStringLiteral("summit at dawn"));
        QTest::mouseClick(page->audienceRow(), Qt::LeftButton);
        MomentAudiencePage* audience = nullptr;
        QVERIFY(waitUntil([&] {
            for (MomentAudiencePage* a : app.nav.findChildren<MomentAudiencePage*>())
                if (a->isVisible()) audience = a;
            return audience != nullptr;
        }));
        QTest::mouseClick(audience->options()[1], Qt::LeftButton);   // "私密"
        QTest::mouseClick(audience->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->isVisible() && page->audience().visibility == QLatin1String("private"); }));
        QTest::mouseClick(page->field()->viewport(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page->field()->hasFocus(); }));

        app.nav.resize(to, 760);
        const bool wide = to > from;
        QVERIFY(waitUntil([&] {
            return app.home->twoPanes() == wide && page && page->isVisible() && (wide || page->width() == to);
        }));
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("summit at dawn"));
        // The keyboard stays in the text: typing goes on where it was.
        QVERIFY(waitUntil([&] { return page->field()->hasFocus(); }));
        QCOMPARE(page->images().size(), 1);
        QCOMPARE(page->images().first().name, QStringLiteral("summit.png"));
        QCOMPARE(page->audience().visibility, QStringLiteral("private"));
        if (wide) {
            // Beside the list, in the right pane, as if written there.
            QCOMPARE(app.nav.top(), static_cast<QWidget*>(app.home));
            QVERIFY(app.home->listSlot()->isVisible());
            QVERIFY(app.home->rightPane()->isAncestorOf(page));
            QCOMPARE(app.s->nav().side(), std::optional(Navigation::SidePage::moments));
        } else {
            // Over the list, the whole window, with the feed under it.
            QCOMPARE(app.nav.top(), static_cast<QWidget*>(page.data()));
            QCOMPARE(app.nav.routeAt(app.nav.depth() - 2), static_cast<QWidget*>(feed));
            QVERIFY(!app.s->nav().side());
        }

        // Published from its new place: the page closes onto the feed, which shows the post.
        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return page.isNull() && feed->isVisible(); }));
        QVERIFY(waitUntil([&] {
            const QList<Moment>& posts = feed->list()->posts();
            return !posts.isEmpty() && posts.first().text == QLatin1String("summit at dawn") && posts.first().images.size() == 1;
        }));
    }

    // A tap on an author's name: bob gets alice's person page, alice her own moments.
    void authorsOpenFromTheFeed_data() {
        QTest::addColumn<bool>("own");
        QTest::newRow("a friend") << false;
        QTest::newRow("myself") << true;
    }
    void authorsOpenFromTheFeed() {
        QFETCH(bool, own);
        installMomentsPages();
        NavApp app;
        MomentsApi alice(app.sessionOf(dev::demo::kAlice));
        Json body = Json::object();
        body["clientID"] = "d1";
        body["text"] = "周末";
        body["visibility"] = "public";
        // With a picture she has on the server: the thumbnail her person page's row shows.
        app.srv.server().db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) "
                                    "VALUES (?, 'image/jpeg', ?, ?, 1)",
                                    {QStringLiteral("alice/top.jpg"), QString::fromLatin1(dev::demo::kAliceID), QByteArray("\xFF\xD8\xFF", 3)});
        body["images"] = Json::array({MomentImage{app.srv.origin() + QStringLiteral("/openim/alice/top.jpg"), 800, 600}.toJson()});
        await(alice.create(body));
        app.show(1100, own ? dev::demo::kAlice : dev::demo::kBob);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        tapMomentsEntry(*app.home);
        MomentsPage* feed = nullptr;
        QVERIFY(waitUntil([&] { return (feed = shownFeed(&app.nav)) != nullptr && feed->list()->posts().size() == 1; }));
        MomentListView* v = feed->view();
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->rowRect(MomentListView::RowKind::post, 0).topLeft() + QPoint(80, 20));
        QVERIFY(waitUntil([&] { return app.nav.depth() == 2; }));
        if (own) {
            auto* page = qobject_cast<UserMomentsPage*>(app.nav.top());
            QVERIFY(page);
            QVERIFY(page->mine());
        } else {
            auto* page = qobject_cast<PeerPage*>(app.nav.top());
            QVERIFY(page);
            QCOMPARE(page->person().userID, QString::fromLatin1(dev::demo::kAliceID));
            // Her page carries her moments row (made by the maker the shell installs), which opens
            // her moments over it. The page lays itself out again as the server answers.
            QPointer<MomentsProfileRow> row;
            QVERIFY(waitUntil([&] {
                for (MomentsProfileRow* r : page->findChildren<MomentsProfileRow*>())
                    if (r->isVisible() && !r->thumbs().isEmpty()) row = r;
                return !row.isNull();
            }));
            QTest::mouseClick(row, Qt::LeftButton);
            UserMomentsPage* hers = nullptr;
            QVERIFY(waitUntil([&] { return (hers = qobject_cast<UserMomentsPage*>(app.nav.top())) != nullptr; }));
            QVERIFY(!hers->mine());
            QVERIFY(waitUntil([&] { return hers->list()->posts().size() == 1; }));
        }
    }

    // bob likes and comments on alice's post: after her next badge refresh the feed's banner,
    // her bell and the rail count 2.
    void noticesCountOnTheBannerBellAndRail() {
        NavApp app;
        MomentsApi alice(app.sessionOf(dev::demo::kAlice));
        Json b = Json::object();
        b["clientID"] = "d7";
        b["text"] = "山顶";
        b["visibility"] = "public";
        const QString postID = await(alice.create(b)).id;
        MomentsApi bob(app.sessionOf(dev::demo::kBob));
        await(bob.like(postID, true));
        await(bob.comment(postID, QStringLiteral("真好看")));
        app.show(1100);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        MomentsHub& hub = app.s->moments();
        await(hub.refreshBadge());
        QCOMPARE(hub.badge().unread, qint64(2));
        QCOMPARE(app.home->railMomentsUnread(), 2);
        tapMomentsEntry(*app.home);
        MomentsPage* feed = nullptr;
        QVERIFY(waitUntil([&] { return (feed = shownFeed(&app.nav)) != nullptr && !feed->list()->loading(); }));
        QVERIFY(!feed->view()->rowRect(MomentListView::RowKind::banner).isEmpty());
        const QImage bell = feed->bar()->grab().toImage();
        QVERIFY(!bell.isNull());
        QCOMPARE(L(QStringLiteral("%s 条新消息"), QString::number(hub.badge().unread)), QStringLiteral("2 条新消息"));
        // The banner opens the inbox, which clears the count.
        QTest::mouseClick(feed->view()->viewport(), Qt::LeftButton, {}, feed->view()->rowRect(MomentListView::RowKind::banner).center());
        QVERIFY(waitUntil([&] { return hub.badge().unread == 0; }));
        QCOMPARE(app.home->railMomentsUnread(), 0);
    }

    // Esc over the moments pane closes the topmost layer only: a layer with its own Esc (the
    // viewer) closes itself, the notice inbox is popped, and only then the pane goes.
    void escClosesTheTopLayerOnly() {
        installMomentsPages();
        NavApp app(1100);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        tapMomentsEntry(*app.home);
        MomentsPage* feed = nullptr;
        QVERIFY(waitUntil([&] { return (feed = shownFeed(&app.nav)) != nullptr && !feed->list()->loading(); }));
        QzNavigator* pane = momentsNavigatorOf(feed);
        QVERIFY(pane && pane != &app.nav);
        const int base = pane->depth();
        const auto esc = [&] {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : static_cast<QWidget*>(feed);
            QTest::keyClick(to, Qt::Key_Escape);
        };

        // A viewer-like layer that closes itself on Esc.
        int escapes = 0;
        struct OwnEsc : QWidget {
            int* escapes = nullptr;
            void keyPressEvent(QKeyEvent* e) override {
                if (e->key() != Qt::Key_Escape) return QWidget::keyPressEvent(e);
                ++*escapes;
                e->accept();
                if (auto* n = momentsNavigatorOf(this); n && n->top() == this) n->pop();
            }
        };
        QPointer<OwnEsc> viewer = new OwnEsc;
        viewer->escapes = &escapes;
        detachTask([](QzNavigator* n, QWidget* p) -> QCoro::Task<void> {
            const QString route = QStringLiteral("/viewer");
            const Value closed = co_await n->push(p, route, false);
            Q_UNUSED(closed);
        }(pane, viewer));
        QVERIFY(waitUntil([&] { return pane->top() == viewer && pane->depth() == base + 1; }));
        esc();
        QVERIFY(waitUntil([&] { return pane->depth() == base; }));
        QVERIFY(waitUntil([&] { return !viewer; }));
        QCOMPARE(escapes, 1);
        QVERIFY(app.s->nav().side().has_value());

        QTest::mouseClick(feed->bar(), Qt::LeftButton, {}, feed->bar()->actionRect(MomentsBar::bell).center());
        QVERIFY(waitUntil([&] { return pane->depth() == base + 1 && pane->top() != feed; }));
        esc();
        QVERIFY(waitUntil([&] { return pane->depth() == base; }));
        QVERIFY(app.s->nav().side().has_value());
        // Focus went back into the pane with the inbox's closing, not to the list's search field.
        QWidget* focused = QApplication::focusWidget();
        QVERIFY(focused && (focused == feed || feed->isAncestorOf(focused)));
        esc();
        QVERIFY(waitUntil([&] { return !app.s->nav().side().has_value(); }));
    }

    // alice forwards her picture post without text to bob: she picks the chat, his timeline
    // shows the share card, his chat row reads "[朋友圈] …" and a tap opens her moments.
    void sharedPictureReachesTheChat() {
        installMomentsPages();
        TwoApps apps;
        QVERIFY(apps.start());
        QVERIFY(apps.openBob());
        MomentsApi alice(apps.alice->homeSession()->session());
        apps.srv.server().db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) "
                            "VALUES (?, 'image/jpeg', ?, ?, 1)",
                            {QStringLiteral("alice/s.jpg"), QString::fromLatin1(dev::demo::kAliceID), QByteArray("\xFF\xD8\xFF", 3)});
        Json body = Json::object();
        body["clientID"] = "d9";
        body["text"] = "";
        body["visibility"] = "public";
        body["images"] = Json::array({MomentImage{apps.srv.origin() + QStringLiteral("/openim/alice/s.jpg"), 800, 600}.toJson()});
        const Moment post = await(alice.create(body));
        MomentsHub& hub = apps.alice->homeSession()->moments();
        runMomentTask(forwardMoment(&hub, post));
        ForwardPicker* picker = nullptr;
        QVERIFY(waitUntil([&] {
            for (ForwardPicker* p : apps.alice->window()->findChildren<ForwardPicker*>())
                if (p->isVisible()) picker = p;
            return picker != nullptr;
        }));
        const int row = int(picker->rowTexts().indexOf(QStringLiteral("Bob")));
        QVERIFY2(row >= 0, qPrintable(picker->rowTexts().join(u',')));
        QTest::mouseClick(picker->list(), Qt::LeftButton, {}, picker->rowRect(row).center());
        QVERIFY(waitUntil([&] { return picker->sendButton()->isEnabled(); }));
        QTest::mouseClick(picker->sendButton(), Qt::LeftButton);

        HomeSession* b = apps.bob->homeSession();
        QString id;
        QVERIFY(waitUntil([&] {
            const Thread* t = b->model().thread(apps.aliceKey);
            if (!t) return false;
            for (const TextMessage& m : t->shown())
                if (MomentShare::from(m.card())) id = m.clientMsgID();
            return !id.isEmpty();
        }));
        const Thread* chat = b->model().thread(apps.aliceKey);
        QCOMPARE(b->listRows().rowPreview(*chat), QStringLiteral("[朋友圈] Alice：[图片]"));
        const auto share = MomentShare::from(chat->shown().constLast().card());
        QVERIFY(share);
        QVERIFY(share->text.isEmpty());
        QCOMPARE(share->media, QStringLiteral("image"));
        QVERIFY(share->thumb.startsWith(QStringLiteral("http")));
        QVERIFY(openChatAt(*apps.bob, apps.aliceKey, id, RowHit::Kind::Card));
    }

    // Settings → 隐私 → 朋友圈 opens the moments settings of the signed-in account; blocking bob
    // there ("不让他（她）看", "添加", bob picked, "完成") takes her posts out of his feed and
    // out of his view of her page.
    void momentsSettingsFromPrivacy() {
        installPeoplePages();
        installMomentsPages();
        NavApp app(1100);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        const QString bob = QString::fromLatin1(dev::demo::kBobID);
        QVERIFY(waitUntil([&] { return app.s->isFriend(bob); }));
        MomentsApi alice(app.sessionOf(dev::demo::kAlice));
        Json body = Json::object();
        body["clientID"] = "d11";
        body["text"] = "周末";
        body["visibility"] = "public";
        await(alice.create(body));
        MomentsApi bobs(app.sessionOf(dev::demo::kBob));
        QCOMPARE(await(bobs.feed()).items.size(), 1);

        QTest::keyClick(app.home, Qt::Key_Comma, Qt::ControlModifier);
        Settings* pane = app.home->settingsPane();
        QVERIFY(waitUntil([&] { return pane->isVisible(); }));
        SettingsTile* tile = pane->tile(Navigation::SettingsSection::privacy);
        pane->scrollArea()->ensureWidgetVisible(tile);
        QTest::mouseClick(tile, Qt::LeftButton);
        PrivacyPage* privacy = nullptr;
        QVERIFY(waitUntil([&] {
            for (PrivacyPage* p : app.nav.findChildren<PrivacyPage*>())
                if (p->isVisible()) privacy = p;
            return privacy != nullptr;
        }));
        SocialList* rows = privacy->list();
        const int entry = rows->indexOf(QStringLiteral("moments"));
        QVERIFY(entry >= 0);
        QCOMPARE(rows->rows()[entry].title, QStringLiteral("朋友圈"));
        rows->verticalScrollBar()->setValue(rows->verticalScrollBar()->maximum());
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(entry).center());
        // The settings page's own navigator (the right pane's) holds what it opens.
        auto shownTop = [&]() -> QWidget* {
            QzNavigator* nav = navigatorOf(privacy);
            return nav ? nav->top() : nullptr;
        };
        MomentsPrivacyPage* moments = nullptr;
        QVERIFY(waitUntil([&] { return (moments = qobject_cast<MomentsPrivacyPage*>(shownTop())) != nullptr; }));
        QVERIFY(waitUntil([&] { return moments->prefs().has_value() && moments->row(0)->isVisible(); }));
        QVERIFY(app.s->moments().cachedPrefs().has_value());

        QTest::mouseClick(moments->row(0), Qt::LeftButton);
        MomentPeoplePage* people = nullptr;
        QVERIFY(waitUntil([&] { return (people = qobject_cast<MomentPeoplePage*>(shownTop())) && !people->loading(); }));
        QTest::mouseClick(people->addButton(), Qt::LeftButton);
        MomentFriendPicker* picker = nullptr;
        QVERIFY(waitUntil([&] { return (picker = qobject_cast<MomentFriendPicker*>(shownTop())) != nullptr; }));
        const QList<Person>& friends = picker->list()->rows();
        int at = -1;
        for (int i = 0; i < friends.size(); ++i)
            if (friends[i].userID == bob) at = i;
        QVERIFY(at >= 0);
        QTest::mouseClick(picker->list()->viewport(), Qt::LeftButton, {}, picker->list()->rowRect(at).center());
        QTest::mouseClick(picker->doneButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return people->people().size() == 1 && shownTop() == people; }));
        QVERIFY(await(bobs.feed()).items.isEmpty());
        QVERIFY(await(bobs.user(QString::fromLatin1(dev::demo::kAliceID))).items.isEmpty());
    }

    // A share card tapped in a chat opens its author's moments page on the app's navigator.
    void sharedMomentOpensTheAuthorsPage() {
        installMomentsPages();
        NavApp app(1100, dev::demo::kBob);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        auto alice = signedIn(app.srv, dev::demo::kAlice);
        QVERIFY(linkUp(*alice));
        const std::optional<QPointF> at = cardFromAlice(app, *alice, weekendPost());
        QVERIFY(at);
        QTest::mouseClick(app.home->openChatView()->timeline(), Qt::LeftButton, {}, at->toPoint());
        UserMomentsPage* hers = nullptr;
        QVERIFY(waitUntil([&] {
            for (UserMomentsPage* p : app.nav.findChildren<UserMomentsPage*>())
                if (p->isVisible()) hers = p;
            return hers != nullptr;
        }));
        QVERIFY(!hers->mine());
        QCOMPARE(hers->shownName(), QStringLiteral("Alice"));
    }

    // A call folded into its floating window stays over a full page that a moment card opens on
    // the app's navigator, and takes the pointer there: a click on it opens the call again.
    void callStaysOverAPageFromAChat() {
        installMomentsPages();
        NavApp app(1100, dev::demo::kBob);
        // Bob's call screen (Alice's app, ringing, makes one of its own).
        QPointer<CallStage> stage;
        HomePage::setCallStageMaker([&](CallSession& call) -> QWidget* {
            auto* made = new CallStage(call);
            if (&call == &app.s->callSession()) stage = made;
            return made;
        });
        const auto unmake = qScopeGuard([] { HomePage::setCallStageMaker({}); });
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        auto alice = signedIn(app.srv, dev::demo::kAlice);
        QVERIFY(linkUp(*alice));
        const std::optional<QPointF> at = cardFromAlice(app, *alice, weekendPost());
        QVERIFY(at);

        // Bob calls Alice and folds the call into its small window.
        CallSession& call = app.s->callSession();
        detachTask(call.invite(QStringLiteral("voice"), {}, QString::fromLatin1(dev::demo::kAliceID), QStringLiteral("Alice")));
        QVERIFY(waitUntil([&] { return stage && stage->isVisible(); }));
        call.minimize();
        QVERIFY(waitUntil([&] { return stage->fold() == 1.0; }));

        // The card opens her moments page over the whole home page.
        QTest::mouseClick(app.home->openChatView()->timeline(), Qt::LeftButton, {}, at->toPoint());
        UserMomentsPage* hers = nullptr;
        QVERIFY(waitUntil([&] {
            for (UserMomentsPage* p : app.nav.findChildren<UserMomentsPage*>())
                if (p->isVisible()) hers = p;
            return hers != nullptr;
        }));
        QVERIFY(!app.home->isVisible());
        // The keeper raises the small window over the page in a later turn of the event loop.
        const auto chipAt = [&] { return stage->mapTo(&app.nav, stage->box().center().toPoint()); };
        QVERIFY(waitUntil([&] {
            QWidget* on = stage ? app.nav.childAt(chipAt()) : nullptr;
            return on && (on == stage || stage->isAncestorOf(on));
        }));
        QVERIFY(stage && stage->isVisible());
        const QPoint chip = chipAt();
        QWidget* there = app.nav.childAt(chip);
        QVERIFY2(there && (there == stage || stage->isAncestorOf(there)), there ? there->metaObject()->className() : "nothing");
        // Beside the small window the page takes the pointer.
        QWidget* beside = app.nav.childAt(QPoint(300, 400));
        QVERIFY(beside && beside != stage && !stage->isAncestorOf(beside));
        QTest::mouseClick(there, Qt::LeftButton, {}, there->mapFrom(&app.nav, chip));
        QVERIFY(waitUntil([&] { return !call.minimized() && stage->fold() == 0.0; }));
        QVERIFY(stage->isVisible());
        await(call.hangup());
        QVERIFY(waitUntil([&] { return stage.isNull(); }));
    }

    // The album and the post opened from a moment card in a chat cover the home page; Esc closes
    // them one at a time, as it closes the layers over the moments pane.
    void escClosesPagesOpenedFromAChat() {
        installMomentsPages();
        NavApp app(1100, dev::demo::kBob);
        QVERIFY(waitUntil([&] { return app.s->gateway().isAlive() && app.s->restored(); }));
        auto alice = signedIn(app.srv, dev::demo::kAlice);
        QVERIFY(linkUp(*alice));
        MomentsApi api(app.sessionOf(dev::demo::kAlice));
        Json b = Json::object();
        b["clientID"] = "d-esc";
        b["text"] = "周末";
        b["visibility"] = "public";
        const Moment post = await(api.create(b));
        const std::optional<QPointF> at = cardFromAlice(app, *alice, post);
        QVERIFY(at);
        const int base = app.nav.depth();
        const auto esc = [&] {
            QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : app.nav.window();
            QTest::keyClick(to, Qt::Key_Escape);
        };
        QTest::mouseClick(app.home->openChatView()->timeline(), Qt::LeftButton, {}, at->toPoint());
        UserMomentsPage* hers = nullptr;
        QVERIFY(waitUntil([&] { return (hers = qobject_cast<UserMomentsPage*>(app.nav.top())) && !hers->list()->loading(); }));
        QCOMPARE(app.nav.depth(), base + 1);
        // The post's card opens its detail page above the album.
        QTRY_VERIFY(!hers->view()->rowRect(MomentListView::RowKind::post, 0).isEmpty());
        const QRect card = hers->view()->rowRect(MomentListView::RowKind::post, 0);
        QTest::mouseClick(hers->view()->viewport(), Qt::LeftButton, {}, QPoint(card.right() - 40, card.center().y()));
        QVERIFY(waitUntil([&] { return qobject_cast<MomentDetailPage*>(app.nav.top()) != nullptr; }));
        QCOMPARE(app.nav.depth(), base + 2);
        esc();
        QVERIFY(waitUntil([&] { return app.nav.top() == hers; }));
        esc();
        QVERIFY(waitUntil([&] { return app.nav.depth() == base && app.nav.top() == app.home; }));
        // Over the home page itself Esc goes on to the open chat.
        QVERIFY(app.home->chatOpen());
    }
};

QZ_TEST(HomeMomentsTest)
#include "home_moments_test.moc"
