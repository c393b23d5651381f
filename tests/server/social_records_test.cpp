// The IM API's records and their lenient readers: server JSON and other devices' documents read with
// defaults, never an exception.

#include <QTest>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "qz_test.h"
#include "server/device_label.h"
#include "server/social_api.h"
#include "server/social_api_read.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::socialread;

namespace {
// Parsing is strict and throws on broken text, so it suits the well-formed literals here. Leniency
// begins afterwards, with wrong types and missing keys inside valid JSON.
Json J(const char* text) { return Json::parse(text); }
// Sets just the two fields that invitation detection looks at and leaves the rest at their
// defaults.
TextMessage message(const QString& text, const QString& serviceKind = {}) {
    TextMessageFields f;
    f.text = text;
    f.serviceKind = serviceKind;
    return TextMessage(f);
}
} // namespace

// Feeds literals straight to the readers and writers, with no backend involved. The table tests
// pair one input per row with the values expected from it; columns that stay the same from row to
// row show the defaults, so a row also proves that one bad field leaves its neighbours alone.
class SocialReadersTest : public QObject {
    Q_OBJECT
private slots:
    // Whole numbers count, written as a number or as text; everything else in the table gives 0.
    // Reals are not cut down: 12.5 becomes 0 and not 12, and so does the text "12.0". The large
    // row needs more than 32 bits.
    void asIntReadsLeniently_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "12" << qint64(12);
        QTest::newRow("negative") << "-3" << qint64(-3);
        QTest::newRow("text") << "\"12\"" << qint64(12);
        QTest::newRow("text with real") << "\"12.0\"" << qint64(0);
        QTest::newRow("real") << "12.5" << qint64(0);
        QTest::newRow("word") << "\"x\"" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("bool") << "true" << qint64(0);
        QTest::newRow("large") << "1700000000000" << qint64(1700000000000LL);
    }
    void asIntReadsLeniently() {
        QFETCH(QString, json);
        QFETCH(qint64, expected);
        QCOMPARE(asInt(Json::parse(json.toStdString())), expected);
    }

    void listsAndMaps() {
        // Entries are trimmed before repeats are removed, so " a" and "a" become one; the empty
        // text goes and the number 5 turns into "5". A value that is no list gives an empty one.
        QCOMPARE(idList(J(R"([" a", "a", "", 5])")), (QStringList{"a", "5"}));
        QCOMPARE(idList(J(R"({"a":1})")), QStringList{});
        // Only positive seqs are kept. "7" is read as a number, while 0, -2 and the unreadable "x"
        // drop their groups.
        const SeqMap m = readMap(J(R"({"g1":"7","g2":0,"g3":-2,"g4":"x"})"));
        QCOMPARE(m.size(), 1);
        QCOMPARE(m[0].first, QString("g1"));
        QCOMPARE(m[0].second, qint64(7));
        QCOMPARE(readMap(J("[1]")).size(), 0);
        // The keys are alternative spellings tried in order, and entries that are not objects are
        // skipped, here the 2.
        QCOMPARE(mapList(J(R"({"friendRequests":[{"a":1},2]})"), {"FriendRequests", "friendRequests"}).size(), 1);
        // A key that holds something other than a list is passed over, so the second spelling
        // still counts.
        QCOMPARE(mapList(J(R"({"FriendRequests":"no","friendRequests":[{"a":1}]})"), {"FriendRequests", "friendRequests"}).size(), 1);
        // When both spellings hold lists the first wins: the result is 2, with nothing merged in
        // from the other.
        QCOMPARE(mapList(J(R"({"FriendRequests":[{"a":1},{"b":2}],"friendRequests":[{"a":1}]})"), {"FriendRequests", "friendRequests"}).size(), 2);
        QCOMPARE(mapList(J("[]"), {"x"}).size(), 0);
        QCOMPARE(textAt(J(R"({"a":5,"b":null})"), "a"), QString("5"));
        // A null reads like a missing key, as an empty text and not as the word "null".
        QCOMPARE(textAt(J(R"({"a":5,"b":null})"), "b"), QString());
        QCOMPARE(textAt(J(R"({"a":5})"), "missing"), QString());
    }

    void profileExtras_data() {
        QTest::addColumn<QString>("ex");
        QTest::addColumn<QString>("bio");
        QTest::addColumn<bool>("findable");
        QTest::addColumn<QString>("addPolicy");
        QTest::addColumn<QString>("groupInvite");
        QTest::addColumn<qint64>("lastSeen");
        QTest::newRow("empty") << "" << "" << true << "verify" << "open" << qint64(0);
        // Text that is not a JSON object is taken as the bio itself, trimmed. That also covers
        // broken JSON and a JSON array, which stay as they were typed.
        QTest::newRow("plain text") << "  Hello " << "Hello" << true << "verify" << "open" << qint64(0);
        QTest::newRow("broken json") << "{bio: x" << "{bio: x" << true << "verify" << "open" << qint64(0);
        QTest::newRow("json array") << "[1]" << "[1]" << true << "verify" << "open" << qint64(0);
        QTest::newRow("findable false") << R"({"findable":false})" << "" << false << "verify" << "open" << qint64(0);
        // Only a real boolean false hides the user. The text "false" and null leave findable on.
        QTest::newRow("findable text") << R"({"findable":"false"})" << "" << true << "verify" << "open" << qint64(0);
        QTest::newRow("findable null") << R"({"findable":null})" << "" << true << "verify" << "open" << qint64(0);
        QTest::newRow("policies kept") << R"({"addPolicy":"closed","groupInvite":"ask"})" << "" << true << "closed" << "ask" << qint64(0);
        QTest::newRow("policy open") << R"({"addPolicy":"open","groupInvite":"closed"})" << "" << true << "open" << "closed" << qint64(0);
        // Policies must match exactly, case included; anything unknown falls back to "verify" and
        // "open".
        QTest::newRow("policy case") << R"({"addPolicy":"OPEN","groupInvite":"Ask"})" << "" << true << "verify" << "open" << qint64(0);
        QTest::newRow("policy number") << R"({"addPolicy":5,"groupInvite":""})" << "" << true << "verify" << "open" << qint64(0);
        QTest::newRow("bio trimmed, number") << R"({"bio":"  hi  "})" << "hi" << true << "verify" << "open" << qint64(0);
        QTest::newRow("lastSeen text") << R"({"lastSeen":"250"})" << "" << true << "verify" << "open" << qint64(250);
        // The latest time wins: the profile says 100, its device was seen at 500, so lastSeen is
        // 500.
        QTest::newRow("lastSeen raised by device") << R"({"lastSeen":100,"devices":[{"id":"d1","at":500}]})" << ""
                                                   << true << "verify" << "open" << qint64(500);
    }
    void profileExtras() {
        QFETCH(QString, ex);
        const ProfileDoc doc = profileFromEx(ex);
        QTEST(doc.bio, "bio");
        QTEST(doc.findable, "findable");
        QTEST(doc.addPolicy, "addPolicy");
        QTEST(doc.groupInvite, "groupInvite");
        QTEST(doc.lastSeen, "lastSeen");
    }

    void deviceListSkipsAndDefaults() {
        // Six entries give two devices. The first copy of a repeated ID stays, and entries with a
        // missing or blank ID or that are not objects are skipped.
        const auto list = deviceList(J(R"([
            {"id":"dev-aaaa1","name":" PC ","platform":"5","at":10,"ip":"1.2.3.4"},
            {"id":"dev-aaaa1","name":"second copy"},
            {"name":"no id"},
            {"id":"   "},
            {"id":"dev-bbbb2","at":"x","code":""},
            7
        ])"));
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].name, QString("PC"));
        QCOMPARE(list[0].platform, 5);
        QCOMPARE(list[0].at, qint64(10));
        // The second device has just an ID to go by: its name becomes the general label, the
        // unreadable time 0, and the empty code is derived from the ID.
        QCOMPARE(list[1].name, L("设备"));
        QCOMPARE(list[1].at, qint64(0));
        QCOMPARE(list[1].code, deviceCodeOf("dev-bbbb2"));
        QCOMPARE(list[1].title(), L("设备"));
        LoginDevice d = list[0];
        // An alias of blanks counts as none, so the title falls back to the name.
        d.alias = "   ";
        QCOMPARE(d.title(), QString("PC"));
    }

    void profileWritesOnlyWhatIsSet() {
        ProfileDoc doc;
        doc.bio = " me ";
        doc.addPolicy = "weird";
        doc.lastSeen = 100;
        // The values are given by position, so a field added or moved in LoginDevice shifts them.
        // The empty ones are there to show that they are left out when written.
        doc.devices = {LoginDevice{"d1", "PC", 5, 500, "", "", "", "", "", 0, ""}};
        const Json out = Json::parse(encodeProfile(doc).toStdString());
        // Writing tidies as it goes: the bio is trimmed, the unknown policy becomes "verify", the
        // missing code is derived and lastSeen rises from 100 to the device's 500. The text
        // comparison also fixes the key order.
        QCOMPARE(QString::fromStdString(out.dump()),
                 QString(R"({"bio":"me","findable":true,"addPolicy":"verify","groupInvite":"open","devices":[{"id":"d1","name":"PC","platform":5,"at":500,"code":")" +
                         deviceCodeOf("d1") + R"("}],"lastSeen":500})"));
        doc.devices.clear();
        const Json bare = Json::parse(encodeProfile(doc).toStdString());
        // Empty lists leave no key behind.
        QVERIFY(!bare.contains("devices"));
        QVERIFY(!bare.contains("dropped"));
        // What is written reads back the same.
        doc.dropped = {"u1"};
        doc.reads = {{"g1", 9}};
        doc.blocked = {"u2"};
        const ProfileDoc back = profileFromEx(encodeProfile(doc));
        QCOMPARE(back.dropped, doc.dropped);
        QCOMPARE(back.reads, doc.reads);
        QCOMPARE(back.blocked, doc.blocked);
        // The struct still holds "weird"; it was replaced while writing, so this field alone does
        // not come back as it was set.
        QCOMPARE(back.addPolicy, QString("verify"));
    }

    void otherUsersNeverShowDeviceAddresses() {
        // The ex field is JSON text inside JSON, hence the doubled escapes: the outer parse yields
        // a string, which is then parsed again.
        const Json entry = J("{\"userID\":\"u2\",\"nickname\":\"B\",\"ex\":\"{\\\"devices\\\":[{\\\"id\\\":\\\"d\\\",\\\"ip\\\":\\\"1.1.1.1\\\",\\\"country\\\":\\\"DE\\\"}]}\"}");
        // The second argument is the user who is looking. The same entry loses the address and
        // country for u1 and keeps the address for u2, whose own profile it is.
        QCOMPARE(personFromUser(entry, "u1").devices[0].ip, QString());
        QCOMPARE(personFromUser(entry, "u1").devices[0].country, QString());
        QCOMPARE(personFromUser(entry, "u2").devices[0].ip, QString("1.1.1.1"));
    }

    void groupExtras_data() {
        QTest::addColumn<QString>("ex");
        QTest::addColumn<int>("color");
        QTest::addColumn<QString>("privacy");
        QTest::addColumn<QString>("invite");
        QTest::addColumn<int>("autoDelete");
        QTest::addColumn<QString>("kick");
        QTest::addColumn<QString>("mute");
        QTest::addColumn<QString>("clear");
        QTest::addColumn<bool>("reactions");
        // Unreadable text gives the same defaults as an empty object. A missing color is -1, so it
        // can be told from color 0.
        QTest::newRow("not json") << "hello" << -1 << "open" << "admin" << 0 << "owner" << "admin" << "owner" << true;
        QTest::newRow("empty object") << "{}" << -1 << "open" << "admin" << 0 << "owner" << "admin" << "owner" << true;
        QTest::newRow("color text") << R"({"color":"3"})" << 3 << "open" << "admin" << 0 << "owner" << "admin" << "owner" << true;
        // The reader does not limit the color: 9 is passed on as it stands, and whoever uses it as
        // an index has to bound it.
        QTest::newRow("color out of range") << R"({"color":9})" << 9 << "open" << "admin" << 0 << "owner" << "admin" << "owner" << true;
        QTest::newRow("autoDelete 7") << R"({"autoDelete":7})" << -1 << "open" << "admin" << 7 << "owner" << "admin" << "owner" << true;
        QTest::newRow("autoDelete text") << R"({"autoDelete":"7"})" << -1 << "open" << "admin" << 7 << "owner" << "admin" << "owner" << true;
        // 7 days is accepted as a number or as text, but 14 falls back to 0.
        QTest::newRow("autoDelete 14") << R"({"autoDelete":14})" << -1 << "open" << "admin" << 0 << "owner" << "admin" << "owner" << true;
        // The two policies allow different values: "all" is valid for invite, while for kick it
        // falls back to "owner".
        QTest::newRow("kick all") << R"({"kick":"all","invite":"all"})" << -1 << "open" << "all" << 0 << "owner" << "admin" << "owner" << true;
        QTest::newRow("policies") << R"({"kick":"admin","mute":"owner","clear":"admin","privacy":"hidden","reactions":false})"
                                  << -1 << "hidden" << "admin" << 0 << "admin" << "owner" << "admin" << false;
        // Matching is exact here too: "HIDDEN" is not "hidden", and the text "false" does not
        // switch reactions off.
        QTest::newRow("bad privacy") << R"({"privacy":"HIDDEN","reactions":"false"})" << -1 << "open" << "admin" << 0 << "owner"
                                     << "admin" << "owner" << true;
    }
    void groupExtras() {
        QFETCH(QString, ex);
        const GroupRoom g = groupExtra(ex);
        QTEST(g.colorIndex, "color");
        QTEST(g.memberPrivacy, "privacy");
        QTEST(g.invitePolicy, "invite");
        QTEST(g.autoDeleteDays, "autoDelete");
        QTEST(g.kickPolicy, "kick");
        QTEST(g.mutePolicy, "mute");
        QTEST(g.clearPolicy, "clear");
        QTEST(g.allowReactions, "reactions");
    }

    void pinsReadInChatOrder() {
        // Five entries leave three: the second "a" and the one without an ID are dropped. The rest
        // sort by seq, with the text "5" read as a number: c at 5, a at 12, and b last because 0
        // means unknown and not first.
        const auto pins = pinsFrom(J(R"({"pins":[{"id":"a","seq":12},{"id":"b","seq":0},{"id":"a","seq":1},{"text":"no id"},{"id":"c","seq":"5"}]})"));
        QCOMPARE(pins.size(), 3);
        QCOMPARE(pins[0].id, QString("c"));
        QCOMPARE(pins[1].id, QString("a"));
        QCOMPARE(pins[2].id, QString("b"));
        // The older form holds a single pin in three flat keys and carries no seq, so it reads as
        // a list of one with seq 0. An empty pinID means there is no pin.
        const auto legacy = pinsFrom(J(R"({"pinID":"m1","pinText":"t","pinName":"n"})"));
        QCOMPARE(legacy.size(), 1);
        QCOMPARE(legacy[0], (GroupPin{"m1", "t", "n", 0}));
        QVERIFY(pinsFrom(J(R"({"pinID":""})")).isEmpty());
        // Pins without own seqs follow their loaded messages; one not loaded goes last.
        const QList<GroupPin> loose{{"x", "", "", 0}, {"y", "", "", 0}, {"z", "", "", 0}};
        // The references carry the seqs that the pins lack: z has 2 and y has 3, so z comes first,
        // and x has no reference at all.
        const auto ordered = pinsInChatOrder(loose, QList<PinMessageRef>{{"y", 3, 30}, {"z", 2, 20}});
        QCOMPARE(ordered[0].id, QString("z"));
        QCOMPARE(ordered[1].id, QString("y"));
        QCOMPARE(ordered[2].id, QString("x"));
        // Written pins keep every key, seq 0 included.
        GroupRoom room;
        room.pins = {{"p", "t", "n", 0}};
        QVERIFY(encodeGroupExtra(room).contains(R"("pins":[{"id":"p","text":"t","name":"n","seq":0}])"));
        // The whole room is compared, so a field that is lost or changed on the way out or back
        // fails here.
        QCOMPARE(groupExtra(encodeGroupExtra(room)), room);
    }

    void serverRecordsReadLeniently() {
        // Numbers arrive as text or as nonsense: "12" counts, while "x" becomes 0. The color comes
        // from the nested ex text, and without a name the title falls back to the group ID.
        const GroupRoom g = groupFrom(J("{\"groupID\":\"g1\",\"memberCount\":\"12\",\"status\":\"x\",\"ex\":\"{\\\"color\\\":2}\"}"));
        QCOMPARE(g.memberCount, 12);
        QCOMPARE(g.status, 0);
        QCOMPARE(g.name, QString());
        QCOMPARE(g.colorIndex, 2);
        QCOMPARE(g.title(), QString("g1"));
        QCOMPARE(memberFrom(J(R"({"userID":"u"})")).roleLevel, 20);
        QCOMPARE(memberFrom(J(R"({"userID":"u","roleLevel":"60"})")).roleLevel, 60);
        // An unreadable role gives 20, an ordinary member, and not the 0 that a plain number read
        // would give.
        QCOMPARE(memberFrom(J(R"({"userID":"u","roleLevel":"boss","muteEndTime":"x"})")).roleLevel, 20);
        QCOMPARE(memberFrom(J(R"({"userID":"u","muteEndTime":"x"})")).muteEndTime, qint64(0));

        // Without a user ID there is nobody to show, so the reader returns nothing and not a blank
        // person; callers must check before using the result.
        QVERIFY(!personFromFriend(J(R"({"remark":"r"})")));
        QVERIFY(!personFromFriend(J(R"({"friendUser":{"userID":""}})")));
        const auto f = personFromFriend(J("{\"friendUser\":{\"userID\":7,\"nickname\":\"N\",\"ex\":\"{\\\"addPolicy\\\":\\\"closed\\\"}\"}}"));
        QVERIFY(f);
        // A numeric user ID is accepted and becomes text.
        QCOMPARE(f->userID, QString("7"));
        QCOMPARE(f->remark, QString());
        QCOMPARE(f->addPolicy, QString("closed"));
        // The same holds for blocked users, also when the info is a bare text and not an object.
        QVERIFY(!personFromBlack(J(R"({"blackUserInfo":"u1"})")));
        QVERIFY(!personFromBlack(J(R"({"blackUserInfo":{"userID":""}})")));

        const auto reqs = friendRequestsFrom(J(R"({"FriendRequests":[
            {"fromUserID":"a","faceURL":"f1","handleResult":"1","createTime":"99"},
            {"fromUserID":"b","fromFaceURL":"","faceURL":"f2"},
            {"fromUserID":"c","fromFaceURL":null,"faceURL":"f3","handleResult":"x"}]})"));
        QCOMPARE(reqs.size(), 3);
        // The picture falls back to faceURL when fromFaceURL is missing or null, as for a and c.
        // An empty text counts as an answer, so b stays without a picture and f2 is not used.
        QCOMPARE(reqs[0].fromFaceURL, QString("f1"));
        QCOMPARE(reqs[0].handleResult, 1);
        QCOMPARE(reqs[0].createTime, qint64(99));
        QCOMPARE(reqs[1].fromFaceURL, QString());
        QCOMPARE(reqs[2].fromFaceURL, QString("f3"));
        QCOMPARE(reqs[2].handleResult, 0);
    }

    void derivedTexts_data() {
        QTest::addColumn<QString>("remark");
        QTest::addColumn<QString>("nickname");
        QTest::addColumn<QString>("customID");
        QTest::addColumn<QString>("title");
        // The remark comes first, with the nickname in brackets if the two differ after trimming;
        // " Bob " next to "Bob" shows once. After them come the custom ID and finally the user ID.
        QTest::newRow("both") << "Bob" << "Robert" << "" << "Bob(Robert)";
        QTest::newRow("same") << "Bob" << " Bob " << "" << "Bob";
        QTest::newRow("no remark") << "" << " Robert " << "" << "Robert";
        QTest::newRow("custom id") << "" << "" << "  bobby  " << "bobby";
        QTest::newRow("nothing") << "" << "" << "" << "u1";
        QTest::newRow("deleted account") << "" << " 该账号已注销 " << "" << L("该账号已注销");
    }
    void derivedTexts() {
        QFETCH(QString, remark);
        QFETCH(QString, nickname);
        QFETCH(QString, customID);
        Person p;
        p.userID = "u1";
        p.remark = remark;
        p.nickname = nickname;
        p = p.withCustom(customID);
        QTEST(p.title(), "title");
    }

    void memberRolesAndMutes_data() {
        QTest::addColumn<int>("role");
        QTest::addColumn<QString>("label");
        // The rows sit on the borders: 100 is the owner, 60 to 99 are admins, and 59 is already a
        // plain member.
        QTest::newRow("owner") << 100 << L("群主");
        QTest::newRow("admin 99") << 99 << L("管理员");
        QTest::newRow("admin 60") << 60 << L("管理员");
        QTest::newRow("member 59") << 59 << L(QStringLiteral("成员"), LSense::role);
    }
    void memberRolesAndMutes() {
        QFETCH(int, role);
        GroupMember m;
        m.roleLevel = role;
        QTEST(m.roleLabel(), "label");
    }

    void muteEndInSecondsOrMilliseconds() {
        // The clock stands one second before the end of the mute, 1700000000000 in milliseconds.
        FakeClock clock(1699999999000LL);
        GroupMember m;
        // Both values name the same moment, one in seconds and one in milliseconds. Read as
        // milliseconds, the first would lie in January 1970 and the mute would look long over.
        for (qint64 end : {qint64(1700000000), qint64(1700000000000LL)}) {
            m.muteEndTime = end;
            QVERIFY(m.isMuted());
            QCOMPARE(m.muteLabel(), L("禁言中"));
        }
        clock.advance(1000);
        // The clock now equals the end exactly, and that moment no longer counts as muted.
        QVERIFY(!m.isMuted());
        // Zero and negative ends mean no mute at all.
        m.muteEndTime = 0;
        QVERIFY(!m.isMuted());
        m.muteEndTime = -5;
        QVERIFY(!m.isMuted());
    }

    void safeNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("safe");
        QTest::newRow("latin") << "a-b_c.d.png" << "a-b_c.d.png";
        QTest::newRow("space") << "my file.txt" << "my_file.txt";
        // The replacement goes by UTF-16 unit: two Chinese characters and the space give three
        // underscores, and the emoji in the next row, a surrogate pair, gives two.
        QTest::newRow("chinese") << "文件 report.pdf" << "___report.pdf";
        QTest::newRow("astral") << QString::fromUtf8("😀.png") << "__.png";
        // Dots stay and slashes are replaced, so the name remains a single path part.
        QTest::newRow("path") << "../etc/passwd" << ".._etc_passwd";
    }
    void safeNames() {
        QFETCH(QString, name);
        QTEST(uploadSafeName(name), "safe");
    }

    void deviceRoomKeepsNewest() {
        QList<LoginDevice> six;
        for (int i = 0; i < 6; ++i) {
            LoginDevice d;
            d.id = QString("d%1").arg(i);
            // The age of a device is its first time, or its last-seen time when first is 0. That
            // makes 100, 101, 50, 103, 104 and 105.
            d.first = i == 2 ? 0 : 100 + i;   // d2 has only a last-seen time
            d.at = i == 2 ? 50 : 1000;
            six.append(d);
        }
        const auto kept = makeRoomForDevice(six);
        // The two oldest leave, and the other four keep their places in the list.
        QCOMPARE(kept.size(), 4);
        QCOMPARE(kept[0].id, QString("d1"));   // d2 (at 50) and d0 (first 100) went
        QCOMPARE(kept[1].id, QString("d3"));
        // Four devices are already few enough, so nothing is removed, not even d2.
        QCOMPARE(makeRoomForDevice(six.mid(0, 4)).size(), 4);
    }

    void groupInvitations() {
        const QString card = R"({"groupID":"g1","name":"Club","members":"4","public":true,"code":"abc"})";
        // An invitation needs a group ID; without one, or with text that is not JSON, there is no
        // payload. The member count may be text.
        const auto p = groupInvitePayload(card);
        QVERIFY(p);
        QCOMPARE(p->members, 4);
        QVERIFY(p->open);
        QVERIFY(!groupInvitePayload(R"({"name":"x"})"));
        QVERIFY(!groupInvitePayload("not json"));
        // The card may be wrapped as JSON text in a content field, and the reader looks inside.
        const auto nested = groupInvitePayload("{\"content\":\"{\\\"groupID\\\":\\\"g2\\\",\\\"public\\\":true}\"}");
        QVERIFY(nested);
        QCOMPARE(nested->groupID, QString("g2"));
        // Being public is not enough to be open: this card says so but has no code, unlike the
        // first one.
        QVERIFY(!nested->open);

        // The preview follows the same rule. With a code the card is announced as a public group,
        // without one as an invitation, and a missing name is replaced by the general word for a
        // group chat.
        QCOMPARE(groupInvitePreview(message(card), false), L("[公开群] %s", "Club"));
        const QString closed = R"({"groupID":"g1","name":"Club","public":true})";
        QCOMPARE(groupInvitePreview(message(closed), true), L("进群邀请：%s", "Club"));
        QCOMPARE(groupInvitePreview(message(R"({"groupID":"g1"})"), false), L("邀请你加入 %s", L("群聊")));
        // A service kind outweighs the text: "group_join" is no invitation even with a full card,
        // and "group_invite" is one even with the text "x". Without a kind the text decides.
        QVERIFY(!isGroupInvite(message(card, "group_join")));
        QVERIFY(isGroupInvite(message(card)));
        QVERIFY(isGroupInvite(message("x", "group_invite")));
        QVERIFY(!isGroupInvite(message("hello")));
    }
};

QZ_TEST(SocialReadersTest)
#include "social_records_test.moc"
