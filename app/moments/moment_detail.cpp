/*
 * Shows two pages about posts: the inbox of notices (likes, comments, replies, mentions) and the
 * detail of one post. MomentInbox fetches notices page by page and emits changed, on which
 * MomentInboxView measures the rows again and repaints; a tap there opens a person or pushes the
 * detail route. MomentDetailPage holds one optional post, and its setPost and refresh pass each
 * new value to MomentDetailView, which lays it out as a card and sends hits back to the page's
 * actions. Requests are coroutines that can outlive their page, so they check a QPointer after
 * waiting. installMomentDetailPages must run before either route is pushed.
 */
#include "moments/moment_detail.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "base/l10n.h"
#include "chat/moment_share.h"
#include "bridge/platform_bridge.h"
#include "kit/kx_focus.h"
#include "kit/kx_bubble_paint.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "kit/moment_menu.h"
#include "kit/page_routes.h"
#include "moments/moment_actions.h"
#include "moments/moment_list.h"
#include "moments/moments_page.h"

namespace qz {

namespace {

// Row geometry in pixels. The text starts at 64, which is 12 of margin, the 40 px face and 12
// more. On a 375 px view the text is 375 - 64 - 56 - 28 = 227 wide and ends at 291, 16 short of
// the thumbnel, which spans 307 to 363.
constexpr double kInboxPadV = 10;
constexpr double kInboxAvatar = 40;
constexpr double kInboxLeft = 64;
constexpr double kInboxThumb = 56;
constexpr double kInboxLine = 20;
constexpr double kInboxFooter = 48;
const QColor kInboxAccent = QColor::fromRgba(0xFF3390EC);

// The default Fetch. The hub comes as a QPointer by value because the coroutine keeps its own copy
// of it; a hub already gone becomes a ChatApiException, which MomentInbox::load shows like a
// failed request.
QCoro::Task<MomentNoticePage> fetchMomentNotices(QPointer<MomentsHub> hub, QString cursor) {
    if (!hub) throw ChatApiException(L(QStringLiteral("请求失败")));
    MomentsApi api = hub->api();
    const MomentNoticePage page = co_await api.inbox(cursor);
    co_return page;
}

// Started without being waited for, so a failure has nobody to report to and ends here.
QCoro::Task<void> markMomentsRead(QPointer<MomentsHub> hub) {
    if (!hub) co_return;
    try {
        MomentsApi api = hub->api();
        co_await api.readInbox();
    } catch (const ChatApiException&) {
        // The badge's count stays 0 until its next refresh.
    }
}

// The waiting sign: three quarters of a circle. Qt counts arc angles in sixteenths of a degree,
// counterclockwise from three o'clock, so this starts at twelve and runs 270 degrees by way of
// nine and six, leaving the upper right quarter open.
void paintMomentRing(QPainter& p, QPointF centre, double radius) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Kx::accent(), 2.5));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(centre.x() - radius, centre.y() - radius, 2 * radius, 2 * radius), 90 * 16, 270 * 16);
    p.restore();
}

} // namespace

// ---- the inbox's list

MomentInbox::MomentInbox(MomentsHub* hub, Fetch fetch, QObject* parent) : QObject(parent), hub_(hub), fetch_(std::move(fetch)) {
    // Without a fetcher given, the notices come from the hub. The lambda holds a QPointer, so a
    // fetch after the hub is destroyed fails with an error and does not touch a dead object.
    if (!fetch_) {
        QPointer<MomentsHub> h(hub);
        fetch_ = [h](QString cursor) { return fetchMomentNotices(h, cursor); };
    }
}

// Loads the first page, or with more set the page after cursor_. Two counters sort out answers
// that overlap: generation_ grows with each first page taken in, and plainAsked_ with each first
// page asked for. A further page is refused when there is no cursor or one is already on its way.
QCoro::Task<void> MomentInbox::load(bool more) {
    if (more && (cursor_.isEmpty() || loadingMore_)) co_return;
    QPointer<MomentInbox> self(this);
    // Say a further page is asked for at generation 3 and a reload answers first, making it 4: the
    // further page is then dropped, since appending it would mix two lists.
    const quint64 asked = generation_;
    if (more) {
        loadingMore_ = true;
        Q_EMIT changed();
    } else {
        ++plainAsked_;
    }
    // Only the newest plain load may fill the list. With loads 1 and 2 both under way, an answer
    // to 1 finds plainAsked_ at 2 and is ignored, even when it comes last.
    const quint64 plainTurn = plainAsked_;
    try {
        auto fetching = fetch_(more ? cursor_ : QString());
        const MomentNoticePage page = co_await std::move(fetching);
        if (!self) co_return;
        if (more) {
            // A plain load answered meanwhile: this page continues a list that is gone.
            if (asked == generation_) {
                notices_ += page.items;
                cursor_ = page.cursor;
                error_.reset();
            }
        } else if (plainTurn == plainAsked_) {
            notices_ = page.items;
            cursor_ = page.cursor;
            error_.reset();
            // Makes further pages asked for before this point stale.
            ++generation_;
            if (hub_) hub_->noticesShown(notices_);
            // One unread notice is enough: the local count is cleared at once and the server is
            // told in the background. The notices in the list keep their read flags, so the unread
            // rows stay tinted until a later load.
            const bool unread = std::any_of(notices_.cbegin(), notices_.cend(), [](const MomentNotice& n) { return !n.read; });
            if (unread && hub_) {
                hub_->clearUnread();
                runMomentTask(markMomentsRead(hub_));
            }
        }
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        // The notices already held stay; the view shows the error text only when the list is
        // empty.
        error_ = e.message();
    }
    if (!self) co_return;
    // Each kind of load clears its own flag. An overtaken plain load leaves loading_ alone because
    // the newer one is still running.
    if (more) loadingMore_ = false;
    else if (plainTurn == plainAsked_) loading_ = false;
    Q_EMIT changed();
}

// The view reports how many pixels are left below on every scroll; within kNearEnd the next page
// is asked for. The flags keep a run of scroll events from starting the same page twice.
void MomentInbox::nearEnd(int left) {
    if (std::max(0, left) < kNearEnd && !cursor_.isEmpty() && !loadingMore_ && !loading_) runMomentTask(load(true));
}

// The middle text of a row. An empty result, as for a like, makes the row draw a heart in its
// place; a kind not named here shows its text as it is.
QString momentNoticeWhat(const MomentNotice& n) {
    if (n.kind == u"like") return {};
    if (n.kind == u"reply") return L(QStringLiteral("回复了你：%s"), momentShownText(n.text));
    if (n.kind == u"mention") return L(QStringLiteral("提到了你"));
    return momentShownText(n.text);
}

// ---- the inbox's painted list

MomentInboxView::MomentInboxView(MomentsHub* hub, MomentInbox* inbox, QWidget* parent)
    : QAbstractScrollArea(parent), hub_(hub), inbox_(inbox) {
    setObjectName(QStringLiteral("MomentInboxView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(this);
    // Qt no longer clears the viewport before painting, so paintEvent has to fill the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(48);
    pictures_ = new MomentPictures(viewport());
    connect(pictures_, &MomentPictures::arrived, viewport(), qOverload<>(&QWidget::update));
    connect(inbox_, &MomentInbox::changed, this, &MomentInboxView::relayout);
    // Tab walks each notice, then its actor's face: Enter or Space there acts as a tap does.
    kxPartStops(
        this,
        [this] {
            // Two stops per notice, in viewport coordinates moved into the widget's. The handler
            // below relies on this order: an even part is the row and an odd one the face, so part
            // 5 is the face of row 2.
            QList<QRect> parts;
            for (int i = 0; i < inbox_->notices().size(); ++i) {
                const QRect row = rowRect(i);
                if (row.isEmpty()) continue;
                parts << row.translated(viewport()->pos())
                      << QRectF(12, row.top() + kInboxPadV, kInboxAvatar, kInboxAvatar).toAlignedRect().translated(viewport()->pos());
            }
            return parts;
        },
        [this](int part) {
            const QRect row = rowRect(part / 2);
            // The list may have become shorter since the stops were collected.
            if (row.isEmpty()) return;
            // Where a tap on that part lands.
            tap(part % 2 ? QPointF(12 + kInboxAvatar / 2.0, row.top() + kInboxPadV + kInboxAvatar / 2.0)
                         : QPointF(row.right() - 4, row.center().y()));
        });
    relayout();
}

// Returns the shaped text and height of a row, shaping it on the first request; a height of 0 or
// more marks it as done. The index must be within the notices. The reference points into heights_,
// so it holds only until that list grows or relayout clears it.
const MomentInboxView::RowText& MomentInboxView::rowText(int index) const {
    // Measured when first needed: a list of a thousand notices shapes only what comes into view.
    while (heights_.size() <= index) heights_ << RowText{};
    RowText& r = heights_[index];
    if (r.height >= 0) return r;
    const MomentNotice& n = inbox_->notices()[index];
    const double textW = std::max(40.0, width_ - kInboxLeft - kInboxThumb - 28);
    const QString name = hub_ ? hub_->name(n.fromPerson) : n.fromPerson.nickname;
    r.name = kxElided(name, Kx::font(15, 600), textW, 1);
    const QString w = momentNoticeWhat(n);
    // A mention gets up to 99 lines, in effect its whole sentence, and the other kinds three. The
    // lines are kept apart because paintEvent draws them one by one at a fixed step.
    if (!w.isEmpty()) r.what = kxElided(w, Kx::font(15), textW, n.kind == u"mention" ? 99 : 3).split(u'\n');
    // The post's own words stand where the thumbnail would be, so they are shaped only when the
    // post still exists and has no thumbnail.
    if (!n.postGone && n.thumb.isEmpty()) r.post = kxElided(momentShownText(n.postText), Kx::font(12), kInboxThumb, 3).split(u'\n');
    // A row without text still reserves one line, which the heart fills.
    const double what = std::max<qsizetype>(1, r.what.size()) * kInboxLine;
    // The larger of what the thumbnail needs (10 + 56 + 10 = 76) and what the text needs: padding,
    // name, text lines and 18 for the time. One line of text gives 20 + 20 + 20 + 18 = 78, three
    // lines give 118.
    r.height = std::max(kInboxPadV * 2 + kInboxThumb, kInboxPadV * 2 + kInboxLine + what + 18);
    return r;
}

double MomentInboxView::rowHeight(int index) const { return rowText(index).height; }

// The top of a row in content coordinates, kept as running sums: with rows of 78, 118 and 78 the
// tops are 0, 78 and 196. Each top builds on the one before, so asking for a row measures every
// row above it.
double MomentInboxView::rowTop(int index) const {
    // Rows far below what was shown count at the least height until they are measured.
    while (tops_.size() <= index) {
        const int i = int(tops_.size());
        tops_ << (i == 0 ? 0.0 : tops_[i - 1] + rowHeight(i - 1));
    }
    return tops_[index];
}

// Height of all rows, plus a 48 px footer while a cursor says more can be loaded; the waiting ring
// is drawn in that footer.
double MomentInboxView::contentHeight() const {
    const int n = int(inbox_->notices().size());
    if (n == 0) return 0;
    const double end = rowTop(n - 1) + rowHeight(n - 1);
    return end + (inbox_->cursor().isEmpty() ? 0 : kInboxFooter);
}

// Finds the last row whose top is at or above y, in content coordinates. The list must not be
// empty; both callers return earlier in that case. A y below the last row still gives the last
// row, so a caller that cares has to compare with the row's bottom, as tap does.
int MomentInboxView::rowAtY(double y) const {
    const int n = int(inbox_->notices().size());
    int lo = 0;
    int hi = n - 1;
    // The tops are measured up to what is asked: a binary search over the measured part.
    rowTop(n - 1);
    while (lo < hi) {
        // Rounds up so that the range always shrinks: with lo 1 and hi 2, rounding down would give
        // 1 again and the loop would never end. For tops 0, 78 and 196 and y 100, mid is 1, then
        // 2, and the answer is 1.
        const int mid = (lo + hi + 1) / 2;
        if (tops_[mid] <= y) lo = mid;
        else hi = mid - 1;
    }
    return lo;
}

// Runs when the notices or the size change. Both caches are dropped together because the tops are
// sums of the heights, and width_ is set first because rowText wraps to it.
void MomentInboxView::relayout() {
    width_ = viewport()->width();
    heights_.clear();
    tops_.clear();
    const int n = int(inbox_->notices().size());
    const double total = n ? contentHeight() : 0;
    // Rounded up so the last fraction of a pixel can still be scrolled to; content shorter than
    // the viewport gives a range of 0.
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(total)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

// The row in viewport coordinates, possibly outside the visible part, or an empty rectangle for an
// index out of range.
QRect MomentInboxView::rowRect(int index) const {
    if (index < 0 || index >= inbox_->notices().size()) return {};
    return QRectF(0, rowTop(index) - verticalScrollBar()->value(), viewport()->width(), rowHeight(index)).toAlignedRect();
}

void MomentInboxView::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    const double w = viewport()->width();
    const double top = verticalScrollBar()->value();
    const QList<MomentNotice>& list = inbox_->notices();
    // The ring in the middle is for a first load only; during a reload the old rows stay on
    // screen.
    if (inbox_->loading() && list.isEmpty()) {
        paintMomentRing(p, QPointF(w / 2, viewport()->height() / 2.0), 12);
        return;
    }
    if (list.isEmpty()) {
        const QString text = inbox_->error() ? *inbox_->error() : L(QStringLiteral("朋友给你点赞、评论或提到你，会出现在这里"));
        p.setFont(Kx::font(14));
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(24, 0, w - 48, viewport()->height()), Qt::AlignCenter | Qt::TextWordWrap, text);
        return;
    }
    const double bottom = top + viewport()->height();
    const double textW = std::max(40.0, w - kInboxLeft - kInboxThumb - 28);
    // Starts at the row crossing the top edge and stops at the first one wholly below the
    // viewport, so the drawing cost follows the rows in view and not the length of the list.
    for (int i = rowAtY(top); i < list.size(); ++i) {
        const double y0 = rowTop(i);
        if (y0 > bottom) break;
        const double h = rowHeight(i);
        const QRectF row(0, y0 - top, w, h);
        const MomentNotice& n = list[i];
        if (!n.read) p.fillRect(row, Kx::pick(this));
        const RowText& rt = rowText(i);
        const QString face = hub_ ? hub_->face(n.fromPerson) : n.fromPerson.faceURL;
        paintMomentAvatar(p, QRectF(12, row.top() + kInboxPadV, kInboxAvatar, kInboxAvatar), rt.name, pictures_->face(face, 20));
        double y = row.top() + kInboxPadV;
        p.setFont(Kx::font(15, 600));
        p.setPen(kInboxAccent);
        p.drawText(QRectF(kInboxLeft, y, textW, kInboxLine), Qt::AlignLeft | Qt::AlignVCenter, rt.name);
        y += kInboxLine;
        if (rt.what.isEmpty()) {
            static const QIcon heart = momentHeartIcon(false, kInboxAccent);
            kxPaintIcon(p, heart, QRectF(kInboxLeft, y + 2, 16, 16), kInboxAccent);
            y += kInboxLine;
        } else {
            p.setFont(Kx::font(15));
            p.setPen(Kx::ink(this));
            for (const QString& line : rt.what) {
                p.drawText(QRectF(kInboxLeft, y, textW, kInboxLine), Qt::AlignLeft | Qt::AlignVCenter, line);
                y += kInboxLine;
            }
        }
        p.setFont(Kx::font(12));
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(kInboxLeft, y, textW, 18), Qt::AlignLeft | Qt::AlignVCenter, momentTime(n.at));
        const QRectF right(w - 12 - kInboxThumb, row.top() + kInboxPadV, kInboxThumb, kInboxThumb);
        if (n.postGone) {
            p.setFont(Kx::font(13));
            p.setPen(Kx::sub(this));
            p.drawText(right, Qt::AlignRight | Qt::AlignTop, L(QStringLiteral("已删除")));
        } else if (!n.thumb.isEmpty()) {
            paintMomentPicture(p, right, pictures_->network(n.thumb, kInboxThumb), 3, this);
        } else {
            p.setFont(Kx::font(12));
            p.setPen(Kx::sub(this));
            double ty = right.top();
            for (const QString& line : rt.post) {
                p.drawText(QRectF(right.left(), ty, kInboxThumb, 17), Qt::AlignLeft | Qt::AlignVCenter, line);
                ty += 17;
            }
        }
        // The last row has no line under it.
        if (i + 1 < list.size()) p.fillRect(QRectF(kInboxLeft, row.bottom() - 1, w - kInboxLeft, 1), Kx::line(this));
    }
    if (!inbox_->cursor().isEmpty()) {
        // Drawn below the last row while a cursor is left, centred 24 px into the footer, and only
        // once the end of the rows has come into view.
        const double end = rowTop(int(list.size()) - 1) + rowHeight(int(list.size()) - 1) - top;
        if (end < viewport()->height()) paintMomentRing(p, QPointF(w / 2, end + kInboxFooter / 2), 9);
    }
}

void MomentInboxView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

// Repaints the whole viewport and does not shift its pixels, since the rows are painted from the
// scroll value each time. It is also where scrolling triggers the next page.
void MomentInboxView::scrollContentsBy(int, int) {
    viewport()->update();
    inbox_->nearEnd(verticalScrollBar()->maximum() - verticalScrollBar()->value());
}

void MomentInboxView::wheelEvent(QWheelEvent* e) {
    // A pull at the top loads the first page again.
    if (!inbox_->loading() && momentPulledAtTop(this, e)) runMomentTask(inbox_->load());
    else QAbstractScrollArea::wheelEvent(e);
}

void MomentInboxView::mousePressEvent(QMouseEvent* e) { tap_.press(e); }

void MomentInboxView::mouseReleaseEvent(QMouseEvent* e) {
    if (tap_.release(e) != Qt::NoButton) tap(e->position());
}

// Takes a point in viewport coordinates and adds the scroll value to compare it with the rows.
void MomentInboxView::tap(QPointF at) {
    const QList<MomentNotice>& list = inbox_->notices();
    if (list.isEmpty()) return;
    const double y = at.y() + verticalScrollBar()->value();
    const int i = rowAtY(y);
    // rowAtY answers with the last row for points beneath it, so the footer and the blank space
    // below are ruled out here.
    if (i < 0 || i >= list.size() || y >= rowTop(i) + rowHeight(i)) return;
    // A copy, so the notice stays valid should the calls below lead to a change of the list.
    const MomentNotice n = list[i];
    const QRectF avatar(12, rowTop(i) + kInboxPadV, kInboxAvatar, kInboxAvatar);
    if (avatar.contains(QPointF(at.x(), y))) {
        if (hub_) hub_->openPerson(this, n.fromPerson.userID);
        return;
    }
    if (n.postGone) {
        showCenterToast(this, L(QStringLiteral("这条朋友圈已经看不到了")));
        return;
    }
    // No post is passed along, so the detail page opens with its waiting ring and fetches the post
    // by its id.
    pushMomentsRoute(this, routes::kMomentDetail, MomentDetailArgs{hub_, n.postID, std::nullopt});
}

MomentsInboxPage::MomentsInboxPage(MomentsHub* hub, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MomentsInboxPage"));
    // The empty fetcher makes the inbox read from the hub.
    inbox_ = new MomentInbox(hub, {}, this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new MomentsBar(this);
    bar_->setTitle(L(QStringLiteral("消息")));
    bar_->setActions(false, false);
    column->addWidget(bar_);
    view_ = new MomentInboxView(hub, inbox_, this);
    column->addWidget(view_, 1);
    connect(bar_, &MomentsBar::triggered, this, [this](int a) {
        if (a == MomentsBar::back) leaveMomentsPage(this);
    });
    // Comes after the view has connected to changed, so no answer can pass unseen.
    runMomentTask(inbox_->load());
}

void MomentsInboxPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    bar_->setBack(momentsPageCanLeave(this));
}

void MomentsInboxPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- the detail page

MomentDetailView::MomentDetailView(MomentDetailPage* page, QWidget* parent) : QAbstractScrollArea(parent), page_(page) {
    setObjectName(QStringLiteral("MomentDetailView"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(this);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(48);
    pictures_ = new MomentPictures(viewport());
    connect(pictures_, &MomentPictures::arrived, viewport(), qOverload<>(&QWidget::update));
    // Tab walks the card's parts (the author, each picture, the menu, each comment); Enter or
    // Space acts on the one reached as a tap does.
    kxPartStops(
        this,
        [this] {
            // The rectangles come from the card, so they move by the card's place in the viewport
            // and then by the viewport's place in the widget.
            QList<QRect> parts;
            if (layout_)
                for (const auto& part : layout_->keyParts()) parts << part.first.translated(cardAt()).toAlignedRect().translated(viewport()->pos());
            return parts;
        },
        [this](int i) {
            if (!layout_) return;
            const auto parts = layout_->keyParts();
            // The parts are read afresh here and may be fewer than when the stop was reached, if a
            // new post was laid out in between.
            if (i < parts.size()) act(parts[i].second, false);
        });
}

// Where the card's top left corner lies in the viewport. Scrolled down by 120 it is at y -120, so
// a tap at y 30, less this, hits the card at 150.
QPointF MomentDetailView::cardAt() const { return QPointF(0, -verticalScrollBar()->value()); }

// Matches the layout to the page's post. Laying out again happens only for another width, a post
// that differs in value from laidOut_, or a time label that has moved on; other calls just renew
// the scroll range and repaint.
void MomentDetailView::relayout() {
    const std::optional<Moment>& post = page_->post();
    const double w = viewport()->width();
    if (!post) {
        layout_.reset();
        laidOut_.reset();
    } else if (!layout_ || w != width_ || !laidOut_ || !(*laidOut_ == *post) || layout_->timeStale()) {
        layout_ = std::make_shared<MomentCardLayout>(*post, page_->hub(), w, true, true);
        laidOut_ = post;
    }
    width_ = w;
    const double h = layout_ ? layout_->height() : 0;
    verticalScrollBar()->setRange(0, std::max(0, int(std::ceil(h)) - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void MomentDetailView::paintEvent(QPaintEvent* e) {
    // Its time label moved on since it was laid out: lay it out again after this frame.
    if (layout_ && layout_->timeStale())
        QTimer::singleShot(0, this, [this] {
            // The timer is tied to the view, so it does not fire once the view has been destroyed.
            relayout();
            viewport()->update();
        });
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    const double w = viewport()->width();
    // No layout means no post: the ring while nothing has failed, otherwise the error. An error
    // that comes while a post is held is not painted, as the card goes on showing.
    if (!layout_) {
        if (!page_->error()) {
            paintMomentRing(p, QPointF(w / 2, viewport()->height() / 2.0), 12);
        } else {
            p.setFont(Kx::font(15));
            p.setPen(Kx::sub(this));
            p.drawText(QRectF(24, 0, w - 48, viewport()->height()), Qt::AlignCenter | Qt::TextWordWrap, *page_->error());
        }
        return;
    }
    layout_->paint(p, cardAt(), *pictures_, this);
}

void MomentDetailView::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    relayout();
}

void MomentDetailView::wheelEvent(QWheelEvent* e) {
    if (momentPulledAtTop(this, e)) runMomentTask(page_->load());
    else QAbstractScrollArea::wheelEvent(e);
}

void MomentDetailView::mousePressEvent(QMouseEvent* e) { tap_.press(e); }

void MomentDetailView::mouseReleaseEvent(QMouseEvent* e) {
    // A right click is the desktop's long press.
    const Qt::MouseButton button = tap_.release(e);
    if (button != Qt::NoButton) tap(e->position(), button == Qt::RightButton);
}

void MomentDetailView::tap(QPointF at, bool longPress) {
    if (!layout_ || !page_->post()) return;
    const Moment post = *page_->post();
    act(layout_->hit(at - cardAt()), longPress);
}

// Shared by mouse and keyboard. The page's actions get the hit first, and a person they did not
// take is opened through the hub.
void MomentDetailView::act(const MomentHit& hit, bool longPress) {
    if (!layout_ || !page_->post()) return;
    // The actions can replace the page's post through setPost, so they are given a copy.
    const Moment post = *page_->post();
    if (page_->actions()->tapCard(viewport(), post, *layout_, hit, cardAt(), longPress)) return;
    if (hit.kind == MomentHit::person && page_->hub()) page_->hub()->openPerson(this, hit.value);
}

MomentDetailPage::MomentDetailPage(MomentDetailArgs args, QWidget* parent)
    : QWidget(parent), hub_(args.hub), postID_(args.id), post_(std::move(args.post)) {
    setObjectName(QStringLiteral("MomentDetailPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new MomentsBar(this);
    bar_->setTitle(L(QStringLiteral("详情")));
    column->addWidget(bar_);
    view_ = new MomentDetailView(this, this);
    column->addWidget(view_, 1);
    commentBar_ = new QWidget(this);
    commentBar_->setObjectName(QStringLiteral("momentCommentBar"));
    commentBar_->setFixedHeight(56);
    commentBar_->setCursor(Qt::PointingHandCursor);
    commentBar_->installEventFilter(this);
    kxTabStop(commentBar_, [this] { runMomentTask(comment()); });
    column->addWidget(commentBar_);
    // The detail card's own copy follows every answer through the hub's changes; a comment
    // removed without a post in the answer changes only this copy.
    QPointer<MomentDetailPage> self(this);
    actions_ = new MomentCardActions(hub_, this, [self](const Moment& post) { if (self) self->setPost(post); }, true);
    connect(actions_, &MomentCardActions::left, this, [this] { leaveMomentsPage(this); });
    connect(bar_, &MomentsBar::triggered, this, [this](int a) {
        if (a == MomentsBar::back) leaveMomentsPage(this);
        else if (a == MomentsBar::more) runMomentTask(menu());
    });
    if (hub_) {
        connect(hub_, &MomentsHub::changes, this, &MomentDetailPage::onChange);
        connect(hub_, &MomentsHub::noticed, this, [this](const QStringList& postIDs) {
            if (hub_ && post_ && !removed_ && postIDs.contains(postID_)) hub_->refreshPost(postID_);
        });
    }
    // Needs the bar, the view and the comment bar to exist. A post handed in by the caller is
    // shown right away, and the load after it brings the current state.
    refresh();
    runMomentTask(load());
}

// The way every new or cleared post enters the page, so the menu button, the comment bar and the
// card change together.
void MomentDetailPage::setPost(std::optional<Moment> post) {
    post_ = std::move(post);
    refresh();
}

void MomentDetailPage::refresh() {
    bar_->setActions(false, bool(post_));
    // The comment bar takes up room only for a post that allows interaction.
    commentBar_->setVisible(post_ && post_->canInteract);
    view_->relayout();
    commentBar_->update();
}

// A change naming this post in its id is a removal; one carrying a moment with this id is a new
// version. After a removal the page ignores further changes.
void MomentDetailPage::onChange(const MomentChange& change) {
    if (removed_) return;
    if (change.id == postID_) {
        removed_ = true;
        // Set before the post is cleared, because the view draws the waiting ring when it finds
        // neither a post nor an error.
        error_ = L(QStringLiteral("这条朋友圈已经删除"));
        setPost(std::nullopt);
    } else if (change.moment && change.moment->id == postID_) {
        setPost(*change.moment);
    }
}

// Fetches the post anew, on opening and on a pull at the top. Without a hub it does nothing.
QCoro::Task<void> MomentDetailPage::load() {
    QPointer<MomentDetailPage> self(this);
    QPointer<MomentsHub> h(hub_);
    if (!h) co_return;
    try {
        MomentsApi api = h->api();
        const Moment post = co_await api.post(postID_);
        // A reload answered after the post was removed here must not bring it back.
        if (!self || self->removed_) co_return;
        error_.reset();
        setPost(post);
    } catch (const ChatApiException& e) {
        if (!self || self->removed_) co_return;
        error_ = e.message();
        // This one error, recognised by its wording, means the post is no longer visible to the
        // user and takes the card away. After other failures, such as a lost connection, a card
        // already shown stays.
        if (post_ && e.message() == L(QStringLiteral("这条朋友圈已经看不到了"))) setPost(std::nullopt);
        else refresh();
    }
}

QCoro::Task<void> MomentDetailPage::comment() {
    if (!post_) co_return;
    co_await actions_->comment(*post_);
}

QCoro::Task<void> MomentDetailPage::menu() {
    if (!post_ || !hub_) co_return;
    QPointer<MomentDetailPage> self(this);
    // The post may be replaced or cleared while the menu is open; the copy keeps the choice tied
    // to the post the menu was opened for.
    const Moment post = *post_;
    QList<MomentMenuItem> items;
    items << MomentMenuItem{QStringLiteral("forward"), kxIcon(KxGlyph::Share), L(QStringLiteral("转发给朋友")), false};
    // Copying is offered only when the text is more than blanks. The last entry depends on the
    // owner: delete for one's own post, report for someone else's.
    if (!post.text.trimmed().isEmpty()) items << MomentMenuItem{QStringLiteral("copy"), kxIcon(KxGlyph::Copy), L(QStringLiteral("复制文字")), false};
    if (!post.mine) items << MomentMenuItem{QStringLiteral("report"), kxIcon(KxGlyph::Flag), L(QStringLiteral("举报")), true};
    else items << MomentMenuItem{QStringLiteral("delete"), kxIcon(KxGlyph::Delete), L(QStringLiteral("删除")), true};
    const QRect anchor = momentAnchor(bar_, bar_->actionRect(MomentsBar::more));
    const std::optional<QVariant> chosen = co_await showMomentMenu(this, anchor, items);
    // Nothing was chosen, or the page or the hub went away during the wait.
    if (!self || !chosen || !hub_) co_return;
    const QString v = chosen->toString();
    if (v == u"forward") co_await forwardMoment(hub_, post);
    else if (v == u"copy") actions_->copy(post.text);
    else if (v == u"report") co_await reportMoment(this, hub_, post);
    else if (v == u"delete") co_await actions_->deletePost(post);
}

// The comment bar is a plain QWidget, so its clicks and its look are handled here. Returning true
// for the paint event keeps the widget's own handler from running after it.
bool MomentDetailPage::eventFilter(QObject* o, QEvent* e) {
    if (o == commentBar_) {
        if (e->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
            runMomentTask(comment());
            return true;
        }
        if (e->type() == QEvent::Paint) {
            QPainter p(commentBar_);
            p.fillRect(commentBar_->rect(), Kx::surface(this));
            p.fillRect(QRect(0, 0, commentBar_->width(), 1), Kx::line(this));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::field(this));
            // 10 px above and below a 36 px pill fill the bar's fixed height of 56, and the radius
            // of 18, half the pill's height, makes its ends round.
            const QRectF pill(12, 10, commentBar_->width() - 24, 36);
            p.drawRoundedRect(pill, 18, 18);
            p.setFont(Kx::font(15));
            p.setPen(Kx::sub(this));
            p.drawText(pill.adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, L(QStringLiteral("写评论…")));
            return true;
        }
    }
    return QWidget::eventFilter(o, e);
}

void MomentDetailPage::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    bar_->setBack(momentsPageCanLeave(this));
}

void MomentDetailPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// Registers the builders of both pages. The pointer form of any_cast gives null for another type,
// so arguments of the wrong type or without a hub yield no page.
void installMomentDetailPages() {
    QzRoutes::set(routes::kMomentDetail, [](const std::any& args) -> QWidget* {
        const auto* a = std::any_cast<MomentDetailArgs>(&args);
        return a && a->hub ? new MomentDetailPage(*a) : nullptr;
    });
    QzRoutes::set(routes::kMomentsInbox, [](const std::any& args) -> QWidget* {
        // The argument must be stored as exactly MomentsHub*; a QPointer or a derived pointer does
        // not match.
        const auto* hub = std::any_cast<MomentsHub*>(&args);
        return hub && *hub ? new MomentsInboxPage(*hub) : nullptr;
    });
}

} // namespace qz
