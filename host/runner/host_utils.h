#pragma once
// Small stateless helpers every native service uses: the product's settings, its folders,
// temporary names, opening a path, text conversions, path pieces, MIME types and whole-file I/O.
// All are safe on any thread and never throw; failures answer empty texts, -1 or false.

#include <QByteArray>
#include <QStandardPaths>
#include <QString>
#include <functional>
#include <initializer_list>
#include <memory>

class QSettings;

namespace qz {

// The per-user settings key of the product ("Window", "TrayTipShown", "Ringtone" live there).
QString ProductKeyPath();
// A settings object on that key. One per caller and thread: QSettings objects are not shared.
std::unique_ptr<QSettings> ProductSettings();

// The per-user local data folder of the product, created when missing; empty when the system
// gives no such location. $XDG_DATA_HOME/Mivora (by default ~/.local/share/Mivora).
QString LocalDataDir();
// A standard location (created when missing) followed by `suffix` (not created); empty when the
// location cannot be had.
QString KnownFolderUtf8(QStandardPaths::StandardLocation location, const QString& suffix);

// The folder of the running program, without a trailing separator.
QString ExeDir();
// Cut at the last slash or backslash; the whole path when it has neither.
QString DirOfPath(const QString& path);

// temp folder + prefix + 20 uppercase hex digits + suffix. Nothing is created.
QString TempName(const QString& prefix, const QString& suffix);

// `path` as a folder only this user can enter: made with mode 0700 when missing; an existing one
// must be a real folder (not a link) owned by this user, and is set to 0700. Empty otherwise.
QString PrivateDir(const QString& path);
// The private folder of the host's own temporary files (recordings, trimmed clips, voice clips,
// video frames): "Mivora-temp" in the per-user cache location. Empty when it cannot be had.
QString PrivateTempDir();
// A new file in `dir` named prefix + 20 hex digits + suffix, created exclusively with mode 0600
// (never through a link, never an existing file) and filled by `write` (may be null). The path,
// or empty; a file that could not be filled is removed.
QString CreateExclusiveFile(const QString& dir, const QString& prefix, const QString& suffix,
                            const std::function<bool(int fd)>& write = {});
// Writes all `length` bytes to the descriptor (retrying short writes); false on an error.
bool WriteAll(int fd, const char* data, qint64 length);
// CreateExclusiveFile in PrivateTempDir, holding `bytes`.
QString PrivateTempFile(const QString& prefix, const QString& suffix, const QByteArray& bytes = {});
// Removes every file of PrivateTempDir: nothing there outlives the program that made it. Called
// by the first instance at start (what a crash left behind) and at its end.
void ClearPrivateTemp();

// Opens a file, folder or URI with the desktop's handler; false when nothing took it.
bool OpenPath(const QString& pathOrUri);

// Lenient conversions: invalid input becomes replacement characters.
QByteArray ToUtf8(const QString& text);
QString FromUtf8(const QByteArray& utf8);

// The text after the last slash or backslash; the whole path when it has neither.
QString FileNameOf(const QString& path);
// Of FileNameOf(path): from its last dot to the end, lower-cased; empty without a dot.
QString ExtensionOf(const QString& path);
// The MIME type of the extension from a fixed table of 23; empty when not in it.
QString MimeForPath(const QString& path);

// Size in bytes; -1 when it cannot be read (missing, not a regular file).
qint64 FileSize(const QString& path);
// The whole file; false for a missing file, a read error or a size of 2 GiB or more. An empty
// file gives true and no bytes.
bool ReadFileBytes(const QString& path, QByteArray& out);
// Creates or replaces the file with exactly these bytes. On any failure the target is left as it
// was before (no partial file) and the answer is false.
bool WriteFileBytes(const QString& path, const char* data, qint64 length);
inline bool WriteFileBytes(const QString& path, const QByteArray& bytes) {
    return WriteFileBytes(path, bytes.constData(), bytes.size());
}

// One row of a host text table: its key and the text in English, Simplified Chinese,
// Traditional Chinese and Japanese (UTF-8).
struct HostTextRow {
    const char* key;
    const char* texts[4];
};
// The text of `which` for the locale (English unless Chinese or Japanese; Taiwan, Hong Kong and
// Macao read Traditional Chinese); empty when the table has no such key.
QString HostText(std::initializer_list<HostTextRow> table, const QString& which, const QString& localeName);

} // namespace qz
