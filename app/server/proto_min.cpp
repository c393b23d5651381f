/*
 * Turns outgoing messages into protobuf bytes and received protobuf bytes into TextMessage
 * records, with the message content itself carried as JSON text inside a protobuf field. An
 * encoder builds the JSON object first, writes it among the head fields through a ProtoWriter,
 * then adds either options or the offline push block. On the way in, a ProtoReader walks the
 * nested levels of a push body down to single messages, and the content type decides how the JSON
 * is read. Content that gives no message yields nullopt, while malformed protobuf throws
 * ProtoFormatException out of the whole decode. Text content is tried by a quick reader first and
 * by a full JSON tree when that one declines, so the two must stay in agreement.
 */
#include "proto_min.h"

#include <QRegularExpression>
#include <algorithm>
#include <climits>

#include <nlohmann/json.hpp>

#include "base/l10n.h"

namespace qz {

using Json = nlohmann::ordered_json;

namespace {

// The only values a text message's "service" key may carry, checked both when encoding and when
// decoding. Kinds the decoder assigns itself, such as "group_kick", "created", "typing" or
// "presence", are absent on purpose of the check: a text that names one of them arrives as
// ordinary text.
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
    // Strings must be handled before the dump below, which would put quotes around them and escape
    // their contents. The number 12 comes out as "12" and true as "true".
    if (v.is_string()) return qstr(v.get_ref<const std::string&>());
    if (v.is_null() || v.is_discarded()) return {};
    const std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return qstr(s);
}

// Returns a copy, so the result stays valid after obj is gone. A missing key, a null value and an
// obj that is no object all give null, which lets lookups be chained without checks:
// textField(field(o, "bigPicture"), "url") is simply empty when there is no such picture.
Json field(const Json& obj, const char* key) {
    if (!obj.is_object()) return Json();
    const auto it = obj.find(key);
    return it == obj.end() ? Json() : *it;
}

QString textField(const Json& obj, const char* key) { return textOf(field(obj, key)); }

// Decimal integers only, with outer spaces and one leading plus sign allowed: " +42 " gives 42.
// "4.5", an empty text and a value beyond 64 bits give nullopt, so a caller can tell a failed
// parse from a real 0.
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
        // NaN is the one value that differs from itself. It is caught here, and the two bounds
        // below come before the cast, because converting a double outside the range of qint64 is
        // undefined. Inside the bounds the cast drops the fraction towards zero: 3.9 gives 3 and
        // -3.9 gives -3.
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
    // A fraction is printed first and then fails to parse as an integer: 2.0 becomes the text
    // "2.0" and gives 0, where numberOf would give 2. The text "3" gives 3.
    return parseInteger(textOf(v)).value_or(0);
}

// One line for a notification: line feeds become spaces and a longer text is cut to 80 UTF-16
// units plus an ellipsis, so the result has at most 81 units. A blank text gives an empty result,
// which writeOfflinePush replaces with its default line.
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

// Takes what follows the last dot: "a.tar.gz" gives "gz". A name without a dot and a name ending
// in one both give an empty text, so encodeMediaMessage checks for the dot separately.
QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Appends one entry to field 19 in the layout protobuf uses for a map entry: key in field 1, value
// in field 2. It relies on writeBool writing false as well, since false is the value the callers
// here pass.
void writeOption(ProtoWriter& w, const char* name, bool value) {
    ProtoWriter entry;
    entry.writeString(1, QString::fromLatin1(name));
    entry.writeBool(2, value);
    w.writeBytes(19, entry.toBytes());
}

void writeOfflinePush(ProtoWriter& w, const QString& desc, const QString& faceURL, const QString& groupID,
                      const QString& recvID, const QString& sendID, const QString& nickname) {
    // The JSON object that goes along with the notification. The thread is "g:" with the group, or
    // "u:" with the sender when the message goes to one person; with neither a group nor a
    // receiver it stays empty.
    Json ex = Json::object();
    QString thread;
    if (!groupID.isEmpty()) thread = QStringLiteral("g:") + groupID;
    else if (!recvID.isEmpty()) thread = QStringLiteral("u:") + sendID;
    ex["thread"] = utf8(thread);
    QString conversationID;
    if (!groupID.isEmpty()) {
        conversationID = QStringLiteral("sg_") + groupID;
    } else {
        // The two IDs are sorted so that a conversation has one name whichever side sends: "b"
        // writing to "a" and "a" writing to "b" both give "si_a_b". Without the sort each
        // direction would get its own conversation ID.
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
    // The title and the description are trimmed before the test for empty, so a name made of
    // spaces gets the default too. The defaults matter because writeString leaves an empty text
    // out, and the notification would then lack its title or its line.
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
    // Texts that are empty and integers that are zero are left out by the writer, so a message to
    // one person has no field 3 and a message to a group may lack field 2. The reader starts from
    // empty values and gets the same result.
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
    // The same time goes into fields 15 and 16. msgData takes it from 15 and skips 16.
    w.writeInt(15, sendTime);
    w.writeInt(16, sendTime);
}

} // namespace

// ---- received JSON ----

Json parseReceivedJson(std::string_view text) {
    // Copying and printing JSON values recurse once per level, so a peer's deeply nested text
    // could exhaust the stack; such a text counts as not JSON at all.
    int depth = 0;
    // Brackets inside a string are text and must not count as nesting, so the scan follows the
    // quotes and steps over the character after a backslash. Otherwise an escaped quote would seem
    // to end the string, and a message full of "[" would be refused.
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
            // A closing bracket without an opening one can take the depth below zero. Nothing
            // needs to catch that here, because such a text is no valid JSON and the parse below
            // rejects it.
            --depth;
        }
    }
    // With exceptions turned off, a parse error gives a discarded value instead of a throw, the
    // same answer as for a text nested too deeply. is_object() is false for it, which is the test
    // callers make before reading any key.
    return Json::parse(text.begin(), text.end(), nullptr, false);
}

// ---- MentionMap ----

MentionMap::MentionMap(std::initializer_list<Entry> entries) {
    for (const auto& e : entries) insert(e.first, e.second);
}

// Keeps the order in which keys were first added: a repeated key gets the new value but stays in
// its place. Inserting a:1, b:2, a:3 leaves a:3, b:2. Lookups are linear, which suits the few
// entries of a message.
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

// An absent key gives an empty text, just like a key stored with an empty value; use contains() to
// tell them apart.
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

constinit const TextMessage::Rare TextMessage::noRare_{};

// Default-built messages share one empty record, so creating them allocates nothing after the
// first. It also means c_ is set from the start, and the accessors can follow it without a null
// test.
TextMessage::TextMessage() {
    static const auto empty = std::make_shared<const Core>();
    c_ = empty;
}

// Whether a message needs the second record: a field beyond the core set differs from its default.
static bool hasRareFields(const TextMessageFields& f) {
    // This list decides whether the second record is created at all. A field that is added to Rare
    // but not named here would be lost without a sign whenever it is the only one set. localBytes
    // counts as soon as it is present, even when the bytes themselves are empty.
    return !f.quoteName.isEmpty() || !f.quoteText.isEmpty() || !f.quoteMsgID.isEmpty() || !f.serviceKind.isEmpty() ||
           !f.mediaKind.isEmpty() || !f.mediaURL.isEmpty() || !f.mediaName.isEmpty() || f.mediaSize != 0 ||
           f.mediaSeconds != 0 || f.mediaWidth != 0 || f.mediaHeight != 0 || !f.mediaAlbumID.isEmpty() ||
           f.mediaAlbumIndex != 0 || f.mediaAlbumCount != 0 || !f.localStatus.isEmpty() || f.localBytes.has_value() ||
           !f.mentions.isEmpty() || !f.card.isEmpty() || !f.localPath.isEmpty() || f.sendRefused ||
           f.copyFromSeq != 0 || f.copyUntil != 0 || f.localFileSize != 0 || f.localFileTime != 0;
}

TextMessage::TextMessage(TextMessageFields f) {
    auto c = std::make_shared<Core>();
    c->clientMsgID = std::move(f.clientMsgID);
    c->sendID = std::move(f.sendID);
    c->recvID = std::move(f.recvID);
    c->text = std::move(f.text);
    c->groupID = std::move(f.groupID);
    c->senderName = std::move(f.senderName);
    c->sendTime = f.sendTime;
    c->seq = f.seq;
    c->isRead = f.isRead;
    // The test has to run before the moves inside the initializer, which empty the texts it looks
    // at. The core fields have been moved out by now, which does no harm because hasRareFields
    // reads none of them.
    if (hasRareFields(f))
        c->rare = std::make_unique<const Rare>(Rare{.quoteName = std::move(f.quoteName),
                                                    .quoteText = std::move(f.quoteText),
                                                    .quoteMsgID = std::move(f.quoteMsgID),
                                                    .serviceKind = std::move(f.serviceKind),
                                                    .mediaKind = std::move(f.mediaKind),
                                                    .mediaURL = std::move(f.mediaURL),
                                                    .mediaName = std::move(f.mediaName),
                                                    .mediaSize = f.mediaSize,
                                                    .mediaSeconds = f.mediaSeconds,
                                                    .mediaWidth = f.mediaWidth,
                                                    .mediaHeight = f.mediaHeight,
                                                    .mediaAlbumID = std::move(f.mediaAlbumID),
                                                    .mediaAlbumIndex = f.mediaAlbumIndex,
                                                    .mediaAlbumCount = f.mediaAlbumCount,
                                                    .localStatus = std::move(f.localStatus),
                                                    .localBytes = std::move(f.localBytes),
                                                    .mentions = std::move(f.mentions),
                                                    .card = std::move(f.card),
                                                    .localPath = std::move(f.localPath),
                                                    .sendRefused = f.sendRefused,
                                                    .copyFromSeq = f.copyFromSeq,
                                                    .copyUntil = f.copyUntil,
                                                    .localFileSize = f.localFileSize,
                                                    .localFileTime = f.localFileTime});
    // The record is filled while only this constructor holds it and is read-only once c_ takes it,
    // so messages may share it without one changing the other. A change means building a new
    // message, as copyWith does.
    c_ = std::move(c);
}

// The inverse of the constructor, and the base copyWith works from. A new field has to be added
// here, in the constructor and, depending on its record, in operator== or hasRareFields; one
// missing here would fall back to its default on each copyWith. Copying the texts is cheap because
// QString shares its data.
TextMessageFields TextMessage::fields() const {
    const Rare& r = rare();
    return {.clientMsgID = c_->clientMsgID,
            .sendID = c_->sendID,
            .recvID = c_->recvID,
            .text = c_->text,
            .sendTime = c_->sendTime,
            .groupID = c_->groupID,
            .quoteName = r.quoteName,
            .quoteText = r.quoteText,
            .quoteMsgID = r.quoteMsgID,
            .seq = c_->seq,
            .isRead = c_->isRead,
            .serviceKind = r.serviceKind,
            .mediaKind = r.mediaKind,
            .mediaURL = r.mediaURL,
            .mediaName = r.mediaName,
            .mediaSize = r.mediaSize,
            .mediaSeconds = r.mediaSeconds,
            .mediaWidth = r.mediaWidth,
            .mediaHeight = r.mediaHeight,
            .mediaAlbumID = r.mediaAlbumID,
            .mediaAlbumIndex = r.mediaAlbumIndex,
            .mediaAlbumCount = r.mediaAlbumCount,
            .senderName = c_->senderName,
            .localStatus = r.localStatus,
            .localBytes = r.localBytes,
            .mentions = r.mentions,
            .card = r.card,
            .localPath = r.localPath,
            .sendRefused = r.sendRefused,
            .copyFromSeq = r.copyFromSeq,
            .copyUntil = r.copyUntil,
            .localFileSize = r.localFileSize,
            .localFileTime = r.localFileTime};
}

// Two messages on the same record are equal without looking at a field. Otherwise the values are
// compared, so messages decoded separately from the same payload are equal too.
bool TextMessage::operator==(const TextMessage& o) const {
    if (c_ == o.c_) return true;
    const Core& a = *c_;
    const Core& b = *o.c_;
    return a.clientMsgID == b.clientMsgID && a.sendID == b.sendID && a.recvID == b.recvID && a.text == b.text &&
           a.groupID == b.groupID && a.senderName == b.senderName && a.sendTime == b.sendTime && a.seq == b.seq &&
           a.isRead == b.isRead && rare() == o.rare();
}

// One line that stands for a media message: its caption when it has one, with line feeds turned
// into spaces, else a label chosen by the kind. A picture counts as a GIF by the ending of its
// name, which is why mediaFrom makes sure that the name agrees with the picture's type.
QString TextMessage::mediaLabel() const {
    QString line = text();
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    line = line.trimmed();
    if (!line.isEmpty()) return line;
    const QString& kind = mediaKind();
    if (kind == QLatin1String("image"))
        return mediaName().toLower().endsWith(QLatin1String(".gif")) ? L(QStringLiteral("[GIF动图]"))
                                                                     : L(QStringLiteral("[图片]"));
    if (kind == QLatin1String("video")) return L(QStringLiteral("[视频]"));
    if (kind == QLatin1String("voice")) {
        // A voice message of 7 seconds reads "[语音] 7″". Below one second the number is left empty,
        // and the trim on the next line removes the space that remains in front of it.
        const QString secs = mediaSeconds() < 1 ? QString() : QString::number(mediaSeconds()) + QChar(0x2033);
        return L(QStringLiteral("[语音] %s"), secs).trimmed();
    }
    if (kind == QLatin1String("file"))
        return mediaName().isEmpty() ? L(QStringLiteral("[文件]")) : L(QStringLiteral("[文件] %s"), mediaName());
    // Reached by a kind without a label, including a message that is no media at all. The text is
    // returned as it is, blank or not.
    return text();
}

// Overwrites only the fields whose optional is set, so a set but empty value clears a field while
// an unset one keeps it. The IDs, quote, mentions, card, seq and read mark cannot be changed this
// way. Since the result goes through the constructor, the second record is dropped again when the
// last rare field is cleared.
TextMessage TextMessage::copyWith(const TextMessageChanges& c) const {
    TextMessageFields n = fields();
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
    if (c.localPath) n.localPath = *c.localPath;
    if (c.sendRefused) n.sendRefused = *c.sendRefused;
    if (c.copyFromSeq) n.copyFromSeq = *c.copyFromSeq;
    if (c.copyUntil) n.copyUntil = *c.copyUntil;
    return TextMessage(std::move(n));
}

// ---- ProtoWriter / ProtoReader ----

void ProtoWriter::varint(quint64 value) {
    // Seven bits for each byte, lowest first, with the top bit set while more follow. 300 is
    // written as 0xAC 0x02: its low seven bits 0x2C with the top bit added, then 300 >> 7 = 2. The
    // parameter is unsigned, so the shift brings in zeros and the loop ends.
    while (value >= 0x80) {
        buffer_.append(char((value & 0x7F) | 0x80));
        value >>= 7;
    }
    buffer_.append(char(value));
}

// Zero is left out, as it is the protobuf default for a missing integer. The key is the field
// number times 8 plus the wire type, here 0 for a varint. A negative value is written as its
// 64-bit two's complement and takes ten bytes.
void ProtoWriter::writeInt(int field, qint64 value) {
    if (value == 0) return;
    varint(quint64(field) * 8 + 0);
    varint(quint64(value));
}

// Unlike the other writers this one does not leave out the default: false is written as an
// explicit 0, so that an option switched off is really there.
void ProtoWriter::writeBool(int field, bool value) {
    varint(quint64(field) * 8 + 0);
    varint(value ? 1 : 0);
}

// Wire type 2: key, length, then the bytes. It serves nested messages as well as plain data, so an
// empty nested message leaves no trace in the output.
void ProtoWriter::writeBytes(int field, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    varint(quint64(field) * 8 + 2);
    varint(quint64(bytes.size()));
    buffer_.append(bytes);
}

// The length that gets written counts UTF-8 bytes, not UTF-16 units, which is why the text is
// converted before writeBytes measures it.
void ProtoWriter::writeString(int field, const QString& text) {
    if (text.isEmpty()) return;
    writeBytes(field, text.toUtf8());
}

quint64 ProtoReader::readLongVarint() {
    quint64 value = 0;
    for (int i = 0;; ++i) {
        // A 64-bit value needs at most ten bytes: the tenth is shifted by 63, so only its lowest
        // bit still counts. An eleventh would shift by 70, which is undefined for a 64-bit type,
        // hence the limit before the read.
        if (i >= 10) throw ProtoFormatException(L(QStringLiteral("varint 过长")));
        if (pos_ >= bytes_.size()) throw ProtoFormatException(L(QStringLiteral("varint 被截断")));
        const quint8 b = quint8(bytes_.at(pos_++));
        value |= quint64(b & 0x7F) << (7 * i);
        if (!(b & 0x80)) return value;
    }
}

QByteArrayView ProtoReader::readView() {
    const quint64 len = readVarint();
    // skip() moves the position over fixed-size fields without a check, so the position can lie
    // beyond the end. The test keeps the subtraction from going negative and turning into a huge
    // unsigned number that would let any length pass.
    const quint64 left = pos_ >= bytes_.size() ? 0 : quint64(bytes_.size() - pos_);
    if (len > left) throw ProtoFormatException(L(QStringLiteral("字段被截断")));
    // A view into the reader's bytes, not a copy: it is valid only while the buffer behind the
    // reader lives. The length was compared as unsigned before, so the conversion to qsizetype
    // cannot overflow.
    const QByteArrayView out = bytes_.sliced(pos_, qsizetype(len));
    pos_ += qint64(len);
    return out;
}

// Moves past the value of a field the caller does not want; the key has been read already. Types 1
// and 5 are the fixed 8 and 4 byte values. Any other type throws, because without knowing its
// length the start of the next field cannot be found.
void ProtoReader::skip(int wireType) {
    switch (wireType) {
    case 0: readVarint(); return;
    case 1: pos_ += 8; return;
    case 2: readView(); return;
    case 5: pos_ += 4; return;
    default: throw ProtoFormatException(L(QStringLiteral("不支持的 protobuf 类型 %s"), QString::number(wireType)));
    }
}

bool isKnownService(const QString& kind) { return kKnownServices.contains(kind); }

// ---- encoders ----

QByteArray encodeTextMessage(const EncodeTextArgs& a) {
    Json content = Json::object();
    // Written even when the text is empty. The decoder takes an object without a string "content"
    // for a plain text and would show the raw JSON as the message.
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
    // A kind that is not in the list is left out, and the message then arrives as an ordinary
    // text.
    if (isKnownService(a.serviceKind)) content["service"] = utf8(a.serviceKind);
    if (!a.card.isEmpty()) {
        // The card comes in as JSON text and is embedded as an object, the only form
        // treeTextContent accepts. Text that does not parse to an object is left out and the
        // message is sent without a card.
        Json card = receivedJson(a.card);
        if (card.is_object()) content["card"] = std::move(card);
    }

    ProtoWriter w;
    writeHead(w, a.sendID, a.recvID, a.groupID, a.clientMsgID, a.nickname, a.sessionType, a.contentType,
              dumpJson(content), a.sendTime);
    // An online-only message has these options written as false and ends here: it gets neither an
    // offline push block nor the list of mentioned IDs.
    if (a.onlineOnly) {
        for (const char* name : {"history", "persistent", "unreadCount", "offlinePush", "conversationUpdate",
                                 "senderSync", "senderConversationUpdate"})
            writeOption(w, name, false);
        return w.toBytes();
    }
    // The text of a call message is itself JSON. Only an invitation gets a push, for example
    // action "invite" with kind "video" gives the line for a video call; any other signal, and a
    // text that is no object, has its offline push switched off instead.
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
    // Field 21 is repeated, one ID for each entry. The names travel only in the "mentions" object
    // of the content.
    for (const auto& [id, name] : a.mentions)
        if (!id.isEmpty()) w.writeString(21, id);
    return w.toBytes();
}

QByteArray encodeMediaMessage(const EncodeMediaArgs& a) {
    const QString ext = extensionOf(a.fileName);
    const bool hasDot = a.fileName.contains(QLatin1Char('.'));
    Json picture = Json::object();
    picture["uuid"] = utf8(a.clientMsgID);
    // The type is the name's ending, so "photo.png" gives "png"; a name without a dot gives the
    // media kind, such as "image". This is the key by which mediaFrom recognises a GIF.
    picture["type"] = utf8(hasDot ? ext : a.mediaKind);
    picture["size"] = a.size;
    picture["width"] = a.width;
    picture["height"] = a.height;
    picture["url"] = utf8(a.url);

    const QString caption = a.caption.trimmed();
    Json c = Json::object();
    // 105 stands for a file and is the fallback: any kind other than image, voice or video is sent
    // as a file. The numbers must match the cases in mediaFrom.
    int contentType = 105;
    QString kindWord;
    if (a.mediaKind == QLatin1String("image")) {
        contentType = 102;
        kindWord = QStringLiteral("图片");
        // With an empty path and no "fileName" key, pictureNameOf finds no name in a picture sent
        // from here. The receiver then names only a GIF, after its type.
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
        // A video carries no file name of its own; mediaFrom gives this type out as the media
        // name. "mp4" is used when the name has no dot.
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
            // The caption of a file is sent under both keys. mediaFrom looks at "caption" first
            // and takes "text" only when that is empty, so the caption is not doubled on arrival.
            c["text"] = utf8(caption);
        }
    }
    if (!a.quoteName.isEmpty()) c["quoteName"] = utf8(a.quoteName);
    if (!a.quoteText.isEmpty()) c["quoteText"] = utf8(a.quoteText);
    if (!a.quoteMsgID.isEmpty()) c["quoteMsgID"] = utf8(a.quoteMsgID);
    // Index and count have a meaning only within an album, so without an ID all three keys are
    // left out and the decoder reads them as empty, 0 and 0.
    if (!a.albumId.isEmpty()) {
        c["albumId"] = utf8(a.albumId);
        c["albumIndex"] = a.albumIndex;
        c["albumCount"] = a.albumCount;
    }

    ProtoWriter w;
    writeHead(w, a.sendID, a.recvID, a.groupID, a.clientMsgID, a.nickname, a.sessionType, contentType, dumpJson(c),
              a.sendTime);
    // The push shows the caption, cut by pushDesc, or else the translated word for the kind.
    // kindWord holds the untranslated text until this point.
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
        // A null value is skipped before the conversion, and a name that is blank after trimming
        // is dropped below. From {"u1":" x ","u2":" ","u3":null} only u1 with "x" remains.
        // QuickContentReader::read applies the same rule to its own list, so a change here belongs
        // there too.
        if (key.isEmpty() || it.value().is_null()) continue;
        const QString name = textOf(it.value()).trimmed();
        if (!name.isEmpty()) out.insert(key, name);
    }
    return out;
}

namespace {

// The common shape into which mediaFrom brings the four kinds of media content. Values a kind does
// not have stay empty or 0, for example the width of a voice message.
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
        // lastIndexOf gives -1 when a slash is absent, so with no slash of either kind the sum is
        // 0 and the whole path is the name. The path "C:\dir\a.png" gives "a.png", and one that
        // ends in a slash gives an empty name.
        name = path.mid(std::max(path.lastIndexOf(u'/'), path.lastIndexOf(u'\\')) + 1);
    }
    // Format characters include the marks that change the writing direction, which can make a name
    // look different from what it is. They go before the length is measured, so the limit counts
    // only what is kept.
    name.removeIf([](QChar c) { return c.category() == QChar::Other_Control || c.category() == QChar::Other_Format; });
    // at(254) is the last of 255 units. If it opens a surrogate pair the cut goes one unit lower,
    // so no half character stays behind. The trim after it removes spaces that the cut or the
    // removal has brought to an end.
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
        // The address is looked for in the source picture, then the big one, then the snapshot.
        // Size, width and height below come from the source picture in each case, so they can be 0
        // while the address is set.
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
        // With type "gif" the name "a.png" is replaced by "clip.gif", while "a.GIF" is kept. With
        // another type the name "a.gif" is dropped and stays empty. Either way the ending that
        // mediaLabel tests agrees with the type.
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
        // Without an address fromPayload would drop the message, so a video that has only its
        // preview still appears, with the preview's address.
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
        // "size" is read only when "fileSize" is missing or null. A "fileSize" of 0 is taken as it
        // is.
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
    // A detail given as text is JSON inside JSON and is parsed a second time. When it does not
    // hold an object the notice has no detail; the search does not go on to the outer content. An
    // empty text does go on, as if the key were missing.
    if (detail.is_string() && !detail.get_ref<const std::string&>().empty()) {
        Json inner = parseReceivedJson(detail.get_ref<const std::string&>());
        return inner.is_object() ? inner : Json();
    }
    if (detail.is_object()) return detail;
    // The content itself counts as the detail only when it has one of these keys. This keeps an
    // unrelated object from being read as a notice.
    for (const char* key : {"group", "invitedUserList", "opUser", "entrantUser"})
        if (c.contains(key)) return c;
    return Json();
}

QString noticeName(const Json& v) {
    if (!v.is_object()) return {};
    // A blank nickname counts as none and the user ID takes its place, so the result is empty only
    // when both are missing or the value is no object.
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

// Builds one or two lines: who created the group and, when there is anyone besides the creator,
// the members. The creator comes first in that list and repeated names are dropped: creator "A"
// with members "B", "A" and " B " gives "A、B". Different people with the same name therefore
// appear once.
QString groupCreatedLine(const QString& creator, const QString& groupName, const QStringList& memberNames) {
    QString who = creator.trimmed();
    if (who.isEmpty()) who = L(QStringLiteral("有人"));
    const QString name = groupName.trimmed();
    // groupNameHint finds the group's name by exactly this wording and these brackets. Whoever
    // changes the label has to change that pattern with it.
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

// Gives the line for a created group (1501), an invitation (1509) or a joining member (1510).
// Without a usable detail, or without anyone invited or joining, there is nothing to say and the
// result is nullopt; a missing inviter is only replaced by a general word.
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
    // Finds the name between the brackets that groupCreatedLine puts around it. The match stops at
    // the first closing bracket, so a name that contains one comes back shortened. The pattern is
    // static and is compiled only once.
    static const QRegularExpression re(QStringLiteral("群组「([^」]+)」")); // untranslated: a pattern
    const auto m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    const QString name = m.captured(1).trimmed();
    if (name.isEmpty()) return std::nullopt;
    return name;
}

namespace {

// What a text message's content gives it. Without a string "content" the whole content is the
// message's text (body is empty).
struct TextContent {
    // Unset and empty differ: {"content":""} sets an empty body and fromPayload then drops the
    // message, while {"a":"b"} leaves it unset and the whole JSON text is shown as the message.
    std::optional<QString> body;
    QString quoteName, quoteText, quoteMsgID, service, card;
    MentionMap mentions;
};

TextContent treeTextContent(const QString& content) {
    const Json obj = receivedJson(content);
    TextContent c;
    if (!obj.is_object()) return c;
    const auto body = obj.find("content");
    // Nothing else has been read yet, so an object without a string body gives no quote, card or
    // service either. read() does the same by returning a fresh TextContent.
    if (body == obj.end() || !body->is_string()) return c;
    c.body = textOf(*body);
    c.quoteName = textField(obj, "quoteName");
    c.quoteText = textField(obj, "quoteText");
    c.quoteMsgID = textField(obj, "quoteMsgID");
    c.mentions = mentionMap(field(obj, "mentions"));
    c.service = textField(obj, "service");
    const auto card = obj.find("card");
    if (card != obj.end() && card->is_object()) c.card = QString::fromUtf8(dumpJson(*card));
    return c;
}

// Decoding is the first cost of every push and pull, and a JSON tree (every key and value copied
// into UTF-8 strings of their own, then back into QStrings) was most of it. Senders write a text
// message's content as a flat object of strings with at most a "mentions" object of strings, so
// that shape is read straight from the UTF-16 text here. On anything else (another kind of value,
// an escaped key, a lone surrogate, text that is no JSON) it answers nothing and the tree decides,
// so both always agree.
class QuickContentReader {
public:
    // Keeps a view, not a copy, so the text has to outlive the reader. The results own their
    // strings.
    explicit QuickContentReader(QStringView s) : s_(s) {}

    // Two kinds of empty answer must not be mixed up: nullopt means this reader cannot decide and
    // the tree has to, while an empty TextContent is a final answer, that the whole content is the
    // text. When in doubt a new case has to return nullopt.
    std::optional<TextContent> read() {
        space();
        // 0xFEFF is a byte order mark, which the JSON parser skips, so an object may still follow
        // it; the next line leaves that to the tree. Any other first character cannot begin an
        // object, and no parse is needed to know it.
        if (i_ >= s_.size() || (at() != u'{' && at() != 0xFEFF)) return TextContent{};  // no object: the text itself
        if (at() != u'{') return std::nullopt;
        ++i_;
        TextContent c;
        std::optional<QString> body;
        enum class Mentions { none, other, object } mentionsKind = Mentions::none;
        std::vector<std::pair<QString, QString>> mentions;
        space();
        if (i_ < s_.size() && at() == u'}') {
            ++i_;
        } else {
            for (;;) {
                QStringView key;
                if (!plainKey(key)) return std::nullopt;
                space();
                if (i_ >= s_.size() || at() != u':') return std::nullopt;
                ++i_;
                space();
                if (i_ >= s_.size()) return std::nullopt;
                const Key known = keyOf(key);
                if (at() == u'{') {
                    // An object is read only under "mentions". Under any other key its meaning
                    // depends on the tree, and so do numbers, arrays, true, false and null, which
                    // string() refuses below.
                    if (known != Key::mentions || !mentionsObject(mentions)) return std::nullopt;
                    mentionsKind = Mentions::object;
                } else {
                    QString* target = nullptr;
                    switch (known) {
                    // emplace starts the body afresh, so of two "content" keys the last one wins,
                    // as in the tree.
                    case Key::content: target = &body.emplace(); break;
                    case Key::quoteName: target = &c.quoteName; break;
                    case Key::quoteText: target = &c.quoteText; break;
                    case Key::quoteMsgID: target = &c.quoteMsgID; break;
                    case Key::service: target = &c.service; break;
                    case Key::card: return std::nullopt;
                    case Key::mentions:
                        // A later "mentions" that is a string overrides an earlier object, and the
                        // tree finds no mentions in a string. The collected entries are therefore
                        // thrown away. The target stays null, and the value is checked but not
                        // kept.
                        mentionsKind = Mentions::other;
                        mentions.clear();
                        break;
                    case Key::other: break;
                    }
                    if (!string(target)) return std::nullopt;
                }
                space();
                if (i_ >= s_.size()) return std::nullopt;
                if (at() == u',') {
                    ++i_;
                    // The loop then expects a key, so a comma directly before the closing brace
                    // fails in plainKey and goes to the tree, which rejects it.
                    space();
                    continue;
                }
                if (at() != u'}') return std::nullopt;
                ++i_;
                break;
            }
        }
        space();
        // Anything after the closing brace makes the text invalid JSON. The tree then gives the
        // whole content as the text.
        if (i_ != s_.size()) return std::nullopt;
        if (!body) return TextContent{};
        c.body = std::move(body);
        // Blank names are dropped only now, after repeated keys have been settled. In
        // {"u1":"x","u1":""} the last value wins and u1 disappears; dropping the empty one while
        // reading would have left "x".
        if (mentionsKind == Mentions::object)
            for (const auto& [id, name] : mentions) {
                const QString shown = name.trimmed();
                if (!id.isEmpty() && !shown.isEmpty()) c.mentions.insert(id, shown);
            }
        return c;
    }

private:
    enum class Key { other, content, quoteName, quoteText, quoteMsgID, service, card, mentions };

    static Key keyOf(QStringView key) {
        const std::u16string_view k(key.utf16(), std::size_t(key.size()));
        // The length rules out most keys first, so at most two comparisons are made. A new key has
        // to be added under its own length, else it is treated as unknown.
        switch (k.size()) {
        case 4: return k == u"card" ? Key::card : Key::other;
        case 7: return k == u"content" ? Key::content : k == u"service" ? Key::service : Key::other;
        case 8: return k == u"mentions" ? Key::mentions : Key::other;
        case 9: return k == u"quoteName" ? Key::quoteName : k == u"quoteText" ? Key::quoteText : Key::other;
        case 10: return k == u"quoteMsgID" ? Key::quoteMsgID : Key::other;
        default: return Key::other;
        }
    }

    char16_t at() const { return s_[i_].unicode(); }

    void space() {
        while (i_ < s_.size()) {
            const char16_t c = at();
            if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r') return;
            ++i_;
        }
    }

    // A key without escapes, as a view of the text.
    bool plainKey(QStringView& key) {
        if (i_ >= s_.size() || at() != u'"') return false;
        const qsizetype start = ++i_;
        while (i_ < s_.size()) {
            const char16_t c = at();
            if (c == u'"') {
                key = s_.sliced(start, i_ - start);
                ++i_;
                return true;
            }
            if (c < 0x20 || c == u'\\' || QChar::isSurrogate(c)) return false;
            ++i_;
        }
        return false;
    }

    static int hex(char16_t c) {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        if (c >= u'A' && c <= u'F') return c - u'A' + 10;
        return -1;
    }

    // The four hex digits after "\u", or -1.
    int unit() {
        // The position moves on only when all four digits are valid. "00e9" gives 233; four digits
        // cannot exceed 65535, so -1 is free to mean failure.
        if (i_ + 4 > s_.size()) return -1;
        int v = 0;
        for (int k = 0; k < 4; ++k) {
            const int d = hex(s_[i_ + k].unicode());
            if (d < 0) return -1;
            v = v * 16 + d;
        }
        i_ += 4;
        return v;
    }

    // A string value into *out (skipped when out is null).
    bool string(QString* out) {
        if (i_ >= s_.size() || at() != u'"') return false;
        // As long as no escape appears nothing is copied, and the closing quote takes the whole
        // stretch from start in one piece. decoded is used only from the first backslash on.
        const qsizetype start = ++i_;
        bool escaped = false;
        QString decoded;
        while (i_ < s_.size()) {
            const char16_t c = at();
            if (c == u'"') {
                if (out) *out = escaped ? std::move(decoded) : s_.sliced(start, i_ - start).toString();
                ++i_;
                return true;
            }
            if (c < 0x20) return false;
            if (QChar::isSurrogate(c)) {
                // Only a complete pair is accepted. How a lone surrogate is replaced is decided by
                // the conversion to UTF-8 on the tree's path, so it is not imitated here.
                if (!QChar::isHighSurrogate(c) || i_ + 1 >= s_.size() || !QChar::isLowSurrogate(s_[i_ + 1].unicode()))
                    return false;
                if (escaped && out) decoded.append(s_.sliced(i_, 2));
                i_ += 2;
                continue;
            }
            if (c != u'\\') {
                if (escaped && out) decoded.append(QChar(c));
                ++i_;
                continue;
            }
            // At the first escape the text read so far is copied, and from then on each character
            // is appended. In ab\nc the copy is "ab", then come the line feed and "c". Setting
            // escaped before this line would lose the beginning.
            if (!escaped && out) decoded = s_.sliced(start, i_ - start).toString();
            escaped = true;
            if (++i_ >= s_.size()) return false;
            const char16_t e = at();
            ++i_;
            char16_t plain = 0;
            switch (e) {
            case u'"': plain = u'"'; break;
            case u'\\': plain = u'\\'; break;
            case u'/': plain = u'/'; break;
            case u'b': plain = u'\b'; break;
            case u'f': plain = u'\f'; break;
            case u'n': plain = u'\n'; break;
            case u'r': plain = u'\r'; break;
            case u't': plain = u'\t'; break;
            case u'u': {
                const int u = unit();
                if (u < 0 || QChar::isLowSurrogate(char32_t(u))) return false;
                if (QChar::isHighSurrogate(char32_t(u))) {
                    if (i_ + 2 > s_.size() || at() != u'\\' || s_[i_ + 1] != u'u') return false;
                    i_ += 2;
                    const int low = unit();
                    if (low < 0 || !QChar::isLowSurrogate(char32_t(low))) return false;
                    if (out) decoded.append(QChar(char16_t(u))).append(QChar(char16_t(low)));
                } else if (out) {
                    decoded.append(QChar(char16_t(u)));
                }
                // The unit has been appended above, so the append after the switch, meant for the
                // short escapes, has to be skipped.
                continue;
            }
            default: return false;
            }
            if (out) decoded.append(QChar(plain));
        }
        return false;
    }

    // The mentions object: string values only, a repeated key keeping its first place and its
    // last value as the tree does.
    bool mentionsObject(std::vector<std::pair<QString, QString>>& out) {
        // A second "mentions" object replaces the first instead of adding to it, as in the tree.
        // The caller has checked that the current character is the opening brace, so the next line
        // may step over it.
        out.clear();
        ++i_;
        space();
        if (i_ < s_.size() && at() == u'}') {
            ++i_;
            return true;
        }
        for (;;) {
            QStringView key;
            if (!plainKey(key)) return false;
            space();
            if (i_ >= s_.size() || at() != u':') return false;
            ++i_;
            space();
            QString value;
            if (!string(&value)) return false;
            // A linear search is enough for a few names and keeps the order of first appearance.
            const auto same = std::find_if(out.begin(), out.end(), [&](const auto& e) { return e.first == key; });
            if (same != out.end()) same->second = std::move(value);
            else out.emplace_back(key.toString(), std::move(value));
            space();
            if (i_ >= s_.size()) return false;
            if (at() == u',') {
                ++i_;
                space();
                continue;
            }
            if (at() != u'}') return false;
            ++i_;
            return true;
        }
    }

    QStringView s_;
    qsizetype i_ = 0;
};

std::optional<TextContent> quickTextContent(const QString& content) { return QuickContentReader(content).read(); }

// Builds the message for one payload, or nullopt when there is nothing to show or act on. The
// content type picks the branch: group notices, then text (101), and whatever remains is tried as
// media. p is taken by value so that the text branch can move out of it; byTree leaves out the
// quick reader.
std::optional<TextMessage> fromPayload(MessagePayload p, bool byTree) {
    const int type = p.contentType;
    if (type == 1508) {
        // Members removed from a group: a control message naming them (ID to name), shown nowhere.
        const Json d = noticeDetail(p.content);
        const Json kicked = d.is_object() ? field(d, "kickedUserList") : Json();
        MentionMap removed;
        if (kicked.is_array())
            for (const Json& e : kicked)
                if (const QString id = e.is_object() ? textField(e, "userID") : QString(); !id.isEmpty()) removed.insert(id, noticeName(e));
        // Without a group the removal cannot be applied to anything, and without a user there is
        // nobody to remove. The message carries no text; the removed users travel in the mentions
        // map, where noticeName falls back to the ID for a missing nickname.
        if (removed.isEmpty() || p.groupID.isEmpty()) return std::nullopt;
        return TextMessage({.clientMsgID = p.clientMsgID,
                            .sendID = p.sendID,
                            .recvID = p.recvID,
                            .sendTime = p.sendTime,
                            .groupID = p.groupID,
                            .seq = p.seq,
                            .serviceKind = QStringLiteral("group_kick"),
                            .mentions = removed});
    }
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
    if (type == 101) {
        std::optional<TextContent> quick;
        if (!byTree) quick = quickTextContent(p.content);
        // Only an unset result sends the content to the tree. An empty TextContent from the quick
        // reader is an answer and is used as it is.
        TextContent c = quick ? std::move(*quick) : treeTextContent(p.content);
        // The payload is this call's own copy: its texts move into the message.
        TextMessageFields f{.clientMsgID = std::move(p.clientMsgID),
                            .sendID = std::move(p.sendID),
                            .recvID = std::move(p.recvID),
                            .sendTime = p.sendTime,
                            .groupID = std::move(p.groupID),
                            .seq = p.seq,
                            .isRead = p.isRead,
                            .senderName = std::move(p.senderName)};
        if (c.body) {
            f.text = std::move(*c.body);
            f.quoteName = std::move(c.quoteName);
            f.quoteText = std::move(c.quoteText);
            f.quoteMsgID = std::move(c.quoteMsgID);
            f.mentions = std::move(c.mentions);
            // A kind outside the list is dropped and the message stays a plain text, so a sender
            // cannot produce the kinds that this decoder assigns itself.
            if (isKnownService(c.service)) f.serviceKind = std::move(c.service);
            f.card = std::move(c.card);
        } else {
            // The content may be moved only here, after both readers are done with it, since the
            // quick one works on a view of it.
            f.text = std::move(p.content);
        }
        // Holds for both ways above: a message with a quote or a card but no text is dropped as
        // well.
        if (f.text.isEmpty()) return std::nullopt;
        return TextMessage(std::move(f));
    }

    Json obj = receivedJson(p.content);
    if (!obj.is_object()) return std::nullopt;
    const auto media = mediaFrom(type, obj);
    if (!media) return std::nullopt;
    // A picture, voice message or video is useless without an address. A file is kept, as its name
    // and size can still be shown.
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

} // namespace

std::optional<TextMessage> messageFromPayload(const MessagePayload& p) { return fromPayload(p, false); }

std::optional<TextMessage> messageFromPayload(MessagePayload&& p) { return fromPayload(std::move(p), false); }

// Takes the slow way on purpose. As both ways have to agree, its result can be compared with that
// of messageFromPayload for the same payload.
std::optional<TextMessage> messageFromPayloadByTree(const MessagePayload& p) { return fromPayload(p, true); }

// ---- push bodies ----

namespace {

// Walks a push body from the outside in: body() finds the map entries, mapEntry() the value of
// each, pullMsgs() the messages in it and msgData() the fields of one. Set wantMessages or
// wantRevoked before calling body(), or nothing is collected. The walk works on views, so the body
// must stay alive until it ends. An error thrown at any level leaves the walk, and what was
// collected so far is not returned.
struct PushWalk {
    bool wantMessages = false;
    bool wantRevoked = false;
    QList<TextMessage> messages;
    QList<RevokeNotice> revoked;

    static QString text(QByteArrayView b) { return QString::fromUtf8(b); }

    // The messages of a body mostly share their sender, receiver, group and sender's name: a
    // field with the bytes of the previous message's takes that text, shared, not a copy of its own.
    struct Recent {
        // Points into the body being walked, so it must not be kept beyond one walk.
        QByteArrayView bytes;
        QString text;
        bool set = false;
    };
    // One slot each for sender, receiver, group and the sender's name, in the order msgData
    // numbers them.
    Recent recent[4];

    QString sharedText(int slot, QByteArrayView b) {
        Recent& r = recent[slot];
        // Compares with the previous message only: senders a, a, b, a are converted three times,
        // not twice. Comparing the bytes comes first because it costs less than converting them to
        // UTF-16.
        if (!r.set || r.bytes != b) {
            r.bytes = b;
            r.text = text(b);
            r.set = true;
        }
        return r.text;
    }

    void msgData(QByteArrayView bytes) {
        ProtoReader r(bytes);
        QString sendID, recvID, groupID, clientMsgID, nickname, content;
        qint64 contentType = 0, sendTime = 0, seq = 0;
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            const int fieldNo = int(key >> 3), wire = int(key & 7);
            // Number and wire type are tested together. A known number with an unexpected type
            // falls through to skip(), which moves by the type it really has, so the reader stays
            // in step.
            if (wire == 2 && (fieldNo == 1 || fieldNo == 2 || fieldNo == 3 || fieldNo == 4 || fieldNo == 7 || fieldNo == 12)) {
                const QByteArrayView v = r.readView();
                switch (fieldNo) {
                case 1: sendID = sharedText(0, v); break;
                case 2: recvID = sharedText(1, v); break;
                case 3: groupID = sharedText(2, v); break;
                case 4: clientMsgID = text(v); break;
                case 7: nickname = sharedText(3, v); break;
                default: content = text(v); break;
                }
            } else if (wire == 0 && fieldNo == 11) {
                contentType = qint64(r.readVarint());
            } else if (wire == 0 && fieldNo == 14) {
                // The server numbers every message it pushes: the push is counted at once, not at
                // the next pull.
                seq = std::max<qint64>(0, qint64(r.readVarint()));
            } else if (wire == 0 && fieldNo == 15) {
                sendTime = qint64(r.readVarint());
            } else {
                r.skip(wire);
            }
        }
        // A revocation ends here whether it is wanted or not, so it never shows up as a message.
        // It names the message to take back by its client ID and is of no use without one.
        if (contentType == 2101 && !clientMsgID.isEmpty()) {
            if (wantRevoked) revoked << RevokeNotice{clientMsgID, sendID, recvID, groupID};
            return;
        }
        // Typing and presence signals are built here and do not pass through fromPayload. A string
        // "presence" in the content makes it a presence signal with that text, else it means
        // typing and carries the nickname. Without a client ID one is made from the sender, so
        // repeated signals of one sender share an ID.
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
        // Checked before narrowing, because 4294967397 would otherwise turn into 101 and be read
        // as a text. 0 matches no branch of fromPayload, so such a message is dropped.
        const int type = contentType > INT_MAX || contentType < INT_MIN ? 0 : int(contentType);
        if (auto m = messageFromPayload(MessagePayload{.clientMsgID = std::move(clientMsgID),
                                                       .contentType = type,
                                                       .groupID = std::move(groupID),
                                                       .content = std::move(content),
                                                       .recvID = std::move(recvID),
                                                       .sendID = std::move(sendID),
                                                       .sendTime = sendTime,
                                                       .senderName = std::move(nickname),
                                                       .seq = seq}))
            messages << std::move(*m);
    }

    void pullMsgs(QByteArrayView bytes) {
        ProtoReader r(bytes);
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            if ((key >> 3) == 1 && (key & 7) == 2) msgData(r.readView());
            else r.skip(int(key & 7));
        }
    }

    void mapEntry(QByteArrayView bytes) {
        ProtoReader r(bytes);
        // The value is kept and walked only after the loop, so a repeated value field counts once,
        // with its last occurrence, as protobuf has it for a single field. The entry's key, field
        // 1, is skipped.
        std::optional<QByteArrayView> value;
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            if ((key >> 3) == 2 && (key & 7) == 2) value = r.readView();
            else r.skip(int(key & 7));
        }
        if (value) pullMsgs(*value);
    }

    void body(QByteArrayView bytes) {
        ProtoReader r(bytes);
        while (!r.atEnd()) {
            const quint64 key = r.readVarint();
            const quint64 fieldNo = key >> 3;
            // Fields 1 and 2 are both maps with the same kind of entry and are read alike; the
            // messages come out in the order of the body.
            if ((fieldNo == 1 || fieldNo == 2) && (key & 7) == 2) mapEntry(r.readView());
            else r.skip(int(key & 7));
        }
    }
};

} // namespace

// The returned messages own their texts, so the body may be released afterwards. An empty body
// gives an empty list.
QList<TextMessage> decodePushedText(const QByteArray& body) {
    PushWalk w;
    w.wantMessages = true;
    w.body(body);
    return w.messages;
}

QList<RevokeNotice> decodeRevokeNotices(const QByteArray& body) {
    PushWalk w;
    w.wantRevoked = true;
    w.body(body);
    return w.revoked;
}

// Keeps the order of the notices and does not remove repeated IDs. None is empty, since msgData
// collects no notice without one.
QStringList decodeRevokedClientMsgIDs(const QByteArray& body) {
    QStringList ids;
    for (const RevokeNotice& n : decodeRevokeNotices(body)) ids << n.clientMsgID;
    return ids;
}

} // namespace qz
