#pragma once
// The list behind the feed and a person's moments: the first page, further pages as the reader
// nears the end, a refresh on pull, and every post change of the hub applied in place, so a post
// liked, commented, created or deleted anywhere is right here too. UI-free: the views paint it.

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/moments_hub.h"

namespace qz {

// Runs a task of the moments views to its end without an awaiter; what it throws is logged.
void runMomentTask(QCoro::Task<void>&& task);

class MomentList : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<MomentPage>(QString cursor)>;
    // The next page is asked for while this much of the list is still below the visible part.
    static constexpr int kNearEnd = 600;

    // feed: the cache is saved after each first page; accepts: which created posts join the list
    // (all when empty).
    MomentList(MomentsHub* hub, Fetch fetch, bool feed, std::function<bool(const Moment&)> accepts = {},
               QObject* parent = nullptr);

    const QList<Moment>& posts() const { return posts_; }
    const QString& cursor() const { return cursor_; }
    bool loading() const { return loading_; }
    bool loadingMore() const { return loadingMore_; }
    const std::optional<QString>& error() const { return error_; }
    const std::optional<MomentProfile>& profile() const { return profile_; }
    void setProfile(MomentProfile profile);

    // The first page again; the list stays on screen meanwhile.
    QCoro::Task<void> refresh();
    // The next page, when there is one and none is loading.
    QCoro::Task<void> more();
    // The scroll position changed: `left` is what lies below the visible part.
    void nearEnd(int left);
    // The feed's cached first page, used only while the first load has not answered.
    QCoro::Task<void> restore();
    void apply(const MomentChange& change);

Q_SIGNALS:
    void changed();
    // A failed next page's text, for the view to toast.
    void failed(const QString& text);

private:
    MomentsHub* hub_;
    Fetch fetch_;
    bool feed_;
    std::function<bool(const Moment&)> accepts_;
    QList<Moment> posts_;
    QString cursor_;
    bool loading_ = true;
    bool loadingMore_ = false;
    std::optional<QString> error_;
    std::optional<MomentProfile> profile_;
    // Counts the first pages applied: a next page asked for before the newest one answered
    // belongs to a list that is gone, and its cursor would skip the posts in between.
    quint64 listGeneration_ = 0;
};

} // namespace qz
