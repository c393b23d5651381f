#pragma once
// The chat message record and the small hand-written Protocol Buffers codec of the message
// gateway: the encoders of outgoing MsgData, the reader of pushed bodies, and the decoding of
// a single received message (pushed or pulled) into a TextMessage.

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <exception>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "text_exception.h"

namespace qz {

// User ID to shown name, in insertion order (the order in which mentions were written).
class MentionMap {
public:
    using Entry = std::pair<QString, QString>;
    MentionMap() = default;
    MentionMap(std::initializer_list<Entry> entries);

    // Replaces the value of an existing key in place, else appends.
    void insert(const QString& key, const QString& value);
    bool contains(const QString& key) const;
    QString value(const QString& key) const;
    QStringList keys() const;
    int size() const { return int(entries_.size()); }
    bool isEmpty() const { return entries_.empty(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const MentionMap& o) const { return entries_ == o.entries_; }

private:
    std::vector<Entry> entries_;
};

// Every field of a TextMessage, in declaration order; omitted fields take neutral values.
// Build with designated initializers: TextMessage({.clientMsgID = id, .text = t}).
struct TextMessageFields {
    QString clientMsgID;
    QString sendID;
    QString recvID;
    QString text;
    qint64 sendTime = 0;
    QString groupID;
    QString quoteName;
    QString quoteText;
    QString quoteMsgID;
    qint64 seq = 0;
    bool isRead = false;
    QString serviceKind;
    QString mediaKind;
    QString mediaURL;
    QString mediaName;
    qint64 mediaSize = 0;
    qint64 mediaSeconds = 0;
    qint64 mediaWidth = 0;
    qint64 mediaHeight = 0;
    QString mediaAlbumID;
    qint64 mediaAlbumIndex = 0;
    qint64 mediaAlbumCount = 0;
    QString senderName;
    QString localStatus;
    std::optional<QByteArray> localBytes;
    MentionMap mentions;
    QString card;
    // Local only, never sent. The picked file a media message was made from on this device (a
    // failed send is uploaded again from it), and whether a failure surely left no copy on the
    // server (it refused the send, or the send never reached it), while one that got no answer
    // may have reached it.
    QString localPath;
    bool sendRefused = false;
    // Local only, while the send is unsettled. The lowest seq the server's copy can have (one
    // above the newest the chat held when the message left; 0: not known, an entry stored by an
    // older build), and the picked file's size and modification time (ms) when it was picked
    // (0: not known), so a resend can tell the file changed since. And when the send's last wait
    // for its acknowledgement ended (ms, this computer's clock; 0: not known): the server stored
    // its copy, if it ever did, before then.
    qint64 copyFromSeq = 0;
    qint64 copyUntil = 0;
    qint64 localFileSize = 0;
    qint64 localFileTime = 0;

    bool operator==(const TextMessageFields&) const = default;
};

// What copyWith may replace; a field left unset keeps the old value.
struct TextMessageChanges {
    std::optional<QString> text;
    std::optional<qint64> sendTime;
    std::optional<QString> serviceKind;
    std::optional<QString> mediaKind;
    std::optional<QString> mediaURL;
    std::optional<QString> mediaName;
    std::optional<qint64> mediaSize;
    std::optional<qint64> mediaSeconds;
    std::optional<qint64> mediaWidth;
    std::optional<qint64> mediaHeight;
    std::optional<QString> mediaAlbumID;
    std::optional<qint64> mediaAlbumIndex;
    std::optional<qint64> mediaAlbumCount;
    std::optional<QString> senderName;
    std::optional<QString> localStatus;
    std::optional<QByteArray> localBytes;
    std::optional<QString> localPath;
    std::optional<bool> sendRefused;
    std::optional<qint64> copyFromSeq;
    std::optional<qint64> copyUntil;
};

// One chat message of any kind. Immutable: a changed message is a new record (copyWith). The
// fields are shared between copies, so a chat's list of thousands is copied by reference counts,
// not field by field (every change of an open chat hands the list on).
class TextMessage {
public:
    TextMessage();
    TextMessage(TextMessageFields fields);
    // No moves: a moved-from message would hold no fields; a copy costs one count.
    TextMessage(const TextMessage&) = default;
    TextMessage& operator=(const TextMessage&) = default;

    const QString& clientMsgID() const { return c_->clientMsgID; }
    const QString& sendID() const { return c_->sendID; }
    const QString& recvID() const { return c_->recvID; }
    const QString& text() const { return c_->text; }
    qint64 sendTime() const { return c_->sendTime; }
    const QString& groupID() const { return c_->groupID; }
    const QString& quoteName() const { return rare().quoteName; }
    const QString& quoteText() const { return rare().quoteText; }
    const QString& quoteMsgID() const { return rare().quoteMsgID; }
    qint64 seq() const { return c_->seq; }
    bool isRead() const { return c_->isRead; }
    const QString& serviceKind() const { return rare().serviceKind; }
    const QString& mediaKind() const { return rare().mediaKind; }
    const QString& mediaURL() const { return rare().mediaURL; }
    const QString& mediaName() const { return rare().mediaName; }
    qint64 mediaSize() const { return rare().mediaSize; }
    qint64 mediaSeconds() const { return rare().mediaSeconds; }
    qint64 mediaWidth() const { return rare().mediaWidth; }
    qint64 mediaHeight() const { return rare().mediaHeight; }
    const QString& mediaAlbumID() const { return rare().mediaAlbumID; }
    qint64 mediaAlbumIndex() const { return rare().mediaAlbumIndex; }
    qint64 mediaAlbumCount() const { return rare().mediaAlbumCount; }
    const QString& senderName() const { return c_->senderName; }
    const QString& localStatus() const { return rare().localStatus; }
    const std::optional<QByteArray>& localBytes() const { return rare().localBytes; }
    const MentionMap& mentions() const { return rare().mentions; }
    const QString& card() const { return rare().card; }
    const QString& localPath() const { return rare().localPath; }
    bool sendRefused() const { return rare().sendRefused; }
    qint64 copyFromSeq() const { return rare().copyFromSeq; }
    qint64 copyUntil() const { return rare().copyUntil; }
    qint64 localFileSize() const { return rare().localFileSize; }
    qint64 localFileTime() const { return rare().localFileTime; }
    // A copy of every field, for building a changed message.
    TextMessageFields fields() const;

    // One-line preview: the text on one line, else a bracketed word for the media kind.
    QString mediaLabel() const;
    bool isMedia() const { return !mediaKind().isEmpty(); }
    bool isService() const { return !serviceKind().isEmpty(); }
    TextMessage copyWith(const TextMessageChanges& changes) const;

    bool operator==(const TextMessage& o) const;

private:
    // A busy account keeps tens of thousands of messages in memory, nearly all plain texts. They
    // hold only the core below; the fields of quotes, media, albums, services, local state,
    // mentions and cards live in a second record made only when one of them is set.
    struct Rare {
        QString quoteName;
        QString quoteText;
        QString quoteMsgID;
        QString serviceKind;
        QString mediaKind;
        QString mediaURL;
        QString mediaName;
        qint64 mediaSize = 0;
        qint64 mediaSeconds = 0;
        qint64 mediaWidth = 0;
        qint64 mediaHeight = 0;
        QString mediaAlbumID;
        qint64 mediaAlbumIndex = 0;
        qint64 mediaAlbumCount = 0;
        QString localStatus;
        std::optional<QByteArray> localBytes;
        MentionMap mentions;
        QString card;
        QString localPath;
        bool sendRefused = false;
        qint64 copyFromSeq = 0;
        qint64 copyUntil = 0;
        qint64 localFileSize = 0;
        qint64 localFileTime = 0;
        bool operator==(const Rare&) const = default;
    };
    struct Core {
        QString clientMsgID;
        QString sendID;
        QString recvID;
        QString text;
        QString groupID;
        QString senderName;
        qint64 sendTime = 0;
        qint64 seq = 0;
        std::unique_ptr<const Rare> rare;
        bool isRead = false;
    };
    static const Rare noRare_;
    const Rare& rare() const { return c_->rare ? *c_->rare : noRare_; }

    std::shared_ptr<const Core> c_;
};

// A malformed protobuf body; the text never reaches the user (the frame is dropped).
class ProtoFormatException : public TextException {
public:
    using TextException::TextException;
};

class ProtoWriter {
public:
    void writeInt(int field, qint64 value);
    void writeBool(int field, bool value);
    void writeBytes(int field, const QByteArray& bytes);
    void writeString(int field, const QString& text);
    const QByteArray& toBytes() const { return buffer_; }

private:
    void varint(quint64 value);
    QByteArray buffer_;
};

class ProtoReader {
public:
    explicit ProtoReader(QByteArray bytes) : owned_(std::move(bytes)), bytes_(owned_) {}
    // Reads bytes that outlive the reader, without a copy.
    explicit ProtoReader(QByteArrayView bytes) : bytes_(bytes) {}
    ProtoReader(const ProtoReader&) = delete;
    ProtoReader& operator=(const ProtoReader&) = delete;

    bool atEnd() const { return pos_ >= bytes_.size(); }
    qint64 position() const { return pos_; }
    quint64 readVarint() {
        // Keys and short lengths: one byte.
        if (pos_ < bytes_.size() && !(quint8(bytes_[pos_]) & 0x80)) return quint8(bytes_[pos_++]);
        return readLongVarint();
    }
    QByteArray readLengthDelimited() { return readView().toByteArray(); }
    // The field's bytes inside the reader's bytes: valid as long as those are.
    QByteArrayView readView();
    void skip(int wireType);

private:
    quint64 readLongVarint();

    QByteArray owned_;
    QByteArrayView bytes_;
    qint64 pos_ = 0;
};

// The service kinds that travel inside a text message's content.
bool isKnownService(const QString& kind);

struct EncodeTextArgs {
    QString clientMsgID;
    QString groupID;
    QString nickname;
    QString recvID;
    QString sendID;
    qint64 sendTime = 0;
    int sessionType = 1;
    QString text;
    QString card;
    int contentType = 101;
    QString faceURL;
    MentionMap mentions;
    bool onlineOnly = false;
    QString presence;
    QString quoteMsgID;
    QString quoteName;
    QString quoteText;
    QString serviceKind;
};
QByteArray encodeTextMessage(const EncodeTextArgs& args);

struct EncodeMediaArgs {
    QString clientMsgID;
    QString sendID;
    QString recvID;
    QString groupID;
    int sessionType = 1;
    qint64 sendTime = 0;
    QString nickname;
    QString faceURL;
    QString mediaKind;
    QString url;
    QString fileName;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString caption;
    QString quoteName;
    QString quoteText;
    QString quoteMsgID;
    QString albumId;
    qint64 albumIndex = 0;
    qint64 albumCount = 0;
};
QByteArray encodeMediaMessage(const EncodeMediaArgs& args);

// Messages of a push body (PushMessages), in body order. Throws ProtoFormatException.
QList<TextMessage> decodePushedText(const QByteArray& body);
// A revoke notice of a push body: the recalled message's client ID, the notice's sender (whom the
// server vouches for) and where it was posted, a group or the two ends of a direct chat.
struct RevokeNotice {
    QString clientMsgID;
    QString sendID;
    QString recvID;
    QString groupID;
};
// The revoke notices of a push body, in body order. Throws ProtoFormatException.
QList<RevokeNotice> decodeRevokeNotices(const QByteArray& body);
// Client IDs of the revoked messages of a push body, in body order. Throws ProtoFormatException.
QStringList decodeRevokedClientMsgIDs(const QByteArray& body);

struct MessagePayload {
    QString clientMsgID;
    int contentType = 0;
    QString groupID;
    QString content;
    QString recvID;
    QString sendID;
    qint64 sendTime = 0;
    QString senderName;
    qint64 seq = 0;
    bool isRead = false;
};
// One received message (pushed or pulled) as a TextMessage, or none.
std::optional<TextMessage> messageFromPayload(const MessagePayload& payload);
std::optional<TextMessage> messageFromPayload(MessagePayload&& payload);
// The same with every content read through the general JSON tree: text contents are read by a
// quicker reader first, which must always agree with this (the fuzz target and the tests compare).
std::optional<TextMessage> messageFromPayloadByTree(const MessagePayload& payload);

// JSON text received from a server or a peer, parsed leniently: anything that is not JSON, or is
// nested deeper than kMaxJsonDepth, gives a discarded value (never an exception).
inline constexpr int kMaxJsonDepth = 128;
nlohmann::ordered_json parseReceivedJson(std::string_view text);

// A mention map from any JSON value (an object of user ID to name; anything else gives none).
MentionMap mentionMap(const nlohmann::ordered_json& value);

// The notice line of a group notification (content types 1501, 1509, 1510), or none.
std::optional<QString> groupNoticeText(int contentType, const QString& content);
QString groupCreatedLine(const QString& creator, const QString& groupName, const QStringList& memberNames);
// The name inside 群组「...」 of a notice line, or none.
std::optional<QString> groupNameHint(const QString& text);

} // namespace qz

Q_DECLARE_METATYPE(qz::TextMessage)
Q_DECLARE_METATYPE(qz::RevokeNotice)
