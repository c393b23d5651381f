#pragma once
// What a test reads off a shown timeline to tell that paging kept the reader's place.

#include <QString>
#include <cmath>

#include "conversation/timeline.h"

namespace qz::test {

// The message ID of the row on screen nearest the timeline's middle ("" when none is on screen).
inline QString middleRow(const Timeline& t) {
    QString best;
    qreal distance = 1e9;
    for (const TimelineRow& r : t.model().rows()) {
        const QString id = t.model().messageOf(r).clientMsgID();
        if (const auto rect = t.rowRect(id)) {
            const qreal d = std::abs(rect->center().y() - t.height() / 2.0);
            if (d < distance) {
                distance = d;
                best = id;
            }
        }
    }
    return best;
}

} // namespace qz::test
