/*
 * Shows a searchable list of chats to forward to and hands back the one chosen.
 * showForwardPicker() opens an overlay holding a ForwardPicker and suspends until it answers. In
 * the picker, search text goes through refilter() and rowsFor() into rows_, which List paints; a
 * tap comes back through tapRow(), which sets selected_ and refreshes the button and the panel.
 * The send and close buttons both end in finish(), whose callback turns the chat into an index for
 * the waiting coroutine. Rows and selected_ refer to chats by their index in args_.targets, so
 * that list must not change while the picker lives.
 */
#include "forward_picker.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollBar>
#include <QTextLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>
#include <algorithm>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "front/chat_list_rows.h"
#include "front/group_pages.h"
#include "home/list_paint.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

namespace {
constexpr int kHeaderRow = 32;
constexpr int kTargetRow = 62;
constexpr qreal kPickerAvatarRadius = 23;
constexpr int kMarkMs = 160;
constexpr int kDialogWidth = 460;
// A window narrower than this gets the bottom sheet, otherwise the centred dialog.
constexpr int kWideFrom = 600;

// A negative target marks a header row. Layout, hit testing and painting all take their heights
// from here through tops_.
int rowHeight(const ForwardPicker::Row& r) { return r.target < 0 ? kHeaderRow : kTargetRow; }

class CloseButton : public KxHoverButton {
public:
    explicit CloseButton(QWidget* parent) : KxHoverButton(parent) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setObjectName(QStringLiteral("forwardPickerClose"));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::hover(this));
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        p.setPen(QPen(Kx::sub(this), 2, Qt::SolidLine, Qt::RoundCap));
        const QRectF g(12, 12, 12, 12);
        p.drawLine(g.topLeft(), g.bottomRight());
        p.drawLine(g.topRight(), g.bottomLeft());
    }
};

// The search field's rounded box with its magnifier; the line edit inside is transparent.
class SearchBox : public QWidget {
public:
    explicit SearchBox(QWidget* parent) : QWidget(parent) { setFixedHeight(40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Kx::field(this));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        paintListIcon(p, ListIcon::search, QRectF(11, (height() - 18) / 2.0, 18, 18), Kx::sub(this));
    }
};
} // namespace

// ---- the list: only the rows in view are painted ----

class ForwardPicker::List : public QWidget {
public:
    explicit List(ForwardPicker* picker) : QWidget(picker), picker_(picker) {
        setObjectName(QStringLiteral("forwardPickerList"));
        setMouseTracking(true);
        bar_ = new QScrollBar(Qt::Vertical, this);
        QObject::connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
        mark_ = new QVariantAnimation(this);
        mark_->setDuration(kMarkMs);
        mark_->setStartValue(0.0);
        mark_->setEndValue(1.0);
        QObject::connect(mark_, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // The rows changed: positions again, back to the top.
    void reset() {
        tops_.clear();
        tops_.reserve(picker_->rows_.size() + 1);
        int y = 0;
        for (const Row& r : picker_->rows_) {
            tops_.push_back(y);
            y += rowHeight(r);
        }
        tops_.push_back(y);
        bar_->setValue(0);
        layoutBar();
        update();
    }
    // One animation serves the whole list. A new call restarts it for its own target, and rows
    // with another target are painted in their resting state.
    void animateMark(int target, bool on) {
        markTarget_ = target;
        markOn_ = on;
        mark_->stop();
        mark_->start();
    }
    int contentHeight() const { return tops_.empty() ? 0 : tops_.back(); }
    // The rectangle is in the widget's coordinates, with scrolling taken off. It is null for a bad
    // index and for a row entirely out of view.
    QRect rectOf(int row) const {
        if (row < 0 || row + 1 >= int(tops_.size())) return {};
        const QRect r(0, tops_[size_t(row)] - bar_->value(), width(), tops_[size_t(row) + 1] - tops_[size_t(row)]);
        return r.intersects(rect()) ? r : QRect();
    }
    int rowAt(int y) const {
        const int at = y + bar_->value();
        // upper_bound finds the first top beyond the point, so the row before it contains the
        // point. With tops 0, 32, 94, 156, position 40 finds index 2 and gives row 1; position 156
        // finds the end and gives 3, which is no row, so -1.
        const auto it = std::upper_bound(tops_.begin(), tops_.end(), at);
        const int row = int(it - tops_.begin()) - 1;
        return row >= 0 && row < int(picker_->rows_.size()) ? row : -1;
    }

protected:
    void resizeEvent(QResizeEvent*) override { layoutBar(); }
    void wheelEvent(QWheelEvent* e) override {
        // A usual wheel notch reports 120, which scrolls 60 pixels, about one chat row. The scroll
        // bar clamps the value to its range.
        bar_->setValue(bar_->value() - e->angleDelta().y() / 2);
        e->accept();
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        const int row = rowAt(int(e->position().y()));
        if (row != hover_) {
            hover_ = row;
            update();
        }
    }
    void leaveEvent(QEvent*) override {
        hover_ = -1;
        update();
    }
    void mousePressEvent(QMouseEvent* e) override { pressed_ = e->button() == Qt::LeftButton ? rowAt(int(e->position().y())) : -1; }
    void mouseReleaseEvent(QMouseEvent* e) override {
        const int row = rowAt(int(e->position().y()));
        // The release must land on the row that was pressed, so dragging off a row cancels the
        // tap. Header rows get through here and are turned away by tapRow().
        if (e->button() == Qt::LeftButton && row >= 0 && row == pressed_) picker_->tapRow(row);
        pressed_ = -1;
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.fillRect(e->rect(), Kx::surface(this));
        if (picker_->rows_.empty()) {
            p.setPen(Kx::sub(this));
            p.setFont(Kx::font(15));
            p.drawText(rect(), Qt::AlignCenter, L(QStringLiteral("没有找到")));
            return;
        }
        p.setRenderHint(QPainter::Antialiasing);
        const int first = rowAt(e->rect().top());
        // The area to repaint starts below the last row, so the background fill was all it needed.
        if (first < 0) return;
        const qreal right = width() - (bar_->isVisible() ? bar_->width() : 0);
        for (int i = first; i < int(picker_->rows_.size()); ++i) {
            const int top = tops_[size_t(i)] - bar_->value();
            if (top > e->rect().bottom()) break;
            paintRow(p, picker_->rows_[size_t(i)], QRectF(0, top, right, tops_[size_t(i) + 1] - tops_[size_t(i)]), i == hover_);
        }
    }

private:
    void layoutBar() {
        // Negative when the rows fit: 156 pixels of rows in a height of 400 give -244, so the bar
        // hides and its range becomes 0 to 0, which also brings the scroll position back to the
        // top.
        const int over = contentHeight() - height();
        bar_->setVisible(over > 0);
        bar_->setRange(0, std::max(0, over));
        bar_->setPageStep(height());
        bar_->setSingleStep(kTargetRow / 2);
        bar_->setGeometry(width() - 10, 0, 10, height());
    }
    void paintRow(QPainter& p, const Row& row, const QRectF& r, bool hover) {
        if (row.target < 0) {
            p.setPen(Kx::accent());
            p.setFont(Kx::font(14, 600));
            p.drawText(r.adjusted(20, 8, -20, 0), Qt::AlignLeft | Qt::AlignVCenter, row.header);
            return;
        }
        const Thread& t = picker_->args_.targets[row.target];
        const bool chosen = picker_->selected_ == row.target;
        if (chosen) p.fillRect(r, Kx::pick(this));
        else if (hover) p.fillRect(r, Kx::hover(this));
        const QRectF circle(16, r.top() + (r.height() - 2 * kPickerAvatarRadius) / 2, 2 * kPickerAvatarRadius, 2 * kPickerAvatarRadius);
        const int index = chatColorIndex(t);
        // An index outside the palette, negative ones included, falls back to a colour worked out
        // from the title.
        const QColor color = index >= 0 && index < int(Kx::avatarColors().size()) ? Kx::avatarColors().at(index)
                                                                                   : Kx::avatarColor(t.title());
        paintAvatarDisc(p, circle, t.title(), QImage(), color);
        const qreal x = circle.right() + 14;
        const qreal markX = r.right() - 20 - 24;
        const QFont tf = Kx::font(16, 500);
        p.setFont(tf);
        p.setPen(Kx::ink(this));
        p.drawText(QRectF(x, r.top() + 10, markX - 12 - x, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(tf).elidedText(t.title(), Qt::ElideRight, markX - 12 - x));
        p.setFont(Kx::font(14));
        p.setPen(Kx::sub(this));
        p.drawText(QRectF(x, r.top() + 33, markX - 12 - x, 20), Qt::AlignLeft | Qt::AlignVCenter,
                   t.isGroup() ? L(QStringLiteral("群组")) : L(QStringLiteral("好友")));
        // The mark: a filled accent disc with a check when chosen, an empty ring otherwise.
        qreal fill = chosen ? 1.0 : 0.0;
        // markTarget_ is compared with the target and not the row number, so the mark keeps
        // animating on the right chat even if filtering moves its row.
        if (markTarget_ == row.target && mark_->state() == QAbstractAnimation::Running) {
            const qreal v = mark_->currentValue().toReal();
            fill = markOn_ ? v : 1.0 - v;
        }
        const QRectF mark(markX, r.center().y() - 12, 24, 24);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(fill > 0 ? Kx::accent() : Kx::sub(this), 2));
        p.drawEllipse(mark.adjusted(1, 1, -1, -1));
        if (fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::accent());
            // The disc grows from the centre while the check fades in: at a fill of 0.5 it is 12
            // pixels wide with a half-transparent check.
            const qreal s = 24 * fill;
            p.drawEllipse(QRectF(mark.center().x() - s / 2, mark.center().y() - s / 2, s, s));
            QPen check(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            p.setPen(check);
            QPainterPath path;
            path.moveTo(mark.left() + 7, mark.center().y());
            path.lineTo(mark.left() + 10.5, mark.center().y() + 3.5);
            path.lineTo(mark.right() - 6.5, mark.center().y() - 4);
            p.setOpacity(fill);
            p.drawPath(path);
            p.setOpacity(1);
        }
    }

    ForwardPicker* picker_;
    QScrollBar* bar_;
    QVariantAnimation* mark_;
    std::vector<int> tops_;
    int hover_ = -1;
    int pressed_ = -1;
    // An index into the targets, unlike hover_ and pressed_, which are row numbers.
    int markTarget_ = -1;
    bool markOn_ = false;
};

// ---- the panel above the send button ----

class ForwardPicker::Panel : public QWidget {
public:
    explicit Panel(ForwardPicker* picker) : QWidget(picker), picker_(picker) { setObjectName(QStringLiteral("forwardPickerPanel")); }
    void refresh() {
        // Before the first layout there may be no width yet, so 420 stands in; resizeEvent()
        // corrects the height once the real width is known.
        setFixedHeight(heightFor(width() > 0 ? width() : 420));
        update();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        const int h = heightFor(width());
        // Setting the height causes another resize, so it is set only when the new width really
        // changes it.
        if (h != height()) setFixedHeight(h);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Kx::surface(this));
        p.fillRect(QRect(0, 0, width(), 1), Kx::line(this));
        // The geometry here has to agree with boxHeight(), noteHeight() and heightFor(), which
        // reserve the space: 12 above the box, 24 for the heading, 20 for each preview line, and 8
        // between box and note.
        const QRectF box(20, 12, width() - 40, boxHeight(width()));
        p.fillRect(QRectF(box.left(), box.top(), 3, box.height()), Kx::accent());
        const qreal x = box.left() + 12;
        const qreal w = box.right() - x;
        const QFont lf = Kx::font(15, 600);
        p.setFont(lf);
        p.setPen(Kx::accent());
        p.drawText(QRectF(x, box.top(), w, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(lf).elidedText(picker_->panelLine(), Qt::ElideRight, w));
        const QFont pf = Kx::font(14);
        p.setFont(pf);
        p.setPen(Kx::ink(this));
        int y = int(box.top()) + 24;
        for (const QString& line : previewLines(w)) {
            p.drawText(QRectF(x, y, w, 20), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += 20;
        }
        if (!picker_->args_.note.isEmpty()) {
            p.setPen(Kx::sub(this));
            p.setFont(Kx::font(13));
            p.drawText(QRectF(20, box.bottom() + 8, width() - 40, noteHeight(width())), Qt::AlignLeft | Qt::TextWordWrap,
                       picker_->args_.note);
        }
    }

private:
    QStringList previewLines(qreal w) const { return ForwardPicker::previewLines(picker_->args_.preview, w); }
    // The 52 is what paintEvent() takes off the width for the text: 20 on each side and 12 after
    // the accent bar. Both must wrap at the same width, or the line count reserved would differ
    // from the one painted. Two lines make a box 64 high, no preview leaves 24.
    int boxHeight(int w) const { return 24 + 20 * int(previewLines(w - 52).size()); }
    int noteHeight(int w) const {
        if (picker_->args_.note.isEmpty()) return 0;
        // The width leaves out the same 20 pixel margins as the painted note. The 2 extra pixels
        // make up for the fraction lost in the cast to int.
        return int(QFontMetricsF(Kx::font(13)).boundingRect(QRectF(0, 0, w - 40, 1000), Qt::TextWordWrap, picker_->args_.note).height()) + 2;
    }
    int heightFor(int w) const {
        const int note = noteHeight(w);
        return 12 + boxHeight(w) + (note > 0 ? 8 + note : 0) + 12;
    }
    ForwardPicker* picker_;
};

// ---- the picker ----

QStringList ForwardPicker::previewLines(const QString& preview, qreal width) {
    QString text = preview;
    // Line breaks become spaces so that a short first paragraph doesn't use up one of the two
    // lines.
    text.replace(u'\n', u' ');
    if (text.isEmpty() || width <= 0) return text.isEmpty() ? QStringList{} : QStringList{text};
    const QFont font = Kx::font(14);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    first.setLineWidth(width);
    layout.endLayout();
    // The length is meaningful only after setLineWidth() has broken the line. With 50 characters
    // and a cut at 30, the other 20 go to the elided second line.
    const int cut = first.textLength();
    if (cut >= text.size()) return {text};
    return {text.left(cut).trimmed(), QFontMetricsF(font).elidedText(text.mid(cut).trimmed(), Qt::ElideRight, width)};
}

// Expects the query already trimmed and in lower case, as refilter() passes it. Each row keeps its
// index in targets, and the order of targets is kept within each group.
std::vector<ForwardPicker::Row> ForwardPicker::rowsFor(const QList<Thread>& targets, const QString& query) {
    std::vector<Row> out;
    if (!query.isEmpty()) {
        // The title in lower case contains the query, or the ID as it is.
        for (int i = 0; i < targets.size(); ++i)
            if (targets[i].title().toLower().contains(query) || targets[i].id().contains(query)) out.push_back(Row{{}, i});
        return out;
    }
    std::vector<Row> recent;
    std::vector<Row> rest;
    for (int i = 0; i < targets.size(); ++i) (targets[i].lastAt() > 0 ? recent : rest).push_back(Row{{}, i});
    // Two more for the headers. Two recent chats and three others make seven rows: header, 2,
    // header, 3.
    out.reserve(recent.size() + rest.size() + 2);
    if (!recent.empty()) out.push_back(Row{L(QStringLiteral("最近聊天")), -1});
    out.insert(out.end(), recent.begin(), recent.end());
    // The second header only separates the two groups. Without recent chats the list is plain,
    // with no header at all.
    if (!rest.empty() && !recent.empty()) out.push_back(Row{L(QStringLiteral("好友和群")), -1});
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

ForwardPicker::ForwardPicker(Args args, QWidget* parent) : QWidget(parent), args_(std::move(args)) {
    setObjectName(QStringLiteral("ForwardPicker"));
    auto* column = new QVBoxLayout(this);
    // A sheet needs the taller top margin for the drag handle, which paintEvent() draws from 8 to
    // 12 pixels down.
    column->setContentsMargins(0, args_.sheet ? 22 : 12, 0, 0);
    column->setSpacing(0);

    auto* head = new QHBoxLayout;
    head->setContentsMargins(20, 0, 12, 8);
    auto* title = new QWidget(this);
    title->setObjectName(QStringLiteral("forwardPickerTitle"));
    title->setFixedHeight(36);
    title->setAccessibleName(args_.title);
    // The title is a bare widget whose text eventFilter() paints, so it can be elided to whatever
    // width the row leaves.
    title->installEventFilter(this);
    head->addWidget(title, 1);
    close_ = new CloseButton(this);
    close_->setToolTip(L(QStringLiteral("关闭")));
    close_->setAccessibleName(L(QStringLiteral("关闭")));
    head->addWidget(close_);
    column->addLayout(head);

    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(20, 0, 20, 10);
    auto* box = new SearchBox(this);
    auto* boxLayout = new QHBoxLayout(box);
    // The left margin keeps the text clear of the magnifier, which SearchBox paints from 11 to 29.
    boxLayout->setContentsMargins(38, 0, 10, 0);
    search_ = new QLineEdit(box);
    search_->setObjectName(QStringLiteral("forwardPickerSearch"));
    search_->setFrame(false);
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    search_->setFont(Kx::font(15));
    search_->setAttribute(Qt::WA_MacShowFocusRect, false);
    search_->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; color: %1; }").arg(Kx::ink(this).name()));
    boxLayout->addWidget(search_);
    boxRow->addWidget(box);
    column->addLayout(boxRow);

    list_ = new List(this);
    column->addWidget(list_, 1);
    panel_ = new Panel(this);
    column->addWidget(panel_);

    auto* sendRow = new QHBoxLayout;
    sendRow->setContentsMargins(20, 0, 20, 16);
    send_ = new QPushButton(args_.action, this);
    send_->setObjectName(QStringLiteral("forwardPickerSend"));
    send_->setFixedHeight(48);
    send_->setCursor(Qt::PointingHandCursor);
    send_->setFont(Kx::font(16, 600));
    send_->setStyleSheet(QStringLiteral("QPushButton { background: #3390EC; color: white; border: none; border-radius: 10px; }"
                                        "QPushButton:disabled { background: rgba(51,144,236,0.4); color: rgba(255,255,255,0.8); }"));
    sendRow->addWidget(send_);
    column->addLayout(sendRow);

    connect(close_, &QAbstractButton::clicked, this, [this] { finish(std::nullopt); });
    connect(send_, &QAbstractButton::clicked, this, [this] {
        if (selected_ >= 0) finish(args_.targets[selected_]);
    });
    connect(search_, &QLineEdit::textChanged, this, [this] { refilter(); });
    // Fills the list for the first time. It uses list_, panel_ and send_, so it has to come after
    // all three are created.
    refilter();
    search_->setFocus(Qt::OtherFocusReason);
}

void ForwardPicker::refilter() {
    // Only rows_ is rebuilt. selected_ is an index into args_.targets, so it stays valid even when
    // the chosen chat has no row under the current query.
    rows_ = rowsFor(args_.targets, search_->text().trimmed().toLower());
    list_->reset();
    // The choice survives filtering: the button and the panel keep naming it.
    send_->setEnabled(selected_ >= 0);
    panel_->refresh();
}

void ForwardPicker::tapRow(int row) {
    if (row < 0 || row >= int(rows_.size()) || rows_[size_t(row)].target < 0) return;
    const int target = rows_[size_t(row)].target;
    const int before = selected_;
    // Tapping the chosen chat again clears the choice, which also disables the send button.
    selected_ = selected_ == target ? -1 : target;
    if (before >= 0 && before != target) list_->animateMark(before, false);
    list_->animateMark(target, selected_ == target);
    send_->setEnabled(selected_ >= 0);
    panel_->refresh();
    list_->update();
}

void ForwardPicker::finish(std::optional<Thread> result) {
    if (finished_) return;
    // Set before the callback runs, so a second click, or a call made from inside the callback,
    // finds the picker finished and the answer is given once.
    finished_ = true;
    if (done_) done_(std::move(result));
}

QStringList ForwardPicker::rowTexts() const {
    QStringList out;
    // Headers carry a leading # to tell them from chat titles.
    for (const Row& r : rows_) out << (r.target < 0 ? u'#' + r.header : args_.targets[r.target].title());
    return out;
}

QRect ForwardPicker::rowRect(int row) const { return list_->rectOf(row); }

QWidget* ForwardPicker::list() const { return list_; }

std::optional<Thread> ForwardPicker::selected() const {
    if (selected_ < 0) return std::nullopt;
    return args_.targets[selected_];
}

QString ForwardPicker::panelLine() const {
    if (selected_ < 0) return L(QStringLiteral("选择要发到的聊天"));
    return L(QStringLiteral("发到「%s」"), args_.targets[selected_].title());
}

bool ForwardPicker::emptyShown() const { return rows_.empty(); }

bool ForwardPicker::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Paint && o->objectName() == u"forwardPickerTitle") {
        auto* w = static_cast<QWidget*>(o);
        QPainter p(w);
        const QFont f = Kx::font(19, 700);
        p.setFont(f);
        p.setPen(Kx::ink(this));
        p.drawText(w->rect(), Qt::AlignLeft | Qt::AlignVCenter, QFontMetricsF(f).elidedText(args_.title, Qt::ElideRight, w->width()));
        // Returning true stops the event here, so the title widget's own paint handler doesn't
        // run.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void ForwardPicker::paintEvent(QPaintEvent*) {
    if (!args_.sheet) return;
    // The sheet's drag handle.
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    QColor c = Kx::sub(this);
    c.setAlphaF(0.4);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(width() / 2.0 - 18, 8, 36, 4), 2, 2);
}

// ---- the dialog or sheet around it ----

namespace {
// Answers with an index into the targets, or with an invalid QVariant when the picker closes
// without a choice.
class PickerOverlay : public KxOverlay {
public:
    PickerOverlay(QWidget* window, KxAnswer* answer, ForwardAsk ask, bool sheet)
        : KxOverlay(window, answer, QColor::fromRgba(KxRgb::heavyBarrier), true), sheet_(sheet) {
        setObjectName(QStringLiteral("forwardPickerOverlay"));
        card_ = new KxCardSurface(18, this);
        auto* fill = new QVBoxLayout(card_);
        // The sheet's card reaches 18 pixels below the window, so the same margin keeps the send
        // button in the visible part.
        fill->setContentsMargins(0, 0, 0, sheet ? 18 : 0);
        const QList<Thread> targets = ask.targets;
        picker_ = new ForwardPicker(
            ForwardPicker::Args{ask.targets, ask.title, ask.preview, ask.note, ask.action, sheet}, card_);
        fill->addWidget(picker_);
        picker_->setOnDone([this, targets](std::optional<Thread> t) {
            int at = -1;
            if (t)
                for (int i = 0; i < targets.size(); ++i)
                    if (targets[i].id() == t->id() && targets[i].isGroup() == t->isGroup()) at = i;
            finish(at >= 0 ? QVariant(at) : QVariant());
        });
    }
    QRect cardRect() const override { return card_->geometry(); }
    void open() { showOver(); }
    ForwardPicker* picker() const { return picker_; }

protected:
    void placeCard() override {
        if (!sheet_) {
            // 84% of the window, kept between 360 and 720, then cut to the window's height: a
            // window 1000 high gives 720, one 500 high gives 420, and one 300 high gives 300,
            // since the lower bound of 360 would not fit.
            const int h = std::clamp(int(height() * 0.84), 360, 720);
            card_->setGeometry((width() - kDialogWidth) / 2, (height() - std::min(h, height())) / 2, kDialogWidth, std::min(h, height()));
        } else {
            // The sheet's lower corners lie below the window's edge: only the top ones are round.
            const int h = int(height() * 0.92);
            card_->setGeometry(0, height() - h, width(), h + 18);
        }
    }

private:
    bool sheet_;
    KxCardSurface* card_;
    ForwardPicker* picker_;
};
} // namespace

QCoro::Task<std::optional<Thread>> showForwardPicker(QWidget* context, ForwardAsk ask) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return std::nullopt;
    // Copied before ask is moved into the overlay, since the index that comes back is looked up
    // here.
    const QList<Thread> targets = ask.targets;
    KxAnswer answer;
    // The overlay gets a pointer to answer, which lives in this coroutine's frame and stays there
    // while the wait is suspended. Dialog or sheet is settled by the width at this moment; later
    // resizes only place the card again.
    auto* overlay = new PickerOverlay(window, &answer, std::move(ask), window->width() < kWideFrom);
    overlay->open();
    const QVariant v = co_await answer.wait();
    if (!v.isValid()) co_return std::nullopt;
    const int at = v.toInt();
    if (at < 0 || at >= targets.size()) co_return std::nullopt;
    co_return targets[at];
}

} // namespace qz
