// The moments hub against the loopback service: the badge, the publishing pipeline with its
// retries, the change stream, the feed cache, names and time labels.

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <nlohmann/json.hpp>

#include "../server/moments_fixture.h"
#include "base/l10n.h"
#include "chat/moments_hub.h"
#include "clock.h"
#include "server/local_store.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

// The length is given outright: four header bytes and five of text make 9. The data starts with
// the JPEG signature FF D8 FF, so the hub can tell a shrunk picture from one that came back as it
// was.
const QByteArray kJpeg("\xFF\xD8\xFF\xE0 jpeg", 9);

// The hub of one account with media steps that record each upload and store it in the backend.
struct HubRig {
    // Held by reference: a test declares its world before its rig, so the rig is destroyed first.
    MomentsWorld& w;
    std::unique_ptr<MomentsHub> hub;
    QStringList uploads;      // "name|type"
    int shrinks = 0;
    // Set back to -1 when it strikes, so a retry of the same picture gets through.
    int failUpload = -1;      // the upload (0-based) that fails once
    QString shrinkTo;         // "jpeg": the shrunk bytes are a JPEG; else the input comes back

    // The media steps below capture this, so a rig must stay where it was built. They read
    // shrinkTo and failUpload when called, which lets a test set both after construction.
    HubRig(MomentsWorld& world, const char* email) : w(world) {
        const Session s = w.session(email);
        // The answers are marked so a test can see where a name came from: "friend:" shows that
        // the lookup ran, and the spaces around "Me" show whether the own name is trimmed.
        hub = std::make_unique<MomentsHub>(
            s, nullptr, [](const QString& id, const QString& nick) { return "friend:" + (nick.isEmpty() ? id : nick); },
            [] { return QList<Person>(); }, [] { return qMakePair(QStringLiteral("http://face/me.png"), QStringLiteral(" Me ")); },
            [](QList<TextMessage>) -> QCoro::Task<void> { co_return; }, [](QObject*, const QString&) {});
        MomentsHub::Media media;
        media.shrink = [this](QByteArray bytes, QString) -> QCoro::Task<QByteArray> {
            ++shrinks;
            co_return shrinkTo == "jpeg" ? kJpeg : bytes;
        };
        // The number n is taken before the name is recorded, so a failed attempt uses one up too.
        // If attempt 1 fails, the next try of that picture is stored as number 2.
        media.upload = [this](QByteArray, QString type, QString name, UploadOptions) -> QCoro::Task<QString> {
            const int n = int(uploads.size());
            uploads << name + "|" + type;
            if (n == failUpload) {
                failUpload = -1;
                throw ChatApiException(QStringLiteral("上传失败"));
            }
            // Nothing captured is read after the upload's first suspension.
            const QString objectName = QStringLiteral("u/%1-%2").arg(n).arg(name);
            const QString stored = co_await w.upload(objectName);
            co_return stored;
        };
        // Never yields a poster frame, so a video post here goes out without a cover.
        media.frame = [](QString, QByteArray) -> QCoro::Task<std::optional<QPair<QByteArray, QSize>>> {
            co_return std::nullopt;
        };
        hub->setMediaForTesting(media);
    }
};

// The bytes are no real image, so what is sent can depend only on the name, the type and what the
// shrink step returns.
PickedFile picture(const QString& name, const QString& type = QStringLiteral("image/png")) {
    PickedFile f;
    f.name = name;
    f.type = type;
    f.bytes = "not really a picture";
    return f;
}

// The test keeps the same draft object the hub works on, so it can watch failed, error and
// uploadedImages change while the post is being sent.
MomentDraftPtr draftOf(const QString& text, QList<PickedFile> images = {}) {
    auto d = MomentDraft::make();
    d->text = text;
    d->images = std::move(images);
    return d;
}

} // namespace

// Qt Test calls init and cleanup around every test function and every data row, so no stored
// preference or cached feed passes from one case to the next.
class MomentsHubTest : public QObject {
    Q_OBJECT
    std::unique_ptr<StoreSandbox> store_;

private slots:
    // Prefs answers: a late answer to an older request never replaces a newer one's.
    void prefsAnswersInRequestOrder() {
        AnswerOrder order;
        // Declarators are initialised left to right, so load is the older request. Once save's
        // answer is taken, load's is refused; answers that come in the order asked, as a and b do,
        // are both taken.
        const quint64 load = order.begin(), save = order.begin();
        QVERIFY(order.accept(save));
        QVERIFY(!order.accept(load));
        const quint64 a = order.begin(), b = order.begin();
        QVERIFY(order.accept(a));
        QVERIFY(order.accept(b));
    }

    void init() { store_ = std::make_unique<StoreSandbox>(); }
    void cleanup() { store_.reset(); }

    void badge() {
        MomentsWorld w;
        HubRig alice(w, dev::demo::kAlice), bob(w, dev::demo::kBob);
        // Bob starts from a zero badge, and the log is cleared afterwards, so the counts below
        // hold only what this test causes. The spy is also made after this call, so it misses any
        // signal from it.
        QZ_AWAIT(bob.hub->clearNewPosts());
        w.srv()->clearLog();
        QSignalSpy changed(bob.hub.get(), &MomentsHub::badgeChanged);
        QZ_AWAIT(alice.hub->api().create(MomentsWorld::body("hi")));
        // Two refreshes in a row: one request serves both.
        auto first = bob.hub->refreshBadge();
        // Called before the first refresh is awaited, while that one is still under way; awaiting
        // the first beforehand would give two requests.
        auto second = bob.hub->refreshBadge();
        QZ_AWAIT(std::move(first));
        QZ_AWAIT(std::move(second));
        QCOMPARE(w.requestsTo("/moments/badge"), 1);
        QCOMPARE(bob.hub->badge().posts, 1);
        QCOMPARE(bob.hub->badge().userID, w.id(dev::demo::kAlice));
        // Two callers shared one answer, so the change is announced once.
        QCOMPARE(changed.size(), 1);

        // A failed refresh keeps the badge; a failed "seen" zeroes locally and asks nothing more.
        w.srv()->setFault("/moments/badge", dev::Fault::error(500).oneShot());
        QZ_AWAIT(bob.hub->refreshBadge());
        QCOMPARE(bob.hub->badge().posts, 1);
        // One shot: only the next "seen" fails, and the clearNewPosts at the end of the test
        // reaches the server.
        w.srv()->setFault("/moments/seen", dev::Fault::error(500).oneShot());
        // Without this the earlier badge requests would still be counted, and the zero below could
        // not show that clearing asks for no new badge.
        w.srv()->clearLog();
        QZ_AWAIT(bob.hub->clearNewPosts());
        QCOMPARE(bob.hub->badge(), MomentBadge());
        QCOMPARE(w.requestsTo("/moments/badge"), 0);
        QZ_AWAIT(bob.hub->refreshBadge());
        QCOMPARE(bob.hub->badge().posts, 1);   // the server never heard the "seen"
        QZ_AWAIT(bob.hub->clearNewPosts());
        QCOMPARE(bob.hub->badge().posts, 0);
    }

    // Three pictures, the second upload fails: the first stays uploaded, the retry sends the rest,
    // and the post lists all three in the order picked.
    void publishRetry() {
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        // Uploads count from 0, so this is b.png.
        rig.failUpload = 1;
        QSignalSpy pending(rig.hub.get(), &MomentsHub::pendingChanged);
        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        auto draft = draftOf("three", {picture("a.png"), picture("b.png"), picture("c.png")});
        const auto before = rig.hub->pending();
        rig.hub->publish(draft);
        QCOMPARE(rig.hub->pending().size(), 1);
        QVERIFY(!before.size());   // the old list object is left as it was
        // The sending runs on the event loop, so the test must wait here; straight after publish
        // the draft is only pending.
        QVERIFY(waitUntil([&] { return draft->failed; }));
        QCOMPARE(draft->error, QStringLiteral("上传失败"));
        QCOMPARE(int(draft->uploadedImages.size()), 1);
        QCOMPARE(rig.hub->pending().size(), 1);
        QCOMPARE(changes.size(), 0);

        rig.hub->retry(draft);
        // Checked before the event loop runs again: retry clears the failure itself, not the later
        // answer.
        QVERIFY(!draft->failed);
        QVERIFY(waitUntil([&] { return changes.size() == 1; }));
        // The attempts are a = 0, b = 1 (fails), b = 2, c = 3. Number 1 was never stored, so the
        // URLs below end in 0-a, 2-b and 3-c, and a.png is not sent twice.
        QCOMPARE(rig.uploads, (QStringList{"a.png|image/png", "b.png|image/png", "b.png|image/png", "c.png|image/png"}));
        QVERIFY(rig.hub->pending().isEmpty());
        const MomentChange change = changes[0][0].value<MomentChange>();
        // The empty id is part of what a created post's change looks like; the post itself travels
        // in moment.
        QVERIFY(change.created && change.id.isEmpty());
        QCOMPARE(change.moment->images.size(), 3);
        QVERIFY(change.moment->images[0].url.endsWith("0-a.png"));
        QVERIFY(change.moment->images[1].url.endsWith("2-b.png"));
        QVERIFY(change.moment->images[2].url.endsWith("3-c.png"));
        QVERIFY(pending.size() >= 4);   // publish, failure, retry, created
    }

    void uploadNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("shrinkTo");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<int>("shrinks");
        QTest::newRow("heic to jpeg") << "IMG_1.HEIC" << "image/heic" << "jpeg" << "IMG_1.jpg|image/jpeg" << 1;
        // The extension alone, in any case, marks a GIF and spares it the shrinking. The type was
        // left empty, and image/jpeg is what goes out in its place.
        QTest::newRow("gif as it is") << "anim.GIF" << "" << "jpeg" << "anim.GIF|image/jpeg" << 0;
        QTest::newRow("gif by type") << "x" << "image/gif" << "jpeg" << "x|image/gif" << 0;
        // Nothing stands before the dot, so there is no base name to keep and "photo" takes its
        // place.
        QTest::newRow("only dot first") << ".png" << "image/png" << "jpeg" << "photo.jpg|image/jpeg" << 1;
        // The bytes come back unchanged, so the picked type stays image/png although the fallback
        // name ends in .jpg.
        QTest::newRow("no name, png kept") << "" << "image/png" << "same" << "photo.jpg|image/png" << 1;
    }
    void uploadNames() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, shrinkTo);
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        rig.shrinkTo = shrinkTo;
        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        rig.hub->publish(draftOf("", {picture(name, type)}));
        QVERIFY(waitUntil([&] { return changes.size() == 1; }));
        // QTEST compares with the current row's column of that name; value(0) gives an empty
        // string, not a crash, if nothing was uploaded.
        QTEST(rig.uploads.value(0), "sent");
        QTEST(rig.shrinks, "shrinks");
    }

    // A GIF over 24 MiB is picked by its path alone: it goes up from that file, never shrunk, and
    // the post carries its size.
    void gifHeldByPath() {
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("big.gif"));
        QProcess ff;
        // Two plain 20x10 frames make a tiny file. The draft below takes the held-by-path route
        // because its bytes are empty and its path is set, so no large file is needed.
        ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=red:size=20x10", "-frames:v", "2", path});
        QVERIFY(ff.waitForFinished(60000) && ff.exitCode() == 0);
        const qint64 size = QFileInfo(path).size();

        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        MomentsHub::Media media;
        media.shrink = [&rig](QByteArray bytes, QString) -> QCoro::Task<QByteArray> {
            ++rig.shrinks;
            co_return bytes;
        };
        SocialApi& social = w.api(dev::demo::kAlice);
        // Goes through the real upload call and hands the options on, which the rig's own step
        // ignores. The stored length checked at the end shows that the file's content arrived
        // although the draft held no bytes.
        media.upload = [&social](QByteArray bytes, QString type, QString name, UploadOptions options) -> QCoro::Task<QString> {
            const QString url = co_await social.uploadBytes(bytes, type, name, options);
            co_return url;
        };
        media.frame = [](QString, QByteArray) -> QCoro::Task<std::optional<QPair<QByteArray, QSize>>> { co_return std::nullopt; };
        // Replaces all the rig's steps at once, so rig.uploads stays empty in this test; only the
        // shrink count is still kept.
        rig.hub->setMediaForTesting(media);

        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        auto draft = draftOf("", {PickedFile{QStringLiteral("big.gif"), QStringLiteral("image/gif"), {}, 0, path, size}});
        rig.hub->publish(draft);
        // The wait also ends on failure, so the next check can print the draft's error instead of
        // a bare timeout.
        QVERIFY(waitUntil([&] { return changes.size() == 1 || draft->failed; }));
        QVERIFY2(!draft->failed, qPrintable(draft->error));
        const MomentChange change = changes[0][0].value<MomentChange>();
        QCOMPARE(change.moment->images.size(), 1);
        QCOMPARE(QSize(change.moment->images[0].w, change.moment->images[0].h), QSize(20, 10));
        QCOMPARE(rig.shrinks, 0);
        // The key is matched by its ending, since what precedes the file name is not the test's to
        // know.
        QCOMPARE(w.server().db().scalar("SELECT length(data) FROM im_objects WHERE key LIKE ?", {QStringLiteral("%big.gif")}).toLongLong(), size);
    }

    void videoNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("sent");
        // A video's base name is kept and its extension becomes .mp4. One that is already .mp4 in
        // any case stays untouched, and a name without a dot gives way to "video".
        QTest::newRow("mov") << "clip.MOV" << "clip.mp4|video/mp4";
        QTest::newRow("mp4 kept") << "clip.MP4" << "clip.MP4|video/mp4";
        QTest::newRow("no dot") << "clip" << "video.mp4|video/mp4";
    }
    void videoNames() {
        QFETCH(QString, name);
        MomentsWorld w;
        // Made before the rig, so the hub's waits run on this clock from the start and the advance
        // below can end them.
        FakeClock clock;
        HubRig rig(w, dev::demo::kAlice);
        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        auto d = draftOf("v");
        PickedFile f;
        f.name = name;
        // The type is left unset; video/mp4 in the expected text comes from the hub.
        f.bytes = "video";
        d->video = f;
        d->videoSeconds = 8;
        rig.hub->publish(d);
        QVERIFY(waitUntil([&] { return changes.size() == 1 || d->failed; }));
        QVERIFY2(d->error.isEmpty(), w.srv()->requestsTo("/moments/post").value(0).body.constData());
        QTEST(rig.uploads.value(0), "sent");
        const Moment post = *changes[0][0].value<MomentChange>().moment;
        QCOMPARE(post.video->seconds, 8.0);
        QVERIFY(post.video->cover.isEmpty());   // no frame: no cover
        // The poster frame's wait, when it would have ended, and its deferred deletions: once it
        // took its own wait object with it when deleted, a crash some seconds after the post.
        clock.advance(MomentsHub::kFrameWaitMs + 1);
        // Advancing the clock does not return to the event loop, so objects given to deleteLater
        // are deleted here by hand, inside the test, where a crash would show.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(rig.uploads.size(), 1);
    }

    void answeredWithoutID() {
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        QSignalSpy pending(rig.hub.get(), &MomentsHub::pendingChanged);
        // A success with empty data: the server reports no error, yet names no post.
        w.srv()->setFault("/moments/post", dev::Fault::status(200, R"({"errCode":0,"data":{}})").oneShot());
        rig.hub->publish(draftOf("x"));
        // Two signals are the draft joining the pending list and leaving it. It leaves as sent,
        // not failed, but with no id there is no change to announce.
        QVERIFY(waitUntil([&] { return pending.size() == 2; }));
        QVERIFY(rig.hub->pending().isEmpty());
        QCOMPARE(changes.size(), 0);
    }

    // A discarded draft whose send still runs still makes its post; a hub gone mid-upload is
    // never touched again.
    void discardAndTeardown() {
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        QSignalSpy changes(rig.hub.get(), &MomentsHub::changes);
        auto d = draftOf("kept");
        rig.hub->publish(d);
        // Called while the send is still under way: the list empties at once, yet the change still
        // arrives below.
        rig.hub->discard(d);
        QVERIFY(rig.hub->pending().isEmpty());
        QVERIFY(waitUntil([&] { return changes.size() == 1; }));

        // Holds the answer back for 300 ms, which leaves time to destroy the hub with the request
        // in flight.
        w.srv()->setFault("/moments/post", dev::Fault::delay(300).oneShot());
        auto late = draftOf("late");
        rig.hub->publish(late);
        // The count includes the post of "kept", so two means that "late" has reached the server.
        QVERIFY(waitUntil([&] { return w.requestsTo("/moments/post") == 2; }));
        rig.hub.reset();
        // Longer than the 300 ms delay, so the answer comes after the hub is gone and would touch
        // it if anything still did.
        QTest::qWait(500);
        QVERIFY(!late->failed);
        // Both posts exist on the server: losing the hub does not take back a request already
        // sent.
        QCOMPARE(QZ_AWAIT(w.moments(dev::demo::kAlice).feed()).items.size(), 2);
    }

    void cache() {
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        QList<Moment> posts;
        // Sixty posts, ten more than the fifty the cache keeps.
        for (int i = 0; i < 60; ++i) {
            Moment m;
            m.id = QString::number(i);
            // A comment with a reply target, so the comparison of posts below also covers the
            // nested people.
            m.comments = {MomentComment{"c", {"1", "a", "", false}, MomentPerson{"2", "b", "", false}, "t", 1, false, false}};
            posts << m;
        }
        // Two saves in a row: the newer first page is the one kept, whichever encoding ends last.
        rig.hub->saveCache(posts.mid(0, 3));
        rig.hub->saveCache(posts);
        // The older page may be stored for a moment before the newer one replaces it.
        QList<Moment> read;
        QVERIFY(waitUntil([&] {
            read = QZ_AWAIT(rig.hub->readCache());
            return read.size() == 50;
        }));
        // The last post kept is number 49: the first fifty survive in order, and this one equals
        // the original in full.
        QCOMPARE(read[49], posts[49]);
        // The stored text is the array of post objects, whole.
        const QString key = "moments_feed_" + w.id(dev::demo::kAlice);
        QVERIFY(store_->prefs().flush());
        QCOMPARE(LocalStore::readMomentsFeed(w.id(dev::demo::kAlice)).size(), size_t(50));
        // A value that is not an array of objects reads as no cache; stray elements are dropped.
        store_->prefs().setString(key, "[1, {\"id\":\"x\"}, \"y\"");
        // The closing bracket is missing. The good object inside is not rescued: the whole text
        // counts as no cache.
        QVERIFY(QZ_AWAIT(rig.hub->readCache()).isEmpty());
        store_->prefs().setString(key, "[1, {\"id\":\"x\"}, \"y\"]");
        read = QZ_AWAIT(rig.hub->readCache());
        QCOMPARE(read.size(), 1);
        QCOMPARE(read[0].id, QStringLiteral("x"));
    }

    void names() {
        MomentsWorld w;
        HubRig rig(w, dev::demo::kAlice);
        const QString me = w.id(dev::demo::kAlice);
        // The deleted flag wins even over the own account, whose name would otherwise be "Me".
        QCOMPARE(rig.hub->name({me, "alice", "", true}), L("该账号已注销"));
        // The flag is off here, but a nickname equal to the deleted-account text is shown as that
        // label too, in the app's language, and skips the friend lookup.
        QCOMPARE(rig.hub->name({"9", "该账号已注销", "", false}), L("该账号已注销"));
        // The own name comes from the current profile, trimmed, not from the nickname stored in
        // the post. The own face below follows the same rule, while other people keep the face
        // from the post.
        QCOMPARE(rig.hub->name({me, "alice", "", false}), QStringLiteral("Me"));
        QCOMPARE(rig.hub->name({"9", "nine", "", false}), QStringLiteral("friend:nine"));
        QCOMPARE(rig.hub->face({me, "", "http://face/old.png", false}), QStringLiteral("http://face/me.png"));
        QCOMPARE(rig.hub->face({"9", "", "http://face/9.png", false}), QStringLiteral("http://face/9.png"));
    }

    void timeLabels_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QDateTime>("then");
        QTest::addColumn<QString>("label");
        // The value is 21:00, so 9:00 in the "same day" row is twelve hours earlier on the same
        // date.
        const QDateTime noon(QDate(2026, 6, 15), QTime(21, 0));
        QTest::newRow("future") << noon << noon.addSecs(60) << L("刚刚");
        QTest::newRow("59 s") << noon << noon.addSecs(-59) << L("刚刚");
        QTest::newRow("60 s") << noon << noon.addSecs(-60) << L("%s 分钟前", "1");
        QTest::newRow("same day") << noon << QDateTime(QDate(2026, 6, 15), QTime(9, 0)) << L("%s 小时前", "12");
        // Only 70 minutes apart, but the date has changed: the calendar day decides before the
        // hours do.
        QTest::newRow("over midnight") << QDateTime(QDate(2026, 6, 16), QTime(0, 40)) << QDateTime(QDate(2026, 6, 15), QTime(23, 30))
                                       << L("昨天");
        QTest::newRow("three days") << noon << noon.addDays(-3) << L("%s 天前", "3");
        // From eight days back the label is a date, here 15 - 8 = 7 June. The year is left out
        // while it is the current one, and the next row shows it added.
        QTest::newRow("eight days") << noon << noon.addDays(-8) << QStringLiteral("6/7");
        QTest::newRow("last year") << noon << QDateTime(QDate(2025, 12, 31), QTime(8, 0)) << QStringLiteral("2025/12/31");
        // Zero means no time, so the label is empty and not a date in 1970.
        QTest::newRow("zero") << noon << QDateTime::fromMSecsSinceEpoch(0) << QString();
    }
    void timeLabels() {
        QFETCH(QDateTime, now);
        QFETCH(QDateTime, then);
        // momentTime takes only the post's time and reads the present from the app's clock, so
        // that clock must be set before the call.
        FakeClock clock(now.toMSecsSinceEpoch());
        QTEST(momentTime(then.toMSecsSinceEpoch()), "label");
    }
};

QZ_TEST(MomentsHubTest)
#include "moments_hub_test.moc"
