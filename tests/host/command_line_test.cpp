// Splitting and searching command lines: what a second instance forwards and what reaches the app.

#include <QRandomGenerator>

#include "qz_test.h"
#include "runner/command_line.h"

using namespace qz;

// Checks the functions that split a command line into arguments, join arguments into one, and
// search the result for a switch or a link. Most tests are tables: a slot ending in _data fills
// the rows, and Qt Test runs the slot of the same base name once per row, where QFETCH reads the
// columns by name. Expected lists leave out the program, because splitting drops the first token.
// The last test replaces the process-wide arguments and must put the real ones back before it
// ends.
class CommandLineTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void split_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("program only") << "mivora" << QStringList();
        QTest::newRow("trailing blanks") << "mivora  \t " << QStringList();
        QTest::newRow("quoted program with blanks") << "\"C:\\Program Files\\Mivora\\mivora.exe\" --quit" << QStringList{"--quit"};
        // The raw line is C:\a\"b x. In a program path that does not begin with a quote, a later
        // quote neither opens a quoted part nor is escaped, so the blank after b still ends the
        // path and x is left.
        QTest::newRow("program path keeps its backslashes") << "C:\\a\\\"b x" << QStringList{"x"};
        QTest::newRow("tabs and spaces") << "p a\tb   c" << QStringList{"a", "b", "c"};
        QTest::newRow("quoted blank") << "p \"a b\" c" << QStringList{"a b", "c"};
        QTest::newRow("quotes mid-argument") << "p a\"b c\"d" << QStringList{"ab cd"};
        QTest::newRow("empty quoted argument") << "p \"\" x" << QStringList{"", "x"};
        QTest::newRow("backslashes without quote") << "p a\\\\b\\c" << QStringList{"a\\\\b\\c"};
        QTest::newRow("escaped quote") << "p a\\\"b" << QStringList{"a\"b"};
        // The raw argument is a\\"b c". Two backslashes before a quote give one backslash and
        // leave the quote active, so the blank stays inside the argument.
        QTest::newRow("even backslashes open a quote") << "p a\\\\\"b c\"" << QStringList{"a\\b c"};
        // Three backslashes stand before the quote: the first two give one backslash and the third
        // escapes the quote, giving a\"b.
        QTest::newRow("odd backslashes keep one") << "p a\\\\\\\"b" << QStringList{"a\\\"b"};
        // The doubled quote gives one literal quote and also ends the quoted part. The quote after
        // b therefore opens a new part, which runs to the end of the line and takes in the blank
        // and c.
        QTest::newRow("doubled quote inside quotes") << "p \"a\"\"b\" c" << QStringList{"a\"b c"};
        QTest::newRow("unterminated quote") << "p \"a b" << QStringList{"a b"};
        QTest::newRow("link") << "\"mivora\" --autostart \"mivora:chat?id=1&x=2\"" << QStringList{"--autostart", "mivora:chat?id=1&x=2"};
    }
    void split() {
        QFETCH(QString, line);
        QFETCH(QStringList, args);
        QCOMPARE(SplitCommandLine(line), args);
    }

    // Whatever the arguments, joining and splitting gives them back.
    void joinRoundTrip() {
        const QStringList pieces{"a", " ", "\t", "\"", "\\", "\\\\", "b c", "聊", ""};
        auto* rng = QRandomGenerator::global();
        for (int round = 0; round < 500; ++round) {
            // The program path holds a blank, so joining has to quote it; otherwise Desktop/mivora
            // would come back as an extra first argument.
            QStringList args{"/opt/Mivora Desktop/mivora"};
            const int count = rng->bounded(5);
            for (int k = 0; k < count; ++k) {
                QString arg;
                // A length of 0 gives an empty argument, which must survive as well. Longer ones
                // put backslashes next to quotes and blanks, where the escaping rules meet.
                const int len = rng->bounded(6);
                for (int j = 0; j < len; ++j) arg += pieces[rng->bounded(int(pieces.size()))];
                args << arg;
            }
            const QString line = JoinCommandLine(args);
            QCOMPARE(SplitCommandLine(line), args.mid(1));
        }
    }

    void hasSwitch_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("found");
        QTest::newRow("exact") << "p --quit" << true;
        QTest::newRow("any case") << "p --QuIt" << true;
        QTest::newRow("among others") << "p mivora:x --quit --autostart" << true;
        QTest::newRow("prefix only") << "p --quitter" << false;
        QTest::newRow("with value") << "p --quit=1" << false;
        QTest::newRow("part of a quoted argument") << "p \"--quit now\"" << false;
        QTest::newRow("quoted whole") << "p \"--quit\"" << true;
        QTest::newRow("program path is not an argument") << "--quit --autostart" << false;
    }
    void hasSwitch() {
        QFETCH(QString, line);
        QFETCH(bool, found);
        QCOMPARE(HasSwitch(line, "--quit"), found);
    }

    void argUtf8_data() {
        QTest::addColumn<QString>("arg");
        QTest::addColumn<QByteArray>("utf8");
        QTest::newRow("plain") << "abc" << QByteArray("abc");
        QTest::newRow("empty") << "" << QByteArray();
        QTest::newRow("pair") << QString::fromUtf8("聊🙂") << QByteArray("\xE8\x81\x8A\xF0\x9F\x99\x82");
        // One unpaired surrogate empties the whole result; the valid letters around it are not
        // kept.
        QTest::newRow("unpaired high surrogate") << (QString("ab") + QChar(0xD83D) + "c") << QByteArray();
        QTest::newRow("lone low surrogate") << (QString(QChar(0xDE42)) + "x") << QByteArray();
        QTest::newRow("cut at 32767 units") << QString(40000, 'a') << QByteArray(32767, 'a');
        QTest::newRow("exactly 32767 units") << QString(32767, 'b') << QByteArray(32767, 'b');
        // The cut leaves the high half of a pair at the end, which is not valid text.
        QTest::newRow("cut splits a pair") << (QString(32766, 'a') + QString::fromUtf8("🙂")) << QByteArray();
    }
    void argUtf8() {
        QFETCH(QString, arg);
        QFETCH(QByteArray, utf8);
        QCOMPARE(ArgUtf8(arg), utf8);
    }

    void findLinkArg_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("link");
        // The scheme matches in any case, but the link comes back as it was typed, and the first
        // match wins.
        QTest::newRow("first of two, any case") << "p --autostart MIVORA:chat/1 mivora:x" << "MIVORA:chat/1";
        QTest::newRow("bare scheme") << "p mivora:" << "mivora:";
        QTest::newRow("too short") << "p mivora" << "";
        QTest::newRow("not at the start") << "p xmivora:a" << "";
        QTest::newRow("program path is not a link") << "mivora:a b" << "";
        QTest::newRow("none") << "p --quit" << "";
    }
    void findLinkArg() {
        QFETCH(QString, line);
        QFETCH(QString, link);
        QCOMPARE(FindLinkArg(line), link);
    }

    void processArguments() {
        // The last argument is a lone surrogate, which has no UTF-8 form. It becomes an empty
        // string but keeps its place in the list.
        SetProcessArgumentsForTest({"/usr/bin/mivora", "--autostart", "mivora:a b", QString(QChar(0xD800))});
        QCOMPARE(ArgumentsUtf8(), QStringList({"--autostart", "mivora:a b", ""}));
        QVERIFY(HasSwitch(ProcessCommandLine(), "--AUTOSTART"));
        QCOMPARE(FindLinkArg(ProcessCommandLine()), QString("mivora:a b"));
        // An empty list ends the replacement, so the functions read the application's real
        // arguments again.
        SetProcessArgumentsForTest({});
        QCOMPARE(ArgumentsUtf8(), QCoreApplication::arguments().mid(1));
    }
};

QZ_TEST(CommandLineTest)
#include "command_line_test.moc"
