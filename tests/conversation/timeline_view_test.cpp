#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLineEdit>
#include <QTest>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QInputMethodEvent>
#include <QWheelEvent>

#include "clock.h"
#include "conversation/float_jump.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bars.h"
#include "conversation/timeline_bodies.h"
#include "conversation/timeline_rows.h"
#include "media/media_bodies.h"
#include "bridge/net_image.h"
#include "bridge/visual_media_cache.h"
#include "base/picture_cache.h"
#include "qz_test.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "base/l10n.h"
#include "timeline_fixture.h"
#include "timeline_probe.h"

using namespace qz;
using namespace qz::test;

namespace {

// Plain texts with seqs in [lo, hi], one a minute, alternating senders.
QList<TextMessage> plain(qint64 lo, qint64 hi, qint64 base = 1767225600000LL) {
    QList<TextMessage> out;
    for (qint64 s = lo; s <= hi; ++s)
        out << msg(QStringLiteral("s%1").arg(s), s % 2 ? QStringLiteral("bob") : QStringLiteral("me"), s,
                   QStringLiteral("message number %1").arg(s), base + s * 60000);
    return out;
}

void wheel(QWidget* w, int notches) {
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QWheelEvent e(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

void settle(FakeClock& clock, int ms = 2000) {
    for (int t = 0; t < ms; t += 100) {
        QCoreApplication::processEvents();
        clock.advance(100);
    }
    QCoreApplication::processEvents();
}

void grabTimeline(QWidget* w, const QString& name) {
    const QByteArray dir = qgetenv("KX_GRAB_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(QString::fromLocal8Bit(dir));
    w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

// A press (or the second press of a double click) and its release at a pointer time stamp.
void clickAt(QWidget* w, QPoint at, ulong stamp, bool second = false) {
    QMouseEvent press(second ? QEvent::MouseButtonDblClick : QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    press.setTimestamp(stamp);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    release.setTimestamp(stamp + 20);
    QApplication::sendEvent(w, &release);
}

struct Fixture {
    FakeClock clock{1767225600000LL + 86400000LL * 3};
    Timeline t;
    explicit Fixture(QSize size = QSize(420, 600)) {
        t.resize(size);
        t.setProperty(Kx::kDarkProperty, true);
    }
    void show() {
        t.show();
        QVERIFY(QTest::qWaitForWindowExposed(&t));
        QCoreApplication::processEvents();
    }
};

} // namespace

class TimelineViewTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzApplyLang(QzLang::zh); }
    void cleanup() {
        qzLangResetForTests();
        qzSyncSelection({});
    }

    void onlyRowsOnScreenAreLaidOut();
    void wheelStepsMoveRowsEvenlyWhileRowsAheadAreMeasured_data();
    void wheelStepsMoveRowsEvenlyWhileRowsAheadAreMeasured();
    void olderPagingKeepsRowsInViewAndStopsAtTheOldestEnd();
    void refusedOrFailingPagesAreAskedAgain();
    void jumpOpensAWindowFlashesAndNewerPagingClosesIt();
    void jumpWithAChangeOfChatRunsOnceItShows();
    void jumpToARowlessMessageToasts();
    void arrivalsWhileScrolledUp();
    void mentionButtonStepsNewestFirst();
    void searchBarStatusArrowsAndPictures();
    void tapsReachTheirCallbacks();
    void doubleClickRepliesOnceAndNotWhileSelecting();
    void textSelectionAcrossRows();
    void selectionStaysOnItsMessages();
    void craftedMessagesFromAPeer();
    void measuredRowsFollowWhatTheyDraw();
    void newestChangesPaintAsAFreshTimeline();
    void rowPicturesLookLikePaintedRows_data();
    void rowPicturesLookLikePaintedRows();
    void rowPicturesOnlyForStillRowsOnScreen();
    void rowsTakeEffectsAndPaintIntoImages();
    void sentPicturesPaintFromTheirBytes_data();
    void sentPicturesPaintFromTheirBytes();
    void screenshots_data();
    void screenshots();
    void inviteCards_data();
    void inviteCards();
};

// A group invitation card by who sent it, its kind and where the group stands: once the group no
// longer exists (dismissed), the sender's card stops waiting and nobody is offered to join.
void TimelineViewTest::inviteCards_data() {
    QTest::addColumn<bool>("mine");
    QTest::addColumn<bool>("legacy");
    QTest::addColumn<bool>("isPublic");
    QTest::addColumn<bool>("joined");
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("muted");
    QTest::newRow("my legacy invitation") << true << true << false << false << false << "进群邀请" << "等待对方确认" << true;
    QTest::newRow("my private card") << true << false << false << false << false << "私有群邀请" << "等待对方加入" << true;
    QTest::newRow("a public card") << false << false << true << false << false << "公开群" << "加入群聊" << false;
    QTest::newRow("their private card") << false << false << false << false << false << "邀请你加入私有群" << "加入" << false;
    QTest::newRow("joined") << false << false << false << true << false << "邀请你加入私有群" << "已加入，点开查看" << true;
    QTest::newRow("my private card, group dismissed") << true << false << false << false << true << "私有群邀请" << "这个群已经解散" << true;
    QTest::newRow("my legacy invitation, group dismissed") << true << true << false << false << true << "进群邀请" << "这个群已经解散" << true;
    QTest::newRow("a public card, group dismissed") << false << false << true << false << true << "公开群" << "这个群已经解散" << true;
}

void TimelineViewTest::inviteCards() {
    QFETCH(bool, mine);
    QFETCH(bool, legacy);
    QFETCH(bool, isPublic);
    QFETCH(bool, joined);
    QFETCH(bool, gone);
    const InviteLook look = inviteLook(mine, legacy, isPublic, joined, gone);
    QTEST(look.header, "header");
    QTEST(look.button, "button");
    QTEST(look.muted, "muted");
}

// A row measured once is measured again when what it draws changes in the same chat: a reaction
// gives it chips, an edit a longer text; the row is never clipped to its old height.
void TimelineViewTest::measuredRowsFollowWhatTheyDraw() {
    Fixture f;
    QList<TextMessage> ms{msg("a", "bob", 1, "hello"), msg("b", "me", 2, "there")};
    TimelineInputs in = inputsOf(ms);
    f.t.setInputs(in);
    f.show();
    const auto heightOf = [&](const char* id) {
        f.t.repaint();
        const auto r = f.t.rowRect(QString::fromLatin1(id));
        return r ? r->height() : -1.0;
    };
    const qreal plain = heightOf("a");
    const qreal other = heightOf("b");
    QVERIFY(plain > 0 && other > 0);
    ms << react("r1", "carol", "a", "👍");
    in.chat.messages = ms;
    f.t.setInputs(in);
    const qreal withChip = heightOf("a");
    QVERIFY2(withChip >= plain + 24, qPrintable(QStringLiteral("%1 -> %2").arg(plain).arg(withChip)));
    QCOMPARE(f.t.rowImage(QStringLiteral("a")).height(), int(std::ceil(withChip)));
    // The edited text wraps over several lines now.
    ms[0] = ms[0].copyWith({.text = QStringLiteral("hello, this text became much longer than it was ").repeated(4)});
    in.chat.messages = ms;
    f.t.setInputs(in);
    QVERIFY(heightOf("a") > withChip + 40);
    QCOMPARE(heightOf("b"), other); // the others keep theirs
}

// A text sent, settling and answered changes only the newest rows: the timeline keeps the others'
// views and heights, and must still paint exactly what a timeline given the chat anew paints.
void TimelineViewTest::newestChangesPaintAsAFreshTimeline() {
    Fixture f(QSize(600, 500));
    QList<TextMessage> ms = mixedChat(300, false);
    TimelineInputs in = inputsOf(ms);
    f.t.setInputs(in);
    f.show();
    const qint64 at = ms.constLast().sendTime();
    TextMessageFields sent = msg("p1", "me", 0, QStringLiteral("on my way, 到了告诉你"), at + 1000).fields();
    sent.localStatus = QStringLiteral("pending");
    TextMessageFields settled = sent;
    settled.seq = 301;
    settled.localStatus.clear();
    const QList<QList<TextMessage>> steps{
        ms + QList<TextMessage>{TextMessage(sent)},
        ms + QList<TextMessage>{TextMessage(settled)},
        ms + QList<TextMessage>{TextMessage(settled), msg("b1", "bob", 302, "ok", at + 2000)},
        ms + QList<TextMessage>{TextMessage(settled), msg("b1", "bob", 302, "ok", at + 2000), msg("b2", "bob", 303, "明天见", at + 86400000)},
    };
    for (const QList<TextMessage>& step : steps) {
        in.chat.messages = step;
        f.t.setInputs(in);
        Timeline fresh;
        fresh.resize(f.t.size());
        fresh.setProperty(Kx::kDarkProperty, true);
        fresh.setInputs(in);
        fresh.show();
        QVERIFY(QTest::qWaitForWindowExposed(&fresh));
        QCOMPARE(f.t.grab().toImage(), fresh.grab().toImage());
    }
}

namespace {

// The largest difference of one colour channel between two pictures of one size.
int largestDifference(const QImage& a, const QImage& b) {
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    if (x.size() != y.size()) return 256;
    int worst = 0;
    for (int row = 0; row < x.height(); ++row) {
        const QRgb* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
        const QRgb* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
        for (int col = 0; col < x.width(); ++col)
            worst = std::max({worst, std::abs(qRed(p[col]) - qRed(q[col])), std::abs(qGreen(p[col]) - qGreen(q[col])),
                              std::abs(qBlue(p[col]) - qBlue(q[col]))});
    }
    return worst;
}

} // namespace

// Rows painted from their pictures must look as the rows painted straight into the window do,
// at every scroll position (a fraction of a pixel included) and in both brightnesses.
void TimelineViewTest::rowPicturesLookLikePaintedRows_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<qreal>("offset");
    QTest::newRow("dark, newest end") << true << 0.0;
    QTest::newRow("light, scrolled") << false << 1234.0;
    QTest::newRow("dark, between pixels") << true << 777.5;
}

void TimelineViewTest::rowPicturesLookLikePaintedRows() {
    QFETCH(bool, dark);
    QFETCH(qreal, offset);
    Fixture f(QSize(1100, 760));
    f.t.setProperty(Kx::kDarkProperty, dark);
    f.t.setInputs(inputsOf(mixedChat(400, true), true));
    f.show();
    f.t.jumpToOffset(offset);
    const QImage pictured = f.t.grab().toImage();
    QVERIFY(f.t.rowPictures() > 3);
    f.t.setStillPictures(false);
    const QImage painted = f.t.grab().toImage();
    QVERIFY2(largestDifference(pictured, painted) <= 2, qPrintable(QString::number(largestDifference(pictured, painted))));
}

// A pending text's spinner keeps turning (its row is painted afresh), and rows that leave the
// screen and the few wheel steps beyond it let their pictures go, so a long scroll keeps no more
// than about two screenfuls of them.
void TimelineViewTest::rowPicturesOnlyForStillRowsOnScreen() {
    Fixture f(QSize(600, 500));
    QList<TextMessage> ms = plain(1, 400);
    TextMessageFields sending = msg("p1", "me", 0, "on my way", ms.constLast().sendTime() + 1000).fields();
    sending.localStatus = QStringLiteral("pending");
    ms << TextMessage(sending);
    f.t.setInputs(inputsOf(ms));
    f.show();
    f.t.repaint();
    const QRect spinner = f.t.rowRect("p1")->toAlignedRect();
    const QImage first = f.t.grab(spinner).toImage();
    f.clock.advance(300);
    f.t.repaint();
    QVERIFY(f.t.grab(spinner).toImage() != first);

    const int screenful = f.t.rowsPainted();
    for (int i = 0; i < 200; ++i) {
        wheel(&f.t, 1);
        f.t.repaint();
        // The rows coming in next get theirs between frames.
        QCoreApplication::processEvents();
        QVERIFY2(f.t.rowPictures() <= 2 * std::max(screenful, f.t.rowsPainted()), qPrintable(QString::number(f.t.rowPictures())));
    }
    QVERIFY(f.t.rowPictures() >= screenful / 2);
    // The rows on screen now were pictured before they came in, where they stood then: they show
    // as painting them in place does.
    const QImage pictured = f.t.grab().toImage();
    f.t.setStillPictures(false);
    const QImage painted = f.t.grab().toImage();
    QVERIFY2(largestDifference(pictured, painted) <= 2, qPrintable(QString::number(largestDifference(pictured, painted))));
}

void TimelineViewTest::onlyRowsOnScreenAreLaidOut() {
    Fixture f(QSize(1100, 760));
    f.t.setInputs(inputsOf(mixedChat(2000, true), true));
    f.show();
    QVERIFY(f.t.rowsPainted() > 3);
    QVERIFY(f.t.rowsPainted() < 40);
    QVERIFY(f.t.liveRows() < 60);
    // The newest row sits at the bottom edge.
    const QString newest = f.t.model().messageOf(f.t.model().rows().last()).clientMsgID();
    QVERIFY(f.t.rowRect(newest));
    QCOMPARE(f.t.rowRect(newest)->bottom(), f.t.height() - Timeline::kEdgePad);
    for (int i = 0; i < 300; ++i) wheel(&f.t, 1);
    f.t.repaint();
    QVERIFY(f.t.offset() > 10000);
    QVERIFY(f.t.rowsPainted() < 40);
    QVERIFY(f.t.liveRows() <= 160);
    // No widget per message: scrolled through 2,000, it holds the child widgets of a short chat.
    Fixture few(QSize(1100, 760));
    few.t.setInputs(inputsOf(mixedChat(20, true), true));
    few.show();
    QCOMPARE(f.t.findChildren<QWidget*>().size(), few.t.findChildren<QWidget*>().size());
}

void TimelineViewTest::wheelStepsMoveRowsEvenlyWhileRowsAheadAreMeasured_data() {
    QTest::addColumn<int>("notches");
    QTest::newRow("towards older") << 1;
    QTest::newRow("towards newer") << -1;
}

// Rows beyond the screen's edges are measured a step or two before they come in; rows measured
// below the screen change the height under what shows, and the rows on screen must not jump for
// it: every step moves the row in the middle by exactly one notch.
void TimelineViewTest::wheelStepsMoveRowsEvenlyWhileRowsAheadAreMeasured() {
    QFETCH(int, notches);
    Fixture f(QSize(1100, 760));
    f.t.setInputs(inputsOf(mixedChat(2000, true), true));
    f.show();
    // Far from both ends, where no row around the screen has been measured yet.
    f.t.jumpToOffset(40000);
    f.t.repaint();
    for (int i = 0; i < 60; ++i) {
        const QString id = middleRow(f.t);
        const qreal top = f.t.rowRect(id)->top();
        wheel(&f.t, notches);
        f.t.repaint();
        QVERIFY(f.t.rowRect(id));
        QCOMPARE(f.t.rowRect(id)->top(), top + 60 * notches);
    }
}

void TimelineViewTest::olderPagingKeepsRowsInViewAndStopsAtTheOldestEnd() {
    Fixture f;
    QList<std::pair<qint64, bool>> asks;
    int result = 1;
    TimelineInputs in = inputsOf(plain(100, 199));
    in.onLoadNeighbor = [&asks, &result](qint64 seq, bool older) -> QCoro::Task<int> {
        asks << std::pair{seq, older};
        co_return result;
    };
    f.t.setInputs(in);
    f.show();
    for (int i = 0; i < 200 && asks.isEmpty(); ++i) wheel(&f.t, 1);
    QCOMPARE(asks.size(), 1);
    QCOMPARE(asks.first(), (std::pair<qint64, bool>{100, true}));
    // The page added its messages, which come with the next inputs: the steps before them still
    // see the old oldest row at the edge and must not ask for the page beyond it.
    QCoreApplication::processEvents();
    for (int i = 0; i < 5; ++i) wheel(&f.t, 1);
    QCOMPARE(asks.size(), 1);
    QVERIFY(f.t.pagingBusy());
    // The page arrives: what was on screen stays put.
    const QString anchor = middleRow(f.t);
    const qreal y = f.t.rowRect(anchor)->top();
    in.chat.messages = plain(50, 199);
    f.t.setInputs(in);
    QVERIFY(!f.t.pagingBusy());
    f.t.repaint();
    QVERIFY(f.t.rowRect(anchor));
    QCOMPARE(f.t.rowRect(anchor)->top(), y);
    // The oldest end: the next page finds nothing and paging stops.
    result = 0;
    for (int i = 0; i < 200 && asks.size() < 2; ++i) wheel(&f.t, 1);
    QCOMPARE(asks.last(), (std::pair<qint64, bool>{50, true}));
    QTRY_VERIFY(!f.t.pagingBusy());
    for (int i = 0; i < 20; ++i) wheel(&f.t, i % 2 ? 1 : -1);
    QCOMPARE(asks.size(), 2);
}

void TimelineViewTest::refusedOrFailingPagesAreAskedAgain() {
    Fixture f;
    int asks = 0;
    bool raise = false;
    TimelineInputs in = inputsOf(plain(100, 199));
    in.onLoadNeighbor = [&asks, &raise](qint64, bool) -> QCoro::Task<int> {
        ++asks;
        if (raise) throw std::runtime_error("network down");
        co_return 2;
    };
    f.t.setInputs(in);
    f.show();
    for (int i = 0; i < 200 && asks == 0; ++i) wheel(&f.t, 1);
    QCOMPARE(asks, 1);
    QTRY_VERIFY(!f.t.pagingBusy());
    // Refused (2): the next scroll event near the edge asks again.
    wheel(&f.t, 1);
    QCOMPARE(asks, 2);
    // A load that raises clears the busy flag as well.
    raise = true;
    wheel(&f.t, 1);
    QCOMPARE(asks, 3);
    QTRY_VERIFY(!f.t.pagingBusy());
    wheel(&f.t, 1);
    QCOMPARE(asks, 4);
}

void TimelineViewTest::jumpOpensAWindowFlashesAndNewerPagingClosesIt() {
    Fixture f;
    QList<std::pair<qint64, bool>> asks;
    TimelineInputs in = inputsOf(plain(480, 520) + plain(640, 700));
    in.onLoadNeighbor = [&asks](qint64 seq, bool older) -> QCoro::Task<int> {
        asks << std::pair{seq, older};
        co_return 1;
    };
    f.t.setInputs(in);
    f.show();
    in.jumpId = QStringLiteral("s500");
    in.jumpAsk = 1;
    f.t.setInputs(in);
    QVERIFY(f.t.model().windowOpen());
    QCOMPARE(*f.t.model().sliceLo(), 470);
    QCOMPARE(*f.t.model().sliceHi(), 530);
    QCOMPARE(f.t.flashId(), QStringLiteral("s500"));
    f.clock.advance(400);
    QCoreApplication::processEvents();
    const auto r = f.t.rowRect(QStringLiteral("s500"));
    QVERIFY(r);
    // Its bottom edge at 0.45 of the free space above the bottom.
    QVERIFY(std::abs(r->bottom() - (f.t.height() - (f.t.height() - r->height()) * 0.45)) < 2);
    QVERIFY(f.t.scrolledUp());
    f.clock.advance(1500);
    QCOMPARE(f.t.flashId(), QString());
    // Scrolling to the window's newest edge asks for the newer page; it closes the window.
    for (int i = 0; i < 100 && asks.isEmpty(); ++i) wheel(&f.t, -1);
    QCOMPARE(asks.first(), (std::pair<qint64, bool>{520, false}));
    // A newer page that comes in with the window's newest edge at the bottom joins below: the
    // row being read stays where it is.
    f.t.jumpToOffset(0);
    const QString anchor = middleRow(f.t);
    const qreal y = f.t.rowRect(anchor)->top();
    in.chat.messages = plain(480, 560) + plain(640, 700);
    f.t.setInputs(in);
    QVERIFY(f.t.model().windowOpen());
    const auto now = f.t.rowRect(anchor);
    QVERIFY(now);
    QCOMPARE(now->top(), y);
    in.chat.messages = plain(480, 700);
    f.t.setInputs(in);
    QVERIFY(!f.t.model().windowOpen());
}

void TimelineViewTest::jumpWithAChangeOfChatRunsOnceItShows() {
    Fixture f;
    TimelineInputs first = inputsOf(plain(1, 30));
    f.t.setInputs(first);
    f.show();
    // The announcements chat opened at one announcement: the jump comes with the change of chat.
    TimelineInputs ann = inputsOf(plain(1, 200));
    ann.chat.threadKey = QStringLiteral("u:mivora-official");
    ann.jumpId = QStringLiteral("s40");
    ann.jumpAsk = 5;
    f.t.setInputs(ann);
    QCoreApplication::processEvents();
    QCOMPARE(f.t.flashId(), QStringLiteral("s40"));
    f.clock.advance(400);
    QVERIFY(f.t.rowRect(QStringLiteral("s40")));
}

void TimelineViewTest::jumpToARowlessMessageToasts() {
    Fixture f;
    QList<TextMessage> ms = plain(1, 50);
    ms << service(QStringLiteral("edit"), QStringLiteral("me"), QStringLiteral("edit"), R"({"target":"s3","text":"x"})");
    f.t.setInputs(inputsOf(ms));
    f.show();
    const qreal before = f.t.offset();
    f.t.jumpTo(QStringLiteral("edit"));
    QCOMPARE(centerToastText(), QStringLiteral("这条内容不在当前记录里"));
    QCOMPARE(f.t.offset(), before);
}

void TimelineViewTest::arrivalsWhileScrolledUp() {
    Fixture f;
    TimelineInputs in = inputsOf(plain(1, 200));
    f.t.setInputs(in);
    f.show();
    for (int i = 0; i < 10; ++i) wheel(&f.t, 1);
    QVERIFY(f.t.scrolledUp());
    const QString anchor = middleRow(f.t);
    const qreal y = f.t.rowRect(anchor)->top();
    in.chat.messages << msg("b1", "bob", 201, "one", f.clock.now()) << msg("b2", "bob", 202, "two", f.clock.now())
                     << msg("b3", "bob", 203, "three", f.clock.now());
    f.t.setInputs(in);
    QCOMPARE(f.t.unseen(), 3);
    auto* newest = f.t.findChild<FloatJump*>(QStringLiteral("floatJumpNewest"));
    QVERIFY(newest && newest->isVisible());
    QCOMPARE(newest->badgeText(), QStringLiteral("3"));
    QCOMPARE(f.t.rowRect(anchor)->top(), y);   // the rows in view stay put
    // One from my other device, written before the chat was opened: nothing counts or moves.
    const qreal offset = f.t.offset();
    in.chat.messages << msg("old", "me", 0, "from my phone", f.clock.now() - 60000);
    f.t.setInputs(in);
    settle(f.clock, 500);
    QCOMPARE(f.t.unseen(), 3);
    QVERIFY(f.t.offset() >= offset);
    // My message sent here scrolls to the newest end and counts nothing.
    in.chat.messages << msg("mine", "me", 0, "sent now", f.clock.now());
    f.t.setInputs(in);
    settle(f.clock, 800);
    QCOMPARE(f.t.offset(), 0);
    QCOMPARE(f.t.unseen(), 0);
    QVERIFY(!newest->isVisible());
}

void TimelineViewTest::mentionButtonStepsNewestFirst() {
    Fixture f;
    QList<TextMessage> ms = plain(1, 200);
    TimelineInputs in = inputsOf(ms, true);
    in.unreadMentions = {QStringLiteral("s150"), QStringLiteral("s120")};
    QStringList seen;
    in.onSeeMention = [&seen](const QString& id) { seen << id; };
    f.t.setInputs(in);
    f.show();
    auto* at = f.t.findChild<FloatJump*>(QStringLiteral("floatJumpMention"));
    QVERIFY(at && at->isVisible());
    QCOMPARE(at->badgeText(), QStringLiteral("2"));
    QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(23, 29));
    QCOMPARE(seen.value(0), QStringLiteral("s150"));
    QCOMPARE(f.t.flashId(), QStringLiteral("s150"));
    in.unreadMentions = {QStringLiteral("s120")};
    f.t.setInputs(in);
    seen.clear();
    QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(23, 29));
    QCOMPARE(seen.value(0), QStringLiteral("s120"));
    f.clock.advance(400);
    QVERIFY(f.t.rowRect(QStringLiteral("s120")));
    // A count of 100 or more reads 99+.
    at->setCount(100);
    QCOMPARE(at->badgeText(), QStringLiteral("99+"));
}

void TimelineViewTest::searchBarStatusArrowsAndPictures() {
    Fixture f;
    QList<TextMessage> ms;
    for (int i = 1; i <= 40; ++i) ms << msg(QStringLiteral("t%1").arg(i), i % 2 ? "bob" : "me", i, i % 3 == 0 ? "green tea" : "coffee");
    ms << media("pic", "bob", "image", {}, 41);
    ms << service("e", "me", "edit", R"({"target":"t3","text":"tea again"})");
    TimelineInputs in = inputsOf(ms);
    f.t.setInputs(in);
    f.show();
    TimelineSearchBar bar(&f.t);
    in.searchAsk = 1;
    f.t.setInputs(in);
    QTRY_VERIFY(f.t.searching());
    QTest::keyClicks(bar.field(), QStringLiteral("TEA"));
    QCOMPARE(bar.status(), QStringLiteral("1/13"));
    QVERIFY(bar.olderEnabled());
    QVERIFY(!bar.newerEnabled());
    QCOMPARE(f.t.hitId(), QStringLiteral("t39"));
    QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("searchOlder")), Qt::LeftButton);
    QTest::mouseClick(bar.findChild<QWidget*>(QStringLiteral("searchOlder")), Qt::LeftButton);
    QCOMPARE(bar.status(), QStringLiteral("3/13"));
    QVERIFY(bar.newerEnabled());
    for (int i = 0; i < 20; ++i) f.t.stepHit(+1);
    QCOMPARE(bar.status(), QStringLiteral("13/13"));
    QVERIFY(!bar.olderEnabled());
    // The edit's JSON holds "tea" but has no row: it is no hit, so no step lands on a toast.
    QVERIFY(!f.t.model().hits().contains(QStringLiteral("e")));
    bar.field()->setText(QStringLiteral("图片"));
    QCOMPARE(bar.status(), QStringLiteral("1/1"));
    QVERIFY(!bar.olderEnabled() && !bar.newerEnabled());
    bar.field()->setText(QStringLiteral("nothing like it"));
    QCOMPARE(bar.status(), QStringLiteral("没有找到"));
    QTest::keyClick(bar.field(), Qt::Key_Escape);
    QVERIFY(!f.t.searching());
    QVERIFY(bar.field()->text().isEmpty());
}

void TimelineViewTest::tapsReachTheirCallbacks() {
    Fixture f(QSize(600, 700));
    QList<TextMessage> ms = plain(1, 20);
    TextMessageFields q = msg("quoting", "bob", 21, "agreed").fields();
    q.quoteMsgID = QStringLiteral("s3");
    q.quoteName = QStringLiteral("我");
    q.quoteText = QStringLiteral("message number 3");
    ms << TextMessage(q) << react("r1", "bob", "quoting", "👍");
    TimelineInputs in = inputsOf(ms);
    QStringList calls;
    in.onReact = [&calls](const TextMessage& m, const QString& e) { calls << QStringLiteral("react:") + m.clientMsgID() + e; };
    in.onMessageMenu = [&calls](const TextMessage& m, MessagePeek peek) {
        calls << QStringLiteral("menu:%1:%2").arg(m.clientMsgID()).arg(peek.stage);
        delete peek.bubble.data();
    };
    in.onReply = [&calls](const TextMessage& m) { calls << QStringLiteral("reply:") + m.clientMsgID(); };
    f.t.setInputs(in);
    f.show();
    const auto chip = f.t.findPart(QStringLiteral("quoting"), int(RowHit::Kind::Chip));
    QVERIFY(chip);
    QTest::mouseClick(&f.t, Qt::LeftButton, {}, chip->toPoint());
    QCOMPARE((calls.isEmpty() ? QString() : calls.takeFirst()), QStringLiteral("react:quoting👍"));
    const auto body = f.t.findPart(QStringLiteral("quoting"), int(RowHit::Kind::Content));
    QVERIFY(body);
    QTest::mouseClick(&f.t, Qt::RightButton, {}, body->toPoint());
    QCOMPARE((calls.isEmpty() ? QString() : calls.takeFirst()), QStringLiteral("menu:quoting:0"));
    // A swipe to the left past the threshold replies.
    QTest::mousePress(&f.t, Qt::LeftButton, {}, body->toPoint());
    for (int dx = 5; dx <= 70; dx += 5) QTest::mouseMove(&f.t, body->toPoint() - QPoint(dx, 0));
    QTest::mouseRelease(&f.t, Qt::LeftButton, {}, body->toPoint() - QPoint(70, 0));
    QCOMPARE((calls.isEmpty() ? QString() : calls.takeFirst()), QStringLiteral("reply:quoting"));
    // The quote jumps to the quoted message and flashes it.
    const auto quote = f.t.findPart(QStringLiteral("quoting"), int(RowHit::Kind::Quote));
    QVERIFY(quote);
    QTest::mouseClick(&f.t, Qt::LeftButton, {}, quote->toPoint());
    QCOMPARE(f.t.flashId(), QStringLiteral("s3"));
    QVERIFY(calls.isEmpty());
}

void TimelineViewTest::doubleClickRepliesOnceAndNotWhileSelecting() {
    Fixture f(QSize(600, 700));
    TimelineInputs in = inputsOf(plain(1, 10));
    int replies = 0;
    in.onReply = [&replies](const TextMessage&) { ++replies; };
    f.t.setInputs(in);
    f.show();
    const auto pad = f.t.findPart(QStringLiteral("s10"), int(RowHit::Kind::Content));
    QVERIFY(pad);
    clickAt(&f.t, pad->toPoint(), 1000);
    clickAt(&f.t, pad->toPoint(), 1150, true);
    clickAt(&f.t, pad->toPoint(), 1280);   // a third click starts over
    f.clock.advance(100);
    QCOMPARE(replies, 1);
    // Too slow, or too far apart: no double click.
    clickAt(&f.t, pad->toPoint(), 5000);
    clickAt(&f.t, pad->toPoint(), 5400, true);
    f.clock.advance(100);
    QCOMPARE(replies, 1);
    // On the text a double click selects the word instead.
    const auto text = f.t.findPart(QStringLiteral("s9"), int(RowHit::Kind::Text));
    QVERIFY(text);
    clickAt(&f.t, text->toPoint(), 9000);
    clickAt(&f.t, text->toPoint(), 9100, true);
    f.clock.advance(100);
    QCOMPARE(replies, 1);
    QVERIFY(!f.t.selectedText().isEmpty());
    QCOMPARE(qzSelectedText(), f.t.selectedText());
}

void TimelineViewTest::textSelectionAcrossRows() {
    Fixture f(QSize(600, 700));
    f.t.setInputs(inputsOf(plain(1, 10)));
    f.show();
    const auto from = f.t.findPart(QStringLiteral("s8"), int(RowHit::Kind::Text));
    const auto to = f.t.findPart(QStringLiteral("s10"), int(RowHit::Kind::Text));
    QVERIFY(from && to);
    QTest::mousePress(&f.t, Qt::LeftButton, {}, from->toPoint() - QPoint(0, 0));
    QTest::mouseMove(&f.t, from->toPoint() + QPoint(0, 20));
    QTest::mouseMove(&f.t, to->toPoint() + QPoint(300, 0));
    QTest::mouseRelease(&f.t, Qt::LeftButton, {}, to->toPoint() + QPoint(300, 0));
    const QString sel = f.t.selectedText();
    QVERIFY2(sel.contains(QStringLiteral("message number 9")), qPrintable(sel));
    QVERIFY(sel.endsWith(QStringLiteral("message number 10")));
    QCOMPARE(qzSelectedText(), sel);
    // A plain click clears it.
    QTest::mouseClick(&f.t, Qt::LeftButton, {}, from->toPoint());
    QVERIFY(f.t.selectedText().isEmpty());
}

// A selection stays on its messages when the rows under it shift: an older page comes in above,
// a newer message below, a message between goes; it ends when one of its ends goes.
void TimelineViewTest::selectionStaysOnItsMessages() {
    Fixture f(QSize(600, 700));
    f.t.setInputs(inputsOf(plain(5, 14)));
    f.show();
    const auto from = f.t.findPart(QStringLiteral("s11"), int(RowHit::Kind::Text));
    const auto to = f.t.findPart(QStringLiteral("s13"), int(RowHit::Kind::Text));
    QVERIFY(from && to);
    QTest::mousePress(&f.t, Qt::LeftButton, {}, from->toPoint());
    QTest::mouseMove(&f.t, from->toPoint() + QPoint(0, 20));
    QTest::mouseMove(&f.t, to->toPoint() + QPoint(300, 0));
    QTest::mouseRelease(&f.t, Qt::LeftButton, {}, to->toPoint() + QPoint(300, 0));
    const QString sel = f.t.selectedText();
    QVERIFY2(sel.endsWith(QStringLiteral("message number 12\nmessage number 13")), qPrintable(sel));
    const auto start = f.t.selectionOf(QStringLiteral("s11"));
    QVERIFY(start);
    const auto ranges = [&] {
        QStringList out;
        for (const TimelineRow& r : f.t.model().rows()) {
            const QString id = f.t.model().messageOf(r).clientMsgID();
            if (const auto s = f.t.selectionOf(id)) out << QStringLiteral("%1:%2-%3").arg(id).arg(s->first).arg(s->second);
        }
        return out.join(u' ');
    };
    const QString before = ranges();
    QVERIFY2(before.startsWith(QStringLiteral("s11:")) && before.contains(QStringLiteral(" s12:0-17 s13:0-17")), qPrintable(before));

    QList<TextMessage> list = plain(1, 15);
    f.t.setInputs(inputsOf(list));
    QCOMPARE(ranges(), before);
    QCOMPARE(f.t.selectedText(), sel);
    QCOMPARE(qzSelectedText(), sel);
    list.removeIf([](const TextMessage& m) { return m.clientMsgID() == u"s12"; });
    f.t.setInputs(inputsOf(list));
    QCOMPARE(ranges(), QString(before).remove(QStringLiteral(" s12:0-17")));
    QVERIFY(!f.t.selectedText().contains(QStringLiteral("number 12")));
    list.removeIf([](const TextMessage& m) { return m.clientMsgID() == u"s13"; });
    f.t.setInputs(inputsOf(list));
    QCOMPARE(ranges(), QString());
    QVERIFY(f.t.selectedText().isEmpty());
    QVERIFY(qzSelectedText().isEmpty());
}

void TimelineViewTest::craftedMessagesFromAPeer() {
    Fixture f(QSize(600, 900));
    QList<TextMessage> ms;
    ms << media("a1", "me", "image", "myAlbum", 1) << media("a2", "me", "image", "myAlbum", 2);
    ms << media("slip", "bob", "image", "myAlbum", 3);   // B's picture claiming my album
    ms << call("forged", "bob", "me", "hangup", "k9", "me", "carol", 600, 4);   // names A and C, sent by B
    ms << react("long", "bob", "a1", QString(5000, QChar(0x1F600)));
    ms << service("badcall", "bob", "call", "{\"action\":");
    ms << service("badedit", "bob", "edit", "[1,2");
    ms << msg("badhide", "bob", 5, "{\"ids\":{\"seqs\":");
    ms << msg("last", "bob", 6, "still fine");
    TimelineInputs in = inputsOf(ms, true);
    f.t.setInputs(in);
    f.show();
    f.t.repaint();
    const TimelineModel& m = f.t.model();
    QCOMPARE(m.rows()[m.rowOf("a1")].album.size(), 2);
    QVERIFY(!m.rows()[m.rowOf("slip")].folded);
    QCOMPARE(m.rowOf("forged"), -1);
    QCOMPARE(m.rowOf("badcall"), -1);
    QVERIFY(!m.reactions("a1"));
    QVERIFY(f.t.rowRect("last"));
    QVERIFY(f.t.rowRect("slip"));
}

void TimelineViewTest::rowsTakeEffectsAndPaintIntoImages() {
    Fixture f;
    f.t.setInputs(inputsOf(plain(1, 10)));
    f.show();
    const QRectF before = *f.t.rowRect("s9");
    const QImage img = f.t.rowImage("s10");
    QVERIFY(!img.isNull());
    QCOMPARE(img.height() / img.devicePixelRatio(), f.t.rowRect("s10")->height());
    // A collapsing row gives its height back; the rows above move down.
    f.t.setRowEffect("s10", RowEffect{0.5, {}, 1, 0});
    f.t.repaint();
    QCOMPARE(f.t.rowRect("s9")->bottom(), f.t.height() - Timeline::kEdgePad);
    f.t.clearRowEffect("s10");
    f.t.repaint();
    QCOMPARE(*f.t.rowRect("s9"), before);
}

namespace {

// A picture of two halves in colours no bubble, mark or plate uses.
constexpr QRgb kLeftHalf = 0xFFE600C8;
constexpr QRgb kRightHalf = 0xFFF0DC00;
QByteArray halves(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(kRightHalf);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x) img.setPixel(x, y, kLeftHalf);
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return out;
}

// Pixels of the row's picture within a small distance of a colour.
int pixelsNear(const QImage& row, QRgb c) {
    const QImage img = row.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += std::abs(qRed(p) - qRed(c)) + std::abs(qGreen(p) - qGreen(c)) + std::abs(qBlue(p) - qBlue(c)) < 24;
        }
    return n;
}

} // namespace

// A picture I send shows from the bytes it carries: while pending, once the gateway's copy gave
// it a URL, and after the server's copy settled it; alone and in an album. A received picture
// whose address is off the product's hosts, and bytes that are no picture, show none of it.
void TimelineViewTest::sentPicturesPaintFromTheirBytes_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("status");
    QTest::addColumn<qint64>("seq");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("album");
    QTest::addColumn<bool>("shown");
    const QByteArray pic = halves(800, 600);
    const QString url = QStringLiteral("https://media.example/up");
    QTest::newRow("pending") << QString() << "pending" << qint64(0) << pic << false << true;
    QTest::newRow("acknowledged") << url << "pending" << qint64(0) << pic << false << true;
    QTest::newRow("settled") << url << "" << qint64(7) << pic << false << true;
    QTest::newRow("failed") << QString() << "failed" << qint64(0) << pic << false << true;
    QTest::newRow("album pending") << QString() << "pending" << qint64(0) << pic << true << true;
    QTest::newRow("received") << url << "" << qint64(7) << QByteArray() << false << false;
    QTest::newRow("not a picture") << QString() << "pending" << qint64(0) << QByteArray("GIF89a broken") << false << false;
}

void TimelineViewTest::sentPicturesPaintFromTheirBytes() {
    QFETCH(QString, url);
    QFETCH(QString, status);
    QFETCH(qint64, seq);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, album);
    QFETCH(bool, shown);
    Fixture f(QSize(600, 700));
    QList<TextMessage> ms{msg("t1", "bob", 1, "send me the photo")};
    for (int i = 0; i < (album ? 2 : 1); ++i) {
        TextMessageFields p = media(QStringLiteral("p%1").arg(i), "me", "image", album ? QStringLiteral("alb") : QString(), seq ? seq + i : 0).fields();
        p.mediaURL = url;
        p.localStatus = status;
        p.mediaAlbumIndex = i;
        p.mediaAlbumCount = album ? 2 : 1;
        if (!bytes.isEmpty()) p.localBytes = bytes;
        ms << TextMessage(p);
    }
    // The media views paint these bodies, as the shell sets them up; what they learned of an
    // earlier row's key is forgotten, and so is a decode of it still landing.
    setMediaBodyMaker(&makeMediaBody);
    pictureDecodePool()->waitForDone();
    QCoreApplication::processEvents();
    VisualMedia::resetForTesting();
    PictureCache::instance().clear();
    f.t.setInputs(inputsOf(ms));
    f.show();
    f.t.repaint();
    // Decoded off the UI thread: the row is painted again once its picture lands.
    QImage row;
    const auto both = [&] {
        row = f.t.rowImage(QStringLiteral("p0"));
        return pixelsNear(row, kLeftHalf) > 0 && pixelsNear(row, kRightHalf) > 0;
    };
    if (shown) QVERIFY(waitUntil(both));
    else QTest::qWait(100), both();
    setMediaBodyMaker({});
    QVERIFY(!row.isNull());
    grabTimeline(&f.t, QStringLiteral("sent-picture-") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    const int left = pixelsNear(row, kLeftHalf), right = pixelsNear(row, kRightHalf);
    if (!shown) {
        QCOMPARE(left + right, 0);
        return;
    }
    // Both halves show, side by side, over most of the tile.
    const qreal dpr = row.devicePixelRatio();
    const int tileArea = int(0.3 * 200 * 150 * dpr * dpr);
    QVERIFY2(left > tileArea / 2 && right > tileArea / 2, qPrintable(QStringLiteral("%1 %2").arg(left).arg(right)));
    QVERIFY(std::abs(left - right) < (left + right) / 5);
}

void TimelineViewTest::screenshots_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("lang");
    QTest::newRow("wide-dark-zh") << QSize(1100, 760) << true << int(QzLang::zh);
    QTest::newRow("wide-light-en") << QSize(1100, 760) << false << int(QzLang::en);
    QTest::newRow("narrow-light-zh") << QSize(420, 760) << false << int(QzLang::zh);
    QTest::newRow("narrow-dark-en") << QSize(420, 760) << true << int(QzLang::en);
}

void TimelineViewTest::screenshots() {
    QFETCH(QSize, size);
    QFETCH(bool, dark);
    QFETCH(int, lang);
    qzApplyLang(QzLang(lang));
    FakeClock clock{1767225600000LL + 86400000LL * 3};
    // The search bar over the timeline in a page of the row's brightness, as the open chat holds
    // them; only the page says light or dark, not the process-wide theme.
    QWidget page;
    page.setProperty(Kx::kDarkProperty, dark);
    page.resize(size);
    auto* column = new QVBoxLayout(&page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* t = new Timeline;
    auto* bar = new TimelineSearchBar(t);
    bar->hide();
    column->addWidget(bar);
    column->addWidget(t, 1);
    QObject::connect(t, &Timeline::searchingChanged, bar, &QWidget::setVisible);
    QList<TextMessage> ms = mixedChat(60, true, clock.now() - 120000);
    TextMessageFields fail = msg("failed", "me", 0, QStringLiteral("没有发出去"), clock.now() - 60000).fields();
    fail.localStatus = QStringLiteral("failed");
    ms << TextMessage(fail);
    ms << msg("ok", "me", 0, QStringLiteral("好的，明天见"), clock.now() - 30000);
    ms << call("cl", "me", "bob", "hangup", "kk", "me", "bob", 75, 0);
    TimelineInputs in = inputsOf(ms, true);
    in.roles.insert(QStringLiteral("bob"), QStringLiteral("管理员"));
    t->setInputs(in);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCoreApplication::processEvents();
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    grabTimeline(&page, QStringLiteral("timeline-") + tag);
    QVERIFY(t->rowsPainted() > 3);
    // My bubble in the page's brightness (a light page once showed dark bubbles).
    const auto box = t->bodyRect(QStringLiteral("ok"));
    QVERIFY(box);
    const QImage shot = t->grab().toImage();
    const QColor inside = shot.pixelColor((QPointF(box->left() + 3, box->center().y()) * shot.devicePixelRatio()).toPoint());
    const QColor want = kxBubbleColor(true, dark);
    QVERIFY2(std::abs(inside.red() - want.red()) + std::abs(inside.green() - want.green()) + std::abs(inside.blue() - want.blue()) < 12,
             qPrintable(inside.name() + QLatin1Char(0x20) + want.name()));

    // Messages picked for a bulk action: every row carries its mark.
    const auto& rows = t->model().rows();
    in.selected = {t->model().messageOf(rows[rows.size() - 2]).clientMsgID(), t->model().messageOf(rows[rows.size() - 5]).clientMsgID()};
    t->setInputs(in);
    grabTimeline(&page, QStringLiteral("timeline-picked-") + tag);
    in.selected.clear();
    t->setInputs(in);
    // Text selected across rows by dragging.
    const QString last = t->model().messageOf(rows[rows.size() - 4]).clientMsgID();
    if (const auto p = t->findPart(last, int(RowHit::Kind::Text))) {
        QTest::mousePress(t, Qt::LeftButton, {}, p->toPoint());
        QTest::mouseMove(t, p->toPoint() + QPoint(0, 90));
        QTest::mouseRelease(t, Qt::LeftButton, {}, p->toPoint() + QPoint(0, 90));
    }
    grabTimeline(&page, QStringLiteral("timeline-selection-") + tag);
    // The search, asked by the home state, with a word typed through the input method.
    in.searchAsk = 1;
    t->setInputs(in);
    QTRY_VERIFY(t->searching() && bar->isVisible());
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("好的"));
    QApplication::sendEvent(bar->field(), &commit);
    settle(clock, 600);
    QVERIFY(!t->hitId().isEmpty());
    grabTimeline(&page, QStringLiteral("timeline-search-") + tag);
}

QZ_TEST(TimelineViewTest)
#include "timeline_view_test.moc"
