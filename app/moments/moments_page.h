#pragma once
// The feed (MomentsPage) and a person's moments (UserMomentsPage): a top bar over one painted,
// virtualised list of the cover, the new-notice banner, my pending posts and the post cards. Only
// the visible rows are painted; each card is measured once per width and kept until its post
// changes; no widget lives per card. The list hit-tests taps itself.

#include <QAbstractScrollArea>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <any>
#include <functional>
#include <memory>

#include <QCoro/QCoroTask>

#include "front/moments_routes.h"
#include "moments/moment_list.h"
#include "moments/moments_widgets.h"

namespace qz {

// Registers the moments pages under their route names (the shell, at start).
void installMomentsPages();
class MomentCardActions;

// The detail page and the notice inbox (moment_detail.cpp).
void installMomentDetailPages();

// The navigator a moments page lies in (the right pane's when wide), else the app's.
class QzNavigator;
QzNavigator* momentsNavigatorOf(QWidget* w);
// Pushes the page registered under a route name on the opener's navigator; false when none is
// registered.
bool pushMomentsRoute(QWidget* context, const QString& name, const std::any& args, bool opaque = true);
// The page's own route in its navigator can be left (it is not the first one).
bool momentsPageCanLeave(QWidget* page);
void leaveMomentsPage(QWidget* page);

// Hands a post's pictures, or its video, to the media viewer by its route, opened on one of them;
// forwarding the shown item goes through the hub. False when no viewer is registered.
bool openMomentMedia(QWidget* context, MomentsHub* hub, const Moment& post, int index);
// The viewer's items for a post (pure): one picture message each, or the one video.
QList<TextMessage> momentMediaMessages(const Moment& post, const QString& senderName);

// The bar over a moments page: back (when the page can be left), the title, and its actions.
class MomentsBar : public QWidget {
    Q_OBJECT
public:
    enum Action { back, bell, more, camera };
    static constexpr int kLongPressMs = 500;
    explicit MomentsBar(QWidget* parent = nullptr);
    void setTitle(const QString& title);
    void setActions(bool bell, bool more);
    void setBell(qint64 unread);
    void setBack(bool shown);
    // The camera before the other actions: a tap writes a post with media, a long press text only.
    void setCamera(bool shown);
    QRect actionRect(Action a) const;
    // The shown actions in reading order, and the one the keyboard is on (-1: none).
    QList<Action> shownActions() const;
    int keyboardAction() const;

Q_SIGNALS:
    void triggered(int action);
    void compose(bool textOnly);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    bool event(QEvent*) override;
    // One Tab stop whose actions Tab walks from left to right; Enter or Space runs the one reached
    // (the camera writes a post with media, as a tap does).
    void focusInEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    void actionsChanged();
    void run(Action a);
    int keyAction_ = -1;
    QString title_;
    bool camera_ = false;
    qint64 pressedAt_ = -1;
    bool bell_ = false;
    bool more_ = false;
    bool back_ = false;
    qint64 unread_ = 0;
};

class MomentListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    enum class RowKind { cover, banner, pending, post, footer, empty };
    struct Row {
        RowKind kind;
        int index = 0;
        double top = 0;
        double height = 0;
        bool estimated = false;   // a card not measured yet (far below what is shown)
        QString key;              // a post's or a pending draft's id: the row across layouts
    };
    struct Setup {
        MomentsHub* hub = nullptr;
        MomentList* list = nullptr;
        bool feed = true;
        bool showPending = true;
        QString ownerID;                            // a person's page: whose posts
        std::function<void()> onOwner;              // a tap on the owner (none: nothing)
        std::function<MomentCoverModel()> cover;
        std::function<QString()> footer;            // a person's page's footer text
        QString emptyText;
        std::function<void()> onAvatar;
        std::function<void()> onInbox;
        std::function<void(const QString& url)> onCoverChanged;
    };
    MomentListView(Setup setup, QWidget* parent = nullptr);

    const QList<Row>& rows() const { return rows_; }
    // A row's rectangle in the viewport (empty when it is not laid out).
    QRect rowRect(RowKind kind, int index = 0) const;
    // A post card's layout at the current width (null when not measured).
    const MomentCardLayout* card(int index) const;
    const MomentPendingLayout* pendingCard(int index) const;
    MomentCardActions* actions() const { return actions_; }
    // The texts of the empty state and the footer as shown now.
    QString emptyShown() const;
    QString footerShown() const;
    // Laid-out cards held now (measured once per width and post).
    int measuredCards() const { return int(cards_.size()); }
    // Rebuilds the rows after a change of the list, the pending drafts, the badge or the cover.
    void relayout();
    // What the cover row shows now.
    MomentCoverModel coverModel() const;
    // Where the keyboard is in the list: the part's rectangle in the viewport and what Enter does
    // there (a post's whole card first, then its author, tiles, menu and comments); none while
    // the list does not have the keyboard.
    std::optional<std::pair<QRect, MomentHit>> keyboardPart() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    // One Tab stop whose rows and their buttons Tab walks before going on; Enter or Space acts on
    // the part reached, the menu key as a long press does.
    void focusInEvent(QFocusEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    struct CardEntry {
        Moment post;
        bool expanded = false;
        double width = 0;
        std::shared_ptr<MomentCardLayout> layout;
    };
    void tap(QPointF at, bool longPress = false);
    void tapPost(int index, const MomentHit& hit, QPointF rowAt, bool longPress);
    // What a tap on a part of a row does.
    void act(const Row& r, const MomentHit& hit, bool longPress);
    QList<std::pair<QRectF, MomentHit>> keyParts(const Row& r) const;
    int keyRowIndex() const;
    void setKeyRow(const Row& r, int part);
    // Moves the keyboard to the next (or previous) part, measuring a row not laid out yet; false
    // past the list's last part (or before its first).
    bool keyStep(bool next);
    // The ring around the part, the view scrolled to show it first with `reveal`.
    void showKeyPart(bool reveal);
    QCoro::Task<void> discard(MomentDraftPtr draft);
    QCoro::Task<void> changeCover();
    void checkNearEnd();
    double contentHeight() const;

    Setup s_;
    MomentPictures* pictures_;
    MomentCardActions* actions_ = nullptr;
    QList<Row> rows_;
    QHash<QString, CardEntry> cards_;
    QList<std::shared_ptr<MomentPendingLayout>> pending_;
    QSet<QString> expanded_;
    MomentTap tap_{true};
    bool coverBusy_ = false;
    // The keyboard's row (its kind, index and key, as relayout keeps them) and part.
    RowKind keyKind_ = RowKind::footer;
    int keyIndex_ = -1;
    QString keyKey_;
    int keyPart_ = -1;
    bool relayingOut_ = false;
    bool relayoutQueued_ = false;
};

// "朋友圈" with a person's latest thumbnails (at most four) and a chevron; a tap anywhere opens
// their moments. Thumbnails that cannot be loaded leave the row without them.
class MomentsProfileRow : public QWidget {
    Q_OBJECT
public:
    MomentsProfileRow(MomentsHub* hub, QString userID, std::function<void()> onTap, QWidget* parent = nullptr);
    const QStringList& thumbs() const { return thumbs_; }
    QSize sizeHint() const override { return {320, 52 + 24}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QCoro::Task<void> load(QPointer<MomentsHub> hub, QString userID);
    std::function<void()> onTap_;
    QStringList thumbs_;
    MomentPictures* pictures_;
};

class MomentsPage : public QWidget {
    Q_OBJECT
public:
    MomentsPage(MomentsHub* hub, QString bio, QWidget* parent = nullptr);
    MomentList* list() const { return list_; }
    MomentListView* view() const { return view_; }
    MomentsBar* bar() const { return bar_; }

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    // The settings' cover for the time no loaded page gives one.
    QCoro::Task<void> loadCover();

    QPointer<MomentsHub> hub_;
    QString bio_;
    MomentList* list_;
    MomentListView* view_;
    MomentsBar* bar_;
};

class UserMomentsPage : public QWidget {
    Q_OBJECT
public:
    explicit UserMomentsPage(UserMomentsArgs args, QWidget* parent = nullptr);
    MomentList* list() const { return list_; }
    MomentListView* view() const { return view_; }
    MomentsBar* bar() const { return bar_; }
    bool mine() const;
    QString footer() const;
    QString shownName() const;

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    void onOwner();
    QCoro::Task<void> ownMenu();
    UserMomentsArgs a_;
    MomentList* list_;
    MomentListView* view_;
    MomentsBar* bar_;
};

} // namespace qz
