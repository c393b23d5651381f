// The chats box: one JSON object per account, thread key -> chat, each chat with its last 80
// messages. Written whole after every change, read once at start-up with its repairs.

#include "chat_model.h"

#include "chat/chat_box_parts.h"
#include "chat/read_marks.h"

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>

#include "server/channel_api_records.h"
#include "server/prefs_store.h"

namespace qz {

namespace {
// Turns the model's chats into one JSON box and back. Writing has two routes that must agree key
// for key and in key order: messageJson and chatJson build a document, while writeMessage and
// writeChat append the same text straight to a BoxText. The text route works in pieces, one per
// chat: boxParts reuses a piece from boxPieces_ as long as storesSame holds, and boxSeedJob with
// takeBoxSeed can fill that cache ahead of the first write. Reading goes through chatsOf, which
// sorts raw JSON into StoredChat slots, and then restore, which merges them into threads_, repairs
// them and recounts the read marks.
std::string s8(const QString& s) { return s.toStdString(); }

// Spaces around the digits are ignored; anything that is not a whole decimal number, or does not
// fit in 64 bits, gives 0. So " 42 " gives 42 and "4.5" gives 0.
qint64 asNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

// The reading rules of a stored value: texts, numbers (an integer, or a text read as one; 0
// otherwise), integers only, and flags (only JSON true).
QString asText(const Json& v) { return jsonText(v); }

qint64 asNumber(const Json& v) {
    // The unsigned test comes first because is_number_integer is also true for unsigned values.
    // The clamp keeps a number above INT64_MAX at that maximum, where a plain cast would turn it
    // negative.
    if (v.is_number_unsigned()) return qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)));
    if (v.is_number_integer()) return v.get<qint64>();
    return asNumber(jsonText(v));
}

// Stricter than asNumber: a text such as "640" gives 0 here, as does a fraction. The clamp for
// large unsigned values is the same.
qint64 asInteger(const Json& v) {
    if (v.is_number_unsigned()) return qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)));
    if (v.is_number_integer()) return v.get<qint64>();
    return 0;
}

// The type is tested first because get<bool> throws on any other type. A stored 1 or "true"
// therefore reads as false.
bool asTrue(const Json& v) { return v.is_boolean() && v.get<bool>(); }

// For these three an absent key reads like an empty text, 0 or false. Where absence means
// something else, restore looks at the optional itself, as it does for the title and readSeq.
QString textOr(const std::optional<Json>& v) { return v ? asText(*v) : QString(); }
qint64 numberOr(const std::optional<Json>& v) { return v ? asNumber(*v) : 0; }
bool trueOr(const std::optional<Json>& v) { return v && asTrue(*v); }

// The periods restore accepts; it turns every other stored number into 0.
bool isAutoDeleteDays(qint64 d) { return d == 1 || d == 7 || d == 15 || d == 30; }

// Picks the messages restore leaves out of the chat. A failed text, or a failed message of another
// media kind, does not match and is kept.
bool isFailedMedia(const TextMessage& m) {
    if (m.localStatus() != QLatin1String("failed")) return false;
    const QString& k = m.mediaKind();
    return k == QLatin1String("image") || k == QLatin1String("video") || k == QLatin1String("voice");
}

// The "pin" messages that set the chat's current pins, older than the kept tail: without them a
// pin made long ago would vanish at the next start.
QList<int> pinsBehind(const Thread& chat, qsizetype tailStart) {
    QList<int> out;
    // A tailStart of 0 means the whole list is being written, so nothing can lie behind it. Groups
    // get no extra messages here.
    if (chat.isGroup() || chat.pins().isEmpty() || tailStart <= 0) return out;
    QSet<QString> wanted;
    for (const GroupPin& p : chat.pins()) wanted.insert(p.id);
    // The last pin message of each current pin; it is the one that set it.
    QHash<QString, int> setter;
    // Walks the tail as well, since a later pin message replaces an earlier one for the same id.
    // With the tail starting at 120 and a pin set at 3 and again at 150, the setter is 150 and
    // nothing is added; set at 3 alone, index 3 is returned.
    for (int i = 0; i < chat.messages().size(); ++i) {
        const TextMessage& m = chat.messages()[i];
        if (m.serviceKind() != QLatin1String("pin")) continue;
        const auto p = pinPayload(m.text());
        if (p && wanted.contains(p->id)) setter.insert(p->id, i);
    }
    for (int i : std::as_const(setter))
        if (i < tailStart) out << i;
    // QHash has no fixed order. Sorting puts the messages back in chat order and lets an unchanged
    // chat encode to the same text each time.
    std::sort(out.begin(), out.end());
    return out;
}
} // namespace

namespace box {

// Keys left out here because they are empty or zero come back as the defaults of
// TextMessageFields, since messageFrom sets just the fields it finds.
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
    // Only while the send is unsettled: what a resend needs, and whether the server's copy may
    // settle it. Older readers skip both keys.
    if (!m.localStatus().isEmpty()) {
        if (!m.localPath().isEmpty()) o["localPath"] = s8(m.localPath());
        if (m.sendRefused()) o["refused"] = true;
        if (m.copyFromSeq() > 0) o["copyFrom"] = m.copyFromSeq();
        if (m.copyUntil() > 0) o["copyUntil"] = m.copyUntil();
        if (m.localFileSize() > 0) o["localSize"] = m.localFileSize();
        if (m.localFileTime() > 0) o["localTime"] = m.localFileTime();
    }
    if (!m.mentions().isEmpty()) {
        Json at = Json::object();
        // Assigning by key means a repeated id ends up with its last name; writeMessage has to
        // reproduce that by hand.
        for (const auto& [id, name] : m.mentions()) at[s8(id)] = s8(name);
        o["at"] = std::move(at);
    }
    return o;
}

Json chatJson(const Thread& chat) {
    Json o = Json::object();
    o["title"] = s8(chat.title());
    if (!chat.face().isEmpty()) o["face"] = s8(chat.face());
    // A negative colour stands for none set, and 0 is a real one, so the test is not "greater than
    // 0" as for the times below.
    if (chat.color() >= 0) o["color"] = chat.color();
    o["pinned"] = chat.pinned();
    o["muted"] = chat.muted();
    o["hidden"] = chat.hidden();
    if (chat.dismissedAt() > 0) o["dismissedAt"] = chat.dismissedAt();
    o["greetAlert"] = chat.greetAlert();
    if (!chat.mentions().isEmpty()) {
        Json ids = Json::array();
        for (const QString& id : chat.mentions()) ids.push_back(s8(id));
        o["mentions"] = std::move(ids);
    }
    o["autoDeleteDays"] = chat.autoDeleteDays();
    o["draft"] = s8(chat.draft());
    o["readSeq"] = chat.readSeq();
    if (chat.wipeAt() > 0) o["wipeAt"] = chat.wipeAt();
    // The seqs the last pull left unpulled: a start counts them before its first pull (offline,
    // for as long as it stays so). Written only when there are some; a box without it reads none.
    if (chat.unpulledFrom() >= 1) o["unpulled"] = Json::array({chat.unpulledFrom(), chat.unpulledTo()});
    Json list = Json::array();
    const qsizetype n = chat.messages().size();
    // With 200 messages and a keep of 80, from is 120 and messages 120 to 199 form the tail. With
    // 50 messages from is 0 and the list is written in full.
    const qsizetype from = std::max<qsizetype>(0, n - ChatModel::kBoxKeep);
    // Old pin messages go ahead of the tail, which keeps the list in chat order. They come on top
    // of kBoxKeep, so a stored list can be longer than that limit.
    for (int i : pinsBehind(chat, from)) list.push_back(messageJson(chat.messages()[i]));
    for (qsizetype i = from; i < n; ++i) list.push_back(messageJson(chat.messages()[i]));
    o["messages"] = std::move(list);
    return o;
}

TextMessage finishStoredMessage(TextMessageFields&& f) {
    // A send that was under way when the app stopped never got its answer: the server may hold
    // it. It stays pending until the session has looked for the server's copy (which settles it)
    // and offers a resend only when there is none.
    if (f.localStatus == QLatin1String("pending")) f.sendRefused = false;
    return TextMessage(std::move(f));
}

// Gives the place in c for a stored key, or null for a key not known here, which chatsOf then
// passes over. The message list is absent because chatsOf reads it itself. A new chat key needs a
// slot in StoredChat and a line here, or it is written and never read back.
std::optional<Json>* chatSlot(StoredChat& c, std::string_view key) {
    if (key == "title") return &c.title;
    if (key == "face") return &c.face;
    if (key == "color") return &c.color;
    if (key == "pinned") return &c.pinned;
    if (key == "muted") return &c.muted;
    if (key == "hidden") return &c.hidden;
    if (key == "dismissedAt") return &c.dismissedAt;
    if (key == "greetAlert") return &c.greetAlert;
    if (key == "mentions") return &c.mentions;
    if (key == "autoDeleteDays") return &c.autoDeleteDays;
    if (key == "draft") return &c.draft;
    if (key == "readSeq") return &c.readSeq;
    if (key == "wipeAt") return &c.wipeAt;
    if (key == "unpulled") return &c.unpulled;
    return nullptr;
}

// Exactly one of string and other must be set: the lambdas dereference other whenever string is
// null. Unknown keys leave f as it was.
void setMessageField(TextMessageFields& f, std::string_view key, const QString* string, const Json* other) {
    const auto text = [&] { return string ? *string : asText(*other); };
    const auto number = [&] { return string ? asNumber(*string) : asNumber(*other); };
    // Used for the picture's width and height, where a number stored as text counts as 0.
    // mediaSize goes through number and accepts "640" as 640.
    const auto integer = [&] { return string ? 0 : asInteger(*other); };
    // JSON allows an empty key, and the switch below reads the first character.
    if (key.empty()) return;
    // The first letter narrows the comparisons. A new key must stand under the case of its own
    // first letter, otherwise it is never matched.
    switch (key[0]) {
    case 'a':
        if (key == "albumId") f.mediaAlbumID = text();
        else if (key == "albumIndex") f.mediaAlbumIndex = number();
        else if (key == "albumCount") f.mediaAlbumCount = number();
        else if (key == "at") f.mentions = string ? MentionMap() : mentionMap(*other);
        break;
    case 'c':
        // The two copy bounds are raised to at least 0, the value the writers leave out, so a
        // stored -5 reads as not set. The local size and time below follow the same rule.
        if (key == "card") f.card = text();
        else if (key == "copyFrom") f.copyFromSeq = std::max<qint64>(0, number());
        else if (key == "copyUntil") f.copyUntil = std::max<qint64>(0, number());
        break;
    case 'g':
        if (key == "groupID") f.groupID = text();
        break;
    case 'i':
        // Flags accept JSON true alone, so a text "true" leaves isRead false; refused is read the
        // same way.
        if (key == "id") f.clientMsgID = text();
        else if (key == "isRead") f.isRead = !string && asTrue(*other);
        break;
    case 'l':
        if (key == "localStatus") f.localStatus = text();
        else if (key == "localPath") f.localPath = text();
        else if (key == "localSize") f.localFileSize = std::max<qint64>(0, number());
        else if (key == "localTime") f.localFileTime = std::max<qint64>(0, number());
        break;
    case 'm':
        if (key == "mediaKind") f.mediaKind = text();
        else if (key == "mediaURL") f.mediaURL = text();
        else if (key == "mediaName") f.mediaName = text();
        else if (key == "mediaSize") f.mediaSize = number();
        else if (key == "mediaSeconds") f.mediaSeconds = number();
        else if (key == "mediaWidth") f.mediaWidth = integer();
        else if (key == "mediaHeight") f.mediaHeight = integer();
        break;
    case 'q':
        if (key == "quoteName") f.quoteName = text();
        else if (key == "quoteText") f.quoteText = text();
        else if (key == "quoteMsgID") f.quoteMsgID = text();
        break;
    case 'r':
        if (key == "recvID") f.recvID = text();
        else if (key == "refused") f.sendRefused = !string && asTrue(*other);
        break;
    case 's':
        if (key == "sendID") f.sendID = text();
        else if (key == "seq") f.seq = number();
        else if (key == "serviceKind") f.serviceKind = text();
        else if (key == "senderName") f.senderName = text();
        break;
    case 't':
        if (key == "text") f.text = text();
        else if (key == "time") f.sendTime = number();
        break;
    default: break;
    }
}

// An entry that is not an object gives nothing, and chatsOf skips it without dropping the rest of
// the list. An object with no known keys still gives a message, made of defaults; restore filters
// out those with no content.
std::optional<TextMessage> messageFrom(const Json& v) {
    if (!v.is_object()) return std::nullopt;
    TextMessageFields f;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const Json& value = it.value();
        if (value.is_string()) {
            // get_ref reads the text in place, without copying the std::string first. The QString
            // must outlive the call, which gets its address.
            const QString s = QString::fromStdString(value.get_ref<const std::string&>());
            setMessageField(f, it.key(), &s, nullptr);
        } else {
            setMessageField(f, it.key(), nullptr, &value);
        }
    }
    return finishStoredMessage(std::move(f));
}

// Sorts the box without judging its values: they are copied into their slots whatever their type,
// and restore checks them. A stored null still fills its slot, which is why restore asks is_null
// where null must count as absent. Members that are not objects are skipped.
QList<StoredChat> chatsOf(const Json& boxJson) {
    QList<StoredChat> out;
    if (!boxJson.is_object()) return out;
    for (auto it = boxJson.begin(); it != boxJson.end(); ++it) {
        const Json& value = it.value();
        if (!value.is_object()) continue;
        StoredChat c;
        c.key = QString::fromStdString(it.key());
        for (auto f = value.begin(); f != value.end(); ++f) {
            if (f.key() == "messages") {
                // Remembers whether there was a list at all. An empty list still takes restore
                // through its sorting and recounting; a missing one, or a value that is no array,
                // ends the work on that chat early.
                c.hasMessageList = f.value().is_array();
                c.messages.clear();
                if (c.hasMessageList)
                    for (const Json& e : f.value())
                        if (auto m = messageFrom(e)) c.messages << std::move(*m);
            } else if (std::optional<Json>* slot = chatSlot(c, f.key())) {
                *slot = f.value();
            }
        }
        out << std::move(c);
    }
    return out;
}

// Anything but an object is written as an empty object, so the result can be read back as a box
// with no chats.
QString text(const Json& box) { return toJsonText(box.is_object() ? box : Json::object()); }

} // namespace box

// ---- the model's side

Json ChatModel::box() const {
    // Groups the user has left and channels the host does not keep stay out of the box. boxChats
    // applies the same two conditions and must change together with this.
    Json out = Json::object();
    threads_.forEach([&](const Thread& chat) {
        if (chat.isGroup() && leftGroups_.contains(chat.id())) return;
        if (!chat.isGroup() && isChannelID(chat.id()) && !host_->keepsChannel(chat.id())) return;
        out[s8(chat.key())] = box::chatJson(chat);
    });
    return out;
}

// ---- the box's text, written straight from the model

namespace {

// Appends the compact JSON text of the model's values to one string, character for character
// what the document writer makes of the same box (tests compare the two): strings escaped as it
// escapes them, a lone surrogate as '?' (what QString makes of it on the way to UTF-8), numbers
// in decimal. A box is written after every change; building the document first cost more than
// the write itself.
class BoxText {
public:
    // The size is a first guess that avoids regrowing; a longer text still fits.
    explicit BoxText(qsizetype reserve) { out_.reserve(reserve); }
    // Moves the text out, so this is the last call on a writer.
    QString take() { return std::move(out_); }

    void raw(char c) { out_.append(QLatin1Char(c)); }
    // The key goes in unescaped, which suits the fixed names used here. Keys that come from data,
    // such as thread keys and mentioned ids, go through string instead.
    void key(QLatin1StringView k) {
        out_.append(QLatin1Char('"'));
        out_.append(k);
        out_.append(QLatin1String("\":"));
    }
    // ,"key":
    void next(QLatin1StringView k) {
        out_.append(QLatin1Char(','));
        key(k);
    }
    void number(qint64 v) { out_.append(QString::number(v)); }
    void flag(bool v) { out_.append(v ? QLatin1String("true") : QLatin1String("false")); }
    void string(const QString& s) {
        out_.append(QLatin1Char('"'));
        escaped(out_, s);
        out_.append(QLatin1Char('"'));
    }

    // The string as the document would hold it (lone surrogates replaced): keys of one object that
    // differ only there are one key there.
    static QString normalized(const QString& s) {
        QString out;
        out.reserve(s.size());
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar c = p[i];
            // A high surrogate followed by a low one is a whole character, and both halves are
            // copied. Any other surrogate becomes '?', so "a", a lone high surrogate and "b" give
            // "a?b".
            if (c.isHighSurrogate() && i + 1 < n && p[i + 1].isLowSurrogate()) {
                out.append(c);
                out.append(p[++i]);
            } else if (c.isSurrogate()) {
                out.append(QLatin1Char('?'));
            } else {
                out.append(c);
            }
        }
        return out;
    }

    // Appends whole runs of plain characters and stops only at one that needs replacing. For ab"c
    // the quote at index 2 flushes "ab", run moves to 3, the escaped quote is added, and the last
    // append brings "c".
    static void escaped(QString& out, const QString& s) {
        static constexpr char kHex[] = "0123456789abcdef";
        const QChar* p = s.constData();
        const qsizetype n = s.size();
        qsizetype run = 0;  // start of the characters copied as they are
        for (qsizetype i = 0; i < n; ++i) {
            const char16_t u = p[i].unicode();
            if (u >= 0x20 && u != u'"' && u != u'\\' && (u < 0xD800 || u > 0xDFFF)) continue;
            // A proper pair stays in the run. The extra step passes its low half, which would
            // otherwise be met alone on the next turn and replaced by '?'.
            if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n && p[i + 1].isLowSurrogate()) {
                ++i;
                continue;
            }
            out.append(p + run, i - run);
            run = i + 1;
            switch (u) {
            case u'"': out.append(QLatin1String("\\\"")); break;
            case u'\\': out.append(QLatin1String("\\\\")); break;
            case u'\b': out.append(QLatin1String("\\b")); break;
            case u'\f': out.append(QLatin1String("\\f")); break;
            case u'\n': out.append(QLatin1String("\\n")); break;
            case u'\r': out.append(QLatin1String("\\r")); break;
            case u'\t': out.append(QLatin1String("\\t")); break;
            default:
                if (u < 0x20) {
                    const char esc[] = {'\\', 'u', '0', '0', kHex[u >> 4], kHex[u & 15]};
                    // The length is given because the array has no closing zero.
                    out.append(QLatin1String(esc, 6));
                } else {
                    out.append(QLatin1Char('?'));
                }
            }
        }
        // The rest after the last replaced character, or the whole string when nothing was
        // replaced.
        out.append(p + run, n - run);
    }

private:
    QString out_;
};

// Must follow messageJson in keys, order and conditions. The first member is written with key and
// has no condition, so each later one can start with a comma through next.
void writeMessage(BoxText& w, const TextMessage& m) {
    w.raw('{');
    w.key(QLatin1String("id"));
    w.string(m.clientMsgID());
    w.next(QLatin1String("sendID"));
    w.string(m.sendID());
    w.next(QLatin1String("recvID"));
    w.string(m.recvID());
    w.next(QLatin1String("groupID"));
    w.string(m.groupID());
    w.next(QLatin1String("text"));
    w.string(m.text());
    w.next(QLatin1String("time"));
    w.number(m.sendTime());
    w.next(QLatin1String("quoteName"));
    w.string(m.quoteName());
    w.next(QLatin1String("quoteText"));
    w.string(m.quoteText());
    w.next(QLatin1String("quoteMsgID"));
    w.string(m.quoteMsgID());
    w.next(QLatin1String("seq"));
    w.number(m.seq());
    w.next(QLatin1String("isRead"));
    w.flag(m.isRead());
    w.next(QLatin1String("serviceKind"));
    w.string(m.serviceKind());
    if (!m.card().isEmpty()) {
        w.next(QLatin1String("card"));
        w.string(m.card());
    }
    w.next(QLatin1String("mediaKind"));
    w.string(m.mediaKind());
    w.next(QLatin1String("mediaURL"));
    w.string(m.mediaURL());
    w.next(QLatin1String("mediaName"));
    w.string(m.mediaName());
    w.next(QLatin1String("mediaSize"));
    w.number(m.mediaSize());
    w.next(QLatin1String("mediaSeconds"));
    w.number(m.mediaSeconds());
    if (m.mediaWidth() > 0) {
        w.next(QLatin1String("mediaWidth"));
        w.number(m.mediaWidth());
    }
    if (m.mediaHeight() > 0) {
        w.next(QLatin1String("mediaHeight"));
        w.number(m.mediaHeight());
    }
    if (!m.mediaAlbumID().isEmpty()) {
        w.next(QLatin1String("albumId"));
        w.string(m.mediaAlbumID());
        w.next(QLatin1String("albumIndex"));
        w.number(m.mediaAlbumIndex());
        w.next(QLatin1String("albumCount"));
        w.number(m.mediaAlbumCount());
    }
    w.next(QLatin1String("senderName"));
    w.string(m.senderName());
    if (!m.localStatus().isEmpty()) {
        w.next(QLatin1String("localStatus"));
        w.string(m.localStatus());
        if (!m.localPath().isEmpty()) {
            w.next(QLatin1String("localPath"));
            w.string(m.localPath());
        }
        if (m.sendRefused()) {
            w.next(QLatin1String("refused"));
            w.flag(true);
        }
        if (m.copyFromSeq() > 0) {
            w.next(QLatin1String("copyFrom"));
            w.number(m.copyFromSeq());
        }
        if (m.copyUntil() > 0) {
            w.next(QLatin1String("copyUntil"));
            w.number(m.copyUntil());
        }
        if (m.localFileSize() > 0) {
            w.next(QLatin1String("localSize"));
            w.number(m.localFileSize());
        }
        if (m.localFileTime() > 0) {
            w.next(QLatin1String("localTime"));
            w.number(m.localFileTime());
        }
    }
    if (!m.mentions().isEmpty()) {
        w.next(QLatin1String("at"));
        // One entry per key as the document keeps it: the first place, the last name.
        QList<std::pair<QString, QString>> entries;
        // Maps a normalized id to its index in entries. For ids x, y, x with names A, B, C the
        // result is x with C, then y with B.
        QHash<QString, qsizetype> at;
        for (const auto& [id, name] : m.mentions()) {
            const QString k = BoxText::normalized(id);
            const auto it = at.constFind(k);
            if (it != at.constEnd()) {
                entries[*it].second = name;
            } else {
                at.insert(k, entries.size());
                entries.append({k, name});
            }
        }
        w.raw('{');
        for (qsizetype i = 0; i < entries.size(); ++i) {
            if (i) w.raw(',');
            w.string(entries[i].first);
            w.raw(':');
            w.string(entries[i].second);
        }
        w.raw('}');
    }
    w.raw('}');
}

// The counterpart of chatJson, under the same rule: a member added, moved or made conditional in
// one needs the same in the other. The title is always written, so the commas after it come out
// right.
void writeChat(BoxText& w, const Thread& chat) {
    w.raw('{');
    w.key(QLatin1String("title"));
    w.string(chat.title());
    if (!chat.face().isEmpty()) {
        w.next(QLatin1String("face"));
        w.string(chat.face());
    }
    if (chat.color() >= 0) {
        w.next(QLatin1String("color"));
        w.number(chat.color());
    }
    w.next(QLatin1String("pinned"));
    w.flag(chat.pinned());
    w.next(QLatin1String("muted"));
    w.flag(chat.muted());
    w.next(QLatin1String("hidden"));
    w.flag(chat.hidden());
    if (chat.dismissedAt() > 0) {
        w.next(QLatin1String("dismissedAt"));
        w.number(chat.dismissedAt());
    }
    w.next(QLatin1String("greetAlert"));
    w.flag(chat.greetAlert());
    if (!chat.mentions().isEmpty()) {
        w.next(QLatin1String("mentions"));
        w.raw('[');
        bool first = true;
        for (const QString& id : chat.mentions()) {
            if (!first) w.raw(',');
            first = false;
            w.string(id);
        }
        w.raw(']');
    }
    w.next(QLatin1String("autoDeleteDays"));
    w.number(chat.autoDeleteDays());
    w.next(QLatin1String("draft"));
    w.string(chat.draft());
    w.next(QLatin1String("readSeq"));
    w.number(chat.readSeq());
    if (chat.wipeAt() > 0) {
        w.next(QLatin1String("wipeAt"));
        w.number(chat.wipeAt());
    }
    if (chat.unpulledFrom() >= 1) {
        w.next(QLatin1String("unpulled"));
        w.raw('[');
        w.number(chat.unpulledFrom());
        w.raw(',');
        w.number(chat.unpulledTo());
        w.raw(']');
    }
    w.next(QLatin1String("messages"));
    w.raw('[');
    const qsizetype n = chat.messages().size();
    const qsizetype from = std::max<qsizetype>(0, n - ChatModel::kBoxKeep);
    // Shared by the old pins and the tail through the lambda, so the comma is right whether or not
    // there are pins in front.
    bool first = true;
    const auto one = [&](const TextMessage& m) {
        if (!first) w.raw(',');
        first = false;
        writeMessage(w, m);
    };
    for (int i : pinsBehind(chat, from)) one(chat.messages()[i]);
    for (qsizetype i = from; i < n; ++i) one(chat.messages()[i]);
    w.raw(']');
    w.raw('}');
}

} // namespace

// A cached member of the box. seen is the chat as it was when encoded, and sharing its message
// list is what lets storesSame notice a change. utf8 holds the key and object, plain when boxParts
// made it and packed when it came from boxSeedJob.
struct ChatModel::BoxPiece {
    Thread seen;
    QByteArray utf8;
};

namespace {

// Whether the chat stores the same as when its piece was encoded. Messages are immutable values, so
// a list still shared with the copy is unchanged; any change through the model detaches it.
bool storesSame(const Thread& a, const Thread& b) {
    // Every value writeChat uses has to be compared here, or boxParts would go on handing out old
    // text after that value changed. Pins are not written themselves, yet they decide which old
    // messages pinsBehind adds. An equal message list that is no longer shared counts as changed,
    // which costs one more encoding and nothing else.
    return a.id() == b.id() && a.isGroup() == b.isGroup() && a.title() == b.title() && a.face() == b.face() && a.color() == b.color() &&
           a.pinned() == b.pinned() && a.muted() == b.muted() && a.hidden() == b.hidden() && a.dismissedAt() == b.dismissedAt() &&
           a.greetAlert() == b.greetAlert() && a.autoDeleteDays() == b.autoDeleteDays() && a.readSeq() == b.readSeq() &&
           a.wipeAt() == b.wipeAt() && a.unpulledFrom() == b.unpulledFrom() && a.unpulledTo() == b.unpulledTo() &&
           a.draft() == b.draft() && a.mentions() == b.mentions() &&
           (a.pins().isSharedWith(b.pins()) || a.pins() == b.pins()) && a.messages().isSharedWith(b.messages());
}

} // namespace

namespace {

// Kept as statics so that adding one to a list of parts shares its bytes and allocates no new
// ones; the comma and the closing brace work the same way.
const QByteArray& boxOpen() {
    static const QByteArray b("{");
    return b;
}
const QByteArray& boxComma() {
    static const QByteArray b(",");
    return b;
}
const QByteArray& boxClose() {
    static const QByteArray b("}");
    return b;
}

// A chat's member of the box text: its key, a colon, its object.
QByteArray encodePiece(const QString& key, const Thread& chat) {
    // Sizes the buffer only: 80 messages give 80 * 400 + 256 = 32256 characters. Old pin messages
    // are not counted, and the buffer grows if they need more.
    const qsizetype messages = std::min<qsizetype>(chat.messages().size(), ChatModel::kBoxKeep);
    BoxText w(messages * 400 + 256);
    w.string(key);
    w.raw(':');
    writeChat(w, chat);
    // The conversion reserves three bytes for every character; the piece lives as long as its chat
    // is unchanged, so it keeps only what it holds (a third or less).
    QByteArray utf8 = w.take().toUtf8();
    utf8.squeeze();
    return utf8;
}

} // namespace

// The entries point at the model's own threads, so the list must not be kept across a change to
// them. boxSeedJob copies each chat for that reason.
QList<ChatModel::BoxChat> ChatModel::boxChats() const {
    // Two thread keys the document would hold as one key keep the first one's place and the last
    // one's chat, as there.
    QList<BoxChat> chats;
    QHash<QString, qsizetype> at;
    threads_.forEach([&](const Thread& chat) {
        if (chat.isGroup() && leftGroups_.contains(chat.id())) return;
        if (!chat.isGroup() && isChannelID(chat.id()) && !host_->keepsChannel(chat.id())) return;
        QString key = BoxText::normalized(chat.key());
        const auto it = at.constFind(key);
        if (it != at.constEnd()) {
            chats[*it].chat = &chat;
        } else {
            at.insert(key, chats.size());
            chats.append({std::move(key), &chat});
        }
    });
    return chats;
}

QString ChatModel::BoxChat::slot() const {
    // The piece holds its key: two chats under one document key share the first one's.
    return key + QLatin1Char('\n') + chat->key();
}

// Gives the box as parts to be joined in order: a brace, the pieces with commas between them, a
// brace. Three chats make 1 + 3 + 2 + 1 = 7 parts, within the 8 reserved; no chats make the two
// braces. Although const, it replaces the cache in boxPieces_ on each call.
QByteArrayList ChatModel::boxParts() const {
    const QList<BoxChat> chats = boxChats();
    QByteArrayList parts;
    parts.reserve(chats.size() * 2 + 2);
    parts.append(boxOpen());
    QHash<QString, std::shared_ptr<BoxPiece>> kept;
    kept.reserve(chats.size());
    for (qsizetype i = 0; i < chats.size(); ++i) {
        const BoxChat& c = chats[i];
        const QString slot = c.slot();
        // A slot not yet cached gives a null pointer, which leads to a fresh encoding just like a
        // changed chat.
        std::shared_ptr<BoxPiece> piece = boxPieces_.value(slot);
        if (!piece || !storesSame(piece->seen, *c.chat))
            piece = std::make_shared<BoxPiece>(BoxPiece{*c.chat, encodePiece(c.key, *c.chat)});
        if (i) parts.append(boxComma());
        parts.append(piece->utf8);
        // The piece is moved away here, so its bytes have to be added to the parts first.
        kept.insert(slot, std::move(piece));
    }
    parts.append(boxClose());
    // Chats that left the box drop their pieces (and the copies of their messages).
    boxPieces_ = std::move(kept);
    return parts;
}

// The returned function captures the stored text and its own chat copies but not the model, so it
// can run while the model changes. Its result enters the cache only through takeBoxSeed.
std::function<ChatModel::BoxSeed()> ChatModel::boxSeedJob(const QByteArray& stored) const {
    // Shallow copies: the job reads them while the model goes on changing its own.
    QList<std::tuple<QString, QString, Thread>> chats;
    for (const BoxChat& c : boxChats()) chats.append({c.key, c.slot(), *c.chat});
    return [stored, chats = std::move(chats)]() {
        BoxSeed seed;
        seed.parts.reserve(chats.size() * 2 + 2);
        seed.parts.append(boxOpen());
        // Whether the pieces, joined, are the stored text itself, walked as they are made.
        qsizetype pos = stored.startsWith('{') ? 1 : -1;
        for (qsizetype i = 0; i < chats.size(); ++i) {
            const auto& [key, slot, chat] = chats[i];
            const QByteArray utf8 = encodePiece(key, chat);
            // pos is the next stored byte to match, or -1 once something differed, and it stays -1
            // from then on. For {"a":{},"b":{}} it goes from 1 to 7 after the first piece, 8 after
            // the comma and 14 after the second piece.
            if (pos >= 0 && i) pos = pos < stored.size() && stored[pos] == ',' ? pos + 1 : -1;
            // The remaining length is checked before memcmp, so a stored text that ends early is a
            // mismatch and is not read past its end.
            if (pos >= 0)
                pos = stored.size() - pos >= utf8.size() &&
                              std::memcmp(stored.constData() + pos, utf8.constData(), size_t(utf8.size())) == 0
                          ? pos + utf8.size()
                          : -1;
            // Most chats go unchanged for the whole run, their pieces only waiting to be copied
            // into the next write: kept packed, the box costs a fifth of its size while it waits
            // (the writer unpacks them), and the bytes as read are let go.
            QByteArray packed = PrefsStore::packedPart(utf8);
            if (i) seed.parts.append(boxComma());
            seed.parts.append(packed);
            seed.pieces.append({slot, std::make_shared<BoxPiece>(BoxPiece{chat, std::move(packed)})});
        }
        seed.parts.append(boxClose());
        // The closing brace has to be the very last byte: in the 15-byte example pos is 14. Even a
        // trailing line break makes this false.
        seed.sameAsStored = pos >= 0 && pos + 1 == stored.size() && stored[pos] == '}';
        return seed;
    };
}

// A piece already in the cache wins, since boxParts may have encoded a later state while the job
// ran. A seeded piece whose chat has changed since is encoded anew by boxParts, which compares its
// copy before using it.
void ChatModel::takeBoxSeed(BoxSeed&& seed) {
    for (auto& [slot, piece] : seed.pieces)
        if (!boxPieces_.contains(slot)) boxPieces_.insert(slot, std::move(piece));
}

QString ChatModel::boxText() const {
    const QByteArrayList parts = boxParts();
    // The sizes are summed first so that the joined text needs a single allocation.
    qsizetype size = 0;
    for (const QByteArray& p : parts) size += p.size();
    QByteArray utf8;
    utf8.reserve(size);
    for (const QByteArray& p : parts) utf8.append(p);
    return QString::fromUtf8(utf8);
}

QStringList ChatModel::restore(const Json& boxJson) { return restore(box::chatsOf(boxJson)); }

// Merges stored chats into whatever the model already holds and returns the keys of those it
// handled, in box order. The steps for one chat depend on their order: settings first, then
// messages, then sorting, replay and finally the read counts.
QStringList ChatModel::restore(const QList<box::StoredChat>& chats) {
    QStringList touched;
    for (const box::StoredChat& stored : chats) {
        // "g:123" is the group 123. Any other start is taken as a direct chat, with its first two
        // characters dropped all the same, and a key with nothing after them is skipped.
        const bool isGroup = stored.key.startsWith(QLatin1String("g:"));
        const QString id = stored.key.mid(2);
        if (id.isEmpty()) continue;
        const QString key = threadKeyOf(id, isGroup);
        // With a missing or null title, a known chat keeps the one it has and a new chat takes its
        // id. An empty text does count as a title.
        const bool hasTitle = stored.title && !stored.title->is_null();
        const QString title = textOr(stored.title);
        Thread* chat = threads_.find(key);
        if (!chat) chat = &threads_.put(Thread(id, isGroup, hasTitle ? title : id));
        else if (hasTitle) chat->setTitle(title);

        // Face and colour only fill a gap, so a value the model already has is kept. A stored face
        // must also start with "http" to be taken.
        if (stored.face && chat->face().isEmpty()) {
            const QString face = asText(*stored.face);
            if (face.startsWith(QLatin1String("http"))) chat->setFace(face);
        }
        // The colour must be a JSON integer, so a text "3" is ignored. The range check drops a
        // value beyond INT_MAX, which the cast to int would change.
        if (stored.color && chat->color() < 0 && stored.color->is_number_integer()) {
            const qint64 color = asInteger(*stored.color);
            if (color >= 0 && color <= INT_MAX) chat->setColor(int(color));
        }
        // Unlike face and colour, these flags replace what the chat had, and a missing key sets
        // them to false.
        chat->setPinned(trueOr(stored.pinned));
        chat->setMuted(trueOr(stored.muted));
        chat->setHidden(trueOr(stored.hidden));
        chat->setDismissedAt(numberOr(stored.dismissedAt));
        // A dismissed chat is hidden whatever its stored flag says. This has to follow the line
        // that applies that flag, which could otherwise show it again.
        if (chat->dismissedAt() > 0) chat->setHidden(true);
        // Without a stored list the mentions already on the chat are left alone.
        if (stored.mentions && stored.mentions->is_array()) {
            QStringList mentions;
            for (const Json& e : *stored.mentions) mentions << asText(e);
            ReadMarks::setMentions(*chat, std::move(mentions));
        }
        const qint64 days = numberOr(stored.autoDeleteDays);
        // A stored 7 stays 7, while 10 becomes 0.
        chat->setAutoDeleteDays(isAutoDeleteDays(days) ? int(days) : 0);
        chat->setDraft(textOr(stored.draft));
        // Noted now because numberOr gives 0 both for a missing mark and for a real 0. Only the
        // missing one moves the mark to the newest message further down.
        const bool readSeqKnown = stored.readSeq && !stored.readSeq->is_null();
        // [from, to], two whole numbers; anything else is no range.
        qint64 unpulledFrom = 0, unpulledTo = 0;
        if (stored.unpulled && stored.unpulled->is_array() && stored.unpulled->size() == 2 && (*stored.unpulled)[0].is_number_integer() &&
            (*stored.unpulled)[1].is_number_integer()) {
            unpulledFrom = asInteger((*stored.unpulled)[0]);
            unpulledTo = asInteger((*stored.unpulled)[1]);
        }
        ReadMarks::restore(*chat, {.readSeq = numberOr(stored.readSeq),
                                   .greetAlert = trueOr(stored.greetAlert),
                                   .unpulledFrom = unpulledFrom,
                                   .unpulledTo = unpulledTo});
        // The later of the two times wins: with 500 in the model and 300 in the box it stays 500,
        // so an older box cannot move it back.
        chat->setWipeAt(std::max(chat->wipeAt(), numberOr(stored.wipeAt)));
        touched << key;

        // The settings above have been applied and the key is reported, but with no list the
        // sorting, replay and recount are skipped.
        if (!stored.hasMessageList) continue;
        // Starts with the ids the chat already has, so the model's own message wins over a stored
        // one with the same id. Within the box the first of two equal ids is kept. An empty id
        // counts like any other, so at most one message without an id gets in.
        QSet<QString> ids;
        ids.reserve(int(chat->messages().size() + stored.messages.size()));
        for (const TextMessage& m : chat->messages()) ids.insert(m.clientMsgID());
        chat->mutableMessages().reserve(chat->messages().size() + stored.messages.size());
        for (const TextMessage& stored1 : stored.messages) {
            // A friend hello stored under another kind becomes a notice. Messages are immutable,
            // hence the changed copy.
            const TextMessage m = isFriendHello(stored1) && stored1.serviceKind() != QLatin1String("notice")
                                      ? stored1.copyWith({.serviceKind = QStringLiteral("notice")})
                                      : stored1;
            if (m.text().isEmpty() && m.mediaKind().isEmpty()) continue;
            if (ids.contains(m.clientMsgID())) continue;
            // Tested before the id is noted, so a failed picture does not block a later entry with
            // the same id.
            if (isFailedMedia(m)) continue;
            ids.insert(m.clientMsgID());
            chat->mutableMessages().append(m);
        }
        // Merging appends stored messages after the model's, so the list must be put back in time
        // order before the steps below. The sort is stable: of two messages with the same time,
        // the one from the model stays ahead of the stored one, and stored ones keep their box
        // order.
        std::stable_sort(chat->mutableMessages().begin(), chat->mutableMessages().end(),
                         [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
        if (!isGroup) {
            pinGreetings(*chat);
            applyDirectWipe(*chat);
        }
        // Runs after the sort, so that it meets the merged messages in time order.
        replayThread(*chat);
        // The mark is settled before the recount, which needs the final mark and the complete
        // list.
        if (!readSeqKnown) ReadMarks::readToNewest(*chat);
        ReadMarks::recount(*chat, me_);
        for (const TextMessage& m : chat->messages()) keepName(m);
    }
    return touched;
}

// Removes the threads of all left groups and returns the keys of those that were really there; a
// group with no thread is passed over.
QStringList ChatModel::dropLeftThreads() {
    QStringList gone;
    for (const QString& g : std::as_const(leftGroups_)) {
        const QString key = threadKeyOf(g, true);
        if (threads_.remove(key)) gone << key;
    }
    // Clears the active key when its thread has just been removed, so it does not go on naming a
    // chat that is gone.
    if (activeKey_ && gone.contains(*activeKey_)) activeKey_.reset();
    return gone;
}

} // namespace qz
