#pragma once
// The pieces of the conversation view: its header and bottom bars and the composer area. Each is
// refreshed from the view's inputs on every build and reports taps through the inputs' callbacks.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "chat_glyphs.h"
#include "conversation.h"
#include "emoji_panel.h"
#include "kit/kx_style_dialogs.h"
#include "conversation/timeline_bars.h"

class QStackedLayout;

namespace qz {

class AutoDeleteBadge;
class KxAvatar;
class MicWaves;
class RecordingBanner;

namespace conversation_detail {

using Colour = std::function<QColor(const QWidget*)>;

// A round-hovered icon button that never takes the keyboard focus (the composer keeps it).
class IconButton : public KxHoverButton {
    Q_OBJECT
public:
    IconButton(ChatGlyph glyph, int box, qreal glyphPx, Colour color, QWidget* parent = nullptr);
    void setGlyph(ChatGlyph glyph);
    ChatGlyph glyph() const { return glyph_; }
    // A filled disc behind the glyph (the send button), none for a plain icon.
    void setDisc(std::optional<QColor> color, qreal diameter);
    void setGlyphColor(Colour color);
    QSize sizeHint() const override { return {box_, box_}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChatGlyph glyph_;
    int box_;
    qreal glyphPx_;
    Colour color_;
    std::optional<QColor> disc_;
    qreal discDiameter_ = 0;
};

// The back button with the unread count of the other chats.
class BackArea : public KxHoverButton {
    Q_OBJECT
public:
    explicit BackArea(QWidget* parent = nullptr);
    void setCount(int count);
    QString badge() const { return Conversation::badgeText(count_); }
    QSize sizeHint() const override { return {56, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int count_ = 0;
};

// The chat's avatar (or the saved-messages and announcements discs) with the auto-delete badge.
class HeaderAvatar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderAvatar(QWidget* parent = nullptr);
    void apply(const ConversationInputs& in);
    KxAvatar* avatar() const { return avatar_; }
    // "saved", "announce" or "avatar".
    QString kind() const { return kind_; }
    std::function<void()> onTap;
    std::function<void()> onBadge;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString kind_;
    QString key_;
    KxAvatar* avatar_ = nullptr;
    AutoDeleteBadge* badge_ = nullptr;
    int badgeDays_ = 0;
};

// The connection state under the title; a tap retries while it shows a failure.
class LinkLine : public QWidget {
    Q_OBJECT
public:
    explicit LinkLine(QWidget* parent = nullptr);
    void apply(const QString& text, bool failed, std::function<void()> onRetry);
    QString text() const { return text_; }
    QSize sizeHint() const override { return {120, 17}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString text_;
    bool failed_ = false;
    std::function<void()> onRetry_;
};

// One line of text cut with an ellipsis (title and subtitle), emoji in the emoji font.
class LineLabel : public QWidget {
    Q_OBJECT
public:
    LineLabel(qreal px, int weight, QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const { return text_; }
    void setWeight(int weight);
    void setColor(Colour color);
    void setCentred(bool centred) { centred_ = centred; }
    // A small glyph drawn 4 px after the text.
    void setMark(std::optional<ChatGlyph> glyph, Colour color);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString text_;
    qreal px_;
    int weight_;
    Colour color_;
    std::optional<ChatGlyph> mark_;
    Colour markColor_;
    bool centred_ = false;
};

class HeaderBar : public QWidget {
    Q_OBJECT
public:
    explicit HeaderBar(Conversation* view);
    void apply(const ConversationInputs& in);
    // "link", "typing" or "subtitle".
    QString lineKind() const { return lineKind_; }
    BackArea* back() const { return back_; }
    HeaderAvatar* avatar() const { return avatar_; }
    LineLabel* title() const { return title_; }
    LineLabel* subtitle() const { return subtitle_; }
    LinkLine* linkLine() const { return link_; }
    TypingLine* typing() const { return typing_; }
    IconButton* more() const { return more_; }

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Conversation* view_;
    QWidget* backSpacer_;
    BackArea* back_;
    HeaderAvatar* avatar_;
    QWidget* titleBlock_;
    LineLabel* title_;
    QStackedLayout* second_;
    LinkLine* link_;
    TypingLine* typing_;
    LineLabel* subtitle_;
    IconButton* more_;
    QString lineKind_;
};

class SelectionHeader : public QWidget {
    Q_OBJECT
public:
    explicit SelectionHeader(Conversation* view);
    void apply(const ConversationInputs& in);
    QString text() const;

private:
    Conversation* view_;
    LineLabel* label_;
};

// The bar in place of the composer: read-only chats and selection mode.
class BottomBar : public QWidget {
    Q_OBJECT
public:
    explicit BottomBar(Conversation* view);
    void showReadOnly(const ConversationInputs& in);
    void showSelection(const ConversationInputs& in);
    QString label() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Conversation* view_;
    bool readOnly_ = false;
    LineLabel* label_;
    IconButton* delete_;
    IconButton* forward_;
};

// The edit and reply strips above the composer.
class Strip : public QWidget {
    Q_OBJECT
public:
    Strip(bool edit, QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& text);
    QString title() const { return title_; }
    QString text() const { return text_; }
    IconButton* close() const { return close_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    bool edit_;
    QString title_;
    QString text_;
    IconButton* close_;
};

// The input row's place for the recorded clip waiting to be sent: the voice draft bar, made anew
// when the clip's length changes and following the player otherwise.
class VoiceDraftSlot : public QWidget {
    Q_OBJECT
public:
    explicit VoiceDraftSlot(QWidget* parent = nullptr);
    void apply(const ConversationInputs& in);
    VoiceDraftBar* bar() const { return bar_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    int seconds_ = -1;
    QPointer<VoiceDraftBar> bar_;
    std::function<void()> onDiscard_, onPlay_, onSend_;
};

class ComposerArea : public QWidget {
    Q_OBJECT
public:
    explicit ComposerArea(Conversation* view);
    void apply(const ConversationInputs& in);
    // Refreshes what depends on the draft and the focus (the action button).
    void refreshAction();

    ComposerField* field() const { return field_; }
    EmojiPanel* emojiPanel() const { return emoji_; }
    Strip* editStrip() const { return editStrip_; }
    Strip* replyStrip() const { return replyStrip_; }
    QWidget* inputRow() const { return inputRow_; }
    IconButton* attach() const { return attach_; }
    IconButton* emojiButton() const { return emojiButton_; }
    IconButton* sendButton() const { return send_; }
    QWidget* micButton() const { return mic_; }
    QString inputRowKind() const { return rowKind_; }
    bool sendShown() const;
    int emojiHeight() const { return emojiHeight_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;

private:
    void setEmojiOpen(bool open, bool present);
    void placeEmoji(double t);
    // The banner and the rings exist only while a clip is recorded, so each recording counts from 0.
    void setRecording(bool recording);

    Conversation* view_;
    Strip* editStrip_;
    Strip* replyStrip_;
    QWidget* emojiArea_;
    QPointer<EmojiPanel> emoji_;
    KxTween* emojiTween_;
    int emojiHeight_ = 0;
    bool emojiWanted_ = false;
    QWidget* divider_;
    QWidget* inputRow_;
    QStackedLayout* rows_;
    VoiceDraftSlot* voice_;
    LineLabel* blockNote_;
    QWidget* notFriendRow_;
    LineLabel* notFriendText_;
    KxTextButton* addFriend_;
    QWidget* composerRow_;
    IconButton* attach_;
    ComposerField* field_;
    QPointer<RecordingBanner> recordingBanner_;
    QPointer<MicWaves> micWaves_;
    IconButton* emojiButton_;
    QWidget* actionBox_;
    IconButton* send_;
    QWidget* mic_;
    IconButton* micIcon_;
    QString rowKind_;
};

} // namespace conversation_detail

} // namespace qz
