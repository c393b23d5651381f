// The album pick: the pictures and videos chosen in one dialog, up to the limit, nothing when
// cancelled, and a pick the user must hear about passed on to the caller.
#include <QTemporaryDir>

#include "bridge/album_sheet.h"
#include "bridge_fixture.h"
#include "media_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {
QCoro::Task<QString> refuse(QString, QString) {
    throw PickException(QStringLiteral("文件不能超过 1 GB"));
    co_return QString();
}
} // namespace

class AlbumSheetTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void cleanup() {
        setFileChooserForTesting({});
        setFilesChooserForTesting({});
    }

    // Several pictures and a video chosen at once all come back, in order, up to the limit; the
    // whole pick counts once as time outside the app.
    void picksSeveralUpToTheLimit_data() {
        QTest::addColumn<int>("max");
        QTest::addColumn<QStringList>("names");
        const QStringList all{"a.png", "b.jpg", "c.mp4", "d.png"};
        QTest::newRow("all four") << 9 << all;
        QTest::newRow("limit two") << 2 << all.mid(0, 2);
        QTest::newRow("limit none") << 0 << QStringList();
    }
    void picksSeveralUpToTheLimit() {
        QFETCH(int, max);
        QFETCH(QStringList, names);
        FakeHost host;
        host.answer("videoSeconds", Value(7));
        OutsideCount outside;
        QTemporaryDir dir;
        chosenFiles().clear();
        for (const char* name : {"a.png", "b.jpg", "c.mp4", "d.png"}) {
            QFile f(dir.filePath(name));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(png(QSize(4, 4), Qt::red));
            chosenFiles() << f.fileName();
        }
        setFilesChooserForTesting(&chooseGivenFiles);
        const QList<PickedFile> files = QZ_AWAIT(pickFromAlbum(max));
        QStringList got;
        for (const PickedFile& f : files) got << f.name;
        QCOMPARE(got, names);
        for (const PickedFile& f : files) QCOMPARE(f.bytes.size(), QFileInfo(f.path).size());
        if (names.contains("c.mp4")) QCOMPARE(files[2].seconds, 7);
        QCOMPARE(outside.depth, 0);
        QCOMPARE(outside.begun, max > 0 ? 1 : 0);
    }

    void picksOneFile() {
        FakeHost host;
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Beach.JPG"));
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(png(QSize(8, 8), Qt::blue));
        f.close();
        chosenFile() = path;
        setFileChooserForTesting(&chooseGiven);
        const QList<PickedFile> files = QZ_AWAIT(pickFromAlbum());
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.first().name, QStringLiteral("Beach.JPG"));
        QCOMPARE(files.first().path, path);
        QCOMPARE(files.first().length(), QFileInfo(path).size());
        QCOMPARE(mediaKindOf(files.first()), QStringLiteral("image"));
        // The chooser offered pictures and videos.
        QVERIFY(chooserFilter().contains(QStringLiteral("*.mp4")) && chooserFilter().contains(QStringLiteral("*.png")));

        setFileChooserForTesting(&chooseNothing);
        QVERIFY(QZ_AWAIT(pickFromAlbum()).isEmpty());

        setFileChooserForTesting(&refuse);
        try {
            QZ_AWAIT(pickFromAlbum());
            QFAIL("the pick's message was swallowed");
        } catch (const PickException& e) {
            QCOMPARE(e.message(), QStringLiteral("文件不能超过 1 GB"));
        }
    }
};

QZ_TEST(AlbumSheetTest)
#include "album_sheet_test.moc"
