#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include "chat/emoji_text.h"
#include "conversation/emoji_panel.h"
#include "conversation/mention_panel.h"
#include "conversation_fixture.h"
#include "kit/kx_scroll_bar.h"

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

    // The composer is as high as the lines it shows, one to four, in the app's real font: nothing
    // scrolls and no line is cut until a fifth line comes. Its placeholder shows whole. Run it on a
    // real display too (QT_QPA_PLATFORM=xcb): the offscreen platform's metrics hid a clipped field.
    void composerFitsItsLines_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("themed");   // the app's field border and padding around it
        QTest::newRow("empty, placeholder") << QString() << 1 << false;
        QTest::newRow("latin") << QStringLiteral("hello") << 1 << false;
        QTest::newRow("chinese") << QStringLiteral("明天见，别迟到哦") << 1 << false;
        QTest::newRow("emoji") << QStringLiteral("好的 🏔️🚗💧") << 1 << false;
        QTest::newRow("three lines") << QStringLiteral("one\n二\nthree 🚗") << 3 << false;
        QTest::newRow("four lines") << QStringLiteral("1\n2\n3\n四") << 4 << false;
        QTest::newRow("six lines scroll") << QStringLiteral("1\n2\n3\n4\n5\n六") << 4 << false;
        QTest::newRow("themed, placeholder") << QString() << 1 << true;
        QTest::newRow("themed, chinese") << QStringLiteral("明天见，别迟到哦") << 1 << true;
        QTest::newRow("themed, four lines") << QStringLiteral("1\n2\n3\n四") << 4 << true;
    }
    void composerFitsItsLines() {
        QFETCH(QString, text);
        QFETCH(int, lines);
        QFETCH(bool, themed);
        qzApplyLang(QzLang::en);
        // As the shell's theme dresses every text field.
        if (themed) qApp->setStyleSheet(QStringLiteral("QPlainTextEdit { border: 1px solid transparent; border-radius: 20px; padding: 10px 14px; }"));
        const auto plain = qScopeGuard([] { qApp->setStyleSheet(QString()); });
        ViewWorld w;
        w.show(w.base());
        w.draft.setText(text);
        w.composer()->moveCursor(QTextCursor::Start);
        QCoreApplication::processEvents();
        ComposerField* field = w.composer();
        QTextDocument* doc = field->document();
        // The height the shown lines take as laid out, with the document's margins.
        qreal laid = 0;
        int counted = 0;
        for (QTextBlock b = doc->begin(); b.isValid() && counted < lines; b = b.next())
            for (int i = 0; i < b.layout()->lineCount() && counted < lines; ++i, ++counted) laid += b.layout()->lineAt(i).height();
        if (text.isEmpty()) laid = std::max(laid, qreal(QFontMetricsF(field->font()).height()));
        const qreal needed = laid + 2 * doc->documentMargin();
        QVERIFY2(field->viewport()->height() >= needed,
                 qPrintable(QStringLiteral("viewport %1 < %2").arg(field->viewport()->height()).arg(needed)));
        QVERIFY2(field->viewport()->height() < needed + QFontMetricsF(field->font()).height(),
                 qPrintable(QStringLiteral("viewport %1 for %2").arg(field->viewport()->height()).arg(needed)));
        const bool scrolls = text.count(u'\n') >= 4;
        QCOMPARE(field->verticalScrollBar()->maximum() > 0, scrolls);
        QCOMPARE(field->verticalScrollBar()->isVisible(), scrolls);
        QCOMPARE(field->verticalScrollBar()->value(), 0);
        saveGrab(field, QStringLiteral("composer-%1-lines").arg(QTest::currentDataTag()));
    }

    // Six lines scroll: the composer's bar is the kit's thin handle in the theme's colours, not the
    // platform's light block on a dark composer.
    void composerScrollBarFollowsTheTheme_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }
    void composerScrollBarFollowsTheTheme() {
        QFETCH(bool, dark);
        KxTheme::instance()->setDark(dark);
        ViewWorld w;
        w.show(w.base());
        w.draft.setText(QStringLiteral("1\n2\n3\n4\n5\n六"));
        QCoreApplication::processEvents();
        QScrollBar* bar = w.composer()->verticalScrollBar();
        QVERIFY(bar->isVisible());
        QImage img(bar->size(), QImage::Format_ARGB32);
        const QColor ground = Kx::surface(bar);
        img.fill(ground);
        bar->render(&img, {}, {}, QWidget::DrawChildren);
        // Most of the bar is the composer's own ground; the handle is a thin part of it.
        int other = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (std::abs(QColor(img.pixel(x, y)).lightness() - ground.lightness()) > 40) ++other;
        QVERIFY2(other < img.width() * img.height() / 2, qPrintable(QString::number(other)));
        QVERIFY(bar->width() <= KxScrollBar::kThickness);
    }
};
QZ_TEST(ConversationLookTest)

#include "conversation_look_test.moc"
