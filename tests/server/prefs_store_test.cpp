#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {
// A second connection to a store's file through Qt's SQLite driver, as earlier versions of the
// app wrote it. Its queries must go before it does.
class OtherConnection {
public:
    OtherConnection(const QString& path, const QString& name) : name_(name) {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        open_ = db.open();
    }
    ~OtherConnection() {
        QSqlDatabase::database(name_, false).close();
        QSqlDatabase::removeDatabase(name_);
    }
    bool isOpen() const { return open_; }
    QSqlQuery query() const { return QSqlQuery(QSqlDatabase::database(name_, false)); }

private:
    QString name_;
    bool open_ = false;
};
} // namespace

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
            OtherConnection other(path, "prefs-test-lock");
            QVERIFY(other.isOpen());
            QSqlQuery lock = other.query();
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
        }
        s.setString("k", "new");
        QCOMPARE(PrefsStore(path).getString("k"), std::optional<QString>(QStringLiteral("new")));
    }

    // Files written by earlier versions (through Qt's SQLite driver, texts bound as UTF-16) read
    // back the same, and a row of a kind this version doesn't know stays in the file untouched.
    void filesOfEarlierVersionsReadBack() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        {
            OtherConnection old(path, "prefs-test-old");
            QVERIFY(old.isOpen());
            QSqlQuery q = old.query();
            QVERIFY(q.exec("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, kind INTEGER NOT NULL, value TEXT NOT NULL)"));
            QVERIFY(q.prepare("INSERT INTO prefs (key, kind, value) VALUES (?, ?, ?)"));
            const QList<std::tuple<QString, int, QString>> rows = {
                {QString::fromUtf8("名字"), 4, QString::fromUtf8("中文 😀")}, {"n", 2, "42"}, {"future", 9, "?"}};
            for (const auto& [k, kind, v] : rows) {
                q.addBindValue(k);
                q.addBindValue(kind);
                q.addBindValue(v);
                QVERIFY(q.exec());
            }
        }
        {
            PrefsStore s(path);
            QCOMPARE(s.getString(QString::fromUtf8("名字")), std::optional<QString>(QString::fromUtf8("中文 😀")));
            QCOMPARE(s.getInt("n"), std::optional<qint64>(42));
            QVERIFY(!s.contains("future"));
            s.setString("n", "x");
        }
        OtherConnection again(path, "prefs-test-again");
        QVERIFY(again.isOpen());
        QSqlQuery q = again.query();
        QVERIFY(q.exec("SELECT kind, value FROM prefs WHERE key = 'future'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 9);
        QCOMPARE(q.value(1).toString(), QStringLiteral("?"));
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
