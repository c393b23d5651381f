#pragma once
// The service-API clients of the demo accounts against the in-process backend, and a group made
// straight in the backend's tables.

#include <nlohmann/json.hpp>

#include "server/channel_api.h"
#include "server/invite_api.h"
#include "social_fixture.h"

namespace qz::test {

inline void makeGroup(dev::DevServer& s, const QString& groupID, const QString& owner, const QStringList& members,
                      const QString& name = QStringLiteral("Hikers")) {
    s.db().exec("INSERT INTO im_groups (group_id, name, introduction, face_url, owner_id, creator_id, create_time) "
                "VALUES (?, ?, 'Weekend walks', '', ?, ?, 1)",
                {groupID, name, owner, owner});
    s.db().exec("INSERT INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, inviter_id) "
                "VALUES (?, ?, 100, 1, '', 0, '')",
                {groupID, owner});
    for (const QString& m : members)
        s.db().exec("INSERT INTO im_group_members (group_id, user_id, role_level, join_time, nickname, mute_end, "
                    "inviter_id) VALUES (?, ?, 20, 2, '', 0, '')",
                    {groupID, m});
}

// The body of the last logged request to a path.
inline nlohmann::ordered_json lastBody(dev::TestServer& srv, const QString& path) {
    const auto log = srv->requestsTo(path);
    return log.isEmpty() ? nlohmann::ordered_json() : log.last().json();
}

} // namespace qz::test
