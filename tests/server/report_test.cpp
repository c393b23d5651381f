// Reports: the group-message and channel-post report requests with their fields and the server's
// refusals.

#include <QTest>

#include <nlohmann/json.hpp>

#include "channel_fixture.h"
#include "server/proto_min.h"
#include "qz_test.h"
#include "server/report_api.h"
#include "base/l10n.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
// The group ID here is fixed to g1, so a test must create a group with that ID before reporting
// this message. Each value set here is also spelled out in the expected request body, so a change
// in one place needs the same change in the other.
TextMessage reported(const QString& sender) {
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("m-1");
    f.sendID = sender;
    f.groupID = QStringLiteral("g1");
    f.text = QStringLiteral("buy now");
    f.sendTime = 1234;
    f.seq = 17;
    f.mediaKind = QStringLiteral("image");
    f.mediaURL = QStringLiteral("https://x/y.png");
    return TextMessage(f);
}
} // namespace

class ReportTest : public QObject {
    Q_OBJECT
private slots:
    void groupMessageReportCarriesItsFields() {
        SocialWorld w;
        const QString alice = w.session(demo::kAlice).userID;
        const QString bob = w.session(demo::kBob).userID;
        // Bob is a member, so his report is taken. Carol is left out on purpose, which is what
        // makes her report fail further down.
        makeGroup(w.server(), QStringLiteral("g1"), alice, {bob});
        QZ_AWAIT(ReportApi::groupMessage(w.session(demo::kBob), QStringLiteral("g1"), reported(alice), QStringLiteral("诈骗")));
        const auto log = w.srv()->requestsTo("/svc/report");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().userID, bob);
        // The body is compared as text, so field order counts as much as the values. Only the
        // sender ID varies, and it is filled in through %1.
        QCOMPARE(QString::fromUtf8(log.first().body),
                 QStringLiteral("{\"groupID\":\"g1\",\"messageID\":\"m-1\",\"seq\":17,\"sendID\":\"%1\",\"sendTime\":1234,\"text\":\"buy now\","
                                "\"mediaKind\":\"image\",\"mediaURL\":\"https://x/y.png\",\"reason\":\"诈骗\"}").arg(alice));
        // Someone outside the group cannot report its messages.
        QVERIFY(!failureOf(ReportApi::groupMessage(w.session(demo::kCarol), QStringLiteral("g1"), reported(alice),
                                                   QStringLiteral("其他"))).isEmpty());
        // The refusal comes with HTTP status 200 and a non-zero errCode, so the client has to find
        // it in the body and pass on its errMsg.
        w.srv()->setFault("/svc/report", dev::Fault::status(200, "{\"errCode\":1001,\"errMsg\":\"举报太频繁，请稍后再试\"}"));
        QCOMPARE(failureOf(ReportApi::groupMessage(w.session(demo::kBob), QStringLiteral("g1"), reported(alice),
                                                   QStringLiteral("其他"))),
                 L(QStringLiteral("举报太频繁，请稍后再试")));
    }

    void channelPostReport() {
        SocialWorld w;
        ChannelApi alice(w.session(demo::kAlice));
        ChannelApi bob(w.session(demo::kBob));
        const ChannelInfo ch = QZ_AWAIT(alice.create(QStringLiteral("B"), QString(), true));
        QZ_AWAIT(alice.post(ch.id, QStringLiteral("c"), QStringLiteral("text"), QStringLiteral("spam")));
        QZ_AWAIT(bob.report(ch.id, 1, QStringLiteral("垃圾广告：again")));
        const Json body = lastBody(w.srv(), "/svc/channel/report");
        // The keys are expected as channelID, seq, reason, which is not alphabetical, so Json must
        // keep insertion order for this comparison to hold.
        QCOMPARE(body.dump(), std::string("{\"channelID\":\"") + ch.id.toStdString() + "\",\"seq\":1,\"reason\":\"垃圾广告：again\"}");
        QVERIFY(!failureOf(bob.report(ch.id, 9, QStringLiteral("x"))).isEmpty());   // no such post
    }
};

QZ_TEST(ReportTest)
#include "report_test.moc"
