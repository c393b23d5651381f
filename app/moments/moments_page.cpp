/*
 * Shows posts in a feed page and a single person's page, each made of a MomentsBar on top of a
 * MomentListView that draws a MomentList. Fetch coroutines fill the list, its changed signal runs
 * relayout(), and that turns cover, banner, drafts and posts into the stacked rows_ which
 * painting, tapping and keyboard moves all read. Mouse and keyboard both end in act(), which
 * starts hub calls, opens other routes or hands the tap to MomentCardActions. Code that runs after
 * a co_await must check its QPointer first, because the widget or the hub may have gone meanwhile.
 * installMomentsPages() registers the route makers, and routes can be pushed only after they are
 * registered.
 */
#include "moments/moments_page.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QToolTip>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/l10n.h"
#include "kit/media_pages.h"
#include "bridge/platform_bridge.h"
#include "front/account_flows.h"
#include "front/home_core.h"
#include "clock.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_text.h"
#include "kit/moment_menu.h"
#include "kit/page_routes.h"
#include "moments/moment_actions.h"
#include "moments/moment_compose.h"
#include "moments/moments_cover.h"
#include "moments/moments_privacy.h"
#include "value.h"

namespace qz {

namespace {
// The keys that act on what the keyboard is on, as a tap does.
bool isMomentActKey(const QKeyEvent* e) {
    // The number pad's Enter arrives with KeypadModifier set, so that one modifier is let through;
    // Ctrl+Enter or Shift+Space does not count.
    return (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && !(e->modifiers() & ~Qt::KeypadModifier);
}

// Leaves 4 px above and below the 44 px squares that actionRect() returns: 4 + 44 + 4 = 52.
constexpr int kMomentsBarHeight = 52;
constexpr double kBannerRowHeight = 52;
constexpr double kFooterRowHeight = 56;
const QColor kMomentsBarAccent = QColor::fromRgba(0xFF3390EC);

// The list's fetches: plain coroutines with their arguments by value, so a list that goes while a
// request runs leaves nothing dangling.
QCoro::Task<MomentPage> fetchMomentsFeed(QPointer<MomentsHub> hub, QString cursor) {
    // Thrown inside a coroutine, this reaches whoever awaits the task, so a hub that has gone
    // looks like a failed request to the list.
    if (!hub) throw ChatApiException(L(QStringLiteral("请求失败")));
    // The api object is a local of the coroutine, so nothing after the co_await goes back to the
    // hub, which may be destroyed by then.
    MomentsApi api = hub->api();
    const MomentPage page = co_await api.feed(cursor);
    co_return page;
}

QCoro::Task<MomentPage> fetchUserMoments(QPointer<MomentsHub> hub, QString userID, QString cursor) {
    if (!hub) throw ChatApiException(L(QStringLiteral("请求失败")));
    MomentsApi api = hub->api();
    const MomentPage page = co_await api.user(userID, cursor);
    co_return page;
}

} // namespace

// The navigator a moments page lies in (the right pane's when wide), else the app's.
QzNavigator* momentsNavigatorOf(QWidget* w) {
    // The search starts at w itself, so a navigator passed in finds itself; a null w skips the
    // loop and gets the app's navigator.
    for (QWidget* p = w; p; p = p->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(p)) return nav;
    return QzRail::navigator();
}

// Pushes the page registered under a route name; false when none is registered.
bool pushMomentsRoute(QWidget* context, const QString& name, const std::any& args, bool opaque) {
    // Navigator and route are checked before the page is made, so no page is built that nobody
    // would take over.
    QzNavigator* nav = momentsNavigatorOf(context);
    if (!nav || !QzRoutes::has(name)) return false;
    QWidget* page = QzRoutes::make(name, args);
    // A maker can refuse: the one for a person's moments returns null when the arguments have
    // another type or carry no hub.
    if (!page) return false;
    // The lambda captures nothing and takes its values as parameters, because a coroutine copies
    // parameters into its own frame while captures would die with the temporary lambda. The task
    // lasts until the pushed page closes; the caller gets true right away.
    runMomentTask([](QzNavigator* n, QWidget* pg, QString route, bool o) -> QCoro::Task<void> {
        const Value closed = co_await n->push(pg, route, o);
        Q_UNUSED(closed);
    }(nav, page, name, opaque));
    return true;
}

// The page's own route in its navigator can be left (it is not the first one).
bool momentsPageCanLeave(QWidget* page) {
    QzNavigator* nav = momentsNavigatorOf(page);
    return nav && nav->top() == page && nav->canPop();
}

void leaveMomentsPage(QWidget* page) {
    QzNavigator* nav = momentsNavigatorOf(page);
    // Only the top page may pop. A page that is covered by another one would otherwise close that
    // other page instead of itself.
    if (nav && nav->top() == page) nav->pop();
}

void installMomentsPages() {
    // The maker gives null without a hub, so a caller has to be ready for no row at all.
    momentsRowMaker() = [](MomentsHub* hub, const QString& userID, std::function<void()> onTap) -> QWidget* {
        return hub ? new MomentsProfileRow(hub, userID, std::move(onTap)) : nullptr;
    };
    QzRoutes::set(routes::kUserMoments, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null on a type mismatch instead of throwing. The
        // arguments must be stored as exactly UserMomentsArgs for the page to be made.
        const auto* a = std::any_cast<UserMomentsArgs>(&args);
        return a && a->hub ? new UserMomentsPage(*a) : nullptr;
    });
    installMomentDetailPages();
    installMomentsPrivacyPages();
    AccountFlows::draftGuard() = [] { return confirmDropMomentDrafts(); };
}

// ---- the viewer

QList<TextMessage> momentMediaMessages(const Moment& post, const QString& senderName) {
    QList<TextMessage> out;
    // A video wins over images: such a post gives exactly one item, and its images are not looked
    // at.
    if (post.video) {
        // The ids stay distinct within a post: "moment-", the post id, then "-v" for the video or
        // the image's index, as in "moment-abc-0" and "moment-abc-1".
        out << TextMessage({.clientMsgID = QStringLiteral("moment-") + post.id + QStringLiteral("-v"),
                            .sendID = post.author.userID,
                            .sendTime = post.at,
                            .mediaKind = QStringLiteral("video"),
                            .mediaURL = post.video->url,
                            .mediaName = QStringLiteral("moment.mp4"),
                            .mediaSeconds = qint64(std::llround(post.video->seconds)),
                            .mediaWidth = post.video->w,
                            .mediaHeight = post.video->h,
                            .senderName = senderName});
        return out;
    }
    // The index in the id counts from 0 but the file name counts from 1, so the first image is
    // "moment-1.jpg".
    for (int i = 0; i < post.images.size(); ++i)
        out << TextMessage({.clientMsgID = QStringLiteral("moment-%1-%2").arg(post.id).arg(i),
                            .sendID = post.author.userID,
                            .sendTime = post.at,
                            .mediaKind = QStringLiteral("image"),
                            .mediaURL = post.images[i].url,
                            .mediaName = QStringLiteral("moment-%1.jpg").arg(i + 1),
                            .mediaWidth = post.images[i].w,
                            .mediaHeight = post.images[i].h,
                            .senderName = senderName});
    return out;
}

bool openMomentMedia(QWidget* context, MomentsHub* hub, const Moment& post, int index) {
    const QString name = hub ? hub->name(post.author) : post.author.nickname;
    // Two names go to the viewer. The items carry the author's trimmed nickname, or the hub's name
    // when the nickname is blank, while nameOf below answers with the hub's name.
    const QString nick = post.author.nickname.trimmed();
    MediaViewerArgs args;
    args.items = momentMediaMessages(post, nick.isEmpty() ? name : nick);
    // Must come before the clamp: with no items its upper bound would be -1, below the lower bound
    // 0, which std::clamp does not allow.
    if (args.items.isEmpty()) return false;
    args.index = std::clamp(index, 0, int(args.items.size()) - 1);
    args.nameOf = [name](const TextMessage&) { return name; };
    args.timeOf = [](qint64 ms) { return momentTime(ms); };
    // The viewer keeps this callback after the function returns, so the hub is held by a QPointer
    // and tested when the callback runs.
    QPointer<MomentsHub> h(hub);
    args.onForward = [h](const TextMessage& m) {
        // The viewer closes itself before it calls this; the home screen asks for the chat.
        if (h) runMomentTask(h->forward({m}));
    };
    args.protect = false;
    return pushMomentsRoute(context, routes::kMediaViewer, args, false);
}

// ---- the bar

MomentsBar::MomentsBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kMomentsBarHeight);
    // Qt no longer clears the background with this attribute, so paintEvent() has to fill the
    // whole rectangle before it draws.
    setAttribute(Qt::WA_OpaquePaintEvent);
    actionsChanged();
}

// An action counts as shown when its rectangle is not null, so the flags are judged in
// actionRect() alone. The order here is left to right on screen, which makes it the Tab order too.
QList<MomentsBar::Action> MomentsBar::shownActions() const {
    QList<Action> out;
    for (Action a : {back, bell, camera, more})
        if (!actionRect(a).isNull()) out << a;
    return out;
}

// keyAction_ is a position among the shown actions, not an Action value. This turns it into the
// Action, or -1 without focus or with a position out of range.
int MomentsBar::keyboardAction() const {
    const QList<Action> shown = shownActions();
    return hasFocus() && keyAction_ >= 0 && keyAction_ < shown.size() ? int(shown[keyAction_]) : -1;
}

void MomentsBar::actionsChanged() {
    // A Tab stop while it has an action (a click leaves the keyboard where it was).
    const qsizetype n = shownActions().size();
    setFocusPolicy(n > 0 ? Qt::TabFocus : Qt::NoFocus);
    // Keeps the position inside the shorter list: with position 2 and two actions left it becomes
    // 1, and with none left it becomes -1, which means no action.
    if (keyAction_ >= n) keyAction_ = int(n) - 1;
    if (hasFocus() && keyAction_ >= 0 && kxKeyboardFocus() == this) kxShowFocusPart(this, actionRect(shownActions()[keyAction_]));
    update();
}

// The keyboard has no long press here, so the camera composes with false; only holding the mouse
// gives true.
void MomentsBar::run(Action a) {
    if (a == camera) Q_EMIT compose(false);
    else Q_EMIT triggered(a);
}

void MomentsBar::focusInEvent(QFocusEvent* e) {
    QWidget::focusInEvent(e);
    const QList<Action> shown = shownActions();
    if (shown.isEmpty()) return;
    // Tab enters at the first action and Shift+Tab at the last. Coming back from a popup or
    // another window keeps the old position, and with other reasons no ring is shown.
    if (e->reason() == Qt::TabFocusReason) keyAction_ = 0;
    else if (e->reason() == Qt::BacktabFocusReason) keyAction_ = int(shown.size()) - 1;
    else if (keyAction_ < 0 || (e->reason() != Qt::PopupFocusReason && e->reason() != Qt::ActiveWindowFocusReason)) return;
    kxShowFocusPart(this, actionRect(shown[std::min<int>(keyAction_, int(shown.size()) - 1)]));
}

bool MomentsBar::focusNextPrevChild(bool next) {
    const QList<Action> shown = shownActions();
    const int to = keyAction_ + (next ? 1 : -1);
    // While Tab is moving the focus, it steps through the actions first. Past either end the base
    // class takes over and the focus leaves the bar, so the bar cannot trap it.
    if (hasFocus() && kxTabMoving() && keyAction_ >= 0 && to >= 0 && to < shown.size()) {
        keyAction_ = to;
        kxShowFocusPart(this, actionRect(shown[to]));
        return true;
    }
    return QWidget::focusNextPrevChild(next);
}

void MomentsBar::keyPressEvent(QKeyEvent* e) {
    const QList<Action> shown = shownActions();
    // Keys that are not used here go to the base class, which lets them travel on to the parent
    // widget.
    if (!isMomentActKey(e) || keyAction_ < 0 || keyAction_ >= shown.size()) return QWidget::keyPressEvent(e);
    e->accept();
    // A held key repeats; the repeats are accepted but not run, so holding Enter opens one page
    // and not a pile of them.
    if (!e->isAutoRepeat()) run(shown[keyAction_]);
}

void MomentsBar::setTitle(const QString& title) {
    title_ = title;
    update();
}
void MomentsBar::setActions(bool bell, bool more) {
    bell_ = bell;
    more_ = more;
    actionsChanged();
}
void MomentsBar::setBell(qint64 unread) {
    if (unread_ == unread) return;
    unread_ = unread;
    update();
}
void MomentsBar::setCamera(bool shown) {
    camera_ = shown;
    actionsChanged();
}
void MomentsBar::setBack(bool shown) {
    // The pages call this at each show, so an unchanged value returns before any layout of the
    // actions or repaint.
    if (back_ == shown) return;
    back_ = shown;
    actionsChanged();
}

// Single source of the geometry for painting, clicks, tooltips and the focus ring. A hidden action
// gives a null rectangle, which contains no point, so hit tests need no check of the flags. In a
// bar 400 wide with all three right-hand actions, "more" starts at 352, the camera at 308 and the
// bell at 264.
QRect MomentsBar::actionRect(Action a) const {
    switch (a) {
    case back: return back_ ? QRect(4, 4, 44, 44) : QRect();
    case more: return more_ ? QRect(width() - 48, 4, 44, 44) : QRect();
    // From the left: the bell, the camera, then "more".
    case camera: return camera_ ? QRect(width() - 48 - (more_ ? 44 : 0), 4, 44, 44) : QRect();
    case bell: return bell_ ? QRect(width() - 48 - (more_ ? 44 : 0) - (camera_ ? 44 : 0), 4, 44, 44) : QRect();
    }
    return {};
}

void MomentsBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    p.fillRect(QRect(0, height() - 1, width(), 1), Kx::line(this));
    p.setRenderHint(QPainter::Antialiasing);
    const QColor sub = Kx::sub(this);
    if (back_) {
        const QRectF r = actionRect(back);
        p.setPen(QPen(Kx::ink(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const QPointF c = r.center();
        p.drawLine(c + QPointF(4, -8), c + QPointF(-4, 0));
        p.drawLine(c + QPointF(-4, 0), c + QPointF(4, 8));
    }
    const int left = back_ ? 52 : 16;
    // Reserves 48 per action although they lie 44 apart, plus 8, so the title ends before the
    // leftmost one. With bell and camera in a width of 400 the title stops at 296 and the bell
    // starts at 308.
    const int right = (bell_ ? 48 : 0) + (more_ ? 48 : 0) + (camera_ ? 48 : 0) + 8;
    p.setFont(Kx::font(18, 600));
    p.setPen(Kx::ink(this));
    p.drawText(QRect(left, 0, width() - left - right, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetrics(p.font()).elidedText(title_, Qt::ElideRight, width() - left - right));
    if (bell_) {
        const QRectF r = actionRect(bell);
        kxPaintGlyph(p, KxGlyph::Bell, QRectF(r.center().x() - 11, r.center().y() - 11, 22, 22), sub);
        // The count is capped while still 64 bits wide, so narrowing it to int cannot overflow.
        if (unread_ > 0) kxPaintCount(p, QPointF(r.right() - 4, r.top() + 4), int(std::min<qint64>(unread_, 100000)), Kx::danger(), true, Kx::surface(this));
    }
    if (camera_) {
        const QRectF r = actionRect(camera);
        const QPointF c = r.center();
        p.setPen(QPen(sub, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(c.x() - 10, c.y() - 6, 20, 14), 3, 3);
        p.drawRect(QRectF(c.x() - 4, c.y() - 9, 8, 3));
        p.drawEllipse(QPointF(c.x(), c.y() + 1), 4, 4);
    }
    if (more_) {
        const QRectF r = actionRect(more);
        p.setPen(Qt::NoPen);
        p.setBrush(sub);
        for (int i = -1; i <= 1; ++i) p.drawEllipse(QPointF(r.center().x(), r.center().y() + i * 6), 2, 2);
    }
}

void MomentsBar::mousePressEvent(QMouseEvent* e) {
    // Holds the time of a press that began on the camera; -1 stands for no such press, and the
    // release handler relies on that.
    pressedAt_ = actionRect(camera).contains(e->position().toPoint()) ? Clock::monotonic() : -1;
}

bool MomentsBar::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        if (actionRect(camera).contains(help->pos())) QToolTip::showText(help->globalPos(), L(QStringLiteral("发朋友圈（长按只发文字）")), this);
        else if (actionRect(bell).contains(help->pos())) QToolTip::showText(help->globalPos(), L(QStringLiteral("消息")), this);
        else QToolTip::hideText();
        // Returning true ends the tooltip event here, also when the pointer is over neither action
        // and an old tip was just hidden.
        return true;
    }
    return QWidget::event(e);
}

void MomentsBar::mouseReleaseEvent(QMouseEvent* e) {
    if (pressedAt_ >= 0 && actionRect(camera).contains(e->position().toPoint())) {
        // The length is judged at release, with no timer running: nothing happens while the button
        // is held, and a hold of kLongPressMs or more makes the post text only.
        const bool longPress = Clock::monotonic() - pressedAt_ >= kLongPressMs;
        // Cleared before the signal, so whatever the slot starts finds no press pending.
        pressedAt_ = -1;
        Q_EMIT compose(longPress);
        return;
    }
    pressedAt_ = -1;
    for (Action a : {back, bell, more})
        if (actionRect(a).contains(e->position().toPoint())) {
            Q_EMIT triggered(a);
            return;
        }
}

// ---- the list view

MomentListView::MomentListView(Setup setup, QWidget* parent) : QAbstractScrollArea(parent), s_(std::move(setup)) {
    setFrameShape(QFrame::NoFrame);
    // Reached by Tab only: a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(this);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(48);
    // Pictures arrive after the rows are painted. Their arrival only repaints the viewport; it
    // does not lay the rows out again.
    pictures_ = new MomentPictures(viewport());
    connect(pictures_, &MomentPictures::arrived, viewport(), qOverload<>(&QWidget::update));
    // A comment removed without a post in the answer changes this list's copy only.
    QPointer<MomentList> list(s_.list);
    actions_ = new MomentCardActions(s_.hub, this, [list](const Moment& post) {
        if (list) list->apply(MomentChange{false, post, {}});
    }, false);
    if (s_.list) {
        // Each change of the list goes through a full relayout(), which reuses the cards that are
        // still valid, so signals need not say what changed.
        connect(s_.list, &MomentList::changed, this, &MomentListView::relayout);
        connect(s_.list, &MomentList::failed, this, [this](const QString& text) { showCenterToast(this, text); });
    }
    if (s_.hub) {
        // Drafts and the unread count decide whether their rows exist and how many there are, so
        // these signals need a relayout() and not just a repaint.
        connect(s_.hub, &MomentsHub::pendingChanged, this, &MomentListView::relayout);
        connect(s_.hub, &MomentsHub::badgeChanged, this, &MomentListView::relayout);
    }
    relayout();
}

// Rows are stacked without gaps from 0, so the bottom of the last one is the height of them all.
double MomentListView::contentHeight() const { return rows_.isEmpty() ? 0 : rows_.last().top + rows_.last().height; }

namespace {
// A card's height before it is measured: close enough for the scroll range; the card is measured
// before it comes into view.
double estimatedCardHeight(const Moment& m, double w) {
    // The floor of 40 keeps the division below meaningful when the view is still very narrow or
    // has no width.
    const double cw = std::max(40.0, w - 86);
    double h = 12 + 22 + 4;
    if (!m.text.trimmed().isEmpty()) {
        // Counts each character as 16 px wide. At w = 400, cw is 314, so 100 characters without a
        // line break give 1 + floor(1600 / 314) = 6 lines, or 134.4 px plus 8. With 120 characters
        // it comes to 7 lines: six are counted, plus 24.
        const double lines = m.text.count(u'\n') + 1 + std::floor(std::min<qsizetype>(m.text.size(), 2000) * 16.0 / cw);
        h += std::min(lines, 6.0) * 22.4 + (lines > 6 ? 24 : 0) + 8;
    }
    const int tiles = momentTileCount(m.images, m.video, 0);
    if (tiles > 0) {
        const qint64 mw = m.video ? m.video->w : m.images.isEmpty() ? 0 : m.images[0].w;
        const qint64 mh = m.video ? m.video->h : m.images.isEmpty() ? 0 : m.images[0].h;
        h += momentMediaGeometry(tiles, bool(m.video), mw, mh, cw).size.height() + 8;
    }
    if (m.link) h += kMomentLinkCardHeight + 8;
    h += 28;
    // With likes and three comments this adds 16 + 25 + 69 = 110.
    if (!m.likes.isEmpty() || !m.comments.isEmpty()) h += 16 + (m.likes.isEmpty() ? 0 : 25) + m.comments.size() * 23.0;
    // The last 1 is the divider line under the card, which relayout() adds to a measured card's
    // height as well.
    return h + 6 + 1;
}
} // namespace

void MomentListView::relayout() {
    // Changing the scroll range below can move the scroll value, which calls scrollContentsBy()
    // and from there this method again. The nested call must return here, since rows_ may be half
    // built.
    if (relayingOut_) return;
    relayingOut_ = true;
    const double w = viewport()->width();
    // Cards are measured down to two screens below the visible part; the rest are estimated.
    const double measureTo = verticalScrollBar()->value() + 3.0 * std::max(1, viewport()->height());
    // The reading position: the row at the top of the view and how far into it the view starts.
    // Rows coming, going or growing above it (a banner, a post liked or refreshed) leave it there.
    const int scrolled = verticalScrollBar()->value();
    // A copy and not a pointer, because rows_ is cleared before the anchor is used.
    std::optional<Row> anchor;
    for (const Row& r : rows_)
        if (r.top + r.height > scrolled) {
            anchor = r;
            break;
        }
    rows_.clear();
    double y = 0;
    // Appends a row at y and moves y down by its height. This keeps the rows gapless, which
    // contentHeight() and tap() depend on, and the loop over the posts compares the same y with
    // measureTo.
    const auto add = [&](RowKind k, int index, double h, const QString& key = {}) {
        rows_ << Row{k, index, y, h, false, key};
        y += h;
    };
    if (s_.cover) add(RowKind::cover, 0, momentCoverRowHeight(coverModel(), w));
    if (s_.feed && s_.hub && s_.hub->badge().unread >= 1) add(RowKind::banner, 0, kBannerRowHeight);
    // Drafts are laid out from scratch each time, and position i here is position i in the hub's
    // pending list at this moment.
    pending_.clear();
    if (s_.showPending && s_.hub) {
        const QList<MomentDraftPtr> drafts = s_.hub->pending();
        for (int i = 0; i < drafts.size(); ++i) {
            pending_ << std::make_shared<MomentPendingLayout>(*drafts[i], s_.hub, w);
            add(RowKind::pending, i, pending_.last()->height() + 1, drafts[i]->id);
        }
    }
    const QList<Moment> posts = s_.list ? s_.list->posts() : QList<Moment>();
    // Collects the layouts to carry over. Replacing cards_ with it at the end drops those of posts
    // that went or that are only estimated now.
    QHash<QString, CardEntry> kept;
    for (int i = 0; i < posts.size(); ++i) {
        const Moment& post = posts[i];
        const bool expanded = expanded_.contains(post.id);
        auto it = cards_.find(post.id);
        // A finished layout is reused only if width, fold state, content and time label all still
        // hold; any difference means measuring again. The position is not asked for, so a valid
        // card stays measured even far below the view.
        if (it != cards_.end() && it->width == w && it->expanded == expanded && it->post == post && !it->layout->timeStale()) {
            kept.insert(post.id, *it);
        } else if (y < measureTo) {
            CardEntry e{post, expanded, w, std::make_shared<MomentCardLayout>(post, s_.hub, w, false, expanded)};
            kept.insert(post.id, e);
        } else {
            add(RowKind::post, i, estimatedCardHeight(post, w), post.id);
            // The mark tells scrollContentsBy() and keyStep() that this row still has to be
            // measured before it is shown or stepped into.
            rows_.last().estimated = true;
            continue;
        }
        add(RowKind::post, i, kept.value(post.id).layout->height() + 1, post.id);
    }
    cards_ = std::move(kept);
    // Without posts one row takes the place of the footer: it fills what is left of the view, but
    // is at least 160 high so that its text has room.
    if (!posts.isEmpty()) add(RowKind::footer, 0, kFooterRowHeight);
    else add(RowKind::empty, 0, std::max(160.0, viewport()->height() - y));
    verticalScrollBar()->setPageStep(viewport()->height());
    // Rounded up, so the last fraction of a pixel can still be scrolled to.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(contentHeight())) - viewport()->height()));
    std::optional<int> keep;
    if (anchor)
        for (const Row& r : rows_)
            if (r.kind == anchor->kind && r.key == anchor->key && (!r.key.isEmpty() || r.index == anchor->index)) {
                // Same row, same distance into it. If the view stood at 520 in a row that began at
                // 500 and a 52 px banner came in above, the row now begins at 552 and the view
                // goes to 572.
                keep = int(std::lround(r.top + (scrolled - anchor->top)));
                break;
            }
    // Has to be cleared before setValue() below; otherwise the relayout asked for while scrolling
    // would return at the guard and the cards brought near would stay estimated.
    relayingOut_ = false;
    // Moving the view may measure the cards it brings near, which lays the rows out once more.
    if (keep && *keep != verticalScrollBar()->value()) verticalScrollBar()->setValue(*keep);
    viewport()->update();
    // The ring is drawn where its part lies now; false keeps this from scrolling the view to it.
    if (kxKeyboardFocus() == this) showKeyPart(false);
    // Also needed without any scrolling: a first page shorter than the view leaves 0 px below, and
    // no scroll event would ever report that.
    checkNearEnd();
}

// Gives viewport coordinates, widened to whole pixels, or a null rectangle when no such row
// exists.
QRect MomentListView::rowRect(RowKind kind, int index) const {
    for (const Row& r : rows_)
        if (r.kind == kind && r.index == index)
            return QRectF(0, r.top - verticalScrollBar()->value(), viewport()->width(), r.height).toAlignedRect();
    return {};
}

// Null for a post that is only estimated, so callers have to test it. The layout belongs to cards_
// and can be dropped by the next relayout(), so the pointer must not be kept.
const MomentCardLayout* MomentListView::card(int index) const {
    if (!s_.list || index < 0 || index >= s_.list->posts().size()) return nullptr;
    const auto it = cards_.constFind(s_.list->posts()[index].id);
    return it == cards_.constEnd() ? nullptr : it->layout.get();
}

const MomentPendingLayout* MomentListView::pendingCard(int index) const {
    return index >= 0 && index < pending_.size() ? pending_[index].get() : nullptr;
}

QString MomentListView::emptyShown() const {
    // Empty while loading, when paintEvent() draws an arc instead of a text. After that an error
    // goes before the page's own empty text.
    if (!s_.list || s_.list->loading()) return {};
    return s_.list->error() ? *s_.list->error() : s_.emptyText;
}

QString MomentListView::footerShown() const {
    // A cursor that is not empty means more pages are to come, so there is no closing line yet.
    if (!s_.list || !s_.list->cursor().isEmpty()) return {};
    const QString f = s_.footer ? s_.footer() : QString();
    return f.isEmpty() ? L(QStringLiteral("没有更多了")) : f;
}

void MomentListView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    const double top = verticalScrollBar()->value();
    const double w = viewport()->width();
    // The area to repaint is moved into content coordinates, the ones rows_ uses, so rows outside
    // it can be skipped by comparing tops and bottoms.
    const QRectF visible(0, top + e->rect().top(), w, e->rect().height());
    for (const Row& r : rows_) {
        if (r.top + r.height < visible.top() || r.top > visible.bottom()) continue;
        const QRectF box(0, r.top - top, w, r.height);
        switch (r.kind) {
        case RowKind::cover: paintMomentCover(p, box, coverModel(), *pictures_, this); break;
        case RowKind::banner: {
            const QString text = countL(s_.hub->badge().unread, QStringLiteral("1 条新消息"), QStringLiteral("%s 条新消息"));
            const QFont f = Kx::font(14, 500);
            // The text starts 36 from the left (12 margin, 18 glyph, 6 gap) and has 12 on the
            // right; the sum of 52 leaves 4 spare. A text 70 wide gives a chip of 122, which
            // begins at 139 in a view 400 wide.
            const double cw = QFontMetricsF(f).horizontalAdvance(text) + 24 + 28;
            const QRectF chip(w / 2 - cw / 2, box.top() + 8, cw, 36);
            p.save();
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::field(this));
            p.drawRoundedRect(chip, 8, 8);
            kxPaintGlyph(p, KxGlyph::Chat, QRectF(chip.left() + 12, chip.center().y() - 9, 18, 18), Kx::ink(this));
            p.setFont(f);
            p.setPen(Kx::ink(this));
            p.drawText(chip.adjusted(36, 0, -12, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
            p.restore();
            break;
        }
        case RowKind::pending:
            // Both lists are checked because pending_ dates from the last relayout() while the
            // hub's list is read live and may have become shorter.
            if (r.index < pending_.size() && r.index < s_.hub->pending().size())
                pending_[r.index]->paint(p, box.topLeft(), *s_.hub->pending()[r.index], *pictures_, this);
            p.fillRect(QRectF(0, box.bottom() - 1, w, 1), Kx::line(this));
            break;
        case RowKind::post:
            if (const MomentCardLayout* c = card(r.index)) {
                c->paint(p, box.topLeft(), *pictures_, this);
                // Its time label moved on since it was laid out: lay it out again after this frame.
                if (c->timeStale() && !relayoutQueued_) {
                    // One queued call serves all stale cards of a frame. Calling relayout() right
                    // here would rebuild rows_ while this loop is walking through it.
                    relayoutQueued_ = true;
                    QTimer::singleShot(0, this, [this] {
                        relayoutQueued_ = false;
                        relayout();
                        viewport()->update();
                    });
                }
            }
            p.fillRect(QRectF(0, box.bottom() - 1, w, 1), Kx::line(this));
            break;
        case RowKind::footer:
            // A remaining cursor draws an arc instead of the closing line. Qt counts arc angles in
            // sixteenths of a degree, so 270 * 16 is three quarters of a circle.
            if (!s_.list->cursor().isEmpty()) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Kx::accent(), 2));
                p.drawArc(QRectF(w / 2 - 9, box.center().y() - 9, 18, 18), 90 * 16, 270 * 16);
                p.restore();
            } else {
                p.setFont(Kx::font(13));
                p.setPen(Kx::sub(this));
                p.drawText(box, Qt::AlignCenter, footerShown());
            }
            break;
        case RowKind::empty: {
            if (s_.list->loading()) {
                p.save();
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(Kx::accent(), 2.5));
                p.drawArc(QRectF(w / 2 - 12, box.top() + 60, 24, 24), 90 * 16, 270 * 16);
                p.restore();
                break;
            }
            // The text box ends at 40 + 60 = 100 and the retry line begins 4 lower, at 104, with a
            // height of 36. tap() and keyParts() repeat these numbers, so the three have to change
            // together.
            QRectF text(24, box.top() + 40, w - 48, 60);
            p.setFont(Kx::font(14));
            p.setPen(Kx::sub(this));
            p.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, emptyShown());
            double y = text.bottom() + 4;
            if (s_.list->error()) {
                p.setFont(Kx::font(15, 600));
                p.setPen(Kx::accent());
                p.drawText(QRectF(0, y, w, 36), Qt::AlignCenter, L(QStringLiteral("重试")));
                y += 40;
            }
            const QString footer = s_.footer ? s_.footer() : QString();
            if (!footer.isEmpty()) {
                p.setFont(Kx::font(13));
                p.setPen(Kx::sub(this));
                p.drawText(QRectF(24, y, w - 48, 40), Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, footer);
            }
            break;
        }
        }
    }
}

void MomentListView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // Card layouts hold for one width only, so a new width makes relayout() measure the near ones
    // again.
    relayout();
}

void MomentListView::scrollContentsBy(int, int) {
    // The same limit as in relayout(): at scroll value 1000 in a view 600 high, rows that begin
    // above 2800 have to be measured.
    const double measureTo = verticalScrollBar()->value() + 3.0 * std::max(1, viewport()->height());
    for (const Row& r : rows_)
        if (r.estimated && r.top < measureTo) {
            // The loop must end right after this call, because it replaces the rows being walked.
            // relayout() also does the repaint, the ring and the check for the end.
            relayout();
            return;
        }
    viewport()->update();
    if (kxKeyboardFocus() == this) showKeyPart(false);
    checkNearEnd();
}

void MomentListView::checkNearEnd() {
    if (!s_.list) return;
    // Pixels left to scroll below the view; 0 when everything fits.
    const int left = verticalScrollBar()->maximum() - verticalScrollBar()->value();
    s_.list->nearEnd(left);
}

void MomentListView::wheelEvent(QWheelEvent* e) {
    // A pull at the top refreshes, as a pull-to-refresh does on a touch screen.
    if (s_.list && !s_.list->loading() && momentPulledAtTop(this, e)) runMomentTask(s_.list->refresh());
    else QAbstractScrollArea::wheelEvent(e);
}

void MomentListView::mousePressEvent(QMouseEvent* e) { tap_.press(e); }

void MomentListView::mouseReleaseEvent(QMouseEvent* e) {
    // A right click is the desktop's long press.
    const Qt::MouseButton button = tap_.release(e);
    // NoButton means that the release was not a tap, so nothing is acted on.
    if (button != Qt::NoButton) tap(e->position(), button == Qt::RightButton);
}

void MomentListView::tap(QPointF at, bool longPress) {
    // From the viewport to the content and then into the row: a tap at 100 with the view scrolled
    // to 900 is at 1000, and in a row that begins at 950 it is 50 from the row's top.
    const double y = at.y() + verticalScrollBar()->value();
    for (const Row& r : rows_) {
        // Top included, bottom excluded, so a tap on a shared edge belongs to just one row.
        if (y < r.top || y >= r.top + r.height) continue;
        const QPointF local(at.x(), y - r.top);
        switch (r.kind) {
        case RowKind::cover: act(r, hitMomentCover(coverModel(), viewport()->width(), local), longPress); return;
        case RowKind::banner: act(r, {MomentHit::banner, 0, {}}, longPress); return;
        case RowKind::pending:
            if (r.index < pending_.size()) act(r, pending_[r.index]->hit(local), longPress);
            return;
        case RowKind::post:
            if (const MomentCardLayout* c = card(r.index)) act(r, c->hit(local), longPress);
            return;
        case RowKind::footer: return;
        case RowKind::empty: {
            // The retry line sits under the text.
            const double retryTop = 40 + 60 + 4;
            // The hit is reported whether or not a retry line is shown; act() ignores it unless
            // the list has failed and is not loading.
            if (local.y() >= retryTop && local.y() < retryTop + 36) act(r, {MomentHit::reload, 0, {}}, longPress);
            return;
        }
        }
    }
}

// Common end of taps and key presses; the menu key and the right button come in as longPress. Only
// the cover and the posts make a difference between long and short.
void MomentListView::act(const Row& r, const MomentHit& h, bool longPress) {
    switch (r.kind) {
    case RowKind::cover:
        if (longPress) return;
        if (h.kind == MomentHit::avatar && s_.onAvatar) s_.onAvatar();
        else if (h.kind == MomentHit::cover) runMomentTask(changeCover());
        return;
    case RowKind::banner:
        if (s_.onInbox) s_.onInbox();
        return;
    case RowKind::pending: {
        // The index comes from the last layout and the hub's queue may have moved on since, so it
        // is checked against both before use.
        if (!s_.hub || r.index >= s_.hub->pending().size() || r.index >= pending_.size()) return;
        const MomentDraftPtr draft = s_.hub->pending()[r.index];
        if (h.kind == MomentHit::retry) s_.hub->retry(draft);
        else if (h.kind == MomentHit::discard) runMomentTask(discard(draft));
        return;
    }
    // The row's corner is passed in viewport coordinates, with the scroll value taken off.
    case RowKind::post: tapPost(r.index, h, QPointF(0, r.top - verticalScrollBar()->value()), longPress); return;
    case RowKind::footer: return;
    case RowKind::empty:
        if (h.kind == MomentHit::reload && s_.list && s_.list->error() && !s_.list->loading()) runMomentTask(s_.list->refresh());
        return;
    }
}

// ---- keyboard

namespace {
// The banner's chip, as painted, in the row's coordinates.
QRectF momentBannerChip(qint64 unread, double w) {
    // Repeats the sizes that paintEvent() gives the chip. If the two drift apart, the focus ring
    // no longer fits what is drawn.
    const QString text = countL(unread, QStringLiteral("1 条新消息"), QStringLiteral("%s 条新消息"));
    const double cw = QFontMetricsF(Kx::font(14, 500)).horizontalAdvance(text) + 24 + 28;
    return QRectF(w / 2 - cw / 2, 8, cw, 36);
}
} // namespace

// Lists what the keyboard can reach in a row, in Tab order, with rectangles in the row's own
// coordinates. Each part carries the MomentHit a tap there would give, so act() treats both alike.
// An empty list makes the keyboard pass over the row.
QList<std::pair<QRectF, MomentHit>> MomentListView::keyParts(const Row& r) const {
    const double w = viewport()->width();
    QList<std::pair<QRectF, MomentHit>> parts;
    switch (r.kind) {
    case RowKind::cover:
        // The avatar is left out when the page set no onAvatar, so Tab does not stop on something
        // that would do nothing.
        for (const auto& part : momentCoverKeyParts(coverModel(), w))
            if (part.second.kind != MomentHit::avatar || s_.onAvatar) parts << part;
        break;
    case RowKind::banner:
        if (s_.hub) parts.append({momentBannerChip(s_.hub->badge().unread, w), {MomentHit::banner, 0, {}}});
        break;
    case RowKind::pending:
        if (const MomentPendingLayout* c = pendingCard(r.index)) {
            // An empty rectangle means the button is not there for this draft.
            if (!c->retryRect().isEmpty()) parts.append({c->retryRect(), {MomentHit::retry, 0, {}}});
            if (!c->discardRect().isEmpty()) parts.append({c->discardRect(), {MomentHit::discard, 0, {}}});
        }
        break;
    case RowKind::post:
        // The card itself first: Enter opens the post.
        parts.append({QRectF(0, 0, w, std::max(0.0, r.height - 1)), {MomentHit::card, 0, {}}});
        // An estimated post has no layout and offers just the card itself; keyStep() therefore has
        // rows measured before it counts their parts.
        if (const MomentCardLayout* c = card(r.index)) parts += c->keyParts();
        break;
    case RowKind::footer: break;
    case RowKind::empty:
        // The same condition under which act() runs the retry.
        if (s_.list && s_.list->error() && !s_.list->loading()) parts.append({QRectF(0, 40 + 60 + 4, w, 36), {MomentHit::reload, 0, {}}});
        break;
    }
    return parts;
}

// The keyboard's place is remembered by kind and key, not by position in rows_, so it stays with
// its post when others come in above. Rows without a key are matched by their index. -1 means no
// place is set or its row has gone.
int MomentListView::keyRowIndex() const {
    if (keyPart_ < 0) return -1;
    for (int i = 0; i < rows_.size(); ++i) {
        const Row& r = rows_[i];
        if (r.kind == keyKind_ && (keyKey_.isEmpty() ? r.index == keyIndex_ : r.key == keyKey_)) return i;
    }
    return -1;
}

void MomentListView::setKeyRow(const Row& r, int part) {
    keyKind_ = r.kind;
    keyIndex_ = r.index;
    keyKey_ = r.key;
    keyPart_ = part;
}

// Moves within the row first, then on to the nearest row that has parts. False tells
// focusNextPrevChild() that the list is at its end and the focus should move on.
bool MomentListView::keyStep(bool next) {
    const int step = next ? 1 : -1;
    int at = keyRowIndex();
    if (at < 0) return false;
    const int part = keyPart_ + step;
    if (part >= 0 && part < keyParts(rows_[at]).size()) {
        keyPart_ = part;
        showKeyPart(true);
        return true;
    }
    for (int i = at + step; i >= 0 && i < rows_.size(); i += step) {
        if (rows_[i].estimated) {
            // Not measured yet: brought near, it is, and the rows are laid out anew.
            const Row wanted = rows_[i];
            verticalScrollBar()->setValue(int(wanted.top));
            // Measuring can shift rows, so the wanted one is looked up again; if it is no longer
            // there the step is given up.
            i = -1;
            for (int j = 0; j < rows_.size(); ++j)
                if (rows_[j].kind == wanted.kind && rows_[j].key == wanted.key && rows_[j].index == wanted.index) i = j;
            if (i < 0) return false;
        }
        const qsizetype count = keyParts(rows_[i]).size();
        // Footers, for one, have no parts and are passed over.
        if (count == 0) continue;
        // Forward enters a row at its first part and backward at its last, so Shift+Tab visits the
        // parts in exactly the reverse order.
        setKeyRow(rows_[i], next ? 0 : int(count) - 1);
        showKeyPart(true);
        return true;
    }
    return false;
}

// What the keyboard is on, in viewport coordinates and with its hit; nothing without focus, or
// when the row or the part no longer exists.
std::optional<std::pair<QRect, MomentHit>> MomentListView::keyboardPart() const {
    const int at = keyRowIndex();
    if (!hasFocus() || at < 0) return std::nullopt;
    const QList<std::pair<QRectF, MomentHit>> parts = keyParts(rows_[at]);
    if (keyPart_ >= parts.size()) return std::nullopt;
    const QRectF r = parts[keyPart_].first.translated(0, rows_[at].top - verticalScrollBar()->value());
    return std::make_pair(r.toAlignedRect(), parts[keyPart_].second);
}

void MomentListView::showKeyPart(bool reveal) {
    if (!hasFocus()) return;
    const int at = keyRowIndex();
    const QList<std::pair<QRectF, MomentHit>> parts = at < 0 ? QList<std::pair<QRectF, MomentHit>>() : keyParts(rows_[at]);
    if (keyPart_ >= parts.size()) {
        // The row went (a post deleted): the ring keeps to the list.
        kxShowFocusPart(this, QRect());
        return;
    }
    if (reveal) {
        // The whole part on screen where it fits, else its top.
        const QRectF part = parts[keyPart_].first.translated(0, rows_[at].top);
        const int top = verticalScrollBar()->value();
        const int h = viewport()->height();
        // Keeps 4 px of air. In a view 600 high at 1000, a part from 1580 to 1640 goes beyond
        // 1596, so the view moves to 1640 - 600 + 4 = 1044. A part that begins too high, or is too
        // tall to fit, is aligned by its top.
        if (part.top() < top + 4 || part.height() + 8 > h) verticalScrollBar()->setValue(int(std::floor(part.top())) - 4);
        else if (part.bottom() > top + h - 4) verticalScrollBar()->setValue(int(std::ceil(part.bottom())) - h + 4);
    }
    // Asked for again instead of using parts from above, because the scroll may have laid the rows
    // out anew. The ring is set in this widget's coordinates, hence the shift by the viewport's
    // position.
    if (const auto shown = keyboardPart()) kxShowFocusPart(this, shown->first.translated(viewport()->pos()));
}

void MomentListView::focusInEvent(QFocusEvent* e) {
    QAbstractScrollArea::focusInEvent(e);
    const Qt::FocusReason reason = e->reason();
    if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason) {
        // Back from a menu or a sheet the keyboard opened: the ring shows where it was.
        if (keyRowIndex() >= 0 && (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)) showKeyPart(false);
        return;
    }
    // Tab starts at the first row on screen, Shift+Tab at the last.
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    const bool forward = reason == Qt::TabFocusReason;
    // Tab always enters afresh from what is on screen; the place from an earlier visit is
    // forgotten.
    keyPart_ = -1;
    for (int n = 0; n < rows_.size(); ++n) {
        const Row& r = rows_[forward ? n : rows_.size() - 1 - n];
        // Skips rows that lie wholly above the view when going forward, or wholly below it when
        // going backward.
        if (forward ? r.top + r.height <= top : r.top >= bottom) continue;
        const qsizetype count = keyParts(r).size();
        if (count == 0) continue;
        setKeyRow(r, forward ? 0 : int(count) - 1);
        break;
    }
    showKeyPart(true);
}

bool MomentListView::focusNextPrevChild(bool next) {
    // keyStep() gives false beyond the first or last part, and then the focus leaves the list in
    // the normal way.
    if (hasFocus() && kxTabMoving() && keyStep(next)) return true;
    return QWidget::focusNextPrevChild(next);
}

void MomentListView::keyPressEvent(QKeyEvent* e) {
    const int at = keyRowIndex();
    const bool menuKey = e->key() == Qt::Key_Menu && !e->modifiers();
    // Other keys go to the scroll area, which scrolls on the arrow and page keys.
    if (at < 0 || (!isMomentActKey(e) && !menuKey)) return QAbstractScrollArea::keyPressEvent(e);
    e->accept();
    if (e->isAutoRepeat()) return;
    const QList<std::pair<QRectF, MomentHit>> parts = keyParts(rows_[at]);
    if (keyPart_ >= parts.size()) return;
    MomentHit hit = parts[keyPart_].second;
    // The menu key on a card is a long press on its text (copying it).
    if (menuKey && hit.kind == MomentHit::card) hit.kind = MomentHit::text;
    // A copy, because acting on it can run relayout(), for example when a text is unfolded, and
    // that replaces rows_.
    const Row row = rows_[at];
    act(row, hit, menuKey);
}

// Asks the page anew at each call, so name, face and cover are as current as the page's own data.
// The busy flag comes from this view, whatever the callback put there.
MomentCoverModel MomentListView::coverModel() const {
    MomentCoverModel m = s_.cover ? s_.cover() : MomentCoverModel{};
    m.busy = coverBusy_;
    return m;
}

QCoro::Task<void> MomentListView::changeCover() {
    // One change at a time: while a change is running, another call ends here.
    if (coverBusy_ || !s_.hub) co_return;
    QPointer<MomentListView> self(this);
    const MomentCoverModel m = coverModel();
    // Busy from the pick on: a second tap while the new cover uploads does nothing.
    coverBusy_ = true;
    relayout();
    QPointer<QWidget> context(viewport());
    QPointer<MomentsHub> hub(s_.hub);
    const QString url = co_await changeMomentCover(context, hub, m.name, m.faceURL);
    // The view may have been closed during the wait, so no member is touched before this test.
    if (!self) co_return;
    coverBusy_ = false;
    // An empty url means there is no new cover, and the page keeps the one it has.
    if (!url.isEmpty() && s_.onCoverChanged) s_.onCoverChanged(url);
    relayout();
}

QCoro::Task<void> MomentListView::discard(MomentDraftPtr draft) {
    QPointer<MomentListView> self(this);
    const QString body = L(QStringLiteral("这条朋友圈还没有发出去，删除后不能恢复。"));
    const QString action = L(QStringLiteral("删除"));
    const QString title = L(QStringLiteral("不发了？"));
    const KxConfirmStyle red{{}, true};
    const bool sure = co_await showKxConfirm(this, body, action, title, red);
    // The question may stay open for long, so view and hub are both tested again before the draft
    // is dropped.
    if (!sure || !self || !s_.hub) co_return;
    s_.hub->discard(draft);
}

void MomentListView::tapPost(int index, const MomentHit& hit, QPointF rowAt, bool longPress) {
    if (!s_.list || index >= s_.list->posts().size()) return;
    // A copy, because the actions below can change the list and with it the post at this index.
    const Moment post = s_.list->posts()[index];
    const MomentCardLayout* layout = card(index);
    // The card's own actions get the hit first, and true means it was dealt with. What they leave
    // over and was a long press does nothing.
    if (layout && actions_->tapCard(viewport(), post, *layout, hit, rowAt, longPress)) return;
    if (longPress) return;
    switch (hit.kind) {
    case MomentHit::person:
        // On the page of the person tapped, onOwner decides instead of opening that person again;
        // with no onOwner set, as on one's own page, the tap does nothing.
        if (!s_.ownerID.isEmpty() && hit.value == s_.ownerID) {
            if (s_.onOwner) s_.onOwner();
        } else if (s_.hub) {
            s_.hub->openPerson(this, hit.value);
        }
        return;
    case MomentHit::fold:
        // The fold state is kept by post id. relayout() then finds that the cached layout has the
        // other state and measures this card again.
        if (expanded_.contains(post.id)) expanded_.remove(post.id);
        else expanded_.insert(post.id);
        relayout();
        return;
    case MomentHit::card:
    case MomentHit::text:
    case MomentHit::time: pushMomentsRoute(this, routes::kMomentDetail, MomentDetailArgs{s_.hub, post.id, post}); return;
    default: return;
    }
}

// ---- the profile row

MomentsProfileRow::MomentsProfileRow(MomentsHub* hub, QString userID, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("MomentsProfileRow"));
    // 52 for the pictures and 12 above and below them.
    setFixedHeight(52 + 24);
    setCursor(Qt::PointingHandCursor);
    // Lets the keyboard run the same callback as a click does.
    kxTabStop(this, [this] {
        if (onTap_) onTap_();
    });
    pictures_ = new MomentPictures(this);
    connect(pictures_, &MomentPictures::arrived, this, qOverload<>(&QWidget::update));
    runMomentTask(load(hub, userID));
}

QCoro::Task<void> MomentsProfileRow::load(QPointer<MomentsHub> hub, QString userID) {
    if (!hub) co_return;
    QPointer<MomentsProfileRow> self(this);
    MomentsApi api = hub->api();
    // A failed request is dropped without a message: the row then shows just its label and arrow,
    // and a tap still works.
    try {
        const QStringList thumbs = co_await api.thumbs(userID);
        if (!self) co_return;
        thumbs_ = thumbs;
        update();
    } catch (const ChatApiException&) {
    }
}

void MomentsProfileRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(Kx::font(16, 500));
    p.setPen(Kx::ink(this));
    const QString label = L(QStringLiteral("朋友圈"));
    p.drawText(QRectF(16, 0, 100, height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    // Pictures follow the label, whose width depends on the language. For a label 48 wide they
    // begin at 80, 138, 196 and 254: each is 52 wide with a gap of 6, and there are four at most.
    double x = 16 + QFontMetricsF(p.font()).horizontalAdvance(label) + 16;
    for (int i = 0; i < thumbs_.size() && i < 4; ++i) {
        const QRectF r(x, (height() - 52) / 2.0, 52, 52);
        paintMomentPicture(p, r, pictures_->network(thumbs_[i], 52), 3, this);
        x += 52 + 6;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Kx::sub(this), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF c(width() - 24, height() / 2.0);
    p.drawLine(c + QPointF(-4, -7), c + QPointF(3, 0));
    p.drawLine(c + QPointF(3, 0), c + QPointF(-4, 7));
}

void MomentsProfileRow::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
}

// ---- the feed

MomentsPage::MomentsPage(MomentsHub* hub, QString bio, QWidget* parent) : QWidget(parent), hub_(hub), bio_(std::move(bio)) {
    setObjectName(QStringLiteral("MomentsPage"));
    // The callbacks below outlive the constructor and can run when the hub is gone, so they hold
    // it by QPointer and test it.
    QPointer<MomentsHub> h(hub);
    list_ = new MomentList(
        hub,
        [h](QString cursor) { return fetchMomentsFeed(h, cursor); },
        true, {}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new MomentsBar(this);
    bar_->setTitle(L(QStringLiteral("朋友圈")));
    bar_->setActions(true, false);
    bar_->setCamera(true);
    connect(bar_, &MomentsBar::compose, this, [this, h](bool textOnly) {
        if (h) runMomentTask(composeMoment(bar_, h, textOnly));
    });
    column->addWidget(bar_);
    MomentListView::Setup s;
    s.hub = hub;
    s.list = list_;
    s.feed = true;
    s.emptyText = L(QStringLiteral("朋友们发的朋友圈会出现在这里。点右上角的相机发第一条，长按相机可以只发文字。"));
    MomentList* list = list_;
    s.cover = [h, list, this] {
        MomentCoverModel m;
        m.mine = true;
        if (!h) return m;
        // Only the id is filled in; the name and face shown on the cover are what the hub returns
        // for it.
        const MomentPerson me{h->account().userID, QString(), QString(), false};
        m.name = h->name(me);
        m.faceURL = h->face(me);
        // The loaded page's cover; while the first page loads, or when it could not be loaded
        // or carried none, the settings' cover the hub holds.
        if (list->profile() && !list->profile()->cover.isEmpty()) m.cover = list->profile()->cover;
        else if (h->cachedPrefs()) m.cover = h->cachedPrefs()->cover;
        m.bio = bio_;
        return m;
    };
    s.onAvatar = [h, this] {
        if (h) pushMomentsRoute(this, routes::kUserMoments, UserMomentsArgs{h, h->account().userID, {}, {}, bio_, false});
    };
    s.onInbox = [h, this] {
        // std::any keeps the exact type it is given, so the QPointer is turned into a plain
        // MomentsHub* first; stored as a QPointer it would not match an any_cast to the pointer.
        if (h) pushMomentsRoute(this, routes::kMomentsInbox, static_cast<MomentsHub*>(h));
    };
    // The empty nickname and face do not show, because this page's cover callback takes both from
    // the hub and only the cover from the profile.
    s.onCoverChanged = [list](const QString& url) { list->setProfile(MomentProfile{{}, {}, url, QStringLiteral("all"), false}); };
    view_ = new MomentListView(std::move(s), this);
    column->addWidget(view_, 1);
    connect(bar_, &MomentsBar::triggered, this, [this, h](int a) {
        if (a == MomentsBar::back) leaveMomentsPage(this);
        else if (a == MomentsBar::bell && h) pushMomentsRoute(this, routes::kMomentsInbox, static_cast<MomentsHub*>(h));
    });
    if (hub) {
        // The signal reports changes only, so the count that already exists has to be set by hand.
        bar_->setBell(hub->badge().unread);
        connect(hub, &MomentsHub::badgeChanged, bar_, [this](const MomentBadge& b) { bar_->setBell(b.unread); });
        // Opening the feed: friends' posts are seen; the cache shows while the first page loads.
        runMomentTask(hub->clearNewPosts());
        runMomentTask(list_->restore());
        runMomentTask(list_->refresh());
        runMomentTask(loadCover());
    }
}

QCoro::Task<void> MomentsPage::loadCover() {
    QPointer<MomentsPage> self(this);
    QPointer<MomentsHub> h(hub_);
    // With settings already cached the cover callback finds its fallback there, and no request is
    // needed.
    if (!h || h->cachedPrefs()) co_return;
    try {
        co_await h->prefs();
    } catch (const ChatApiException&) {
        co_return;   // the cover stays as it is
    }
    // The answer itself is not used here; laying out again makes the cover callback read the hub's
    // cached settings once more.
    if (self) view_->relayout();
}

void MomentsPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // Asked at each show, since the answer depends on where the page lies in its navigator at that
    // time.
    bar_->setBack(momentsPageCanLeave(this));
}

void MomentsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- a person's moments

UserMomentsPage::UserMomentsPage(UserMomentsArgs args, QWidget* parent) : QWidget(parent), a_(std::move(args)) {
    setObjectName(QStringLiteral("UserMomentsPage"));
    QPointer<MomentsHub> h(a_.hub);
    const QString userID = a_.userID;
    // The user id is captured by value, so fetches do not depend on this page's members. The
    // predicate holds for posts by this user alone.
    list_ = new MomentList(
        a_.hub,
        [h, userID](QString cursor) { return fetchUserMoments(h, userID, cursor); },
        false, [userID](const Moment& m) { return m.author.userID == userID; }, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new MomentsBar(this);
    // mine() needs only the arguments and the hub, not the loaded profile, so the bar can be
    // settled before the first fetch.
    bar_->setActions(false, mine());
    bar_->setCamera(mine());
    connect(bar_, &MomentsBar::compose, this, [this](bool textOnly) {
        if (a_.hub) runMomentTask(composeMoment(bar_, a_.hub, textOnly));
    });
    column->addWidget(bar_);
    MomentListView::Setup s;
    s.hub = a_.hub;
    s.list = list_;
    s.feed = false;
    s.showPending = mine();
    s.ownerID = a_.userID;
    // Left unset on one's own page, where a tap on one's own name then does nothing; onAvatar
    // below is handled the same way, which also takes the avatar out of the Tab order.
    if (!mine()) s.onOwner = [this] { onOwner(); };
    s.emptyText = mine() ? L(QStringLiteral("还没有发过朋友圈。点右上角的相机发第一条。")) : L(QStringLiteral("没有可以看的朋友圈"));
    s.footer = [this] { return footer(); };
    s.cover = [this] {
        MomentCoverModel m;
        m.mine = mine();
        m.name = shownName();
        // One's own face comes from the hub. For others it is the loaded profile's face, and the
        // one from the arguments until that is there or when it is empty.
        if (mine() && a_.hub) m.faceURL = a_.hub->face(MomentPerson{a_.userID, {}, {}, false});
        else m.faceURL = list_->profile() && !list_->profile()->faceURL.isEmpty() ? list_->profile()->faceURL : a_.face;
        m.cover = list_->profile() ? list_->profile()->cover : QString();
        m.bio = a_.bio;
        return m;
    };
    if (!mine()) s.onAvatar = [this] { onOwner(); };
    s.onCoverChanged = [this](const QString& url) {
        // Read before setProfile() replaces it, so the nickname and face survive a change of
        // cover.
        const std::optional<MomentProfile> old = list_->profile();
        list_->setProfile(MomentProfile{old ? old->nickname : QString(), old ? old->faceURL : QString(), url, QStringLiteral("all"), false});
    };
    view_ = new MomentListView(std::move(s), this);
    column->addWidget(view_, 1);
    bar_->setTitle(mine() ? L(QStringLiteral("我的朋友圈")) : shownName());
    // The loaded profile can bring another nickname than the arguments did, so the title is worked
    // out again at each change.
    connect(list_, &MomentList::changed, this, [this] { bar_->setTitle(mine() ? L(QStringLiteral("我的朋友圈")) : shownName()); });
    connect(bar_, &MomentsBar::triggered, this, [this](int a) {
        if (a == MomentsBar::back) leaveMomentsPage(this);
        else if (a == MomentsBar::more) runMomentTask(ownMenu());
    });
    runMomentTask(list_->refresh());
}

// Without a hub there is no account to compare with, and the page behaves as someone else's.
bool UserMomentsPage::mine() const { return a_.hub && a_.userID == a_.hub->account().userID; }

QString UserMomentsPage::shownName() const {
    if (!a_.hub) return a_.name;
    if (mine()) return a_.hub->name(MomentPerson{a_.userID, {}, {}, false});
    // The nickname from the loaded profile goes before the one the page was opened with, which
    // serves until the first answer.
    const QString nick = list_->profile() ? list_->profile()->nickname : a_.name;
    return a_.hub->name(MomentPerson{a_.userID, nick, {}, false});
}

QString UserMomentsPage::footer() const {
    // An empty result makes footerShown() fall back to its general closing line. The limit for
    // non-friends is tested before the range, so it is the one shown when both apply.
    if (!list_->profile() || mine()) return {};
    if (list_->profile()->limited) return L(QStringLiteral("非朋友最多显示最近十条朋友圈"));
    if (list_->profile()->range != QLatin1String("all"))
        return L(QStringLiteral("朋友仅展示%s的朋友圈"), momentRangeLabel(list_->profile()->range));
    return {};
}

void UserMomentsPage::onOwner() {
    if (mine()) return;
    // With fromPerson set the page steps back instead of opening the person, which keeps the two
    // from piling up as the user goes to and fro.
    if (a_.fromPerson) {
        leaveMomentsPage(this);
        return;
    }
    if (a_.hub) a_.hub->openPerson(this, a_.userID);
}

QCoro::Task<void> UserMomentsPage::ownMenu() {
    QPointer<UserMomentsPage> self(this);
    const QRect anchor = momentAnchor(bar_, bar_->actionRect(MomentsBar::more));
    QList<MomentMenuItem> items{{QStringLiteral("inbox"), kxIcon(KxGlyph::Bell), L(QStringLiteral("消息")), false},
                                {QStringLiteral("privacy"), kxIcon(KxGlyph::Blocked), L(QStringLiteral("朋友圈设置")), false}};
    const auto chosen = co_await showMomentMenu(this, anchor, items);
    // Nothing chosen means the menu was dismissed. The page itself may have closed while the menu
    // was open, so that is tested first.
    if (!self || !chosen) co_return;
    if (chosen->toString() == QLatin1String("inbox")) pushMomentsRoute(this, routes::kMomentsInbox, a_.hub);
    else if (chosen->toString() == QLatin1String("privacy")) pushMomentsRoute(this, routes::kMomentsPrivacy, a_.hub);
}

void UserMomentsPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The route maker builds the page before it is pushed, so the constructor cannot know yet
    // whether there is a page to go back to.
    bar_->setBack(momentsPageCanLeave(this));
}

void UserMomentsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

} // namespace qz
