// The media composer's screens with real clicks and keys: the card's box heights and width, the
// pager's fraction, the header's tools, the chips' estimates, Enter, the emoji grid, previews
// from files, the controls while sending; pictures of both layouts in two languages.

#include <QApplication>
#include <QInputMethodEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include <QCoro/QCoroSignal>

#include "base/l10n.h"
#include "base/picked_file.h"
#include "media/media_composer.h"
#include "media/media_composer_parts.h"
#include "kit/kx_style.h"
#include "bridge/net_image_io.h"
#include "media/video_size.h"
#include "picture_bombs.h"
#include "picture_fixture.h"

using namespace qz;
using namespace qz::test;

namespace {

PickedFile composerPicture(QSize size = {400, 300}, QColor color = QColor(90, 160, 220)) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(color);
    return PickedFile{.name = QStringLiteral("beach.png"), .type = QStringLiteral("image/png"), .bytes = encoded(img)};
}
PickedFile composerVideo(const QString& path = QStringLiteral("/nowhere/walk.mp4")) {
    return PickedFile{.name = QStringLiteral("walk.mp4"), .type = QStringLiteral("video/mp4"), .seconds = 10, .path = path, .size = 9000000};
}
PickedFile composerFile(qint64 size = 2621440) {
    return PickedFile{.name = QStringLiteral("quarterly report with a long name for two lines.pdf"), .type = QStringLiteral("application/pdf"),
                      .size = size};
}

class ComposerHold : public QObject {
    Q_OBJECT
Q_SIGNALS:
    void released();
};

// A window with a composer over it, and the send calls it made (held until released when hold).
struct ComposerWindow {
    QWidget window;
    QList<QString> captions;
    std::optional<QString> answer;
    ComposerHold* hold = nullptr;
    QPointer<MediaComposer> composer;

    ComposerWindow(QList<PickedFile> files, bool compact = true, QSize size = {1100, 760}) {
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        composer = MediaComposer::open(&window, std::move(files), compact, [this](QString caption, QList<PickedFile>) -> QCoro::Task<std::optional<QString>> {
            captions << caption;
            if (hold) co_await qCoro(hold, &ComposerHold::released);
            std::optional<QString> out = answer;
            co_return out;
        });
    }
    ~ComposerWindow() { delete composer; }
    void settle() { QVERIFY(waitUntil([&] { return composer->shown() >= 1.0 && composer->boxHeight() == composer->boxTarget() && composer->pager()->settled(); })); }
};

void pressKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(w, Qt::Key(key), mods); }

} // namespace

class MediaComposerViewTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init() { qzApplyLang(QzLang::zh); }

    void boxHeights_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("ratio");
        QTest::addColumn<int>("windowHeight");
        QTest::addColumn<int>("height");
        QTest::newRow("4:3 default, 400 high") << "image" << 0.0 << 400 << 220;
        QTest::newRow("4:3 default, 1200 high") << "image" << 0.0 << 1200 << 330;
        QTest::newRow("unplayed video, 760 high") << "video" << 0.0 << 760 << 330;
        QTest::newRow("tall picture hits 520") << "image" << 0.5 << 1200 << 520;
        QTest::newRow("panorama kept at 160") << "image" << 4.0 << 1200 << 160;
        QTest::newRow("very low window") << "image" << 0.0 << 200 << 160;
        QTest::newRow("file") << "file" << 0.0 << 1200 << 180;
    }
    void boxHeights() {
        QFETCH(QString, kind);
        QFETCH(double, ratio);
        QFETCH(int, windowHeight);
        QFETCH(int, height);
        QCOMPARE(MediaComposer::boxHeightFor(kind, ratio, 440, windowHeight), height);
    }

    void fileSizes_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The sheet writes a file's size as its bubble will once it is sent.
        QTest::newRow("2.5 MB") << qint64(2621440) << "2.5 MB";
        QTest::newRow("1.0 KB") << qint64(1024) << "1.0 KB";
        QTest::newRow("1023 B") << qint64(1023) << "1023 B";
        QTest::newRow("32,000 bytes") << qint64(32000) << "31.3 KB";
        QTest::newRow("150 KB") << qint64(150 * 1024) << "150 KB";
    }
    void fileSizes() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        Draft d;
        d.kind = QStringLiteral("file");
        d.size = bytes;
        QCOMPARE(ComposerPager::sizeLine(d), text);
        QCOMPARE(ComposerPager::sizeLine(d), fileSizeLabel(bytes));
    }

    // The card: its width in a wide and a narrow window, the measured picture's box, one draft's
    // full-width page, the counter, and a file's 180 px page without tools or menu.
    void cardLayout() {
        ComposerWindow w({composerPicture(QSize(400, 200)), composerFile()});
        w.settle();
        MediaComposer* c = w.composer;
        QCOMPARE(c->cardRect().width(), 440);
        QCOMPARE(c->boxHeight(), 220); // 440 / 2
        QCOMPARE(c->pager()->fraction(), 0.88);
        QCOMPARE(c->counterText(), QStringLiteral("1/2"));
        QCOMPARE(c->titleText(), QStringLiteral("1 张图片 · 1 个文件"));
        QVERIFY(c->moreButton()->isVisible());
        c->model()->setPage(1);
        QVERIFY(waitUntil([&] { return c->boxHeight() == 180; }));
        QVERIFY(!c->moreButton()->isVisible());
        QCOMPARE(c->counterText(), QStringLiteral("2/2"));
        // The title stays centred: a space holds the menu's place.
        const QLabel* title = c->findChild<QLabel*>(QStringLiteral("ComposerTitle"));
        const QRect t = title->geometry();
        QVERIFY(std::abs((t.left() + t.right()) / 2 - title->parentWidget()->width() / 2) <= 2);
        ComposerWindow narrow({composerFile()}, true, QSize(420, 700));
        narrow.settle();
        QCOMPARE(narrow.composer->cardRect().width(), 388);
        QCOMPARE(narrow.composer->pager()->fraction(), 1.0);
        QCOMPARE(narrow.composer->counterText(), QString());
    }

    // A drag of more than a fifth of a page turns it; the tools follow the new draft.
    void draggingTurnsThePage() {
        ComposerWindow w({composerPicture(), composerVideo(), composerFile()});
        w.settle();
        MediaComposer* c = w.composer;
        QWidget* pager = c->pager();
        const QPointF mid(pager->width() / 2.0, pager->height() / 2.0);
        dragOn(pager, mid, mid - QPointF(pager->width() * 0.4, 0));
        QCOMPARE(c->model()->page(), 1);
        QCOMPARE(c->counterText(), QStringLiteral("2/3"));
        QVERIFY(c->findChild<QWidget*>(QStringLiteral("ComposerOptions"))->isVisible());
        // A short drag goes back to where it was.
        dragOn(pager, mid, mid + QPointF(20, 0));
        QCOMPARE(c->model()->page(), 1);
    }

    // The chips show each quality's estimate; a tap selects it; a muted toggle lights up. A video
    // held only in memory has them all off.
    void videoOptions() {
        ComposerWindow w({composerVideo(), PickedFile{.name = QStringLiteral("rec.mp4"), .type = QStringLiteral("video/mp4"), .bytes = QByteArray(800, 'r'), .seconds = 3}});
        w.settle();
        MediaComposer* c = w.composer;
        for (const QString& q : {QStringLiteral("original"), QStringLiteral("high"), QStringLiteral("medium"), QStringLiteral("low")}) {
            QCOMPARE(c->chip(q)->estimate(), estimateVideoSize(9000000, q, 10));
            QVERIFY(c->chip(q)->isEnabled());
        }
        QTest::mouseClick(c->chip(QStringLiteral("medium")), Qt::LeftButton);
        QCOMPARE(c->model()->current().quality, QStringLiteral("medium"));
        QTest::mouseClick(c->muteButton(), Qt::LeftButton);
        QVERIFY(c->model()->current().mute);
        c->model()->setPage(1);
        QVERIFY(!c->muteButton()->isEnabled());
        QVERIFY(!c->chip(QStringLiteral("low"))->isEnabled());
    }

    // Enter sends in the card; Shift+Enter and Enter while an input method composes do not.
    void enterInTheCard() {
        ComposerWindow w({composerPicture()});
        w.settle();
        MediaComposer* c = w.composer;
        w.answer = QStringLiteral("正在发送别的内容");
        QTest::keyClicks(c->caption(), QStringLiteral("one"));
        pressKey(c->caption(), Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(c->caption()->toPlainText(), QStringLiteral("one\n"));
        QInputMethodEvent composing(QStringLiteral("ni"), {});
        QApplication::sendEvent(c->caption(), &composing);
        pressKey(c->caption(), Qt::Key_Return);
        QVERIFY(w.captions.isEmpty());
        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("你"));
        QApplication::sendEvent(c->caption(), &commit);
        pressKey(c->caption(), Qt::Key_Enter);
        QVERIFY(waitUntil([&] { return w.captions.size() == 1; }));
        QVERIFY(w.captions[0].startsWith(QStringLiteral("one")));
        // The refusal is shown and the composer stays.
        QVERIFY(waitUntil([&] { return !c->model()->sending(); }));
        QCOMPARE(centerToastText(), QStringLiteral("正在发送别的内容"));
        QVERIFY(!c->closing());
        w.answer.reset();
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.captions.size() == 2 && c->closing(); }));
    }

    void enterFullScreen() {
        ComposerWindow w({composerPicture(), composerVideo()}, false);
        QVERIFY(waitUntil([&] { return w.composer->shown() >= 1.0; }));
        MediaComposer* c = w.composer;
        QCOMPARE(c->cardRect(), w.window.rect());
        QVERIFY(!c->moreButton());
        QVERIFY(c->toolButton(QStringLiteral("crop")) && c->toolButton(QStringLiteral("markup")));
        QVERIFY(!c->toolButton(QStringLiteral("trim")));
        QTest::keyClicks(c->caption(), QStringLiteral("a"));
        pressKey(c->caption(), Qt::Key_Return);
        QCOMPARE(c->caption()->toPlainText(), QStringLiteral("a\n"));
        QVERIFY(w.captions.isEmpty());
        c->model()->setPage(1);
        QVERIFY(c->toolButton(QStringLiteral("trim")) && !c->toolButton(QStringLiteral("crop")));
    }

    // The emoji toggle opens the grid and focuses the caption; a tap appends at the end even when
    // the caption had lost the focus, and keeps the grid; a click elsewhere closes it.
    void emojiGrid() {
        ComposerWindow w({composerPicture()});
        w.settle();
        MediaComposer* c = w.composer;
        QTest::keyClicks(c->caption(), QStringLiteral("ab"));
        QTextCursor start = c->caption()->textCursor();
        start.setPosition(0);
        c->caption()->setTextCursor(start);
        QTest::mouseClick(c->emojiToggle(), Qt::LeftButton);
        QVERIFY(c->emojiOpen());
        QVERIFY(c->caption()->hasFocus());
        c->card()->setFocus();
        QVERIFY(!c->emojiOpen()); // losing the focus closed it
        QTest::mouseClick(c->emojiToggle(), Qt::LeftButton);
        QVERIFY(c->emojiOpen());
        const QString first = ComposerEmojiGrid::emoji().first();
        QCOMPARE(ComposerEmojiGrid::emoji().size(), 40);
        QTest::mouseClick(c->emojiGrid(), Qt::LeftButton, {}, c->emojiGrid()->cellRect(0).center());
        QCOMPARE(c->caption()->toPlainText(), QStringLiteral("ab") + first);
        QVERIFY(c->emojiOpen());
        QVERIFY(c->caption()->hasFocus());
        // A click on the card's free space.
        QLabel* title = c->findChild<QLabel*>(QStringLiteral("ComposerTitle"));
        QTest::mouseClick(title, Qt::LeftButton);
        QVERIFY(!c->caption()->hasFocus());
        QVERIFY(!c->emojiOpen());
    }

    // A picture above 24 MiB is shown from its file, decoded no larger than the box.
    void previewFromTheFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("huge.png"));
        QImage img(1600, 1200, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(path));
        ComposerWindow w({PickedFile{.name = QStringLiteral("huge.png"), .type = QStringLiteral("image/png"), .path = path, .size = 30000000}});
        w.settle();
        QVERIFY(waitUntil([&] { return w.composer->pager()->previewReady(0); }));
        QCOMPARE(w.composer->boxHeight(), 330);
        const QImage shot = w.composer->pager()->grab().toImage();
        QVERIFY(reddish(shot.pixel(shot.width() / 2, shot.height() / 2)));
    }

    // The preview is decoded as the chat decodes the picture once sent: what the chat would refuse
    // (a GIF's huge canvas, a progressive JPEG declaring a huge picture, an icon hiding one) shows
    // broken here too, never fine before it is sent.
    void previewShowsWhatTheChatShows_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("broken");
        QTest::newRow("GIF on a 5000 x 5000 canvas") << "big.gif" << gifCanvasOf(QSize(5000, 5000)) << true;
        QTest::newRow("progressive JPEG, 10000 x 10000") << "big.jpg" << jpegDeclaring(10000, JpegScans::progressive) << true;
        QTest::newRow("icon holding a 5600 x 5600 PNG") << "big.ico" << iconHoldingPng(QSize(5600, 5600)) << true;
        QTest::newRow("GIF on a 300 x 200 canvas") << "small.gif" << gifCanvasOf(QSize(300, 200)) << false;
        QTest::newRow("photo") << "beach.png" << composerPicture().bytes << false;
    }
    void previewShowsWhatTheChatShows() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, broken);
        ComposerWindow w({PickedFile{.name = name, .type = QStringLiteral("image/*"), .bytes = bytes}});
        w.settle();
        QVERIFY(waitUntil([&] { return w.composer->pager()->previewReady(0); }));
        QCOMPARE(w.composer->pager()->previewBroken(0), broken);
        QCOMPARE(decodePicture(bytes, 600).isNull(), broken);
    }

    // While sending: close, more, the options and send are off; the caption stays editable.
    void controlsWhileSending() {
        ComposerHold hold;
        ComposerWindow w({composerPicture(), composerVideo()});
        w.settle();
        w.hold = &hold;
        w.answer = QStringLiteral("没有可以发送的内容");
        MediaComposer* c = w.composer;
        c->model()->setPage(1);
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.captions.size() == 1; }));
        QVERIFY(!c->sendButton()->isEnabled());
        QVERIFY(!c->closeButton()->isEnabled());
        QVERIFY(!c->moreButton()->isEnabled());
        QVERIFY(!c->muteButton()->isEnabled());
        QVERIFY(!c->chip(QStringLiteral("low"))->isEnabled());
        QTest::keyClicks(c->caption(), QStringLiteral("x"));
        QCOMPARE(c->caption()->toPlainText(), QStringLiteral("x"));
        Q_EMIT hold.released();
        QVERIFY(waitUntil([&] { return !c->model()->sending(); }));
        QVERIFY(c->sendButton()->isEnabled() && c->muteButton()->isEnabled());
        // Without the host's trim a muted clip cannot be processed: the toast, nothing sent.
        w.hold = nullptr;
        c->model()->toggleMute();
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return !c->model()->sending(); }));
        QCOMPARE(centerToastText(), QStringLiteral("视频处理失败，换一段再发"));
        QCOMPARE(w.captions.size(), 1);
        QVERIFY(c->closeButton()->isEnabled());
        QTest::mouseClick(c->closeButton(), Qt::LeftButton);
        QVERIFY(c->closing());
        QCOMPARE(w.captions.size(), 1);
    }

    // Esc closes the card and the full-screen layout alike, wherever the keyboard is in them, and
    // not while the files are on their way.
    void escapeCloses_data() {
        QTest::addColumn<bool>("compact");
        QTest::newRow("card") << true;
        QTest::newRow("full screen") << false;
    }
    void escapeCloses() {
        QFETCH(bool, compact);
        ComposerHold hold;
        ComposerWindow w({composerPicture()}, compact);
        QVERIFY(waitUntil([&] { return w.composer->shown() >= 1.0; }));
        MediaComposer* c = w.composer;
        QVERIFY(c->caption()->hasFocus());
        w.hold = &hold;
        QTest::mouseClick(c->sendButton(), Qt::LeftButton);
        QVERIFY(waitUntil([&] { return w.captions.size() == 1; }));
        pressKey(c->caption(), Qt::Key_Escape);
        QVERIFY(!c->closing());
        w.answer = QStringLiteral("没有可以发送的内容");
        Q_EMIT hold.released();
        QVERIFY(waitUntil([&] { return !c->model()->sending(); }));
        pressKey(c->caption(), Qt::Key_Escape);
        QVERIFY(c->closing());
        QCOMPARE(w.captions.size(), 1);
    }

    // Pictures (with KX_GRAB_DIR): the card with a picture, a video and a file, the emoji grid,
    // and the full-screen layout, in Chinese and English, wide and narrow.
    void looks_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<int>("width");
        QTest::newRow("zh-1100") << false << 1100;
        QTest::newRow("en-1100") << true << 1100;
        QTest::newRow("zh-420") << false << 420;
        QTest::newRow("en-420") << true << 420;
    }
    void looks() {
        QFETCH(bool, english);
        QFETCH(int, width);
        qzApplyLang(english ? QzLang::en : QzLang::zh);
        const QString tag = QStringLiteral("%1_%2").arg(english ? QStringLiteral("en") : QStringLiteral("zh")).arg(width);
        const QList<PickedFile> files{composerPicture(QSize(800, 600)), composerVideo(), composerFile()};
        {
            ComposerWindow w(files, true, QSize(width, 760));
            w.settle();
            QVERIFY(w.composer->cardRect().width() <= width - 32);
            QVERIFY(waitUntil([&] { return w.composer->pager()->previewReady(0); }));
            QVERIFY(w.composer->titleText().contains(english ? QStringLiteral("photo") : QStringLiteral("张图片")));
            saveGrab(&w.window, QStringLiteral("media_composer_picture_") + tag);
            w.composer->model()->setPage(1);
            w.settle();
            saveGrab(&w.window, QStringLiteral("media_composer_video_") + tag);
            w.composer->model()->setPage(2);
            w.settle();
            saveGrab(&w.window, QStringLiteral("media_composer_file_") + tag);
            QTest::mouseClick(w.composer->emojiToggle(), Qt::LeftButton);
            QVERIFY(w.composer->emojiOpen());
            // The card never grows past the window.
            QVERIFY(w.composer->cardRect().bottom() <= 760);
            saveGrab(&w.window, QStringLiteral("media_composer_emoji_") + tag);
        }
        ComposerWindow full(files, false, QSize(width, 760));
        QVERIFY(waitUntil([&] { return full.composer->shown() >= 1.0 && full.composer->pager()->previewReady(0); }));
        saveGrab(&full.window, QStringLiteral("media_composer_full_") + tag);
    }
};

QZ_TEST(MediaComposerViewTest)
#include "media_composer_view_test.moc"
