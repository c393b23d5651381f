// The download centre: one transfer per URL, items found by object only between the product's
// hosts, the automatic cache's bounds, the stored list read leniently and written back unchanged,
// stalled transfers failing, and nothing outside its two folders ever deleted.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSet>
#include <vector>

#include "media_fixture.h"
#include "qz_test.h"
#include "bridge/file_fetch.h"
#include "server/prefs_store.h"

using namespace qz;
using namespace qz::test;

namespace {

constexpr qint64 MiB = 1 << 20;

// A key that was never written and an empty stored text read alike here, so a comparison with an
// empty string covers both.
QString prefText() {
    return PrefsStore::instance().getString(QString::fromLatin1(DownloadCenter::kPrefKey)).value_or(QString());
}

void setPref(const QString& text) { PrefsStore::instance().setString(QString::fromLatin1(DownloadCenter::kPrefKey), text); }

// A sparse file of size bytes.
QString makeFile(const QString& path, qint64 size = 16) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) return {};
    return path;
}

// Counts the items of the automatic cache; listed ones are the user's downloads and have no part
// in its bounds.
int unlisted(const DownloadCenter& c) {
    return int(std::count_if(c.items().begin(), c.items().end(), [](const DownloadItemRef& i) { return !i->listed; }));
}

// Builds one stored entry. seen fills both the id and the last seen time, so entry(..., 1000) has
// the id dl1000, and total also fills received, which makes the entry complete. Nothing is
// escaped, so url and path must not contain quotes or backslashes.
QString entry(const QString& url, const QString& path, qint64 total, qint64 seen, bool listed = false) {
    return QStringLiteral(R"({"id":"dl%1","name":"f","url":"%2","path":"%3","total":%4,"received":%4,"listed":%5,"seen":%1})")
        .arg(seen)
        .arg(url, path)
        .arg(total)
        .arg(listed ? QStringLiteral("true") : QStringLiteral("false"));
}

} // namespace

// The centre is a singleton and the tests compare exact numbers of items and transfers, so each
// must start from an empty one. The MediaSandbox therefore comes first in each test, ahead of any
// use of the instance, and as the first local it is also destroyed last.
class DownloadCenterTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // One transfer per URL; a listed start of what the viewer cached returns that cached item.
    void oneTransferPerUrl() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        FakeClock clock;
        const QString url = backend.put(QStringLiteral("v.mp4"), QByteArray(100, 'v'), QStringLiteral("video/mp4"));
        // 100 bytes in pieces of 10 with a second of fake time between them: the transfer stands
        // still until the test advances the clock, so the running state can be examined without a
        // race.
        backend.server.setObjectServing({.pieceBytes = 10, .pieceGapMs = 1000});
        DownloadCenter& c = DownloadCenter::instance();
        QSignalSpy changed(&c, &DownloadCenter::changed);
        c.warmCache(url, QStringLiteral("v.mp4"));
        const DownloadItemRef item = c.find(url);
        QVERIFY(item && !item->listed && item->state == DownloadState::running);
        // Joining the running transfer hands back the very same item, and the count of transfers
        // begun stays at one.
        QCOMPARE(c.start(url, QStringLiteral("v.mp4"), 100), item);
        QCOMPARE(c.transfersBegun(), 1);
        QVERIFY(waitUntil([&] { return item->received >= 10; }));
        // Ten steps are enough for ten pieces, of which the first has already arrived. The short
        // wait lets the event loop deliver each piece before the clock moves on; the bound keeps a
        // stuck transfer from looping forever.
        for (int i = 0; i < 10 && item->state == DownloadState::running; ++i) {
            clock.advance(1000);
            QTest::qWait(20);
        }
        QVERIFY(waitUntil([&] { return item->state == DownloadState::done; }));
        QCOMPARE(item->total, 100);
        QVERIFY(item->path.startsWith(bridgeCacheDir() + u'/'));
        QCOMPARE(QFileInfo(item->path).size(), 100);
        // Only a lower bound, because the number of progress signals between start and end is not
        // what this test fixes.
        QVERIFY(changed.size() >= 3);
        // Listed start of the cached URL: the same, unlisted item; the download list stays empty.
        QCOMPARE(c.start(url, QStringLiteral("v.mp4"), 100), item);
        QVERIFY(!item->listed);
        QVERIFY(c.visible().isEmpty());
        QCOMPARE(c.transfersBegun(), 1);
        QCOMPARE(rememberedMediaFile(url), std::optional<QString>(item->path));
        QCOMPARE(c.cachedPath(url), std::optional<QString>(item->path));
    }

    void findsTheSameObject_data() {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        // The query is not part of an object's identity, so a URL signed anew finds the file
        // already kept. The host is left out only between product hosts; elsewhere the same path
        // means a different object.
        QTest::newRow("another query") << "{origin}/openim/a.png?sig=9" << true;
        QTest::newRow("another product host") << "https://mivora.test/openim/a.png" << true;
        QTest::newRow("another host, same path") << "https://198.51.100.7/openim/a.png" << false;
        QTest::newRow("another object") << "{origin}/openim/b.png" << false;
        QTest::newRow("empty") << "" << false;
    }
    void findsTheSameObject() {
        QFETCH(QString, asked);
        QFETCH(bool, found);
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        // QFETCH gives a local copy, so the placeholder can be replaced in place without changing
        // the table row.
        asked.replace(QStringLiteral("{origin}"), QStringLiteral("http://127.0.0.1:9"));
        DownloadCenter& c = DownloadCenter::instance();
        QZ_AWAIT(c.keepLocal(QStringLiteral("http://127.0.0.1:9/openim/a.png"), QByteArray("a"), QStringLiteral("a.png"), {}, 1));
        // Another host's object never takes this one's place either.
        QZ_AWAIT(c.keepLocal(QStringLiteral("https://203.0.113.5/openim/a.png"), QByteArray("x"), QStringLiteral("x.png"), {}, 1));
        // Both URLs have the path /openim/a.png, yet the one on a foreign host must neither
        // replace the first item nor be merged with it.
        QCOMPARE(c.items().size(), 2);
        const DownloadItemRef item = c.find(asked);
        QCOMPARE(bool(item), found);
        // With both items present, finding something is not enough: it has to be the product
        // host's item, also when the question named another product host.
        if (item) QCOMPARE(item->url, QStringLiteral("http://127.0.0.1:9/openim/a.png"));
    }

    // Two files kept at the same moment under one name (every cropped picture is "photo.png") each
    // get a file of their own that holds their own bytes, so evicting one never takes the other's.
    void keptAtOnceKeepTheirOwnFiles_data() {
        QTest::addColumn<bool>("fromFiles");
        QTest::newRow("bytes") << false;
        QTest::newRow("files") << true;
    }
    void keptAtOnceKeepTheirOwnFiles() {
        QFETCH(bool, fromFiles);
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        DownloadCenter& c = DownloadCenter::instance();
        QTemporaryDir sent;
        for (int round = 0; round < 20; ++round) {
            // QCoro tasks start at the call, so both keeps are under way before the first is
            // awaited. Awaiting each one inside the loop would run them one after the other and
            // hide a clash over the shared name photo.png.
            std::vector<QCoro::Task<void>> keeps;
            QStringList urls;
            QList<QByteArray> bodies;
            for (int i = 0; i < 2; ++i) {
                urls << QStringLiteral("http://127.0.0.1:9/openim/r%1-%2.png").arg(round).arg(i);
                // The letter tells the two files of a pair apart and the round number at the end
                // tells the rounds apart, so neither a partner's file nor one left from an earlier
                // round can pass as the right one.
                bodies << QByteArray(64 * 1024, char('a' + i)) + QByteArray::number(round);
                QString path;
                if (fromFiles) {
                    path = sent.filePath(QStringLiteral("%1-%2.png").arg(round).arg(i));
                    QFile f(path);
                    QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bodies[i]) == bodies[i].size());
                }
                // Exactly one source is given: either the bytes with an empty path, or a path with
                // empty bytes.
                keeps.push_back(c.keepLocal(urls[i], fromFiles ? QByteArray() : bodies[i], QStringLiteral("photo.png"), path,
                                            bodies[i].size()));
            }
            for (QCoro::Task<void>& k : keeps) QZ_AWAIT(std::move(k));
            const std::optional<QString> first = c.cachedPath(urls[0]), second = c.cachedPath(urls[1]);
            QVERIFY(first && second);
            QVERIFY2(*first != *second, qPrintable(QStringLiteral("round %1: both kept as %2").arg(round).arg(*first)));
            for (int i = 0; i < 2; ++i) {
                QFile kept(i == 0 ? *first : *second);
                QVERIFY(kept.open(QIODevice::ReadOnly));
                QVERIFY2(kept.readAll() == bodies[i], qPrintable(QStringLiteral("round %1: file %2 holds another's bytes").arg(round).arg(i)));
            }
        }
        // Nothing half-made or reserved and left behind: every file in the cache is an item's.
        QSet<QString> owned;
        // The forty keeps go well past the twenty cached files that keepingThe21stFile checks, so
        // evictions take place during the rounds as well. Files on disk and items must match
        // afterwards in both directions.
        for (const DownloadItemRef& i : c.items()) owned << QFileInfo(i->path).fileName();
        // Hidden files are included, so that a temporary file whose name starts with a dot would
        // be noticed too.
        const QStringList onDisk = QDir(bridgeCacheDir()).entryList(QDir::Files | QDir::Hidden);
        QCOMPARE(QSet<QString>(onDisk.begin(), onDisk.end()), owned);
    }

    // A URL off the product's hosts fails at once with no request; start replaces a failed item
    // with a new one at the front, retry keeps its id and place.
    void failedItems() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        DownloadCenter& c = DownloadCenter::instance();
        const QString off = QStringLiteral("https://198.51.100.7/openim/a.pdf");
        const DownloadItemRef failed = c.start(off, QStringLiteral("a.pdf"), 10);
        // No wait is needed: the item is already failed when start returns, and the zero transfers
        // below show that nothing was sent.
        QCOMPARE(failed->state, DownloadState::failed);
        QCOMPARE(c.transfersBegun(), 0);
        const QString url = backend.put(QStringLiteral("b.pdf"), QByteArray(10, 'b'), QStringLiteral("application/pdf"));
        const DownloadItemRef other = c.start(url, QStringLiteral("b.pdf"), 10);
        QVERIFY(waitUntil([&] { return other->state == DownloadState::done; }));
        // Starting a failed URL again makes a new item with a new id and drops the old one, which
        // is why two items remain here and not three.
        const DownloadItemRef again = c.start(off, QStringLiteral("a.pdf"), 10);
        QVERIFY(again != failed && again->id != failed->id);
        QCOMPARE(c.items().first(), again);
        QCOMPARE(c.items().size(), 2);
        c.retry(other); // only failed items are retried
        QCOMPARE(other->state, DownloadState::done);
        // From here the backend must make a start fail after it has begun, in contrast to the
        // foreign host above, which fails before any transfer.
        backend.server.setObjectServing({.off = true});
        QVERIFY(QZ_AWAIT(c.remove(other)));
        // The reference still holds the item after its removal, so its path can be used to check
        // that the file is gone.
        QVERIFY(!QFileInfo::exists(other->path));
        const DownloadItemRef gone = c.start(url, QStringLiteral("b.pdf"), 10);
        QVERIFY(waitUntil([&] { return gone->state == DownloadState::failed; }));
        const QString id = gone->id;
        backend.server.setObjectServing({});
        c.retry(gone);
        // retry switches the state to running before it returns; only the end of the transfer has
        // to be waited for.
        QCOMPARE(gone->state, DownloadState::running);
        QVERIFY(waitUntil([&] { return gone->state == DownloadState::done; }));
        QCOMPARE(gone->id, id);
        QCOMPARE(c.items().first(), gone);
        // The finished item and the foreign one that failed: failed downloads stay in the visible
        // list, where they can be retried.
        QCOMPARE(c.visible().size(), 2);
    }

    // A transfer that stays under the speed floor for its span fails; until then it runs.
    void stalledTransfersFail() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        FakeClock clock;
        // The floor made small (the app's is 1 KB/s for a minute), so the test is quick.
        bridge_detail::setLowSpeedForTesting(1000, 2);
        // A failed check returns early from the test, and without this guard the tiny floor would
        // carry over into later tests and fail their slow transfers.
        auto restoreFloor = qScopeGuard([] { bridge_detail::setLowSpeedForTesting(0, 0); });
        const QString url = backend.put(QStringLiteral("s.bin"), QByteArray(100, 's'), QStringLiteral("application/zip"));
        // Ten of the hundred bytes arrive and then nothing more, so the transfer has started
        // properly before its speed drops to zero.
        backend.server.setObjectServing({.stallAfter = 10});
        DownloadCenter& c = DownloadCenter::instance();
        const DownloadItemRef item = c.start(url, QStringLiteral("s.bin"), 100);
        QVERIFY(waitUntil([&] { return item->received == 10; }));
        QCOMPARE(item->state, DownloadState::running);
        // True means that no deletion failed, not that the item went: a running one is left alone.
        QCOMPARE(QZ_AWAIT(c.remove(item)), true); // a running item stays
        QCOMPARE(c.items().size(), 1);
        // The fake clock is not advanced here, so the two seconds of the low speed span pass in
        // real time.
        QVERIFY(waitUntil([&] { return item->state == DownloadState::failed; }));
        QVERIFY(item->path.isEmpty());
        // The app's floor has to be back before the retry, whose pace depends on the test
        // advancing the clock. The guard is dismissed because its work is done on the next line.
        restoreFloor.dismiss();
        bridge_detail::setLowSpeedForTesting(0, 0);
        // Without a length, the body ends with the connection.
        backend.server.setObjectServing({.noLength = true});
        c.retry(item);
        QVERIFY(waitUntil([&] {
            clock.advance(1); // the backend paces its pieces on the clock
            return item->state == DownloadState::done;
        }));
        QCOMPARE(QFileInfo(item->path).size(), 100);
    }

    // The 21st kept file evicts the least recently seen cached ones until 19 remain besides it;
    // listed downloads are untouched.
    void keepingThe21stFile() {
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        FakeClock clock;
        DownloadCenter& c = DownloadCenter::instance();
        QTemporaryDir dir;
        const QString listedFile = makeFile(QDir(bridgeDownloadsDir()).filePath(QStringLiteral("mine.pdf")));
        // mine.pdf gets a seen time of 1, older than any kept file. If listed downloads took part
        // in eviction, it would be the first to go.
        setPref(QStringLiteral("[%1]").arg(entry(QStringLiteral("http://127.0.0.1:9/openim/mine.pdf"), listedFile, 16, 1, true)));
        QZ_AWAIT(c.restore());
        QStringList kept;
        for (int i = 0; i < 21; ++i) {
            // Gives each file a seen time of its own; with equal times the order of eviction would
            // not be determined.
            clock.advance(1000);
            const QString url = QStringLiteral("http://127.0.0.1:9/openim/k%1.jpg").arg(i);
            QZ_AWAIT(c.keepLocal(url, QByteArray(10, 'k'), QStringLiteral("k%1.jpg").arg(i), {}, 10));
            kept << *c.cachedPath(url);
        }
        // Nineteen older files plus the one just kept. k0, seen longest ago, is the one that went,
        // both from the list and from the disk.
        QCOMPARE(unlisted(c), 20);
        QVERIFY(!QFileInfo::exists(kept.first()));
        QVERIFY(!c.find(QStringLiteral("http://127.0.0.1:9/openim/k0.jpg")));
        QVERIFY(QFileInfo::exists(kept.last()));
        QVERIFY(QFileInfo::exists(listedFile));
        QCOMPARE(c.visible().size(), 1);
        // Seen counts: the oldest, touched, outlives the next eviction.
        c.touch(QStringLiteral("http://127.0.0.1:9/openim/k1.jpg"));
        // k1 was the oldest left, but the touch gave it the clock's present time, as recent as
        // k20. That makes k2 the oldest, and it is evicted for k21.
        QZ_AWAIT(c.keepLocal(QStringLiteral("http://127.0.0.1:9/openim/k21.jpg"), QByteArray(10, 'k'), QStringLiteral("k.jpg"), {}, 10));
        QVERIFY(c.find(QStringLiteral("http://127.0.0.1:9/openim/k1.jpg")));
        QVERIFY(!c.find(QStringLiteral("http://127.0.0.1:9/openim/k2.jpg")));
        // The stored list follows.
        QVERIFY(!prefText().contains(QStringLiteral("k2.jpg")));
        // Only the URL can match here, because this file was kept under the name k.jpg.
        QVERIFY(prefText().contains(QStringLiteral("k21.jpg")));
    }

    void restoreTrimsAnOversizedCache_data() {
        QTest::addColumn<QList<qint64>>("sizes"); // MiB, oldest first
        QTest::addColumn<int>("left");
        // The cache is bounded by size as well as by number. Dropping one file of 100 MiB brings
        // 500 down to 400, which is accepted, while a single file of 500 MiB is too large by
        // itself and leaves nothing.
        QTest::newRow("500 MiB in five") << QList<qint64>{100, 100, 100, 100, 100} << 4;
        QTest::newRow("one file of 500 MiB") << QList<qint64>{500} << 0;
        QTest::newRow("within bounds") << QList<qint64>{100, 100} << 2;
    }
    void restoreTrimsAnOversizedCache() {
        QFETCH(QList<qint64>, sizes);
        QFETCH(int, left);
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        QStringList entries;
        QStringList files;
        for (int i = 0; i < sizes.size(); ++i) {
            files << makeFile(QDir(bridgeCacheDir()).filePath(QStringLiteral("c%1.mp4").arg(i)), sizes[i] * MiB);
            // Prepending puts the newest entry first in the stored list, while files stays oldest
            // first. Seen times rise with the index: c0 has 1000 and c4 has 1004.
            entries.prepend(entry(QStringLiteral("http://127.0.0.1:9/openim/c%1.mp4").arg(i), files.last(), sizes[i] * MiB, 1000 + i));
        }
        setPref(u'[' + entries.join(u',') + u']');
        DownloadCenter& c = DownloadCenter::instance();
        QZ_AWAIT(c.restore());
        // The trimming may still be going on when restore returns, hence the wait. With 5 files
        // and 4 left the loop below expects only index 0 to be missing.
        QVERIFY(waitUntil([&] { return unlisted(c) == left; }));
        // Oldest seen first.
        for (int i = 0; i < sizes.size(); ++i) QCOMPARE(QFileInfo::exists(files[i]), i >= sizes.size() - left);
        // A second call in the same run must not read the list again, which could bring entries in
        // twice or bring trimmed ones back.
        QZ_AWAIT(c.restore()); // once a run
        QCOMPARE(unlisted(c), left);
    }

    // Stored entries read back leniently; what cannot come back is dropped and nothing else lost.
    void restoreReadsLeniently_data() {
        // Placeholders stand in for the URL and the paths, because the sandbox folders exist only
        // once the test itself runs.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // id|name|total|listed, or "" for nothing restored
        // An entry without a listed flag counts as a user's download. This is the careful reading,
        // since the automatic eviction then leaves its file alone.
        QTest::newRow("listed missing") << R"([{"id":"a","name":"n","url":"{u}","path":"{p}","total":5,"received":5,"seen":1}])"
                                        << "a|n|5|1";
        // Only a real number is taken for total: "5" as text becomes 0, yet the entry itself is
        // kept.
        QTest::newRow("total as text") << R"([{"id":"a","name":"n","url":"{u}","path":"{p}","total":"5","listed":false}])"
                                       << "a|n|0|0";
        // A missing id is made from dl and the URL, and a missing name becomes file. The text "no"
        // is not a flag, so listed falls back to true.
        QTest::newRow("id and name missing") << R"([{"url":"{u}","path":"{p}","listed":"no"}])" << "dl{u}|file|0|1";
        QTest::newRow("id a number") << R"([{"id":7,"url":"{u}","path":"{p}"}])" << "7|file|0|1";
        QTest::newRow("not objects skipped") << R"([1,"x",null,{"id":"a","url":"{u}","path":"{p}"}])" << "a|file|0|1";
        QTest::newRow("file deleted") << R"([{"id":"a","url":"{u}","path":"{p}.gone"}])" << "";
        QTest::newRow("url missing") << R"([{"id":"a","path":"{p}"}])" << "";
        QTest::newRow("path outside the folders") << R"([{"id":"a","url":"{u}","path":"{outside}"}])" << "";
        // The link itself lies in the downloads folder, so comparing the start of the path would
        // let it through. The check has to follow the link to its target.
        QTest::newRow("link out of the folders") << R"([{"id":"a","url":"{u}","path":"{link}"}])" << "";
        QTest::newRow("not an array") << R"({"id":"a"})" << "";
        QTest::newRow("malformed") << R"([{"id":)" << "";
    }
    void restoreReadsLeniently() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        QTemporaryDir elsewhere;
        const QString outside = makeFile(elsewhere.filePath(QStringLiteral("precious.txt")));
        const QString link = QDir(bridgeDownloadsDir()).filePath(QStringLiteral("link.txt"));
        QVERIFY(QFile::link(outside, link));
        const QString u = QStringLiteral("http://127.0.0.1:9/openim/a.bin");
        stored.replace(QStringLiteral("{u}"), u);
        // The argument is evaluated for each row, so a.bin exists even where the row does not
        // mention it, and "{p}.gone" names a file beside it that was never made.
        stored.replace(QStringLiteral("{p}"), makeFile(QDir(bridgeDownloadsDir()).filePath(QStringLiteral("a.bin"))));
        stored.replace(QStringLiteral("{outside}"), outside);
        stored.replace(QStringLiteral("{link}"), link);
        // Needed for the row whose made-up id contains the URL.
        expected.replace(QStringLiteral("{u}"), u);
        setPref(stored);
        DownloadCenter& c = DownloadCenter::instance();
        QZ_AWAIT(c.restore());
        QStringList got;
        for (const DownloadItemRef& i : c.items())
            got << QStringLiteral("%1|%2|%3|%4").arg(i->id, i->name).arg(i->total).arg(int(i->listed));
        QCOMPARE(got.join(u';'), expected);
        // The state is not part of these stored entries; whatever comes back with its file present
        // counts as done.
        for (const DownloadItemRef& i : c.items()) QCOMPARE(i->state, DownloadState::done);
        // An unreadable list is kept aside before the next write replaces it.
        const bool unreadable = QTest::currentDataTag() == QLatin1String("not an array") ||
                                QTest::currentDataTag() == QLatin1String("malformed");
        // Only text that is no array at all is kept aside as a whole. An array with some bad
        // entries just loses those, and nothing is set aside for it.
        QCOMPARE(PrefsStore::instance().getString(QString::fromLatin1(DownloadCenter::kBadPrefKey)).value_or(QString()),
                 unreadable ? stored : QString());
        // Whatever was dropped, clearing everything deletes nothing outside the folders.
        QZ_AWAIT(c.clearFinished());
        QZ_AWAIT(c.clearCache());
        // Holds also for the row with the link: deleting through it, or deleting the entry's
        // outside path, would have destroyed this file.
        QVERIFY(QFileInfo::exists(outside));
    }

    // The stored list: written, restored, written again byte for byte.
    void storedListRoundTrips() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        // A fixed start time makes the seen times in the stored text the same on each run, as a
        // comparison byte for byte requires.
        FakeClock clock(1767225600000LL);
        QFile golden(sourcePath(QStringLiteral("tests/bridge/data/mivora.downloads.json")));
        QVERIFY(golden.open(QIODevice::ReadOnly));
        QString expected = QString::fromUtf8(golden.readAll()).trimmed();
        // The server's origin and the sandbox folders change from run to run, so the golden file
        // holds placeholders for them.
        expected.replace(QStringLiteral("{origin}"), backend.server.origin());
        expected.replace(QStringLiteral("{cache}"), bridgeCacheDir());
        expected.replace(QStringLiteral("{downloads}"), bridgeDownloadsDir());
        DownloadCenter& c = DownloadCenter::instance();
        const QString url = backend.put(QStringLiteral("report.pdf"), QByteArray(12, 'r'), QStringLiteral("application/pdf"));
        // The quotes and the Chinese characters test how a name is escaped in the stored text. A
        // size of 0 is passed although the body has 12 bytes.
        const DownloadItemRef listed = c.start(url, QStringLiteral("报告 \"终稿\".pdf"), 0);
        QVERIFY(waitUntil([&] { return listed->state == DownloadState::done; }));
        // Separates the seen times of the two items by one second.
        clock.advance(1000);
        QZ_AWAIT(c.keepLocal(backend.server.origin() + QStringLiteral("/openim/sent.jpg"), QByteArray(7, 's'),
                             QStringLiteral("sent.jpg"), {}, 7));
        QVERIFY(waitUntil([&] { return prefText() == expected; }));
        // Throws away the items held in memory, so the list below can only come from the stored
        // text. The instance is fetched anew after the reset instead of going on with c.
        DownloadCenter::resetForTesting();
        DownloadCenter& again = DownloadCenter::instance();
        QZ_AWAIT(again.restore());
        QCOMPARE(again.items().size(), 2);
        // Empties the stored text first; otherwise the comparison at the end would pass on what
        // the first instance wrote, even if the second wrote nothing.
        setPref(QString());
        QZ_AWAIT(again.rememberForTesting());
        QCOMPARE(prefText(), expected);
    }

    // Clearing the cache keeps listed and running items and the stored text; it empties the folder,
    // the visual caches and the picture cache.
    void clearCacheKeepsListedAndRunning() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        DownloadCenter& c = DownloadCenter::instance();
        const QString doc = backend.put(QStringLiteral("d.pdf"), QByteArray(5, 'd'), QStringLiteral("application/pdf"));
        const DownloadItemRef listed = c.start(doc, QStringLiteral("d.pdf"), 5);
        QVERIFY(waitUntil([&] { return listed->state == DownloadState::done; }));
        QZ_AWAIT(c.keepLocal(backend.server.origin() + QStringLiteral("/openim/k.jpg"), QByteArray(5, 'k'), QStringLiteral("k.jpg"), {}, 5));
        const QString stall = backend.put(QStringLiteral("r.mp4"), QByteArray(50, 'r'), QStringLiteral("video/mp4"));
        // Set only after d.pdf has finished, as that transfer would otherwise hang too. r.mp4 now
        // gets no bytes and stays running through the clear.
        backend.server.setObjectServing({.stallAfter = 0});
        c.warmCache(stall, QStringLiteral("r.mp4"));
        PictureCache::instance().insert(QStringLiteral("x"), QImage(4, 4, QImage::Format_RGB32));
        VisualMedia::instance().keepSentBytes(QStringLiteral("k"), QByteArray(9, 'b'));
        // The clear drops k.jpg from the items but must not rewrite this text. An entry left over
        // for a deleted file does no harm: the next restore drops it, as the "file deleted" row
        // shows.
        const QString before = prefText();
        // Five bytes of k.jpg on disk plus the nine sent bytes held in memory. It is a lower
        // bound, so other cached data may add to it.
        QVERIFY(QZ_AWAIT(c.cacheBytes()) >= 5 + 9);
        QZ_AWAIT(c.clearCache());
        // Of the three items only k.jpg goes, being neither listed nor running.
        QCOMPARE(c.items().size(), 2);
        QVERIFY(c.find(doc) && c.find(stall));
        QCOMPARE(prefText(), before);
        QCOMPARE(PictureCache::instance().count(), 0);
        QCOMPARE(visualCacheBytes(), 0);
        QVERIFY(QFileInfo::exists(listed->path));
    }

    // A file that cannot be deleted keeps its item; the others go on; the caller is told.
    void undeletableFilesStayListed() {
        MediaSandbox sandbox;
        OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
        const QString a = makeFile(QDir(bridgeDownloadsDir()).filePath(QStringLiteral("a.pdf")));
        const QString b = makeFile(QDir(bridgeDownloadsDir()).filePath(QStringLiteral("b.pdf")));
        setPref(QStringLiteral("[%1,%2]").arg(entry(QStringLiteral("http://127.0.0.1:9/openim/a.pdf"), a, 16, 2, true),
                                              entry(QStringLiteral("http://127.0.0.1:9/openim/b.pdf"), b, 16, 1, true)));
        DownloadCenter& c = DownloadCenter::instance();
        QZ_AWAIT(c.restore());
        QCOMPARE(c.visible().size(), 2);
        // A folder in a file's place cannot be removed as a file.
        QVERIFY(QFile::remove(a));
        // The folder inside makes it a directory that is not empty, so an attempt to remove it as
        // an empty folder would fail as well.
        QVERIFY(QDir().mkpath(a + QStringLiteral("/inside")));
        // False reports that something stayed behind, but the run does not stop there: a.pdf comes
        // before b.pdf in the list, and b.pdf is still deleted.
        QCOMPARE(QZ_AWAIT(c.clearFinished()), false);
        QCOMPARE(c.items().size(), 1);
        QCOMPARE(c.items().first()->path, a);
        QVERIFY(!QFileInfo::exists(b));
        QCOMPARE(QZ_AWAIT(c.remove(c.items().first())), false);
        // The item has to stay while its path still exists; without it the user would have no way
        // to try the deletion again.
        QCOMPARE(c.items().size(), 1);
    }

    void fetchMediaBytes_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("gives");
        // Tells a URL refused before any request, 0, from an answer that was fetched and then
        // turned down, 1.
        QTest::addColumn<int>("requests");
        QTest::newRow("200") << "" << 200 << QByteArray("abc") << true << 1;
        QTest::newRow("203 with a body") << "" << 203 << QByteArray("abc") << true << 1;
        // A success status is not enough: without a body there is nothing to give. The 203 row
        // shows in turn that the status need not be exactly 200.
        QTest::newRow("204") << "" << 204 << QByteArray() << false << 1;
        QTest::newRow("404") << "" << 404 << QByteArray("abc") << false << 1;
        QTest::newRow("another host") << "https://198.51.100.7/m/a.jpg" << 200 << QByteArray("abc") << false << 0;
        // A dash stands for the empty URL, because an empty cell already means the test's own
        // server.
        QTest::newRow("empty URL") << "-" << 200 << QByteArray("abc") << false << 0;
        // What the picture cache refuses is not pulled whole into memory instead.
        QTest::newRow("past the picture limit") << "" << 200 << QByteArray(kMaxPictureBytes + 1, 'x') << false << 1;
    }
    void fetchMediaBytes() {
        QFETCH(QString, url);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, gives);
        QFETCH(int, requests);
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        // Status and body are captured by value, so the route does not depend on the test's locals
        // while the server answers.
        backend.server.route(QStringLiteral("GET"), QStringLiteral("/m/a.jpg"), dev::Auth::None,
                             [status, body](dev::Request&) { return dev::Reply::bytes(body, "image/jpeg", status); });
        // The order of these two lines matters: if the dash were cleared first, the empty URL
        // would be replaced here by the server's address and the row would test the wrong thing.
        if (url.isEmpty()) url = backend.server.origin() + QStringLiteral("/m/a.jpg");
        if (url == u"-") url.clear();
        // The qualification is needed: inside the class the plain name refers to this slot, which
        // hides the free function.
        const std::optional<QByteArray> got = QZ_AWAIT(qz::fetchMediaBytes(url));
        QCOMPARE(got.has_value(), gives);
        if (gives) QCOMPARE(*got, body);
        QCOMPARE(int(backend.server.requestsTo(QStringLiteral("/m/a.jpg")).size()), requests);
    }
};

QZ_TEST(DownloadCenterTest)
#include "download_center_test.moc"
