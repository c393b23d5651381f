#pragma once
// What the conversation hands its timeline on every repaint of the home state: the chat as the
// model reads it, the view-only values rows show, and the callbacks into the home state.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

#include "conversation/timeline_model.h"
#include "kit/kx_style_menu.h"
#include "kit/kx_style_text.h"

namespace qz {

// The shared voice player as the bubbles read it.
struct VoiceState {
    QString current;   // key of the loaded clip: its URL, or "voice-draft"
    bool playing = false;
    qreal progress = 0;
    bool operator==(const VoiceState&) const = default;
};

struct TimelineInputs {
    TimelineChat chat;
    QHash<QString, QString> roles;
    QSet<QString> mutedMembers;
    // Grows as the session learns senders' names (a member list read, a name carried by a
    // message): the rows are laid out again with the names.
    qsizetype namesKnown = 0;
    QSet<QString> selected;
    bool blocked = false;
    bool replyOff = false;
    QHash<QString, qint64> channelViews;
    // Groups that no longer exist (dismissed): an invitation card to one says so.
    QSet<QString> goneGroups;
    QString lastReaction;         // message ID "|" emoji of the last live reaction
    qint64 lastReactionAt = 0;
    QStringList unreadMentions;   // newest first
    // Requests of the home state, acted on when a counter changes.
    QString jumpId;
    int jumpAsk = 0;
    int searchAsk = 0;
    VoiceState voice;

    std::function<QString(qint64 ms)> clock;
    std::function<MentionView(const TextMessage&)> mentionView;
    // 1 added, 0 nothing more that way, 2 failed or busy.
    std::function<QCoro::Task<int>(qint64 seq, bool older)> onLoadNeighbor;
    std::function<void(const TextMessage&)> onRetry;
    std::function<void(const TextMessage&)> onReply;
    std::function<void(const TextMessage&)> onToggleSelect;
    std::function<void(const TextMessage&)> onOpenMedia;
    std::function<void(const TextMessage&)> onOpenGroupCard;
    std::function<void(const TextMessage&, MessagePeek)> onMessageMenu;
    std::function<void(const TextMessage&, const QString& emoji)> onReact;
    std::function<void(const QString& userId)> onOpenMember;
    std::function<void(qint64 seq)> onPostSeen;
    std::function<void(const QString& kind)> onCall;
    std::function<void(const QString& id)> onSeeMention;
    std::function<void(const QString& id)> onOpenAnnounce;
    std::function<void(const QString& quoteId)> onOpenChannelQuote;
    std::function<void(const QString& card)> onOpenChannelCard;
    std::function<void(const QString& card)> onOpenMoment;
    std::function<QString(const QString& card)> momentName;
    std::function<bool(const QString& groupId)> isJoinedGroup;
    std::function<bool(const QString& channelId)> isJoinedChannel;
    // Plays or pauses a clip (the player's toggle by URL).
    std::function<void(const QString& url)> onToggleVoice;
    // Set by the timeline itself: media bodies deliver late results for its lifetime, naming the
    // media key they concern.
    QObject* mediaOwner = nullptr;
    std::function<void(const QString& mediaKey)> onMediaResult;
    // The same for a new frame of a moving picture: the rows are only painted again.
    std::function<void(const QString& mediaKey)> onMediaFrame;
};

} // namespace qz
