/*
 * Builds the chat widgets (avatars, bubbles with their meta rows and quotes, role tags, badges,
 * wallpaper, logo, menu and dialog) and checks their sizes, colours, callbacks and drawn pixels
 * under Qt Test. The theme, the avatar loader and the link opener are shared by the whole process,
 * so init() and cleanup() restore the first two around each run, and the test that replaces the
 * opener resets it itself. Functions ending in _data supply the rows that the test of the same
 * name fetches. Moves and fades are stepped with a FakeClock where a test samples them part-way or
 * needs them finished. The wallpaper and painter tests compare whole images pixel by pixel, while
 * the grab tests mainly save pictures for a person to look at.
 */
#include <QDir>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "qz_test.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_gestures.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"
#include "kit/qz_logo.h"
#include "kit/stamped_text.h"

using namespace qz;
using qz::test::saveGrab;

// Lets a KxBubbleLook travel through a test data column, which stores values as QVariant. The
// macro specialises a template of Qt's, so it has to stand outside any namespace and name the type
// in full.
Q_DECLARE_METATYPE(qz::KxBubbleLook)

namespace {

// Whether the bubble's time stands on the body's last line (not on a line of its own).
bool stampOnLastLine(KxBubble& b) { return b.body()->arrangementFor(b.body()->width()).fits; }

} // namespace

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared. Slots ending in _data and the four reserved names initTestCase, init, cleanup and
// cleanupTestCase are not run as tests of their own.
class KxViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs once before the first test, so that texts looked up through L() come in one fixed
    // language whatever the machine is set to.
    void initTestCase() { qzApplyLang(QzLang::zh); }
    // Runs before each test and again before each data row. Several tests end in the light theme,
    // and the dark colours expected at the start of the next one depend on this reset.
    void init() { KxTheme::instance()->setDark(true); }
    // Runs after a test even when it failed. The loaders installed below capture local variables
    // by reference, so none may stay in place once its test has returned.
    void cleanup() { setKxAvatarLoader({}); }

    void avatarDecodeWidth_data();
    void avatarDecodeWidth();
    void avatarOfADeletedAccount();
    void avatarPictureAndInitial();
    void metaRowState_data();
    void metaRowState();
    void failedMarkRetries();
    void quoteLineOrBox();
    void timeOnTheLastLineOrItsOwn();
    void bubbleAlignmentAndWidth();
    void mentionAndLinkTaps();
    void roleTagColours();
    void autoDeleteBadge_data();
    void autoDeleteBadge();
    void wallpaperDots();
    void wallpaperPatternAtScales_data();
    void wallpaperPatternAtScales();
    void logoAndSplash();
    void grabs();
    void bubbleMarginsAndColourMove();
    void widgetAndPainterLookAlike_data();
    void widgetAndPainterLookAlike();
    void grabsOfMenuAndDialog();
};

// The expected width is the avatar's diameter in device pixels, rounded up to the next step of
// 128, 256 or 512. Radius 20 at ratio 2 gives 2 * 20 * 2 = 80, hence 128; radius 80 gives 320,
// hence 512.
void KxViewsTest::avatarDecodeWidth_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<qreal>("radius");
    QTest::addColumn<int>("pixels");
    QTest::newRow("r20 @2") << 2.0 << 20.0 << 128;
    QTest::newRow("r40 @2") << 2.0 << 40.0 << 256;
    QTest::newRow("r80 @2") << 2.0 << 80.0 << 512;
    // This row and the next pin the edge of a step: a diameter of exactly 128 stays at 128, while
    // radius 64.5 needs 129 pixels and moves up to 256.
    QTest::newRow("r64 @1") << 1.0 << 64.0 << 128;
    QTest::newRow("r64.5 @1") << 1.0 << 64.5 << 256;
    QTest::newRow("r128 @1") << 1.0 << 128.0 << 256;
}

void KxViewsTest::avatarDecodeWidth() {
    QFETCH(qreal, dpr);
    QFETCH(qreal, radius);
    QFETCH(int, pixels);
    QCOMPARE(avatarPixels(dpr, radius), pixels);
}

// A deleted account is recognised by its display name alone, and that overrides the other fields:
// the face is not requested, the muted badge is left out, and a fixed grey replaces the colour
// derived from the name.
void KxViewsTest::avatarOfADeletedAccount() {
    int asked = 0;
    // Installed before the avatar exists, so a request made in the constructor or on show() would
    // be counted either way.
    setKxAvatarLoader([&](const QString&, int, QObject*, std::function<void(QImage)>) { ++asked; });
    // The blanks around the name are deliberate: the name has to be recognised with them trimmed.
    // The face URL and the muted flag are set so that ignoring them can be observed.
    KxAvatar a({.name = QStringLiteral(" 该账号已注销 "), .radius = 20, .faceURL = QStringLiteral("https://x/a.jpg"), .muted = true});
    a.show();
    QCOMPARE(a.background().rgba(), QRgb(0xFF9AA4AE));
    QVERIFY(!a.showsInitial());
    QCOMPARE(asked, 0);
    QCOMPARE(a.sizeHint(), QSize(40, 40)); // no muted badge
    const QImage img = a.grab().toImage();
    // The point lies inside the circle close to its left edge, at half height. Both sides go
    // through rgb(), which leaves alpha out of the comparison.
    QCOMPARE(QColor(img.pixel(4, 20)).rgb(), QColor(0xFF9AA4AE).rgb());
}

// Follows an avatar through its sources in turn: initial on the name's colour, a given colour, a
// requested picture that first fails and then arrives, and last the size with a badge.
void KxViewsTest::avatarPictureAndInitial() {
    // A face URL of blanks only shows the initial.
    KxAvatar blank({.name = QStringLiteral("amy"), .radius = 20, .faceURL = QStringLiteral("   ")});
    QVERIFY(blank.showsInitial());
    QCOMPARE(blank.background(), Kx::avatarColor(QStringLiteral("amy")));
    // A given colour wins over the name's.
    KxAvatar tinted({.name = QStringLiteral("amy"), .radius = 20, .color = QColor(Qt::black)});
    QCOMPARE(tinted.background(), QColor(Qt::black));
    // A picture that fails leaves the colour and no initial; one that loads is drawn.
    QString askedUrl;
    int askedWidth = 0;
    std::function<void(QImage)> deliver;
    // Keeps the completion callback instead of answering, so the test decides when the picture
    // fails or arrives and can look at the avatar in between.
    setKxAvatarLoader([&](const QString& url, int px, QObject*, std::function<void(QImage)> done) {
        askedUrl = url;
        askedWidth = px;
        deliver = std::move(done);
    });
    // The padded URL must reach the loader trimmed.
    KxAvatar face({.name = QStringLiteral("amy"), .radius = 40, .faceURL = QStringLiteral(" https://cdn/a.jpg ")});
    face.show();
    QCOMPARE(askedUrl, QStringLiteral("https://cdn/a.jpg"));
    // Computed from the widget's own pixel ratio rather than written as a number, so the check
    // holds on screens of any scale.
    QCOMPARE(askedWidth, avatarPixels(face.devicePixelRatioF(), 40));
    // The initial is already gone while the request is still open, not only once a picture has
    // arrived.
    QVERIFY(!face.showsInitial());
    // A null image is how the loader reports failure.
    deliver(QImage());
    QVERIFY(!face.hasPicture());
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    // The same callback is called a second time: an earlier failure must not keep the avatar from
    // taking a picture that comes later.
    deliver(red);
    QVERIFY(face.hasPicture());
    // Radius 40 makes the avatar 80 wide, so (40, 40) is its middle, where the 10 x 10 picture
    // scaled up to the circle must show.
    QCOMPARE(QColor(face.grab().toImage().pixel(40, 40)), QColor(Qt::red));
    // Muted: the badge reaches a pixel past the circle.
    KxAvatar muted({.name = QStringLiteral("amy"), .radius = 20, .muted = true});
    QCOMPARE(muted.sizeHint(), QSize(41, 41));
}

// The mark follows from three fields. A status of failed or pending decides first, so "own failed"
// shows the error although it has two ticks. Otherwise own messages show one tick for 1 and the
// double tick from 2 upwards, and messages of others show nothing. The plain literals are stored
// as QString by Qt Test's overload for const char*, which fits the column type.
void KxViewsTest::metaRowState_data() {
    QTest::addColumn<bool>("mine");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("mark");
    QTest::newRow("own sent") << true << 1 << QString() << "tick";
    QTest::newRow("own read") << true << 2 << QString() << "ticks";
    QTest::newRow("own read by three") << true << 3 << QString() << "ticks";
    QTest::newRow("other's never ticks") << false << 2 << QString() << "";
    QTest::newRow("own failed") << true << 2 << "failed" << "error";
    QTest::newRow("own pending") << true << 0 << "pending" << "spinner";
    QTest::newRow("own none") << true << 0 << QString() << "";
}

void KxViewsTest::metaRowState() {
    QFETCH(bool, mine);
    QFETCH(int, ticks);
    QFETCH(QString, status);
    QFETCH(QString, mark);
    KxMetaRow row({.time = QStringLiteral("09:41"), .mine = mine, .ticks = ticks, .status = status});
    QCOMPARE(row.stateMark(), mark);
    // The meta colour: white at 70 % in own bubbles of the dark theme, the quiet grey elsewhere.
    QCOMPARE(row.metaColor().rgba(), mine ? qRgba(255, 255, 255, qRound(0.7 * 255)) : QRgb(0xFF8B939A));
    // The same row object is asked again after the switch, so its colour must follow the current
    // theme and not be fixed at construction. In the light theme own and other rows share the
    // grey.
    KxTheme::instance()->setDark(false);
    QCOMPARE(row.metaColor().rgba(), QRgb(0xFF8B939A));
}

// Only the error mark itself retries; the rest of the meta row, such as the time, must leave the
// callback alone.
void KxViewsTest::failedMarkRetries() {
    int retried = 0;
    QWidget w;
    w.resize(500, 120);
    auto* b = new KxBubble({.text = QStringLiteral("没发出去"), .time = QStringLiteral("09:41"), .mine = true, .status = QStringLiteral("failed"),
                            .onRetry = [&] { ++retried; }},
                           &w);
    // No layout manages this bubble, so it is given its height by hand. The width has to be the
    // same in both places, because the text wraps by it.
    b->setGeometry(0, 0, 500, b->heightForWidth(500));
    w.show();
    // The positions clicked below come from the geometry of child widgets, which is settled only
    // once the window is up.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    KxMetaRow* meta = b->meta();
    QCOMPARE(meta->stateMark(), QStringLiteral("error"));
    QTest::mouseClick(meta, Qt::LeftButton, {}, QPoint(2, 2)); // on the time: nothing
    QCOMPARE(retried, 0);
    QTest::mouseClick(meta, Qt::LeftButton, {}, meta->stateRect().center());
    QCOMPARE(retried, 1);
}

// A quote title without quote text becomes a single line, as for forwarded messages; with text it
// becomes a box that can be tapped. The two forms exclude each other.
void KxViewsTest::quoteLineOrBox() {
    KxBubble forwarded({.text = QStringLiteral("hello"), .time = QStringLiteral("1:00"), .quoteTitle = QStringLiteral("转发自 Ann")});
    QVERIFY(forwarded.quoteLine());
    QVERIFY(!forwarded.quoteBox());
    int taps = 0;
    QWidget w;
    w.resize(500, 200);
    auto* quoted = new KxBubble({.text = QStringLiteral("好的"), .time = QStringLiteral("1:00"), .quoteTitle = QStringLiteral("Ann"),
                                 .quoteText = QStringLiteral("很长的引用内容 ").repeated(20), .onQuoteTap = [&] { ++taps; }},
                                &w);
    quoted->setGeometry(0, 0, 500, quoted->heightForWidth(500));
    // A quote of many short lines: line feeds end lines, and just two of them are shown, as tall as
    // the two lines of the long quote.
    auto* lines = new KxBubble({.text = QStringLiteral("好的"), .time = QStringLiteral("1:00"), .quoteTitle = QStringLiteral("Ann"),
                                .quoteText = QStringLiteral("一\n二\r\n三\n四\n五")},
                               &w);
    // Placed below the 200 high window, so it is never seen; only the height of its box is read.
    lines->setGeometry(0, 200, 500, lines->heightForWidth(500));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!quoted->quoteLine());
    QVERIFY(quoted->quoteBox());
    // Cut after two lines: the box holds the title and two lines of 13 px text.
    const int line = QFontMetrics(Kx::font(13)).height();
    // The limit is 4 px of padding above and below, one title line, two text lines and 2 px of
    // slack for rounding. With a line height of 18, for example, that is 8 + 18 + 36 + 2 = 64. The
    // height is measured because it depends on the installed font.
    QVERIFY(quoted->quoteBox()->height() <= 2 * 4 + line + 2 * line + 2);
    QTest::mouseClick(quoted->quoteBox(), Qt::LeftButton, {}, QPoint(20, 10));
    QCOMPARE(taps, 1);
    // Proves that line feeds break lines: run together with spaces, the five characters would fit
    // on one line and the box would be shorter than that of the long quote.
    QCOMPARE(lines->quoteBox()->height(), quoted->quoteBox()->height());
}

// Covers both places the time can take: beside the end of the text when the last line has room, or
// on a line below. The length at which it moves depends on the font, so the test searches for it
// instead of assuming it.
void KxViewsTest::timeOnTheLastLineOrItsOwn() {
    QWidget w;
    w.resize(560, 400);
    auto* layout = new QVBoxLayout(&w);
    auto* shortText = new KxBubble({.text = QStringLiteral("好的 谢谢"), .time = QStringLiteral("12:30"), .mine = true, .ticks = 2});
    // A text that fills the box's last line: as wide as the box allows.
    auto* fullText = new KxBubble({.text = QStringLiteral("这是一段会填满整行的消息文字").repeated(6), .time = QStringLiteral("12:31")});
    layout->addWidget(shortText);
    layout->addWidget(fullText);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(stampOnLastLine(*shortText));
    // Grow the text until its last line leaves no room for the time.
    QString text = QStringLiteral("一");
    KxBubble* probe = nullptr;
    // Adds one character per pass and stops at the first text whose last line has no room for the
    // time, leaving that bubble in probe. If 80 characters never get there, the loop ends with a
    // bubble whose time still fits and the check after it fails.
    for (int i = 0; i < 80; ++i) {
        // Each text gets a new bubble. On the first pass the pointer is null, which delete
        // accepts.
        delete probe;
        probe = new KxBubble({.text = text, .time = QStringLiteral("12:31")}, &w);
        // The fit is judged at the body's current width, so the bubble needs its geometry before
        // it can be asked.
        probe->setGeometry(0, 0, 560, probe->heightForWidth(560));
        if (!stampOnLastLine(*probe)) break;
        text += QStringLiteral("一");
    }
    QVERIFY(!stampOnLastLine(*probe));
    // On its own line, flush right.
    QCOMPARE(probe->meta()->geometry().right() + 1, probe->body()->width());
    // A y above 10 means the time has left the top of the body and stands below at least one line
    // of text.
    QVERIFY(probe->meta()->y() > 10);
    // Deleting a child removes it from its parent, so w does not delete it again on leaving the
    // function.
    delete probe;
}

// The bubbles are never shown: size and position of the box follow from resize() alone.
void KxViewsTest::bubbleAlignmentAndWidth() {
    KxBubble mine({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00"), .mine = true});
    mine.resize(800, mine.heightForWidth(800));
    // QRect::right() is the last column inside, so 1 is added to get the edge: 800 - 12 = 788 for
    // an own bubble, which keeps to the right.
    QCOMPARE(mine.boxRect().right() + 1, 800 - 12);
    KxBubble other({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00")});
    other.resize(800, other.heightForWidth(800));
    QCOMPARE(other.boxRect().left(), 12);
    KxBubble beside({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00"), .besideAvatar = true});
    beside.resize(800, beside.heightForWidth(800));
    // Beside an avatar the left margin shrinks from 12 to 4.
    QCOMPARE(beside.boxRect().left(), 4);
    KxBubble wide({.text = QStringLiteral("很长的消息").repeated(40), .time = QStringLiteral("1:00")});
    wide.resize(800, wide.heightForWidth(800));
    // At most 480 wide, and as wide as its widest line.
    QVERIFY(wide.boxRect().width() <= 480);
    // Chinese text can break after any of these characters, so a full line leaves less than one
    // character of 15.5 px unused. The box therefore stays within 20 px of its limit.
    QVERIFY(wide.boxRect().width() > 480 - 20);
    QCOMPARE(wide.boxRect().top(), 2);
    // With the 2 px above the box checked just before, the total of 4 leaves another 2 px below
    // it.
    QCOMPARE(wide.height(), wide.boxRect().height() + 4);
    // Only a bubble with a reply callback swipes.
    QVERIFY(!wide.swipe());
    KxBubble swipes({.text = QStringLiteral("x"), .time = QStringLiteral("1:00"), .onReply = [] {}});
    QVERIFY(swipes.swipe());
    // New fields for a bubble that swipes, with and without a reply: its old row goes once.
    swipes.setFields({.text = QStringLiteral("y"), .time = QStringLiteral("1:01"), .onReply = [] {}});
    QVERIFY(swipes.swipe());
    QCOMPARE(swipes.body()->plainText(), QStringLiteral("y"));
    swipes.setFields({.text = QStringLiteral("z"), .time = QStringLiteral("1:02")});
    QVERIFY(!swipes.swipe());
    QCOMPARE(swipes.body()->plainText(), QStringLiteral("z"));
}

// Clicks are aimed by measuring the text up to a chosen character, so they land on the intended
// word with whatever font is installed.
void KxViewsTest::mentionAndLinkTaps() {
    QStringList opened, mentioned;
    // The opener is shared by the process, so this stays in force until it is replaced at the end
    // of the test.
    setKxLinkOpener([&](const QString& url) { opened << url; });
    QWidget w;
    w.resize(600, 120);
    const QString text = QStringLiteral("@Bob see example.com");
    // The range covers the four characters of "@Bob", and the id at the same index in mentionIds
    // is what the callback receives.
    auto* b = new KxBubble({.text = text, .time = QStringLiteral("1:00"), .mentionRanges = {{0, 4}}, .mentionIds = {QStringLiteral("u9")},
                            .onMention = [&](const QString& id) { mentioned << id; }},
                           &w);
    b->setGeometry(0, 0, 600, b->heightForWidth(600));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    StampedText* body = b->body();
    // Must be the font the body is set in; with another size the measured points would drift onto
    // neighbouring words.
    const QFontMetricsF fm(Kx::font(15.5));
    const int y = body->height() / 2;
    // The width of "@B" leads to the middle of the mention, clear of its edges.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(int(fm.horizontalAdvance(QStringLiteral("@B"))), y));
    QCOMPARE(mentioned, QStringList{QStringLiteral("u9")});
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(int(fm.horizontalAdvance(QStringLiteral("@Bob see exa"))), y));
    QCOMPARE(opened, QStringList{QStringLiteral("https://example.com")});
    // Plain text does nothing.
    QTest::mouseClick(body, Qt::LeftButton, {}, QPoint(int(fm.horizontalAdvance(QStringLiteral("@Bob s"))), y));
    // One mention and one link from before; a third entry would mean that the click on "see" had
    // triggered something.
    QCOMPARE(opened.size() + mentioned.size(), 2);
    // The opener above refers to the local list opened, so it is replaced before that list goes
    // away. cleanup() resets only the avatar loader.
    setKxLinkOpener([](const QString&) {});
}

// A tag is told nothing but its translated text, and has to recognise the owner from that. The
// colours are read again after the switch, on the same objects, to show that they follow the
// theme.
void KxViewsTest::roleTagColours() {
    RoleTag owner(L(QStringLiteral("群主")));
    RoleTag admin(L(QStringLiteral("管理员")));
    QVERIFY(owner.isOwner());
    QCOMPARE(owner.color().rgba(), QRgb(0xFFB794F6));
    QCOMPARE(admin.color().rgba(), QRgb(0xFF5FC77B));
    KxTheme::instance()->setDark(false);
    QCOMPARE(owner.color().rgba(), QRgb(0xFF8E59E0));
    QCOMPARE(admin.color().rgba(), QRgb(0xFF2E9E5B));
    // A deleted sender's name is grey whatever colour it was given.
    SenderLine gone(QStringLiteral("该账号已注销"), Qt::red, QString(), {});
    QCOMPARE(gone.shownColor().rgba(), QRgb(0xFF9AA4AE));
}

// Marks exist for certain periods only: 2 days is not among them, so the badge has an empty mark
// and no height. The large form is 22 high instead of 20.
void KxViewsTest::autoDeleteBadge_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<bool>("large");
    QTest::addColumn<QString>("mark");
    QTest::addColumn<int>("height");
    QTest::newRow("2 draws nothing") << 2 << false << QString() << 0;
    QTest::newRow("1 day") << 1 << false << QStringLiteral("1d") << 20;
    QTest::newRow("7 days large") << 7 << true << QStringLiteral("7d") << 22;
    QTest::newRow("30 days") << 30 << false << QStringLiteral("30d") << 20;
}

void KxViewsTest::autoDeleteBadge() {
    QFETCH(int, days);
    QFETCH(bool, large);
    QFETCH(QString, mark);
    QFETCH(int, height);
    AutoDeleteBadge b(days, large);
    QCOMPARE(b.mark(), mark);
    QCOMPARE(b.sizeHint().height(), height);
    // Keeps a short mark such as "1d" from making the badge narrower than it is high. For the
    // badge that draws nothing the height is 0 and this holds trivially.
    QVERIFY(b.sizeHint().width() >= height); // at least as wide as high
    // Mark and tooltip come and go together, so a badge that draws nothing explains nothing
    // either.
    QCOMPARE(b.toolTip().isEmpty(), mark.isEmpty());
    if (!mark.isEmpty()) QCOMPARE(b.toolTip(), L(QStringLiteral("%s后自动清理"), autoDeletePhrase(days)));
}

// Fixes the layout of the dots. They repeat every 44 across; the second row lies 28 lower and 14
// further right, at 22 and 66. Its next dot would be at 110 and the next row at y 74, both outside
// 100 x 60, which leaves five. The order, row by row from the left, is part of the comparison.
void KxViewsTest::wallpaperDots() {
    const auto dots = KxWallpaper::dotCentres(QSize(100, 60));
    const QList<QPointF> expected{{8, 18}, {52, 18}, {96, 18}, {22, 46}, {66, 46}};
    QCOMPARE(dots, expected);
    KxWallpaper w;
    w.resize(100, 60);
    // The nearest dot is centred at (8, 18), so the corner pixel shows the bare paper.
    QCOMPARE(QColor(w.grab().toImage().pixel(0, 0)).rgb(), QColor(0xFF0E1621).rgb());
    KxTheme::instance()->setDark(false);
    QCOMPARE(QColor(w.grab().toImage().pixel(0, 0)).rgb(), QColor(0xFFE6EBF0).rgb());
}

// The pattern repeats every 44 x 56 logical pixels, and the scale decides whether that is a whole
// number of device pixels: at 1.25 it is 55 x 70, at 1.05 it is not. The rows are picked to reach
// each way of drawing it.
void KxViewsTest::wallpaperPatternAtScales_data() {
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<int>("tolerance");  // of each colour channel
    // Whole-pixel periods are copied from one drawn period, 1.05 and 1.3 (periods of 46.2 x 58.8
    // and 57.2 x 72.8 pixels) from a block of five; 1.37 repeats whole only after 25 and is drawn
    // dot by dot.
    QTest::newRow("1x") << 1.0 << QSize(301, 203) << 0;
    // Five periods make a block of 231 x 294 device pixels. The area is 546 wide and over 346 high
    // at this scale, so the seam between blocks is crossed in both directions.
    QTest::newRow("1.05x") << 1.05 << QSize(520, 330) << 0;
    // A widget at 1.05 paints at 1.05 rounded down to a 65536th, which is tiled as 1.05: its dots
    // come out within two levels of a colour of the dots drawn one by one.
    QTest::newRow("1.05x as widgets paint") << 68812.0 / 65536 << QSize(900, 600) << 2;
    QTest::newRow("1.37x") << 1.37 << QSize(200, 150) << 0;
    QTest::newRow("1.25x") << 1.25 << QSize(250, 170) << 0;
    QTest::newRow("1.5x") << 1.5 << QSize(200, 150) << 0;
    QTest::newRow("2x") << 2.0 << QSize(160, 131) << 0;
    QTest::newRow("1.3x") << 1.3 << QSize(200, 150) << 0;
    // An area of 30 x 20 does not hold one whole period, so the drawn period has to be cut off on
    // both sides.
    QTest::newRow("smaller than a period") << 2.0 << QSize(30, 20) << 0;
}

// The pattern is the staggered dots of radius 1.4 in the dots' colour on the paper, each dot where
// dotCentres puts it, at every scale and size.
void KxViewsTest::wallpaperPatternAtScales() {
    QFETCH(qreal, dpr);
    QFETCH(QSize, area);
    QFETCH(int, tolerance);
    const QColor paper(0xFF0E1621);
    const auto near = [tolerance](QRgb a, QRgb b) {
        return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
               std::abs(qBlue(a) - qBlue(b)) <= tolerance && std::abs(qAlpha(a) - qAlpha(b)) <= tolerance;
    };
    // Sizes round to the nearest pixel: 250 x 170 at 1.25 is 312.5 x 212.5 and becomes 313 x 213.
    // pattern() must round alike or the size check fails.
    QImage expected((QSizeF(area) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    expected.fill(paper);
    {
        // The reference is the slow, direct way: each dot is drawn as its own ellipse under a
        // scaled painter. The block ends the painter before the image is read.
        QPainter p(&expected);
        p.scale(dpr, dpr);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::wallpaperDots());
        for (const QPointF& c : KxWallpaper::dotCentres(area)) p.drawEllipse(c, 1.4, 1.4);
    }
    const QImage got = KxWallpaper::pattern(area, dpr, paper).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(got.size(), expected.size());
    // The picture must carry its scale, or it would be drawn too large when used at logical
    // coordinates.
    QCOMPARE(got.devicePixelRatio(), dpr);
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (!near(got.pixel(x, y), expected.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("pixel %1,%2 differs: %3 instead of %4").arg(x).arg(y).arg(got.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16)));
    // A view repaints only what is exposed: a part off the period's grid gets the same pixels.
    const QRect exposed = QRect(17, 23, 61, 45).intersected(QRect(QPoint(0, 0), area));
    QImage part(expected.size(), QImage::Format_ARGB32_Premultiplied);
    // Starts transparent so that a pixel left unpainted stands out against the opaque paper of the
    // reference.
    part.fill(Qt::transparent);
    // Makes the painter work in logical units, so the exposed part and the area can be passed just
    // as a view has them.
    part.setDevicePixelRatio(dpr);
    {
        QPainter p(&part);
        p.setClipRect(exposed);
        // The whole area is passed along with the exposed part, and the dots must stay where the
        // full pattern has them instead of starting anew at the corner of the part.
        KxWallpaper::paint(p, exposed, area, dpr, paper);
    }
    // Turns the logical part into device pixels. QRect's last column counts as inside, so 1 is
    // added before scaling and taken off afterwards. At 1.5 the columns 17 to 77 have the edges 17
    // and 78, scaled to 25.5 and 117, which gives 26 to 116. For the 30 x 20 area the part is
    // empty, the range runs from 0 to -1 and the loops do not start.
    const QRect inside((QPointF(exposed.topLeft()) * dpr).toPoint(), (QPointF(exposed.bottomRight() + QPoint(1, 1)) * dpr).toPoint() - QPoint(1, 1));
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (!near(part.pixel(x, y), expected.pixel(x, y)))
                QFAIL(qPrintable(QStringLiteral("exposed pixel %1,%2 differs: %3 instead of %4").arg(x).arg(y).arg(part.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16)));
}

// The splash keeps the dark paper in both themes, which is why its corner pixel is taken before
// the switch and compared after it.
void KxViewsTest::logoAndSplash() {
    QVERIFY(!QzLogo::picture().isNull());
    QzLogo logo(88);
    QCOMPARE(logo.sizeHint(), QSize(88, 88));
    QzSplash splash;
    splash.resize(400, 300);
    QCOMPARE(splash.logo()->logoSize(), 96.0);
    const QRgb dark = splash.grab().toImage().pixel(2, 2);
    KxTheme::instance()->setDark(false);
    const QImage light = splash.grab().toImage();
    QCOMPARE(light.pixel(2, 2), dark);
    QCOMPARE(QColor(dark).rgb(), QColor(0xFF0E1621).rgb());
    // The logo sits in the middle.
    QCOMPARE(splash.logo()->geometry().center(), splash.rect().center());
    // (200, 150) is the middle of the 400 x 300 splash, so a different colour there shows that the
    // logo is really drawn and not just placed.
    QVERIFY(light.pixel(200, 150) != dark);
    saveGrab(&splash, QStringLiteral("splash"));
}

// Saves one picture per theme with bubbles in many states and a row of avatars and badges. Only
// the window's appearance is verified; the look is left to the eye.
void KxViewsTest::grabs() {
    for (const bool dark : {true, false}) {
        // Set before the widgets are built. A bubble that already exists fades to the new theme's
        // colour over time, and the grab could catch it half-way.
        KxTheme::instance()->setDark(dark);
        auto* wall = new QWidget;
        auto* col = new QVBoxLayout;
        col->setContentsMargins(0, 8, 0, 8);
        col->setSpacing(0);
        col->addWidget(new KxBubble({.text = QStringLiteral("明天下午三点开会，记得带上电脑 💻"), .time = QStringLiteral("14:02"),
                                     .sender = QStringLiteral("韩梅梅"), .role = L(QStringLiteral("群主"))}));
        col->addWidget(new KxBubble({.text = QStringLiteral("好的"), .time = QStringLiteral("14:03"), .mine = true, .quoteTitle = QStringLiteral("韩梅梅"),
                                     .quoteText = QStringLiteral("明天下午三点开会，记得带上电脑 💻"), .ticks = 2}));
        col->addWidget(new KxBubble({.text = QStringLiteral("@李雷 资料在 example.com/docs 里，看完告诉我"), .time = QStringLiteral("14:05"),
                                     .sender = QStringLiteral("Ann"), .mentionRanges = {{0, 3}}, .mentionIds = {QStringLiteral("u1")}}));
        col->addWidget(new KxBubble({.text = QStringLiteral("发送中…"), .time = QStringLiteral("14:06"), .mine = true,
                                     .status = QStringLiteral("pending")}));
        col->addWidget(new KxBubble({.text = QStringLiteral("没有发出去"), .time = QStringLiteral("14:06"), .mine = true,
                                     .status = QStringLiteral("failed")}));
        col->addWidget(new KxBubble({.text = QStringLiteral("频道公告：本周六系统维护"), .time = QStringLiteral("09:00"), .edited = true,
                                     .views = QStringLiteral("1.2K")}));
        auto* row = new QHBoxLayout;
        row->addWidget(new KxAvatar({.name = QStringLiteral("李雷"), .radius = 20}));
        row->addWidget(new KxAvatar({.name = QStringLiteral("ann"), .radius = 20, .muted = true}));
        row->addWidget(new KxAvatar({.name = QStringLiteral("该账号已注销"), .radius = 20}));
        row->addWidget(new AutoDeleteBadge(7));
        row->addWidget(new AutoDeleteBadge(30, true));
        row->addStretch();
        col->addLayout(row);
        col->addStretch();
        // The widgets had no parent until now; setLayout() makes them children of wall, including
        // those in the nested row.
        wall->setLayout(col);
        auto* host = new KxWallpaper(wall);
        host->resize(620, 640);
        host->show();
        QVERIFY(QTest::qWaitForWindowExposed(host));
        saveGrab(host, dark ? QStringLiteral("bubbles_dark") : QStringLiteral("bubbles_light"));
        // Removes the window before the next pass switches the theme.
        delete host;
    }
}

// Changes of margin, theme and side are animated from the old value to the new one. Each part
// checks the start, a point on the way or the end of such a move.
void KxViewsTest::bubbleMarginsAndColourMove() {
    // Time moves only through advance(), so the values read part-way do not depend on the
    // machine's speed.
    FakeClock clock;
    KxTheme::instance()->setDark(true);
    KxBubble b({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00")});
    b.resize(800, b.heightForWidth(800));
    QCOMPARE(b.boxRect().left(), 12);
    QCOMPARE(b.boxColor().rgba(), QRgb(0xFF182533));
    // Standing beside an avatar now: the margin moves from 12 to 4 over 220 ms, easing out.
    b.setFields({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00"), .besideAvatar = true});
    // Still the old margin: the new fields only start the move, with no jump.
    QCOMPARE(b.boxRect().left(), 12);
    clock.advance(112);
    // 112 of 220 ms is just past half. A steady move would be at about 8 by now, so a value
    // between 4 and 8 shows the faster start of easing out.
    const int mid = b.boxRect().left();
    QVERIFY2(mid < 8 && mid > 4, qPrintable(QString::number(mid))); // past half-way: ease-out
    // Together 224 ms, a little more than the 220 the move takes, so it has surely ended.
    clock.advance(112);
    QCOMPARE(b.boxRect().left(), 4);
    QCOMPARE(b.body()->plainText(), QStringLiteral("hi"));
    // A change of theme moves the colour over too.
    KxTheme::instance()->setDark(false);
    // The switch of theme only starts the fade; the box still has its dark colour until time
    // passes.
    QCOMPARE(b.boxColor().rgba(), QRgb(0xFF182533));
    clock.advance(112);
    const QColor between = b.boxColor();
    QVERIFY(between.rgba() != 0xFF182533 && between.rgba() != 0xFFFFFFFF);
    clock.advance(112);
    QCOMPARE(b.boxColor().rgba(), QRgb(0xFFFFFFFF));
    // Own now: the other side, the own colour.
    b.setFields({.text = QStringLiteral("hi"), .time = QStringLiteral("1:00"), .mine = true});
    // Side and colour change in the same call and are both finished after this single step.
    clock.advance(224);
    QCOMPARE(b.boxRect().right() + 1, 800 - 12);
    QCOMPARE(b.boxColor().rgba(), QRgb(0xFFEEFFDE));
}

// Crosses six kinds of bubble with both themes and two widths, 24 rows in all. At 620 a box can
// reach its widest, while 300 forces narrower wrapping.
void KxViewsTest::widgetAndPainterLookAlike_data() {
    QTest::addColumn<bool>("dark");
    QTest::addColumn<int>("width");
    QTest::addColumn<KxBubbleLook>("look");
    const QString longText = QStringLiteral("这是一段会换行的消息文字，");
    const QList<std::pair<const char*, KxBubbleLook>> looks = {
        {"sender and owner tag", {.text = QStringLiteral("明天下午三点开会 💻"), .time = QStringLiteral("14:02"), .sender = QStringLiteral("韩梅梅"),
                                  .role = QStringLiteral("群主")}},
        {"mine, quote box, read", {.text = QStringLiteral("好的"), .time = QStringLiteral("14:03"), .mine = true, .quoteTitle = QStringLiteral("韩梅梅"),
                                   .quoteText = longText.repeated(4), .ticks = 2}},
        {"forwarded line, mention and link", {.text = QStringLiteral("@李雷 资料在 example.com/docs 里"), .time = QStringLiteral("14:05"),
                                              .quoteTitle = QStringLiteral("转发自 Ann"), .mentionRanges = {{0, 3}}, .mentionIds = {QStringLiteral("u1")}}},
        {"failed, wrapped", {.text = longText.repeated(6), .time = QStringLiteral("14:06"), .mine = true, .status = QStringLiteral("failed")}},
        {"edited with views, beside avatar", {.text = QStringLiteral("频道公告"), .time = QStringLiteral("09:00"), .besideAvatar = true, .edited = true,
                                              .views = QStringLiteral("1.2K")}},
        {"right to left, wrapped", {.text = QStringLiteral("שלום לכולם, נתראה מחר בבוקר ליד התחנה המרכזית של העיר"), .time = QStringLiteral("14:07"),
                                    .mine = true, .ticks = 2}},
    };
    for (const bool dark : {true, false})
        for (const int width : {620, 300})
            for (const auto& [name, look] : looks)
                QTest::addRow("%s, %s, %d", name, dark ? "dark" : "light", width) << dark << width << look;
}

// The kit's bubble widget and the painter a message list draws with give the same picture: one
// geometry and one set of painters, so a screen that mixes them cannot drift apart.
void KxViewsTest::widgetAndPainterLookAlike() {
    QFETCH(bool, dark);
    QFETCH(int, width);
    QFETCH(KxBubbleLook, look);
    KxTheme::instance()->setDark(dark);
    // Copied field by field because the two structs are separate types. A field added to the look
    // has to be added here as well, or the widget is built without it and the pictures differ.
    KxBubble widget({.text = look.text, .time = look.time, .mine = look.mine, .quoteTitle = look.quoteTitle, .quoteText = look.quoteText,
                     .sender = look.sender, .role = look.role, .ticks = look.ticks, .status = look.status, .besideAvatar = look.besideAvatar,
                     .edited = look.edited, .views = look.views, .mentionRanges = look.mentionRanges, .mentionIds = look.mentionIds});
    // The painter is told the theme, while the widget reads the shared one; both come from the
    // same data value.
    const KxBubblePainter painter(look, dark);
    const int height = widget.heightForWidth(width);
    // Widgets have whole heights and the painter fractional ones, so the widget rounds up: a
    // height of 41.5 would become 42, and nothing is cut off at the bottom.
    QCOMPARE(height, int(std::ceil(painter.heightFor(width))));
    widget.resize(width, height);
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));
    QCOMPARE(QRectF(widget.boxRect()), painter.geometryFor(width).box);
    const QImage shown = widget.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QImage painted(shown.size(), QImage::Format_ARGB32);
    // The corner lies outside the bubble's box in each look, so its pixel is the plain background.
    // The painter draws only the bubble and needs the same ground under it.
    painted.fill(shown.pixel(0, 0)); // the window behind both
    {
        QPainter p(&painted);
        painter.paint(p, width);
    }
    // Counts the differing pixels instead of stopping at the first, so a failure also tells how
    // large the difference is.
    int differing = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (shown.pixel(x, y) != painted.pixel(x, y)) ++differing;
    // Has to come before the final check, which leaves the function on failure. Each failing row
    // writes to the same two names, so the files show the last one.
    if (differing) {
        shown.save(QDir::temp().filePath(QStringLiteral("bubble_widget.png")));
        painted.save(QDir::temp().filePath(QStringLiteral("bubble_painter.png")));
    }
    QCOMPARE(differing, 0);
}

// Besides saving the pictures, this drives the menu and the dialog through opening, dismissal and
// the result their callers receive.
void KxViewsTest::grabsOfMenuAndDialog() {
    // A bubble, an avatar, a menu and a dialog in each theme, as a person would see them.
    FakeClock clock;
    for (const bool dark : {true, false}) {
        KxTheme::instance()->setDark(dark);
        auto* chat = new QWidget;
        auto* col = new QVBoxLayout(chat);
        col->setContentsMargins(0, 12, 0, 12);
        auto* row = new QHBoxLayout;
        row->setContentsMargins(12, 0, 0, 0);
        row->addWidget(new KxAvatar({.name = QStringLiteral("韩梅梅"), .radius = 18}), 0, Qt::AlignBottom);
        auto* other = new KxBubble({.text = QStringLiteral("周末一起去爬山吗？资料在 example.com/hike 里"), .time = QStringLiteral("10:24"),
                                    .sender = QStringLiteral("韩梅梅"), .role = L(QStringLiteral("群主")), .besideAvatar = true});
        // The stretch of 1 hands the bubble the width left over by the avatar.
        row->addWidget(other, 1);
        col->addLayout(row);
        auto* mine = new KxBubble({.text = QStringLiteral("好啊，几点出发？"), .time = QStringLiteral("10:25"), .mine = true,
                                   .quoteTitle = QStringLiteral("韩梅梅"), .quoteText = QStringLiteral("周末一起去爬山吗？"), .ticks = 2});
        col->addWidget(mine);
        col->addStretch();
        KxWallpaper window(chat);
        window.resize(640, 520);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QString theme = dark ? QStringLiteral("dark") : QStringLiteral("light");

        // boxRect() is in the bubble's own coordinates, and the menu is shown over the window, so
        // the corner is mapped across. The anchor is the visible box, not the full-width widget
        // around it.
        const QRect anchor(mine->mapTo(&window, mine->boxRect().topLeft()), mine->boxRect().size());
        // Each action closes the menu with its own number, which becomes the result for the
        // caller. Reply gives 0, a valid choice that has to remain distinct from no choice.
        QList<KxMenuAction> rows{{kxIcon(KxGlyph::Reply), L(QStringLiteral("回复")), [](KxMenuHost& m) { m.close(0); }},
                                 {kxIcon(KxGlyph::Copy), L(QStringLiteral("复制")), [](KxMenuHost& m) { m.close(1); }},
                                 {kxIcon(KxGlyph::Forward), L(QStringLiteral("转发")), [](KxMenuHost& m) { m.close(2); }},
                                 KxMenuAction::separator(),
                                 {kxIcon(KxGlyph::Delete), L(QStringLiteral("删除")), [](KxMenuHost& m) { m.close(3); }, true}};
        // Returns while the menu is still open and keeps the pending result in menu; the test goes
        // on to step the clock and press keys before it awaits it.
        auto menu = showAnchoredMenu<int>(&window, anchor, rows);
        clock.advance(200);
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("kxAnchoredCard"))->isVisible());
        saveGrab(&window, QStringLiteral("menu_") + theme);
        QTest::keyClick(window.findChild<QWidget*>(QStringLiteral("kxAnchoredMenu")), Qt::Key_Escape);
        // Escape yields an empty optional and not the 0 of the first action.
        QCOMPARE(QZ_AWAIT(std::move(menu)), std::optional<int>());
        // Lets the menu finish leaving, so that it does not show in the picture of the dialog.
        clock.advance(200);

        auto confirm = showKxConfirm(&window, L(QStringLiteral("删除后将清空聊天记录")), L(QStringLiteral("删除")), L(QStringLiteral("删除好友")),
                                     {.danger = true});
        clock.advance(200);
        auto* dialog = window.findChild<KxDialog*>();
        // A value of 1.0 means the dialog has come in completely, so the grab does not catch it
        // half faded.
        QVERIFY(dialog && dialog->shown() == 1.0);
        saveGrab(&window, QStringLiteral("dialog_") + theme);
        // The first button is the one that declines: the result awaited next is false.
        QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
        QCOMPARE(QZ_AWAIT(std::move(confirm)), false);
        clock.advance(200);
    }
    KxTheme::instance()->setDark(true);
}

// The class uses Q_OBJECT inside a .cpp file, so the generated moc code has to be included after
// it; without that the meta-object is undefined at link time.
QZ_TEST(KxViewsTest)

#include "kx_views_test.moc"
