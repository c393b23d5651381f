// The painted chat list: only the rows on screen are laid out and painted, their texts measured
// once per width; hover, the swipe of each row and the one open row are state keyed by the chat.

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "base/person_color.h"
#include "front/chat_list_rows.h"
#include "front/home_core.h"
#include "front/navigation.h"
#include "clock.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "kit/stamped_text.h"
#include "list_paint.h"
#include "list_pane.h"

namespace qz {

namespace {

// The disc starts at 9 and is 54 wide, so it ends at 63 and leaves 11 pixels before the text at
// 74.
constexpr qreal kAvatarRadius = 27;
constexpr qreal kTextLeft = 74;
constexpr qreal kTapSlop = 8;
constexpr qreal kCloseLayer = 24;
constexpr qreal kPullToRefresh = 90;
constexpr QRgb kRead = 0xFF5EB5F7;
constexpr QRgb kMuteButton = 0xFF8E8E93;
constexpr int kSpringTickMs = 16;
constexpr int kDotsMs = 420;
// The spring every glide runs on.
constexpr qreal kMass = 0.42;
// With mass 0.42 and stiffness 280, critical damping is 2 * sqrt(117.6), about 21.7. The damping
// of 21 lies just below it, so a row settles fast with hardly any overshoot. Changing one of the
// three values shifts this balance.
constexpr qreal kStiffness = 280;
constexpr qreal kDamping = 21;

// paintRow() accepts the indexes 0 to 6 for this list, so its bound has to change together with
// the number of colours.
const QList<QRgb>& indexColors() {
    static const QList<QRgb> c = {0xFFE17076, 0xFFFAA774, 0xFFA695E7, 0xFF7BC862, 0xFF6EC9CB, 0xFF65AADD, 0xFFEE7AAE};
    return c;
}

QTextCharFormat formatOf(const QFont& f) {
    QTextCharFormat fmt;
    fmt.setFont(f);
    return fmt;
}

} // namespace

// Texts of one row laid out at one width.
struct ChatListView::Texts {
    // No real width is -1, so a fresh entry fails the comparison in textsOf() and is laid out on
    // first use.
    int width = -1;
    QString title;
    QString line;   // the preview or the draft as shown
    bool draft = false;
    std::unique_ptr<KxTextLayout> titleLayout;
    std::unique_ptr<KxTextLayout> lineLayout;
    qreal rightWidth = 0;
};

// One row's slide to the left and its spring.
struct ChatListView::Swipe {
    qreal offset = 0;
    // swipeOf() replaces this with the row's own width whenever it finds the chat; the default
    // stands only while it does not.
    qreal reveal = 228;
    bool open = false;
    // The row's index when the slide was created. refresh() drops the slide as soon as the chat
    // has a different index.
    int place = -1;
    bool gliding = false;
    qreal target = 0;
    qreal velocity = 0;
    qint64 lastTick = 0;
    // Called once, when the glide settles or when another glide or a drag takes its place.
    std::function<void()> done;
};

ChatListView::ChatListView(HomeCore* session, QWidget* parent)
    : QAbstractScrollArea(parent), session_(session), springs_(new Timer(this)), faces_(new KxFaces(this)), dotsTimer_(new Timer(this)) {
    setObjectName(QStringLiteral("ChatListView"));
    setFrameShape(QFrame::NoFrame);
    // One Tab stop (a click leaves the keyboard where it was): the arrows move the row it is at,
    // Enter opens that chat, and the row shows it.
    setFocusPolicy(Qt::TabFocus);
    kxDrawsOwnFocus(this);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows take the whole width (the swipe's reveal is a share of it); the wheel still scrolls.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Without tracking, move events arrive only while a button is held, and the hover tint would
    // not follow the pointer.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background, so paintEvent() has to fill the whole exposed area
    // before it draws anything.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
    kxOverlayScrollBar(this);
    springs_->setInterval(kSpringTickMs);
    connect(springs_, &Timer::timeout, this, &ChatListView::stepSprings);
    faces_->onReady = [this] { viewport()->update(); };
    dotsTimer_->setInterval(kDotsMs);
    connect(dotsTimer_, &Timer::timeout, this, [this] {
        // Steps 1, 2, 3 and back to 1. Only the rows in typing_ are repainted for it.
        dots_ = dots_ % 3 + 1;
        for (auto it = typing_.cbegin(); it != typing_.cend(); ++it) repaintRow(it.key());
    });
    refresh();
}

ChatListView::~ChatListView() = default;

// The text goes to the session in refresh(), which then reads the keys again; this view does no
// filtering itself.
void ChatListView::setQuery(const QString& q) {
    if (q == query_) return;
    query_ = q;
    refresh();
}

void ChatListView::setActiveKey(std::optional<QString> key) {
    if (key == active_) return;
    const std::optional<QString> was = active_;
    active_ = std::move(key);
    if (was) repaintRow(*was);
    if (active_) repaintRow(*active_);
}

// Brings the view in line with the session. The query has to be set before the sorted keys are
// read. After that, a changed order repaints everything, while an unchanged order repaints only
// the changed rows.
void ChatListView::refresh() {
    if (!session_) return;
    session_->nav().setListQuery(query_);
    // The session keeps its order between changes: an unchanged order is the very same list.
    QStringList next = session_->listRows().sortedKeys();
    const QStringList& changed = session_->listRows().changedKeys();
    // textsOf() compares only the width, title, line and draft flag. A new time, unread count or
    // mark also changes the room for the text, and it reaches the layout only because the entry is
    // dropped here.
    for (const QString& k : changed) texts_.remove(k);
    // Lists that share their data are equal without a look at the elements, so the full comparison
    // runs only when the session returned another list.
    const bool moved = !next.isSharedWith(keys_) && next != keys_;
    keys_ = next;
    // A row whose place another chat took starts closed; one that is gone is forgotten.
    for (auto it = swipes_.begin(); it != swipes_.end();) {
        const int place = int(keys_.indexOf(it.key()));
        // If a chat at place 3 with a slid row moves to 4 because another went to the top, its
        // slide is dropped and the row is drawn closed. This also expires the weak pointer that
        // tapButton() holds, so a pending button action does not run.
        if (place < 0 || place != (*it)->place) {
            if (current_ == it.key()) current_.clear();
            it = swipes_.erase(it);
        } else {
            ++it;
        }
    }
    if (moved) {
        // Layouts of chats that left the list are thrown away, so the cache does not grow with
        // every search. The set avoids a walk through the list for each entry.
        QSet<QString> listed(keys_.cbegin(), keys_.cend());
        for (auto it = texts_.begin(); it != texts_.end();)
            it = listed.contains(it.key()) ? std::next(it) : texts_.erase(it);
        updateRange();
        viewport()->update();
        // The whole viewport is already due for painting, so the earlier typing rows need no
        // comparison and the map starts anew.
        typing_.clear();
        repaintTyping();
        return;
    }
    for (const QString& k : changed) repaintRow(k);
    repaintTyping();
}

void ChatListView::repaintTyping() {
    // Typing is no part of a chat's record: the rows on screen are asked again on every change.
    QHash<QString, QStringList> now;
    if (hooks.typingNames && session_) {
        // indexAt() gives -1 when the list is pulled down or empty; the walk then starts at row 0.
        const int first = std::max(0, indexAt(0));
        for (int i = first; i < keys_.size() && rowTop(i) < viewport()->height(); ++i)
            if (const Thread* t = session_->model().thread(keys_[i])) {
                const QStringList names = hooks.typingNames(*t);
                if (!names.isEmpty()) now.insert(keys_[i], names);
            }
    }
    // Two passes are needed: the first finds rows where typing began or the names changed, the
    // second finds rows where it stopped. Both need the old map, so it is replaced only
    // afterwards.
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (typing_.value(it.key()) != *it) repaintRow(it.key());
    for (auto it = typing_.cbegin(); it != typing_.cend(); ++it)
        if (!now.contains(it.key())) repaintRow(it.key());
    typing_ = std::move(now);
    // The dots turn only while someone types in a row on screen.
    if (typing_.isEmpty()) {
        dotsTimer_->stop();
        // The next time someone types, the animation starts with a single dot again.
        dots_ = 1;
    } else if (!dotsTimer_->isActive()) {
        dotsTimer_->start();
    }
}

void ChatListView::updateRange() {
    const int content = int(keys_.size()) * kRowHeight;
    // The list scrolls one pixel even when short, so the pull past the top always works.
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(1, content - viewport()->height()));
}

// Turns a row index into a viewport position: scrolling moves rows up, a pull moves them down.
// indexAt() is the reverse and has to be changed together with it.
int ChatListView::rowTop(int index) const { return index * kRowHeight - verticalScrollBar()->value() + int(pull_); }

int ChatListView::indexAt(int y) const {
    const int content = y + verticalScrollBar()->value() - int(pull_);
    // Tested before the division, because integer division rounds towards zero and a point just
    // above the list would count as row 0.
    if (content < 0) return -1;
    const int i = content / kRowHeight;
    return i < keys_.size() ? i : -1;
}

QRect ChatListView::rowRect(const QString& key) const {
    const int i = int(keys_.indexOf(key));
    if (i < 0) return {};
    return QRect(0, rowTop(i), viewport()->width(), kRowHeight);
}

QString ChatListView::keyAt(QPoint pos) const {
    const int i = indexAt(pos.y());
    return i < 0 ? QString() : keys_[i];
}

QString ChatListView::emptyText() const {
    if (!keys_.isEmpty()) return {};
    return query_.trimmed().isEmpty() ? L(QStringLiteral("会话会出现在这里")) : L(QStringLiteral("没有找到"));
}

// A key that is not listed gives an empty rectangle, so callers may pass an empty or outdated key.
// Rows outside the viewport are skipped.
void ChatListView::repaintRow(const QString& key) {
    const QRect r = rowRect(key);
    if (!r.isEmpty() && r.intersects(viewport()->rect())) viewport()->update(r);
}

void ChatListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Only the scroll range is updated here. The texts follow when each row is next painted, as
    // textsOf() then sees another width.
    updateRange();
}

void ChatListView::scrollContentsBy(int, int) { viewport()->update(); }

// Room for two buttons on a fixed row and three on others, the same numbers that buttonsOf()
// lists. The cap keeps part of the row in view: in a viewport 300 wide at most 234 is revealed.
qreal ChatListView::revealFor(const ChatRow& row) const {
    return std::min(row.fixed ? 2 * kButton : 3 * kButton, 0.78 * viewport()->width());
}

// Returns the row's cached layouts and rebuilds them when an input differs. The widths subtracted
// here mirror the steps paintRow() takes while drawing; if one side changes alone, texts overlap
// the marks or are cut too early.
ChatListView::Texts& ChatListView::textsOf(const ChatRow& row, int width) {
    std::shared_ptr<Texts>& slot = texts_[row.key];
    if (!slot) slot = std::make_shared<Texts>();
    Texts& t = *slot;
    const bool draft = !row.draft.isEmpty();
    const QString& line = draft ? row.draft : row.preview;
    if (t.width == width && t.title == row.title && t.line == line && t.draft == draft) return t;
    ++layoutsBuilt_;
    t.width = width;
    t.title = row.title;
    t.line = line;
    t.draft = draft;
    // The right column: the time on top, the marks and the count below.
    const QFontMetricsF small(Kx::font(13));
    // Sums the marks of the second line, each with its gap. A muted, pinned row with a mention
    // needs 18 + 18 + 26 = 62, plus the count's pill and 4 if there are unread messages.
    qreal bottom = 0;
    if (row.muted) bottom += 18;
    if (row.pinned) bottom += 18;
    if (row.mention) bottom += 26;
    if (row.unread > 0) bottom += pillRect({}, QString::number(row.unread), 13, 22).width() + 4;
    t.rightWidth = std::max(small.horizontalAdvance(row.time), bottom);
    const qreal textRight = width - 12 - t.rightWidth - 8;
    qreal titleW = textRight - kTextLeft - (row.channelMark ? 18 : 0) - (row.star ? 18 : 0);
    const QFont titleFont = Kx::font(16, 500);
    // In a very narrow list the remaining width can be negative, so it is held at 0 before the
    // text is shortened.
    const QString title = QFontMetricsF(titleFont).elidedText(row.title, Qt::ElideRight, std::max<qreal>(0, titleW));
    t.titleLayout = std::make_unique<KxTextLayout>(kxEmojiSpans(title, formatOf(titleFont)), formatOf(titleFont));
    // The text was already shortened to fit, so it is laid out without a width limit and does not
    // wrap.
    t.titleLayout->layout(kUnbounded);
    const QFont lineFont = Kx::font(14);
    qreal lineW = width - 12 - kTextLeft;
    if (row.checks != 0) lineW -= 20;
    if (!row.markName.isEmpty()) lineW -= 22;
    if (draft) lineW -= QFontMetricsF(Kx::font(14, 600)).horizontalAdvance(L(QStringLiteral("草稿："))) + 2;
    // Only the marks count here, not the time, which stands on the first line. At width 360 the
    // line has 274; a delivery mark and a sender leave 232, and marks of 30 leave 194.
    lineW -= bottom > 0 ? bottom + 8 : 0;
    const QString shown = QFontMetricsF(lineFont).elidedText(line, Qt::ElideRight, std::max<qreal>(0, lineW));
    t.lineLayout = std::make_unique<KxTextLayout>(kxEmojiSpans(shown, formatOf(lineFont)), formatOf(lineFont));
    t.lineLayout->layout(kUnbounded);
    return t;
}

void ChatListView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    lastPainted_ = e->rect();
    const QColor surface = Kx::surface(this);
    p.fillRect(e->rect(), surface);
    // There is no return after the empty text, so the pull spinner is still drawn for an empty
    // list.
    if (keys_.isEmpty()) {
        p.setPen(Kx::sub(this));
        p.setFont(Kx::font(15));
        p.drawText(QRect(0, int(pull_), viewport()->width(), 280), Qt::AlignCenter, emptyText());
    }
    if (pull_ > 0 || refreshing_) {
        // The spinner follows at half the pull: a pull of 60 puts it at 20, and below 36 it stays
        // at 8.
        const qreal y = std::max<qreal>(8, pull_ / 2 - 10);
        paintSpinner(p, QRectF(viewport()->width() / 2.0 - 10, y, 20, 20), Kx::accent(), int(pull_ / 8));
    }
    const int first = std::max(0, indexAt(std::max(0, e->rect().top())));
    for (int i = first; i < keys_.size(); ++i) {
        const QRect r(0, rowTop(i), viewport()->width(), kRowHeight);
        // Rows are visited from top to bottom, so the first one below the exposed area ends the
        // loop.
        if (r.top() > e->rect().bottom()) break;
        if (!r.intersects(e->rect())) continue;
        paintRow(p, i, r);
    }
}

void ChatListView::paintRow(QPainter& p, int index, const QRect& r) {
    if (!session_) return;
    const QString& key = keys_[index];
    const Thread* thread = session_->model().thread(key);
    if (!thread) return;
    const ChatRow& row = session_->listRows().chatRow(*thread);
    const auto sw = swipes_.constFind(key);
    const qreal offset = sw == swipes_.constEnd() ? 0 : (*sw)->offset;
    p.save();
    p.setClipRect(r);
    // Drawn before the row, whose own background then covers whatever part of the buttons the
    // slide has not uncovered yet.
    if (offset > 0) {
        // The buttons behind the row, right-aligned.
        for (const auto& [action, rect] : buttonsOf(key)) {
            const QColor fill = action == u"delete" ? Kx::danger() : action == u"mute" ? QColor::fromRgba(kMuteButton) : Kx::accent();
            p.fillRect(rect, fill);
            const ListIcon icon = action == u"delete" ? ListIcon::trash : action == u"mute" ? (row.muted ? ListIcon::bellOff : ListIcon::bell) : ListIcon::eyeOff;
            const QString label = action == u"delete"  ? (row.isGroup ? L(QStringLiteral("退出")) : L(QStringLiteral("删除")))
                                  : action == u"mute" ? (row.muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")))
                                                       : L(QStringLiteral("移除"));
            const QRectF ir(rect.center().x() - 10, rect.top() + 14, 20, 20);
            paintListIcon(p, icon, ir, Qt::white);
            p.setPen(Qt::white);
            p.setFont(Kx::font(12, 600));
            p.drawText(QRectF(rect.left(), ir.bottom() + 4, rect.width(), 18), Qt::AlignHCenter | Qt::AlignTop,
                       QFontMetricsF(Kx::font(12, 600)).elidedText(label, Qt::ElideRight, rect.width() - 4));
        }
    }
    // The clip was set before this shift and stays where it is, so the part of the row pushed out
    // on the left is cut off while the buttons on the right remain visible.
    p.translate(-offset, 0);
    const bool active = active_ && *active_ == key;
    // The open chat's colour wins over the hover tint.
    const QColor bg = active ? Kx::pick(this) : (hover_ == key ? Kx::hover(this) : Kx::surface(this));
    // The hover tint lies over the surface (it may be translucent).
    p.fillRect(r, Kx::surface(this));
    p.fillRect(r, bg);
    if (!active) p.fillRect(QRectF(72, r.bottom(), r.width() - 72, 1), Kx::line(this));
    p.setRenderHint(QPainter::Antialiasing);

    // Avatar.
    const QRectF circle(9, r.top() + 9, 2 * kAvatarRadius, 2 * kAvatarRadius);
    if (row.icon != ChatRow::Icon::none) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawEllipse(circle);
        paintListIcon(p, row.icon == ChatRow::Icon::megaphone ? ListIcon::megaphone : ListIcon::folder,
                      QRectF(circle.center() - QPointF(13, 13), QSizeF(26, 26)), Qt::white, true);
    } else {
        // An index outside the palette falls back to a colour derived from the title.
        const QColor color = row.colorIndex >= 0 && row.colorIndex < 7 ? QColor::fromRgba(indexColors()[row.colorIndex])
                                                                       : Kx::avatarColor(row.title);
        const QImage face = row.deletedTitle ? QImage() : faces_->face(row.face, kAvatarRadius);
        paintAvatarDisc(p, circle, row.title, face, row.deletedTitle ? Kx::deletedGrey() : color);
    }
    if (row.autoDeleteDays > 0) {
        const QRectF badge(circle.right() - 16, circle.bottom() - 16, 20, 20);
        p.setPen(QPen(Kx::surface(this), 1.5));
        p.setBrush(Kx::accent());
        p.drawEllipse(badge);
        p.setPen(Qt::white);
        p.setFont(Kx::font(8, 700));
        p.drawText(badge, Qt::AlignCenter, autoDeleteMark(row.autoDeleteDays));
    }

    // Laid out for the full row width, whatever the slide's offset, so dragging a row does not
    // rebuild its texts.
    Texts& t = textsOf(row, r.width());
    const qreal right = r.width() - 12;
    // First line.
    qreal x = kTextLeft;
    const qreal line1 = r.top() + 12;
    if (row.channelMark) {
        paintListIcon(p, ListIcon::megaphone, QRectF(x, line1 + 3, 14, 14), Kx::sub(this));
        x += 18;
    }
    const QColor ink = row.deletedTitle ? Kx::deletedGrey() : Kx::ink(this);
    p.setPen(ink);
    t.titleLayout->draw(p, QPointF(x, line1));
    x += t.titleLayout->contentWidth() + 4;
    if (row.star) paintListIcon(p, ListIcon::star, QRectF(x, line1 + 3, 14, 14), Kx::accent());

    // Right column: time on top, marks and the count below.
    const bool loud = row.unread > 0 && (!row.muted || row.mention);
    if (!row.time.isEmpty()) {
        p.setFont(Kx::font(13));
        p.setPen(loud ? Kx::accent() : Kx::sub(this));
        p.drawText(QRectF(right - 80, line1, 80, 20), Qt::AlignRight | Qt::AlignVCenter, row.time);
    }
    // bx moves left past each mark that is drawn. At width 360 without a count or mention, the pin
    // takes 332 to 348, the bell then 314 to 330, and bx ends at 312, which limits the typing
    // names below.
    qreal bx = right;
    const qreal line2 = r.top() + 38;
    if (row.unread > 0) {
        const QString n = QString::number(row.unread);
        const QRectF pill = pillRect(QPointF(bx, line2), n, 13, 22);
        paintPill(p, pill, n, 13, loud ? Kx::accent() : Kx::sub(this), Qt::white);
        bx = pill.left() - 4;
    }
    if (row.mention) {
        const QRectF disc(bx - 22, line2, 22, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawEllipse(disc);
        p.setPen(Qt::white);
        p.setFont(Kx::font(13, 700));
        p.drawText(disc, Qt::AlignCenter, QStringLiteral("@"));
        bx = disc.left() - 4;
    }
    if (row.pinned) {
        paintListIcon(p, ListIcon::pin, QRectF(bx - 16, line2 + 3, 16, 16), Kx::sub(this));
        bx -= 18;
    }
    if (row.muted) {
        paintListIcon(p, ListIcon::bellOff, QRectF(bx - 16, line2 + 3, 16, 16), Kx::sub(this));
        bx -= 18;
    }

    // Second line: delivery mark, the group's last sender, then typing, draft or preview.
    x = kTextLeft;
    const QRectF mark(x, line2 + 3, 16, 16);
    // Negative values are a send in progress (-1) and an error (-2), 0 draws nothing and takes no
    // room, 1 is a single tick, and every other value gets the double tick.
    switch (row.checks) {
    case -1: paintSpinner(p, QRectF(x + 2, line2 + 5, 12, 12), Kx::sub(this), 2); break;
    case -2: kxPaintGlyph(p, KxGlyph::Error, mark, Kx::danger()); break;
    case 1: kxPaintGlyph(p, KxGlyph::Tick, mark, Kx::sub(this)); break;
    case 0: break;
    default: kxPaintGlyph(p, KxGlyph::DoubleTick, mark, QColor::fromRgba(kRead)); break;
    }
    if (row.checks != 0) x += 20;
    if (!row.markName.isEmpty()) {
        paintAvatarDisc(p, QRectF(x, line2 + 2, 18, 18), row.markName, faces_->face(row.markFace, 9), personColor(row.markID));
        x += 22;
    }
    // Asked from the hook at paint time and not taken from typing_, which serves to find the rows
    // that need repainting. While there are names, they replace the draft or preview.
    const QStringList typing = hooks.typingNames ? hooks.typingNames(*thread) : QStringList();
    if (!typing.isEmpty()) {
        TypingNamesLook look{Kx::font(15), Kx::accent(), Kx::sub(this)};
        // Measured with all three dots, so the names keep still while the dots turn.
        const QString suffix = L(QStringLiteral("正在输入%s"), QString(dots_, u'.'));
        const qreal sw2 = QFontMetricsF(look.font).horizontalAdvance(L(QStringLiteral("正在输入%s"), QStringLiteral("..."))) + 4;
        // The words follow the names; only names too wide for the row are cut (and fade).
        const qreal avail = std::min(typingNamesWidth(typing, look.font), std::max<qreal>(0, bx - 8 - x - sw2));
        paintTypingNames(p, QRectF(x, line2, avail, 22), typing, look);
        p.setFont(look.font);
        p.setPen(Kx::accent());
        // Right after the names: the language's own text carries the space it wants (English
        // " typing", none in Chinese).
        p.drawText(QRectF(x + avail, line2, sw2, 22), Qt::AlignVCenter | Qt::AlignLeft, suffix);
    } else {
        // The label is painted apart from the cached line because of its own font and colour;
        // textsOf() has already taken its width off the draft text.
        if (t.draft) {
            const QFont bold = Kx::font(14, 600);
            p.setFont(bold);
            p.setPen(Kx::danger());
            const QString label = L(QStringLiteral("草稿："));
            p.drawText(QRectF(x, line2, 200, 22), Qt::AlignVCenter | Qt::AlignLeft, label);
            x += QFontMetricsF(bold).horizontalAdvance(label) + 2;
        }
        p.setPen(Kx::sub(this));
        t.lineLayout->draw(p, QPointF(x, line2 + 2));
    }
    // Drawn last, above the row's content, and inside the shifted painter, so the frame moves
    // along with a slid row.
    if (hasFocus() && key == keyRow_) {
        // The row the arrow keys reached.
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kx::accent(), 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(r).adjusted(3, 2, -3, -2), 8, 8);
    }
    p.restore();
}

// ---- keyboard -------------------------------------------------------------------------------------

void ChatListView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    // The keyboard starts at the open chat, else at the top.
    if (!keys_.contains(keyRow_)) keyRow_ = active_ && keys_.contains(*active_) ? *active_ : keys_.value(0);
    if (!keyRow_.isEmpty()) repaintRow(keyRow_);
}

void ChatListView::focusOutEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusOutEvent(e);
    // keyRow_ is kept, so the keyboard continues at the same chat when the focus returns; only the
    // frame disappears.
    if (!keyRow_.isEmpty()) repaintRow(keyRow_);
}

void ChatListView::keyPressEvent(QKeyEvent* e) {
    // This is -1 when no row was reached yet or the chat has left the list. The cases below then
    // start at a valid row or do nothing.
    const qsizetype at = keys_.indexOf(keyRow_);
    // The menu key (or Shift+F10) opens the row's menu, as a right click does, at the row.
    if (e->key() == Qt::Key_Menu || (e->key() == Qt::Key_F10 && e->modifiers() == Qt::ShiftModifier)) {
        e->accept();
        // A held key repeats, and the menu should open once per press.
        if (at >= 0 && !e->isAutoRepeat()) {
            const QPoint middle = rowRect(keyRow_).center();
            rightClick(middle, viewport()->mapToGlobal(middle));
        }
        return;
    }
    // The keypad flag is ignored so that the arrows and Enter of the number pad work too; with any
    // other modifier the key goes to the base class.
    if (keys_.isEmpty() || (e->modifiers() & ~Qt::KeypadModifier)) return QAbstractScrollArea::keyPressEvent(e);
    qsizetype to = at;
    switch (e->key()) {
    case Qt::Key_Down: to = at < 0 ? 0 : std::min(at + 1, keys_.size() - 1); break;
    case Qt::Key_Up: to = at < 0 ? 0 : std::max<qsizetype>(at - 1, 0); break;
    case Qt::Key_Home: to = 0; break;
    case Qt::Key_End: to = keys_.size() - 1; break;
    // Moves by the number of whole rows that fit: with eight in view, row 3 goes to row 11 or to
    // the last row if the list is shorter.
    case Qt::Key_PageDown: to = std::min<qsizetype>(std::max<qsizetype>(at, 0) + viewport()->height() / kRowHeight, keys_.size() - 1); break;
    case Qt::Key_PageUp: to = std::max<qsizetype>(at - viewport()->height() / kRowHeight, 0); break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        e->accept();
        if (!e->isAutoRepeat() && at >= 0 && hooks.onOpenThread) {
            // Qt does not support exceptions passing through its event handling, so whatever a
            // hook throws is reported here and goes no further.
            try {
                hooks.onOpenThread(keyRow_);
            } catch (...) {
                kxReportCaught("open chat");
            }
        }
        return;
    default: return QAbstractScrollArea::keyPressEvent(e);
    }
    e->accept();
    // At either end nothing moves, but the key was already accepted, so the scroll area does not
    // act on it as well.
    if (to == at || to < 0) return;
    const QString was = std::exchange(keyRow_, keys_[to]);
    repaintRow(was);
    // Scrolled so the row is whole on screen.
    QScrollBar* bar = verticalScrollBar();
    const int top = int(to) * kRowHeight;
    // A row above the visible part is aligned to the top, one below it to the bottom; a row
    // already whole on screen does not scroll the list.
    if (top < bar->value()) bar->setValue(top);
    else if (top + kRowHeight > bar->value() + viewport()->height()) bar->setValue(top + kRowHeight - viewport()->height());
    repaintRow(keyRow_);
}

// ---- swipe ----------------------------------------------------------------------------------------

ChatListView::Swipe& ChatListView::swipeOf(const QString& key) {
    std::shared_ptr<Swipe>& s = swipes_[key];
    if (!s) {
        s = std::make_shared<Swipe>();
        // The place is noted only when the slide is created, which lets refresh() notice a move.
        // The reveal below is worked out again on every call, as it depends on the current width.
        s->place = int(keys_.indexOf(key));
    }
    if (!session_) return *s;
    if (const Thread* t = session_->model().thread(key)) s->reveal = revealFor(session_->listRows().chatRow(*t));
    return *s;
}

qreal ChatListView::offsetOf(const QString& key) const {
    // Looks only, without creating a slide as swipeOf() does, so painting and hit tests leave the
    // map as it is.
    const auto it = swipes_.constFind(key);
    return it == swipes_.constEnd() ? 0 : (*it)->offset;
}

qreal ChatListView::revealOf(const QString& key) const {
    if (!session_) return 0;
    const Thread* t = session_->model().thread(key);
    return t ? revealFor(session_->listRows().chatRow(*t)) : 0;
}

bool ChatListView::isOpen(const QString& key) const {
    const auto it = swipes_.constFind(key);
    return it != swipes_.constEnd() && (*it)->open;
}

// Gives the buttons' places as if the row were fully open, right-aligned and in viewport
// coordinates; callers decide how much of them is uncovered. With a reveal of 228 in a viewport
// 400 wide, three buttons start at 172, 248 and 324.
QList<std::pair<QString, QRect>> ChatListView::buttonsOf(const QString& key) const {
    if (!session_) return {};
    const QRect r = rowRect(key);
    const Thread* t = session_->model().thread(key);
    if (r.isEmpty() || !t) return {};
    const ChatRow& row = session_->listRows().chatRow(*t);
    QStringList actions;
    if (!row.fixed) actions << QStringLiteral("delete");
    actions << QStringLiteral("mute") << QStringLiteral("hide");
    const qreal reveal = revealFor(row);
    const qreal each = reveal / actions.size();
    QList<std::pair<QString, QRect>> out;
    for (int i = 0; i < actions.size(); ++i) {
        const qreal left = r.width() - reveal + i * each;
        out.append({actions[i], QRectF(left, r.top(), each, r.height()).toAlignedRect()});
    }
    return out;
}

// Makes this the one open row. The previous one is closed first, while current_ still names it.
void ChatListView::claim(QString key) {
    if (!current_.isEmpty() && current_ != key) shut(current_);
    current_ = key;
    swipeOf(key).open = true;
}

// The key is taken by value on purpose: claim() passes current_ itself, which is cleared here
// before the key is used for the glide.
void ChatListView::shut(QString key) {
    const auto it = swipes_.find(key);
    if (it == swipes_.end()) return;
    (*it)->open = false;
    if (current_ == key) current_.clear();
    glide(key, 0, -1800);
}

// Starts the spring from the row's present offset. Velocity is in pixels per second and positive
// when the row opens; done runs later, not within this call.
void ChatListView::glide(const QString& key, qreal target, qreal velocity, std::function<void()> done) {
    Swipe& s = swipeOf(key);
    // A glide that another one replaces counts as ended.
    if (s.done) {
        auto was = std::move(s.done);
        s.done = {};
        // Queued so the old callback does not run in the middle of this function, where it could
        // change the slides while s still refers to one.
        QMetaObject::invokeMethod(this, [was] { was(); }, Qt::QueuedConnection);
    }
    s.target = std::clamp<qreal>(target, 0, s.reveal);
    s.velocity = velocity;
    s.gliding = true;
    // Without this the first step would also count the time since the row last moved.
    s.lastTick = Clock::now();
    s.done = std::move(done);
    if (!springs_->isActive()) springs_->start();
}

// Advances every gliding row by the time that has really passed, in steps of one millisecond, so
// the motion does not depend on how punctual the timer is. One timer serves all rows and stops
// when none is moving.
void ChatListView::stepSprings() {
    const qint64 now = Clock::now();
    bool any = false;
    QList<std::function<void()>> finished;
    for (auto it = swipes_.begin(); it != swipes_.end(); ++it) {
        Swipe& s = **it;
        if (!s.gliding) continue;
        // A tick after 16 ms makes 16 steps. After a stall of 500 ms only 100 are made, and a
        // clock that went back gives none.
        const qint64 ms = std::clamp<qint64>(now - s.lastTick, 0, 100);
        s.lastTick = now;
        qreal x = s.offset;
        for (qint64 i = 0; i < ms; ++i) {
            // Spring and damping force divided by the mass. At offset 100 with target 0 and at
            // rest this is about -66667, so after one millisecond the speed is -66.7 and the
            // offset about 99.93.
            const qreal a = (-kStiffness * (x - s.target) - kDamping * s.velocity) / kMass;
            s.velocity += a * 0.001;
            x += s.velocity * 0.001;
        }
        const qreal clamped = std::clamp<qreal>(x, 0, s.reveal);
        // Both limits are needed: a row that passes its target at speed is close to it but not yet
        // at rest.
        if (std::abs(x - s.target) < 0.5 && std::abs(s.velocity) < 10) {
            s.offset = s.target;
            s.velocity = 0;
            s.gliding = false;
            if (s.done) finished << std::exchange(s.done, {});
        } else {
            // An overshoot is cut off at the fully closed or fully open place, while the velocity
            // is kept for the next tick.
            s.offset = clamped;
            any = true;
        }
        repaintRow(it.key());
    }
    if (!any) springs_->stop();
    // Callbacks run after the loop because they may change swipes_ and break its iterator. They
    // also run after the timer is stopped, so a glide that one of them starts can start it again.
    for (const auto& fn : finished) fn();
}

// Closes the row first and runs the action when the glide ends.
void ChatListView::tapButton(const QString& key, const QString& action) {
    if (current_ == key) current_.clear();
    swipeOf(key).open = false;
    QPointer<ChatListView> self(this);
    // The map owns the slide. When refresh() drops it because the chat moved or left, this pointer
    // expires and the callback does nothing.
    const std::weak_ptr<Swipe> state = swipes_.value(key);
    glide(key, 0, -1400, [self, key, action, state] {
        // Only while the row is still there: a row that another chat's place took never acts.
        if (!self || state.expired() || !self->hooks.onThreadAction) return;
        try {
            self->hooks.onThreadAction(key, action);
        } catch (...) {
            kxReportCaught("swipe action");
        }
    });
}

// ---- pointer --------------------------------------------------------------------------------------

bool ChatListView::viewportEvent(QEvent* e) {
    // The event reaches the viewport, so its position is already in the coordinates keyAt()
    // expects.
    if (e->type() == QEvent::ContextMenu) {
        auto* c = static_cast<QContextMenuEvent*>(e);
        rightClick(c->pos(), QPointF(c->globalPos()));
        return true;
    }
    return QAbstractScrollArea::viewportEvent(e);
}

void ChatListView::rightClick(QPoint pos, QPointF global) {
    const QString key = keyAt(pos);
    if (key.isEmpty() || !hooks.onThreadMenu) return;
    try {
        hooks.onThreadMenu(key, QRect(global.toPoint(), QSize(1, 1)));
    } catch (...) {
        kxReportCaught("chat menu");
    }
}

// Only records where the press began. Whether it is a tap or a swipe is decided by the moves that
// follow and by the release.
void ChatListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressed_ = true;
    dragging_ = false;
    pressAt_ = e->position().toPoint();
    pressKey_ = keyAt(pressAt_);
    lastX_ = e->position().x();
    track_ = {{Clock::now(), lastX_}};
}

void ChatListView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint pos = e->position().toPoint();
    // Without a press the move only changes the hovered row, and just the old and the new one are
    // repainted.
    if (!pressed_) {
        const QString key = keyAt(pos);
        if (key != hover_) {
            const QString was = std::exchange(hover_, key);
            repaintRow(was);
            repaintRow(hover_);
        }
        return;
    }
    if (pressKey_.isEmpty()) return;
    const QPoint d = pos - pressAt_;
    if (!dragging_) {
        // A swipe starts after 8 pixels sideways that are no less than the vertical way: 10 across
        // and 4 down starts one, 10 across and 14 down does not. Once started, it stays a swipe
        // until the release.
        if (std::abs(d.x()) < kTapSlop || std::abs(d.x()) < std::abs(d.y())) return;
        dragging_ = true;
        claim(pressKey_);
    }
    // Claimed again on each move, since a refresh() during the drag may have dropped the slide and
    // cleared current_.
    claim(pressKey_);
    Swipe& s = swipeOf(pressKey_);
    // The pointer takes over from a running glide; the glide's callback is still delivered, queued
    // as in glide().
    s.gliding = false;
    if (s.done) QMetaObject::invokeMethod(this, [was = std::exchange(s.done, {})] { was(); }, Qt::QueuedConnection);
    // Moving left lowers x and opens the row: from 300 to 280 adds 20 to the offset, up to the
    // reveal.
    s.offset = std::clamp<qreal>(s.offset - (e->position().x() - lastX_), 0, s.reveal);
    lastX_ = e->position().x();
    // Samples older than 50 ms are then dropped as long as more than two remain, so the release
    // speed reflects the end of the movement.
    track_.append({Clock::now(), lastX_});
    while (track_.size() > 2 && track_.constLast().first - track_.constFirst().first > 50) track_.removeFirst();
    repaintRow(pressKey_);
}

void ChatListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_ = false;
    const QString key = pressKey_;
    pressKey_.clear();
    if (key.isEmpty()) return;
    if (dragging_) {
        dragging_ = false;
        // The release itself is a sample, so holding still before letting go lengthens the span
        // and brings the speed down.
        track_.append({Clock::now(), e->position().x()});
        qreal vx = 0;
        const qint64 span = track_.constLast().first - track_.constFirst().first;
        if (span > 0) vx = (track_.constLast().second - track_.constFirst().second) * 1000.0 / span;
        // The sign is turned so that positive means opening, as for the offset and the spring's
        // velocity.
        const qreal v = -vx;
        Swipe& s = swipeOf(key);
        // A quick flick to the left opens from any offset. Otherwise the row must be past 42
        // percent and not be moving back fast: with a reveal of 228, a release at rest opens at
        // 100 and closes at 90, and a speed of -300 closes it even at 200.
        const bool opening = v > 700 || (v > -280 && s.offset > 0.42 * s.reveal);
        if (opening) {
            claim(key);
        } else if (current_ == key) {
            current_.clear();
            s.open = false;
        }
        glide(key, opening ? s.reveal : 0, std::clamp<qreal>(v, -2800, 2800));
        return;
    }
    const QPoint pos = e->position().toPoint();
    const qreal offset = offsetOf(key);
    // A button counts only where the slide has uncovered it: with an offset of 60 in a viewport
    // 400 wide, only taps from x 340 on can hit one.
    if (isOpen(key))
        for (const auto& [action, rect] : buttonsOf(key))
            if (rect.contains(pos) && pos.x() >= viewport()->width() - offset) {
                tapButton(key, action);
                return;
            }
    // A row that is 24 pixels or less from closed is treated as closed, so a tap on it still opens
    // the chat.
    if (offset > kCloseLayer) {
        // A tap on a slid row closes it instead of opening the chat.
        if (current_ == key) current_.clear();
        swipeOf(key).open = false;
        glide(key, 0, -900);
        return;
    }
    // A press that was released over another row is not a tap.
    if (keyAt(pos) != key || !hooks.onOpenThread) return;
    try {
        hooks.onOpenThread(key);
    } catch (...) {
        kxReportCaught("open chat");
    }
}

void ChatListView::leaveEvent(QEvent*) {
    if (hover_.isEmpty()) return;
    repaintRow(std::exchange(hover_, QString()));
}

void ChatListView::wheelEvent(QWheelEvent* e) {
    const int dy = e->angleDelta().y();
    // Pulling past the top: wheel steps up at the top stretch the list until it refreshes.
    if (dy > 0 && verticalScrollBar()->value() == 0 && !refreshing_ && hooks.onRefresh) {
        // A usual wheel step is 120, which adds 30, so the third step reaches the limit of 90 and
        // starts the refresh.
        pull_ += dy / 4.0;
        if (pull_ >= kPullToRefresh) {
            pull_ = 0;
            detachTask(pullRefresh(this));
        }
        viewport()->update();
        e->accept();
        return;
    }
    // Any wheel event that does not pull further puts the list back in place and then scrolls
    // normally.
    if (pull_ > 0) {
        pull_ = 0;
        viewport()->update();
    }
    QAbstractScrollArea::wheelEvent(e);
}

// Static, with the view held as a QPointer, because the view may be destroyed while the refresh is
// running.
QCoro::Task<void> ChatListView::pullRefresh(QPointer<ChatListView> self) {
    if (!self || !self->hooks.onRefresh) co_return;
    // While this is set, wheelEvent() starts no second pull.
    self->refreshing_ = true;
    self->viewport()->update();
    // A copy of the hook, so the function object stays alive until its coroutine ends, even if the
    // view and its hooks are gone by then.
    const auto run = self->hooks.onRefresh;
    try {
        co_await run();
    } catch (...) {
        kxReportCaught("pull to refresh");
    }
    if (!self) co_return;
    // Reached after a failure as well, since the exception was caught; otherwise no further pull
    // would be possible.
    self->refreshing_ = false;
    self->viewport()->update();
}

} // namespace qz
