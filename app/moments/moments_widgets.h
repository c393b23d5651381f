#pragma once
// The painted pieces of the moments lists: a post card (layout, painting, hit-testing), the
// pictures and video tile of a post or a draft, the link card, the pending card of a draft and the
// cover. Nothing here is a widget: a list paints the visible pieces from layouts it measured once
// per width, and asks them what a tap hit.

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTextLayout>
#include <memory>
#include <vector>
#include <optional>

#include "chat/moments_hub.h"

class QAbstractScrollArea;
class QFontMetricsF;
class QMouseEvent;
class QPainter;
class QWheelEvent;
class QWidget;

namespace qz {

// ---- geometry (pure)

// The grid's cell: the same for every count, at most 97 px.
int momentGridCell(double maxWidth);
// Where the tiles of a post's media lie, from the parent's width only (never waiting for the
// picture): count 0 takes no space; a video or one picture is a single tile sized by its
// proportions; two or more flow three to a row, four two by two.
struct MomentMediaGeometry {
    QSizeF size;
    QList<QRectF> tiles;
    bool single = false;
};
MomentMediaGeometry momentMediaGeometry(int count, bool video, qint64 w, qint64 h, double maxWidth);
// Tiles: 1 for a video, else the pictures, else the draft's local pictures.
int momentTileCount(const QList<MomentImage>& images, const std::optional<MomentVideo>& video, int localBytes);
// A shown width in logical pixels to the width a picture is decoded at (64..1400 physical).
int momentDecodeWidth(double width, double dpr);
// 0.62 of the view's width, 200..300.
double momentCoverHeight(double width);
// "0:05" for 5.4 s; "" for no length.
QString momentDurationLabel(double seconds);

// The cover crop's numbers: where the picture lies in a W x H frame at a zoom, how far it may be
// moved so that it always covers the frame, and the rendered cover's size (never wider than 1600).
struct MomentCoverFit {
    double scale = 1;
    double left = 0;
    double top = 0;
};
MomentCoverFit momentCoverFit(QSize picture, double W, double H, double zoom, QPointF offset);
QPointF momentCoverClamp(QSize picture, double W, double H, double zoom, QPointF offset);
QSize momentCoverOutput(double W, double H, double scale);

// A post text longer than a post may be is cut before it is laid out (never inside a pair).
QString momentShownText(const QString& text);
// The links of a text: (start, length) of each match of the link pattern.
QList<QPair<int, int>> momentLinks(const QString& text);

// ---- pictures

// The pictures a list shows, through the app's picture cache: network pictures decoded at their
// shown width off the UI thread (only what the URL gate passes), local draft pictures from their
// bytes. A picture that arrives repaints the owner.
class MomentPictures : public QObject {
    Q_OBJECT
public:
    explicit MomentPictures(QWidget* owner);
    enum class State { loading, ready, broken };
    struct Shown {
        State state = State::loading;
        QImage image;
    };
    Shown network(const QString& url, double width);
    Shown local(const QString& key, const QByteArray& bytes, double width);
    QImage face(const QString& url, double radius);

Q_SIGNALS:
    void arrived();

private:
    Shown from(const QString& key, const std::function<std::shared_ptr<class PictureProvider>()>& make);
    QWidget* owner_;
    QSet<QString> broken_;
    QSet<QString> asked_;
};

// Paints a picture cover-fitted into r with rounded corners; the placeholder (field colour) while it
// loads, the broken-picture box when it cannot be had.
void paintMomentPicture(QPainter& p, const QRectF& r, const MomentPictures::Shown& shown, qreal radius, const QWidget* palette);
// A round avatar: the face when there is one, else the name's first character on its colour.
void paintMomentAvatar(QPainter& p, const QRectF& circle, const QString& name, const QImage& face);
// The moments' own line symbols, in one colour inside a square: two people (a post for some
// friends only), a picture (a frame with a hill and a sun) and a magnifier with a minus or a plus.
void paintMomentPeopleGlyph(QPainter& p, const QRectF& square, const QColor& color);
void paintMomentPictureGlyph(QPainter& p, const QRectF& square, const QColor& color);
void paintMomentZoomGlyph(QPainter& p, const QRectF& square, const QColor& color, bool zoomIn);
// The picture symbol as a menu row's icon.
QIcon momentPictureIcon(const QColor& color);
// The media of a post or draft at origin; the tiles as laid out.
void paintMomentMedia(QPainter& p, QPointF origin, const MomentMediaGeometry& g, const QList<MomentImage>& images,
                      const std::optional<MomentVideo>& video, const QList<QByteArray>& bytes, const QString& bytesKey,
                      MomentPictures& pictures, const QWidget* palette);
inline constexpr double kMomentLinkCardHeight = 60;
void paintMomentLinkCard(QPainter& p, const QRectF& r, const MomentLink& link, MomentPictures& pictures, const QWidget* palette);

// ---- a text that folds after six lines, with its links

class MomentTextLayout {
public:
    static constexpr int kFoldLines = 6;
    MomentTextLayout(const QString& text, double width, bool foldable, bool expanded);
    double height() const { return height_; }
    bool overflows() const { return overflows_; }
    // The "全文" / "收起" line, in the layout's coordinates (empty when the text does not fold).
    QRectF foldRect() const { return foldRect_; }
    void paint(QPainter& p, QPointF origin, const QColor& ink) const;
    // The link under a point, in the layout's coordinates.
    std::optional<QString> linkAt(QPointF at) const;

private:
    QString foldedLine(const QTextLine& line, const QFontMetricsF& fm) const;
    QString text_;
    std::unique_ptr<QTextLayout> layout_;
    QList<QPair<int, int>> links_;
    int shownLines_ = 0;
    bool expanded_ = false;
    bool overflows_ = false;
    double height_ = 0;
    QRectF foldRect_;
};

// ---- the post card

// A click on a painted list: a tap is a button let go within 8 px of where it went down. A right
// click counts where the view takes it as the desktop's long press.
class MomentTap {
public:
    explicit MomentTap(bool withRight) : withRight_(withRight) {}
    void press(const QMouseEvent* e);
    // The button of the tap this release ends, or Qt::NoButton.
    Qt::MouseButton release(const QMouseEvent* e);

private:
    bool withRight_;
    Qt::MouseButton pressed_ = Qt::NoButton;
    QPoint at_;
};

// A wheel turned up with the view at its top: the desktop's pull to refresh. The event is taken
// when it is one.
bool momentPulledAtTop(QAbstractScrollArea* view, QWheelEvent* e);

struct MomentHit {
    enum Kind { none, card, person, media, link, textLink, fold, time, more, deletePost, retry, discard, cover, avatar, banner, reload, comment, text };
    Kind kind = none;
    int index = 0;
    QString value;   // a user ID or a URL
};

class MomentCardLayout {
public:
    MomentCardLayout(const Moment& post, MomentsHub* hub, double width, bool detail, bool expanded);
    double height() const { return height_; }
    void paint(QPainter& p, QPointF origin, MomentPictures& pictures, const QWidget* palette) const;
    MomentHit hit(QPointF at) const;
    // The card's controls as the keyboard goes through them, in reading order and the card's
    // coordinates: the author, the fold, each tile, the link, delete, the menu, each comment.
    QList<std::pair<QRectF, MomentHit>> keyParts() const;
    // A tile of the media, in the card's coordinates.
    QRectF tileRect(int index) const;
    QRectF moreRect() const { return more_; }
    // A comment's row, in the card's coordinates (empty for no such row).
    QRectF commentRect(int index) const;
    // The time label as laid out, and whether time has moved it on ("刚刚" became "1 分钟前"):
    // then the card needs a new layout.
    const QString& timeText() const { return timeText_; }
    QRectF timeRect() const { return time_; }
    bool timeStale() const;

private:
    struct Span {
        int start = 0;
        int length = 0;
        QString userID;
    };
    struct Rich {
        std::unique_ptr<QTextLayout> layout;
        QList<Span> names;
        QRectF rect;
    };
    static Rich rich(const QString& text, const QList<Span>& names, double width, QPointF at);
    static std::optional<QString> nameAt(const Rich& r, QPointF at);

    Moment post_;
    QString name_;
    QString face_;
    bool detail_;
    double width_;
    double height_ = 0;
    QRectF avatar_, name__, media_, link_, mentions_, time_, lock_, delete_, more_, box_;
    QString mentionLine_;
    QString timeText_;
    std::unique_ptr<MomentTextLayout> text_;
    QPointF textAt_;
    MomentMediaGeometry geometry_;
    std::unique_ptr<Rich> likes_;
    std::vector<Rich> comments_;
    double divider_ = -1;
};

// ---- the pending card of a draft of mine

class MomentPendingLayout {
public:
    MomentPendingLayout(const MomentDraft& draft, MomentsHub* hub, double width);
    double height() const { return height_; }
    void paint(QPainter& p, QPointF origin, const MomentDraft& draft, MomentPictures& pictures, const QWidget* palette) const;
    MomentHit hit(QPointF at) const;
    QRectF retryRect() const { return retry_; }
    QRectF discardRect() const { return discard_; }

private:
    QString name_;
    QString face_;
    QString error_;
    bool failed_ = false;
    double height_ = 0;
    QRectF avatar_, nameRect_, media_, link_, status_, retry_, discard_;
    std::unique_ptr<MomentTextLayout> text_;
    QPointF textAt_;
    MomentMediaGeometry geometry_;
};

// ---- the cover: the picture, the name and avatar on its lower edge, the bio under it

struct MomentCoverModel {
    bool mine = false;
    QString name;
    QString faceURL;
    QString cover;
    QString bio;
    bool busy = false;
};
double momentCoverRowHeight(const MomentCoverModel& m, double width);
void paintMomentCover(QPainter& p, const QRectF& r, const MomentCoverModel& m, MomentPictures& pictures, const QWidget* palette);
MomentHit hitMomentCover(const MomentCoverModel& m, double width, QPointF at);
// What a tap on the cover row does, as keyboard parts in reading order (the picture, then the
// avatar), each with the hit a tap on it gives.
QList<std::pair<QRectF, MomentHit>> momentCoverKeyParts(const MomentCoverModel& m, double width);

} // namespace qz
