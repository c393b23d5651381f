// The scanner's module as it ships beside the app library: it loads with every symbol resolved
// and reads a code, and the app library itself needs neither ZXing nor Qt Multimedia (they come
// with the scan page, not with the app's start).

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include "qr_fixture.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {
QString dataFile(const char* name) {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../../bin/data/") + QString::fromLatin1(name);
}
} // namespace

class ScanModuleTest : public QObject {
    Q_OBJECT
private slots:
    void moduleReads() {
        const QString path = dataFile("libmivora_scan.so");
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QLibrary lib(path);
        lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
        using Entry = QrEngine* (*)();
        const auto entry = reinterpret_cast<Entry>(lib.resolve("mivora_qr_engine"));
        QVERIFY2(entry, qPrintable(lib.errorString()));
        const QrEngine* engine = entry();
        QVERIFY(engine);
        const QImage grey = qrImage(QStringLiteral("mivora:u:abc")).convertToFormat(QImage::Format_Grayscale8);
        QCOMPARE(engine->read(grey, QrBinarizer::localAverage), QStringLiteral("mivora:u:abc"));
        QCOMPARE(engine->read(grey, QrBinarizer::globalHistogram), QStringLiteral("mivora:u:abc"));
        QCOMPARE(engine->read(QImage(), QrBinarizer::localAverage), QString());
    }

    void appLibraryLeavesThemOut() {
        const QString app = dataFile("libmivora_app.so");
        const QString readelf = QStandardPaths::findExecutable(QStringLiteral("readelf"));
        if (!QFile::exists(app) || readelf.isEmpty()) QSKIP("needs the built app library and readelf");
        QProcess p;
        p.start(readelf, {QStringLiteral("-d"), app});
        QVERIFY(p.waitForFinished(30000));
        const QByteArray dynamic = p.readAllStandardOutput();
        QVERIFY(dynamic.contains("NEEDED"));
        QVERIFY2(!dynamic.contains("ZXing") && !dynamic.contains("Multimedia"), dynamic.constData());
    }
};
QZ_TEST(ScanModuleTest)

#include "scan_module_test.moc"
