// The terms layer and the terms-update screen it lays over the app while agreement is needed.

#include <QApplication>
#include <QChildEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QTimer>
#include <utility>
#include <QVBoxLayout>

#include "account/app_lock.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "accountviews/terms_views.h"
#include "terms_parts.h"

namespace qz {

namespace {
constexpr int kListMaxWidth = 440;
constexpr int kSymbol = 56;

QColor termsInk(const QWidget* w) { return Kx::ink(w); }
QColor termsSub(const QWidget* w) { return Kx::sub(w); }
QColor termsAccent(const QWidget*) { return Kx::accent(); }

// Reads the accent colour at each paint instead of storing it, so a repaint is enough to follow
// the theme.
class SymbolView : public QWidget {
public:
    explicit SymbolView(QWidget* parent) : QWidget(parent) { setFixedSize(kSymbol, kSymbol); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        paintAccountGlyph(p, AccountGlyph::Document, QRectF(0, 0, kSymbol, kSymbol), Kx::accent());
    }
};

ListRow* linkRow(const QString& title, QWidget* parent) {
    auto* row = new ListRow(title, parent);
    row->setTitleStyle(termsAccent, 600);
    row->setTrail(RowTrail::OpenInNew);
    row->setSidePadding(4);
    return row;
}
} // namespace

// --- TermsLayer

TermsLayer::TermsLayer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("TermsLayer"));
    // setParent() hides a widget, so the child has to be shown again explicitly.
    if (child) {
        child->setParent(this);
        child->show();
    }
    connect(&TermsGate::instance(), &TermsGate::changed, this, &TermsLayer::sync);
    // Unlocking may leave the app's own views in front again.
    connect(&AppLock::instance(), &AppLock::changed, this, &TermsLayer::coverLater);
    // The gate may already need agreement by now, and its signal would not come again for that, so
    // the state is read once here.
    sync();
}

// The child gets the new size even while it is hidden, so it fits the window when the update
// screen goes away.
void TermsLayer::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
    if (screen_) screen_->setGeometry(rect());
}

// Compares what the gate needs with whether a screen exists, and acts only when the two differ.
// Repeated change signals are therefore harmless: needed with a screen up, or not needed without
// one, does nothing.
void TermsLayer::sync() {
    const bool needed = TermsGate::instance().needed();
    if (needed && !screen_) {
        // Must come before the new screen is shown, since hold() notes which widget has the
        // keyboard now and the screen could take it.
        cover_.hold(child_);
        screen_ = new TermsUpdateScreen(this);
        screen_->setGeometry(rect());
        screen_->show();
        screen_->raise();
        // A layer that is its own window has no siblings to watch. If the layer has moved to
        // another window since last time, the filter moves with it. It stays installed after the
        // screen goes, and eventFilter() ignores what it gets without a screen.
        if (window() != this && watched_ != window()) {
            if (watched_) watched_->removeEventFilter(this);
            watched_ = window();
            watched_->installEventFilter(this);
        }
        // The filter only reports what happens from now on; overlays that are already open are
        // caught by this direct pass.
        coverOthers();
    } else if (!needed && screen_) {
        // Later: the screen's own button may be what led here.
        screen_->hide();
        screen_->deleteLater();
        // Cleared at once, as the pointer would otherwise stay set until the deferred delete. The
        // next two calls show and raise widgets, and with screen_ null the filter does not take
        // those events as a reason to cover them again.
        screen_ = nullptr;
        uncoverOthers();
        cover_.release(child_);
    }
}

// The app opens its dialogs, menus and sheets as children of its window, beside this layer, so
// they would lie over the update screen. While the screen shows, each goes under this layer, out
// of sight and of reach. While the app is locked nothing moves: the lock screen is on top, and the
// dialogs over it are its own.
void TermsLayer::coverOthers() {
    // Reset before the early return, so a pass skipped while the app is locked does not block the
    // one that AppLock's change signal asks for later.
    coverPending_ = false;
    QWidget* host = window();
    if (!screen_ || host == this || AppLock::instance().locked()) return;
    // Stacking order exists only among siblings, so climb to the ancestor that is a direct child
    // of the window.
    QWidget* branch = this;
    while (branch->parentWidget() && branch->parentWidget() != host) branch = branch->parentWidget();
    // A copy, because stackUnder() reorders the window's own child list during the loop.
    const QObjectList kids = host->children();
    // Later children lie higher. With children a, branch, menu, sheet the index is 1 and the loop
    // starts at 2, with menu. If branch is not found, -1 + 1 gives 0 and the i > 0 test ends the
    // loop at once.
    for (qsizetype i = kids.indexOf(branch) + 1; i > 0 && i < kids.size(); ++i) {
        auto* w = qobject_cast<KxOverlay*>(kids[i]);
        if (!w) continue;
        w->stackUnder(branch);
        // Only overlays that were open and usable are noted in covered_, so uncoverOthers() does
        // not bring up one that was already hidden or disabled.
        if (w->isEnabled() && !w->isHidden()) {
            // Drop the focus first: Qt passes the focus of a widget being hidden on to the next
            // one in the tab order.
            if (QWidget* f = QApplication::focusWidget(); f && w->isAncestorOf(f)) f->clearFocus();
            w->setEnabled(false);
            w->hide();
            covered_.append(w);
        }
    }
}

// Folds a burst of events into one pass on the next turn of the event loop. The delay is also
// needed because ChildAdded arrives while the new widget is still being constructed, when a cast
// to KxOverlay would fail.
void TermsLayer::coverLater() {
    if (!screen_ || coverPending_) return;
    coverPending_ = true;
    QTimer::singleShot(0, this, &TermsLayer::coverOthers);
}

void TermsLayer::uncoverOthers() {
    // Empties covered_ before anything is shown. Overlays deleted in the meantime have become null
    // and are skipped.
    const QList<QPointer<QWidget>> covered = std::exchange(covered_, {});
    for (const QPointer<QWidget>& w : covered) {
        if (!w) continue;
        w->setEnabled(true);
        w->show();
        // Raising in the noted order restores their order among themselves: for menu, sheet the
        // sheet is raised last and ends on top.
        w->raise();
    }
}

// Only observes, so it returns false and lets the event go on to its target. Events caused by
// coverOthers() itself may queue one more pass, which finds those overlays already below the layer
// and settles.
bool TermsLayer::eventFilter(QObject* o, QEvent* e) {
    if (!screen_) return false;
    if (o == watched_ && e->type() == QEvent::ChildAdded) {
        // Watch the newcomer too: a view raises itself when it opens.
        if (QObject* c = static_cast<QChildEvent*>(e)->child(); c && c->isWidgetType()) c->installEventFilter(this);
        coverLater();
    } else if ((e->type() == QEvent::ZOrderChange || e->type() == QEvent::Show) && o->isWidgetType() &&
               static_cast<QWidget*>(o)->parentWidget() == watched_) {
        coverLater();
    }
    return false;
}

// --- TermsUpdateScreen

TermsUpdateScreen::TermsUpdateScreen(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TermsUpdateScreen"));
    const PageColumn column = addPageColumn(this, kListMaxWidth, QMargins(24, 32, 24, 32));
    QWidget* colBox = column.box;
    QVBoxLayout* col = column.col;

    // This stretch and the one at the end share the spare height, which centres the column
    // vertically.
    col->addStretch(1);
    col->addWidget(new SymbolView(colBox), 0, Qt::AlignHCenter);
    col->addSpacing(20);
    col->addWidget(new ToneLabel(L(QStringLiteral("协议条款有更新，请点击查看")), 20, 700, termsInk, Qt::AlignHCenter, 1.35, colBox));
    col->addSpacing(10);
    // Starts empty; sync() at the end of the constructor fills in the version.
    body_ = new ToneLabel(QString(), 14, 400, termsSub, Qt::AlignHCenter, 1.5, colBox);
    body_->setObjectName(QStringLiteral("TermsUpdateText"));
    col->addWidget(body_);
    col->addSpacing(18);
    auto* terms = linkRow(L(QStringLiteral("用户协议")), colBox);
    terms->setObjectName(QStringLiteral("TermsRowTerms"));
    auto* privacy = linkRow(L(QStringLiteral("隐私政策")), colBox);
    privacy->setObjectName(QStringLiteral("TermsRowPrivacy"));
    col->addWidget(terms);
    col->addWidget(privacy);
    links_ = {terms, privacy};
    col->addSpacing(10);
    consent_ = new CheckTextRow(L(QStringLiteral("我已阅读并同意更新后的用户协议和隐私政策")), colBox);
    consent_->setObjectName(QStringLiteral("TermsConsentRow"));
    col->addWidget(consent_);
    col->addSpacing(18);
    agree_ = new KxFilledButton(L(QStringLiteral("同意并继续")), 50, 12, 16, 600, Kx::accent(), colBox);
    agree_->setObjectName(QStringLiteral("TermsAgree"));
    col->addWidget(agree_);
    col->addSpacing(6);
    decline_ = new PlainTextButton(L(QStringLiteral("不同意并退出")), 15, 400, termsSub, colBox);
    decline_->setObjectName(QStringLiteral("TermsDecline"));
    col->addWidget(decline_, 0, Qt::AlignHCenter);
    col->addStretch(1);

    connect(terms, &QAbstractButton::clicked, this, [] { openLegalPage(QStringLiteral("terms")); });
    connect(privacy, &QAbstractButton::clicked, this, [] { openLegalPage(QStringLiteral("privacy")); });
    connect(consent_, &QAbstractButton::toggled, this, [this](bool on) { setChecked(on); });
    connect(agree_, &QAbstractButton::clicked, this, [this] { agree(this); });
    connect(decline_, &QAbstractButton::clicked, this, [] { decline(); });
    connect(&TermsGate::instance(), &TermsGate::changed, this, &TermsUpdateScreen::sync);
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] { update(); });
    // Also gives the buttons their first state: nothing is checked yet, so agreeing starts
    // disabled.
    sync();
}

// The one place that derives text and enabled states from checked_, busy_ and the gate. It also
// runs on the gate's signal, so the version shown stays current if it changes while the screen is
// up.
void TermsUpdateScreen::sync() {
    body_->setPlain(L(QStringLiteral("用户协议和隐私政策已更新为 %s 版。勾选同意后才能继续使用 Mivora。"), TermsGate::instance().current()));
    consent_->setEnabled(!busy_);
    agree_->setEnabled(checked_ && !busy_);
    decline_->setEnabled(!busy_);
}

void TermsUpdateScreen::setChecked(bool on) {
    if (busy_) return;
    checked_ = on;
    // The comparison ends the loop with the row's toggled signal: setting the row calls back in
    // here, finds both equal and goes no further.
    if (consent_->isChecked() != on) consent_->setChecked(on);
    sync();
}

void TermsUpdateScreen::setBusy(bool on) {
    busy_ = on;
    sync();
}

// Static, with a guarded pointer, because the screen can be deleted during the wait: once
// agreement is no longer needed, TermsLayer::sync() disposes of it. After co_await, self has to be
// tested before use.
QCoro::Task<void> TermsUpdateScreen::agree(QPointer<TermsUpdateScreen> self) {
    if (!self || self->busy_ || !self->checked_) co_return;
    self->setBusy(true);
    co_await TermsGate::instance().accept();
    // If the screen is still there, its controls work again and the user can have another try.
    if (self) self->setBusy(false);
}

QCoro::Task<void> TermsUpdateScreen::decline() {
    // The host ends the program; without a host the app ends its own process.
    co_await bridgeQuitApp();
}

void TermsUpdateScreen::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

} // namespace qz
