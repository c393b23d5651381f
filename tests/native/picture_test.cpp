/*
 * Checks the picture code from the outside: decoding bytes or a file, compressing to JPEG,
 * turning, mirroring, fitting, and writing DIB and PNG data. The inputs are made on the spot, as
 * painted QImages encoded by Qt, a JPEG with an orientation entry spliced in, or bytes from the
 * picture_bombs helpers that go with the 48 MiB limit. Colours that went through a JPEG are
 * compared with a tolerance, while raw pixels and header fields must match exactly. A function
 * ending in _data fills the table for the test of the same name, which Qt Test then runs once per
 * row. The tests share no state, so their order does not matter.
 */
#include "qz_test.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include "native/media/picture.h"
#include "picture_bombs.h"

using namespace qz;

namespace {

// A picture with a distinct colour in each quarter, so every turn and mirror shows.
QImage Quarters(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Integer halves: 400 x 200 splits at x = 200 and y = 100. With an odd side the middle
            // column or row goes to the right or bottom part.
            const bool right = x >= w / 2, bottom = y >= h / 2;
            img.setPixel(x, y, !right && !bottom ? qRgb(255, 0, 0) : right && !bottom ? qRgb(0, 255, 0)
                                   : !right       ? qRgb(0, 0, 255)
                                                  : qRgb(255, 255, 0));
        }
    return img;
}

// The buffer writes straight into the returned array. The high default quality keeps flat areas
// close to their painted colour, which the checks with Near rely on.
QByteArray Jpeg(const QImage& img, int quality = 95) {
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPEG", quality);
    return bytes;
}

// Puts an EXIF block with one orientation entry (SHORT, or LONG when asked) right after the
// start-of-image marker.
QByteArray WithOrientation(const QByteArray& jpeg, int value, bool asLong = false) {
    // The explicit length keeps the closing zero byte, where a plain C string would end early.
    // "II" declares little-endian order, so every number up to the end of this block is written
    // that way.
    QByteArray tiff("II*\0", 4);
    char b[4];
    // Offset of the first directory, counted from the start of this block: 8, right behind the 4
    // bytes above and these 4.
    qToLittleEndian<quint32>(8, b);
    tiff.append(b, 4);
    qToLittleEndian<quint16>(1, b);
    tiff.append(b, 2);
    // 0x0112 is the orientation tag. The entry is 12 bytes: tag, type, count and value.
    qToLittleEndian<quint16>(0x0112, b);
    tiff.append(b, 2);
    qToLittleEndian<quint16>(asLong ? 4 : 3, b);
    tiff.append(b, 2);
    qToLittleEndian<quint32>(1, b);
    tiff.append(b, 4);
    // The value field is 4 bytes wide for both types. In little-endian order a SHORT sits in its
    // first two bytes, so 6 is written as 06 00 00 00 either way.
    qToLittleEndian<quint32>(quint32(value), b);
    tiff.append(b, 4);
    // An offset of 0 ends the chain of directories.
    qToLittleEndian<quint32>(0, b);
    tiff.append(b, 4);
    QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xff\xe1", 2);
    // JPEG segment lengths are big-endian and count their own two bytes but not the marker: 6 for
    // the Exif prefix, 26 for the block and 2 make 34.
    qToBigEndian<quint16>(quint16(app1.size() + 2), b);
    seg.append(b, 2);
    seg.append(app1);
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// Converts the bitmap again on each call, which is fine for a few probes but slow for a scan over
// a whole picture.
QRgb At(const Bitmap& b, int x, int y) { return b.toImage().pixel(x, y); }

// Compares channel by channel and ignores alpha. The quarter colours differ by 255 in at least one
// channel, so a tolerance of 40 absorbs JPEG loss without mistaking one for another: (250, 12, 8)
// passes as red, yellow does not.
bool Near(QRgb a, QRgb e, int tol = 40) {
    return qAbs(qRed(a) - qRed(e)) <= tol && qAbs(qGreen(a) - qGreen(e)) <= tol && qAbs(qBlue(a) - qBlue(e)) <= tol;
}

// Reads the sides from the header without decoding the pixels. If no header can be read the size
// is invalid and the caller's comparison fails.
QSize JpegSize(const Value& v) {
    QByteArray bytes = v.toBytes();
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    QImageReader r(&buf, "jpeg");
    return r.size();
}

} // namespace

class PictureTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compressSizes_data();
    void compressSizes();
    void exifOrientation_data();
    void exifOrientation();
    void scaledThenTurned();
    void transparencyBlendsOverWhite();
    void qualityChangesSize();
    void compressInputs();
    void rotateAndMirror();
    void fitNeverScalesUp();
    void dibLayout();
    void pngRoundTrip();
    void decodeHolds_data();
    void decodeHolds();
    void decodeWithinBudget_data();
    void decodeWithinBudget();
    void formatFromContent();
};

void PictureTest::compressSizes_data() {
    QTest::addColumn<QSize>("source");
    QTest::addColumn<int>("maxEdge");
    QTest::addColumn<QSize>("expected");
    // The longer side is brought down to the limit and the other follows: 1600 / 4000 = 0.4, and
    // 3000 * 0.4 = 1200.
    QTest::newRow("4000x3000 to 1600") << QSize(4000, 3000) << 1600 << QSize(1600, 1200);
    QTest::newRow("smaller keeps size") << QSize(640, 480) << 1600 << QSize(640, 480);
    // The short side would come to 1600 / 3000 = 0.53 px. It must stay at least 1, since a picture
    // cannot have an empty side.
    QTest::newRow("strip keeps 1 px") << QSize(3000, 1) << 1600 << QSize(1600, 1);
    QTest::newRow("portrait") << QSize(1000, 3000) << 300 << QSize(100, 300);
    QTest::newRow("edge 1") << QSize(40, 20) << 1 << QSize(1, 1);
}

void PictureTest::compressSizes() {
    QFETCH(QSize, source);
    QFETCH(int, maxEdge);
    QFETCH(QSize, expected);
    QImage img(source, QImage::Format_RGB32);
    img.fill(qRgb(10, 120, 200));
    const Value out = CompressImage({}, Jpeg(img), maxEdge, 0.82);
    QVERIFY(out.isBytes());
    // FF D8 is the JPEG start-of-image marker. It must be there for the rows that keep their size
    // too.
    QVERIFY(out.toBytes().startsWith("\xff\xd8"));
    QCOMPARE(JpegSize(out), expected);
}

void PictureTest::exifOrientation_data() {
    QTest::addColumn<int>("orientation");
    QTest::addColumn<bool>("asLong");
    QTest::addColumn<QSize>("size");
    // The colour at the top-left and top-right corners after decoding (source: red top-left,
    // green top-right, blue bottom-left, yellow bottom-right; 400 x 200).
    QTest::addColumn<QRgb>("topLeft");
    QTest::addColumn<QRgb>("topRight");
    const QRgb red = qRgb(255, 0, 0), green = qRgb(0, 255, 0), blue = qRgb(0, 0, 255), yellow = qRgb(255, 255, 0);
    QTest::newRow("1") << 1 << false << QSize(400, 200) << red << green;
    QTest::newRow("2 mirror") << 2 << false << QSize(400, 200) << green << red;
    QTest::newRow("3 half turn") << 3 << false << QSize(400, 200) << yellow << blue;
    QTest::newRow("4 flip") << 4 << false << QSize(400, 200) << blue << yellow;
    // From 5 to 8 the sides swap. A transpose mirrors over the main diagonal: red stays in its
    // corner and blue, once bottom-left, comes to the top-right.
    QTest::newRow("5 transpose") << 5 << false << QSize(200, 400) << red << blue;
    // A clockwise quarter turn brings the bottom-left corner (blue) to the top-left and the
    // top-left corner (red) to the top-right.
    QTest::newRow("6 quarter cw") << 6 << false << QSize(200, 400) << blue << red;
    QTest::newRow("7 transverse") << 7 << false << QSize(200, 400) << yellow << green;
    QTest::newRow("8 quarter ccw") << 8 << false << QSize(200, 400) << green << yellow;
    // The tag is defined for 1 to 8. Values on either side of that range leave the picture as
    // stored.
    QTest::newRow("0 ignored") << 0 << false << QSize(400, 200) << red << green;
    QTest::newRow("9 ignored") << 9 << false << QSize(400, 200) << red << green;
    // The same 6 that turns the picture as a SHORT has no effect as a LONG, so the size stays 400
    // x 200.
    QTest::newRow("6 stored as LONG") << 6 << true << QSize(400, 200) << red << green;
}

void PictureTest::exifOrientation() {
    QFETCH(int, orientation);
    QFETCH(bool, asLong);
    QFETCH(QSize, size);
    QFETCH(QRgb, topLeft);
    QFETCH(QRgb, topRight);
    const QByteArray jpeg = WithOrientation(Jpeg(Quarters(400, 200)), orientation, asLong);
    Bitmap b;
    // An edge of 0 sets no limit, so the picture comes out at its own size.
    QVERIFY(DecodeBytes(jpeg, 0, b));
    QCOMPARE(QSize(b.width, b.height), size);
    QVERIFY2(Near(At(b, 5, 5), topLeft), qPrintable(QString::number(At(b, 5, 5), 16)));
    // width - 6 is as far from the right side as x = 5 is from the left: in 400 px, 394 is 5 short
    // of the last column, 399. Both probes lie well inside their quarter.
    QVERIFY2(Near(At(b, b.width - 6, 5), topRight), qPrintable(QString::number(At(b, b.width - 6, 5), 16)));
}

void PictureTest::scaledThenTurned() {
    // Scaled while decoding, then turned: 4000 x 3000 with orientation 6 is 1200 x 1600, upright.
    const QByteArray jpeg = WithOrientation(Jpeg(Quarters(4000, 3000), 80), 6);
    const Value out = CompressImage({}, jpeg, 1600, 0.82);
    // The size comes from the stored sides in the header, so it shows that the pixels themselves
    // were turned and not just tagged: 4000 x 3000 times 0.4 is 1600 x 1200, then the sides swap.
    QCOMPARE(JpegSize(out), QSize(1200, 1600));
    Bitmap b;
    QVERIFY(DecodeBytes(out.toBytes(), 0, b));
    QVERIFY(Near(At(b, b.width - 10, 10), qRgb(255, 0, 0)));  // red top-left went top-right
    QVERIFY(Near(At(b, 10, 10), qRgb(0, 0, 255)));
}

void PictureTest::transparencyBlendsOverWhite() {
    QImage img(40, 20, QImage::Format_ARGB32);
    // Transparent pixels hold black under an alpha of 0, so merely dropping the alpha would turn
    // this half black instead of white.
    img.fill(Qt::transparent);
    for (int y = 0; y < 20; ++y)
        for (int x = 20; x < 40; ++x) img.setPixel(x, y, qRgba(0, 0, 0, 128)); // half-transparent black
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    const Value out = CompressImage({}, png, 1600, 0.95);
    QVERIFY(out.isBytes());
    const QImage back = QImage::fromData(out.toBytes(), "JPEG");
    QCOMPARE(back.size(), QSize(40, 20));
    // JPEG works in blocks of 8 px. The probes at x = 5 and x = 30 lie in blocks 0-7 and 24-31,
    // away from the border at x = 20, so its ringing does not reach them and a tolerance of 6 is
    // enough.
    QVERIFY(Near(back.pixel(5, 10), qRgb(255, 255, 255), 6));
    // (0 * 128 + 255 * 127 + 127) / 255 = 127
    QVERIFY2(Near(back.pixel(30, 10), qRgb(127, 127, 127), 6), qPrintable(QString::number(back.pixel(30, 10), 16)));
}

void PictureTest::qualityChangesSize() {
    QImage img(600, 400, QImage::Format_RGB32);
    // Each channel wraps around at 256, which gives plenty of fine detail. A flat picture could
    // weigh nearly the same at both qualities.
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 600; ++x) img.setPixel(x, y, qRgb((x * 7) & 255, (y * 13) & 255, (x * y) & 255));
    const QByteArray src = Jpeg(img, 100);
    const Value low = CompressImage({}, src, 1600, 0.4);
    const Value high = CompressImage({}, src, 1600, 0.95);
    QVERIFY(low.isBytes() && high.isBytes());
    QVERIFY(low.toBytes().size() < high.toBytes().size());
}

void PictureTest::compressInputs() {
    QTemporaryDir dir;
    QImage small(30, 10, QImage::Format_RGB32);
    // The two pictures differ in size, so the size of the result tells which input was read.
    small.fill(Qt::red);
    QImage big(300, 100, QImage::Format_RGB32);
    big.fill(Qt::blue);
    const QString path = dir.filePath("a.png");
    QVERIFY(big.save(path));
    // A path alone is read from disk.
    QCOMPARE(JpegSize(CompressImage(path, {}, 1600, 0.8)), QSize(300, 100));
    // Bytes win over a path.
    QCOMPARE(JpegSize(CompressImage(path, Jpeg(small), 1600, 0.8)), QSize(30, 10));
    // Nothing readable: null.
    QVERIFY(CompressImage({}, {}, 1600, 0.8).isNull());
    QVERIFY(CompressImage(dir.filePath("missing.png"), {}, 1600, 0.8).isNull());
    QVERIFY(CompressImage({}, QByteArray("not a picture at all"), 1600, 0.8).isNull());
    // Twenty bytes keep the start marker but end before any picture data.
    QByteArray truncated = Jpeg(big).left(20);
    QVERIFY(CompressImage({}, truncated, 1600, 0.8).isNull());
}

void PictureTest::rotateAndMirror() {
    // 3 x 2 with distinct pixels: rows (0 1 2) (3 4 5).
    Bitmap b;
    b.width = 3;
    b.height = 2;
    // 6 pixels of 4 bytes each, with no padding between rows. The code below reads and writes them
    // as one run of 32-bit values.
    b.pixels.resize(24);
    for (int i = 0; i < 6; ++i) reinterpret_cast<quint32*>(b.pixels.data())[i] = quint32(i);
    auto px = [](const Bitmap& m) {
        QList<quint32> v;
        for (int i = 0; i < m.width * m.height; ++i) v << reinterpret_cast<const quint32*>(m.pixels.constData())[i];
        return v;
    };
    const Bitmap cw = RotateBitmap(b, 90);
    QCOMPARE(QSize(cw.width, cw.height), QSize(2, 3));
    // Clockwise, the left column read from the bottom up becomes the first row: 3 0, then 4 1,
    // then 5 2.
    QCOMPARE(px(cw), (QList<quint32>{3, 0, 4, 1, 5, 2}));
    // Counter-clockwise, the right column read from the top down becomes the first row: 2 5, then
    // 1 4, then 0 3.
    QCOMPARE(px(RotateBitmap(b, -90)), (QList<quint32>{2, 5, 1, 4, 0, 3}));
    QCOMPARE(px(RotateBitmap(b, 270)), px(RotateBitmap(b, -90)));
    QCOMPARE(px(RotateBitmap(b, 180)), (QList<quint32>{5, 4, 3, 2, 1, 0}));
    // 45 is no multiple of a quarter turn, so the picture comes back unchanged. 450 is a full turn
    // plus 90 and counts as 90.
    QCOMPARE(px(RotateBitmap(b, 45)), px(b));
    QCOMPARE(px(RotateBitmap(b, 450)), px(cw));
    QCOMPARE(px(MirrorBitmap(b)), (QList<quint32>{2, 1, 0, 5, 4, 3}));
    QVERIFY(RotateBitmap(Bitmap{}, 90).empty());
}

void PictureTest::fitNeverScalesUp() {
    const Bitmap b = Bitmap::fromImage(Quarters(200, 100));
    const Bitmap same = FitBitmap(b, 500);
    QCOMPARE(QSize(same.width, same.height), QSize(200, 100));
    // 96 / 200 = 0.48, and 100 * 0.48 = 48.
    const Bitmap fit = FitBitmap(b, 96);
    QCOMPARE(QSize(fit.width, fit.height), QSize(96, 48));
    QCOMPARE(QSize(FitBitmap(b, 0).width, FitBitmap(b, 0).height), QSize(200, 100));
    // A target width of 0 is not a usable size, so the bitmap keeps its own width.
    const Bitmap scaled = ScaleBitmap(b, 0, 10, true);
    QCOMPARE(scaled.width, 200);
}

void PictureTest::dibLayout() {
    Bitmap b;
    b.width = 2;
    b.height = 2;
    b.pixels = QByteArray::fromHex("01020304" "05060708" "090a0b0c" "0d0e0f10");
    const QByteArray dib = BitmapToDib(b);
    // A header of 40 bytes, then 2 * 2 pixels of 4 bytes.
    QCOMPARE(dib.size(), 56);
    QCOMPARE(qFromLittleEndian<quint32>(dib.constData()), 40u);
    // The height at offset 8 is positive, which in a DIB means that the bottom row is stored
    // first. The pixel check below expects the second row ahead of the first.
    QCOMPARE(qFromLittleEndian<qint32>(dib.constData() + 8), 2);
    QCOMPARE(qFromLittleEndian<quint16>(dib.constData() + 14), quint16(32));
    QCOMPARE(qFromLittleEndian<quint32>(dib.constData() + 20), 16u);
    QCOMPARE(dib.mid(40), QByteArray::fromHex("090a0b0c" "0d0e0f10" "01020304" "05060708"));
    QVERIFY(BitmapToDib(Bitmap{}).isEmpty());
}

void PictureTest::pngRoundTrip() {
    QImage img = Quarters(8, 4);
    img.setPixel(0, 0, qRgba(10, 20, 30, 40));
    QByteArray png;
    QVERIFY(EncodePng(Bitmap::fromImage(img), png));
    Bitmap back;
    QVERIFY(DecodeBytes(png, 0, back));
    QCOMPARE(QSize(back.width, back.height), QSize(8, 4));
    // Alpha is kept, not premultiplied.
    QCOMPARE(qAlpha(At(back, 0, 0)), 40);
    QCOMPARE(qRed(At(back, 0, 0)), 10);
    QByteArray none;
    QVERIFY(!EncodeJpeg(Bitmap{}, 0.8, none));
}

// What a decode holds however small the picture is asked for, from the file's own headers: a GIF
// its canvas, an icon file the picture it really holds, a JPEG in several scans its coefficients
// (2 bytes each, 64 a block, every component); a JPEG read a row of blocks at a time, nothing.
void PictureTest::decodeHolds_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("holdsMore"); // than 48 MiB
    // One component alone takes 10000 * 10000 * 2 = 200,000,000 bytes, far over 50,331,648 (48
    // MiB). At 2000 x 2000 even three full components take only 24,000,000.
    QTest::newRow("progressive JPEG, 10000 x 10000") << test::jpegDeclaring(10000, test::JpegScans::progressive) << true;
    QTest::newRow("progressive JPEG, 2000 x 2000") << test::jpegDeclaring(2000, test::JpegScans::progressive) << false;
    QTest::newRow("JPEG whose first scan has one component") << test::jpegDeclaring(10000, test::JpegScans::oneComponentFirst) << true;
    QTest::newRow("baseline JPEG, 10000 x 10000") << test::jpegDeclaring(10000, test::JpegScans::baseline) << false;
    // At 4 bytes a pixel, 5600 x 5600 takes 125,440,000 bytes.
    QTest::newRow("icon holding a 5600 x 5600 PNG") << test::iconHoldingPng(QSize(5600, 5600)) << true;
    QTest::newRow("icon holding a 64 x 64 PNG") << test::iconHoldingPng(QSize(64, 64)) << false;
    QTest::newRow("GIF on a 5600 x 5600 canvas") << test::gifCanvasOf(QSize(5600, 5600)) << true;
    QTest::newRow("GIF on a 300 x 200 canvas") << test::gifCanvasOf(QSize(300, 200)) << false;
}

void PictureTest::decodeHolds() {
    QFETCH(QByteArray, bytes);
    QFETCH(bool, holdsMore);
    QCOMPARE(DecodeHoldsMoreThan(bytes, qint64(48) << 20), holdsMore);
}

// Every decode of a user's picture stays within the decode budget: a decoder that can read
// smaller reads as large as the budget allows (a JPEG at one of libjpeg's own scales), and one
// that would hold more at any size (a JPEG's coefficients, a picture read whole) is refused, for
// the compression before an upload as for any other decode.
void PictureTest::decodeWithinBudget_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("edge");
    QTest::addColumn<QSize>("decoded"); // invalid: refused as too large
    // A default QSize is -1 x -1 and therefore invalid, which serves as the mark for a refusal.
    const QSize refused;
    QTest::newRow("progressive JPEG, 10000 x 10000") << test::jpegDeclaring(10000, test::JpegScans::progressive) << 1600 << refused;
    QTest::newRow("JPEG whose first scan has one component") << test::jpegDeclaring(10000, test::JpegScans::oneComponentFirst) << 1600 << refused;
    QTest::newRow("baseline JPEG at the send size") << test::jpegDeclaring(10000, test::JpegScans::baseline) << 1600 << QSize(1600, 1600);
    // At 4 bytes a pixel, half size (5000 x 5000) still takes 100,000,000 bytes. A quarter takes
    // 25,000,000 and fits.
    QTest::newRow("baseline JPEG at its own size: a quarter") << test::jpegDeclaring(10000, test::JpegScans::baseline) << 0 << QSize(2500, 2500);
    QTest::newRow("progressive JPEG, 2000 x 2000") << test::jpegDeclaring(2000, test::JpegScans::progressive) << 0 << QSize(2000, 2000);
    QTest::newRow("icon holding a 5600 x 5600 PNG") << test::iconHoldingPng(QSize(5600, 5600)) << 1600 << refused;
    QTest::newRow("GIF on a 5600 x 5600 canvas") << test::gifCanvasOf(QSize(5600, 5600)) << 1600 << refused;
}

void PictureTest::decodeWithinBudget() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, edge);
    QFETCH(QSize, decoded);
    Bitmap b;
    bool tooLarge = false;
    QCOMPARE(DecodeBytes(bytes, edge, b, &tooLarge), decoded.isValid());
    // The flag separates a refusal for size from bytes that cannot be read, so it must be set
    // exactly when the decode is refused here.
    QCOMPARE(tooLarge, !decoded.isValid());
    if (decoded.isValid()) {
        QCOMPARE(QSize(b.width, b.height), decoded);
        QVERIFY(qint64(b.pixels.size()) <= qint64(48) << 20);
    }
    // A row that decodes at its own size (edge 0) is compressed at 1600 instead. Compression has
    // no flag for a refusal and answers null.
    const Value sent = CompressImage({}, bytes, edge > 0 ? edge : 1600, 0.8);
    QCOMPARE(sent.isNull(), !decoded.isValid());
}

// A file named ".png" that holds a JPEG is read, and budgeted, as the JPEG it is.
void PictureTest::formatFromContent() {
    QTemporaryDir dir;
    const QString named = dir.filePath("photo.png");
    QFile file(named);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(Jpeg(Quarters(64, 32)));
    file.close();
    Bitmap b;
    QVERIFY(DecodeFile(named, 0, b));
    QCOMPARE(QSize(b.width, b.height), QSize(64, 32));
    QVERIFY(Near(At(b, 4, 4), qRgb(255, 0, 0)));

    // The same file object is opened again. Truncate drops the first JPEG, so none of its bytes
    // can trail behind the new ones.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(test::jpegDeclaring(10000, test::JpegScans::progressive));
    file.close();
    bool tooLarge = false;
    QVERIFY(!DecodeFile(named, 0, b, &tooLarge));
    // A failed read alone would not prove much. The flag shows that the content was recognised as
    // a JPEG and measured against the budget despite its name.
    QVERIFY(tooLarge);
    QVERIFY(CompressImage(named, {}, 1600, 0.8).isNull());
}

QZ_TEST(PictureTest)
#include "picture_test.moc"
