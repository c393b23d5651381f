/*
 * Checks the kit's menus: one that hangs at an anchor, one in the centre, and a stage that shows a
 * message bubble between a header and its menu. The placement rules are plain functions tested on
 * numbers alone, while the other tests open real menus in an 800 x 600 window. There a test starts
 * a menu, advances the FakeClock past its opening animation, clicks a row or beside the card, and
 * awaits the task for the row's value or an empty optional. Rows close the menu with their value
 * first and then act.
 */
#include <QLabel>

#include <QPointingDevice>

#include "qz_test.h"
#include "kit/kx_style_gestures.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"

using namespace qz;
using qz::test::saveGrab;

namespace {

// Makes three rows that answer 0, 1 and 2, a divider, and a delete row that answers 99. The rows
// keep the log pointer, so the list has to outlive the menu; with null they just close it.
QList<KxMenuAction> numberedRows(QStringList* log = nullptr) {
    QList<KxMenuAction> rows;
    const QStringList labels{QStringLiteral("回复"), QStringLiteral("复制"), QStringLiteral("转发")};
    const QList<KxGlyph> glyphs{KxGlyph::Reply, KxGlyph::Copy, KxGlyph::Forward};
    for (int i = 0; i < labels.size(); ++i) {
        rows << KxMenuAction{kxIcon(glyphs[i]), labels[i], [i, log](KxMenuHost& m) {
                                 // The order matters to the tests: the menu gets its answer before
                                 // the row does its own work.
                                 m.close(i);
                                 if (log) *log << QStringLiteral("acted %1").arg(i);
                             }};
    }
    rows << KxMenuAction::separator();
    // The last member marks the row as dangerous, which centerMenuAnswersTheRow reads back.
    rows << KxMenuAction{kxIcon(KxGlyph::Delete), QStringLiteral("删除"), [](KxMenuHost& m) { m.close(99); }, true};
    return rows;
}

KxMenuRow* row(QWidget* w, const QString& label) {
    // Rows that are not visible are skipped, so a menu whose card is still hidden gives null even
    // though its rows already exist.
    for (KxMenuRow* r : w->findChildren<KxMenuRow*>())
        if (r->text() == label && r->isVisible()) return r;
    return nullptr;
}

// A click at a point of the window, delivered to the widget there (QTest hands widget clicks
// straight to the widget it is given).
void menuClickAt(QWidget* window, QPoint pos, Qt::MouseButton b = Qt::LeftButton) {
    QWidget* target = window->childAt(pos);
    if (!target) target = window;
    QTest::mouseClick(target, b, {}, target->mapFrom(window, pos));
}

} // namespace

class KxMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void init();
    void cleanup();

    void anchoredPlacement_data();
    void anchoredPlacement();
    void anchoredMenuAnswersTheRow();
    void anchoredMenuDismissed();
    void anchoredMenuNearEachEdge_data();
    void anchoredMenuNearEachEdge();
    void longPressAndRightClickOpenTheSameMenu();
    void centerMenuAnswersTheRow();
    void listRowsWithTitleAvatarAndCount();
    void countPills_data();
    void countPills();
    void rowsWithoutIconsKeepNoIconColumn_data();
    void rowsWithoutIconsKeepNoIconColumn();

    void stageLayout_data();
    void stageLayout();
    void stageTooTallScrolls();
    void stageAreaSpanningTheWindowIsTheWindow();
    void stageClosesAfterItsExitAnimation();
    void stageWithoutStageIsAnAnchoredMenu();

private:
    FakeClock* clock_ = nullptr;
    QWidget* window_ = nullptr;
};

void KxMenuTest::init() {
    // The clock comes before the window, so that every animation started in it runs on fake time.
    clock_ = new FakeClock;
    window_ = new QWidget;
    window_->resize(800, 600);
    // Dark mode is a property of the window, set before it is shown, so the pictures are dark
    // until a test turns it off.
    window_->setProperty(Kx::kDarkProperty, true);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
}

void KxMenuTest::cleanup() {
    // The window and its menus go before the clock that their animations run on.
    delete window_;
    delete clock_;
}

void KxMenuTest::anchoredPlacement_data() {
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QSize>("card");
    QTest::addColumn<QRect>("placed");
    // Centre beyond 55 %: right edges line up; at 50 %: left edges.
    QTest::newRow("right aligned") << QSize(800, 600) << QRect(460, 100, 40, 30) << QSize(240, 200) << QRect(260, 136, 240, 200);
    // The anchor's centre is 400 of 800, exactly 50 %, so the card starts at the anchor's left
    // edge. Its top is 100 + 30 + 6 = 136.
    QTest::newRow("left aligned") << QSize(800, 600) << QRect(380, 100, 40, 30) << QSize(240, 200) << QRect(380, 136, 240, 200);
    // Below, the card would reach 536 + 200 = 736, past the limit of 592. Above, it starts at 500
    // - 6 - 200 = 294.
    QTest::newRow("near the bottom goes above") << QSize(800, 600) << QRect(100, 500, 40, 30) << QSize(240, 200)
                                                << QRect(100, 294, 240, 200);
    // Below, the card would end at 336, past 292; above, it would start at 100 - 6 - 200 = -106.
    // The expected 8 is the upper position brought back to the margin; pulling up the lower one
    // would give 92.
    QTest::newRow("fits neither: pushed inside") << QSize(800, 300) << QRect(100, 100, 40, 30) << QSize(240, 200)
                                                 << QRect(100, 8, 240, 200);
    // The height is cut from 200 to 120, not to the 84 that 100 - 2 x 8 leaves. The card therefore
    // runs past the window's bottom edge while its top keeps the 8.
    QTest::newRow("window too short: 8 below the top") << QSize(800, 100) << QRect(100, 40, 40, 20) << QSize(240, 200)
                                                       << QRect(100, 8, 240, 120);
    // The centre is at 85 %, so right edges would line up at 190 - 220 = -30, which the left
    // margin turns into 8. The width is not cut, so the card ends at 228, beyond the 200 wide
    // window.
    QTest::newRow("narrow window: 8 from the left") << QSize(200, 600) << QRect(150, 100, 40, 30) << QSize(220, 100)
                                                    << QRect(8, 136, 220, 100);
    // The centre is at 90 %, so the right edges line up: 740 - 280 = 460. The card ends at 740,
    // short of the limit of 792.
    QTest::newRow("kept 8 from the right") << QSize(800, 600) << QRect(700, 100, 40, 30) << QSize(280, 100) << QRect(460, 136, 280, 100);
}

void KxMenuTest::anchoredPlacement() {
    QFETCH(QSize, window);
    QFETCH(QRect, anchor);
    QFETCH(QSize, card);
    QFETCH(QRect, placed);
    QCOMPARE(anchoredMenuRect(window, {}, anchor, card), placed);
}

void KxMenuTest::anchoredMenuAnswersTheRow() {
    QStringList log;
    auto task = showAnchoredMenu<int>(window_, QRect(500, 100, 60, 30), numberedRows(&log));
    auto* menu = window_->findChild<QWidget*>(QStringLiteral("kxAnchoredMenu"));
    QVERIFY(menu);
    QVERIFY(!row(window_, QStringLiteral("复制"))); // still fading in
    // The card is shown once the 160 ms fade has run; before that row() finds nothing to click.
    clock_->advance(160);
    KxMenuRow* copy = row(window_, QStringLiteral("复制"));
    QVERIFY(copy);
    // The card's right edge lines up with the anchor's (its centre is beyond 55 %).
    QCOMPARE(copy->mapTo(window_, QPoint(copy->width(), 0)).x(), 560);
    saveGrab(window_, QStringLiteral("menu_anchored"));
    QTest::mouseClick(copy, Qt::LeftButton);
    // The row closed the menu first, then acted.
    QCOMPARE(log, QStringList{QStringLiteral("acted 1")});
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(1));
    // The exit takes clock time too, and the deletion after it may need the event loop, hence the
    // retrying check on the next line.
    clock_->advance(200);
    QTRY_VERIFY(!window_->findChild<QWidget*>(QStringLiteral("kxAnchoredMenu")));
}

void KxMenuTest::anchoredMenuDismissed() {
    auto task = showAnchoredMenu<int>(window_, QRect(100, 100, 60, 30), numberedRows());
    clock_->advance(200);
    menuClickAt(window_, QPoint(5, 5));
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>());
    auto esc = showAnchoredMenu<int>(window_, QRect(100, 100, 60, 30), numberedRows());
    clock_->advance(200);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The menu dismissed above may still be in the window, so the last one found is taken as the
    // new one.
    QApplication::sendEvent(window_->findChildren<QWidget*>(QStringLiteral("kxAnchoredMenu")).last(), &escape);
    QCOMPARE(QZ_AWAIT(std::move(esc)), std::optional<int>());
}

// The test reads the start and the end of the side text separately. A new row has to begin with
// "below" or "above" and finish with one of the four endings used here, or its horizontal check is
// left out.
void KxMenuTest::anchoredMenuNearEachEdge_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<QString>("side");   // where the card must stand against the anchor
    // Window 800x600; the card of the five rows is 220 wide and 6 + 4 x 44 + 1 + 6 high.
    QTest::newRow("top left") << QRect(4, 4, 60, 30) << "below, left edges";
    QTest::newRow("top right") << QRect(736, 4, 60, 30) << "below, right edges";
    QTest::newRow("bottom left") << QRect(4, 566, 60, 30) << "above, left edges";
    QTest::newRow("bottom right") << QRect(736, 566, 60, 30) << "above, right edges";
    QTest::newRow("left middle") << QRect(0, 280, 20, 30) << "below, kept 8 from the left";
    // The anchor reaches the window's edge at 800, so the card is moved back to end at 792, 8
    // further left than the anchor.
    QTest::newRow("right middle") << QRect(790, 280, 10, 30) << "below, kept 8 from the right";
}

void KxMenuTest::anchoredMenuNearEachEdge() {
    QFETCH(QRect, anchor);
    QFETCH(QString, side);
    auto task = showAnchoredMenu<int>(window_, anchor, numberedRows());
    clock_->advance(160);
    auto* card = window_->findChild<QWidget*>(QStringLiteral("kxAnchoredCard"));
    QVERIFY(card && card->isVisible());
    const QRect r = card->geometry();
    QCOMPARE(r.width(), 220);
    // That is 189. For the bottom anchors at y 566 the card ends at 560 and starts at 371.
    QCOMPARE(r.height(), 6 + 4 * 44 + 1 + 6);
    // Always inside the window with 8 to spare.
    QVERIFY(r.left() >= 8 && r.right() + 1 <= 800 - 8);
    // QRect::bottom() is the last row of pixels inside, so 1 is added wherever the edge itself is
    // meant.
    QVERIFY(r.top() >= 8 && r.bottom() + 1 <= 600 - 8);
    if (side.startsWith(u"below")) QCOMPARE(r.top(), anchor.bottom() + 1 + 6);
    else QCOMPARE(r.bottom() + 1, anchor.top() - 6);
    // The anchors at x 4 are closer to the window's edge than the margin allows, so the card
    // starts at 8 instead of 4.
    if (side.endsWith(u"left edges")) QCOMPARE(r.left(), std::max(8, anchor.left()));
    // The right hand anchors end at 736 + 60 = 796, which the margin reduces to 792.
    if (side.endsWith(u"right edges")) QCOMPARE(r.right() + 1, std::min(792, anchor.right() + 1));
    if (side.endsWith(u"from the left")) QCOMPARE(r.left(), 8);
    if (side.endsWith(u"from the right")) QCOMPARE(r.right() + 1, 792);
    // Its rows answer real clicks there.
    QTest::mouseClick(row(window_, QStringLiteral("转发")), Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(2));
}

void KxMenuTest::longPressAndRightClickOpenTheSameMenu() {
    // A list row opens its menu at the press point, by a right click or a held finger.
    auto* rowLabel = new QLabel(QStringLiteral("李雷"));
    QList<QPointF> openedAt;
    // The callback keeps a guarded pointer, which turns null if the window is deleted.
    QPointer<QWidget> host(window_);
    auto* press = new QzLongPress(rowLabel,
                                  {.onLongPressStart =
                                       [&, host](QPointF global) {
                                           openedAt << global;
                                           const QPoint p = host->mapFromGlobal(global.toPoint());
                                           // The press point becomes a 1 x 1 anchor. The returned
                                           // task is dropped, since this test looks at the rows on
                                           // show and not at an answer.
                                           showAnchoredMenu<int>(host, QRect(p, QSize(1, 1)), numberedRows());
                                       }},
                                  window_);
    press->setGeometry(0, 100, 800, 56);
    press->show();
    // Lists the captions on show. Rows of a menu that is hidden are left out, so an empty list
    // means that no menu is open.
    const auto menuRows = [&] {
        QStringList labels;
        for (KxMenuRow* r : window_->findChildren<KxMenuRow*>())
            if (r->isVisible()) labels << r->text();
        return labels;
    };
    QTest::mouseClick(rowLabel, Qt::RightButton, {}, QPoint(200, 20));
    clock_->advance(160);
    const QStringList byClick = menuRows();
    // Five entries but four rows, because the divider is not a KxMenuRow.
    QCOMPARE(byClick.size(), 4);
    // The click was at (200, 20) in a row that starts at y 100, so at 120 in the window; the card
    // begins 1 + 6 below that. 200 of 800 is left of the 55 % mark, so it starts at the pointer.
    QCOMPARE(window_->findChild<QWidget*>(QStringLiteral("kxAnchoredCard"))->geometry().topLeft(), QPoint(200, 120 + 1 + 6));
    menuClickAt(window_, QPoint(700, 500)); // dismiss
    clock_->advance(200);
    QTRY_VERIFY(menuRows().isEmpty());

    static QPointingDevice* touch = QTest::createTouchDevice();
    // The same window point as the right click, so the two ways of opening can be compared
    // exactly.
    QTest::touchEvent(window_, touch).press(0, QPoint(200, 120), window_);
    // Holding for 400 ms opens the menu while the finger is still down; the release that follows
    // must not close it again.
    clock_->advance(400);
    QTest::touchEvent(window_, touch).release(0, QPoint(200, 120), window_);
    clock_->advance(160);
    QCOMPARE(menuRows(), byClick);
    QCOMPARE(openedAt.size(), 2);
    QCOMPARE(openedAt[0].toPoint(), openedAt[1].toPoint());
}

void KxMenuTest::centerMenuAnswersTheRow() {
    auto task = showCenterMenu<int>(window_, numberedRows());
    // No clock time has passed, so the rows of the centre menu are visible from the start, unlike
    // those of the anchored one.
    KxMenuRow* del = row(window_, QStringLiteral("删除"));
    QVERIFY(del);
    QVERIFY(del->action().danger);
    saveGrab(window_, QStringLiteral("menu_center"));
    QTest::mouseClick(del, Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(99));
    auto dismissed = showCenterMenu<int>(window_, numberedRows());
    menuClickAt(window_, QPoint(5, 5));
    QCOMPARE(QZ_AWAIT(std::move(dismissed)), std::optional<int>());
}

void KxMenuTest::listRowsWithTitleAvatarAndCount() {
    // A menu of a title, a note, rows that lead with an avatar (one active, one with a count) and
    // an ordinary icon row under a spaced divider.
    QStringList log;
    QList<KxMenuAction> rows{KxMenuAction::title(QStringLiteral("最近会话")), KxMenuAction::note(QStringLiteral("还没有会话"))};
    // One row is active with no count and the other has a count of 100, so the two states can be
    // told apart below.
    for (const auto& [name, count, active] : {std::tuple{QStringLiteral("李雷"), 0, true}, std::tuple{QStringLiteral("韩梅梅"), 100, false}}) {
        KxMenuAction a;
        a.label = name;
        a.count = count;
        a.active = active;
        // The row is given a function that makes the avatar, not a finished widget. The name is
        // captured with an initialiser because a structured binding can't be captured by itself
        // before C++20.
        a.leading = [name = name] { return new KxAvatar({name, 16, {}}); };
        a.onTap = [&log, name = name](KxMenuHost& m) {
            m.close(name);
            log << name;
        };
        rows << a;
    }
    rows << KxMenuAction::separator(9) << KxMenuAction{kxIcon(KxGlyph::Forward), QStringLiteral("全部聊天"), [](KxMenuHost& m) { m.close(QStringLiteral("all")); }};
    auto task = showAnchoredMenu<QString>(window_, QRect(100, 100, 60, 30), rows);
    clock_->advance(160);
    auto* card = window_->findChild<QWidget*>(QStringLiteral("kxAnchoredCard"));
    QVERIFY(card && card->isVisible());

    auto* title = card->findChild<KxMenuLine*>(QStringLiteral("kxMenuTitle"));
    auto* note = card->findChild<KxMenuLine*>(QStringLiteral("kxMenuNote"));
    QVERIFY(title && note);
    QCOMPARE(title->text(), QStringLiteral("最近会话"));
    QVERIFY(title->isTitle() && !note->isTitle());
    // The title is not a button, so neither a tap nor the keyboard can choose it.
    QVERIFY(!qobject_cast<QAbstractButton*>(title));
    // Title on top of the list, 6 below the card's edge; the note under it.
    QCOMPARE(title->mapTo(card, QPoint(0, 0)).y(), 6);
    QCOMPARE(note->mapTo(card, QPoint(0, 0)).y(), 6 + title->height());

    KxMenuRow* lei = row(window_, QStringLiteral("李雷"));
    KxMenuRow* han = row(window_, QStringLiteral("韩梅梅"));
    QVERIFY(lei && han);
    // The avatar leads, 12 in and centred in a 44 high row.
    auto* avatar = qobject_cast<KxAvatar*>(han->leadingView());
    QVERIFY(avatar);
    // An avatar of size 16 is 32 across, and (44 - 32) / 2 = 6 centres it in the row.
    QCOMPARE(avatar->geometry(), QRect(12, 6, 32, 32));
    QCOMPARE(han->height(), 44);
    // A count of 0 makes no pill.
    QVERIFY(lei->countRect().isEmpty());
    // The count pill ends 12 from the right edge; 100 reads "99+".
    const QRectF pill = han->countRect();
    // QRectF::right() is the true edge, unlike that of QRect, so nothing is added here.
    QCOMPARE(pill.right(), qreal(han->width() - 12));
    QCOMPARE(pill.height(), 20.0);
    // The width is the one kxCountSize gives for the same count, so the row draws its pill at the
    // size that function promises.
    QCOMPARE(pill.width(), kxCountSize(100, false).width());
    // The divider stands in a 9 high space.
    QCOMPARE(row(window_, QStringLiteral("全部聊天"))->mapTo(card, QPoint(0, 0)).y() - (han->mapTo(card, QPoint(0, 0)).y() + 44), 9);

    // A tap on the title does nothing; a tap on a row closes the menu with its value.
    QTest::mouseClick(title, Qt::LeftButton);
    QVERIFY(card->isVisible());
    saveGrab(window_, QStringLiteral("menu_list_dark"));
    // The menu stays open while the theme changes, so the second picture shows the same card in
    // light colours.
    window_->setProperty(Kx::kDarkProperty, false);
    window_->update();
    saveGrab(window_, QStringLiteral("menu_list_light"));
    QTest::mouseClick(han, Qt::LeftButton);
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<QString>(QStringLiteral("韩梅梅")));
    // One entry shows that the earlier tap on the title ran no row's action.
    QCOMPARE(log, QStringList{QStringLiteral("韩梅梅")});
}

void KxMenuTest::rowsWithoutIconsKeepNoIconColumn_data() {
    QTest::addColumn<bool>("icon");
    QTest::newRow("with icon") << true;
    QTest::newRow("without icon") << false;
}

// Where the first ink of a row is drawn: the icon, or the label itself when there is no icon (not
// after a blank column kept for one).
void KxMenuTest::rowsWithoutIconsKeepNoIconColumn() {
    QFETCH(bool, icon);
    KxMenuAction a{icon ? kxIcon(KxGlyph::Copy) : QIcon(), QStringLiteral("添加好友"), [](KxMenuHost&) {}};
    // The row stands alone with no menu behind it. It is just measured and drawn here, and not
    // clicked.
    KxMenuRow r(a, nullptr);
    r.resize(240, 44);
    QImage img(r.size(), QImage::Format_ARGB32);
    // The image is filled with the row's own surface colour, so that whatever differs from it
    // later is ink.
    const QColor ground = Kx::surface(&r);
    img.fill(ground);
    // DrawChildren alone leaves out the window background, which keeps the filled ground as it is.
    r.render(&img, {}, {}, QWidget::DrawChildren);
    int first = -1;
    // Goes column by column from the left, so the first hit is the leftmost ink. The break leaves
    // the inner loop, and the test on "first" ends the outer one. A grey difference above 80
    // passes over faint edge pixels.
    for (int x = 0; x < img.width() && first < 0; ++x)
        for (int y = 0; y < img.height(); ++y)
            if (std::abs(qGray(img.pixel(x, y)) - qGray(ground.rgb())) > 80) {
                first = x;
                break;
            }
    // Both rows must start within a few pixels of 14. A label placed after an empty icon column
    // would begin near 14 + 20 + 14 = 48 and fail.
    QVERIFY2(first >= 12 && first <= 20, qPrintable(QString::number(first)));
    // The sum is two side paddings of 14, an icon of 20, a gap of 14 and the label, so 62 plus the
    // label's width. A row with an icon is at least that wide, and one without must be narrower.
    QCOMPARE(r.sizeHint().width() < 2 * 14 + 20 + 14 + QFontMetrics(Kx::font(16, 500)).horizontalAdvance(a.label), !icon);
}

// 99 is the last count written out; from 100 on the text stays "99+", which also limits how wide a
// pill can get.
void KxMenuTest::countPills_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("text");
    QTest::newRow("one") << 1 << "1";
    QTest::newRow("99") << 99 << "99";
    QTest::newRow("100") << 100 << "99+";
    QTest::newRow("huge") << 123456 << "99+";
}

void KxMenuTest::countPills() {
    QFETCH(int, count);
    QFETCH(QString, text);
    QCOMPARE(kxCountText(count), text);
    // Pills are at least as wide as high: 20 (17 compact).
    QVERIFY(kxCountSize(count, false).width() >= 20);
    // The compact pill has a fixed height of 17, and its width may not fall below that.
    QCOMPARE(kxCountSize(count, true).height(), 17.0);
    QVERIFY(kxCountSize(count, true).width() >= 17);
}

void KxMenuTest::stageLayout_data() {
    QTest::addColumn<QRect>("anchor");
    QTest::addColumn<bool>("mine");
    QTest::addColumn<bool>("centred");
    QTest::addColumn<QRectF>("bubble");
    QTest::addColumn<QRectF>("header");
    QTest::addColumn<QRectF>("menu");
    // Window 800x600, pane x 300..800, header 200x40, menu 250x200, inset 12.
    // Top limit 8, bottom limit 592.
    QTest::newRow("in the middle stays") << QRect(320, 200, 300, 60) << false << false << QRectF(320, 200, 300, 60)
                                         << QRectF(332, 152, 200, 40) << QRectF(332, 268, 250, 200);
    // The header needs 8 + 40 and a gap of 8, so the bubble moves down from 10 to 56, and the menu
    // follows at 56 + 60 + 8 = 124.
    QTest::newRow("near the top moves down") << QRect(320, 10, 300, 60) << false << false << QRectF(320, 56, 300, 60)
                                             << QRectF(332, 8, 200, 40) << QRectF(332, 124, 250, 200);
    // The menu has to end at 592, so it starts at 392. The bubble then stands at 392 - 8 - 60 =
    // 324 and the header at 324 - 8 - 40 = 276.
    QTest::newRow("near the bottom moves up") << QRect(320, 500, 300, 60) << false << false << QRectF(320, 324, 300, 60)
                                              << QRectF(332, 276, 200, 40) << QRectF(332, 392, 250, 200);
    // The bubble's right edge less the inset is 780 - 12 = 768. The header starts at 768 - 200 =
    // 568 and the menu at 768 - 250 = 518.
    QTest::newRow("mine lines up right") << QRect(480, 200, 300, 60) << true << false << QRectF(480, 200, 300, 60)
                                         << QRectF(568, 152, 200, 40) << QRectF(518, 268, 250, 200);
    // The bubble's middle is 550, so the header starts at 450 and the menu at 425; the inset plays
    // no part.
    QTest::newRow("centred") << QRect(400, 200, 300, 30) << false << true << QRectF(400, 200, 300, 30) << QRectF(450, 152, 200, 40)
                             << QRectF(425, 238, 250, 200);
    // Lining up right would put the header at 398 - 200 = 198, outside the pane. Header and menu
    // are moved to 300 + 8 = 308, while the bubble keeps its own place.
    QTest::newRow("kept inside the pane") << QRect(310, 200, 100, 60) << true << false << QRectF(310, 200, 100, 60)
                                          << QRectF(308, 152, 200, 40) << QRectF(308, 268, 250, 200);
}

void KxMenuTest::stageLayout() {
    QFETCH(QRect, anchor);
    QFETCH(bool, mine);
    QFETCH(bool, centred);
    QFETCH(QRectF, bubble);
    QFETCH(QRectF, header);
    QFETCH(QRectF, menu);
    StageInput in;
    in.window = QRect(0, 0, 800, 600);
    in.area = QRect(300, 0, 500, 600);
    in.anchor = anchor;
    in.mine = mine;
    in.centred = centred;
    in.header = QSize(200, 40);
    in.menu = QSize(250, 200);
    // The second argument is how far the opening has come: 0 is the bubble's old place and 1 the
    // final layout.
    const StageLayout start = layoutMessageStage(in, 0);
    QCOMPARE(start.bubble.topLeft(), QPointF(anchor.topLeft())); // the bubble starts where it stood
    const StageLayout l = layoutMessageStage(in, 1);
    QVERIFY(l.fits);
    QCOMPARE(l.area, QRect(300, 0, 500, 600));
    QCOMPARE(l.bubble, bubble);
    QCOMPARE(l.header, header);
    QCOMPARE(l.menu, menu);
}

void KxMenuTest::stageTooTallScrolls() {
    StageInput in;
    in.window = QRect(0, 0, 800, 600);
    // Header, bubble and menu with two gaps of 8 need 40 + 8 + 500 + 8 + 200 = 756, more than the
    // 584 between the limits. No area is given, so the layout uses the whole window.
    in.anchor = QRect(20, 100, 400, 500);
    in.header = QSize(200, 40);
    in.menu = QSize(250, 200);
    const StageLayout start = layoutMessageStage(in, 0);
    QVERIFY(!start.fits);
    QCOMPARE(start.bubble.top(), 100.0);
    const StageLayout l = layoutMessageStage(in, 1);
    // 600 less 8 at the top and 8 at the bottom leaves 584.
    QCOMPARE(l.scrollViewport, QRect(0, 8, 800, 584));
    // Scrolled to the end: the menu's bottom is at the bottom limit, the bubble's top cut off.
    QCOMPARE(l.menu.bottom(), 592.0);
    QVERIFY(l.bubble.top() < l.topLimit);
    // The header keeps its place at the top limit although the bubble's top has moved out of view.
    QCOMPARE(l.header.top(), 8.0);
    QCOMPARE(l.columnShift, 0.0);
}

void KxMenuTest::stageAreaSpanningTheWindowIsTheWindow() {
    // An area within 1 px of the window on both sides counts as full width, and the answer is then
    // the whole window, top and bottom included, not the 500 high area.
    QCOMPARE(stageArea(QRect(0, 0, 800, 600), QRect(1, 50, 798, 500)), QRect(0, 0, 800, 600));
    QCOMPARE(stageArea(QRect(0, 0, 800, 600), QRect(300, 0, 500, 600)), QRect(300, 0, 500, 600));
    QCOMPARE(stageArea(QRect(0, 0, 800, 600), std::nullopt), QRect(0, 0, 800, 600));
}

void KxMenuTest::stageClosesAfterItsExitAnimation() {
    // A chat list at the left and a conversation pane at the right.
    auto* list = new QWidget(window_);
    list->setGeometry(0, 0, 300, 600);
    list->setStyleSheet(QStringLiteral("background: #2B5278"));
    auto* pane = new KxWallpaper(nullptr, window_);
    pane->setGeometry(300, 0, 500, 600);
    list->show();
    pane->show();
    auto* shown = new KxBubble({.text = QStringLiteral("周末一起去爬山吗？"), .time = QStringLiteral("10:24"), .mine = true, .ticks = 2},
                               pane);
    // The bubble gets the height it needs at the pane's width, so the anchor taken from it below
    // has its real size.
    shown->setGeometry(0, 250, 500, shown->heightForWidth(500));
    shown->show();
    // The anchor is the pressed row; the inset reaches from its edge to the bubble's.
    const QRect box = QRect(shown->mapTo(window_, QPoint(0, 0)), shown->size());

    QStringList log;
    MessagePeek peek;
    peek.anchor = box;
    // The stage gets a bubble of its own with the same content; the one in the conversation stays
    // where it is.
    peek.bubble = new KxBubble({.text = QStringLiteral("周末一起去爬山吗？"), .time = QStringLiteral("10:24"), .mine = true, .ticks = 2});
    peek.mine = true;
    peek.stage = true;
    peek.area = QRect(300, 0, 500, 600);
    peek.onOpen = [&] { log << "open"; };
    peek.onClose = [&] { log << "close"; };
    auto* header = new QLabel(QStringLiteral("👍 ❤️ 😂 😮 😢"));
    header->setFont(Kx::font(22));
    auto task = showMessageMenu<int>(window_, numberedRows(&log), peek, header);
    // The open callback has run by the time the call returns, before any clock time passes.
    QCOMPARE(log, QStringList{"open"});
    // The opening takes 220 ms, after which the menu stands in its final place, 12 in from the
    // right edge of the 500 wide row: at 788.
    clock_->advance(220);
    KxMenuRow* fwd = row(window_, QStringLiteral("转发"));
    QVERIFY(fwd);
    // The menu lines up with the bubble's right edge, less the inset.
    QCOMPARE(fwd->parentWidget()->mapTo(window_, QPoint(fwd->parentWidget()->width(), 0)).x(), box.right() + 1 - 12);
    saveGrab(window_, QStringLiteral("message_stage"));
    QTest::mouseClick(fwd, Qt::LeftButton);
    QCOMPARE(log, (QStringList{"open", "acted 2"})); // the row closed the stage, then acted
    // At 100 of 220 ms the exit is still running, so the close callback must not have come yet,
    // although the row has already acted.
    clock_->advance(100);
    QVERIFY(!log.contains(QStringLiteral("close")));
    clock_->advance(120);
    QTRY_COMPARE(log.last(), QStringLiteral("close"));
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(2));

    // A tap on the blurred backdrop closes it with none, also only after the animation.
    MessagePeek again = peek;
    // The earlier bubble was handed to the first stage, so the copied settings must not pass the
    // same pointer on a second time.
    again.bubble = nullptr;
    auto dismissed = showMessageMenu<int>(window_, numberedRows(), again);
    clock_->advance(220);
    // y 5 lies above the top limit of 8, so the tap can't land on the header or the menu.
    menuClickAt(window_, QPoint(400, 5));
    clock_->advance(220);
    QCOMPARE(QZ_AWAIT(std::move(dismissed)), std::optional<int>());
}

void KxMenuTest::stageWithoutStageIsAnAnchoredMenu() {
    // The stage flag is left at its default here, and that alone sends the call to an anchored
    // menu at the same anchor.
    MessagePeek peek;
    peek.anchor = QRect(100, 100, 200, 40);
    auto task = showMessageMenu<int>(window_, numberedRows(), peek);
    QVERIFY(window_->findChild<QWidget*>(QStringLiteral("kxAnchoredMenu")));
    QVERIFY(!window_->findChild<QWidget*>(QStringLiteral("kxMessageStage")));
    clock_->advance(160);
    QTest::mouseClick(row(window_, QStringLiteral("回复")), Qt::LeftButton);
    // The first row answers 0, which must arrive as a value and not be taken for an empty answer.
    QCOMPARE(QZ_AWAIT(std::move(task)), std::optional<int>(0));
}

QZ_TEST(KxMenuTest)

#include "kx_menu_test.moc"
