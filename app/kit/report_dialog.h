#pragma once
// Reporting a group message, a channel post, a moment or a comment: the one dialog that composes
// the report text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QLabel;
class QPlainTextEdit;

namespace qz {

// The content of the report dialog: the reasons as chips and the note field. Shown with open().
class ReportDialog : public QWidget {
    Q_OBJECT
public:
    static constexpr int kNoteMax = 300;

    explicit ReportDialog(QString title, QWidget* parent = nullptr);

    // The five reasons, in display order, as their source texts.
    static const QStringList& reasons();
    // The report text of a reason (empty for none) and a note.
    static QString composeText(const QString& reason, const QString& note);

    QString title() const { return title_; }
    QString reason() const { return reason_; }
    QString reportText() const;
    bool canSubmit() const { return !reportText().isEmpty(); }
    // Selects a reason's chip as a tap would (an unknown reason does nothing).
    void toggleReason(const QString& reason);
    QPlainTextEdit* noteField() const { return note_; }
    QList<QAbstractButton*> chips() const { return chips_; }

    // Shows the dialog over context's window; the report text, or nothing when cancelled.
    static QCoro::Task<std::optional<QString>> open(QWidget* context, QString title);

Q_SIGNALS:
    void changed();

private:
    void limitNote();
    void refresh();

    QString title_;
    QString reason_;
    QList<QAbstractButton*> chips_;
    QPlainTextEdit* note_ = nullptr;
    QLabel* count_ = nullptr;
};

} // namespace qz
