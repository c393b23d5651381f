/*
 * Serves the backend's HTTP and WebSocket traffic on the loopback address. HttpCore turns each
 * request into a shared Pending and passes it to handle, which logs it, applies a planned fault
 * and calls dispatch; dispatch finds the route, checks the token and body, runs the handler and
 * gives its Reply to respond, which writes the bytes. Upgrades take another path, through
 * acceptUpgrade and onWebSocket. Modules registered beforehand install their routes during
 * construction, and start must follow before anything is reachable. The log, the faults and the
 * route table are shared by all requests.
 */
#include "dev_server.h"

#include <QAbstractHttpServer>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QHttpServerRequest>
#include <QLocale>
#include <QLoggingCategory>
#include <QMetaEnum>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <QWebSocket>
#include <algorithm>

#include "clock.h"
#include "dev_request.h"

Q_LOGGING_CATEGORY(lcDevServer, "qz.devserver")

namespace qz::dev {

// ---------------------------------------------------------------------------------------------
// Replies

QString errorName(int errCode) {
    // An unlisted code gets the same name as 500, so an error reply still has a message; 0 alone
    // gives an empty one.
    switch (errCode) {
    case 0: return {};
    case 500: return QStringLiteral("ServerInternalError");
    case 1001: return QStringLiteral("ArgsError");
    case 1002: return QStringLiteral("NoPermissionError");
    case 1003: return QStringLiteral("DuplicateKeyError");
    case 1004: return QStringLiteral("RecordNotFoundError");
    case 1101: return QStringLiteral("UserIDNotFoundError");
    case 1102: return QStringLiteral("RegisteredAlreadyError");
    case 1201: return QStringLiteral("RelationshipAlreadyError");
    case 1202: return QStringLiteral("NotRelationshipYetError");
    case 1203: return QStringLiteral("CanNotAddYourselfError");
    case 1204: return QStringLiteral("BlockedByPeer");
    case 1205: return QStringLiteral("NotPeersFriend");
    case 1301: return QStringLiteral("OnlyOneOwnerError");
    case 1302: return QStringLiteral("InGroupAlreadyError");
    case 1303: return QStringLiteral("NotInGroupYetError");
    case 1304: return QStringLiteral("DismissedAlreadyError");
    case 1402: return QStringLiteral("MutedInGroup");
    case 1403: return QStringLiteral("MutedGroup");
    case 1404: return QStringLiteral("MsgAlreadyRevoke");
    case 1501: return QStringLiteral("TokenExpiredError");
    case 1502: return QStringLiteral("TokenInvalidError");
    case 1503: return QStringLiteral("TokenMalformedError");
    case 1504: return QStringLiteral("TokenNotValidYetError");
    case 1505: return QStringLiteral("TokenUnknownError");
    case 1506: return QStringLiteral("TokenKickedError");
    case 1507: return QStringLiteral("TokenNotExistError");
    case 1602: return QStringLiteral("ConnArgsErr");
    default: return QStringLiteral("ServerInternalError");
    }
}

Reply Reply::ok() { return ok(nullptr); }

Reply Reply::ok(const Json& data) {
    Json env = Json::object();
    env["errCode"] = 0;
    env["errMsg"] = "";
    env["errDlt"] = "";
    // Null and the empty object leave "data" out of the envelope altogether, while an empty array
    // is kept and sent as "data":[].
    if (!data.is_null() && !(data.is_object() && data.empty())) env["data"] = data;
    return json(200, env);
}

Reply Reply::error(int errCode, const QString& errMsg, const QString& errDlt) {
    Json env = Json::object();
    env["errCode"] = errCode;
    env["errMsg"] = (errMsg.isEmpty() ? errorName(errCode) : errMsg).toStdString();
    env["errDlt"] = errDlt.toStdString();
    // API errors travel with HTTP status 200; the client has to look at errCode, not at the
    // status, to notice them.
    return json(200, env);
}

Reply Reply::json(int status, const Json& body) {
    Reply r;
    r.status = status;
    // Invalid UTF-8 in a stored text must not throw here: it is replaced.
    r.body = QByteArray::fromStdString(body.dump(-1, ' ', false, Json::error_handler_t::replace));
    r.contentType = "application/json; charset=utf-8";
    return r;
}

Reply Reply::bytes(const QByteArray& body, const QByteArray& contentType, int status) {
    Reply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

Reply Reply::text(int status, const QByteArray& body) { return bytes(body, "text/plain; charset=utf-8", status); }

// Carries no content: respond sees the flag and aborts the socket without writing a byte.
Reply Reply::drop() {
    Reply r;
    r.dropConnection = true;
    return r;
}

Json LoggedRequest::json() const {
    Json j = Json::parse(body.toStdString(), nullptr, false);
    // A discarded value is turned into plain null, so callers can test the result like any other
    // JSON value.
    return j.is_discarded() ? Json() : j;
}

// ---------------------------------------------------------------------------------------------
// The HTTP side: a bare QAbstractHttpServer, so the core sees the socket (to drop it, or to answer
// later) and answers with bytes it writes itself.

class HttpCore : public QAbstractHttpServer {
public:
    explicit HttpCore(DevServer* owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    // Qt calls this right after handleRequest returns false; only refused upgrades get here, and
    // answering here (not in handleRequest) is what keeps Qt from upgrading them anyway.
    void missingHandler(const QHttpServerRequest&, QTcpSocket* socket) override;

private:
    DevServer* owner_;
    // Bridges two calls: handleRequest parks a refused upgrade here, and missingHandler, which has
    // no other way to learn the reason, picks it up to send the refusal.
    std::shared_ptr<DevServer::Pending> refusedUpgrade_;
};

// All that one request needs until its answer is out. It is held by shared_ptr because timers and
// coroutines outlive the call that created it, and the socket is a QPointer because the client may
// be gone by then.
struct DevServer::Pending {
    Pending() = default;
    explicit Pending(QTcpSocket* s) : socket(s) {}
    Request req;
    QPointer<QTcpSocket> socket;
    bool keepAlive = true;
    bool upgrade = false;
    // Position of the entry in log_, or -1 when none was recorded. It may be used only while
    // logGeneration equals the global counter, since clearing or trimming the log makes positions
    // point elsewhere.
    qsizetype logIndex = -1;
    quint64 logGeneration = 0;
    // Set by the first respond that gets past the late wait; later calls for the same request then
    // do nothing, so a socket cannot receive two answers.
    bool answered = false;
    int lateMs = 0;  // the answer, once made, waits this long before it is sent
    Reply refusal;  // for an upgrade that is not taken
};

namespace {
quint64 gLogGeneration = 0;  // bumped by every clearLog of any server, so stale indexes are ignored

QString methodName(QHttpServerRequest::Method m) {
    switch (m) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    case QHttpServerRequest::Method::Patch: return QStringLiteral("PATCH");
    case QHttpServerRequest::Method::Connect: return QStringLiteral("CONNECT");
    case QHttpServerRequest::Method::Trace: return QStringLiteral("TRACE");
    default: return QStringLiteral("UNKNOWN");
    }
}

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 413: return "Payload Too Large";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    // The reason text is informative only, so a status missing from the list still gives a
    // well-formed status line.
    default: return "Status";
    }
}

std::vector<std::pair<QString, DevServer::Module>>& moduleRegistry() {
    // Created on the first call, so the list exists even when registerModule runs during static
    // initialisation, before other globals of this file are set up.
    static std::vector<std::pair<QString, DevServer::Module>> modules;
    return modules;
}

Json defaultVersionDocument() {
    // The doubled braces matter: {{"version", x}} makes an object with one member, while
    // {"version", x} alone would become an array of two strings.
    return {{"terms", {{"version", "2026-01-01"}}},
            {"windows", {{"version", "1.1.4"}, {"min", "1.0.0"}, {"url", ""}}}};
}
} // namespace

void HttpCore::missingHandler(const QHttpServerRequest&, QTcpSocket* socket) {
    // Taken out of the member at once, so a refusal cannot be sent for a later request; the socket
    // comparison below guards the same thing.
    std::shared_ptr<DevServer::Pending> refused = std::move(refusedUpgrade_);
    refusedUpgrade_.reset();
    if (refused && refused->socket == socket) owner_->respond(refused, refused->refusal);
    else if (socket) owner_->respond(std::make_shared<DevServer::Pending>(socket), Reply::text(404, "404 page not found"));
}

bool HttpCore::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    auto pending = std::make_shared<DevServer::Pending>();
    Request& req = pending->req;
    req.method = methodName(request.method());
    req.path = request.url().path();
    if (req.path.isEmpty()) req.path = QStringLiteral("/");
    req.query = request.query();
    // Names are lower-cased here because lookups elsewhere, such as "token" and "operationid", use
    // lower-case keys. When a header repeats, the last value wins.
    for (const auto& [name, value] : request.headers()) req.headers.insert(name.toLower(), value);
    req.body = request.body();
    pending->socket = socket;
    const QByteArray connection = req.header("connection").toLower();
    // Connections stay open unless the client asks for close, which is the HTTP/1.1 default.
    pending->keepAlive = !connection.contains("close");
    pending->upgrade = req.header("upgrade").toLower() == "websocket";
    if (pending->upgrade) {
        if (owner_->acceptUpgrade(pending)) return true;  // written nothing: Qt upgrades it
        refusedUpgrade_ = pending;
        return false;
    }
    owner_->handle(pending);
    // True tells Qt the request is taken care of, even though a delayed or asynchronous answer may
    // be written much later.
    return true;
}

// ---------------------------------------------------------------------------------------------
// DevServer

DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), seed_(std::make_unique<Json>(Json::object())) {
    db_ = std::make_unique<Db>(options_.databasePath);
    // Asked before Tokens and Users are built, so it tells what the database held beforehand. It
    // decides both whether the seed's accounts are created and whether start adds the demo
    // content.
    fresh_ = !db_->hasTable(QStringLiteral("users"));
    tokens_ = std::make_unique<Tokens>(*db_);
    users_ = std::make_unique<Users>(*db_);
    versionDoc_ = std::make_unique<Json>(defaultVersionDocument());

    if (options_.seed) {
        const QString seedPath =
            options_.seedPath.isEmpty() ? QStringLiteral(MIVORA_DEVSERVER_DATA "/seed.json") : options_.seedPath;
        QFile f(seedPath);
        // The seed is read even for an existing database, since seed() offers it to other code;
        // only the creation of accounts depends on fresh_. A missing or broken seed leaves an
        // empty object and a warning.
        if (f.open(QIODevice::ReadOnly)) {
            Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
            if (doc.is_object()) *seed_ = std::move(doc);
            else qCWarning(lcDevServer) << "seed is not a JSON object:" << seedPath;
        } else {
            qCWarning(lcDevServer) << "no seed at" << seedPath;
        }
        if (fresh_ && seed_->contains("users") && (*seed_)["users"].is_array()) {
            // One transaction for all accounts: if a create throws, none of them stays and the
            // exception leaves the constructor.
            db_->transaction([&] {
                for (const Json& u : (*seed_)["users"]) {
                    if (!u.is_object()) continue;
                    auto text = [&](const char* k) {
                        return u.contains(k) && u[k].is_string() ? QString::fromStdString(u[k].get<std::string>()) : QString();
                    };
                    users_->create(text("email"), text("password"), text("nickname"), text("userID"), text("faceURL"),
                                   text("ex"));
                }
            });
        }
    }

    http_ = std::make_unique<HttpCore>(this);
    connect(http_.get(), &QAbstractHttpServer::newWebSocketConnection, this, &DevServer::onWebSocket);
    installCoreRoutes();

    // A copy is sorted by name, so modules install in the same order whatever order they
    // registered in, and the registry itself stays as it was.
    auto modules = moduleRegistry();
    std::sort(modules.begin(), modules.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [name, fn] : modules) {
        try {
            fn(*this);
        } catch (const std::exception& e) {
            // A module that throws is logged and the others still install; routes it had added
            // before the exception remain.
            qCCritical(lcDevServer) << "module" << name << "failed to install:" << e.what();
        }
    }
}

DevServer::~DevServer() {
    // Sockets first, then whatever modules parented to the server, while the database they may
    // still write to is open.
    QList<QPointer<QWebSocket>> sockets;
    // QPointers are used because deleting one socket can run code that deletes another; the entry
    // then reads as null and is skipped.
    for (QWebSocket* ws : findChildren<QWebSocket*>()) sockets << ws;
    for (const QPointer<QWebSocket>& ws : sockets) {
        if (!ws) continue;
        // The server stops listening to the socket before the abort, so no slot of this
        // half-destroyed object is called by its closing signals.
        ws->disconnect(this);
        ws->abort();
        delete ws;
    }
    while (!children().isEmpty()) delete children().constLast();
    http_.reset();
}

bool DevServer::registerModule(const char* name, Module fn) {
    moduleRegistry().emplace_back(QString::fromLatin1(name), fn);
    return true;
}

QStringList DevServer::moduleNames() {
    QStringList out;
    for (const auto& [name, fn] : moduleRegistry()) out << name;
    out.sort();
    return out;
}

bool DevServer::start() {
    // A second call is harmless: a non-zero port_ means the server is already listening, and the
    // demo seed is not applied again.
    if (port_ != 0) return true;
    // Port 0 in the options lets the system choose a free one; the return value is the real port,
    // or 0 on failure. Binding to the loopback address keeps other machines out of reach.
    port_ = http_->listen(QHostAddress::LocalHost, options_.port);
    if (port_ == 0) {
        error_ = QStringLiteral("cannot listen on 127.0.0.1:%1").arg(options_.port);
        return false;
    }
    // After the modules (their tables hold what the demo adds) and once the port is known (the
    // demo pictures' addresses carry it).
    if (fresh_ && !options_.demoSeedPath.isEmpty()) applyDemoSeed(*this, options_.demoSeedPath);
    return true;
}

bool DevServer::isListening() const { return port_ != 0; }
quint16 DevServer::port() const { return port_; }
// Until start has succeeded the port in this address is 0, so addresses should be built only
// afterwards.
QString DevServer::origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
QString DevServer::wsOrigin() const { return QStringLiteral("ws://127.0.0.1:%1").arg(port_); }

void DevServer::installCoreRoutes() {
    // The handler reads the document at each request, so a change through setVersionDocument shows
    // in the very next answer.
    route(QStringLiteral("GET"), QStringLiteral("/qz-version.json"), Auth::None,
          [this](Request&) { return Reply::json(200, *versionDoc_); });
}

const Json& DevServer::seed() const { return *seed_; }
void DevServer::setVersionDocument(const Json& doc) { *versionDoc_ = doc; }
const Json& DevServer::versionDocument() const { return *versionDoc_; }

void DevServer::route(const QString& method, const QString& path, Auth auth, Handler handler, RouteOptions options) {
    Route r;
    r.method = method.toUpper();
    r.prefix = path.endsWith(QLatin1String("/*"));
    r.path = r.prefix ? path.chopped(1) : path;  // a prefix keeps its trailing "/"
    r.auth = auth;
    r.options = options;
    r.handler = std::move(handler);
    auto same = std::find_if(routes_.begin(), routes_.end(), [&](const Route& x) {
        return x.method == r.method && x.path == r.path && x.prefix == r.prefix;
    });
    // Registering the same method and path again replaces the earlier route in place, so the last
    // registration wins and the table holds no duplicates.
    if (same != routes_.end()) *same = std::move(r);
    else routes_.push_back(std::move(r));
}

void DevServer::routeAsync(const QString& method, const QString& path, Auth auth, AsyncHandler handler,
                           RouteOptions options) {
    // route creates or replaces the slot with an empty plain handler, and the loop then fills in
    // the asynchronous one. dispatch looks at asyncHandler first, so the empty handler is not
    // called.
    route(method, path, auth, nullptr, options);
    const QString key = path.endsWith(QLatin1String("/*")) ? path.chopped(1) : path;
    for (Route& r : routes_)
        if (r.method == method.toUpper() && r.path == key) r.asyncHandler = std::move(handler);
}

bool DevServer::hasRoute(const QString& method, const QString& path) const {
    bool known = false;
    return findRoute(method.toUpper(), path, &known) != nullptr;
}

// Returns the best route for the method and path, or null. pathKnown becomes true as soon as a
// path matches, whatever its method, which lets dispatch tell 405 from 404. The pointer leads into
// routes_, so it is good only until a route is added.
const DevServer::Route* DevServer::findRoute(const QString& method, const QString& path, bool* pathKnown) const {
    const Route* best = nullptr;
    *pathKnown = false;
    for (const Route& r : routes_) {
        const bool match = r.prefix ? path.startsWith(r.path) : path == r.path;
        if (!match) continue;
        *pathKnown = true;
        if (r.method != QLatin1String("*") && r.method != method) continue;
        if (!best) {
            best = &r;
            continue;
        }
        // Exact over prefix, longer prefix over shorter, a named method over "*".
        auto rank = [](const Route& x) {
            // Tuples compare from left to right. For "/object/abc" the prefix "/object/" with a
            // named method ranks (0, 8, 1) and the exact path with "*" ranks (1, 11, 0), so the
            // exact one wins before length or method count.
            return std::make_tuple(x.prefix ? 0 : 1, x.path.size(), x.method == QLatin1String("*") ? 0 : 1);
        };
        if (rank(r) > rank(*best)) best = &r;
    }
    return best;
}

// Faults -------------------------------------------------------------------------------------

void DevServer::setFault(const QString& pathPrefix, const Fault& fault) { faults_[pathPrefix] = fault; }
void DevServer::clearFault(const QString& pathPrefix) { faults_.erase(pathPrefix); }
void DevServer::clearFaults() { faults_.clear(); }

// The answer a fault gives instead of the handler's, or none (a pure delay).
static std::optional<Reply> faultReply(const Fault& f) {
    // The order of these tests is the precedence when a fault sets several fields: drop, cut,
    // errCode, malformed, then httpStatus. A fault with none of them gives no reply, and the
    // request is handled normally.
    if (f.drop) return Reply::drop();
    if (f.cut) {
        Reply r = Reply::ok({{"cut", "this answer never ends"}});
        r.cutShort = true;
        return r;
    }
    if (f.errCode) return Reply::error(*f.errCode, f.errMsg);
    // Status 200 and a JSON content type go with a body that does not parse, so the client meets
    // the failure in its parser.
    if (f.malformed) return Reply::bytes("<html>not json", "application/json");
    if (f.httpStatus) {
        // The content type follows the body: one that parses as JSON is labelled so, and anything
        // else, an empty body included, goes out as plain text.
        const bool json = !Json::parse(f.rawBody.toStdString(), nullptr, false).is_discarded();
        return Reply::bytes(f.rawBody, json ? "application/json; charset=utf-8" : "text/plain; charset=utf-8", f.httpStatus);
    }
    return std::nullopt;
}

std::optional<Fault> DevServer::takeFault(const QString& path) {
    // The longest matching prefix decides.
    auto best = faults_.end();
    for (auto it = faults_.begin(); it != faults_.end(); ++it)
        if (path.startsWith(it->first) && (best == faults_.end() || it->first.size() > best->first.size())) best = it;
    if (best == faults_.end()) return std::nullopt;
    // Copied before the count changes, because erase would invalidate the entry. With remaining 2,
    // the first call leaves 1 and the second removes the fault; a value of 0 or less is not
    // counted down, so the fault stays until cleared.
    Fault f = best->second;
    if (best->second.remaining > 0 && --best->second.remaining == 0) faults_.erase(best);
    return f;
}

// Log ----------------------------------------------------------------------------------------

void DevServer::appendLog(const LoggedRequest& entry) {
    // A long-running server keeps only the newer half once the log is full.
    if (options_.logLimit > 0 && log_.size() >= options_.logLimit) {
        // With a limit of 100 and 100 entries, the 50 oldest go and the new one makes 51. Cutting
        // half at once avoids shifting the list on each later request.
        log_.remove(0, log_.size() - options_.logLimit / 2);
        // Trimming moves the remaining entries, so positions held by requests still in progress
        // must stop being valid.
        ++gLogGeneration;
    }
    log_.append(entry);
}

void DevServer::clearLog() {
    log_.clear();
    ++gLogGeneration;
}

QList<LoggedRequest> DevServer::requestsTo(const QString& path) const {
    QList<LoggedRequest> out;
    for (const auto& r : log_)
        if (r.path == path) out.append(r);
    return out;
}

// Tokens -------------------------------------------------------------------------------------

QString DevServer::issueToken(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs) {
    return tokens_->issue(kind, userID, platformID, ttlMs);
}

TokenCheck DevServer::checkToken(const QString& token, TokenKind kind) const { return tokens_->check(token, kind); }

int DevServer::revokeTokens(const QString& userID, std::optional<int> platformID, std::optional<TokenKind> kind) {
    return tokens_->revoke(userID, platformID, kind);
}

// Returns nothing when the request may go on, otherwise the refusal to send. The user fields of
// req are filled only from a token that passed its check.
std::optional<Reply> DevServer::authenticate(Request& req, Auth auth) const {
    const QString token = QString::fromUtf8(req.header("token")).trimmed();
    auto accept = [&](const TokenCheck& c) {
        req.userID = c.userID;
        req.platformID = c.platformID;
        req.tokenKind = c.kind;
        req.token = token;
    };
    if (auth == Auth::None) {
        // An open route does not refuse a bad token: a good one of either kind identifies the
        // user, and otherwise the request goes on without a user.
        if (token.isEmpty()) return std::nullopt;
        for (TokenKind k : {TokenKind::Im, TokenKind::Account}) {
            const TokenCheck c = tokens_->check(token, k);
            if (c.ok()) {
                accept(c);
                break;
            }
        }
        return std::nullopt;
    }
    if (auth == Auth::Any) {
        const TokenCheck im = tokens_->check(token, TokenKind::Im);
        if (im.ok()) {
            accept(im);
            return std::nullopt;
        }
        const TokenCheck acc = tokens_->check(token, TokenKind::Account);
        if (acc.ok()) {
            accept(acc);
            return std::nullopt;
        }
        // Report the failure of the kind the token claims to be.
        const int code = im.errCode == Err::TokenInvalid && acc.errCode != Err::TokenInvalid ? acc.errCode : im.errCode;
        return Reply::error(code, {}, QStringLiteral("token check failed"));
    }
    const TokenCheck c = tokens_->check(token, auth == Auth::Im ? TokenKind::Im : TokenKind::Account);
    if (!c.ok()) return Reply::error(c.errCode, {}, QStringLiteral("token check failed"));
    accept(c);
    return std::nullopt;
}

// Dispatch -----------------------------------------------------------------------------------

void DevServer::handle(std::shared_ptr<Pending> pending) {
    try {
        Request& req = pending->req;
        LoggedRequest entry;
        entry.method = req.method;
        entry.path = req.path;
        entry.query = req.query;
        entry.headers = req.headers;
        entry.body = req.body;
        // Logged before faults, routing and the token check, so requests that are dropped, refused
        // or unknown show up too. The user ID is filled in later by dispatch.
        appendLog(entry);
        pending->logIndex = log_.size() - 1;
        pending->logGeneration = gLogGeneration;
        emit requestLogged(entry);

        std::optional<Fault> fault = takeFault(req.path);
        // The two waits differ: delayMs holds the request before its handler runs, lateMs holds
        // the finished answer. With 200 and 300, the handler starts after 200 ms and its answer
        // leaves 300 ms after it is ready.
        if (fault) pending->lateMs = fault->lateMs;
        if (fault && fault->delayMs > 0) {
            Fault rest = *fault;
            // The delay is spent by the timer, so the copy carries only what should happen
            // afterwards.
            rest.delayMs = 0;
            QPointer<DevServer> self(this);
            Clock::singleShot(fault->delayMs, this, [self, pending, rest] {
                // If the client hung up during the delay, the handler is not run at all and its
                // side effects do not happen.
                if (!self || !pending->socket) return;
                // The try block around handle has long been left when the timer fires, so
                // exceptions need catching here again.
                try {
                    if (auto reply = faultReply(rest)) self->respond(pending, *reply);
                    else self->dispatch(pending);
                } catch (...) {
                    self->respond(pending, Reply::error(Err::Server));
                }
            });
            return;
        }
        if (fault)
            if (auto reply = faultReply(*fault)) return respond(pending, *reply);
        dispatch(pending);
    } catch (const std::exception& e) {
        qCWarning(lcDevServer) << "request failed:" << e.what();
        respond(pending, Reply::error(Err::Server, {}, QString::fromUtf8(e.what())));
    } catch (...) {
        respond(pending, Reply::error(Err::Server));
    }
}

// Decides whether Qt may upgrade the connection. On false the answer waits in pending->refusal for
// missingHandler to send; on true nothing may be written, since the socket then belongs to the
// handshake.
bool DevServer::acceptUpgrade(const std::shared_ptr<Pending>& pending) {
    const Request& req = pending->req;
    LoggedRequest entry;
    entry.method = req.method;
    entry.path = req.path;
    entry.query = req.query;
    entry.headers = req.headers;
    appendLog(entry);
    emit requestLogged(entry);
    // "/ws" is upgraded even without a gateway (and then closed), so a client sees its socket end.
    if (req.path != QLatin1String("/ws") && !wsHandlers_.count(req.path)) {
        pending->refusal = Reply::text(404, "404 page not found");
        return false;
    }
    // A delay cannot hold an upgrade (Qt takes the socket as soon as this returns); the rest can.
    if (std::optional<Fault> fault = takeFault(req.path)) {
        if (auto reply = faultReply(*fault)) {
            pending->refusal = *reply;
            return false;
        }
    }
    return true;
}

// The checks run in a fixed order: route, operationID, token, body, handler. A request with
// several faults is therefore answered for the first of them, for example the missing operationID
// and not the bad token.
void DevServer::dispatch(std::shared_ptr<Pending> pending) {
    Request& req = pending->req;
    bool pathKnown = false;
    const Route* route = findRoute(req.method, req.path, &pathKnown);
    if (!route) {
        if (pathKnown) return respond(pending, Reply::text(405, "405 method not allowed"));
        return respond(pending, Reply::text(404, "404 page not found"));
    }
    if (route->prefix) req.remainder = req.path.mid(route->path.size());

    const bool post = req.method == QLatin1String("POST");
    if (post && route->options.needOperationID && req.header("operationid").trimmed().isEmpty())
        return respond(pending, Reply::error(Err::Args, {}, QStringLiteral("header must have operationID")));

    if (auto refused = authenticate(req, route->auth)) {
        if (pending->logGeneration == gLogGeneration && pending->logIndex >= 0 && pending->logIndex < log_.size())
            log_[pending->logIndex].userID = req.userID;
        // The refusal is already a finished envelope, so its code is read back from the body to be
        // reported through the signal.
        const Json body = Json::parse(refused->body.toStdString(), nullptr, false);
        if (body.is_object() && body.contains("errCode") && body["errCode"].is_number_integer())
            emit tokenRefused(body["errCode"].get<int>(), req.method + QLatin1Char(' ') + req.path);
        return respond(pending, *refused);
    }
    if (pending->logGeneration == gLogGeneration && pending->logIndex >= 0 && pending->logIndex < log_.size())
        log_[pending->logIndex].userID = req.userID;

    if (!req.body.isEmpty()) {
        req.json = Json::parse(req.body.toStdString(), nullptr, false);
        req.jsonOk = !req.json.is_discarded();
        // A discarded value is replaced by null so handlers can look at it normally; jsonOk tells
        // a failed parse from a body that really was null.
        if (!req.jsonOk) req.json = nullptr;
    }
    if (post && route->options.needJsonBody && !(req.jsonOk && req.json.is_object()))
        return respond(pending, Reply::error(Err::Args, {}, QStringLiteral("body is not a JSON object")));

    if (route->asyncHandler) {
        // The coroutine gets its own copy of the handler, because routes_ may change while it is
        // suspended. The returned task is not kept: a QCoro task starts at once and runs on by
        // itself.
        runAsync(this, pending, AsyncHandler(route->asyncHandler));
        return;
    }
    // A copy: a handler that adds routes may move the one it runs from.
    const Handler handler = route->handler;
    Reply reply;
    try {
        // The handlers below go from specific to general; Json::exception derives from
        // std::exception, so after it a wrongly typed field would be reported as a server error.
        reply = handler(req);
    } catch (const ApiError& e) {
        reply = Reply::error(e.errCode, e.errMsg, e.errDlt);
    } catch (const Json::exception& e) {
        // A body field of the wrong type that a handler read without checking.
        reply = Reply::error(Err::Args, {}, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        qCWarning(lcDevServer) << req.path << "failed:" << e.what();
        reply = Reply::error(Err::Server, {}, QString::fromUtf8(e.what()));
    } catch (...) {
        reply = Reply::error(Err::Server);
    }
    respond(pending, reply);
}

// pending and handler are taken by value so they live in the coroutine's frame: the Request the
// handler refers to and the handler's captures must last across each suspension. References would
// dangle once dispatch has returned.
QCoro::Task<void> DevServer::runAsync(DevServer* self, std::shared_ptr<Pending> pending, AsyncHandler handler) {
    QPointer<DevServer> guard(self);
    Reply reply;
    try {
        reply = co_await handler(pending->req);
    } catch (const ApiError& e) {
        reply = Reply::error(e.errCode, e.errMsg, e.errDlt);
    } catch (const Json::exception& e) {
        reply = Reply::error(Err::Args, {}, QString::fromUtf8(e.what()));
    } catch (const std::exception& e) {
        reply = Reply::error(Err::Server, {}, QString::fromUtf8(e.what()));
    } catch (...) {
        reply = Reply::error(Err::Server);
    }
    // The server may have been destroyed while the handler was suspended; the reply is then
    // dropped.
    if (guard) guard->respond(pending, reply);
}

namespace {
// The Date header every reply carries (IMF-fixdate, in whole seconds).
QByteArray dateHeader(qint64 ms) {
    // The C locale keeps day and month names in English on any system. For 0 ms the line is "Date:
    // Thu, 01 Jan 1970 00:00:00 GMT", and fractions of a second are cut off.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(ms, QTimeZone::utc());
    return "Date: " + QLocale::c().toString(t, QStringLiteral("ddd, dd MMM yyyy hh:mm:ss 'GMT'")).toLatin1() + "\r\n";
}

} // namespace

void DevServer::respond(const std::shared_ptr<Pending>& pending, const Reply& reply) {
    if (pending->answered) return;
    if (pending->lateMs > 0) {
        const int ms = pending->lateMs;
        // Cleared before the timer is set, otherwise the second call would wait again and the
        // answer would never go out. The reply is copied into the lambda because the caller's
        // object is gone by then.
        pending->lateMs = 0;
        QPointer<DevServer> self(this);
        Clock::singleShot(ms, this, [self, pending, reply] {
            if (self) self->respond(pending, reply);
        });
        return;
    }
    pending->answered = true;
    QPointer<QTcpSocket> socket = pending->socket;
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    if (reply.dropConnection) {
        // Later, so Qt's own reading of this request is over when the socket goes.
        QTimer::singleShot(0, socket, [socket] {
            if (socket) socket->abort();
        });
        return;
    }
    if (!reply.pieces.isEmpty()) return respondInPieces(socket, reply);
    QByteArray out;
    out.reserve(reply.body.size() + 256);
    out += "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) out += "Content-Type: " + reply.contentType + "\r\n";
    // This gives the full body size even for HEAD, where no body follows, and for a reply that is
    // cut short, where the missing bytes are what shows the client the break.
    out += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
    out += dateHeader(now());
    for (const auto& [name, value] : reply.headers) {
        // A header name or value with a line break would split the response.
        if (name.contains('\n') || name.contains('\r') || value.contains('\n') || value.contains('\r')) continue;
        out += name + ": " + value + "\r\n";
    }
    out += pending->keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    out += "\r\n";
    if (reply.cutShort) {
        // Half of the body is sent: of 11 announced bytes the client gets 5 before the connection
        // breaks.
        socket->write(out + reply.body.left(reply.body.size() / 2));
        socket->flush();
        QTimer::singleShot(0, socket, [socket] {
            if (socket) socket->abort();
        });
        return;
    }
    if (pending->req.method != QLatin1String("HEAD")) out += reply.body;
    socket->write(out);
    // Unlike abort, this lets the bytes still waiting be written before the socket closes.
    if (!pending->keepAlive) socket->disconnectFromHost();
}

// Time as this server sees it, shifted by clockOffset_; the Date header uses it, while the timers
// here are set with plain intervals.
qint64 DevServer::now() const { return Clock::now() + clockOffset_; }

namespace {
void writePiece(QTcpSocket* socket, const QByteArray& piece, Reply::Framing framing) {
    // An empty chunk would end a chunked body.
    if (piece.isEmpty()) return;
    // A chunk starts with its size in hexadecimal, so a piece of 26 bytes is preceded by 1a.
    if (framing == Reply::Framing::chunked) socket->write(QByteArray::number(piece.size(), 16) + "\r\n" + piece + "\r\n");
    else socket->write(piece);
    // Flushed at once, so the pieces reach the client spread over time instead of gathered in one
    // write.
    socket->flush();
}
} // namespace

void DevServer::respondInPieces(QPointer<QTcpSocket> socket, const Reply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reasonPhrase(reply.status) + "\r\n";
    if (!reply.contentType.isEmpty()) head += "Content-Type: " + reply.contentType + "\r\n";
    head += dateHeader(now());
    if (reply.framing == Reply::Framing::chunked) head += "Transfer-Encoding: chunked\r\n";
    // No Content-Length is sent, so an unchunked body ends where the connection does; that is why
    // keep-alive is not offered here.
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // A cut reply sends the first half rounded up, 2 of 3 pieces or 2 of 4. Since respond comes
    // here only with at least one piece, count is never 0.
    const qsizetype count = reply.cutShort ? (reply.pieces.size() + 1) / 2 : reply.pieces.size();
    // One round more than there are pieces: the extra one, i equal to count, is the step that ends
    // the reply.
    for (qsizetype i = 0; i <= count; ++i) {
        const bool last = i == count;
        // Everything is captured by value because the steps run after the caller's reply is gone.
        // The last step must not index pieces, hence the empty array.
        auto step = [socket, piece = last ? QByteArray() : reply.pieces[i], last, cut = reply.cutShort,
                     framing = reply.framing, hold = reply.hold] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
            if (!last) return writePiece(socket, piece, framing);
            if (cut) return socket->abort();
            // The connection is left open with no end mark, so the client goes on waiting for
            // more.
            if (hold) return;
            if (framing == Reply::Framing::chunked) socket->write("0\r\n\r\n");
            socket->disconnectFromHost();
        };
        // The end follows the last piece at once.
        const qint64 at = reply.pieceGapMs * (last ? count - 1 : i);
        if (i == 0) step();
        else Clock::singleShot(at, socket, step);
    }
}

// WebSocket ----------------------------------------------------------------------------------

void DevServer::setWebSocketHandler(const QString& path, std::function<void(QWebSocket*)> handler) {
    // An empty handler unregisters the path; further upgrades there are refused with 404, except
    // on "/ws".
    if (handler) wsHandlers_[path] = std::move(handler);
    else wsHandlers_.erase(path);
}

void DevServer::onWebSocket() {
    // One signal may stand for several waiting connections, so the queue is emptied each time.
    while (http_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> owned = http_->nextPendingWebSocketConnection();
        if (!owned) continue;
        QWebSocket* ws = owned.release();
        // Ownership passes from the unique_ptr to the server as parent, which is how the
        // destructor finds open sockets; a socket that disconnects earlier deletes itself through
        // the connection below.
        ws->setParent(this);
        connect(ws, &QWebSocket::disconnected, ws, &QObject::deleteLater);
        const auto found = wsHandlers_.find(ws->requestUrl().path());
        // Reached for "/ws" without a gateway, which acceptUpgrade lets through, or when a handler
        // was removed between the handshake and this point.
        if (found == wsHandlers_.end() || !found->second) {
            ws->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("no gateway"));
            continue;
        }
        try {
            found->second(ws);
        } catch (const std::exception& e) {
            qCWarning(lcDevServer) << "gateway handler failed:" << e.what();
            ws->abort();
            continue;
        }
        // Emitted only after the handler has accepted the socket; one that was closed for lack of
        // a gateway or whose handler threw is not announced.
        emit webSocketConnected(ws);
    }
}

} // namespace qz::dev
