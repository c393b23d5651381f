#include "kx_style_views.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QTimer>
#include <cmath>

#include "clock.h"
#include "kx_style.h"
#include "kx_style_gestures.h"
#include "base/l10n.h"
#include "stamped_text.h"

namespace qz {

namespace {

// ---- bubble metrics ----
constexpr qint64 kBubbleMotionMs = 220;
constexpr int kBubbleMaxWidth = 480;
constexpr qreal kBubbleRadius = 12;
constexpr int kBubbleMarginV = 2;
constexpr int kBubbleMarginBesideAvatar = 4;
constexpr int kBubbleMarginNear = 12;
constexpr int kBubbleMarginFar = 56;
constexpr int kBubblePadH = 10;
constexpr int kBubblePadTop = 6;
constexpr int kBubblePadBottom = 6;
constexpr int kSenderGap = 2;
constexpr int kQuoteLineGap = 2;
constexpr int kQuoteGap = 4;
constexpr qreal kBodyPx = 15.5;
constexpr qreal kBodyLine = 1.25;
constexpr int kMentionWeight = 500;
constexpr QRgb kBodyDark = 0xFFFFFFFF;
constexpr QRgb kBodyLight = 0xFF222222;
constexpr QRgb kSenderOwn = 0xFF7EB6F6;
constexpr QRgb kSenderOther = 0xFF5EB5F7;
constexpr qreal kLinkUnderlineAlpha = 0.5;

// ---- quote ----
constexpr qreal kQuoteRadius = 8;
constexpr qreal kQuoteBar = 3;
constexpr int kQuotePadLeft = 8;
constexpr int kQuotePadRight = 8;
constexpr int kQuotePadV = 4;
constexpr qreal kQuotePx = 13;
constexpr int kQuoteTitleWeight = 600;
constexpr int kQuoteFillDarkAlpha = 0x33;
constexpr int kQuoteFillLightAlpha = 0x14;
constexpr QRgb kQuoteTextDark = 0xFFD2D8DE;
constexpr QRgb kQuoteTextLight = 0xFF707579;
constexpr int kQuoteMaxLines = 2;

// ---- meta row ----
constexpr qreal kMetaPx = 11;
constexpr int kEditedGap = 4;
constexpr int kSpinnerGap = 4;
constexpr qreal kSpinnerSize = 12;
constexpr qreal kSpinnerStroke = 1.6;
constexpr int kStateGap = 2;
constexpr qreal kStateIcon = 16;
constexpr QRgb kReadTicks = 0xFF5EB5F7;
constexpr qreal kOwnMetaAlpha = 0.7;
constexpr int kSpinnerFrameMs = 50;
constexpr int kSpinnerTurnMs = 1000;

// ---- views count ----
constexpr qreal kEyeIcon = 13;
constexpr int kEyeGap = 2;
constexpr int kViewsAfter = 6;

// ---- sender line and role tag ----
constexpr qreal kSenderPx = 13;
constexpr int kSenderWeight = 600;
constexpr int kRoleMinGap = 10;
constexpr qreal kRolePx = 11.5;
constexpr int kRoleWeight = 500;
constexpr qreal kRoleLine = 1.3;
constexpr qreal kRoleRadius = 8;
constexpr int kRolePadH = 6;
constexpr qreal kRoleFillAlpha = 0.16;
constexpr QRgb kOwnerDark = 0xFFB794F6;
constexpr QRgb kOwnerLight = 0xFF8E59E0;
constexpr QRgb kAdminDark = 0xFF5FC77B;
constexpr QRgb kAdminLight = 0xFF2E9E5B;

// ---- auto-delete badge ----
constexpr int kBadgeHeight = 20;
constexpr int kBadgeHeightLarge = 22;
constexpr qreal kBadgeBorder = 1.2;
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
constexpr qreal kMutedSmallBelowRadius = 18;
constexpr qreal kMutedBorder = 1.4;
constexpr qreal kMutedGlyphScale = 0.62;
constexpr qreal kMutedOverlap = 1;

// ---- wallpaper ----
constexpr qreal kDotRadius = 1.4;
constexpr qreal kDotFirstRow = 18;
constexpr qreal kDotRowStep = 28;
constexpr qreal kDotEvenStart = 8;
constexpr qreal kDotOddStart = 22;
constexpr qreal kDotColStep = 44;

QTextCharFormat formatOf(const QFont& f, const QColor& c) {
    QTextCharFormat t;
    t.setFont(f);
    t.setForeground(c);
    return t;
}

KxAvatarLoader& avatarLoader() {
    static KxAvatarLoader loader;
    return loader;
}

void runSafely(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (...) {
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
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

KxRichLabel::~KxRichLabel() = default;

QString KxRichLabel::text() const { return kxPlainText(spans_); }

KxTextLayout& KxRichLabel::layout() const {
    // The colour comes from the painter's pen at paint time, so a theme change needs no new layout.
    if (!layout_) layout_ = std::make_unique<KxTextLayout>(spans_, base_, lineHeight_);
    return *layout_;
}

QString KxRichLabel::elidedAt(int width) const {
    if (const auto it = elided_.constFind(width); it != elided_.constEnd()) return *it;
    // Lines of plain text, the last one allowed ending in an ellipsis when the text goes on.
    const QString t = text();
    const QFont font = base_.font();
    QTextLayout l(t, font);
    QTextOption opt;
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    l.setTextOption(opt);
    l.beginLayout();
    QStringList lines;
    for (;;) {
        QTextLine line = l.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1, width));
        if (lines.size() == maxLines_ - 1) {
            const QString rest = t.mid(line.textStart()).simplified();
            lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, std::max(1, width));
            break;
        }
        lines << t.mid(line.textStart(), line.textLength()).trimmed();
    }
    l.endLayout();
    const QString out = lines.join(u'\n');
    if (elided_.size() > 8) elided_.clear();
    elided_.insert(width, out);
    return out;
}

int KxRichLabel::heightForWidth(int w) const {
    if (maxLines_ > 0) {
        const int n = std::max<qsizetype>(1, elidedAt(w).count(u'\n') + 1);
        const qreal lh = lineHeight_ > 0 ? lineHeight_ * Kx::pixelSizeOf(base_.font()) : QFontMetricsF(base_.font()).height();
        return int(std::ceil(n * lh));
    }
    return int(std::ceil(layout().measure(w).height));
}

int KxRichLabel::naturalWidth(int maxWidth) const {
    return int(std::ceil(layout().measure(maxWidth <= 0 ? kUnbounded : qreal(maxWidth)).contentWidth));
}

QSize KxRichLabel::sizeHint() const {
    const int w = naturalWidth(-1);
    return QSize(w, heightForWidth(std::max(1, w)));
}

QSize KxRichLabel::minimumSizeHint() const { return QSize(0, heightForWidth(std::max(1, sizeHint().width()))); }

QString KxRichLabel::selectionSource() const {
    // Elided labels show only part of their text; they take no part in a selection.
    return maxLines_ > 0 ? QString() : text();
}

int KxRichLabel::selectionCursorAt(QPointF local) const {
    if (maxLines_ > 0) return 0;
    layout().layout(width());
    return layout().cursorAt(local);
}

void KxRichLabel::setSelectionRange(int start, int end) {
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
        qreal y = (lh - fm.height()) / 2 + fm.ascent();
        for (const QString& line : elidedAt(width()).split(u'\n')) {
            p.drawText(QPointF(0, y), line);
            y += lh;
        }
        return;
    }
    layout().layout(width());
    QList<QTextLayout::FormatRange> selection;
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

bool RoleTag::isOwner() const { return label_ == L(QStringLiteral("群主")); }

QColor RoleTag::color() const {
    const bool dark = Kx::darkOf(this);
    if (isOwner()) return QColor::fromRgba(dark ? kOwnerDark : kOwnerLight);
    return QColor::fromRgba(dark ? kAdminDark : kAdminLight);
}

QSize RoleTag::sizeHint() const {
    const QFontMetrics fm(Kx::font(kRolePx, kRoleWeight));
    return QSize(fm.horizontalAdvance(L(label_)) + 2 * kRolePadH, int(std::ceil(kRolePx * kRoleLine)) + 2);
}

void RoleTag::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color();
    fill.setAlphaF(kRoleFillAlpha);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), kRoleRadius, kRoleRadius);
    p.setPen(color());
    p.setFont(Kx::font(kRolePx, kRoleWeight));
    p.drawText(rect(), Qt::AlignCenter, L(label_));
}

SenderLine::SenderLine(const QString& name, const QColor& color, const QString& role, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), name_(name), color_(color), onTap_(std::move(onTap)) {
    if (!role.isEmpty()) tag_ = new RoleTag(role, this);
    if (onTap_) setCursor(Qt::PointingHandCursor);
}

QColor SenderLine::shownColor() const { return isDeletedName(name_) ? Kx::deletedGrey() : color_; }

QSize SenderLine::sizeHint() const {
    const QFontMetrics fm(Kx::font(kSenderPx, kSenderWeight));
    int w = fm.horizontalAdvance(name_);
    int h = fm.height();
    if (tag_) {
        w += kRoleMinGap + tag_->sizeHint().width();
        h = std::max(h, tag_->sizeHint().height());
    }
    return QSize(w, h);
}

QSize SenderLine::minimumSizeHint() const { return QSize(tag_ ? tag_->sizeHint().width() + kRoleMinGap : 0, sizeHint().height()); }

QRect SenderLine::nameRect() const {
    if (!tag_) return rect();
    return QRect(0, 0, std::max(0, width() - tag_->width() - kRoleMinGap), height());
}

void SenderLine::resizeEvent(QResizeEvent*) {
    if (!tag_) return;
    const QSize s = tag_->sizeHint();
    tag_->setGeometry(width() - s.width(), (height() - s.height()) / 2, s.width(), s.height());
}

void SenderLine::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFont f = Kx::font(kSenderPx, kSenderWeight);
    p.setFont(f);
    p.setPen(shownColor());
    const QRect r = nameRect();
    p.drawText(r, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(name_, Qt::ElideRight, r.width()));
}

void SenderLine::mousePressEvent(QMouseEvent* e) {
    pressed_ = onTap_ && e->button() == Qt::LeftButton && nameRect().contains(e->position().toPoint());
    if (pressed_) e->accept();
    else e->ignore();
}

void SenderLine::mouseReleaseEvent(QMouseEvent* e) {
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
    const QFontMetrics fm(Kx::font(kMetaPx));
    return QSize(int(kEyeIcon) + kEyeGap + fm.horizontalAdvance(label_) + kViewsAfter, std::max(int(kEyeIcon), fm.height()));
}

void KxViews::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    kxPaintIcon(p, kxIcon(KxGlyph::Eye), QRectF(0, (height() - kEyeIcon) / 2, kEyeIcon, kEyeIcon), color_);
    p.setPen(color_);
    p.setFont(Kx::font(kMetaPx));
    p.drawText(QRect(int(kEyeIcon) + kEyeGap, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

AutoDeleteBadge::AutoDeleteBadge(int days, bool large, QWidget* parent) : QWidget(parent), days_(days), large_(large) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!mark().isEmpty()) setToolTip(L(QStringLiteral("%s后自动清理"), autoDeletePhrase(days_)));
}

QString AutoDeleteBadge::mark() const { return autoDeleteMark(days_); }

QSize AutoDeleteBadge::sizeHint() const {
    const QString m = mark();
    if (m.isEmpty()) return QSize(0, 0);
    const int h = large_ ? kBadgeHeightLarge : kBadgeHeight;
    const bool shortMark = m.size() <= 2;
    const QFontMetrics fm(Kx::font(shortMark ? kBadgeShortPx : kBadgeLongPx, kBadgeWeight));
    const int w = fm.horizontalAdvance(m) + 2 * (shortMark ? kBadgeShortPad : kBadgeLongPad) + int(2 * kBadgeBorder);
    return QSize(std::max(h, w), h);
}

void AutoDeleteBadge::paintEvent(QPaintEvent*) {
    const QString m = mark();
    if (m.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink = QColor::fromRgba(KxRgb::darkInk);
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
    const qreal x = 2 * radius * devicePixelRatio;
    if (x <= 128) return 128;
    if (x <= 256) return 256;
    return 512;
}

void setKxAvatarLoader(KxAvatarLoader loader) { avatarLoader() = std::move(loader); }

KxAvatar::KxAvatar(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

bool KxAvatar::deleted() const { return isDeletedName(f_.name); }

QColor KxAvatar::background() const {
    if (deleted()) return Kx::deletedGrey();
    return f_.color.value_or(Kx::avatarColor(f_.name));
}

bool KxAvatar::showsInitial() const { return !deleted() && !f_.faceURL.trimmed().startsWith(QLatin1String("http")); }

QSize KxAvatar::sizeHint() const {
    const int d = int(std::ceil(2 * f_.radius));
    // The muted badge reaches one pixel past the circle.
    const int extra = (f_.muted && !deleted()) ? int(kMutedOverlap) : 0;
    return QSize(d + extra, d + extra);
}

void KxAvatar::showEvent(QShowEvent*) { load(); }

void KxAvatar::load() {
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
    }
}

void KxAvatar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const qreal r = f_.radius;
    const QRectF circle(0, 0, 2 * r, 2 * r);
    p.setPen(Qt::NoPen);
    p.setBrush(background());
    p.drawEllipse(circle);
    if (deleted()) {
        const qreal g = kBlockedScale * r;
        kxPaintIcon(p, kxIcon(KxGlyph::Blocked), QRectF(r - g / 2, r - g / 2, g, g), Qt::white);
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
        const QRectF badge(2 * r + kMutedOverlap - b, 2 * r + kMutedOverlap - b, b, b);
        p.setPen(QPen(Kx::surface(this), kMutedBorder));
        p.setBrush(Kx::danger());
        p.drawEllipse(badge.adjusted(kMutedBorder / 2, kMutedBorder / 2, -kMutedBorder / 2, -kMutedBorder / 2));
        const qreal g = kMutedGlyphScale * b;
        kxPaintIcon(p, kxIcon(KxGlyph::SoundOff), QRectF(badge.center() - QPointF(g / 2, g / 2), QSizeF(g, g)), Qt::white);
    }
}

// ---- meta row -----------------------------------------------------------------------------------

KxMetaRow::KxMetaRow(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("kxMetaRow"));
    if (f_.status == u"pending") {
        // The spinner's pace does not matter to any logic, so a plain timer drives it.
        spin_ = new QTimer(this);
        spin_->setInterval(kSpinnerFrameMs);
        connect(spin_, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        spin_->start();
    }
    if (stateMark() == u"error" && f_.onRetry) setCursor(Qt::PointingHandCursor);
}

QColor KxMetaRow::metaColor() const {
    if (f_.mine && Kx::darkOf(this)) {
        QColor c = Qt::white;
        c.setAlphaF(kOwnMetaAlpha);
        return c;
    }
    return Kx::quietGrey();
}

QString KxMetaRow::stateMark() const {
    if (f_.status == u"pending") return QStringLiteral("spinner");
    if (f_.status == u"failed") return QStringLiteral("error");
    if (f_.mine && f_.ticks >= 2) return QStringLiteral("ticks");
    if (f_.mine && f_.ticks == 1) return QStringLiteral("tick");
    return {};
}

namespace {
struct MetaParts {
    QRectF views, edited, time, state;
    QSizeF size;
};

MetaParts metaParts(const QString& views, bool edited, const QString& time, const QString& state) {
    MetaParts m;
    const QFontMetricsF fm(Kx::font(kMetaPx));
    qreal x = 0;
    const qreal h = std::max(fm.height(), kStateIcon);
    if (!views.isEmpty()) {
        const qreal w = kEyeIcon + kEyeGap + fm.horizontalAdvance(views) + kViewsAfter;
        m.views = QRectF(x, 0, w, h);
        x += w;
    }
    if (edited) {
        const qreal w = fm.horizontalAdvance(L(QStringLiteral("已编辑")));
        m.edited = QRectF(x, 0, w, h);
        x += w + kEditedGap;
    }
    const qreal tw = fm.horizontalAdvance(time);
    m.time = QRectF(x, 0, tw, h);
    x += tw;
    if (state == u"spinner") {
        x += kSpinnerGap;
        m.state = QRectF(x, (h - kSpinnerSize) / 2, kSpinnerSize, kSpinnerSize);
        x += kSpinnerSize;
    } else if (!state.isEmpty()) {
        x += kStateGap;
        m.state = QRectF(x, (h - kStateIcon) / 2, kStateIcon, kStateIcon);
        x += kStateIcon;
    }
    m.size = QSizeF(std::ceil(x), std::ceil(h));
    return m;
}
} // namespace

QSize KxMetaRow::sizeHint() const { return metaParts(f_.views, f_.edited, f_.time, stateMark()).size.toSize(); }

QRect KxMetaRow::stateRect() const { return metaParts(f_.views, f_.edited, f_.time, stateMark()).state.toAlignedRect(); }

void KxMetaRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MetaParts m = metaParts(f_.views, f_.edited, f_.time, stateMark());
    const QColor c = metaColor();
    p.setFont(Kx::font(kMetaPx));
    if (!m.views.isEmpty()) {
        kxPaintIcon(p, kxIcon(KxGlyph::Eye), QRectF(m.views.left(), (m.views.height() - kEyeIcon) / 2, kEyeIcon, kEyeIcon), c);
        p.setPen(c);
        p.drawText(m.views.adjusted(kEyeIcon + kEyeGap, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, f_.views);
    }
    p.setPen(c);
    if (!m.edited.isEmpty()) p.drawText(m.edited, Qt::AlignVCenter | Qt::AlignLeft, L(QStringLiteral("已编辑")));
    p.drawText(m.time, Qt::AlignVCenter | Qt::AlignLeft, f_.time);
    const QString state = stateMark();
    if (state == u"spinner") {
        const int angle = int((Clock::monotonic() % kSpinnerTurnMs) * 360 / kSpinnerTurnMs);
        p.setPen(QPen(c, kSpinnerStroke, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        const QRectF r = m.state.adjusted(kSpinnerStroke / 2, kSpinnerStroke / 2, -kSpinnerStroke / 2, -kSpinnerStroke / 2);
        p.drawArc(r, -angle * 16, 270 * 16);
    } else if (state == u"error") {
        kxPaintIcon(p, kxIcon(KxGlyph::Error), m.state, Kx::danger());
    } else if (state == u"tick") {
        kxPaintIcon(p, kxIcon(KxGlyph::Tick), m.state, c);
    } else if (state == u"ticks") {
        kxPaintIcon(p, kxIcon(KxGlyph::DoubleTick), m.state, QColor::fromRgba(kReadTicks));
    }
}

void KxMetaRow::mousePressEvent(QMouseEvent* e) {
    pressedRetry_ = e->button() == Qt::LeftButton && stateMark() == u"error" && f_.onRetry &&
                    stateRect().contains(e->position().toPoint());
    if (pressedRetry_) e->accept();
    else e->ignore();
}

void KxMetaRow::mouseReleaseEvent(QMouseEvent* e) {
    const bool was = pressedRetry_;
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
    BubbleBox(std::function<QColor()> color, QWidget* parent) : QWidget(parent), color_(std::move(color)) {
        setObjectName(QStringLiteral("kxBubbleBox"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(color_());
        p.drawRoundedRect(QRectF(rect()), kBubbleRadius, kBubbleRadius);
    }

private:
    std::function<QColor()> color_;
};

// The quote box: an accent bar, a faint fill, the title and up to two lines of the quoted text.
class QuoteBox : public QWidget {
public:
    QuoteBox(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("kxQuoteBox"));
        if (onTap_) setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), kQuoteRadius, kQuoteRadius);
        p.setClipPath(clip);
        QColor fill = Qt::black;
        fill.setAlpha(Kx::darkOf(this) ? kQuoteFillDarkAlpha : kQuoteFillLightAlpha);
        p.fillRect(rect(), fill);
        p.fillRect(QRectF(0, 0, kQuoteBar, height()), Kx::accent());
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = onTap_ && e->button() == Qt::LeftButton;
        if (pressed_) e->accept();
        else e->ignore();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const bool was = pressed_;
        pressed_ = false;
        if (!was) {
            e->ignore();
            return;
        }
        if (rect().contains(e->position().toPoint())) runSafely(onTap_);
    }

private:
    std::function<void()> onTap_;
    bool pressed_ = false;
};

QColor bodyColor(const QWidget* w) { return QColor::fromRgba(Kx::darkOf(w) ? kBodyDark : kBodyLight); }
QColor quoteTextColor(const QWidget* w) { return QColor::fromRgba(Kx::darkOf(w) ? kQuoteTextDark : kQuoteTextLight); }

} // namespace

KxBubble::KxBubble(Fields f, QWidget* parent) : QWidget(parent), f_(std::move(f)) {
    setObjectName(QStringLiteral("kxBubble"));
    QSizePolicy sp(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    motion_ = new KxTween(this);
    motion_->setValue(1);
    build();
    connect(motion_, &KxTween::tick, this, [this] {
        place();
        if (box_) box_->update();
    });
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] {
        // From the colour on show in the old theme to the new one.
        Motion from = motionNow();
        if (shownColor_.isValid()) from.color = shownColor_;
        body_->setText(bodySpans(), formatOf(Kx::font(kBodyPx), bodyColor(this)), kBodyLine);
        startMotion(from, targetMotion());
        update();
    });
}

KxBubble::Motion KxBubble::targetMotion() const {
    Motion m;
    m.left = f_.besideAvatar ? kBubbleMarginBesideAvatar : (f_.mine ? kBubbleMarginFar : kBubbleMarginNear);
    m.right = f_.mine ? kBubbleMarginNear : kBubbleMarginFar;
    m.color = f_.mine ? Kx::ownBubble(this) : Kx::otherBubble(this);
    return m;
}

KxBubble::Motion KxBubble::motionNow() const {
    const double t = KxCurve::easeOut(std::clamp(motion_->value(), 0.0, 1.0));
    // At rest the values come straight from the fields and the palette.
    if (t >= 1) return targetMotion();
    const auto mix = [t](qreal a, qreal b) { return a + (b - a) * t; };
    Motion m;
    m.left = mix(from_.left, target_.left);
    m.right = mix(from_.right, target_.right);
    m.color = QColor::fromRgbF(float(mix(from_.color.redF(), target_.color.redF())), float(mix(from_.color.greenF(), target_.color.greenF())),
                               float(mix(from_.color.blueF(), target_.color.blueF())), float(mix(from_.color.alphaF(), target_.color.alphaF())));
    return m;
}

void KxBubble::startMotion(const Motion& from, const Motion& to) {
    if (from.left == to.left && from.right == to.right && from.color == to.color) return;
    from_ = from;
    target_ = to;
    motion_->setValue(0);
    motion_->forward(kBubbleMotionMs);
}

QColor KxBubble::boxColor() const {
    shownColor_ = motionNow().color;
    return shownColor_;
}

void KxBubble::setFields(Fields f) {
    const Motion from = motionNow();
    f_ = std::move(f);
    // The contents follow at once; margins and colour move over to their new values.
    delete swipe_;
    swipe_ = nullptr;
    delete row_;
    row_ = nullptr;
    box_ = nullptr;
    body_ = nullptr;
    sender_ = nullptr;
    quoteLine_ = nullptr;
    quoteBox_ = nullptr;
    quoteTitle_ = nullptr;
    quoteText_ = nullptr;
    build();
    startMotion(from, targetMotion());
    if (swipe_) swipe_->show();
    else row_->show();
    updateGeometry();
    place();
}

QList<KxSpan> KxBubble::bodySpans() const {
    const QTextCharFormat style = formatOf(Kx::font(kBodyPx), bodyColor(this));
    QTextCharFormat mention = style;
    mention.setForeground(mentionColor(this, f_.mine));
    mention.setFontWeight(kMentionWeight);
    const QList<KxSpan> spans = mentionSpans(f_.text, f_.mentionRanges, style, mention, f_.mentionIds, f_.onMention);
    const QColor link = linkColor(this, f_.mine);
    return linkSpans(spans, [link](const QTextCharFormat& own) {
        QTextCharFormat l = own;
        l.setForeground(link);
        l.setFontUnderline(true);
        QColor u = link;
        u.setAlphaF(kLinkUnderlineAlpha);
        l.setUnderlineColor(u);
        return l;
    });
}

void KxBubble::build() {
    row_ = new QWidget;
    if (f_.onReply) {
        swipe_ = new KxSwipeReply(row_, f_.onReply, this);
    } else {
        row_->setParent(this);
    }
    box_ = new BubbleBox([this] { return boxColor(); }, row_);
    if (!f_.sender.isEmpty()) {
        sender_ = new SenderLine(f_.sender, QColor::fromRgba(f_.mine ? kSenderOwn : kSenderOther), f_.role, f_.onSender, box_);
    }
    QTextCharFormat title = formatOf(Kx::font(kQuotePx, kQuoteTitleWeight), Kx::accent());
    if (!f_.quoteTitle.isEmpty() && f_.quoteText.isEmpty()) {
        quoteLine_ = new KxRichLabel({KxSpan::plain(f_.quoteTitle)}, title, 0, [](const QWidget*) { return Kx::accent(); }, 1, box_);
        quoteLine_->setObjectName(QStringLiteral("kxQuoteLine"));
    }
    if (!f_.quoteText.isEmpty()) {
        quoteBox_ = new QuoteBox(f_.onQuoteTap, box_);
        if (!f_.quoteTitle.isEmpty())
            quoteTitle_ = new KxRichLabel({KxSpan::plain(f_.quoteTitle)}, title, 0, [](const QWidget*) { return Kx::accent(); }, 1, quoteBox_);
        quoteText_ = new KxRichLabel({KxSpan::plain(f_.quoteText)}, formatOf(Kx::font(kQuotePx), QColor()), 0, quoteTextColor,
                                     kQuoteMaxLines, quoteBox_);
        // Taps on the quote's texts count as taps on the box.
        if (quoteTitle_) quoteTitle_->setAttribute(Qt::WA_TransparentForMouseEvents);
        quoteText_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    body_ = new StampedText(box_);
    body_->setObjectName(QStringLiteral("kxBubbleBody"));
    meta_ = new KxMetaRow({f_.time, f_.views, f_.edited, f_.mine, f_.ticks, f_.status, f_.onRetry});
    body_->setText(bodySpans(), formatOf(Kx::font(kBodyPx), bodyColor(this)), kBodyLine);
    body_->setStamp(meta_);
}

KxBubble::Geometry KxBubble::geometryFor(int width) const {
    Geometry g;
    const Motion m = motionNow();
    const int left = int(std::lround(m.left));
    const int right = int(std::lround(m.right));
    const int boxMax = std::max(0, std::min(kBubbleMaxWidth, width - left - right));
    const int innerMax = std::max(1, boxMax - 2 * kBubblePadH);
    // As wide as the widest line.
    int inner = body_->sizeForWidth(innerMax).width();
    if (sender_) inner = std::max(inner, std::min(innerMax, sender_->sizeHint().width()));
    if (quoteLine_) inner = std::max(inner, std::min(innerMax, quoteLine_->naturalWidth(innerMax)));
    if (quoteBox_) {
        const int pads = int(kQuoteBar) + kQuotePadLeft + kQuotePadRight;
        int q = quoteText_->naturalWidth(innerMax - pads);
        if (quoteTitle_) q = std::max(q, quoteTitle_->naturalWidth(innerMax - pads));
        inner = std::max(inner, std::min(innerMax, q + pads));
    }
    inner = std::min(inner, innerMax);
    int y = kBubblePadTop;
    if (sender_) {
        g.sender = QRect(kBubblePadH, y, inner, sender_->sizeHint().height());
        y += g.sender.height() + kSenderGap;
    }
    if (quoteLine_) {
        g.quoteLine = QRect(kBubblePadH, y, inner, quoteLine_->heightForWidth(inner));
        y += g.quoteLine.height() + kQuoteLineGap;
    }
    if (quoteBox_) {
        const int qInner = std::max(1, inner - int(kQuoteBar) - kQuotePadLeft - kQuotePadRight);
        int h = 2 * kQuotePadV + quoteText_->heightForWidth(qInner);
        if (quoteTitle_) h += quoteTitle_->heightForWidth(qInner);
        g.quote = QRect(kBubblePadH, y, inner, h);
        y += h + kQuoteGap;
    }
    g.body = QRect(kBubblePadH, y, inner, body_->sizeForWidth(inner).height());
    y += g.body.height() + kBubblePadBottom;
    const int boxW = inner + 2 * kBubblePadH;
    const int x = f_.mine ? width - right - boxW : left;
    g.box = QRect(x, kBubbleMarginV, boxW, y);
    g.height = y + 2 * kBubbleMarginV;
    return g;
}

int KxBubble::heightForWidth(int w) const { return geometryFor(w).height; }

QSize KxBubble::sizeHint() const {
    const int w = kBubbleMaxWidth + kBubbleMarginFar + kBubbleMarginNear;
    return QSize(w, heightForWidth(w));
}

QRect KxBubble::boxRect() const { return geometryFor(width()).box; }

void KxBubble::resizeEvent(QResizeEvent*) { place(); }

void KxBubble::place() {
    if (!row_ || !body_) return;
    const Geometry g = geometryFor(width());
    if (swipe_) swipe_->setGeometry(rect());
    row_->setGeometry(swipe_ ? QRect(int(swipe_->offset()), 0, width(), height()) : rect());
    box_->setGeometry(g.box);
    if (sender_) sender_->setGeometry(g.sender);
    if (quoteLine_) quoteLine_->setGeometry(g.quoteLine);
    if (quoteBox_) {
        quoteBox_->setGeometry(g.quote);
        const int qx = int(kQuoteBar) + kQuotePadLeft;
        const int qw = std::max(1, g.quote.width() - qx - kQuotePadRight);
        int y = kQuotePadV;
        if (quoteTitle_) {
            const int h = quoteTitle_->heightForWidth(qw);
            quoteTitle_->setGeometry(qx, y, qw, h);
            y += h;
        }
        quoteText_->setGeometry(qx, y, qw, quoteText_->heightForWidth(qw));
    }
    body_->setGeometry(g.body);
}

// ---- wallpaper ----------------------------------------------------------------------------------

KxWallpaper::KxWallpaper(QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
    setObjectName(QStringLiteral("kxWallpaper"));
    if (child_) child_->setParent(this);
}

QList<QPointF> KxWallpaper::dotCentres(QSize area) {
    QList<QPointF> out;
    for (qreal y = kDotFirstRow; y < area.height(); y += kDotRowStep) {
        const int row = int(std::floor(y / kDotRowStep));
        for (qreal x = row % 2 == 0 ? kDotEvenStart : kDotOddStart; x < area.width(); x += kDotColStep) out << QPointF(x, y);
    }
    return out;
}

void KxWallpaper::resizeEvent(QResizeEvent*) {
    if (child_) child_->setGeometry(rect());
    cache_ = QPixmap();
}

void KxWallpaper::paintEvent(QPaintEvent*) {
    const bool dark = Kx::darkOf(this);
    const qreal dpr = devicePixelRatioF();
    // The pattern is drawn again only for a new size or brightness.
    if (cache_.isNull() || cacheDark_ != dark || cache_.size() != (QSizeF(size()) * dpr).toSize()) {
        cache_ = QPixmap((QSizeF(size()) * dpr).toSize());
        cache_.setDevicePixelRatio(dpr);
        cache_.fill(Kx::wallpaper(this));
        QPainter p(&cache_);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::wallpaperDots());
        for (const QPointF& c : dotCentres(size())) p.drawEllipse(c, kDotRadius, kDotRadius);
        cacheDark_ = dark;
    }
    QPainter p(this);
    p.drawPixmap(0, 0, cache_);
}

} // namespace qz
