/*
 * Shows emoji in a scrolling tab bar above a scrolling grid and reports the glyph that is tapped.
 * Tab 0 is the recent page and tab n is entry n - 1 of the emoji table. tabRects_ holds unscrolled
 * positions, while tabRect and cellRect apply the scroll offsets; painting and hit testing rely on
 * the same geometry. A press remembers its target and the release acts if it is still on it.
 * layoutTabs must run again whenever the labels change.
 */
#include "emoji_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "chat/emoji_text.h"
#include "server/local_store.h"
#include "kit/kx_style.h"
#include "base/l10n.h"

namespace qz {

namespace {
constexpr int kTabPad = 14;
constexpr qreal kGlyphPx = 24;
constexpr int kIndicator = 2;

QFont glyphFont() {
    QFont f;
    f.setFamilies(emojiFamilies());
    f.setPixelSize(int(kGlyphPx));
    return f;
}
} // namespace

EmojiPanel::EmojiPanel(std::function<void(const QString&)> onPick, QWidget* parent)
    : QWidget(parent), onPick_(std::move(onPick)), shown_(recentEmojiMemory()) {
    setObjectName(QStringLiteral("EmojiPanel"));
    setFocusPolicy(Qt::NoFocus);
    // One offset per tab, so each page keeps its own scroll position when the user switches away
    // and back.
    for (int i = 0; i < tabCount(); ++i) scroll_ << 0;
    // The stored list answers once; a pick made before it came wins.
    const QStringList stored = LocalStore::readRecentEmoji();
    if (!picked_) {
        recentEmojiMemory() = stored;
        shown_ = stored;
    }
    // Labels change width with the language, so their positions are computed anew before the
    // repaint.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        layoutTabs();
        update();
    });
    layoutTabs();
}

int EmojiPanel::tabCount() const { return int(emojiTable().size()) + 1; }

QString EmojiPanel::tabLabel(int tab) const {
    if (tab == 0) return L(QStringLiteral("常用"));
    return L(emojiTable().value(tab - 1).first);
}

QStringList EmojiPanel::glyphs(int tab) const {
    // With no recent glyphs the page shows the default ones instead of staying empty.
    if (tab == 0) return shown_.isEmpty() ? defaultRecentEmoji() : shown_;
    return emojiTable().value(tab - 1).second;
}

void EmojiPanel::setCurrentTab(int tab) {
    tab = std::clamp(tab, 0, tabCount() - 1);
    if (tab == tab_) return;
    tab_ = tab;
    // The chosen tab comes into view.
    const QRect r = tabRects_.value(tab);
    // With a 400 px panel and no scroll, a tab whose right edge is at 450 sets the offset to 450 -
    // 400 + 14 = 64, which leaves a little room after it.
    if (r.left() - tabScroll_ < 0) tabScroll_ = r.left();
    else if (r.right() - tabScroll_ > width()) tabScroll_ = r.right() - width() + kTabPad;
    update();
}

void EmojiPanel::layoutTabs() {
    tabRects_.clear();
    // The font must match the one paintEvent sets for the tabs, or the labels won't fit the widths
    // measured here.
    const QFontMetrics fm(Kx::font(14, 500));
    int x = 0;
    for (int i = 0; i < tabCount(); ++i) {
        const int w = fm.horizontalAdvance(tabLabel(i)) + 2 * kTabPad;
        tabRects_ << QRect(x, 0, w, kTabBarHeight);
        x += w;
    }
}

QRect EmojiPanel::tabRect(int tab) const { return tabRects_.value(tab).translated(-tabScroll_, 0); }

QRect EmojiPanel::cellRect(int index) const {
    const int c = cellSize();
    // With 50 px cells and an offset of 30, index 10 is column 2 of row 1, at x = 100 and y = 40 +
    // 50 - 30 = 60.
    return QRect((index % kColumns) * c, kTabBarHeight + (index / kColumns) * c - scroll_.value(tab_), c, c);
}

int EmojiPanel::maxScroll(int tab) const {
    // Rounds up so that a part-filled last row counts: 50 glyphs make 7 rows, and with 50 px cells
    // in a 220 px panel the limit is 350 - 180 = 170.
    const int rows = (int(glyphs(tab).size()) + kColumns - 1) / kColumns;
    return std::max(0, rows * cellSize() - pageHeight());
}

int EmojiPanel::tabAt(const QPoint& pos) const {
    if (pos.y() < 0 || pos.y() >= kTabBarHeight) return -1;
    for (int i = 0; i < tabCount(); ++i)
        if (tabRect(i).contains(pos)) return i;
    return -1;
}

int EmojiPanel::cellAt(const QPoint& pos) const {
    // Cells stop growing at kMaxCell, so a wide panel has an empty strip on the right. Without the
    // x check, a tap there would count as a cell of a later row.
    if (pos.y() < kTabBarHeight || pos.x() < 0 || pos.x() >= cellSize() * kColumns) return -1;
    const int c = cellSize();
    const int index = ((pos.y() - kTabBarHeight + scroll_.value(tab_)) / c) * kColumns + pos.x() / c;
    return index < glyphs(tab_).size() ? index : -1;
}

// Leaves shown_ alone, so the cells of an open recent page don't move between two taps.
void EmojiPanel::pick(const QString& glyph) {
    if (onPick_) onPick_(glyph);
    picked_ = true;
    rememberPickedEmoji(glyph);
}

void EmojiPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    // Tabs.
    p.setFont(Kx::font(14, 500));
    for (int i = 0; i < tabCount(); ++i) {
        const QRect r = tabRect(i);
        if (r.right() < 0 || r.left() > width()) continue;
        const bool on = i == tab_;
        p.setPen(on ? Kx::accent() : Kx::sub(this));
        p.drawText(r, Qt::AlignCenter, tabLabel(i));
        if (on) p.fillRect(QRect(r.left() + kTabPad / 2, r.bottom() - kIndicator + 1, r.width() - kTabPad, kIndicator), Kx::accent());
    }
    // The page.
    p.setClipRect(QRect(0, kTabBarHeight, width(), pageHeight()));
    p.setFont(glyphFont());
    p.setPen(Kx::ink(this));
    const QStringList list = glyphs(tab_);
    for (int i = 0; i < list.size(); ++i) {
        const QRect r = cellRect(i);
        if (r.bottom() < kTabBarHeight || r.top() > height()) continue;
        if (i == pressedCell_) p.fillRect(r, Kx::hover(this));
        p.drawText(r, Qt::AlignCenter, list[i]);
    }
}

void EmojiPanel::mousePressEvent(QMouseEvent* e) {
    pressedTab_ = tabAt(e->position().toPoint());
    pressedCell_ = cellAt(e->position().toPoint());
    update();
    e->accept();
}

void EmojiPanel::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    const int tab = tabAt(pos);
    const int cell = cellAt(pos);
    const int pressedTab = pressedTab_;
    const int pressedCell = pressedCell_;
    // Cleared before acting, because the pick callback can run other code. The tests for >= 0
    // below keep two misses, both -1, from counting as a match.
    pressedTab_ = pressedCell_ = -1;
    update();
    e->accept();
    if (tab >= 0 && tab == pressedTab) setCurrentTab(tab);
    else if (cell >= 0 && cell == pressedCell) pick(glyphs(tab_)[cell]);
}

void EmojiPanel::wheelEvent(QWheelEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Vertical movement wins and horizontal movement is the fallback. A delta of 120 scrolls by 60
    // px, towards the start when positive.
    const int step = e->angleDelta().y() != 0 ? e->angleDelta().y() : e->angleDelta().x();
    if (pos.y() < kTabBarHeight) {
        const int widest = tabRects_.isEmpty() ? 0 : tabRects_.last().right();
        tabScroll_ = std::clamp(tabScroll_ - step / 2, 0, std::max(0, widest - width()));
    } else {
        scroll_[tab_] = std::clamp(scroll_[tab_] - step / 2, 0, maxScroll(tab_));
    }
    update();
    e->accept();
}

void EmojiPanel::resizeEvent(QResizeEvent*) {
    // The panel's size decides both the cell size and the page height, so the limit of every page
    // may have dropped, not just that of the current one.
    for (int i = 0; i < scroll_.size(); ++i) scroll_[i] = std::clamp(scroll_[i], 0, maxScroll(i));
}

} // namespace qz
