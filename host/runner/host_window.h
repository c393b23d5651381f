#pragma once
// The main window: a plain top-level window whose central widget is the view the app fills.

#include <QMainWindow>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace qz {

inline constexpr QSize kMainWindowSize{1100, 760};   // logical pixels
inline constexpr QSize kMainWindowMinimum{420, 560}; // logical pixels

// The origin that centres `size` on `workArea` (logical pixels) without ever starting left of or
// above it.
QPoint CenteredOrigin(const QRect& workArea, const QSize& size);
// A size that fits the room a screen leaves for the window (its available area less the window's
// frame): `wanted` where it fits, else as much as there is on each axis.
QSize FitInto(const QSize& wanted, const QSize& room);
// A remembered rectangle brought within a screen's available area, as the first placement is:
// its size fitted into the area, then moved inside it, keeping its place where it fits. Both in
// the same pixels (a record's are the screen's own).
QRect FitIntoArea(const QRect& rect, const QRect& area);

class HostWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit HostWindow(QWidget* parent = nullptr);
    ~HostWindow() override;

    QWidget* view() const { return view_; }

    // Sized and centred on the primary screen's work area (no larger than it); stays hidden.
    void placeCentred();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    // The minimum never asks for more than the window's screen has room for, whatever the scale:
    // kept so as the window is shown, resized (a scale change reaches the window as a new logical
    // size), moved to another screen, or the screen's available area changes. `shrink` also
    // brings a window that has grown past the screen back inside it.
    void fitToScreen(bool shrink);
    QWidget* view_;
    QMetaObject::Connection screenArea_;
};

} // namespace qz
