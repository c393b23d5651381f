#include "kx_scroll_bar.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QPainter>
#include <QEvent>
#include <QPointer>
#include <QSignalBlocker>
#include <QProxyStyle>
#include <QStyleOptionSlider>

#include "base/kx_palette.h"

namespace qz {

namespace {
constexpr qreal kRestWidth = 4;
constexpr qreal kHoverWidth = 7;
constexpr int kMinHandle = 32;

// The bar's geometry for the platform's own logic (clicks, drags, page steps): no arrows, the
// groove the whole bar, the handle in proportion to the page shown.
class KxScrollStyle : public QProxyStyle {
public:
    int pixelMetric(PixelMetric m, const QStyleOption* opt, const QWidget* w) const override {
        if (m == PM_ScrollBarExtent) return KxScrollBar::kThickness;
        if (m == PM_ScrollBarSliderMin) return kMinHandle;
        return QProxyStyle::pixelMetric(m, opt, w);
    }
    int styleHint(StyleHint h, const QStyleOption* opt, const QWidget* w, QStyleHintReturn* ret) const override {
        // A click on the track moves the handle there, as thin bars do.
        if (h == SH_ScrollBar_LeftClickAbsolutePosition) return true;
        if (h == SH_ScrollBar_ContextMenu) return false;
        return QProxyStyle::styleHint(h, opt, w, ret);
    }
    QRect subControlRect(ComplexControl cc, const QStyleOptionComplex* opt, SubControl sc, const QWidget* w) const override {
        const auto* sb = qstyleoption_cast<const QStyleOptionSlider*>(opt);
        if (cc != CC_ScrollBar || !sb) return QProxyStyle::subControlRect(cc, opt, sc, w);
        const QRect r = sb->rect;
        const bool vertical = sb->orientation == Qt::Vertical;
        const int length = vertical ? r.height() : r.width();
        const qint64 range = qint64(sb->maximum) - sb->minimum;
        const int page = std::max(1, sb->pageStep);
        const int size = range <= 0 ? length : std::clamp(int(qint64(length) * page / (range + page)), std::min(kMinHandle, length), length);
        const int at = sliderPositionFromValue(sb->minimum, sb->maximum, sb->sliderPosition, length - size, sb->upsideDown);
        const auto span = [&](int from, int to) {
            return vertical ? QRect(r.x(), r.y() + from, r.width(), to - from) : QRect(r.x() + from, r.y(), to - from, r.height());
        };
        switch (sc) {
        case SC_ScrollBarGroove: return r;
        case SC_ScrollBarSlider: return span(at, at + size);
        case SC_ScrollBarSubPage: return span(0, at);
        case SC_ScrollBarAddPage: return span(at + size, length);
        default: return {};
        }
    }
};

QStyle* scrollStyle() {
    static QPointer<KxScrollStyle> style;
    if (!style) {
        style = new KxScrollStyle;
        style->setParent(qApp);
    }
    return style;
}
} // namespace

KxScrollBar::KxScrollBar(Qt::Orientation orientation, QWidget* parent) : QScrollBar(orientation, parent) {
    setObjectName(QStringLiteral("kxScrollBar"));
    setStyle(scrollStyle());
    setAttribute(Qt::WA_Hover);
    setContextMenuPolicy(Qt::NoContextMenu);
    connect(KxTheme::instance(), &KxTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize KxScrollBar::sizeHint() const { return orientation() == Qt::Vertical ? QSize(kThickness, 64) : QSize(64, kThickness); }

QRectF KxScrollBar::handleRect() const {
    QStyleOptionSlider opt;
    initStyleOption(&opt);
    const QRectF slot = style()->subControlRect(QStyle::CC_ScrollBar, &opt, QStyle::SC_ScrollBarSlider, this);
    const qreal thick = hovered_ || isSliderDown() ? kHoverWidth : kRestWidth;
    // Drawn thinner than it grabs, along the far edge.
    if (orientation() == Qt::Vertical) return QRectF(slot.right() + 1 - thick - 2, slot.top() + 1, thick, slot.height() - 2);
    return QRectF(slot.left() + 1, slot.bottom() + 1 - thick - 2, slot.width() - 2, thick);
}

QColor KxScrollBar::handleColor() const {
    QColor c = Kx::sub(this);
    c.setAlphaF(hovered_ || isSliderDown() ? 0.8f : 0.5f);
    return c;
}

void KxScrollBar::paintEvent(QPaintEvent*) {
    if (maximum() <= minimum()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(handleColor());
    const QRectF r = handleRect();
    const qreal radius = std::min(r.width(), r.height()) / 2;
    p.drawRoundedRect(r, radius, radius);
}

void KxScrollBar::enterEvent(QEnterEvent* e) {
    hovered_ = true;
    update();
    QScrollBar::enterEvent(e);
}

void KxScrollBar::leaveEvent(QEvent* e) {
    hovered_ = false;
    update();
    QScrollBar::leaveEvent(e);
}

namespace {

// Keeps the overlay on the viewport's right edge as the area changes size.
class OverlayPlacer : public QObject {
public:
    OverlayPlacer(QAbstractScrollArea* area, KxScrollBar* bar)
        : QObject(bar), area_(area), viewport_(area->viewport()), bar_(bar) {
        area->installEventFilter(this);
        viewport_->installEventFilter(this);
    }
    void place() {
        // On the area's right edge, beside a viewport narrowed by margins too.
        const QRect v = viewport_->geometry();
        const int right = area_->contentsRect().right();
        bar_->setGeometry(right + 1 - KxScrollBar::kThickness, v.top(), KxScrollBar::kThickness, v.height());
        bar_->raise();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        // The area's own resize reaches this filter before the area lays out its viewport: the
        // viewport's resize and move come after, with its new geometry.
        const QEvent::Type t = e->type();
        if (o == area_ && (t == QEvent::Resize || t == QEvent::LayoutRequest || t == QEvent::Show)) place();
        // The viewport is compared with the pointer kept at the start: events still reach this filter
        // while the area is being destroyed, when calling into it is no longer allowed.
        else if (o == viewport_ && (t == QEvent::Resize || t == QEvent::Move)) place();
        return false;
    }

private:
    QAbstractScrollArea* area_;
    QWidget* viewport_;
    KxScrollBar* bar_;
};

} // namespace

KxScrollBar* kxOverlayScrollBar(QAbstractScrollArea* area) {
    if (!area) return nullptr;
    // The overlay is the only vertical bar: the area's own would show beside it, with arrows.
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* bar = new KxScrollBar(Qt::Vertical, area);
    bar->setObjectName(QStringLiteral("kxOverlayScrollBar"));
    QScrollBar* inner = area->verticalScrollBar();
    const auto follow = [bar, inner] {
        const QSignalBlocker quiet(bar);
        bar->setRange(inner->minimum(), inner->maximum());
        bar->setPageStep(inner->pageStep());
        bar->setSingleStep(inner->singleStep());
        bar->setValue(inner->value());
        bar->setVisible(inner->maximum() - inner->minimum() > 1);
    };
    QObject::connect(inner, &QAbstractSlider::rangeChanged, bar, follow);
    QObject::connect(inner, &QAbstractSlider::valueChanged, bar, [bar](int v) {
        const QSignalBlocker quiet(bar);
        bar->setValue(v);
    });
    QObject::connect(bar, &QAbstractSlider::valueChanged, inner, &QAbstractSlider::setValue);
    auto* placer = new OverlayPlacer(area, bar);
    follow();
    placer->place();
    return bar;
}

void kxUseScrollBars(QAbstractScrollArea* area) {
    if (!area) return;
    area->setVerticalScrollBar(new KxScrollBar(Qt::Vertical, area));
    area->setHorizontalScrollBar(new KxScrollBar(Qt::Horizontal, area));
}

} // namespace qz
