#pragma once
// The scan page: the camera preview under a mask with a square window, and the album button. A
// code read from either becomes the page's one result: "join:" + a channel invite code, "group:"
// + a group invite code, "expired:" for an old channel link, or a user ID (a user code, or the
// owner of a contact card). Any other code shows the content sheet and the page stays. Nothing is
// joined, added or sent from here: the opener does that with the result.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

class QAbstractButton;

namespace qz {

class QrCamera;

// A contact-card code to its owner's user ID; raises ChatApiException when the server knows no
// owner or cannot be asked.
using QrCardResolver = std::function<QCoro::Task<QString>(QString code)>;

class QrScanPage : public QWidget {
    Q_OBJECT
public:
    // The same text is ignored this long after a card error or after its sheet closed, so a code
    // held in front of the camera does not repeat itself.
    static constexpr qint64 kQuietMs = 3000;
    static constexpr int kWindow = 236;

    explicit QrScanPage(QrCardResolver resolver, QWidget* parent = nullptr);
    ~QrScanPage() override;

    // One decoded text, from the camera or the album.
    void hit(const QString& text);

    bool busy() const { return busy_; }
    // The line under the hint (a card error, the album's no-code message); empty when none.
    QString note() const { return note_; }
    // What the preview says instead of a picture when the camera cannot run; empty otherwise.
    QString cameraNote() const { return cameraNote_; }
    QrCamera* camera() const { return camera_; }
    QAbstractButton* albumButton() const { return album_; }
    QAbstractButton* closeButton() const { return close_; }
    // The scan window, in this widget's coordinates.
    QRectF scanWindow() const;

Q_SIGNALS:
    // A text the camera read in a frame, before it is handled (or dropped).
    void seen(const QString& text);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    static QCoro::Task<void> runHit(QPointer<QrScanPage> self, QString text);
    static QCoro::Task<void> runAlbum(QPointer<QrScanPage> self);
    void setNote(const QString& note);
    void finishWith(const QString& result);
    void followCamera();

    QrCardResolver resolver_;
    QrCamera* camera_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QAbstractButton* album_ = nullptr;
    bool busy_ = false;
    QString note_;
    QString cameraNote_;
    QString lastText_;
    qint64 quietUntil_ = 0;
};

// Pushes the scan page on the navigator of the view; its result, none when the user closed it.
QCoro::Task<std::optional<QString>> scanQzQr(QWidget* context, QrCardResolver resolver);

// Registers the scan page under its route name (routes::kScan); the shell calls it at start.
void installQrPages();

} // namespace qz
