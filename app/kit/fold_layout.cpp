/*
 * Keeps pages on a stack and lets the code that opened one await the value it closes with. Opening
 * a page appends a route and shows it. Closing one takes the route off, restores the visible page
 * and the focus, and then settles an outcome that outlives the route. Navigators not marked as
 * panes also report their changes to one shared observer, which mirrors the stack by page, tracks
 * the top name and emits a merged change signal. The navigator updates its own list before it
 * reports, because the observer asks it back for names and opacity. The last part derives pane and
 * side-rail layouts purely from a size, paddings and display features.
 */
#include "fold_layout.h"

#include <QApplication>

#include "base/heap_release.h"
#include "kx_focus.h"

#include <QCoreApplication>
#include <coroutine>
#include <QResizeEvent>
#include <QTimer>
#include <memory>

namespace qz {

// --- QzNavigator

QzNavigator::QzNavigator(QWidget* parent) : QStackedWidget(parent) {
    setObjectName(QStringLiteral("QzNavigator"));
    kxWatchTabKeys();
}

// Reading-order movement applies while this is the rail's registered navigator and a Tab move is
// under way. When there is no page, or the helper finds nowhere to go, Qt's own focus chain
// decides.
bool QzNavigator::focusNextPrevChild(bool next) {
    if (QzRail::navigator() == this && kxTabMoving())
        if (QWidget* page = top(); page && kxFocusNextInReadingOrder(page, next)) return true;
    return QStackedWidget::focusNextPrevChild(next);
}

QzNavigator::~QzNavigator() {
    // Every waiting push learns that its route is gone.
    const auto routes = routes_;
    // Emptied before settling, so the navigator no longer lists routes that are about to finish.
    // The waiters are resumed from the event loop, after this destructor has returned.
    routes_.clear();
    for (QzRoute* r : routes) {
        r->settle(Value());
    }
    // Another navigator may have been registered since; its registration is left alone.
    if (QzRail::navigator() == this) QzRail::setNavigator(nullptr);
}

namespace {

// Waits for a route's result. The route object is deleted as soon as it finishes (and with the
// navigator), so the wait holds its own state instead of listening to the route: the waiting
// coroutine is resumed on the next turn of the event loop, outside the pop that finished it.
struct RouteWait {
    // A plain pointer is enough because waitFor keeps the shared outcome in its own coroutine
    // frame for as long as this awaiter lives.
    QzRoute::Outcome* outcome;
    // A route that has already closed does not suspend the caller; the stored result is returned
    // straight away.
    bool await_ready() const noexcept { return outcome->done; }
    void await_suspend(std::coroutine_handle<> h) { outcome->waiters.push_back(h); }
    Value await_resume() const { return outcome->result; }
};

} // namespace

void QzRoute::settle(const Value& value) {
    // The first result wins; a later call neither replaces it nor wakes anyone again.
    if (outcome->done) return;
    outcome->done = true;
    outcome->result = value;
    // The exchange empties the list, so each handle is queued for one resume. Several coroutines
    // may wait on the same outcome, for example one from push() and one from whenClosed().
    for (std::coroutine_handle<> h : std::exchange(outcome->waiters, {}))
        QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
}

namespace {
// A navigator marked with the property kPaneNavigator (the right pane's page host) keeps its
// routes to itself: the rail's route observer follows the app's pages only.
bool observed(const QzNavigator* nav) { return !nav->property(QzNavigator::kPaneNavigator).toBool(); }

// The awaiter is a named local: GCC 12 destroys temporaries of a co_await expression twice.
QCoro::Task<Value> waitFor(std::shared_ptr<QzRoute::Outcome> outcome) {
    // QCoro tasks start at once, so the handle is already registered with the outcome when push()
    // or whenClosed() returns its task.
    RouteWait wait{outcome.get()};
    Value result = co_await wait;
    co_return result;
}
} // namespace

QCoro::Task<Value> QzNavigator::push(QWidget* page, QString name, bool opaque) {
    auto* route = new QzRoute(page, std::move(name), opaque, this);
    // Read before show(), which moves the focus into the new page.
    route->focusBefore = QApplication::focusWidget();
    // The route must be listed before didPush(), since the observer looks up the page's name
    // through routes_.
    routes_.append(route);
    show(route);
    if (observed(this)) QzRail::instance().didPush(page);
    return waitFor(route->outcome);
}

QCoro::Task<Value> QzNavigator::whenClosed(QWidget* page) {
    if (QzRoute* route = routeOf(page)) return waitFor(route->outcome);
    // An outcome that is done from the start carries a null Value, so the caller's await completes
    // without suspending.
    auto none = std::make_shared<QzRoute::Outcome>();
    none->done = true;
    return waitFor(std::move(none));
}

QzRoute* QzNavigator::routeOf(QWidget* page) const {
    for (QzRoute* r : routes_)
        if (r->page == page) return r;
    return nullptr;
}

// Null with no routes, and also when the top route's page has been destroyed elsewhere.
QWidget* QzNavigator::top() const { return routes_.isEmpty() ? nullptr : routes_.last()->page.data(); }
QWidget* QzNavigator::routeAt(int i) const { return (i >= 0 && i < routes_.size()) ? routes_[i]->page.data() : nullptr; }
QString QzNavigator::nameOf(QWidget* page) const {
    const QzRoute* r = routeOf(page);
    return r ? r->name : QString();
}
bool QzNavigator::isOpaque(QWidget* page) const {
    const QzRoute* r = routeOf(page);
    return r && r->opaque;
}

void QzNavigator::show(QzRoute* route) {
    if (!route->page) return;
    if (route->opaque) {
        addWidget(route->page);
        setCurrentWidget(route->page);
    } else {
        // A dialog or sheet: lies over whatever is shown, which stays visible below it.
        route->page->setParent(this);
        // An overlay is a plain child, not a page of the stack, so its size is set by hand here
        // and again by layoutOverlays() on each resize.
        route->page->setGeometry(rect());
        route->page->show();
        route->page->raise();
    }
    // Showing a page runs its event handlers, which may destroy it, so the guarded pointer is
    // tested again.
    if (route->page) route->page->setFocus();
}

// Shared end of pop(), replaceTop() and removeRoute(): takes the route off the list, retires its
// page, shows what lies below and settles the result last. Telling the rail is left to the
// callers.
void QzNavigator::finish(QzRoute* route, const Value& result) {
    // Must be read before the route leaves the list. In replaceTop() the new route is already on
    // top, so the old one does not hand the focus back.
    const bool wasTop = !routes_.isEmpty() && routes_.last() == route;
    routes_.removeOne(route);
    QPointer<QWidget> page = route->page;
    // The top route that closes while it holds the focus hands it back to where it was before.
    QWidget* focused = QApplication::focusWidget();
    // Decided before the page is hidden, because hiding it makes Qt move the focus. A focus that
    // lies outside the closing page stays where it is.
    const bool handBack = wasTop && page && (!focused || focused == page || page->isAncestorOf(focused));
    if (page) {
        removeWidget(page);
        page->hide();
        // Deletion is deferred since a page often closes itself from one of its own handlers;
        // callers can also still pass its address to the observer.
        page->deleteLater();
        // Once the page's memory is freed.
        releaseFreedHeapSoon();
    }
    // The opaque route that is now the highest is the one shown.
    for (int i = int(routes_.size()) - 1; i >= 0; --i) {
        // With home, chat and a dialog on the stack, closing the dialog finds chat, which is
        // already current; closing chat finds home.
        if (routes_[i]->opaque && routes_[i]->page) {
            setCurrentWidget(routes_[i]->page);
            break;
        }
    }
    if (handBack) {
        QWidget* back = route->focusBefore;
        // The earlier widget must still exist, be visible, sit in this window and not belong to
        // the closing page. Otherwise the page now on top takes the focus.
        if (back && back->isVisible() && back->window() == window() && !(page && page->isAncestorOf(back))) back->setFocus(Qt::OtherFocusReason);
        else if (QWidget* now = top(); now && now->isVisible()) now->setFocus(Qt::OtherFocusReason);
    }
    route->settle(result);
    route->deleteLater();
}

// The first route is kept: with one route or none, this returns false and nothing is settled.
bool QzNavigator::pop(const Value& result) {
    if (!canPop()) return false;
    QzRoute* route = routes_.last();
    QWidget* page = route->page;
    finish(route, result);
    if (observed(this)) QzRail::instance().didPop(page);
    return true;
}

// The routes above the first close from the top down, each completing its push with null.
void QzNavigator::popToFirst() {
    while (canPop()) pop();
}

// The new route goes on before the old one finishes, so the stack is not empty in between. The old
// route's push completes with null, and the new page's closing can be awaited through
// whenClosed().
void QzNavigator::replaceTop(QWidget* page, const QString& name) {
    if (routes_.isEmpty()) {
        // The first route has nobody waiting for its result.
        auto* route = new QzRoute(page, name, true, this);
        routes_.append(route);
        show(route);
        if (observed(this)) QzRail::instance().didPush(page);
        return;
    }
    QzRoute* old = routes_.last();
    QWidget* oldPage = old->page;
    auto* route = new QzRoute(page, name, true, this);
    routes_.append(route);
    show(route);
    finish(old, Value());
    if (observed(this)) QzRail::instance().didReplace(oldPage, page);
}

// Unlike pop(), this can take away the first route too. An unknown page is ignored.
void QzNavigator::removeRoute(QWidget* page) {
    QzRoute* route = routeOf(page);
    if (!route) return;
    finish(route, Value());
    if (observed(this)) QzRail::instance().didRemove(page);
}

// Moving from index 1 of [A, B, C] onto [X, Y] at 1 leaves [A] and [X, B, C, Y]. The route objects
// themselves move, so their outcomes and waiting coroutines come along unsettled.
void QzNavigator::moveRoutes(QzNavigator* to, int first, int at, const QString& firstName) {
    if (!to || to == this || first < 0 || first >= routes_.size()) return;
    const QList<QzRoute*> moving = routes_.mid(first);
    routes_.erase(routes_.begin() + first, routes_.end());
    if (at < 0 || at > to->routes_.size()) at = int(to->routes_.size());
    // Taken before inserting, as the target list grows in the loop. It chooses between reporting a
    // push and an insertion.
    const bool onTop = at == to->routes_.size();
    QWidget* below = at > 0 ? to->routeAt(at - 1) : nullptr;
    for (int i = 0; i < moving.size(); ++i) {
        QzRoute* route = moving[i];
        QWidget* page = route->page;
        if (i == 0 && !firstName.isEmpty()) route->name = firstName;
        // A route is deleted with its parent, so it has to belong to the navigator that now lists
        // it.
        route->setParent(to);
        to->routes_.insert(at + i, route);
        if (page) {
            if (route->opaque) {
                removeWidget(page);
                to->addWidget(page);
            } else {
                page->setParent(to);
                page->setGeometry(to->rect());
                page->show();
            }
        }
        // Reported as removed first, so a page moving between two observed navigators is not in
        // the rail's stack twice. Moving into a pane just takes it out.
        if (observed(this)) QzRail::instance().didRemove(page);
        if (observed(to)) {
            if (onTop) QzRail::instance().didPush(page);
            else QzRail::instance().didInsert(page, below);
        }
        // The next moved page lies right above this one, which keeps their order in the rail.
        below = page;
    }
    showHighestOpaque();
    to->showHighestOpaque();
}

// The highest opaque route is the page shown; the dialogs and sheets above it lie over it in order.
void QzNavigator::showHighestOpaque() {
    int shown = -1;
    for (int i = int(routes_.size()) - 1; i >= 0; --i)
        if (routes_[i]->opaque && routes_[i]->page) {
            shown = i;
            setCurrentWidget(routes_[i]->page);
            break;
        }
    // Without an opaque page, shown stays -1 and the loop starts at the first route. Raising from
    // the bottom up leaves the last overlay in front.
    for (int i = shown + 1; i < routes_.size(); ++i)
        if (QWidget* page = routes_[i]->page) page->raise();
}

void QzNavigator::resizeEvent(QResizeEvent* e) {
    QStackedWidget::resizeEvent(e);
    layoutOverlays();
}

void QzNavigator::layoutOverlays() {
    for (QzRoute* r : routes_)
        if (!r->opaque && r->page) r->page->setGeometry(rect());
}

// --- QzRail

QzRail& QzRail::instance() {
    // Allocated once and not deleted, so it stays usable while static objects are being destroyed.
    static QzRail* rail = new QzRail;
    return *rail;
}

QzNavigator* QzRail::navigator() { return instance().navigator_; }
void QzRail::setNavigator(QzNavigator* navigator) { instance().navigator_ = navigator; }

void QzRail::refresh() {
    if (refreshQueued_) return;
    refreshQueued_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the signal, so a listener that calls refresh() gets another turn instead
        // of being swallowed.
        refreshQueued_ = false;
        emit changed();
    });
}

void QzRail::attach(QObject* home) {
    home_ = home;
    refresh();
}

void QzRail::detach(QObject* home) {
    // If a new home attached before the old one detaches, the late call is ignored and the new one
    // stays.
    if (home_ != home || !home) return;
    home_ = nullptr;
    refresh();
}

void QzRail::toRoot() {
    if (navigator_) navigator_->popToFirst();
}

// Dialogs and sheets above the route do not count. A route that is not in the stack gives false.
bool QzRail::pageAbove(QWidget* route) const {
    if (!route) return false;
    int at = -1;
    for (int i = 0; i < stack_.size(); ++i)
        if (stack_[i] == route) at = i;
    if (at < 0) return false;
    for (int i = at + 1; i < stack_.size(); ++i) {
        QWidget* above = stack_[i];
        if (above && navigator_ && navigator_->isOpaque(above)) return true;
    }
    return false;
}

void QzRail::didPush(QWidget* route) {
    stack_.append(route);
    topName_ = navigator_ && route ? std::optional<QString>(navigator_->nameOf(route)) : std::nullopt;
    if (topName_ && topName_->isEmpty()) topName_.reset();
    refresh();
}

void QzRail::didPop(QWidget* route) {
    stack_.removeAll(route);
    // Also drops pages destroyed without a report; their guarded pointers have become null.
    stack_.removeAll(nullptr);
    QWidget* top = stack_.isEmpty() ? nullptr : stack_.last().data();
    topName_ = navigator_ && top ? std::optional<QString>(navigator_->nameOf(top)) : std::nullopt;
    if (topName_ && topName_->isEmpty()) topName_.reset();
    refresh();
}

void QzRail::didRemove(QWidget* route) {
    // Whatever lies on top now names the top, as after a pop.
    didPop(route);
}

void QzRail::didInsert(QWidget* route, QWidget* below) {
    const qsizetype at = below ? stack_.indexOf(below) : -1;
    if (at < 0) {
        didPush(route);
        return;
    }
    stack_.insert(at + 1, route);
    QWidget* top = stack_.last();
    topName_ = navigator_ && top ? std::optional<QString>(navigator_->nameOf(top)) : std::nullopt;
    if (topName_ && topName_->isEmpty()) topName_.reset();
    refresh();
}

void QzRail::didReplace(QWidget* oldRoute, QWidget* newRoute) {
    const int at = int(stack_.indexOf(oldRoute));
    // The replacement keeps the old page's position, so the pages around it stay in order.
    if (at >= 0) stack_[at] = newRoute;
    else stack_.append(newRoute);
    topName_ = navigator_ && newRoute ? std::optional<QString>(navigator_->nameOf(newRoute)) : std::nullopt;
    if (topName_ && topName_->isEmpty()) topName_.reset();
    refresh();
}

// A refresh already queued still emits changed() on its turn.
void QzRail::resetForTests() {
    stack_.clear();
    topName_.reset();
    home_ = nullptr;
    navigator_ = nullptr;
}

// --- QzPane and QzChrome

QzPane QzPane::from(QSizeF size, const QList<DisplayFeature>& features) {
    const double W = size.width(), H = size.height();
    const DisplayFeature* fold = nullptr;
    for (const DisplayFeature& f : features) {
        if (f.type != DisplayFeature::hinge && f.type != DisplayFeature::fold) continue;
        if (f.bounds.height() < 0.55 * H || f.bounds.width() > 80) continue;
        // Of the folds at least 55% of the height and at most 80 wide, the narrowest is used.
        if (!fold || f.bounds.width() < fold->bounds.width()) fold = &f;
    }
    if (fold) {
        const double L = fold->bounds.left(), R = fold->bounds.right();
        // Both sides need 260. A zero-width fold at 400 in an 800-wide view gives a list of 400
        // and the minimum gap of 1. A fold too near an edge falls through to the size rule.
        if (L >= 260 && W - R >= 260) return QzPane{true, L, std::max(R - L, 1.0), true};
    }
    if (W >= 640 && H >= 560) {
        // At 700 wide, 40% is 280, raised to 300; at 1200 it is 480, cut to 420.
        const double list = std::clamp(0.4 * W, 300.0, 420.0);
        if (W - list >= 260) return QzPane{true, list, 1, false};
    }
    return QzPane{false, W, 1, false};
}

QzPane QzPane::of(const QWidget* context) {
    return context ? from(QSizeF(context->size())) : QzPane{};
}

QzChrome QzChrome::from(QSizeF size, QMarginsF padding, const QList<DisplayFeature>& features) {
    const double W = size.width(), H = size.height();
    double right = padding.right();
    for (const DisplayFeature& f : features) {
        if (f.type != DisplayFeature::cutout) continue;
        // A tall cut-out on the right counts from its inner edge to the view's right side, if that
        // is more than the padding.
        if (f.bounds.left() > 0.55 * W && f.bounds.height() >= 0.2 * H) right = std::max(right, W - f.bounds.left());
    }
    // In a 400 by 800 view, a right padding of 40 gives a rail of 52, and a tall cut-out starting
    // at 340 gives 60. The rail replaces both bands; without a rail the original paddings are
    // returned, not the widened right side.
    if (W < H && padding.left() < 12 && right >= 36 && !QzPane::from(size, features).split)
        return QzChrome{std::max(right, 52.0), 0, 0};
    return QzChrome{0, padding.left(), padding.right()};
}

} // namespace qz
