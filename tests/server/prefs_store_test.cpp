#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/prefs_store.h"

using namespace qz;

class PrefsStoreTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void typedValuesSurviveReopen() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        {
            PrefsStore s(path);
            s.setString("t", QString::fromUtf8("中文 ' \"; DROP TABLE prefs; --"));
            s.setStringList("l", {"a", "", "b"});
            s.setInt("i", 1234567890123LL);
            s.setDouble("d", 1.05);
            s.setBool("b", false);
            s.setString("gone", "x");
            s.remove("gone");
        }
        PrefsStore s(path);
        QCOMPARE(s.getString("t"), std::optional<QString>(QString::fromUtf8("中文 ' \"; DROP TABLE prefs; --")));
        QCOMPARE(s.getStringList("l"), std::optional<QStringList>(QStringList{"a", "", "b"}));
        QCOMPARE(s.getInt("i"), std::optional<qint64>(1234567890123LL));
        QCOMPARE(s.getDouble("d"), std::optional<double>(1.05));
        QCOMPARE(s.getBool("b"), std::optional<bool>(false));
        QVERIFY(!s.contains("gone"));
        // Reads of another type answer "missing", an integer reads as a real.
        QVERIFY(!s.getString("i"));
        QVERIFY(!s.getBool("t"));
        QCOMPARE(s.getDouble("i"), std::optional<double>(1234567890123.0));
        QCOMPARE(s.keys().size(), 5);
    }

    void failedWriteIsSeenAndChangesNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        PrefsStore s(path, 0);
        s.setString("k", "old");
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "prefs-test-lock");
            other.setDatabaseName(path);
            QVERIFY(other.open());
            QSqlQuery lock(other);
            QVERIFY(lock.exec("BEGIN IMMEDIATE"));
            QVERIFY(lock.exec("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES ('x', 4, 'y')"));
            bool thrown = false;
            try {
                s.apply({{"k", PrefValue(QStringLiteral("new"))}, {"k2", PrefValue(QStringLiteral("v"))}});
            } catch (const PrefsError& e) {
                thrown = true;
                QVERIFY(!e.message().isEmpty());
            }
            QVERIFY(thrown);
            QCOMPARE(s.getString("k"), std::optional<QString>(QStringLiteral("old")));
            QVERIFY(!s.contains("k2"));
            QVERIFY(lock.exec("ROLLBACK"));
            lock = QSqlQuery();
            other.close();
        }
        QSqlDatabase::removeDatabase("prefs-test-lock");
        s.setString("k", "new");
        QCOMPARE(PrefsStore(path).getString("k"), std::optional<QString>(QStringLiteral("new")));
    }

    void unopenableStoreThrows() {
        QTemporaryDir dir;
        QFile blocker(dir.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY_THROWS_EXCEPTION(PrefsError, PrefsStore(dir.filePath("file/p.sqlite")));
    }
};

QZ_TEST(PrefsStoreTest)
#include "prefs_store_test.moc"
