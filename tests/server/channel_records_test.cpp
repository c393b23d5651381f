// Channel and post records, IDs, cards and share links: pure readers that take every odd input
// without failing.

#include <QTest>
#include <nlohmann/json.hpp>

#include "server/proto_min.h"
#include "qz_test.h"
#include "server/channel_api_records.h"
#include "server/invite_api.h"
#include "server_fixture.h"
#include "base/l10n.h"

using namespace qz;

// The tests call the readers directly with literal text or JSON and need no backend. The _data
// functions supply the rows for the test of the same name.
class ChannelRecordsTest : public QObject {
    Q_OBJECT
    std::unique_ptr<test::OriginScope> origin_;

private slots:
    // Qt Test runs init and cleanup around each data row as well, so every row gets a scope of its
    // own.
    void init() { origin_ = std::make_unique<test::OriginScope>(QStringLiteral("http://127.0.0.1:1")); }
    // The scope has to end here. If it were left to the assignment in init, the new scope would be
    // built before the old one was destroyed, and the two would overlap.
    void cleanup() { origin_.reset(); }

    // A valid ID is "ch-" and exactly twelve lower-case hex digits; the rows miss that form by one
    // detail at a time.
    void channelIDs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("twelve hex") << "ch-0123456789ab" << true;
        QTest::newRow("upper case") << "ch-0123456789AB" << false;
        QTest::newRow("eleven") << "ch-0123456789a" << false;
        QTest::newRow("thirteen") << "ch-0123456789abc" << false;
        QTest::newRow("not hex") << "ch-0123456789ag" << false;
        QTest::newRow("no prefix") << "0123456789abcd" << false;
        // In many regular expressions a closing $ also matches before a final newline, so this row
        // guards the true end of the text.
        QTest::newRow("trailing newline") << "ch-0123456789ab\n" << false;
        QTest::newRow("empty") << "" << false;
    }
    void channelIDs() {
        QFETCH(QString, text);
        QTEST(isChannelID(text), "valid");
    }

    void quoteIDs_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("some");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<qint64>("seq");
        // This row uses the writer's own output, so it ties channelQuoteID and channelQuoteOf to
        // the same format.
        QTest::newRow("made") << channelQuoteID("ch-00000000abcd", 42) << true << "ch-00000000abcd" << qint64(42);
        // An unreadable number still gives a quote, with seq 0, whereas a bad channel ID or a
        // wrong number of parts gives none.
        QTest::newRow("seq not a number") << "chp:ch-00000000abcd:x" << true << "ch-00000000abcd" << qint64(0);
        QTest::newRow("four parts") << "chp:ch-00000000abcd:4:2" << false << "" << qint64(0);
        QTest::newRow("bad channel") << "chp:ch-XYZ:4" << false << "" << qint64(0);
        QTest::newRow("other prefix") << "ann:ch-00000000abcd:4" << false << "" << qint64(0);
    }
    void quoteIDs() {
        QFETCH(QString, text);
        QFETCH(bool, some);
        const auto q = channelQuoteOf(text);
        QCOMPARE(q.has_value(), some);
        // Rows without a quote stop here, because the lines below dereference it.
        if (!some) return;
        QTEST(q->channelID, "channel");
        QTEST(q->seq, "seq");
    }

    // Codes are 10 to 32 characters long. The rows stand on both sides of each limit: 9 and 33
    // fail, 10 and 32 pass.
    void inviteCodes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("10") << "abcDEF_-09" << true;
        QTest::newRow("9") << "abcDEF_-0" << false;
        QTest::newRow("32") << QString(32, 'a') << true;
        QTest::newRow("33") << QString(33, 'a') << false;
        QTest::newRow("dot") << "abcdefghi." << false;
        QTest::newRow("space") << "abcde fghij" << false;
    }
    void inviteCodes() {
        QFETCH(QString, text);
        QTEST(isInviteCode(text), "valid");
    }

    void shareLinks_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("kind");   // "" for none
        QTest::addColumn<QString>("code");
        QTest::newRow("channel") << "https://mivora.test/?join=abcdefghij" << "channel" << "abcdefghij";
        // The code has to pass the same length rule as in inviteCodes; with nine characters the
        // text is not taken as a link at all.
        QTest::newRow("nine-char code") << "https://mivora.test/?join=abcdefghi" << "" << "";
        QTest::newRow("group") << "https://mivora.test/?group=G_roup-1234" << "group" << "G_roup-1234";
        QTest::newRow("www host, any path") << "https://WWW.Mivora.test/x/y?group=abcdefghij" << "group" << "abcdefghij";
        // Such a link is recognised but carries no code, so a caller must look at the kind before
        // using the code.
        QTest::newRow("expired") << "https://mivora.test/?channel=ch-00000000abcd" << "expired" << "";
        // join is preferred even when group comes first in the query, so the result does not
        // depend on the order of parameters.
        QTest::newRow("join wins") << "https://mivora.test/?group=bbbbbbbbbb&join=aaaaaaaaaa" << "channel" << "aaaaaaaaaa";
        QTest::newRow("foreign host") << "https://evil.test/?join=abcdefghij" << "" << "";
        // The host must match as a whole; starting with the site's name is not enough.
        QTest::newRow("look-alike host") << "https://mivora.test.evil.test/?join=abcdefghij" << "" << "";
        // Plain http is turned down while the site itself uses https; linksFollowTheSiteOrigin
        // shows the other case.
        QTest::newRow("plain http") << "http://mivora.test/?join=abcdefghij" << "" << "";
        QTest::newRow("own scheme") << "mivora://open?join=abcdefghij" << "channel" << "abcdefghij";
        // Without "//" the URL has no host part, so the app's own scheme must be accepted on its
        // query alone.
        QTest::newRow("own scheme, no host") << "mivora:?group=abcdefghij" << "group" << "abcdefghij";
        QTest::newRow("spaces around") << "  https://mivora.test/?join=abcdefghij \n" << "channel" << "abcdefghij";
        QTest::newRow("no query") << "https://mivora.test/" << "" << "";
        QTest::newRow("not a link") << "hello there" << "" << "";
    }
    void shareLinks() {
        QFETCH(QString, text);
        QFETCH(QString, kind);
        const auto link = qzInviteLink(text);
        QCOMPARE(link.has_value(), !kind.isEmpty());
        if (!link) return;
        QCOMPARE(link->kind, kind);
        QTEST(link->code, "code");
    }

    void linksAreReadBack() {
        QCOMPARE(qzChannelLinkOf("abcdefghij"), QStringLiteral("https://mivora.test/?join=abcdefghij"));
        // The group link goes straight back into the reader, so a change to one side's format
        // shows up here.
        QCOMPARE(qzInviteLink(qzGroupLinkOf("abcdefghij"))->kind, QStringLiteral("group"));
    }

    // A site served over plain http (with a port) gets links that open on it, and reads them back;
    // an https link to the same site is still ours.
    void linksFollowTheSiteOrigin() {
        // The current settings are copied and just the site and its scheme changed, so the other
        // endpoints keep their values.
        EndpointConfig c = Endpoints::config();
        c.site = QStringLiteral("127.0.0.1:8790");
        c.siteScheme = QStringLiteral("http");
        Endpoints::setConfigForTesting(c);
        QCOMPARE(qzChannelLinkOf("abcdefghij"), QStringLiteral("http://127.0.0.1:8790/?join=abcdefghij"));
        QCOMPARE(qzGroupLinkOf("abcdefghij"), QStringLiteral("http://127.0.0.1:8790/?group=abcdefghij"));
        QCOMPARE(qzInviteLink(qzGroupLinkOf("abcdefghij"))->kind, QStringLiteral("group"));
        // https is accepted whatever the site's scheme, while http is accepted when the site uses
        // it. The port belongs to the site's name and has to match too.
        QCOMPARE(qzInviteLink(QStringLiteral("https://127.0.0.1:8790/?join=abcdefghij"))->kind, QStringLiteral("channel"));
        QVERIFY(!qzInviteLink(QStringLiteral("http://other.test/?join=abcdefghij")));
    }

    // An invitation is a link alone or a bracketed label line followed by a link. Other text
    // around a link makes it an ordinary message.
    void pasted_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("code");   // "" for none
        const QString link = QStringLiteral("https://mivora.test/?join=abcdefghij");
        QTest::newRow("link alone") << link << "abcdefghij";
        QTest::newRow("english label") << "[Public channel] Birds\n" + link << "abcdefghij";
        QTest::newRow("chinese group label") << "[公开群] 徒步\nhttps://mivora.test/?group=abcdefghij" << "abcdefghij";
        QTest::newRow("japanese label, CRLF") << "[公開チャンネル] 鳥\r\n" + link + "\r\n" << "abcdefghij";
        // Blank lines are not counted, so this is still one label and one link; the three-line row
        // below fails because its extra line has text.
        QTest::newRow("blank lines between") << "\n[Public group] G\n\n\n" + link + "\n" << "abcdefghij";
        QTest::newRow("ordinary first line") << "look at this\n" + link << "";
        QTest::newRow("three lines") << "[Public channel] A\nB\n" + link << "";
        // qzInviteLink recognises this link as expired, but pastedInvite gives nothing for it,
        // since there is no code to join with.
        QTest::newRow("expired") << QStringLiteral("https://mivora.test/?channel=ch-00000000abcd") << "";
        QTest::newRow("foreign host") << QStringLiteral("https://other.test/?join=abcdefghij") << "";
        QTest::newRow("wrong length") << QStringLiteral("https://mivora.test/?join=abc") << "";
        QTest::newRow("empty") << "  \n " << "";
    }
    void pasted() {
        QFETCH(QString, text);
        QFETCH(QString, code);
        const auto got = pastedInvite(text);
        QCOMPARE(got.has_value(), !code.isEmpty());
        if (got) QCOMPARE(got->code, code);
    }

    void postReadsLeniently() {
        const auto p = ChannelPost::fromJson(Json::parse(R"({"seq": 7})"));
        // Without an ID of its own a post gets one made from its number, so 7 becomes "p7". An
        // empty ID is treated the same way below.
        QCOMPARE(p.id, QStringLiteral("p7"));
        QCOMPARE(p.kind, QStringLiteral("text"));
        QVERIFY(p.reacts.isEmpty());

        // Of the five reactions two survive: 👍 with 2 and 😂 with "3" read as 3. The zero count and
        // the two unreadable ones are dropped, so a listed reaction has a count above 0.
        const auto q = ChannelPost::fromJson(Json::parse(
            R"({"seq":"9","id":"","gone":"true","at":12.9,"reacts":{"👍":2,"❤":0,"😂":"3","x":"y","z":[1]},
                "media":{"url":5,"size":"77","w":"wide"},"album":"no","views":null,"edited":"1"})"));
        QCOMPARE(q.seq, 9);
        QCOMPARE(q.id, QStringLiteral("p9"));
        QVERIFY(!q.gone);   // only the JSON true
        // Fractions are cut off, so 12.9 becomes 12.
        QCOMPARE(q.at, 12);
        QCOMPARE(q.reacts.size(), 2);
        QCOMPARE(q.reactCount(QStringLiteral("👍")), 2);
        QCOMPARE(q.reactCount(QStringLiteral("😂")), 3);
        QCOMPARE(q.url, QStringLiteral("5"));
        QCOMPARE(q.size, 77);
        // Text that is no number gives 0, while "77" above is read as 77.
        QCOMPARE(q.w, 0);
        QCOMPARE(q.edited, 1);
        // Not an object at all: the defaults.
        QCOMPARE(ChannelPost::fromJson(Json::parse("[1,2]")).kind, QStringLiteral("text"));
    }

    void postBecomesMessage() {
        auto p = ChannelPost::fromJson(Json::parse(
            R"({"seq":3,"id":"p3","at":50,"kind":"image","text":"cap","media":{"url":"u","name":"n","size":9,"secs":1,"w":2,"h":3},
                "album":{"id":"a","idx":1,"cnt":3}})"));
        // The argument becomes the sender of the message, and the post's ID becomes its client
        // message ID.
        const TextMessage m = p.toMessage(QStringLiteral("ch-00000000abcd"));
        QCOMPARE(m.clientMsgID(), QStringLiteral("p3"));
        QCOMPARE(m.sendID(), QStringLiteral("ch-00000000abcd"));
        QCOMPARE(m.mediaKind(), QStringLiteral("image"));
        QCOMPARE(m.mediaAlbumCount(), 3);
        QCOMPARE(m.sendTime(), 50);
        QCOMPARE(m.seq(), 3);
        // The media and album fields are still filled in; changing the kind alone must hide them,
        // so the album count falls from 3 to 0.
        p.kind = QStringLiteral("text");
        const TextMessage t = p.toMessage(QStringLiteral("me"));
        QVERIFY(t.mediaKind().isEmpty());
        QVERIFY(t.mediaURL().isEmpty());
        QCOMPARE(t.mediaAlbumCount(), 0);
    }

    void infoDefaultsAndCache() {
        const auto i = ChannelInfo::fromJson(Json::object());
        // A reply that leaves these two out means they are allowed, while the flags on the next
        // line are off unless stated.
        QVERIFY(i.forward && i.react);
        QVERIFY(!i.isPublic && !i.muted && !i.banned);
        const Json j = i.toJson();
        // Fields without a value are left out of the stored form, and fromJson gives them the same
        // defaults again.
        QVERIFY(!j.contains("invite") && !j.contains("joinedAt") && !j.contains("banned"));
        QCOMPARE(i.title(), L("频道"));
        const auto k = ChannelInfo::fromJson(Json::parse(
            R"({"id":"ch-00000000abcd","name":" N ","public":true,"invite":"abcdefghij","subs":"4","forward":false,
                "role":"owner","joinedAt":5,"banned":true})"));
        // Writing and reading back must give an equal record; a field added to just one of the two
        // functions would be lost from the cache.
        QCOMPARE(ChannelInfo::fromJson(k.toJson()), k);
        QVERIFY(k.mine() && k.joined());
        QCOMPARE(k.title(), QStringLiteral("N"));
        QCOMPARE(k.link(), QStringLiteral("https://mivora.test/?join=abcdefghij"));
        // k is const, so the new read position can appear only in the copy returned.
        QCOMPARE(k.copyWith(true, 8).read, 8);
    }

    void channelCards() {
        ChannelInfo info;
        info.id = QStringLiteral("ch-00000000abcd");
        // One character over the limit of 120: the text is cut to 120 and "…" is added. The later
        // case of exactly 120 stays as it is.
        info.about = QString(121, QLatin1Char('a'));
        ChannelCard c = ChannelCard::of(info, QStringLiteral("TICKET"));
        QCOMPARE(c.about, QString(120, QLatin1Char('a')) + QStringLiteral("…"));
        QCOMPARE(c.ticket, QStringLiteral("TICKET"));
        QVERIFY(!c.legacy());
        const Json j = Json::parse(c.toCard().toStdString());
        QVERIFY(j.contains("ticket") && !j.contains("code"));
        QCOMPARE(QString::fromStdString(j["type"].get<std::string>()), QStringLiteral("channel"));
        // Without a ticket a private channel's card counts as legacy, and so does a public one
        // further down; the ticket makes the difference.
        QVERIFY(ChannelCard::of(info).legacy());
        info.about = QString(120, QLatin1Char('b'));
        QCOMPARE(ChannelCard::of(info).about, info.about);

        const auto back = ChannelCard::from(c.toCard());
        QVERIFY(back);
        QCOMPARE(back->ticket, QStringLiteral("TICKET"));
        // The ID has to be a valid channel ID, and "ch-1" is too short, so there is no card even
        // though the JSON is well formed.
        QVERIFY(!ChannelCard::from(QStringLiteral(R"({"type":"channel","channelID":"ch-1"})")));
        QVERIFY(!ChannelCard::from(QStringLiteral("not json")));
        QVERIFY(!ChannelCard::from(QString()));

        info.isPublic = true;
        info.name = QStringLiteral("Birds");
        // A public channel's card drops the ticket passed in, so callers need not check the
        // channel's kind first.
        ChannelCard pub = ChannelCard::of(info, QStringLiteral("ignored"));
        QVERIFY(pub.ticket.isEmpty());
        QVERIFY(pub.legacy());
        // The fallback is a label line and then the link. This channel has no share code, so
        // nothing follows the line break.
        QCOMPARE(pub.fallback(), QStringLiteral("[公开频道] Birds\n"));
    }

    void groupCards() {
        QVERIFY(!GroupCard::from(QStringLiteral(R"({"groupID":""})")));
        QVERIFY(!GroupCard::from(QStringLiteral("nope")));
        // The card may come wrapped: content is a string that itself holds JSON, and the reader
        // has to parse that second level to find the group.
        const auto nested = GroupCard::from(QStringLiteral("{\"content\":\"{\\\"groupID\\\":\\\"g1\\\",\\\"public\\\":true,\\\"code\\\":\\\"abcdefghij\\\"}\"}"));
        QVERIFY(nested);
        QCOMPARE(nested->groupID, QStringLiteral("g1"));
        QVERIFY(nested->open());
        QCOMPARE(nested->link(), QStringLiteral("https://mivora.test/?group=abcdefghij"));

        GroupCard priv;
        priv.groupID = QStringLiteral("g2");
        priv.ticket = QStringLiteral("T");
        // Both values are set on a private card, but just the ticket may be written out.
        priv.code = QStringLiteral("C");
        const Json pj = Json::parse(priv.toText().toStdString());
        QVERIFY(pj.contains("ticket") && !pj.contains("code"));
        // This card is public but has no code, so the key is left out instead of being written
        // empty.
        GroupCard pub;
        pub.groupID = QStringLiteral("g3");
        pub.isPublic = true;
        const Json uj = Json::parse(pub.toText().toStdString());
        QVERIFY(!uj.contains("ticket") && !uj.contains("code"));
        // The name is empty, so the label uses the general word for a group, and with no code the
        // link after the line break is empty.
        QCOMPARE(pub.copyText(), storeL(QStringLiteral("[公开群] %s"), L(QStringLiteral("群聊"))) + QStringLiteral("\n"));
        // A name made of spaces counts as no name, so the title falls back as well.
        QCOMPARE(GroupInvite::fromJson(Json::parse(R"({"name":"   ","members":"3"})")).title(), L(QStringLiteral("群聊")));
    }
};

QZ_TEST(ChannelRecordsTest)
#include "channel_records_test.moc"
