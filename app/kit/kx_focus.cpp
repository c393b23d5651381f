#include "kx_focus.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>

#include "kx_style.h"

namespace qz {

namespace {

constexpr char kOwnFocusProperty[] = "kxDrawsOwnFocus";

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
        if ((key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) || (k->modifiers() & ~Qt::KeypadModifier)) return false;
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

    void follow(QWidget* target) {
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
        const QRect r(t->mapTo(parentWidget(), QPoint(0, 0)), t->size());
        // Around the control, inside the window: a control at the window's edge keeps all four sides.
        setGeometry(r.adjusted(-2, -2, 2, 2).intersected(parentWidget()->rect()));
        raise();
        show();
    }
    QPointer<QWidget> target_;
    QList<QPointer<QWidget>> watched_;
};

struct RingState {
    QPointer<FocusRing> ring;
    QPointer<QWidget> target;
    bool hooked = false;
};
RingState& ringState() {
    static RingState s;
    return s;
}

void showRingOn(QWidget* target) {
    RingState& s = ringState();
    if (!s.hooked && qApp) {
        s.hooked = true;
        // The ring goes as soon as the keyboard is elsewhere (a click, a page that took it).
        QObject::connect(qApp, &QApplication::focusChanged, qApp, [](QWidget*, QWidget* now) {
            RingState& st = ringState();
            if (st.target && now == st.target) return;
            st.target = nullptr;
            if (st.ring) st.ring->follow(nullptr);
        });
    }
    s.target = target;
    const bool ringed = target && !isTextField(target) && !target->property(kOwnFocusProperty).toBool();
    if (s.ring && (!ringed || s.ring->parentWidget() != target->window())) {
        s.ring->follow(nullptr);
        if (ringed) s.ring->deleteLater();
    }
    if (!ringed) return;
    if (!s.ring || s.ring->parentWidget() != target->window()) s.ring = new FocusRing(target->window());
    s.ring->follow(target);
}

bool isStop(const QWidget* w) {
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isEnabled() && !w->focusProxy();
}

// Whether a comes before b in reading order, as siblings: a row above another first, else the
// one further left.
bool readsBefore(const QRect& a, const QRect& b) {
    const bool aAbove = a.bottom() < b.top() + 2;
    const bool bAbove = b.bottom() < a.top() + 2;
    if (aAbove != bAbove) return aAbove;
    if (a.left() != b.left()) return a.left() < b.left();
    return a.top() < b.top();
}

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

} // namespace

void kxTabStop(QWidget* control, std::function<void()> activate) {
    if (!control) return;
    control->setFocusPolicy(Qt::TabFocus);
    new TabStopKeys(control, std::move(activate));
}

void kxDrawsOwnFocus(QWidget* control) {
    if (control) control->setProperty(kOwnFocusProperty, true);
}

QList<QWidget*> kxReadingOrder(QWidget* root) {
    QList<QWidget*> out;
    if (root && root->isVisible()) collect(root, out);
    return out;
}

bool kxFocusNextInReadingOrder(QWidget* root, bool next) {
    const QList<QWidget*> stops = kxReadingOrder(root);
    if (stops.isEmpty()) return false;
    // The stop that holds the keyboard, or holds the widget that does.
    qsizetype at = -1;
    for (QWidget* f = QApplication::focusWidget(); f && at < 0 && f != root; f = f->parentWidget()) at = stops.indexOf(f);
    const qsizetype n = stops.size();
    const qsizetype to = at < 0 ? (next ? 0 : n - 1) : (at + (next ? 1 : -1) + n) % n;
    QWidget* target = stops[to];
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    showRingOn(target);
    return true;
}

QWidget* kxKeyboardFocus() {
    RingState& s = ringState();
    return s.target && s.target->hasFocus() ? s.target.data() : nullptr;
}

QWidget* kxFocusRing() {
    RingState& s = ringState();
    return s.ring && s.ring->isVisible() ? s.ring.data() : nullptr;
}

} // namespace qz
