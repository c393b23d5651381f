/*
 * Shows modal questions and notices over the asking view's window and hands the reply back through
 * a coroutine. A show function keeps a KxAnswer in its own frame, builds a KxDialog on the window,
 * adds content and buttons, opens it and awaits the answer. Buttons, rows and permitted dismissals
 * end in finish(), which settles the answer first and fades the surface out afterwards. The dialog
 * deletes itself and holds the answer only through a QPointer, so either may go first. An invalid
 * QVariant means no choice was made, and the functions that return a result turn it into their
 * neutral one.
 */
#include "kx_style_dialogs.h"

#include <algorithm>

#include <QBoxLayout>
#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <QCoro/QCoroSignal>

#include "kx_focus.h"
#include "kx_style.h"
#include "kx_style_views.h"
#include "base/l10n.h"

namespace qz {

namespace {

// Dialog metrics.
constexpr int kCardWidth = 340;
constexpr int kCardMargin = 24;       // least space between the card and the window's edges
constexpr qreal kCardRadius = 20;
constexpr int kCardPadH = 24;
constexpr int kCardPadTop = 22;
constexpr int kCardPadBottom = 14;
constexpr int kTitleGap = 12;
constexpr int kButtonGap = 8;
constexpr int kButtonsTop = 18;
constexpr qreal kTitlePx = 18;
constexpr int kTitleWeight = 600;
constexpr qreal kBodyPx = 15;
constexpr qreal kButtonPx = 15;
constexpr int kButtonWeight = 500;
constexpr int kStrongWeight = 600;
constexpr int kButtonHeight = 40;
constexpr int kButtonPadH = 14;
constexpr qreal kChoicePx = 16;
constexpr int kChoiceWeight = 500;
constexpr qreal kChoiceLine = 1.25;
constexpr qreal kChoiceBodyLine = 1.35;
constexpr int kChoicePadV = 12;
constexpr int kChoicePadH = 8;
constexpr qreal kHoverRadius = 10;
constexpr qreal kCheckBox = 18;
constexpr qreal kCheckRadius = 3;
constexpr int kCheckGap = 12;
constexpr int kCheckPadV = 8;
constexpr qreal kCheckPx = 15;

// Dialogs fade in and out like the toolkit's alert dialogs.
constexpr qint64 kFadeMs = 150;

QString cancelText() { return L(QStringLiteral("取消")); }

} // namespace

// ---- answer -------------------------------------------------------------------------------------

void KxAnswer::settle(const QVariant& v) {
    // The first answer wins. finish() and the overlay's destructor can both settle, and the later
    // call must not replace a real choice with the neutral value.
    if (settled_) return;
    // State and value are stored before the signal, so a waiter woken by done() reads the final
    // value. Nothing touches the object after the emit, because the waiter may end and take the
    // answer with it.
    settled_ = true;
    value_ = v;
    Q_EMIT done();
}

QCoro::Task<QVariant> KxAnswer::wait() {
    // Skips the wait when the answer is already there: done() is emitted once, so awaiting it
    // afterwards would never resume.
    if (!settled_) co_await qCoro(this, &KxAnswer::done);
    co_return QVariant(value_);
}

// ---- overlay ------------------------------------------------------------------------------------

KxOverlay::KxOverlay(QWidget* window, KxAnswer* answer, QColor barrier, bool dismissible)
    : QWidget(window), barrier_(barrier), answer_(answer), dismissible_(dismissible) {
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::StrongFocus);
    kxWatchTabKeys();
    // The window's own resizes arrive through this filter and keep the overlay as large as the
    // window.
    window->installEventFilter(this);
    setGeometry(window->rect());
    fade_ = new KxTween(this);
    connect(fade_, &KxTween::tick, this, [this](double t) { setOpacity(t); });
    connect(fade_, &KxTween::finished, this, [this](double t) {
        // This also runs at the end of the fade-in, where t is above 0 and the surface must stay.
        // Only a fade that has run back to 0 after finish() removes it.
        if (t > 0 || !finished_) return;
        hide();
        deleteLater();
    });
}

KxOverlay::~KxOverlay() {
    // A surface that goes away without an answer (its window closed) gives the neutral one.
    if (answer_) answer_->settle(QVariant());
}

// Gives the tween's raw progress, while setOpacity() eases the same number before applying it.
// With fades turned off the surface counts as fully shown.
double KxOverlay::shown() const { return fades_ ? fade_->value() : 1.0; }

void KxOverlay::setOpacity(double t) {
    const double o = KxCurve::easeOut(std::clamp(t, 0.0, 1.0));
    if (o >= 1) {
        // Fully shown: no effect in the way of painting.
        setGraphicsEffect(nullptr);
        return;
    }
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    // Reaching full opacity drops the effect, so the first lower value of a fade-out creates a new
    // one and later ticks reuse it.
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(o);
}

void KxOverlay::showOver() {
    setGeometry(parentWidget()->rect());
    // The constructor cannot reach the subclass's placeCard(), so the card gets its place here at
    // the latest, before the surface becomes visible.
    placeCard();
    // Recorded before the surface takes the focus below, since releaseFocus() returns the keyboard
    // to this widget. It is a QPointer because that widget can be destroyed while the surface is
    // open.
    focusBefore_ = QApplication::focusWidget();
    if (fades_) {
        // Transparent before show(), so the first painted frame does not flash at full strength.
        setOpacity(0);
        fade_->forward(kFadeMs);
    }
    show();
    // Raising also moves the overlay to the end of the window's child list, the order
    // eventFilter() walks to find the topmost surface.
    raise();
    // Watching the whole application lets Escape reach the surface when the focus lies elsewhere,
    // and KxDialog relies on it to see its card's layout requests. finish() removes it again.
    qApp->installEventFilter(this);
    // The toast stays above every modal surface.
    if (QWidget* toast = parentWidget()->findChild<QWidget*>(QStringLiteral("kxCenterToast"), Qt::FindDirectChildrenOnly))
        toast->raise();
    if (takesFocus_) setFocus(Qt::PopupFocusReason);
    else setFocusPolicy(Qt::NoFocus);
}

void KxOverlay::releaseFocus() {
    // The keyboard goes back to where it was before the surface opened (a composer, a list).
    const bool hadFocus = isAncestorOf(QApplication::focusWidget()) || hasFocus();
    setFocusPolicy(Qt::NoFocus);
    // A fading surface is still visible, so its controls lose their focus policy to keep Tab from
    // giving them the keyboard again.
    for (QWidget* w : findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
    // Settling the answer may already have led to another surface that took the focus. The
    // keyboard is then left where it is.
    if (!hadFocus) return;
    if (focusBefore_ && focusBefore_->isVisible()) focusBefore_->setFocus(Qt::PopupFocusReason);
    else clearFocus();
}

// Leaves finished_ unset, so the surface keeps its input until finish() is called. The value
// passed there no longer changes the answer.
void KxOverlay::settleOnly(const QVariant& value) {
    if (answer_) answer_->settle(value);
}

void KxOverlay::finish(const QVariant& value) {
    // Repeated calls, such as a second key press during the fade, stop here, so the exit runs
    // once.
    if (finished_) return;
    finished_ = true;
    qApp->removeEventFilter(this);
    // The answer comes at once; the surface fades out without taking any more input.
    if (answer_) answer_->settle(value);
    // From here mouse input passes through to the window below while the card fades.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    releaseFocus();
    // Without a fade, or on a surface that is not visible, there is no animation to wait for, so
    // the widget is hidden and deleted directly.
    if (fades_ && isVisible()) {
        fade_->reverse(kFadeMs);
        return;
    }
    hide();
    deleteLater();
}

bool KxOverlay::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget() && e->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
        // The window still has to handle its own resize, so the event is not consumed.
        return false;
    }
    // Escape belongs to the topmost surface of the window wherever the keyboard is: the focus can
    // lie on a page below (a field that had it when the surface opened without taking it, or one
    // clicked since), and the page must not act under the surface.
    if (e->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape) return false;
    auto* target = qobject_cast<QWidget*>(o);
    if (!target || finished_ || !isVisible() || !parentWidget() || target->window() != window()) return false;
    // Keys aimed at the surface or at a widget inside it take the normal route: an inner control
    // sees Escape first, and keyPressEvent() handles it if it is passed up.
    if (target == this || isAncestorOf(target)) return false;
    const QObjectList& siblings = parentWidget()->children();
    // Walks from the top of the stack down, skipping hidden and closing overlays, so Escape
    // pressed while one dialog fades out goes to the next one below it.
    for (auto it = siblings.crbegin(); it != siblings.crend(); ++it) {
        auto* other = qobject_cast<KxOverlay*>(*it);
        if (!other || !other->isVisible() || other->closing()) continue;
        // Another surface above this one: the key is its own.
        if (other != this) return false;
        break;
    }
    escape();
    e->accept();
    return true;
}

void KxOverlay::mousePressEvent(QMouseEvent* e) {
    e->accept();
    // The press is accepted wherever it lands, so it does not propagate to the window. Inside the
    // card it has no further effect here.
    if (!cardRect().contains(e->position().toPoint()) && dismissible_) dismiss();
}

void KxOverlay::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Escape) {
        escape();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

bool KxOverlay::focusNextPrevChild(bool next) {
    // The reading-order walk applies while kxTabMoving() holds and the surface is open. When it
    // returns false, Qt's own focus chain takes over.
    if (kxTabMoving() && !finished_ && kxFocusNextInReadingOrder(this, next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void KxOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), barrier_);
}

// ---- buttons and rows ---------------------------------------------------------------------------

void KxCardSurface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::raisedCard(this));
    p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

KxTextButton::KxTextButton(const QString& text, bool danger, bool strong, QWidget* parent)
    : KxHoverButton(parent), danger_(danger), strong_(strong) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void KxHoverButton::keyPressEvent(QKeyEvent* e) {
    // A held Enter clicks once. The repeats go to the base class, so one long press does not also
    // confirm a dialog that follows.
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !e->isAutoRepeat()) {
        e->accept();
        click();
        return;
    }
    QAbstractButton::keyPressEvent(e);
}

QSize KxTextButton::sizeHint() const {
    // Measured with the font and weight that paintEvent() uses, so the label fits. A label 30 px
    // wide gives a button 30 + 2 × 14 = 58 px wide and 40 px high.
    const QFontMetrics fm(Kx::font(kButtonPx, strong_ ? kStrongWeight : kButtonWeight));
    return QSize(fm.horizontalAdvance(text()) + 2 * kButtonPadH, kButtonHeight);
}

void KxTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = danger_ ? Kx::danger() : Kx::accent();
    if (underMouse() || isDown()) {
        QColor h = ink;
        h.setAlphaF(isDown() ? 0.16 : 0.08);
        p.setPen(Qt::NoPen);
        p.setBrush(h);
        // Half the height as the radius gives a pill shape: 20 px on a 40 px button.
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
    p.setPen(ink);
    p.setFont(Kx::font(kButtonPx, strong_ ? kStrongWeight : kButtonWeight));
    p.drawText(rect(), Qt::AlignCenter, text());
}

KxChoiceRow::KxChoiceRow(const QString& label, bool danger, QWidget* parent) : KxHoverButton(parent), danger_(danger) {
    setText(label);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

namespace {
QRect choiceTextBounds(const QString& text, int width) {
    const QFontMetrics fm(Kx::font(kChoicePx, kChoiceWeight));
    // The very tall rectangle leaves the height unbounded, so the width alone decides the
    // wrapping. It is held at 1 or more because a row can be narrower than its two paddings.
    return fm.boundingRect(QRect(0, 0, std::max(1, width - 2 * kChoicePadH), 100000), Qt::TextWordWrap, text);
}
} // namespace

int KxChoiceRow::heightForWidth(int w) const {
    // One line counts as at least 16 × 1.25 = 20 px, so a row is never lower than 20 + 2 × 12 = 44
    // px, even with an empty label.
    const int oneLine = int(std::ceil(kChoicePx * kChoiceLine));
    return std::max(oneLine, choiceTextBounds(text(), w).height()) + 2 * kChoicePadV;
}

QSize KxChoiceRow::sizeHint() const {
    // The preferred width is the card's inner width, 340 - 2 × 24 = 292 px. In a narrower card the
    // height follows from heightForWidth() at the real width.
    const int w = kCardWidth - 2 * kCardPadH;
    return QSize(w, heightForWidth(w));
}

void KxChoiceRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::hover(this));
        p.drawRoundedRect(QRectF(rect()), kHoverRadius, kHoverRadius);
    }
    p.setPen(danger_ ? Kx::danger() : Kx::ink(this));
    p.setFont(Kx::font(kChoicePx, kChoiceWeight));
    // Uses the side padding of choiceTextBounds(), so the text wraps here where it was measured.
    p.drawText(rect().adjusted(kChoicePadH, 0, -kChoicePadH, 0), Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

KxCheckRow::KxCheckRow(const QString& label, bool on, QWidget* parent) : QAbstractButton(parent) {
    setText(label);
    setCheckable(true);
    setChecked(on);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

int KxCheckRow::heightForWidth(int w) const {
    const QFontMetrics fm(Kx::font(kCheckPx));
    // What is left for the text after the box, the gap and both paddings: 292 - 18 - 12 - 16 = 246
    // px. It must match textRect in paintEvent(), or the lines wrap differently from the measured
    // height.
    const int textW = std::max(1, w - int(kCheckBox) - kCheckGap - 2 * kChoicePadH);
    const QRect r = fm.boundingRect(QRect(0, 0, textW, 100000), Qt::TextWordWrap, text());
    return std::max(int(kCheckBox), r.height()) + 2 * kCheckPadV;
}

QSize KxCheckRow::sizeHint() const { return QSize(kCardWidth - 2 * kCardPadH, heightForWidth(kCardWidth - 2 * kCardPadH)); }

void KxCheckRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(kChoicePadH, (height() - kCheckBox) / 2, kCheckBox, kCheckBox);
    if (isChecked()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::accent());
        p.drawRoundedRect(box, kCheckRadius, kCheckRadius);
        kxPaintGlyph(p, KxGlyph::Tick, box.adjusted(1, 1, -1, -1), Qt::white);
    } else {
        p.setPen(QPen(Kx::sub(this), 2));
        p.setBrush(Qt::NoBrush);
        // The 2 px pen is centred on its path, so an inset of 1 keeps the outline within the 18 px
        // box and both states have the same outer size.
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), kCheckRadius, kCheckRadius);
    }
    p.setPen(Kx::ink(this));
    p.setFont(Kx::font(kCheckPx));
    // In a 292 px row the box spans 8 to 26, so the text starts at 38 and gets 292 - 26 - 12 - 8 =
    // 246 px, the width heightForWidth() measured with.
    const QRect textRect(int(box.right()) + kCheckGap, 0, width() - int(box.right()) - kCheckGap - kChoicePadH, height());
    p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, text());
}

// ---- dialog card --------------------------------------------------------------------------------

namespace {

// The colour comes in as a function of the widget, so callers name a palette role instead of
// fixing a colour when the dialog is built.
QWidget* makeText(const QString& text, qreal px, int weight, std::function<QColor(const QWidget*)> color, qreal lineHeight = 0) {
    QList<KxSpan> spans{KxSpan::plain(text)};
    QTextCharFormat f;
    f.setFont(Kx::font(px, weight));
    auto* label = new KxRichLabel(spans, f, lineHeight, std::move(color));
    return label;
}

} // namespace

KxDialog::KxDialog(QWidget* window, KxAnswer* answer, const QString& title, QColor barrier, bool dismissible)
    : KxOverlay(window, answer, barrier, dismissible) {
    setObjectName(QStringLiteral("kxDialog"));
    card_ = new KxCardSurface(kCardRadius, this);
    card_->setObjectName(QStringLiteral("kxDialogCard"));
    auto* col = new QVBoxLayout(card_);
    col->setContentsMargins(kCardPadH, kCardPadTop, kCardPadH, kCardPadBottom);
    col->setSpacing(0);
    if (!title.isEmpty()) {
        QWidget* t = makeText(title, kTitlePx, kTitleWeight, [](const QWidget* w) { return Kx::ink(w); });
        t->setObjectName(QStringLiteral("kxDialogTitle"));
        col->addWidget(t);
        col->addSpacing(kTitleGap);
    }
    // Content has a layout of its own, so whatever addContent() appends lands between the title
    // and the buttons.
    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    col->addLayout(content_);
    col->addSpacing(kButtonsTop);
    buttonRow_ = new QHBoxLayout;
    buttonRow_->setSpacing(kButtonGap);
    // The leading stretch takes up the free width and pushes the buttons to the right edge.
    buttonRow_->addStretch(1);
    col->addLayout(buttonRow_);
}

void KxDialog::addContent(QWidget* w) {
    // The card becomes the owner, so rows built without a parent are deleted with the dialog.
    w->setParent(card_);
    content_->addWidget(w);
}

KxTextButton* KxDialog::addButton(const QString& text, const QVariant& value, bool danger, bool strong) {
    auto* b = new KxTextButton(text, danger, strong, card_);
    buttonRow_->addWidget(b);
    buttons_ << b;
    // The value is captured by copy and handed over at click time. The dialog is the receiver of
    // this connection, which askDeleteMessages() uses to cut it.
    connect(b, &QAbstractButton::clicked, this, [this, value] { finish(value); });
    return b;
}

QRect KxDialog::cardRect() const { return card_->geometry(); }

bool KxDialog::eventFilter(QObject* o, QEvent* e) {
    // A line that shows or grows after the dialog opened (a sent notice, an error) makes the card
    // taller, instead of the card's layout squeezing its rows into each other.
    if (o == card_ && e->type() == QEvent::LayoutRequest && isVisible() && !closing()) placeCard();
    return KxOverlay::eventFilter(o, e);
}

void KxDialog::placeCard() {
    // The card is 340 px wide or whatever the margins leave. A 400 px window leaves 352, so it
    // stays 340; a 360 px window gives 312. The outer max keeps a tiny window from producing a
    // negative width.
    const int w = std::max(0, std::min(kCardWidth, width() - 2 * kCardMargin));
    // Brings pending layout changes up to date before measuring, so a line that has just grown
    // counts in the height.
    card_->layout()->activate();
    const int h = std::min(card_->layout()->hasHeightForWidth() ? card_->layout()->totalHeightForWidth(w) : card_->sizeHint().height(),
                           std::max(0, height() - 2 * kCardMargin));
    card_->setGeometry((width() - w) / 2, (height() - h) / 2, w, h);
}

void KxDialog::open() {
    showOver();
    // Without buttons the focus stays where showOver() left it.
    if (buttons_.isEmpty()) return;
    // Where a button does something that cannot be undone, the focus starts on the safe choice:
    // Enter pressed twice must not confirm a two-step delete.
    KxTextButton* focus = buttons_.last();
    const bool destructive = std::any_of(buttons_.cbegin(), buttons_.cend(), [](const KxTextButton* b) { return b->danger(); });
    if (destructive) {
        const auto safe = std::find_if(buttons_.cbegin(), buttons_.cend(), [](const KxTextButton* b) { return !b->danger(); });
        if (safe != buttons_.cend()) focus = *safe;
    }
    // Has to come after showOver(), which can give the focus to the overlay itself.
    focus->setFocus();
}

// ---- the five dialogs ---------------------------------------------------------------------------

QCoro::Task<bool> showKxConfirm(QWidget* context, QString body, QString action, QString title, KxConfirmStyle style) {
    QWidget* window = context ? context->window() : nullptr;
    // Without a window there is nothing to draw over, and the question counts as refused.
    if (!window) co_return false;
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, title, QColor::fromRgba(KxRgb::dialogBarrier), true);
    if (!body.isEmpty()) d->addContent(makeText(body, kBodyPx, 400, [](const QWidget* w) { return Kx::sub(w); }));
    d->addButton(style.cancel.isEmpty() ? cancelText() : style.cancel, false);
    d->addButton(action.isEmpty() ? L(QStringLiteral("确认")) : action, true, style.danger, style.danger);
    d->open();
    const QVariant v = co_await answer.wait();
    // Cancel gives false and a dismissal gives an invalid value; both read as no.
    co_return v.isValid() && v.toBool();
}

QCoro::Task<bool> confirmTwice(QWidget* context, QString body, QString title, QString action) {
    // The view can be destroyed while the first dialog waits, so the raw pointer is not used after
    // that await. The QPointer tells whether the view still exists.
    const QPointer<QWidget> ctx(context);
    const QString act = action.isEmpty() ? L(QStringLiteral("删除")) : action;
    const KxConfirmStyle danger{.danger = true};
    const bool first = co_await showKxConfirm(context, body, act, title, danger);
    if (!first || !ctx) co_return false;
    const QString again = L(QStringLiteral("确定%s？此操作不能撤销。"), title);
    const QString againTitle = L(QStringLiteral("再次确认"));
    co_return co_await showKxConfirm(ctx, again, act, againTitle, danger);
}

QCoro::Task<void> showKxNotice(QWidget* context, QString body, QString title) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return;
    KxAnswer answer;
    // Not dismissible, so barrier taps and Escape leave it open. The wait ends with the button or
    // with the dialog's destruction.
    auto* d = new KxDialog(window, &answer, title, QColor::fromRgba(KxRgb::dialogBarrier), false);
    if (!body.isEmpty()) d->addContent(makeText(body, kBodyPx, 400, [](const QWidget* w) { return Kx::sub(w); }));
    d->addButton(L(QStringLiteral("知道了")), true);
    d->open();
    co_await answer.wait();
}

QCoro::Task<std::optional<int>> showKxChoiceRows(QWidget* context, QList<QPair<QString, bool>> rows, QString title, QString body) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return std::nullopt;
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, title, QColor::fromRgba(KxRgb::dialogBarrier), true);
    if (!body.isEmpty()) {
        d->addContent(makeText(body, kChoicePx, 400, [](const QWidget* w) { return Kx::sub(w); }, kChoiceBodyLine));
    }
    for (int i = 0; i < rows.size(); ++i) {
        auto* row = new KxChoiceRow(rows[i].first, rows[i].second);
        d->addContent(row);
        // The row's index is the answer: tapping the third row finishes with 2.
        QObject::connect(row, &QAbstractButton::clicked, d, [d, i] { d->finish(i); });
    }
    d->addButton(cancelText(), QVariant());
    d->open();
    const QVariant v = co_await answer.wait();
    // Validity is tested before converting, because toInt() gives 0 for an invalid value, the same
    // number as the first row.
    if (!v.isValid()) co_return std::nullopt;
    co_return v.toInt();
}

QCoro::Task<std::optional<DeleteMessagesChoice>> askDeleteMessages(QWidget* context, std::optional<QString> first, QString title,
                                                                   std::optional<QString> second) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return std::nullopt;
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, title, QColor::fromRgba(KxRgb::heavyBarrier), true);
    // A box that is not offered stays null and is read as false.
    KxCheckRow* firstBox = nullptr;
    KxCheckRow* secondBox = nullptr;
    if (first) {
        firstBox = new KxCheckRow(*first, true);
        d->addContent(firstBox);
    }
    if (second) {
        secondBox = new KxCheckRow(*second, false);
        d->addContent(secondBox);
    }
    d->addButton(cancelText(), QVariant());
    // The answer is read from the boxes at the moment of the tap.
    d->addButton(L(QStringLiteral("删除")), QVariant(), true, true)->disconnect(d);
    QObject::connect(d->buttons().last(), &QAbstractButton::clicked, d, [d, firstBox, secondBox] {
        DeleteMessagesChoice c;
        c.forEveryone = firstBox && firstBox->isChecked();
        c.purgeSenders = secondBox && secondBox->isChecked();
        // Packed by position: index 0 is forEveryone and index 1 purgeSenders, the order in which
        // the code after the await unpacks them.
        d->finish(QVariant::fromValue(QList<bool>{c.forEveryone, c.purgeSenders}));
    });
    d->open();
    const QVariant v = co_await answer.wait();
    if (!v.isValid()) co_return std::nullopt;
    const QList<bool> b = v.value<QList<bool>>();
    co_return DeleteMessagesChoice{b.value(0), b.value(1)};
}

} // namespace qz
