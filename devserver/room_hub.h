#pragma once
// The loopback call room on "/room": participants join with a room token from "/svc/call/token",
// publish audio and video tracks, share attributes, subscribe to each other's tracks, and the room
// forwards their media frames and reports everyone's link quality. The wire is written down in
// devserver/README.md; room_wire.h holds the media frame header both ends use.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

class QWebSocket;

namespace qz {
class Timer;
}

namespace qz::dev {

class DevServer;

class RoomHub : public QObject {
    Q_OBJECT
public:
    static RoomHub& of(DevServer& server);
    explicit RoomHub(DevServer& server, QObject* parent = nullptr);
    ~RoomHub() override;

    // A media frame larger than this closes its sender.
    static constexpr qsizetype kMaxFrameBytes = 1 << 20;
    // Frames waiting for one subscriber; past this the oldest video frame goes first.
    static constexpr int kQueueFrames = 90;
    // How often everyone's quality is sent, and when a silent participant turns poor, then lost.
    static constexpr qint64 kQualityMs = 2000;
    static constexpr qint64 kPoorAfterMs = 2000;
    static constexpr qint64 kLostAfterMs = 5000;

    // Test switches.
    // A quality reported for identity whatever its pings say (reported at once, then every 2 s);
    // nullopt returns to the measured one.
    void setQuality(const QString& identity, std::optional<QString> quality);
    // The participant's socket is cut as if its network went away.
    void dropParticipant(const QString& identity);
    // Everyone in the room is told "room closed" and let go.
    void closeRoom(const QString& room);
    // Held joins wait unanswered until released; a refusal reason refuses every join with it.
    void holdJoins(bool hold);
    // The identities whose joins are held, one per held join.
    QStringList heldJoins() const;
    void refuseJoins(const QString& reason);
    // A stalled participant is sent no frames (as if its network stopped draining) until released.
    void stallDelivery(const QString& identity, bool stalled);
    // Frames received from a track's publisher, and frames forwarded to its subscribers.
    int framesIn(const QString& trackID) const;
    int framesOut(const QString& trackID) const;
    // The identities in a room, in the order they joined.
    QStringList participants(const QString& room) const;

Q_SIGNALS:
    void joined(const QString& room, const QString& identity);
    void left(const QString& room, const QString& identity);

private:
    struct Track {
        QString id;      // "<identity>/<name>"
        QString kind;    // "audio" or "video"
        bool muted = false;
    };
    struct Member {
        QPointer<QWebSocket> ws;
        QString identity;
        QString room;
        bool joined = false;
        bool closing = false;
        nlohmann::ordered_json attributes = nlohmann::ordered_json::object();
        std::vector<Track> tracks;
        std::vector<QString> subscriptions;
        qint64 lastPing = 0;
        std::optional<QString> forcedQuality;
        bool stalled = false;
        std::deque<std::pair<QByteArray, bool>> queue;  // frame, is video
    };

    void accept(QWebSocket* ws);
    void onText(Member* m, const QString& text);
    void onBinary(Member* m, const QByteArray& frame);
    void join(Member* m, const QString& token);
    void leave(Member* m, const QString& reason, bool tellIt);
    void remove(Member* m);
    void sendTo(Member* m, const nlohmann::ordered_json& message);
    void broadcast(const QString& room, const nlohmann::ordered_json& message, const Member* except);
    void enqueue(Member* m, const QByteArray& frame, bool video);
    void flush(Member* m);
    void reportQuality();
    QString qualityOf(const Member* m) const;
    nlohmann::ordered_json describe(const Member* m) const;
    Member* find(const QString& room, const QString& identity) const;
    Track* trackOf(Member* m, const QString& id);
    void refuse(Member* m, const QString& reason);

    DevServer& server_;
    std::vector<std::unique_ptr<Member>> members_;
    std::vector<std::pair<Member*, QString>> heldJoins_;
    std::map<QString, int> framesIn_;
    std::map<QString, int> framesOut_;
    bool hold_ = false;
    QString refuseReason_;
    Timer* qualityTimer_ = nullptr;
};

} // namespace qz::dev
