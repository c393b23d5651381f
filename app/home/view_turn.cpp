/*
 * Passes the session's changes on to the widgets, but holds them while the followed window is
 * hidden. A change sets waiting_, and follow() clears it and emits, so ten changes behind a hidden
 * window give one signal when the Show event arrives.
 */
#include "view_turn.h"

#include <QEvent>
#include <QWidget>
#include <utility>

#include "front/home_core.h"

namespace qz {

namespace {
constexpr const char* kViewTurnName = "qz_view_turn";
}

ViewTurn* ViewTurn::of(HomeCore* session) {
    if (!session) return nullptr;
    if (auto* made = session->findChild<ViewTurn*>(QLatin1String(kViewTurnName), Qt::FindDirectChildrenOnly)) return made;
    return new ViewTurn(session);
}

ViewTurn::ViewTurn(HomeCore* session) : QObject(session) {
    setObjectName(QLatin1String(kViewTurnName));
    connect(session, &HomeCore::changed, this, &ViewTurn::onSessionChanged);
}

void ViewTurn::setWindow(QWidget* window) {
    if (window == window_) return;
    if (window_) window_->removeEventFilter(this);
    window_ = window;
    if (window_) window_->installEventFilter(this);
    // A change held for the former window goes out now, whether or not the new one is visible.
    follow();
}

void ViewTurn::onSessionChanged() {
    waiting_ = true;
    // Nothing of a window put away (to the tray) shows: it follows once the window shows again.
    if (window_ && !window_->isVisible()) return;
    follow();
}

void ViewTurn::follow() {
    // The flag is cleared before the signal, so a change made by a receiver counts as a new one.
    if (!std::exchange(waiting_, false)) return;
    emit changed();
}

bool ViewTurn::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_ && event->type() == QEvent::Show) follow();
    return QObject::eventFilter(watched, event);
}

} // namespace qz
