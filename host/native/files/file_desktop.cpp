// The desktop's side of saving and opening files: the save dialog, the question before a program
// is opened, the handler for a file's type and the chooser of a program.

#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusMessage>
#include <QDBusUnixFileDescriptor>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>
#include <QVariantMap>
#include <fcntl.h>
#include <unistd.h>

#include "native/files/files.h"
#include "runner/host_utils.h"

namespace qz {
namespace {

class SystemFileDesktop : public FileDesktop {
public:
    SaveChoice askSavePath(QWidget* owner, const QString& folder, const QString& fileName, const QString& suffix) override {
        const QString locale = QLocale::system().name();
        QFileDialog dialog(owner, FilesText(QStringLiteral("saveTitle"), locale));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        if (!folder.isEmpty()) dialog.setDirectory(folder);
        if (!suffix.isEmpty()) dialog.setDefaultSuffix(suffix);
        dialog.selectFile(fileName);
        // Overwriting asks first (the dialog's default); only local files come back.
        dialog.setSupportedSchemes({QStringLiteral("file")});
        SaveChoice choice;
        if (dialog.exec() != QDialog::Accepted) {
            choice.cancelled = true;
            return choice;
        }
        choice.path = dialog.selectedFiles().value(0);
        return choice;
    }

    bool confirmOpen(QWidget* owner, const QString& path) override {
        const QString locale = QLocale::system().name();
        QMessageBox box(QMessageBox::Warning, FilesText(QStringLiteral("runTitle"), locale),
                        FilesText(QStringLiteral("runText"), locale).arg(FileNameOf(path)), QMessageBox::NoButton, owner);
        box.setTextFormat(Qt::PlainText); // the name came from a peer: never markup
        QPushButton* open = box.addButton(FilesText(QStringLiteral("runOpen"), locale), QMessageBox::AcceptRole);
        QPushButton* cancel = box.addButton(FilesText(QStringLiteral("runCancel"), locale), QMessageBox::RejectRole);
        box.setDefaultButton(cancel);
        box.exec();
        return box.clickedButton() == open;
    }

    bool open(const QString& path) override {
        // Started directly, never through a shell: the path is one argument of the handler.
        return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }

    void openWithChooser(QWidget*, const QString& path, std::function<void(bool)> done) override {
        // The desktop portal shows its own list of programs when asked to. It is asked without
        // waiting: a portal or bus that hangs must not freeze the window. A desktop without one
        // answers at once with an error.
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected()) return done(false);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return done(false);
        const QDBusUnixFileDescriptor handle(fd); // keeps a duplicate
        ::close(fd);
        QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                           QStringLiteral("/org/freedesktop/portal/desktop"),
                                                           QStringLiteral("org.freedesktop.portal.OpenURI"),
                                                           QStringLiteral("OpenFile"));
        QVariantMap options;
        options.insert(QStringLiteral("ask"), true);
        call << QString() << QVariant::fromValue(handle) << options;
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kChooserTimeoutMs));
        QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* w) {
            w->deleteLater();
            done(!w->isError());
        });
    }
};

FileDesktop*& installed() {
    static FileDesktop* desktop = nullptr;
    return desktop;
}

} // namespace

FileDesktop& CurrentFileDesktop() {
    static SystemFileDesktop system;
    FileDesktop* d = installed();
    return d ? *d : system;
}

void SetFileDesktop(FileDesktop* desktop) { installed() = desktop; }

QString FilesText(const QString& which, const QString& localeName) {
    return HostText({
        {"saveTitle", {"Save", "保存", "儲存", "保存"}},
        {"runTitle", {"Open this file?", "打开这个文件？", "開啟這個檔案？", "このファイルを開きますか？"}},
        {"runText",
         {"\"%1\" is a program or script. Opening it lets it run on this computer. Open it only if you trust "
          "whoever sent it.",
          "“%1”是程序或脚本，打开后会在这台电脑上运行。只有信任发送者时才打开。",
          "「%1」是程式或指令碼，開啟後會在這台電腦上執行。只有信任傳送者時才開啟。",
          "「%1」はプログラムまたはスクリプトです。開くとこのコンピューターで実行されます。送信者を信頼できる場合のみ開いてください。"}},
        {"runOpen", {"Open", "打开", "開啟", "開く"}},
        {"runCancel", {"Cancel", "取消", "取消", "キャンセル"}},
    }, which, localeName);
}

} // namespace qz
