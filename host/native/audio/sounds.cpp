/*
 * Keeps the host's sounds in four independent slots and turns names, URLs and bytes into players
 * for them. Shipped sounds go through FindSound to a path and then MakePlayer; voice clips go to
 * CreateMediaEngine directly, so a failed one still fills its slot. All state sits in one static
 * struct without a lock, so calls must stay on one thread. A slot is not emptied when its sound
 * ends, only when it is replaced or dropped.
 */
#include "native/audio/sounds.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <cmath>
#include <memory>

#include "native/audio/sound_player.h"
#include "runner/host_utils.h"

namespace qz {

namespace {

struct Slots {
    std::unique_ptr<Player> voice;
    std::unique_ptr<Player> message;
    std::unique_ptr<Player> ring;
    std::unique_ptr<Player> cue;
    // Set only for clips given as bytes; the file belongs to the voice slot, and StopVoice deletes
    // it.
    QString voiceTemp;
    QString ringtone = QStringLiteral("ring_atria");
    QString soundsDir;
    std::function<void()> beep;
};

Slots& S() {
    static Slots s;
    return s;
}

const QString kDefaultRing = QStringLiteral("ring_atria");

void Beep() {
    if (S().beep) {
        S().beep();
        return;
    }
    // A plain QCoreApplication has no beep, so nothing sounds there.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

} // namespace

QString SoundsDir() {
    if (!S().soundsDir.isEmpty()) return S().soundsDir;
    return ExeDir() + QStringLiteral("/data/sounds");
}

void SetSoundsDir(const QString& dir) { S().soundsDir = dir; }

QString FindSound(const QString& name) {
    // Names come from the app; one that names a folder would lead outside the sounds folder.
    if (name.contains(u'/') || name.contains(u'\\') || name.contains(QChar(0))) return {};
    const QString base = SoundsDir() + QStringLiteral("/qz_") + name;
    // The first match wins: for "connect", qz_connect.mp3 is taken before qz_connect.wav.
    for (const char* ext : {".mp3", ".wav", ".m4a"}) {
        const QString path = base + QLatin1String(ext);
        if (QFileInfo::exists(path)) return path;
    }
    return {};
}

bool SoundExists(const QString& name) { return !FindSound(name).isEmpty(); }

// --- voice clips ---------------------------------------------------------------------------

void StopVoice() {
    S().voice.reset();
    if (!S().voiceTemp.isEmpty()) {
        QFile::remove(S().voiceTemp);
        S().voiceTemp.clear();
    }
}

void PlayVoiceUrl(const QString& url) {
    StopVoice();
    if (url.isEmpty()) return;
    // The player takes the slot even when no engine can be made: the state then says "failed".
    S().voice = std::make_unique<Player>();
    CreateMediaEngine(*S().voice, url, false);
}

QString VoiceExtension(const QString& mime) {
    // Matches parts of the type, so parameters do no harm: "audio/webm;codecs=opus" gives ".webm",
    // and "audio/ogg" falls through to ".m4a".
    const QString m = mime.toLower();
    if (m.contains(u"mpeg") || m.contains(u"mp3")) return QStringLiteral(".mp3");
    if (m.contains(u"wav")) return QStringLiteral(".wav");
    if (m.contains(u"aac")) return QStringLiteral(".aac");
    if (m.contains(u"webm")) return QStringLiteral(".webm");
    return QStringLiteral(".m4a");
}

bool PlayVoiceBytes(const QByteArray& bytes, const QString& mime) {
    // Written before the old clip is stopped, so a failed write leaves that clip playing.
    const QString path = PrivateTempFile(QStringLiteral("qz-play-"), VoiceExtension(mime), bytes);
    if (path.isEmpty()) return false;
    StopVoice();
    S().voice = std::make_unique<Player>();
    CreateMediaEngine(*S().voice, path, false);
    // Set after StopVoice, which would otherwise delete the new file.
    S().voiceTemp = path;
    return true;
}

QString VoiceTempFile() { return S().voiceTemp; }

void PauseVoice() {
    if (S().voice && S().voice->engine()) S().voice->engine()->pause();
}

void ResumeVoice() {
    if (S().voice && S().voice->engine()) S().voice->engine()->play();
}

void SetVoiceRate(double rate) {
    if (S().voice && S().voice->engine() && rate > 0) S().voice->engine()->setRate(rate);
}

// An empty slot is silence without an error; a player without an engine, or an engine with an
// error, is "failed". A clip still being opened already counts as playing.
Value VoiceState() {
    auto state = [](bool playing, double position, double duration, const char* error) {
        return Value::map({{"playing", playing}, {"position", position}, {"duration", duration}, {"error", error}});
    };
    const Player* p = S().voice.get();
    if (!p) return state(false, 0, 0, "");
    const MediaEngine* e = p->engine();
    if (!e) return state(false, 0, 0, "failed");
    if (e->hasError()) return state(false, e->position(), e->duration(), "failed");
    return state(!e->paused() && !e->ended(), e->position(), e->duration(), "");
}

// --- message sound and cues ----------------------------------------------------------------

void Ping(const QString& sound) {
    if (sound == u"none") {
        S().message.reset();
        return;
    }
    const QString name = sound.isEmpty() || sound == u"default" ? QStringLiteral("msg_ceres") : sound;
    // An unknown name gives an empty path and so a null player. The slot is replaced only once the
    // new player exists.
    if (auto player = MakePlayer(FindSound(name), false)) {
        S().message = std::move(player);
        return;
    }
    // A message sound still playing goes on.
    Beep();
}

void PlayCue(const QString& name) {
    // Unlike in Ping, the old cue stops even when the new one cannot be made.
    S().cue.reset();
    S().cue = MakePlayer(FindSound(name == u"hangup" ? QStringLiteral("hangup") : QStringLiteral("connect")), false);
}

// --- ringtone ------------------------------------------------------------------------------

QString NormalizeRingtone(const QString& name) {
    // Needs both the prefix and an existing file, so "connect" becomes the default ring although
    // its sound may exist.
    if (name.toUtf8().size() >= 5 && name.startsWith(u"ring_") && SoundExists(name)) return name;
    return kDefaultRing;
}

QString LoadRingtone() {
    const auto settings = ProductSettings();
    // Cut to 256 characters before it is used as part of a file name.
    const QString stored = settings->value(QStringLiteral("Ringtone")).toString().left(256);
    S().ringtone = NormalizeRingtone(stored);
    return S().ringtone;
}

void SaveRingtone(const QString& name) {
    // The choice holds for this run even if storing it fails.
    S().ringtone = NormalizeRingtone(name);
    const auto settings = ProductSettings();
    settings->setValue(QStringLiteral("Ringtone"), S().ringtone);
    settings->sync(); // a failing write is ignored
}

QString CurrentRingtone() { return S().ringtone; }

void StartRing(const QString& name) {
    S().ring.reset();
    // The name is not normalized here: an unknown one leaves the slot empty and nothing rings.
    S().ring = MakePlayer(FindSound(name), true);
}

void StopRing() { S().ring.reset(); }

void DropSoundPlayers() {
    S().message.reset();
    S().ring.reset();
    S().cue.reset();
    StopVoice();
}

// The slot keeps ownership; the pointer is good only until that slot is next replaced or reset.
const Player* SlotPlayer(SoundSlot slot) {
    switch (slot) {
    case SoundSlot::Voice: return S().voice.get();
    case SoundSlot::Message: return S().message.get();
    case SoundSlot::Ring: return S().ring.get();
    case SoundSlot::Cue: return S().cue.get();
    }
    return nullptr;
}

void SetBeepHook(std::function<void()> hook) { S().beep = std::move(hook); }

} // namespace qz
