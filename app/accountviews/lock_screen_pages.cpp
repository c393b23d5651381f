// The passcode pages (set, check) and the small pieces the lock views share.

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "account/app_lock.h"
#include "accountviews/lock_screen.h"
#include "accountviews/lock_screen_parts.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "kit/qz_logo.h"

namespace qz {

namespace {

// Pops page with true when it is the navigator's top route.
void popWithTrue(QWidget* page) {
    // Callers get here after a wait in which another route may have come on top, so the top test
    // keeps this from closing a page that is not the caller's. The value true is what
    // openAppLockSettings and AppLockIntroPage::start read through pushFor<bool>.
    auto* nav = navigatorOf(page);
    if (nav && nav->top() == page) nav->pop(Value(true));
}

// A two-part segmented choice.
class Segments : public QWidget {
public:
    // Each part pairs a value with its label; selected is such a value (4 or 6), not an index. A
    // click only reports through onPick, and the highlight moves when the owner answers with
    // setSelected.
    Segments(QList<std::pair<int, QString>> parts, int selected, std::function<void(int)> onPick, QWidget* parent)
        : QWidget(parent), parts_(std::move(parts)), selected_(selected), onPick_(std::move(onPick)) {
        setObjectName(QStringLiteral("DigitsSelector"));
        setFixedSize(220, 36);
        setCursor(Qt::PointingHandCursor);
    }
    void setSelected(int v) {
        selected_ = v;
        update();
    }
    // Equal integer shares of the width: with two parts at 220 px, part 0 covers x 0 to 109 and
    // part 1 x 110 to 219. The list must not be empty, since its size is the divisor.
    QRect partRect(int i) const { return QRect(i * width() / int(parts_.size()), 0, width() / int(parts_.size()), height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor accent = Kx::accent();
        p.setPen(QPen(accent, 1.2));
        p.setBrush(Qt::NoBrush);
        // The 0.6 inset is half the 1.2 pen, so the whole stroke stays inside the widget instead
        // of being cut at its edge.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
        for (int i = 0; i < parts_.size(); ++i) {
            const QRectF r = partRect(i);
            const bool on = parts_[i].first == selected_;
            if (on) {
                // The part is a plain rectangle, so its fill is clipped to the rounded outline;
                // otherwise it would stick out at the outer corners. The restore drops the clip
                // before the label is drawn.
                QPainterPath clip;
                clip.addRoundedRect(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6), 18, 18);
                p.save();
                p.setClipPath(clip);
                QColor f = accent;
                f.setAlphaF(0.22);
                p.fillRect(r, f);
                p.restore();
            }
            p.setPen(on ? Kx::ink(this) : Kx::sub(this));
            p.setFont(Kx::font(14, on ? 600 : 400));
            p.drawText(r, Qt::AlignCenter, parts_[i].second);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release outside the widget hits no part, so dragging off cancels the choice. Picking
        // the part already selected still calls onPick_, which in PasscodeSetPage empties the
        // entry.
        for (int i = 0; i < parts_.size(); ++i)
            if (partRect(i).contains(e->position().toPoint()) && onPick_) onPick_(parts_[i].first);
    }

private:
    QList<std::pair<int, QString>> parts_;
    int selected_;
    std::function<void(int)> onPick_;
};

} // namespace

// ---- small pieces ----

GlyphLabel::GlyphLabel(LockGlyph glyph, double size, QColor color, QColor circle, int edge, QWidget* parent, bool outline,
                       QColor gradientEnd)
    : QWidget(parent), glyph_(glyph), size_(size), color_(color), circle_(circle), gradientEnd_(gradientEnd),
      outline_(outline) {
    // The edge fixes the widget and with it the disc; size_ only scales the glyph, so a glyph of
    // 40 can sit in a widget of 48.
    setFixedSize(edge, edge);
}

void GlyphLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An invalid circle colour, which is what {} gives, means no disc at all, and gradientEnd_
    // then has no effect.
    if (circle_.isValid()) {
        p.setPen(Qt::NoPen);
        if (gradientEnd_.isValid()) {
            QLinearGradient g(rect().topLeft(), rect().bottomRight());
            g.setColorAt(0, circle_);
            g.setColorAt(1, gradientEnd_);
            p.setBrush(g);
        } else {
            p.setBrush(circle_);
        }
        p.drawEllipse(QRectF(rect()));
    }
    paintLockGlyph(p, glyph_, QRectF(rect()).center(), size_, color_, outline_);
}

LinkButton::LinkButton(const QString& text, QColor color, double px, QWidget* parent, int weight)
    : QAbstractButton(parent), color_(color) {
    setText(text);
    setFont(Kx::font(px, weight));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab (a click leaves the keyboard where it was); Enter or Space clicks it.
    kxTabStop(this, [this] { click(); });
}

QSize LinkButton::sizeHint() const {
    const QFontMetrics fm(font());
    // Adds 12 px at the left and right and 8 px above and below the text, which paintEvent centres
    // in the rectangle.
    return {fm.horizontalAdvance(text()) + 24, fm.height() + 16};
}

void LinkButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    QColor c = color_;
    if (isDown()) c.setAlphaF(0.6);
    p.setPen(c);
    p.drawText(rect(), Qt::AlignCenter, text());
}

SettingRow::SettingRow(const QString& title, End end, QWidget* parent, QColor titleColor, int weight)
    : KxHoverButton(parent), end_(end), titleColor_(titleColor) {
    setText(title);
    setFont(Kx::font(15, weight));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // Only radio rows join Qt's auto-exclusive group, made of buttons with the same parent:
    // checking one unchecks its siblings. A switch row on that parent stays out of it.
    setCheckable(end == End::Radio || end == End::Switch);
    setAutoExclusive(end == End::Radio);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
}

QSize SettingRow::sizeHint() const { return {240, 48}; }

void SettingRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse()) p.fillRect(rect(), Kx::hover(this));
    const QColor accent = Kx::accent();
    const double cy = height() / 2.0;
    // End marks keep 16 px from the right edge. In a row 300 px wide this is 284; the title's box
    // ends at 236, which leaves the switch track from 244 to 284 free.
    const double right = width() - 16;
    p.setFont(font());
    p.setPen(titleColor_.isValid() ? titleColor_ : Kx::ink(this));
    p.drawText(QRect(16, 0, width() - 80, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    switch (end_) {
    case End::Radio: {
        const QColor ring = isChecked() ? accent : Kx::sub(this);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(right - 10, cy), 9, 9);
        if (isChecked()) {
            p.setPen(Qt::NoPen);
            p.setBrush(accent);
            p.drawEllipse(QPointF(right - 10, cy), 5, 5);
        }
        break;
    }
    case End::Switch: {
        const QRectF track(right - 40, cy - 11, 40, 22);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? accent : Kx::line(this));
        p.drawRoundedRect(track, 11, 11);
        p.setBrush(Qt::white);
        // The knob's centre stays 11 px, half the track's height, from the track's end: on a track
        // from 244 to 284 it lies at 273 when on and 255 when off.
        const double knobX = isChecked() ? track.right() - 11 : track.left() + 11;
        p.drawEllipse(QPointF(knobX, cy), 8.5, 8.5);
        break;
    }
    case End::Arrow: {
        p.setPen(QPen(Kx::sub(this), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(right - 9, cy - 6), QPointF(right - 3, cy));
        p.drawLine(QPointF(right - 3, cy), QPointF(right - 9, cy + 6));
        break;
    }
    case End::None:
        break;
    }
}

BusyRing::BusyRing(int edge, QColor color, QWidget* parent) : QWidget(parent), color_(color) { setFixedSize(edge, edge); }

void BusyRing::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color_, 3, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise, so the minus sign makes the ring
    // turn clockwise as angle_ grows. The span of 270 degrees leaves a quarter open.
    p.drawArc(QRectF(rect()).adjusted(3, 3, -3, -3), -angle_ * 16, 270 * 16);
}

// A spinning picture only: nothing waits on it, so it runs on the widget's own timer.
void BusyRing::timerEvent(QTimerEvent*) {
    // At 12 degrees per 16 ms tick a full turn takes 30 ticks, about half a second.
    angle_ = (angle_ + 12) % 360;
    update();
}

void BusyRing::showEvent(QShowEvent*) {
    // An id of 0 means that no timer runs; the test keeps a repeated show from starting a second
    // timer and losing the first one's id.
    if (!timer_) timer_ = startTimer(16);
}

void BusyRing::hideEvent(QHideEvent*) {
    // A hidden ring costs no ticks, and setting the id back to 0 lets the next show start a new
    // timer.
    if (timer_) killTimer(timer_);
    timer_ = 0;
}

LogoBackdrop::LogoBackdrop(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LockBackdrop"));
    auto* box = new QVBoxLayout(this);
    box->setAlignment(Qt::AlignCenter);
    box->addWidget(new QzLogo(84, this), 0, Qt::AlignCenter);
}

void LogoBackdrop::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    const bool dark = Kx::darkOf(this);
    g.setColorAt(0, QColor::fromRgba(dark ? 0xFF223243 : 0xFF5AAEF4));
    g.setColorAt(1, QColor::fromRgba(dark ? 0xFF0E1621 : 0xFF2C7BD6));
    p.fillRect(rect(), g);
}

// ---- PadPage ----

PadPage::PadPage(Options options, QWidget* parent) : QWidget(parent), o_(std::move(options)) {
    // The typed digits arrive here: both passcode pages make this widget their focus proxy, and
    // the back button refuses focus so that a click on it does not draw the keys away.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new KxPageBar(o_.title, this);
    bar_->backButton()->setFocusPolicy(Qt::NoFocus);
    // The route on the navigator is the passcode page around this frame, hence parentWidget(). It
    // pops without a value, so a caller waiting for true does not go on.
    connect(bar_, &KxPageBar::back, this, [this] {
        QWidget* page = parentWidget();
        auto* nav = navigatorOf(page);
        if (nav && nav->top() == page) nav->pop();
    });
    outer->addWidget(bar_);
    outer->addStretch(1);

    auto* col = new QVBoxLayout;
    col->setSpacing(0);
    col->addWidget(new GlyphLabel(LockGlyph::Lock, 40, Kx::accent(), {}, 48, this, true), 0, Qt::AlignHCenter);
    col->addSpacing(14);
    prompt_ = new QLabel(this);
    prompt_->setObjectName(QStringLiteral("PadPrompt"));
    prompt_->setFont(Kx::font(19, 600));
    prompt_->setAlignment(Qt::AlignCenter);
    col->addWidget(prompt_);
    col->addSpacing(18);
    dots_ = new PasscodeDots(o_.length, 0, Kx::ink(this), this);
    shaker_ = new Shaker(dots_);
    col->addWidget(dots_, 0, Qt::AlignHCenter);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("PadError"));
    // The fixed height keeps the selector and keypad from moving when an error appears or goes.
    error_->setFixedHeight(40);
    error_->setAlignment(Qt::AlignCenter);
    error_->setFont(Kx::font(14));
    error_->setStyleSheet(QStringLiteral("color: #E53935;"));
    col->addWidget(error_);
    if (o_.selector) {
        // The selector comes without a parent; from here on this page owns it.
        o_.selector->setParent(this);
        // Shown in the first round only; its room stays so the column does not jump between rounds.
        QSizePolicy keep = o_.selector->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        o_.selector->setSizePolicy(keep);
        col->addWidget(o_.selector, 0, Qt::AlignHCenter);
        col->addSpacing(14);
    }
    PasscodePad::Options po;
    // The callbacks are copied rather than moved because keyPressEvent goes on using the ones in
    // o_.
    po.onDigit = o_.onDigit;
    po.onDelete = o_.onDelete;
    po.ink = Kx::ink(this);
    po.keyColor = QColor::fromRgba(Kx::darkOf(this) ? 0xFF242F3D : 0xFFF0F2F5);
    po.size = 64;
    po.extra = o_.bioButton;
    pad_ = new PasscodePad(std::move(po), this);
    col->addWidget(pad_, 0, Qt::AlignHCenter);
    outer->addLayout(col);
    outer->addStretch(1);
}

// Replaces the whole visible state at once; the owning pages keep the entry and call this after
// each change. Only the number of typed digits is passed, and the delete key shows only while
// there is one to remove.
void PadPage::set(const QString& prompt, int length, int filled, const QString& error) {
    prompt_->setStyleSheet(QStringLiteral("color: %1;").arg(Kx::ink(this).name()));
    prompt_->setText(prompt);
    dots_->setCount(length);
    dots_->setFilled(filled);
    error_->setText(error);
    pad_->setShowDelete(filled > 0);
}

void PadPage::shake() { shaker_->shake(); }

void PadPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
}

// A key counts as a digit when its text is exactly one character from 0 to 9, so the number pad
// works too. Keys not used here are ignored, which lets Qt offer them to the parent widget.
void PadPage::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Backspace) {
        if (o_.onDelete) o_.onDelete();
        return;
    }
    const QString t = e->text();
    if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'9') {
        if (o_.onDigit) o_.onDigit(t);
        return;
    }
    e->ignore();
}

void PadPage::resizeEvent(QResizeEvent*) {
    // The keys follow the window's height between 54 and 74. At 700 px the sum is (700 - 380) /
    // 4.8, about 66.7; at 600 px it would be about 45.8, so 54 is used.
    pad_->setKeySize(qBound(54.0, (window()->height() - 380) / 4.8, 74.0));
}

void PadPage::showEvent(QShowEvent*) {
    // Focus is requested on the next pass of the event loop, once the show has been handled; the
    // guarded pointer covers a page deleted before then.
    QPointer<PadPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) self->setFocus(Qt::OtherFocusReason);
    });
}

// ---- PasscodeSetPage ----

PasscodeSetPage::PasscodeSetPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PasscodeSetPage"));
    auto& lock = AppLock::instance();
    // A change starts from the length in use, a first passcode from 4 digits.
    digits_ = lock.enabled() ? lock.digits() : 4;
    QList<std::pair<int, QString>> parts{{4, L(QStringLiteral("4 位数字"))}, {6, L(QStringLiteral("6 位数字"))}};
    selector_ = new Segments(parts, digits_, [this](int v) { chooseDigits(v); }, nullptr);
    PadPage::Options o;
    o.title = lock.enabled() ? L(QStringLiteral("修改锁屏密码")) : L(QStringLiteral("设置锁屏密码"));
    o.length = digits_;
    o.onDigit = [this](QString d) { digit(d); };
    o.onDelete = [this] { erase(); };
    o.selector = selector_;
    page_ = new PadPage(std::move(o), this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page_);
    setFocusProxy(page_);
    refresh();
}

// What was typed is dropped with the old length. Otherwise five digits typed for length 6 would
// exceed length 4, and digit(), which starts finishEntry only on an exact match, would take no
// more.
void PasscodeSetPage::chooseDigits(int digits) {
    if (digits != 4 && digits != 6) return;
    digits_ = digits;
    entry_.clear();
    error_.clear();
    static_cast<Segments*>(selector_)->setSelected(digits);
    refresh();
}

void PasscodeSetPage::refresh() {
    // An empty first_ means the first round, a filled one the repeat; no other flag tells the
    // rounds apart.
    const QString prompt = first_.isEmpty() ? L(QStringLiteral("输入新的 %s 位数字密码"), digits_) : L(QStringLiteral("再输入一次"));
    selector_->setVisible(first_.isEmpty());
    page_->set(prompt, digits_, int(entry_.size()), error_);
}

void PasscodeSetPage::erase() {
    if (entry_.isEmpty() || busy_) return;
    entry_.chop(1);
    refresh();
}

void PasscodeSetPage::digit(const QString& d) {
    // With length 4, the fourth digit fills the last dot and starts finishEntry; a quick fifth one
    // is dropped here.
    if (busy_ || entry_.size() >= digits_) return;
    entry_ += d;
    error_.clear();
    refresh();
    if (entry_.size() == digits_) finishEntry(QPointer<PasscodeSetPage>(this));
}

// The coroutine can outlive the page, so it works through a guarded pointer and tests it again
// after each wait before touching the page.
QCoro::Task<void> PasscodeSetPage::finishEntry(QPointer<PasscodeSetPage> self) {
    self->busy_ = true;
    // The pause lets the last dot be painted before the entry is cleared for the next round.
    co_await Clock::sleep(120);
    if (!self) co_return;
    if (self->first_.isEmpty()) {
        self->first_ = self->entry_;
        self->entry_.clear();
        self->busy_ = false;
        self->refresh();
        co_return;
    }
    if (self->entry_ == self->first_) {
        // busy_ stays set on this path, so no digit is added or erased while the code is stored
        // and the page closes.
        const QString code = self->entry_;
        co_await AppLock::instance().setPasscode(code);
        if (self) popWithTrue(self);
        co_return;
    }
    // After a mismatch, such as 1234 and then 1235, both entries are cleared, which puts refresh()
    // back in the first round with the selector visible. The message stays until the next digit or
    // length choice.
    self->busy_ = false;
    self->page_->shake();
    self->first_.clear();
    self->entry_.clear();
    self->error_ = L(QStringLiteral("两次输入的密码不一致，请重新设置"));
    self->refresh();
}

// ---- PasscodeCheckPage ----

PasscodeCheckPage::PasscodeCheckPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("PasscodeCheckPage"));
    auto& lock = AppLock::instance();
    PadPage::Options o;
    o.title = L(QStringLiteral("锁屏密码"));
    o.length = lock.digits();
    o.onDigit = [this](QString d) { digit(d); };
    o.onDelete = [this] { erase(); };
    // Without bio() the option stays null and the page works by digits alone.
    if (lock.bio()) {
        auto* b = new BioButton(lock.bioKind(), lock.bioName(), Kx::accent(), 32, nullptr);
        connect(b, &QAbstractButton::clicked, this, [this] { bio(QPointer<PasscodeCheckPage>(this)); });
        o.bioButton = b;
    }
    page_ = new PadPage(std::move(o), this);
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(page_);
    setFocusProxy(page_);
    refresh();
}

void PasscodeCheckPage::showEvent(QShowEvent*) {
    // The prompt opens by itself once per page; when the page is shown again, only the button
    // starts it.
    if (prompted_ || !AppLock::instance().bio()) return;
    prompted_ = true;
    QPointer<PasscodeCheckPage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) bio(self);
    });
}

void PasscodeCheckPage::refresh() {
    page_->set(L(QStringLiteral("输入当前密码")), AppLock::instance().digits(), int(entry_.size()), error_);
}

void PasscodeCheckPage::erase() {
    if (entry_.isEmpty() || busy_) return;
    entry_.chop(1);
    refresh();
}

void PasscodeCheckPage::digit(const QString& d) {
    if (busy_ || entry_.size() >= AppLock::instance().digits()) return;
    entry_ += d;
    error_.clear();
    refresh();
    if (entry_.size() == AppLock::instance().digits()) check(QPointer<PasscodeCheckPage>(this), entry_);
}

QCoro::Task<void> PasscodeCheckPage::check(QPointer<PasscodeCheckPage> self, QString code) {
    // Blocks digit() and erase() while the code is compared, so the entry on screen stays the one
    // being checked.
    self->busy_ = true;
    const bool ok = co_await AppLock::instance().matches(code);
    if (!self) co_return;
    self->busy_ = false;
    if (ok) {
        popWithTrue(self);
        co_return;
    }
    self->page_->shake();
    self->entry_.clear();
    self->error_ = L(QStringLiteral("密码不对"));
    self->refresh();
}

QCoro::Task<void> PasscodeCheckPage::bio(QPointer<PasscodeCheckPage> self) {
    // busy_ is not set here, so digits can be typed during the wait. A refusal changes nothing on
    // the page, neither the entry nor the error line.
    const bool ok = co_await AppLock::instance().confirmWithBio();
    if (ok && self) popWithTrue(self);
}

} // namespace qz
