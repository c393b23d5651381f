#include "call_session.h"

#include "chat/call_signal.h"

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

} // namespace qz
