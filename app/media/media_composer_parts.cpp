/*
 * Draws the composer's own controls by hand: line glyphs, buttons and quality chips that fade
 * between two colours, the row of draft pages and the emoji grid. The pager reads the drafts from
 * the model while it paints. A picture page without a preview of its current revision asks for one
 * there; a worker decodes it, landed() files it under the draft's id and a repaint shows it. pos_
 * is where the row stands in pages, fractions included, and both the drag and the slide write it,
 * while the model's page is the whole number it heads for.
 */
#include "media_composer_parts.h"

#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QtConcurrent/QtConcurrentRun>

#include "base/kx_palette.h"
#include "base/picked_file.h"
#include "base/l10n.h"
#include "bridge/net_image.h"
#include "bridge/net_image_io.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/video_source_io.h"
#include "chat/emoji_text.h"
#include "kit/kx_style.h"
#include "media/media_composer_model.h"
#include "media/media_paint.h"

namespace qz {

using namespace composer_colors;

namespace {

constexpr int kComposerLitMs = 140;
constexpr int kComposerPageMs = 220;

QColor blendComposer(QRgb a, QRgb b, double t) {
    const QColor x = QColor::fromRgba(a), y = QColor::fromRgba(b);
    return QColor::fromRgbF(x.redF() + (y.redF() - x.redF()) * t, x.greenF() + (y.greenF() - x.greenF()) * t,
                            x.blueF() + (y.blueF() - x.blueF()) * t, x.alphaF() + (y.alphaF() - x.alphaF()) * t);
}

// A preview decoded as the chat decodes the picture once sent (its limits, its share of the decode
// budget, its workers), at no more than bound: a picture the chat would show broken shows broken
// here too.
QImage decodeComposerPreview(QByteArray bytes, QString path, QSize bound) {
    decodeWorkerGivesWay();
    return bytes.isEmpty() ? decodePictureFileWithin(path, bound) : decodePictureWithin(bytes, bound);
}

// The largest rectangle of the given shape, centred in the box, so small pictures are enlarged
// too. 1000 by 500 in a 300 by 300 box becomes 300 by 150, 75 below the top. An empty size gives a
// null rectangle, as it has no shape to scale.
QRectF fitComposer(const QSizeF& size, const QRectF& box) {
    if (size.isEmpty()) return {};
    const QSizeF s = size.scaled(box.size(), Qt::KeepAspectRatio);
    return QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height());
}

} // namespace

// ---- glyphs

void paintComposerGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 24.0;
    QPen pen(color, 1.8 * u);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    if (name == u"close") {
        p.drawLine(at(6, 6), at(18, 18));
        p.drawLine(at(18, 6), at(6, 18));
    } else if (name == u"dots") {
        // Filled dots drop the outline, which would make them larger than their radius.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {6.0, 12.0, 18.0}) p.drawEllipse(at(x, 12), 1.8 * u, 1.8 * u);
    } else if (name == u"brush") {
        QPainterPath stick;
        stick.moveTo(at(20, 4));
        stick.lineTo(at(10, 14));
        p.drawPath(stick);
        QPainterPath tip;
        tip.moveTo(at(10, 13));
        tip.cubicTo(at(6, 13), at(6, 17), at(4, 20));
        tip.cubicTo(at(8, 20), at(11, 19), at(11, 15));
        p.drawPath(tip);
    } else if (name == u"crop") {
        p.drawLine(at(6, 2), at(6, 18));
        p.drawLine(at(6, 18), at(22, 18));
        p.drawLine(at(2, 6), at(18, 6));
        p.drawLine(at(18, 6), at(18, 22));
    } else if (name == u"scissors") {
        p.drawEllipse(at(6, 18), 3 * u, 3 * u);
        p.drawEllipse(at(18, 18), 3 * u, 3 * u);
        p.drawLine(at(8, 16), at(17, 3));
        p.drawLine(at(16, 16), at(7, 3));
    } else if (name == u"smile") {
        p.drawEllipse(at(12, 12), 9 * u, 9 * u);
        QPainterPath mouth;
        mouth.moveTo(at(8, 14));
        mouth.quadTo(at(12, 18), at(16, 14));
        p.drawPath(mouth);
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(at(9, 10), 1.3 * u, 1.3 * u);
        p.drawEllipse(at(15, 10), 1.3 * u, 1.3 * u);
    } else if (name == u"speaker" || name == u"speakerOff") {
        QPainterPath body;
        body.moveTo(at(4, 9));
        body.lineTo(at(8, 9));
        body.lineTo(at(13, 5));
        body.lineTo(at(13, 19));
        body.lineTo(at(8, 15));
        body.lineTo(at(4, 15));
        body.closeSubpath();
        p.drawPath(body);
        if (name == u"speaker") {
            QPainterPath wave;
            wave.moveTo(at(16, 9));
            wave.quadTo(at(18, 12), at(16, 15));
            wave.moveTo(at(18.5, 6.5));
            wave.quadTo(at(22, 12), at(18.5, 17.5));
            p.drawPath(wave);
        } else {
            p.drawLine(at(16, 9), at(21, 15));
            p.drawLine(at(21, 9), at(16, 15));
            p.drawLine(at(3, 3), at(21, 21));
        }
    } else if (name == u"send") {
        QPainterPath arrow;
        arrow.moveTo(at(12, 19));
        arrow.lineTo(at(12, 5));
        arrow.moveTo(at(6, 11));
        arrow.lineTo(at(12, 5));
        arrow.lineTo(at(18, 11));
        p.drawPath(arrow);
    } else if (name == u"document") {
        QPainterPath page;
        page.moveTo(at(6, 2.5));
        page.lineTo(at(14, 2.5));
        page.lineTo(at(19, 7.5));
        page.lineTo(at(19, 21.5));
        page.lineTo(at(6, 21.5));
        page.closeSubpath();
        p.drawPath(page);
        p.drawLine(at(14, 2.5), at(14, 7.5));
        p.drawLine(at(14, 7.5), at(19, 7.5));
        p.drawLine(at(9, 12), at(16, 12));
        p.drawLine(at(9, 16), at(16, 16));
    } else if (name == u"photoCamera") {
        QPainterPath body;
        body.addRoundedRect(QRectF(at(2.5, 7), at(21.5, 20)), 2.5 * u, 2.5 * u);
        p.drawPath(body);
        p.drawLine(at(8, 7), at(9.5, 4.5));
        p.drawLine(at(9.5, 4.5), at(14.5, 4.5));
        p.drawLine(at(14.5, 4.5), at(16, 7));
        p.drawEllipse(at(12, 13.5), 3.6 * u, 3.6 * u);
    } else if (name == u"camera") {
        p.drawRoundedRect(QRectF(at(2.5, 6.5), at(15.5, 17.5)), 2.5 * u, 2.5 * u);
        QPainterPath lens;
        lens.moveTo(at(15.5, 10.5));
        lens.lineTo(at(21.5, 7.5));
        lens.lineTo(at(21.5, 16.5));
        lens.lineTo(at(15.5, 13.5));
        p.drawPath(lens);
    } else if (name == u"picture") {
        p.drawRoundedRect(QRectF(at(3, 4), at(21, 20)), 2.5 * u, 2.5 * u);
        QPainterPath hills;
        hills.moveTo(at(4, 18));
        hills.lineTo(at(9, 12));
        hills.lineTo(at(13, 16));
        hills.lineTo(at(16, 13));
        hills.lineTo(at(20, 18));
        p.drawPath(hills);
        p.drawEllipse(at(16, 8), 1.6 * u, 1.6 * u);
    }
    p.restore();
}

QIcon composerGlyphIcon(const QString& name, const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintComposerGlyph(p, name, QRectF(0, 0, 48, 48), color);
    // Painting ends before the icon takes the pixmap, which should not be shared while a painter
    // is active on it.
    p.end();
    return QIcon(pm);
}

// ---- buttons

ComposerButton::ComposerButton(const QString& glyph, Shape shape, QWidget* parent)
    : QAbstractButton(parent), glyph_(glyph), shape_(shape), lit_(new KxTween(this)) {
    // Taps never take the keyboard from the caption: the emoji grid stays open across them.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    // lit_ runs from 0 to 1 and paintEvent() reads it as the mix of the two colours, so each tick
    // needs only a repaint.
    connect(lit_, &KxTween::tick, this, qOverload<>(&QWidget::update));
}

void ComposerButton::setGlyph(const QString& glyph) {
    if (glyph_ == glyph) return;
    glyph_ = glyph;
    update();
}

void ComposerButton::setLit(bool lit) {
    // Nothing to do when the tween already stands at the asked end. A hidden button jumps there
    // without a fade, so it has its right colour when first shown.
    if ((lit_->value() >= 1 && lit) || (lit_->value() <= 0 && !lit)) return;
    if (!isVisible()) lit_->setValue(lit ? 1 : 0);
    else if (lit) lit_->forward(kComposerLitMs);
    else lit_->reverse(kComposerLitMs);
    update();
}

void ComposerButton::setSpinning(bool on) {
    // The tween's existence is the state: spin_ is null while nothing turns, and paintEvent()
    // picks the arc or the glyph by it.
    if (on == (spin_ != nullptr)) return;
    if (on) {
        // Runs only while a send is under way.
        spin_ = new KxTween(this);
        connect(spin_, &KxTween::tick, this, qOverload<>(&QWidget::update));
        connect(spin_, &KxTween::finished, this, [this] {
            if (spin_) {
                // Each run of 900 ms ends one full turn on, which looks the same as the start, so
                // going back to 0 shows no jump.
                spin_->setValue(0);
                spin_->forward(900);
            }
        });
        spin_->forward(900);
    } else {
        delete spin_;
        spin_ = nullptr;
    }
    update();
}

void ComposerButton::setLabel(const QString& label) {
    label_ = label;
    updateGeometry();
    update();
}

QSize ComposerButton::sizeHint() const {
    if (label_.isEmpty()) return {44, 44};
    // The square for the glyph, the text and 12 px behind it: a label of 60 px asks for 116. The
    // font must be the one paintEvent() uses, or the measured width no longer fits the text.
    return {44 + QFontMetrics(Kx::font(15, 500)).horizontalAdvance(label_) + 12, 44};
}

void ComposerButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double t = lit_->value();
    const double fade = isEnabled() ? 1.0 : 0.45;
    p.setOpacity(fade);
    // With a label the glyph keeps a square of the button's height at the left and the text takes
    // the rest; only that square gets the background.
    const QRectF box = label_.isEmpty() ? QRectF(rect()) : QRectF(0, 0, height(), height());
    if (shape_ != plain) {
        p.setPen(Qt::NoPen);
        p.setBrush(blendComposer(kChip, kAccent, t));
        if (shape_ == circle) p.drawEllipse(box);
        else p.drawRoundedRect(box, 10, 10);
    }
    const qreal g = std::min(box.width(), box.height()) * 0.5;
    const QRectF glyphBox(box.center().x() - g / 2, box.center().y() - g / 2, g, g);
    if (spin_) {
        QPen pen(Qt::white, 2.2);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        // drawArc counts in sixteenths of a degree and counter-clockwise, hence the minus: a value
        // of 0.25 starts the three-quarter arc at -90 degrees, a quarter turn clockwise.
        p.drawArc(glyphBox, int(-spin_->value() * 360 * 16), 270 * 16);
    } else {
        paintComposerGlyph(p, glyph_, glyphBox, Qt::white);
    }
    if (!label_.isEmpty()) {
        p.setPen(Qt::white);
        p.setFont(Kx::font(15, 500));
        p.drawText(QRectF(box.right(), 0, width() - box.right(), height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
    }
}

// ---- chips

ComposerChip::ComposerChip(const QString& quality, QWidget* parent) : QAbstractButton(parent), quality_(quality), lit_(new KxTween(this)) {
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(44);
    setObjectName(QStringLiteral("ComposerChip_") + quality);
    connect(lit_, &KxTween::tick, this, qOverload<>(&QWidget::update));
}

void ComposerChip::setSelected(bool on) {
    // Follows the same rule as the button's setLit(): at the asked end nothing happens, and a
    // hidden chip does not fade.
    if ((lit_->value() >= 1 && on) || (lit_->value() <= 0 && !on)) return;
    if (!isVisible()) lit_->setValue(on ? 1 : 0);
    else if (on) lit_->forward(kComposerLitMs);
    else lit_->reverse(kComposerLitMs);
    update();
}

void ComposerChip::setEstimate(const QString& text) {
    if (estimate_ == text) return;
    estimate_ = text;
    update();
}

void ComposerChip::paintEvent(QPaintEvent*) {
    // A quality outside these four finds no entry and leaves the name line blank.
    static const QHash<QString, QString> labels{{QStringLiteral("original"), QStringLiteral("原图")},
                                                {QStringLiteral("high"), QStringLiteral("高")},
                                                {QStringLiteral("medium"), QStringLiteral("中")},
                                                {QStringLiteral("low"), QStringLiteral("低")}};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(isEnabled() ? 1.0 : 0.45);
    const double t = lit_->value();
    p.setPen(Qt::NoPen);
    p.setBrush(blendComposer(kChip, kAccent, t));
    p.drawRoundedRect(QRectF(rect()), 10, 10);
    p.setPen(Qt::white);
    p.setFont(Kx::font(14, 600));
    p.drawText(QRectF(0, 3, width(), 22), Qt::AlignCenter, L(labels.value(quality_)));
    p.setPen(blendComposer(kDim, 0xEEFFFFFF, t));
    p.setFont(Kx::font(10.5, 400));
    // The font is set before the text is measured, since elidedText() goes by the painter's
    // current one. A long estimate loses its end instead of spilling out of the chip.
    p.drawText(QRectF(2, 23, width() - 4, 16), Qt::AlignCenter, p.fontMetrics().elidedText(estimate_, Qt::ElideRight, width() - 4));
}

// ---- pager

ComposerPager::ComposerPager(ComposerModel* model, bool panels, QWidget* parent)
    : QWidget(parent), model_(model), panels_(panels), move_(new KxTween(this)) {
    setObjectName(QStringLiteral("ComposerPager"));
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    pos_ = model_->page();
    // The target is read on each tick, so a page changed during the slide is still reached. From
    // 0.4 to page 1, an eased value of 0.5 gives 0.7.
    connect(move_, &KxTween::tick, this, [this](double t) {
        pos_ = from_ + (model_->page() - from_) * KxCurve::easeOutCubic(t);
        update();
    });
    // A change of page only repaints here: the row itself moves when follow() is called or a drag
    // ends.
    connect(model_, &ComposerModel::changed, this, [this] {
        pruneGone();
        update();
    });
    connect(model_, &ComposerModel::playerTick, this, qOverload<>(&QWidget::update));
}

ComposerPager::~ComposerPager() = default;

// With two or more drafts a page leaves 6 % free on each side, where its neighbours peek in; a
// single draft takes the whole width.
double ComposerPager::fraction() const { return model_->count() >= 2 ? 0.88 : 1.0; }

QRectF ComposerPager::pageRect(int i) const {
    const double pw = width() * fraction();
    // At 400 px and two drafts a page is 352 px wide. With pos_ 0, page 0 starts at 24 and page 1
    // at 376; with pos_ 1, page 1 stands at 24.
    const double left = (width() - pw) / 2 + (i - pos_) * pw;
    return QRectF(left, 0, pw, height());
}

bool ComposerPager::settled() const { return !dragging_ && !move_->running() && std::abs(pos_ - model_->page()) < 1e-6; }

// Slides to the model's page from wherever the row stands. During a drag the pointer owns pos_,
// and the release starts the slide itself.
void ComposerPager::follow() {
    if (dragging_ || std::abs(pos_ - model_->page()) < 1e-6) return;
    from_ = pos_;
    move_->setValue(0);
    move_->forward(kComposerPageMs);
}

void ComposerPager::setPreviewBound(QSize bound) {
    if (bound == bound_) return;
    // A larger box asks for sharper previews; a smaller one keeps what it has.
    const bool larger = bound.width() > bound_.width() || bound.height() > bound_.height();
    bound_ = bound;
    if (larger) previews_.clear();
    update();
}

// A preview counts only for the revision it was decoded from. Ready includes a failed decode, kept
// as a null image; previewBroken() tells the two apart.
bool ComposerPager::previewReady(int i) const {
    if (i < 0 || i >= model_->count()) return false;
    const Draft& d = model_->drafts()[i];
    const auto it = previews_.constFind(d.id);
    return it != previews_.cend() && it->revision == d.revision;
}

bool ComposerPager::previewBroken(int i) const {
    if (!previewReady(i)) return false;
    return previews_.constFind(model_->drafts()[i].id)->image.isNull();
}

void ComposerPager::pruneGone() {
    for (auto it = previews_.begin(); it != previews_.end();) {
        const int at = [&] {
            for (int i = 0; i < model_->count(); ++i)
                if (model_->drafts()[i].id == it.key()) return i;
            return -1;
        }();
        // erase() already answers the next entry, so only the other branch steps on.
        if (at < 0) it = previews_.erase(it);
        else ++it;
    }
}

void ComposerPager::request(const Draft& d) {
    if (!bound_.isValid()) return;
    // Holds back repeats: each repaint asks again until the preview lands, and the key, such as
    // 3:1, allows one running decode per draft content. After a crop the revision differs, so the
    // new content can be asked for while the old decode still runs.
    const QString key = QString::number(d.id) + u':' + QString::number(d.revision);
    if (inFlight_.contains(key)) return;
    QString path;
    if (d.bytes.isEmpty()) {
        const std::optional<QString> file = bridgeFileImage(d.path);
        if (!file) return;
        path = *file;
    }
    inFlight_.insert(key);
    // The watcher is the pager's child, so it goes with the pager and a late result is not
    // delivered to a dead widget.
    auto* watcher = new QFutureWatcher<QImage>(this);
    const quint64 id = d.id;
    const int revision = d.revision;
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, id, revision, key] {
        inFlight_.remove(key);
        landed(id, revision, watcher->result());
        watcher->deleteLater();
    });
    // Set only after finished is connected, so a quick decode is not missed. The worker gets
    // copies of the bytes, path and bound, not the draft itself.
    watcher->setFuture(QtConcurrent::run(pictureDecodePool(), &decodeComposerPreview, d.bytes, path, bound_));
}

// A result whose draft is gone or has been edited meanwhile is thrown away. A null image is stored
// like any other, which keeps a broken picture from being decoded again on each repaint.
void ComposerPager::landed(quint64 id, int revision, QImage image) {
    for (const Draft& d : model_->drafts())
        if (d.id == id && d.revision == revision) {
            previews_.insert(id, Preview{revision, std::move(image)});
            update();
            return;
        }
}

void ComposerPager::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const int n = model_->count();
    for (int i = 0; i < n; ++i) {
        QRectF r = pageRect(i);
        // Pages out of sight are skipped, and with them their decodes, since previews are asked
        // for while painting.
        if (r.right() < 0 || r.left() > width()) {
            continue;
        }
        const double side = panels_ ? (n > 1 ? 8 : 16) : (n > 1 ? 4 : 0);
        r = r.adjusted(side, panels_ ? 8 : 0, -side, panels_ ? -8 : 0);
        // Each page gets its own save and restore, or the clip of one panel would cut off the
        // next.
        p.save();
        if (panels_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kPanel));
            p.drawRoundedRect(r, 16, 16);
            QPainterPath panel;
            panel.addRoundedRect(r, 16, 16);
            p.setClipPath(panel);
        }
        paintPage(p, model_->drafts()[i], r, i == model_->page());
        p.restore();
    }
}

QString ComposerPager::sizeLine(const Draft& d) { return fileSizeLabel(d.length()); }

void ComposerPager::paintPage(QPainter& p, const Draft& d, const QRectF& r, bool isCurrent) {
    const QColor dim = QColor::fromRgba(kDim);
    const auto icon = [&](const QString& glyph) {
        const qreal s = std::min<qreal>(64, std::min(r.width(), r.height()) * 0.5);
        paintComposerGlyph(p, glyph, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), dim);
    };
    if (d.kind == u"file") {
        const QRectF glyph(r.center().x() - 28, r.top() + 22, 56, 56);
        paintComposerGlyph(p, QStringLiteral("document"), glyph, Qt::white);
        p.setFont(Kx::font(14, 500));
        p.setPen(Qt::white);
        const QFontMetrics fm = p.fontMetrics();
        const QRectF names(r.left() + 16, glyph.bottom() + 8, r.width() - 32, fm.height() * 2 + 2);
        // At most two lines, broken between words where it can; the second is cut with an ellipsis.
        QTextLayout layout(d.name, p.font());
        QTextOption wrap(Qt::AlignHCenter);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrap);
        layout.beginLayout();
        QStringList lines;
        for (int i = 0; i < 2; ++i) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(names.width());
            // The second line takes all that is left of the name, not just what fits, so that
            // elidedText() below sees the overflow and puts the ellipsis.
            lines << d.name.mid(line.textStart(), i == 1 ? -1 : line.textLength());
        }
        layout.endLayout();
        if (lines.size() == 2) lines[1] = fm.elidedText(lines[1], Qt::ElideRight, int(names.width()));
        const QString shown = lines.join(u'\n');
        p.drawText(names, Qt::AlignHCenter | Qt::AlignTop, shown);
        p.setPen(dim);
        p.setFont(Kx::font(13, 400));
        p.drawText(QRectF(r.left(), names.top() + fm.height() * std::max<qsizetype>(1, lines.size()) + 6, r.width(), 20), Qt::AlignHCenter | Qt::AlignTop,
                   sizeLine(d));
        return;
    }
    if (d.kind == u"video") {
        VideoController* player = isCurrent ? model_->player() : nullptr;
        const QImage frame = player ? player->frame() : QImage();
        if (player && !frame.isNull()) {
            const double ratio = model_->playerRatio();
            // The frame is drawn into a rectangle of the player's ratio, whatever its own pixels
            // are: a ratio of 1.5 becomes 1500 by 1000 before it is fitted.
            p.drawImage(fitComposer(QSizeF(ratio * 1000, 1000), r), frame);
            return;
        }
        icon(QStringLiteral("camera"));
        return;
    }
    const auto it = previews_.constFind(d.id);
    if (it != previews_.cend() && it->revision == d.revision) {
        if (it->image.isNull()) {
            const qreal s = std::min<qreal>(64, std::min(r.width(), r.height()) * 0.5);
            paintBrokenIcon(p, QRectF(r.center().x() - s / 2, r.center().y() - s / 2, s, s), false);
        } else {
            p.drawImage(fitComposer(it->image.size(), r), it->image);
        }
        return;
    }
    if (d.bytes.isEmpty() && !bridgeFileImage(d.path)) {
        icon(QStringLiteral("picture"));
        return;
    }
    // The page stays blank until the decode lands and repaints.
    if (it == previews_.cend() || it->revision != d.revision) request(d);
}

void ComposerPager::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || model_->count() < 2) return;
    dragging_ = true;
    pressX_ = e->position().x();
    pressPos_ = pos_;
}

void ComposerPager::mouseMoveEvent(QMouseEvent* e) {
    if (!dragging_) return;
    const double pw = std::max(1.0, width() * fraction());
    // Moving left goes forward: on a 352 px page, 176 px to the left add 0.5. The row may be
    // pulled 0.3 of a page past either end, so three drafts allow -0.3 to 2.3. The floor of 1 px
    // on pw avoids a division by zero.
    pos_ = std::clamp(pressPos_ - (e->position().x() - pressX_) / pw, -0.3, model_->count() - 0.7);
    update();
}

void ComposerPager::mouseReleaseEvent(QMouseEvent* e) {
    if (!dragging_) return;
    dragging_ = false;
    const double pw = std::max(1.0, width() * fraction());
    // On a 352 px page a turn needs more than 70.4 px. It counts from the page nearest to the row
    // at the press, so a long drag still lands on a direct neighbour of that page.
    const double dx = e->position().x() - pressX_;
    int target = model_->page();
    // A fifth of a page, either way, turns it.
    if (dx < -pw * 0.2) target = std::min(model_->count() - 1, int(std::lround(pressPos_)) + 1);
    else if (dx > pw * 0.2) target = std::max(0, int(std::lround(pressPos_)) - 1);
    // The model's page is set before the slide starts, as the tick handler heads for it. When the
    // page does not change, the same slide brings the row back.
    model_->setPage(target);
    from_ = pos_;
    move_->setValue(0);
    move_->forward(kComposerPageMs);
}

// ---- emoji grid

ComposerEmojiGrid::ComposerEmojiGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ComposerEmojiGrid"));
    setFixedHeight(180);
    setFocusPolicy(Qt::NoFocus);
}

// Collected once, in the table's order, and cut at 40, which is the 8 by 5 cells of cellRect();
// the numbers have to change together.
const QStringList& ComposerEmojiGrid::emoji() {
    static const QStringList first = [] {
        QStringList out;
        for (const EmojiCategory& c : emojiTable())
            for (const QString& e : c.second) {
                if (out.size() == 40) return out;
                out << e;
            }
        return out;
    }();
    return first;
}

QRect ComposerEmojiGrid::cellRect(int i) const {
    const int cols = 8, rows = 5;
    const double w = width() / double(cols), h = height() / double(rows);
    // Cells run row by row: i 10 is column 2 of row 1. The sizes stay fractions until toRect(), so
    // the rounding does not add up across a row.
    const int c = i % cols, r = i / cols;
    return QRectF(c * w, r * h, w, h).toRect();
}

int ComposerEmojiGrid::cellAt(const QPoint& at) const {
    // Goes by the same rectangles the painting uses, so a tap hits the emoji that is drawn there.
    for (int i = 0; i < emoji().size(); ++i)
        if (cellRect(i).contains(at)) return i;
    return -1;
}

void ComposerEmojiGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    QFont font;
    font.setFamilies(emojiFamilies());
    font.setPixelSize(24);
    p.setFont(font);
    p.setPen(Qt::white);
    const QStringList& all = emoji();
    for (int i = 0; i < all.size(); ++i) p.drawText(cellRect(i), Qt::AlignCenter, all[i]);
}

void ComposerEmojiGrid::mousePressEvent(QMouseEvent* e) {
    pressed_ = cellAt(e->position().toPoint());
    // Only a press on a cell is announced; the release then answers it with picked().
    if (pressed_ >= 0) Q_EMIT pressed();
}

void ComposerEmojiGrid::mouseReleaseEvent(QMouseEvent* e) {
    const int at = cellAt(e->position().toPoint());
    const int was = std::exchange(pressed_, -1);
    // A tap that ends elsewhere picks nothing, but still lets go of the grid's hold on the focus.
    if (was >= 0) Q_EMIT picked(at == was ? emoji()[at] : QString());
}

} // namespace qz
