#pragma once
// The moments service of the loopback backend ("/moments"): posts, likes, comments, notices, tags,
// settings and the badge, kept in this server's database; friendships and blacklists come from the
// IM store. Who may see a post is decided here, never by the client.

#include <QString>

#include "dev_server.h"

namespace qz::dev::moments {

// Creates the module's tables when missing.
void ensureTables(DevServer& s);

// Writes in one minute a user may make before "QzMomentBusy".
inline constexpr int kWritesPerMinute = 60;
inline constexpr int kPageSize = 10;
inline constexpr int kStrangerPosts = 10;
inline constexpr int kMaxText = 2000;
inline constexpr int kMaxImages = 9;
inline constexpr double kMaxVideoSeconds = 30;

// Whether viewer may see the post with this ID (false for a missing post).
bool canSee(DevServer& s, const QString& viewer, const QString& postID);

// Tests and the demo: a link preview served by "/link" (no page is ever fetched).
void addLink(DevServer& s, const QString& url, const QString& title, const QString& image, const QString& site);

} // namespace qz::dev::moments
