#pragma once
// The sizes shown under each video quality: what a clip of that many seconds will weigh once the
// host has re-encoded it.

#include <QString>

namespace qz {

// "约 2.5 MB" for a quality id ("high", "medium"; any other id counts as "low"): what the host's
// trim makes the clip weigh. A fixed rate per second of seconds (at least 0.4); with sizeBytes
// known (>= 1) at most a share of it, at least 5 KB a second and never more than sizeBytes itself;
// never below 1 KB. For "original": sizeBytes itself, or "原画质" without a size.
QString estimateVideoSize(qint64 sizeBytes, const QString& quality, double seconds);

// "" below 1; "1023 B"; "1024 KB" (rounded); "1.0 MB" (one decimal) up to "10 MB" and whole above.
QString formatMediaSize(qint64 bytes);

} // namespace qz
