#include "single_instance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <cstring>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/file.h>
#include <unistd.h>

#include "command_line.h"
#include "shell.h"

namespace qz {
namespace {

constexpr int kForwardTimeoutMs = 3000;
// How long a start waits for another one that is settling which of them runs.
constexpr int kLockWaitMs = 10000;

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
        QString text;
        switch (ReadForwardRecord(socket->peek(8 + qint64(kMaxForwardBytes)), &text)) {
        case ForwardRecord::Incomplete:
            return;
        case ForwardRecord::Malformed:
            socket->abort();
            return;
        case ForwardRecord::Complete:
            socket->disconnectFromServer();
            HandleSecondInstance(text);
            return;
        }
    });
    deadline->start(kForwardTimeoutMs);
    if (socket->bytesAvailable()) Q_EMIT socket->readyRead();
}

bool forward(const QString& name) { return ForwardCommandLine(name, ProcessCommandLine()); }

// The kernel's advisory lock on a file beside the socket. It writes nothing to disk (a lock file
// with its content synced cost a start up to a tenth of a second on a busy disk) and the kernel
// lets go of it when the holder dies, so no holder is ever judged stale while it lives.
class StartLock {
public:
    explicit StartLock(const QString& path) {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    }
    ~StartLock() {
        if (fd_ < 0) return;
        if (held_) ::flock(fd_, LOCK_UN);
        ::close(fd_);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

    bool tryLock(int waitMs) {
        if (fd_ < 0) return false;
        const QDeadlineTimer deadline(waitMs);
        while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
            if (errno != EWOULDBLOCK && errno != EINTR) return false;
            if (deadline.hasExpired()) return false;
            QThread::msleep(5);
        }
        held_ = true;
        return true;
    }

private:
    int fd_ = -1;
    bool held_ = false;
};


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

bool ForwardCommandLine(const QString& serverName, const QString& commandLine) {
    // Plain system calls: a later start hands over before it has an application or an event loop,
    // so it ends as soon as the record is in the socket.
    const QByteArray path = QFile::encodeName(serverName);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path)) return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A first instance that hangs costs us at most this long, for the connection (its backlog
    // full) and for each write; what it does then is its own affair.
    timeval limit{};
    limit.tv_sec = kForwardTimeoutMs / 1000;
    limit.tv_usec = (kForwardTimeoutMs % 1000) * 1000;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    int rc;
    do rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return false;
    }
    // The record stays in the socket after we close it: the first instance reads it whole, then
    // sees the end.
    const QByteArray record = EncodeForwardRecord(commandLine);
    for (qsizetype done = 0; done < record.size();) {
        const ssize_t n = ::send(fd, record.constData() + done, size_t(record.size() - done), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += n;
    }
    ::close(fd);
    return true;
}

bool EnsureSingleInstance() {
    if (server()) return true;
    const QString name = InstanceServerName();
    // A running instance answers the connection: hand it our command line.
    if (forward(name)) return false;
    // Finding the socket stale and replacing it is one step under a lock: two starts at once
    // would otherwise each remove the socket the other had just made, and both run.
    StartLock lock(name + QStringLiteral(".lock"));
    // Without the lock (it cannot be made, or its holder hangs) this start goes on as it would alone.
    lock.tryLock(kLockWaitMs);
    // Whoever held the lock before us is listening now.
    if (forward(name)) return false;
    if (listenOn(name)) return true;
    // Nobody answers on the name: a socket left by an instance that died, safe to replace.
    QLocalServer::removeServer(name);
    if (listenOn(name)) return true;
    qWarning("mivora: cannot listen for later instances on %s", qPrintable(name));
    return true; // running without the guard beats not running at all
}

void SetInstanceNameForTest(const QString& fullPath) { nameOverride() = fullPath; }

void StopInstanceServer() { delete server().data(); }

} // namespace qz
