// The owner's lists of a channel: its subscribers, paged 50 at a time, and the people removed
// from it. Both are one painted list each.

#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>
#include <cmath>

#include "accountviews/lock_screen_parts.h"
#include "accountviews/terms_parts.h"
#include "base/l10n.h"
#include "channel_pages.h"
#include "base/detached_task.h"
#include "kit/channel_card_bubble.h"
#include "kit/kx_bubble_paint.h"
#include "kit/fold_layout.h"
#include "kit/kx_focus.h"
#include "kit/kx_page.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_views.h"
#include "server/chat_api.h"

namespace qz {

namespace {

// The spinner, button, empty and error footers share this height, so swapping one for another
// leaves the scroll range as it was.
constexpr int kSubsFooterHeight = 64;
constexpr int kSubsSide = 16;

// A nickname made of blanks counts as none, and the user ID stands in for it in rows and in the
// confirm texts.
QString subscriberName(const ChannelSubscriber& s) {
    const QString n = s.nickname.trimmed();
    return n.isEmpty() ? s.userID : n;
}

// Takes milliseconds since the epoch. Callers test for a time above zero first, because a missing
// time of 0 would otherwise print as the epoch's own date.
QString subscriberDate(qint64 ms) { return qzDate(QDateTime::fromMSecsSinceEpoch(ms), true); }

// The subscribers page's title: the total as it stands.
QString subscribersTitle(qint64 total) { return L(QStringLiteral("订阅者 %s"), QString::number(total)); }

} // namespace

// ---- the painted list

ChannelRowView::ChannelRowView(QWidget* parent) : QAbstractScrollArea(parent) {
    setFrameShape(QFrame::NoFrame);
    setObjectName(QStringLiteral("ChannelRowView"));
    // paintEvent fills the exposed area with the surface colour, so the viewport need not clear
    // itself first.
    viewport()->setAutoFillBackground(false);
    kxUseScrollBars(this);
    faces_ = new KxFaces(viewport());
    // Rows ask faces_ for their picture while painting, so a repaint is what lets a newly ready
    // face take its place in the disc.
    faces_->onReady = [this] { viewport()->update(); };
    // The keyboard walks what a click acts on: each row, then its trailing button, then the
    // footer's button.
    kxPartStops(
        this, [this] { return keyParts().first; },
        [this](int i) {
            // The parts are worked out afresh on each call, as the rows may have changed since the
            // index was handed out. The bounds check then drops an index that no longer exists.
            const auto [rects, acts] = keyParts();
            if (i < 0 || i >= acts.size()) return;
            const auto [row, trail] = acts[i];
            if (row < 0) Q_EMIT footerTapped();
            else if (trail) Q_EMIT trailTapped(row);
            else {
                // The row's place is given in window coordinates, the same form a mouse click
                // sends, so the receiver can anchor a menu to it either way.
                const QRect r = rowRect(row);
                Q_EMIT rowTapped(row, QRect(viewport()->mapTo(window(), r.topLeft()), r.size()));
            }
        },
        [this](int i) {
            const QList<QRect> rects = keyParts().first;
            if (i < 0 || i >= rects.size()) return;
            // keyParts answers in the scroll area's coordinates. Taking the viewport's offset off
            // again lets the rect be compared with the visible height.
            const QRect r = rects[i].translated(-viewport()->pos());
            QScrollBar* bar = verticalScrollBar();
            // Scrolls just far enough to show the part. In a 600 high viewport a rect from 580 to
            // 639 moves the list by min(580, 40) = 40. The min with the top keeps a part taller
            // than the viewport from being pushed past its own upper edge.
            if (r.top() < 0) bar->setValue(bar->value() + r.top());
            else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + std::min(r.top(), r.bottom() - viewport()->height() + 1));
        });
}

// Builds two parallel lists: where each keyboard stop lies, and what it does as a row index plus a
// flag for the trailing button. Row -1 stands for the footer button. Two rows, the first with a
// trailing button, and a "more" footer give {0,false}, {0,true}, {1,false}, {-1,false}. Both lists
// must grow together, since the activation callback uses one index for both.
std::pair<QList<QRect>, QList<std::pair<int, bool>>> ChannelRowView::keyParts() const {
    QList<QRect> rects;
    QList<std::pair<int, bool>> acts;
    for (int i = 0; i < people_.size(); ++i) {
        rects << rowRect(i).translated(viewport()->pos());
        acts.append({i, false});
        if (const QRect t = trailRect(i); !t.isEmpty()) {
            rects << t.translated(viewport()->pos());
            acts.append({i, true});
        }
    }
    if (const QRect b = footerButtonRect(); !b.isEmpty()) {
        rects << b.translated(viewport()->pos());
        acts.append({-1, false});
    }
    return {rects, acts};
}

// Replaces the whole content at once. Row indexes sent by the signals refer to this list, so an
// owner must pass people in the same order as its own data. The scroll offset is kept unless the
// new range is too short for it, in which case the scroll bar clamps it.
void ChannelRowView::setRows(QString notice, QList<Person> people, Footer footer, QString footerText) {
    notice_ = std::move(notice);
    people_ = std::move(people);
    footer_ = footer;
    footerText_ = std::move(footerText);
    relayout();
    viewport()->update();
}

// Height of the wrapped notice, or 0 without one, in which case the rows start at the very top. It
// depends on the viewport's width, so row positions can shift when the width changes.
int ChannelRowView::noticeHeight() const {
    if (notice_.isEmpty()) return 0;
    // The floor of 40 keeps the wrapping width usable while the view is still very narrow or has
    // no size yet.
    const int w = std::max(40, viewport()->width() - 2 * kSubsSide);
    // The height of 1e6 is there so that the width alone decides where the text breaks.
    const QRectF br = QFontMetricsF(Kx::font(13)).boundingRect(QRectF(0, 0, w, 1e6), Qt::TextWordWrap, notice_);
    const int lines = std::max(1, int(std::round(br.height() / QFontMetricsF(Kx::font(13)).lineSpacing())));
    // Lines are counted from the measured height and then given 1.4 times the font size each, plus
    // 12 above and below. Two lines give ceil(36.4) + 24 = 61.
    return int(std::ceil(lines * 13 * 1.4)) + 24;
}

// Without a footer a strip of 16 still remains as space below the last row.
int ChannelRowView::footerHeight() const { return footer_ == Footer::None ? 16 : kSubsFooterHeight; }

// Must run whenever the notice, rows, footer or viewport size change, because the scroll range is
// derived from all of them. Content 1000 high in a 600 high viewport can scroll from 0 to 400, and
// content that fits gets a range of 0.
void ChannelRowView::relayout() {
    const int total = noticeHeight() + int(people_.size()) * kRowHeight + footerHeight();
    verticalScrollBar()->setRange(0, std::max(0, total - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
}

void ChannelRowView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// No pixels are shifted. The rects below subtract the scroll value themselves, so a repaint is
// enough to move the content.
void ChannelRowView::scrollContentsBy(int, int) { viewport()->update(); }

// Place of a row in viewport coordinates, negative at the top once scrolled out. The index is not
// checked here, and painting, clicks and keyboard stops all rely on this one formula.
QRect ChannelRowView::rowRect(int i) const {
    return QRect(0, noticeHeight() + i * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

// Empty for a bad index or a row without trailing text, which callers read as "no button".
// Otherwise it is the text's width plus 20, set in from the right by the side margin and centred
// on the row's height.
QRect ChannelRowView::trailRect(int i) const {
    if (i < 0 || i >= people_.size() || people_[i].trail.isEmpty()) return {};
    const QRect r = rowRect(i);
    const int w = int(QFontMetricsF(Kx::font(14, 600)).horizontalAdvance(people_[i].trail)) + 20;
    return QRect(r.right() - kSubsSide - w, r.center().y() - 16, w, 32);
}

QRect ChannelRowView::footerRect() const {
    return QRect(0, noticeHeight() + int(people_.size()) * kRowHeight - verticalScrollBar()->value(), viewport()->width(), footerHeight());
}

// Hit area and text box of the footer's button. The other footers yield an empty rect, which
// contains no point, so clicks and keyboard stops pass them by.
QRect ChannelRowView::footerButtonRect() const {
    const QRect f = footerRect();
    switch (footer_) {
    case Footer::More: return QRect(f.center().x() - 60, f.center().y() - 18, 120, 36);
    // Starts 30 below the footer's top, leaving room for the error text, which is painted from 4
    // to 28.
    case Footer::Error: return QRect(f.center().x() - 40, f.top() + 30, 80, 30);
    default: return {};
    }
}

void ChannelRowView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(e->rect(), Kx::surface(this));
    const int top = verticalScrollBar()->value();
    const int w = viewport()->width();
    const QColor ink = Kx::ink(this);
    const QColor sub = Kx::sub(this);
    if (!notice_.isEmpty() && noticeHeight() > top) {
        p.setFont(Kx::font(13));
        p.setPen(sub);
        p.drawText(QRectF(kSubsSide, 12 - top, w - 2 * kSubsSide, noticeHeight() - 24), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap,
                   notice_);
    }
    // Only the rows in view are painted.
    const int first = std::max(0, (top - noticeHeight()) / kRowHeight);
    // The last index is capped at the end of the list. With no people it becomes -1 and the loop
    // does not run.
    const int last = std::min(int(people_.size()) - 1, (top + viewport()->height() - noticeHeight()) / kRowHeight);
    const QFont nameFont = Kx::font(16, 500);
    const QFont subFont = Kx::font(13);
    for (int i = first; i <= last; ++i) {
        const Person& who = people_[i];
        const QRect r = rowRect(i);
        const QRectF disc(kSubsSide, r.center().y() - 20, 40, 40);
        kxPaintFaceDisc(p, disc, who.title, faces_->face(who.face, 20));
        const QRect trail = trailRect(i);
        const qreal x = disc.right() + 12;
        // Room for the text between the face and the trailing button or the side margin, never
        // under 40. In a 400 wide view without a button, x is 16 + 40 + 12 = 68 and 400 - 16 - 68
        // = 316 remain. A kind mark takes 20 of that from the title.
        const qreal tw = std::max<qreal>(40, (trail.isNull() ? w - kSubsSide : trail.left() - 8) - x);
        // The line goes on top of each row but the first, and starts at 56, the face disc's right
        // edge.
        if (separators_ && i > 0) p.fillRect(QRectF(56, r.top(), w - 56, 1), Kx::line(this));
        // The kind mark goes before the title, which gives it its room.
        const qreal mark = who.kind ? 20 : 0;
        // With a subtitle the 16 high mark sits at 14, which centres it on the title's box (10 to
        // 34). Both middles are at 22. Without one it is centred in the row, as the title is.
        if (who.kind) kxPaintChannelKind(p, QRectF(x, r.top() + (who.subtitle.isEmpty() ? (r.height() - 16) / 2.0 : 14), 16, 16), who.kind == 1, sub);
        p.setFont(nameFont);
        p.setPen(ink);
        if (who.subtitle.isEmpty()) {
            p.drawText(QRectF(x + mark, r.top(), tw - mark, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                       kxElided(who.title, nameFont, tw - mark, 1));
        } else {
            p.drawText(QRectF(x + mark, r.top() + 10, tw - mark, 24), Qt::AlignLeft | Qt::AlignVCenter,
                       kxElided(who.title, nameFont, tw - mark, 1));
            p.setFont(subFont);
            p.setPen(sub);
            // The subtitle starts under the mark, not under the title, and so keeps the full
            // width.
            p.drawText(QRectF(x, r.top() + 34, tw, 20), Qt::AlignLeft | Qt::AlignVCenter, kxElided(who.subtitle, subFont, tw, 1));
        }
        if (!trail.isNull()) {
            // trailRect measures with the size 14 font, so the smaller text used for rows with a
            // kind fits the same box.
            p.setFont(who.kind ? Kx::font(13, 600) : Kx::font(14, 600));
            p.setPen(Kx::accent());
            p.drawText(trail, Qt::AlignCenter, who.trail);
        }
    }
    const QRect f = footerRect();
    if (f.bottom() >= 0 && f.top() < viewport()->height()) {
        switch (footer_) {
        case Footer::None: break;
        case Footer::Spinner: {
            p.setPen(QPen(Kx::accent(), 2.5, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arc angles in sixteenths of a degree, and a negative span runs clockwise.
            // This draws three quarters of a ring starting at twelve o'clock.
            p.drawArc(QRectF(f.center().x() - 10, f.center().y() - 10, 20, 20), 90 * 16, -270 * 16);
            break;
        }
        case Footer::More:
            p.setFont(Kx::font(15, 500));
            p.setPen(Kx::accent());
            p.drawText(footerButtonRect(), Qt::AlignCenter, footerText_);
            break;
        case Footer::Empty:
            p.setFont(Kx::font(14));
            p.setPen(sub);
            p.drawText(f, Qt::AlignCenter, footerText_);
            break;
        case Footer::Error:
            p.setFont(Kx::font(14));
            p.setPen(sub);
            p.drawText(QRect(f.left() + kSubsSide, f.top() + 4, f.width() - 2 * kSubsSide, 24), Qt::AlignCenter,
                       kxElided(footerText_, Kx::font(14), f.width() - 2 * kSubsSide, 1));
            p.setFont(Kx::font(15, 500));
            p.setPen(Kx::accent());
            p.drawText(footerButtonRect(), Qt::AlignCenter, L(QStringLiteral("重试")));
            break;
        }
    }
}

void ChannelRowView::wheelEvent(QWheelEvent* e) {
    // Pulling down past the top (a wheel turn up while already there) loads the list again.
    if (verticalScrollBar()->value() == 0 && e->angleDelta().y() > 0 && e->phase() != Qt::ScrollMomentum) {
        Q_EMIT pulled();
        e->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(e);
}

void ChannelRowView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint at = e->position().toPoint();
    // The footer button is tried before the rows. Within a row the trailing button comes first,
    // because its rect lies inside the row's and would otherwise open the row.
    if (footerButtonRect().contains(at)) {
        Q_EMIT footerTapped();
        return;
    }
    for (int i = 0; i < people_.size(); ++i) {
        if (!rowRect(i).contains(at)) continue;
        if (trailRect(i).contains(at)) Q_EMIT trailTapped(i);
        else {
            const QRect r = rowRect(i);
            Q_EMIT rowTapped(i, QRect(viewport()->mapTo(window(), r.topLeft()), r.size()));
        }
        return;
    }
}

// ---- subscribers

ChannelSubscribersPage::ChannelSubscribersPage(ChannelApi api, ChannelInfo channel, ChannelSubscriberOpen onOpen,
                                               std::function<void(qint64)> onCount, QWidget* parent)
    : QWidget(parent), api_(std::move(api)), channel_(std::move(channel)), onOpen_(std::move(onOpen)), onCount_(std::move(onCount)) {
    setObjectName(QStringLiteral("ChannelSubscribersPage"));
    // Read from the member, as the parameter has been moved from by now. It gives the title a
    // count before the first page has arrived.
    total_ = channel_.subs;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new KxPageBar(QString(), this);
    connect(bar_, &KxPageBar::back, this, [this] { closeRoute(this); });
    auto* removed = new PlainTextButton(L(QStringLiteral("已移出")), 15, 500, &Kx::accentTone, bar_);
    removed->setObjectName(QStringLiteral("ChannelRemovedButton"));
    removed_ = removed;
    bar_->addAction(removed);
    outer->addWidget(bar_);
    list_ = new ChannelRowView(this);
    list_->setObjectName(QStringLiteral("ChannelSubscriberList"));
    outer->addWidget(list_, 1);
    connect(removed, &QAbstractButton::clicked, this, [this] {
        // The new page has no parent yet, so it must be deleted here if there is no navigator to
        // push it to.
        auto* page = new ChannelRemovedPage(api_, channel_);
        QzNavigator* nav = navigatorOf(this);
        if (!nav) {
            delete page;
            return;
        }
        // The navigator and page are passed as arguments, not captured. A coroutine keeps its
        // arguments in its own frame, while captures live in the lambda object, which is gone once
        // this statement ends.
        detachTask([](QzNavigator* n, QWidget* p) -> QCoro::Task<void> {
            const QString route = QStringLiteral("/channel/removed");
            const Value v = co_await n->push(p, route);
            Q_UNUSED(v);
        }(nav, page));
    });
    connect(list_, &ChannelRowView::rowTapped, this, [this](int i, QRect row) {
        if (i >= 0 && i < people_.size()) detachTask(menu(people_[i], row));
    });
    connect(list_, &ChannelRowView::footerTapped, this, [this] {
        // The same signal serves two buttons. After an error with nobody listed it starts over at
        // page 1, and with people listed it asks for the page after the last one received. Without
        // an error it is the "more" button.
        if (!error_.isEmpty()) detachTask(load(people_.isEmpty()));
        else if (more_) detachTask(load());
    });
    connect(list_, &ChannelRowView::pulled, this, [this] { detachTask(load(true)); });
    refreshView();
    detachTask(load());
}

// Redraws title and list from the current state, and has to be called after each change to it.
// Rows keep the order of people_, since a tapped index is looked up there.
void ChannelSubscribersPage::refreshView() {
    bar_->setTitle(subscribersTitle(total_));
    QList<ChannelRowView::Person> rows;
    rows.reserve(people_.size());
    for (const ChannelSubscriber& s : people_) {
        // Without a join time the subtitle stays empty, and the list then centres the name in the
        // row.
        const QString when = s.at > 0 ? L(QStringLiteral("%s 加入"), subscriberDate(s.at)) : QString();
        rows << ChannelRowView::Person{subscriberName(s), when, s.face, {}};
    }
    ChannelRowView::Footer footer = ChannelRowView::Footer::None;
    QString text;
    // The order matters: an error wins over the spinner, and the empty text appears only once
    // nothing is loading and nothing failed. While loading, people already listed stay above the
    // spinner.
    if (!error_.isEmpty()) {
        footer = ChannelRowView::Footer::Error;
        text = error_;
    } else if (loading_) {
        footer = ChannelRowView::Footer::Spinner;
    } else if (!people_.isEmpty()) {
        if (more_) {
            footer = ChannelRowView::Footer::More;
            text = L(QStringLiteral("加载更多"));
        }
    } else {
        footer = ChannelRowView::Footer::Empty;
        text = L(QStringLiteral("还没有订阅者"));
    }
    list_->setRows(L(QStringLiteral("只有你能看到这个列表。订阅者之间互相看不到，也不知道频道是谁创建的。")), rows, footer, text);
}

// Fetches the next page, or page 1 when again is set, which also works after the end was reached.
// One load runs at a time, and a call during another returns at once. The page may be destroyed
// while the answer is awaited, so self is tested before any member is touched afterwards.
QCoro::Task<void> ChannelSubscribersPage::load(bool again) {
    QPointer<ChannelSubscribersPage> self(this);
    if (loading_ || (!more_ && !again)) co_return;
    loading_ = true;
    error_.clear();
    refreshView();
    // The number goes into page_ only on success, so a failed page does not move the position on.
    const int page = again ? 1 : page_ + 1;
    const QString id = channel_.id;
    try {
        const SubscriberPage got = co_await api_.subscribers(id, page);
        if (!self) co_return;
        // The old rows are dropped only now that the answer is here, so they stay visible during a
        // reload and survive a failed one.
        if (again) people_.clear();
        // Pages can overlap when people join or leave between requests. With a and b listed, an
        // answer of b and c adds just c.
        QSet<QString> listed;
        for (const ChannelSubscriber& s : people_) listed.insert(s.userID);
        for (const ChannelSubscriber& s : got.people)
            if (!listed.contains(s.userID)) {
                listed.insert(s.userID);
                people_ << s;
            }
        page_ = page;
        total_ = got.total;
        // A full page suggests there is more, and a short one ends the list. The received count is
        // used, not the number added, so duplicates do not end the paging early. If the last page
        // is exactly full, one more request finds it empty.
        more_ = got.people.size() >= ChannelApi::kPageSize;
        // Runs after total_ is set, so a callback that reports the same total back through
        // countMoved changes nothing.
        if (onCount_) onCount_(total_);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        error_ = e.message();
    }
    if (!self) co_return;
    loading_ = false;
    refreshView();
    // A change of count that came in during the load is made up for here. loading_ must already be
    // false or the new load would return at its guard, and the flag is cleared first so that one
    // change causes one reload.
    if (std::exchange(stale_, false)) detachTask(load(true));
}

// Told of a new total from outside. A total equal to the one shown needs no reload, which covers
// the echo of this page's own count. During a load the wish is noted in stale_ and served when
// that load ends.
void ChannelSubscribersPage::countMoved(qint64 total) {
    if (total == total_) return;
    if (loading_) {
        stale_ = true;
        return;
    }
    detachTask(load(true));
}

// The subscriber is taken by value because people_ may be reloaded while the menu is open, which
// would leave a reference or index pointing at someone else or at nothing.
QCoro::Task<void> ChannelSubscribersPage::menu(ChannelSubscriber who, QRect row) {
    QPointer<ChannelSubscribersPage> self(this);
    QList<KxMenuAction> rows;
    KxMenuAction view;
    view.icon = kxIcon(KxGlyph::Info);
    view.label = L(QStringLiteral("查看资料"));
    view.onTap = [](KxMenuHost& m) { m.close(QStringLiteral("view")); };
    KxMenuAction out;
    out.icon = kxIcon(KxGlyph::PersonMinus);
    out.label = L(QStringLiteral("移出频道"));
    out.danger = true;
    out.onTap = [](KxMenuHost& m) { m.close(QStringLiteral("remove")); };
    rows << view << out;
    const std::optional<QString> chosen = co_await showAnchoredMenu<QString>(this, row, rows);
    if (!self || !chosen) co_return;
    if (*chosen == u"view") {
        if (onOpen_) onOpen_(who);
    } else if (*chosen == u"remove") {
        co_await remove(who);
    }
}

// Asks first, then sends the removal, and takes the person off the list only after the server has
// accepted it. On failure the list stays as it is and the message is shown as a toast.
QCoro::Task<void> ChannelSubscribersPage::remove(ChannelSubscriber who) {
    QPointer<ChannelSubscribersPage> self(this);
    const QString name = subscriberName(who);
    const QString title = L(QStringLiteral("移出频道"));
    // The text for a private channel adds the invitation card as a second way back in.
    const QString body = channel_.isPublic ? L(QStringLiteral("「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他。"), name)
                                           : L(QStringLiteral("「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他，或单独给他发邀请卡片。"), name);
    const QString action = L(QStringLiteral("移出"));
    const KxConfirmStyle danger{.danger = true};
    const bool sure = co_await showKxConfirm(this, body, action, title, danger);
    if (!self || !sure) co_return;
    const QString userID = who.userID;
    // One request per person: a second remove while the first runs sends nothing.
    if (removing_.contains(userID)) co_return;
    removing_.insert(userID);
    const QString id = channel_.id;
    try {
        co_await api_.remove(id, userID);
    } catch (const ChatApiException& e) {
        if (self) {
            // Clearing the mark on failure too is what allows another try for the same person.
            removing_.remove(userID);
            showCenterToast(self, e.message());
        }
        co_return;
    }
    if (!self) co_return;
    removing_.remove(userID);
    const qsizetype before = people_.size();
    // Matched by ID, not by position, since the list may have been reloaded during the request.
    people_.removeIf([&](const ChannelSubscriber& s) { return s.userID == userID; });
    // Only an entry actually dropped lowers the total (a late answer for someone already gone
    // must not count twice).
    if (people_.size() < before) total_ = std::max<qint64>(0, total_ - 1);
    refreshView();
    if (onCount_) onCount_(total_);
    showCenterToast(this, L(QStringLiteral("已移出频道")));
}

// ---- removed people

ChannelRemovedPage::ChannelRemovedPage(ChannelApi api, ChannelInfo channel, QWidget* parent)
    : QWidget(parent), api_(std::move(api)), channel_(std::move(channel)) {
    setObjectName(QStringLiteral("ChannelRemovedPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new KxPageBar(L(QStringLiteral("已移出")), this);
    connect(bar, &KxPageBar::back, this, [this] { closeRoute(this); });
    outer->addWidget(bar);
    list_ = new ChannelRowView(this);
    list_->setObjectName(QStringLiteral("ChannelRemovedList"));
    outer->addWidget(list_, 1);
    // people_ is unset until a load succeeds, so it is tested before the index is.
    connect(list_, &ChannelRowView::trailTapped, this, [this](int i) {
        if (people_ && i >= 0 && i < people_->size()) detachTask(letBack(people_->at(i)));
    });
    connect(list_, &ChannelRowView::footerTapped, this, [this] {
        if (!error_.isEmpty()) detachTask(load());
    });
    refreshView();
    detachTask(load());
}

// Four states in order: an error, not loaded yet (people_ unset), loaded but empty, and the list.
// Unset and empty must stay distinct, or the page would claim nobody was removed while still
// waiting.
void ChannelRemovedPage::refreshView() {
    if (!error_.isEmpty()) {
        list_->setRows({}, {}, ChannelRowView::Footer::Error, error_);
        return;
    }
    if (!people_) {
        list_->setRows({}, {}, ChannelRowView::Footer::Spinner, {});
        return;
    }
    if (people_->isEmpty()) {
        list_->setRows({}, {}, ChannelRowView::Footer::Empty, L(QStringLiteral("没有被移出的人")));
        return;
    }
    QList<ChannelRowView::Person> rows;
    for (const ChannelSubscriber& s : *people_) {
        const QString when = s.at > 0 ? L(QStringLiteral("%s 移出"), subscriberDate(s.at)) : QString();
        // The trailing text is what makes the list offer a button on this row. The subscribers
        // page leaves it empty and uses a tap on the row instead.
        rows << ChannelRowView::Person{subscriberName(s), when, s.face, L(QStringLiteral("允许再加入"))};
    }
    list_->setRows(L(QStringLiteral("这些人被移出了频道，不能再加入。允许之后，他们可以通过链接或你的邀请卡片重新加入。")), rows,
                   ChannelRowView::Footer::None, {});
}

// Called at the start and from the retry button. Clearing the error first swaps that button for
// the spinner, and the footer's handler ignores taps without an error, so a second load cannot
// start from there.
QCoro::Task<void> ChannelRemovedPage::load() {
    QPointer<ChannelRemovedPage> self(this);
    error_.clear();
    refreshView();
    const QString id = channel_.id;
    try {
        const QList<ChannelSubscriber> got = co_await api_.removed(id);
        if (!self) co_return;
        people_ = got;
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        error_ = e.message();
    }
    refreshView();
}

// Same course as removing a subscriber: confirm, mark the person as in progress, send, then drop
// the row by ID once the server agrees. The person leaves this list but does not become a
// subscriber through it.
QCoro::Task<void> ChannelRemovedPage::letBack(ChannelSubscriber who) {
    QPointer<ChannelRemovedPage> self(this);
    const QString title = L(QStringLiteral("允许再加入"));
    const QString body = L(QStringLiteral("「%s」可以重新加入这个频道（不会自动加回来）。"), subscriberName(who));
    const QString action = L(QStringLiteral("允许"));
    const bool sure = co_await showKxConfirm(this, body, action, title);
    if (!self || !sure) co_return;
    const QString userID = who.userID;
    // One request per person at a time.
    if (lettingBack_.contains(userID)) co_return;
    lettingBack_.insert(userID);
    const QString id = channel_.id;
    try {
        co_await api_.letBack(id, userID);
    } catch (const ChatApiException& e) {
        if (self) {
            lettingBack_.remove(userID);
            showCenterToast(self, e.message());
        }
        co_return;
    }
    if (!self) co_return;
    lettingBack_.remove(userID);
    if (people_) people_->removeIf([&](const ChannelSubscriber& s) { return s.userID == userID; });
    refreshView();
    showCenterToast(this, L(QStringLiteral("已允许")));
}

} // namespace qz
