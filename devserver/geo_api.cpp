// The IP-geolocation lookup the app asks for the place of a login device: GET "/geo/ip" answers
// {"success":true,"ip":...,"country":...}. Tests switch the answer with setPlaceAnswer (a
// "success" false, a body of their own), and failures with the server's fault switches.

#include "geo_api.h"

#include "dev_server.h"
#include "dev_request.h"

namespace qz::dev {

namespace {
void ensureGeo(DevServer& s) { s.db().exec("CREATE TABLE IF NOT EXISTS geo_answer (id INTEGER PRIMARY KEY, body TEXT NOT NULL)"); }

void installGeo(DevServer& s) {
    ensureGeo(s);
    s.route("GET", "/geo/ip", Auth::None, [&s](Request&) {
        if (const auto row = s.db().row("SELECT body FROM geo_answer WHERE id = 1"))
            return Reply::bytes(row->value("body").toString().toUtf8(), "application/json");
        Json o = Json::object();
        o["success"] = true;
        o["ip"] = "127.0.0.1";
        o["country"] = "Loopback";
        return Reply::json(200, o);
    });
}
} // namespace

void setPlaceAnswer(DevServer& s, const QByteArray& body) {
    ensureGeo(s);
    if (body.isNull()) s.db().exec("DELETE FROM geo_answer");
    else s.db().exec("INSERT OR REPLACE INTO geo_answer (id, body) VALUES (1, ?)", {QString::fromUtf8(body)});
}

QZ_DEV_MODULE(installGeo)

} // namespace qz::dev
