// The group's member browser with its sheet and actions, and the group's permissions page. The
// browser paints its rows itself; the rules of who sees and does what are the group page's.

#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/detached_task.h"
#include "base/person_color.h"
#include "info_pages_group.h"
#include "kit/kx_focus.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_gestures.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "server/chat_api.h"
#include "social_pages.h"

namespace qz {

namespace {

// Painting, hit testing and the scroll range all rely on this one height. Rows have to stay
// equally high, since a row's index is found by dividing a position by it.
constexpr int kMemberRowHeight = 64;
constexpr int kMemberSide = 16;
constexpr QRgb kMemberMutedRed = 0xFFE53935;
constexpr QRgb kMemberRoleAccent = 0xFF3390EC;

// The API handle and the group ID are taken by value, so they live in the coroutine's frame until
// the server answers, even if the page that asked has gone. A failure is not caught here and
// reaches the browser's reload().
QCoro::Task<QList<GroupMember>> loadSortedMembers(std::shared_ptr<SocialApi> api, QString groupID) {
    const QList<GroupMember> got = co_await api->members(groupID);
    co_return sortedMembers(got);
}

// Serves as the reload callback that outlives a menu or a server call: when the browser has been
// destroyed meanwhile it finishes without doing anything.
QCoro::Task<void> reloadMemberBrowser(QPointer<MemberBrowser> browser) {
    if (browser) co_await browser->reload();
}

// Turns a key and value from the permissions page into a change set with just that one field
// assigned. For the two switches "on" means true and any other text false; the other keys pass
// their text on as it is. The keys must match those used in makePermissions() and
// PermissionSettings. A page already gone counts as a failed save.
QCoro::Task<bool> saveGroupChoice(QPointer<GroupInfoPage> page, QString key, QString value) {
    if (!page) co_return false;
    GroupRoom::Changes c;
    if (key == u"invite") c.invitePolicy = value;
    else if (key == u"privacy") c.memberPrivacy = value;
    else if (key == u"kick") c.kickPolicy = value;
    else if (key == u"mute") c.mutePolicy = value;
    else if (key == u"clear") c.clearPolicy = value;
    else if (key == u"reactions") c.allowReactions = value == u"on";
    else if (key == u"edits") c.allowEdits = value == u"on";
    co_return co_await page->saveSetting(c);
}

// Takes charge of the new page. It is pushed on the navigator that holds the starting widget, or
// on the rail's when that widget is gone or has none. If neither exists the page is deleted here,
// since nobody else would own it.
QCoro::Task<Value> pushMemberPage(QPointer<QWidget> from, QWidget* page, QString name) {
    QzNavigator* nav = from ? navigatorOf(from) : nullptr;
    if (!nav) nav = QzRail::navigator();
    if (!nav) {
        delete page;
        co_return Value();
    }
    co_return co_await nav->push(page, name);
}

} // namespace

// ---- the painted member list

class MemberRowsView : public QAbstractScrollArea {
public:
    // What the view shows in place of, or as, the list. Only Rows has rows to hit and a scroll
    // range, and only Error has a retry button; the other states just paint.
    enum class State { Loading, Hidden, Rows, Empty, Error };
    std::function<void(int)> onTap;
    std::function<void()> onRetry;

    explicit MemberRowsView(QWidget* parent) : QAbstractScrollArea(parent) {
        setFrameShape(QFrame::NoFrame);
        setObjectName(QStringLiteral("MemberRows"));
        viewport()->setAutoFillBackground(false);
        kxUseScrollBars(this);
        // Face pictures may arrive after the rows were first painted, so each arrival asks for a
        // repaint, which then picks the picture up.
        faces_ = new KxFaces(viewport());
        faces_->onReady = [this] { viewport()->update(); };
        // Tab walks the members (or the retry), Enter or Space acts as a tap does.
        kxPartStops(
            this,
            [this] {
                QList<QRect> parts;
                // The retry rectangle is empty outside the Error state and rows are added only in
                // the Rows state, so the stops are either the single retry or the members, never a
                // mix.
                if (!retryRect().isEmpty()) parts << retryRect();
                for (int i = 0; state_ == State::Rows && i < rows_.size(); ++i) parts << rowRect(i);
                // The rectangles are in viewport coordinates, while the stops are registered on
                // the scroll area around it, so each is shifted by the viewport's position.
                for (QRect& r : parts) r.translate(viewport()->pos());
                return parts;
            },
            [this](int i) {
                // Stop 0 can mean the retry or the first member. The state decides which, in the
                // same order in which the stops were listed above.
                if (!retryRect().isEmpty()) {
                    if (onRetry) onRetry();
                } else if (state_ == State::Rows && i < rows_.size() && onTap) {
                    onTap(i);
                }
            });
    }
    // Replaces state, rows and message together, so that they never disagree. The scroll range is
    // recomputed before the repaint: a shorter list pulls the scroll position back into range, and
    // a state without rows resets it to 0.
    void setRows(State state, QList<MemberRowLook> rows, QString text) {
        state_ = state;
        rows_ = std::move(rows);
        text_ = std::move(text);
        relayout();
        viewport()->update();
    }
    State state() const { return state_; }
    QString text() const { return text_; }
    int rowAt(QPoint viewportPos) const {
        if (state_ != State::Rows) return -1;
        // The scroll offset turns the viewport position into a list position: at offset 100, y 30
        // becomes 130, and 130 / 64 is row 2. rowRect(2) agrees, as it starts at 128 - 100 = 28.
        const int i = (viewportPos.y() + verticalScrollBar()->value()) / kMemberRowHeight;
        // Integer division rounds toward zero, so y -10 in an unscrolled list would count as row
        // 0. The separate test on y turns down points above the viewport.
        return i >= 0 && i < rows_.size() && viewportPos.y() >= 0 ? i : -1;
    }
    QRect rowRect(int i) const {
        return QRect(0, i * kMemberRowHeight - verticalScrollBar()->value(), viewport()->width(), kMemberRowHeight);
    }
    // The button's area, centred below the error text, which ends 88 pixels down. Painting, clicks
    // and the keyboard stop all use it, and being empty in other states is what switches the
    // button off.
    QRect retryRect() const {
        if (state_ != State::Error) return {};
        const QRect v = viewport()->rect();
        return QRect(v.center().x() - 50, v.top() + 96, 100, 36);
    }

protected:
    void resizeEvent(QResizeEvent* e) override {
        QAbstractScrollArea::resizeEvent(e);
        relayout();
    }
    // The rows are drawn at places computed from the scroll value and are not child widgets, so
    // scrolling moves nothing and only needs a full repaint.
    void scrollContentsBy(int, int) override { viewport()->update(); }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPoint at = e->position().toPoint();
        if (retryRect().contains(at)) {
            if (onRetry) onRetry();
            return;
        }
        const int i = rowAt(at);
        if (i >= 0 && onTap) onTap(i);
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(viewport());
        p.setRenderHint(QPainter::Antialiasing);
        // The viewport's automatic background is turned off in the constructor, so this fill is
        // what clears the old pixels before anything is drawn.
        p.fillRect(e->rect(), Kx::surface(this));
        const QRect v = viewport()->rect();
        const QColor sub = Kx::sub(this);
        switch (state_) {
        case State::Loading:
            p.setPen(QPen(Kx::accent(), 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, with negative spans running
            // clockwise. This starts at twelve o'clock and covers 270 degrees, leaving a quarter
            // open.
            p.drawArc(QRectF(v.center().x() - 12, v.top() + 60, 24, 24), 90 * 16, -270 * 16);
            return;
        case State::Hidden:
            p.setFont(Kx::font(15));
            p.setPen(sub);
            p.drawText(v.adjusted(24, 0, -24, 0), Qt::AlignCenter | Qt::TextWordWrap, text_);
            return;
        case State::Empty:
            p.setFont(Kx::font(14));
            p.setPen(sub);
            p.drawText(QRect(v.left() + 24, v.top() + 48, v.width() - 48, 40), Qt::AlignCenter, text_);
            return;
        case State::Error:
            p.setFont(Kx::font(14));
            p.setPen(sub);
            p.drawText(QRect(v.left() + 24, v.top() + 48, v.width() - 48, 40), Qt::AlignCenter,
                       kxElided(text_, Kx::font(14), v.width() - 48, 2));
            p.setFont(Kx::font(15, 500));
            p.setPen(Kx::accent());
            p.drawText(retryRect(), Qt::AlignCenter, L(QStringLiteral("重试")));
            return;
        case State::Rows: break;
        }
        const int top = verticalScrollBar()->value();
        // Only the rows in view are drawn, so a large group costs no more to paint than a small
        // one. At offset 100 in a 600 pixel viewport these are rows 1 to 10, or fewer if the list
        // ends sooner.
        const int first = std::max(0, top / kMemberRowHeight);
        const int last = std::min(int(rows_.size()) - 1, (top + v.height()) / kMemberRowHeight);
        const QFont nameFont = Kx::font(16, 500);
        const QFont subFont = Kx::font(13);
        const QFont roleFont = Kx::font(13, 500);
        const QFont tagFont = Kx::font(11, 600);
        const QColor red = QColor::fromRgba(kMemberMutedRed);
        for (int i = first; i <= last; ++i) {
            const MemberRowLook& row = rows_[i];
            const QRect r = rowRect(i);
            if (i > 0) p.fillRect(QRectF(72, r.top(), v.width() - 72, 1), Kx::line(this));
            const QRectF disc(kMemberSide, r.center().y() - 20, 40, 40);
            kxPaintFaceDisc(p, disc, row.title, faces_->face(row.face, 20), personColor(row.userID));
            if (row.muted) {
                const qreal b = 16;
                const QRectF badge(disc.right() + 1 - b, disc.bottom() + 1 - b, b, b);
                // The outline in the background colour cuts a thin gap between the red badge and
                // the face it overlaps.
                p.setPen(QPen(Kx::surface(this), 2));
                p.setBrush(red);
                p.drawEllipse(badge.adjusted(1, 1, -1, -1));
                kxPaintGlyph(p, KxGlyph::SoundOff, badge.adjusted(4, 4, -4, -4), Qt::white);
            }
            p.setFont(roleFont);
            // The role is measured first because it takes its full width at the right edge, and
            // the title gets what is left. In a 400 pixel view a 40 pixel role starts at 344, so
            // the title, starting at 68, has 344 - 8 - 68 = 268 pixels.
            const qreal roleW = QFontMetricsF(roleFont).horizontalAdvance(row.role);
            const QRectF roleRect(v.width() - kMemberSide - roleW, r.top(), roleW, r.height());
            p.setPen(row.accentRole ? QColor::fromRgba(kMemberRoleAccent) : sub);
            p.drawText(roleRect, Qt::AlignRight | Qt::AlignVCenter, row.role);
            const qreal x = disc.right() + 12;
            const qreal tw = std::max<qreal>(40, roleRect.left() - 8 - x);
            const QString tag = row.muted ? L(QStringLiteral("禁言中")) : QString();
            const qreal tagW = tag.isEmpty() ? 0 : QFontMetricsF(tagFont).horizontalAdvance(tag) + 10;
            // The mute tag's width and a 6 pixel gap are taken off before the title is shortened,
            // so a long name gives way and the tag stays whole. With 268 pixels and a 46 pixel tag
            // the title may use 216. The lower bound of 20 keeps the width positive in a very
            // narrow view.
            const QString title = kxElided(row.title, nameFont, std::max<qreal>(20, tw - (tagW ? tagW + 6 : 0)), 1);
            p.setFont(nameFont);
            p.setPen(Kx::ink(this));
            const QRectF titleRect(x, r.top() + 10, tw, 24);
            p.drawText(titleRect, Qt::AlignLeft | Qt::AlignVCenter, title);
            if (!tag.isEmpty()) {
                // The tag is placed by the width of the shortened title, so it follows the visible
                // text directly and does not sit in a fixed column.
                const qreal after = x + QFontMetricsF(nameFont).horizontalAdvance(title) + 6;
                const QRectF pill(after, titleRect.center().y() - 8, tagW, 16);
                p.setPen(Qt::NoPen);
                p.setBrush(red);
                p.drawRoundedRect(pill, 4, 4);
                p.setFont(tagFont);
                p.setPen(Qt::white);
                p.drawText(pill, Qt::AlignCenter, tag);
            }
            p.setFont(subFont);
            p.setPen(row.muted ? red : sub);
            p.drawText(QRectF(x, r.top() + 34, tw, 20), Qt::AlignLeft | Qt::AlignVCenter, kxElided(row.subtitle, subFont, tw, 1));
        }
    }

private:
    // The range is what does not fit: 20 members make 1280 pixels, so a 600 pixel viewport scrolls
    // from 0 to 680. It depends on both the rows and the viewport's height, so setRows() and
    // resizing each have to call this.
    void relayout() {
        const int total = state_ == State::Rows ? int(rows_.size()) * kMemberRowHeight : 0;
        verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
        verticalScrollBar()->setPageStep(viewport()->height());
        verticalScrollBar()->setSingleStep(kMemberRowHeight / 2);
    }
    State state_ = State::Loading;
    QList<MemberRowLook> rows_;
    QString text_;
    KxFaces* faces_ = nullptr;
};

// ---- the browser

MemberBrowser::MemberBrowser(MemberBrowserArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("MemberBrowser"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("成员")), this);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    outer->addWidget(bar);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("MemberSearch"));
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    search_->setClearButtonEnabled(true);
    auto* searchLine = new QHBoxLayout;
    searchLine->setContentsMargins(kMemberSide, 8, kMemberSide, 8);
    searchLine->addWidget(search_);
    outer->addLayout(searchLine);
    list_ = new MemberRowsView(nullptr);
    // The view knows row numbers only. They are looked up in shown(), the same filtered list the
    // rows were built from, and checked again in case it has become shorter.
    list_->onTap = [this](int i) {
        const QList<GroupMember> rows = shown();
        if (i >= 0 && i < rows.size() && args_.tap) args_.tap(rows[i]);
    };
    list_->onRetry = [this] {
        // Back to the loading state before the request starts, so the spinner replaces the error
        // at once and the retry button cannot be hit a second time while the request runs.
        loading_ = true;
        error_.clear();
        refresh();
        detachTask(reload());
    };
    // A long press (touch) or a right click opens the sheet of the row under the pointer.
    auto held = std::make_shared<QPointF>();
    QzLongPress::Callbacks cb;
    // The first callback brings the position and the second does not, so the position is kept
    // between them. It is shared because the callbacks are copied and must still see the same
    // point.
    cb.onLongPressStart = [held](QPointF global) { *held = global; };
    cb.onLongPress = [this, held] { pointerAt(*held, true); };
    cb.onRightClick = [this](QPointF global, QPointF) { pointerAt(global, true); };
    outer->addWidget(new QzLongPress(list_, cb, this), 1);
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
    detachTask(reload());
}

void MemberBrowser::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// The members in the order they are listed, after the search. Taps, the sheet and rowRect() use
// indexes into this list as row numbers, so it has to match what refresh() last handed to the
// view; that is why each change of the search text calls refresh(). While loading, or when others
// are hidden, it is empty and nobody can be tapped.
QList<GroupMember> MemberBrowser::shown() const {
    if (loading_ || args_.hideOthers) return {};
    QList<GroupMember> out;
    const QString text = search_->text();
    for (const GroupMember& m : members_)
        if (GroupRoles::memberMatches(m, text)) out << m;
    return out;
}

QString MemberBrowser::shownTitle(int index) const {
    const QList<GroupMember> rows = shown();
    return index >= 0 && index < rows.size() ? rows[index].title() : QString();
}

// The message standing where the list goes: the hidden, empty or error text. It is empty while
// rows are shown and also while loading, which has no text.
QString MemberBrowser::emptyText() const {
    return list_->state() == MemberRowsView::State::Rows ? QString() : list_->text();
}

QWidget* MemberBrowser::rowSurface() const { return list_->viewport(); }

// The rectangle is relative to rowSurface() and includes the scroll offset, so it can lie outside
// the visible part. Someone filtered out gives a null rectangle.
QRect MemberBrowser::rowRect(const QString& userID) const {
    const QList<GroupMember> rows = shown();
    for (int i = 0; i < rows.size(); ++i)
        if (rows[i].userID == userID) return list_->rowRect(i);
    return {};
}

QRect MemberBrowser::retryRect() const { return list_->retryRect(); }

// Chooses the one state the view shows. The order of the tests matters: loading comes first, then
// the owner's hiding of members, then an error, and only then the rows. Call it after any change
// to the members, the error, the loading flag or the search text.
void MemberBrowser::refresh() {
    using State = MemberRowsView::State;
    const bool listed = !loading_ && !args_.hideOthers;
    // There is nothing to search while loading, when members are hidden or after an error, so the
    // field goes away in those states. It stays for an empty result, or the user could not change
    // the search that caused it.
    search_->setVisible(listed && error_.isEmpty());
    if (loading_) {
        list_->setRows(State::Loading, {}, {});
        return;
    }
    if (args_.hideOthers) {
        list_->setRows(State::Hidden, {}, L(QStringLiteral("群主设置了不显示其他成员")));
        return;
    }
    if (!error_.isEmpty()) {
        list_->setRows(State::Error, {}, error_);
        return;
    }
    const QList<GroupMember> rows = shown();
    if (rows.isEmpty()) {
        // Tells a search without hits from a group without other members. A search of spaces only
        // counts as no search.
        const bool searching = !search_->text().trimmed().isEmpty();
        list_->setRows(State::Empty, {}, searching ? L(QStringLiteral("没有找到")) : L(QStringLiteral("还没有其他成员")));
        return;
    }
    QList<MemberRowLook> looks;
    looks.reserve(rows.size());
    for (const GroupMember& m : rows) {
        MemberRowLook look = args_.row ? args_.row(m) : MemberRowLook{m.title(), {}, m.faceURL, m.roleLabel()};
        // The row callback need not fill in the user ID, and memberRow() does not. It is set here
        // because the view derives the colour of the face disc from it.
        look.userID = m.userID;
        looks << std::move(look);
    }
    list_->setRows(State::Rows, looks, {});
}

void MemberBrowser::pointerAt(QPointF global, bool menu) {
    // The position comes in screen coordinates and is mapped to the viewport, since that is what
    // rowAt() measures in. A point beside the rows gives -1 and is ignored below.
    const int i = list_->rowAt(list_->viewport()->mapFromGlobal(global.toPoint()));
    const QList<GroupMember> rows = shown();
    if (i < 0 || i >= rows.size()) return;
    if (!menu) {
        if (args_.tap) args_.tap(rows[i]);
        return;
    }
    if (!args_.sheet) return;
    // The menu is anchored to a one pixel rectangle under the pointer, in the window's
    // coordinates, and not to the row.
    const QRect anchor(window()->mapFromGlobal(global.toPoint()), QSize(1, 1));
    QPointer<MemberBrowser> self(this);
    // The sheet can stay open longer than this browser, so its reload callback holds a guarded
    // pointer and not the browser itself.
    args_.sheet(rows[i], anchor, [self] { return reloadMemberBrowser(self); });
}

// Fetches the members and redraws. The constructor, the retry button and finished member actions
// all come through here. Rows already loaded stay on screen during the wait, because only the
// retry sets the loading flag beforehand.
QCoro::Task<void> MemberBrowser::reload() {
    QPointer<MemberBrowser> self(this);
    if (!args_.load) co_return;
    try {
        const QList<GroupMember> got = co_await args_.load();
        // The browser may have been closed during the wait, so no member may be touched before
        // this check. The failure path below makes the same check for the same reason.
        if (!self) co_return;
        members_ = got;
        error_.clear();
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        // A failed reload keeps the rows it had; with none, the server's text and a retry
        // stand where the list goes, so a failure never reads as an empty group.
        if (members_.isEmpty()) error_ = e.message();
        else showCenterToast(self, e.message());
    }
    // Cleared after success and failure alike, and before refresh(), which would otherwise go on
    // showing the spinner.
    loading_ = false;
    refresh();
}

// ---- the group page's side: rows, sheet and actions

MemberRowLook GroupInfoPage::memberRow(const GroupMember& member) const {
    MemberRowLook look;
    look.title = member.title();
    look.subtitle = roles().memberSubtitle(member);
    look.face = member.faceURL;
    look.role = member.roleLabel();
    look.muted = member.isMuted();
    // Every level from admin upwards gets the accent colour, so the owner's label stands out as
    // well if that level is higher; lower levels keep the muted tone.
    look.accentRole = member.roleLevel >= kGroupAdminLevel;
    return look;
}

bool GroupInfoPage::isFriend(const QString& userID) const {
    for (const Person& p : args_.friends)
        if (p.userID == userID) return true;
    return false;
}

void GroupInfoPage::tapMember(const GroupMember& member) {
    // Who may open whom is decided by the roles object; this method only carries the decision out.
    // Opening is a coroutine, so it is detached and the tap handler returns at once.
    switch (roles().tapMember(member, isFriend(member.userID))) {
    case MemberTap::nothing: return;
    case MemberTap::friendsOnly: {
        // The toast goes over the member page when one is open, since that page covers this one.
        // The other methods here choose their target in the same way.
        QWidget* at = memberView_ ? memberView_.data() : this;
        showCenterToast(at, L(QStringLiteral("群主已设置禁止访问非好友成员资料")));
        return;
    }
    case MemberTap::open: detachTask(openPerson(member)); return;
    }
}

// Builds the arguments of a person's page and pushes it. The member is taken by value because the
// coroutine may outlive the list the member came from.
QCoro::Task<void> GroupInfoPage::openPerson(GroupMember member) {
    PeerPageArgs a;
    a.social = args_.social;
    bool found = false;
    for (const Person& p : args_.friends)
        if (p.userID == member.userID) {
            a.person = p;
            found = true;
        }
    // For a friend the full record from the friends list is used. Anyone else is known only
    // through the group, so just the ID and nickname are filled in.
    if (!found) {
        a.person.userID = member.userID;
        a.person.nickname = member.nickname;
    }
    a.isFriend = found;
    a.blocked = false;
    a.myUserID = args_.myUserID;
    a.greeting = storeL(QStringLiteral("来自群 %s"), group_.title());
    a.groupID = group_.groupID;
    a.groupTitle = group_.title();
    // The group chat's shared media, limited to what this member sent.
    if (args_.shared) {
        // Works on a copy, so that narrowing the tabs to one sender leaves the group page's own
        // tabs as they were.
        SharedTabs tabs = *args_.shared;
        tabs.senderID = member.userID;
        tabs.commonGroups = false;
        a.shared = tabs;
    }
    // The route table is asked first. If it makes no page for this route, the page is built
    // directly from the same arguments.
    QWidget* page = QzRoutes::make(routes::kPeer, a);
    if (!page) page = new PeerPage(a);
    QPointer<QWidget> from = memberView_ ? memberView_.data() : static_cast<QWidget*>(this);
    const QString route = routes::kPeer;
    co_await pushMemberPage(from, page, route);
}

QCoro::Task<void> GroupInfoPage::showMember(GroupMember member, QRect anchor, std::function<QCoro::Task<void>()> reload) {
    QPointer<GroupInfoPage> self(this);
    // The roles object decides which entries this member's sheet offers. With none allowed no menu
    // opens at all.
    const QList<MemberEntry> entries = roles().memberSheet(member, isFriend(member.userID));
    if (entries.isEmpty()) co_return;
    QList<KxMenuAction> rows;
    for (const MemberEntry& e : entries) {
        KxMenuAction a;
        a.label = e.label;
        a.danger = e.danger;
        const QString action = e.action;
        // The chosen action's name is the menu's result: closing with it resumes the wait below,
        // where the name picks what to do.
        a.onTap = [action](KxMenuHost& menu) { menu.close(action); };
        rows << a;
    }
    QWidget* context = memberView_ ? memberView_.data() : this;
    const std::optional<QString> chosen = co_await showAnchoredMenu<QString>(context, anchor, rows);
    // Nothing more happens when the page has gone while the menu was open, or when the menu closed
    // without a choice.
    if (!self || !chosen) co_return;
    if (*chosen == u"view") co_await openPerson(member);
    else co_await runMemberAction(member, *chosen, reload);
}

QCoro::Task<void> GroupInfoPage::runMemberAction(GroupMember member, QString action, std::function<QCoro::Task<void>()> reload) {
    QPointer<GroupInfoPage> self(this);
    // The API handle and both IDs are copied before the first wait, so the requests below do not
    // have to read them from the page afterwards.
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    const QString userID = member.userID;
    QWidget* context = memberView_ ? memberView_.data() : this;
    if (action == u"kick") {
        const QString body = L(QStringLiteral("「%s」会离开这个群。"), member.title());
        const QString title = L(QStringLiteral("踢出群聊"));
        const QString verb = L(QStringLiteral("踢出"));
        // Removing a member is the one action that asks first. Since the question is itself a
        // wait, the page is checked again together with the answer.
        const bool sure = co_await confirmTwice(context, body, title, verb);
        if (!self || !sure) co_return;
    }
    QString done;
    // Holds the server's text when the action was refused. Being set is what marks the refusal, so
    // an empty message still counts as one.
    std::optional<QString> refused;
    try {
        if (action == u"role") {
            // One menu entry serves both directions: a member below admin level is made an admin,
            // and one at or above it loses the role. The same flag picks the matching message.
            const bool makeAdmin = member.roleLevel < kGroupAdminLevel;
            co_await api->setMemberRole(id, userID, makeAdmin);
            done = makeAdmin ? L(QStringLiteral("已设为管理员")) : L(QStringLiteral("已撤销管理员"));
        } else if (action == u"mute") {
            co_await api->muteMember(id, userID);
            done = L(QStringLiteral("已禁言"));
        } else if (action == u"unmute") {
            co_await api->unmuteMember(id, userID);
            done = L(QStringLiteral("已解除禁言"));
        } else if (action == u"kick") {
            co_await api->kickMember(id, userID);
            done = L(QStringLiteral("已踢出群聊"));
        } else {
            // An unknown action ends here without a toast or a reload, because nothing was sent.
            co_return;
        }
    } catch (const ChatApiException& e) {
        refused = e.message();
    }
    if (!self) co_return;
    // The member page is looked up again and the earlier context is not reused, as that page may
    // have been closed while the server was answering.
    showCenterToast(memberView_ ? memberView_.data() : self.data(), refused ? *refused : done);
    // The members and my rights are read again, after a refusal too: it says that what this page
    // believed (my role, the member's, the group's policy) is out of date, and the sheet must stop
    // offering what was refused. The account's copy follows after a refusal and a new role, for
    // the chat's menus and role badges.
    if (const std::function<QCoro::Task<void>()> reread = args_.reread; reread && (refused || action == u"role")) {
        co_await reread();
        if (!self) co_return;
    }
    // The group page is loaded before the browser because memberRow() builds its subtitles from
    // the page's roles. The other way round, the rows would be drawn with the old rights.
    co_await load();
    if (!self) co_return;
    if (reload) co_await reload();
}

// Joins a new browser to this page. The row, tap and sheet callbacks hold a guarded pointer, so
// the browser keeps working if the page goes first: rows then fall back to a plain look, and taps
// and sheets do nothing. Loading needs only the API handle and the group ID, so it does not depend
// on the page at all.
MemberBrowser* GroupInfoPage::makeMemberBrowser() {
    QPointer<GroupInfoPage> self(this);
    MemberBrowserArgs a;
    const std::shared_ptr<SocialApi> api = args_.social;
    const QString id = group_.groupID;
    a.load = [api, id] { return loadSortedMembers(api, id); };
    a.row = [self](const GroupMember& m) { return self ? self->memberRow(m) : MemberRowLook{m.title(), {}, m.faceURL, m.roleLabel()}; };
    a.tap = [self](GroupMember m) {
        if (self) self->tapMember(m);
    };
    a.sheet = [self](GroupMember m, QRect anchor, std::function<QCoro::Task<void>()> reload) {
        if (self) detachTask(self->showMember(m, anchor, reload));
    };
    // Read once, when the browser is made. A later change of the group's privacy setting reaches a
    // newly made browser and not this one.
    a.hideOthers = roles().hidesOtherMembers();
    auto* browser = new MemberBrowser(a);
    // Remembered so that toasts, menus and further pages are shown from the browser while it is
    // open.
    memberView_ = browser;
    return browser;
}

// Saves the changes and reports whether the server took them. A refusal is shown as a toast and
// returned as false, which is the permissions page's signal to put the old choice back.
QCoro::Task<bool> GroupInfoPage::saveSetting(GroupRoom::Changes changes) {
    QPointer<GroupInfoPage> self(this);
    try {
        co_await saveGroup(changes);
    } catch (const ChatApiException& e) {
        // The toast needs a living page, but the result does not: false is returned either way.
        if (self) showCenterToast(memberView_ ? memberView_.data() : self.data(), e.message());
        co_return false;
    }
    co_return true;
}

PermissionSettings* GroupInfoPage::makePermissions() {
    QPointer<GroupInfoPage> self(this);
    PermissionArgs a;
    a.invite = group_.invitePolicy;
    a.privacy = group_.memberPrivacy;
    a.reactions = group_.allowReactions;
    a.edits = group_.allowEdits;
    // Only an owner is offered the sections on kicking, muting, clearing messages and privacy.
    // Their values are filled in for everyone but then not shown.
    a.owner = roles().owner();
    a.kick = group_.kickPolicy;
    a.mute = group_.mutePolicy;
    a.clear = group_.clearPolicy;
    // Makes a save callback bound to one key. The key is copied into a string that the callback
    // owns, and the guarded page pointer turns a save after the page has gone into a plain false.
    auto choice = [self](const char* key) {
        const QString k = QLatin1String(key);
        return [self, k](QString v) { return saveGroupChoice(self, k, v); };
    };
    // The same for the switches, turning their bool into the "on" and "off" texts that
    // saveGroupChoice() reads.
    auto flag = [self](const char* key) {
        const QString k = QLatin1String(key);
        return [self, k](bool on) { return saveGroupChoice(self, k, on ? QStringLiteral("on") : QStringLiteral("off")); };
    };
    a.setInvite = choice("invite");
    a.setPrivacy = choice("privacy");
    a.setKick = choice("kick");
    a.setMute = choice("mute");
    a.setClear = choice("clear");
    a.setReactions = flag("reactions");
    a.setEdits = flag("edits");
    auto* page = new PermissionSettings(a);
    // Takes the place of any earlier member page as the target, so a refused save shows its toast
    // over the permissions page.
    memberView_ = page;
    return page;
}

// ---- the permissions page

namespace {

// One choice of a section: a ring, filled in the accent colour when chosen, and its text.
class PermissionChoiceRow : public KxHoverButton {
public:
    // The chosen state is fixed for the row's lifetime. When the choice changes,
    // PermissionSettings builds new rows and does not update these.
    PermissionChoiceRow(const QString& text, bool on, QWidget* parent) : KxHoverButton(parent), text_(text), on_(on) {
        setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(text);
    }
    QSize sizeHint() const override { return QSize(320, 48); }
    bool on() const { return on_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred vertically: in a 48 pixel row the ring covers y 14 to 34. The filled dot below
        // is inset by 5 pixels on each side, which makes it 10 pixels wide.
        const QRectF ring(16, height() / 2.0 - 10, 20, 20);
        p.setPen(QPen(on_ ? Kx::accent() : Kx::sub(this), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(ring.adjusted(1, 1, -1, -1));
        if (on_) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            p.drawEllipse(ring.adjusted(5, 5, -5, -5));
        }
        p.setPen(Kx::ink(this));
        p.setFont(Kx::font(15));
        // The text begins at 52, 16 pixels after the ring, and stops 16 pixels before the right
        // edge; the 32 taken off the width is those two gaps.
        const QRectF text(ring.right() + 16, 0, width() - ring.right() - 32, height());
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, kxElided(text_, Kx::font(15), text.width(), 1));
    }

private:
    QString text_;
    bool on_;
};

QWidget* permissionDivider(QWidget* parent) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, Kx::line(parent));
    line->setPalette(pal);
    return line;
}

} // namespace

PermissionSettings::PermissionSettings(PermissionArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("PermissionSettings"));
    const auto onOff = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
    // Every setting is held as text under its key, the switches as "on" or "off", so one set of
    // code can draw, compare and restore them all.
    shown_ = {{QStringLiteral("invite"), args_.invite}, {QStringLiteral("privacy"), args_.privacy},
              {QStringLiteral("kick"), args_.kick},     {QStringLiteral("mute"), args_.mute},
              {QStringLiteral("clear"), args_.clear},   {QStringLiteral("reactions"), onOff(args_.reactions)},
              {QStringLiteral("edits"), onOff(args_.edits)}};
    // Two copies are kept from here on: shown_ is what the page displays, at once after a click,
    // and confirmed_ is what the server last accepted. change() falls back on the second.
    confirmed_ = shown_;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("权限")), this);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    outer->addWidget(bar);
    const PageColumn column = addPageColumn(this, 0, QMargins(0, 0, 0, 16));
    col_ = column.col;
    // Needs both the values and the column set above, since it draws from the one and adds to the
    // other.
    rebuild();
}

void PermissionSettings::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

QString PermissionSettings::shown(const QString& key) const { return shown_.value(key); }

QStringList PermissionSettings::captions() const {
    QStringList out;
    if (!body_) return out;
    for (QObject* o : body_->children())
        if (o->property("caption").toBool()) out << static_cast<ToneLabel*>(o)->plain();
    return out;
}

// Finds a control by the names given in rebuild(). A key with a value names a radio row; an empty
// value names the key's switch.
QAbstractButton* PermissionSettings::choiceRow(const QString& key, const QString& value) const {
    if (!body_) return nullptr;
    const QString name = value.isEmpty() ? QStringLiteral("Permission_%1").arg(key) : QStringLiteral("Permission_%1_%2").arg(key, value);
    return body_->findChild<QAbstractButton*>(name, Qt::FindDirectChildrenOnly);
}

// Throws the whole body away and builds it again from shown_. Nothing in the body is updated in
// place, so every change of a shown value has to be followed by a call to this.
void PermissionSettings::rebuild() {
    if (body_) {
        col_->removeWidget(body_);
        body_->hide();
        // A rebuild usually starts from a click on a control inside this body. Deleting it at once
        // would destroy that control while it is still sending its signal, so deletion waits for
        // the event loop and the old body is hidden until then.
        body_->deleteLater();
    }
    body_ = new QWidget;
    auto* col = new QVBoxLayout(body_);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(0);
    // Shared by caption() and toggle(), which put a divider above every section but the first.
    bool first = true;
    auto caption = [&](const QString& text) {
        if (!first) col->addWidget(permissionDivider(body_));
        first = false;
        auto* label = new ToneLabel(text, 14, 600, &Kx::accentTone, Qt::AlignLeft, 0, body_);
        label->setProperty("caption", true);
        label->setContentsMargins(16, 14, 16, 4);
        col->addWidget(label);
    };
    auto radios = [&](const QString& key, const QList<std::pair<QString, QString>>& choices) {
        for (const auto& [value, text] : choices) {
            // The filled ring follows from comparing the shown value with this row's. A value that
            // matches no choice leaves the section with none filled.
            auto* row = new PermissionChoiceRow(text, shown_.value(key) == value, body_);
            row->setObjectName(QStringLiteral("Permission_%1_%2").arg(key, value));
            col->addWidget(row);
            const QString k = key;
            const QString v = value;
            connect(row, &QAbstractButton::clicked, this, [this, k, v] { detachTask(change(k, v)); });
        }
    };
    auto toggle = [&](const QString& key, const QString& title, const QString& subtitle) {
        if (!first) col->addWidget(permissionDivider(body_));
        first = false;
        const bool on = shown_.value(key) == u"on";
        auto* row = new ListRow(title, body_);
        row->setObjectName(QStringLiteral("PermissionRow_%1").arg(key));
        row->setSubtitle(subtitle, &Kx::sub);
        auto* sw = new GroupSwitch(on, body_);
        sw->setObjectName(QStringLiteral("Permission_%1").arg(key));
        const QString k = key;
        // The opposite state is worked out when the row is built. That stays right because each
        // accepted click rebuilds the body with a new opposite.
        const QString next = on ? QStringLiteral("off") : QStringLiteral("on");
        connect(sw, &QAbstractButton::clicked, this, [this, k, next] { detachTask(change(k, next)); });
        // The row and its switch do the same thing, so the whole line can be clicked.
        connect(row, &QAbstractButton::clicked, this, [this, k, next] { detachTask(change(k, next)); });
        auto* line = new QHBoxLayout;
        line->setContentsMargins(0, 0, 16, 0);
        line->addWidget(row, 1);
        line->addWidget(sw);
        col->addLayout(line);
    };
    const QString ownerOnly = L(QStringLiteral("只有群主"));
    const QString ownerAndAdmins = L(QStringLiteral("群主和管理员"));
    caption(L(QStringLiteral("谁可以邀请")));
    radios(QStringLiteral("invite"), {{QStringLiteral("owner"), L(QStringLiteral("只能群主邀请"))},
                                      {QStringLiteral("admin"), L(QStringLiteral("只能群主和管理员邀请"))},
                                      {QStringLiteral("all"), L(QStringLiteral("群主、管理员和成员都可以邀请"))}});
    // Others who open this page get the invitation section and the two switches only.
    if (args_.owner) {
        caption(L(QStringLiteral("谁可以踢人")));
        radios(QStringLiteral("kick"), {{QStringLiteral("owner"), ownerOnly}, {QStringLiteral("admin"), ownerAndAdmins}});
        caption(L(QStringLiteral("谁可以禁言")));
        radios(QStringLiteral("mute"), {{QStringLiteral("owner"), ownerOnly}, {QStringLiteral("admin"), ownerAndAdmins}});
        caption(L(QStringLiteral("谁可以清理消息")));
        auto* note = new ToneLabel(L(QStringLiteral("清空全部和删除单独一条，一起开放或关闭")), 13, 400, &Kx::sub, Qt::AlignLeft, 0, body_);
        note->setWordWrap(true);
        note->setContentsMargins(16, 0, 16, 4);
        col->addWidget(note);
        radios(QStringLiteral("clear"), {{QStringLiteral("owner"), ownerOnly}, {QStringLiteral("admin"), ownerAndAdmins}});
        caption(L(QStringLiteral("成员能看到什么")));
        radios(QStringLiteral("privacy"), {{QStringLiteral("open"), L(QStringLiteral("能看到群成员和 ID，并能直接加好友"))},
                                           {QStringLiteral("hideId"), L(QStringLiteral("能看到群成员，但看不到 ID"))},
                                           {QStringLiteral("hidden"), L(QStringLiteral("看不到其他群成员"))}});
    }
    toggle(QStringLiteral("reactions"), L(QStringLiteral("消息表情")), L(QStringLiteral("关闭后，群成员不能给消息加表情")));
    toggle(QStringLiteral("edits"), L(QStringLiteral("消息是否可更正")), L(QStringLiteral("关闭后，5 分钟内也不能修改已发送的消息")));
    col->addStretch(1);
    col_->addWidget(body_);
}

// Shows the new choice at once, then asks the server, and takes the choice back if it is refused.
// Key and value are copies, because the rebuild discards the control that was clicked.
QCoro::Task<void> PermissionSettings::change(QString key, QString value) {
    QPointer<PermissionSettings> self(this);
    // Clicking the choice already shown sends nothing, which also keeps a repeated click from
    // starting a second save.
    if (value.isEmpty() || shown_.value(key) == value) co_return;
    shown_[key] = value;
    rebuild();
    // Stays false when no callback is set for the key, so such a choice is put back just like a
    // refused one.
    bool took = false;
    if (key == u"reactions" || key == u"edits") {
        const auto& set = key == u"reactions" ? args_.setReactions : args_.setEdits;
        const bool on = value == u"on";
        if (set) took = co_await set(on);
    } else {
        const auto& set = key == u"invite" ? args_.setInvite
                          : key == u"privacy" ? args_.setPrivacy
                          : key == u"kick"    ? args_.setKick
                          : key == u"mute"    ? args_.setMute
                                              : args_.setClear;
        if (set) took = co_await set(value);
    }
    if (!self) co_return;
    if (took) {
        // Recorded even when a later choice is already showing, so that a refusal of the later one
        // returns to this value.
        confirmed_[key] = value;
        co_return;
    }
    // A refused save puts back what the server last took, unless a later choice is showing.
    if (shown_.value(key) == value) {
        // Say "all" is confirmed and the user picks "admin", then "owner". If "admin" is refused
        // while "owner" shows, nothing moves; if "owner" is refused as well, the page returns to
        // "all".
        shown_[key] = confirmed_.value(key);
        rebuild();
    }
}

} // namespace qz
