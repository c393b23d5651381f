#pragma once
// The composer's text field: a plain-text editor on the shared draft, one to four lines high.
// Every key goes to the conversation's key handler first. What reaches the text on its own is
// checked by the bare-newline rule: a lone newline typed at the caret (a repeated Enter, an input
// method's commit) is dropped and sends instead, unless the handler has just acted on Enter.

#include <QPlainTextEdit>
#include <QPointer>
#include <functional>

namespace qz {

class MentionDraft;

// The field's one formatter: which edits are kept.
struct SendOnEnter {
    std::function<bool()> justHandled;
    std::function<void()> onSend;
    // What onSend works on: the queued send is dropped once it is gone.
    QPointer<QObject> context;

    // A text and its selection, before or after an edit.
    struct Value {
        QString text;
        int selectionStart = 0;
        int selectionEnd = 0;
    };
    // Whether new differs from old by one "\n" typed right before new's caret and nothing else.
    static bool bareNewline(const Value& oldValue, const Value& newValue);
    // The value to keep; a dropped newline queues onSend (after this edit, while context lives)
    // unless justHandled.
    Value formatEditUpdate(const Value& oldValue, const Value& newValue, Qt::KeyboardModifiers held) const;
};

class ComposerField : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ComposerField(QWidget* parent = nullptr);

    // The draft to show and edit (shared by every chat; not owned).
    void setDraft(MentionDraft* draft);
    MentionDraft* draft() const { return draft_; }
    void setKeyHandler(std::function<bool(QKeyEvent*)> handler) { keyHandler_ = std::move(handler); }
    // A formatter without a context queues its sends on this field.
    void setFormatter(SendOnEnter formatter);

    // An input method is composing (its pre-edit text is not empty).
    bool composing() const { return composing_; }
    // The current text and selection.
    SendOnEnter::Value value() const;
    // Replaces the selection with text and puts a collapsed caret after it.
    void replaceSelection(const QString& text);
    // Sets the whole text with a collapsed caret at `caret`.
    void setValue(const QString& text, int caret);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void focusChanged(bool in);

protected:
    bool event(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void inputMethodEvent(QInputMethodEvent* e) override;
    void insertFromMimeData(const QMimeData* source) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

private:
    // Inserts text at the selection unless the formatter drops it.
    void insertChecked(const QString& text, Qt::KeyboardModifiers held);
    // The height of the shown lines (one to four) as laid out.
    qreal linesHeight() const;
    int chromeHeight() const;
    void fitHeight();

    MentionDraft* draft_ = nullptr;
    std::function<bool(QKeyEvent*)> keyHandler_;
    SendOnEnter formatter_;
    bool composing_ = false;
};

} // namespace qz
