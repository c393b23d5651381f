/*
 * Implements the widgets a chat view is made of: rich text, sender line, time row, bubble, avatar,
 * badges and the dotted wallpaper. Most bubble parts take their sizes and painting from the shared
 * kx paint functions, while the widgets add clicks, motion and child placement. A bubble builds
 * its children from its fields, places them from one geometry computed for its width, and deletes
 * and rebuilds them when the fields change. Pictures of avatars and list faces come through one
 * process-wide loader, and nothing is requested until that loader is set.
 */
#include "kx_style_views.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "clock.h"
#include "kx_bubble_paint.h"
#include "kx_style.h"
#include "kx_style_gestures.h"
#include "base/l10n.h"
#include "stamped_text.h"

namespace qz {

namespace {

// ---- bubble ----
// The bubble's sizes, colours and geometry are the painter's (kx_bubble_paint), so the widget and a
// painted message list look alike; only the widget's motion and the spinner's pace are its own.
constexpr qint64 kBubbleMotionMs = 220;
// 50 ms a frame gives about 20 repaints a second while a message is pending.
constexpr int kSpinnerFrameMs = 50;

// ---- views count ----
constexpr qreal kViewsEyeIcon = 13;
constexpr int kViewsEyeGap = 2;
// Empty space counted into the width after the label, so that whatever follows keeps its distance.
constexpr int kViewsShownAfter = 6;
constexpr qreal kViewsMetaPx = 11;

// ---- auto-delete badge ----
constexpr int kBadgeHeight = 20;
constexpr int kBadgeHeightLarge = 22;
constexpr qreal kBadgeBorder = 1.2;
// Marks of up to two characters get this larger font with the smaller padding; longer ones get the
// next size and padding.
constexpr qreal kBadgeShortPx = 10;
constexpr qreal kBadgeLongPx = 8;
constexpr int kBadgeShortPad = 2;
constexpr int kBadgeLongPad = 4;
constexpr int kBadgeWeight = 700;

// ---- avatar ----
constexpr qreal kBlockedScale = 1.1;
constexpr qreal kInitialScale = 0.72;
constexpr int kInitialWeight = 600;
constexpr qreal kMutedBadge = 18;
constexpr qreal kMutedBadgeSmall = 14;
// A radius of 17 gets the 14 pixel badge, a radius of 18 already the 18 pixel one.
constexpr qreal kMutedSmallBelowRadius = 18;
constexpr qreal kMutedBorder = 1.4;
constexpr qreal kMutedGlyphScale = 0.62;
// Used both for the extra widget size and for the badge's position; the two must agree or the
// badge is cut off.
constexpr qreal kMutedOverlap = 1;

// ---- wallpaper ----
constexpr qreal kDotRadius = 1.4;
// Rows lie at 18, 46, 74 and so on, alternating between the two start columns below. The tiling in
// paint() needs the first row and both starts to stay within one step.
constexpr qreal kDotFirstRow = 18;
constexpr qreal kDotRowStep = 28;
constexpr qreal kDotEvenStart = 8;
constexpr qreal kDotOddStart = 22;
constexpr qreal kDotColStep = 44;

QTextCharFormat viewsFormat(const QFont& f, const QColor& c) {
    QTextCharFormat t;
    t.setFont(f);
    t.setForeground(c);
    return t;
}

// A function-local static exists from its first use, whatever the order in which other statics are
// set up. It is empty until setKxAvatarLoader() fills it.
KxAvatarLoader& avatarLoader() {
    static KxAvatarLoader loader;
    return loader;
}

// Handlers come from outside and run inside Qt's event delivery, which exceptions must not cross,
// so they are caught and reported here. An empty handler is a no-op.
void runSafely(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (...) {
        kxReportCaught("tap");
    }
}

} // namespace

// ---- rich label ---------------------------------------------------------------------------------

KxRichLabel::KxRichLabel(QList<KxSpan> spans, QTextCharFormat base, qreal lineHeight, std::function<QColor(const QWidget*)> color,
                         int maxLines, QWidget* parent)
    : QWidget(parent), spans_(std::move(spans)), base_(std::move(base)), lineHeight_(lineHeight), color_(std::move(color)),
      maxLines_(maxLines) {
    // The colour function paints the text; a colour in the format would win over it.
    if (color_) base_.clearForeground();
    // The height depends on the wrapping, so layouts have to ask heightForWidth() once the width
    // is known.
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

KxRichLabel::~KxRichLabel() = default;

QString KxRichLabel::text() const { return kxPlainText(spans_); }

// Made on the first call and then shared by measuring, hit testing and painting. Callers that need
// line positions lay it out at the current width first, since a measurement may have used another
// one.
KxTextLayout& KxRichLabel::layout() const {
    // The colour comes from the painter's pen at paint time, so a theme change needs no new layout.
    if (!layout_) layout_ = std::make_unique<KxTextLayout>(spans_, base_, lineHeight_);
    return *layout_;
}

// Sizing and painting ask for the same widths again and again, so results are kept by width. The
// cache holds at most nine: with nine stored, the next new width empties it first.
QString KxRichLabel::elidedAt(int width) const {
    if (const auto it = elided_.constFind(width); it != elided_.constEnd()) return *it;
    const QString out = kxElided(text(), base_.font(), width, maxLines_);
    if (elided_.size() > 8) elided_.clear();
    elided_.insert(width, out);
    return out;
}

int KxRichLabel::heightForWidth(int w) const {
    if (maxLines_ > 0) {
        // The elided text carries its line breaks as line feeds, so two feeds mean three lines.
        // Empty text still takes one line.
        const int n = std::max<qsizetype>(1, elidedAt(w).count(u'\n') + 1);
        // A positive line height is a factor of the font's pixel size: 1.4 at 15 pixels gives 21.
        // Otherwise the font's own height counts. paintEvent() must use the same formula, or the
        // lines drift out of the measured height.
        const qreal lh = lineHeight_ > 0 ? lineHeight_ * Kx::pixelSizeOf(base_.font()) : QFontMetricsF(base_.font()).height();
        return int(std::ceil(n * lh));
    }
    return int(std::ceil(layout().measure(w).height));
}

// Zero or a negative limit means no limit. The result is rounded up so that the widest line still
// fits into it.
int KxRichLabel::naturalWidth(int maxWidth) const {
    return int(std::ceil(layout().measure(maxWidth <= 0 ? kUnbounded : qreal(maxWidth)).contentWidth));
}

QSize KxRichLabel::sizeHint() const {
    const int w = naturalWidth(-1);
    return QSize(w, heightForWidth(std::max(1, w)));
}

// A minimum width of 0 lets a layout squeeze the label below its natural width, where the text
// wraps or is elided.
QSize KxRichLabel::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(1, sizeHint().width()))); }

QString KxRichLabel::selectionSource() const {
    // Elided labels show only part of their text; they take no part in a selection.
    return maxLines_ > 0 ? QString() : text();
}

int KxRichLabel::selectionCursorAt(QPointF local) const {
    if (maxLines_ > 0) return 0;
    // The last use may have been a measurement at another width, so the lines are set for the
    // shown width before the point is looked up.
    layout().layout(width());
    return layout().cursorAt(local);
}

void KxRichLabel::setSelectionRange(int start, int end) {
    // The range is clamped to the selectable text, which is empty for elided labels, so those
    // never show a highlight. An unchanged range causes no repaint.
    if (kxStoreSelection(selStart_, selEnd_, start, end, int(selectionSource().size()))) update();
}

void KxRichLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setPen(color_ ? color_(this) : Kx::ink(this));
    if (maxLines_ > 0) {
        p.setFont(base_.font());
        const qreal lh = lineHeight_ > 0 ? lineHeight_ * Kx::pixelSizeOf(base_.font()) : QFontMetricsF(base_.font()).height();
        const QFontMetricsF fm(base_.font());
        // The baseline that centres the font in its line: with a line of 21, a font height of 18
        // and an ascent of 14 it is 1.5 + 14 = 15.5.
        qreal y = (lh - fm.height()) / 2 + fm.ascent();
        for (const QString& line : elidedAt(width()).split(u'\n')) {
            p.drawText(QPointF(0, y), line);
            y += lh;
        }
        return;
    }
    layout().layout(width());
    QList<QTextLayout::FormatRange> selection;
    // Equal ends mean no selection. The format sets just a background, so the text keeps its own
    // colours under the highlight.
    if (selEnd_ > selStart_) {
        QTextLayout::FormatRange r;
        r.start = selStart_;
        r.length = selEnd_ - selStart_;
        r.format.setBackground(kxSelectionColor(this));
        selection << r;
    }
    layout().draw(p, QPointF(0, 0), selection);
}

// ---- role tag, sender line, views, badge --------------------------------------------------------

RoleTag::RoleTag(const QString& label, QWidget* parent) : QWidget(parent), label_(label) {}

// Compares with the translated word, so the label has to be in the language L() currently answers
// in.
bool RoleTag::isOwner() const { return label_ == L(QStringLiteral("群主")); }

QColor RoleTag::color() const { return kxRoleColor(label_, Kx::darkOf(this)); }

QSize RoleTag::sizeHint() const { return kxRoleTagSize(label_).toSize(); }

void RoleTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kxPaintRoleTag(p, QRectF(rect()), label_, Kx::darkOf(this));
}

SenderLine::SenderLine(const QString& name, const QColor& color, const QString& role, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), role_(role), onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

QColor SenderLine::shownColor() const { return isDeletedName(name_) ? Kx::deletedGrey() : color_; }

QSize SenderLine::sizeHint() const { return kxSenderSize(name_, role_).toSize(); }

// With a role, the width of a line with an empty name is kept, so the name gives way before the
// role tag does. Without one the line may shrink to nothing.
QSize SenderLine::minimumSizeHint() const {
    return QSize(role_.isEmpty() ? 0 : int(kxSenderSize(QString(), role_).width()), sizeHint().height());
}

QRect SenderLine::nameRect() const { return kxSenderNameRect(QRectF(rect()), role_).toRect(); }

void SenderLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kxPaintSender(p, QRectF(rect()), name_, color_, role_, Kx::darkOf(this));
}

void SenderLine::mousePressEvent(QMouseEvent* e) {
    // The press counts on the name alone, not on the role tag or the space beside it. An ignored
    // press travels on to the parent widgets, which can then use it for their own gestures.
    pressed_ = onTap_ && e->button() == Qt::LeftButton && nameRect().contains(e->position().toPoint());
    if (pressed_) e->accept();
    else e->ignore();
}

void SenderLine::mouseReleaseEvent(QMouseEvent* e) {
    // The flag is cleared before any return, so one press gives at most one tap. Releasing off the
    // name cancels the tap.
    const bool was = pressed_;
    pressed_ = false;
    if (!was) {
        e->ignore();
        return;
    }
    if (nameRect().contains(e->position().toPoint())) runSafely(onTap_);
}

KxViews::KxViews(const QString& label, const QColor& color, QWidget* parent) : QWidget(parent), label_(label), color_(color) {}

QSize KxViews::sizeHint() const {
    const QFontMetrics fm(Kx::font(kViewsMetaPx));
    // Eye, gap, label and trailing space add up: a label 30 pixels wide gives 13 + 2 + 30 + 6 =
    // 51.
    return QSize(int(kViewsEyeIcon) + kViewsEyeGap + fm.horizontalAdvance(label_) + kViewsShownAfter, std::max(int(kViewsEyeIcon), fm.height()));
}

void KxViews::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kxPaintGlyph(p, KxGlyph::Eye, QRectF(0, (height() - kViewsEyeIcon) / 2, kViewsEyeIcon, kViewsEyeIcon), color_);
    p.setPen(color_);
    p.setFont(Kx::font(kViewsMetaPx));
    p.drawText(QRect(int(kViewsEyeIcon) + kViewsEyeGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

AutoDeleteBadge::AutoDeleteBadge(int days, bool large, QWidget* parent) : QWidget(parent), days_(days), large_(large) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Without a mark the badge has no size, paints nothing and needs no tooltip.
    if (!mark().isEmpty()) setToolTip(L(QStringLiteral("%s后自动清理"), autoDeletePhrase(days_)));
}

QString AutoDeleteBadge::mark() const { return autoDeleteMark(days_); }

QSize AutoDeleteBadge::sizeHint() const {
    const QString m = mark();
    if (m.isEmpty()) return QSize(0, 0);
    const int h = large_ ? kBadgeHeightLarge : kBadgeHeight;
    // paintEvent() chooses the font by the same length test; change both together, or the text no
    // longer fits the measured badge.
    const bool shortMark = m.size() <= 2;
    const QFontMetrics fm(Kx::font(shortMark ? kBadgeShortPx : kBadgeLongPx, kBadgeWeight));
    const int w = fm.horizontalAdvance(m) + 2 * (shortMark ? kBadgeShortPad : kBadgeLongPad) + int(2 * kBadgeBorder);
    // Never narrower than high, so a short mark sits in a circle: text 12 wide gives 12 + 4 + 2 =
    // 18, raised to the height of 20.
    return QSize(std::max(h, w), h);
}

void AutoDeleteBadge::paintEvent(QPaintEvent*) {
    const QString m = mark();
    if (m.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromRgba(KxRgb::darkInk);
    // A stroke is centred on its path, so moving in by half the border keeps all of it inside the
    // widget.
    const QRectF r = QRectF(rect()).adjusted(kBadgeBorder / 2, kBadgeBorder / 2, -kBadgeBorder / 2, -kBadgeBorder / 2);
    p.setPen(QPen(ink, kBadgeBorder));
    p.setBrush(Qt::white);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setPen(ink);
    p.setFont(Kx::font(m.size() <= 2 ? kBadgeShortPx : kBadgeLongPx, kBadgeWeight));
    p.drawText(rect(), Qt::AlignCenter, m);
}

// ---- avatar -------------------------------------------------------------------------------------

int avatarPixels(qreal devicePixelRatio, qreal radius) {
    // The diameter in device pixels is raised to one of three sizes, so similar avatars ask for
    // the same picture. Radius 20 at scale 1.5 is 60 and asks for 128; radius 100 at scale 2 is
    // 400 and asks for 512. Larger diameters also stay at 512.
    const qreal x = 2 * radius * devicePixelRatio;
    if (x <= 128) return 128;
    if (x <= 256) return 256;
    return 512;
}

void setKxAvatarLoader(KxAvatarLoader loader) { avatarLoader() = std::move(loader); }

KxFaces::KxFaces(QWidget* owner) : QObject(owner), owner_(owner) {}

// Gives the picture if it is there and a null image otherwise, so it can be called from painting.
// The first call for an address and size starts the request, and onReady tells when a later answer
// has arrived.
QImage KxFaces::face(const QString& url, qreal radius) {
    const QString u = url.trimmed();
    if (!u.startsWith(QLatin1String("http")) || !avatarLoader()) return {};
    const int px = avatarPixels(owner_->devicePixelRatioF(), radius);
    // The pixel size is part of the key, since the same address is a different picture at another
    // radius or screen scale.
    const QString key = QString::number(px) + u'|' + u;
    if (const auto it = ready_.constFind(key); it != ready_.constEnd()) return *it;
    // Asked for but not there: still loading or failed. Either way no second request goes out.
    if (asked_.contains(key)) return {};
    // A list of thousands of people keeps only the faces it showed lately.
    if (asked_.size() > 2000) {
        // Both go together: a key left in asked_ without its picture in ready_ would return a null
        // image from then on.
        asked_.clear();
        ready_.clear();
    }
    // Marked before the loader runs, so a loader that throws also counts as asked.
    asked_.insert(key);
    // A cached picture is answered at once, inside this call: no repaint is asked for then.
    const auto inside = std::make_shared<bool>(true);
    // The answer may come after this object is gone; the guarded pointer then turns null and the
    // callback does nothing.
    QPointer<KxFaces> self(this);
    try {
        avatarLoader()(u, px, this, [self, key, inside](QImage img) {
            // Failures leave the initial; the face is not asked for again.
            if (!self || img.isNull()) return;
            self->ready_.insert(key, std::move(img));
            if (!*inside && self->onReady) self->onReady();
        });
    } catch (...) {
        kxReportCaught("list face");
    }
    *inside = false;
    // Holds the picture if the loader answered during the call, otherwise a null image.
    return ready_.value(key);
}

KxAvatar::KxAvatar(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool KxAvatar::deleted() const { return isDeletedName(f_.name); }

QColor KxAvatar::background() const {
    // The grey of a deleted account wins over a colour given in the fields. Without a given colour
    // the name decides.
    if (deleted()) return Kx::deletedGrey();
    return f_.color.value_or(Kx::avatarColor(f_.name));
}

// Depends on the address, not on the loaded picture: while a picture loads, or after it fails, the
// plain circle is shown without a letter.
bool KxAvatar::showsInitial() const { return !deleted() && !f_.faceURL.trimmed().startsWith(QLatin1String("http")); }

QSize KxAvatar::sizeHint() const {
    // Radius 20 gives 40, or 41 with the muted badge. Deleted accounts never show that badge, so
    // they get no extra pixel.
    const int d = int(std::ceil(2 * f_.radius));
    // The muted badge reaches one pixel past the circle.
    const int extra = (f_.muted && !deleted()) ? int(kMutedOverlap) : 0;
    return QSize(d + extra, d + extra);
}

// Waiting for the first show spares the request for avatars that are never seen.
void KxAvatar::showEvent(QShowEvent*) { load(); }

void KxAvatar::load() {
    // Asks at most once. With no loader set, asked_ stays false, so a later show tries again.
    if (asked_ || deleted() || showsInitial() || !avatarLoader()) return;
    asked_ = true;
    const int px = avatarPixels(devicePixelRatioF(), f_.radius);
    QPointer<KxAvatar> self(this);
    try {
        avatarLoader()(f_.faceURL.trimmed(), px, this, [self](QImage img) {
            // Failures leave the plain colour.
            if (!self || img.isNull()) return;
            self->face_ = std::move(img);
            self->update();
        });
    } catch (...) {
        kxReportCaught("avatar picture");
    }
}

void KxAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal r = f_.radius;
    const QRectF circle(0, 0, 2 * r, 2 * r);
    p.setPen(Qt::NoPen);
    // The coloured circle goes under everything else, so it shows until a picture arrives and
    // through a picture's transparent parts.
    p.setBrush(background());
    p.drawEllipse(circle);
    if (deleted()) {
        const qreal g = kBlockedScale * r;
        kxPaintGlyph(p, KxGlyph::Blocked, QRectF(r - g / 2, r - g / 2, g, g), Qt::white);
        return;
    }
    if (!face_.isNull()) {
        QPainterPath clip;
        clip.addEllipse(circle);
        p.save();
        p.setClipPath(clip);
        // Cover the circle, cropping the longer side.
        const QSizeF s = QSizeF(face_.size()).scaled(circle.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(QPointF(r - s.width() / 2, r - s.height() / 2), s), face_);
        p.restore();
    } else if (showsInitial()) {
        p.setPen(Qt::white);
        p.setFont(Kx::font(kInitialScale * r, kInitialWeight));
        p.drawText(circle, Qt::AlignCenter, Kx::initial(f_.name));
    }
    if (f_.muted) {
        const qreal b = r < kMutedSmallBelowRadius ? kMutedBadgeSmall : kMutedBadge;
        // The badge ends one pixel beyond the circle at the right and bottom: for radius 20 and
        // badge 18 it spans 23 to 41, exactly the width sizeHint() gives.
        const QRectF badge(2 * r + kMutedOverlap - b, 2 * r + kMutedOverlap - b, b, b);
        // The ring has the colour of the surface behind, which sets the badge apart from the
        // picture.
        p.setPen(QPen(Kx::surface(this), kMutedBorder));
        p.setBrush(Kx::danger());
        p.drawEllipse(badge.adjusted(kMutedBorder / 2, kMutedBorder / 2, -kMutedBorder / 2, -kMutedBorder / 2));
        const qreal g = kMutedGlyphScale * b;
        kxPaintGlyph(p, KxGlyph::SoundOff, QRectF(badge.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), Qt::white);
    }
}

// ---- meta row -----------------------------------------------------------------------------------

KxMetaRow::KxMetaRow(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("kxMetaRow"));
    // The row's fields stay as given, so the timer runs as long as the row lives. KxBubble builds
    // a new row when the status changes.
    if (f_.status == u"pending") {
        // The spinner's pace does not matter to any logic, so a plain timer drives it.
        spin_ = new QTimer(this);
        spin_->setInterval(kSpinnerFrameMs);
        connect(spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        spin_->start();
    }
    if (stateMark() == u"error" && f_.onRetry) setCursor(Qt::PointingHandCursor);
}

QColor KxMetaRow::metaColor() const { return kxMetaColor(f_.mine, Kx::darkOf(this)); }

// Size, state rectangle, mark and painting all go through this one value, so they cannot disagree.
// The values are positional and must follow the member order of KxMetaLook.
KxMetaLook KxMetaRow::look() const { return {f_.time, f_.views, f_.edited, f_.mine, f_.ticks, f_.status}; }

QString KxMetaRow::stateMark() const { return kxMetaMark(look()); }

QSize KxMetaRow::sizeHint() const { return kxMetaGeometry(look()).size.toSize(); }

// Rounded outwards, so the edge pixels of the mark are clickable too. It matches the painting
// because that starts at the widget's origin.
QRect KxMetaRow::stateRect() const { return kxMetaGeometry(look()).state.toAlignedRect(); }

void KxMetaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    kxPaintMeta(p, QPointF(0, 0), look(), Kx::darkOf(this));
}

void KxMetaRow::mousePressEvent(QMouseEvent* e) {
    // A retry needs the error mark, a handler and a left press on the mark itself; other presses
    // pass to the parents.
    pressedRetry_ = e->button() == Qt::LeftButton && stateMark() == u"error" && f_.onRetry &&
                    stateRect().contains(e->position().toPoint());
    if (pressedRetry_) e->accept();
    else e->ignore();
}

void KxMetaRow::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressedRetry_;
    // Cleared before any return, so a release can use up its press just once. Leaving the mark
    // before releasing cancels the retry.
    pressedRetry_ = false;
    if (!was) {
        e->ignore();
        return;
    }
    if (stateRect().contains(e->position().toPoint())) runSafely(f_.onRetry);
}

// ---- bubble -------------------------------------------------------------------------------------

namespace {

// The bubble's box; its colour comes from the bubble (which animates it) at paint time.
class BubbleBox : public QWidget {
public:
    // The colour is a function rather than a value, so a repaint during a motion or after a theme
    // change gets the current one.
    BubbleBox(std::function<QColor()> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setObjectName(QStringLiteral("kxBubbleBox"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        kxPaintBubbleBox(p, QRectF(rect()), color_());
    }

private:
    std::function<QColor()> color_;
};

// The title above a forwarded text.
class QuoteLine : public QWidget {
public:
    QuoteLine(const QString& title, QWidget* parent) : QWidget(parent), title_(title) { setObjectName(QStringLiteral("kxQuoteLine")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        kxPaintQuoteLine(p, QRectF(rect()), title_);
    }

private:
    QString title_;
};

// The quote box: an accent bar, a faint fill, the title and up to two lines of the quoted text.
class QuoteBox : public QWidget {
public:
    QuoteBox(const QString& title, const QString& text, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), title_(title), text_(text), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("kxQuoteBox"));
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        // The lines are broken anew for the current width at each paint, so a resize needs no
        // bookkeeping.
        kxPaintQuote(p, QRectF(rect()), kxQuoteLines(title_, text_, width()), Kx::darkOf(this));
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = onTap_ && e->button() == Qt::LeftButton;
        if (pressed_) e->accept();
        else e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A press that was ignored has no tap to finish, and its release goes to the parents as
        // well. Releasing outside the box cancels.
        const bool was = pressed_;
        pressed_ = false;
        if (!was) {
            e->ignore();
            return;
        }
        if (rect().contains(e->position().toPoint())) runSafely(onTap_);
    }

private:
    QString title_;
    QString text_;
    std::function<void()> onTap_;
    bool pressed_ = false;
};

// The theme's text colour is fixed in the format, so the body text has to be set again when the
// theme changes.
QTextCharFormat bodyFormat(const QWidget* w) { return viewsFormat(Kx::font(KxBubbleMetrics::bodyPx), kxBubbleTextColor(Kx::darkOf(w))); }

} // namespace

KxBubble::KxBubble(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("kxBubble"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    motion_ = new KxTween(this);
    // A finished motion means a new bubble appears directly in its final place and colour. This
    // comes before the tick is connected, so nothing is placed yet.
    motion_->setValue(1);
    build();
    // The margins move along with the colour, so each step needs a new geometry as well as a
    // repaint of the box.
    connect(motion_, &KxTween::tick, this, [this] {
        place();
        if (box_) box_->update();
    });
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] {
        // From the colour on show in the old theme to the new one.
        Motion from = motionNow();
        if (shownColor_.isValid()) from.color = shownColor_;
        body_->setText(bodySpans(), bodyFormat(this), KxBubbleMetrics::bodyLine);
        startMotion(from, targetMotion());
        update();
    });
}

KxBubble::Motion KxBubble::targetMotion() const {
    Motion m;
    m.left = kxBubbleMarginLeft(f_.mine, f_.besideAvatar);
    m.right = kxBubbleMarginRight(f_.mine);
    m.color = f_.mine ? Kx::ownBubble(this) : Kx::otherBubble(this);
    return m;
}

KxBubble::Motion KxBubble::motionNow() const {
    // Easing is applied here, to the linear progress, and so affects margins and colour alike.
    const double t = KxCurve::easeOut(std::clamp(motion_->value(), 0.0, 1.0));
    // At rest the values come straight from the fields and the palette.
    if (t >= 1) return targetMotion();
    // Linear between the ends: from 10 to 50 at t = 0.25 gives 20.
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    Motion m;
    m.left = mix(from_.left, target_.left);
    m.right = mix(from_.right, target_.right);
    m.color = QColor::fromRgbF(float(mix(from_.color.redF(), target_.color.redF())), float(mix(from_.color.greenF(), target_.color.greenF())),
                               float(mix(from_.color.blueF(), target_.color.blueF())), float(mix(from_.color.alphaF(), target_.color.alphaF())));
    return m;
}

// Equal ends start nothing. Otherwise the ends are stored before the progress goes back to 0,
// because motionNow() mixes them as soon as it is below 1.
void KxBubble::startMotion(const Motion& from, const Motion& to) {
    if (from.left == to.left && from.right == to.right && from.color == to.color) return;
    from_ = from;
    target_ = to;
    motion_->setValue(0);
    motion_->forward(kBubbleMotionMs);
}

// Remembers what it hands to the box, which the theme handler later uses as the old theme's
// colour.
QColor KxBubble::boxColor() const {
    shownColor_ = motionNow().color;
    return shownColor_;
}

void KxBubble::setFields(Fields f) {
    // Has to be taken before the fields are replaced: at rest the margins and colour are computed
    // from f_. A motion under way continues from its present state.
    const Motion from = motionNow();
    f_ = std::move(f);
    // The contents follow at once; margins and colour move over to their new values.
    // A swipe wrapper owns the row it adopted: deleting it takes the row along.
    if (swipe_) delete swipe_;
    else delete row_;
    // build() creates the swipe wrapper, sender and quote parts just when the fields ask for them,
    // so an old pointer left here would reach place() after its widget was deleted.
    swipe_ = nullptr;
    row_ = nullptr;
    box_ = nullptr;
    body_ = nullptr;
    sender_ = nullptr;
    quoteLine_ = nullptr;
    quoteBox_ = nullptr;
    build();
    startMotion(from, targetMotion());
    // Children added to a parent that is already visible stay hidden until shown; showing the
    // outermost one brings its contents along.
    if (swipe_) swipe_->show();
    else row_->show();
    // The new contents may need another height, which the layout has to learn. If the size stays
    // the same no resize event follows, so the children are placed here directly.
    updateGeometry();
    place();
}

QList<KxSpan> KxBubble::bodySpans() const {
    return KxBubblePainter::bodySpans(f_, Kx::darkOf(this));
}

void KxBubble::build() {
    // Starts without a parent, because its parent is either the swipe wrapper or the bubble
    // itself, depending on whether replying is possible.
    row_ = new QWidget;
    if (f_.onReply) {
        swipe_ = new KxSwipeReply(row_, f_.onReply, this);
    } else {
        row_->setParent(this);
    }
    box_ = new BubbleBox([this] { return boxColor(); }, row_);
    if (!f_.sender.isEmpty()) sender_ = new SenderLine(f_.sender, kxSenderColor(f_.mine), f_.role, f_.onSender, box_);
    // A title alone gives the plain line and any quoted text gives the box, so the two never exist
    // together.
    if (!f_.quoteTitle.isEmpty() && f_.quoteText.isEmpty()) quoteLine_ = new QuoteLine(f_.quoteTitle, box_);
    if (!f_.quoteText.isEmpty()) quoteBox_ = new QuoteBox(f_.quoteTitle, f_.quoteText, f_.onQuoteTap, box_);
    body_ = new StampedText(box_);
    body_->setObjectName(QStringLiteral("kxBubbleBody"));
    // The time row becomes the stamp of the body text, which is why place() does not position it.
    meta_ = new KxMetaRow({f_.time, f_.views, f_.edited, f_.mine, f_.ticks, f_.status, f_.onRetry});
    body_->setText(bodySpans(), bodyFormat(this), KxBubbleMetrics::bodyLine);
    body_->setStamp(meta_);
}

// Height, box rectangle and child placement all use this, so they agree for a given width. It
// takes the margins of the moment, so results can change while a motion runs. The body is passed
// as a function because the width left for it depends on the rest of the geometry.
KxBubbleGeometry KxBubble::geometryFor(int width) const {
    const Motion m = motionNow();
    KxBubbleShape shape;
    shape.left = m.left;
    shape.right = m.right;
    shape.mine = f_.mine;
    if (sender_) shape.sender = sender_->sizeHint();
    shape.quoteTitle = f_.quoteTitle;
    shape.quoteText = f_.quoteText;
    shape.body = [this](qreal w) { return body_->arrangementFor(w); };
    return kxBubbleGeometry(shape, width);
}

int KxBubble::heightForWidth(int w) const { return int(std::ceil(geometryFor(w).height)); }

QSize KxBubble::sizeHint() const {
    // Room for the widest bubble with the margins of an own message.
    const int w = int(KxBubbleMetrics::maxWidth + kxBubbleMarginLeft(true, false) + kxBubbleMarginRight(true));
    return QSize(w, heightForWidth(w));
}

QRect KxBubble::boxRect() const { return geometryFor(width()).box.toAlignedRect(); }

void KxBubble::resizeEvent(QResizeEvent*) { place(); }

void KxBubble::place() {
    // A rebuild leaves these null for a moment, and there is nothing to place then.
    if (!row_ || !body_) return;
    const KxBubbleGeometry g = geometryFor(width());
    if (swipe_) swipe_->setGeometry(rect());
    // Keeps the current swipe offset, so a resize or motion step during a swipe does not throw the
    // row back to its start.
    row_->setGeometry(swipe_ ? QRect(int(swipe_->offset()), 0, width(), height()) : rect());
    // The geometry is in row coordinates but the parts are children of the box. With the box at
    // (60, 4), a body at (72, 10) goes to (12, 6).
    const QPointF inBox = -g.box.topLeft();
    box_->setGeometry(g.box.toAlignedRect());
    if (sender_) sender_->setGeometry(g.sender.translated(inBox).toAlignedRect());
    if (quoteLine_) quoteLine_->setGeometry(g.quoteLine.translated(inBox).toAlignedRect());
    if (quoteBox_) quoteBox_->setGeometry(g.quote.translated(inBox).toAlignedRect());
    body_->setGeometry(g.body.translated(inBox).toAlignedRect());
}

// ---- wallpaper ----------------------------------------------------------------------------------

KxWallpaper::KxWallpaper(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("kxWallpaper"));
    if (child_) child_->setParent(this);
}

QList<QPointF> KxWallpaper::dotCentres(QSize area) {
    QList<QPointF> out;
    for (qreal y = kDotFirstRow; y < area.height(); y += kDotRowStep) {
        // y = 18 gives row 0 and y = 46 gives row 1, so dots start at x = 8 in the first row and
        // at x = 22 in the second.
        const int row = int(std::floor(y / kDotRowStep));
        for (qreal x = row % 2 == 0 ? kDotEvenStart : kDotOddStart; x < area.width(); x += kDotColStep) out << QPointF(x, y);
    }
    return out;
}

namespace {

// Works in logical units; the caller scales the painter to device pixels beforehand.
void drawDots(QPainter& p, QSize logical) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::wallpaperDots());
    for (const QPointF& c : KxWallpaper::dotCentres(logical)) p.drawEllipse(c, kDotRadius, kDotRadius);
}

} // namespace

namespace {

// How many periods of `period` device pixels make a whole number of pixels (0 when none up to
// ten does): a fractional scale such as the desk's default 1.05 repeats whole every five periods.
int wholeRepeat(qreal period) {
    // A column step of 44 at scale 1.05 is 46.2 pixels; five of them make 231. The tolerance
    // absorbs floating-point error.
    for (int n = 1; n <= 10; ++n)
        if (std::abs(period * n - std::round(period * n)) < 1e-6) return n;
    return 0;
}

// Widgets paint at their screen's scale rounded down to a 65536th (1.05 paints at 1.0499878):
// such a scale is tiled as the hundredth it stands for, which moves no dot by a visible amount.
qreal tileScale(qreal dpr) {
    // 1.0499878 becomes 104.99878, within 0.01 of 105, and is taken as 1.05. A scale of 4/3 is a
    // third away from 133 and stays as it is.
    const qreal hundredths = std::round(dpr * 100);
    return std::abs(dpr * 100 - hundredths) < 0.01 ? hundredths / 100 : dpr;
}

// The periods across and down in the tile of the repeating dots at a scale; invalid when no tile
// is small enough to keep.
QSize wallpaperTileRepeats(qreal dpr) {
    dpr = tileScale(dpr);
    const int across = wholeRepeat(kDotColStep * dpr);
    // Two row steps make one period, since every other row is shifted. At 1.05 that is 58.8
    // pixels, whole after five periods at 294.
    const int down = wholeRepeat(2 * kDotRowStep * dpr);
    if (across == 0 || down == 0) return {};
    const QSize pixels(qRound(across * kDotColStep * dpr), qRound(down * 2 * kDotRowStep * dpr));
    // At most 262144 pixels, which is one mebibyte at four bytes each. The 231 x 294 tile of scale
    // 1.05 has 67914.
    if (qint64(pixels.width()) * pixels.height() > 256 * 1024) return {};
    return {across, down};
}

} // namespace

void KxWallpaper::paint(QPainter& p, const QRect& exposed, QSize area, qreal dpr, QColor paper) {
    // The staggered grid repeats every column step across and every two row steps down. A block
    // of whole periods that spans a whole number of device pixels is drawn once and repeated over
    // what is exposed (the same pixels: each copy is the dots moved by whole pixels), and only that
    // block is kept: a window-sized picture held two megabytes for the life of the window, and
    // drawing every dot of a window-sized area with antialiasing took most of a chat's first frame.
    static_assert(kDotFirstRow < kDotRowStep && kDotOddStart < kDotColStep, "one period holds one dot of each row");
    const QSize repeats = wallpaperTileRepeats(dpr);
    if (!repeats.isValid()) {
        p.drawPixmap(0, 0, pattern(area, dpr, paper));
        return;
    }
    const qreal scale = tileScale(dpr);
    // At scale 1.05 the block is 5 x 44 = 220 by 5 x 56 = 280 logical units, or 231 x 294 device
    // pixels.
    const QSize logical(int(repeats.width() * kDotColStep), int(repeats.height() * 2 * kDotRowStep));
    const QSize whole = (QSizeF(logical) * scale).toSize();
    // The area is not part of the key, so wallpapers of different sizes share a tile as long as
    // scale and paper colour match.
    const QString key = QStringLiteral("kxWallpaperTile@%1:%2").arg(scale).arg(paper.rgba(), 0, 16);
    QPixmap tile;
    if (!QPixmapCache::find(key, &tile)) {
        QImage img(whole, QImage::Format_ARGB32_Premultiplied);
        img.fill(paper);
        {
            // The inner block ends this painter before the image is moved into the pixmap.
            QPainter tp(&img);
            tp.scale(scale, scale);
            // No dot touches the edge of the block, so none is cut where two copies meet.
            drawDots(tp, logical);
        }
        tile = QPixmap::fromImage(std::move(img));
        QPixmapCache::insert(key, tile);
    }
    // In device pixels, so that each copy lands on whole pixels at any scale.
    const QRect target = QRect(QPoint(0, 0), area).intersected(exposed);
    if (target.isEmpty()) return;
    // QRect's bottom right is the last pixel inside, so one is added to get the outer edge before
    // scaling.
    const QRect device((QPointF(target.topLeft()) * dpr).toPoint(), (QPointF(target.bottomRight() + QPoint(1, 1)) * dpr).toPoint());
    p.save();
    // Replaces the painter's transform until restore(), cancelling the device pixel ratio so that
    // one unit is one device pixel.
    p.setWorldTransform(QTransform::fromScale(1 / dpr, 1 / dpr));
    // The offset ties the dots to the wallpaper's origin, not to the exposed part: at left = 500
    // with a 231 wide tile it is 38. Without it partial repaints would shift the pattern.
    p.drawTiledPixmap(device, tile, QPoint(device.left() % whole.width(), device.top() % whole.height()));
    p.restore();
}

QPixmap KxWallpaper::pattern(QSize area, qreal dpr, QColor paper) {
    const QSize pixels = (QSizeF(area) * dpr).toSize();
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(paper);
    // paint() calls back into this function just when no tile fits, so this test keeps the two
    // from calling each other without end.
    if (wallpaperTileRepeats(dpr).isValid()) {
        // Set before painting, because paint() expects logical coordinates and cancels this ratio
        // itself.
        img.setDevicePixelRatio(dpr);
        QPainter p(&img);
        paint(p, QRect(QPoint(0, 0), area), area, dpr, paper);
        p.end();
        return QPixmap::fromImage(std::move(img));
    }
    // Drawn dot by dot, once per size, scale and colour, and shared by every view of that size.
    const QString key = QStringLiteral("kxWallpaper:%1x%2@%3:%4").arg(pixels.width()).arg(pixels.height()).arg(dpr).arg(paper.rgba(), 0, 16);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm)) return pm;
    {
        QPainter p(&img);
        p.scale(dpr, dpr);
        drawDots(p, area);
    }
    // Set after drawing, since the painter above was scaled by hand; setting it earlier would
    // scale the dots twice.
    img.setDevicePixelRatio(dpr);
    pm = QPixmap::fromImage(std::move(img));
    QPixmapCache::insert(key, pm);
    return pm;
}

void KxWallpaper::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
}

void KxWallpaper::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    // Passing the exposed rectangle keeps small repaints, such as those behind a moving bubble,
    // from tiling the whole window.
    paint(p, e->rect(), size(), devicePixelRatioF(), Kx::wallpaper(this));
}

} // namespace qz
