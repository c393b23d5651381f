#pragma once
// A shown window paints at most once per display frame, however often its widgets ask. Qt posts a
// window's update request as soon as a widget calls update() and paints it in the next turn of the
// event loop, so a burst that changes something in every turn (messages pushed one by one) paints
// the window once per turn. The pacer holds a request that comes within a frame of the window's
// last paint until that frame is over: the widgets' dirty regions gather meanwhile, and one paint
// shows the last state of all of them.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

class QWidget;

namespace qz {

class FramePacer : public QObject {
public:
    // Paces the window (a top-level widget) from now on; a window paced already keeps its pacer.
    static FramePacer* pace(QWidget* window);
    // The window's pacer, or null.
    static FramePacer* of(const QWidget* window);

    // The paints the pacer let through and the requests it held, for the benchmarks.
    int paints() const { return paints_; }
    int held() const { return held_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit FramePacer(QWidget* window);
    // One frame of the window's screen (60 a second where the screen does not say).
    int frameMs() const;
    void deliver();

    QPointer<QWidget> window_;
    QElapsedTimer sincePaint_;
    QTimer timer_;
    bool delivering_ = false;
    int paints_ = 0;
    int held_ = 0;
};

} // namespace qz
