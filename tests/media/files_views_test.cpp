// Files as shown: names cut in the middle, direction controls neutralised, the row's state line,
// and the file page, downloads page and downloads button following real transfers from the
// loopback backend's object store (a slow body, a failing one, a file already kept).

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "../bridge/bridge_fixture.h"
#include "../bridge/media_fixture.h"
#include "base/kx_palette.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "bridge/download_center.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "media/files.h"
#include "qz_test.h"

using namespace qz;
using namespace qz::test;

namespace {

// Builds download items by hand and follows real ones to check how files are shown: shortened
// names, names without direction controls, row lines, the file page, the downloads page and its
// header button. Hand-made items feed only the row line; the page tests put bytes in an object
// backend, choose how it serves them, start a download and watch the item that DownloadCenter
// shares with the pages. That centre is one instance for the process, so each page test begins
// with a MediaSandbox. Serving options belong to the backend as a whole and are set before the
// download they are meant for.
DownloadItemRef itemOf(DownloadState state, qint64 received, qint64 total, bool listed = true) {
    auto it = std::make_shared<DownloadItem>();
    it->state = state;
    it->received = received;
    it->total = total;
    it->listed = listed;
    it->name = QStringLiteral("a.pdf");
    return it;
}

// Presses at a point in the widget's own coordinates. The buttons and rows of these pages are
// addressed by rectangles the page reports, not as child widgets.
void click(QWidget* w, QPoint at) {
    QTest::mouseClick(w, Qt::LeftButton, {}, at);
}

// Finds a dialog in the widget's window that is visible and not on its way out, or null. Skipping
// closing ones matters where a test confirms twice: the first dialog could otherwise be taken for
// the second. Callers poll it, because the dialog needn't be up right after the click.
KxDialog* shownConfirm(QWidget* w) {
    KxDialog* found = nullptr;
    for (KxDialog* d : w->window()->findChildren<KxDialog*>())
        if (d->isVisible() && !d->closing()) found = d;
    return found;
}

// Sizes are shown in steps of 1024, so 40 * kMB reads "40.0 MB".
constexpr qint64 kMB = 1048576;

} // namespace

class FilesViewsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() {
        qzLangResetForTests();
        qzApplyLang(QzLang::zh);
    }
    void cleanup() { qzLangResetForTests(); }

    // Long names keep a short extension and show both ends; a long extension is cut like the
    // rest; a direction control cannot make the extension read as another.
    void middleEllipsis_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<qreal>("width");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<bool>("cut");
        QTest::newRow("fits") << "a.pdf" << 300.0 << ".pdf" << false;
        // The extension stays whole behind the ellipsis, so the reader still sees what kind of
        // file it is.
        QTest::newRow("long pdf") << "quarterly-report-final-version-with-appendix.pdf" << 160.0 << ".pdf" << true;
        // "snapshot" has 8 letters, one over the limit for a kept extension, so only the tail of
        // the name is promised, here its last letter.
        QTest::newRow("extension over 7") << "backup-of-the-whole-home-folder.snapshot" << 90.0 << "t" << true;
        // 30 pixels leave no room for any of the stem. The result is the ellipsis and the
        // extension, even if that is wider than asked.
        QTest::newRow("nothing of the stem fits") << "quarterly-report.pdf" << 30.0 << "….pdf" << true;
    }
    void middleEllipsis() {
        QFETCH(QString, name);
        QFETCH(qreal, width);
        QFETCH(QString, ending);
        QFETCH(bool, cut);
        const QFont f = Kx::font(15, 500);
        const QString shown = qz::middleEllipsis(name, f, width);
        QCOMPARE(shown.contains(QChar(0x2026)), cut);
        QVERIFY2(shown.endsWith(ending), qPrintable(shown));
        // The row without a stem is left out: it has no leading letters to compare and may exceed
        // the width. The other cut names must keep their first two letters and fit.
        if (cut && ending != u"….pdf") {
            QVERIFY(shown.startsWith(name.left(2)));
            QVERIFY(QFontMetricsF(f).horizontalAdvance(shown) <= width);
        }
        if (name.endsWith(u".snapshot")) QVERIFY(!shown.endsWith(u".snapshot"));
        // Cut once: asking again lays nothing out.
        const int layouts = middleEllipsisLayouts();
        // The same name, font and width must come from what was remembered; the count of layouts,
        // read before this call, may not rise.
        QCOMPARE(qz::middleEllipsis(name, f, width), shown);
        QCOMPARE(middleEllipsisLayouts(), layouts);
    }

    void directionControlsNeutralised() {
        // U+202E turns the text after it right to left, so this name would be displayed as
        // "photoexe.jpg" although it ends in ".exe". With the control removed it reads
        // "photogpj.exe".
        const QString sent = QStringLiteral("photo") + QChar(0x202E) + QStringLiteral("gpj.exe");
        const QString shown = shownFileName(sent);
        QCOMPARE(shown, QStringLiteral("photogpj.exe"));
        QCOMPARE(fileExtension(shown), QStringLiteral("exe"));
        // The row line is given the name as sent and must strip the control itself; otherwise the
        // type shown could differ from the name beside it.
        QCOMPARE(fileRowLine(sent, 2048, nullptr).text, QStringLiteral("2.0 KB · EXE"));
        // The isolates U+2066 and U+2069 and the right-to-left mark U+200F are removed as well,
        // and the letters keep their order.
        QCOMPARE(shownFileName(QStringLiteral("a\u2066b\u2069\u200F.txt")), QStringLiteral("ab.txt"));
    }

    void rowLine_data() {
        QTest::addColumn<int>("state");   // -1 none
        QTest::addColumn<qint64>("received");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("listed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accent");
        QTest::newRow("not listed") << -1 << qint64(0) << qint64(0) << true << "40.0 MB · PDF" << false;
        QTest::newRow("running") << int(DownloadState::running) << 12 * kMB << 40 * kMB << true << "12.0 MB / 40.0 MB" << true;
        // A total of 0 means the length is unknown, so the line can say only how much has come,
        // with no second figure.
        QTest::newRow("running, no total") << int(DownloadState::running) << 3 * kMB << qint64(0) << true << "正在下载 3.0 MB" << true;
        QTest::newRow("downloaded") << int(DownloadState::done) << 40 * kMB << 40 * kMB << true << "已下载 · 40.0 MB" << false;
        // A finished item that isn't in the list looks like a file never downloaded: size and
        // type, without the word for downloaded.
        QTest::newRow("kept, not listed") << int(DownloadState::done) << 40 * kMB << 40 * kMB << false << "40.0 MB · PDF" << false;
        // A failure isn't told in the row line, which falls back to size and type. The file page
        // and the downloads page report it.
        QTest::newRow("failed") << int(DownloadState::failed) << qint64(0) << 40 * kMB << true << "40.0 MB · PDF" << false;
    }
    void rowLine() {
        QFETCH(int, state);
        QFETCH(qint64, received);
        QFETCH(qint64, total);
        QFETCH(bool, listed);
        QFETCH(QString, text);
        QFETCH(bool, accent);
        // State -1 stands for no item at all, passed as null; the row line must accept that, since
        // a file nobody has downloaded has none.
        const DownloadItemRef it = state < 0 ? nullptr : itemOf(DownloadState(state), received, total, listed);
        const FileRowLine line = fileRowLine(QStringLiteral("report.pdf"), 40 * kMB, it);
        QCOMPARE(line.text, text);
        QCOMPARE(line.accent, accent);
    }

    // A slow body: progress in the page's button and the list; a body without a length: the
    // moving form; a failure: "重新下载" restarts it.
    void filePageFollowsItsDownload() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        const QString url = backend.put(QStringLiteral("big.pdf"), QByteArray(40 * kMB, 'p'), QStringLiteral("application/pdf"));
        // The body stops after 12 of 40 MB, which holds the download in its running state for as
        // long as the checks need.
        backend.server.setObjectServing({.stallAfter = 12 * kMB});
        QWidget window;
        window.resize(420, 760);
        auto* page = new FilePage(FilePage::Args{url, QStringLiteral("big.pdf"), 40 * kMB, QStringLiteral("Alice"), QStringLiteral("12:30"), {}}, {}, &window);
        page->resize(window.size());
        window.show();
        QCOMPARE(page->actionLabel(), QStringLiteral("下载文件"));
        click(page, page->actionRect().center());
        QCOMPARE(centerToastText(), QStringLiteral("已加入下载列表"));
        // The item is looked up by its address and is the very object the page reads, so the test
        // can watch it and set it.
        const DownloadItemRef item = DownloadCenter::instance().find(url);
        QVERIFY(item);
        // Reports are paced: the stalled body's last one may lie a little before the stall.
        QVERIFY(waitUntil([&] { return item->received > 0; }));
        QTest::qWait(300);
        // After the pause no more than the 12 MB sent before the stall may have been counted.
        QVERIFY(item->received <= 12 * kMB);
        // Sets the count to the exact stall point, because the last paced report may be lower. 12
        // of 40 MB then gives precisely 30 %.
        item->received = 12 * kMB;
        QCOMPARE(page->actionLabel(), QStringLiteral("下载中 30%"));
        QCOMPARE(fileRowLine(QStringLiteral("big.pdf"), 40 * kMB, item).text, QStringLiteral("12.0 MB / 40.0 MB"));
        // While it runs the button does nothing.
        click(page, page->actionRect().center());
        // The second click must not begin a transfer: the count stays at the one from the first
        // click.
        QCOMPARE(DownloadCenter::instance().transfersBegun(), 1);

        // Without a length: the word alone, and the list says what has come.
        backend.server.setObjectServing({.noLength = true, .stallAfter = 3 * kMB});
        const QString url2 = backend.put(QStringLiteral("stream.bin"), QByteArray(8 * kMB, 's'), QStringLiteral("application/zip"));
        // The size is given as 0 and the server sends no length, so nothing on either side
        // supplies a total to work a percentage from.
        auto* page2 = new FilePage(FilePage::Args{url2, QStringLiteral("stream.bin"), 0, {}, {}, {}}, {}, &window);
        page2->resize(window.size());
        // Calls the action directly; a child made after its window was shown stays hidden until it
        // is shown itself.
        page2->tapAction();
        const DownloadItemRef item2 = DownloadCenter::instance().find(url2);
        QVERIFY(waitUntil([&] { return item2->received > 0; }));
        QTest::qWait(300);
        item2->received = 3 * kMB;
        // No percentage without a total: the label is the bare word, while the list line below
        // still shows the 3 MB received.
        QCOMPARE(page2->actionLabel(), QStringLiteral("下载中"));
        QCOMPARE(fileRowLine(QStringLiteral("stream.bin"), 0, item2).text, QStringLiteral("正在下载 3.0 MB"));

        // A failure, then the page's button starts it again.
        backend.server.setObjectServing({.off = true});
        const QString url3 = backend.put(QStringLiteral("gone.pdf"), QByteArray(1000, 'g'), QStringLiteral("application/pdf"));
        auto* page3 = new FilePage(FilePage::Args{url3, QStringLiteral("gone.pdf"), 1000, {}, {}, {}}, {}, &window);
        page3->resize(window.size());
        page3->tapAction();
        const DownloadItemRef item3 = DownloadCenter::instance().find(url3);
        QVERIFY(waitUntil([&] { return item3->state == DownloadState::failed; }));
        QCOMPARE(page3->actionLabel(), QStringLiteral("重新下载"));
        // Default serving again, set before the retry so that the same address now answers.
        backend.server.setObjectServing({});
        click(page3, page3->actionRect().center());
        // The retry reuses the item: item3, fetched before the failure, is the object that must
        // reach done. Views holding it follow the second attempt without looking it up again.
        QVERIFY(waitUntil([&] { return item3->state == DownloadState::done; }));
        QCOMPARE(page3->actionLabel(), QStringLiteral("打开文件"));
        // The button's icon says open now, not download.
        const QImage drawn = page3->grab(page3->actionIconRect()).toImage().convertToFormat(QImage::Format_ARGB32);
        // Paints a glyph in white on the accent colour at the size of the grabbed icon and sums
        // the grey differences pixel by pixel. Only the order of two such sums is used, so
        // antialiasing needs no fixed threshold.
        const auto farFrom = [&](KxGlyph glyph) {
            QImage ref(drawn.size(), QImage::Format_ARGB32);
            ref.fill(Kx::accent());
            QPainter p(&ref);
            p.setRenderHint(QPainter::Antialiasing);
            kxPaintGlyph(p, glyph, QRectF(QPointF(0, 0), QSizeF(drawn.size()) / drawn.devicePixelRatio()), Qt::white);
            p.end();
            qint64 d = 0;
            for (int y = 0; y < drawn.height(); ++y)
                for (int x = 0; x < drawn.width(); ++x) d += std::abs(qGray(drawn.pixel(x, y)) - qGray(ref.pixel(x, y)));
            return d;
        };
        QVERIFY(farFrom(KxGlyph::Open) < farFrom(KxGlyph::Download));
    }

    // A file already kept on this machine (sent from here) is not downloaded again and never
    // enters the list: the page opens it as a downloaded one, and says why when it cannot.
    void keptFileStaysOffTheList() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        FakeHost host;
        host.answer("openWith", Value());
        const QString url = backend.put(QStringLiteral("kept.pdf"), QByteArray(500, 'k'), QStringLiteral("application/pdf"));
        // Stores the bytes under the address without fetching them, as for a file sent from this
        // machine, and waits until they are kept.
        QZ_AWAIT(DownloadCenter::instance().keepLocal(url, QByteArray(500, 'k'), QStringLiteral("kept.pdf"), {}, 500));
        const std::optional<QString> kept = DownloadCenter::instance().cachedPath(url);
        QVERIFY(kept);
        QWidget window;
        window.resize(420, 700);
        auto* page = new FilePage(FilePage::Args{url, QStringLiteral("kept.pdf"), 500, {}, {}, {}}, {}, &window);
        page->resize(window.size());
        window.show();
        // The page finds the kept file through its address, so it offers to open it from the start
        // and never shows the download label.
        QCOMPARE(page->actionLabel(), QStringLiteral("打开文件"));
        click(page, page->actionRect().center());
        QVERIFY(host.waitCalls(1));
        QCOMPARE(host.calls[0].method, QStringLiteral("openWith"));
        // The host must be handed the path of the kept copy, not the address the file was sent
        // under.
        QCOMPARE(host.calls[0].arguments["path"].toString(), *kept);
        // From here the host refuses to open files. Its message has to reach the user as it is, so
        // the toast is compared with the same text.
        host.fail("openWith", "open", "没有可以打开这个文件的应用");
        click(page, page->actionRect().center());
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("没有可以打开这个文件的应用"); }));
        QVERIFY(DownloadCenter::instance().visible().isEmpty());
        // Checked after both openings: neither the successful one nor the refused one may begin a
        // transfer or add a row.
        QCOMPARE(DownloadCenter::instance().transfersBegun(), 0);
        // The list link is the page's way to the downloads page.
        bool listed = false;
        page->setOnList([&] { listed = true; });
        click(page, page->listRect().center());
        QVERIFY(listed);
    }

    // The downloads page: rows, statuses, the two clears behind their confirmations, and the
    // header's button that disappears with nothing listed.
    void downloadsPageAndButton() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        QWidget window;
        window.resize(420, 760);
        int pressed = 0;
        auto* button = new DownloadsButton([&] { ++pressed; }, &window);
        // With nothing listed the header has no use for the button. A failed download is enough to
        // bring it back, as the check after the failure shows.
        QVERIFY(!button->wanted());
        backend.server.setObjectServing({.off = true});
        const QString bad = backend.put(QStringLiteral("bad.pdf"), QByteArray(100, 'b'), QStringLiteral("application/pdf"));
        const DownloadItemRef failed = DownloadCenter::instance().start(bad, QStringLiteral("bad.pdf"), 100);
        QVERIFY(waitUntil([&] { return failed->state == DownloadState::failed; }));
        QVERIFY(button->wanted());
        click(button, QPoint(13, 13));
        QCOMPARE(pressed, 1);

        auto* page = new DownloadsPage(&window);
        page->resize(window.size());
        window.show();
        DownloadsList* list = page->list();
        // The rows are hit by their rectangles, so the list must be visible and laid out before
        // anything in it is clicked.
        QVERIFY(waitUntil([&] { return list->isVisible() && list->height() > 0; }));
        QCOMPARE(list->statusOf(0), QStringLiteral("下载失败"));
        // Only a failed download listed: the clear is offered and removes it.
        QVERIFY(page->filesEnabled());
        QCOMPARE(page->filesSubtitle(), QStringLiteral("从手机删掉曾经下载的文件"));
        click(list, list->filesRow().center());
        KxDialog* d = nullptr;
        // The assignment inside the condition keeps the dialog once it appears; its last button
        // confirms.
        QVERIFY(waitUntil([&] { return (d = shownConfirm(list)) != nullptr; }));
        QTest::mouseClick(d->buttons().last(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return DownloadCenter::instance().visible().isEmpty(); }));
        QCOMPARE(centerToastText(), QStringLiteral("已清理下载的文件"));
        // Emptying the list must reach both views: the button is no longer wanted and the page's
        // subtitle changes.
        QVERIFY(!button->wanted());
        QCOMPARE(page->filesSubtitle(), QStringLiteral("还没有已完成的下载"));

        // A finished download: its path in the status, removed by its trailing button.
        backend.server.setObjectServing({});
        const QString good = backend.put(QStringLiteral("good.pdf"), QByteArray(2048, 'g'), QStringLiteral("application/pdf"));
        const DownloadItemRef done = DownloadCenter::instance().start(good, QStringLiteral("good.pdf"), 2048);
        QVERIFY(waitUntil([&] { return done->state == DownloadState::done; }));
        QCOMPARE(list->statusOf(0), QStringLiteral("2.0 KB · ") + done->path);
        // Copied before the removal, so the check on the disk doesn't depend on what becomes of
        // the item's path.
        const QString path = done->path;
        // The trailing button removes a single row at once; unlike the two clears, it asks for no
        // confirmation.
        click(list, list->trailingOf(0).center());
        QVERIFY(waitUntil([&] { return DownloadCenter::instance().visible().isEmpty(); }));
        // Removing the row has to delete the file too, or it would stay on the disk with nothing
        // left to reach it by.
        QVERIFY(!QFileInfo::exists(path));

        // The cache: measured when the page opens, cleared behind its confirmation.
        QZ_AWAIT(DownloadCenter::instance().keepLocal(good, QByteArray(4096, 'c'), QStringLiteral("c.pdf"), {}, 4096));
        // The page measured the cache when it opened, before this file was kept, so it has to
        // measure again for the clear to be offered.
        QZ_AWAIT(page->refreshCache());
        QVERIFY(page->cacheEnabled());
        // Only the beginning is compared; the size that follows depends on what the cache holds.
        QVERIFY(page->cacheSubtitle().startsWith(QStringLiteral("图片和视频缓存 ")));
        click(list, list->cacheRow().center());
        QVERIFY(waitUntil([&] { return (d = shownConfirm(list)) != nullptr; }));
        QTest::mouseClick(d->buttons().last(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("缓存已清理"); }));
        QCOMPARE(page->cacheSubtitle(), QStringLiteral("没有可清理的缓存"));
    }

    // A file that cannot be deleted: the clear and the row's remove say so, and its row stays
    // while the others go.
    void failedDeletesAreSaid() {
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        QList<DownloadItemRef> done;
        for (const QString& name : {QStringLiteral("held.pdf"), QStringLiteral("free.pdf")}) {
            const QString url = backend.put(name, QByteArray(2048, 'd'), QStringLiteral("application/pdf"));
            // Both downloads are started in order, so done[0] is the file to be held and done[1]
            // the one that can go.
            done << DownloadCenter::instance().start(url, name, 2048);
        }
        QVERIFY(waitUntil([&] { return done[0]->state == DownloadState::done && done[1]->state == DownloadState::done; }));
        const QString held = done[0]->path;
        // Made once the download is finished, since the path is known only then. As a later local
        // than the sandbox it is destroyed first, which releases the file before the sandbox ends.
        UndeletableFile pin(held);
        // Where the system offers no way to hold the file, the test is skipped; every deletion
        // would succeed and there would be nothing to check.
        if (!pin.ok()) QSKIP("no way to hold a file undeletable here");
        QWidget window;
        window.resize(420, 760);
        auto* page = new DownloadsPage(&window);
        page->resize(window.size());
        window.show();
        DownloadsList* list = page->list();
        QVERIFY(waitUntil([&] { return list->isVisible() && list->height() > 0; }));
        click(list, list->filesRow().center());
        KxDialog* d = nullptr;
        QVERIFY(waitUntil([&] { return (d = shownConfirm(list)) != nullptr; }));
        QTest::mouseClick(d->buttons().last(), Qt::LeftButton);
        // Waits for any toast, not for the expected one, so that a wrong message shows up in the
        // comparison and not as a timeout.
        QVERIFY(waitUntil([&] { return !centerToastText().isEmpty(); }));
        QCOMPARE(centerToastText(), QStringLiteral("有的文件没能删除，还留在列表里"));
        // Each file is dealt with by itself: the held one keeps its row and doesn't stop the other
        // from being deleted.
        QCOMPARE(DownloadCenter::instance().visible(), QList<DownloadItemRef>{done[0]});
        QCOMPARE(list->statusOf(0), QStringLiteral("2.0 KB · ") + held);
        QVERIFY(QFileInfo::exists(held));
        // A file is still listed, so the clear stays available for another try.
        QVERIFY(page->filesEnabled());
        // Its own remove button says the same of the one file.
        click(list, list->trailingOf(0).center());
        QVERIFY(waitUntil([&] { return centerToastText() == QStringLiteral("这个文件没能删除"); }));
        QCOMPARE(DownloadCenter::instance().visible(), QList<DownloadItemRef>{done[0]});
    }

    // Pictures of the file page and the downloads page with a running, a failed and a finished
    // download, in both brightnesses and languages, wide and narrow (KX_GRAB_DIR keeps them).
    void screenshots_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("lang");
        QTest::newRow("wide-light-zh") << QSize(1100, 760) << false << int(QzLang::zh);
        QTest::newRow("wide-dark-en") << QSize(1100, 760) << true << int(QzLang::en);
        QTest::newRow("narrow-dark-zh") << QSize(420, 760) << true << int(QzLang::zh);
        QTest::newRow("narrow-light-en") << QSize(420, 760) << false << int(QzLang::en);
    }
    void screenshots() {
        QFETCH(QSize, size);
        QFETCH(bool, dark);
        QFETCH(int, lang);
        qzApplyLang(QzLang(lang));
        MediaSandbox sandbox;
        ObjectBackend backend;
        QVERIFY(backend.ok());
        const QString done = backend.put(QStringLiteral("done.pdf"), QByteArray(5000, 'd'), QStringLiteral("application/pdf"));
        // The name given to the download is the one listed; the name the object was stored under
        // serves only for its address.
        DownloadItemRef finished = DownloadCenter::instance().start(done, QStringLiteral("季度报告-final.pdf"), 5000);
        QVERIFY(waitUntil([&] { return finished->state == DownloadState::done; }));
        // The three downloads are made one after another, each waited for before the serving
        // changes. Switching earlier would change the outcome of one still under way.
        backend.server.setObjectServing({.off = true});
        const QString bad = backend.put(QStringLiteral("bad.zip"), QByteArray(100, 'b'), QStringLiteral("application/zip"));
        DownloadItemRef failed = DownloadCenter::instance().start(bad, QStringLiteral("photos-backup.zip"), 100);
        QVERIFY(waitUntil([&] { return failed->state == DownloadState::failed; }));
        // Stops at 4 of 10 MB, so this one is still running when both pages are drawn.
        backend.server.setObjectServing({.stallAfter = 4 * kMB});
        const QString slow = backend.put(QStringLiteral("slow.mp4"), QByteArray(10 * kMB, 's'), QStringLiteral("video/mp4"));
        DownloadItemRef running = DownloadCenter::instance().start(slow, QStringLiteral("trip.mp4"), 10 * kMB);
        QVERIFY(waitUntil([&] { return running->received > 0; }));
        QWidget window;
        // The brightness is set on the window alone and not in the theme; the page inside must
        // pick it up from there, which the check on darkOf confirms.
        window.setProperty(Kx::kDarkProperty, dark);
        window.resize(size);
        auto* list = new DownloadsPage(&window);
        list->resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(Kx::darkOf(list) == dark);
        // The row's tag is part of the file name, so the four variants don't overwrite each other.
        saveGrab(&window, QStringLiteral("downloads-page-") + QString::fromLatin1(QTest::currentDataTag()));
        // Removed before the file page is built, so that the second picture shows that page alone
        // in the same window.
        delete list;
        auto* page = new FilePage(FilePage::Args{slow, QStringLiteral("trip.mp4"), 10 * kMB, QStringLiteral("Alice"), QStringLiteral("12:30"),
                                                 QStringLiteral("山顶的日出")},
                                  {}, &window);
        page->resize(size);
        // The window is already on screen, so a child added now has to be shown explicitly or the
        // grab would miss it.
        page->show();
        saveGrab(&window, QStringLiteral("file-page-") + QString::fromLatin1(QTest::currentDataTag()));
        // The page is opened on the address already downloading and must show that transfer: a
        // percentage where the total is known, otherwise the bare word in the row's language.
        QVERIFY(page->actionLabel().contains(u'%') || page->actionLabel() == L(QStringLiteral("下载中")));
        qzApplyLang(QzLang::zh);
    }
};

QZ_TEST(FilesViewsTest)
#include "files_views_test.moc"
