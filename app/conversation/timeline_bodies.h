#pragma once
// The bodies a timeline row places for its message's kind: the kit's text bubble, pictures and
// videos, albums and files (the media views' bodies), voice clips, call records,
// group invitations, channel and moment cards, and service lines. Each lays itself out at the
// width the row gives it, paints at its origin and tells what lies under a point.

#include <QRectF>
#include <QString>
#include <memory>

#include "conversation/timeline_inputs.h"
#include "conversation/timeline_model.h"
#include "conversation/timeline_rows.h"
#include "kit/media_body.h"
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
    // Media bodies: whether a late result for this media key concerns it, whether it follows the
    // download center, and its thumbnails that open the viewer.
    virtual bool showsMedia(const QString&) const { return false; }
    virtual bool followsDownloads() const { return false; }
    virtual QList<MediaThumbSpot> thumbs(qreal) const { return {}; }
};

// Pictures, videos, albums and files are the media views' bodies, made by the maker the shell
// installs at start; without one they read as their label.
void setMediaBodyMaker(MediaBodyMaker maker);

// A group invitation card's header, its button's text and whether the button looks muted: by
// who sent it, its kind (legacy: neither code nor ticket), whether I am in the group, and whether
// the group no longer exists.
struct InviteLook {
    QString header;
    QString button;
    bool muted = false;
};
InviteLook inviteLook(bool mine, bool legacy, bool isPublic, bool joined, bool gone);

std::unique_ptr<RowBody> makeRowBody(const TimelineModel& model, int row, const TimelineInputs& in, bool dark, bool withAvatar);
// A quick guess of a body's height, without shaping any text.
qreal estimateBody(const TimelineModel& model, const TimelineRow& row, qreal width);

namespace TimelineBodySizes {
// The width limit of the voice, channel and moment cards for a body area of this width.
qreal cardLimit(qreal width);
} // namespace TimelineBodySizes

} // namespace qz
