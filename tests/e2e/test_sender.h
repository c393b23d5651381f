#pragma once
// Someone signed in from the test itself (a platform of their own, beside the apps on screen):
// their API and their gateway link, over the servers' own protocols, so what they do reaches the
// apps the way another person's app would send it.

#include <memory>

#include "../server/server_fixture.h"
#include "gateway/im_gateway.h"
#include "qz_test.h"
#include "server/chat_api.h"
#include "server/social_api.h"

namespace qz::test::two_apps {

struct TestSender {
    OriginScope origin;
    Session session;
    std::unique_ptr<SocialApi> api;
    std::unique_ptr<ImGateway> link;

    explicit TestSender(const QString& at) : origin(at) {}
    // Signs in and waits for the link. A nickname names the link as the person's own app names
    // it (the name their messages carry); without one the link goes unnamed.
    bool signIn(const QString& email, const QString& password, const QString& nickname = {}) {
        ChatApi chat;
        session = await(chat.login(email, password));
        api = std::make_unique<SocialApi>(session);
        link = std::make_unique<ImGateway>(session);
        if (!nickname.isEmpty()) link->setNickname(nickname);
        await(link->connect());
        return waitUntil([&] { return link->isAlive(); }, 10000);
    }
    void says(const SendTextOptions& to, const QString& text) { await(link->sendText(text, to)); }
};

} // namespace qz::test::two_apps
