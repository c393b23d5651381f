#pragma once
// What the media benchmarks measure a run with, and the photo they work on.
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <ctime>
#include <functional>

// Runs the event loop until done (at most ms): what a page waits for lands by its own events.
inline bool spinUntil(const std::function<bool()>& done, int ms) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// The CPU time of the calling (UI) thread so far: the decoders run on other threads.
inline double uiThreadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// Starts the peak resident set afresh at the current one (Linux: "5" into clear_refs), so a
// figure is this run's own and not the making of its pictures.
inline void resetPeakResident() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The peak resident set of this process since the last reset, in bytes.
inline qint64 peakResident() {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
    return 0;
}

// A 4000 x 3000 JPEG with some detail, so the encoders and decoders have work to do.
inline QByteArray detailedPhoto12mp() {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor(30, 120, 200));
    g.setColorAt(1, QColor(230, 160, 40));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 400; ++i) p.fillRect((i * 97) % 3900, (i * 53) % 2900, 60, 40, QColor::fromHsv(i % 360, 180, 220));
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return bytes;
}

// Photo n of a camera roll: 4000 x 3000, a gradient and blocks of colour, as JPEG bytes. With grain
// it weighs what a real photo does (3 to 5 MB); without, a tenth of that.
inline QByteArray cameraPhoto12mp(int n, bool grain) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient g(0, 0, 4000, 3000);
    g.setColorAt(0, QColor::fromHsv(n * 40, 160, 210));
    g.setColorAt(1, QColor(230, 160, 40));
    p.fillRect(img.rect(), g);
    for (int i = 0; i < 300; ++i) p.fillRect((i * 97 + n) % 3900, (i * 53) % 2900, 60, 40, QColor::fromHsv(i % 360, 180, 220));
    p.end();
    if (grain) {
        quint32 seed = 12345u + quint32(n);
        for (int y = 0; y < img.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
            for (int x = 0; x < img.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int d = int(seed >> 27) - 16;
                const QRgb c = line[x];
                line[x] = qRgb(qBound(0, qRed(c) + d, 255), qBound(0, qGreen(c) + d, 255), qBound(0, qBlue(c) + d / 2, 255));
            }
        }
    }
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG", 90);
    return bytes;
}
