#include "dust_relay.h"

namespace qz {

void DustRelay::attach(QObject* owner, Entry entry) {
    owner_ = owner;
    entry_ = std::move(entry);
}

void DustRelay::detach(const QObject* owner) {
    if (owner_ != owner) return;
    owner_.clear();
    entry_ = nullptr;
}

QCoro::Task<void> DustRelay::play(QStringList ids) {
    if (!attached()) co_return;
    // A copy: the view may detach (and a newer one attach) while the animation runs.
    const Entry entry = entry_;
    QCoro::Task<void> run = entry(std::move(ids));
    co_await std::move(run);
}

} // namespace qz
