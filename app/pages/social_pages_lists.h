#pragma once
// The account's list pages: friend requests, my groups, privacy, login devices and the blacklist.
// Each list is one painted view (SocialList) fed with plain rows; the pages own their state and
// replace the rows wholesale when it changes.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "front/settings_pages.h"
#include "server/social_api_records.h"

class QLineEdit;
class QVBoxLayout;

namespace qz {

class KxFaces;
class KxPageBar;
class SocialApi;
class Timer;

// One row of a painted list. Items carry an avatar or a device icon, a title, a subtitle of one
// or more lines and at most two buttons; the other kinds frame them.
struct SocialRow {
    enum class Kind { item, heading, note, band, action, toggle, choice, link, divider };
    enum class Icon { none, avatar, applePhone, androidPhone, computer };
    Kind kind = Kind::item;
    QString key;
    QString title;
    QString subtitle;            // items: line breaks make lines; toggles, choices, links: wrapped
    Icon icon = Icon::avatar;
    bool iconAccent = false;     // device icons: blue, else the secondary colour
    QString face;
    std::optional<QColor> avatarColor;
    QString trailing;            // accent text at the end
    QString textButton;          // a plain text button (red when dangerButton)
    bool dangerButton = false;
    QString filledButton;        // a filled accent button after the text button
    bool busy = false;           // the buttons show but take no click
    bool chevron = false;
    bool on = false;             // toggles and choices
    bool enabled = true;         // toggles
    int dividerIndent = -1;      // a line under the row from this x (-1: none)
    int textPx = 14;             // notes and headings
};

// The list: visible rows only are painted; rows are measured once per width.
class SocialList : public QAbstractScrollArea {
    Q_OBJECT
public:
    explicit SocialList(QWidget* parent = nullptr);
    void setRows(QList<SocialRow> rows);
    const QList<SocialRow>& rows() const { return rows_; }
    // In place of the rows: a spinner, or a centred text (red when error).
    void setLoading(bool on);
    void setCentreText(const QString& text, bool error = false);
    QString centreText() const { return centre_; }
    bool loading() const { return loading_; }
    int indexOf(const QString& key) const;
    // Where a row lies in the viewport, and where its buttons do (empty when it has none).
    QRect rowRect(int index) const;
    QRect textButtonRect(int index) const;
    QRect filledButtonRect(int index) const;

Q_SIGNALS:
    void tapped(int index);
    void textButtonClicked(int index);
    void filledButtonClicked(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void scrollContentsBy(int, int) override;

private:
    void measure();
    int heightOf(const SocialRow& row, int width) const;
    void paintRow(QPainter& p, const SocialRow& row, const QRect& r);
    int rowAt(int y) const;
    // What the keyboard walks: the rectangles (in the list's coordinates) and, for each, the row
    // and what a tap there does (0: the row, 1: its text button, 2: its filled button).
    std::pair<QList<QRect>, QList<std::pair<int, int>>> keyParts() const;

    QList<SocialRow> rows_;
    QList<int> tops_;    // the content y of each row, and the total height last
    int measuredWidth_ = -1;
    bool loading_ = false;
    QString centre_;
    bool centreError_ = false;
    int pressed_ = -1;
    KxFaces* faces_;
};

// Two tabs under a title bar, the chosen one in the accent blue with its underline.
class SocialTabs : public QWidget {
    Q_OBJECT
public:
    SocialTabs(QStringList labels, QWidget* parent = nullptr);
    int current() const { return current_; }
    void setCurrent(int index);
    QRect tabRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void changed(int index);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    QStringList labels_;
    int current_ = 0;
};

// ---- friend requests

// The status line of a handled request (and of a pending outgoing one); "" for a pending incoming one.
QString requestStatus(const FriendRequest& request, bool incoming);
// The requests of one tab, in the list's order: addressed to me, or sent by me.
QList<FriendRequest> requestsOfTab(const QList<FriendRequest>& all, const QString& myID, bool incoming);

class FriendAppliesPage : public QWidget {
    Q_OBJECT
public:
    using Answer = std::function<QCoro::Task<void>(FriendRequest request, bool accept)>;
    FriendAppliesPage(std::shared_ptr<SocialApi> social, QString myID, Answer answer, QWidget* parent = nullptr);
    ~FriendAppliesPage() override;

    static constexpr qint64 kRefreshMs = 8000;
    const QList<FriendRequest>& requests() const { return requests_; }
    std::optional<QString> error() const { return error_; }
    bool loadingFirst() const { return loading_; }
    SocialTabs* tabs() const { return tabs_; }
    SocialList* list() const { return list_; }
    QCoro::Task<void> load();

Q_SIGNALS:
    void loadSettled();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QCoro::Task<void> answer(FriendRequest request, bool accept);
    QCoro::Task<void> loadAfterAnswer();
    static QString keyOf(const FriendRequest& r);

    std::shared_ptr<SocialApi> social_;
    QString myID_;
    Answer answer_;
    bool loading_ = true;
    bool running_ = false;
    QList<FriendRequest> requests_;
    QHash<QString, QString> faces_;
    std::optional<QString> error_;
    QSet<QString> answering_;   // the rows whose answer runs: their buttons take no click
    QList<FriendRequest> shown_;
    SocialTabs* tabs_;
    SocialList* list_;
    Timer* timer_;
};

// ---- my groups

// Mine first, then by title in code-unit order; sorted once per change of the groups.
QList<GroupRoom> sortGroups(QList<GroupRoom> groups, const QString& myID);
// The groups (already sorted) whose title or ID holds the trimmed query, ignoring case.
QList<GroupRoom> matchGroups(const QList<GroupRoom>& sorted, const QString& query);
// The avatar colour of a group's colour index, none outside 0 to 6.
std::optional<QColor> groupColor(int colorIndex);

class GroupListPage : public QWidget {
    Q_OBJECT
public:
    // onPick: a tap hands the group there; without it the page closes with the group's ID.
    // onClose: the back button (none: no back button).
    GroupListPage(QList<GroupRoom> groups, QString myID, std::function<void(const GroupRoom&)> onPick = {},
                  std::function<void()> onClose = {}, QWidget* parent = nullptr);
    void setGroups(const QList<GroupRoom>& groups);
    const QList<GroupRoom>& shown() const { return shown_; }
    QLineEdit* search() const { return search_; }
    SocialList* list() const { return list_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void filter();
    QList<GroupRoom> groups_;
    QList<GroupRoom> sorted_;
    QList<GroupRoom> shown_;
    QString myID_;
    std::function<void(const GroupRoom&)> onPick_;
    QLineEdit* search_;
    SocialList* list_;
};

// ---- privacy

class PrivacyPage : public QWidget {
    Q_OBJECT
public:
    explicit PrivacyPage(PrivacyArgs args, QWidget* parent = nullptr);
    bool findable() const { return findable_; }
    QString policy() const { return policy_; }
    QString groupInvite() const { return groupInvite_; }
    bool saving() const { return saving_; }
    SocialList* list() const { return list_; }
    // Saves at once; a value not given keeps the current one.
    QCoro::Task<void> save(std::optional<bool> findable, std::optional<QString> policy, std::optional<QString> groupInvite);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    PrivacyArgs args_;
    bool findable_;
    QString policy_;
    QString groupInvite_;
    bool saving_ = false;
    SocialList* list_;
};

// ---- login devices

inline constexpr qint64 kStaleDeviceMs = 2592000000LL;  // 30 days
bool isStaleDevice(const LoginDevice& device, qint64 now);
QString seenLabel(qint64 at, qint64 now);
QString deviceLine(const LoginDevice& device, bool current, qint64 now);
QString deviceDetail(const LoginDevice& device, bool current, qint64 now);

// The new name of a device as typed, or none when cancelled.
QCoro::Task<std::optional<QString>> showDeviceNameDialog(QWidget* context, QString name);

// The frame of the account's list pages: the bar (given back in barOut) and the centred column
// for what stands above the list (tabs, a search field), without margins.
QVBoxLayout* socialPageColumn(QWidget* page, const QString& title, KxPageBar** barOut);
// Puts the page's list under that column, across the page's whole width: its rows keep to the
// column's width in the middle, its scroll bar lies on the page's right edge as on other pages.
void addSocialList(QWidget* page, SocialList* list);

// A one-line text dialog with "取消" and "保存" (Enter saves): the text as typed, or none when
// cancelled. The remark and device-name dialogs are this with their own title and limits.
struct TextDialogFields {
    QString title;
    QString fieldName;
    QString text;
    QString placeholder;
    int maxLength = 32;
};
QCoro::Task<std::optional<QString>> showTextDialog(QWidget* context, TextDialogFields fields);

class DevicesPage : public QWidget {
    Q_OBJECT
public:
    DevicesPage(std::shared_ptr<SocialApi> social, QString deviceID, QWidget* parent = nullptr);
    ~DevicesPage() override;

    static constexpr qint64 kRefreshMs = 4000;
    const QList<LoginDevice>& devices() const { return devices_; }
    bool loadingFirst() const { return loading_; }
    SocialList* list() const { return list_; }
    QCoro::Task<void> load(bool quiet = false);
    QCoro::Task<void> rename(LoginDevice device);
    QCoro::Task<void> dropOne(LoginDevice device);
    QCoro::Task<void> dropOthers();
    QCoro::Task<void> dropStale();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    void adopt(const QList<LoginDevice>& devices);
    QCoro::Task<void> openDevice(LoginDevice device, bool current);
    // A change (rename or drop) runs: loads begun before it must not bring the old list back.
    void beginChange() { ++changes_; }
    // Runs one change and shows the list it answers, or the server's refusal.
    QCoro::Task<void> change(std::function<QCoro::Task<QList<LoginDevice>>()> call);

    std::shared_ptr<SocialApi> social_;
    QString deviceID_;
    bool loading_ = true;
    bool running_ = false;
    quint64 changes_ = 0;
    QList<LoginDevice> devices_;
    SocialList* list_;
    Timer* timer_;
};

// ---- blacklist

class BlacklistPage : public QWidget {
    Q_OBJECT
public:
    // onOpenChat: opens the hidden chat of a user; none: the page closes with "chat:" + the ID.
    BlacklistPage(std::shared_ptr<SocialApi> social, QString myID, std::function<void(const QString&)> onOpenChat,
                  QWidget* parent = nullptr);
    const QList<Person>& people() const { return people_; }
    SocialList* list() const { return list_; }
    QCoro::Task<void> load();
    // Told the user ID of each person unblocked from their page (before the list reloads).
    void setOnUnblocked(std::function<void(const QString&)> onUnblocked) { onUnblocked_ = std::move(onUnblocked); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void render();
    QCoro::Task<void> openPerson(Person person);

    std::shared_ptr<SocialApi> social_;
    QString myID_;
    std::function<void(const QString&)> onOpenChat_;
    std::function<void(const QString&)> onUnblocked_;
    bool loading_ = true;
    std::optional<QString> error_;
    QList<Person> people_;
    SocialList* list_;
};

// Registers the privacy, devices and blacklist pages under their settings routes.
void installSocialSettingsPages();

} // namespace qz
