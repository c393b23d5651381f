#pragma once
// The loopback IP-geolocation lookup ("/geo/ip"); see geo_api.cpp.

#include <QByteArray>

namespace qz::dev {

class DevServer;

// The body "/geo/ip" answers from now on (JSON or not); a null array returns to the built-in
// {"success":true,"ip":"127.0.0.1","country":"Loopback"}.
void setPlaceAnswer(DevServer& s, const QByteArray& body);

} // namespace qz::dev
