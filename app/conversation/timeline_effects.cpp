/*
 * Drives the timeline's motion: new messages sliding in, a reaction chip popping, the playing
 * clip's waveform, the press shrink and spring, and rows turning to dust. Start times are kept per
 * effect, and each frame works out the current pose from the monotonic clock, so a late frame
 * skips ahead instead of slowing the motion. Slide, press and dust reach the list as a row effect
 * through push(), while pop and wave are written into the row's paint state by decorate() and need
 * only a repaint. Inputs and gestures change the state and then call wake(), and frame() reports
 * through moving() whether anything is left to animate.
 */
#include "timeline_effects.h"

#include <QRandomGenerator>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroSignal>

#include "clock.h"
#include "conversation/conversation_effects.h"
#include "conversation/dust.h"
#include "conversation/timeline.h"
#include "conversation/timeline_rows.h"
#include "kit/kx_style.h"

namespace qz {

namespace {

// The length must not be zero, since it is the divisor; a press with no length yet is guarded for
// at its callers. A start still ahead of the clock gives 0, and anything past the end gives 1.
qreal progressOf(qint64 start, qint64 ms) { return std::clamp(qreal(Clock::monotonic() - start) / ms, 0.0, 1.0); }

// Takes its pieces by value and a ready seed because it runs on a worker thread, sharing no
// generator with the UI thread.
QList<QList<DustGrain>> grainsWith(QList<DustPiece> pieces, quint32 seed) {
    QRandomGenerator random(seed);
    return grainsOfAll(pieces, random);
}

} // namespace

TimelineEffects::TimelineEffects(Timeline* list) : QObject(list), list_(list) {
    driver_ = new FrameDriver(list, [this] { return frame(); });
}

// ---- inputs ----

void TimelineEffects::inputsChanged(bool anotherChat) {
    const TimelineModel& model = list_->model();
    const TimelineInputs& in = list_->inputs();
    const qint64 now = Clock::now();
    const qint64 mono = Clock::monotonic();
    if (anotherChat) {
        openedAt_ = now;
        arrived_.clear();
        arrivals_.clear();
        dusting_.clear();
        // Raising both serials turns timers still pending from the previous chat into no-ops, so
        // they cannot touch the new chat's rows.
        ++dustSerial_;
        press_ = Press{};
        ++pressSerial_;
        popKey_.clear();
        voiceUrl_.clear();
        voiceId_.clear();
        voicePlaying_ = false;
    }
    // Messages sent since the chat opened slide in once, when they first come.
    const QList<TextMessage>& ms = model.messages();
    // The newest few are all looked at: control messages and pending sends may stand out of order.
    for (qsizetype i = ms.size() - 1; i >= 0; --i) {
        // With 100 messages, indices 99 to 36 are examined even when old; below 36 the first
        // message older than the opening ends the scan.
        if (ms[i].sendTime() < openedAt_) {
            if (i < ms.size() - 64) break;
            continue;
        }
        const QString& id = ms[i].clientMsgID();
        if (arrived_.contains(id)) continue;
        // Marked as seen before the row check, so a message without a row now will not slide in if
        // it gains one later.
        arrived_.insert(id);
        if (model.rowOf(id) >= 0) {
            arrivals_.insert(id, mono);
            push(id);
        }
    }
    // A live reaction pops its chip, once per arrival, and only where a chip of it shows.
    if (in.lastReactionAt != lastReactionAt_) {
        lastReactionAt_ = in.lastReactionAt;
        const qsizetype bar = in.lastReaction.indexOf(u'|');
        const qint64 age = now - in.lastReactionAt;
        // The key reads as message id, bar, emoji, and the id must not be empty. A stamp ahead of
        // the clock gives a negative age and is ignored.
        if (bar > 0 && age >= 0 && age < Fx::kPopWindowMs) {
            const QString id = in.lastReaction.left(bar);
            const QString emoji = in.lastReaction.mid(bar + 1);
            bool shown = false;
            if (const auto* chips = model.reactions(id))
                for (const ReactionChip& c : *chips) shown = shown || c.emoji == emoji;
            if (shown) {
                popKey_ = in.lastReaction;
                popStart_ = mono;
            }
        }
    }
    // The playing clip's row: its waveform moves while it plays.
    if (in.voice.current != voiceUrl_) {
        voiceUrl_ = in.voice.current;
        voiceId_.clear();
        for (qsizetype i = ms.size() - 1; i >= 0 && !voiceUrl_.isEmpty(); --i)
            if (ms[i].mediaURL() == voiceUrl_ && ms[i].mediaKind() == u"voice") {
                voiceId_ = ms[i].clientMsgID();
                break;
            }
    }
    const bool playing = in.voice.playing && !voiceId_.isEmpty();
    // Only the change from stopped to playing restarts the wave's clock, so other input changes
    // during playback do not make the waveform jump.
    if (playing && !voicePlaying_) voiceSince_ = mono;
    voicePlaying_ = playing;
    wake();
}

void TimelineEffects::decorate(const QString& id, RowState& st) const {
    // The size test keeps the index in bounds, and the bar test stops an id from matching a longer
    // one it begins: "12" does not match "123|x".
    if (!popKey_.isEmpty() && popKey_.size() > id.size() && popKey_.startsWith(id) && popKey_[id.size()] == u'|') {
        const qreal v = progressOf(popStart_, Fx::kPopMs);
        if (v < 1) {
            const PopInPose pose = popInPose(v);
            st.popEmoji = popKey_.mid(id.size() + 1);
            st.popScale = pose.scale;
            st.popLift = pose.lift;
        }
    }
    if (voicePlaying_ && id == voiceId_) {
        // The remainder wraps the phase into 0 up to but not including 1: two and a quarter
        // periods after the start it is 0.25.
        st.wavePhase = qreal((Clock::monotonic() - voiceSince_) % Fx::kWavePhaseMs) / Fx::kWavePhaseMs;
        // Painted on screen: the phase moves while it shows.
        driver_->start();
    }
}

bool TimelineEffects::arriving(const QString& id) const {
    const auto it = arrivals_.constFind(id);
    return it != arrivals_.constEnd() && progressOf(*it, Fx::kArriveMs) < 1;
}

bool TimelineEffects::popping(const QString& id) const {
    return !popKey_.isEmpty() && popKey_.startsWith(id + u'|') && progressOf(popStart_, Fx::kPopMs) < 1;
}

// ---- press ----

void TimelineEffects::pressDown(const QString& id) {
    const quint64 serial = ++pressSerial_;
    // A second press on the same row keeps the running animation, so the shrink can take over from
    // the scale the row has then.
    if (press_.id != id) press_ = Press{id};
    Clock::singleShot(Fx::kPressArmMs, this, [this, serial, id] {
        // A release, a newer press or a change of chat within the delay raises the serial, so a
        // short tap never shrinks the row.
        if (serial != pressSerial_ || !list_->isVisible()) return;
        const qreal from = pressScale(id);
        press_ = Press{id, from, Fx::kPressScale, Clock::monotonic(), Fx::kPressShrinkMs, false, serial};
        wake();
    });
}

void TimelineEffects::pressRelease() {
    ++pressSerial_;
    if (press_.id.isEmpty()) return;
    const qreal now = pressScale(press_.id);
    const bool idle = progressOf(press_.start, std::max<qint64>(1, press_.ms)) >= 1;
    // The row is at full size with nothing running, as after a tap released before the shrink
    // began, so there is nothing to spring back.
    if (now == 1 && (idle || press_.ms == 0)) return;
    press_ = Press{press_.id, now, 1, Clock::monotonic(), Fx::kPressSpringMs, true, pressSerial_};
    wake();
}

qreal TimelineEffects::pressScale(const QString& id) const {
    if (id != press_.id || press_.ms <= 0) return 1;
    const qreal v = progressOf(press_.start, press_.ms);
    const qreal c = press_.spring ? KxCurve::elasticOut(v) : easeOut(v);
    // Going from 1 to 0.9 with the curve at 0.5 gives 0.95. The elastic curve overshoots its
    // target, which the clamp keeps within limits.
    return std::clamp(press_.from + (press_.to - press_.from) * c, Fx::kPressMin, Fx::kPressMax);
}

// ---- dust ----

void TimelineEffects::dust(const QStringList& ids) {
    const qint64 start = Clock::monotonic();
    for (const QString& id : ids) {
        // The start time doubles as a token: if the same row is dusted again, the earlier timer
        // finds another start and leaves the newer run alone.
        dusting_.insert(id, start);
        push(id);
    }
    const quint64 serial = dustSerial_;
    Clock::singleShot(Dust::kDustingMs, this, [this, ids, start, serial] {
        if (serial != dustSerial_) return;
        for (const QString& id : ids)
            if (dusting_.value(id, -1) == start) {
                dusting_.remove(id);
                push(id);
            }
    });
    wake();
}

// The arguments are taken by value so that they outlive the suspensions, and the guarded pointer
// tells afterwards whether the view is still there.
QCoro::Task<void> TimelineEffects::disintegrate(QPointer<Timeline> list, QStringList ids) {
    QStringList order;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!seen.contains(id)) {
            seen.insert(id);
            order << id;
        }
    if (!list || order.isEmpty() || !list->isVisible() || list->width() <= 0 || list->height() <= 0) co_return;
    QWidget* host = list->window();
    const QRectF clip(QPointF(list->mapTo(host, QPoint(0, 0))), QSizeF(list->size()));
    const qreal ratio = std::min(list->devicePixelRatioF(), Dust::kMaxRatio);
    // A row can show its dust when it lies within a grain's drift of the list's box.
    const QRectF reach = QRectF(list->rect()).adjusted(-Dust::kDriftRight, 0, 0, Dust::kDriftUp);
    QList<DustPiece> pieces;
    for (const QString& id : order) {
        // The cap limits only the pictures; rows beyond it, or out of reach, still collapse
        // because dust() gets the whole order.
        if (pieces.size() >= Dust::kMaxPieces) break;
        const auto r = list->rowRect(id);
        if (!r || r->isEmpty()) continue;
        const QRectF near = r->intersected(reach);
        if (near.width() <= 0 || near.height() <= 0) continue;
        DustPiece piece;
        QRectF ink;
        piece.image = list->rowInk(id, ratio, &ink);
        if (piece.image.isNull()) continue;
        piece.ratio = ratio;
        piece.rect = QRectF(list->mapTo(host, ink.topLeft()), ink.size());
        piece.pixels = piece.image.format() == QImage::Format_ARGB32_Premultiplied ? piece.image : piece.image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        pieces << piece;
    }
    QList<QList<DustGrain>> grains;
    if (!pieces.isEmpty()) {
        // Cutting ~31,000 grains is plain arithmetic over the pictures: off the UI thread.
        QFutureWatcher<QList<QList<DustGrain>>> cutting;
        // The worker gets its own copy of the list, so the pieces here stay valid for the cloud
        // after the wait.
        cutting.setFuture(QtConcurrent::run(grainsWith, pieces, QRandomGenerator::global()->generate()));
        // The watcher reports on a later turn of the event loop even when the work is done
        // already, so the view always may have gone here.
        auto finished = qCoro(&cutting, &QFutureWatcherBase::finished);
        co_await finished;
        grains = cutting.result();
    }
    // The chat closed while the grains were cut: the pictures go with this frame.
    if (!list || !list->isVisible()) co_return;
    // No suspension lies between hiding the rows and creating the cloud, so no turn of the event
    // loop shows one without the other.
    list->effects()->dust(order);
    if (!pieces.isEmpty()) {
        auto* cloud = new DustCloud(host, std::move(pieces), clip, std::move(grains));
        Q_UNUSED(cloud);
    }
    co_await Clock::sleep(Dust::kPlayMs);
}

// ---- frames ----

void TimelineEffects::wake() {
    if (moving()) driver_->start();
}

void TimelineEffects::setRestless(QStringList ids) {
    restless_ = std::move(ids);
    wake();
}

bool TimelineEffects::moving() const {
    // Arrivals count until frame() erases them, even when their time is up, which gives each a
    // last push to clear its effect.
    if (!arrivals_.isEmpty()) return true;
    if (!restless_.isEmpty()) return true;
    if (!popKey_.isEmpty() && progressOf(popStart_, Fx::kPopMs) < 1) return true;
    for (auto it = dusting_.cbegin(); it != dusting_.cend(); ++it)
        if (progressOf(*it, Dust::kCollapseMs) < 1) return true;
    if (!press_.id.isEmpty() && press_.ms > 0 && progressOf(press_.start, press_.ms) < 1) return true;
    return voicePlaying_ && list_->rowRect(voiceId_).has_value();
}

bool TimelineEffects::frame() {
    for (auto it = arrivals_.begin(); it != arrivals_.end();) {
        const QString id = it.key();
        if (progressOf(*it, Fx::kArriveMs) >= 1) {
            // Erased before the push below, so push() no longer finds the arrival and puts the row
            // back at rest.
            it = arrivals_.erase(it);
        } else {
            ++it;
        }
        push(id);
    }
    QStringList collapsing;
    // The 32 ms of grace let a frame that lands just after the end still push the final height of
    // zero.
    for (auto it = dusting_.cbegin(); it != dusting_.cend(); ++it)
        if (progressOf(*it, Dust::kCollapseMs) < 1 || Clock::monotonic() - *it < Dust::kCollapseMs + 32) collapsing << it.key();
    for (const QString& id : collapsing) push(id);
    if (!press_.id.isEmpty()) {
        push(press_.id);
        // Only a finished return to full size is forgotten. A held press ends at its shrunken
        // scale and must stay, or the row would jump back under the finger.
        if (press_.ms > 0 && progressOf(press_.start, press_.ms) >= 1 && press_.to == 1) press_ = Press{};
    }
    if (!popKey_.isEmpty()) {
        const QString id = popKey_.left(popKey_.indexOf(u'|'));
        if (const auto r = list_->rowRect(id)) list_->update(r->toAlignedRect());
        if (progressOf(popStart_, Fx::kPopMs) >= 1) popKey_.clear();
    }
    if (voicePlaying_)
        if (const auto r = list_->rowRect(voiceId_)) list_->update(r->toAlignedRect());
    for (const QString& id : std::as_const(restless_))
        if (const auto r = list_->rowRect(id)) list_->update(r->toAlignedRect());
    return moving();
}

// Rebuilds the row's whole effect from the current state, so overlapping effects combine and a row
// with none left is cleared.
void TimelineEffects::push(const QString& id) {
    RowEffect fx;
    bool any = false;
    if (const auto it = arrivals_.constFind(id); it != arrivals_.constEnd()) {
        const ArrivePose pose = arrivePose(progressOf(*it, Fx::kArriveMs));
        if (pose.opacity < 1) {
            const auto r = list_->rowRect(id);
            fx.opacity = pose.opacity;
            // The slide is a share of the row's own height: 0.25 of an 80 pixel row starts it 20
            // pixels lower.
            fx.offset = QPointF(0, pose.below * (r ? r->height() : 0));
            any = true;
        }
    }
    const qreal s = pressScale(id);
    if (s != 1) {
        fx.scale = s;
        const auto row = list_->rowRect(id);
        const auto body = list_->bodyRect(id);
        if (row && body) fx.pivot = body->center() - row->topLeft();
        any = true;
    }
    if (const auto it = dusting_.constFind(id); it != dusting_.constEnd()) {
        // Comes last so that dust overrides an arrival's opacity. Halfway through, the cubic ease
        // is at 0.875, leaving an eighth of the height.
        fx.opacity = 0;
        fx.heightFactor = 1 - easeOutCubic(progressOf(*it, Dust::kCollapseMs));
        any = true;
    }
    if (any) list_->setRowEffect(id, fx);
    else list_->clearRowEffect(id);
}

} // namespace qz
