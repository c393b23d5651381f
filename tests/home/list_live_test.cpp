// The chat list of two signed-in apps over the loopback backend: a message from Bob lifts his
// row in Alice's list with its preview, a pull past the top refreshes, a click opens the chat, and
// Bob typing shows in his row, Alice's own line spins, takes one tick and two once Bob read it, and
// the header's link badge follows the gateway as the link drops and comes back.

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include "front/chat_list_rows.h"
#include "../server/server_fixture.h"
#include "front/home_session.h"
#include "chat/home_history.h"
#include "chat/inbound.h"
#include "chat/presence_tracker.h"
#include "conversation/composer_field.h"
#include "conversation/conversation_parts.h"
#include "gateway/im_gateway.h"
#include "dev_fixture.h"
#include "home/home_page.h"
#include "home/list_pane.h"
#include "home/open_chat.h"
#include "base/l10n.h"
#include "im_gateway.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

std::unique_ptr<HomePage> liveSignedIn(dev::TestServer& srv, const char* email) {
    const QString e = QString::fromLatin1(email);
    auto page = std::make_unique<HomePage>(Session{srv.userID(e), srv.signInToken(e), {}, e}, HomePage::AddAccount{}, QString(), false);
    page->resize(1100, 760);
    page->show();
    return page;
}

bool liveLinkUp(HomePage& page) {
    return waitUntil([&] { return page.homeSession()->gateway().isAlive() && page.homeSession()->restored(); });
}

// A backend of its own with Alice's page on it.
struct LiveAlice {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    std::unique_ptr<HomePage> alice = liveSignedIn(srv, demo::kAlice);
};

} // namespace

class ChatListLiveTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void bobWritesAndAlicesRowRises() {
        StoreSandbox box;
        dev::TestServer srv;
        OriginScope origin{srv.origin()};
        auto alice = liveSignedIn(srv, demo::kAlice);
        auto bob = liveSignedIn(srv, demo::kBob);
        QVERIFY(liveLinkUp(*alice) && liveLinkUp(*bob));
        ChatListView* list = alice->chatPane()->chatList()->view();
        const QString bobKey = HomeSession::key(QString::fromLatin1(demo::kBobID), false);

        const TextMessage sent =
            await(bob->homeSession()->gateway().sendText(QStringLiteral("晚上一起吃饭吗？\n七点"), {.recvUserID = QString::fromLatin1(demo::kAliceID)}));
        bob->homeSession()->setState([&] { bob->homeSession()->inbound().stage(sent, true); });
        QVERIFY(waitUntil([&] { return !list->keys().isEmpty() && list->keys().first() == bobKey; }));
        HomeSession* a = alice->homeSession();
        QCOMPARE(a->listRows().chatRow(*a->model().thread(bobKey)).preview, QStringLiteral("晚上一起吃饭吗？ 七点"));
        QVERIFY(!a->listRows().chatRow(*a->model().thread(bobKey)).time.isEmpty());
        // Pulling the list past its top with the wheel runs a refresh, its spinner up until it ends.
        for (int i = 0; i < 4 && !list->refreshing(); ++i) {
            const QPointF at = list->viewport()->rect().center();
            QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                              Qt::NoScrollPhase, false);
            QApplication::sendEvent(list->viewport(), &wheel);
        }
        QVERIFY(list->refreshing());
        QVERIFY(waitUntil([&] { return !list->refreshing(); }));
        QCOMPARE(list->keys().first(), bobKey);

        // Alice's reply, acknowledged: one tick in her row; Bob's list shows her text.
        const TextMessage reply = await(a->gateway().sendText(QStringLiteral("好啊"), {.recvUserID = QString::fromLatin1(demo::kBobID)}));
        a->setState([&] { a->inbound().stage(reply, true); });
        QVERIFY(waitUntil([&] { return a->listRows().chatRow(*a->model().thread(bobKey)).checks == 1; }));
        const QString aliceKey = HomeSession::key(QString::fromLatin1(demo::kAliceID), false);
        HomeSession* b = bob->homeSession();
        QVERIFY(waitUntil([&] {
            const Thread* t = b->model().thread(aliceKey);
            return t && b->listRows().chatRow(*t).preview == QStringLiteral("好啊");
        }));

        // Bob types: his typing line takes the place of the preview in Alice's row.
        b->gateway().sendTyping(QString::fromLatin1(demo::kAliceID));
        QVERIFY(waitUntil([&] { return a->presence().typingNames(a->model().thread(bobKey)->key()).size() == 1; }));

        // A real click on the row opens the chat.
        alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(alice.get()));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->rowRect(bobKey).center());
        QVERIFY(waitUntil([&] { return a->model().activeKey() == bobKey; }));

        // Her next line, typed into the chat, spins until the gateway acknowledges it, then shows
        // one tick, and two once Bob has opened the chat and read it.
        const auto checks = [&] { return a->listRows().chatRow(*a->model().thread(bobKey)).checks; };
        dev::ImGatewayHub::of(*srv.operator->()).delayAcks(1500);
        ComposerField* composer = alice->openChatView()->view()->composer();
        QVERIFY(waitUntil([&] { return composer->hasFocus(); }, 3000));
        QTest::keyClicks(composer, QStringLiteral("see you at seven"));
        QTest::keyClick(composer, Qt::Key_Return);
        QVERIFY(waitUntil([&] { return checks() == -1; }));
        QVERIFY(waitUntil([&] { return checks() == 1; }));
        dev::ImGatewayHub::of(*srv.operator->()).delayAcks(0);
        ChatListView* bobList = bob->chatPane()->chatList()->view();
        bob->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(bob.get()));
        QTest::mouseClick(bobList->viewport(), Qt::LeftButton, {}, bobList->rowRect(aliceKey).center());
        QVERIFY(waitUntil([&] { return b->model().activeKey() == aliceKey; }));
        QVERIFY(waitUntil([&] {
            await(b->history().pullHistory(true));
            await(a->history().pullHistory(true));
            return checks() == 2;
        }));
    }

    void linkBadgeFollowsTheGateway() {
        LiveAlice live;
        dev::TestServer& srv = live.srv;
        HomePage* alice = live.alice.get();
        QVERIFY(liveLinkUp(*alice));
        LinkBadge* badge = alice->chatPane()->chatList()->header()->badge();
        QVERIFY(waitUntil([&] { return badge->label() == QStringLiteral("在线"); }));
        QStringList seen;
        QObject::connect(alice->homeSession(), &HomeSession::changed, badge, [&] {
            if (seen.isEmpty() || seen.last() != badge->label()) seen << badge->label();
        });
        // The gateway goes down: the badge says it is connecting, then that the network failed.
        dev::ImGatewayHub& hub = dev::ImGatewayHub::of(*srv.operator->());
        hub.setDown(true);
        hub.closeConnections(QString::fromLatin1(demo::kAliceID));
        QVERIFY(waitUntil([&] { return badge->label() == QStringLiteral("网络异常"); }, 20000));
        QVERIFY(seen.contains(QStringLiteral("连接中…")));
        // It comes back; a tap on the failed badge dials at once instead of waiting out the
        // back-off, and the catch-up shows before the link is plainly online.
        hub.setDown(false);
        seen.clear();
        ImGateway& gateway = alice->homeSession()->gateway();
        QVERIFY(gateway.attempts() > 0);
        alice->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(alice));
        QTest::mouseClick(badge, Qt::LeftButton);
        QCOMPARE(gateway.attempts(), 0);
        QVERIFY(waitUntil([&] { return badge->label() == QStringLiteral("在线"); }, 20000));
        QCOMPARE(seen.mid(0, 1), QStringList{QStringLiteral("连接中…")});
        QVERIFY2(seen.contains(QStringLiteral("收取中…")), qPrintable(seen.join(u',')));
    }

};

QZ_TEST(ChatListLiveTest)
#include "list_live_test.moc"
