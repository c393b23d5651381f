#pragma once
// Pieces shared by the lock screen and the passcode pages (not used elsewhere).

#include "kit/kx_page.h"
#include "kit/kx_style_dialogs.h"
#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace qz {

class KxTween;
class PasscodeDots;
class PasscodePad;

enum class LockGlyph { Lock, Backspace, Face, Fingerprint, QuietBell, Computer, SignOut };
void paintLockGlyph(QPainter& p, LockGlyph glyph, QPointF centre, double size, QColor color, bool outline = false);

// A glyph, optionally in a filled circle.
class GlyphLabel : public QWidget {
public:
    GlyphLabel(LockGlyph glyph, double size, QColor color, QColor circle, int edge, QWidget* parent,
               bool outline = false, QColor gradientEnd = {});

protected:
    void paintEvent(QPaintEvent*) override;

private:
    LockGlyph glyph_;
    double size_;
    QColor color_, circle_, gradientEnd_;
    bool outline_;
};

// The face or fingerprint button of the keypad's left cell.
class BioButton : public QAbstractButton {
public:
    BioButton(const QString& kind, const QString& name, QColor color, int size, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool face_;
    QColor color_;
    int size_;
};

// A flat text button.
class LinkButton : public QAbstractButton {
public:
    LinkButton(const QString& text, QColor color, double px, QWidget* parent, int weight = 400);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor color_;
};

// One row of a settings list: a title and, at its end, a radio mark, a switch or a forward arrow.
class SettingRow : public KxHoverButton {
public:
    enum class End { None, Radio, Switch, Arrow };
    SettingRow(const QString& title, End end, QWidget* parent, QColor titleColor = {}, int weight = 400);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    End end_;
    QColor titleColor_;
};

// A turning ring (busy), in white.
class BusyRing : public QWidget {
public:
    explicit BusyRing(int edge, QColor color, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void timerEvent(QTimerEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    QColor color_;
    int angle_ = 0;
    int timer_ = 0;
};

// Shakes a dots row sideways for 420 ms.
class Shaker : public QObject {
public:
    explicit Shaker(PasscodeDots* dots);
    void shake();
    bool running() const;

private:
    PasscodeDots* dots_;
    KxTween* tween_;
};

// The brand logo on the lock's backdrop, over the app while it is covered but not locked.
class LogoBackdrop : public QWidget {
public:
    explicit LogoBackdrop(QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

// The frame of the passcode pages: app bar, lock outline, prompt, dots, error line, selector,
// keypad; keys typed on the keyboard count as on the lock screen.
class PadPage : public QWidget {
public:
    struct Options {
        QString title;
        int length = 4;
        std::function<void(QString)> onDigit;
        std::function<void()> onDelete;
        QWidget* selector = nullptr;
        QWidget* bioButton = nullptr;
    };
    PadPage(Options options, QWidget* parent);
    void set(const QString& prompt, int length, int filled, const QString& error);
    void shake();
    PasscodeDots* dots() const { return dots_; }
    PasscodePad* pad() const { return pad_; }
    QLabel* errorLine() const { return error_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    Options o_;
    KxPageBar* bar_;
    QLabel* prompt_;
    PasscodeDots* dots_;
    Shaker* shaker_;
    QLabel* error_;
    PasscodePad* pad_;
};

} // namespace qz
