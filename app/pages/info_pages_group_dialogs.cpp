// The group page's dialogs (profile, invite, avatar colour) and its pins page.

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "info_pages_group.h"
#include "info_pages.h"
#include "kit/kx_focus.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

// Height of one candidate row in pixels. Painting, hit testing, keyboard stops and the widget's
// total height are all computed from it, so row 3 covers y 168 to 223 in each of them.
constexpr int kInviteRowHeight = 56;

QLabel* groupFieldLabel(const QString& text) {
    auto* label = new ToneLabel(text, 14, 500, &Kx::sub);
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The invite dialog's candidates, painted: tick box, initial disc, title and user ID a row.
class InviteRows : public QWidget {
public:
    // The widget keeps no list of its own: it asks these callbacks afresh on each paint, click and
    // key stop, so it follows the dialog's search and ticks. They are called without a null check,
    // so the owner has to set all three before the first refresh or paint.
    std::function<QList<Person>()> shown;
    std::function<bool(const QString&)> ticked;
    std::function<void(const QString&)> toggle;

    explicit InviteRows(QWidget* parent) : QWidget(parent) {
        setCursor(Qt::PointingHandCursor);
        // Tab walks the candidates, Enter or Space ticks the one reached; the dialog's scrolled
        // box brings it into view.
        kxPartStops(
            this,
            [this] {
                QList<QRect> rows;
                for (int i = 0; i < shown().size(); ++i) rows << rowRect(i);
                return rows;
            },
            [this](int i) {
                // The list is fetched again and the index checked against it, since a search may
                // have shortened the list after the stops were handed out.
                const QList<Person> list = shown();
                if (i >= 0 && i < list.size()) toggle(list[i].userID);
            },
            [this](int i) {
                for (QWidget* up = parentWidget(); up; up = up->parentWidget())
                    if (auto* area = qobject_cast<QScrollArea*>(up)) {
                        // This widget is the scroll area's content, so its own coordinates are
                        // what ensureVisible expects. Aiming at the row's centre with a vertical
                        // margin of half its height, 28 pixels, brings the whole row into view and
                        // not just its middle.
                        const QRect r = rowRect(i);
                        area->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2);
                        return;
                    }
            });
    }
    void refresh() {
        // The height follows the number of matches, which is what gives the scroll area its range:
        // 5 candidates make 280 pixels. An empty list still gets 1 pixel, so the widget never has
        // zero height.
        setFixedHeight(std::max(1, int(shown().size()) * kInviteRowHeight));
        update();
    }
    QRect rowRect(int i) const { return QRect(0, i * kInviteRowHeight, width(), kInviteRowHeight); }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override {
        const QList<Person> list = shown();
        const int i = int(e->position().y()) / kInviteRowHeight;
        if (e->button() == Qt::LeftButton && i >= 0 && i < list.size()) toggle(list[i].userID);
    }
    void paintEvent(QPaintEvent* e) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QList<Person> list = shown();
        // Only rows touching the exposed area are painted. A rectangle from y 112 to 223 gives
        // rows 2 to 3. With no candidates the upper bound is -1 and the loop does not run.
        const int from = std::max(0, e->rect().top() / kInviteRowHeight);
        const int to = std::min(int(list.size()) - 1, e->rect().bottom() / kInviteRowHeight);
        for (int i = from; i <= to; ++i) {
            const Person& person = list[i];
            const QRect r = rowRect(i);
            const bool on = ticked(person.userID);
            const QRectF box(r.left() + 4, r.center().y() - 10, 20, 20);
            p.setPen(on ? Qt::NoPen : QPen(Kx::sub(this), 1.6));
            p.setBrush(on ? Kx::accent() : Qt::transparent);
            p.drawRoundedRect(box, 4, 4);
            if (on) kxPaintGlyph(p, KxGlyph::Tick, box.adjusted(2, 2, -2, -2), Qt::white);
            const QString title = person.title();
            const QRectF disc(r.left() + 36, r.center().y() - 20, 40, 40);
            p.setPen(Qt::NoPen);
            p.setBrush(Kx::avatarColor(title));
            p.drawEllipse(disc);
            p.setPen(Qt::white);
            p.setFont(Kx::font(16, 600));
            p.drawText(disc, Qt::AlignCenter, Kx::initial(title));
            // The text starts 12 pixels after the disc, which ends at 76, and leaves 8 pixels on
            // the right. Title and user ID share this one rectangle: the title is aligned to its
            // top, the ID to its bottom.
            const QRect text(r.left() + 88, r.top() + 8, r.width() - 96, r.height() - 16);
            p.setPen(Kx::ink(this));
            p.setFont(Kx::font(15, 500));
            p.drawText(text, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(title, Qt::ElideRight, text.width()));
            p.setPen(Kx::sub(this));
            p.setFont(Kx::font(13));
            p.drawText(text, Qt::AlignLeft | Qt::AlignBottom, p.fontMetrics().elidedText(person.userID, Qt::ElideRight, text.width()));
        }
    }
};

// One pinned message: its sender in the accent colour (when known) over its preview.
class GroupPinRow : public KxHoverButton {
public:
    GroupPinRow(const GroupPin& pin, QWidget* parent) : KxHoverButton(parent), pin_(pin) {
        setCursor(Qt::PointingHandCursor);
        // The button's text carries the placeholder when there is no preview. The paint code
        // therefore tests pin_.text, not text(), to tell a real message from the placeholder.
        setText(pin.text.isEmpty() ? L(QStringLiteral("这条置顶没有预览")) : pin.text);
        setProperty("pinID", pin.id);
        // Without a sender the row needs one line only. After the 10 pixel margins a 48 pixel row
        // leaves 28 for the preview; a 64 pixel row leaves 44, of which the sender line takes 20
        // and the preview 24.
        setFixedHeight(pin.name.isEmpty() ? 48 : 64);
    }
    QString sender() const { return pin_.name; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (underMouse()) p.fillRect(rect(), Kx::hover(this));
        QRect area = rect().adjusted(16, 10, -16, -10);
        if (!pin_.name.isEmpty()) {
            p.setFont(Kx::font(13, 600));
            p.setPen(QColor::fromRgba(0xFF3390EC));
            p.drawText(area, Qt::AlignLeft | Qt::AlignTop, p.fontMetrics().elidedText(pin_.name, Qt::ElideRight, area.width()));
            area.setTop(area.top() + 20);
        }
        p.setFont(Kx::font(15));
        p.setPen(pin_.text.isEmpty() ? Kx::sub(this) : Kx::ink(this));
        // Line breaks and runs of spaces in the message collapse to single spaces, so a message of
        // several lines is drawn and elided as one.
        const QString line = text().simplified();
        p.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(line, Qt::ElideRight, area.width()));
    }

private:
    GroupPin pin_;
};

// One colour of the avatar colour dialog: a round dot, ringed under the pointer.
class GroupColorDot : public KxHoverButton {
public:
    GroupColorDot(const QColor& color, QWidget* parent) : KxHoverButton(parent), color_(color) {
        setFixedSize(34, 34);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(underMouse() ? QPen(Kx::ink(this), 2) : Qt::NoPen);
        p.setBrush(color_);
        // The inset turns the 34 pixel button into a 30 pixel dot and leaves room for the 2 pixel
        // hover ring, which is drawn centred on the dot's edge and would otherwise be clipped.
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    QColor color_;
};

} // namespace

// ---- profile dialog

GroupProfileDialog::GroupProfileDialog(QWidget* window, KxAnswer* answer, const QString& name, const QString& intro)
    : KxDialog(window, answer, L(QStringLiteral("群资料")), QColor::fromRgba(KxRgb::dialogBarrier), true) {
    setObjectName(QStringLiteral("GroupProfileDialog"));
    addContent(groupFieldLabel(L(QStringLiteral("群名称"))));
    name_ = new QLineEdit;
    name_->setObjectName(QStringLiteral("GroupNameField"));
    name_->setText(name);
    name_->setPlaceholderText(L(QStringLiteral("填写群名称")));
    styleDialogField(name_);
    addContent(name_);
    auto* gap = new QWidget;
    gap->setFixedHeight(12);
    addContent(gap);
    addContent(groupFieldLabel(L(QStringLiteral("群简介"))));
    intro_ = new QPlainTextEdit;
    intro_->setTabChangesFocus(true); // Tab goes on to the next control
    intro_->setObjectName(QStringLiteral("GroupIntroField"));
    intro_->setPlainText(intro);
    intro_->setPlaceholderText(L(QStringLiteral("写一点群介绍，也可以留空")));
    styleDialogField(intro_);
    const int line = intro_->fontMetrics().lineSpacing();
    // The field is kept between three and five text lines high, with 12 pixels added for its
    // surroundings. At a line spacing of 20 that is 72 to 112 pixels; longer text scrolls inside
    // it.
    intro_->setMinimumHeight(line * 3 + 12);
    intro_->setMaximumHeight(line * 5 + 12);
    addContent(intro_);
    // Cancel answers with an invalid QVariant. Its string form is empty, so the caller's
    // comparison with "save" fails and the edit is dropped.
    addButton(L(QStringLiteral("取消")), QVariant());
    addButton(L(QStringLiteral("保存")), QStringLiteral("save"), false, true);
}

// The name loses its surrounding spaces, while the intro is returned exactly as typed, line breaks
// included. A name of spaces only comes back empty.
GroupProfileEdit GroupProfileDialog::edit() const { return GroupProfileEdit{name_->text().trimmed(), intro_->toPlainText()}; }

QCoro::Task<std::optional<GroupProfileEdit>> showGroupProfileDialog(QWidget* context, QString name, QString intro) {
    if (!context || !context->window()) co_return std::nullopt;
    // The answer lives in this coroutine's frame, which stays alive while suspended, so the
    // pointer given to the dialog remains valid until the wait ends.
    KxAnswer answer;
    auto* dialog = new GroupProfileDialog(context->window(), &answer, name, intro);
    // The fields go with the dialog: what they hold is kept here.
    auto kept = std::make_shared<GroupProfileEdit>(dialog->edit());
    auto keep = [kept, dialog] { *kept = dialog->edit(); };
    // Every keystroke in either field copies both values out. The dialog is the context object of
    // the connections, so they end with it and the lambda cannot run on a deleted dialog. Since
    // the copy starts with the opening values, saving without typing returns those.
    QObject::connect(dialog->nameField(), &QLineEdit::textChanged, dialog, keep);
    QObject::connect(dialog->introField(), &QPlainTextEdit::textChanged, dialog, keep);
    dialog->open();
    dialog->nameField()->setFocus();
    const QVariant v = co_await answer.wait();
    if (v.toString() != QLatin1String("save")) co_return std::nullopt;
    co_return *kept;
}

// ---- invite dialog

InviteDialog::InviteDialog(QWidget* window, KxAnswer* answer, QList<Person> candidates)
    : KxDialog(window, answer, L(QStringLiteral("邀请好友")), QColor::fromRgba(KxRgb::dialogBarrier), true),
      candidates_(std::move(candidates)) {
    setObjectName(QStringLiteral("InviteDialog"));
    search_ = new QLineEdit;
    search_->setObjectName(QStringLiteral("InviteSearch"));
    search_->setPlaceholderText(L(QStringLiteral("搜索")));
    styleDialogField(search_);
    addContent(search_);
    auto* box = new QWidget;
    // The box has a fixed height, so the dialog does not jump as the search shortens the list.
    // Less the 8 pixel top margin, 292 pixels remain: five rows of 56 fit, and a sixth makes the
    // list scroll.
    box->setFixedHeight(300);
    auto* boxCol = new QVBoxLayout(box);
    boxCol->setContentsMargins(0, 8, 0, 0);
    auto* scroll = new QScrollArea(box);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows lie on the dialog's own card: no viewport fill of the style's colour under them.
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new InviteRows(scroll);
    rows->setObjectName(QStringLiteral("InviteRows"));
    // These must be in place before the refresh at the end of the constructor, which makes the
    // rows call shown() to work out their height.
    rows->shown = [this] { return matches(); };
    rows->ticked = [this](const QString& id) { return chosen_.contains(id); };
    rows->toggle = [this](const QString& id) { toggle(id); };
    scroll->setWidget(rows);
    rows->setAutoFillBackground(false);
    boxCol->addWidget(scroll);
    auto* empty = new ToneLabel(L(QStringLiteral("没有找到")), 14, 400, &Kx::sub, Qt::AlignCenter, 0, box);
    empty->setObjectName(QStringLiteral("InviteNone"));
    boxCol->addWidget(empty);
    list_ = rows;
    empty_ = empty;
    addContent(box);
    addButton(L(QStringLiteral("取消")), QVariant());
    inviteButton_ = addButton(L(QStringLiteral("邀请")), QStringLiteral("invite"), false, true);
    // Typing changes what matches() returns, and the rows read that directly, so only the height,
    // the visibility and a repaint have to be brought up to date.
    connect(search_, &QLineEdit::textChanged, this, [this] { refresh(); });
    refresh();
}

// Filters by title or user ID, ignoring case and surrounding spaces in the search, and keeps the
// candidates' order. A blank search returns everyone. It runs again on each call, so row indexes
// are good only until the search text changes.
QList<Person> InviteDialog::matches() const {
    const QString q = search_->text().trimmed().toLower();
    if (q.isEmpty()) return candidates_;
    QList<Person> out;
    for (const Person& p : candidates_)
        if (p.title().toLower().contains(q) || p.userID.toLower().contains(q)) out << p;
    return out;
}

// Ticks are stored by user ID and not by row, so someone ticked stays chosen while a search hides
// them. The list keeps the order of ticking, and unticking removes the ID.
void InviteDialog::toggle(const QString& userID) {
    if (chosen_.contains(userID)) chosen_.removeAll(userID);
    else chosen_ << userID;
    refresh();
}

// Gives the row's place in the coordinates of the rows widget, counted among the current matches.
// Someone filtered out, or not a candidate, gives a null rectangle.
QRect InviteDialog::rowRect(const QString& userID) const {
    const QList<Person> shown = matches();
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].userID == userID) return static_cast<InviteRows*>(list_)->rowRect(i);
    return {};
}

void InviteDialog::refresh() {
    const bool none = matches().isEmpty();
    static_cast<InviteRows*>(list_)->refresh();
    // The rows widget sits in the scroll area's viewport, so its grandparent is the scroll area
    // itself. Hiding that whole area makes room for the "none found" label in the same box.
    list_->parentWidget()->parentWidget()->setVisible(!none);
    empty_->setVisible(none);
    // Inviting depends on the ticks alone and not on the matches: with one person ticked the
    // button stays enabled even when the search finds nobody.
    if (inviteButton_) inviteButton_->setEnabled(!chosen_.isEmpty());
}

QCoro::Task<std::optional<QStringList>> showInviteDialog(QWidget* context, QList<Person> candidates) {
    if (!context || !context->window()) co_return std::nullopt;
    KxAnswer answer;
    auto* dialog = new InviteDialog(context->window(), &answer, std::move(candidates));
    auto kept = std::make_shared<QStringList>();
    // The choice is read when the invite button closes the dialog, before its rows go.
    for (KxTextButton* b : dialog->buttons())
        QObject::connect(b, &QAbstractButton::pressed, dialog, [kept, dialog] { *kept = dialog->chosen(); });
    dialog->open();
    dialog->searchField()->setFocus();
    const QVariant v = co_await answer.wait();
    if (v.toString() != QLatin1String("invite")) co_return std::nullopt;
    co_return *kept;
}

// ---- avatar colours

QCoro::Task<std::optional<int>> showGroupColorDialog(QWidget* context) {
    if (!context || !context->window()) co_return std::nullopt;
    KxAnswer answer;
    auto* dialog = new KxDialog(context->window(), &answer, L(QStringLiteral("头像背景")), QColor::fromRgba(KxRgb::dialogBarrier), true);
    dialog->setObjectName(QStringLiteral("GroupColorDialog"));
    auto* dots = new QWidget;
    auto* row = new QHBoxLayout(dots);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(6);
    // One dot for each index from 0 to 6. The index, not the colour, is the dialog's result.
    for (int i = 0; i < 7; ++i) {
        auto* dot = new GroupColorDot(*groupChosenColor(i), dots);
        dot->setObjectName(QStringLiteral("GroupColor%1").arg(i));
        QObject::connect(dot, &QAbstractButton::clicked, dialog, [dialog, i] { dialog->finish(i); });
        row->addWidget(dot);
    }
    row->addStretch(1);
    dialog->addContent(dots);
    dialog->open();
    const QVariant v = co_await answer.wait();
    // A dismissed dialog leaves an invalid variant. Testing validity, and not the number, keeps
    // index 0 apart from a cancel: picking the first dot yields a valid 0.
    if (!v.isValid() || !v.canConvert<int>()) co_return std::nullopt;
    co_return v.toInt();
}

// ---- pins page

GroupPinsPage::GroupPinsPage(QList<GroupPin> pins, std::function<void(QString)> open, QWidget* parent)
    : QWidget(parent), pins_(std::move(pins)), open_(std::move(open)) {
    setObjectName(QStringLiteral("GroupPinsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("置顶消息")), this);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    outer->addWidget(bar);
    if (pins_.isEmpty()) {
        auto* none = new ToneLabel(L(QStringLiteral("还没有置顶消息")), 15, 400, &Kx::sub, Qt::AlignCenter, 0, this);
        none->setObjectName(QStringLiteral("GroupPinsNone"));
        outer->addWidget(none, 1);
        // With no pins the centred label takes all the remaining height, and the scrolling column
        // is not built.
        return;
    }
    const PageColumn column = addPageColumn(this, 0, QMargins(0, 0, 0, 16));
    for (int i = 0; i < pins_.size(); ++i) {
        // Dividers go between rows only, so three pins get two lines and a single pin gets none.
        if (i > 0) {
            auto* line = new QWidget;
            line->setFixedHeight(1);
            line->setAutoFillBackground(true);
            QPalette pal = line->palette();
            pal.setColor(QPalette::Window, Kx::line(this));
            line->setPalette(pal);
            column.col->addWidget(line);
        }
        auto* row = new GroupPinRow(pins_[i], nullptr);
        row->setObjectName(QStringLiteral("GroupPin"));
        // The ID is copied into the handler, so a click does not reach back into the pin list. The
        // page itself does not close on a click; what happens next is up to the callback.
        const QString id = pins_[i].id;
        connect(row, &QAbstractButton::clicked, this, [this, id] {
            if (open_) open_(id);
        });
        column.col->addWidget(row);
    }
    column.col->addStretch(1);
}

void GroupPinsPage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

} // namespace qz
