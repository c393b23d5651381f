#pragma once
// The stored account the home benchmarks measure and the start-up case seeds: chats of plain
// messages from either side with a picture now and then, dated from one fixed start.

#include <QString>

#include "front/home_session.h"
#include "front/home_view.h"

namespace qz::bench_box {

inline constexpr qint64 kStart = 1767225600000LL;

// A home screen nobody looks at: nothing shown, toasts dropped, every question answered no.
class QuietHomeView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

inline QString peerOf(int chat) { return QString::number(2000000000LL + chat); }

// The n-th message of a direct chat with peerOf(chat); every tenth, from the fifth, a picture.
inline TextMessage plainMessage(const QString& me, const QString& idPrefix, int chat, int n) {
    TextMessageFields f;
    const bool mine = n % 3 == 0;
    f.clientMsgID = QStringLiteral("%1-%2-%3").arg(idPrefix).arg(chat).arg(n);
    f.sendID = mine ? me : peerOf(chat);
    f.recvID = mine ? peerOf(chat) : me;
    f.sendTime = kStart + chat * 10000000LL + n * 1000;
    f.seq = n + 1;
    f.senderName = QStringLiteral("小明");
    f.text = QStringLiteral("今天下午三点开会，记得带上周的报告。See you there! #%1").arg(n);
    if (n % 10 == 4) {
        f.mediaKind = QStringLiteral("image");
        f.mediaURL = QStringLiteral("https://media.mivora.test/openim/object/photo-%1.jpg").arg(n);
        f.mediaName = QStringLiteral("photo.jpg");
        f.mediaSize = 482113;
        f.mediaWidth = 1920;
        f.mediaHeight = 1080;
    }
    return TextMessage(std::move(f));
}

} // namespace qz::bench_box
