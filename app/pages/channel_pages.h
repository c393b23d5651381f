#pragma once
// A channel's pages: its information page (the one place a channel is run from), the owner's
// subscriber and removed lists, the list of my channels, creating a channel, and the join sheet
// that previews a group or channel one was invited to. Each page changes the channel on the
// server itself and tells its opener what happened by its callbacks and the value it closes with.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>

#include "chat/channel_state.h"
#include "front/group_pages.h"
#include "server/channel_api.h"
#include "server/social_api.h"

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qz {

class KxFaces;
class KxPageBar;
class KxFilledButton;
class BusyRing;
class ChannelRowView;

using ChannelChanged = std::function<void(const ChannelInfo&)>;
using ChannelShare = std::function<QCoro::Task<void>(ChannelInfo)>;
using ChannelSubscriberOpen = std::function<void(const ChannelSubscriber&)>;

// The channel page's shared-media tab area, built by whoever owns the shared media (none
// installed: the page shows no tabs).
using ChannelTabsMaker = std::function<QWidget*(const ChannelInfo& channel)>;
void setChannelTabsMaker(ChannelTabsMaker maker);

// ---- the information page

class ChannelInfoPage : public QWidget {
    Q_OBJECT
public:
    // tabs: the chat's shared media (may be null: then the installed maker's, if any); the page
    // owns it and shows it only while the channel is joined.
    ChannelInfoPage(ChannelApi api, std::shared_ptr<SocialApi> social, ChannelInfo channel, ChannelChanged onChange,
                    ChannelShare onShare, ChannelSubscriberOpen onSubscriber, QWidget* tabs = nullptr, QWidget* parent = nullptr);

    const ChannelInfo& channel() const { return channel_; }
    bool busy() const { return busy_; }
    QWidget* part(const QString& name) const;
    // Whether the share row may show: given a share callback, a public channel with its link or
    // a private one of mine.
    bool shareAllowed() const;
    // The account's copy of the channel gives this subscriber count (a sync after someone joined
    // or left): the page and its open subscribers list follow.
    void followCount(qint64 subs);

Q_SIGNALS:
    void closed(std::optional<qz::ChannelPageResult> result);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using Job = std::function<QCoro::Task<std::optional<ChannelInfo>>()>;
    void rebuild();
    void adopt(const ChannelInfo& channel);
    void close(ChannelPageResult result);
    QCoro::Task<void> refresh();
    static QCoro::Task<void> run(QPointer<ChannelInfoPage> self, Job job, QString doneText);
    QCoro::Task<void> join();
    QCoro::Task<void> leave();
    QCoro::Task<void> dismiss();
    QCoro::Task<void> mute(bool value);
    QCoro::Task<void> setKind();
    QCoro::Task<void> resetInvite();
    QCoro::Task<void> editProfile();
    QCoro::Task<void> avatarMenu();
    QCoro::Task<void> share();
    void update(Json fields);
    void copyLink();
    void openSubscribers();

    ChannelApi api_;
    std::shared_ptr<SocialApi> social_;
    ChannelInfo channel_;
    ChannelChanged onChange_;
    ChannelShare onShare_;
    ChannelSubscriberOpen onSubscriber_;
    QPointer<class ChannelSubscribersPage> subscribersPage_;
    bool busy_ = false;
    QVBoxLayout* column_ = nullptr;
    QWidget* body_ = nullptr;
    QPointer<QWidget> tabs_;
};

// The name and about dialog: both trimmed, or none when cancelled. An empty name is refused
// in the dialog ("请填写频道名称"), which stays open.
class ChannelProfileDialog {
public:
    static QCoro::Task<std::optional<std::pair<QString, QString>>> open(QWidget* context, QString name, QString about);
};

// Picks a picture, crops it square and uploads it for the channel: the picture's URL, or none
// when the user gave up at any step. Upload failures raise as the upload raises them.
QCoro::Task<std::optional<QString>> pickChannelFace(QWidget* context, std::shared_ptr<SocialApi> social, QString channelID);

// ---- subscribers (painted lists)

class ChannelSubscribersPage : public QWidget {
    Q_OBJECT
public:
    ChannelSubscribersPage(ChannelApi api, ChannelInfo channel, ChannelSubscriberOpen onOpen, std::function<void(qint64)> onCount,
                           QWidget* parent = nullptr);
    const QList<ChannelSubscriber>& listed() const { return people_; }
    qint64 total() const { return total_; }
    bool loading() const { return loading_; }
    bool more() const { return more_; }
    QString error() const { return error_; }
    ChannelRowView* list() const { return list_; }
    QAbstractButton* removedButton() const { return removed_; }
    // Loads the next page, or page 1 again (the pull-down).
    QCoro::Task<void> load(bool again = false);
    // The channel's count moved elsewhere (someone joined or left): the list is read again.
    void countMoved(qint64 total);

private:
    void refreshView();
    QCoro::Task<void> menu(ChannelSubscriber who, QRect row);
    QCoro::Task<void> remove(ChannelSubscriber who);

    ChannelApi api_;
    ChannelInfo channel_;
    ChannelSubscriberOpen onOpen_;
    std::function<void(qint64)> onCount_;
    QList<ChannelSubscriber> people_;
    qint64 total_ = 0;
    int page_ = 0;
    bool loading_ = false;
    bool more_ = true;
    // The count moved while a page was loading: the list is read again after it.
    bool stale_ = false;
    QString error_;
    // One remove per person at a time: a second tap while it runs sends nothing.
    QSet<QString> removing_;
    KxPageBar* bar_ = nullptr;
    ChannelRowView* list_ = nullptr;
    QAbstractButton* removed_ = nullptr;
};

class ChannelRemovedPage : public QWidget {
    Q_OBJECT
public:
    ChannelRemovedPage(ChannelApi api, ChannelInfo channel, QWidget* parent = nullptr);
    const std::optional<QList<ChannelSubscriber>>& removed() const { return people_; }
    QString error() const { return error_; }
    ChannelRowView* list() const { return list_; }
    QCoro::Task<void> load();

private:
    void refreshView();
    QCoro::Task<void> letBack(ChannelSubscriber who);

    ChannelApi api_;
    ChannelInfo channel_;
    std::optional<QList<ChannelSubscriber>> people_;
    QString error_;
    QSet<QString> lettingBack_;
    ChannelRowView* list_ = nullptr;
};

// One painted list of people, with a notice row first and a footer row last; no widget per row.
class ChannelRowView : public QAbstractScrollArea {
    Q_OBJECT
public:
    struct Person {
        QString title;
        QString subtitle;
        QString face;
        QString trail;   // a trailing text button ("允许再加入"), empty for none
        int kind = 0;    // a channel's kind mark before the title: 0 none, 1 public, 2 private
    };
    enum class Footer { None, Spinner, More, Error, Empty };
    explicit ChannelRowView(QWidget* parent = nullptr);
    void setRows(QString notice, QList<Person> people, Footer footer, QString footerText);
    // Thin lines between the rows, indented past the faces.
    void setSeparators(bool on) { separators_ = on; }
    int rowCount() const { return int(people_.size()); }
    // In viewport coordinates.
    QRect rowRect(int i) const;
    QRect trailRect(int i) const;
    QRect footerRect() const;
    QRect footerButtonRect() const;
    Footer footer() const { return footer_; }
    QString notice() const { return notice_; }
    static constexpr int kRowHeight = 64;

Q_SIGNALS:
    void rowTapped(int index, QRect rowInWindow);
    void trailTapped(int index);
    void footerTapped();
    void pulled();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    int noticeHeight() const;
    int footerHeight() const;
    void relayout();
    // What the keyboard walks (in the control's coordinates), each with its row and whether it
    // is the row's trailing button (row -1: the footer's button).
    std::pair<QList<QRect>, QList<std::pair<int, bool>>> keyParts() const;
    QString notice_;
    QList<Person> people_;
    Footer footer_ = Footer::None;
    QString footerText_;
    bool separators_ = false;
    KxFaces* faces_ = nullptr;
};

// ---- my channels and a new channel

class ChannelListPage : public QWidget {
    Q_OBJECT
public:
    ChannelListPage(QList<ChannelInfo> channels, std::function<void(const ChannelInfo&)> pick, std::function<void()> back,
                    std::function<void()> create, QWidget* parent = nullptr);
    // The channels shown now, in their order.
    QList<ChannelInfo> shown() const;
    // The channels as the store holds them now (a sync brought new counts or names); the search
    // stays as typed.
    void setChannels(QList<ChannelInfo> channels);
    QLineEdit* search() const { return search_; }
    QWidget* list() const { return list_; }
    QAbstractButton* createButton() const { return create_; }
    // Owned first, then by shown title (code-unit order); kept when the title contains the
    // query (trimmed, lower case).
    static QList<ChannelInfo> arrange(QList<ChannelInfo> channels, const QString& query);

Q_SIGNALS:
    // Without a pick callback a tap closes the page with the channel.
    void picked(const qz::ChannelInfo& channel);

protected:
    // A layer over the list pane: with no rows it must still hide what lies under it.
    void paintEvent(QPaintEvent*) override;

private:
    void tapped(const ChannelInfo& channel);
    QList<ChannelInfo> all_;
    std::function<void()> refill_;
    std::function<void(const ChannelInfo&)> pick_;
    QLineEdit* search_ = nullptr;
    QWidget* list_ = nullptr;
    QAbstractButton* create_ = nullptr;
};

class CreateChannelPage : public QWidget {
    Q_OBJECT
public:
    CreateChannelPage(ChannelApi api, std::shared_ptr<SocialApi> social, QWidget* parent = nullptr);
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* aboutField() const { return about_; }
    QAbstractButton* privateRow() const { return private_; }
    QAbstractButton* publicRow() const { return public_; }
    QAbstractButton* createButton() const { return create_; }
    QAbstractButton* faceButton() const { return face_; }
    bool isPublic() const { return isPublic_; }
    bool busy() const { return busy_; }
    const QByteArray& facePicture() const { return picture_; }

Q_SIGNALS:
    // The new channel; none when the user left.
    void closed(std::optional<qz::ChannelInfo> channel);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QCoro::Task<void> pickFace();
    QCoro::Task<void> create();
    void setBusy(bool busy);
    void setKind(bool isPublic);

    ChannelApi api_;
    std::shared_ptr<SocialApi> social_;
    QLineEdit* name_ = nullptr;
    QPlainTextEdit* about_ = nullptr;
    QAbstractButton* private_ = nullptr;
    QAbstractButton* public_ = nullptr;
    QAbstractButton* create_ = nullptr;
    BusyRing* createRing_ = nullptr;
    QAbstractButton* face_ = nullptr;
    bool isPublic_ = false;
    bool busy_ = false;
    QByteArray picture_;
};

// ---- the join sheet

class JoinSheet : public QWidget {
    Q_OBJECT
public:
    // The widest the sheet grows on a wide window; narrower windows get it edge to edge.
    static constexpr int kMaxWidth = 480;

    explicit JoinSheet(JoinSheetArgs args, QWidget* parent = nullptr);

    QAbstractButton* joinButton() const;
    QAbstractButton* cancelButton() const { return cancel_; }
    // The sheet's own area (the rest is the barrier); in this widget's coordinates.
    QRect card() const { return card_->geometry(); }
    // A join is on its way: both buttons are off and the sheet stays.
    bool busy() const { return busy_; }
    const JoinSheetArgs& args() const { return args_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    static QCoro::Task<void> join(QPointer<JoinSheet> self);
    void setBusy(bool busy);
    void finish(bool joined);
    void place();

    JoinSheetArgs args_;
    QWidget* card_ = nullptr;
    KxFilledButton* join_ = nullptr;
    BusyRing* ring_ = nullptr;
    QAbstractButton* cancel_ = nullptr;
    bool busy_ = false;
    bool finished_ = false;
};

// Shows the sheet over the context's navigator: true only when the join action went through.
QCoro::Task<bool> showInviteJoinSheet(QWidget* context, QString title, QString face, QString line, QString about, QString action,
                                      std::function<QCoro::Task<void>()> join);
// The same for a channel: its title, face, kind and subscriber line, about text and "加入频道".
QCoro::Task<bool> showChannelJoinSheet(QWidget* context, ChannelInfo channel, std::function<QCoro::Task<void>()> join);

// Registers the join sheet under its route name (routes::kJoinSheet).
void installChannelPages();

} // namespace qz
