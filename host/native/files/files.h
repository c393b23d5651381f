#pragma once
// Files between the desktop and the app: drops and pastes copied into the host's private inbox
// folder, a file put on the clipboard, bytes saved where the user chooses, and a file opened with
// the desktop's handler. Paths are local file paths. Everything runs on the UI thread unless a
// function says otherwise; callbacks always run there.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <functional>

#include "value.h"

class QMimeData;
class QWidget;

namespace qz {

// --- the inbox folder (any thread)

// The cache folder followed by "Mivora-inbox": created readable by this user only (0700); an
// existing one is used only when it is a real folder owned by this user, and its mode is narrowed
// to 0700. Empty when no such folder can be had.
QString InboxDir();
// Deletes the regular files of the inbox whose modification time lies more than one day before
// `nowMs` (inbox files are written once, so that is when they were made). Folders, newer files
// and files dated in the future stay; failures are ignored.
void CleanInbox(qint64 nowMs);
// The same for a folder already found (so a worker need not look it up).
void CleanInboxAt(const QString& dir, qint64 nowMs);
// A name part that is safe inside the inbox: no separators or control characters, never "." or
// "..", at most 120 UTF-16 units with the extension kept; "file" when nothing usable is left.
QString InboxSafeName(const QString& name);
// Copies a regular file into the inbox under "mivora-" + 20 hex digits + "-" + its safe name,
// creating the copy exclusively (never over an existing file or through a link). The stored
// path, or the source path itself when the copy failed.
QString CopyIntoInbox(const QString& path);
// {"name", "path", "type", "size"}: name and type from the source path, path and size (0 when
// unreadable) from the stored one.
Value FileMap(const QString& source, const QString& stored);
// One map a path, in order, each copied into the inbox.
Value::List InboxFiles(const QStringList& paths);
// Writes PNG bytes as a new "mivora-paste-" + hex + ".png" in the inbox; empty on failure.
QString WritePasteFile(const QByteArray& png);

// --- drag and drop

// The local files a drag or a clipboard offers (file URLs only, folders and devices left out; a
// path that cannot be examined stays).
QStringList FilesOf(const QMimeData* data);
bool OffersFiles(const QMimeData* data);

using HoverCallback = std::function<void(bool hover)>;
using DroppedCallback = std::function<void(const Value::List& files)>;
// Makes the window that shows `view` take drags of files from other programs: hover(true) when
// such a drag enters, hover(false) when it leaves or is dropped, and the dropped files, copied
// into the inbox on a worker, to `dropped`. Drags started inside the program reach its widgets as
// before. Registering again replaces the earlier target of that view.
void RegisterDropTarget(QWidget* view, HoverCallback hover, DroppedCallback dropped);
void RevokeDropTarget(QWidget* view);

// --- clipboard

// The clipboard's pictures and videos as file maps, made on a worker: files of the paste
// extensions from a copied file list, else a copied picture stored as PNG; empty when none.
void PasteFiles(std::function<void(const Value::List& files)> answer);
// The 13 extensions a paste takes from a copied file list.
bool IsPasteExtension(const QString& extension);
// Puts the file on the clipboard as a file list to copy, and for the kind "image" also as a PNG
// and a picture. False when the file is missing or the list was not placed.
bool CopyToClipboard(QWidget* owner, const QString& path, const QString& kind);

// --- save and open

// Asks where to save, offering the Downloads folder and a cleaned name, and writes the bytes:
// "" when saved, "cancelled", or the message to show.
QString SaveMedia(QWidget* owner, const QByteArray& bytes, const QString& kind, const QString& name);
// The same for the file at source (a cached or streamed copy: memory stays small whatever its
// size), copied on a worker; `done` gets the same answers later, on the UI thread.
void SaveMediaFile(QWidget* owner, const QString& source, const QString& kind, const QString& name,
                   std::function<void(const QString& error)> done);
// Trimmed; separators, reserved characters and control characters as "_"; an empty name as
// "Mivora_" + the time in ms; ".mp4" (kind "video") or ".jpg" added when it has no extension.
QString SafeFileName(const QString& name, const QString& kind);
// Opens a file of the program's own downloads, cache or inbox folder with the desktop's handler
// (else the desktop's chooser); programs, scripts and desktop entries only after the user agreed.
// `done` receives "" when opened, or the message to show; it may come later (the chooser is asked
// without waiting on the bus), always on the UI thread.
void OpenWith(const QString& path, std::function<void(const QString& error)> done);
// How long the desktop's chooser may take to take a request.
inline constexpr int kChooserTimeoutMs = 3000;
// The folders OpenWith takes files from: the downloads folder (documents folder + MivoraDownloads),
// the cache folder (Mivora/Cache under the cache location) and the inbox.
QStringList OpenableRoots();
// The real path of a regular file inside one of the roots, else empty.
QString OpenableFile(const QString& path);
// A program, a script or a desktop entry: executable bits, a "#!" start, a MIME type of that
// family, or such an extension.
bool NeedsOpenConfirmation(const QString& path);
// Where files are marked as coming from the internet; this platform keeps no such mark, so it
// does nothing (OpenWith asks before it opens anything that can run).
void MarkDownloaded(const QString& path);

// The desktop's side of saving and opening. The system's one uses QFileDialog, a message box,
// QDesktopServices and the desktop portal's chooser; tests install a fake.
class FileDesktop {
public:
    virtual ~FileDesktop() = default;
    struct SaveChoice {
        QString path;           // the chosen local file, empty when none
        bool cancelled = false; // the user closed the dialog
    };
    // `folder` may be empty; `suffix` is the default extension without the dot (may be empty).
    virtual SaveChoice askSavePath(QWidget* owner, const QString& folder, const QString& fileName, const QString& suffix) = 0;
    // True when the user agrees to open a file that can run.
    virtual bool confirmOpen(QWidget* owner, const QString& path) = 0;
    // Opens with the desktop's handler for the file's type; false when nothing took it.
    virtual bool open(const QString& path) = 0;
    // Lets the user choose a program; `done` receives false when the desktop has no chooser, it
    // failed or did not answer in time. Never waits: `done` may come later, on the UI thread.
    virtual void openWithChooser(QWidget* owner, const QString& path, std::function<void(bool)> done) = 0;
};
FileDesktop& CurrentFileDesktop();
void SetFileDesktop(FileDesktop* desktop); // null restores the system's

// The texts of the host's own file dialogs in the desktop's language ("saveTitle", "runTitle",
// "runText" with %1 for the file name, "runOpen", "runCancel").
QString FilesText(const QString& which, const QString& localeName);

} // namespace qz
