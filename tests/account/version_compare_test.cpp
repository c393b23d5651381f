// Version parts, comparison and the required-update rule.

#include <QTest>

#include "account/app_update.h"
#include "qz_test.h"

using namespace qz;

// Pins how a version text is split into integers, how two are ordered, and when a newer one must
// be downloaded. Each rule is a table: Qt Test runs a slot once for each row its _data slot adds,
// and the slot fetches the columns by name. The last test ties the lettered build version to the
// built-in one the download rule starts from.
class VersionCompareTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void parts_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<qint64>>("parts");
        QTest::newRow("plain") << "1.1.4" << QList<qint64>{1, 1, 4};
        QTest::newRow("letter Z") << "Z1.1.10" << QList<qint64>{1, 1, 10};
        QTest::newRow("letter T") << "T2.0" << QList<qint64>{2, 0};
        // The first Z is dropped, then the piece left is "Z1", no integer, so it goes as well and
        // 2 remains alone.
        QTest::newRow("only one letter dropped") << "ZZ1.2" << QList<qint64>{2};
        QTest::newRow("non-integer piece left out") << "1.x.5" << QList<qint64>{1, 5};
        QTest::newRow("empty") << "" << QList<qint64>{};
    }
    void parts() {
        QFETCH(QString, text);
        QFETCH(QList<qint64>, parts);
        QCOMPARE(qzVersionParts(text), parts);
    }

    void compare_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        QTest::newRow("trailing zero") << "1.1" << "1.1.0" << 0;
        QTest::newRow("minor beats patch") << "Z1.2" << "1.1.9" << 1;
        QTest::newRow("integers, not text") << "Z1.1.10" << "1.1.9" << 1;
        QTest::newRow("older") << "1.1.3" << "1.1.4" << -1;
        QTest::newRow("x piece skipped") << "1.x.5" << "1.5" << 0;
    }
    void compare() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(qzCompareVersions(a, b), result);
        // Swapping the arguments must give the exact opposite, so the "older" row also checks that
        // 1.1.4 against 1.1.3 gives 1.
        QCOMPARE(qzCompareVersions(b, a), -result);
    }

    // The expected answers are relative to qzBuiltInVersion(), which buildVersion() shows to equal
    // 1.1.4. A new major or minor number there changes which rows hold.
    void mustDownload_data() {
        QTest::addColumn<QString>("latest");
        QTest::addColumn<bool>("must");
        QTest::newRow("patch only") << "1.1.5" << false;
        QTest::newRow("patch far ahead") << "1.1.99" << false;
        QTest::newRow("minor") << "1.2.0" << true;
        QTest::newRow("major") << "2.0" << true;
        QTest::newRow("same") << "1.1.4" << false;
        QTest::newRow("older minor") << "1.0.9" << false;
    }
    void mustDownload() {
        QFETCH(QString, latest);
        QFETCH(bool, must);
        QCOMPARE(qzMustDownload(qzBuiltInVersion(), latest), must);
    }

    void buildVersion() {
        QCOMPARE(qzBuildVersion(), QStringLiteral("Z1.1.4"));
        QCOMPARE(qzCompareVersions(qzBuildVersion(), qzBuiltInVersion()), 0);
    }
};

QZ_TEST(VersionCompareTest)
#include "version_compare_test.moc"
