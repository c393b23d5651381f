#pragma once
// The IM server's HTTP API for one signed-in account: users and profile extras, friends, groups,
// custom IDs, message history and read state, uploads. Every request goes through one transport
// (data) that turns every failure into a ChatApiException with a finished text.
//
// Calls are coroutines on the UI thread; the client must outlive the calls it runs (its owner
// keeps it, short-lived users await their calls before dropping it).

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoro/QCoroTask>
#include <nlohmann/json_fwd.hpp>

#include "server/chat_api.h"
#include "server/social_api_records.h"
#include "server/proto_min.h"
#include "server/async_gate.h"

namespace qz {

class SocialApiProbe;

// The newest messages of every conversation, as the catch-up after start and reconnect reads them.
struct ChatHistory {
    QList<TextMessage> messages;      // all conversations, oldest first
    QStringList revokedIDs;           // client IDs the server reports as recalled or deleted
    QList<RevokeNotice> recalls;      // the recalled ones among them, with who recalled them and where
    QStringList conversationIDs;      // every conversation of the newest-seq table, server order
    // By conversation ID, the seqs the server holds for me that the pull did not ask for: from
    // the first it keeps (older ones were cleared for me) to just below the pulled ones. Only
    // conversations with such seqs are listed.
    QHash<QString, std::pair<qint64, qint64>> unpulled;
    // Every conversation's highest seq at this pull (those of 0 left out).
    QHash<QString, qint64> tops;
};

// The named arguments of an upload.
struct UploadOptions {
    QString path;               // a local file streamed from disk when the bytes are empty
    qint64 size = 0;            // its byte count when only a path is given
    qint64 timeoutMs = 60000;   // until the storage POST's response status arrives
};

// What a request of a SocialApi ends with when its SocialApi was destroyed while the request was
// out (the account's session ended meanwhile): its callers are members of that session too, so the
// request unwinds them rather than returning into objects that are gone. Deliberately not a
// ChatApiException, which callers catch and then go on with their own members.
class ApiGone : public std::runtime_error {
public:
    ApiGone() : std::runtime_error("the account's session ended while its request was out") {}
};

class SocialApi {
public:
    explicit SocialApi(Session session);

    Session session;
    int uploadCount = 0;                   // number given to the next upload's object name
    QHash<QString, QString> customIds;     // user ID -> custom ID ("" = has none); never expires

    // While a handle lives (one poll holds one), a read asked again with the same arguments gets
    // the first one's answer, and one still in flight is awaited rather than sent again; a user's
    // profile or custom ID read once serves every later lookup of that user. Any request that may
    // change something drops what was shared. Handles taken while one lives share its reads.
    std::shared_ptr<void> shareReads();

    // ---- profile extras and login devices ----
    struct ProfileParts {
        std::optional<QString> addPolicy;
        std::optional<QStringList> blockedUserIDs;
        std::optional<QList<LoginDevice>> devices;
        std::optional<QStringList> droppedUserIDs;
        std::optional<QString> faceURL;
        std::optional<bool> findable;
        std::optional<QString> groupInvite;
        std::optional<SeqMap> readSeqs;
        std::optional<QStringList> wipedUserIDs;
    };
    QCoro::Task<std::optional<Person>> findUser(QString id);
    QCoro::Task<Person> myself();
    QCoro::Task<void> updateProfile(QString bio, QString nickname, ProfileParts parts = {});
    // Changes only the privacy values given (findable, addPolicy, groupInvite) on the profile as
    // the server has it now: a nickname or bio changed elsewhere stays.
    QCoro::Task<void> updatePrivacy(ProfileParts parts);
    QCoro::Task<QList<LoginDevice>> noteDevice(LoginDevice device, bool allowNew);
    QCoro::Task<QList<LoginDevice>> dropDevices(QString keepID, std::optional<QString> onlyID = std::nullopt);
    QCoro::Task<QList<LoginDevice>> dropStaleDevices(QString keepID, qint64 cutoffMs);
    QCoro::Task<QList<LoginDevice>> renameDevice(QString alias, QString deviceID);
    QCoro::Task<void> noteFriendRemoved(QString userID);
    QCoro::Task<void> clearFriendBreak(QString userID);

    // ---- friends, requests and blacklist ----
    QCoro::Task<QList<Person>> friends();
    QCoro::Task<bool> isStillFriend(QString userID);
    QCoro::Task<QList<FriendRequest>> incomingRequests();
    QCoro::Task<QList<FriendRequest>> outgoingRequests();
    QCoro::Task<QList<FriendRequest>> friendHistory();
    QCoro::Task<void> addFriend(QString userID, QString greeting);
    QCoro::Task<void> respondToRequest(FriendRequest request, bool accept);
    QCoro::Task<void> ensureFriend(QString userID);
    QCoro::Task<void> deleteFriend(QString userID);
    QCoro::Task<void> setRemark(QString userID, QString remark);
    QCoro::Task<QList<Person>> blacklist();
    QCoro::Task<void> block(QString userID);
    QCoro::Task<void> unblock(QString userID);

    // ---- groups, members and pins ----
    struct GroupInfoSet {
        std::optional<int> applyMemberFriend;
        std::optional<QString> ex;
        std::optional<QString> faceURL;
        std::optional<QString> introduction;
        std::optional<int> lookMemberInfo;
        std::optional<QString> name;
    };
    struct MemberPage {
        QList<GroupMember> members;
        qint64 total = 0;
    };
    static constexpr qint64 kMuteSeconds = 946080000;   // 30 years: muted until lifted

    QCoro::Task<QList<GroupRoom>> groups();
    // The joined groups with the answer they came in: two reads that shared one answer (while
    // shareReads() holds) give the same number; answers read at different times never do.
    struct JoinedGroups {
        QList<GroupRoom> groups;
        quint64 answer = 0;
    };
    QCoro::Task<JoinedGroups> joinedGroups();
    // The groups as the server keeps them, joined or not (a dismissed group keeps its entry with
    // the dismissed status); groups it does not know are left out.
    QCoro::Task<QList<GroupRoom>> groupsInfo(QStringList groupIDs);
    static constexpr int kGroupDismissed = 2;
    QCoro::Task<QList<GroupMember>> members(QString groupID);
    QCoro::Task<QList<GroupMember>> allMembers(QString groupID);
    QCoro::Task<void> setGroupInfo(QString groupID, GroupInfoSet info);
    QCoro::Task<void> saveGroupPrefs(GroupRoom room);
    QCoro::Task<void> setMemberRole(QString groupID, QString userID, bool admin);
    QCoro::Task<void> muteMember(QString groupID, QString userID);
    QCoro::Task<void> unmuteMember(QString groupID, QString userID);
    QCoro::Task<void> kickMember(QString groupID, QString userID);
    QCoro::Task<void> setGroupMuted(QString groupID, bool muted);
    QCoro::Task<GroupRoom> createGroup(QStringList memberUserIDs, QString name);
    QCoro::Task<void> inviteToGroup(QString groupID, QStringList userIDs);
    QCoro::Task<void> offerGroupInvite(QString groupID, QString inviteeID);
    QCoro::Task<void> acceptGroupInvite(QString groupID, QString inviterID);
    QCoro::Task<void> quitGroup(QString groupID);
    QCoro::Task<void> dismissGroup(QString groupID);

    // ---- custom IDs and aliases ----
    QCoro::Task<QHash<QString, QString>> customIDsOf(QStringList userIDs, bool fresh = false);
    QCoro::Task<QString> lookupID(QString typed);
    QCoro::Task<QString> setCustomID(QString wish);
    QCoro::Task<QString> cardOwner(QString code);
    QCoro::Task<QList<Person>> findUsers(QStringList userIDs);

    // ---- message history and read state ----
    // The last 50 seqs of every conversation; with pulledTo (conversation ID to the highest seq an
    // earlier pull read), only the seqs above it.
    QCoro::Task<ChatHistory> recentMessages(QHash<QString, qint64> pulledTo = {});
    QCoro::Task<QList<TextMessage>> pullSeqRange(QString conversationID, qint64 begin, qint64 end);
    QCoro::Task<QList<TextMessage>> messagesAround(QString conversationID, QString clientMsgID, qint64 seq);
    // The server's copies of those client message IDs with a seq of fromSeq or above: the
    // conversation's newest seq, then its messages from fromSeq upwards, a window a request,
    // until every ID is found, the newest seq is reached, or (storedBy above 0: the time, ms,
    // by which any copy was stored) a window holds a message sent after that time.
    QCoro::Task<QList<TextMessage>> copiesFrom(QString conversationID, QStringList clientMsgIDs, qint64 fromSeq, qint64 storedBy = 0);
    QCoro::Task<QHash<QString, ReadCursor>> readCursors();
    QCoro::Task<void> markConversationRead(QString conversationID, qint64 hasReadSeq, QList<qint64> seqs);
    QCoro::Task<void> rememberGroupRead(QString key, qint64 seq);
    QCoro::Task<void> revokeMine(QString conversationID, qint64 seq);
    QCoro::Task<void> deleteForMe(QString conversationID, QList<qint64> seqs);
    QCoro::Task<void> clearConversation(QString conversationID);

    // ---- media uploads ----
    QCoro::Task<QString> uploadBytes(QByteArray bytes, QString contentType, QString name, UploadOptions options = {});
    QCoro::Task<QString> uploadChannelBytes(QString channelID, QByteArray bytes, QString contentType, QString name,
                                            UploadOptions options = {});

    // The server's error text as the user sees it.
    static QString explain(const QString& serverError);

private:
    friend class SocialApiProbe;
    using Json = nlohmann::ordered_json;

    // The one transport: POST JSON with "operationID" and "token"; the reply's data object.
    // Reads are shared while shareReads() holds.
    // answer, when given, is set to the number of the answer read (shared answers keep theirs).
    QCoro::Task<Json> data(QUrl url, Json body, QString token, quint64* answer = nullptr);
    QCoro::Task<Json> send(QUrl url, Json body, QString token);
    struct ReadMemo;
    std::weak_ptr<ReadMemo> readMemo_;
    int freshReads_ = 0;  // while above 0, reads go out and share nothing
    // Watched by each request across its waits (weakly), so one that outlives this object unwinds.
    std::shared_ptr<char> life_ = std::make_shared<char>(0);
    QCoro::Task<Json> im(QString path, Json body, quint64* answer = nullptr);
    QCoro::Task<Json> svc(QString path, Json body);

    QCoro::Task<MemberPage> memberPage(QString groupID, int page, int pageSize);
    QCoro::Task<QList<Person>> withCustoms(QList<Person> people);
    QCoro::Task<QList<FriendRequest>> withRequestCustoms(QList<FriendRequest> requests);
    QCoro::Task<void> rememberBlocked(QString userID, bool add);
    QCoro::Task<void> writeProfilePart(std::optional<Person> current, ProfileParts parts);
    QCoro::Task<void> updateProfileLocked(QString bio, QString nickname, ProfileParts parts);
    QCoro::Task<void> writeProfile(std::optional<Person> current, QString bio, QString nickname, ProfileParts parts);
    // The extras documents are read, changed and written back whole: the changes of one account's
    // profile (from every client of it in this process), and of one group's extras, run one after
    // another, each reading the document inside its turn.
    static AsyncGate& profileGate(const QString& userID);
    static AsyncGate& groupGate(const QString& groupID);
    QCoro::Task<qint64> findSeq(QString conversationID, QString clientMsgID);
    static QList<TextMessage> messagesFromPull(const Json& reply);
    static std::optional<TextMessage> textFromServer(const Json& entry);

    QCoro::Task<QString> uploadForm(QByteArray bytes, QString path, QString safeName, qint64 size, qint64 timeoutMs,
                                    QUrl reserveUrl, Json reserveBody, QUrl completeUrl, Json completeBody);
};

// The other devices trimmed to at most 4 (the oldest by first-seen time go).
QList<LoginDevice> makeRoomForDevice(const QList<LoginDevice>& others);

// The file name reduced to A-Z a-z 0-9 . _ -, every other UTF-16 unit "_".
QString uploadSafeName(const QString& name);

// Group notices and invitations carried as messages.
bool isGroupJoin(const TextMessage& message);
// The server's notice that members were removed from a group (their IDs are the mentions' keys).
bool isGroupKick(const TextMessage& message);
bool isGroupInvite(const TextMessage& message);
std::optional<GroupInvitePayload> groupInvitePayload(const QString& text);
QString groupInvitePreview(const TextMessage& message, bool mine);
QList<GroupPin> pinsInChatOrder(const QList<GroupPin>& pins, const QList<TextMessage>& messages);

} // namespace qz
