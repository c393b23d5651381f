#include "screen_scale.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <cmath>
#include <private/qhighdpiscaling_p.h>
#include <qpa/qplatformwindow.h>
#include <qpa/qwindowsysteminterface.h>

namespace qz {

namespace {

struct ScaleState {
    double scale = 1.0;
    // Each screen's factor before the app first touched it: the platform's (from its DPI) or the
    // user's (QT_SCREEN_SCALE_FACTORS). Qt's global factor (QT_SCALE_FACTOR) stays on top of both.
    QHash<QScreen*, double> base;
    bool watching = false;
};

ScaleState& state() {
    static ScaleState s;
    return s;
}

double globalFactor() {
    bool ok = false;
    const double f = qEnvironmentVariable("QT_SCALE_FACTOR").toDouble(&ok);
    return ok && f > 0 ? f : 1.0;
}

double baseOf(QScreen* screen) {
    auto& s = state();
    const auto it = s.base.constFind(screen);
    if (it != s.base.constEnd()) return *it;
    const double b = QHighDpiScaling::factor(screen) / globalFactor();
    s.base.insert(screen, b);
    QObject::connect(screen, &QObject::destroyed, [screen] { state().base.remove(screen); });
    return b;
}

void applyTo(QScreen* screen) {
    const double wanted = baseOf(screen) * state().scale;
    if (std::abs(QHighDpiScaling::factor(screen) / globalFactor() - wanted) < 1e-9) return;
    QHighDpiScaling::setScreenFactor(screen, wanted);
}

} // namespace

void setScreenScale(double scale) {
    if (!std::isfinite(scale) || scale <= 0 || !qGuiApp) return;
    auto& s = state();
    if (!s.watching) {
        s.watching = true;
        QObject::connect(qGuiApp, &QGuiApplication::screenAdded, qGuiApp, [](QScreen* screen) { applyTo(screen); });
    }
    s.scale = scale;
    // A window that has no native window yet (the main window, placed but not shown, when the
    // stored scale is applied at start) holds only its logical geometry, which Qt keeps: carry its
    // native geometry over the change here, or each start would show it larger on screen by the
    // scale, and the placement saved in native pixels would grow by it at every start.
    struct Unmade {
        QPointer<QWidget> widget;
        QScreen* screen;
        QRect native;
    };
    QList<Unmade> unmade;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->testAttribute(Qt::WA_Resized) || (w->windowHandle() && w->windowHandle()->handle())) continue;
        if (QScreen* screen = w->screen()) unmade.append({w, screen, QHighDpi::toNativePixels(w->geometry(), screen)});
    }
    for (QScreen* screen : QGuiApplication::screens()) applyTo(screen);
    for (const Unmade& u : unmade)
        if (u.widget) u.widget->setGeometry(QHighDpi::fromNativePixels(u.native, u.screen));
    // Qt keeps each window's native geometry and reads its logical one anew, but the widgets learn
    // of the new size only from a geometry report: send each window the native geometry it has.
    // Shown windows lay out at once; hidden ones (a window on its way out among them) on the
    // next turn of the event loop, when they may be gone.
    for (QWindow* w : QGuiApplication::topLevelWindows()) {
        QPlatformWindow* pw = w->handle();
        if (!pw) continue;
        if (w->isVisible()) QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::SynchronousDelivery>(w, pw->geometry());
        else QWindowSystemInterface::handleGeometryChange<QWindowSystemInterface::AsynchronousDelivery>(w, pw->geometry());
    }
}

double screenScale() { return state().scale; }

} // namespace qz
