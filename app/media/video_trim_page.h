#pragma once
// Cutting a local video before it is sent: the video playing in a loop over the selection, a strip
// of frames with a start and an end handle, the sound on or off and a quality. Done asks the host
// for the clip and closes with it; close or Back closes without a value.

#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

class QAbstractButton;
class QLabel;

namespace qz {

class VideoController;
class VideoTrimStrip;
class VideoTrimBox;
class TrimChip;

class VideoTrimPage : public QWidget {
    Q_OBJECT
public:
    // The qualities in the order of their chips.
    static const QStringList& qualities();

    VideoTrimPage(QString path, QString quality, qint64 size, int maxMs, QWidget* parent = nullptr);
    ~VideoTrimPage() override;

    // Tests and the views read the state.
    bool isOpen() const { return player_ != nullptr; }
    const std::optional<QString>& openError() const { return openError_; }
    int startMs() const { return startMs_; }
    int endMs() const { return endMs_; }
    int totalMs() const { return totalMs_; }
    bool mute() const { return mute_; }
    const QString& quality() const { return quality_; }
    bool busy() const { return busy_; }
    const QString& drag() const { return drag_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<QImage>& thumbs() const { return thumbs_; }
    VideoController* player() const { return player_.get(); }
    int maxMs() const { return maxMs_; }
    qint64 positionMs() const;

    QWidget* strip() const;
    QWidget* videoBox() const;
    QAbstractButton* doneButton() const { return done_; }
    QAbstractButton* closeButton() const { return close_; }
    QAbstractButton* muteButton() const { return muteButton_; }
    QAbstractButton* chip(const QString& quality) const;
    QString timeLine() const;
    // The estimate a chip shows under its label.
    QString chipEstimate(const QString& quality) const;

    void togglePlay();
    void toggleMute();
    void setQuality(const QString& quality);
    void exportClip();

    // The strip's gestures, in its coordinates.
    void stripTap(double x);
    void stripDragStart(double x);
    void stripDragUpdate(double x);
    void stripDragEnd();

Q_SIGNALS:
    void opened();
    void thumbsShown();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void initialized(bool ok);
    void finishOpening();
    void failOpening();
    void keepInRange();
    void seekStart();
    void refresh();
    static QCoro::Task<void> loadThumbs(QPointer<VideoTrimPage> self, QString path);
    static QCoro::Task<void> runExport(QPointer<VideoTrimPage> self, QString path, int startMs, int endMs, bool mute, QString quality);

    QString path_;
    qint64 size_ = 0;
    int maxMs_ = 0;
    std::unique_ptr<VideoController> pending_; // being opened
    std::unique_ptr<VideoController> player_;  // open
    std::optional<QString> openError_;
    int startMs_ = 0;
    int endMs_ = 0;
    int totalMs_ = 0;
    bool mute_ = false;
    QString quality_;
    bool busy_ = false;
    QString drag_;
    std::optional<QString> error_;
    QList<QImage> thumbs_;
    bool finished_ = false;

    QWidget* status_ = nullptr; // the spinner or the opening error
    QLabel* statusText_ = nullptr;
    QWidget* body_ = nullptr;
    VideoTrimBox* box_ = nullptr;
    VideoTrimStrip* strip_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* limit_ = nullptr;
    QLabel* errorLine_ = nullptr;
    QAbstractButton* close_ = nullptr;
    QAbstractButton* done_ = nullptr;
    QAbstractButton* muteButton_ = nullptr;
    QList<TrimChip*> chips_;
    QWidget* shade_ = nullptr; // the busy overlay
    friend class VideoTrimStrip;
    friend class VideoTrimBox;
};

// Registers the page under its route name (routes::kVideoTrim).
void installVideoTrimPage();

} // namespace qz
