#pragma once
// The sounds the host plays by name: message sounds ("msg_" + name) and ringtones ("ring_" +
// name), in the order the pickers list them, with the checks that turn a stored choice into one
// of them.

#include <QString>
#include <QStringList>

namespace qz {

const QStringList& qzMessageSounds();
const QStringList& qzRingSounds();
// The key when it is a known ringtone, else the first one.
QString qzRingSound(const QString& key);
// The key when it is a known message sound, else the first one.
QString qzMessageSound(const QString& key);
// A sound's label: the text after the first "_" with its first letter in upper case; the key
// itself when nothing follows.
QString qzSoundName(const QString& key);

} // namespace qz
