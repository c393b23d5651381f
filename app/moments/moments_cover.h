#pragma once
// The cover crop page: the picked picture framed exactly as the cover shows it (dragged, zoomed
// 1 to 4 times, always covering the frame), rendered at most 1600 pixels wide into a PNG. Decoding
// and rendering run on a worker; the page closes with the PNG bytes, or with nothing when left.

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

class QSlider;

namespace qz {

class MomentPictures;

class MomentCoverCropPage : public QWidget {
    Q_OBJECT
public:
    MomentCoverCropPage(QByteArray bytes, QString name, QString faceURL, QWidget* parent = nullptr);
    bool decoded() const { return !image_.isNull(); }
    bool busy() const { return busy_; }
    const QString& error() const { return error_; }
    double zoom() const { return zoom_; }
    QPointF offset() const { return offset_; }
    void setZoom(double zoom);
    QRect frameRect() const;
    QRect useRect() const;
    QRect backRect() const;
    // Renders the framed part (pure, for the worker): the PNG bytes, empty when it fails.
    static QByteArray render(QImage image, double W, double H, double zoom, QPointF offset);

Q_SIGNALS:
    void ready();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    QCoro::Task<void> decode(QByteArray bytes);
    QCoro::Task<void> save();
    void close(const QByteArray& png);
    QString name_;
    QString face_;
    QImage image_;
    double zoom_ = 1;
    QPointF offset_;
    bool busy_ = false;
    QString error_;
    QPointF dragFrom_;
    bool dragging_ = false;
    QSlider* slider_;
    MomentPictures* pictures_;
};

// The cover change of my own cover: pick a picture, frame it, shrink, upload and save it in my
// moments settings; the new cover's URL, or "" when nothing changed (a failure is toasted).
class MomentsHub;
QCoro::Task<QString> changeMomentCover(QPointer<QWidget> context, QPointer<MomentsHub> hub, QString name, QString faceURL);

} // namespace qz
