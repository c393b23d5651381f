// The scan page on a navigator: codes held in front of the camera (frames fed into the page's
// sink) and pictures chosen from the album give the page's result; a card the server does not
// know and a foreign code keep the page open and stay quiet for 3 s on the fake clock.

#include <QAbstractButton>
#include <QCameraDevice>
#include <QMediaDevices>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QVideoSink>

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "front/group_pages.h"
#include "chat/qz_id.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "kit/page_routes.h"
#include "look_rows.h"
#include "../server/server_fixture.h"
#include "account/app_lock.h"
#include "pages/qr_scan.h"
#include "qr_fixture.h"
#include "qz_test.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

using namespace qz;
using namespace qz::test;

namespace {

// The card server: codes beginning "gone" have no owner, "boom" fail with no server text, and
// "grp" belong to a user whose ID reads like a group invite.
struct Cards {
    QStringList asked;
    QrCardResolver resolver() {
        return [this](QString code) { return owner(this, std::move(code)); };
    }
    static QCoro::Task<QString> owner(Cards* self, QString code) {
        self->asked << code;
        if (code.startsWith(QLatin1String("gone"))) throw ChatApiException(QStringLiteral("这张名片已失效"));
        if (code.startsWith(QLatin1String("boom"))) throw std::runtime_error("resolver broke");
        if (code.startsWith(QLatin1String("grp"))) co_return QStringLiteral("group:abcdefghijk");
        co_return QStringLiteral("owner-of-") + code;
    }
};

// A camera that only records when it is asked to run.
class FakeCamera : public QObject, public QrCamera {
public:
    explicit FakeCamera(QObject* owner) : QObject(owner) {}
    void setActive(bool on) override { on_ = on; }
    bool active() const override { return on_; }
    void setPreviewSize(const QSize&) override {}
    QImage preview() const override { return {}; }

private:
    bool on_ = false;
};

class FakeEngine : public QrEngine {
public:
    QString read(const QImage&, QrBinarizer) const override { return {}; }
    QImage encode(const QString&) const override { return {}; }
    QrCamera* openCamera(QObject* owner, QrCameraHooks) override { return new FakeCamera(owner); }
};

KxOverlay* liveSheet(QWidget* window) {
    for (auto* s : window->findChildren<KxOverlay*>(QStringLiteral("QrContentSheet")))
        if (!s->closing()) return s;
    return nullptr;
}

// The page pushed on a navigator of its own, its result awaited by the test.
struct ScanWorld {
    Cards cards;
    QzNavigator nav;
    QrScanPage* page = nullptr;
    std::optional<QCoro::Task<Value>> result;
    QTemporaryDir dir;

    ScanWorld() {
        nav.resize(420, 720);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        ScanArgs args;
        args.cardOwner = cards.resolver();
        page = qobject_cast<QrScanPage*>(QzRoutes::make(routes::kScan, std::any(args)));
        result.emplace(nav.push(page, routes::kScan));
    }
    ~ScanWorld() { setFileChooserForTesting({}); }
    // Holds the code in front of the camera for one frame; true once the frame was read.
    bool show(const QString& text) {
        QSignalSpy seen(page, &QrScanPage::seen);
        page->findChild<QVideoSink*>(QStringLiteral("QrScanSink"))->setVideoFrame(nv12Frame(qrOnCanvas(text, {640, 480})));
        return seen.wait(5000) || seen.size() > 0;
    }
    // The album gives this file ("" cancels the picker), chosen with a click.
    int picks = 0;
    void pick(const QString& path) {
        setFileChooserForTesting([this, path](QString, QString) {
            ++picks;
            return give(path);
        });
        QTest::mouseClick(page->albumButton(), Qt::LeftButton);
    }
    static QCoro::Task<QString> give(QString path) { co_return path; }
    QString file(const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }
    QString closedWith() { return await(std::move(*result)).toString(); }
};

} // namespace

class QrScanTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        useLinkedQrEngine();
        installQrPages();
    }

    // What the page closes with for a code seen by the camera; the invite link is tested first.
    void results_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("lookups");
        QTest::newRow("group link") << qzGroupLinkOf(QStringLiteral("abcdefghijk")) << "group:abcdefghijk" << 0;
        QTest::newRow("channel link") << qzChannelLinkOf(QStringLiteral("abcdefghijk")) << "join:abcdefghijk" << 0;
        QTest::newRow("old channel link") << "mivora://open?channel=ch-0123456789ab" << "expired:" << 0;
        QTest::newRow("invite with a user too") << "mivora://open?group=abcdefghijk&u=Bob42" << "group:abcdefghijk" << 0;
        QTest::newRow("user code") << "mivora:u:1000000002" << "user:1000000002" << 0;
        QTest::newRow("user link") << qzUserLink(QStringLiteral("Bob42")) << "user:Bob42" << 0;
        QTest::newRow("contact card") << "mivora://open?c=card_code-0001" << "user:owner-of-card_code-0001" << 1;
        // A user ID may hold ":": one that looks like an invite result stays a user.
        QTest::newRow("user ID like a group") << "mivora:u:group:XYZ" << "user:group:XYZ" << 0;
        QTest::newRow("user ID like a channel") << "mivora:u:join:abcdefghijk" << "user:join:abcdefghijk" << 0;
        QTest::newRow("card owner like a group") << "mivora://open?c=grp_card_0001" << "user:group:abcdefghijk" << 1;
        QTest::newRow("user ID like an old link") << "mivora:u:expired:" << "user:expired:" << 0;
    }
    void results() {
        QFETCH(QString, text);
        QFETCH(QString, result);
        QFETCH(int, lookups);
        ScanWorld w;
        QVERIFY(w.show(text));
        QCOMPARE(w.closedWith(), result);
        QCOMPARE(w.cards.asked.size(), lookups);
    }

    // An unknown card shows the server's text; the same code stays quiet for 3 s, then is looked
    // up again; another code is looked up at once.
    void unknownCard() {
        FakeClock clock;
        ScanWorld w;
        const QString gone = QStringLiteral("mivora://open?c=gone_card_0001");
        QVERIFY(w.show(gone));
        QVERIFY(waitUntil([&] { return !w.page->busy(); }));
        QCOMPARE(w.page->note(), QStringLiteral("这张名片已失效"));
        QVERIFY(w.show(gone));
        clock.advance(2999);
        QVERIFY(w.show(gone));
        QCOMPARE(w.cards.asked.size(), 1);
        clock.advance(1);
        QVERIFY(w.show(gone));
        QVERIFY(waitUntil([&] { return w.cards.asked.size() == 2 && !w.page->busy(); }));
        QVERIFY(w.show(QStringLiteral("mivora://open?c=gone_card_0002")));
        QVERIFY(waitUntil([&] { return w.cards.asked.size() == 3; }));
        saveGrab(&w.nav, QStringLiteral("qr_scan_note"));
    }

    // A resolver failing with anything but the server's error ends the wait with a message: the
    // camera and the album read codes again.
    void resolverBreaks() {
        ScanWorld w;
        QVERIFY(w.show(QStringLiteral("mivora://open?c=boom_card_0001")));
        QVERIFY(waitUntil([&] { return !w.page->busy(); }));
        QCOMPARE(w.page->note(), QStringLiteral("请求失败"));
        w.pick(w.file(QStringLiteral("after.png"), encoded(qrOnCanvas(QStringLiteral("mivora:u:abc"), {400, 400}))));
        QCOMPARE(w.closedWith(), QStringLiteral("user:abc"));
    }

    // A foreign code held in view opens the sheet once; after it closes the same code is quiet
    // for 3 s. An album pick of that code right after still opens it.
    void foreignCode() {
        FakeClock clock;
        ScanWorld w;
        const QString text = QStringLiteral("今晚七点 门口见");
        QVERIFY(w.show(text));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = liveSheet(&w.nav)) != nullptr; }));
        QVERIFY(w.show(text));
        QCOMPARE(w.nav.findChildren<KxOverlay*>(QStringLiteral("QrContentSheet")).size(), 1);
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("QrClose")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !w.page->busy(); }));
        clock.advance(2999);
        QVERIFY(w.show(text));
        QVERIFY(!liveSheet(&w.nav));
        clock.advance(1);
        QVERIFY(w.show(text));
        QVERIFY(waitUntil([&] { return (sheet = liveSheet(&w.nav)) != nullptr; }));
        QTest::mouseClick(sheet->findChild<QAbstractButton*>(QStringLiteral("QrClose")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !w.page->busy(); }));
        w.pick(w.file(QStringLiteral("same.png"), encoded(qrOnCanvas(text, {500, 500}))));
        QVERIFY(waitUntil([&] { return liveSheet(&w.nav) != nullptr; }));
    }

    // The album: a code, a picture without one, a broken file; a cancelled pick changes nothing.
    void album_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("note");
        QTest::newRow("user code") << encoded(qrOnCanvas(QStringLiteral("mivora:u:abc"), {800, 600})) << "user:abc" << "";
        QTest::newRow("no code") << encoded(qrOnCanvas({}, {800, 600}), "JPG") << "" << "图片里没有找到二维码";
        QTest::newRow("broken") << encoded(qrOnCanvas(QStringLiteral("mivora:u:abc"), {800, 600})).left(200) << "" << "图片里没有找到二维码";
    }
    void album() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, result);
        QFETCH(QString, note);
        ScanWorld w;
        w.pick(w.file(QStringLiteral("pick.png"), bytes));
        if (!result.isEmpty()) {
            QCOMPARE(w.closedWith(), result);
            return;
        }
        QVERIFY(waitUntil([&] { return w.page->note() == note; }));
        w.pick(QString());
        QVERIFY(waitUntil([&] { return w.picks == 2; }));
        QCoreApplication::processEvents();
        QCOMPARE(w.page->note(), note);
        QVERIFY(w.nav.top() == w.page);
    }

    // A pick too large to be held in memory is decoded from its file.
    void largePick() {
        ScanWorld w;
        const QString path = w.dir.filePath(QStringLiteral("large.bmp"));
        QVERIFY(qrOnCanvas(QStringLiteral("mivora:u:big7"), {3000, 3000}, 20).save(path));
        QVERIFY(QFileInfo(path).size() > PickedFile::kMaxInMemory);
        w.pick(path);
        QCOMPARE(w.closedWith(), QStringLiteral("user:big7"));
    }

    // Without a camera the preview says so at once, and the album still reads codes.
    void noCamera() {
        if (!QMediaDevices::videoInputs().isEmpty()) QSKIP("this machine has a camera");
        ScanWorld w;
        QCOMPARE(w.page->cameraNote(), QStringLiteral("没有找到摄像头，可以从相册选择二维码图片"));
        saveGrab(&w.nav, QStringLiteral("qr_scan_no_camera"));
        w.pick(w.file(QStringLiteral("code.png"), encoded(qrOnCanvas(QStringLiteral("mivora:u:xyz"), {300, 300}))));
        QCOMPARE(w.closedWith(), QStringLiteral("user:xyz"));
    }

    // The page with a note, and the sheet of a web link over it, in each look; every text on
    // them is in the row's language.
    void looks_data() { lookRows(); }
    void looks() {
        const RowLook look;
        ScanWorld w;
        w.pick(w.file(QStringLiteral("none.png"), encoded(qrOnCanvas({}, {200, 200}))));
        QVERIFY(waitUntil([&] { return !w.page->note().isEmpty(); }));
        QCOMPARE(w.page->note(), look.zh() ? QStringLiteral("图片里没有找到二维码") : QStringLiteral("No QR code found in the image"));
        saveGrab(&w.nav, QStringLiteral("qr_scan_%1").arg(look.tag()));
        QVERIFY(w.show(QStringLiteral("https://example.com/menu?table=12")));
        KxOverlay* sheet = nullptr;
        QVERIFY(waitUntil([&] { return (sheet = liveSheet(&w.nav)) != nullptr; }));
        QCOMPARE(sheet->findChild<QAbstractButton*>(QStringLiteral("QrOpen"))->text(),
                 look.zh() ? QStringLiteral("用浏览器打开") : L(QStringLiteral("用浏览器打开")));
        QVERIFY(waitUntil([&] { return sheet->shown() >= 1.0; }));
        saveGrab(&w.nav, QStringLiteral("qr_sheet_%1").arg(look.tag()));
    }

    // The camera runs only while the page is shown and the app is unlocked.
    void cameraFollowsPage() {
        StoreSandbox box;
        AppLock::resetForTesting();
        await(AppLock::instance().load());
        FakeEngine engine;
        setQrEngine(&engine);
        struct Back {
            ~Back() { useLinkedQrEngine(); }
        } back;
        ScanWorld w;
        QrCamera* camera = w.page->camera();
        QVERIFY(waitUntil([&] { return camera->active(); }));
        auto over = w.nav.push(new QWidget, QStringLiteral("/over"));
        QVERIFY(waitUntil([&] { return !w.page->isVisible(); }));
        QVERIFY(!camera->active());
        w.nav.pop();
        QVERIFY(waitUntil([&] { return camera->active(); }));
        await(AppLock::instance().setPasscode(QStringLiteral("1357")));
        AppLock::instance().lockNow();
        QVERIFY(!camera->active());
        QVERIFY(await(AppLock::instance().tryPasscode(QStringLiteral("1357"))));
        QVERIFY(camera->active());
        await(AppLock::instance().turnOff());
    }

    // The close button leaves without a result.
    void close() {
        ScanWorld w;
        QTest::mouseClick(w.page->closeButton(), Qt::LeftButton);
        QVERIFY(await(std::move(*w.result)).isNull());
    }
};
QZ_TEST(QrScanTest)

#include "qr_scan_test.moc"
