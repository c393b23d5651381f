// The report dialog: the composition of the report text, the reason chips, the note's limit and
// the answer it gives.

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include "base/l10n.h"
#include "kit/kx_style_dialogs.h"
#include "kit/report_dialog.h"
#include "qz_test.h"

using namespace qz;

// Opens the report dialog in a 480 by 640 window and checks the text it composes, what its
// controls allow and what its task hands back. Opening returns a task while the dialog becomes a
// child of the window, so a test finds it there, works its chips, note and buttons, and awaits the
// task last: submitting yields the composed text, cancelling an empty optional. Where a test
// depends on the language, it is applied before the dialog opens, because the labels are read from
// it.
class ReportDialogTest : public QObject {
    Q_OBJECT
private slots:
    void composedText_data() {
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << "" << "" << "";
        // A note of white space counts as no note: trimming leaves nothing, so neither a blank
        // line nor a lone colon gets into the report.
        QTest::newRow("spaces only") << "" << "   \n " << "";
        QTest::newRow("reason only") << "诈骗" << "" << "诈骗";
        // The note is trimmed before a full-width colon joins it to the reason, so the outer
        // spaces and the newline are gone while the space inside "too loud" stays.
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
        // The dialog has to be in the window's tree as soon as open returns; no event loop turn
        // lies between the two lines.
        KxDialog* dialog = window.findChild<KxDialog*>();
        QVERIFY(dialog);
        auto* content = dialog->findChild<ReportDialog*>();
        QVERIFY(content);
        // The last button submits and the first one cancels; the tests below rely on that order.
        KxTextButton* submit = dialog->buttons().last();
        QVERIFY(!submit->isEnabled());
        QCOMPARE(content->chips().size(), 5);
        QCOMPARE(content->chips().at(2)->text(), L(QStringLiteral("诈骗")));

        QTest::mouseClick(content->chips().at(2), Qt::LeftButton);
        QCOMPARE(content->reason(), QStringLiteral("诈骗"));   // the source text, whatever the language
        QVERIFY(submit->isEnabled());
        // A second click on the chosen chip takes the choice back, and with no note either, submit
        // is disabled again.
        QTest::mouseClick(content->chips().at(2), Qt::LeftButton);
        QVERIFY(content->reason().isEmpty());
        QVERIFY(!submit->isEnabled());

        content->noteField()->setPlainText(QStringLiteral("   "));
        QVERIFY(!submit->isEnabled());
        // Text over the limit is cut, not refused: of 301 characters the first 300 stay.
        content->noteField()->setPlainText(QString(301, QLatin1Char('x')));
        QCOMPARE(content->noteField()->toPlainText().size(), 300);
        content->noteField()->setPlainText(QStringLiteral(" details "));
        // The fifth chip is "其他". With the note " details " trimmed, the answer is "其他：details",
        // in Chinese although the dialog is shown in English.
        QTest::mouseClick(content->chips().at(4), Qt::LeftButton);
        window.grab().save(QDir::temp().filePath(QStringLiteral("report_dialog.png")));
        QTest::mouseClick(submit, Qt::LeftButton);
        const auto text = QZ_AWAIT(std::move(task));
        QCOMPARE(text, std::optional<QString>(QStringLiteral("其他：details")));
        qzApplyLang(std::nullopt);
    }

    // Every reason chip shows its whole text inside the dialog, in both languages: chips that do
    // not fit on a row go to the next.
    void chipsShowWhole_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::newRow("en") << QzLang::en;
        QTest::newRow("zh") << QzLang::zh;
    }
    void chipsShowWhole() {
        QFETCH(QzLang, lang);
        qzApplyLang(lang);
        QWidget window;
        window.resize(480, 640);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto task = ReportDialog::open(&window, L(QStringLiteral("举报这条消息")));
        KxDialog* dialog = window.findChild<KxDialog*>();
        QVERIFY(dialog);
        auto* content = dialog->findChild<ReportDialog*>();
        QVERIFY(content);
        // Lets pending layout events run, since the sizes and positions below are read straight
        // from the chips.
        QCoreApplication::processEvents();
        auto* scroll = content->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // The viewport's rectangle in window coordinates, the same system the chips are mapped to
        // below. A chip that could only be reached by scrolling falls outside it and fails.
        const QRect seen(scroll->viewport()->mapTo(&window, QPoint(0, 0)), scroll->viewport()->size());
        for (QAbstractButton* chip : content->chips()) {
            const int textWidth = chip->fontMetrics().horizontalAdvance(chip->text());
            // The chip needs its size hint and at least 24 pixels beyond its text, so a label
            // squeezed to its bare width fails too.
            QVERIFY2(chip->width() >= chip->sizeHint().width() && chip->width() >= textWidth + 24,
                     qPrintable(QStringLiteral("%1: %2 of %3").arg(chip->text()).arg(chip->width()).arg(textWidth)));
            const QRect at(chip->mapTo(&window, QPoint(0, 0)), chip->size());
            QVERIFY2(seen.contains(at), qPrintable(chip->text()));
        }
        // The rows take their room from the note: the body still fits its dialog unscrolled.
        QVERIFY(scroll->widget()->height() <= scroll->viewport()->height());
        QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
        QVERIFY(!QZ_AWAIT(std::move(task)));
        qzApplyLang(QzLang::zh);
    }

    void cancelGivesNothing() {
        QWidget window;
        window.resize(480, 640);
        window.show();
        auto task = ReportDialog::open(&window, QStringLiteral("举报这条消息"));
        KxDialog* dialog = window.findChild<KxDialog*>();
        QVERIFY(dialog);
        // A reason is chosen first, so the empty answer shows that cancelling drops a choice
        // already made.
        dialog->findChild<ReportDialog*>()->toggleReason(QStringLiteral("诈骗"));
        QTest::mouseClick(dialog->buttons().first(), Qt::LeftButton);
        QVERIFY(!QZ_AWAIT(std::move(task)));
    }
};

QZ_TEST(ReportDialogTest)
#include "report_dialog_test.moc"
