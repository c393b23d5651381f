#pragma once
// The trim page's selection rules, apart from its widgets: the clock texts, the strip's mapping
// between milliseconds and x, which handle a drag takes, and how a drag moves the span. The span
// is never shorter than 400 ms and, with a limit, never longer than it.

#include <QString>

namespace qz::trim_model {

inline constexpr int kMinSpanMs = 400;

// "m:ss" of whole seconds, clamped to 0 .. 99:00.
QString clock(qint64 ms);

// The share of a known size the span covers (rounded); size itself when the length is unknown.
qint64 originalSlice(qint64 size, int startMs, int endMs, int totalMs);

// The selection a video of totalMs (raised to 400) opens with: 0 .. maxMs, or the whole video.
struct Span {
    int startMs = 0;
    int endMs = 0;
    bool operator==(const Span&) const = default;
};
int openedTotal(qint64 durationMs);
Span openingSpan(int totalMs, int maxMs);

// The strip of width w over a video of totalMs (0 counts as 1).
double xOf(int ms, double w, int totalMs);
int msOf(double x, double w, int totalMs);

// What a horizontal drag starting at x takes: "start", "end" or "play".
QString dragTarget(double x, double sx, double ex);

// The span after the start or end handle was dragged to ms.
Span dragStart(Span span, int ms, int maxMs);
Span dragEnd(Span span, int ms, int totalMs, int maxMs);

} // namespace qz::trim_model
