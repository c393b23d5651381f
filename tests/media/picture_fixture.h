#pragma once
// What the picture and video tool tests share: pictures made on the spot (one stored on its side
// with an orientation tag), mouse drags as a mouse sends them, and a navigator of the test's own
// with a page pushed by route name.

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QtEndian>
#include <QTest>
#include <any>
#include <optional>

#include "kit/fold_layout.h"
#include "kit/page_routes.h"
#include "qz_test.h"

namespace qz::test {

inline QByteArray encoded(const QImage& image, const char* format = "PNG") {
    QByteArray out;
    QBuffer b(&out);
    b.open(QIODevice::WriteOnly);
    image.save(&b, format);
    return out;
}

// The JPEG tagged "turn 90 degrees clockwise to show", as a phone writes a photo held upright.
inline QByteArray turnedJpeg(const QImage& stored) {
    const QByteArray jpeg = encoded(stored, "JPEG");
    QByteArray tiff("II*\0", 4);
    char b[4];
    const auto le16 = [&](quint16 v) { qToLittleEndian<quint16>(v, b); tiff.append(b, 2); };
    const auto le32 = [&](quint32 v) { qToLittleEndian<quint32>(v, b); tiff.append(b, 4); };
    le32(8), le16(1), le16(0x0112), le16(3), le32(1), le32(6), le32(0);
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xff\xe1", 2);
    qToBigEndian<quint16>(quint16(app1.size() + 2), b);
    seg.append(b, 2);
    return jpeg.left(2) + seg + app1 + jpeg.mid(2);
}

// Columns left of `split` red, the rest blue.
inline QImage split(QSize size, int at) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::blue);
    for (int y = 0; y < size.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        std::fill(line, line + at, qRgb(255, 0, 0));
    }
    return img;
}

inline bool reddish(QRgb c) { return qRed(c) > 200 && qBlue(c) < 60; }
inline bool bluish(QRgb c) { return qBlue(c) > 200 && qRed(c) < 60; }

// A press, moves in steps with the left button held, and a release, as a mouse would send them.
inline void dragOn(QWidget* w, QPointF from, QPointF to, int steps = 6) {
    QTest::mousePress(w, Qt::LeftButton, {}, from.toPoint());
    for (int i = 1; i <= steps; ++i) {
        const QPointF at = from + (to - from) * (double(i) / steps);
        QMouseEvent e(QEvent::MouseMove, at, w->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    QTest::mouseRelease(w, Qt::LeftButton, {}, to.toPoint());
}

// A navigator of the test's own with a page pushed by its route name, its result awaited.
struct Pushed {
    QzNavigator nav;
    QWidget* page = nullptr;
    std::optional<QCoro::Task<Value>> result;
    Pushed(const QString& route, std::any args, QSize size = {1100, 760}) {
        nav.resize(size);
        nav.replaceTop(new QWidget, QStringLiteral("/base"));
        nav.QWidget::show();
        page = QzRoutes::make(route, args);
        if (page) result.emplace(nav.push(page, route));
    }
    Value closedWith() { return await(std::move(*result)); }
    bool open() const { return nav.top() == page; }
};

template <typename P> inline bool loaded(P* page) { return waitUntil([&] { return page->decoded() || page->error(); }, 10000); }


} // namespace qz::test
