/*
 * Lets the user draw on a picture with a pen, erase strokes, and hand the result back as PNG
 * bytes. The page holds the strokes, the undo and redo lists and the rectangle the picture is
 * shown in; the drawing area paints from these and passes the mouse back as gestures. A gesture
 * copies the strokes when it starts and becomes one undo step when it ends, if it changed
 * anything. Strokes stay in drawing area coordinates until finishing scales them to the output
 * size. While the page is busy, drawing, the tools and the colour bar are all blocked.
 */
#include "markup_page.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>
#include <algorithm>
#include <any>
#include <cmath>

#include "base/l10n.h"
#include "kit/media_pages.h"
#include "kit/kx_style.h"
#include "kit/page_routes.h"
#include "media/crop_page.h"

namespace qz {

namespace {

constexpr QRgb kMarkupAccent = 0xFF3390EC;
constexpr QRgb kMarkupBarGrey = 0xFF2C2C2E;
constexpr QRgb kMarkupDivider = 0xFF4A4A4C;

// Mixes each channel in a straight line: k = 0 gives from, k = 1 gives to, and a channel going
// from 90 to 0 is 45 at k = 0.5.
QColor blendMarkup(QRgb from, QRgb to, double k) {
    const auto mix = [k](int a, int b) { return int(std::lround(a + (b - a) * k)); };
    return QColor(mix(qRed(from), qRed(to)), mix(qGreen(from), qGreen(to)), mix(qBlue(from), qBlue(to)));
}

// Whether two stroke lists differ as far as an undo step is concerned: another count of strokes,
// or a stroke at the same place with another count of points.
bool sameMarkupStrokes(const MarkupPage::Strokes& a, const MarkupPage::Strokes& b) {
    // True means the lists count as equal, and gestureEnd records a step on false. Counts are
    // enough, because one gesture either adds a stroke or removes whole ones; colours and
    // positions are not compared.
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (a[i].points.size() != b[i].points.size()) return false;
    return true;
}

} // namespace

QColor markupColor(double t) {
    // Clamping would let a NaN through, so it is turned into 0 first.
    t = std::clamp(std::isnan(t) ? 0.0 : t, 0.0, 1.0);
    // The first 78 percent runs through the hues from 0 to 330 degrees, stopping before red comes
    // round again. A t of 0.39 gives 165 degrees.
    if (t < 0.78) return QColor::fromHsvF(float(t / 0.78 * 330.0 / 360.0), 0.86f, 1.0f).toRgb();
    // The remaining part is stretched to 0 to 1 and runs from brown to black, then grey, then
    // white. A t of 0.89 gives u = 0.5, which is 0.43 of the way from black to the grey, about 81
    // in each channel.
    const double u = (t - 0.78) / 0.22;
    if (u < 0.35) return blendMarkup(0xFF5A3A22, 0xFF000000, u / 0.35);
    if (u >= 0.7) return blendMarkup(0xFFBDBDBD, 0xFFFFFFFF, (u - 0.7) / 0.3);
    return blendMarkup(0xFF000000, 0xFFBDBDBD, (u - 0.35) / 0.35);
}

// Draws both the live view and the final picture, so the two look alike; the caller supplies
// points and width in the same scale. A stroke of one point is not drawn, so a fresh press shows
// once it moves or is released.
void paintMarkupStroke(QPainter& p, const QList<QPointF>& points, const QColor& color, double width) {
    if (points.size() < 2) return;
    const bool dot = std::all_of(points.begin(), points.end(), [&](const QPointF& q) { return q == points.front(); });
    if (dot) {
        // A line of no length draws nothing with some stroke paths: the tap's dot is a disc.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(points.front(), width / 2, width / 2);
        return;
    }
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(points.constData(), int(points.size()));
}

// ---- the colour bar

ColorBar::ColorBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MarkupColorBar"));
    setFixedHeight(34);
    setCursor(Qt::PointingHandCursor);
}

// Does not call onChanged_, so the page can set the value from within that callback without going
// round in a loop.
void ColorBar::setValue(double value) {
    value_ = std::clamp(value, 0.0, 1.0);
    update();
}

void ColorBar::setOnChanged(std::function<void(double)> onChanged) { onChanged_ = std::move(onChanged); }

// Leaves value_ alone and just tells the owner, who answers through setValue. With no callback the
// bar therefore does not react. At a width of 200, x = 50 reports 0.25, and a drag past either end
// reports 0 or 1.
void ColorBar::report(double x) {
    if (!onChanged_ || width() <= 0) return;
    onChanged_(std::clamp(x / width(), 0.0, 1.0));
}

void ColorBar::mousePressEvent(QMouseEvent* e) { report(e->position().x()); }

void ColorBar::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) report(e->position().x());
}

void ColorBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const QRectF bar(0, 3, w, 28);
    QLinearGradient g(bar.topLeft(), bar.topRight());
    // The stops come from markupColor itself, so the bar shows the colours the pen will use. 24
    // steps are blended linearly in between.
    for (int i = 0; i <= 24; ++i) g.setColorAt(i / 24.0, markupColor(i / 24.0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(bar, 14, 14);
    // The thumb is 28 wide and travels within the bar: with w = 300 and a value of 0.5 its left
    // edge is at 136 and its centre at 150. The max keeps the range valid for a bar narrower than
    // the thumb.
    const double left = std::clamp(value_ * (w - 28), 0.0, std::max(0.0, w - 28));
    const QRectF thumb(left, 3, 28, 28);
    // A soft shadow: rings fading outwards.
    for (int i = 4; i >= 1; --i) {
        // The discs are drawn from the largest to the smallest with alphas 20, 25, 34 and 51. They
        // overlap, so the shadow darkens towards the thumb, and each sits 1 lower than centred.
        p.setBrush(QColor(0, 0, 0, 0x66 / (i + 1)));
        p.drawEllipse(thumb.adjusted(-i, -i + 1, i, i + 1));
    }
    p.setBrush(Qt::white);
    p.drawEllipse(thumb);
    p.setBrush(markupColor(value_));
    p.drawEllipse(thumb.center(), 6, 6);
}

// ---- the tool bar

class MarkupCell : public KxHoverButton {
public:
    // The name serves to look the cell up, to pick its icon and to form its object name. An empty
    // text makes it an icon cell.
    MarkupCell(const QString& name, QString text, QColor ink, QWidget* parent)
        : KxHoverButton(parent), name_(name), ink_(ink) {
        setObjectName(QStringLiteral("Markup_") + name);
        setText(std::move(text));
        setCursor(Qt::PointingHandCursor);
        // A click on a tool leaves the keyboard focus where it was.
        setFocusPolicy(Qt::NoFocus);
    }
    const QString& name() const { return name_; }
    void setSelected(bool on) {
        if (selected_ == on) return;
        selected_ = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor c = ink_;
        if (!isEnabled()) c = QColor(255, 255, 255, 70);
        // A text cell ends here, so it has neither an icon nor the line that marks a selected
        // tool.
        if (!text().isEmpty()) {
            p.setPen(c);
            p.setFont(Kx::font(16, 600));
            p.drawText(rect(), Qt::AlignCenter, text());
            return;
        }
        const QRectF box(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24);
        paintIcon(p, box, c);
        if (selected_) p.fillRect(QRectF(width() / 2.0 - 12, height() - 9, 24, 2), Qt::white);
    }

private:
    void paintIcon(QPainter& p, const QRectF& r, const QColor& c) const {
        // The icons are given on a grid of 24 by 24 and scaled to the box.
        const auto at = [&](double x, double y) { return QPointF(r.left() + x * r.width() / 24, r.top() + y * r.height() / 24); };
        QPen pen(c, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        if (name_ == u"undo" || name_ == u"redo") {
            const bool undo = name_ == u"undo";
            // Redo is the undo arrow mirrored: x = 5 becomes 19, so one set of points serves both.
            const auto pt = [&](double x, double y) { return at(undo ? x : 24 - x, y); };
            QPainterPath arrow;
            arrow.moveTo(pt(5, 10));
            arrow.lineTo(pt(15, 10));
            arrow.cubicTo(pt(18.5, 10), pt(20, 12.5), pt(20, 14.5));
            arrow.cubicTo(pt(20, 17), pt(18, 19), pt(15, 19));
            arrow.lineTo(pt(9, 19));
            p.drawPath(arrow);
            p.drawPolyline(QPolygonF({pt(9, 6), pt(5, 10), pt(9, 14)}));
        } else if (name_ == u"pen") {
            p.drawPolygon(QPolygonF({at(15, 4), at(20, 9), at(9, 20), at(4, 20), at(4, 15)}));
            p.drawLine(at(12.5, 6.5), at(17.5, 11.5));
        } else if (name_ == u"eraser") {
            p.drawPolygon(QPolygonF({at(14, 4), at(20, 10), at(11, 19), at(5, 13)}));
            p.drawLine(at(9, 9), at(15, 15));
            p.drawLine(at(11, 20), at(20, 20));
        }
    }

    QString name_;
    QColor ink_;
    bool selected_ = false;
};

namespace {

// The rounded grey bar under the cells, with a thin divider between two cells.
class MarkupToolStrip : public QWidget {
public:
    explicit MarkupToolStrip(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("MarkupTools"));
        setFixedHeight(52);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(kMarkupBarGrey));
        p.drawRoundedRect(QRectF(rect()), 14, 14);
        // The dividers assume six cells of equal width, as the page constructor adds them. Another
        // number of cells there needs the same change here. At a width of 360 they fall at 60, 120
        // and so on to 300.
        const double cell = width() / 6.0;
        for (int i = 1; i < 6; ++i) p.fillRect(QRectF(std::round(i * cell), (height() - 22) / 2.0, 1, 22), QColor::fromRgba(kMarkupDivider));
    }
};

} // namespace

// ---- the drawing area

class MarkupArea : public QWidget {
public:
    explicit MarkupArea(MarkupPage* page) : QWidget(page), page_(page) {
        setObjectName(QStringLiteral("MarkupArea"));
        setMinimumSize(120, 120);
        // Tells Qt not to clear the background first, so paintEvent has to cover the whole area in
        // each of its branches.
        setAttribute(Qt::WA_OpaquePaintEvent);
        setCursor(Qt::CrossCursor);
    }
    void relayout() {
        // Without a size or a picture the previous rectangle stays. The resize before loading ends
        // therefore sets nothing, and pictureShown calls this again.
        if (width() > 0 && height() > 0 && !page_->image_.isNull())
            page_->imageRect_ = crop_geometry::fitInside(page_->image_.size(), size());
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override { relayout(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (!page_->decoded()) {
            p.fillRect(rect(), Qt::black);
            p.setPen(QColor(255, 255, 255, 150));
            p.setFont(Kx::font(15, 400));
            p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap,
                       page_->error_ ? *page_->error_ : L(QStringLiteral("正在打开图片")));
            return;
        }
        const QRectF r = page_->imageRect_;
        // Just the strips around the picture are filled with black; the picture covers the rest.
        for (const QRect& band : QRegion(rect()) - QRegion(r.toAlignedRect())) picture_tool::fillBanded(p, band, Qt::black);
        if (r.isEmpty()) return;
        picture_tool::drawImageBanded(p, r.topLeft(), fitted_.of(page_->preview_, r.size(), devicePixelRatioF()));
        p.setRenderHint(QPainter::Antialiasing);
        // Oldest first, so later strokes lie on top, in the same order as in render.
        for (const MarkupPage::Stroke& s : page_->strokes_) paintMarkupStroke(p, s.points, s.color, MarkupPage::kPenWidth);
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) page_->gestureStart(e->position());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) page_->gestureMove(e->position());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) page_->gestureEnd();
    }

private:
    MarkupPage* page_;
    picture_tool::FittedCopy fitted_;
};

// ---- the page

MarkupPage::MarkupPage(QByteArray bytes, QWidget* parent) : PictureToolPage(parent), bytes_(bytes) {
    setObjectName(QStringLiteral("MarkupPage"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(12);
    area_ = new MarkupArea(this);
    col->addWidget(area_, 1);
    colorBar_ = new ColorBar(this);
    col->addWidget(colorBar_);
    auto* tools = new MarkupToolStrip(this);
    auto* row = new QHBoxLayout(tools);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const QColor white = Qt::white;
    const std::pair<QString, QString> cells[] = {{QStringLiteral("cancel"), L(QStringLiteral("取消"))},
                                                 {QStringLiteral("undo"), QString()},
                                                 {QStringLiteral("redo"), QString()},
                                                 {QStringLiteral("pen"), QString()},
                                                 {QStringLiteral("eraser"), QString()},
                                                 {QStringLiteral("done"), L(QStringLiteral("完成"))}};
    for (const auto& [name, text] : cells) {
        // The table above fixes both the order on screen and the names that the connections below
        // look up; a name missing from it would make cell() return null there.
        auto* cell = new MarkupCell(name, text, name == u"done" ? QColor::fromRgba(kMarkupAccent) : white, tools);
        cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        row->addWidget(cell, 1);
        cells_ << cell;
    }
    col->addWidget(tools);
    // An empty Value reports that nothing was chosen, unlike the bytes given on finishing.
    connect(cell(QStringLiteral("cancel")), &QAbstractButton::clicked, this, [this] { picture_tool::closeWith(this, Value()); });
    connect(cell(QStringLiteral("undo")), &QAbstractButton::clicked, this, &MarkupPage::undoStroke);
    connect(cell(QStringLiteral("redo")), &QAbstractButton::clicked, this, &MarkupPage::redoStroke);
    connect(cell(QStringLiteral("pen")), &QAbstractButton::clicked, this, [this] { setErasing(false); });
    connect(cell(QStringLiteral("eraser")), &QAbstractButton::clicked, this, [this] { setErasing(true); });
    connect(cell(QStringLiteral("done")), &QAbstractButton::clicked, this, &MarkupPage::finish);
    refresh();
    // Moved away last. bytes_ already has its own copy, which finish needs for an untouched
    // picture.
    startLoading(std::move(bytes));
}

QWidget* MarkupPage::area() const { return area_; }

QAbstractButton* MarkupPage::cell(const QString& name) const {
    for (MarkupCell* c : cells_)
        if (c->name() == name) return c;
    return nullptr;
}

// Brings the buttons and the colour bar in line with the page's state, so it has to run after the
// tool or one of the undo lists changes. While busy every cell is disabled, cancel included.
void MarkupPage::refresh() {
    for (MarkupCell* c : cells_) {
        bool on = !busy_;
        if (c->name() == u"undo") on = on && !undo_.isEmpty();
        if (c->name() == u"redo") on = on && !redo_.isEmpty();
        c->setEnabled(on);
        if (c->name() == u"pen") c->setSelected(!erasing_);
        if (c->name() == u"eraser") c->setSelected(erasing_);
        c->update();
    }
    // Taking the callback away stops the bar without changing how it looks.
    if (busy_) colorBar_->setOnChanged({});
    else colorBar_->setOnChanged([this](double t) { setTone(t); });
    area_->update();
}

void MarkupPage::pictureShown() { area_->relayout(); }
void MarkupPage::pictureFailed() { area_->update(); }

void MarkupPage::setErasing(bool erasing) {
    if (busy_) return;
    erasing_ = erasing;
    refresh();
}

// Applies to strokes begun from now on; those already drawn keep the colour stored with them.
void MarkupPage::setTone(double tone) {
    tone_ = std::clamp(tone, 0.0, 1.0);
    colorBar_->setValue(tone_);
}

void MarkupPage::gestureStart(QPointF p) {
    if (busy_ || !decoded() || !imageRect_.contains(p)) return;
    // The copy is what undo goes back to, and its presence also marks a gesture in progress:
    // gestureMove does nothing without it.
    before_ = strokes_;
    live_ = -1;
    if (erasing_) {
        erase(p);
    } else {
        // The colour is fixed when the stroke begins. live_ then holds its index, and stays -1
        // while erasing.
        strokes_.append(Stroke{markupColor(tone_), {p}});
        live_ = int(strokes_.size()) - 1;
    }
    area_->update();
}

void MarkupPage::gestureMove(QPointF p) {
    // A gesture that began outside the picture draws nothing, even once it moves inside.
    if (!before_) return;
    if (erasing_) erase(p);
    else if (live_ >= 0 && live_ < strokes_.size()) strokes_[live_].points.append(p);
    area_->update();
}

void MarkupPage::gestureEnd() {
    // A tap leaves a dot.
    if (live_ >= 0 && live_ < strokes_.size() && strokes_[live_].points.size() == 1)
        strokes_[live_].points.append(strokes_[live_].points.front());
    const std::optional<Strokes> before = std::move(before_);
    // Moving out of an optional leaves it engaged, so it has to be reset, or later moves would
    // count as part of a gesture.
    before_.reset();
    live_ = -1;
    // An eraser stroke that touched nothing adds no step and leaves redo intact. A real change
    // clears redo, whose states no longer follow from the current strokes.
    if (before && !sameMarkupStrokes(*before, strokes_)) {
        undo_.append(*before);
        redo_.clear();
    }
    refresh();
}

void MarkupPage::erase(QPointF p) {
    // Removes whole strokes, namely those with a recorded point within kEraseReach of p. The lines
    // between the points are not tested.
    strokes_.removeIf([&](const Stroke& s) {
        return std::any_of(s.points.begin(), s.points.end(), [&](const QPointF& q) { return std::hypot(q.x() - p.x(), q.y() - p.y()) <= kEraseReach; });
    });
}

// Each step is a complete list of strokes, so undo and redo merely swap the current list with the
// last saved one. With A and B drawn, undo puts {A, B} on redo and brings back {A}.
void MarkupPage::undoStroke() {
    if (busy_ || undo_.isEmpty()) return;
    redo_.append(strokes_);
    strokes_ = undo_.takeLast();
    refresh();
}

void MarkupPage::redoStroke() {
    if (busy_ || redo_.isEmpty()) return;
    undo_.append(strokes_);
    strokes_ = redo_.takeLast();
    refresh();
}

void MarkupPage::finish() {
    if (!decoded() || busy_) return;
    // Nothing drawn: the picture goes on exactly as it came, not re-encoded.
    if (strokes_.isEmpty()) {
        picture_tool::closeWith(this, Value(bytes_));
        return;
    }
    // The job gets its own copies and does not capture the page, so it depends on no page state
    // while it renders.
    const QImage image = image_;
    const QRectF shown = imageRect_;
    const Strokes strokes = strokes_;
    renderAndClose([image, shown, strokes] { return render(image, shown, strokes); }, L(QStringLiteral("批注没有保存下来")));
}

QByteArray MarkupPage::render(const QImage& image, const QRectF& shown, const Strokes& strokes) {
    // Also protects the divisions below from an empty rectangle. Empty bytes stand for failure.
    if (image.isNull() || shown.width() <= 0 || shown.height() <= 0) return {};
    const QSize size = picture_tool::resultSize(image.size());
    // Scale from the shown rectangle to the output. If 400 by 300 at (50, 20) becomes 1600 by
    // 1200, both factors are 4 and the point (150, 120) lands on (400, 400).
    const double sx = size.width() / shown.width(), sy = size.height() / shown.height();
    QImage out = picture_tool::resultCanvas(image, size);
    if (out.isNull()) return {};
    {
        // The inner block ends the painter before the image is encoded.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(QPointF(0, 0), QSizeF(size)), image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const Stroke& s : strokes) {
            QList<QPointF> mapped;
            mapped.reserve(s.points.size());
            for (const QPointF& q : s.points) mapped << QPointF((q.x() - shown.left()) * sx, (q.y() - shown.top()) * sy);
            // The pen width grows with the same scale, so a line keeps its thickness relative to
            // the picture.
            paintMarkupStroke(p, mapped, s.color, kPenWidth * sx);
        }
    }
    return picture_tool::encodePng(out);
}

void installMarkupPage() {
    QzRoutes::set(routes::kMarkup, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null for another type instead of throwing, and the
        // route then yields no page.
        const auto* a = std::any_cast<MarkupPageArgs>(&args);
        return a ? new MarkupPage(a->bytes) : nullptr;
    });
}

} // namespace qz
