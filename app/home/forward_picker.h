#pragma once
// The one-chat target picker of forwarding and sharing: a title with a close button, a search
// field, the candidates (recent chats, then friends and groups never chatted with) painted row by
// row as they scroll into view, and a panel naming the chosen chat above the send button. It owns
// no chat data; it answers the chosen target, or none when it was closed.

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "chat/thread.h"

class QLineEdit;
class QAbstractButton;
class QPushButton;
class QScrollBar;

namespace qz {

struct ForwardAsk;

class ForwardPicker : public QWidget {
    Q_OBJECT
public:
    struct Args {
        QList<Thread> targets;   // most recent activity first; Thread::lastAt the activity (0: none)
        QString title;
        QString preview;
        QString note;
        QString action;
        bool sheet = false;      // shown in a bottom sheet (a drag handle on top)
    };
    explicit ForwardPicker(Args args, QWidget* parent = nullptr);

    // Called once with the chosen target (send) or none (close).
    void setOnDone(std::function<void(std::optional<Thread>)> done) { done_ = std::move(done); }

    // One shown row: a section header's text, or a target.
    struct Row {
        QString header;
        int target = -1;   // index into the targets
    };
    // The rows for a query (trimmed and lower-cased by the caller), as the list shows them.
    static std::vector<Row> rowsFor(const QList<Thread>& targets, const QString& query);
    // The preview in at most two lines of the given width in the preview font, broken between
    // words (inside a word only when it is wider than a line); the second ends in an ellipsis
    // when the text goes on.
    static QStringList previewLines(const QString& preview, qreal width);

    // What the view shows now (tests, benchmarks).
    QLineEdit* searchField() const { return search_; }
    QAbstractButton* closeButton() const { return close_; }
    QPushButton* sendButton() const { return send_; }
    QWidget* list() const;
    const std::vector<Row>& rows() const { return rows_; }
    // The texts of the rows: a header's text, a target's title.
    QStringList rowTexts() const;
    // The list's rectangle of a shown row (in the list's coordinates), empty when off screen.
    QRect rowRect(int row) const;
    std::optional<Thread> selected() const;
    // The panel's first line: "选择要发到的聊天" or "发到「%s」".
    QString panelLine() const;
    bool emptyShown() const;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    class List;
    class Panel;
    void refilter();
    void tapRow(int row);
    void finish(std::optional<Thread> result);

    Args args_;
    QLineEdit* search_ = nullptr;
    QAbstractButton* close_ = nullptr;
    List* list_ = nullptr;
    Panel* panel_ = nullptr;
    QPushButton* send_ = nullptr;
    std::vector<Row> rows_;
    int selected_ = -1;   // index into the targets
    bool finished_ = false;
    std::function<void(std::optional<Thread>)> done_;
};

// Shows the picker over the context's window: a dialog 460 wide on windows at least 600 wide, a
// bottom sheet of 0.92 of the height on narrower ones. The chosen target, or none.
QCoro::Task<std::optional<Thread>> showForwardPicker(QWidget* context, ForwardAsk ask);

} // namespace qz
