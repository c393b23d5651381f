/*
 * Measures, paints and hit-tests the moments cards, the cover row and their pictures without a
 * widget for each part. A card or pending layout is built once for a given width and fixes its
 * rectangles in its own coordinates; paint() shifts the painter to the card's origin and hit()
 * expects points already relative to it, so drawing and tapping agree. Pictures come through
 * MomentPictures, which answers at once with ready, loading or broken and emits arrived() when a
 * load ends. A changed width or fold state, or a stale time label, needs a new layout.
 */
#include "moments/moments_widgets.h"

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWidget>
#include <cmath>

#include "base/l10n.h"
#include "bridge/net_image.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"

namespace qz {

namespace {

constexpr double kCardPad = 16;
constexpr double kCardTop = 12;
constexpr double kCardAvatar = 42;
constexpr double kCardGap = 8;
constexpr double kTextPx = 16;
constexpr double kTextLine = 1.4;
constexpr int kPostTextLimit = 2000;
const QColor kMomentAccent = QColor::fromRgba(0xFF3390EC);
const QColor kMomentRed = QColor::fromRgba(0xFFE53935);
const QColor kVideoBox = QColor::fromRgba(0xFF242F3D);

// Left edge of the text column: 16 padding, 42 avatar and a 12 gap put it at 70. The card and the
// pending card both start their text, media and link there.
double contentLeft() { return kCardPad + kCardAvatar + 12; }

// Lays a text out in lines of at most width with a line height factor; the layout's height.
double layoutLines(QTextLayout& layout, double width, double lineFactor, int maxLines = -1) {
    const QFontMetricsF fm(layout.font());
    const double step = fm.height() * lineFactor;
    // Half of the extra leading goes above the first line, so the text sits centred in its steps
    // instead of sticking to the top.
    double y = (step - fm.height()) / 2;
    layout.beginLayout();
    int n = 0;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += step;
        ++n;
        // Stopping here leaves the rest of the text without a line. A caller notices this by
        // comparing the end of the last line with the text's length, as paintMomentLinkCard()
        // does.
        if (maxLines > 0 && n >= maxLines) break;
    }
    layout.endLayout();
    return n * step;
}

const QRegularExpression& momentLinkPattern() {
    static const QRegularExpression re(QStringLiteral("https?://[^\\s，。！？、；：“”（）《》【】]+"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

void paintGlyphText(QPainter& p, const QRectF& r, const QString& text, const QFont& font, const QColor& ink,
                    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter) {
    p.setFont(font);
    p.setPen(ink);
    // Text wider than r is shortened with an ellipsis, so r must be at least as wide as the
    // measured text for it to show in full.
    p.drawText(r, align, QFontMetricsF(font).elidedText(text, Qt::ElideRight, r.width()));
}

} // namespace

// ---- geometry

int momentGridCell(double maxWidth) {
    // An infinite or NaN width counts as 300, the widest a grid gets. The 8 taken off is the two 4
    // px gaps between three columns: 300 gives floor(292 / 3) = 97.
    const double w = std::isfinite(maxWidth) ? maxWidth : 300;
    return int(std::floor((std::min(std::max(w, 0.0), 300.0) - 8) / 3));
}

// A video outranks images and always counts as one tile; the count of local bytes matters only
// when there are neither.
int momentTileCount(const QList<MomentImage>& images, const std::optional<MomentVideo>& video, int localBytes) {
    if (video) return 1;
    return images.isEmpty() ? localBytes : int(images.size());
}

// Returns tiles relative to the media's own top left, plus the size they cover. A count of 0
// without a video gives no tiles and an empty size. The natural size w x h matters only for a
// single tile; a grid ignores it and uses square cells.
MomentMediaGeometry momentMediaGeometry(int count, bool video, qint64 w, qint64 h, double maxWidth) {
    MomentMediaGeometry g;
    const double mw = std::isfinite(maxWidth) ? maxWidth : 300;
    const int n = video ? 1 : count;
    if (n <= 0) return g;
    if (n >= 2) {
        const double cell = momentGridCell(mw);
        // Four pictures make a 2 x 2 block; other counts use three columns. At width 300, four
        // tiles cover 198 x 198, while five cover 299 x 198 in two rows. Two tiles still report
        // the full three-column width of 299.
        const int columns = n == 4 ? 2 : 3;
        for (int i = 0; i < n; ++i)
            g.tiles << QRectF((i % columns) * (cell + 4), (i / columns) * (cell + 4), cell, cell);
        const int rows = (n + columns - 1) / columns;
        g.size = QSizeF(columns * cell + (columns - 1) * 4, rows * cell + (rows - 1) * 4);
        return g;
    }
    g.single = true;
    // A single tile fits a square box of 220, or 80% of the width when less than 240 is there: a
    // width of 200 gives 160.
    const double box = mw >= 240 ? 220 : 0.8 * mw;
    double tw = box;
    double th = box;
    // The longer side fills the box and the shorter keeps the ratio, but not below 45% of the box,
    // so a panorama stays tappable. With a box of 220, 1600 x 900 gives 220 x 123.75, and 3000 x
    // 500 would give about 37 high and is raised to 99. An unknown size (0) leaves the full
    // square.
    if (w >= 1 && h >= 1) {
        if (w >= h) th = std::clamp(double(h) * box / double(w), 0.45 * box, box);
        else tw = std::clamp(double(w) * box / double(h), 0.45 * box, box);
    }
    g.tiles << QRectF(0, 0, tw, th);
    g.size = QSizeF(tw, th);
    return g;
}

// Device pixels to decode a picture to: a 97 px cell at a ratio of 2 asks for 194. The result
// stays within 64 to 1400, so a 42 px avatar at a ratio of 1 is decoded at 64. A width that is not
// finite and positive counts as 400.
int momentDecodeWidth(double width, double dpr) {
    const double w = std::isfinite(width) && width > 0 ? width : 400;
    return std::clamp(int(std::lround(w * (dpr > 0 ? dpr : 1))), 64, 1400);
}

// Follows the width only between about 323 and 484 px: 400 gives 248, narrower covers stay at 200
// and wider ones at 300.
double momentCoverHeight(double width) { return std::clamp(0.62 * width, 200.0, 300.0); }

QString momentDurationLabel(double seconds) {
    // Written as a negated comparison so that NaN gives an empty label too, along with zero and
    // negative lengths. A value of 7.4 becomes "0:07".
    if (!(seconds > 0)) return {};
    return QStringLiteral("0:") + QString::number(std::lround(seconds)).rightJustified(2, u'0');
}

MomentCoverFit momentCoverFit(QSize picture, double W, double H, double zoom, QPointF offset) {
    if (picture.isEmpty()) return {};
    // The larger of the two ratios is the smallest scale that leaves no gap in the frame. A 1000 x
    // 500 picture in 400 x 248 gets 0.496 and is drawn 496 wide, so with no offset its left edge
    // is at -48 and its top at 0. The offset is in view pixels from that centred place.
    const double base = std::max(W / picture.width(), H / picture.height());
    const double scale = base * zoom;
    return {scale, (W - picture.width() * scale) / 2 + offset.x(), (H - picture.height() * scale) / 2 + offset.y()};
}

QPointF momentCoverClamp(QSize picture, double W, double H, double zoom, QPointF offset) {
    if (picture.isEmpty()) return offset;
    const double base = std::max(W / picture.width(), H / picture.height());
    // Half of what sticks out on each axis is how far the picture may move before its edge enters
    // the frame. For 1000 x 500 in 400 x 248 at zoom 1 that is 48 sideways and 0 up or down. The
    // floor of 0 keeps the lower bound from passing the upper one, which std::clamp requires.
    const double mx = std::max(0.0, (picture.width() * base * zoom - W) / 2);
    const double my = std::max(0.0, (picture.height() * base * zoom - H) / 2);
    return {std::clamp(offset.x(), -mx, mx), std::clamp(offset.y(), -my, my)};
}

QSize momentCoverOutput(double W, double H, double scale) {
    // W / scale is the number of picture pixels seen across the frame, so the crop is not enlarged
    // beyond its source: 400 / 0.496 gives 806, and the height follows the frame's ratio, 806 *
    // 248 / 400, as 500. The width is capped at 1600. Neither W nor scale may be 0.
    const int w = std::clamp(int(std::lround(W / scale)), 1, 1600);
    const int h = std::max(1, int(std::lround(w * H / W)));
    return {w, h};
}

QString momentShownText(const QString& text) {
    if (text.size() <= kPostTextLimit) return text;
    int cut = kPostTextLimit;
    // The limit counts UTF-16 units. If the last kept unit is the first half of a surrogate pair,
    // it is dropped too, giving 1999 units instead of a broken character at the end.
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut);
}

// Start and length of each link in UTF-16 units, in text order and without overlaps. They hold
// only for this exact text or a copy changed without moving any unit, such as a line break swapped
// for a separator.
QList<QPair<int, int>> momentLinks(const QString& text) {
    QList<QPair<int, int>> out;
    auto it = momentLinkPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        out << qMakePair(int(m.capturedStart()), int(m.capturedLength()));
    }
    return out;
}

// ---- pictures

MomentPictures::MomentPictures(QWidget* owner) : QObject(owner), owner_(owner) {}

// Meant to be called from painting: it does not wait. A key that failed before is answered as
// broken without making a reference; a cached image is returned at once; otherwise a load is
// started if needed and the caller draws the loading state.
MomentPictures::Shown MomentPictures::from(const QString& key, const std::function<PictureRef()>& make) {
    if (broken_.contains(key)) return {State::broken, {}};
    PictureRef ref = make();
    if (!ref) return {State::broken, {}};
    if (const auto img = ref->cached(); img && !img->isNull()) return {State::ready, *img};
    // Repaints come often while a picture is on its way. asked_ holds the keys this object is
    // waiting for, so a second paint does not start a second load.
    if (!asked_.contains(key) && !ref->loading()) {
        asked_.insert(key);
        QPointer<MomentPictures> self(this);
        ref->load(this, [self, key](QImage img) {
            // The reply can come after the list and its pictures are gone, so the members are
            // touched only while the object still exists.
            if (!self) return;
            // Leaving asked_ lets a later paint load again if the cache no longer holds the image.
            // A null image marks the key as broken instead, and arrived() is emitted in both
            // cases, so a listener can repaint to show the failure too.
            self->asked_.remove(key);
            if (img.isNull()) self->broken_.insert(key);
            Q_EMIT self->arrived();
        });
    }
    return {State::loading, {}};
}

MomentPictures::Shown MomentPictures::network(const QString& url, double width) {
    // An address that is empty or not http is answered as loading, not broken, so the tile stays a
    // plain box without the error sign.
    if (!url.startsWith(QLatin1String("http"))) return {State::loading, {}};
    const int px = momentDecodeWidth(width, owner_ ? owner_->devicePixelRatioF() : 1);
    // The pixel width is part of the key: one URL shown in a small cell and in a large tile is
    // tracked as two pictures, and a failure of one does not mark the other. Capturing by
    // reference is fine because from() calls the maker before it returns.
    return from(QString::number(px) + u'|' + url, [&] { return netImageSized(url, px); });
}

MomentPictures::Shown MomentPictures::local(const QString& key, const QByteArray& bytes, double width) {
    if (bytes.isEmpty()) return {State::loading, {}};
    const int px = momentDecodeWidth(width, owner_ ? owner_->devicePixelRatioF() : 1);
    // The key stands for the bytes, which are not compared themselves. The caller must give
    // different contents different keys, or one picture would be tracked under the other's state.
    const QString k = QStringLiteral("moment-local|") + QString::number(px) + u'|' + key;
    return from(k, [&] { return bytesImage(k, bytes, px); });
}

QImage MomentPictures::face(const QString& url, double radius) {
    if (!url.startsWith(QLatin1String("http"))) return {};
    // The loading and broken states carry a null image, which makes paintMomentAvatar() draw the
    // coloured initial until the face is there.
    const Shown s = network(url, radius * 2);
    return s.image;
}

void paintMomentPicture(QPainter& p, const QRectF& r, const MomentPictures::Shown& shown, qreal radius, const QWidget* palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.setClipPath(clip);
    // The box is filled first in each state. While loading nothing more is drawn, and behind a
    // transparent picture this colour shows through.
    p.fillRect(r, Kx::field(palette));
    if (shown.state == MomentPictures::State::ready && !shown.image.isNull()) {
        const QSizeF img = shown.image.size();
        // Scales to cover: the larger ratio fills both sides and the clip cuts the overhang. A 400
        // x 200 picture in a 100 x 100 tile is drawn 200 x 100, losing 50 on the left and on the
        // right.
        const double s = std::max(r.width() / img.width(), r.height() / img.height());
        const QSizeF drawn = img * s;
        const QRectF target(r.center().x() - drawn.width() / 2, r.center().y() - drawn.height() / 2, drawn.width(), drawn.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, shown.image);
    } else if (shown.state == MomentPictures::State::broken) {
        const double g = std::min({r.width(), r.height(), 28.0}) * 0.8;
        kxPaintGlyph(p, KxGlyph::Error, QRectF(r.center().x() - g / 2, r.center().y() - g / 2, g, g), Kx::sub(palette));
    }
    p.restore();
}

namespace {
// The 24 x 24 design space of a moments symbol inside square, with its 1.8 px line pen; the
// caller restores the painter.
void beginMomentGlyph(QPainter& p, const QRectF& square, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Scaling the painter scales the pen as well: the 1.8 line is 3.6 px in a 48 px icon and about
    // 1 px in the 14 px lock sign. Only the width is used, so the rectangle has to be square.
    const double u = square.width() / 24.0;
    p.translate(square.topLeft());
    p.scale(u, u);
    p.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
}
} // namespace

void paintMomentPeopleGlyph(QPainter& p, const QRectF& square, const QColor& color) {
    beginMomentGlyph(p, square, color);
    p.drawEllipse(QPointF(9, 8), 3.5, 3.5);
    // Arc angles are in sixteenths of a degree, counted counter-clockwise from three o'clock, so
    // this is the upper half of the ellipse. The second figure's arcs are left open where the
    // first one stands before it.
    p.drawArc(QRectF(2.5, 13.5, 13, 12), 0, 180 * 16);
    p.drawArc(QRectF(14, 4.5, 7, 7), -90 * 16, 200 * 16);
    p.drawArc(QRectF(14.5, 13.5, 8, 12), 0, 110 * 16);
    p.restore();
}

void paintMomentPictureGlyph(QPainter& p, const QRectF& square, const QColor& color) {
    beginMomentGlyph(p, square, color);
    p.drawRoundedRect(QRectF(3, 4.5, 18, 15), 2.5, 2.5);
    p.drawEllipse(QPointF(8.5, 9.5), 1.6, 1.6);
    p.drawPolyline(QPolygonF({QPointF(4, 17.5), QPointF(10, 12.5), QPointF(14, 15.5), QPointF(16.5, 13.5), QPointF(20, 16.5)}));
    p.restore();
}

void paintMomentZoomGlyph(QPainter& p, const QRectF& square, const QColor& color, bool zoomIn) {
    beginMomentGlyph(p, square, color);
    p.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
    p.drawLine(QPointF(15.3, 15.3), QPointF(20.5, 20.5));
    p.drawLine(QPointF(7.5, 10.5), QPointF(13.5, 10.5));
    // The bar across is drawn in both cases; this upright one turns the minus into a plus.
    if (zoomIn) p.drawLine(QPointF(10.5, 7.5), QPointF(10.5, 13.5));
    p.restore();
}

QIcon momentPictureIcon(const QColor& color) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    paintMomentPictureGlyph(p, QRectF(0, 0, 48, 48), color);
    // The painter has to let go of the pixmap before the icon takes its copy.
    p.end();
    return QIcon(pm);
}

void paintMomentAvatar(QPainter& p, const QRectF& circle, const QString& name, const QImage& face) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(circle);
    p.setClipPath(clip);
    if (!face.isNull()) {
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(circle, face);
    } else {
        p.fillRect(circle, isDeletedName(name) ? Kx::deletedGrey() : Kx::avatarColor(name));
        // Takes one whole character: two UTF-16 units when the name starts with a surrogate pair,
        // such as an emoji, as one unit alone would not be drawable. A blank name shows "?".
        const QString initial = name.trimmed().isEmpty() ? QStringLiteral("?") : name.trimmed().left(name.trimmed().at(0).isHighSurrogate() ? 2 : 1);
        p.setPen(Qt::white);
        p.setFont(Kx::font(circle.height() * 0.42, 600));
        p.drawText(circle, Qt::AlignCenter, initial.toUpper());
    }
    p.restore();
}

void paintMomentMedia(QPainter& p, QPointF origin, const MomentMediaGeometry& g, const QList<MomentImage>& images,
                      const std::optional<MomentVideo>& video, const QList<QByteArray>& bytes, const QString& bytesKey,
                      MomentPictures& pictures, const QWidget* palette) {
    // Each tile picks its own source: the video if there is one, then local bytes, then the image
    // URL. The video branch ends with continue, so images and bytes are not looked at when a video
    // is given.
    for (int i = 0; i < g.tiles.size(); ++i) {
        const QRectF r = g.tiles[i].translated(origin);
        const qreal radius = g.single ? 4 : 2;
        if (video) {
            // A video still being sent has no cover address: MomentPendingLayout::paint() passes
            // an empty one and gets this dark box, with the play sign and length drawn over it as
            // usual.
            if (video->cover.isEmpty()) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(kVideoBox);
                p.drawRoundedRect(r, radius, radius);
                p.restore();
            } else {
                paintMomentPicture(p, r, pictures.network(video->cover, r.width()), radius, palette);
            }
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF disc(r.center().x() - 23, r.center().y() - 23, 46, 46);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(0, 0, 0, 110));
            p.drawEllipse(disc);
            QPainterPath play;
            play.moveTo(disc.center() + QPointF(-6, -10));
            play.lineTo(disc.center() + QPointF(11, 0));
            play.lineTo(disc.center() + QPointF(-6, 10));
            play.closeSubpath();
            p.setBrush(Qt::white);
            p.drawPath(play);
            const QString label = momentDurationLabel(video->seconds);
            if (!label.isEmpty()) {
                const QFont f = Kx::font(12);
                const QRectF tr(r.left(), r.bottom() - 6 - 16, r.width() - 6, 16);
                p.setFont(f);
                // The label is drawn first in dark, one pixel down and right, then in white, so it
                // can be read on a light cover.
                p.setPen(QColor(0, 0, 0, 160));
                p.drawText(tr.translated(1, 1), Qt::AlignRight | Qt::AlignVCenter, label);
                p.setPen(Qt::white);
                p.drawText(tr, Qt::AlignRight | Qt::AlignVCenter, label);
            }
            p.restore();
            continue;
        }
        // Both lists may be shorter than the tiles. Missing or empty bytes fall back to the URL,
        // and a missing URL becomes an empty string, which is painted as a plain box.
        const QByteArray local = i < bytes.size() ? bytes[i] : QByteArray();
        if (!local.isEmpty())
            paintMomentPicture(p, r, pictures.local(bytesKey + u'#' + QString::number(i), local, r.width()), radius, palette);
        else
            paintMomentPicture(p, r, pictures.network(i < images.size() ? images[i].url : QString(), r.width()), radius, palette);
    }
}

void paintMomentLinkCard(QPainter& p, const QRectF& r, const MomentLink& link, MomentPictures& pictures, const QWidget* palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::field(palette));
    p.drawRoundedRect(r, 4, 4);
    const QRectF pic(r.left() + 8, r.top() + 8, 44, 44);
    const auto shown = pictures.network(link.image, 44);
    // The picture replaces the share sign only once it is ready, so a link without a picture, one
    // still loading and one that failed look the same. The call above has already started the load
    // where one was needed.
    if (link.image.startsWith(QLatin1String("http")) && shown.state == MomentPictures::State::ready) {
        paintMomentPicture(p, pic, shown, 2, palette);
    } else {
        p.setBrush(Kx::line(palette));
        p.drawRoundedRect(pic, 2, 2);
        kxPaintGlyph(p, KxGlyph::Share, pic.adjusted(11, 11, -11, -11), Kx::sub(palette));
    }
    const QString title = link.title.trimmed().isEmpty() ? link.url : link.title.trimmed();
    const double x = pic.right() + 10;
    const QRectF text(x, r.top() + 8, r.right() - 10 - x, 44);
    const QString site = link.site.trimmed();
    const QFont tf = Kx::font(14);
    QTextLayout tl(title, tf);
    const double th = layoutLines(tl, text.width(), 1.3, 2);
    const double sh = site.isEmpty() ? 0 : 16;
    // Title and site are centred as one block in the 44 px beside the picture; without a site, sh
    // is 0 and the title is centred alone.
    const double top = text.top() + (text.height() - th - sh) / 2;
    p.setPen(Kx::ink(palette));
    for (int i = 0; i < tl.lineCount(); ++i) {
        const QTextLine line = tl.lineAt(i);
        // True when the layout stopped at two lines with text left over. The line is then drawn
        // from its start through the rest of the title and elided to the width, since
        // QTextLine::draw() would stop without an ellipsis.
        const bool last = i == tl.lineCount() - 1 && line.textStart() + line.textLength() < title.size();
        if (last) {
            p.setFont(tf);
            p.drawText(QPointF(text.left(), top + line.y() + line.ascent()),
                       QFontMetricsF(tf).elidedText(title.mid(line.textStart()), Qt::ElideRight, text.width()));
        } else {
            line.draw(&p, QPointF(text.left(), top));
        }
    }
    if (!site.isEmpty()) paintGlyphText(p, QRectF(text.left(), top + th, text.width(), sh), site, Kx::font(12), Kx::sub(palette));
    p.restore();
}

// ---- folding text

MomentTextLayout::MomentTextLayout(const QString& text, double width, bool foldable, bool expanded)
    : text_(momentShownText(text)), expanded_(expanded) {
    // A text layout breaks lines only at the line separator; the same length keeps the links' places.
    text_.replace(u'\n', QChar::LineSeparator);
    // The links are searched in the same shortened text the layout holds, so their positions serve
    // for the colours here and for linkAt() later.
    layout_ = std::make_unique<QTextLayout>(text_, Kx::font(kTextPx));
    links_ = momentLinks(text_);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& [start, length] : links_) {
        QTextLayout::FormatRange f;
        f.start = start;
        f.length = length;
        f.format.setForeground(kMomentAccent);
        formats << f;
    }
    layout_->setFormats(formats);
    const double full = layoutLines(*layout_, width, kTextLine);
    const int lines = layout_->lineCount();
    // Stays true for an expanded text, which is how the fold control remains to close it again.
    // The detail view passes foldable as false and shows the full text without a control.
    overflows_ = foldable && lines > kFoldLines;
    shownLines_ = overflows_ && !expanded ? kFoldLines : lines;
    const double step = QFontMetricsF(layout_->font()).height() * kTextLine;
    // The layout holds the hidden lines as well; folding only limits how many are counted here and
    // walked by paint() and linkAt().
    height_ = overflows_ && !expanded ? shownLines_ * step : full;
    if (overflows_) {
        // Placed 2 px under the shown lines using the height before the control is added. The 24
        // added next covers that gap and the control's 22.
        foldRect_ = QRectF(0, height_ + 2, QFontMetricsF(Kx::font(15, 500)).horizontalAdvance(expanded ? L(QStringLiteral("收起")) : L(QStringLiteral("全文"))) + 8, 22);
        height_ += 24;
    }
}

// The last line shown of a folded text: that line's own text and an ellipsis, cut to fit. What
// follows it stays hidden, so the lines after a line break never run together on this one.
QString MomentTextLayout::foldedLine(const QTextLine& line, const QFontMetricsF& fm) const {
    QString own = text_.mid(line.textStart(), line.textLength());
    while (!own.isEmpty() && (own.back() == QChar::LineSeparator || own.back().isSpace())) own.chop(1);
    const QString ellipsis(QChar(0x2026));
    const double room = line.width() - 2;
    while (!own.isEmpty() && fm.horizontalAdvance(own + ellipsis) > room) {
        // Removes a surrogate pair as one step, so no half character is measured or drawn. If even
        // one character does not fit, the result is the ellipsis alone.
        own.chop(own.size() >= 2 && own.back().isLowSurrogate() && own.at(own.size() - 2).isHighSurrogate() ? 2 : 1);
        while (!own.isEmpty() && own.back().isSpace()) own.chop(1);
    }
    return own + ellipsis;
}

void MomentTextLayout::paint(QPainter& p, QPointF origin, const QColor& ink) const {
    p.save();
    p.setPen(ink);
    for (int i = 0; i < shownLines_; ++i) {
        const QTextLine line = layout_->lineAt(i);
        // Only the last line of a folded text is replaced by its shortened form; the baseline is
        // worked out by hand because drawText() at a point expects it, while line.draw() places
        // itself.
        const bool cut = overflows_ && !expanded_ && i == shownLines_ - 1;
        if (cut) {
            const QFont f = layout_->font();
            p.setFont(f);
            p.drawText(QPointF(origin.x(), origin.y() + line.y() + line.ascent()), foldedLine(line, QFontMetricsF(f)));
        } else {
            line.draw(&p, origin);
        }
    }
    if (overflows_) {
        p.setFont(Kx::font(15, 500));
        p.setPen(kMomentAccent);
        p.drawText(foldRect_.translated(origin), Qt::AlignLeft | Qt::AlignVCenter, expanded_ ? L(QStringLiteral("收起")) : L(QStringLiteral("全文")));
    }
    p.restore();
}

// The point is relative to the text's own origin, so a caller subtracts the place of the text
// first. Hidden lines of a folded text are not tried.
std::optional<QString> MomentTextLayout::linkAt(QPointF at) const {
    for (int i = 0; i < shownLines_; ++i) {
        const QTextLine line = layout_->lineAt(i);
        if (at.y() < line.y() || at.y() >= line.y() + line.height() * kTextLine) continue;
        // xToCursor() would settle on the end of the line for a point in the blank space to its
        // right, and a tap there could open a link that ends the line.
        if (at.x() > line.naturalTextWidth()) return std::nullopt;
        const int pos = line.xToCursor(at.x(), QTextLine::CursorOnCharacter);
        for (const auto& [start, length] : links_)
            if (pos >= start && pos < start + length) return text_.mid(start, length);
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- the post card

MomentCardLayout::Rich MomentCardLayout::rich(const QString& text, const QList<Span>& names, double width, QPointF at) {
    Rich r;
    QString shown = text;
    shown.replace(u'\n', QChar::LineSeparator);
    r.layout = std::make_unique<QTextLayout>(shown, Kx::font(15));
    QList<QTextLayout::FormatRange> formats;
    for (const Span& s : names) {
        QTextLayout::FormatRange f;
        f.start = s.start;
        f.length = s.length;
        f.format.setForeground(kMomentAccent);
        // The heavier weight makes names wider, so the formats have to be set before the lines are
        // laid out below; otherwise the breaks would be measured for the wrong widths.
        f.format.setFontWeight(QFont::DemiBold);
        formats << f;
    }
    r.layout->setFormats(formats);
    r.names = names;
    const double h = layoutLines(*r.layout, width, 1.35);
    r.rect = QRectF(at, QSizeF(width, h));
    return r;
}

std::optional<QString> MomentCardLayout::nameAt(const Rich& r, QPointF at) {
    // Takes a point in card coordinates and moves it into the block. The 2 px allowed above each
    // line make names easier to hit, and blank space to the right of a line is not a name.
    const QPointF local = at - r.rect.topLeft();
    for (int i = 0; i < r.layout->lineCount(); ++i) {
        const QTextLine line = r.layout->lineAt(i);
        if (local.y() < line.y() - 2 || local.y() >= line.y() + line.height() * 1.35) continue;
        if (local.x() > line.naturalTextWidth()) return std::nullopt;
        const int pos = line.xToCursor(local.x(), QTextLine::CursorOnCharacter);
        for (const Span& s : r.names)
            if (pos >= s.start && pos < s.start + s.length) return s.userID;
        return std::nullopt;
    }
    return std::nullopt;
}

// Walks y down the card: each part that is present takes its rectangle and moves y on, and an
// absent one leaves its rectangle empty, which paint() and hit() read as "not there". Without a
// hub, names and faces come from the post itself.
MomentCardLayout::MomentCardLayout(const Moment& post, MomentsHub* hub, double width, bool detail, bool expanded)
    : post_(post), detail_(detail), width_(width) {
    name_ = hub ? hub->name(post.author) : post.author.nickname;
    face_ = hub ? hub->face(post.author) : post.author.faceURL;
    const double x = contentLeft();
    // The column between the text edge and the right padding: a 400 px card leaves 400 - 70 - 16 =
    // 314. The floor of 40 keeps the layouts usable in a very narrow view.
    const double w = std::max(40.0, width - x - kCardPad);
    avatar_ = QRectF(kCardPad, kCardTop, kCardAvatar, kCardAvatar);
    const QFont nameFont = Kx::font(16, 600);
    name__ = QRectF(x, kCardTop, std::min(w, QFontMetricsF(nameFont).horizontalAdvance(name_) + 2), 22);
    double y = name__.bottom() + 4;
    if (!post.text.trimmed().isEmpty()) {
        text_ = std::make_unique<MomentTextLayout>(post.text, w, !detail, expanded);
        textAt_ = QPointF(x, y);
        y += text_->height() + kCardGap;
    }
    const int tiles = momentTileCount(post.images, post.video, 0);
    if (tiles > 0) {
        // Only the first picture's size is read, since it matters only when there is a single
        // tile.
        const qint64 mw = post.video ? post.video->w : post.images.isEmpty() ? 0 : post.images[0].w;
        const qint64 mh = post.video ? post.video->h : post.images.isEmpty() ? 0 : post.images[0].h;
        geometry_ = momentMediaGeometry(tiles, bool(post.video), mw, mh, w);
        media_ = QRectF(QPointF(x, y), geometry_.size);
        y = media_.bottom() + kCardGap;
    }
    if (post.link) {
        link_ = QRectF(x, y, w, kMomentLinkCardHeight);
        y = link_.bottom() + kCardGap;
    }
    if (post.mine && !post.mentions.isEmpty()) {
        QStringList names;
        for (const MomentPerson& m : post.mentions) names << (hub ? hub->name(m) : m.nickname);
        mentionLine_ = L(QStringLiteral("提醒了：%s"), names.join(QStringLiteral("、")));
        mentions_ = QRectF(x, y, w, 18);
        y = mentions_.bottom() + 4;
    }
    const QFont small = Kx::font(13);
    // The label is measured and painted as one text: a label recomputed at paint ("1 min ago"
    // after "刚刚") would be cut to the width measured here. timeStale() asks for a new layout.
    timeText_ = momentTime(post.at);
    time_ = QRectF(x, y, QFontMetricsF(small).horizontalAdvance(timeText_) + 4, 22);
    double tx = time_.right() + 6;
    // tx moves past the lock only when there is one, so the delete label follows the lock or the
    // time directly. Both appear on the user's own posts only.
    if (post.mine && post.visibility != QLatin1String("public")) {
        lock_ = QRectF(tx, y + 4, 14, 14);
        tx = lock_.right() + 6;
    }
    if (post.mine) delete_ = QRectF(tx, y, QFontMetricsF(small).horizontalAdvance(L(QStringLiteral("删除"))) + 4, 22);
    more_ = QRectF(x + w - 32, y + 1, 32, 20);
    y += 22 + 6;
    if (!post.likes.isEmpty() || !post.comments.isEmpty()) {
        const double bw = w - 16;
        double by = y + 6;
        if (!post.likes.isEmpty()) {
            QString text = QStringLiteral("♡ ");
            QList<Span> spans;
            for (int i = 0; i < post.likes.size(); ++i) {
                if (i) text += QStringLiteral(", ");
                const QString n = hub ? hub->name(post.likes[i]) : post.likes[i].nickname;
                // The start is taken before the name is appended. With "Ann" and "Bo" the text is
                // "♡ Ann, Bo", with spans at 2 (length 3) and 7 (length 2). Each span carries the
                // user ID that nameAt() returns.
                spans << Span{int(text.size()), int(n.size()), post.likes[i].userID};
                text += n;
            }
            likes_ = std::make_unique<Rich>(rich(text, spans, bw, QPointF(x + 8, by)));
            by = likes_->rect.bottom() + 4;
        }
        if (!post.likes.isEmpty() && !post.comments.isEmpty()) {
            divider_ = by;
            by += 5;
        }
        for (const MomentComment& c : post.comments) {
            QList<Span> spans;
            const QString n = hub ? hub->name(c.user) : c.user.nickname;
            // The names go into the user's language's line ("Bob replied to Alice: ") as
            // markers first, so that each name's place in it is known.
            const QString nameMark(QChar(0xE000)), replyMark(QChar(0xE001));
            QString head = c.reply ? L(QStringLiteral("%s 回复 %s："), nameMark, replyMark) : L(QStringLiteral("%s："), nameMark);
            // Puts a name in place of its marker and records where it landed. A translation
            // without the marker simply yields no tappable name.
            const auto putName = [&](const QString& mark, const QString& name, const QString& userID) {
                const qsizetype at = head.indexOf(mark);
                if (at < 0) return;
                head.replace(at, mark.size(), name);
                // A language may put the person replied to first, so a name set earlier can stand
                // behind this one. If it began at 2 and a one-unit marker at 0 becomes "Alice", it
                // moves by 5 - 1 to 6.
                for (Span& sp : spans)
                    if (sp.start > at) sp.start += int(name.size() - mark.size());
                spans << Span{int(at), int(name.size()), userID};
            };
            putName(nameMark, n, c.user.userID);
            if (c.reply) putName(replyMark, hub ? hub->name(*c.reply) : c.reply->nickname, c.reply->userID);
            std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
            // The head comes first, so the spans found in it stay right in the joined text. Only
            // the comment's own text is shortened.
            const QString text = head + momentShownText(c.text);
            comments_.push_back(rich(text, spans, bw, QPointF(x + 8, by)));
            by = comments_.back().rect.bottom() + 2;
        }
        // The box is known only after its content is laid out: it starts at the old y, with 6 px
        // above the first line and 4 below the last block's end.
        box_ = QRectF(x, y, w, by + 4 - y);
        y = box_.bottom() + 6;
    }
    // A card with little beside the avatar is still 12 + 42 + 12 = 66 high.
    height_ = std::max(y + 6, avatar_.bottom() + kCardTop);
}

// Forms the label anew and compares it with the one painted, so the answer turns true only when
// the visible words would change.
bool MomentCardLayout::timeStale() const { return momentTime(post_.at) != timeText_; }

QRectF MomentCardLayout::tileRect(int index) const {
    if (index < 0 || index >= geometry_.tiles.size()) return {};
    return geometry_.tiles[index].translated(media_.topLeft());
}

void MomentCardLayout::paint(QPainter& p, QPointF origin, MomentPictures& pictures, const QWidget* palette) const {
    p.save();
    p.translate(origin);
    paintMomentAvatar(p, avatar_, name_, pictures.face(face_, kCardAvatar / 2));
    paintGlyphText(p, name__.adjusted(0, 0, 2, 0), name_, Kx::font(16, 600), kMomentAccent);
    if (text_) text_->paint(p, textAt_, Kx::ink(palette));
    if (!geometry_.tiles.isEmpty())
        paintMomentMedia(p, media_.topLeft(), geometry_, post_.images, post_.video, {}, {}, pictures, palette);
    if (post_.link) paintMomentLinkCard(p, link_, *post_.link, pictures, palette);
    if (!mentionLine_.isEmpty()) paintGlyphText(p, mentions_, mentionLine_, Kx::font(13), Kx::sub(palette));
    paintGlyphText(p, time_, timeText_, Kx::font(13), Kx::sub(palette));
    if (!lock_.isEmpty()) {
        // Private: the crossed-out sign; for some friends only (include or exclude): two people.
        if (post_.visibility == QLatin1String("private")) kxPaintGlyph(p, KxGlyph::Blocked, lock_, Kx::sub(palette));
        else paintMomentPeopleGlyph(p, lock_, Kx::sub(palette));
    }
    if (!delete_.isEmpty()) paintGlyphText(p, delete_, L(QStringLiteral("删除")), Kx::font(13), kMomentAccent);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::field(palette));
    p.drawRoundedRect(more_, 4, 4);
    p.setBrush(kMomentAccent);
    for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(more_.center().x() + i * 6, more_.center().y()), 1.8, 1.8);
    if (!box_.isEmpty()) {
        p.setBrush(Kx::field(palette));
        p.drawRoundedRect(box_, 4, 4);
        p.setPen(Kx::ink(palette));
        // The painter's pen colours the plain words, while the names keep the accent colour from
        // their formats.
        if (likes_) likes_->layout->draw(&p, likes_->rect.topLeft());
        if (divider_ >= 0) p.fillRect(QRectF(box_.left(), divider_ + 2, box_.width(), 1), Kx::line(palette));
        p.setPen(Kx::ink(palette));
        for (const Rich& c : comments_) c.layout->draw(&p, c.rect.topLeft());
    }
    p.restore();
}

QRectF MomentCardLayout::commentRect(int index) const {
    return index >= 0 && size_t(index) < comments_.size() ? comments_[size_t(index)].rect : QRectF();
}

// The card's larger targets with the same hits that hit() gives for them, in order from the avatar
// down to the comments. Links inside the text and names inside likes or comments are not listed on
// their own.
QList<std::pair<QRectF, MomentHit>> MomentCardLayout::keyParts() const {
    QList<std::pair<QRectF, MomentHit>> parts;
    parts.append({avatar_, {MomentHit::person, 0, post_.author.userID}});
    if (text_ && text_->overflows()) parts.append({text_->foldRect().translated(textAt_), {MomentHit::fold, 0, {}}});
    for (int i = 0; i < geometry_.tiles.size(); ++i) parts.append({tileRect(i), {MomentHit::media, i, {}}});
    if (post_.link && !link_.isEmpty()) parts.append({link_, {MomentHit::link, 0, post_.link->url}});
    if (!delete_.isEmpty()) parts.append({delete_, {MomentHit::deletePost, 0, {}}});
    if (!more_.isEmpty()) parts.append({more_, {MomentHit::more, 0, {}}});
    for (size_t i = 0; i < comments_.size(); ++i)
        parts.append({comments_[i].rect, {MomentHit::comment, int(i), i < size_t(post_.comments.size()) ? post_.comments[int(i)].id : QString()}});
    return parts;
}

// The order decides where areas overlap: the fold control and links come before the text around
// them, a name in a comment before the comment, and the card as a whole last. The point is
// relative to the card's top left.
MomentHit MomentCardLayout::hit(QPointF at) const {
    if (avatar_.contains(at)) return {MomentHit::person, 0, post_.author.userID};
    if (name__.contains(at)) return {MomentHit::person, 0, post_.author.userID};
    if (text_) {
        const QPointF local = at - textAt_;
        if (text_->overflows() && text_->foldRect().contains(local)) return {MomentHit::fold, 0, {}};
        if (const auto link = text_->linkAt(local)) return {MomentHit::textLink, 0, *link};
    }
    for (int i = 0; i < geometry_.tiles.size(); ++i)
        if (tileRect(i).contains(at)) return {MomentHit::media, i, {}};
    if (post_.link && link_.contains(at)) return {MomentHit::link, 0, post_.link->url};
    if (time_.contains(at)) return {MomentHit::time, 0, {}};
    if (!delete_.isEmpty() && delete_.contains(at)) return {MomentHit::deletePost, 0, {}};
    // A margin of 6 px on each side turns the 32 x 20 button into a 44 x 32 target.
    if (more_.adjusted(-6, -6, 6, 6).contains(at)) return {MomentHit::more, 0, {}};
    if (likes_)
        if (const auto who = nameAt(*likes_, at)) return {MomentHit::person, 0, *who};
    for (size_t i = 0; i < comments_.size(); ++i)
        if (comments_[i].rect.contains(at)) {
            if (const auto who = nameAt(comments_[i], at)) return {MomentHit::person, 0, *who};
            return {MomentHit::comment, int(i), i < size_t(post_.comments.size()) ? post_.comments[int(i)].id : QString()};
        }
    if (text_ && QRectF(textAt_, QSizeF(width_, text_->height())).contains(at)) return {MomentHit::text, 0, {}};
    // In the detail view a tap on empty space gives an empty hit; in a list it counts as a tap on
    // the card.
    if (detail_) return {};
    return {MomentHit::card, 0, {}};
}

// ---- the pending card

MomentPendingLayout::MomentPendingLayout(const MomentDraft& draft, MomentsHub* hub, double width) {
    // Only the account's user ID is filled in; the hub supplies the name and face to show for it.
    const MomentPerson me{hub ? hub->account().userID : QString(), QString(), QString(), false};
    name_ = hub ? hub->name(me) : QString();
    face_ = hub ? hub->face(me) : QString();
    failed_ = draft.failed;
    error_ = draft.error.isEmpty() ? L(QStringLiteral("发送失败")) : draft.error;
    const double x = contentLeft();
    const double w = std::max(40.0, width - x - kCardPad);
    avatar_ = QRectF(kCardPad, kCardTop, kCardAvatar, kCardAvatar);
    nameRect_ = QRectF(x, kCardTop, w, 22);
    double y = nameRect_.bottom() + 4;
    if (!draft.text.trimmed().isEmpty()) {
        text_ = std::make_unique<MomentTextLayout>(draft.text, w, true, false);
        textAt_ = QPointF(x, y);
        y += text_->height() + kCardGap;
    }
    const int tiles = draft.video ? 1 : int(draft.images.size());
    if (tiles > 0) {
        // A draft's picture size is passed as 0, so a single picture or video gets the square box,
        // 220 x 220 in a column of 240 or more.
        geometry_ = momentMediaGeometry(tiles, bool(draft.video), 0, 0, w);
        media_ = QRectF(QPointF(x, y), geometry_.size);
        y = media_.bottom() + kCardGap;
    }
    if (draft.link) {
        link_ = QRectF(x, y, w, kMomentLinkCardHeight);
        y = link_.bottom() + kCardGap;
    }
    status_ = QRectF(x, y, w, 20);
    if (failed_) {
        const QFont f = Kx::font(13);
        const QFontMetricsF fm(f);
        // The error text gets at most 60% of the column, which leaves the rest for the two
        // actions: of 314 it may take 188.4, and retry starts 12 px after it.
        const double ew = std::min(w * 0.6, fm.horizontalAdvance(error_) + 2);
        retry_ = QRectF(x + ew + 12, y, QFontMetricsF(Kx::font(13, 600)).horizontalAdvance(L(QStringLiteral("重试"))) + 4, 20);
        discard_ = QRectF(retry_.right() + 12, y, fm.horizontalAdvance(L(QStringLiteral("删除"))) + 4, 20);
    }
    height_ = std::max(status_.bottom() + 12, avatar_.bottom() + kCardTop);
}

// The draft must be the one this layout was built from, as its pictures and link are drawn into
// rectangles measured then.
void MomentPendingLayout::paint(QPainter& p, QPointF origin, const MomentDraft& draft, MomentPictures& pictures,
                                const QWidget* palette) const {
    p.save();
    p.translate(origin);
    paintMomentAvatar(p, avatar_, name_, pictures.face(face_, kCardAvatar / 2));
    paintGlyphText(p, nameRect_, name_, Kx::font(16, 600), kMomentAccent);
    if (text_) text_->paint(p, textAt_, Kx::ink(palette));
    if (!geometry_.tiles.isEmpty()) {
        QList<QByteArray> bytes;
        for (const PickedFile& f : draft.images) bytes << f.bytes;
        std::optional<MomentVideo> video;
        if (draft.video) video = MomentVideo{QString(), QString(), double(draft.videoSeconds), 0, 0};
        // The draft's ID keeps the cache keys of different drafts apart; the picture's index is
        // added to it for each tile.
        paintMomentMedia(p, media_.topLeft(), geometry_, {}, video, bytes, draft.id, pictures, palette);
    }
    if (draft.link) paintMomentLinkCard(p, link_, *draft.link, pictures, palette);
    if (failed_) {
        paintGlyphText(p, QRectF(status_.left(), status_.top(), retry_.left() - 12 - status_.left(), status_.height()), error_,
                       Kx::font(13), kMomentRed);
        paintGlyphText(p, retry_, L(QStringLiteral("重试")), Kx::font(13, 600), kMomentAccent);
        paintGlyphText(p, discard_, L(QStringLiteral("删除")), Kx::font(13), Kx::sub(palette));
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(kMomentAccent, 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawArc(QRectF(status_.left(), status_.top() + 4, 12, 12), 90 * 16, 270 * 16);
        paintGlyphText(p, status_.adjusted(18, 0, 0, 0), L(QStringLiteral("发送中…")), Kx::font(13), Kx::sub(palette));
    }
    p.restore();
}

MomentHit MomentPendingLayout::hit(QPointF at) const {
    // Retry and discard stand 12 px apart, so growing each by 4 px leaves 4 px between them and no
    // tap belongs to both. Their rectangles are set only for a failed draft.
    if (failed_ && retry_.adjusted(-4, -4, 4, 4).contains(at)) return {MomentHit::retry, 0, {}};
    if (failed_ && discard_.adjusted(-4, -4, 4, 4).contains(at)) return {MomentHit::discard, 0, {}};
    if (text_ && text_->overflows() && text_->foldRect().contains(at - textAt_)) return {MomentHit::fold, 0, {}};
    return {};
}

// ---- the cover

namespace {
double coverBioHeight(const MomentCoverModel& m, double width) {
    const QString bio = m.bio.trimmed();
    if (bio.isEmpty()) return 0;
    QTextLayout l(bio, Kx::font(13));
    // At most two lines count, in the width left by the margins of 80 and 18, with 16 px of
    // padding added. paintMomentCover() takes that 16 off again, so the two have to change
    // together.
    return layoutLines(l, std::max(40.0, width - 80 - 18), 1.3, 2) + 16;
}
} // namespace

// The avatar hangs 18 px below the cover, so the 36 leaves another 18 under it. A width of 400
// without a bio gives 248 + 36 = 284.
double momentCoverRowHeight(const MomentCoverModel& m, double width) { return momentCoverHeight(width) + 36 + coverBioHeight(m, width); }

void paintMomentCover(QPainter& p, const QRectF& r, const MomentCoverModel& m, MomentPictures& pictures, const QWidget* palette) {
    const double h = momentCoverHeight(r.width());
    const QRectF cover(r.left(), r.top(), r.width(), h);
    p.save();
    if (m.cover.startsWith(QLatin1String("http"))) {
        paintMomentPicture(p, cover, pictures.network(m.cover, r.width()), 0, palette);
    } else {
        p.fillRect(cover, Kx::field(palette));
        if (m.mine) paintGlyphText(p, cover, L(QStringLiteral("轻触设置相册封面")), Kx::font(14), Kx::sub(palette), Qt::AlignCenter);
    }
    if (m.busy) {
        p.fillRect(cover, QColor::fromRgba(0x55000000));
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Qt::white, 2.5));
        p.drawArc(QRectF(cover.center().x() - 12, cover.center().y() - 12, 24, 24), 90 * 16, 270 * 16);
    }
    // Starts 50 px above the cover's lower edge and is 68 high. hitMomentCover() and
    // momentCoverKeyParts() repeat these numbers, so a change here has to be made there too.
    const QRectF avatar(r.right() - 16 - 68, r.top() + h - 50, 68, 68);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::surface(palette));
    // A disc 2 px larger in the page's colour makes the rim that sets the avatar off from the
    // cover.
    p.drawEllipse(avatar.adjusted(-2, -2, 2, 2));
    paintMomentAvatar(p, avatar, m.name, pictures.face(m.faceURL, 34));
    const QFont nf = Kx::font(18, 700);
    const double nw = 0.55 * r.width();
    const QRectF nameRect(avatar.left() - 12 - nw, r.top() + h - 50, nw, 30);
    const QString shown = QFontMetricsF(nf).elidedText(m.name, Qt::ElideRight, nw);
    p.setFont(nf);
    // A soft shadow: the name stays readable over a light cover or the empty box.
    p.setPen(QColor(0, 0, 0, 70));
    for (const QPointF d : {QPointF(0, 1), QPointF(1, 1), QPointF(-1, 1), QPointF(0, 2), QPointF(1, 0), QPointF(-1, 0)})
        p.drawText(nameRect.translated(d), Qt::AlignRight | Qt::AlignVCenter, shown);
    p.setPen(Qt::white);
    p.drawText(nameRect, Qt::AlignRight | Qt::AlignVCenter, shown);
    const QString bio = m.bio.trimmed();
    if (!bio.isEmpty()) {
        const QRectF b(r.left() + 80, r.top() + h + 36, r.width() - 80 - 18, coverBioHeight(m, r.width()) - 16);
        p.setFont(Kx::font(13));
        p.setPen(Kx::sub(palette));
        p.drawText(b, Qt::AlignRight | Qt::AlignTop | Qt::TextWordWrap, bio);
    }
    p.restore();
}

MomentHit hitMomentCover(const MomentCoverModel& m, double width, QPointF at) {
    const double h = momentCoverHeight(width);
    const QRectF avatar(width - 16 - 68, h - 50, 68, 68);
    // Tested before the cover because the two overlap. The target is the whole square around the
    // round face, and the point is relative to the row's top left.
    if (avatar.contains(at)) return {MomentHit::avatar, 0, {}};
    // The cover can be tapped only by its owner and not while it is busy; momentCoverKeyParts()
    // lists it under the same condition.
    if (at.y() < h && m.mine && !m.busy) return {MomentHit::cover, 0, {}};
    return {};
}

QList<std::pair<QRectF, MomentHit>> momentCoverKeyParts(const MomentCoverModel& m, double width) {
    const double h = momentCoverHeight(width);
    QList<std::pair<QRectF, MomentHit>> parts;
    if (m.mine && !m.busy) parts.append({QRectF(0, 0, width, h), {MomentHit::cover, 0, {}}});
    parts.append({QRectF(width - 16 - 68, h - 50, 68, 68), {MomentHit::avatar, 0, {}}});
    return parts;
}

// ---- taps and pulls on the painted lists

void MomentTap::press(const QMouseEvent* e) {
    const bool taken = e->button() == Qt::LeftButton || (withRight_ && e->button() == Qt::RightButton);
    // A press with another button clears the stored one, so its release is not taken for a tap.
    pressed_ = taken ? e->button() : Qt::NoButton;
    at_ = e->position().toPoint();
}

Qt::MouseButton MomentTap::release(const QMouseEvent* e) {
    const Qt::MouseButton was = pressed_;
    // Cleared before the checks, so one press gives at most one tap even if the release is turned
    // down.
    pressed_ = Qt::NoButton;
    if (was == Qt::NoButton || e->button() != was) return Qt::NoButton;
    // The distance is the sum of both axes: a move of 5 and 3 makes 8 and is still a tap, 5 and 4
    // makes 9 and is taken for a drag.
    return (e->position().toPoint() - at_).manhattanLength() > 8 ? Qt::NoButton : was;
}

bool momentPulledAtTop(QAbstractScrollArea* view, QWheelEvent* e) {
    // Only a wheel turn upwards with the view already at its top counts as a pull. Other events
    // are left untouched and false is returned, so the caller can let the view scroll as usual.
    if (e->angleDelta().y() <= 0 || view->verticalScrollBar()->value() != 0) return false;
    e->accept();
    return true;
}

} // namespace qz
