// Painting the shared-media tabs: only what lies in the page's scroll view is laid out and
// painted, from what the picture caches hold; a missing thumbnail is asked for and painted when
// it comes.

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <algorithm>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "chat/voice_playback.h"
#include "bridge/visual_media_cache.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/media_origin.h"
#include "media_paint.h"
#include "files.h"
#include "shared_media.h"

namespace qz {

namespace {
// Paints the tabs from rows and places derived elsewhere in the class. paintEvent lets a note win
// over the chosen tab's content and draws the bar last, over whatever has scrolled beneath it.
// Pictures arrive in a loop: a paint draws what is cached or starts a load, and the load's
// callback asks for another paint. Because of that loop, painting also changes state: it fills the
// picture handles and the sets that stop repeated requests, and it records the range painted and
// the cells registered as origins.
QColor sharedPlaceholder(bool dark) { return QColor::fromRgba(dark ? 0xFF1E2C3A : 0xFFE4E8EC); }

// A text in at most two lines of width, the last one cut with an ellipsis.
QStringList sharedTwoLines(const QString& text, const QFont& font, int width) {
    QStringList out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    int start = 0;
    for (int n = 0; n < 2; ++n) {
        // The layout only finds where the lines break. The first line is copied as broken, while
        // start is left at the beginning of the last line made.
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        start = line.textStart();
        if (n == 0) out << text.mid(start, line.textLength());
    }
    layout.endLayout();
    // For a text that fits on one line start is still 0, so without this check the whole text
    // would be added a second time. With two lines, everything from the second line's start is
    // elided, including what would have run onto a third.
    if (layout.lineCount() >= 2) {
        const QFontMetrics fm(font);
        out << fm.elidedText(text.mid(start), Qt::ElideRight, width);
    }
    return out;
}

// A play triangle or two pause bars in a square.
void sharedPaintPlay(QPainter& p, const QRectF& sq, bool pause, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    if (pause) {
        // Each bar is 26% of the width and sits 16% in from its side. In a square 14 wide that
        // gives bars of 3.64 with a gap of 2.24 between them.
        const qreal w = sq.width() * 0.26;
        p.drawRoundedRect(QRectF(sq.left() + sq.width() * 0.16, sq.top(), w, sq.height()), 1, 1);
        p.drawRoundedRect(QRectF(sq.right() - sq.width() * 0.16 - w, sq.top(), w, sq.height()), 1, 1);
    } else {
        QPainterPath tri;
        tri.moveTo(sq.left() + sq.width() * 0.15, sq.top());
        tri.lineTo(sq.right(), sq.center().y());
        tri.lineTo(sq.left() + sq.width() * 0.15, sq.bottom());
        tri.closeSubpath();
        p.drawPath(tri);
    }
    p.restore();
}
} // namespace

void SharedMediaTabs::paintEvent(QPaintEvent* e) {
    QPainter p(this);
    const QRect clip = e->rect();
    p.fillRect(clip, Kx::surface(this));
    const QString note = emptyText();
    // Reset for the branches that record no range, the note and the groups tab.
    painted_ = {0, 0};
    if (!note.isEmpty()) {
        paintNote(p, note);
        // The range is empty, its last index lying before its first. Only the media tab passes
        // cells to keep as origins.
        syncAnchors(0, -1);
    } else if (shelf_ == Shelf::media) {
        paintMedia(p, clip);
    } else if (shelf_ == Shelf::groups) {
        paintGroups(p, clip);
        syncAnchors(0, -1);
    } else {
        paintLines(p, clip);
        syncAnchors(0, -1);
    }
    // Has to stay after the content: a pinned bar lies on top of rows that are already painted.
    paintBar(p, barTop());
}

void SharedMediaTabs::paintBar(QPainter& p, int top) const {
    const QRect bar(0, top, width(), kBarHeight);
    p.fillRect(bar, Kx::surface(this));
    // QRect::bottom() is the last row inside the rectangle, so the divider takes the bar's 48th
    // pixel row and adds no height.
    p.fillRect(QRect(0, bar.bottom(), width(), 1), Kx::line(this));
    const QFont chosen = Kx::font(15, 600);
    const QFont other = Kx::font(15, 400);
    for (Shelf s : shelves_) {
        const QRect r = tabRect(s);
        const bool on = s == shelf_;
        p.setFont(on ? chosen : other);
        p.setPen(on ? Kx::accent() : Kx::sub(this));
        p.drawText(r, Qt::AlignCenter, label(s));
        if (on) {
            // The marker is 12 wider than the label but leaves at least 16 of the tab's width
            // free. In a tab 80 wide, a label of 30 gets 42, and a label of 60 gets 64 instead of
            // 72.
            const int w = std::min(r.width() - 16, QFontMetrics(chosen).horizontalAdvance(label(s)) + 12);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            // With the bar at 0 the marker runs from 45 to 48 and covers the divider beneath it.
            p.drawRoundedRect(QRectF(r.center().x() - w / 2.0, bar.bottom() - 2, w, 3), 1.5, 1.5);
            p.restore();
        }
    }
}

void SharedMediaTabs::paintNote(QPainter& p, const QString& text) const {
    const QRect r = noteRect();
    p.setFont(Kx::font(14));
    p.setPen(Kx::sub(this));
    p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignCenter | Qt::TextWordWrap, text);
}

void SharedMediaTabs::paintMedia(QPainter& p, const QRect& clip) {
    const auto [top, bottom] = visibleSpan();
    const int s = cellSize(width());
    const int y0 = std::max(clip.top(), top);
    const int y1 = std::min(clip.bottom(), bottom);
    // Rows repeat every s + kGap pixels below the bar. With cells of 100 and y0 at 300, (300 - 50)
    // / 102 gives row 2, whose first pick is 6.
    const int firstRow = std::max(0, (y0 - kBarHeight - kGap) / (s + kGap));
    // The lower bound makes last equal first - 1 when the clip ends above the first row, for
    // instance when only the bar is repainted, so the loop below paints nothing.
    const int lastRow = std::max(firstRow - 1, (y1 - kBarHeight - kGap) / (s + kGap));
    const int first = firstRow * 3;
    // A row's third cell is lastRow * 3 + 2; the last row of the grid may be shorter, hence the
    // limit to the number of picks.
    const int last = std::min<int>(int(picks_.size()) - 1, lastRow * 3 + 2);
    // Anchors follow what is in view, not what this paint's clip happens to hold.
    const int viewFirst = std::max(0, (top - kBarHeight - kGap) / (s + kGap)) * 3;
    const int viewLast = std::min<int>(int(picks_.size()) - 1, ((bottom - kBarHeight - kGap) / (s + kGap)) * 3 + 2);
    syncAnchors(viewFirst, viewLast);
    for (int i = first; i <= last; ++i) paintThumb(p, itemRect(i), picks_[i]);
    // Half open: the second number is one past the last cell.
    painted_ = {first, last + 1};
}

// Returns a handle to the picture, not the picture itself, and null while there is nothing to ask
// for. The handle is kept under the message's media key, so later paints reuse it and its loading
// state.
PictureRef SharedMediaTabs::thumbOf(const TextMessage& m) {
    const QString key = mediaCacheKey(m);
    if (auto it = thumbs_.constFind(key); it != thumbs_.constEnd()) return *it;
    PictureRef made;
    if (m.mediaKind() == u"video") {
        if (const std::optional<VideoFrame> frame = VisualMedia::instance().frameOf(key); frame && !frame->bytes.isEmpty()) {
            made = bytesImage(QStringLiteral("shared400:") + key, frame->bytes, kThumbWidth);
        } else if (!posterAsked_.contains(key)) {
            // Noted before asking, because every repaint comes through here until the frame is
            // stored and would otherwise ask again.
            posterAsked_.insert(key);
            // The answer can come after the tabs are gone; the QPointer is null by then.
            QPointer<SharedMediaTabs> self(this);
            askPosterFrame(this, [self](const QString&) {
                if (self) self->update();
            }, m, key);
            return nullptr;
        } else {
            // Asked already: painted once the frame is stored.
            return nullptr;
        }
    } else if (m.localBytes() && !m.localBytes()->isEmpty()) {
        // Bytes held by the message are preferred to its address, so a picture that carries them
        // needs no download here.
        made = bytesImage(QStringLiteral("shared400:") + key, *m.localBytes(), kThumbWidth);
    } else if (!m.mediaURL().isEmpty()) {
        made = netImageSized(m.mediaURL(), kThumbWidth);
    }
    // A null handle is not kept, so a message that has neither bytes nor an address now is looked
    // at again by the next paint.
    if (made) thumbs_.insert(key, made);
    return made;
}

void SharedMediaTabs::paintThumb(QPainter& p, const QRect& cell, const TextMessage& m) {
    const bool dark = Kx::darkOf(this);
    // Drawn first in every case, so a picture that is loading, failed or missing leaves a plain
    // cell.
    p.fillRect(cell, sharedPlaceholder(dark));
    const QString key = mediaCacheKey(m);
    if (const PictureRef pic = thumbOf(m)) {
        if (const std::optional<QImage> img = pic->cached()) {
            paintPicture(p, cell, *img, pic->key(), true);
        } else if (!thumbFailed_.contains(key) && !pic->loading()) {
            // Reached only when no load is running and none has failed for this key.
            QPointer<SharedMediaTabs> self(this);
            const QString picKey = pic->key();
            pic->load(this, [self, key, picKey](QImage img) {
                if (!self) return;
                if (img.isNull()) {
                    // Remembering the failure ends the loop: the update below paints again, and
                    // without this entry that paint would start the same load once more.
                    self->thumbFailed_.insert(key);
                } else {
                    // Scaled to the cell now, between frames, so the frame that shows it only copies.
                    const int side = self->cellSize(self->width());
                    QPixmap scratch(1, 1);
                    // The scratch pixmap is thrown away. It carries the widget's pixel ratio so
                    // that the scaling done here matches the one needed on screen.
                    scratch.setDevicePixelRatio(self->devicePixelRatioF());
                    QPainter warm(&scratch);
                    paintPicture(warm, QRectF(0, 0, side, side), img, picKey, true);
                }
                self->update();
            });
        }
    }
    if (m.mediaKind() != u"video") return;
    // The video label: a play mark and, when known, the length.
    const QString len = m.mediaSeconds() > 0 ? mediaClock(m.mediaSeconds()) : QString();
    const QFont f = Kx::font(11, 500);
    const qreal mark = 8;
    // Includes the gap of 4 after the play mark. A length 26 wide gives 30, so the pill is sized
    // for a content of 38 by 14; without a length only the mark counts.
    const qreal textW = len.isEmpty() ? 0 : QFontMetricsF(f).horizontalAdvance(len) + 4;
    const QSizeF pill = mediaPillSize(QSizeF(mark + textW, 14));
    // The + 1 makes up for QRect::bottom() being one less than the true edge. In a cell from 50 to
    // 150 the pill ends at 146, 4 above the edge.
    const QRectF box(cell.left() + 4, cell.bottom() + 1 - 4 - pill.height(), pill.width(), pill.height());
    paintMediaPill(p, box);
    sharedPaintPlay(p, QRectF(box.left() + MediaLook::pillPadH, box.center().y() - mark / 2, mark, mark), false, Qt::white);
    if (!len.isEmpty()) {
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(box.left() + MediaLook::pillPadH + mark + 4, box.top(), textW, box.height()), Qt::AlignVCenter | Qt::AlignLeft, len);
    }
}

void SharedMediaTabs::paintLines(QPainter& p, const QRect& clip) {
    // Has to come first: places_ must match the present width, and its entries are read below with
    // the same index as lines_.
    layoutLines(width());
    const auto [top, bottom] = visibleSpan();
    const int y0 = std::max(clip.top(), top);
    const int y1 = std::min(clip.bottom(), bottom);
    // Finds the first place that starts below y0; the step back gives the one that contains it.
    // With tops at 48, 84 and 148 and y0 at 100 the search stops at 148 and the step returns to
    // 84. It depends on the tops being in ascending order.
    auto it = std::upper_bound(places_.begin(), places_.end(), y0, [](int y, const Place& pl) { return y < pl.top; });
    if (it != places_.begin()) --it;
    const int first = int(it - places_.begin());
    int i = first;
    const QFont headerFont = Kx::font(13, 500);
    for (; i < int(places_.size()) && places_[size_t(i)].top <= y1; ++i) {
        const SharedLine& line = lines_[i];
        const QRect r(0, places_[size_t(i)].top, width(), places_[size_t(i)].height);
        if (line.header()) {
            p.setFont(headerFont);
            p.setPen(Kx::sub(this));
            p.drawText(r.adjusted(16, 0, -16, 0), Qt::AlignLeft | Qt::AlignVCenter, line.month);
            continue;
        }
        // A file row needs just its message. The voice and link rows take the pick's index, since
        // they also look up playback or the derived link row with it.
        if (shelf_ == Shelf::files) paintFileRow(p, r, picks_[line.index]);
        else if (shelf_ == Shelf::voice) paintVoiceRow(p, r, line.index);
        else paintLinkRow(p, r, line.index);
    }
    // These are indexes into lines_, month headers included, with the end one past the last line
    // painted.
    painted_ = {first, i};
}

void SharedMediaTabs::paintFileRow(QPainter& p, const QRect& r, const TextMessage& m) const {
    // The centre of a QRect rounds down for an even height, and the + 1 makes up for it. A row
    // from 84 to 148 has its centre at 115, so the badge runs from 94 to 138 with 10 pixels free
    // on both sides.
    const QRectF badge(16, r.center().y() - 22 + 1, 44, 44);
    paintFileBadge(p, badge, m.mediaName());
    const int left = 16 + 44 + 12;
    const int w = width() - left - 16;
    const QFont title = Kx::font(15, 500);
    p.setFont(title);
    p.setPen(Kx::ink(this));
    const QString name = m.mediaName().isEmpty() ? L(QStringLiteral("文件")) : shownFileName(m.mediaName());
    p.drawText(QRect(left, r.top() + 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(name, Qt::ElideRight, w));
    QStringList parts;
    // A size of zero is left out, so the line then shows just the day without a separator.
    if (m.mediaSize() > 0) parts << fileSizeLabel(m.mediaSize());
    parts << sharedDay(m.sendTime(), now_);
    const QFont small = Kx::font(13);
    p.setFont(small);
    p.setPen(Kx::sub(this));
    p.drawText(QRect(left, r.top() + 34, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(parts.join(QStringLiteral(" · ")), Qt::ElideRight, w));
}

void SharedMediaTabs::paintVoiceRow(QPainter& p, const QRect& r, int index) const {
    const TextMessage& m = picks_[index];
    const QRectF disc(16, r.center().y() - 22 + 1, 44, 44);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Kx::accent());
    p.drawEllipse(disc);
    p.restore();
    const bool playing = voicePlaying(index);
    // The triangle is moved 1.5 to the right because its weight lies on its left side; the pause
    // bars are symmetrical and stay centred.
    sharedPaintPlay(p, QRectF(disc.center().x() - 7 + (playing ? 0 : 1.5), disc.center().y() - 8, 14, 16), playing, Qt::white);
    const int left = 16 + 44 + 12;
    const int w = width() - left - 16;
    const QFont title = Kx::font(15, 500);
    p.setFont(title);
    p.setPen(Kx::ink(this));
    // Without a name lookup the sender's ID is shown.
    const QString who = a_.nameOf ? a_.nameOf(m.sendID()) : m.sendID();
    p.drawText(QRect(left, r.top() + 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(who, Qt::ElideRight, w));
    const QFont small = Kx::font(13);
    p.setFont(small);
    p.setPen(Kx::sub(this));
    p.drawText(QRect(left, r.top() + 34, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
               mediaClock(m.mediaSeconds()) + QStringLiteral(" · ") + sharedDay(m.sendTime(), now_));
}

void SharedMediaTabs::paintLinkRow(QPainter& p, const QRect& r, int index) const {
    const std::optional<SharedLinkRow>& row = linkRows_[size_t(index)];
    // A pick without a derived link row leaves its place blank.
    if (!row) return;
    const QRectF tile(16, r.top() + SharedLook::linkPadV, 46, 46);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor wash = Kx::accent();
    wash.setAlpha(Kx::darkOf(this) ? 60 : 36);
    p.setBrush(wash);
    p.drawRoundedRect(tile, 8, 8);
    p.restore();
    p.setFont(Kx::font(18, 600));
    p.setPen(Kx::accent());
    p.drawText(tile, Qt::AlignCenter, row->letter.toUpper());
    const int left = 16 + 46 + 12;
    const int w = width() - left - 16;
    int y = r.top() + SharedLook::linkPadV;
    const QFont host = Kx::font(15, 600);
    p.setFont(host);
    p.setPen(Kx::ink(this));
    p.drawText(QRect(left, y, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(host).elidedText(row->host, Qt::ElideRight, w));
    y += 20;
    if (!row->line.isEmpty()) {
        const QFont small = Kx::font(13);
        p.setFont(small);
        p.setPen(Kx::sub(this));
        // Takes one or two steps of 18, so the links below start at different heights from row to
        // row.
        for (const QString& l : sharedTwoLines(row->line, small, w)) {
            p.drawText(QRect(left, y, w, 18), Qt::AlignLeft | Qt::AlignVCenter, l);
            y += 18;
        }
    }
    const QFont linkFont = Kx::font(13.5);
    p.setFont(linkFont);
    p.setPen(linkColor(this));
    for (int k = 0; k < std::min<int>(3, int(row->links.size())); ++k) {
        // linkRect places the link lines by itself and y is not passed on. A change to the text
        // heights above must therefore be matched there and in the measured row height.
        const QRect lr = linkRect(index, k);
        p.drawText(lr, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(linkFont).elidedText(row->links[k], Qt::ElideRight, lr.width()));
    }
}

QImage SharedMediaTabs::faceOf(const QString& url) {
    if (url.isEmpty()) return {};
    // Shares the hash with the message thumbnails; the prefix keeps the two kinds of key apart.
    // The first request creates an empty entry, which the next line fills.
    PictureRef& ref = thumbs_[QStringLiteral("face:") + url];
    // Twice the 44 pixel disc, which keeps the face sharp at a pixel ratio of 2.
    if (!ref) ref = netImageSized(url, 88);
    if (const std::optional<QImage> img = ref->cached()) return *img;
    // A failed address is not tried again, which also keeps the callback's update from starting an
    // endless chain of loads.
    if (!ref->loading() && !thumbFailed_.contains(url)) {
        QPointer<SharedMediaTabs> self(this);
        ref->load(this, [self, url](QImage img) {
            if (!self) return;
            if (img.isNull()) self->thumbFailed_.insert(url);
            self->update();
        });
    }
    // An empty image tells paintGroups to draw the coloured disc with the initial, until a repaint
    // finds the face cached.
    return {};
}

void SharedMediaTabs::paintGroups(QPainter& p, const QRect& clip) {
    // A lookup that has not started looks the same as one under way.
    if (groupsState_ == GroupsState::loading || groupsState_ == GroupsState::idle) {
        paintMediaSpinner(p, QPointF(width() / 2.0, kBarHeight + 36 + 12), 24, 2.5, Kx::accent());
        return;
    }
    const QFont title = Kx::font(15, 500);
    const QFont small = Kx::font(13);
    for (int i = 0; i < groupList_.size(); ++i) {
        const QRect r = groupRect(i);
        // Skipping rows outside the clip also means that their faces are not requested.
        if (r.bottom() < clip.top() || r.top() > clip.bottom()) continue;
        const GroupRoom& g = groupList_[i];
        // A name made only of spaces counts as missing, and the group's ID takes its place, for
        // the initial as well.
        const QString name = g.name.trimmed().isEmpty() ? g.groupID : g.name.trimmed();
        const QRectF disc(16, r.center().y() - 22 + 1, 44, 44);
        const QImage face = faceOf(g.faceURL);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        if (!face.isNull()) {
            QPainterPath clipPath;
            clipPath.addEllipse(disc);
            // Cuts the square face to the disc. The restore below must come before the texts, or
            // they would be clipped to the disc too.
            p.setClipPath(clipPath);
            p.drawImage(disc, face);
        } else {
            p.setBrush(Kx::groupColor(g.colorIndex, g.groupID));
            p.drawEllipse(disc);
            p.setFont(Kx::font(17, 600));
            p.setPen(Qt::white);
            p.drawText(disc, Qt::AlignCenter, Kx::initial(name));
        }
        p.restore();
        const int left = 16 + 44 + 12;
        const int w = width() - left - 16;
        p.setFont(title);
        p.setPen(Kx::ink(this));
        p.drawText(QRect(left, r.top() + 12, w, 20), Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(title).elidedText(name, Qt::ElideRight, w));
        p.setFont(small);
        p.setPen(Kx::sub(this));
        p.drawText(QRect(left, r.top() + 34, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   countL(g.memberCount, QStringLiteral("1 位成员"), QStringLiteral("%s 位成员")));
    }
}

} // namespace qz
