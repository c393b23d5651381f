#pragma once
// The open chat on the home screen: the conversation view with its timeline, fed from the
// account's HomeCore on every coalesced repaint. Every action (sending, editing, resending,
// typing, mentions) is the session's; the view only calls it.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/mention_book.h"
#include "conversation/conversation.h"

namespace qz {

class HomeCore;
class MentionDraft;
class Thread;
class Timeline;
class TimelineSearchBar;

class OpenChat : public QWidget {
    Q_OBJECT
public:
    explicit OpenChat(HomeCore* session, QWidget* parent = nullptr);
    ~OpenChat() override;

    // Opens the chat of a thread key (marks it active, puts its draft back, loads a group's
    // members for mentions); an unknown key opens nothing.
    bool open(const QString& key);
    // Closes the chat (its draft stays with the thread).
    void close();
    // The open chat's thread key, "" when none.
    QString key() const { return key_; }

    Conversation* view() const { return view_; }
    Timeline* timeline() const { return timeline_; }
    TimelineSearchBar* searchBar() const { return searchBar_; }
    // Opens the in-chat search of the open chat (Ctrl+F).
    void askSearch();
    MentionDraft* draft() const { return draft_; }
    // The book of the open chat (empty for a direct chat).
    MentionBookPtr book() const;
    // How a user is named in the open chat: me by my name (else "我"), a friend by the friend's
    // title, else by the group member's own name, else as the session knows them.
    QString senderLabel(const QString& userID) const;
    // Called when the user leaves the chat (the back button).
    void setOnBack(std::function<void()> onBack) { onBack_ = std::move(onBack); }

    // Builds the view's and the timeline's inputs from the session again.
    void rebuild();

private:
    const Thread* thread() const;
    // The messaging actions of the open chat: selection, delete and forward of the selection,
    // reaction chips and the pin bar (open_chat_actions.cpp).
    void bindActions(ConversationInputs& in, TimelineInputs& ti, const Thread& chat);
    void loadMentionPool();
    // The attach button, dropped and pasted files, the microphone and the voice draft bar.
    void bindMedia(ConversationInputs& in, const Thread& t);
    // The chat's flags and rules by kind, the reply rules, faces (open_chat_bindings.cpp).
    void bindChat(ConversationInputs& in, const Thread& t);
    void bindTimeline(TimelineInputs& ti, const Thread& t);
    // ---- channels (open_chat_channel.cpp): what a channel chat shows and offers
    void channelInputs(const Thread& chat, ConversationInputs& in);
    void channelTimeline(const Thread& chat, TimelineInputs& ti);
    // A right click or long press on a message opens its menu (home_menus.cpp).
    void bindMenus(TimelineInputs& ti, const Thread& chat);
    // The header's menu button (home_menus_chat.cpp).
    void bindChatMenu(ConversationInputs& in, const Thread& chat);

    QPointer<HomeCore> session_;
    Conversation* view_;
    Timeline* timeline_;
    TimelineSearchBar* searchBar_;
    MentionDraft* draft_;
    ChatHooks hooks_;
    QString key_;
    std::function<void()> onBack_;
};

} // namespace qz
