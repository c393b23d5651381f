#include <QInputMethodEvent>
#include <QTest>

#include "conversation_fixture.h"

using namespace qz;
using namespace qz::test;

class ComposerKeysTest : public QObject {
    Q_OBJECT
private slots:
    void enterSendsOnceAndLeavesNoNewline() {
        ViewWorld w;
        w.show(w.base());
        w.type(QStringLiteral("hello"));
        w.key(Qt::Key_Return);
        QCOMPARE(w.sends, 1);
        QCOMPARE(w.text(), QStringLiteral("hello"));
        // A held Enter repeats: its newline is dropped, and within 300 ms of the send it sends nothing.
        w.repeat(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(w.sends, 1);
        QCOMPARE(w.text(), QStringLiteral("hello"));
        // Later, a repeated Enter's newline sends (once, after the edit).
        w.clock->advance(300);
        w.repeat(Qt::Key_Return);
        QCOMPARE(w.sends, 1);
        QVERIFY(waitUntil([&] { return w.sends == 2; }, 2000));
        QCOMPARE(w.text(), QStringLiteral("hello"));
        // The keypad's Enter sends too; an empty draft still asks.
        w.draft.setText(QString());
        w.key(Qt::Key_Enter, Qt::KeypadModifier);
        QCOMPARE(w.sends, 3);
    }

    void modifiedEnter_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        QTest::newRow("shift") << int(Qt::ShiftModifier) << false;
        QTest::newRow("control") << int(Qt::ControlModifier) << false;
        QTest::newRow("meta") << int(Qt::MetaModifier) << false;
        QTest::newRow("alt") << int(Qt::AltModifier) << true;
    }
    void modifiedEnter() {
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        ViewWorld w;
        w.show(w.base());
        w.type(QStringLiteral("ab"));
        w.key(Qt::Key_Left);
        w.key(Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
        QCoreApplication::processEvents();
        QCOMPARE(w.sends, sends ? 1 : 0);
        // A newline that stays is "\n" at the caret, never the line separator U+2028.
        QCOMPARE(w.text(), sends ? QStringLiteral("ab") : QStringLiteral("a\nb"));
        QVERIFY(!w.text().contains(QChar(0x2028)));
    }

    void enterWhileComposingNeverSends() {
        ViewWorld w;
        w.show(w.base());
        QInputMethodEvent preedit(QStringLiteral("ni"), {});
        QApplication::sendEvent(w.composer(), &preedit);
        QVERIFY(w.composer()->composing());
        w.key(Qt::Key_Return);
        w.key(Qt::Key_Escape);
        w.key(Qt::Key_Up);
        QCoreApplication::processEvents();
        QCOMPARE(w.sends, 0);
        QCOMPARE(w.escapes, 0);
        QCOMPARE(w.editLasts, 0);
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(w.composer(), &commit);
        QCOMPARE(w.text(), QStringLiteral("你"));
        // An input method's lone newline is a bare newline: dropped, and it sends.
        QInputMethodEvent newline;
        newline.setCommitString(QStringLiteral("\n"));
        QApplication::sendEvent(w.composer(), &newline);
        QVERIFY(waitUntil([&] { return w.sends == 1; }, 2000));
        QCOMPARE(w.text(), QStringLiteral("你"));
        w.key(Qt::Key_Return);
        QCOMPARE(w.sends, 2);
    }

    void upAndEscapeGoToTheHome() {
        ViewWorld w;
        w.show(w.base());
        w.key(Qt::Key_Up);
        QCOMPARE(w.editLasts, 1);
        w.editLastAnswer = true;
        w.key(Qt::Key_Up);
        QCOMPARE(w.editLasts, 2);
        // A draft of blanks is not empty: Up moves the caret as usual.
        w.type(QStringLiteral("  "));
        w.key(Qt::Key_Up);
        QCOMPARE(w.editLasts, 2);
        w.key(Qt::Key_Up, Qt::ShiftModifier);
        QCOMPARE(w.editLasts, 2);
        w.key(Qt::Key_Escape);
        QCOMPARE(w.escapes, 1);
        w.key(Qt::Key_Escape, Qt::ShiftModifier);
        QCOMPARE(w.escapes, 1);
    }

    void bareNewlineRule_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("caretBefore");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("caretAfter");
        QTest::addColumn<bool>("bare");
        QTest::newRow("typed at the end") << "ab" << 2 << "ab\n" << 3 << true;
        QTest::newRow("typed in the middle") << "ab" << 1 << "a\nb" << 2 << true;
        QTest::newRow("two characters pasted") << "ab" << 2 << "ab\n\n" << 4 << false;
        QTest::newRow("newline and text") << "ab" << 2 << "ab\nc" << 4 << false;
        QTest::newRow("caret not after it") << "ab" << 2 << "ab\n" << 2 << false;
        QTest::newRow("replacing a selection") << "abc" << 3 << "a\nc" << 2 << false;
        QTest::newRow("other character") << "ab" << 2 << "abc" << 3 << false;
    }
    void bareNewlineRule() {
        QFETCH(QString, before);
        QFETCH(int, caretBefore);
        QFETCH(QString, after);
        QFETCH(int, caretAfter);
        QFETCH(bool, bare);
        const SendOnEnter::Value o{before, caretBefore, caretBefore};
        const SendOnEnter::Value n{after, caretAfter, caretAfter};
        QCOMPARE(SendOnEnter::bareNewline(o, n), bare);
        int sent = 0;
        QObject context;
        const SendOnEnter f{[] { return false; }, [&] { ++sent; }, &context};
        QCOMPARE(f.formatEditUpdate(o, n, Qt::NoModifier).text, bare ? before : after);
        QCOMPARE(f.formatEditUpdate(o, n, Qt::ShiftModifier).text, after);
        QCoreApplication::processEvents();
        QCOMPARE(sent, bare ? 1 : 0);
    }

    // The send a bare newline queues runs after the edit, and not at all once what it works on
    // is gone (the view closed in the same turn).
    void queuedSendGoesWithItsContext() {
        int sent = 0;
        auto* context = new QObject;
        const SendOnEnter f{[] { return false; }, [&] { ++sent; }, context};
        const SendOnEnter::Value o{QStringLiteral("ab"), 2, 2};
        const SendOnEnter::Value n{QStringLiteral("ab\n"), 3, 3};
        f.formatEditUpdate(o, n, Qt::NoModifier);
        QCOMPARE(sent, 0);
        QCoreApplication::processEvents();
        QCOMPARE(sent, 1);
        f.formatEditUpdate(o, n, Qt::NoModifier);
        delete context;
        QCoreApplication::processEvents();
        QCOMPARE(sent, 1);

        // The view's own: Enter typed through an input method, then the view closes at once.
        ViewWorld w;
        w.show(w.base());
        w.type(QStringLiteral("hi"));
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("\n"));
        QApplication::sendEvent(w.composer(), &commit);
        QCOMPARE(w.sends, 0);
        delete w.view;
        w.view = nullptr;
        QCoreApplication::processEvents();
        QCOMPARE(w.sends, 0);
    }
};
QZ_TEST(ComposerKeysTest)

#include "composer_keys_test.moc"
