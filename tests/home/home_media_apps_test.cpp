// Media from Alice's app to Bob's through the loopback backend, with real clicks: the attach
// button, its menu and the media composer; ten files dropped on the chat; the voice draft bar.
// A host stands in on the media and inbox channels (pictures it does not compress are shrunk by
// the app itself).

#include <QBuffer>
#include <QImage>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtEndian>

#include "chat/media_sending.h"
#include "front/composer.h"
#include "look_rows.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/media_prep.h"
#include "bridge/visual_media_cache.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"
#include "kit/fold_layout.h"
#include "media/crop_page.h"
#include "media/markup_page.h"
#include "home_apps.h"
#include "kit/kx_style.h"
#include "kit/kx_style_menu.h"
#include "messenger.h"
#include "method_channel.h"

using namespace qz;
using namespace qz::test;

namespace {

// The host's ends of the media channel (answers from a table) and of the drop inbox.
struct StandInHost {
    MessengerPair pair;
    MethodChannel media{pair.host(), QStringLiteral("mivora/media")};
    EventChannel inbox{pair.host(), QStringLiteral("mivora/inbox")};
    std::shared_ptr<EventSink> sink;
    QHash<QString, Value> answers;
    StandInHost() {
        bindHostMessenger(pair.app());
        media.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            if (answers.contains(c.method)) r.success(answers.value(c.method));
            else r.notImplemented();
        });
        StreamHandler h;
        h.onListen = [this](const Value&, std::shared_ptr<EventSink> s) {
            sink = s;
            return std::pair<QString, QString>();
        };
        h.onCancel = [this](const Value&) { sink.reset(); };
        inbox.setStreamHandler(h);
    }
    ~StandInHost() { bindHostMessenger(nullptr); }
    void drop(const QStringList& paths) {
        Value::List files;
        for (const QString& p : paths)
            files.push_back(Value::map({{"name", QFileInfo(p).fileName()}, {"path", p}, {"type", mimeOf(p)}, {"size", Value::int64(QFileInfo(p).size())}}));
        sink->success(Value::map({{"files", Value(files)}}));
    }
};

QColor pictureColor(int w) { return QColor::fromHsv((w * 7) % 360, 160, 220); }

QString savePicture(const QTemporaryDir& dir, const QString& name, int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(pictureColor(w));
    const QString path = dir.filePath(name);
    return img.save(path) ? path : QString();
}

int pixelsNear(const QImage& picture, const QColor& c) {
    const QImage img = picture.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            n += std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) + std::abs(qBlue(p) - c.blue()) < 12;
        }
    return n;
}

// A 4000 x 3000 photo stored on its side with the tag "turn 90 degrees clockwise to show", as a
// phone writes one held upright: the stored left half (red) is the top once turned.
QString saveTurnedPhoto(const QTemporaryDir& dir) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < 3000; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + 2000, qRgb(255, 0, 0));
    }
    QByteArray jpeg;
    QBuffer out(&jpeg);
    out.open(QIODevice::WriteOnly);
    img.save(&out, "JPEG");
    QByteArray tiff("II*\0", 4);
    char b[4];
    const auto le16 = [&](quint16 v) { qToLittleEndian<quint16>(v, b); tiff.append(b, 2); };
    const auto le32 = [&](quint32 v) { qToLittleEndian<quint32>(v, b); tiff.append(b, 4); };
    le32(8), le16(1), le16(0x0112), le16(3), le32(1), le32(6), le32(0);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xff\xe1", 2);
    qToBigEndian<quint16>(quint16(app1.size() + 2), b);
    seg.append(b, 2);
    QFile file(dir.filePath(QStringLiteral("upright.jpg")));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(jpeg.left(2) + seg + app1 + jpeg.mid(2));
    return file.fileName();
}

QString& chosenPicture() {
    static QString path;
    return path;
}
QCoro::Task<QString> chooseFrom(QString, QString) {
    const QString path = chosenPicture();
    co_return path;
}

struct MediaApps : TwoApps {
    StandInHost host;
    QTemporaryDir dir;

    ~MediaApps() { setFileChooserForTesting({}); }
    QWidget* part(const char* name) const { return chat()->view()->findPart(QString::fromLatin1(name)); }
    KxMenuRow* menuRow(const QString& label) const {
        for (KxMenuRow* r : alice->window()->findChildren<KxMenuRow*>())
            if (r->action().label == label && r->isVisible()) return r;
        return nullptr;
    }
    MediaComposer* composerDialog() const {
        for (MediaComposer* c : alice->window()->findChildren<MediaComposer*>())
            if (!c->closing()) return c;
        return nullptr;
    }
    // Runs a tool of the composer's current draft through its more menu.
    bool useTool(MediaComposer* c, const QString& label) const {
        QTest::mouseClick(c->moreButton(), Qt::LeftButton);
        if (!waitUntil([&] { return menuRow(label) != nullptr; })) return false;
        QTest::mouseClick(menuRow(label), Qt::LeftButton);
        return true;
    }
    QList<TextMessage> atBobMedia() const {
        QList<TextMessage> out;
        if (const Thread* t = bob->homeSession()->model().thread(aliceKey))
            for (const TextMessage& m : t->messages())
                if (m.isMedia()) out << m;
        return out;
    }
};

} // namespace

class HomeMediaAppsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        qzApplyLang(QzLang::zh);
        installCropPages();
        installMarkupPage();
    }
    void cleanup() { qzApplyLang(QzLang::zh); }

    // A phone photo frame-cropped untouched from the composer, then marked up: the pages give it
    // upright at 88 % of each side, and Bob gets it upright and shrunk by the app (no host
    // compression here).
    void photoCroppedFromTheComposer() {
        MediaApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        // The app's navigator, where the crop page is pushed.
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.resize(1100, 760);
        nav.QWidget::show();
        QzRail::setNavigator(&nav);
        chosenPicture() = saveTurnedPhoto(w.dir);
        QVERIFY(!chosenPicture().isEmpty());
        setFileChooserForTesting(&chooseFrom);
        QTest::mouseClick(w.part("AttachButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.menuRow(L(QStringLiteral("文件"))) != nullptr; }));
        QTest::mouseClick(w.menuRow(L(QStringLiteral("文件"))), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.composerDialog() != nullptr; }));
        MediaComposer* c = w.composerDialog();
        QVERIFY(w.useTool(c, L(QStringLiteral("裁剪"))));
        FrameCropPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            QzNavigator* nav = QzRail::navigator();
            page = nav ? qobject_cast<FrameCropPage*>(nav->top()) : nullptr;
            return page && page->decoded();
        }, 15000));
        QVERIFY(!c->isVisible());
        QTest::mouseClick(page->action(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return c->isVisible(); }, 15000));
        QCOMPARE(c->model()->count(), 1);
        const Draft cropped = c->model()->drafts().first();
        QCOMPARE(cropped.name, QStringLiteral("photo.png"));
        QCOMPARE(cropped.mime, QStringLiteral("image/png"));
        // The picked file is not what goes out any more.
        QVERIFY(cropped.path.isEmpty());
        QCOMPARE(cropped.size, qint64(cropped.bytes.size()));
        QCOMPARE(QImage::fromData(cropped.bytes).size(), QSize(1200, 1600));
        QVERIFY(w.useTool(c, L(QStringLiteral("批注"))));
        MarkupPage* markup = nullptr;
        QVERIFY(waitUntil([&] {
            QzNavigator* nav = QzRail::navigator();
            markup = nav ? qobject_cast<MarkupPage*>(nav->top()) : nullptr;
            return markup && markup->decoded();
        }, 15000));
        const QRectF shown = markup->imageRect();
        QTest::mousePress(markup->area(), Qt::LeftButton, {}, shown.center().toPoint());
        for (int i = 1; i <= 5; ++i) {
            const QPointF at = shown.center() + QPointF(12 * i, 6 * i);
            QMouseEvent move(QEvent::MouseMove, at, markup->area()->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(markup->area(), &move);
        }
        QTest::mouseRelease(markup->area(), Qt::LeftButton, {}, (shown.center() + QPointF(60, 30)).toPoint());
        QCOMPARE(markup->strokes().size(), 1);
        QTest::mouseClick(markup->cell(QStringLiteral("done")), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return c->isVisible() && c->model()->drafts().first().bytes != cropped.bytes; }, 20000));
        QCOMPARE(QImage::fromData(c->model()->drafts().first().bytes).size(), QSize(1200, 1600));
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 1; }, 20000));
        const TextMessage got = w.atBobMedia().first();
        QCOMPARE(QSize(int(got.mediaWidth()), int(got.mediaHeight())), QSize(1200, 1600));
        const Thread* mine = w.alice->homeSession()->model().thread(w.bobKey);
        const QImage sent = QImage::fromData(*mine->messages().last().localBytes());
        QCOMPARE(sent.size(), QSize(1200, 1600));
        QVERIFY(qRed(sent.pixel(600, 100)) > 200 && qBlue(sent.pixel(600, 1500)) > 200);
    }

    // The attach button, its "文件" row, the composer with a caption and Send: Bob's chat shows
    // the picture with its size, and the bytes behind its URL are the ones Alice's app sent.
    void pictureFromTheAttachButton() {
        MediaApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        const QString photo = savePicture(w.dir, QStringLiteral("sunset.png"), 2400, 1200);
        QVERIFY(!photo.isEmpty());
        chosenPicture() = photo;
        setFileChooserForTesting(&chooseFrom);
        QTest::mouseClick(w.part("AttachButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.menuRow(L(QStringLiteral("文件"))) != nullptr; }));
        for (const MediaSending::AttachRow& row : MediaSending::attachRows()) QVERIFY(w.menuRow(row.label));
        QTest::mouseClick(w.menuRow(L(QStringLiteral("文件"))), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.composerDialog() != nullptr; }));
        MediaComposer* c = w.composerDialog();
        QCOMPARE(c->model()->count(), 1);
        QTest::keyClicks(c->caption(), QStringLiteral("evening"));
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.composerDialog() == nullptr; }));
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 1; }, 15000));
        const TextMessage got = w.atBobMedia().first();
        QCOMPARE(got.mediaKind(), QStringLiteral("image"));
        QCOMPARE(got.text(), QStringLiteral("evening"));
        QCOMPARE(QSize(int(got.mediaWidth()), int(got.mediaHeight())), QSize(1600, 800));
        const Thread* mine = w.alice->homeSession()->model().thread(w.bobKey);
        const TextMessage sent = mine->messages().last();
        QCOMPARE(sent.mediaName(), QStringLiteral("sunset.png"));
        QCOMPARE(got.mediaSize(), qint64(sent.localBytes()->size()));
        // Alice's own bubble shows the picture from the bytes she sent, not a stand-in.
        QVERIFY(waitUntil([&] { return w.chat()->timeline()->rowRect(sent.clientMsgID()).has_value(); }));
        // Decoded off the UI thread: the row is painted again once its picture lands.
        QVERIFY2(waitUntil([&] { return pixelsNear(w.chat()->timeline()->rowImage(sent.clientMsgID(), 1), pictureColor(2400)) > 200 * 100; }),
                 "the sent picture is not painted");
        QVERIFY(waitUntil([&] { return w.alice->window()->findChildren<MediaComposer*>().isEmpty(); }));
        QTest::qWait(300);
        saveGrab(w.alice.get(), QStringLiteral("media_sent_picture"));
        // Alice keeps her own copy for the URL.
        QVERIFY(waitUntil([&] { return DownloadCenter::instance().cachedPath(got.mediaURL()).has_value(); }));
        // Bob's open chat shows it.
        QVERIFY(w.bob->openChat(w.aliceKey));
        QVERIFY(waitUntil([&] {
            for (const TextMessage& m : w.bob->openChatView()->timeline()->model().messages())
                if (m.clientMsgID() == got.clientMsgID()) return true;
            return false;
        }));
    }

    // Ten files dropped on the chat: the toast names nine, the composer holds nine and names them
    // by kind, dragging turns to "2/9", one picture is cropped, a caption is written, and Send
    // makes one album of nine at Bob with the caption on the last. Alice's own copy of the cropped
    // picture is the crop, not the picked file.
    void tenDroppedFiles() {
        MediaApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QzNavigator nav;
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.resize(1100, 760);
        nav.QWidget::show();
        QzRail::setNavigator(&nav);
        QVERIFY(waitUntil([&] { return w.host.sink != nullptr; }));
        QStringList paths;
        for (int i = 0; i < 10; ++i) paths << savePicture(w.dir, QStringLiteral("p%1.png").arg(i), 600 + i, 400);
        w.host.drop(paths);
        QVERIFY(waitUntil([&] { return w.composerDialog() != nullptr; }));
        QCOMPARE(centerToastText(), QStringLiteral("一次最多 9 个"));
        MediaComposer* c = w.composerDialog();
        QCOMPARE(c->model()->count(), 9);
        QCOMPARE(c->titleText(), QStringLiteral("9 张图片"));
        QWidget* pager = c->pager();
        const QPoint mid(pager->width() / 2, pager->height() / 2);
        QTest::mousePress(pager, Qt::LeftButton, {}, mid);
        for (int i = 1; i <= 6; ++i) {
            const QPointF at(mid.x() - pager->width() * 0.06 * i, mid.y());
            QMouseEvent move(QEvent::MouseMove, at, pager->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(pager, &move);
        }
        QTest::mouseRelease(pager, Qt::LeftButton, {}, QPoint(int(mid.x() - pager->width() * 0.36), mid.y()));
        QCOMPARE(c->counterText(), QStringLiteral("2/9"));
        QVERIFY(w.useTool(c, L(QStringLiteral("裁剪"))));
        FrameCropPage* page = nullptr;
        QVERIFY(waitUntil([&] {
            page = qobject_cast<FrameCropPage*>(nav.top());
            return page && page->decoded();
        }, 15000));
        QTest::mouseClick(page->action(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return c->isVisible() && c->model()->drafts()[1].name == u"photo.png"; }, 15000));
        const QSize cropped = QImage::fromData(c->model()->drafts()[1].bytes).size();
        QVERIFY(cropped.width() < 601);
        QTest::keyClicks(c->caption(), QStringLiteral("trip"));
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 9; }, 20000));
        QSet<QString> albums;
        for (const TextMessage& m : w.atBobMedia()) {
            albums.insert(m.mediaAlbumID());
            QCOMPARE(m.mediaAlbumCount(), 9);
            // Two uploads run at once, so the captioned last picture may overtake the one before it.
            QCOMPARE(m.text(), m.mediaAlbumIndex() == 8 ? QStringLiteral("trip") : QString());
        }
        QCOMPARE(albums.size(), 1);
        // Arrival order is the uploads' order; the album's place is the draft's.
        TextMessage second;
        for (const TextMessage& m : w.atBobMedia())
            if (m.mediaAlbumIndex() == 1) second = m;
        QCOMPARE(QSize(int(second.mediaWidth()), int(second.mediaHeight())), cropped);
        // Alice keeps the bytes she sent as the copy behind its URL.
        QVERIFY(waitUntil([&] { return DownloadCenter::instance().cachedPath(second.mediaURL()).has_value(); }));
        QCOMPARE(QImage(*DownloadCenter::instance().cachedPath(second.mediaURL())).size(), cropped);
    }

    // The attach menu, the composer and the voice draft bar in both themes and languages
    // (pictures with KX_GRAB_DIR).
    void pictures_data() {
        lookRows();
    }
    void pictures() {
        const RowLook look;
        const QString tag = look.tag();
        MediaApps w;
        QVERIFY(w.start());
        QVERIFY(w.openBob());
        QTest::mouseClick(w.part("AttachButton"), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.menuRow(MediaSending::attachRows().last().label) != nullptr; }));
        QTest::qWait(300);
        saveGrab(w.alice.get(), QStringLiteral("media_attach_menu_%1").arg(tag));
        // A pick the user cancels changes nothing.
        chosenPicture().clear();
        setFileChooserForTesting(&chooseFrom);
        QTest::mouseClick(w.menuRow(MediaSending::attachRows()[1].label), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.menuRow(MediaSending::attachRows().last().label) == nullptr; }));
        QTest::qWait(100);
        QVERIFY(w.composerDialog() == nullptr);
        w.alice->homeSession()->composer().openComposer({PickedFile{.name = QStringLiteral("beach.png"),
                                                         .type = QStringLiteral("image/png"),
                                                         .bytes = [] {
                                                             QImage img(300, 200, QImage::Format_RGB32);
                                                             img.fill(QColor(80, 160, 220));
                                                             QByteArray b;
                                                             QBuffer buf(&b);
                                                             buf.open(QIODevice::WriteOnly);
                                                             img.save(&buf, "PNG");
                                                             return b;
                                                         }()},
                                              PickedFile{.name = QStringLiteral("report.pdf"), .type = QStringLiteral("application/pdf"), .size = 48213}});
        QVERIFY(waitUntil([&] { return w.composerDialog() != nullptr && w.composerDialog()->shown() >= 1.0; }));
        saveGrab(w.alice.get(), QStringLiteral("media_composer_%1").arg(tag));
        QCOMPARE(w.composerDialog()->titleText(), L(QStringLiteral("1 张图片")) + QStringLiteral(" · ") + L(QStringLiteral("1 个文件")));
        QTest::mouseClick(w.composerDialog()->closeButton(), Qt::LeftButton);
        // Gone, not just fading out.
        QVERIFY(waitUntil([&] { return w.alice->window()->findChildren<MediaComposer*>().isEmpty(); }));
        // The voice draft bar of a recorded clip waiting in the chat.
        w.alice->homeSession()->mediaSending().setVoiceClip(PickedFile{.name = QStringLiteral("voice.m4a"), .bytes = QByteArray(900, 'v'), .seconds = 7});
        QVERIFY(waitUntil([&] { return w.chat()->view()->inputRowKind() == u"voiceDraft"; }));
        QTest::qWait(100);
        saveGrab(w.alice.get(), QStringLiteral("media_voice_draft_%1").arg(tag));
    }
};

QZ_TEST(HomeMediaAppsTest)
#include "home_media_apps_test.moc"
