// The chat header's menu, the chat list's row menu and swipe buttons and the friend list's menu in
// whole apps on one backend, with real clicks: Alice opens Bob's chat from her friend list, removes
// a chat from the list, and deletes Bob as a friend from the header menu while Bob's app loses the
// chat and the friendship; a swiped delete on a friend's row goes straight to the second question.

#include <QAbstractButton>
#include <QTest>

#include "base/l10n.h"
#include "chat/home_reload.h"
#include "chat/model_edit.h"
#include "front/home_session.h"
#include "front/navigation.h"
#include "conversation/conversation.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "look_rows.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

const QString kBobKey = QStringLiteral("u:") + QString::fromLatin1(demo::kBobID);

// The open menu's rows, in order.
QList<KxMenuRow*> menuRows(QWidget* window) {
    QList<KxMenuRow*> rows;
    for (KxMenuRow* r : window->findChildren<KxMenuRow*>())
        if (r->isVisible()) rows << r;
    std::sort(rows.begin(), rows.end(), [](KxMenuRow* a, KxMenuRow* b) { return a->mapToGlobal(QPoint()).y() < b->mapToGlobal(QPoint()).y(); });
    return rows;
}
QStringList menuLabels(QWidget* window) {
    QStringList out;
    for (KxMenuRow* r : menuRows(window)) out << r->action().label;
    return out;
}
bool tapRow(QWidget* window, const QString& label) {
    for (KxMenuRow* r : menuRows(window))
        if (r->action().label == label) {
            QTest::mouseClick(r, Qt::LeftButton);
            return true;
        }
    return false;
}
bool press(QWidget* window, const QString& text) {
    QAbstractButton* b = nullptr;
    if (!waitUntil([&] { return (b = buttonIn(window, text)) != nullptr; })) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}


// A right click on a chat row, as the window delivers it.
void rightClickRow(HomePage& page, const QString& key) {
    ChatListView* v = chatRows(page);
    const QPoint at = v->rowRect(key).center();
    QTest::mouseClick(v->viewport(), Qt::RightButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, v->viewport()->mapToGlobal(at));
    if (menuRows(&page).isEmpty()) QApplication::sendEvent(v->viewport(), &menu);
}

// Alice's app opens Bob's chat from her friend list's menu ("发消息").
bool openBobFromFriends(TwoApps& w) {
    HomePage& page = *w.alice;
    HomeSession* a = page.homeSession();
    if (!waitUntil([&] { return a->isFriend(QString::fromLatin1(demo::kBobID)); })) return false;
    a->nav().selectTab(1);
    FriendListView* friends = page.chatPane()->friendList()->view();
    if (!waitUntil([&] { return friends->isVisible() && !friends->friends().isEmpty(); })) return false;
    QTest::mouseClick(friends->viewport(), Qt::RightButton, {}, friends->friendRect(0).center());
    if (!waitUntil([&] { return menuLabels(&page) == QStringList{L(QStringLiteral("发消息")), L(QStringLiteral("查看资料"))}; })) return false;
    if (!tapRow(&page, L(QStringLiteral("发消息")))) return false;
    return waitUntil([&] {
        QWidget* more = page.chatOpen() && a->model().activeKey() == kBobKey ? page.openChatView()->view()->findPart(QStringLiteral("MoreButton")) : nullptr;
        return more && more->isVisible();
    });
}

} // namespace

class HomeMenusChatTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // The friend menu opens the chat; the header menu holds the friend's entries and "删除好友"
    // removes the friend after two questions: Bob's app gets the wipe and loses the friendship.
    void headerMenuDeletesAFriend() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        HomeSession* b = w.bob->homeSession();
        // Something Bob's app shows in the chat before the removal.
        b->setState([&] {
            Thread chat(QString::fromLatin1(demo::kAliceID), false, QStringLiteral("Alice"));
            chat.mutableMessages() << TextMessage({.clientMsgID = QStringLiteral("old"), .sendID = QString::fromLatin1(demo::kAliceID),
                                          .recvID = QString::fromLatin1(demo::kBobID), .text = QStringLiteral("old news"),
                                          .sendTime = 1700000000000LL, .seq = 1});
            ModelEdit::model(*b).putThread(chat);
        });
        QVERIFY(openBobFromFriends(w));
        QWidget* more = w.chat()->view()->findPart(QStringLiteral("MoreButton"));
        QVERIFY(more && more->isVisible());
        QTest::mouseClick(more, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !menuRows(w.alice.get()).isEmpty(); }));
        QCOMPARE(menuLabels(w.alice.get()), (QStringList{"搜索", "查看资料", "语音通话", "视频通话", "拉入黑名单", "删除聊天记录", "删除好友"}));
        QVERIFY(tapRow(w.alice.get(), QStringLiteral("删除好友")));
        QVERIFY(press(w.alice.get(), QStringLiteral("删除")));
        QVERIFY(press(w.alice.get(), QStringLiteral("删除好友")));
        QVERIFY(waitUntil([&] { return a->model().erased().contains(QString::fromLatin1(demo::kBobID)); }, 8000));
        QVERIFY(!a->isFriend(QString::fromLatin1(demo::kBobID)));
        QVERIFY(!w.alice->chatOpen() || a->model().activeKey() != kBobKey);
        // Bob's app: the wipe emptied the chat, and his next reload has no Alice.
        const QString aliceKey = QStringLiteral("u:") + QString::fromLatin1(demo::kAliceID);
        QVERIFY(waitUntil([&] {
            const Thread* t = b->model().thread(aliceKey);
            if (!t) return true;
            for (const TextMessage& m : t->shown())
                if (m.text() == u"old news") return false;
            return true;
        }, 8000));
        await(b->reloader().reload(true));
        QVERIFY(!b->isFriend(QString::fromLatin1(demo::kAliceID)));
    }

    // A chat row's menu: "从列表移除" on the open chat closes it and takes the row away.
    void listMenuRemovesTheOpenChat() {
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(w.openAtAlice());
        HomeSession* a = w.alice->homeSession();
        QVERIFY(waitUntil([&] { return !chatRows(*w.alice)->rowRect(w.key).isEmpty(); }));
        rightClickRow(*w.alice, w.key);
        QVERIFY(waitUntil([&] { return !menuRows(w.alice.get()).isEmpty(); }));
        QCOMPARE(menuLabels(w.alice.get()), (QStringList{"置顶", "免打扰", "从列表移除", "删除"}));
        QVERIFY(tapRow(w.alice.get(), QStringLiteral("从列表移除")));
        QVERIFY(waitUntil([&] { return !a->model().activeKey() && !chatRows(*w.alice)->keys().contains(w.key); }));
        QVERIFY(a->model().thread(w.key)->hidden());
    }

    // A swipe's delete on a friend's row asks only the second question, then deletes the friend.
    void swipedDeleteOnAFriend() {
        TwoApps w;
        QVERIFY(w.start());
        HomeSession* a = w.alice->homeSession();
        QVERIFY(waitUntil([&] { return a->isFriend(QString::fromLatin1(demo::kBobID)); }));
        a->setState([&] { ModelEdit::model(*a).putThread(Thread(QString::fromLatin1(demo::kBobID), false, QStringLiteral("Bob"))); });
        ChatListView* v = chatRows(*w.alice);
        QVERIFY(waitUntil([&] { return !v->rowRect(kBobKey).isEmpty(); }));
        // A quick drag to the left opens the row's buttons.
        QPoint at = v->rowRect(kBobKey).center();
        QTest::mousePress(v->viewport(), Qt::LeftButton, {}, at);
        for (int i = 0; i < 6; ++i) {
            at += QPoint(-25, 0);
            QTest::mouseMove(v->viewport(), at, 5);
        }
        QTest::mouseRelease(v->viewport(), Qt::LeftButton, {}, at);
        QVERIFY(waitUntil([&] { return v->isOpen(kBobKey) && v->offsetOf(kBobKey) == v->revealOf(kBobKey); }));
        const auto buttons = v->buttonsOf(kBobKey);
        QCOMPARE(buttons.value(0).first, QStringLiteral("delete"));
        QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, buttons[0].second.center());
        // No choice between the chat and the friend: the second question at once.
        QAbstractButton* sure = nullptr;
        QVERIFY(waitUntil([&] { return (sure = buttonIn(w.alice.get(), QStringLiteral("删除好友"))) != nullptr; }));
        QVERIFY(!buttonIn(w.alice.get(), QStringLiteral("删除对话")));
        QTest::mouseClick(sure, Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !a->isFriend(QString::fromLatin1(demo::kBobID)); }, 8000));
    }

    // Pictures of the header menu for a person to look at (light, dark; Chinese, English).
    void headerMenuPictures_data() { lookRows(); }
    void headerMenuPictures() {
        const RowLook look;
        TwoApps w;
        QVERIFY(w.start());
        QVERIFY(openBobFromFriends(w));
        QTest::mouseClick(w.chat()->view()->findPart(QStringLiteral("MoreButton")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return menuRows(w.alice.get()).size() == 7; }));
        QCOMPARE(menuLabels(w.alice.get()).last(), L(QStringLiteral("删除好友")));
        QCOMPARE(blankMenuIcons(w.alice.get()), QStringList());
        QTest::qWait(300);
        saveGrab(w.alice.get(), QStringLiteral("chat_menu_") + look.tag());
    }
};

QZ_TEST(HomeMenusChatTest)
#include "home_menus_chat_test.moc"
