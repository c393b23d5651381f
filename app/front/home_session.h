#pragma once
// The signed-in account's composition root: the data root (ChatSession: the data domains and the
// data side's life cycle) plus the view-facing domains (front_domains.h), the screen, and the
// wiring of the data side's news to the view-facing side. One HomeSession lives from sign-in to
// sign-out or an account switch; the home page owns it and shows it through the small HomeView
// interface. Everything else about the account (its services, model, change pump and domains) is
// reached through HomeCore, which the parts and views include instead of this header.

#include <QCoro/QCoroTask>

#include "front/home_core.h"

namespace qz {

class HomeSession : public HomeCore {
    Q_OBJECT
public:
    // Makes the services and the domains; nothing is read, connected or sent until start().
    HomeSession(Session session, HomeView* view, QObject* parent = nullptr);
    // Writes a pending save of the box.
    ~HomeSession() override;

    // The screen is gone (null) or another one shows the session.
    void setView(HomeView* view) { attachView(view); }

private:
    // The data domains' news to the view-facing ones.
    void wireNews();

    // The view-facing domains, made in the order of front_domains.h after the data domains, and
    // destroyed in reverse (the members of a struct go in reverse order of declaration) before
    // them, after the parts made on first use.
    struct Domains {
#define QZ_OWN_DOMAIN(Class, name) std::unique_ptr<Class> name;
        QZ_FRONT_DOMAINS(QZ_OWN_DOMAIN)
#undef QZ_OWN_DOMAIN
    };
    Domains domains_;
};

} // namespace qz
