// The object store behind the IM server: a reservation hands out a storage URL and form fields, the
// client posts a multipart form there, then reports completion; stored objects are served under
// "/openim/". Objects live in this server's database.

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <optional>

#include "clock.h"
#include "im_api.h"
#include "svc_api.h"

namespace qz::dev::im {

namespace {

// Takes an upload in three steps and serves the result. A reservation writes an im_uploads row and
// returns a form; the upload route, which has no login, matches the posted fields against that
// row, stores the bytes in im_objects and sets the uploaded flag; completion then hands out the
// URL, which it refuses while the flag is unset. The row's ID ties the steps together and travels
// in the form as "policy". Downloads read im_objects alone, cut out a requested range first and
// then apply the delivery settings from objectServing().
constexpr qint64 kReservationMs = 3600 * 1000;
// The LL suffix matters: 2 * 1024 * 1024 * 1024 is 2147483648, one more than a 32-bit int holds.
// An object of exactly this size is still accepted.
constexpr qint64 kMaxObjectBytes = 2LL * 1024 * 1024 * 1024;
// Used both for the URL that reserve() hands out and for the route that receives the form, so the
// two cannot drift apart.
const char* const kUploadPath = "/objectstore/upload";

// The byte count must be a multiple of 4, because the generator fills whole 32-bit words: 16 gives
// 4 words, while 10 would fill 8 bytes and leave the last two zero. The text is twice as long as
// the count, so 16 bytes become 32 characters.
QString randomHex(int bytes) {
    QByteArray b(bytes, 0);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(b.data()), bytes / 4);
    return QString::fromLatin1(b.toHex());
}

// Object names are keys, never paths; still refuse what could confuse a URL or a log.
bool validObjectName(const QString& name) {
    // The length counts UTF-16 units, not bytes. Inner slashes are allowed, so "a/b.png" passes
    // and "/a" does not; two dots in a row are refused anywhere, even in "a..b".
    if (name.isEmpty() || name.size() > 512 || name.startsWith(QLatin1Char('/')) || name.contains(QLatin1String("..")))
        return false;
    // '?' and '#' would end the path of a URL, and completed() appends the name to its URL without
    // escaping it.
    for (QChar c : name)
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c == QLatin1Char('?') || c == QLatin1Char('#')) return false;
    return true;
}

struct FormPart {
    QByteArray name;
    QByteArray fileName;
    QByteArray contentType;
    QByteArray body;
    bool isFile = false;
};

// Reads one parameter from a header value such as: form-data; name="file". A quoted value runs to
// the next quote, with no backslash escapes, and is empty if that quote is missing; an unquoted
// one runs to the next semicolon or the end. A missing parameter also gives an empty result, so
// callers cannot tell it from an empty value. The parameter name is matched case-sensitively.
QByteArray headerParam(const QByteArray& header, const QByteArray& param) {
    const QByteArray key = param + '=';
    int at = 0;
    while ((at = header.indexOf(key, at)) >= 0) {
        // Accepts a hit only at the start of a name. In: form-data; filename="x"; name="file" the
        // first "name=" lies inside "filename=" after an 'e', so the search moves on to the
        // second.
        if (at == 0 || header[at - 1] == ' ' || header[at - 1] == ';') break;
        at += key.size();
    }
    if (at < 0) return {};
    at += key.size();
    if (at < header.size() && header[at] == '"') {
        const int end = header.indexOf('"', at + 1);
        return end < 0 ? QByteArray() : header.mid(at + 1, end - at - 1);
    }
    int end = header.indexOf(';', at);
    if (end < 0) end = header.size();
    return header.mid(at, end - at).trimmed();
}

// multipart/form-data as browsers and Qt write it; nullopt when it does not parse.
std::optional<QList<FormPart>> parseMultipart(const QByteArray& contentType, const QByteArray& body) {
    if (!contentType.toLower().startsWith("multipart/form-data")) return std::nullopt;
    // Taken from the original header, not from the lowercased copy used for the type check,
    // because a boundary is case-sensitive.
    const QByteArray boundary = headerParam(contentType, "boundary");
    if (boundary.isEmpty()) return std::nullopt;
    const QByteArray delimiter = "--" + boundary;
    QList<FormPart> parts;
    // Searched without a leading line break, since the first delimiter may open the body. Text
    // before it is skipped.
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) return std::nullopt;
    while (true) {
        // At the top of each round pos stands on the first dash of a delimiter. What follows it
        // decides: two dashes end the form, a line break starts a part, and anything else,
        // including the end of the body, fails the parse.
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") break;   // the closing delimiter
        if (body.mid(pos, 2) != "\r\n") return std::nullopt;
        pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0) return std::nullopt;
        // The line break before a delimiter belongs to the delimiter, so it is searched for as
        // part of it and a file keeps its own final newline. Starting right after the blank line
        // lets an empty part match at once.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0) return std::nullopt;
        FormPart part;
        // Splitting at the line feed leaves a carriage return on the line, which trimmed()
        // removes.
        for (const QByteArray& line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon < 0) continue;
            const QByteArray name = l.left(colon).trimmed().toLower(), value = l.mid(colon + 1).trimmed();
            if (name == "content-disposition") {
                part.name = headerParam(value, "name");
                // The mere presence of a file name parameter marks a file, even if the name is
                // empty; the upload route keeps such parts out of its form fields.
                part.isFile = value.contains("filename=");
                part.fileName = headerParam(value, "filename");
            } else if (name == "content-type") {
                part.contentType = value;
            }
        }
        // With the header end at 50 and the next delimiter at 154, the body is the 100 bytes from
        // 54 on.
        part.body = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts.append(std::move(part));
        // Steps over the line break so that pos is on the delimiter's dashes again, as the loop
        // expects.
        pos = next + 2;
    }
    return parts;
}

// Reserves an upload of the request's "size" and "contentType" under the object key.
Json reserve(DevServer& s, const Request& r, const QString& key) {
    const qint64 size = num(r.json, "size");
    if (!validObjectName(key)) throw ApiError(Err::Args, {}, QStringLiteral("name"));
    // Empty objects are refused. The upload must later match this size exactly, so this limit also
    // bounds what gets stored.
    if (size < 1 || size > kMaxObjectBytes) throw ApiError(Err::Args, {}, QStringLiteral("size"));
    const QString id = randomHex(16), signature = randomHex(32);
    // Both this and the check in the upload route use Clock::now(), so the two have to stay on the
    // same clock and in milliseconds.
    const qint64 expires = Clock::now() + kReservationMs;
    QString contentType = str(r.json, "contentType");
    if (contentType.isEmpty()) contentType = QStringLiteral("application/octet-stream");
    s.db().exec("INSERT INTO im_uploads (id, user_id, name, size, content_type, signature, expires) "
                "VALUES (?, ?, ?, ?, ?, ?, ?)",
                {id, r.userID, key, size, contentType, signature, expires});
    Json form = Json::object();
    // The upload route reads these three fields back by name and compares them with the row, so a
    // renamed field must change in both places.
    form["key"] = s8(key);
    form["policy"] = s8(id);
    form["x-signature"] = s8(signature);
    Json data = Json::object();
    data["id"] = s8(id);
    data["url"] = s8(s.origin() + QLatin1String(kUploadPath));
    // The upload route takes the file only from a part of this name.
    data["file"] = "file";
    data["header"] = Json::object();
    data["formData"] = std::move(form);
    data["expires"] = expires;
    // Has to include 204, the status the upload route answers with on success.
    data["successCodes"] = Json::array({200, 204});
    return data;
}

// The public URL of a finished upload of the requesting user.
Json completed(DevServer& s, const Request& r) {
    // Expiry is not looked at here: it limits the upload itself, and one that arrived in time can
    // be confirmed later, and more than once.
    const auto row = s.db().row("SELECT * FROM im_uploads WHERE id = ?", {str(r.json, "id")});
    if (!row) throw ApiError(Err::NotFound);
    if (row->value("user_id").toString() != r.userID) throw ApiError(Err::NoPermission);
    // The flag is set by the upload route alone, so a reservation without a stored object stops
    // here.
    if (row->value("uploaded").toInt() != 1) throw ApiError(Err::NotFound, {}, QStringLiteral("nothing was uploaded"));
    Json data = Json::object();
    data["url"] = s8(s.origin() + QStringLiteral("/openim/") + row->value("name").toString());
    return data;
}

// One span of an object, both ends included.
struct ByteSpan {
    qint64 first = 0;
    qint64 last = 0;
};

// The span a "bytes=" Range header asks of an object of that size: "a-b", "a-" or "-n" (the last
// n bytes); one span only. None when it is malformed or lies past the end (416).
std::optional<ByteSpan> byteSpanOf(const QByteArray& header, qint64 size) {
    const QByteArray h = header.trimmed();
    // An object without bytes has no valid span, and a comma would mean several spans.
    if (!h.startsWith("bytes=") || h.contains(',') || size <= 0) return std::nullopt;
    const QByteArray spec = h.mid(6).trimmed();
    const qsizetype dash = spec.indexOf('-');
    if (dash < 0) return std::nullopt;
    const QByteArray a = spec.left(dash).trimmed(), b = spec.mid(dash + 1).trimmed();
    bool okA = false, okB = false;
    // The suffix form. For a size of 1000, "-200" gives 800 to 999, "-5000" is cut to the whole
    // object and "-0" is refused.
    if (a.isEmpty()) {
        const qint64 n = b.toLongLong(&okB);
        if (!okB || n <= 0) return std::nullopt;
        return ByteSpan{std::max<qint64>(0, size - n), size - 1};
    }
    const qint64 first = a.toLongLong(&okA);
    // Positions count from 0, so for a size of 1000 "999-" is the last valid start and "1000-" is
    // refused.
    if (!okA || first < 0 || first >= size) return std::nullopt;
    qint64 last = size - 1;
    if (!b.isEmpty()) {
        last = b.toLongLong(&okB);
        // The order is tested before the end is cut to the object: for a size of 1000, "900-800"
        // is refused while "900-2000" becomes 900 to 999.
        if (!okB || last < first) return std::nullopt;
        last = std::min(last, size - 1);
    }
    return ByteSpan{first, last};
}

void installObjects(DevServer& s) {
    ensureTables(s);
    // An existing table is left as it is, so a column added to this statement would not reach a
    // database that already has the table. The uploaded flag defaults to 0, which is why reserve()
    // does not set it.
    s.db().exec("CREATE TABLE IF NOT EXISTS im_uploads (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, name TEXT NOT NULL, "
                "size INTEGER NOT NULL, content_type TEXT NOT NULL, signature TEXT NOT NULL, expires INTEGER NOT NULL, "
                "uploaded INTEGER NOT NULL DEFAULT 0)");
    s.db().exec("CREATE TABLE IF NOT EXISTS im_objects (key TEXT PRIMARY KEY, content_type TEXT NOT NULL, "
                "owner_id TEXT NOT NULL, data BLOB NOT NULL, create_time INTEGER NOT NULL)");

    s.route("POST", "/api/object/initiate_form_data", Auth::Im, [&s](Request& r) {
        return Reply::ok(reserve(s, r, str(r.json, "name")));
    });

    // A channel's media: only the owner, who alone posts, may upload; the object lives under the
    // channel's own prefix, named by the server.
    s.route("POST", "/svc/channel/upload", Auth::Im, [&s](Request& r) {
        const QString channelID = str(r.json, "channelID");
        if (svc::channelRole(s, channelID, r.userID) != QLatin1String("owner")) throw ApiError(Err::NoPermission);
        const QString name = str(r.json, "name");
        // A slash would let the client add levels of its own below the channel's prefix. reserve()
        // checks the full key once more, so the length limit there covers the prefix too.
        if (!validObjectName(name) || name.contains(QLatin1Char('/'))) throw ApiError(Err::Args, {}, QStringLiteral("name"));
        // The random part keeps two uploads of the same file name apart. The three-argument arg()
        // fills all places in one pass, so a "%1" inside the client's name stays as it is.
        return Reply::ok(reserve(s, r, QStringLiteral("channel/%1/%2-%3").arg(channelID, randomHex(8), name)));
    });

    // The storage side speaks plain HTTP statuses, as an object store does.
    s.route("POST", kUploadPath, Auth::None, [&s](Request& r) {
        const auto parts = parseMultipart(r.header("content-type"), r.body);
        if (!parts) return Reply::text(400, "malformed multipart body");
        QHash<QByteArray, QByteArray> fields;
        const FormPart* file = nullptr;
        for (const auto& p : *parts) {
            if (p.isFile) {
                // The first file part named "file" wins and others are ignored. The pointer refers
                // into parts, which therefore has to outlive its use below.
                if (p.name == "file" && !file) file = &p;
            } else {
                fields.insert(p.name, p.body);
            }
        }
        const auto row = s.db().row("SELECT * FROM im_uploads WHERE id = ?", {QString::fromUtf8(fields.value("policy"))});
        // Unknown ID, wrong signature, wrong key and expiry share one answer, so the reply does
        // not tell which failed. The test for a missing row must come first, because the others
        // read from it.
        if (!row || row->value("signature").toString() != QString::fromUtf8(fields.value("x-signature")) ||
            row->value("name").toString() != QString::fromUtf8(fields.value("key")) ||
            row->value("expires").toLongLong() < Clock::now())
            return Reply::text(403, "AccessDenied");
        if (!file) return Reply::text(400, "no file part");
        if (file->body.size() != row->value("size").toLongLong()) return Reply::text(400, "EntityTooLarge or EntityTooSmall");
        // Both writes share a transaction, so the flag and the object it vouches for are stored
        // together.
        s.db().transaction([&] {
            // The content type and owner come from the reservation, not from the posted part. An
            // object with the same key is replaced.
            s.db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) VALUES (?, ?, ?, ?, ?)",
                        {row->value("name"), row->value("content_type"), row->value("user_id"), file->body, Clock::now()});
            s.db().exec("UPDATE im_uploads SET uploaded = 1 WHERE id = ?", {row->value("id")});
        });
        Reply ok;
        ok.status = 204;
        // A 204 reply carries no body, so it names no type either.
        ok.contentType = {};
        return ok;
    }, RouteOptions{false, false});

    s.route("POST", "/api/object/complete_form_data", Auth::Im, [&s](Request& r) { return Reply::ok(completed(s, r)); });

    s.route("POST", "/svc/channel/upload/done", Auth::Im, [&s](Request& r) {
        const auto row = s.db().row("SELECT name FROM im_uploads WHERE id = ?", {str(r.json, "id")});
        // The closing slash matters: without it, an upload for channel "c12" would pass as one for
        // "c1".
        const QString prefix = QStringLiteral("channel/%1/").arg(str(r.json, "channelID"));
        // A missing row is let through here because completed() answers it with NotFound.
        if (row && !row->value("name").toString().startsWith(prefix)) throw ApiError(Err::NoPermission);
        return Reply::ok(completed(s, r));
    });

    s.route("GET", "/openim/*", Auth::None, [&s](Request& r) {
        // Both the single "/openim/<key>" form and the doubled "/openim/openim/<key>" form.
        QString key = r.remainder;
        // The key is tried as given before "openim/" (7 characters) is cut off, so an object whose
        // own name starts that way is still found. For "/openim/openim/a.png" the second lookup
        // uses "a.png".
        auto row = s.db().row("SELECT content_type, data FROM im_objects WHERE key = ?", {key});
        if (!row && key.startsWith(QLatin1String("openim/")))
            row = s.db().row("SELECT content_type, data FROM im_objects WHERE key = ?", {key.mid(7)});
        if (!row) return Reply::text(404, "NoSuchKey");
        const ObjectServing& how = s.objectServing();
        // Comes after the lookup, so an unknown key answers 404 even while serving is switched
        // off.
        if (how.off) return Reply::text(503, "ServiceUnavailable");
        Reply reply = Reply::bytes(row->value("data").toByteArray(), row->value("content_type").toString().toUtf8());
        reply.headers.append(qMakePair(QByteArray("Accept-Ranges"), QByteArray("bytes")));
        // A player that seeks in a stream asks for a span of the object.
        if (const QByteArray range = r.header("range"); !range.isEmpty()) {
            const std::optional<ByteSpan> span = byteSpanOf(range, reply.body.size());
            if (!span) {
                Reply refused = Reply::text(416, "InvalidRange");
                refused.headers.append(qMakePair(QByteArray("Content-Range"), "bytes */" + QByteArray::number(reply.body.size())));
                return refused;
            }
            // A span that covers the whole object, such as "bytes=0-", falls through and is
            // answered as a plain full reply.
            if (span->first > 0 || span->last < reply.body.size() - 1) {
                reply.body = reply.body.mid(span->first, span->last - span->first + 1);
                reply.status = 206;
                // The total has to come from the row, since reply.body now holds just the span.
                // For 800 to 999 of 1000 bytes the header reads "bytes 800-999/1000" over a body
                // of 200.
                const QByteArray whole = QByteArray::number(row->value("data").toByteArray().size());
                reply.headers.append(qMakePair(QByteArray("Content-Range"), "bytes " + QByteArray::number(span->first) + '-' +
                                                                                QByteArray::number(span->last) + '/' + whole));
            }
        }
        // A negative stallAfter means no stall, while 0 is a real setting: stall before the first
        // byte.
        if (how.pieceBytes <= 0 && !how.noLength && how.stallAfter < 0) return reply;
        QByteArray body = std::move(reply.body);
        reply.body.clear();
        if (how.stallAfter >= 0) {
            // Counts from the start of the span, not of the object: with span 800 to 999 and a
            // stall after 50, bytes 800 to 849 are sent.
            body = body.left(how.stallAfter);
            reply.hold = true;
        }
        // Without a piece size the body goes out as one piece. The step is at least 1, so the loop
        // below moves forward; 250 bytes in pieces of 100 become 100, 100 and 50.
        const qint64 piece = how.pieceBytes > 0 ? how.pieceBytes : qMax<qint64>(1, body.size());
        for (qint64 at = 0; at < body.size(); at += piece) reply.pieces.append(body.mid(at, piece));
        // Pieces need at least one to carry the head; a stall before any byte sends only that.
        if (reply.pieces.isEmpty()) reply.pieces.append(QByteArray());
        reply.pieceGapMs = qMax<qint64>(0, how.pieceGapMs);
        // Neither framing announces a length up front: a chunked body marks its own end, a
        // close-delimited one ends with the connection.
        reply.framing = how.noLength ? Reply::Framing::closeDelimited : Reply::Framing::chunked;
        return reply;
    });
}

} // namespace

} // namespace qz::dev::im

using qz::dev::im::installObjects;
// Hands over installObjects, which creates the two tables before it registers the routes that use
// them.
QZ_DEV_MODULE(installObjects)
