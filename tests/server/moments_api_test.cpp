// The moments client against the loopback moments service: addresses, the reply envelope, time
// limits, and what the service lets each person see and do.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "clock.h"
#include "moments_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

// Collects the texts, not the service's ids, in page order, so that one comparison checks content,
// count and order together.
QStringList ids(const QList<Moment>& posts) {
    QStringList out;
    for (const Moment& m : posts) out << m.text;
    return out;
}

} // namespace

// Calls getUrl and unwrap as static functions, with no service running. The pinned origin lets
// whole addresses be compared as fixed strings.
class MomentsClientTest : public QObject {
    Q_OBJECT
    std::unique_ptr<OriginScope> origin_;

private slots:
    // QtTest runs init and cleanup around each test function and each data row, so every row gets
    // its own origin scope and leaves none behind.
    void init() { origin_ = std::make_unique<OriginScope>(QStringLiteral("http://127.0.0.1:9")); }
    void cleanup() { origin_.reset(); }

    void addresses() {
        // An empty value drops the parameter altogether, and the "?" with it, so a first page is
        // asked for without any cursor.
        QCOMPARE(MomentsApi::getUrl("/feed", {{"cursor", ""}}).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:9/moments/feed"));
        // Left bare, the & inside the value would end the cursor at "a" and start a second
        // parameter named b.
        QCOMPARE(MomentsApi::getUrl("/feed", {{"cursor", "a&b"}}).toString(QUrl::FullyEncoded),
                 QStringLiteral("http://127.0.0.1:9/moments/feed?cursor=a%26b"));
        // An address sent as a value has its own ":", "/", "?" and "=" encoded, and its space
        // becomes %20 rather than "+".
        QCOMPARE(MomentsApi::getUrl("/link", {{"url", "https://x.test/?a=1 b"}}).query(QUrl::FullyEncoded),
                 QStringLiteral("url=https%3A%2F%2Fx.test%2F%3Fa%3D1%20b"));
        // segment() must turn the slash into %2F, or "a/b c" would become two path steps. Seeing
        // %2F and not %252F here also shows that building the URL does not encode it a second
        // time.
        const QUrl user = Endpoints::moments("/user/" + MomentsApi::segment("a/b c"));
        QCOMPARE(user.toString(QUrl::FullyEncoded), QStringLiteral("http://127.0.0.1:9/moments/user/a%2Fb%20c"));
    }

    void envelope_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("error");   // "" when the reply succeeds
        const QString unreadable = L("朋友圈暂时打不开，请稍后再试");
        // The code may arrive as text, and null data must still come out of unwrap as an object,
        // which envelope() checks.
        QTest::newRow("text zero, null data") << QByteArray(R"({"errCode":"0","data":null})") << "";
        // A list under data is no failure, yet the caller still gets an object and not the list.
        QTest::newRow("zero, list data") << QByteArray(R"({"errCode":0,"data":[1]})") << "";
        // A code other than zero fails even without an errMsg; with no name to look up, the
        // general wording is used.
        QTest::newRow("code without name") << QByteArray(R"({"errCode":1001})") << unreadable;
        QTest::newRow("no code") << QByteArray(R"({"data":{"id":"1"}})") << unreadable;
        // The wording follows the name in errMsg. The code only decides whether the reply failed,
        // here from the text "1".
        QTest::newRow("code text one") << QByteArray(R"({"errCode":"1","errMsg":"QzMomentGone"})") << L("这条朋友圈已经看不到了");
        QTest::newRow("busy") << QByteArray(R"({"errCode":1002,"errMsg":"QzMomentBusy"})") << L("操作太频繁，请稍后再试");
        // A boolean is not taken for a number: under a loose conversion false would become 0 and
        // pass as success.
        QTest::newRow("true is no zero") << QByteArray(R"({"errCode":false})") << unreadable;
        QTest::newRow("not json") << QByteArray("<html>502</html>") << unreadable;
        QTest::newRow("empty") << QByteArray() << unreadable;
        // The byte C3 opens a two-byte UTF-8 sequence, but a quote follows it, so the body cannot
        // be read although its errCode is 0.
        QTest::newRow("broken utf-8") << QByteArray("{\"errCode\":0,\"data\":{\"id\":\"\xC3\"}}") << unreadable;
        // This parses as JSON but is no object, so there is no errCode to look up, and the 0
        // inside must not count as one.
        QTest::newRow("json list") << QByteArray("[0]") << unreadable;
    }
    void envelope() {
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        // Stays empty when unwrap does not throw, which is what the rows with an empty error
        // compare against.
        QString got;
        try {
            const Json data = MomentsApi::unwrap(body);
            QVERIFY(data.is_object());
        } catch (const ChatApiException& e) {
            got = e.message();
        }
        QCOMPARE(got, error);
    }
};

// Runs real requests against a service of its own in each test, with faults set by path to shape
// the answers.
class MomentsTransportTest : public QObject {
    Q_OBJECT
private slots:
    void headersAndQuery() {
        MomentsWorld w;
        // The session is kept in a variable because its token is compared with the header the
        // service received.
        const Session session = w.session(dev::demo::kAlice);
        MomentsApi alice(session);
        QZ_AWAIT(alice.feed());
        // The service refuses a cursor it never gave out; the query still arrived whole.
        QCOMPARE(failureOf(alice.feed(QStringLiteral("a&b"))), L("内容不符合要求"));
        // The log holds both requests in the order sent, the refused one included, so log[0] is
        // the plain read and log[1] the one with a cursor.
        const auto log = w.srv()->requestsTo("/moments/feed");
        QCOMPARE(log.size(), 2);
        QVERIFY(log[0].query.isEmpty());
        QCOMPARE(log[1].query.queryItemValue("cursor", QUrl::FullyDecoded), QStringLiteral("a&b"));
        QCOMPARE(log[0].headers.value("token"), session.token.toUtf8());
        QCOMPARE(log[0].headers.value("content-type"), QByteArray("application/json"));
        // toLongLong gives 0 for a missing or non-numeric header, so this check covers presence
        // and format too.
        QVERIFY(log[0].headers.value("operationid").toLongLong() > 0);
    }

    // Only the envelope decides: a 500 whose body says errCode 0 is a success. Each fault is used
    // up by one request, so it cannot leak into the next step.
    void statusIsNotExamined() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice);
        w.srv()->setFault("/moments/post/x", dev::Fault::status(500, R"({"errCode":0,"data":{"id":"x","text":"t"}})").oneShot());
        QCOMPARE(QZ_AWAIT(alice.post("x")).text, QStringLiteral("t"));
        // Deleting a comment answers with an optional post: an empty data object gives none, while
        // data with an id, as in the next step, gives the post.
        w.srv()->setFault("/moments/comment/", dev::Fault::status(200, R"({"errCode":0,"data":{}})").oneShot());
        QVERIFY(!QZ_AWAIT(alice.deleteComment("c1")));
        w.srv()->setFault("/moments/comment/", dev::Fault::status(200, R"({"errCode":0,"data":{"id":"m1"}})").oneShot());
        QCOMPARE(QZ_AWAIT(alice.deleteComment("c1"))->id, QStringLiteral("m1"));
        w.srv()->setFault("/moments/badge", dev::Fault::malformedBody().oneShot());
        QCOMPARE(failureOf(alice.badge()), L("朋友圈暂时打不开，请稍后再试"));
    }

    // The session that made the client can end while a read is out: its answer, a refusal here,
    // fails the read without reading anything of the gone client.
    void answerOutlivingItsClient() {
        MomentsWorld w;
        auto alice = std::make_unique<MomentsApi>(w.session(dev::demo::kAlice));
        // The delay leaves time to destroy the client between the arrival of the request and its
        // answer.
        dev::Fault slowRefusal = dev::Fault::error(1004, QStringLiteral("refused"));
        slowRefusal.delayMs = 300;
        w.srv()->setFault("/moments/badge", slowRefusal);
        // A QCoro task starts running when it is called, so the request goes out here although the
        // task is awaited only at the end.
        QCoro::Task<MomentBadge> badge = alice->badge();
        // Without this wait the client could be destroyed before its request had left, and the
        // test would not cover an answer that comes late.
        QVERIFY(waitUntil([&] { return w.srv()->requestsTo("/moments/badge").size() == 1; }));
        alice.reset();
        // The task owns its own state and is moved into failureOf after the client is gone. Any
        // failure text will do; an empty one would mean the read had succeeded.
        QVERIFY(!failureOf(std::move(badge)).isEmpty());
    }

    void timeLimits_data() {
        QTest::addColumn<bool>("create");
        QTest::addColumn<int>("limitMs");
        QTest::newRow("feed") << false << 15000;
        QTest::newRow("create") << true << 30000;
    }
    // Checks each limit to the millisecond on a fake clock. For the feed row the call must still
    // be waiting at 14999 ms and be over at 15000 ms.
    void timeLimits() {
        QFETCH(bool, create);
        QFETCH(int, limitMs);
        MomentsWorld w;
        FakeClock clock;
        MomentsApi alice = w.moments(dev::demo::kAlice);
        // Two minutes is far beyond both limits, so it is the client's own limit and not an answer
        // that ends the call.
        w.srv()->setFault("/moments/", dev::Fault::delay(120000));
        QString text;
        bool done = false;
        // The pointers are passed as parameters because a coroutine copies those into its frame,
        // while captures would stay in the lambda object. What they point to must outlive the
        // task, so the task is declared after all of them.
        auto run = [](MomentsApi* api, bool create, QString* out, bool* flag) -> QCoro::Task<void> {
            try {
                const Json body = MomentsWorld::body("hi");
                if (create)
                    co_await api->create(body);
                else
                    co_await api->feed();
            } catch (const ChatApiException& e) {
                *out = e.message();
            }
            *flag = true;
        };
        auto task = run(&alice, create, &text, &done);
        // The clock may move only once the request has reached the service; moved earlier, the
        // time could pass before the call was under way.
        QVERIFY(waitUntil([&] { return w.srv()->requestLog().size() == 1; }));
        clock.advance(limitMs - 1);
        // Waits 100 ms for something that must not happen, which gives an early timeout the chance
        // to show itself.
        QVERIFY(!waitUntil([&] { return done; }, 100));
        clock.advance(1);
        QVERIFY(waitUntil([&] { return done; }));
        QCOMPARE(text, L("请求超时，请稍后再试"));
    }
};

// Puts several people's clients on one service and checks what each may see and do. Bob, dave and
// erin are alice's friends; carol is a stranger to her.
class MomentsServiceTest : public QObject {
    Q_OBJECT
private slots:
    // Who sees each audience: feed, the author's page, the post itself and her thumbnails agree.
    void audiences_data() {
        QTest::addColumn<QString>("visibility");
        QTest::addColumn<bool>("byBob");   // bob named directly in the list
        QTest::addColumn<bool>("byTag");   // the tag "close" (dave) in the list
        QTest::addColumn<QStringList>("seers");
        // Carol counts as a seer although she is a stranger: she finds the post on alice's page,
        // not in her own feed.
        QTest::newRow("public") << "public" << false << false << QStringList{"bob", "dave", "erin", "carol"};
        QTest::newRow("private") << "private" << false << false << QStringList{};
        // Bob gets in by name and dave through the tag. Erin is a friend but is on neither list,
        // so she sees nothing.
        QTest::newRow("include bob and tag") << "include" << true << true << QStringList{"bob", "dave"};
        QTest::newRow("include tag") << "include" << false << true << QStringList{"dave"};
        // Carol is not named in the list, yet she does not see the post either: a post with a
        // narrowed audience is for friends at most.
        QTest::newRow("exclude erin") << "exclude" << false << false << QStringList{"bob", "dave"};
    }
    void audiences() {
        QFETCH(QString, visibility);
        QFETCH(bool, byBob);
        QFETCH(bool, byTag);
        QFETCH(QStringList, seers);
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice);
        // The answer is the list of alice's tags, here just this one. Its id is what the rows with
        // byTag put into the post.
        const auto tags = QZ_AWAIT(alice.saveTag({}, {w.id(MomentsWorld::kDave), w.id(dev::demo::kCarol)}, QStringLiteral("close")));
        QCOMPARE(tags.size(), 1);
        QCOMPARE(tags[0].members.size(), 1);   // carol is no friend: left out of the tag
        QStringList users;
        if (byBob) users << w.id(dev::demo::kBob);
        // The same users field lets people in under "include" and keeps them out under "exclude",
        // so erin's id here shuts her out.
        if (visibility == "exclude") users << w.id(MomentsWorld::kErin);
        // The picture has to exist in the store, or the post would be refused. Its address is also
        // the thumbnail expected below.
        const QString img = w.stored("a/1.jpg");
        Json body = MomentsWorld::body("post", visibility, users, byTag ? QStringList{tags[0].id} : QStringList{});
        body["images"] = Json::array({Json{{"url", img.toStdString()}, {"w", 4}, {"h", 3}}});
        const Moment mine = QZ_AWAIT(alice.create(body));
        QVERIFY(mine.mine && mine.canInteract);
        QCOMPARE(QZ_AWAIT(alice.feed()).items.size(), 1);

        const QList<std::pair<QString, const char*>> people{
            {"bob", dev::demo::kBob}, {"dave", MomentsWorld::kDave}, {"erin", MomentsWorld::kErin}, {"carol", dev::demo::kCarol}};
        // Each viewer goes through the same four reads, which must agree. For carol and the public
        // post that means none in the feed, one on the page, one thumbnail, and a post that opens
        // but cannot be liked or commented on.
        for (const auto& [name, email] : people) {
            MomentsApi viewer = w.moments(email);
            const bool sees = seers.contains(name);
            const bool friendOf = name != "carol";
            QCOMPARE(QZ_AWAIT(viewer.feed()).items.size(), friendOf && sees ? 1 : 0);
            const MomentPage page = QZ_AWAIT(viewer.user(w.id(dev::demo::kAlice)));
            QCOMPARE(page.items.size(), sees ? 1 : 0);
            // The limited mark depends on friendship alone, not on whether this post can be seen.
            QCOMPARE(page.profile.limited, !friendOf);
            QCOMPARE(QZ_AWAIT(viewer.thumbs(w.id(dev::demo::kAlice))), sees ? QStringList{img} : QStringList{});
            if (sees) {
                const Moment seen = QZ_AWAIT(viewer.post(mine.id));
                QCOMPARE(seen.canInteract, friendOf);
                QVERIFY(seen.users.isEmpty() && seen.tags.isEmpty());   // the audience stays the author's
            } else {
                // A hidden post is refused in the same words as a deleted one, so the answer does
                // not tell the viewer which it is.
                QCOMPARE(failureOf(viewer.post(mine.id)), L("这条朋友圈已经看不到了"));
            }
        }
    }

    // The author's settings and the viewer's: strangers off, a range, a block, a mute.
    void authorSettings() {
        MomentsWorld w;
        FakeClock clock(Clock::now());
        MomentsApi alice = w.moments(dev::demo::kAlice), bob = w.moments(dev::demo::kBob), carol = w.moments(dev::demo::kCarol);
        QZ_AWAIT(alice.create(MomentsWorld::body("old")));
        // Four days put "old" outside a three-day range while "new", made after the step, stays
        // inside it.
        clock.advance(4LL * 24 * 3600 * 1000);
        QZ_AWAIT(alice.create(MomentsWorld::body("new")));
        QCOMPARE(ids(QZ_AWAIT(bob.feed()).items), (QStringList{"new", "old"}));

        // A change sends only the fields it touches and gets the resulting settings back.
        QCOMPARE(QZ_AWAIT(alice.setPrefs({{"range", "3d"}})).range, QStringLiteral("3d"));
        QCOMPARE(ids(QZ_AWAIT(bob.feed()).items), QStringList{"new"});
        QCOMPARE(ids(QZ_AWAIT(alice.feed()).items), (QStringList{"new", "old"}));   // never hidden from herself

        // The range holds for strangers as well ("applies to everyone").
        QCOMPARE(ids(QZ_AWAIT(carol.user(w.id(dev::demo::kAlice))).items), QStringList{"new"});
        // Her page lists "new" at this point, but both posts are text only and give no thumbnail.
        QCOMPARE(QZ_AWAIT(carol.thumbs(w.id(dev::demo::kAlice))).size(), 0);
        // Feeds run newest first, so last() is "old". The range must also hold when a post is
        // fetched directly by its id.
        QCOMPARE(failureOf(carol.post(QZ_AWAIT(alice.feed()).items.last().id)), L("这条朋友圈已经看不到了"));
        QVERIFY(!QZ_AWAIT(alice.setPrefs({{"strangers", false}})).strangers);
        QVERIFY(QZ_AWAIT(carol.user(w.id(dev::demo::kAlice))).items.isEmpty());
        QVERIFY(QZ_AWAIT(carol.thumbs(w.id(dev::demo::kAlice))).isEmpty());

        // blockAdd and blockDel change one person at a time, so the list need not be sent whole.
        const MomentPrefs blocked = QZ_AWAIT(alice.setPrefs({{"blockAdd", w.id(dev::demo::kBob).toStdString()}}));
        QVERIFY(blocked.blocks(w.id(dev::demo::kBob)));
        QVERIFY(QZ_AWAIT(bob.feed()).items.isEmpty());
        QVERIFY(QZ_AWAIT(bob.user(w.id(dev::demo::kAlice))).items.isEmpty());
        QZ_AWAIT(alice.setPrefs({{"blockDel", w.id(dev::demo::kBob).toStdString()}}));
        // One post and not two: the three-day range set earlier still holds, so the later changes
        // left it alone.
        QCOMPARE(QZ_AWAIT(bob.feed()).items.size(), 1);

        // A mute is the viewer's own setting and is narrower than a block. It empties his feed and
        // the badge's post count, but her page stays open to him.
        QVERIFY(QZ_AWAIT(bob.setPrefs({{"muteAdd", w.id(dev::demo::kAlice).toStdString()}})).mutes(w.id(dev::demo::kAlice)));
        QVERIFY(QZ_AWAIT(bob.feed()).items.isEmpty());
        QCOMPARE(QZ_AWAIT(bob.user(w.id(dev::demo::kAlice))).items.size(), 1);   // her own page still shows her
        QCOMPARE(QZ_AWAIT(bob.badge()).posts, 0);
        QCOMPARE(failureOf(bob.setPrefs({{"range", "2y"}})), L("内容不符合要求"));
    }

    // A friend on her chat blacklist sees nothing and can do nothing, as with her moments block.
    void chatBlacklist() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice), bob = w.moments(dev::demo::kBob);
        const QString newest = QZ_AWAIT(alice.create(MomentsWorld::body("hers"))).id;
        // Shows that the post counts for bob before the block, so the 0 further down comes from
        // the block.
        QCOMPARE(QZ_AWAIT(bob.badge()).posts, 1);
        // The block is made through the chat client, not the moments settings, and the moments
        // service must follow it.
        QZ_AWAIT(w.api(dev::demo::kAlice).block(w.id(dev::demo::kBob)));
        QVERIFY(QZ_AWAIT(bob.feed()).items.isEmpty());
        QVERIFY(QZ_AWAIT(bob.user(w.id(dev::demo::kAlice))).items.isEmpty());
        QVERIFY(QZ_AWAIT(bob.thumbs(w.id(dev::demo::kAlice))).isEmpty());
        QCOMPARE(QZ_AWAIT(bob.badge()).posts, 0);
        QCOMPARE(failureOf(bob.post(newest)), L("这条朋友圈已经看不到了"));
        // He gets the wording for a post that is gone, not the friends-only one a stranger gets
        // for a post she can see.
        QCOMPARE(failureOf(bob.like(newest, true)), L("这条朋友圈已经看不到了"));
        QCOMPARE(failureOf(bob.comment(newest, "hi")), L("这条朋友圈已经看不到了"));
        QZ_AWAIT(w.api(dev::demo::kAlice).unblock(w.id(dev::demo::kBob)));
        // The post is back after unblocking, so the block only hid it.
        QCOMPARE(QZ_AWAIT(bob.feed()).items.size(), 1);
    }

    // A stranger sees her latest ten public posts only, and may not like or comment.
    void strangers() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice), carol = w.moments(dev::demo::kCarol);
        // The texts are the numbers 0 to 11 in order of creation, so a page of ten, newest first,
        // runs from "11" down to "2".
        for (int i = 0; i < 12; ++i) QZ_AWAIT(alice.create(MomentsWorld::body(QString::number(i))));
        // The private post is the newest of all. Carol still gets ten posts starting at "11", so
        // hidden posts are left out before the ten are counted.
        const Moment priv = QZ_AWAIT(alice.create(MomentsWorld::body("p", "private")));
        const MomentPage page = QZ_AWAIT(carol.user(w.id(dev::demo::kAlice)));
        QCOMPARE(page.items.size(), 10);
        QCOMPARE(page.items.first().text, QStringLiteral("11"));
        // No cursor, although "1" and "0" are left over: for a stranger the first page is also the
        // last.
        QVERIFY(page.cursor.isEmpty());
        QVERIFY(!page.items.first().canInteract);
        QCOMPARE(failureOf(carol.like(page.items.first().id, true)), L("只有好友才能点赞和评论"));
        QCOMPARE(failureOf(carol.comment(page.items.first().id, "hi")), L("只有好友才能点赞和评论"));
        // Visibility is checked before friendship; the friends-only wording here would tell carol
        // that the private post exists.
        QCOMPARE(failureOf(carol.like(priv.id, true)), L("这条朋友圈已经看不到了"));

        // Friends page through all twelve with the opaque cursor.
        MomentsApi bob = w.moments(dev::demo::kBob);
        const MomentPage first = QZ_AWAIT(bob.feed());
        QCOMPARE(first.items.size(), 10);
        QVERIFY(!first.cursor.isEmpty());
        QCOMPARE(ids(QZ_AWAIT(bob.feed(first.cursor)).items), (QStringList{"1", "0"}));
        QCOMPARE(failureOf(bob.feed("not-a-cursor")), L("内容不符合要求"));
    }

    // A value is either JSON to be parsed or a bare word such as "ten" or "port". The words stand
    // for bodies that need the running service's addresses or ids, which do not exist yet when the
    // rows are built.
    void refusedPosts_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QByteArray>("value");
        QTest::newRow("text too long") << "text" << QByteArray("\"" + QByteArray(2001, char(120)) + "\"");
        QTest::newRow("empty post") << "text" << QByteArray("\"  \"");
        QTest::newRow("ten pictures") << "images" << QByteArray("ten");
        // The escaped slashes are ordinary JSON and parse to plain ones, so the service sees a
        // normal address on another host.
        QTest::newRow("picture off the store") << "images" << QByteArray("[{\"url\":\"https:\\/\\/elsewhere.test/a.jpg\"}]");
        QTest::newRow("picture not in the store") << "images" << QByteArray("missing");
        QTest::newRow("picture on another port") << "images" << QByteArray("port");
        QTest::newRow("video too long") << "video" << QByteArray("long");
        QTest::newRow("unknown audience") << "visibility" << QByteArray("\"friends\"");
        // Only the visibility changes; the body names no users or tags, so the post would have no
        // audience.
        QTest::newRow("empty include") << "visibility" << QByteArray("\"include\"");
        QTest::newRow("tag of another") << "tags" << QByteArray("bobs");
        QTest::newRow("link not http") << "link" << QByteArray("{\"url\":\"file:\\/\\/\\/etc/passwd\"}");
    }
    void refusedPosts() {
        QFETCH(QString, field);
        QFETCH(QByteArray, value);
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice);
        // Starts from a body that would be accepted and spoils one thing, so the refusal can be
        // put down to that.
        Json body = MomentsWorld::body("text");
        const std::string key = field.toStdString();
        if (value == "ten") {
            const QString url = w.stored("a/x.jpg");
            body[key] = Json::array();
            // All ten entries use one picture that is in the store, which leaves their number as
            // the only fault.
            for (int i = 0; i < 10; ++i) body[key].push_back(Json{{"url", url.toStdString()}, {"w", 1}, {"h", 1}});
        } else if (value == "missing" || value == "port") {
            // "missing" has the right origin and path form but names a file that was never stored.
            // "port" takes a stored file's address and changes only the port.
            const QString url = value == "missing" ? w.srv().origin() + "/openim/openim/a/none.jpg"
                                                   : w.stored("x.jpg").replace(QString::number(w.server().port()), "9");
            body[key] = Json::array({Json{{"url", url.toStdString()}, {"w", 1}, {"h", 1}}});
        } else if (value == "long") {
            // The clip is in the store, so its 30.5 seconds are what must be refused;
            // uploadedMedia has a clip of 12.5 seconds accepted.
            body[key] = Json{{"url", w.stored("a/v.mp4").toStdString()}, {"cover", ""}, {"seconds", 30.5}, {"w", 1}, {"h", 1}};
        } else if (value == "bobs") {
            // The tag exists but belongs to bob. The audience is set to "include" so that alice's
            // post really relies on it.
            const auto tags = QZ_AWAIT(w.moments(dev::demo::kBob).saveTag({}, {w.id(dev::demo::kAlice)}, QStringLiteral("mine")));
            body["visibility"] = "include";
            body[key] = Json::array({tags[0].id.toStdString()});
        } else {
            body[key] = Json::parse(value.toStdString());
        }
        QCOMPARE(failureOf(alice.create(body)), L("内容不符合要求"));
        // A refused post must leave nothing behind, not even in the author's own feed.
        QVERIFY(QZ_AWAIT(alice.feed()).items.isEmpty());
    }

    // Media uploaded the way the app uploads it go into posts and the cover, and a friend sees them.
    void uploadedMedia() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice), bob = w.moments(dev::demo::kBob);
        const QString one = w.stored("one.jpg"), two = w.stored("two.jpg"), clip = w.stored("clip.mp4"),
                      poster = w.stored("poster.jpg"), cover = w.stored("cover.jpg");
        QVERIFY2(one.contains("/openim/openim/"), qPrintable(one));   // the app's own address form

        Json pictures = MomentsWorld::body("two pictures");
        pictures["images"] = Json::array({Json{{"url", one.toStdString()}, {"w", 4}, {"h", 3}},
                                          Json{{"url", two.toStdString()}, {"w", 3}, {"h", 4}}});
        QZ_AWAIT(alice.create(pictures));
        Json video = MomentsWorld::body("a video");
        video["video"] = Json{{"url", clip.toStdString()}, {"cover", poster.toStdString()}, {"seconds", 12.5}, {"w", 640}, {"h", 360}};
        QZ_AWAIT(alice.create(video));
        QCOMPARE(QZ_AWAIT(alice.setPrefs({{"cover", cover.toStdString()}})).cover, cover);

        const QList<Moment> feed = QZ_AWAIT(bob.feed()).items;
        QCOMPARE(ids(feed), (QStringList{"a video", "two pictures"}));
        QVERIFY(feed[0].video.has_value());
        QCOMPARE(feed[0].video->url, clip);
        QCOMPARE(feed[0].video->cover, poster);
        QCOMPARE(feed[1].images.size(), 2);
        QCOMPARE(feed[1].images[1].url, two);
        QCOMPARE(QZ_AWAIT(bob.user(w.id(dev::demo::kAlice))).profile.cover, cover);

        // The address the store's completion hands out names the same object.
        const QString single = QString(one).replace("/openim/openim/", "/openim/");
        Json again = MomentsWorld::body("single form");
        again["images"] = Json::array({Json{{"url", single.toStdString()}, {"w", 1}, {"h", 1}}});
        QCOMPARE(QZ_AWAIT(alice.create(again)).images[0].url, single);
    }

    // A create sent again after its answer was lost gives back the stored post, not a second one.
    void repeatedClientID() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice), bob = w.moments(dev::demo::kBob);
        // The body is built once and sent twice, so both requests carry the same clientID.
        // Building it anew for each send would make two posts.
        const Json body = MomentsWorld::body("once");
        const Moment first = QZ_AWAIT(alice.create(body));
        const Moment again = QZ_AWAIT(alice.create(body));
        QCOMPARE(again.id, first.id);
        QCOMPARE(QZ_AWAIT(alice.feed()).items.size(), 1);
        // The same clientID from someone else is their own post.
        QVERIFY(QZ_AWAIT(bob.create(body)).id != first.id);
    }

    // Notices: likes, comments, replies and mentions reach their people; undoing takes them back;
    // a mention of someone who may not see the post is dropped.
    void noticesAndBadge() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice), bob = w.moments(dev::demo::kBob), dave = w.moments(MomentsWorld::kDave);
        // Clears whatever bob may have waiting, so the counts below come from this test alone.
        QZ_AWAIT(bob.seen());
        QCOMPARE(QZ_AWAIT(bob.badge()), MomentBadge());
        // Of the three people mentioned, erin is excluded from the post and carol is no friend, so
        // only bob's mention is kept.
        const Moment post = QZ_AWAIT(alice.create(MomentsWorld::body("hello", "exclude", {w.id(MomentsWorld::kErin)}, {},
                                                                     {w.id(dev::demo::kBob), w.id(MomentsWorld::kErin), w.id(dev::demo::kCarol)})));
        QCOMPARE(post.mentions.size(), 1);
        QCOMPARE(post.mentions[0].userID, w.id(dev::demo::kBob));

        const MomentBadge badge = QZ_AWAIT(bob.badge());
        QCOMPARE(badge.posts, 1);
        QCOMPARE(badge.userID, w.id(dev::demo::kAlice));
        QCOMPARE(badge.nickname, QStringLiteral("Alice"));
        QCOMPARE(badge.unread, 1);   // the mention
        // The badge has two counters: seen() clears the new posts, and readInbox(), used further
        // down, clears the unread notices.
        QZ_AWAIT(bob.seen());
        QCOMPARE(QZ_AWAIT(bob.badge()).posts, 0);
        QCOMPARE(QZ_AWAIT(w.moments(MomentsWorld::kErin).inbox()).items.size(), 0);

        const Moment liked = QZ_AWAIT(bob.like(post.id, true));
        QVERIFY(liked.liked);
        QCOMPARE(liked.likes.size(), 1);
        Moment commented = QZ_AWAIT(bob.comment(post.id, "nice"));
        // The third argument is the id of the comment being answered, taken from bob's view, where
        // his own comment is the only one.
        commented = QZ_AWAIT(dave.comment(post.id, "agreed", commented.comments[0].id));
        // Dave and bob are no friends: each sees the other's comments only through alice's eyes.
        QCOMPARE(commented.comments.size(), 1);
        QVERIFY(commented.comments[0].mine && commented.comments[0].canDelete);
        // The reply still names bob although his comment itself is hidden from dave.
        QCOMPARE(commented.comments[0].reply->userID, w.id(dev::demo::kBob));
        const Moment full = QZ_AWAIT(alice.post(post.id));
        // Comments run oldest first: bob's is [0] and dave's is [1]. The deletion below relies on
        // that order.
        QCOMPARE(full.comments.size(), 2);
        QVERIFY(!full.comments[1].mine && full.comments[1].canDelete);   // the author may delete any
        QCOMPARE(QZ_AWAIT(bob.post(post.id)).comments.size(), 1);

        // Turns each notice into "kind:nickname", so one list comparison covers who did what, and
        // in which order, newest first.
        auto kinds = [](const MomentNoticePage& p) {
            QStringList k;
            for (const MomentNotice& n : p.items) k << n.kind + ":" + n.fromPerson.nickname;
            return k;
        };
        // Comments on her post, one of them answering bob: "comment" to her, "reply" to bob.
        QCOMPARE(kinds(QZ_AWAIT(alice.inbox())), (QStringList{"comment:dave", "comment:Bob", "like:Bob"}));
        QCOMPARE(kinds(QZ_AWAIT(bob.inbox())), (QStringList{"reply:dave", "mention:Alice"}));
        // Two comments and a like. Fetching the inbox above did not mark them as read.
        QCOMPARE(QZ_AWAIT(alice.badge()).unread, 3);

        QVERIFY(!QZ_AWAIT(bob.like(post.id, false)).liked);
        QCOMPARE(kinds(QZ_AWAIT(alice.inbox())), (QStringList{"comment:dave", "comment:Bob"}));
        // Dave's comment goes, and with it the reply notice it had given bob; only his mention is
        // left.
        const auto afterDelete = QZ_AWAIT(alice.deleteComment(full.comments[1].id));
        QCOMPARE(afterDelete->comments.size(), 1);
        QCOMPARE(kinds(QZ_AWAIT(bob.inbox())), QStringList{"mention:Alice"});
        // The added letter makes an id that no comment has, and the refusal uses the wording for a
        // post that is gone.
        QCOMPARE(failureOf(bob.deleteComment(full.comments[0].id + "x")), L("这条朋友圈已经看不到了"));

        QZ_AWAIT(alice.readInbox());
        QCOMPARE(QZ_AWAIT(alice.badge()).unread, 0);
        QVERIFY(!failureOf(bob.deletePost(post.id)).isEmpty());   // only the author deletes a post
        QZ_AWAIT(alice.deletePost(post.id));
        // The mention outlives the deleted post, but only as a marked notice without the post's
        // text or picture.
        const MomentNotice gone = QZ_AWAIT(bob.inbox()).items.first();
        QVERIFY(gone.postGone);
        QVERIFY(gone.postText.isEmpty() && gone.thumb.isEmpty());
        QCOMPARE(failureOf(bob.comment(post.id, "late")), L("这条朋友圈已经看不到了"));
    }

    void linksAndBusy() {
        MomentsWorld w;
        MomentsApi alice = w.moments(dev::demo::kAlice);
        const auto link = QZ_AWAIT(alice.link("https://mivora.test/about"));
        QVERIFY(link);
        QCOMPARE(link->site, QStringLiteral("mivora.test"));
        // An address the service knows nothing about gives an empty result, not a failure.
        QVERIFY(!QZ_AWAIT(alice.link("https://unknown.test/")));
        // The service counts writes by the minute: the minute stands still, or the writes could
        // fall on both sides of its turn and stay under the limit in each.
        FakeClock clock(Clock::now());
        QString failure;
        // Stops at the first refusal. The bound of 100 ends the loop if the limit never comes, and
        // the empty failure text then fails the comparison.
        for (int i = 0; i < 100 && failure.isEmpty(); ++i)
            failure = failureOf(alice.setPrefs({{"strangers", true}}));
        QCOMPARE(failure, L("操作太频繁，请稍后再试"));
    }
};

// Q_OBJECT classes defined in a .cpp need their generated moc code included in the same file,
// after the classes, so that include stays at the end.
QZ_TEST(MomentsClientTest)
QZ_TEST(MomentsTransportTest)
QZ_TEST(MomentsServiceTest)
#include "moments_api_test.moc"
