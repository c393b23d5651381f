// Channels across whole apps on one backend: Alice creates and runs channels, Bob finds one
// through a card, previews, joins with a click, reacts, counts views and reports; Alice pins,
// corrects and deletes, and Bob's chat follows; a channel deleted while Carol reads it closes with
// the reason.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <nlohmann/json.hpp>

#include "base/detached_task.h"
#include "front/channel_pages.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "front/chat_list_rows.h"
#include "front/composer.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "chat/model_edit.h"
#include "chat/text_sending.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "pages/channel_pages.h"
#include "server/channel_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

QStringList textsIn(HomePage& page, const QString& key) {
    QStringList out;
    if (const Thread* t = page.homeSession()->model().thread(key))
        for (const TextMessage& m : t->messages()) out << m.text();
    return out;
}

// The friends tab's channels entry clicked in the app's window: the channel list it shows (in the
// right pane or as the layer over the list pane), none when it never shows.
ChannelListPage* openChannelList(NavApp& app) {
    app.nav.activateWindow();
    if (!QTest::qWaitForWindowActive(&app.nav)) return nullptr;
    app.s->nav().selectTab(1);
    FriendListView* friends = app.home->chatPane()->friendList()->view();
    if (!waitUntil([&] { return friends->isVisible() && !friends->entryRect(FriendListView::channels).isEmpty(); })) return nullptr;
    QTest::mouseClick(friends->viewport(), Qt::LeftButton, {}, friends->entryRect(FriendListView::channels).center());
    return shownPage<ChannelListPage>(app.nav);
}

} // namespace

class HomeChannelAppsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void channelAcrossThreeApps() {
        ThreeApps apps;
        QVERIFY(apps.start());
        HomeSession* a = apps.alice->homeSession();
        HomeSession* b = apps.bob->homeSession();
        HomeSession* c = apps.carol->homeSession();
        const QString pub = createByPage(*apps.alice, "Birds", true);
        QVERIFY(!pub.isEmpty());
        const QString priv = createByPage(*apps.alice, "Secret", false);
        QVERIFY(!priv.isEmpty());
        QVERIFY(a->channels().channelState().channels().find(pub)->isPublic && !a->channels().channelState().channels().find(priv)->isPublic);
        QCOMPARE(a->listRows().rowPreview(*a->model().thread("u:" + priv)), QStringLiteral("频道已创建"));

        // Alice posts in the public channel from the composer.
        const QString key = "u:" + pub;
        a->nav().openThread(*a->model().thread(key));
        QVERIFY(waitUntil([&] { return apps.chat()->key() == key; }));
        apps.composer()->setFocus();
        QTest::keyClicks(apps.composer(), "hello birds");
        QTest::keyClick(apps.composer(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return textsIn(*apps.alice, key) == QStringList{"hello birds"}; }));
        QVERIFY(waitUntil([&] { return a->model().thread(key)->messages()[0].seq() == 1; }));

        // She pastes the link to Bob: a card.
        const QString bobKey = "u:" + QString(demo::kBobID);
        a->setState([&] { ModelEdit::model(*a).putThread(Thread(demo::kBobID, false, "Bob")); });
        a->nav().openThread(*a->model().thread(bobKey));
        a->composer().setText(a->channels().channelState().channels().find(pub)->link());
        await(a->composer().send());
        const QString aliceKey = "u:" + QString(demo::kAliceID);
        QString card;
        QVERIFY(waitUntil([&] {
            const Thread* t = b->model().thread(aliceKey);
            if (t)
                for (const TextMessage& m : t->messages())
                    if (ChannelCard::from(m.card())) card = m.card();
            return !card.isEmpty();
        }));

        // Bob taps it: a preview, and the join bar joins it with a click.
        await(b->channelPages().openChannelCard(card));
        QVERIFY(b->channels().channelState().previews().contains(pub));
        QVERIFY(waitUntil([&] { return apps.bob->openChatView()->key() == key; }));
        QWidget* bar = apps.bob->openChatView()->view()->findPart("BottomBar");
        QVERIFY(bar && bar->isVisible());
        QTest::mouseClick(bar, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return b->channels().channelState().channels().contains(pub); }));

        // He reacts; Alice sees the count after her sync.
        const TextMessage first = b->model().thread(key)->messages()[0];
        await(b->channels().reactChannel(key, first, "👍"));
        await(a->channels().syncChannelsWait());
        QCOMPARE(a->channels().channelChips(*a->model().thread(key)).value(first.clientMsgID()).value(0).count, 1);
        // His screen counted the post as seen; the count comes back with the report.
        QVERIFY(waitUntil([&] {
            apps.bob->openChatView()->timeline()->repaint();
            return b->channels().channelState().viewsSent().value(pub).contains(1);
        }));

        // Alice pins, corrects within the hour and deletes; Bob's chat follows.
        await(a->channels().pinChannelPost(key, 1));
        QCOMPARE(centerToastText(), QStringLiteral("已置顶"));
        const TextMessage mine = a->model().thread(key)->messages()[0];
        a->nav().openThread(*a->model().thread(key));
        a->composer().beginEdit(mine);
        a->composer().setText("hello, birds");
        await(a->composer().send());
        QCOMPARE(textsIn(*apps.alice, key), QStringList{"hello, birds"});
        a->composer().setText("second");
        await(a->composer().send());
        await(b->channels().syncChannelsWait());
        QCOMPARE(textsIn(*apps.bob, key), (QStringList{"hello, birds", "second"}));
        QCOMPARE(b->channels().channelPins(*b->model().thread(key)).value(0).text, QStringLiteral("hello, birds"));
        QVERIFY(b->channels().channelState().edits().value(pub).contains(mine.clientMsgID()));
        detachTask(a->channelPages().deleteChannelPosts(key, {a->model().thread(key)->messages().last()}));
        QVERIFY(pressDialogAction(apps.alice->window()));
        QVERIFY(waitUntil([&] { return textsIn(*apps.alice, key) == QStringList{"hello, birds"}; }));
        await(b->channels().syncChannelsWait());
        QCOMPARE(textsIn(*apps.bob, key), QStringList{"hello, birds"});

        // Bob leaves.
        detachTask(b->channelPages().leaveChannelThread(key));
        QVERIFY(pressDialogAction(apps.bob->window()));
        QVERIFY(waitUntil([&] { return !b->channels().channelState().channels().contains(pub) && !b->model().thread(key); }));

        // Carol reads the channel while Alice deletes it.
        await(c->channels().openChannelRef(QString(), a->channels().channelState().channels().find(pub)->invite));
        await(c->channels().joinPreview(key));
        await(c->channels().syncChannelsWait());
        QCOMPARE(c->model().activeKey().value_or(QString()), key);
        detachTask(a->channelPages().leaveChannelThread(key));
        QVERIFY(pressDialogAction(apps.alice->window()));
        QVERIFY(pressDialogAction(apps.alice->window()));
        QVERIFY(waitUntil([&] { return !a->channels().channelState().channels().contains(pub); }));
        await(c->channels().syncChannelsWait());
        QCOMPARE(centerToastText(), QStringLiteral("这个频道已被博主删除"));
        QVERIFY(!c->model().activeKey() && !c->model().thread(key));
    }

    // A channel made with the channel list's plus, on either layout: its chat shows at once (in
    // the right pane, not behind the list it was made from, or over the list pane), and going
    // back shows the list holding it.
    void createFromTheChannelList_data() { pagesByClicks_data(); }
    void createFromTheChannelList() {
        QFETCH(int, width);
        NavApp app(width);
        HomeSession* s = app.s;
        QVERIFY(linkUp(*app.home));
        ChannelListPage* list = openChannelList(app);
        QVERIFY(list);
        QVERIFY(list->shown().isEmpty());
        // Empty, it still hides what lies under it: the friends tab's entries under the layer.
        QVERIFY(waitUntil([&] { return app.home->twoPanes() ? !app.home->rightPane()->animating() : app.home->layerSlide()->value() == 1.0; }));
        const QRect under = list->rect().adjusted(0, list->height() / 4, 0, -list->height() * 5 / 8);
        const QImage seen = list->window()->grab(QRect(list->mapTo(list->window(), under.topLeft()), under.size())).toImage();
        const QRgb surface = Kx::surface(list).rgb();
        int foreign = 0;
        for (int y = 0; y < seen.height(); ++y)
            for (int x = 0; x < seen.width(); ++x) foreign += seen.pixel(x, y) != surface;
        QCOMPARE(foreign, 0);
        QTest::mouseClick(list->createButton(), Qt::LeftButton);
        CreateChannelPage* form = shownPage<CreateChannelPage>(app.nav);
        QVERIFY(form);
        QVERIFY(waitUntil([&] { return form->nameField()->hasFocus(); }));
        QTest::keyClicks(form->nameField(), "Birdwatch");
        QTest::mouseClick(form->createButton(), Qt::LeftButton);
        QString key;
        QVERIFY(waitUntil([&] {
            const QList<ChannelInfo> mine = s->channels().myChannels();
            key = mine.isEmpty() ? QString() : "u:" + mine[0].id;
            return !key.isEmpty() && s->model().activeKey() == key;
        }));
        QCOMPARE(centerToastText(), QStringLiteral("频道已创建"));
        HomePage* home = app.home;
        QVERIFY(waitUntil([&] {
            const bool shown = home->twoPanes() ? home->rightPane()->current() == home->openChatView() : home->chatSlide()->shown();
            return shown && home->chatOpen() && home->openChatView()->key() == key;
        }));

        home->railBack();
        ChannelListPage* back = nullptr;
        QVERIFY(waitUntil([&] {
            back = nullptr;
            for (ChannelListPage* p : app.nav.findChildren<ChannelListPage*>())
                if (p->isVisible()) back = p;
            return back && !home->chatSlide()->shown() && back->shown().size() == 1;
        }));
        QCOMPARE(back->shown().first().name, QStringLiteral("Birdwatch"));
    }

    // Every channel page is reached with clicks on either layout: the friends tab's channel list,
    // Bob unsubscribes on his own app while Alice's subscribers page is open: the account's next
    // channel sync drops him from her list, and the page's count agrees with the info page's.
    void subscribersPageFollowsAnUnsubscribe_data() { pagesByClicks_data(); }
    void subscribersPageFollowsAnUnsubscribe() {
        QFETCH(int, width);
        NavApp app(width);
        HomeSession* s = app.home->homeSession();
        ChannelApi mine(s->session());
        const ChannelInfo c = await(mine.create(QStringLiteral("Birds"), QString(), true));
        ChannelApi bob(app.sessionOf(demo::kBob));
        ChannelApi carol(app.sessionOf(demo::kCarol));
        await(bob.join(c.id));
        await(carol.join(c.id));
        await(s->channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        QVERIFY(waitUntil([&] { return s->model().thread(key) != nullptr; }));
        detachTask(s->sidePages().openInfo(*s->model().thread(key)));
        ChannelInfoPage* info = shownPage<ChannelInfoPage>(app.nav);
        QVERIFY(info);
        QAbstractButton* subsRow = nullptr;
        QVERIFY(waitUntil([&] { return (subsRow = qobject_cast<QAbstractButton*>(info->part(QStringLiteral("ChannelInfoSubscribers")))) && subsRow->isVisible(); }));
        QTest::mouseClick(subsRow, Qt::LeftButton);
        ChannelSubscribersPage* subs = shownPage<ChannelSubscribersPage>(app.nav);
        QVERIFY(subs);
        QVERIFY(waitUntil([&] { return subs->listed().size() == 2 && !subs->loading(); }));
        QPointer<ChannelSubscribersPage> held(subs);

        // While the owner's page lies open, every poll syncs the channels (the sync is awaited
        // here; that the poll runs it is the session's own test).
        QVERIFY(s->channels().subscribersHeld());
        await(bob.leave(c.id));
        await(s->channels().syncChannelsWait());
        QVERIFY2(waitUntil([&] { return held && held->listed().size() == 1 && !held->loading(); }), "the subscribers page still lists who left");
        QCOMPARE(held->listed()[0].userID, QString::fromLatin1(demo::kCarolID));
        QCOMPARE(held->total(), 1);
        QCOMPARE(s->channels().channelState().of(c.id)->subs, 1);
        QCOMPARE(info->channel().subs, 1);
        QVERIFY(held->isVisible());
        QPointer<ChannelInfoPage> infoHeld(info);
        closeRoute(held);
        QVERIFY(waitUntil([&] { return infoHeld && infoHeld->isVisible(); }));
        closeRoute(infoHeld);
        QVERIFY2(waitUntil([&] { return !infoHeld && !s->channels().subscribersHeld(); }), "the closed page still holds the sync on every poll");
    }

    // a channel's chat from it, its info page from the header's menu with the owner's subscribers,
    // a subscriber's person page, and deleting the channel from the info page.
    void pagesByClicks_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("two panes") << 1100;
        QTest::newRow("one pane") << 420;
    }
    void pagesByClicks() {
        QFETCH(int, width);
        NavApp app(width);
        HomeSession* s = app.home->homeSession();
        ChannelApi mine(s->session());
        const ChannelInfo c = await(mine.create(QStringLiteral("Birds"), QString(), true));
        await(mine.post(c.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("hello")));
        await(ChannelApi(app.sessionOf(demo::kBob)).join(c.id));
        await(s->channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        ChannelListPage* list = openChannelList(app);
        QVERIFY(list);
        QCOMPARE(list->shown().size(), 1);
        FriendListView* friends = app.home->chatPane()->friendList()->view();
        // One pane: the list is a layer over the chat list, and its back button closes it.
        QAbstractButton* back = list->findChild<KxPageBar*>()->backButton();
        QCOMPARE(back->isVisible(), width < 600);
        if (width < 600) {
            QTest::mouseClick(back, Qt::LeftButton);
            QVERIFY(waitUntil([&] { return !s->nav().layerOpen() && !list->isVisible(); }));
            QTest::mouseClick(friends->viewport(), Qt::LeftButton, {}, friends->entryRect(FriendListView::channels).center());
            list = shownPage<ChannelListPage>(app.nav);
            QVERIFY(list);
        }
        // The open list follows the store: a sync after Carol joined shows two subscribers.
        QCOMPARE(list->shown().first().subs, 1);
        await(ChannelApi(app.sessionOf(demo::kCarol)).join(c.id));
        await(s->channels().syncChannelsWait());
        QVERIFY(waitUntil([&] { return list->shown().first().subs == 2; }));
        await(ChannelApi(app.sessionOf(demo::kCarol)).leave(c.id));
        auto* rows = qobject_cast<ChannelRowView*>(list->list());
        QVERIFY(rows);
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, rows->rowRect(0).center());
        QVERIFY(waitUntil([&] { return app.home->openChatView() && app.home->openChatView()->key() == key && app.home->openChatView()->isVisible(); }));

        auto* more = app.home->openChatView()->findChild<QAbstractButton*>(QStringLiteral("MoreButton"));
        QVERIFY(more);
        QVERIFY(waitUntil([&] { return more->isVisible(); }));
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("频道资料")) != nullptr; }));
        QTest::qWait(200);  // the menu fades in before its rows take clicks
        QTest::mouseClick(menuRow(QStringLiteral("频道资料")), Qt::LeftButton);
        ChannelInfoPage* info = shownPage<ChannelInfoPage>(app.nav);
        QVERIFY(info);
        QCOMPARE(info->channel().id, c.id);
        // Two panes: the right pane holds it; one pane: it lies over the home page.
        if (width > 600) QVERIFY(app.home->isAncestorOf(info));
        else QCOMPARE(app.nav.top(), static_cast<QWidget*>(info));

        // The owner's subscriber list opens from its row; a subscriber's menu opens his page.
        QAbstractButton* subsRow = nullptr;
        QVERIFY(waitUntil([&] { return (subsRow = qobject_cast<QAbstractButton*>(info->part(QStringLiteral("ChannelInfoSubscribers")))) && subsRow->isVisible(); }));
        QTest::mouseClick(subsRow, Qt::LeftButton);
        ChannelSubscribersPage* subs = shownPage<ChannelSubscribersPage>(app.nav);
        QVERIFY(subs);
        QVERIFY(waitUntil([&] { return subs->listed().size() == 1 && !subs->loading(); }));
        QCOMPARE(subs->listed()[0].userID, QString::fromLatin1(demo::kBobID));
        QTest::mouseClick(subs->list()->viewport(), Qt::LeftButton, {}, subs->list()->rowRect(0).center());
        QVERIFY(waitUntil([&] { return menuRow(QStringLiteral("查看资料")) != nullptr; }));
        QTest::qWait(200);
        QTest::mouseClick(menuRow(QStringLiteral("查看资料")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return app.nav.top() && app.nav.top()->property("pageKind").toString() == u"PeerPage"; }));
        app.nav.pop();
        QVERIFY(waitUntil([&] { return subs->isVisible(); }));
        closeRoute(subs);
        QVERIFY(waitUntil([&] { return info->isVisible(); }));

        auto* remove = qobject_cast<QAbstractButton*>(info->part(QStringLiteral("ChannelInfoDelete")));
        QVERIFY(remove);
        QTest::mouseClick(remove, Qt::LeftButton);
        QVERIFY(pressDialogAction(app.home->window()));
        QVERIFY(pressDialogAction(app.home->window()));
        QVERIFY(waitUntil([&] { return !s->channels().channelState().channels().contains(c.id) && !s->model().thread(key); }));
        QCOMPARE(centerToastText(), QStringLiteral("频道已删除"));
    }
};
QZ_TEST(HomeChannelAppsTest)

#include "home_channels_test.moc"
