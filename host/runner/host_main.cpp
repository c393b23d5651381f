#include "host_main.h"

#include <QApplication>
#include <QTimer>
#include <memory>

#include "app_loader.h"
#include "channels.h"
#include "command_line.h"
#include "host_window.h"
#include "messenger.h"
#include "shell.h"
#include "single_instance.h"
#include "ui_queue.h"

namespace qz {

int HostMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivora"));
    QApplication::setOrganizationName(QStringLiteral("Mivora"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.4"));
    // Closing the window hides it; the program ends only through QuitApp.
    QApplication::setQuitOnLastWindowClosed(false);

    if (!EnsureSingleInstance()) return 0;
    // A first instance started only to make a running one quit has nothing to do.
    if (HasSwitch(ProcessCommandLine(), QStringLiteral("--quit"))) {
        StopInstanceServer();
        return 0;
    }

    // Declared in this order so the app's widgets (inside the window) go before its messenger end
    // and the library that holds their code.
    AppLoader loader;
    MessengerPair messenger;
    auto window = std::make_unique<HostWindow>();
    window->placeCentred();

    SetUiWindow(window.get());
    InitShell(window.get(), [](const QString& link) { OpenThread(QStringLiteral("link:") + link); });
    // The channels exist before the app starts, so its first calls find their handlers.
    RegisterChannels(messenger.host(), window.get(), window->view());
    RestorePlacement(window.get());

    const auto shutdown = [&] {
        UnregisterChannels();
        ShutdownShell();
        SetUiWindow(nullptr);
        window.reset();
        StopInstanceServer();
    };

    AppStartInfo info;
    info.messenger = messenger.app();
    info.view = window->view();
    info.arguments = ArgumentsUtf8();
    if (!loader.start(AppLoader::defaultLibraryPath(), info)) {
        qCritical("mivora: %s", qPrintable(loader.error()));
        shutdown();
        return 1;
    }
    // The app has built its first view; show it on the next turn of the loop, once laid out.
    QTimer::singleShot(0, window.get(), [w = window.get()] { ShowOnFirstFrame(w); });

    app.exec();
    shutdown();
    return 0;
}

} // namespace qz
