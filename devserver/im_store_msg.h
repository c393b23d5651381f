#pragma once
// The IM server's Protocol Buffers messages as the loopback backend speaks them, with a small
// wire-format writer and reader of its own (field numbers of the server's published definitions).

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <map>
#include <stdexcept>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace qz::dev {

// A body that does not decode as the expected message.
struct PbError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace pb {

class Writer {
public:
    void varint(quint64 v);
    void tag(int field, int wire) { varint(quint64(field) << 3 | quint64(wire)); }
    // proto3: zero values, empty texts and empty bytes are left out.
    void int64(int field, qint64 v);
    void boolean(int field, bool v);
    void string(int field, const QString& s);
    void bytes(int field, const QByteArray& b);
    // A nested message is written even when empty (it is set).
    void message(int field, const QByteArray& b);
    const QByteArray& data() const { return buf_; }

private:
    QByteArray buf_;
};

class Reader {
public:
    explicit Reader(const QByteArray& data) : data_(data) {}
    bool atEnd() const { return pos_ >= data_.size(); }
    // Reads the next key; false at the end.
    bool next(int& field, int& wire);
    quint64 varint();
    QByteArray bytes();
    QString string() { return QString::fromUtf8(bytes()); }
    void skip(int wire);

private:
    QByteArray data_;
    qsizetype pos_ = 0;
};

} // namespace pb

struct OfflinePushInfo {
    QString title;
    QString desc;
    QString ex;
    QString iOSPushSound;
    bool iOSBadgeCount = false;
    QString signalInfo;

    QByteArray encode() const;
    static OfflinePushInfo decode(const QByteArray& bytes);
    nlohmann::ordered_json toJson() const;
};

struct MsgData {
    QString sendID;
    QString recvID;
    QString groupID;
    QString clientMsgID;
    QString serverMsgID;
    int senderPlatformID = 0;
    QString senderNickname;
    QString senderFaceURL;
    int sessionType = 0;
    int msgFrom = 0;
    int contentType = 0;
    QByteArray content;
    qint64 seq = 0;
    qint64 sendTime = 0;
    qint64 createTime = 0;
    int status = 0;
    bool isRead = false;
    std::vector<std::pair<QString, bool>> options;   // map entries in wire order
    bool hasOfflinePushInfo = false;
    OfflinePushInfo offlinePushInfo;
    QStringList atUserIDList;
    QString attachedInfo;
    QString ex;

    // An option's value; a missing key means true.
    bool option(const QString& key) const;

    QByteArray encode() const;
    static MsgData decode(const QByteArray& bytes);   // throws PbError
    // The message's JSON as the HTTP API answers it: every field present, content as Base64,
    // options left out when empty.
    nlohmann::ordered_json toJson() const;
};

// PullMsgs: one conversation's messages.
struct PullMsgs {
    QList<MsgData> msgs;
    bool isEnd = false;
    qint64 endSeq = 0;
    QByteArray encode() const;
    static PullMsgs decode(const QByteArray& bytes);
};

// PushMessages and PullMessageBySeqsResp: map<string, PullMsgs> msgs = 1, notificationMsgs = 2.
struct PushMessages {
    std::map<QString, PullMsgs> msgs;
    std::map<QString, PullMsgs> notificationMsgs;
    QByteArray encode() const;
    static PushMessages decode(const QByteArray& bytes);
};

struct SeqRange {
    QString conversationID;
    qint64 begin = 0;
    qint64 end = 0;
    qint64 num = 0;
};

struct PullMessageBySeqsReq {
    QString userID;
    QList<SeqRange> seqRanges;
    int order = 0;
    static PullMessageBySeqsReq decode(const QByteArray& bytes);
    QByteArray encode() const;
};

struct GetMaxSeqReq {
    QString userID;
    static GetMaxSeqReq decode(const QByteArray& bytes);
};

struct GetMaxSeqResp {
    std::map<QString, qint64> maxSeqs;
    std::map<QString, qint64> minSeqs;
    QByteArray encode() const;
    static GetMaxSeqResp decode(const QByteArray& bytes);
};

struct SendMsgResp {
    QString serverMsgID;
    QString clientMsgID;
    qint64 sendTime = 0;
    QByteArray encode() const;
    static SendMsgResp decode(const QByteArray& bytes);
};

} // namespace qz::dev
