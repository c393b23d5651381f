#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#include "command_line.h"
#include "shell.h"

namespace qz {
namespace {

constexpr int kForwardTimeoutMs = 3000;

QString& nameOverride() {
    static QString name;
    return name;
}

QPointer<QLocalServer>& server() {
    static QPointer<QLocalServer> s;
    return s;
}

// Reads one record from a second instance, then closes. Anything malformed, oversized or slow is
// dropped without effect.
void serveConnection(QLocalSocket* socket) {
    auto* deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] { socket->abort(); });
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::errorOccurred, socket, [socket] { socket->deleteLater(); });
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket] {
        if (socket->bytesAvailable() < 8) return;
        const QByteArray head = socket->peek(8);
        const quint32 size = qFromBigEndian<quint32>(head.constData() + 4);
        if (!head.startsWith("MIVO") || size < 2 || size % 2 || size > kMaxForwardBytes) {
            socket->abort();
            return;
        }
        if (socket->bytesAvailable() < qint64(8 + size)) return;
        socket->read(8);
        const QByteArray payload = socket->read(size);
        socket->disconnectFromServer();
        QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(payload.constData()), size / 2);
        const qsizetype nul = text.indexOf(QChar(0));
        if (nul >= 0) text.truncate(nul);
        HandleSecondInstance(text);
    });
    deadline->start(kForwardTimeoutMs);
    if (socket->bytesAvailable()) Q_EMIT socket->readyRead();
}

bool forward(const QString& name) { return ForwardCommandLine(name, ProcessCommandLine()); }


bool listenOn(const QString& name) {
    auto* s = new QLocalServer;
    // Only this user may connect; the runtime folder is private to the user as well.
    s->setSocketOptions(QLocalServer::UserAccessOption);
    if (!s->listen(name)) {
        delete s;
        return false;
    }
    QObject::connect(s, &QLocalServer::newConnection, s, [s] {
        while (QLocalSocket* c = s->nextPendingConnection()) serveConnection(c);
    });
    server() = s;
    return true;
}

} // namespace

QString InstanceServerName() {
    if (!nameOverride().isEmpty()) return nameOverride();
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) dir = QDir::tempPath();
    return dir + u'/' + QLatin1String(kInstanceName);
}

QByteArray EncodeForwardRecord(const QString& commandLine) {
    QString text = commandLine.left(32767);
    text.append(QChar(0));
    QByteArray out("MIVO");
    const quint32 size = quint32(text.size() * 2);
    char be[4];
    qToBigEndian(size, be);
    out.append(be, 4);
    for (QChar c : text) {
        const char16_t u = c.unicode();
        out.append(char(u & 0xFF));
        out.append(char(u >> 8));
    }
    return out;
}

bool ForwardCommandLine(const QString& serverName, const QString& commandLine) {
    QLocalSocket socket;
    socket.connectToServer(serverName);
    if (!socket.waitForConnected(kForwardTimeoutMs)) return false;
    socket.write(EncodeForwardRecord(commandLine));
    // A first instance that hangs costs us at most this long; what it does then is its own affair.
    socket.waitForBytesWritten(kForwardTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState) socket.waitForDisconnected(kForwardTimeoutMs);
    return true;
}

bool EnsureSingleInstance() {
    if (server()) return true;
    const QString name = InstanceServerName();
    // A running instance answers the connection: hand it our command line.
    if (forward(name)) return false;
    if (listenOn(name)) return true;
    // Someone may have started listening in between; otherwise the name is a stale socket left
    // by an instance that died, which is safe to replace.
    if (forward(name)) return false;
    QLocalServer::removeServer(name);
    if (listenOn(name)) return true;
    qWarning("mivora: cannot listen for later instances on %s", qPrintable(name));
    return true; // running without the guard beats not running at all
}

void SetInstanceNameForTest(const QString& fullPath) { nameOverride() = fullPath; }

void StopInstanceServer() { delete server().data(); }

} // namespace qz
