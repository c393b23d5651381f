#pragma once
// What the room client needs of this machine's microphone, speaker and cameras. They live in a
// module of their own beside the app library (libmivora_devices.so, with Qt Multimedia), loaded the
// first time a call asks for a device, so the app's start maps no media library. The interface
// holds only Qt Core and Gui types, so the app and the module share nothing else.
//
// MIVORA_GENERATED_MEDIA=1 keeps every call on the generated tone and frames even where devices
// exist (tests, and machines whose devices should stay untouched); the module is then never loaded.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace qz {

struct MediaDeviceInfo {
    QString id;
    QString label;
    bool front = false;  // cameras: faces the user
};

// A running microphone or camera: it delivers while it exists, deleting it stops it.
class MediaInput {
public:
    virtual ~MediaInput() = default;
};

// Where received audio is played.
class PcmSink {
public:
    virtual ~PcmSink() = default;
    // 16-bit mono PCM at 48 kHz; what the device cannot take in time is dropped, so the delay
    // behind the peer never grows.
    virtual void play(const QByteArray& pcm) = 0;
};

class MediaDevices {
public:
    virtual ~MediaDevices() = default;
    virtual QList<MediaDeviceInfo> audioInputs() = 0;
    virtual QList<MediaDeviceInfo> audioOutputs() = 0;
    virtual QList<MediaDeviceInfo> cameras() = 0;
    // UI thread. The default microphone; frame gets 20 ms of 16-bit mono PCM at 48 kHz at a time
    // (UI thread). Null when none starts.
    virtual std::unique_ptr<MediaInput> openMicrophone(std::function<void(const QByteArray& pcm)> frame) = 0;
    // UI thread. The default speaker; null when none starts.
    virtual std::unique_ptr<PcmSink> openSpeaker() = 0;
    // UI thread. The camera of that id; frame gets each picture (UI thread), converted off it.
    // Null when it does not start.
    virtual std::unique_ptr<MediaInput> openCamera(const QString& id, std::function<void(const QImage& frame)> frame) = 0;
};

// Whether MIVORA_GENERATED_MEDIA forces the generated sources.
bool generatedMediaForced();
// UI thread. The devices, loading the module the first time; null when it cannot be loaded, or
// when the generated sources are forced (the module is then not loaded at all).
MediaDevices* mediaDevices();
// Whether the module was loaded.
bool mediaDeviceModuleLoaded();
// Tests put a provider of their own in place of the module's; null goes back to the module.
void setMediaDevices(MediaDevices* devices);

// The module's one entry point.
using MivoraMediaDevicesEntry = MediaDevices* (*)();

} // namespace qz
