/*
 * Runs one call at a time for the account as a phase machine, driven by chat signals, host
 * actions, timers and the user's own choices. Invites and answers move phase_ forward, finish
 * sends the closing signal, and clear brings everything back to idle. Work that waits on the
 * network keeps a copy of serial_ and compares it on resuming, so a late result cannot touch a
 * newer call. In the away phase this device only watches a call held by another device of the
 * account. State changes go through notify, which gathers them into one changed signal.
 */
#include "call_session.h"

#include <QCoreApplication>
#include <QGuiApplication>

#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "bridge/call_native.h"
#include "bridge/platform_bridge.h"
#include "clock.h"
#include "gateway/im_gateway.h"
#include "server/call_api.h"
#include "server/json_util.h"

namespace qz {

namespace {
// The task is taken by value, so this coroutine's own frame keeps it alive until it has finished.
QCoro::Task<void> swallow(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Nobody waits for this task: its error has nowhere to go.
    }
}

bool is(const QString& text, const char* value) { return text == QLatin1String(value); }

// The host's flags arrive as text: "1" or "true" mean on.
bool flagOf(const QString& argument) { return argument == QLatin1String("1") || argument == QLatin1String("true"); }

constexpr qint64 kTickMs = 1000;
// How many "action:callID" keys noteSentHere keeps; a ninth pushes out the oldest.
constexpr int kSentLimit = 8;
} // namespace

CallSession::CallSession(ImGateway& gateway, Session session, QObject* parent)
    : QObject(parent), gateway_(&gateway), session_(std::move(session)) {
    // The four timers are children of this object, so Qt deletes them with it. Three are single
    // shots that must be started anew each time; only the ticker repeats.
    timeoutTimer_ = new Timer(this);
    timeoutTimer_->setSingleShot(true);
    QObject::connect(timeoutTimer_, &Timer::timeout, this, &CallSession::onTimeout);
    ticker_ = new Timer(this);
    ticker_->setInterval(kTickMs);
    QObject::connect(ticker_, &Timer::timeout, this, &CallSession::onTick);
    lostTimer_ = new Timer(this);
    lostTimer_->setSingleShot(true);
    QObject::connect(lostTimer_, &Timer::timeout, this, &CallSession::onLost);
    peerWait_ = new Timer(this);
    peerWait_->setSingleShot(true);
    QObject::connect(peerWait_, &Timer::timeout, this, &CallSession::onPeerWaitOver);
    // The cast gives null in a program with a plain QCoreApplication, which has no application
    // state to follow.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        QObject::connect(gui, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive) run(recheckMedia());
        });
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { run(abandon()); });
    CallNative::listen();
    // Last: actions the host sent before any session listened arrive right here.
    CallNative::bindAction(this, [this](const QString& method, const QString& argument) { onNative(method, argument); });
}

CallSession::~CallSession() { dispose(); }

// Starts a step without waiting for it and drops its error. A step whose failure must be shown or
// undone has to catch it itself, as invite and accept do.
void CallSession::run(QCoro::Task<void>&& task) { swallow(std::move(task)); }

// ---- notify

void CallSession::notify() {
    if (disposed_) return;
    // The machine stays awake exactly while a call rings, connects or talks on this device.
    const bool awake = busyHere();
    // The host hears of a change only, and at once, ahead of the early return below that merges
    // repaints.
    if (awake != keptAwake_) {
        keptAwake_ = awake;
        CallNative::keepAwake(awake);
    }
    if (changePending_) return;
    changePending_ = true;
    // Queued, so several calls in one step give one signal, and listeners see the final state:
    // clear notifies twice but changed is emitted once.
    QMetaObject::invokeMethod(this, &CallSession::emitChanged, Qt::QueuedConnection);
}

void CallSession::emitChanged() {
    // Lowered before the signal goes out, so a listener that causes another notify gets a further
    // signal rather than losing it.
    changePending_ = false;
    if (!disposed_) emit changed();
}

// Whole seconds since the call started, rounded down: 61900 ms give 61. Zero before the start, and
// also when the clock was set back behind it.
qint64 CallSession::seconds() const {
    if (!startedAt_) return 0;
    return std::max<qint64>(0, (Clock::now() - *startedAt_) / 1000);
}

// ---- steps

void CallSession::reset() {
    // Puts back the per-call state but leaves the phase, the peer, the kind, the room and the call
    // ID to the caller. It wipes error_, callerID_ and startedAt_, so a new call must run it
    // before filling those in.
    error_.clear();
    callerID_.clear();
    peerRinging_ = false;
    elapsed_ = 0;
    startedAt_.reset();
    ending_ = false;
    lostTimer_->stop();
    micOn_ = true;
    cameraOn_ = false;
    speakerOn_ = false;
    near_ = false;
    joining_ = false;
    micBlocked_ = false;
    camBlocked_ = false;
    askOnResume_ = false;
    peerMicOn_ = true;
    peerPresent_ = false;
    peerMicBlocked_ = false;
    peerCamBlocked_ = false;
}

// Needs the new call's kind_ to be in place: camera and speaker start on for a video call and off
// for a voice call.
void CallSession::mediaDefaults() {
    micOn_ = true;
    cameraOn_ = video();
    speakerOn_ = video();
    frontCamera_ = true;
}

// Makes every coroutine still holding the previous number give up when it resumes; goAway raises
// it too. clear does not, which is why some waiters look at phase_ as well.
void CallSession::beginCall() { ++serial_; }

void CallSession::noteSentHere(const QString& action, const QString& callID) {
    const QString key = action + u':' + callID;
    // Removing the key first keeps it unique and moves a repeated one to the newest end, so it is
    // dropped last.
    sentHere_.removeAll(key);
    sentHere_ << key;
    while (sentHere_.size() > kSentLimit) sentHere_.removeFirst();
}

void CallSession::startRing(bool outgoing) {
    CallNative::ringStop();
    CallNative::ringStart(outgoing);
}

void CallSession::stopRing() { CallNative::ringStop(); }

// One ringing limit serves both sides: the caller's starts once the invite is acknowledged, the
// callee's when the invite arrives.
void CallSession::armTimeout() {
    timeoutTimer_->stop();
    timeoutTimer_->start(kRingMs);
}

void CallSession::ring(const QString& action, const QString& peerID) {
    // A call cleared meanwhile has nothing left to ring about.
    if (phase_ == CallPhase::idle || callID_.isEmpty()) return;
    // The gateway may be gone by now; the request then goes out with an empty face and name.
    const ImGateway* g = gateway_;
    const QString face = g ? g->faceURL() : QString();
    const QString name = g ? g->nickname() : QString();
    run(CallApi::ring(action, callID_, face, kind_, name, peerID, room_, session_, video()));
}

// Addressed to this account's own ID instead of the peer's, once a call has been accepted or
// rejected here.
void CallSession::quietMyPhone() { ring(QStringLiteral("elsewhere"), me()); }

// Sends one signal about the current call to its peer. Without a peer or a call it returns
// quietly, but a missing gateway or a failed send throws, so callers that must go on need a catch.
// The arguments are by value because the coroutine can outlive the caller's strings.
QCoro::Task<void> CallSession::send(QString action, qint64 secs) {
    if (peerID_.isEmpty() || callID_.isEmpty()) co_return;
    QPointer<ImGateway> gateway = gateway_;
    if (!gateway) throw GatewayException(L(QStringLiteral("发送失败")));
    CallSignal s;
    // The signal is filled in completely before the wait, because clear may empty the members
    // while it is on its way; the code after the wait reads s for the same reason.
    s.action = action;
    s.callID = callID_;
    s.room = room_;
    s.kind = kind_;
    s.from = me();
    s.to = peerID_;
    s.caller = callerID_.isEmpty() ? me() : callerID_;
    s.seconds = secs;
    SendTextOptions options;
    options.recvUserID = peerID_;
    options.serviceKind = QStringLiteral("call");
    options.clientMsgID = s.clientMsgID(me());
    const QString text = s.encode();
    // Noted before sending: the account's own copy can come back ahead of the acknowledgement, and
    // handleOwn would then take it for another device's call.
    if (action == QLatin1String("invite") || action == QLatin1String("accept")) noteSentHere(action, s.callID);
    QPointer<CallSession> self(this);
    QCoro::Task<TextMessage> sending = gateway->sendText(text, options);
    const TextMessage acked = co_await std::move(sending);
    if (!self || disposed_) co_return;
    emit sent(acked);
    // Only these actions are also passed on through CallApi; accept, hangup and drop travel as
    // chat messages alone.
    static const QStringList rung = {QStringLiteral("invite"), QStringLiteral("cancel"), QStringLiteral("reject"),
                                     QStringLiteral("timeout"), QStringLiteral("busy")};
    if (!rung.contains(action)) co_return;
    // Of the call the signal was about, even when it ended while the signal was on its way.
    const ImGateway* g = gateway_;
    run(CallApi::ring(action, s.callID, g ? g->faceURL() : QString(), s.kind, g ? g->nickname() : QString(), s.to,
                      s.room, session_, s.isVideo()));
}

// Works from the signal and not from the current call, since a busy reply is about a call this
// device never takes up. An invite without a caller gets its sender as the caller.
void CallSession::reply(const CallSignal& signal, const QString& action) {
    run(sendReply(signal.copyWith(action, signal.caller.isEmpty() ? signal.from : signal.caller)));
}

QCoro::Task<void> CallSession::sendReply(CallSignal signal) {
    QPointer<ImGateway> gateway = gateway_;
    if (!gateway) co_return;
    SendTextOptions options;
    // The reply keeps the invite's from, so that field names the one to answer.
    options.recvUserID = signal.from;
    options.serviceKind = QStringLiteral("call");
    options.clientMsgID = signal.clientMsgID(me());
    const QString text = signal.encode();
    QPointer<CallSession> self(this);
    QCoro::Task<TextMessage> sending = gateway->sendText(text, options);
    const TextMessage acked = co_await std::move(sending);
    if (self && !disposed_) emit self->sent(acked);
}

// The ringtone waits until the host has shown its window, and the call may have moved on by then,
// hence the checks after the wait.
QCoro::Task<void> CallSession::presentIncoming(QString callID, QString face, QString title, bool video) {
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    co_await CallNative::showIncoming(callID, title, video, face);
    // Answered, declined or ended while the host raised its window: nothing rings any more.
    if (!self || disposed_ || serial_ != mine || phase_ != CallPhase::incoming) co_return;
    startRing(false);
}

// Proximity is watched only in a live voice call with the speaker off. Once it is no longer
// wanted, near_ is lowered here instead of waiting for the host to report it.
void CallSession::syncEar() {
    const bool wanted = phase_ == CallPhase::live && !video() && !speakerOn_;
    CallNative::setProximity(wanted);
    if (!wanted && near_) {
        near_ = false;
        notify();
    }
}

// ---- placing and answering

QCoro::Task<void> CallSession::invite(QString kind, QString face, QString peerID, QString title) {
    // A refused call only sets error_ and leaves the current one as it is. Otherwise all fields,
    // the host's window and the ring are in place before the invite is sent, so the user sees the
    // call without waiting for the network.
    if (disposed_) co_return;
    if (phase_ != CallPhase::idle) {
        error_ = phase_ == CallPhase::away ? L(QStringLiteral("正在另一台设备通话中，不能再打电话"))
                                           : L(QStringLiteral("您已经在通话中啦！"));
        notify();
        co_return;
    }
    // A signal to oneself would come back with this account as sender and be handled as an own
    // copy, never as an incoming call.
    if (peerID.isEmpty() || peerID == me()) {
        error_ = L(QStringLiteral("呼叫没发出去"));
        notify();
        co_return;
    }
    reset();
    peerID_ = peerID;
    title_ = title;
    face_ = face;
    // Anything but "video" becomes a voice call.
    kind_ = kind == QLatin1String("video") ? QStringLiteral("video") : QStringLiteral("voice");
    callerID_ = me();
    mediaDefaults();
    // Built from both IDs and the current time; the room takes the same name.
    callID_ = callRoomName(me(), peerID_, Clock::now());
    room_ = callID_;
    beginCall();
    phase_ = CallPhase::outgoing;
    notify();
    // The lambda captures nothing and gets its values as parameters, which are copied into the
    // coroutine's frame; captures would die with the temporary lambda at the first wait. The media
    // request runs beside the ringing and does not hold up the invite.
    run([](QPointer<CallSession> self, bool video, qint64 mine) -> QCoro::Task<void> {
        co_await CallNative::requestMedia(video);
        if (self && video && self->stillCall(mine)) co_await self->startPreview();
    }(this, video(), serial_));
    CallNative::showOutgoing(callID_, title_, video(), face_);
    startRing(true);
    bridgeKeepAlive();
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    bool sent = true;
    try {
        const QString action = QStringLiteral("invite");
        QCoro::Task<void> sending = send(action);
        co_await std::move(sending);
    } catch (const std::exception&) {
        sent = false;
    }
    // With another serial a different call has taken over during the send, and neither its fields
    // nor its timer may be touched.
    if (!self || disposed_ || serial_ != mine) co_return;
    if (!sent) {
        // Comes before the message is set, because clear wipes error_ through reset.
        clear();
        error_ = L(QStringLiteral("呼叫没发出去"));
        notify();
        co_return;
    }
    armTimeout();
}

// Entry for signals from the chat and for invites from the host. An invite may open a call; other
// signals count only when they fit the current call and its peer.
void CallSession::handle(const CallSignal& s, const QString& face, const QString& name) {
    if (disposed_) return;
    if (s.from == me()) {
        handleOwn(s, face, name);
        return;
    }
    if (is(s.action, "invite")) {
        if (s.to != me()) return;
        if (phase_ != CallPhase::idle) {
            // A second copy of the current call's invite is dropped without an answer. An invite
            // to another call gets busy, even while this device only watches a call in the away
            // phase.
            if (s.callID != callID_) reply(s, QStringLiteral("busy"));
            return;
        }
        reset();
        peerID_ = s.from;
        title_ = name;
        face_ = face;
        kind_ = s.kind;
        callerID_ = s.caller.isEmpty() ? s.from : s.caller;
        callID_ = s.callID;
        room_ = s.room;
        mediaDefaults();
        beginCall();
        phase_ = CallPhase::incoming;
        notify();
        bridgeKeepAlive();
        reply(s, QStringLiteral("ringing"));
        run(presentIncoming(callID_, face_, title_, video()));
        // Armed without waiting for the host's window, so the call also expires when that window
        // is slow to come or fails.
        armTimeout();
        // The user may have answered at the host before the invite got here. A remembered
        // rejection is used up by removeAll, and hangup then sends "reject" because the phase is
        // incoming.
        if (rejectedByHost_.removeAll(callID_) > 0) {
            run(hangup());
        } else if (!pendingAccept_.isEmpty() && pendingAccept_ == callID_) {
            pendingAccept_.clear();
            run(accept());
        }
        return;
    }
    // Only the other party of the current call speaks for it.
    if (phase_ == CallPhase::idle || s.callID != callID_ || s.from != peerID_) return;
    if (phase_ == CallPhase::away) {
        if (is(s.action, "accept")) {
            // Only the first accept starts the clock, so a repeated one does not set the duration
            // back.
            if (!startedAt_) startedAt_ = Clock::now();
            notify();
        } else if (s.isTerminal()) {
            clear(false);
        }
        return;
    }
    if (is(s.action, "ringing")) {
        peerRinging_ = true;
        notify();
    } else if (is(s.action, "accept")) {
        // An accept in a later phase is ignored, so a repeated one does not connect again.
        if (phase_ == CallPhase::outgoing) {
            timeoutTimer_->stop();
            run(connect());
        }
    } else if (s.isTerminal()) {
        ending_ = true;
        clear(true);
    }
}

// Takes signals sent under this account, either from another of its devices or as copies of this
// one's. Another device's invite or accept turns this one into a watcher, and an ending of the
// current call clears it here.
void CallSession::handleOwn(const CallSignal& s, const QString& face, const QString& name) {
    // Copies of what this very device sent never make it watch its own call.
    const bool sentHere = sentHere_.contains(s.action + u':' + s.callID);
    if (is(s.action, "invite")) {
        if (phase_ == CallPhase::idle && !sentHere) goAway(s, false, face, name);
        return;
    }
    // The callee's ringing reply keeps the invite's from, mine; the intake took it only from the
    // callee or from this account, so the call and the callee are what is left to check.
    if (is(s.action, "ringing")) {
        if (phase_ == CallPhase::outgoing && s.callID == callID_ && s.to == peerID_ && !peerRinging_) {
            peerRinging_ = true;
            notify();
        }
        return;
    }
    if (is(s.action, "accept")) {
        // The idle case covers a device that did not take up the invite: it still follows a call
        // answered elsewhere. An incoming call stops ringing only if the accept is for that same
        // call.
        if (!sentHere && (phase_ == CallPhase::idle || (phase_ == CallPhase::incoming && s.callID == callID_))) {
            goAway(s, true, face, name);
        } else if (phase_ == CallPhase::away && s.callID == callID_ && !startedAt_) {
            startedAt_ = Clock::now();
            notify();
        }
        return;
    }
    // While ending_ is set, this device's own closing signal is under way and finish will clear
    // the call, so its copy must not do so first.
    if (!s.isTerminal() || ending_ || phase_ == CallPhase::idle || s.callID != callID_ || s.to != peerID_) return;
    // Another device ended a call that was only ringing or watched here, so no hangup cue is
    // played.
    if (phase_ == CallPhase::incoming || phase_ == CallPhase::away) {
        clear(false);
    } else {
        ending_ = true;
        clear(true);
    }
}

// The signal comes from this account, so the peer is its to. Raising serial_ keeps a waiting
// presentIncoming from starting the ring after the call has gone to the other device.
void CallSession::goAway(const CallSignal& s, bool started, const QString& face, const QString& name) {
    timeoutTimer_->stop();
    stopRing();
    if (phase_ == CallPhase::incoming) CallNative::ended();
    reset();
    peerID_ = s.to;
    title_ = name;
    face_ = face;
    kind_ = s.kind;
    callID_ = s.callID;
    room_ = s.room;
    // Kept for hangup, which needs to know who placed the call to choose between cancel and
    // reject.
    callerID_ = s.caller.isEmpty() ? s.from : s.caller;
    cameraOn_ = false;
    ++serial_;
    if (started) startedAt_ = Clock::now();
    phase_ = CallPhase::away;
    minimized_ = true;
    ticker_->stop();
    // Counts the watched call's duration, and lets onTick drop it if no start is ever seen.
    ticker_->start(kTickMs);
    awaySince_ = Clock::now();
    notify();
}

QCoro::Task<void> CallSession::accept() {
    if (disposed_ || phase_ != CallPhase::incoming || ending_) co_return;
    minimized_ = false;
    // Changed before the first wait, so a second accept, say from the host and the page together,
    // stops at the check above.
    phase_ = CallPhase::connecting;
    error_.clear();
    notify();
    stopRing();
    timeoutTimer_->stop();
    CallNative::connected();
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    try {
        const QString action = QStringLiteral("accept");
        QCoro::Task<void> sending = send(action);
        co_await std::move(sending);
    } catch (const std::exception&) {
        if (self && !disposed_ && serial_ == mine && phase_ == CallPhase::connecting) {
            error_ = L(QStringLiteral("接通信号没发出去"));
            notify();
        }
        co_return;
    }
    // Cancelled by the caller or ended here while the answer was on its way: nothing to join.
    if (!self || disposed_ || serial_ != mine || phase_ != CallPhase::connecting || ending_) co_return;
    // Only after the accept has gone out; when sending fails, the return above skips this.
    quietMyPhone();
    co_await connect();
}

QCoro::Task<void> CallSession::reject() {
    if (disposed_ || phase_ != CallPhase::incoming || ending_) co_return;
    const QString action = QStringLiteral("reject");
    co_await finish(action, 0, true);
}

QCoro::Task<void> CallSession::hangup() {
    if (disposed_ || phase_ == CallPhase::idle || ending_) co_return;
    QString action;
    switch (phase_) {
    case CallPhase::away:
        // A watched call that has started ends with "hangup". Before that the word depends on who
        // placed it: "cancel" if this account did, "reject" if the peer did.
        action = startedAt_ ? QStringLiteral("hangup") : callerID_ == me() ? QStringLiteral("cancel") : QStringLiteral("reject");
        break;
    case CallPhase::outgoing: action = QStringLiteral("cancel"); break;
    case CallPhase::incoming: action = QStringLiteral("reject"); break;
    default: action = QStringLiteral("hangup"); break;
    }
    // Read before the closing signal is sent, so the reported duration does not include the time
    // that sending takes.
    const qint64 secs = seconds();
    co_await finish(action, secs, false);
}

QCoro::Task<void> CallSession::dropIfLive() {
    if (disposed_ || ending_ || (phase_ != CallPhase::connecting && phase_ != CallPhase::live)) co_return;
    const QString action = QStringLiteral("drop");
    const qint64 secs = seconds();
    co_await finish(action, secs, false);
}

// Ends the call here whether or not the signal gets through. Until the send settles, ending_ makes
// a further hangup, reject, accept or timeout return at once.
QCoro::Task<void> CallSession::finish(QString action, qint64 secs, bool quietMine) {
    // Set before the send: an answer arriving meanwhile must not join a call being ended.
    ending_ = true;
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    try {
        QCoro::Task<void> sending = send(action, secs);
        co_await std::move(sending);
    } catch (const std::exception&) {
        // The call ends here anyway; the peer ends its side by its own ringing limit or media.
    }
    if (!self || disposed_ || serial_ != mine) co_return;
    // Unless the peer's ending cleared the call while this one was on its way.
    if (quietMine && phase_ != CallPhase::idle) quietMyPhone();
    // Has to follow quietMyPhone, since ring does nothing once the phase is idle and the call ID
    // is gone.
    clear();
}

// The way out when the program quits or the host says "die". A watched call is only dropped
// locally, because it goes on at the other device; the others get a closing signal that fits their
// phase.
QCoro::Task<void> CallSession::abandon() {
    switch (phase_) {
    case CallPhase::idle: co_return;
    case CallPhase::away: clear(false); co_return;
    case CallPhase::connecting:
    case CallPhase::live: co_await dropIfLive(); co_return;
    default: co_await hangup(); co_return;
    }
}

QCoro::Task<void> CallSession::leave() {
    // hangup would send an ending for the other device's call, so leaving a watched one goes
    // through abandon, which sends nothing.
    if (phase_ == CallPhase::away) co_await abandon();
    else co_await hangup();
}

void CallSession::onTimeout() {
    // The timer may fire when the call has already been answered or is being ended; only a call
    // still ringing times out.
    if (disposed_ || ending_ || (phase_ != CallPhase::outgoing && phase_ != CallPhase::incoming)) return;
    run(finish(QStringLiteral("timeout"), 0, false));
}

void CallSession::onTick() {
    if (phase_ == CallPhase::live) {
        elapsed_ = seconds();
        notify();
    } else if (phase_ == CallPhase::away) {
        // Without this limit a watched call whose accept or ending never arrived would hold the
        // phase, and invite would refuse new calls.
        if (!startedAt_ && awaySince_ && Clock::now() - *awaySince_ > kAwayUnstartedMs) {
            clear(false);
            return;
        }
        elapsed_ = seconds();
        notify();
    }
}

// Ends a watched call when its closing record turns up among the given messages, even if the live
// signal was not seen here.
void CallSession::settleAway(const QList<TextMessage>& messages) {
    if (phase_ != CallPhase::away || callID_.isEmpty()) return;
    for (const TextMessage& m : messages) {
        const auto signal = CallSignal::tryParse(m);
        // A record naming other parties was made up by its sender and ends nothing.
        if (signal && signal->callID == callID_ && signal->isTerminal() && signal->partiesOf(m)) {
            clear(false);
            return;
        }
    }
}

// Local only: the peer is told nothing, which is why finish sends first. A second call finds the
// phase idle and returns.
void CallSession::clear(bool cue) {
    if (phase_ == CallPhase::idle) return;
    if (phase_ == CallPhase::away) cue = false;
    ending_ = true;
    ++generation_;
    timeoutTimer_->stop();
    ticker_->stop();
    lostTimer_->stop();
    peerWait_->stop();
    stopRing();
    CallNative::setProximity(false);
    near_ = false;
    if (cue) CallNative::playCue(QStringLiteral("hangup"));
    CallNative::ended();
    phase_ = CallPhase::idle;
    minimized_ = false;
    notify();
    // Everything at once, before anything is awaited: a call begun afterwards keeps its own fields.
    peerID_.clear();
    title_.clear();
    face_.clear();
    callID_.clear();
    room_.clear();
    kind_ = QStringLiteral("voice");
    // reset does not cover this field, so it is emptied here.
    awaySince_.reset();
    reset();
    releaseRoom();
    notify();
}

void CallSession::minimize() {
    if (phase_ == CallPhase::idle || minimized_) return;
    minimized_ = true;
    notify();
}

void CallSession::expand() {
    if (!minimized_) return;
    minimized_ = false;
    notify();
}

// ---- host actions

void CallSession::noteRejected(const QString& callID) {
    if (callID.isEmpty()) return;
    // Remembers a rejection for handle to apply when the invite arrives. A repeated ID moves to
    // the newest end, and past the limit the oldest goes.
    rejectedByHost_.removeAll(callID);
    rejectedByHost_ << callID;
    while (rejectedByHost_.size() > kRejectedLimit) rejectedByHost_.removeFirst();
}

void CallSession::onNative(const QString& method, const QString& argument) {
    if (disposed_) return;
    if (is(method, "voipToken")) {
        run(CallApi::registerVoip(session_, argument));
        return;
    }
    if (is(method, "invite")) {
        applyNativeInvite(argument);
        return;
    }
    if (is(method, "mute")) {
        // The host reports muting and micOn_ is the opposite: "1" turns the microphone off.
        const bool on = !flagOf(argument);
        if (on != micOn_) {
            micOn_ = on;
            notify();
            // A blocked microphone stays off whatever the host says.
            if (liveRoom_ && liveRoom_->localParticipant() && !(on && micBlocked_))
                run(liveRoom_->localParticipant()->setMicrophoneEnabled(on));
        }
        return;
    }
    // An action naming another call than the current one is about a call that is over. Only the
    // actions whose argument is a call ID name one: proximity's is a flag.
    const bool namesCall = is(method, "bringCall") || is(method, "accept") || is(method, "reject") || is(method, "hangup");
    // In the idle phase the action passes, so that an accept or reject arriving ahead of its
    // invite can still be remembered. An empty argument means the current call.
    if (namesCall && !argument.isEmpty() && argument != callID_ && phase_ != CallPhase::idle) return;
    if (is(method, "bringCall")) {
        minimized_ = false;
        notify();
    } else if (is(method, "accept")) {
        if (phase_ == CallPhase::incoming) run(accept());
        else pendingAccept_ = argument.isEmpty() ? callID_ : argument;
    } else if (is(method, "reject")) {
        // Noted even when the call is rejected right here, so another copy of its invite arriving
        // later is turned down instead of ringing again.
        noteRejected(argument);
        if (phase_ == CallPhase::incoming) run(reject());
    } else if (is(method, "hangup")) {
        if (phase_ == CallPhase::outgoing) return;
        if (phase_ == CallPhase::idle) noteRejected(argument);
        else run(hangup());
    } else if (is(method, "die")) {
        run(abandon());
    } else if (is(method, "proximity")) {
        const bool nearNow = flagOf(argument);
        if (nearNow != near_) {
            near_ = nearNow;
            notify();
        }
    } else if (is(method, "speakerOn") || is(method, "speakerOff")) {
        speakerOn_ = is(method, "speakerOn");
        CallNative::setSpeaker(speakerOn_);
        notify();
    }
}

void CallSession::applyNativeInvite(const QString& argument) {
    // Anything but a JSON object leaves members empty; the caller is then empty too and nothing
    // happens.
    const std::optional<Json> parsed = parseJson(argument);
    const Json members = parsed && parsed->is_object() ? *parsed : Json::object();
    const QString callID = members.contains("callID") ? jsonText(members, "callID") : argument;
    const QString caller = jsonText(members, "from");
    if (callID.isEmpty() || caller.isEmpty()) return;
    const bool isVideo = (members.contains("video") && members["video"] == true) || jsonText(members, "kind") == u"video";
    CallSignal s;
    s.action = QStringLiteral("invite");
    s.callID = callID;
    // Without a room the call's ID names it, as a chat invite's does.
    s.room = members.contains("room") ? jsonText(members, "room") : callID;
    s.kind = isVideo ? QStringLiteral("video") : members.contains("kind") ? jsonText(members, "kind") : QStringLiteral("voice");
    s.from = caller;
    // Addressed to this account so that handle accepts it like a chat invite. Since both take that
    // path, a call announced both ways rings once while it is current.
    s.to = me();
    s.caller = caller;
    const QString name = jsonText(members, "name").trimmed();
    const QString face = jsonText(members, "face").trimmed();
    handle(s, face, name.isEmpty() ? QStringLiteral("Mivora") : name);
}

// ---- disposal

void CallSession::dispose() {
    // Shuts down this device's side and sends the peer nothing; telling the peer is abandon's
    // part. The flag makes a second run, such as the destructor's, do nothing.
    if (disposed_) return;
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) QObject::disconnect(gui, nullptr, this, nullptr);
    if (QCoreApplication* app = QCoreApplication::instance()) QObject::disconnect(app, nullptr, this, nullptr);
    // A newer session may already have bound itself, and its binding must stay.
    if (CallNative::boundOwner() == this) CallNative::bindAction(nullptr, {});
    timeoutTimer_->stop();
    ticker_->stop();
    lostTimer_->stop();
    peerWait_->stop();
    stopRing();
    CallNative::setProximity(false);
    // Released directly, because notify works from the phase, which is not changed here, and does
    // nothing once disposed_ is set.
    CallNative::keepAwake(false);
    keptAwake_ = false;
    CallNative::ended();
    releaseRoom();
    disposed_ = true;
}

} // namespace qz
