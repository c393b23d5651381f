// Path pieces, MIME types, temporary names and whole-file reads and writes.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <csignal>
#include <sys/resource.h>

#include "qz_test.h"
#include "runner/host_utils.h"

using namespace qz;

namespace {
// Owner, group and others (the "user" bits only repeat the owner's for the file's owner).
constexpr int kModeBits = 0x7077;
} // namespace

// Runs the path, temporary-file, text and file helpers against the real file system. Qt Test calls
// each private slot by itself, and a slot with a "_data" twin runs once for each row the twin
// adds. The class has no fields: a slot that needs files makes its own QTemporaryDir, which is
// deleted when the slot ends. Two slots reach beyond that folder: one fills and clears the host's
// private temporary folder, the other lowers the file-size limit of the whole process and has to
// put it back.
class HostUtilsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void tempName() {
        const QString a = TempName("qz-frame-", ".mp4");
        const QString b = TempName("qz-frame-", ".mp4");
        // The folder part is escaped so that a dot or plus sign in the temporary path matches only
        // itself.
        const QRegularExpression shape("^" + QRegularExpression::escape(QDir::tempPath() + "/qz-frame-") +
                                       "[0-9A-F]{20}\\.mp4$");
        QVERIFY2(shape.match(a).hasMatch(), qPrintable(a));
        QVERIFY(a != b);
        // Only a name is made here; no file is created for it.
        QVERIFY(!QFile::exists(a));
    }

    // The host's temporary files live in a folder only this user can enter, are created new with
    // mode 0600, and go when the folder is cleared; nothing is written or removed through a link.
    void privateTempFiles() {
        QTemporaryDir dir;
        const QString fresh = dir.filePath("fresh");
        // Success returns the given path, refusal an empty string, as the link and the relative
        // path below show.
        QCOMPARE(PrivateDir(fresh), fresh);
        // For the owner Qt reports mode 0700 as 0x7700; the mask leaves 0x7000, which equals the
        // three owner flags.
        QCOMPARE(int(QFileInfo(fresh).permissions() & kModeBits), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString loose = dir.filePath("loose");
        QVERIFY(QDir().mkpath(loose));
        // Starts at 0705, so a folder that already exists must be tightened, not merely accepted.
        QVERIFY(QFile::setPermissions(loose, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther));
        QCOMPARE(PrivateDir(loose), loose);
        QVERIFY(!(QFileInfo(loose).permissions() & QFile::ReadOther));
        const QString link = dir.filePath("link");
        QVERIFY(QFile::link(loose, link));
        // The link leads to the folder accepted just above, so being a link is the only ground for
        // refusal.
        QCOMPARE(PrivateDir(link), QString());
        QCOMPARE(PrivateDir("relative/folder"), QString());

        const QString temp = PrivateTempDir();
        QVERIFY(!temp.isEmpty());
        QCOMPARE(int(QFileInfo(temp).permissions() & kModeBits), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        const QString clip = PrivateTempFile("qz-", ".m4a", "abc");
        QCOMPARE(QFileInfo(clip).absolutePath(), temp);
        QCOMPARE(int(QFileInfo(clip).permissions() & kModeBits), int(QFile::ReadOwner | QFile::WriteOwner));
        QByteArray bytes;
        QVERIFY(ReadFileBytes(clip, bytes));
        QCOMPARE(bytes, QByteArray("abc"));

        const QString outside = dir.filePath("keep.txt");
        QVERIFY(WriteFileBytes(outside, QByteArray("keep")));
        // The link sits inside the folder about to be cleared, while its target lies outside: the
        // link must go and the target must stay.
        QVERIFY(QFile::link(outside, temp + "/planted"));
        ClearPrivateTemp();
        QVERIFY(!QFile::exists(clip));
        // QFile::exists follows links, so the link itself is asked for.
        QVERIFY(!QFileInfo(temp + "/planted").isSymLink());
        QVERIFY(QFile::exists(outside));
        QVERIFY(QFileInfo(temp).isDir());
    }

    void pathPieces_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("ext");
        QTest::addColumn<QString>("mime");
        QTest::newRow("dotted folder, upper-case JPEG") << "/home/u/my.photos/Photo.JPEG" << "Photo.JPEG" << ".jpeg" << "image/jpeg";
        // The dot belongs to the folder, so the extension must be sought in the last path piece
        // only.
        QTest::newRow("dotted folder, no dot in name") << "/home/u/my.photos/README" << "README" << "" << "";
        QTest::newRow("backslashes") << "C:\\Users\\u\\v.1\\clip.MKV" << "clip.MKV" << ".mkv" << "video/x-matroska";
        QTest::newRow("mixed separators") << "a/b\\c.m4v" << "c.m4v" << ".m4v" << "video/mp4";
        QTest::newRow("no separator") << "notes.txt" << "notes.txt" << ".txt" << "text/plain";
        QTest::newRow("last dot counts") << "x/archive.tar.gz" << "archive.tar.gz" << ".gz" << "";
        // A lone "." is kept as the extension, distinct from the empty one of a name without a
        // dot.
        QTest::newRow("trailing dot") << "x/name." << "name." << "." << "";
        QTest::newRow("dot file") << "x/.heic" << ".heic" << ".heic" << "image/heic";
        QTest::newRow("folder only") << "x/y/" << "" << "" << "";
        QTest::newRow("not in table") << "x/y.docx" << "y.docx" << ".docx" << "";
        QTest::newRow("last of the table") << "Z.ZIP" << "Z.ZIP" << ".zip" << "application/zip";
    }
    void pathPieces() {
        QFETCH(QString, path);
        QFETCH(QString, name);
        QFETCH(QString, ext);
        QFETCH(QString, mime);
        QCOMPARE(FileNameOf(path), name);
        QCOMPARE(ExtensionOf(path), ext);
        QCOMPARE(MimeForPath(path), mime);
    }

    void folders() {
        QCOMPARE(ExeDir(), QCoreApplication::applicationDirPath());
        QVERIFY(!ExeDir().endsWith('/'));
        // The cut is at the last separator of either kind, and earlier ones stay as written. With
        // no separator, as in "prog", the whole text comes back.
        QCOMPARE(DirOfPath("C:/a/b\\prog.exe"), QString("C:/a/b"));
        QCOMPARE(DirOfPath("C:\\a/b/prog.exe"), QString("C:\\a/b"));
        QCOMPARE(DirOfPath("prog"), QString("prog"));
        const QString data = LocalDataDir();
        QVERIFY(data.endsWith("/Mivora"));
        QVERIFY(QFileInfo(data).isDir());
    }

    void utf8Conversions() {
        // Qt compares null and empty as equal, so either result passes.
        QCOMPARE(ToUtf8(QString()), QByteArray());
        QCOMPARE(FromUtf8(QByteArray()), QString());
        // Covers a surrogate pair: five UTF-16 units become 3 + 3 + 1 + 4 = 11 bytes and must come
        // back unchanged.
        QCOMPARE(FromUtf8(ToUtf8(QString::fromUtf8("聊天 🙂"))), QString::fromUtf8("聊天 🙂"));
        // Lenient: broken input becomes the replacement character instead of failing.
        QCOMPARE(ToUtf8(QString(QChar(0xD800)) + "a"), QByteArray("\xEF\xBF\xBD" "a"));
        // The byte 0xFF never occurs in valid UTF-8.
        QCOMPARE(FromUtf8(QByteArray("a\xFF")), QString("a") + QChar(0xFFFD));
    }

    void readFileBytes() {
        QTemporaryDir dir;
        QByteArray out = "stale";
        QVERIFY(!ReadFileBytes(dir.filePath("missing"), out));
        // Missing files and folders give -1, which keeps 0 free for a file that exists but is
        // empty.
        QCOMPARE(FileSize(dir.filePath("missing")), qint64(-1));
        QCOMPARE(FileSize(dir.path()), qint64(-1));
        QVERIFY(!ReadFileBytes(dir.path(), out));

        QFile empty(dir.filePath("empty"));
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QVERIFY(ReadFileBytes(empty.fileName(), out));
        QVERIFY(out.isEmpty());

        QFile some(dir.filePath("some.bin"));
        QVERIFY(some.open(QIODevice::WriteOnly));
        // The length is given because the constructor would otherwise stop at the zero byte.
        some.write(QByteArray("a\0b", 3));
        some.close();
        QVERIFY(ReadFileBytes(some.fileName(), out));
        QCOMPARE(out, QByteArray("a\0b", 3));
        QCOMPARE(FileSize(some.fileName()), qint64(3));
    }

    // Sparse files: no disk space or memory is spent on the limit cases.
    void readFileBytesRefusesTwoGiB_data() {
        QTest::addColumn<qint64>("size");
        // 2147483648 is one more than a signed 32-bit int can hold, hence the cast before the
        // shift.
        QTest::newRow("exactly 2 GiB") << (qint64(1) << 31);
        QTest::newRow("3 GiB") << (qint64(3) << 30);
    }
    void readFileBytesRefusesTwoGiB() {
        QFETCH(qint64, size);
        QTemporaryDir dir;
        QFile big(dir.filePath("big.bin"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(size));
        big.close();
        // Shows that the file is there at full size, so the refusal below comes from its size.
        QCOMPARE(FileSize(big.fileName()), size);
        QByteArray out = "kept";
        QVERIFY(!ReadFileBytes(big.fileName(), out));
        QCOMPARE(out, QByteArray("kept"));
    }

    void writeFileBytes() {
        QTemporaryDir dir;
        const QString path = dir.filePath("out.bin");
        QVERIFY(WriteFileBytes(path, QByteArray("first")));
        // Shorter than the first content on purpose: overwriting without truncating would leave
        // "2ndst".
        QVERIFY(WriteFileBytes(path, QByteArray("2nd")));
        QByteArray out;
        QVERIFY(ReadFileBytes(path, out));
        QCOMPARE(out, QByteArray("2nd"));
        QVERIFY(WriteFileBytes(path, QByteArray()));
        QCOMPARE(FileSize(path), qint64(0));

        // A parent that is a file, and a target that is a folder.
        QVERIFY(!WriteFileBytes(path + "/child", QByteArray("x")));
        QVERIFY(!QFile::exists(path + "/child"));
        QVERIFY(!WriteFileBytes(dir.path(), QByteArray("x")));
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // A write that runs out of room half-way (a file-size limit makes the short write real)
    // leaves the earlier file untouched and nothing else behind.
    void failedWriteLeavesNoPartialFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath("keep.bin");
        QVERIFY(WriteFileBytes(path, QByteArray("old content")));

        rlimit saved{};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // By default SIGXFSZ ends the process; ignored, it lets the oversized write fail with an
        // error instead.
        const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved;
        // Only the soft limit drops. The hard limit stays, so the process may raise the soft one
        // again without privileges.
        small.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        // Four times the limit, so the data cannot fit.
        const QByteArray big(256 * 1024, 'x');
        const bool ok = WriteFileBytes(path, big);
        // Limit and handler are restored before any check on the result, because a failing QVERIFY
        // returns at once and would leave later tests with the small limit.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);

        QVERIFY(!ok);
        QByteArray out;
        QVERIFY(ReadFileBytes(path, out));
        QCOMPARE(out, QByteArray("old content"));
        // Hidden files are listed too, so a leftover under a dot name would also show.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"keep.bin"}));

        // And a new file that fails is not created at all.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        std::signal(SIGXFSZ, SIG_IGN);
        const bool ok2 = WriteFileBytes(dir.filePath("new.bin"), big);
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldHandler);
        QVERIFY(!ok2);
        QVERIFY(!QFile::exists(dir.filePath("new.bin")));
    }
};

QZ_TEST(HostUtilsTest)
#include "host_utils_test.moc"
