/*
 * Plain arithmetic on milliseconds and strip pixels that keeps no state: each function gets the
 * current numbers and returns new ones. A drag passes through dragTarget once, then through msOf
 * and dragStart or dragEnd for each move.
 */
#include "video_trim_model.h"

#include <algorithm>
#include <cmath>

namespace qz::trim_model {

QString clock(qint64 ms) {
    const qint64 s = std::clamp<qint64>(ms / 1000, 0, 5940);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

qint64 originalSlice(qint64 size, int startMs, int endMs, int totalMs) {
    if (size > 0 && totalMs > 0) return std::llround(double(size) * (endMs - startMs) / totalMs);
    return size;
}

int openedTotal(qint64 durationMs) { return int(std::clamp<qint64>(durationMs, kMinSpanMs, INT32_MAX)); }

Span openingSpan(int totalMs, int maxMs) { return {0, maxMs > 0 && maxMs < totalMs ? maxMs : totalMs}; }

double xOf(int ms, double w, int totalMs) {
    const int t = totalMs > 0 ? totalMs : 1;
    return double(std::clamp(ms, 0, t)) / t * w;
}

int msOf(double x, double w, int totalMs) {
    const int t = totalMs > 0 ? totalMs : 1;
    if (w <= 0) return 0;
    return std::clamp(int(std::lround(x / w * t)), 0, t);
}

QString dragTarget(double x, double sx, double ex) {
    const double ds = std::abs(x - sx), de = std::abs(x - ex);
    // The start handle is tested first and wins when both are close: with sx 100 and ex 110, x 108
    // gives "start".
    if (ds <= 28 || (ds <= de && ds <= 48)) return QStringLiteral("start");
    if (de <= 48) return QStringLiteral("end");
    return QStringLiteral("play");
}

Span dragStart(Span span, int ms, int maxMs) {
    span.startMs = std::clamp(ms, 0, std::max(0, span.endMs - kMinSpanMs));
    // With a limit, the end follows the start.
    if (maxMs > 0 && span.endMs - span.startMs > maxMs) span.endMs = span.startMs + maxMs;
    return span;
}

Span dragEnd(Span span, int ms, int totalMs, int maxMs) {
    // The inner min keeps the lower bound from passing totalMs, because std::clamp needs its low
    // bound not above its high one.
    span.endMs = std::clamp(ms, std::min(span.startMs + kMinSpanMs, totalMs), totalMs);
    if (maxMs > 0 && span.endMs - span.startMs > maxMs) span.startMs = span.endMs - maxMs;
    return span;
}

} // namespace qz::trim_model
