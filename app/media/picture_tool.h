#pragma once
// What the picture pages (face crop, frame crop, markup) share: the picture decoded upright off
// the UI thread with a smaller copy to paint from, the busy flag while the result renders, the
// close with the PNG (or the toast when nothing came back), the painted copy scaled once per size,
// and the pieces of their bars.

#include <QByteArray>
#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "kit/kx_style_dialogs.h"
#include "value.h"

class QLabel;
class QPainter;
class QMouseEvent;
class QVariantAnimation;

namespace qz {

namespace picture_tool {

// The longest side of the copy that is painted: enough for a large view at a device ratio of 2.
inline constexpr int kPreviewEdge = 2048;

// The upright picture of bytes within the decode budget (smaller than stored where its decode
// would hold more at full size), or a null picture, with tooLarge set when the budget allows no
// decode at all; run off the UI thread.
QImage decodeUpright(const QByteArray& bytes, bool* tooLarge = nullptr);
// A copy no larger than edge on its longer side (the picture itself when it is not larger).
QImage previewOf(const QImage& image, int edge);
// The size an edited picture is written at: the size it will be sent at (every sent picture is
// shrunk to that longest side), never larger than its own. Writing more pixels only makes the
// user wait for an encode of pixels nobody receives.
QSize resultSize(QSize size);
// The source rectangle of image drawn into an output of that size, as PNG; empty on failure.
QByteArray renderPng(const QImage& image, const QRectF& source, QSize output);
// The PNG of image, quickly compressed (a picture of the sent size in a fraction of a second,
// where the default level takes seconds); empty when it cannot be encoded.
QByteArray encodePng(const QImage& image);
// The empty picture a result is drawn into: with an alpha channel only when image has one.
QImage resultCanvas(const QImage& image, QSize size);

struct Decoded {
    QImage image;   // upright, at its own size or as large as the decode budget allows
    QImage preview; // no larger than kPreviewEdge on its longer side
    bool tooLarge = false;
};
// Run off the UI thread.
Decoded decodeWithPreview(const QByteArray& bytes);

// The copy a view paints: the preview scaled to the size it is drawn at, in device pixels. A drag
// frame then only copies pixels; the scaling happens when the drawn size changes.
class FittedCopy {
public:
    const QImage& of(const QImage& preview, QSizeF drawn, qreal dpr);
    const QImage& image() const { return fitted_; }

private:
    QImage fitted_;
};

// Painting tall pieces in bands of rows. The raster engine hands a fill of more than about 96
// rows to its thread pool and waits for it: on a drag frame that is a dozen round trips to other
// threads, which cost more wall time than the fills themselves whenever the machine is busy. A
// band stays below that, so it is filled on the UI thread at once.
inline constexpr int kPaintBandRows = 88;
void fillBanded(QPainter& p, const QRectF& r, const QColor& color);
// The copy drawn at its place, band by band (image in device pixels at its own ratio).
void drawImageBanded(QPainter& p, QPointF at, const QImage& image);
// A vertical line of the painter's pen (its width and colour, flat ends), filled band by band.
void drawVerticalBanded(QPainter& p, double x, double top, double bottom);

// The left-button drag of a view as steps since the last event.
class DragSteps {
public:
    void press(QPointF at) { last_ = at; }
    // The step from the last position while the left button is held; none otherwise.
    std::optional<QPointF> move(const QMouseEvent* e);

private:
    QPointF last_;
};

// Closes the page on the navigator that holds it (or the rail's), with the result.
void closeWith(QWidget* page, const Value& result);

// The app bar's one text action, dimmed while disabled.
class BarAction : public KxHoverButton {
    Q_OBJECT
public:
    BarAction(QColor color, QWidget* parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// An accent arc turning while something loads; runs only while shown.
class Spinner : public QWidget {
    Q_OBJECT
public:
    explicit Spinner(QWidget* parent, QColor color = {});

protected:
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    QVariantAnimation* turn_;
    QColor color_;
};

QLabel* textLabel(const QString& text, qreal px, int weight, QColor color, QWidget* parent);

// Loading: a spinner in the middle, and the message label (hidden) that takes its place.
QWidget* statusBox(QWidget* page, QColor ink, QLabel*& message);
// Shows text in place of the spinner of a statusBox.
void showStatusText(QWidget* status, QLabel* message, const QString& text);

// A bar 52 px high: back (closes the page without a value), the title, the action.
QWidget* appBar(QWidget* page, const QString& title, QColor ink, QAbstractButton* action);

} // namespace picture_tool

// A page that edits one picture: it decodes the bytes when it opens, and its result renders off
// the UI thread into PNG bytes that close it. The views and the action are the subclass's.
class PictureToolPage : public QWidget {
    Q_OBJECT
public:
    bool decoded() const { return !image_.isNull(); }
    const std::optional<QString>& error() const { return error_; }
    bool busy() const { return busy_; }
    QSize pictureSize() const { return image_.size(); }
    // A result that renders longer than this shows a spinner over the page.
    static constexpr int kBusySpinnerMs = 300;
    // That spinner; null until a render ran that long.
    QWidget* busySpinner() const { return busySpinner_; }

Q_SIGNALS:
    void loaded();

protected:
    explicit PictureToolPage(QWidget* parent) : QWidget(parent) {}
    // Decodes bytes off the UI thread, then calls pictureShown (or sets error_ and calls
    // pictureFailed), then refresh.
    void startLoading(QByteArray bytes);
    // Sets busy and runs render on a worker; its PNG closes the page. Empty bytes clear busy and
    // toast failedText (the page stays as it was).
    void renderAndClose(std::function<QByteArray()> render, QString failedText);

    virtual void pictureShown() = 0;
    virtual void pictureFailed() = 0;
    virtual void refresh() = 0;

    QImage image_;   // the whole picture, upright (within the decode budget)
    QImage preview_; // what is painted
    std::optional<QString> error_;
    bool busy_ = false;

private:
    static QCoro::Task<void> load(QPointer<PictureToolPage> self, QByteArray bytes);
    void showBusySpinner();
    void resizeEvent(QResizeEvent* e) override;
    QWidget* busySpinner_ = nullptr;
    quint64 busyRun_ = 0;
    static QCoro::Task<void> render(QPointer<PictureToolPage> self, std::function<QByteArray()> work, QString failedText);
};

} // namespace qz
