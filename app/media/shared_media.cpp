// The shared-media tabs: what each tab lists, where its pieces lie, taps, the item menu and the
// common-groups lookup. Painting is in shared_media_paint.cpp.

#include "shared_media.h"

#include <QDateTime>
#include <QEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <algorithm>

#include "base/alert_line.h"
#include "base/l10n.h"
#include "chat/voice_playback.h"
#include "bridge/platform_bridge.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "kit/kx_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_gestures.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_text.h"
#include "kit/media_origin.h"
#include "kit/fold_layout.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

namespace qz {

namespace {
// The largest distance, as |dx| + |dy|, between press and release that still counts as a tap: 5
// right and 3 down is a tap, 5 and 4 is not.
constexpr int kSharedTapSlop = 8;

bool sharedIsMedia(const TextMessage& m) { return m.mediaKind() == u"image" || m.mediaKind() == u"video"; }
} // namespace

// ---- what the tabs show

QList<TextMessage> sharedNewest(const QList<TextMessage>& messages, const QString& senderID) {
    QList<TextMessage> out;
    out.reserve(messages.size());
    // The list is walked backwards, so messages have to come in oldest first for the result to be
    // newest first. The shelves and months built from it keep that order.
    for (auto it = messages.crbegin(); it != messages.crend(); ++it) {
        const TextMessage& m = *it;
        // Service lines and sends that failed belong to no tab.
        if (!m.serviceKind().isEmpty() || m.localStatus() == u"failed") continue;
        // An empty senderID lets everyone's messages through.
        if (!senderID.isEmpty() && m.sendID() != senderID) continue;
        out << m;
    }
    return out;
}

QList<TextMessage> sharedOnShelf(const QList<TextMessage>& newest, Shelf shelf) {
    QList<TextMessage> out;
    for (const TextMessage& m : newest) {
        switch (shelf) {
        case Shelf::media:
            if (sharedIsMedia(m)) out << m;
            break;
        case Shelf::files:
            if (m.mediaKind() == u"file") out << m;
            break;
        case Shelf::voice:
            // A voice message without a URL is left out, because playback and voicePlaying() both
            // go by the URL.
            if (m.mediaKind() == u"voice" && !m.mediaURL().isEmpty()) out << m;
            break;
        case Shelf::links:
            // This is the same test on the same trimmed text that sharedLinkRow() makes, so a
            // message listed here also gets a row there.
            if (!m.text().trimmed().isEmpty() && !findLinks(m.text().trimmed()).isEmpty()) out << m;
            break;
        case Shelf::groups: break;
        }
    }
    return out;
}

QList<SharedLine> sharedByMonth(const QList<TextMessage>& picks) {
    QList<SharedLine> out;
    QString last;
    for (int i = 0; i < picks.size(); ++i) {
        const QString month = qzMonth(QDateTime::fromMSecsSinceEpoch(picks[i].sendTime()).toLocalTime());
        // A heading goes in whenever the month text changes, and before the first pick in any
        // case. Two picks from May and one from April give: heading, 0, 1, heading, 2. The picks
        // must be in time order, or a month would get several headings. The heading's -1 is also
        // what pickAt() returns for "no item".
        if (i == 0 || month != last) out << SharedLine{month, -1};
        last = month;
        out << SharedLine{{}, i};
    }
    return out;
}

QString sharedDay(qint64 sendTime, qint64 now) {
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(sendTime).toLocalTime();
    const int thisYear = QDateTime::fromMSecsSinceEpoch(now).toLocalTime().date().year();
    // Both times are made local before the years are compared, so the year turns at the reader's
    // midnight. The flag is true for a message from another year.
    return qzDate(at, at.date().year() != thisYear);
}

std::optional<SharedLinkRow> sharedLinkRow(const TextMessage& message) {
    const QString text = message.text().trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QList<FoundLink> found = findLinks(text);
    if (found.isEmpty()) return std::nullopt;
    SharedLinkRow row;
    for (const FoundLink& f : found) row.links << f.text;
    const QString first = row.links.first();
    const QUrl url(linkTarget(first));
    // A link that does not parse, or has no host, is shown by its own text, so the row still has a
    // title.
    row.host = url.isValid() && !url.host().isEmpty() ? url.host() : first;
    row.letter = row.host.isEmpty() ? QStringLiteral("?") : Kx::initial(row.host);
    if (const auto card = ChannelCard::from(message.card())) {
        // A shared channel travels with its stored line ("[公开频道] name" and the link) in the
        // source language; the reader sees the line the chat list shows, in the reader's language.
        row.line = channelCardAlertLine(card->isPublic, card->name);
    } else if (text != first) {
        // Text beyond the bare link becomes one flattened line; a message that is nothing but its
        // link leaves line empty, which makes the row shorter. The \r\n pair is replaced first so
        // that it turns into one space, not two.
        QString line = text;
        line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
        line.replace(u'\n', u' ');
        line.replace(u'\r', u' ');
        row.line = line;
    }
    return row;
}

// ---- the view

// Long press and right click over the whole widget; plain clicks pass through to the tabs.
class SharedMediaTabs::Press : public QzLongPress {
public:
    Press(SharedMediaTabs* tabs, Callbacks cb) : QzLongPress(nullptr, std::move(cb), tabs) {
        setObjectName(QStringLiteral("SharedMediaPress"));
    }
};

SharedMediaTabs::SharedMediaTabs(Args args, QWidget* parent) : QWidget(parent), a_(std::move(args)) {
    setObjectName(QStringLiteral("SharedMediaTabs"));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    shelves_ = {Shelf::media, Shelf::files, Shelf::voice, Shelf::links};
    // The groups tab exists just when there is a way to look groups up; setShelf() refuses shelves
    // that are not in this list.
    if (a_.commonGroups) shelves_ << Shelf::groups;
    QzLongPress::Callbacks cb;
    // The callbacks are kept by the press layer, so they hold the widget through a guarded
    // pointer.
    QPointer<SharedMediaTabs> self(this);
    cb.onLongPressStart = [self](QPointF global) {
        if (self) self->menuAt(self->mapFromGlobal(global.toPoint()));
    };
    cb.onRightClick = [self](QPointF global, QPointF) {
        if (self) self->menuAt(self->mapFromGlobal(global.toPoint()));
    };
    press_ = new Press(this, std::move(cb));
    if (a_.playback) {
        // Playback changes alter what is drawn on the voice tab alone, so the other tabs skip the
        // repaint.
        connect(a_.playback, &VoicePlayback::changed, this, [this] {
            if (shelf_ == Shelf::voice) update();
        });
    }
    derive();
}

SharedMediaTabs::~SharedMediaTabs() = default;

QString SharedMediaTabs::label(Shelf shelf) {
    switch (shelf) {
    case Shelf::media: return L(QStringLiteral("媒体"));
    case Shelf::files: return L(QStringLiteral("文件"));
    case Shelf::voice: return L(QStringLiteral("语音"));
    case Shelf::links: return L(QStringLiteral("链接"));
    case Shelf::groups: return L(QStringLiteral("群组"));
    }
    return {};
}

void SharedMediaTabs::refresh() {
    derive();
    // The height depends on the derived lines, so the layout has to ask for it again after
    // derive().
    updateGeometry();
    update();
}

// Rebuilds what the current tab shows from the message callback: the filtered list, the picks, the
// month lines and the link rows. The other methods read these by index, so they have to be
// replaced together, here.
void SharedMediaTabs::derive() {
    now_ = Clock::now();
    newest_ = sharedNewest(a_.messages ? a_.messages() : QList<TextMessage>{}, a_.senderID);
    QList<TextMessage> picks = shelf_ == Shelf::groups ? QList<TextMessage>{} : sharedOnShelf(newest_, shelf_);
    // The registered cells stay while the same messages keep their places (a viewer flying back
    // finds them through any number of unrelated changes).
    const bool samePlaces = picks.size() == picks_.size() &&
                            std::equal(picks.cbegin(), picks.cend(), picks_.cbegin(),
                                       [](const TextMessage& x, const TextMessage& y) { return x.clientMsgID() == y.clientMsgID(); });
    // Anchors are keyed by index and carry a message id. When a new photo arrives, the one at 0
    // moves to 1, and the anchor kept at 0 would name the wrong message.
    if (!samePlaces) anchors_.clear();
    picks_ = picks;
    lines_.clear();
    linkRows_.clear();
    // The media grid and the groups tab place their items by arithmetic and leave lines_ empty.
    if (shelf_ == Shelf::files || shelf_ == Shelf::voice || shelf_ == Shelf::links) lines_ = sharedByMonth(picks_);
    if (shelf_ == Shelf::links) {
        linkRows_.reserve(picks_.size());
        // A message without a row still takes an entry, so that linkRows_ and picks_ share their
        // indexes.
        for (const TextMessage& m : picks_) linkRows_.push_back(sharedLinkRow(m));
    }
    // No real width is -1, so the next layoutLines() rebuilds the places even when the width has
    // not changed.
    placesWidth_ = -1;
    // Thumbnails of messages no longer listed are let go.
    if (shelf_ == Shelf::media) {
        QSet<QString> keep;
        for (const TextMessage& m : picks_) keep.insert(mediaCacheKey(m));
        for (auto it = thumbs_.begin(); it != thumbs_.end();) it = keep.contains(it.key()) ? std::next(it) : thumbs_.erase(it);
    } else {
        thumbs_.clear();
    }
}

void SharedMediaTabs::setShelf(Shelf shelf) {
    if (!shelves_.contains(shelf)) return;
    shelf_ = shelf;
    // An index means another message on another shelf, and derive() compares just the picks, so
    // the old anchors are dropped here.
    anchors_.clear();
    derive();
    // The lookup starts on the first visit to the tab. Later visits show the list or the failure
    // already there; after a failure, a tap on the note asks again.
    if (shelf_ == Shelf::groups && !groupsAsked_) {
        groupsAsked_ = true;
        loadGroups();
    }
    updateGeometry();
    update();
}

QCoro::Task<void> SharedMediaTabs::loadGroups() {
    if (!a_.commonGroups) co_return;
    QPointer<SharedMediaTabs> self(this);
    groupsState_ = GroupsState::loading;
    update();
    QList<GroupRoom> found;
    bool failed = false;
    try {
        // The copy lives in the coroutine's frame, so the callable outlasts the wait even if the
        // widget and its a_ are destroyed.
        const std::function<QCoro::Task<QList<GroupRoom>>()> ask = a_.commonGroups;
        found = co_await ask();
    } catch (const ChatApiException&) {
        failed = true;
    }
    // From here on members are touched, so the widget must still exist.
    if (!self) co_return;
    groupList_ = found;
    groupsState_ = failed ? GroupsState::failed : GroupsState::done;
    // On another tab nothing visible has changed; setShelf() asks for the new height when the
    // groups tab is opened.
    if (shelf_ == Shelf::groups) {
        updateGeometry();
        update();
    }
}

QString SharedMediaTabs::emptyText() const {
    switch (shelf_) {
    case Shelf::media: return picks_.isEmpty() ? L(QStringLiteral("还没有图片和视频")) : QString();
    case Shelf::files: return picks_.isEmpty() ? L(QStringLiteral("还没有文件")) : QString();
    case Shelf::voice: return picks_.isEmpty() ? L(QStringLiteral("还没有语音")) : QString();
    case Shelf::links: return picks_.isEmpty() ? L(QStringLiteral("还没有链接")) : QString();
    // Before the lookup is done there is no text, so contentHeight() and noteRect() check
    // groupsState_ themselves.
    case Shelf::groups:
        if (groupsState_ == GroupsState::failed) return L(QStringLiteral("共同的群组没有加载出来，点按重试"));
        if (groupsState_ == GroupsState::done && groupList_.isEmpty()) return L(QStringLiteral("没有共同的群组"));
        return {};
    }
    return {};
}

// ---- places

int SharedMediaTabs::cellSize(int width) const { return std::max(1, (width - 2 * kGap - 2 * kGap) / 3); }

void SharedMediaTabs::layoutLines(int width) const {
    // The places are cached for one width and shared by the height, hit-test and rectangle
    // methods, which call this before reading them.
    if (placesWidth_ == width) return;
    placesWidth_ = width;
    places_.clear();
    places_.reserve(lines_.size());
    // Places are in widget coordinates and start below the tab bar at its unpinned position.
    int y = kBarHeight;
    const QFontMetrics fm(Kx::font(13));
    // The text column starts 16 + 46 + 12 = 74 px from the left and ends 16 px before the right
    // edge: 270 px at a width of 360. linkRect() repeats this sum and has to agree with it.
    const int textWidth = std::max(1, width - 16 - 46 - 12 - 16);
    for (const SharedLine& line : lines_) {
        int h = SharedLook::rowHeight;
        if (line.header()) {
            h = SharedLook::headerHeight;
        } else if (shelf_ == Shelf::links) {
            const std::optional<SharedLinkRow>& row = linkRows_[size_t(line.index)];
            int text = 0;
            // The line is measured unwrapped: if it is wider than the column it gets the height of
            // two lines, and no more than two.
            if (row && !row->line.isEmpty()) text = fm.horizontalAdvance(row->line) > textWidth ? 2 : 1;
            const int links = row ? std::min<int>(SharedLook::linksShown, int(row->links.size())) : 0;
            // The content is at least 46 high, even for a row with little text; the padding is
            // added above and below that.
            h = std::max(46, SharedLook::linkHost + text * SharedLook::linkLine + links * SharedLook::linkLink) + 2 * SharedLook::linkPadV;
        }
        places_.push_back(Place{y, h});
        y += h;
    }
}

int SharedMediaTabs::contentHeight(int width) const {
    const QString note = emptyText();
    if (!note.isEmpty()) return SharedLook::noteBlock;
    switch (shelf_) {
    case Shelf::media: {
        // Rounds up to full rows: 7 pictures give (7 + 2) / 3 = 3.
        const int rows = int((picks_.size() + 2) / 3);
        return kGap + rows * (cellSize(width) + kGap);
    }
    case Shelf::groups:
        // While the groups are being looked up, the tab is as high as a note.
        if (groupsState_ != GroupsState::done) return SharedLook::noteBlock;
        return int(groupList_.size()) * SharedLook::rowHeight;
    default:
        layoutLines(width);
        // The last place's bottom counts from the widget's top, so the bar is taken off again;
        // heightForWidth() adds it back.
        return places_.empty() ? 0 : places_.back().top + places_.back().height - kBarHeight;
    }
}

int SharedMediaTabs::viewportHeight() const { return scroll_ ? scroll_->viewport()->height() : 0; }

int SharedMediaTabs::heightForWidth(int w) const {
    // The content area fills at least the viewport below the bar, so the page can scroll until the
    // bar reaches the top even on a short tab. With a viewport of 700 and little content, the
    // height is 700 plus kBelow.
    return kBarHeight + std::max(contentHeight(w), viewportHeight() - kBarHeight) + kBelow;
}

QSize SharedMediaTabs::sizeHint() const { return {360, heightForWidth(width() > 0 ? width() : 360)}; }

int SharedMediaTabs::barTop() const {
    if (!scroll_) return 0;
    // Scrolled so that the widget's top lies 150 px above the viewport, the mapped y is -150 and
    // the bar sits at 150. The clamp leaves it at 0 until the top is reached and stops it at the
    // widget's lower end.
    const int top = -mapTo(scroll_->viewport(), QPoint(0, 0)).y();
    return std::clamp(top, 0, std::max(0, height() - kBarHeight));
}

QRect SharedMediaTabs::tabRect(Shelf shelf) const {
    const int i = int(shelves_.indexOf(shelf));
    if (i < 0) return {};
    const int n = int(shelves_.size());
    // Multiplying before dividing makes neighbouring tabs share an edge and spreads the remainder:
    // 362 px over 5 tabs gives edges at 0, 72, 144, 217, 289 and 362.
    const int left = width() * i / n;
    const int right = width() * (i + 1) / n;
    return QRect(left, barTop(), right - left, kBarHeight);
}

QRect SharedMediaTabs::itemRect(int index) const {
    if (index < 0 || index >= picks_.size()) return {};
    if (shelf_ == Shelf::media) {
        const int s = cellSize(width());
        // Three cells to a row: index 7 is in row 2, column 1, counted from 0.
        const int row = index / 3;
        const int col = index % 3;
        return QRect(kGap + col * (s + kGap), kBarHeight + kGap + row * (s + kGap), s, s);
    }
    layoutLines(width());
    // Headings sit between the messages, so a pick's index is not its line number and the line has
    // to be searched for.
    for (size_t i = 0; i < size_t(lines_.size()); ++i)
        if (lines_[qsizetype(i)].index == index) return QRect(0, places_[i].top, width(), places_[i].height);
    return {};
}

QRect SharedMediaTabs::headerRect(int line) const {
    // Takes a position in lines_, unlike itemRect(), which takes one in picks_.
    if (line < 0 || line >= lines_.size() || !lines_[line].header()) return {};
    layoutLines(width());
    return QRect(0, places_[size_t(line)].top, width(), places_[size_t(line)].height);
}

QRect SharedMediaTabs::linkRect(int index, int link) const {
    const QRect row = itemRect(index);
    if (row.isEmpty() || shelf_ != Shelf::links) return {};
    const std::optional<SharedLinkRow>& r = linkRows_[size_t(index)];
    if (!r || link < 0 || link >= std::min<int>(SharedLook::linksShown, int(r->links.size()))) return {};
    const QFontMetrics fm(Kx::font(13));
    const int textWidth = std::max(1, width() - 16 - 46 - 12 - 16);
    // The number of text lines is worked out as in layoutLines(). If the two differed, the links
    // would be hit beside the place the row reserved for them.
    const int text = r->line.isEmpty() ? 0 : (fm.horizontalAdvance(r->line) > textWidth ? 2 : 1);
    const int left = 16 + 46 + 12;
    const int top = row.top() + SharedLook::linkPadV + SharedLook::linkHost + text * SharedLook::linkLine + link * SharedLook::linkLink;
    return QRect(left, top, width() - left - 16, SharedLook::linkLink);
}

QRect SharedMediaTabs::groupRect(int index) const {
    // Rectangles are empty until the lookup is done, so groupAt() finds nothing while it runs or
    // after it failed.
    if (shelf_ != Shelf::groups || groupsState_ != GroupsState::done || index < 0 || index >= groupList_.size()) return {};
    return QRect(0, kBarHeight + index * SharedLook::rowHeight, width(), SharedLook::rowHeight);
}

QRect SharedMediaTabs::noteRect() const {
    if (emptyText().isEmpty() && !(shelf_ == Shelf::groups && groupsState_ == GroupsState::loading)) return {};
    return QRect(0, kBarHeight, width(), SharedLook::noteBlock);
}

std::pair<int, int> SharedMediaTabs::visibleSpan() const {
    // The part of the widget inside the page's scroll view (all of it without one).
    int top = 0;
    int bottom = height();
    if (scroll_) {
        // With the widget 300 px above the viewport's top, 2000 high, and a viewport of 700, the
        // span is 300 to 1000. When the widget lies wholly below the viewport, bottom is less than
        // top, which callers have to take as nothing visible.
        const int y = mapTo(scroll_->viewport(), QPoint(0, 0)).y();
        top = std::max(0, -y);
        bottom = std::min(height(), scroll_->viewport()->height() - y);
    }
    return {top, bottom};
}

int SharedMediaTabs::pickAt(QPoint pos) const {
    if (pos.y() < kBarHeight) return -1;
    if (shelf_ == Shelf::media) {
        const int s = cellSize(width());
        const int row = (pos.y() - kBarHeight - kGap) / (s + kGap);
        // Integer division drops the fraction, so a point in the left margin or in a gap still
        // yields a row and column; the contains() test below turns it away.
        const int col = (pos.x() - kGap) / (s + kGap);
        if (col < 0 || col > 2 || row < 0) return -1;
        const int index = row * 3 + col;
        return index < picks_.size() && itemRect(index).contains(pos) ? index : -1;
    }
    if (shelf_ == Shelf::groups) return -1;
    layoutLines(width());
    // Finds the first line that starts below the point; the one before it is the candidate. With
    // tops at 50, 80 and 140, a y of 100 leads to the line at 80. The height check then rejects
    // points past the last line.
    auto it = std::upper_bound(places_.begin(), places_.end(), pos.y(), [](int y, const Place& p) { return y < p.top; });
    if (it == places_.begin()) return -1;
    --it;
    if (pos.y() >= it->top + it->height) return -1;
    // Over a month heading this is -1, so headings take no taps and open no menu.
    return lines_[qsizetype(it - places_.begin())].index;
}

int SharedMediaTabs::groupAt(QPoint pos) const {
    for (int i = 0; i < groupList_.size(); ++i)
        if (groupRect(i).contains(pos)) return i;
    return -1;
}

bool SharedMediaTabs::voicePlaying(int index) const {
    if (shelf_ != Shelf::voice || index < 0 || index >= picks_.size() || !a_.playback) return false;
    // tapAt() passes the media URL to toggleUrl(), so the URL tells which message is playing.
    return a_.playback->playing() && a_.playback->current() == picks_[index].mediaURL();
}

// ---- input

void SharedMediaTabs::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) {
        // An ignored press goes on to the parent widget.
        e->ignore();
        return;
    }
    pressed_ = true;
    pressAt_ = e->position().toPoint();
    e->accept();
}

void SharedMediaTabs::mouseReleaseEvent(QMouseEvent* e) {
    if (!pressed_ || e->button() != Qt::LeftButton) return;
    pressed_ = false;
    const QPoint at = e->position().toPoint();
    if ((at - pressAt_).manhattanLength() > kSharedTapSlop) return;
    tapAt(at);
}

void SharedMediaTabs::tapAt(QPoint pos) {
    // The bar is tested first: while pinned it lies over the content, and a tap on it must not
    // reach the item beneath.
    const int bar = barTop();
    if (pos.y() >= bar && pos.y() < bar + kBarHeight) {
        for (Shelf s : shelves_)
            if (tabRect(s).contains(pos)) {
                // A tap on the current tab changes nothing, so its list is not derived again.
                if (s != shelf_) setShelf(s);
                return;
            }
        return;
    }
    if (shelf_ == Shelf::groups) {
        if (groupsState_ == GroupsState::failed && noteRect().contains(pos)) {
            loadGroups();
            return;
        }
        const int g = groupAt(pos);
        if (g < 0 || !a_.openGroup) return;
        // closeHost() may destroy this widget, and groupList_ and a_ with it, so the room and the
        // callback are copied before it.
        const GroupRoom room = groupList_[g];
        const std::function<void(const GroupRoom&)> open = a_.openGroup;
        closeHost();
        open(room);
        return;
    }
    const int index = pickAt(pos);
    if (index < 0) return;
    // A copy, because a callback may lead to refresh(), which replaces picks_.
    const TextMessage m = picks_[index];
    switch (shelf_) {
    case Shelf::media:
    case Shelf::files:
        if (a_.openMedia) a_.openMedia(m);
        break;
    case Shelf::voice:
        if (a_.playback) a_.playback->toggleUrl(m.mediaURL(), m.mediaURL());
        break;
    case Shelf::links: {
        const std::optional<SharedLinkRow>& row = linkRows_[size_t(index)];
        if (!row) return;
        // A tap on one of the links shown opens that link; anywhere else in the row opens the
        // first.
        for (int k = 0; k < std::min<int>(SharedLook::linksShown, int(row->links.size())); ++k)
            if (linkRect(index, k).contains(pos)) {
                openExternal(linkTarget(row->links[k]));
                return;
            }
        openExternal(linkTarget(row->links.first()));
        break;
    }
    case Shelf::groups: break;
    }
}

void SharedMediaTabs::menuAt(QPoint pos) {
    if (shelf_ == Shelf::groups) return;
    const int bar = barTop();
    // The pinned bar covers items here as well, so a press on it opens no menu for what is behind.
    if (pos.y() >= bar && pos.y() < bar + kBarHeight) return;
    const int index = pickAt(pos);
    if (index < 0) return;
    const QPoint windowPos = mapTo(window(), pos);
    itemMenu(picks_[index], windowPos);
}

// The message is taken by value and lives in the coroutine's frame, because picks_ may be rebuilt
// while the menu is open.
QCoro::Task<void> SharedMediaTabs::itemMenu(TextMessage message, QPoint windowPos) {
    QPointer<SharedMediaTabs> self(this);
    const bool deletable = a_.canDelete && a_.canDelete(message);
    QList<KxMenuAction> rows;
    auto row = [](KxGlyph glyph, QString label, QString value, bool danger) {
        KxMenuAction a;
        a.icon = kxIcon(glyph);
        a.label = std::move(label);
        a.danger = danger;
        // The value given to close() is what the awaited menu returns; the comparisons below use
        // the same strings.
        a.onTap = [value](KxMenuHost& menu) { menu.close(value); };
        return a;
    };
    if (a_.forward) rows << row(KxGlyph::Forward, L(QStringLiteral("转发")), QStringLiteral("forward"), false);
    rows << row(KxGlyph::Chat, L(QStringLiteral("显示消息")), QStringLiteral("show"), false);
    if (deletable) {
        rows << KxMenuAction::separator();
        rows << row(KxGlyph::Delete, L(QStringLiteral("删除")), QStringLiteral("delete"), true);
    }
    const QRect anchor(windowPos, QSize(1, 1));
    const std::optional<QString> picked = co_await showAnchoredMenu<QString>(this, anchor, rows);
    // Picking nothing also ends here.
    if (!self || !picked) co_return;
    if (*picked == u"forward" && a_.forward) {
        a_.forward(message);
    } else if (*picked == u"show") {
        // Copied first, since closing the host may destroy this widget together with a_.
        const std::function<void(const TextMessage&)> show = a_.show;
        closeHost();
        if (show) show(message);
    } else if (*picked == u"delete" && a_.remove) {
        // The local copy keeps the callable alive until the removal finishes, even if the page is
        // closed during it.
        const std::function<QCoro::Task<void>(TextMessage)> remove = a_.remove;
        co_await remove(message);
        if (self) self->refresh();
    }
}

void SharedMediaTabs::closeHost() {
    // A host that supplies closePage decides itself how it closes; otherwise the navigator around
    // this widget pops its top page.
    if (a_.closePage) {
        a_.closePage(this);
        return;
    }
    if (QzNavigator* nav = navigatorOf(this)) nav->pop();
}

// ---- following the page's scroll

void SharedMediaTabs::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    QScrollArea* found = nullptr;
    // The nearest scroll area is looked up on each show, because the widget may have been placed
    // in another parent since.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* s = qobject_cast<QScrollArea*>(w)) {
            found = s;
            break;
        }
    // With the same area, the filter and the connection stay as they are, so showing again does
    // not connect a second time.
    if (found != scroll_) {
        if (scroll_) {
            scroll_->viewport()->removeEventFilter(this);
            scroll_->verticalScrollBar()->disconnect(this);
        }
        scroll_ = found;
        if (scroll_) {
            scroll_->viewport()->installEventFilter(this);
            connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &SharedMediaTabs::followScroll);
        }
        // viewportHeight() is part of the widget's height, so a new scroll area calls for a new
        // layout.
        updateGeometry();
    }
}

// A resized viewport changes the minimum height from heightForWidth(). The event is watched, not
// consumed.
bool SharedMediaTabs::eventFilter(QObject* watched, QEvent* event) {
    // The type first: the viewport's hide while its scroll area is being destroyed comes through
    // here too, and the area must not be touched then.
    if (event->type() == QEvent::Resize && scroll_ && watched == scroll_->viewport()) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void SharedMediaTabs::followScroll() {
    // The bar moves with the scroll while pinned, and other cells come into view.
    update();
}

void SharedMediaTabs::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    // The press layer is in no layout, so it is stretched over the widget by hand.
    press_->setGeometry(rect());
}

void SharedMediaTabs::syncAnchors(int first, int last) {
    // Only the cells in view are registered: the viewer looks for the one it flies back to.
    for (auto it = anchors_.begin(); it != anchors_.end();)
        it = (it->first < first || it->first > last) ? anchors_.erase(it) : std::next(it);
    QPointer<SharedMediaTabs> self(this);
    // first and last are both included, and last may run past the end of the picks. Anchors still
    // in view are left alone, so a viewer's target is not registered anew on each scroll.
    for (int i = first; i <= last && i < picks_.size(); ++i) {
        if (anchors_.count(i)) continue;
        const QString id = picks_[i].clientMsgID();
        // Without an id, the viewer could not match the cell to a message.
        if (id.isEmpty()) continue;
        anchors_.emplace(i, std::make_unique<MediaOriginAnchor>(id, MediaOriginRadius::grid, [self, i]() -> std::optional<QRectF> {
            // The place is computed when it is asked for, so it follows scrolling and resizing. A
            // hidden widget or another tab answers that there is no place to fly to.
            if (!self || !self->isVisible() || self->shelf_ != Shelf::media) return std::nullopt;
            const QRect r = self->itemRect(i);
            if (r.isEmpty()) return std::nullopt;
            // Anchors answer in global coordinates.
            return QRectF(QRectF(r).translated(self->mapToGlobal(QPoint(0, 0))));
        }));
    }
}

} // namespace qz
