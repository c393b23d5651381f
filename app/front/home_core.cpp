/*
 * Ties the account's data side to the screen that shows it. Toasts and questions go out through
 * view_, and the chat that view reports as on screen goes back to the read cursors, also when a
 * turn of changes is settled. The moments service gets callbacks that look up the people, account,
 * forwarding and page domains only when called.
 */
#include "front/home_core.h"

#include "base/l10n.h"
#include "chat/chat_model.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/home_account.h"
#include "chat/moments_hub.h"
#include "front/chat_list_rows.h"
#include "front/forwarding.h"
#include "front/home_view.h"
#include "front/moment_pages.h"

namespace qz {

// The domain pointers are still null here; the derived session sets them, so no domain accessor
// may be used before that.
HomeCore::HomeCore(Session session, HomeView* view, QObject* parent)
    : ChatSession(std::move(session), parent), view_(view) {
    // The base is not given the view, so the flag is set here; attachView later changes the two
    // together in the same way.
    shown_ = view != nullptr;
}

HomeCore::~HomeCore() = default;

void HomeCore::toast(const QString& text) {
    if (mounted()) view_->toast(text);
}

QCoro::Task<bool> HomeCore::confirm(QString title, QString message, QString action, bool danger) {
    if (!view_) co_return false;
    if (action.isEmpty()) action = L(QStringLiteral("确定"));
    const bool chosen = co_await view_->confirm(title, message, action, danger);
    co_return chosen;
}

void HomeCore::tellOnScreen() { reads().setOnScreen(view_ && mounted() ? view_->onScreen() : QString()); }

QCoro::Task<bool> HomeView::confirmTwice(QString body, QString title, QString action) {
    const QString act = action.isEmpty() ? L(QStringLiteral("删除")) : action;
    if (!co_await confirm(title, body, act, true)) co_return false;
    // The title becomes part of the second question: "删除" asks "确定删除？此操作不能撤销。"
    const QString again = L(QStringLiteral("确定%s？此操作不能撤销。"), title);
    const QString title2 = L(QStringLiteral("再次确认"));
    co_return co_await confirm(title2, again, act, true);
}

// The two questions before removing or blacklisting a person.
QCoro::Task<bool> HomeCore::confirmAgain(QString title, QString body, QString action, QString againBody,
                                            QString againAction, bool danger) {
    QPointer<HomeCore> self(this);
    if (!co_await confirm(title, body, action, danger)) co_return false;
    // The session may end while the first question is open, so self is tested before mounted() is
    // called on it.
    if (!self || !mounted()) co_return false;
    const QString againTitle = L(QStringLiteral("再次确认"));
    if (!co_await confirm(againTitle, againBody, againAction, danger)) co_return false;
    co_return self && mounted();
}

void HomeCore::settleTurn(const QStringList& changed) {
    listRows().settleRows(changed);
    // What the turn changed in the navigation reaches the record of the chat on screen.
    tellOnScreen();
}

std::unique_ptr<MomentsHub> HomeCore::makeMoments() {
    QPointer<HomeCore> self(this);
    // Each callback holds a QPointer, so a call after the session is gone falls back to the given
    // nickname, an empty list or an empty pair, or does nothing.
    return std::make_unique<MomentsHub>(
        session_, social_.get(),
        [self](const QString& userID, const QString& nickname) { return self ? self->people().momentName(userID, nickname) : nickname; },
        [self] { return self ? self->people().friends() : QList<Person>(); },
        [self] {
            if (!self) return qMakePair(QString(), QString());
            // A name of blanks only counts as unset, so "  " gives the user ID; a real name is
            // handed on untrimmed.
            const QString name = self->account().myName().trimmed().isEmpty() ? self->session_.userID : self->account().myName();
            return qMakePair(self->account().myFace(), name);
        },
        [self](QList<TextMessage> messages) -> QCoro::Task<void> {
            if (self) co_await self->forwarding().forwardMany(messages);
        },
        [self](QObject* context, const QString& userID) {
            if (self) self->momentPages().momentPerson(context, userID);
        });
}

} // namespace qz
