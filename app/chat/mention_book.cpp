/*
 * Resolves typed mentions to users, splits long text into chunks and ranks members for a
 * half-typed mention. The book files each member's label and name under the key's first character,
 * so resolving looks only at keys that can follow an "@". For completion, mentionToken cuts the
 * query out before the caret, and mentionMatches folds it and ranks it against the folded fields
 * the book caches, breaking ties by times such as lastSpokeTimes collects. Lengths and positions
 * are UTF-16 code units throughout, while grapheme clusters matter for hard cuts and loose
 * matching.
 */
#include "mention_book.h"

#include <QTextBoundaryFinder>
#include <algorithm>

namespace qz {

namespace {

constexpr qsizetype kChunkMax = 4096;
constexpr qsizetype kChunkHalf = 2048;
constexpr qsizetype kQueryMax = 24;
constexpr int kMatchesMax = 100;

// The blanks trimmed around a chunk.
bool isChunkSpace(QChar ch) {
    const char16_t c = ch.unicode();
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000 || c == 0xFEFF;
}

// The regular-expression class "\s" of the composer's rules (no U+0085 there).
bool isPatternSpace(QChar ch) { return ch.unicode() != 0x85 && isChunkSpace(ch); }

bool isFoldSeparator(QChar ch) {
    const char16_t c = ch.unicode();
    return c == u'-' || c == u'_' || c == 0x00B7 || c == u'.' || isPatternSpace(ch);
}

// Returns a view into the caller's text, as trimStart does, so that text must outlive the result.
QStringView trimEnd(QStringView s) {
    qsizetype n = s.size();
    while (n > 0 && isChunkSpace(s[n - 1])) --n;
    return s.left(n);
}

QStringView trimStart(QStringView s) {
    qsizetype i = 0;
    while (i < s.size() && isChunkSpace(s[i])) ++i;
    return s.mid(i);
}

// Where a hard cut at `at` may fall: the grapheme boundary at or before it, or, when a single
// cluster runs from the start past it, the code-point boundary at or before it. Only the text up to
// a little past the cut is looked at, so cutting a long text stays linear.
qsizetype safeCut(QStringView rest, qsizetype at) {
    // The 64 units past the cut let the finder see whether a cluster continues across it. The
    // caller must pass a rest longer than `at`, since rest[at] is read below.
    const QStringView head = rest.left(std::min(rest.size(), at + 64));
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, head);
    f.setPosition(at);
    if (f.isAtBoundary()) return at;
    const qsizetype back = f.toPreviousBoundary();
    if (back > 0) return back;
    // One cluster fills everything up to the cut, so it has to be broken, but a surrogate pair
    // must not be: with the pair at 4095 and 4096, the cut moves to 4095.
    if (rest[at].isLowSurrogate() && rest[at - 1].isHighSurrogate()) return at - 1;
    return at;
}

// Grapheme cluster ends of a text (after 0); empty when every code unit is a cluster of its own.
std::vector<int> clusterEnds(QStringView s) {
    // "e" plus a combining accent plus "b" gives {2, 3}. Plain "abc" would give {1, 2, 3}, as many
    // ends as units, and is cleared so that callers can take the cheaper path by unit.
    std::vector<int> ends;
    if (s.isEmpty()) return ends;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, s);
    for (qsizetype at = f.toNextBoundary(); at > 0; at = f.toNextBoundary()) ends.push_back(int(at));
    if (ends.size() == size_t(s.size())) ends.clear();
    return ends;
}

// Borrows both the text and the ends; whoever builds one keeps them alive while it is used.
struct Clustered {
    QStringView text;
    const std::vector<int>* ends; // empty: one unit a cluster
    int count() const { return ends->empty() ? int(text.size()) : int(ends->size()); }
    QStringView at(int i) const {
        if (ends->empty()) return text.mid(i, 1);
        const int from = i == 0 ? 0 : (*ends)[i - 1];
        return text.mid(from, (*ends)[i] - from);
    }
};

// Every cluster of q, in order, among f's clusters.
bool clusterSubsequence(const Clustered& q, const Clustered& f) {
    const int qn = q.count();
    if (qn == 0) return true;
    int i = 0;
    // With one unit a cluster on both sides, plain characters can be compared. Otherwise at() cuts
    // whole clusters, so a bare "e" does not match an "e" that carries a combining accent.
    if (q.ends->empty() && f.ends->empty()) {
        for (QChar c : f.text)
            if (c == q.text[i] && ++i == qn) return true;
        return false;
    }
    const int fn = f.count();
    for (int j = 0; j < fn; ++j)
        if (f.at(j) == q.at(i) && ++i == qn) return true;
    return false;
}

// Lower is better, -1 is no match. For the query "an", "anna" ranks 0 (prefix), "ivan" 1 (inside),
// "allen" 2 (in order with gaps) and "bob" -1. An empty query ranks 0 against everything.
int rankFolded(const Clustered& q, const Clustered& f) {
    if (q.text.isEmpty()) return 0;
    if (f.text.startsWith(q.text)) return 0;
    if (f.text.contains(q.text)) return 1;
    return clusterSubsequence(q, f) ? 2 : -1;
}

} // namespace

// ---- the book ----

MentionBook::MentionBook(const QString& myId, const QString& myName, QList<Mention> mentions)
    : mentions_(std::move(mentions)) {
    for (const Mention& m : mentions_) {
        add(m.label, m.name, m.userID);
        add(m.name, m.name, m.userID);
    }
    add(myName, myName, myId);
    // Longest key first, which resolve relies on. The sort is stable, so among equal keys the
    // member added earlier wins, and the user's own name comes last.
    for (auto& bucket : entries_)
        std::stable_sort(bucket.begin(), bucket.end(),
                         [](const MentionEntry& a, const MentionEntry& b) { return a.key.size() > b.key.size(); });
}

// One shared book without entries: add drops the blank name and ID it is built from.
MentionBookPtr MentionBook::empty() {
    static const MentionBookPtr book = std::make_shared<const MentionBook>(QString(), QString(), QList<Mention>{});
    return book;
}

void MentionBook::add(const QString& key, const QString& nick, const QString& userID) {
    const QString k = key.trimmed();
    const QString n = nick.trimmed();
    if (k.isEmpty() || userID.isEmpty() || n.isEmpty()) return;
    QList<MentionEntry>& bucket = entries_[k[0]];
    // The same key may stand for several users; only a repeat for the same user is dropped, as
    // when label and name are equal.
    for (const MentionEntry& e : bucket)
        if (e.key == k && e.userID == userID) return;
    bucket.append(MentionEntry{k, n, userID});
}

QList<MentionEntry> MentionBook::near(const QString& text) const {
    QList<MentionEntry> out;
    if (entries_.isEmpty()) return out;
    // An "@" at the very end has no character to look up and ends the loop. A bucket is appended
    // again for each "@" that leads to it, so the result can hold repeats.
    for (qsizetype a = text.indexOf(u'@'); a >= 0 && a + 1 < text.size(); a = text.indexOf(u'@', a + 1)) {
        const auto it = entries_.constFind(text[a + 1]);
        if (it != entries_.constEnd()) out.append(*it);
    }
    return out;
}

MentionBook::Resolved MentionBook::resolve(const QString& text) const {
    Resolved r;
    if (!text.contains(u'@')) {
        r.text = text;
        return r;
    }
    const qsizetype n = text.size();
    r.text.reserve(n);
    qsizetype a = 0;
    while (a < n) {
        const qsizetype b = text.indexOf(u'@', a);
        if (b < 0) {
            r.text += QStringView(text).mid(a);
            break;
        }
        r.text += QStringView(text).mid(a, b - a);
        a = b + 1;
        // The first key that fits is also the longest: with "Ann" and "Ann Lee" in the bucket,
        // "@Ann Lee" takes the second. Case must match.
        const MentionEntry* hit = nullptr;
        if (a < n) {
            const auto it = entries_.constFind(text[a]);
            if (it != entries_.constEnd())
                for (const MentionEntry& e : *it)
                    if (QStringView(text).mid(a).startsWith(e.key)) {
                        hit = &e;
                        break;
                    }
        }
        r.text += u'@';
        // The scan goes on right after this "@", so in "@@Ann" the second one still gets its own
        // lookup.
        if (!hit) continue;
        r.text += hit->nick;
        r.mentions.insert(hit->userID, hit->nick);
        // Skips the key as typed, not the nick written in its place: with label "Ann Lee" and name
        // "Ann", "@Ann Lee hi" becomes "@Ann hi".
        a += hit->key.size();
    }
    return r;
}

// Built on the first call and kept. Entries stand in the order of mentions_, which lets
// mentionMatches use one index for both lists.
const std::vector<MentionBook::FoldedMention>& MentionBook::folded() const {
    if (!foldedMade_) {
        folded_.reserve(size_t(mentions_.size()));
        for (const Mention& m : mentions_) {
            FoldedMention f;
            const QString* fields[3] = {&m.label, &m.name, &m.userID};
            for (int k = 0; k < 3; ++k) {
                f.fields[k].text = fold(*fields[k]);
                f.fields[k].clusters = clusterEnds(f.fields[k].text);
            }
            folded_.push_back(std::move(f));
        }
        foldedMade_ = true;
    }
    return folded_;
}

// ---- sending ----

QStringList splitOstrelText(const QString& text) {
    if (text.size() <= kChunkMax) return {text};
    QStringList out;
    QStringView rest(text);
    while (rest.size() > kChunkMax) {
        // Index 4096 itself is searched, so a break there still leaves a full chunk. A break
        // before 2048, or none (-1), is passed over to avoid tiny chunks: in 5000 units with a
        // newline at 1000 and a space at 4000, the cut falls at 4000 and 999 units remain after
        // trimming.
        qsizetype cut = rest.lastIndexOf(u'\n', kChunkMax);
        if (cut < kChunkHalf) cut = rest.lastIndexOf(u' ', kChunkMax);
        if (cut < kChunkHalf) cut = safeCut(rest, kChunkMax);
        // A chunk of blanks only is no message.
        const QStringView chunk = trimEnd(rest.left(cut));
        if (!chunk.isEmpty()) out << chunk.toString();
        rest = trimStart(rest.mid(cut));
    }
    if (!rest.isEmpty()) out << rest.toString();
    // A long text of blanks alone leaves no chunk; it comes back whole, so the list is not empty.
    if (out.isEmpty()) out << text;
    return out;
}

MentionMap mentionsInChunk(const QString& chunk, const MentionMap& mentions) {
    MentionMap out;
    for (const auto& [userID, nick] : mentions)
        if (chunk.contains(nick)) out.insert(userID, nick); // "@" + nick is contained in nick's test
    return out;
}

// ---- completion ----

std::optional<MentionToken> mentionToken(const QString& text, int selectionStart, int selectionEnd, bool isGroup,
                                         bool hasCandidates) {
    if (!isGroup || !hasCandidates || selectionStart != selectionEnd) return std::nullopt;
    const int c = selectionStart;
    // At caret 0 the search below would start from -1, which Qt reads as the last character, and
    // could find an "@" behind the caret.
    if (c < 1 || c > text.size()) return std::nullopt;
    const qsizetype at = text.lastIndexOf(u'@', c - 1);
    if (at < 0 || c - at - 1 > kQueryMax) return std::nullopt;
    // For "hi @an" with the caret at 6, the "@" is at 3 and the query is the 2 units "an". Right
    // after an "@" the query is empty, which still counts as a token.
    const QStringView query = QStringView(text).mid(at + 1, c - at - 1);
    if (std::any_of(query.begin(), query.end(), isPatternSpace)) return std::nullopt;
    return MentionToken{int(at), query.toString()};
}

// Lowercases and drops separators, so "Anna-Maria K." becomes "annamariak" and is found by "annam"
// or "anna_m".
QString fold(QStringView text) {
    const QString lower = text.toString().toLower();
    QString out;
    out.reserve(lower.size());
    for (QChar c : lower)
        if (!isFoldSeparator(c)) out += c;
    return out;
}

// The query must be folded already; the field is folded here.
int fuzzyRank(QStringView foldedQuery, QStringView field) {
    if (foldedQuery.isEmpty()) return 0;
    const QString f = fold(field);
    const std::vector<int> qEnds = clusterEnds(foldedQuery);
    const std::vector<int> fEnds = clusterEnds(f);
    return rankFolded(Clustered{foldedQuery, &qEnds}, Clustered{f, &fEnds});
}

QHash<QString, qint64> lastSpokeTimes(const QList<TextMessage>& messages) {
    QHash<QString, qint64> out;
    for (const TextMessage& m : messages) {
        if (m.isService()) continue;
        // Keeps the latest time per sender, whatever order the messages come in.
        auto it = out.find(m.sendID());
        if (it == out.end()) out.insert(m.sendID(), m.sendTime());
        else if (m.sendTime() > *it) *it = m.sendTime();
    }
    return out;
}

QList<Mention> mentionMatches(const MentionBook& book, const QString& query, const QHash<QString, qint64>& lastSpoke) {
    const QString q = fold(query);
    const std::vector<int> qEnds = clusterEnds(q);
    const Clustered cq{q, &qEnds};
    const QList<Mention>& all = book.mentions();
    const auto& folded = book.folded();

    struct Hit {
        int rank;
        qint64 spoke;
        int index;
    };
    std::vector<Hit> hits;
    hits.reserve(size_t(all.size()));
    for (int i = 0; i < all.size(); ++i) {
        // The best rank among label, name and user ID counts; 0 cannot be beaten, so the search
        // stops there.
        int best = -1;
        for (const MentionBook::FoldedField& field : folded[size_t(i)].fields) {
            const int r = rankFolded(cq, Clustered{field.text, &field.clusters});
            if (r >= 0 && (best < 0 || r < best)) best = r;
            if (best == 0) break;
        }
        if (best >= 0) hits.push_back(Hit{best, lastSpoke.value(all[i].userID, 0), i});
    }
    // Better rank first, then whoever spoke last, then label. Members without a known time count
    // as 0 and follow those who spoke. An empty query ranks everyone 0, so recency leads.
    std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
        if (a.rank != b.rank) return a.rank < b.rank;
        if (a.spoke != b.spoke) return a.spoke > b.spoke;
        return all[a.index].label < all[b.index].label;
    });
    QList<Mention> out;
    // The cap is applied after sorting, so it drops the weakest matches.
    const int n = std::min<int>(int(hits.size()), kMatchesMax);
    out.reserve(n);
    for (int i = 0; i < n; ++i) out << all[hits[size_t(i)].index];
    return out;
}

} // namespace qz
