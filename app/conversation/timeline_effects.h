#pragma once
// The timeline's per-row effects: the slide-in of messages that arrive while the chat is open,
// the pop of a live reaction's chip, the shrink-and-spring of a pressed row, the moving waveform
// of the playing voice clip, and the rows that vanish and collapse under the delete animation.
// The rows hold no state: this keeps when each effect started and, on each frame of one driver
// that runs only while something moves, hands the timeline each row's presentation.

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

class FrameDriver;
class Timeline;
struct RowState;

class TimelineEffects : public QObject {
    Q_OBJECT
public:
    explicit TimelineEffects(Timeline* list);

    // New inputs: another chat starts over (and counts arrivals from now); the same chat's new
    // messages slide in, a fresh live reaction pops its chip, the playing clip's waveform moves.
    void inputsChanged(bool anotherChat);
    // The chip pop and the waveform's phase of a row about to be painted.
    void decorate(const QString& id, RowState& st) const;

    // Press feedback (touch and stylus): armed on press, released on any up, cancel or long press.
    void pressDown(const QString& id);
    void pressRelease();
    qreal pressScale(const QString& id) const;

    // Rows of these messages vanish and collapse now, and come back after 4 s unless they went.
    void dust(const QStringList& ids);
    bool dusting(const QString& id) const { return dusting_.contains(id); }
    bool arriving(const QString& id) const;
    bool popping(const QString& id) const;
    bool moving() const;
    // The rows on screen whose look changes by itself (the timeline says after each paint): they
    // are painted every frame while there are any.
    void setRestless(QStringList ids);
    const QStringList& restless() const { return restless_; }

    // Captures the rows of these messages and plays the delete animation; completes 320 ms
    // after the rows vanished.
    static QCoro::Task<void> disintegrate(QPointer<Timeline> list, QStringList ids);

private:
    bool frame();
    void push(const QString& id);
    void wake();
    QString voiceRow() const;

    Timeline* list_;
    FrameDriver* driver_;
    qint64 openedAt_ = 0;
    QSet<QString> arrived_;                 // messages that played (or needed no) arrival
    QHash<QString, qint64> arrivals_;       // message ID -> start
    QString popKey_;                        // "id|emoji"
    qint64 popStart_ = 0;
    qint64 lastReactionAt_ = 0;
    QHash<QString, qint64> dusting_;        // message ID -> start of the collapse
    quint64 dustSerial_ = 0;
    // The press animation of one row at a time.
    struct Press {
        QString id;
        qreal from = 1;
        qreal to = 1;
        qint64 start = 0;
        qint64 ms = 0;
        bool spring = false;
        quint64 serial = 0;
    };
    Press press_;
    quint64 pressSerial_ = 0;
    // The playing clip's row.
    QString voiceUrl_;
    QString voiceId_;
    bool voicePlaying_ = false;
    qint64 voiceSince_ = 0;
    QStringList restless_;
};

} // namespace qz
