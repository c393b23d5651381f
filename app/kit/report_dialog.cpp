#include "kit/report_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextBlock>
#include <QVBoxLayout>
#include <memory>

#include "base/l10n.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kx_scroll_bar.h"

namespace qz {

namespace {

// The width of the dialog's content, which the chips fill before the dialog is laid out.
constexpr int kChipsWidth = 292;

// The reason chips in rows as wide as the dialog: each chip keeps its whole text, and one that
// does not fit on a row starts the next (the reasons' lengths differ a lot between languages).
// The rows' height is asked as a minimum, not as a height for a width: the note below takes the
// room that is left, as it did with fixed rows, instead of the body growing past its dialog.
class ChipFlow : public QLayout {
public:
    // width: the row width to size for until the layout has a width of its own.
    ChipFlow(QWidget* parent, int gap, int width) : QLayout(parent), gap_(gap), width_(width) { setContentsMargins(0, 0, 0, 0); }
    ~ChipFlow() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.append(item); }
    int count() const override { return int(items_.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < items_.size() ? items_.at(i) : nullptr; }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    QSize minimumSize() const override { return QSize(widest(), place(QRect(0, 0, shownWidth(), 0), false)); }
    QSize sizeHint() const override { return QSize(shownWidth(), minimumSize().height()); }
    void setGeometry(const QRect& r) override {
        QLayout::setGeometry(r);
        const int needed = place(r, true);
        // A new width can need another number of rows: the parent lays out again with them.
        if (needed != laidHeight_) {
            laidHeight_ = needed;
            QMetaObject::invokeMethod(this, [this] { invalidate(); }, Qt::QueuedConnection);
        }
    }

private:
    int widest() const {
        int w = 0;
        for (const QLayoutItem* item : items_) w = std::max(w, item->sizeHint().width());
        return w;
    }
    int shownWidth() const { return std::max(widest(), geometry().width() > 0 ? geometry().width() : width_); }
    int place(const QRect& r, bool apply) const {
        int x = r.x(), y = r.y(), rowHeight = 0;
        for (QLayoutItem* item : items_) {
            const QSize s = item->sizeHint();
            if (x > r.x() && x + s.width() > r.right() + 1) {
                x = r.x();
                y += rowHeight + gap_;
                rowHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), s));
            x += s.width() + gap_;
            rowHeight = std::max(rowHeight, s.height());
        }
        return y + rowHeight - r.y();
    }

    QList<QLayoutItem*> items_;
    int gap_;
    int width_;
    int laidHeight_ = -1;
};

} // namespace

const QStringList& ReportDialog::reasons() {
    static const QStringList list = {QStringLiteral("垃圾广告"), QStringLiteral("色情低俗"), QStringLiteral("诈骗"),
                                     QStringLiteral("辱骂骚扰"), QStringLiteral("其他")};
    return list;
}

QString ReportDialog::composeText(const QString& reason, const QString& note) {
    const QString n = note.trimmed();
    if (reason.isEmpty()) return n;
    if (n.isEmpty()) return reason;
    return reason + QStringLiteral("：") + n;
}

ReportDialog::ReportDialog(QString title, QWidget* parent) : QWidget(parent), title_(std::move(title)) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    kxUseScrollBars(scroll);
    auto* body = new QWidget(scroll);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);

    auto* chipBox = new QWidget(body);
    auto* rows = new ChipFlow(chipBox, 8, kChipsWidth);
    for (const QString& reason : reasons()) {
        auto* chip = new QPushButton(L(reason), chipBox);
        chip->setCheckable(true);
        chip->setCursor(Qt::PointingHandCursor);
        chip->setProperty("reason", reason);
        connect(chip, &QPushButton::clicked, this, [this, reason] { toggleReason(reason); });
        rows->addWidget(chip);
        chips_.append(chip);
    }
    col->addWidget(chipBox);

    note_ = new QPlainTextEdit(body);
    note_->setPlaceholderText(L(QStringLiteral("写下举报原因（选填）")));
    const int line = note_->fontMetrics().lineSpacing();
    note_->setMinimumHeight(line * 2 + 12);
    note_->setMaximumHeight(line * 5 + 12);
    connect(note_, &QPlainTextEdit::textChanged, this, [this] {
        limitNote();
        refresh();
    });
    col->addWidget(note_);
    count_ = new QLabel(body);
    count_->setAlignment(Qt::AlignRight);
    col->addWidget(count_);
    scroll->setWidget(body);
    outer->addWidget(scroll);
    setMinimumWidth(300);
    refresh();
}

void ReportDialog::toggleReason(const QString& reason) {
    if (!reasons().contains(reason)) return;
    reason_ = reason_ == reason ? QString() : reason;
    refresh();
}

QString ReportDialog::reportText() const { return composeText(reason_, note_->toPlainText()); }

void ReportDialog::limitNote() {
    const QString text = note_->toPlainText();
    if (text.size() <= kNoteMax) return;
    // Longer input is refused: the characters past the limit are taken out again, cursor kept.
    QString cut = text.left(kNoteMax);
    if (cut.back().isHighSurrogate()) cut.chop(1);
    QTextCursor c = note_->textCursor();
    const int pos = std::min<int>(c.position(), int(cut.size()));
    const QSignalBlocker block(note_);
    note_->setPlainText(cut);
    c = note_->textCursor();
    c.setPosition(pos);
    note_->setTextCursor(c);
}

void ReportDialog::refresh() {
    const QColor accent = Kx::accent();
    for (QAbstractButton* chip : chips_) {
        const bool on = chip->property("reason").toString() == reason_;
        chip->setChecked(on);
        chip->setStyleSheet(on ? QStringLiteral("QPushButton{background:%1;color:white;border-radius:14px;padding:5px 12px;border:none}")
                                     .arg(accent.name())
                               : QStringLiteral("QPushButton{background:%1;color:%2;border-radius:14px;padding:5px 12px;border:none}")
                                     .arg(Kx::field(this).name(), Kx::ink(this).name()));
    }
    count_->setText(QStringLiteral("%1/%2").arg(note_->toPlainText().size()).arg(kNoteMax));
    emit changed();
}

QCoro::Task<std::optional<QString>> ReportDialog::open(QWidget* context, QString title) {
    if (!context || !context->window()) co_return std::nullopt;
    KxAnswer answer;
    auto* dialog = new KxDialog(context->window(), &answer, title, QColor::fromRgba(KxRgb::dialogBarrier), true);
    QPointer<ReportDialog> content = new ReportDialog(title);
    dialog->addContent(content);
    dialog->addButton(L(QStringLiteral("取消")), QVariant());
    KxTextButton* submit = dialog->addButton(L(QStringLiteral("提交")), QStringLiteral("submit"), true, true);
    // Submit follows the report text; the text is kept here because the card goes with the dialog.
    auto text = std::make_shared<QString>();
    auto follow = [submit, content, text] {
        if (!content) return;
        *text = content->reportText();
        submit->setEnabled(!text->isEmpty());
    };
    QObject::connect(content, &ReportDialog::changed, submit, follow);
    follow();
    dialog->open();
    const QVariant v = co_await answer.wait();
    if (v.toString() != QLatin1String("submit") || text->trimmed().isEmpty()) co_return std::nullopt;
    co_return *text;
}

} // namespace qz
