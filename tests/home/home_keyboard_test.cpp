// The keyboard alone goes everywhere on the chat screen: Tab reaches every control the pointer
// can use, in the order the screen reads, shows where it is, and Enter or Space acts there.

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "base/l10n.h"
#include "conversation/conversation.h"
#include "conversation/emoji_panel.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/kx_focus.h"
#include "kit/kx_style_menu.h"

using namespace qz;
using namespace qz::test;

namespace {

QWidget* focused() { return QApplication::focusWidget(); }

// A real key press and release where the window's keyboard is.
void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(focused() ? focused() : window, key, mods); }

QString nameOf(const QWidget* w) {
    if (!w) return QStringLiteral("(none)");
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

QRect inWindow(const QWidget* w) { return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size()); }

// Whether the keyboard's place shows: the ring around a control, or the control's own mark.
bool focusShows(QWidget* w) {
    if (auto* list = qobject_cast<ChatListView*>(w)) return !list->keyboardRow().isEmpty();
    if (qobject_cast<TabBar*>(w)) return w->hasFocus();
    if (qobject_cast<QLineEdit*>(w) || w->inherits("QTextEdit") || w->inherits("QPlainTextEdit")) return w->hasFocus(); // the caret
    QWidget* ring = kxFocusRing();
    return kxKeyboardFocus() == w && ring && ring->isVisible() && ring->geometry().contains(inWindow(w).intersected(w->window()->rect()));
}

} // namespace

class HomeKeyboardTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // From the composer round the whole screen and back, each control once: the list's side from
    // its top down, then the chat's header, then its composer row from left to right.
    void tabReachesEveryControlInReadingOrder() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        QVERIFY(w.alice->twoPanes());
        QStringList chain;
        QList<QWidget*> stops;
        for (int i = 0; i < 40; ++i) {
            press(w.alice.get(), Qt::Key_Tab);
            QWidget* f = focused();
            QVERIFY2(f, qPrintable(chain.join(", ")));
            // Each control once (the record button's picture is no stop of its own).
            QVERIFY2(!stops.contains(f), qPrintable(nameOf(f) + " twice in " + chain.join(", ")));
            stops << f;
            QVERIFY2(focusShows(f), qPrintable(nameOf(f) + " after " + chain.join(", ")));
            chain << nameOf(f);
            if (f == w.composer()) break;
        }
        QCOMPARE(chain.last(), QStringLiteral("Composer"));
        const QStringList order{"NewButton", "ListSearch", "ChatListView", "TabBar", "HeaderAvatar", "MoreButton",
                                "AttachButton", "Composer", "EmojiButton", "MicButton"};
        // Rotated to start where the composer's row ends.
        QStringList expected = order.mid(order.indexOf("EmojiButton")) + order.mid(0, order.indexOf("EmojiButton"));
        qsizetype at = -1;
        for (const QString& name : expected) {
            const qsizetype next = chain.indexOf(name);
            QVERIFY2(next > at, qPrintable(name + " in " + chain.join(", ")));
            at = next;
        }
        QCOMPARE(chain.count("Composer"), 1);
        // Shift+Tab goes back the same way.
        press(w.alice.get(), Qt::Key_Backtab);
        QCOMPARE(nameOf(focused()), QStringLiteral("AttachButton"));
        press(w.alice.get(), Qt::Key_Backtab);
        QCOMPARE(nameOf(focused()), QStringLiteral("MoreButton"));
        // A click takes the ring away: the pointer is in charge again.
        QTest::mouseClick(w.composer(), Qt::LeftButton);
        QVERIFY(!kxFocusRing());
    }

    // Enter and Space act where the keyboard is: a button, a row of the chat list, a tab.
    void enterAndSpaceAct() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        HomeSession* a = w.alice->homeSession();
        QVERIFY(waitUntil([&] { return w.composer()->hasFocus(); }));
        // Space on the emoji button opens the emoji panel, and nothing is typed into the chat.
        press(w.alice.get(), Qt::Key_Tab);
        QCOMPARE(nameOf(focused()), QStringLiteral("EmojiButton"));
        press(w.alice.get(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return w.chat()->view()->emojiPanel() && w.chat()->view()->emojiPanel()->isVisible(); }));
        QCOMPARE(w.composer()->toPlainText(), QString());

        // The chat list: one stop, the arrows move its row, Enter opens that chat.
        ChatListView* list = chatRows(*w.alice);
        for (int i = 0; i < 20 && focused() != list; ++i) press(w.alice.get(), Qt::Key_Tab);
        QVERIFY(list->hasFocus());
        QCOMPARE(list->keyboardRow(), w.bobKey); // it starts at the open chat
        const qsizetype target = list->keys().indexOf(w.key);
        QVERIFY(target >= 0);
        for (int i = 0; i < 20 && list->keyboardRow() != w.key; ++i)
            press(w.alice.get(), target > list->keys().indexOf(list->keyboardRow()) ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(list->keyboardRow(), w.key);
        // The menu key opens the row's menu, as a right click does; Esc closes it.
        press(w.alice.get(), Qt::Key_Menu);
        QVERIFY(waitUntil([&] { return !w.alice->window()->findChildren<KxMenuRow*>().isEmpty(); }));
        QTest::qWait(250); // the menu fades in before it takes keys
        QTest::keyClick(w.alice->window(), Qt::Key_Escape);
        QVERIFY(waitUntil([&] {
            for (KxMenuRow* r : w.alice->window()->findChildren<KxMenuRow*>())
                if (r->isVisible()) return false;
            return true;
        }));
        list->setFocus(Qt::TabFocusReason);
        QCOMPARE(list->keyboardRow(), w.key);
        QVERIFY(a->model().activeKey() == w.bobKey);
        press(w.alice.get(), Qt::Key_Return);
        QVERIFY(waitUntil([&] { return a->model().activeKey() == w.key; }));

        // The tabs: the arrows pick one, Space opens it.
        auto* tabs = w.alice->findChild<TabBar*>();
        QVERIFY(tabs);
        for (int i = 0; i < 20 && focused() != tabs; ++i) press(w.alice.get(), Qt::Key_Tab);
        QVERIFY(tabs->hasFocus());
        QCOMPARE(tabs->keyboardTab(), 0);
        press(w.alice.get(), Qt::Key_Right);
        QCOMPARE(tabs->keyboardTab(), 1);
        press(w.alice.get(), Qt::Key_Space);
        QVERIFY(waitUntil([&] { return a->nav().tab() == 1; }));
    }
};
QZ_TEST(HomeKeyboardTest)

#include "home_keyboard_test.moc"
