#pragma once
// The one composer text of the signed-in account, shared by every chat: a text document that
// draws each "@" followed by a key of the open group's mention book in the mention colour and
// highlights nothing else. Caret and selection belong to the field that shows it.

#include <QColor>
#include <QTextDocument>

#include "chat/mention_book.h"

namespace qz {

class MentionHighlighter;

class MentionDraft : public QTextDocument {
    Q_OBJECT
public:
    explicit MentionDraft(QObject* parent = nullptr);
    ~MentionDraft() override;

    const MentionBookPtr& book() const { return book_; }
    // Draws the mentions of another book (the open chat's) from now on.
    void setBook(MentionBookPtr book);
    QColor mentionColor() const { return mentionColor_; }
    void setMentionColor(const QColor& color);

    // The text, each paragraph break a "\n" (other characters as they are).
    QString text() const;
    // Replaces the whole text from code (opening a chat, putting a held text back): valueChanged
    // reports it as not the user's.
    void setText(const QString& text);
    // Whether the change being reported now came from setText.
    bool settingText() const { return settingText_; }

Q_SIGNALS:
    // After every change of the text (not of its colours); byCode is true for setText.
    void valueChanged(bool byCode);

private:
    void noteChange();

    MentionBookPtr book_;
    QColor mentionColor_;
    MentionHighlighter* highlighter_;
    QString lastText_;
    bool settingText_ = false;
};

} // namespace qz
