// The file methods of "mivora/media", "paste" on "mivora/inbox/pull", and the drop target whose
// hover and files events go out on "mivora/inbox".

#include <QMimeData>
#include <QWidget>
#include <atomic>
#include <system_error>
#include <thread>

#include "clock.h"
#include "native/files/files.h"
#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"

namespace qz {
namespace {

void HandleOpenWith(const MethodCall& call, const MethodResult& result) {
    MethodResult r = result;
    OpenWith(ArgString(call.arguments, "path"), [r](const QString& text) {
        if (text.isEmpty()) r.success();
        else r.error(QStringLiteral("open"), text);
    });
}

void AnswerSave(const MethodResult& result, const QString& text) {
    if (text.isEmpty()) result.success();
    else if (text == u"cancelled") result.error(QStringLiteral("cancelled"), QStringLiteral("cancelled"));
    else result.error(QStringLiteral("save"), text);
}

// {"bytes"} in hand, or {"path"} of a file the app holds (a large video never crosses as bytes).
void HandleSaveMedia(const MethodCall& call, const MethodResult& result) {
    const Value& a = call.arguments;
    const QString kind = ArgString(a, "kind", QStringLiteral("image"));
    const QByteArray bytes = ArgBytes(a, "bytes");
    const QString path = ArgString(a, "path");
    if (bytes.isEmpty() && !path.isEmpty()) {
        MethodResult r = result;
        SaveMediaFile(ChannelMainWindow(), path, kind, ArgString(a, "name"), [r](const QString& text) { AnswerSave(r, text); });
        return;
    }
    AnswerSave(result, SaveMedia(ChannelMainWindow(), bytes, kind, ArgString(a, "name")));
}

void HandleCopyFile(const MethodCall& call, const MethodResult& result) {
    if (CopyToClipboard(ChannelMainWindow(), ArgString(call.arguments, "path"), ArgString(call.arguments, "kind")))
        result.success();
    else
        result.error(QStringLiteral("missing"), QStringLiteral("复制失败"));
}

void HandleReadQr(const MethodCall&, const MethodResult& result) { result.success(Value(Value::List{})); }

void HandlePaste(const MethodCall&, const MethodResult& result) {
    MethodResult r = result;
    PasteFiles([r](const Value::List& files) { r.success(Value(files)); });
}

// Old inbox files go once a run, away from the UI thread; this run's drops are never that old.
void CleanInboxOnce() {
    static std::atomic<bool> started{false};
    if (started.exchange(true)) return;
    const qint64 now = Clock::now();
    const QString dir = InboxDir();
    try {
        std::thread([dir, now] { CleanInboxAt(dir, now); }).detach();
    } catch (const std::system_error&) {
        started = false; // try again at the next registration
    }
}

void StartDropTarget() {
    CleanInboxOnce();
    if (QWidget* view = ChannelViewWindow())
        RegisterDropTarget(
            view, [](bool hover) { PushInboxEvent(Value::map({{"hover", hover}})); },
            [](const Value::List& files) { PushInboxEvent(Value::map({{"files", Value(files)}})); });
}

void StopDropTarget() {
    if (QWidget* view = ChannelViewWindow()) RevokeDropTarget(view);
}

[[maybe_unused]] const bool filesMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"openWith", &HandleOpenWith},
    {"saveMedia", &HandleSaveMedia},
    {"copyFile", &HandleCopyFile},
    {"readQr", &HandleReadQr},
});

[[maybe_unused]] const bool filesPullRegistered = AddHostMethods(kPullChannel, {{"paste", &HandlePaste}});

[[maybe_unused]] const bool filesHooksRegistered = AddChannelHooks("files", &StartDropTarget, &StopDropTarget);

} // namespace
} // namespace qz
