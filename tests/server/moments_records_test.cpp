// Moments records: every reader takes any JSON without failing, and a post written to the feed
// cache reads back equal.

#include <QTest>
#include <nlohmann/json.hpp>

#include "qz_test.h"
#include "server/moments_api.h"

using namespace qz;

namespace {
// Malformed text makes Json::parse throw, so a mistyped literal stops the test instead of quietly
// passing as an empty record.
Json parse(const char* text) { return Json::parse(text); }
} // namespace

// Slots named with _data fill a table, and the slot of the same name runs once per row. The cases
// go from single values through whole records to writing and reading back.
class MomentsRecordsTest : public QObject {
    Q_OBJECT

private slots:
    // Each row gives one JSON value and what three readers make of it. Text becomes an integer
    // only when all of it is one: "42" gives 42, but "3.5" gives 0 as an integer and 3.5 as a
    // double.
    void scalars_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("asInt");
        QTest::addColumn<double>("asDouble");
        QTest::addColumn<QString>("asText");
        QTest::newRow("integer") << "42" << qint64(42) << 42.0 << "42";
        QTest::newRow("integer text") << "\"42\"" << qint64(42) << 42.0 << "42";
        QTest::newRow("signed text") << "\"-7\"" << qint64(-7) << -7.0 << "-7";
        // Reals are cut toward zero, not rounded: 640.9 gives 640 here, and -2.5 in the next row
        // gives -2, not -3.
        QTest::newRow("real truncated") << "640.9" << qint64(640) << 640.9 << "640.9";
        QTest::newRow("negative real") << "-2.5" << qint64(-2) << -2.5 << "-2.5";
        QTest::newRow("fraction text") << "\"3.5\"" << qint64(0) << 3.5 << "3.5";
        QTest::newRow("exponent text") << "\"1.7e3\"" << qint64(0) << 1700.0 << "1.7e3";
        QTest::newRow("word") << "\"abc\"" << qint64(0) << 0.0 << "abc";
        QTest::newRow("empty text") << "\"\"" << qint64(0) << 0.0 << "";
        QTest::newRow("null") << "null" << qint64(0) << 0.0 << "";
        // A boolean is no number to either numeric reader, yet its text form is kept; null, one
        // row up, has empty text.
        QTest::newRow("true") << "true" << qint64(0) << 0.0 << "true";
        QTest::newRow("list") << "[1]" << qint64(0) << 0.0 << "[1]";
        QTest::newRow("text nan") << "\"nan\"" << qint64(0) << 0.0 << "nan";
        // 1e300 does not fit a qint64, and casting such a double is undefined behaviour in C++.
        // The integer reader must therefore check the range first and answer 0.
        QTest::newRow("huge real") << "1e300" << qint64(0) << 1e300 << "1e+300";
    }
    void scalars() {
        QFETCH(QString, json);
        const Json v = Json::parse(json.toStdString());
        QTEST(moments_json::toInt(v), "asInt");
        QTEST(moments_json::toDouble(v), "asDouble");
        QTEST(moments_json::text(v), "asText");
    }

    void postFields() {
        // One post with a wrong type in nearly every field: a bad field falls back on its own and
        // does not spoil its neighbours.
        const Moment p = Moment::from(parse(R"({"at":"42","images":["x",null,{"url":"u1","w":640.9,"h":"480"}],
            "video":{"url":"","cover":"c.jpg","seconds":"8.5"},"mine":"true","liked":1,
            "tags":["a",1,null],"comments":[{"id":"c1","reply":"bob","text":"hi"},{"id":"c2","reply":{"userID":"2"}}]})"));
        QCOMPARE(p.at, 42);
        QCOMPARE(p.images.size(), 1);
        // The text "x" and the null are dropped from the list, and the remaining item goes through
        // the lenient integer reader: 640.9 becomes 640 and "480" becomes 480.
        QCOMPARE(p.images[0], (MomentImage{"u1", 640, 480}));
        QVERIFY(!p.video);   // a cover without a url is no video
        // Flags are stricter than numbers: the text "true" and the number 1 both count as false.
        QVERIFY(!p.mine);
        QVERIFY(!p.liked);
        QCOMPARE(p.visibility, QStringLiteral("public"));
        // Unlike images, tags keep an entry for every element, so 1 becomes "1" and null becomes
        // an empty string.
        QCOMPARE(p.tags, (QStringList{"a", "1", ""}));
        QCOMPARE(p.comments.size(), 2);
        // A reply given as text is treated as absent, while an object holding nothing but a userID
        // is enough to make one.
        QVERIFY(!p.comments[0].reply);
        QCOMPARE(p.comments[1].reply->userID, QStringLiteral("2"));
        QCOMPARE(Moment::from(parse(R"({"tags":"a"})")).tags, QStringList());
        QCOMPARE(MomentVideo::from(parse(R"({"url":"v","seconds":"8.5","w":"1.5"})"))->seconds, 8.5);
    }

    void notAnObject_data() {
        QTest::addColumn<QString>("json");
        QTest::newRow("null") << "null";
        QTest::newRow("text") << "\"post\"";
        QTest::newRow("list") << "[{\"id\":\"1\"}]";
        QTest::newRow("number") << "7";
    }
    // Input that is no object must give the same record as a default-constructed one, including
    // non-empty defaults such as "public" and "all". The optional link comes back empty instead of
    // as a blank link.
    void notAnObject() {
        QFETCH(QString, json);
        const Json v = Json::parse(json.toStdString());
        const Moment p = Moment::from(v);
        QCOMPARE(p, Moment());
        QCOMPARE(p.visibility, QStringLiteral("public"));
        QVERIFY(!p.video && !p.link);
        QCOMPARE(MomentPerson::from(v), MomentPerson());
        QCOMPARE(MomentBadge::from(v), MomentBadge());
        QCOMPARE(MomentProfile::from(v).range, QStringLiteral("all"));
        QVERIFY(MomentPage::from(v).items.isEmpty());
        QCOMPARE(MomentNotice::from(v), MomentNotice());
        QVERIFY(!MomentLink::from(v));
    }

    // Strangers are allowed unless the value is the JSON literal false; 0, "false" and null all
    // leave it true. An empty or null range falls back to "all".
    void prefsDefaults_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("strangers");
        QTest::addColumn<QString>("range");
        QTest::newRow("missing") << "{}" << true << "all";
        QTest::newRow("false") << R"({"strangers":false,"range":"3d"})" << false << "3d";
        QTest::newRow("zero") << R"({"strangers":0})" << true << "all";
        QTest::newRow("text false") << R"({"strangers":"false","range":""})" << true << "all";
        QTest::newRow("null") << R"({"strangers":null,"range":null})" << true << "all";
    }
    void prefsDefaults() {
        QFETCH(QString, json);
        const MomentPrefs p = MomentPrefs::from(Json::parse(json.toStdString()));
        QTEST(p.strangers, "strangers");
        QTEST(p.range, "range");
    }

    void prefsLists() {
        const MomentPrefs p = MomentPrefs::from(parse(R"({"block":[{"userID":"b"},"x"],"mute":{"userID":"m"}})"));
        QVERIFY(p.blocks("b"));
        // A bare text in the list is not taken as a user ID; only objects with a userID count.
        QVERIFY(!p.blocks("x"));
        QVERIFY(!p.mutes("m"));   // a lone object is no list
    }

    // Values are chosen to be easy to lose: non-ASCII text, an image of size 0 by 0, a person with
    // no name, an empty tag, and comments both with and without a reply.
    void roundTrip() {
        Moment p;
        p.id = "p1";
        p.author = {"1", "alice", "http://f/a.png", false};
        p.text = "你好 😀";
        p.images = {{"http://i/1.jpg", 640, 480}, {"http://i/2.jpg", 0, 0}};
        p.at = 1700000000123;
        p.mine = true;
        p.liked = true;
        p.likes = {{"2", "bob", "", false}, {"9", "", "", true}};
        MomentComment plain{"c1", {"2", "bob", "", false}, std::nullopt, "nice", 1700000000200, false, true};
        MomentComment answer{"c2", {"1", "alice", "", false}, MomentPerson{"2", "bob", "", false}, "thanks", 5, true, true};
        p.comments = {plain, answer};
        p.canInteract = true;
        p.visibility = "include";
        p.users = {{"2", "bob", "", false}};
        p.tags = {"t1", ""};
        p.mentions = {{"3", "carol", "", false}};

        QCOMPARE(Moment::from(p.toJson()), p);
        // The second pass goes through serialized text, as a stored post would, so it also covers
        // UTF-8 and number formatting that the in-memory comparison above cannot show.
        QCOMPARE(Moment::from(Json::parse(p.toJson().dump())), p);

        Moment withMedia = p;
        withMedia.video = MomentVideo{"http://v/1.mp4", "http://v/1.jpg", 8.0, 720, 1280};
        withMedia.link = MomentLink{"https://x", "t", "", "site"};
        const Json j = withMedia.toJson();
        // 8.0 is a whole number, so it would be easy to write as the integer 8; the field has to
        // stay a float in the JSON.
        QVERIFY(j["video"]["seconds"].is_number_float());
        QCOMPARE(Moment::from(Json::parse(j.dump())), withMedia);

        // The keys in the order the cache and the server read them.
        QStringList keys;
        // This holds only if Json keeps insertion order. An object sorted by key would start with
        // "at" instead of "id".
        for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"id", "author", "text", "images", "video", "link", "at", "mine", "liked", "likes",
                                    "comments", "canInteract", "visibility", "users", "tags", "mentions"}));
        // Absent optionals are written as explicit nulls, so the set of keys is the same for every
        // post.
        QVERIFY(p.toJson()["video"].is_null());
        QVERIFY(p.toJson()["comments"][0]["reply"].is_null());
    }

    // The first image wins over the video cover, and a video without a cover gives an empty
    // string, not the video's own url.
    void thumb_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<QString>("thumb");
        QTest::newRow("images and video") << R"({"images":[{"url":"i1"},{"url":"i2"}],"video":{"url":"v","cover":"c"}})" << "i1";
        QTest::newRow("video with cover") << R"({"video":{"url":"v","cover":"c"}})" << "c";
        QTest::newRow("video without cover") << R"({"video":{"url":"v"}})" << "";
        QTest::newRow("nothing") << R"({"text":"t"})" << "";
    }
    void thumb() {
        QFETCH(QString, json);
        QTEST(Moment::from(Json::parse(json.toStdString())).thumb(), "thumb");
    }
};

QZ_TEST(MomentsRecordsTest)
#include "moments_records_test.moc"
