#pragma once
// The pieces a long text reaches the preferences store in: plain bytes, or packed ones (a NUL, then
// qCompress's form) for pieces kept for long. Apart from the store so that whatever makes pieces
// needs none of its database.

#include <QByteArray>
#include <QByteArrayList>
#include <optional>

namespace qz::prefs_parts {

bool isPacked(const QByteArray& part);
// The size of the piece's bytes, packed or not.
qsizetype sizeOfPart(const QByteArray& part);
qsizetype sizeOfParts(const QByteArrayList& parts);
// The piece's bytes; a packed piece that does not unpack to its stated size gives none.
std::optional<QByteArray> unpacked(const QByteArray& part);
// The pieces joined, or none when a packed one does not unpack: a value is written whole or not.
std::optional<QByteArray> joinedWhole(const QByteArrayList& parts);

} // namespace qz::prefs_parts
