#pragma once
// The signed-in account's UI-free core: its services, its chat model and contacts, and every
// action of the home screen that needs no widget. One HomeSession lives from sign-in to sign-out
// or an account switch; the home page owns it and shows it through the small HomeView interface.
//
// Every change of the model goes through setState: the session emits changed() once per turn of
// the event loop however many changes ran, and writes the chats box at most once in that turn.
// Asynchronous steps check after each wait that the session still exists and is still shown.
//
// The class spans several files by topic (home_session_<topic>.cpp); each section below names
// its file. Add members to the section of their topic.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QRect>
#include <any>
#include <coroutine>
#include <deque>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "chat/call_signal.h"
#include "chat/channel_state.h"
#include "chat/chat_model.h"
#include "chat/dust_relay.h"
#include "chat/group_pages.h"
#include "chat/home_prefs.h"
#include "chat/home_rows.h"
#include "chat/home_view.h"
#include "chat/menu_entry.h"
#include "chat/mention_book.h"
#include "chat/page_choice.h"
#include "chat/settings_pages.h"
#include "chat/text_send.h"
#include "gateway/im_gateway.h"
#include "server/account_guard.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/social_api.h"

namespace qz {

class AlertCenter;
class CallSession;
class MomentsHub;
struct MomentShare;
class VoicePlayback;
class PresenceTracker;
class HomeStore;
class GroupMentions;
class AlertPrefs;
// domain forward declarations: history
class HomeHistory;

// domain forward declarations: inbound

// domain forward declarations: sending

// domain forward declarations: actions
class ConversationBindings;

// domain forward declarations: channels

// domain forward declarations: groups

// domain forward declarations: people

// domain forward declarations: nav
class Navigation;
class HomeSettings;
class ChatListRows;
class ChatMenus;
class SidePages;

class Timer;
class MentionDraft;
struct InviteLink;
class GroupCard;

class HomeSession : public QObject, private ChatModelHost {
    Q_OBJECT
public:
    // Makes the services; nothing is read, connected or sent until start().
    HomeSession(Session session, HomeView* view, QObject* parent = nullptr);
    // Writes a pending save of the box.
    ~HomeSession() override;

    // ---- life (home_session.cpp)
    // The start-up: boot().
    QCoro::Task<void> start();
    // Final: writes a pending save, detaches the view and closes the gateway.
    QCoro::Task<void> close();
    // Detaches the view, closes and deletes the session once its link is shut.
    static void retire(HomeSession* session);
    // The screen is gone (null) or another one shows the session.
    void setView(HomeView* view) { view_ = view; }
    // The screen showing the session (null when none): its dialogs and pages.
    HomeView* view() const { return view_; }
    bool mounted() const { return view_ != nullptr && !closed_; }
    // Runs a task nobody awaits; any error it ends with is swallowed.
    static void detach(QCoro::Task<void>&& task);

    const Session& session() const { return session_; }
    SocialApi& social() { return *social_; }
    ImGateway& gateway() { return *gateway_; }
    ChatModel& model() { return model_; }
    const ChatModel& model() const { return model_; }
    // Plays the delete animation in the open conversation before messages are removed.
    DustRelay& dust() { return dust_; }
    // The chats box (home_store.h).
    HomeStore& store() { return *store_; }
    // ---- the domains (each made by the constructor, in the order of their members below)
    // accessors: history
    HomeHistory& history() { return *history_; }
    const HomeHistory& history() const { return *history_; }

    // accessors: inbound

    // accessors: sending

    // accessors: actions
    ConversationBindings& bindings() { return *bindings_; }
    const ConversationBindings& bindings() const { return *bindings_; }

    // accessors: channels

    // accessors: groups

    // accessors: people

    // accessors: nav
    Navigation& nav() { return *nav_; }
    const Navigation& nav() const { return *nav_; }
    HomeSettings& homeSettings() { return *homeSettings_; }
    ChatListRows& listRows() { return *listRows_; }
    const ChatListRows& listRows() const { return *listRows_; }
    ChatMenus& chatMenus() { return *chatMenus_; }
    SidePages& sidePages() { return *sidePages_; }
    const SidePages& sidePages() const { return *sidePages_; }
    // Still the session's own beside navigation (the edit's held draft and the channel state are
    // not navigation's): the edit ends, what was typed before it began coming back in the chat and
    // in the composer.
    void cancelEdit();
    // What a chat that stops being the open one keeps as its draft.
    void keepTyped(Thread& open);
    // A channel chat whose channel is not joined.
    bool isChannelPreview(const Thread& chat) const;
    // Removes the chat of a channel that was only previewed.
    void dropPreview(const QString& channelID);

    // True once the box was read (only then is it ever written).
    bool restored() const;
    // close() ran: nothing is written or shown any more.
    bool closed() const { return closed_; }

    // ---- start-up, timers and life cycle (home_session_life.cpp)
    // The local start-up from the stores; starts the remote one.
    QCoro::Task<void> boot();
    // Reload, device check, then the link and the first catch-up together, friends, cursors and
    // standing; starts the 8 s poll.
    QCoro::Task<void> bootRemote();
    // Pulls the recent history once (25 s at most); with show, the syncing indicator for at least
    // 700 ms. A call while one runs is dropped.
    QCoro::Task<void> catchUp(bool quiet = true, bool show = true);
    bool catchingUp() const { return catchingUp_; }
    // The 8 s poll runs (from the end of the remote start-up until the end).
    bool polling() const;
    void onLink(bool up);
    void onLinkState(LinkState state);
    void tick();
    QCoro::Task<void> poll();
    // The app came to the front (true) or went behind (false).
    void lifeChanged(bool inFront);
    void onNetwork(bool online);
    void onLangTick();
    void retryLink();
    // Reload and pull together, at least 1 s; false (after the toast) when either failed.
    QCoro::Task<bool> pullToRefresh();

    // ---- shared accessors (home_session.cpp)
    static QString key(const QString& id, bool isGroup) { return threadKeyOf(id, isGroup); }
    QString threadKey(const TextMessage& message) const { return model_.threadKey(message); }
    QString conversationOf(const Thread& chat) const { return model_.conversationOf(chat); }
    bool isChannelThread(const Thread& chat) const;
    bool isSavedThread(const Thread& chat) const { return model_.isSavedThread(chat); }
    bool isFriend(const QString& userID) const;
    Thread* active();
    bool showing(const QString& key) const;
    bool viewing(const Thread& chat) const override;
    bool watching(const Thread& chat) const override;
    qint64 activity(const Thread& chat) const;
    bool justJoined() const;
    // "HH:mm" in local time; "" below 1; a positive time below 10^12 is seconds.
    static QString clock(qint64 t);
    QCoro::Task<bool> confirm(QString title, QString message, QString action = {}, bool danger = false);
    void toast(const QString& text);
    // Runs change (may be empty), then one coalesced changed() in a later turn.
    void setState(const std::function<void()>& change = {});

    // ---- inbound (home_session_inbound.cpp)
    void onGatewayMessage(const TextMessage& message);
    // The single door of every message into the model; true when it joined its chat as a new,
    // listed message.
    bool stage(const TextMessage& message, bool live);
    QCoro::Task<void> flushWipes();
    // Deletes for me on the server the seqs of another's hide note (heldHidePairs, read before
    // the note was staged) once its sender's right is proven.
    QCoro::Task<void> ackHide(TextMessage message, QList<std::pair<QString, qint64>> pairs);
    // The note's (ID, seq) pairs whose ID this chat holds: under that seq (the ID left empty), or
    // without a seq of its own, to be checked on the server.
    QList<std::pair<QString, qint64>> heldHidePairs(const TextMessage& note) const;
    // A recall pushed by the server: applied only in the chat it was posted to, and only when its
    // sender wrote the message or owns or administers the group.
    void revoked(const RevokeNotice& notice);
    // Removes the recalled message when the notice is rightful (inside a state change); whether it did.
    bool applyRecall(const RevokeNotice& notice);
    void drop(const QString& clientMsgID);

    // ---- group rights (home_session_roster.cpp)
    enum class Right { allowed, denied, unknown };
    // Whether a group hide note of that sender may remove messages: the owner's always, an
    // admin's while the group's clear policy is "admin". Unknown while the member list is missing.
    Right hideRight(const QString& groupID, const QString& senderID) const;
    // Whether a group's "notice" (the owner's or an admin's) or "create" line (the owner's only)
    // of that sender is the group's own word. Unknown while the member list is missing.
    Right noticeRight(const QString& groupID, const QString& senderID, bool create) const;
    QCoro::Task<void> loadPinRole(QString groupID, bool force = false);

    // ---- chats box (home_store.h)
    // Asks the box for a write in this turn (after the box was read; an unchanged box is not written).
    void remember();

    // ---- announcements (home_session_announce.cpp)
    // The official chat, made when missing; its title follows the language.
    Thread& ensureAnnounce(bool reveal = false);
    // The service's posts in place of the chat's; new ones show the chat again and alert once.
    QCoro::Task<void> refreshAnnounce(bool reveal = false);

    // ---- read state (home_session_read.cpp)
    // One member's read position in a group.
    struct Seen {
        QString userID;
        QString name;
        QString faceURL;
        qint64 readSeq = 0;
    };
    // Reads the chat here (read position up, unread and greeting mark cleared; the @me list stays
    // for its own navigation) and starts
    // the server marking.
    void markSeen(Thread& chat);
    // Marks the chat read on the server (every loaded seq, the highest as read position), then
    // tells the account's other devices (once per burst, 1.5 s after the last raise) and, for a
    // group, keeps the position in the profile. The announcements chat is read here only.
    QCoro::Task<void> markSeen(QString key);
    void tellRead(const QString& key, qint64 seq);
    bool readNoticePending(const QString& key) const;
    // The host's notice that a chat was read on another device; "to" lists the user IDs it is for.
    void onRemoteRead(const QString& key, const QString& to);
    // The server's read positions of every conversation, taken over where they are ahead here
    // (the chat on screen reads by itself).
    QCoro::Task<void> applyCursors();
    // Its local half: the positions taken over, the alerts of chats now read taken down.
    void takeCursors(const QHash<QString, ReadCursor>& cursors);
    Thread* threadForConversation(const QString& conversationID);
    // After a frame that found the open chat unread: read it when watched.
    void seeShownChat();
    // The unread total of the listed, unmuted chats other than that one.
    qint64 otherUnread(const Thread& chat) const;
    // The other members' read positions of a group, from their profiles.
    QCoro::Task<void> loadSeen(QString groupID);

    // ---- clean-up after the sync (home_session_cleanup.cpp)
    // Removes what is older than each chat's period, on the server for me first; all or nothing
    // per chat. The pins of removed messages are taken down.
    QCoro::Task<void> applyAutoDelete();
    static bool cleanedWithHistory(const TextMessage& message);
    // Days of a chat's period: a direct chat's own, a group's setting, never the saved messages.
    int autoDeleteDaysOf(const Thread& chat) const;
    // Learns the member names of groups whose kept messages show a sender without one; once per
    // group and session unless the member page failed.
    QCoro::Task<void> fillGroupNames();

    // ---- reload (home_session_reload.cpp)
    // Friends, requests, groups, my profile and blacklist from the server, applied all at once;
    // then the tail (friend breaks, group member names, auto-delete), one run at a time. A failure
    // shows the network hint or its text unless quiet; it never raises a server error.
    QCoro::Task<void> reload(bool quiet = false, bool waitTail = true);
    QCoro::Task<void> reloadTail();
    // Whether a failure text reads like a network failure (in any language of the app).
    static bool looksNetwork(const QString& text);
    static bool sameIDs(const QStringList& list, const QSet<QString>& set);
    // Answers a friend request, then reloads.
    QCoro::Task<void> respond(FriendRequest request, bool accept);

    // ---- alerts, badge, push, typing and presence (home_session_alerts.cpp)
    AlertCenter& alertCenter() { return *alertCenter_; }
    const AlertCenter& alertCenter() const { return *alertCenter_; }
    PresenceTracker& presence() { return *presence_; }
    const PresenceTracker& presence() const { return *presence_; }
    // ---- sending text (home_session_send.cpp)
    // Sends the composer's text to the open chat (an edit in progress is committed instead);
    // completes when every chunk is settled.
    QCoro::Task<void> send();
    // Sends one pending text of the chat with that key and settles its entry.
    QCoro::Task<void> dispatchText(QString key, TextMessage message);
    QCoro::Task<void> sendChannelText(QString key, QString text);
    // A pasted invite link as a card: true when dealt with (sent, or refused by the gateway).
    QCoro::Task<bool> sendPastedInvite(QString key, InviteLink link);
    // Empties the chat's unsent text (and the composer while it is the open chat).
    void clearDraft(const QString& key);
    // A typing signal for the open chat, at most one every 3 s.
    void pulseTyping();
    // Why the chat cannot be written to now, or none.
    std::optional<QString> blockNote(const Thread& chat) const;
    // The gateway's refusal for a peer who blocked me as its user text; other texts unchanged.
    static QString blockedText(const QString& text);
    // Asks, then sends a failed text of the open chat again under the same client ID.
    QCoro::Task<void> retrySend(TextMessage message);
    // The peer's account is gone (deleted).
    bool isGone(const QString& userID) const;
    // The name a sender is shown under to others.
    QString publicName(const QString& userID, const QString& senderName) const;
    // Puts a sent copy (a card, a forward) into the model's chat of that target, made when missing.
    Thread& acceptForward(const Thread& target, const TextMessage& sent);
    // Keeps the unshown chunks of sends cut short as their chats' drafts (sign-out, switch, quit).
    void keepUnsent();
    // The one-line label of a replied message; the conversation view installs its rule.
    std::function<QString(const TextMessage&)> quoteLabel;

    // ---- editing (home_session_edit.cpp)
    // Whether I may still correct that message (my own, within 5 minutes, the group allows it).
    bool canCorrect(const TextMessage& message) const;
    void beginEdit(const TextMessage& message);
    // Up on an empty composer: edits my newest message of the open chat when it still may be.
    bool editLast();
    // (cancelEdit, with navigation: leaves edit mode, and what was typed before comes back)
    QCoro::Task<void> commitEdit(TextMessage message);

    // ---- mentions in group chats (group_mentions.h)
    GroupMentions& mentions() { return *mentions_; }

    // ---- service messages (home_session_service.cpp)
    // To the group, or to the peer of a direct chat.
    static SendTextOptions addressed(const Thread& chat, const QString& kind = {});
    static QString editBody(const QString& target, const QString& text);
    static QString reactBody(const QString& target, const QString& emoji);
    static QString pinBody(const QString& id, const QString& label, const QString& name, bool remove, qint64 seq);
    static QString hideBody(const QStringList& ids, const QList<qint64>& seqs);
    static QString ttlBody(int days, const QString& nickname, const QString& userID);
    static QString wipeBody();
    static QString pinNotice(const QString& nickname, const QString& label);
    static QString clearedNotice(const QString& nickname);
    static QString autoDeleteNotice(const QString& nickname, int days);
    static QString createBody(const QString& nickname, const QString& userID, const QString& title,
                              const QStringList& memberNames);
    // Sends a service message to the chat with that key and stages its echo without an alert.
    // Throws GatewayException; nothing is staged then.
    QCoro::Task<TextMessage> writeService(QString key, QString kind, QString body);


    // ---- media sending (home_session_media.cpp)
    // One row of the attach menu: its label (through L), its icon's name and the pick it starts:
    // "album", "camera", "camera-video" or "*/*".
    struct AttachRow {
        QString label;
        QString icon;
        QString kind;
    };
    static QList<AttachRow> attachRows();
    // The attach button: the attach menu beside the rectangle anchor gives (an empty one shows no
    // menu), then the chosen pick.
    QCoro::Task<void> attachSheet(std::function<QRect()> anchor);
    // The result of a picking row: the composer with the file, or the pick's error as a toast.
    void usePicked(std::optional<PickedFile> file, std::optional<QString> error);
    // The media composer with the files (dropped, pasted or picked); it keeps at most nine.
    void openComposer(QList<PickedFile> files);
    // Up to nine files as one album (caption on the last); none, or the text that stopped it.
    QCoro::Task<std::optional<QString>> sendAlbum(QList<PickedFile> files, QString caption);
    struct PickedOptions {
        int albumCount = 0;
        QString albumId;
        int albumIndex = 0;
        QString caption;
        bool enqueue = false;
    };
    // Checks and prepares one file, shows it pending in the open chat and queues its upload;
    // answers before the upload starts: none, or why it was not sent.
    QCoro::Task<std::optional<QString>> sendPicked(QString kind, PickedFile file, PickedOptions options);
    // One upload and send: the chat's key, the pending message and what is uploaded.
    struct MediaJob {
        QString key;
        TextMessage message;
        QByteArray bytes;   // empty: read from path
        QString kind;
        QString name;
        QString path;
        qint64 size = 0;
        QString mime;
    };
    // Queues the job behind the running uploads (two at a time, the rest in order); ends when its
    // push ended.
    QCoro::Task<void> dispatchMedia(MediaJob job);
    // Uploads once, then sends with up to three attempts; the entry fails with a toast when all did.
    QCoro::Task<void> pushMedia(MediaJob job);
    // The upload of pushMedia (a channel's own store for a channel chat); the media URL. Throws
    // ChatApiException.
    QCoro::Task<QString> uploadMedia(MediaJob job);
    // The media branch of retrySend: uploads the entry again from its bytes or its local file;
    // with neither (a restart took them) it stays failed, with a toast.
    QCoro::Task<void> resendMedia(QString key, TextMessage message);
    // Set by the channels code: whether I own a channel, and the post of an uploaded channel file
    // (placed into its chat). Unset: no channel takes media.
    std::function<bool(const QString& channelID)> ownsChannel;
    std::function<QCoro::Task<void>(MediaJob job, QString url, qint64 width, qint64 height)> postChannelMedia;
    static QSize imageSize(const QByteArray& bytes);
    static QString pngName(const QString& name);
    static QString jpegName(const QString& name);
    static bool jpegMagic(const QByteArray& bytes);
    // The largest size of a kind, in bytes, and what a larger file is told.
    static qint64 mediaLimit(const QString& kind);
    static QString tooLargeText(const QString& kind);
    // The MIME type a media message is uploaded with again, from its kind and name.
    static QString resendType(const QString& kind, const QString& name);
    // A client message ID for a pending entry: "m", the time in microseconds, the index; unique
    // within the process even when the clock stands still.
    static QString pendingId(qsizetype index);
    // The open chat's waiting voice clip (none without an open chat); setting it sets the open chat's.
    std::optional<PickedFile> voiceClip() const;
    void setVoiceClip(std::optional<PickedFile> clip);
    // The composer's text held aside while recording, and given back.
    void holdDraftForVoice();
    void restoreHeldDraft();
    // The microphone button: recording began in the open chat; it ended with a clip or an error.
    void recordStart();
    void recordEnd(std::optional<PickedFile> clip, std::optional<QString> error);
    // The voice draft bar: discard, or send the clip (a failure is toasted).
    void discardVoiceDraft();
    QCoro::Task<void> sendVoiceDraft();
    int uploading() const { return uploading_; }
    int uploadsWaiting() const { return int(uploadWaiters_.size()); }
    // message ID -> local file of media sent from this device (memory only)
    QHash<QString, QString> localFiles;
    bool recording = false;

    // ---- messaging actions: deleting, reactions and pins, forwarding and saving
    // (home_session_delete.cpp, home_session_pins.cpp, home_session_forward.cpp). Every one works on
    // the chat open when it starts and keeps to it, whatever is opened meanwhile.
    // Deletes messages of the open chat after the delete dialog: my own revoked or deleted for me,
    // others' deleted for me and hidden for everyone by one "hide" note. A channel's go to the
    // channel part.
    QCoro::Task<void> deleteMessages(QList<TextMessage> messages);
    // Deletes one service notice of a group where I may clear (the caller has confirmed).
    QCoro::Task<void> deleteNotice(Thread thread, TextMessage notice);
    // Owner, or an admin while the group's clear policy is "admin"; the member list is loaded
    // when it is not known yet.
    QCoro::Task<bool> canClearGroup(QString groupID);
    // A message without service kind, or a call record that ended a call.
    static bool countsForSender(const TextMessage& message);
    // Whether reactions may be sent in that group ("" for a direct chat).
    bool reactionsOpen(const QString& groupID) const;
    // Sends my reaction; the same emoji as my current one takes it back.
    QCoro::Task<void> toggleReaction(TextMessage message, QString emoji);
    // The label a pin shows: the media label or the text, at most 80 units.
    static QString pinLabel(const TextMessage& message);
    QCoro::Task<void> pinMessage(TextMessage message);
    QCoro::Task<void> sendDirectPin(QString key, QString id, QString name, bool remove, QString text, bool quiet = false,
                                    qint64 seq = 0);
    QCoro::Task<void> unpin(GroupPin pin);
    // Jumps to a pinned message, fetching its neighbourhood when the chat does not hold it.
    QCoro::Task<void> openPinned(GroupPin pin);
    // What the pin bar of a chat shows, in chat order.
    QList<GroupPin> pinsOf(const Thread& chat) const;
    // Whether I may pin and unpin in the chat (direct chats always, groups as owner or admin).
    bool mayPin(const Thread& chat) const;
    // Forwards one message or several (in list order, to one picked chat).
    QCoro::Task<void> forward(TextMessage message);
    QCoro::Task<void> forwardMany(QList<TextMessage> messages);
    // Sends the copy of one message to the target; throws GatewayException.
    QCoro::Task<TextMessage> sendForwarded(Thread target, TextMessage message, std::optional<ChannelInfo> channel);
    QCoro::Task<std::optional<Thread>> pickForwardTarget(QString preview, std::optional<QList<Thread>> targets = std::nullopt,
                                                         QString title = {}, QString note = {}, QString action = {});
    // Every friend, then every group, as fresh threads, most recent activity first.
    QList<Thread> forwardTargets();
    // Opens the target's chat after a forward or a share.
    void revealForwarded(const Thread& target);
    // A private invitation card (group or channel), only good in the chat it was sent to.
    static bool lockedCard(const TextMessage& message);
    static QString copyTextOf(const TextMessage& message);
    QList<TextMessage> albumSiblings(const TextMessage& message);
    static QString saveAlbumLabel(const QList<TextMessage>& messages);
    QCoro::Task<void> saveAlbum(QList<TextMessage> messages);
    // The open chat's messages picked in the selection, in chat order.
    QList<TextMessage> pickedMessages();
    // The channel part's side of these actions; unset, a channel chat does nothing here.
    struct ChannelActions {
        std::function<QCoro::Task<void>(QList<TextMessage>)> deletePosts;
        std::function<QCoro::Task<void>(TextMessage, QString emoji)> react;
        std::function<QCoro::Task<void>()> unpin;
        std::function<QCoro::Task<void>(qint64 seq)> jumpTo;
        // The open channel's record when the open chat is a channel holding the message.
        std::function<std::optional<ChannelInfo>(const TextMessage&)> source;
    };
    ChannelActions channelActions;
    // The open channel's record when the open chat is a channel holding the message.
    std::optional<ChannelInfo> channelSourceOf(const TextMessage& message) const;

    // ---- message menus (home_session_menus.cpp)
    // One row of a message menu: its action's ID, its label (through L), its icon's name, red for
    // destructive ones; with divider a line goes before it. IDs: "resend", "delete", "reply",
    // "forward", "copy", "save", "copyMedia", "edit", "readers" (the block of who read it), "pin",
    // "select", "kick", "mute", "report".
    using MenuEntry = qz::MenuEntry;
    // A menu as it opened: its rows and everything they act on, taken when it opened, so that a
    // later change of the open chat never turns an entry onto another chat.
    struct MessageMenu {
        QString key;                        // the chat it was opened in
        TextMessage message;                // that chat's own copy
        QString groupId;                    // "" unless a group
        bool channel = false;               // a channel post: the channel's post menu takes over
        bool notice = false;                // a notice's menu: its "delete" asks in a group
        bool reactions = false;             // the quick-reaction row over the rows
        QList<MenuEntry> entries;
        bool pinned = false;
        QList<Seen> readers;                // for the "readers" entry
        std::optional<GroupRoom> room;
        std::optional<GroupMember> member;  // the sender, not me
        QString copyText;
        QList<TextMessage> album;
        bool has(const QString& id) const;
    };
    // The 58 emoji of the quick-reaction row, in order.
    static const QStringList& quickReactions();
    // A notice kind the notice menu deletes: "notice", "ttl", "create", "wipe", "invite", "created".
    static bool serviceNotice(const TextMessage& message);
    // The menu of an ordinary message, a media message or an invite card of the open chat, after
    // its waits (a group's member list, my message's readers). None when nothing may open: the
    // screen is gone, or the chat is no longer the open one or no longer holds the message.
    QCoro::Task<std::optional<MessageMenu>> messageMenu(TextMessage message);
    // The same from what is known now, without waiting.
    MessageMenu menuOf(const Thread& chat, const TextMessage& message) const;
    // A notice's or call record's menu (one red "delete"); none without an open chat or, in a
    // group, without the right to clear it.
    QCoro::Task<std::optional<MessageMenu>> noticeMenu(TextMessage message);
    // The official announcements' menu: "forward", and "copy" for a text.
    MessageMenu announceMenu(const TextMessage& message) const;
    // A tapped entry or reaction. Entries that work in the open chat (reply, edit, select,
    // delete, pin, resend, react) do nothing once another chat is open.
    void runMenuEntry(const MessageMenu& menu, const QString& id);
    QCoro::Task<void> runNoticeDelete(MessageMenu menu);
    // The media copy row: the picture or video onto the clipboard, then the toast of how it went.
    QCoro::Task<void> copyMenuMedia(MessageMenu menu);
    void reactFromMenu(const MessageMenu& menu, const QString& emoji);
    // The menu's chat is still the open one and holds the message.
    bool menuLive(const MessageMenu& menu) const;

    // ---- friends sync, greetings and friend notices (home_session_friends.cpp)
    // syncFriends() starts this single flight without waiting: one pass at a time, and however
    // many calls meet a running pass, exactly one more pass after it.
    QCoro::Task<void> syncFriendsNow();
    QCoro::Task<void> syncFriendsOnce();
    // "friend-" / "greet-" + from + "-" + to + "-" + the request's creation time.
    static QString noticeId(const FriendRequest& request);
    static QString greetId(const FriendRequest& request);
    static QString greetText(const FriendRequest& request);
    // Buries every peer whose profile says they removed me (after each reload).
    QCoro::Task<void> applyFriendBreaks();
    QCoro::Task<void> buryPeer(QString peer);
    // Greeting and notice of an accepted request, on whichever side this account is.
    QCoro::Task<void> openFriendship(FriendRequest request);
    QCoro::Task<void> sendGreeting(FriendRequest request, QString face, QString name);
    void plantGreeting(const FriendRequest& request, const QString& face, const QString& name);
    QCoro::Task<void> publishFriendNotice(FriendRequest request, QString peer, QString noticeID, QString noticeText);
    // The greeting after the wipe line and before every friend notice of the peer's chat.
    void keepGreetingFirst(const FriendRequest& request);
    void alertAccepted(const QString& key, const QString& noticeID, const QString& face, const QString& name);
    void announceGreeting(const QString& key, const QString& text, const QString& face, const QString& name);
    void showFriendThread(Thread& chat, const QString& name, const QString& face);
    // Passes of the friends sync run so far (for tests and diagnostics).
    int friendSyncPasses() const { return friendSyncPasses_; }

    // ---- account standing and sign-out (home_session_standing.cpp)
    QCoro::Task<void> accountGone(AccountStanding gone);
    QCoro::Task<void> passwordChanged();
    // This device is missing from the account's device list.
    QCoro::Task<void> kicked(QList<LoginDevice> list);
    // The user's sign-out, after the confirmation.
    QCoro::Task<void> logout();
    // The teardown every end of the session runs: call, device entry, push, saved account, then
    // the next account's home page or the sign-in page.
    QCoro::Task<void> finishLogout();

    // ---- accounts and login devices (home_session_accounts.cpp)
    struct Place {
        QString country;
        QString ip;
    };
    // The services of other parts the account switch needs; each part installs its own. Unset:
    // the background inboxes are ShadowInbox's. Process-wide; tests reset them.
    struct Hooks {
        std::function<std::optional<qint64>(const QString& email)> inboxUnread;
        std::function<QCoro::Task<void>(QString email)> clearInbox;
    };
    static void setHooks(Hooks hooks);
    static void resetHooksForTesting();
    QCoro::Task<void> switchAccount(SavedAccount account, QString openKey = {});
    // True when no call runs on this device, or the user agreed to leave it; the question names
    // what ends the call (switching accounts, adding one).
    QCoro::Task<bool> confirmLeaveCall(QString title, QString message);
    // True when no unsent post is being written, or the user agreed to drop it ("不发了？"). The
    // moments views install the question; without it nothing is asked.
    QCoro::Task<bool> confirmLeaveDraft();
    static std::function<QCoro::Task<bool>()>& draftGuard();
    QCoro::Task<void> addAccount();
    // An alert key "to:<ids>|<key>" or "account:<email>|<key>".
    QCoro::Task<void> openForAccount(QString key);
    // The other saved accounts with their unread counts (passwords left out).
    QList<SavedAccount> railAccounts() const;
    void railSwitchAccount(const SavedAccount& account);
    // The saved accounts read again into accounts.
    QCoro::Task<void> readAccounts();
    // The awaited form of touchDevice().
    QCoro::Task<void> refreshDevice();
    void noticeNewDevices(const QList<LoginDevice>& list);
    QCoro::Task<Place> networkPlace();
    // Forgets the shared place lookup (network change).
    void forgetPlace();
    QString deviceSettingsLine() const;
    // The place lookup's address: environment MIVORA_PLACE_URL, else "/geo/ip" on the API origin.
    static QString placeUrl();

    // ---- typing and presence, kept by the presence tracker
    void noteTyping(const TextMessage& message);
    void notePresence(const TextMessage& message);
    void quietTyping(const TextMessage& message);
    // Up to three names of the people typing in the chat now (chat header, chat list rows).
    QStringList typingNames(const Thread& chat) const;
    // A peer's presence line: "在线", "最近曾上线" or "已很久不上线".
    QString presenceLine(const QString& peer) const;

    void syncFriends();
    // Another saved account's chat was read elsewhere: recount its background inbox.
    void refreshShadow(const QString& userID);
    QCoro::Task<void> checkStanding(bool peers = true);
    QCoro::Task<void> syncDevice();
    void tickPresence(bool force);
    void settleAwayCall();
    void tickDesk();
    void syncChannels();
    bool keepsChannels() const;
    void syncBadge();
    void touchDevice();
    bool shouldAlert(const Thread& chat, const TextMessage& message) const;
    void fireAlert(const QString& key, const QString& title, const QString& text);
    QString friendTitle(const QString& peer) const override;
    QString nameOf(const QString& userID) const;
    QString faceOf(const QString& userID) const;
    void saveChannels();
    void syncPushPrefs();

    // ---- notifications and sounds (alert_prefs.h)
    AlertPrefs& alertPrefs() { return *alertPrefs_; }

    // ---- calls, alert routing, side pages and info pages (home_session_alerts.cpp,
    // home_session_routes.cpp, home_session_info.cpp)
    // The account's call (made on first use).
    CallSession& callSession();
    // The moments service of this account: badge, publishing, change stream.
    MomentsHub& moments();
    // The moments service as it is: none before its first use.
    MomentsHub* madeMoments() const { return moments_; }
    // The account's voice player (bubbles, the draft bar, the voice tab); its errors are toasted.
    VoicePlayback& voicePlayback();
    // The moments hub's opening of an author: my own moments, a toast for a deleted account, or
    // the person's page (greeting "来自朋友圈") whose "wipe" or "block" is acted on afterwards.
    void momentPerson(QObject* context, const QString& userID);
    QCoro::Task<void> openMomentPerson(QString userID);
    // A moment card tapped in a chat: the author's moments page (not awaited), or a toast for a
    // gone account.
    void openSharedMoment(const MomentShare& share);

    // ---- friend and peer actions (home_session_peers.cpp). Each works on the chat it was given
    // (a copy), whatever is opened meanwhile; failures are toasted, nothing is raised.
    // Two confirmations, then: removal noted in my profile, the chat wiped, the friend deleted.
    QCoro::Task<void> deleteFriendFromChat(Thread chat);
    // The confirmation that fits the chat (a group's clear right checked first), then eraseHistory.
    QCoro::Task<void> historyChoices(Thread chat);
    QCoro::Task<void> blockFromChat(Thread chat);
    QCoro::Task<void> unblockFromChat(Thread chat);
    // A chat deleted from the list: a channel left or deleted, a direct chat (the choice between
    // the chat and the friend), a group dismissed by its owner or left.
    QCoro::Task<void> deleteThread(Thread chat);
    // friendOnly (a swiped friend's chat): straight to deleting the friend, no choice offered.
    QCoro::Task<void> deleteDirectThread(Thread chat, bool friendOnly = false);
    // A call from the open chat: "voice" or "video".
    QCoro::Task<void> startCall(QString kind);
    // A direct chat with a friend I have not blacklisted and whose account is not gone.
    bool canCall(const Thread& chat) const;
    // A final call record: the message's call signal ended a call between its own parties.
    static bool callRecord(const TextMessage& message);
    // A direct chat with another person (no sender filter): shared media offers the groups in common.
    bool withPerson(const Thread& chat, const QString& senderID = {}) const;
    // The name a moment shows for its author, given the name the moment carries: mine, a friend's
    // title, else the carried name, the name learnt from messages or the ID.
    QString momentName(const QString& userID, const QString& name) const;


    // ---- groups: opening, rights, moderation, notices, creating, leaving (home_session_groups.cpp)
    // The server client for pages that outlive a turn of the session (create group, add friend).
    std::shared_ptr<SocialApi> socialApi() const { return social_; }
    void openGroup(const GroupRoom& room, bool keepTab = false);
    // The groups whose member list holds that user (loading missing lists, no repaint). Throws
    // ChatApiException when a list cannot be loaded.
    QCoro::Task<QList<GroupRoom>> commonGroups(QString userID);
    // "群主" / "管理员" by user ID from the cached member list; the owner always.
    QHash<QString, QString> rolesOf(const QString& groupID) const;
    // Members whose mute end lies ahead (an end below 10^12 is in seconds).
    QSet<QString> mutedIn(const QString& groupID) const;
    std::optional<GroupMember> memberOf(const QString& groupID, const QString& userID) const;
    const GroupRoom* groupOf(const QString& groupID) const;
    bool canModerate(const GroupRoom& room, bool kick) const;
    bool canDrop(const GroupRoom& room, const GroupMember& member, bool kick) const;
    bool canClearGroup(const Thread& chat) const;
    QCoro::Task<void> muteMember(GroupRoom room, GroupMember member, bool mute);
    QCoro::Task<void> kickMember(GroupRoom room, GroupMember member);
    QCoro::Task<void> reportMessage(QString groupID, TextMessage message);
    QCoro::Task<void> openMember(QString groupID, QString userID);
    QCoro::Task<void> postNotice(QString groupID, QString text);
    QCoro::Task<void> createGroup();
    // The right pane's create-group page closed with its result.
    void closeCreateGroup(const std::any& result);
    QCoro::Task<void> finishCreated(CreatedGroup created);
    QCoro::Task<void> announceCreated(CreatedGroup created);
    QCoro::Task<void> leaveGroupLocal(QString groupID);
    // Sends a service message to a group or a user, making the chat when missing, and stages the
    // echo without an alert. Throws GatewayException.
    QCoro::Task<TextMessage> sendServiceTo(QString id, bool isGroup, QString kind, QString body);

    // ---- group invitations and sharing (home_session_groups_invite.cpp)
    // The card for one target chat: the public code, else a ticket for that chat. Throws
    // ChatApiException.
    QCoro::Task<GroupCard> groupCardFor(GroupRoom room, QString targetKey);
    QCoro::Task<void> inviteFriendsToGroup(GroupRoom room, QStringList userIDs);
    QCoro::Task<void> shareGroup(GroupRoom room);

    // ---- joining, links and adding friends (home_session_groups_join.cpp)
    QCoro::Task<void> openGroupCard(TextMessage message);
    QCoro::Task<void> acceptGroupInvite(TextMessage message);
    static QString joinFail(const QString& text);
    QCoro::Task<void> openGroupCode(QString code, QString groupID = {}, QString inviter = {});
    QCoro::Task<void> enterGroup(QString groupID, bool fresh = false);
    QCoro::Task<bool> openInviteScan(QString text);
    QCoro::Task<void> openLink(QString text);
    QCoro::Task<void> addFriend(QString initialID = {});
    QCoro::Task<void> scanFriend();
    // Drops the group's left mark on this device (a join or an entry).
    void forgetLeft(const QString& groupID);
    // Opens a channel by its invite code; the channels part installs it (unset: nothing opens).
    std::function<void(const QString& inviteCode)> openChannelInvite;
    // Groups whose invitation is being accepted now; the last link opened and when (ms).
    QSet<QString> joining;
    QString lastLink;
    qint64 lastLinkAt = 0;

    // ---- auto-delete and clearing history (home_session_groups_history.cpp)
    int autoDeleteOf(const Thread& chat) const { return autoDeleteDaysOf(chat); }
    bool canSetGroupAutoDelete(const Thread& chat) const;
    QCoro::Task<void> openAutoDelete(QString key);
    // Both answer whether the change took (a refusal has been shown).
    QCoro::Task<bool> commitAutoDelete(QString key, int days);
    QCoro::Task<bool> eraseHistory(QString key);

    // ---- channels: sync, cache and their chats (home_session_channels.cpp)
    // Installs what other parts call into the channels (invite codes, media posts).
    void wireChannels();
    ChannelState& channelState() { return channels_; }
    const ChannelState& channelState() const { return channels_; }
    // (syncChannels above: starts a pass, or shares the running one.) Completes when the pass
    // that runs now (or a new one) has ended.
    QCoro::Task<void> syncChannelsWait();
    bool channelSyncRunning() const { return channelSyncRun_ != nullptr; }
    QCoro::Task<void> syncChannelsOnce();
    // The channels cache read into the state (before the chats box).
    void restoreChannels();
    // The chat of a channel, made when missing, its title, face, base time and mute brought in line.
    Thread& channelThread(const ChannelInfo& channel);
    // The joined channel of a channel chat, else its preview; none for any other chat.
    const ChannelInfo* channelOf(const Thread& chat) const;
    std::optional<TextMessage> applyChannelPosts(Thread& chat, const ChannelInfo& channel, const QList<ChannelPost>& posts,
                                                 bool reset);
    void forgetChannel(const QString& channelID);
    // Reads a channel chat: unread 0 here, the read position to the server for a subscription.
    QCoro::Task<void> markChannelSeen(QString key);
    // A stored post into its chat (sent text, media, an edit).
    void placeChannelPost(Thread& chat, const ChannelPost& post);
    QCoro::Task<void> dispatchChannelText(QString key, TextMessage message);
    bool canEditChannelPost(const Thread& chat, const TextMessage& message) const;
    // An edit whose text is empty (toasts) or unchanged (ends the edit): nothing to commit.
    bool editSaysNothing(const TextMessage& message, const QString& text);
    // After a send from the composer: the chat's draft, and when it is open the composer, reply
    // and emoji panel, are cleared (call inside setState).
    void clearSentDraft(Thread& chat);
    QCoro::Task<void> commitChannelEdit(QString key, TextMessage message);

    // ---- channels: views, reactions, pins and paging (home_session_channels_views.cpp)
    // A post of the open channel came into view: counted once, reported in the next 1.2 s batch.
    void sawChannelPost(const QString& channelID, qint64 seq);
    QCoro::Task<void> flushViews();
    QCoro::Task<void> refreshViews(QString key, bool force = false);
    void applyViews(const QString& channelID, const QMap<qint64, qint64>& counts);
    QHash<QString, QList<ChannelChip>> channelChips(const Thread& chat) const;
    QList<GroupPin> channelPins(const Thread& chat) const;
    // The open channel when the message is one of its posts.
    const ChannelInfo* channelSource(const TextMessage& message) const;
    QCoro::Task<int> loadChannelNeighbor(QString key, qint64 seq, bool older);
    QCoro::Task<void> pinChannelPost(QString key, qint64 seq);
    QCoro::Task<void> reactChannel(QString key, TextMessage message, QString emoji);
    QCoro::Task<void> jumpToChannelPost(QString key, qint64 seq);

    // ---- channels: navigation and channel-wide actions (home_session_channels_nav.cpp)
    QCoro::Task<void> openChannelRef(QString channelID, QString invite = {}, qint64 seq = 0);
    QCoro::Task<void> previewChannel(ChannelInfo channel, qint64 seq = 0);
    void adoptChannel(const ChannelInfo& channel);
    void showChannel(const ChannelInfo& channel, qint64 seq = 0);
    QCoro::Task<void> afterChannelInfo(QString key, std::optional<ChannelPageResult> result);
    void pickChannelInLayer(const ChannelInfo& channel);
    // The header menu's rows for a channel chat (none for other chats), and a row's action.
    QList<ChannelMenuEntry> channelHeaderMenu(const Thread& chat) const;
    void runChannelHeaderEntry(QString key, QString entry);
    QCoro::Task<void> leaveChannelThread(QString key);
    QCoro::Task<void> joinPreview(QString key);
    QCoro::Task<void> toggleChannelMute(QString key);
    QCoro::Task<void> openChannelCard(QString cardText);
    QCoro::Task<void> openChannelQuote(QString quoteID);
    QCoro::Task<void> createChannel();
    QCoro::Task<void> shareChannel(ChannelInfo channel);
    // My channels, owned first, for the channel list.
    QList<ChannelInfo> myChannels() const;
    // A subscriber's person page from the channel information page (nothing for myself).
    QCoro::Task<void> openChannelSubscriber(ChannelSubscriber subscriber);

    // ---- channels: the post menu and deletion (home_session_channels_posts.cpp)
    ChannelPostMenu channelPostMenu(const Thread& chat, const TextMessage& post) const;
    void runChannelPostEntry(QString key, TextMessage post, QString entry);
    QCoro::Task<void> reportChannelPost(QString key, TextMessage post);
    QCoro::Task<void> deleteChannelPosts(QString key, QList<TextMessage> posts);

    // ---- state (Part of the model the views read; changed only through setState)
    // contacts
    QList<Person> friends;
    QList<FriendRequest> requests;
    bool requestsPrimed = false;
    QSet<QString> requestKeys;          // sender ID + ":" + receiver ID of requests seen
    int blockedCount = 0;
    QSet<QString> blocked;
    QSet<QString> blockers;   // peers that blacklisted me
    QSet<QString> dropped;
    QSet<QString> revived;
    // Peers sealed here, by the count of seals at the time: a reload whose answers were asked for
    // before a seal neither revives that peer nor forgets its drop.
    QHash<QString, quint64> sealedAt;
    quint64 seals = 0;
    // groups
    QList<GroupRoom> groups;
    QHash<QString, QList<GroupMember>> rosters;
    QSet<QString> rostered;
    QSet<QString> canPin;
    QHash<QString, QList<Seen>> readers;   // group ID -> the other members' read positions
    QSet<QString> namingGroups;            // groups whose member names were looked at this session
    // standing: mine, peers' that are not normal, groups' holds
    AccountStanding standing;
    QHash<QString, AccountStanding> peerStandings;
    QHash<QString, GroupHold> groupHolds;
    // me and this device
    QString myName;
    QString myBio;
    QString myFace;
    QString myPublicId;
    bool findable = true;
    QString addPolicy = QStringLiteral("verify");
    QString invitePolicy = QStringLiteral("open");
    QList<SavedAccount> accounts;       // saved on this device, this one included
    QList<LoginDevice> devices;
    bool deviceSynced = false;          // this device was reported once
    qint64 deviceJoinedAt = 0;
    // alerts
    bool alerts = true;
    bool banners = true;
    // open chat and screen
    std::optional<TextMessage> replyTo;
    bool sendingMedia = false;   // a correction is being sent
    qint64 typedAt = 0;          // my last typing signal (ms)
    bool foreground = true;
    // link and loading
    bool loading = true;
    bool pushReady = false;
    bool syncing = false;
    // the session ended (password changed, account gone) or this device was signed out
    bool ended = false;
    bool evicted = false;
    QString deviceId;
    // friends, standing, accounts and devices (the lists and policies are with the contacts above)
    QSet<QString> friendNotices;         // announced friendships' notice IDs and "#accept-v2"
    QSet<QString> acceptAlerted;         // notice IDs whose accept alert was shown in this session
    bool switching = false;
    bool freshSignIn = false;            // the session comes from a sign-in with credentials
    bool devicesPrimed = false;
    QSet<QString> knownDevices;
    qint64 touchedAt = 0;
    QHash<QString, QSet<QString>> groupMutes;
    qint64 sessionAt = 0;                // a password reset later than this ends the session
    // poll counters
    int standingTicks = 0;
    int pollTicks = 0;
    int channelTicks = 0;
    // thread key -> the highest read seq told to the other devices
    QHash<QString, qint64> toldRead;

    // ---- friend and peer actions: their two questions (home_session_peers.cpp)
    // Asks `title`/`body` with `action`, then "再次确认" with `againBody` and `againAction`; true
    // only when both are confirmed and the session is still shown.
    QCoro::Task<bool> confirmAgain(QString title, QString body, QString action, QString againBody, QString againAction,
                                   bool danger);
    // ---- failed requests and the people asked about (home_session.cpp)
    // A refused request's toast while the session is still there (self) and shown: the server's
    // own words, or for a refused send the blocked line when the peer blocked me.
    static void toastFailure(const QPointer<HomeSession>& self, const ChatApiException& e);
    static void toastFailure(const QPointer<HomeSession>& self, const GatewayException& e);
    // My friends and the peers of my direct chats (channels aside), then `more`: each once, in that
    // order, none empty and none `leaveOut`.
    QStringList peerIDs(const QStringList& more, const QString& leaveOut = {}) const;

Q_SIGNALS:
    // Once per turn after any number of changes.
    void changed();
    // A call signal of this account's one-to-one chats, for the call session.
    void callSignal(const qz::CallSignal& signal, const QString& face, const QString& name);
    // An alert to raise (banner or notification) for a thread key.
    void alertRaised(const QString& key, const QString& title, const QString& text);
    // A chat of this account to bring on screen (a click on its alert).
    void openAsked(const QString& key);
    // Another saved account's chat was asked for (key "" for none); openForAccount switches.
    void accountAsked(const QString& email, const QString& key);
    // Chats read elsewhere (their unread count fell to 0): their alerts and banners go.
    void alertsCleared(const QStringList& keys);

private:
    // ChatModelHost
    QString myNickname() const override { return myName; }
    QString groupTitle(const QString& groupID) const override;
    bool keepsChannel(const QString& channelID) const override;
    bool mayHide(const Thread& chat, const QString& senderID) const override;
    // Groups whose member list a replay asked for, to prove the hide notes it holds (once each).
    mutable QSet<QString> hideRightsAsked_;

    class Race;
    static QCoro::Task<void> runThenSettle(QCoro::Task<void> task, std::shared_ptr<Race> race);
    void wireLife();
    QCoro::Task<void> connectLink();
    void stopTimers();
    void scheduleFlush();
    void rebuild(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                 const QList<GroupRoom>& fetchedGroups, const Person& profile,
                 const std::optional<QList<Person>>& blacklistAnswer, const QSet<QString>& blockedNow,
                 const QSet<QString>& blockersNow, quint64 sealsBefore);
    QCoro::Task<void> dropExpiredPins(QString key, QSet<QString> removed);
    QCoro::Task<void> unpinQuietly(QString peer, GroupPin pin);
    class TailRun;
    static QCoro::Task<void> runTail(QPointer<HomeSession> self, std::shared_ptr<TailRun> previous,
                                     std::shared_ptr<TailRun> done);
    void flush();
    bool stageHeldHide(const TextMessage& message, bool live);
    QCoro::Task<void> releaseHeldHides(QString groupID);

    // sending: one record per running send with the chunks not yet shown
    struct Unsent {
        QString key;
        QString text;               // the whole text as sent (mentions written out)
        QList<qsizetype> starts;    // where each chunk begins in it
        qsizetype next = 0;         // the first chunk not yet shown
    };
    static QCoro::Task<void> sendChunks(QPointer<HomeSession> self, QString key, QList<TextChunk> chunks,
                                        std::optional<TextMessage> reply, qint64 serial);
    // The draft from before an edit began, given back when the edit ends.
    std::optional<QString> editHeld_;

    const Session session_;
    HomeView* view_;
    std::shared_ptr<SocialApi> social_;
    std::unique_ptr<ImGateway> gateway_;
    ChatModel model_;
    DustRelay dust_;
    HomeStore* store_ = nullptr;
    GroupMentions* mentions_ = nullptr;
    AlertPrefs* alertPrefs_ = nullptr;
    // domain member: history
    HomeHistory* history_ = nullptr;

    // domain member: inbound

    // domain member: sending

    // domain member: actions
    ConversationBindings* bindings_ = nullptr;

    // domain member: channels

    // domain member: groups

    // domain member: people

    // domain member: nav
    Navigation* nav_ = nullptr;
    HomeSettings* homeSettings_ = nullptr;
    ChatListRows* listRows_ = nullptr;
    ChatMenus* chatMenus_ = nullptr;
    SidePages* sidePages_ = nullptr;

    AlertCenter* alertCenter_ = nullptr;
    PresenceTracker* presence_ = nullptr;
    QHash<qint64, Unsent> unsent_;
    qint64 unsentSerial_ = 0;
    // Chats whose pasted invite is being looked up and sent: a second Enter meanwhile sends nothing.
    QSet<QString> pastingInvite_;
    bool flushQueued_ = false;
    bool closed_ = false;
    // Group hide notes waiting for the group's member list: group ID -> (note, live).
    QHash<QString, QList<std::pair<TextMessage, bool>>> heldHides_;
    QSet<QString> rosterLoading_;
    std::shared_ptr<TailRun> reloadTailRun_;
    // thread key -> generation of its pending read notice (a newer raise supersedes it)
    QHash<QString, quint64> readNoticeGen_;
    // Groups the last server list missed; a second list in a row without them removes their chats.
    QSet<QString> missingGroups_;
    Timer* ticker_ = nullptr;
    Timer* poller_ = nullptr;
    bool catchingUp_ = false;
    bool linkLost_ = false;
    bool linkedOnce_ = false;
    void endLink();
    void saveFriendNotices();
    QCoro::Task<void> leaveCall();
    // friends sync
    bool friendSyncBusy_ = false;
    bool friendSyncAgain_ = false;
    int friendSyncPasses_ = 0;
    // the shared place lookup and when it started
    struct PlaceLookup;
    QCoro::Task<void> lookUpPlace(std::shared_ptr<PlaceLookup> lookup);
    std::shared_ptr<PlaceLookup> placeLookup_;
    qint64 placeAt_ = 0;
    // calls, alert routing, side pages and info pages
    CallSession* call_ = nullptr;
    MomentsHub* moments_ = nullptr;
    VoicePlayback* voice_ = nullptr;
    // media sending: running uploads, the ones waiting for a slot (oldest first), and the chat a
    // running voice recording belongs to
    int uploading_ = 0;
    std::deque<std::coroutine_handle<>> uploadWaiters_;
    // Set when the session ends: the uploads still waiting for a slot end without uploading.
    bool uploadsEnded_ = false;
    struct UploadSlot;
    void releaseUpload();
    void endUploadWaiters();
    QString recordKey_;
    // channels
    ChannelState channels_;
    struct ChannelRun;
    std::shared_ptr<ChannelRun> channelSyncRun_;
    static QCoro::Task<void> runChannelSync(QPointer<HomeSession> self, std::shared_ptr<ChannelRun> run);
    static QCoro::Task<void> acceptChannelTicket(QPointer<HomeSession> self, Session session, QString ticket);
    Timer* viewsTimer_ = nullptr;
    QString channelsText_;   // the cache text last written
    // ---- info pages closed by a forward, hide notes waiting for a member list, group pins
    // A group's member list arrived (whoever asked): kept, the chat replayed, its waiting hide
    // notes applied.
    void rosterLoaded(const QString& groupID, const QList<GroupMember>& members);
    void stageHeldHides(const QString& groupID);
    // A group's pins changed by `edit` on a fresh read of its settings and saved; `edit` gets the
    // fresh settings (none when the group is gone) and answers why nothing is to be saved (a
    // toast, "" for none), or none to save. Answers that, "" when the session went meanwhile.
    QCoro::Task<std::optional<QString>> writeFreshPins(
        QString groupID, std::function<std::optional<QString>(const GroupRoom* room, QList<GroupPin>& pins)> edit);
};

} // namespace qz
