#include <QDir>
#include <QFile>
#include <QProcess>
#include <nlohmann/json.hpp>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <thread>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/local_store.h"
#include "server/prefs_store.h"
#include "server_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {
// The value the writer child stores as its n-th: about 2 MB that show whether they are whole.
QString writerValue(qint64 n) {
    const QChar fill(u'a' + char16_t(n % 26));
    return QString::number(n) + QLatin1Char(':') + QString(1 << 21, fill) + QStringLiteral(":end");
}

// Run by the test above in a child process: writes values one after another until killed, and
// prints the number of each one once the store has it on disk.
class PrefsWriterChild : public QObject {
    Q_OBJECT
private slots:
    void write() {
        const QString path = qEnvironmentVariable("MIVORA_WRITER_CHILD");
        if (path.isEmpty()) QSKIP("runs only as the writer child of killedWriterLeavesWholeValues");
        PrefsStore s(path);
        QTextStream out(stdout);
        for (qint64 n = qEnvironmentVariable("MIVORA_WRITER_FROM").toLongLong();; ++n) {
            const QByteArray utf8 = writerValue(n).toUtf8();
            // In pieces, as the chats box is handed over, then a second key by a call of its own.
            s.setTextParts("mivora.box.u", {utf8.left(1000), utf8.mid(1000, 1 << 20), utf8.mid(1000 + (1 << 20))});
            s.setInt("mivora.box.n", n);
            if (!s.flush(60000)) QFAIL(qPrintable(s.lastError()));
            out << "written " << n << '\n';
            out.flush();
        }
    }
};
// Not a suite of its own: only the test above starts it, by name.
const bool writerChildRegistered =
    qz::test::registerTest("PrefsWriterChild", [] { return static_cast<QObject*>(new PrefsWriterChild); });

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

    // A write the file refuses (another connection holds the lock, or the fault switch) changes
    // nothing on disk and throws nowhere: the map has the new values at once, the failure is
    // reported with its keys, and the next change writes the newest value of every key.
    void failedWriteStaysPendingAndIsWrittenLater_data() {
        QTest::addColumn<bool>("heldLock");
        QTest::newRow("held lock") << true;
        QTest::newRow("fault switch") << false;
    }
    // Records saved whole on every refresh of an idle account: a value the store already holds
    // (as set or as read back from the file) and the removal of a missing key write nothing, and
    // a batch writes only what changed in it.
    void unchangedValuesWriteNothing() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        {
            PrefsStore s(path);
            s.setString("t", "same");
            s.setStringList("l", {"a", "b"});
            s.setInt("i", 7);
        }
        PrefsStore s(path);
        s.setBool("b", true);
        QVERIFY(s.flush());
        const qint64 commits = s.commitsForTesting();
        s.setString("t", "same");
        s.setStringList("l", {"a", "b"});
        s.setInt("i", 7);
        s.setBool("b", true);
        s.remove("missing");
        QVERIFY(s.flush());
        QCOMPARE(s.commitsForTesting(), commits);
        s.apply({{"t", PrefValue(QStringLiteral("same"))}, {"i", std::nullopt}, {"absent", std::nullopt}});
        QVERIFY(s.flush());
        QCOMPARE(s.commitsForTesting(), commits + 1);
        QVERIFY(!s.contains("i"));
        s.setInt("i", 8);
        QVERIFY(s.flush());
        QCOMPARE(s.commitsForTesting(), commits + 2);
        PrefsStore again(path);
        QCOMPARE(again.getString("t"), std::optional<QString>(QStringLiteral("same")));
        QCOMPARE(again.getInt("i"), std::optional<qint64>(8));
    }

    void failedWriteStaysPendingAndIsWrittenLater() {
        QFETCH(bool, heldLock);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        QStringList failedKeys;
        PrefsStore::setFailureHook([&](const QStringList& keys, const QString& error) {
            QVERIFY(!error.isEmpty());
            failedKeys += keys;
        });
        PrefsStore s(path, 0);
        s.setString("k", "old");
        s.setString("kept", "before");
        QVERIFY(s.flush());
        {
            OtherConnection other(path, "prefs-test-lock");
            QVERIFY(other.isOpen());
            QSqlQuery lock = other.query();
            if (heldLock) {
                QVERIFY(lock.exec("BEGIN IMMEDIATE"));
                QVERIFY(lock.exec("INSERT OR REPLACE INTO prefs (key, kind, value) VALUES ('x', 4, 'y')"));
            } else {
                s.setFailingForTesting(true);
            }
            s.apply({{"k", PrefValue(QStringLiteral("new"))}, {"k2", PrefValue(QStringLiteral("v"))}});
            // A read after the write sees it, though the file does not have it yet.
            QCOMPARE(s.getString("k"), std::optional<QString>(QStringLiteral("new")));
            QVERIFY(!s.flush());
            QVERIFY(!s.lastError().isEmpty());
            QVERIFY(s.pending());
            s.setString("k", "newer");
            QVERIFY(!s.flush());
            QVERIFY(waitUntil([&] { return failedKeys.contains("k2"); }));
            // The file still has the old value whole.
            QVERIFY(lock.exec("SELECT value FROM prefs WHERE key = 'k'"));
            QVERIFY(lock.next());
            QCOMPARE(lock.value(0).toString(), QStringLiteral("old"));
            QVERIFY(lock.exec("SELECT count(*) FROM prefs WHERE key = 'k2'"));
            QVERIFY(lock.next());
            QCOMPARE(lock.value(0).toInt(), 0);
            if (heldLock) {
                QVERIFY(lock.exec("ROLLBACK"));
            } else {
                s.setFailingForTesting(false);
            }
        }
        s.setBool("next", true);
        QVERIFY(s.flush());
        QVERIFY(s.lastError().isEmpty());
        PrefsStore again(path);
        QCOMPARE(again.getString("k"), std::optional<QString>(QStringLiteral("newer")));
        QCOMPARE(again.getString("k2"), std::optional<QString>(QStringLiteral("v")));
        QCOMPARE(again.getString("kept"), std::optional<QString>(QStringLiteral("before")));
        QCOMPARE(again.getBool("next"), std::optional<bool>(true));
        PrefsStore::setFailureHook({});
    }

    // Text pieces are stored as their joined text, and a store opened on the same file reads what
    // another one was handed before.
    void textPartsReadBackJoined() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        PrefsStore s(path);
        s.setTextParts("box", {QByteArray("{"), PrefsStore::packedPart(QString::fromUtf8("\"中\":1").toUtf8()), QByteArray("}")});
        QCOMPARE(s.getString("box"), std::optional<QString>(QString::fromUtf8("{\"中\":1}")));
        QVERIFY(s.keys().contains("box"));
        QCOMPARE(PrefsStore(path).getString("box"), std::optional<QString>(QString::fromUtf8("{\"中\":1}")));
        s.setString("box", "plain");
        QCOMPARE(s.getString("box"), std::optional<QString>(QStringLiteral("plain")));
        QCOMPARE(s.keys().count("box"), 1);
    }

    // A large text handed over in pieces is stored as exactly the joined bytes, under the text
    // kind, whatever the pieces' sizes and cuts (inside a character, empty pieces), and a later
    // value of another size replaces it whole.
    void largeTextPartsStoreTheirJoinedBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QByteArray first = QString::fromUtf8("{\"u:1\":\"中文 😀 ").repeated(9000).toUtf8() + "\"}";
        const QByteArray second = first.left(70001) + first.right(70000);
        const QByteArray third = second + first;
        PrefsStore s(path);
        // The second time round, some pieces come packed by their owner.
        for (const bool pack : {false, true}) {
            for (const QByteArray& whole : {first, second, third}) {
                const auto piece = [&](const QByteArray& b) { return pack ? PrefsStore::packedPart(b) : b; };
                // Cuts at odd places: one inside a character, an empty piece, a piece of one byte.
                const QByteArrayList parts{piece(whole.left(5)), QByteArray(), whole.mid(5, 1), piece(whole.mid(6, 100000)),
                                           whole.mid(100006)};
                QCOMPARE(PrefsStore::joinedParts(parts), whole);
                s.setTextParts("mivora.box.u", parts);
                QCOMPARE(s.getUtf8("mivora.box.u"), std::optional<QByteArray>(whole));
                QVERIFY(s.flush());
                OtherConnection file(path, "prefs-test-parts");
                QSqlQuery q = file.query();
                QVERIFY(q.exec("SELECT kind, value FROM prefs WHERE key = 'mivora.box.u'"));
                QVERIFY(q.next());
                QCOMPARE(q.value(0).toInt(), 4);
                QCOMPARE(q.value(1).toString().toUtf8(), whole);
                q.finish();
                QCOMPARE(PrefsStore(path).getUtf8("mivora.box.u"), std::optional<QByteArray>(whole));
            }
        }
    }

    // Pieces that join to a large text as it was read are kept for its reads in place of the bytes
    // read, without a write; once the text was set after the read, they are not taken.
    void heldPartsStandForTheBytesRead() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QByteArray whole = QString::fromUtf8("{\"u:1\":\"中文 ").repeated(20000).toUtf8() + "\"}";
        const QByteArrayList held{QByteArray("{"), PrefsStore::packedPart(whole.mid(1, whole.size() - 2)), QByteArray("}")};
        PrefsStore(path).setTextParts("mivora.box.u", {whole});
        PrefsStore s(path);
        QCOMPARE(s.getUtf8("mivora.box.u"), std::optional<QByteArray>(whole));
        const qint64 commits = s.commitsForTesting();
        s.holdTextParts("mivora.box.u", held);
        QCOMPARE(s.heldText("mivora.box.u")->utf8Parts, held);
        QCOMPARE(s.getUtf8("mivora.box.u"), std::optional<QByteArray>(whole));
        QVERIFY(s.flush());
        QCOMPARE(s.commitsForTesting(), commits);
        s.setTextParts("mivora.box.u", {"{}"});
        s.holdTextParts("mivora.box.u", held);
        QCOMPARE(s.getUtf8("mivora.box.u"), std::optional<QByteArray>("{}"));
    }

    // A packed piece that does not unpack to its stated size fails the write: the text written
    // before stays whole, and the next good value is written.
    void brokenPackedPieceFailsTheWrite_data() {
        QTest::addColumn<int>("size");
        QTest::newRow("joined") << 100;
        QTest::newRow("filled in place") << 200000;
    }
    void brokenPackedPieceFailsTheWrite() {
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QByteArray whole = QByteArray("{\"a\":\"").append(QByteArray(size, 'x')).append("\"}");
        PrefsStore s(path);
        s.setTextParts("mivora.box.u", {whole});
        QVERIFY(s.flush());
        QByteArray broken = PrefsStore::packedPart(whole);
        broken[4] = char(broken[4] + 1); // one more byte than the stream holds
        s.setTextParts("mivora.box.u", {"{", broken, "}"});
        QVERIFY(!s.flush(2000));
        QVERIFY(!s.lastError().isEmpty());
        QCOMPARE(PrefsStore(path).getUtf8("mivora.box.u"), std::optional<QByteArray>(whole));
        s.setTextParts("mivora.box.u", {PrefsStore::packedPart("{}")});
        QVERIFY(s.flush());
        QCOMPARE(PrefsStore(path).getUtf8("mivora.box.u"), std::optional<QByteArray>("{}"));
    }

    // A large text comes back from the file as the same text, as a string and as its bytes, and a
    // later string write replaces it.
    void largeTextReadsBackAsStringAndBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QString big = QString::fromUtf8("中文 😀 ").repeated(20000);
        {
            PrefsStore s(path);
            s.setString("big", big);
            s.setString("small", QString::fromUtf8("中"));
        }
        PrefsStore s(path);
        QCOMPARE(s.getString("big"), std::optional<QString>(big));
        QCOMPARE(s.getUtf8("big"), std::optional<QByteArray>(big.toUtf8()));
        QCOMPARE(s.getUtf8("small"), std::optional<QByteArray>(QString::fromUtf8("中").toUtf8()));
        QVERIFY(!s.getUtf8("missing"));
        QCOMPARE(s.keys().count("big"), 1);
        s.setString("big", "plain");
        QCOMPARE(s.getUtf8("big"), std::optional<QByteArray>("plain"));
        QCOMPARE(PrefsStore(path).getString("big"), std::optional<QString>(QStringLiteral("plain")));
    }

    // A large text is read on a thread of its own after the store opens. Its bytes reach a job on
    // another thread and the store's own reads alike; a job may outlive the store.
    void largeTextReadLaterReachesJobsAndReads() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QByteArray big = QString::fromUtf8("{\"中\":\"😀\"}").repeated(20000).toUtf8();
        {
            PrefsStore s(path);
            s.setTextParts("big", {big});
            s.setString("small", "x");
        }
        std::function<std::optional<QByteArray>()> late;
        {
            PrefsStore s(path);
            QVERIFY(s.contains("big"));
            QCOMPARE(s.keys().count("big"), 1);
            const auto job = s.utf8Job("big");
            std::optional<QByteArray> fromJob;
            std::thread other([&] { fromJob = job(); });
            other.join();
            QCOMPARE(fromJob, std::optional<QByteArray>(big));
            QCOMPARE(s.getUtf8("big"), std::optional<QByteArray>(big));
            QCOMPARE(s.utf8Job("big")(), std::optional<QByteArray>(big));
            QCOMPARE(s.utf8Job("small")(), std::optional<QByteArray>("x"));
            QVERIFY(!s.utf8Job("missing")());
            late = PrefsStore(path).utf8Job("big");
        }
        // Asked after its store closed: the bytes, or nothing once the store took them.
        const std::optional<QByteArray> after = late();
        QVERIFY(!after || *after == big);
    }

    // A large text changed or removed right after opening, whether its read has finished or not:
    // the change wins, in the store and in the file.
    void largeTextChangedBeforeItsReadKeepsTheChange_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<std::optional<QString>>("expected");
        QTest::newRow("string") << "string" << std::optional<QString>("new");
        QTest::newRow("parts") << "parts" << std::optional<QString>("{\"a\":1}");
        QTest::newRow("removed") << "removed" << std::optional<QString>();
    }
    void largeTextChangedBeforeItsReadKeepsTheChange() {
        QFETCH(QString, change);
        QFETCH(std::optional<QString>, expected);
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        const QString big = QStringLiteral("x").repeated(200000);
        {
            PrefsStore s(path);
            s.setString("big", big);
        }
        {
            PrefsStore s(path);
            const auto before = s.utf8Job("big");
            if (change == "string") s.setString("big", "new");
            else if (change == "parts") s.setTextParts("big", {QByteArray("{\"a\":"), QByteArray("1}")});
            else s.remove("big");
            QCOMPARE(s.getString("big"), expected);
            QCOMPARE(s.keys().count("big"), expected ? 1 : 0);
            // A job taken before the change gives the old bytes or nothing, never waits forever.
            const std::optional<QByteArray> old = before();
            QVERIFY(!old || *old == big.toUtf8());
            QCOMPARE(s.utf8Job("big")(), expected ? std::optional<QByteArray>(expected->toUtf8()) : std::nullopt);
        }
        QCOMPARE(PrefsStore(path).getString("big"), expected);
    }

    // A writer killed at any moment leaves every value whole: the last one it finished, or the one
    // it was writing, never a part of one.
    void killedWriterLeavesWholeValues() {
        QTemporaryDir dir;
        const QString path = dir.filePath("p.sqlite");
        qint64 finished = 0;
        for (int round = 0; round < 3; ++round) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("MIVORA_WRITER_CHILD"), path);
            env.insert(QStringLiteral("MIVORA_WRITER_FROM"), QString::number(finished + 1));
            child.setProcessEnvironment(env);
            child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("PrefsWriterChild")});
            QVERIFY(child.waitForStarted());
            QByteArray out;
            // Killed just after a value was reported written: the next one is under way.
            const int lines = 2 + round;
            QList<qint64> written;
            QVERIFY(waitUntil([&] {
                out += child.readAllStandardOutput();
                written.clear();
                for (const QByteArray& line : out.split('\n'))
                    if (line.startsWith("written ")) written << line.mid(8).toLongLong();
                return written.size() >= lines;
            }, 60000));
            child.kill();
            QVERIFY(child.waitForFinished());
            out += child.readAllStandardOutput();
            for (const QByteArray& line : out.split('\n'))
                if (line.startsWith("written ")) finished = line.mid(8).toLongLong();
            PrefsStore s(path);
            const QString value = s.getString("mivora.box.u").value_or(QString());
            const qint64 n = value.section(QLatin1Char(':'), 0, 0).toLongLong();
            QVERIFY2(n == finished || n == finished + 1, qPrintable(QStringLiteral("%1 after %2").arg(n).arg(finished)));
            QCOMPARE(value, writerValue(n));
            // The second key is handed over by a call of its own: the writer may have taken the
            // box alone into a batch (it wakes as soon as the box is handed over), so the kill can
            // fall between the two. Whole all the same: the last finished number or the newer one.
            const std::optional<qint64> counted = s.getInt("mivora.box.n");
            QVERIFY2(counted == finished || counted == n,
                     qPrintable(QStringLiteral("%1 after %2, box %3").arg(counted.value_or(-1)).arg(finished).arg(n)));
            finished = n;
        }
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

    // Every settings and per-account key as the file holds it (key, kind, text), as earlier
    // versions wrote and read them.
    void storedRowsAreTheGoldenRows() {
        QString rows;
        {
            StoreSandbox box;
            LocalStore::saveAlerts(false);
            LocalStore::saveBanners(true);
            LocalStore::saveAlertSound(QStringLiteral("msg_io"));
            LocalStore::saveRingSound(QStringLiteral("ring_luna"));
            LocalStore::saveListWidth(312.5);
            LocalStore::saveDeskScale(1.25);
            LocalStore::saveTheme(QStringLiteral("dark"));
            LocalStore::saveLang(QStringLiteral("ja"));
            LocalStore::saveRecentEmoji({QString::fromUtf8("😀"), QString::fromUtf8("👍")});
            LocalStore::saveTermsAccepted(QStringLiteral("v3"), 1767225600000LL);
            Json channels = Json::object();
            channels["c1"] = Json::object({{"name", "频道"}, {"read", 7}});
            LocalStore::saveChannels(QStringLiteral("u1"), channels);
            LocalStore::saveErasedPeers(QStringLiteral("u1"), {QStringLiteral("p1"), QStringLiteral("p2")});
            LocalStore::saveLeftGroups(QStringLiteral("u1"), {QStringLiteral("g1")});
            LocalStore::saveFriendNotices(QStringLiteral("u1"), {QStringLiteral("k1")});
            LocalStore::saveDeviceJoinedAt(QStringLiteral("u1"), 1767225600123LL);
            LocalStore::saveMomentsFeed(QStringLiteral("u1"), Json::array({Json::object({{"id", "f1"}, {"text", "晴"}})}));
            LocalStore::saveThreads(QStringLiteral("u1"), Json::object({{"u:p1", Json::object({{"title", "P"}})}}));
            QVERIFY(box.prefs().flush());
            OtherConnection file(box.path(), "prefs-test-golden");
            QSqlQuery q = file.query();
            QVERIFY(q.exec("SELECT key, kind, value FROM prefs ORDER BY key"));
            while (q.next()) rows += QStringLiteral("%1\t%2\t%3\n").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString());
        }
        QFile golden(sourcePath(QStringLiteral("tests/server/data/prefs_golden.tsv")));
        const QString expected = golden.open(QIODevice::ReadOnly) ? QString::fromUtf8(golden.readAll()) : QString();
        if (rows != expected) {
            // The rows as written now, to compare with the golden file line by line.
            QFile actual(QDir::temp().filePath(QStringLiteral("prefs_golden.actual.tsv")));
            if (actual.open(QIODevice::WriteOnly)) actual.write(rows.toUtf8());
            QFAIL(qPrintable(QStringLiteral("the stored rows differ from the golden file; they are in ") + actual.fileName()));
        }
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
