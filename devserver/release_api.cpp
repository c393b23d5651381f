// The installer download, the announcements and the web site's legal pages.

#include "release_api.h"

#include "dev_request.h"

namespace qz::dev::release {

namespace {

const QString kInstaller = QStringLiteral("installer");
const QString kAnnounce = QStringLiteral("announce");

// The key column is the primary key, so a second put under the same key replaces the value instead
// of failing or adding a row.
void put(DevServer& s, const QString& key, const QByteArray& value) {
    s.db().exec(QStringLiteral("INSERT OR REPLACE INTO dev_release (key, value) VALUES (?, ?)"), {key, value});
}

// A missing row and a stored empty value both come back as an empty array. The routes read either
// one as "nothing to serve".
QByteArray get(DevServer& s, const QString& key) {
    const auto row = s.db().row(QStringLiteral("SELECT value FROM dev_release WHERE key = ?"), {key});
    return row ? row->value(QStringLiteral("value")).toByteArray() : QByteArray();
}

// Two posts in several languages, the newer one with a picture.
Json seedAnnouncements() {
    Json first = Json::object();
    // A braced list of pairs that start with a string becomes a JSON object, so "texts" maps a
    // language code to its text.
    first["id"] = "2026-10-welcome";
    first["texts"] = {{"zh", "Mivora 桌面版上线了：聊天、频道和朋友圈都在这里。"},
                      {"en", "Mivora for desktop is here: chats, channels and moments in one place."},
                      {"ja", "Mivora デスクトップ版が登場しました。"}};
    first["time"] = 1792854000000LL;
    Json second = Json::object();
    second["id"] = "2026-11-tips";
    second["texts"] = {{"zh", "小提示：把文件拖到窗口里就能发送。"}, {"en", "Tip: drop a file onto the window to send it."}};
    second["time"] = 1793854000000LL;
    Json body = Json::object();
    body["posts"] = Json::array({first, second});
    return body;
}

// Title and text go into the markup unescaped, so pass only text that is already valid HTML. The
// leading QByteArray is what makes the chain of + work on plain C strings.
QByteArray page(const char* title, const char* text) {
    return QByteArray("<!doctype html><meta charset=\"utf-8\"><title>") + title + "</title><h1>" + title + "</h1><p>" + text +
           "</p>\n";
}

// The table has to exist before the seed check queries it. That check looks only for the
// announcement row, and when it is absent the installer is written again too.
void installRelease(DevServer& s) {
    s.db().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS dev_release (key TEXT PRIMARY KEY, value BLOB)"));
    if (s.freshDatabase() || !s.db().row(QStringLiteral("SELECT key FROM dev_release WHERE key = ?"), {kAnnounce})) {
        put(s, kAnnounce, QByteArray::fromStdString(seedAnnouncements().dump()));
        // Not a real installer: nothing on this desktop can verify one, so the app never runs it.
        put(s, kInstaller, QByteArrayLiteral("MZ loopback installer stand-in\n"));
    }

    // The path after "/download/" is ignored, so any file name gets the same bytes. They are read
    // on each request, so setInstaller takes effect from the next download.
    s.route(QStringLiteral("GET"), QStringLiteral("/download/*"), Auth::None, [&s](Request&) {
        const QByteArray bytes = get(s, kInstaller);
        if (bytes.isEmpty()) return Reply::text(404, "404 page not found");
        return Reply::bytes(bytes, "application/octet-stream");
    });

    s.route(QStringLiteral("GET"), QStringLiteral("/svc/announce"), Auth::None, [&s](Request&) {
        const QByteArray raw = get(s, kAnnounce);
        if (raw.isEmpty()) return Reply::bytes({}, "application/json", 204);
        return Reply::bytes(raw, "application/json");
    });

    s.route(QStringLiteral("GET"), QStringLiteral("/terms"), Auth::None, [](Request&) {
        return Reply::bytes(page("Terms of service", "The loopback backend's terms of service."), "text/html; charset=utf-8");
    });
    s.route(QStringLiteral("GET"), QStringLiteral("/privacy"), Auth::None, [](Request&) {
        return Reply::bytes(page("Privacy policy", "The loopback backend's privacy policy."), "text/html; charset=utf-8");
    });
    s.route(QStringLiteral("GET"), QStringLiteral("/support"), Auth::None, [](Request&) {
        return Reply::bytes(page("Support", "Write to the support address shown in the app."), "text/html; charset=utf-8");
    });
}

} // namespace

void setInstaller(DevServer& s, const QByteArray& bytes) { put(s, kInstaller, bytes); }
QByteArray installer(DevServer& s) { return get(s, kInstaller); }

// Null is stored as an empty value, not by deleting the row. The row still counts as present, so
// reopening an existing database does not bring the seeded posts back.
void setAnnouncements(DevServer& s, const Json& body) {
    put(s, kAnnounce, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()));
}

// Parsing runs with exceptions off, so a malformed stored body gives a discarded Json value
// instead of throwing.
Json announcements(DevServer& s) {
    const QByteArray raw = get(s, kAnnounce);
    if (raw.isEmpty()) return nullptr;
    return Json::parse(raw.toStdString(), nullptr, false);
}

} // namespace qz::dev::release

using qz::dev::release::installRelease;
// The macro sits outside the namespaces, so the using declaration above is what lets it take the
// bare function name.
QZ_DEV_MODULE(installRelease)
