/*
 * Builds the two fixed key lists on first use and checks stored keys against them, so an unknown
 * key still yields a playable entry.
 */
#include "sounds.h"

namespace qz {

namespace {
// Keeps the order of names, which matters: the first one becomes the fallback key.
QStringList keysOf(const char* prefix, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QLatin1String(prefix) + QLatin1String(n);
    return out;
}
} // namespace

const QStringList& qzMessageSounds() {
    static const QStringList keys = keysOf("msg_", {"ceres", "antimony", "argon", "ariel", "beryllium", "carme", "cobalt",
                                                    "elara", "europa", "fluorine", "gallium", "helium", "iapetus", "io",
                                                    "krypton", "rhea", "salacia", "tethys", "titan", "xenon"});
    return keys;
}

const QStringList& qzRingSounds() {
    static const QStringList keys = keysOf("ring_", {"atria", "acheron", "callisto", "dione", "ganymede", "girtab", "kuma",
                                                     "luna", "nasqueron", "oberon", "phobos", "pyxis", "rasalas", "sedna",
                                                     "solarium", "themos", "titania", "triton", "umbriel", "zeta"});
    return keys;
}

// The match is exact and case-sensitive: "Ring_luna" or an empty key gives "ring_atria".
QString qzRingSound(const QString& key) { return qzRingSounds().contains(key) ? key : qzRingSounds().first(); }

// A ringtone key is unknown here too, so "ring_luna" gives "msg_ceres".
QString qzMessageSound(const QString& key) { return qzMessageSounds().contains(key) ? key : qzMessageSounds().first(); }

QString qzSoundName(const QString& key) {
    const qsizetype cut = key.indexOf(u'_');
    // "msg_io" has its cut at 3, leaving "io" and the label "Io"; without a "_" the whole key is
    // used.
    const QString rest = cut < 0 ? key : key.mid(cut + 1);
    if (rest.isEmpty()) return key;
    return rest.left(1).toUpper() + rest.mid(1);
}

} // namespace qz
