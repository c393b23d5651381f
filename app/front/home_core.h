#pragma once
// The signed-in account as its screens and view-facing domains see it: the data core (ChatCore:
// services, model, change pump, data domains) plus the screen that shows it, the view-facing
// domains (navigation, panes, the composer, menus, rows; listed in front_domains.h) and the moments
// hub. A view-facing domain holds a HomeCore& and may reach any domain; a view includes this header
// and the domains it uses. HomeSession derives from it: it makes the domains, wires the data side's
// news to this side and runs the life cycle.

#include "chat/chat_core.h"
#include "front/front_domains.h"

namespace qz {

class HomeView;
class MomentsHub;

#define QZ_DECLARE_DOMAIN(Class, name) class Class;
QZ_FRONT_DOMAINS(QZ_DECLARE_DOMAIN)
#undef QZ_DECLARE_DOMAIN

class HomeCore : public ChatCore {
    Q_OBJECT
public:
    // The screen showing the account (null when none): its dialogs and pages.
    HomeView* view() const { return view_; }

    void toast(const QString& text) override;
    // The kit's confirm dialog (danger: the action in red); false without a screen.
    QCoro::Task<bool> confirm(QString title, QString message, QString action = {}, bool danger = false);
    // Asks `title`/`body` with `action`, then "再次确认" with `againBody` and `againAction`; true
    // only when both are confirmed and the session is still shown.
    QCoro::Task<bool> confirmAgain(QString title, QString body, QString action, QString againBody, QString againAction,
                                   bool danger);
    bool showing(const QString& key) const override;

    // ---- the view-facing domains (front_domains.h): one accessor pair each
#define QZ_DOMAIN_ACCESS(Class, name)                                                              \
    Class& name() { return *name##_; }                                                              \
    const Class& name() const { return *name##_; }
    QZ_FRONT_DOMAINS(QZ_DOMAIN_ACCESS)
#undef QZ_DOMAIN_ACCESS

    // The moments service of this account (badge, publishing, change stream), made on first use.
    MomentsHub& moments();
    MomentsHub* madeMoments() const { return moments_.get(); }

protected:
    HomeCore(Session session, HomeView* view, QObject* parent);
    ~HomeCore() override;
    void settleTurn() override;
    // The screen is gone (null) or another one shows the account.
    void attachView(HomeView* view) {
        view_ = view;
        shown_ = view != nullptr;
    }
    // The parts made on first use go before the domains they use.
    void dropFrontParts();

    HomeView* view_;

#define QZ_DOMAIN_SLOT(Class, name) Class* name##_ = nullptr;
    QZ_FRONT_DOMAINS(QZ_DOMAIN_SLOT)
#undef QZ_DOMAIN_SLOT

    std::unique_ptr<MomentsHub> moments_;
};

} // namespace qz
