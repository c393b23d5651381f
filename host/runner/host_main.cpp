#include "host_main.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QScopeGuard>
#include <QTimer>
#include <fontconfig/fontconfig.h>
#include <latch>
#include <memory>
#include <thread>

#include "app_loader.h"
#include "channels.h"
#include "command_line.h"
#include "host_utils.h"
#include "host_window.h"
#include "paint_probe.h"
#include "messenger.h"
#include "native/notify/notify.h"
#include "shell.h"
#include "single_instance.h"
#include "ui_queue.h"

namespace qz {

QString AppLibraryPath() {
    const QString dir = ExeDir();
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir)) return {};
    return dir + QStringLiteral("/data/libmivora_app.so");
}

int HostMain(int argc, char** argv) {
    // A later start only hands its command line to the running instance. It does so first, before
    // the fonts, the display and the application, which it would only wait for and throw away:
    // the process ends as soon as the record is handed over.
    {
        QStringList arguments;
        for (int i = 0; i < argc; ++i) arguments.append(QString::fromLocal8Bit(argv[i]));
        if (ForwardCommandLine(InstanceServerName(), JoinCommandLine(arguments))) return 0;
    }

    // Loading the system's font configuration (its XML files and the font cache) and Qt's list of
    // the fonts in it is the largest single step before the first page can measure its text. A
    // worker does it while this thread builds the application and loads and starts the app
    // library. The configuration needs nothing of Qt and starts at once; Qt's list needs the
    // application, and its font database is made for use from any thread: should this thread ask
    // for a font first, it waits for the list instead of making it twice.
    std::latch applicationMade(1);
    std::jthread fontSetUp([&applicationMade] {
        FcInit();
        applicationMade.wait();
        QFontDatabase::families();
    });

    QApplication app(argc, argv);
    applicationMade.count_down();
    // The worker uses the application's font database: it ends before the application does.
    const auto fontSetUpDone = qScopeGuard([&fontSetUp] { fontSetUp.join(); });
    QApplication::setApplicationName(QStringLiteral("Mivora"));
    QApplication::setOrganizationName(QStringLiteral("Mivora"));
    QApplication::setApplicationVersion(QStringLiteral("1.1.4"));
    // Ties the windows to the desktop entry that also handles "mivora:" links.
    QGuiApplication::setDesktopFileName(QStringLiteral("mivora"));
    // Closing the window hides it; the program ends only through QuitApp.
    QApplication::setQuitOnLastWindowClosed(false);

    InstallPaintProbe();

    if (!EnsureSingleInstance()) return 0;
    // A first instance started only to make a running one quit has nothing to do.
    if (HasSwitch(ProcessCommandLine(), QStringLiteral("--quit"))) {
        StopInstanceServer();
        return 0;
    }
    // Recordings and clips of an earlier run that ended without cleaning up.
    ClearPrivateTemp();
    // A signal ends the program the way the tray's Quit does, with the drafts and chats written.
    QuitOnTerminationSignals();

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
        ShutdownToasts(); // clicks have nowhere to go once the window is gone
        ShutdownShell();
        SetUiWindow(nullptr);
        window.reset();
        // The app is gone: no recording or clip is still waiting to be sent.
        ClearPrivateTemp();
        StopInstanceServer();
    };

    AppStartInfo info;
    info.messenger = messenger.app();
    info.view = window->view();
    info.arguments = ArgumentsUtf8();
    // The app library is code we run: it comes only from the program's own folder (as the system
    // reports it), never from a path that depends on the current folder.
    const QString libraryPath = AppLibraryPath();
    if (libraryPath.isEmpty() || !loader.start(libraryPath, info)) {
        if (libraryPath.isEmpty()) qCritical("mivora: cannot tell the program's own folder");
        else qCritical("mivora: %s", qPrintable(loader.error()));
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
