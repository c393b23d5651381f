#pragma once
// The boundary between the host program and the app library: the one exported entry of
// libmivora_app.so and what the host hands it. Bump kAppAbiVersion on any change here.

#include <QStringList>

class QWidget;

namespace qz {

class MessengerEndpoint;

inline constexpr int kAppAbiVersion = 1;

struct AppStartInfo {
    int abiVersion = kAppAbiVersion;
    MessengerEndpoint* messenger = nullptr; // the app's end; the host holds the other
    QWidget* view = nullptr;                // the app fills this widget; the host owns it
    QStringList arguments;                  // the program's arguments after its path
};

} // namespace qz

// Answers true when the app started. Called once, on the UI thread, after QApplication exists.
#define MIVORA_APP_ENTRY "mivora_app_start"
extern "C" {
using MivoraAppStartFn = bool (*)(const qz::AppStartInfo* info);
}
