/*
 * Checks the text side of group mentions, from the member list to the chunks that are sent and the
 * list offered while typing. A book turns members into lookup keys, resolving a text swaps typed
 * keys for nicknames and collects who was named, and a long text is then split with each chunk
 * keeping its own mentions. The second class follows the typing side: the token before the caret,
 * the folding of names, the rank of a match and the order of the candidates. Most expectations sit
 * in data rows, and lengths and offsets are counted in UTF-16 units.
 */
#include <QTest>

#include "chat/mention_book.h"
#include "chat/text_send.h"
#include "qz_test.h"

using namespace qz;

Q_DECLARE_METATYPE(qz::MentionMap)

namespace {

Mention bookMention(const char* id, const char* label, const char* name) {
    return Mention{QString::fromUtf8(id), QString::fromUtf8(label), QString::fromUtf8(name), {}, {}};
}

// Me ("me", 我) and four members: a friend I call 老王 whose nickname is Wang, Bob and Bobby (one
// key the start of another), and Al whose label and name are the same.
MentionBook sampleBook() {
    // The keys under B are Bob, Bobby and Bobby Lee, the last two both for u3, so a lookup that
    // tried short keys first would stop at Bob.
    return MentionBook(QStringLiteral("me"), QStringLiteral("我"),
                       {bookMention("u1", "老王", "Wang"), bookMention("u2", "Bob", "Bob"), bookMention("u3", "Bobby", "Bobby Lee"),
                        bookMention("u4", "Al", "Al")});
}

// Flattens a map to "u1=Wang,u2=Bob" in its own iteration order, so comparing the string also pins
// the order of the entries. An empty map gives an empty string.
QString describe(const MentionMap& m) {
    QStringList parts;
    for (const auto& [id, nick] : m) parts << id + u'=' + nick;
    return parts.join(u',');
}

QString repeated(QChar c, int n) { return QString(n, c); }

} // namespace

// Covers the book itself, the resolving of typed names, the splitting of long texts and the
// mentions that travel with each chunk.
class MentionBookTest : public QObject {
    Q_OBJECT
private slots:
    // Keys are trimmed labels and names, grouped by their first character. A blank label costs a
    // member only that key, but a blank name or user ID keeps the member out of the entries
    // altogether.
    void buildingSkipsBlanksAndRepeats() {
        const MentionBook book(QStringLiteral("me"), QStringLiteral(" 我 "),
                               {bookMention("u1", " Ann ", "Ann"), bookMention("", "Ghost", "Ghost"), bookMention("u2", "   ", "Zed"),
                                bookMention("u3", "Quiet", "  "), bookMention("u4", "An", "An")});
        // Ann's label and name are one key: one entry. The own entry is trimmed.
        const auto a = book.entries().value(QChar(u'A'));
        // Two entries from two members: Ann (u1) and An (u4). Were An tried before Ann, "@Ann"
        // would match the shorter key.
        QCOMPARE(a.size(), 2);
        QCOMPARE(a[0], (MentionEntry{QStringLiteral("Ann"), QStringLiteral("Ann"), QStringLiteral("u1")}));
        QCOMPARE(a[1].key, QStringLiteral("An")); // longest first
        QVERIFY(!book.entries().contains(QChar(u'G'))); // no user ID
        QVERIFY(!book.entries().contains(QChar(u'Q'))); // a blank nick
        QCOMPARE(book.entries().value(QChar(u'Z')).size(), 1); // the blank label is skipped, the name kept
        QCOMPARE(book.entries().value(QChar(u'我')).first().userID, QStringLiteral("me"));
        QCOMPARE(book.mentions().size(), 5); // the candidate list is the given one, untouched
        QVERIFY(MentionBook::empty()->entries().isEmpty());
        // The empty book is one shared instance, so both calls must give the same pointer.
        QCOMPARE(MentionBook::empty().get(), MentionBook::empty().get());
    }

    // Buckets are picked by the one character after each at sign, and a bucket is added again for
    // each at sign that leads to it: 3 entries for "@Bo" and the same 3 for "@B" make 6.
    void nearTakesTheBucketOfEachAt() {
        const MentionBook book = sampleBook();
        // Two "@B" give the B bucket twice (Bobby Lee, Bobby, Bob); "@" at the end and "@x" give none.
        const auto near = book.near(QStringLiteral("@Bo hi @B @x @"));
        QCOMPARE(near.size(), 6);
        QCOMPARE(near.first().key, QStringLiteral("Bobby Lee"));
        QVERIFY(book.near(QStringLiteral("no at here")).isEmpty());
    }

    // The third column is the describe() form of the mentions, in order of first appearance. The
    // sent text differs from the typed one only where a label stood for a different name.
    void resolve_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("no at") << "hello" << "hello" << "";
        QTest::newRow("picked label becomes the name") << "@老王 你好" << "@Wang 你好" << "u1=Wang";
        QTest::newRow("name works too") << "hi @Wang" << "hi @Wang" << "u1=Wang";
        QTest::newRow("my own name") << "@我 note" << "@我 note" << "me=我";
        QTest::newRow("longest key wins") << "@Bobby Lee!" << "@Bobby Lee!" << "u3=Bobby Lee";
        // "Bobby Lee" does not fit "Bobby x", so the next key, Bobby, is taken. It is u3's label
        // and is replaced by u3's name, which makes the text longer.
        QTest::newRow("label of the longer member") << "@Bobby x" << "@Bobby Lee x" << "u3=Bobby Lee";
        // What follows a key is not looked at: Bob matches inside "Bobcat", the text stays as it
        // is and u2 counts as mentioned.
        QTest::newRow("no test after the key") << "@Bobcat" << "@Bobcat" << "u2=Bob";
        QTest::newRow("unknown and bare at") << "a@x b@ @" << "a@x b@ @" << "";
        // 老王 and Wang are two keys of u1, so the map gets u1 once, after Al who was named first.
        QTest::newRow("one user twice, order of first") << "@Al @老王 @Wang" << "@Al @Wang @Wang" << "u4=Al,u1=Wang";
        // The first at sign is followed by no key and stays as plain text; the second starts a
        // match of its own.
        QTest::newRow("at at") << "@@Al" << "@@Al" << "u4=Al";
    }
    void resolve() {
        QFETCH(QString, text);
        QFETCH(QString, sent);
        QFETCH(QString, mentions);
        const auto r = sampleBook().resolve(text);
        QCOMPARE(r.text, sent);
        QCOMPARE(describe(r.mentions), mentions);
    }

    // Each row lists the expected chunk sizes. A text of up to 4096 units stays whole; a longer
    // one is cut at a newline or blank if one lies late enough, otherwise at the limit.
    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("lengths");
        const QString x = repeated(u'x', 6000);
        // The blanks at both ends count towards the 6, since a text that needs no cut is not
        // trimmed.
        QTest::newRow("short, untrimmed") << QStringLiteral("  hi  ") << QList<int>{6};
        QTest::newRow("4096 exactly") << repeated(u'x', 4096) << QList<int>{4096};
        QTest::newRow("4097 without blanks") << repeated(u'x', 4097) << QList<int>{4096, 1};
        QString nl = x;
        // The newline at the cut belongs to neither chunk: 3000 + 1 + 2999 = 6000.
        nl[3000] = u'\n';
        QTest::newRow("newline at 3000") << nl << QList<int>{3000, 2999};
        QString early = x;
        // A cut at 1000 would leave a very short first chunk, so the newline is passed over for
        // the blank at 3000, which is dropped in turn.
        early[1000] = u'\n';
        early[3000] = u' ';
        QTest::newRow("newline too early, blank at 3000") << early << QList<int>{3000, 2999};
        // All ten blanks around the cut disappear, from the end of the first chunk and from the
        // start of the second: 5510 units become 2500 and 3000.
        QString blanks = repeated(u'x', 2500) + repeated(u' ', 10) + repeated(u'y', 3000);
        QTest::newRow("blanks trimmed at the cut") << blanks << QList<int>{2500, 3000};
        // A surrogate pair across the hard cut: the cut moves before it.
        QString pair = repeated(u'x', 4095) + QStringLiteral("😀") + repeated(u'x', 100);
        // The emoji fills units 4095 and 4096. Cutting before it leaves 2 + 100 = 102 units for
        // the second chunk.
        QTest::newRow("pair at 4095") << pair << QList<int>{4095, 102};
        // A joined family of three (8 units) from 4090: the cut moves to the cluster's start.
        QString joined = repeated(u'x', 4090) + QStringLiteral("👨\u200D👩\u200D👧") + repeated(u'x', 50);
        // The cluster fills units 4090 to 4097, so the limit falls inside it. It moves whole to
        // the second chunk: 8 + 50 = 58.
        QTest::newRow("joined emoji at the cut") << joined << QList<int>{4090, 58};
        // One cluster longer than a chunk: a code-point cut, never inside a pair.
        QString marks = QStringLiteral("e") + repeated(QChar(0x0301), 4200) + QStringLiteral("z");
        // The letter and its 4200 accents form one cluster, so going back to its start would leave
        // an empty first chunk. The cut stays at 4096, and 4202 - 4096 = 106 units remain.
        QTest::newRow("one long cluster") << marks << QList<int>{4096, 106};
        QString tags = QStringLiteral("e");
        for (int i = 0; i < 2100; ++i) tags += QStringLiteral("\U000E0061"); // tag letters extend the cluster
        tags += u'z';
        // After the single unit of "e" each pair starts at an odd index, so unit 4096 is the
        // second half of a pair. The cut steps back to 4095, leaving 107 of the 4202 units.
        QTest::newRow("one long cluster of pairs") << tags << QList<int>{4095, 107};
        // A text of nothing but blanks comes back as one untrimmed chunk, so here a chunk is
        // longer than 4096.
        QTest::newRow("only blanks past the limit") << repeated(u' ', 5000) << QList<int>{5000};
    }
    // Pairs are checked before the lengths, so a broken emoji is reported as such and not just as
    // a wrong size.
    void split() {
        QFETCH(QString, text);
        QFETCH(QList<int>, lengths);
        const QStringList chunks = splitOstrelText(text);
        QList<int> got;
        for (const QString& c : chunks) {
            got << int(c.size());
            for (qsizetype i = 0; i < c.size(); ++i) {
                // The bounds test comes first because a high surrogate may be the last unit of the
                // chunk, where reading the next one would be out of range.
                if (c[i].isHighSurrogate()) QVERIFY2(i + 1 < c.size() && c[i + 1].isLowSurrogate(), "lone high surrogate");
                if (c[i].isLowSurrogate()) QVERIFY2(i > 0 && c[i - 1].isHighSurrogate(), "lone low surrogate");
            }
        }
        QCOMPARE(got, lengths);
    }

    void longTextKeepsEveryCharacter() {
        // 9,000 units with an emoji across unit 4096 and blanks nowhere: nothing is lost or broken.
        QString text;
        // Adds one letter at a time until 4095 units are there, then the two-unit emoji. The sizes
        // become 4095, 4096 and 809, which add up to 9000.
        for (int i = 0; text.size() < 9000; ++i) text += (text.size() == 4095 ? QStringLiteral("🎉") : QString(QChar(u'a' + i % 26)));
        const QStringList chunks = splitOstrelText(text);
        // Joining with nothing between gives back the input only because the text has no blank
        // that a cut could drop.
        QCOMPARE(chunks.join(QString()), text);
        QCOMPARE(chunks.size(), 3);
        QVERIFY(chunks[1].startsWith(QStringLiteral("🎉")));
        for (const QString& c : chunks) QVERIFY(c.size() <= 4096);
    }

    // A mention stays with a chunk when its nickname occurs in the text, with or without an at
    // sign.
    void mentionsInChunk_data() {
        QTest::addColumn<QString>("chunk");
        QTest::addColumn<QString>("kept");
        QTest::newRow("with at") << "hi @Wang" << "u1=Wang";
        QTest::newRow("nick without at") << "Wang said" << "u1=Wang";
        // Bob comes first in the chunk, yet u1 leads: the result follows the map and not the text.
        QTest::newRow("both, map order") << "@Bob and Wang" << "u1=Wang,u2=Bob";
        QTest::newRow("none") << "nobody" << "";
    }
    void mentionsInChunk() {
        QFETCH(QString, chunk);
        QFETCH(QString, kept);
        const MentionMap map{{QStringLiteral("u1"), QStringLiteral("Wang")}, {QStringLiteral("u2"), QStringLiteral("Bob")}};
        // The qz:: prefix is needed, since inside this method the bare name finds the test method
        // and not the function under test. The calls to fold and fuzzyRank below need it for the
        // same reason.
        QCOMPARE(describe(qz::mentionsInChunk(chunk, map)), kept);
        QVERIFY(qz::mentionsInChunk(chunk, {}).isEmpty());
    }

    void outgoingChunksCarryTheirOwnMentions() {
        const MentionBook book = sampleBook();
        // A long group text: the first chunk names 老王 (sent as Wang), the second Bob.
        const QString text = QStringLiteral("@老王 ") + repeated(u'x', 5000) + QStringLiteral(" @Bob");
        // The blank right after the first name lies too early for a cut, so the first chunk runs
        // on into the x's and the second ends with "@Bob". Neither may list the other's member.
        const auto chunks = outgoingChunks(text, true, book);
        QCOMPARE(chunks.size(), 2);
        QVERIFY(chunks[0].text.startsWith(QStringLiteral("@Wang ")));
        QCOMPARE(describe(chunks[0].mentions), QStringLiteral("u1=Wang"));
        QCOMPARE(describe(chunks[1].mentions), QStringLiteral("u2=Bob"));
        // A direct chat sends the text as typed, with no mentions.
        const auto direct = outgoingChunks(QStringLiteral("@老王 hi"), false, book);
        QCOMPARE(direct, (QList<TextChunk>{{QStringLiteral("@老王 hi"), {}}}));
    }
};
QZ_TEST(MentionBookTest)

class MentionMatchTest : public QObject {
    Q_OBJECT
private slots:
    // Start and end are the bounds of the selection, equal for a plain caret. The expected key is
    // the index of the at sign, a colon and the query up to the caret.
    void token_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<bool>("group");
        QTest::addColumn<QString>("key"); // "" for no token
        QTest::newRow("at before caret") << "hi @" << 4 << 4 << true << "3:";
        // The at sign is at 3 and the caret at 6, so the query is "bo"; the text after the caret
        // plays no part.
        QTest::newRow("query") << "hi @bo there" << 6 << 6 << true << "3:bo";
        QTest::newRow("last at wins") << "@a @b" << 5 << 5 << true << "3:b";
        // A query may have 24 units at most. With the at sign at 0 the caret is then at 25, and
        // one more unit ends the token.
        QTest::newRow("24 units") << "@" + repeated(u'q', 24) << 25 << 25 << true << "0:" + repeated(u'q', 24);
        QTest::newRow("25 units") << "@" + repeated(u'q', 25) << 26 << 26 << true << "";
        QTest::newRow("space in query") << "@bo b" << 5 << 5 << true << "";
        QTest::newRow("ideographic space") << "@bo\u3000" << 4 << 4 << true << "";
        QTest::newRow("selection") << "@bob" << 2 << 4 << true << "";
        QTest::newRow("caret at 0") << "@bob" << 0 << 0 << true << "";
        QTest::newRow("caret past end") << "@bob" << 9 << 9 << true << "";
        QTest::newRow("no at") << "bob" << 3 << 3 << true << "";
        QTest::newRow("direct chat") << "@bob" << 4 << 4 << false << "";
    }
    void token() {
        QFETCH(QString, text);
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(bool, group);
        QFETCH(QString, key);
        const auto t = mentionToken(text, start, end, group, true);
        // An absent token is compared as an empty string. That cannot be mistaken for a token with
        // an empty query, whose key still has its index and colon, as in "3:".
        QCOMPARE(t ? t->key() : QString(), key);
        QVERIFY(!mentionToken(text, start, end, group, false)); // no candidates, no token
    }

    // Folding lowers the case and drops blanks, hyphens, underscores, dots and middle dots.
    // Accents stay, so "Å" becomes "å" and not "a".
    void fold_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("case and separators") << "Mary-Jane_O.Neil·X" << "maryjaneoneilx";
        QTest::newRow("blanks of all kinds") << " A\tB\u3000C " << "abc";
        QTest::newRow("only separators") << "-" << "";
        QTest::newRow("beyond ASCII") << "ÅNGSTRÖM" << "ångström";
        QTest::newRow("CJK untouched") << "老 王" << "老王";
    }
    void fold() {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(qz::fold(text), folded);
    }

    // Ranks: 0 for a prefix, 1 for a run found further in, 2 when the characters only appear in
    // order, -1 for no match. Lower is better.
    void fuzzyRank_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("rank");
        QTest::newRow("subsequence") << "ab" << "Alice Bob" << 2;
        QTest::newRow("prefix") << "ab" << "Abby" << 0;
        QTest::newRow("no match") << "ab" << "Bob" << -1;
        // The field folds to "robboyd", where "bo" starts at index 3, so it is contained but no
        // prefix.
        QTest::newRow("contained") << "bo" << "Rob Boyd" << 1;
        QTest::newRow("empty query") << "" << "anything" << 0;
        QTest::newRow("prefix across a separator") << "maryj" << "Mary-Jane" << 0;
        QTest::newRow("CJK subsequence") << "老五" << "老王五" << 2;
        // Clusters, not code units: "e" does not match the "é" written as e and a combining accent.
        QTest::newRow("combining accent") << "ex" << "e\u0301 x" << -1;
        // The thumb with its skin tone counts as one character. It is found after the "a", and the
        // "z" only after a "b", hence a subsequence.
        QTest::newRow("emoji cluster") << "👍🏽z" << "a👍🏽 b z" << 2;
        QTest::newRow("half a skin tone") << "👍z" << "👍🏽 z" << -1;
    }
    void fuzzyRank() {
        QFETCH(QString, query);
        QFETCH(QString, field);
        QFETCH(int, rank);
        // Only the query is folded here; the field goes in as written, and the function folds it
        // itself, as the "Mary-Jane" row shows.
        QCOMPARE(qz::fuzzyRank(qz::fold(query), field), rank);
    }

    // Candidates are ordered by rank, then by who spoke last, then by label. The own account is
    // not among them, although the book can resolve its name.
    void matchesRankThenSpeakerThenLabel() {
        const MentionBook book(QStringLiteral("me"), QStringLiteral("Me"),
                               {bookMention("u1", "Zoe", "zoe"), bookMention("u2", "Abby", "abby"), bookMention("u3", "Alan", "alan"),
                                bookMention("u4", "Carla", "ca"), bookMention("u5", "Bea", "b")});
        const QList<TextMessage> messages{
            TextMessage({.clientMsgID = "1", .sendID = "u1", .text = "x", .sendTime = 100}),
            TextMessage({.clientMsgID = "2", .sendID = "u3", .text = "x", .sendTime = 300}),
            TextMessage({.clientMsgID = "3", .sendID = "u1", .text = "x", .sendTime = 200}),
            // A service message is no speaking.
            TextMessage({.clientMsgID = "4", .sendID = "u5", .text = "{}", .sendTime = 900, .serviceKind = "react"}),
        };
        const auto spoke = lastSpokeTimes(messages);
        // u1 wrote at 100 and at 200; the later time is the one kept.
        QCOMPARE(spoke.value(QStringLiteral("u1")), 200);
        QVERIFY(!spoke.contains(QStringLiteral("u5")));
        auto ids = [&](const QString& q) {
            QStringList out;
            for (const Mention& m : mentionMatches(book, q, spoke)) out << m.userID;
            return out.join(u',');
        };
        // Empty query: all rank 0; who spoke last first (Alan, Zoe), then by label.
        QCOMPARE(ids(QString()), QStringLiteral("u3,u1,u2,u5,u4"));
        // A lone hyphen folds to nothing and so behaves like an empty query.
        QCOMPARE(ids(QStringLiteral("-")), ids(QString()));
        // "a": prefixes Abby, Alan (Alan spoke); contained in Carla, Bea (by label); Zoe no.
        QCOMPARE(ids(QStringLiteral("a")), QStringLiteral("u3,u2,u5,u4"));
        // The best field counts: "u4" matches Carla's user ID as a prefix.
        QCOMPARE(ids(QStringLiteral("U4")), QStringLiteral("u4"));
    }

    void matchesKeepAHundred() {
        QList<Mention> many;
        // The numbers are padded to three digits so that label order equals number order. Without
        // it "m10" would sort before "m2" and the expected last label would be wrong.
        for (int i = 0; i < 150; ++i)
            many << Mention{QStringLiteral("id%1").arg(i, 3, 10, QChar(u'0')), QStringLiteral("m%1").arg(i, 3, 10, QChar(u'0')), {}, {}, {}};
        const MentionBook book(QStringLiteral("me"), QStringLiteral("Me"), many);
        const auto got = mentionMatches(book, QString(), {});
        QCOMPARE(got.size(), 100);
        QCOMPARE(got.first().label, QStringLiteral("m000"));
        QCOMPARE(got.last().label, QStringLiteral("m099"));
        // The folded fields are made once per book.
        QCOMPARE(&book.folded(), &book.folded());
        // One folded record for each of the 150 members; the own account adds none.
        QCOMPARE(book.folded().size(), size_t(150));
    }
};
QZ_TEST(MentionMatchTest)

#include "mention_book_test.moc"
