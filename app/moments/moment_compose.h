#pragma once
// Writing a post: composeMoment opens the page (after the media menu unless text only),
// pickMomentMedia is that menu, and MomentComposePage holds the text, up to nine pictures or one
// video of at most 30 s, a link preview, mentions and the audience, then hands the draft to the
// hub, which sends it in the background. After every wait the page checks it is still there.

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/moments_hub.h"
#include "moments/moment_audience.h"

class QPlainTextEdit;
class QLabel;
class QToolButton;

namespace qz {

class KxFilledButton;
class MomentPictures;
class MomentSettingRow;
class Timer;

QCoro::Task<void> composeMoment(QWidget* context, MomentsHub* hub, bool textOnly = false);
QCoro::Task<QList<PickedFile>> pickMomentMedia(QWidget* context, int max, bool allowVideo = true);
// The same menu anchored at a part of the calling control (a screen rectangle from momentAnchor).
QCoro::Task<QList<PickedFile>> pickMomentMediaAt(QWidget* context, QRect anchor, int max, bool allowVideo = true);

// Signing out or switching accounts: every open compose page holding text or media asks
// "不发了？"; false when one was kept (the flow stops). Pages that agreed are closed.
QCoro::Task<bool> confirmDropMomentDrafts();

// The video-or-not rule of the page: a "video…" type or an .mp4, .mov or .m4v name.
bool momentIsVideo(const PickedFile& file);
// The first web address in a text, "" when none.
QString momentFirstUrl(const QString& text);
// The edge of a media cell for a page width: three cells and two 8 px gaps fit in a row.
int momentComposeCell(int pageWidth);

class MomentComposeGrid;

class MomentComposePage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxImages = 9;
    static constexpr int kMaxVideoMs = 30000;
    static constexpr int kMaxText = 2000;
    static constexpr int kCounterFrom = 1800;
    static constexpr int kLinkDelayMs = 700;
    static constexpr int kCoverWaitMs = 10000;
    static constexpr int kMaxMentions = 10;

    MomentComposePage(MomentsHub* hub, QList<PickedFile> picked, QWidget* parent = nullptr);
    ~MomentComposePage() override;

    QCoro::Task<void> _add(QList<PickedFile> files);
    QCoro::Task<void> addFiles(QList<PickedFile> files);
    QCoro::Task<void> _addMore();
    QCoro::Task<std::optional<PickedFile>> _fitVideo(PickedFile file);
    static QCoro::Task<qint64> _probeSeconds(PickedFile file);
    QCoro::Task<void> _grabCover(PickedFile file);
    void _preview(int index);
    void _onText();
    QCoro::Task<void> _findLink();
    void _toggleEmoji();
    QCoro::Task<void> _pickMentions();
    QCoro::Task<void> _pickAudience();
    QCoro::Task<bool> _confirmLeave();
    void _publish();
    bool _canSend() const;
    bool _hasMedia() const { return !images_.isEmpty() || video_.has_value(); }

    // Moves the image at `from` to the place of the image at `to`.
    void moveImage(int from, int to);
    void removeImage(int index);
    void removeVideo();
    void closeLink();

    const QList<PickedFile>& images() const { return images_; }
    // The picture cache's name for image i: the page and the entry's identity number, which moves
    // with the picture. Hashing the bytes instead cost the UI thread a few milliseconds per photo
    // on every paint.
    QString imageKey(int i) const;
    const std::optional<PickedFile>& video() const { return video_; }
    qint64 videoSeconds() const { return videoSeconds_; }
    const QByteArray& cover() const { return cover_; }
    const std::optional<MomentLink>& link() const { return link_; }
    const MomentAudience& audience() const { return audience_; }
    const QStringList& mentions() const { return mentions_; }
    bool busy() const { return busy_; }
    bool emojiOpen() const;
    QPlainTextEdit* field() const { return field_; }
    KxFilledButton* publishButton() const { return publish_; }
    QToolButton* closeButton() const { return close_; }
    QToolButton* emojiButton() const { return emoji_; }
    QLabel* counter() const { return counter_; }
    MomentComposeGrid* grid() const { return grid_; }
    QWidget* linkCard() const { return linkCard_; }
    MomentSettingRow* mentionRow() const { return mentionRow_; }
    MomentSettingRow* audienceRow() const { return audienceRow_; }
    // Leaves after the question, as the close button and back requests do.
    void requestLeave();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void showEvent(QShowEvent*) override;

private:
    void refresh();
    void insertEmoji(const QString& glyph);
    QPointer<MomentsHub> hub_;
    QString draftStamp_;
    QList<PickedFile> images_;
    QList<quint64> imageIds_;  // beside images_: each entry's identity number, given when added
    quint64 nextImageId_ = 0;
    quint64 serial_;  // tells this page's pictures from another's in the process-wide cache
    std::optional<PickedFile> video_;
    qint64 videoSeconds_ = 0;
    QByteArray cover_;
    std::optional<MomentLink> link_;
    QSet<QString> dismissed_;
    MomentAudience audience_;
    QStringList mentions_;
    bool busy_ = false;
    bool focusOnShow_ = false;
    bool leaving_ = false;
    Timer* linkTimer_;
    QPlainTextEdit* field_;
    QToolButton* close_;
    QToolButton* emoji_;
    KxFilledButton* publish_;
    QLabel* counter_;
    MomentComposeGrid* grid_;
    QWidget* linkCard_;
    MomentSettingRow* mentionRow_;
    MomentSettingRow* audienceRow_;
    QWidget* panel_ = nullptr;
};

// The painted media grid: the video or the pictures, then the add tile. A long press lifts a
// picture; dropping it on another moves it there.
class MomentComposeGrid : public QWidget {
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kLiftMs = 500;
    explicit MomentComposeGrid(MomentComposePage* page);
    int edge() const;
    int cellCount() const;
    // Cell i: the video first when there is one, else the pictures; then the add tile.
    QRect cellRect(int i) const;
    QRect closeRect(int i) const;
    bool hasAddTile() const;
    QRect addRect() const;
    int imageAt(QPoint at) const;
    // Scrolls the page's body so cell i shows whole: now when it is laid out, else once the
    // grid has grown to hold it.
    void reveal(int i);
    int dragging() const { return drag_; }
    int hovering() const { return hover_; }
    // Whether the last paint showed every picture cell decoded (none still a placeholder).
    bool picturesShown() const { return picturesShown_; }
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void revealNow();
    int heightFor(int w) const;
    int perRow(int w) const;
    MomentComposePage* page_;
    MomentPictures* pictures_;
    Timer* lift_;
    int pressed_ = -1;
    int drag_ = -1;
    int hover_ = -1;
    bool picturesShown_ = false;
    int reveal_ = -1;
    QPoint at_;
};

} // namespace qz
