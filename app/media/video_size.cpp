#include "video_size.h"

#include <algorithm>
#include <cmath>

#include "base/l10n.h"

namespace qz {

namespace {
struct Rate {
    double mibPerSecond;
    double shareOfKnown;
};
// The host makes a clip weigh what these give (its own quality table holds the same figures), so
// the estimate is what comes out: a rate per second, capped by a share of a known size, never
// below what an encoder can make of a second, and never above the known size itself.
Rate rateOf(const QString& quality) {
    if (quality == u"high") return {0.5, 0.72};
    if (quality == u"medium") return {0.22, 0.4};
    return {0.1, 0.18};
}
constexpr double kFloorBytesPerSecond = 5 * 1024;
} // namespace

QString formatMediaSize(qint64 n) {
    if (n < 1) return {};
    if (n < 1024) return QString::number(n) + QStringLiteral(" B");
    if (n < 1048576) return QString::number(std::llround(double(n) / 1024)) + QStringLiteral(" KB");
    const double x = double(n) / 1048576;
    if (x >= 10) return QString::number(std::llround(x)) + QStringLiteral(" MB");
    return QString::number(x, 'f', 1) + QStringLiteral(" MB");
}

QString estimateVideoSize(qint64 sizeBytes, const QString& quality, double seconds) {
    if (quality == u"original") {
        const QString known = formatMediaSize(sizeBytes);
        return known.isEmpty() ? L(QStringLiteral("原画质")) : known;
    }
    const Rate rate = rateOf(quality);
    // NaN counts as the shortest clip. A long clip is counted whole: the host encodes all of it.
    const double s = std::isnan(seconds) ? 0.4 : std::max(seconds, 0.4);
    qint64 estimate = std::llround(s * rate.mibPerSecond * 1048576);
    if (sizeBytes >= 1) {
        estimate = std::min(estimate, qint64(std::llround(double(sizeBytes) * rate.shareOfKnown)));
        estimate = std::max(estimate, qint64(std::llround(s * kFloorBytesPerSecond)));
        estimate = std::min(estimate, sizeBytes);
    }
    estimate = std::max<qint64>(estimate, 1024);
    return L(QStringLiteral("约 %s"), formatMediaSize(estimate));
}

} // namespace qz
