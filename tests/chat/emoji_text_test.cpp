/*
 * Pins down how text is split into emoji and plain runs, which code points count as emoji, what
 * character format an emoji run gets, and how the recent-emoji list is ordered and capped. The
 * emoji table feeds several checks: its shape is fixed first, and its glyphs later serve as picks
 * for the cap test. Splitting and formatting are checked together, since each span carries both
 * its text and its style. The recent list is tested twice, through the stored memory with its
 * defaults and through the list function that takes a list and returns the new one.
 */
#include <QTest>

#include "chat/emoji_text.h"
#include "qz_test.h"
#include "recent_emoji_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// The runs of a text as "e:" or "p:" and the run's text, joined by "|".
QString runs(const QList<KxSpan>& spans) {
    // Writes the runs as one string so that a failed comparison shows the whole split, e.g. "ab
    // ❤️!" becomes "p:ab |e:❤️|p:!".
    QStringList out;
    for (const KxSpan& s : spans) out << (s.emoji ? QStringLiteral("e:") : QStringLiteral("p:")) + s.text;
    return out.join(u'|');
}

} // namespace

// Qt Test calls each private slot as a test. A slot ending in _data fills the rows for its
// namesake, which then runs once per row.
class EmojiTextTest : public QObject {
    Q_OBJECT
private slots:
    void tableAsPublished() {
        const auto& table = emojiTable();
        QCOMPARE(table.size(), 9);
        QList<int> counts;
        int total = 0;
        int withSelector = 0;
        for (const EmojiCategory& c : table) {
            counts << int(c.second.size());
            total += int(c.second.size());
            for (const QString& g : c.second) {
                // The star is offered in the table although hasEmoji says no to it, so it is the
                // one exception let through here; the spans rows likewise expect it as plain text.
                QVERIFY2(hasEmoji(g) || g == QStringLiteral("⭐"), qPrintable(g));
                // Counts only glyphs whose last unit is the selector U+FE0F; one in the middle of
                // a sequence does not add to the 17.
                if (g.endsWith(QChar(0xFE0F))) ++withSelector;
            }
        }
        QCOMPARE(counts, (QList<int>{100, 26, 19, 21, 21, 20, 20, 20, 20}));
        QCOMPARE(total, 267);
        QCOMPARE(withSelector, 17);
        QCOMPARE(table.first().first, QStringLiteral("笑脸"));
        QCOMPARE(table.last().first, QStringLiteral("符号"));
        QVERIFY(table.first().second.contains(QStringLiteral("\U0001F62E\u200D\U0001F4A8")));
        QCOMPARE(defaultRecentEmoji().size(), 8);
        QCOMPARE(defaultRecentEmoji()[1], QStringLiteral("❤️"));
    }

    void spans_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("runs");
        QTest::newRow("plain letters") << "hello" << "p:hello";
        // Empty text still gives one plain run with empty text, not an empty list.
        QTest::newRow("empty") << "" << "p:";
        QTest::newRow("heart with selector") << "ab ❤️!" << "p:ab |e:❤️|p:!";
        QTest::newRow("keycap") << "1️⃣x" << "e:1️⃣|p:x";
        QTest::newRow("copyright alone") << "©" << "e:©";
        QTest::newRow("star is plain") << "⭐" << "p:⭐";
        QTest::newRow("CJK only") << "你好世界" << "p:你好世界";
        QTest::newRow("flag") << "go🇨🇳" << "p:go|e:🇨🇳";
        QTest::newRow("skin tone") << "👍🏽ok" << "e:👍🏽|p:ok";
        // The zero-width joiners stay inside the emoji run, so the family is not cut into three
        // people.
        QTest::newRow("joined family") << "a👨‍👩‍👧b" << "p:a|e:👨‍👩‍👧|p:b";
        QTest::newRow("emoji first, runs merge") << "😀😀 hi 🎉" << "e:😀😀|p: hi |e:🎉";
    }
    void spans() {
        QFETCH(QString, text);
        QFETCH(QString, runs);
        QTextCharFormat style;
        style.setForeground(QColor(0xFF112233));
        style.setProperty(QTextFormat::FontPixelSize, 15);
        style.setFontItalic(true);
        const auto spans = emojiSpans(text, style);
        // The leading :: is needed because the fetched variable runs hides the helper of the same
        // name.
        QCOMPARE(::runs(spans), runs);
        for (const KxSpan& s : spans) {
            // QVERIFY leaves the test on failure, so the dereferences below never meet a null
            // style.
            QVERIFY(s.style);
            // Emoji runs take the glyph style: colour and size kept, the emoji font, no italic.
            QCOMPARE(s.style->fontFamilies().toStringList() == emojiFamilies(), s.emoji);
            QCOMPARE(s.style->foreground().color().rgba(), QRgb(0xFF112233));
            QCOMPARE(s.style->fontItalic(), !s.emoji);
        }
        // The kit's runs follow the same rule.
        if (!text.isEmpty()) QCOMPARE(::runs(kxEmojiSpans(text, style)), runs);
    }

    void glyphStyleKeepsOnlyWhatItNames() {
        QTextCharFormat style;
        style.setFontWeight(QFont::DemiBold);
        style.setFontUnderline(true);
        style.setUnderlineColor(Qt::red);
        style.setFontLetterSpacing(150);
        // Weight and underline are carried over, while letter spacing is dropped.
        const QTextCharFormat g = emojiGlyphStyle(style);
        QCOMPARE(g.fontWeight(), int(QFont::DemiBold));
        QVERIFY(g.fontUnderline());
        QCOMPARE(g.underlineColor(), QColor(Qt::red));
        QVERIFY(!g.hasProperty(QTextFormat::FontLetterSpacing));
        QVERIFY(!g.hasProperty(QTextFormat::ForegroundBrush)); // not given, not made up
        QCOMPARE(emojiFamilies(), (QStringList{"Segoe UI Emoji", "Apple Color Emoji", "Noto Color Emoji", "Segoe UI Emoji"}));
    }

    void hasEmojiByCodePoint_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("emoji");
        QTest::newRow("ascii") << "abc" << false;
        QTest::newRow("registered") << "®" << true;
        QTest::newRow("joiner alone") << "\u200D" << true;
        QTest::newRow("variation selector") << "a\uFE0F" << true;
        QTest::newRow("arrows block is plain") << "\u2B05" << false;
        QTest::newRow("watch") << "⌚" << true;
        // Half of a surrogate pair forms no full code point, so it must not count as an emoji.
        QTest::newRow("lone high surrogate") << QString(QChar(0xD83D)) << false;
        QTest::newRow("mahjong tile") << "\U0001F004" << true;
    }
    void hasEmojiByCodePoint() {
        QFETCH(QString, text);
        QFETCH(bool, emoji);
        QCOMPARE(hasEmoji(text), emoji);
    }

    void recentPicks() {
        RecentEmojiSandbox prefs;
        const QStringList defaults = defaultRecentEmoji();
        // Nothing stored: the pick goes before the eight defaults.
        rememberPickedEmoji(QStringLiteral("😀"));
        QCOMPARE(recentEmojiMemory(), QStringList{"😀"} + defaults);
        // The heart moves to the front, no second copy.
        rememberPickedEmoji(QStringLiteral("❤️"));
        QStringList expected{"❤️", "😀"};
        for (const QString& g : defaults)
            if (g != QStringLiteral("❤️")) expected << g;
        QCOMPARE(recentEmojiMemory(), expected);
        // Nine is two picks plus the seven defaults left once the heart has moved out of them.
        QCOMPARE(recentEmojiMemory().size(), 9);
        // Kept across a restart.
        prefs.restart();
        QCOMPARE(LocalStore::readRecentEmoji(), expected);
    }

    void recentHoldsThirtyTwo() {
        QStringList list;
        QStringList glyphs;
        for (const EmojiCategory& c : emojiTable()) glyphs << c.second;
        // Picks glyphs[20] to glyphs[52], 33 different ones, each going to the front; one more
        // than fits, so the oldest drops off the end.
        for (int i = 0; i < 33; ++i) list = pickedRecentEmoji(glyphs[i + 20], list);
        QCOMPARE(list.size(), kRecentEmojiMax);
        QCOMPARE(list.first(), glyphs[52]);
        QCOMPARE(list.last(), glyphs[21]); // the first pick (glyphs[20]) has been pushed out
        QVERIFY(!list.contains(glyphs[20]));
        // A repeat pick moves to the front without growing the list.
        const QStringList again = pickedRecentEmoji(glyphs[30], list);
        QCOMPARE(again.size(), kRecentEmojiMax);
        QCOMPARE(again.first(), glyphs[30]);
        // Before this pick glyphs[30] sat at index 22, so a count of one shows the old entry was
        // taken out.
        QCOMPARE(again.count(glyphs[30]), 1);
    }
};
QZ_TEST(EmojiTextTest)

#include "emoji_text_test.moc"
