#include "proto_min.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "base/l10n.h"

namespace qz {

using Json = nlohmann::ordered_json;

namespace {

const QStringList kKnownServices = {
    QStringLiteral("create"), QStringLiteral("notice"), QStringLiteral("wipe"),  QStringLiteral("react"),
    QStringLiteral("edit"),   QStringLiteral("pin"),    QStringLiteral("hide"),  QStringLiteral("ttl"),
    QStringLiteral("call"),   QStringLiteral("group_invite"), QStringLiteral("group_join"),
};

std::string utf8(const QString& s) { return s.toStdString(); }
QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// JSON text that never throws on text that is not valid UTF-8 (a lone surrogate of the input).
QByteArray dumpJson(const Json& j) {
    const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

Json receivedJson(const QString& text) { return parseReceivedJson(utf8(text)); }

// A JSON value as text: strings as they are, absent and null as empty, everything else its JSON.
QString textOf(const Json& v) {
    if (v.is_string()) return qstr(v.get_ref<const std::string&>());
    if (v.is_null() || v.is_discarded()) return {};
    const std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return qstr(s);
}

Json field(const Json& obj, const char* key) {
    if (!obj.is_object()) return Json();
    const auto it = obj.find(key);
    return it == obj.end() ? Json() : *it;
}

QString textField(const Json& obj, const char* key) { return textOf(field(obj, key)); }

std::optional<qint64> parseInteger(const QString& text) {
    QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    bool ok = false;
    const qint64 v = t.toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return v;
}

// Lenient number of a media field: integers as they are, fractions truncated, integer texts parsed.
qint64 numberOf(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) return qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)));
    if (v.is_number_float()) {
        const double d = v.get<double>();
        if (!(d == d)) return 0;
        if (d >= 9.2e18) return INT64_MAX;
        if (d <= -9.2e18) return INT64_MIN;
        return qint64(d);
    }
    if (v.is_string()) return parseInteger(textOf(v)).value_or(0);
    return 0;
}

// Album numbers: an integer as it is, anything else read as the text of an integer.
qint64 strictNumberOf(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) return qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)));
    return parseInteger(textOf(v)).value_or(0);
}

QString pushDesc(const QString& text) {
    QString s = text.trimmed();
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (s.size() > 80) {
        qsizetype cut = 80;
        // Never leave half of a surrogate pair at the end.
        if (s.at(cut - 1).isHighSurrogate()) --cut;
        s = s.left(cut) + QChar(0x2026);
    }
    return s;
}

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

void writeOption(ProtoWriter& w, const char* name, bool value) {
    ProtoWriter entry;
    entry.writeString(1, QString::fromLatin1(name));
    entry.writeBool(2, value);
    w.writeBytes(19, entry.toBytes());
}

void writeOfflinePush(ProtoWriter& w, const QString& desc, const QString& faceURL, const QString& groupID,
                      const QString& recvID, const QString& sendID, const QString& nickname) {
    Json ex = Json::object();
    QString thread;
    if (!groupID.isEmpty()) thread = QStringLiteral("g:") + groupID;
    else if (!recvID.isEmpty()) thread = QStringLiteral("u:") + sendID;
    ex["thread"] = utf8(thread);
    QString conversationID;
    if (!groupID.isEmpty()) {
        conversationID = QStringLiteral("sg_") + groupID;
    } else {
        QStringList pair{sendID, recvID};
        std::sort(pair.begin(), pair.end());
        conversationID = QStringLiteral("si_") + pair.join(QLatin1Char('_'));
    }
    ex["conversationID"] = utf8(conversationID);
    if (!faceURL.isEmpty()) {
        ex["faceURL"] = utf8(faceURL);
        ex["largeIcon"] = utf8(faceURL);
        ex["image"] = utf8(faceURL);
    }
    ProtoWriter push;
    const QString title = nickname.trimmed();
    push.writeString(1, title.isEmpty() ? QStringLiteral("Mivora") : title);
    const QString d = desc.trimmed();
    push.writeString(2, d.isEmpty() ? L(QStringLiteral("发来一条消息")) : d);
    push.writeBytes(3, dumpJson(ex));
    push.writeString(4, QStringLiteral("default"));
    push.writeBool(5, true);
    w.writeBytes(20, push.toBytes());
}

// The fields every MsgData starts with (1 to 16).
void writeHead(ProtoWriter& w, const QString& sendID, const QString& recvID, const QString& groupID,
               const QString& clientMsgID, const QString& nickname, int sessionType, int contentType,
               const QByteArray& content, qint64 sendTime) {
    w.writeString(1, sendID);
    w.writeString(2, recvID);
    w.writeString(3, groupID);
    w.writeString(4, clientMsgID);
    w.writeInt(6, 5);
    w.writeString(7, nickname);
    w.writeInt(9, sessionType);
    w.writeInt(10, 100);
    w.writeInt(11, contentType);
    w.writeBytes(12, content);
    w.writeInt(15, sendTime);
    w.writeInt(16, sendTime);
}

} // namespace

// ---- received JSON ----

Json parseReceivedJson(std::string_view text) {
    // Copying and printing JSON values recurse once per level, so a peer's deeply nested text
    // could exhaust the stack; such a text counts as not JSON at all.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxJsonDepth) return Json(Json::value_t::discarded);
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

// ---- MentionMap ----

MentionMap::MentionMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
}

void MentionMap::insert(const QString& key, const QString& value) {
    for (auto& e : entries_)
        if (e.first == key) {
            e.second = value;
            return;
        }
    entries_.emplace_back(key, value);
}

bool MentionMap::contains(const QString& key) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
}

QString MentionMap::value(const QString& key) const {
    for (const auto& e : entries_)
        if (e.first == key) return e.second;
    return {};
}

QStringList MentionMap::keys() const {
    QStringList out;
    for (const auto& e : entries_) out << e.first;
    return out;
}

// ---- TextMessage ----

QString TextMessage::mediaLabel() const {
    QString line = f_->text;
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = line.trimmed();
    if (!line.isEmpty()) return line;
    if (f_->mediaKind == QLatin1String("image"))
        return f_->mediaName.toLower().endsWith(QLatin1String(".gif")) ? L(QStringLiteral("[GIF动图]"))
                                                                       : L(QStringLiteral("[图片]"));
    if (f_->mediaKind == QLatin1String("video")) return L(QStringLiteral("[视频]"));
    if (f_->mediaKind == QLatin1String("voice")) {
        const QString secs = f_->mediaSeconds < 1 ? QString() : QString::number(f_->mediaSeconds) + QChar(0x2033);
        return L(QStringLiteral("[语音] %s"), secs).trimmed();
    }
    if (f_->mediaKind == QLatin1String("file"))
        return f_->mediaName.isEmpty() ? L(QStringLiteral("[文件]")) : L(QStringLiteral("[文件] %s"), f_->mediaName);
    return f_->text;
}

TextMessage::TextMessage() {
    static const auto empty = std::make_shared<const TextMessageFields>();
    f_ = empty;
}

TextMessage TextMessage::copyWith(const TextMessageChanges& c) const {
    TextMessageFields n = *f_;
    if (c.text) n.text = *c.text;
    if (c.sendTime) n.sendTime = *c.sendTime;
    if (c.serviceKind) n.serviceKind = *c.serviceKind;
    if (c.mediaKind) n.mediaKind = *c.mediaKind;
    if (c.mediaURL) n.mediaURL = *c.mediaURL;
    if (c.mediaName) n.mediaName = *c.mediaName;
    if (c.mediaSize) n.mediaSize = *c.mediaSize;
    if (c.mediaSeconds) n.mediaSeconds = *c.mediaSeconds;
    if (c.mediaWidth) n.mediaWidth = *c.mediaWidth;
    if (c.mediaHeight) n.mediaHeight = *c.mediaHeight;
    if (c.mediaAlbumID) n.mediaAlbumID = *c.mediaAlbumID;
    if (c.mediaAlbumIndex) n.mediaAlbumIndex = *c.mediaAlbumIndex;
    if (c.mediaAlbumCount) n.mediaAlbumCount = *c.mediaAlbumCount;
    if (c.senderName) n.senderName = *c.senderName;
    if (c.localStatus) n.localStatus = *c.localStatus;
    if (c.localBytes) n.localBytes = *c.localBytes;
    return TextMessage(std::move(n));
}

// ---- ProtoWriter / ProtoReader ----

void ProtoWriter::varint(quint64 value) {
    while (value >= 0x80) {
        buffer_.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    buffer_.append(char(value));
}

void ProtoWriter::writeInt(int field, qint64 value) {
    if (value == 0) return;
    varint(quint64(field) * 8 + 0);
    varint(quint64(value));
}

void ProtoWriter::writeBool(int field, bool value) {
    varint(quint64(field) * 8 + 0);
    varint(value ? 1 : 0);
}

void ProtoWriter::writeBytes(int field, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    varint(quint64(field) * 8 + 2);
    varint(quint64(bytes.size()));
    buffer_.append(bytes);
}

void ProtoWriter::writeString(int field, const QString& text) {
    if (text.isEmpty()) return;
    writeBytes(field, text.toUtf8());
}

quint64 ProtoReader::readVarint() {
    quint64 value = 0;
    for (int i = 0;; ++i) {
        if (i >= 10) throw ProtoFormatException(L(QStringLiteral("varint 过长")));
        if (pos_ >= bytes_.size()) throw ProtoFormatException(L(QStringLiteral("varint 被截断")));
        const quint8 b = quint8(bytes_.at(pos_++));
        value |= quint64(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return value;
    }
}

QByteArray ProtoReader::readLengthDelimited() {
    const quint64 len = readVarint();
    const quint64 left = pos_ >= bytes_.size() ? 0 : quint64(bytes_.size() - pos_);
    if (len > left) throw ProtoFormatException(L(QStringLiteral("字段被截断")));
    QByteArray out = bytes_.mid(pos_, qsizetype(len));
    pos_ += qint64(len);
    return out;
}

void ProtoReader::skip(int wireType) {
    switch (wireType) {
    case 0: readVarint(); return;
    case 1: pos_ += 8; return;
    case 2: readLengthDelimited(); return;
    case 5: pos_ += 4; return;
    default: throw ProtoFormatException(L(QStringLiteral("不支持的 protobuf 类型 %s"), QString::number(wireType)));
    }
}

bool isKnownService(const QString& kind) { return kKnownServices.contains(kind); }

// ---- encoders ----

QByteArray encodeTextMessage(const EncodeTextArgs& a) {
    Json content = Json::object();
    content["content"] = utf8(a.text);
    if (!a.presence.isEmpty()) content["presence"] = utf8(a.presence);
    if (!a.quoteText.isEmpty()) content["quoteText"] = utf8(a.quoteText);
    if (!a.quoteName.isEmpty()) content["quoteName"] = utf8(a.quoteName);
    if (!a.quoteMsgID.isEmpty()) content["quoteMsgID"] = utf8(a.quoteMsgID);
    if (!a.mentions.isEmpty()) {
        Json m = Json::object();
        for (const auto& [id, name] : a.mentions) m[utf8(id)] = utf8(name);
        content["mentions"] = std::move(m);
    }
    if (isKnownService(a.serviceKind)) content["service"] = utf8(a.serviceKind);
    if (!a.card.isEmpty()) {
        Json card = receivedJson(a.card);
        if (card.is_object()) content["card"] = std::move(card);
    }

    ProtoWriter w;
    writeHead(w, a.sendID, a.recvID, a.groupID, a.clientMsgID, a.nickname, a.sessionType, a.contentType,
              dumpJson(content), a.sendTime);
    if (a.onlineOnly) {
        for (const char* name : {"history", "persistent", "unreadCount", "offlinePush", "conversationUpdate",
                                 "senderSync", "senderConversationUpdate"})
            writeOption(w, name, false);
        return w.toBytes();
    }
    if (a.serviceKind == QLatin1String("call")) {
        const Json signal = receivedJson(a.text);
        if (signal.is_object() && textField(signal, "action") == QLatin1String("invite")) {
            const QString desc = textField(signal, "kind") == QLatin1String("video") ? L(QStringLiteral("邀请你视频通话"))
                                                                                     : L(QStringLiteral("邀请你语音通话"));
            writeOfflinePush(w, desc, a.faceURL, a.groupID, a.recvID, a.sendID, a.nickname);
        } else {
            writeOption(w, "offlinePush", false);
        }
        return w.toBytes();
    }
    writeOfflinePush(w, pushDesc(a.text), a.faceURL, a.groupID, a.recvID, a.sendID, a.nickname);
    for (const auto& [id, name] : a.mentions)
        if (!id.isEmpty()) w.writeString(21, id);
    return w.toBytes();
}

QByteArray encodeMediaMessage(const EncodeMediaArgs& a) {
    const QString ext = extensionOf(a.fileName);
    const bool hasDot = a.fileName.contains(QLatin1Char('.'));
    Json picture = Json::object();
    picture["uuid"] = utf8(a.clientMsgID);
    picture["type"] = utf8(hasDot ? ext : a.mediaKind);
    picture["size"] = a.size;
    picture["width"] = a.width;
    picture["height"] = a.height;
    picture["url"] = utf8(a.url);

    const QString caption = a.caption.trimmed();
    Json c = Json::object();
    int contentType = 105;
    QString kindWord;
    if (a.mediaKind == QLatin1String("image")) {
        contentType = 102;
        kindWord = QStringLiteral("图片");
        c["sourcePath"] = "";
        c["sourcePicture"] = picture;
        c["bigPicture"] = picture;
        c["snapshotPicture"] = picture;
        if (!caption.isEmpty()) c["caption"] = utf8(caption);
    } else if (a.mediaKind == QLatin1String("voice")) {
        contentType = 103;
        kindWord = QStringLiteral("语音");
        c["uuid"] = utf8(a.clientMsgID);
        c["soundPath"] = "";
        c["sourceUrl"] = utf8(a.url);
        c["dataSize"] = a.size;
        c["duration"] = a.seconds;
    } else if (a.mediaKind == QLatin1String("video")) {
        contentType = 104;
        kindWord = QStringLiteral("视频");
        c["videoPath"] = "";
        c["videoUUID"] = utf8(a.clientMsgID);
        c["videoUrl"] = utf8(a.url);
        c["videoType"] = utf8(hasDot ? ext : QStringLiteral("mp4"));
        c["videoSize"] = a.size;
        c["duration"] = a.seconds;
        c["snapshotPath"] = "";
        c["snapshotUUID"] = "";
        c["snapshotSize"] = 0;
        c["snapshotUrl"] = "";
        c["snapshotWidth"] = a.width;
        c["snapshotHeight"] = a.height;
        if (!caption.isEmpty()) c["caption"] = utf8(caption);
    } else {
        kindWord = QStringLiteral("文件");
        c["filePath"] = "";
        c["uuid"] = utf8(a.clientMsgID);
        c["sourceUrl"] = utf8(a.url);
        c["fileName"] = utf8(a.fileName);
        c["fileSize"] = a.size;
        if (!caption.isEmpty()) {
            c["caption"] = utf8(caption);
            c["text"] = utf8(caption);
        }
    }
    if (!a.quoteName.isEmpty()) c["quoteName"] = utf8(a.quoteName);
    if (!a.quoteText.isEmpty()) c["quoteText"] = utf8(a.quoteText);
    if (!a.quoteMsgID.isEmpty()) c["quoteMsgID"] = utf8(a.quoteMsgID);
    if (!a.albumId.isEmpty()) {
        c["albumId"] = utf8(a.albumId);
        c["albumIndex"] = a.albumIndex;
        c["albumCount"] = a.albumCount;
    }

    ProtoWriter w;
    writeHead(w, a.sendID, a.recvID, a.groupID, a.clientMsgID, a.nickname, a.sessionType, contentType, dumpJson(c),
              a.sendTime);
    const QString desc = caption.isEmpty() ? L(kindWord) : pushDesc(a.caption);
    writeOfflinePush(w, desc, a.faceURL, a.groupID, a.recvID, a.sendID, a.nickname);
    return w.toBytes();
}

// ---- received messages ----

MentionMap mentionMap(const Json& value) {
    MentionMap out;
    if (!value.is_object()) return out;
    for (auto it = value.begin(); it != value.end(); ++it) {
        const QString key = qstr(it.key());
        if (key.isEmpty() || it.value().is_null()) continue;
        const QString name = textOf(it.value()).trimmed();
        if (!name.isEmpty()) out.insert(key, name);
    }
    return out;
}

namespace {

struct MediaParts {
    QString kind, url, name, caption;
    qint64 size = 0, seconds = 0, width = 0, height = 0;
};

// The file name a picture's body carries: its "fileName", else the last part of its source path
// (either kind of slash), at most 255 units and without control characters; empty when none.
QString pictureNameOf(const Json& o) {
    QString name = textField(o, "fileName").trimmed();
    if (name.isEmpty()) {
        const QString path = textField(o, "sourcePath").trimmed();
        name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    }
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    if (name.size() > 255) name = name.left(name.at(254).isHighSurrogate() ? 254 : 255);
    return name.trimmed();
}

std::optional<MediaParts> mediaFrom(int contentType, const Json& o) {
    MediaParts m;
    m.caption = textField(o, "caption");
    if (m.caption.isEmpty()) m.caption = textField(o, "text");
    switch (contentType) {
    case 102: {
        const Json src = field(o, "sourcePicture");
        m.kind = QStringLiteral("image");
        m.url = textField(src, "url");
        if (m.url.isEmpty()) {
            const QString big = textField(field(o, "bigPicture"), "url");
            m.url = !big.isEmpty() ? big : textField(field(o, "snapshotPicture"), "url");
        }
        const Json type = field(src, "type");
        const bool gif = type.is_string() && textOf(type) == QLatin1String("gif");
        // A picture's own name comes only where the sender's body gives it (the file name of
        // its source path), so a search can find it; a name that says GIF or not against the
        // picture's type is not taken, the GIF mark follows the type.
        const QString carried = pictureNameOf(o);
        if (gif) m.name = carried.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive) ? carried : QStringLiteral("clip.gif");
        else if (!carried.endsWith(QLatin1String(".gif"), Qt::CaseInsensitive)) m.name = carried;
        m.size = numberOf(field(src, "size"));
        m.width = numberOf(field(src, "width"));
        m.height = numberOf(field(src, "height"));
        break;
    }
    case 103:
        m.kind = QStringLiteral("voice");
        m.url = textField(o, "sourceUrl");
        m.size = numberOf(field(o, "dataSize"));
        m.seconds = numberOf(field(o, "duration"));
        break;
    case 104:
        m.kind = QStringLiteral("video");
        m.url = textField(o, "videoUrl");
        if (m.url.isEmpty()) m.url = textField(o, "snapshotUrl");
        m.name = textField(o, "videoType");
        m.size = numberOf(field(o, "videoSize"));
        m.seconds = numberOf(field(o, "duration"));
        m.width = numberOf(field(o, "snapshotWidth"));
        m.height = numberOf(field(o, "snapshotHeight"));
        break;
    case 105: {
        m.kind = QStringLiteral("file");
        m.url = textField(o, "sourceUrl");
        if (m.url.isEmpty()) m.url = textField(o, "url");
        m.name = textField(o, "fileName");
        if (m.name.isEmpty()) m.name = textField(o, "name");
        const Json fs = field(o, "fileSize");
        m.size = numberOf(fs.is_null() ? field(o, "size") : fs);
        break;
    }
    default: return std::nullopt;
    }
    return m;
}

// A notice's detail object: the "detail" JSON text or object, else the content itself.
Json noticeDetail(const QString& content) {
    const Json c = receivedJson(content);
    if (!c.is_object()) return Json();
    const Json detail = field(c, "detail");
    if (detail.is_string() && !detail.get_ref<const std::string&>().empty()) {
        Json inner = parseReceivedJson(detail.get_ref<const std::string&>());
        return inner.is_object() ? inner : Json();
    }
    if (detail.is_object()) return detail;
    for (const char* key : {"group", "invitedUserList", "opUser", "entrantUser"})
        if (c.contains(key)) return c;
    return Json();
}

QString noticeName(const Json& v) {
    if (!v.is_object()) return {};
    const QString nick = textField(v, "nickname").trimmed();
    return nick.isEmpty() ? textField(v, "userID") : nick;
}

QStringList noticeNames(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json& e : v) {
        const QString n = noticeName(e);
        if (!n.isEmpty()) out << n;
    }
    return out;
}

} // namespace

QString groupCreatedLine(const QString& creator, const QString& groupName, const QStringList& memberNames) {
    QString who = creator.trimmed();
    if (who.isEmpty()) who = L(QStringLiteral("有人"));
    const QString name = groupName.trimmed();
    const QString label = name.isEmpty() ? L(QStringLiteral("群组")) : storeL(QStringLiteral("群组「%s」"), name);
    QStringList names{who};
    for (const QString& m : memberNames) {
        const QString t = m.trimmed();
        if (!t.isEmpty() && !names.contains(t)) names << t;
    }
    QString line = storeL(QStringLiteral("%s 创建了%s"), who, label);
    if (names.size() > 1) line += QLatin1Char('\n') + storeL(QStringLiteral("群成员：%s"), names.join(QStringLiteral("、")));
    return line;
}

std::optional<QString> groupNoticeText(int contentType, const QString& content) {
    const Json d = noticeDetail(content);
    if (!d.is_object()) return std::nullopt;
    const QString op = noticeName(field(d, "opUser"));
    switch (contentType) {
    case 1501:
        return groupCreatedLine(op, textField(field(d, "group"), "groupName"), noticeNames(field(d, "memberList")));
    case 1509: {
        const QStringList invited = noticeNames(field(d, "invitedUserList"));
        if (invited.isEmpty()) return std::nullopt;
        return storeL(QStringLiteral("%s 邀请 %s 加入了群组"), op.isEmpty() ? L(QStringLiteral("有人")) : op,
                      invited.join(QStringLiteral("、")));
    }
    case 1510: {
        const QString who = noticeName(field(d, "entrantUser"));
        if (who.isEmpty()) return std::nullopt;
        return storeL(QStringLiteral("%s 加入了群组"), who);
    }
    default: return std::nullopt;
    }
}

std::optional<QString> groupNameHint(const QString& text) {
    static const QRegularExpression re(QStringLiteral("群组「([^」]+)」"));
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString name = m.captured(1).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

std::optional<TextMessage> messageFromPayload(const MessagePayload& p) {
    const int type = p.contentType;
    if (type == 1501 || type == 1509 || type == 1510) {
        const auto line = groupNoticeText(type, p.content);
        if (!line || line->isEmpty()) return std::nullopt;
        return TextMessage({.clientMsgID = p.clientMsgID,
                            .sendID = p.sendID,
                            .recvID = p.recvID,
                            .text = *line,
                            .sendTime = p.sendTime,
                            .groupID = p.groupID,
                            .seq = p.seq,
                            .serviceKind = type == 1501 ? QStringLiteral("created") : QStringLiteral("invite")});
    }
    Json obj = receivedJson(p.content);
    if (!obj.is_object()) obj = Json();

    if (type == 101) {
        TextMessageFields f{.clientMsgID = p.clientMsgID,
                            .sendID = p.sendID,
                            .recvID = p.recvID,
                            .sendTime = p.sendTime,
                            .groupID = p.groupID,
                            .seq = p.seq,
                            .isRead = p.isRead,
                            .senderName = p.senderName};
        const Json body = field(obj, "content");
        if (body.is_string()) {
            f.text = textOf(body);
            f.quoteName = textField(obj, "quoteName");
            f.quoteText = textField(obj, "quoteText");
            f.quoteMsgID = textField(obj, "quoteMsgID");
            f.mentions = mentionMap(field(obj, "mentions"));
            const QString service = textField(obj, "service");
            if (isKnownService(service)) f.serviceKind = service;
            const Json card = field(obj, "card");
            if (card.is_object()) f.card = QString::fromUtf8(dumpJson(card));
        } else {
            f.text = p.content;
        }
        if (f.text.isEmpty()) return std::nullopt;
        return TextMessage(std::move(f));
    }

    if (!obj.is_object()) return std::nullopt;
    const auto media = mediaFrom(type, obj);
    if (!media) return std::nullopt;
    if (media->url.isEmpty() && media->kind != QLatin1String("file")) return std::nullopt;
    return TextMessage({.clientMsgID = p.clientMsgID,
                        .sendID = p.sendID,
                        .recvID = p.recvID,
                        .text = media->caption,
                        .sendTime = p.sendTime,
                        .groupID = p.groupID,
                        .quoteName = textField(obj, "quoteName"),
                        .quoteText = textField(obj, "quoteText"),
                        .quoteMsgID = textField(obj, "quoteMsgID"),
                        .seq = p.seq,
                        .isRead = p.isRead,
                        .mediaKind = media->kind,
                        .mediaURL = media->url,
                        .mediaName = media->name,
                        .mediaSize = media->size,
                        .mediaSeconds = media->seconds,
                        .mediaWidth = media->width,
                        .mediaHeight = media->height,
                        .mediaAlbumID = textField(obj, "albumId"),
                        .mediaAlbumIndex = strictNumberOf(field(obj, "albumIndex")),
                        .mediaAlbumCount = strictNumberOf(field(obj, "albumCount")),
                        .senderName = p.senderName});
}

// ---- push bodies ----

namespace {

struct PushWalk {
    bool wantMessages = false;
    bool wantRevoked = false;
    QList<TextMessage> messages;
    QStringList revoked;

    QString text(const QByteArray& b) { return QString::fromUtf8(b); }

    void msgData(const QByteArray& bytes) {
        ProtoReader r(bytes);
        QString sendID, recvID, groupID, clientMsgID, nickname, content;
        qint64 contentType = 0, sendTime = 0;
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            const int fieldNo = int(key >> 3), wire = int(key & 7);
            if (wire == 2 && (fieldNo == 1 || fieldNo == 2 || fieldNo == 3 || fieldNo == 4 || fieldNo == 7 || fieldNo == 12)) {
                const QString v = text(r.readLengthDelimited());
                switch (fieldNo) {
                case 1: sendID = v; break;
                case 2: recvID = v; break;
                case 3: groupID = v; break;
                case 4: clientMsgID = v; break;
                case 7: nickname = v; break;
                default: content = v; break;
                }
            } else if (wire == 0 && fieldNo == 11) {
                contentType = qint64(r.readVarint());
            } else if (wire == 0 && fieldNo == 15) {
                sendTime = qint64(r.readVarint());
            } else {
                r.skip(wire);
            }
        }
        if (contentType == 2101 && !clientMsgID.isEmpty()) {
            if (wantRevoked) revoked << clientMsgID;
            return;
        }
        if (contentType == 113) {
            if (!wantMessages || sendID.isEmpty()) return;
            QString presence;
            const Json c = receivedJson(content);
            if (c.is_object() && field(c, "presence").is_string()) presence = textField(c, "presence");
            messages << TextMessage({.clientMsgID = clientMsgID.isEmpty() ? QStringLiteral("typing-") + sendID : clientMsgID,
                                     .sendID = sendID,
                                     .recvID = recvID,
                                     .text = presence.isEmpty() ? nickname : presence,
                                     .sendTime = sendTime,
                                     .groupID = groupID,
                                     .serviceKind = presence.isEmpty() ? QStringLiteral("typing") : QStringLiteral("presence")});
            return;
        }
        if (!wantMessages || content.isEmpty()) return;
        const int type = contentType > INT_MAX || contentType < INT_MIN ? 0 : int(contentType);
        if (auto m = messageFromPayload({.clientMsgID = clientMsgID,
                                         .contentType = type,
                                         .groupID = groupID,
                                         .content = content,
                                         .recvID = recvID,
                                         .sendID = sendID,
                                         .sendTime = sendTime,
                                         .senderName = nickname}))
            messages << *m;
    }

    void pullMsgs(const QByteArray& bytes) {
        ProtoReader r(bytes);
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            if ((key >> 3) == 1 && (key & 7) == 2) msgData(r.readLengthDelimited());
            else r.skip(int(key & 7));
        }
    }

    void mapEntry(const QByteArray& bytes) {
        ProtoReader r(bytes);
        std::optional<QByteArray> value;
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            if ((key >> 3) == 2 && (key & 7) == 2) value = r.readLengthDelimited();
            else r.skip(int(key & 7));
        }
        if (value) pullMsgs(*value);
    }

    void body(const QByteArray& bytes) {
        ProtoReader r(bytes);
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            const quint64 fieldNo = key >> 3;
            if ((fieldNo == 1 || fieldNo == 2) && (key & 7) == 2) mapEntry(r.readLengthDelimited());
            else r.skip(int(key & 7));
        }
    }
};

} // namespace

QList<TextMessage> decodePushedText(const QByteArray& body) {
    PushWalk w;
    w.wantMessages = true;
    w.body(body);
    return w.messages;
}

QStringList decodeRevokedClientMsgIDs(const QByteArray& body) {
    PushWalk w;
    w.wantRevoked = true;
    w.body(body);
    return w.revoked;
}

} // namespace qz
