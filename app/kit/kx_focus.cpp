/*
 * Moves the keyboard focus through a page in reading order and draws a ring round the control, or
 * the part of a control, it reached. Event filters do the work: one on the application notes Tab
 * presses, and others on single controls turn Enter and Space into taps or step through a
 * control's parts. They share one record per process, holding the current ring and its target,
 * which showRingOn fills and a focus change elsewhere clears. A control's current part is kept as
 * a dynamic property on the control, so the filter and kxPartAt read the same index.
 */
#include "kx_focus.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include "fold_layout.h"
#include "kx_style.h"

namespace qz {

namespace {

constexpr char kOwnFocusProperty[] = "kxDrawsOwnFocus";

// Gives a plain control the keys of a button. The control owns the filter, so both go together.
class TabStopKeys : public QObject {
public:
    TabStopKeys(QWidget* control, std::function<void()> activate) : QObject(control), activate_(std::move(activate)) {
        control->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        const int key = k->key();
        // Keypad Enter carries KeypadModifier, so that one modifier is let through; Ctrl+Enter or
        // Shift+Space stay with the control.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
        // A held key taps once: its repeats are swallowed without running the callback again.
        if (k->isAutoRepeat()) return true;
        if (activate_) {
            try {
                activate_();
            } catch (...) {
                kxReportCaught("keyboard tap");
            }
        }
        return true;
    }

private:
    std::function<void()> activate_;
};

bool isTextField(const QWidget* w) {
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w) ||
           qobject_cast<const QAbstractSpinBox*>(w);
}

// The ring: a child of the control's window, above everything, letting the pointer through.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("kxFocusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    // Moves the ring to a new target, or hides it for null. The filters on the old chain come off
    // first, so a former parent no longer moves the ring. A null part means the whole control.
    void follow(QWidget* target, const QRect& part = {}) {
        part_ = part;
        for (const QPointer<QWidget>& w : watched_)
            if (w) w->removeEventFilter(this);
        watched_.clear();
        target_ = target;
        if (!target) {
            hide();
            return;
        }
        // The control moves with any of its parents.
        for (QWidget* w = target; w && w != parentWidget(); w = w->parentWidget()) {
            w->installEventFilter(this);
            watched_.append(w);
        }
        place();
    }
    QWidget* target() const { return target_; }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
            place();
            break;
        default:
            break;
        }
        return false;
    }
    // The 2 px pen is centred 1 px inside the widget's edge, so the stroke fills exactly the 2 px
    // that place() adds round the control.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(Kx::accent(), 2);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    }

private:
    void place() {
        QWidget* t = target_;
        if (!t || !t->isVisible() || t->window() != parentWidget()) {
            hide();
            return;
        }
        // A part keeps within the control (a row scrolled half out of a list), and the control
        // within what its parents show (a scroll area's viewport).
        QRect own = part_.isNull() ? t->rect() : part_.intersected(t->rect());
        // Each parent's rectangle is brought into the target's coordinates before it cuts the
        // visible piece. A target 40 high at y 90 of a 100 high viewport sees that viewport as -90
        // to 10, which leaves its top 10 pixels to ring.
        for (QWidget* w = t->parentWidget(); w && w != parentWidget() && !own.isEmpty(); w = w->parentWidget())
            own = own.intersected(w->rect().translated(-t->mapTo(w, QPoint(0, 0))));
        if (own.isEmpty()) {
            hide();
            return;
        }
        const QRect r(t->mapTo(parentWidget(), own.topLeft()), own.size());
        // Around the control, inside the window: a control at the window's edge keeps all four sides.
        setGeometry(r.adjusted(-2, -2, 2, 2).intersected(parentWidget()->rect()));
        raise();
        show();
    }
    QPointer<QWidget> target_;
    QRect part_;
    QList<QPointer<QWidget>> watched_;
};

// Both pointers clear themselves when their widget dies, since the ring belongs to the window it
// lies in and goes with it.
struct RingState {
    QPointer<FocusRing> ring;
    QPointer<QWidget> target;
    bool hooked = false;
};
RingState& ringState() {
    static RingState s;
    return s;
}

// Makes a control the keyboard's target and rings it if it needs a ring. Text fields and controls
// marked with kxDrawsOwnFocus are still recorded as the target, so kxKeyboardFocus reports them
// though no ring shows.
void showRingOn(QWidget* target, const QRect& part = {}) {
    RingState& s = ringState();
    if (!s.hooked && qApp) {
        s.hooked = true;
        // The ring goes as soon as the keyboard is elsewhere (a click, a page that took it).
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            RingState& st = ringState();
            // A control may ring itself while it is taking the focus, so the target can already be
            // the widget that now has it; clearing here would remove that fresh ring.
            if (st.target && now == st.target) return;
            st.target = nullptr;
            if (st.ring) st.ring->follow(nullptr);
        });
    }
    s.target = target;
    const bool ringed = target && !isTextField(target) && !target->property(kOwnFocusProperty).toBool();
    // A ring can be used again within its window and is just hidden when the new target takes
    // none. For a target in another window it is dropped, and a new one is made below.
    if (s.ring && (!ringed || s.ring->parentWidget() != target->window())) {
        s.ring->follow(nullptr);
        if (ringed) s.ring->deleteLater();
    }
    if (!ringed) return;
    if (!s.ring || s.ring->parentWidget() != target->window()) s.ring = new FocusRing(target->window());
    s.ring->follow(target, part);
}

// True from a Tab press until the event loop's next turn, so code that runs during the focus move
// can tell that Tab caused it.
bool& tabMoving() {
    static bool moving = false;
    return moving;
}

class TabWatch : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            tabMoving() = true;
            // The press is handled within this turn of the event loop.
            QTimer::singleShot(0, this, [] { tabMoving() = false; });
            // Nothing holds the keyboard: the window's first Tab starts the app's page in its
            // reading order, not Qt's chain of the whole window.
            auto* window = qobject_cast<QWidget*>(o);
            // The cast gives null for receivers that are not widgets, so their presses pass on
            // unchanged. The redirect needs a top-level window as receiver, no focus widget, and a
            // visible navigator in that same window.
            QzNavigator* nav = QzRail::navigator();
            if (window && window->isWindow() && !QApplication::focusWidget() && nav && nav->isVisible() && nav->window() == window) {
                QKeyEvent moved(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
                QApplication::sendEvent(nav, &moved);
                return true;
            }
        }
        return false;
    }
};

// The focus policy is a set of flags, so StrongFocus and WheelFocus count as well. A widget with a
// focus proxy is left out because the focus would land on the proxy instead.
bool isStop(const QWidget* w) {
    // A scrolled column holds stops; it is none itself (a stop inside it scrolls into view).
    if (qobject_cast<const QScrollArea*>(w)) return false;
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy();
}

// Whether a comes before b in reading order, as siblings: a row above another first, else the
// one further left.
bool readsBefore(const QRect& a, const QRect& b) {
    // An overlap of up to 2 pixels still counts as separate rows. With a from 0 to 19, a b
    // starting at 18 is below it (19 < 20), while one starting at 17 shares its row (19 < 19
    // fails) and the left edges decide.
    const bool aAbove = a.bottom() < b.top() + 2;
    const bool bAbove = b.bottom() < a.top() + 2;
    if (aAbove != bAbove) return aAbove;
    if (a.left() != b.left()) return a.left() < b.left();
    return a.top() < b.top();
}

// Appends the stops depth first: a stop comes before those inside it, and a whole subtree before
// the next sibling. Positions are compared between siblings alone, as geometry() is relative to
// the parent.
void collect(QWidget* parent, QList<QWidget*>& out) {
    QList<QWidget*> kids;
    for (QObject* o : parent->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || w->isHidden()) continue;
        // Insertion keeps equal places in creation order, and is safe with any comparison.
        qsizetype at = kids.size();
        for (qsizetype i = 0; i < kids.size(); ++i)
            if (readsBefore(w->geometry(), kids[i]->geometry())) {
                at = i;
                break;
            }
        kids.insert(at, w);
    }
    for (QWidget* w : kids) {
        if (isStop(w)) out.append(w);
        collect(w, out);
    }
}

constexpr char kPartProperty[] = "kxPartAt";

// Lets Tab walk the parts of one control, such as rows it paints itself, before moving on. The
// parts are asked for anew at each use, so their number may change in between; the stored index is
// therefore checked against the current list before use.
class PartStops : public QObject {
public:
    PartStops(QWidget* control, std::function<QList<QRect>()> parts, std::function<void(int)> act, std::function<void(int)> reveal)
        : QObject(control), control_(control), parts_(std::move(parts)), act_(std::move(act)), reveal_(std::move(reveal)) {
        control->setFocusPolicy(Qt::TabFocus);
        control->installEventFilter(this);
        // A list paints its rows on its viewport: each frame may have moved the part.
        if (auto* area = qobject_cast<QAbstractScrollArea*>(control)) {
            viewport_ = area->viewport();
            viewport_->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o == viewport_) {
            // After the frame: the ring is not moved while the list paints.
            if ((e->type() == QEvent::Paint || e->type() == QEvent::Resize) && kxKeyboardFocus() == control_)
                QMetaObject::invokeMethod(this, [this] {
                    // The focus may have left between the frame and this queued call, so it is
                    // checked again.
                    if (kxKeyboardFocus() == control_) ring();
                }, Qt::QueuedConnection);
            return false;
        }
        switch (e->type()) {
        case QEvent::FocusIn: {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            const qsizetype n = parts_().size();
            // Tab enters at the first part and Backtab at the last. With no parts both give -1,
            // which rings the whole control.
            if (reason == Qt::TabFocusReason) go(n > 0 ? 0 : -1);
            else if (reason == Qt::BacktabFocusReason) go(int(n) - 1);
            else if (at() >= 0 && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)) ring();
            return false;
        }
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(e);
            const int key = k->key();
            if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                const int to = at() + (key == Qt::Key_Tab && !(k->modifiers() & Qt::ShiftModifier) ? 1 : -1);
                // Past either end the key is left to the usual handling, which takes the focus out
                // of the control. With 3 parts, Tab on part 2 gives 3 and Backtab on part 0 gives
                // -1; both leave.
                if (at() < 0 || to < 0 || to >= parts_().size()) return false; // on to the next control
                go(to);
                return true;
            }
            if ((key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
            if (!k->isAutoRepeat() && at() >= 0 && at() < parts_().size() && act_) {
                try {
                    act_(at());
                } catch (...) {
                    kxReportCaught("keyboard tap");
                }
            }
            // The key is consumed even for a repeat or when no part is current, so the control's
            // own handling of it does not run as well.
            return true;
        }
        default: return false;
        }
    }

private:
    int at() const {
        const QVariant v = control_->property(kPartProperty);
        return v.isValid() ? v.toInt() : -1;
    }
    // The index is stored first because ring() reads it back, and scrolling precedes the ring so
    // that the rectangles are asked for at their new place. A reveal callback replaces the
    // built-in scrolling.
    void go(int part) {
        control_->setProperty(kPartProperty, part);
        if (part >= 0 && reveal_) reveal_(part);
        else if (part >= 0) reveal(part);
        ring();
    }
    // A list's part comes whole into view where it fits, else its top does.
    void reveal(int part) {
        auto* area = qobject_cast<QAbstractScrollArea*>(control_);
        const QList<QRect> parts = parts_();
        if (!area || part >= parts.size()) return;
        // Parts are given in the control's coordinates; this shifts them to the viewport's. The
        // scroll bar's value is then changed by pixels. In a viewport 300 high, a part from 280 to
        // 319 scrolls by 319 - 300 + 1 = 20, which puts its last pixel at 299.
        const QRect r = parts[part].translated(-area->viewport()->pos());
        const int h = area->viewport()->height();
        QScrollBar* bar = area->verticalScrollBar();
        if (r.top() < 0 || r.height() > h) bar->setValue(bar->value() + r.top());
        else if (r.bottom() >= h) bar->setValue(bar->value() + r.bottom() - h + 1);
    }
    void ring() {
        const QList<QRect> parts = parts_();
        const int i = at();
        // An index beyond the current parts falls back to a ring round the whole control.
        showRingOn(control_, i >= 0 && i < parts.size() ? parts[i] : QRect());
    }
    QWidget* control_;
    QPointer<QWidget> viewport_;
    std::function<QList<QRect>()> parts_;
    std::function<void(int)> act_;
    std::function<void(int)> reveal_;
};

} // namespace

bool kxTabMoving() { return tabMoving(); }

// May be called repeatedly: one filter is installed, and a call made before the application exists
// does nothing, leaving it to a later one.
void kxWatchTabKeys() {
    static QPointer<TabWatch> watch;
    if (watch || !qApp) return;
    watch = new TabWatch(qApp);
    qApp->installEventFilter(watch);
}

void kxShowFocusPart(QWidget* control, const QRect& part) {
    if (control && control->hasFocus()) showRingOn(control, part);
}

// The control and the parts callback are required, while act and reveal may be empty. The control
// owns the filter made here, and each call adds another, so call it once per control.
void kxPartStops(QWidget* control, std::function<QList<QRect>()> parts, std::function<void(int)> act, std::function<void(int)> reveal) {
    if (!control || !parts) return;
    kxWatchTabKeys();
    new PartStops(control, std::move(parts), std::move(act), std::move(reveal));
}

// The stored index outlives the focus, so the focus check keeps a control that lost the keyboard
// from reporting an old part.
int kxPartAt(const QWidget* control) {
    if (!control || !control->hasFocus()) return -1;
    const QVariant v = control->property(kPartProperty);
    return v.isValid() ? v.toInt() : -1;
}

void kxTabStop(QWidget* control, std::function<void()> activate) {
    if (!control) return;
    kxWatchTabKeys();
    // TabFocus alone means that a click does not give the control the focus.
    control->setFocusPolicy(Qt::TabFocus);
    new TabStopKeys(control, std::move(activate));
}

void kxDrawsOwnFocus(QWidget* control) {
    if (control) control->setProperty(kOwnFocusProperty, true);
}

// The root itself is not listed. A null or invisible root gives an empty list.
QList<QWidget*> kxReadingOrder(QWidget* root) {
    QList<QWidget*> out;
    if (root && root->isVisible()) collect(root, out);
    return out;
}

// Moves the focus one stop on or back, wrapping at the ends, and returns false if there are no
// stops. When the focus is outside the root or on no stop, it starts at the first or last one.
bool kxFocusNextInReadingOrder(QWidget* root, bool next) {
    const QList<QWidget*> stops = kxReadingOrder(root);
    if (stops.isEmpty()) return false;
    // The stop that holds the keyboard, or holds the widget that does.
    qsizetype at = -1;
    for (QWidget* f = QApplication::focusWidget(); f && at < 0 && f != root; f = f->parentWidget()) at = stops.indexOf(f);
    const qsizetype n = stops.size();
    // Adding n keeps the sum from going negative before the remainder. With 4 stops, next from 3
    // gives 8 % 4 = 0 and back from 0 gives 3 % 4 = 3.
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    QWidget* target = stops[to];
    // A control in a scrolled column comes into view.
    for (QWidget* w = target->parentWidget(); w && w != root; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) area->ensureWidgetVisible(target, 8, 8);
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // A control that walks its own parts rang the one it starts at.
    if (ringState().target != target) showRingOn(target);
    return true;
}

// The widget that was reached by keyboard and still has the focus, or null. A focus set in another
// way does not count unless showRingOn recorded it.
QWidget* kxKeyboardFocus() {
    RingState& s = ringState();
    return s.target && s.target->hasFocus() ? s.target.data() : nullptr;
}

QWidget* kxFocusRing() {
    RingState& s = ringState();
    return s.ring && s.ring->isVisible() ? s.ring.data() : nullptr;
}

} // namespace qz
