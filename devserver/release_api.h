#pragma once
// What the release side of the product serves on the loopback backend: the installer download
// ("/download/<any name>"), the official announcements (GET "/svc/announce") and the web site's
// legal and support pages. The version document itself is the core's (setVersionDocument). Tests
// switch each of them here; faults (fault switches of the core) cover failed loads.

#include <QByteArray>

#include "dev_server.h"

namespace qz::dev::release {

// The installer's bytes; empty answers 404.
void setInstaller(DevServer& s, const QByteArray& bytes);
QByteArray installer(DevServer& s);

// The whole body answered by GET "/svc/announce" (HTTP 200); null answers 204 with no body.
void setAnnouncements(DevServer& s, const Json& body);
Json announcements(DevServer& s);

} // namespace qz::dev::release
