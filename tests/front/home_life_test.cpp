// The session's start-up, catch-ups and life cycle on a fake clock against the backend: the order
// of the start-up (the first link-up pulls nothing, the indicator held 700 ms, the poll started
// after the first catch-up), which link-ups catch up and how, the catch-up's single flight and
// time limit, the poll's duties by its count, the app coming to the front, a network change and
// pull-to-refresh.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QTest>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_reload.h"
#include "chat/home_store.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "front/side_pages.h"
#include "chat/voice_playback.h"
#include "home_fixture.h"
#include "im_gateway.h"
#include "im_store.h"
#include "server/net_client.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

void seedTexts(SessionWorld& w, int n) {
    qz::test::seedTexts(w.srv.server(), {.from = kAliceID, .to = kBobID, .count = n, .id = QStringLiteral("t%1"), .text = QStringLiteral("t%1")});
}

int pulls(SessionWorld& w) { return w.requestsTo("/api/msg/newest_seq"); }

// A text of Alice's to Bob kept by the backend now, not pushed (Bob's link was not up, or the push
// is still on its way).
dev::MsgData storeFromAlice(SessionWorld& w, const QString& text) {
    dev::MsgData m;
    m.sendID = kAliceID;
    m.recvID = kBobID;
    m.clientMsgID = "id-" + text;
    m.senderPlatformID = 5;
    m.sessionType = 1;
    m.msgFrom = 100;
    m.contentType = 101;
    m.content = QStringLiteral("{\"content\":\"%1\"}").arg(text).toUtf8();
    m.sendTime = Clock::now();
    return dev::ImStore::of(w.srv.server()).send(m);
}

bool holds(const HomeSession& s, const QString& text) {
    const Thread* t = s.model().thread("u:" + kAliceID);
    return t && ChatModel::indexOfId(*t, "id-" + text) >= 0;
}
} // namespace

class HomeLifeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void startUpOrder() {
        SessionWorld w;
        seedTexts(w, 3);
        Account& bob = w.open(demo::kBob, false);
        HomeSession& s = *bob.session;
        QVERIFY(s.loading());
        detachTask(s.start());
        // The local start-up: the box read, loading over; then the first catch-up with the
        // indicator, which stays up 700 ms however quick the pull was.
        QVERIFY(s.restored());
        QVERIFY(!s.loading());
        QVERIFY(s.pushReady());
        QVERIFY(waitUntil([&] {
            const Thread* t = s.model().thread("u:" + kAliceID);
            return t && t->messages().size() == 3;
        }));
        QVERIFY(s.syncing());
        QVERIFY(waitUntil([&] { return s.gateway().isAlive(); }));
        // The pull's own end (cursors, auto-delete) comes first.
        QVERIFY(waitUntil([&] { return w.clock->nextDueIn() == 700; }));
        w.clock->advance(699);
        QCoreApplication::processEvents();
        QVERIFY(s.syncing());
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return !s.syncing(); }));
        // The first link-up caught nothing up: one pull so far.
        QCOMPARE(pulls(w), 1);
        // connect() waits 1.5 s; then the poll starts, pulling quietly every 8 s.
        QVERIFY(!s.polling());
        QVERIFY(driveUntil(*w.clock, [&] { return s.polling(); }, 100));
        w.clock->advance(8000);
        QVERIFY(waitUntil([&] { return pulls(w) == 2; }));
        QCOMPARE(s.standingTicksForTest(), 1);
        w.clock->advance(8000);
        QVERIFY(waitUntil([&] { return pulls(w) == 3; }));
    }

    // Which link-ups catch up: not the first; later ones quietly, with the indicator only when the
    // link left "online" in between.
    void linkUps() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        s.onLink(true);
        QCOMPARE(pulls(w), 0);
        s.onLink(false);
        s.onLink(true);
        QVERIFY(!s.syncing());
        QVERIFY(waitUntil([&] { return pulls(w) == 1 && !s.catchingUp(); }));
        s.onLinkState(LinkState::connecting);
        s.onLink(true);
        QVERIFY(s.syncing());
        QVERIFY(waitUntil([&] { return pulls(w) == 2; }));
        w.clock->advance(700);
        QVERIFY(waitUntil([&] { return !s.syncing(); }));
        // The next reconnect that stays online shows nothing again.
        s.onLink(true);
        QVERIFY(!s.syncing());
    }

    // One catch-up at a time: a second call meanwhile is dropped. A pull that hangs ends the
    // catch-up at 25 s (it is left to finish by itself).
    void catchUpSingleFlightAndLimit() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        w.srv->setFault(QStringLiteral("/api/msg/newest_seq"), dev::Fault::delay(30000));
        auto first = s.catchUp(true, true);
        QVERIFY(waitUntil([&] { return pulls(w) == 1; }));
        auto second = s.catchUp(true, true);
        QVERIFY(second.isReady());
        w.clock->advance(24999);
        QVERIFY(!first.isReady());
        QVERIFY(s.syncing());
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return first.isReady(); }));
        QVERIFY(!s.syncing());
        QCOMPARE(pulls(w), 1);
        // The next one runs again.
        w.srv->clearFaults();
        auto third = s.catchUp(true, false);
        QVERIFY(waitUntil([&] { return third.isReady(); }));
        QCOMPARE(pulls(w), 2);
    }

    // The backend drops bob's link while alice writes: bob's gateway comes back by itself and the
    // catch-up after the link-up brings each message once.
    void reconnectCatchesUpOnce() {
        SessionWorld w;
        Account& alice = w.open(demo::kAlice, false);
        Account& bob = w.open(demo::kBob, false);
        detachTask(alice.session->start());
        detachTask(bob.session->start());
        QVERIFY(waitUntil([&] { return alice.session->gateway().isAlive() && bob.session->gateway().isAlive(); }));
        // connect() arms its 1.5 s wait a turn after the link is up (later still on a loaded
        // machine): the clock moves in small steps until the remote start-up has run through.
        QVERIFY(driveUntil(*w.clock, [&] { return alice.session->polling() && bob.session->polling(); }, 100));

        QVERIFY(dev::ImGatewayHub::of(w.srv.server()).closeConnections(kBobID) > 0);
        QVERIFY(waitUntil([&] { return !bob.session->gateway().isAlive(); }));
        QStringList ids;
        for (int i = 0; i < 3; ++i) {
            const QString text = QStringLiteral("while away %1").arg(i);
            ids << await(alice.session->gateway().sendText(text, {.recvUserID = kBobID})).clientMsgID();
        }
        // The wait between attempts is on the clock; an attempt under way waits on the loopback
        // socket, so the clock stands still meanwhile (else its time limit would outrun a slow
        // handshake on a busy machine).
        QVERIFY(waitUntil([&] {
            if (bob.session->gateway().isAlive()) return true;
            if (!bob.session->gateway().isDialing()) w.clock->advance(500);
            return false;
        }));
        const QString key = "u:" + kAliceID;
        QVERIFY(waitUntil([&] {
            const Thread* t = bob.session->model().thread(key);
            if (!t) return false;
            for (const QString& id : ids)
                if (ChatModel::indexOfId(*t, id) < 0) return false;
            return true;
        }));
        w.clock->advance(700);
        QVERIFY(waitUntil([&] { return !bob.session->catchingUp(); }));
        const Thread* chat = bob.session->model().thread(key);
        for (const QString& id : ids)
            QCOMPARE(std::count_if(chat->messages().cbegin(), chat->messages().cend(),
                                   [&](const TextMessage& m) { return m.clientMsgID() == id; }),
                     1);
        for (const TextMessage& m : chat->messages()) QVERIFY(m.seq() > 0);
    }

    // A message that arrived while the session ran is told once, whichever brought it first: the
    // start-up catch-up's pull (its push not come yet, or never: the link was not up) or a poll's
    // (the push lost). What the catch-up brings from before the start tells nothing.
    void pulledNewsIsTold_data() {
        QTest::addColumn<QString>("sent");  // "before" the session started, during the "catch-up", before a "poll"
        QTest::addColumn<bool>("pushedAfter");
        QTest::addColumn<QStringList>("told");
        QTest::newRow("history from before the start") << "before" << false << QStringList{"marker"};
        QTest::newRow("during the catch-up, never pushed") << "catch-up" << false << QStringList{"news", "marker"};
        QTest::newRow("during the catch-up, pushed after the pull") << "catch-up" << true << QStringList{"news", "marker"};
        QTest::newRow("pulled by a poll, pushed after") << "poll" << true << QStringList{"news", "marker"};
    }
    void pulledNewsIsTold() {
        QFETCH(QString, sent);
        QFETCH(bool, pushedAfter);
        QFETCH(QStringList, told);
        SessionWorld w;
        seedTexts(w, 3);
        std::optional<dev::MsgData> news;
        if (sent == u"before") news = storeFromAlice(w, QStringLiteral("news"));
        w.clock->advance(60000);
        Account& bob = w.open(demo::kBob, false);
        HomeSession& s = *bob.session;
        w.clock->advance(1000);
        if (sent == u"catch-up") news = storeFromAlice(w, QStringLiteral("news"));
        detachTask(s.start());
        QVERIFY(driveUntil(*w.clock, [&] { return s.polling() && s.gateway().isAlive(); }, 100));
        if (sent == u"poll") {
            news = storeFromAlice(w, QStringLiteral("news"));
            w.clock->advance(8000);
        }
        QVERIFY(waitUntil([&] { return holds(s, QStringLiteral("news")); }));
        dev::ImGatewayHub& hub = dev::ImGatewayHub::of(w.srv.server());
        if (pushedAfter) QCOMPARE(hub.push(*news), 1);
        // A message pushed last shows that everything before it was handled; its alert may wait
        // for the chat's alert gap.
        QCOMPARE(hub.push(storeFromAlice(w, QStringLiteral("marker"))), 1);
        QVERIFY(waitUntil([&] { return holds(s, QStringLiteral("marker")); }));
        w.clock->advance(AlertCenter::kAlertGapMs);
        QVERIFY(waitUntil([&] { return bob.alerts.size() >= told.size(); }));
        QCoreApplication::processEvents();
        QStringList texts;
        for (const auto& [key, title, text] : bob.alerts) {
            QCOMPARE(key, "u:" + kAliceID);
            texts << text;
        }
        QCOMPARE(texts, told);
    }

    // What each 8 s poll does, counted from 1: contacts, history and read cursors every time; the
    // peers' standings and the announcements on every 4th; the channels, none joined, on every
    // 8th; with a group on screen, its readers and members (forced).
    void pollDuties_data() {
        QTest::addColumn<int>("poll");
        QTest::addColumn<bool>("announce");
        QTest::addColumn<bool>("channels");
        QTest::newRow("poll 1") << 1 << false << false;
        QTest::newRow("poll 2") << 2 << false << false;
        QTest::newRow("poll 4") << 4 << true << false;
        QTest::newRow("poll 8") << 8 << true << true;
    }
    void pollDuties() {
        QFETCH(int, poll);
        QFETCH(bool, announce);
        QFETCH(bool, channels);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        const QString groupID = await(s.social().createGroup({kAliceID}, QStringLiteral("读书会"))).groupID;
        const QString key = "g:" + groupID;
        s.setState([&] { ModelEdit::model(s).putThread(Thread(groupID, true, QStringLiteral("读书会"))); });
        ModelEdit::model(s).setActiveKey(key);
        showOn(bob, key);
        for (int i = 1; i < poll; ++i) await(s.poll());
        w.srv->clearLog();
        await(s.poll());
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/announce") == (announce ? 1 : 0); }));
        QCOMPARE(w.requestsTo("/svc/announce"), announce ? 1 : 0);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/sync") == (channels ? 1 : 0); }));
        QCOMPARE(w.requestsTo("/svc/channel/sync"), channels ? 1 : 0);
        QCOMPARE(w.requestsTo("/svc/account/states"), announce ? 1 : 0);
        QCOMPARE(w.requestsTo("/api/friend/get_friend_list"), 1);
        QCOMPARE(pulls(w), 1);
        QVERIFY(w.requestsTo("/api/msg/get_conversations_has_read_and_max_seq") >= 1);
        // The viewed group: the readers' member page and the roster's, each its own request.
        QCOMPARE(w.requestsTo("/api/group/get_group_member_list"), 2);
        QCOMPARE(s.pollTicksForTest(), poll);
    }

    // An idle poll reads each thing once: the friends sync, the reload and the friend-break check
    // read my profile, the friend requests and the same users; one answer serves them all, and no
    // user's profile or custom ID is asked twice, nor the users in more than one request. Every
    // read is still made.
    void idlePollAsksNothingTwice() {
        SessionWorld w;
        seedTexts(w, 2);
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        s.setState([&] { ModelEdit::model(s).putThread(Thread(kCarolID, false, QStringLiteral("Carol"))); });
        ModelEdit::model(s).markErased(kCarolID);
        const auto polled = [&] {
            await(s.poll());
            return waitUntil([&] { return !s.people().friendSyncing(); });
        };
        QVERIFY(polled());
        w.srv->clearLog();
        QVERIFY(polled());
        const QList<dev::LoggedRequest> log = w.srv->requestLog();
        QHash<QString, int> asked;
        QHash<QString, int> users;
        QHash<QString, int> customs;
        for (const dev::LoggedRequest& r : log) {
            ++asked[r.path + QLatin1Char(' ') + QString::fromUtf8(r.body)];
            QHash<QString, int>* each = r.path.endsWith(QLatin1String("/get_users_info")) ? &users
                                        : r.path.endsWith(QLatin1String("/alias/of"))      ? &customs
                                                                                            : nullptr;
            if (each)
                for (const QJsonValue id : QJsonDocument::fromJson(r.body).object().value(QLatin1String("userIDs")).toArray())
                    ++(*each)[id.toString()];
        }
        QStringList twice;
        for (auto it = asked.cbegin(); it != asked.cend(); ++it)
            if (it.value() > 1) twice << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value());
        for (auto it = users.cbegin(); it != users.cend(); ++it)
            if (it.value() > 1) twice << QStringLiteral("user %1 x%2").arg(it.key()).arg(it.value());
        for (auto it = customs.cbegin(); it != customs.cend(); ++it)
            if (it.value() > 1) twice << QStringLiteral("custom ID of %1 x%2").arg(it.key()).arg(it.value());
        qInfo("one idle poll: %d requests", int(log.size()));
        QVERIFY2(twice.isEmpty(), qPrintable(twice.join(QStringLiteral("\n"))));
        // What the poll reads, each once: me, my friends and peers, the requests both ways, the
        // groups, the blacklist, the history and the read cursors.
        for (const char* path : {"/api/friend/get_friend_list", "/api/friend/get_friend_apply_list",
                                 "/api/friend/get_self_friend_apply_list", "/api/group/get_joined_group_list",
                                 "/api/friend/get_black_list", "/api/msg/newest_seq"})
            QVERIFY2(w.requestsTo(path) == 1, path);
        for (const QString& id : {kBobID, kAliceID, kCarolID}) QVERIFY2(users.value(id) == 1, qPrintable(id));
        QVERIFY(w.requestsTo("/api/msg/get_conversations_has_read_and_max_seq") >= 1);
        // Me, my friend and my chats' peers: their profiles in one request, their custom IDs in one.
        QCOMPARE(w.requestsTo("/api/user/get_users_info"), 1);
        QCOMPARE(w.requestsTo("/svc/alias/of"), 1);
    }

    // A poll pulls only the seqs no earlier pull read nor another way brought: with nothing new
    // stored it pulls no message, a new one is asked for alone, and a catch-up still reads the
    // last 50 of every chat.
    void pollPullsOnlyWhatIsNew() {
        SessionWorld w;
        seedTexts(w, 2);
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        const QString chat = "u:" + kAliceID;
        // The seq ranges each pull asked for, as "begin-end".
        const auto asked = [&w] {
            QStringList out;
            for (const dev::LoggedRequest& r : w.srv->requestLog()) {
                if (!r.path.endsWith(QLatin1String("/pull_msg_by_seq"))) continue;
                QStringList ranges;
                for (const QJsonValue range : QJsonDocument::fromJson(r.body).object().value(QLatin1String("seqRanges")).toArray())
                    ranges << QStringLiteral("%1-%2").arg(range[QLatin1String("begin")].toInteger()).arg(range[QLatin1String("end")].toInteger());
                out << ranges.join(QLatin1Char(' '));
            }
            return out;
        };
        const auto polled = [&] {
            w.srv->clearLog();
            await(s.poll());
            return waitUntil([&] { return !s.people().friendSyncing(); });
        };
        await(s.history().pullHistory(true));
        QCOMPARE(s.model().thread(chat)->messages().size(), 2);
        QVERIFY(polled());
        QCOMPARE(w.requestsTo("/api/msg/newest_seq"), 1);
        QCOMPARE(asked(), QStringList());

        qz::test::seedTexts(w.srv.server(), {.from = kAliceID, .to = kBobID, .count = 1, .id = QStringLiteral("n%1"),
                                             .text = QStringLiteral("n%1"), .base = 1700000001000LL});
        QVERIFY(polled());
        QCOMPARE(asked(), QStringList{QStringLiteral("3-3")});
        QCOMPARE(s.model().thread(chat)->messages().size(), 3);
        QCOMPARE(s.model().thread(chat)->messages().last().clientMsgID(), QStringLiteral("n1"));
        QVERIFY(polled());
        QCOMPARE(asked(), QStringList());

        // A message that came by other means than a pull (as a pushed one comes) is not pulled again.
        const QString conv = qz::test::seedTexts(w.srv.server(), {.from = kAliceID, .to = kBobID, .count = 1, .id = QStringLiteral("p%1"),
                                                                 .text = QStringLiteral("p%1"), .base = 1700000002000LL});
        const QList<TextMessage> pushed = await(s.social().pullSeqRange(conv, 4, 4));
        QCOMPARE(pushed.size(), 1);
        s.setState([&] { s.history().mergeMessages(*ModelEdit::model(s).thread(chat), pushed); });
        QVERIFY(polled());
        QCOMPARE(asked(), QStringList());

        w.srv->clearLog();
        await(s.history().pullHistory(true));
        QCOMPARE(asked(), QStringList{QStringLiteral("1-4")});
    }

    // Coming to the front reads the open chat; going behind twice runs once.
    void frontReadsTheOpenChat() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        const QString key = "u:" + kAliceID;
        showOn(bob, key);
        s.lifeChanged(false);
        s.lifeChanged(false);
        QVERIFY(!s.foreground());
        s.inbound().stage(TextMessage({.clientMsgID = "x1", .sendID = kAliceID, .recvID = kBobID, .text = "hi",
                             .sendTime = 10, .seq = 4}),
                false);
        ModelEdit::model(s).setActiveKey(key);
        Thread* chat = ModelEdit::model(s).thread(key);
        QVERIFY(chat && chat->unread() == 1);
        s.lifeChanged(true);
        QVERIFY(s.foreground());
        QCOMPARE(chat->unread(), 0);
        QCOMPARE(chat->readSeq(), 4);
    }

    // The host reports a network change: requests from then on start on a fresh HTTP pool (a
    // kept-alive connection may have died with the old route) and still reach the server.
    void networkChangeRenewsConnections() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        for (const bool online : {false, true}) {
            const HttpPool* before = qzHttp().currentPool();
            s.onNetwork(online);
            QVERIFY(qzHttp().currentPool() != before);
        }
        w.srv->clearLog();
        await(s.reloader().reload());
        QCOMPARE(w.requestsTo("/api/friend/get_friend_list"), 1);
        QVERIFY(bob.view.toasts.isEmpty());
    }

    // Pull-to-refresh: a failed pull is told once, as "网络异常，请检查" (not also the network
    // hint), and the refresh takes at least 1 s.
    void pullToRefresh_data() {
        QTest::addColumn<bool>("failing");
        QTest::newRow("ok") << false;
        QTest::newRow("failing") << true;
    }
    void pullToRefresh() {
        QFETCH(bool, failing);
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        if (failing) w.srv->setFault(QStringLiteral("/api/msg/newest_seq"), dev::Fault::error(500, QStringLiteral("boom")));
        auto refresh = bob.session->pullToRefresh();
        // Done but for the rest of its second.
        QVERIFY(waitUntil([&] { return w.clock->nextDueIn() == 1000; }));
        QCOMPARE(pulls(w), 1);
        QVERIFY(!refresh.isReady());
        w.clock->advance(1000);
        QVERIFY(waitUntil([&] { return refresh.isReady(); }));
        QCOMPARE(await(std::move(refresh)), !failing);
        QCOMPARE(bob.view.toasts, failing ? QStringList{QStringLiteral("网络异常，请检查")} : QStringList{});
    }

    // The list's spinner ends when the refresh really ended: a friends sync slower than the
    // refresh's second holds it until the sync is done.
    void pullToRefreshAwaitsFriendsSync() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        // Asked by the friends sync alone (my requests, to see which were accepted).
        w.srv->setFault(QStringLiteral("/api/friend/get_self_friend_apply_list"), dev::Fault::delay(3000).oneShot());
        const int passes = bob.session->people().friendSyncPasses();
        auto refresh = bob.session->pullToRefresh();
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/friend/get_self_friend_apply_list") == 1 && pulls(w) == 1; }));
        QCOMPARE(bob.session->people().friendSyncPasses(), passes + 1);
        w.clock->advance(1000);
        // A finished sleep resumes in the next turn of the loop.
        QCoreApplication::processEvents();
        QVERIFY(!refresh.isReady());
        QCOMPARE(w.clock->nextDueIn(), 2000);
        w.clock->advance(2000);
        QVERIFY(waitUntil([&] { return refresh.isReady(); }));
        QVERIFY(await(std::move(refresh)));
        QVERIFY(bob.view.toasts.isEmpty());
    }

    // A change of language is reported for this account, so the codes the service mails it come
    // in the language the app now shows.
    // The session's end: the parts made on first use go first, then the domains, last made first
    // (the view-facing ones of front_domains.h before the data ones of home_domains.h), and all
    // of them while the model they read is still there.
    void domainsGoBeforeTheModel() {
        SessionWorld w;
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        const QString key = "u:" + kCarolID;
        s.setState([&] {
            s.inbound().stage(TextMessage({.clientMsgID = "c1", .sendID = kCarolID, .recvID = kBobID, .text = "hi",
                                           .sendTime = 1700000000000LL, .seq = 1}),
                              false);
        });
        QVERIFY(s.model().thread(key));
        QStringList gone;
        const auto watch = [&](QObject& part, const QString& name) {
            QObject::connect(&part, &QObject::destroyed, [&s, &gone, key, name] {
                // Reads the model as a domain's destructor might.
                const Thread* chat = s.model().thread(key);
                gone << name + (chat && chat->messages().size() == 1 ? "" : " (model gone)");
            });
        };
        watch(s.callSession(), "call");
        watch(s.moments(), "moments");
        watch(s.voicePlayback(), "voice");
        watch(s.store(), "store");
        watch(s.reloader(), "reloader");
        watch(s.inbound(), "inbound");
        watch(s.channels(), "channels");
        watch(s.groups(), "groups");
        watch(s.people(), "people");
        watch(s.account(), "account");
        watch(s.nav(), "nav");
        watch(s.sidePages(), "sidePages");
        watch(s.alertCenter(), "alertCenter");
        watch(s.presence(), "presence");
        QObject::connect(&s, &QObject::destroyed, [&gone] { gone << "core"; });
        w.closeSession(bob);
        QCOMPARE(gone, QStringList({"moments", "voice", "call", "sidePages", "nav", "alertCenter", "presence", "account",
                                    "people", "groups", "channels", "inbound", "reloader", "store", "core"}));
    }

    void languageChangeReportsMailLang() {
        SessionWorld w;
        w.open(demo::kBob);
        const auto back = qScopeGuard([] { qzApplyLang(QzLang::zh); });
        w.srv->clearLog();
        qzApplyLang(QzLang::ja);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/user-lang") == 1; }));
        const auto report = w.srv->requestsTo(QStringLiteral("/svc/user-lang")).first().json();
        QCOMPARE(QString::fromStdString(report["email"].get<std::string>()), QString::fromLatin1(demo::kBob).toLower());
        QCOMPARE(QString::fromStdString(report["lang"].get<std::string>()), QStringLiteral("ja"));
    }
};
QZ_TEST(HomeLifeTest)

#include "home_life_test.moc"
