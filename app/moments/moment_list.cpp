/*
 * Keeps a list of posts that is filled page by page through a fetch callback and patched by the
 * hub's changes. refresh() replaces posts and cursor, more() appends what lies behind that cursor,
 * and restore() fills in cached posts while the first load is out. After a co_await the coroutines
 * check a QPointer to the list, since it may be destroyed while they wait.
 */
#include "moments/moment_list.h"

#include <QPointer>
#include <QSet>

namespace qz {

void runMomentTask(QCoro::Task<void>&& task) {
    // The task is a parameter of the inner coroutine, not a capture: parameters live in its frame,
    // while the temporary lambda is gone after the first suspension.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qWarning("moments: %s", e.what());
        } catch (...) {
            qWarning("moments: a task failed");
        }
    }(std::move(task));
}

MomentList::MomentList(MomentsHub* hub, Fetch fetch, bool feed, std::function<bool(const Moment&)> accepts, QObject* parent)
    : QObject(parent), hub_(hub), fetch_(std::move(fetch)), feed_(feed), accepts_(std::move(accepts)) {
    if (!hub_) return;
    connect(hub_, &MomentsHub::changes, this, &MomentList::apply);
    // A friend's like or comment on a post shown here: the post is fetched again, and its
    // change reaches every list that shows it.
    connect(hub_, &MomentsHub::noticed, this, [this](const QStringList& postIDs) {
        for (const Moment& m : posts_)
            if (postIDs.contains(m.id)) hub_->refreshPost(m.id);
    });
}

void MomentList::setProfile(MomentProfile profile) {
    profile_ = std::move(profile);
    Q_EMIT changed();
}

QCoro::Task<void> MomentList::refresh() {
    QPointer<MomentList> self(this);
    try {
        const QString first;
        auto fetching = fetch_(first);
        const MomentPage page = co_await std::move(fetching);
        if (!self) co_return;
        profile_ = page.profile;
        cursor_ = page.cursor;
        posts_ = page.items;
        // Makes a more() still waiting drop its page: started at generation 3, it finds 4 and
        // leaves the new posts and cursor alone.
        ++listGeneration_;
        error_.reset();
        if (feed_ && hub_) hub_->saveCache(posts_);
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        error_ = e.message();
    } catch (...) {
        if (self) {
            // Cleared before rethrowing, so the list does not stay in its loading state.
            loading_ = false;
            Q_EMIT changed();
        }
        throw;
    }
    loading_ = false;
    Q_EMIT changed();
}

QCoro::Task<void> MomentList::more() {
    if (cursor_.isEmpty() || loadingMore_) co_return;
    QPointer<MomentList> self(this);
    loadingMore_ = true;
    Q_EMIT changed();
    const quint64 generation = listGeneration_;
    const QString cursor = cursor_;
    try {
        auto fetching = fetch_(cursor);
        const MomentPage page = co_await std::move(fetching);
        if (!self) co_return;
        if (generation == listGeneration_) {
            QSet<QString> shown;
            for (const Moment& m : posts_) shown.insert(m.id);
            // A post already listed, such as one that apply() put at the top, is not added twice.
            for (const Moment& m : page.items)
                if (!shown.contains(m.id)) posts_ << m;
            profile_ = page.profile;
            cursor_ = page.cursor;
        }
    } catch (const ChatApiException& e) {
        if (!self) co_return;
        Q_EMIT failed(e.message());
    } catch (...) {
        if (self) {
            loadingMore_ = false;
            Q_EMIT changed();
        }
        throw;
    }
    loadingMore_ = false;
    Q_EMIT changed();
}

void MomentList::nearEnd(int left) {
    // A negative distance counts as 0; 599 asks for a page, 600 does not.
    if (cursor_.isEmpty() || loadingMore_ || loading_ || std::max(0, left) >= kNearEnd) return;
    runMomentTask(more());
}

QCoro::Task<void> MomentList::restore() {
    if (!hub_) co_return;
    QPointer<MomentList> self(this);
    auto reading = hub_->readCache();
    const QList<Moment> cached = co_await std::move(reading);
    // Checked after the read, because refresh() may have answered meanwhile and its result wins.
    // cursor_ is still empty here, so nearEnd() asks for nothing until a first page arrives.
    if (!self || cached.isEmpty() || !posts_.isEmpty() || !loading_) co_return;
    posts_ = cached;
    loading_ = false;
    Q_EMIT changed();
}

void MomentList::apply(const MomentChange& change) {
    if (!change.id.isEmpty()) {
        const auto n = posts_.removeIf([&](const Moment& m) { return m.id == change.id; });
        if (n) Q_EMIT changed();
        return;
    }
    if (!change.moment) return;
    const Moment& post = *change.moment;
    if (change.created) {
        if (accepts_ && !accepts_(post)) return;
        for (const Moment& m : posts_)
            if (m.id == post.id) return;
        posts_.prepend(post);
        Q_EMIT changed();
        return;
    }
    // An update replaces posts already listed; one that is not listed is not added, and changed()
    // stays silent.
    bool any = false;
    for (Moment& m : posts_)
        if (m.id == post.id) {
            m = post;
            any = true;
        }
    if (any) Q_EMIT changed();
}

} // namespace qz
