// What a reader does with a post: likes, comments and replies through the input sheet, the card
// menus, the detail page and the notice inbox, against the loopback backend with real clicks;
// the pure rules (menu entries, inserting within a limit, inbox paging) as tables.

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "base/l10n.h"
#include "conversation/emoji_panel.h"
#include <QDir>
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/page_routes.h"
#include "moments/moment_actions.h"
#include "moments/moment_detail.h"
#include "moments/moments_page.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// Walks the top-level widgets rather than one page, so a menu is found whichever window holds it.
// Hidden rows are skipped, and a row without text leaves no blank entry in the list that callers
// compare in order.
QStringList actMenuLabels() {
    QStringList out;
    for (QWidget* top : QApplication::topLevelWidgets())
        for (KxMenuRow* r : top->findChildren<KxMenuRow*>())
            if (r->isVisible() && !r->text().isEmpty()) out << r->text();
    return out;
}

// Looks the sheet up afresh on each call. nullptr doubles as the sign that the sheet has closed,
// which actSend and the Escape steps wait for.
MomentInputSheet* actSheet() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (MomentInputSheet* s : top->findChildren<MomentInputSheet*>())
            if (s->isVisible()) return s;
    return nullptr;
}

// Types into the open comment sheet and sends it.
bool actSend(const QString& text) {
    // The sheet comes up some time after the click or task that asks for it, so it is polled for;
    // on a timeout the caller gets false instead of a null sheet being used.
    if (!waitUntil([] { return actSheet() != nullptr; })) return false;
    MomentInputSheet* s = actSheet();
    s->field()->insertPlainText(text);   // the text as an input method commits it
    QTest::mouseClick(s->sendButton(), Qt::LeftButton);
    // True means the sheet closed, not that the server took the comment:
    // failedCommentIsOfferedAgain gets true here although its request fails. Callers wait for the
    // outcome themselves.
    return waitUntil([] { return actSheet() == nullptr; });
}

// Mouse events of a scroll area's contents go to its viewport, so the click is sent there and `at`
// must be in viewport coordinates. Rects taken from a card need the card's own place added first.
void actClick(QAbstractScrollArea* v, QPointF at, Qt::MouseButton b = Qt::LeftButton) {
    QTest::mouseClick(v->viewport(), b, {}, at.toPoint());
}

// Posts straight through the API as the given account and returns the id the server gave, so a
// case can start from a post that no page under test has made.
QString actPost(MomentsWorld& w, const char* who, const QString& text) {
    MomentsApi api = w.moments(who);
    return await(api.create(MomentsWorld::body(text))).id;
}

// Takes both flags as given, so the rules can be tried with any pair of them; in the other cases
// they arrive with the comments a page loads.
MomentComment actComment(QString id, bool mine, bool canDelete) {
    MomentComment c;
    c.id = std::move(id);
    c.mine = mine;
    c.canDelete = canDelete;
    c.text = QStringLiteral("c");
    return c;
}

} // namespace

// The table cases call plain functions and need no server. The cases that do need one build their
// own MomentsWorld, and put a hub on it for each account taking part, which is how one account's
// act can be seen from another's page or inbox.
class MomentActionsTest : public MomentsTestCase {
    Q_OBJECT

private slots:
    // The limit of 500 counts graphemes, while length and caret count QString's UTF-16 units. A
    // start and end of -1 mean no caret, and the insert then goes to the end of the text.
    void insertWithinLimit_data() {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("insert");
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<int>("caret");
        const QString thumbsUp = QStringLiteral("👍🏽");   // two code points, one grapheme
        // The emoji is one grapheme but two UTF-16 units, so the text just reaches 500 and the
        // caret lands at 499 + 2 = 501. The joined pair in the next row takes four units, hence
        // 503.
        QTest::newRow("499 + one character") << 499 << -1 << -1 << QStringLiteral("😀") << true << 501;
        QTest::newRow("499 + a joined pair") << 499 << -1 << -1 << thumbsUp << true << 503;
        // Already full, so even one letter is refused. The caret of -1 in the refused rows is a
        // filler: the check returns before reading it.
        QTest::newRow("500 + anything") << 500 << -1 << -1 << QStringLiteral("a") << false << -1;
        QTest::newRow("499 + two graphemes") << 499 << -1 << -1 << QStringLiteral("ab") << false << -1;
        // Units 2 to 5 go and two come in at 2, so the caret ends at 2 + 2 = 4. The reversed row
        // starts from the smaller end as well: 2 + 1 = 3.
        QTest::newRow("a selection replaced") << 10 << 2 << 5 << QStringLiteral("😀") << true << 4;
        QTest::newRow("a reversed selection") << 10 << 5 << 2 << QStringLiteral("x") << true << 3;
        QTest::newRow("a caret inside") << 10 << 3 << 3 << QStringLiteral("x") << true << 4;
    }
    void insertWithinLimit() {
        QFETCH(int, length);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, insert);
        QFETCH(bool, inserted);
        QFETCH(int, caret);
        const MomentTextEdit before{QString(length, u'a'), start, end};
        const MomentTextEdit after = insertMomentText(before, insert, 500);
        // A refusal is total: with 499 letters and "ab", not even the "a" that would still fit
        // goes in.
        if (!inserted) {
            QCOMPARE(after.text, before.text);
            return;
        }
        // The text before is made of "a" alone and no accepted row inserts an "a", so finding the
        // insert proves that it was put in.
        QVERIFY(after.text.contains(insert));
        QCOMPARE(after.start, caret);
        QCOMPARE(after.end, caret);
        // Checked where a selection was replaced, so the selected part must really be gone: 10 - 3
        // + 2 = 9 units for the emoji row. abs() makes the same sum hold for the reversed one, 10
        // - 3 + 1 = 8.
        if (start >= 0 && start != end) QCOMPARE(after.text.size(), length - std::abs(end - start) + insert.size());
    }

    void menuEntries_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("canInteract");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("entries");
        // Whose post it is decides the last entry: report for another's, delete for one's own.
        QTest::newRow("another's post") << false << true << "hi" << QStringList{"like", "comment", "forward", "copy", "report"};
        QTest::newRow("my post") << true << true << "hi" << QStringList{"like", "comment", "forward", "copy", "delete"};
        // Without interaction, like and comment drop out, but forwarding, copying and reporting
        // stay.
        QTest::newRow("no interaction") << false << false << "hi" << QStringList{"forward", "copy", "report"};
        // Text of blanks alone counts as no text, so there is nothing to copy and that entry goes.
        QTest::newRow("pictures only") << true << true << "  " << QStringList{"like", "comment", "forward", "delete"};
    }
    void menuEntries() {
        QFETCH(bool, mine);
        QFETCH(bool, canInteract);
        QFETCH(QString, text);
        QFETCH(QStringList, entries);
        Moment m;
        m.mine = mine;
        m.canInteract = canInteract;
        m.text = text;
        QCOMPARE(momentMoreEntries(m), entries);
    }

    void commentEntries_data() {
        QTest::addColumn<bool>("mine");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<bool>("canInteract");
        QTest::addColumn<QStringList>("entries");
        // Delete hangs on canDelete, not on whose comment it is, so the owner of the post gets it
        // beside report on another's comment.
        QTest::newRow("another's, on my post") << false << true << true << QStringList{"reply", "copy", "report", "delete"};
        QTest::newRow("another's, no interaction") << false << false << false << QStringList{"copy", "report"};
        // Nobody replies to themselves: reply is left out here although canInteract is true.
        QTest::newRow("mine") << true << true << true << QStringList{"copy", "delete"};
    }
    void commentEntries() {
        QFETCH(bool, mine);
        QFETCH(bool, canDelete);
        QFETCH(bool, canInteract);
        QFETCH(QStringList, entries);
        // The post gives just canInteract. Its own mine flag is not set even for the row named "on
        // my post", because the right to delete is read from the comment.
        Moment m;
        m.canInteract = canInteract;
        QCOMPARE(momentCommentEntries(m, actComment("c1", mine, canDelete)), entries);
    }

    // A plain load that answers while a next page runs wins: the late page belongs to a list
    // that is gone and would skip the notices in between. A late plain load is dropped too.
    void inboxDropsStalePages() {
        // One request the inbox has made, held open until the test answers it. It is shared
        // between the list and the waiting coroutine, so either may let go of it first.
        struct Asked {
            QString cursor;
            std::shared_ptr<KxAnswer> gate = std::make_shared<KxAnswer>();
            std::optional<MomentNoticePage> page;
        };
        QList<std::shared_ptr<Asked>> asked;
        // Runs at once up to the gate, so a request is in `asked` as soon as load() has returned.
        // The captured list is touched before the first suspension and not after it; what is
        // needed later lives in `a`.
        auto fetch = [&asked](QString cursor) -> QCoro::Task<MomentNoticePage> {
            auto a = std::make_shared<Asked>();
            a->cursor = cursor;
            asked << a;
            QCoro::Task<QVariant> released = a->gate->wait();
            co_await std::move(released);
            // Reads the page without a check, so give() has to fill it before it settles the gate.
            co_return *a->page;
        };
        // Answers one held request with the given notices and next cursor. Answering by index lets
        // the case choose the order in which replies arrive, whatever order they were asked in.
        const auto give = [](const std::shared_ptr<Asked>& a, QStringList ids, QString cursor) {
            MomentNoticePage p;
            for (const QString& id : ids) {
                MomentNotice n;
                n.postID = id;
                // With the notices already read there is nothing to report as read, which suits an
                // inbox that has no hub.
                n.read = true;
                p.items << n;
            }
            p.cursor = cursor;
            a->page = p;
            a->gate->settle(true);
        };
        const auto ids = [](const MomentInbox& in) {
            QStringList out;
            for (const MomentNotice& n : in.notices()) out << n.postID;
            return out;
        };
        // The hub is null because pages come from `fetch`, which stands in for the server.
        MomentInbox inbox(nullptr, fetch);
        runMomentTask(inbox.load());
        give(asked[0], {"a", "b"}, "c1");
        QVERIFY(waitUntil([&] { return !inbox.loading(); }));
        runMomentTask(inbox.load(true));
        runMomentTask(inbox.load(true));   // dropped: one page at a time
        // Two requests in all: the first page and one next page. The second load(true) asked for
        // nothing.
        QCOMPARE(asked.size(), 2);
        QCOMPARE(asked[1]->cursor, QStringLiteral("c1"));
        // Plain loads are not held back by a running next page or by each other, so both of these
        // ask, as asked[2] and asked[3].
        runMomentTask(inbox.load());
        runMomentTask(inbox.load());
        QCOMPARE(asked.size(), 4);
        // The newest plain load answers first. Its list and its cursor c9 are what must survive
        // the two late answers below.
        give(asked[3], {"n", "a", "b"}, "c9");
        QVERIFY(waitUntil([&] { return ids(inbox) == QStringList{"n", "a", "b"}; }));
        give(asked[2], {"old"}, "c0");          // an older plain load answers last
        give(asked[1], {"c", "d"}, "c2");       // the next page of the list that is gone
        // The late page is dropped, but its loading flag must still fall; if it stayed up, the
        // load(true) further down would be turned away as a second page at a time.
        QVERIFY(waitUntil([&] { return !inbox.loadingMore(); }));
        // Nothing is expected to change, so there is no state to wait for. The pause gives a stale
        // answer time to show up wrongly before the list is compared.
        QTest::qWait(20);
        QCOMPARE(ids(inbox), (QStringList{"n", "a", "b"}));
        QCOMPARE(inbox.cursor(), QStringLiteral("c9"));
        // The next page is asked for from c9, the list that is showing, and not from the c0 or c2
        // of the dropped answers.
        runMomentTask(inbox.load(true));
        QCOMPARE(asked.last()->cursor, QStringLiteral("c9"));
        // An empty cursor marks the end of the list; the notice is added after the three already
        // there.
        give(asked.last(), {"e"}, {});
        QVERIFY(waitUntil([&] { return ids(inbox) == QStringList{"n", "a", "b", "e"}; }));
        QVERIFY(inbox.cursor().isEmpty());
    }

    void commentLeftOutRebuildsThePost() {
        Moment m;
        m.id = QStringLiteral("p");
        m.text = QStringLiteral("t");
        m.comments = {actComment("c1", false, true), actComment("c2", true, true)};
        // The comment is picked by id. Its neighbour and the post's text must come through
        // unchanged.
        const Moment out = momentWithoutComment(m, QStringLiteral("c1"));
        QCOMPARE(out.comments.size(), 1);
        QCOMPARE(out.comments[0].id, QStringLiteral("c2"));
        QCOMPARE(out.text, m.text);
    }

    // bob likes (twice quickly: one request) and comments on alice's post from her page; her
    // inbox shows both, clears her count and marks them read once; her reply reaches his inbox.
    void likesCommentsRepliesAndTheInbox() {
        installMomentsPages();
        MomentsWorld w;
        const QString postID = actPost(w, dev::demo::kAlice, QStringLiteral("山顶"));
        MomentsTestHub bob(w, dev::demo::kBob, {}, QString());
        MomentsTestHub alice(w, dev::demo::kAlice, {}, QString());
        MomentsNav nav;
        auto* page = new UserMomentsPage(UserMomentsArgs{bob.hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        nav.push(page);
        MomentListView* v = page->view();
        // The post can be in the list before its row has a card, and card(0) is used just below,
        // so both are waited for.
        QVERIFY(waitUntil([&] { return page->list()->posts().size() == 1 && v->card(0); }));
        // moreRect() is measured from the card's corner, so the row's top left is added to get the
        // point in the viewport.
        const QPointF top = v->rowRect(MomentListView::RowKind::post, 0).topLeft();
        actClick(v, top + v->card(0)->moreRect().center());
        QVERIFY(momentsMenuPick(QStringLiteral("赞")));
        QVERIFY(waitUntil([&] { return page->list()->posts()[0].liked; }));
        QCOMPARE(page->list()->posts()[0].likes.size(), 1);
        // Two quick likes: the second is ignored while the first runs.
        const int before = w.requestsTo("/moments/post/" + postID.toLatin1() + "/unlike");
        // A copy, so both calls hand over the same liked state. Liking a liked post takes the like
        // back, which is why the unlike address is counted.
        const Moment liked = page->list()->posts()[0];
        v->actions()->like(liked);
        v->actions()->like(liked);
        QVERIFY(waitUntil([&] { return !page->list()->posts()[0].liked; }));
        // Leaves time for a wrong second request to arrive; without the pause the count could be
        // read too early and pass by luck.
        QTest::qWait(50);
        QCOMPARE(w.requestsTo("/moments/post/" + postID.toLatin1() + "/unlike"), before + 1);
        // Liked again, because alice's inbox has to hold a like. After like, unlike and like she
        // still gets one notice for it, which is why her count below is 2 with the comment.
        actClick(v, top + v->card(0)->moreRect().center());
        QVERIFY(momentsMenuPick(QStringLiteral("赞")));
        QVERIFY(waitUntil([&] { return page->list()->posts()[0].liked; }));
        actClick(v, v->rowRect(MomentListView::RowKind::post, 0).topLeft() + v->card(0)->moreRect().center());
        QVERIFY(momentsMenuPick(QStringLiteral("评论")));
        // Typed with blanks on both sides; they are trimmed off by the time the comment is in the
        // list.
        QVERIFY(actSend(QStringLiteral("  真好看  ")));
        QVERIFY(waitUntil([&] { return page->list()->posts()[0].comments.size() == 1; }));
        QCOMPARE(page->list()->posts()[0].comments[0].text, QStringLiteral("真好看"));

        // Alice: two unread notices; opening the inbox shows both, clears the count, marks read once.
        await(alice.hub->refreshBadge());
        QCOMPARE(alice.hub->badge().unread, qint64(2));
        // Taken before the inbox opens, so the checks below count just the read requests made from
        // here on.
        const int reads = w.requestsTo("/moments/inbox/read");
        auto* inbox = new MomentsInboxPage(alice.hub.get());
        nav.push(inbox);
        QVERIFY(waitUntil([&] { return inbox->inbox()->notices().size() == 2; }));
        // Checked without a wait: the count is already cleared when the notices show, while the
        // read request may still be on its way and is waited for next.
        QCOMPARE(alice.hub->badge().unread, qint64(0));
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/inbox/read") == reads + 1; }));
        QStringList kinds;
        for (const MomentNotice& n : inbox->inbox()->notices()) kinds << n.kind;
        // Sorted because the order of the two notices is not what is being checked.
        kinds.sort();
        QCOMPARE(kinds, (QStringList{"comment", "like"}));
        // Opened again with only read notices: no read request.
        runMomentTask(inbox->inbox()->load());
        QVERIFY(waitUntil([&] { return !inbox->inbox()->notices().isEmpty() && inbox->inbox()->notices()[0].read; }));
        // Time for a needless read request to reach the server and be counted.
        QTest::qWait(50);
        QCOMPARE(w.requestsTo("/moments/inbox/read"), reads + 1);

        // A tap on a notice opens the detail page, which loads the post; a tap on bob's comment
        // there opens the reply input at once.
        actClick(inbox->view(), inbox->view()->rowRect(0).center());
        MomentDetailPage* detail = nullptr;
        // The cast gives null while another page is on top, which ends the condition early. The
        // post and its card are both needed for the tap that follows.
        QVERIFY(waitUntil([&] { return (detail = qobject_cast<MomentDetailPage*>(nav.nav.top())) && detail->post() && detail->view()->card(); }));
        MomentDetailView* dv = detail->view();
        actClick(dv, dv->cardAt() + dv->card()->commentRect(0).center() + QPointF(40, 0));
        QVERIFY(waitUntil([] { return actSheet() != nullptr; }));
        // The hint naming Bob shows that the input answers his comment and is not a new comment on
        // the post.
        QCOMPARE(actSheet()->field()->placeholderText(), QStringLiteral("回复 Bob"));
        QVERIFY(actSend(QStringLiteral("谢谢")));
        QVERIFY(waitUntil([&] { return detail->post()->comments.size() == 2; }));

        // An inbox without a page, loaded on bob's hub. His own like and comment give him no
        // notice, so alice's reply is the single one.
        MomentInbox bobs(bob.hub.get());
        await(bobs.load());
        QCOMPARE(bobs.notices().size(), 1);
        QCOMPARE(momentNoticeWhat(bobs.notices()[0]), QStringLiteral("回复了你：谢谢"));
    }

    // alice deletes from her detail page: the page closes and her open list drops the post. bob's
    // detail page, pulled, says it is gone; his notice of it reads "已删除" and only toasts.
    void deletingFromTheDetailPage() {
        installMomentsPages();
        MomentsWorld w;
        const QString postID = actPost(w, dev::demo::kAlice, QStringLiteral("要删的"));
        MomentsTestHub bob(w, dev::demo::kBob, {}, QString());
        MomentsTestHub alice(w, dev::demo::kAlice, {}, QString());
        {
            MomentsApi api = w.moments(dev::demo::kBob);
            await(api.comment(postID, QStringLiteral("来了")));
            MomentsApi hers = w.moments(dev::demo::kAlice);
            // Fetched after bob's comment, so comments[0] is his and its id can be answered. That
            // reply is what puts a notice of this post in his inbox.
            const Moment p = await(hers.post(postID));
            await(hers.comment(postID, QStringLiteral("好"), p.comments[0].id));
        }
        // Given an id and no post, so it has nothing to show until its load is done. It stands
        // outside the navigation and uses bob's hub, so alice's delete does not reach it by
        // itself.
        MomentDetailPage bobsDetail(MomentDetailArgs{bob.hub.get(), postID, std::nullopt});
        bobsDetail.resize(400, 600);
        bobsDetail.show();
        QVERIFY(waitUntil([&] { return bobsDetail.post().has_value(); }));

        MomentsNav nav;
        auto* mine = new UserMomentsPage(UserMomentsArgs{alice.hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        nav.push(mine);
        QVERIFY(waitUntil([&] { return mine->list()->posts().size() == 1 && mine->view()->card(0); }));
        // A click on the body of the card, away from its buttons, opens the detail page.
        actClick(mine->view(), mine->view()->rowRect(MomentListView::RowKind::post, 0).topLeft() + QPointF(200, 20));
        MomentDetailPage* detail = nullptr;
        QVERIFY(waitUntil([&] { return (detail = qobject_cast<MomentDetailPage*>(nav.nav.top())) && detail->isVisible(); }));
        QVERIFY(detail->commentBar()->isVisible());
        // Her own post: no report entry, a red delete after a divider.
        QTest::mouseClick(detail->bar(), Qt::LeftButton, {}, detail->bar()->actionRect(MomentsBar::more).center());
        QVERIFY(waitUntil([] { return momentsMenuRow(QStringLiteral("删除")) != nullptr; }));
        // Like and comment, which the card's menu offers on one's own post, are not in this one.
        QCOMPARE(actMenuLabels(), (QStringList{"转发给朋友", "复制文字", "删除"}));
        QVERIFY(momentsMenuPick(QStringLiteral("删除")));
        // Picking the entry merely asks. A button with the same text then has to confirm, so it is
        // looked up as a button and not as a menu row.
        QVERIFY(waitUntil([] { return momentsButton(QStringLiteral("删除")) != nullptr; }));
        QTest::mouseClick(momentsButton(QStringLiteral("删除")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return nav.nav.top() == mine; }));
        // The test does not reload the list; it learns of the removal from the page that made it.
        QVERIFY(waitUntil([&] { return mine->list()->posts().isEmpty(); }));

        // bob's page is open in another app: a pull tells him it is gone.
        await(bobsDetail.load());
        QVERIFY(!bobsDetail.post());
        // This is the text for a post the server no longer gives out. One removed under the same
        // hub while its page is open reads differently, as removedDuringReload shows.
        QCOMPARE(bobsDetail.error(), std::optional<QString>(QStringLiteral("这条朋友圈已经看不到了")));
        QVERIFY(!bobsDetail.commentBar()->isVisible());

        auto* inbox = new MomentsInboxPage(bob.hub.get());
        nav.push(inbox);
        QVERIFY(waitUntil([&] { return inbox->inbox()->notices().size() == 1; }));
        // The notice outlives its post and comes back marked as gone, which keeps the tap below
        // from opening a page.
        QVERIFY(inbox->inbox()->notices()[0].postGone);
        actClick(inbox->view(), inbox->view()->rowRect(0).center());
        // Again nothing is expected, so a fixed wait gives a wrong push time to happen before the
        // top page is checked.
        QTest::qWait(300);
        QCOMPARE(nav.nav.top(), static_cast<QWidget*>(inbox));
    }

    // A comment whose request fails keeps its text for the next input of the same post and target,
    // in that account only: another account's box on the same post starts empty, and the text
    // goes with the account's hub.
    void failedCommentIsOfferedAgain() {
        MomentsWorld w;
        actPost(w, dev::demo::kAlice, QStringLiteral("x"));
        MomentsNav nav;
        auto bob = std::make_unique<MomentsTestHub>(w, dev::demo::kBob, QList<const char*>{}, QString());
        auto* page = new UserMomentsPage(UserMomentsArgs{bob->hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        nav.push(page);
        QVERIFY(waitUntil([&] { return page->list()->posts().size() == 1; }));
        // A copy of the real post under an id the server does not know, so the comment is bound to
        // fail while the post in the list stays as it was.
        Moment post = page->list()->posts()[0];
        post.id = QStringLiteral("no-such-post");
        // Started and left running: comment() needs the sheet to be answered, and it is the test
        // that answers it, so waiting for it here would never end.
        runMomentTask(page->view()->actions()->comment(post));
        QVERIFY(actSend(QStringLiteral("会失败的评论")));
        // Unsent text is kept by post and by the comment being answered; the empty second argument
        // means the post itself.
        QVERIFY(waitUntil([&] { return page->view()->actions()->unsent(QStringLiteral("no-such-post"), {}) == QStringLiteral("会失败的评论"); }));
        runMomentTask(page->view()->actions()->comment(post));
        QVERIFY(waitUntil([] { return actSheet() != nullptr; }));
        QCOMPARE(actSheet()->field()->toPlainText(), QStringLiteral("会失败的评论"));
        // Escape closes the sheet without sending.
        QTest::keyClick(actSheet()->field(), Qt::Key_Escape);
        QVERIFY(waitUntil([] { return actSheet() == nullptr; }));

        // Another account signed in on the same machine: its box on that post is its own.
        MomentsTestHub dave(w, MomentsWorld::kDave, {}, QString());
        auto* davesPage = new UserMomentsPage(UserMomentsArgs{dave.hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        nav.push(davesPage);
        QVERIFY(waitUntil([&] { return davesPage->list()->posts().size() == 1; }));
        // The same altered post is passed, so the account is the one thing that differs from bob's
        // second try.
        runMomentTask(davesPage->view()->actions()->comment(post));
        QVERIFY(waitUntil([] { return actSheet() != nullptr; }));
        QCOMPARE(actSheet()->field()->toPlainText(), QString());
        QTest::keyClick(actSheet()->field(), Qt::Key_Escape);
        QVERIFY(waitUntil([] { return actSheet() == nullptr; }));
        // Closing an empty box leaves nothing behind for dave either.
        QCOMPARE(davesPage->view()->actions()->unsent(QStringLiteral("no-such-post"), {}), QString());
    }

    // A reload in flight when the post is removed here does not show it again.
    void removedDuringReload() {
        MomentsWorld w;
        const QString postID = actPost(w, dev::demo::kAlice, QStringLiteral("x"));
        MomentsTestHub alice(w, dev::demo::kAlice, {}, QString());
        MomentsNav nav;
        auto* detail = new MomentDetailPage(MomentDetailArgs{alice.hub.get(), postID, std::nullopt});
        nav.push(detail);
        QVERIFY(waitUntil([&] { return detail->post().has_value(); }));
        auto reload = detail->load();   // its request is on the way
        alice->removed(postID);
        // No wait comes before this: the post leaves the page within the removed() call.
        QVERIFY(!detail->post());
        await(std::move(reload));
        QVERIFY(!detail->post());
        // The answer to the earlier request has arrived by now, and it has replaced neither the
        // empty post nor the text saying that it was deleted.
        QCOMPARE(detail->error(), std::optional<QString>(QStringLiteral("这条朋友圈已经删除")));
        QVERIFY(!detail->commentBar()->isVisible());
    }

    // The sheet: send stays off for blanks; an emoji from the panel goes in at the caret.
    void inputSheetSendAndEmoji() {
        momentEmojiMaker() = [](std::function<void(const QString&)> onPick, QWidget* parent) -> QWidget* {
            auto* b = new QToolButton(parent);
            b->setObjectName(QStringLiteral("fakeEmoji"));
            QObject::connect(b, &QToolButton::clicked, b, [onPick] { onPick(QStringLiteral("😀")); });
            return b;
        };
        QWidget host;
        host.resize(500, 700);
        host.show();
        // The outer optional is empty while the sheet is open; the inner one is what the sheet
        // answered with.
        std::optional<std::optional<QString>> result;
        // The pointers are passed as arguments and not captured. Arguments are kept in the
        // coroutine's frame, while captures would belong to a temporary lambda that is gone once
        // the task suspends.
        runMomentTask([](QWidget* h, std::optional<std::optional<QString>>* out) -> QCoro::Task<void> {
            const QString hint = QStringLiteral("评论");
            *out = co_await showMomentInput(h, hint);
        }(&host, &result));
        QVERIFY(waitUntil([] { return actSheet() != nullptr; }));
        MomentInputSheet* s = actSheet();
        QTest::keyClicks(s->field(), QStringLiteral("   "));
        QVERIFY(!s->sendButton()->isEnabled());
        // Return must not get round the disabled button: the sheet gives no answer for blanks.
        QTest::keyClick(s->field(), Qt::Key_Return);
        QVERIFY(!result);
        // The tip names what a click brings, so it reads emoji while the panel is closed and
        // keyboard once it is open.
        QCOMPARE(s->emojiButton()->toolTip(), QStringLiteral("表情"));
        QTest::mouseClick(s->emojiButton(), Qt::LeftButton);
        QVERIFY(s->emojiOpen());
        QCOMPARE(s->emojiButton()->toolTip(), QStringLiteral("键盘"));
        QTest::mouseClick(s->emojiPanel(), Qt::LeftButton);
        QVERIFY(s->sendButton()->isEnabled());
        QTest::mouseClick(s->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return result.has_value(); }));
        // The three blanks typed earlier are trimmed from the answer.
        QCOMPARE(*result, std::optional<QString>(QStringLiteral("😀")));
        momentEmojiMaker() = {};
    }

    // The card menus, the comment sheet with its emoji panel, the detail page and the inbox.
    void screenshots_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("light-zh") << false << int(QzLang::zh);
        QTest::newRow("dark-zh") << true << int(QzLang::zh);
        QTest::newRow("light-en") << false << int(QzLang::en);
        QTest::newRow("dark-en") << true << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(bool, dark);
        QFETCH(int, lang);
        const QByteArray dir = qgetenv("KX_GRAB_DIR");
        // An ordinary run has nowhere to put pictures, so these cases are skipped unless the
        // folder is named.
        if (dir.isEmpty()) QSKIP("KX_GRAB_DIR names where the pictures go");
        qzApplyLang(QzLang(lang));
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        // Pictures are named after the view and the row, such as moment-detail-dark-zh.png. The
        // folder is made first, as saving a picture does not create it.
        const auto shot = [&](QWidget* w, const QString& name) {
            QDir().mkpath(QString::fromLocal8Bit(dir));
            w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + u'-' + tag + QStringLiteral(".png"));
        };
        momentEmojiMaker() = [](std::function<void(const QString&)> onPick, QWidget* parent) -> QWidget* {
            return new EmojiPanel(std::move(onPick), parent);
        };
        installMomentsPages();
        MomentsWorld w;
        const QString postID = actPost(w, dev::demo::kAlice, QStringLiteral("周末去爬山，天气很好 https://mivora.test/a 🌄"));
        MomentsApi bobApi = w.moments(dev::demo::kBob);
        // Bob's like and comment are the two notices the inbox picture waits for at the end.
        await(bobApi.like(postID, true));
        await(bobApi.comment(postID, QStringLiteral("真好看！")));
        MomentsTestHub alice(w, dev::demo::kAlice, {}, QString());
        MomentsNav nav({760, 700});
        nav.nav.setProperty(Kx::kDarkProperty, dark);
        auto* detail = new MomentDetailPage(MomentDetailArgs{alice.hub.get(), postID, std::nullopt});
        nav.push(detail);
        QVERIFY(waitUntil([&] { return detail->post() && detail->view()->card() && detail->isVisible(); }));
        QTest::qWait(100);
        shot(&nav.nav, QStringLiteral("moment-detail"));
        MomentDetailView* dv = detail->view();
        actClick(dv, dv->cardAt() + dv->card()->moreRect().center());
        // Looked up through L(), so the same line finds the row in Chinese and in English.
        QVERIFY(waitUntil([] { return momentsMenuRow(L(QStringLiteral("转发给朋友"))) != nullptr; }));
        QTest::qWait(250);
        shot(&nav.nav, QStringLiteral("moment-card-menu"));
        // The key goes to whatever has the focus, as a real one would, or to the navigation if
        // nothing has. The menu must be gone before the next click, or it could take that click
        // itself.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &nav.nav, Qt::Key_Escape);
        QVERIFY(waitUntil([] { return momentsMenuRow(L(QStringLiteral("转发给朋友"))) == nullptr; }));
        // The right button opens the comment's menu; a left click on bob's comment would open the
        // reply input instead.
        actClick(dv, dv->cardAt() + dv->card()->commentRect(0).center(), Qt::RightButton);
        QVERIFY(waitUntil([] { return momentsMenuRow(L(QStringLiteral("回复"))) != nullptr; }));
        QTest::qWait(250);
        shot(&nav.nav, QStringLiteral("moment-comment-menu"));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &nav.nav, Qt::Key_Escape);
        QVERIFY(waitUntil([] { return momentsMenuRow(L(QStringLiteral("回复"))) == nullptr; }));
        runMomentTask(detail->comment());
        QVERIFY(waitUntil([] { return actSheet() != nullptr; }));
        actSheet()->field()->insertPlainText(QStringLiteral("好看"));
        QTest::mouseClick(actSheet()->emojiButton(), Qt::LeftButton);
        QVERIFY(actSheet()->emojiOpen());
        QTest::qWait(100);
        shot(&nav.nav, QStringLiteral("moment-comment-sheet"));
        QTest::keyClick(actSheet()->field(), Qt::Key_Escape);
        QVERIFY(waitUntil([] { return actSheet() == nullptr; }));
        auto* inbox = new MomentsInboxPage(alice.hub.get());
        nav.push(inbox);
        QVERIFY(waitUntil([&] { return inbox->inbox()->notices().size() == 2 && inbox->isVisible(); }));
        QTest::qWait(100);
        shot(&nav.nav, QStringLiteral("moment-inbox"));
        // The maker and the language outlast this case, so both are set back for the ones that
        // follow.
        momentEmojiMaker() = {};
        qzApplyLang(QzLang::zh);
    }

    // A like answered after its card scrolled out of view still reaches the list and the hub:
    // the card counts as shown while its page is open.
    void answerAfterTheCardScrolledAway() {
        MomentsWorld w;
        QString first;
        // Twelve posts of several lines each are far taller than the 500-pixel window, so the last
        // loaded one cannot be on screen when the list is at its top.
        for (int i = 0; i < 12; ++i) {
            const QString id = actPost(w, dev::demo::kAlice, QStringLiteral("第 %1 条\n\n\n\n很长").arg(i));
            if (first.isEmpty()) first = id;
        }
        MomentsTestHub bob(w, dev::demo::kBob, {}, QString());
        MomentsNav nav({600, 500});
        auto* page = new UserMomentsPage(UserMomentsArgs{bob.hub.get(), w.id(dev::demo::kAlice), {}, {}, {}, false});
        nav.push(page);
        QVERIFY(waitUntil([&] { return page->list()->posts().size() >= 10; }));
        const int last = int(page->list()->posts().size()) - 1;
        const Moment oldest = page->list()->posts()[last];
        // Set up before the like, so that the announcement cannot be missed.
        QSignalSpy announced(bob.hub.get(), &MomentsHub::changes);
        page->view()->actions()->like(oldest);
        // Done right after the like is sent, so the answer arrives while the list stands at its
        // top.
        page->view()->verticalScrollBar()->setValue(0);
        QVERIFY(waitUntil([&] { return page->list()->posts()[last].liked; }));
        QCOMPARE(announced.size(), 1);
        // Confirms that the case tested what it meant to: the liked row starts below the bottom
        // edge of the view.
        QVERIFY(page->view()->rowRect(MomentListView::RowKind::post, last).top() > page->view()->viewport()->height());
        Q_UNUSED(first);
    }
};

QZ_TEST(MomentActionsTest)
#include "moment_actions_test.moc"
