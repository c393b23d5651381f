/*
 * Draws and hit-tests a file message's bubble, and holds the helpers for showing a file name:
 * stripping direction controls, colouring the badge and cutting the middle out. FileBody gathers
 * what it needs in its constructor: the cleaned name, the download item, the state line, a picture
 * source and the caption. After that, paint, hit and shownName take their rectangles from
 * geometry(), which layoutAt computes, so what is drawn and what is tapped agree. The download
 * item is shared with DownloadCenter and read live for the progress ring, while the state line's
 * text is set at construction. The cache of name cuts and its counter are unlocked statics, so
 * callers must stay on one thread.
 */
#include "files.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "bridge/download_center.h"
#include "bridge/net_image.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/visual_media_cache.h"
#include "kit/kx_style.h"
#include "media/media_paint.h"

namespace qz {

namespace {

constexpr qreal kRowThumb = 46;
// Twice kRowThumb, so the picture stays sharp where one logical pixel covers two device pixels.
constexpr int kRowThumbDecode = 92;
constexpr qreal kFilePad = 10;
constexpr qreal kFileSideNear = 12;
constexpr qreal kFileSideAvatar = 4;
constexpr qreal kFileFar = 56;
constexpr qreal kFileBubbleMax = 340;
constexpr qreal kFileBubbleMin = 200;
constexpr qreal kNameGap = 12;
constexpr int kMiddleCutsKept = 2048;

// Counts width tests, not calls: a name answered from the cache adds nothing.
int g_middleLayouts = 0;

// Embeddings, overrides, isolates and direction marks. All lie in the basic plane, so testing
// single UTF-16 units is enough and half of a surrogate pair can't match.
bool directionControl(char16_t c) {
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F || c == 0x061C;
}

// Must add up the same fonts and padding that the quote is drawn with: padding above and below,
// one bold line if there is a title, then one line height per wrapped text line.
qreal fileQuoteHeight(const KxQuoteLines& q) {
    qreal h = 2 * KxBubbleMetrics::quotePadV;
    if (!q.title.isEmpty()) h += std::ceil(QFontMetricsF(Kx::font(KxBubbleMetrics::quotePx, KxBubbleMetrics::quoteTitleWeight)).height());
    h += std::ceil(q.text.size() * QFontMetricsF(Kx::font(KxBubbleMetrics::quotePx)).height());
    return h;
}

} // namespace

// For example, "photo", U+202E, "gpj.exe" would be displayed as "photoexe.jpg"; without the
// control it reads "photogpj.exe".
QString shownFileName(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (QChar c : name)
        if (!directionControl(c.unicode())) out += c;
    return out;
}

// The lookup is case sensitive, so "PDF" would get the same default blue as an unknown or empty
// extension.
QColor fileBadgeColor(const QString& ext) {
    static const QHash<QString, QRgb> colours = {
        {QStringLiteral("pdf"), 0xFFE53935},  {QStringLiteral("doc"), 0xFF3D7BE5},  {QStringLiteral("docx"), 0xFF3D7BE5},
        {QStringLiteral("pages"), 0xFF3D7BE5}, {QStringLiteral("xls"), 0xFF2E9E5B},  {QStringLiteral("xlsx"), 0xFF2E9E5B},
        {QStringLiteral("csv"), 0xFF2E9E5B},  {QStringLiteral("numbers"), 0xFF2E9E5B}, {QStringLiteral("ppt"), 0xFFEF7B2C},
        {QStringLiteral("pptx"), 0xFFEF7B2C}, {QStringLiteral("key"), 0xFFEF7B2C},  {QStringLiteral("zip"), 0xFF8D6E63},
        {QStringLiteral("rar"), 0xFF8D6E63},  {QStringLiteral("7z"), 0xFF8D6E63},
    };
    return QColor::fromRgba(colours.value(ext, 0xFF3390EC));
}

void paintFileBadge(QPainter& p, const QRectF& c, const QString& name) {
    // The extension comes from the stripped name, so callers may pass the raw one and the badge
    // still matches the name shown.
    const QString ext = fileExtension(shownFileName(name));
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fileBadgeColor(ext));
    p.drawEllipse(c);
    const qreal d = c.width();
    if (!ext.isEmpty()) {
        p.setPen(Qt::white);
        // Longer extensions get smaller type to stay inside the circle: at a diameter of 46, "pdf"
        // is set at 12.42 and "docx" at 10.12.
        p.setFont(Kx::font(d * (ext.size() <= 3 ? 0.27 : 0.22), 700));
        p.drawText(c, Qt::AlignCenter, ext.toUpper());
    } else {
        // A sheet with a folded corner.
        const QRectF s(c.center().x() - d * 0.19, c.center().y() - d * 0.25, d * 0.38, d * 0.5);
        QPainterPath sheet;
        sheet.moveTo(s.topLeft());
        sheet.lineTo(s.right() - d * 0.12, s.top());
        sheet.lineTo(s.right(), s.top() + d * 0.12);
        sheet.lineTo(s.bottomRight());
        sheet.lineTo(s.bottomLeft());
        sheet.closeSubpath();
        p.setBrush(Qt::white);
        p.drawPath(sheet);
    }
    p.restore();
}

// Returns the text whole if it fits; otherwise searches for the largest number of stem characters
// that fits around the ellipsis. Each result is remembered, because measuring text on every
// repaint is slow.
QString middleEllipsis(const QString& text, const QFont& font, qreal maxWidth) {
    static QHash<QString, QString> cuts;
    // The width is rounded to one decimal, so 200.01 and 200.04 share a cut. The separator keeps
    // text, font and width from running together into the same key.
    const QString key = text + u'\x1f' + font.key() + u'\x1f' + QString::number(maxWidth, 'f', 1);
    if (const auto it = cuts.constFind(key); it != cuts.constEnd()) return *it;
    const QFontMetricsF fm(font);
    const auto fits = [&](const QString& s) {
        ++g_middleLayouts;
        return fm.horizontalAdvance(s) <= maxWidth;
    };
    QString out;
    if (fits(text)) {
        out = text;
    } else {
        const QChar ellipsis(0x2026);
        const int dot = int(text.lastIndexOf(u'.'));
        QString ext, stem = text;
        // The limit of 8 counts the dot, so ".numbers" is kept whole. A dot in first place starts
        // no extension: ".gitignore" is all stem.
        if (dot > 0 && text.size() - dot <= 8) {
            ext = text.mid(dot);
            stem = text.left(dot);
        }
        // Keeps k characters of the stem, the odd one going to the head. With k = 5,
        // "holiday-photos.jpeg" becomes "hol…os.jpeg".
        const auto candidate = [&](int k) {
            const int head = (k + 1) / 2;
            QString h = stem.left(head), t = stem.right(k - head);
            // Never half a surrogate pair at either cut.
            if (!h.isEmpty() && h.back().isHighSurrogate()) h.chop(1);
            if (!t.isEmpty() && t.front().isLowSurrogate()) t.remove(0, 1);
            return h + ellipsis + t + ext;
        };
        int lo = 1, hi = int(stem.size()), best = 0;
        // Binary search, relying on candidates getting wider as k grows. With a stem of 14 where 5
        // is the most that fits, it tries 7, 3, 5 and 6, and best ends at 5.
        while (lo <= hi) {
            const int mid = (lo + hi) / 2;
            if (fits(candidate(mid))) {
                best = mid;
                lo = mid + 1;
            } else {
                hi = mid - 1;
            }
        }
        // This fallback isn't measured, so in a very narrow space the ellipsis and extension may
        // be wider than maxWidth.
        out = best > 0 ? candidate(best) : QString(ellipsis) + ext;
    }
    // Emptied in one go rather than by age; the next names are simply measured again.
    if (cuts.size() > kMiddleCutsKept) cuts.clear();
    cuts.insert(key, out);
    return out;
}

int middleEllipsisLayouts() { return g_middleLayouts; }

FileRowLine fileRowLine(const QString& name, qint64 size, const std::shared_ptr<DownloadItem>& item) {
    if (item && item->state == DownloadState::running) {
        // A total below 1 means the size isn't known yet, so only the received amount can be
        // shown.
        if (item->total < 1) return {L(QStringLiteral("正在下载 %s"), fileSizeLabel(item->received)), true};
        return {fileSizeLabel(item->received) + QStringLiteral(" / ") + fileSizeLabel(item->total), true};
    }
    QStringList parts;
    // A finished download that isn't listed falls through to size and type, as do the states other
    // than running and done.
    if (item && item->listed && item->state == DownloadState::done) {
        parts << L(QStringLiteral("已下载"));
        if (size > 0) parts << fileSizeLabel(size);
    } else {
        if (size > 0) parts << fileSizeLabel(size);
        const QString ext = fileExtension(shownFileName(name));
        if (!ext.isEmpty()) parts << ext.toUpper();
    }
    return {parts.join(QStringLiteral(" · ")), false};
}

// ---- the file message's body

FileBody::FileBody(MediaBodyFacts facts) : f_(std::move(facts)) {
    const TextMessage& m = f_.message;
    key_ = mediaCacheKey(m);
    name_ = shownFileName(m.mediaName());
    if (name_.isEmpty()) name_ = L(QStringLiteral("文件"));
    // Stays null without a URL or a known download, so each use of item_ checks it first.
    if (!m.mediaURL().isEmpty()) item_ = DownloadCenter::instance().find(m.mediaURL());
    line_ = fileRowLine(m.mediaName(), m.mediaSize(), item_);
    if (viewableKind(shownFileName(m.mediaName())) == u"image") {
        const QByteArray bytes = m.localBytes().value_or(QByteArray());
        if (!bytes.isEmpty()) {
            // Sources are tried from nearest to farthest: bytes held by the message, a file on
            // disk, then the network. The differing key prefixes keep pictures from bytes and from
            // files apart.
            thumb_ = bytesImage(QStringLiteral("fr:b:") + key_, bytes, kRowThumbDecode);
        } else {
            std::optional<QString> path = rememberedMediaFile(m.mediaURL());
            if (!path && !m.mediaURL().isEmpty()) path = DownloadCenter::instance().cachedPath(m.mediaURL());
            // A path that bridgeFileImage turns down also falls through to the network.
            if (path && bridgeFileImage(*path)) thumb_ = fileImage(QStringLiteral("fr:f:") + key_, *path, kRowThumbDecode);
            else if (!m.mediaURL().isEmpty()) thumb_ = netImageSized(m.mediaURL(), kRowThumbDecode);
        }
    }
    meta_ = KxMetaLook{f_.time, f_.views, f_.edited, f_.mine, f_.mine ? f_.ticks : 0, m.localStatus()};
    // The caption takes meta_, so meta_ has to be filled before this.
    const QString caption = shownMediaCaption(f_.caption, m);
    if (!caption.isEmpty()) caption_ = std::make_unique<MediaCaption>(caption, f_, meta_);
}

// Defined here because the header only forward-declares MediaCaption, and unique_ptr needs the
// complete type to delete it.
FileBody::~FileBody() = default;

// Stacks the parts downwards in the bubble's own coordinates, then moves them to its place in the
// row. Parts that are absent stay null rectangles, which paint and hit use as the test for
// skipping them.
FileBody::Geometry FileBody::layoutAt(qreal width) const {
    Geometry g;
    const qreal side = f_.withAvatar ? kFileSideAvatar : kFileSideNear;
    // Leaves 56 free on the far side, but gives that up before going under 200. With a side of 12,
    // a width of 360 gives 292, 240 gives 200, and 150 gives 138.
    const qreal bw = std::max<qreal>(std::min(kFileBubbleMin, width - side), std::min(kFileBubbleMax, width - side - kFileFar));
    const qreal inner = bw - 2 * kFilePad;
    qreal y = 8;
    if (!f_.sender.isEmpty()) {
        g.sender = QRectF(kFilePad, y, inner, std::ceil(kxSenderSize(f_.sender, f_.role).height()));
        y = g.sender.bottom() + 4;
    }
    if (!f_.quoteName.isEmpty() || !f_.message.quoteText().isEmpty()) {
        // Wrapping the quote is redone only when the inner width changes; quoteAt_ starts at -1,
        // so the first layout always does it.
        if (quoteAt_ != inner) {
            quote_ = kxQuoteLines(f_.quoteName, f_.quoteText, inner);
            quoteAt_ = inner;
        }
        g.quote = QRectF(kFilePad, y, inner, fileQuoteHeight(quote_));
        y = g.quote.bottom() + 6;
    }
    g.thumb = QRectF(kFilePad, y, kRowThumb, kRowThumb);
    const qreal tx = g.thumb.right() + kNameGap;
    // The name and state line get the bubble's width less 78, at least 120.
    const qreal textW = std::max<qreal>(120, bw - 78);
    g.name = QRectF(tx, y + 2, textW, 22);
    g.line = QRectF(tx, y + 25, textW, 18);
    y = g.thumb.bottom();
    if (caption_) {
        g.caption = QRectF(kFilePad, y + 6, inner, std::ceil(caption_->height(inner)));
        y = g.caption.bottom() + 6;
    } else {
        const QSizeF s = mediaStampSize(meta_);
        g.stamp = QRectF(bw - kFilePad - s.width(), y + 2, s.width(), s.height());
        y = g.stamp.bottom() + 6;
    }
    // Own messages sit at the right: width 360 with a bubble of 292 and a side of 12 starts at 56.
    const qreal x = f_.mine ? width - side - bw : side;
    g.box = QRectF(x, 4, bw, y);
    const QPointF shift = g.box.topLeft();
    for (QRectF* r : {&g.sender, &g.quote, &g.thumb, &g.name, &g.line, &g.caption, &g.stamp})
        if (!r->isNull()) r->translate(shift);
    // The box is y tall and starts at 4, which leaves 4 above and 4 below it.
    g.height = y + 8;
    return g;
}

// Uses the same font and width as paint, so both get the same cut.
QString FileBody::shownName(qreal width) const { return middleEllipsis(name_, Kx::font(15, 500), geometry(width).name.width()); }

void FileBody::paint(QPainter& p, qreal width) const {
    const Geometry g = geometry(width);
    const bool dark = f_.dark;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(kxBubbleColor(f_.mine, dark));
    p.drawRoundedRect(g.box, MediaLook::bubbleRadius, MediaLook::bubbleRadius);
    if (!g.sender.isNull()) kxPaintSender(p, g.sender, f_.sender, kxSenderColor(f_.mine), f_.role, dark);
    if (!g.quote.isNull()) kxPaintQuote(p, g.quote, quote_, dark);
    const PictureNow pic = pictureNow(thumb_, f_, key_, false, pictureShownIn(p, g.thumb, false));
    if (!pic.image.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(g.thumb, 8, 8);
        p.save();
        // Intersecting keeps any clip the caller has set. The inner save and restore end the
        // rounded clip here; otherwise the name and state line would be clipped away.
        p.setClipPath(clip, Qt::IntersectClip);
        p.fillRect(g.thumb, QColor::fromRgba(dark ? 0xFF1E2A36 : 0xFFE9EEF2));
        paintPicture(p, g.thumb, pic.image, thumb_->key(), false);
        p.restore();
    } else {
        paintFileBadge(p, g.thumb, f_.message.mediaName());
    }
    if (item_ && item_->state == DownloadState::running) {
        const QRectF ring = g.thumb.adjusted(6, 6, -6, -6);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
        if (item_->total < 1) paintMediaSpinner(p, ring.center(), ring.width(), 3, Qt::white);
        else p.drawArc(ring, 90 * 16, -int(std::clamp(item_->progress(), 0.0, 1.0) * 360 * 16));
    }
    const QFont nf = Kx::font(15, 500);
    p.setFont(nf);
    p.setPen(kxBubbleTextColor(dark));
    p.drawText(g.name, Qt::AlignLeft | Qt::AlignVCenter, middleEllipsis(name_, nf, g.name.width()));
    const QFont lf = Kx::font(13);
    p.setFont(lf);
    p.setPen(line_.accent ? Kx::accent() : QColor::fromRgba(dark ? 0xFF708499 : 0xFF707579));
    p.drawText(g.line, Qt::AlignLeft | Qt::AlignVCenter, kxElided(line_.text, lf, g.line.width(), 1));
    if (caption_) caption_->paint(p, g.caption.topLeft(), g.caption.width(), dark, nullptr);
    else paintMediaStamp(p, g.stamp.topLeft(), meta_, false, dark);
    p.restore();
}

// Order matters where areas overlap: retry is tested before the caption, so a tap on the failed
// mark isn't taken for a link.
MediaHit FileBody::hit(QPointF pos, qreal width) const {
    const Geometry g = geometry(width);
    if (!g.box.contains(pos)) return {};
    if (f_.message.localStatus() == u"failed") {
        // With a caption there is no separate stamp, so the mark is looked for in the caption's
        // bottom right corner.
        const QRectF foot = g.caption.isNull() ? g.stamp : QRectF(g.caption.right() - 24, g.caption.bottom() - 20, 24, 20);
        if (QRectF(foot.right() - 24, foot.top() - 6, 30, foot.height() + 12).contains(pos)) return {MediaHit::Kind::Retry, {}, {}};
    }
    if (!g.sender.isNull() && kxSenderNameRect(g.sender, f_.role).contains(pos)) return {MediaHit::Kind::Sender, {}, {}};
    // The whole row counts as the file, from the thumbnail to the bubble's right edge, not just
    // the thumbnail.
    if (QRectF(g.thumb.topLeft(), QPointF(g.box.right(), g.thumb.bottom())).contains(pos)) return {MediaHit::Kind::Media, f_.message.clientMsgID(), {}};
    if (caption_ && g.caption.contains(pos))
        if (auto tap = caption_->tapAt(pos - g.caption.topLeft(), g.caption.width())) return {MediaHit::Kind::Link, {}, std::move(tap)};
    return {MediaHit::Kind::Content, {}, {}};
}

// Not still while the message is being sent or its download runs.
bool FileBody::still() const { return f_.message.localStatus() != u"pending" && !(item_ && item_->state == DownloadState::running); }

} // namespace qz
