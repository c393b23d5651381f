// The media services in a running pair of sessions: Alice sends Bob a picture, a video and a
// file; Bob's pictures, frames and files are fetched once and come from disk after a restart with
// the object store off; Alice's kept sent files survive her restart; signing out everywhere
// empties the media cache, the visual caches and the picture cache.
#include <QDir>
#include <QFileInfo>

#include "../bridge/bridge_fixture.h"
#include "../bridge/media_fixture.h"
#include "base/l10n.h"
#include "chat/media_sending.h"
#include "send_fixture.h"
#include "server/endpoints.h"
#include "server/push_sync.h"
#include "server/prefs_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// The folders first, so they outlive the sessions.
struct MediaWorld : MediaFolders, Sending {
    FakeHost host;
    std::optional<QString> sendOne(const QString& kind, const PickedFile& file) {
        return await(a->mediaSending().sendPicked(kind, file, MediaSending::PickedOptions{}));
    }
    QList<TextMessage> mediaOf(Account& acc) {
        QList<TextMessage> out;
        if (const Thread* t = acc.session->model().thread(&acc == &bob ? HomeSession::key(kAliceID, false) : bobKey))
            for (const TextMessage& m : t->messages())
                if (m.isMedia() && m.sendID() == kAliceID) out << m;
        return out;
    }
    QList<TextMessage> atBob() { return mediaOf(bob); }
    // Alice's sends have their URLs.
    bool sent(int n) {
        return driveUntil(*clock, [&] {
            const QList<TextMessage> mine = mediaOf(alice);
            return mine.size() == n &&
                   std::all_of(mine.begin(), mine.end(), [](const TextMessage& m) { return !m.mediaURL().isEmpty(); });
        });
    }
};

PickedFile fileOf(const QString& name, const QString& type, const QByteArray& bytes) {
    PickedFile f;
    f.name = name;
    f.type = type;
    f.bytes = bytes;
    f.size = bytes.size();
    return f;
}

int objectFetches(dev::DevServer& s, const QString& url) {
    const QString path = QUrl(url).path();
    const QString key = path.mid(path.indexOf(QStringLiteral("/openim/")) + 8);
    return int(s.requestsTo(QStringLiteral("/openim/") + key).size() + s.requestsTo(QStringLiteral("/openim/openim/") + key).size());
}

QImage loadPicture(const PictureRef& p) {
    QObject ctx;
    Got g;
    p->load(&ctx, g.done());
    waitUntil([&] { return g.calls == 1; });
    return g.image;
}

// A new run of the program as far as the media services go: nothing in memory, the stored list
// read again. The centre of the earlier run is gone: the new one is answered.
DownloadCenter& restartMedia() {
    resetMediaServices();
    DownloadCenter& centre = DownloadCenter::instance();
    await(centre.restore());
    return centre;
}

// The picture cache's own copy of url, as a reader finds it (a copy still being written lies under
// another name until it is whole).
QString diskCopyOf(const QString& url) {
    const std::optional<QUrl> source = Endpoints::productUrl(url);
    return source ? diskImageFolder() + u'/' + diskImageName(source->toString()) : QString();
}

} // namespace

class MediaCoreTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { qzApplyLang(QzLang::zh); }

    void sentAndReceivedMediaComeFromDisk() {
        MediaWorld w;
        QVERIFY(w.start());
        w.host.answer(QStringLiteral("videoFrame"), Value::map({{"bytes", png(QSize(32, 18), Qt::darkCyan)}, {"width", 320}, {"height", 180}}));
        const QByteArray picture = png(QSize(800, 600), Qt::red);
        QCOMPARE(w.sendOne(QStringLiteral("image"), fileOf(QStringLiteral("red.png"), QStringLiteral("image/png"), picture)), std::nullopt);
        QCOMPARE(w.sendOne(QStringLiteral("video"), fileOf(QStringLiteral("clip.mp4"), QStringLiteral("video/mp4"), QByteArray(4000, 'v'))),
                 std::nullopt);
        QCOMPARE(w.sendOne(QStringLiteral("file"), fileOf(QStringLiteral("notes.txt"), QStringLiteral("text/plain"), QByteArray("notes"))),
                 std::nullopt);
        QVERIFY(w.sent(3));
        QVERIFY(driveUntil(*w.clock, [&] { return w.atBob().size() == 3; }));
        QHash<QString, TextMessage> got;
        for (const TextMessage& m : w.atBob()) got.insert(m.mediaKind(), m);
        const TextMessage pic = got.value(QStringLiteral("image")), vid = got.value(QStringLiteral("video")),
                          doc = got.value(QStringLiteral("file"));
        QVERIFY(!pic.mediaURL().isEmpty() && !vid.mediaURL().isEmpty() && !doc.mediaURL().isEmpty());
        // Alice keeps each sent file for its URL.
        DownloadCenter& centre = DownloadCenter::instance();
        QVERIFY(waitUntil([&] {
            return centre.cachedPath(pic.mediaURL()) && centre.cachedPath(vid.mediaURL()) && centre.cachedPath(doc.mediaURL());
        }));

        // Bob: the picture at 720 px, the video's frame, the file downloaded; each fetched once.
        dev::DevServer& server = w.srv.server();
        const int framesBefore = w.host.count(QStringLiteral("videoFrame"));
        QCOMPARE(loadPicture(netImageSized(pic.mediaURL(), 720)).size(), QSize(720, 540));
        QCOMPARE(loadPicture(netImageSized(pic.mediaURL(), 720)).size(), QSize(720, 540));
        QCOMPARE(objectFetches(server, pic.mediaURL()), 1);
        QVERIFY(await(videoFrameOf(vid)));
        QVERIFY(await(videoFrameOf(vid)));
        QCOMPARE(w.host.count(QStringLiteral("videoFrame")), framesBefore + 1);
        const DownloadItemRef file = centre.start(doc.mediaURL() + QStringLiteral("?sig=1"), QStringLiteral("notes.txt"), 5);
        // Alice's kept copy of the same object answers: nothing is fetched.
        QCOMPARE(file->state, DownloadState::done);
        QCOMPARE(objectFetches(server, doc.mediaURL()), 0);

        // A restart with the object store off: the disk answers.
        // What this run saved has reached the disk: the picture's copy and the stored list.
        QVERIFY(waitUntil([&] { return QFileInfo(diskCopyOf(pic.mediaURL())).isFile(); }));
        QVERIFY(waitUntil([&] {
            const QString stored = PrefsStore::instance().getString(QStringLiteral("mivora.downloads")).value_or(QString());
            return stored.contains(pic.mediaURL()) && stored.contains(vid.mediaURL()) && stored.contains(doc.mediaURL());
        }));
        server.setObjectServing({.off = true});
        DownloadCenter& restarted = restartMedia();
        QCOMPARE(loadPicture(netImageSized(pic.mediaURL(), 720)).size(), QSize(720, 540));
        QCOMPARE(objectFetches(server, pic.mediaURL()), 1);
        const std::optional<VideoFrame> frame = await(videoFrameOf(vid));
        QVERIFY(frame);
        for (const TextMessage& m : {pic, vid, doc}) QVERIFY(restarted.cachedPath(m.mediaURL()));
        // The frame came from the kept file, read where it lies.
        QCOMPARE(w.host.calls.last().arguments["url"].toString(), *restarted.cachedPath(vid.mediaURL()));
        QVERIFY(QFileInfo(*restarted.cachedPath(doc.mediaURL())).isFile());

        // Signing out everywhere ends with the media cache emptied.
        PictureCache::instance().insert(QStringLiteral("x"), QImage(4, 4, QImage::Format_RGB32));
        QVERIFY(PushSync::hooks().clearMediaCache);
        await(PushSync::hooks().clearMediaCache());
        QVERIFY(QDir(bridgeCacheDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
        QCOMPARE(PictureCache::instance().count(), 0);
        QCOMPARE(visualCacheBytes(), 0);
        QVERIFY(!rememberedMediaFile(pic.mediaURL()));
        QVERIFY(!restarted.cachedPath(pic.mediaURL()));
        QVERIFY(!VisualMedia::instance().frameOf(mediaCacheKey(vid)));
    }
};

QZ_TEST(MediaCoreTest)
#include "media_core_test.moc"
