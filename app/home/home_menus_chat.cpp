// The chat header's menu, a chat row's menu and swipe buttons, a friend row's menu and the choice
// dialog, shown with the kit's anchored menu. The entries and what they do are the session's; a
// row closes the menu, then hands its id back.

#include "home_menus_chat.h"

#include <QHash>
#include <QPointer>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "front/chat_menus.h"
#include "chat/group_rights.h"
#include "front/home_core.h"
#include "home_page.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "list_pane.h"
#include "open_chat.h"

namespace qz {

// Turns the session's plain menu entries into kit menu rows, shows them beside a rectangle in
// global coordinates and sends the id of the tapped row back to the session. The header, chat row
// and friend row menus share one path: ask ChatMenus for the entries, build a run callback over a
// guarded session pointer and a key or person, then await showMenuEntries. The bind methods start
// these coroutines detached, so the page or session can go while a menu is open, and the guarded
// pointers are checked before use. HomePage::choices instead shows a dialog and returns the picked
// id to its caller.
QIcon menuEntryIcon(const QString& name) {
    // Every menu of the home screen names its icons from this one list.
    static const QHash<QString, KxGlyph> glyphs{
        {QStringLiteral("search"), KxGlyph::Search},    {QStringLiteral("info"), KxGlyph::Info},
        {QStringLiteral("phone"), KxGlyph::Phone},      {QStringLiteral("video"), KxGlyph::Video},
        {QStringLiteral("block"), KxGlyph::Blocked},    {QStringLiteral("bell"), KxGlyph::Bell},
        {QStringLiteral("bellOff"), KxGlyph::BellOff},  {QStringLiteral("delete"), KxGlyph::Delete},
        {QStringLiteral("personMinus"), KxGlyph::PersonMinus}, {QStringLiteral("kick"), KxGlyph::PersonMinus},
        {QStringLiteral("pin"), KxGlyph::Pin},          {QStringLiteral("eyeOff"), KxGlyph::EyeOff},
        {QStringLiteral("exit"), KxGlyph::Exit},        {QStringLiteral("chat"), KxGlyph::Chat},
        {QStringLiteral("share"), KxGlyph::Share},      {QStringLiteral("join"), KxGlyph::PlusCircle},
        {QStringLiteral("reply"), KxGlyph::Reply},      {QStringLiteral("forward"), KxGlyph::Forward},
        {QStringLiteral("copy"), KxGlyph::Copy},        {QStringLiteral("edit"), KxGlyph::Edit},
        {QStringLiteral("select"), KxGlyph::Select},    {QStringLiteral("download"), KxGlyph::Download},
        {QStringLiteral("flag"), KxGlyph::Flag},        {QStringLiteral("mute"), KxGlyph::SoundOff},
        {QStringLiteral("unmute"), KxGlyph::SoundOn},   {QStringLiteral("refresh"), KxGlyph::Refresh},
        {QStringLiteral("readers"), KxGlyph::Eye},
    };
    const auto it = glyphs.constFind(name);
    // An unlisted name gives an empty icon, and the row keeps its label.
    return it == glyphs.constEnd() ? QIcon() : kxIcon(*it);
}

QList<KxMenuAction> menuActions(const QList<MenuEntry>& entries, std::function<void(const QString& id)> run) {
    QList<KxMenuAction> rows;
    for (const MenuEntry& e : entries) {
        // No divider is put above the first row, even when its entry asks for one. Entries A, B
        // with divider set, and C give four rows: A, separator, B, C.
        if (e.divider && !rows.isEmpty()) rows << KxMenuAction::separator(9);
        KxMenuAction a;
        a.icon = menuEntryIcon(e.icon);
        a.label = e.label;
        a.danger = e.danger;
        // The id is copied because the tap comes after the loop, when the reference e is no longer
        // valid.
        const QString id = e.id;
        a.onTap = [run, id](KxMenuHost& menu) {
            // Closed first: what the entry does may open a dialog of its own.
            menu.close();
            if (run) run(id);
        };
        rows << a;
    }
    return rows;
}

QCoro::Task<void> showMenuEntries(QPointer<QWidget> context, QRect global, QList<MenuEntry> entries,
                                  std::function<void(const QString& id)> run) {
    if (!context || entries.isEmpty()) co_return;
    // The menu is placed in window coordinates; only the corner is mapped and the size stays. With
    // the window's origin at global (100, 50), a 32 x 32 rectangle at (340, 90) becomes one at
    // (240, 40).
    const QRect anchor(context->window()->mapFromGlobal(global.topLeft()), global.size());
    const QList<KxMenuAction> rows = menuActions(entries, std::move(run));
    // The result is dropped because the tapped row has already reported through run. Context may
    // be gone after this wait, so nothing touches it afterwards.
    const std::optional<QVariant> closed = co_await showAnchoredMenu(context, anchor, rows);
    Q_UNUSED(closed);
}

namespace {

QCoro::Task<void> chatMenuAt(QPointer<QWidget> context, QPointer<HomeCore> s, QString key, QRect global) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().thread(key);
    if (!chat) co_return;
    if (chat->isGroup()) {
        // Whether I may clear comes from the member list: known before the menu is filled.
        const QString groupID = chat->id();
        co_await s->groupRights().loadPinRole(groupID);
        if (!s || !context || !s->mounted()) co_return;
        // The list may have changed during the wait, so the earlier pointer may no longer hold;
        // the chat is looked up again by its key.
        chat = s->model().thread(key);
        if (!chat) co_return;
    }
    const QList<MenuEntry> entries = s->chatMenus().chatMenu(*chat);
    // Captures the key, not the chat pointer, since the menu can stay open while the thread list
    // changes.
    const std::function<void(const QString&)> run = [s, key](const QString& id) {
        if (s) s->chatMenus().runChatEntry(key, id);
    };
    co_await showMenuEntries(context, global, entries, run);
}

// Unlike the header menu, nothing is awaited between the lookup and the filling of the entries, so
// one lookup is enough.
QCoro::Task<void> threadMenuAt(QPointer<QWidget> context, QPointer<HomeCore> s, QString key, QRect global) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().thread(key);
    if (!chat) co_return;
    const QList<MenuEntry> entries = s->chatMenus().threadMenu(*chat);
    const std::function<void(const QString&)> run = [s, key](const QString& id) {
        // The entry's action is a task and a tap callback cannot await it, so it runs detached.
        if (s && s->mounted()) detachTask(s->chatMenus().runThreadEntry(key, id));
    };
    co_await showMenuEntries(context, global, entries, run);
}

QCoro::Task<void> friendMenuAt(QPointer<QWidget> context, QPointer<HomeCore> s, Person person, QRect global) {
    if (!context || !s) co_return;
    const QList<MenuEntry> entries = ChatMenus::friendMenu(person);
    // The person is captured by value and needs no lookup when a row is tapped.
    const std::function<void(const QString&)> run = [s, person](const QString& id) {
        if (s && s->mounted()) s->chatMenus().runFriendEntry(person, id);
    };
    co_await showMenuEntries(context, global, entries, run);
}

} // namespace

void OpenChat::bindChatMenu(ConversationInputs& in, const Thread& chat) {
    QPointer<QWidget> self(this);
    QPointer<HomeCore> s(session_);
    // The callback outlives this call, so it keeps the key rather than the chat reference.
    const QString key = chat.key();
    in.onChatMenu = [self, s, key](const QRect& global) { detachTask(chatMenuAt(self, s, key, global)); };
}

void HomePage::bindListMenus(PaneHooks& hooks) {
    QPointer<HomePage> self(this);
    hooks.onThreadMenu = [self](const QString& key, QRect global) {
        if (self) detachTask(threadMenuAt(QPointer<QWidget>(self), self->home_, key, global));
    };
    // A swipe button names its action directly, so no menu is shown.
    hooks.onThreadAction = [self](const QString& key, const QString& action) {
        if (self) detachTask(self->home_->chatMenus().threadAction(key, action));
    };
    hooks.onFriendMenu = [self](const Person& person, QRect global) {
        if (self) detachTask(friendMenuAt(QPointer<QWidget>(self), self->home_, person, global));
    };
    hooks.onOpenFriend = [self](const Person& person) {
        if (self) self->home_->chatMenus().openFriend(person);
    };
}

QCoro::Task<std::optional<QString>> HomePage::choices(QString title, QString body, QList<MenuEntry> entries) {
    QList<KxChoice<QString>> rows;
    for (const MenuEntry& e : entries) rows << KxChoice<QString>{e.id, e.label, e.danger};
    auto shown = showKxChoices<QString>(this, rows, title, body);
    // The rows and texts live in this coroutine's frame, so they last through the wait.
    const std::optional<QString> picked = co_await std::move(shown);
    co_return picked;
}

} // namespace qz
