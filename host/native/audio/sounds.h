#pragma once
// Every sound the host plays: voice clips (from a URL, a path or bytes), the looping ringtone,
// the call cues and the new-message sound. Four slots, each with at most one player; UI thread
// only. Shipped sounds are files "qz_<name>.mp3|.wav|.m4a" in "data/sounds" beside the program.

#include <QByteArray>
#include <QString>
#include <functional>

#include "value.h"

namespace qz {

class Player;

// The sounds folder; tests point it elsewhere (empty: beside the program again).
QString SoundsDir();
void SetSoundsDir(const QString& dir);

// The file of a sound name, or empty. A name that would reach outside the folder finds nothing.
QString FindSound(const QString& name);
bool SoundExists(const QString& name);

// Voice clips.
void PlayVoiceUrl(const QString& url);
bool PlayVoiceBytes(const QByteArray& bytes, const QString& mime);
void PauseVoice();
void ResumeVoice();
void StopVoice();
void SetVoiceRate(double rate);
// {"playing": bool, "position": seconds, "duration": seconds, "error": "failed" or ""}.
Value VoiceState();
// The extension a clip's temporary file gets for its MIME type (".mp3", ".wav", ".aac", ".webm",
// else ".m4a").
QString VoiceExtension(const QString& mime);
// The temporary file of the clip now playing, empty when it came from a URL or path.
QString VoiceTempFile();

// Message sound: "none" silences it; "" and "default" are "msg_ceres". A sound that cannot be
// played falls back to the system beep.
void Ping(const QString& sound);
// "hangup" plays the hang-up cue; any other name the connect cue.
void PlayCue(const QString& name);

// Ringtone.
QString NormalizeRingtone(const QString& name);
QString LoadRingtone();  // reads the stored one, normalizes it and makes it current
void SaveRingtone(const QString& name);
QString CurrentRingtone();
void StartRing(const QString& name);
void StopRing();

// Drops the message, ring and cue players and stops the voice clip (exit).
void DropSoundPlayers();

// Tests: the player in each slot (null when empty) and a hook in place of the system beep.
enum class SoundSlot { Voice, Message, Ring, Cue };
const Player* SlotPlayer(SoundSlot slot);
void SetBeepHook(std::function<void()> hook);

} // namespace qz
