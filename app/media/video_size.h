#pragma once
// The sizes shown under each video quality: what a clip of that many seconds will weigh once the
// host has re-encoded it.

#include <QString>

namespace qz {

// "约 2.5 MB" for a quality id ("high", "medium"; any other id counts as "low"), from a fixed rate
// per second of seconds (0.4 .. 600), capped by a share of sizeBytes when that is known (>= 1) and
// never below 1 KB. For "original": sizeBytes itself, or "原画质" without a size.
QString estimateVideoSize(qint64 sizeBytes, const QString& quality, double seconds);

// "" below 1; "1023 B"; "1024 KB" (rounded); "1.0 MB" (one decimal) up to "10 MB" and whole above.
QString formatMediaSize(qint64 bytes);

} // namespace qz
