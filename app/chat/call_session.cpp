#include "call_session.h"

#include "bridge/platform_bridge.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "method_channel.h"

namespace qz {

void CallSession::setPhase(CallPhase phase, const QString& peerID, const QString& callID) {
    const bool idle = phase == CallPhase::idle;
    if (phase == phase_ && (idle || (peerID == peerID_ && callID == callID_))) return;
    phase_ = phase;
    peerID_ = idle ? QString() : peerID;
    callID_ = idle ? QString() : callID;
    if (idle) minimized_ = false;
    emit changed();
}

void CallSession::invite(const QString& kind, const QString& face, const QString& peerID, const QString& title) {
    if (phase_ != CallPhase::idle || peerID.isEmpty()) {
        error_ = L(QStringLiteral("您已经在通话中啦！"));
        if (peerID.isEmpty()) error_ = L(QStringLiteral("操作没有完成"));
        return;
    }
    if (!refusal_.isEmpty()) {
        error_ = refusal_;
        return;
    }
    error_.clear();
    lastInvite_ = Invite{kind, face, peerID, title};
    setPhase(CallPhase::ringing, peerID);
}

void CallSession::setMinimized(bool on) {
    if (on == minimized_ || phase_ == CallPhase::idle) return;
    minimized_ = on;
    emit changed();
}

void CallSession::settleAway(const QList<TextMessage>& messages) {
    if (phase_ != CallPhase::away || callID_.isEmpty()) return;
    for (const TextMessage& m : messages) {
        const auto signal = CallSignal::tryParse(m);
        // A record naming other parties was made up by its sender and ends nothing.
        if (signal && signal->callID == callID_ && signal->isTerminal() && signal->partiesOf(m)) {
            setPhase(CallPhase::idle);
            return;
        }
    }
}

namespace {
QStringList keysOf(const char* prefix, std::initializer_list<const char*> names) {
    QStringList out;
    for (const char* n : names) out << QLatin1String(prefix) + QLatin1String(n);
    return out;
}
QString g_ringtone = QStringLiteral("ring_atria");
} // namespace

const QStringList& qzMessageSounds() {
    static const QStringList keys = keysOf("msg_", {"ceres", "antimony", "argon", "ariel", "beryllium", "carme", "cobalt",
                                                    "elara", "europa", "fluorine", "gallium", "helium", "iapetus", "io",
                                                    "krypton", "rhea", "salacia", "tethys", "titan", "xenon"});
    return keys;
}

const QStringList& qzRingSounds() {
    static const QStringList keys = keysOf("ring_", {"atria", "acheron", "callisto", "dione", "ganymede", "girtab", "kuma",
                                                     "luna", "nasqueron", "oberon", "phobos", "pyxis", "rasalas", "sedna",
                                                     "solarium", "themos", "titania", "triton", "umbriel", "zeta"});
    return keys;
}

QString qzRingSound(const QString& key) { return qzRingSounds().contains(key) ? key : qzRingSounds().first(); }

QString qzSoundName(const QString& key) {
    const qsizetype cut = key.indexOf(u'_');
    const QString rest = cut < 0 ? QString() : key.mid(cut + 1);
    if (rest.isEmpty()) return key;
    return rest.left(1).toUpper() + rest.mid(1);
}

void CallNative::setRingtone(const QString& key) {
    g_ringtone = qzRingSound(key);
    if (MessengerEndpoint* host = hostMessenger()) {
        // A channel object per call: the call channel's handler (incoming calls) is the call
        // screen's, and a channel that never set one leaves it alone.
        MethodChannel call(host, QStringLiteral("mivora/call"));
        call.invokeMethodNoReply(QStringLiteral("setRingtone"), Value::map({{"sound", g_ringtone}}));
    }
}

QString CallNative::ringtone() { return g_ringtone; }

void CallNative::resetForTests() { g_ringtone = qzRingSounds().first(); }

} // namespace qz
