// Sending media from the session against the backend's real gateway and object store, on the
// fake clock, with a host that answers the picture compression and poster frames from a table:
// how each kind is prepared and named, the size limits, albums, the two-at-a-time upload queue,
// refusals, resends and voice recordings.

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include "../bridge/bridge_fixture.h"
#include "front/message_actions.h"
#include "front/composer.h"
#include "chat/home_history.h"
#include "base/l10n.h"
#include "bridge/download_center.h"
#include "bridge/media_prep.h"
#include "bridge/visual_media_cache.h"
#include "chat/media_sending.h"
#include "chat/mention_draft.h"
#include "chat/text_sending.h"
#include "front/navigation.h"
#include "send_fixture.h"
#include "server/endpoints.h"

using namespace qz;
using namespace qz::test;

namespace {

// Only every eighth row is painted: a 2400 by 1200 picture gets 150 drawn rows. The tests rely on
// its dimensions, its format and the encoded bytes they hold, not on what it shows.
QByteArray picture(int w, int h, const char* format) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; y += 8)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 255, y & 255, (x ^ y) & 255));
    QByteArray bytes;
    QBuffer b(&bytes);
    // QImage::save needs a device that is open for writing; what the buffer receives lands in the
    // byte array returned below.
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// The smallest GIF: one pixel (Qt writes no GIF of its own).
QByteArray tinyGif() {
    return QByteArray::fromHex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b");
}

// The size always follows the bytes here. Tests that pick a file by path fill in path and size
// themselves and leave the bytes empty.
PickedFile fileOf(const QString& name, const QString& type, const QByteArray& bytes) {
    PickedFile f;
    f.name = name;
    f.type = type;
    f.bytes = bytes;
    f.size = bytes.size();
    return f;
}

struct Fetched {
    QByteArray body;
    QString type;
};
// Downloads a message's media and blocks the test by spinning the event loop until the reply is
// finished. Body and content type are copied out before the reply goes, so the result outlives
// both reply and manager.
Fetched fetch(const QString& url) {
    QNetworkAccessManager nam;
    QNetworkReply* reply = nam.get(QNetworkRequest(QUrl(Endpoints::media(url))));
    waitUntil([&] { return reply->isFinished(); });
    Fetched out{reply->readAll(), reply->header(QNetworkRequest::ContentTypeHeader).toString()};
    reply->deleteLater();
    return out;
}

// Sending plus a host on the media channel, and the media Bob's session received from Alice.
struct MediaSendRig : Sending {
    FakeHost host;

    // Every data row builds a new rig, while these two caches are reset through static calls.
    // Without the reset, what one row had cached could still be there in the next.
    MediaSendRig() {
        VisualMedia::resetForTesting();
        DownloadCenter::resetForTesting();
    }
    // Alice's media in one thread of the given account, in thread order, which the callers'
    // first() and last() rely on. A key without a thread gives an empty list. The list is built
    // anew on each call, so the waits call it again instead of keeping one.
    QList<TextMessage> media(Account& acc, const QString& key) {
        QList<TextMessage> out;
        if (const Thread* t = acc.session->model().thread(key))
            for (const TextMessage& m : t->messages())
                if (m.isMedia() && m.sendID() == kAliceID) out << m;
        return out;
    }
    // The same chat has a different key on each side: Bob's session files it under Alice's ID,
    // Alice's under bobKey.
    QList<TextMessage> atBobMedia() { return media(bob, HomeSession::key(kAliceID, false)); }
    // Returns the refusal text, or nullopt once the media is accepted. Accepted means queued: the
    // upload and the gateway send may still be outstanding, so callers wait for them separately.
    std::optional<QString> sendOne(const QString& kind, const PickedFile& file) {
        return await(a->mediaSending().sendPicked(kind, file, MediaSending::PickedOptions{}));
    }
    // Refuses the next n media sends at the gateway with that code and text.
    void refuseMedia(int n, int code, const QString& text = {}) {
        // The counter is shared so that copies of the check count down the same number. With n = 2
        // the first two media sends are refused and the third passes. A spent check stays
        // installed but lets everything through, so a later call can simply add another.
        auto left = std::make_shared<int>(n);
        hub().addSendCheck([left, code, text](const dev::MsgData& m) -> std::optional<dev::ImGatewayHub::Refusal> {
            // Messages outside the content types 102 to 105 pass without using up a refusal, so
            // other traffic does not disturb the count.
            if (*left < 1 || m.contentType < 102 || m.contentType > 105) return std::nullopt;
            --*left;
            return dev::ImGatewayHub::Refusal{code, text};
        });
    }
    int mediaSendsAtHub = 0;
    // Counts without ever refusing. gatewayRefusals installs it ahead of refuseMedia, and refused
    // attempts are counted there too: three refusals make a count of 3.
    void countMediaSends() {
        hub().addSendCheck([this](const dev::MsgData& m) -> std::optional<dev::ImGatewayHub::Refusal> {
            if (m.contentType >= 102 && m.contentType <= 105) ++mediaSendsAtHub;
            return std::nullopt;
        });
    }
    // Moves the fake clock until the thread holds exactly n media messages, none of which is
    // pending without a URL. n is the total in the thread, not the number of new ones: the album
    // test asks for 9 and then 10. A failed message counts as settled as well, so a test that
    // cares must look at the status itself.
    bool settled(const QString& key, int n) {
        return driveUntil(*clock, [&] {
            const QList<TextMessage> mine = media(alice, key);
            // The size is compared first because all_of is true for an empty list.
            return mine.size() == n && std::all_of(mine.begin(), mine.end(), [](const TextMessage& m) {
                       return m.localStatus() != kPending || !m.mediaURL().isEmpty();
                   });
        });
    }
};

} // namespace

// Each test starts from its own rig, so request counts and toasts begin afresh. Within one test
// they add up, which is why several tests take a count before the step they measure.
class HomeMediaTest : public QObject {
    Q_OBJECT
private slots:
    // The expected toasts and refusals below are Chinese literals, so the language has to be fixed
    // before the first test.
    void initTestCase() { qzApplyLang(QzLang::zh); }

    // An extension that already fits is kept with its spelling, whatever its case; any other is
    // replaced from the last dot on. "Shot.PNG" stays as it is for PNG and becomes "Shot.jpg" for
    // JPEG.
    void names_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("png");
        QTest::addColumn<QString>("jpeg");
        QTest::newRow("png kept") << "Shot.PNG" << "Shot.PNG" << "Shot.jpg";
        QTest::newRow("jpeg kept") << "cat.JPEG" << "cat.png" << "cat.JPEG";
        QTest::newRow("jpg kept") << "cat.jpg" << "cat.png" << "cat.jpg";
        QTest::newRow("last dot only") << "a.b.webp" << "a.b.png" << "a.b.jpg";
        QTest::newRow("no dot") << "scan" << "photo.png" << "photo.jpg";
        // The only dot is the first character, so nothing is left in front of it to serve as a
        // name, and "photo" stands in just as it does for a name without a dot.
        QTest::newRow("leading dot only") << ".hidden" << "photo.png" << "photo.jpg";
    }
    void names() {
        QFETCH(QString, name);
        QFETCH(QString, png);
        QFETCH(QString, jpeg);
        QCOMPARE(MediaSending::pngName(name), png);
        QCOMPARE(MediaSending::jpegName(name), jpeg);
    }

    void magicAndSize() {
        QVERIFY(MediaSending::jpegMagic(QByteArray::fromHex("ffd8ff")));
        // Two of the three marker bytes are not enough: input that is too short is answered with
        // false.
        QVERIFY(!MediaSending::jpegMagic(QByteArray::fromHex("ffd8")));
        QVERIFY(!MediaSending::jpegMagic(picture(4, 4, "PNG")));
        QCOMPARE(MediaSending::imageSize(picture(320, 90, "JPEG")), QSize(320, 90));
        QCOMPARE(MediaSending::imageSize(tinyGif()), QSize(1, 1));
        // Unreadable bytes give 0 by 0, not the invalid size of -1 by -1 that a default QSize
        // holds.
        QCOMPARE(MediaSending::imageSize(QByteArray("not a picture")), QSize(0, 0));
    }

    // Each kind as it is prepared, named and typed, and what Bob gets: URL, name, size, seconds,
    // width and height, and the very bytes Alice sent.
    void prepared_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("hostAnswer");   // the host's compression ("" = it has none)
        QTest::addColumn<QString>("sentName");
        QTest::addColumn<QString>("sentType");
        QTest::addColumn<bool>("unchanged");
        QTest::addColumn<QSize>("size");
        const QByteArray small = picture(800, 600, "PNG");
        // The host does have a compressed answer in this row, a 9 by 9 JPEG. The expected 1 by 1
        // size and unchanged bytes show that it is not used for a GIF.
        QTest::newRow("GIF untouched") << "image" << "anim.gif" << "image/gif" << tinyGif() << picture(9, 9, "JPEG") << "anim.gif"
                                       << "image/gif" << true << QSize(1, 1);
        // With no type given, the extension alone marks the GIF, in capitals too. The missing type
        // is not derived from the name: the upload goes out as application/octet-stream.
        QTest::newRow("GIF by name") << "image" << "anim.GIF" << "" << tinyGif() << QByteArray() << "anim.GIF"
                                     << "application/octet-stream" << true << QSize(1, 1);
        QTest::newRow("small PNG kept") << "image" << "shot.png" << "image/png" << small << QByteArray() << "shot.png" << "image/png"
                                        << true << QSize(800, 600);
        // Without a host answer the picture is shrunk to a longest side of 1600: 2400 by 1200 is
        // scaled by two thirds to 1600 by 800. It is written as PNG, so name and type change with
        // it.
        QTest::newRow("larger PNG re-encoded") << "image" << "scan.bmp" << "image/bmp" << picture(2400, 1200, "BMP") << QByteArray()
                                               << "scan.png" << "image/png" << false << QSize(1600, 800);
        // Once the host's JPEG is taken, name, type and dimensions all follow it: 640 by 480
        // instead of the picked 800 by 600.
        QTest::newRow("host JPEG") << "image" << "cat.png" << "image/png" << small << picture(640, 480, "JPEG") << "cat.jpg"
                                   << "image/jpeg" << false << QSize(640, 480);
        // A video's bytes go out as picked; just the name and the type are changed to MP4. Its
        // dimensions come from the host's poster frame answer.
        QTest::newRow("clip.MOV") << "video" << "clip.MOV" << "video/quicktime" << QByteArray(4000, 'v') << QByteArray() << "clip.mp4"
                                  << "video/mp4" << true << QSize(320, 180);
        // A leading dot does not start an extension here, so there is nothing to replace and
        // ".mp4" is appended to the whole name.
        QTest::newRow(".mov") << "video" << ".mov" << "" << QByteArray(4000, 'v') << QByteArray() << ".mov.mp4" << "video/mp4" << true
                              << QSize(320, 180);
        // Files and voice clips have no dimensions, which reach Bob as 0 by 0.
        QTest::newRow("file") << "file" << "notes.txt" << "text/plain" << QByteArray("plain notes") << QByteArray() << "notes.txt"
                              << "text/plain" << true << QSize(0, 0);
        QTest::newRow("voice") << "voice" << "voice.m4a" << "audio/mp4" << QByteArray(900, 'a') << QByteArray() << "voice.m4a"
                               << "audio/mp4" << true << QSize(0, 0);
    }
    // Sends one item and follows it through: accepted, uploaded, merged with the server's copy,
    // received by Bob, downloaded again and cached at Alice's side.
    void prepared() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, hostAnswer);
        QFETCH(QString, sentName);
        QFETCH(QString, sentType);
        QFETCH(bool, unchanged);
        QFETCH(QSize, size);
        MediaSendRig w;
        QVERIFY(w.start());
        // An empty answer is not entered in the host's table at all, which is how a row says that
        // the host cannot compress.
        if (!hostAnswer.isEmpty()) w.host.answer(QStringLiteral("compressImage"), hostAnswer);
        // The reported 320 by 180 differs from the 32 by 18 of the poster picture on purpose of
        // the check: the video rows expect the reported numbers, not the poster's own.
        w.host.answer(QStringLiteral("videoFrame"),
                      Value::map({{"bytes", picture(32, 18, "JPEG")}, {"width", 320}, {"height", 180}}));
        PickedFile file = fileOf(name, type, bytes);
        // The duration comes from the picked file. Pictures and plain files carry 0, and Bob must
        // see the same value.
        file.seconds = kind == u"video" || kind == u"voice" ? 7 : 0;
        QCOMPARE(w.sendOne(kind, file), std::nullopt);
        QVERIFY(w.settled(w.bobKey, 1));
        // The server's copy with its seq is pulled once the send is acknowledged; the pending mark
        // goes with it, and what the sender sees is the merge of the two.
        QVERIFY(waitUntil([&] {
            const TextMessage now = w.media(w.alice, w.bobKey).first();
            return now.seq() >= 1 && now.localStatus().isEmpty();
        }));
        const TextMessage mine = w.media(w.alice, w.bobKey).first();
        QCOMPARE(mine.mediaName(), sentName);
        QVERIFY(!mine.mediaURL().isEmpty());
        // Missing local bytes become an empty array. That fails the comparison below for unchanged
        // rows, and for re-encoded rows the size comparison at Bob's side.
        const QByteArray sent = mine.localBytes().value_or(QByteArray());
        // Checked in both directions: a row marked as changed fails if the picked bytes went out
        // as they were.
        QCOMPARE(sent == bytes, unchanged);

        QVERIFY(waitUntil([&] { return !w.atBobMedia().isEmpty(); }));
        const TextMessage got = w.atBobMedia().first();
        QCOMPARE(got.mediaKind(), kind);
        // Only a file carries its name on the wire.
        if (kind == u"file") QCOMPARE(got.mediaName(), sentName);
        QCOMPARE(got.mediaURL(), mine.mediaURL());
        // Size and body are compared with the prepared bytes, not the picked ones, since the two
        // differ when a picture was compressed.
        QCOMPARE(got.mediaSize(), qint64(sent.size()));
        QCOMPARE(got.mediaSeconds(), file.seconds);
        QCOMPARE(QSize(int(got.mediaWidth()), int(got.mediaHeight())), size);
        const Fetched fetched = fetch(got.mediaURL());
        QCOMPARE(fetched.body, sent);
        QCOMPARE(fetched.type, sentType);
        // The sender keeps her own copy for that URL.
        QVERIFY(waitUntil([&] { return DownloadCenter::instance().cachedPath(mine.mediaURL()).has_value(); }));
    }

    // Sizes at their exact limits, from the prepared bytes or else the file's size (sparse files:
    // an accepted gigabyte is only queued, its upload refused at the reservation).
    void limits_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("refusal");
        // The limits are binary and inclusive: 1073741824 is 1024 * 1024 * 1024 and passes, one
        // byte more is refused.
        QTest::newRow("file 1 GiB") << "file" << qint64(1073741824) << "";
        QTest::newRow("file above") << "file" << qint64(1073741825) << "文件不能超过 1 GB";
        QTest::newRow("video 512 MiB") << "video" << qint64(536870912) << "";
        QTest::newRow("video above") << "video" << qint64(536870913) << "文件太大，先压小一点";
        // 12582912 is 12 * 1024 * 1024. Pictures and voice clips share this number, but each has
        // its own refusal text.
        QTest::newRow("image 12 MiB after shrinking") << "image" << qint64(12582912) << "";
        QTest::newRow("image above") << "image" << qint64(12582913) << "图片太大，压完还超过 12 MB";
        QTest::newRow("voice 12 MiB") << "voice" << qint64(12582912) << "";
        QTest::newRow("voice above") << "voice" << qint64(12582913) << "文件太大，先压小一点";
    }
    void limits() {
        QFETCH(QString, kind);
        QFETCH(qint64, size);
        QFETCH(QString, refusal);
        MediaSendRig w;
        QVERIFY(w.start());
        // Has to be in place before the send, because an accepted item starts its upload without a
        // further call.
        w.srv->setFault(QStringLiteral("/api/object/initiate_form_data"), dev::Fault::error(500));
        QTemporaryDir dir;
        PickedFile file;
        file.name = kind + QStringLiteral(".bin");
        if (kind == u"image") {
            // The host's answer is what is measured: a JPEG of exactly that many bytes.
            QByteArray jpeg(size, '\0');
            // The three marker bytes let the array pass as a JPEG, although the zeros behind them
            // are no real picture. Its length is therefore exactly the size under test.
            jpeg[0] = char(0xFF), jpeg[1] = char(0xD8), jpeg[2] = char(0xFF);
            w.host.answer(QStringLiteral("compressImage"), jpeg);
            // The picked picture itself is tiny, so a refusal can come from nothing but the size
            // of the host's answer.
            file.bytes = picture(8, 8, "PNG");
            file.size = file.bytes.size();
        } else if (kind == u"voice") {
            file.bytes = QByteArray(size, 'a');
            file.size = size;
        } else {
            // The bytes stay empty for files and videos, so the size that counts is file.size. An
            // empty path means the file could not be made.
            file.path = makeFile(dir, file.name, size);
            QVERIFY(!file.path.isEmpty());
            file.size = size;
        }
        const std::optional<QString> answer = w.sendOne(kind, file);
        if (!refusal.isEmpty()) {
            QCOMPARE(answer, std::optional<QString>(refusal));
            // A refusal comes before anything is queued: no entry, not even a failed one, is left
            // in the chat.
            QVERIFY(w.media(w.alice, w.bobKey).isEmpty());
            return;
        }
        QCOMPARE(answer, std::nullopt);
        const QList<TextMessage> queued = w.media(w.alice, w.bobKey);
        QCOMPARE(queued.size(), 1);
        // The entry shows the measured size. For the picture row that is the 12 MiB of the host's
        // answer, not the few bytes that were picked.
        QCOMPARE(queued.first().mediaSize(), size);
        QCOMPARE(queued.first().localStatus(), kPending);
    }

    // Ten files make one album of the first nine: one album ID, indexes 0 to 8, count 9, the
    // caption on the last, a reply quoted by the first only; Bob gets all nine so.
    void albumOfNine() {
        MediaSendRig w;
        QVERIFY(w.start());
        // The reply needs little more than its client ID: "r1" is what the quote of the first
        // album message is compared with.
        const TextMessage replied(TextMessageFields{.clientMsgID = QStringLiteral("r1"), .sendID = kBobID, .text = QStringLiteral("pics?")});
        w.a->setState([&] { w.a->composer().startReply(replied); });
        QList<PickedFile> files;
        // The widths run from 40 to 49, so the ten pictures differ from each other. The last one,
        // p9.png, is beyond the album's limit and is not sent.
        for (int i = 0; i < 10; ++i) files << fileOf(QStringLiteral("p%1.png").arg(i), QStringLiteral("image/png"), picture(40 + i, 30, "PNG"));
        QCOMPARE(await(w.a->composer().sendAlbum(files, QStringLiteral("trip"))), std::nullopt);
        // Sending the album uses up the reply, so it cannot be attached to the next message as
        // well.
        QVERIFY(!w.a->composer().replyTo());
        QVERIFY(w.settled(w.bobKey, 9));
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 9; }));
        // Both sides must hold the same album data: Alice's entries and the messages Bob received
        // pass through the same checks.
        for (const QList<TextMessage>& side : {w.media(w.alice, w.bobKey), w.atBobMedia()}) {
            QSet<QString> albums;
            QList<qint64> indexes;
            for (const TextMessage& m : side) {
                albums.insert(m.mediaAlbumID());
                indexes << m.mediaAlbumIndex();
                QCOMPARE(m.mediaAlbumCount(), 9);
                // The album index decides, not the position in the list: index 8 carries "trip",
                // index 0 the quote, and the others have neither.
                QCOMPARE(m.text(), m.mediaAlbumIndex() == 8 ? QStringLiteral("trip") : QString());
                QCOMPARE(m.quoteMsgID(), m.mediaAlbumIndex() == 0 ? QStringLiteral("r1") : QString());
            }
            // Several uploads run at once, so the order of the messages is not taken for granted.
            // Sorting leaves a check that each index from 0 to 8 occurs once.
            std::sort(indexes.begin(), indexes.end());
            QCOMPARE(indexes, (QList<qint64>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
            QCOMPARE(albums.size(), 1);
            QVERIFY(albums.begin()->startsWith(u'a'));
        }
        // One file alone is no album.
        QCOMPARE(await(w.a->composer().sendAlbum({files.first()}, QString())), std::nullopt);
        const TextMessage single = w.media(w.alice, w.bobKey).last();
        QCOMPARE(single.mediaAlbumID(), QString());
        QCOMPARE(single.mediaAlbumIndex(), 0);
        QCOMPARE(single.mediaAlbumCount(), 1);
        // Nine from the album and the single one make ten.
        QVERIFY(w.settled(w.bobKey, 10));
        QCOMPARE(await(w.a->composer().sendAlbum({}, QString())), std::optional<QString>(QStringLiteral("没有可以发送的内容")));
        // Left to the end because the composer is busy from here on. The refusal must come
        // although the files themselves could be sent.
        w.a->composer().setCorrectingForTest(true);
        QCOMPARE(await(w.a->composer().sendAlbum(files, QString())), std::optional<QString>(QStringLiteral("正在发送别的内容")));
    }

    // With the store slow, two uploads run and the third waits; it starts as soon as one ends.
    void twoUploadsAtATime() {
        MediaSendRig w;
        QVERIFY(w.start());
        w.srv->setFault(QStringLiteral("/objectstore/upload"), dev::Fault::delay(5000).oneShot());
        w.srv->setFault(QStringLiteral("/objectstore/upload"), dev::Fault::delay(5000).times(2));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.sendOne(QStringLiteral("file"), fileOf(QStringLiteral("f%1.txt").arg(i), QStringLiteral("text/plain"), "abc")),
                     std::nullopt);
        // The store counts a request when it arrives, while its answer is still held back by the
        // delay, so 2 is reached with the clock standing still.
        QVERIFY(waitUntil([&] { return w.requestsTo("/objectstore/upload") == 2; }));
        // Real time, not the fake clock: it gives a third upload the chance to show up if the
        // queue let it through.
        QTest::qWait(100);
        QCOMPARE(w.requestsTo("/objectstore/upload"), 2);
        // A slot covers the reservation as well as the upload, so the waiting file has not
        // reserved anything yet.
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), 2);
        QCOMPARE(w.a->mediaSending().uploading(), 2);
        QCOMPARE(w.a->mediaSending().uploadsWaiting(), 1);
        // Exactly the length of the delay, which lets the held uploads finish and frees a slot for
        // the third file.
        w.clock->advance(5000);
        QVERIFY(waitUntil([&] { return w.requestsTo("/objectstore/upload") == 3; }));
        QVERIFY(w.settled(w.bobKey, 3));
        QVERIFY(waitUntil([&] { return w.a->mediaSending().uploading() == 0; }));
        QCOMPARE(w.a->mediaSending().uploadsWaiting(), 0);
    }

    // The session ends while an upload waits for a slot: it ends too, and never uploads.
    void waitingUploadEndsWithTheSession() {
        MediaSendRig w;
        QVERIFY(w.start());
        w.srv->setFault(QStringLiteral("/objectstore/upload"), dev::Fault::delay(5000).times(2));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(w.sendOne(QStringLiteral("file"), fileOf(QStringLiteral("f%1.txt").arg(i), QStringLiteral("text/plain"), "abc")),
                     std::nullopt);
        QVERIFY(waitUntil([&] { return w.requestsTo("/objectstore/upload") == 2; }));
        QCOMPARE(w.a->mediaSending().uploadsWaiting(), 1);
        // Closing empties the queue by the time it is done; the two uploads already running may
        // still be held by the store's delay.
        await(w.a->close());
        QCOMPARE(w.a->mediaSending().uploadsWaiting(), 0);
        // Lets the held uploads end and give back their slots. This is the moment when a forgotten
        // waiting upload would start, so the count is read again after it.
        w.clock->advance(5000);
        QVERIFY(waitUntil([&] { return w.a->mediaSending().uploading() == 0; }));
        QTest::qWait(100);
        QCOMPARE(w.requestsTo("/objectstore/upload"), 2);
    }

    // Refusals after the upload: retried with the same URL (one upload), a restriction stops at
    // once and fetches the standing; three failures mark the entry with the retry toast.
    void gatewayRefusals_data() {
        QTest::addColumn<int>("refusals");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("sends");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("toast");
        // Two refusals and the attempt that passes make three sends, which is also the most one
        // item gets.
        QTest::newRow("twice, then through") << 2 << "" << 3 << kPending << "";
        QTest::newRow("three times") << 3 << "" << 3 << kFailed << "发送失败，点红色感叹号重试";
        // Three refusals are prepared but one send is expected: the restriction text ends the
        // attempts on the first, so the other two stay unused.
        QTest::newRow("restriction") << 3 << "qzaccountmuted" << 1 << kFailed
                                     << "账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 > 版本信息」里）。";
    }
    void gatewayRefusals() {
        QFETCH(int, refusals);
        QFETCH(QString, text);
        QFETCH(int, sends);
        QFETCH(QString, status);
        QFETCH(QString, toast);
        MediaSendRig w;
        QVERIFY(w.start());
        w.countMediaSends();
        // The text picks the code as well: rows without one are refused with a plain 500, the
        // restriction with 1002.
        w.refuseMedia(refusals, text.isEmpty() ? 500 : 1002, text);
        // Taken before the send, so that a fetch of the standing made while the session started is
        // not mistaken for the one the refusal causes.
        const int standingBefore = w.requestsTo("/svc/account/state");
        QCOMPARE(w.sendOne(QStringLiteral("file"), fileOf(QStringLiteral("a.txt"), QStringLiteral("text/plain"), "abc")), std::nullopt);
        // Driving the clock carries the item through the pauses between attempts. It stops at the
        // first final sign, either the failed mark or a URL on the entry.
        QVERIFY(driveUntil(*w.clock, [&] {
            const TextMessage m = w.media(w.alice, w.bobKey).first();
            return m.localStatus() == kFailed || !m.mediaURL().isEmpty();
        }));
        const TextMessage m = w.media(w.alice, w.bobKey).first();
        // Once through, the gateway's copy starts a pull that may already have settled the entry.
        if (status == kPending) QVERIFY2(m.localStatus() != kFailed, qPrintable(m.localStatus()));
        else QCOMPARE(m.localStatus(), status);
        QCOMPARE(w.mediaSendsAtHub, sends);
        // One reservation for up to three sends shows that a gateway refusal does not cause a new
        // upload.
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), 1);
        QCOMPARE(w.alice.view.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!text.isEmpty()) QVERIFY(waitUntil([&] { return w.requestsTo("/svc/account/state") > standingBefore; }));
        if (status == kPending) {
            // The server's copy settles it.
            await(w.a->history().pullHistory(true));
            QVERIFY(waitUntil([&] { return w.media(w.alice, w.bobKey).first().localStatus().isEmpty(); }));
            // The pulled copy is merged into the entry that was already there; a second message
            // here would mean that the two were not matched.
            QCOMPARE(w.media(w.alice, w.bobKey).size(), 1);
        }
    }

    // A failed picture is uploaded again from its bytes, typed as it first was (a GIF stays a
    // GIF); a failed file (only its path is held) is uploaded again from it after a restart, and
    // only a file that is gone from there cannot be sent again.
    void resend() {
        MediaSendRig w;
        QVERIFY(w.start());
        // Three refusals use up every attempt, so the picture ends up failed although its upload
        // went through.
        w.refuseMedia(3, 500);
        QCOMPARE(w.sendOne(QStringLiteral("image"), fileOf(QStringLiteral("wave.gif"), QStringLiteral("image/gif"), tinyGif())),
                 std::nullopt);
        QVERIFY(driveUntil(*w.clock, [&] { return w.media(w.alice, w.bobKey).first().localStatus() == kFailed; }));
        const TextMessage failed = w.media(w.alice, w.bobKey).first();
        await(w.a->actions().retrySend(failed));
        // The second reservation belongs to the resend, which uploads anew and does not reuse the
        // URL of the failed attempt.
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), 2);
        QVERIFY(waitUntil([&] { return !w.atBobMedia().isEmpty(); }));
        // The resend keeps the client ID. That ties Bob's message to the failed entry, and Alice's
        // chat still holds one message afterwards.
        QCOMPARE(w.atBobMedia().first().clientMsgID(), failed.clientMsgID());
        QCOMPARE(fetch(w.atBobMedia().first().mediaURL()).type, QStringLiteral("image/gif"));
        QCOMPARE(w.media(w.alice, w.bobKey).size(), 1);

        // A file that failed, then a restart.
        QTemporaryDir dir;
        PickedFile big;
        big.name = QStringLiteral("movie.iso");
        // Picked by path with no bytes set, unlike the GIF above, so the resend has to read the
        // file again.
        big.path = makeFile(dir, big.name, 1024 * 1024);
        big.size = 1024 * 1024;
        w.refuseMedia(3, 500);
        QCOMPARE(w.sendOne(QStringLiteral("file"), big), std::nullopt);
        QVERIFY(driveUntil(*w.clock, [&] { return w.media(w.alice, w.bobKey).last().localStatus() == kFailed; }));
        // Closing the session and opening the same account again stands for a restart: what the
        // new session shows before it connects must have been stored locally.
        w.closeSession(w.alice);
        Account& again = w.open(dev::demo::kAlice);
        Sending::openAt(again, w.bobKey);
        const TextMessage kept = w.media(again, w.bobKey).last();
        QCOMPARE(kept.localStatus(), kFailed);
        QCOMPARE(kept.mediaName(), QStringLiteral("movie.iso"));
        QVERIFY(w.connect(again));
        again.session->setState([&] { again.session->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"))}); });
        // The count includes the earlier uploads of this test, so the resend is measured as one
        // more than this value.
        const int reservations = w.requestsTo("/api/object/initiate_form_data");
        await(again.session->actions().retrySend(kept));
        // A seq above 0 means the server's copy has arrived. If it does not, the failure message
        // shows the toasts, the status and the URL of the entry.
        QVERIFY2(driveUntil(*w.clock, [&] { return w.media(again, w.bobKey).last().seq() > 0; }),
                 qPrintable(again.view.toasts.join(u'|') + u' ' + w.media(again, w.bobKey).last().localStatus() + u' ' +
                            w.media(again, w.bobKey).last().mediaURL()));
        QCOMPARE(w.media(again, w.bobKey).last().localStatus(), QString());
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), reservations + 1);
        QVERIFY(again.view.toasts.isEmpty());
        QVERIFY(waitUntil([&] { return w.atBobMedia().size() == 2; }));
        QCOMPARE(w.atBobMedia().last().mediaName(), QStringLiteral("movie.iso"));
        QCOMPARE(fetch(w.atBobMedia().last().mediaURL()).body.size(), 1024 * 1024);

        // Gone from where it was picked: now it cannot be sent again.
        PickedFile gone;
        gone.name = QStringLiteral("notes.txt");
        gone.path = makeFile(dir, gone.name, 4096);
        gone.size = 4096;
        w.refuseMedia(3, 500);
        Sending::openAt(again, w.bobKey);
        // Sent through the reopened session directly, because sendOne goes through the first one,
        // which is closed by now.
        QCOMPARE(await(again.session->mediaSending().sendPicked(QStringLiteral("file"), gone, MediaSending::PickedOptions{})),
                 std::nullopt);
        QVERIFY(driveUntil(*w.clock, [&] { return w.media(again, w.bobKey).last().localStatus() == kFailed; }));
        w.closeSession(again);
        // Removed while no session of Alice's is open, so the next one finds the entry but not the
        // file.
        QVERIFY(QFile::remove(gone.path));
        Account& third = w.open(dev::demo::kAlice);
        Sending::openAt(third, w.bobKey);
        const TextMessage lost = w.media(third, w.bobKey).last();
        QCOMPARE(lost.mediaName(), QStringLiteral("notes.txt"));
        const int before = w.requestsTo("/api/object/initiate_form_data");
        // This session was not connected first. The missing file is noticed and reported all the
        // same, and the reservation count below stays as it was.
        await(third.session->actions().retrySend(lost));
        QCOMPARE(third.view.toasts, QStringList{QStringLiteral("文件已经不在这台设备上，不能重发")});
        QCOMPARE(w.media(third, w.bobKey).last().localStatus(), kFailed);
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), before);
    }

    // A failed file keeps its size and modification time: after a restart, a file changed since
    // it was picked (grown, or rewritten to the same size later) is not uploaded, the entry stays
    // failed and the user is told; an unchanged one goes out.
    void resendOfAChangedFile_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("unchanged") << "";
        QTest::newRow("grown") << "grown";
        QTest::newRow("rewritten, same size") << "rewritten";
    }
    void resendOfAChangedFile() {
        QFETCH(QString, change);
        MediaSendRig w;
        QVERIFY(w.start());
        QTemporaryDir dir;
        PickedFile file;
        file.name = QStringLiteral("report.pdf");
        file.path = makeFile(dir, file.name, 64 * 1024);
        file.size = 64 * 1024;
        // Sets the modification time by hand instead of depending on when the test runs. ReadWrite
        // leaves the content alone, and false means that the file could not be opened or stamped.
        const auto touch = [&](qint64 ms) {
            QFile f(file.path);
            return f.open(QIODevice::ReadWrite) && f.setFileTime(QDateTime::fromMSecsSinceEpoch(ms), QFileDevice::FileModificationTime);
        };
        // Must come before the send, so that this is the time the failed entry is held against
        // later.
        QVERIFY(touch(1700000000000LL));
        w.refuseMedia(3, 500);
        QCOMPARE(w.sendOne(QStringLiteral("file"), file), std::nullopt);
        QVERIFY(driveUntil(*w.clock, [&] { return w.media(w.alice, w.bobKey).last().localStatus() == kFailed; }));
        w.closeSession(w.alice);
        if (change == u"grown") {
            // Four bytes are added: 65536 becomes 65540. The file is closed, and the text written
            // out, at the end of this block.
            QFile f(file.path);
            QVERIFY(f.open(QIODevice::Append));
            f.write("more");
        } else if (change == u"rewritten") {
            QFile f(file.path);
            // ReadWrite does not truncate: "changed" overwrites the first seven bytes and the size
            // stays 65536, so only the modification time can give the change away.
            QVERIFY(f.open(QIODevice::ReadWrite));
            f.write("changed");
            // Closed before the time is set, since writing the buffered text afterwards would
            // change the modification time again.
            f.close();
            // One minute after the first stamp: 1700000060000 - 1700000000000 is 60000
            // milliseconds.
            QVERIFY(touch(1700000060000LL));
        }
        Account& again = w.open(dev::demo::kAlice);
        Sending::openAt(again, w.bobKey);
        const TextMessage kept = w.media(again, w.bobKey).last();
        QCOMPARE(kept.localStatus(), kFailed);
        // The size recorded when the file was picked, even in the row where the file on disk has
        // grown since.
        QCOMPARE(kept.localFileSize(), 64 * 1024);
        QVERIFY(w.connect(again));
        again.session->setState([&] { again.session->people().setFriendsForTest({friendOf(kBobID, QStringLiteral("Bob"))}); });
        const int reservations = w.requestsTo("/api/object/initiate_form_data");
        await(again.session->actions().retrySend(kept));
        if (change.isEmpty()) {
            QVERIFY(driveUntil(*w.clock, [&] { return w.media(again, w.bobKey).last().seq() > 0; }));
            QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), reservations + 1);
            QVERIFY(again.view.toasts.isEmpty());
            return;
        }
        QCOMPARE(again.view.toasts, QStringList{QStringLiteral("文件选好之后又改动过，不能重发。请重新选择这个文件发送")});
        QCOMPARE(w.media(again, w.bobKey).last().localStatus(), kFailed);
        // The change is found before anything is reserved, so a refused resend leaves no trace on
        // the server.
        QCOMPARE(w.requestsTo("/api/object/initiate_form_data"), reservations);
        QVERIFY(w.atBobMedia().isEmpty());
    }

    // The type for a resend is worked out from kind and name. Pictures go by their extension, in
    // any case as "wave.GIF" shows, while a plain file gets application/octet-stream even when it
    // is called notes.txt.
    void resendType_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::newRow("gif") << "image" << "wave.GIF" << "image/gif";
        QTest::newRow("png") << "image" << "a.png" << "image/png";
        QTest::newRow("jpg") << "image" << "a.jpg" << "image/jpeg";
        QTest::newRow("webp") << "image" << "a.webp" << "image/webp";
        QTest::newRow("video") << "video" << "a.mp4" << "video/mp4";
        QTest::newRow("voice") << "voice" << "voice.m4a" << "audio/mp4";
        QTest::newRow("file") << "file" << "notes.txt" << "application/octet-stream";
    }
    void resendType() {
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, type);
        QCOMPARE(MediaSending::resendType(kind, name), type);
    }

    // The end of a recording: the clip as the chat's voice draft from 600 bytes, or the held text
    // back; a denied microphone opens the hint, other errors are toasted.
    void recording_data() {
        QTest::addColumn<int>("bytes");   // -1: no clip
        QTest::addColumn<QString>("error");
        QTest::addColumn<bool>("draft");
        QTest::addColumn<QString>("toast");
        // 600 bytes is the first length that is kept. A shorter clip is dropped without a word and
        // the held text returns as if the recording had been cancelled.
        QTest::newRow("599 bytes dropped") << 599 << "" << false << "";
        QTest::newRow("600 bytes kept") << 600 << "" << true << "";
        // "mic_denied" is a code that is turned into the hint; the error in the next row is shown
        // to the user word for word.
        QTest::newRow("microphone denied") << -1 << "mic_denied" << false << "录语音要用麦克风。请在系统设置里允许 Mivora 使用麦克风。";
        QTest::newRow("other failure") << -1 << "麦克风没有打开" << false << "麦克风没有打开";
        QTest::newRow("cancelled") << -1 << "" << false << "";
    }
    void recording() {
        QFETCH(int, bytes);
        QFETCH(QString, error);
        QFETCH(bool, draft);
        QFETCH(QString, toast);
        MediaSendRig w;
        QVERIFY(w.start());
        w.type(QStringLiteral("held text"));
        w.a->composer().openEmoji(true);
        // Opened so that the start of the recording has something to close; the check below would
        // otherwise pass by itself.
        w.a->mediaSending().recordStart();
        QVERIFY(w.a->mediaSending().recording());
        QVERIFY(!w.a->composer().emojiOpen());
        // The typed text is set aside for the time of the recording, not lost: it comes back at
        // the end or once the clip is sent.
        QCOMPARE(w.a->composer().text(), QString());
        std::optional<PickedFile> clip;
        // A negative length leaves the clip unset, which differs from a clip that is merely too
        // short.
        if (bytes >= 0) clip = fileOf(QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"), QByteArray(bytes, 'v'));
        w.a->mediaSending().recordEnd(clip, error.isEmpty() ? std::nullopt : std::optional<QString>(error));
        QVERIFY(!w.a->mediaSending().recording());
        QCOMPARE(w.a->mediaSending().voiceClip().has_value(), draft);
        // While a voice draft is waiting the text field stays empty; without a draft "held text"
        // is back at once.
        QCOMPARE(w.a->composer().text(), draft ? QString() : QStringLiteral("held text"));
        // FakeView's hint is its toast.
        QCOMPARE(w.alice.view.toasts, toast.isEmpty() ? QStringList() : QStringList{toast});
        if (!draft) return;
        // Sending the clip gives the text back and sends a voice message.
        await(w.a->composer().sendVoiceDraft());
        QVERIFY(!w.a->mediaSending().voiceClip());
        QCOMPARE(w.a->composer().text(), QStringLiteral("held text"));
        QVERIFY(w.settled(w.bobKey, 1));
        QCOMPARE(w.media(w.alice, w.bobKey).first().mediaKind(), QStringLiteral("voice"));
    }

    // A voice clip is sent as soon as the server has it: from the draft to the server's copy with
    // its seq takes no timer (the clock stands still), nor the next regular pull.
    void voiceClipSentWithoutWaiting() {
        MediaSendRig w;
        QVERIFY(w.start());
        w.a->mediaSending().recordStart();
        w.a->mediaSending().recordEnd(fileOf(QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"), QByteArray(2400, 'v')), std::nullopt);
        // Taken on the fake clock at the moment of release and compared with the clock after the
        // server's copy is in.
        const qint64 released = Clock::now();
        await(w.a->composer().sendVoiceDraft());
        // waitUntil and not settled(), which would move the clock and so hide a send that depends
        // on a timer.
        QVERIFY(waitUntil([&] {
            const QList<TextMessage> mine = w.media(w.alice, w.bobKey);
            return mine.size() == 1 && mine.first().seq() >= 1 && mine.first().localStatus().isEmpty();
        }));
        QCOMPARE(Clock::now(), released);
    }

    // A recording belongs to the chat where it began: switching chats meanwhile neither moves the
    // clip into the other chat nor its held text.
    void recordingStaysWithItsChat() {
        MediaSendRig w;
        QVERIFY(w.startGroup());
        Sending::openAt(w.alice, w.bobKey);
        w.a->nav().openThread(w.chat(w.alice, w.bobKey));
        w.type(QStringLiteral("for Bob"));
        w.a->mediaSending().recordStart();
        // Switches chats in the middle of the recording. From here on the open chat and the chat
        // that owns the clip are different ones.
        w.a->nav().openThread(w.chat(w.alice, w.groupKey));
        QCOMPARE(w.a->composer().text(), QString());
        w.a->mediaSending().recordEnd(fileOf(QStringLiteral("voice.m4a"), QStringLiteral("audio/mp4"), QByteArray(800, 'v')), std::nullopt);
        // The clip goes by where the recording began, not by the chat that is open when it ends.
        QVERIFY(!w.chat(w.alice, w.groupKey).voiceDraft());
        QVERIFY(w.chat(w.alice, w.bobKey).voiceDraft());
        // Bob's chat is not on screen, so the held text goes back into its stored draft and the
        // group's text field stays empty.
        QCOMPARE(w.chat(w.alice, w.bobKey).draft(), QStringLiteral("for Bob"));
        QCOMPARE(w.a->composer().text(), QString());
    }
};

// The class has Q_OBJECT and lives in a .cpp file, so moc's output for it is included below, after
// the full definition.
QZ_TEST(HomeMediaTest)
#include "home_media_test.moc"
