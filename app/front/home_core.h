#pragma once
// The signed-in account as its screens and view-facing domains see it: the data root (ChatSession:
// services, model, change pump, data domains, moments hub and the data side's life cycle) plus the
// screen that shows it and the view-facing domains (navigation, panes, the composer, menus, rows;
// listed in front_domains.h). A view-facing domain holds a HomeCore& and may reach any domain; a view includes this header
// and the domains it uses. HomeSession derives from it: it makes the view-facing domains and wires the
// data side's news to this side.

#include "chat/chat_session.h"
#include "front/front_domains.h"

namespace qz {

class HomeView;
class MomentsHub;

#define QZ_DECLARE_DOMAIN(Class, name) class Class;
QZ_FRONT_DOMAINS(QZ_DECLARE_DOMAIN)
#undef QZ_DECLARE_DOMAIN

class HomeCore : public ChatSession {
    Q_OBJECT
public:
    // The screen showing the account (null when none): its dialogs and pages.
    HomeView* view() const { return view_; }

    // ---- the view-facing domains (front_domains.h): one accessor pair each
#define QZ_DOMAIN_ACCESS(Class, name)                                                              \
    Class& name() { return *name##_; }                                                              \
    const Class& name() const { return *name##_; }
    QZ_FRONT_DOMAINS(QZ_DOMAIN_ACCESS)
#undef QZ_DOMAIN_ACCESS

    void toast(const QString& text) override;
    // The kit's confirm dialog (danger: the action in red); false without a screen.
    QCoro::Task<bool> confirm(QString title, QString message, QString action = {}, bool danger = false);
    // Asks `title`/`body` with `action`, then "再次确认" with `againBody` and `againAction`; true
    // only when both are confirmed and the session is still shown.
    QCoro::Task<bool> confirmAgain(QString title, QString body, QString action, QString againBody, QString againAction,
                                   bool danger);
    // Tells the data side which chat the screen shows now (ReadCursors::setOnScreen): called
    // whenever that may have changed (the navigation, the window, the pages over it, the lock).
    void tellOnScreen();

protected:
    HomeCore(Session session, HomeView* view, QObject* parent);
    ~HomeCore() override;
    void settleTurn(const QStringList& changed) override;
    // The screen is gone (null) or another one shows the account.
    void attachView(HomeView* view) {
        view_ = view;
        shown_ = view != nullptr;
    }
    void detachScreen() override { attachView(nullptr); }
    // The moments service opens a person's moments and forwards through the view-facing side.
    std::unique_ptr<MomentsHub> makeMoments() override;

    HomeView* view_;

#define QZ_DOMAIN_SLOT(Class, name) Class* name##_ = nullptr;
    QZ_FRONT_DOMAINS(QZ_DOMAIN_SLOT)
#undef QZ_DOMAIN_SLOT
};

} // namespace qz
