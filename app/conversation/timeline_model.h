#pragma once
// What the open chat's timeline shows, without any widget: which kept messages become rows, the
// window of rows around a jump target in older history, the in-chat search, and what each row
// derives from the whole chat (reactions, edits, ticks, day chips, quote texts, albums).
//
// Everything is computed once when the chat's messages, the window or the search change, never
// while painting or scrolling: a row asks the model in constant time.

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "conversation/message_rules.h"
#include "server/proto_min.h"

namespace qz {

// A sender's name and face picture.
struct Face {
    QString name;
    QString face;
    bool operator==(const Face&) const = default;
};

// One reaction chip under a message.
struct ReactionChip {
    QString emoji;
    QList<Face> reactors;   // in reaction order
    bool mine = false;
    int count = 0;          // a total shown when there are no reactors (channel chips)
    bool operator==(const ReactionChip&) const = default;
};

// The chat as the timeline reads it.
struct TimelineChat {
    QString threadKey;
    bool isGroup = false;
    QString myId;
    QString channelId;
    QList<TextMessage> messages;   // every kept message, oldest first
    bool reactionsAllowed = true;
    qint64 seenSeq = 0;            // the highest read position of the group's readers
    QHash<QString, Face> faces;
    std::optional<QHash<QString, QList<ReactionChip>>> channelChips;
    std::optional<QSet<QString>> channelEdited;
    std::function<QString(const QString& userId)> senderLabel;
};

// One row of the timeline, oldest first.
struct TimelineRow {
    int message = -1;           // index into TimelineChat::messages
    bool dayChip = false;       // a day chip above it
    bool folded = false;        // an album item drawn at its album's first row: no size of its own
    QList<int> album;           // for an album's first row: its items (message indexes) in row order
    bool finalCall = false;
    bool mine = false;
    int checks = 0;
    bool edited = false;
    QString quoteStamp;
    QString shownQuote;
    bool operator==(const TimelineRow&) const = default;
};

class TimelineModel {
public:
    // New inputs. Another thread key is another chat: the window, the search, paging and the
    // arrival count start over. Recomputes everything rows derive.
    void setChat(TimelineChat chat);
    const TimelineChat& chat() const { return chat_; }
    const QList<TextMessage>& messages() const { return chat_.messages; }
    // Bumped whenever the rows may have changed.
    quint64 generation() const { return generation_; }
    // The rows before this one are the same messages with the same values as in the previous
    // generation (a message sent or arriving at the newest end changes only the rows after it).
    int changedFrom() const { return changedFrom_; }

    // ---- rows ----
    bool visibleMessage(int index) const;
    bool visibleMessage(const TextMessage& m) const;
    const QList<TimelineRow>& rows() const { return rows_; }
    const TextMessage& messageOf(const TimelineRow& r) const { return chat_.messages[r.message]; }
    // The row of a message ID, -1 when it has none.
    int rowOf(const QString& id) const;
    // The row a jump to this message lands on (an album item's album), -1 when none.
    int jumpRowOf(const QString& id) const;
    // The kept message with this ID, -1 when none.
    int indexOf(const QString& id) const;
    const QList<ReactionChip>* reactions(const QString& id) const;
    bool edited(const QString& id) const;

    // ---- window ----
    bool windowOpen() const { return sliceLo_.has_value() && sliceHi_.has_value(); }
    std::optional<qint64> sliceLo() const { return sliceLo_; }
    std::optional<qint64> sliceHi() const { return sliceHi_; }
    void armSlice(const QString& id);
    void growSlice();
    void closeSlice();
    // The largest loaded seq (0 when none) and the start of the run of loaded seqs ending there.
    qint64 topSeq() const { return seqs_.empty() ? 0 : seqs_.back(); }
    qint64 newestBlockStart() const;

    // ---- paging ----
    struct PageAsk {
        qint64 seq = 0;
        bool older = false;
    };
    // The page to ask for at a scroll offset (0 = the newest end), or none.
    std::optional<PageAsk> pageRequest(qreal offset, qreal maxExtent) const;
    bool noOlder() const { return noOlder_; }
    // A page asked for in the chat with this key ended with a result (1 added, 0 none, 2 failed or
    // busy). Only an older page of the chat still shown that found nothing ends older paging.
    void pageDone(const QString& threadKey, bool older, int result);

    // ---- search ----
    bool searching() const { return searching_; }
    void openSearch();
    void closeSearch();
    const QString& query() const { return query_; }
    // New search text: recomputes the hits, keeping the current one when it still matches.
    void setQuery(const QString& text);
    void recompute();
    const QStringList& hits() const { return hits_; }
    int hitIndex() const { return hitIndex_; }
    QString currentHit() const { return hits_.isEmpty() ? QString() : hits_.value(hitIndex_); }
    // Moves to the next older (+1) or newer (-1) hit; its ID, or none at either end.
    std::optional<QString> stepHit(int d);
    bool matchesQuery(const TextMessage& m, const QString& lowerQuery) const;

    // ---- arrivals ----
    struct Arrivals {
        bool goBottom = false;   // my message sent in this view arrived
        int fromOthers = 0;
    };
    // Since the last call (or the chat was shown), what arrived. Call after setChat of the same chat.
    Arrivals noteArrivals();
    qint64 openedAt() const { return openedAt_; }

private:
    void derive();
    // Takes a change confined to the newest messages (sent, arrived, settled) without deriving the
    // whole chat again; false when the change reaches further and everything must be derived.
    bool takeTail(TimelineChat& next);
    bool sameContext(const TimelineChat& next) const;
    void growBounds();
    void rebuildRows();
    // Appends the rows of messages from this index on, continuing the day and album state of the
    // rows already there.
    void appendRows(int fromMessage);
    QString quoteStampOf(const TextMessage& m) const;
    QString shownQuoteOf(const TextMessage& m) const;
    static QString albumKey(const TextMessage& m);

    TimelineChat chat_;
    quint64 generation_ = 0;
    int changedFrom_ = 0;
    QList<TimelineRow> rows_;
    QHash<QString, int> rowById_;
    QHash<QString, int> indexById_;
    std::vector<char> visible_;
    std::vector<qint64> seqs_;   // loaded seqs, ascending, no repeats
    QHash<QString, QList<ReactionChip>> reactions_;
    QSet<QString> edited_;
    PeerReplies replies_;
    // IDs that other messages point at (quotes, edits): a change of whether such a message is
    // kept changes other rows.
    QSet<QString> pointedAt_;
    bool repeatedIds_ = false;

    std::optional<qint64> sliceLo_;
    std::optional<qint64> sliceHi_;
    bool noOlder_ = false;

    bool searching_ = false;
    QString query_;
    QStringList hits_;
    int hitIndex_ = 0;

    std::optional<QString> lastSeenId_;
    qint64 openedAt_ = 0;
};

} // namespace qz
