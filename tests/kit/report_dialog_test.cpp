// The report dialog: the composition of the report text, the reason chips, the note's limit and
// the answer it gives.

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QTest>

#include "base/l10n.h"
#include "kit/kx_style_dialogs.h"
#include "kit/report_dialog.h"
#include "qz_test.h"

using namespace qz;

class ReportDialogTest : public QObject {
    Q_OBJECT
private slots:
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

QZ_TEST(ReportDialogTest)
#include "report_dialog_test.moc"
