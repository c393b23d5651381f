/*
 * Covers the app with a passcode screen while AppLock reports it locked, and draws the dots,
 * keypad and glyphs used there. AppLockLayer listens to AppLock::changed, and its sync() creates
 * or deletes a LockScreen to match. A clicked or typed digit reaches LockScreen::digit(), which
 * extends entry_ and starts check() at full length; the unlock itself comes back through changed.
 * The layer's application-wide event filter redirects the app's key presses to the lock screen and
 * keeps siblings stacked below it. Coroutines hold the screen through a QPointer, since it can be
 * deleted while they wait.
 */
#include "lock_screen.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QShortcutEvent>
#include <QVBoxLayout>
#include <cmath>

#include "account/app_lock.h"
#include "accountviews/lock_screen_parts.h"
#include "kit/qz_logo.h"
#include "clock.h"
#include "server/local_store.h"
#include "server/push_sync.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "accountviews/auth_page.h"
#include "base/l10n.h"

namespace qz {

namespace {

// Indexed by digit minus one, so "ABC" belongs to 2. The entry for 1 is a space, not an empty
// string: PadKey then still reserves the letters row, and the 1 sits at the same height as the
// other digits. The 0 key gets an empty string and is centred alone.
const char* const kLetters[] = {" ", "ABC", "DEF", "GHI", "JKL", "MNO", "PQRS", "TUV", "WXYZ"};

// One round key: the digit and, when given, its letters.
class PadKey : public QAbstractButton {
public:
    PadKey(QString digit, QString letters, QColor ink, QColor fill, QWidget* parent)
        : QAbstractButton(parent), digit_(std::move(digit)), letters_(std::move(letters)), ink_(ink), fill_(fill) {
        setObjectName(QStringLiteral("PadKey") + digit_);
        // The text is never painted by the base class, but PasscodePad reads it back to report a
        // click and to find a key.
        setText(digit_);
        setCursor(Qt::PointingHandCursor);
        // Clicking a key must not pull keyboard focus away from the lock screen, which handles
        // typed digits itself. PasscodePad later passes the key to kxTabStop for Tab access.
        setFocusPolicy(Qt::NoFocus);
    }
    void setEdge(double s) { setFixedSize(int(s), int(s)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = fill_;
        // A pressed key shows the same colour at 1.8 times its opacity, capped at 1. With the lock
        // screen's alpha of 41 out of 255, about 0.16 becomes about 0.29.
        if (isDown()) fill.setAlphaF(qMin(1.0, fill.alphaF() * 1.8));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The half-pixel inset keeps the antialiased rim inside the widget, where it would
        // otherwise be clipped flat.
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const double s = width();
        p.setPen(ink_);
        // Sizes are fractions of the key's edge, so the drawing follows setEdge(): an edge of 70
        // gives a digit font of 29.4 and a letters font of 9.1.
        QFont f = Kx::font(0.42 * s, 400);
        p.setFont(f);
        const QFontMetricsF fm(f);
        const double digitH = fm.height() * 1.1;
        double lettersH = 0;
        QFont lf = Kx::font(0.13 * s, 600);
        lf.setLetterSpacing(QFont::AbsoluteSpacing, 1.6);
        if (!letters_.isEmpty()) lettersH = QFontMetricsF(lf).height();
        // Digit and letters are centred as one block; lettersH stays 0 when there are no letters,
        // which centres the digit by itself.
        const double top = (s - digitH - lettersH) / 2;
        p.drawText(QRectF(0, top, s, digitH), Qt::AlignCenter, digit_);
        if (!letters_.isEmpty()) {
            p.setFont(lf);
            p.drawText(QRectF(0, top + digitH, s, lettersH), Qt::AlignHCenter | Qt::AlignTop, letters_);
        }
    }

private:
    QString digit_, letters_;
    QColor ink_, fill_;
};

class DeleteKey : public QAbstractButton {
public:
    DeleteKey(QColor ink, QWidget* parent) : QAbstractButton(parent), ink_(ink) {
        setObjectName(QStringLiteral("PadDelete"));
        setToolTip(L(QStringLiteral("删除")));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintLockGlyph(p, LockGlyph::Backspace, QRectF(rect()).center(), 0.34 * width(), ink_);
    }

private:
    QColor ink_;
};

// Sideways offset in pixels for progress v from 0 to 1: five half-waves whose height shrinks to
// nothing. At v = 0.1 it is 14 * 0.9 = 12.6 to one side, at v = 0.3 it is 9.8 to the other, and at
// 1 it is 0.
double shakeOffset(double v) { return std::sin(M_PI * v * 5) * 14 * (1 - v); }

} // namespace

// Draws one glyph centred on c, with its coordinates as fractions of size so that it scales
// freely; the minimum pen widths keep small glyphs visible. The outline flag matters only to Lock.
// Only Lock sets a brush: the other shapes use the painter's current one, which on a fresh
// QPainter is none, so they come out as line drawings. The painter's state is restored at the end.
void paintLockGlyph(QPainter& p, LockGlyph glyph, QPointF c, double size, QColor color, bool outline) {
    p.save();
    const double s = size;
    QPen pen(color, qMax(1.5, s * 0.09), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (glyph) {
    case LockGlyph::Lock: {
        const QRectF body(c.x() - s * 0.36, c.y() - s * 0.06, s * 0.72, s * 0.5);
        const QRectF shackle(c.x() - s * 0.23, c.y() - s * 0.44, s * 0.46, s * 0.6);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // QPainter measures arcs in sixteenths of a degree, counterclockwise from three o'clock,
        // so this is the upper half of the ellipse. The two lines below carry its ends from the
        // ellipse's middle down to the body.
        p.drawArc(shackle, 0, 180 * 16);
        p.drawLine(QPointF(shackle.left(), shackle.center().y()), QPointF(shackle.left(), body.top()));
        p.drawLine(QPointF(shackle.right(), shackle.center().y()), QPointF(shackle.right(), body.top()));
        if (outline) {
            p.drawRoundedRect(body, s * 0.08, s * 0.08);
            p.drawLine(QPointF(c.x(), body.top() + s * 0.17), QPointF(c.x(), body.top() + s * 0.3));
        } else {
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawRoundedRect(body, s * 0.08, s * 0.08);
        }
        break;
    }
    case LockGlyph::Backspace: {
        QPainterPath path;
        const double w = s * 1.1, h = s * 0.8;
        const double l = c.x() - w / 2, t = c.y() - h / 2;
        // A five-sided tag with its point at the left middle; the body starts 30% in, and the
        // cross is placed within that body.
        path.moveTo(l + w * 0.3, t);
        path.lineTo(l + w, t);
        path.lineTo(l + w, t + h);
        path.lineTo(l + w * 0.3, t + h);
        path.lineTo(l, c.y());
        path.closeSubpath();
        pen.setWidthF(qMax(1.5, s * 0.08));
        p.setPen(pen);
        p.drawPath(path);
        const double x0 = l + w * 0.52, x1 = l + w * 0.8, y0 = t + h * 0.3, y1 = t + h * 0.7;
        p.drawLine(QPointF(x0, y0), QPointF(x1, y1));
        p.drawLine(QPointF(x1, y0), QPointF(x0, y1));
        break;
    }
    case LockGlyph::Face: {
        p.setPen(pen);
        p.drawRoundedRect(QRectF(c.x() - s * 0.42, c.y() - s * 0.42, s * 0.84, s * 0.84), s * 0.2, s * 0.2);
        p.drawLine(QPointF(c.x() - s * 0.16, c.y() - s * 0.14), QPointF(c.x() - s * 0.16, c.y() - s * 0.06));
        p.drawLine(QPointF(c.x() + s * 0.16, c.y() - s * 0.14), QPointF(c.x() + s * 0.16, c.y() - s * 0.06));
        // Starts at 200 degrees and sweeps 140, ending at 340: the lower part of the ellipse,
        // which reads as a smile.
        p.drawArc(QRectF(c.x() - s * 0.18, c.y() - s * 0.08, s * 0.36, s * 0.26), 200 * 16, 140 * 16);
        break;
    }
    case LockGlyph::QuietBell: {
        // A bell with a stroke through it: notifications without their text.
        p.setPen(pen);
        QPainterPath bell;
        bell.moveTo(c.x() - s * 0.3, c.y() + s * 0.22);
        bell.lineTo(c.x() - s * 0.3, c.y() - s * 0.04);
        // The control points lie above the curve: they are at 0.42 of the size over the centre,
        // while the dome itself peaks at about 0.325.
        bell.cubicTo(c.x() - s * 0.3, c.y() - s * 0.42, c.x() + s * 0.3, c.y() - s * 0.42, c.x() + s * 0.3, c.y() - s * 0.04);
        bell.lineTo(c.x() + s * 0.3, c.y() + s * 0.22);
        bell.closeSubpath();
        p.drawPath(bell);
        p.drawLine(QPointF(c.x() - s * 0.08, c.y() + s * 0.34), QPointF(c.x() + s * 0.08, c.y() + s * 0.34));
        p.drawLine(QPointF(c.x() - s * 0.42, c.y() - s * 0.42), QPointF(c.x() + s * 0.42, c.y() + s * 0.42));
        break;
    }
    case LockGlyph::Computer: {
        p.setPen(pen);
        // A screen on a stand.
        p.drawRoundedRect(QRectF(c.x() - s * 0.42, c.y() - s * 0.36, s * 0.84, s * 0.56), s * 0.07, s * 0.07);
        p.drawLine(QPointF(c.x(), c.y() + s * 0.2), QPointF(c.x(), c.y() + s * 0.38));
        p.drawLine(QPointF(c.x() - s * 0.2, c.y() + s * 0.38), QPointF(c.x() + s * 0.2, c.y() + s * 0.38));
        break;
    }
    case LockGlyph::SignOut: {
        p.setPen(pen);
        // A door frame open on the right, an arrow leaving through it.
        QPainterPath frame;
        frame.moveTo(c.x() + s * 0.02, c.y() - s * 0.38);
        frame.lineTo(c.x() - s * 0.38, c.y() - s * 0.38);
        frame.lineTo(c.x() - s * 0.38, c.y() + s * 0.38);
        frame.lineTo(c.x() + s * 0.02, c.y() + s * 0.38);
        p.drawPath(frame);
        p.drawLine(QPointF(c.x() - s * 0.12, c.y()), QPointF(c.x() + s * 0.42, c.y()));
        p.drawLine(QPointF(c.x() + s * 0.42, c.y()), QPointF(c.x() + s * 0.26, c.y() - s * 0.16));
        p.drawLine(QPointF(c.x() + s * 0.42, c.y()), QPointF(c.x() + s * 0.26, c.y() + s * 0.16));
        break;
    }
    case LockGlyph::Fingerprint: {
        pen.setWidthF(qMax(1.2, s * 0.06));
        p.setPen(pen);
        // Four concentric arcs that open wider as they grow: the first has radius 0.11 of the
        // size, starts at 28 degrees and spans 170; the fourth has radius 0.44, starts at 52 and
        // spans 260.
        for (int i = 1; i <= 4; ++i) {
            const double r = s * 0.11 * i;
            p.drawArc(QRectF(c.x() - r, c.y() - r, 2 * r, 2 * r), (20 + i * 8) * 16, (140 + i * 30) * 16);
        }
        break;
    }
    }
    p.restore();
}

// ---- PasscodeDots ----

PasscodeDots::PasscodeDots(int count, int filled, QColor color, QWidget* parent)
    : QWidget(parent), count_(count), filled_(filled), color_(color), fill_(new KxTween(this)) {
    setObjectName(QStringLiteral("PasscodeDots"));
    // Starts at the finished state. Because animFrom_ is 0, dots filled from the start count as
    // changing in paintEvent() and would be drawn empty with a value of 0.
    fill_->setValue(1);
    connect(fill_, &KxTween::tick, this, [this] { update(); });
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Each dot takes 32 pixels, and the extra 30 leave 15 on either side, more than the shake's reach
// of under 14, so a shaken row is not cut off. Four dots ask for 158 by 20.
QSize PasscodeDots::sizeHint() const { return {count_ * 32 + 30, 20}; }

void PasscodeDots::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    // The size policy is Fixed and the hint depends on the count, so the parent layout has to be
    // told to ask again.
    updateGeometry();
    update();
}

// Fades between the old and new number of filled dots. An unchanged number returns early, so the
// lock screen's once-a-second refresh() does not restart the fade.
void PasscodeDots::setFilled(int filled) {
    if (filled == filled_) return;
    animFrom_ = filled_;
    filled_ = filled;
    fill_->setValue(0);
    fill_->forward(120);
    update();
}

void PasscodeDots::setShift(double px) {
    shift_ = px;
    update();
}

void PasscodeDots::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double full = count_ * 32;
    // Each 14-pixel circle sits in its 32-pixel slot with 9 pixels on both sides; the shift moves
    // the whole row.
    double x = (width() - full) / 2 + shift_ + 9;
    const double y = height() / 2.0;
    const double t = fill_->value();
    for (int i = 0; i < count_; ++i) {
        // The pen is centred on the outline, so a 12.4 circle with a 1.6 pen measures 14 across.
        const QRectF r(x + 0.8, y - 7 + 0.8, 12.4, 12.4);
        p.setPen(QPen(color_, 1.6));
        double a = i < filled_ ? 1 : 0;
        // Only dots between the old and new counts animate. Going from 1 to 2 fades in index 1
        // alone; clearing 4 to 0 fades out indexes 0 to 3 with 1 - t.
        const bool changing = (i >= qMin(animFrom_, filled_) && i < qMax(animFrom_, filled_));
        if (changing) a = i < filled_ ? t : 1 - t;
        QColor fill = color_;
        fill.setAlphaF(color_.alphaF() * a);
        p.setBrush(a > 0 ? QBrush(fill) : Qt::NoBrush);
        p.drawEllipse(r);
        x += 32;
    }
}

// ---- PasscodePad ----

PasscodePad::PasscodePad(Options options, QWidget* parent) : QWidget(parent), o_(std::move(options)) {
    setObjectName(QStringLiteral("PasscodePad"));
    // Order in keys_ matters: indexes 0 to 8 are digits 1 to 9 and index 9 is the 0 key. The Tab
    // order below and relayout() both rely on it.
    for (int d = 1; d <= 9; ++d)
        keys_.append(new PadKey(QString::number(d), QString::fromLatin1(kLetters[d - 1]), o_.ink, o_.keyColor, this));
    keys_.append(new PadKey(QStringLiteral("0"), {}, o_.ink, o_.keyColor, this));
    for (auto* k : keys_)
        connect(k, &QAbstractButton::clicked, this, [this, k] {
            // Calling an empty std::function throws, so a pad without a handler simply ignores the
            // click.
            if (o_.onDigit) o_.onDigit(k->text());
        });
    // The delete key lives in a cell of fixed size, so hiding the key leaves the cell, and with it
    // the grid's third column, in place.
    deleteCell_ = new QWidget(this);
    delete_ = new DeleteKey(o_.ink, deleteCell_);
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (o_.onDelete) o_.onDelete();
    });
    // The pad takes ownership of the extra widget here; the lock screen creates its biometric
    // button without a parent for this reason.
    if (o_.extra) o_.extra->setParent(this);
    // Tab reaches each key as the pad reads (the extra button left of 0, delete right of it);
    // Enter or Space presses the key reached, as a click does.
    QList<QAbstractButton*> order(keys_.begin(), keys_.begin() + 9);
    // An extra widget that is not a button is still laid out by relayout(), but is left out of
    // this Tab chain.
    if (auto* extra = qobject_cast<QAbstractButton*>(o_.extra)) order << extra;
    order << keys_[9] << delete_;
    for (QAbstractButton* b : order) kxTabStop(b, [b] { b->click(); });
    for (qsizetype i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
    relayout();
    setShowDelete(o_.showDelete);
}

// Looks the key up by its text, so anything but a single digit from "0" to "9" gives null.
QAbstractButton* PasscodePad::key(const QString& digit) const {
    for (auto* k : keys_)
        if (k->text() == digit) return k;
    return nullptr;
}

void PasscodePad::setShowDelete(bool on) {
    o_.showDelete = on;
    delete_->setVisible(on);
}

void PasscodePad::setKeySize(double size) {
    // Changes under half a pixel are dropped, because relayout() rebuilds the grid and the lock
    // screen calls this on each resize.
    if (qAbs(size - o_.size) < 0.5) return;
    o_.size = size;
    relayout();
}

void PasscodePad::relayout() {
    const double s = o_.size;
    // A widget accepts no second layout, so the old grid has to go before a new one is made.
    // Deleting a layout leaves its widgets alive, so the keys carry over; on the first call
    // layout() is null and the delete does nothing.
    delete layout();
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(int(0.3 * s));
    grid->setVerticalSpacing(int(0.22 * s));
    for (int i = 0; i < 9; ++i) {
        static_cast<PadKey*>(keys_[i])->setEdge(s);
        // Row and column follow from the index: digit 5 is index 4 and lands in row 1, column 1.
        grid->addWidget(keys_[i], i / 3, i % 3);
    }
    static_cast<PadKey*>(keys_[9])->setEdge(s);
    if (o_.extra) grid->addWidget(o_.extra, 3, 0, Qt::AlignCenter);
    grid->addWidget(keys_[9], 3, 1);
    deleteCell_->setFixedSize(int(s), int(s));
    // The cell has no layout of its own, so the delete key is sized by hand to fill it.
    delete_->setGeometry(0, 0, int(s), int(s));
    grid->addWidget(deleteCell_, 3, 2);
    grid->setRowMinimumHeight(3, int(s));
    grid->setColumnMinimumWidth(0, int(s));
    // The height covers four rows, the three gaps between them and one gap more. At a key size of
    // 70 that is 280 + 46.2 + 15.4 = 341.6, cut to 341.
    setFixedSize(grid->sizeHint().width(), int(4 * s + 3 * 0.22 * s + 0.22 * s));
}

// ---- the biometric button ----

BioButton::BioButton(const QString& kind, const QString& name, QColor color, int size, QWidget* parent)
    : QAbstractButton(parent), face_(kind == u"face"), color_(color), size_(size) {
    setObjectName(QStringLiteral("BioButton"));
    setToolTip(name);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The button is 12 pixels larger than its glyph, which leaves a margin of 6 around it: a glyph
    // of 34 gives a button of 46.
    setFixedSize(size + 12, size + 12);
}

void BioButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Any kind other than "face" is drawn as a fingerprint.
    paintLockGlyph(p, face_ ? LockGlyph::Face : LockGlyph::Fingerprint, QRectF(rect()).center(), size_, color_);
}

// ---- Shaker ----

Shaker::Shaker(PasscodeDots* dots) : QObject(dots), dots_(dots), tween_(new KxTween(this)) {
    // The shaker is a child of the dots it moves, so it is destroyed with them and dots_ cannot
    // outlive its target.
    connect(tween_, &KxTween::tick, this, [this](double v) { dots_->setShift(shakeOffset(v)); });
    connect(tween_, &KxTween::finished, this, [this] { dots_->setShift(0); });
}

void Shaker::shake() {
    // Rewinds first, so a wrong key during a shake starts the movement over instead of continuing
    // it.
    tween_->setValue(0);
    tween_->forward(420);
}

bool Shaker::running() const { return tween_->running(); }

// ---- the lock screen ----

// The full-window lock screen: the gradient backdrop with the lock body on it. A fresh one is made
// for every lock, so its entry and messages start empty.
class LockScreen : public QWidget {
public:
    explicit LockScreen(QWidget* parent) : QWidget(parent), lock_(AppLock::instance()) {
        setObjectName(QStringLiteral("LockBody"));
        // Typed digits arrive through keyPressEvent(), so the screen itself has to be able to hold
        // focus.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_StyledBackground, false);
        tick_ = new Timer(this);
        tick_->setSingleShot(false);
        connect(tick_, &Timer::timeout, this, [this] { onTick(); });

        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(16, 16, 16, 16);
        column_ = new QWidget(this);
        column_->setMaximumWidth(340);
        outer->addStretch(1);
        outer->addWidget(column_, 0, Qt::AlignHCenter);
        outer->addStretch(1);
        auto* col = new QVBoxLayout(column_);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        auto* icon = new GlyphLabel(LockGlyph::Lock, 28, Qt::white, QColor(255, 255, 255, 41), 64, column_);
        col->addWidget(icon, 0, Qt::AlignHCenter);
        col->addSpacing(18);
        auto* title = new QLabel(L(QStringLiteral("输入锁屏密码")), column_);
        title->setFont(Kx::font(20, 600));
        title->setStyleSheet(QStringLiteral("color: white;"));
        title->setAlignment(Qt::AlignCenter);
        col->addWidget(title);
        col->addSpacing(22);
        dots_ = new PasscodeDots(lock_.digits(), 0, Qt::white, column_);
        shaker_ = new Shaker(dots_);
        col->addWidget(dots_, 0, Qt::AlignHCenter);
        status_ = new QLabel(column_);
        status_->setObjectName(QStringLiteral("LockStatus"));
        // The height is fixed so that a message appearing or going away does not move the keypad.
        status_->setFixedHeight(44);
        status_->setAlignment(Qt::AlignCenter);
        status_->setFont(Kx::font(14));
        status_->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230);"));
        col->addWidget(status_);

        ring_ = new BusyRing(36, Qt::white, column_);
        ring_->hide();
        col->addWidget(ring_, 0, Qt::AlignHCenter);
        col->addSpacing(14);
        busyLine_ = new QLabel(L(QStringLiteral("正在退出所有账号…")), column_);
        busyLine_->setObjectName(QStringLiteral("LockSigningOut"));
        busyLine_->setAlignment(Qt::AlignCenter);
        busyLine_->setFont(Kx::font(15));
        busyLine_->setStyleSheet(QStringLiteral("color: white;"));
        busyLine_->hide();
        col->addWidget(busyLine_);

        PasscodePad::Options o;
        o.onDigit = [this](QString d) { digit(d); };
        o.onDelete = [this] { erase(); };
        o.ink = Qt::white;
        o.keyColor = QColor(255, 255, 255, 41);
        o.size = 70;
        // Decided once, while the screen is being built: if biometrics become available later,
        // this screen gains no button.
        if (lock_.bio()) {
            auto* bio = new BioButton(lock_.bioKind(), lock_.bioName(), Qt::white, 34, nullptr);
            connect(bio, &QAbstractButton::clicked, this, [] { AppLock::instance().tryBio(); });
            o.extra = bio;
        }
        pad_ = new PasscodePad(std::move(o), column_);
        col->addWidget(pad_, 0, Qt::AlignHCenter);
        col->addSpacing(12);
        forgot_ = new LinkButton(L(QStringLiteral("忘记密码？")), Qt::white, 15, column_);
        forgot_->setObjectName(QStringLiteral("LockForgot"));
        connect(forgot_, &QAbstractButton::clicked, this, [this] { forgot(QPointer<LockScreen>(this)); });
        col->addWidget(forgot_, 0, Qt::AlignHCenter);

        // The layer connected its sync() to this signal before creating the screen, so on unlock
        // sync() runs first and deletes the screen. Having this as the context object drops the
        // connection then, and the handler is not run on a deleted screen.
        connect(&lock_, &AppLock::changed, this, [this] {
            onLock();
            refresh();
        });
        // Waits for the event loop because the layer sizes and shows the screen only after this
        // constructor returns, and focus needs a visible widget. startTick() covers a screen
        // created while a wait is already running.
        QTimer::singleShot(0, this, [this] {
            setFocus(Qt::OtherFocusReason);
            onLock();
            startTick();
        });
        refresh();
    }

    QString statusText() const { return status_->text(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        if (Kx::darkOf(this)) {
            g.setColorAt(0, QColor::fromRgba(0xFF223243));
            g.setColorAt(1, QColor::fromRgba(0xFF0E1621));
        } else {
            g.setColorAt(0, QColor::fromRgba(0xFF5AAEF4));
            g.setColorAt(1, QColor::fromRgba(0xFF2C7BD6));
        }
        p.fillRect(rect(), g);
    }
    void resizeEvent(QResizeEvent*) override {
        // Fits the key size to the height left over by the other controls. A height of 660 gives
        // 330 / 4.8 = 68.75; below about 599 the size stays at 56, and above about 704 it stays at
        // 78.
        pad_->setKeySize(qBound(56.0, (height() - 330) / 4.8, 78.0));
    }
    // Tab walks the screen's controls as they read, with the ring on the one reached.
    bool focusNextPrevChild(bool next) override {
        if (kxTabMoving() && kxFocusNextInReadingOrder(this, next)) return true;
        return QWidget::focusNextPrevChild(next);
    }
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Backspace) {
            erase();
            return;
        }
        const QString t = e->text();
        // Tests the typed text and not the key code, so the number row and the numeric pad both
        // work, while digits of other scripts are not accepted.
        if (t.size() == 1 && t[0] >= u'0' && t[0] <= u'9') {
            digit(t);
            return;
        }
        // An ignored key travels on to the parent layer, where AppLockLayer::eventFilter() ends
        // it.
        e->ignore();
    }
    void mousePressEvent(QMouseEvent*) override { setFocus(Qt::MouseFocusReason); }

private:
    static QString waitText(int seconds) {
        // Minutes and zero-padded seconds: 75 becomes 1:15 and 5 becomes 0:05.
        const QString t = QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
        return L(QStringLiteral("输错次数太多，请 %s 后再试"), t);
    }

    // Brings the widgets in line with entry_, message_, signingOut_ and the lock's state. A
    // running wait takes the status line over from message_, and signing out swaps the keypad and
    // the link for the ring and its text.
    void refresh() {
        dots_->setCount(lock_.digits());
        dots_->setFilled(int(entry_.size()));
        const int left = lock_.waitLeft();
        status_->setText(left >= 1 ? waitText(left) : message_);
        pad_->setVisible(!signingOut_);
        forgot_->setVisible(!signingOut_);
        busyLine_->setVisible(signingOut_);
        ring_->setVisible(signingOut_);
        pad_->setShowDelete(!entry_.isEmpty());
    }

    // Starts the biometric prompt at most once per lock generation. The generation is recorded
    // only when the application is active, so a lock that happens in the background is still
    // prompted for when a later change signal finds the app active.
    void onLock() {
        if (!lock_.locked()) return;
        if (lock_.lockGeneration() == promptedGeneration_) return;
        if (lock_.appState() != Qt::ApplicationActive) return;
        promptedGeneration_ = lock_.lockGeneration();
        if (!lock_.bio()) return;
        QPointer<LockScreen> self(this);
        // The lock may open, or the screen may go, during the 250 milliseconds, so both are tested
        // again before prompting.
        Clock::singleShot(250, this, [self] {
            if (self && AppLock::instance().locked()) AppLock::instance().tryBio();
        });
    }

    // Digits are dropped while a check or the sign-out runs; during a wait they shake the dots and
    // are not stored. With a four-digit passcode, the fourth digit fills the last dot and then
    // starts check().
    void digit(const QString& d) {
        if (busy_ || signingOut_) return;
        if (lock_.waitLeft() > 0) {
            shaker_->shake();
            return;
        }
        if (entry_.size() >= lock_.digits()) return;
        entry_ += d;
        message_.clear();
        refresh();
        if (entry_.size() == lock_.digits()) check(QPointer<LockScreen>(this), entry_);
    }

    void erase() {
        // The entry must stay as it is while check() is working on it.
        if (entry_.isEmpty() || busy_) return;
        entry_.chop(1);
        refresh();
    }

    // Static, with its arguments taken by value: they live in the coroutine's frame, so the check
    // can finish after the screen is deleted. QCoro tasks start running at once, so busy_ is set
    // before digit() returns and no further digit slips in.
    static QCoro::Task<void> check(QPointer<LockScreen> self, QString code) {
        self->busy_ = true;
        const bool ok = co_await AppLock::instance().tryPasscode(code);
        // A correct passcode can unlock the app and delete the screen before the await returns, so
        // self is tested before any member is used.
        if (!self) co_return;
        self->busy_ = false;
        if (ok) co_return;
        auto& lock = AppLock::instance();
        self->shaker_->shake();
        self->entry_.clear();
        // Counts down within groups of five failures: 3 failures leave 2 tries, 4 leave 1. While a
        // wait runs the message stays empty, as refresh() shows the remaining time instead.
        self->message_ = lock.waitLeft() > 0 ? QString()
                                             : countL(5 - lock.failures() % 5, QStringLiteral("密码不对，还可以试 1 次"),
                                                                    QStringLiteral("密码不对，还可以试 %s 次"));
        self->refresh();
        self->startTick();
    }

    void startTick() {
        // Stopping first gives the countdown a full second before its next tick; without a wait
        // the timer stays off.
        tick_->stop();
        if (lock_.waitLeft() > 0) tick_->start(1000);
    }

    void onTick() {
        if (lock_.waitLeft() > 0) {
            refresh();
            return;
        }
        // The wait is over: the timer stops, and the refresh puts the empty message in place of
        // the time.
        tick_->stop();
        message_.clear();
        refresh();
    }

    static QCoro::Task<void> forgot(QPointer<LockScreen> self) {
        try {
            QList<SavedAccount> accounts;
            try {
                // A failed read leaves the list empty, and the flow goes on with the wording for
                // no accounts.
                accounts = co_await LocalStore::readAccounts();
            } catch (...) {
            }
            if (!self) co_return;
            const int n = int(accounts.size());
            KxConfirmStyle style;
            style.danger = true;
            const QString title = L(QStringLiteral("忘记锁屏密码？"));
            const QString body =
                n == 0 ? L(QStringLiteral("锁屏密码只保存在这台设备上，无法找回。继续的话会关闭锁屏密码，并清除本机记住的邮箱和缓存。"))
                       : countL(n, QStringLiteral("锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 1 个账号会退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。"),
                                QStringLiteral("锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 %s 个账号会全部退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。"));
            const QString action = n == 0 ? L(QStringLiteral("继续")) : L(QStringLiteral("全部退出"));
            // The dialog opens above the lock screen, as one of its own.
            QCoro::Task<bool> asking = [&] {
                // The guard lives only until showKxConfirm() first suspends and the lambda returns
                // its task. The dialog added by then is claimed by the lock screen; dialogs the
                // app opens while the user decides are not.
                AppLockLayer::OwnDialogs own;
                return showKxConfirm(self, body, action, title, style);
            }();
            const bool yes = co_await std::move(asking);
            if (!yes || !self) co_return;
            self->signingOut_ = true;
            self->refresh();
            // Nothing below uses self, so the rest of the flow completes even if the screen is
            // gone by then.
            co_await PushSync::signOutEverywhere();
            // Every route gives way to the sign-in page in its ordinary mode.
            if (auto* nav = QzRail::navigator()) {
                nav->popToFirst();
                nav->replaceTop(new AuthPage(), QStringLiteral("/auth"));
            }
            co_await Clock::sleep(0);
            // Turned off last, after the sign-in page has replaced the routes and the event loop
            // has had a turn, so that lifting the lock does not uncover the previous pages.
            co_await AppLock::instance().turnOff();
        } catch (...) {
            // The flow must never take the event loop down; the lock stays as it was.
        }
    }

    AppLock& lock_;
    QWidget* column_;
    PasscodeDots* dots_;
    Shaker* shaker_;
    QLabel* status_;
    QLabel* busyLine_;
    BusyRing* ring_;
    PasscodePad* pad_;
    QAbstractButton* forgot_;
    Timer* tick_;
    // The digits typed so far, never more than lock_.digits(); only its length is shown.
    QString entry_;
    // The wrong-passcode text, shown when no wait is running and cleared by the next accepted
    // digit.
    QString message_;
    // True while tryPasscode() is pending; blocks both typing and erasing.
    bool busy_ = false;
    bool signingOut_ = false;
    // The lock generation onLock() last handled; -1 until it has handled one.
    int promptedGeneration_ = -1;
};

// ---- AppLockLayer ----

namespace {
// A counter and not a flag, so that nested OwnDialogs guards end only with the outermost.
int g_ownDialogs = 0;
} // namespace

AppLockLayer::OwnDialogs::OwnDialogs() { ++g_ownDialogs; }
AppLockLayer::OwnDialogs::~OwnDialogs() { --g_ownDialogs; }

AppLockLayer::AppLockLayer(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("AppLockLayer"));
    if (child) {
        child->setParent(this);
        child->show();
    }
    // Connected before the first sync(), which puts the lock screen up at once if the app is
    // already locked.
    connect(&AppLock::instance(), &AppLock::changed, this, &AppLockLayer::sync);
    // A filter on the application object sees events before their receivers do, whichever widget
    // they are meant for.
    qApp->installEventFilter(this);
    sync();
}

AppLockLayer::~AppLockLayer() {
    // The layer may be destroyed after the application object, when qApp is null.
    if (qApp) qApp->removeEventFilter(this);
}

QWidget* AppLockLayer::lockScreen() const { return screen_; }

void AppLockLayer::resizeEvent(QResizeEvent*) {
    // The layer has no layout; the app, the lock screen and the backdrop are each stretched over
    // its full area here.
    if (child_) child_->setGeometry(rect());
    if (screen_) screen_->setGeometry(rect());
    if (backdrop_) backdrop_->setGeometry(rect());
}

QWidget* AppLockLayer::branch() const {
    const QWidget* host = window();
    const QWidget* w = this;
    while (w->parentWidget() && w->parentWidget() != host) w = w->parentWidget();
    return const_cast<QWidget*>(w);
}

// The lock screen and the dialogs it opened.
bool AppLockLayer::isLocks(const QObject* o) const {
    // Walks up through QObject parents, so a button inside one of the lock's dialogs counts too,
    // as does a non-widget such as a shortcut. Entries whose dialog is gone have become null and
    // are skipped.
    for (const QObject* p = o; p; p = p->parent()) {
        if (p == screen_) return true;
        for (const auto& d : own_)
            if (d && p == d) return true;
    }
    return false;
}

// Anything in this layer's window other than the lock's own widgets: the app and its dialogs.
bool AppLockLayer::isUnder(const QObject* o) const {
    if (!o || !o->isWidgetType() || isLocks(o)) return false;
    const auto* w = static_cast<const QWidget*>(o);
    return w == window() || window()->isAncestorOf(w);
}

void AppLockLayer::keepScreenOnTop(QWidget* w) {
    if (!screen_ || !w || isLocks(w)) return;
    QWidget* host = w->parentWidget();
    if (!host) return;
    // A sibling above the lock screen (or above the branch that holds it) goes under it.
    QWidget* anchor = host == this ? screen_.data() : (host == window() && branch() != this ? branch() : nullptr);
    if (!anchor || w == anchor) return;
    const auto& kids = host->children();
    // Later siblings in children() are painted on top. stackUnder() itself causes a ZOrderChange
    // that comes back through the event filter; by then the widget is below the anchor, so this
    // test ends the repetition.
    if (kids.indexOf(w) > kids.indexOf(anchor)) w->stackUnder(anchor);
}

bool AppLockLayer::eventFilter(QObject* o, QEvent* e) {
    const QEvent::Type t = e->type();
    // While a guard is alive, a widget added to the window or the layer is recorded as the lock's
    // own before it is shown, so the Show case below leaves it on top. Just the pointer is kept,
    // as the child may still be under construction.
    if (t == QEvent::ChildAdded && g_ownDialogs > 0 && screen_ && (o == window() || o == this)) {
        if (auto* c = static_cast<QChildEvent*>(e)->child(); c && c->isWidgetType())
            own_.append(static_cast<QWidget*>(c));
        return false;
    }
    if (!screen_) return false;
    switch (t) {
    // Tested with isLocks() and not isUnder(), because the receiver is often a QShortcut, which is
    // no widget; its parent chain still tells whose it is.
    case QEvent::Shortcut:
        // Desktop shortcuts of the app underneath do nothing while the lock screen is up.
        return !isLocks(o);
    case QEvent::ShortcutOverride:
        return false;
    case QEvent::Show:
    case QEvent::ZOrderChange:
        if (o->isWidgetType()) {
            auto* w = static_cast<QWidget*>(o);
            // Stacking matters only among direct children of the layer or of the window, so deeper
            // widgets are left alone.
            if (w->parentWidget() == this || (w->parentWidget() == window() && window() != this)) keepScreenOnTop(w);
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        // Keys meant for the app (or for nothing in particular) go to the lock screen instead.
        if (isUnder(o)) {
            // A key the lock screen passed on climbs back up through the window: it ends here.
            static bool forwarding = false;
            // Typing "a" shows the path: the copy goes to the lock screen, which ignores it, so Qt
            // offers it to the layer. That is a widget under the lock and arrives here again;
            // without the flag it would be forwarded endlessly.
            if (forwarding) return true;
            if (t == QEvent::KeyPress) {
                auto* k = static_cast<QKeyEvent*>(e);
                QKeyEvent copy(k->type(), k->key(), k->modifiers(), k->text(), k->isAutoRepeat(), ushort(k->count()));
                forwarding = true;
                // sendEvent() returns only after delivery, so the copy can live on the stack and
                // the flag covers exactly this one delivery.
                QCoreApplication::sendEvent(screen_, &copy);
                forwarding = false;
            }
            // Releases are swallowed without being forwarded, as the lock screen acts on presses
            // alone.
            return true;
        }
        return false;
    default:
        return false;
    }
}

// Brings the views in line with AppLock and can run any number of times: it acts only where the
// lock's state and screen_ or backdrop_ disagree. That also pairs each cover_.hold() made here
// with one release().
void AppLockLayer::sync() {
    auto& lock = AppLock::instance();
    if (lock.locked() && !screen_) {
        screen_ = new LockScreen(this);
        screen_->setGeometry(rect());
        screen_->show();
        screen_->raise();
        if (window() != this) {
            // Whatever the app keeps above this layer in its window goes under it.
            for (QObject* c : window()->children())
                if (c->isWidgetType()) keepScreenOnTop(static_cast<QWidget*>(c));
        }
        cover_.hold(child_);
    } else if (!lock.locked() && screen_) {
        // screen_ is a QPointer and turns null with this delete, which lets the next lock create a
        // fresh screen.
        delete screen_.data();
        own_.clear();
        cover_.release(child_);
    }
    // Handled after the lock screen, so when a covered app becomes locked the lock screen is
    // already up before the backdrop is removed.
    const bool cover = !lock.locked() && lock.covered();
    if (cover && !backdrop_) {
        backdrop_ = new LogoBackdrop(this);
        backdrop_->setGeometry(rect());
        backdrop_->show();
    } else if (!cover && backdrop_) {
        delete backdrop_.data();
    }
}

} // namespace qz
