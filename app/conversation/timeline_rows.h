#pragma once
// One row of the painted timeline: the day chip, the sender's avatar, the body chosen by the
// message's kind, the reaction chips and the selection mark, laid out at a width, painted, and
// asked what lies under a point. A row is made only for rows near the screen and dropped again
// when it scrolls far away; what stays for every row is its measured height.

#include <QImage>
#include <QRectF>
#include <QTransform>
#include <QString>
#include <functional>
#include <memory>

#include "conversation/timeline_inputs.h"
#include "conversation/timeline_model.h"
#include "kit/media_body.h"
#include "kit/media_origin.h"
#include <vector>

class QPainter;

namespace qz {

class KxTextLayout;

// What lies under a point of a row.
struct RowHit {
    enum class Kind { None, Content, Text, Link, Quote, Sender, Avatar, Retry, Chip, Media, Voice, Call, Invite, Card, Mark };
    Kind kind = Kind::None;
    QString arg;                  // the emoji of a chip, the message ID of an album tile
    std::function<void()> tap;    // a link's or mention's own tap
};

// How a row is drawn this frame, besides its message.
struct RowState {
    bool highlight = false;       // the search hit or the row just jumped to
    bool selectMode = false;      // messages are being selected
    bool selected = false;
    int selStart = 0;             // text selection in the row's text
    int selEnd = 0;
    qreal swipe = 0;              // the body's drag to the left while swiping to reply
    QString popEmoji;             // the chip of a live reaction popping in: its scale and lift
    qreal popScale = 1;
    qreal popLift = 0;
    qreal wavePhase = 0;          // the playing voice clip's waveform
};

class RowBody;

class TimelineRowView {
public:
    TimelineRowView(const TimelineModel& model, int row, const TimelineInputs& in, bool dark);
    ~TimelineRowView();
    TimelineRowView(const TimelineRowView&) = delete;
    TimelineRowView& operator=(const TimelineRowView&) = delete;

    const QString& id() const { return id_; }
    qreal height(qreal width) const;
    void paint(QPainter& p, qreal width, const RowState& st) const;
    // Paints the row as paint() does, from a picture made the first time: a row whose look holds
    // still is drawn on every scroll step with one copy instead of shaping and filling it again.
    // Falls back to paint() for a row that moves or a state that changes from frame to frame.
    void paintFast(QPainter& p, qreal width, const RowState& st) const;
    // Makes the picture paintFast would draw the row from under this device transform, before the
    // frame that shows the row: true when one was made now (none for a row that paints itself).
    bool preparePicture(qreal width, const QTransform& device, const RowState& st) const;
    // The picture is kept only while the row shows.
    bool hasPicture() const { return !picture_.image.isNull(); }
    // Something in it turns or changes while it shows (a pending send's spinner, a playing clip).
    bool restless() const;
    void dropPicture() const { picture_ = {}; }
    // The row's content without the day chip and the chips (what the highlight and the menu lift).
    QRectF contentRect(qreal width) const;
    // The body's own box (the bubble), in row coordinates.
    QRectF bodyRect(qreal width) const;
    // Where the row paints anything (day chip, avatar, body, chips, mark), in row coordinates.
    QRectF inkRect(qreal width) const;
    RowHit hitAt(QPointF pos, qreal width, bool selectMode) const;
    // The content alone painted into a picture (the menu stage lifts it).
    QImage contentImage(qreal width, qreal dpr) const;

    // Text selection over the body's text, when it has one.
    bool hasText() const;
    QString text() const;
    int cursorAt(QPointF pos, qreal width) const;

    bool mine() const { return mine_; }
    bool centred() const;
    bool withAvatar() const { return avatar_; }
    bool selectable() const { return selectable_; }
    bool swipes() const { return swipes_; }

    // Media: whether a late result for the key concerns the row, whether it follows the download
    // center, its thumbnails (row coordinates) and their registrations as viewer origins.
    bool showsMedia(const QString& key) const;
    bool followsDownloads() const;
    QList<MediaThumbSpot> thumbs(qreal width) const;
    void setAnchors(std::vector<std::unique_ptr<MediaOriginAnchor>> anchors) const { anchors_ = std::move(anchors); }

    // A quick guess of a row's height before it is laid out.
    static qreal estimate(const TimelineModel& model, int row, qreal width);

private:
    struct Geometry {
        qreal width = -1;
        qreal height = 0;
        QRectF chip;
        QRectF content;
        QRectF avatar;
        QPointF body;       // the body's origin
        qreal bodyWidth = 0;
        QList<QRectF> chips;
        QRectF mark;
    };
    const Geometry& geometry(qreal width) const;
    bool paintsFromPicture(const QTransform& device, const RowState& st) const;
    // The opaque content the picture holds, in row coordinates.
    QRectF pictureInk(const Geometry& g, qreal width) const;
    // The picture's top left on whole device pixels; makes the picture unless the one kept fits.
    QPointF ensurePicture(const Geometry& g, qreal width, const QTransform& device, const RowState& st, const QRectF& ink,
                          bool* made = nullptr) const;
    void paintContent(QPainter& p, const Geometry& g, const RowState& st) const;
    void paintDayChip(QPainter& p, const Geometry& g) const;
    void paintReactions(QPainter& p, const Geometry& g, const RowState& st) const;

    struct Picture {
        QImage image;
        qreal width = -1;
        qreal scale = 0;
        QPointF phase;
        bool selectMode = false;
        bool selected = false;
    };
    mutable Picture picture_;
    mutable std::vector<std::unique_ptr<MediaOriginAnchor>> anchors_;

    QString id_;
    QString sendID_;
    bool mine_ = false;
    bool avatar_ = false;
    bool folded_ = false;
    bool selectable_ = false;
    bool swipes_ = false;
    bool dark_ = true;
    QString dayText_;
    QString avatarName_;
    QString avatarID_;
    bool avatarMuted_ = false;
    QList<ReactionChip> chips_;
    QString liveChip_;   // the emoji of a live reaction on this row
    std::unique_ptr<RowBody> body_;
    mutable Geometry geo_;
};

} // namespace qz
