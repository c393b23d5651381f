#pragma once
// The open chat: one long-lived view that the home screen feeds a ConversationInputs value on
// every coalesced repaint of the session. It owns no chat data: it shows the inputs and reports
// the user's actions through their callbacks. What it keeps is view state only (the mention
// list's selection and dismissal, the last Enter, focus, the drop hover).
//
// The first setInputs() starts the view; every later one compares the new inputs with the
// previous ones (same chat: focus for a new edit or reply target; another chat: the view's
// state starts over).

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/dust_relay.h"
#include "chat/mention_book.h"
#include "conversation/timeline_inputs.h"
#include "gateway/im_gateway.h"
#include "base/picked_file.h"
#include "server/social_api_records.h"

class QVBoxLayout;
class QLabel;

namespace qz {

class Conversation;
class MentionDraft;
class ComposerField;
class MentionPanel;
class EmojiPanel;
class TypingLine;
class KxTween;
class DropVeil;
class PinBar;

namespace conversation_detail {
class HeaderBar;
class SelectionHeader;
class BottomBar;
class ComposerArea;
} // namespace conversation_detail

// The link through which the home screen reaches the conversation on show (desktop keys).
struct ChatHooks {
    QPointer<Conversation> live;
};

struct ConversationInputs {
    // header
    QString title;
    QString subtitle;
    bool peerOnline = false;
    LinkState link = LinkState::online;
    bool syncing = false;
    std::function<void()> onRetryLink;
    QStringList typingNames;
    bool isGroup = false;
    int otherUnread = 0;
    QString myId;
    QString face;
    bool isSaved = false;
    bool readOnly = false;
    QString channelId;
    bool muted = false;
    std::function<void()> onHeaderAction; // may be empty
    std::function<void()> onJoinPreview;  // may be empty
    int color = -1;
    QList<GroupPin> pins;
    int autoDeleteDays = 0;
    std::function<void()> onOpenAutoDelete;
    bool canModerate = false;

    // the chat and its requests
    QString threadKey;
    int searchAsk = 0;
    QString jumpId;
    int jumpAsk = 0;
    QList<TextMessage> messages;

    // composing
    MentionDraft* draft = nullptr;
    QList<Mention> mentions;
    std::function<void()> onLoadMentionPool; // groups only
    bool sendingMedia = false;
    bool recording = false;
    QString blockNote;
    bool notFriend = false;
    bool blocked = false;
    bool replyOff = false;
    QString replyName;
    QString replyLabel;
    bool emojiOpen = false;
    std::function<QString(qint64)> clock;
    std::function<QString(const QString&)> senderLabel;
    std::function<void()> onSend;
    std::function<void(const TextMessage&)> onRetry;
    std::function<void(const QString&)> onDraftChanged;
    std::function<void()> onTyping;
    std::function<void()> onAddFriend;
    std::function<void()> onOpenInfo;
    std::function<void(const TextMessage&)> onReply;
    std::function<void()> onToggleEmoji;
    std::function<void()> onCloseEmoji;
    std::function<void(const QRect& global)> onChatMenu;
    std::function<void()> onClearReply;
    // The provider answers the attach button's global rectangle, empty when it is not laid out.
    std::function<void(std::function<QRect()>)> onAttach;
    std::function<void(const QList<PickedFile>&)> onFiles; // empty in a channel I don't own
    std::function<void()> onRecordStart;
    std::function<void(std::optional<PickedFile>, std::optional<QString>)> onRecordEnd;
    bool editing = false;
    QString editText;
    std::function<void()> onCancelEdit;
    bool hasVoiceDraft = false;
    int voiceDraftSeconds = 0;
    VoiceState voice;   // the shared player: the draft bar's play state and progress
    std::function<void()> onPlayVoiceDraft;
    std::function<void()> onDiscardVoiceDraft;
    std::function<void()> onSendVoiceDraft;

    // pins (the pin bar under the header): a tap opens the shown pin, its close unpins it
    std::function<void(const GroupPin&)> onUnpin;   // empty where I may not unpin
    std::function<void(const GroupPin&)> onOpenPinned;

    // selection
    QSet<QString> selected;
    std::function<void(const TextMessage&)> onToggleSelect;
    std::function<void()> onClearSelection;
    std::function<void()> onDeleteSelected;
    std::function<void()> onForwardSelected;

    // rows and navigation (the timeline's)
    std::function<void(const QString&)> onOpenMember;
    QStringList unreadMentions;
    std::function<void(const QString&)> onSeeMention;
    bool reactionsAllowed = false;
    QSet<QString> mutedMembers;
    QHash<QString, QString> roles;
    QString lastReaction;
    qint64 lastReactionAt = 0;

    // the home screen
    std::function<void()> onBack; // narrow layout only
    ChatHooks* hooks = nullptr;
    DustRelay* dust = nullptr;     // the session's delete animation plays in this view
    std::function<bool()> onEscape;
    std::function<bool()> onEditLast;
};

class Conversation : public QWidget {
    Q_OBJECT
public:
    explicit Conversation(QWidget* parent = nullptr);
    ~Conversation() override;

    // One build: shows the inputs (the first call starts the view).
    void setInputs(ConversationInputs inputs);
    const ConversationInputs& inputs() const { return in_; }

    // Desktop keys from the home screen while no text field has focus.
    // Closes the in-chat search when it is open.
    bool deskEscape();
    // Types a printable character at the composer's caret and focuses it; false when not used.
    bool deskType(const QString& character);
    // Focuses the composer and pastes: files to onFiles, else the clipboard's text.
    void deskPaste();

    // The timeline area's content (the message list), placed under the mention list.
    void setTimeline(QWidget* timeline);
    QWidget* timeline() const { return timeline_; }
    // The search bar that replaces the header while the in-chat search is open.
    void setSearchBar(QWidget* bar);
    bool searching() const { return searching_; }
    void setSearching(bool open);

    // What the view shows now (tests, the home screen).
    ComposerField* composer() const;
    MentionPanel* mentionPanel() const { return mentionPanel_; }
    EmojiPanel* emojiPanel() const;
    TypingLine* typingLine() const;
    // The mention candidates shown now (empty when the list is hidden).
    const QList<Mention>& visibleMentions() const { return shownMentions_; }
    int mentionIndex() const { return mentionIndex_; }
    bool dropHover() const { return dropHover_; }
    // The header's second line: "link", "typing" or "subtitle".
    QString headerLineKind() const;
    // The text on the back button's badge, "" when none.
    QString unreadBadgeText() const;
    // What the bottom area shows: "composer", "readOnly", "selection" or "none".
    QString bottomKind() const;
    // What the input row shows: "voiceDraft", "blockNote", "notFriend" or "composer".
    QString inputRowKind() const;
    bool sendButtonShown() const;
    bool sendButtonEnabled() const;
    QWidget* findPart(const QString& objectName) const { return findChild<QWidget*>(objectName); }
    // The pin bar (hidden while the chat has no pins).
    PinBar* pinBar() const { return pinBar_; }

    // The composer's key handler; true when the key was used (the field then does nothing).
    bool onComposerKey(QKeyEvent* event);

    // The badge text of an unread count: "" for none, "99+" from 100.
    static QString badgeText(int count);

Q_SIGNALS:
    // The mention list came or went (the timeline hides its floating buttons under it).
    void mentionListShown(bool shown);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class conversation_detail::ComposerArea;

    // life cycle
    void start();
    void updateFrom(const ConversationInputs& old);
    void stop();
    void attachHooks(ChatHooks* hooks);
    void detachHooks(ChatHooks* hooks);
    void attachDust(DustRelay* dust);
    void showVeil();

    // building
    void applyAll();
    void applyPins();
    void placeMentionPanel();
    void applyEmojiFilter();

    // composing
    void onDraft(bool byCode);
    void onCaretMoved();
    void focusComposerSoon();
    void dropKeyboard();
    void insertAtCaret(const QString& text);
    static QCoro::Task<void> pasteDesktop(QPointer<Conversation> self);
    void pickEmoji(const QString& glyph);
    void onComposerFocus(bool in);

    // mentions
    std::optional<MentionToken> currentToken() const;
    void tokenChanged();
    void refreshMentions();
    QList<Mention> computeVisibleMentions() const;
    void moveMention(int delta, int count);
    void pickMention(const Mention& m);
    void dismissMentions();
    const QHash<QString, qint64>& lastSpoke() const;

    ConversationInputs in_;
    bool started_ = false;

    // layout
    QVBoxLayout* column_ = nullptr;
    conversation_detail::HeaderBar* header_ = nullptr;
    conversation_detail::SelectionHeader* selectionHeader_ = nullptr;
    QWidget* headerDivider_ = nullptr;
    PinBar* pinBar_ = nullptr;
    QPointer<QWidget> searchBar_;
    QWidget* timelineArea_ = nullptr;
    QPointer<QWidget> timeline_;
    MentionPanel* mentionPanel_ = nullptr;
    conversation_detail::BottomBar* bottomBar_ = nullptr;
    conversation_detail::ComposerArea* composerArea_ = nullptr;

    // view state
    bool searching_ = false;
    bool dropHover_ = false;
    DropVeil* veil_ = nullptr;
    QPointer<DustRelay> dust_;
    qint64 openedAt_ = 0;
    int mentionIndex_ = 0;
    QString lastToken_;
    int dismissedAt_ = -1;
    qint64 lastEnterAt_ = 0;
    QList<Mention> shownMentions_;
    bool emojiFilterOn_ = false;
    QPointer<MentionDraft> listenedDraft_;

    // who spoke last, per kept message list (a keystroke does not walk the messages again). The
    // list it was read from is held, not just its address: a freed list's block comes back for
    // the next list of the same length, and an address alone then passes for the old speakers.
    mutable QHash<QString, qint64> lastSpoke_;
    mutable QList<TextMessage> lastSpokeOf_;
    mutable bool lastSpokeRead_ = false;
    // A book of the candidates when they are not the draft's book's members.
    mutable MentionBookPtr ownBook_;
};

} // namespace qz
