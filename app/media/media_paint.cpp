/*
 * Draws the parts that picture and video messages share (time stamp, haze, spinner, broken marks,
 * scaled pictures, moving frames, captions) and fetches what they show without holding up a paint.
 * A body asks pictureNow during its paint and gets an image, a failure or nothing yet; a load or
 * scale begun there ends in the refresh callback, which leads to another paint. Copies at shown
 * size sit in QPixmapCache under a key that pictureNow and paintPicture must build alike. The
 * records of failures and of scales under way are function statics without a lock, so they belong
 * to one thread.
 */
#include "media_paint.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include <QCoro/QCoroFuture>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/net_image.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

namespace ML = MediaLook;

constexpr qreal kStampState = 16;
constexpr qreal kStampSpinner = 12;
// Milliseconds on the monotonic clock, so a change of the wall clock neither shortens nor prolongs
// the wait.
constexpr qint64 kFailureQuietMs = 60000;

QColor stampInk(bool onPicture, bool mine, bool dark) {
    if (onPicture) return Qt::white;
    if (mine && dark) return QColor(255, 255, 255, 178);
    return QColor::fromRgba(ML::stampGrey);
}

// Picture keys that failed lately and when: asked again only after a quiet minute.
QHash<QString, qint64>& pictureFailures() {
    static QHash<QString, qint64> failures;
    return failures;
}

// A separable box blur run three times: close to a Gaussian of the same spread, in linear time.
void boxBlur(QImage& img, int radius) {
    // The image must have 32-bit pixels, since scan lines are read as QRgb. Each pass keeps a
    // running sum of the window from i - radius to i + radius, so the cost per pixel does not grow
    // with the radius.
    if (radius < 1) return;
    const int w = img.width(), h = img.height();
    std::vector<QRgb> line(size_t(std::max(w, h)));
    const auto pass = [&](bool horizontal) {
        const int n = horizontal ? w : h, m = horizontal ? h : w;
        for (int j = 0; j < m; ++j) {
            // Coordinates outside the image are clamped to its border, so edge pixels repeat
            // there. The window can then always be divided by its full span, and the border does
            // not darken.
            auto at = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(img.scanLine(horizontal ? j : std::clamp(i, 0, h - 1)))[horizontal ? std::clamp(i, 0, w - 1) : j];
            };
            // The sums start as the window around pixel 0. With radius 5 that is positions -5 to
            // 5, eleven samples, of which -5 to -1 all read pixel 0.
            int sum[4] = {0, 0, 0, 0};
            for (int i = -radius; i <= radius; ++i) {
                const QRgb c = at(i);
                sum[0] += qRed(c), sum[1] += qGreen(c), sum[2] += qBlue(c), sum[3] += qAlpha(c);
            }
            const int span = 2 * radius + 1;
            for (int i = 0; i < n; ++i) {
                // The result goes to a side buffer, because the window still has to subtract
                // unblurred pixels that lie up to radius behind i. Writing in place would make the
                // sum drift.
                line[size_t(i)] = qRgba(sum[0] / span, sum[1] / span, sum[2] / span, sum[3] / span);
                const QRgb out = at(i - radius), in = at(i + radius + 1);
                sum[0] += qRed(in) - qRed(out), sum[1] += qGreen(in) - qGreen(out), sum[2] += qBlue(in) - qBlue(out), sum[3] += qAlpha(in) - qAlpha(out);
            }
            for (int i = 0; i < n; ++i) at(i) = line[size_t(i)];
        }
    };
    for (int k = 0; k < 3; ++k) {
        pass(true);
        pass(false);
    }
}

QImage makeHaze(QSize size, bool dark) {
    // Made at a quarter of the size: the blur hides the difference, and a 340 px haze costs a
    // few hundred microseconds once instead of a full-size blur.
    constexpr int kDown = 4;
    // Rounds up, so a side of 1 to 4 px still gives one pixel: 340 becomes 85 and 341 becomes 86.
    const QSize small((size.width() + kDown - 1) / kDown, (size.height() + kDown - 1) / kDown);
    QImage img(small, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor::fromRgba(dark ? 0xFF2A3542 : 0xFF8FA1B3));
    {
        // The painter lives in this block so that it has ended before boxBlur writes to the pixels
        // directly.
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const qreal w = small.width(), h = small.height();
        QColor blue = Kx::accent();
        blue.setAlphaF(0.55);
        p.setBrush(blue);
        p.drawEllipse(QRectF(-0.2 * w, -0.15 * h, 0.7 * w, 0.7 * h));
        p.setBrush(QColor(255, 255, 255, dark ? 60 : 110));
        p.drawEllipse(QRectF(w * 1.1 - 0.7 * w, h * 1.1 - 0.7 * h, 0.7 * w, 0.7 * h));
    }
    // Sigma 18 at full size; three box passes of radius r spread about r at a quarter.
    boxBlur(img, std::max(1, int(std::round(18.0 / kDown))));
    return img;
}

// The device size a picture is drawn at, and the pixmap key of its copy scaled to it.
QSize shownPicturePx(QSize image, QSizeF area, qreal dpr, bool cover) {
    const QSizeF fit = QSizeF(image).scaled(area, cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    return (fit * std::max<qreal>(1, dpr)).toSize().boundedTo(image).expandedTo(QSize(1, 1));
}

// The image's cacheKey is part of the name, so a newly decoded picture under the same key does not
// pick up the scaled copy of the old one. Shallow copies of a QImage share their cacheKey and
// therefore find the same entry.
QString shownPictureKey(const QString& key, QSize px, const QImage& image) {
    return QStringLiteral("mediaPic:%1:%2x%3:%4").arg(key).arg(px.width()).arg(px.height()).arg(image.cacheKey());
}

// Decoded pictures whose shown copy is being scaled on the decoders, by picture key: their
// bodies keep the placeholder until the copy is kept, then are asked to repaint.
QSet<QString>& pictureScalesUnderWay() {
    static QSet<QString> keys;
    return keys;
}

// The arguments are taken by value because they must outlive the suspension; references to the
// caller's variables would dangle by the time the scaling ends.
QCoro::Task<void> scaleLandedPicture(QString key, QString scaledKey, QImage image, QSize px, QPointer<QObject> owner,
                                     std::function<void(const QString&)> refresh, QString mediaKey) {
    auto work = QtConcurrent::run(pictureDecodePool(), [image = std::move(image), px] {
        decodeWorkerGivesWay();
        return image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    });
    QImage scaled = co_await work;
    // The mark goes before the refresh: while it stands, pictureNow answers with nothing, and the
    // repaint would only show the placeholder again. It is also removed when scaling gave a null
    // image, in which case paintPicture makes the copy itself.
    pictureScalesUnderWay().remove(key);
    if (!scaled.isNull()) QPixmapCache::insert(scaledKey, QPixmap::fromImage(std::move(scaled)));
    // The owner may have been destroyed during the wait. The scaled copy is still kept for other
    // bodies that show the picture at this size.
    if (owner && refresh) refresh(mediaKey);
}

} // namespace

QSizeF mediaStampSize(const KxMetaLook& look) {
    KxMetaLook l = look;
    return kxMetaGeometry(l).size;
}

// failedMark receives the rectangle of the failure sign in the coordinates of at, for hit testing.
// It is written only when that sign is drawn and otherwise left as it was, so the caller has to
// clear it beforehand.
void paintMediaStamp(QPainter& p, QPointF at, const KxMetaLook& look, bool onPicture, bool dark, QRectF* failedMark) {
    if (!onPicture) {
        kxPaintMeta(p, at, look, dark);
        // kxPaintMeta draws the whole stamp here; the geometry is worked out again only to report
        // where the failure sign lies.
        if (failedMark && look.status == u"failed") {
            const KxMetaGeometry g = kxMetaGeometry(look);
            *failedMark = g.state.translated(at);
        }
        return;
    }
    const KxMetaGeometry g = kxMetaGeometry(look);
    const QColor ink = stampInk(true, look.mine, dark);
    p.save();
    p.translate(at);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(Kx::font(ML::stampPx));
    p.setPen(ink);
    if (!g.views.isNull()) {
        // The eye is 14 px wide and centred on the line, and the count begins at 16, which leaves
        // a 2 px gap.
        kxPaintGlyph(p, KxGlyph::Eye, QRectF(g.views.left(), g.views.center().y() - 7, 14, 14), ink);
        p.drawText(g.views.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, look.views);
    }
    if (!g.edited.isNull()) p.drawText(g.edited, Qt::AlignLeft | Qt::AlignVCenter, L(QStringLiteral("已编辑")));
    // drawText clips to its rectangle, so the time gets 2 px of spare width.
    p.drawText(g.time.adjusted(0, 0, 2, 0), Qt::AlignLeft | Qt::AlignVCenter, look.time);
    const QString mark = kxMetaMark(look);
    if (mark == u"spinner") {
        paintMediaSpinner(p, g.state.center(), kStampSpinner, 1.6, ink);
    } else if (mark == u"error") {
        kxPaintGlyph(p, KxGlyph::Error, g.state, QColor::fromRgba(ML::failLight));
        if (failedMark) *failedMark = g.state.translated(at);
    } else if (mark == u"tick") {
        kxPaintGlyph(p, KxGlyph::Tick, g.state, ink);
    } else if (mark == u"ticks") {
        kxPaintGlyph(p, KxGlyph::DoubleTick, g.state, ink);
    }
    p.restore();
}

QSizeF mediaPillSize(QSizeF content) { return content + QSizeF(2 * MediaLook::pillPadH, 2 * MediaLook::pillPadV); }

void paintMediaPill(QPainter& p, const QRectF& pill) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(pill, MediaLook::pillRadius, MediaLook::pillRadius);
    p.restore();
}

// The pixmap is cached per whole-pixel size and theme, so repaints and bodies of equal size share
// one haze. An area below one pixel is raised to 1x1 to keep the image from being empty.
void paintMediaHaze(QPainter& p, const QRectF& area, bool dark) {
    const QSize size = area.size().toSize().expandedTo(QSize(1, 1));
    const QString key = QStringLiteral("mediaHaze:%1x%2:%3").arg(size.width()).arg(size.height()).arg(int(dark));
    QPixmap haze;
    if (!QPixmapCache::find(key, &haze)) {
        haze = QPixmap::fromImage(makeHaze(size, dark));
        QPixmapCache::insert(key, haze);
    }
    p.save();
    // The haze holds a quarter of the pixels each way (85 for 340), so it is stretched about four
    // times here and needs smoothing to hide the steps.
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(area, haze, QRectF(haze.rect()));
    p.restore();
}

void paintBrokenCover(QPainter& p, const QRectF& area, bool compact) {
    p.save();
    p.fillRect(area, QColor(0, 0, 0, 153));
    // The same font serves for eliding and for drawing; a different one would make the text cut to
    // the wrong width.
    const QFont f = Kx::font(compact ? 11 : 13, 600);
    p.setFont(f);
    p.setPen(Qt::white);
    const QRectF inner = area.adjusted(6, 4, -6, -4);
    p.drawText(inner, Qt::AlignCenter | Qt::TextWordWrap, kxElided(L(QStringLiteral("打不开这个文件")), f, inner.width(), 2));
    p.restore();
}

// No timer runs here: the arc moves only when the caller repaints.
void paintMediaSpinner(QPainter& p, QPointF centre, qreal diameter, qreal stroke, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Half the stroke lies outside the arc's radius, so it is taken off to stay within the
    // diameter: 12 with a stroke of 1.6 gives 5.2.
    const qreal r = (diameter - stroke) / 2;
    // Drawn where the clock says: a row that repaints shows it further on.
    const int start = int((Clock::monotonic() % 1000) * 360 / 1000);
    p.drawArc(QRectF(centre.x() - r, centre.y() - r, 2 * r, 2 * r), -start * 16, 270 * 16);
    p.restore();
}

void paintBrokenIcon(QPainter& p, const QRectF& s, bool video) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::white, s.width() / 14, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    if (video) {
        p.drawRoundedRect(QRectF(s.left() + s.width() * 0.08, s.top() + s.height() * 0.28, s.width() * 0.58, s.height() * 0.44), 3, 3);
        QPainterPath lens;
        lens.moveTo(s.left() + s.width() * 0.7, s.center().y());
        lens.lineTo(s.right() - s.width() * 0.06, s.top() + s.height() * 0.32);
        lens.lineTo(s.right() - s.width() * 0.06, s.bottom() - s.height() * 0.32);
        lens.closeSubpath();
        p.drawPath(lens);
    } else {
        // The frame is two open halves in one path. They leave gaps from 0.45 to 0.60 of the width
        // at the top and 0.40 to 0.55 at the bottom, and the crack passes through these at 0.52
        // and 0.48.
        QPainterPath frame;
        frame.moveTo(s.left() + s.width() * 0.45, s.top() + s.height() * 0.15);
        frame.lineTo(s.left() + s.width() * 0.1, s.top() + s.height() * 0.15);
        frame.lineTo(s.left() + s.width() * 0.1, s.bottom() - s.height() * 0.15);
        frame.lineTo(s.left() + s.width() * 0.4, s.bottom() - s.height() * 0.15);
        frame.moveTo(s.left() + s.width() * 0.6, s.top() + s.height() * 0.15);
        frame.lineTo(s.right() - s.width() * 0.1, s.top() + s.height() * 0.15);
        frame.lineTo(s.right() - s.width() * 0.1, s.bottom() - s.height() * 0.15);
        frame.lineTo(s.left() + s.width() * 0.55, s.bottom() - s.height() * 0.15);
        p.drawPath(frame);
        // The crack through the middle.
        QPainterPath crack;
        crack.moveTo(s.left() + s.width() * 0.52, s.top() + s.height() * 0.1);
        crack.lineTo(s.left() + s.width() * 0.44, s.center().y());
        crack.lineTo(s.left() + s.width() * 0.56, s.center().y() + s.height() * 0.08);
        crack.lineTo(s.left() + s.width() * 0.48, s.bottom() - s.height() * 0.1);
        p.drawPath(crack);
    }
    p.restore();
}

void paintPlayMark(QPainter& p, QPointF c, qreal d) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 115));
    p.drawEllipse(c, d / 2, d / 2);
    // The triangle scales with the disc: d = 44 gives a = 14, so it reaches from 6.3 left to 10.5
    // right of the centre and 9.8 up and down. The longer right side puts its centre of mass, not
    // its bounding box, near the middle of the disc.
    const qreal a = d * 28 / 44 / 2;
    QPainterPath tri;
    tri.moveTo(c.x() - a * 0.45, c.y() - a * 0.7);
    tri.lineTo(c.x() - a * 0.45, c.y() + a * 0.7);
    tri.lineTo(c.x() + a * 0.75, c.y());
    tri.closeSubpath();
    p.setBrush(Qt::white);
    p.drawPath(tri);
    p.restore();
}

void paintPicture(QPainter& p, const QRectF& area, const QImage& image, const QString& key, bool cover) {
    if (image.isNull() || area.isEmpty()) return;
    // The painter's horizontal scale, taken as absolute so that a mirrored painter counts the
    // same. shownPicturePx raises values below 1.
    const qreal dpr = std::abs(p.deviceTransform().m11());
    const QSizeF fit = QSizeF(image.size()).scaled(area.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QSize px = shownPicturePx(image.size(), area.size(), dpr, cover);
    // Scaled once per shown size: a scroll step copies it instead of filtering 720 px again.
    const QString scaledKey = shownPictureKey(key, px, image);
    QPixmap shown;
    // Finds the copy that scaleLandedPicture left, if the area and scale match those given to
    // pictureNow; otherwise the scaling happens here, within the paint.
    if (!QPixmapCache::find(scaledKey, &shown)) {
        shown = QPixmap::fromImage(image.size() == px ? image : image.scaled(px, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        QPixmapCache::insert(scaledKey, shown);
    }
    const QRectF target(area.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
    p.save();
    // With cover the target overhangs the area, by 100 on either side for 400x200 in 200x200.
    // Intersecting keeps a clip the caller has already set, which replacing it would lose.
    if (cover) p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    p.drawPixmap(target, shown, QRectF(shown.rect()));
    p.restore();
}

// Gives nothing for media that mayBeAnimated rules out. The remembered file is looked up only when
// there are no bytes in hand, and its path stays empty when none is known.
std::optional<AnimatedPictures::Source> movingSourceOf(const TextMessage& m, const QByteArray& bytes) {
    if (!mayBeAnimated(m.mediaName(), m.mediaURL(), bytes)) return std::nullopt;
    const QString kept = bytes.isEmpty() ? VisualMedia::instance().rememberedMediaFile(m.mediaURL()).value_or(QString()) : QString();
    return AnimatedPictures::Source{bytes, kept, m.mediaURL()};
}

// Returns false when nothing was drawn, so that the caller can paint the still picture instead.
// The place is worked out from the still's size, not the frame's, so both land on the same
// rectangle and the picture does not jump when it starts to move.
bool paintMovingFrame(QPainter& p, const QRectF& area, QSize still, const QString& key, const AnimatedPictures::Source& source,
                      QObject* owner, const std::function<void(const QString&)>& refresh, bool cover) {
    if (still.isEmpty() || area.isEmpty()) return false;
    const qreal dpr = std::max<qreal>(1, std::abs(p.deviceTransform().m11()));
    const QSizeF fit = QSizeF(still).scaled(area.size(), cover ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QSize px = (fit * dpr).toSize();
    const std::optional<QImage> frame = AnimatedPictures::instance().frameNow(key, source, px, owner, refresh);
    if (!frame) return false;
    const QRectF target(area.center() - QPointF(fit.width() / 2, fit.height() / 2), fit);
    p.save();
    if (cover) p.setClipRect(area, Qt::IntersectClip);
    // Frames are decoded at the size shown; one decoded smaller to fit its budget is smoothed up.
    p.setRenderHint(QPainter::SmoothPixmapTransform, frame->size() != px);
    p.drawImage(target, *frame);
    p.restore();
    return true;
}

// Reads the scale exactly as paintPicture does. The painter must carry the same transform as in
// the later paint, or the copy scaled ahead gets a different key and is not found.
PictureShown pictureShownIn(const QPainter& p, const QRectF& area, bool cover) {
    return PictureShown{area.size(), std::abs(p.deviceTransform().m11()), cover};
}

// Never waits: a result with neither image nor failure means the placeholder. The order of the
// checks matters, as each return keeps the later steps, and finally a new load, from running.
PictureNow pictureNow(const std::shared_ptr<PictureProvider>& provider, const MediaBodyFacts& facts, const QString& mediaKey, bool learnRatio,
                      std::optional<PictureShown> shown) {
    PictureNow now;
    if (!provider) return now;
    // Comes before the look at cached(), since the decoded picture may already be there while its
    // scaled copy is not; handing it out would make paintPicture scale it during the paint.
    if (pictureScalesUnderWay().contains(provider->key())) return now;
    if (const std::optional<QImage> img = provider->cached(); img && !img->isNull()) {
        now.image = *img;
        return now;
    }
    const QString key = provider->key();
    if (const auto f = pictureFailures().constFind(key); f != pictureFailures().constEnd()) {
        // A failure at 10000 ms is reported up to 69999; from 70000 on the entry is dropped and
        // the picture is asked for again.
        if (Clock::monotonic() - *f < kFailureQuietMs) {
            now.failed = true;
            return now;
        }
        pictureFailures().remove(key);
    }
    if (!facts.owner || provider->loading()) return now;
    const auto refresh = facts.refresh;
    // The callback may run after this call has returned, so it captures copies and a guarded
    // pointer to the owner, not the facts or the provider.
    provider->load(facts.owner, [refresh, key, mediaKey, learnRatio, shown, owner = QPointer<QObject>(facts.owner)](QImage img) {
        // A null image is the sign of failure. The code still goes on to the refresh below, so the
        // body repaints and finds the failure noted here.
        if (img.isNull()) pictureFailures().insert(key, Clock::monotonic());
        else if (learnRatio && img.height() > 0 && !VisualMedia::instance().ratioOf(mediaKey))
            // The picture's own size, learned once: every later bubble of the key is sized at once.
            VisualMedia::instance().rememberRatio(mediaKey, double(img.width()) / img.height());
        if (!img.isNull() && shown && !shown->area.isEmpty()) {
            // Scaled on the decoders before the body shows it. A body whose size changes with the
            // ratio just learned scales the rest itself.
            const QSize px = shownPicturePx(img.size(), shown->area, shown->dpr, shown->cover);
            const QString scaledKey = shownPictureKey(key, px, img);
            QPixmap kept;
            // Scaling ahead is skipped when the picture already has the shown size, when its copy
            // is kept, or when a scale for this key is under way. The body is then refreshed at
            // once.
            if (px != img.size() && !QPixmapCache::find(scaledKey, &kept) && !pictureScalesUnderWay().contains(key)) {
                // Marked before the task starts, because the task removes the mark itself. If it
                // ran through without suspending, a mark set afterwards would stay and the picture
                // would never show.
                pictureScalesUnderWay().insert(key);
                auto task = scaleLandedPicture(key, scaledKey, img, px, owner, refresh, mediaKey);
                // Dropping a QCoro task does not cancel it; the coroutine runs on and calls
                // refresh itself, which is why this path returns without doing so.
                Q_UNUSED(task);
                return;
            }
        }
        if (refresh) refresh(mediaKey);
    });
    return now;
}

void forgetPictureFailuresForTesting() { pictureFailures().clear(); }

// A caption of blanks counts as empty and gives way to the message's own text.
QString shownMediaCaption(const QString& caption, const TextMessage& m) {
    const QString c = caption.trimmed();
    return c.isEmpty() ? m.text().trimmed() : c;
}

// Text spans and stamp size are prepared once, independent of width; height, paint and tapAt then
// take the inner width each time and must be given the same one to agree.
MediaCaption::MediaCaption(const QString& text, const MediaBodyFacts& f, const KxMetaLook& meta) : meta_(meta) {
    KxBubbleLook look;
    look.text = text;
    look.mine = f.mine;
    look.mentionRanges = f.mentionRanges;
    look.mentionIds = f.mentionIds;
    look.onMention = f.onMention;
    QTextCharFormat base;
    base.setFont(Kx::font(KxBubbleMetrics::bodyPx));
    base.setForeground(kxBubbleTextColor(f.dark));
    text_ = std::make_unique<KxTextLayout>(KxBubblePainter::bodySpans(look, f.dark), base, KxBubbleMetrics::bodyLine,
                                           KxTextFlow::OwnDirection);
    stamp_ = mediaStampSize(meta_);
}

qreal MediaCaption::height(qreal inner) const {
    const KxTextMetrics m = text_->measure(inner);
    // Must pass the same arguments as paint does, or the reserved height and the place of the
    // stamp part ways.
    return arrangeStamped(inner, QSizeF(m.contentWidth, m.height), stamp_, m.lastLineEnd, KxBubbleMetrics::stampGap, m.rightToLeft)
        .size.height();
}

void MediaCaption::paint(QPainter& p, QPointF at, qreal inner, bool dark, QRectF* failedMark) const {
    // The layout object is shared by the methods and keeps its last width, so it is laid out for
    // this width before drawing.
    text_->layout(inner);
    p.setPen(kxBubbleTextColor(dark));
    text_->draw(p, at);
    const KxTextMetrics m = text_->measure(inner);
    // The stamp is placed from the arranged size, not the text's: with inner 300 and a stamp 50
    // wide it starts at 250, or at 0 after right-to-left text, and its lower edge meets the
    // arranged height.
    const StampArrangement a =
        arrangeStamped(inner, QSizeF(m.contentWidth, m.height), stamp_, m.lastLineEnd, KxBubbleMetrics::stampGap, m.rightToLeft);
    // The stamp sits at the caption's bottom right, or bottom left after a right-to-left text.
    const QPointF stampAt(at.x() + (a.rightToLeft ? 0 : inner - stamp_.width()), at.y() + a.size.height() - stamp_.height());
    paintMediaStamp(p, stampAt, meta_, false, dark, failedMark);
}

std::function<void()> MediaCaption::tapAt(QPointF pos, qreal inner) const {
    // Laid out again because the last call may have used another width. No origin is passed, so
    // pos counts from the caption's top left corner.
    text_->layout(inner);
    return text_->tapAt(pos);
}

qreal mediaQuoteHeight(const KxQuoteLines& q) {
    qreal h = 2 * KxBubbleMetrics::quotePadV;
    if (!q.title.isEmpty()) h += std::ceil(QFontMetricsF(Kx::font(KxBubbleMetrics::quotePx, KxBubbleMetrics::quoteTitleWeight)).height());
    // Rounded up once for all lines together: two lines of 15.3 take 31, not 32. An absent title
    // adds nothing.
    h += std::ceil(q.text.size() * QFontMetricsF(Kx::font(KxBubbleMetrics::quotePx)).height());
    return h;
}

namespace {
// Everything is held by value, since the caller's message and key may be gone when the frame
// arrives.
QCoro::Task<void> posterFrameArrives(QPointer<QObject> owner, std::function<void(const QString&)> refresh, TextMessage message, QString key) {
    const std::optional<VideoFrame> frame = co_await videoFrameOf(message);
    // Checked after the wait, during which the owner may have been destroyed.
    if (!owner || !refresh) co_return;
    // Only a ratio not yet known is learned, and only from positive sides, which also rules out a
    // division by zero. Without a frame the body is refreshed all the same.
    if (frame && frame->width > 0 && frame->height > 0 && !VisualMedia::instance().ratioOf(key))
        VisualMedia::instance().rememberRatio(key, double(frame->width) / frame->height);
    refresh(key);
}
} // namespace

// Returns at once; the task outlives the dropped handle and reports through refresh.
void askPosterFrame(QObject* owner, std::function<void(const QString&)> refresh, const TextMessage& message, const QString& key) {
    auto ask = posterFrameArrives(QPointer<QObject>(owner), std::move(refresh), message, key);
    Q_UNUSED(ask);
}

} // namespace qz
