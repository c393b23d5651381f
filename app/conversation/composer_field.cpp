#include "composer_field.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>
#include <cmath>

#include "chat/mention_draft.h"
#include "kit/kx_scroll_bar.h"
#include "kit/kx_style.h"

namespace qz {

namespace {
constexpr int kMaxLines = 4;
constexpr int kPadY = 8;

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

Qt::KeyboardModifiers newlineHeld(Qt::KeyboardModifiers m) {
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::MetaModifier);
}
} // namespace

bool SendOnEnter::bareNewline(const Value& o, const Value& n) {
    if (n.text.size() != o.text.size() + 1) return false;
    const int s = n.selectionStart;
    if (s - 1 < 0 || s - 1 >= n.text.size() || n.text[s - 1] != u'\n') return false;
    QString without = n.text;
    without.remove(s - 1, 1);
    return without == o.text;
}

SendOnEnter::Value SendOnEnter::formatEditUpdate(const Value& o, const Value& n, Qt::KeyboardModifiers held) const {
    if (newlineHeld(held)) return n;
    if (!bareNewline(o, n)) return n;
    if (!(justHandled && justHandled()) && onSend && context) {
        // Never inside the edit: the send reads the draft as it is once the edit is over. A view
        // closed meanwhile takes its send with it.
        QTimer::singleShot(0, context.data(), [send = onSend] { send(); });
    }
    return o;
}

ComposerField::ComposerField(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName(QStringLiteral("Composer"));
    setFrameShape(QFrame::NoFrame);
    setTabChangesFocus(true);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The kit's bar follows the theme; the platform's stays a light block on a dark composer.
    kxUseScrollBars(this);
    setFont(Kx::font(15));
    setAttribute(Qt::WA_InputMethodEnabled);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; }"));
    document()->setDocumentMargin(kPadY);
}

void ComposerField::setDraft(MentionDraft* draft) {
    if (draft == draft_) return;
    draft_ = draft;
    if (draft) {
        // The draft is made without a widget and has a rich-text layout; a plain editor needs its own.
        if (!qobject_cast<QPlainTextDocumentLayout*>(draft->documentLayout()))
            draft->setDocumentLayout(new QPlainTextDocumentLayout(draft));
        setDocument(draft);
        draft->setDefaultFont(font());
        draft->setDocumentMargin(kPadY);
        connect(draft, &QTextDocument::contentsChanged, this, &ComposerField::fitHeight, Qt::UniqueConnection);
        moveCursor(QTextCursor::End);
    }
    fitHeight();
}

SendOnEnter::Value ComposerField::value() const {
    const QTextCursor c = textCursor();
    return {draft_ ? draft_->text() : toPlainText(), c.selectionStart(), c.selectionEnd()};
}

void ComposerField::replaceSelection(const QString& text) {
    QTextCursor c = textCursor();
    c.insertText(text);
    setTextCursor(c);
}

void ComposerField::setValue(const QString& text, int caret) {
    QTextCursor c(document());
    c.select(QTextCursor::Document);
    c.insertText(text);
    c.setPosition(std::clamp(caret, 0, int(document()->characterCount() - 1)));
    setTextCursor(c);
}

bool ComposerField::event(QEvent* e) {
    // Tab never reaches keyPressEvent of a field that moves the focus with it; the handler picks a
    // mention with it first.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if ((k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) && keyHandler_ && keyHandler_(k)) {
            k->accept();
            return true;
        }
    }
    // The shortcut of Ctrl+V must not run before the handler sees the key.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (isEnter(k->key()) || k->key() == Qt::Key_Escape || k->key() == Qt::Key_Up || k->key() == Qt::Key_Down) {
            k->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(e);
}

void ComposerField::keyPressEvent(QKeyEvent* e) {
    if (keyHandler_ && keyHandler_(e)) {
        e->accept();
        return;
    }
    // While an input method composes, Enter, Escape and the arrows are its own.
    if (composing_ && (isEnter(e->key()) || e->key() == Qt::Key_Escape || e->key() == Qt::Key_Up ||
                       e->key() == Qt::Key_Down || e->key() == Qt::Key_Tab)) {
        e->accept();
        return;
    }
    if (isEnter(e->key())) {
        // What the field does with an Enter the handler left: a newline, never the line separator
        // a plain editor would put for Shift+Enter, and only as the formatter allows.
        insertChecked(QStringLiteral("\n"), e->modifiers());
        e->accept();
        return;
    }
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void ComposerField::inputMethodEvent(QInputMethodEvent* e) {
    composing_ = !e->preeditString().isEmpty();
    if (!e->commitString().isEmpty() && e->replacementLength() == 0 && e->preeditString().isEmpty() &&
        e->commitString() == QStringLiteral("\n")) {
        insertChecked(e->commitString(), QGuiApplication::queryKeyboardModifiers());
        e->accept();
        return;
    }
    QPlainTextEdit::inputMethodEvent(e);
}

void ComposerField::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) {
        insertChecked(source->text(), QGuiApplication::queryKeyboardModifiers());
        return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

void ComposerField::insertChecked(const QString& text, Qt::KeyboardModifiers held) {
    const SendOnEnter::Value before = value();
    SendOnEnter::Value after;
    after.text = before.text;
    after.text.replace(before.selectionStart, before.selectionEnd - before.selectionStart, text);
    after.selectionStart = after.selectionEnd = before.selectionStart + int(text.size());
    const SendOnEnter::Value kept = formatter_.formatEditUpdate(before, after, held);
    if (kept.text == before.text) return;
    replaceSelection(text);
    ensureCursorVisible();
}

void ComposerField::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    Q_EMIT focusChanged(true);
}

void ComposerField::focusOutEvent(QFocusEvent* e) {
    QPlainTextEdit::focusOutEvent(e);
    composing_ = false;
    Q_EMIT focusChanged(false);
}

void ComposerField::paintEvent(QPaintEvent* e) {
    QPalette pal = palette();
    pal.setColor(QPalette::Text, Kx::ink(this));
    pal.setColor(QPalette::PlaceholderText, Kx::sub(this));
    if (pal != palette()) setPalette(pal);
    QPlainTextEdit::paintEvent(e);
}

qreal ComposerField::linesHeight() const {
    // The lines as laid out, not the font's own spacing: a line takes the height of the tallest
    // face it draws with (the CJK and emoji faces stand taller than Latin text).
    qreal h = 0;
    int counted = 0;
    for (QTextBlock b = document()->begin(); b.isValid() && counted < kMaxLines; b = b.next()) {
        const QTextLayout* layout = b.layout();
        const int n = layout ? layout->lineCount() : 0;
        if (n == 0) {
            h += QFontMetricsF(font()).height();
            ++counted;
        }
        for (int i = 0; i < n && counted < kMaxLines; ++i, ++counted) h += layout->lineAt(i).height();
    }
    return std::max(h, QFontMetricsF(font()).height());
}

int ComposerField::chromeHeight() const {
    // Whatever the style puts around the text (the theme's field border and padding), as the
    // viewport was last laid out; a field not laid out yet is fitted again once it is.
    return std::max(0, height() - viewport()->height());
}

void ComposerField::fitHeight() {
    // One pixel more than the lines and margins: the editor counts its last pixel row as not
    // visible and would offer to scroll by a line.
    const int h = int(std::ceil(linesHeight() + 2 * document()->documentMargin())) + 1 + chromeHeight();
    if (h != height()) {
        setFixedHeight(h);
        updateGeometry();
    }
}

void ComposerField::resizeEvent(QResizeEvent* e) {
    QPlainTextEdit::resizeEvent(e);
    // A new width wraps the text anew; the viewport has its final place now.
    fitHeight();
}

void ComposerField::changeEvent(QEvent* e) {
    QPlainTextEdit::changeEvent(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange) fitHeight();
}

void ComposerField::setFormatter(SendOnEnter formatter) {
    formatter_ = std::move(formatter);
    if (!formatter_.context) formatter_.context = this;
}

QSize ComposerField::sizeHint() const { return {200, height()}; }
QSize ComposerField::minimumSizeHint() const {
    return {40, int(std::ceil(QFontMetricsF(font()).height() + 2 * document()->documentMargin())) + 1 + chromeHeight()};
}

} // namespace qz
