#pragma once
// The service-API transport (qzService) and the channel client of one signed-in account. Every
// operation returns its parsed result or throws ChatApiException with a finished text; malformed
// parts of a reply never throw (wrong entries are skipped, numbers are read leniently).

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include "server/channel_api_records.h"
#include "server/chat_api.h"

namespace qz {

// POSTs body to Endpoints::call(path) with the IM token; returns the reply's data object (an empty
// object when data is no object).
QCoro::Task<Json> qzService(Session session, QString path, Json body);

struct ChannelSync {
    QList<ChannelInfo> channels;
    QMap<QString, QList<ChannelPost>> posts;
    QSet<QString> resets;
    QStringList gone;
};

struct ChannelPage {
    QList<ChannelPost> posts;
};

struct SubscriberPage {
    QList<ChannelSubscriber> people;
    qint64 total = 0;
};

// The optional fields of a post.
struct PostMedia {
    QString url;
    QString name;
    qint64 size = 0;
    qint64 seconds = 0;
    qint64 width = 0;
    qint64 height = 0;
    QString albumID;
    qint64 albumIndex = 0;
    qint64 albumCount = 0;
};

class ChannelApi {
public:
    static constexpr int kPageSize = 50;

    explicit ChannelApi(Session session) : session_(std::move(session)) {}
    const Session& session() const { return session_; }

    // Throws ChatApiException when the reply lacks its channel list: a pass that cannot say which
    // channels the account has must never read as "the account left every channel".
    QCoro::Task<ChannelSync> sync(QMap<QString, qint64> vers);
    QCoro::Task<ChannelPage> posts(QString channelID, qint64 before = 0);
    QCoro::Task<ChannelPage> around(QString channelID, qint64 seq);
    QCoro::Task<ChannelInfo> info(QString channelID, QString invite = {});
    QCoro::Task<ChannelPost> post(QString channelID, QString cid, QString kind, QString text, PostMedia media = {});
    QCoro::Task<ChannelPost> edit(QString channelID, qint64 seq, QString text);
    // "delete" is reserved in C++.
    QCoro::Task<QList<qint64>> deletePosts(QString channelID, QList<qint64> seqs);
    QCoro::Task<ChannelInfo> pin(QString channelID, qint64 seq);
    QCoro::Task<ChannelPost> react(QString channelID, qint64 seq, QString emoji);
    QCoro::Task<QMap<qint64, qint64>> views(QString channelID, QList<qint64> seen = {}, QList<qint64> seqs = {});
    QCoro::Task<void> read(QString channelID, qint64 seq);
    QCoro::Task<ChannelInfo> join(QString channelID);
    QCoro::Task<void> leave(QString channelID);
    QCoro::Task<void> dismiss(QString channelID);
    QCoro::Task<void> mute(QString channelID, bool muted);
    QCoro::Task<void> report(QString channelID, qint64 seq, QString reason);
    QCoro::Task<ChannelInfo> create(QString name, QString about, bool isPublic);
    QCoro::Task<ChannelInfo> update(QString channelID, Json fields);
    QCoro::Task<ChannelInfo> resetInvite(QString channelID);
    QCoro::Task<SubscriberPage> subscribers(QString channelID, int page);
    QCoro::Task<QList<ChannelSubscriber>> removed(QString channelID);
    QCoro::Task<void> remove(QString channelID, QString userID);
    QCoro::Task<void> letBack(QString channelID, QString userID);

    // Reply readers (pure; for the operations above and their tests).
    static ChannelSync syncFrom(const Json& data);
    static ChannelPage pageFrom(const Json& data);
    static QMap<qint64, qint64> viewsFrom(const Json& data);
    static QList<ChannelSubscriber> peopleFrom(const Json& data);
    static QList<qint64> seqsFrom(const Json& data);
    static Json postBody(const QString& channelID, const QString& cid, const QString& kind, const QString& text,
                         const PostMedia& media);

private:
    QCoro::Task<Json> call(QString op, Json body);
    Session session_;
};

} // namespace qz
