/*
 * Builds the chats the timeline tests feed in, from single messages up to a whole TimelineInputs.
 * The single-message builders start from msg, copy out its fields, overwrite what their kind needs
 * and build a new TextMessage, so a changed default in msg reaches them too. mixedChat works out
 * each message from its index and the arguments, with nothing random, so equal arguments give
 * equal chats. inputsOf wraps a list in the state of a reader called me; its group flag has to
 * match the one the messages were made with.
 */
#pragma once
// Messages for the timeline tests: short builders for the kinds a chat keeps.

#include <QString>

#include "server/proto_min.h"

namespace qz::test {

inline TextMessage msg(const QString& id, const QString& from, qint64 seq = 0, const QString& text = QStringLiteral("hi"),
                       qint64 at = 0) {
    // A zero `at` means the time follows the seq: seq 5 lands 5000 ms after the base. Messages
    // with neither share the base time itself, so tests that depend on days or arrival times pass
    // `at`.
    return TextMessage({.clientMsgID = id, .sendID = from, .recvID = from == u"me" ? QStringLiteral("bob") : QStringLiteral("me"),
                        .text = text, .sendTime = at ? at : 1767225600000LL + seq * 1000, .seq = seq});
}

inline TextMessage service(const QString& id, const QString& from, const QString& kind, const QString& text, qint64 seq = 0) {
    TextMessageFields f = msg(id, from, seq, text).fields();
    f.serviceKind = kind;
    return TextMessage(f);
}

inline TextMessage media(const QString& id, const QString& from, const QString& kind, const QString& album = {}, qint64 seq = 0,
                         const QString& caption = {}) {
    // The caption is passed on even when empty, which keeps msg's default "hi" out of a picture
    // without words.
    TextMessageFields f = msg(id, from, seq, caption).fields();
    f.mediaKind = kind;
    f.mediaURL = QStringLiteral("https://media.example/") + id;
    f.mediaAlbumID = album;
    f.mediaWidth = 800;
    f.mediaHeight = 600;
    return TextMessage(f);
}

// A call signal as the calls subsystem writes it.
inline TextMessage call(const QString& id, const QString& sender, const QString& receiver, const QString& action,
                        const QString& callId, const QString& from, const QString& to, qint64 seconds = 0, qint64 seq = 0) {
    // Sender and receiver address the message, while from and to go into the JSON, so a test can
    // make a record whose named parties disagree with who sent it.
    TextMessageFields f = msg(id, sender, seq).fields();
    f.recvID = receiver;
    f.serviceKind = QStringLiteral("call");
    // The seconds key is written only above 0: 30 adds ,"seconds":30 and 0 leaves the key out. One
    // arg call fills every marker, so a % inside a value is not taken for another marker.
    f.text = QStringLiteral(R"({"v":1,"action":"%1","callID":"%2","room":"%2","kind":"voice","from":"%3","to":"%4"%5})")
                 .arg(action, callId, from, to, seconds > 0 ? QStringLiteral(",\"seconds\":%1").arg(seconds) : QString());
    return TextMessage(f);
}

inline TextMessage react(const QString& id, const QString& from, const QString& target, const QString& emoji) {
    // Target and emoji go in unescaped: a quote or backslash in either would break the JSON.
    return service(id, from, QStringLiteral("react"), QStringLiteral(R"({"target":"%1","emoji":"%2"})").arg(target, emoji));
}

} // namespace qz::test

#include <QDateTime>
#include <QHash>

#include "conversation/timeline_inputs.h"

namespace qz::test {

// A chat of n messages as people write them: short and long texts, replies, pictures, an album,
// voice clips, files, calls, reactions, day changes and a few notices. Seqs 1..n; the newest at
// `newest` (ms).
inline QList<TextMessage> mixedChat(int n, bool group, qint64 newest = 1767225600000LL) {
    static const QStringList texts = {
        QStringLiteral("好的"),
        QStringLiteral("明天下午三点开会，记得带上电脑 💻"),
        QStringLiteral("Sounds good, see you there!"),
        QStringLiteral("周末一起去爬山吗？天气预报说是晴天，我们可以早上七点在地铁站集合，然后坐大巴过去。"),
        QStringLiteral("资料在 example.com/docs 里，看完告诉我"),
        QStringLiteral("Could you send me the slides from yesterday's meeting? I want to go through them again before Friday."),
        QStringLiteral("哈哈哈 😂"),
        QStringLiteral("收到"),
    };
    const QStringList people = group ? QStringList{QStringLiteral("me"), QStringLiteral("bob"), QStringLiteral("carol")}
                                     : QStringList{QStringLiteral("me"), QStringLiteral("bob")};
    QList<TextMessage> out;
    out.reserve(n + n / 10);
    // Messages stand four minutes apart and the last, i = n, lands on `newest`. A day holds 360 of
    // them, so a chat of 400 crosses midnight at least once.
    const qint64 start = newest - qint64(n) * 240000;
    for (int i = 1; i <= n; ++i) {
        const QString id = QStringLiteral("m%1").arg(i);
        // The integer i / 3 shifts the turn every third message, which gives runs by one sender:
        // with two people, messages 1 to 6 come from bob, me, me, bob, me, me.
        const QString from = people[(i * 7 + i / 3) % people.size()];
        TextMessageFields f;
        f.clientMsgID = id;
        f.sendID = from;
        f.recvID = group ? QString() : (from == u"me" ? QStringLiteral("bob") : QStringLiteral("me"));
        f.groupID = group ? QStringLiteral("team") : QString();
        f.sendTime = start + qint64(i) * 240000;
        f.seq = i;
        f.text = texts[(i * 5) % texts.size()];
        switch (i % 23) {
        case 3:
            f.quoteMsgID = QStringLiteral("m%1").arg(std::max(1, i - 2));
            f.quoteName = QStringLiteral("Bob");
            // Same index formula as the quoted message's own text, so quote and original agree:
            // m26 quotes m24, whose text is number 24 * 5 % 8 = 0. Message i - 2 leaves remainder
            // 1 and so still has its text.
            f.quoteText = texts[((i - 2) * 5) % texts.size()];
            break;
        case 7:
            f.mediaKind = QStringLiteral("image");
            f.mediaURL = QStringLiteral("https://media.example/p%1.jpg").arg(i);
            f.mediaWidth = 1200;
            f.mediaHeight = 900;
            f.text.clear();
            break;
        case 11:
            f.mediaKind = QStringLiteral("voice");
            f.mediaURL = QStringLiteral("https://media.example/v%1.m4a").arg(i);
            f.mediaSeconds = i % 70;
            f.text.clear();
            break;
        case 13:
            f.mediaKind = QStringLiteral("file");
            f.mediaURL = QStringLiteral("https://media.example/f%1.pdf").arg(i);
            f.mediaName = QStringLiteral("季度报告-%1.pdf").arg(i);
            f.mediaSize = 1234567;
            f.text.clear();
            break;
        case 17:
            f.mediaKind = QStringLiteral("image");
            f.mediaURL = QStringLiteral("https://media.example/a%1.jpg").arg(i);
            f.mediaAlbumID = QStringLiteral("alb%1").arg(i);
            f.mediaAlbumCount = 3;
            f.text.clear();
            break;
        default: break;
        }
        out << TextMessage(f);
        if (i % 23 == 17) {
            for (int k = 1; k < 3; ++k) {
                TextMessageFields a = f;
                a.clientMsgID = id + QStringLiteral("-%1").arg(k);
                a.mediaAlbumIndex = k;
                // The extra album items take no seq, which keeps 1..n running without repeats over
                // the numbered messages. Only the ID, index and seq differ from the first item;
                // m17 brings m17-1 and m17-2.
                a.seq = 0;
                out << TextMessage(a);
            }
        }
        if (i % 29 == 5)
            out << react(QStringLiteral("r%1").arg(i), people[(i + 1) % people.size()], id, QStringLiteral("👍"));
        if (i % 97 == 50 && !group) out << call(QStringLiteral("c%1").arg(i), QStringLiteral("me"), QStringLiteral("bob"), QStringLiteral("hangup"),
                                                 QStringLiteral("k%1").arg(i), QStringLiteral("me"), QStringLiteral("bob"), 95);
        if (i % 211 == 100) out << service(QStringLiteral("n%1").arg(i), from, QStringLiteral("notice"), QStringLiteral("Bob 修改了群名称"));
    }
    return out;
}

inline TimelineInputs inputsOf(QList<TextMessage> messages, bool group = false) {
    TimelineInputs in;
    in.chat.threadKey = group ? QStringLiteral("g:team") : QStringLiteral("u:bob");
    in.chat.isGroup = group;
    in.chat.myId = QStringLiteral("me");
    in.chat.messages = std::move(messages);
    in.chat.faces.insert(QStringLiteral("me"), {QStringLiteral("我"), {}});
    in.chat.faces.insert(QStringLiteral("bob"), {QStringLiteral("Bob"), {}});
    in.chat.faces.insert(QStringLiteral("carol"), {QStringLiteral("Carol"), {}});
    in.chat.senderLabel = [](const QString& id) {
        return id == u"me" ? QStringLiteral("我") : id == u"bob" ? QStringLiteral("Bob") : QStringLiteral("Carol");
    };
    // Formats in the machine's local time zone, so the printed hour differs between machines.
    in.clock = [](qint64 ms) { return QDateTime::fromMSecsSinceEpoch(ms).toString(QStringLiteral("HH:mm")); };
    return in;
}

} // namespace qz::test
