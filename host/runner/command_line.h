#pragma once
// The program's command line as one text, split and searched the way a second instance's
// forwarded command line is: "--quit", "--autostart" and a "mivora:" link.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace qz {

// Splits by the classic desktop-shell rules (program path first, then arguments separated by
// spaces or tabs; double quotes group; backslashes escape only before a quote) and drops the
// program path.
QStringList SplitCommandLine(const QString& commandLine);
// The inverse: a command line that SplitCommandLine turns back into `arguments` (the first element
// is the program path, which must not contain a double quote).
QString JoinCommandLine(const QStringList& arguments);

// True when one argument equals the switch, ignoring case (whole argument, not a prefix).
bool HasSwitch(const QString& commandLine, const QString& switchText);

// At most the first 32767 UTF-16 units as UTF-8; empty for an empty argument or one that is not
// valid UTF-16 (an unpaired surrogate, also one left by the cut).
QByteArray ArgUtf8(const QString& argument);
// The process's arguments after the program path, each through ArgUtf8.
QStringList ArgumentsUtf8();

// The process's own command line (JoinCommandLine of its arguments).
QString ProcessCommandLine();
// Tests stand in another program's arguments (program path first); an empty list restores the
// real ones.
void SetProcessArgumentsForTest(const QStringList& arguments);

// The first argument whose first 7 characters are "mivora:" (any case), whole; empty when none.
QString FindLinkArg(const QString& commandLine);

} // namespace qz
