// The account's call, voice player and moments hub, each made on first use and wired to the
// session.

#include "chat/home_core.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/call_session.h"
#include "chat/forwarding.h"
#include "chat/home_account.h"
#include "chat/inbound.h"
#include "chat/moment_pages.h"
#include "chat/moments_hub.h"
#include "chat/people.h"
#include "chat/presence_tracker.h"
#include "chat/voice_playback.h"

namespace qz {

HomeCore::~HomeCore() { dropParts(); }

// Each part is made again if its accessor is called later. Resetting an empty pointer does
// nothing, so the destructor may repeat an earlier call.
void HomeCore::dropParts() {
    voice_.reset();
    moments_.reset();
    call_.reset();
}

// The signals are connected only when the call session is made, so asking for it again doesn't
// double the handlers.
CallSession& HomeCore::callSession() {
    if (!call_) {
        call_ = std::make_unique<CallSession>(*gateway_, session_);
        connect(this, &HomeCore::callSignal, call_.get(), &CallSession::handle);
        connect(call_.get(), &CallSession::failed, this, [this](const QString& error) {
            if (mounted()) toast(error);
        });
        // The sender's record of a call shows now, as a sent text does, not with a later sync.
        connect(call_.get(), &CallSession::sent, this, [this](const TextMessage& message) {
            if (!mounted()) return;
            // setState runs the change before it returns, so remember() comes after the message is
            // staged and the captured reference is still valid.
            setState([&] { inbound().stage(message, false); });
            remember();
        });
    }
    return *call_;
}

VoicePlayback& HomeCore::voicePlayback() {
    if (!voice_) {
        voice_ = std::make_unique<VoicePlayback>();
        // Only "blocked" has its own text, as another tap can help there; other errors share the
        // general one.
        voice_->onError = [this](const QString& error) {
            toast(error == QLatin1String("blocked") ? L(QStringLiteral("浏览器没有让声音播放，请再点一下")) : L(QStringLiteral("这段语音放不了")));
        };
    }
    return *voice_;
}

// The hub's callbacks hold a QPointer, not this, and check it when called. Once the account is
// gone a name falls back to the given nickname, the friends and my own face and name come back
// empty, and forwarding or opening a person does nothing.
MomentsHub& HomeCore::moments() {
    if (!moments_) {
        QPointer<HomeCore> self(this);
        moments_ = std::make_unique<MomentsHub>(
            session_, social_.get(),
            [self](const QString& userID, const QString& nickname) { return self ? self->people().momentName(userID, nickname) : nickname; },
            [self] { return self ? self->people().friends() : QList<Person>(); },
            [self] {
                if (!self) return qMakePair(QString(), QString());
                // A name of spaces alone counts as none, and the user ID is shown instead.
                const QString name = self->account().myName().trimmed().isEmpty() ? self->session_.userID : self->account().myName();
                return qMakePair(self->account().myFace(), name);
            },
            [self](QList<TextMessage> messages) -> QCoro::Task<void> {
                if (self) co_await self->forwarding().forwardMany(messages);
            },
            [self](QObject* context, const QString& userID) {
                if (self) self->momentPages().momentPerson(context, userID);
            });
    }
    return *moments_;
}

} // namespace qz
