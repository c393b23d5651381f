// The channel client against the in-process backend over real sockets: the owner's and the
// subscribers' operations, paging, sync by versions, the server's refusals, and malformed replies.

#include <QTest>

#include <nlohmann/json.hpp>

#include "channel_fixture.h"
#include "qz_test.h"
#include "base/l10n.h"
#include "svc_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
// Reduces a page to its sequence numbers in the order received, so one comparison checks content,
// order and count together.
QList<qint64> seqsOf(const QList<ChannelPost>& posts) {
    QList<qint64> out;
    for (const auto& p : posts) out.append(p.seq);
    return out;
}
} // namespace

// Tests that talk to the backend build their own SocialWorld and open one ChannelApi per account
// on it, so the client variable decides who is calling. Some let the backend answer for real;
// others put a canned reply on a path with setFault to see how the client reads it.
class ChannelApiTest : public QObject {
    Q_OBJECT
private slots:
    void ownerPostsEditsPinsAndSubscribersReact() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        ChannelApi bob(w.session(demo::kBob));
        // The padding around the name has to be gone in the reply. The last argument makes the
        // channel public, which is what lets Bob join by its ID further down.
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("  Birds "), QStringLiteral(" about "), true));
        QVERIFY(isChannelID(ch.id));
        QCOMPARE(ch.name, QStringLiteral("Birds"));
        QVERIFY(ch.mine());
        QVERIFY(!ch.link().isEmpty());

        const ChannelPost first = QZ_AWAIT(alice.post(ch.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("hello")));
        // Numbering starts at 1 in a new channel, and the steps below address this post by that
        // number.
        QCOMPARE(first.seq, 1);
        QCOMPARE(first.text, QStringLiteral("hello"));
        // A retried send with the same client ID gets the same post back.
        QCOMPARE(QZ_AWAIT(alice.post(ch.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("hello"))).seq, 1);

        const ChannelPost edited = QZ_AWAIT(alice.edit(ch.id, 1, QStringLiteral("hello, birds")));
        QCOMPARE(edited.text, QStringLiteral("hello, birds"));
        QVERIFY(edited.edited > 0);

        // Bob joins by the share code he found in a link.
        const auto link = qzInviteLink(ch.link());
        // QVERIFY leaves the test function when it fails, so link is not dereferenced on the next
        // line while empty.
        QVERIFY(link);
        // With an empty ID the lookup goes by the code alone; requestBodies checks that the empty
        // ID is left out of the request.
        const ChannelInfo seen = QZ_AWAIT(bob.info(QString(), link->code));
        QCOMPARE(seen.id, ch.id);
        QVERIFY(!seen.joined());
        // join returns the channel as it now stands for the caller, so the new membership shows
        // without another lookup.
        QVERIFY(QZ_AWAIT(bob.join(ch.id)).joined());

        const ChannelPost reacted = QZ_AWAIT(bob.react(ch.id, 1, QStringLiteral("👍")));
        QCOMPARE(reacted.reactCount(QStringLiteral("👍")), 1);
        QCOMPARE(reacted.my, QStringLiteral("👍"));
        // A user holds one reaction per post, so the second replaces the first: 👍 goes from 1 to 0
        // and ❤ from 0 to 1.
        const ChannelPost changed = QZ_AWAIT(bob.react(ch.id, 1, QStringLiteral("❤")));
        QCOMPARE(changed.reactCount(QStringLiteral("👍")), 0);
        QCOMPARE(changed.reactCount(QStringLiteral("❤")), 1);

        // The pin is set after the edit, and its text has to be the edited wording rather than the
        // text first posted.
        const ChannelInfo pinned = QZ_AWAIT(alice.pin(ch.id, 1));
        QCOMPARE(pinned.pin, 1);
        QCOMPARE(pinned.pinText, QStringLiteral("hello, birds"));
        // Pinning 0 clears the pin; posts count from 1, so 0 cannot mean a post.
        QCOMPARE(QZ_AWAIT(alice.pin(ch.id, 0)).pin, 0);

        QList<qint64> seen1{1};
        // Post 99 does not exist. Asking about it must not fail the call, and its count reads as
        // 0.
        QList<qint64> ask{1, 99};
        const auto views = QZ_AWAIT(bob.views(ch.id, seen1, ask));
        QCOMPARE(views.value(1), 1);
        QCOMPARE(views.value(99), 0);

        // Post 5 was never made. The reply names just the posts that were deleted, so asking for 1
        // and 5 gives back 1.
        QCOMPARE(QZ_AWAIT(alice.deletePosts(ch.id, QList<qint64>{1, 5})), QList<qint64>{1});
        // A deleted post is missing from a page, whereas sync still reports it, marked gone, to
        // clients that may hold a copy.
        QVERIFY(QZ_AWAIT(alice.posts(ch.id)).posts.isEmpty());
    }

    void ownerOnlyOperationsAreRefusedForSubscribers() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        ChannelApi bob(w.session(demo::kBob));
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("Birds"), QString(), true));
        // Bob's edit and pin below need a real post 1; otherwise they could be refused merely
        // because the post is missing.
        QZ_AWAIT(alice.post(ch.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("x")));
        // Bob joins first, so the refusals that follow come from his role and not from being
        // outside the channel.
        QZ_AWAIT(bob.join(ch.id));
        QVERIFY(!failureOf(bob.post(ch.id, QStringLiteral("c2"), QStringLiteral("text"), QStringLiteral("y"))).isEmpty());
        QVERIFY(!failureOf(bob.edit(ch.id, 1, QStringLiteral("mine now"))).isEmpty());
        QVERIFY(!failureOf(bob.pin(ch.id, 1)).isEmpty());
        QVERIFY(!failureOf(bob.subscribers(ch.id, 1)).isEmpty());
        QVERIFY(!failureOf(bob.remove(ch.id, w.session(demo::kAlice).userID)).isEmpty());
        QVERIFY(!failureOf(bob.dismiss(ch.id)).isEmpty());
        // The post still reads "x" and the channel still answers, so the refused edit and
        // dismissal had no effect.
        QCOMPARE(QZ_AWAIT(bob.posts(ch.id)).posts.first().text, QStringLiteral("x"));

        // A private channel is neither readable nor joinable without an invitation.
        const ChannelInfo priv = QZ_AWAIT(alice.create(QStringLiteral("Secret"), QString(), false));
        ChannelApi carol(w.session(demo::kCarol));
        QVERIFY(!failureOf(carol.join(priv.id)).isEmpty());
        QVERIFY(!failureOf(carol.posts(priv.id)).isEmpty());
        // Someone who has not joined a public channel can still look it up by ID and gets its
        // share code with it.
        QVERIFY(QZ_AWAIT(carol.info(ch.id)).invite == ch.invite);
        // Two channels exist by now, but Bob's sync lists just the one he joined.
        QVERIFY(QZ_AWAIT(bob.sync({})).channels.size() == 1);
    }

    void removedSubscribersComeBackOnlyWhenLetBack() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        ChannelApi bob(w.session(demo::kBob));
        const QString bobID = w.session(demo::kBob).userID;
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("Birds"), QString(), true));
        QZ_AWAIT(bob.join(ch.id));
        const SubscriberPage page = QZ_AWAIT(alice.subscribers(ch.id, 1));
        // The owner is not counted among the subscribers: with Bob alone joined, the total is 1.
        QCOMPARE(page.total, 1);
        QCOMPARE(page.people.first().userID, bobID);
        QVERIFY(!page.people.first().nickname.isEmpty());

        QZ_AWAIT(alice.remove(ch.id, bobID));
        QCOMPARE(QZ_AWAIT(alice.removed(ch.id)).first().userID, bobID);
        // Removal also bars a return, even though the channel is public and anyone else could join
        // by ID.
        QVERIFY(!failureOf(bob.join(ch.id)).isEmpty());
        // This lifts the bar and takes Bob off the removed list; he then joins again with a call
        // of his own.
        QZ_AWAIT(alice.letBack(ch.id, bobID));
        QVERIFY(QZ_AWAIT(alice.removed(ch.id)).isEmpty());
        QVERIFY(QZ_AWAIT(bob.join(ch.id)).joined());
    }

    void pagesBackAndAround() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("Log"), QString(), false));
        // With pages of 20, 45 posts make three: 26 to 45, 6 to 25 and 1 to 5. The client IDs must
        // differ, because a repeated one would return the earlier post instead of adding a new
        // one.
        for (int i = 1; i <= 45; ++i)
            QZ_AWAIT(alice.post(ch.id, QStringLiteral("c%1").arg(i), QStringLiteral("text"), QString::number(i)));
        const ChannelPage newest = QZ_AWAIT(alice.posts(ch.id));
        QCOMPARE(newest.posts.size(), 20);
        QCOMPARE(newest.posts.last().seq, 45);
        // The bound is exclusive: passing 26, the first number of the newest page, gives a page
        // that ends at 25, so pages neither overlap nor skip a post.
        const ChannelPage older = QZ_AWAIT(alice.posts(ch.id, newest.posts.first().seq));
        QCOMPARE(older.posts.last().seq, newest.posts.first().seq - 1);
        const ChannelPage oldest = QZ_AWAIT(alice.posts(ch.id, older.posts.first().seq));
        QCOMPARE(seqsOf(oldest.posts).first(), 1);
        QCOMPARE(oldest.posts.size(), 5);
        const ChannelPage near = QZ_AWAIT(alice.around(ch.id, 30));
        QVERIFY(seqsOf(near.posts).contains(30));
        // Post 30 must have neighbours on both sides, so a page that merely starts or ends at it
        // would not do.
        QVERIFY(near.posts.first().seq < 30 && near.posts.last().seq > 30);

        // The request bodies: "before" only when above 0.
        QZ_AWAIT(alice.posts(ch.id, 0));
        QVERIFY(!lastBody(w.srv(), "/svc/channel/posts").contains("before"));
        // 120 lies beyond the 45 posts made, which does not matter, since just the request body is
        // looked at.
        QZ_AWAIT(alice.posts(ch.id, 120));
        QCOMPARE(lastBody(w.srv(), "/svc/channel/posts")["before"].get<int>(), 120);
    }

    void syncSendsChangesResetsAndGone() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        ChannelApi bob(w.session(demo::kBob));
        const ChannelInfo a = QZ_AWAIT(alice.create(QStringLiteral("A"), QString(), true));
        // B stays without posts, so each sync can be checked on a busy channel and an empty one
        // together.
        const ChannelInfo b = QZ_AWAIT(alice.create(QStringLiteral("B"), QString(), true));
        QZ_AWAIT(alice.post(a.id, QStringLiteral("1"), QStringLiteral("text"), QStringLiteral("one")));
        QZ_AWAIT(alice.post(a.id, QStringLiteral("2"), QStringLiteral("text"), QStringLiteral("two")));
        QZ_AWAIT(bob.join(a.id));
        QZ_AWAIT(bob.join(b.id));

        ChannelSync first = QZ_AWAIT(bob.sync({}));
        QCOMPARE(first.channels.size(), 2);
        // These are the versions a client would remember between syncs. They are left as they are
        // for the rest of the test, so later syncs are measured from this same point.
        QMap<QString, qint64> vers;
        for (const auto& c : first.channels) vers.insert(c.id, c.ver);
        // Both posts in A were made before Bob joined, and they still count as unread for him.
        for (const auto& c : first.channels) QCOMPARE(c.unread, c.id == a.id ? 2 : 0);

        // Nothing changed: no posts.
        ChannelSync same = QZ_AWAIT(bob.sync(vers));
        QVERIFY(same.posts.isEmpty() && same.resets.isEmpty() && same.gone.isEmpty());

        // An edit and a deletion arrive as changes relative to Bob's version.
        QZ_AWAIT(alice.edit(a.id, 1, QStringLiteral("ONE")));
        QZ_AWAIT(alice.deletePosts(a.id, QList<qint64>{2}));
        ChannelSync changes = QZ_AWAIT(bob.sync(vers));
        QVERIFY(!changes.resets.contains(a.id));
        const auto posts = changes.posts.value(a.id);
        // The deleted post keeps its place in the changes, marked gone, so a client learns which
        // cached post to drop.
        QCOMPARE(seqsOf(posts), (QList<qint64>{1, 2}));
        QCOMPARE(posts[0].text, QStringLiteral("ONE"));
        QVERIFY(posts[1].gone);

        // A version the server cannot diff from any more, or one ahead of it: a reset with the newest page.
        w.server().db().exec("UPDATE svc_channels SET base_ver = ver WHERE id = ?", {a.id});
        // With base_ver raised to the current version, the older version Bob sends can no longer
        // be used for a diff.
        ChannelSync reset = QZ_AWAIT(bob.sync(vers));
        QVERIFY(reset.resets.contains(a.id));
        // A reset carries the page as it stands now, so deleted post 2 is simply absent and not
        // listed as gone. A client has to replace what it holds instead of merging.
        QCOMPARE(seqsOf(reset.posts.value(a.id)), QList<qint64>{1});
        QMap<QString, qint64> ahead{{b.id, 999}};
        QVERIFY(QZ_AWAIT(bob.sync(ahead)).resets.contains(b.id));

        // Deleted and unknown channels are gone; one left (or removed from) is just no longer listed.
        QZ_AWAIT(bob.leave(b.id));
        QMap<QString, qint64> all = vers;
        // This ID has the valid form but belongs to no channel. The map also still names B, which
        // Bob has just left, so both cases go out in one request.
        all.insert(QStringLiteral("ch-000000000000"), 1);
        ChannelSync gone = QZ_AWAIT(bob.sync(all));
        QCOMPARE(gone.channels.size(), 1);
        QVERIFY(!gone.gone.contains(b.id));
        QVERIFY(gone.gone.contains(QStringLiteral("ch-000000000000")));
        QZ_AWAIT(alice.dismiss(a.id));
        ChannelSync none = QZ_AWAIT(bob.sync(vers));
        QVERIFY(none.channels.isEmpty());
        // vers still names B as well, yet just the dismissed channel is reported gone.
        QCOMPARE(none.gone, QStringList{a.id});
    }

    // Without its channel list a reply says nothing about membership; reading it as "no channels"
    // would make callers forget every cached channel.
    void syncWithoutChannelListFails() {
        SocialWorld w;
        ChannelApi bob(w.session(demo::kBob));
        // This reply has a readable gone list but no channels, and the whole sync must fail rather
        // than apply the part it has.
        w.srv()->setFault("/svc/channel/sync", dev::Fault::status(200, R"({"errCode":0,"data":{"gone":["ch-00000000abcd"]}})"));
        QVERIFY(!failureOf(bob.sync({})).isEmpty());
        // A list of the wrong type is treated like a missing one.
        w.srv()->setFault("/svc/channel/sync", dev::Fault::status(200, R"({"errCode":0,"data":{"channels":"x"}})"));
        QVERIFY(!failureOf(bob.sync({})).isEmpty());
        w.srv()->setFault("/svc/channel/sync",
                          dev::Fault::status(200, R"({"errCode":0,"data":{"channels":[1,{"id":"ch-00000000abcd","subs":"x"}],
                              "posts":{"ch-00000000abcd":"nope","ch-00000000abce":[{"seq":"3"},7]},"gone":[5]}})"));
        // Once the list itself is there, bad entries are dealt with one by one: the bare 1 and 7
        // are dropped, subs "x" becomes 0, "nope" gives no posts, seq "3" becomes 3 and the gone
        // entry 5 becomes "5".
        const ChannelSync s = QZ_AWAIT(bob.sync({}));
        QCOMPARE(s.channels.size(), 1);
        QCOMPARE(s.channels.first().subs, 0);
        QVERIFY(s.posts.value(QStringLiteral("ch-00000000abcd")).isEmpty());
        QCOMPARE(s.posts.value(QStringLiteral("ch-00000000abce")).first().seq, 3);
        QVERIFY(s.resets.isEmpty());
        QCOMPARE(s.gone, QStringList{QStringLiteral("5")});
    }

    void malformedRepliesGiveDefaults() {
        SocialWorld w;
        ChannelApi bob(w.session(demo::kBob));
        const QString id = QStringLiteral("ch-00000000abcd");
        w.srv()->setFault("/svc/channel/views",
                          dev::Fault::status(200, R"({"errCode":"0","data":{"views":{"12":5,"x":3,"13":"7","14":"many"}}})"));
        // The errCode here is the text "0", and it still counts as success.
        const auto views = QZ_AWAIT(bob.views(id));
        QCOMPARE(views.value(12), 5);
        QCOMPARE(views.value(13), 7);
        QCOMPARE(views.value(14), 0);
        // The key "x" is no number and is dropped, while 14 stays in with 0 for its unreadable
        // value, which leaves 12, 13 and 14.
        QCOMPARE(views.size(), 3);
        w.srv()->setFault("/svc/channel/posts", dev::Fault::status(200, R"({"errCode":0,"data":{"posts":[3,"x",{"seq":2.7}]}})"));
        // Entries that are not objects are skipped, and 2.7 is cut to 2, not rounded to 3.
        QCOMPARE(seqsOf(QZ_AWAIT(bob.posts(id)).posts), QList<qint64>{2});
        w.srv()->setFault("/svc/channel/info", dev::Fault::status(200, R"({"errCode":0,"data":[1]})"));
        // A reply with no usable data does not fail the lookup; the empty ID is what tells a
        // caller that nothing was found.
        QVERIFY(QZ_AWAIT(bob.info(id)).id.isEmpty());
        w.srv()->setFault("/svc/channel/delete", dev::Fault::status(200, R"({"errCode":0,"data":{"seqs":[1,"2","z"]}})"));
        // An unreadable entry becomes 0 here instead of being dropped, so the list keeps its three
        // places.
        QCOMPARE(QZ_AWAIT(bob.deletePosts(id, {})), (QList<qint64>{1, 2, 0}));
        w.srv()->setFault("/svc/channel/subscribers",
                          dev::Fault::status(200, R"({"errCode":0,"data":{"people":[{"userID":7,"at":"x"},"y"],"total":"3"}})"));
        const SubscriberPage page = QZ_AWAIT(bob.subscribers(id, 1));
        // The total comes from its own field and may differ from the number of people read, here 3
        // against 1.
        QCOMPARE(page.total, 3);
        QCOMPARE(page.people.size(), 1);
        QCOMPARE(page.people.first().userID, QStringLiteral("7"));
        QCOMPARE(page.people.first().at, 0);
    }

    void failuresBecomeTexts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("expected");
        QTest::newRow("not json, 502") << QByteArray("<html>bad gateway</html>") << 502
                                       << L(QStringLiteral("服务器返回了无法解析的内容（HTTP %s）"), QStringLiteral("502"));
        QTest::newRow("code, empty message") << QByteArray(R"({"errCode":1001,"errMsg":""})") << 200 << L(QStringLiteral("请求失败"));
        // A reply without errCode is a failure even with HTTP status 200; a missing code is not
        // taken for 0.
        QTest::newRow("no errCode") << QByteArray(R"({"data":{}})") << 200 << L(QStringLiteral("请求失败"));
        // The server's own message goes through L() too, so the expected text follows the current
        // language.
        QTest::newRow("service text") << QByteArray(R"({"errCode":1001,"errMsg":"你创建的频道已经太多了"})") << 200
                                      << L(QStringLiteral("你创建的频道已经太多了"));
    }
    void failuresBecomeTexts() {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        SocialWorld w;
        ChannelApi bob(w.session(demo::kBob));
        // The fault is set on the common start of the channel paths, so it also catches the create
        // call below.
        w.srv()->setFault("/svc/channel/", dev::Fault::status(status, body));
        QTEST(failureOf(bob.create(QStringLiteral("x"), QString(), true)), "expected");
    }

    void unreachableIsAConnectionError() {
        SocialWorld w;
        ChannelApi bob(w.session(demo::kBob));
        w.srv()->setFault("/svc/channel/", dev::Fault::dropConnection());
        QCOMPARE(failureOf(bob.leave(QStringLiteral("ch-00000000abcd"))), L(QStringLiteral("网络异常，请检查")));
    }

    void requestBodies() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        // A blank name goes out empty; the server refuses it.
        QVERIFY(!failureOf(alice.create(QStringLiteral("   "), QStringLiteral(" a "), true)).isEmpty());
        // The refused request is in the log, which shows that the client sent the empty name
        // instead of stopping it itself.
        const Json created = lastBody(w.srv(), "/svc/channel/create");
        QCOMPARE(QString::fromStdString(created["name"].get<std::string>()), QString());
        QCOMPARE(QString::fromStdString(created["about"].get<std::string>()), QStringLiteral("a"));
        // Just the request body matters here, so the outcome of the lookup is ignored.
        failureOf(alice.info(QString(), QStringLiteral("abcdefghij")));
        const Json info = lastBody(w.srv(), "/svc/channel/info");
        QVERIFY(info.contains("invite") && !info.contains("channelID"));
        QVERIFY(lastBody(w.srv(), "/svc/channel/info").size() == 1);
        const QString id = QStringLiteral("ch-00000000abcd");

        // postBody is static, so the bodies can be checked without sending anything. Empty media
        // adds neither the media nor the album key.
        const Json text = ChannelApi::postBody(id, QStringLiteral("c"), QStringLiteral("text"), QStringLiteral("t"), {});
        QVERIFY(!text.contains("media") && !text.contains("album"));
        PostMedia m;
        m.url = QStringLiteral("u");
        m.albumID = QStringLiteral("a");
        // One picture is no album: with a count of 1 the album key is left out although an album
        // ID is set, and with 3 it appears.
        m.albumCount = 1;
        const Json single = ChannelApi::postBody(id, QStringLiteral("c"), QStringLiteral("image"), QString(), m);
        QVERIFY(single.contains("media") && !single.contains("album"));
        // Comparing the dumped text fixes the order of the keys as well as their values, and shows
        // that unset fields are sent as empty text or 0.
        QCOMPARE(single["media"].dump(), std::string(R"({"url":"u","name":"","size":0,"secs":0,"w":0,"h":0})"));
        m.albumCount = 3;
        m.albumIndex = 2;
        const Json album = ChannelApi::postBody(id, QStringLiteral("c"), QStringLiteral("image"), QString(), m);
        QCOMPARE(album["album"].dump(), std::string(R"({"id":"a","idx":2,"cnt":3})"));
    }
};

QZ_TEST(ChannelApiTest)
#include "channel_api_test.moc"
