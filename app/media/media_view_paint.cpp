// The viewer's painting and the places of its parts: veil, pages, the flight picture, the bars,
// the page buttons and the video page.

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/video_source_io.h"
#include "kit/kx_style.h"
#include "media/media_view.h"

namespace qz {

using namespace media_view;

namespace {
// Side of a square button in logical pixels. partRect and the bar painters both build their
// rectangles from these sizes, so a change here moves the drawn buttons and their press areas
// together.
constexpr qreal kViewerButton = 40;
constexpr qreal kViewerChevron = 44;
constexpr qreal kViewerClockWidth = 54;
const QColor kViewerBand(0, 0, 0, 150);
const QColor kViewerInk(255, 255, 255);
const QColor kViewerDim(255, 255, 255, 110);
const QColor kViewerSub(255, 255, 255, 170);

// Draws a still three-quarter ring: drawArc counts in sixteenths of a degree, so it starts at
// twelve o'clock and runs 270 degrees clockwise. The helpers here leave their pen and brush set on
// the painter, so callers set their own before drawing on.
void viewerSpinner(QPainter& p, QPointF c) {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawEllipse(c, 22, 22);
    p.setPen(QPen(QColor(255, 255, 255, 220), 2.5, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c - QPointF(11, 11), QSizeF(22, 22)), 90 * 16, -270 * 16);
}

// Scales the sign from half the width of r. With r 20 wide, s is 10: the pause bars span -5.5 to
// -1.7 and 1.7 to 5.5 about the centre, and the triangle runs from -4.5 to 7.
void viewerPlaySign(QPainter& p, const QRectF& r, bool pause, const QColor& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink);
    const QPointF c = r.center();
    const qreal s = r.width() / 2;
    if (pause) {
        p.drawRoundedRect(QRectF(c.x() - s * 0.55, c.y() - s * 0.6, s * 0.38, s * 1.2), 1.5, 1.5);
        p.drawRoundedRect(QRectF(c.x() + s * 0.17, c.y() - s * 0.6, s * 0.38, s * 1.2), 1.5, 1.5);
        return;
    }
    QPainterPath tri;
    tri.moveTo(c.x() - s * 0.45, c.y() - s * 0.65);
    tri.lineTo(c.x() + s * 0.7, c.y());
    tri.lineTo(c.x() - s * 0.45, c.y() + s * 0.65);
    tri.closeSubpath();
    p.drawPath(tri);
}

void viewerCross(QPainter& p, const QRectF& r, const QColor& ink) {
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    // Insetting by 30% on each side leaves a 16 px cross in a 40 px button, so r can be the whole
    // button.
    const QRectF a = r.adjusted(r.width() * 0.3, r.height() * 0.3, -r.width() * 0.3, -r.height() * 0.3);
    p.drawLine(a.topLeft(), a.bottomRight());
    p.drawLine(a.topRight(), a.bottomLeft());
}

void viewerChevron(QPainter& p, const QRectF& r, int side, const QColor& ink) {
    p.setPen(QPen(ink, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    const qreal s = r.width() * 0.16;
    QPainterPath path;
    // side is -1 or 1 and mirrors the x offsets only: for -1 the open ends lie right of the centre
    // and the tip left of it, so the arrow points left.
    path.moveTo(c.x() + side * -s * 0.6, c.y() - s * 1.3);
    path.lineTo(c.x() + side * s * 0.7, c.y());
    path.lineTo(c.x() + side * -s * 0.6, c.y() + s * 1.3);
    p.drawPath(path);
}
// A time with every figure in a cell of the widest figure's width, so it does not shift while it
// counts.
void viewerClockText(QPainter& p, const QFont& font, const QRectF& r, const QString& text, bool alignRight) {
    const QFontMetricsF fm(font);
    qreal cell = 0;
    for (char c = '0'; c <= '9'; ++c) cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(c)));
    qreal total = 0;
    // The width is summed before drawing because right alignment needs the starting x. Characters
    // that are not digits keep their own width, so "12:34" takes four cells plus one colon.
    for (QChar c : text) total += c.isDigit() ? cell : fm.horizontalAdvance(c);
    qreal x = alignRight ? r.right() - total : r.left();
    for (QChar c : text) {
        const qreal w = c.isDigit() ? cell : fm.horizontalAdvance(c);
        p.drawText(QRectF(x, r.top(), w, r.height()), Qt::AlignCenter, QString(c));
        x += w;
    }
}
} // namespace

// ---- places

qreal MediaViewer::barsShown() const { return easeOutCubic(bars_->value()); }

// The bar keeps its full height and slides: fully shown it ends at the window's bottom, hidden it
// starts there. For a window 800 high, a bar of 48 and barsShown() at 0.5, the top is 800 - 48 +
// 24 = 776. Controls, caption and action row are placed from this rectangle, so they travel with
// it.
QRectF MediaViewer::bottomBarRect() const {
    const qreal h = chromeBottom(item());
    return QRectF(0, height() - h + h * (1 - barsShown()), width(), h);
}

QRectF MediaViewer::controlsRect() const {
    if (!isVideo()) return {};
    const QRectF bar = bottomBarRect();
    return QRectF(bar.left(), bar.top(), bar.width(), kVideoRow);
}

// Text of nothing but white space counts as no caption and gives an empty rectangle. For a video
// the caption sits below the control row, otherwise at the bar's top; the 4 px margins leave it 56
// px high.
QRectF MediaViewer::captionRect() const {
    if (item().text().trimmed().isEmpty()) return {};
    const QRectF bar = bottomBarRect();
    const qreal top = bar.top() + (isVideo() ? kVideoRow : 0);
    return QRectF(bar.left() + 16, top + 4, bar.width() - 32, kCaptionRow - 8);
}

// Works in two stages. The page buttons, the edge strip and the big play button have their own
// conditions and can exist while the bars are hidden; every other part is placed after the
// barsLive() check. The painters repeat some of this geometry, so a change here needs the same
// change there.
QRectF MediaViewer::partRect(Part part) const {
    switch (part) {
    case Part::previous:
    case Part::next: {
        if (!settled() || single()) return {};
        const int side = part == Part::previous ? -1 : 1;
        const bool possible = side < 0 ? index_ > 0 : index_ < count() - 1;
        // With the bars hidden, a page button still shows while the pointer hovers on its side,
        // provided there is a page to go to.
        const bool shown = possible && (barsLive() || hoverSide_ == side);
        if (!shown) return {};
        const QRectF area = pagerArea();
        // The button is centred in the 96 px strip at its side: on the left its centre is at x =
        // 48 and it covers 26 to 70.
        const qreal x = side < 0 ? kPageStrip / 2 : width() - kPageStrip / 2;
        return QRectF(x - kViewerChevron / 2, area.center().y() - kViewerChevron / 2, kViewerChevron, kViewerChevron);
    }
    case Part::edge:
        if (!settled() || zoomed_ || single()) return {};
        return QRectF(0, 0, kEdgeStrip, height());
    case Part::bigPlay: {
        // scrub_ is tested for being set, not for its value, so a scrub to position 0 hides the
        // button as well.
        if (!isVideo() || !video_ || video_->playing() || scrub_ || !settled()) return {};
        const QPointF c = pageRect(index_).center();
        return QRectF(c - QPointF(32, 32), QSizeF(64, 64));
    }
    default: break;
    }
    if (!barsLive()) return {};
    switch (part) {
    case Part::close: return QRectF(6, (kTopBar - kViewerButton) / 2, kViewerButton, kViewerButton);
    case Part::play:
    case Part::slider: {
        const QRectF row = controlsRect();
        if (row.isEmpty()) return {};
        if (part == Part::play) return QRectF(row.left() + 10, row.center().y() - kViewerButton / 2, kViewerButton, kViewerButton);
        // These offsets match the track in paintBottomBar: 10 + 40 + 8 + 54 = 112 from the left
        // and 16 + 54 = 70 from the right, so a row 400 wide has a track from 112 to 330. The area
        // is 28 high around a 4 px line, which makes it easier to hit, and the max keeps the width
        // from going negative in a narrow window.
        const qreal left = row.left() + 10 + kViewerButton + 8 + kViewerClockWidth;
        const qreal right = row.right() - 16 - kViewerClockWidth;
        return QRectF(left, row.center().y() - 14, std::max<qreal>(0, right - left), 28);
    }
    case Part::reply:
    case Part::save:
    case Part::copy:
    case Part::forward: {
        // Order and content must equal the row built in paintBottomBar. Without copy there are
        // three wider cells and forward moves up one place; asking for copy then finds no index
        // and returns an empty rectangle.
        QList<Part> row{Part::reply, Part::save};
        if (hasCopy()) row << Part::copy;
        row << Part::forward;
        const qsizetype at = row.indexOf(part);
        if (at < 0) return {};
        const QRectF bar = bottomBarRect();
        const qreal cell = bar.width() / row.size();
        // Measured from the bar's bottom, so the action row stays put whatever controls or caption
        // lie above it.
        const qreal y = bar.bottom() - kBottomBar;
        return QRectF(bar.left() + cell * at + (cell - kViewerButton) / 2, y + (kBottomBar - kViewerButton) / 2, kViewerButton,
                      kViewerButton);
    }
    default: return {};
    }
}

// Parts without a tip, such as the slider and the edge strip, give an empty string.
QString MediaViewer::partTip(Part part) const {
    switch (part) {
    case Part::close: return L(QStringLiteral("关闭"));
    case Part::previous: return L(QStringLiteral("上一个"));
    case Part::next: return L(QStringLiteral("下一个"));
    case Part::reply: return L(QStringLiteral("回复"));
    case Part::save: return isVideo() ? L(QStringLiteral("保存视频")) : L(QStringLiteral("保存图片"));
    case Part::copy: return L(QStringLiteral("复制"));
    case Part::forward: return L(QStringLiteral("转发"));
    default: return {};
    }
}

QString MediaViewer::nameText() const {
    const TextMessage& m = item();
    if (args_.nameOf) return args_.nameOf(m);
    return m.senderName();
}

QString MediaViewer::timeText() const {
    QString t = args_.timeOf ? args_.timeOf(item().sendTime()) : QString();
    // index_ counts from 0 and the text from 1, so the first of three items adds "1/3". A single
    // item gets no counter, and without timeOf the counter stands alone.
    if (count() >= 2) t += QStringLiteral("  %1/%2").arg(index_ + 1).arg(count());
    return t;
}

// ---- painting

void MediaViewer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing, true);
    // The veil goes down first, as everything else lies over it. The clamp keeps alpha within the
    // 0 to 255 that QColor accepts.
    p.fillRect(rect(), QColor(0, 0, 0, int(std::round(255 * std::clamp(veil(), 0.0, 1.0)))));
    // While opening or closing, the single flight picture stands in for the pages, so the two are
    // not drawn in the same frame.
    if (settled()) paintPages(p);
    else paintHero(p);
    if (settled()) paintPageButtons(p);
    // The bars depend on their own tween and not on settled(), so they can also be drawn during
    // the flight. They come last to lie over the pages.
    if (barsShown() > 0.001) {
        paintTopBar(p);
        paintBottomBar(p);
    }
}

void MediaViewer::paintHero(QPainter& p) const {
    const QRectF r = flightRect();
    if (r.width() < 1 || r.height() < 1) return;
    p.save();
    QPainterPath clip;
    clip.addRoundedRect(r, flightRadius(), flightRadius());
    p.setClipPath(clip);
    if (heroImage_.isNull()) {
        p.fillRect(r, QColor(0x22, 0x22, 0x22));
    } else {
        // Covers the rectangle, cut at the sides that overflow.
        const QSizeF img = heroImage_.size();
        // The larger of the two scales makes the picture cover the rectangle. A 400x200 picture in
        // a 100x100 rectangle takes max(0.25, 0.5) = 0.5, is drawn 200x100, and the clip cuts 50
        // px from each side.
        const qreal s = std::max(r.width() / img.width(), r.height() / img.height());
        const QSizeF drawn = img * s;
        p.setRenderHint(QPainter::SmoothPixmapTransform, true);
        p.drawImage(QRectF(r.center() - QPointF(drawn.width() / 2, drawn.height() / 2), drawn), heroImage_);
    }
    p.restore();
}

void MediaViewer::paintPages(QPainter& p) const {
    const double t = dragFraction(drag_);
    // A drag shrinks the pages a little: a fraction of 0.5 gives 0.94 and a full one 0.88.
    const qreal s = std::clamp(1 - 0.12 * t, 0.86, 1.0);
    const QRectF area = pagerArea();
    p.save();
    const QPointF c = area.center();
    // The pages follow the drag sideways and down, but an upward drag does not lift them.
    p.translate(drag_.x(), std::clamp(drag_.y(), 0.0, 1200.0));
    // Moving the centre to the origin, scaling and moving back shrinks the pages about the middle
    // of the pager area; a bare scale would pull them towards the window's corner.
    p.translate(c);
    p.scale(s, s);
    p.translate(-c);
    // Set after the transform, so the clip rectangle moves and shrinks with the pages.
    p.setClipRect(rect());
    // pagePos_ is fractional while the pager moves, so the range reaches one page beyond both
    // neighbours: 1.4 gives pages 0 to 3, cut to the list's ends. Pages outside the window are
    // then skipped.
    for (int i = std::max(0, int(std::floor(pagePos_)) - 1); i <= std::min(count() - 1, int(std::ceil(pagePos_)) + 1); ++i) {
        const QRectF page = pageRect(i);
        if (!page.intersects(QRectF(rect()))) continue;
        const TextMessage& m = args_.items[i];
        if (isVideo(m)) {
            paintVideoPage(p, page, m, i == index_);
            continue;
        }
        const auto it = panes_.find(i);
        if (it != panes_.end()) {
            PhotoPane* pane = it->second.get();
            // Only the size is compared, because the page's position changes with each step of the
            // pager and is handed to paint() anyway. Laying out again on each move would be
            // needless work.
            if (pane->geometry().size() != page.size()) pane->setGeometry(page, devicePixelRatioF());
            pane->paint(p, page, i == index_);
        }
    }
    p.restore();
}

void MediaViewer::paintVideoPage(QPainter& p, const QRectF& page, const TextMessage& m, bool current) const {
    // There is one player, and it belongs to the current page, so a neighbouring video shows just
    // a glyph.
    if (!current) {
        kxPaintGlyph(p, KxGlyph::Video, QRectF(page.center() - QPointF(28, 28), QSizeF(56, 56)), kViewerSub);
        return;
    }
    const bool ready = video_ != nullptr;
    double ratio = ratioOf(m, learned_);
    // The player's own frame size wins over the message's ratio once it is known; until then the
    // box uses the message's or learned ratio.
    if (ready && video_->size().width() > 0 && video_->size().height() > 0)
        ratio = double(video_->size().width()) / double(video_->size().height());
    // Written as a negation so that NaN also falls back to 0.75.
    if (!(ratio > 0)) ratio = 0.75;
    const QString cant = L(QStringLiteral("视频打不开"));
    if (videoFailed_ && !ready) {
        p.setPen(kViewerInk);
        p.setFont(Kx::font(15, 400));
        p.drawText(page, Qt::AlignCenter, cant);
        return;
    }
    const QRectF box = containRect(page, ratio);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (ready) {
        const QImage frame = video_->frame();
        if (!frame.isNull()) p.drawImage(box, frame);
    }
    // A player can exist before painted_ is set, so until then the still picture or the dark box
    // is laid over whatever frame was drawn above.
    if (!(painted_ && ready)) {
        // heroImage_ may belong to another item, so its key has to match this message before it
        // serves as the poster.
        if (!heroImage_.isNull() && heroKey_ == m.clientMsgID()) {
            p.drawImage(containRect(box, double(heroImage_.width()) / heroImage_.height()), heroImage_);
        } else {
            p.fillRect(box, QColor(0x18, 0x18, 0x18));
            if (videoFailed_) {
                p.setPen(kViewerInk);
                p.setFont(Kx::font(15, 400));
                p.drawText(box, Qt::AlignCenter, cant);
            } else {
                viewerSpinner(p, box.center());
            }
        }
    }
    if (!ready && !heroImage_.isNull() && !videoFailed_) viewerSpinner(p, box.center());
    // partRect decides whether the button shows, so the disc drawn is exactly the part's area.
    const QRectF play = partRect(Part::bigPlay);
    if (!play.isEmpty()) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 130));
        p.drawEllipse(play);
        viewerPlaySign(p, play.adjusted(18, 18, -18, -18), false, kViewerInk);
    }
}

void MediaViewer::paintTopBar(QPainter& p) const {
    // Mirrors the bottom bar: at barsShown() 0.5 the bar stands 26 px above its place. The
    // contents are drawn at their resting places and moved by the translate below.
    const qreal shift = -kTopBar * (1 - barsShown());
    const QRectF bar(0, shift, width(), kTopBar);
    p.fillRect(bar, kViewerBand);
    p.save();
    p.translate(0, shift);
    viewerCross(p, QRectF(6, (kTopBar - kViewerButton) / 2, kViewerButton, kViewerButton), kViewerInk);
    const qreal x = 6 + kViewerButton + 8;
    const qreal w = width() - x - 16;
    p.setPen(kViewerInk);
    const QFont nameFont = Kx::font(15, 600);
    p.setFont(nameFont);
    p.drawText(QRectF(x, 6, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(nameFont).elidedText(nameText(), Qt::ElideRight, w));
    p.setPen(kViewerSub);
    p.setFont(Kx::font(12, 400));
    p.drawText(QRectF(x, 27, w, 18), Qt::AlignLeft | Qt::AlignVCenter, timeText());
    p.restore();
}

void MediaViewer::paintBottomBar(QPainter& p) const {
    const QRectF bar = bottomBarRect();
    p.fillRect(bar, kViewerBand);
    if (isVideo()) {
        const QRectF row = controlsRect();
        const qint64 duration = video_ ? std::max<qint64>(0, video_->duration()) : 0;
        const double max = sliderMax();
        // While scrubbing, the scrub value replaces the player's position, so the knob and the
        // left clock follow the pointer and not the playback. The clamp keeps the knob on the
        // track.
        const double value = std::clamp(scrub_ ? *scrub_ : double(video_ ? video_->position() : 0), 0.0, max);
        const QRectF play(row.left() + 10, row.center().y() - kViewerButton / 2, kViewerButton, kViewerButton);
        viewerPlaySign(p, play.adjusted(10, 10, -10, -10), video_ && video_->playing(), video_ ? kViewerInk : kViewerDim);
        const QFont digits = Kx::font(13, 500);
        p.setFont(digits);
        p.setPen(kViewerInk);
        const qreal left = play.right() + 8;
        viewerClockText(p, digits, QRectF(left, row.top(), kViewerClockWidth, row.height()), clock(std::llround(value)), false);
        viewerClockText(p, digits, QRectF(row.right() - 10 - kViewerClockWidth, row.top(), kViewerClockWidth, row.height()), clock(duration), true);
        const qreal tl = left + kViewerClockWidth, tr = row.right() - 16 - kViewerClockWidth;
        const qreal ty = row.center().y();
        p.setPen(Qt::NoPen);
        p.setBrush(kViewerDim);
        p.drawRoundedRect(QRectF(tl, ty - 2, std::max<qreal>(0, tr - tl), 4), 2, 2);
        // The division needs sliderMax() to be above 0. On a 218 px track, 30000 of 120000 ms puts
        // the knob 54.5 px along.
        const qreal kx = tl + (tr - tl) * (value / max);
        p.setBrush(video_ ? kViewerInk : kViewerDim);
        p.drawRoundedRect(QRectF(tl, ty - 2, std::max<qreal>(0, kx - tl), 4), 2, 2);
        p.drawEllipse(QPointF(kx, ty), 7, 7);
    }
    const QString caption = item().text().trimmed();
    if (!caption.isEmpty()) {
        const QRectF r = captionRect();
        const QFont f = Kx::font(16, 400);
        QTextLayout layout(caption, f);
        QTextOption opt;
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(opt);
        const qreal lineH = 16 * 1.35;
        layout.beginLayout();
        qreal y = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(r.width());
            // Lines advance by a fixed 21.6 px and each is centred in that height, so the spacing
            // does not depend on the font's own line height.
            line.setPosition(QPointF(0, y + (lineH - line.height()) / 2));
            y += lineH;
        }
        layout.endLayout();
        // The visible height is the smaller of the caption box and three lines, here 56 against
        // 64.8. Five lines are 108 high, so the text can scroll by 52 at most; a caption that fits
        // gives 0.
        const qreal maxScroll = std::max<qreal>(0, y - std::min<qreal>(r.height(), lineH * 3));
        p.save();
        p.setClipRect(r);
        p.setPen(kViewerInk);
        // The scroll is limited here, where the laid-out height is known; captionScroll_ itself is
        // not changed.
        layout.draw(&p, QPointF(r.left(), r.top() - std::min(captionScroll_, maxScroll)));
        p.restore();
    }
    // The action row.
    QList<Part> row{Part::reply, Part::save};
    if (hasCopy()) row << Part::copy;
    row << Part::forward;
    const qreal cell = bar.width() / row.size();
    const qreal y = bar.bottom() - kBottomBar;
    for (int i = 0; i < row.size(); ++i) {
        const Part part = row[i];
        const QRectF r(bar.left() + cell * i + (cell - kViewerButton) / 2, y + (kBottomBar - kViewerButton) / 2, kViewerButton, kViewerButton);
        bool enabled = true;
        bool busy = false;
        KxGlyph glyph = KxGlyph::Reply;
        switch (part) {
        // Reply and forward are dimmed when the viewer was opened without their callbacks.
        case Part::reply: enabled = bool(args_.onReply); break;
        case Part::save:
            glyph = KxGlyph::Download;
            enabled = saveEnabled();
            busy = saving_;
            break;
        case Part::copy:
            glyph = KxGlyph::Copy;
            enabled = !copying_;
            busy = copying_;
            break;
        default:
            glyph = KxGlyph::Forward;
            enabled = bool(args_.onForward);
            break;
        }
        // A running save or copy shows the spinner in place of its glyph, so the enabled colour
        // has no effect then.
        if (busy) viewerSpinner(p, r.center());
        else kxPaintGlyph(p, glyph, r.adjusted(9, 9, -9, -9), enabled ? kViewerInk : kViewerDim);
    }
}

void MediaViewer::paintPageButtons(QPainter& p) const {
    for (Part part : {Part::previous, Part::next}) {
        // An empty rectangle covers all reasons for hiding the button, such as the first or last
        // page, a single item or a flight under way, so no condition is repeated here.
        const QRectF r = partRect(part);
        if (r.isEmpty()) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 120));
        p.drawEllipse(r);
        viewerChevron(p, r, part == Part::previous ? -1 : 1, kViewerInk);
    }
}

} // namespace qz
