// The whole home page with a busy chat list (500 and 2,000 chats) in a 1100 x 760 window: what
// one chat's change costs the page in the turn it happens, from the session's coalesced change to
// the repaint of what it marked dirty. No server answers (the link stays down), so nothing else
// changes meanwhile.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "chat/read_marks.h"
#include "front/home_session.h"
#include "chat/model_edit.h"
#include "home/home_page.h"
#include "home/list_pane.h"
#include "server_fixture.h"
#include "unread_change.h"

using namespace qz;

namespace {

const QString kMe = QStringLiteral("1000000001");

void fill(HomeSession& s, int chats) {
    const qint64 t0 = 1767225600000LL;
    for (int i = 0; i < chats; ++i) {
        const bool group = i % 5 == 1;
        const QString id = group ? QStringLiteral("g%1").arg(i) : QString::number(2000000000 + i);
        Thread t(id, group, QStringLiteral("Friend %1 朋友").arg(i));
        for (int k = 0; k < 5; ++k) {
            TextMessageFields f;
            f.clientMsgID = QStringLiteral("m%1-%2").arg(i).arg(k);
            f.sendID = k % 2 == 0 ? kMe : (group ? QStringLiteral("3000000001") : id);
            f.recvID = group ? QString() : (f.sendID == kMe ? id : kMe);
            f.groupID = group ? id : QString();
            f.sendTime = t0 - qint64(i) * 60000 - (5 - k) * 1000;
            f.seq = k + 1;
            f.text = QStringLiteral("消息 %1，明天见 see you tomorrow").arg(k);
            t.mutableMessages() << TextMessage(f);
        }
        ReadMarks::takeCount(t, i % 4 == 0 ? i % 13 : 0, 0);
        ModelEdit::model(s).putThread(std::move(t));
    }
}

void oneChatChange(benchmark::State& state) {
    test::StoreSandbox store;
    test::OriginScope origin(QStringLiteral("http://127.0.0.1:9"));
    auto page = std::make_unique<HomePage>(Session{kMe, QStringLiteral("t"), {}, QStringLiteral("me@mivora.test")},
                                           HomePage::AddAccount{}, QString(), false);
    page->resize(1100, 760);
    page->show();
    HomeSession& s = *page->homeSession();
    fill(s, int(state.range(0)));
    bench::settle(s);
    QCoreApplication::processEvents();
    ChatListView* view = page->chatPane()->chatList()->view();
    bench::timeUnreadChanges(state, s, *ModelEdit::model(s).thread(view->keys().at(3)));
    page.reset();
    QCoreApplication::processEvents();
}

} // namespace

BENCHMARK(oneChatChange)->Name("BM_HomePageOneChatChange")->Arg(500)->Arg(2000)->Unit(benchmark::kMillisecond)->MinTime(2);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
