// The in-app banner on the window: one card above every page and dialog while the session holds
// a banner record. A tap clears it, closes what covers the home page and opens its key; the
// cross only clears it.

#include "front/side_pages.h"
#include "home_page.h"

#include <QApplication>
#include <QEvent>

#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "in_app_banner.h"

namespace qz {

// Keeps the banner on top of the window's children (a dialog opened later lies over the pages,
// not over the banner) and across the window's width.
class HomePage::BannerKeeper : public QObject {
public:
    explicit BannerKeeper(HomePage* page) : QObject(page), page_(page) {}

    void watch(QWidget* window) {
        if (window_ == window) return;
        if (window_) window_->removeEventFilter(this);
        window_ = window;
        if (window_) window_->installEventFilter(this);
    }

    void place() {
        InAppBanner* b = page_->bannerEntry_;
        QWidget* w = b ? b->parentWidget() : nullptr;
        if (!w) return;
        b->setGeometry(0, 0, w->width(), InAppBanner::stripHeight());
        b->raise();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && (event->type() == QEvent::ChildAdded || event->type() == QEvent::Resize) &&
            page_->bannerEntry_ && !queued_) {
            queued_ = true;
            QMetaObject::invokeMethod(this, [this] {
                queued_ = false;
                place();
            }, Qt::QueuedConnection);
        }
        return false;
    }

private:
    HomePage* page_;
    QPointer<QWidget> window_;
    bool queued_ = false;
};

InAppBanner* HomePage::bannerView() const { return bannerEntry_; }

void HomePage::placeBanner() {
    if (!home_ || !home_->mounted()) return;
    bannerShown_ = home_->alertCenter().banner();
    if (!bannerShown_) {
        delete bannerEntry_.data();
        return;
    }
    QWidget* root = window();
    if (!root) return;
    if (!bannerKeeper_) bannerKeeper_ = new BannerKeeper(this);
    if (!bannerEntry_ || bannerEntry_->parentWidget() != root) {
        delete bannerEntry_.data();
        bannerEntry_ = new InAppBanner(root);
        bannerKeeper_->watch(root);
    }
    const AlertBanner shown = *bannerShown_;
    bannerEntry_->setFields({shown.title, shown.text, shown.faceName, shown.iconURL});
    QPointer<HomePage> self(this);
    bannerEntry_->onTap = [self, key = shown.key] {
        if (!self || !self->home_) return;
        self->home_->alertCenter().dismissBanner();
        if (!self->pageOnTop()) self->closeAbove();
        if (!key.isEmpty()) self->home_->sidePages().openFromAlert(key);
    };
    bannerEntry_->onClose = [self] {
        if (self && self->home_) self->home_->alertCenter().dismissBanner();
    };
    bannerKeeper_->place();
    bannerEntry_->show();
}

void HomePage::closeAbove() {
    if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
    if (QWidget* w = window())
        for (KxOverlay* o : w->findChildren<KxOverlay*>())
            if (o->isVisible() && !o->closing()) o->finish();
    QzNavigator* nav = QzRail::navigator();
    if (!nav || !nav->isAncestorOf(this)) return;
    for (int i = nav->depth() - 1; i > 0; --i) {
        QWidget* route = nav->routeAt(i);
        if (!route || route == this || route->isAncestorOf(this)) break;
        nav->removeRoute(route);
    }
}

} // namespace qz
