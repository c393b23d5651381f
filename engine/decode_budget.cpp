#include "decode_budget.h"

#include <QList>
#include <QPair>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace qz {

namespace {

quint16 headerLe16(const uchar* p) { return quint16(p[0] | p[1] << 8); }
quint32 headerLe32(const uchar* p) { return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24; }
quint16 headerBe16(const uchar* p) { return quint16(p[0] << 8 | p[1]); }
quint32 headerBe32(const uchar* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | quint32(p[3]); }
int headerSide(qint64 v) { return int(std::min<qint64>(std::abs(v), std::numeric_limits<int>::max())); }

// Whether a PNG is interlaced: its decoder then reads the whole picture, whatever size is asked.
bool interlacedPng(const QByteArray& bytes) {
    return bytes.size() > 28 && bytes.startsWith("\x89PNG\r\n\x1a\n") && bytes.mid(12, 4) == "IHDR" && bytes.at(28) != 0;
}

// The coefficients a JPEG's decoder keeps for the whole picture, from its frame header and first
// scan header: libjpeg keeps them when the picture comes in several scans (progressive, or the
// first scan without every component) and decodes it all before it gives a row, at any scale.
// Rows of blocks are whole units of each component's sampling. 0 for a picture read a row of
// blocks at a time, or for anything that is not a JPEG's headers.
qint64 jpegCoefficientBytes(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    if (n < 4 || b[0] != 0xff || b[1] != 0xd8) return 0;
    qint64 width = 0, height = 0;
    bool progressive = false;
    QList<QPair<int, int>> sampling; // of each component, none until the frame header
    qsizetype i = 2;
    while (i < n) {
        // Bytes between segments are skipped up to the next marker, as the decoder does.
        while (i < n && b[i] != 0xff) ++i;
        while (i < n && b[i] == 0xff) ++i;
        if (i >= n) return 0;
        const uchar marker = b[i++];
        if (marker == 0xd9) return 0;                                 // the end before a scan
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8)) continue; // no length
        if (i + 2 > n) return 0;
        const int length = headerBe16(b + i);
        if (length < 2 || i + length > n) return 0;
        const uchar* seg = b + i + 2;
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame && sampling.isEmpty()) {
            if (length < 8) return 0;
            height = headerBe16(seg + 1);
            width = headerBe16(seg + 3);
            const int count = seg[5];
            if (count < 1 || length < 8 + 3 * count) return 0;
            for (int c = 0; c < count; ++c) sampling.append({std::max(1, seg[7 + 3 * c] >> 4), std::max(1, seg[7 + 3 * c] & 15)});
            progressive = marker == 0xc2 || marker == 0xc6 || marker == 0xca || marker == 0xce;
        } else if (marker == 0xda) {
            if (sampling.isEmpty() || length < 3 || width <= 0 || height <= 0) return 0;
            if (!progressive && seg[0] >= sampling.size()) return 0;
            int hMax = 1, vMax = 1;
            for (const auto& [h, v] : sampling) {
                hMax = std::max(hMax, h);
                vMax = std::max(vMax, v);
            }
            qint64 total = 0;
            for (const auto& [h, v] : sampling) {
                const qint64 across = (width * h + hMax * 8 - 1) / (hMax * 8), down = (height * v + vMax * 8 - 1) / (vMax * 8);
                total += (across + h - 1) / h * h * ((down + v - 1) / v * v) * 64 * 2;
            }
            return total;
        }
        i += length;
    }
    return 0;
}

// The largest picture an icon file (ICO, CUR) really holds, from its directory and each entry's
// own header: a PNG's IHDR, or a bitmap's header where the entry leaves a side at 0 (which the
// decoder then takes from the bitmap). None for a file the icon decoder would not take.
std::optional<QSize> iconPictureSize(const QByteArray& bytes) {
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    const qsizetype n = bytes.size();
    // What the icon decoder looks at to take a file for its own.
    if (n < 22 || headerLe16(b) != 0 || (headerLe16(b + 2) != 1 && headerLe16(b + 2) != 2)) return std::nullopt;
    const bool cursor = headerLe16(b + 2) == 2;
    if (b[9] != 0 || (!cursor && (headerLe16(b + 10) > 1 || headerLe16(b + 12) > 32)) || headerLe32(b + 14) < 40) return std::nullopt;
    const int count = headerLe16(b + 4);
    QSize largest;
    for (int e = 0; e < count && 6 + 16 * qsizetype(e + 1) <= n; ++e) {
        const uchar* entry = b + 6 + 16 * e;
        const qint64 at = headerLe32(entry + 12);
        QSize real(entry[0] ? entry[0] : 256, entry[1] ? entry[1] : 256);
        if (at + 24 <= n && bytes.mid(at, 8) == "\x89PNG\r\n\x1a\n" && bytes.mid(at + 12, 4) == "IHDR") {
            real = QSize(headerSide(headerBe32(b + at + 16)), headerSide(headerBe32(b + at + 20)));
        } else if (at + 12 <= n) {
            const qint64 bmpWidth = qint32(headerLe32(b + at + 4)), bmpHeight = qint32(headerLe32(b + at + 8));
            real = QSize(entry[0] ? entry[0] : headerSide(bmpWidth), entry[1] ? entry[1] : headerSide(bmpHeight / 2));
        }
        if (!largest.isValid() || pictureBytes(real) > pictureBytes(largest)) largest = real;
    }
    if (!largest.isValid()) return std::nullopt;
    return largest;
}

// The scale Qt's JPEG reader asks libjpeg for when asked for target: the integer ratio of the
// sides, down to 1, 2, 4 or 8.
int jpegScaleFor(QSize size, QSize target) {
    const int ratio = std::min(size.width() / std::max(1, target.width()), size.height() / std::max(1, target.height()));
    return ratio < 2 ? 1 : ratio < 4 ? 2 : ratio < 8 ? 4 : 8;
}

QSize scaledBy(QSize size, double factor) {
    return QSize(std::max(1, int(size.width() * factor)), std::max(1, int(size.height() * factor)));
}

} // namespace

std::optional<QSize> gifCanvasSize(const QByteArray& bytes) {
    if (bytes.size() < 10 || !(bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))) return std::nullopt;
    const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
    return QSize(b[6] | b[7] << 8, b[8] | b[9] << 8);
}

DecoderHold decoderHoldOf(const QByteArray& bytes) {
    DecoderHold hold;
    if (const std::optional<QSize> canvas = gifCanvasSize(bytes)) {
        hold.size = canvas;
        hold.whole = true;
    } else if (const std::optional<QSize> icon = iconPictureSize(bytes)) {
        hold.size = icon;
        hold.whole = true;
    } else {
        hold.whole = interlacedPng(bytes);
        hold.keeps = jpegCoefficientBytes(bytes);
        hold.jpeg = bytes.size() >= 3 && uchar(bytes[0]) == 0xff && uchar(bytes[1]) == 0xd8 && uchar(bytes[2]) == 0xff;
    }
    return hold;
}

qint64 decodeHolds(const DecoderHold& hold, QSize size, QSize target, bool scalable) {
    qint64 total = hold.keeps + pictureBytes(target);
    if (!scalable) return total + (target == size ? 0 : pictureBytes(size));
    if (hold.jpeg) {
        const int scale = jpegScaleFor(size, target);
        const QSize given((size.width() + scale - 1) / scale, (size.height() + scale - 1) / scale);
        if (given != target) total += pictureBytes(given);
    }
    return total;
}

std::optional<QSize> decodeSizeWithinBudget(const DecoderHold& hold, QSize size, QSize wanted, bool scalable, qint64 budget) {
    if (size.isEmpty() || wanted.isEmpty()) return std::nullopt;
    wanted = wanted.boundedTo(size);
    if (decodeHolds(hold, size, wanted, scalable) <= budget) return wanted;
    if (hold.jpeg && scalable) {
        // The largest of libjpeg's own scales within the budget: nothing is scaled after it.
        for (const int scale : {1, 2, 4, 8}) {
            const QSize step(std::max(1, size.width() / scale), std::max(1, size.height() / scale));
            if (step.width() > wanted.width() || step.height() > wanted.height()) continue;
            if (decodeHolds(hold, size, step, scalable) <= budget) return step;
        }
        return std::nullopt;
    }
    // The picture handed out takes what the decoder leaves of the budget.
    const qint64 fixed = decodeHolds(hold, size, QSize(1, 1), scalable) - 4;
    const qint64 room = budget - fixed;
    if (room < 4) return std::nullopt;
    QSize target = scaledBy(wanted, std::sqrt(double(room) / double(pictureBytes(wanted))));
    while (decodeHolds(hold, size, target, scalable) > budget && target != QSize(1, 1)) target = scaledBy(target, 0.99);
    if (decodeHolds(hold, size, target, scalable) > budget) return std::nullopt;
    return target;
}

} // namespace qz
