// Where alert keys lead and the openers of the side pages, against the loopback backend with a
// view that records the pages pushed over the home screen: Alice signed in, Bob saved on the
// same machine with a chat of his own that Alice has never seen.

#include <QTest>

#include "account_fixture.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/chat_box.h"
#include "home_fixture.h"
#include "server/chat_box_store.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
const QString kAlice = QString::fromLatin1(demo::kAlice);
const QString kBob = QString::fromLatin1(demo::kBob);
const QString kDave = QStringLiteral("7000000004");      // a stranger Bob once wrote with
const QString kChannel = QStringLiteral("ch-0123456789ab");
const QString kGroup = QStringLiteral("g-hikers");

// Records the pages the session pushes and answers each with the next queued result.
class RouteView : public RecordingView {
public:
    QList<PageChoice> pushed;
    QList<std::any> answers;
    QCoro::Task<std::any> pushPage(PageChoice choice) override {
        pushed << choice;
        co_return answers.isEmpty() ? std::any() : answers.takeFirst();
    }
    QStringList kinds() const {
        QStringList out;
        for (const PageChoice& c : pushed) out << pageKindName(c.kind);
        return out;
    }
};

TextMessage text(const QString& id, const QString& from, const QString& to, qint64 seq, const QString& kind = {}) {
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = to, .text = QStringLiteral("hi"),
                        .sendTime = 1700000000000LL + seq, .seq = seq, .serviceKind = kind});
}

struct Routes {
    SessionWorld w;
    RouteView view;
    HomeSession* s = nullptr;
    QStringList links, channels;

    explicit Routes(bool ready = true) {
        saveAccounts(w.srv, {{demo::kAlice, demo::kAlicePassword}, {demo::kBob, demo::kBobPassword}});
        // Bob's stored chats: one with Dave, whom Alice does not know.
        Json box = Json::object();
        Thread dave(kDave, false, QStringLiteral("Dave"));
        dave.messages << text("d1", kDave, kBobID, 1);
        box[("u:" + kDave).toStdString()] = box::chatJson(dave);
        saveThreadsText(kBobID, box::text(box));
        s = w.open(demo::kAlice).session.get();
        s->setView(&view);
        await(s->readAccounts());
        s->routeHooks.openChannelRef = [this](const QString& id) { channels << id; };
        Person bob;
        bob.userID = kBobID;
        bob.nickname = QStringLiteral("Bob");
        s->setState([&] {
            s->pushReady = ready;
            s->friends << bob;
            Thread chat(kBobID, false, QStringLiteral("Bob"));
            chat.messages << text("b1", kBobID, kAliceID, 1);
            s->model().threads.put(chat);
            s->model().threads.put(Thread(kGroup, true, QStringLiteral("Hikers")));
        });
    }
    QString active() const { return s->model().activeKey.value_or(QString()); }
    QString switchedTo() const { return view.homes.isEmpty() ? QString() : view.homes[0].email + u'|' + view.homeKeys[0]; }
};
} // namespace

class HomeRoutesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // Every key form: what opens here, which saved account is switched to with which key, and
    // what the link and channel openers are handed.
    void alertKeys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("opened");     // the open chat afterwards ("" none)
        QTest::addColumn<QString>("switched");   // e-mail "|" open key of the switch ("" none)
        QTest::addColumn<QString>("handed");     // "link:" or "channel:" + what the opener got
        const QString bob = "u:" + kBobID;
        QTest::newRow("friend's chat") << bob << bob << "" << "";
        QTest::newRow("group") << "g:" + kGroup << "g:" + kGroup << "" << "";
        QTest::newRow("bare user ID") << kBobID << bob << "" << "";
        QTest::newRow("two IDs, mine first") << kAliceID + "_" + kBobID << bob << "" << "";
        QTest::newRow("two IDs, mine last") << kBobID + "_" + kAliceID << bob << "" << "";
        QTest::newRow("mine twice: saved messages") << kAliceID + "_" + kAliceID << "u:" + kAliceID << "" << "";
        QTest::newRow("channel") << "u:" + kChannel << "" << "" << "channel:" + kChannel;
        QTest::newRow("bare channel ID") << kChannel << "" << "" << "channel:" + kChannel;
        QTest::newRow("group key never a channel") << "g:" + kChannel << "" << "" << "";
        QTest::newRow("unknown group") << "g:g-nobody" << "" << "" << "";
        QTest::newRow("stranger in Bob's chats") << "u:" + kDave << "" << kBob + "|u:" + kDave << "";
        QTest::newRow("stranger nobody knows") << "u:7000000099" << "u:7000000099" << "" << "";
        QTest::newRow("account: Bob") << "account:" + kBob + "|u:" + kCarolID << "" << kBob + "|u:" + kCarolID << "";
        QTest::newRow("to: Bob") << "to:999," + kBobID + "|g:g1" << "" << kBob + "|g:g1" << "";
        QTest::newRow("account: mine") << "account:" + kAlice + "|" + bob << bob << "" << "";
        QTest::newRow("account: mine, nothing inside") << "account:" + kAlice + "|" << "" << "" << "";
        QTest::newRow("link") << QStringLiteral("link:mivora://join/g/abc") << "" << "" << "link:mivora://join/g/abc";
        QTest::newRow("empty") << "" << "" << "" << "";
    }
    void alertKeys() {
        QFETCH(QString, key);
        QFETCH(QString, opened);
        QFETCH(QString, switched);
        QFETCH(QString, handed);
        Routes r;
        r.s->openFromAlert(key);
        if (!opened.isEmpty()) QVERIFY(waitUntil([&] { return r.active() == opened; }));
        if (!switched.isEmpty()) QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty(); }));
        QTest::qWait(50);
        QCOMPARE(r.active(), opened);
        QCOMPARE(r.switchedTo(), switched);
        QStringList got;
        for (const QString& l : r.links) got << "link:" + l;
        for (const QString& c : r.channels) got << "channel:" + c;
        if (!r.s->lastLink.isEmpty()) got << "link:" + r.s->lastLink;
        QCOMPARE(got, handed.isEmpty() ? QStringList() : QStringList{handed});
        // A link opens what it names and no more: nothing joins or is sent without a click.
        QCOMPARE(r.w.requestsTo("/api/group/join_group"), 0);
        // A stranger's chat opened here is a new, empty one named after him.
        if (opened == u"u:7000000099") QVERIFY(r.s->model().threads.find(opened)->messages.isEmpty());
        if (!opened.isEmpty()) QCOMPARE(r.s->tab, 0);
    }

    // Before the local start-up, chat keys wait (the last one wins); the announcements and
    // another account's keys act at once; "applies" opens the requests page once ready.
    void keysBeforeStartUp() {
        Routes r(false);
        r.s->openFromAlert("u:" + kBobID);
        r.s->openFromAlert("g:" + kGroup);
        r.s->openFromAlert(QStringLiteral("link:later"));
        QCOMPARE(r.s->pendingOpen, std::optional<QString>("link:later"));
        r.s->openFromAlert("account:" + kBob + "|u:" + kAliceID);
        r.s->openFromAlert(QStringLiteral("u:mivora-official"));
        QVERIFY(waitUntil([&] { return !r.view.homes.isEmpty() && r.active() == u"u:mivora-official"; }));
        QVERIFY(r.links.isEmpty());
        r.s->setState([&] { r.s->pushReady = true; });
        r.s->openFromAlert(QStringLiteral("applies"));
        QCOMPARE(r.s->tab, 1);
        QCOMPARE(r.s->side, std::optional<HomeSession::SidePage>(HomeSession::SidePage::applies));
    }

    // Each opener on a wide window (the right pane) and a narrow one (a pushed page, or the
    // layer over the list), and what follows a narrow page's close.
    void openers_data() {
        QTest::addColumn<QString>("opener");
        QTest::addColumn<bool>("wide");
        QTest::addColumn<QString>("side");     // the side page afterwards
        QTest::addColumn<QString>("pushed");   // the page pushed
        QTest::addColumn<bool>("layer");
        QTest::addColumn<int>("tab");
        for (bool wide : {true, false}) {
            const char* w = wide ? "wide" : "narrow";
            QTest::newRow(qPrintable(QStringLiteral("applies, %1").arg(w)))
                << "applies" << wide << (wide ? "applies" : "") << (wide ? "" : "FriendAppliesPage") << false << 0;
            QTest::newRow(qPrintable(QStringLiteral("groups, %1").arg(w)))
                << "groups" << wide << (wide ? "groups" : "") << "" << !wide << (wide ? 0 : 1);
            QTest::newRow(qPrintable(QStringLiteral("channels, %1").arg(w)))
                << "channels" << wide << (wide ? "channels" : "") << "" << !wide << (wide ? 0 : 1);
            QTest::newRow(qPrintable(QStringLiteral("downloads, %1").arg(w)))
                << "downloads" << wide << (wide ? "downloads" : "") << (wide ? "" : "DownloadsPage") << false << 0;
            QTest::newRow(qPrintable(QStringLiteral("moments, %1").arg(w)))
                << "moments" << wide << (wide ? "moments" : "") << (wide ? "" : "MomentsPage") << false << 0;
        }
    }
    void openers() {
        QFETCH(QString, opener);
        QFETCH(bool, wide);
        QFETCH(QString, side);
        QFETCH(QString, pushed);
        QFETCH(bool, layer);
        QFETCH(int, tab);
        Routes r;
        r.view.two = wide;
        int momentsRefreshed = 0;
        r.s->routeHooks.refreshMoments = [&] { ++momentsRefreshed; };
        const int friendLoads = r.w.requestsTo("/api/friend/get_friend_list");
        if (opener == u"applies") await(r.s->openApplies());
        if (opener == u"groups") r.s->openGroups();
        if (opener == u"channels") r.s->openChannels();
        if (opener == u"downloads") await(r.s->openDownloads());
        if (opener == u"moments") await(r.s->openMoments());
        QCOMPARE(r.s->side ? HomeSession::sideName(*r.s->side) : QString(), side);
        QCOMPARE(r.view.kinds(), pushed.isEmpty() ? QStringList() : QStringList{pushed});
        QCOMPARE(r.s->layerOpen, layer);
        QCOMPARE(r.s->layerChannels, opener == u"channels");
        QCOMPARE(r.s->tab, tab);
        if (wide && (opener == u"groups" || opener == u"channels")) QCOMPARE(r.s->layerFrom, QStringLiteral("groups"));
        // Closing the narrow requests page reloads the contacts; the moments feed the badge.
        QCOMPARE(r.w.requestsTo("/api/friend/get_friend_list") - friendLoads, !wide && opener == u"applies" ? 1 : 0);
        QCOMPARE(momentsRefreshed, !wide && opener == u"moments" ? 1 : 0);
        if (!wide && opener == u"moments") QCOMPARE(r.view.pushed[0].routeName, QStringLiteral("moments"));
    }

    // The announcements: from the friends tab the tab stays and closing returns there; from
    // elsewhere the chats tab; a jump gets the "ann:" prefix once.
    void openAnnounce_data() {
        QTest::addColumn<bool>("fromFriends");
        QTest::addColumn<QString>("jump");
        QTest::addColumn<QString>("jumpId");
        QTest::newRow("from the friends tab") << true << "" << "";
        QTest::newRow("from an alert") << false << "" << "";
        QTest::newRow("a quote without prefix") << false << "42" << "ann:42";
        QTest::newRow("a quote with prefix") << false << "ann:42" << "ann:42";
    }
    void openAnnounce() {
        QFETCH(bool, fromFriends);
        QFETCH(QString, jump);
        QFETCH(QString, jumpId);
        Routes r;
        r.s->setState([&] { r.s->tab = 1; });
        const int asks = r.s->jumpAsk;
        await(r.s->openAnnounce(fromFriends, jump));
        QCOMPARE(r.active(), QStringLiteral("u:mivora-official"));
        QCOMPARE(r.s->tab, fromFriends ? 1 : 0);
        QCOMPARE(r.s->layerFrom, fromFriends ? QStringLiteral("friends") : QString());
        QCOMPARE(r.s->jumpAsk, asks + (jump.isEmpty() ? 0 : 1));
        if (!jump.isEmpty()) QCOMPARE(r.s->jumpId, jumpId);
    }
};

QZ_TEST(HomeRoutesTest)
#include "home_routes_test.moc"
