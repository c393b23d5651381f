#pragma once
// The data roots (ChatSession) of the seeded accounts over the in-process backend's real gateway,
// each shown without a screen (a stand-in records what it is told), with private stores and a fake
// clock.

#include "chat/chat_session.h"
#include "session_world.h"

namespace qz::test {

// What stands in for the screen: the chat it shows and the toasts it was told.
struct FakeScreen {
    QString shownKey;
    QStringList toasts;
};

// A data root shown on the stand-in: its open chat is on screen when the stand-in says so.
class ScreenedSession : public ChatSession {
public:
    ScreenedSession(Session session, FakeScreen& screen) : ChatSession(std::move(session)), screen_(screen) {
        setShown(true);
    }
    void toast(const QString& text) override {
        if (mounted()) screen_.toasts << text;
    }
    bool showing(const QString& key) const override {
        if (key.isEmpty() || !model().activeKey() || *model().activeKey() != key) return false;
        return !screen_.shownKey.isEmpty() && key == screen_.shownKey;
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
