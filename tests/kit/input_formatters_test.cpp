// A line edit tied to the account fields' limits: typing and pasting go through the same rules, and
// the cursor stays where the user was typing.

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>

#include "kit/input_formatters.h"
#include "qz_test.h"

using namespace qz;

class InputFormattersTest : public QObject {
    Q_OBJECT
private slots:
    void typedAndPasted() {
        QLineEdit edit;
        installInputFormatters(&edit, qzEmailInput);
        QTest::keyClicks(&edit, "me @ x.test");
        QCOMPARE(edit.text(), QStringLiteral("me@x.test"));
        QLineEdit code;
        installInputFormatters(&code, qzCodeInput);
        QTest::keyClicks(&code, "12x34567");
        QCOMPARE(code.text(), QStringLiteral("123456"));
        code.clear();
        QApplication::clipboard()->setText(QStringLiteral(" 9 8-7 "));
        code.paste();
        QCOMPARE(code.text(), QStringLiteral("987"));
    }

    // A character refused in the middle leaves the cursor after what was typed before it.
    void cursorStaysInPlace() {
        QLineEdit edit;
        installInputFormatters(&edit, qzEmailInput);
        edit.setText(QStringLiteral("ab@x.test"));
        edit.setCursorPosition(2);
        QTest::keyClicks(&edit, " c");
        QCOMPARE(edit.text(), QStringLiteral("abc@x.test"));
        QCOMPARE(edit.cursorPosition(), 3);
    }
};

QZ_TEST(InputFormattersTest)
#include "input_formatters_test.moc"
