#pragma once
// The left column of the signed-in home screen: the body of the selected tab (chat list, friends,
// settings), a divider and the tab bar. The chat and friend lists are one painted widget each:
// rows are values read from the home session, laid out only while on screen, and no widget lives
// per row.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

#include "front/home_rows.h"
#include "gateway/im_gateway.h"
#include "server/social_api_records.h"

class QLineEdit;
class QStackedLayout;
class QVBoxLayout;

namespace qz {

class HomeCore;
class Thread;
class Timer;
class ChatListView;
class FriendListView;
class Header;
class KxFaces;
class KxTween;
class KxTextLayout;

// What the pane's rows and buttons ask of the page. Every entry may be empty.
struct PaneHooks {
    std::function<void(const QString& key)> onOpenThread;
    std::function<void(const QString& key, QRect anchor)> onThreadMenu;
    // "delete", "mute" or "hide".
    std::function<void(const QString& key, const QString& action)> onThreadAction;
    std::function<void()> onAddFriend;
    std::function<void()> onScan;
    std::function<void()> onCreateGroup;
    std::function<void()> onCreateChannel;
    std::function<void()> onOpenDownloads;
    std::function<void(const Person& friendOf)> onOpenFriend;
    std::function<void(const Person& friendOf, QRect anchor)> onFriendMenu;
    std::function<void()> onOpenSaved;
    std::function<void()> onOpenAnnounce;
    std::function<void()> onOpenApplies;
    std::function<void()> onOpenGroups;
    std::function<void()> onOpenChannels;
    std::function<void()> onOpenMoments;
    // Pull-to-refresh; the spinner stays up until the task ends.
    std::function<QCoro::Task<void>()> onRefresh;
    // The header's retry on a lost link.
    std::function<void()> onRetryLink;
    std::function<void(int tab)> onTab;
    // Who types in a chat (at most three names); the rows show them in place of the preview.
    std::function<QStringList(const Thread& chat)> typingNames;
};

// The search field of the chat and friend lists (magnifier, rounded box in the theme's colours).
QLineEdit* listSearchField(QWidget* parent, const QString& objectName);
// The top of a list tab's column, laid out on `tab`: the header, then the search field.
QVBoxLayout* listColumn(QWidget* tab, Header*& header, QLineEdit*& search, const QString& searchName);
void styleListSearch(QLineEdit* field);

// The three tabs with their counts (a blue pill) or a red dot where the count is 0.
class TabBar : public QWidget {
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);
    void set(int tab, TabCounts counts);
    int tab() const { return tab_; }
    const TabCounts& counts() const { return counts_; }
    QRect tabRect(int index) const;
    std::function<void(int)> onTab;
    QSize sizeHint() const override;
    // The tab the arrows picked while the bar has the keyboard.
    int keyboardTab() const { return keyTab_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    int shownTab() const;
    int tab_ = 0;
    int keyTab_ = 0;
    TabCounts counts_;
};

// The link state as a pill: busy (spinner), online (green dot) or failed (red, tap to retry).
class LinkBadge : public QWidget {
    Q_OBJECT
public:
    explicit LinkBadge(QWidget* parent = nullptr);
    void set(LinkState link, bool syncing);
    QString label() const { return label_; }
    bool failed() const { return link_ == LinkState::failed; }
    bool busy() const;
    // While the old label still fades out.
    bool fading() const { return fading_; }
    // The opacities of the old and the new pill at a point t (0 to 1) of a change of label. The
    // two pills lie on the same place, so one leaves before the other comes: two states ("连接中…"
    // and "网络异常") never show over each other.
    static std::pair<double, double> fadeOpacities(double t);
    std::function<void()> onRetry;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    void spinWhileShown();
    // One pill: the state's mark, the label's colour and background, right-aligned in r.
    void paintPill(QPainter& p, LinkState link, const QString& label, const QRectF& r) const;
    static qreal widthOf(const QString& label);
    LinkState link_ = LinkState::connecting;
    bool syncing_ = false;
    QString label_;
    Timer* spin_;
    int phase_ = 0;
    // A change of label cross-fades from the old pill while the width follows.
    KxTween* fade_ = nullptr;
    bool fading_ = false;
    LinkState oldLink_ = LinkState::connecting;
    QString oldLabel_;
    qreal fromWidth_ = 0;
};

// The line the conversation header shows while the link is not plainly online.
class LinkLine : public QWidget {
    Q_OBJECT
public:
    explicit LinkLine(QWidget* parent = nullptr);
    void set(const QString& text, bool failed);
    std::function<void()> onRetry;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QString text_;
    bool failed_ = false;
};

// Typing names fitted to a width: "A 和 B 和 C" on one line, fading out at the right end when
// wider than the box. Painted in place by the chat rows; a widget where one is needed.
struct TypingNamesLook {
    QFont font;
    QColor name;
    QColor join;
};
// The names' natural width in that font, so what follows them can sit right after.
qreal typingNamesWidth(const QStringList& names, const QFont& font);
// Paints the names into r; true when they had to fade.
bool paintTypingNames(QPainter& p, const QRectF& r, const QStringList& names, const TypingNamesLook& look);
class TypingNames : public QWidget {
    Q_OBJECT
public:
    explicit TypingNames(QWidget* parent = nullptr);
    void set(const QStringList& names, TypingNamesLook look);
    bool faded() const { return faded_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QStringList names_;
    TypingNamesLook look_;
    bool faded_ = false;
};

// The pane header: title, link badge or subtitle, downloads and the "新建" menu.
class Header : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString title;
        QString subtitle;
        std::optional<LinkState> link;
        bool syncing = false;
        std::function<void()> onRetry;
        std::function<void()> onAddFriend;
        std::function<void()> onScan;
        std::function<void()> onCreateGroup;
        std::function<void()> onCreateChannel;
        std::function<void()> onDownloads;
    };
    explicit Header(QWidget* parent = nullptr);
    void set(Fields f);
    LinkBadge* badge() const { return badge_; }
    QWidget* newButton() const { return new_; }
    QWidget* downloadsButton() const { return downloads_; }
    QString subtitle() const { return f_.subtitle; }
    // Opens the "新建" menu (the button's tap).
    QCoro::Task<void> openNewMenu();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    // The badge's width follows its label while it cross-fades: it stays against the buttons.
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void place();
    Fields f_;
    LinkBadge* badge_;
    QWidget* new_;
    QWidget* downloads_;
};

// The chats tab: header, search, the alerts-off slot and the painted list.
class ChatList : public QWidget {
    Q_OBJECT
public:
    ChatList(HomeCore* session, QWidget* parent = nullptr);
    Header* header() const { return header_; }
    QLineEdit* search() const { return search_; }
    ChatListView* view() const { return view_; }
    // A bar under the search field (the alerts-off bar); null removes it.
    void setAlertsBar(QWidget* bar);

private:
    Header* header_;
    QLineEdit* search_;
    QPointer<QWidget> alertsBar_;
    ChatListView* view_;
};

// The painted chat rows of the chats tab, with hover, the open chat, swipe buttons and
// pull-to-refresh.
class ChatListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr qreal kButton = 76;

    ChatListView(HomeCore* session, QWidget* parent = nullptr);
    ~ChatListView() override;

    PaneHooks hooks;
    void setActiveKey(std::optional<QString> key);
    // The chat marked as open in the list, if any.
    const std::optional<QString>& activeKey() const { return active_; }
    // Reads the listed chats again (after changed()): repaints the rows that changed, or all when
    // the order moved.
    void refresh();
    void setQuery(const QString& q);

    const QStringList& keys() const { return keys_; }
    // The row of a chat in viewport coordinates (empty when not listed).
    QRect rowRect(const QString& key) const;
    QString keyAt(QPoint viewportPos) const;
    // "会话会出现在这里" / "没有找到" when nothing is listed, else "".
    QString emptyText() const;
    // Swipe state (tests): the slide of a chat's row, the width its buttons take, and the open one.
    qreal offsetOf(const QString& key) const;
    qreal revealOf(const QString& key) const;
    bool isOpen(const QString& key) const;
    QString current() const { return current_; }
    // The row the keyboard is at (the arrow keys move it while the list has the focus).
    QString keyboardRow() const { return keyRow_; }
    // Button rectangles of a row in viewport coordinates: delete (absent for fixed rows), mute, remove.
    QList<std::pair<QString, QRect>> buttonsOf(const QString& key) const;
    // The union of what the last paint event repainted (tests of partial repaints).
    QRect lastPainted() const { return lastPainted_; }
    int layoutsBuilt() const { return layoutsBuilt_; }
    bool refreshing() const { return refreshing_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    bool viewportEvent(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;

private:
    struct Swipe;
    struct Texts;
    void updateRange();
    int rowTop(int index) const;
    int indexAt(int y) const;
    void paintRow(QPainter& p, int index, const QRect& r);
    Texts& textsOf(const ChatRow& row, int width);
    qreal revealFor(const ChatRow& row) const;
    Swipe& swipeOf(const QString& key);
    // By value: the key may be current_ itself, which they change.
    void claim(QString key);
    void shut(QString key);
    void glide(const QString& key, qreal target, qreal velocity, std::function<void()> done = {});
    void stepSprings();
    void repaintRow(const QString& key);
    void repaintTyping();
    void tapButton(const QString& key, const QString& action);
    void rightClick(QPoint viewportPos, QPointF global);
    static QCoro::Task<void> pullRefresh(QPointer<ChatListView> self);

    QPointer<HomeCore> session_;
    QString query_;
    QStringList keys_;
    std::optional<QString> active_;
    QString hover_;
    QHash<QString, std::shared_ptr<Texts>> texts_;
    QHash<QString, std::shared_ptr<Swipe>> swipes_;
    QHash<QString, QStringList> typing_;
    QString current_;
    QString keyRow_;
    Timer* springs_;
    // Pointer gesture
    QString pressKey_;
    QPoint pressAt_;
    bool dragging_ = false;
    bool pressed_ = false;
    QList<std::pair<qint64, qreal>> track_;
    qreal lastX_ = 0;
    // Pull past the top
    qreal pull_ = 0;
    bool refreshing_ = false;
    QRect lastPainted_;
    int layoutsBuilt_ = 0;
    // Faces painted into the rows, and the typing dots (1 to 3) that turn while a row on screen
    // shows someone typing.
    KxFaces* faces_;
    Timer* dotsTimer_;
    int dots_ = 1;
};

// The friends tab: header, search, the entries and one painted row per friend.
class FriendList : public QWidget {
    Q_OBJECT
public:
    FriendList(HomeCore* session, QWidget* parent = nullptr);
    Header* header() const { return header_; }
    QLineEdit* search() const { return search_; }
    FriendListView* view() const { return view_; }
    void refresh();
    // The pane's side page and the moments badge, shown by the entries.
    void setMarks(QString side, MomentBadge moments);

private:
    QPointer<HomeCore> session_;
    QString side_;
    MomentBadge moments_;
    Header* header_;
    QLineEdit* search_;
    FriendListView* view_;
};

// The entries (announcements, saved messages, moments, new friends, groups, channels) and the
// friends, painted.
class FriendListView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kEntryHeight = 56;
    static constexpr int kRowHeight = 72;
    enum Entry { announce, saved, moments, applies, groups, channels, entryCount };

    FriendListView(HomeCore* session, QWidget* parent = nullptr);
    PaneHooks hooks;
    void set(QList<Person> friends, bool loading, int requests, int groups, int channels, QString side, MomentBadge moments,
             bool searching);
    const QList<Person>& friends() const { return friends_; }
    int requests() const { return requests_; }
    int channelCount() const { return channels_; }
    const QString& side() const { return side_; }
    QRect entryRect(int entry) const;
    QRect friendRect(int index) const;
    QString emptyText() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateRange();
    void paintEntry(QPainter& p, int entry, const QRect& r);
    QPointer<HomeCore> session_;
    QList<Person> friends_;
    bool loading_ = false;
    int requests_ = 0;
    int groups_ = 0;
    int channels_ = 0;
    QString side_;
    MomentBadge moments_;
    bool searching_ = false;
    KxFaces* faces_;
};

// The whole left column.
class Pane : public QWidget {
    Q_OBJECT
public:
    Pane(HomeCore* session, PaneHooks hooks, QWidget* parent = nullptr);
    void setTab(int tab);
    int tab() const;
    void setActiveKey(std::optional<QString> key);
    void setSide(const QString& side);
    void setMoments(const MomentBadge& moments);
    // The settings tab's body (the settings pane); the pane owns it.
    void setSettingsBody(QWidget* body);
    ChatList* chatList() const { return chats_; }
    FriendList* friendList() const { return friends_; }
    TabBar* tabBar() const { return tabs_; }
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override;
    bool event(QEvent* e) override;

private:
    void recount();
    void restyle();
    QPointer<HomeCore> session_;
    PaneHooks hooks_;
    QStackedLayout* body_;
    ChatList* chats_;
    FriendList* friends_;
    QWidget* settings_;
    TabBar* tabs_;
    MomentBadge moments_;
    QString side_;
};

} // namespace qz
