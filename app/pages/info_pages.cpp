/*
 * Builds the page on which a chat's auto-delete period is chosen and, where the opener supplies a
 * callback for it, its history cleared. The page starts from the arguments' period and paints one
 * row for each period on offer. A tap moves the mark at once, then awaits the opener's callback
 * and moves the mark back if that answers false. Clearing runs the other way round: it asks for
 * confirmation first and reports success only after its callback has answered true. Each action
 * has its own flag against overlapping runs, and both check that the page still exists after each
 * wait.
 */
#include "info_pages.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "accountviews/auth_parts.h"
#include "accountviews/terms_parts.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/detached_task.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

namespace {

QColor periodSub(const QWidget* w) { return Kx::sub(w); }

// One period: its label and, on the chosen one, a blue check mark.
class PeriodRow : public KxHoverButton {
public:
    // The mark is fixed for the row's lifetime, so moving it means building new rows, which
    // rebuildRows does.
    PeriodRow(const QString& label, bool marked, QWidget* parent) : KxHoverButton(parent), marked_(marked) {
        setText(label);
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
    }
    bool marked() const { return marked_; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A disabled row, as shown to someone who may not edit, gets no hover colour and so does
        // not look tappable.
        if (isEnabled() && underMouse()) p.fillRect(rect(), Kx::hover(this));
        p.setFont(Kx::font(16));
        p.setPen(Kx::ink(this));
        // The 48 kept free on the right holds the 22 wide tick, its 16 margin and a gap of 10.
        p.drawText(rect().adjusted(16, 0, -48, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (marked_) kxPaintGlyph(p, KxGlyph::Tick, QRectF(width() - 16 - 22, (height() - 22) / 2.0, 22, 22), Kx::accent());
    }

private:
    bool marked_;
};

// The red "全部清理" row.
class ClearRow : public KxHoverButton {
public:
    explicit ClearRow(QWidget* parent) : KxHoverButton(parent) {
        setText(L(QStringLiteral("全部清理")));
        setFixedHeight(48);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        if (underMouse()) p.fillRect(rect(), Kx::hover(this));
        p.setFont(Kx::font(16));
        p.setPen(Kx::danger());
        p.drawText(rect().adjusted(16, 0, -16, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

} // namespace

// offered(7) gives 0, 1, 7, 15, 30 and offered(15) gives 0, 1, 15, 30. A value outside these is
// not added, so no row is marked for it.
QList<int> AutoDeletePage::offered(int days) {
    QList<int> out{0, 1};
    if (days == 7) out << 7;
    out << 15 << 30;
    return out;
}

// Knows just the values that offered can return; others get an empty string. A new period has to
// be added in both places.
QString AutoDeletePage::labelOf(int days) {
    switch (days) {
    case 0: return L(QStringLiteral("关闭"), LSense::off);
    case 1: return L(QStringLiteral("1 天"));
    case 7: return L(QStringLiteral("1 周"));
    case 15: return L(QStringLiteral("15 天"));
    case 30: return L(QStringLiteral("30 天"));
    default: return {};
    }
}

// days_ reads the member args_, not the parameter, which has been moved from. This relies on args_
// being declared before days_ in the class.
AutoDeletePage::AutoDeletePage(AutoDeleteArgs args, QWidget* parent) : QWidget(parent), args_(std::move(args)), days_(args_.days) {
    setObjectName(QStringLiteral("AutoDeletePage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* bar = new PageTopBar(L(QStringLiteral("自动清理聊天记录")), this);
    connect(bar, &PageTopBar::back, this, [this] { closeRoute(this, Value()); });
    outer->addWidget(bar);
    const PageColumn column = addPageColumn(this, 0, QMargins(0, 8, 0, 16));
    // The opener's own note comes first, and the two standard texts differ by whether the viewer
    // may change the period.
    const QString hint = !args_.note.isEmpty() ? args_.note
                         : args_.editable      ? L(QStringLiteral("到期后，消息和小提示都会清掉"))
                                               : L(QStringLiteral("自动清理由群主或管理员设置，到期后消息和小提示都会清掉"));
    auto* note = new ToneLabel(hint, 13, 400, periodSub, Qt::AlignLeft, 0, column.box);
    note->setObjectName(QStringLiteral("AutoDeleteHint"));
    note->setWordWrap(true);
    note->setContentsMargins(16, 4, 16, 8);
    column.col->addWidget(note);
    // The period rows get a layout of their own so that rebuildRows can empty it without touching
    // the hint above or the clearing part below.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(0);
    column.col->addLayout(rows_);
    if (args_.onClear) {
        auto* band = new QWidget(column.box);
        band->setFixedHeight(8);
        band->setAutoFillBackground(true);
        QPalette pal = band->palette();
        pal.setColor(QPalette::Window, QColor::fromRgba(Kx::darkOf(this) ? 0xFF0E1621 : 0xFFF4F4F5));
        band->setPalette(pal);
        column.col->addWidget(band);
        if (args_.editable) {
            auto* clearRow = new ClearRow(column.box);
            clearRow->setObjectName(QStringLiteral("AutoDeleteClear"));
            connect(clearRow, &QAbstractButton::clicked, this, [this] { detachTask(clear()); });
            column.col->addWidget(clearRow);
        }
    }
    column.col->addStretch(1);
    rebuildRows();
    if (args_.follow) args_.follow(this, [this] { closeRoute(this, Value()); });
}

void AutoDeletePage::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Kx::surface(this)); }

void AutoDeletePage::rebuildRows() {
    // takeAt hands over the layout item but not its widget, so both have to be disposed of here.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The rebuild can run inside the click of one of these very rows, so they must not be
            // deleted on the spot. Hiding them keeps old and new rows from showing together until
            // the event loop deletes them.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int d : offered(days_)) {
        auto* row = new PeriodRow(labelOf(d), d == days_, this);
        row->setObjectName(QStringLiteral("AutoDelete%1").arg(d));
        row->setProperty("marked", d == days_);
        row->setEnabled(args_.editable);
        connect(row, &QAbstractButton::clicked, this, [this, d] { detachTask(pick(d)); });
        rows_->addWidget(row);
    }
}

QCoro::Task<void> AutoDeletePage::pick(int days) {
    // One pick at a time: a second tap while the first is being applied would race it.
    if (!args_.editable || days == days_ || picking_ || !args_.onPick) co_return;
    QPointer<AutoDeletePage> self(this);
    // Kept for a refusal. Going from 7 to 15 moves the mark and drops the one-week row at once,
    // and restoring 7 brings both back.
    const int before = days_;
    picking_ = true;
    days_ = days;
    rebuildRows();
    // A copy in the coroutine's frame, since the page and its args_ may be destroyed while the
    // callback is still running.
    const auto apply = args_.onPick;
    const bool took = co_await apply(days);
    if (!self) co_return;
    picking_ = false;
    if (!took) {
        // The refusal has been told by the callback; the mark goes back to what still holds.
        days_ = before;
        rebuildRows();
    }
}

QCoro::Task<void> AutoDeletePage::clear() {
    if (!args_.onClear || clearing_) co_return;
    QPointer<AutoDeletePage> self(this);
    // Set before the confirmation opens, so a second tap cannot bring up another one. Each way out
    // that leaves the page alive has to reset it, or clearing would stay blocked.
    clearing_ = true;
    const QString body = L(QStringLiteral("这个群在你这边的聊天记录会被清掉。"));
    const QString title = L(QStringLiteral("清空聊天记录"));
    const bool sure = co_await confirmTwice(this, body, title);
    if (!self) co_return;
    if (!sure) {
        clearing_ = false;
        co_return;
    }
    const auto run = args_.onClear;
    const bool cleared = co_await run();
    if (!self) co_return;
    clearing_ = false;
    // A false answer is passed over without a message here.
    if (cleared) showCenterToast(this, L(QStringLiteral("已清空聊天记录")));
}

} // namespace qz
