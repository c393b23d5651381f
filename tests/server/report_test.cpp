// Reports: the group-message report request with its fields, the server's refusals, and the report
// dialog's composition of the text.

#include <QPlainTextEdit>
#include <QtTest>

#include "channel_fixture.h"
#include "gateway/proto_min.h"
#include "qz_test.h"
#include "server/report_api.h"
#include "shell/kx_style_dialogs.h"
#include "shell/l10n.h"

using namespace qz;
using namespace qz::test;
namespace demo = qz::dev::demo;

namespace {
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
        makeGroup(w.server(), QStringLiteral("g1"), alice, {bob});
        QZ_AWAIT(ReportApi::groupMessage(w.session(demo::kBob), QStringLiteral("g1"), reported(alice), QStringLiteral("诈骗")));
        const auto log = w.srv()->requestsTo("/svc/report");
        QCOMPARE(log.size(), 1);
        QCOMPARE(log.first().userID, bob);
        QCOMPARE(QString::fromUtf8(log.first().body),
                 QStringLiteral("{\"groupID\":\"g1\",\"messageID\":\"m-1\",\"seq\":17,\"sendID\":\"%1\",\"sendTime\":1234,\"text\":\"buy now\","
                                "\"mediaKind\":\"image\",\"mediaURL\":\"https://x/y.png\",\"reason\":\"诈骗\"}").arg(alice));
        // Someone outside the group cannot report its messages.
        QVERIFY(!failureOf(ReportApi::groupMessage(w.session(demo::kCarol), QStringLiteral("g1"), reported(alice),
                                                   QStringLiteral("其他"))).isEmpty());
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
        QCOMPARE(body.dump(), std::string("{\"channelID\":\"") + ch.id.toStdString() + "\",\"seq\":1,\"reason\":\"垃圾广告：again\"}");
        QVERIFY(!failureOf(bob.report(ch.id, 9, QStringLiteral("x"))).isEmpty());   // no such post
    }

    void composedText_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << "" << "" << "";
        QTest::newRow("spaces only") << "" << "   \n " << "";
        QTest::newRow("reason only") << "诈骗" << "" << "诈骗";
        QTest::newRow("both") << "其他" << "  too loud \n" << "其他：too loud";
        QTest::newRow("note only") << "" << " hi " << "hi";
    }
    void composedText() {
        QFETCH(QString, reason);
        QFETCH(QString, note);
        QTEST(ReportDialog::composeText(reason, note), "text");
    }

    void dialogChipsNoteAndSubmit() {
        qzApplyLang(QzLang::en);
        QWidget window;
        window.resize(480, 640);
        window.show();
        auto task = ReportDialog::open(&window, QStringLiteral("Report this message"));
        KxDialog* dialog = window.findChild<KxDialog*>();
        QVERIFY(dialog);
        auto* content = dialog->findChild<ReportDialog*>();
        QVERIFY(content);
        KxTextButton* submit = dialog->buttons().last();
        QVERIFY(!submit->isEnabled());
        QCOMPARE(content->chips().size(), 5);
        QCOMPARE(content->chips().at(2)->text(), L(QStringLiteral("诈骗")));

        QTest::mouseClick(content->chips().at(2), Qt::LeftButton);
        QCOMPARE(content->reason(), QStringLiteral("诈骗"));   // the source text, whatever the language
        QVERIFY(submit->isEnabled());
        QTest::mouseClick(content->chips().at(2), Qt::LeftButton);
        QVERIFY(content->reason().isEmpty());
        QVERIFY(!submit->isEnabled());

        content->noteField()->setPlainText(QStringLiteral("   "));
        QVERIFY(!submit->isEnabled());
        content->noteField()->setPlainText(QString(301, QLatin1Char('x')));
        QCOMPARE(content->noteField()->toPlainText().size(), 300);
        content->noteField()->setPlainText(QStringLiteral(" details "));
        QTest::mouseClick(content->chips().at(4), Qt::LeftButton);
        window.grab().save(QDir::temp().filePath(QStringLiteral("report_dialog.png")));
        QTest::mouseClick(submit, Qt::LeftButton);
        const auto text = QZ_AWAIT(std::move(task));
        QCOMPARE(text, std::optional<QString>(QStringLiteral("其他：details")));
        qzApplyLang(std::nullopt);
    }

    void cancelGivesNothing() {
        QWidget window;
        window.resize(480, 640);
        window.show();
        auto task = ReportDialog::open(&window, QStringLiteral("举报这条消息"));
        KxDialog* dialog = window.findChild<KxDialog*>();
        QVERIFY(dialog);
        dialog->findChild<ReportDialog*>()->toggleReason(QStringLiteral("诈骗"));
        QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
        QVERIFY(!QZ_AWAIT(std::move(task)));
    }
};

QZ_TEST(ReportTest)
#include "report_test.moc"
