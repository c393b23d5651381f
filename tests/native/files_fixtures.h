#pragma once
// Helpers of the file tests: private user folders, small files, synthetic drags sent to a window
// the way the platform sends them, and a fake app on the real channels.

#include <QByteArray>
#include <QEvent>
#include <QList>
#include <QMainWindow>
#include <QMimeData>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "messenger.h"
#include "method_channel.h"
#include "value.h"

class QWindow;

namespace qz::test {

// Points the cache and data locations at fresh folders for its lifetime.
class ScopedXdgHome {
public:
    ScopedXdgHome();
    ~ScopedXdgHome();
    QString path() const { return cache_.path(); } // the cache location
    QString dataPath() const { return data_.path(); }

private:
    QTemporaryDir cache_, data_;
    QByteArray oldCache_, oldData_;
};
using ScopedCacheHome = ScopedXdgHome;

int ModeOf(const QString& path);
// Writes the file (folders made as needed), dated `mtimeMs` when not negative; the path.
QString WriteFile(const QString& path, const QByteArray& bytes, qint64 mtimeMs = -1);
QByteArray ReadAll(const QString& path);
QString FileNameOfPath(const QString& path);
QByteArray PngOf(QSize size);
std::unique_ptr<QMimeData> UrlData(const QStringList& paths);

// The answer of an invocation as "code: message", "not implemented", or "" for success.
QString ErrorOf(MethodChannel& channel, const QString& method, const Value& args);

struct DragAnswer {
    bool accepted = false;
    Qt::DropAction action = Qt::IgnoreAction;
};
// One drag event (DragEnter, DragMove, DragLeave or Drop) sent to the window, offering copy, move
// and link, as a drag from another program arrives.
DragAnswer SendDrag(QWindow* window, QEvent::Type type, const QMimeData* data);

// A shown main window with the host's channels registered on it, and the app's ends of the
// channels; the app's inbox events are collected in `events`.
struct ChannelRig {
    QObject waker;
    MessengerPair pair;
    std::unique_ptr<QMainWindow> window;
    MethodChannel media{pair.app(), QStringLiteral("mivora/media")};
    MethodChannel pull{pair.app(), QStringLiteral("mivora/inbox/pull")};
    EventChannel inbox{pair.app(), QStringLiteral("mivora/inbox")};
    QList<Value> events;

    ChannelRig();
    ~ChannelRig();
    bool listen();
};

} // namespace qz::test
