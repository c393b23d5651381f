/*
 * Wraps a widget so that dragging it left replies and holding a touch on it, or right-clicking it,
 * runs the long-press callbacks. KxPointerWatch filters the mouse events of the wrapper and the
 * widgets inside it and passes them as KxPointer values to onPointer(), whose true answer keeps an
 * event from the views. LeftSwipeRecognizer decides what counts as a swipe, and a single-shot
 * timer decides what counts as a hold. The wrapper that recognises its gesture claims the shared
 * KxGestureArena, and the others give up theirs.
 */
#include "kx_style_gestures.h"

#include <QChildEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointingDevice>
#include <cmath>

#include "clock.h"
#include "kx_style.h"
#include "kx_style_text.h"

namespace qz {

namespace {

// Swipe metrics.
constexpr qreal kRightReject = 6;      // a move this far to the right first is no swipe
constexpr qreal kMouseSlop = 1;
constexpr qreal kDefaultTouchSlop = 18;
constexpr qreal kSwipeRatio = 1.5;     // leftward movement must beat the vertical by this much
constexpr qreal kIconRadius = 14;
constexpr qreal kIconGlyph = 16;
constexpr qreal kIconRight = 10;
constexpr qreal kIconScaleFrom = 0.7;

bool isTouch(const QMouseEvent* e) {
    // A mouse event that Qt or the system synthesized, as from a finger, counts as touch.
    // Otherwise the device type decides, so a stylus is touch too, and an event without a device
    // is treated as a mouse.
    if (e->source() != Qt::MouseEventNotSynthesized) return true;
    const QPointingDevice* d = e->pointingDevice();
    return d && d->type() != QInputDevice::DeviceType::Mouse && d->type() != QInputDevice::DeviceType::TouchPad;
}

// Lays out the one child to fill the wrapper.
QSize childHint(const QWidget* c) { return c ? c->sizeHint() : QSize(); }

} // namespace

// ---- pointer watch ------------------------------------------------------------------------------

KxPointerWatch::KxPointerWatch(QWidget* host, std::function<bool(const KxPointer&)> handler)
    : QObject(host), host_(host), handler_(std::move(handler)) {
    install(host);
}

void KxPointerWatch::install(QWidget* w) {
    // Covers the subtree as it stands now. Widgets added later are picked up by the ChildAdded
    // case, together with any children they bring along.
    w->installEventFilter(this);
    for (QObject* c : w->children())
        if (c->isWidgetType()) install(static_cast<QWidget*>(c));
}

bool KxPointerWatch::eventFilter(QObject* o, QEvent* e) {
    switch (e->type()) {
    case QEvent::ChildAdded: {
        QObject* c = static_cast<QChildEvent*>(e)->child();
        if (c->isWidgetType()) install(static_cast<QWidget*>(c));
        return false;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
        break;
    default:
        return false;
    }
    auto* me = static_cast<QMouseEvent*>(e);
    // Qt offers an unaccepted mouse event to the parent widgets in turn, and each of them has this
    // filter. The repeat is known by type, timestamp and position and gets the earlier answer, so
    // the handler runs once per event.
    if (int(e->type()) == lastType_ && me->timestamp() == lastStamp_ && me->globalPosition() == lastGlobal_) return lastAnswer_;
    lastType_ = int(e->type());
    lastStamp_ = me->timestamp();
    lastGlobal_ = me->globalPosition();
    KxPointer p;
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: p.phase = KxPointer::Phase::Down; break;
    case QEvent::MouseMove: p.phase = KxPointer::Phase::Move; break;
    default: p.phase = KxPointer::Phase::Up; break;
    }
    p.global = me->globalPosition();
    // Positions are given relative to the host, not the widget that received the event: a swipe
    // moves the child under the pointer, which would distort distances measured inside it.
    p.pos = host_->mapFromGlobal(me->globalPosition());
    p.button = me->button();
    p.buttons = me->buttons();
    p.touch = isTouch(me);
    Q_UNUSED(o);
    bool answer = false;
    try {
        answer = handler_(p);
    } catch (...) {
        // Exceptions must not travel through Qt's event dispatch. After one the event goes on to
        // the views as if it had not been handled.
        kxReportCaught("long-press handler");
        answer = false;
    }
    lastAnswer_ = answer;
    return answer;
}

KxGestureArena* KxGestureArena::instance() {
    static KxGestureArena* a = new KxGestureArena(qApp);
    return a;
}

// ---- left swipe ---------------------------------------------------------------------------------

void LeftSwipeRecognizer::down(QPointF pos, Device device) {
    // A second press is ignored, so the origin of the running gesture stays fixed.
    if (tracking_) return; // one pointer at a time
    tracking_ = true;
    accepted_ = false;
    origin_ = pos;
    device_ = device;
}

LeftSwipeRecognizer::Verdict LeftSwipeRecognizer::move(QPointF pos) {
    if (!tracking_) return Verdict::Idle;
    const QPointF d = pos - origin_;
    if (!accepted_) {
        // The mouse needs more than 1 px and a touch more than touchSlop, or 18 px where that is
        // unset. The same limit applies to vertical drift, which ends the attempt.
        const qreal slop = device_ == Device::Mouse ? kMouseSlop : touchSlop.value_or(kDefaultTouchSlop);
        if (d.x() > kRightReject) {
            tracking_ = false;
            return Verdict::Rejected;
        }
        if (std::abs(d.y()) > slop) {
            tracking_ = false;
            return Verdict::Rejected;
        }
        // With a slop of 18, a move of 20 left and 10 down is accepted, since 20 exceeds both 18
        // and 1.5 × 10 = 15. With 15 down the bar is 22.5, so it stays undecided and a later move
        // can still pass.
        if (-d.x() > slop && -d.x() > kSwipeRatio * std::abs(d.y())) {
            accepted_ = true;
            if (onStart) onStart();
        } else {
            return Verdict::Undecided;
        }
    }
    // Reports the whole distance from the origin, starting with the move that was accepted. The
    // rejection tests no longer apply by then, so the value may become positive when the pointer
    // goes back to the right.
    if (onUpdate) onUpdate(d.x());
    return Verdict::Accepted;
}

void LeftSwipeRecognizer::up() {
    if (!tracking_) return;
    tracking_ = false;
    if (accepted_) {
        // Cleared before the callback, so code run from onEnd finds the recognizer ready for a new
        // press.
        accepted_ = false;
        if (onEnd) onEnd();
    }
}

void LeftSwipeRecognizer::cancel() {
    if (!tracking_) return;
    tracking_ = false;
    if (accepted_) {
        accepted_ = false;
        if (onCancel) onCancel();
    }
}

void LeftSwipeRecognizer::lose() { cancel(); }

// ---- swipe to reply -----------------------------------------------------------------------------

KxSwipeReply::KxSwipeReply(QWidget* child, std::function<void()> onReply, QWidget* parent)
    : QWidget(parent), child_(child), onReply_(std::move(onReply)) {
    setObjectName(QStringLiteral("kxSwipeReply"));
    if (child_) child_->setParent(this);
    // Limits the drag to between -kMaxDrag and 0, so the child does not move right of its resting
    // place.
    rec_.onUpdate = [this](qreal dx) { setOffset(std::clamp(dx, -kMaxDrag, 0.0)); };
    rec_.onEnd = [this] { finish(); };
    rec_.onCancel = [this] { setOffset(0); };
    // Created after the child has been given its parent, so the first install() already reaches
    // it.
    new KxPointerWatch(this, [this](const KxPointer& p) { return onPointer(p); });
    connect(KxGestureArena::instance(), &KxGestureArena::claimed, this, [this](QObject* winner) {
        if (winner != this) rec_.lose();
    });
}

bool KxSwipeReply::onPointer(const KxPointer& p) {
    const auto device = p.touch ? LeftSwipeRecognizer::Device::Touch : LeftSwipeRecognizer::Device::Mouse;
    switch (p.phase) {
    case KxPointer::Phase::Down:
        // The press is watched but not consumed, since it may still turn out to be a plain click
        // for the views inside.
        if (p.button == Qt::LeftButton) rec_.down(p.pos, device);
        return false;
    case KxPointer::Phase::Move: {
        if (!rec_.tracking()) return false;
        const bool was = rec_.accepted();
        const auto v = rec_.move(p.pos);
        // Claimed once, on the move that turns the drag into a swipe, so a long press waiting on
        // the same touch is cancelled.
        if (v == LeftSwipeRecognizer::Verdict::Accepted && !was) KxGestureArena::instance()->claim(this);
        return v == LeftSwipeRecognizer::Verdict::Accepted;
    }
    case KxPointer::Phase::Up:
    case KxPointer::Phase::Cancel: {
        // Read before up() or cancel() clears it. The release of a real swipe is consumed, so it
        // does not reach the views as a click.
        const bool was = rec_.accepted();
        if (p.phase == KxPointer::Phase::Up) rec_.up();
        else rec_.cancel();
        return was;
    }
    }
    return false;
}

void KxSwipeReply::setOffset(qreal dx) {
    if (offset_ == dx) return;
    offset_ = dx;
    if (child_) child_->move(int(std::lround(offset_)), 0);
    update();
}

void KxSwipeReply::finish() {
    // setOffset(0) wipes the distance, so it is saved first for the test below. The drag must go
    // beyond kReplyAt; stopping exactly on it does not reply.
    const qreal was = offset_;
    // Springs back at once, then replies.
    setOffset(0);
    if (was < -kReplyAt && onReply_) onReply_();
}

qreal KxSwipeReply::progress() const { return std::clamp(-offset_ / kFullIconAt, 0.0, 1.0); }

QSize KxSwipeReply::sizeHint() const { return childHint(child_); }
QSize KxSwipeReply::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(); }
bool KxSwipeReply::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }
int KxSwipeReply::heightForWidth(int w) const { return child_ ? child_->heightForWidth(w) : -1; }

void KxSwipeReply::resizeEvent(QResizeEvent*) {
    // Keeps the current offset, so a resize during a drag does not snap the child back.
    if (child_) child_->setGeometry(int(std::lround(offset_)), 0, width(), height());
}

void KxSwipeReply::paintEvent(QPaintEvent*) {
    const qreal t = progress();
    if (t <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(t);
    const QPointF c(width() - kIconRight - kIconRadius, height() / 2.0);
    // The icon grows with the drag while it fades in: at t = 0.5 it has half opacity and a scale
    // of 0.7 + 0.3 × 0.5 = 0.85. It is painted on the wrapper, beneath the child.
    const qreal s = kIconScaleFrom + (1 - kIconScaleFrom) * t;
    p.translate(c);
    p.scale(s, s);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::accent());
    p.drawEllipse(QPointF(0, 0), kIconRadius, kIconRadius);
    kxPaintGlyph(p, KxGlyph::Reply, QRectF(-kIconGlyph / 2, -kIconGlyph / 2, kIconGlyph, kIconGlyph), Qt::white);
}

// ---- long press ---------------------------------------------------------------------------------

QzLongPress::QzLongPress(QWidget* child, Callbacks callbacks, QWidget* parent)
    : QWidget(parent), child_(child), cb_(std::move(callbacks)), hold_(new Timer(this)) {
    setObjectName(QStringLiteral("qzLongPress"));
    if (child_) child_->setParent(this);
    hold_->setSingleShot(true);
    connect(hold_, &Timer::timeout, this, &QzLongPress::fire);
    new KxPointerWatch(this, [this](const KxPointer& p) { return onPointer(p); });
    connect(KxGestureArena::instance(), &KxGestureArena::claimed, this, [this](QObject* winner) {
        // A press that is already held has won and is not cancelled by a later claim.
        if (winner != this && tracking_ && !held_) reset(true);
    });
}

bool QzLongPress::onPointer(const KxPointer& p) {
    try {
        switch (p.phase) {
        case KxPointer::Phase::Down:
            // Compares the full set of pressed buttons, so a right click made while another button
            // is down does not count.
            if (p.buttons == Qt::RightButton && !p.touch) {
                if (qzHasSelection()) return false; // the selection's own menu is used
                rightClick(p.global, p.pos);
                return true;
            }
            // A mouse never starts a long press.
            if (!p.touch || p.button != Qt::LeftButton || tracking_) return false;
            tracking_ = true;
            held_ = false;
            origin_ = p.pos;
            originGlobal_ = p.global;
            if (cb_.onLongPressDown) cb_.onLongPressDown(p.global);
            hold_->start(kHoldMs);
            return false;
        case KxPointer::Phase::Move:
            // Moving more than kSlop from the press cancels the wait. Once held, the distance no
            // longer matters and moves are consumed.
            if (tracking_ && !held_ && QLineF(origin_, p.pos).length() > kSlop) reset(true);
            return tracking_ && held_;
        case KxPointer::Phase::Up:
        case KxPointer::Phase::Cancel: {
            if (!tracking_) return false;
            const bool was = held_;
            // Letting go before the timer fires counts as a cancel; after it, the state is cleared
            // without the callback.
            reset(!was);
            // After a long press the release belongs to it, not to the views inside.
            return was;
        }
        }
    } catch (...) {
        kxReportCaught("gesture handler");
    }
    return false;
}

void QzLongPress::fire() {
    if (!tracking_) return;
    held_ = true;
    // Claimed before the callbacks, so a competing swipe is dropped before the long-press action
    // runs.
    KxGestureArena::instance()->claim(this);
    // Reports where the press began, not where the pointer has drifted to within the slop.
    if (cb_.onLongPressStart) cb_.onLongPressStart(originGlobal_);
    if (cb_.onLongPress) cb_.onLongPress();
}

void QzLongPress::reset(bool cancelled) {
    hold_->stop();
    const bool wasTracking = tracking_;
    tracking_ = false;
    held_ = false;
    // The state is already cleared here, so a reset caused by the callback itself does not report
    // a second cancel.
    if (cancelled && wasTracking && cb_.onLongPressCancel) cb_.onLongPressCancel();
}

void QzLongPress::rightClick(QPointF global, QPointF local) {
    if (cb_.onRightClick) {
        cb_.onRightClick(global, local);
        return;
    }
    // Without a handler of its own, a right click runs the long-press callbacks at once, with no
    // preceding onLongPressDown.
    if (cb_.onLongPressStart) cb_.onLongPressStart(global);
    if (cb_.onLongPress) cb_.onLongPress();
}

QSize QzLongPress::sizeHint() const { return childHint(child_); }
QSize QzLongPress::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(); }
bool QzLongPress::hasHeightForWidth() const { return child_ && child_->hasHeightForWidth(); }
int QzLongPress::heightForWidth(int w) const { return child_ ? child_->heightForWidth(w) : -1; }

void QzLongPress::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

} // namespace qz
