#include "host_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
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

HostWindow::HostWindow(QWidget* parent) : QMainWindow(parent), view_(new QWidget(this)) {
    setWindowTitle(QStringLiteral("Mivora"));
    view_->setObjectName(QStringLiteral("MivoraView"));
    setCentralWidget(view_);
    setMinimumSize(kMainWindowMinimum);
}

HostWindow::~HostWindow() = default;

void HostWindow::placeCentred() {
    resize(kMainWindowSize);
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen) return;
    // Qt's coordinates are already logical (device-independent) pixels.
    move(CenteredOrigin(screen->availableGeometry(), kMainWindowSize));
}

void HostWindow::closeEvent(QCloseEvent* event) {
    // Closing normally keeps the program running in the tray; only without one does it quit.
    event->ignore();
    if (!ShellCloseRequested()) QuitApp();
}

} // namespace qz
