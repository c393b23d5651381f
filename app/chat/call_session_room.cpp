// The media half of the call session: consent settling, joining the call's room (three attempts),
// the room's events, and the link quality. Every step carries the generation of its connect
// attempt, so a room of a call cleared meanwhile is let go without touching the session.

#include "call_session.h"

#include <QRegularExpression>

#include "base/l10n.h"
#include "bridge/call_native.h"
#include "bridge/platform_bridge.h"
#include "clock.h"
#include "base/heap_release.h"
#include "server/call_api.h"

namespace qz {

namespace {

int qualityRank(ConnectionQuality q) {
    switch (q) {
    case ConnectionQuality::lost: return 4;
    case ConnectionQuality::poor: return 3;
    case ConnectionQuality::good: return 2;
    case ConnectionQuality::excellent: return 1;
    case ConnectionQuality::unknown: break;
    }
    return 0;
}

ConnectionQuality worseQuality(ConnectionQuality a, ConnectionQuality b) {
    if (b == ConnectionQuality::unknown) return a;
    return qualityRank(b) > qualityRank(a) ? b : a;
}

void ignoreRoomFailure(QCoro::Task<void>&& task) {
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

} // namespace

QCoro::Task<void> CallSession::connect() {
    if (disposed_ || joining_ || phase_ == CallPhase::live || ending_) co_return;
    // Only an answered call of this device joins.
    if (phase_ != CallPhase::outgoing && phase_ != CallPhase::incoming && phase_ != CallPhase::connecting) co_return;
    joining_ = true;
    const qint64 gen = ++generation_;
    minimized_ = false;
    phase_ = CallPhase::connecting;
    error_.clear();
    notify();
    QPointer<CallSession> self(this);
    co_await settleMedia();
    if (!self || disposed_ || generation_ != gen || ending_) co_return;
    stopRing();

    QString failure;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (generation_ != gen || ending_) co_return;
        try {
            co_await joinRoom(gen);
            co_return;
        } catch (const ChatApiException& e) {
            failure = e.message();
        } catch (const std::exception&) {
            failure.clear();
        }
        if (!self || disposed_) co_return;
        const qint64 wait = 500 * (attempt + 1);
        co_await Clock::sleep(wait);
        if (!self || disposed_) co_return;
    }
    co_await failJoin(gen, failure);
}

QCoro::Task<void> CallSession::failJoin(qint64 gen, QString reason) {
    if (disposed_ || generation_ != gen || ending_) co_return;
    QPointer<CallSession> self(this);
    joining_ = false;
    peerWait_->stop();
    error_ = reason.isEmpty() ? L("媒体连不上，请再试一次") : reason;
    notify();
    // The peer is told; this call then clears (never a newer one). The call broke off before it
    // ever connected: a "drop" of no seconds says so in both chats, where a "cancel" would read
    // as the caller's doing whichever side failed to join.
    const QString keep = error_;
    const QString action = QStringLiteral("drop");
    co_await finish(action, 0, false);
    if (!self || disposed_ || phase_ != CallPhase::idle) co_return;
    // Clearing forgot the reason along with the call: the screen that showed it is gone.
    if (error_.isEmpty()) error_ = keep;
    notify();
    emit failed(keep);
}

void CallSession::onPeerWaitOver() {
    // Only while still alone in the room this wait was started for.
    if (disposed_ || ending_ || phase_ != CallPhase::connecting || !liveRoom_ || peerPresent_) return;
    run(failJoin(generation_, QString()));
}

QCoro::Task<void> CallSession::settleMedia() {
    QPointer<CallSession> self(this);
    const qint64 gen = generation_;
    CallNative::MediaStatus status = co_await CallNative::mediaStatus();
    if (!self || disposed_ || generation_ != gen) co_return;
    const auto undetermined = [this](const CallNative::MediaStatus& st) {
        return st.mic == QLatin1String("undetermined") || (video() && st.cam == QLatin1String("undetermined"));
    };
    if (undetermined(status)) {
        if (status.active) {
            const bool withCamera = video();
            co_await CallNative::requestMedia(withCamera);
            if (!self || disposed_ || generation_ != gen) co_return;
            status = co_await CallNative::mediaStatus();
            if (!self || disposed_ || generation_ != gen) co_return;
        } else {
            askOnResume_ = true;
            showAlert(L("允许 Mivora 使用麦克风"),
                                      video() ? L("点这里打开 Mivora 并允许使用麦克风和相机，对方才能听到你、看到你。")
                                              : L("点这里打开 Mivora 并允许使用麦克风，对方才能听到你的声音。"));
        }
    }
    micBlocked_ = status.mic != QLatin1String("granted");
    camBlocked_ = video() && status.cam != QLatin1String("granted");
    notify();
}

QCoro::Task<void> CallSession::joinRoom(qint64 gen) {
    QPointer<CallSession> self(this);
    const CallTicket ticket = co_await CallApi::token(peerID_, room_, session_);
    if (!self || disposed_ || generation_ != gen) co_return;
    if (!roomClient()) {
        // No room client in this program: the answered call runs without media.
        goLive();
        co_return;
    }
    QPointer<Room> room = roomClient_->createRoom();
    QPointer<QObject> listener = new QObject(room);
    bindRoom(room, listener, gen);
    const auto letGo = [room, listener] {
        delete listener.data();
        if (room) {
            Room* r = room;
            ignoreRoomFailure([](Room* r) -> QCoro::Task<void> {
                QPointer<Room> keep(r);
                try {
                    co_await r->disconnect();
                } catch (...) {
                }
                if (keep) co_await keep->dispose();
            }(r));
        }
    };

    ConnectOptions options;
    options.microphone = micOn_ && !micBlocked_;
    options.camera = video() && !camBlocked_;
    if (options.camera) options.cameraTrack = preview_;
    const bool handedPreview = options.camera && preview_;
    std::exception_ptr failure;
    try {
        // The join must finish within its limit: past it the room is cut, which ends the connect.
        auto late = std::make_shared<bool>(false);
        QPointer<Timer> limit = new Timer(listener);
        limit->setSingleShot(true);
        QObject::connect(limit, &Timer::timeout, limit, [room, late] {
            *late = true;
            if (room) ignoreRoomFailure(room->disconnect());
        });
        limit->start(kConnectLimitMs);
        co_await room->connect(ticket.url, ticket.token, options);
        delete limit.data();
        if (!self || disposed_) {
            letGo();
            co_return;
        }
        const bool tooLate = *late;
        if (tooLate || !room || generation_ != gen || room->state() != RoomState::connected)
            throw RoomException(QStringLiteral("join failed"));
        if (handedPreview) preview_ = nullptr;  // the room owns it now
        cameraOn_ = video() && !camBlocked_;
        if (cameraOn_) {
            bool published = false;
            for (const TrackPublication& p : room->localParticipant()->publications()) published |= p.kind == TrackKind::video;
            if (!published) {
                try {
                    const std::optional<CaptureOptions> capture = captureFor(frontCamera_);
                    co_await room->localParticipant()->setCameraEnabled(true, capture);
                } catch (...) {
                    if (self) cameraOn_ = false;
                }
                if (!self || disposed_) co_return;
            }
        }
        CallNative::setSpeaker(speakerOn_);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || disposed_) {
        letGo();
        co_return;
    }
    if (failure) {
        letGo();
        if (generation_ == gen) std::rethrow_exception(failure);
        co_return;
    }
    if (generation_ != gen) {
        letGo();
        co_return;
    }
    liveRoom_ = room;
    roomListener_ = listener;
    peerMicOn_ = true;
    for (RemoteParticipant* p : room->remoteParticipants())
        for (const TrackPublication& pub : p->publications())
            if (pub.kind == TrackKind::audio && pub.muted) peerMicOn_ = false;
    for (RemoteParticipant* p : room->remoteParticipants()) readAttributes(p);
    if (micBlocked_ || camBlocked_) shareBlocked();
    peerPresent_ = !room->remoteParticipants().isEmpty();
    localQuality_ = room->localParticipant() ? room->localParticipant()->quality() : ConnectionQuality::unknown;
    remoteQuality_ = peerPresent_ ? room->remoteParticipants().first()->quality() : ConnectionQuality::unknown;
    // Connected means both of us in the room: alone in it, this side keeps connecting (no clock,
    // no link badge) until the peer joins, or its failed joins end the call, or the wait for it
    // runs out (a peer whose app died after answering never comes and never says so).
    if (peerPresent_) {
        goLive();
    } else {
        peerWait_->start(kPeerWaitMs);
        notify();
    }
}

// The call is live from now: its clock starts and the host and the ear are told.
void CallSession::goLive() {
    peerWait_->stop();
    startedAt_ = Clock::now();
    elapsed_ = 0;
    phase_ = CallPhase::live;
    error_.clear();
    ticker_->stop();
    ticker_->start(1000);
    CallNative::connected();
    CallNative::playCue(QStringLiteral("connect"));
    joining_ = false;
    syncEar();
    notify();
}

void CallSession::bindRoom(Room* room, QObject* listener, qint64 gen) {
    const auto current = [this, gen] { return !disposed_ && generation_ == gen; };
    QObject::connect(room, &Room::disconnected, listener, [this, current](const QString&) {
        if (current() && !ending_ && (phase_ == CallPhase::connecting || phase_ == CallPhase::live)) run(dropIfLive());
    });
    QObject::connect(room, &Room::trackSubscribed, listener, [this, current](RemoteParticipant* p, const QString& sid) {
        if (!current()) return;
        notePeerMic(p, sid);
        notify();
    });
    // A camera turned off or on changes the pictures too (localVideo, remoteVideo): the screen
    // shows the face or the video at once, not with the next tick of the clock.
    QObject::connect(room, &Room::trackMuted, listener, [this, current](Participant* p, const QString& sid) {
        if (!current()) return;
        notePeerMic(p, sid);
        notify();
    });
    QObject::connect(room, &Room::trackUnmuted, listener, [this, current](Participant* p, const QString& sid) {
        if (!current()) return;
        notePeerMic(p, sid);
        notify();
    });
    QObject::connect(room, &Room::trackUnsubscribed, listener, [this, current] {
        if (current()) notify();
    });
    QObject::connect(room, &Room::localTrackPublished, listener, [this, current] {
        if (current()) notify();
    });
    QObject::connect(room, &Room::trackPublished, listener, [this, current](RemoteParticipant* p, const QString& sid) {
        if (!current()) return;
        for (const TrackPublication& pub : p->publications())
            if (pub.sid == sid && !pub.subscribed) ignoreRoomFailure(p->subscribe(sid));
        notify();
    });
    QObject::connect(room, &Room::participantConnected, listener, [this, current](RemoteParticipant* p) {
        if (!current()) return;
        peerPresent_ = true;
        // The peer joined the room this side was waiting in: now the call is connected.
        if (phase_ == CallPhase::connecting && liveRoom_ && !ending_) {
            if (p) {
                remoteQuality_ = p->quality();
                readAttributes(p);
            }
            goLive();
        }
        notify();
    });
    QObject::connect(room, &Room::participantDisconnected, listener, [this, current, listener, room = QPointer<Room>(room)] {
        if (!current() || ending_ || phase_ != CallPhase::live || !peerPresent_) return;
        // A peer leaving right after the start may be reconnecting, not hanging up: the room is
        // looked at again once the grace is over. A peer still gone then is gone for good (its
        // app died, and a dead app says nothing), so the call ends as dropped.
        const qint64 since = startedAt_ ? Clock::now() - *startedAt_ : kLostGraceMs;
        if (since < kLostGraceMs) {
            Clock::singleShot(kLostGraceMs - since, listener, [this, current, room] {
                if (!current() || ending_ || phase_ != CallPhase::live || !room || room != liveRoom_) return;
                if (room->remoteParticipants().isEmpty()) run(dropIfLive());
            });
            return;
        }
        run(dropIfLive());
    });
    QObject::connect(room, &Room::attributesChanged, listener, [this, current](Participant* p) {
        if (current()) readAttributes(p);
    });
    QObject::connect(room, &Room::qualityChanged, listener, [this, current](Participant* p, ConnectionQuality q) {
        if (current() && !ending_) noteQuality(p, q);
    });
}

std::shared_ptr<RoomClient> CallSession::roomClient() {
    if (!roomClient_) roomClient_ = makeRoomClient();
    return roomClient_;
}

CaptureOptions CallSession::captureFor(bool front) {
    CaptureOptions capture;
    capture.front = front;
    return capture;
}

// ---- preview and toggles

QCoro::Task<void> CallSession::startPreview() {
    if (disposed_ || !video() || preview_ || phase_ == CallPhase::idle) co_return;
    const std::shared_ptr<RoomClient> client = roomClient();
    if (!client) co_return;
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    const CaptureOptions capture = captureFor(frontCamera_);
    LocalCameraTrack* made = nullptr;
    try {
        made = co_await client->createCameraTrack(capture);
    } catch (...) {
        co_return;  // no preview: the camera is enabled after joining instead
    }
    QPointer<LocalCameraTrack> track = made;
    if (!track) co_return;
    // A camera that arrives for a call cleared meanwhile (or one that already has its camera in
    // the room) would stay on with nobody using it.
    if (!self || !stillCall(mine) || preview_ || liveRoom_) {
        ignoreRoomFailure([](QPointer<LocalCameraTrack> t) -> QCoro::Task<void> {
            try {
                co_await t->stop();
            } catch (...) {
            }
            if (t) co_await t->dispose();
        }(track));
        co_return;
    }
    preview_ = track;
    cameraOn_ = true;
    notify();
}

void CallSession::stopPreview() {
    QPointer<LocalCameraTrack> preview = preview_;
    preview_ = nullptr;
    if (!preview) return;
    ignoreRoomFailure([](QPointer<LocalCameraTrack> t) -> QCoro::Task<void> {
        try {
            co_await t->stop();
        } catch (...) {
        }
        if (t) co_await t->dispose();
    }(preview));
}

QCoro::Task<void> CallSession::toggleMic() {
    if (disposed_ || phase_ == CallPhase::idle) co_return;
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    if (micBlocked_) {
        co_await recheckMedia();
        if (!self || !stillCall(mine) || micBlocked_) co_return;
    }
    micOn_ = !micOn_;
    notify();
    if (liveRoom_ && liveRoom_->localParticipant()) ignoreRoomFailure(liveRoom_->localParticipant()->setMicrophoneEnabled(micOn_));
}

QCoro::Task<void> CallSession::toggleCam() {
    if (disposed_ || phase_ == CallPhase::idle) co_return;
    QPointer<CallSession> self(this);
    const qint64 mine = serial_;
    if (camBlocked_) {
        co_await recheckMedia();
        if (!self || !stillCall(mine) || camBlocked_) co_return;
    }
    cameraOn_ = !cameraOn_;
    const bool on = cameraOn_;
    QPointer<LocalParticipant> local = liveRoom_ ? liveRoom_->localParticipant() : nullptr;
    if (local) {
        try {
            co_await local->setCameraEnabled(on);
        } catch (...) {
            // A camera that will not start leaves the call on audio; one that will not stop is off for us.
            if (self && stillCall(mine) && on) cameraOn_ = false;
        }
        if (!self || !stillCall(mine)) co_return;
    }
    notify();
}

void CallSession::toggleSpeaker() {
    if (disposed_) return;
    speakerOn_ = !speakerOn_;
    notify();
    syncEar();
    CallNative::setSpeaker(speakerOn_);
}

QCoro::Task<void> CallSession::flipCam() {
    if (disposed_) co_return;
    frontCamera_ = !frontCamera_;
    notify();
    const bool front = frontCamera_;
    VideoTrack* shown = localVideo();
    if (!shown) shown = preview_;
    if (!shown || !shown->isLocalCamera()) co_return;
    QPointer<LocalCameraTrack> track = qobject_cast<LocalCameraTrack*>(shown);
    const std::shared_ptr<RoomClient> client = roomClient();
    QPointer<CallSession> self(this);
    try {
        QList<VideoDevice> devices;
        if (client) devices = co_await client->videoInputs();
        if (!track) co_return;
        QString chosen;
        for (const VideoDevice& d : devices) {
            // Whole words: "loopback" or "feedback" in a name says nothing about where it faces.
            static const QRegularExpression nonLetters(QStringLiteral("[^a-z]+"));
            const QStringList words = d.label.toLower().split(nonLetters, Qt::SkipEmptyParts);
            const bool matches = front ? words.contains(u"front") || words.contains(u"user")
                                       : words.contains(u"back") || words.contains(u"rear") || words.contains(u"environment");
            if (matches) {
                chosen = d.id;
                break;
            }
        }
        if (!chosen.isEmpty()) co_await track->switchToDevice(chosen);
        else co_await track->switchToPosition(front);
    } catch (...) {
        // One more try by position on the camera the call shows; a second failure is let go.
        if (self) {
            VideoTrack* local = localVideo();
            if (local && local->isLocalCamera())
                if (auto* camera = qobject_cast<LocalCameraTrack*>(local)) ignoreRoomFailure(camera->switchToPosition(front));
        }
    }
}

void CallSession::openSettings(const QString& what) { CallNative::openSettings(what); }

// ---- consent

QCoro::Task<void> CallSession::recheckMedia() {
    if (disposed_ || !(micBlocked_ || camBlocked_) || (phase_ != CallPhase::connecting && phase_ != CallPhase::live)) co_return;
    QPointer<CallSession> self(this);
    // A late answer belongs to the call that asked: a call cleared meanwhile leaves the next one alone.
    const qint64 gen = generation_;
    const auto current = [&] { return self && !disposed_ && generation_ == gen; };
    CallNative::MediaStatus status = co_await CallNative::mediaStatus();
    if (!current()) co_return;
    const auto undetermined = [this](const CallNative::MediaStatus& st) {
        return st.mic == QLatin1String("undetermined") || (video() && st.cam == QLatin1String("undetermined"));
    };
    if (askOnResume_ && status.active && undetermined(status)) {
        askOnResume_ = false;
        const bool withCamera = video();
        co_await CallNative::requestMedia(withCamera);
        if (!current()) co_return;
        status = co_await CallNative::mediaStatus();
        if (!current()) co_return;
    }
    if (micBlocked_ && status.mic == QLatin1String("granted")) {
        micBlocked_ = false;
        QPointer<LocalParticipant> local = liveRoom_ ? liveRoom_->localParticipant() : nullptr;
        if (micOn_ && local) {
            try {
                co_await local->setMicrophoneEnabled(true);
            } catch (...) {
            }
            if (!current()) co_return;
        }
    }
    if (camBlocked_ && status.cam == QLatin1String("granted")) {
        camBlocked_ = false;
        cameraOn_ = true;
        QPointer<LocalParticipant> local = liveRoom_ ? liveRoom_->localParticipant() : nullptr;
        if (local) {
            const std::optional<CaptureOptions> capture = captureFor(frontCamera_);
            try {
                co_await local->setCameraEnabled(true, capture);
            } catch (...) {
                if (current()) cameraOn_ = false;
            }
            if (!current()) co_return;
        }
    }
    notify();
    shareBlocked();
}

void CallSession::releaseRoom() {
    QPointer<Room> room = liveRoom_;
    liveRoom_ = nullptr;
    delete roomListener_.data();
    roomListener_ = nullptr;
    stopPreview();
    if (room) {
        ignoreRoomFailure([](QPointer<Room> r) -> QCoro::Task<void> {
            try {
                co_await r->disconnect();
            } catch (...) {
            }
            if (r) co_await r->dispose();
        }(room));
    }
    // The call's pictures were coded and decoded on workers, each in its own heap: about 65 MB
    // that stays resident after the call ends unless it is handed back.
    releaseFreedHeapSoon();
}

void CallSession::notePeerMic(Participant* participant, const QString& sid) {
    if (!participant || participant->isLocal()) return;
    for (const TrackPublication& pub : participant->publications()) {
        if (pub.sid != sid || pub.kind != TrackKind::audio) continue;
        if (peerMicOn_ != !pub.muted) {
            peerMicOn_ = !pub.muted;
            notify();
        }
    }
}

void CallSession::readAttributes(Participant* participant) {
    if (!participant || participant->isLocal()) return;
    const QMap<QString, QString> a = participant->attributes();
    const bool mic = a.value(QStringLiteral("qz_mic")) == QLatin1String("blocked");
    const bool cam = a.value(QStringLiteral("qz_cam")) == QLatin1String("blocked");
    if (mic == peerMicBlocked_ && cam == peerCamBlocked_) return;
    peerMicBlocked_ = mic;
    peerCamBlocked_ = cam;
    notify();
}

void CallSession::shareBlocked() {
    if (!liveRoom_ || !liveRoom_->localParticipant()) return;
    ignoreRoomFailure(liveRoom_->localParticipant()->setAttributes(
        {{QStringLiteral("qz_mic"), micBlocked_ ? QStringLiteral("blocked") : QStringLiteral("ok")},
         {QStringLiteral("qz_cam"), camBlocked_ ? QStringLiteral("blocked") : QStringLiteral("ok")}}));
}

void CallSession::noteQuality(Participant* participant, ConnectionQuality quality) {
    if (!participant) return;
    if (participant->isLocal() || participant->identity() == me()) localQuality_ = quality;
    else remoteQuality_ = quality;
    notify();
    if (worseQuality(localQuality_, remoteQuality_) == ConnectionQuality::lost) {
        if (!lostTimer_->isActive()) lostTimer_->start(kLostGraceMs);
    } else {
        lostTimer_->stop();
    }
}

void CallSession::onLost() {
    if (disposed_ || worseQuality(localQuality_, remoteQuality_) != ConnectionQuality::lost) return;
    run(dropIfLive());
}

CallLink CallSession::link() const {
    if (localQuality_ == ConnectionQuality::lost || remoteQuality_ == ConnectionQuality::lost) return CallLink::dead;
    const bool lp = localQuality_ == ConnectionQuality::poor, rp = remoteQuality_ == ConnectionQuality::poor;
    if (lp && rp) return CallLink::worse;
    if (lp || rp) return CallLink::weak;
    return CallLink::strong;
}

QString CallSession::linkLabel() const {
    switch (link()) {
    case CallLink::strong: return L("信号优");
    case CallLink::weak: return L("信号不佳");
    case CallLink::worse: return L("信号很差");
    case CallLink::dead: break;
    }
    return L("信号不可用");
}

VideoTrack* CallSession::localVideo() const {
    if (liveRoom_ && liveRoom_->localParticipant())
        for (const TrackPublication& p : liveRoom_->localParticipant()->publications())
            if (p.kind == TrackKind::video && !p.muted && p.video) return p.video;
    return cameraOn_ ? preview_.data() : nullptr;
}

VideoTrack* CallSession::remoteVideo() const {
    if (!liveRoom_) return nullptr;
    for (RemoteParticipant* r : liveRoom_->remoteParticipants())
        for (const TrackPublication& p : r->publications())
            if (p.kind == TrackKind::video && !p.muted && p.video) return p.video;
    return nullptr;
}

} // namespace qz
