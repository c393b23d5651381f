/*
 * Supplies the file tests with isolated user folders, small files, drag events and a working pair
 * of channel ends. ScopedXdgHome redirects the cache and data locations through the environment,
 * so it must exist before the code under test asks for them. ChannelRig joins the host's
 * registered methods to the app's ends, and ErrorOf turns a call's outcome into one comparable
 * string. SendDrag delivers an event straight to a window and reports what the handlers made of
 * it.
 */
#include "files_fixtures.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QUrl>
#include <QWindow>
#include <sys/stat.h>

#include "qz_test.h"
#include "runner/channels.h"
#include "runner/ui_queue.h"

namespace qz::test {

// The old values are read in the initializer list, before the body overwrites the variables.
ScopedXdgHome::ScopedXdgHome() : oldCache_(qgetenv("XDG_CACHE_HOME")), oldData_(qgetenv("XDG_DATA_HOME")) {
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache_.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(data_.path()));
}

ScopedXdgHome::~ScopedXdgHome() {
    // A variable that was set but empty comes back unset, because both cases read as an empty
    // value here.
    const auto restore = [](const char* name, const QByteArray& value) {
        if (value.isEmpty()) qunsetenv(name);
        else qputenv(name, value);
    };
    restore("XDG_CACHE_HOME", oldCache_);
    restore("XDG_DATA_HOME", oldData_);
}

int ModeOf(const QString& path) {
    struct stat st {};
    // lstat reports a link itself rather than its target. The -1 for a failure cannot be mistaken
    // for a mode, since masked modes are never negative.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return -1;
    return int(st.st_mode & 07777);
}

QString WriteFile(const QString& path, const QByteArray& bytes, qint64 mtimeMs) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) return {};
    // Buffered bytes must reach the file first; written at close, they would move the modification
    // time on again.
    file.flush();
    if (mtimeMs >= 0) file.setFileTime(QDateTime::fromMSecsSinceEpoch(mtimeMs), QFileDevice::FileModificationTime);
    return path;
}

QByteArray ReadAll(const QString& path) {
    QFile file(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

QString FileNameOfPath(const QString& path) { return QFileInfo(path).fileName(); }

QByteArray PngOf(QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(QColor(10, 200, 30));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

std::unique_ptr<QMimeData> UrlData(const QStringList& paths) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
    data->setUrls(urls);
    return data;
}

QString ErrorOf(MethodChannel& channel, const QString& method, const Value& args) {
    try {
        QZ_AWAIT(channel.invokeMethod(method, args));
        return {};
    } catch (const PlatformException& e) {
        return e.code + QStringLiteral(": ") + e.message;
    } catch (const MissingPluginException&) {
        return QStringLiteral("not implemented");
    }
}

DragAnswer SendDrag(QWindow* window, QEvent::Type type, const QMimeData* data) {
    const QPoint pos(20, 20);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    const auto send = [window](QDropEvent& e) {
        // Starting from ignored means an accepted answer can only come from a handler of the
        // window.
        e.ignore();
        QCoreApplication::sendEvent(window, &e);
        return DragAnswer{e.isAccepted(), e.dropAction()};
    };
    switch (type) {
    case QEvent::DragEnter: {
        QDragEnterEvent e(pos, offered, data, Qt::LeftButton, Qt::NoModifier);
        return send(e);
    }
    case QEvent::DragMove: {
        QDragMoveEvent e(pos, offered, data, Qt::LeftButton, Qt::NoModifier);
        return send(e);
    }
    case QEvent::Drop: {
        QDropEvent e(QPointF(pos), offered, data, Qt::LeftButton, Qt::NoModifier);
        return send(e);
    }
    // A leave event carries no data or actions and is not a QDropEvent, so it cannot go through
    // send.
    default: {
        QDragLeaveEvent e;
        QCoreApplication::sendEvent(window, &e);
        return {e.isAccepted(), Qt::IgnoreAction};
    }
    }
}

ChannelRig::ChannelRig() {
    SetUiWindow(&waker);
    window = std::make_unique<QMainWindow>();
    window->setCentralWidget(new QWidget);
    window->resize(300, 200);
    window->show();
    RegisterChannels(pair.host(), window.get(), window->centralWidget());
    QObject::connect(&inbox, &EventChannel::event, &waker, [this](const Value& v) { events << v; });
}

// The body runs before the members are destroyed, so the channels are unregistered while the
// window and the messenger pair still exist.
ChannelRig::~ChannelRig() {
    UnregisterChannels();
    SetUiWindow(nullptr);
}

bool ChannelRig::listen() {
    QZ_AWAIT(inbox.listen());
    return inbox.listening();
}

} // namespace qz::test
