// The feed and a person's moments: the list's paging, refresh, cache and changes on answers the
// test hands out, and the painted pages against the loopback backend, driven with real clicks.

#include <QAbstractButton>
#include <QBuffer>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTest>
#include <QCoro/QCoroSignal>

#include "base/l10n.h"
#include "kit/media_pages.h"
#include "kit/fold_layout.h"
#include "kit/page_routes.h"
#include "moments/moment_detail.h"
#include "moments/moments_cover.h"
#include "moments/moments_page.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// One answer the test gives a fetch of the list when it likes.
class Answer : public QObject {
    Q_OBJECT
public:
    QString cursor;
    std::optional<MomentPage> page;
    QString error;
    void give(MomentPage p) {
        page = std::move(p);
        Q_EMIT answered();
    }
    void fail(const QString& e) {
        error = e;
        Q_EMIT answered();
    }
Q_SIGNALS:
    void answered();
};

QCoro::Task<MomentPage> answerOf(std::shared_ptr<Answer> a) {
    co_await qCoro(a.get(), &Answer::answered);
    if (!a->error.isEmpty()) throw ChatApiException(a->error);
    co_return *a->page;
}

struct Fetches {
    QList<std::shared_ptr<Answer>> asked;
    MomentList::Fetch fetch() {
        return [this](QString cursor) {
            auto a = std::make_shared<Answer>();
            a->cursor = cursor;
            asked << a;
            return answerOf(a);
        };
    }
};

Moment postOf(const QString& id) {
    Moment m;
    m.id = id;
    m.author = {QStringLiteral("u2"), QStringLiteral("Ann"), {}, false};
    m.text = QStringLiteral("post ") + id;
    return m;
}

MomentPage pageOf(const QStringList& ids, const QString& cursor) {
    MomentPage p;
    for (const QString& id : ids) p.items << postOf(id);
    p.cursor = cursor;
    return p;
}

QStringList idsOf(const MomentList& l) {
    QStringList out;
    for (const Moment& m : l.posts()) out << m.id;
    return out;
}

void clickAt(MomentListView* v, QPointF at) { QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, at.toPoint()); }

} // namespace

class MomentsPageTest : public MomentsTestCase {
    Q_OBJECT

private slots:
    void paging_data() {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QString>("cursor");
        // A next page that repeats two shown posts adds only the others; its cursor is taken.
        QTest::newRow("repeats") << "more-repeats" << QStringList{"a", "b", "c", "d"} << "c3";
        // A next page asked before a refresh answered belongs to the old list: dropped.
        QTest::newRow("stale next page") << "stale" << QStringList{"n", "a"} << "c9";
        // A failed first load shows its text; a retry that succeeds clears it.
        QTest::newRow("failed then retried") << "retry" << QStringList{"a", "b"} << "c2";
    }
    void paging() {
        QFETCH(QString, script);
        QFETCH(QStringList, shown);
        QFETCH(QString, cursor);
        Fetches f;
        MomentList list(nullptr, f.fetch(), false);
        runMomentTask(list.refresh());
        QCOMPARE(f.asked.size(), 1);
        if (script == "retry") {
            f.asked[0]->fail(QStringLiteral("连不上"));
            QVERIFY(waitUntil([&] { return !list.loading(); }));
            QCOMPARE(list.error(), std::optional<QString>(QStringLiteral("连不上")));
            runMomentTask(list.refresh());
            f.asked[1]->give(pageOf({"a", "b"}, "c2"));
            QVERIFY(waitUntil([&] { return !list.posts().isEmpty(); }));
            QVERIFY(!list.error());
        } else {
            f.asked[0]->give(pageOf({"a", "b"}, "c1"));
            QVERIFY(waitUntil([&] { return !list.loading(); }));
            list.nearEnd(100);
            QCOMPARE(f.asked.size(), 2);
            QCOMPARE(f.asked[1]->cursor, QStringLiteral("c1"));
            list.nearEnd(100);   // one next page at a time
            QCOMPARE(f.asked.size(), 2);
            if (script == "more-repeats") {
                f.asked[1]->give(pageOf({"a", "c", "b", "d"}, "c3"));
            } else {
                runMomentTask(list.refresh());
                f.asked[2]->give(pageOf({"n", "a"}, "c9"));
                QVERIFY(waitUntil([&] { return list.cursor() == "c9"; }));
                f.asked[1]->give(pageOf({"x", "y"}, "c2"));
            }
            QVERIFY(waitUntil([&] { return !list.loadingMore(); }));
        }
        QCOMPARE(idsOf(list), shown);
        QCOMPARE(list.cursor(), cursor);
    }

    void cacheAndNetwork_data() {
        QTest::addColumn<bool>("networkFirst");
        QTest::newRow("cache first") << false;
        QTest::newRow("network first") << true;
    }
    void cacheAndNetwork() {
        QFETCH(bool, networkFirst);
        MomentsHub hub(Session{QStringLiteral("u1"), QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        hub.saveCache({postOf("cached")});
        QVERIFY(waitUntil([&] { return LocalStore::heldMomentsFeed(QStringLiteral("u1")).has_value(); }));
        Fetches f;
        MomentList list(&hub, f.fetch(), true);
        runMomentTask(list.refresh());
        if (networkFirst) {
            f.asked[0]->give(pageOf({"net"}, ""));
            QVERIFY(waitUntil([&] { return !list.loading(); }));
        }
        QZ_AWAIT(list.restore());
        QCOMPARE(idsOf(list), networkFirst ? QStringList{"net"} : QStringList{"cached"});
        QVERIFY(!list.loading());
        if (!networkFirst) {
            // The first answer replaces what the cache showed.
            f.asked[0]->give(pageOf({"net"}, ""));
            QVERIFY(waitUntil([&] { return idsOf(list) == QStringList{"net"}; }));
        }
    }

    void changesReachTheLists() {
        Fetches f;
        MomentsHub hub(Session{QStringLiteral("u1"), QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        MomentList feed(&hub, f.fetch(), false);
        MomentList mine(&hub, f.fetch(), false, [](const Moment& m) { return m.author.userID == "u1"; });
        MomentList carols(&hub, f.fetch(), false, [](const Moment& m) { return m.author.userID == "u3"; });
        Moment created = postOf("new");
        created.author.userID = QStringLiteral("u1");
        hub.updated(created);   // not shown anywhere yet: nothing changes
        QVERIFY(feed.posts().isEmpty());
        Q_EMIT hub.changes(MomentChange{true, created, {}});
        QCOMPARE(idsOf(feed), QStringList{"new"});
        QCOMPARE(idsOf(mine), QStringList{"new"});
        QVERIFY(carols.posts().isEmpty());
        created.text = QStringLiteral("edited");
        hub.updated(created);
        QCOMPARE(feed.posts()[0].text, QStringLiteral("edited"));
        hub.removed(QStringLiteral("new"));
        QVERIFY(feed.posts().isEmpty() && mine.posts().isEmpty());
    }

    // The reader is part-way into a post when the list changes above or at it (a friend's like
    // refreshes a post, a pull brings the first page again with a new post on top): the post
    // the reader is at stays where it was on screen.
    void changesKeepTheReadingPosition_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("a post above liked and commented") << "above";
        QTest::newRow("the post at the top liked") << "at";
        QTest::newRow("a refresh with a new post on top") << "refresh";
    }
    void changesKeepTheReadingPosition() {
        QFETCH(QString, change);
        MomentsHub hub(Session{QStringLiteral("u1"), QStringLiteral("t"), {}, {}}, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        Fetches f;
        MomentList list(&hub, f.fetch(), false);
        MomentListView::Setup setup;
        setup.hub = &hub;
        setup.list = &list;
        QWidget host;
        host.resize(420, 600);
        auto* view = new MomentListView(setup, &host);
        view->setGeometry(host.rect());
        host.show();
        QStringList ids;
        for (int i = 0; i < 12; ++i) ids << QStringLiteral("p%1").arg(i);
        MomentPage first = pageOf(ids, {});
        for (Moment& m : first.items) m.text = QStringLiteral("一段很长的文字 ").repeated(12);
        runMomentTask(list.refresh());
        f.asked[0]->give(first);
        QVERIFY(waitUntil([&] { return !view->rowRect(MomentListView::RowKind::post, 5).isEmpty(); }));
        // The view starts 30 px into the sixth post.
        const int into = view->rowRect(MomentListView::RowKind::post, 5).top() + view->verticalScrollBar()->value() + 30;
        view->verticalScrollBar()->setValue(into);
        QCoreApplication::processEvents();
        const QRect before = view->rowRect(MomentListView::RowKind::post, 5);
        QCOMPARE(before.top(), -30);

        MomentPerson bob{QStringLiteral("u2"), QStringLiteral("Bob"), {}, false};
        if (change == "above" || change == "at") {
            Moment liked = first.items[change == "above" ? 2 : 5];
            liked.likes << bob;
            if (change == "above") {
                MomentComment c;
                c.id = QStringLiteral("c1");
                c.user = bob;
                c.text = QStringLiteral("真好看");
                liked.comments << c;
            }
            const double was = view->rowRect(MomentListView::RowKind::post, change == "above" ? 2 : 5).height();
            hub.updated(liked);
            QVERIFY(waitUntil([&] { return view->rowRect(MomentListView::RowKind::post, change == "above" ? 2 : 5).height() > was; }));
        } else {
            MomentPage again = first;
            again.items.prepend(postOf(QStringLiteral("new")));
            again.items[3].likes << bob;
            runMomentTask(list.refresh());
            f.asked[1]->give(again);
            QVERIFY(waitUntil([&] { return list.posts().size() == 13; }));
        }
        const int at = change == "refresh" ? 6 : 5;
        QCOMPARE(list.posts()[at].id, QStringLiteral("p5"));
        // Within the pixel the whole-pixel scroll position rounds to.
        const int after = view->rowRect(MomentListView::RowKind::post, at).top();
        QVERIFY2(std::abs(after - before.top()) <= 1, qPrintable(QStringLiteral("%1 -> %2").arg(before.top()).arg(after)));
    }

    // The feed's cover: the settings' cover while the first page loads and when that load fails
    // (the page fetches the settings when the hub holds none); the loaded page's once it comes.
    void feedCoverFallsBackToTheSettings() {
        MomentsWorld w;
        const QString cover = w.stored(QStringLiteral("cover.jpg"));
        QZ_AWAIT(w.moments(dev::demo::kAlice).setPrefs({{"cover", cover.toStdString()}}));
        for (const bool cached : {true, false}) {
            MomentsTestHub alice(w, dev::demo::kAlice);
            if (cached) QZ_AWAIT(alice->prefs());
            w.srv()->setFault("/moments/feed", dev::Fault::error(500).oneShot());
            auto* page = new MomentsPage(alice.get(), {});
            MomentsNav shown(page);
            if (cached) QCOMPARE(page->view()->coverModel().cover, cover);   // the first page is on its way
            QVERIFY(waitUntil([&] { return !page->list()->loading(); }));
            QVERIFY(page->list()->error().has_value());
            QVERIFY(waitUntil([&] { return page->view()->coverModel().cover == cover; }));
        }
        // A loaded feed brings the cover itself.
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* page = new MomentsPage(alice.get(), {});
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return !page->list()->loading(); }));
        QCOMPARE(page->list()->profile()->cover, cover);
        QCOMPARE(page->view()->coverModel().cover, cover);
    }

    // A card's time label is as wide as the text it shows: a minute after "刚刚" the card shows
    // the longer label whole, not cut to the width measured for "刚刚".
    void timeLabelFollowsTheClock() {
        qzApplyLang(QzLang::en);
        FakeClock clock(Clock::now());
        MomentsWorld w;
        const qint64 at = QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("x")))).at;
        MomentsTestHub bob(w, dev::demo::kBob);
        auto* page = new MomentsPage(bob.get(), {});
        MomentsNav shown(page);
        MomentListView* v = page->view();
        QVERIFY(waitUntil([&] { return !page->list()->loading() && v->card(0); }));
        const auto fits = [&] {
            const MomentCardLayout* c = v->card(0);
            return c && QFontMetricsF(Kx::font(13)).horizontalAdvance(momentTime(at)) + 4 <= c->timeRect().width() + 0.01;
        };
        QVERIFY(fits());
        clock.advance(90 * 1000);
        QVERIFY(momentTime(at) != L(QStringLiteral("刚刚")));
        v->viewport()->repaint();
        QVERIFY(waitUntil(fits));
        qzApplyLang(QzLang::zh);
    }

    void feedPaintsAndOpensWhatIsTapped() {
        MomentsWorld w;
        momentsPostPictures(w, 3);
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("只有文字"))));
        MomentsTestHub bob(w, dev::demo::kBob);
        QList<MediaViewerArgs> viewers;
        momentsRecordViewers(viewers);
        auto* page = new MomentsPage(bob.hub.get(), QStringLiteral("hello"));
        MomentsNav shown(page);
        MomentListView* v = page->view();
        QVERIFY(waitUntil([&] { return page->list()->posts().size() == 2; }));
        QCOMPARE(page->list()->posts()[0].text, QStringLiteral("只有文字"));
        // Opening the feed marks friends' posts as seen.
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/seen") == 1; }));
        QVERIFY(page->bar()->actionRect(MomentsBar::back).isValid());
        // The picture post: its third tile opens the viewer on the third picture.
        v->verticalScrollBar()->setValue(v->rowRect(MomentListView::RowKind::post, 1).top() + v->verticalScrollBar()->value());
        const QRect row = v->rowRect(MomentListView::RowKind::post, 1);
        const MomentCardLayout* card = v->card(1);
        QVERIFY(card);
        clickAt(v, row.topLeft() + card->tileRect(2).center());
        QVERIFY(waitUntil([&] { return viewers.size() == 1; }));
        QCOMPARE(viewers[0].index, 2);
        QCOMPARE(viewers[0].items.size(), 3);
        shown.nav.pop();
        // The author's name opens the person.
        QVERIFY(waitUntil([&] { return shown.nav.top() == page; }));
        clickAt(v, v->rowRect(MomentListView::RowKind::post, 1).topLeft() + QPointF(80, 20));
        QCOMPARE(bob.opened, QStringList{w.id(dev::demo::kAlice)});
        // Only a screenful of cards plus the ones measured: never a widget per card.
        QVERIFY(v->findChildren<QWidget*>().size() < 10);
        saveGrab(&shown.nav, "moments-feed");
    }

    // A post published through the hub: pending on top while it is sent, then first in the feed
    // and on my own page, never on another person's page that is open; a friend's feed has it
    // after a pull.
    void publishedPostReachesTheOpenLists() {
        MomentsWorld w;
        w.server().db().exec("INSERT OR REPLACE INTO mo_links (url, title, image, site) VALUES (?, ?, '', ?)",
                             {QStringLiteral("https://mivora.test/x"), QStringLiteral("X"), QStringLiteral("mivora.test")});
        QZ_AWAIT(w.moments(dev::demo::kCarol).create(MomentsWorld::body(QStringLiteral("carol's"))));
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* feed = new MomentsPage(alice.hub.get(), {});
        MomentsNav shown(feed);
        auto* mine = new UserMomentsPage(UserMomentsArgs{alice.hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        auto* carols = new UserMomentsPage(UserMomentsArgs{alice.hub.get(), w.id(dev::demo::kCarol), QStringLiteral("carol"), {}, {}, false});
        MomentsNav mineShown(mine);
        MomentsNav carolShown(carols);
        QVERIFY(waitUntil([&] { return !feed->list()->loading() && !mine->list()->loading() && carols->list()->posts().size() == 1; }));
        auto draft = MomentDraft::make();
        draft->text = QStringLiteral("新的一条");
        draft->link = MomentLink{QStringLiteral("https://mivora.test/x"), QStringLiteral("X"), {}, QStringLiteral("mivora.test")};
        alice.hub->publish(draft);
        QVERIFY(feed->view()->pendingCard(0) != nullptr);
        QVERIFY(mine->view()->pendingCard(0) != nullptr);
        QVERIFY(carols->view()->pendingCard(0) == nullptr);
        QVERIFY(waitUntil([&] { return !feed->list()->posts().isEmpty() && alice.hub->pending().isEmpty(); }));
        QCOMPARE(feed->list()->posts().first().text, QStringLiteral("新的一条"));
        QCOMPARE(mine->list()->posts().first().text, QStringLiteral("新的一条"));
        QCOMPARE(carols->list()->posts().size(), 1);
        QVERIFY(feed->view()->pendingCard(0) == nullptr);
        // Bob's feed, open before she posted, has it after a pull at the top.
        MomentsTestHub bob(w, dev::demo::kBob);
        auto* bobsFeed = new MomentsPage(bob.hub.get(), {});
        MomentsNav bobShown(bobsFeed);
        QVERIFY(waitUntil([&] { return !bobsFeed->list()->loading(); }));
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("再来一条"))));
        QWheelEvent pull(QPointF(200, 200), QPointF(200, 200), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(bobsFeed->view()->viewport(), &pull);
        QVERIFY(waitUntil([&] { return !bobsFeed->list()->posts().isEmpty() && bobsFeed->list()->posts().first().text == QStringLiteral("再来一条"); }));
        QCOMPARE(bobsFeed->list()->posts().size(), 2);
    }

    // A friend's like and comment reach the author's open feed with the badge refresh that counts
    // them, and the author's reply reaches the friend's open feed the same way.
    void noticesRefreshTheOpenFeeds() {
        MomentsWorld w;
        const Moment post = QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("山顶"))));
        MomentsTestHub alice(w, dev::demo::kAlice);
        MomentsTestHub bob(w, dev::demo::kBob);
        auto* hers = new MomentsPage(alice.get(), {});
        auto* his = new MomentsPage(bob.get(), {});
        MomentsNav herNav(hers);
        MomentsNav hisNav(his);
        QVERIFY(waitUntil([&] { return hers->list()->posts().size() == 1 && his->list()->posts().size() == 1; }));
        const double plain = hers->view()->rowRect(MomentListView::RowKind::post, 0).height();

        MomentsApi bobs = w.moments(dev::demo::kBob);
        QZ_AWAIT(bobs.like(post.id, true));
        const Moment commented = QZ_AWAIT(bobs.comment(post.id, QStringLiteral("真好看")));
        QZ_AWAIT(alice->refreshBadge());
        QCOMPARE(alice->badge().unread, qint64(2));
        QVERIFY(waitUntil([&] {
            const Moment& shown = hers->list()->posts().first();
            return shown.likes.size() == 1 && shown.comments.size() == 1;
        }));
        QCOMPARE(hers->list()->posts().first().comments.first().text, QStringLiteral("真好看"));
        // The card is laid out again with its likes and comment.
        QVERIFY(waitUntil([&] { return hers->view()->rowRect(MomentListView::RowKind::post, 0).height() > plain; }));

        // Her reply to his comment: his feed, open all along, shows it after his badge refresh.
        QCOMPARE(his->list()->posts().first().comments.size(), 0);
        QZ_AWAIT(w.moments(dev::demo::kAlice).comment(post.id, QStringLiteral("谢谢"), commented.comments.first().id));
        QZ_AWAIT(bob->refreshBadge());
        QVERIFY(waitUntil([&] { return his->list()->posts().first().comments.size() == 2; }));
        QCOMPARE(his->list()->posts().first().comments.last().text, QStringLiteral("谢谢"));
        // Each look at the notices fetched the post at most once, however many of them named it.
        const QByteArray path = "/moments/post/" + post.id.toUtf8();
        QVERIFY(w.requestsTo(path.constData()) >= 2);
        QVERIFY(w.requestsTo(path.constData()) <= w.requestsTo("/moments/inbox"));
    }

    // The banner counts the notices the inbox lists: once the inbox has shown them, a badge
    // refresh begun before that no longer brings the count back, and a new notice counts one.
    void bannerCountsTheNoticesTheInboxLists() {
        installMomentsPages();
        MomentsWorld w;
        const Moment post = QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("山顶"))));
        MomentsApi bobs = w.moments(dev::demo::kBob);
        QZ_AWAIT(bobs.like(post.id, true));
        QZ_AWAIT(bobs.comment(post.id, QStringLiteral("真好看")));
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* feed = new MomentsPage(alice.get(), {});
        MomentsNav shown(feed);
        QVERIFY(waitUntil([&] { return !feed->list()->loading(); }));
        QZ_AWAIT(alice->refreshBadge());
        QVERIFY(waitUntil([&] { return !feed->view()->rowRect(MomentListView::RowKind::banner).isEmpty(); }));
        QCOMPARE(alice->badge().unread, qint64(2));

        // A poll's refresh is on its way when the inbox shows the notices and clears the count
        // (what the inbox does with its answer): the refresh's older count does not come back.
        auto late = alice->refreshBadge();
        alice->clearUnread();
        QZ_AWAIT(std::move(late));
        QCOMPARE(alice->badge().unread, qint64(0));
        QVERIFY(feed->view()->rowRect(MomentListView::RowKind::banner).isEmpty());
        // The bell opens the inbox: it lists the two notices and marks them read.
        QTest::mouseClick(feed->bar(), Qt::LeftButton, {}, feed->bar()->actionRect(MomentsBar::bell).center());
        MomentsInboxPage* inbox = nullptr;
        QVERIFY(waitUntil([&] { return (inbox = shown.top<MomentsInboxPage>()) && inbox->inbox()->notices().size() == 2; }));
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/inbox/read") == 1; }));
        QCOMPARE(alice->badge().unread, qint64(0));
        shown.nav.pop();
        QVERIFY(waitUntil([&] { return shown.nav.top() == feed; }));

        // One more comment: the banner says one, and the inbox lists one unread.
        QZ_AWAIT(bobs.comment(post.id, QStringLiteral("再看一遍")));
        QZ_AWAIT(alice->refreshBadge());
        QVERIFY(waitUntil([&] { return alice->badge().unread == 1; }));
        clickAt(feed->view(), feed->view()->rowRect(MomentListView::RowKind::banner).center());
        QVERIFY(waitUntil([&] { return (inbox = shown.top<MomentsInboxPage>()) && !inbox->inbox()->loading(); }));
        const QList<MomentNotice>& listed = inbox->inbox()->notices();
        QCOMPARE(std::count_if(listed.cbegin(), listed.cend(), [](const MomentNotice& n) { return !n.read; }), qsizetype(1));
    }

    void personPageFooters_data() {
        QTest::addColumn<QString>("viewer");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("footer");
        QTest::newRow("stranger: limited") << QString::fromLatin1(dev::demo::kCarol) << "all" << QStringLiteral("非朋友最多显示最近十条朋友圈");
        QTest::newRow("friend, three days") << QString::fromLatin1(dev::demo::kBob) << "3d" << QStringLiteral("朋友仅展示最近三天的朋友圈");
        QTest::newRow("friend, all") << QString::fromLatin1(dev::demo::kBob) << "all" << QStringLiteral("没有更多了");
    }
    void personPageFooters() {
        QFETCH(QString, viewer);
        QFETCH(QString, range);
        QFETCH(QString, footer);
        MomentsWorld w;
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("hi"))));
        Json prefs = Json::object();
        prefs["range"] = range.toStdString();
        QZ_AWAIT(w.moments(dev::demo::kAlice).setPrefs(prefs));
        const QByteArray email = viewer.toLatin1();
        MomentsTestHub hub(w, email.constData());
        auto* page = new UserMomentsPage(UserMomentsArgs{hub.hub.get(), w.id(dev::demo::kAlice), QStringLiteral("Alice"), {}, {}, false});
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return !page->list()->loading(); }));
        QCOMPARE(page->list()->posts().size(), 1);
        QCOMPARE(page->view()->footerShown(), footer);
    }

    void ownerTap_data() {
        QTest::addColumn<bool>("fromPerson");
        QTest::newRow("opened from the person's page: closes") << true;
        QTest::newRow("opened elsewhere: opens the person") << false;
    }
    void ownerTap() {
        QFETCH(bool, fromPerson);
        MomentsWorld w;
        QZ_AWAIT(w.moments(dev::demo::kAlice).create(MomentsWorld::body(QStringLiteral("hi"))));
        MomentsTestHub bob(w, dev::demo::kBob);
        auto* page = new UserMomentsPage(UserMomentsArgs{bob.hub.get(), w.id(dev::demo::kAlice), QStringLiteral("Alice"), {}, {}, fromPerson});
        QPointer<UserMomentsPage> alive(page);
        MomentsNav shown(page);
        QVERIFY(waitUntil([&] { return page->list()->posts().size() == 1; }));
        MomentListView* v = page->view();
        clickAt(v, v->rowRect(MomentListView::RowKind::post, 0).topLeft() + QPointF(80, 20));
        if (fromPerson) {
            QVERIFY(waitUntil([&] { return shown.nav.depth() == 1; }));
            QVERIFY(bob.opened.isEmpty());
        } else {
            QCOMPARE(bob.opened, QStringList{w.id(dev::demo::kAlice)});
            QCOMPARE(shown.nav.depth(), 2);
        }
    }

    void pendingCardRetriesAndDiscards() {
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        int uploads = 0;
        MomentsHub::Media media;
        media.shrink = [](QByteArray b, QString) -> QCoro::Task<QByteArray> { co_return b; };
        media.upload = [&uploads](QByteArray, QString, QString, UploadOptions) -> QCoro::Task<QString> {
            ++uploads;
            throw ChatApiException(QStringLiteral("上传失败"));
            co_return QString();
        };
        media.frame = [](QString, QByteArray) -> QCoro::Task<std::optional<QPair<QByteArray, QSize>>> { co_return std::nullopt; };
        alice.hub->setMediaForTesting(media);
        auto* page = new MomentsPage(alice.hub.get(), {});
        MomentsNav shown(page);
        auto draft = MomentDraft::make();
        draft->text = QStringLiteral("带图的");
        PickedFile f;
        f.name = QStringLiteral("a.png");
        f.bytes = "x";
        draft->images << f;
        alice.hub->publish(draft);
        MomentListView* v = page->view();
        QVERIFY(waitUntil([&] { return draft->failed; }));
        const MomentPendingLayout* card = v->pendingCard(0);
        QVERIFY(card);
        const QPoint top = v->rowRect(MomentListView::RowKind::pending, 0).topLeft();
        clickAt(v, top + card->retryRect().center());
        QVERIFY(waitUntil([&] { return uploads == 2 && draft->failed; }));
        card = v->pendingCard(0);
        // Deleting asks first; cancelling keeps the draft, confirming drops it.
        clickAt(v, top + card->discardRect().center());
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("取消")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("取消")), Qt::LeftButton);
        QTest::qWait(100);
        QCOMPARE(alice.hub->pending().size(), 1);
        clickAt(v, top + v->pendingCard(0)->discardRect().center());
        QVERIFY(waitUntil([&] { return momentsButton(QStringLiteral("删除")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("删除")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return alice.hub->pending().isEmpty(); }));
    }

    // Framing a cover: the picture covers the frame and comes out at the frame's proportions, no
    // wider than its own pixels; "使用" closes the page with the PNG.
    void coverCropUsesTheFrame() {
        QImage picture(1000, 500, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "PNG");
        auto* page = new MomentCoverCropPage(png, QStringLiteral("Alice"), {});
        MomentsNav shown(page, QSize(400, 760));
        std::optional<Value> result;
        runMomentTask([](QzNavigator* n, QWidget* p, std::optional<Value>* out) -> QCoro::Task<void> {
            const Value v = co_await n->whenClosed(p);
            *out = v;
        }(&shown.nav, page, &result));
        QVERIFY(waitUntil([&] { return page->decoded(); }));
        QCOMPARE(page->frameRect().height(), 248);
        // At zoom 1 the picture moves only sideways (it overflows the frame only that way).
        QTest::mousePress(page, Qt::LeftButton, {}, page->frameRect().center());
        QTest::mouseMove(page, page->frameRect().center() + QPoint(30, 40));
        QTest::mouseRelease(page, Qt::LeftButton, {}, page->frameRect().center() + QPoint(30, 40));
        QCOMPARE(page->offset().y(), 0.0);
        QVERIFY(page->offset().x() > 0);
        QTest::mouseClick(page, Qt::LeftButton, {}, page->useRect().center());
        QVERIFY(waitUntil([&] { return result.has_value(); }));
        QVERIFY(result->isBytes());
        const QImage out = QImage::fromData(result->toBytes(), "PNG");
        QCOMPARE(out.size(), QSize(806, 500));
        // A picture that cannot be decoded says so in place of the editor.
        auto* broken = new MomentCoverCropPage("not a picture", QStringLiteral("Alice"), {});
        MomentsNav again(broken, QSize(400, 760));
        QVERIFY(waitUntil([&] { return !broken->error().isEmpty(); }));
        QCOMPARE(broken->error(), QStringLiteral("这张图片打不开"));
    }
};

QZ_TEST(MomentsPageTest)
#include "moments_page_test.moc"
