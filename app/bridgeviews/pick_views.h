#pragma once
// Three small views that wrap picking and recording for the screens: a menu row that picks a file,
// a picture slot that picks an image, and the press-and-hold microphone button.

#include <QIcon>
#include <QMouseEvent>
#include <QWidget>
#include <functional>
#include <optional>

#include "base/picked_file.h"

namespace qz {

// (file, error text): no file and no text when the user cancelled.
using OnPicked = std::function<void(std::optional<PickedFile> file, std::optional<QString> error)>;

// A full-width row, 44 high: icon 20 in ink, a gap of 14, the label at 16/500. A tap picks a file
// of the given kind (outside the app lock) and reports it.
class FileTapRow : public QWidget {
    Q_OBJECT
public:
    FileTapRow(QString kind, QIcon icon, QString label, OnPicked onPicked, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {240, 44}; }
    const QString& label() const { return label_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QString kind_;
    QIcon icon_;
    QString label_;
    OnPicked onPicked_;
};

// The given content in a 112 x 112 slot; a tap picks a picture.
class ImagePickSlot : public QWidget {
    Q_OBJECT
public:
    ImagePickSlot(QWidget* content, OnPicked onPicked, QWidget* parent = nullptr);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    OnPicked onPicked_;
};

// The press-and-hold record button: a transparent 64 x 64 square that takes every pointer event
// inside it, its content centred. One recording at a time for the whole process.
class MicTapButton : public QWidget {
    Q_OBJECT
public:
    using OnRecording = std::function<void(bool shown)>;
    MicTapButton(QWidget* content, OnPicked onDone, OnRecording onRecording, QWidget* parent = nullptr);
    ~MicTapButton() override;

    // The pointer went down / came up (or was cancelled); what the mouse events call.
    void press();
    void release();

    static constexpr qint64 kShowAfterMs = 300;
    static constexpr qint64 kLimitMs = 600000;
    static constexpr qint64 kShortestMs = 300;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override { e->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { e->accept(); }
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    OnPicked onDone_;
    OnRecording onRecording_;
};

// What a file row does on a tap, for a caller that draws its own row: picks a file of the kind and
// reports it (or the error text) once.
void pickFileOfKind(const QString& kind, OnPicked onPicked);

QWidget* fileTap(const QString& kind, const QIcon& icon, const QString& label, OnPicked onPicked);
QWidget* imagePick(QWidget* content, OnPicked onPicked);
QWidget* micTap(QWidget* content, OnPicked onDone, MicTapButton::OnRecording onRecording);

// The process-wide state of the microphone button (what a test looks at).
struct MicState {
    std::optional<qint64> startedAt;
    bool showTimerActive = false;
    bool limitTimerActive = false;
    bool stoppedByLimit = false;
};
MicState micState();

} // namespace qz
