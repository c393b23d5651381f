// The channel rules that need no server: merging pages into a channel chat (resets, gone posts,
// replacements, the newest new post), the marks, chips and the pin label, and the channels
// cache's writer and its tolerant reader.

#include <QTest>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "chat/channel_state.h"
#include "qz_test.h"

using namespace qz;

namespace {

// The JSON texts in the reader tests spell this ID out, so they have to change along with it.
// Lowercase matters: the reader skips the same ID ending in AB.
const QString kCh = QStringLiteral("ch-0123456789ab");
const QString kSelfID = QStringLiteral("1000000001");

ChannelInfo channel(const QString& role = QStringLiteral("sub")) {
    ChannelInfo c;
    c.id = kCh;
    c.name = QStringLiteral("Birds");
    c.role = role;
    return c;
}

// The time grows with seq, so order by time and order by seq agree. An empty ID becomes p plus the
// seq and an empty text t plus the seq: post(4) is p4 with the text t4.
ChannelPost post(qint64 seq, const QString& text = {}, const QString& id = {}) {
    ChannelPost p;
    p.seq = seq;
    p.id = id.isEmpty() ? QStringLiteral("p") + QString::number(seq) : id;
    p.at = 1700000000000LL + seq;
    p.text = text.isEmpty() ? QStringLiteral("t") + QString::number(seq) : text;
    return p;
}

ChannelPost gone(qint64 seq, const QString& id) {
    ChannelPost p;
    p.seq = seq;
    p.id = id;
    p.gone = true;
    return p;
}

QStringList ids(const Thread& t) {
    QStringList out;
    for (const TextMessage& m : t.messages()) out << m.clientMsgID();
    return out;
}

Json parse(const char* text) { return Json::parse(text); }

} // namespace

class ChannelStateTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // A page merges by post ID: new posts append in time order, a known ID is replaced (its local
    // bytes kept), the newest is the highest new seq above what was held, and the sender is the
    // channel for subscribers and me for the owner.
    void mergeReplacesAppendsAndNamesTheNewest() {
        ChannelState s;
        Thread t(kCh, false, "Birds");
        QVERIFY(s.applyPosts(t, channel(), {post(1), post(2)}, false, kSelfID));
        // Puts bytes on p1 that the pages don't carry. The edited post 1 in the next page replaces
        // this message, so a merge that simply swapped it in would lose them.
        t.mutableMessages()[0] = t.messages()[0].copyWith({.localBytes = QByteArray("jpeg")});
        ChannelPost edited = post(1, "changed");
        edited.edited = 5;
        // The page comes as 4, 1, 3. The thread still has to end up as p1 to p4, and the result
        // must be 4, the highest seq, not 3, the last in the page.
        const auto newest = s.applyPosts(t, channel(), {post(4), edited, post(3)}, false, kSelfID);
        QCOMPARE(ids(t), (QStringList{"p1", "p2", "p3", "p4"}));
        QCOMPARE(t.messages()[0].text(), QStringLiteral("changed"));
        QCOMPARE(t.messages()[0].localBytes().value_or(QByteArray()), QByteArray("jpeg"));
        QCOMPARE(t.messages()[0].sendID(), kCh);
        QVERIFY(newest && newest->seq() == 4);
        QVERIFY(s.edits().value(kCh).contains("p1"));
        // Nothing new above the held seqs: no newest, also for an older page.
        QVERIFY(!s.applyPosts(t, channel(), {post(4)}, false, kSelfID));
        Thread mine(kCh, false, "Birds");
        s.applyPosts(mine, channel("owner"), {post(1)}, false, kSelfID);
        QCOMPARE(mine.messages()[0].sendID(), kSelfID);
    }

    // A gone post takes the message with its ID and any message with its positive seq, and its
    // marks; a reset keeps only local unsent posts and drops the marks before the new ones.
    void goneAndReset() {
        ChannelState s;
        Thread t(kCh, false, "Birds");
        ChannelPost liked = post(2);
        liked.reacts = {{QStringLiteral("👍"), 2}};
        liked.views = 7;
        // The third post has seq 3 but the ID m5, so the gone post 3 with ID x finds nothing by ID
        // and must remove it by seq, while the gone post 2 matches p2 both ways.
        s.applyPosts(t, channel(), {post(1), liked, post(3, {}, "m5")}, false, kSelfID);
        s.applyPosts(t, channel(), {gone(2, "p2"), gone(3, "x")}, false, kSelfID);
        QCOMPARE(ids(t), QStringList{"p1"});
        QVERIFY(!s.reacts().value(kCh).contains("p2"));
        QVERIFY(!s.views().value(kCh).contains("p2"));

        // Neither message has a seq, and their local status is what lets them outlive the reset.
        // p1, which came with a page, goes even though the resetting page is empty.
        t.mutableMessages() << TextMessage({.clientMsgID = "m9", .sendTime = 1, .localStatus = "failed"})
                   << TextMessage({.clientMsgID = "m8", .sendTime = 2, .localStatus = "pending"});
        s.applyPosts(t, channel(), {}, true, kSelfID);
        QCOMPARE(ids(t), (QStringList{"m9", "m8"}));
        QVERIFY(s.views().value(kCh).isEmpty());
        // Marks are cleared before the page is merged; the other way round, the 7 views this page
        // brings would be wiped. p2 returns though it was reported gone earlier, so a gone post
        // isn't barred from later pages. It sorts last because its time is far above 1 and 2.
        s.applyPosts(t, channel(), {liked}, true, kSelfID);
        QCOMPARE(ids(t), (QStringList{"m9", "m8", "p2"}));
        QCOMPARE(s.views().value(kCh).value("p2"), 7);
    }

    // Chips: highest count first (ties in stored order), mine marked; none with reactions off or
    // for a record with only my emoji.
    void chips() {
        ChannelState s;
        ChannelPost p = post(1);
        // The thumb with 3 comes first; the other two tie at 1 and must keep the order given here,
        // so the sort may not reorder equal counts.
        p.reacts = {{QStringLiteral("🔥"), 1}, {QStringLiteral("👍"), 3}, {QStringLiteral("🎉"), 1}};
        p.my = QStringLiteral("🎉");
        ChannelPost only = post(2);
        only.my = QStringLiteral("👍");
        s.markPost(kCh, p);
        s.markPost(kCh, only);
        const auto chips = s.chips(channel());
        QCOMPARE(chips.size(), 1);
        const QList<ChannelChip> want{{QStringLiteral("👍"), false, 3}, {QStringLiteral("🔥"), false, 1}, {QStringLiteral("🎉"), true, 1}};
        QCOMPARE(chips.value("p1"), want);
        ChannelInfo off = channel();
        off.react = false;
        QVERIFY(s.chips(off).isEmpty());
    }

    void pinLabels_data() {
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("pinText");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("id");
        // A carriage return with its line feed counts as one break, so b and c end up with a
        // single space between them.
        QTest::newRow("loaded text, lines joined") << true << "text" << "a\nb\r\nc" << "" << "a b c" << "p3";
        QTest::newRow("loaded picture") << true << "image" << "" << "" << "[图片]" << "p3";
        // When the post isn't in the thread, the label falls back on the pin's own text, then on a
        // name for its kind, and the ID is made from the seq: chpin-3.
        QTest::newRow("not loaded, pin text") << false << "text" << "" << "hi\nthere" << "hi there" << "chpin-3";
        QTest::newRow("not loaded voice") << false << "voice" << "" << "" << "[语音]" << "chpin-3";
        QTest::newRow("not loaded video") << false << "video" << "" << "" << "[视频]" << "chpin-3";
        QTest::newRow("not loaded file") << false << "file" << "" << "" << "[文件]" << "chpin-3";
        QTest::newRow("not loaded, unknown kind") << false << "poll" << "" << "" << "置顶消息" << "chpin-3";
    }
    void pinLabels() {
        QFETCH(bool, loaded);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, pinText);
        QFETCH(QString, label);
        QFETCH(QString, id);
        Thread t(kCh, false, "Birds");
        // The pin is matched by seq 3 and takes the message's own ID, p3. A text message has an
        // empty mediaKind, while the pin calls the same kind text.
        if (loaded)
            t.mutableMessages() << TextMessage({.clientMsgID = "p3", .text = text, .seq = 3,
                                       .mediaKind = kind == u"text" ? QString() : kind});
        ChannelInfo c = channel();
        c.pin = 3;
        c.pinKind = kind;
        c.pinText = pinText;
        const QList<GroupPin> pins = ChannelState::pins(t, c);
        QCOMPARE(pins.size(), 1);
        QCOMPARE(pins[0].text, label);
        QCOMPARE(pins[0].id, id);
        QCOMPARE(pins[0].seq, 3);
        // Zero stands for no pin, even with pinKind and pinText still set.
        c.pin = 0;
        QVERIFY(ChannelState::pins(t, c).isEmpty());
    }

    // The subscriber line counts in the reader's language, one subscriber in the singular.
    void subscriberLine_data() {
        QTest::addColumn<int>("lang");
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QString>("line");
        QTest::newRow("en, none") << int(QzLang::en) << 0LL << "No subscribers yet";
        QTest::newRow("en, one") << int(QzLang::en) << 1LL << "1 subscriber";
        QTest::newRow("en, two") << int(QzLang::en) << 2LL << "2 subscribers";
        QTest::newRow("zh, one") << int(QzLang::zh) << 1LL << "1 位订阅者";
        QTest::newRow("zh, many") << int(QzLang::zh) << 1200LL << "1200 位订阅者";
    }
    void subscriberLine() {
        QFETCH(int, lang);
        QFETCH(qint64, count);
        QFETCH(QString, line);
        qzApplyLang(QzLang(lang));
        const QString got = channelSubsLine(count);
        // Reset before comparing, since a failed comparison leaves the slot at once and later
        // tests expect Chinese.
        qzApplyLang(QzLang::zh);
        QCOMPARE(got, line);
    }

    // What the writer puts down the reader takes back whole.
    void cacheRoundTrip() {
        ChannelState s;
        ChannelInfo a = channel("owner");
        a.invite = "abcdefghij";
        a.joinedAt = 9;
        ChannelInfo b = channel();
        b.id = "ch-00000000000b";
        b.muted = true;
        s.keep(a);
        s.keep(b);
        ChannelInfo looked = channel();
        looked.id = QStringLiteral("ch-00000000000c");
        // A channel passed to preview() is held apart from the kept ones: the cache below has 2
        // channels, not 3, and previews() is empty after restoring.
        s.preview(looked);
        ChannelPost p = post(1);
        p.reacts = {{QStringLiteral("👍"), 2}};
        p.my = QStringLiteral("👍");
        p.edited = 3;
        s.markPost(kCh, p);
        s.markPost(b.id, post(4));   // views 0 only
        s.noteVersion(kCh, 12);
        const Json cache = s.cacheJson();
        QCOMPARE(int(cache["channels"].size()), 2);
        // Compared as text, so key order counts: r, m, e, v. The edit is cached as a plain true,
        // not as the 3 set above, and the views are written even at 0.
        QCOMPARE(cache["marks"][kCh.toStdString()]["p1"].dump(), std::string(R"({"r":{"👍":2},"m":"👍","e":true,"v":0})"));
        ChannelState back;
        back.restore(cache);
        QCOMPARE(back.channels().ids(), (QStringList{kCh, b.id}));
        QCOMPARE(*back.channels().find(kCh), a);
        QCOMPARE(*back.channels().find(b.id), b);
        QCOMPARE(back.reacts().value(kCh), s.reacts().value(kCh));
        QCOMPARE(back.edits().value(kCh), s.edits().value(kCh));
        // Covers both channels, so the 0 views of p4 have to survive as an entry and not be
        // dropped as empty.
        QCOMPARE(back.views(), s.views());
        QVERIFY(back.vers().isEmpty() && back.previews().isEmpty());
        QCOMPARE(back.cacheJson().dump(), cache.dump());
    }

    void readerTolerates_data() {
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QStringList>("channels");
        QTest::addColumn<QString>("marks");   // the marks as the writer puts them back
        const QString ok = R"({"id":"ch-0123456789ab","role":"sub"})";
        QTest::newRow("not json") << "{nope" << QStringList() << "{}";
        QTest::newRow("not an object") << "[1]" << QStringList() << "{}";
        QTest::newRow("channels not an array") << R"({"channels":{"a":1}})" << QStringList() << "{}";
        // Skipped are a number, a string, an ID with capital letters, an empty role and the role
        // admin. The one good channel among them is still read.
        QTest::newRow("bad elements skipped")
            << QString(R"({"channels":[1,"x",%1,{"id":"ch-0123456789AB","role":"sub"},{"id":"ch-00000000000b","role":""},)"
                       R"({"id":"ch-00000000000c","role":"admin"}]})").arg(ok)
            << QStringList{"ch-0123456789ab"} << "{}";
        QTest::newRow("marks of unknown channels and non-objects skipped")
            << QString(R"({"channels":[%1],"marks":{"ch-00000000000b":{"p1":{"v":1}},"ch-0123456789ab":{"p1":3,"p2":{"v":2}}}})").arg(ok)
            << QStringList{"ch-0123456789ab"} << R"({"ch-0123456789ab":{"p2":{"v":2}}})";
        // Counts are read as whole numbers above 0: "3" becomes 3, while 0, x, -1 and 2.5 are each
        // dropped without losing the rest of the record.
        QTest::newRow("counts as text, 0 and junk dropped")
            << QString(R"({"channels":[%1],"marks":{"ch-0123456789ab":{"p1":{"r":{"a":"3","b":0,"c":"x","d":-1,"e":2.5}}}}})").arg(ok)
            << QStringList{"ch-0123456789ab"} << R"({"ch-0123456789ab":{"p1":{"r":{"a":3}}}})";
        // The bad r of p1 becomes an empty object and m keeps the record alive; p2 has neither
        // counts nor m, so nothing of it is written back.
        QTest::newRow("only my emoji kept, r not an object")
            << QString(R"({"channels":[%1],"marks":{"ch-0123456789ab":{"p1":{"r":[1],"m":"x"},"p2":{"r":{}}}}})").arg(ok)
            << QStringList{"ch-0123456789ab"} << R"({"ch-0123456789ab":{"p1":{"r":{},"m":"x"}}})";
        QTest::newRow("edited only when exactly true")
            << QString(R"({"channels":[%1],"marks":{"ch-0123456789ab":{"p1":{"e":true},"p2":{"e":1},"p3":{"e":"true"}}}})").arg(ok)
            << QStringList{"ch-0123456789ab"} << R"({"ch-0123456789ab":{"p1":{"e":true}}})";
        // Views follow another rule than reaction counts: 0 is kept here, where a count of 0 is
        // dropped.
        QTest::newRow("views: 0 and text kept, negative and junk not")
            << QString(R"({"channels":[%1],"marks":{"ch-0123456789ab":{"p1":{"v":0},"p2":{"v":"5"},"p3":{"v":-2},"p4":{"v":"x"}}}})").arg(ok)
            << QStringList{"ch-0123456789ab"} << R"({"ch-0123456789ab":{"p1":{"v":0},"p2":{"v":5}}})";
    }
    void readerTolerates() {
        QFETCH(QString, cache);
        QFETCH(QStringList, channels);
        QFETCH(QString, marks);
        const Json value = Json::parse(cache.toStdString(), nullptr, false);
        ChannelState s;
        // The parse above reports bad text as a discarded value instead of throwing, and this
        // turns it into null, so restore() has to cope with null as well as with a wrong shape.
        s.restore(value.is_discarded() ? Json() : value);
        QCOMPARE(s.channels().ids(), channels);
        QCOMPARE(QString::fromStdString(s.cacheJson()["marks"].dump()), marks);
    }

    // Fields of a cached channel read leniently: numbers as text, flags only by true or false.
    void readerFieldDefaults() {
        ChannelState s;
        // The values yes, 0 and 1 aren't booleans, so public, react and muted keep their defaults
        // of false, true and false, while forward takes its real false. unread reads "4" as 4, and
        // name turns the number 7 into text.
        s.restore(parse(R"({"channels":[{"id":"ch-0123456789ab","role":"owner","public":"yes","react":0,)"
                        R"("forward":false,"unread":"4","muted":1,"name":7}]})"));
        const ChannelInfo* c = s.channels().find(kCh);
        QVERIFY(c);
        QVERIFY(!c->isPublic && c->react && !c->forward && !c->muted);
        QCOMPARE(c->unread, 4);
        QCOMPARE(c->name, QStringLiteral("7"));
    }
};
QZ_TEST(ChannelStateTest)

#include "channel_state_test.moc"
