/*
 * Keeps one conversation view and its timeline in step with the chat that is open in the session.
 * State flows one way: the session's change, link and voice signals all lead to rebuild, which
 * reads the model's active key, gathers two sets of inputs from scratch and hands one to the view
 * and one to the timeline. User actions travel back through callbacks in those inputs, which act
 * on the session instead of altering the view. Opening, closing and asking for a search follow the
 * same path: they tell navigation first, then rebuild. The cached key_ changes in rebuild alone,
 * and the lookups of the open chat depend on it.
 */
#include "open_chat.h"
#include "front/message_actions.h"
#include "front/action_flows.h"

#include <QPointer>
#include <QSet>
#include <QTextCursor>
#include <QVBoxLayout>
#include <algorithm>

#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "front/chat_list_rows.h"
#include "chat/channels.h"
#include "front/composer.h"
#include "front/conversation_bindings.h"
#include "front/group_joins.h"
#include "chat/group_mentions.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/history_clearing.h"
#include "chat/home_account.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "chat/media_sending.h"
#include "chat/mention_draft.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/read_cursors.h"
#include "chat/row_rules.h"
#include "front/side_pages.h"
#include "chat/text_send.h"
#include "chat/text_sending.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "conversation/composer_field.h"
#include "conversation/message_rules.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bars.h"
#include "kit/kx_style_text.h"

namespace qz {

namespace {
// A free coroutine, not a capturing lambda: the page may outlive the inputs that asked for it.
QCoro::Task<int> loadNeighborOf(QPointer<HomeCore> s, qint64 seq, bool older) {
    if (!s) co_return 2;
    // Nothing after the await touches the session, so it need not be checked again when the load
    // ends.
    const int result = co_await s->history().loadNeighbor(seq, older);
    co_return result;
}
} // namespace

// The session must not be null here, although later methods check for it: the initializer list
// already reads its composer's document to build the draft.
OpenChat::OpenChat(HomeCore* session, QWidget* parent)
    : QWidget(parent), session_(session), view_(new Conversation(this)), timeline_(new Timeline), searchBar_(nullptr),
      draft_(session->composer().document()) {
    setObjectName(QStringLiteral("OpenChat"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(view_);
    view_->setTimeline(timeline_);
    connect(view_, &Conversation::mentionListShown, timeline_, &Timeline::setMentionListShown);
    // The in-chat search takes the header's place while it is open.
    searchBar_ = new TimelineSearchBar(timeline_);
    view_->setSearchBar(searchBar_);
    // The view is switched to searching first, so the bar is already in the header's place when
    // its field is asked to take the focus.
    connect(timeline_, &Timeline::searchingChanged, this, [this](bool open) {
        view_->setSearching(open);
        if (open) searchBar_->focusField();
    });
    // One repaint per turn of the session's changes, and the header's link line as it moves.
    connect(session_, &HomeCore::changed, this, &OpenChat::rebuild);
    connect(&session_->gateway(), &ImGateway::linkStateChanged, this, &OpenChat::rebuild);
    // A reply quotes the replied message as the conversation labels it.
    session_->sending().setQuoteRule(&quoteLabel);
    // The voice draft bar follows the player.
    connect(&session_->voicePlayback(), &VoicePlayback::changed, this, &OpenChat::rebuild);
}

// Fills the attachment, recording and voice draft part of the inputs. The thread is read only
// during this call; the callbacks keep just the session pointer and ask it for the current state
// when they run, so they must not be called after the session is gone.
void OpenChat::bindMedia(ConversationInputs& in, const Thread& t) {
    HomeCore* s = session_;
    in.recording = s->mediaSending().recording();
    in.onAttach = [s](std::function<QRect()> anchor) { detachTask(s->composer().attachSheet(std::move(anchor))); };
    // A channel takes files only from its owner.
    if (!s->isChannelThread(t) || s->channels().ownsChannel(t.id()))
        in.onFiles = [s](const QList<PickedFile>& files) {
            if (files.size() > 9) s->toast(L(QStringLiteral("一次最多 %s 个"), QString::number(9)));
            s->composer().openComposer(files);
        };
    in.onRecordStart = [s] { s->mediaSending().recordStart(); };
    in.onRecordEnd = [s](std::optional<PickedFile> clip, std::optional<QString> error) { s->mediaSending().recordEnd(std::move(clip), std::move(error)); };
    in.hasVoiceDraft = t.voiceDraft().has_value();
    // No draft and a negative length both show as 0: a draft of -3 seconds gives 0, one of 12
    // gives 12.
    in.voiceDraftSeconds = t.voiceDraft() ? int(std::max<qint64>(0, t.voiceDraft()->seconds)) : 0;
    const VoicePlayback& player = s->voicePlayback();
    in.voice = VoiceState{player.current(), player.playing(), player.progress()};
    // The clip is fetched at the tap, not at the rebuild, so a draft that has gone in the meantime
    // makes the tap do nothing. A clip without a type is played as audio/mp4.
    in.onPlayVoiceDraft = [s] {
        if (const std::optional<PickedFile> clip = s->mediaSending().voiceClip())
            s->voicePlayback().toggleBytes(clip->bytes, clip->type.isEmpty() ? QStringLiteral("audio/mp4") : clip->type);
    };
    in.onDiscardVoiceDraft = [s] { s->mediaSending().discardVoiceDraft(); };
    in.onSendVoiceDraft = [s] { detachTask(s->composer().sendVoiceDraft()); };
}

// Left to QWidget, the child view would be deleted in the base destructor, when the members of
// this class are already destroyed.
OpenChat::~OpenChat() {
    // The view holds a pointer to hooks_ and callbacks into this object: it goes first.
    delete view_;
}

// Finds the chat by the key of the last rebuild, so it can trail the model's active key until the
// next one. The result is null when the session is gone, no chat is open or the model no longer
// has the key. The pointer belongs to the model: look it up again instead of storing it.
const Thread* OpenChat::thread() const {
    if (!session_ || key_.isEmpty()) return nullptr;
    return session_->model().thread(key_);
}

// An unknown key returns false and leaves the open chat as it was. key_ is not set here: rebuild
// must see it differ from the model's active key to run its steps for a new chat.
bool OpenChat::open(const QString& key) {
    if (!session_) return false;
    const Thread* chat = session_->model().thread(key);
    if (!chat) return false;
    session_->nav().openThread(*chat);
    rebuild();
    return true;
}

// The request reaches the timeline through rebuild, which copies navigation's searchAsk into the
// inputs.
void OpenChat::askSearch() {
    if (key_.isEmpty() || !session_) return;
    session_->nav().askSearch();
    rebuild();
}

// After navigation closes the chat, rebuild empties key_ and stops there, without sending new
// inputs.
void OpenChat::close() {
    if (!session_ || !session_->model().activeKey()) return;
    session_->nav().closeChat();
    rebuild();
}

MentionBookPtr OpenChat::book() const {
    if (!session_) return MentionBook::empty();
    return session_->mentions().mentionBook(thread());
}

// The first match wins: my own name, a friend's title, the nickname in the open group, then the
// name known to people. A friend is therefore shown by title even in a group where they use
// another nickname.
QString OpenChat::senderLabel(const QString& userID) const {
    if (!session_) return userID;
    if (userID == session_->session().userID) {
        const QString mine = session_->account().myName().trimmed();
        return mine.isEmpty() ? L(QStringLiteral("我")) : mine;
    }
    for (const Person& p : session_->people().friends())
        if (p.userID == userID) return p.title();
    if (const Thread* t = thread(); t && t->isGroup()) {
        for (const GroupMember& m : session_->groups().rosters().value(t->id())) {
            // A nickname that is blank or merely repeats the ID tells nothing, so the search goes
            // on: for user u7, " Lin " gives "Lin", while "u7" falls through to the last lookup.
            const QString name = m.nickname.trimmed();
            if (m.userID == userID && !name.isEmpty() && name != userID) return name;
        }
    }
    // A name the member's own messages carried, until the member list has it.
    return session_->people().nameOf(userID);
}

// Runs when a chat is opened and again whenever the view asks for the pool. Both loads are
// detached, so the caller goes on before they finish; chats that are not groups are skipped.
void OpenChat::loadMentionPool() {
    const Thread* t = thread();
    if (!t || !t->isGroup() || !session_) return;
    // The member list answers the session's rights as well; the session keeps one per group.
    if (!session_->groups().rosters().contains(t->id())) detachTask(session_->groupRights().loadPinRole(t->id()));
    detachTask(session_->mentions().loadMentionPool(t->id()));
}

// Safe to repeat for the same chat: steps meant for a newly opened one sit behind the key
// comparison, and everything else is computed anew.
void OpenChat::rebuild() {
    if (!session_) return;
    // The view follows the session's open chat; a new one starts with the caret at its text's end.
    const QString now = session_->model().activeKey().value_or(QString());
    // Without this test each session change would throw the caret to the end and start the loads
    // again. key_ is assigned before loadMentionPool, which finds its group through thread() and
    // would otherwise look at the previous chat.
    if (now != key_) {
        key_ = now;
        session_->sending().restartTypingPulse();
        if (!key_.isEmpty()) {
            loadMentionPool();
            if (ComposerField* field = view_->composer()) field->moveCursor(QTextCursor::End);
        }
    }
    // With no chat to show, the view and timeline keep the inputs they last received.
    const Thread* t = thread();
    if (!t) return;
    HomeCore* s = session_;
    // Callbacks that need the chat later capture this copy, not t, because the thread may have
    // left the model by the time they run.
    const QString key = key_;
    const bool group = t->isGroup();
    const MentionBookPtr b = book();
    draft_->setBook(b);

    ConversationInputs in;
    // The header by chat kind; the back button counts what waits in the other chats.
    in.title = s->bindings().headerTitle(*t);
    in.subtitle = s->bindings().headerSubtitle(*t);
    // The online mark relies on the subtitle being exactly the localized "在线", so a change of that
    // wording in headerSubtitle must be made here too.
    in.peerOnline = s->bindings().chatKind(*t) == ConversationBindings::ChatKind::direct && s->isFriend(t->id()) && in.subtitle == L(QStringLiteral("在线"));
    // The cap comes before the narrowing to int: a count of 3000000000 would not fit, and becomes
    // 1000000.
    in.otherUnread = int(std::min<qint64>(s->reads().otherUnread(*t), 1000000));
    in.typingNames = s->presence().typingNames(t->key());
    in.link = s->gateway().linkState();
    in.onRetryLink = [s] { s->gateway().wake(); };
    in.isGroup = group;
    in.myId = s->session().userID;
    in.face = t->face();
    in.color = chatColorIndex(*t);
    in.isSaved = s->isSavedThread(*t);
    in.threadKey = key;
    in.messages = t->shown();
    in.draft = draft_;
    in.mentions = b->mentions();
    if (group) in.onLoadMentionPool = [this] { loadMentionPool(); };
    in.emojiOpen = s->composer().emojiOpen();
    in.selected = s->composer().picked();
    in.editing = s->composer().editing().has_value();
    if (s->composer().editing()) in.editText = quoteLabel(*s->composer().editing());
    in.onCancelEdit = [s] { s->composer().cancelEdit(); };
    in.blockNote = s->sending().blockNote(*t).value_or(QString());
    in.sendingMedia = s->composer().correcting();
    in.onRetry = [s](const TextMessage& m) { detachTask(s->actions().retrySend(m)); };
    bindMedia(in, *t);
    bindChat(in, *t);
    if (s->composer().replyTo()) {
        in.replyName = senderLabel(s->composer().replyTo()->sendID());
        in.replyLabel = quoteLabel(*s->composer().replyTo());
    }
    in.onClearReply = [s] { s->bindings().clearReply(); };
    in.clock = &HomeCore::clock;
    in.senderLabel = [this](const QString& id) { return senderLabel(id); };
    in.onSend = [s] { detachTask(s->composer().send()); };
    // The header's title opens the chat's info page.
    in.onOpenInfo = [s, key] {
        if (const Thread* chat = s->model().thread(key)) detachTask(s->sidePages().openInfo(*chat));
    };
    // The composer is shared: its text belongs to whichever chat is open when it changes.
    in.onDraftChanged = [s](const QString& text) { s->bindings().draftChanged(text); };
    in.onTyping = [s] { s->composer().pulseTyping(); };
    // The open state is copied into the inputs, so the panel follows the toggle only after another
    // rebuild.
    in.onToggleEmoji = [this, s] {
        s->bindings().toggleEmoji();
        rebuild();
    };
    in.onCloseEmoji = [this, s] {
        s->bindings().closeEmoji();
        rebuild();
    };
    // The back button belongs to the one-pane layout only.
    if (onBack_)
        in.onBack = [this] {
            if (onBack_) onBack_();
        };
    in.hooks = &hooks_;
    in.dust = &s->dust();
    in.onEscape = [s] { return s->nav().escape(); };
    in.onEditLast = [s] { return s->composer().editLast(); };
    // Group members, cards and the auto-delete badge.
    in.autoDeleteDays = s->clearing().autoDeleteOf(*t);
    // Left empty for saved messages and channels, which get no way to open the auto-delete page
    // from here.
    if (!in.isSaved && !s->isChannelThread(*t)) in.onOpenAutoDelete = [s, key] { detachTask(s->flows().openAutoDelete(key)); };

    TimelineInputs ti;
    ti.chat.threadKey = key;
    ti.searchAsk = s->nav().searchAsk();
    ti.jumpId = s->nav().jumpId();
    ti.jumpAsk = s->nav().jumpAsk();
    ti.chat.isGroup = group;
    ti.chat.myId = s->session().userID;
    ti.chat.messages = t->messages();
    // Collecting distinct senders first keeps the name lookups few, since senderLabel may walk the
    // friends and the group's members: 200 messages from 3 people need 3 lookups.
    QSet<QString> senders;
    for (const TextMessage& m : t->messages()) senders.insert(m.sendID());
    for (const QString& id : senders) ti.chat.faces.insert(id, Face{senderLabel(id), s->people().faceOf(id)});
    ti.chat.senderLabel = [this](const QString& id) { return senderLabel(id); };
    ti.clock = &HomeCore::clock;
    ti.onLoadNeighbor = [s = QPointer<HomeCore>(s)](qint64 seq, bool older) { return loadNeighborOf(s, seq, older); };
    ti.lastReaction = s->model().lastReaction();
    ti.lastReactionAt = s->model().lastReactionAt();
    ti.onRetry = [s](const TextMessage& m) { detachTask(s->actions().retrySend(m)); };
    // A call record's tap calls the peer again, with the record's kind.
    ti.onCall = [s](const QString& kind) { detachTask(s->flows().startCall(kind)); };
    // If the chat has left the model, the message falls back to its plain text with no mentions
    // marked.
    ti.mentionView = [s, key](const TextMessage& m) {
        const Thread* chat = s->model().thread(key);
        if (!chat) return MentionView{{}, {}, m.text()};
        return s->mentions().mentionView(*chat, m);
    };
    ti.unreadMentions = s->mentions().unreadMentions(*t);
    ti.onSeeMention = [s, key](const QString& id) { s->mentions().seeMention(key, id); };
    if (group) {
        // My messages read as read once a member's read position reaches them.
        ti.chat.seenSeq = maxSeenSeq(s->reads().readers().value(t->id()));
        ti.roles = s->groups().rolesOf(t->id());
        ti.mutedMembers = s->groups().mutedIn(t->id());
        // A count, not the names themselves: 12 members and 30 nicknames give 42, and a new entry
        // in either raises it.
        ti.namesKnown = s->groups().rosterOf(t->id()).size() + s->model().nicknames().size();
        ti.onOpenMember = [s, id = t->id()](const QString& userID) { detachTask(s->sidePages().openMember(id, userID)); };
    }
    ti.onOpenGroupCard = [s](const TextMessage& m) { detachTask(s->joins().openGroupCard(m)); };
    ti.isJoinedGroup = [s](const QString& groupID) { return s->groups().groupOf(groupID) != nullptr; };
    ti.goneGroups = s->groups().goneGroups();
    ti.onOpenMedia = [s](const TextMessage& m) { detachTask(s->sidePages().openMedia(m)); };
    // Voice messages play through the account's one player, keyed by their URL.
    const VoicePlayback& player = s->voicePlayback();
    ti.voice = VoiceState{player.current(), player.playing(), player.progress()};
    ti.onToggleVoice = [s](const QString& url) { s->voicePlayback().toggleUrl(url, url); };
    ti.onOpenAnnounce = [s](const QString& id) { detachTask(s->sidePages().openAnnounce(false, id)); };
    bindTimeline(ti, *t);
    bindMenus(ti, *t);
    bindActions(in, ti, *t);
    bindChatMenu(in, *t);
    // Comes after the other binders, so for a channel it can replace what they have set.
    if (s->channels().channelOf(*t)) channelInputs(*t, in);
    // The inputs are moved away here, so everything that fills them has to run earlier. The thread
    // is still read on the next line and must survive this call.
    view_->setInputs(std::move(in));
    // Unlike channelInputs this is called for every kind of chat, and it must precede the move of
    // the timeline's inputs.
    channelTimeline(*t, ti);
    timeline_->setInputs(std::move(ti));
}

} // namespace qz
