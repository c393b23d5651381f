/*
 * Feeds simulated key presses, mouse moves and wheel events to the "@" mention list and checks
 * what it shows, picks and scrolls. The conversation tests build a fresh ViewWorld, show a chat,
 * type into the composer, then read back the labels, the selected index and counters such as sends
 * and escapes. A chat must be shown before anything is typed, and later calls to set swap the
 * inputs under the same view. The last two tests are table driven and use MentionPanel without a
 * conversation.
 */
#include <QTest>
#include <QWheelEvent>

#include "conversation/mention_panel.h"
#include "conversation_fixture.h"

using namespace qz;
using namespace qz::test;

class MentionCompletionTest : public QObject {
    Q_OBJECT
private slots:
    void atListsWhoSpokeLastFirst() {
        ViewWorld w;
        w.show(w.group());
        QVERIFY(w.view->visibleMentions().isEmpty());
        w.type(QStringLiteral("hi @"));
        QCOMPARE(w.shownLabels(), (QStringList{"Carol", "Al", "Bea", "Dan"}));
        QVERIFY(w.view->mentionPanel()->isVisible());
        // Four rows fit below the height cap, so the panel is exactly as tall as its content.
        QCOMPARE(w.view->mentionPanel()->height(), 4 * MentionPanel::kRowHeight);
        QCOMPARE(w.pools, 1); // a new token asks for the whole member list
        w.type(QStringLiteral("b"));
        // "b": Bea by prefix; Beatrix's name too; nobody else holds a b.
        QCOMPARE(w.shownLabels(), QStringList{"Bea"});
        QCOMPARE(w.pools, 2);
        // The first Backspace removes the "b", the second the "@" itself, which leaves "hi " with
        // nothing to complete.
        w.key(Qt::Key_Backspace);
        w.key(Qt::Key_Backspace);
        QVERIFY(w.view->visibleMentions().isEmpty());
        QVERIFY(!w.view->mentionPanel()->isVisible());
    }

    void arrowsWrapAndPickNeverSends() {
        ViewWorld w;
        w.show(w.group());
        w.type(QStringLiteral("@"));
        QCOMPARE(w.view->mentionIndex(), 0);
        // Four people are listed, so Up from index 0 wraps to 3 and Down from 3 wraps back to 0.
        w.key(Qt::Key_Up);
        QCOMPARE(w.view->mentionIndex(), 3);
        w.key(Qt::Key_Down);
        QCOMPARE(w.view->mentionIndex(), 0);
        w.key(Qt::Key_Down);
        w.repeat(Qt::Key_Down); // a held arrow moves too
        QCOMPARE(w.view->mentionIndex(), 2);
        // Up was taken by the list, so it must not also count as a request to edit the last
        // message.
        QCOMPARE(w.editLasts, 0);
        w.key(Qt::Key_Tab);
        // The pick replaces the typed "@" with the label plus a space; index 2 is Bea, and the
        // cursor ends after those 5 characters.
        QCOMPARE(w.text(), QStringLiteral("@Bea "));
        QCOMPARE(w.composer()->textCursor().position(), 5);
        QVERIFY(w.composer()->hasFocus());
        QCOMPARE(w.sends, 0);
        // Enter picks as well, and the newline of a held Enter right after is dropped unsent.
        w.type(QStringLiteral("and @Ca"));
        w.key(Qt::Key_Return);
        w.repeat(Qt::Key_Return);
        QCoreApplication::processEvents();
        QCOMPARE(w.text(), QStringLiteral("@Bea and @Carol "));
        QCOMPARE(w.sends, 0);
        QVERIFY(w.view->visibleMentions().isEmpty());
        // With the list gone, Enter sends.
        w.clock->advance(300);
        // This is a new press, not a repeat, and the clock has moved on by 300 since the pick.
        w.key(Qt::Key_Return);
        QCOMPARE(w.sends, 1);
    }

    void escapeHidesForThatAtOnly() {
        ViewWorld w;
        w.show(w.group());
        w.type(QStringLiteral("@"));
        w.key(Qt::Key_Escape);
        QVERIFY(w.view->visibleMentions().isEmpty());
        QCOMPARE(w.escapes, 0); // only the list closed
        // The text is now "@a", still the dismissed "@", so typing on does not reopen the list.
        // The next " @" starts a new one.
        w.type(QStringLiteral("a"));
        QVERIFY(w.view->visibleMentions().isEmpty());
        w.type(QStringLiteral(" @"));
        QCOMPARE(w.shownLabels().size(), 4);
        // A second Escape after the list is gone goes to the home screen.
        w.key(Qt::Key_Escape);
        w.key(Qt::Key_Escape);
        QCOMPARE(w.escapes, 1);
    }

    // Who spoke last is read again for every new message list, also one of the same length that
    // the allocator put where an earlier list lay while the "@" list was closed.
    void speakersFollowEveryNewList() {
        ViewWorld w;
        w.show(w.group());
        const auto chatWhereLastSpoke = [&](const char* last, int count) {
            ConversationInputs in = w.group();
            in.messages.clear();
            for (int i = 0; i < count - 1; ++i)
                in.messages << TextMessage({.clientMsgID = QStringLiteral("a%1").arg(i), .sendID = "u1", .text = "hi", .sendTime = 100 + i});
            // Time 1000 is later than the 100 + i of the u1 messages, so the given sender is the
            // newest speaker.
            in.messages << TextMessage({.clientMsgID = "z", .sendID = QString::fromLatin1(last), .text = "yo", .sendTime = 1000});
            w.set(std::move(in));
        };
        const QList<std::pair<const char*, QString>> speakers{{"u3", "Carol"}, {"u4", "Dan"}, {"u2", "Bea"}, {"u3", "Carol"}};
        // Memory reuse is up to the allocator, so many rounds give it many chances. A stale order
        // shows whenever the speaker differs from the previous round's.
        for (int round = 0; round < 40; ++round) {
            const auto& [id, label] = speakers[round % speakers.size()];
            chatWhereLastSpoke(id, 2);
            w.type(QStringLiteral("@"));
            QCOMPARE(w.shownLabels().first(), label);
            w.key(Qt::Key_Backspace);
            // A longer list comes and goes while nobody asks who spoke.
            chatWhereLastSpoke("u1", 3);
        }
    }

    void pointerHoversAndPicks() {
        ViewWorld w;
        w.show(w.group());
        w.type(QStringLiteral("x @"));
        MentionPanel* panel = w.view->mentionPanel();
        // Two full rows down plus 10 lands inside the third row, index 2.
        const QPoint third(40, 2 * MentionPanel::kRowHeight + 10);
        QTest::mouseMove(panel, third);
        QCOMPARE(w.view->mentionIndex(), 2);
        QTest::mouseClick(panel, Qt::LeftButton, {}, third);
        QCOMPARE(w.text(), QStringLiteral("x @Bea "));
        QVERIFY(w.composer()->hasFocus()); // the list never takes the focus
    }

    void noListWithoutAGroupFocusOrWhileRecording() {
        ViewWorld w;
        ConversationInputs direct = w.base();
        // The direct chat gets the group's members too, so an empty list here cannot be blamed on
        // a lack of candidates.
        direct.mentions = w.group().mentions;
        w.show(direct);
        w.type(QStringLiteral("@"));
        QVERIFY(w.view->visibleMentions().isEmpty());
        w.draft.setText(QString());
        ConversationInputs g = w.group();
        g.threadKey = QStringLiteral("u:bob"); // same chat key: no restart of the view's state
        w.set(g);
        w.type(QStringLiteral("@"));
        QCOMPARE(w.shownLabels().size(), 4);
        g.hasVoiceDraft = true;
        w.set(g);
        QVERIFY(w.view->visibleMentions().isEmpty());
        g.hasVoiceDraft = false;
        w.set(g);
        // Focus may arrive only through the event loop, so the list is waited for instead of
        // checked at once.
        w.composer()->setFocus();
        QVERIFY(waitUntil([&] { return w.shownLabels().size() == 4; }, 2000));
        w.composer()->clearFocus();
        QVERIFY(w.view->visibleMentions().isEmpty());
        QVERIFY(!w.view->mentionPanel()->isVisible());
    }

    void panelRows_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("second");
        // The name appears only when it is not empty and differs from the label; the ID is there
        // in all three rows.
        QTest::newRow("remark differs") << "老王" << "Wang" << "昵称 Wang · ID u9";
        QTest::newRow("same name") << "Wang" << "Wang" << "ID u9";
        QTest::newRow("no name") << "Wang" << "" << "ID u9";
    }
    void panelRows() {
        QFETCH(QString, label);
        QFETCH(QString, name);
        QFETCH(QString, second);
        // The expected text holds a Chinese word, so the language is set before the line is built.
        qzApplyLang(QzLang::zh);
        QCOMPARE(MentionPanel::secondLine(Mention{QStringLiteral("u9"), label, name, {}, {}}), second);
    }

    // A notch scrolls one row; touchpads and fine wheels send parts of a notch, which add up.
    void wheelScrollsByWhatAddsUp_data() {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<int>("offset");
        QTest::newRow("one notch") << QList<int>{-120} << MentionPanel::kRowHeight;
        // A full notch is 120: 8 times -15 makes -120, one row down. In the same way -120 then 60
        // leaves -60, half a row.
        QTest::newRow("fine wheel, eight eighths") << QList<int>(8, -15) << MentionPanel::kRowHeight;
        QTest::newRow("touchpad, three small moves") << QList<int>{-40, -40, -40} << MentionPanel::kRowHeight;
        QTest::newRow("down a notch, up half") << QList<int>{-120, 60} << MentionPanel::kRowHeight / 2;
        QTest::newRow("up at the top") << QList<int>{120} << 0;
        // Ten notches ask for ten rows, but the offset stops where the last row meets the bottom
        // edge: content height minus visible height.
        QTest::newRow("past the end") << QList<int>(10, -120) << 10 * MentionPanel::kRowHeight - MentionPanel::kMaxHeight;
    }
    void wheelScrollsByWhatAddsUp() {
        QFETCH(QList<int>, deltas);
        QFETCH(int, offset);
        MentionPanel panel;
        QList<Mention> people;
        for (int i = 0; i < 10; ++i) people << member(QStringLiteral("u%1").arg(i), QStringLiteral("P%1").arg(i));
        panel.setCandidates(people, 0);
        panel.resize(300, panel.panelHeight());
        const QPointF at(100, 100);
        for (int d : deltas) {
            // The pixel delta is left empty, so the angle delta alone carries the distance.
            QWheelEvent e(at, panel.mapToGlobal(at), QPoint(), QPoint(0, d), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&panel, &e);
        }
        QCOMPARE(panel.scrollOffset(), offset);
    }
};
QZ_TEST(MentionCompletionTest)

#include "mention_completion_test.moc"
