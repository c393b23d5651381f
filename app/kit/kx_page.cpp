// The page frame shared by the settings and side pages.

#include "kx_page.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/kx_palette.h"
#include "fold_layout.h"
#include "kx_page_buttons.h"
#include "kx_scroll_bar.h"

namespace qz {

QzNavigator* navigatorOf(const QWidget* widget) {
    // The search starts at the parent, so a navigator passed in yields the one around it, not
    // itself. The nearest wins, and a null widget goes straight to the app's.
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) return nav;
    return QzRail::navigator();
}

void closeRoute(QWidget* page, const Value& result) {
    QzNavigator* nav = navigatorOf(page);
    if (!nav || !page) return;
    // pop ends whichever route is on top, so for a page covered by another it would close the
    // wrong one. A covered page is removed in place and `result` is dropped.
    if (nav->top() == page) nav->pop(result);
    else nav->removeRoute(page);
}

QCoro::Task<Value> pushBeside(QWidget* from, QWidget* page, QString name) {
    QzNavigator* nav = from ? navigatorOf(from) : QzRail::navigator();
    if (!nav) {
        delete page;
        co_return Value();
    }
    // `from` is not read after this wait begins, so it may go away while the page is open.
    const Value result = co_await nav->push(page, name);
    co_return result;
}

QVBoxLayout* renewPageBody(QWidget* page, QVBoxLayout* column, QWidget*& body, QWidget* tabs, const QString& objectName, int top) {
    if (tabs) {
        tabs->hide();
        tabs->setParent(page);
    }
    if (body) {
        // The old body leaves the column at once, so it is not laid out beside the new one, but is
        // deleted only back in the event loop: a view inside it may have sent the signal that led
        // here.
        column->removeWidget(body);
        body->deleteLater();
    }
    // `body` is a reference, so the caller's pointer moves to the new widget. It has no parent
    // until endPageBody puts it into the column, so that call must follow.
    body = new QWidget;
    body->setObjectName(objectName);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, top, 0, 0);
    col->setSpacing(0);
    return col;
}

void endPageBody(QVBoxLayout* column, QWidget* body, QWidget* tabs) {
    // The cast is unchecked: the body must still carry the QVBoxLayout that renewPageBody gave it.
    auto* col = static_cast<QVBoxLayout*>(body->layout());
    if (tabs) {
        tabs->setParent(body);
        col->addWidget(tabs);
        tabs->show();
    }
    col->addStretch(1);
    column->addWidget(body);
}

QHBoxLayout* rowWithActions(QWidget* row, const QList<QWidget*>& actions) {
    // The line has no parent yet. The caller must put it into a layout, which also gives the row
    // and the actions their parent.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 16, 0);
    line->addWidget(row, 1);
    for (QWidget* w : actions) line->addWidget(w);
    return line;
}

// ---- bar

namespace {
QFont pageTitleFont() { return Kx::font(19, 600); }
} // namespace

KxPageBar::KxPageBar(const QString& title, QWidget* parent) : QWidget(parent), title_(title) {
    setObjectName(QStringLiteral("PageBar"));
    setFixedHeight(kHeight);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 0, 12, 0);
    row_->setSpacing(6);
    back_ = new KxBackButton(this);
    connect(back_, &QAbstractButton::clicked, this, &KxPageBar::back);
    row_->addWidget(back_);
    // The title's room: it takes what the actions leave.
    titleSlot_ = new QWidget(this);
    // The slot paints nothing and only reserves space: the bar draws the title in its rectangle
    // and gets the mouse events there.
    titleSlot_->setAttribute(Qt::WA_TransparentForMouseEvents);
    titleSlot_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row_->addWidget(titleSlot_, 1);
    // The title is painted, not a label, so a screen reader gets it from this name; setTitle keeps
    // the two equal.
    setAccessibleName(title_);
}

void KxPageBar::setTitle(const QString& title) {
    if (title == title_) return;
    title_ = title;
    setAccessibleName(title_);
    update();
}

void KxPageBar::addAction(QWidget* w) {
    w->setParent(this);
    row_->addWidget(w);
    // setParent hides a widget, so it must be shown again.
    w->show();
}

QRect KxPageBar::titleRect() const { return titleSlot_->geometry(); }

void KxPageBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    const QFont f = pageTitleFont();
    p.setFont(f);
    p.setPen(Kx::ink(this));
    const QRect r = titleRect();
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(title_, Qt::ElideRight, r.width()));
}

// ---- column

KxPageColumn addKxPageColumn(QWidget* page, int maxWidth, const QMargins& margins, bool scrolls) {
    // A vertical layout the page already has is kept, and the column goes below what it holds:
    // KxPage gets its bar on top that way.
    auto* outer = qobject_cast<QVBoxLayout*>(page->layout());
    if (!outer) {
        outer = new QVBoxLayout(page);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
    }
    KxPageColumn column;
    auto* body = new QWidget(scrolls ? nullptr : page);
    if (maxWidth > 0) {
        // Centred: the column takes the whole width up to its widest, and only then does the free
        // width go to both sides alike (stretches beside it would take their share at any width).
        auto* centre = new QHBoxLayout(body);
        centre->setContentsMargins(margins);
        centre->setSpacing(0);
        column.box = new QWidget(body);
        // With no margins and a maximum of 560, a page 1000 wide leaves 440, so 220 on each side;
        // a page 400 wide gives the column all 400.
        column.box->setMaximumWidth(maxWidth);
        column.box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        // The sides grow only once the expanding column is at its widest.
        centre->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
        centre->addWidget(column.box);
        centre->addSpacerItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Minimum));
    } else {
        column.box = body;
    }
    column.col = new QVBoxLayout(column.box);
    // The margins apply once: around the box when it is centred, so they don't count towards
    // maxWidth, else inside the column's own layout.
    column.col->setContentsMargins(maxWidth > 0 ? QMargins() : margins);
    column.col->setSpacing(0);
    if (!scrolls) {
        outer->addWidget(body, 1);
        return column;
    }
    column.scroll = new QScrollArea(page);
    column.scroll->setFrameShape(QFrame::NoFrame);
    column.scroll->setWidgetResizable(true);
    column.scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(column.scroll);
    column.scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(column.scroll, 1);
    column.scroll->setWidget(body);
    body->setAutoFillBackground(false); // setWidget turns it on; the page paints the surface
    return column;
}

// ---- page

KxPage::KxPage(QWidget* parent) : QWidget(parent) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    bar_ = new KxPageBar(QString(), this);
    connect(bar_, &KxPageBar::back, this, [this] {
        // Listeners run before the route closes, and closeRoute still uses the page after them, so
        // a listener must not delete it directly.
        emit backRequested();
        closeRoute(this);
    });
    box->addWidget(bar_);
    column_ = addKxPageColumn(this, kKxPageColumn, QMargins());
    column_.col->setSpacing(14);
    setColumnMargins(24, 12, kKxPageColumn - 48);
}

QWidget* KxPage::bar() const { return bar_; }
QAbstractButton* KxPage::backButton() const { return bar_->backButton(); }
void KxPage::setTitle(const QString& title) { bar_->setTitle(title); }
void KxPage::addAction(QWidget* w) { bar_->addAction(w); }

void KxPage::setColumnMargins(int side, int top, int maxWidth) {
    column_.col->setContentsMargins(side, top, side, 24);
    // These margins lie inside the box, so its limit counts both sides: the constructor's 512 of
    // content plus 2 * 24 gives 560.
    column_.box->setMaximumWidth(maxWidth + 2 * side);
}

void KxPage::keepBarOnly() {
    // The hidden column takes no room: with it shown, the layout squeezed the fixed bar to fit
    // both into the bar's height and cut off its lower half.
    column_.scroll->hide();
    setFixedHeight(bar_->height());
}

void KxPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

} // namespace qz
