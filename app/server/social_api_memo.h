#pragma once
// What SocialApi::shareReads() holds: the answers of the reads asked so far (or the wait for one
// in flight), and the users whose profile entry or custom ID was read. Internal to SocialApi.

#include <QHash>
#include <QSet>
#include <QString>
#include <coroutine>
#include <exception>
#include <memory>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/social_api.h"

namespace qz {

// One shared read's answer, or the wait for it.
struct SharedReply {
    bool done = false;
    quint64 answer = 0;   // the number of the answer read (see SocialApi::data)
    nlohmann::ordered_json json;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;

    void finish() {
        done = true;
        for (std::coroutine_handle<> h : std::exchange(waiters, {})) h.resume();
    }
    struct Awaiter {
        SharedReply* reply;
        bool await_ready() const noexcept { return reply->done; }
        void await_suspend(std::coroutine_handle<> h) { reply->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
    Awaiter wait() { return Awaiter{this}; }
};

struct SocialApi::ReadMemo {
    QHash<QString, std::shared_ptr<SharedReply>> replies;  // by URL, token and body
    QHash<QString, Json> users;                            // user ID -> its get_users_info entry (null: none)
    QSet<QString> customsRead;                             // user IDs whose custom ID was read
    // The reads in flight that ask for a user's entry or custom ID: a read that needs the same
    // user waits for that answer instead of asking again.
    QHash<QString, std::shared_ptr<SharedReply>> usersAsked;
    QHash<QString, std::shared_ptr<SharedReply>> customsAsked;
    quint64 generation = 0;                                // moves on each time what was shared is dropped

    void drop() {
        replies.clear();
        users.clear();
        customsRead.clear();
        usersAsked.clear();
        customsAsked.clear();
        ++generation;
    }
};

} // namespace qz
