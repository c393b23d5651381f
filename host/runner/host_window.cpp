#include "host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "shell.h"

namespace qz {

QPoint CenteredOrigin(const QRect& workArea, const QSize& size) {
    const auto axis = [](int start, int extent, int want) {
        return int(std::max(0.0, std::trunc((extent - want) * 0.5))) + start;
    };
    return {axis(workArea.left(), workArea.width(), size.width()),
            axis(workArea.top(), workArea.height(), size.height())};
}

QSize FitInto(const QSize& wanted, const QSize& room) {
    if (room.width() <= 0 || room.height() <= 0) return wanted;
    return wanted.boundedTo(room);
}

QRect FitIntoArea(const QRect& rect, const QRect& area) {
    if (area.isEmpty()) return rect;
    QRect fitted(rect.topLeft(), FitInto(rect.size(), area.size()));
    fitted.moveLeft(std::clamp(fitted.left(), area.left(), area.right() - fitted.width() + 1));
    fitted.moveTop(std::clamp(fitted.top(), area.top(), area.bottom() - fitted.height() + 1));
    return fitted;
}

HostWindow::HostWindow(QWidget* parent) : QMainWindow(parent), view_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Mivora"));
    view_->setObjectName(QStringLiteral("MivoraView"));
    setCentralWidget(view_);
    fitToScreen(false);
}

HostWindow::~HostWindow() = default;

void HostWindow::placeCentred() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) {
        resize(kMainWindowSize);
        return;
    }
    // Qt's coordinates are already logical (device-independent) pixels. A screen with less room
    // than the window's size (a small one, or a large scale) gets a window that fills it.
    const QRect work = screen->availableGeometry();
    const QSize size = FitInto(kMainWindowSize, work.size());
    resize(size);
    move(CenteredOrigin(work, size));
    fitToScreen(false);
}

void HostWindow::fitToScreen(bool shrink) {
    // Only once shown: the screen's scale may still change while the window is hidden (the app's
    // desktop scale is applied after the placement), and a minimum measured before it would hold
    // the placement, carried over in the screen's own pixels, larger than the screen then has.
    if (!isVisible()) return;
    const QScreen* on = screen();
    if (!on) return;
    // The frame (title bar, borders) takes its part of the screen too; none is known before the
    // window manager first framed the window.
    const QSize frame = (frameGeometry().size() - size()).expandedTo(QSize(0, 0));
    const QRect work = on->availableGeometry();
    const QSize room = work.size() - frame;
    const QSize minimum = FitInto(kMainWindowMinimum, room);
    if (minimumSize() != minimum) setMinimumSize(minimum);
    if (!shrink || (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen | Qt::WindowMinimized))) return;
    const QSize fitted = FitInto(size(), room);
    if (fitted != size()) resize(fitted);
    // Back inside the available area when it reaches past it.
    QRect outer = frameGeometry();
    if (work.contains(outer)) return;
    outer.moveLeft(std::clamp(outer.left(), work.left(), std::max(work.left(), work.right() - outer.width() + 1)));
    outer.moveTop(std::clamp(outer.top(), work.top(), std::max(work.top(), work.bottom() - outer.height() + 1)));
    move(outer.topLeft());
}

bool HostWindow::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::ScreenChangeInternal:
        if (QScreen* on = screen()) {
            disconnect(screenArea_);
            screenArea_ = connect(on, &QScreen::availableGeometryChanged, this, [this] { fitToScreen(true); });
        }
        fitToScreen(true);
        break;
    case QEvent::Resize:
    case QEvent::Move:
        fitToScreen(false);
        break;
    default:
        break;
    }
    return QMainWindow::event(event);
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Closing normally keeps the program running in the tray; only without one does it quit.
    event->ignore();
    if (!ShellCloseRequested()) QuitApp();
}

} // namespace qz
