// Decoding a chosen picture: which copies are tried in which order (a fake reader records every
// run), and the real reader on codes written by ZXing, on pictures without a code and on files
// that are no picture.

#include <QTemporaryDir>
#include <QTest>

#include "pages/qr_decode.h"
#include "qr_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

struct Run {
    QSize size;
    QrBinarizer binarizer;
};

// Records every run; answers `text` for the run whose index is `hitAt` (-1: never).
struct FakeReader {
    QList<Run> runs;
    int hitAt = -1;
    QString text = QStringLiteral("found");
    QrReadFn fn() {
        return [this](const QImage& grey, QrBinarizer b) {
            runs << Run{grey.size(), b};
            return runs.size() - 1 == hitAt ? text : QString();
        };
    }
    QString sizes() const {
        QStringList out;
        for (const Run& r : runs)
            out << QStringLiteral("%1x%2%3").arg(r.size.width()).arg(r.size.height()).arg(r.binarizer == QrBinarizer::localAverage ? QStringLiteral("L") : QStringLiteral("G"));
        return out.join(u' ');
    }
};

} // namespace

class QrDecodeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { useLinkedQrEngine(); }

    // Full size only up to 2000 px; copies of 1200 and 800 only when smaller than the picture;
    // portraits by height; each candidate with the local-average binarizer first.
    void candidates_data() {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QString>("runs");
        QTest::newRow("2000x1500") << QSize(2000, 1500) << "2000x1500L 2000x1500G 1200x900L 1200x900G 800x600L 800x600G";
        QTest::newRow("2001x100") << QSize(2001, 100) << "1200x60L 1200x60G 800x40L 800x40G";
        QTest::newRow("1200 square") << QSize(1200, 1200) << "1200x1200L 1200x1200G 800x800L 800x800G";
        QTest::newRow("1000x600") << QSize(1000, 600) << "1000x600L 1000x600G 800x480L 800x480G";
        QTest::newRow("portrait 600x1000") << QSize(600, 1000) << "600x1000L 600x1000G 480x800L 480x800G";
        QTest::newRow("portrait 1500x3000") << QSize(1500, 3000) << "600x1200L 600x1200G 400x800L 400x800G";
        QTest::newRow("800 square") << QSize(800, 800) << "800x800L 800x800G";
    }
    void candidates() {
        QFETCH(QSize, picture);
        QFETCH(QString, runs);
        QImage img(picture, QImage::Format_RGB32);
        img.fill(Qt::gray);
        FakeReader reader;
        QVERIFY(!decodeQrNow(encoded(img), {}, reader.fn()));
        QCOMPARE(reader.sizes(), runs);
    }

    // The first non-empty text ends the search: one only the second binarizer reads is found
    // after the first failed on the same candidate.
    void firstTextWins() {
        QImage img(QSize(1000, 600), QImage::Format_RGB32);
        img.fill(Qt::gray);
        FakeReader reader;
        reader.hitAt = 1;
        QCOMPARE(decodeQrNow(encoded(img), {}, reader.fn()).value_or(QString()), QStringLiteral("found"));
        QCOMPARE(reader.sizes(), QStringLiteral("1000x600L 1000x600G"));
    }

    // The real reader: codes at several sizes and places, none, and files that
    // are no picture or a broken one.
    void realPictures_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        const QString link = QStringLiteral("https://mivora.app/?u=Bob42");
        QTest::newRow("png") << encoded(qrOnCanvas(link, {640, 480})) << link;
        QTest::newRow("jpeg 4000x3000, small code") << encoded(qrOnCanvas(link, {4000, 3000}, 14, {300, 2200}), "JPG", 90) << link;
        QTest::newRow("chinese text") << encoded(qrOnCanvas(QStringLiteral("你好，二维码"), {500, 500})) << QStringLiteral("你好，二维码");
        QTest::newRow("low contrast") << [] {
            QImage img = qrOnCanvas(QStringLiteral("faint"), {400, 400}).convertToFormat(QImage::Format_Grayscale8);
            for (int y = 0; y < img.height(); ++y)
                for (uchar* px = img.scanLine(y); px < img.scanLine(y) + img.width(); ++px) *px = uchar(100 + *px / 4);
            return encoded(img);
        }() << "faint";
        QTest::newRow("no code") << encoded(qrOnCanvas({}, {900, 700})) << "";
        QTest::newRow("not a picture") << QByteArray("just some text, not a picture") << "";
        QTest::newRow("truncated png") << encoded(qrOnCanvas(link, {640, 480})).left(300) << "";
        QTest::newRow("nothing") << QByteArray() << "";
    }
    void realPictures() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(await(decodeQrPicture(bytes)).value_or(QString()), text);
    }

    // A file read from its path (a pick too large to hold in memory).
    void fromFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.bmp"));
        QVERIFY(qrOnCanvas(QStringLiteral("mivora:u:abc"), {2600, 2600}, 20).save(path));
        QCOMPARE(await(decodeQrPictureFile(path)).value_or(QString()), QStringLiteral("mivora:u:abc"));
        QVERIFY(!await(decodeQrPictureFile(dir.filePath(QStringLiteral("missing.png")))));
    }
};
QZ_TEST(QrDecodeTest)

#include "qr_decode_test.moc"
