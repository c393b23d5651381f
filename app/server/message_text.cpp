/*
 * Turns raw message text into what a message view draws and taps. Mentions come first:
 * mentionDisplay rewrites the text with current names and yields ranges and ids, which
 * mentionSpans cuts into spans, using kxEmojiSpans for each piece; linkSpans can then split the
 * plain spans that are left, so a mention's text is not searched for links. Service texts about
 * auto-delete take a separate path through ttlDays and ttlLine. Two pieces of state are shared by
 * the whole process: the link opener, to be installed before taps can open anything, and the
 * selection record, which announces its changes by signal.
 */
#include "message_text.h"
#include "json_util.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/alert_line.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/report_caught.h"

namespace qz {

namespace {

constexpr QRgb kLinkOwnDark = 0xFFA6D8FF;
constexpr QRgb kLinkDark = 0xFF71BAFA;
constexpr QRgb kLinkLight = 0xFF168ACD;
constexpr QRgb kMentionOwnDark = 0xFF9CD3FF;
constexpr QRgb kMentionDark = 0xFF6AB7FF;

// Counted after closing punctuation is cut off; the shortest domain the pattern accepts, such as
// a.co, has just this length.
constexpr int kMinLinkLength = 4;

const QString kDeletedName = QStringLiteral("该账号已注销");
const QString kSomeone = QStringLiteral("有人");
// The first %s takes the name and the second the period. autoDeleteNotice fills in the Chinese
// phrase for storage, ttlLine the localized one for display, so the order of the two must stay.
const QString kNoticeSet = QStringLiteral("%s 设置了 %s后自动清理聊天记录");
const QString kNoticeOff = QStringLiteral("%s 关闭了自动清理聊天记录");

// Returns a reference so that setKxLinkOpener can replace the one shared function. It starts as a
// function that does nothing because calling an empty std::function would throw.
std::function<void(const QString&)>& linkOpener() {
    // Opening an address is the host's business: the shell installs the bridge's opener at start.
    static std::function<void(const QString&)> f = [](const QString&) {};
    return f;
}

bool isHigh(QChar c) { return c.isHighSurrogate(); }
bool isLow(QChar c) { return c.isLowSurrogate(); }

// Moves an index off the middle of a surrogate pair (to the pair's start).
int snapBack(const QString& s, int i) {
    // In a text of the units a, high, low, b, index 2 lies inside the pair: snapBack gives 1 and
    // snapForward 3. Index 0 and the text's end are left alone.
    if (i > 0 && i < s.size() && isLow(s[i]) && isHigh(s[i - 1])) return i - 1;
    return i;
}
int snapForward(const QString& s, int i) {
    if (i > 0 && i < s.size() && isLow(s[i]) && isHigh(s[i - 1])) return i + 1;
    return i;
}

// The one rule of what is drawn as emoji, for every view: a code point from U+1F000 up, in
// U+2300..U+23FF or U+2600..U+27BF, a variation selector, or one of U+00A9, U+00AE, U+200D, U+20E3,
// U+3030, U+303D, U+3297, U+3299. The star U+2B50 and its block are plain.
bool isEmojiRune(char32_t c) {
    if (c >= 0x1F000) return true;
    if ((c >= 0x2300 && c <= 0x23FF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0xFE00 && c <= 0xFE0F)) return true;
    switch (c) {
    // U+20E3 makes a keycap cluster count as emoji although its digit does not, and U+200D does
    // the same for joined sequences.
    case 0x00A9: case 0x00AE: case 0x200D: case 0x20E3: case 0x3030: case 0x303D: case 0x3297: case 0x3299:
        return true;
    default:
        return false;
    }
}

// Any code point of the text is emoji: a high surrogate followed by a low one is one code point,
// any other unit counts as itself.
bool anyEmojiRune(QStringView cluster) {
    for (qsizetype i = 0; i < cluster.size(); ++i) {
        char32_t c = cluster[i].unicode();
        // The length check covers a high surrogate at the very end, which is then tested as a unit
        // of its own.
        if (QChar::isHighSurrogate(c) && i + 1 < cluster.size() && cluster[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(cluster[i], cluster[i + 1]);
            ++i;
        }
        if (isEmojiRune(c)) return true;
    }
    return false;
}

// The link pattern. ECMAScript's \s also covers the Unicode spaces (the ideographic space among
// them), which PCRE's ASCII \s does not; the classes are spelt out so both agree. Letter case is
// given in the classes rather than by a caseless flag, which in PCRE would also fold the Kelvin
// sign and the long s into ASCII letters.
const QRegularExpression& linkPattern() {
    static const QRegularExpression re([] {
        const QString notSpace = QStringLiteral(
            "[^\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}<>\"]");
        const QString path = QStringLiteral("(?:/") + notSpace + QStringLiteral("*)?");
        const QString web = QStringLiteral("[hH][tT][tT][pP][sS]?://") + notSpace + QStringLiteral("+");
        const QString ip = QStringLiteral("\\b(?:[0-9]{1,3}\\.){3}[0-9]{1,3}(?::[0-9]{2,5})?") + path;
        // Each label has 1 to 63 characters with no hyphen at either end, and the last part must
        // be 2 to 24 letters, so 3.14 is not a link while readme.md is. In a.co:8 the port is too
        // short and the match ends at a.co.
        const QString domain =
            QStringLiteral("\\b(?:[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?\\.)+[a-zA-Z]{2,24}\\b(?::[0-9]{2,5})?") + path;
        // A full address is matched from its scheme on, and the search goes on behind it, so its
        // host is not reported a second time as a bare domain.
        return web + u'|' + ip + u'|' + domain;
    }());
    return re;
}

// Punctuation that usually belongs to the sentence around a link. findLinks strips it from the end
// one character at a time: a.co/x). becomes a.co/x.
bool isClosing(QChar c) {
    static const QString closing = QStringLiteral(".,;:!?)]}>'\"。，；：！？）】」』");
    return closing.contains(c);
}

const QRegularExpression& dottedQuad() {
    static const QRegularExpression re(QStringLiteral("^[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}\\.[0-9]{1,3}"));
    return re;
}

// Keeps ranges in order, inside the text, not overlapping and never cutting a surrogate pair.
QList<TextRange> sanitized(const QString& text, const QList<TextRange>& ranges) {
    // Gives exactly one range per input range, possibly an empty one, because mentionSpans pairs
    // ranges with ids by index. With the units a, b, high, low, c, the ranges 0-3 and 2-5 become
    // 0-4 and 4-5: the first end moves past the pair, and the second start is raised to it.
    QList<TextRange> out;
    int floor = 0;
    const int n = int(text.size());
    for (const TextRange& r : ranges) {
        int s = std::clamp(r.start, floor, n);
        int e = std::clamp(r.end, s, n);
        s = snapBack(text, s);
        if (s < floor) s = snapForward(text, floor);
        e = std::max(s, snapForward(text, e));
        out << TextRange{s, e};
        floor = e;
    }
    return out;
}

const char* const kPhrases[] = {"1 天", "1 周", "15 天", "30 天"};

// The result indexes kPhrases, and -1 means off, so a new period needs an entry at the same
// position in both.
int periodIndex(int days) {
    switch (days) {
    case 1: return 0;
    case 7: return 1;
    case 15: return 2;
    case 30: return 3;
    default: return -1;
    }
}

QString sourcePhrase(int days) {
    const int i = periodIndex(days);
    return i < 0 ? QStringLiteral("关闭") : QString::fromUtf8(kPhrases[i]);
}

std::optional<nlohmann::ordered_json> jsonObject(const QString& text) {
    const auto j = parseJson(text);
    if (!j || !j->is_object()) return std::nullopt;
    return j;
}

// Strings are taken directly because dump() would put quotes around them; null becomes empty,
// while 7 and true become "7" and "true".
QString textForm(const nlohmann::ordered_json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

} // namespace

QString kxPlainText(const QList<KxSpan>& spans) {
    QString out;
    for (const KxSpan& s : spans) {
        out += s.text;
        out += kxPlainText(s.children);
    }
    return out;
}


// Works on grapheme clusters so that a joined emoji is not torn apart, and merges neighbours of
// the same kind: "hi😀👍ok" gives "hi", "😀👍" marked as emoji, and "ok".
QList<KxSpan> kxEmojiSpans(const QString& text, const QTextCharFormat& style) {
    QList<KxSpan> out;
    if (text.isEmpty()) return out;
    // Plain texts, most of them, are never split into clusters.
    if (!anyEmojiRune(text)) {
        out << KxSpan::plain(text, style);
        return out;
    }
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    bool runEmoji = false;
    qsizetype runStart = 0;
    for (qsizetype next = f.toNextBoundary(); next != -1 && at < text.size(); next = f.toNextBoundary()) {
        const bool e = anyEmojiRune(QStringView(text).mid(at, next - at));
        // The first cluster sets the kind of the first run; otherwise a text starting with an
        // emoji would produce an empty plain span in front.
        if (at == 0) runEmoji = e;
        if (e != runEmoji) {
            KxSpan s = KxSpan::plain(text.mid(runStart, at - runStart), style);
            s.emoji = runEmoji;
            out << s;
            runStart = at;
            runEmoji = e;
        }
        at = next;
    }
    // The loop emits a run when the kind changes, so the last run is still pending here.
    KxSpan s = KxSpan::plain(text.mid(runStart), style);
    s.emoji = runEmoji;
    out << s;
    return out;
}

// ---- links ----

QList<FoundLink> findLinks(const QString& text) {
    QList<FoundLink> out;
    auto it = linkPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const int start = int(m.capturedStart());
        int end = int(m.capturedEnd());
        while (end > start && isClosing(text[end - 1])) --end;
        if (end - start < kMinLinkLength) continue;
        out << FoundLink{start, end, text.mid(start, end - start)};
    }
    return out;
}

// Expects a link as found by findLinks. An existing scheme is kept in whatever letter case it has,
// a bare IPv4 address gets http, and a bare domain gets https.
QString linkTarget(const QString& link) {
    if (link.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        link.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return link;
    if (dottedQuad().match(link).hasMatch()) return QStringLiteral("http://") + link;
    return QStringLiteral("https://") + link;
}

QColor linkColor(bool dark, bool mine) {
    // On a light background own and other messages share one link colour, so mine has no effect
    // there.
    if (!dark) return QColor::fromRgba(kLinkLight);
    return QColor::fromRgba(mine ? kLinkOwnDark : kLinkDark);
}

void setKxLinkOpener(std::function<void(const QString&)> opener) {
    // Ignoring an empty function keeps the stored opener callable at all times.
    if (opener) linkOpener() = std::move(opener);
}

void kxOpenLink(const QString& url) {
    try {
        // An exception from the host's opener is reported and stops here, so it does not travel on
        // into the code that handled the tap.
        linkOpener()(url);
    } catch (...) {
        kxReportCaught("link opener");
    }
}

QList<KxSpan> linkSpans(const QList<KxSpan>& spans, const std::function<QTextCharFormat(const QTextCharFormat&)>& linkStyle) {
    QList<KxSpan> out;
    for (const KxSpan& span : spans) {
        // Mentions, existing links and spans with children pass through unchanged, so running this
        // over its own output does not wrap a link again.
        if (span.kind != KxSpan::Kind::Plain || !span.children.isEmpty() || span.text.isEmpty()) {
            out << span;
            continue;
        }
        const QList<FoundLink> links = findLinks(span.text);
        if (links.isEmpty()) {
            out << span;
            continue;
        }
        int at = 0;
        for (const FoundLink& l : links) {
            if (l.start > at) {
                // Copying the span keeps its style and emoji flag for the text around the link:
                // "go a.co!" becomes "go ", the link, and "!".
                KxSpan before = span;
                before.text = span.text.mid(at, l.start - at);
                out << before;
            }
            KxSpan link;
            link.kind = KxSpan::Kind::Link;
            link.text = l.text;
            link.emoji = span.emoji;
            // Without a linkStyle function the link keeps the span's style, including having none.
            link.style = linkStyle ? linkStyle(span.style.value_or(QTextCharFormat())) : span.style;
            link.target = linkTarget(l.text);
            // The address is captured by value because the callback outlives this local span.
            link.onTap = [url = link.target] { kxOpenLink(url); };
            out << link;
            at = l.end;
        }
        if (at < span.text.size()) {
            KxSpan rest = span;
            rest.text = span.text.mid(at);
            out << rest;
        }
    }
    return out;
}

// ---- mentions ----

QList<TextRange> mentionRanges(const QString& text, const QStringList& names) {
    QList<TextRange> out;
    if (!text.contains(u'@')) return out;
    QStringList kept;
    // Blank names are dropped, since an empty one would match at every @.
    for (const QString& n : names)
        if (!n.trimmed().isEmpty()) kept << n;
    if (kept.isEmpty()) return out;
    // Longest names first, so that with both "Ann" and "Ann Lee" given, "@Ann Lee" is not cut
    // short at "@Ann". The search below takes the first name that fits.
    std::stable_sort(kept.begin(), kept.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    qsizetype i = text.indexOf(u'@');
    while (i >= 0) {
        const QString* hit = nullptr;
        for (const QString& n : kept)
            if (QStringView(text).mid(i + 1).startsWith(n)) {
                hit = &n;
                break;
            }
        if (hit) {
            const int end = int(i + 1 + hit->size());
            out << TextRange{int(i), end};
            // The search resumes behind the matched name, so an @ inside the name starts no
            // overlapping range.
            i = text.indexOf(u'@', end);
        } else {
            i = text.indexOf(u'@', i + 1);
        }
    }
    return out;
}

// The ranges refer to the returned text, not to the input, and ids[i] belongs to ranges[i]. For
// "hi @Bo!" with Bo now called Robert, the text becomes "hi @Robert!" with the range 3-10.
MentionView mentionDisplay(const QString& text, const QList<QPair<QString, QString>>& mentioned,
                           const std::function<QString(const QString&)>& nameOf) {
    MentionView view;
    if (!text.contains(u'@') || mentioned.isEmpty()) {
        view.text = text;
        return view;
    }
    QList<QPair<QString, QString>> kept;
    for (const auto& p : mentioned)
        if (!p.second.trimmed().isEmpty()) kept << p;
    std::stable_sort(kept.begin(), kept.end(), [](const auto& a, const auto& b) { return a.second.size() > b.second.size(); });
    QString out;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype at = text.indexOf(u'@', pos);
        if (at < 0) {
            out += QStringView(text).mid(pos);
            break;
        }
        out += QStringView(text).mid(pos, at - pos);
        const QPair<QString, QString>* hit = nullptr;
        for (const auto& p : kept)
            if (QStringView(text).mid(at + 1).startsWith(p.second)) {
                hit = &p;
                break;
            }
        if (!hit) {
            // An @ that matches no name is copied as it is, and the search goes on right behind
            // it.
            out += u'@';
            pos = at + 1;
            continue;
        }
        // A blank answer from nameOf falls back to the name as written, so the mention does not
        // shrink to a lone @.
        QString name = nameOf ? nameOf(hit->first).trimmed() : QString();
        if (name.isEmpty()) name = hit->second;
        const int start = int(out.size());
        out += u'@';
        out += name;
        view.ranges << TextRange{start, int(out.size())};
        view.ids << hit->first;
        // Advances by the length of the written name, because pos counts in the input; the
        // displayed name may be longer or shorter.
        pos = at + 1 + hit->second.size();
    }
    view.text = out;
    return view;
}

QList<KxSpan> mentionSpans(const QString& text, const QList<TextRange>& ranges, const QTextCharFormat& style,
                           const QTextCharFormat& mentionStyle, const QStringList& ids,
                           const std::function<void(const QString&)>& onTap) {
    if (ranges.isEmpty()) return kxEmojiSpans(text, style);
    QList<KxSpan> out;
    const QList<TextRange> safe = sanitized(text, ranges);
    int at = 0;
    for (int i = 0; i < safe.size(); ++i) {
        const TextRange& r = safe[i];
        if (r.start > at) out << kxEmojiSpans(text.mid(at, r.start - at), style);
        // ids may be shorter than ranges; a range without an id is drawn in the mention style but
        // cannot be tapped.
        const QString id = i < ids.size() ? ids[i] : QString();
        const QList<KxSpan> chip = kxEmojiSpans(text.mid(r.start, r.length()), mentionStyle);
        if (!onTap || id.isEmpty()) {
            out << chip;
        } else {
            // One tappable run: it stays a text run (so it wraps and measures like text), tagged
            // with the user it opens.
            KxSpan m;
            m.kind = KxSpan::Kind::Mention;
            m.style = mentionStyle;
            // The text lives in the children and m.text stays empty; filling both would make
            // kxPlainText return the name twice.
            m.children = chip;
            m.target = id;
            m.onTap = [onTap, id] { onTap(id); };
            out << m;
        }
        at = r.end;
    }
    if (at < text.size()) out << kxEmojiSpans(text.mid(at), style);
    return out;
}

QColor mentionColor(bool dark, bool mine) {
    if (!dark) return Kx::accent();
    return QColor::fromRgba(mine ? kMentionOwnDark : kMentionDark);
}

// ---- auto-delete ----

bool isAutoDeletePeriod(int days) { return periodIndex(days) >= 0; }

QString autoDeletePhrase(int days) {
    // "关闭" here is the period's off state, not the close button's text.
    const QString phrase = sourcePhrase(days);
    return periodIndex(days) < 0 ? L(phrase, LSense::off) : L(phrase);
}

QString autoDeleteMark(int days) { return isAutoDeletePeriod(days) ? QString::number(days) + u'd' : QString(); }

QString autoDeleteNotice(const QString& name, int days) {
    QString who = name.trimmed();
    if (who.isEmpty()) who = L(kSomeone);
    // Uses sourcePhrase rather than autoDeletePhrase, so the period is stored in the source
    // language and not in that of the current user.
    if (isAutoDeletePeriod(days)) return storeL(kNoticeSet, who, sourcePhrase(days));
    return storeL(kNoticeOff, who);
}

// nullopt means there is no "days" to read, while 0 means auto-delete is off; ttlLine treats the
// two differently. A "days" that is not a known period also gives 0.
std::optional<int> ttlDays(const QString& text) {
    const auto j = jsonObject(text);
    if (!j || !j->contains("days")) return std::nullopt;
    const auto& d = (*j)["days"];
    qint64 v = 0;
    if (d.is_number_integer()) {
        v = d.get<qint64>();
    } else if (d.is_number_float()) {
        const double f = d.get<double>();
        // Accepts 7.0 but turns 7.5 into 0. The size limit comes before the cast, because
        // converting a double outside the range of qint64 is undefined.
        v = (std::isfinite(f) && f == std::floor(f) && std::abs(f) < 1e15) ? qint64(f) : 0;
    } else {
        bool ok = false;
        // Lets a number written as text through, so " 7 " gives 7; true or null fails to convert
        // and gives 0.
        v = textForm(d).trimmed().toLongLong(&ok);
        if (!ok) v = 0;
    }
    // Clamped before narrowing: 4294967303 cast straight to int would typically wrap to 7 and pass
    // as a week, but here it becomes 1000 and the result is 0.
    return isAutoDeletePeriod(int(std::clamp<qint64>(v, -1, 1000))) ? int(v) : 0;
}

QString ttlLine(const QString& text) {
    const auto render = [](const QString& s) { return relocalizeService(s); };
    const auto j = jsonObject(text);
    if (!j) return render(text);
    // A text with "days" is built afresh in the current language, even if it also carries a ready
    // "line"; that line is the fallback when "days" is absent, and the raw text comes last.
    if (const auto days = ttlDays(text)) {
        QString name = j->contains("name") ? textForm((*j)["name"]).trimmed() : QString();
        if (name.isEmpty()) name = L(kSomeone);
        if (*days > 0) return L(kNoticeSet, name, autoDeletePhrase(*days));
        return L(kNoticeOff, name);
    }
    if (j->contains("line")) {
        const QString line = textForm((*j)["line"]);
        if (!line.isEmpty()) return render(line);
    }
    return render(text);
}

// ---- people ----

bool isDeletedName(const QString& name) {
    const QString t = name.trimmed();
    if (t.isEmpty()) return false;
    // Tests the Chinese text as well as its form in the current language, so both a stored name
    // and a displayed one are recognised.
    return t == kDeletedName || t == L(kDeletedName);
}

// ---- selection ----

QzSelection* QzSelection::instance() {
    // The application object is the parent and deletes the instance, so call this after the
    // application has been created and not once it is gone.
    static QzSelection* s = new QzSelection(QCoreApplication::instance());
    return s;
}

QString qzSelectedText() { return QzSelection::instance()->text(); }

void qzSyncSelection(const QString& text) {
    QzSelection* s = QzSelection::instance();
    // Unchanged text sends no signal, so a listener that writes the same text back does not start
    // a loop.
    if (s->text_ == text) return;
    // Stored before the signal goes out, so a slot that calls qzSelectedText already gets the new
    // text.
    s->text_ = text;
    Q_EMIT s->changed(text);
}

// A selection of nothing but white space counts as none.
bool qzHasSelection() { return !qzSelectedText().trimmed().isEmpty(); }

} // namespace qz
