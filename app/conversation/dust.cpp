/*
 * Turns pictures of rows into square grains and animates those grains as they drift, shrink and
 * fade. grainsOfAll picks one grain size from the total area, and grainsOf cuts each picture into
 * grains with random drift and delay. On each clock tick DustCloud repaints its clip area;
 * DustPainter then asks dustPose where every grain is at that clock value and blends the visible
 * ones into a reused frame image. Nothing is stored per frame about a grain, so a frame depends
 * just on the grains and the clock. When the clock finishes, the cloud drops its pictures, reports
 * once and deletes itself.
 */
#include "dust.h"

#include <QEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <array>
#include <cmath>

#include "kit/kx_style.h"

namespace qz {

namespace {

int cloudsAlive = 0;

// The easing of a grain's travel, tabled: a frame asks it for every grain.
struct EaseTable {
    // The table holds kSteps + 1 values so that at() can read the entry after the last interval's
    // start. For d = 1, x is 1024, i is held at 1023 and f becomes 1, which returns v[1024]
    // exactly.
    static constexpr int kSteps = 1024;
    std::array<float, kSteps + 1> v{};
    EaseTable() {
        for (int i = 0; i <= kSteps; ++i) v[size_t(i)] = float(KxCurve::bezier(0.215, 0.61, 0.355, 1.0, double(i) / kSteps));
    }
    qreal at(qreal d) const {
        const qreal x = std::clamp(d, 0.0, 1.0) * kSteps;
        const int i = std::min(int(x), kSteps - 1);
        const qreal f = x - i;
        return v[size_t(i)] * (1 - f) + v[size_t(i) + 1] * f;
    }
};

const EaseTable& easeTable() {
    static const EaseTable t;
    return t;
}

// x * a / 255 on each of the four 8-bit channels at once.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = (t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8;
    t &= 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = x + ((x >> 8) & 0xff00ff) + 0x800080;
    x &= 0xff00ff00;
    return x | t;
}

} // namespace

// Dividing the area by the budget gives the area of one grain, and its root is the edge. 1000 x
// 600 pixels give sqrt(600000 / 31111), about 4.39; below 280000 square pixels the floor of 3
// applies and there are fewer grains than the budget.
qreal dustStep(qreal area) { return std::max(3.0, std::sqrt(std::max(0.0, area) / Dust::kGrainBudget)); }

int dustGrainSize(qreal step, qreal ratio) { return std::max(2, int(std::lround(step * ratio))); }

QList<DustGrain> grainsOf(const DustPiece& piece, qreal step, QRandomGenerator& random) {
    QList<DustGrain> out;
    const int w = piece.image.width();
    const int h = piece.image.height();
    if (w <= 0 || h <= 0 || piece.ratio <= 0) return out;
    const int size = dustGrainSize(step, piece.ratio);
    const int half = size / 2;
    // Pixels of another size or format can't be indexed with this picture's coordinates, so such a
    // piece is cut without the opacity test.
    const bool readable = !piece.pixels.isNull() && piece.pixels.size() == piece.image.size() &&
                          (piece.pixels.format() == QImage::Format_ARGB32_Premultiplied || piece.pixels.format() == QImage::Format_ARGB32);
    out.reserve(((w + size - 1) / size) * ((h + size - 1) / size));
    for (int y = 0; y < h; y += size) {
        // The middle row of a cell can lie below a cut last row, so it is held to the picture; the
        // column gets the same treatment.
        const quint32* line = readable ? reinterpret_cast<const quint32*>(piece.pixels.constScanLine(std::min(y + half, h - 1))) : nullptr;
        for (int x = 0; x < w; x += size) {
            if (line && qAlpha(line[std::min(x + half, w - 1)]) < Dust::kAlphaMin) continue;
            DustGrain g;
            // The last column and row are cut to the picture, so no grain reads past its edge.
            g.src = QRect(x, y, std::min(size, w - x), std::min(size, h - y));
            g.home = QPointF(x / piece.ratio + piece.rect.left(), y / piece.ratio + piece.rect.top());
            // The three draws are separate statements because C++ leaves the order of draws inside
            // one argument list open. A seeded generator thus gives the same grains again; skipped
            // cells draw nothing.
            const qreal r1 = random.generateDouble();
            const qreal r2 = random.generateDouble();
            const qreal r3 = random.generateDouble();
            g.drift = QPointF(24 + 70 * r1, -(18 + 64 * r2));
            // x / w stays below 1, so the delay stays below 0.42 + 0.14 = 0.56. With the 0.44 of
            // travel, even the last grain has finished when the clock reaches 1.
            g.delay = qreal(x) / w * Dust::kStagger + Dust::kJitter * r3;
            out << g;
        }
    }
    return out;
}

// The step comes from the area of all pieces together, so the grain budget is shared between them.
// The result has one list per piece in the same order, empty ones included, because DustPainter
// pairs pieces and grains by index.
QList<QList<DustGrain>> grainsOfAll(const QList<DustPiece>& pieces, QRandomGenerator& random) {
    qreal area = 0;
    for (const DustPiece& p : pieces) area += p.rect.width() * p.rect.height();
    const qreal step = dustStep(area);
    QList<QList<DustGrain>> out;
    out.reserve(pieces.size());
    for (const DustPiece& p : pieces) out << grainsOf(p, step, random);
    return out;
}

qreal dustEase(qreal d) { return easeTable().at(d); }

DustPose dustPose(const DustGrain& grain, qreal t, qreal ratio) {
    DustPose pose;
    // Before its delay a grain has d = 0 and is drawn at home, full size and opaque, so rows that
    // haven't started yet still look whole. A grain with delay 0.2 at t = 0.42 has d = 0.5: three
    // quarters of its size and half its opacity.
    const qreal d = std::clamp((t - grain.delay) / Dust::kMove, 0.0, 1.0);
    if (d >= 1) return pose;
    const qreal e = dustEase(d);
    pose.shown = true;
    pose.topLeft = grain.home + grain.drift * e;
    pose.scale = (1 - d / 2) / ratio;
    pose.opacity = 1 - d;
    return pose;
}

// ---- DustPainter ----

DustPainter::DustPainter(const QList<DustPiece>* pieces, const QList<QList<DustGrain>>* grains, QRectF clip)
    : pieces_(pieces), grains_(grains), clip_(clip) {}

// Works in device pixels: each grain is placed, cut to the frame, sampled and blended by hand,
// then the whole frame is drawn once. The painter keeps plain pointers to the lists, so their
// owner must keep them in place for as long as it paints.
void DustPainter::paint(QPainter& p, qreal t) {
    if (clip_.isEmpty()) return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSize size = (clip_.size() * dpr).toSize();
    if (size.isEmpty()) return;
    // The buffer is kept between frames and made anew when the size changes; since it still holds
    // the previous frame, it must be cleared each time.
    if (frame_.size() != size) frame_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    frame_.fill(Qt::transparent);
    const int fw = frame_.width();
    const int fh = frame_.height();
    quint32* frame = reinterpret_cast<quint32*>(frame_.bits());
    const qsizetype stride = frame_.bytesPerLine() / 4;
    bool any = false;
    for (qsizetype k = 0; k < pieces_->size() && k < grains_->size(); ++k) {
        const DustPiece& piece = (*pieces_)[k];
        QImage pic = piece.pixels;
        // The blending below needs premultiplied pixels. A piece that brings them in that format
        // avoids a conversion on every frame.
        if (pic.isNull() || pic.format() != QImage::Format_ARGB32_Premultiplied) pic = piece.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        const quint32* src = reinterpret_cast<const quint32*>(pic.constBits());
        const qsizetype srcStride = pic.bytesPerLine() / 4;
        for (const DustGrain& g : (*grains_)[k]) {
            const DustPose pose = dustPose(g, t, piece.ratio);
            if (!pose.shown) continue;
            const qreal k2 = pose.scale * dpr;   // picture pixels to frame pixels
            const int dx = int(std::lround((pose.topLeft.x() - clip_.left()) * dpr));
            const int dy = int(std::lround((pose.topLeft.y() - clip_.top()) * dpr));
            // A grain of 9 picture pixels at ratio 2 on a screen of ratio 2 covers 9 frame pixels
            // at the start and, at d = 0.5, round(9 * 0.75) = 7. The minimum of 1 also keeps the
            // divisions by dw and dh below valid.
            const int dw = std::max(1, int(std::lround(g.src.width() * k2)));
            const int dh = std::max(1, int(std::lround(g.src.height() * k2)));
            if (dx >= fw || dy >= fh || dx + dw <= 0 || dy + dh <= 0) continue;
            const quint32 alpha = quint32(std::lround(pose.opacity * 255));
            if (alpha == 0) continue;
            any = true;
            // The loops cover just the part of the grain inside the frame, which keeps the raw
            // pointer writes in bounds. With dx = -3 and dw = 9, u runs from 3 to 8.
            const int u0 = std::max(0, -dx), u1 = std::min(dw, fw - dx);
            const int v0 = std::max(0, -dy), v1 = std::min(dh, fh - dy);
            // Nearest picture pixel in 16.16 fixed point: no division per pixel.
            const qint64 stepX = (qint64(g.src.width()) << 16) / dw;
            // 9 picture rows on 7 frame rows give a step of 589824 / 7 = 84260, so frame row 6
            // reads picture row 505560 >> 16 = 7.
            const qint64 stepY = (qint64(g.src.height()) << 16) / dh;
            const int lastX = g.src.width() - 1;
            const int lastY = g.src.height() - 1;
            for (int v = v0; v < v1; ++v) {
                const int sy = g.src.top() + std::min(lastY, int((v * stepY) >> 16));
                const quint32* sl = src + sy * srcStride + g.src.left();
                quint32* dl = frame + (dy + v) * stride + dx;
                qint64 fx = u0 * stepX;
                for (int u = u0; u < u1; ++u, fx += stepX) {
                    quint32 s = sl[std::min(lastX, int(fx >> 16))];
                    if (!s) continue;
                    if (alpha < 255) s = byteMul(s, alpha);
                    const quint32 sa = s >> 24;
                    // Source-over for premultiplied colour: what lies below is weakened by the
                    // grain's alpha and the grain is added. An opaque pixel replaces it outright.
                    dl[u] = sa == 255 ? s : s + byteMul(dl[u], 255 - sa);
                }
            }
        }
    }
    if (!any) return;
    frame_.setDevicePixelRatio(dpr);
    p.save();
    p.setClipRect(clip_);
    p.drawImage(clip_.topLeft(), frame_);
    p.restore();
}

// ---- DustCloud ----

DustCloud::DustCloud(QWidget* host, QList<DustPiece> pieces, QRectF clip, QList<QList<DustGrain>> grains)
    : QWidget(host), pieces_(std::move(pieces)), grains_(std::move(grains)), painter_(&pieces_, &grains_, clip) {
    ++cloudsAlive;
    setObjectName(QStringLiteral("DustCloud"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Also covers grains that don't match the pieces one to one. The painter points at the member
    // itself, so it sees the lists assigned here.
    if (grains_.size() != pieces_.size()) {
        QRandomGenerator random(QRandomGenerator::global()->generate());
        grains_ = grainsOfAll(pieces_, random);
    }
    // Covering the host makes the widget's coordinates equal to the host's, in which the pieces
    // and the clip are given. eventFilter keeps this so when the host is resized.
    setGeometry(host->rect());
    host->installEventFilter(this);
    clock_ = new KxTween(this);
    const QRect dirty = clip.toAlignedRect();
    connect(clock_, &KxTween::tick, this, [this, dirty] { update(dirty); });
    connect(clock_, &KxTween::finished, this, &DustCloud::done);
    show();
    raise();
    clock_->forward(Dust::kCloudMs);
}

DustCloud::~DustCloud() { --cloudsAlive; }

int DustCloud::alive() { return cloudsAlive; }

qreal DustCloud::clock() const { return clock_->value(); }

int DustCloud::grainCount() const {
    int n = 0;
    for (const auto& g : grains_) n += int(g.size());
    return n;
}

void DustCloud::paintEvent(QPaintEvent*) {
    QPainter p(this);
    painter_.paint(p, clock_->value());
}

bool DustCloud::eventFilter(QObject* o, QEvent* e) {
    if (o == parentWidget()) {
        if (e->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Overlays opened meanwhile stay under the flying dust.
        if (e->type() == QEvent::ChildAdded) raise();
    }
    // The filter just watches: returning false lets the host handle its events as usual.
    return false;
}

// Clearing the lists leaves the painter's pointers valid, now to empty lists. The callback is
// moved out before it runs, so it can't run twice, and deletion is deferred because this slot is
// called from a signal of the cloud's own clock.
void DustCloud::done() {
    hide();
    // The pictures go now, not when the event loop gets round to deleting the widget.
    pieces_.clear();
    grains_.clear();
    if (auto fn = std::exchange(onDone_, nullptr)) fn();
    deleteLater();
}

} // namespace qz
