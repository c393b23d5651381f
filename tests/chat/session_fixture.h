#pragma once
// The data roots (ChatSession) of the seeded accounts over the in-process backend's real gateway,
// each shown without a screen (a stand-in records what it is told), with private stores and a fake
// clock.

#include "chat/chat_session.h"
#include "session_world.h"

namespace qz::test {

// What stands in for the screen: the toasts it was told. Which chat it shows, it tells the
// session (reads().setOnScreen).
struct FakeScreen {
    QStringList toasts;
};

// A data root shown on the stand-in.
class ScreenedSession : public ChatSession {
public:
    ScreenedSession(Session session, FakeScreen& screen) : ChatSession(std::move(session)), screen_(screen) {
        setShown(true);
    }
    void toast(const QString& text) override {
        if (mounted()) screen_.toasts << text;
    }

private:
    FakeScreen& screen_;
};

struct Account {
    FakeScreen view;
    std::unique_ptr<ScreenedSession> session;
    QList<std::tuple<QString, QString, QString>> alerts;  // key, title, text
    QList<CallSignal> calls;

    static std::unique_ptr<ScreenedSession> makeSession(Session s, Account& a) {
        return std::make_unique<ScreenedSession>(std::move(s), a.view);
    }
};

using SessionWorld = BasicSessionWorld<Account>;

} // namespace qz::test
