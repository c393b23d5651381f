// The plain record of a local file: its media kind, extension and size label.

#include <QTest>

#include "base/picked_file.h"
#include "qz_test.h"

using namespace qz;

// Runs the helpers on literal names, types and sizes, with no file on disk; the first comparison
// that fails ends the slot, so later ones go unreported.
class PickedFileTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void kinds();
};

void PickedFileTest::kinds() {
    QCOMPARE(mediaKindOf(PickedFile{"Movie.MP4", ""}), QStringLiteral("video"));
    QCOMPARE(mediaKindOf(PickedFile{"scan.PDF", "application/pdf"}), QStringLiteral("file"));
    QCOMPARE(mediaKindOf(PickedFile{"x.heic", ""}), QStringLiteral("image"));
    // Name and MIME type disagree here, and the name's extension wins.
    QCOMPARE(mediaKindOf(PickedFile{"a.mp4", "image/png"}), QStringLiteral("video"));
    QCOMPARE(fileExtension("archive.tar.gz"), QStringLiteral("gz"));
    QCOMPARE(fileExtension("README"), QString());
    QCOMPARE(fileExtension("dot."), QString());
    // Text after the last dot is not enough: this seven-letter ending yields an empty string.
    QCOMPARE(fileExtension("slides.keynote"), QString());
    QCOMPARE(fileExtension(".env"), QStringLiteral("env"));
    // A video by kind, as the next line shows, can still have no viewable kind.
    QCOMPARE(viewableKind("clip.mkv"), QString());
    QCOMPARE(mediaKindOf(PickedFile{"clip.mkv", ""}), QStringLiteral("video"));
    QCOMPARE(fileSizeLabel(1023), QStringLiteral("1023 B"));
    QCOMPARE(fileSizeLabel(1024), QStringLiteral("1.0 KB"));
    // 153600 / 1024 = 150, shown without the decimal that 1.0 KB keeps.
    QCOMPARE(fileSizeLabel(150 * 1024), QStringLiteral("150 KB"));
    QCOMPARE(fileSizeLabel(0), QString());
    PickedFile f;
    // With only the bytes filled in, the length is the buffer's size.
    f.bytes = QByteArray(10, 'x');
    QCOMPARE(f.length(), 10);
}

QZ_TEST(PickedFileTest)
#include "picked_file_test.moc"
