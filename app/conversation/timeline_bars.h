#pragma once
// The bars around the open chat's timeline: the pin bar under the header, the unsent voice clip's
// bar in place of the composer, and the search bar in place of the header while searching.

#include <QPointer>
#include <QWidget>
#include <functional>

#include <QCoro/QCoroTask>

#include "conversation/timeline_inputs.h"
#include "server/social_api_records.h"

class QLineEdit;
class QLabel;

namespace qz {

class Timeline;
class KxHoverButton;
struct KxMenuAction;

// One pinned message at a time with a meter of how many there are; a tap opens the shown pin and
// moves on to the next, a long press (or right click) lists them all.
class PinBar : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        QList<GroupPin> pins;   // in chat order
        bool canModerate = false;
        std::function<void(const GroupPin&)> onUnpin;
        std::function<void(const GroupPin&)> onOpenPinned;
        // The local jump to a message (the timeline's).
        std::function<void(const QString& id)> jumpTo;
    };
    explicit PinBar(QWidget* parent = nullptr);
    void setInputs(Inputs in);
    // Another chat opened: its first pin shows.
    void showFirst();
    int pinIndex() const;
    QString title() const;
    QString line() const;
    bool closeShown() const;
    QSize sizeHint() const override { return QSize(360, 56); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    QRectF closeRect() const;
    void longPress();
    static QCoro::Task<void> pick(QPointer<PinBar> self, QList<KxMenuAction> rows);
    Inputs in_;
    int index_ = 0;
    bool pressed_ = false;
    quint64 pressSerial_ = 0;
};

// The recorded clip waiting to be sent: discard, a pill that plays it, send.
class VoiceDraftBar : public QWidget {
    Q_OBJECT
public:
    VoiceDraftBar(qint64 seconds, VoiceState voice, std::function<void()> onPlay, std::function<void()> onDiscard,
                  std::function<void()> onSend, QWidget* parent = nullptr);
    // The player notified: playing and progress follow it.
    void setVoice(VoiceState voice);
    bool playing() const;
    qreal progress() const;
    QString durationText() const;
    QSize sizeHint() const override { return QSize(360, 46); }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    enum class Part { None, Discard, Pill, Send };
    Part partAt(QPointF pos) const;
    qint64 seconds_;
    VoiceState voice_;
    std::function<void()> onPlay_, onDiscard_, onSend_;
    Part pressed_ = Part::None;
};

// The header while searching: back, the search field, the status and the two arrows.
class TimelineSearchBar : public QWidget {
    Q_OBJECT
public:
    explicit TimelineSearchBar(Timeline* timeline, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    QString status() const;
    bool olderEnabled() const;
    bool newerEnabled() const;
    // Focus the field (after the search opened).
    void focusField();

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    void sync();
    QPointer<Timeline> timeline_;
    KxHoverButton* back_ = nullptr;
    QLineEdit* field_ = nullptr;
    QLabel* status_ = nullptr;
    KxHoverButton* older_ = nullptr;
    KxHoverButton* newer_ = nullptr;
};

} // namespace qz
