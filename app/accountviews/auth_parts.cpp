/*
 * Builds and paints the small widgets that the sign-in and account forms share, and picks the text
 * a failed action shows. Notice, field and eye button draw their icons through one glyph painter;
 * notice and field reserve a left margin in their row layout and paint the icon there themselves,
 * so margin and icon position must change together. The busy veil follows its page's size through
 * an event filter, and its timer advances an angle that the next paint reads. Text that reaches a
 * notice as an error can first pass through the failure functions at the end, which choose between
 * the table's wording and the original sentence.
 */
#include "auth_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "kit/fold_layout.h"
#include "kit/input_formatters.h"
#include "server/friendly_error.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "kit/kx_scroll_bar.h"

namespace qz {

namespace {

constexpr qreal kFieldRadius = 14;
constexpr qreal kFocusOutline = 1.4;
constexpr int kFieldHeight = 54;
// AuthField derives its left text margin from this size, so a larger icon pushes the text along
// with it; kNoticeIcon does the same for AuthNotice.
constexpr qreal kFieldIcon = 22;
constexpr qreal kNoticeRadius = 14;
constexpr qreal kNoticeIcon = 20;
constexpr qreal kSpinnerCardRadius = 18;
constexpr qreal kSpinnerRing = 36;

// Multiplies the alpha the colour already has instead of replacing it: a colour at 0.5 with a =
// 0.10 ends at 0.05, and an opaque one at 0.10.
QColor withAlpha(QColor c, qreal a) {
    c.setAlphaF(c.alphaF() * a);
    return c;
}

} // namespace

// ---- glyphs -------------------------------------------------------------------------------------

void paintAuthGlyph(QPainter& p, AuthGlyph glyph, const QRectF& box, const QColor& color) {
    // The shift, scale, pen and brush set below must not leak into the caller's painter, so they
    // are undone by the restore at the end; a new case must break out of the switch, not return.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The smaller side sets the size and the glyph is centred, so a box that is not square does
    // not stretch it.
    const qreal s = std::min(box.width(), box.height());
    const QPointF c = box.center();
    // Drawn on a 24-unit grid.
    p.translate(c.x() - s / 2, c.y() - s / 2);
    // The pen scales with the grid: in a 22 px box the factor is 22 / 24, so the 1.8 stroke comes
    // out 1.65 px wide.
    p.scale(s / 24.0, s / 24.0);
    QPen pen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AuthGlyph::Mail:
        p.drawRoundedRect(QRectF(3, 5.5, 18, 13), 2, 2);
        p.drawPolyline(QPolygonF({QPointF(3.5, 6.5), QPointF(12, 13), QPointF(20.5, 6.5)}));
        break;
    case AuthGlyph::MailRead:
        p.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(3, 19), QPointF(21, 19), QPointF(21, 10), QPointF(12, 4), QPointF(3, 10)}));
        p.drawPolyline(QPolygonF({QPointF(3.5, 10.5), QPointF(12, 15.5), QPointF(20.5, 10.5)}));
        break;
    case AuthGlyph::Lock:
        p.drawRoundedRect(QRectF(5, 10.5, 14, 10), 2, 2);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // this is the upper half of the box. It ends at the box's middle, y = 4 + 6 = 10, where
        // the two short lines carry the shackle down to the body at 10.5.
        p.drawArc(QRectF(8, 4, 8, 12), 0, 180 * 16);
        p.drawLine(QPointF(8, 10), QPointF(8, 10.5));
        p.drawLine(QPointF(16, 10), QPointF(16, 10.5));
        p.drawLine(QPointF(12, 14.5), QPointF(12, 16.5));
        break;
    case AuthGlyph::Person:
        p.drawEllipse(QPointF(12, 8.5), 3.8, 3.8);
        // The box reaches down to y = 26, beyond the grid, but just its upper half is drawn, so
        // the shoulders end at y = 20.
        p.drawArc(QRectF(5, 14, 14, 12), 0, 180 * 16);
        break;
    case AuthGlyph::Eye:
    case AuthGlyph::EyeOff: {
        QPainterPath eye;
        eye.moveTo(2.5, 12);
        // A quadratic curve gets halfway to its control point: the upper lid peaks at (12 + 2 *
        // 2.5 + 12) / 4 = 7.25 and the lower one at 16.75, which leaves room for the pupil's
        // radius of 3.
        eye.quadTo(12, 2.5, 21.5, 12);
        eye.quadTo(12, 21.5, 2.5, 12);
        p.drawPath(eye);
        p.drawEllipse(QPointF(12, 12), 3, 3);
        if (glyph == AuthGlyph::EyeOff) p.drawLine(QPointF(4, 4), QPointF(20, 20));
        break;
    }
    case AuthGlyph::Language:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawEllipse(QRectF(8, 3, 8, 18));
        p.drawLine(QPointF(3, 12), QPointF(21, 12));
        p.drawLine(QPointF(4.5, 7.5), QPointF(19.5, 7.5));
        p.drawLine(QPointF(4.5, 16.5), QPointF(19.5, 16.5));
        break;
    case AuthGlyph::Error:
        p.drawEllipse(QPointF(12, 12), 9, 9);
        p.drawLine(QPointF(12, 7.5), QPointF(12, 13));
        // A point drawn with a round cap is a dot as wide as the pen, so the thicker pen makes the
        // dot of the exclamation mark heavier than its stroke.
        p.setPen(QPen(color, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(12, 16.3));
        break;
    case AuthGlyph::Chevron:
        p.drawPolyline(QPolygonF({QPointF(9.5, 6), QPointF(15.5, 12), QPointF(9.5, 18)}));
        break;
    case AuthGlyph::Key:
        p.drawEllipse(QPointF(8, 12), 4, 4);
        p.drawPolyline(QPolygonF({QPointF(12, 12), QPointF(21, 12), QPointF(21, 15)}));
        p.drawLine(QPointF(17.5, 12), QPointF(17.5, 14.5));
        break;
    case AuthGlyph::Shield: {
        QPainterPath sh;
        sh.moveTo(12, 3);
        sh.lineTo(19.5, 6);
        sh.quadTo(19.5, 16.5, 12, 21);
        sh.quadTo(4.5, 16.5, 4.5, 6);
        sh.closeSubpath();
        p.drawPath(sh);
        break;
    }
    }
    p.restore();
}

// ---- AuthNotice ---------------------------------------------------------------------------------

namespace {
// Serves both as the preferred width and as the assumed width for measuring text before the notice
// has been laid out.
constexpr int kNoticeHintWidth = 320;
}

AuthNotice::AuthNotice(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("AuthNotice"));
    auto* row = new QHBoxLayout(this);
    // The left margin is 14 + 20 + 10 = 44: the icon's offset in paintEvent, the icon and a gap.
    // The layout knows nothing of the icon, so without this margin the text would run over it.
    row->setContentsMargins(14 + int(kNoticeIcon) + 10, 12, 14, 12);
    label_ = new QLabel(this);
    label_->setObjectName(QStringLiteral("AuthNoticeText"));
    label_->setWordWrap(true);
    label_->setFont(Kx::font(14));
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    row->addWidget(label_, 1);
    // Starts hidden, so an empty notice takes no room in the form until setTexts brings a text.
    setVisible(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void AuthNotice::setTexts(const std::optional<QString>& error, const std::optional<QString>& info) {
    // An empty string counts as no text, the same as an absent one. This also guards the
    // dereference below: when there is no error and any is true, info is sure to hold a value.
    const bool any = (error && !error->isEmpty()) || (info && !info->isEmpty());
    isError_ = error && !error->isEmpty();
    label_->setText(isError_ ? *error : (any ? *info : QString()));
    QPalette pal = label_->palette();
    pal.setColor(QPalette::WindowText, isError_ ? Kx::danger() : Kx::sub(this));
    label_->setPalette(pal);
    // Visibility follows the text, so passing two empty values is the way to clear the notice. The
    // height is then measured again, because the new text may wrap to another number of lines.
    setVisible(any);
    holdHeight();
    update();
}

void AuthNotice::holdHeight() {
    // The form's column is centred, so it is as wide as its widest hint, but the page measures it
    // at the whole width offered and then squeezes what does not fit: a text of three lines got
    // the height of two. The notice never gets less than its text needs at its own width.
    setMinimumHeight(heightForWidth(width() > kNoticeHintWidth / 2 ? width() : kNoticeHintWidth));
    updateGeometry();
}

void AuthNotice::resizeEvent(QResizeEvent*) {
    // The height depends on the width, so a new width may need a new minimum. The comparison keeps
    // a resize that changes nothing from asking the parent for another layout pass.
    if (minimumHeight() != heightForWidth(width())) holdHeight();
    // The text follows the box at once: a resize that comes while the row's own layout waits to
    // be redone would otherwise leave the text at its old height.
    layout()->setGeometry(rect());
}

QString AuthNotice::text() const { return label_->text(); }

QSize AuthNotice::sizeHint() const { return {kNoticeHintWidth, heightForWidth(kNoticeHintWidth)}; }

int AuthNotice::heightForWidth(int w) const {
    const QMargins m = layout()->contentsMargins();
    // The margins take 44 + 14 = 58 across and 24 down: at w = 320 the label is measured at 262.
    // The floor of 20 + 24 = 44 keeps the icon with 12 above and below it when the text is a
    // single low line, and the floor of 40 keeps a very narrow w from giving the label a negative
    // width.
    return std::max(int(kNoticeIcon) + 24, label_->heightForWidth(std::max(40, w - m.left() - m.right())) + m.top() + m.bottom());
}

void AuthNotice::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor tint = isError_ ? withAlpha(Kx::danger(), 0.10) : withAlpha(Kx::field(this), 0.65);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(QRectF(rect()), kNoticeRadius, kNoticeRadius);
    const QColor ink = isError_ ? Kx::danger() : Kx::sub(this);
    // The icon is centred on the first line of text, not on the whole box, so it stays at the top
    // of a long notice. With a line height of 18 its top is 12 + (18 - 20) / 2 = 11.
    const QRectF icon(14, 12 + (label_->fontMetrics().height() - kNoticeIcon) / 2, kNoticeIcon, kNoticeIcon);
    paintAuthGlyph(p, isError_ ? AuthGlyph::Error : AuthGlyph::MailRead, icon, ink);
}

// ---- LoginSpinner -------------------------------------------------------------------------------

LoginSpinner::LoginSpinner(QWidget* page) : QWidget(page) {
    setObjectName(QStringLiteral("LoginSpinner"));
    // Mouse events the veil does not accept would otherwise pass on to its parent, the page it is
    // meant to block.
    setAttribute(Qt::WA_NoMousePropagation);
    setGeometry(page->rect());
    // A child is not told when its parent is resized, so the veil watches the page's events and
    // copies its size in eventFilter.
    page->installEventFilter(this);
    spin_ = new QTimer(this);
    spin_->setInterval(16);
    connect(spin_, &QTimer::timeout, this, [this] {
        // Eight degrees every 16 ms is 45 steps, or about 0.72 s for a full turn. The remainder
        // keeps the angle within 0 to 359.
        angle_ = (angle_ + 8) % 360;
        // Only the ring turns: repainting the whole veil sixty times a second repainted the page
        // under it too, and took the processor from the sign-in it waits for.
        update(ringRect().toAlignedRect().adjusted(-3, -3, 3, 3));
    });
    // Puts the veil above the siblings that exist now; a widget added to the page later would lie
    // over it. The explicit show is needed because a child created on a visible page stays hidden.
    raise();
    show();
}

// The ring turns only while the veil is shown.
void LoginSpinner::showEvent(QShowEvent*) { spin_->start(); }
void LoginSpinner::hideEvent(QHideEvent*) { spin_->stop(); }

// The card's width depends on the text, so the whole veil is repainted and not just the label.
void LoginSpinner::setText(const QString& text) {
    text_ = text;
    update();
}

// Returning false lets the page go on to handle its own resize.
bool LoginSpinner::eventFilter(QObject* o, QEvent* e) {
    if (o == parent() && e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return false;
}

void LoginSpinner::mousePressEvent(QMouseEvent* e) { e->accept(); }

// Works out the centred card from the text, at least 160 wide: a text of 80 gives 136 and so 160,
// one of 200 gives 256. The height is 18 above the ring, 36 for the ring, 14 between, the text
// line, and 20 below.
QRectF LoginSpinner::cardRect() const {
    const QFontMetrics fm(Kx::font(15, 500));
    const int w = std::max(160, fm.horizontalAdvance(text_) + 56);
    const int h = 36 + int(kSpinnerRing) + 16 + fm.height();
    return {(width() - w) / 2.0, (height() - h) / 2.0, qreal(w), qreal(h)};
}

// The timer's partial update and paintEvent both take the ring from here, so the area marked for
// repainting and the area drawn cannot drift apart.
QRectF LoginSpinner::ringRect() const {
    const QRectF card = cardRect();
    return {card.center().x() - kSpinnerRing / 2, card.top() + 18, kSpinnerRing, kSpinnerRing};
}

void LoginSpinner::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), withAlpha(Kx::surface(this), 0.55));
    QFont f = Kx::font(15, 500);
    const QFontMetrics fm(f);
    const QRectF card = cardRect();
    // A turn of the ring exposes only the ring, inside the opaque card away from its corners: the
    // shadow under the card does not show there.
    const bool insideCard = card.adjusted(kSpinnerCardRadius, 1, -kSpinnerCardRadius, -1).contains(QRectF(e->rect()));
    p.setPen(Qt::NoPen);
    // Six faint layers, each a pixel larger than the next and all moved down by 3. They overlap
    // fully near the card and singly at the rim, which makes the shadow fade; it reaches 9 px
    // below the card and 3 above.
    for (int i = 6; i > 0 && !insideCard; --i) {
        p.setBrush(QColor(0, 0, 0, 6));
        p.drawRoundedRect(card.adjusted(-i, -i + 3, i, i + 3), kSpinnerCardRadius + i, kSpinnerCardRadius + i);
    }
    p.setBrush(Kx::raisedCard(this));
    p.drawRoundedRect(card, kSpinnerCardRadius, kSpinnerCardRadius);
    const QRectF ring = ringRect();
    p.setPen(QPen(withAlpha(Kx::accent(), 0.2), 3.5));
    // The inset of 2 holds half the stroke, 1.75, inside ringRect, so the timer's update area
    // covers the whole ring.
    p.drawEllipse(ring.adjusted(2, 2, -2, -2));
    p.setPen(QPen(Kx::accent(), 3.5, Qt::SolidLine, Qt::RoundCap));
    // Positive angles run counterclockwise in Qt, so the growing angle is negated to turn the 100
    // degree arc clockwise.
    p.drawArc(ring.adjusted(2, 2, -2, -2), -angle_ * 16, 100 * 16);
    const QRectF label(card.left(), ring.bottom() + 14, card.width(), fm.height());
    // The label starts 14 below the ring while a tick exposes just 3 beyond it, so text drawing is
    // skipped on ordinary ticks.
    if (!label.intersects(QRectF(e->rect()))) return;
    p.setFont(f);
    p.setPen(Kx::ink(this));
    p.drawText(label, Qt::AlignCenter, text_);
}

// ---- AuthField ----------------------------------------------------------------------------------

AuthField::AuthField(AuthGlyph icon, const InputFormatters& formatters, QWidget* parent) : QWidget(parent), icon_(icon) {
    setObjectName(QStringLiteral("AuthField"));
    setMinimumHeight(kFieldHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    // 14 + 22 + 12 = 48 on the left keeps the text clear of the icon that paintEvent draws at 14.
    row->setContentsMargins(14 + int(kFieldIcon) + 12, 0, 10, 0);
    row->setSpacing(6);
    edit_ = new QLineEdit(this);
    edit_->setFrame(false);
    edit_->setFont(Kx::font(16));
    // paintEvent draws the focus outline around the whole field, so the system's own ring around
    // the inner edit is turned off.
    edit_->setAttribute(Qt::WA_MacShowFocusRect, false);
    // Hidden characters show as small dots (U+2022), not the style's large discs.
    edit_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; padding: 0; "
                                        "lineedit-password-character: 8226; }"));
    QPalette pal = edit_->palette();
    pal.setColor(QPalette::PlaceholderText, Kx::sub(this));
    pal.setColor(QPalette::Text, Kx::ink(this));
    edit_->setPalette(pal);
    // The outline belongs to this widget but the focus belongs to the edit, so the edit's events
    // are watched to know when to repaint.
    edit_->installEventFilter(this);
    installInputFormatters(edit_, formatters);
    row->addWidget(edit_, 1);
    // Setting the focus on the field hands it to the edit, so callers may use either one.
    setFocusProxy(edit_);
}

// The field becomes the parent and so the owner of the control. Each call appends to the row; an
// earlier control is not replaced.
void AuthField::setTrailing(QWidget* w) {
    w->setParent(this);
    static_cast<QHBoxLayout*>(layout())->addWidget(w, 0, Qt::AlignVCenter);
}

QSize AuthField::sizeHint() const { return {320, kFieldHeight}; }

bool AuthField::eventFilter(QObject* o, QEvent* e) {
    if (o == edit_ && (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut)) update();
    if (o == edit_ && e->type() == QEvent::EnabledChange) update();
    return false;
}

// Clicks on the icon or the padding miss the edit and land here, so the whole box acts as the
// input.
void AuthField::mousePressEvent(QMouseEvent*) { edit_->setFocus(Qt::MouseFocusReason); }

void AuthField::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen is centred on its path, so the box shrinks by half the outline, 0.7 on each side;
    // otherwise the outer half would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(kFocusOutline / 2, kFocusOutline / 2, -kFocusOutline / 2, -kFocusOutline / 2);
    p.setBrush(Kx::field(this));
    if (edit_->hasFocus()) p.setPen(QPen(Kx::accent(), kFocusOutline));
    else p.setPen(Qt::NoPen);
    p.drawRoundedRect(box, kFieldRadius, kFieldRadius);
    paintAuthGlyph(p, icon_, QRectF(14, (height() - kFieldIcon) / 2, kFieldIcon, kFieldIcon), Kx::sub(this));
}

// ---- EyeButton ----------------------------------------------------------------------------------

EyeButton::EyeButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("AuthEye"));
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab; a click leaves the keyboard in the password field.
    setFocusPolicy(Qt::TabFocus);
}

// Changes the glyph alone. The edit's echo mode is not touched here, so the caller has to switch
// both together.
void EyeButton::setRevealed(bool revealed) {
    revealed_ = revealed;
    update();
}

void EyeButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const qreal s = 22;
    paintAuthGlyph(p, revealed_ ? AuthGlyph::EyeOff : AuthGlyph::Eye, QRectF((width() - s) / 2, (height() - s) / 2, s, s), Kx::sub(this));
}

// ---- brand button -------------------------------------------------------------------------------

KxFilledButton* brandButton(int height, QWidget* parent) {
    // The button is created without a label, so the caller has to set its text.
    auto* b = new KxFilledButton(QString(), height, 14, 17, 600, Kx::accent(), parent);
    b->setObjectName(QStringLiteral("AuthMainButton"));
    return b;
}

// ---- FlatTextButton -----------------------------------------------------------------------------

FlatTextButton::FlatTextButton(qreal px, int weight, QWidget* parent)
    : KxHoverButton(parent), px_(px), weight_(weight), color_(Kx::accent()) {
    setCursor(Qt::PointingHandCursor);
    // The font is stored on the widget because sizeHint and paintEvent both read it back through
    // font(); measuring and drawing with different fonts would clip the text.
    setFont(Kx::font(px_, weight_));
}

QSize FlatTextButton::sizeHint() const {
    const QFontMetrics fm(font());
    // A text 60 wide asks for 76 when centred, 8 on each side. With a leading gap of 4 it asks for
    // 4 + 60 + 8 = 72, since the gap replaces the left padding.
    return {fm.horizontalAdvance(text()) + (lead_ >= 0 ? lead_ + 8 : 16), std::max(36, fm.height() + 12)};
}

void FlatTextButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && underMouse()) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(color_, 0.10));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    p.setOpacity(isEnabled() ? 1.0 : 0.4);
    p.setPen(color_);
    p.setFont(font());
    // The default of -1 means centred; a gap of 0 is a real setting and starts the text at the
    // left edge.
    if (lead_ >= 0) p.drawText(rect().adjusted(lead_, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text());
    else p.drawText(rect(), Qt::AlignCenter, text());
}

QLabel* authText(const QString& text, qreal px, int weight, bool secondary, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Kx::font(px, weight));
    l->setWordWrap(true);
    // The colour through the palette: a style sheet of its own would make every label polish a
    // style of its own, a good part of the page's first layout. A label paints no background.
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, secondary ? Kx::sub(parent) : Kx::ink(parent));
    l->setPalette(pal);
    return l;
}

// Blank text is never a finished sentence. The next two tests come before the table scan because
// it compares whole entries: a wait with its seconds filled in, such as 30, equals no template,
// and the restricted-address text is matched by its beginning so that more may follow it.
bool isFinishedSentence(const QString& text) {
    if (text.trimmed().isEmpty()) return false;
    if (text.startsWith(L(QStringLiteral("这个邮箱已被限制使用。")))) return true;
    if (takeL(text, QStringLiteral("请 %s 秒后再获取验证码"))) return true;
    // Entries are compared in the current language, so a sentence must match that language's
    // wording exactly to be recognised here.
    const QzLang lang = qzLang();
    for (const QString& key : qzTableKeys(lang))
        if (qzEntry(lang, key) == text) return true;
    return false;
}

// The original text is returned when three things hold: the friendly form is empty or the generic
// sentence, it differs from the original, and the original is a finished sentence. An unknown raw
// message thus keeps the generic form, while a table sentence that friendlyError would flatten is
// shown as written.
QString shownFailure(const QString& finished) {
    const QString t = friendlyError(finished);
    if ((t.isEmpty() || t == L(QStringLiteral("操作没有完成"))) && finished != t && isFinishedSentence(finished)) return finished;
    return t;
}


} // namespace qz
