#include "chat/chat_core.h"

#include <QDateTime>
#include <QSet>
#include <utility>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/call_session.h"
#include "chat/channels.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "chat/home_store.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/read_cursors.h"
#include "chat/voice_playback.h"
#include "clock.h"
#include "server/message_text.h"
#include "server/channel_api_records.h"

namespace qz {

ChatCore::ChatCore(Session session, QObject* parent)
    : QObject(parent), session_(std::move(session)), social_(std::make_shared<SocialApi>(session_)),
      gateway_(std::make_unique<ImGateway>(session_)), model_(session_.userID, this) {}

void ChatCore::setState(const std::function<void()>& change) {
    if (change) change();
    if (turnQueued_) return;
    turnQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            turnQueued_ = false;
            endTurn();
        },
        Qt::QueuedConnection);
}

bool ChatCore::isChannelThread(const Thread& chat) const { return !chat.isGroup() && isChannelID(chat.id()); }

const Thread* ChatCore::active() const { return model_.activeKey() ? model_.thread(*model_.activeKey()) : nullptr; }

ChatModel& ModelEdit::model(ChatCore& core) { return core.model_; }

Thread* ModelEdit::active(ChatCore& core) {
    return core.model_.activeKey() ? core.model_.thread(*core.model_.activeKey()) : nullptr;
}

qint64 ChatCore::activity(const Thread& chat) const { return std::max(chat.lastShownTime(), chat.baseAt()); }

QString ChatCore::clock(qint64 t) {
    if (t < 1) return {};
    if (t < 1000000000000LL) t *= 1000;
    return QDateTime::fromMSecsSinceEpoch(t).toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool ChatCore::restored() const { return store_->restored(); }

void ChatCore::remember() { store_->remember(); }
void ChatCore::rememberSoon() { store_->rememberSoon(); }


bool ChatCore::isFriend(const QString& userID) const {
    for (const Person& p : people().friends())
        if (p.userID == userID) return true;
    return false;
}

QString ChatCore::blockedText(const QString& text) {
    const QString lower = text.toLower();
    if (text == QLatin1String("BlockedByPeer") || lower.contains(QLatin1String("blockedbypeer")) ||
        lower.contains(QLatin1String("blocked by peer")))
        return L(QStringLiteral("你已经被对方拉黑"));
    return text;
}

bool ChatCore::isGone(const QString& userID) const {
    if (userID.isEmpty() || userID == session_.userID) return false;
    const auto& standings = account().peerStandings();
    if (const auto it = standings.constFind(userID); it != standings.constEnd() && it->deleted()) return true;
    for (const Person& p : people().friends())
        if (p.userID == userID && isDeletedName(p.nickname)) return true;
    return isDeletedName(model_.nicknames().value(userID));
}

QString ChatCore::publicName(const QString& userID, const QString& senderName) const {
    if (userID == session_.userID) {
        const QString mine = account().myName().trimmed();
        return mine.isEmpty() ? userID : mine;
    }
    const auto usable = [&](const QString& name) { return !name.isEmpty() && name != userID; };
    if (const QString s = senderName.trimmed(); usable(s)) return s;
    if (const QString n = model_.nicknames().value(userID).trimmed(); usable(n)) return n;
    for (const Person& p : people().friends())
        if (p.userID == userID && usable(p.nickname.trimmed())) return p.nickname.trimmed();
    return userID;
}

bool ChatCore::viewing(const Thread& chat) const { return reads_ && reads_->onScreen(chat.key()); }

bool ChatCore::watching(const Thread& chat) const { return foreground_ && viewing(chat); }

bool ChatCore::finishLoading() { return std::exchange(loading_, false); }

void ChatCore::markEnded() {
    ended_ = true;
    evicted_ = true;
}

void ChatCore::markEvicted() { evicted_ = true; }

void ChatCore::noteDeviceTouched() { touchedAt_ = Clock::now(); }

void ChatCore::toastFailure(ChatCore* self, const ChatApiException& e) {
    if (self) self->toast(e.message());
}

void ChatCore::toastFailure(ChatCore* self, const GatewayException& e) {
    if (self) self->toast(blockedText(e.message()));
}

QStringList ChatCore::peerIDs(const QStringList& more, const QString& leaveOut) const {
    QStringList ids;
    QSet<QString> seen{leaveOut};
    const auto add = [&](const QString& id) {
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            ids << id;
        }
    };
    for (const Person& p : people().friends()) add(p.userID);
    model_.forEachThread([&](const Thread& t) {
        if (!t.isGroup() && !isChannelID(t.id())) add(t.id());
    });
    for (const QString& id : more) add(id);
    return ids;
}

void ChatCore::endTurn() {
    store_->endTurn();
    settleTurn(model_.takeChanged());
    if (closed_) return;
    emit changed();
    // The badge and the host's notifications follow the model once per turn.
    alertCenter_->syncBadge();
    alertCenter_->clearRead();
}

// ---- model host

QString ChatCore::friendTitle(const QString& peer) const { return people_->friendTitle(peer); }

QString ChatCore::myNickname() const { return account_->myName(); }

bool ChatCore::mayHide(const Thread& chat, const QString& senderID) const { return groupRights_->mayHide(chat, senderID); }

QString ChatCore::groupTitle(const QString& groupID) const {
    for (const GroupRoom& g : groups().groups())
        if (g.groupID == groupID && !g.name.trimmed().isEmpty()) return g.title();
    return {};
}

bool ChatCore::keepsChannel(const QString& channelID) const { return channels_->keepsChannel(channelID); }

ChatCore::~ChatCore() { dropParts(); }

void ChatCore::dropParts() {
    voice_.reset();
    call_.reset();
}

CallSession& ChatCore::callSession() {
    if (!call_) {
        call_ = std::make_unique<CallSession>(*gateway_, session_);
        connect(this, &ChatCore::callSignal, call_.get(), &CallSession::handle);
        connect(call_.get(), &CallSession::failed, this, [this](const QString& error) {
            if (mounted()) toast(error);
        });
        // The sender's record of a call shows now, as a sent text does, not with a later sync.
        connect(call_.get(), &CallSession::sent, this, [this](const TextMessage& message) {
            if (!mounted()) return;
            setState([&] { inbound().stage(message, false); });
            remember();
        });
    }
    return *call_;
}

VoicePlayback& ChatCore::voicePlayback() {
    if (!voice_) {
        voice_ = std::make_unique<VoicePlayback>();
        voice_->onError = [this](const QString& error) {
            toast(error == QLatin1String("blocked") ? L(QStringLiteral("浏览器没有让声音播放，请再点一下")) : L(QStringLiteral("这段语音放不了")));
        };
    }
    return *voice_;
}

} // namespace qz
