/*
 * Checks media consent before a call and, where it is missing, leads the user to the system's
 * settings. The status is read, the system is asked if it is undecided, and then the microphone is
 * judged before the camera. Each dialog suspends the coroutine, so the parent widget is held in a
 * QPointer that turns null if it is destroyed meanwhile.
 */
#include "call_permission.h"

#include <QPointer>
#include <QWidget>

#include "base/l10n.h"
#include "bridge/call_native.h"
#include "kit/kx_style_dialogs.h"

namespace qz {

namespace {
bool granted(const QString& status) { return status == QLatin1String("granted"); }
bool undetermined(const QString& status) { return status == QLatin1String("undetermined"); }
} // namespace

QCoro::Task<bool> confirmCallMedia(QWidget* context, bool video) {
    QPointer<QWidget> view(context);
    CallNative::MediaStatus status = co_await CallNative::mediaStatus();
    // An undecided camera counts only for a video call. The status is read again after the
    // request, because the decision below rests on the new answer.
    if (undetermined(status.mic) || (video && undetermined(status.cam))) {
        co_await CallNative::requestMedia(video);
        status = co_await CallNative::mediaStatus();
    }
    if (!view) co_return false;
    if (!granted(status.mic)) {
        const QString reason = L(QStringLiteral("通话要用麦克风，对方才能听到你。请在系统设置里允许 Mivora 使用麦克风。"));
        co_await showMicSettings(view, reason);
        co_return false;
    }
    if (!video || granted(status.cam)) co_return true;
    const QList<KxChoice<QString>> rows = {
        {QStringLiteral("settings"), L(QStringLiteral("去设置")), false},
        {QStringLiteral("go"), L(QStringLiteral("继续视频通话")), false},
    };
    const QString title = L(QStringLiteral("相机权限未开启"));
    const QString body =
        L(QStringLiteral("对方会看不到你的画面。可以在「设置 → 隐私和安全性 → 摄像头」里打开「让桌面应用访问你的摄像头」。"));
    const std::optional<QString> chosen = co_await showKxChoices<QString>(view, rows, title, body);
    if (chosen == QStringLiteral("settings")) CallNative::openSettings(QStringLiteral("cam"));
    // An empty optional equals neither key, so only the explicit choice to go on gives true;
    // opening the settings ends this attempt.
    co_return chosen == QStringLiteral("go");
}

QCoro::Task<void> showMicSettings(QWidget* context, QString reason) {
    QPointer<QWidget> view(context);
    if (!view) co_return;
    const QString body = reason + QStringLiteral("\n\n") +
                         L(QStringLiteral("位置：设置 → 隐私和安全性 → 麦克风，打开「让桌面应用访问你的麦克风」。"));
    const QString action = L(QStringLiteral("去设置"));
    const QString title = L(QStringLiteral("需要麦克风权限"));
    const bool go = co_await showKxConfirm(view, body, action, title);
    if (go) CallNative::openSettings(QStringLiteral("mic"));
}

} // namespace qz
