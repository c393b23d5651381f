#pragma once
// One running program per user. The first instance listens on a per-user local socket; a later
// instance connects, hands over its command line and ends.
//
// The record on the socket: the four ASCII letters "MIVO", the payload's byte count as a
// big-endian 32-bit number, then the command line as UTF-16 (little-endian) with a terminating NUL.
// The first instance accepts at most kMaxForwardBytes of payload and drops a connection that
// sends anything else or stalls.

#include <QByteArray>
#include <QString>

namespace qz {

inline constexpr const char* kInstanceName = "Mivora.Desktop.Running";
inline constexpr quint32 kMaxForwardBytes = 2 * 32768; // the longest command line, with its NUL

// True when this process is the first instance (it then listens for later ones). False when
// another instance runs: the command line has been handed to it, or it could not be reached.
bool EnsureSingleInstance();

// The socket's path: in the per-user runtime folder.
QString InstanceServerName();

// Hands a command line to the instance listening on `serverName`; false when none answers.
bool ForwardCommandLine(const QString& serverName, const QString& commandLine);

// The record that carries a command line to the first instance.
QByteArray EncodeForwardRecord(const QString& commandLine);
// What the bytes received so far make: too few yet, something else than a record (the connection
// is dropped), or a whole record, whose command line (cut at its first NUL) goes to `commandLine`.
// Bytes after the record are ignored.
enum class ForwardRecord { Incomplete, Malformed, Complete };
ForwardRecord ReadForwardRecord(const QByteArray& bytes, QString* commandLine);

// Tests: listen on another name, and let go of the server.
void SetInstanceNameForTest(const QString& fullPath);
void StopInstanceServer();

} // namespace qz
