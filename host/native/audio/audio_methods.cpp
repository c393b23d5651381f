// Voice recording and playback on "mivora/media"; ringing, cues and capture consent on
// "mivora/call". Everything here answers at once, on the UI thread.

#include "native/audio/sounds.h"
#include "native/audio/voice_recorder.h"
#include "runner/channel_args.h"
#include "runner/channels.h"
#include "runner/host_methods.h"
#include "runner/media_module.h"

namespace qz {
namespace {

// StartRecording() reports through its text: empty means started, "mic_denied" becomes an error
// code of its own so the caller can tell a refusal apart, and other text is passed on as the
// message of a general "mic" error.
void HandleRecordStart(const MethodCall&, const MethodResult& result) {
    const QString text = StartRecording();
    if (text.isEmpty()) result.success();
    else if (text == u"mic_denied") result.error(QStringLiteral("mic_denied"), QStringLiteral("mic_denied"));
    else result.error(QStringLiteral("mic"), text);
}

// The value StopRecording() returns is the reply itself, with no separate error path here.
void HandleRecordStop(const MethodCall&, const MethodResult& result) { result.success(StopRecording()); }

// PlayVoiceUrl's outcome is not examined, so success means only that the request was handed over.
// Compare HandleVoicePlayBytes, which reports a failure.
void HandleVoicePlay(const MethodCall& call, const MethodResult& result) {
    PlayVoiceUrl(ArgString(call.arguments, "url"));
    result.success();
}

// Bytes and their MIME type come from the call, and a false return from PlayVoiceBytes is answered
// with a "voice" error carrying a message for the user.
void HandleVoicePlayBytes(const MethodCall& call, const MethodResult& result) {
    if (PlayVoiceBytes(ArgBytes(call.arguments, "bytes"), ArgString(call.arguments, "mime")))
        result.success();
    else
        result.error(QStringLiteral("voice"), QStringLiteral("这段语音打不开"));
}

void HandleVoicePause(const MethodCall&, const MethodResult& result) {
    PauseVoice();
    result.success();
}

void HandleVoiceResume(const MethodCall&, const MethodResult& result) {
    ResumeVoice();
    result.success();
}

void HandleVoiceStop(const MethodCall&, const MethodResult& result) {
    StopVoice();
    result.success();
}

// The fallback rate is 1.0, passed to ArgDouble as its default.
void HandleVoiceRate(const MethodCall& call, const MethodResult& result) {
    SetVoiceRate(ArgDouble(call.arguments, "rate", 1.0));
    result.success();
}

void HandleVoiceState(const MethodCall&, const MethodResult& result) { result.success(VoiceState()); }

void HandlePing(const MethodCall& call, const MethodResult& result) {
    Ping(ArgString(call.arguments, "sound", QStringLiteral("default")));
    result.success();
}

void HandleSetRingtone(const MethodCall& call, const MethodResult& result) {
    SaveRingtone(ArgString(call.arguments, "sound", QStringLiteral("soft")));
    result.success();
}

// A sound named in the call is saved as the ringtone, not just played once. Saving comes before
// CurrentRingtone() is read, because the ring starts with what that returns and not with the
// argument. Without a sound nothing is saved and the current ringtone rings.
void HandleRingStart(const MethodCall& call, const MethodResult& result) {
    const QString sound = ArgString(call.arguments, "sound");
    if (!sound.isEmpty()) SaveRingtone(sound);
    StartRing(CurrentRingtone());
    result.success();
}

void HandleRingStop(const MethodCall&, const MethodResult& result) {
    StopRing();
    result.success();
}

void HandlePlayCue(const MethodCall& call, const MethodResult& result) {
    PlayCue(ArgString(call.arguments, "name"));
    result.success();
}

// Refusal is a successful reply holding false, not an error. The webcam counts only when video is
// asked for: with the microphone allowed and the webcam denied, an audio call gets true and a
// video call false.
void HandleRequestMedia(const MethodCall& call, const MethodResult& result) {
    const bool video = ArgBool(call.arguments, "video", false);
    const bool mic = ConsentAllowed(QStringLiteral("microphone"));
    result.success(mic && (!video || ConsentAllowed(QStringLiteral("webcam"))));
}

void HandleMediaStatus(const MethodCall&, const MethodResult& result) {
    // The words are C strings, which Value stores as text, so a reply reads for example mic
    // "granted", cam "denied". The "active" entry is the constant true.
    auto word = [](bool allowed) { return allowed ? "granted" : "denied"; };
    result.success(Value::map({{"mic", word(ConsentAllowed(QStringLiteral("microphone")))},
                               {"cam", word(ConsentAllowed(QStringLiteral("webcam")))},
                               {"active", true}}));
}

// Initialising this constant is what registers the handlers, during static initialisation and
// without a call from elsewhere in this code. A new handler needs a row here under the method name
// the app sends; the bool itself is not read.
[[maybe_unused]] const bool audioMethodsRegistered = AddHostMethods(kMediaChannel, {
    {"recordStart", &HandleRecordStart},
    {"recordStop", &HandleRecordStop},
    {"voicePlay", &HandleVoicePlay},
    {"voicePlayBytes", &HandleVoicePlayBytes},
    {"voicePause", &HandleVoicePause},
    {"voiceResume", &HandleVoiceResume},
    {"voiceStop", &HandleVoiceStop},
    {"voiceRate", &HandleVoiceRate},
    {"voiceState", &HandleVoiceState},
    {"ping", &HandlePing},
});

// Call methods are registered under their own channel, so a row placed in the table above would
// answer on the media channel instead.
[[maybe_unused]] const bool audioCallRegistered = AddHostMethods(kCallChannel, {
    {"setRingtone", &HandleSetRingtone},
    {"ringStart", &HandleRingStart},
    {"ringStop", &HandleRingStop},
    {"playCue", &HandlePlayCue},
    {"requestMedia", &HandleRequestMedia},
    {"mediaStatus", &HandleMediaStatus},
});

// The sounds the shell and the notifications play without a channel call.
[[maybe_unused]] const bool servicesProvided = ProvideMediaServices({&Ping, &StopRing});

// The ringtone is read when the channels come up; recording and sounds end with them.
[[maybe_unused]] const bool audioHooksRegistered = AddChannelHooks("audio", [] { LoadRingtone(); }, [] { ShutdownAudio(); });

} // namespace
} // namespace qz
