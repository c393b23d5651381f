#pragma once
// The preview-and-send dialog of picked, dropped or pasted files: a row per file (a thumbnail for
// a picture, its name and size), a caption and Send. Send hands the caption and the files to the
// send callback: none closes the dialog, a text is toasted and the dialog stays open.

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QSet>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "kit/kx_style_dialogs.h"

class QLineEdit;

namespace qz {

class MediaComposer : public KxDialog {
    Q_OBJECT
public:
    using Send = std::function<QCoro::Task<std::optional<QString>>(QString caption, QList<PickedFile> files)>;

    // Shows the composer over the context's window (a 54% black barrier); null without a window.
    static MediaComposer* open(QWidget* context, QList<PickedFile> files, bool measurePictures, Send send);

    const QList<PickedFile>& files() const { return files_; }
    QLineEdit* caption() const { return caption_; }
    KxTextButton* sendButton() const { return send_; }
    // Presses Send (what a click does).
    void submit();

private:
    MediaComposer(QWidget* window, KxAnswer* answer, QList<PickedFile> files, bool measurePictures, Send send);
    static QCoro::Task<void> sendNow(QPointer<MediaComposer> self);
    static bool croppable(const PickedFile& file);
    // Opens the frame crop or the markup on a picture; its PNG takes the file's place.
    static QCoro::Task<void> cropFile(QPointer<MediaComposer> self, int index);
    static QCoro::Task<void> markupFile(QPointer<MediaComposer> self, int index);
    void takePicture(int index, const QByteArray& png);
    // Opens the trim page on a video with a path; its clip takes the file's place.
    static QCoro::Task<void> trimFile(QPointer<MediaComposer> self, int index);

    QList<PickedFile> files_;
    QList<QWidget*> rows_;
    Send sendFn_;
    QLineEdit* caption_ = nullptr;
    KxTextButton* send_ = nullptr;
    bool sending_ = false;
    bool measure_ = false;
    QString quality_ = QStringLiteral("original"); // the trim page's quality, as last chosen there
    QSet<QString> madeClips_;                      // files the trim page made for this composer
};

// The attach menu's icons by name: "photo_library", "camera", "videocam", "folder_open".
QIcon attachIcon(const QString& name);

} // namespace qz
