/*
 * A dialog that lists picked files with a caption field, lets the user edit pictures and videos,
 * and sends them. Each file has a FileRow at the same index in rows_, and the edit buttons carry
 * that index into a coroutine. The coroutine hides the dialog, waits for an editor page, shows the
 * dialog again and writes the result into files_ and its row. submit starts sendNow, which waits
 * for the send function and closes the dialog on success. After each wait the coroutines check
 * their QPointer, because the dialog may be gone by then.
 */
#include "media_composer.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

#include "base/kx_palette.h"
#include "base/l10n.h"
#include "bridge/media_pages.h"
#include "conversation/chat_glyphs.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

constexpr int kThumb = 44;
constexpr QRgb kComposerBarrier = 0x8A000000; // 54% black

// A picture's thumbnail decoded at its small size, or a kind glyph on a tinted square.
class FileRow : public QWidget {
public:
    FileRow(const PickedFile& file, bool measure, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ComposerFile"));
        setFixedHeight(kThumb + 8);
        setFile(file, measure);
    }
    // Used for the first file and again after an edit. The old thumbnail is dropped first, so a
    // file that gives no picture falls back to the kind glyph and doesn't keep showing the
    // previous image.
    void setFile(const PickedFile& file, bool measure) {
        file_ = file;
        kind_ = mediaKindOf(file);
        thumb_ = QImage();
        if (measure && kind_ == u"image" && !file.bytes.isEmpty()) {
            QBuffer buffer;
            buffer.setData(file.bytes);
            buffer.open(QIODevice::ReadOnly);
            QImageReader reader(&buffer);
            const QSize size = reader.size();
            if (size.isValid()) {
                // The size is set before read(), so the image comes out small: 4000 x 3000 becomes
                // 117 x 88. It covers twice the 44 px box, which keeps it sharp on dense screens.
                reader.setScaledSize(size.scaled(kThumb * 2, kThumb * 2, Qt::KeepAspectRatioByExpanding));
                thumb_ = reader.read();
            }
        }
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(0, 4, kThumb, kThumb);
        QPainterPath clip;
        clip.addRoundedRect(box, 8, 8);
        if (!thumb_.isNull()) {
            p.save();
            p.setClipPath(clip);
            // Fills the box and keeps the proportions: 117 x 88 is drawn as 58.5 x 44, centred,
            // and the rounded clip cuts off the sides.
            const QSizeF s = QSizeF(thumb_.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
            p.drawImage(QRectF(box.center().x() - s.width() / 2, box.center().y() - s.height() / 2, s.width(), s.height()), thumb_);
            p.restore();
        } else {
            p.fillPath(clip, Kx::field(this));
            paintAttachGlyph(p, kind_ == u"video" ? QStringLiteral("videocam") : kind_ == u"image" ? QStringLiteral("photo_library")
                                                                                                    : QStringLiteral("folder_open"),
                             box.adjusted(10, 10, -10, -10), Kx::accent());
        }
        const int x = kThumb + 12;
        p.setPen(Kx::ink(this));
        p.setFont(Kx::font(15, 500));
        const QRect nameRect(x, 6, width() - x, 22);
        // Shortening in the middle keeps both the start of the name and its extension readable.
        p.drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter, p.fontMetrics().elidedText(file_.name, Qt::ElideMiddle, nameRect.width()));
        p.setPen(Kx::sub(this));
        p.setFont(Kx::font(13, 400));
        p.drawText(QRect(x, 28, width() - x, 20), Qt::AlignLeft | Qt::AlignVCenter, fileSizeLabel(file_.length()));
    }

public:
    static void paintAttachGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& color);

private:
    PickedFile file_;
    QString kind_;
    QImage thumb_;
};

// Shapes are given on a 24-unit grid and scaled by the width alone, so r should be square; at 48
// px one unit is 2 px and the pen 3.6 px wide. A name that matches none of the branches is drawn
// as the video camera.
void FileRow::paintAttachGlyph(QPainter& p, const QString& name, const QRectF& r, const QColor& color) {
    if (name == u"folder_open") {
        paintChatGlyph(p, ChatGlyph::Folder, r, color);
        return;
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal u = r.width() / 24.0;
    QPen pen(color, 1.8 * u);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    if (name == u"photo_library") {
        p.drawRoundedRect(QRectF(at(3, 4), at(21, 20)), 2.5 * u, 2.5 * u);
        QPainterPath hills;
        hills.moveTo(at(4, 18));
        hills.lineTo(at(9, 12));
        hills.lineTo(at(13, 16));
        hills.lineTo(at(16, 13));
        hills.lineTo(at(20, 18));
        p.drawPath(hills);
        p.drawEllipse(at(16, 8), 1.6 * u, 1.6 * u);
    } else if (name == u"camera") {
        QPainterPath body;
        body.addRoundedRect(QRectF(at(2.5, 7), at(21.5, 20)), 2.5 * u, 2.5 * u);
        p.drawPath(body);
        p.drawLine(at(8, 7), at(9.5, 4.5));
        p.drawLine(at(9.5, 4.5), at(14.5, 4.5));
        p.drawLine(at(14.5, 4.5), at(16, 7));
        p.drawEllipse(at(12, 13.5), 3.6 * u, 3.6 * u);
    } else {
        p.drawRoundedRect(QRectF(at(2.5, 6.5), at(15.5, 17.5)), 2.5 * u, 2.5 * u);
        QPainterPath lens;
        lens.moveTo(at(15.5, 10.5));
        lens.lineTo(at(21.5, 7.5));
        lens.lineTo(at(21.5, 16.5));
        lens.lineTo(at(15.5, 13.5));
        p.drawPath(lens);
    }
    p.restore();
}

} // namespace

QIcon attachIcon(const QString& name) {
    QPixmap pm(48, 48);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    FileRow::paintAttachGlyph(p, name, QRectF(0, 0, 48, 48), Qt::black);
    // The painter has to let go of the pixmap before the icon takes a copy of it.
    p.end();
    return QIcon(pm);
}

MediaComposer::MediaComposer(QWidget* window, KxAnswer* answer, QList<PickedFile> files, bool measurePictures, Send send)
    : KxDialog(window, answer, QString(), QColor::fromRgba(kComposerBarrier), true), files_(std::move(files)), sendFn_(std::move(send)),
      measure_(measurePictures) {
    setObjectName(QStringLiteral("MediaComposer"));
    auto* list = new QWidget;
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // Row i belongs to file i, and the buttons below capture i. The edit methods change a file in
    // place, so rows and files stay matched.
    for (int i = 0; i < files_.size(); ++i) {
        auto* row = new FileRow(files_[i], measurePictures, list);
        rows_ << row;
        // A picture held in memory can be cut or drawn on, a video cut to a part, before it goes out.
        struct Tool {
            QString name;
            QString label;
            std::function<void()> run;
        };
        QList<Tool> tools;
        if (croppable(files_[i])) {
            // The coroutine starts at once and keeps running after its task object is dropped
            // here, so the click handler returns while the editor page is still open.
            tools.append({QStringLiteral("ComposerMarkup"), L(QStringLiteral("批注")), [this, i] {
                              auto t = markupFile(this, i);
                              Q_UNUSED(t);
                          }});
            tools.append({QStringLiteral("ComposerCrop"), L(QStringLiteral("裁剪")), [this, i] {
                              auto t = cropFile(this, i);
                              Q_UNUSED(t);
                          }});
        } else if (mediaKindOf(files_[i]) == u"video") {
            tools.append({QStringLiteral("ComposerTrim"), L(QStringLiteral("剪辑")), [this, i] {
                              auto t = trimFile(this, i);
                              Q_UNUSED(t);
                          }});
        }
        if (!tools.isEmpty()) {
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            // The stretch takes up the free width and pushes the buttons to the right end of the
            // row.
            line->addStretch(1);
            for (const Tool& tool : tools) {
                auto* button = new KxTextButton(tool.label, false, false, row);
                button->setObjectName(tool.name);
                line->addWidget(button);
                connect(button, &QAbstractButton::clicked, this, tool.run);
            }
        }
        column->addWidget(row);
    }
    addContent(list);
    auto* gap = new QWidget;
    gap->setFixedHeight(12);
    addContent(gap);
    caption_ = new QLineEdit;
    caption_->setObjectName(QStringLiteral("ComposerCaption"));
    caption_->setPlaceholderText(L(QStringLiteral("添加说明…")));
    caption_->setFont(Kx::font(15, 400));
    caption_->setMinimumHeight(40);
    // Painted from the palette when it opens; the dialog lives for one send.
    caption_->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: none; border-radius: 10px; padding: 0 12px; }")
                                .arg(Kx::field(window).name(QColor::HexArgb), Kx::ink(window).name(QColor::HexArgb)));
    addContent(caption_);
    addButton(L(QStringLiteral("取消")), false);
    send_ = addButton(L(QStringLiteral("发送")), true, false, true);
    send_->setObjectName(QStringLiteral("ComposerSend"));
    // Send answers first: the dialog closes only when the files went out.
    disconnect(send_, &QAbstractButton::clicked, this, nullptr);
    connect(send_, &QAbstractButton::clicked, this, &MediaComposer::submit);
    // Enter in the caption takes the same path as the button, so the checks in submit cover both.
    connect(caption_, &QLineEdit::returnPressed, this, &MediaComposer::submit);
}

// Returns null without a window or without files, and the send function is then not called.
// Otherwise the dialog is open and the caption has the focus.
MediaComposer* MediaComposer::open(QWidget* context, QList<PickedFile> files, bool measurePictures, Send send) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window || files.isEmpty()) return nullptr;
    auto* answer = new KxAnswer;
    auto* composer = new MediaComposer(window, answer, std::move(files), measurePictures, std::move(send));
    // The answer object is needed before the dialog exists, so it gets its parent afterwards; from
    // then on it is deleted together with the composer.
    answer->setParent(composer);
    // Qualified because the static open of this class hides the one of the base class.
    composer->KxDialog::open();
    composer->caption_->setFocus();
    return composer;
}

// The editors work on bytes in memory, so a picture known just by its path is refused. GIFs are
// recognised by type or by extension and left out, since an edit gives back a single PNG and the
// animation would be lost.
bool MediaComposer::croppable(const PickedFile& file) {
    return mediaKindOf(file) == u"image" && !file.bytes.isEmpty() && file.type != u"image/gif" &&
           fileExtension(file.name) != u"gif";
}

// A static function with a QPointer, so nothing depends on a living this across the wait. It does
// nothing while a send is running or the dialog is closing, as the files must not change then.
QCoro::Task<void> MediaComposer::cropFile(QPointer<MediaComposer> self, int index) {
    if (self->sending_ || self->closing() || index < 0 || index >= self->files_.size()) co_return;
    FrameCropPageArgs args{self->files_[index].bytes};
    // The page lies under the dialog's barrier: the dialog steps aside while it is open.
    self->hide();
    const std::optional<QByteArray> png = co_await openFrameCropPage(std::move(args));
    // The composer can be deleted while the page is open; past this point self must be checked
    // before it is used.
    if (!self) co_return;
    self->show();
    // No value means no new picture, and the file stays as it was.
    if (png) self->takePicture(index, *png);
}

// Follows the same steps as cropFile, but checks for empty bytes itself.
QCoro::Task<void> MediaComposer::markupFile(QPointer<MediaComposer> self, int index) {
    if (self->sending_ || self->closing() || index < 0 || index >= self->files_.size() || self->files_[index].bytes.isEmpty()) co_return;
    MarkupPageArgs args{self->files_[index].bytes};
    self->hide();
    const std::optional<QByteArray> png = co_await openMarkupPage(std::move(args));
    if (!self) co_return;
    self->show();
    if (png) self->takePicture(index, *png);
}

void MediaComposer::takePicture(int index, const QByteArray& png) {
    // The index was checked before the wait, and the list is read again now, so it is checked once
    // more.
    if (index >= files_.size()) return;
    PickedFile& file = files_[index];
    // Drawn on, or given back unchanged: only a new picture changes the row.
    if (png == file.bytes) return;
    // Just the last extension is replaced: "a.b.jpg" becomes "a.b.png". A name like ".jpg" has no
    // base and becomes "image.png".
    const QString base = QFileInfo(file.name).completeBaseName();
    file.name = (base.isEmpty() ? QStringLiteral("image") : base) + QStringLiteral(".png");
    file.type = QStringLiteral("image/png");
    file.bytes = png;
    // Name, type, bytes and size change together, so the file that is sent describes the new PNG
    // and not the old picture.
    file.size = png.size();
    // The file on disk is no longer what is sent.
    file.path.clear();
    // The cast holds because the constructor puts nothing but FileRow objects into rows_, one per
    // file.
    static_cast<FileRow*>(rows_[index])->setFile(file, measure_);
}

QCoro::Task<void> MediaComposer::trimFile(QPointer<MediaComposer> self, int index) {
    if (self->sending_ || self->closing() || index < 0 || index >= self->files_.size()) co_return;
    const PickedFile& file = self->files_[index];
    // The trim page is given a path, not bytes, so a video without a file on disk gets a message
    // and the dialog stays in view.
    if (file.path.isEmpty()) {
        showCenterToast(self, L(QStringLiteral("这个视频暂时不能剪辑")));
        co_return;
    }
    // The arguments are built before the wait; the file is looked up again by index afterwards and
    // the earlier reference isn't used.
    VideoTrimPageArgs args{file.path, self->quality_, file.length(), 0};
    self->hide();
    const std::optional<TrimmedClip> clip = co_await openVideoTrimPage(std::move(args));
    if (!self) {
        // The composer went away meanwhile: nobody sends this clip.
        if (clip && !clip->path.isEmpty()) QFile::remove(clip->path);
        co_return;
    }
    self->show();
    if (!clip || index >= self->files_.size()) co_return;
    // On the first trim target.path is still the user's own video. It isn't in madeClips_, so the
    // test below fails and the original is kept; on a second trim it names the earlier clip, which
    // is deleted.
    PickedFile& target = self->files_[index];
    // A clip cut before is replaced by this one: nothing refers to its file any more.
    if (self->madeClips_.remove(target.path) && !clip->path.isEmpty() && clip->path != target.path) QFile::remove(target.path);
    target.bytes = clip->bytes;
    target.type = clip->mime;
    target.name = clip->name;
    target.seconds = clip->seconds;
    // A clip held in memory is measured by its bytes, otherwise the size is read from the file on
    // disk.
    target.size = !clip->bytes.isEmpty() ? clip->bytes.size() : QFileInfo(clip->path).size();
    if (!clip->path.isEmpty()) {
        target.path = clip->path;
        // Remembered so that a later trim may delete this clip once it has been replaced.
        self->madeClips_.insert(clip->path);
    }
    // The chosen quality is passed to the next trim page, also for another video in the list.
    self->quality_ = clip->quality;
    static_cast<FileRow*>(self->rows_[index])->setFile(target, self->measure_);
}

void MediaComposer::submit() {
    // sending_ stays set until the answer arrives, so a second click or Enter in the meantime
    // can't send the files twice.
    if (sending_ || closing() || !sendFn_) return;
    sending_ = true;
    send_->setEnabled(false);
    auto run = sendNow(this);
    Q_UNUSED(run);
}

// The caption, the files and the send function are copied into the coroutine before the wait, so a
// send under way doesn't depend on the dialog still being there.
QCoro::Task<void> MediaComposer::sendNow(QPointer<MediaComposer> self) {
    const QString caption = self->caption_->text().trimmed();
    const QList<PickedFile> files = self->files_;
    const Send send = self->sendFn_;
    const std::optional<QString> answer = co_await send(caption, files);
    if (!self) co_return;
    self->sending_ = false;
    self->send_->setEnabled(true);
    // An empty optional means the files went out, and the dialog finishes. A text is the reason
    // they didn't: it is shown as a toast, and the dialog stays open with files and caption for
    // another try.
    if (!answer) {
        self->finish(true);
        co_return;
    }
    showCenterToast(self, *answer);
}

} // namespace qz
