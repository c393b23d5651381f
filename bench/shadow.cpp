// A background account's recount with a box of 200 chats x 80 messages and the server's 50 recent
// messages of each chat. The UI thread reads the box's text and counts; the box is parsed on a
// worker. RecountUiThread is what the UI thread spends per recount, RecountBoxParse what the
// worker spends, RecountAllOnUiThread the two together (the cost without the worker).
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QtConcurrent/QtConcurrentRun>

#include "chat/chat_box.h"
#include "chat/read_marks.h"
#include "chat/shadow_inbox.h"
#include "server/chat_box_store.h"
#include "server/prefs_store.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr int kChats = 200;
constexpr int kKept = 80;
constexpr int kRecent = 50;
const QString kMe = QStringLiteral("1000000002");

QString peerOf(int chat) { return QString::number(2000000000LL + chat); }
bool isGroupChat(int chat) { return chat % 4 == 0; }

TextMessage sample(int chat, int n) {
    const bool group = isGroupChat(chat);
    const bool mine = n % 3 == 0;
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("m-%1-%2").arg(chat).arg(n);
    f.sendID = mine ? kMe : (group ? QString::number(3000000000LL + n % 7) : peerOf(chat));
    f.recvID = group ? QString() : (mine ? peerOf(chat) : kMe);
    f.groupID = group ? QStringLiteral("g%1").arg(chat) : QString();
    f.sendTime = 1767225600000LL + chat * 1000000LL + n * 1000;
    f.seq = n + 1;
    f.text = QStringLiteral("今天下午三点开会，记得带上周的报告。See you there! #%1").arg(n);
    if (n % 10 == 7) f.serviceKind = QStringLiteral("react");
    return TextMessage(std::move(f));
}

struct World {
    QTemporaryDir dir;
    QList<TextMessage> recent;
    ChatHistory history;
    World() {
        PrefsStore::setInstance(std::make_unique<PrefsStore>(dir.filePath(QStringLiteral("prefs.sqlite"))));
        Json box = Json::object();
        for (int c = 0; c < kChats; ++c) {
            Thread t(isGroupChat(c) ? QStringLiteral("g%1").arg(c) : peerOf(c), isGroupChat(c), QStringLiteral("聊天 %1").arg(c));
            ReadMarks::takeCount(t, t.unread(), kKept - 5);
            t.setMuted(c % 10 == 3);
            for (int n = 0; n < kKept; ++n) t.mutableMessages() << sample(c, n);
            box[t.key().toStdString()] = box::chatJson(t);
            for (int n = kKept - kRecent; n < kKept; ++n) recent << sample(c, n);
        }
        saveThreadsText(kMe, box::text(box));
        history.messages = recent;
    }
    ~World() { PrefsStore::setInstance(nullptr); }
};

void BM_RecountUiThread(benchmark::State& state) {
    World w;
    const ShadowInbox::BoxMarks marks = ShadowInbox::readBoxMarks(readThreadsUtf8(kMe));
    for (auto _ : state) {
        const QByteArray text = readThreadsUtf8(kMe);
        // Handing the text to a worker is part of the UI thread's share; its parse is not.
        QFuture<ShadowInbox::BoxMarks> parsed = QtConcurrent::run(&ShadowInbox::readBoxMarks, text);
        benchmark::DoNotOptimize(ShadowInbox::countUnread(w.history, marks, kMe));
        state.PauseTiming();
        parsed.waitForFinished();
        state.ResumeTiming();
    }
    state.counters["boxKiB"] = double(readThreadsUtf8(kMe).size()) / 1024.0;
}
BENCHMARK(BM_RecountUiThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RecountBoxParse(benchmark::State& state) {
    World w;
    const QByteArray text = readThreadsUtf8(kMe);
    for (auto _ : state) benchmark::DoNotOptimize(ShadowInbox::readBoxMarks(text));
}
BENCHMARK(BM_RecountBoxParse)->Unit(benchmark::kMillisecond);

void BM_RecountAllOnUiThread(benchmark::State& state) {
    World w;
    for (auto _ : state) {
        const ShadowInbox::BoxMarks marks = ShadowInbox::readBoxMarks(readThreadsUtf8(kMe));
        benchmark::DoNotOptimize(ShadowInbox::countUnread(w.history, marks, kMe));
    }
}
BENCHMARK(BM_RecountAllOnUiThread)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
