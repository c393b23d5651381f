#pragma once
// The signed-in home screen: the list column beside the right pane (the open chat, a side or
// settings page, or the empty wallpaper) on a wide window, the list with the chat sliding over it
// on a narrow one. It owns the account's HomeSession from sign-in to sign-out or a switch, answers
// the side rail while it lives and reads the desktop keys of its window.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/alert_center.h"
#include "front/home_session.h"
#include "front/home_settings.h"
#include "front/home_view.h"
#include "front/navigation.h"
#include "home_panes.h"
#include "kit/fold_layout.h"
#include "kit/rail_home.h"
#include "server/chat_api.h"

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qz {

class AddFriendPage;
class ChatSlide;
class Pane;
struct PaneHooks;
class EmptyChat;
class FocusKeeper;
class InAppBanner;
class OpenChat;
class PaneSwitcher;
class PushIn;
class Settings;
class SettingsDetail;
class SplitGrip;

// Makes the home page the page every sign-in leads to (installed by the shell at start-up).
void installHomePage();

class HomePage : public QWidget, private HomeView, public QzRailHome {
    Q_OBJECT
public:
    // Opens the sign-in page in add-account mode; the added account's session, or none.
    using AddAccount = std::function<QCoro::Task<std::optional<Session>>()>;

    HomePage(Session session, AddAccount onAddAccount, QString openKey, bool freshSignIn, QWidget* parent = nullptr);
    ~HomePage() override;

    const Session& session() const { return session_; }
    bool freshSignIn() const { return freshSignIn_; }
    HomeSession* homeSession() const { return home_; }
    // Opens a chat in the page's place; false for an unknown key.
    bool openChat(const QString& key);
    // Back to the page from the open chat.
    void closeChat();
    // The open chat (its view and timeline), shown or not.
    OpenChat* openChatView() const { return chat_; }
    bool chatOpen() const;

    // ---- the shell (home_page_shell.cpp)
    // The left column; setListPane puts a list pane there in place of the one it holds (owned).
    QWidget* listSlot() const { return list_; }
    void setListPane(QWidget* pane);
    // The list pane (tabs, chat list, friends) that fills the slot (home_page_pane.cpp).
    Pane* chatPane() const { return pane_; }
    // The list's search field: Ctrl+F focuses it, its Esc empties it, then leaves it.
    void setListSearch(QWidget* field);
    // The window's hinges and folds (tests; the desktop has none).
    void setDisplayFeatures(const QList<DisplayFeature>& features);
    // A full-screen layer over both panes while a call runs (null removes it); a minimised call
    // leaves the keys to the page.
    void setCallOverlay(QWidget* overlay, bool minimized = false);
    // What makes the call screen for the account's call. While one is installed, the screen
    // comes when the call leaves idle, folds away while the call is minimised and goes when it
    // ends; without one a call shows nothing over the panes.
    using CallStageMaker = std::function<QWidget*(CallSession&)>;
    static void setCallStageMaker(CallStageMaker maker);
    QzPane pane() const;
    bool twoPanes() const override;
    SplitGrip* grip() const { return grip_; }
    PaneSwitcher* rightPane() const { return right_; }
    EmptyChat* emptyChat() const { return empty_; }
    SettingsDetail* detail() const { return detail_; }
    ChatSlide* chatSlide() const { return slide_; }
    PushIn* pushIn() const { return push_; }
    // What makes the page of a side page or a settings page in the right pane.
    using SideMaker = std::function<QWidget*(HomeSession&, Navigation::SidePage)>;
    using SettingsMaker = std::function<QWidget*(HomeSession&, Navigation::SettingsSection)>;
    static void setSideMaker(SideMaker maker);
    static void setSettingsMaker(SettingsMaker maker);
    // What makes the one-pane layer page: the group list, or with channels the channel list.
    using LayerMaker = std::function<QWidget*(HomeSession&, bool channels)>;
    static void setLayerMaker(LayerMaker maker);
    ChatSlide* layerSlide() const { return layer_; }

    // ---- desktop keys (home_page_keys.cpp)
    // A key event of this page's window; true when it was used.
    bool deskKey(QKeyEvent* event);
    // Whether the keyboard focus is in an editable text field.
    static bool typingInField();
    // The keyboard is on a control that Space presses (not a text field).
    static bool keyOnControl();

    // ---- the side rail (home_page_rail.cpp)
    QList<SavedAccount> railAccounts() const override;
    void railSwitchAccount(const SavedAccount& account) override;
    void railBack() override;
    QList<QzRailChat> railRecents() const override;
    void railAllChats() override;
    void railOpenChat(const QString& key) override;
    void railMoments() override;
    int railChatsUnread() const override;
    int railMomentsUnread() const override;
    bool railChatShownSinglePane() const override;
    bool railGroupListOpen() const override;

    // ---- side pages, info pages and media routes (home_page_routes.cpp)
    // The page of a choice (a side page, an info page, the viewer, the file page), one maker for
    // each kind; null (and logged) only for a kind that has none, which is a fault. The page maker
    // is a test seam: what it makes comes first.
    using PageMaker = std::function<QWidget*(HomeSession&, const PageChoice&)>;
    static void setPageMaker(PageMaker maker);
    QWidget* makePage(const PageChoice& choice);

    // ---- settings pane and settings pages (settings_pane_home.cpp)
    // The settings tab's body.
    Settings* settingsPane() const { return settings_; }
    // A section's page: the one registered under its route, else the security, version or
    // downloads page made here; null (and logged) for a section whose route nobody registered.
    QWidget* makeSettingsPage(const HomeSettings::SettingsChoice& choice);

    // ---- the in-app banner (home_page_banner.cpp)
    // Brings the overlay in line with the session's banner record: made, rebuilt or removed.
    void placeBanner();
    // The banner shown now (null when none); it lies on the window above every page and dialog.
    InAppBanner* bannerView() const;
    // Closes the kit's dialogs, menus and the routes that lie above this page.
    void closeAbove();

protected:
    // Tab and Shift+Tab go through the page's controls as the page reads (kxReadingOrder).
    bool focusNextPrevChild(bool next) override;

    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    // HomeView
    QString onScreen() const override;
    bool inFront() const override;
    void toast(const QString& text) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString action, bool danger) override;
    bool closeChatLayer() override;
    QCoro::Task<void> notice(QString title, QString text) override;
    // ---- messaging actions' dialogs (home_page_actions.cpp)
    QCoro::Task<std::optional<DeleteChoice>> askDeleteMessages(QString question, std::optional<QString> first,
                                                              std::optional<QString> second) override;
    QCoro::Task<std::optional<Thread>> pickForwardTarget(ForwardAsk ask) override;
    // ---- accounts (home_page_accounts.cpp)
    void openHome(const Session& session, const QString& openKey, bool freshSignIn) override;
    void openSignIn() override;
    void openSignInFor(const QString& email, const QString& why) override;
    QCoro::Task<std::optional<Session>> addAccountPage() override;
    void toRoot() override;
    // ---- groups, invitations, links, add-friend and create-group pages (home_page_groups.cpp)
    QCoro::Task<std::optional<CreatedGroup>> createGroupPage() override;
    QCoro::Task<bool> addFriendPage(QString initialID) override;
    QCoro::Task<std::optional<QString>> peerPage(PeerPageArgs args) override;
    // The person page of a choice, bound to this home's session.
    QWidget* peerPageOf(const PageChoice& choice);
    QWidget* viewerOf(const PageChoice& choice);
    QCoro::Task<void> autoDeletePage(AutoDeleteArgs args) override;
    QCoro::Task<bool> joinSheet(JoinSheetArgs args) override;
    QCoro::Task<std::optional<QString>> scanPage(ScanArgs args) override;
    QCoro::Task<std::optional<QString>> reportDialog(QString title) override;
    QCoro::Task<bool> confirmTwice(QString body, QString title, QString action) override;
    // The right pane's page of a side page this folder makes (add friend, create group), or null.
    QWidget* ownSidePage(Navigation::SidePage page);
    // The add-friend page, its chat button opening the chat with the friend found.
    AddFriendPage* addFriendView(const QString& initialID);
    QCoro::Task<std::any> pushPage(PageChoice choice) override;
    // ---- channels (home_page_channels.cpp): the pages channel actions ask for
    QCoro::Task<std::optional<ChannelInfo>> createChannelPage() override;
    void copyText(const QString& text) override;
    // The channel list and a channel's information page for their page choices; null for others.
    QWidget* channelPage(const PageChoice& choice);
    // The channel list for the right pane and the one-pane layer.
    // The channel list: the narrow layout's layer (its back button closes the layer), or the
    // wide layout's side page.
    QWidget* channelListPage(bool layer = false);

    // ---- settings pane and settings pages (settings_pane_home.cpp)
    QCoro::Task<std::any> pushSettings(QString route, std::any args) override;
    void mountSettings();
    void syncSettings();
    Settings* settings_ = nullptr;

    // ---- chat header, list and friend menus (home_menus_chat.cpp)
    QCoro::Task<std::optional<QString>> choices(QString title, QString body, QList<MenuEntry> entries) override;
    // The list pane's row menus, swipe buttons and friend rows.
    void bindListMenus(PaneHooks& hooks);

    // ---- media sending (home_page_media.cpp)
    QCoro::Task<std::optional<int>> attachMenu(QRect anchor) override;
    void openComposer(const QList<PickedFile>& files, ComposerSend send) override;
    void micSettings(const QString& reason) override;
    QCoro::Task<bool> confirmCallMedia(bool video) override;

    // The shell: panes and what the right pane shows, from the session's state.
    void buildShell();
    void relayout();
    void syncPanes();
    // The call screen after a change of the account's call.
    void followCall();
    void syncRight(bool two);
    // The window widened to two panes with a chat's info page pushed right over this page: the
    // info page moves to the right pane.
    void moveInfoAside();
    // The window widened to two panes with the moments feed pushed right over this page: the feed
    // and the pages over it (a post being written) move to the right pane as they are.
    void moveMomentsAside();
    // The window narrowed to one pane with the feed in the right pane: the feed and the pages
    // over it move onto the app's navigator above this page, as the narrow layout pushes them.
    // False when there was nothing to move.
    bool keepMomentsOnNarrow();
    // Gives the keyboard back to a field of a page that moved between the layouts.
    void keepFocus(QPointer<QWidget> focused);
    // Where this page lies in the app's navigator; -1 when it is none of its routes.
    int homeRouteIndex(const QzNavigator* nav) const;
    // The right pane's key and close callback of the side page open now.
    QString sideKey() const;
    std::function<void(std::any)> sideClose();
    void onSessionChanged();
    bool pageOnTop() const;
    // A full page pushed above the home route covers it; dialogs, menus and popups do not.
    bool pageCovers() const;
    // Esc over a page pushed above the home route on the app's navigator (a person's moments or a
    // post opened from a chat): that page closes, through its own Esc when it has one.
    bool escapePageAbove(QKeyEvent* event);
    class DeskKeys;

    // Puts a home page for another session in place of every route.
    static void replaceWith(HomePage* home);
    static QCoro::Task<void> signOut(QPointer<HomePage> self);
    static QCoro::Task<void> addAccount(QPointer<HomePage> self);
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

    const Session session_;
    const AddAccount onAddAccount_;
    const QString openKey_;
    const bool freshSignIn_;
    HomeSession* home_ = nullptr;
    bool busy_ = false;
    OpenChat* chat_ = nullptr;
    // the shell
    QWidget* list_ = nullptr;
    QPointer<QWidget> listPane_;
    Pane* pane_ = nullptr;
    void mountPane();
    QPointer<QWidget> listSearch_;
    SplitGrip* grip_ = nullptr;
    PaneSwitcher* right_ = nullptr;
    EmptyChat* empty_ = nullptr;
    QPointer<SettingsDetail> detail_;
    ChatSlide* slide_ = nullptr;
    PushIn* push_ = nullptr;
    ChatSlide* layer_ = nullptr;
    QPointer<QWidget> layerPage_;
    bool layerChannels_ = false;
    QPointer<QWidget> callOverlay_;
    bool callMinimized_ = false;
    // Where the call screen lies: the app's navigator when this page is one of its routes, so a
    // full page pushed over the home page does not hide the call; else this page.
    QWidget* callHost();
    void placeCall();
    QList<DisplayFeature> features_;
    std::optional<bool> wasTwo_;
    // The divider as last painted (its left edge, or -1 in one pane): every change of the
    // session lays the page out again, and only a moved divider repaints the page.
    double dividerAt_ = -2;
    int pushSeen_ = 0;
    DeskKeys* keys_ = nullptr;
    FocusKeeper* focus_ = nullptr;
    // the in-app banner
    QPointer<InAppBanner> bannerEntry_;
    std::optional<AlertBanner> bannerShown_;
    bool bannerQueued_ = false;
    class BannerKeeper;
    BannerKeeper* bannerKeeper_ = nullptr;
};

} // namespace qz
