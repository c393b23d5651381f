// A chat's shared media on its info pages, against the loopback backend with real clicks: Alice's
// chat with Bob (pictures, videos, files, voice, links) and their group with Carol; the person
// page's tabs, the viewer opened from a cell, the common groups asked once (a failure told and
// retried), "show message" closing the page where it lives before the chat jumps, a member's page
// from the group, and the saved and announcements pages.

#include <QAbstractButton>
#include <QLayout>
#include <QScrollArea>
#include <QTest>

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "chat/groups.h"
#include "front/navigation.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "home/home_panes.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_menu.h"
#include "kit/media_origin.h"
#include "media/media_view.h"
#include "media/shared_media.h"
#include "pages/social_pages.h"

using namespace qz;
using namespace qz::test;

namespace {

const QString kMembersPath = QStringLiteral("/api/group/get_group_member_list");

TextMessage homeShared(const QString& id, const QString& kind, qint64 t, const QString& sender, const QString& text = {},
                       qint64 seconds = 0) {
    TextMessageFields f;
    f.clientMsgID = id;
    f.sendID = sender;
    f.sendTime = t;
    f.mediaKind = kind;
    f.text = text;
    f.mediaSeconds = seconds;
    f.seq = t / 1000;
    if (!kind.isEmpty()) f.mediaURL = Endpoints::media(QStringLiteral("/object/") + id);
    if (kind == u"file") {
        f.mediaName = id + QStringLiteral(".pdf");
        f.mediaSize = 4096;
    }
    return TextMessage(f);
}

struct SharedWorld : NavApp {
    QString groupID;
    QString groupKey;
    const QString bobKey = HomeSession::key(QString::fromLatin1(dev::demo::kBobID), false);

    explicit SharedWorld(int width) : NavApp(width) {}
    bool start() {
        if (!linkUp(*home) || !waitUntil([&] { return s->pushReady(); })) return false;
        const QString bob = QString::fromLatin1(dev::demo::kBobID);
        const QString carol = QString::fromLatin1(dev::demo::kCarolID);
        const QString me = QString::fromLatin1(dev::demo::kAliceID);
        GroupRoom room = await(s->social().createGroup({bob, carol}, QStringLiteral("Weekend hikers")));
        groupID = room.groupID;
        groupKey = HomeSession::key(groupID, true);
        const qint64 now = Clock::now();
        const qint64 day = 86400000;
        Person friendBob;
        friendBob.userID = bob;
        friendBob.nickname = QStringLiteral("Bob");
        Thread direct(bob, false, QStringLiteral("Bob"));
        direct.setMessages({homeShared("lastYear", "file", now - 400 * day, bob),
                           homeShared("f1", "file", now - 40 * day, bob),
                           homeShared("pic1", "image", now - 35 * day, me),
                           homeShared("vid75", "video", now - 30 * day, bob, {}, 75),
                           homeShared("v1", "voice", now - 20 * day, bob, {}, 4),
                           homeShared("link", {}, now - 10 * day, bob, QStringLiteral("look https://trail.example/map")),
                           homeShared("vid0", "video", now - 5 * day, me),
                           homeShared("pic2", "image", now - day, bob)});
        Thread group(groupID, true, QStringLiteral("Weekend hikers"));
        group.setMessages({homeShared("gb", "image", now - 3 * day, bob), homeShared("gc", "image", now - 2 * day, carol),
                          homeShared("gc2", "image", now - day, carol)});
        s->setState([&] {
            s->people().setFriendsForTest(s->people().friends() + QList<Person>{friendBob});
            s->groups().applyReload(s->groups().groups() + QList<GroupRoom>{room});
            ModelEdit::model(*s).putThread(direct);
            ModelEdit::model(*s).putThread(group);
        });
        return true;
    }
    QWidget* shownPage() const {
        if (QWidget* top = nav.top(); top && top->property("pageKind").isValid()) return top;
        SettingsDetail* d = home->detail();
        return d ? d->child() : nullptr;
    }
    QString shownKind() const {
        QWidget* p = shownPage();
        return p && p->isVisible() ? p->property("pageKind").toString() : QString();
    }
    SharedMediaTabs* tabs() const {
        QWidget* p = shownPage();
        return p ? p->findChild<SharedMediaTabs*>() : nullptr;
    }
    // Opens the chat and its info page as its header does.
    bool openInfo(const QString& key, const QString& kind) {
        s->nav().openThread(*s->model().thread(key));
        if (!waitUntil([&] { return home->chatOpen(); })) return false;
        detachTask(s->sidePages().openInfo(*s->model().thread(key)));
        // The pane's slide over: while it runs, the page is drawn as a moving picture and its
        // cells are not where a tap lands.
        return waitUntil([&] { return shownKind() == kind && tabs() && tabs()->isVisible() && !home->rightPane()->animating(); });
    }
    void click(QPoint at, Qt::MouseButton button = Qt::LeftButton) {
        SharedMediaTabs* t = tabs();
        QWidget* target = t->childAt(at);
        if (!target) target = t;
        QTest::mouseClick(target, button, {}, target->mapFrom(t, at));
    }
    void scrollTo(int index) {
        SharedMediaTabs* t = tabs();
        if (auto* scroll = shownPage()->findChild<QScrollArea*>())
            scroll->ensureVisible(0, t->mapTo(scroll->widget(), t->itemRect(index).center()).y(), 0, 100);
        QCoreApplication::processEvents();
    }
    // Scrolls the item into the page's view, then clicks it.
    void clickItem(int index, Qt::MouseButton button = Qt::LeftButton) {
        scrollTo(index);
        click(tabs()->itemRect(index).center(), button);
    }
    void pick(Shelf shelf) { click(tabs()->tabRect(shelf).center()); }
    QStringList ids() const {
        QStringList out;
        for (const TextMessage& m : tabs()->picks()) out << m.clientMsgID();
        return out;
    }
    int memberLookups() { return int(srv->requestsTo(kMembersPath).size()); }
};

} // namespace

class HomeSharedMediaTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        // The person page by its route name, as the shell registers it at start.
        installPeoplePages();
    }

    // The person page's tabs over the direct chat: the grid newest first with the videos' labels,
    // a tap reaching the viewer with that message and the cells registered as its origins; files
    // under month headers; the common groups asked once however often the tab is entered.
    void personTabs() {
        SharedWorld w(1100);
        QVERIFY(w.start());
        QVERIFY(w.openInfo(w.bobKey, QStringLiteral("PeerPage")));
        QCOMPARE(w.ids(), (QStringList{"pic2", "vid0", "vid75", "pic1"}));
        w.scrollTo(2);
        // The viewer looks for the tapped cell inside the window: the cell is there once the page
        // has come to rest (it slides in beside the list), not as soon as some cell is registered.
        const auto inWindow = [&] {
            const QWidget* shown = w.nav.window();
            return peekMediaOrigin(QStringLiteral("vid75"), QRectF(QPointF(shown->mapToGlobal(QPoint(0, 0))), QSizeF(shown->size())));
        };
        QVERIFY(waitUntil([&] { return inWindow().has_value() && !w.home->rightPane()->animating(); }));
        w.clickItem(2);
        QVERIFY(waitUntil([&] { return w.nav.depth() == 2; }));
        auto* viewer = qobject_cast<MediaViewer*>(w.nav.top());
        QVERIFY(viewer);
        QCOMPARE(viewer->item().clientMsgID(), QStringLiteral("vid75"));
        // It flies out of the tapped cell, and back to it on closing.
        QVERIFY(viewer->origin());
        QCOMPARE(viewer->origin()->radius, 2.0);
        QVERIFY(waitUntil([&] { return viewer->settled(); }));
        QTest::keyClick(viewer, Qt::Key_Escape);
        QVERIFY(viewer->closeTo());
        QVERIFY(waitUntil([&] { return w.nav.depth() == 1; }));

        w.pick(Shelf::files);
        QCOMPARE(w.tabs()->lines().size(), 4); // two months, two headers
        QVERIFY(w.tabs()->lines()[2].header());

        const int before = w.memberLookups();
        w.pick(Shelf::groups);
        QVERIFY(waitUntil([&] { return w.tabs()->groupsState() == SharedMediaTabs::GroupsState::done; }));
        QCOMPARE(w.tabs()->groups().size(), 1);
        const int after = w.memberLookups();
        QCOMPARE(after - before, 1);
        for (int i = 0; i < 3; ++i) {
            w.pick(Shelf::links);
            w.pick(Shelf::groups);
        }
        QCOMPARE(w.memberLookups(), after);
    }

    // A member list that cannot be loaded is told as a failure, not as "no groups"; a tap on the
    // text asks again.
    void commonGroupsFail() {
        SharedWorld w(1100);
        QVERIFY(w.start());
        QVERIFY(w.openInfo(w.bobKey, QStringLiteral("PeerPage")));
        w.srv->setFault(kMembersPath, dev::Fault::error(500, QStringLiteral("down")));
        w.pick(Shelf::groups);
        QVERIFY(waitUntil([&] { return w.tabs()->groupsState() == SharedMediaTabs::GroupsState::failed; }));
        QVERIFY(w.tabs()->emptyText() != L(QStringLiteral("没有共同的群组")));
        w.srv->clearFaults();
        w.click(w.tabs()->noteRect().center());
        QVERIFY(waitUntil([&] { return w.tabs()->groupsState() == SharedMediaTabs::GroupsState::done; }));
        QCOMPARE(w.tabs()->groups().size(), 1);
    }

    // "显示消息" closes the page where it lives (the right pane, or the pushed route), then the
    // chat jumps to the message.
    void showMessage_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("wide") << 1100;
        QTest::newRow("narrow") << 600;
    }
    void showMessage() {
        QFETCH(int, width);
        SharedWorld w(width);
        QVERIFY(w.start());
        QVERIFY(w.openInfo(w.bobKey, QStringLiteral("PeerPage")));
        w.nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&w.nav));
        const int asks = w.s->nav().jumpAsk();
        w.pick(Shelf::files);
        w.clickItem(0, Qt::RightButton);
        QVERIFY(waitUntil([&] { return menuRow(L(QStringLiteral("显示消息"))) != nullptr; }));
        QVERIFY(menuRow(L(QStringLiteral("转发"))));
        QVERIFY(menuRow(L(QStringLiteral("删除"))));
        QTest::qWait(200); // the menu fades in before its rows take clicks
        QTest::mouseClick(menuRow(L(QStringLiteral("显示消息"))), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.shownKind().isEmpty(); }));
        QVERIFY(!w.s->nav().side());
        QCOMPARE(w.nav.depth(), 1);
        QVERIFY(waitUntil([&] { return w.s->nav().jumpAsk() == asks + 1; }));
        QCOMPARE(w.s->nav().jumpId(), QStringLiteral("f1"));
        QVERIFY(w.home->chatOpen());
    }

    // Carol's page opened from the group shows only her pictures there, and no groups tab.
    void memberTabs() {
        SharedWorld w(1100);
        QVERIFY(w.start());
        w.s->nav().openThread(*w.s->model().thread(w.groupKey));
        detachTask(w.s->sidePages().openMember(w.groupID, QString::fromLatin1(dev::demo::kCarolID)));
        SharedMediaTabs* tabs = nullptr;
        QVERIFY(waitUntil([&] {
            for (PeerPage* page : w.nav.findChildren<PeerPage*>())
                if (page->isVisible() && (tabs = page->findChild<SharedMediaTabs*>())) return tabs->isVisible();
            return false;
        }));
        QStringList ids;
        for (const TextMessage& m : tabs->picks()) ids << m.clientMsgID();
        QCOMPARE(ids, (QStringList{"gc2", "gc"}));
        QVERIFY(!tabs->shelves().contains(Shelf::groups));
    }

    // The saved and announcements pages from their chats' headers: their counts, and the mute
    // switch setting the chat's flag and showing what the session then holds.
    void infoPages() {
        SharedWorld w(1100);
        QVERIFY(w.start());
        const QString me = QString::fromLatin1(dev::demo::kAliceID);
        const qint64 now = Clock::now();
        Thread saved(me, false, QStringLiteral("saved"));
        saved.setMessages({homeShared("s1", "image", now - 2000, me), homeShared("s2", {}, now - 1000, me, QStringLiteral("note"))});
        Thread announce(kAnnounceSender, false, QStringLiteral("official"));
        announce.setMessages({homeShared("a1", {}, now - 1000, kAnnounceSender, QStringLiteral("hello"))});
        w.s->setState([&] {
            ModelEdit::model(*w.s).putThread(saved);
            ModelEdit::model(*w.s).putThread(announce);
        });
        QVERIFY(w.openInfo(HomeSession::key(me, false), QStringLiteral("SavedInfoPage")));
        QCOMPARE(w.ids(), QStringList{"s1"});
        QVERIFY(qobject_cast<SavedInfoPage*>(w.shownPage()));

        const QString annKey = HomeSession::key(kAnnounceSender, false);
        QVERIFY(w.openInfo(annKey, QStringLiteral("AnnounceInfoPage")));
        auto* page = qobject_cast<AnnounceInfoPage*>(w.shownPage());
        QVERIFY(page);
        QVERIFY(!page->muted());
        QTest::mouseClick(page->muteSwitch(), Qt::LeftButton);
        QVERIFY(w.s->model().thread(annKey)->muted());
        QVERIFY(page->muted());
    }

    // Each tab and both small pages as a person sees them: light and dark, Chinese and English,
    // wide and narrow (written where KX_GRAB_DIR points).
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::addColumn<int>("width");
        QTest::newRow("light zh wide") << false << int(QzLang::zh) << 1100;
        QTest::newRow("dark en wide") << true << int(QzLang::en) << 1100;
        QTest::newRow("dark zh narrow") << true << int(QzLang::zh) << 600;
        QTest::newRow("light en narrow") << false << int(QzLang::en) << 600;
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        QFETCH(int, width);
        const bool wasDark = KxTheme::instance()->dark();
        qzApplyLang(QzLang(lang));
        KxTheme::instance()->setDark(dark);
        const QString tag = QStringLiteral("%1-%2-%3").arg(dark ? "dark" : "light", lang == int(QzLang::zh) ? "zh" : "en",
                                                          width > 800 ? "wide" : "narrow");
        {
            SharedWorld w(width);
            QVERIFY(w.start());
            QVERIFY(w.openInfo(w.bobKey, QStringLiteral("PeerPage")));
            QVERIFY(waitUntil([&] { return !w.home->rightPane()->animating(); }));
            const QList<std::pair<Shelf, const char*>> shelves{
                {Shelf::media, "media"}, {Shelf::files, "files"}, {Shelf::voice, "voice"}, {Shelf::links, "links"}, {Shelf::groups, "groups"}};
            for (const auto& [shelf, name] : shelves) {
                w.scrollTo(0);
                w.pick(shelf);
                if (shelf == Shelf::groups)
                    QVERIFY(waitUntil([&] { return w.tabs()->groupsState() == SharedMediaTabs::GroupsState::done; }));
                QTest::qWait(50);
                saveGrab(&w.nav, QStringLiteral("shared-%1-%2").arg(QLatin1String(name), tag));
            }
            const QString me = QString::fromLatin1(dev::demo::kAliceID);
            Thread saved(me, false, QStringLiteral("saved"));
            saved.setMessages({homeShared("s1", "image", Clock::now() - 2000, me)});
            Thread announce(kAnnounceSender, false, QStringLiteral("official"));
            w.s->setState([&] {
                ModelEdit::model(*w.s).putThread(saved);
                ModelEdit::model(*w.s).putThread(announce);
            });
            QVERIFY(w.openInfo(HomeSession::key(me, false), QStringLiteral("SavedInfoPage")));
            QVERIFY(waitUntil([&] { return !w.home->rightPane()->animating(); }));
            saveGrab(&w.nav, QStringLiteral("shared-saved-%1").arg(tag));
            if (width <= 800) w.nav.pop();
            QVERIFY(w.openInfo(HomeSession::key(kAnnounceSender, false), QStringLiteral("AnnounceInfoPage")));
            QVERIFY(waitUntil([&] { return !w.home->rightPane()->animating(); }));
            saveGrab(&w.nav, QStringLiteral("shared-announce-%1").arg(tag));
        }
        KxTheme::instance()->setDark(wasDark);
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(HomeSharedMediaTest)
#include "home_shared_media_test.moc"
