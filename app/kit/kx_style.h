#pragma once
// The UI-style kit's glyphs, shadows, motion and the centre toast, over the palette and fonts of
// base/kx_palette.h. Every colour and size the kit's views paint with is named there or here (or,
// for sizes that only one view uses, at the top of that view's file), so a screen never carries a
// colour literal of its own.

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QObject>
#include <QString>
#include <functional>

#include "base/kx_palette.h"
#include "base/report_caught.h"

class QWidget;
class QPainter;

namespace qz {

class Timer;

// Sets the kit's brightness (KxTheme) and, when it changes, repaints every open window: every kit
// view paints from the palette at paint time, so one repaint brings the new colours.
void kxSetDark(bool dark);

// Standard glyphs of the kit, drawn as paths so they tint to any colour at any size.
enum class KxGlyph {
    Reply, Tick, DoubleTick, Error, Eye, Blocked, SoundOff, Copy, Delete, Forward, Pin, Edit, Select, Info,
    // menu rows: magnifier, bell, crossed-out bell, plus in a circle, arrow out of a door, flag,
    // arrow into a tray, arrow out of a box, handset, camera, speech bubble, person with a minus,
    // crossed-out eye, turning arrow, speaker with waves, arrow out of a box's corner (open)
    Search, Bell, BellOff, PlusCircle, Exit, Flag, Download, Share, Phone, Video, Chat, PersonMinus, EyeOff, Refresh,
    SoundOn, Open
};
QIcon kxIcon(KxGlyph glyph);
// Paints the glyph straight into a square in one colour (a 24 x 24 design scaled to it): the
// vector painter behind kxIcon, for views that paint glyphs on every frame.
void kxPaintGlyph(QPainter& p, KxGlyph glyph, const QRectF& square, const QColor& color);
// Paints an icon tinted with one colour into a square.
void kxPaintIcon(QPainter& p, const QIcon& icon, const QRectF& square, const QColor& color);
// A short run of emoji (a reaction) at a pixel size, left-aligned and centred in height in r. The
// colour glyphs are shaped and decoded once and copied from a picture afterwards: drawn as text
// they are decoded again on every paint.
void kxPaintEmoji(QPainter& p, const QRectF& r, const QString& emoji, qreal px, const QColor& ink);
// The width of the same run (measured once).
qreal kxEmojiWidth(const QString& emoji, qreal px);
// A soft shadow under a rounded rectangle: `spread` outlines, each one pixel wider than the last
// and filled with `ring`, dropped `drop` pixels down. The layers add up towards the middle.
void kxPaintShadow(QPainter& p, const QRectF& r, qreal radius, const QColor& ring, int spread, qreal drop);
// Paints what draw paints inside area (its own coordinates from area's top left) from a picture
// kept under key: small pieces drawn alike on every frame (a time stamp, an initial's disc) are
// shaped and filled once. Under a scale or rotation it draws directly. key must name everything
// that changes the picture.
void kxPaintCached(QPainter& p, const QRectF& area, const QString& key, const std::function<void(QPainter&)>& draw);

// A value that runs from 0 to 1 (or back) over a duration on qz::Clock, so tests drive it with the
// fake clock. Frames come every 16 ms.
class KxTween : public QObject {
    Q_OBJECT
public:
    explicit KxTween(QObject* parent = nullptr);
    double value() const { return value_; }
    bool running() const;
    void forward(qint64 ms);
    void reverse(qint64 ms);
    void setValue(double v);

Q_SIGNALS:
    void tick(double value);
    void finished(double value);

private:
    void step();
    void run(double target, qint64 ms);
    Timer* timer_;
    double value_ = 0;
    double from_ = 0;
    double to_ = 0;
    qint64 started_ = 0;
    qint64 duration_ = 0;
};

namespace KxCurve {
double easeOut(double t);      // decelerate
double easeIn(double t);       // accelerate
double easeOutCubic(double t);
double easeOutBack(double t);  // slight overshoot
// The cubic Bézier from (0, 0) to (1, 1) through the two control points, at time t (0..1).
double bezier(double x1, double y1, double x2, double y2, double t);
// 2^(-10t) * sin((t - p/4) * 2pi / p) + 1: overshoots and settles; exactly 0 and 1 at the ends.
double elasticOut(double t, double period = 0.4);
} // namespace KxCurve

// Shows a short text in the middle of the context's window for 1400 ms; a newer toast replaces it
// at once. Empty texts (after the error filter) show nothing.
void showCenterToast(QWidget* context, const QString& text);
// The text of the toast on show, "" when none (tests and screens that must know).
QString centerToastText();
// The filter every toast text passes first: by default the friendly-error mapping, which turns a
// raw failure text into the user's message and a cancellation into "". An empty answer shows
// nothing. Tests may install their own; an empty function restores the default.
void setToastTextFilter(std::function<QString(const QString&)> filter);

} // namespace qz
