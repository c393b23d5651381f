/*
 * Builds the screens that decide who sees a person's moments: the friend picker, audience chooser,
 * settings, block and mute lists, tags and tag editor. An opener constructs the next page, pushes
 * it through one helper and waits; the answer comes back in the route's result or in a shared
 * outbox that the page fills before it closes. Pages hold their state in members and call render()
 * after changing it, which refreshes or rebuilds the widgets. Requests run as coroutines that
 * guard the page with a QPointer and check it after a wait, since the user may have left
 * meanwhile.
 */
#include "moments/moments_privacy.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "base/l10n.h"
#include "kit/kx_focus.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_text.h"
#include "kit/kx_style_views.h"
#include "kit/page_routes.h"
#include "moments/moment_chips.h"
#include "moments/moment_list.h"
#include "moments/moments_page.h"
#include "moments/moments_widgets.h"
#include "value.h"

namespace qz {

namespace {

// These names go to the navigator together with a page its opener has already built, because the
// pages need constructor arguments such as a hub, a starting selection or an outbox.
const QString kPickerRoute = QStringLiteral("/moments/pick-friends");
const QString kAudienceRoute = QStringLiteral("/moments/audience");
const QString kPeopleRoute = QStringLiteral("/moments/people");
const QString kTagsRoute = QStringLiteral("/moments/tags");
const QString kTagEditRoute = QStringLiteral("/moments/tag-edit");
// Where the label of a kit text button starts inside it: plain texts of the audience chooser line up.
constexpr int kChooserTextIndent = 14;

// The on/off switch of a settings row.
class MomentPrefsSwitch : public QAbstractButton {
public:
    // Being checkable, the button flips its own state before clicked(bool) is emitted, so the
    // settings page receives the new value and has to set the old one back if saving fails.
    explicit MomentPrefsSwitch(QWidget* parent) : QAbstractButton(parent) {
        setCheckable(true);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("MomentPrefsSwitch"));
    }
    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled()) p.setOpacity(0.45);
        // The track spans x 1 to 43 inside the 44 wide hint. The 16 wide knob sits at 3 to 19 when
        // off and 25 to 41 when on, which leaves 2 pixels to the track's edge on either side.
        const QRectF track(1, 3, 42, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? Kx::accent() : Kx::line(this));
        p.drawRoundedRect(track, 10, 10);
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(isChecked() ? 25 : 3, 5, 16, 16));
    }
};

// The spinner of a page while its first answer is on its way.
class MomentPrefsSpinner : public QWidget {
public:
    explicit MomentPrefsSpinner(QWidget* parent) : QWidget(parent) {
        setMinimumHeight(96);
        setObjectName(QStringLiteral("MomentPrefsSpinner"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(Kx::accent(), 2.5, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise. This starts at twelve
        // o'clock (90) and sweeps 270 degrees clockwise, leaving the upper left quarter open.
        p.drawArc(QRectF(width() / 2.0 - 12, height() / 2.0 - 12, 24, 24), 90 * 16, -270 * 16);
    }
};

// The page frame of these pages: a bar with a title and a column under it.
KxPageBar* momentPageFrame(QWidget* page, const QString& title, QVBoxLayout** col) {
    // The column becomes the page's own layout and is handed back through col, so the caller adds
    // its content below the bar. The bar is returned so that actions can be added to it.
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* bar = new KxPageBar(title, page);
    v->addWidget(bar);
    *col = v;
    // Back closes with an empty Value, which openers read as "nothing chosen". With the page as
    // the connection's context, the handler goes away with the page.
    QObject::connect(bar, &KxPageBar::back, page, [page] { closeRoute(page, Value()); });
    return bar;
}

// Pushes a page on the context's navigator and waits for its result.
QCoro::Task<Value> pushMomentPage(QPointer<QWidget> context, QWidget* page, QString route) {
    // The context is a QPointer taken by value, so it stays in the coroutine's frame and reads as
    // null once the widget is gone.
    QzNavigator* nav = context ? momentsNavigatorOf(context) : nullptr;
    if (!nav) {
        // The page was created without a parent and no navigator will take it, so it would leak
        // unless deleted here. The caller then gets the same empty Value as after a back.
        delete page;
        co_return Value();
    }
    const Value v = co_await nav->push(page, route);
    co_return v;
}

// Entries that are not strings are skipped, and anything but a list gives an empty result. A
// caller that must tell a cancel from an empty choice has to check isList() first, as
// MomentFriendPicker::open() does.
QStringList momentIdsOf(const Value& v) {
    QStringList out;
    if (!v.isList()) return out;
    for (const Value& x : v.toList())
        if (x.isString()) out << x.toString();
    return out;
}

QLabel* momentNote(const QString& text, QWidget* parent, bool centred = false) {
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    l->setFont(Kx::font(13));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, Kx::sub(parent));
    l->setPalette(pal);
    l->setContentsMargins(16, 12, 16, 12);
    if (centred) l->setAlignment(Qt::AlignCenter);
    return l;
}

QWidget* momentDivider(QWidget* parent, int height = 1) {
    auto* d = new QWidget(parent);
    d->setFixedHeight(height);
    // A plain child widget does not paint its palette's window colour by itself; without this flag
    // the divider would be invisible.
    d->setAutoFillBackground(true);
    QPalette pal = d->palette();
    pal.setColor(QPalette::Window, Kx::line(parent));
    d->setPalette(pal);
    return d;
}

} // namespace

// ---- the friend list (painted)

MomentFriendList::MomentFriendList(QWidget* parent) : QAbstractScrollArea(parent) {
    setObjectName(QStringLiteral("MomentFriendList"));
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kxUseScrollBars(this);
    // With this attribute Qt no longer clears the viewport before painting, so paintEvent() has to
    // fill the whole exposed rectangle itself, in the empty state too.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(kRow);
    faces_ = new KxFaces(viewport());
    // A face can become available after its row was painted, so the viewport is painted again when
    // the loader reports.
    faces_->onReady = [this] { viewport()->update(); };
    // Tab walks the friends, Enter or Space ticks the one reached.
    kxPartStops(
        this,
        [this] {
            // rowRect() answers in viewport coordinates, while the stops are registered on the
            // list itself, hence the shift by the viewport's position.
            QList<QRect> rows;
            for (int i = 0; i < rows_.size(); ++i) rows << rowRect(i).translated(viewport()->pos());
            return rows;
        },
        [this](int i) {
            // The index is checked again here because a new search can shorten rows_ after the
            // stops were listed.
            if (i >= 0 && i < rows_.size()) Q_EMIT tapped(rows_[i].userID);
        },
        [this](int i) {
            // Scrolls just far enough to show the whole row. QRect::bottom() is the last pixel
            // inside, hence the + 1: in a viewport 300 high, a 56 high row at 270 ends at 325, so
            // the bar moves by 26 and the row then ends at 299.
            const QRect r = rowRect(i);
            QScrollBar* bar = verticalScrollBar();
            if (r.top() < 0) bar->setValue(bar->value() + r.top());
            else if (r.bottom() > viewport()->height()) bar->setValue(bar->value() + r.bottom() - viewport()->height() + 1);
        });
}

// The pick is borrowed, not copied: it must outlive the list's use of it, and a change to it shows
// at the next repaint. A null pick paints the rows unticked.
void MomentFriendList::setRows(QList<Person> rows, const MomentPick* pick, QString empty) {
    rows_ = std::move(rows);
    pick_ = pick;
    empty_ = std::move(empty);
    relayout();
}

// The rectangle is in viewport coordinates and moves with the scroll bar, so it can lie partly or
// wholly outside the viewport. An index out of range gives an empty one.
QRect MomentFriendList::rowRect(int i) const {
    if (i < 0 || i >= rows_.size()) return {};
    return QRect(0, i * kRow - verticalScrollBar()->value(), viewport()->width(), kRow);
}

void MomentFriendList::relayout() {
    // Setting the range also clamps the current value, so a list cut short by a search cannot stay
    // scrolled past its new end. A list that fits entirely gets the range 0 to 0.
    verticalScrollBar()->setRange(0, std::max(0, int(rows_.size()) * kRow - viewport()->height()));
    verticalScrollBar()->setPageStep(viewport()->height());
    viewport()->update();
}

void MomentFriendList::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The scroll range depends on the viewport's height, so it is computed again on a resize.
    relayout();
}

void MomentFriendList::paintEvent(QPaintEvent* e) {
    QPainter p(viewport());
    p.fillRect(e->rect(), Kx::surface(this));
    const int w = viewport()->width();
    if (rows_.isEmpty()) {
        p.setFont(Kx::font(14));
        p.setPen(Kx::sub(this));
        p.drawText(QRect(16, 0, w - 32, 120), Qt::AlignCenter, empty_);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    // Only rows touching the exposed rectangle are painted. For rows 56 high, scrolled by 100 with
    // 0 to 299 exposed, first is 100 / 56 = 1 and last is 399 / 56 = 7; both are then clamped to
    // the list.
    const int first = std::max(0, (top + e->rect().top()) / kRow);
    const int last = std::min(int(rows_.size()) - 1, (top + e->rect().bottom()) / kRow);
    for (int i = first; i <= last; ++i) {
        const Person& f = rows_[i];
        const QRectF row(0, i * kRow - top, w, kRow);
        const bool on = pick_ && pick_->picked.contains(f.userID);
        const QRectF mark(16, row.top() + 18, 20, 20);
        if (on) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            p.drawEllipse(mark);
            p.setPen(QPen(Qt::white, 2));
            p.drawPolyline(QPolygonF({QPointF(mark.left() + 5, mark.center().y()),
                                      QPointF(mark.left() + 9, mark.bottom() - 6),
                                      QPointF(mark.right() - 5, mark.top() + 6)}));
        } else {
            p.setPen(QPen(Kx::sub(this), 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        }
        const QString title = f.title();
        paintMomentAvatar(p, QRectF(48, row.top() + 8, 40, 40), title, faces_->face(f.faceURL, 20));
        p.setFont(Kx::font(15));
        p.setPen(Kx::ink(this));
        // The title starts at 100, right of mark and avatar, and keeps 16 free at the right edge,
        // which makes 116. A longer name is elided to the same width.
        p.drawText(QRectF(100, row.top(), w - 116, kRow), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(title, Qt::ElideRight, w - 116));
        if (i + 1 < rows_.size()) p.fillRect(QRectF(100, row.bottom() - 1, w - 100, 1), Kx::line(this));
    }
}

void MomentFriendList::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The scroll offset turns the viewport position into one in the content, and dividing by the
    // row height gives the row. Below the last row the index is past the end and nothing is
    // emitted.
    const int i = int(e->position().y() + verticalScrollBar()->value()) / kRow;
    if (i >= 0 && i < rows_.size()) Q_EMIT tapped(rows_[i].userID);
}

// ---- the friend picker

MomentFriendPicker::MomentFriendPicker(MomentsHub* hub, QString title, QStringList picked, int max, QWidget* parent)
    : QWidget(parent), hub_(hub), pick_{std::move(picked), max} {
    setObjectName(QStringLiteral("MomentFriendPicker"));
    // A userID listed twice would be counted twice in the button's label, so the starting
    // selection is reduced to one entry per person before the first render.
    pick_.picked.removeDuplicates();
    QVBoxLayout* col = nullptr;
    KxPageBar* bar = momentPageFrame(this, title, &col);
    done_ = new KxTextButton(L(QStringLiteral("完成")), false, true, bar);
    bar->addAction(done_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("MomentPickerSearch"));
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    search_->setClearButtonEnabled(true);
    search_->setFont(Kx::font(14));
    {
        // 36 real pixels at a ratio of 2 make an 18 point icon that stays sharp on dense screens;
        // the glyph is painted in those logical units.
        QPixmap glass(36, 36);
        glass.setDevicePixelRatio(2);
        glass.fill(Qt::transparent);
        QPainter gp(&glass);
        gp.setRenderHint(QPainter::Antialiasing);
        kxPaintGlyph(gp, KxGlyph::Search, QRectF(1, 1, 16, 16), Kx::sub(this));
        // The painter has to let go of the pixmap before it is copied into the icon below.
        gp.end();
        search_->addAction(QIcon(glass), QLineEdit::LeadingPosition);
    }
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(12, 6, 12, 6);
    searchRow->addWidget(search_);
    col->addLayout(searchRow);
    list_ = new MomentFriendList(this);
    col->addWidget(list_, 1);
    // Typing only filters the rows. The ticks live in pick_, so people chosen earlier stay chosen
    // while a search hides them.
    connect(search_, &QLineEdit::textChanged, this, [this] { render(); });
    connect(list_, &MomentFriendList::tapped, this, [this](const QString& id) { _toggle(id); });
    connect(done_, &QAbstractButton::clicked, this, [this] {
        // The result is a list even when nobody is ticked. That is how open() tells "chose no
        // one", an empty list, from a back, which carries no list at all.
        Value::List ids;
        for (const QString& id : pick_.result(hub_ ? hub_->friends() : QList<Person>())) ids.push_back(id);
        closeRoute(this, Value(std::move(ids)));
    });
    render();
}

void MomentFriendPicker::_toggle(const QString& userID) {
    // A false from toggle() means the tick was refused, and the toast names the limit. The page is
    // rendered either way, so the marks and the count match the selection.
    if (!pick_.toggle(userID)) showCenterToast(this, L(QStringLiteral("最多选 %s 人"), pick_.max));
    render();
}

void MomentFriendPicker::render() {
    // The count covers the whole selection, not just the rows the search leaves. With three ticked
    // and one of them shown, the button still says 3.
    const int n = int(pick_.picked.size());
    done_->setText(n == 0 ? L(QStringLiteral("完成")) : L(QStringLiteral("完成(%s)"), n));
    // The label's width changes with the count, so the bar's layout is told to ask for the
    // button's size again.
    done_->updateGeometry();
    const QString q = search_->text().trimmed();
    // The list gets a pointer to pick_, a member of this page, which owns the list as its child.
    // If the hub is gone, the friends count as none and the empty text shows.
    list_->setRows(MomentPick::shown(hub_ ? hub_->friends() : QList<Person>(), q), &pick_,
                   q.isEmpty() ? L(QStringLiteral("还没有好友")) : L(QStringLiteral("没有找到")));
}

void MomentFriendPicker::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

void MomentFriendPicker::mousePressEvent(QMouseEvent* e) {
    // A press that no child takes ends the search entry, so the keyboard focus leaves the field.
    search_->clearFocus();
    QWidget::mousePressEvent(e);
}

QCoro::Task<std::optional<QStringList>> MomentFriendPicker::open(QWidget* context, MomentsHub* hub, QString title,
                                                                 QStringList picked, int max) {
    // Gives nullopt when the user goes back or there is no navigator, and a list, possibly empty,
    // after the done button. Callers leave their old selection alone on nullopt.
    auto* page = new MomentFriendPicker(hub, std::move(title), std::move(picked), max);
    const QPointer<QWidget> ctx(context);
    const Value v = co_await pushMomentPage(ctx, page, kPickerRoute);
    if (!v.isList()) co_return std::nullopt;
    co_return momentIdsOf(v);
}

// ---- a settings row

MomentSettingRow::MomentSettingRow(QString title, QString subtitle, QWidget* parent)
    : QWidget(parent), title_(std::move(title)), subtitle_(std::move(subtitle)) {
    setCursor(Qt::PointingHandCursor);
    // The fixed vertical policy holds the row at the height of its sizeHint(), so a tall column
    // does not stretch it.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    kxTabStop(this, [this] {
        if (isEnabled()) Q_EMIT tapped();
    });
}

void MomentSettingRow::setDetail(const QString& detail) {
    detail_ = detail;
    update();
}

// Call this once per row: it installs the row's layout, and a QWidget keeps its first one. The
// stretch pushes the widget to the right, and paintEvent() ends the text and leaves out the
// chevron according to it.
void MomentSettingRow::setTrailing(QWidget* trailing) {
    trailing_ = trailing;
    trailing->setParent(this);
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(0, 0, 16, 0);
    h->addStretch(1);
    h->addWidget(trailing);
}

void MomentSettingRow::setFaces(QList<QPair<QString, QString>> faces, int more) {
    faces_ = std::move(faces);
    moreFaces_ = more;
    // The loader is made with the first faces that arrive, so rows that show only text never
    // create one.
    if (!faceImages_ && !faces_.isEmpty()) {
        faceImages_ = new KxFaces(this);
        faceImages_->onReady = [this] { update(); };
    }
    // Painted faces replace the detail text and say nothing to a screen reader, so the detail is
    // given as the description. It is read at this moment: call setDetail() before setFaces().
    setAccessibleDescription(detail_);
    update();
}

// Greying only dims the row. Taps are blocked by isEnabled() alone, so a greyed row still emits
// tapped() and its owner can respond.
void MomentSettingRow::setGreyed(bool greyed) {
    greyed_ = greyed;
    update();
}

// With a subtitle, the title takes 10 to 34 and the subtitle 36 to 56; another 10 below makes 66.
QSize MomentSettingRow::sizeHint() const { return {320, subtitle_.isEmpty() ? 52 : 66}; }

void MomentSettingRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Kx::surface(this));
    if (greyed_ || !isEnabled()) p.setOpacity(0.45);
    // Texts end 8 before the trailing widget, or 36 before the edge to leave room for the chevron.
    // The detail takes at most half the row and the title gets the rest, at least 40: 320 wide
    // with a detail measuring 30, right is 284, detailW 38 and textW 230.
    const int right = trailing_ ? trailing_->geometry().left() - 8 : width() - 36;
    QFontMetrics detailFm(Kx::font(14));
    const int detailW = detail_.isEmpty() ? 0 : std::min(detailFm.horizontalAdvance(detail_) + 8, width() / 2);
    const int textW = std::max(40, right - 16 - detailW);
    p.setFont(Kx::font(15));
    p.setPen(Kx::ink(this));
    const int titleTop = subtitle_.isEmpty() ? 0 : 10;
    p.drawText(QRect(16, titleTop, textW, subtitle_.isEmpty() ? height() : 24), Qt::AlignVCenter | Qt::AlignLeft,
               p.fontMetrics().elidedText(title_, Qt::ElideRight, textW));
    if (!subtitle_.isEmpty()) {
        p.setFont(Kx::font(12));
        p.setPen(Kx::sub(this));
        p.drawText(QRect(16, 36, textW, 20), Qt::AlignVCenter | Qt::AlignLeft,
                   p.fontMetrics().elidedText(subtitle_, Qt::ElideRight, textW));
    }
    if (!faces_.isEmpty()) {
        // From the right: "+n" when there are more, then the faces, the first one leftmost.
        constexpr int kFace = 28, kFaceGap = 4;
        // x is the right edge of what is painted next. With right at 284, two faces and no "+n",
        // the second face takes 256 to 284, x drops by 32 to 252 and the first takes 224 to 252.
        // Walking the list backwards is what puts the first one leftmost.
        int x = right;
        if (moreFaces_ > 0) {
            const QString more = QStringLiteral("+%1").arg(moreFaces_);
            p.setFont(Kx::font(14));
            p.setPen(Kx::sub(this));
            const int w = detailFm.horizontalAdvance(more);
            p.drawText(QRect(x - w, 0, w, height()), Qt::AlignVCenter | Qt::AlignRight, more);
            x -= w + kFaceGap + 2;
        }
        for (int i = int(faces_.size()) - 1; i >= 0; --i) {
            const QRectF circle(x - kFace, (height() - kFace) / 2.0, kFace, kFace);
            const QImage face = faceImages_ ? faceImages_->face(faces_[i].second, kFace / 2.0) : QImage();
            paintMomentAvatar(p, circle, faces_[i].first, face);
            x -= kFace + kFaceGap;
        }
    } else if (!detail_.isEmpty()) {
        p.setFont(Kx::font(14));
        p.setPen(Kx::sub(this));
        p.drawText(QRect(right - detailW, 0, detailW, height()), Qt::AlignVCenter | Qt::AlignRight,
                   detailFm.elidedText(detail_, Qt::ElideRight, detailW));
    }
    if (!trailing_) {
        p.setPen(QPen(Kx::sub(this), 1.6));
        const QPointF c(width() - 22, height() / 2.0);
        p.drawPolyline(QPolygonF({c + QPointF(-3, -6), c + QPointF(3, 0), c + QPointF(-3, 6)}));
    }
}

void MomentSettingRow::mouseReleaseEvent(QMouseEvent* e) {
    // The release has to lie inside the row, so sliding off before letting go cancels the tap.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && isEnabled()) Q_EMIT tapped();
}

// ---- the audience page

MomentAudiencePage::MomentAudiencePage(MomentsHub* hub, MomentAudience audience, MomentOutbox<MomentAudience> out,
                                       QWidget* parent)
    : QWidget(parent), hub_(hub), out_(std::move(out)), visibility_(audience.visibility), users_(audience.users),
      tags_(audience.tags) {
    setObjectName(QStringLiteral("MomentAudiencePage"));
    QVBoxLayout* col = nullptr;
    KxPageBar* bar = momentPageFrame(this, L(QStringLiteral("谁可以看")), &col);
    done_ = new KxTextButton(L(QStringLiteral("完成")), false, true, bar);
    bar->addAction(done_);
    connect(done_, &QAbstractButton::clicked, this, [this] { _done(); });
    const QList<std::array<QString, 3>> rows{
        {QStringLiteral("public"), L(QStringLiteral("公开")), L(QStringLiteral("所有朋友可见"))},
        {QStringLiteral("private"), L(QStringLiteral("私密")), L(QStringLiteral("仅自己可见"))},
        {QStringLiteral("include"), L(QStringLiteral("部分可见")), L(QStringLiteral("选中的朋友可见"))},
        {QStringLiteral("exclude"), L(QStringLiteral("不给谁看")), L(QStringLiteral("选中的朋友不可见"))}};
    auto* body = new QWidget(this);
    auto* bodyCol = new QVBoxLayout(body);
    bodyCol->setContentsMargins(0, 0, 0, 0);
    bodyCol->setSpacing(0);
    for (const auto& r : rows) {
        auto* row = new MomentSettingRow(r[1], r[2], body);
        // The option's value is kept on the row as a property. render() compares it with
        // visibility_ to place the mark, so these strings must match the values MomentAudience
        // uses.
        row->setProperty("audience", r[0]);
        auto* mark = new QLabel(row);
        mark->setObjectName(QStringLiteral("AudienceMark"));
        row->setTrailing(mark);
        options_ << row;
        bodyCol->addWidget(row);
        const QString value = r[0];
        connect(row, &MomentSettingRow::tapped, this, [this, value] { _option(value); });
        if (value == QLatin1String("include") || value == QLatin1String("exclude")) {
            // An empty place is kept under each of the two options that need a choice of people.
            // render() finds it by this property and builds the chooser inside, so it opens right
            // below the selected row.
            auto* slot = new QWidget(body);
            slot->setProperty("chooserFor", value);
            new QVBoxLayout(slot);
            slot->layout()->setContentsMargins(0, 0, 0, 0);
            bodyCol->addWidget(slot);
        }
    }
    bodyCol->addWidget(momentNote(L(QStringLiteral("非朋友只能看到你公开的最近十条朋友圈，可以在「朋友圈设置」里关掉。")), body));
    bodyCol->addStretch(1);
    col->addWidget(body, 1);
    // The page is shown complete without the tags first; their chips appear when _loadTags() has
    // an answer and renders again.
    render();
    runMomentTask(_loadTags());
}

void MomentAudiencePage::_option(const QString& value) {
    // Only the option changes. The chosen friends and tags are kept, so someone who picked people
    // under "include" and then taps "exclude" finds the same people there.
    visibility_ = value;
    render();
}

void MomentAudiencePage::render() {
    for (MomentSettingRow* row : options_) {
        auto* mark = row->findChild<QLabel*>(QStringLiteral("AudienceMark"));
        const bool on = row->property("audience").toString() == visibility_;
        mark->setText(on ? QStringLiteral("◉") : QStringLiteral("○"));
        QPalette pal = mark->palette();
        pal.setColor(QPalette::WindowText, on ? Kx::accent() : Kx::sub(this));
        mark->setPalette(pal);
    }
    // The chooser is thrown away and rebuilt on each render, which also closes it when the option
    // needs none. Nothing may hold on to its widgets, and a handler of a chip inside it must not
    // render directly.
    delete chooser_;
    chooser_ = nullptr;
    if (visibility_ != QLatin1String("include") && visibility_ != QLatin1String("exclude")) return;
    QWidget* slot = nullptr;
    for (QWidget* w : findChildren<QWidget*>())
        if (w->property("chooserFor").toString() == visibility_) slot = w;
    if (!slot) return;
    chooser_ = new QWidget(slot);
    chooser_->setObjectName(QStringLiteral("AudienceChooser"));
    auto* c = new QVBoxLayout(chooser_);
    c->setContentsMargins(16, 4, 16, 8);
    c->setSpacing(6);
    if (!loaded_.isEmpty()) {
        QLabel* caption = momentNote(L(QStringLiteral("从标签选择")), chooser_);
        caption->setContentsMargins(kChooserTextIndent, 6, 0, 2);
        c->addWidget(caption);
        auto* chips = new QWidget(chooser_);
        auto* flow = new MomentChipFlow(chips);
        for (const MomentTag& t : loaded_) {
            auto* chip = new MomentChip(QStringLiteral("%1 (%2)").arg(t.name).arg(t.members.size()), false, chips);
            chip->setObjectName(QStringLiteral("AudienceTag:") + t.id);
            chip->setCheckable(true);
            chip->setChecked(tags_.contains(t.id));
            // The id is copied for the handler because loaded_, which t refers into, is replaced
            // when the tags are loaded again.
            const QString id = t.id;
            connect(chip, &QAbstractButton::clicked, this, [this, id] {
                if (tags_.contains(id)) tags_.removeAll(id);
                else tags_ << id;
                // render() deletes the chooser and with it the chip whose click is still being
                // delivered. Queuing the call lets the click finish first.
                QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
            });
            flow->addWidget(chip);
        }
        c->addWidget(chips);
    }
    auto* pickBtn = new KxTextButton(L(QStringLiteral("从好友里选择")), false, false, chooser_);
    pickBtn->setObjectName(QStringLiteral("AudiencePickFriends"));
    connect(pickBtn, &QAbstractButton::clicked, this, [this] { runMomentTask(_pickFriends()); });
    c->addWidget(pickBtn, 0, Qt::AlignLeft);
    if (!users_.isEmpty()) {
        QStringList names;
        const QList<Person> friends = hub_ ? hub_->friends() : QList<Person>();
        for (const QString& id : users_) names << momentFriendName(friends, id);
        auto* l = new QLabel(kxElided(names.join(QStringLiteral("、")), Kx::font(14), 480, 3), chooser_);
        l->setObjectName(QStringLiteral("AudienceNames"));
        l->setWordWrap(true);
        // In line with the labels of the text buttons above and below it.
        l->setContentsMargins(kChooserTextIndent, 0, 0, 0);
        c->addWidget(l);
    }
    auto* manage = new KxTextButton(L(QStringLiteral("管理标签")), false, false, chooser_);
    connect(manage, &QAbstractButton::clicked, this, [this] {
        QPointer<MomentAudiencePage> self(this);
        // The page is passed as a parameter instead of captured: parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone at the end of
        // this statement, long before the push returns.
        runMomentTask([](QPointer<MomentAudiencePage> page) -> QCoro::Task<void> {
            if (!page) co_return;
            const QPointer<QWidget> ctx(page.data());
            QWidget* tags = new MomentTagsPage(page->hub_);
            co_await pushMomentPage(ctx, tags, kTagsRoute);
            // Tags may have been added, renamed or deleted on that page, so the chips are fetched
            // again.
            if (page) co_await page->_loadTags();
        }(self));
    });
    c->addWidget(manage, 0, Qt::AlignLeft);
    slot->layout()->addWidget(chooser_);
}

QCoro::Task<void> MomentAudiencePage::_loadTags() {
    QPointer<MomentAudiencePage> self(this);
    if (!hub_) co_return;
    // A local copy lives in the coroutine's frame, so the request does not depend on hub_ while it
    // waits.
    MomentsApi api = hub_->api();
    try {
        const QList<MomentTag> tags = co_await api.tags();
        if (!self) co_return;
        loaded_ = tags;
        // Ticks are checked against the fresh list, because a ticked tag may have been deleted
        // since; the chips then have to be rebuilt from both lists.
        tags_ = momentTagsStillThere(tags_, loaded_);
        render();
    } catch (const ChatApiException&) {
        // The chips stay as they were; the rest of the chooser works.
    }
}

QCoro::Task<void> MomentAudiencePage::_pickFriends() {
    QPointer<MomentAudiencePage> self(this);
    const QString title = visibility_ == QLatin1String("include") ? L(QStringLiteral("选择可以看的朋友"))
                                                                   : L(QStringLiteral("选择不给谁看"));
    const auto picked = co_await MomentFriendPicker::open(this, hub_, title, users_, 0);
    // A cancelled picker gives no value and leaves the earlier choice untouched. An empty list is
    // a real answer and clears it.
    if (!self || !picked) co_return;
    users_ = *picked;
    render();
}

void MomentAudiencePage::_done() {
    // No value means the option still lacks the people it needs; the page then stays open with its
    // state, so the user can add them and try again.
    const auto a = MomentAudience::chosen(visibility_, users_, tags_, loaded_);
    if (!a) {
        showCenterToast(this, L(QStringLiteral("先选择可以看的朋友")));
        return;
    }
    // The outbox has to be filled before the route closes, because open() reads it as soon as the
    // push returns. The Value passed to closeRoute() is not looked at.
    if (out_) *out_ = *a;
    closeRoute(this, Value(true));
}

void MomentAudiencePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

QCoro::Task<std::optional<MomentAudience>> MomentAudiencePage::open(QWidget* context, MomentsHub* hub,
                                                                    MomentAudience audience) {
    // Page and opener share this box, so it outlives whichever goes first. It stays empty after a
    // back or a failed push, and the caller then gets nullopt.
    auto out = std::make_shared<std::optional<MomentAudience>>();
    const QPointer<QWidget> ctx(context);
    QWidget* page = new MomentAudiencePage(hub, std::move(audience), out);
    co_await pushMomentPage(ctx, page, kAudienceRoute);
    co_return *out;
}

// ---- the moments settings

MomentsPrivacyPage::MomentsPrivacyPage(MomentsHub* hub, QWidget* parent) : QWidget(parent), hub_(hub) {
    setObjectName(QStringLiteral("MomentsPrivacyPage"));
    QVBoxLayout* col = nullptr;
    momentPageFrame(this, L(QStringLiteral("朋友圈设置")), &col);
    status_ = new QLabel(this);
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    retry_ = new KxTextButton(L(QStringLiteral("重试")), false, false, this);
    connect(retry_, &QAbstractButton::clicked, this, [this] { runMomentTask(_load()); });
    spinner_ = new MomentPrefsSpinner(this);
    col->addWidget(spinner_);
    col->addWidget(status_);
    col->addWidget(retry_, 0, Qt::AlignHCenter);
    body_ = new QWidget(this);
    auto* b = new QVBoxLayout(body_);
    b->setContentsMargins(0, 12, 0, 0);
    b->setSpacing(0);
    // The order matters: the code below and render() address these rows by index, 0 block, 1 mute,
    // 2 range, 3 strangers and 4 tags. A row inserted in between shifts them all.
    rows_ << new MomentSettingRow(L(QStringLiteral("不让他（她）看")), L(QStringLiteral("这些朋友看不到你的朋友圈")), body_)
          << new MomentSettingRow(L(QStringLiteral("不看他（她）")), L(QStringLiteral("他们的朋友圈不会出现在你的朋友圈里")), body_)
          << new MomentSettingRow(L(QStringLiteral("允许朋友查看朋友圈的范围")), QString(), body_)
          << new MomentSettingRow(L(QStringLiteral("允许陌生人查看十条朋友圈")),
                                  L(QStringLiteral("不是朋友的人，只能看到你公开的最近十条")), body_)
          << new MomentSettingRow(L(QStringLiteral("标签")), L(QStringLiteral("发朋友圈时，可以按标签选择谁能看")), body_);
    auto* sw = new MomentPrefsSwitch(rows_[3]);
    switch_ = sw;
    rows_[3]->setTrailing(sw);
    for (int i = 0; i < rows_.size(); ++i) {
        // Gaps before rows 2 and 4 split the page into the groups 0-1, 2-3 and 4; the remaining
        // neighbours, 0-1 and 2-3, get a divider instead.
        if (i == 2 || i == 4) b->addSpacing(16);
        else if (i > 0) b->addWidget(momentDivider(body_));
        b->addWidget(rows_[i]);
    }
    b->addWidget(momentDivider(body_));
    b->addStretch(1);
    col->addWidget(body_, 1);
    connect(rows_[0], &MomentSettingRow::tapped, this, [this] { runMomentTask(_openList(QStringLiteral("block"))); });
    connect(rows_[1], &MomentSettingRow::tapped, this, [this] { runMomentTask(_openList(QStringLiteral("mute"))); });
    connect(rows_[2], &MomentSettingRow::tapped, this, [this] { runMomentTask(_pickRange()); });
    connect(rows_[3], &MomentSettingRow::tapped, this, [this] {
        // A tap on the row beside the switch asks for the opposite of the last known value. It
        // needs loaded settings and no save under way.
        if (prefs_ && !saving_) runMomentTask(_save(Json{{"strangers", !prefs_->strangers}}));
    });
    // clicked() comes from a user's action and not from setChecked(), so render() can set the
    // switch without starting another save.
    connect(sw, &QAbstractButton::clicked, this, [this](bool on) {
        if (!saving_) runMomentTask(_save(Json{{"strangers", on}}));
    });
    connect(rows_[4], &MomentSettingRow::tapped, this, [this] {
        runMomentTask([](QPointer<MomentsPrivacyPage> self) -> QCoro::Task<void> {
            if (!self) co_return;
            const QPointer<QWidget> ctx(self.data());
            QWidget* tags = new MomentTagsPage(self->hub_);
            co_await pushMomentPage(ctx, tags, kTagsRoute);
        }(QPointer<MomentsPrivacyPage>(this)));
    });
    // Settings the hub already holds are shown at once, without a spinner; _load() then replaces
    // them with fresh ones.
    if (hub_) prefs_ = hub_->cachedPrefs();
    render();
    runMomentTask(_load());
}

// Three states: with settings the body shows; without them either the spinner, or the error and
// the retry button. Settings win over an error, so a failed refresh does not hide what is already
// on the page.
void MomentsPrivacyPage::render() {
    status_->setVisible(!prefs_);
    retry_->setVisible(!prefs_ && error_.has_value());
    body_->setVisible(prefs_.has_value());
    status_->setText(error_ ? *error_ : QString());
    spinner_->setVisible(!prefs_ && !error_);
    if (!prefs_) return;
    // An empty list shows no number instead of 0.
    rows_[0]->setDetail(prefs_->block.isEmpty() ? QString() : QString::number(prefs_->block.size()));
    rows_[1]->setDetail(prefs_->mute.isEmpty() ? QString() : QString::number(prefs_->mute.size()));
    rows_[2]->setDetail(momentRangeLabel(prefs_->range));
    auto* sw = static_cast<QAbstractButton*>(switch_);
    // This also undoes a switch the user flipped when the save failed, since prefs_ still holds
    // the old value.
    sw->setChecked(prefs_->strangers);
    sw->setEnabled(!saving_);
    rows_[3]->setEnabled(!saving_);
    sw->update();
}

QCoro::Task<void> MomentsPrivacyPage::_load() {
    QPointer<MomentsPrivacyPage> self(this);
    QPointer<MomentsHub> hub = hub_;
    if (!hub) co_return;
    try {
        const MomentPrefs fresh = co_await hub->prefs(true);
        if (!self) co_return;
        // A success clears the earlier error as well; otherwise a retry that worked would leave
        // its message behind in error_.
        prefs_ = fresh;
        error_.reset();
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        error_ = e.message();
    }
    render();
}

QCoro::Task<void> MomentsPrivacyPage::_save(Json map) {
    // One save at a time: a call made while another runs is dropped, not queued. The map is taken
    // by value so that it stays alive in this coroutine's frame during the wait.
    if (saving_ || !hub_) co_return;
    QPointer<MomentsPrivacyPage> self(this);
    QPointer<MomentsHub> hub = hub_;
    saving_ = true;
    // Rendering here disables the switch and its row until the answer comes; the render at the end
    // enables them again, after a failure too.
    render();
    try {
        const MomentPrefs fresh = co_await hub->setPrefs(map);
        // The page takes over the settings from the answer instead of applying the change itself,
        // so it shows nothing that was not accepted.
        if (self) prefs_ = fresh;
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(this, e.message());
    }
    if (!self) co_return;
    saving_ = false;
    render();
}

QCoro::Task<void> MomentsPrivacyPage::_pickRange() {
    QPointer<MomentsPrivacyPage> self(this);
    // Read before the wait, to mark the present choice and to recognise it afterwards: picking the
    // same range again sends nothing.
    const QString current = prefs_ ? prefs_->range : QStringLiteral("all");
    QList<KxChoice<QString>> choices;
    const QList<QPair<QString, QString>> ranges{{QStringLiteral("all"), L(QStringLiteral("全部"))},
                                                {QStringLiteral("6m"), L(QStringLiteral("最近半年"))},
                                                {QStringLiteral("1m"), L(QStringLiteral("最近一个月"))},
                                                {QStringLiteral("3d"), L(QStringLiteral("最近三天"))}};
    for (const auto& [v, text] : ranges) {
        choices << KxChoice<QString>{v, v == current ? QStringLiteral("✓ ") + text : text, false};
    }
    const QString title = L(QStringLiteral("允许朋友查看朋友圈的范围"));
    const QString body = L(QStringLiteral("对所有人生效，你自己始终能看到全部。"));
    const std::optional<QString> chosen = co_await showKxChoices<QString>(this, choices, title, body);
    if (!self || !chosen || *chosen == current) co_return;
    Json map = Json::object();
    map["range"] = chosen->toStdString();
    co_await _save(std::move(map));
}

QCoro::Task<void> MomentsPrivacyPage::_openList(QString kind) {
    QPointer<MomentsPrivacyPage> self(this);
    const QPointer<QWidget> ctx(this);
    QWidget* people = new MomentPeoplePage(hub_, kind);
    co_await pushMomentPage(ctx, people, kPeopleRoute);
    if (!self || !hub_) co_return;
    // The list page saves through the same hub, so the new counts are taken from the hub's cached
    // settings without another request.
    if (hub_->cachedPrefs()) prefs_ = hub_->cachedPrefs();
    render();
}

void MomentsPrivacyPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- the block and mute lists

MomentPeoplePage::MomentPeoplePage(MomentsHub* hub, QString kind, QWidget* parent)
    : QWidget(parent), hub_(hub), kind_(std::move(kind)) {
    setObjectName(QStringLiteral("MomentPeoplePage"));
    QVBoxLayout* col = nullptr;
    KxPageBar* bar = momentPageFrame(this, _block() ? L(QStringLiteral("不让他（她）看")) : L(QStringLiteral("不看他（她）")), &col);
    // render() replaces the list widget under the bar each time and needs the column to put the
    // new one in.
    col_ = col;
    add_ = new KxTextButton(L(QStringLiteral("添加")), false, true, bar);
    bar->addAction(add_);
    connect(add_, &QAbstractButton::clicked, this, [this] { runMomentTask(_edit()); });
    // Settings already held by the hub fill the list straight away; _load() still asks for fresh
    // ones below.
    if (hub_ && hub_->cachedPrefs()) {
        setFrom(*hub_->cachedPrefs());
        loading_ = false;
    }
    render();
    runMomentTask(_load());
}

void MomentPeoplePage::setFrom(const MomentPrefs& prefs) { people_ = _block() ? prefs.block : prefs.mute; }

void MomentPeoplePage::render() {
    // The list is rebuilt from people_ each time. The remove buttons die with the old widget, so
    // removes_ is emptied along with it to leave no dangling pointers.
    delete list_;
    removes_.clear();
    list_ = new QWidget(this);
    auto* v = new QVBoxLayout(list_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (loading_) {
        v->addWidget(new MomentPrefsSpinner(list_));
    } else if (people_.isEmpty()) {
        v->addWidget(momentNote(_block() ? L(QStringLiteral("还没有人。点右上角「添加」，选中的朋友就看不到你的朋友圈。"))
                                         : L(QStringLiteral("还没有人。点右上角「添加」，选中朋友的朋友圈不会出现在你的朋友圈里。")),
                                list_, true));
    } else {
        for (int i = 0; i < people_.size(); ++i) {
            const MomentPerson person = people_[i];
            const QString name = hub_ ? hub_->name(person) : person.nickname;
            auto* row = new QWidget(list_);
            auto* h = new QHBoxLayout(row);
            h->setContentsMargins(16, 8, 8, 8);
            h->setSpacing(12);
            h->addWidget(new KxAvatar({name, 20, hub_ ? hub_->face(person) : person.faceURL, std::nullopt, false}, row));
            auto* label = new QLabel(name, row);
            label->setFont(Kx::font(15));
            h->addWidget(label, 1);
            auto* remove = new KxTextButton(L(QStringLiteral("移除")), true, false, row);
            remove->setObjectName(QStringLiteral("MomentPeopleRemove:") + person.userID);
            removes_ << remove;
            h->addWidget(remove);
            // Sends just this one person under the kind's name with "Del" added: "block" gives
            // "blockDel" and "mute" gives "muteDel". The person is captured by value, since
            // people_ may be replaced before the click.
            connect(remove, &QAbstractButton::clicked, this, [this, person] {
                runMomentTask(_save(Json{{(kind_ + QStringLiteral("Del")).toStdString(), person.userID.toStdString()}}));
            });
            v->addWidget(row);
            v->addWidget(momentDivider(list_));
        }
    }
    v->addStretch(1);
    col_->addWidget(list_, 1);
}

QCoro::Task<void> MomentPeoplePage::_load() {
    QPointer<MomentPeoplePage> self(this);
    QPointer<MomentsHub> hub = hub_;
    if (!hub) co_return;
    try {
        const MomentPrefs fresh = co_await hub->prefs(true);
        if (self) setFrom(fresh);
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(this, e.message());
    }
    if (!self) co_return;
    // Loading ends on failure as well, so the spinner gives way to what people_ holds and the
    // toast explains why it is not fresh.
    loading_ = false;
    render();
}

QCoro::Task<void> MomentPeoplePage::_save(Json map) {
    QPointer<MomentPeoplePage> self(this);
    QPointer<MomentsHub> hub = hub_;
    if (!hub) co_return;
    try {
        const MomentPrefs fresh = co_await hub->setPrefs(map);
        if (!self) co_return;
        // The row disappears only once the answer has arrived; after an error the list stays as it
        // was and only the toast shows.
        setFrom(fresh);
        render();
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(this, e.message());
    }
}

QCoro::Task<void> MomentPeoplePage::_edit() {
    QPointer<MomentPeoplePage> self(this);
    QStringList ids;
    for (const MomentPerson& p : people_) ids << p.userID;
    const QString title = _block() ? L(QStringLiteral("不让他（她）看")) : L(QStringLiteral("不看他（她）"));
    const auto picked = co_await MomentFriendPicker::open(this, hub_, title, ids, 0);
    if (!self || !picked || !hub_) co_return;
    // The picker shows friends only: people on the list who are not (or no longer) friends stay.
    const QStringList list = momentListAfterPick(people_, *picked, hub_->friends());
    // Started as an array, so that an empty selection is sent as [] and not as null. The whole
    // list goes under the plain kind, such as "block", unlike the single id a remove button sends.
    Json arr = Json::array();
    for (const QString& id : list) arr.push_back(id.toStdString());
    Json map = Json::object();
    map[kind_.toStdString()] = std::move(arr);
    co_await _save(std::move(map));
}

void MomentPeoplePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- the tags

MomentTagsPage::MomentTagsPage(MomentsHub* hub, QWidget* parent) : QWidget(parent), hub_(hub) {
    setObjectName(QStringLiteral("MomentTagsPage"));
    QVBoxLayout* col = nullptr;
    KxPageBar* bar = momentPageFrame(this, L(QStringLiteral("标签")), &col);
    col_ = col;
    new_ = new KxTextButton(L(QStringLiteral("新建")), false, true, bar);
    bar->addAction(new_);
    // No tag means a new one; a tap on a row opens the same editor with that row's tag.
    connect(new_, &QAbstractButton::clicked, this, [this] { runMomentTask(_open(std::nullopt)); });
    render();
    runMomentTask(_load());
}

void MomentTagsPage::render() {
    // As on the people page, the old rows are deleted together and rows_ must not keep pointers to
    // them.
    delete list_;
    rows_.clear();
    list_ = new QWidget(this);
    auto* v = new QVBoxLayout(list_);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    if (loading_) {
        v->addWidget(new MomentPrefsSpinner(list_));
    } else if (tags_.isEmpty()) {
        v->addWidget(momentNote(L(QStringLiteral("还没有标签。点右上角「新建」，把朋友分组，发朋友圈时可以按标签选择谁能看。")), list_, true));
    } else {
        for (const MomentTag& t : tags_) {
            QStringList names;
            for (const MomentPerson& m : t.members) names << (hub_ ? hub_->name(m) : m.nickname);
            // The members' names form the subtitle. For a tag without members it is empty, which
            // also gives the row its lower height.
            auto* row = new MomentSettingRow(QStringLiteral("%1 (%2)").arg(t.name).arg(t.members.size()),
                                             names.join(QStringLiteral("、")), list_);
            rows_ << row;
            // The tag is captured by value, because tags_ is replaced whenever the editor hands
            // back a new list.
            connect(row, &MomentSettingRow::tapped, this, [this, t] { runMomentTask(_open(t)); });
            v->addWidget(row);
            v->addWidget(momentDivider(list_));
        }
    }
    v->addStretch(1);
    col_->addWidget(list_, 1);
}

QCoro::Task<void> MomentTagsPage::_load() {
    QPointer<MomentTagsPage> self(this);
    if (!hub_) co_return;
    MomentsApi api = hub_->api();
    try {
        const QList<MomentTag> tags = co_await api.tags();
        if (self) tags_ = tags;
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(this, e.message());
    }
    if (!self) co_return;
    // Set after a failure too, so the page leaves the spinner and shows the tags it has.
    loading_ = false;
    render();
}

QCoro::Task<void> MomentTagsPage::_open(std::optional<MomentTag> tag) {
    QPointer<MomentTagsPage> self(this);
    auto out = std::make_shared<std::optional<QList<MomentTag>>>();
    const QPointer<QWidget> ctx(this);
    QWidget* edit = new MomentTagEditPage(hub_, std::move(tag), out);
    co_await pushMomentPage(ctx, edit, kTagEditRoute);
    // The editor puts the full list of tags in the box after a save or a delete, so no second
    // request is needed. An empty box means the user went back and nothing changed.
    if (!self || !*out) co_return;
    tags_ = **out;
    render();
}

void MomentTagsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

// ---- the tag editor

MomentTagEditPage::MomentTagEditPage(MomentsHub* hub, std::optional<MomentTag> tag, MomentOutbox<QList<MomentTag>> out,
                                     QWidget* parent)
    : QWidget(parent), hub_(hub), tag_(std::move(tag)), out_(std::move(out)) {
    setObjectName(QStringLiteral("MomentTagEditPage"));
    if (tag_)
        for (const MomentPerson& m : tag_->members) members_ << m.userID;
    QVBoxLayout* col = nullptr;
    KxPageBar* bar = momentPageFrame(this, tag_ ? L(QStringLiteral("编辑标签")) : L(QStringLiteral("新建标签")), &col);
    save_ = new KxTextButton(L(QStringLiteral("保存")), false, true, bar);
    bar->addAction(save_);
    connect(save_, &QAbstractButton::clicked, this, [this] { runMomentTask(_save()); });
    auto* body = new QWidget(this);
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(16, 12, 16, 12);
    v->setSpacing(10);
    name_ = new QLineEdit(tag_ ? tag_->name : QString(), body);
    name_->setObjectName(QStringLiteral("MomentTagName"));
    name_->setPlaceholderText(L(QStringLiteral("标签名字")));
    name_->setMaxLength(20);
    v->addWidget(name_);
    auto* line = new QHBoxLayout;
    count_ = new QLabel(body);
    line->addWidget(count_, 1);
    auto* add = new KxTextButton(L(QStringLiteral("添加成员")), false, false, body);
    add->setObjectName(QStringLiteral("MomentTagAddMembers"));
    connect(add, &QAbstractButton::clicked, this, [this] { runMomentTask(_pick()); });
    line->addWidget(add);
    v->addLayout(line);
    chips_ = new QWidget(body);
    // The flow is made on chips_ and becomes its layout, which render() fetches again through
    // chips_->layout().
    new MomentChipFlow(chips_);
    v->addWidget(chips_);
    // Only a tag that already exists can be deleted, so a new one gets no such button.
    if (tag_) {
        auto* del = new KxTextButton(L(QStringLiteral("删除标签")), true, true, body);
        del->setObjectName(QStringLiteral("MomentTagDelete"));
        connect(del, &QAbstractButton::clicked, this, [this] { runMomentTask(_delete()); });
        v->addWidget(del, 0, Qt::AlignHCenter);
    }
    v->addStretch(1);
    col->addWidget(body, 1);
    // A new tag needs a name first, so typing can start at once; when editing, the field is not
    // focused.
    if (!tag_) name_->setFocus();
    render();
}

QString MomentTagEditPage::_label(const QString& userID) const {
    // Starts with the bare userID and takes the full person from the tag when listed there. A
    // member picked just now is not in tag_, so its name rests on what hub_->name() makes of the
    // id.
    MomentPerson person{userID, {}, {}, false};
    if (tag_)
        for (const MomentPerson& m : tag_->members)
            if (m.userID == userID) person = m;
    return hub_ ? hub_->name(person) : userID;
}

void MomentTagEditPage::render() {
    count_->setText(L(QStringLiteral("成员（%s）"), int(members_.size())));
    save_->setEnabled(!saving_);
    QLayout* l = chips_->layout();
    // takeAt() only detaches an item from the layout: the chip and the item that held it are
    // separate objects, and both have to be deleted.
    while (QLayoutItem* item = l->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString& id : members_) {
        auto* chip = new MomentChip(_label(id), true, chips_);
        chip->setObjectName(QStringLiteral("MomentTagMember:") + id);
        connect(chip, &QAbstractButton::clicked, this, [this, id] {
            members_.removeAll(id);
            // Removing a member changes only this page until the save. The render is queued
            // because it deletes the chip that is still delivering this click.
            QMetaObject::invokeMethod(this, [this] { render(); }, Qt::QueuedConnection);
        });
        l->addWidget(chip);
    }
}

QCoro::Task<void> MomentTagEditPage::_pick() {
    QPointer<MomentTagEditPage> self(this);
    const QString title = L(QStringLiteral("选择成员"));
    const QStringList members = members_;
    const auto picked = co_await MomentFriendPicker::open(this, hub_, title, members, 0);
    if (!self || !picked) co_return;
    // The picker was opened with the present members ticked, so its answer is the complete new
    // list and replaces the old one instead of being added to it.
    members_ = *picked;
    render();
}

QCoro::Task<void> MomentTagEditPage::_save() {
    const QString name = name_->text().trimmed();
    // The name is checked before saving_ is set, so an empty or blank one leaves the button
    // usable.
    if (name.isEmpty()) {
        showCenterToast(this, L(QStringLiteral("先给标签起个名字")));
        co_return;
    }
    if (!hub_ || saving_) co_return;
    QPointer<MomentTagEditPage> self(this);
    // Blocks a second save while this one runs, and the render disables the button. It is reset
    // only on failure, since a success closes the page.
    saving_ = true;
    render();
    MomentsApi api = hub_->api();
    // Plain locals: a conditional's temporary inside an awaited call is not safe with our compiler.
    QString id;
    // The id stays empty for a new tag, so the same call serves for creating and for changing one.
    if (tag_) id = tag_->id;
    const QStringList members = members_;
    try {
        const QList<MomentTag> tags = co_await api.saveTag(id, members, name);
        if (!self) co_return;
        // The new list goes into the outbox before the route closes, because
        // MomentTagsPage::_open() reads it right after its push returns.
        if (out_) *out_ = tags;
        closeRoute(this, Value(true));
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        showCenterToast(this, e.message());
        saving_ = false;
        render();
    }
}

QCoro::Task<void> MomentTagEditPage::_delete() {
    if (!tag_ || !hub_) co_return;
    QPointer<MomentTagEditPage> self(this);
    const QString body = L(QStringLiteral("只删除标签，不会影响好友关系。"));
    const QString action = L(QStringLiteral("删除"));
    const QString title = L(QStringLiteral("删除标签「%s」？"), tag_->name);
    const KxConfirmStyle style{{}, true};
    const bool yes = co_await showKxConfirm(this, body, action, title, style);
    // The question can stay open for as long as the user likes, so both the page and the hub are
    // checked again before the request.
    if (!yes || !self || !hub_) co_return;
    MomentsApi api = hub_->api();
    try {
        const QList<MomentTag> tags = co_await api.deleteTag(tag_->id);
        if (!self) co_return;
        // Handed back the same way as after a save, so the tags page needs no separate case for a
        // deleted tag.
        if (out_) *out_ = tags;
        closeRoute(this, Value(true));
    } catch (const ChatApiException& e) {
        if (self) showCenterToast(this, e.message());
    }
}

void MomentTagEditPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

void MomentTagEditPage::mousePressEvent(QMouseEvent* e) {
    // A press on an empty part of the page ends the name entry by taking the focus from the field.
    name_->clearFocus();
    QWidget::mousePressEvent(e);
}

void installMomentsPrivacyPages() {
    QzRoutes::set(routes::kMomentsPrivacy, [](const std::any& args) -> QWidget* {
        // The pointer form of any_cast gives null instead of throwing when the argument has
        // another type. The caller has to pass exactly a MomentsHub*; a wrong type or a null hub
        // gives no page.
        const auto* hub = std::any_cast<MomentsHub*>(&args);
        return hub && *hub ? new MomentsPrivacyPage(*hub) : nullptr;
    });
}

} // namespace qz
