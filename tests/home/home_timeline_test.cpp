// The open chat's timeline with real history from the loopback backend: a jump far into older
// history opens a window that pages both ways, and with three members at their keyboards the
// in-chat search counts and steps, arrivals count while scrolled up, and the @ button walks the
// mentions of me.

#include <QApplication>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include "front/chat_list_rows.h"
#include "../server/seeded_texts.h"
#include "chat/home_history.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "front/navigation.h"
#include "conversation/float_jump.h"
#include "conversation/timeline_bars.h"
#include "home_apps.h"
#include "timeline_probe.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// One notch of the wheel over the middle of the timeline: up (+1) is older.
void wheel(Timeline* t, int notches) {
    const QPointF at(t->width() / 2.0, t->height() / 2.0);
    QWheelEvent e(at, t->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(t, &e);
}

QList<qint64> seqsOf(const QList<TextMessage>& ms) {
    QList<qint64> out;
    for (const TextMessage& m : ms) out << m.seq();
    return out;
}

QList<qint64> span(qint64 a, qint64 b) {
    QList<qint64> out;
    for (qint64 s = a; s <= b; ++s) out << s;
    return out;
}

// Wheels one way until a page is asked for, then waits for it: the row in the middle must stay
// where it was while the page comes in. False when no page was asked for or it brought nothing.
bool pageBy(Timeline* t, int notches, QString* why) {
    for (int i = 0; i < 400 && !t->pagingBusy(); ++i) wheel(t, notches);
    if (!t->pagingBusy()) {
        *why = QStringLiteral("no page asked for at offset %1 of %2").arg(t->offset()).arg(t->maxExtent());
        return false;
    }
    const QString anchor = middleRow(*t);
    const qreal y = t->rowRect(anchor)->top();
    const qsizetype before = t->model().messages().size();
    if (!waitUntil([&] { return !t->pagingBusy(); })) {
        *why = QStringLiteral("page never ended");
        return false;
    }
    if (!waitUntil([&] { return t->model().messages().size() > before; })) {
        *why = QStringLiteral("page brought nothing");
        return false;
    }
    const auto now = t->rowRect(anchor);
    if (!now || std::abs(now->top() - y) > 1) {
        *why = QStringLiteral("row %1 moved from %2 to %3").arg(anchor).arg(y).arg(now ? now->top() : -1);
        return false;
    }
    return true;
}

SendTextOptions toGroup(const QString& groupID, MentionMap mentions = {}) {
    SendTextOptions o;
    o.groupID = groupID;
    o.mentions = std::move(mentions);
    return o;
}

} // namespace

class HomeTimelineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // 700 texts from Bob waited for Alice; her start-up pull kept the newest, a pinned message at
    // seq 500 and a few around it were fetched since, and the newest run starts at 640. The home
    // state's jump to seq 500 opens [470, 530] and flashes the row; wheeling pages the window from
    // the server both ways with the rows in view staying put, until it meets the newest run and
    // closes.
    void jumpWindowPagesBothWays() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        const QString conv = seedTexts(srv.server(), {.from = kBobID, .to = kAliceID, .count = 700, .id = QStringLiteral("b%1"),
                                                      .text = QStringLiteral("line %1")});
        std::unique_ptr<HomePage> alice = signedIn(srv, demo::kAlice);
        QVERIFY(linkUp(*alice));
        HomeSession* a = alice->homeSession();
        const QString key = HomeSession::key(kBobID, false);
        QVERIFY(waitUntil([&] { return a->model().thread(key) && !a->model().thread(key)->messages().isEmpty(); }));
        for (const auto& [from, to] : {std::pair<qint64, qint64>{490, 510}, {640, 700}}) {
            const QList<TextMessage> page = await(a->social().pullSeqRange(conv, from, to));
            a->setState([&] { a->history().mergeMessages(*ModelEdit::model(*a).thread(key), page); });
        }
        QVERIFY(openComposer(*alice, key));
        Timeline* t = alice->openChatView()->timeline();
        QCOMPARE(t->model().newestBlockStart(), 640);

        a->nav().askJump(QStringLiteral("b500"));
        // Looked at on the turn the jump arrives: the reveal that follows may page at once.
        QElapsedTimer waited;
        waited.start();
        while (!t->model().windowOpen() && waited.elapsed() < 5000) QCoreApplication::processEvents();
        QVERIFY(t->model().windowOpen());
        QCOMPARE(*t->model().sliceLo(), 470);
        QCOMPARE(*t->model().sliceHi(), 530);
        QCOMPARE(seqsOf(t->model().messages()).mid(0, 21), span(490, 510));
        QCOMPARE(t->model().rows().size(), 21);
        QCOMPARE(t->flashId(), QStringLiteral("b500"));
        QVERIFY(waitUntil([&] { return t->rowRect(QStringLiteral("b500")).has_value(); }));
        saveGrab(alice.get(), QStringLiteral("home-timeline-jump"));
        // The flash ends by itself.
        QVERIFY(waitUntil([&] { return t->flashId().isEmpty(); }, 4000));

        QString why;
        // Older: the window takes in each page below it (the reveal may have brought the first
        // already, the oldest row then being near the top edge).
        QVERIFY(waitUntil([&] { return !t->pagingBusy(); }));
        const qint64 lo = *t->model().sliceLo();
        QVERIFY2(lo == 470 || lo == 450, qPrintable(QString::number(lo)));
        QVERIFY2(pageBy(t, +1, &why), qPrintable(why));
        QVERIFY(t->model().windowOpen());
        QCOMPARE(*t->model().sliceLo(), lo == 470 ? 450 : 410);
        const qint64 oldest = *t->model().sliceLo();
        QCOMPARE(t->model().messageOf(t->model().rows().first()).seq(), oldest);
        // Newer pages from the window's top until it meets the newest run.
        for (int page = 0; page < 8 && t->model().windowOpen(); ++page) QVERIFY2(pageBy(t, -1, &why), qPrintable(why));
        QVERIFY(!t->model().windowOpen());
        const QList<qint64> seqs = seqsOf(t->model().messages());
        QCOMPARE(seqs.mid(seqs.indexOf(oldest)), span(oldest, 700));
        QCOMPARE(t->model().messageOf(t->model().rows().last()).seq(), 700);
    }

    // Alice scrolled up in the group: three from Bob count 3 on the newest button; then Carol
    // mentions Alice twice with Bob's chatter between, and the @ button steps to the newest mention
    // first, then the older, each reported seen. The search counts the shown hits, steps both ways
    // to both ends, and finds Carol's picture by its label.
    void searchArrivalsAndMentionsAmongThree() {
        ThreeApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* b = w.bob->homeSession();
        HomeSession* c = w.carol->homeSession();
        Timeline* t = w.chat()->timeline();
        const auto bobSays = [&](int from, int to) {
            TextMessage last;
            for (int i = from; i <= to; ++i)
                last = await(b->gateway().sendText(i % 5 == 0 ? QStringLiteral("Kiwi number %1").arg(i) : QStringLiteral("chatter %1").arg(i),
                                                   toGroup(w.groupID)));
            return last;
        };
        const auto atAlice = [&](const QString& id) { return waitUntil([&] { return t->model().indexOf(id) >= 0; }); };
        QVERIFY(atAlice(bobSays(1, 40).clientMsgID()));
        QVERIFY(waitUntil([&] { return t->maxExtent() > 1000; }));

        // Scrolled up: what others send counts, and the rows in view stay put.
        for (int i = 0; i < 12; ++i) wheel(t, +1);
        QVERIFY(t->scrolledUp());
        const QString anchor = middleRow(*t);
        const qreal y = t->rowRect(anchor)->top();
        QVERIFY(atAlice(bobSays(41, 43).clientMsgID()));
        auto* newest = t->findChild<FloatJump*>(QStringLiteral("floatJumpNewest"));
        QVERIFY(waitUntil([&] { return newest->isVisible() && newest->badgeText() == u"3"; }));
        QCOMPARE(t->rowRect(anchor)->top(), y);

        // Carol's two mentions of Alice, far apart, arrive while Alice is still up there.
        const MentionMap alice{{kAliceID, QStringLiteral("Alice")}};
        const TextMessage first = await(c->gateway().sendText(QStringLiteral("@Alice kiwi for you"), toGroup(w.groupID, alice)));
        bobSays(44, 70);
        const TextMessage second = await(c->gateway().sendText(QStringLiteral("@Alice more kiwi?"), toGroup(w.groupID, alice)));
        QVERIFY(atAlice(bobSays(71, 72).clientMsgID()));
        auto* at = t->findChild<FloatJump*>(QStringLiteral("floatJumpMention"));
        QVERIFY(waitUntil([&] { return at->isVisible() && at->badgeText() == u"2"; }));
        QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(23, 29));
        QCOMPARE(t->flashId(), second.clientMsgID());
        QVERIFY(waitUntil([&] { return at->badgeText() == u"1" && t->rowRect(second.clientMsgID()).has_value(); }));
        QVERIFY(!t->rowRect(first.clientMsgID()));
        QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(23, 29));
        QCOMPARE(t->flashId(), first.clientMsgID());
        QVERIFY(waitUntil([&] { return !at->isVisible() && t->rowRect(first.clientMsgID()).has_value(); }));
        QVERIFY(w.alice->homeSession()->model().thread(w.key)->mentions().isEmpty());

        // An edit holds "kiwi" in its JSON but has no row: no hit. Carol's picture is found by its
        // label.
        const QString edited = QStringLiteral("{\"target\":\"%1\",\"text\":\"kiwi edited\"}").arg(first.clientMsgID());
        SendTextOptions edit = toGroup(w.groupID);
        edit.serviceKind = QStringLiteral("edit");
        await(b->gateway().sendText(edited, edit));
        SendMediaArgs picture{.groupID = w.groupID, .mediaKind = QStringLiteral("image"),
                              .url = w.srv.origin() + QStringLiteral("/object/kiwi.jpg"), .fileName = QStringLiteral("kiwi.jpg"),
                              .width = 640, .height = 480};
        const TextMessage pic = await(c->gateway().sendMedia(picture));
        QVERIFY(atAlice(pic.clientMsgID()));

        // Ctrl+F opens the search in place of the header.
        w.alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.alice.get()));
        QTest::keyClick(w.composer(), Qt::Key_F, Qt::ControlModifier);
        TimelineSearchBar* bar = w.chat()->searchBar();
        QVERIFY(waitUntil([&] { return t->searching() && bar->field()->hasFocus(); }));
        // 14 Kiwis from Bob (5, 10 ... 70) and Carol's two mentions: 16 hits, newest first.
        QTest::keyClicks(bar->field(), QStringLiteral("  KIWI "));
        QCOMPARE(bar->status(), QStringLiteral("1/16"));
        QCOMPARE(t->hitId(), second.clientMsgID());
        QVERIFY(!bar->newerEnabled());
        QWidget* older = bar->findChild<QWidget*>(QStringLiteral("searchOlder"));
        QWidget* newer = bar->findChild<QWidget*>(QStringLiteral("searchNewer"));
        QTest::mouseClick(older, Qt::LeftButton);
        QTest::mouseClick(older, Qt::LeftButton);
        QCOMPARE(bar->status(), QStringLiteral("3/16"));
        QCOMPARE(t->model().messages()[t->model().indexOf(t->hitId())].text(), QStringLiteral("Kiwi number 65"));
        QVERIFY(waitUntil([&] { return t->rowRect(t->hitId()).has_value(); }));
        saveGrab(w.alice.get(), QStringLiteral("home-timeline-search"));
        for (int i = 0; i < 20; ++i) QTest::mouseClick(older, Qt::LeftButton);
        QCOMPARE(bar->status(), QStringLiteral("16/16"));
        QVERIFY(!bar->olderEnabled());
        QCOMPARE(t->model().messages()[t->model().indexOf(t->hitId())].text(), QStringLiteral("Kiwi number 5"));
        QVERIFY(waitUntil([&] { return t->rowRect(t->hitId()).has_value(); }));
        QTest::mouseClick(newer, Qt::LeftButton);
        QCOMPARE(bar->status(), QStringLiteral("15/16"));
        bar->field()->selectAll();
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("图片"));
        QApplication::sendEvent(bar->field(), &commit);
        QCOMPARE(bar->status(), QStringLiteral("1/1"));
        QCOMPARE(t->hitId(), pic.clientMsgID());
        // Escape closes it, in the field or wherever the focus is (the home screen's Escape).
        QTest::keyClick(bar->field(), Qt::Key_Escape);
        QVERIFY(!t->searching());
        QVERIFY(!bar->isVisible());
    }

    // Alice's text in the group shows one tick until a member's read position reaches it; then
    // both her open chat and her list row show it read.
    void groupMembersReadMyText() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        Timeline* t = w.chat()->timeline();
        QTest::keyClicks(w.composer(), QStringLiteral("who has read this?"));
        QTest::keyClick(w.composer(), Qt::Key_Return);
        TextMessage sent;
        QVERIFY(waitUntil([&] {
            await(a->history().pullHistory(true));
            for (const TextMessage& m : t->model().messages())
                if (m.text() == u"who has read this?" && m.seq() > 0 && m.localStatus().isEmpty()) sent = m;
            return sent.seq() > 0;
        }));
        const auto ticks = [&] {
            const int row = t->model().rowOf(sent.clientMsgID());
            return row < 0 ? -1 : t->model().rows()[row].checks;
        };
        const auto listTicks = [&] { return a->listRows().chatRow(*a->model().thread(w.key)).checks; };
        QVERIFY(waitUntil([&] { return ticks() == 1 && listTicks() == 1; }));

        await(w.bob->homeSession()->social().rememberGroupRead(w.groupID, sent.seq()));
        await(a->reads().loadSeen(w.groupID));
        QVERIFY2(waitUntil([&] { return ticks() == 2 && listTicks() == 2; }), qPrintable(QStringLiteral("%1 %2").arg(ticks()).arg(listTicks())));
    }
};

QZ_TEST(HomeTimelineTest)
#include "home_timeline_test.moc"
