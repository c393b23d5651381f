#pragma once
// The in-process backend with the app's endpoints pointed at it, and IM clients of the demo accounts.

#include <memory>

#include "dev_fixture.h"
#include "qz_test.h"
#include "server/social_api.h"
#include "server_fixture.h"

namespace qz::test {

class SocialWorld {
public:
    SocialWorld() : origin_(srv_.origin()) {}

    dev::TestServer& srv() { return srv_; }
    dev::DevServer& server() { return srv_.server(); }

    Session session(const char* email) {
        return Session{srv_.userID(QString::fromLatin1(email)), srv_.signInToken(QString::fromLatin1(email)), {},
                       QString::fromLatin1(email)};
    }
    // A client of the demo account (alive as long as the world).
    SocialApi& api(const char* email) {
        clients_.push_back(std::make_unique<SocialApi>(session(email)));
        return *clients_.back();
    }
    int requestsTo(const char* path) const {
        return int(const_cast<dev::TestServer&>(srv_)->requestsTo(QString::fromLatin1(path)).size());
    }

private:
    dev::TestServer srv_;
    OriginScope origin_;
    std::vector<std::unique_ptr<SocialApi>> clients_;
};

// The message of a ChatApiException a task throws ("" when it succeeds).
template <typename T> QString failureOf(QCoro::Task<T>&& task, int timeoutMs = 20000) {
    try {
        ::qz::test::await(std::move(task), timeoutMs);
    } catch (const ChatApiException& e) {
        return e.message();
    }
    return {};
}

} // namespace qz::test
