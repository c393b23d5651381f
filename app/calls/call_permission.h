#pragma once
// The consent dialogs before a call starts or is answered: the microphone is needed for any
// call; a video call without the camera may go on after a warning.

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace qz {

// True when the call may go ahead. Asks the system first while consent is undetermined; without
// the microphone it explains where to allow it and gives false.
QCoro::Task<bool> confirmCallMedia(QWidget* context, bool video);
// Why the microphone is needed, where the system's switch is, and a way to its settings page.
QCoro::Task<void> showMicSettings(QWidget* context, QString reason);

} // namespace qz
