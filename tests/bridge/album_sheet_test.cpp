// The album pick: one picture or video from the chooser on this desktop, nothing when cancelled,
// and a pick the user must hear about passed on to the caller.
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
    void cleanup() { setFileChooserForTesting({}); }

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
