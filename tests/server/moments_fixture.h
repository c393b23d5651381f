#pragma once
// The moments service of the in-process backend with alice's circle: bob (friend), dave (friend, in
// her tag "close"), erin (friend she leaves out) and carol (a stranger), each with a moments client.

#include <nlohmann/json.hpp>

#include "server/moments_api.h"
#include "social_fixture.h"

namespace qz::test {

class MomentsWorld : public SocialWorld {
public:
    static constexpr const char* kDave = "dave@mivora.test";
    static constexpr const char* kErin = "erin@mivora.test";

    MomentsWorld() {
        server().users().create(QString::fromLatin1(kDave), QStringLiteral("dave1234"), QStringLiteral("dave"));
        server().users().create(QString::fromLatin1(kErin), QStringLiteral("erin1234"), QStringLiteral("erin"));
        for (const char* who : {kDave, kErin}) befriend(dev::demo::kAlice, who);
    }

    void befriend(const char* a, const char* b) {
        const QString x = srv().userID(QString::fromLatin1(a)), y = srv().userID(QString::fromLatin1(b));
        for (const auto& [o, f] : {std::pair{x, y}, std::pair{y, x}})
            server().db().exec("INSERT OR IGNORE INTO im_friends (owner_id, friend_id, remark, create_time) VALUES (?, ?, '', 1)",
                               {o, f});
    }
    MomentsApi moments(const char* email) { return MomentsApi(session(email)); }
    QString id(const char* email) { return srv().userID(QString::fromLatin1(email)); }

    // An object of the backend's store, uploaded the way the app uploads it; its address is the one
    // the app then puts into a post.
    QCoro::Task<QString> upload(QString name, const char* owner = dev::demo::kAlice) {
        const QByteArray bytes("\xFF\xD8\xFF\xE0 moment media", 18);
        const QString type = QStringLiteral("image/jpeg");
        const QString url = co_await api(owner).uploadBytes(bytes, type, name);
        co_return url;
    }
    QString stored(const QString& name, const char* owner = dev::demo::kAlice) { return QZ_AWAIT(upload(name, owner)); }

    // The body of a new post (the keys in the order the hub writes them).
    static Json body(const QString& text, const QString& visibility = QStringLiteral("public"),
                     const QStringList& users = {}, const QStringList& tags = {}, const QStringList& mentions = {}) {
        Json b = Json::object();
        b["clientID"] = "d" + std::to_string(++counter());
        b["text"] = text.toStdString();
        b["images"] = Json::array();
        b["video"] = nullptr;
        b["link"] = nullptr;
        b["visibility"] = visibility.toStdString();
        auto list = [](const QStringList& l) {
            Json a = Json::array();
            for (const QString& s : l) a.push_back(s.toStdString());
            return a;
        };
        b["users"] = list(users);
        b["tags"] = list(tags);
        b["mentions"] = list(mentions);
        return b;
    }

private:
    static int& counter() {
        static int n = 0;
        return n;
    }
};

} // namespace qz::test
