// What the call screen says and offers in each phase.

#include "call_page.h"

#include "base/l10n.h"
#include "chat/call_signal.h"

namespace qz {

namespace {
// The meanings are fixed: red ends or mutes, green answers, blue is the speaker, amber warns.
constexpr QRgb kCallRed = 0xFFE53935;
constexpr QRgb kCallGreen = 0xFF3DCC85;
constexpr QRgb kCallBlue = 0xFF2F8CFF;
constexpr QRgb kCallAmber = 0xFFF5A623;
// Alpha 0x38 is 56 of 255, so this is white at about 22% and the background shows through.
// QColor::fromRgba keeps that alpha; the plain QColor(QRgb) constructor would drop it.
constexpr QRgb kCallPlain = 0x38FFFFFF;
constexpr QRgb kLinkDead = 0xFF90A4AE;

// The kind as a word inside the state's phrase ("Incoming voice call").
QString kindWord(const CallLook& look) {
    return look.video ? L(QStringLiteral("视频"), LSense::callKind) : L(QStringLiteral("语音"), LSense::callKind);
}
QString clockText(qint64 seconds) { return CallSessionClock::format(seconds); }
} // namespace

// Copies the session's state into plain values, so the functions below work from one moment of the
// call and never ask the session themselves. A new field of CallLook has to be filled here as
// well.
CallLook CallLook::of(const CallSession& s) {
    CallLook l;
    l.phase = s.phase();
    l.video = s.video();
    l.title = s.title();
    l.face = s.face();
    l.peerRinging = s.peerRinging();
    // Only whether a start time exists is kept: in the away phase it tells a call still being
    // placed on the other device from one already running.
    l.started = s.startedAt().has_value();
    l.elapsed = s.elapsed();
    l.micOn = s.micOn();
    l.cameraOn = s.cameraOn();
    l.speakerOn = s.speakerOn();
    l.frontCamera = s.frontCamera();
    l.near = s.near();
    l.minimized = s.minimized();
    l.micBlocked = s.micBlocked();
    l.camBlocked = s.camBlocked();
    l.peerMicOn = s.peerMicOn();
    l.peerMicBlocked = s.peerMicBlocked();
    l.peerCamBlocked = s.peerCamBlocked();
    l.link = s.link();
    l.linkLabel = s.linkLabel();
    l.error = s.error();
    return l;
}

// The clock replaces the words once a second has passed: a live voice call reads 语音通话中 at elapsed
// 0 and the formatted time from 1 on. Idle has no text and gives an empty string.
QString callStatus(const CallLook& l) {
    switch (l.phase) {
    case CallPhase::outgoing: {
        const QString what = l.video ? L(QStringLiteral("视频呼叫")) : L(QStringLiteral("语音呼叫"));
        return l.peerRinging ? L(QStringLiteral("%s 对方响铃中"), what) : L(QStringLiteral("%s 中…"), what);
    }
    case CallPhase::incoming: return l.video ? L(QStringLiteral("邀请你视频通话")) : L(QStringLiteral("邀请你语音通话"));
    case CallPhase::connecting: return l.video ? L(QStringLiteral("正在接通视频…")) : L(QStringLiteral("正在接通语音…"));
    case CallPhase::live:
        if (l.elapsed > 0) return clockText(l.elapsed);
        return l.video ? L(QStringLiteral("视频通话中")) : L(QStringLiteral("语音通话中"));
    case CallPhase::away:
        if (!l.started) return L(QStringLiteral("正在另一台设备呼叫…"));
        if (l.elapsed > 0) return L(QStringLiteral("正在另一台设备通话中  %s"), clockText(l.elapsed));
        return L(QStringLiteral("正在另一台设备通话中"));
    case CallPhase::idle: break;
    }
    return {};
}

// Splits the phases as callStatus does, in shorter words, with one text for outgoing and
// connecting. The away phase tests started before elapsed, so a call that has not started never
// shows a clock.
QString voiceChipText(const CallLook& l) {
    switch (l.phase) {
    case CallPhase::away:
        if (!l.started) return L(QStringLiteral("另一台设备呼叫中"));
        if (l.elapsed > 0) return L(QStringLiteral("另一台设备 %s"), clockText(l.elapsed));
        return L(QStringLiteral("另一台设备通话中"));
    case CallPhase::live: return l.elapsed > 0 ? clockText(l.elapsed) : L(QStringLiteral("%s通话中"), kindWord(l));
    case CallPhase::incoming: return L(QStringLiteral("%s来电"), kindWord(l));
    case CallPhase::outgoing:
    case CallPhase::connecting: return L(QStringLiteral("%s呼叫中"), kindWord(l));
    case CallPhase::idle: break;
    }
    return {};
}

// The list's order matters to whoever lays it out: a live voice call gives three buttons and a
// video call five, with camera and flip put in before the hang-up, which stays last. Idle gives
// none.
QList<CallButton> callControls(const CallLook& l) {
    switch (l.phase) {
    case CallPhase::incoming:
        return {{L(QStringLiteral("拒绝")), CallAction::reject, CallTone::red}, {L(QStringLiteral("接听")), CallAction::accept, CallTone::green}};
    case CallPhase::outgoing:
    case CallPhase::connecting: return {{L(QStringLiteral("取消")), CallAction::hangup, CallTone::red}};
    case CallPhase::away: return {{L(QStringLiteral("挂断")), CallAction::hangup, CallTone::red}};
    case CallPhase::live: {
        QList<CallButton> out;
        // Both forms send the same action; label and tone follow micOn, so the button changes only
        // when a new look is taken after the press.
        out << (l.micOn ? CallButton{L(QStringLiteral("静音")), CallAction::mic, CallTone::plain} : CallButton{L(QStringLiteral("已静音")), CallAction::mic, CallTone::red});
        out << (l.speakerOn ? CallButton{L(QStringLiteral("扩音")), CallAction::speaker, CallTone::blue}
                            : CallButton{L(QStringLiteral("听筒")), CallAction::speaker, CallTone::plain});
        if (l.video) {
            out << CallButton{l.cameraOn ? L(QStringLiteral("关镜头")) : L(QStringLiteral("开镜头")), CallAction::cam, CallTone::plain};
            out << CallButton{L(QStringLiteral("翻转")), CallAction::flip, CallTone::plain};
        }
        out << CallButton{L(QStringLiteral("挂断")), CallAction::hangup, CallTone::red};
        return out;
    }
    case CallPhase::idle: break;
    }
    return {};
}

std::optional<QString> permissionText(const CallLook& l) {
    // Both blocked has to be tested first: either single test would match too and name only half
    // of the problem.
    if (l.micBlocked && l.camBlocked) return L(QStringLiteral("麦克风和相机权限未开启，对方听不到你、也看不到你"));
    if (l.micBlocked) return L(QStringLiteral("麦克风权限未开启，对方听不到你的声音"));
    if (l.camBlocked) return L(QStringLiteral("相机权限未开启，对方看不到你的画面"));
    return std::nullopt;
}

// Gives "cam" only when the camera alone is blocked. With both blocked the microphone goes first,
// and the result is empty as it is for the microphone alone.
QString permissionWhat(const CallLook& l) { return l.camBlocked && !l.micBlocked ? QStringLiteral("cam") : QString(); }

// Gives hints only in the live phase, this side's first. At most three come out, since the two
// about the peer's microphone exclude each other: own mute, peer's microphone, peer's camera.
QList<MicHint> micHints(const CallLook& l) {
    QList<MicHint> out;
    if (l.phase != CallPhase::live) return out;
    if (!l.micOn) out << MicHint{L(QStringLiteral("已静音")), CallTone::red, CallGlyph::micOff};
    // A blocked microphone says more than a muted one: only it is shown.
    if (l.peerMicBlocked) out << MicHint{L(QStringLiteral("对方没有开启麦克风权限")), CallTone::amber, CallGlyph::micOff};
    else if (!l.peerMicOn) out << MicHint{L(QStringLiteral("对方关闭了麦克风")), CallTone::amber, CallGlyph::micOff};
    if (l.peerCamBlocked) out << MicHint{L(QStringLiteral("对方没有开启相机权限")), CallTone::amber, CallGlyph::camOff};
    return out;
}

QColor callToneColour(CallTone tone) {
    switch (tone) {
    case CallTone::red: return QColor::fromRgba(kCallRed);
    case CallTone::green: return QColor::fromRgba(kCallGreen);
    case CallTone::blue: return QColor::fromRgba(kCallBlue);
    case CallTone::amber: return QColor::fromRgba(kCallAmber);
    case CallTone::plain: break;
    }
    return QColor::fromRgba(kCallPlain);
}

QColor linkColour(CallLink link) {
    switch (link) {
    case CallLink::strong: return QColor::fromRgba(kCallGreen);
    case CallLink::weak: return QColor::fromRgba(kCallAmber);
    case CallLink::worse: return QColor::fromRgba(kCallRed);
    case CallLink::dead: break;
    }
    return QColor::fromRgba(kLinkDead);
}

} // namespace qz
