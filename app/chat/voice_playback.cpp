#include "voice_playback.h"

#include <QDebug>
#include <QPointer>
#include <algorithm>

#include "clock.h"
#include "server/endpoints.h"

namespace qz {

namespace {
QCoro::Task<void> runVoiceTask(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qWarning() << "voice playback:" << e.what();
    } catch (...) {
        qWarning() << "voice playback failed";
    }
}
// The clip has played out: the host stops at (or a hair before) its end.
constexpr double kFinishedAbove = 0.98;
} // namespace

VoicePlayback::VoicePlayback(std::unique_ptr<VoiceEngine> engine, QObject* parent)
    : QObject(parent), engine_(engine ? std::move(engine) : std::make_unique<VoiceEngine>()) {}

VoicePlayback::~VoicePlayback() = default;

void VoicePlayback::toggleUrl(const QString& key, const QString& url) {
    if (key.isEmpty()) return;
    runVoiceTask(toggle(Start{key, url, {}, {}, false}));
}

void VoicePlayback::toggleBytes(const QByteArray& bytes, const QString& mimeType) {
    runVoiceTask(toggle(Start{draftKey(), {}, bytes, mimeType.isEmpty() ? QStringLiteral("audio/mp4") : mimeType, true}));
}

void VoicePlayback::clear() {
    const bool loaded = !current_.isEmpty() || playing_;
    ++turn_;
    current_.clear();
    playing_ = false;
    progress_ = 0;
    if (!loaded) return;
    runVoiceTask(stopHost());
    notify();
}

QCoro::Task<void> VoicePlayback::stopHost() { co_await engine_->stop(); }

QCoro::Task<void> VoicePlayback::toggle(Start start) {
    QPointer<VoicePlayback> self(this);
    if (start.key == current_ && playing_) {
        co_await engine_->pause();
        if (!self || start.key != current_) co_return;
        ++turn_;
        playing_ = false;
        notify();
        co_return;
    }
    if (start.key == current_ && !playing_ && progress_ > 0) {
        co_await engine_->resume();
        if (!self || start.key != current_) co_return;
        ++turn_;
        playing_ = true;
        notify();
        startPoll();
        co_return;
    }
    co_await begin(std::move(start));
}

QCoro::Task<void> VoicePlayback::begin(Start start) {
    QPointer<VoicePlayback> self(this);
    const qint64 mine = ++turn_;
    // Whatever stops or refuses the start, the clip must not stay marked as playing at 0 with
    // nobody watching it: it is unloaded and the failure told.
    try {
        co_await engine_->stop();
    } catch (const VoiceEngineError& e) {
        if (self) fail(mine, e.text());
        co_return;
    }
    if (!self || turn_ != mine) co_return;
    current_ = start.key;
    progress_ = 0;
    playing_ = true;
    notify();
    try {
        if (start.fromBytes) {
            if (start.bytes.isEmpty()) throw VoiceEngineError(QStringLiteral("empty recording"));
            co_await engine_->playBytes(start.bytes, start.mime);
        } else {
            // A peer's text reaches the host's player only when it names the product's own media.
            const std::optional<QUrl> safe = Endpoints::productUrl(start.url);
            if (!safe) throw VoiceEngineError(QStringLiteral("not a media URL"));
            const QString url = safe->toString();
            co_await engine_->play(url);
        }
    } catch (const VoiceEngineError& e) {
        if (self) fail(mine, e.text());
        co_return;
    }
    if (!self || turn_ != mine) co_return;
    startPoll();
}

void VoicePlayback::fail(qint64 turn, const QString& error) {
    // A newer toggle or clear owns the state now.
    if (turn != turn_) return;
    ++turn_;
    current_.clear();
    playing_ = false;
    progress_ = 0;
    notify();
    if (onError) onError(error);
}

void VoicePlayback::startPoll() {
    if (polling_) return;
    polling_ = true;
    runVoiceTask(poll());
}

QCoro::Task<void> VoicePlayback::poll() {
    QPointer<VoicePlayback> self(this);
    const auto going = [this] { return playing_ && !current_.isEmpty(); };
    while (going()) {
        co_await Clock::sleep(kPollMs);
        if (!self) co_return;
        if (!going()) break;
        const qint64 asked = turn_;
        VoiceHostState state;
        try {
            state = co_await engine_->state();
        } catch (const std::exception&) {
            // The host could not say: the clip is left as it is, unwatched.
            if (self) polling_ = false;
            co_return;
        }
        if (!self) co_return;
        // Asked about a clip (or a pause) that a toggle has replaced since.
        if (asked != turn_) continue;
        if (!state.error.isEmpty()) {
            ++turn_;
            playing_ = false;
            progress_ = 0;
            notify();
            polling_ = false;
            if (onError) onError(state.error);
            co_return;
        }
        if (state.duration > 0) progress_ = std::clamp(state.position / state.duration, 0.0, 1.0);
        playing_ = state.playing;
        // Played to the end: shown stopped at the start, so a tap plays it again.
        if (!state.playing && progress_ > kFinishedAbove) progress_ = 0;
        notify();
    }
    polling_ = false;
}

} // namespace qz
