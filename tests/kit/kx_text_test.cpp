/*
 * Tests the kit's text helpers: finding links and mentions, turning them into styled spans that
 * can be tapped, reading and wording auto-delete notices, and recording the selected text. Most
 * tests are tables of an input and its exact result. Ranges run from a start to an end that is not
 * included, counted in UTF-16 code units, so an emoji outside the basic plane moves later
 * positions by two. Expected texts are in Chinese, the source language, so the language is put
 * back after each test.
 */
#include "qz_test.h"
#include "kit/kx_style.h"
#include "kit/kx_style_text.h"
#include "base/l10n.h"

using namespace qz;

namespace {

// Folds the whole result into one string, so a single comparison covers the number, order, bounds
// and text of the links, and a failure prints them all.
QString describe(const QList<FoundLink>& links) {
    QStringList parts;
    for (const FoundLink& l : links) parts << QStringLiteral("%1:%2:%3").arg(l.start).arg(l.end).arg(l.text);
    return parts.join(u';');
}

QString describe(const QList<TextRange>& ranges) {
    QStringList parts;
    for (const TextRange& r : ranges) parts << QStringLiteral("%1-%2").arg(r.start).arg(r.end);
    return parts.join(u';');
}

// No span may start or end inside a surrogate pair.
bool wholePairs(const QList<KxSpan>& spans) {
    for (const KxSpan& s : spans) {
        // A low surrogate in front or a high one at the back means that a pair was cut there.
        // Empty texts are skipped because front() and back() need at least one character. Children
        // are checked by recursion, since a tappable mention keeps its text there.
        if (!s.text.isEmpty() && (s.text.front().isLowSurrogate() || s.text.back().isHighSurrogate())) return false;
        if (!wholePairs(s.children)) return false;
    }
    return true;
}

QTextCharFormat coloured(QRgb c) {
    QTextCharFormat f;
    // fromRgba() keeps the alpha of the value, which the QColor constructor taking a QRgb would
    // drop.
    f.setForeground(QColor::fromRgba(c));
    return f;
}

} // namespace

class KxTextTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Sets the language before the first test; cleanup() sets it again after each test or data
    // row, since several of them switch to English and may leave early on a failed check.
    void initTestCase() { qzApplyLang(QzLang::zh); }
    void cleanup() { qzApplyLang(QzLang::zh); }

    void findLinks_data();
    void findLinks();
    void linkTarget_data();
    void linkTarget();
    void linkSpansSplitsPlainSpansOnly();
    void linkAndMentionColours();

    void mentionRanges_data();
    void mentionRanges();
    void mentionDisplay_data();
    void mentionDisplay();
    void mentionSpansTapsAndPairs();

    void ttlDays_data();
    void ttlDays();
    void ttlLine_data();
    void ttlLine();
    void autoDeleteTexts_data();
    void autoDeleteTexts();
    void autoDeleteNoticeStaysInSourceLanguage();

    void deletedNames();
    void selectionRecord();
};

// Each expected entry reads start:end:text. In the "web" row the link starts after "go " at 3 and
// is 18 units long, which gives 3:21.
void KxTextTest::findLinks_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("links");
    QTest::newRow("none") << QStringLiteral("hello world") << QString();
    QTest::newRow("web") << QStringLiteral("go https://a.io/x?y=1 now") << QStringLiteral("3:21:https://a.io/x?y=1");
    QTest::newRow("domain before full stop") << QStringLiteral("see example.com.") << QStringLiteral("4:15:example.com");
    QTest::newRow("domain before chinese stop") << QStringLiteral("看看example.com。") << QStringLiteral("2:13:example.com");
    QTest::newRow("in parentheses") << QStringLiteral("(https://a.io/x)") << QStringLiteral("1:15:https://a.io/x");
    // The closing marks are dropped one by one from the end: the full stop, the parenthesis and
    // the exclamation mark. The curly quote is not dropped, so the link ends at 16 and not at 15.
    QTest::newRow("several closers") << QStringLiteral("“https://a.io/x”!)。") << QStringLiteral("1:16:https://a.io/x”");
    // The finder goes by form only, so a file name whose extension looks like a domain ending
    // counts as a link.
    QTest::newRow("file name as domain") << QStringLiteral("open report.pdf please") << QStringLiteral("5:15:report.pdf");
    QTest::newRow("ipv4 with port and path") << QStringLiteral("at 192.168.1.1:8080/p ok") << QStringLiteral("3:21:192.168.1.1:8080/p");
    QTest::newRow("upper-case scheme") << QStringLiteral("HTTPS://EXAMPLE.COM/A") << QStringLiteral("0:21:HTTPS://EXAMPLE.COM/A");
    QTest::newRow("two links") << QStringLiteral("a.io b.io") << QStringLiteral("0:4:a.io;5:9:b.io");
    // Indexes are UTF-16 code units: the emoji counts two.
    QTest::newRow("after emoji") << QStringLiteral("😀 x.com") << QStringLiteral("3:8:x.com");
    QTest::newRow("ideographic space ends a link") << QStringLiteral("https://a.io/x　后") << QStringLiteral("0:14:https://a.io/x");
    QTest::newRow("angle brackets end a link") << QStringLiteral("<https://a.io>") << QStringLiteral("1:13:https://a.io");
    QTest::newRow("emoji inside a web link stays whole") << QStringLiteral("https://a.io/😀 z") << QStringLiteral("0:15:https://a.io/😀");
    // U+212A lower-cases to an ordinary k. Case-insensitive matching with Unicode rules could
    // therefore accept it as a letter of a domain, which must not happen.
    QTest::newRow("kelvin sign is no letter") << QStringLiteral("a.\u212Aa") << QString();
}

void KxTextTest::findLinks() {
    QFETCH(QString, text);
    QFETCH(QString, links);
    QCOMPARE(describe(qz::findLinks(text)), links);
}

void KxTextTest::linkTarget_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<QString>("target");
    QTest::newRow("http kept") << QStringLiteral("http://a.io") << QStringLiteral("http://a.io");
    QTest::newRow("capital https kept") << QStringLiteral("HTTPS://A.IO") << QStringLiteral("HTTPS://A.IO");
    QTest::newRow("dotted quad") << QStringLiteral("10.0.0.1:8080/x") << QStringLiteral("http://10.0.0.1:8080/x");
    QTest::newRow("bare domain") << QStringLiteral("report.pdf") << QStringLiteral("https://report.pdf");
}

void KxTextTest::linkTarget() {
    QFETCH(QString, link);
    QFETCH(QString, target);
    QCOMPARE(qz::linkTarget(link), target);
}

void KxTextTest::linkSpansSplitsPlainSpansOnly() {
    QStringList opened;
    // The opener records the address instead of opening it, which lets the tap at the end be
    // checked.
    setKxLinkOpener([&](const QString& url) { opened << url; });
    KxSpan parent = KxSpan::plain(QString());
    parent.children << KxSpan::plain(QStringLiteral("inside a.io"));
    const QList<KxSpan> in{KxSpan::plain(QStringLiteral("see a.io now"), coloured(0xFF010203)), parent,
                           KxSpan::plain(QStringLiteral("no links"))};
    // The callback gets the style of the span being split and returns the style for the link. Here
    // it adds only an underline, so the colour checked below must come from the original span.
    const auto out = linkSpans(in, [](const QTextCharFormat& own) {
        QTextCharFormat f = own;
        f.setFontUnderline(true);
        return f;
    });
    // The first span becomes three, "see ", the link and " now"; the parent and the span without
    // links pass through as one each, so 3 + 1 + 1 = 5.
    QCOMPARE(out.size(), 5);
    QCOMPARE(out[0].text, QStringLiteral("see "));
    QCOMPARE(out[1].kind, KxSpan::Kind::Link);
    QCOMPARE(out[1].text, QStringLiteral("a.io"));
    QCOMPARE(out[1].target, QStringLiteral("https://a.io"));
    QVERIFY(out[1].style->fontUnderline());
    QCOMPARE(out[1].style->foreground().color().rgba(), QRgb(0xFF010203)); // made from the span's own style
    QCOMPARE(out[2].text, QStringLiteral(" now"));
    QCOMPARE(out[2].kind, KxSpan::Kind::Plain);
    // A span with children passes unsplit, links and all.
    QCOMPARE(out[3].children.size(), 1);
    QCOMPARE(out[3].children[0].text, QStringLiteral("inside a.io"));
    QCOMPARE(out[4].text, QStringLiteral("no links"));
    out[1].onTap();
    QCOMPARE(opened, QStringList{QStringLiteral("https://a.io")});
}

void KxTextTest::linkAndMentionColours() {
    KxTheme::instance()->setDark(true);
    QCOMPARE(linkColor(nullptr, true).rgba(), QRgb(0xFFA6D8FF));
    QCOMPARE(linkColor(nullptr, false).rgba(), QRgb(0xFF71BAFA));
    QCOMPARE(mentionColor(nullptr, true).rgba(), QRgb(0xFF9CD3FF));
    QCOMPARE(mentionColor(nullptr, false).rgba(), QRgb(0xFF6AB7FF));
    KxTheme::instance()->setDark(false);
    QCOMPARE(linkColor(nullptr, true).rgba(), QRgb(0xFF168ACD));
    QCOMPARE(mentionColor(nullptr, true).rgba(), QRgb(0xFF3390EC));
    // The theme is shared and cleanup() resets only the language, so the dark theme has to be put
    // back here.
    KxTheme::instance()->setDark(true);
}

// A mention is an @ followed directly by one of the given names, and its range includes the @. For
// "@Alice" that is 0-6; stopping at the shorter "Al" would give 0-3.
void KxTextTest::mentionRanges_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("ranges");
    QTest::newRow("longest name wins") << QStringLiteral("@Alice hi") << QStringList{QStringLiteral("Al"), QStringLiteral("Alice")}
                                       << QStringLiteral("0-6");
    // An @ with an unknown name yields no range and the search goes on: "@Bob and " takes 9 units,
    // so "@Al" is 9-12.
    QTest::newRow("unknown then known") << QStringLiteral("@Bob and @Al") << QStringList{QStringLiteral("Al"), QStringLiteral("Alice")}
                                        << QStringLiteral("9-12");
    QTest::newRow("no at sign") << QStringLiteral("Alice") << QStringList{QStringLiteral("Alice")} << QString();
    // If blank names counted, the name " " would match the "@ " at the start of this text.
    QTest::newRow("blank names ignored") << QStringLiteral("@ x") << QStringList{QStringLiteral(" "), QString()} << QString();
    // The first @ fails because another @ follows it. The search must then go on at the very next
    // unit, or the mention at 2 would be missed.
    QTest::newRow("double at") << QStringLiteral("a@@Al") << QStringList{QStringLiteral("Al")} << QStringLiteral("2-5");
    QTest::newRow("emoji name, code units") << QStringLiteral("@😀name x") << QStringList{QStringLiteral("😀name")} << QStringLiteral("0-7");
    QTest::newRow("two mentions") << QStringLiteral("@李雷 @韩梅梅") << QStringList{QStringLiteral("李雷"), QStringLiteral("韩梅梅")}
                                  << QStringLiteral("0-3;4-8");
}

void KxTextTest::mentionRanges() {
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, ranges);
    QCOMPARE(describe(qz::mentionRanges(text, names)), ranges);
}

// Shows a stored text with the present names. The ranges refer to the new text, not the stored
// one: "@Bo" at 3-6 becomes "@Bob" at 3-7. An empty answer for the current name keeps the stored
// one.
void KxTextTest::mentionDisplay_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("current"); // what nameOf answers for u1
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("ranges");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("renamed") << QStringLiteral("hi @Bo!") << QStringLiteral(" Bob ") << QStringLiteral("hi @Bob!") << QStringLiteral("3-7")
                             << QStringList{QStringLiteral("u1")};
    QTest::newRow("unknown keeps old name") << QStringLiteral("hi @Bo!") << QString() << QStringLiteral("hi @Bo!") << QStringLiteral("3-6")
                                            << QStringList{QStringLiteral("u1")};
    // The emoji fills units 0 and 1, so the mention starts at 2. "@Bobby" has 6 units and ends at
    // 8, while "@x" names nobody in the list and stays plain.
    QTest::newRow("after emoji") << QStringLiteral("😀@Bo @x") << QStringLiteral("Bobby") << QStringLiteral("😀@Bobby @x")
                                 << QStringLiteral("2-8") << QStringList{QStringLiteral("u1")};
    QTest::newRow("no at sign") << QStringLiteral("Bo") << QStringLiteral("Bob") << QStringLiteral("Bo") << QString() << QStringList{};
}

void KxTextTest::mentionDisplay() {
    QFETCH(QString, text);
    QFETCH(QString, current);
    QFETCH(QString, shown);
    QFETCH(QString, ranges);
    QFETCH(QStringList, ids);
    // The second entry has a blank name and must add neither a range nor an ID, even in texts that
    // contain an @.
    const MentionView v = qz::mentionDisplay(text, {{QStringLiteral("u1"), QStringLiteral("Bo")}, {QStringLiteral("u2"), QStringLiteral(" ")}},
                                             [&](const QString& id) { return id == u"u1" ? current : QString(); });
    QCOMPARE(v.text, shown);
    QCOMPARE(describe(v.ranges), ranges);
    QCOMPARE(v.ids, ids);
    // Without any mentions there is nothing to look up, and the text comes back unchanged.
    QCOMPARE(qz::mentionDisplay(text, {}, {}).text, text);
}

void KxTextTest::mentionSpansTapsAndPairs() {
    // Positions in this text: the emoji 0-2, "@Al" 2-5, " and " 5-10, "@Bo" 10-13, a space, and
    // the last emoji 14-16.
    const QString text = QStringLiteral("😀@Al and @Bo 😀");
    QStringList tapped;
    const QTextCharFormat plain = coloured(0xFF000001);
    const QTextCharFormat mention = coloured(0xFF000002);
    // Fewer IDs than ranges: the second mention is coloured but not tappable.
    const auto spans = mentionSpans(text, {{2, 5}, {10, 13}}, plain, mention, {QStringLiteral("u1")},
                                    [&](const QString& id) { tapped << id; });
    // Joining the spans must give back the exact input. The same check is made for each odd set of
    // ranges below, because a splitting mistake would lose or repeat text.
    QCOMPARE(kxPlainText(spans), text);
    QVERIFY(wholePairs(spans));
    int tappable = 0;
    for (const KxSpan& s : spans) {
        // A mention with an ID becomes a span of kind Mention with its text in the children. One
        // without an ID keeps the mention colour but gets another kind, so only "@Al" is counted
        // here.
        if (s.kind == KxSpan::Kind::Mention) {
            ++tappable;
            QCOMPARE(kxPlainText(s.children), QStringLiteral("@Al"));
            s.onTap();
        }
        if (s.text == u"@Bo") QCOMPARE(s.style->foreground().color().rgba(), QRgb(0xFF000002));
    }
    QCOMPARE(tappable, 1);
    QCOMPARE(tapped, QStringList{QStringLiteral("u1")});
    // Emoji runs are their own spans.
    QVERIFY(spans.first().emoji);
    QCOMPARE(spans.first().text, QStringLiteral("😀"));
    // A range that starts inside a surrogate pair is moved to the pair's start, never splitting it.
    const auto cut = mentionSpans(text, {{1, 5}}, plain, mention, {}, {});
    // Position 1 is the second half of the first emoji, so the start moves back to 0.
    QCOMPARE(kxPlainText(cut), text);
    QVERIFY(wholePairs(cut));
    // Ranges past the end or overlapping do no harm.
    const auto wild = mentionSpans(text, {{10, 400}, {3, 4}}, plain, mention, {}, {});
    // The text is 16 units long, so 400 has to be cut down to its end, and the second range starts
    // before the first one. Neither may drop or double a character.
    QCOMPARE(kxPlainText(wild), text);
    QVERIFY(wholePairs(wild));
    // No ranges: the whole text in the plain style.
    QCOMPARE(kxPlainText(mentionSpans(text, {}, plain, mention, {}, {})), text);
}

// An absent result and 0 mean different things: none says that the text holds no period at all,
// while 0 says that auto-delete is off. The table writes none as -1, which no row uses as a real
// period.
void KxTextTest::ttlDays_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("days"); // -1 for none
    QTest::newRow("number") << QStringLiteral(R"({"days":7,"name":"Ann"})") << 7;
    QTest::newRow("text number") << QStringLiteral(R"({"days":"30"})") << 30;
    // Periods come from a fixed set, so 3 is not rounded to a near one but counts as off.
    QTest::newRow("off period") << QStringLiteral(R"({"days":3})") << 0;
    QTest::newRow("zero") << QStringLiteral(R"({"days":0})") << 0;
    QTest::newRow("whole real") << QStringLiteral(R"({"days":15.0})") << 15;
    QTest::newRow("bad text") << QStringLiteral(R"({"days":"week"})") << 0;
    // 4294967303 is 2^32 + 7. Cut down to 32 bits it would pass as the valid period 7, so the
    // range has to be checked before narrowing.
    QTest::newRow("huge") << QStringLiteral(R"({"days":4294967303})") << 0;
    // An object without the days key gives none, unlike one whose value cannot be used, as with
    // "week" above.
    QTest::newRow("empty object") << QStringLiteral("{}") << -1;
    QTest::newRow("array") << QStringLiteral("[1]") << -1;
    QTest::newRow("not json") << QStringLiteral("Ann 设置了") << -1;
}

void KxTextTest::ttlDays() {
    QFETCH(QString, text);
    QFETCH(int, days);
    const auto got = qz::ttlDays(text);
    QCOMPARE(got.value_or(-1), days);
}

// Builds the line from name and period, with the name trimmed and the word for "someone" in place
// of a missing or blank one. A ready-made line is used as it is apart from trimming, and so is
// text that is not JSON.
void KxTextTest::ttlLine_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("line");
    QTest::newRow("set") << QStringLiteral(R"({"days":7,"name":" Ann "})") << QStringLiteral("Ann 设置了 1 周后自动清理聊天记录");
    QTest::newRow("off without name") << QStringLiteral(R"({"days":0})") << QStringLiteral("有人 关闭了自动清理聊天记录");
    QTest::newRow("blank name") << QStringLiteral(R"({"days":"1","name":"  "})") << QStringLiteral("有人 设置了 1 天后自动清理聊天记录");
    QTest::newRow("finished line") << QStringLiteral(R"({"line":"  清空了聊天记录 "})") << QStringLiteral("清空了聊天记录");
    QTest::newRow("raw text") << QStringLiteral("  hello  ") << QStringLiteral("hello");
}

void KxTextTest::ttlLine() {
    QFETCH(QString, text);
    QFETCH(QString, line);
    QCOMPARE(qz::ttlLine(text), line);
}

// The mark is empty exactly in the rows where the period is off, and the test uses that to tell
// the two cases apart.
void KxTextTest::autoDeleteTexts_data() {
    QTest::addColumn<int>("days");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QString>("mark");
    QTest::newRow("1") << 1 << QStringLiteral("1 天") << QStringLiteral("1d");
    // Seven days read as one week in the phrase but stay counted in days in the mark.
    QTest::newRow("7") << 7 << QStringLiteral("1 周") << QStringLiteral("7d");
    QTest::newRow("15") << 15 << QStringLiteral("15 天") << QStringLiteral("15d");
    QTest::newRow("30") << 30 << QStringLiteral("30 天") << QStringLiteral("30d");
    QTest::newRow("2 is off") << 2 << QStringLiteral("关闭") << QString();
    QTest::newRow("0 is off") << 0 << QStringLiteral("关闭") << QString();
    QTest::newRow("negative is off") << -7 << QStringLiteral("关闭") << QString();
}

void KxTextTest::autoDeleteTexts() {
    QFETCH(int, days);
    QFETCH(QString, phrase);
    QFETCH(QString, mark);
    QCOMPARE(autoDeletePhrase(days), phrase);
    QCOMPARE(autoDeleteMark(days), mark);
    // In English the period that is off reads as a switch's state, not as the close button.
    qzApplyLang(QzLang::en);
    // L() looks up the translation by the Chinese phrase, so the table needs no English column.
    // Only the off state needs its own expected word.
    QCOMPARE(autoDeletePhrase(days), mark.isEmpty() ? QStringLiteral("Off") : L(phrase));
}

void KxTextTest::autoDeleteNoticeStaysInSourceLanguage() {
    qzApplyLang(QzLang::en);
    // The template and the period stay in the source language whatever the UI language is.
    QCOMPARE(autoDeleteNotice(QStringLiteral(" Ann "), 7), QStringLiteral("Ann 设置了 1 周后自动清理聊天记录"));
    // A period outside the set gives the notice for switching off, in the same way as 0 would.
    QCOMPARE(autoDeleteNotice(QStringLiteral("Ann"), 2), QStringLiteral("Ann 关闭了自动清理聊天记录"));
    // A missing name is the sender's own word for "someone".
    QVERIFY(autoDeleteNotice(QString(), 30).startsWith(L(QStringLiteral("有人")) + u' '));
}

// The name counts as deleted if it is the source-language label or its translation in the current
// language, so a label stored under one language is still recognised after a switch. Surrounding
// blanks do not matter, but a blank name is no match.
void KxTextTest::deletedNames() {
    QVERIFY(isDeletedName(QStringLiteral("  该账号已注销 ")));
    QVERIFY(!isDeletedName(QStringLiteral("   ")));
    QVERIFY(!isDeletedName(QStringLiteral("Ann")));
    qzApplyLang(QzLang::en);
    const QString english = L(QStringLiteral("该账号已注销"));
    QVERIFY(isDeletedName(english));
    QVERIFY(isDeletedName(QStringLiteral("该账号已注销")));
}

void KxTextTest::selectionRecord() {
    QSignalSpy spy(QzSelection::instance(), &QzSelection::changed);
    qzSyncSelection(QStringLiteral("  "));
    // A selection of blanks alone counts as no selection.
    QVERIFY(!qzHasSelection());
    qzSyncSelection(QStringLiteral("picked"));
    QVERIFY(qzHasSelection());
    QCOMPARE(qzSelectedText(), QStringLiteral("picked"));
    qzSyncSelection(QStringLiteral("picked"));
    // Three calls have been made by now but only two signals came, so a call does not always
    // announce a change. The clearing call below comes after the count.
    QCOMPARE(spy.count(), 2);
    qzSyncSelection(QString());
    QVERIFY(!qzHasSelection());
}

QZ_TEST(KxTextTest)

#include "kx_text_test.moc"
