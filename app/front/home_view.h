#pragma once
// What the account's session asks of the screen that shows it: a toast, a confirm dialog, the
// pages pushed over the home screen. The home page implements it; tests give the session a fake.

#include <QList>
#include <QRect>
#include <QString>
#include <any>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "chat/chat_model.h"
#include "front/group_pages.h"
#include "front/menu_entry.h"
#include "front/page_choice.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

namespace qz {

// What the session asks of the screen that shows it.
class HomeView {
public:
    virtual ~HomeView() = default;
    // The thread key of the chat on screen, "" for none (panes, side pages, covering routes, a
    // hidden window and the lock taken into account). Read only when the screen or the navigation
    // changed, to tell the data side (HomeCore::tellOnScreen), never in the middle of a write.
    virtual QString onScreen() const { return {}; }
    virtual void toast(const QString& text) = 0;
    // The kit's confirm dialog; whether the action was chosen.
    virtual QCoro::Task<bool> confirm(QString title, QString message, QString action, bool danger) = 0;
    // Whether the screen has two panes now (the list beside the open chat).
    virtual bool twoPanes() const { return true; }
    // Whether the app is in the foreground as the session starts (a start into the tray is not);
    // later changes arrive through lifeChanged.
    virtual bool inFront() const { return true; }
    // Asks the open conversation to close its own layer (the in-chat search); whether it did.
    virtual bool closeChatLayer() { return false; }
    // The kit's notice dialog with one dismiss button; returns once it is closed.
    virtual QCoro::Task<void> notice(QString title, QString message) {
        Q_UNUSED(title);
        toast(message);
        co_return;
    }
    // Puts a home page for that session in place of this one (switch, sign-out to the next
    // account, an added account); this session is retired with the old page.
    virtual void openHome(const Session& /*session*/, const QString& /*openKey*/, bool /*freshSignIn*/) {}
    // The last account signed out: the sign-in page in place of every page.
    virtual void openSignIn() {}
    // The server ended this account's session: the sign-in page for its e-mail, saying why, in
    // place of every page.
    virtual void openSignInFor(const QString& /*email*/, const QString& /*why*/) {}
    // The sign-in page in add-account mode; the added account's session, or none.
    virtual QCoro::Task<std::optional<Session>> addAccountPage() { co_return std::nullopt; }
    // Pops the app's pages down to the first one.
    virtual void toRoot() {}

    // ---- groups, invitations, links, add-friend and create-group pages (home_session_groups*.cpp)
    // Pages pushed over the home screen; each default answers as a page closed without a result.
    // One pane: the create-group page as a route; its result, or none.
    virtual QCoro::Task<std::optional<CreatedGroup>> createGroupPage() { co_return std::nullopt; }
    // One pane: the add-friend page as a route; true after a request was sent.
    virtual QCoro::Task<bool> addFriendPage(QString /*initialID*/) { co_return false; }
    virtual QCoro::Task<std::optional<QString>> peerPage(PeerPageArgs /*args*/) { co_return std::nullopt; }
    virtual QCoro::Task<void> autoDeletePage(AutoDeleteArgs /*args*/) { co_return; }
    virtual QCoro::Task<bool> joinSheet(JoinSheetArgs /*args*/) { co_return false; }
    virtual QCoro::Task<std::optional<QString>> scanPage(ScanArgs /*args*/) { co_return std::nullopt; }
    // The report dialog; the report text, or none when dismissed.
    virtual QCoro::Task<std::optional<QString>> reportDialog(QString /*title*/) { co_return std::nullopt; }
    // Two red confirmations in a row; the second asks "确定<title>？此操作不能撤销。".
    virtual QCoro::Task<bool> confirmTwice(QString body, QString title, QString action);
    // The forward target picker (the forwarding part installs it); the chosen chat, or none.
    virtual QCoro::Task<std::optional<Thread>> pickForwardTarget(ForwardAsk /*ask*/) { co_return std::nullopt; }

    // ---- media sending (media_sending.h)
    // The attach menu beside the anchor (global coordinates); the index of the chosen row of
    // MediaSending::attachRows(), none when dismissed.
    virtual QCoro::Task<std::optional<int>> attachMenu(QRect /*anchor*/) { co_return std::nullopt; }
    // The media composer over the screen with the picked files; send answers none (the composer
    // closes) or a text to toast (it stays open).
    using ComposerSend = std::function<QCoro::Task<std::optional<QString>>(QString caption, QList<PickedFile> files)>;
    virtual void openComposer(const QList<PickedFile>& /*files*/, ComposerSend /*send*/) {}
    // The microphone hint: why the microphone is needed, and the way to the system's setting.
    virtual void micSettings(const QString& reason) { toast(reason); }

    // ---- messaging actions: deleting, pins, forwarding (message_actions.h, chat_pins.h, forwarding.h)
    // The delete dialog: a check box for each option given (the first starts ticked, the second
    // not); none when it was cancelled or dismissed.
    struct DeleteChoice {
        bool forEveryone = false;
        bool wholeSenders = false;
    };
    virtual QCoro::Task<std::optional<DeleteChoice>> askDeleteMessages(QString question, std::optional<QString> first,
                                                                      std::optional<QString> second) {
        Q_UNUSED(question);
        Q_UNUSED(first);
        Q_UNUSED(second);
        co_return std::nullopt;
    }
    // Saves a picture or video to disk through the host: none when saved, "" when the user
    // cancelled the save dialog, else the error text.
    virtual QCoro::Task<std::optional<QString>> saveMedia(QString url, QString kind, QString name);
    // Pushes the page of that choice over the home screen and completes with its result (a
    // QString, a bool, or none) once it closed.
    virtual QCoro::Task<std::any> pushPage(PageChoice /*choice*/) { co_return std::any(); }

    // ---- channels: their pages (defaults: nothing is shown)
    // The create-channel page; the created channel, or none.
    virtual QCoro::Task<std::optional<ChannelInfo>> createChannelPage() { co_return std::nullopt; }
    // Puts a text on the clipboard.
    virtual void copyText(const QString& text) { Q_UNUSED(text); }

    // ---- settings pane and settings routes (home_settings.h)
    // Pushes a settings page (route name and its arguments) over the home screen as a full page
    // and completes with its result (a QString, a bool, or none) once it closed.
    virtual QCoro::Task<std::any> pushSettings(QString /*route*/, std::any /*args*/) { co_return std::any(); }

    // ---- friend and peer actions, chat header and list menus (people.h, chat_menus.h)
    // The kit's choice dialog: the id of the chosen entry, none when it was dismissed.
    virtual QCoro::Task<std::optional<QString>> choices(QString /*title*/, QString /*body*/, QList<MenuEntry> /*entries*/) {
        co_return std::nullopt;
    }
    // Microphone (and for a video call camera) consent before a call; whether the call may go ahead.
    virtual QCoro::Task<bool> confirmCallMedia(bool /*video*/) { co_return true; }
};

} // namespace qz
