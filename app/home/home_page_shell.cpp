// The home page's shell: two panes or one on every resize and repaint, the list width and its
// grip, what the right pane shows, and the one-pane slide of the open chat.

#include "home_page.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "base/detached_task.h"
#include "base/kx_palette.h"
#include "chat/call_session.h"
#include "chat/groups.h"
#include "front/home_settings.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/read_cursors.h"
#include "front/side_pages.h"
#include "conversation/composer_field.h"
#include "conversation/conversation.h"
#include "focus_keeper.h"
#include "home_page_keys.h"
#include "home_panes.h"
#include "kit/kx_page_buttons.h"
#include "open_chat.h"
#include "pages/social_pages_lists.h"
#include "server/local_store.h"

namespace qz {

namespace {

constexpr double kMinList = 260;
constexpr double kMaxList = 640;

// The narrow window's groups layer: a pick opens the group's chat and keeps the groups tab, the
// back button closes the layer. It follows the session's groups while it lies there.
QWidget* groupsLayerPage(HomeCore* home, const QString& myID) {
    QPointer<HomeCore> s(home);
    auto* page = new GroupListPage(home->groups().groups(), myID, [s](const GroupRoom& g) {
        if (s) s->nav().pickGroupInLayer(g);
    }, [s] {
        if (s) s->nav().closeGroupsLayer();
    });
    QPointer<GroupListPage> held(page);
    QObject::connect(home, &HomeCore::changed, page, [s, held] {
        if (s && held) held->setGroups(s->groups().groups());
    });
    return page;
}

// The group list page closes with the group's ID; the session's close wants the group.
std::any sideResultOf(const HomeCore& home, const std::any& result) {
    if (home.nav().side() != Navigation::SidePage::groups) return result;
    const Value* v = std::any_cast<Value>(&result);
    if (!v || !v->isString()) return result;
    const QString id = v->toString();
    for (const GroupRoom& g : home.groups().groups())
        if (g.groupID == id) return g;
    GroupRoom g;
    g.groupID = id;
    return g;
}

HomePage::SideMaker& sideMaker() {
    static HomePage::SideMaker maker;
    return maker;
}

HomePage::SettingsMaker& settingsMaker() {
    static HomePage::SettingsMaker maker;
    return maker;
}

HomePage::LayerMaker& layerMaker() {
    static HomePage::LayerMaker maker;
    return maker;
}

} // namespace

void HomePage::setSideMaker(SideMaker maker) { sideMaker() = std::move(maker); }
void HomePage::setSettingsMaker(SettingsMaker maker) { settingsMaker() = std::move(maker); }
void HomePage::setLayerMaker(LayerMaker maker) { layerMaker() = std::move(maker); }

namespace {
HomePage::CallStageMaker& callStageMaker() {
    static HomePage::CallStageMaker maker;
    return maker;
}
} // namespace

void HomePage::setCallStageMaker(CallStageMaker maker) { callStageMaker() = std::move(maker); }

namespace {
// Keeps the call screen over every page of the navigator it lies in: sized with it, and raised
// again whenever a page or a sheet comes on top (each is raised as it shows).
class CallOnTop : public QObject {
public:
    CallOnTop(QWidget* host, QWidget* stage) : QObject(stage), host_(host), stage_(stage) {
        setObjectName(QStringLiteral("CallOnTop"));
        host->installEventFilter(this);
        if (auto* stack = qobject_cast<QStackedWidget*>(host))
            connect(stack, &QStackedWidget::currentChanged, this, [this] { raiseSoon(); });
    }
    ~CallOnTop() override {
        if (host_) host_->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != host_ || !stage_) return false;
        if (event->type() == QEvent::Resize) stage_->setGeometry(host_->rect());
        else if (event->type() == QEvent::ChildAdded) raiseSoon();
        return false;
    }

private:
    // After the turn: a page raises itself only after it was added.
    void raiseSoon() {
        if (stage_) stage_->raise();
        if (queued_) return;
        queued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            queued_ = false;
            if (stage_) stage_->raise();
        }, Qt::QueuedConnection);
    }

    QPointer<QWidget> host_;
    QPointer<QWidget> stage_;
    bool queued_ = false;
};
} // namespace

QWidget* HomePage::callHost() {
    QzNavigator* nav = QzRail::navigator();
    return nav && nav->isAncestorOf(this) ? static_cast<QWidget*>(nav) : this;
}

void HomePage::placeCall() {
    QWidget* stage = callOverlay_;
    if (!stage) return;
    QWidget* host = callHost();
    if (stage->parentWidget() != host) {
        const bool shown = stage->isVisibleTo(stage->parentWidget() ? stage->parentWidget() : stage);
        // By name: the keeper has no meta-object of its own to be told from the stage's other children.
        delete stage->findChild<QObject*>(QStringLiteral("CallOnTop"), Qt::FindDirectChildrenOnly);
        stage->setParent(host);
        if (host != this) new CallOnTop(host, stage);
        stage->setVisible(shown);
    }
    stage->setGeometry(host->rect());
    stage->raise();
}

void HomePage::followCall() {
    CallSession& call = home_->callSession();
    if (call.phase() == CallPhase::idle) {
        if (callOverlay_) setCallOverlay(nullptr);
        return;
    }
    if (!callOverlay_ && !callStageMaker()) return;
    QWidget* stage = callOverlay_ ? callOverlay_.data() : callStageMaker()(call);
    setCallOverlay(stage, call.minimized());
}

void HomePage::buildShell() {
    grip_ = new SplitGrip(this);
    grip_->onDrag = [this](double dx) {
        const double upper = std::clamp(width() - 380.0, kMinList, kMaxList);
        home_->nav().pickListWidth(std::clamp(home_->nav().listWidth() + dx, kMinList, upper));
        relayout();
    };
    // Written once, at the end of the drag.
    grip_->onDragEnd = [this] {
        if (home_->nav().listWidthPick()) LocalStore::saveListWidth(*home_->nav().listWidthPick());
    };
    right_ = new PaneSwitcher(this);
    empty_ = new EmptyChat(right_);
    // One pane: the group or channel list slides over the list, and the chat over both.
    layer_ = new ChatSlide(this);
    layer_->setObjectName(QStringLiteral("LayerSlide"));
    layer_->onBack = [this] { home_->nav().closeGroupsLayer(); };
    slide_ = new ChatSlide(this);
    push_ = new PushIn(slide_);
    slide_->setOver(push_);
    // The open chat is made where the one-pane layout shows it: a widget moved into the styled window
    // after it is made takes its style again, each of its widgets.
    chat_ = new OpenChat(home_, push_);
    push_->setChild(chat_);
    slide_->onBack = [this] { home_->nav().swipeBack(); };
    QzRail::instance().attach(this);
    // After every change of the session or of the routes: the data side learns whether the open
    // chat is on screen (a page pushed over it or gone), and reads it when it came back unread.
    connect(&QzRail::instance(), &QzRail::changed, this, [this] { home_->tellOnScreen(); });
    keys_ = new DeskKeys(this);
    qApp->installEventFilter(keys_);
    focus_ = new FocusKeeper(this, [this]() -> QWidget* {
        return home_->nav().chatOnScreen(twoPanes()) ? chat_->view()->composer() : nullptr;
    });
    focus_->watchComposer(chat_->view()->composer());
    // The call screen lies over both panes for as long as the call is not idle.
    connect(&home_->callSession(), &CallSession::changed, this, [this] { followCall(); });
    followCall();
    syncPanes();
}

void HomePage::setListPane(QWidget* pane) {
    if (!pane || pane == listPane_) return;
    if (listPane_) listPane_->deleteLater();
    listPane_ = pane;
    pane->setParent(list_);
    list_->layout()->addWidget(pane);
    pane->show();
}

void HomePage::setListSearch(QWidget* field) {
    listSearch_ = field;
    focus_->guard(field);
}

void HomePage::setDisplayFeatures(const QList<DisplayFeature>& features) {
    features_ = features;
    syncPanes();
}

void HomePage::setCallOverlay(QWidget* overlay, bool minimized) {
    if (callOverlay_ && callOverlay_ != overlay) callOverlay_->deleteLater();
    callOverlay_ = overlay;
    callMinimized_ = minimized;
    if (overlay) {
        // A call stage folds itself into its floating window (taking the pointer only there), so
        // it stays shown; any other overlay hides while minimised.
        const bool shown = !minimized || overlay->property("foldsItself").toBool();
        if (overlay->parentWidget() != this && overlay->parentWidget() != callHost()) overlay->setParent(this);
        placeCall();
        overlay->setVisible(shown);
    }
}

QzPane HomePage::pane() const { return QzPane::from(QSizeF(size()), features_); }

bool HomePage::twoPanes() const { return pane().split; }

void HomePage::resizeEvent(QResizeEvent*) {
    syncPanes();
    // One pane or two decides whether the open chat shows beside the list.
    home_->tellOnScreen();
}

void HomePage::onSessionChanged() {
    syncPanes();
    QzRail::instance().refresh();
    // The banner follows its record after the frame.
    if (bannerShown_ != home_->alertCenter().banner() && !bannerQueued_) {
        bannerQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            bannerQueued_ = false;
            placeBanner();
        }, Qt::QueuedConnection);
    }
}

void HomePage::syncPanes() {
    if (!right_) return;
    // Hiding a pane takes the keyboard from what holds it; a page moved between the layouts
    // gets it back.
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool two = twoPanes();
    // Turning to one pane with a chat open beside the list: the chat stays in view.
    if (wasTwo_ && *wasTwo_ && !two && home_->active() && !home_->nav().chatShown()) home_->nav().showChat(true);
    const bool turned = !wasTwo_ || *wasTwo_ != two;
    wasTwo_ = two;
    if (turned) {
        if (two) chat_->setOnBack({});
        else chat_->setOnBack([this] { home_->nav().leaveChat(); });
        chat_->rebuild();
    }
    relayout();
    if (two) {
        slide_->setShown(false, false);
        layer_->setShown(false, false);
        syncRight(true);
        pushSeen_ = home_->nav().pushCount();
        return;
    }
    if (detail_) {
        if (keepMomentsOnNarrow()) keepFocus(focused);
        detail_->deleteLater();
        detail_ = nullptr;
    }
    if (home_->nav().layerOpen() && (!layerPage_ || layerChannels_ != home_->nav().layerChannels())) {
        if (layerPage_) layerPage_->deleteLater();
        layerChannels_ = home_->nav().layerChannels();
        QWidget* made = layerMaker() ? layerMaker()(*home_, layerChannels_) : nullptr;
        if (!made) made = layerChannels_ ? channelListPage(true) : groupsLayerPage(home_, session_.userID);
        layerPage_ = made;
        layer_->setOver(layerPage_);
    }
    // The layer stays built under a chat opened from it.
    layer_->setShown(home_->nav().layerOpen(), !turned);
    if (chat_->parentWidget() != push_) push_->setChild(chat_);
    const bool shown = home_->nav().chatShown() && home_->active();
    if (home_->nav().pushCount() != pushSeen_) {
        pushSeen_ = home_->nav().pushCount();
        // The chat shown until now stays still under the one sliding in.
        if (shown && slide_->shown()) push_->push(chat_->grab());
    }
    slide_->setShown(shown, !turned);
}

void HomePage::moveInfoAside() {
    QzNavigator* nav = QzRail::navigator();
    QWidget* top = nav ? nav->top() : nullptr;
    // Only the info page right above the home screen: a page opened from it stays where it is.
    if (!top || nav->nameOf(top) != QLatin1String(SidePages::kInfoRoute) || nav->depth() < 2) return;
    // This page, covered, keeps its old size until it shows again: the window's width decides.
    if (!QzPane::from(QSizeF(nav->size()), features_).split) return;
    QWidget* below = nav->routeAt(nav->depth() - 2);
    if (!below || (below != this && !below->isAncestorOf(this))) return;
    if (!home_->sidePages().moveInfoAside()) return;
    nav->removeRoute(top);
}

int HomePage::homeRouteIndex(const QzNavigator* nav) const {
    if (!nav) return -1;
    for (int i = nav->depth() - 1; i >= 0; --i) {
        const QWidget* route = nav->routeAt(i);
        if (route && (route == this || route->isAncestorOf(this))) return i;
    }
    return -1;
}

namespace {
constexpr const char* kNarrowMomentsRoute = "moments";

// The feed moved over the list closes as the pushed one does: the badge is asked for again.
QCoro::Task<void> badgeAfterClose(QPointer<HomeSession> session, QCoro::Task<Value> closing) {
    const Value closed = co_await std::move(closing);
    Q_UNUSED(closed);
    if (session) co_await session->moments().refreshBadge();
}
} // namespace

bool HomePage::keepMomentsOnNarrow() {
    if (!detail_ || !detail_->key().startsWith(QStringLiteral("side-") + Navigation::sideName(Navigation::SidePage::moments) + u'-'))
        return false;
    QzNavigator* nav = QzRail::navigator();
    QzNavigator* from = detail_->navigator();
    // The window's width decides: this page may still have its old size.
    if (!nav || !from || from->depth() < 2 || QzPane::from(QSizeF(nav->size()), features_).split) return false;
    const int at = homeRouteIndex(nav);
    if (at < 0) return false;
    QWidget* feed = from->routeAt(1);
    from->moveRoutes(nav, 1, at + 1, QString::fromLatin1(kNarrowMomentsRoute));
    if (home_->nav().side() == Navigation::SidePage::moments) home_->nav().dropSide();
    detachTask(badgeAfterClose(home_, nav->whenClosed(feed)));
    return true;
}

void HomePage::moveMomentsAside() {
    QzNavigator* nav = QzRail::navigator();
    if (!nav || !home_ || !QzPane::from(QSizeF(nav->size()), features_).split) return;
    const int at = homeRouteIndex(nav);
    if (at < 0 || at + 1 >= nav->depth() || nav->nameOf(nav->routeAt(at + 1)) != QLatin1String(kNarrowMomentsRoute)) return;
    const QPointer<QWidget> focused = QApplication::focusWidget();
    home_->nav().openSide(Navigation::SidePage::moments);
    if (detail_) detail_->deleteLater();
    detail_ = new SettingsDetail(nav, at + 1, sideKey(), sideClose(), right_);
    // Shown again, this page takes the window's size now, so the panes are laid out for it.
    if (QLayout* stack = nav->layout()) stack->activate();
    syncPanes();
    keepFocus(focused);
}

void HomePage::keepFocus(QPointer<QWidget> focused) {
    if (!focused) return;
    if (focused->isVisible()) focused->setFocus(Qt::OtherFocusReason);
    // The right pane shows its new page only once the panes are laid out.
    QTimer::singleShot(0, focused, [focused] {
        if (focused && focused->isVisible() && !focused->hasFocus()) focused->setFocus(Qt::OtherFocusReason);
    });
}

QString HomePage::sideKey() const {
    if (!home_->nav().side()) return {};
    return QStringLiteral("side-") + Navigation::sideName(*home_->nav().side()) + u'-' + home_->nav().sideArg() + u'-' +
           home_->nav().infoKey();
}

std::function<void(std::any)> HomePage::sideClose() {
    return [self = QPointer<HomePage>(this)](std::any r) {
        if (self) self->home_->nav().closeSide(sideResultOf(*self->home_, r));
    };
}

void HomePage::relayout() {
    const QzPane p = pane();
    const int W = width();
    const int H = height();
    if (p.split) {
        const double upper = std::clamp(W - 380.0, kMinList, kMaxList);
        const double lw = !p.onFold && home_->nav().listWidthPick() ? std::clamp(*home_->nav().listWidthPick(), kMinList, upper) : p.listWidth;
        home_->nav().noteListWidth(lw);
        const int l = int(std::lround(lw));
        const int gap = int(std::lround(p.gap));
        list_->setGeometry(0, 0, l, H);
        right_->setGeometry(l + gap, 0, std::max(0, W - l - gap), H);
        right_->show();
        grip_->setVisible(!p.onFold);
        grip_->setGeometry(l - 3, 0, 7, H);
        grip_->raise();
        slide_->hide();
        layer_->hide();
    } else {
        list_->setGeometry(0, 0, W, H);
        right_->hide();
        grip_->hide();
        layer_->setGeometry(0, 0, W, H);
        layer_->raise();
        slide_->setGeometry(0, 0, W, H);
        slide_->raise();
    }
    placeCall();
    // Moved children repaint what they uncover by themselves; the page's own paint is the
    // divider between the panes.
    const double divider = p.split ? home_->nav().listWidth() : -1;
    if (divider != dividerAt_) {
        dividerAt_ = divider;
        update();
    }
}

void HomePage::syncRight(bool two) {
    if (!two) return;
    QWidget* content = nullptr;
    QString key;
    auto host = [&](const QString& k, QWidget* (*make)(HomePage*), std::function<void(std::any)> close) {
        if (!detail_ || detail_->key() != k) {
            QWidget* child = make(this);
            // No page for this choice (a fault, logged where it was made): the pane stays empty.
            if (!child) return static_cast<QWidget*>(empty_);
            if (detail_) detail_->deleteLater();
            detail_ = new SettingsDetail(child, k, std::move(close), right_);
        }
        return static_cast<QWidget*>(detail_.data());
    };
    if (home_->nav().side()) {
        key = sideKey();
        content = host(key, [](HomePage* self) -> QWidget* {
            QWidget* made = self->ownSidePage(*self->home_->nav().side());
            if (!made && sideMaker()) made = sideMaker()(*self->home_, *self->home_->nav().side());
            if (!made && *self->home_->nav().side() == Navigation::SidePage::channels) made = self->channelListPage();
            return made ? made : self->makePage(self->home_->sidePages().sideChild(*self->home_->nav().side()));
        }, sideClose());
    } else if (home_->nav().tab() == 2 && home_->nav().section()) {
        key = QStringLiteral("settings-") + Navigation::sectionName(*home_->nav().section());
        content = host(key, [](HomePage* self) -> QWidget* {
            QWidget* made = settingsMaker() ? settingsMaker()(*self->home_, *self->home_->nav().section()) : nullptr;
            return made ? made : self->makeSettingsPage(self->home_->homeSettings().settingsChild(*self->home_->nav().section()));
        }, [self = QPointer<HomePage>(this)](std::any r) {
            if (self) self->home_->homeSettings().closeSettings(r);
        });
    } else if (home_->active()) {
        key = *home_->model().activeKey();
        content = chat_;
    } else {
        key = QStringLiteral("empty");
        content = empty_;
    }
    if (detail_ && content != detail_) {
        detail_->deleteLater();
        detail_ = nullptr;
    }
    right_->showContent(content, key);
}

void HomePage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Kx::surface(this));
    const QzPane pn = pane();
    if (pn.split) p.fillRect(QRectF(home_->nav().listWidth(), 0, pn.gap, height()), Kx::line(this));
}

} // namespace qz
