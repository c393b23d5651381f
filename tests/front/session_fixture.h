#pragma once
// HomeSessions of the seeded accounts over the in-process backend's real gateway, each shown by
// a fake view, with private stores and a fake clock.

#include "../chat/session_world.h"
#include "front/home_session.h"
#include "front/home_view.h"

namespace qz::test {

class FakeView : public HomeView {
public:
    QString shownKey;
    QStringList toasts;
    bool answer = true;
    bool two = true;
    // The chat the fake screen shows; how often the session read it (only when told to).
    mutable int onScreenReads = 0;
    QString onScreen() const override {
        ++onScreenReads;
        return shownKey;
    }
    bool twoPanes() const override { return two; }
    void toast(const QString& text) override { toasts << text; }
    // What each question asked: "title|message".
    QStringList asked;
    QCoro::Task<bool> confirm(QString title, QString message, QString, bool) override {
        asked << title + u'|' + message;
        co_return answer;
    }

    // ---- messaging actions: the delete dialog's answer (none: cancelled) and what each dialog
    // offered ("question|first|second", "-" for an option not offered)
    std::optional<DeleteChoice> deleteAnswer;
    QStringList deleteAsked;
    QCoro::Task<std::optional<DeleteChoice>> askDeleteMessages(QString question, std::optional<QString> first,
                                                              std::optional<QString> second) override {
        deleteAsked << question + u'|' + first.value_or(QStringLiteral("-")) + u'|' + second.value_or(QStringLiteral("-"));
        co_return deleteAnswer;
    }
    // The forward picker: the picks it was shown, and the target with pickID (none when empty).
    QList<ForwardAsk> picks;
    QString pickID;
    QCoro::Task<std::optional<Thread>> pickForwardTarget(ForwardAsk pick) override {
        picks << pick;
        for (const Thread& t : pick.targets)
            if (!pickID.isEmpty() && t.id() == pickID) co_return t;
        co_return std::nullopt;
    }
    // Saving media: the answers in order (none: saved, "": cancelled), then saved; the URLs asked.
    QList<std::optional<QString>> saveAnswers;
    QStringList saved;
    QCoro::Task<std::optional<QString>> saveMedia(QString url, QString, QString) override {
        saved << url;
        co_return saveAnswers.isEmpty() ? std::nullopt : saveAnswers.takeFirst();
    }
};

struct Account {
    FakeView view;
    std::unique_ptr<HomeSession> session;
    QList<std::tuple<QString, QString, QString>> alerts;  // key, title, text
    QList<CallSignal> calls;

    static std::unique_ptr<HomeSession> makeSession(Session s, Account& a) {
        return std::make_unique<HomeSession>(std::move(s), &a.view);
    }
};

using SessionWorld = BasicSessionWorld<Account>;

// Puts the chat with that key on the fake screen ("" for none) and tells the session, as the home
// page does whenever what it shows changes.
inline void showOn(Account& a, const QString& key) {
    a.view.shownKey = key;
    a.session->tellOnScreen();
}

} // namespace qz::test
