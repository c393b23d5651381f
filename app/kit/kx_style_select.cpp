/*
 * Lets the mouse select text across several text widgets inside one wrapped widget. An event
 * filter on the child tree feeds presses, moves and releases to one handler, which turns points
 * into places (a piece index plus a text position) and keeps an ordered range between two of them.
 * Applying that range sets the highlight in the pieces, joins the selected parts with newlines
 * and, when syncing is on, passes the text to the shared selection record. Places index the
 * gathered list of pieces, so that list must be collected before a point is resolved.
 */
#include "kx_style_select.h"

#include <QApplication>
#include <QChildEvent>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <algorithm>

#include "kx_style.h"
#include "kx_style_gestures.h"
#include "kx_style_menu.h"
#include "kx_style_text.h"
#include "base/l10n.h"

namespace qz {

namespace {
// A press must travel this far before it selects; shorter moves stay clicks (and a leftward
// mouse drag becomes a swipe to reply long before this).
constexpr qreal kDragStart = 4;
constexpr qreal kSelectionAlpha = 0.35;

// Mouse events that Qt synthesizes, for instance from touch, have another source; the handler
// leaves them alone, so a finger starts no selection.
bool fromTouch(const QMouseEvent* e) { return e->source() != Qt::MouseEventNotSynthesized; }

// The word around a text position.
std::pair<int, int> wordAround(const QString& text, int pos) {
    // With empty text the clamp below would get an upper bound of -1, under its lower one.
    if (text.isEmpty()) return {0, 0};
    pos = std::clamp(pos, 0, int(text.size()) - 1);
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, text);
    f.setPosition(pos);
    // Stepping back moves the finder, hence the second setPosition before looking forward. In
    // "hello world", position 7 gives 6 to 11; position 5, already a boundary, gives just the
    // space, 5 to 6.
    int start = f.isAtBoundary() ? pos : int(f.toPreviousBoundary());
    f.setPosition(pos);
    int end = int(f.toNextBoundary());
    if (start < 0) start = 0;
    if (end < 0 || end <= start) end = std::min(int(text.size()), start + 1);
    return {start, end};
}
} // namespace

// Clamps a range to a text of length n and answers whether the stored one changed. With n = 10,
// (-2, 14) becomes (0, 10), while (7, 3) collapses and is stored as (0, 0), so that empty ranges
// compare equal wherever they were.
bool kxStoreSelection(int& selStart, int& selEnd, int start, int end, int n) {
    start = std::clamp(start, 0, n);
    end = std::clamp(end, start, n);
    if (start == end) start = end = 0;
    if (start == selStart && end == selEnd) return false;
    selStart = start;
    selEnd = end;
    return true;
}

QColor kxSelectionColor(const QWidget*) {
    QColor c = Kx::accent();
    c.setAlphaF(kSelectionAlpha);
    return c;
}

QzSelectionArea::QzSelectionArea(QWidget* child, bool syncRecord, QWidget* parent)
    : QWidget(parent), child_(child), sync_(syncRecord) {
    setObjectName(QStringLiteral("qzSelectionArea"));
    if (child_) {
        child_->setParent(this);
        install(child_);
    }
    auto* copy = new QShortcut(QKeySequence::Copy, this);
    // The shortcuts fire only while focus is in this area or a widget inside it, so several areas
    // in one window don't compete for the same keys.
    copy->setContext(Qt::WidgetWithChildrenShortcut);
    connect(copy, &QShortcut::activated, this, &QzSelectionArea::copy);
    auto* all = new QShortcut(QKeySequence::SelectAll, this);
    all->setContext(Qt::WidgetWithChildrenShortcut);
    connect(all, &QShortcut::activated, this, &QzSelectionArea::selectAll);
    setFocusPolicy(Qt::ClickFocus);
    // A drag that turned into a swipe (or another gesture) is no selection.
    connect(KxGestureArena::instance(), &KxGestureArena::claimed, this, [this](QObject* winner) {
        if (winner != this && !dragging_) pressed_ = false;
    });
    if (sync_) {
        // Someone else cleared the record (another list, a page change): drop the highlight too.
        connect(QzSelection::instance(), &QzSelection::changed, this, [this](const QString& text) {
            // clearSelection drops any_ before it syncs the empty text, so the signal coming back
            // from that ends here instead of recursing.
            if (text.isEmpty() && any_) clearSelection();
        });
    }
}

QzSelectionArea::~QzSelectionArea() {
    // The record is emptied only while it still holds this area's text; a newer selection made
    // elsewhere survives.
    if (sync_ && !selected_.isEmpty() && qzSelectedText() == selected_) qzSyncSelection(QString());
}

void QzSelectionArea::install(QWidget* w) {
    w->installEventFilter(this);
    for (QObject* c : w->children())
        if (c->isWidgetType()) install(static_cast<QWidget*>(c));
}

QSize QzSelectionArea::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }
QSize QzSelectionArea::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(); }
bool QzSelectionArea::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }
int QzSelectionArea::heightForWidth(int w) const { return child_ ? child_->heightForWidth(w) : -1; }

void QzSelectionArea::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

void QzSelectionArea::mousePressEvent(QMouseEvent* e) {
    // Presses that nothing inside took end here: the area is the surface they landed on (a lifted
    // bubble must not let them reach the stage behind it, which would close at the press).
    e->accept();
}

// Takes a snapshot of the visible text pieces in reading order, with rectangles in this area's
// coordinates. Piece indexes in from_ and to_ refer to this order, and later layout changes show
// only after another collect.
void QzSelectionArea::collect() {
    pieces_.clear();
    if (!child_) return;
    const QList<QWidget*> all = child_->findChildren<QWidget*>();
    QList<QWidget*> candidates{child_};
    candidates += all;
    for (QWidget* w : candidates) {
        auto* t = dynamic_cast<KxSelectableText*>(w);
        if (!t || !w->isVisibleTo(this)) continue;
        pieces_ << Piece{w, t, QRectF(QPointF(w->mapTo(this, QPoint(0, 0))), QSizeF(w->size()))};
    }
    std::stable_sort(pieces_.begin(), pieces_.end(), [](const Piece& a, const Piece& b) {
        if (a.rect.top() != b.rect.top()) return a.rect.top() < b.rect.top();
        return a.rect.left() < b.rect.left();
    });
}

// Resolves a point by height: above a piece gives its start, within it the piece answers, below
// them all gives the end of the last. With pieces at 0-20 and 30-50, y = 25 gives {1, 0}. With no
// pieces it still answers {0, 0}, so callers check for an empty list before indexing.
QzSelectionArea::Place QzSelectionArea::placeOf(QPointF p) const {
    for (int i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        if (!piece.widget) continue;
        if (p.y() < piece.rect.top()) return {i, 0};
        if (p.y() < piece.rect.bottom()) return {i, piece.text->selectionCursorAt(p - piece.rect.topLeft())};
    }
    if (pieces_.isEmpty()) return {0, 0};
    const Piece& last = pieces_.last();
    return {int(pieces_.size()) - 1, last.widget ? int(last.text->selectionSource().size()) : 0};
}

// Sorting the two ends makes an upward drag select the same text as a downward one.
void QzSelectionArea::select(Place a, Place b) {
    from_ = std::min(a, b);
    to_ = std::max(a, b);
    any_ = true;
    apply();
}

// From {0, 3} to {2, 4} the first piece is selected from 3 to its end, the second whole and the
// third up to 4; pieces outside the range are reset to (0, 0).
void QzSelectionArea::apply() {
    QStringList parts;
    for (int i = 0; i < pieces_.size(); ++i) {
        const Piece& piece = pieces_[i];
        if (!piece.widget) continue;
        const int len = int(piece.text->selectionSource().size());
        if (!any_ || i < from_.piece || i > to_.piece) {
            piece.text->setSelectionRange(0, 0);
            continue;
        }
        // The length is read afresh and both ends clamped to it, since a text may have become
        // shorter since its place was found.
        const int s = std::clamp(i == from_.piece ? from_.pos : 0, 0, len);
        const int e = std::clamp(i == to_.piece ? to_.pos : len, s, len);
        piece.text->setSelectionRange(s, e);
        if (e > s) parts << piece.text->selectionSource().mid(s, e - s);
    }
    const QString text = parts.join(u'\n');
    // Moves that leave the text unchanged send no signal. selected_ is stored before emitting, so
    // listeners that call back in compare against the new text.
    if (text == selected_) return;
    selected_ = text;
    Q_EMIT selectionChanged(selected_);
    if (sync_) qzSyncSelection(selected_);
}

void QzSelectionArea::clearSelection() {
    any_ = false;
    apply();
}

void QzSelectionArea::selectAll() {
    collect();
    if (pieces_.isEmpty()) return;
    select({0, 0}, {int(pieces_.size()) - 1, int(pieces_.last().text->selectionSource().size())});
}

void QzSelectionArea::copy() const {
    if (!selected_.isEmpty()) QGuiApplication::clipboard()->setText(selected_);
}

void QzSelectionArea::openMenu(QPointF at) {
    QList<KxMenuAction> rows;
    // The menu may outlive this area, so the rows hold a guarded pointer and check it after
    // closing the menu.
    QPointer<QzSelectionArea> self(this);
    rows << KxMenuAction{kxIcon(KxGlyph::Copy), L(QStringLiteral("复制")), [self](KxMenuHost& m) {
                             m.close();
                             if (self) self->copy();
                         }};
    rows << KxMenuAction{kxIcon(KxGlyph::Select), L(QStringLiteral("全选")), [self](KxMenuHost& m) {
                             m.close();
                             if (self) self->selectAll();
                         }};
    const QPoint inWindow = mapTo(window(), at.toPoint());
    showAnchoredMenu(this, QRect(inWindow, QSize(1, 1)), rows);
}

bool QzSelectionArea::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::ChildAdded) {
        // Widgets added later are hooked with their subtree, so the filter also covers content
        // built after construction.
        QObject* c = static_cast<QChildEvent*>(e)->child();
        if (c->isWidgetType()) install(static_cast<QWidget*>(c));
        return false;
    }
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease: break;
    default: return false;
    }
    Q_UNUSED(o);
    auto* me = static_cast<QMouseEvent*>(e);
    // A mouse event a widget ignores goes on to its parent, which has this filter too. The same
    // type, timestamp and position mean it was already handled, so the first answer is repeated.
    if (int(e->type()) == lastType_ && me->timestamp() == lastStamp_ && me->globalPosition() == lastGlobal_) return lastAnswer_;
    lastType_ = int(e->type());
    lastStamp_ = me->timestamp();
    lastGlobal_ = me->globalPosition();
    bool answer = false;
    // Exceptions must not travel through Qt's event dispatch; after one the answer stays false and
    // the event goes on to its widget.
    try {
        answer = onMouse(e);
    } catch (...) {
        kxReportCaught("selection handler");
    }
    lastAnswer_ = answer;
    return answer;
}

bool QzSelectionArea::onMouse(QEvent* e) {
    auto* me = static_cast<QMouseEvent*>(e);
    // Events arrive in the coordinates of whichever widget was hit, so the global position is
    // mapped to the area's own.
    const QPointF at = mapFromGlobal(me->globalPosition());
    switch (e->type()) {
    case QEvent::MouseButtonPress:
        if (me->button() == Qt::RightButton && hasSelection()) {
            // The selection's own menu, in place of the row's.
            openMenu(at);
            return true;
        }
        if (me->button() != Qt::LeftButton || fromTouch(me)) return false;
        pressed_ = true;
        dragging_ = false;
        pressAt_ = at;
        // The press is only noted and still reaches the widget under it, since it may turn out to
        // be a click.
        return false;
    case QEvent::MouseButtonDblClick: {
        if (me->button() != Qt::LeftButton || fromTouch(me)) return false;
        collect();
        const Place p = placeOf(at);
        // placeOf also answers for points beside or between pieces, so a double click counts only
        // inside the piece's rectangle.
        if (pieces_.isEmpty() || !pieces_[p.piece].rect.contains(at)) return false;
        const auto [s, end] = wordAround(pieces_[p.piece].text->selectionSource(), p.pos);
        select({p.piece, s}, {p.piece, end});
        // Without this the release that follows would count as a click, clearing the word just
        // selected and emitting tapped.
        pressed_ = false;
        return true;
    }
    case QEvent::MouseMove: {
        if (!pressed_ || !(me->buttons() & Qt::LeftButton)) return false;
        if (!dragging_) {
            // A move of (3, 2) is about 3.6 long and still a click; (3, 3), about 4.2, starts the
            // drag.
            if (QLineF(pressAt_, at).length() < kDragStart) return false;
            collect();
            if (pieces_.isEmpty()) {
                pressed_ = false;
                return false;
            }
            dragging_ = true;
            from_ = placeOf(pressAt_);
            KxGestureArena::instance()->claim(this);
            // Focus has to be in the area for the copy and select-all shortcuts to work on the new
            // selection.
            setFocus(Qt::MouseFocusReason);
        }
        // The fixed end is resolved again from the press point, because select sorts its ends and
        // from_ may hold the moving one.
        select(placeOf(pressAt_), placeOf(at));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (me->button() != Qt::LeftButton) return false;
        const bool wasDrag = dragging_;
        const bool wasPress = pressed_;
        pressed_ = false;
        dragging_ = false;
        // The release of a drag is swallowed, so the widget under it doesn't take it for a click.
        if (wasDrag) return true;
        if (!wasPress) return false;
        // A click: the rows under it still see the selection during this click (and so leave it
        // alone); it goes right after.
        if (any_) QTimer::singleShot(0, this, &QzSelectionArea::clearSelection);
        Q_EMIT tapped();
        return false;
    }
    default: return false;
    }
}

// Wraps the list with syncing on; the area becomes the list's parent and has none itself until the
// caller places it.
QzSelectionArea* qzSelectable(QWidget* list) { return new QzSelectionArea(list, true); }

} // namespace qz
