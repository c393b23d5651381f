#pragma once
// The loopback backend: one HTTP origin on 127.0.0.1 that stands in for the account API ("/chat"),
// the IM server's HTTP API ("/api"), the service API ("/svc"), the moments API ("/moments"), the
// message gateway ("/ws") and the version document ("/qz-version.json").
//
// The core only checks requests (operation IDs, tokens, JSON bodies), injects faults, keeps a
// request log and owns the database and the users. Endpoints live in modules: each module file
// registers a function with QZ_DEV_MODULE, and every DevServer runs all of them when it is built.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include "dev_db.h"
#include "dev_tokens.h"
#include "dev_users.h"

class QTcpSocket;
class QWebSocket;

namespace qz::dev {

using Json = nlohmann::ordered_json;

// Only handlers read a request (dev_request.h), so the many tests that start a server skip parsing
// the whole JSON library.
struct Request;

// Which credential a route needs in the header "token".
enum class Auth {
    None,    // no token needed; a valid token, when sent anyway, still fills userID
    Im,      // an IM token (IM HTTP API, service API, moments, gateway)
    Account, // an account-API token
    Any,     // either kind
};

// What a handler answers.
struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<QPair<QByteArray, QByteArray>> headers;
    bool dropConnection = false;             // close the socket without answering
    bool cutShort = false;                   // close the socket after the head and part of the body
    // A body sent in pieces instead of at once: the first with the head, each next one pieceGapMs
    // later on qz::Clock (a test's FakeClock paces them). Framed as "Transfer-Encoding: chunked",
    // or with no length at all (the end of the connection ends the body). With cutShort the
    // connection is cut after half of the pieces.
    enum class Framing { chunked, closeDelimited };
    QList<QByteArray> pieces;
    qint64 pieceGapMs = 0;
    Framing framing = Framing::chunked;
    // With pieces: the body never ends after the last piece; the connection stays open (a stalled
    // transfer).
    bool hold = false;

    // The IM server's envelope with HTTP 200: {errCode 0, errMsg "", errDlt "", data}; data is left
    // out when it is null or an empty object.
    static Reply ok();
    static Reply ok(const Json& data);
    // {errCode, errMsg, errDlt} with HTTP 200; an empty errMsg becomes the code's error name.
    static Reply error(int errCode, const QString& errMsg = {}, const QString& errDlt = {});
    static Reply json(int status, const Json& body);
    static Reply bytes(const QByteArray& body, const QByteArray& contentType = "application/octet-stream",
                       int status = 200);
    static Reply text(int status, const QByteArray& body);
    static Reply drop();
};

// The error name the IM server sends as errMsg for a code ("ServerInternalError" for an unknown one).
QString errorName(int errCode);

// Error codes of the envelope.
namespace Err {
inline constexpr int Server = 500;
inline constexpr int Args = 1001;
inline constexpr int NoPermission = 1002;
inline constexpr int Duplicate = 1003;
inline constexpr int NotFound = 1004;
inline constexpr int UserNotFound = 1101;
inline constexpr int BlockedByPeer = 1204;
inline constexpr int MutedInGroup = 1402;
inline constexpr int GroupMuted = 1403;
inline constexpr int AlreadyRevoked = 1404;
inline constexpr int TokenExpired = 1501;
inline constexpr int TokenInvalid = 1502;
inline constexpr int TokenMalformed = 1503;
inline constexpr int TokenNotValidYet = 1504;
inline constexpr int TokenUnknown = 1505;
inline constexpr int TokenKicked = 1506;
inline constexpr int TokenNotExist = 1507;
inline constexpr int ConnArgs = 1602;
} // namespace Err

// A handler throws this to answer with an error envelope from deep inside its code.
struct ApiError : std::runtime_error {
    ApiError(int code, const QString& msg = {}, const QString& dlt = {})
        : std::runtime_error(msg.toStdString()), errCode(code), errMsg(msg), errDlt(dlt) {}
    int errCode;
    QString errMsg;
    QString errDlt;
};

// Per-route checks done before the handler runs.
struct RouteOptions {
    bool needOperationID = true;   // a POST without the header "operationID" gets 1001
    bool needJsonBody = true;      // a POST whose body is not a JSON object gets 1001
};

// A fault a test switches on for every request whose path starts with a prefix.
struct Fault {
    int delayMs = 0;                  // answer this much later (through qz::Clock)
    int lateMs = 0;                   // answer now, but send the answer this much later (qz::Clock):
                                      // it reaches the client after those of later requests
    std::optional<int> errCode;       // answer with this error envelope instead of the handler
    QString errMsg;
    bool drop = false;                // close the connection without an answer
    bool cut = false;                 // send the head of an answer, then close the connection
    bool malformed = false;           // answer HTTP 200 with a body that is not JSON
    int httpStatus = 0;               // answer with this raw HTTP status and rawBody
    QByteArray rawBody;
    int remaining = -1;               // requests it still hits; -1 until cleared

    static Fault delay(int ms) { Fault f; f.delayMs = ms; return f; }
    static Fault late(int ms) { Fault f; f.lateMs = ms; return f; }
    static Fault error(int code, const QString& msg = {}) { Fault f; f.errCode = code; f.errMsg = msg; return f; }
    // QNetworkAccessManager re-sends a request whose connection closed before any answer (a
    // varying number of times), so a client sees a dropped request only while the fault stays on;
    // cutReply() fails exactly the requests it hits (the client got part of an answer).
    static Fault dropConnection() { Fault f; f.drop = true; return f; }
    static Fault cutReply() { Fault f; f.cut = true; return f; }
    static Fault malformedBody() { Fault f; f.malformed = true; return f; }
    static Fault status(int http, const QByteArray& body = {}) { Fault f; f.httpStatus = http; f.rawBody = body; return f; }
    Fault oneShot() const { return times(1); }
    // Hits the next n requests, then clears itself.
    Fault times(int n) const { Fault f = *this; f.remaining = n; return f; }
};

// One request as the log keeps it.
struct LoggedRequest {
    QString method;
    QString path;
    QUrlQuery query;
    QHash<QByteArray, QByteArray> headers;   // names lower-cased
    QByteArray body;
    QString userID;                          // from the token, empty when none was verified
    Json json() const;                       // the body parsed, null when it is not JSON
};

struct DevServerOptions {
    QString databasePath;        // SQLite file; empty or ":memory:" keeps everything in memory
    quint16 port = 0;            // 0: a free port
    QString seedPath;            // seed document; empty: the built-in devserver/data/seed.json
    bool seed = true;            // fill a new database from the seed
    QString demoSeedPath;        // local runs: a group and messages among the seeded users for a new database
    qsizetype logLimit = 0;      // requests the log keeps (0: all; the program keeps the last few)
};

class HttpCore;
class DevServer;

// How the object store sends the objects it serves: in pieces of pieceBytes, pieceGapMs apart on
// qz::Clock (a slow body); with no length (the end of the connection ends the body); or nothing
// more after stallAfter bytes, the connection held open. Switched off it answers 503.
struct ObjectServing {
    bool off = false;
    qint64 pieceBytes = 0;
    qint64 pieceGapMs = 0;
    bool noLength = false;
    qint64 stallAfter = -1;
};

// Adds the demo seed's groups and messages (a JSON object: "groups" with groupID, name, owner,
// members; "messages" with from, to or group, text, minutesAgo).
void applyDemoSeed(DevServer& server, const QString& path);

class DevServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Reply(Request&)>;
    using AsyncHandler = std::function<QCoro::Task<Reply>(Request)>;
    using Module = void (*)(DevServer&);

    explicit DevServer(DevServerOptions options = {}, QObject* parent = nullptr);
    ~DevServer() override;

    // Listening state. start() binds 127.0.0.1 (modules are already installed by the constructor).
    bool start();
    bool isListening() const;
    quint16 port() const;
    QString origin() const;        // "http://127.0.0.1:<port>"
    QString wsOrigin() const;      // "ws://127.0.0.1:<port>"
    QString errorString() const { return error_; }

    // Routes. method "GET", "POST", ... or "*" for any. path is exact ("/chat/account/login"), or a
    // prefix when it ends in "/*" ("/openim/*"; the handler reads Request::remainder). Exact routes
    // win over prefixes, longer prefixes over shorter ones. A second route for the same method and
    // path replaces the first.
    void route(const QString& method, const QString& path, Auth auth, Handler handler, RouteOptions options = {});
    void routeAsync(const QString& method, const QString& path, Auth auth, AsyncHandler handler,
                    RouteOptions options = {});
    bool hasRoute(const QString& method, const QString& path) const;

    // Data.
    Db& db() { return *db_; }
    Users& users() { return *users_; }
    Tokens& tokens() { return *tokens_; }
    // The seed document (an object; {} when seeding is off) and whether this run created the
    // database, so a module fills its own tables from the seed only once.
    const Json& seed() const;
    bool freshDatabase() const { return fresh_; }

    // Tokens (shortcuts to tokens()).
    QString issueToken(TokenKind kind, const QString& userID, int platformID, qint64 ttlMs = -1);
    TokenCheck checkToken(const QString& token, TokenKind kind) const;
    int revokeTokens(const QString& userID, std::optional<int> platformID = std::nullopt,
                     std::optional<TokenKind> kind = std::nullopt);

    // The server's own clock: qz::Clock shifted by an offset (0 unless a test sets one), as a
    // server whose clock differs from the computer's. Every reply tells it in its Date header, and
    // the password reset records its time on it.
    qint64 now() const;
    void setClockOffset(qint64 ms) { clockOffset_ = ms; }

    // Faults.
    void setFault(const QString& pathPrefix, const Fault& fault);
    void clearFault(const QString& pathPrefix);
    void clearFaults();

    // Request log.
    const QList<LoggedRequest>& requestLog() const { return log_; }
    QList<LoggedRequest> requestsTo(const QString& path) const;
    void clearLog();

    // WebSocket endpoints, one handler per path ("/ws" the message gateway, "/room" the call room):
    // called with every socket upgraded on that path; the socket is parented to the server, the
    // handler may take it over. Only paths with a handler are upgraded.
    void setWebSocketHandler(const QString& path, std::function<void(QWebSocket*)> handler);
    void setWebSocketHandler(std::function<void(QWebSocket*)> handler) { setWebSocketHandler(QStringLiteral("/ws"), std::move(handler)); }

    // The object store's way of serving objects (tests).
    void setObjectServing(const ObjectServing& serving) { objectServing_ = serving; }
    const ObjectServing& objectServing() const { return objectServing_; }

    // The version document served at "/qz-version.json".
    void setVersionDocument(const Json& doc);
    const Json& versionDocument() const;

    // Module registry (QZ_DEV_MODULE adds to it at static initialisation).
    static bool registerModule(const char* name, Module fn);
    static QStringList moduleNames();

Q_SIGNALS:
    void requestLogged(const qz::dev::LoggedRequest& request);
    void webSocketConnected(QWebSocket* socket);
    // A request or a gateway handshake refused for its token (a 150x code): where names the
    // request ("POST /api/...") or "gateway". The program logs each one.
    void tokenRefused(int errCode, const QString& where);

private:
    friend class HttpCore;
    struct Route {
        QString method;
        QString path;
        bool prefix = false;
        Auth auth = Auth::None;
        RouteOptions options;
        Handler handler;
        AsyncHandler asyncHandler;
    };
    struct Pending;

    void installCoreRoutes();
    void handle(std::shared_ptr<Pending> pending);
    void dispatch(std::shared_ptr<Pending> pending);
    const Route* findRoute(const QString& method, const QString& path, bool* pathKnown) const;
    std::optional<Reply> authenticate(Request& req, Auth auth) const;
    void respond(const std::shared_ptr<Pending>& pending, const Reply& reply);
    void respondInPieces(QPointer<QTcpSocket> socket, const Reply& reply);
    static QCoro::Task<void> runAsync(DevServer* self, std::shared_ptr<Pending> pending, AsyncHandler handler);
    std::optional<Fault> takeFault(const QString& path);
    bool acceptUpgrade(const std::shared_ptr<Pending>& pending);
    void appendLog(const LoggedRequest& entry);
    void onWebSocket();

    DevServerOptions options_;
    std::unique_ptr<HttpCore> http_;
    std::unique_ptr<Db> db_;
    std::unique_ptr<Tokens> tokens_;
    std::unique_ptr<Users> users_;
    std::vector<Route> routes_;
    std::map<QString, Fault> faults_;
    qint64 clockOffset_ = 0;
    QList<LoggedRequest> log_;
    ObjectServing objectServing_;
    std::map<QString, std::function<void(QWebSocket*)>> wsHandlers_;
    std::unique_ptr<Json> versionDoc_;
    std::unique_ptr<Json> seed_;
    bool fresh_ = false;
    quint16 port_ = 0;
    QString error_;
};

} // namespace qz::dev

// Registers `void fn(qz::dev::DevServer&)` to run in every DevServer's constructor. Write it at
// namespace scope in the module's .cpp, after the function.
#define QZ_DEV_MODULE(fn) \
    static const bool qz_dev_module_registered_##fn = ::qz::dev::DevServer::registerModule(#fn, &fn);
