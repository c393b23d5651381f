#pragma once
// The app's navigator and the layout decisions that depend on the window's shape: the one
// navigator with its route observer (QzRail), the two-pane decision (QzPane) and the side-rail
// decision (QzChrome).

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QStackedWidget>
#include <coroutine>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "value.h"

namespace qz {

class QzRoute;

// The app's navigator: full pages on a stack (one shown at a time); routes that are not opaque
// (dialogs, sheets) lie over the page below, which stays visible. Every push answers the value the
// route was popped with.
class QzNavigator : public QStackedWidget {
    Q_OBJECT
public:
    // The dynamic property that keeps a navigator's routes out of the rail's route observer.
    static constexpr const char* kPaneNavigator = "qzPaneNavigator";

    explicit QzNavigator(QWidget* parent = nullptr);
    ~QzNavigator() override;

    // Takes ownership of page. Completes when the route is popped (or removed) with its result.
    QCoro::Task<Value> push(QWidget* page, QString name = {}, bool opaque = true);
    // Completes when page's route closes, with its result; at once with null when page is no route.
    // For a page that took another's place (replaceTop), whose closing nobody awaits yet.
    QCoro::Task<Value> whenClosed(QWidget* page);
    // Like push, for a page whose result is one type: none when it closed without one.
    template <typename T>
    QCoro::Task<std::optional<T>> pushFor(QWidget* page, QString name = {}, bool opaque = true);
    // Pops the top route with a result, unless it is the first one. False when nothing was popped.
    bool pop(const Value& result = {});
    bool canPop() const { return routes_.size() > 1; }
    // Replaces the top route (or, with none yet, pushes the first one).
    void replaceTop(QWidget* page, const QString& name = {});
    // Removes a route wherever it lies; its push completes with null.
    void removeRoute(QWidget* page);
    // Pops until the first route is on top.
    void popToFirst();
    // Moves the routes from index `first` up, in order, onto `to` at index `at` (on top when out of
    // range), pages and all: what a page holds survives, and each push waits on for its route to
    // close there. The first moved route takes the name firstName when that is not empty.
    void moveRoutes(QzNavigator* to, int first, int at = -1, const QString& firstName = {});

    int depth() const { return int(routes_.size()); }
    QWidget* top() const;
    QWidget* routeAt(int i) const;
    QString nameOf(QWidget* page) const;
    bool isOpaque(QWidget* page) const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    // Tab and Shift+Tab go through the top page's controls as the page reads (the app's
    // navigator; a pane's leaves them to the page around it).
    bool focusNextPrevChild(bool next) override;

private:
    QzRoute* routeOf(QWidget* page) const;
    void show(QzRoute* route);
    void finish(QzRoute* route, const Value& result);
    void layoutOverlays();
    void showHighestOpaque();

    QList<QzRoute*> routes_;
};

// One route of the navigator; carries the page and settles its result once.
class QzRoute : public QObject {
    Q_OBJECT
public:
    QzRoute(QWidget* page, QString name, bool opaque, QObject* parent) : QObject(parent), page(page), name(std::move(name)), opaque(opaque) {}
    QPointer<QWidget> page;
    QString name;
    bool opaque;
    // Where the keyboard focus was when the route was pushed: it goes back there when the route
    // closes, not to whatever focusable widget Qt finds next (a search field elsewhere).
    QPointer<QWidget> focusBefore;

    // The route's result, kept apart from the route: waiting pushes read it after the route is gone.
    struct Outcome {
        bool done = false;
        Value result;
        std::vector<std::coroutine_handle<>> waiters;
    };
    std::shared_ptr<Outcome> outcome = std::make_shared<Outcome>();

    // Records the result once and wakes the push waiting for it.
    void settle(const Value& value);
};

// The navigator's global handle, its route observer and a change notifier shared by the side
// rail and the home page.
class QzRail : public QObject {
    Q_OBJECT
public:
    static QzRail& instance();

    // The app's navigator (installed by the root view); null while there is none.
    static QzNavigator* navigator();
    static void setNavigator(QzNavigator* navigator);

    // Asks every listener to rebuild, once, after the current turn of the event loop.
    void refresh();
    void attach(QObject* home);
    void detach(QObject* home);
    QObject* home() const { return home_; }

    // Pops until the first route is on top; nothing while there is no navigator.
    void toRoot();
    // True when an opaque route lies above route in the navigator's history.
    bool pageAbove(QWidget* route) const;
    // The name of the top route; empty when it has none.
    std::optional<QString> topRouteName() const { return topName_; }

    // The route observer, told by the navigator.
    void didPush(QWidget* route);
    void didPop(QWidget* route);
    void didRemove(QWidget* route);
    void didReplace(QWidget* oldRoute, QWidget* newRoute);
    // A route put in below the top, right above `below` (on top when below is not in the stack).
    void didInsert(QWidget* route, QWidget* below);

    // Tests: forget the stack, the home page and the navigator.
    void resetForTests();

Q_SIGNALS:
    void changed();

private:
    QList<QPointer<QWidget>> stack_;
    std::optional<QString> topName_;
    QPointer<QObject> home_;
    QPointer<QzNavigator> navigator_;
    bool refreshQueued_ = false;
};

// A hinge, fold or cut-out of the display, in the view's coordinates.
struct DisplayFeature {
    enum Type { hinge, fold, cutout };
    Type type = hinge;
    QRectF bounds;
};

// The two-pane decision.
struct QzPane {
    bool split = false;
    double listWidth = 0;
    double gap = 1;
    bool onFold = false;

    static QzPane from(QSizeF size, const QList<DisplayFeature>& features = {});
    // For a widget's current size (the desktop has no display features).
    static QzPane of(const QWidget* context);
};

// The side-rail decision; in a desktop window always no rail and no bands.
struct QzChrome {
    double rail = 0;
    double left = 0;
    double right = 0;

    static QzChrome from(QSizeF size, QMarginsF padding = {}, const QList<DisplayFeature>& features = {});
};

template <typename T>
QCoro::Task<std::optional<T>> QzNavigator::pushFor(QWidget* page, QString name, bool opaque) {
    const Value v = co_await push(page, std::move(name), opaque);
    if constexpr (std::is_same_v<T, QString>) {
        if (v.isString()) co_return v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        if (v.isBool()) co_return v.toBool();
    } else if constexpr (std::is_same_v<T, Value>) {
        if (!v.isNull()) co_return v;
    } else if constexpr (std::is_integral_v<T>) {
        if (v.isInt()) co_return T(v.toInt());
    }
    co_return std::nullopt;
}

} // namespace qz
