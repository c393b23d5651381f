// Notifications through org.freedesktop.Notifications. Every D-Bus call is made asynchronously on
// the UI thread, and all state below is touched only there; the worker only makes the picture.

#include "native/notify/notify.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLocale>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>
#include <algorithm>
#include <deque>
#include <optional>
#include <map>
#include <set>

#include "runner/media_module.h"
#include "runner/shell.h"
#include "runner/ui_queue.h"

namespace qz {

class ToastListener;

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
constexpr std::size_t kLaunchMemory = 1000;

struct Request {
    QString title, body, launch, image;
    std::uint64_t seq = 0;
};

// One remembered notification: the server's id once it answered, and a newer request for the same
// tag that waits until then (so it can replace the right one).
struct Shown {
    quint32 id = 0;
    std::uint64_t serial = 0;
    std::uint64_t lastSeq = 0;
    bool inFlight = false;
    std::optional<Request> next;
};

struct ToastState {
    std::map<QString, Shown> byTag;
    // What a click on a notification hands to the app, by the server's id; outlives the tag map
    // (which is emptied past its limit) so older notifications stay clickable.
    std::map<quint32, QString> launchById;
    std::deque<quint32> launchOrder;
    // Notifications cleared while their Notify call was still out, with the id closed for them
    // then (0 when none was known yet). A replacement answers with that same id, which must not
    // be closed twice; any other id is closed once the reply names it.
    std::map<std::uint64_t, quint32> closeOnReply;
    std::function<void(const QString&)> onActivated;
    bool wantsClicks = false;
    ToastListener* listener = nullptr;
    std::uint64_t nextSerial = 1;
    std::uint64_t nextSeq = 1;
};
ToastState& toasts() {
    static ToastState s;
    return s;
}

QDBusMessage call(const QString& method) { return QDBusMessage::createMethodCall(kService, kPath, kInterface, method); }

void rememberLaunch(quint32 id, const QString& launch) {
    ToastState& s = toasts();
    if (!s.launchById.count(id)) s.launchOrder.push_back(id);
    s.launchById[id] = launch;
    while (s.launchOrder.size() > kLaunchMemory) {
        s.launchById.erase(s.launchOrder.front());
        s.launchOrder.pop_front();
    }
}

void closeId(quint32 id) {
    if (id == 0) return;
    QDBusConnection::sessionBus().asyncCall(call(QStringLiteral("CloseNotification")) << id);
}

void send(const QString& tag, Request request);
void listenForClicks();

// Past the limit the settled entries go; their ids stay with their launch texts, which is all a
// click or a later "clear" of their chat needs. Entries in flight stay until they settle, and the
// limit is looked at again then: otherwise a burst of new chats, all in flight at once, would stay
// remembered past the limit for good.
void forgetSettledPastLimit() {
    ToastState& s = toasts();
    if (int(s.byTag.size()) > kRememberedToastLimit)
        std::erase_if(s.byTag, [](const auto& entry) { return !entry.second.inFlight; });
}

void answered(const QString& tag, std::uint64_t serial, quint32 id, const QString& launch) {
    ToastState& s = toasts();
    if (const auto closing = s.closeOnReply.find(serial); closing != s.closeOnReply.end()) {
        const quint32 closedAlready = closing->second;
        s.closeOnReply.erase(closing);
        // Cleared: its launch text is not remembered, or a click or the next clear would find it.
        if (id != closedAlready) closeId(id);
        return;
    }
    // Entries in flight are never let go past the limit, so a reply without its entry belongs to
    // notifications forgotten by a shutdown.
    auto it = s.byTag.find(tag);
    if (it == s.byTag.end() || it->second.serial != serial) return;
    if (id != 0) rememberLaunch(id, launch);
    Shown& shown = it->second;
    shown.inFlight = false;
    if (id != 0) shown.id = id;
    if (shown.next) {
        Request next = std::move(*shown.next);
        shown.next.reset();
        send(tag, std::move(next));
    }
    forgetSettledPastLimit();
}

void send(const QString& tag, Request request) {
    listenForClicks();
    ToastState& s = toasts();
    Shown& shown = s.byTag[tag];
    shown.inFlight = true;
    const std::uint64_t serial = shown.serial;

    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("mivora"));
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    // The message sound is played by the host itself.
    hints.insert(QStringLiteral("suppress-sound"), true);
    if (!request.image.isEmpty()) hints.insert(QStringLiteral("image-path"), QUrl::fromLocalFile(request.image).toString());
    const QStringList actions{QStringLiteral("default"), ShellText(QStringLiteral("open"), QLocale::system().name())};

    QDBusMessage m = call(QStringLiteral("Notify"));
    m << QString::fromLatin1(kToastAppName) << shown.id << QString() << PlainNotifyText(request.title)
      << MarkupEscape(request.body) << actions << hints << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(m));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                     [tag, serial, launch = request.launch](QDBusPendingCallWatcher* w) {
                         w->deleteLater();
                         const QDBusPendingReply<quint32> reply = *w;
                         const quint32 id = reply.isError() ? 0 : reply.value();
                         answered(tag, serial, id, launch);
                     });
}

// On the UI thread once the picture is made.
void show(const QString& tag, Request request) {
    ToastState& s = toasts();
    auto it = s.byTag.find(tag);
    if (it == s.byTag.end()) {
        forgetSettledPastLimit();
        it = s.byTag.emplace(tag, Shown{}).first;
        it->second.serial = s.nextSerial++;
    }
    Shown& shown = it->second;
    // Pictures are made on separate workers: an older request that finishes later is stale.
    if (request.seq < shown.lastSeq) return;
    shown.lastSeq = request.seq;
    if (shown.inFlight) {
        shown.next = std::move(request);
        return;
    }
    send(tag, std::move(request));
}

} // namespace

// Receives the service's signals on the UI thread.
class ToastListener : public QObject {
    Q_OBJECT
public Q_SLOTS:
    void actionInvoked(quint32 id, const QString& key) {
        Q_UNUSED(key); // "default" or the open action: both open the chat
        ToastState& s = toasts();
        const auto it = s.launchById.find(id);
        if (it == s.launchById.end()) return; // not one of ours
        const QString launch = it->second;
        if (s.onActivated) s.onActivated(launch);
    }
    void closed(quint32 id, quint32 reason) {
        Q_UNUSED(reason);
        ToastState& s = toasts();
        for (auto it = s.byTag.begin(); it != s.byTag.end(); ++it)
            if (it->second.id == id && !it->second.inFlight && !it->second.next) {
                s.byTag.erase(it);
                break;
            }
    }
};

namespace {

// Clicks can only be on notifications this run has shown, so the bus is asked for them with the
// first one rather than at start, where the match rules' round trips held up the first frame.
void listenForClicks() {
    ToastState& s = toasts();
    if (!s.wantsClicks || s.listener) return;
    s.listener = new ToastListener;
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), s.listener, SLOT(actionInvoked(quint32, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), s.listener, SLOT(closed(quint32, quint32)));
}

} // namespace

void Notify(const QString& title, const QString& body, const QString& icon, const QString& thread,
            const QString& sound, const QString& faceName) {
    if (sound != u"none") PlayMessageSound(sound);
    Request request;
    request.title = title.isEmpty() ? QString::fromLatin1(kToastAppName) : title;
    request.body = body;
    request.launch = thread;
    request.seq = toasts().nextSeq++;
    // Without a thread each notification stands alone: a tag nothing else can have.
    const QString tag = thread.isEmpty() ? ToastTag(QUuid::createUuid().toString()) : ToastTag(thread);
    if (icon.isEmpty() && faceName.isEmpty()) {
        show(tag, std::move(request));
        return;
    }
    QThread* worker = QThread::create([tag, request, icon, faceName]() mutable {
        request.image = AvatarFile(icon, faceName);
        PostToUi([tag, request = std::move(request)]() mutable { show(tag, std::move(request)); });
    });
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    worker->start();
}

void ClearAlerts(const QString& thread) {
    ToastState& s = toasts();
    if (!thread.isEmpty()) {
        std::set<quint32> ids;
        if (const auto it = s.byTag.find(ToastTag(thread)); it != s.byTag.end()) {
            if (it->second.inFlight) s.closeOnReply[it->second.serial] = it->second.id;
            if (it->second.id != 0) ids.insert(it->second.id);
            s.byTag.erase(it);
        }
        // The chat's notifications whose entries were let go past the limit: known by their launch text.
        for (const auto& [id, launch] : s.launchById)
            if (launch == thread) ids.insert(id);
        for (quint32 id : ids) {
            closeId(id);
            s.launchById.erase(id);
        }
        if (!ids.empty())
            std::erase_if(s.launchOrder, [&ids](quint32 id) { return ids.count(id) != 0; });
        return;
    }
    // Notifications forgotten past the limit are still ours to close; each id once.
    std::set<quint32> ids(s.launchOrder.begin(), s.launchOrder.end());
    for (auto& [tag, shown] : s.byTag) {
        if (shown.inFlight) s.closeOnReply[shown.serial] = shown.id;
        if (shown.id != 0) ids.insert(shown.id);
    }
    for (quint32 id : ids) closeId(id);
    s.byTag.clear();
    s.launchById.clear();
    s.launchOrder.clear();
}

namespace {

// One question to the bus itself, answered through `done` (an error or time-out as a failed reply).
void askBus(const QString& method, const QVariantList& args, std::function<void(const QDBusMessage&)> done) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    QDBusMessage m = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                                    QStringLiteral("org.freedesktop.DBus"), method);
    m.setArguments(args);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(m, kBusQuestionTimeoutMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        done(w->reply());
    });
}

} // namespace

void NotifyState(std::function<void(const QString&)> done) {
    const QString granted = QStringLiteral("granted");
    if (!QDBusConnection::sessionBus().isConnected()) return done(granted);
    askBus(QStringLiteral("NameHasOwner"), {kService}, [done, granted](const QDBusMessage& owner) {
        if (owner.type() != QDBusMessage::ReplyMessage || owner.arguments().value(0).toBool()) return done(granted);
        askBus(QStringLiteral("ListActivatableNames"), {}, [done, granted](const QDBusMessage& names) {
            if (names.type() != QDBusMessage::ReplyMessage) return done(granted);
            done(names.arguments().value(0).toStringList().contains(kService) ? granted : QStringLiteral("denied"));
        });
    });
}

void RegisterToastIdentity(std::function<void(const QString&)> onActivated) {
    ToastState& s = toasts();
    s.onActivated = std::move(onActivated);
    s.wantsClicks = true;
}

void ShutdownToasts() {
    ToastState& s = toasts();
    if (s.listener) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), s.listener, SLOT(actionInvoked(quint32, QString)));
        bus.disconnect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), s.listener, SLOT(closed(quint32, quint32)));
        delete s.listener;
    }
    // Serials go on counting: a reply still on its way must not match a later notification.
    const std::uint64_t nextSerial = s.nextSerial;
    s = ToastState{};
    s.nextSerial = nextSerial;
}

int RememberedToastCount() { return int(toasts().byTag.size()); }

void ResetToastsForTest() { ShutdownToasts(); }

} // namespace qz

#include "notify.moc"
