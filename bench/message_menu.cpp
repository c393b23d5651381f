// Opening a message's menu in a large group: the rows decided for the owner over a member's
// picture in an album of a 5,000-message chat whose 5,000 members have read it, and the widgets
// made for them (the 58-target reaction row, the readers' line, the rows) and shown once.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QImage>

#include "bench_main.h"
#include "chat/groups.h"
#include "front/home_session.h"
#include "front/home_view.h"
#include "front/message_menus.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "home/home_menus.h"

using namespace qz;

namespace {

constexpr int kMembers = 5000;
constexpr int kMessages = 5000;

class NoView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

struct BigGroup {
    NoView view;
    HomeSession s{Session{QStringLiteral("me"), QStringLiteral("t"), {}, QStringLiteral("me@x")}, &view};
    const QString group = QStringLiteral("g1");
    TextMessage pressed;
    TextMessage mine;

    BigGroup() {
        GroupRoom room;
        room.groupID = group;
        room.ownerUserID = QStringLiteral("me");
        s.groups().applyReload({room});
        QList<GroupMember> members;
        QList<ReadCursors::Seen> seen;
        for (int i = 0; i < kMembers; ++i) {
            members << GroupMember{QStringLiteral("user%1").arg(i), {}, QStringLiteral("Member %1").arg(i), i == 0 ? 100 : 20};
            seen << ReadCursors::Seen{QStringLiteral("user%1").arg(i), QStringLiteral("Member %1").arg(i), {}, kMessages};
        }
        members[0].userID = QStringLiteral("me");
        s.groups().keepRoster(group, members);
        s.reads().setReaders(group, seen);
        s.groups().setCanPinForTest(group);
        Thread chat(group, true, QStringLiteral("big"));
        for (int i = 1; i <= kMessages; ++i) {
            TextMessageFields f{.clientMsgID = QStringLiteral("m%1").arg(i), .sendID = QStringLiteral("user%1").arg(i % 50 + 1),
                                .text = QStringLiteral("message %1").arg(i), .sendTime = 1700000000000LL + i, .groupID = group, .seq = i};
            if (i % 10 < 3) {
                // Albums of three pictures every ten messages.
                f.mediaKind = QStringLiteral("image");
                f.mediaURL = QStringLiteral("https://media.example/%1.jpg").arg(i);
                f.mediaAlbumID = QStringLiteral("a%1").arg(i / 10);
                f.mediaAlbumIndex = i % 10;
            }
            if (i == kMessages) f.sendID = QStringLiteral("me");
            chat.mutableMessages() << TextMessage(f);
        }
        pressed = chat.messages()[kMessages - 10];
        mine = chat.messages().last();
        ModelEdit::model(s).putThread(chat);
        ModelEdit::model(s).setActiveKey(chat.key());
    }
};

} // namespace

// The rows of a member's picture in an album, as the owner sees them.
static void BM_MenuRowsForAPicture(benchmark::State& state) {
    BigGroup g;
    const Thread* chat = g.s.active();
    for (auto _ : state) benchmark::DoNotOptimize(g.s.menus().menuOf(*chat, g.pressed));
}
BENCHMARK(BM_MenuRowsForAPicture)->Unit(benchmark::kMicrosecond);

// The rows of my message read by all 5,000 members (the readers picked by their read position).
static void BM_MenuRowsWithReaders(benchmark::State& state) {
    BigGroup g;
    const Thread* chat = g.s.active();
    for (auto _ : state) benchmark::DoNotOptimize(g.s.menus().menuOf(*chat, g.mine));
}
BENCHMARK(BM_MenuRowsWithReaders)->Unit(benchmark::kMicrosecond);

// The widgets the menu shows: the kit's rows with the readers' line and the reaction row, laid out
// and painted once in a card-sized host.
static void BM_MenuWidgets(benchmark::State& state) {
    BigGroup g;
    const MessageMenus::MessageMenu menu = g.s.menus().menuOf(*g.s.active(), g.mine);
    QWidget context;
    context.resize(1100, 760);
    QImage frame(QSize(300, 120), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        const QList<KxMenuAction> rows = messageMenuRows(&context, &g.s, menu);
        QWidget* header = quickReactionRow([](const QString&) {});
        header->resize(300, 44);
        header->render(&frame);
        benchmark::DoNotOptimize(rows);
        delete header;
    }
}
BENCHMARK(BM_MenuWidgets)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
