// The chats box: one JSON object per account, thread key -> chat, each chat with its last 80
// messages. Written whole after every change, read once at start-up with its repairs.

#include "chat_model.h"

#include <algorithm>

#include "server/channel_api_records.h"

namespace qz {

namespace {
std::string s8(const QString& s) { return s.toStdString(); }

QString textField(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) return {};
    if (it->is_string()) return QString::fromStdString(it->get_ref<const std::string&>());
    return jsonText(*it);
}

// An integer, or the value's text read as one; 0 otherwise.
qint64 numberField(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_unsigned()) return qint64(std::min<quint64>(it->get<quint64>(), quint64(INT64_MAX)));
    bool ok = false;
    const qint64 n = jsonText(*it).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

qint64 integerOnly(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (it->is_number_integer()) return it->get<qint64>();
    if (it->is_number_unsigned()) return qint64(std::min<quint64>(it->get<quint64>(), quint64(INT64_MAX)));
    return 0;
}

bool trueField(const Json& obj, const char* key) {
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

bool isAutoDeleteDays(qint64 d) { return d == 1 || d == 7 || d == 15 || d == 30; }

bool isFailedMedia(const TextMessage& m) {
    if (m.localStatus() != QLatin1String("failed")) return false;
    const QString& k = m.mediaKind();
    return k == QLatin1String("image") || k == QLatin1String("video") || k == QLatin1String("voice");
}

// The "pin" messages that set the chat's current pins, older than the kept tail: without them a
// pin made long ago would vanish at the next start.
QList<int> pinsBehind(const Thread& chat, qsizetype tailStart) {
    QList<int> out;
    if (chat.isGroup || chat.pins.isEmpty() || tailStart <= 0) return out;
    QSet<QString> wanted;
    for (const GroupPin& p : chat.pins) wanted.insert(p.id);
    // The last pin message of each current pin; it is the one that set it.
    QHash<QString, int> setter;
    for (int i = 0; i < chat.messages.size(); ++i) {
        const TextMessage& m = chat.messages[i];
        if (m.serviceKind() != QLatin1String("pin")) continue;
        const auto p = pinPayload(m.text());
        if (p && wanted.contains(p->id)) setter.insert(p->id, i);
    }
    for (int i : std::as_const(setter))
        if (i < tailStart) out << i;
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

namespace box {

Json messageJson(const TextMessage& m) {
    Json o = Json::object();
    o["id"] = s8(m.clientMsgID());
    o["sendID"] = s8(m.sendID());
    o["recvID"] = s8(m.recvID());
    o["groupID"] = s8(m.groupID());
    o["text"] = s8(m.text());
    o["time"] = m.sendTime();
    o["quoteName"] = s8(m.quoteName());
    o["quoteText"] = s8(m.quoteText());
    o["quoteMsgID"] = s8(m.quoteMsgID());
    o["seq"] = m.seq();
    o["isRead"] = m.isRead();
    o["serviceKind"] = s8(m.serviceKind());
    if (!m.card().isEmpty()) o["card"] = s8(m.card());
    o["mediaKind"] = s8(m.mediaKind());
    o["mediaURL"] = s8(m.mediaURL());
    o["mediaName"] = s8(m.mediaName());
    o["mediaSize"] = m.mediaSize();
    o["mediaSeconds"] = m.mediaSeconds();
    if (m.mediaWidth() > 0) o["mediaWidth"] = m.mediaWidth();
    if (m.mediaHeight() > 0) o["mediaHeight"] = m.mediaHeight();
    if (!m.mediaAlbumID().isEmpty()) {
        o["albumId"] = s8(m.mediaAlbumID());
        o["albumIndex"] = m.mediaAlbumIndex();
        o["albumCount"] = m.mediaAlbumCount();
    }
    o["senderName"] = s8(m.senderName());
    if (!m.localStatus().isEmpty()) o["localStatus"] = s8(m.localStatus());
    if (!m.mentions().isEmpty()) {
        Json at = Json::object();
        for (const auto& [id, name] : m.mentions()) at[s8(id)] = s8(name);
        o["at"] = std::move(at);
    }
    return o;
}

Json chatJson(const Thread& chat) {
    Json o = Json::object();
    o["title"] = s8(chat.title);
    if (!chat.face.isEmpty()) o["face"] = s8(chat.face);
    if (chat.color >= 0) o["color"] = chat.color;
    o["pinned"] = chat.pinned;
    o["muted"] = chat.muted;
    o["hidden"] = chat.hidden;
    if (chat.dismissedAt > 0) o["dismissedAt"] = chat.dismissedAt;
    o["greetAlert"] = chat.greetAlert;
    if (!chat.mentions.isEmpty()) {
        Json ids = Json::array();
        for (const QString& id : chat.mentions) ids.push_back(s8(id));
        o["mentions"] = std::move(ids);
    }
    o["autoDeleteDays"] = chat.autoDeleteDays;
    o["draft"] = s8(chat.draft);
    o["readSeq"] = chat.readSeq;
    if (chat.wipeAt > 0) o["wipeAt"] = chat.wipeAt;
    Json list = Json::array();
    const qsizetype n = chat.messages.size();
    const qsizetype from = std::max<qsizetype>(0, n - ChatModel::kBoxKeep);
    for (int i : pinsBehind(chat, from)) list.push_back(messageJson(chat.messages[i]));
    for (qsizetype i = from; i < n; ++i) list.push_back(messageJson(chat.messages[i]));
    o["messages"] = std::move(list);
    return o;
}

std::optional<TextMessage> messageFrom(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    TextMessageFields f;
    f.clientMsgID = textField(v, "id");
    f.sendID = textField(v, "sendID");
    f.recvID = textField(v, "recvID");
    f.groupID = textField(v, "groupID");
    f.text = textField(v, "text");
    f.sendTime = numberField(v, "time");
    f.quoteName = textField(v, "quoteName");
    f.quoteText = textField(v, "quoteText");
    f.quoteMsgID = textField(v, "quoteMsgID");
    f.seq = numberField(v, "seq");
    f.isRead = trueField(v, "isRead");
    f.serviceKind = textField(v, "serviceKind");
    f.card = textField(v, "card");
    f.mediaKind = textField(v, "mediaKind");
    f.mediaURL = textField(v, "mediaURL");
    f.mediaName = textField(v, "mediaName");
    f.mediaSize = numberField(v, "mediaSize");
    f.mediaSeconds = numberField(v, "mediaSeconds");
    f.mediaWidth = integerOnly(v, "mediaWidth");
    f.mediaHeight = integerOnly(v, "mediaHeight");
    f.mediaAlbumID = textField(v, "albumId");
    f.mediaAlbumIndex = numberField(v, "albumIndex");
    f.mediaAlbumCount = numberField(v, "albumCount");
    f.senderName = textField(v, "senderName");
    f.localStatus = textField(v, "localStatus");
    // A send that was under way when the app stopped never finished.
    if (f.localStatus == QLatin1String("pending")) f.localStatus = QStringLiteral("failed");
    if (const auto at = v.find("at"); at != v.end()) f.mentions = mentionMap(*at);
    return TextMessage(std::move(f));
}

QString text(const Json& box) { return toJsonText(box.is_object() ? box : Json::object()); }

} // namespace box

// ---- the model's side

Json ChatModel::box() const {
    Json out = Json::object();
    threads.forEach([&](const Thread& chat) {
        if (chat.isGroup && leftGroups.contains(chat.id)) return;
        if (!chat.isGroup && isChannelID(chat.id) && !host_->keepsChannel(chat.id)) return;
        out[s8(chat.key())] = box::chatJson(chat);
    });
    return out;
}

QStringList ChatModel::restore(const Json& boxJson) {
    QStringList touched;
    if (!boxJson.is_object()) return touched;
    for (const auto& [key8, value] : boxJson.items()) {
        if (!value.is_object()) continue;
        const QString boxKey = QString::fromStdString(key8);
        const bool isGroup = boxKey.startsWith(QLatin1String("g:"));
        const QString id = boxKey.mid(2);
        if (id.isEmpty()) continue;
        const QString key = threadKeyOf(id, isGroup);
        const bool hasTitle = value.contains("title");
        const QString title = textField(value, "title");
        Thread* chat = threads.find(key);
        if (!chat) chat = &threads.put(Thread(id, isGroup, hasTitle ? title : id));
        else if (hasTitle) chat->title = title;

        if (const auto f = value.find("face"); f != value.end() && chat->face.isEmpty()) {
            const QString face = jsonText(*f);
            if (face.startsWith(QLatin1String("http"))) chat->face = face;
        }
        if (const auto c = value.find("color"); c != value.end() && chat->color < 0 && c->is_number_integer()) {
            const qint64 color = c->get<qint64>();
            if (color >= 0 && color <= INT_MAX) chat->color = int(color);
        }
        chat->pinned = trueField(value, "pinned");
        chat->muted = trueField(value, "muted");
        chat->hidden = trueField(value, "hidden");
        chat->dismissedAt = numberField(value, "dismissedAt");
        if (chat->dismissedAt > 0) chat->hidden = true;
        chat->greetAlert = trueField(value, "greetAlert");
        if (const auto m = value.find("mentions"); m != value.end() && m->is_array()) {
            chat->mentions.clear();
            for (const Json& e : *m) chat->mentions << jsonText(e);
        }
        const qint64 days = numberField(value, "autoDeleteDays");
        chat->autoDeleteDays = isAutoDeleteDays(days) ? int(days) : 0;
        chat->draft = textField(value, "draft");
        const auto rs = value.find("readSeq");
        const bool readSeqKnown = rs != value.end() && !rs->is_null();
        chat->readSeq = numberField(value, "readSeq");
        chat->wipeAt = std::max(chat->wipeAt, numberField(value, "wipeAt"));
        touched << key;

        const auto list = value.find("messages");
        if (list == value.end() || !list->is_array()) continue;
        QSet<QString> ids;
        ids.reserve(int(chat->messages.size() + list->size()));
        for (const TextMessage& m : chat->messages) ids.insert(m.clientMsgID());
        chat->messages.reserve(chat->messages.size() + qsizetype(list->size()));
        for (const Json& e : *list) {
            auto m = box::messageFrom(e);
            if (!m) continue;
            if (isFriendHello(*m) && m->serviceKind() != QLatin1String("notice")) m = m->copyWith({.serviceKind = QStringLiteral("notice")});
            if (m->text().isEmpty() && m->mediaKind().isEmpty()) continue;
            if (ids.contains(m->clientMsgID())) continue;
            if (isFailedMedia(*m)) continue;
            ids.insert(m->clientMsgID());
            chat->messages.append(std::move(*m));
        }
        std::stable_sort(chat->messages.begin(), chat->messages.end(),
                         [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
        if (!isGroup) {
            pinGreetings(*chat);
            applyDirectWipe(*chat);
        }
        replayThread(*chat);
        if (!readSeqKnown)
            for (const TextMessage& m : chat->messages) chat->readSeq = std::max(chat->readSeq, m.seq());
        chat->unread = countUnread(*chat);
        if (chat->greetAlert) chat->unread = std::max<qint64>(chat->unread, 1);
        for (const TextMessage& m : chat->messages) keepName(m);
    }
    return touched;
}

QStringList ChatModel::dropLeftThreads() {
    QStringList gone;
    for (const QString& g : std::as_const(leftGroups)) {
        const QString key = threadKeyOf(g, true);
        if (threads.remove(key)) gone << key;
    }
    if (activeKey && gone.contains(*activeKey)) activeKey.reset();
    return gone;
}

} // namespace qz
