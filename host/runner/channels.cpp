#include "channels.h"

#include <QMutex>
#include <QPointer>
#include <QWidget>
#include <exception>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_line.h"
#include "media_module.h"
#include "shell.h"
#include "ui_queue.h"

namespace qz {
namespace {

// Filled by static initialisers of every host .cpp, read on the UI thread afterwards; the lock
// only matters if a service registers late.
struct Tables {
    QMutex lock;
    std::map<QString, std::map<QString, HostMethod>> methods;
    struct Hooks {
        std::string name;
        ChannelHook onRegister, onUnregister;
        bool ran = false; // onRegister ran for the channels now up
    };
    std::vector<Hooks> hooks;
    QStringList clashes;
};
Tables& tables() {
    static Tables t;
    return t;
}

struct ChannelState {
    std::unique_ptr<MethodChannel> media, call, pull;
    std::unique_ptr<EventChannel> inbox;
    std::shared_ptr<EventSink> inboxSink;
    QPointer<QWidget> mainWindow, view;
    PendingAlertState alert;
    bool registered = false;
    // The newest ringtone told before the media module was in (see dispatch).
    std::optional<MethodCall> ringtoneAhead;
};
ChannelState& state() {
    static ChannelState s;
    return s;
}

void dispatch(const char* channel, const MethodCall& call, const MethodResult& result) {
    const QString name = QString::fromLatin1(channel);
    // Every home page tells the ringtone as it opens. Loading the media module for that would map
    // FFmpeg and Qt Multimedia (two hundred libraries) before the home page's first frame; the
    // choice is kept here and handed over once the module is in (brought in by the first media
    // method, sound or ring), after its own saved choice is read.
    if (name == QLatin1String(kCallChannel) && call.method == QLatin1String("setRingtone") && !MediaServicesReady()) {
        state().ringtoneAhead = call;
        result.success();
        return;
    }
    // Every account's home page stops the ring as it closes (switching or adding an account).
    // Nothing rings while the module was never asked for, so that stop is answered here: loading
    // it would map the same two hundred libraries for nothing and keep them for the rest of the run.
    if (name == QLatin1String(kCallChannel) && call.method == QLatin1String("ringStop") && !MediaModuleAskedFor()) {
        result.success();
        return;
    }
    // A media method brings the media module in first, on a worker (its methods join the tables
    // as it loads), and is answered after; without the module the method is simply not there.
    if (IsMediaModuleMethod(name, call.method) && !MediaServicesReady()) {
        WhenMediaModuleReady([channel, call, result](bool ok) {
            if (ok) dispatch(channel, call, result);
            else result.notImplemented();
        });
        return;
    }
    const HostMethod* method = FindHostMethod(name, call.method);
    if (!method || !*method) {
        result.notImplemented();
        return;
    }
    (*method)(call, result);
}

void HandleTakeAlert(const MethodCall&, const MethodResult& result) {
    PendingAlertState& a = state().alert;
    const QString answer = a.pending ? a.launch : QString();
    a.pending = false;
    result.success(answer);
}

[[maybe_unused]] const bool builtinsRegistered = AddHostMethods(kMediaChannel, {{"takeAlert", &HandleTakeAlert}});

} // namespace

bool AddHostMethods(const char* channel, std::initializer_list<std::pair<const char*, HostMethod>> methods) {
    Tables& t = tables();
    QMutexLocker l(&t.lock);
    auto& table = t.methods[QString::fromLatin1(channel)];
    bool ok = true;
    for (const auto& [name, handler] : methods) {
        const QString key = QString::fromLatin1(name);
        if (table.count(key)) {
            qWarning("mivora: %s on %s is registered twice; the first one stays", name, channel);
            t.clashes << QStringLiteral("%1 %2").arg(QLatin1String(channel), key);
            ok = false;
            continue;
        }
        table.emplace(key, handler);
    }
    return ok;
}

QStringList HostMethodClashes() {
    Tables& t = tables();
    QMutexLocker l(&t.lock);
    return t.clashes;
}

const HostMethod* FindHostMethod(const QString& channel, const QString& method) {
    Tables& t = tables();
    QMutexLocker l(&t.lock);
    auto c = t.methods.find(channel);
    if (c == t.methods.end()) return nullptr;
    auto m = c->second.find(method);
    return m == c->second.end() ? nullptr : &m->second; // map nodes never move
}

bool AddChannelHooks(const char* name, ChannelHook onRegister, ChannelHook onUnregister) {
    Tables& t = tables();
    QMutexLocker l(&t.lock);
    t.hooks.push_back({name ? name : "", std::move(onRegister), std::move(onUnregister)});
    return true;
}

void RunPendingChannelHooks() {
    if (!state().registered) return;
    std::vector<ChannelHook> hooks;
    {
        QMutexLocker l(&tables().lock);
        for (auto& h : tables().hooks) {
            if (h.ran) continue;
            h.ran = true;
            if (h.onRegister) hooks.push_back(h.onRegister);
        }
    }
    for (const auto& hook : hooks) hook();
    if (auto ahead = std::exchange(state().ringtoneAhead, std::nullopt); ahead && MediaServicesReady()) {
        if (const HostMethod* method = FindHostMethod(QString::fromLatin1(kCallChannel), ahead->method); method && *method)
            (*method)(*ahead, MethodResult(MessageReply()));
    }
}

void HandleMedia(const MethodCall& call, const MethodResult& result) { dispatch(kMediaChannel, call, result); }
void HandleCall(const MethodCall& call, const MethodResult& result) { dispatch(kCallChannel, call, result); }
void HandlePull(const MethodCall& call, const MethodResult& result) { dispatch(kPullChannel, call, result); }

void RegisterChannels(MessengerEndpoint* messenger, QWidget* mainWindow, QWidget* view) {
    ChannelState& s = state();
    if (s.registered) UnregisterChannels();
    s.mainWindow = mainWindow;
    s.view = view;

    const auto makeChannel = [messenger](const char* name, MethodChannel::Handler handler) {
        auto channel = std::make_unique<MethodChannel>(messenger, QString::fromLatin1(name));
        channel->setMethodCallHandler(std::move(handler));
        return channel;
    };
    s.media = makeChannel(kMediaChannel, &HandleMedia);
    s.call = makeChannel(kCallChannel, &HandleCall);
    s.pull = makeChannel(kPullChannel, &HandlePull);

    s.inbox = std::make_unique<EventChannel>(messenger, QString::fromLatin1(kInboxChannel));
    StreamHandler stream;
    stream.onListen = [](const Value&, std::shared_ptr<EventSink> sink) {
        state().inboxSink = std::move(sink);
        return std::pair<QString, QString>{};
    };
    stream.onCancel = [](const Value&) { state().inboxSink.reset(); };
    s.inbox->setStreamHandler(std::move(stream));
    s.registered = true;

    // Services start their watchers, drop targets and the like once the channels exist.
    std::vector<ChannelHook> hooks;
    {
        QMutexLocker l(&tables().lock);
        for (auto& h : tables().hooks) {
            h.ran = true;
            if (h.onRegister) hooks.push_back(h.onRegister);
        }
    }
    for (const auto& hook : hooks) hook();

    // A link on our own command line waits for the app to ask with "takeAlert".
    const QString link = LaunchLink();
    if (!link.isEmpty()) {
        s.alert.launch = QStringLiteral("link:") + link;
        s.alert.pending = true;
    }
}

void UnregisterChannels() {
    ChannelState& s = state();
    if (s.registered) {
        // A module still loading on a worker finishes first, so its hooks are whole.
        SettleMediaModule();
        std::vector<ChannelHook> hooks;
        {
            QMutexLocker l(&tables().lock);
            for (auto it = tables().hooks.rbegin(); it != tables().hooks.rend(); ++it) {
                it->ran = false;
                if (it->onUnregister) hooks.push_back(it->onUnregister);
            }
        }
        for (const auto& hook : hooks) hook();
    }
    s.registered = false;
    s.inboxSink.reset();
    s.inbox.reset();
    s.pull.reset();
    s.call.reset();
    s.media.reset();
}

void OpenThread(const QString& launch) {
    ShowMainWindow();
    if (launch.isEmpty()) return;
    ChannelState& s = state();
    s.alert.launch = launch;
    s.alert.pending = true;
    if (s.media) s.media->invokeMethodNoReply(QStringLiteral("openThread"), launch);
}

PendingAlertState& PendingAlert() { return state().alert; }

void PushInboxEvent(const Value& event) {
    if (const auto sink = state().inboxSink) sink->success(event);
}

bool InboxListening() { return bool(state().inboxSink); }

MethodChannel* MediaChannel() { return state().media.get(); }
MethodChannel* CallChannel() { return state().call.get(); }
QWidget* ChannelMainWindow() { return state().mainWindow; }
QWidget* ChannelViewWindow() { return state().view; }

void Background(MethodResult result, std::function<Value()> job) {
    auto work = [result, job = std::move(job)]() mutable {
        Value value;
        QString failure;
        try {
            value = job ? job() : Value();
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
            if (failure.isEmpty()) failure = QStringLiteral("failed");
        } catch (...) {
            failure = QStringLiteral("failed");
        }
        PostToUi([result, value = std::move(value), failure] {
            if (failure.isEmpty())
                result.success(value);
            else
                result.error(QStringLiteral("error"), failure);
        });
    };
    try {
        std::thread(std::move(work)).detach();
    } catch (const std::system_error& e) {
        result.error(QStringLiteral("thread"), QStringLiteral("could not start a worker: %1").arg(QString::fromUtf8(e.what())));
    }
}

void ResetChannelStateForTest() {
    ChannelState& s = state();
    s.mainWindow = nullptr;
    s.view = nullptr;
    s.alert = {};
}

} // namespace qz
