#pragma once
// The app-wide frame around every page: keeps content out of display cut-outs and, when the
// window's shape calls for it, reserves a side rail at the right edge with a back button and
// quick actions into the home page. A desktop window passes the page through unchanged.

#include <QList>
#include <QPointer>
#include <QWidget>

namespace qz {

struct SavedAccount;

// One recent chat for the rail's menu (built by the home page).
struct QzRailChat {
    QString key;
    QString title;
    QString face;
    int unread = 0;
    QString icon; // shown instead of the avatar (announcements, saved messages); empty otherwise
    bool active = false;
};

// What the rail asks of the attached home page (QzRail::home()).
class QzRailHome {
public:
    virtual ~QzRailHome() = default;
    virtual QList<SavedAccount> railAccounts() const = 0;
    virtual void railSwitchAccount(const SavedAccount& account) = 0;
    virtual void railBack() = 0;
    virtual QList<QzRailChat> railRecents() const = 0;
    virtual void railAllChats() = 0;
    virtual void railOpenChat(const QString& key) = 0;
    virtual void railMoments() = 0;
    virtual int railChatsUnread() const = 0;
    virtual int railMomentsUnread() const = 0;
    virtual bool railChatShownSinglePane() const = 0;
    virtual bool railGroupListOpen() const = 0;
};

// The text of a count pill: the count, or "99+" above 99.
QString railCountText(int count);

class CoverRail;

class QzSafeFrame : public QWidget {
    Q_OBJECT
public:
    // The dynamic property that tells the page whether the rail is shown (the rail scope).
    static constexpr const char* kRailShownProperty = "coverRailShown";

    explicit QzSafeFrame(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    bool railShown() const { return railShown_; }
    // The padding and display features the frame reads (none on the desktop; tests set them).
    void setViewInsets(QMarginsF padding);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    void relayout();

    QPointer<QWidget> child_;
    CoverRail* rail_ = nullptr;
    QMarginsF padding_;
    bool railShown_ = false;
};

// The rail: a back button at the top and the home page's quick actions at the bottom.
class CoverRail : public QWidget {
    Q_OBJECT
public:
    explicit CoverRail(QWidget* parent = nullptr);
    bool backEnabled() const;
    void tapBack();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF backRect() const;
};

} // namespace qz
