#pragma once
// One post on its own (MomentDetailPage) and the notice inbox (MomentsInboxPage). The detail page
// shows the opener's copy at once, reloads the post and follows the hub's changes; the inbox pages
// through my notices, marks them read on the server and clears the badge's count.

#include <QAbstractScrollArea>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "front/moments_routes.h"
#include "moments/moments_widgets.h"

namespace qz {

class MomentCardActions;
class MomentsBar;

// ---- the inbox's list (UI-free)

class MomentInbox : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<MomentNoticePage>(QString cursor)>;
    static constexpr int kNearEnd = 400;

    // fetch: one page of notices; without it the hub's API.
    MomentInbox(MomentsHub* hub, Fetch fetch = {}, QObject* parent = nullptr);
    const QList<MomentNotice>& notices() const { return notices_; }
    const QString& cursor() const { return cursor_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    const std::optional<QString>& error() const { return error_; }

    // A plain load (the first page again) or the next page.
    QCoro::Task<void> load(bool more = false);
    void nearEnd(int left);

Q_SIGNALS:
    void changed();

private:
    QPointer<MomentsHub> hub_;
    Fetch fetch_;
    QList<MomentNotice> notices_;
    QString cursor_;
    bool loading_ = true;
    bool loadingMore_ = false;
    std::optional<QString> error_;
    // Counts the plain loads applied: a next page asked for before the newest plain load answered
    // belongs to a list that is gone, and its cursor would skip the notices in between.
    quint64 generation_ = 0;
    quint64 plainAsked_ = 0;
};

// The line under a notice's actor: empty for a like (the row paints a heart).
QString momentNoticeWhat(const MomentNotice& n);

// ---- the inbox's painted list

class MomentInboxView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MomentInboxView(MomentsHub* hub, MomentInbox* inbox, QWidget* parent = nullptr);
    // A notice row's rectangle in the viewport (empty when it is not laid out).
    QRect rowRect(int index) const;
    // The notice rows laid out now (measured lazily, once per width).
    int measuredRows() const { return int(heights_.size()); }
    void relayout();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    // A row's shaped texts, cut once per width: painting a step of the scroll only draws them.
    struct RowText {
        double height = -1;
        QString name;
        QStringList what;
        QStringList post;
    };
    const RowText& rowText(int index) const;
    double rowHeight(int index) const;
    double rowTop(int index) const;
    int rowAtY(double y) const;
    double contentHeight() const;
    void tap(QPointF at);

    QPointer<MomentsHub> hub_;
    MomentInbox* inbox_;
    MomentPictures* pictures_;
    mutable QList<RowText> heights_;
    mutable QList<double> tops_;
    double width_ = 0;
    MomentTap tap_{false};
};

class MomentsInboxPage : public QWidget {
    Q_OBJECT
public:
    explicit MomentsInboxPage(MomentsHub* hub, QWidget* parent = nullptr);
    MomentInbox* inbox() const { return inbox_; }
    MomentInboxView* view() const { return view_; }

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    MomentInbox* inbox_;
    MomentInboxView* view_;
    MomentsBar* bar_;
};

// ---- the detail page

class MomentDetailView : public QAbstractScrollArea {
    Q_OBJECT
public:
    MomentDetailView(class MomentDetailPage* page, QWidget* parent = nullptr);
    const MomentCardLayout* card() const { return layout_.get(); }
    // Where the card lies in the viewport.
    QPointF cardAt() const;
    void relayout();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;

private:
    void tap(QPointF at, bool longPress);
    void act(const MomentHit& hit, bool longPress);
    MomentDetailPage* page_;
    MomentPictures* pictures_;
    std::shared_ptr<MomentCardLayout> layout_;
    std::optional<Moment> laidOut_;
    double width_ = 0;
    MomentTap tap_{true};
};

class MomentDetailPage : public QWidget {
    Q_OBJECT
public:
    explicit MomentDetailPage(MomentDetailArgs args, QWidget* parent = nullptr);
    const std::optional<Moment>& post() const { return post_; }
    const std::optional<QString>& error() const { return error_; }
    MomentsHub* hub() const { return hub_; }
    MomentDetailView* view() const { return view_; }
    MomentsBar* bar() const { return bar_; }
    MomentCardActions* actions() const { return actions_; }
    QWidget* commentBar() const { return commentBar_; }

    QCoro::Task<void> load();
    QCoro::Task<void> comment();
    QCoro::Task<void> menu();

protected:
    void showEvent(QShowEvent*) override;
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void onChange(const MomentChange& change);
    void setPost(std::optional<Moment> post);
    void refresh();

    QPointer<MomentsHub> hub_;
    QString postID_;
    std::optional<Moment> post_;
    std::optional<QString> error_;
    bool removed_ = false;   // the hub said the post was deleted: nothing shows it again
    MomentDetailView* view_;
    MomentsBar* bar_;
    QWidget* commentBar_;
    MomentCardActions* actions_;
};

} // namespace qz
