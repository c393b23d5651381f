#pragma once
// Drawing over a picture before it is sent: a pen in a colour of the colour bar, an eraser that
// takes whole strokes, undo and redo. Done closes with a PNG at the picture's own size up to the
// size it is sent at (the input bytes unchanged when nothing is drawn); cancel or Back closes without a value.

#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <functional>
#include <optional>

#include "media/picture_tool.h"

namespace qz {

// The pen colour at t (0 .. 1) along the colour bar: the hues from red to pink over the first
// 78 %, then brown, black, grey and white.
QColor markupColor(double t);

// The colour bar: a rounded gradient through 25 pen colours with a round thumb at value. A press
// or a drag at x reports x / width (0 .. 1); without a callback it ignores input.
class ColorBar : public QWidget {
    Q_OBJECT
public:
    explicit ColorBar(QWidget* parent = nullptr);
    double value() const { return value_; }
    void setValue(double value);
    void setOnChanged(std::function<void(double)> onChanged);
    bool enabledForInput() const { return bool(onChanged_); }
    QSize sizeHint() const override { return {240, 34}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;

private:
    void report(double x);
    double value_ = 0;
    std::function<void(double)> onChanged_;
};

class MarkupArea;
class MarkupCell;

class MarkupPage : public PictureToolPage {
    Q_OBJECT
public:
    struct Stroke {
        QColor color;
        QList<QPointF> points; // logical pixels of the drawing area
        bool operator==(const Stroke&) const = default;
    };
    using Strokes = QList<Stroke>;
    static constexpr double kPenWidth = 4.2;
    static constexpr double kEraseReach = 22;

    explicit MarkupPage(QByteArray bytes, QWidget* parent = nullptr);

    const Strokes& strokes() const { return strokes_; }
    int undoSteps() const { return int(undo_.size()); }
    int redoSteps() const { return int(redo_.size()); }
    bool erasing() const { return erasing_; }
    double tone() const { return tone_; }
    QRectF imageRect() const { return imageRect_; }
    QWidget* area() const;
    ColorBar* colorBar() const { return colorBar_; }
    // The tool bar's cells by name: "cancel", "undo", "redo", "pen", "eraser", "done".
    QAbstractButton* cell(const QString& name) const;

    void setErasing(bool erasing);
    void setTone(double tone);
    void undoStroke();
    void redoStroke();
    void finish();

    // The gestures on the drawing area, in its coordinates.
    void gestureStart(QPointF p);
    void gestureMove(QPointF p);
    void gestureEnd();

protected:
    void pictureShown() override;
    void pictureFailed() override;
    void refresh() override;

private:
    void erase(QPointF p);
    // The strokes drawn over the whole picture: points mapped from the view to its pixels.
    static QByteArray render(const QImage& image, const QRectF& shown, const Strokes& strokes);

    QByteArray bytes_;
    bool erasing_ = false;
    double tone_ = 0;
    Strokes strokes_;
    QList<Strokes> undo_;
    QList<Strokes> redo_;
    std::optional<Strokes> before_;
    int live_ = -1; // index in strokes_ of the stroke being drawn
    QRectF imageRect_;
    MarkupArea* area_ = nullptr;
    ColorBar* colorBar_ = nullptr;
    QList<MarkupCell*> cells_;
    friend class MarkupArea;
};

// Paints one stroke: a polyline with round caps and joins, or a dot where it has no length.
void paintMarkupStroke(QPainter& p, const QList<QPointF>& points, const QColor& color, double width);

// Registers the page under its route name (routes::kMarkup).
void installMarkupPage();

} // namespace qz
