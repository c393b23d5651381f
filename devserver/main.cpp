// mivora-devserver: the loopback backend as a program. Prints its origin as the first line of
// standard output, then serves until it is killed.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <cstdio>

#include "dev_server.h"
#include "im_gateway.h"

// Works in a fixed order: parse the options, build the server, apply the test settings, start it,
// print the origin, then run the event loop. Returns 2 for a bad port or delay value and 1 when
// the folder, the server object or the start fails, each with a line on standard error.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Must come before the data folder is looked up, because Qt builds the AppDataLocation path
    // from the application name.
    QCoreApplication::setApplicationName(QStringLiteral("mivora-devserver"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback backend for Mivora desktop"));
    parser.addHelpOption();
    QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("Port on 127.0.0.1 (0: a free port)."),
                               QStringLiteral("N"), QStringLiteral("8790"));
    QCommandLineOption dataOpt(QStringLiteral("data"), QStringLiteral("Folder of the database."), QStringLiteral("DIR"));
    QCommandLineOption demoOpt(QStringLiteral("demo"),
                               QStringLiteral("A demo seed (a group and messages) for a new database, for local runs."),
                               QStringLiteral("FILE"));
    // For runs of the whole app against a slow server: the gateway answers sends only after this.
    QCommandLineOption ackDelayOpt(QStringLiteral("ack-delay"),
                                   QStringLiteral("Hold every send's acknowledgement back for MS milliseconds (tests)."),
                                   QStringLiteral("MS"), QStringLiteral("0"));
    parser.addOption(portOpt);
    parser.addOption(dataOpt);
    parser.addOption(demoOpt);
    // For measuring what a running app asks: one line on standard error for each request.
    QCommandLineOption logRequestsOpt(QStringLiteral("log-requests"),
                                      QStringLiteral("Write one line \"request METHOD PATH\" to standard error for each request."));
    // For runs of the whole app that must see what comes without a pull: every request to a path
    // starting with PREFIX is answered with a server error.
    QCommandLineOption failRouteOpt(QStringLiteral("fail-route"),
                                    QStringLiteral("Answer every request whose path starts with PREFIX with a server error (tests)."),
                                    QStringLiteral("PREFIX"));
    parser.addOption(ackDelayOpt);
    parser.addOption(logRequestsOpt);
    parser.addOption(failRouteOpt);
    // All options must be added by now. For an unknown option or --help, process() prints its text
    // and ends the program itself.
    parser.process(app);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    // The range is checked before the cast to quint16 below: 65536 would wrap to 0, which asks for
    // a free port. Text such as "abc" or "-1" leaves ok false.
    if (!ok || port > 65535) {
        std::fprintf(stderr, "mivora-devserver: bad port %s\n", qPrintable(parser.value(portOpt)));
        return 2;
    }
    QString dataDir = parser.value(dataOpt);
    // Without --data the per-user data folder is used, and a folder under the system's temporary
    // directory when Qt knows no such location.
    if (dataDir.isEmpty()) {
        dataDir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        if (dataDir.isEmpty()) dataDir = QDir::temp().filePath(QStringLiteral("mivora-devserver"));
    }
    // Creates missing parent folders too, and succeeds when the folder is already there.
    if (!QDir().mkpath(dataDir)) {
        std::fprintf(stderr, "mivora-devserver: cannot create %s\n", qPrintable(dataDir));
        return 1;
    }

    qz::dev::DevServerOptions options;
    options.port = quint16(port);
    options.databasePath = QDir(dataDir).filePath(QStringLiteral("devserver.sqlite"));
    options.logLimit = 2000;
    options.demoSeedPath = parser.value(demoOpt);
    std::unique_ptr<qz::dev::DevServer> server;
    // The constructor reports failure by exception; caught here, it becomes one line of text and
    // an exit code.
    try {
        server = std::make_unique<qz::dev::DevServer>(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mivora-devserver: %s\n", e.what());
        return 1;
    }
    const qint64 ackDelay = parser.value(ackDelayOpt).toLongLong(&ok);
    if (!ok || ackDelay < 0) {
        std::fprintf(stderr, "mivora-devserver: bad acknowledgement delay %s\n", qPrintable(parser.value(ackDelayOpt)));
        return 2;
    }
    // The delay and the failing routes are set before start(), so they already hold for the first
    // request.
    qz::dev::ImGatewayHub::of(*server).delayAcks(ackDelay);
    // values() returns every occurrence, so --fail-route can be given several times, one prefix
    // each.
    for (const QString& prefix : parser.values(failRouteOpt)) server->setFault(prefix, qz::dev::Fault::error(qz::dev::Err::Server));
    if (!server->start()) {
        std::fprintf(stderr, "mivora-devserver: %s\n", qPrintable(server->errorString()));
        return 1;
    }
    QObject::connect(server.get(), &qz::dev::DevServer::tokenRefused, [](int code, const QString& where) {
        std::fprintf(stderr, "mivora-devserver: token refused: %d %s at %s\n", code,
                     qPrintable(qz::dev::errorName(code)), qPrintable(where));
    });
    // Connected only on request, so a normal run writes no line per request.
    if (parser.isSet(logRequestsOpt))
        QObject::connect(server.get(), &qz::dev::DevServer::requestLogged, [](const qz::dev::LoggedRequest& r) {
            std::fprintf(stderr, "mivora-devserver: request %s %s\n", qPrintable(r.method), qPrintable(r.path));
        });
    // Printed only after start() has succeeded, so whoever reads this line can connect at once;
    // with --port 0 it is also how they learn the port.
    std::printf("%s\n", qPrintable(server->origin()));
    // Standard output is usually block-buffered when it goes to a pipe, and the event loop below
    // does not return soon, so without the flush a waiting parent process might not see the
    // origin.
    std::fflush(stdout);
    // Goes to standard error like the other diagnostics, which leaves the origin as the only line
    // printed to standard output here.
    std::fprintf(stderr, "mivora-devserver: data in %s; modules: %s\n", qPrintable(options.databasePath),
                 qPrintable(qz::dev::DevServer::moduleNames().join(QStringLiteral(", "))));
    // When the loop ends, the server is destroyed before app, since it was declared later; its Qt
    // objects still have an application while they shut down.
    return app.exec();
}
