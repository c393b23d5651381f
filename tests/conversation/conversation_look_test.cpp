#include <QTest>

#include "chat/emoji_text.h"
#include "conversation/emoji_panel.h"
#include "conversation/mention_panel.h"
#include "conversation_fixture.h"

using namespace qz;
using namespace qz::test;

// The view as people see it, in both themes and languages, wide and narrow: the pieces stay inside
// the view and the pictures can be looked at (KX_GRAB_DIR).
class ConversationLookTest : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() {
        KxTheme::instance()->setDark(true);
        qzApplyLang(QzLang::zh);
    }

    void scenes_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        for (int width : {1100, 420})
            for (bool dark : {false, true})
                for (QzLang lang : {QzLang::zh, QzLang::en})
                    QTest::addRow("%d %s %s", width, dark ? "dark" : "light", lang == QzLang::zh ? "zh" : "en")
                        << width << dark << int(lang);
    }
    void scenes() {
        QFETCH(int, width);
        QFETCH(bool, dark);
        QFETCH(int, lang);
        KxTheme::instance()->setDark(dark);
        qzApplyLang(QzLang(lang));
        recentEmojiMemory().clear();
        const QString tag = QStringLiteral("conversation-%1-%2-%3").arg(width).arg(dark ? "dark" : "light").arg(lang == int(QzLang::zh) ? "zh" : "en");

        ViewWorld w;
        w.window.resize(width, 760);
        w.view->setGeometry(w.window.rect());
        ConversationInputs in = w.group();
        in.title = QStringLiteral("周末爬山小分队 🏔️ Weekend hikers");
        in.subtitle = QStringLiteral("12 位成员");
        in.otherUnread = 128;
        in.onBack = [] {};
        in.autoDeleteDays = 7;
        in.color = 3;
        in.typingNames = {QStringLiteral("Carol"), QStringLiteral("老王")};
        in.mentions << member("u5", "老王", "Wang", QStringLiteral("管理员")) << member("u6", "Anna 🌸", "anna.k", QStringLiteral("群主"));
        in.replyName = QStringLiteral("Carol");
        in.replyLabel = QStringLiteral("明天早上八点在山脚集合，记得带水 💧");
        w.show(in);
        w.draft.setText(QStringLiteral("好的 "));
        w.composer()->moveCursor(QTextCursor::End);
        w.type(QStringLiteral("@"));
        QVERIFY(w.view->mentionPanel()->isVisible());
        const QRect panel = w.view->mentionPanel()->geometry();
        QVERIFY(w.view->findPart(QStringLiteral("TimelineArea"))->rect().contains(panel));
        QCOMPARE(panel.height(), MentionPanel::kMaxHeight);
        saveGrab(w.view, tag + QStringLiteral("-mentions"));

        // Editing with the emoji panel open.
        w.draft.setText(QStringLiteral("改一下：周六 7:30 出发 🚗"));
        in.editing = true;
        in.editText = QStringLiteral("周六 8:00 出发");
        in.emojiOpen = true;
        in.typingNames.clear();
        w.set(in);
        w.clock->advance(300);
        QCoreApplication::processEvents(); // the column lays the grown emoji area out
        QCOMPARE(w.view->findPart(QStringLiteral("EmojiArea"))->height(), 220);
        EmojiPanel* emoji = w.view->emojiPanel();
        QVERIFY(emoji);
        QCOMPARE(emoji->width(), width);
        QVERIFY(emoji->tabRect(0).right() < width);
        QVERIFY(w.view->sendButtonShown());
        saveGrab(w.view, tag + QStringLiteral("-emoji"));
    }
};
QZ_TEST(ConversationLookTest)

#include "conversation_look_test.moc"
