#pragma once
// The bodies a timeline row places for its message's kind: the kit's text bubble, pictures and
// videos (sized stand-ins until the media views come), albums, voice clips, files, call records,
// group invitations, channel and moment cards, and service lines. Each lays itself out at the
// width the row gives it, paints at its origin and tells what lies under a point.

#include <QRectF>
#include <QString>
#include <memory>

#include "conversation/timeline_inputs.h"
#include "conversation/timeline_model.h"
#include "conversation/timeline_rows.h"
#include "server/channel_api_records.h"
#include "server/social_api.h"

class QPainter;

namespace qz {

class RowBody {
public:
    virtual ~RowBody() = default;
    virtual qreal height(qreal width) const = 0;
    virtual void paint(QPainter& p, qreal width, const RowState& st) const = 0;
    // The bubble's box.
    virtual QRectF box(qreal width) const = 0;
    virtual RowHit hit(QPointF pos, qreal width) const = 0;
    virtual bool centred() const { return false; }
    // Nothing in it moves, turns or loads while it shows: a picture of it stands for it.
    virtual bool still() const { return false; }
    // The body's selectable text and the text position nearest to a point.
    virtual QString text() const { return {}; }
    virtual int cursorAt(QPointF, qreal) const { return 0; }
};

std::unique_ptr<RowBody> makeRowBody(const TimelineModel& model, int row, const TimelineInputs& in, bool dark, bool withAvatar);
// A quick guess of a body's height, without shaping any text.
qreal estimateBody(const TimelineModel& model, const TimelineRow& row, qreal width);

// Sizes the media stand-ins and the voice card share with their tests.
namespace TimelineBodySizes {
// The width limit of media cards for a body area of this width.
qreal cardLimit(qreal width);
// A picture's box at a width limit, from its pixel size (a square when unknown).
QSizeF visualSize(qint64 w, qint64 h, qreal limit);
} // namespace TimelineBodySizes

} // namespace qz
