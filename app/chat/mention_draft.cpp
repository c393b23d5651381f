/*
 * Colours the mentions in the composer text and reports when the words themselves change. Each
 * edited block goes through the highlighter, which asks the current book for the keys that could
 * follow its "@" signs and colours the ranges found. A new book or colour redraws the whole
 * document, while text changes pass through noteChange, which compares them with the last text it
 * reported.
 */
#include "mention_draft.h"

#include <QSyntaxHighlighter>

#include "server/message_text.h"

namespace qz {

class MentionHighlighter : public QSyntaxHighlighter {
public:
    MentionHighlighter(MentionDraft* draft) : QSyntaxHighlighter(draft), draft_(draft) {}

protected:
    void highlightBlock(const QString& text) override {
        // The base class drops a block's old formats before this call, so returning early also
        // removes colours that no longer apply.
        if (!text.contains(u'@')) return;
        QStringList keys;
        for (const MentionEntry& e : draft_->book()->near(text)) keys << e.key;
        if (keys.isEmpty()) return;
        QTextCharFormat f;
        f.setForeground(draft_->mentionColor());
        for (const TextRange& r : mentionRanges(text, keys)) setFormat(r.start, r.length(), f);
    }

private:
    MentionDraft* draft_;
};

MentionDraft::MentionDraft(QObject* parent)
    : QTextDocument(parent), book_(MentionBook::empty()), mentionColor_(0xFF3390EC),
      highlighter_(new MentionHighlighter(this)) {
    // Formats applied by the highlighter change no text; only a new text is reported.
    connect(this, &QTextDocument::contentsChanged, this, &MentionDraft::noteChange);
}

MentionDraft::~MentionDraft() = default;

void MentionDraft::setBook(MentionBookPtr book) {
    if (!book) book = MentionBook::empty();
    // Compares pointers, not contents: a rebuilt book with equal entries still redraws.
    if (book == book_) return;
    book_ = std::move(book);
    if (text().contains(u'@')) highlighter_->rehighlight();
}

void MentionDraft::setMentionColor(const QColor& color) {
    if (color == mentionColor_) return;
    mentionColor_ = color;
    if (text().contains(u'@')) highlighter_->rehighlight();
}

QString MentionDraft::text() const {
    QString t = toRawText();
    t.replace(QChar::ParagraphSeparator, u'\n');
    return t;
}

void MentionDraft::setText(const QString& text) {
    if (text == this->text()) return;
    settingText_ = true;
    // contentsChanged fires inside this call, so the flag must be up before it and down only
    // after.
    setPlainText(text);
    settingText_ = false;
}

void MentionDraft::noteChange() {
    const QString now = text();
    if (now == lastText_) return;
    lastText_ = now;
    Q_EMIT valueChanged(settingText_);
}

} // namespace qz
