// The join sheet. Alice sends Bob the card of her private channel; in Bob's app a click on the card
// shows the sheet over his home page, and only its join button joins him: a tap beside it and its
// cancel button join nothing, and after the join his app shows the channel's chat. A refused join
// keeps the sheet open with the refusal shown; a join on its way can't be closed under it.
// Pictures of the sheet over the home page in both themes and languages (into KX_GRAB_DIR).

#include <QTest>

#include "base/detached_task.h"
#include "front/channel_pages.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "front/group_pages.h"
#include "conversation/timeline.h"
#include "conversation/timeline_rows.h"
#include "home/home_panes.h"
#include "home/list_pane.h"
#include "home_apps.h"
#include "kit/fold_layout.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "look_rows.h"
#include "pages/channel_pages.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {

JoinSheet* shownSheet(QzNavigator& nav) {
    JoinSheet* sheet = nullptr;
    waitUntil([&] { return (sheet = qobject_cast<JoinSheet*>(nav.top())) != nullptr && sheet->isVisible(); });
    return sheet;
}

// Bob's app in the navigator, and Alice's private channel with a ticket bound to Bob's chat with
// her: what a card she sends him carries.
struct PrivateCard {
    NavApp app{1100, demo::kBob};
    ChannelInfo channel;
    QString ticket;

    bool start() {
        if (!linkUp(*app.home)) return false;
        const Session alice = app.sessionOf(demo::kAlice);
        ChannelApi api(alice);
        channel = await(api.create(QStringLiteral("观鸟小组 Birdwatch"),
                                   QStringLiteral("每周末一起去湿地看鸟，分享照片和记录。Weekend walks to the wetlands, with photos "
                                                  "and notes from every trip."),
                                   false));
        await(api.post(channel.id, QStringLiteral("c1"), QStringLiteral("text"), QStringLiteral("hello")));
        // Carol is its one subscriber so far.
        const QString kind = QStringLiteral("channel");
        const QString forCarol = await(InviteApi(alice).ticket(channel.id, kind, QStringLiteral("u:") + demo::kCarolID));
        await(InviteApi(app.sessionOf(demo::kCarol)).ticketAccept(forCarol));
        ticket = await(InviteApi(alice).ticket(channel.id, kind, QStringLiteral("u:") + demo::kBobID));
        carolsAccept = acceptsSoFar();
        return !ticket.isEmpty();
    }
    QString cardText() const { return ChannelCard::of(channel, ticket).toCard(); }
    int acceptsSoFar() { return int(app.srv->requestsTo(QStringLiteral("/svc/invite/ticket/accept")).size()); }
    // Bob's ticket accepts.
    int accepts() { return acceptsSoFar() - carolsAccept; }
    int carolsAccept = 0;
    bool joined() { return app.home->homeSession()->channels().channelState().channels().contains(channel.id); }
};

// A join held until the test lets it go, then refused (false) or done (true).
struct HeldJoin {
    std::shared_ptr<KxAnswer> gate;
    int calls = 0;
    static QCoro::Task<void> run(HeldJoin* self) {
        ++self->calls;
        self->gate = std::make_shared<KxAnswer>();
        const std::shared_ptr<KxAnswer> gate = self->gate;
        const QVariant answer = co_await gate->wait();
        if (!answer.toBool()) throw ChatApiException(QStringLiteral("这个频道已经满了"));
    }
};

QCoro::Task<void> countCall(std::shared_ptr<int> calls) {
    ++*calls;
    co_return;
}

JoinSheetArgs sheetArgs(std::function<QCoro::Task<void>()> join) {
    JoinSheetArgs a;
    a.title = QStringLiteral("读书会");
    a.line = QStringLiteral("私有频道 · 3 位订阅者");
    a.button = QStringLiteral("加入频道");
    a.join = std::move(join);
    return a;
}

} // namespace

class ChannelJoinSheetTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        // What start-up registers with the home page.
        installChannelPages();
    }

    void joinsOnlyFromItsButton() {
        PrivateCard w;
        QVERIFY(w.start());
        // Alice sends the card to Bob.
        auto alice = signedIn(w.app.srv, demo::kAlice);
        QVERIFY(linkUp(*alice));
        SendTextOptions o;
        o.recvUserID = QString::fromLatin1(demo::kBobID);
        o.card = w.cardText();
        const QString fallback = ChannelCard::of(w.channel, w.ticket).fallback();
        const TextMessage sent = await(alice->homeSession()->gateway().sendText(fallback, o));

        HomePage& bob = *w.app.home;
        const QString key = HomeSession::key(QString::fromLatin1(demo::kAliceID), false);
        const std::optional<QPointF> at = openChatAt(bob, key, sent.clientMsgID(), RowHit::Kind::Card);
        QVERIFY(at);
        Timeline* timeline = bob.openChatView()->timeline();
        const auto tapCard = [&] {
            QTest::mouseClick(timeline, Qt::LeftButton, {}, at->toPoint());
            return shownSheet(w.app.nav);
        };

        // The card shows the sheet; the preview joins nothing.
        JoinSheet* sheet = tapCard();
        QVERIFY(sheet);
        QCOMPARE(sheet->args().title, w.channel.title());
        QCOMPARE(sheet->args().line, QStringLiteral("私有频道 · 1 位订阅者"));
        QCOMPARE(sheet->args().about, w.channel.about);
        QCOMPARE(sheet->joinButton()->text(), QStringLiteral("加入频道"));
        // On a wide window the sheet keeps its width and stands on the lower edge.
        QCOMPARE(sheet->card().width(), JoinSheet::kMaxWidth);
        QCOMPARE(sheet->card().bottom(), sheet->rect().bottom());
        QCOMPARE(w.accepts(), 0);

        // A tap beside it closes it, and so does its cancel button: nothing joined.
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(20, 20));
        QVERIFY(waitUntil([&] { return w.app.nav.top() == &bob; }));
        sheet = tapCard();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.app.nav.top() == &bob; }));
        QCOMPARE(w.accepts(), 0);
        QVERIFY(!w.joined());

        // Its button joins, and the channel's chat opens.
        sheet = tapCard();
        QVERIFY(sheet);
        QTest::mouseClick(sheet->joinButton(), Qt::LeftButton);
        HomeSession* s = bob.homeSession();
        const QString channelKey = "u:" + w.channel.id;
        QVERIFY(waitUntil([&] { return s->model().activeKey() == channelKey && w.joined(); }));
        QCOMPARE(w.app.nav.top(), static_cast<QWidget*>(&bob));
        QCOMPARE(w.accepts(), 1);
        QVERIFY(waitUntil([&] { return bob.openChatView()->key() == channelKey; }));
        QCOMPARE(s->model().thread(channelKey)->messages().value(0).text(), QStringLiteral("hello"));
    }

    // A refusal shows the server's text and leaves the sheet for another try; while a join is on
    // its way both buttons are off and neither Escape nor a tap beside closes the sheet.
    void refusedOrBusy() {
        QzRail::instance().resetForTests();
        QzNavigator nav;
        nav.resize(420, 640);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        HeldJoin held;
        auto* sheet = new JoinSheet(sheetArgs([&held] { return HeldJoin::run(&held); }));
        const QString name = routes::kJoinSheet;
        auto shown = nav.push(sheet, name, false);
        // Narrow: edge to edge.
        QCOMPARE(sheet->card().width(), nav.width());

        QTest::mouseClick(sheet->joinButton(), Qt::LeftButton);
        QCOMPARE(held.calls, 1);
        QVERIFY(sheet->busy() && !sheet->joinButton()->isEnabled() && !sheet->cancelButton()->isEnabled());
        QTest::keyClick(sheet, Qt::Key_Escape);
        QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseClick(sheet->joinButton(), Qt::LeftButton);
        QCOMPARE(held.calls, 1);
        QCOMPARE(nav.top(), static_cast<QWidget*>(sheet));

        held.gate->settle(false);
        QVERIFY(waitUntil([&] { return !sheet->busy(); }));
        QCOMPARE(centerToastText(), QStringLiteral("这个频道已经满了"));
        QCOMPARE(nav.top(), static_cast<QWidget*>(sheet));
        QVERIFY(sheet->joinButton()->isEnabled() && sheet->cancelButton()->isEnabled());

        // Another try goes through and closes the sheet with true.
        QTest::mouseClick(sheet->joinButton(), Qt::LeftButton);
        QCOMPARE(held.calls, 2);
        held.gate->settle(true);
        QCOMPARE(await(std::move(shown)), Value(true));
    }

    void closesWithoutJoining_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << QStringLiteral("cancel");
        QTest::newRow("escape") << QStringLiteral("escape");
        QTest::newRow("beside") << QStringLiteral("beside");
    }
    void closesWithoutJoining() {
        QFETCH(QString, how);
        QzNavigator nav;
        nav.resize(900, 640);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        auto calls = std::make_shared<int>(0);
        auto* sheet = new JoinSheet(sheetArgs([calls] { return countCall(calls); }));
        auto shown = nav.push(sheet, routes::kJoinSheet, false);
        nav.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&nav));
        if (how == u"cancel") QTest::mouseClick(sheet->cancelButton(), Qt::LeftButton);
        else if (how == u"escape") QTest::keyClick(sheet, Qt::Key_Escape);
        else QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(sheet->card().left() - 10, sheet->card().top() + 10));
        QCOMPARE(await(std::move(shown)), Value(false));
        QCOMPARE(*calls, 0);
    }

    // The sheet over Bob's home page, as the card shows it.
    void pictures_data() { lookRows(); }
    void pictures() {
        RowLook look;
        PrivateCard w;
        QVERIFY(w.start());
        detachTask(w.app.home->homeSession()->channelPages().openChannelCard(w.cardText()));
        JoinSheet* sheet = shownSheet(w.app.nav);
        QVERIFY(sheet);
        QCOMPARE(sheet->joinButton()->text(), look.zh() ? QStringLiteral("加入频道") : QStringLiteral("Join channel"));
        QCOMPARE(sheet->args().line, look.zh() ? QStringLiteral("私有频道 · 1 位订阅者") : QStringLiteral("Private channel · 1 subscriber"));
        saveGrab(&w.app.nav, "join_sheet_" + look.tag());
        // One pane: the sheet spans the window.
        w.app.nav.resize(420, 760);
        QVERIFY(waitUntil([&] { return sheet->card().width() == 420; }));
        saveGrab(&w.app.nav, "join_sheet_narrow_" + look.tag());
        sheet->cancelButton()->click();
        QVERIFY(waitUntil([&] { return w.app.nav.top() == w.app.home; }));
        QCOMPARE(w.accepts(), 0);
    }
};
QZ_TEST(ChannelJoinSheetTest)

#include "channel_join_sheet_test.moc"
