// Channels in the home session against the backend: the sync (first pass quiet, one alert for the
// last channel, reruns, dropped passes, vanished channels), the cache across a restart, reading,
// posting and correcting as the owner, and the batched view reports.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "front/channel_pages.h"
#include "chat/channels.h"
#include "front/composer.h"
#include "chat/groups.h"
#include "chat/home_history.h"
#include "chat/media_sending.h"
#include "chat/mention_draft.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/text_sending.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "home_fixture.h"
#include "server/channel_api.h"
#include "server/invite_api.h"
#include "session_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

// Alice's channels made through the service itself, and the posts in them.
struct ChannelWorld : SessionWorld {
    ChannelApi alice{sessionOf(demo::kAlice)};
    ChannelApi bob{sessionOf(demo::kBob)};
    int posted = 0;

    ChannelInfo make(const QString& name, bool isPublic = true) {
        return await(alice.create(name, QString(), isPublic));
    }
    ChannelPost post(const ChannelInfo& c, const QString& text) {
        return await(alice.post(c.id, QStringLiteral("c%1").arg(++posted), QStringLiteral("text"), text));
    }
    QStringList texts(Account& a, const ChannelInfo& c) {
        QStringList out;
        if (const Thread* t = chatOf(a, "u:" + c.id))
            for (const TextMessage& m : t->messages()) out << m.text();
        return out;
    }
    nlohmann::ordered_json lastSync() {
        const auto log = srv->requestsTo(QStringLiteral("/svc/channel/sync"));
        return log.isEmpty() ? nlohmann::ordered_json() : log.last().json();
    }
};

// A view whose report dialog answers with a prepared text (none while it is empty).
class ReportingView : public FakeView {
public:
    QString reason;
    QCoro::Task<std::optional<QString>> reportDialog(QString) override {
        if (reason.isEmpty()) co_return std::nullopt;
        co_return reason;
    }
};

// A view that records the pages pushed over the home screen and closes each with the next
// prepared answer (none once they are used up).
class PagesView : public FakeView {
public:
    QList<PageChoice> pages;
    QList<std::any> answers;
    QCoro::Task<std::any> pushPage(PageChoice choice) override {
        pages << choice;
        co_return answers.isEmpty() ? std::any() : answers.takeFirst();
    }
};

// A joined channel and its chat in a session of its own (no server).
ChannelInfo keepChannel(HomeSession& s, const QString& role, bool forward = true) {
    ChannelInfo c;
    c.id = "ch-0123456789ab";
    c.name = "Birds";
    c.role = role;
    c.forward = forward;
    s.setState([&] {
        s.channels().keepChannel(c);
        s.channels().channelThread(c);
    });
    return c;
}

} // namespace

class HomeChannelsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // While a page of a channel's subscribers holds the count, every poll syncs the channels: one
    // who unsubscribed elsewhere leaves the owner's count within a poll, not every second one.
    void subscribersHeldSyncEveryPoll() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        await(w.bob.join(c.id));
        Account& alice = w.open(demo::kAlice, false);
        HomeSession& s = *alice.session;
        detachTask(s.start());
        QVERIFY(waitUntil([&] { return s.gateway().isAlive(); }));
        QVERIFY(driveUntil(*w.clock, [&] { return s.polling(); }, 100));
        QVERIFY(waitUntil([&] { return s.channels().keepsChannel(c.id) && !s.channels().channelSyncRunning(); }));
        QCOMPARE(s.channels().channelState().of(c.id)->subs, 1);
        const int synced = w.requestsTo("/svc/channel/sync");
        const std::shared_ptr<void> hold = s.channels().holdSubscribers();
        await(w.bob.leave(c.id));
        // The first poll: a tick on which channels are otherwise not synced.
        w.clock->advance(8000);
        QVERIFY2(waitUntil([&] { return w.requestsTo("/svc/channel/sync") == synced + 1 && !s.channels().channelSyncRunning(); }),
                 "the poll did not sync the channels while their subscribers were on screen");
        QCOMPARE(s.channels().channelState().of(c.id)->subs, 0);
    }

    // The first pass merges everything without an alert; a later one raises one alert, for the
    // last channel with news in the server's order; the channels, their chats and marks come back
    // after a restart.
    void syncAlertsOnceAndSurvivesRestart() {
        ChannelWorld w;
        const ChannelInfo a = w.make("Birds");
        const ChannelInfo b = w.make("Trees");
        w.post(a, "a1");
        w.post(a, "a2");
        w.post(b, "b1");
        await(w.bob.join(a.id));
        w.clock->advance(10);   // the server lists channels in the order they were joined
        await(w.bob.join(b.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        await(s.channels().syncChannelsWait());
        QCOMPARE(w.texts(bob, a), (QStringList{"a1", "a2"}));
        QCOMPARE(chatOf(bob, "u:" + a.id)->messages()[0].sendID(), a.id);
        QCOMPARE(chatOf(bob, "u:" + a.id)->unread(), 2);
        QCOMPARE(chatOf(bob, "u:" + b.id)->title(), QStringLiteral("Trees"));
        QVERIFY(bob.alerts.isEmpty());

        w.post(a, "a3");
        w.post(b, "b2");
        await(s.channels().syncChannelsWait());
        QCOMPARE(int(w.lastSync()["vers"].size()), 2);
        QCOMPARE(w.texts(bob, a), (QStringList{"a1", "a2", "a3"}));
        QCOMPARE(bob.alerts.size(), 1);
        QCOMPARE(std::get<0>(bob.alerts[0]), "u:" + b.id);
        QCOMPARE(std::get<2>(bob.alerts[0]), QStringLiteral("b2"));
        // A reaction's mark goes into the cache with the chats.
        await(s.channels().reactChannel("u:" + a.id, chatOf(bob, "u:" + a.id)->messages()[0], QStringLiteral("👍")));

        w.closeSession(bob);
        Account& again = w.open(demo::kBob);
        QVERIFY(again.session->channels().channelState().channels().contains(a.id));
        QCOMPARE(w.texts(again, a), (QStringList{"a1", "a2", "a3"}));
        QCOMPARE(again.session->channels().channelState().reacts().value(a.id).value("c1").mine, QStringLiteral("👍"));
        // Versions are not kept: the first pass after the restart asks for the channels whole.
        await(again.session->channels().syncChannelsWait());
        QVERIFY(w.lastSync()["vers"].empty());
        QCOMPARE(w.texts(again, a), (QStringList{"a1", "a2", "a3"}));
    }

    // The owner's text shows at once and becomes the stored post under the same ID; a subscriber
    // gets it; a correction within the hour changes it for both, not after; subscribers and a
    // banned channel cannot post.
    void ownerPostsAndCorrects() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        await(w.bob.join(c.id));
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        HomeSession& a = *alice.session;
        await(a.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        a.nav().openThread(*chatOf(alice, key));
        a.composer().setText("hello birds");
        await(a.composer().send());
        const Thread* t = chatOf(alice, key);
        QCOMPARE(t->messages().size(), 1);
        const TextMessage sent = t->messages()[0];
        QVERIFY(sent.clientMsgID().startsWith('m'));
        QCOMPARE(sent.seq(), 1);
        QVERIFY(sent.localStatus().isEmpty());
        QCOMPARE(sent.sendID(), kAliceID);

        a.composer().beginEdit(sent);
        QVERIFY(a.composer().editing());
        a.composer().setText("hello, birds");
        await(a.composer().send());
        QVERIFY(!a.composer().editing());
        QCOMPARE(chatOf(alice, key)->messages()[0].text(), QStringLiteral("hello, birds"));
        await(bob.session->channels().syncChannelsWait());
        QCOMPARE(w.texts(bob, c), QStringList{"hello, birds"});
        QVERIFY(bob.session->channels().channelState().edits().value(c.id).contains(sent.clientMsgID()));

        // An hour later the post is closed for corrections.
        w.clock->advance(3600001);
        QVERIFY(!a.channels().canEditChannelPost(*chatOf(alice, key), chatOf(alice, key)->messages()[0]));

        bob.session->nav().openThread(*chatOf(bob, key));
        bob.session->composer().setText("me too");
        await(bob.session->composer().send());
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("只有博主可以发内容"));
        QCOMPARE(w.texts(bob, c), QStringList{"hello, birds"});

        w.srv->db().exec("UPDATE svc_channels SET banned = 1 WHERE id = ?", {c.id});
        await(a.channels().syncChannelsWait());
        QCOMPARE(a.sending().blockNote(*chatOf(alice, key)).value_or(QString()), QStringLiteral("这个频道已被管理员禁言，暂时不能发布"));
    }

    // Reading a subscribed channel sends the read position once and keeps it locally.
    void readingSendsThePosition() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        w.post(c, "one");
        w.post(c, "two");
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        await(bob.session->channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        await(bob.session->channels().markChannelSeen(key));
        await(bob.session->channels().markChannelSeen(key));
        const auto reads = w.srv->requestsTo(QStringLiteral("/svc/channel/read"));
        QCOMPARE(reads.size(), 1);
        QCOMPARE(reads[0].json()["seq"].get<qint64>(), 2);
        QCOMPARE(bob.session->channels().channelState().channels().find(c.id)->read, 2);
        QCOMPARE(chatOf(bob, key)->unread(), 0);
    }

    // A role change reruns the sync 300 ms later without its version; a pass that an adopt
    // overtook is dropped and followed by a new one; a reply without its channel list forgets
    // nothing; the open channel that vanishes closes with the reason.
    void syncGuards() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        w.post(c, "one");
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        await(s.channels().syncChannelsWait());

        w.srv->db().exec("UPDATE svc_channel_subs SET role = 'owner' WHERE channel_id = ? AND user_id = ?", {c.id, kBobID});
        await(s.channels().syncChannelsWait());
        QVERIFY(!s.channels().channelState().vers().contains(c.id));
        const int before = w.requestsTo("/svc/channel/sync");
        w.clock->advance(299);
        QCOMPARE(w.requestsTo("/svc/channel/sync"), before);
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return !s.channels().channelSyncRunning() && w.requestsTo("/svc/channel/sync") == before + 1; }));
        QVERIFY(!w.lastSync()["vers"].contains(c.id.toStdString()));
        QCOMPARE(chatOf(bob, "u:" + c.id)->messages()[0].sendID(), kBobID);
        w.srv->db().exec("UPDATE svc_channel_subs SET role = 'sub' WHERE channel_id = ? AND user_id = ?", {c.id, kBobID});
        await(s.channels().syncChannelsWait());
        w.clock->advance(300);
        QVERIFY(waitUntil([&] { return !s.channels().channelSyncRunning(); }));

        // Adopted while a pass was out: the pass is dropped, the next one merges.
        const ChannelInfo d = w.make("Trees");
        w.post(d, "leaf");
        await(w.bob.join(d.id));
        w.srv->setFault(QStringLiteral("/svc/channel/sync"), dev::Fault::delay(1000).oneShot());
        const int asked = w.requestsTo("/svc/channel/sync");
        s.channels().syncChannels();
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/sync") > asked && s.channels().channelSyncRunning(); }));
        s.channels().supersedeSyncForTest();
        w.clock->advance(1000);
        QVERIFY(waitUntil([&] { return !s.channels().channelSyncRunning(); }));
        QVERIFY(!s.channels().channelState().channels().contains(d.id));
        w.clock->advance(300);
        QVERIFY(waitUntil([&] { return s.channels().channelState().channels().contains(d.id) && !s.channels().channelSyncRunning(); }));
        QCOMPARE(w.texts(bob, d), QStringList{"leaf"});

        w.srv->setFault(QStringLiteral("/svc/channel/sync"),
                        dev::Fault::status(200, R"({"errCode":0,"errMsg":"","data":{"posts":{}}})").oneShot());
        await(s.channels().syncChannelsWait());
        QVERIFY(s.channels().channelState().channels().contains(c.id) && s.channels().channelState().channels().contains(d.id));

        // Left elsewhere while open; deleted by its owner while not open.
        s.nav().openThread(*chatOf(bob, "u:" + c.id));
        await(w.bob.leave(c.id));
        await(w.alice.dismiss(d.id));
        await(s.channels().syncChannelsWait());
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("你已不在这个频道里"));
        QVERIFY(!s.model().activeKey() && !chatOf(bob, "u:" + c.id) && !chatOf(bob, "u:" + d.id));
        QVERIFY(s.channels().channelState().channels().isEmpty());
    }

    // The open channel deleted by its owner: its reader is told so.
    void deletedWhileOpen() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        await(bob.session->channels().syncChannelsWait());
        await(bob.session->channels().syncChannelsWait());   // a version held: the server now names it gone
        bob.session->nav().openThread(*chatOf(bob, "u:" + c.id));
        await(w.alice.dismiss(c.id));
        await(bob.session->channels().syncChannelsWait());
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("这个频道已被博主删除"));
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/leave") == 1; }));
    }

    // Seen posts go in one batch 1.2 s after the first sighting, 100 seqs a request in ascending
    // order, each post once; a failed chunk is reported again when next seen. Counts are asked for
    // at most every 15 s unless forced, for the 200 newest posts.
    void viewReports() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        for (qint64 seq = 250; seq >= 1; --seq) s.channels().sawChannelPost(c.id, seq);
        s.channels().sawChannelPost(c.id, 7);
        w.clock->advance(1199);
        QCOMPARE(w.requestsTo("/svc/channel/views"), 0);
        w.clock->advance(1);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/views") == 3; }));
        const auto sent = w.srv->requestsTo(QStringLiteral("/svc/channel/views"));
        QList<qint64> first, sizes;
        for (const auto& r : sent) {
            const auto j = r.json();
            sizes << qint64(j["seen"].size());
            first << j["seen"][0].get<qint64>();
        }
        QCOMPARE(sizes, (QList<qint64>{100, 100, 50}));
        QCOMPARE(first, (QList<qint64>{1, 101, 201}));

        w.srv->setFault(QStringLiteral("/svc/channel/views"), dev::Fault::error(500).oneShot());
        s.channels().sawChannelPost(c.id, 300);
        w.clock->advance(1200);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/views") == 4; }));
        QVERIFY(waitUntil([&] { return !s.channels().channelState().viewsSent().value(c.id).contains(300); }));
        s.channels().sawChannelPost(c.id, 300);
        w.clock->advance(1200);
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/channel/views") == 5; }));

        // The refresh: the 200 newest of 300 posts.
        for (int i = 0; i < 300; ++i) w.post(c, QString::number(i));
        await(s.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        QVERIFY(chatOf(bob, key)->messages().size() >= 50);
        s.setState([&] {
            Thread* t = chatOf(bob, key);
            t->mutableMessages().clear();
            for (qint64 seq = 1; seq <= 300; ++seq)
                t->mutableMessages() << TextMessage({.clientMsgID = "c" + QString::number(seq), .sendTime = seq, .seq = seq});
        });
        await(s.channels().refreshViews(key, true));
        auto asked = w.srv->requestsTo(QStringLiteral("/svc/channel/views")).last().json()["seqs"];
        QCOMPARE(int(asked.size()), 200);
        QCOMPARE(asked[0].get<qint64>(), 101);
        const int n = w.requestsTo("/svc/channel/views");
        w.clock->advance(10000);
        await(s.channels().refreshViews(key));
        QCOMPARE(w.requestsTo("/svc/channel/views"), n);
        await(s.channels().refreshViews(key, true));
        QCOMPARE(w.requestsTo("/svc/channel/views"), n + 1);
        w.clock->advance(15000);
        await(s.channels().refreshViews(key));
        QCOMPARE(w.requestsTo("/svc/channel/views"), n + 2);
    }
    // The post menu by role and by the channel's forward and reaction rights.
    void postMenu_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<bool>("react");
        QTest::addColumn<qint64>("seq");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("reactions");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("owner") << "owner" << false << true << 3LL << false << true
                               << QStringList{"转发", "复制", "修改", "置顶", "选择", "删除"};
        QTest::newRow("owner, pinned") << "owner" << true << true << 3LL << true << true
                                       << QStringList{"转发", "复制", "修改", "取消置顶", "选择", "删除"};
        QTest::newRow("owner, still sending") << "owner" << true << true << 0LL << false << false
                                              << QStringList{"复制", "删除"};
        QTest::newRow("subscriber") << "sub" << true << true << 3LL << false << true << QStringList{"转发", "复制", "举报"};
        QTest::newRow("subscriber, forward and reactions off") << "sub" << false << false << 3LL << false << false
                                                               << QStringList{"举报"};
        QTest::newRow("preview") << "" << true << true << 3LL << false << false << QStringList{"转发", "复制", "举报"};
    }
    void postMenu() {
        QFETCH(QString, role);
        QFETCH(bool, forward);
        QFETCH(bool, react);
        QFETCH(qint64, seq);
        QFETCH(bool, pinned);
        QFETCH(bool, reactions);
        QFETCH(QStringList, labels);
        FakeClock clock;
        FakeView view;
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        ChannelInfo c;
        c.id = "ch-0123456789ab";
        c.role = role;
        c.forward = forward;
        c.react = react;
        c.pin = pinned ? seq : 0;
        if (c.joined()) s.channels().keepChannel(c);
        else s.channels().keepPreview(c);
        Thread& chat = ModelEdit::model(s).putThread(Thread(c.id, false, "Birds"));
        const TextMessage post({.clientMsgID = "p3", .sendID = c.id, .text = "hello", .sendTime = Clock::now() - 1000,
                                .seq = seq, .localStatus = seq > 0 ? QString() : QStringLiteral("pending")});
        chat.mutableMessages() << post;
        const ChannelPostMenu menu = s.channelPages().channelPostMenu(chat, post);
        QStringList got;
        for (const ChannelMenuEntry& e : menu.entries) got << e.label;
        QCOMPARE(got, labels);
        QCOMPARE(menu.reactions, reactions);
        if (role == u"owner") QVERIFY(menu.entries.last().danger && menu.entries.last().divider);
    }

    // The header menu by role, a preview included.
    void headerMenu_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<bool>("muted");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("owner, public") << "owner" << true << "abcdefghijkl" << false
                                       << QStringList{"搜索", "频道资料", "分享频道", "删除频道"};
        QTest::newRow("owner, private") << "owner" << false << "" << false << QStringList{"搜索", "频道资料", "邀请好友加入", "删除频道"};
        QTest::newRow("subscriber, public") << "sub" << true << "abcdefghijkl" << false
                                            << QStringList{"搜索", "频道资料", "分享频道", "免打扰", "退订频道"};
        QTest::newRow("subscriber, private, muted") << "sub" << false << "" << true
                                                    << QStringList{"搜索", "频道资料", "打开通知", "退订频道"};
        QTest::newRow("preview") << "" << true << "abcdefghijkl" << false << QStringList{"搜索", "频道资料", "分享频道", "加入频道"};
        QTest::newRow("preview without a code") << "" << true << "" << false << QStringList{"搜索", "频道资料", "加入频道"};
    }
    void headerMenu() {
        QFETCH(QString, role);
        QFETCH(bool, isPublic);
        QFETCH(QString, invite);
        QFETCH(bool, muted);
        QFETCH(QStringList, labels);
        FakeView view;
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        ChannelInfo c;
        c.id = "ch-0123456789ab";
        c.role = role;
        c.isPublic = isPublic;
        c.invite = invite;
        if (c.joined()) s.channels().keepChannel(c);
        else s.channels().keepPreview(c);
        Thread& chat = ModelEdit::model(s).putThread(Thread(c.id, false, "Birds"));
        chat.setMuted(muted);
        QStringList got;
        for (const ChannelMenuEntry& e : s.channelPages().channelHeaderMenu(chat)) got << e.label;
        QCOMPARE(got, labels);
        QVERIFY(s.channelPages().channelHeaderMenu(Thread(kAliceID, false, "Alice")).isEmpty());
    }

    // Deleting posts: only the owner deletes posted ones; a failed one goes locally without the
    // server; and only what the server says it deleted leaves the chat, the user hears of the rest.
    void deleteKeepsWhatTheServerKept() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        for (const char* t : {"one", "two", "three"}) w.post(c, t);
        await(w.bob.join(c.id));
        Account& alice = w.open(demo::kAlice);
        Account& bob = w.open(demo::kBob);
        await(alice.session->channels().syncChannelsWait());
        await(bob.session->channels().syncChannelsWait());
        const QString key = "u:" + c.id;

        await(bob.session->channelPages().deleteChannelPosts(key, chatOf(bob, key)->messages()));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("只有博主可以删除频道里的内容"));
        QCOMPARE(w.requestsTo("/svc/channel/delete"), 0);

        HomeSession& a = *alice.session;
        a.setState([&] {
            chatOf(alice, key)->mutableMessages() << TextMessage({.clientMsgID = "m1", .sendID = kAliceID, .text = "lost",
                                                          .sendTime = 1, .localStatus = "failed"});
        });
        const TextMessage failed = chatOf(alice, key)->messages().last();
        await(a.channelPages().deleteChannelPosts(key, {failed}));
        QCOMPARE(w.texts(alice, c), (QStringList{"one", "two", "three"}));
        QCOMPARE(w.requestsTo("/svc/channel/delete"), 0);

        // The server deletes only the first of the two asked for.
        w.srv->setFault(QStringLiteral("/svc/channel/delete"),
                        dev::Fault::status(200, R"({"errCode":0,"errMsg":"","data":{"seqs":[1]}})").oneShot());
        const QList<TextMessage> two = chatOf(alice, key)->messages().mid(0, 2);
        await(a.channelPages().deleteChannelPosts(key, two));
        QCOMPARE(w.texts(alice, c), (QStringList{"two", "three"}));
        QCOMPARE(alice.view.toasts.last(), QStringLiteral("有 1 条内容没能删除"));

        // A real deletion reaches the subscriber with the next sync.
        await(a.channelPages().deleteChannelPosts(key, {chatOf(alice, key)->messages().last()}));
        QCOMPARE(w.texts(alice, c), QStringList{"two"});
        await(bob.session->channels().syncChannelsWait());
        QCOMPARE(w.texts(bob, c), (QStringList{"one", "two"}));
    }

    // Cards and previews join nothing by themselves: an expired card only says so, a public card
    // opens a preview, a private one asks the join sheet first; opening another chat drops the
    // preview.
    void nothingJoinedWithoutATap() {
        ChannelWorld w;
        const ChannelInfo pub = w.make("Birds");
        const ChannelInfo priv = w.make("Secret", false);
        w.post(pub, "hello");
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        ChannelCard expired = ChannelCard::of(pub);
        expired.code.clear();
        await(s.channelPages().openChannelCard(expired.toCard()));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("该邀请已过期"));
        await(s.channelPages().openChannelCard(ChannelCard::of(priv).toCard()));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("该邀请已过期"));

        await(s.channelPages().openChannelCard(ChannelCard::of(pub).toCard()));
        QVERIFY(s.channels().channelState().previews().contains(pub.id));
        QVERIFY(!s.channels().channelState().channels().contains(pub.id));
        QCOMPARE(s.model().activeKey().value_or(QString()), "u:" + pub.id);
        QCOMPARE(w.texts(bob, pub), QStringList{"hello"});
        // Reacting in a preview asks to join first.
        await(s.channels().reactChannel("u:" + pub.id, chatOf(bob, "u:" + pub.id)->messages()[0], QStringLiteral("👍")));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("加入频道后才能这样做"));

        const QString ticket = await(InviteApi(w.sessionOf(demo::kAlice)).ticket(priv.id, "channel", "u:" + kBobID));
        await(s.channelPages().openChannelCard(ChannelCard::of(priv, ticket).toCard()));
        QVERIFY(!s.channels().channelState().channels().contains(priv.id));
        QCOMPARE(w.requestsTo("/svc/channel/join") + w.requestsTo("/svc/invite/ticket/accept") + w.requestsTo("/svc/channel/react"), 0);

        s.setState([&] { ModelEdit::model(s).putThread(Thread(kAliceID, false, "Alice")); });
        s.nav().openThread(*chatOf(bob, "u:" + kAliceID));
        QVERIFY(!chatOf(bob, "u:" + pub.id) && !s.channels().channelState().previews().contains(pub.id));

        // Joining from the preview: the join call, then the channel is kept.
        await(s.channels().openChannelRef(QString(), pub.invite));
        await(s.channels().joinPreview("u:" + pub.id));
        QVERIFY(s.channels().channelState().channels().contains(pub.id));
        QCOMPARE(bob.view.toasts.last(), QStringLiteral("已加入频道"));
    }

    // Reporting a post: the dialog's text goes to the server trimmed; a cancelled dialog sends nothing.
    void reportingAPost() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        w.post(c, "spam here");
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        ReportingView view;
        bob.session->setView(&view);
        await(bob.session->channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        const TextMessage post = chatOf(bob, key)->messages()[0];
        await(bob.session->channelPages().reportChannelPost(key, post));
        QCOMPARE(w.requestsTo("/svc/channel/report"), 0);
        view.reason = QStringLiteral("  广告  ");
        await(bob.session->channelPages().reportChannelPost(key, post));
        const auto sent = w.srv->requestsTo(QStringLiteral("/svc/channel/report"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromStdString(sent[0].json()["reason"].get<std::string>()), QStringLiteral("广告"));
        QCOMPARE(view.toasts.last(), QStringLiteral("已提交举报，我们会尽快处理"));
        bob.session->setView(&bob.view);
    }

    // An uploaded picture of the owner becomes the stored post in place of its pending entry.
    void ownerPostsAPicture() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        Account& alice = w.open(demo::kAlice);
        HomeSession& a = *alice.session;
        await(a.channels().syncChannelsWait());
        QVERIFY(a.channels().ownsChannel(c.id));
        const QString key = "u:" + c.id;
        MediaSending::MediaJob job;
        job.key = key;
        job.message = TextMessage({.clientMsgID = "m77", .sendID = kAliceID, .text = "look", .sendTime = 5,
                                   .mediaKind = "image", .mediaName = "bird.jpg", .localStatus = "pending",
                                   .localBytes = QByteArray("jpeg")});
        job.kind = "image";
        job.name = "bird.jpg";
        job.bytes = QByteArray("jpeg");
        a.setState([&] { chatOf(alice, key)->mutableMessages() << job.message; });
        const QString url = w.srv.origin() + "/obj/bird.jpg";
        await(a.channels().postChannelMedia(job, url, 640, 480));
        const Thread* t = chatOf(alice, key);
        QCOMPARE(t->messages().size(), 1);
        QCOMPARE(t->messages()[0].clientMsgID(), QStringLiteral("m77"));
        QCOMPARE(t->messages()[0].seq(), 1);
        QCOMPARE(t->messages()[0].mediaURL(), url);
        QCOMPARE(t->messages()[0].mediaWidth(), 640);
        QVERIFY(t->messages()[0].localStatus().isEmpty());
        QCOMPARE(t->messages()[0].localBytes().value_or(QByteArray()), QByteArray("jpeg"));
    }

    // What a channel action does next on screen, through the session's wiring: a kept channel
    // opened by ID shows its chat on the chats tab (sliding in over a shown chat on one pane only)
    // and goes to the post asked for; the layer's pick opens it beside the list; the post menu's
    // "选择" picks the post, and a delete with nothing to delete ends the selection.
    void screenFollowsChannelActions() {
        FakeView view;
        view.two = false;
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        const ChannelInfo c = keepChannel(s, "owner");
        const QString key = "u:" + c.id;
        const TextMessage post({.clientMsgID = "p7", .sendID = c.id, .text = "hi", .sendTime = 1, .seq = 7});
        const TextMessage sending({.clientMsgID = "p8", .sendID = c.id, .text = "wait", .sendTime = 2, .localStatus = "pending"});
        s.setState([&] {
            ModelEdit::model(s).thread(key)->mutableMessages() << post << sending;
            ModelEdit::model(s).putThread(Thread(kAliceID, false, "Alice"));
        });
        const auto openAlice = [&] {
            s.nav().openThread(*s.model().thread("u:" + kAliceID));
            s.nav().showTab(1);
        };
        openAlice();
        const int jumps = s.nav().jumpAsk();
        await(s.channels().openChannelRef(c.id, {}, 7));
        QCOMPARE(s.model().activeKey().value_or(QString()), key);
        QCOMPARE(s.nav().tab(), 0);
        QCOMPARE(s.nav().pushCount(), 1);
        QTRY_COMPARE(s.nav().jumpAsk(), jumps + 1);
        QCOMPARE(s.nav().jumpId(), QStringLiteral("p7"));

        view.two = true;
        openAlice();
        await(s.channels().openChannelRef(c.id));
        QCOMPARE(s.model().activeKey().value_or(QString()), key);
        QCOMPARE(s.nav().pushCount(), 1);
        QCOMPARE(s.nav().jumpAsk(), jumps + 1);

        openAlice();
        s.nav().openSide(Navigation::SidePage::channels);
        s.channelPages().pickChannelInLayer(c);
        QCOMPARE(s.model().activeKey().value_or(QString()), key);
        QCOMPARE(s.nav().tab(), 1);
        QCOMPARE(s.nav().layerFrom(), QStringLiteral("groups"));
        QVERIFY(!s.nav().side());

        s.channelPages().runChannelPostEntry(key, post, "select");
        QCOMPARE(s.composer().picked(), QSet<QString>{"p7"});
        await(s.channelPages().deleteChannelPosts(key, {sending}));
        QVERIFY(s.composer().picked().isEmpty());
        QCOMPARE(s.model().thread(key)->messages().size(), 2);
    }

    // The info page of a channel chat is the page the header's "频道资料" opens on either layout;
    // what it closes with settles the channel: left or deleted forgets it at once, anything else
    // asks the server again.
    void infoPageResults_data() {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("toast");
        QTest::newRow("unsubscribed") << "sub" << "left" << false << "已退订";
        QTest::newRow("deleted") << "owner" << "dismissed" << false << "频道已删除";
        QTest::newRow("closed") << "sub" << "" << true << "";
        QTest::newRow("unknown answer") << "owner" << "wipe" << true << "";
    }
    void infoPageResults() {
        QFETCH(QString, role);
        QFETCH(QString, result);
        QFETCH(bool, kept);
        QFETCH(QString, toast);
        FakeClock clock;
        PagesView view;
        view.two = false;
        if (!result.isEmpty()) view.answers << std::any(result);
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        const ChannelInfo c = keepChannel(s, role);
        const QString key = "u:" + c.id;
        s.channelPages().runChannelHeaderEntry(key, "info");
        QTRY_COMPARE(view.pages.size(), 1);
        QCOMPARE(view.pages[0].kind, PageKind::channelInfo);
        QCOMPARE(view.pages[0].threadKey, key);
        QTRY_COMPARE(s.channels().channelState().channels().contains(c.id), kept);
        QCOMPARE(s.model().thread(key) != nullptr, kept);
        QCOMPARE(view.toasts.join(u'|'), toast);
        // Kept: a sync pass follows the page.
        if (kept) QVERIFY(s.channels().channelSyncRunning());

        // Wide, the page is the right pane's.
        view.two = true;
        if (kept) {
            s.channelPages().runChannelHeaderEntry(key, "info");
            QTRY_VERIFY(s.nav().side() == Navigation::SidePage::info);
            QCOMPARE(s.nav().infoKey(), key);
            QCOMPARE(view.pages.size(), 1);
        }
    }

    // Pages elsewhere read a channel's rights: a subscriber of a channel without forwarding gets
    // shared media he cannot forward and deletes nothing from it; the owner may do both.
    void rightsReachOtherPages() {
        FakeView view;
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        const ChannelInfo c = keepChannel(s, "sub", false);
        const Thread chat = *s.model().thread("u:" + c.id);
        const TextMessage post({.clientMsgID = "p1", .sendID = c.id, .text = "hi", .sendTime = 1, .seq = 1});
        QVERIFY(!s.sidePages().sharedTabs(chat).forward);
        QVERIFY(!s.sidePages().mayDeleteShared(chat, post));
        keepChannel(s, "owner", false);
        QVERIFY(s.sidePages().sharedTabs(chat).forward);
        QVERIFY(s.sidePages().mayDeleteShared(chat, post));
    }

    // A subscriber on the owner's list opens his person page: a friend as the friend, anybody
    // else from the list's name and face; never myself.
    void subscriberPages_data() {
        QTest::addColumn<QString>("userID");
        QTest::addColumn<bool>("page");
        QTest::addColumn<bool>("isFriend");
        QTest::addColumn<QString>("title");
        QTest::newRow("stranger") << kCarolID << true << false << "Carol C";
        QTest::newRow("friend") << kAliceID << true << true << "Alice (mine)(Alice)";
        QTest::newRow("myself") << kBobID << false << false << "";
        QTest::newRow("no ID") << "" << false << false << "";
    }
    void subscriberPages() {
        QFETCH(QString, userID);
        QFETCH(bool, page);
        QFETCH(bool, isFriend);
        QFETCH(QString, title);
        PagesView view;
        HomeSession s(Session{kBobID, "t", {}, "bob@mivora.test"}, &view);
        Person alice;
        alice.userID = kAliceID;
        alice.nickname = "Alice";
        alice.remark = "Alice (mine)";
        s.setState([&] { s.people().setFriendsForTest(s.people().friends() + QList<Person>{alice}); });
        const ChannelSubscriber who{userID, userID == kAliceID ? "Ally" : "Carol C", "https://img.test/f.png", 5};
        await(s.channelPages().openChannelSubscriber(who));
        QCOMPARE(view.pages.size(), page ? 1 : 0);
        if (!page) return;
        const PageChoice& p = view.pages[0];
        QCOMPARE(p.kind, PageKind::peer);
        QCOMPARE(p.isFriend, isFriend);
        QCOMPARE(p.person.title(), title);
        QVERIFY(!p.blacklisted && !p.openChat && !p.shared);
        QCOMPARE(p.greeting, QStringLiteral("申请添加您为好友"));
        if (!isFriend) QCOMPARE(p.person.faceURL, QStringLiteral("https://img.test/f.png"));
    }

    // An alert's channel key opens the channel; the post menu's forward and save entries reach
    // forwarding and saving; sharing a private channel sends a card bound to the chat it went to
    // and shows that chat.
    void reachedFromElsewhere() {
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        const ChannelInfo secret = w.make("Secret", false);
        const QString url = w.srv.origin() + "/obj/owl.jpg";
        PostMedia media;
        media.url = url;
        media.name = "owl.jpg";
        await(w.alice.post(c.id, "c1", "image", "an owl", media));
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        auto befriend = [](HomeSession& h, const QString& id, const char* name) {
            Person p;
            p.userID = id;
            p.nickname = name;
            h.setState([&] { h.people().setFriendsForTest(h.people().friends() + QList<Person>{p}); });
        };
        befriend(s, kAliceID, "Alice");
        await(s.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        s.setPushReadyForTest(true);   // the start-up has run
        s.sidePages().openFromAlert(key);
        QTRY_COMPARE(s.model().activeKey().value_or(QString()), key);

        const TextMessage post = chatOf(bob, key)->messages()[0];
        bob.view.pickID = kAliceID;
        s.channelPages().runChannelPostEntry(key, post, "forward");
        QTRY_COMPARE(bob.view.picks.size(), 1);
        QTRY_VERIFY(chatOf(bob, "u:" + kAliceID) && !chatOf(bob, "u:" + kAliceID)->messages().isEmpty());
        s.channelPages().runChannelPostEntry(key, post, "save");
        QTRY_COMPARE(bob.view.saved, QStringList{url});

        Account& alice = w.open(demo::kAlice);
        HomeSession& a = *alice.session;
        await(a.channels().syncChannelsWait());
        befriend(a, kBobID, "Bob");
        alice.view.pickID = kBobID;
        await(a.channelPages().shareChannel(*a.channels().channelState().channels().find(secret.id)));
        const auto asked = w.srv->requestsTo(QStringLiteral("/svc/invite/ticket"));
        QCOMPARE(asked.size(), 1);
        QCOMPARE(QString::fromStdString(asked[0].json()["to"].get<std::string>()), "u:" + kBobID);
        QCOMPARE(a.model().activeKey().value_or(QString()), "u:" + kBobID);
        QVERIFY(!chatOf(alice, "u:" + kBobID)->messages().isEmpty());
        QCOMPARE(alice.view.toasts.last(), QStringLiteral("已发送到 Bob"));

        // With no friends and no groups there is nobody to share it with: said, and no picker.
        const qsizetype picks = alice.view.picks.size();
        a.setState([&] {
            a.people().setFriendsForTest({});
            a.groups().applyReload({});
        });
        await(a.channelPages().shareChannel(*a.channels().channelState().channels().find(secret.id)));
        QCOMPARE(alice.view.toasts.last(), QStringLiteral("还没有可以转发的好友或群"));
        QCOMPARE(alice.view.picks.size(), picks);
    }
};
QZ_TEST(HomeChannelsTest)

// Paging a channel's history, jumping to its posts (by seq, from a pin, from a forwarded post's
// quote) and a subscriber's mute, each against the backend.
class HomeChannelPagingTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Older pages go below the lowest loaded seq; a chat that holds seq 1 asks for nothing more.
    // A page of nothing new is 0 whether its posts were held or gone; a refusal is 2.
    void loadNeighbor_data() {
        QTest::addColumn<int>("posts");
        QTest::addColumn<int>("goneUpTo");   // posts 1..n deleted on the server after the sync
        QTest::addColumn<bool>("older");
        QTest::addColumn<int>("seq");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("requests");
        QTest::addColumn<int>("held");
        QTest::newRow("older page arrives") << 60 << 0 << true << 11 << false << 1 << 1 << 60;
        QTest::newRow("lowest seq 1: no request") << 5 << 0 << true << 1 << false << 0 << 0 << 5;
        QTest::newRow("around held posts") << 5 << 0 << false << 3 << false << 0 << 1 << 5;
        QTest::newRow("older posts all gone") << 60 << 10 << true << 11 << false << 0 << 1 << 50;
        QTest::newRow("server refuses") << 60 << 0 << true << 11 << true << 2 << 1 << 50;
    }
    void loadNeighbor() {
        QFETCH(int, posts);
        QFETCH(int, goneUpTo);
        QFETCH(bool, older);
        QFETCH(int, seq);
        QFETCH(bool, refused);
        QFETCH(int, result);
        QFETCH(int, requests);
        QFETCH(int, held);
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        for (int i = 1; i <= posts; ++i) w.post(c, QStringLiteral("p%1").arg(i));
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        await(s.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        QCOMPARE(chatOf(bob, key)->messages().size(), qMin(posts, 50));
        if (goneUpTo > 0)
            w.srv->db().exec("UPDATE svc_channel_posts SET gone = 1 WHERE channel_id = ? AND seq <= ?", {c.id, goneUpTo});
        if (refused) w.srv->setFault(QStringLiteral("/svc/channel/"), dev::Fault::error(1004).oneShot());
        const int before = w.requestsTo("/svc/channel/posts") + w.requestsTo("/svc/channel/around");
        QCOMPARE(await(s.channels().loadChannelNeighbor(key, seq, older)), result);
        QCOMPARE(w.requestsTo("/svc/channel/posts") + w.requestsTo("/svc/channel/around") - before, requests);
        QCOMPARE(chatOf(bob, key)->messages().size(), held);
        QVERIFY(!s.history().paging());
        qint64 lowest = 0;
        for (const TextMessage& m : chatOf(bob, key)->messages()) lowest = lowest ? qMin(lowest, m.seq()) : m.seq();
        QCOMPARE(lowest, qint64(posts - held + 1));
    }

    // A held post is jumped to at once; another is fetched with the posts around it first; one
    // the server no longer has says so. A forwarded post's quote opens its channel at the post.
    void jumpToPost_data() {
        QTest::addColumn<int>("seq");
        QTest::addColumn<bool>("gone");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<bool>("viaQuote");
        QTest::addColumn<int>("arounds");
        QTest::addColumn<QString>("toast");
        QTest::newRow("held post") << 40 << false << false << false << 0 << "";
        QTest::newRow("older post fetched") << 5 << false << false << false << 1 << "";
        QTest::newRow("deleted post") << 5 << true << false << false << 1 << "这条内容已经被删除";
        QTest::newRow("server refuses") << 5 << false << true << false << 1 << "*";
        QTest::newRow("quote of a held post") << 40 << false << false << true << 0 << "";
        QTest::newRow("quote of an older post") << 5 << false << false << true << 1 << "";
        QTest::newRow("quote of a deleted post") << 5 << true << false << true << 1 << "这条内容已经被删除";
    }
    void jumpToPost() {
        QFETCH(int, seq);
        QFETCH(bool, gone);
        QFETCH(bool, refused);
        QFETCH(bool, viaQuote);
        QFETCH(int, arounds);
        QFETCH(QString, toast);
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        for (int i = 1; i <= 60; ++i) w.post(c, QStringLiteral("p%1").arg(i));
        await(w.bob.join(c.id));
        Account& bob = w.open(demo::kBob);
        HomeSession& s = *bob.session;
        await(s.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        // Another chat is open when a quote is tapped.
        s.setState([&] { ModelEdit::model(s).putThread(Thread(kAliceID, false, "Alice")); });
        s.nav().openThread(*chatOf(bob, "u:" + kAliceID));
        if (gone) w.srv->db().exec("UPDATE svc_channel_posts SET gone = 1 WHERE channel_id = ? AND seq = ?", {c.id, seq});
        if (refused) w.srv->setFault(QStringLiteral("/svc/channel/around"), dev::Fault::error(1004).oneShot());
        const int asked = s.nav().jumpAsk();
        const int before = w.requestsTo("/svc/channel/around");
        if (viaQuote) {
            await(s.channels().openChannelQuote(QStringLiteral("chp:%1:%2").arg(c.id).arg(seq)));
            QCOMPARE(s.model().activeKey().value_or(QString()), key);
            QTRY_COMPARE(w.requestsTo("/svc/channel/around") - before, arounds);
            QTRY_VERIFY(s.nav().jumpAsk() != asked || !bob.view.toasts.isEmpty());
        } else {
            s.nav().openThread(*chatOf(bob, key));
            await(s.channels().jumpToChannelPost(key, seq));
            QCOMPARE(w.requestsTo("/svc/channel/around") - before, arounds);
        }
        if (toast.isEmpty()) {
            QCOMPARE(s.nav().jumpAsk(), asked + 1);
            QCOMPARE(s.nav().jumpId(), QStringLiteral("c%1").arg(seq));
            QVERIFY(ChatModel::indexOfId(*chatOf(bob, key), s.nav().jumpId()) >= 0);
            QVERIFY(bob.view.toasts.isEmpty());
        } else {
            QCOMPARE(s.nav().jumpAsk(), asked);
            QCOMPARE(bob.view.toasts.size(), 1);
            if (toast != u"*") QCOMPARE(bob.view.toasts[0], toast);
            QVERIFY(ChatModel::indexOfId(*chatOf(bob, key), QStringLiteral("c%1").arg(seq)) < 0);
        }
        // An unreadable quote opens nothing.
        await(s.channels().openChannelQuote(QStringLiteral("chp:%1:x:1").arg(c.id)));
        QCOMPARE(s.model().activeKey().value_or(QString()), key);
    }

    // A subscriber's mute is the server's: the chat and the channel change and the toast shows
    // only once it agreed; a refusal changes nothing and says why. An owner's mute is local.
    void mute_data() {
        QTest::addColumn<bool>("owner");
        QTest::addColumn<bool>("mutedBefore");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("toast");
        QTest::newRow("subscriber mutes") << false << false << false << "已开启免打扰";
        QTest::newRow("subscriber unmutes") << false << true << false << "已关闭免打扰";
        QTest::newRow("refused") << false << false << true << "";
        QTest::newRow("owner, local only") << true << false << false << "已开启免打扰";
    }
    void mute() {
        QFETCH(bool, owner);
        QFETCH(bool, mutedBefore);
        QFETCH(bool, refused);
        QFETCH(QString, toast);
        ChannelWorld w;
        const ChannelInfo c = w.make("Birds");
        w.post(c, "one");
        await(w.bob.join(c.id));
        if (mutedBefore) await(w.bob.mute(c.id, true));
        Account& me = w.open(owner ? demo::kAlice : demo::kBob);
        HomeSession& s = *me.session;
        await(s.channels().syncChannelsWait());
        const QString key = "u:" + c.id;
        QCOMPARE(chatOf(me, key)->muted(), mutedBefore);
        const QString user = owner ? kAliceID : kBobID;
        const auto serverMuted = [&] {
            const auto row = w.srv->db().row("SELECT muted FROM svc_channel_subs WHERE channel_id = ? AND user_id = ?", {c.id, user});
            return row && row->value("muted").toBool();
        };
        dev::Fault answer = refused ? dev::Fault::error(1004) : dev::Fault();
        answer.delayMs = 1000;
        w.srv->setFault(QStringLiteral("/svc/channel/mute"), answer.oneShot());
        const int asked = w.requestsTo("/svc/channel/mute");
        auto task = s.channels().toggleChannelMute(key);
        if (!owner) {
            // Asked and not yet answered: nothing shows.
            QTRY_COMPARE(w.requestsTo("/svc/channel/mute"), asked + 1);
            QCoreApplication::processEvents();
            QVERIFY(me.view.toasts.isEmpty());
            QCOMPARE(chatOf(me, key)->muted(), mutedBefore);
            w.clock->advance(1000);
        }
        await(std::move(task));
        const bool now = refused ? mutedBefore : !mutedBefore;
        QCOMPARE(chatOf(me, key)->muted(), now);
        QCOMPARE(s.channels().channelState().channels().find(c.id)->muted, owner ? false : now);
        QCOMPARE(serverMuted(), owner ? false : now);
        QCOMPARE(w.requestsTo("/svc/channel/mute") - asked, owner ? 0 : 1);
        QCOMPARE(me.view.toasts.size(), 1);
        if (refused) QVERIFY(me.view.toasts[0] != QStringLiteral("已开启免打扰"));
        else QCOMPARE(me.view.toasts[0], toast);
    }
};
QZ_TEST(HomeChannelPagingTest)

#include "home_channels_test.moc"
