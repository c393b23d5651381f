#pragma once
// A chat's shared content as the last block of its information page: a tab bar pinned at the top
// of the page's scroll over the chosen tab (pictures and videos, files, voice, links and, for a
// one-to-one chat, the groups both people are in). One painted widget: only the cells, rows and
// month headers in view are laid out and painted, and the rows are derived once per change of the
// chat's messages. The tabs own no messages; every action goes back to the caller.
//
// shared_media_pages.cpp holds the two small info pages built around the tabs (saved messages,
// official announcements).

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>

#include "bridge/net_image.h"
#include "server/proto_min.h"
#include "server/social_api_records.h"

class QScrollArea;

namespace qz {

class MediaOriginAnchor;
class QzLongPress;
class VoicePlayback;

// The tabs, in their order on the bar.
enum class Shelf { media, files, voice, links, groups };

// The sizes of the tabs' pieces.
namespace SharedLook {
inline constexpr int headerHeight = 36;
inline constexpr int rowHeight = 64;
inline constexpr int noteBlock = 36 + 20 + 36;
inline constexpr int linkPadV = 10;
inline constexpr int linkHost = 20;
inline constexpr int linkLine = 18;
inline constexpr int linkLink = 19;
inline constexpr int linksShown = 3;
} // namespace SharedLook

// ---- what the tabs show, without a widget

// The chat's messages as the tabs list them: newest first, without service and failed messages,
// and only the sender's when senderID is given. Pending ones stay.
QList<TextMessage> sharedNewest(const QList<TextMessage>& messages, const QString& senderID);
// The messages of a message tab among the newest (links: every message with a link in its text).
QList<TextMessage> sharedOnShelf(const QList<TextMessage>& newest, Shelf shelf);

// One line of a list tab: a month header, or the row of picks[index].
struct SharedLine {
    QString month;   // a header's text ("" for a row)
    int index = -1;  // a row's message
    bool header() const { return index < 0; }
};
// The rows under a header at each change of month (local time), in the given order.
QList<SharedLine> sharedByMonth(const QList<TextMessage>& picks);
// The day of a send time: with its year only when that is not the year of now.
QString sharedDay(qint64 sendTime, qint64 now);

// What a link row shows of its message.
struct SharedLinkRow {
    QStringList links;   // every link found, in order (the row shows the first three)
    QString host;        // of the first link's target, else the first link itself
    QString letter;      // the host's first character in upper case, "?" without a host
    QString line;        // the trimmed text on one line; "" when it is just the first link
};
std::optional<SharedLinkRow> sharedLinkRow(const TextMessage& message);

// ---- the view

class SharedMediaTabs : public QWidget {
    Q_OBJECT
public:
    struct Args {
        // The chat's kept messages, oldest first; asked at every refresh.
        std::function<QList<TextMessage>()> messages;
        std::function<QString(const QString& userID)> nameOf;
        // A picture, video or file: the viewer or the file page.
        std::function<void(const TextMessage&)> openMedia;
        // The account's voice player (the voice tab follows it).
        VoicePlayback* playback = nullptr;
        // The groups both people are in; throws ChatApiException when the lookup fails. Given
        // only for a one-to-one chat without a sender filter: then the groups tab exists.
        std::function<QCoro::Task<QList<GroupRoom>>()> commonGroups;
        std::function<void(const GroupRoom&)> openGroup;
        // Unset: the chat does not allow forwarding.
        std::function<void(const TextMessage&)> forward;
        // Jumps to the message in the chat.
        std::function<void(const TextMessage&)> show;
        // Deletes the message, with the caller's own confirmation.
        std::function<QCoro::Task<void>(TextMessage)> remove;
        std::function<bool(const TextMessage&)> canDelete;
        QString senderID;
        // Closes the page the tabs are on before a jump or a group opens; unset, the nearest
        // navigator's current route is popped.
        std::function<void(QWidget* tabs)> closePage;
    };

    static constexpr int kBarHeight = 48;
    static constexpr int kBelow = 24;
    static constexpr int kGap = 2;
    static constexpr int kThumbWidth = 400;

    explicit SharedMediaTabs(Args args, QWidget* parent = nullptr);
    ~SharedMediaTabs() override;

    // Asks for the messages again and derives the rows (the caller calls it when they changed).
    void refresh();

    QList<Shelf> shelves() const { return shelves_; }
    Shelf shelf() const { return shelf_; }
    void setShelf(Shelf shelf);
    static QString label(Shelf shelf);

    // What the chosen tab lists now.
    const QList<TextMessage>& picks() const { return picks_; }
    const QList<SharedLine>& lines() const { return lines_; }
    // The text the chosen tab shows instead of items ("" while it has items or loads).
    QString emptyText() const;
    // The groups tab: its lookup under way, failed, or done.
    enum class GroupsState { idle, loading, failed, done };
    GroupsState groupsState() const { return groupsState_; }
    const QList<GroupRoom>& groups() const { return groupList_; }

    // Places in the widget's own coordinates (tests drive them with clicks): the bar's tab, the
    // item at a pick's index (media cells and rows), a month header, a link line of a link row,
    // a common group's row, the empty or failed text.
    QRect tabRect(Shelf shelf) const;
    QRect itemRect(int index) const;
    QRect headerRect(int line) const;
    QRect linkRect(int index, int link) const;
    QRect groupRect(int index) const;
    QRect noteRect() const;
    // Where the bar lies now: at the top, or pinned to the top of the page's scroll view.
    int barTop() const;
    // The picks laid out and painted by the last paint (tests and benchmarks).
    std::pair<int, int> paintedRange() const { return painted_; }
    // The media cells registered as origins now.
    int anchors() const { return int(anchors_.size()); }
    // Whether a voice row shows its pause symbol.
    bool voicePlaying(int index) const;
    // Opens the item menu of a pick at a point of the widget, as a right click does.
    void menuAt(QPoint pos);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Press;
    struct Place {
        int top = 0;
        int height = 0;
    };
    void derive();
    void layoutLines(int width) const;
    int contentHeight(int width) const;
    int viewportHeight() const;
    int cellSize(int width) const;
    std::pair<int, int> visibleSpan() const;
    // The pick under a point, -1 for none.
    int pickAt(QPoint pos) const;
    int groupAt(QPoint pos) const;
    void tapAt(QPoint pos);
    void followScroll();
    void syncAnchors(int first, int last);
    QCoro::Task<void> loadGroups();
    QCoro::Task<void> itemMenu(TextMessage message, QPoint windowPos);
    void closeHost();

    void paintBar(QPainter& p, int top) const;
    void paintNote(QPainter& p, const QString& text) const;
    void paintMedia(QPainter& p, const QRect& clip);
    void paintLines(QPainter& p, const QRect& clip);
    void paintGroups(QPainter& p, const QRect& clip);
    void paintThumb(QPainter& p, const QRect& cell, const TextMessage& m);
    void paintFileRow(QPainter& p, const QRect& r, const TextMessage& m) const;
    void paintVoiceRow(QPainter& p, const QRect& r, int index) const;
    void paintLinkRow(QPainter& p, const QRect& r, int index) const;
    PictureRef thumbOf(const TextMessage& m);
    QImage faceOf(const QString& url);

    Args a_;
    QList<Shelf> shelves_;
    Shelf shelf_ = Shelf::media;
    QList<TextMessage> newest_;
    QList<TextMessage> picks_;
    QList<SharedLine> lines_;
    std::vector<std::optional<SharedLinkRow>> linkRows_;
    // The list tabs' places per width, measured once per derivation and width.
    mutable std::vector<Place> places_;
    mutable int placesWidth_ = -1;
    GroupsState groupsState_ = GroupsState::idle;
    QList<GroupRoom> groupList_;
    bool groupsAsked_ = false;
    QHash<QString, PictureRef> thumbs_;
    QSet<QString> thumbFailed_;
    QSet<QString> posterAsked_;
    std::map<int, std::unique_ptr<MediaOriginAnchor>> anchors_;
    std::pair<int, int> painted_{0, 0};
    QPointer<QScrollArea> scroll_;
    QPoint pressAt_;
    bool pressed_ = false;
    qint64 now_ = 0;
    Press* press_ = nullptr;
};

// ---- the two small info pages around the tabs

// The saved-messages chat: header with the message count, the band, the tabs.
class SavedInfoPage : public QWidget {
    Q_OBJECT
public:
    SavedInfoPage(int count, QWidget* tabs, QWidget* parent = nullptr);
    QScrollArea* scroll() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QScrollArea* scroll_ = nullptr;
};

// The official announcements chat: header, the do-not-disturb switch (showing the value it was
// built with; onMuted gets the flipped one), the band, the tabs.
class AnnounceInfoPage : public QWidget {
    Q_OBJECT
public:
    AnnounceInfoPage(int count, QWidget* tabs, bool muted, std::function<void(bool)> onMuted, QWidget* parent = nullptr);
    QScrollArea* scroll() const { return scroll_; }
    QWidget* muteSwitch() const { return switch_; }
    bool muted() const { return muted_; }
    // What the caller holds now, after its callback ran (the switch never flips by itself).
    void setMuted(bool muted);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QScrollArea* scroll_ = nullptr;
    QWidget* switch_ = nullptr;
    bool muted_ = false;
};

} // namespace qz
