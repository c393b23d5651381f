/*
 * Checks the rules for typed sign-in fields and the labels shown for devices, mostly through
 * tables of input and expected output. The input tests run text through the formatter of one
 * field, which cuts or drops characters, and separately ask whether a finished password is
 * acceptable. The device tests cover the short code taken from an installation ID, the names too
 * general to show and the country labels. They then run describeThisDevice, first on a substituted
 * information provider and last on the real machine, so the substitute must be cleared after every
 * test.
 */
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/device_label.h"
#include "server/input_limits.h"

using namespace qz;

class InputLimitsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void formatters_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("code digits only") << "code" << "12a3 4-5" << "12345";
        QTest::newRow("code at most 6") << "code" << "12345678" << "123456";
        // Full-width digits are digits to Unicode and to QChar::isDigit, so the filter has to
        // accept ASCII 0 to 9 alone.
        QTest::newRow("code full-width digits refused") << "code" << "１２３" << "";
        QTest::newRow("nickname 20") << "nickname" << QString(25, 'n') << QString(20, 'n');
        // The emoji takes two UTF-16 units, so 19 + 2 = 21 and the limit of 20 falls inside the
        // pair. The whole pair goes, leaving 19 and not half a character.
        QTest::newRow("nickname keeps pairs whole") << "nickname" << QString(19, 'n') + QString::fromUtf8("😀") << QString(19, 'n');
        // The leading space counts towards the limit: 1 space + 31 letters = 32.
        QTest::newRow("password 32, spaces kept") << "password" << " " + QString(40, 'p') << " " + QString(31, 'p');
        QTest::newRow("email drops whitespace") << "email" << " a b\tc@d.e\n" << "abc@d.e";
        QTest::newRow("email 64") << "email" << QString(70, 'e') << QString(64, 'e');
    }
    void formatters() {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        // Any field name other than the first three selects the email formatter, so a new field
        // needs its own branch.
        const InputFormatters& f = field == "code" ? qzCodeInput : field == "nickname" ? qzNicknameInput : field == "password" ? qzPasswordInput : qzEmailInput;
        QCOMPARE(applyInputFormatters(f, typed), expected);
    }

    void password_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("problem");
        QTest::newRow("5") << QString(5, 'x') << true;
        QTest::newRow("6") << QString(6, 'x') << false;
        QTest::newRow("32") << QString(32, 'x') << false;
        QTest::newRow("33") << QString(33, 'x') << true;
        // Spaces count as characters and are not trimmed, in line with the formatter that keeps
        // them.
        QTest::newRow("6 spaces") << QString(6, ' ') << false;
        QTest::newRow("empty") << QString() << true;
    }
    void password() {
        QFETCH(QString, password);
        QFETCH(bool, problem);
        const auto p = passwordProblem(password);
        QCOMPARE(p.has_value(), problem);
        if (problem) QCOMPARE(*p, QStringLiteral("密码需要 6 到 32 位"));
    }
};

class DeviceLabelTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    // Qt Test runs this after each data row too, so the provider set by describe() does not reach
    // describeRealMachine().
    void cleanup() { setDeviceInfoProviderForTesting(nullptr); }

    void code_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // The code is the last four ASCII letters or digits, in upper case and padded with zeros
        // on the left. Separators are skipped and not counted: "x-y-z-w9" becomes XYZW9 and then
        // YZW9.
        QTest::newRow("installation id") << "1767225600000000-10000427" << "0427";
        QTest::newRow("short") << "ab" << "00AB";
        QTest::newRow("nothing usable") << "-_/ é" << "0000";
        QTest::newRow("mixed") << "x-y-z-w9" << "YZW9";
        QTest::newRow("non-ascii skipped") << "ab测c" << "0ABC";
    }
    void code() {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(deviceCodeOf(id), expected);
    }

    void generic_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("generic");
        QTest::newRow("Windows trimmed") << "  Windows " << true;
        // Only the blanks around a name are ignored; letter case counts, so "windows" is taken as
        // a name someone chose.
        QTest::newRow("windows lower") << "windows" << false;
        QTest::newRow("blank") << "   " << true;
        QTest::newRow("Linux") << "Linux" << true;
        QTest::newRow("computer") << "电脑" << true;
        QTest::newRow("web") << " 网页 " << true;
        QTest::newRow("real name") << "alice-desk" << false;
    }
    void generic() {
        QFETCH(QString, name);
        QFETCH(bool, generic);
        QCOMPARE(isGenericDeviceName(name), generic);
    }

    void country_data() {
        QTest::addColumn<QString>("country");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Korea") << "Korea" << "韩国";
        QTest::newRow("South Korea") << " South Korea " << "韩国";
        QTest::newRow("Hong Kong") << "Hong Kong" << "中国香港";
        QTest::newRow("unknown trimmed") << "  Norway " << "Norway";
        QTest::newRow("case matters") << "japan" << "japan";
        QTest::newRow("blank") << "  " << "";
    }
    void country() {
        QFETCH(QString, country);
        QFETCH(QString, expected);
        QCOMPARE(countryLabel(country), expected);
    }

    void describe_data() {
        QTest::addColumn<QString>("computer");
        QTest::addColumn<QString>("product");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("os");
        // The expected fallback is asked for and not written out, so the rows do not depend on the
        // platform the tests run on.
        const QString fb = fallbackDeviceName();
        QTest::newRow("both") << " desk " << " Debian 12 " << false << "desk" << "Debian 12";
        QTest::newRow("no computer name") << "" << "Debian 12" << false << "Debian 12" << "Debian 12";
        // Empty answers put the fallback in both name and os, while a failed query in the next row
        // leaves os empty.
        QTest::newRow("nothing") << " " << "" << false << fb << fb;
        QTest::newRow("query fails") << "" << "" << true << fb << "";
    }
    void describe() {
        QFETCH(QString, computer);
        QFETCH(QString, product);
        QFETCH(bool, fails);
        QFETCH(QString, name);
        QFETCH(QString, os);
        // The row's values are captured by copy. The exception must be absorbed by
        // describeThisDevice, which still returns a snapshot with a usable name and code.
        setDeviceInfoProviderForTesting([=]() -> DeviceInfo {
            if (fails) throw std::runtime_error("no device information");
            return {computer, product};
        });
        const DeviceSnapshot s = QZ_AWAIT(describeThisDevice(QStringLiteral("1767225600000000-77")));
        QCOMPARE(s.name, name);
        QCOMPARE(s.os, os);
        // The hyphen is skipped, so the last four characters are the two final zeros of the first
        // part and then 77.
        QCOMPARE(s.code, QStringLiteral("0077"));
    }

    void describeRealMachine() {
        // The machine's name is unknown here, so only its presence is checked; the code depends on
        // the ID alone and can be exact.
        const DeviceSnapshot s = QZ_AWAIT(describeThisDevice(QStringLiteral("x")));
        QVERIFY(!s.name.isEmpty());
        QVERIFY(!s.os.isEmpty());
        QCOMPARE(s.code, QStringLiteral("000X"));
    }
};

QZ_TEST(InputLimitsTest)
QZ_TEST(DeviceLabelTest)
#include "limits_test.moc"
