// The friends tab: the six entries and the friends, painted as one list.

#include <QFontMetricsF>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "base/l10n.h"
#include "base/person_color.h"
#include "chat/channels.h"
#include "front/chat_list_rows.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "chat/people.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "list_paint.h"
#include "list_pane.h"

namespace qz {

namespace {

// Paints and hit-tests one scrolling list in which a fixed block of entries sits above the
// friends, with no widget per row. FriendList::refresh pulls the filtered friends and the counts
// from the session and hands them to FriendListView::set, which keeps them, recomputes the scroll
// range and repaints. Painting and mouse handling take their geometry from the same entryRect and
// friendRect, so a row is hit exactly where it is drawn. Row clicks leave through the view's
// hooks, with exceptions caught and reported here.
struct EntryLook {
    QRgb color;
    ListIcon icon;
    const char* label;
    bool star;
};

// Indexed by the Entry value, which is also the row number: a row moved here without the enum
// would show one entry's look over another entry's action.
const EntryLook kEntries[FriendListView::entryCount] = {
    {0xFF1E88E5, ListIcon::megaphone, "官方公告", true}, {0xFF3390EC, ListIcon::folder, "收藏夹", true},
    {0xFF3390EC, ListIcon::camera, "朋友圈", false},     {0xFFFA9D3B, ListIcon::personPlus, "新的朋友", false},
    {0xFF3390EC, ListIcon::people, "群聊", false},       {0xFF26A69A, ListIcon::megaphone, "频道", false},
};

// In the same order as kEntries: paintEntry compares the current side name with its row's slot, so
// "groups" highlights row 4.
const char* kSideOf[FriendListView::entryCount] = {"", "", "moments", "applies", "groups", "channels"};

// An unset hook is skipped, and an exception ends here because Qt does not support throwing
// through its event dispatch.
void tap(const std::function<void()>& fn) {
    if (!fn) return;
    try {
        fn();
    } catch (...) {
        kxReportCaught("friends entry");
    }
}

} // namespace

FriendList::FriendList(HomeCore* session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName(QStringLiteral("FriendList"));
    QVBoxLayout* col = listColumn(this, header_, search_, QStringLiteral("FriendSearch"));
    view_ = new FriendListView(session, this);
    col->addWidget(view_, 1);
}

// The header gets copies of the view's hooks on each call, so a hook set or replaced later reaches
// the header only with the next refresh.
void FriendList::refresh() {
    if (!session_) return;
    const QList<Person> shown = session_->listRows().filterFriends(search_->text());
    Header::Fields h;
    h.title = L(QStringLiteral("好友"));
    // Counts the filtered list: a search matching 3 of 40 friends gives 3.
    h.subtitle = countL(shown.size(), QStringLiteral("1 位好友"), QStringLiteral("%s 位好友"));
    h.onAddFriend = view_->hooks.onAddFriend;
    h.onScan = view_->hooks.onScan;
    h.onCreateGroup = view_->hooks.onCreateGroup;
    h.onCreateChannel = view_->hooks.onCreateChannel;
    header_->set(h);
    // The request, group and channel counts ignore the search. The searching flag looks at the
    // trimmed text, so a field holding only spaces does not count as a search.
    view_->set(shown, session_->loading(), int(session_->people().requests().size()), int(session_->groups().groups().size()),
               int(session_->channels().myChannels().size()), side_, moments_,
               !search_->text().trimmed().isEmpty());
}

// Only stores the values; the view shows them after the next refresh.
void FriendList::setMarks(QString side, MomentBadge moments) {
    side_ = std::move(side);
    moments_ = std::move(moments);
}

FriendListView::FriendListView(HomeCore* session, QWidget* parent)
    : QAbstractScrollArea(parent), session_(session), faces_(new KxFaces(this)) {
    faces_->onReady = [this] { viewport()->update(); };
    setObjectName(QStringLiteral("FriendListView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position that the row rectangles read, so its
    // range must stay correct.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Qt no longer clears the background with this set, so paintEvent has to fill the exposed area
    // before drawing anything.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    kxOverlayScrollBar(this);
}

void FriendListView::set(QList<Person> friends, bool loading, int requests, int groups, int channels, QString side,
                         MomentBadge moments, bool searching) {
    friends_ = std::move(friends);
    loading_ = loading;
    requests_ = requests;
    groups_ = groups;
    channels_ = channels;
    side_ = std::move(side);
    moments_ = std::move(moments);
    searching_ = searching;
    // Must follow the assignments above, since the content height depends on friends_ and
    // loading_.
    updateRange();
    viewport()->update();
}

void FriendListView::updateRange() {
    // While loading, or without friends, a fixed 80 pixels stand in for the friend rows and hold
    // the spinner or the empty text, even if friends_ still has entries during a load.
    const int content = entryCount * kEntryHeight + (loading_ || friends_.isEmpty() ? 80 : int(friends_.size()) * kRowHeight);
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, std::max(1, content - viewport()->height()));
}

void FriendListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateRange();
}

// Rows are drawn at positions that already include the scroll value, so scrolling is a repaint and
// moves no child widgets.
void FriendListView::scrollContentsBy(int, int) { viewport()->update(); }

// In viewport coordinates: with a scroll value of 100 the first entry's top is -100.
QRect FriendListView::entryRect(int entry) const {
    return QRect(0, entry * kEntryHeight - verticalScrollBar()->value(), viewport()->width(), kEntryHeight);
}

QRect FriendListView::friendRect(int index) const {
    return QRect(0, entryCount * kEntryHeight + index * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

QString FriendListView::emptyText() const {
    if (loading_ || !friends_.isEmpty()) return {};
    return searching_ ? L(QStringLiteral("没有找到")) : L(QStringLiteral("还没有好友。点右上角加号，用对方的用户 ID 添加。"));
}

void FriendListView::paintEntry(QPainter& p, int entry, const QRect& r) {
    const EntryLook& look = kEntries[entry];
    // An empty side_ selects no entry, whatever the table holds.
    const bool selected = !side_.isEmpty() && side_ == QLatin1String(kSideOf[entry]);
    if (selected) p.fillRect(r, Kx::accent());
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF disc(16, r.top() + 8, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(look.color));
    p.drawEllipse(disc);
    paintListIcon(p, look.icon, disc.adjusted(9, 9, -9, -9), Qt::white, true);
    const QFont font = Kx::font(16, 600);
    p.setFont(font);
    p.setPen(selected ? QColor(Qt::white) : Kx::ink(this));
    const QString label = L(QString::fromUtf8(look.label));
    qreal x = 72;
    p.drawText(QRectF(x, r.top(), r.width() - x - 80, r.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // The star follows the label as measured in the language shown, 4 pixels after its end.
    x += QFontMetricsF(font).horizontalAdvance(label) + 4;
    if (look.star) paintListIcon(p, ListIcon::star, QRectF(x, r.center().y() - 7, 14, 14), selected ? QColor(Qt::white) : Kx::accent());
    // The right edge still free for trailing marks; it moves left as they are drawn. On a row 400
    // wide it starts at 388 and drops to 364 after the chevron, which a selected row does not
    // have.
    qreal right = r.width() - 12;
    if (!selected) {
        paintListIcon(p, ListIcon::chevron, QRectF(right - 18, r.center().y() - 9, 18, 18), Kx::sub(this));
        right -= 24;
    }
    int count = entry == applies ? requests_ : 0;
    QString trailing = entry == groups ? QString::number(groups_) : entry == channels ? QString::number(channels_) : QString();
    // This entry draws its own marks and returns, so the count and trailing text below are for the
    // other entries.
    if (entry == moments) {
        if (moments_.posts > 0) {
            const QRectF face(right - 30, r.center().y() - 15, 30, 30);
            if (!moments_.userID.isEmpty()) {
                const QString name = session_ ? session_->people().momentName(moments_.userID, moments_.nickname) : moments_.nickname;
                paintAvatarDisc(p, face, name, faces_->face(moments_.faceURL, 15), personColor(moments_.userID));
            }
            p.setPen(QPen(Kx::surface(this), 1.2));
            p.setBrush(Kx::danger());
            p.drawEllipse(QRectF(face.right() - 6, face.top() - 3, 9, 9));
            // Steps past what was drawn so the unread pill does not cover it: 36 for the 30 pixel
            // face and a gap, 12 when only the dot is there. From 364 the pill is placed at 328 or
            // 352.
            right -= moments_.userID.isEmpty() ? 12 : 36;
        }
        if (moments_.unread > 0) {
            // 99 is shown as it is, 100 and above as "99+".
            const QString n = moments_.unread >= 100 ? QStringLiteral("99+") : QString::number(moments_.unread);
            const QRectF pill = pillRect(QPointF(right, r.center().y() - 10), n, 12, 20);
            paintPill(p, pill, n, 12, selected ? QColor(Qt::white) : Kx::danger(), selected ? Kx::accent() : QColor(Qt::white));
        }
        return;
    }
    // Only the applies entry can have a count here. Without requests it shows nothing, while
    // groups and channels show their number even when it is 0.
    if (count >= 1) {
        const QString n = QString::number(count);
        const QRectF pill = pillRect(QPointF(right, r.center().y() - 10), n, 12, 20);
        paintPill(p, pill, n, 12, selected ? QColor(Qt::white) : Kx::danger(), selected ? Kx::accent() : QColor(Qt::white));
    } else if (!trailing.isEmpty()) {
        QColor ink = selected ? QColor(255, 255, 255, 178) : Kx::sub(this);
        p.setPen(ink);
        p.setFont(Kx::font(16));
        p.drawText(QRectF(right - 80, r.top(), 80, r.height()), Qt::AlignVCenter | Qt::AlignRight, trailing);
    }
}

void FriendListView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    for (int i = 0; i < entryCount; ++i) {
        const QRect r = entryRect(i);
        if (!r.intersects(e->rect())) continue;
        paintEntry(p, i, r);
        p.fillRect(QRect(72, r.bottom(), r.width() - 72 - 16, 1), Kx::line(this));
    }
    const int top = entryCount * kEntryHeight - verticalScrollBar()->value();
    if (loading_) {
        paintSpinner(p, QRectF(viewport()->width() / 2.0 - 12, top + 28, 24, 24), Kx::accent(), 3);
        // Loading takes precedence over friends already held, so old rows are not drawn under the
        // spinner.
        return;
    }
    if (friends_.isEmpty()) {
        p.setPen(Kx::sub(this));
        p.setFont(Kx::font(14));
        p.drawText(QRect(72, top + 16, viewport()->width() - 88, 60), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, emptyText());
        return;
    }
    // Skips straight to the first exposed row. With rows 72 high, top at -420 and an exposed area
    // starting at 300, that is 720 / 72 = row 10. The maximum with 0 covers an area that starts up
    // among the entries.
    const int first = std::max(0, (e->rect().top() - top) / kRowHeight);
    for (int i = first; i < friends_.size(); ++i) {
        const QRect r = friendRect(i);
        if (r.top() > e->rect().bottom()) break;
        const Person& f = friends_[i];
        const QString title = f.title();
        p.setRenderHint(QPainter::Antialiasing);
        paintAvatarDisc(p, QRectF(9, r.top() + 9, 54, 54), title, faces_->face(f.faceURL, 27), personColor(f.userID));
        const QFont tf = Kx::font(16, 500);
        p.setFont(tf);
        p.setPen(Kx::ink(this));
        // 86 is the 74 before the text plus 12 kept free on the right; eliding uses the same
        // width, so a long title ends in an ellipsis instead of being clipped.
        p.drawText(QRectF(74, r.top() + 12, r.width() - 86, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(tf).elidedText(title, Qt::ElideRight, r.width() - 86));
        const QFont sf = Kx::font(14);
        p.setFont(sf);
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(74, r.top() + 38, r.width() - 86, 22), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(sf).elidedText(L(QStringLiteral("用户 ID %s"), f.publicID()), Qt::ElideRight, r.width() - 86));
        p.fillRect(QRect(72, r.bottom(), r.width() - 72, 1), Kx::line(this));
    }
}

void FriendListView::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::RightButton || !hooks.onFriendMenu) return;
    for (int i = 0; i < friends_.size(); ++i)
        if (friendRect(i).contains(e->position().toPoint())) {
            // A copy, because the hook may lead to set replacing friends_ while it still uses the
            // person.
            const Person f = friends_[i];
            try {
                // The menu's anchor is a 1 by 1 rectangle at the pointer in global coordinates,
                // not the row's rectangle.
                hooks.onFriendMenu(f, QRect(e->globalPosition().toPoint(), QSize(1, 1)));
            } catch (...) {
                kxReportCaught("friend menu");
            }
            return;
        }
}

void FriendListView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint pos = e->position().toPoint();
    for (int i = 0; i < entryCount; ++i)
        if (entryRect(i).contains(pos)) {
            switch (Entry(i)) {
            case announce: tap(hooks.onOpenAnnounce); break;
            case saved: tap(hooks.onOpenSaved); break;
            case moments: tap(hooks.onOpenMoments); break;
            case applies: tap(hooks.onOpenApplies); break;
            case groups: tap(hooks.onOpenGroups); break;
            case channels: tap(hooks.onOpenChannels); break;
            default: break;
            }
            return;
        }
    // The spinner stands where the friends would be, so rows kept from before must not answer
    // clicks. The entries above stay usable during a load.
    if (loading_) return;
    for (int i = 0; i < friends_.size(); ++i)
        if (friendRect(i).contains(pos)) {
            if (!hooks.onOpenFriend) return;
            const Person f = friends_[i];
            try {
                hooks.onOpenFriend(f);
            } catch (...) {
                kxReportCaught("open friend");
            }
            return;
        }
}

} // namespace qz
