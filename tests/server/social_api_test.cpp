// The IM API client against the in-process backend over real sockets: the transport's failures,
// profiles, friends, the blacklist and groups, with the server refusing what it must.

#include <QTest>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "social_fixture.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

// Each test installs a fault on the in-process backend for the path prefix /api/friend/ and then
// calls friends(), so one read shows how the transport treats every kind of bad answer. The fault
// has to be set before the call, because the request starts with it.
class SocialTransportTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs failuresBecomeTexts once for each row added here. The kind number picks the
    // fault in that method, so a new row also needs a matching branch there.
    void failuresBecomeTexts_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("expected");
        QTest::newRow("error name") << 0 << L("登录已过期，请重新登录");
        QTest::newRow("html page") << 1 << L("服务器返回了无法解析的内容");
        QTest::newRow("no errCode") << 2 << L("请求失败");
    }
    void failuresBecomeTexts() {
        QFETCH(int, kind);
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        if (kind == 0) w.srv()->setFault("/api/friend/", dev::Fault::error(1501));
        // The body is not JSON, so the expected text speaks of content that cannot be parsed and
        // not of status 500.
        if (kind == 1) w.srv()->setFault("/api/friend/", dev::Fault::status(500, "<html><body>oops</body></html>"));
        // The data is well formed, but without an errCode the answer still counts as a failure: a
        // missing code is not read as zero.
        if (kind == 2) w.srv()->setFault("/api/friend/", dev::Fault::status(200, R"({"data":{"friendsInfo":[]}})"));
        QTEST(failureOf(alice.friends()), "expected");
    }

    void textZeroAndNonObjectDataAreSuccess() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        // The errCode is the text "0" and the data is an array where an object is expected. The
        // first must count as success and the second as no data, which gives an empty friend list
        // and no exception.
        w.srv()->setFault("/api/friend/", dev::Fault::status(200, R"({"errCode":"0","data":[1,2]})"));
        QVERIFY(QZ_AWAIT(alice.friends()).isEmpty());
    }

    void unreachableNamesTheUrl() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        w.srv()->setFault("/api/friend/", dev::Fault::dropConnection());
        const QString text = failureOf(alice.friends());
        QVERIFY2(text.contains(w.srv().origin() + "/api/friend/get_friend_list"), qPrintable(text));
    }

    // The time limit is measured on the fake clock, so the test crosses the 20 seconds without
    // waiting for them. The server's delay of 60000 is far longer than the limit, so the answer
    // cannot arrive first.
    void silentServerTimesOutAfter20s() {
        SocialWorld w;
        FakeClock clock;
        SocialApi& alice = w.api(demo::kAlice);
        w.srv()->setFault("/api/friend/", dev::Fault::delay(60000));
        QString text;
        bool done = false;
        // The lambda captures nothing and takes pointers instead, since a coroutine's parameters
        // are copied into its frame while captures stay in the lambda object. The flag is set
        // after the catch block, so it marks the end both for a result and for a ChatApiException;
        // the text stays empty on success.
        auto run = [](SocialApi* api, QString* out, bool* flag) -> QCoro::Task<void> {
            try {
                co_await api->friends();
            } catch (const ChatApiException& e) {
                *out = e.message();
            }
            *flag = true;
        };
        auto task = run(&alice, &text, &done);
        // The request must have reached the server before the clock moves. Time advanced earlier
        // could pass before the client has started its timeout, and the limits below would then be
        // off.
        QVERIFY(waitUntil([&] { return w.requestsTo("/api/friend/get_friend_list") == 1; }));
        clock.advance(19999);
        // At 19999 ms the call must still be pending. The short wait lets the event loop run, so a
        // timeout that fired too early would show up here; one more millisecond reaches 20000 and
        // ends the call.
        QVERIFY(!waitUntil([&] { return done; }, 100));
        clock.advance(1);
        QVERIFY(waitUntil([&] { return done; }));
        // Only the first five characters are compared: in the Chinese text these are the three of
        // the phrase, a space and the first one of the URL. The reason in brackets is thereby left
        // open, and the path is checked separately.
        QVERIFY2(text.startsWith(L("连不上 %s（%s）", w.srv().origin() + "/api/friend/get_friend_list", "").left(5)),
                 qPrintable(text));
        QVERIFY(text.contains("/api/friend/get_friend_list"));
    }
};

// Each test builds its own SocialWorld, so changes do not carry over. In that world Alice and Bob
// begin as friends and Carol is a friend of neither, which the expected counts and refusals rely
// on.
class SocialFriendsTest : public QObject {
    Q_OBJECT
private slots:
    void requestAcceptAndHistory() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& carol = w.api(demo::kCarol);
        // Carol reads English: the built-in greeting still goes out in the source language.
        qzApplyLang(QzLang::en);
        // The spaces around the ID must be trimmed for the request to reach Alice. A message of
        // blanks only counts as none, so the built-in greeting takes its place.
        QZ_AWAIT(carol.addFriend(QString(" %1 ").arg(demo::kAliceID), "   "));
        // The language is set through a free function and not on the world, so it is put back at
        // once; expected texts built with L() depend on it.
        qzApplyLang(QzLang::zh);
        const auto incoming = QZ_AWAIT(alice.incomingRequests());
        QCOMPARE(incoming.size(), 1);
        QCOMPARE(incoming[0].fromUserID, QString(demo::kCarolID));
        QCOMPARE(incoming[0].reqMsg, QStringLiteral("申请添加您为好友"));
        QCOMPARE(incoming[0].title(), QString("Carol"));
        QVERIFY(QZ_AWAIT(alice.outgoingRequests()).isEmpty());

        QZ_AWAIT(alice.respondToRequest(incoming[0], true));
        QVERIFY(QZ_AWAIT(alice.incomingRequests()).isEmpty());   // answered ones are left out
        QVERIFY(QZ_AWAIT(alice.isStillFriend(demo::kCarolID)));
        QVERIFY(QZ_AWAIT(carol.isStillFriend(demo::kAliceID)));
        // The sender's side keeps the answered request: Carol finds her own one, with handleResult
        // 1 for accepted.
        const auto history = QZ_AWAIT(carol.friendHistory());
        QCOMPARE(history.size(), 1);
        QCOMPARE(history[0].handleResult, 1);

        // Friends carry remarks and profile extras.
        QZ_AWAIT(alice.setRemark(demo::kCarolID, "  Caz "));
        const auto friends = QZ_AWAIT(alice.friends());
        QCOMPARE(friends.size(), 2);
        // Alice has two friends by now, Bob and Carol, and this pick works whichever of them the
        // server lists first.
        const Person c = friends[0].userID == demo::kCarolID ? friends[0] : friends[1];
        QCOMPARE(c.title(), QString("Caz(Carol)"));
        QZ_AWAIT(alice.setRemark(demo::kCarolID, "   "));
        QVERIFY(QZ_AWAIT(alice.friends())[1].remark.isEmpty());
    }

    // My own profile, which every poll reads twice, is one read of the user and one of the custom
    // IDs: my user ID goes through no custom-ID lookup.
    void myselfIsOneProfileRead() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        // Clearing the log drops requests made while the world and the client were set up, so the
        // counts below belong to myself() alone.
        w.srv()->clearLog();
        const Person me = QZ_AWAIT(alice.myself());
        QCOMPARE(me.userID, QString::fromLatin1(demo::kAliceID));
        QVERIFY(!me.nickname.isEmpty());
        QCOMPARE(w.srv()->requestsTo("/svc/alias/lookup").size(), 0);
        QCOMPARE(w.srv()->requestsTo("/api/user/get_users_info").size(), 1);
        QCOMPARE(w.srv()->requestsTo("/svc/alias/of").size(), 1);
    }

    // While a handle lives, reads asked together or again go out once and a user read once is not
    // asked again; a write drops what was shared, so the next read sees it. Without a handle every
    // read goes out.
    void sharedReads() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        const QString aliceID = QString::fromLatin1(demo::kAliceID);
        const QString bobID = QString::fromLatin1(demo::kBobID);
        w.srv()->clearLog();
        {
            const std::shared_ptr<void> sharing = alice.shareReads();
            QCoro::Task<Person> first = alice.myself();
            // QCoro tasks start when they are called, so this second read begins while the first
            // is still out. It joins that one, and the count of user reads stays at 1.
            QCoro::Task<Person> second = alice.myself();
            QCOMPARE(QZ_AWAIT(std::move(first)).userID, aliceID);
            QCOMPARE(QZ_AWAIT(std::move(second)).userID, aliceID);
            QCOMPARE(w.requestsTo("/api/user/get_users_info"), 1);
            // Alice was already read under this handle, so only Bob is asked for: the total of
            // user reads goes from 1 to 2, and the last request names a single ID.
            const QList<Person> both = QZ_AWAIT(alice.findUsers({bobID, aliceID}));
            QCOMPARE(both.size(), 2);
            const QList<dev::LoggedRequest> users = w.srv()->requestsTo("/api/user/get_users_info");
            QCOMPARE(users.size(), 2);
            QCOMPARE(users.last().json()["userIDs"].size(), 1u);
            // One custom-ID request came from the shared read of Alice and one from the read of
            // Bob.
            QCOMPARE(w.requestsTo("/svc/alias/of"), 2);
            QZ_AWAIT(alice.updateProfile("shared", "Alice"));
            QCOMPARE(QZ_AWAIT(alice.myself()).bio, QStringLiteral("shared"));
            // A change of my profile reads it afresh: what another client wrote meanwhile stays.
            SocialApi& elsewhere = w.api(demo::kAlice);
            SocialApi::ProfileParts closed;
            closed.addPolicy = QStringLiteral("closed");
            // This write goes through the second client, so the first one gets no notice of it and
            // still holds its shared reads. If updatePrivacy below built on those, it would put
            // the old add policy back.
            QZ_AWAIT(elsewhere.updatePrivacy(closed));
            SocialApi::ProfileParts hidden;
            hidden.findable = false;
            // Only findable is set in these parts. The final read must show both changes, closed
            // from the other client and not findable from this one.
            QZ_AWAIT(alice.updatePrivacy(hidden));
            const Person after = QZ_AWAIT(elsewhere.myself());
            QCOMPARE(after.addPolicy, QStringLiteral("closed"));
            QVERIFY(!after.findable);
        }
        // The handle ended with the block above, so sharing is off again and two reads in a row
        // make two requests.
        w.srv()->clearLog();
        QZ_AWAIT(alice.myself());
        QZ_AWAIT(alice.myself());
        QCOMPARE(w.requestsTo("/api/user/get_users_info"), 2);
    }

    // The session that made a client can end while one of its requests is out (an account switch
    // in the middle of a poll): the request unwinds its callers instead of returning into the
    // destroyed client, also a caller that waited for a read another request shared.
    void requestOutlivingItsClientUnwinds() {
        SocialWorld w;
        const QString bobID = QString::fromLatin1(demo::kBobID);
        // The test owns this client itself so that it can destroy it in the middle of a request,
        // which a client borrowed from the world by reference does not allow.
        auto client = std::make_unique<SocialApi>(w.session(demo::kAlice));
        w.srv()->setFault("/svc/alias/of", dev::Fault::delay(300));
        // With sharing on, the second call waits for the read of the first instead of sending its
        // own, so both kinds of waiting caller are covered. The handle is still held when the
        // client is destroyed.
        std::shared_ptr<void> sharing = client->shareReads();
        QCoro::Task<QList<Person>> first = client->findUsers({bobID});
        QCoro::Task<QList<Person>> second = client->findUsers({bobID});
        // The client may go only once a request is really out. The delayed answer keeps both tasks
        // pending until then.
        QVERIFY(waitUntil([&] { return w.requestsTo("/svc/alias/of") >= 1; }));
        client.reset();
        // Each task must end with ApiGone. The tasks are awaited one after the other, and the flag
        // is fresh for each, so one that unwinds cannot stand in for the other.
        for (QCoro::Task<QList<Person>>* task : {&first, &second}) {
            bool gone = false;
            try {
                ::qz::test::await(std::move(*task));
            } catch (const ApiGone&) {
                gone = true;
            }
            QVERIFY(gone);
        }
    }

    void addFriendRefusals() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& carol = w.api(demo::kCarol);
        // The padded ID must be trimmed before it is compared with the user's own, otherwise it
        // would pass as somebody else's.
        QCOMPARE(failureOf(alice.addFriend(QString("  %1 ").arg(demo::kAliceID), "hi")), L("不能添加自己"));
        QCOMPARE(failureOf(alice.addFriend("9999999999", "hi")), L("没有这个用户 ID"));

        // A block in either direction looks like an ID that does not exist.
        QZ_AWAIT(alice.block(demo::kCarolID));
        QCOMPARE(QZ_AWAIT(alice.blacklist()).size(), 1);
        // A block is kept in two places, the server's blacklist and the profile's blocked list.
        // Both are checked here, and again after unblock().
        QCOMPARE(QZ_AWAIT(alice.myself()).blocked, QStringList{demo::kCarolID});
        QCOMPARE(failureOf(carol.addFriend(demo::kAliceID, "hi")), L("没有这个用户 ID"));
        QCOMPARE(failureOf(alice.addFriend(demo::kCarolID, "hi")), L("没有这个用户 ID"));
        QZ_AWAIT(alice.unblock(demo::kCarolID));
        QVERIFY(QZ_AWAIT(alice.blacklist()).isEmpty());
        QVERIFY(QZ_AWAIT(alice.myself()).blocked.isEmpty());

        SocialApi::ProfileParts closed;
        closed.addPolicy = QStringLiteral("closed");
        QZ_AWAIT(alice.updateProfile("bio", "Alice", closed));
        QCOMPARE(failureOf(carol.addFriend(demo::kAliceID, "hi")), L("对方拒绝好友申请"));
        // The policy is set back to open here, so the refusal below can only come from findable
        // being false. It gives the same text as an unknown ID and does not reveal that the
        // account exists.
        SocialApi::ProfileParts hidden;
        hidden.findable = false;
        hidden.addPolicy = QStringLiteral("open");
        QZ_AWAIT(alice.updateProfile("bio", "Alice", hidden));
        QCOMPARE(failureOf(carol.addFriend(demo::kAliceID, "hi")), L("没有这个用户 ID"));
        // All the refusals above were decided before an add_friend request went out, so none may
        // be in the log.
        QCOMPARE(w.requestsTo("/api/friend/add_friend"), 0);
    }

    void deleteIsOneSidedAndRemembered() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        QZ_AWAIT(alice.deleteFriend(demo::kBobID));
        // Deleting the friend and remembering the removal are two separate calls; the second one
        // is what fills the dropped list in Alice's profile.
        QZ_AWAIT(alice.noteFriendRemoved(demo::kBobID));
        QVERIFY(!QZ_AWAIT(alice.isStillFriend(demo::kBobID)));
        QVERIFY(QZ_AWAIT(bob.isStillFriend(demo::kAliceID)));
        QCOMPARE(QZ_AWAIT(alice.myself()).dropped, QStringList{demo::kBobID});
        // Bob still lists Alice, so she may complete the friendship again without a request.
        QZ_AWAIT(alice.clearFriendBreak(demo::kBobID));
        QVERIFY(QZ_AWAIT(alice.myself()).wiped.isEmpty());
        // This works without a request only because Bob's side of the friendship still stands.
        // With no side left, as for Carol and Bob in the next test, the server refuses the same
        // call.
        QZ_AWAIT(alice.ensureFriend(demo::kBobID));
        QVERIFY(QZ_AWAIT(alice.isStillFriend(demo::kBobID)));
    }

    void serverRefusesOtherUsersResources() {
        SocialWorld w;
        SocialApi& carol = w.api(demo::kCarol);
        // Nobody agreed: a friendship cannot be imported one-sidedly.
        QCOMPARE(failureOf(carol.ensureFriend(demo::kBobID)), L("没有这个权限"));
        // Alice's token acting as Bob.
        SocialApi impostor(Session{demo::kBobID, w.srv().signInToken(demo::kAlice), {}, demo::kBob});
        // The session claims Bob's user ID with a token issued to Alice, so the server must check
        // the token's owner against the user acted for, in writes and in reads alike.
        QCOMPARE(failureOf(impostor.deleteFriend(demo::kAliceID)), L("没有这个权限"));
        QCOMPARE(failureOf(impostor.friends()), L("没有这个权限"));
        SocialWorld* world = &w;
        // The refusal must also have left the data alone, so Bob's own client is asked whether the
        // friendship is still there.
        QVERIFY(QZ_AWAIT(world->api(demo::kBob).isStillFriend(demo::kAliceID)));
    }

    void devicesAndProfile() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        QList<LoginDevice> list;
        // Six devices are noted with times 1000 to 1005, but the list keeps five. The newest goes
        // to the head, so dev-5 leads and dev-0 has dropped out.
        for (int i = 0; i < 6; ++i) {
            LoginDevice d;
            d.id = QString("dev-%1").arg(i);
            d.name = "PC";
            d.platform = 5;
            d.at = 1000 + i;
            d.ip = "10.0.0.1";
            d.alias = i == 5 ? "desk" : "";
            list = QZ_AWAIT(alice.noteDevice(d, true));
        }
        QCOMPARE(list.size(), 5);
        QCOMPARE(list[0].id, QString("dev-5"));
        // An unknown device without allowNew writes nothing.
        LoginDevice stranger;
        stranger.id = "dev-x";
        // The count is taken just before the call and compared after it, since the notes above
        // have already written the profile several times.
        const int writes = w.requestsTo("/api/user/update_user_info");
        QCOMPARE(QZ_AWAIT(alice.noteDevice(stranger, false)).size(), 5);
        QCOMPARE(w.requestsTo("/api/user/update_user_info"), writes);
        // A later note keeps first-seen, alias and address when it brings none, and moves to the head.
        LoginDevice again;
        again.id = "dev-5";
        again.at = 5000;
        // The device is already known, so the note is taken although new ones are not allowed. Its
        // first-seen time stays at 1005 from the first note, while the time of last use moves to
        // 5000.
        list = QZ_AWAIT(alice.noteDevice(again, false));
        QCOMPARE(list[0].alias, QString("desk"));
        QCOMPARE(list[0].first, qint64(1005));
        QCOMPARE(list[0].ip, QString("10.0.0.1"));
        // Other users see the devices without their address.
        const auto seen = QZ_AWAIT(bob.findUser(demo::kAliceID));
        QVERIFY(seen);
        QCOMPARE(seen->devices.size(), 5);
        QVERIFY(seen->devices[0].ip.isEmpty());
        // The last-seen time is the latest one among the devices, here the 5000 of dev-5.
        QCOMPARE(seen->lastSeen, qint64(5000));

        // The first argument is the new alias and the second the device ID. A blank alias removes
        // "desk", so the title falls back to the device name, which the later note without a name
        // left in place.
        list = QZ_AWAIT(alice.renameDevice("   ", "dev-5"));
        QCOMPARE(list[0].title(), QString("PC"));
        // The list holds dev-5 at 5000 and dev-4 to dev-1 at 1004 down to 1001. The limit 1004
        // itself survives, so dev-5 and dev-4 stay, dev-2 stays as the named exception, and dev-3
        // and dev-1 go.
        list = QZ_AWAIT(alice.dropStaleDevices("dev-2", 1004));
        QCOMPARE(list.size(), 3);   // dev-2 kept although old; dev-3 went
        // The first argument names the device to keep and the second limits the removal to one
        // device, so only dev-5 goes and two remain.
        list = QZ_AWAIT(alice.dropDevices("_gone", QString("dev-5")));
        QCOMPARE(list.size(), 2);
        // Without the second argument every device except the one to keep is removed. No device is
        // called "nope", so the list ends up empty.
        list = QZ_AWAIT(alice.dropDevices("nope"));
        QVERIFY(list.isEmpty());
        QVERIFY(QZ_AWAIT(alice.myself()).devices.isEmpty());
    }

    // Changes of the profile extras started together from two clients of one account (a device
    // note, a block, a read position, a friend break) all survive: none is written over by another
    // that read the document before it.
    void concurrentExtrasChangesAllSurvive() {
        SocialWorld w;
        SocialApi& home = w.api(demo::kAlice);
        SocialApi& inbox = w.api(demo::kAlice);
        LoginDevice a, b;
        a.id = "dev-a";
        a.at = 10;
        b.id = "dev-b";
        b.at = 20;
        int done = 0;
        // This wrapper counts a task once it has finished. A task that throws never reaches the
        // increment, so the wait for five would run out and fail the test.
        auto run = [](QCoro::Task<void> t, int* count) -> QCoro::Task<void> {
            co_await std::move(t);
            ++*count;
        };
        // noteDevice() returns the device list, while the counting wrapper takes a task without a
        // result. This coroutine waits for the list and drops it.
        auto note = [](SocialApi* api, LoginDevice d) -> QCoro::Task<void> {
            auto task = api->noteDevice(std::move(d), true);
            co_await std::move(task);
        };
        // The five changes start one after another without being awaited, spread over both
        // clients, so their reads and writes of the same profile document can overlap. The task
        // objects are kept in variables until all are done.
        auto t1 = run(note(&home, a), &done);
        auto t2 = run(note(&inbox, b), &done);
        auto t3 = run(home.block(demo::kCarolID), &done);
        auto t4 = run(inbox.rememberGroupRead(QStringLiteral("g1"), 7), &done);
        auto t5 = run(home.noteFriendRemoved(demo::kBobID), &done);
        QVERIFY(qz::test::waitUntil([&] { return done == 5; }, 20000));
        const Person me = QZ_AWAIT(home.myself());
        QStringList ids;
        for (const auto& d : me.devices) ids << d.id;
        // Which of the two notes is written last is not fixed, and the latest one leads the list,
        // so the IDs are sorted before they are compared.
        ids.sort();
        QCOMPARE(ids, (QStringList{"dev-a", "dev-b"}));
        QVERIFY(me.blocked.contains(demo::kCarolID));
        QVERIFY(me.dropped.contains(demo::kBobID));
        QCOMPARE(seqIn(me.reads, QStringLiteral("g1")), qint64(7));
    }
};

// The refusals are checked from the side of each role: Alice owns the groups, Bob is an admin or
// plain member, and Carol is a plain member or an outsider. The rules are the server's, so each
// call must really go out and come back refused.
class SocialGroupsTest : public QObject {
    Q_OBJECT
private slots:
    // The steps build on each other: Bob's role, the kick policy and Carol's membership at any
    // point come from the calls before it, so moving a step changes what the later ones expect.
    void lifeOfAGroup() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        SocialApi& carol = w.api(demo::kCarol);
        const GroupRoom g = QZ_AWAIT(alice.createGroup({demo::kBobID, demo::kCarolID}, "  Club  "));
        QCOMPARE(g.name, QString("Club"));
        QCOMPARE(g.ownerUserID, QString(demo::kAliceID));
        // The creator is not in the list of invited users but counts as a member: two invited and
        // the owner make three.
        QCOMPARE(g.memberCount, 3);
        QVERIFY(g.colorIndex >= 0 && g.colorIndex <= 6);
        QCOMPARE(g.memberPrivacy, QString("open"));
        QCOMPARE(g.kickPolicy, QString("owner"));
        const QString id = g.groupID;

        QZ_AWAIT(alice.setMemberRole(id, demo::kBobID, true));
        const auto members = QZ_AWAIT(carol.members(id));
        QCOMPARE(members.size(), 3);
        // The members are matched by user ID, so the order of the list does not matter. Role level
        // 60 is the admin that Bob has just become, and 20 is a plain member.
        for (const auto& m : members) {
            if (m.userID == demo::kAliceID) QCOMPARE(m.roleLabel(), L("群主"));
            if (m.userID == demo::kBobID) QCOMPARE(m.roleLevel, 60);
            if (m.userID == demo::kCarolID) QCOMPARE(m.roleLevel, 20);
        }

        // A plain member is refused every admin action.
        const QString refused = L("没有这个权限");
        QCOMPARE(failureOf(carol.muteMember(id, demo::kBobID)), refused);
        QCOMPARE(failureOf(carol.setMemberRole(id, demo::kCarolID, true)), refused);
        QCOMPARE(failureOf(carol.setGroupMuted(id, true)), refused);
        QCOMPARE(failureOf(carol.dismissGroup(id)), refused);
        SocialApi::GroupInfoSet rename;
        rename.name = QStringLiteral("Mine");
        QCOMPARE(failureOf(carol.setGroupInfo(id, rename)), refused);
        // An admin acts on members, not on the owner, and changes no roles.
        QCOMPARE(failureOf(bob.muteMember(id, demo::kAliceID)), refused);
        QCOMPARE(failureOf(bob.setMemberRole(id, demo::kCarolID, true)), refused);
        QZ_AWAIT(bob.muteMember(id, demo::kCarolID));
        auto mutedList = QZ_AWAIT(alice.members(id));
        for (const auto& m : mutedList)
            if (m.userID == demo::kCarolID) QVERIFY(m.isMuted());
        QZ_AWAIT(bob.unmuteMember(id, demo::kCarolID));
        for (const auto& m : QZ_AWAIT(alice.members(id)))
            if (m.userID == demo::kCarolID) QVERIFY(!m.isMuted());

        QZ_AWAIT(bob.setGroupMuted(id, true));
        // A muted group shows as status 3 in the list of a plain member too. The mute is lifted
        // right after, so it does not touch the later steps.
        QCOMPARE(QZ_AWAIT(carol.groups())[0].status, 3);
        QZ_AWAIT(bob.setGroupMuted(id, false));

        // Settings travel in the extras; the kick policy is enforced by the service.
        QCOMPARE(failureOf(bob.kickMember(id, demo::kCarolID)), refused);
        GroupRoom::Changes changes;
        changes.kickPolicy = QStringLiteral("admin");
        changes.memberPrivacy = QStringLiteral("hidden");
        changes.pins = QList<GroupPin>{{"m1", "hello", "Alice", 4}};
        // copyWith() replaces only the fields set in the changes. The name is not among them and
        // must still read Club when Carol loads the group.
        const GroupRoom changed = g.copyWith(changes);
        QZ_AWAIT(alice.saveGroupPrefs(changed));
        const GroupRoom back = QZ_AWAIT(carol.groups())[0];
        QCOMPARE(back.kickPolicy, QString("admin"));
        QVERIFY(back.hidesOtherMembers());
        QCOMPARE(back.pins, changed.pins);
        QCOMPARE(back.name, QString("Club"));
        // The wider policy lets admins remove members, but the owner stays out of their reach.
        QCOMPARE(failureOf(bob.kickMember(id, demo::kAliceID)), refused);
        QZ_AWAIT(bob.kickMember(id, demo::kCarolID));
        QVERIFY(QZ_AWAIT(carol.groups()).isEmpty());
        QCOMPARE(failureOf(carol.members(id)), L("还不在这个群里"));

        // Invitation, leaving and dismissal.
        QZ_AWAIT(bob.inviteToGroup(id, {demo::kCarolID}));
        // The kick left two members, and the invitation brings Carol back as the third. She can
        // list the members again, which she was refused while outside.
        QCOMPARE(QZ_AWAIT(carol.allMembers(id)).size(), 3);
        QZ_AWAIT(carol.quitGroup(id));
        // The owner cannot leave the group; ending it with dismissGroup() is the way out, and that
        // is refused to an admin.
        QCOMPARE(failureOf(alice.quitGroup(id)), refused);
        QCOMPARE(failureOf(bob.dismissGroup(id)), refused);
        QZ_AWAIT(alice.dismissGroup(id));
        QVERIFY(QZ_AWAIT(bob.groups()).isEmpty());
    }

    void invitationOffers() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& carol = w.api(demo::kCarol);
        const GroupRoom g = QZ_AWAIT(alice.createGroup({demo::kBobID}, "Two"));
        // Accepting fails as long as no offer exists. The same call with the same inviter succeeds
        // once Alice has made the offer, so the offer is what admits Carol, not the call.
        QCOMPARE(failureOf(carol.acceptGroupInvite(g.groupID, demo::kAliceID)), L("没有找到这条记录"));
        QZ_AWAIT(alice.offerGroupInvite(g.groupID, demo::kCarolID));
        QZ_AWAIT(carol.acceptGroupInvite(g.groupID, demo::kAliceID));
        QCOMPARE(QZ_AWAIT(carol.groups()).size(), 1);
    }

    void createGroupWithoutGroupInfo() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        // The answer is a success by its errCode but carries no group. The client must report that
        // as a failure instead of returning an empty room.
        w.srv()->setFault("/api/group/create_group", dev::Fault::status(200, R"({"errCode":0,"data":{}})"));
        QCOMPARE(failureOf(alice.createGroup({demo::kBobID}, "x")), L("服务器没有返回群信息"));
    }

    void customIDs() {
        SocialWorld w;
        SocialApi& alice = w.api(demo::kAlice);
        SocialApi& bob = w.api(demo::kBob);
        QCOMPARE(QZ_AWAIT(alice.setCustomID("  alice_x ")), QString("alice_x"));
        QCOMPARE(alice.customIds.value(demo::kAliceID), QString("alice_x"));
        // A lookup by custom ID also fills the cache the other way round, from user ID to custom
        // ID. The request count further down relies on this entry for Alice.
        QCOMPARE(QZ_AWAIT(bob.lookupID(" alice_x ")), QString(demo::kAliceID));
        QCOMPARE(bob.customIds.value(demo::kAliceID), QString("alice_x"));
        // A plain user ID is accepted as well and comes back unchanged.
        QCOMPARE(QZ_AWAIT(bob.lookupID(demo::kCarolID)), QString(demo::kCarolID));
        const auto found = QZ_AWAIT(bob.findUser("alice_x"));
        QVERIFY(found);
        QCOMPARE(found->publicID(), QString("alice_x"));

        // Cached IDs, also "has none", are not asked again unless fresh.
        const int asked = w.requestsTo("/svc/alias/of");
        // Three entries shrink to two, because the padded one is Alice again after trimming. Alice
        // is already cached from the lookup, so the one additional request is for Bob.
        const auto ids = QZ_AWAIT(bob.customIDsOf({demo::kAliceID, QString(" %1 ").arg(demo::kAliceID), demo::kBobID}));
        QCOMPARE(ids.size(), 2);
        QCOMPARE(w.requestsTo("/svc/alias/of"), asked + 1);
        // Bob has no custom ID, and that answer is cached too. If it were not, this call would ask
        // for him again.
        QZ_AWAIT(bob.customIDsOf({demo::kAliceID, demo::kBobID}));
        QCOMPARE(w.requestsTo("/svc/alias/of"), asked + 1);
        QVERIFY(QZ_AWAIT(bob.customIDsOf({" ", ""})).isEmpty());
        QCOMPARE(w.requestsTo("/svc/alias/of"), asked + 1);
        // The service down: empty texts, nothing cached.
        w.srv()->setFault("/svc/alias", dev::Fault::dropConnection());
        // A client of another account is used because Bob's already has Alice in its cache and
        // would answer without touching the broken service.
        SocialApi& fresh = w.api(demo::kCarol);
        QCOMPARE(QZ_AWAIT(fresh.customIDsOf({demo::kAliceID})).value(demo::kAliceID), QString());
        // The failed lookup must leave no entry behind. A cached empty text would mean "has no
        // custom ID" and would keep the client from asking again once the service is back.
        QVERIFY(fresh.customIds.isEmpty());
        QCOMPARE(failureOf(fresh.cardOwner("nope")).isEmpty(), false);
        // The faults are lifted so that the next failure is the server's own answer about the card
        // and not the dropped connection.
        w.srv()->clearFaults();
        QCOMPARE(failureOf(fresh.cardOwner("nope")), L("这张名片已失效"));
        // The blank entry is skipped and the repeated ID counts once, so three inputs give one
        // person.
        QCOMPARE(QZ_AWAIT(fresh.findUsers({" ", demo::kBobID, demo::kBobID})).size(), 1);
    }
};

// The classes carry Q_OBJECT inside a .cpp file, so the moc file is included at the end, after
// their definitions; without it their meta-object code would be missing at link time.
QZ_TEST(SocialTransportTest)
QZ_TEST(SocialFriendsTest)
QZ_TEST(SocialGroupsTest)
#include "social_api_test.moc"
