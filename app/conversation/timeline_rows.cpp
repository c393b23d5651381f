/*
 * Builds, lays out, paints and hit-tests one row of the chat timeline. The constructor copies what
 * the row needs from the model and inputs and makes a body. A geometry computed per width then
 * feeds height, painting and hit-testing alike, so what is drawn and what answers a tap share the
 * same rectangles. paintFast draws the content from a cached picture whose pixels come from a
 * buffer pool in this file, and goes back to paint when the state or the transform rules a picture
 * out. Geometry and picture are mutable caches filled inside const methods. A folded row has no
 * body and no height, so the methods check for that before they use the body.
 */
#include "timeline_rows.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <map>

#include "conversation/timeline_bodies.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "base/person_color.h"
#include "kit/stamped_text.h"

namespace qz {

namespace {

constexpr qreal kRowAvatarRadius = 16;
constexpr qreal kAvatarLeft = 8;
constexpr qreal kAvatarColumn = 40;
constexpr qreal kMarkColumn = 36;
constexpr qreal kMarkSize = 24;
constexpr qreal kChipGapV = 8;
constexpr qreal kChipPx = 13;
constexpr qreal kChipPadH = 12;
constexpr qreal kChipPadV = 4;
constexpr qreal kChipRadius = 12;
constexpr qreal kReactHeight = 28;
constexpr qreal kReactSpacing = 6;
constexpr qreal kReactBottom = 4;
constexpr qreal kReactEmojiPx = 16;
constexpr qreal kReactCountPx = 13;
constexpr qreal kReactorRadius = 9;
constexpr qreal kReactorGap = 2;
constexpr int kReactorsShown = 4;
// The top byte is alpha: 0x33 of 0xFF lets a fifth of the accent blue through, so text on the chip
// keeps its contrast. The row plates below use 0xCC, four fifths.
constexpr QRgb kChipMineFill = 0x333390EC;
constexpr QRgb kChipDark = 0xFF243140;
constexpr QRgb kChipLight = 0xFFE8EEF3;
constexpr QRgb kChipLightEdge = 0xFFC9D3DC;
constexpr QRgb kRowPlateDark = 0xCC242F3D;
constexpr QRgb kRowPlateLight = 0xCCFFFFFF;
constexpr QRgb kDayTextLight = 0xFF707579;
constexpr qreal kHighlightDark = 0.24;
constexpr qreal kHighlightLight = 0.16;

QFont chipFont() { return Kx::font(kChipPx); }

// With 13 px text this is ceil(17.55) + 8 = 26. The geometry and the height estimate both add two
// 8 px gaps to it, so a day chip costs a row 42.
qreal chipHeight() { return std::ceil(kChipPx * 1.35) + 2 * kChipPadV; }

// The width of one reaction chip.
qreal reactionWidth(const ReactionChip& c) {
    // Padding is 12 / 1.5 = 8 on each side, 16 in all. The advances here have to match those in
    // paintReactions, or emoji, discs and text run out of the plate.
    qreal w = kChipPadH * 2 / 1.5 + kxEmojiWidth(c.emoji, kReactEmojiPx);
    if (c.reactors.isEmpty() && c.count > 0)
        w += 4 + QFontMetricsF(Kx::font(kReactCountPx, 600)).horizontalAdvance(QString::number(c.count));
    // At most four discs show. Six reactors take 4 + 4 * 18 + 3 * 2 = 82 for the discs, and the
    // next step adds room for "+2".
    const int shown = std::min<int>(kReactorsShown, int(c.reactors.size()));
    if (shown > 0) w += 4 + shown * (2 * kReactorRadius) + (shown - 1) * kReactorGap;
    if (c.reactors.size() > kReactorsShown)
        w += 4 + QFontMetricsF(Kx::font(12)).horizontalAdvance(QStringLiteral("+%1").arg(c.reactors.size() - kReactorsShown));
    // Rounding up keeps fractional font advances from cutting the last glyph.
    return std::ceil(w);
}

void paintInitialDisc(QPainter& p, const QRectF& r, const QString& name, const QColor& colour) {
    kxPaintInitialDisc(p, r, name, colour, Kx::font(r.height() * 0.45, 600));
}

// The buffers of row pictures. Rows take pictures as they come on screen and drop them as they
// leave, a few hundred kilobytes each on every step of a long scroll: fresh allocations of that
// size fault their pages in each time, and the freed ones stay in the heap as the resident set
// grows. The few buffers a screen needs go round instead. Used on the UI thread only.
class PicturePool {
public:
    static PicturePool& instance() {
        static PicturePool pool;
        return pool;
    }
    ~PicturePool() {
        for (const auto& [size, data] : free_) ::operator delete(data);
    }
    // Hands out an image over a pooled or new buffer. The pixels are whatever the last user left
    // there, so the caller must fill the image before painting on it.
    QImage take(QSize size) {
        const qsizetype line = qsizetype(size.width()) * 4;
        const qsizetype bytes = line * size.height();
        uchar* data = nullptr;
        qsizetype capacity = 0;
        // Takes the smallest free buffer that is large enough, but not one over twice the need
        // plus a page, so a small row doesn't tie up a big buffer. A 300 by 50 picture needs 60000
        // bytes and accepts a capacity up to 124096.
        if (const auto it = free_.lower_bound(bytes); it != free_.end() && it->first <= 2 * bytes + kPage) {
            capacity = it->first;
            data = it->second;
            freeBytes_ -= capacity;
            free_.erase(it);
        } else {
            // Rounded up to whole pages, so rows of nearly equal size can use each other's
            // buffers: 60000 bytes become 15 pages, 61440.
            capacity = (bytes + kPage - 1) / kPage * kPage;
            data = static_cast<uchar*>(::operator new(size_t(capacity)));
        }
        // The image doesn't own its pixels in the usual way: Qt calls giveBack with the slot once
        // the last QImage sharing the data is gone. A copy of a row's picture held elsewhere
        // therefore keeps the buffer out of the pool.
        return QImage(data, size.width(), size.height(), line, QImage::Format_ARGB32_Premultiplied, &PicturePool::giveBack,
                      new Slot{data, capacity});
    }

private:
    static constexpr qsizetype kPage = 4096;
    static constexpr qsizetype kKeepFree = qsizetype(6) << 20;
    // Carries the real capacity beside the pointer, because the image only knows the size it was
    // asked for, which can be smaller. The pool must file the buffer under its capacity.
    struct Slot {
        uchar* data;
        qsizetype capacity;
    };
    static void giveBack(void* info) {
        const Slot* slot = static_cast<Slot*>(info);
        instance().put(slot->data, slot->capacity);
        delete slot;
    }
    void put(uchar* data, qsizetype capacity) {
        free_.emplace(capacity, data);
        freeBytes_ += capacity;
        // Drops the largest buffers first until at most 6 MiB stay free. That takes few frees and
        // leaves the small sizes in stock; a single buffer above the limit is freed at once.
        while (freeBytes_ > kKeepFree) {
            const auto largest = std::prev(free_.end());
            freeBytes_ -= largest->first;
            ::operator delete(largest->second);
            free_.erase(largest);
        }
    }
    std::multimap<qsizetype, uchar*> free_;
    qsizetype freeBytes_ = 0;
};

} // namespace

// The flags, names and chips set here are not updated later, so a row has to be made anew when
// they change. The theme is fixed for the row's life too, which is why the cached picture doesn't
// compare it.
TimelineRowView::TimelineRowView(const TimelineModel& model, int row, const TimelineInputs& in, bool dark) : dark_(dark) {
    const TimelineRow& r = model.rows()[row];
    const TextMessage& m = model.messageOf(r);
    const TimelineChat& chat = model.chat();
    id_ = m.clientMsgID();
    sendID_ = m.sendID();
    folded_ = r.folded;
    mine_ = r.mine;
    // Leaves the body null and every other flag at its default. The album's first row draws this
    // item.
    if (folded_) return;
    if (r.dayChip) dayText_ = dayLabel(m.sendTime());
    const bool invite = isGroupInvite(m);
    avatar_ = chat.isGroup && !mine_ && !m.isService() && !invite;
    if (avatar_) {
        // Falls back to the sender's ID without a label function, and to "?" when the label comes
        // back empty, so the disc has an initial to show.
        avatarName_ = chat.senderLabel ? chat.senderLabel(m.sendID()) : m.sendID();
        avatarID_ = m.sendID();
        if (avatarName_.isEmpty()) avatarName_ = QStringLiteral("?");
        avatarMuted_ = in.mutedMembers.contains(m.sendID());
    }
    // Select mode is read from the selection being non-empty at this moment. It decides whether
    // the row gives up a column for the mark, and so also the body's width and height.
    const bool selectMode = !in.selected.isEmpty();
    const auto card = ChannelCard::from(m.card());
    selectable_ = selectMode && !m.isService() && !invite && !(card && card->legacy()) && m.localStatus() != u"failed";
    // Each condition alone turns the reply swipe off, including a missing reply callback, which
    // leaves nothing to call at the end of the drag.
    swipes_ = !model.searching() && !in.blocked && !in.replyOff && chat.channelId.isEmpty() && !m.isService() && bool(in.onReply);
    if (const auto* chips = model.reactions(id_)) chips_ = *chips;
    if (in.lastReaction.startsWith(id_ + u'|')) liveChip_ = in.lastReaction.mid(id_.size() + 1);
    body_ = makeRowBody(model, row, in, dark_, avatar_);
}

TimelineRowView::~TimelineRowView() = default;

bool TimelineRowView::showsMedia(const QString& key) const { return body_ && body_->showsMedia(key); }
bool TimelineRowView::followsDownloads() const { return body_ && body_->followsDownloads(); }

QList<MediaThumbSpot> TimelineRowView::thumbs(qreal width) const {
    if (!body_ || folded_) return {};
    const Geometry& g = geometry(width);
    QList<MediaThumbSpot> out = body_->thumbs(g.bodyWidth);
    // The body reports its thumbnails from its own origin; adding the body's offset gives row
    // coordinates.
    for (MediaThumbSpot& s : out) s.rect.translate(g.body);
    return out;
}

bool TimelineRowView::centred() const { return body_ && body_->centred(); }

const TimelineRowView::Geometry& TimelineRowView::geometry(qreal width) const {
    // One width is cached, and the initial -1 matches no real width. The returned reference points
    // at that cache, so a call with another width overwrites what an earlier caller still holds.
    if (geo_.width == width) return geo_;
    Geometry g;
    g.width = width;
    if (folded_) {
        geo_ = g;
        return geo_;
    }
    qreal y = 0;
    if (!dayText_.isEmpty()) {
        const qreal w = std::ceil(QFontMetricsF(chipFont()).horizontalAdvance(dayText_)) + 2 * kChipPadH;
        g.chip = QRectF((width - w) / 2, y + kChipGapV, w, chipHeight());
        y += chipHeight() + 2 * kChipGapV;
    }
    const qreal x0 = avatar_ ? kAvatarColumn : 0;
    const qreal markW = selectable_ ? kMarkColumn : 0;
    // Never below 1, so a very narrow view doesn't hand the body a zero or negative width.
    g.bodyWidth = std::max<qreal>(1, width - x0 - markW);
    const qreal bodyH = body_->height(g.bodyWidth);
    g.body = QPointF(x0, y);
    // Spans the full row width, not just the bubble: the highlight fills this area and hitAt uses
    // it to tell the content from the chips and the day chip.
    g.content = QRectF(0, y, width, bodyH);
    // Aligned to the bottom of the body, 2 px above its lower edge, so beside a tall bubble the
    // avatar sits by its last line.
    if (avatar_) g.avatar = QRectF(kAvatarLeft, y + bodyH - 2 * kRowAvatarRadius - 2, 2 * kRowAvatarRadius, 2 * kRowAvatarRadius);
    if (selectable_) g.mark = QRectF(width - kMarkColumn + (kMarkColumn - kMarkSize) / 2 - 6, y + (bodyH - kMarkSize) / 2, kMarkSize, kMarkSize);
    y += bodyH;
    if (!chips_.isEmpty()) {
        const qreal left = mine_ ? 56 : (avatar_ ? 48 : 12);
        const qreal right = mine_ ? 16 : 48;
        const qreal avail = std::max<qreal>(40, width - left - right);
        // Starts with one empty line, so last() is valid from the first chip on. Widths are
        // gathered by line before any rectangle is made, because my rows are right-aligned and
        // need a line's total first.
        QList<QList<qreal>> lines{{}};
        qreal lineW = 0;
        for (const ReactionChip& c : chips_) {
            const qreal w = reactionWidth(c);
            // The first chip of a line is placed even if it is wider than the space, so no empty
            // line arises. With 100 available, widths 50 and 40 share a line (50 + 6 + 40 = 96)
            // and a third of 30 starts the next.
            if (!lines.last().isEmpty() && lineW + kReactSpacing + w > avail) {
                lines.append(QList<qreal>());
                lineW = 0;
            }
            lineW += (lines.last().isEmpty() ? 0 : kReactSpacing) + w;
            lines.last().append(w);
        }
        for (const QList<qreal>& line : lines) {
            qreal total = 0;
            for (qreal w : line) total += w;
            total += kReactSpacing * (line.size() - 1);
            qreal x = mine_ ? width - right - total : left;
            for (qreal w : line) {
                // Rectangles are added in the order of chips_, and painting and hit-testing rely
                // on the same index meaning the same chip in both lists.
                g.chips << QRectF(x, y, w, kReactHeight);
                x += w + kReactSpacing;
            }
            y += kReactHeight + kReactSpacing;
        }
        y += kReactBottom - kReactSpacing;
    }
    g.height = std::ceil(y);
    geo_ = g;
    return geo_;
}

qreal TimelineRowView::height(qreal width) const { return geometry(width).height; }

QRectF TimelineRowView::contentRect(qreal width) const { return geometry(width).content; }

QRectF TimelineRowView::bodyRect(qreal width) const {
    const Geometry& g = geometry(width);
    if (!body_) return {};
    return body_->box(g.bodyWidth).translated(g.body);
}

QRectF TimelineRowView::inkRect(qreal width) const {
    const Geometry& g = geometry(width);
    QRectF r = bodyRect(width);
    if (!g.chip.isEmpty()) r = r.united(g.chip);
    if (avatar_) r = r.united(g.avatar);
    for (const QRectF& c : g.chips) r = r.united(c);
    if (!g.mark.isEmpty()) r = r.united(g.mark);
    // Antialiased edges and the reply swipe's shadow reach a little past the boxes.
    return r.adjusted(-2, -2, 2, 2).intersected(QRectF(0, 0, width, g.height));
}

void TimelineRowView::paintContent(QPainter& p, const Geometry& g, const RowState& st) const {
    if (st.highlight) {
        QColor c = Kx::accent();
        c.setAlphaF(dark_ ? kHighlightDark : kHighlightLight);
        p.fillRect(g.content, c);
    }
    if (avatar_) {
        p.setRenderHint(QPainter::Antialiasing);
        // The sender's colour, as the chat list and the member list give the same person.
        paintInitialDisc(p, g.avatar, avatarName_, personColor(avatarID_));
        if (avatarMuted_) {
            const QRectF badge(g.avatar.right() - 12, g.avatar.bottom() - 12, 14, 14);
            p.setPen(QPen(QColor::fromRgba(dark_ ? 0xFF17212B : 0xFFFFFFFF), 1.4));
            p.setBrush(Kx::danger());
            p.drawEllipse(badge);
        }
    }
    p.save();
    // Only the body follows the swipe; the avatar, the mark and the highlight stay where they are.
    p.translate(g.body + QPointF(-st.swipe, 0));
    body_->paint(p, g.bodyWidth, st);
    p.restore();
    if (!g.mark.isEmpty()) {
        p.setRenderHint(QPainter::Antialiasing);
        if (st.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            p.drawEllipse(g.mark);
            kxPaintGlyph(p, KxGlyph::Tick, g.mark.adjusted(4, 4, -4, -4), Qt::white);
        } else {
            p.setPen(QPen(QColor::fromRgba(dark_ ? 0xFF708499 : 0xFF707579), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(g.mark.adjusted(1, 1, -1, -1));
        }
    }
}

void TimelineRowView::paint(QPainter& p, qreal width, const RowState& st) const {
    const Geometry& g = geometry(width);
    if (folded_) return;
    p.setRenderHint(QPainter::Antialiasing);
    paintDayChip(p, g);
    paintContent(p, g, st);
    paintReactions(p, g, st);
}

void TimelineRowView::paintDayChip(QPainter& p, const Geometry& g) const {
    if (g.chip.isEmpty()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(dark_ ? kRowPlateDark : kRowPlateLight));
    p.drawRoundedRect(g.chip, kChipRadius, kChipRadius);
    p.setFont(chipFont());
    p.setPen(dark_ ? QColor(Qt::white) : QColor::fromRgba(kDayTextLight));
    p.drawText(g.chip, Qt::AlignCenter, dayText_);
    p.restore();
}

void TimelineRowView::paintReactions(QPainter& p, const Geometry& g, const RowState& st) const {
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < g.chips.size(); ++i) {
        const ReactionChip& c = chips_[i];
        const QRectF r = g.chips[i];
        p.save();
        if (!st.popEmoji.isEmpty() && c.emoji == st.popEmoji) {
            // Scales the chip around its own centre and raises it by the lift. The surrounding
            // save and restore keep this from moving the next chips.
            p.translate(r.center() - QPointF(0, st.popLift));
            p.scale(st.popScale, st.popScale);
            p.translate(-r.center());
        }
        p.setRenderHint(QPainter::Antialiasing);
        if (c.mine) {
            p.setPen(QPen(Kx::accent(), 1));
            p.setBrush(QColor::fromRgba(kChipMineFill));
        } else if (dark_) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgba(kChipDark));
        } else {
            // The light chip's fill is within a few steps of the light wallpaper it sits on: a
            // hairline in a darker tone of it keeps the chip a chip.
            p.setPen(QPen(QColor::fromRgba(kChipLightEdge), 1));
            p.setBrush(QColor::fromRgba(kChipLight));
        }
        // Inset by half a pixel so the 1 px outline lies inside the chip's rectangle instead of
        // straddling its edge.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), kChipRadius, kChipRadius);
        qreal x = r.left() + kChipPadH / 1.5;
        kxPaintEmoji(p, QRectF(x, r.top(), r.right() - x, r.height()), c.emoji, kReactEmojiPx,
                     dark_ ? QColor(Qt::white) : QColor::fromRgba(0xFF222222));
        x += kxEmojiWidth(c.emoji, kReactEmojiPx);
        const QColor sub = QColor::fromRgba(dark_ ? 0xFF708499 : 0xFF707579);
        // The plain total shows only when no reactors are known; otherwise the discs and the "+N"
        // stand for the count.
        if (c.reactors.isEmpty() && c.count > 0) {
            const QFont cf = Kx::font(kReactCountPx, 600);
            p.setFont(cf);
            p.setPen(c.mine ? Kx::accent() : sub);
            x += 4;
            p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft, QString::number(c.count));
        }
        const int shown = std::min<int>(kReactorsShown, int(c.reactors.size()));
        if (shown > 0) x += 4;
        for (int k = 0; k < shown; ++k) {
            paintInitialDisc(p, QRectF(x, r.center().y() - kReactorRadius, 2 * kReactorRadius, 2 * kReactorRadius), c.reactors[k].name, Kx::avatarColor(c.reactors[k].name));
            x += 2 * kReactorRadius + kReactorGap;
        }
        if (c.reactors.size() > kReactorsShown) {
            p.setFont(Kx::font(12));
            p.setPen(sub);
            // The loop left a 2 px gap after the last disc, and 2 more make the 4 px that
            // reactionWidth reserved before this text.
            p.drawText(QRectF(x + 2, r.top(), r.right() - x, r.height()), Qt::AlignVCenter | Qt::AlignLeft,
                       QStringLiteral("+%1").arg(c.reactors.size() - kReactorsShown));
        }
        p.restore();
    }
}

bool TimelineRowView::restless() const { return !folded_ && body_ && !body_->still(); }

bool TimelineRowView::paintsFromPicture(const QTransform& dt, const RowState& st) const {
    // Highlight, text selection, swipe and the playing waveform change the content from frame to
    // frame, so a picture would go stale at once. A popping reaction isn't tested, because the
    // chips are painted live in either case.
    const bool plain = !st.highlight && st.selEnd <= st.selStart && st.swipe == 0 && st.wavePhase == 0;
    // Rotation, shear, mirroring and unequal scales are refused: the picture is stored with a
    // single positive scale as its device pixel ratio.
    return !folded_ && plain && body_ && body_->still() && dt.type() <= QTransform::TxScale && dt.m11() > 0 && dt.m11() == dt.m22();
}

QRectF TimelineRowView::pictureInk(const Geometry& g, qreal width) const {
    // Covers what paintContent draws in a plain state, leaving out the day chip and the reactions,
    // which paintFast paints itself.
    QRectF ink = bodyRect(width);
    if (avatar_) ink = ink.united(g.avatar);
    if (!g.mark.isEmpty()) ink = ink.united(g.mark);
    return ink.adjusted(-2, -2, 2, 2).intersected(QRectF(0, 0, width, g.height));
}

QPointF TimelineRowView::ensurePicture(const Geometry& g, qreal width, const QTransform& dt, const RowState& st, const QRectF& ink,
                                       bool* made) const {
    // The picture is made at the same fraction of a pixel the row stands on, so its edges and
    // glyphs come out as painting the row there would draw them.
    const qreal scale = dt.m11();
    const QPointF device = dt.map(ink.topLeft());
    const QPointF whole(std::floor(device.x()), std::floor(device.y()));
    // The fraction is rounded to sixteenths so tiny differences in position don't force a new
    // picture: x = 120.3 gives whole 120 and phase 5/16. Scrolling by whole device pixels keeps
    // the phase, and with it the picture.
    const QPointF phase(std::round((device.x() - whole.x()) * 16) / 16, std::round((device.y() - whole.y()) * 16) / 16);
    Picture& pic = picture_;
    const bool fits = !pic.image.isNull() && pic.width == width && pic.scale == scale && pic.phase == phase &&
                      pic.selectMode == st.selectMode && pic.selected == st.selected;
    if (made) *made = !fits;
    if (!fits) {
        // The phase shifts the drawing right and down, so it counts towards the size, and one more
        // pixel takes the antialiased edge. An ink width of 200.5 at scale 1.5 with phase 5/16
        // gives ceil(301.0625) + 1 = 303.
        const QSize size(int(std::ceil(ink.width() * scale + phase.x())) + 1, int(std::ceil(ink.height() * scale + phase.y())) + 1);
        pic = Picture{PicturePool::instance().take(size), width, scale, phase, st.selectMode, st.selected};
        pic.image.setDevicePixelRatio(scale);
        pic.image.fill(Qt::transparent);
        QPainter ip(&pic.image);
        ip.setRenderHint(QPainter::Antialiasing);
        // The painter works in logical units once the pixel ratio is set, so the phase is divided
        // by the scale. The ink's top left then lands exactly phase device pixels into the image.
        ip.translate(phase / scale - ink.topLeft());
        paintContent(ip, g, st);
    }
    return whole;
}

void TimelineRowView::paintFast(QPainter& p, qreal width, const RowState& st) const {
    if (folded_) return;
    const QTransform dt = p.deviceTransform();
    if (!paintsFromPicture(dt, st)) {
        paint(p, width, st);
        return;
    }
    const Geometry& g = geometry(width);
    // The day chip and the reaction chips are see-through plates over the wallpaper, which stays
    // put while rows scroll: they are painted in place. The content (avatar, bubble, mark) is
    // opaque and goes into the picture.
    paintDayChip(p, g);
    if (const QRectF ink = pictureInk(g, width); !ink.isEmpty()) {
        const QPointF whole = ensurePicture(g, width, dt, st, ink);
        // Drawn one to one on whole device pixels.
        p.drawImage(dt.inverted().map(whole), picture_.image);
    }
    paintReactions(p, g, st);
}

bool TimelineRowView::preparePicture(qreal width, const QTransform& dt, const RowState& st) const {
    if (!paintsFromPicture(dt, st)) return false;
    const Geometry& g = geometry(width);
    const QRectF ink = pictureInk(g, width);
    if (ink.isEmpty()) return false;
    bool made = false;
    ensurePicture(g, width, dt, st, ink, &made);
    // Also false when a fitting picture was already there, so a caller can count only the work
    // really done.
    return made;
}

RowHit TimelineRowView::hitAt(QPointF pos, qreal width, bool selectMode) const {
    const Geometry& g = geometry(width);
    if (folded_) return {};
    // While selecting, a tap anywhere in the row counts as the mark, and chips, avatar and links
    // don't respond. A row that can't be selected gives no hit.
    if (selectMode) return selectable_ ? RowHit{RowHit::Kind::Mark, {}, {}} : RowHit{};
    for (int i = 0; i < g.chips.size(); ++i)
        if (g.chips[i].contains(pos)) return {RowHit::Kind::Chip, chips_[i].emoji, {}};
    if (avatar_ && g.avatar.contains(pos)) return {RowHit::Kind::Avatar, sendID_, {}};
    if (!g.content.contains(pos)) return {};
    // Beside the bubble is the row's, not the bubble's: no menu, no swipe.
    return body_->hit(pos - g.body, g.bodyWidth);
}

QImage TimelineRowView::contentImage(qreal width, qreal dpr) const {
    const Geometry& g = geometry(width);
    const QRectF box = bodyRect(width).united(avatar_ ? g.avatar : QRectF());
    QImage img((box.size() * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(-box.topLeft());
    // A default state paints without highlight, swipe or text selection, whatever the row shows on
    // screen.
    RowState st;
    paintContent(p, g, st);
    return img;
}

bool TimelineRowView::hasText() const { return body_ && !body_->text().isEmpty(); }

QString TimelineRowView::text() const { return body_ ? body_->text() : QString(); }

int TimelineRowView::cursorAt(QPointF pos, qreal width) const {
    const Geometry& g = geometry(width);
    return body_ ? body_->cursorAt(pos - g.body, g.bodyWidth) : 0;
}

qreal TimelineRowView::estimate(const TimelineModel& model, int row, qreal width) {
    const TimelineRow& r = model.rows()[row];
    if (r.folded) return 0;
    const TextMessage& m = model.messageOf(r);
    qreal h = r.dayChip ? chipHeight() + 2 * kChipGapV : 0;
    h += estimateBody(model, r, width - (model.chat().isGroup && !r.mine ? kAvatarColumn : 0));
    // Assumes more than four chips wrap onto a second line, without measuring them: 32 for one
    // line and 66 for two, the same sums as in geometry.
    if (const auto* chips = model.reactions(m.clientMsgID())) h += kReactHeight + kReactBottom + (chips->size() > 4 ? kReactHeight + 6 : 0);
    return std::ceil(h);
}

} // namespace qz
