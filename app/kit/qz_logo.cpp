#include "qz_logo.h"

#include <QFuture>
#include <QImage>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <mutex>

#include "kx_style.h"

namespace qz {

namespace {

const QString kLogoPath = QStringLiteral(":/assets/brand/logo.png");
constexpr int kLogoKeptSide = 288;

QImage readLogo() {
    // The format is known: naming it (and not letting the reader guess) keeps the reader from
    // loading every image plugin to ask whether it reads PNG, which took longer than the decoding.
    QImageReader reader(kLogoPath, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    QImage logo = reader.read();
    // Kept decoded for the whole run: at the largest size it shows (under 100 px across, at up to
    // three device pixels each) rather than the source's 512 px, a megabyte.
    if (logo.width() > kLogoKeptSide || logo.height() > kLogoKeptSide)
        logo = logo.scaled(kLogoKeptSide, kLogoKeptSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return logo;
}

struct LogoSource {
    std::once_flag started, done;
    QFuture<QImage> reading;
    QImage picture;
};

LogoSource& logoSource() {
    static LogoSource s;
    return s;
}

} // namespace

void QzLogo::preload() {
    LogoSource& s = logoSource();
    std::call_once(s.started, [&s] { s.reading = QtConcurrent::run(&readLogo); });
}

QImage QzLogo::picture() {
    LogoSource& s = logoSource();
    std::call_once(s.done, [&s] {
        preload();
        // A read the pool has not started yet is run here instead of waited for.
        s.picture = s.reading.result();
    });
    return s.picture;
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
