// Qt's own dialogs speak the app's language: the file picker and the standard buttons take their
// texts from Qt's catalogue of the language chosen in the app, also when it changes at run time.

#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QPushButton>
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"

using namespace qz;

class QtTextsTest : public QObject {
    Q_OBJECT
private slots:
    void init() { qzLangResetForTests(); }
    void cleanup() { qzLangResetForTests(); }

    // A picker made in one language and shown while the app switches to the row's: its "Look in"
    // line and its buttons follow, and a button box made afterwards is in the new language at once.
    void dialogsFollowTheLanguage_data() {
        QTest::addColumn<QzLang>("lang");
        QTest::addColumn<QString>("catalogue");
        QTest::addColumn<QString>("cancel");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("open");
        QTest::newRow("zh") << QzLang::zh << "qtbase_zh_CN" << "取消" << "查找范围：" << "打开";
        QTest::newRow("zhHant") << QzLang::zhHant << "qtbase_zh_TW" << "取消" << "尋找於：" << "開啟";
        QTest::newRow("ja") << QzLang::ja << "qtbase_ja" << "キャンセル" << "アドレス:" << "開く";
        // Back from Chinese to Qt's own English.
        QTest::newRow("en") << QzLang::en << "qtbase_zh_CN" << "Cancel" << "Look in:" << "Open";
    }
    void dialogsFollowTheLanguage() {
        QFETCH(QzLang, lang);
        QFETCH(QString, catalogue);
        QFETCH(QString, cancel);
        QFETCH(QString, lookIn);
        QFETCH(QString, open);
        const QString file = QLibraryInfo::path(QLibraryInfo::TranslationsPath) + u'/' + catalogue + QStringLiteral(".qm");
        if (!QFile::exists(file)) QSKIP(qPrintable(file + QStringLiteral(" is not installed")));

        qzApplyLang(lang == QzLang::en ? QzLang::zh : QzLang::en);
        QFileDialog picker(nullptr, QString(), QDir::tempPath());
        picker.setOption(QFileDialog::DontUseNativeDialog);
        picker.setFileMode(QFileDialog::ExistingFile);
        picker.show();
        QVERIFY(QTest::qWaitForWindowExposed(&picker));
        auto* look = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        auto* buttons = picker.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QVERIFY(look && buttons);
        QVERIFY(look->text() != lookIn);

        qzApplyLang(lang);
        QTRY_COMPARE(look->text(), lookIn);
        QTRY_COMPARE(buttons->button(QDialogButtonBox::Cancel)->text(), cancel);
        QTRY_COMPARE(buttons->button(QDialogButtonBox::Open)->text(), open);
        QDialogButtonBox fresh(QDialogButtonBox::Cancel);
        QCOMPARE(fresh.button(QDialogButtonBox::Cancel)->text(), cancel);
    }
};

QZ_TEST(QtTextsTest)
#include "qt_texts_test.moc"
