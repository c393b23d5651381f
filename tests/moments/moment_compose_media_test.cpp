// The compose page's video and emoji paths against real clips made at test time and a host that
// answers the frame grab from the test: the 30-second rule and the trim hand-off, the cover frame
// and its 10 s wait, a long video trimmed and posted as far as a friend's feed, and the emoji
// panel the shell hands the page, held to the text limit.

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "../bridge/bridge_fixture.h"
#include "base/l10n.h"
#include "kit/media_pages.h"
#include "chat/row_rules.h"
#include "conversation/emoji_panel.h"
#include "kit/kx_page.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "moments/moment_actions.h"
#include "moments/moment_compose.h"
#include "moments/moments_page.h"
#include "moments/moments_widgets.h"
#include "moments_views_fixture.h"
#include "server/local_store.h"

using namespace qz;
using namespace qz::test;

namespace {

// A silent clip of exactly that many milliseconds: at 1000 frames a second its length is whole
// milliseconds, so 30,001 ms is really one millisecond over.
QString composeClip(const QTemporaryDir& dir, const QString& name, int ms, int rate = 1000) {
    const QString path = dir.filePath(name);
    QProcess ff;
    ff.start(QStringLiteral("ffmpeg"), {"-v", "error", "-y", "-f", "lavfi", "-i", QStringLiteral("color=size=16x16:rate=%1").arg(rate), "-t",
                                        QString::number(ms / 1000.0, 'f', 3), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                                        "yuv420p", path});
    if (!ff.waitForFinished(120000) || ff.exitCode() != 0) return {};
    return path;
}

// A picked video as the album gives it: bytes held (a small file), no length yet.
PickedFile composeVideoFile(const QString& path) {
    QFile f(path);
    const QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    return PickedFile{QFileInfo(path).fileName(), QStringLiteral("video/mp4"), bytes, 0, path, QFileInfo(path).size()};
}

// The host answers every frame grab with a picture of that colour, which it returns.
QByteArray composeFrameAnswer(FakeHost& host, QColor color) {
    const QByteArray frame = momentsPicture(color, "JPEG", {64, 36});
    host.answer("videoFrame", Value::map({{"bytes", frame}, {"width", 64}, {"height", 36}}));
    return frame;
}

// The trim page as the compose page reaches it by its route name: records what it was opened
// with; the test closes it with a clip or without one.
struct TrimStandIn {
    QList<VideoTrimPageArgs> asked;
    QPointer<QWidget> page;
    TrimStandIn() {
        QzRoutes::set(routes::kVideoTrim, [this](const std::any& a) -> QWidget* {
            asked << std::any_cast<VideoTrimPageArgs>(a);
            page = new QWidget;
            page->setObjectName(QStringLiteral("TrimStandIn"));
            return page;
        });
    }
    bool shown(MomentsNav& n) const { return waitUntil([&] { return page && n.nav.top() == page; }); }
};

} // namespace

class MomentComposeMediaTest : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    QString exact30_, over30_, long45_, broken_;
    std::unique_ptr<StoreSandbox> store_;

private slots:
    void initTestCase() {
        qputenv("MIVORA_VIDEO_MODULE", MIVORA_VIDEO_MODULE_PATH);
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) QSKIP("ffmpeg is not installed");
        qzApplyLang(QzLang::zh);
        exact30_ = composeClip(dir_, QStringLiteral("exact30.mp4"), 30000);
        over30_ = composeClip(dir_, QStringLiteral("over30.mp4"), 30001);
        long45_ = composeClip(dir_, QStringLiteral("long45.mp4"), 45000, 5);
        QVERIFY(!exact30_.isEmpty() && !over30_.isEmpty() && !long45_.isEmpty());
        broken_ = dir_.filePath(QStringLiteral("broken.mp4"));
        QFile f(broken_);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("not a video at all") > 0);
    }
    void init() { store_ = std::make_unique<StoreSandbox>(); }
    void cleanup() {
        store_.reset();
        QzRoutes::resetForTests();
        momentEmojiMaker() = {};
    }

    // The 30-second rule: a video of 30,000 ms is taken as it is; one of 30,001 ms counts as 31 s
    // and goes to the trim page (30,000 ms at most, the original quality, the file's size), whose
    // answer decides; a file that does not play is left out. A taken video gets its cover frame.
    void videoLength_data() {
        QTest::addColumn<QString>("clip");
        QTest::addColumn<int>("trimmedTo");   // the trim page's answer in seconds; 0: left without a clip
        QTest::addColumn<bool>("trimAsked");
        QTest::addColumn<int>("seconds");     // the video taken; 0: none
        QTest::addColumn<QString>("toast");
        const QString trimFirst = QStringLiteral("视频不能超过 30 秒，先剪一下");
        QTest::newRow("30,000 ms taken as it is") << "exact30" << 0 << false << 30 << QString();
        QTest::newRow("30,001 ms trimmed to 30 s") << "over30" << 30 << true << 30 << trimFirst;
        QTest::newRow("30,001 ms, trim page left") << "over30" << 0 << true << 0 << trimFirst;
        QTest::newRow("a clip still over 30 s") << "over30" << 31 << true << 0 << QStringLiteral("视频不能超过 30 秒");
        QTest::newRow("a file that does not play") << "broken" << 0 << false << 0 << QStringLiteral("这个视频打不开");
    }
    void videoLength() {
        QFETCH(QString, clip);
        QFETCH(int, trimmedTo);
        QFETCH(bool, trimAsked);
        QFETCH(int, seconds);
        const QString path = clip == u"exact30" ? exact30_ : clip == u"over30" ? over30_ : broken_;
        FakeHost host;
        const QByteArray frame = composeFrameAnswer(host, Qt::darkCyan);
        TrimStandIn trim;
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* page = new MomentComposePage(alice.get(), {composeVideoFile(path)});
        MomentsNav shown(page);
        if (trimAsked) {
            QVERIFY(trim.shown(shown));
            QCOMPARE(trim.asked.size(), 1);
            QCOMPARE(trim.asked[0].path, path);
            QCOMPARE(trim.asked[0].quality, QStringLiteral("original"));
            QCOMPARE(trim.asked[0].size, QFileInfo(path).size());
            QCOMPARE(trim.asked[0].maxMs, 30000);
            QVERIFY(page->busy());
            // The clip the trim page made (the 30 s file stands in for whatever length it says).
            const PickedFile made = composeVideoFile(exact30_);
            const Value answer = trimmedTo > 0 ? clipValue(TrimmedClip{made.bytes, QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"),
                                                                       trimmedTo, exact30_, false, QStringLiteral("original")})
                                               : Value();
            closeRoute(trim.page, answer);
        }
        QVERIFY(waitUntil([&] { return !page->busy(); }, 30000));
        QCOMPARE(trim.asked.isEmpty(), !trimAsked);
        QCOMPARE(page->video().has_value(), seconds > 0);
        QFETCH(QString, toast);
        QCOMPARE(centerToastText(), toast);
        if (seconds == 0) {
            QVERIFY(page->grid()->hasAddTile());
            QCOMPARE(host.count("videoFrame"), 0);
            return;
        }
        QCOMPARE(page->videoSeconds(), qint64(seconds));
        QCOMPARE(page->video()->seconds, qint64(seconds));
        QVERIFY(!page->grid()->hasAddTile());
        if (trimAsked) QCOMPARE(page->video()->name, QStringLiteral("clip.mp4"));
        else QCOMPARE(page->video()->path, path);
        QVERIFY(waitUntil([&] { return page->cover() == frame; }));
        QCOMPARE(host.calls.last().arguments["bytes"].toBytes(), page->video()->bytes);
    }

    // A step of adding that throws (here the trim page cannot be made) ends busy: "发表" and the
    // add tile work again.
    void throwingStepEndsBusy() {
        FakeHost host;
        composeFrameAnswer(host, Qt::darkCyan);
        QzRoutes::set(routes::kVideoTrim, [](const std::any&) -> QWidget* { throw std::runtime_error("no trim page"); });
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* page = new MomentComposePage(alice.get(), {composeVideoFile(over30_)});
        MomentsNav shown(page);
        QVERIFY(page->busy());
        QVERIFY(waitUntil([&] { return !page->busy(); }));
        QVERIFY(!page->_hasMedia());
        page->field()->setPlainText(QStringLiteral("文字"));
        QVERIFY(page->_canSend());
    }

    // The cover frame is waited for at most 10 s on the program's clock: a frame in time becomes
    // the cover; one later than that, a failed grab, or a host that never answers leaves the
    // placeholder, and the wait ends at 10 s.
    void coverFrameWait_data() {
        QTest::addColumn<int>("answerAfterMs");   // -1: the host never answers
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("cover");
        QTest::newRow("in time") << 9999 << false << true;
        QTest::newRow("after the wait") << 10001 << false << false;
        QTest::newRow("the grab fails") << 0 << true << false;
        QTest::newRow("never answered") << -1 << false << false;
    }
    void coverFrameWait() {
        QFETCH(int, answerAfterMs);
        QFETCH(bool, fails);
        QFETCH(bool, cover);
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        FakeHost host;
        FakeClock clock;
        const QByteArray frame = momentsPicture(Qt::darkRed, "JPEG", {64, 36});
        // The host answers each grab that long after the start (both grabs below are asked then).
        const qint64 start = clock.now();
        QList<MethodResult> unanswered;
        host.answers["videoFrame"] = [&](const MethodCall&, const MethodResult& r) {
            if (answerAfterMs < 0) {
                unanswered << r;
                return;
            }
            clock.advance(std::max<qint64>(0, start + answerAfterMs - clock.now()));
            if (fails) r.error(QStringLiteral("frame"), QStringLiteral("no frame"));
            else r.success(Value::map({{"bytes", frame}, {"width", 64}, {"height", 36}}));
        };
        MomentComposePage page(alice.get(), {});
        const PickedFile video{QStringLiteral("v.mp4"), QStringLiteral("video/mp4"), QByteArray("video bytes"), 12, {}, 11};
        QZ_AWAIT(page._add({video}));
        QVERIFY(page.video().has_value());
        // Without an answer only the clock ends the wait.
        if (answerAfterMs < 0) QTimer::singleShot(0, &page, [&] { clock.advance(MomentComposePage::kCoverWaitMs); });
        // The grab _add started, then one more awaited here: both have ended when it returns.
        QZ_AWAIT(page._grabCover(*page.video()));
        QCOMPARE(host.count("videoFrame"), 2);
        QCOMPARE(page.cover() == frame, cover);
        QCOMPARE(page.cover().isEmpty(), !cover);
        // Whatever the wait left behind firing later, and its deferred deletions: once it took its
        // own settle object with it when deleted, a crash some seconds after a video was picked.
        clock.advance(MomentComposePage::kCoverWaitMs + 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(page.cover() == frame, cover);
    }

    // A 45 s video: the toast, the trim page, a 30 s clip with its cover frame; posted, bob's
    // feed shows it with "0:30".
    void longVideoTrimmedAndPosted() {
        FakeHost host;
        const QByteArray frame = composeFrameAnswer(host, Qt::darkGreen);
        TrimStandIn trim;
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        QStringList uploaded;
        alice->setMediaForTesting(momentsStoredMedia(w, &uploaded, qMakePair(frame, QSize(64, 36))));
        auto* page = new MomentComposePage(alice.get(), {composeVideoFile(long45_)});
        MomentsNav shown(page);
        QVERIFY(trim.shown(shown));
        QCOMPARE(centerToastText(), QStringLiteral("视频不能超过 30 秒，先剪一下"));
        QCOMPARE(trim.asked[0].maxMs, MomentComposePage::kMaxVideoMs);
        const PickedFile made = composeVideoFile(exact30_);
        closeRoute(trim.page, clipValue(TrimmedClip{made.bytes, QStringLiteral("video/mp4"), QStringLiteral("clip.mp4"), 30, exact30_,
                                                    false, QStringLiteral("original")}));
        QVERIFY(waitUntil([&] { return !page->busy() && shown.nav.top() == page; }));
        QCOMPARE(page->videoSeconds(), qint64(30));
        QVERIFY(waitUntil([&] { return page->cover() == frame; }));
        QVERIFY(page->publishButton()->isEnabled());
        momentsType(page->field(), QStringLiteral("山顶"));
        QTest::mouseClick(page->publishButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return shown.nav.top() == shown.base; }));
        QCOMPARE(alice->pending().size(), 1);
        QVERIFY(waitUntil([&] { return alice->pending().isEmpty(); }, 20000));
        QCOMPARE(uploaded, (QStringList{QStringLiteral("clip.mp4"), QStringLiteral("cover.jpg")}));

        MomentsTestHub bob(w, dev::demo::kBob);
        auto* feed = new MomentsPage(bob.get(), {});
        MomentsNav bobShown(feed);
        QVERIFY(waitUntil([&] { return !feed->list()->loading() && !feed->list()->posts().isEmpty(); }));
        const Moment& post = feed->list()->posts().first();
        QCOMPARE(post.text, QStringLiteral("山顶"));
        QVERIFY(post.video.has_value());
        QVERIFY(post.images.isEmpty());
        QVERIFY(!post.video->cover.isEmpty());
        QCOMPARE(momentDurationLabel(post.video->seconds), QStringLiteral("0:30"));
        QVERIFY(feed->view()->card(0) != nullptr);
    }

    // The emoji panel is the one the shell installs: a pick goes in at the selection, replacing
    // it; the field holds 2,000 grapheme clusters, so a pick past them is refused, and one
    // emoji of several code points counts as one.
    void emojiPanelWithinTheLimit() {
        momentEmojiMaker() = [](std::function<void(const QString&)> onPick, QWidget* parent) -> QWidget* {
            return new EmojiPanel(std::move(onPick), parent);
        };
        MomentsWorld w;
        MomentsTestHub alice(w, dev::demo::kAlice);
        auto* page = new MomentComposePage(alice.get(), {});
        MomentsNav shown(page);
        QVERIFY(page->emojiButton()->isVisible());
        QCOMPARE(page->emojiButton()->toolTip(), QStringLiteral("表情"));
        QTest::mouseClick(page->emojiButton(), Qt::LeftButton);
        QVERIFY(page->emojiOpen());
        QCOMPARE(page->emojiButton()->toolTip(), QStringLiteral("键盘"));
        auto* panel = page->findChild<EmojiPanel*>();
        QVERIFY(panel && panel->isVisible());
        QCOMPARE(panel->height(), 280);
        QTest::mouseClick(panel, Qt::LeftButton, {}, panel->tabRect(1).center());
        QVERIFY(waitUntil([&] { return panel->currentTab() == 1; }));
        const QString glyph = panel->glyphs(1).first();
        auto pickFirst = [&] { QTest::mouseClick(panel, Qt::LeftButton, {}, panel->cellRect(0).center()); };

        page->field()->setPlainText(QStringLiteral("早上好"));
        QTextCursor c = page->field()->textCursor();
        c.setPosition(1);
        c.setPosition(2, QTextCursor::KeepAnchor);   // "上" selected
        page->field()->setTextCursor(c);
        pickFirst();
        QCOMPARE(page->field()->toPlainText(), QStringLiteral("早") + glyph + QStringLiteral("好"));
        QVERIFY(page->publishButton()->isEnabled());

        page->field()->setPlainText(QString(MomentComposePage::kMaxText - 1, u'字'));
        page->field()->moveCursor(QTextCursor::End);
        pickFirst();
        QCOMPARE(momentGraphemeCount(page->field()->toPlainText()), MomentComposePage::kMaxText);
        QVERIFY(page->field()->toPlainText().endsWith(glyph));
        QVERIFY(page->counter()->isVisible());
        QCOMPARE(page->counter()->text(), QStringLiteral("2000/2000"));
        pickFirst();
        QCOMPARE(momentGraphemeCount(page->field()->toPlainText()), MomentComposePage::kMaxText);
        QVERIFY(page->field()->toPlainText().endsWith(QString(u'字') + glyph));
        // A family of four code points is one cluster: it fits where one more character does.
        const QString family = QStringLiteral("👨‍👩‍👧");
        page->field()->setPlainText(QString(MomentComposePage::kMaxText - 1, u'字'));
        page->field()->moveCursor(QTextCursor::End);
        panel->pick(family);
        QVERIFY(page->field()->toPlainText().endsWith(family));
        QCOMPARE(momentGraphemeCount(page->field()->toPlainText()), MomentComposePage::kMaxText);

        // A tap on the text closes the panel.
        QTest::mouseClick(page->field()->viewport(), Qt::LeftButton);
        QVERIFY(!page->emojiOpen());
        QCOMPARE(page->emojiButton()->toolTip(), QStringLiteral("表情"));
    }
};

QZ_TEST(MomentComposeMediaTest)
#include "moment_compose_media_test.moc"
