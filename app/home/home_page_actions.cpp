// The dialogs of the messaging actions (delete, forward target), answered with the kit's views.

#include "home_page.h"

#include "kit/kx_style_dialogs.h"

namespace qz {

QCoro::Task<std::optional<HomeView::DeleteChoice>> HomePage::askDeleteMessages(QString question, std::optional<QString> first,
                                                                             std::optional<QString> second) {
    auto asked = qz::askDeleteMessages(this, first, question, second);
    const std::optional<DeleteMessagesChoice> c = co_await std::move(asked);
    if (!c) co_return std::nullopt;
    co_return DeleteChoice{c->forEveryone, c->purgeSenders};
}

} // namespace qz
