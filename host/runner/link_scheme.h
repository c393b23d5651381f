#pragma once
// The "mivora:" link scheme, registered for the current user: a desktop entry for the program that
// handles x-scheme-handler/mivora, made the default handler in the user's mimeapps.list. Written at
// every start (only when something changed), each file replaced whole.

#include <QString>

namespace qz {

inline constexpr const char* kDesktopFileId = "mivora.desktop";
inline constexpr const char* kLinkMimeType = "x-scheme-handler/mivora";

// The desktop entry that starts `programPath` with the link as its one argument; "" when the path
// cannot be written into one (not absolute, or holding control characters).
QString DesktopEntryText(const QString& programPath, const QString& iconPath);
// The mimeapps.list text with `desktopId` as the default handler of `mime` and every other line
// kept as it was.
QString WithMimeDefault(const QString& mimeapps, const QString& mime, const QString& desktopId);

// Writes $XDG_DATA_HOME/applications/mivora.desktop and the default in $XDG_CONFIG_HOME/mimeapps.list
// for the running program, when it is the program "mivora" itself. False when it is not, or when
// a file could not be written (nothing half-written is left).
bool RegisterLinkScheme();
// The same for a given program path.
bool RegisterLinkSchemeFor(const QString& program);
// Where they go.
QString DesktopEntryPath();
QString MimeAppsPath();

} // namespace qz
