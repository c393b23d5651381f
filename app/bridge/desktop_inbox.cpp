/*
 * Turns the host's loosely typed inbox events into file records and callbacks, and tracks which
 * object owns the listener. deliver reports a hover flag before any files, and an event that is
 * not a map reaches neither callback. The owner is held weakly, so a destroyed view reads as none.
 */
#include "desktop_inbox.h"

#include <QFileInfo>
#include <QObject>
#include <QPointer>

namespace qz {

namespace {
QPointer<QObject> g_owner;
}

QObject* desktopInboxOwner() { return g_owner; }
void setDesktopInboxOwner(QObject* owner) { g_owner = owner; }

void stopDesktopInbox(const QObject* owner) {
    // A view that closes late must not silence the one that took over, so a former owner changes
    // nothing.
    if (!owner || g_owner.data() != owner) return;
    stopDesktopInbox();
    g_owner = nullptr;
}

namespace inbox_detail {

QList<PickedFile> filesOf(const Value& value) {
    QList<PickedFile> out;
    if (!value.isList()) return out;
    for (const Value& item : value.toList()) {
        if (!item.isMap()) continue;
        const QString path = item["path"].toString();
        const QString name = item["name"].toString();
        if (path.isEmpty() && name.isEmpty()) continue;
        const Value s = item["size"];
        qint64 size = 0;
        // Text sizes count too: " 42 " gives 42, while "4.2" fails to parse and leaves 0 for the
        // disk lookup below.
        if (s.isInt()) size = s.toInt();
        else {
            bool ok = false;
            const qint64 parsed = s.toString().trimmed().toLongLong(&ok);
            if (ok) size = parsed;
        }
        if (size < 1 && !path.isEmpty()) {
            const QFileInfo info(path);
            if (info.isFile()) size = info.size();
        }
        PickedFile file;
        file.name = name.isEmpty() ? QStringLiteral("file") : name;
        file.type = item["type"].toString();
        file.path = path;
        file.size = size;
        out.append(file);
    }
    return out;
}

void deliver(const Value& event, const InboxFiles& onFiles, const InboxHover& onHover) {
    if (!event.isMap()) return;
    const Value hover = event["hover"];
    if (hover.isBool() && onHover) onHover(hover.toBool());
    const QList<PickedFile> files = filesOf(event["files"]);
    if (!files.isEmpty() && onFiles) onFiles(files);
}

} // namespace inbox_detail

} // namespace qz
