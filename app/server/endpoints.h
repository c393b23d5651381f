#pragma once
// Every address of the product's servers comes from here: one API origin and two host names.
//
// Built-in values (documented for the loopback backend that ./dev run starts):
//   API origin   CMake option MIVORA_API_ORIGIN (default http://127.0.0.1:8790); the environment
//                variable MIVORA_API_ORIGIN overrides it for one run (an empty value means "no origin").
//   defaultHost  "127.0.0.1" (environment MIVORA_DEFAULT_HOST overrides): the bare host used when the
//                origin is empty, the LiveKit host, and the host whose media URLs are rewritten.
//   defaultSite  host[:port] of the CMake option MIVORA_SITE_ORIGIN (environment MIVORA_SITE_ORIGIN
//                overrides); web-site pages use that origin's scheme (https when it names none).
//   media origin environment MIVORA_MEDIA_ORIGIN, else the API origin, else http://defaultHost:10005:
//                the object store serves uploaded media under "/openim/" on it.
//   room server  CMake option MIVORA_LIVEKIT_ORIGIN (environment of the same name overrides), else
//                ws://defaultHost:7880: where calls join their media room when the call service
//                names no reachable one.

#include <QString>
#include <QUrl>
#include <optional>

namespace qz {

struct EndpointConfig {
    QString apiOrigin;    // as configured, untrimmed; may be empty
    QString host;         // defaultHost
    QString site;         // defaultSite (host[:port])
    QString siteScheme = QStringLiteral("https");
    QString mediaOrigin;  // the object store's public origin
    QString livekit;      // the room server's URL; "" for ws://host:7880
};

class Endpoints {
public:
    Endpoints() = delete;

    static QString apiRoot();
    static bool viaApi() { return !apiRoot().isEmpty(); }
    static QString host();
    static QString site();

    static QUrl im(const QString& path);
    static QUrl chat(const QString& path);
    static QUrl call(const QString& path);
    static QUrl moments(const QString& path);
    static QString webSocket();
    static QString livekit();
    static QString versionUri();
    static QString page(const QString& path);
    static QString objectOrigin();
    static QString objectUrl(const QString& key);
    static QString media(const QString& url);
    // The one gate for every URL the app fetches, plays, saves or hands to the host's media tools:
    // the URL after `media`, when it is http(s) on one of the product's own hosts (the API origin,
    // defaultHost, the media origin, the web site); none for anything else, so a URL from a message
    // can never make the app reach another host or read a local file.
    static std::optional<QUrl> productUrl(const QString& url);
    // Where a redirect from `from` to `location` may lead: a product URL (above), never from https
    // down to http, where anyone on the way could read or change what follows.
    static std::optional<QUrl> redirectUrl(const QUrl& from, const QString& location);

    // The configuration in force: the built-in one (with its environment overrides), read once.
    static const EndpointConfig& config();
    // Tests set another configuration; nullopt returns to the built-in one.
    static void setConfigForTesting(std::optional<EndpointConfig> config);
    static EndpointConfig builtInConfig();
};

} // namespace qz
