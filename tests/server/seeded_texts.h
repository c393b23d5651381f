#pragma once
// Texts stored straight in the backend's message store, as if they were sent while no app of
// these accounts was signed in: history that only a pull or a page brings in.

#include <QString>

#include "dev_server.h"
#include "im_store.h"

namespace qz::test {

struct SeededTexts {
    QString from;
    QString to;          // the receiving user of a direct chat
    QString groupID;     // or the group
    int count = 0;
    QString id;          // the client message ID, "%1" the message's number from 1
    QString text;        // the text, "%1" the number
    qint64 base = 1700000000000LL;
    qint64 stepMs = 1;   // message i is sent at base + i * stepMs
};

// Stores the texts in order (the store hands out the seqs); the conversation ID.
inline QString seedTexts(dev::DevServer& server, const SeededTexts& s) {
    dev::ImStore& store = dev::ImStore::of(server);
    const bool group = !s.groupID.isEmpty();
    for (int i = 1; i <= s.count; ++i) {
        dev::MsgData m;
        m.sendID = s.from;
        if (group) m.groupID = s.groupID;
        else m.recvID = s.to;
        m.clientMsgID = s.id.arg(i);
        m.senderPlatformID = 5;
        m.sessionType = group ? 3 : 1;
        m.msgFrom = 100;
        m.contentType = 101;
        m.content = QStringLiteral("{\"content\":\"%1\"}").arg(s.text.arg(i)).toUtf8();
        m.sendTime = s.base + i * s.stepMs;
        store.send(m);
    }
    return group ? dev::ImStore::groupConversationID(s.groupID) : dev::ImStore::singleConversationID(s.from, s.to);
}

} // namespace qz::test
