#pragma once
// The brand logo and the splash that covers the time before the start screen knows its page.

#include <QWidget>

namespace qz {

// The packaged logo picture scaled to cover a square of the given edge (logical pixels).
class QzLogo : public QWidget {
    Q_OBJECT
public:
    explicit QzLogo(qreal size, QWidget* parent = nullptr);
    qreal logoSize() const { return size_; }
    QSize sizeHint() const override;
    // The packaged picture (null when it is missing from the build).
    static QImage picture();
    // Starts decoding the picture on a worker, so that the first paint finds it ready.
    static void preload();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    qreal size_;
};

// A full-window box of the splash colour with the logo at 96 in its centre; the same in both themes.
class QzSplash : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kLogoSize = 96;
    explicit QzSplash(QWidget* parent = nullptr);
    QzLogo* logo() const { return logo_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QzLogo* logo_;
};

} // namespace qz
