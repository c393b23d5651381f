#pragma once
// The kit's two gesture wrappers: swipe-to-reply (drag a bubble to the left) and the long press
// that a right click also opens. Both watch the pointer over their whole subtree without taking
// presses away from the views inside until the gesture is theirs. Touch reaches them as the mouse
// events Qt makes from unhandled touches, told apart by their source.

#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

namespace qz {

class Timer;

// One pointer event over a watched subtree, in the host's coordinates.
struct KxPointer {
    enum class Phase { Down, Move, Up, Cancel };
    Phase phase = Phase::Down;
    QPointF pos;
    QPointF global;
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons;
    bool touch = false;
};

// Watches the mouse events of a widget and all its descendants (present and future). The handler
// answers true to swallow an event.
class KxPointerWatch : public QObject {
    Q_OBJECT
public:
    KxPointerWatch(QWidget* host, std::function<bool(const KxPointer&)> handler);

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void install(QWidget* w);
    QWidget* host_;
    std::function<bool(const KxPointer&)> handler_;
    // The same event reaches every widget up the chain while it is ignored: handle it once.
    int lastType_ = 0;
    quint64 lastStamp_ = 0;
    QPointF lastGlobal_;
    bool lastAnswer_ = false;
};

// Pointers that a gesture claims; the others lose the pointer (and cancel).
class KxGestureArena : public QObject {
    Q_OBJECT
public:
    static KxGestureArena* instance();
    void claim(QObject* winner) { Q_EMIT claimed(winner); }

Q_SIGNALS:
    void claimed(QObject* winner);

private:
    using QObject::QObject;
};

// The leftward drag's recogniser: one pointer at a time.
class LeftSwipeRecognizer {
public:
    enum class Device { Mouse, Touch };
    std::function<void()> onStart;
    std::function<void(qreal dx)> onUpdate;
    std::function<void()> onEnd;
    std::function<void()> onCancel;
    // The touch slop of the device's gesture settings (18 when none).
    std::optional<qreal> touchSlop;

    enum class Verdict { Idle, Undecided, Rejected, Accepted };
    void down(QPointF pos, Device device);
    Verdict move(QPointF pos);
    void up();
    void cancel();
    // The gesture went to another recogniser.
    void lose();
    bool tracking() const { return tracking_; }
    bool accepted() const { return accepted_; }

private:
    bool tracking_ = false;
    bool accepted_ = false;
    QPointF origin_;
    Device device_ = Device::Mouse;
};

class KxSwipeReply : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kMaxDrag = 84;
    static constexpr qreal kReplyAt = 56;
    static constexpr qreal kFullIconAt = 64;

    KxSwipeReply(QWidget* child, std::function<void()> onReply, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    qreal offset() const { return offset_; }
    // Icon progress 0..1.
    qreal progress() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    bool onPointer(const KxPointer& p);
    void setOffset(qreal dx);
    void finish();
    QPointer<QWidget> child_;
    std::function<void()> onReply_;
    LeftSwipeRecognizer rec_;
    qreal offset_ = 0;
};

// Long press (400 ms, touch and stylus only) and right click (mouse), calling the same callbacks.
class QzLongPress : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kHoldMs = 400;
    static constexpr qreal kSlop = 18;

    struct Callbacks {
        std::function<void(QPointF global)> onLongPressStart;
        std::function<void()> onLongPress;
        std::function<void(QPointF global)> onLongPressDown;
        std::function<void()> onLongPressCancel;
        std::function<void(QPointF global, QPointF local)> onRightClick;
    };
    QzLongPress(QWidget* child, Callbacks callbacks, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    bool onPointer(const KxPointer& p);
    void rightClick(QPointF global, QPointF local);
    void fire();
    void reset(bool cancelled);
    QPointer<QWidget> child_;
    Callbacks cb_;
    Timer* hold_;
    bool tracking_ = false;
    bool held_ = false;
    QPointF origin_;
    QPointF originGlobal_;
};

} // namespace qz
