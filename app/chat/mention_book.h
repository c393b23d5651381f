#pragma once
// @-mentions without a widget: the dictionary of one group (what may follow an "@" and whom it
// names), resolving a draft into the text to send and its mentions, cutting a long text into the
// chunks the gateway accepts, and the completion list's rules (the token under the caret, folding,
// ranking and matching).
//
// Positions and lengths are UTF-16 code units, as QString counts them.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "server/proto_min.h"

namespace qz {

// One member of the open group other than me, as the completion list shows them.
struct Mention {
    QString userID;
    QString label; // the name I know them by (my remark for a friend, else their nickname)
    QString name;  // their own nickname, written into the sent text
    QString face;
    QString role;  // already through L(): owner, administrator or ""

    bool operator==(const Mention&) const = default;
};

// What may follow an "@" (key), what the sent text says instead (nick), and who it is.
struct MentionEntry {
    QString key;
    QString nick;
    QString userID;

    bool operator==(const MentionEntry&) const = default;
};

class MentionBook;
using MentionBookPtr = std::shared_ptr<const MentionBook>;

// The mention dictionary of one group. Immutable once built; shared between the session that
// builds it, the composer that highlights with it and the view that lists its members.
class MentionBook {
public:
    MentionBook(const QString& myId, const QString& myName, QList<Mention> mentions);

    // The one book of chats without mentions (direct chats, channels, no chat open).
    static MentionBookPtr empty();

    const QList<Mention>& mentions() const { return mentions_; }
    // Entries by the first code unit of their key, longest key first.
    const QHash<QChar, QList<MentionEntry>>& entries() const { return entries_; }

    // Every entry that may follow one of the text's "@" (by the next character; repeats kept).
    QList<MentionEntry> near(const QString& text) const;

    struct Resolved {
        MentionMap mentions; // user ID to nick, in the order first written
        QString text;        // every "@key" rewritten to "@nick"
    };
    Resolved resolve(const QString& text) const;

    // The folded label, name and user ID of each mention (in mentions() order), made on first use:
    // a keystroke after "@" ranks every member without folding their names again.
    struct FoldedField {
        QString text;
        std::vector<int> clusters; // grapheme boundaries after 0; empty when every unit is its own cluster
    };
    struct FoldedMention {
        FoldedField fields[3];
    };
    const std::vector<FoldedMention>& folded() const;

private:
    void add(const QString& key, const QString& nick, const QString& userID);

    QList<Mention> mentions_;
    QHash<QChar, QList<MentionEntry>> entries_;
    mutable std::vector<FoldedMention> folded_;
    mutable bool foldedMade_ = false;
};

// The text cut into pieces the gateway takes (at most 4096 units each), preferring a line break,
// then a blank, in the second half; never an empty list. A hard cut never splits a character: it
// moves back to a grapheme boundary (a code-point boundary when one cluster fills the chunk).
QStringList splitOstrelText(const QString& text);

// The mentions a chunk carries: those of the map whose nick it holds (with or without "@").
MentionMap mentionsInChunk(const QString& chunk, const MentionMap& mentions);

// ---- completion ----

// The "@" being typed: its position and what follows it up to the caret.
struct MentionToken {
    int at = -1;
    QString query;
    // at, ":", query; what tells one token from another.
    QString key() const { return QString::number(at) + u':' + query; }
    bool operator==(const MentionToken&) const = default;
};

// The token under a collapsed caret, in a group with candidates: the last "@" before the caret,
// followed by at most 24 units without whitespace.
std::optional<MentionToken> mentionToken(const QString& text, int selectionStart, int selectionEnd, bool isGroup,
                                         bool hasCandidates);

// Lower-cased, without whitespace, "-", "_", "·" and ".".
QString fold(QStringView text);

// How well a field answers a folded query: 0 prefix (or empty query), 1 contained, 2 the query's
// grapheme clusters in order, -1 no match.
int fuzzyRank(QStringView foldedQuery, QStringView field);

// User ID to the newest send time of their messages that are not service messages.
QHash<QString, qint64> lastSpokeTimes(const QList<TextMessage>& messages);

// The candidates for a query: best rank first, then who spoke last, then by label; at most 100.
QList<Mention> mentionMatches(const MentionBook& book, const QString& query, const QHash<QString, qint64>& lastSpoke);

} // namespace qz
