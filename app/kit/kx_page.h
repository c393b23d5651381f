#pragma once
// The one frame of every settings and side page: an app bar (back arrow, title, actions) over a
// column that scrolls, centred and no wider than kKxPageColumn, on the surface colour. A page shown
// in a pane keeps to that pane: what it opens goes on the pane's own navigator, and it closes there.

#include <QCoro/QCoroTask>
#include <QList>
#include <QMargins>
#include <QWidget>

#include "value.h"

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QVBoxLayout;

namespace qz {

class QzNavigator;

// The widest a settings or side page's column grows; the free width goes to both sides alike.
constexpr int kKxPageColumn = 560;

// The navigator a widget lies in (a pane's own one), else the app's.
QzNavigator* navigatorOf(const QWidget* widget);

// Pops page's route with a result when it is its navigator's top, else removes it wherever it lies
// (its push then answers nothing).
void closeRoute(QWidget* page, const Value& result = {});

// Pushes page over the navigator `from` lies in (so a page shown in a pane opens the next one in
// that pane), else the app's; the page's result. With no navigator at all the page is deleted
// and the answer is empty.
QCoro::Task<Value> pushBeside(QWidget* from, QWidget* page, QString name);

// For a page that lays its whole body out anew on every change (the info pages): replaces `body`
// in the page's column by a new empty one with that object name, and gives its layout (top to
// bottom, no spacing, `top` above the first view). `tabs`, a long-lived view the body hosts, is
// first taken back to the page and hidden, so that deleting the old body spares it.
QVBoxLayout* renewPageBody(QWidget* page, QVBoxLayout* column, QWidget*& body, QWidget* tabs, const QString& objectName, int top);
// Ends a body that renewPageBody began: the tabs (if any) at its end, the free height below them,
// and the body into the page's column.
void endPageBody(QVBoxLayout* column, QWidget* body, QWidget* tabs);

// A row with small actions after it (a copy or QR button, a switch), the actions inside the row's
// end padding: the row takes the width they leave.
QHBoxLayout* rowWithActions(QWidget* row, const QList<QWidget*>& actions);

// The app bar of a page: 56 high, the back arrow, the title (19, semi-bold, one line, cut with an
// ellipsis), then the actions at the end. The title is painted in the ink colour of the moment, so
// a theme switch shows at once.
class KxPageBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;
    explicit KxPageBar(const QString& title = {}, QWidget* parent = nullptr);
    void setTitle(const QString& title);
    QString title() const { return title_; }
    QAbstractButton* backButton() const { return back_; }
    // Adds a widget to the bar's end.
    void addAction(QWidget* w);
    // Where the title is drawn.
    QRect titleRect() const;

Q_SIGNALS:
    void back();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QAbstractButton* back_;
    QHBoxLayout* row_;
    QWidget* titleSlot_;
    QString title_;
};

// A column in a frameless scroll area added to a page's vertical layout (made when the page has
// none): centred and at most maxWidth wide within the margins, or the full width when maxWidth is 0.
// Without `scrolls` the column fills the page's height as it is, for a page whose list scrolls by
// itself (no scroll area then).
struct KxPageColumn {
    QScrollArea* scroll = nullptr; // none without `scrolls`
    QWidget* box = nullptr;     // the column's widget: the parent for its views
    QVBoxLayout* col = nullptr; // its layout, without spacing, the margins inside the centring
};
KxPageColumn addKxPageColumn(QWidget* page, int maxWidth, const QMargins& margins, bool scrolls = true);

// A whole page: the bar over the column. The back arrow tells backRequested and closes the page's
// route.
class KxPage : public QWidget {
    Q_OBJECT
public:
    explicit KxPage(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    KxPageBar* pageBar() const { return bar_; }
    QWidget* bar() const;
    QVBoxLayout* column() const { return column_.col; }
    QWidget* body() const { return column_.box; }
    QScrollArea* scrollArea() const { return column_.scroll; }
    QAbstractButton* backButton() const;
    void addAction(QWidget* w);
    // The column's side and top margins and its widest content.
    void setColumnMargins(int side, int top, int maxWidth);
    // Keeps only the app bar, as tall as the bar, for a page that scrolls its own form below it.
    void keepBarOnly();

Q_SIGNALS:
    void backRequested();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KxPageBar* bar_;
    KxPageColumn column_;
};

} // namespace qz
