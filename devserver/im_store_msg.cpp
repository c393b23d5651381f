/*
 * Converts the IM message structs to Protocol Buffers bytes and back, and two of them to JSON as
 * well. Encoders append fields to a pb::Writer and hand out its buffer; a nested struct is encoded
 * first and then added to its parent as a length-prefixed field. Decoders start from a default
 * struct and loop on pb::Reader::next(), filling known fields and skipping unknown ones, so an
 * absent field keeps its default. Maps travel as repeated key and value entries built by entry()
 * and taken apart by readEntry(). Malformed input leaves a decoder as a PbError, without a partial
 * result.
 */
#include "im_store_msg.h"

#include <QObject>

#include <nlohmann/json.hpp>

namespace qz::dev {

using Json = nlohmann::ordered_json;

namespace pb {

// Writes seven bits at a time, lowest first, with the high bit set while more follow: 300 becomes
// AC 02. The loop tests at its end so that 0 still gives one byte, which empty lengths and false
// map values need.
void Writer::varint(quint64 v) {
    do {
        quint8 b = quint8(v & 0x7F);
        v >>= 7;
        if (v) b |= 0x80;
        buf_.append(char(b));
    } while (v);
}

// A negative value is written as its 64-bit two's complement pattern and so takes ten bytes; the
// decoders cast it back to the same number.
void Writer::int64(int field, qint64 v) {
    if (!v) return;
    tag(field, 0);
    varint(quint64(v));
}

void Writer::boolean(int field, bool v) {
    if (!v) return;
    tag(field, 0);
    varint(1);
}

void Writer::string(int field, const QString& s) { bytes(field, s.toUtf8()); }

void Writer::bytes(int field, const QByteArray& b) {
    if (b.isEmpty()) return;
    message(field, b);
}

// The length counts bytes, not characters, and an empty payload still writes key and length: field
// 1 gives 0A 00. Repeated fields rely on this to keep empty elements.
void Writer::message(int field, const QByteArray& b) {
    tag(field, 2);
    varint(quint64(b.size()));
    buf_.append(b);
}

// Splits a key into field number and wire type: 0A is field 1, wire type 2, and 9A 01 (154) is
// field 19, wire type 2. The caller must then read or skip exactly that value, or the next call
// takes value bytes for a key.
bool Reader::next(int& field, int& wire) {
    if (atEnd()) return false;
    const quint64 key = varint();
    field = int(key >> 3);
    wire = int(key & 7);
    if (field == 0) throw PbError("field number 0");
    return true;
}

// Accepts at most ten bytes, shifts 0 to 63, which is enough for 64 bits; a tenth byte that still
// announces another one throws. AC 02 gives 44 + (2 << 7) = 300.
quint64 Reader::varint() {
    quint64 v = 0;
    for (int shift = 0; shift < 70; shift += 7) {
        if (pos_ >= data_.size()) throw PbError("truncated varint");
        const quint8 b = quint8(data_.at(pos_++));
        v |= quint64(b & 0x7F) << shift;
        if (!(b & 0x80)) return v;
    }
    throw PbError("varint too long");
}

QByteArray Reader::bytes() {
    const quint64 len = varint();
    // Compared as unsigned before the cast to qsizetype, so a huge length cannot turn negative.
    // The subtraction stays at 0 or above because pos_ never moves past the end of the data.
    if (len > quint64(data_.size() - pos_)) throw PbError("truncated field");
    QByteArray out = data_.mid(pos_, qsizetype(len));
    pos_ += qsizetype(len);
    return out;
}

// Types 0 and 2 carry their own length, so they are read and dropped; types 1 and 5 are fixed at 8
// and 4 bytes. Other types, groups among them, throw because their end cannot be found here.
void Reader::skip(int wire) {
    qsizetype n = 0;
    switch (wire) {
    case 0: varint(); return;
    case 1: n = 8; break;
    case 2: bytes(); return;
    case 5: n = 4; break;
    default: throw PbError("unsupported wire type");
    }
    if (n > data_.size() - pos_) throw PbError("truncated field");
    pos_ += n;
}

} // namespace pb

namespace {

// A known field with another wire type fails the whole decode, since reading it as the wanted type
// would misplace everything after it.
void expect(int wire, int want) {
    if (wire != want) throw PbError("wrong wire type");
}

// map<string, V> entries share one shape: key = 1 (string), value = 2.
template <typename Fn> void readEntry(const QByteArray& bytes, Fn onValue) {
    // The locals stand in for absent parts: an entry holding just a key is reported with empty
    // bytes and number 0.
    pb::Reader r(bytes);
    QString key;
    QByteArray value;
    quint64 number = 0;
    bool valueIsBytes = false;
    int f, w;
    while (r.next(f, w)) {
        if (f == 1) {
            expect(w, 2);
            key = r.string();
        } else if (f == 2 && w == 2) {
            // The value is sorted by its wire type, which lets one function serve maps of
            // messages, integers and booleans; each callback picks the argument it needs.
            value = r.bytes();
            valueIsBytes = true;
        } else if (f == 2 && w == 0) {
            number = r.varint();
        } else {
            r.skip(w);
        }
    }
    // Called once, after the whole entry is read, because the value may come before the key and a
    // repeated part replaces the earlier one.
    onValue(key, value, number, valueIsBytes);
}

// The callback must write field 2 itself. An empty key is left out and comes back as an empty
// string from readEntry().
QByteArray entry(const QString& key, const std::function<void(pb::Writer&)>& value) {
    pb::Writer e;
    e.string(1, key);
    value(e);
    return e.data();
}

} // namespace

// ---- OfflinePushInfo ----

QByteArray OfflinePushInfo::encode() const {
    pb::Writer w;
    w.string(1, title);
    w.string(2, desc);
    w.string(3, ex);
    w.string(4, iOSPushSound);
    w.boolean(5, iOSBadgeCount);
    w.string(6, signalInfo);
    return w.data();
}

OfflinePushInfo OfflinePushInfo::decode(const QByteArray& bytes) {
    OfflinePushInfo o;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        switch (f) {
        case 1: expect(w, 2); o.title = r.string(); break;
        case 2: expect(w, 2); o.desc = r.string(); break;
        case 3: expect(w, 2); o.ex = r.string(); break;
        case 4: expect(w, 2); o.iOSPushSound = r.string(); break;
        case 5: expect(w, 0); o.iOSBadgeCount = r.varint() != 0; break;
        case 6: expect(w, 2); o.signalInfo = r.string(); break;
        default: r.skip(w);
        }
    }
    return o;
}

Json OfflinePushInfo::toJson() const {
    // Each inner pair begins with a string, which makes the JSON library build an object instead
    // of an array; ordered_json keeps the keys in this order.
    return Json{{"title", title.toStdString()},
                {"desc", desc.toStdString()},
                {"ex", ex.toStdString()},
                {"iOSPushSound", iOSPushSound.toStdString()},
                {"iOSBadgeCount", iOSBadgeCount},
                {"signalInfo", signalInfo.toStdString()}};
}

// ---- MsgData ----

bool MsgData::option(const QString& key) const {
    // Only an entry stored as false can switch an option off.
    for (const auto& [k, v] : options)
        if (k == key) return v;
    return true;
}

QByteArray MsgData::encode() const {
    pb::Writer w;
    w.string(1, sendID);
    w.string(2, recvID);
    w.string(3, groupID);
    w.string(4, clientMsgID);
    w.string(5, serverMsgID);
    w.int64(6, senderPlatformID);
    w.string(7, senderNickname);
    w.string(8, senderFaceURL);
    w.int64(9, sessionType);
    w.int64(10, msgFrom);
    w.int64(11, contentType);
    // Raw bytes, with no text conversion, so content that is not valid UTF-8 survives the round
    // trip.
    w.bytes(12, content);
    w.int64(14, seq);
    w.int64(15, sendTime);
    w.int64(16, createTime);
    w.int64(17, status);
    w.boolean(18, isRead);
    // Writer::boolean() would drop a false value, so the entry writes key and varint itself:
    // "history" = false becomes 0A 07, the seven letters, then 10 00.
    for (const auto& [k, v] : options)
        w.message(19, entry(k, [v = v](pb::Writer& e) {
                      // A map entry's value is written even when false, so the key's meaning is kept.
                      e.tag(2, 0);
                      e.varint(v ? 1 : 0);
                  }));
    // The flag, not the contents, decides: a set but blank push info is written as A2 01 00, and
    // decode() sets the flag again.
    if (hasOfflinePushInfo) w.message(20, offlinePushInfo.encode());
    // Uses message() rather than string() so that an empty ID keeps its place in the list.
    for (const QString& id : atUserIDList) w.message(21, id.toUtf8());
    w.string(22, attachedInfo);
    w.string(23, ex);
    return w.data();
}

MsgData MsgData::decode(const QByteArray& bytes) {
    MsgData m;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        switch (f) {
        case 1: expect(w, 2); m.sendID = r.string(); break;
        case 2: expect(w, 2); m.recvID = r.string(); break;
        case 3: expect(w, 2); m.groupID = r.string(); break;
        case 4: expect(w, 2); m.clientMsgID = r.string(); break;
        case 5: expect(w, 2); m.serverMsgID = r.string(); break;
        // The int fields keep the low 32 bits of the varint, which brings back negative values
        // that int64() wrote in sign-extended form.
        case 6: expect(w, 0); m.senderPlatformID = int(r.varint()); break;
        case 7: expect(w, 2); m.senderNickname = r.string(); break;
        case 8: expect(w, 2); m.senderFaceURL = r.string(); break;
        case 9: expect(w, 0); m.sessionType = int(r.varint()); break;
        case 10: expect(w, 0); m.msgFrom = int(r.varint()); break;
        case 11: expect(w, 0); m.contentType = int(r.varint()); break;
        case 12: expect(w, 2); m.content = r.bytes(); break;
        case 14: expect(w, 0); m.seq = qint64(r.varint()); break;
        case 15: expect(w, 0); m.sendTime = qint64(r.varint()); break;
        case 16: expect(w, 0); m.createTime = qint64(r.varint()); break;
        case 17: expect(w, 0); m.status = int(r.varint()); break;
        case 18: expect(w, 0); m.isRead = r.varint() != 0; break;
        case 19:
            expect(w, 2);
            readEntry(r.bytes(), [&m](const QString& k, const QByteArray&, quint64 n, bool) {
                // Keeps keys unique: a repeated key takes the last value but stays at its first
                // position. Entries a=true, b=true, a=false give a=false, b=true.
                for (auto& [key, value] : m.options)
                    if (key == k) {
                        value = n != 0;
                        return;
                    }
                m.options.emplace_back(k, n != 0);
            });
            break;
        case 20:
            expect(w, 2);
            m.offlinePushInfo = OfflinePushInfo::decode(r.bytes());
            m.hasOfflinePushInfo = true;
            break;
        case 21: expect(w, 2); m.atUserIDList << r.string(); break;
        case 22: expect(w, 2); m.attachedInfo = r.string(); break;
        case 23: expect(w, 2); m.ex = r.string(); break;
        default: r.skip(w);
        }
    }
    return m;
}

Json MsgData::toJson() const {
    Json j = Json::object();
    j["sendID"] = sendID.toStdString();
    j["recvID"] = recvID.toStdString();
    j["groupID"] = groupID.toStdString();
    j["clientMsgID"] = clientMsgID.toStdString();
    j["serverMsgID"] = serverMsgID.toStdString();
    j["senderPlatformID"] = senderPlatformID;
    j["senderNickname"] = senderNickname.toStdString();
    j["senderFaceURL"] = senderFaceURL.toStdString();
    j["sessionType"] = sessionType;
    j["msgFrom"] = msgFrom;
    j["contentType"] = contentType;
    // JSON strings must be valid UTF-8, which arbitrary content bytes need not be; Base64 makes
    // them plain ASCII.
    j["content"] = content.toBase64().toStdString();
    j["seq"] = seq;
    j["sendTime"] = sendTime;
    j["createTime"] = createTime;
    j["status"] = status;
    j["isRead"] = isRead;
    if (!options.empty()) {
        Json o = Json::object();
        for (const auto& [k, v] : options) o[k.toStdString()] = v;
        j["options"] = std::move(o);
    }
    j["offlinePushInfo"] = hasOfflinePushInfo ? offlinePushInfo.toJson() : Json(nullptr);
    // Starting from array() makes an empty list come out as [] instead of null.
    Json at = Json::array();
    for (const QString& id : atUserIDList) at.push_back(id.toStdString());
    j["atUserIDList"] = std::move(at);
    j["attachedInfo"] = attachedInfo.toStdString();
    j["ex"] = ex.toStdString();
    return j;
}

// ---- PullMsgs / PushMessages ----

QByteArray PullMsgs::encode() const {
    pb::Writer w;
    // One field 1 per message, in list order; decode() appends them in the same order.
    for (const MsgData& m : msgs) w.message(1, m.encode());
    w.boolean(2, isEnd);
    w.int64(3, endSeq);
    return w.data();
}

PullMsgs PullMsgs::decode(const QByteArray& bytes) {
    PullMsgs p;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        switch (f) {
        case 1: expect(w, 2); p.msgs << MsgData::decode(r.bytes()); break;
        case 2: expect(w, 0); p.isEnd = r.varint() != 0; break;
        case 3: expect(w, 0); p.endSeq = qint64(r.varint()); break;
        default: r.skip(w);
        }
    }
    return p;
}

QByteArray PushMessages::encode() const {
    pb::Writer w;
    // std::map iterates in key order, so equal contents give equal bytes. Capturing v by reference
    // is enough because entry() runs the callback before it returns.
    for (const auto& [k, v] : msgs) w.message(1, entry(k, [&v = v](pb::Writer& e) { e.message(2, v.encode()); }));
    for (const auto& [k, v] : notificationMsgs)
        w.message(2, entry(k, [&v = v](pb::Writer& e) { e.message(2, v.encode()); }));
    return w.data();
}

PushMessages PushMessages::decode(const QByteArray& bytes) {
    PushMessages p;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        // The wire type is part of the condition, so a field 1 or 2 of another type is skipped
        // here instead of throwing.
        if ((f == 1 || f == 2) && w == 2) {
            auto& target = f == 1 ? p.msgs : p.notificationMsgs;
            readEntry(r.bytes(), [&target](const QString& k, const QByteArray& v, quint64, bool) {
                // A repeated conversation replaces the earlier one, and an entry without a value
                // gives an empty PullMsgs.
                target[k] = PullMsgs::decode(v);
            });
        } else {
            r.skip(w);
        }
    }
    return p;
}

// ---- requests and replies ----

PullMessageBySeqsReq PullMessageBySeqsReq::decode(const QByteArray& bytes) {
    PullMessageBySeqsReq q;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        switch (f) {
        case 1: expect(w, 2); q.userID = r.string(); break;
        case 2: {
            expect(w, 2);
            SeqRange s;
            // The inner reader holds just this range's bytes, so its loop ends with the range and
            // cannot run into the fields that follow.
            pb::Reader rr(r.bytes());
            int ff, ww;
            while (rr.next(ff, ww)) {
                switch (ff) {
                case 1: expect(ww, 2); s.conversationID = rr.string(); break;
                case 2: expect(ww, 0); s.begin = qint64(rr.varint()); break;
                case 3: expect(ww, 0); s.end = qint64(rr.varint()); break;
                case 4: expect(ww, 0); s.num = qint64(rr.varint()); break;
                default: rr.skip(ww);
                }
            }
            q.seqRanges << s;
            break;
        }
        case 3: expect(w, 0); q.order = int(r.varint()); break;
        default: r.skip(w);
        }
    }
    return q;
}

QByteArray PullMessageBySeqsReq::encode() const {
    pb::Writer w;
    w.string(1, userID);
    for (const SeqRange& s : seqRanges) {
        pb::Writer e;
        e.string(1, s.conversationID);
        e.int64(2, s.begin);
        e.int64(3, s.end);
        e.int64(4, s.num);
        // Written even when all its fields are defaults, so the number of ranges survives the
        // round trip.
        w.message(2, e.data());
    }
    w.int64(3, order);
    return w.data();
}

GetMaxSeqReq GetMaxSeqReq::decode(const QByteArray& bytes) {
    GetMaxSeqReq q;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        if (f == 1) {
            expect(w, 2);
            q.userID = r.string();
        } else {
            r.skip(w);
        }
    }
    return q;
}

QByteArray GetMaxSeqResp::encode() const {
    pb::Writer w;
    auto put = [&w](int field, const std::map<QString, qint64>& m) {
        // int64() drops a seq of 0, but the entry with its key remains, and readEntry() reports
        // the missing value as 0, so the conversation is not lost.
        for (const auto& [k, v] : m) w.message(field, entry(k, [v = v](pb::Writer& e) { e.int64(2, v); }));
    };
    put(1, maxSeqs);
    put(2, minSeqs);
    return w.data();
}

GetMaxSeqResp GetMaxSeqResp::decode(const QByteArray& bytes) {
    GetMaxSeqResp p;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        if ((f == 1 || f == 2) && w == 2) {
            auto& target = f == 1 ? p.maxSeqs : p.minSeqs;
            readEntry(r.bytes(), [&target](const QString& k, const QByteArray&, quint64 n, bool) { target[k] = qint64(n); });
        } else {
            r.skip(w);
        }
    }
    return p;
}

QByteArray SendMsgResp::encode() const {
    pb::Writer w;
    w.string(1, serverMsgID);
    w.string(2, clientMsgID);
    w.int64(3, sendTime);
    return w.data();
}

SendMsgResp SendMsgResp::decode(const QByteArray& bytes) {
    SendMsgResp s;
    pb::Reader r(bytes);
    int f, w;
    while (r.next(f, w)) {
        switch (f) {
        case 1: expect(w, 2); s.serverMsgID = r.string(); break;
        case 2: expect(w, 2); s.clientMsgID = r.string(); break;
        case 3: expect(w, 0); s.sendTime = qint64(r.varint()); break;
        default: r.skip(w);
        }
    }
    return s;
}

} // namespace qz::dev
