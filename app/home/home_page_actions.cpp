// The dialogs of the messaging actions (delete, forward target), answered with the kit's views.

#include "home_page.h"

#include "home/forward_picker.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

QCoro::Task<std::optional<HomeView::DeleteChoice>> HomePage::askDeleteMessages(QString question, std::optional<QString> first,
                                                                             std::optional<QString> second) {
    // The qz:: is needed: inside this member the bare name would find the member itself. The free
    // function also takes first ahead of question, the reverse of this signature.
    auto asked = qz::askDeleteMessages(this, first, question, second);
    const std::optional<DeleteMessagesChoice> c = co_await std::move(asked);
    // No answer stays nullopt, distinct from a choice with both flags false.
    if (!c) co_return std::nullopt;
    co_return DeleteChoice{c->forEveryone, c->purgeSenders};
}

QCoro::Task<std::optional<Thread>> HomePage::pickForwardTarget(ForwardAsk ask) {
    // ask is moved from here and must not be read afterwards.
    auto shown = showForwardPicker(this, std::move(ask));
    const std::optional<Thread> chosen = co_await std::move(shown);
    co_return chosen;
}

} // namespace qz
