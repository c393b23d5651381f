/*
 * Shows a chat's messages as a scrolling column with the newest at the bottom, and turns wheel,
 * pointer and key input into scrolling, selection and the callbacks held in in_. setInputs feeds
 * the model, syncHeights gives its rows a remembered or estimated height, layoutScreen replaces
 * estimates by measured heights for what is on screen, and paintEvent draws that. Scrolling is one
 * number, offset_, the distance up from the newest end, so 0 means pinned to the bottom. Row
 * indices shift as messages come and go, so lasting state is kept by message id. Heights fit the
 * model only while rowsGeneration_ equals its generation, and a change of height must set
 * prefixDirty_.
 */
#include "timeline.h"

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "clock.h"
#include "bridge/download_center.h"
#include "conversation/float_jump.h"
#include "conversation/timeline_bodies.h"
#include "kit/media_origin.h"
#include "conversation/timeline_effects.h"
#include "conversation/timeline_rows.h"
#include "server/channel_api_records.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "base/l10n.h"

namespace qz {

namespace {

constexpr qint64 kRevealMs = 320;
constexpr qint64 kFlashMs = 1500;
constexpr qint64 kBottomMs = 260;
constexpr qint64 kReplyDelayMs = 80;
constexpr qint64 kDoubleClickMs = 300;
constexpr qint64 kHoldMs = 400;
constexpr qreal kDoubleClickDistance = 100;
constexpr qreal kRevealAlign = 0.45;
// Pixels for one wheel notch, which Qt reports as 120 units of angleDelta: 120 scrolls 60 px, a
// half notch of 60 units scrolls 30.
constexpr qreal kWheelNotch = 60;
constexpr qreal kDragSlop = 4;
constexpr qreal kSwipeSlop = 10;
// The row follows a swipe up to 84 px, and letting go at 56 px or more replies, so the reply point
// is reached before the row stops moving.
constexpr qreal kSwipeMax = 84;
constexpr qreal kSwipeReply = 56;
constexpr qreal kScrolledUp = 160;
constexpr qreal kMentionInset = 16;
constexpr int kFloatMargin = 12;
// Upper bound for the row views kept alive; trimViews drops those unused for longest.
constexpr size_t kLiveViews = 160;
// How far beyond each edge of the screen rows are measured and painted ahead: a few wheel steps,
// so a step that finds its turn busy leaves its share to the next ones and the rows still come
// in ready.
constexpr qreal kAheadExtent = 4 * kWheelNotch;
// The share of a turn between frames that work ahead takes: it starts nothing after this.
constexpr qint64 kAheadSliceNs = 750'000;

const QString kNotInRecord = QStringLiteral("这条内容不在当前记录里");

// A picture of a row's content that the menu stage lifts.
class PaintedCopy : public QWidget {
public:
    explicit PaintedCopy(QImage image) : image_(std::move(image)) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The image counts device pixels while the widget counts logical ones: 300 x 80 at ratio 2
        // makes a widget of 150 x 40.
        setFixedSize((QSizeF(image_.size()) / image_.devicePixelRatio()).toSize());
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.drawImage(QPointF(0, 0), image_);
    }

private:
    QImage image_;
};

// Runs a row's tap callback and swallows what it throws, since an exception must not travel
// through Qt's event dispatch. An empty function does nothing.
void runSafely(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (...) {
    }
}

} // namespace

// What lies under a point. While row is -1 the point is on no row, and the other two fields keep
// their defaults.
struct Timeline::Hit {
    int row = -1;
    RowHit hit;
    QPointF local;   // in the row's coordinates
};

Timeline::Timeline(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timeline"));
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    // Qt erases nothing before a paint with this attribute, so paintEvent has to cover the whole
    // exposed area itself; the wallpaper it draws first does that.
    setAttribute(Qt::WA_OpaquePaintEvent);
    dark_ = Kx::darkOf(this);
    scrollTween_ = new KxTween(this);
    connect(scrollTween_, &KxTween::tick, this, [this](double t) {
        // jumpToOffset clears tweening_ before it touches the tween, so a tick that still comes
        // cannot pull the view back.
        if (!tweening_) return;
        const double e = KxCurve::easeOutCubic(std::clamp(t, 0.0, 1.0));
        // A jump's target moves while the rows it passes are measured: follow it.
        const qreal to = tweenTarget_ ? std::clamp(tweenTarget_(), 0.0, maxExtent()) : tweenTo_;
        // Eased from start to end: from 400 to 0 at t = 0.5 the curve gives 0.875, so the offset
        // is 50.
        setOffsetRaw(tweenFrom_ + (to - tweenFrom_) * e);
        onScrollChanged();
        update();
    });
    connect(scrollTween_, &KxTween::finished, this, [this] {
        tweening_ = false;
        tweenTarget_ = nullptr;
    });
    fx_ = new TimelineEffects(this);
    mentionButton_ = new FloatJump(FloatJump::Icon::At, [this] { nextMention(); }, this);
    bottomButton_ = new FloatJump(FloatJump::Icon::Down, [this] { goBottom(); }, this);
    mentionButton_->hide();
    bottomButton_->hide();
    connect(KxTheme::instance(), &KxTheme::changed, this, [this] {
        // Measured heights survive a theme change: resetRows makes the views again but finds the
        // heights by their stamps.
        dark_ = Kx::darkOf(this);
        resetRows();
        update();
    });
    // File rows show their download's progress.
    connect(&DownloadCenter::instance(), &DownloadCenter::changed, this,
            [this] { refreshMedia([](const TimelineRowView& v) { return v.followsDownloads(); }); });
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        // rowStamp covers a row's content, not the interface language, so heights measured with
        // the old texts would still pass as current if they stayed.
        measured_.clear();
        resetRows();
        update();
    });
}

Timeline::~Timeline() = default;

// Drops the views for which concerns returns true, so that view() builds them anew. Compare
// repaintMedia, which keeps the view and only asks for a repaint.
void Timeline::refreshMedia(const std::function<bool(const TimelineRowView&)>& concerns) {
    // The rows of the key are made again from what the caches hold now, and measured again when
    // they come on screen (a learned size may change their height; the row in the middle stays).
    bool any = false;
    for (auto it = views_.begin(); it != views_.end();) {
        if (!concerns(*it->second)) {
            ++it;
            continue;
        }
        // heights_ keeps the old value until measureRow runs again, so nothing on screen moves
        // before the new height is known.
        measured_.remove(it->first);
        // viewIndex_ holds iterators into views_: the entry must go before the list node, or it
        // would dangle.
        viewIndex_.remove(it->first);
        it = views_.erase(it);
        any = true;
    }
    if (any) update();
}

void Timeline::repaintMedia(const QString& key) {
    // A row off screen is not painted, so its picture stops until it comes back.
    for (const auto& [id, v] : views_)
        if (v->showsMedia(key))
            if (const auto r = rowRect(id); r && r->intersects(rect())) update(r->toAlignedRect());
}

// Where a thumbnail stands in global coordinates, or nothing while the timeline is hidden, the row
// is off screen or the row has no such thumbnail.
std::optional<QRectF> Timeline::thumbRect(const QString& rowId, const QString& thumbId) const {
    if (!isVisible()) return std::nullopt;
    const auto r = rowRect(rowId);
    if (!r) return std::nullopt;
    const TimelineRowView& v = view(model_.rowOf(rowId));
    for (const MediaThumbSpot& s : v.thumbs(width()))
        if (s.id == thumbId) {
            const QRectF local = s.rect.translated(r->topLeft());
            // The mapping goes through whole pixels, and the rest lost to rounding is added back:
            // 12.3 is mapped as 12 and then gets its 0.3 again.
            return QRectF(QPointF(mapToGlobal(local.topLeft().toPoint())) + (local.topLeft() - local.topLeft().toPoint()), local.size());
        }
    return std::nullopt;
}

// ---- inputs ----

void Timeline::setInputs(TimelineInputs in) {
    const bool first = rowsGeneration_ == 0 && in_.chat.threadKey.isEmpty();
    const bool another = first || in.chat.threadKey != in_.chat.threadKey;
    const int oldSearchAsk = in_.searchAsk;
    const int oldJumpAsk = in_.jumpAsk;
    const bool wasSearching = model_.searching();
    // At the newest end new rows normally push up what is shown; inside a window they are a newer
    // page coming in below, and the row being read stays where it is.
    const std::optional<Anchor> keep = another ? std::nullopt : anchorNow(model_.windowOpen());
    // Row views copy what they show from the inputs: while none of that changes, the views of
    // rows the model kept stay, and a message sent or arriving lays out only its own row.
    const bool looksSame = !another && sameLook(in_, in) && model_.generation() == rowsGeneration_;
    const auto offsetBefore = offset_;
    // Remembered here because pageLanding_ is cleared further down, before the decision whether to
    // repaint.
    const bool landing = pageLanding_;
    in_ = std::move(in);
    in_.mediaOwner = this;
    // The callback can be called after the timeline is gone, so it holds a QPointer and then does
    // nothing.
    in_.onMediaResult = [self = QPointer<Timeline>(this)](const QString& key) {
        if (self) self->refreshMedia([&key](const TimelineRowView& v) { return v.showsMedia(key); });
    };
    in_.onMediaFrame = [self = QPointer<Timeline>(this)](const QString& key) {
        if (self) self->repaintMedia(key);
    };
    // Nothing of the previous chat may carry over: its tween, marks, press, selection, views and
    // heights all go, and offset 0 shows the newest message.
    if (another) {
        tweening_ = false;
        scrollTween_->setValue(0);
        offset_ = 0;
        flashId_.clear();
        hitId_.clear();
        liftedId_.clear();
        unseen_ = 0;
        showJump_ = false;
        pendingJump_.reset();
        measured_.clear();
        views_.clear();
        viewIndex_.clear();
        effects_.clear();
        clickId_.clear();
        press_.reset();
        selAny_ = false;
        // The shared selection is told only when this timeline had text in it, so a chat change
        // does not wipe one made elsewhere.
        if (!selectedText_.isEmpty()) {
            selectedText_.clear();
            qzSyncSelection({});
        }
    }
    model_.setChat(in_.chat);
    if (another) {
        if (wasSearching) Q_EMIT searchingChanged(false);
        // A jump that comes with the chat (an announcement opened in its chat) runs once it shows.
        if (!first && in_.jumpAsk != oldJumpAsk && !in_.jumpId.isEmpty()) {
            // armSlice comes before resetRows here, in jumpToQuote and in nextMention, so that the
            // heights are taken from the model as it stands afterwards.
            model_.armSlice(in_.jumpId);
            pendingJump_ = in_.jumpId;
        }
        resetRows();
    } else {
        // Views of rows before changedFrom stay alive; resetRows would build them all again.
        if (looksSame) refreshRows(model_.changedFrom());
        else resetRows();
        // keep is empty when the view was pinned to the newest end, so offset_ stays 0 there and
        // new messages push the older ones up.
        if (keep) restore(*keep);
        if (model_.searching()) {
            hitId_ = model_.currentHit();
            Q_EMIT searchChanged();
        }
        // The selection follows its messages; one whose end went away ends.
        if (selAny_) {
            if (rowOf(selFrom_) < 0 || rowOf(selTo_) < 0) clearSelection();
            else applySelection();
        }
        noteArrivals();
        if (in_.searchAsk == oldSearchAsk) {
            if (in_.jumpAsk != oldJumpAsk && !in_.jumpId.isEmpty()) {
                model_.armSlice(in_.jumpId);
                resetRows();
                pendingJump_ = in_.jumpId;
            }
        } else {
            // Put off to the next turn of the event loop, so that this update is complete before
            // openSearch changes the rows again.
            QTimer::singleShot(0, this, [self = QPointer<Timeline>(this)] {
                if (self) self->openSearch();
            });
        }
    }
    // The page that was waiting has now reached the rows, so the next history edge may be asked
    // for.
    if (pageLanding_) {
        pageLanding_ = false;
        pagingBusy_ = false;
    }
    fx_->inputsChanged(another);
    queueMentionCheck();
    updateFloats();
    // A hidden or flat widget cannot place a row, so the jump then stays pending for showEvent or
    // resizeEvent. It is cleared before it runs, so it runs once.
    if (pendingJump_ && isVisible() && height() > 0) {
        const QString id = *pendingJump_;
        pendingJump_.reset();
        runJump(id);
    }
    // The chat's inputs come again at every change of the account (a burst into another chat
    // brings them hundreds of times): when no row, no look and no place changed, nothing repaints.
    const bool quiet = !another && looksSame && model_.changedFrom() >= int(model_.rows().size()) &&
                       in_.searchAsk == oldSearchAsk && in_.jumpAsk == oldJumpAsk && offset_ == offsetBefore && !landing;
    if (!quiet) update();
}

void Timeline::setMentionListShown(bool shown) {
    mentionListShown_ = shown;
    updateFloats();
}

// ---- heights ----

void Timeline::resetRows() {
    rowsGeneration_ = model_.generation();
    views_.clear();
    viewIndex_.clear();
    syncHeights();
}

// True when nothing that row views copy from the inputs differs. For the selection only empty
// against not empty counts, because that switches select mode; the mark of a single row comes from
// rowState at paint time.
bool Timeline::sameLook(const TimelineInputs& a, const TimelineInputs& b) {
    return a.roles == b.roles && a.mutedMembers == b.mutedMembers && a.namesKnown == b.namesKnown && a.selected.isEmpty() == b.selected.isEmpty() &&
           a.blocked == b.blocked && a.replyOff == b.replyOff && a.channelViews == b.channelViews && a.goneGroups == b.goneGroups && a.lastReaction == b.lastReaction &&
           a.voice == b.voice && bool(a.onReply) == bool(b.onReply);
}

// Brings views and heights up to date from the given row on. With 50 rows and from = 48, views of
// rows 0 to 47 stay and heights 48 and 49 are looked up again. Views whose message left the model
// go too.
void Timeline::refreshRows(int from) {
    if (model_.generation() == rowsGeneration_ && from >= int(heights_.size())) return;
    rowsGeneration_ = model_.generation();
    for (auto it = views_.begin(); it != views_.end();) {
        const int row = model_.rowOf(it->first);
        if (row >= 0 && row < from) {
            ++it;
            continue;
        }
        viewIndex_.remove(it->first);
        it = views_.erase(it);
    }
    syncHeights(from);
}

// Fills heights_ for the rows from the given index on: the measured height where its stamp still
// fits, else an estimate that measureRow later replaces.
void Timeline::syncHeights(int from) {
    const qreal w = width();
    // Text wraps differently at another width, so no measured height holds any more and every row
    // must be gone through.
    if (w != widthMeasured_) {
        measured_.clear();
        widthMeasured_ = w;
        from = 0;
    }
    const QList<TimelineRow>& rows = model_.rows();
    // Starts no later than the end of the old heights, or added rows would keep the 0 that resize
    // gives them: with 10 old heights, 12 rows and from = 11 it starts at 10.
    from = std::clamp(from, 0, int(std::min<size_t>(heights_.size(), size_t(rows.size()))));
    heights_.resize(size_t(rows.size()));
    for (int i = from; i < rows.size(); ++i) {
        const auto it = measured_.find(model_.messageOf(rows[i]).clientMsgID());
        if (it != measured_.end() && it->stamp == rowStamp(i)) {
            heights_[size_t(i)] = it->height;
            continue;
        }
        // The message has changed since it was measured; without its entry, measureRow will
        // measure it again.
        if (it != measured_.end()) measured_.erase(it);
        heights_[size_t(i)] = TimelineRowView::estimate(model_, i, w);
    }
    prefixDirty_ = true;
}

// A hash of the content that a measured height belongs to. The same message id can come back with
// other text, status or reactions, and a differing stamp tells syncHeights not to trust the old
// height.
size_t Timeline::rowStamp(int row) const {
    const TimelineRow& r = model_.rows()[row];
    const TextMessage& m = model_.messageOf(r);
    size_t h = qHashMulti(0, m.text(), m.localStatus(), m.mediaURL(), r.dayChip, r.folded, r.edited, r.checks, r.mine, r.finalCall, r.quoteStamp,
                          r.shownQuote, r.album.size());
    if (const QList<ReactionChip>* chips = model_.reactions(m.clientMsgID()))
        for (const ReactionChip& c : *chips) h = qHashMulti(h, c.emoji, c.reactors.size(), c.count, c.mine);
    return h;
}

// The height a row takes up now: heights_ holds the full one, and a row effect may shrink it. A
// row of 80 px with a factor of 0.25 takes 20.
qreal Timeline::rowHeight(int row) const {
    const qreal h = heights_[size_t(row)];
    if (effects_.isEmpty()) return h;
    const auto it = effects_.constFind(model_.messageOf(model_.rows()[row]).clientMsgID());
    return it == effects_.constEnd() ? h : h * std::clamp(it->heightFactor, 0.0, 1.0);
}

// Rebuilds the running sums if a height has changed. prefix_ has one entry more than there are
// rows, and entry i is the height of all rows before i: heights 40, 60, 50 give 0, 40, 100, 150.
void Timeline::updatePrefix() const {
    if (!prefixDirty_) return;
    const int n = int(heights_.size());
    prefix_.assign(size_t(n) + 1, 0);
    for (int i = 0; i < n; ++i) prefix_[size_t(i) + 1] = prefix_[size_t(i)] + rowHeight(i);
    prefixDirty_ = false;
}

// Height of the rows newer than this one. With sums 0, 40, 100, 150, row 1 has 150 - 100 = 50
// below it.
qreal Timeline::below(int row) const {
    updatePrefix();
    return prefix_.back() - prefix_[size_t(row) + 1];
}

qreal Timeline::contentHeight() const {
    updatePrefix();
    return 2 * kEdgePad + prefix_.back();
}

// The largest offset. It is 0 when the content is shorter than the widget, so a short chat rests
// at the bottom and does not scroll.
qreal Timeline::maxExtent() const { return std::max<qreal>(0, contentHeight() - height()); }

// The lower edge of a row in widget coordinates. At offset 0 the newest row ends kEdgePad above
// the bottom; an offset of 100 puts every row 100 px lower.
qreal Timeline::rowBottomY(int row) const { return height() - kEdgePad - below(row) + offset_; }

// First and last row that touch the screen. {0, -1} stands for none, so loops from lo to hi simply
// do not run; it also comes back while heights_ does not match the model's row count.
std::pair<int, int> Timeline::screenRows() const {
    const int n = int(heights_.size());
    if (n == 0 || height() <= 0 || n != model_.rows().size()) return {0, -1};
    updatePrefix();
    // Row i spans [top, bottom) with top = h - pad - (P[n] - P[i]) + offset and bottom the same
    // with P[i + 1]; P grows with i, so both edges are found by halving, however long the chat.
    const qreal total = prefix_.back();
    const qreal h = height();
    // The newest row whose top lies above the bottom edge: P[i] < total - offset + pad.
    const auto first = prefix_.begin();
    // With sums 0, 40, 100, 150, a height of 80, offset 0 and leaving the padding out, all three
    // tops lie under 150, so hi is 2.
    const int hi = int(std::lower_bound(first, first + n, total - offset_ + kEdgePad) - first) - 1;
    // The oldest row whose bottom lies below the top edge: P[i + 1] > total + pad - offset - h.
    const int lo = int(std::upper_bound(first + 1, prefix_.end(), total + kEdgePad - offset_ - h) - (first + 1));
    if (hi < 0 || lo > hi) return {0, -1};
    return {lo, hi};
}

// The row under a y position, or -1. The top edge belongs to a row and the bottom edge does not,
// so a shared border hits one row.
int Timeline::rowAt(qreal y) const {
    const auto [lo, hi] = screenRows();
    for (int i = lo; i <= hi; ++i)
        if (y >= rowBottomY(i) - rowHeight(i) && y < rowBottomY(i)) return i;
    return -1;
}

// The view of a row, made on first use. views_ is ordered by last use, newest in front. The
// reference holds until the view is trimmed, refreshed or cleared, so do not keep it beyond the
// current step.
TimelineRowView& Timeline::view(int row) const {
    const QString& id = model_.messageOf(model_.rows()[row]).clientMsgID();
    if (const auto it = viewIndex_.constFind(id); it != viewIndex_.constEnd()) {
        // splice moves the node without invalidating iterators, so the one stored in viewIndex_
        // stays right.
        views_.splice(views_.begin(), views_, *it);
        return *views_.front().second;
    }
    views_.emplace_front(id, std::make_unique<TimelineRowView>(model_, row, in_, dark_));
    viewIndex_.insert(id, views_.begin());
    // Its thumbnails are where the viewer flies from and back to, as long as the row lives.
    TimelineRowView& made = *views_.front().second;
    std::vector<std::unique_ptr<MediaOriginAnchor>> anchors;
    for (const MediaThumbSpot& s : made.thumbs(std::max(1, width())))
        anchors.push_back(std::make_unique<MediaOriginAnchor>(
            s.id, s.radius, [self = QPointer<Timeline>(const_cast<Timeline*>(this)), id, thumb = s.id]() -> std::optional<QRectF> {
                return self ? self->thumbRect(id, thumb) : std::nullopt;
            }));
    made.setAnchors(std::move(anchors));
    trimViews();
    return *views_.front().second;
}

int Timeline::rowPictures() const {
    return int(std::count_if(views_.begin(), views_.end(), [](const auto& v) { return v.second->hasPicture(); }));
}

void Timeline::trimViews() const {
    while (views_.size() > kLiveViews) {
        // The id is read from the last node, so the index entry goes before the node is popped.
        viewIndex_.remove(views_.back().first);
        views_.pop_back();
    }
}

// Measures the rows on screen. True heights differ from estimates and can bring other rows in, so
// it repeats until a pass measures nothing new, at most eight times, holding the view in place
// after each pass.
void Timeline::layoutScreen() {
    if (model_.generation() != rowsGeneration_) resetRows();
    if (heights_.empty() || width() <= 0 || height() <= 0) return;
    // At the newest end the bottom is the fixed point: heights may change, but the offset stays 0
    // and the rows above move.
    const bool pinned = offset_ <= 0;
    for (int pass = 0; pass < 8; ++pass) {
        const auto [lo, hi] = screenRows();
        if (hi < lo) break;
        // The measured row nearest the middle stays where it is.
        std::optional<Anchor> anchor;
        qreal best = 1e18;
        for (int i = lo; i <= hi; ++i) {
            const QString& id = model_.messageOf(model_.rows()[i]).clientMsgID();
            // A row that still has an estimate is about to change its own height, so it is no
            // fixed point.
            if (!measured_.contains(id)) continue;
            const qreal d = std::abs(rowBottomY(i) - rowHeight(i) / 2 - height() / 2.0);
            if (d < best) {
                best = d;
                anchor = Anchor{id, rowBottomY(i)};
            }
        }
        bool changed = false;
        // measureRow stands first in the condition, so that it runs for every row even after one
        // has reported a change.
        for (int i = lo; i <= hi; ++i) changed = measureRow(i) || changed;
        if (!changed) break;
        if (pinned) offset_ = 0;
        else if (anchor) restore(*anchor);
        offset_ = std::clamp(offset_, 0.0, maxExtent());
    }
    queueAhead();
}

// Gives a row its true height unless measured_ already has one. It returns true for any fresh
// measurement, even one that equals the estimate, which is how layoutScreen knows to look once
// more.
bool Timeline::measureRow(int i) {
    const QString& id = model_.messageOf(model_.rows()[i]).clientMsgID();
    if (measured_.contains(id)) return false;
    const qreal h = view(i).height(width());
    measured_.insert(id, Measured{rowStamp(i), h});
    if (heights_[size_t(i)] != h) {
        heights_[size_t(i)] = h;
        prefixDirty_ = true;
    }
    return true;
}

// Rows just off the screen, nearest first, in the order workAhead should take them. Each side is
// filled until it covers 240 px: rows of 100 px give three. Rows on the side the view is moving
// towards come first, since time may run out before the others.
std::vector<int> Timeline::aheadRows() const {
    const auto [lo, hi] = screenRows();
    if (hi < lo) return {};
    std::vector<int> older, newer;
    qreal reach = 0;
    for (int i = lo - 1; i >= 0 && reach < kAheadExtent; --i) {
        older.push_back(i);
        reach += rowHeight(i);
    }
    // At the newest end nothing lies below the screen.
    reach = 0;
    const int n = int(heights_.size());
    if (offset_ > 0)
        for (int i = hi + 1; i < n && reach < kAheadExtent; ++i) {
            newer.push_back(i);
            reach += rowHeight(i);
        }
    if (!towardOlder_) std::swap(older, newer);
    older.insert(older.end(), newer.begin(), newer.end());
    return older;
}

// Asks for one round of work ahead; the flag keeps repeated layouts in the same turn from queuing
// more than one.
void Timeline::queueAhead() {
    if (aheadQueued_) return;
    aheadQueued_ = true;
    QTimer::singleShot(0, this, [this] { workAhead(); });
}

// Measures and pre-paints rows just beyond the screen within a small time slice. If the rows are
// out of date it leaves at once, since the next layoutScreen brings them up to date and queues it
// again.
void Timeline::workAhead() {
    aheadQueued_ = false;
    if (model_.generation() != rowsGeneration_ || heights_.empty() || width() <= 0 || height() <= 0) return;
    QElapsedTimer slice;
    slice.start();
    const int hi = screenRows().second;
    const qreal dpr = devicePixelRatioF();
    for (const int i : aheadRows()) {
        // The rest waits for the next turn: the next frame queues it again.
        if (slice.nsecsElapsed() > kAheadSliceNs) break;
        // Rows above the screen (older) move nothing on it when their height changes; rows below
        // it (newer) move the screen's rows, so the row nearest the middle stays put.
        const std::optional<Anchor> keep = i > hi ? anchorNow() : std::nullopt;
        if (measureRow(i) && keep) restore(*keep);
        // A measured height below its estimate shortens the content, and the old offset could then
        // lie past its end.
        offset_ = std::clamp(offset_, 0.0, maxExtent());
        // Its picture may wait for the next turn too.
        if (slice.nsecsElapsed() > kAheadSliceNs) break;
        const QString& id = model_.messageOf(model_.rows()[i]).clientMsgID();
        const qreal h = rowHeight(i);
        // paintEvent uses no stored picture for a lifted row or one with an effect, so preparing
        // one would be wasted.
        if (h <= 0 || id == liftedId_ || effects_.contains(id)) continue;
        const TimelineRowView& v = view(i);
        if (h < v.height(width())) continue;
        // Placed where it stands now: the wheel moves rows by whole pixels, so the picture fits
        // wherever the row comes in.
        const QTransform device(dpr, 0, 0, dpr, 0, dpr * (rowBottomY(i) - h));
        // Noted in pictured_ so that paintEvent can drop the picture once the row is far away.
        if (v.preparePicture(width(), device, rowState(i, id))) pictured_.insert(id);
    }
}

// Remembers the row whose top is nearest the middle and where its bottom stands, for restore after
// heights change. At the newest end there is normally no anchor, so that new messages push the
// rows up; atNewestEnd asks for one all the same.
std::optional<Timeline::Anchor> Timeline::anchorNow(bool atNewestEnd) const {
    if ((offset_ <= 0 && !atNewestEnd) || heights_.empty() || height() <= 0) return std::nullopt;
    const auto [lo, hi] = screenRows();
    std::optional<Anchor> a;
    qreal best = 1e18;
    for (int i = lo; i <= hi; ++i) {
        const qreal d = std::abs(rowBottomY(i) - rowHeight(i) - height() / 2.0);
        if (d < best) {
            best = d;
            a = Anchor{model_.messageOf(model_.rows()[i]).clientMsgID(), rowBottomY(i)};
        }
    }
    return a;
}

// Moves the offset so that the anchor row stands where it did. If its bottom was at 300 and a row
// below it grew by 20, it is now at 280, d is -20 and the offset grows by 20. A row that has left
// the model is ignored.
void Timeline::restore(const Anchor& a) {
    const int row = model_.rowOf(a.id);
    if (row < 0) return;
    const qreal d = rowBottomY(row) - a.bottomY;
    // Shifts under half a pixel are left alone, so rounding does not make the view creep.
    if (std::abs(d) < 0.5) return;
    // In the reversed list a row moves down as the offset grows.
    offset_ = std::clamp(offset_ - d, 0.0, maxExtent());
}

// ---- scrolling ----

void Timeline::setOffsetRaw(qreal offset) {
    // Laid out first, so that maxExtent is taken from measured rows where they are on screen.
    layoutScreen();
    const qreal to = std::clamp(offset, 0.0, maxExtent());
    // Kept as it is when the offset does not change, so that work ahead goes on in the last real
    // direction.
    if (to != offset_) towardOlder_ = to > offset_;
    offset_ = to;
}

// Moves at once and ends any running animation, so the wheel wins over a glide.
void Timeline::jumpToOffset(qreal offset) {
    tweening_ = false;
    tweenTarget_ = nullptr;
    scrollTween_->setValue(1);
    setOffsetRaw(offset);
    // The rows that have just come in are measured here, before onScrollChanged looks for the edge
    // of the history.
    layoutScreen();
    onScrollChanged();
    update();
}

// Glides to a fixed offset. Clearing tweenTarget_ matters: a target left over from reveal would
// otherwise win over tweenTo_.
void Timeline::animateToOffset(qreal offset, qint64 ms) {
    tweenFrom_ = offset_;
    tweenTo_ = std::clamp(offset, 0.0, maxExtent());
    tweenTarget_ = nullptr;
    tweening_ = true;
    scrollTween_->setValue(0);
    scrollTween_->forward(ms);
}

void Timeline::onScrollChanged() {
    onHistoryEdge();
    onScrolled();
}

bool Timeline::scrolledUp() const { return model_.windowOpen() || offset_ > kScrolledUp; }

// Asks for the next page when the model says the offset is near an edge of what is loaded.
// pagingBusy_ allows one page at a time.
void Timeline::onHistoryEdge() {
    if (pagingBusy_ || height() <= 0) return;
    const auto ask = model_.pageRequest(offset_, maxExtent());
    if (!ask) return;
    pagingBusy_ = true;
    loadPage(QPointer<Timeline>(this), model_.chat().threadKey, ask->seq, ask->older);
}

// Takes its arguments by value, since the coroutine outlives the call that started it. self can
// become null while the page loads and must be checked after the await. The key names the chat
// that was asked for, because another may be shown by the time the answer comes.
QCoro::Task<void> Timeline::loadPage(QPointer<Timeline> self, QString key, qint64 seq, bool older) {
    // 2 stands for a failed load, so a missing callback ends like one; 1 means that messages were
    // added.
    int result = 2;
    if (self && self->in_.onLoadNeighbor) {
        // The callback may be replaced by new inputs while its page loads: keep this one alive.
        const std::function<QCoro::Task<int>(qint64, bool)> load = self->in_.onLoadNeighbor;
        try {
            QCoro::Task<int> page = load(seq, older);
            result = co_await std::move(page);
        } catch (...) {
            // A load that raises ends like a failed one: the busy flag must clear.
            result = 2;
        }
    }
    if (!self) co_return;
    self->model_.pageDone(key, older, result);
    // A page that added messages reaches the rows only with the next inputs (the home state
    // repaints a turn later). Until then the rows are the ones the page was asked at: a scroll step
    // in between finds the same edge and would ask for the page beyond it, loading two at once.
    if (result == 1) self->pageLanding_ = true;
    else self->pagingBusy_ = false;
}

// Keeps the jump button in step with the scroll position, and forgets the unseen count once the
// view is back near the newest end.
void Timeline::onScrolled() {
    const bool up = scrolledUp();
    if (up != showJump_ || (!up && unseen_ > 0)) {
        showJump_ = up;
        if (!up) unseen_ = 0;
        updateFloats();
    }
    queueMentionCheck();
}

void Timeline::wheelEvent(QWheelEvent* e) {
    qreal dy = e->pixelDelta().y();
    // Devices that report pixels are followed exactly; others are converted from notches. A
    // positive delta raises the offset and so shows older messages.
    if (dy == 0) dy = e->angleDelta().y() / 120.0 * kWheelNotch;
    if (dy == 0) return;
    e->accept();
    jumpToOffset(offset_ + dy);
}

// ---- arrivals, jumps and mentions ----

void Timeline::noteArrivals() {
    const TimelineModel::Arrivals a = model_.noteArrivals();
    if (a.goBottom) {
        // Runs in the next turn, because setInputs, which calls this, still has work to do with
        // the current rows.
        QTimer::singleShot(0, this, [self = QPointer<Timeline>(this)] {
            if (self) self->goBottom();
        });
        return;
    }
    if (a.fromOthers > 0 && scrolledUp()) {
        unseen_ += a.fromOthers;
        showJump_ = true;
        updateFloats();
    }
}

// Returns to the newest message. If a window of older history is open it is closed first, since
// its last row need not be the newest one.
void Timeline::goBottom() {
    if (model_.windowOpen()) {
        model_.closeSlice();
        resetRows();
        offset_ = std::clamp(offset_, 0.0, maxExtent());
    }
    unseen_ = 0;
    showJump_ = false;
    updateFloats();
    // From far up, the view first jumps to one screen from the end and only glides the rest, so
    // the glide does not pass through the whole chat. With a viewport of 600, an offset of 5000
    // becomes 600 and is then eased to 0.
    if (offset_ > 3 * viewportExtent()) jumpToOffset(viewportExtent());
    animateToOffset(0, kBottomMs);
    update();
}

void Timeline::jumpTo(const QString& id) {
    if (!isVisible() || height() <= 0) {
        pendingJump_ = id;
        return;
    }
    runJump(id);
}

void Timeline::runJump(const QString& id) {
    const int row = model_.jumpRowOf(id);
    if (row < 0) {
        showCenterToast(this, L(kNotInRecord));
        return;
    }
    // Passes on the id of the row's own message, which may differ from the one asked for; rowState
    // compares that id when it marks a row.
    reveal(row, model_.messageOf(model_.rows()[row]).clientMsgID());
}

// Scrolls a row into view and marks it. The target is a function, not a number, because the
// heights below the row can change while the animation measures what it passes.
void Timeline::reveal(int row, const QString& id) {
    hitId_ = id;
    flashId_ = id;
    const auto target = [this, id]() -> qreal {
        const int r = model_.rowOf(id);
        if (r < 0) return offset_;
        // The row's leading (bottom) edge at 0.45 of the free space above the bottom edge.
        const qreal h = rowHeight(r);
        // With 500 px of free space the row's bottom comes to rest 225 px above the lower edge.
        return kEdgePad + below(r) - (viewportExtent() - h) * kRevealAlign;
    };
    // Placed directly near the row (measuring what comes on screen there), then eased in.
    const qreal t0 = target();
    if (std::abs(t0 - offset_) > 2 * viewportExtent()) {
        // Starts one viewport short of the target, on the side the view comes from: from 0 to 5000
        // with a viewport of 600 the glide begins at 4400.
        setOffsetRaw(t0 + (t0 > offset_ ? -1 : 1) * viewportExtent());
        layoutScreen();
    }
    layoutScreen();
    Q_UNUSED(row);
    tweenFrom_ = offset_;
    // The target is worked out again, since the layout just above may have replaced estimates that
    // t0 was based on.
    tweenTo_ = std::clamp(target(), 0.0, maxExtent());
    tweenTarget_ = target;
    tweening_ = true;
    scrollTween_->setValue(0);
    scrollTween_->forward(kRevealMs);
    update();
    const quint64 serial = ++jumpSerial_;
    Clock::singleShot(kRevealMs + kFlashMs, this, [this, id, serial] {
        Q_UNUSED(serial);
        // A jump to another row in the meantime has put its own id here, and that mark must stay.
        if (hitId_ == id) hitId_.clear();
        if (flashId_ == id) flashId_.clear();
        update();
    });
}

// Follows a quote. Announcements and channel posts are tried first, because they open elsewhere
// through callbacks; what remains is a message in this chat, found by id or, for a quote without
// one, by its text.
void Timeline::jumpToQuote(const TextMessage& message) {
    const QString q = message.quoteMsgID();
    if (rowrules::announcementQuote(q) || rowrules::announcementForward(message)) {
        if (in_.onOpenAnnounce) in_.onOpenAnnounce(q.isEmpty() ? QStringLiteral("welcome") : q);
        return;
    }
    if (channelQuoteOf(q)) {
        if (in_.onOpenChannelQuote) in_.onOpenChannelQuote(q);
        return;
    }
    if (message.quoteText().isEmpty()) return;
    const QList<TextMessage>& ms = model_.messages();
    int target = -1;
    if (!q.isEmpty()) {
        target = model_.indexOf(q);
        if (target < 0) return;   // the quote reads "原消息已删除" and does nothing
    } else {
        // Goes from the newest message back, so of several with the same text the latest is taken.
        for (int i = int(ms.size()) - 1; i >= 0 && target < 0; --i)
            if (ms[i].text() == message.quoteText() || quoteLabel(ms[i]) == message.quoteText()) target = i;
    }
    if (target < 0) {
        showCenterToast(this, L(QStringLiteral("原消息不在当前记录里")));
        return;
    }
    const QString id = ms[target].clientMsgID();
    if (ms[target].seq() > 0) {
        model_.armSlice(id);
        resetRows();
    }
    jumpTo(id);
}

void Timeline::nextMention() {
    if (in_.unreadMentions.isEmpty()) return;
    // Copied, since onSeeMention may lead to new inputs that change the list.
    const QString first = in_.unreadMentions.first();
    if (in_.onSeeMention) in_.onSeeMention(first);
    model_.armSlice(first);
    resetRows();
    update();
    jumpTo(first);
}

// Queues one check of the mentions on screen, however many scroll steps ask for it in a turn, and
// none when there is nothing unread or nobody to tell.
void Timeline::queueMentionCheck() {
    if (mentionCheckQueued_ || in_.unreadMentions.isEmpty() || !in_.onSeeMention) return;
    mentionCheckQueued_ = true;
    QTimer::singleShot(0, this, [self = QPointer<Timeline>(this)] {
        if (!self) return;
        self->mentionCheckQueued_ = false;
        self->checkMentionsInView();
    });
}

void Timeline::checkMentionsInView() {
    if (!isVisible() || height() <= 0 || !in_.onSeeMention) return;
    layoutScreen();
    // The loop runs over its own copy, because onSeeMention may change the list in in_ meanwhile.
    const QStringList ids = in_.unreadMentions;
    for (const QString& id : ids) {
        const auto r = rowRect(id);
        if (!r) continue;
        // A row counts once it reaches more than 16 px into the screen: at a height of 600 its top
        // must be above 584.
        if (r->bottom() > kMentionInset && r->top() < height() - kMentionInset) in_.onSeeMention(id);
    }
}

// Shows and places the two round buttons. They are hidden during search, in select mode and while
// the mention list is open.
void Timeline::updateFloats() {
    const bool allowed = !model_.searching() && in_.selected.isEmpty() && !mentionListShown_;
    const bool mentions = allowed && !in_.unreadMentions.isEmpty();
    const bool bottom = allowed && showJump_;
    mentionButton_->setCount(int(in_.unreadMentions.size()));
    bottomButton_->setCount(unseen_);
    int y = height() - kFloatMargin;
    if (bottom) {
        y -= bottomButton_->height();
        bottomButton_->move(width() - kFloatMargin - bottomButton_->width(), y);
        y -= kFloatMargin;
    }
    // Sits above the jump button, or in its place when that is hidden. With a height of 600 and
    // buttons of 40, the jump button is at 548 and this one at 496, or at 548 alone.
    if (mentions) mentionButton_->move(width() - kFloatMargin - mentionButton_->width(), y - mentionButton_->height());
    mentionButton_->setVisible(mentions);
    bottomButton_->setVisible(bottom);
    Q_EMIT jumpStateChanged();
}

// ---- search ----

void Timeline::openSearch() {
    if (model_.searching()) return;
    model_.openSearch();
    hitId_.clear();
    resetRows();
    updateFloats();
    Q_EMIT searchingChanged(true);
    Q_EMIT searchChanged();
    update();
}

void Timeline::closeSearch() {
    if (!model_.searching()) return;
    model_.closeSearch();
    hitId_.clear();
    resetRows();
    // The rows differ once search ends, and the offset may now lie beyond their extent.
    offset_ = std::clamp(offset_, 0.0, maxExtent());
    updateFloats();
    Q_EMIT searchingChanged(false);
    Q_EMIT searchChanged();
    update();
}

void Timeline::setSearchText(const QString& text) {
    if (!model_.searching()) return;
    model_.setQuery(text);
    hitId_ = model_.currentHit();
    Q_EMIT searchChanged();
    update();
    if (!model_.hits().isEmpty()) jumpTo(model_.currentHit());
}

void Timeline::stepHit(int d) {
    const auto id = model_.stepHit(d);
    if (!id) return;
    hitId_ = *id;
    Q_EMIT searchChanged();
    update();
    jumpTo(*id);
}

// Tells whether Escape was used up here, so that keyPressEvent passes the key on when no search
// was open.
bool Timeline::deskEscape() {
    if (!model_.searching()) return false;
    closeSearch();
    return true;
}

// ---- rows on screen ----

std::optional<QRectF> Timeline::rowRect(const QString& id) const {
    const int row = model_.rowOf(id);
    if (row < 0 || size_t(row) >= heights_.size()) return std::nullopt;
    const auto [lo, hi] = screenRows();
    if (row < lo || row > hi) return std::nullopt;
    const qreal bottom = rowBottomY(row);
    return QRectF(0, bottom - rowHeight(row), width(), rowHeight(row));
}

std::optional<QRectF> Timeline::bodyRect(const QString& id) const {
    const auto r = rowRect(id);
    if (!r) return std::nullopt;
    return view(model_.rowOf(id)).bodyRect(width()).translated(r->topLeft());
}

// Finds a part of a row by probing a grid of 3 px and returns the first point that hits the wanted
// kind, in widget coordinates. A part narrower than the grid can be missed.
std::optional<QPointF> Timeline::findPart(const QString& id, int kind) const {
    const auto r = rowRect(id);
    if (!r) return std::nullopt;
    const int row = model_.rowOf(id);
    for (qreal y = 1; y < r->height(); y += 3)
        for (qreal x = 1; x < r->width(); x += 3)
            if (int(view(row).hitAt(QPointF(x, y), width(), !in_.selected.isEmpty()).kind) == kind) return QPointF(x, r->top() + y);
    return std::nullopt;
}

// Paints a whole row into an image, on screen or not, without selection or highlight. A ratio of 0
// or less means the widget's own.
QImage Timeline::rowImage(const QString& id, qreal ratio) const {
    const int row = model_.rowOf(id);
    if (row < 0) return {};
    TimelineRowView& v = view(row);
    const qreal dpr = ratio > 0 ? ratio : devicePixelRatioF();
    const qreal h = v.height(width());
    // At least one pixel each way, because a painter cannot work on an empty image.
    QImage img((QSizeF(width(), h) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(Qt::transparent);
    QPainter p(&img);
    v.paint(p, width(), RowState{});
    return img;
}

// Like rowImage, but for a row on screen and cropped to the area it draws in. An area of 120 x 40
// at ratio 2 gives 240 x 80 pixels. where receives that area in widget coordinates; the ratio is
// used as given and must be positive.
QImage Timeline::rowInk(const QString& id, qreal ratio, QRectF* where) const {
    const auto r = rowRect(id);
    if (!r) return {};
    TimelineRowView& v = view(model_.rowOf(id));
    const QRectF ink = v.inkRect(width()).intersected(QRectF(0, 0, width(), r->height()));
    if (ink.isEmpty()) return {};
    QImage img((ink.size() * ratio).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(ratio);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.translate(-ink.topLeft());
    v.paint(p, width(), RowState{});
    if (where) *where = ink.translated(r->topLeft());
    return img;
}

void Timeline::setRowEffect(const QString& id, RowEffect effect) {
    // Only a change of height moves other rows.
    const auto old = effects_.constFind(id);
    // A row without an effect counts as factor 1, so a first effect that only fades or shifts
    // leaves the sums alone.
    if (old == effects_.constEnd() ? effect.heightFactor != 1 : old->heightFactor != effect.heightFactor) prefixDirty_ = true;
    effects_.insert(id, effect);
    update();
}

void Timeline::clearRowEffect(const QString& id) {
    const auto old = effects_.constFind(id);
    if (old == effects_.constEnd()) return;
    if (old->heightFactor != 1) prefixDirty_ = true;
    effects_.erase(old);
    update();
}

// ---- painting ----

void Timeline::paintEvent(QPaintEvent* e) {
    // The brightness may be pinned on an ancestor, which tells this widget nothing when it
    // changes: rows made for the other brightness are made again.
    const bool dark = Kx::darkOf(this);
    if (dark != dark_) {
        dark_ = dark;
        // Colours do not change heights, so only the views go.
        views_.clear();
        viewIndex_.clear();
    }
    // Laid out before anything is drawn, so the rows painted below have measured heights.
    layoutScreen();
    QPainter p(this);
    KxWallpaper::paint(p, e->rect(), size(), devicePixelRatioF(), Kx::wallpaper(this));
    const auto [lo, hi] = screenRows();
    int painted = 0;
    QSet<QString> pictured;
    QStringList restless;
    for (int i = lo; i <= hi; ++i) {
        const QString& id = model_.messageOf(model_.rows()[i]).clientMsgID();
        const qreal h = rowHeight(i);
        if (h <= 0) continue;
        TimelineRowView& v = view(i);
        const RowState st = rowState(i, id);
        const qreal top = rowBottomY(i) - h;
        p.save();
        p.translate(0, top);
        const bool clipped = h < v.height(width());
        if (clipped) p.setClipRect(QRectF(0, 0, width(), h));
        const auto e = effects_.constFind(id);
        if (e != effects_.constEnd()) {
            p.setOpacity(std::clamp(e->opacity, 0.0, 1.0));
            p.translate(e->offset);
            if (e->scale != 1) {
                const QPointF c = e->pivot.value_or(QPointF(width() / 2.0, h / 2));
                // Moving the pivot to the origin, scaling and moving back leaves the pivot where
                // it is; without one the row scales about its centre.
                p.translate(c);
                p.scale(e->scale, e->scale);
                p.translate(-c);
            }
        }
        // The row keeps its place but is not seen, since the menu stage shows a copy of it. This
        // comes after the effect, so it overrides that opacity.
        if (id == liftedId_) p.setOpacity(0);
        // Stored pictures serve plain rows only; one that is clipped, lifted or under an effect is
        // painted in full.
        if (stillPictures_ && id != liftedId_ && !clipped && e == effects_.constEnd()) {
            v.paintFast(p, width(), st);
            if (v.hasPicture()) pictured.insert(id);
        } else {
            v.paint(p, width(), st);
        }
        p.restore();
        if (v.restless()) restless << id;
        ++painted;
    }
    lastPainted_ = painted;
    // Spinners turn only while a row that has one is on screen.
    fx_->setRestless(std::move(restless));
    // Pictures are kept for the rows on screen and those just beyond it only.
    QSet<QString> ahead;
    for (const int i : aheadRows()) ahead.insert(model_.messageOf(model_.rows()[i]).clientMsgID());
    // Goes over the rows that had a picture before this frame, including those workAhead prepared.
    // Views already trimmed took their picture with them and are skipped.
    for (const QString& id : std::as_const(pictured_)) {
        if (pictured.contains(id)) continue;
        const auto it = viewIndex_.constFind(id);
        if (it == viewIndex_.constEnd()) continue;
        if (ahead.contains(id) && (*it)->second->hasPicture()) pictured.insert(id);
        else (*it)->second->dropPicture();
    }
    pictured_ = std::move(pictured);
    // A channel post counts as seen once it has been on screen; the home state counts each once.
    if (in_.onPostSeen && !model_.chat().channelId.isEmpty())
        for (int i = lo; i <= hi; ++i)
            if (const qint64 seq = model_.messageOf(model_.rows()[i]).seq(); seq > 0) in_.onPostSeen(seq);
}

// Gathers what changes about a row without building its view again: marks, selection and swipe.
// Effects decorate it last, on top of the values set here.
RowState Timeline::rowState(int row, const QString& id) const {
    RowState st;
    st.highlight = id == flashId_ || id == hitId_;
    st.selectMode = !in_.selected.isEmpty();
    st.selected = in_.selected.contains(id);
    if (const auto sel = selAny_ ? selectionIn(row) : std::nullopt) {
        st.selStart = sel->first;
        st.selEnd = sel->second;
    }
    if (id == swipeId_) st.swipe = swipeDx_;
    fx_->decorate(id, st);
    return st;
}

void Timeline::resizeEvent(QResizeEvent*) {
    // Taken before syncHeights, which may turn every height back into an estimate.
    const std::optional<Anchor> keep = anchorNow();
    syncHeights();
    views_.clear();
    viewIndex_.clear();
    if (keep) restore(*keep);
    offset_ = std::clamp(offset_, 0.0, maxExtent());
    updateFloats();
    if (pendingJump_ && isVisible() && height() > 0) {
        const QString id = *pendingJump_;
        pendingJump_.reset();
        QTimer::singleShot(0, this, [self = QPointer<Timeline>(this), id] {
            if (self) self->runJump(id);
        });
    }
}

// Runs a jump that was asked for while the timeline was hidden, and checks for mentions, which are
// not counted as seen until then.
void Timeline::showEvent(QShowEvent*) {
    if (pendingJump_ && height() > 0) {
        const QString id = *pendingJump_;
        pendingJump_.reset();
        QTimer::singleShot(0, this, [self = QPointer<Timeline>(this), id] {
            if (self) self->runJump(id);
        });
    }
    queueMentionCheck();
}

void Timeline::changeEvent(QEvent* e) {
    if (e->type() == QEvent::DynamicPropertyChange || e->type() == QEvent::ParentChange) {
        const bool dark = Kx::darkOf(this);
        if (dark != dark_) {
            dark_ = dark;
            resetRows();
            update();
        }
    }
    QWidget::changeEvent(e);
}

// ---- pointer ----

Timeline::Hit Timeline::hitAt(QPointF pos) const {
    Hit h;
    h.row = const_cast<Timeline*>(this)->rowAt(pos.y());
    if (h.row < 0) return h;
    const qreal top = rowBottomY(h.row) - rowHeight(h.row);
    h.local = pos - QPointF(0, top);
    h.hit = view(h.row).hitAt(h.local, width(), !in_.selected.isEmpty());
    return h;
}

// Opens a menu for the right button, or starts a press for the left one. What the press becomes
// (tap, swipe, selection, scroll or hold) is settled later by moving, releasing or the hold timer.
void Timeline::mousePressEvent(QMouseEvent* e) {
    layoutScreen();
    const Hit h = hitAt(e->position());
    const QString id = h.row >= 0 ? model_.messageOf(model_.rows()[h.row]).clientMsgID() : QString();
    if (e->button() == Qt::RightButton) {
        if (!selectedText_.trimmed().isEmpty()) {
            // Copied into the menu action, because the selection may end while the menu is open.
            const QString text = selectedText_;
            KxMenuAction copy;
            copy.icon = kxIcon(KxGlyph::Copy);
            copy.label = L(QStringLiteral("复制"));
            copy.onTap = [text](KxMenuHost& menu) {
                QApplication::clipboard()->setText(text);
                menu.close();
            };
            const QPoint at = mapTo(window(), e->position().toPoint());
            showAnchoredMenuValue(this, QRect(at, QSize(1, 1)), {copy});
        } else if (!id.isEmpty() && h.hit.kind != RowHit::Kind::None && in_.selected.isEmpty()) {
            openMenu(id, e->globalPosition(), false);
        }
        e->accept();
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    setFocus(Qt::MouseFocusReason);
    Press p;
    p.id = id;
    p.pos = e->position();
    p.at = e->timestamp();
    // Qt makes mouse events from touches; those are handled as touch, which scrolls and can be
    // held.
    p.touch = e->source() != Qt::MouseEventNotSynthesized;
    p.serial = ++pressSerial_;
    press_ = p;
    if (selAny_) clearSelection();
    if (!id.isEmpty() && in_.selected.isEmpty()) clickRow(id, e);
    if (p.touch && !id.isEmpty() && in_.selected.isEmpty() && !model_.searching()) {
        const quint64 serial = p.serial;
        fx_->pressDown(id);
        // The serial ties the timer to its own press, so a later one is not taken for it. Clearing
        // press_ when the menu opens keeps the release from also being a tap.
        Clock::singleShot(kHoldMs, this, [this, serial, id] {
            if (!press_ || press_->serial != serial || press_->swiping || press_->selecting) return;
            press_.reset();
            fx_->pressRelease();
            const auto r = bodyRect(id);
            openMenu(id, mapToGlobal(r ? r->center() : QPointF()), true);
        });
    }
    e->accept();
}

void Timeline::mouseDoubleClickEvent(QMouseEvent* e) {
    // The second press of a double click comes as its own event: it is a press like any other,
    // and on text it selects the word under the pointer.
    mousePressEvent(e);
    if (e->button() != Qt::LeftButton) return;
    const Hit h = hitAt(e->position());
    if (h.row < 0 || h.hit.kind != RowHit::Kind::Text) return;
    TimelineRowView& v = view(h.row);
    const QString text = v.text();
    const int at = v.cursorAt(h.local, width());
    QTextBoundaryFinder f(QTextBoundaryFinder::Word, text);
    f.setPosition(std::clamp(at, 0, int(text.size())));
    // A click right at the start of a word keeps that start, while one inside goes back to it: in
    // "hello world", position 7 gives 6 to 11. The search moves the finder, so the position is set
    // again before the end is looked for.
    int start = f.isAtBoundary() && (f.boundaryReasons() & QTextBoundaryFinder::StartOfItem) ? at : int(f.toPreviousBoundary());
    f.setPosition(std::clamp(at, 0, int(text.size())));
    int end = int(f.toNextBoundary());
    // -1 means that no boundary was found, so the edge of the text is used.
    if (start < 0) start = 0;
    if (end < 0) end = int(text.size());
    // Between words there is only blank space, and that selects nothing.
    if (end <= start || text.mid(start, end - start).trimmed().isEmpty()) return;
    selFrom_ = placeAt(h.row, start);
    selTo_ = placeAt(h.row, end);
    selAny_ = true;
    applySelection();
}

// Decides what a drag is, then follows it. Once swiping or selecting is set it stays so until the
// release, even if the direction changes.
void Timeline::mouseMoveEvent(QMouseEvent* e) {
    if (!press_ || !(e->buttons() & Qt::LeftButton)) return;
    const QPointF d = e->position() - press_->pos;
    if (!press_->swiping && !press_->selecting) {
        const int row = model_.rowOf(press_->id);
        const RowHit::Kind on = hitAt(press_->pos).hit.kind;
        // A drag from the bubble (not from its text, which it selects) may swipe to reply; a
        // leftward move stays undecided until it passes the slop.
        const bool canSwipe = row >= 0 && view(row).swipes() && in_.selected.isEmpty() && on != RowHit::Kind::None && on != RowHit::Kind::Text;
        const bool leftward = d.x() < 0 && std::abs(d.x()) > std::abs(d.y()) * 1.5;
        if (canSwipe && leftward && d.x() < -kSwipeSlop) {
            fx_->pressRelease();
            press_->swiping = true;
            swipeId_ = press_->id;
        } else if (canSwipe && leftward && !press_->touch) {
            return;
        } else if (std::abs(d.x()) + std::abs(d.y()) > kDragSlop && !press_->touch) {
            press_->selecting = true;
            const Hit h = hitAt(press_->pos);
            selFrom_ = placeAt(h.row, h.row >= 0 && view(h.row).hasText() ? view(h.row).cursorAt(h.local, width()) : 0);
        } else if (press_->touch && std::abs(d.x()) + std::abs(d.y()) > kSwipeSlop) {
            fx_->pressRelease();
            // A touch drag scrolls.
            jumpToOffset(offset_ + d.y());
            press_->pos = e->position();
            return;
        }
    }
    if (press_->swiping) {
        // A pull of 120 px to the left is held at 84, and moving back to the right brings the row
        // home.
        swipeDx_ = std::clamp(-d.x(), 0.0, kSwipeMax);
        update();
    } else if (press_->selecting) {
        selectTo(e->position());
    }
}

void Timeline::mouseReleaseEvent(QMouseEvent* e) {
    fx_->pressRelease();
    if (!press_ || e->button() != Qt::LeftButton) return;
    const Press p = *press_;
    // Cleared before any callback runs, so that a new press can start from a known state.
    press_.reset();
    if (p.swiping) {
        // Judged by where the swipe ends, so pulling the row back under 56 px calls the reply off.
        const bool reply = swipeDx_ >= kSwipeReply;
        swipeDx_ = 0;
        swipeId_.clear();
        update();
        const int row = model_.rowOf(p.id);
        if (reply && row >= 0 && in_.onReply) in_.onReply(model_.messageOf(model_.rows()[row]));
        return;
    }
    if (p.selecting) return;
    const Hit h = hitAt(e->position());
    // A tap counts only when it ends on the message it began on.
    if (h.row < 0 || model_.messageOf(model_.rows()[h.row]).clientMsgID() != p.id) return;
    tap(h, e);
}

// Sends a tap to the callback for the part that was hit. The message is copied first, since a
// callback may bring new inputs while it is still in use.
void Timeline::tap(const Hit& h, QMouseEvent*) {
    const TextMessage m = model_.messageOf(model_.rows()[h.row]);
    const bool nothingSelected = in_.selected.isEmpty();
    switch (h.hit.kind) {
    case RowHit::Kind::Mark:
        if (in_.onToggleSelect) in_.onToggleSelect(m);
        break;
    case RowHit::Kind::Link: runSafely(h.hit.tap); break;
    case RowHit::Kind::Quote: jumpToQuote(m); break;
    case RowHit::Kind::Sender:
    case RowHit::Kind::Avatar:
        if (in_.onOpenMember) in_.onOpenMember(m.sendID());
        break;
    case RowHit::Kind::Retry:
        if (m.localStatus() == u"failed" && in_.onRetry) in_.onRetry(m);
        break;
    case RowHit::Kind::Chip:
        if (!in_.replyOff && in_.onReact) in_.onReact(m, h.hit.arg);
        break;
    case RowHit::Kind::Media:
        if (nothingSelected && in_.onOpenMedia) {
            // The part's argument names the message whose picture was hit; if that is not found,
            // the row's own message is opened.
            const int i = model_.indexOf(h.hit.arg);
            in_.onOpenMedia(i >= 0 ? model_.messages()[i] : m);
        }
        break;
    case RowHit::Kind::Voice:
        if (!m.mediaURL().isEmpty() && in_.onToggleVoice) in_.onToggleVoice(m.mediaURL());
        break;
    case RowHit::Kind::Call:
        if (!in_.blocked && in_.onCall) in_.onCall(h.hit.arg);
        break;
    case RowHit::Kind::Invite:
        if (!in_.blocked && nothingSelected && in_.onOpenGroupCard) in_.onOpenGroupCard(m);
        break;
    case RowHit::Kind::Card:
        if (!nothingSelected) break;
        if (ChannelCard::from(m.card())) {
            if (in_.onOpenChannelCard) in_.onOpenChannelCard(m.card());
        } else if (in_.onOpenMoment) {
            in_.onOpenMoment(m.card());
        }
        break;
    default: break;
    }
}

// Recognises two quick presses on one message as a wish to reply. Presses at 1000 and 1250 ms
// count, at 1000 and 1300 they do not.
void Timeline::clickRow(const QString& id, QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || e->buttons() != Qt::LeftButton) return;
    const qint64 at = qint64(e->timestamp());
    const bool dbl = clickId_ == id && at - clickAt_ < kDoubleClickMs && QLineF(clickPos_, e->position()).length() < kDoubleClickDistance;
    // Forgotten after a double press, so a third one starts a new count and does not reply again.
    clickId_ = dbl ? QString() : id;
    clickAt_ = at;
    clickPos_ = e->position();
    if (!dbl || model_.searching() || in_.blocked || in_.replyOff) return;
    const int row = model_.rowOf(id);
    if (row < 0 || model_.messageOf(model_.rows()[row]).isService()) return;
    // The delay lets mouseDoubleClickEvent select a word first. On text there is then a selection
    // and no reply; elsewhere in the row the reply goes ahead.
    Clock::singleShot(kReplyDelayMs, this, [this, id] {
        if (qzHasSelection() || !selectedText_.trimmed().isEmpty()) return;
        const int r = model_.rowOf(id);
        if (r >= 0 && in_.onReply) in_.onReply(model_.messageOf(model_.rows()[r]));
    });
}

// Describes a message and its place for the menu callback. With stage set, a painted copy of the
// row's content goes along to be lifted; otherwise the menu is anchored to a single point.
void Timeline::openMenu(const QString& id, QPointF global, bool stage) {
    const int row = model_.rowOf(id);
    if (row < 0 || !in_.onMessageMenu) return;
    const TextMessage m = model_.messageOf(model_.rows()[row]);
    TimelineRowView& v = view(row);
    MessagePeek peek;
    peek.mine = v.mine();
    peek.centred = v.centred();
    peek.stage = stage;
    if (stage) {
        const auto body = bodyRect(id);
        const QRect inWindow = body ? QRect(mapTo(window(), body->topLeft().toPoint()), body->size().toSize()) : QRect();
        peek.anchor = inWindow;
        peek.bubble = new PaintedCopy(v.contentImage(width(), devicePixelRatioF()));
        peek.inset = v.withAvatar() && !v.mine() ? 48 : 12;
        peek.area = QRect(mapTo(window(), QPoint(0, 0)), size());
        QPointer<Timeline> self(this);
        peek.onOpen = [self, id] {
            if (!self) return;
            self->liftedId_ = id;
            self->update();
        };
        peek.onClose = [self, id] {
            if (!self) return;
            // Another row may have been lifted since, and it must stay hidden.
            if (self->liftedId_ == id) self->liftedId_.clear();
            self->update();
        };
    } else {
        peek.anchor = QRect(mapTo(window(), mapFromGlobal(global.toPoint())), QSize(1, 1));
        peek.inset = 12;
    }
    in_.onMessageMenu(m, std::move(peek));
}

// ---- selection ----

void Timeline::selectTo(QPointF pos) {
    const Hit h = hitAt(pos);
    // Past the rows the selection keeps its last end.
    if (h.row < 0) return;
    TimelineRowView& v = view(h.row);
    selTo_ = placeAt(h.row, v.hasText() ? v.cursorAt(h.local, width()) : 0);
    // It counts only while the message it began on still has a row.
    selAny_ = rowOf(selFrom_) >= 0;
    applySelection();
}

// Works out the selected text again and passes it on only when it differs, so moving within one
// character is not announced again.
void Timeline::applySelection() {
    const QString text = selAny_ ? textBetween() : QString();
    if (text != selectedText_) {
        selectedText_ = text;
        qzSyncSelection(text);
    }
    update();
}

// A place is a message id and a position in its text, so it stays right when rows shift. Outside
// the rows it is empty, which rowOf turns into -1.
Timeline::Place Timeline::placeAt(int row, int pos) const {
    if (row < 0 || row >= model_.rows().size()) return Place{};
    return Place{model_.messageOf(model_.rows()[row]).clientMsgID(), pos};
}

int Timeline::rowOf(const Place& p) const { return p.id.isEmpty() ? -1 : model_.rowOf(p.id); }

// The selected part of one row, whichever way the drag went. From row 5, position 3, up to row 3,
// position 7, it gives row 3 from 7 to its end, all of row 4, and row 5 from 0 to 3. Rows without
// text give nothing.
std::optional<std::pair<int, int>> Timeline::selectionIn(int row) const {
    int ra = rowOf(selFrom_);
    int rb = rowOf(selTo_);
    if (ra < 0 || rb < 0 || row < std::min(ra, rb) || row > std::max(ra, rb)) return std::nullopt;
    TimelineRowView& v = view(row);
    if (!v.hasText()) return std::nullopt;
    int pa = selFrom_.pos;
    int pb = selTo_.pos;
    if (ra > rb || (ra == rb && pa > pb)) {
        std::swap(ra, rb);
        std::swap(pa, pb);
    }
    const int size = int(v.text().size());
    // The text may have become shorter since the place was set.
    const int s = row == ra ? std::clamp(pa, 0, size) : 0;
    const int e = row == rb ? std::clamp(pb, 0, size) : size;
    if (e <= s) return std::nullopt;
    return std::make_pair(s, e);
}

std::optional<std::pair<int, int>> Timeline::selectionOf(const QString& id) const {
    const int row = model_.rowOf(id);
    // The comparison drops an id that rowOf maps to a row carrying another message.
    return selAny_ && row >= 0 && model_.messageOf(model_.rows()[row]).clientMsgID() == id ? selectionIn(row) : std::nullopt;
}

// Joins the selected parts from oldest to newest, one line break between rows.
QString Timeline::textBetween() const {
    const int ra = rowOf(selFrom_);
    const int rb = rowOf(selTo_);
    if (ra < 0 || rb < 0) return {};
    QStringList parts;
    for (int i = std::min(ra, rb); i <= std::max(ra, rb); ++i)
        if (const auto sel = selectionIn(i)) parts << view(i).text().mid(sel->first, sel->second - sel->first);
    return parts.join(u'\n');
}

// The two places keep their values; selAny_ alone says whether they count.
void Timeline::clearSelection() {
    selAny_ = false;
    if (!selectedText_.isEmpty()) {
        selectedText_.clear();
        qzSyncSelection({});
    }
    update();
}

// Copy is taken only when text is selected here and Escape only when it closes the search;
// otherwise the key goes on to the parent class.
void Timeline::keyPressEvent(QKeyEvent* e) {
    if (e->matches(QKeySequence::Copy) && !selectedText_.isEmpty()) {
        QApplication::clipboard()->setText(selectedText_);
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape && deskEscape()) {
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace qz
