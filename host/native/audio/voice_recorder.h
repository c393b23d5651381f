#pragma once
// Voice messages: the default microphone captured on a worker thread, folded to one channel and
// written as AAC into a temporary M4A file. Plus the capture consent the call screens ask about.
//
// Start, stop and the recorder slot belong to the UI thread. The worker owns every capture and
// encoding object; the only state both touch while capturing is the stop flag.

#include <QAudioFormat>
#include <QString>
#include <functional>
#include <memory>

#include "value.h"

class QIODevice;

namespace qz {

// Whether a capability ("microphone", "webcam") may be used. This desktop has no consent store:
// nothing is ever denied there, so the answer is true unless a reader is installed (tests).
bool ConsentAllowed(const QString& capability);
using ConsentReader = std::function<bool(const QString& capability)>;
void SetConsentReader(ConsentReader reader); // null: back to "allowed"

// Where recordings come from. The factory runs on the UI thread and answers null when there is
// no capture device; start() and stop() run on the capture thread, which runs an event loop.
class CaptureDevice {
public:
    virtual ~CaptureDevice() = default;
    // The PCM the device delivers: 16- or 32-bit integers or 32-bit floats, interleaved.
    virtual QAudioFormat format() const = 0;
    // Starts writing captured PCM into `sink`; false when the device cannot be opened.
    virtual bool start(QIODevice* sink) = 0;
    virtual void stop() = 0;
};
using CaptureFactory = std::function<std::unique_ptr<CaptureDevice>()>;
// Null puts back the default: the system's default audio input through Qt Multimedia, or a
// generated tone when MIVORA_GENERATED_MEDIA is set (as the calls' generated sources).
void SetCaptureFactory(CaptureFactory factory);

// Empty: recording runs. "mic_denied": consent refused. Anything else: a message for the user.
// Holds the UI thread until the worker has started, at most 5 s.
QString StartRecording();
// {"path": the M4A file (empty when nothing was recording), "seconds": 64-bit, at least 1}.
Value StopRecording();
// Whether a recording is current, and its file (tests and shutdown).
bool Recording();
QString RecordingPath();

// At exit: finishes a running recording (its file stays) and stops every sound player.
void ShutdownAudio();

} // namespace qz
