// The create-group page and the friend rows it picks from.

#include "create_group_page.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "front/group_pages.h"
#include "kit/kx_focus.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_views.h"
#include "list_paint.h"

namespace qz {

namespace {

QColor newGroupSub(const QWidget* w) { return Kx::sub(w); }

} // namespace

// The pages' shared pieces.
namespace addpages {

// QColor::name() writes #RRGGBB, so the colours go into the style sheet as fixed text, read once
// when the field is made.
QLineEdit* field(QWidget* parent, const QString& name, const QString& hint) {
    auto* f = new QLineEdit(parent);
    f->setObjectName(name);
    f->setPlaceholderText(hint);
    f->setFont(Kx::font(15));
    f->setFixedHeight(44);
    f->setTextMargins(10, 0, 10, 0);
    f->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 10px; }")
                         .arg(Kx::field(f).name(), Kx::ink(f).name()));
    return f;
}

// The label starts hidden so that it takes no room in the page's layout until there is a message
// to show.
QLabel* errorLine(QWidget* parent, const QString& name) {
    auto* l = new QLabel(parent);
    l->setObjectName(name);
    l->setWordWrap(true);
    l->setFont(Kx::font(14));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Kx::danger());
    l->setPalette(pal);
    l->hide();
    return l;
}

// Closes the route the page lies in (the right pane's or the app's navigator) with a result.
void closeRoute(QWidget* page, const Value& result) {
    // The walk starts at the parent and ends at the nearest navigator, even if that one does not
    // have this page on top. The top check keeps a late result, such as one from a finished
    // request, from popping a different page. With no navigator above, the call does nothing.
    for (QWidget* w = page->parentWidget(); w; w = w->parentWidget())
        if (auto* nav = qobject_cast<QzNavigator*>(w)) {
            if (nav->top() == page) nav->pop(result);
            return;
        }
}

// Text starts 68 px in, past the 44 px avatar and its 12 px margins, and stops 48 px short of the
// right edge to leave room for the check box. A row 360 px wide gives the text 360 - 68 - 48 = 244
// px. Text that does not fit is elided.
void paintPersonRow(QPainter& p, const QRectF& r, const Person& person, const QWidget* context, const QImage& face) {
    const QString title = person.title();
    p.setRenderHint(QPainter::Antialiasing);
    paintAvatarDisc(p, QRectF(r.left() + 12, r.top() + (r.height() - 44) / 2, 44, 44), title, face, Kx::avatarColor(title));
    const qreal x = r.left() + 68;
    // The floor of 10 keeps the text rectangle and the elide width positive in a very narrow row.
    const qreal w = std::max<qreal>(10, r.right() - x - 48);
    const QFont tf = Kx::font(16, 500);
    p.setFont(tf);
    p.setPen(Kx::ink(context));
    p.drawText(QRectF(x, r.top() + 10, w, 22), Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(tf).elidedText(title, Qt::ElideRight, w));
    const QFont sf = Kx::font(13);
    p.setFont(sf);
    p.setPen(Kx::sub(context));
    const QString id = L(QStringLiteral("用户 ID %s"), qzPublicIdOf(person.customID, person.userID));
    p.drawText(QRectF(x, r.top() + 34, w, 20), Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(sf).elidedText(id, Qt::ElideRight, w));
}

} // namespace addpages

// ---- FriendPickList

FriendPickList::FriendPickList(QList<Person> friends, QWidget* parent)
    : QAbstractScrollArea(parent), friends_(std::move(friends)), faces_(new KxFaces(this)) {
    faces_->onReady = [this] { viewport()->update(); };
    setObjectName(QStringLiteral("CreateGroupFriends"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The kit's bar over the right edge, as on the friends tab; the list's own bar stays off, or
    // it would take the check boxes' edge and show a second bar beside the kit's.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxOverlayScrollBar(this);
    // Qt no longer clears the viewport before painting, so paintEvent() must fill the whole
    // exposed rectangle itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // Tab walks the friends, Space or Enter ticks the one reached.
    kxPartStops(
        this,
        [this] {
            // rowRect() answers in viewport coordinates; the shift by viewport()->pos() turns them
            // into the list's own. The rectangles are worked out on each call, so they follow the
            // scroll position.
            QList<QRect> rows;
            for (int i = 0; i < friends_.size(); ++i) rows << rowRect(i).translated(viewport()->pos());
            return rows;
        },
        [this](int i) { toggle(i); });
    updateRange();
}

// The scroll value is subtracted here, so a row scrolled off the top gets a negative y. Scrolled
// by one and a half rows, row 3 starts one and a half rows down the viewport.
QRect FriendPickList::rowRect(int index) const {
    return QRect(0, index * kRowHeight - verticalScrollBar()->value(), viewport()->width(), kRowHeight);
}

// picked_ answers whether a friend is ticked and order_ keeps the order of ticking, so both must
// change together. Ticking A, then B, then A twice more leaves B, A. An index outside the list is
// ignored, which mouseReleaseEvent() relies on for clicks below the last row.
void FriendPickList::toggle(int index) {
    if (index < 0 || index >= friends_.size()) return;
    const QString id = friends_[index].userID;
    // remove() returns true only if the id was in the set, so this one call both tests the tick
    // and clears it.
    if (picked_.remove(id)) order_.removeAll(id);
    else {
        picked_.insert(id);
        order_ << id;
    }
    viewport()->update();
    emit toggled();
}

// The range depends on the viewport's height, so it is set again on every resize. Content shorter
// than the viewport gives a maximum of 0, and nothing scrolls.
void FriendPickList::updateRange() {
    const int content = int(friends_.size()) * kRowHeight;
    verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setSingleStep(kRowHeight / 2);
}

void FriendPickList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    updateRange();
}

// Rows are drawn from the scroll bar's value, so a scroll only needs a repaint.
void FriendPickList::scrollContentsBy(int, int) { viewport()->update(); }

void FriendPickList::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    // Painting starts at the row under the top of the exposed area. With that top at 0 and a
    // scroll of one and a half rows, the division gives row 1, which is half visible.
    const int first = std::max(0, (e->rect().top() + verticalScrollBar()->value()) / kRowHeight);
    for (int i = first; i < friends_.size(); ++i) {
        const QRect r = rowRect(i);
        if (r.top() > e->rect().bottom()) break;
        addpages::paintPersonRow(p, r, friends_[i], this, faces_->face(friends_[i].faceURL, 22));
        const bool on = picked_.contains(friends_[i].userID);
        const QRectF box(r.right() - 36, r.center().y() - 10, 20, 20);
        p.setRenderHint(QPainter::Antialiasing);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            p.drawRoundedRect(box, 4, 4);
            QPen tick(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(tick);
            p.setBrush(Qt::NoBrush);
            // Measured from the box's corner, the tick runs through (5, 10), (8.5, 14.5) and
            // (15.5, 5.5).
            p.drawPolyline(QPolygonF({QPointF(box.left() + 5, box.center().y()), QPointF(box.left() + 8.5, box.bottom() - 5.5),
                                      QPointF(box.right() - 4.5, box.top() + 5.5)}));
        } else {
            p.setPen(QPen(Kx::sub(this), 1.6));
            p.setBrush(Qt::NoBrush);
            // The inset of 0.8 is half the pen's width, so the outline's outer edge matches that
            // of the filled box.
            p.drawRoundedRect(box.adjusted(0.8, 0.8, -0.8, -0.8), 4, 4);
        }
        // QRect::bottom() is the last pixel line inside the row, so the next row does not paint
        // over the divider.
        p.fillRect(QRect(68, r.bottom(), r.width() - 68, 1), Kx::line(this));
    }
}

void FriendPickList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int y = e->position().toPoint().y() + verticalScrollBar()->value();
    // Integer division rounds towards zero, so without this check a release just above the first
    // row would toggle row 0.
    if (y < 0) return;
    toggle(y / kRowHeight);
}

// ---- CreateGroupPage

CreateGroupPage::CreateGroupPage(std::shared_ptr<SocialApi> social, QList<Person> friends, QWidget* parent)
    : QWidget(parent), social_(std::move(social)), friends_(std::move(friends)) {
    setObjectName(QStringLiteral("CreateGroupPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    bar_ = new PageTopBar(L(QStringLiteral("创建群组")), this);
    connect(bar_, &PageTopBar::back, this, [this] { addpages::closeRoute(this, Value()); });
    outer->addWidget(bar_);
    // The kit's page column; the friends list below scrolls by itself.
    QVBoxLayout* body = addKxPageColumn(this, kKxPageColumn, QMargins(), false).col;
    body->setContentsMargins(16, 8, 16, 16);
    body->setSpacing(10);
    name_ = addpages::field(this, QStringLiteral("CreateGroupName"), L(QStringLiteral("群名称")));
    body->addWidget(name_);
    auto* hint = new ToneLabel(L(QStringLiteral("选择好友。也可以先不选，建成空群。")), 14, 400, newGroupSub, Qt::AlignLeft, 0, this);
    body->addWidget(hint);
    error_ = addpages::errorLine(this, QStringLiteral("CreateGroupError"));
    body->addWidget(error_);
    // list_ is made only when there are friends, which is why create() tests it before asking for
    // the picks.
    if (friends_.isEmpty()) {
        body->addStretch(1);
        auto* none = new ToneLabel(L(QStringLiteral("还没有好友，可以先建空群")), 14, 400, newGroupSub, Qt::AlignCenter, 0, this);
        none->setObjectName(QStringLiteral("CreateGroupNoFriends"));
        body->addWidget(none);
        body->addStretch(1);
    } else {
        list_ = new FriendPickList(friends_, this);
        body->addWidget(list_, 1);
    }
    create_ = new KxFilledButton(L(QStringLiteral("创建")), 48, 12, 16, 600, Kx::accent(), this);
    create_->setObjectName(QStringLiteral("CreateGroupButton"));
    // The returned task is dropped; the coroutine goes on by itself and reports through the page.
    connect(create_, &QAbstractButton::clicked, this, [this] { create(); });
    body->addWidget(create_);
}

void CreateGroupPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// isHidden() tells whether the label itself was hidden, so the text is also returned while the
// page is not on screen.
QString CreateGroupPage::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void CreateGroupPage::setError(const QString& text) {
    error_->setText(text);
    error_->setVisible(!text.isEmpty());
}

// busy_ stops create() from starting a second request, and the disabled button shows the same
// state to the user.
void CreateGroupPage::setBusy(bool busy) {
    busy_ = busy;
    create_->setText(L(busy ? QStringLiteral("创建中") : QStringLiteral("创建")));
    create_->setEnabled(!busy);
}

void CreateGroupPage::close(const Value& result) { addpages::closeRoute(this, result); }

// Checks the name, sends the request, then closes the page with the new group as the result. With
// no friends picked the id list is empty and the request is still sent.
QCoro::Task<void> CreateGroupPage::create() {
    if (busy_) co_return;
    // The page may be destroyed while the request is pending, so self must be checked after the
    // await before any member is used.
    QPointer<CreateGroupPage> self(this);
    const QString name = name_->text().trimmed();
    if (name.isEmpty()) {
        setError(L(QStringLiteral("请填写群名称")));
        co_return;
    }
    setBusy(true);
    setError(QString());
    const QStringList ids = list_ ? list_->pickOrder() : QStringList();
    // These locals live in the coroutine's frame, so the ids and the api object last through the
    // request even if the page goes.
    const std::shared_ptr<SocialApi> api = social_;
    try {
        const GroupRoom group = co_await api->createGroup(ids, name);
        if (!self) co_return;
        CreatedGroup created;
        // Ticking C and then A sends the ids as C, A but lists the names as A, C.
        created.group = group;
        // In the friend list's order, whatever order they were ticked in.
        for (const Person& f : friends_)
            if (ids.contains(f.userID)) created.memberNames << f.title();
        setBusy(false);
        // Closing comes last because it can take the page off its navigator; no member is used
        // after it.
        close(created.toValue());
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        setError(e.message());
        setBusy(false);
    } catch (...) {
        // Other exceptions show no message: the button is freed if the page still exists, and the
        // exception goes on to the task.
        if (self) setBusy(false);
        throw;
    }
}

} // namespace qz
