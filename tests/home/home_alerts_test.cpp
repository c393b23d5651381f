// Two signed-in apps on one backend with a recording host: Bob types in his chat with Alice and
// her open chat's header shows it, and a friend's open chat shows "在线"; Alice writes while Bob's
// app is behind other windows: the host shows one notification per chat, a click on it opens the
// chat in Bob's window and the notification is taken back once the chat is read.

#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "../server/server_fixture.h"
#include "chat/alert_center.h"
#include "chat/home_account.h"
#include "front/home_session.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "conversation/composer_field.h"
#include "conversation/conversation_parts.h"
#include "conversation/typing_line.h"
#include "dev_fixture.h"
#include "home_apps.h"
#include "home/home_page.h"
#include "home/open_chat.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

Person friendOf(const QString& id, const char* name) {
    Person p;
    p.userID = id;
    p.nickname = QString::fromUtf8(name);
    return p;
}

// Alice's and Bob's apps, friends, each with the other's chat listed. Bob's page is made last, so
// the host's alert clicks reach Bob's app.
struct Pair {
    StoreSandbox box;
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    FakeHost host;
    std::unique_ptr<HomePage> alice = signedIn(srv, demo::kAlice);
    std::unique_ptr<HomePage> bob = signedIn(srv, demo::kBob);

    bool start() {
        for (HomePage* p : {alice.get(), bob.get()})
            if (!waitUntil([p] { return p->homeSession()->gateway().isAlive() && p->homeSession()->restored() && p->homeSession()->pushReady(); }))
                return false;
        HomeSession* a = alice->homeSession();
        HomeSession* b = bob->homeSession();
        a->setState([&] {
            a->account().setMyNameForTest(QStringLiteral("Alice"));
            a->people().setFriendsForTest(a->people().friends() + QList<Person>{friendOf(kBobID, "Bob")});
            ModelEdit::model(*a).putThread(Thread(kBobID, false, QStringLiteral("Bob")));
        });
        b->setState([&] {
            b->account().setMyNameForTest(QStringLiteral("Bob"));
            b->people().setFriendsForTest(b->people().friends() + QList<Person>{friendOf(kAliceID, "Alice")});
            ModelEdit::model(*b).putThread(Thread(kAliceID, false, QStringLiteral("Alice")));
        });
        a->gateway().setNickname(QStringLiteral("Alice"));
        b->gateway().setNickname(QStringLiteral("Bob"));
        return waitUntil([&] { return listsChat(*alice, "u:" + kBobID) && listsChat(*bob, "u:" + kAliceID); });
    }
    QList<MethodCall> callsOf(const char* method) const {
        QList<MethodCall> out;
        for (const MethodCall& c : host.calls)
            if (c.method == QLatin1String(method)) out << c;
        return out;
    }
};
} // namespace

class HomeAlertsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void typingAndPresenceInTheOpenChat() {
        Pair p;
        QVERIFY(p.start());
        // Alice opens Bob's chat: her app says "here", and Bob's header (his chat with her open)
        // shows her online.
        QVERIFY(openComposer(*p.alice, "u:" + kBobID));
        ComposerField* bobs = openComposer(*p.bob, "u:" + kAliceID);
        QVERIFY(bobs);
        p.alice->homeSession()->presence().tickPresence(true);
        Conversation* atBob = p.bob->openChatView()->view();
        QVERIFY(waitUntil([&] {
            auto* sub = qobject_cast<conversation_detail::LineLabel*>(atBob->findPart(QStringLiteral("Subtitle")));
            return atBob->headerLineKind() == u"subtitle" && sub && sub->text() == u"在线";
        }));

        // Bob types; Alice's header shows him typing.
        QTest::keyClicks(bobs, QStringLiteral("on my way"));
        Conversation* atAlice = p.alice->openChatView()->view();
        QVERIFY(waitUntil([&] { return atAlice->headerLineKind() == u"typing"; }));
        QCOMPARE(atAlice->typingLine()->names(), QStringList{"Bob"});
        saveGrab(p.alice.get(), QStringLiteral("home-typing-alice"));
        // His message arrives and the typing line makes way for it at once.
        QTest::keyClick(bobs, Qt::Key_Return);
        QVERIFY(waitUntil([&] {
            const Thread* t = p.alice->homeSession()->model().thread("u:" + kBobID);
            return t && !t->messages().isEmpty() && atAlice->headerLineKind() == u"subtitle";
        }));
    }

    void notificationBehindAndItsClick() {
        Pair p;
        QVERIFY(p.start());
        HomeSession* b = p.bob->homeSession();
        b->lifeChanged(false);
        HomeSession* a = p.alice->homeSession();
        SendTextOptions toBob;
        toBob.recvUserID = kBobID;
        const TextMessage first = await(a->gateway().sendText(QStringLiteral("lunch?"), toBob));
        QVERIFY(waitUntil([&] { return p.callsOf("notify").size() == 1; }));
        const MethodCall n = p.callsOf("notify").first();
        QCOMPARE(n.arguments["title"].toString(), QStringLiteral("Alice"));
        QCOMPARE(n.arguments["body"].toString(), QStringLiteral("lunch?"));
        QCOMPARE(n.arguments["thread"].toString(), "u:" + kAliceID);
        QVERIFY(!p.bob->chatOpen());
        // A second message goes out under the same chat key, which the host shows in place of
        // the first.
        await(a->gateway().sendText(QStringLiteral("at noon"), toBob));
        QVERIFY(waitUntil([&] { return p.callsOf("notify").size() == 2; }));
        QCOMPARE(p.callsOf("notify").last().arguments["thread"].toString(), "u:" + kAliceID);
        QCOMPARE(p.callsOf("notify").last().arguments["body"].toString(), QStringLiteral("at noon"));

        // The host hands the click back; Bob's window opens the chat and takes the notice back.
        const QString key = "u:" + kAliceID;
        await(p.host.channel.invokeMethod(QStringLiteral("openThread"), Value(key)));
        QVERIFY(waitUntil([&] { return p.bob->chatOpen() && b->model().activeKey() == key; }));
        QVERIFY(waitUntil([&] {
            for (const MethodCall& c : p.callsOf("clearAlerts"))
                if (c.arguments["thread"].toString() == key) return true;
            return false;
        }));
        QCOMPARE(b->model().thread(key)->unread(), 0);
        Q_UNUSED(first);
    }

    // The host's notice that a chat was read on another device: for this account (no IDs, or its
    // own among them) the chat's notifications go; for other accounts only theirs are recounted.
    void readElsewhere_data() {
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("cleared");
        QTest::newRow("no IDs") << QString() << true;
        QTest::newRow("mine among others") << QStringLiteral("999,") + kBobID << true;
        QTest::newRow("another account only") << QStringLiteral("999") << false;
    }
    void readElsewhere() {
        QFETCH(QString, to);
        QFETCH(bool, cleared);
        Pair p;
        QVERIFY(p.start());
        const QString key = "u:" + kAliceID;
        const auto clears = [&] {
            int n = 0;
            for (const MethodCall& c : p.callsOf("clearAlerts")) n += c.arguments["thread"].toString() == key;
            return n;
        };
        const int before = clears();
        const Value notice = Value::map({{"thread", key}, {"to", to}});
        await(p.host.channel.invokeMethod(QStringLiteral("pushRead"), notice));
        if (cleared) {
            QVERIFY(waitUntil([&] { return clears() == before + 1; }));
        } else {
            QTest::qWait(100);
            QCOMPARE(clears(), before);
        }
    }
};

QZ_TEST(HomeAlertsTest)
#include "home_alerts_test.moc"
