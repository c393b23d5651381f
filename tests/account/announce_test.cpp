// Official announcements: reading the service's posts, the language choice among a post's texts,
// ordering into chat messages, and the welcome post for every failed or empty load.

#include <QTest>

#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "clock.h"
#include "release_api.h"
#include "terms_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {
// Leaves out each field whose argument is null or zero, so a test can send a post that lacks an
// id, texts or a time; with all three left out it gives an empty object.
dev::Json post(const char* id, dev::Json texts, qint64 time) {
    dev::Json p = dev::Json::object();
    if (id) p["id"] = id;
    if (!texts.is_null()) p["texts"] = std::move(texts);
    if (time) p["time"] = time;
    return p;
}

// Compares id, time and the exact text, and wants a list of one: the welcome post next to any
// other post does not pass.
bool isWelcome(const QList<AnnouncePost>& posts) {
    return posts.size() == 1 && posts.first().id == QStringLiteral("welcome") &&
           posts.first().time == AnnounceApi::kWelcomeTime &&
           posts.first().text == QStringLiteral("欢迎使用 Mivora。官方公告会出现在这里。");
}
} // namespace

// The tests that call load() run against a Backend whose reply or fault they set first; the others
// hand JSON or posts built here straight to AnnounceApi's functions.
class AnnounceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Runs after each test and each data row. A language applied by one test would otherwise still
    // choose the texts in the next.
    void cleanup() { qzApplyLang(std::nullopt); }

    void loadsPostsInTheServersOrder() {
        Backend b;
        qzApplyLang(QzLang::en);
        // Its time of 2000 puts it ahead of a post without a time, and load() has to keep that
        // order: sorting by time is the work of toMessages().
        dev::Json first = post("b-2", {{"en", "Second"}}, 2000);
        first["image"] = "https://cdn.mivora.test/p.png";
        // The address comes from "image", the size from the first entry of "images". The width is
        // sent as text on purpose: "640" must read as the number 640.
        first["images"] = dev::Json::array({{{"width", "640"}, {"height", 480}}});
        // Without id, texts and time the reader falls back on other fields: the id is made up, the
        // text comes from "text" with its spaces kept, the picture from "url".
        dev::Json second = post(nullptr, nullptr, 0);
        second["text"] = "  untrimmed  ";
        second["url"] = "https://cdn.mivora.test/u.jpg";
        dev::Json body = dev::Json::object();
        // Under "data"."posts", with elements that are skipped: no object, nothing in it.
        body["data"] = {{"posts", dev::Json::array({first, 7, dev::Json::object(), second})}};
        dev::release::setAnnouncements(b.srv.server(), body);

        const QList<AnnouncePost> posts = QZ_AWAIT(AnnounceApi::load());
        // Four elements went in. The skipped ones leave no gap in the numbering, so the element at
        // index 3 gets the id p1 and not p3.
        QCOMPARE(posts.size(), 2);
        QCOMPARE(posts[0].id, QStringLiteral("b-2"));
        QCOMPARE(posts[0].text, QStringLiteral("Second"));
        QCOMPARE(posts[0].image, QStringLiteral("https://cdn.mivora.test/p.png"));
        QCOMPARE(posts[0].width, 640);
        QCOMPARE(posts[0].height, 480);
        QCOMPARE(posts[0].time, 2000);
        QCOMPARE(posts[1].id, QStringLiteral("p1"));  // one post accepted before it
        QCOMPARE(posts[1].text, QStringLiteral("  untrimmed  "));
        QCOMPARE(posts[1].image, QStringLiteral("https://cdn.mivora.test/u.jpg"));
        QCOMPARE(posts[1].time, 0);
        // A load that succeeds asks once; a repeated request would show up here as a second entry.
        const auto reqs = b.srv->requestsTo(QStringLiteral("/svc/announce"));
        QCOMPARE(reqs.size(), 1);
        QCOMPARE(reqs.first().method, QStringLiteral("GET"));
    }

    // The texts column is raw JSON, so a row can also hold values that are blank or not strings.
    void languageChoice_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<QString>("texts");
        QTest::addColumn<QString>("picked");
        const QString all = R"({"en":"E","zh":"Z","zhHant":"H","ja":"J"})";
        QTest::newRow("en") << int(QzLang::en) << all << "E";
        QTest::newRow("zh") << int(QzLang::zh) << all << "Z";
        QTest::newRow("zhHant") << int(QzLang::zhHant) << all << "H";
        QTest::newRow("ja") << int(QzLang::ja) << all << "J";
        // From here on the wanted language is blank or absent, and the order of fallback depends
        // on it: zhHant tries zh before en, while ja tries en before zh. A blank text counts as
        // absent, and the chosen one is trimmed, " Z " giving "Z".
        QTest::newRow("blank en falls to zh") << int(QzLang::en) << R"({"en":"  ","zh":" Z ","ja":"J"})" << "Z";
        QTest::newRow("zhHant falls to zh") << int(QzLang::zhHant) << R"({"en":"E","zh":"Z"})" << "Z";
        QTest::newRow("ja falls to en") << int(QzLang::ja) << R"({"zh":"Z","en":"E"})" << "E";
        QTest::newRow("zh falls to en past blank zhHant") << int(QzLang::zh) << R"({"zhHant":"","en":"E","ja":"J"})" << "E";
        QTest::newRow("number text") << int(QzLang::en) << R"({"en":12})" << "12";
        // The plain "text" field is the last resort and, unlike a text chosen from "texts", keeps
        // its spaces.
        QTest::newRow("nothing usable: text") << int(QzLang::en) << R"({"en":""})" << " raw ";
    }
    void languageChoice() {
        QFETCH(int, lang);
        QFETCH(QString, texts);
        QFETCH(QString, picked);
        Json p = Json::object();
        // The result is dereferenced at once, so each row has to hold valid JSON.
        p["texts"] = *parseJson(texts);
        p["text"] = " raw ";
        QCOMPARE(AnnounceApi::pickText(p, QzLang(lang)), picked);
    }

    // The whole road: the server's texts in the reader's language.
    void loadPicksTheReadersLanguage() {
        Backend b;
        dev::Json body = dev::Json::object();
        // The list sits at the top level here, where the first test has it under "data"; load()
        // takes both shapes.
        body["posts"] = dev::Json::array({post("x", {{"zh", "中文"}, {"ja", "日本語"}}, 5)});
        dev::release::setAnnouncements(b.srv.server(), body);
        qzApplyLang(QzLang::ja);
        QCOMPARE(QZ_AWAIT(AnnounceApi::load()).first().text, QStringLiteral("日本語"));
        // The post has no en text, so the zh one is next in line. The server's reply is unchanged,
        // which shows that the language is applied at each load.
        qzApplyLang(QzLang::en);
        QCOMPARE(QZ_AWAIT(AnnounceApi::load()).first().text, QStringLiteral("中文"));
    }

    // Posts go in as 5000, 3000, 0, 0 and come out in ascending time. The two without a time sort
    // first and keep their order between them.
    void messagesOldestFirst() {
        QList<AnnouncePost> posts;
        posts.append({QStringLiteral("late"), QStringLiteral("L"), {}, 0, 0, 5000});
        // This id already carries the "ann:" prefix that toMessages() adds to the others; it must
        // not get a second one.
        posts.append({QStringLiteral("ann:kept"), QStringLiteral("K"), QStringLiteral("https://x.test/a.png"), 640, 480, 3000});
        posts.append({QStringLiteral("p0"), QStringLiteral("no time"), {}, 0, 0, 0});
        posts.append({QStringLiteral("p1"), QStringLiteral("no time either"), {}, 0, 0, 0});
        const QList<TextMessage> m = AnnounceApi::toMessages(posts);
        QCOMPARE(m.size(), 4);
        QStringList ids;
        for (const TextMessage& x : m) ids << x.clientMsgID();
        QCOMPARE(ids, (QStringList{"ann:p0", "ann:p1", "ann:kept", "ann:late"}));
        // Without a time a message takes its position.
        QCOMPARE(m[0].sendTime(), 1);
        QCOMPARE(m[1].seq(), 2);
        // A post that has a time passes it on as both the send time and the sequence number.
        QCOMPARE(m[2].sendTime(), 3000);
        QCOMPARE(m[2].seq(), 3000);
        QCOMPARE(m[2].mediaKind(), QStringLiteral("image"));
        QCOMPARE(m[2].mediaURL(), QStringLiteral("https://x.test/a.png"));
        QCOMPARE(m[2].mediaWidth(), 640);
        QCOMPARE(m[3].mediaKind(), QString());
        for (const TextMessage& x : m) {
            QVERIFY(isAnnounceID(x.sendID()));
            QVERIFY(isAnnounceQuote(x.clientMsgID()));
            QVERIFY(x.recvID().isEmpty() && x.groupID().isEmpty() && x.serviceKind().isEmpty());
            QVERIFY(!x.isRead());
            // The expected name goes through L() as well, so the check holds in whichever language
            // is in force.
            QCOMPARE(x.senderName(), L(QStringLiteral("官方公告")));
        }
        // A post without time placed third after sorting gets 3.
        QList<AnnouncePost> three = {{QStringLiteral("a"), {}, {}, 0, 0, 10}, {QStringLiteral("b"), {}, {}, 0, 0, 20},
                                     {QStringLiteral("c"), {}, {}, 0, 0, 0}};
        // After the swap the list reads c (0), b (20), a (10). The post without a time sorts to
        // the front, so its position, and with it its send time, is 1.
        std::swap(three[0], three[2]);
        const QList<TextMessage> sorted = AnnounceApi::toMessages(three);
        QCOMPARE(sorted[0].clientMsgID(), QStringLiteral("ann:c"));
        QCOMPARE(sorted[0].sendTime(), 1);
    }

    // A row is only a key that the if chain in the test turns into a reply or a fault. A new row
    // needs a branch there, or nothing is set up for it.
    void failedOrEmptyLoadGivesTheWelcomePost_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("204") << "204";
        QTest::newRow("status 500") << "500";
        QTest::newRow("not JSON") << "malformed";
        QTest::newRow("cut reply") << "cut";
        QTest::newRow("empty list") << "empty";
        // The list is not empty, but both elements are skipped as in the first test, so no post is
        // left.
        QTest::newRow("list of empty objects") << "blanks";
        QTest::newRow("posts not a list") << "notlist";
        QTest::newRow("time-out") << "timeout";
    }
    void failedOrEmptyLoadGivesTheWelcomePost() {
        QFETCH(QString, how);
        std::unique_ptr<FakeClock> clock;
        // Declared ahead of the Backend, the fake clock is in place before anything can set a
        // timer and is destroyed only after the Backend.
        if (how == QLatin1String("timeout")) clock = std::make_unique<FakeClock>();
        Backend b;
        dev::DevServer& s = b.srv.server();
        const QString path = QStringLiteral("/svc/announce");
        if (how == QLatin1String("204")) dev::release::setAnnouncements(s, nullptr);
        else if (how == QLatin1String("500")) s.setFault(path, dev::Fault::status(500, "{}"));
        else if (how == QLatin1String("malformed")) s.setFault(path, dev::Fault::malformedBody());
        else if (how == QLatin1String("cut")) s.setFault(path, dev::Fault::cutReply());
        else if (how == QLatin1String("empty")) dev::release::setAnnouncements(s, {{"posts", dev::Json::array()}});
        else if (how == QLatin1String("blanks"))
            dev::release::setAnnouncements(s, {{"posts", dev::Json::array({dev::Json::object(), dev::Json::object()})}});
        else if (how == QLatin1String("notlist")) dev::release::setAnnouncements(s, {{"posts", {{"id", "1"}}}});
        else if (how == QLatin1String("timeout")) s.setFault(path, dev::Fault::delay(60000));

        // Started but not yet awaited: in the time-out row the clock must move while the request
        // is still open.
        auto task = AnnounceApi::load();
        if (clock) {
            // Waiting until the request has reached the server makes sure the load is under way; a
            // clock moved earlier could pass the limit before its timer was set.
            QVERIFY(waitUntil([&] { return !s.requestsTo(path).isEmpty(); }));
            clock->advance(AnnounceApi::kTimeoutMs);
        }
        const QList<AnnouncePost> posts = QZ_AWAIT(std::move(task));
        QVERIFY(isWelcome(posts));
        // The welcome post takes the same way into the chat as a loaded one, prefix included.
        const QList<TextMessage> m = AnnounceApi::toMessages(posts);
        QCOMPARE(m.first().clientMsgID(), QStringLiteral("ann:welcome"));
    }

    // The two checks take different ids: isAnnounceID() a sender's, isAnnounceQuote() a message's.
    void officialIdsAndQuotes() {
        QVERIFY(isAnnounceID(QStringLiteral("mivora-official")));
        QVERIFY(!isAnnounceID(QStringLiteral("1000000001")));
        QVERIFY(isAnnounceQuote(QStringLiteral("ann:welcome")));
        QVERIFY(!isAnnounceQuote(QStringLiteral("c7f1e0b2-msg")));
        QVERIFY(isWelcome(AnnounceApi::fallback()));
    }
};

QZ_TEST(AnnounceTest)
#include "announce_test.moc"
