#include "host_main.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <QVBoxLayout>

#include "app_loader.h"
#include "messenger.h"

namespace qz {

int HostMain(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Mivora"));
    QApplication::setOrganizationName(QStringLiteral("Mivora"));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Mivora"));
    window.resize(1100, 760);
    auto* view = new QWidget(&window);
    window.setCentralWidget(view);

    MessengerPair messenger;
    AppLoader loader;
    AppStartInfo info;
    info.messenger = messenger.app();
    info.view = view;
    info.arguments = QApplication::arguments().mid(1);
    if (!loader.start(AppLoader::defaultLibraryPath(), info)) {
        qCritical("mivora: %s", qPrintable(loader.error()));
        return 1;
    }
    window.show();
    return app.exec();
}

} // namespace qz
