#include "qz_logo.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <cmath>

#include "kx_style.h"

namespace qz {

namespace {
const QString kLogoPath = QStringLiteral(":/assets/brand/logo.png");
} // namespace

QImage QzLogo::picture() {
    static const QImage img(kLogoPath);
    return img;
}

QzLogo::QzLogo(qreal size, QWidget* parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("qzLogo"));
    setFixedSize(sizeHint());
}

QSize QzLogo::sizeHint() const {
    const int e = int(std::ceil(size_));
    return QSize(e, e);
}

void QzLogo::paintEvent(QPaintEvent*) {
    const QImage img = picture();
    if (img.isNull()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::Antialiasing);
    // Cover the square: the shorter side fills it, the longer one is cropped in the middle.
    const QRectF square(0, 0, size_, size_);
    const QSizeF s = QSizeF(img.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
    p.setClipRect(square);
    p.drawImage(QRectF(QPointF((size_ - s.width()) / 2, (size_ - s.height()) / 2), s), img);
}

QzSplash::QzSplash(QWidget* parent) : QWidget(parent), logo_(new QzLogo(kLogoSize, this)) {
    setObjectName(QStringLiteral("qzSplash"));
}

void QzSplash::resizeEvent(QResizeEvent*) {
    const QSize s = logo_->sizeHint();
    logo_->move((width() - s.width()) / 2, (height() - s.height()) / 2);
}

void QzSplash::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(KxRgb::splash));
}

} // namespace qz
