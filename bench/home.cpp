// The home core's chat model at the size of a busy account: 200 chats with 80 kept messages each.
// Staging: items are messages staged live, so the rate reads as messages per second on one core.
// Restoring: the box's text to threads with every repair, replay and count. Writing: one whole box
// encoded and stored.
#include <benchmark/benchmark.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <malloc.h>
#include <sys/resource.h>
#include <ctime>

#include "base/detached_task.h"
#include "bench_main.h"
#include "chat/chat_box.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/read_marks.h"
#include "front/home_session.h"
#include "chat/home_store.h"
#include "front/home_view.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/read_cursors.h"
#include "home_box_fixture.h"
#include "server/chat_box_store.h"
#include "server/local_store.h"
#include "server/prefs_store.h"

using namespace qz;

namespace {

constexpr int kChats = 200;
constexpr int kKept = 80;
const QString kMe = QStringLiteral("1000000001");
constexpr qint64 kStart = 1767225600000LL;

class NoView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

QString peerOf(int chat) { return QString::number(2000000000LL + chat); }
QString groupOf(int chat) { return QStringLiteral("g%1").arg(chat); }
bool isGroupChat(int chat) { return chat % 4 == 0; }

// The n-th message of a chat: mostly texts from either side, some pictures, a reply, a reaction
// and an edit now and then, as a real chat holds them.
TextMessage sample(int chat, int n, qint64 at) {
    const bool group = isGroupChat(chat);
    const bool mine = n % 3 == 0;
    const QString other = group ? QString::number(3000000000LL + n % 7) : peerOf(chat);
    TextMessageFields f;
    f.clientMsgID = QStringLiteral("m-%1-%2-%3").arg(chat).arg(n).arg(at);
    f.sendID = mine ? kMe : other;
    f.recvID = group ? QString() : (mine ? peerOf(chat) : kMe);
    f.groupID = group ? groupOf(chat) : QString();
    f.sendTime = at;
    f.seq = n + 1;
    f.senderName = mine ? QStringLiteral("我") : QStringLiteral("小明");
    switch (n % 10) {
    case 4:
        f.mediaKind = QStringLiteral("image");
        f.mediaURL = QStringLiteral("https://media.mivora.test/openim/object/photo-%1.jpg").arg(n);
        f.mediaName = QStringLiteral("photo.jpg");
        f.mediaSize = 482113;
        f.mediaWidth = 1920;
        f.mediaHeight = 1080;
        break;
    case 7:
        f.serviceKind = QStringLiteral("react");
        f.text = QStringLiteral("{\"target\":\"m-%1-%2\",\"emoji\":\"👍\"}").arg(chat).arg(n - 1);
        break;
    case 9:
        f.serviceKind = QStringLiteral("edit");
        f.text = QStringLiteral("{\"target\":\"m-%1-%2\",\"text\":\"改过的文字\"}").arg(chat).arg(n - 2);
        break;
    default:
        f.text = QStringLiteral("今天下午三点开会，记得带上周的报告。See you there! #%1").arg(n);
        if (n % 10 == 2) {
            f.quoteName = QStringLiteral("小明");
            f.quoteText = QStringLiteral("几点开会？");
            f.quoteMsgID = QStringLiteral("m-%1-%2").arg(chat).arg(n - 1);
        }
    }
    return TextMessage(std::move(f));
}

ThreadMap fullThreads() {
    ThreadMap map;
    for (int c = 0; c < kChats; ++c) {
        Thread t(isGroupChat(c) ? groupOf(c) : peerOf(c), isGroupChat(c), QStringLiteral("聊天 %1").arg(c));
        ReadMarks::takeCount(t, t.unread(), kKept - 3);
        for (int n = 0; n < kKept; ++n) t.mutableMessages() << sample(c, n, kStart + c * 1000000LL + n * 1000);
        map.put(std::move(t));
    }
    return map;
}

struct Store {
    QTemporaryDir dir;
    Store() { PrefsStore::setInstance(std::make_unique<PrefsStore>(dir.filePath(QStringLiteral("prefs.sqlite")))); }
    ~Store() { PrefsStore::setInstance(nullptr); }
};

Session me() { return Session{kMe, QStringLiteral("token"), {}, QStringLiteral("me@mivora.test")}; }

void BM_StageLive(benchmark::State& state) {
    Store store;
    NoView view;
    HomeSession session(me(), &view);
    const ThreadMap full = fullThreads();
    constexpr int kBatch = 20;  // new messages per chat and run: the chats hold 80 to 100
    QList<TextMessage> incoming;
    for (int n = 0; n < kBatch; ++n)
        for (int c = 0; c < kChats; ++c) incoming << sample(c, kKept + n, kStart + c * 1000000LL + (kKept + n) * 1000);
    for (auto _ : state) {
        state.PauseTiming();
        ModelEdit::model(session).replaceThreads(full);
        state.ResumeTiming();
        for (const TextMessage& m : incoming) benchmark::DoNotOptimize(session.inbound().stage(m, true));
    }
    state.SetItemsProcessed(state.iterations() * incoming.size());
}
BENCHMARK(BM_StageLive)->Unit(benchmark::kMillisecond);

// A poll's pull that brings nothing new: the chats of the 200 conversations made sure of, the
// last 50 of each staged again (all known), the server's read positions taken over (none ahead)
// and the auto-delete pass (no chat has a period); nothing changed, so nothing is encoded or
// written.
void BM_PollPullNothingNew(benchmark::State& state) {
    Store store;
    NoView view;
    HomeSession session(me(), &view);
    detachTask(session.store().restoreLocal());  // an empty box, read at once
    ModelEdit::model(session).replaceThreads(fullThreads());
    ChatHistory pulled;
    for (int c = 0; c < kChats; ++c) {
        for (int n = kKept - 50; n < kKept; ++n) pulled.messages << sample(c, n, kStart + c * 1000000LL + n * 1000);
        pulled.conversationIDs << (isGroupChat(c) ? QStringLiteral("sg_") + groupOf(c)
                                                  : QStringLiteral("si_%1_%2").arg(kMe, peerOf(c)));
    }
    QHash<QString, ReadCursor> cursors;
    for (const QString& id : pulled.conversationIDs) cursors.insert(id, ReadCursor{kKept - 3});
    session.history().applyHistory(pulled);
    session.reads().takeCursors(cursors);
    session.remember();
    if (!session.store().writePendingBox()) state.SkipWithError("the box was not written");
    int writes = 0;
    int changes = 0;
    for (auto _ : state) {
        changes += session.history().applyHistory(pulled);
        session.reads().takeCursors(cursors);
        // With no period anywhere the pass never waits: it is over when this returns.
        detachTask(session.reloader().applyAutoDelete());
        writes += session.store().writePendingBox();
    }
    state.SetItemsProcessed(state.iterations() * pulled.messages.size());
    state.counters["changes"] = changes;
    // Nothing new: the box is never written again.
    state.counters["writes"] = writes;
}
BENCHMARK(BM_PollPullNothingNew)->Unit(benchmark::kMillisecond);

QString fullBoxText() {
    ChatModel model(kMe);
    model.replaceThreads(fullThreads());
    return model.boxText();
}

void BM_RestoreBox(benchmark::State& state) {
    // The bytes as the store hands them over: a box read from the file stays UTF-8.
    const QByteArray utf8 = fullBoxText().toUtf8();
    state.counters["bytes"] = double(utf8.size());
    for (auto _ : state) {
        ChatModel model(kMe);
        const auto chats = box::read(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        model.restore(*chats);
        benchmark::DoNotOptimize(model.threads().size());
    }
}
BENCHMARK(BM_RestoreBox)->Unit(benchmark::kMillisecond);

// What each restored message keeps on the heap: the box of mostly plain texts (home_box_fixture.h)
// read and restored, the heap in use before and after (the read's own buffers freed), divided by
// the messages restored.
void BM_RestoredBoxHeap(benchmark::State& state) {
    ChatModel source(kMe);
    for (int c = 0; c < kChats; ++c) {
        Thread t(peerOf(c), false, QStringLiteral("聊天 %1").arg(c));
        for (int n = 0; n < kKept; ++n) t.mutableMessages() << bench_box::plainMessage(kMe, QStringLiteral("m"), c, n);
        source.putThread(std::move(t));
    }
    const QByteArray utf8 = source.boxText().toUtf8();
    const auto inUse = [] {
        const struct mallinfo2 m = mallinfo2();
        return double(m.uordblks + m.hblkhd);
    };
    double perMessage = 0;
    for (auto _ : state) {
        const double before = inUse();
        ChatModel model(kMe);
        model.restore(*box::read(std::string_view(utf8.constData(), std::size_t(utf8.size())), 1));
        perMessage = (inUse() - before) / double(kChats * kKept);
        benchmark::DoNotOptimize(model.threads().size());
    }
    state.counters["bytes_per_msg"] = perMessage;
}
BENCHMARK(BM_RestoredBoxHeap)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reading the box's text alone, on 1 and on 4 threads.
void BM_ReadBox(benchmark::State& state) {
    const QByteArray utf8 = fullBoxText().toUtf8();
    for (auto _ : state) {
        auto chats = box::read(std::string_view(utf8.constData(), std::size_t(utf8.size())), int(state.range(0)));
        benchmark::DoNotOptimize(chats->size());
        // Freeing them is no part of the read.
        state.PauseTiming();
        chats.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ReadBox)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_WriteWholeBox(benchmark::State& state) {
    Store store;
    ChatModel model(kMe);
    model.replaceThreads(fullThreads());
    qint64 n = 0;
    for (auto _ : state) {
        // A different box each time, as after a real change.
        model.thread(model.threads().keys().first())->setDraft(QString::number(++n));
        saveThreadsText(kMe, model.boxText());
    }
}
BENCHMARK(BM_WriteWholeBox)->Unit(benchmark::kMillisecond);

// The two parts of a write: the text, and the store taking it.
void BM_BoxText(benchmark::State& state) {
    ChatModel model(kMe);
    model.replaceThreads(fullThreads());
    for (auto _ : state) benchmark::DoNotOptimize(model.boxText());
}
BENCHMARK(BM_BoxText)->Unit(benchmark::kMillisecond);

void BM_StoreBoxText(benchmark::State& state) {
    Store store;
    ChatModel model(kMe);
    model.replaceThreads(fullThreads());
    QString text = model.boxText();
    qint64 n = 0;
    for (auto _ : state) {
        text[text.size() - 2] = QChar(u'0' + char16_t(++n % 2));
        saveThreadsText(kMe, text);
    }
}
BENCHMARK(BM_StoreBoxText)->Unit(benchmark::kMillisecond);

// The writer's side of a box write: the pieces of the 200 x 80 box, one chat changed, handed over
// and written (the time until the store has them on disk), the CPU time of both threads, and how
// far the writes raised the process's peak resident memory.
void BM_WriteBoxParts(benchmark::State& state) {
    Store store;
    ChatModel model(kMe);
    model.replaceThreads(fullThreads());
    qint64 n = 0;
    double writerCpuMs = 0;
    model.boxParts();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long peakBefore = usage.ru_maxrss;
    for (auto _ : state) {
        model.thread(model.threads().keys().first())->setDraft(QString::number(++n));
        const QByteArrayList parts = model.boxParts();
        const double before = double(std::clock());
        saveThreadsParts(kMe, parts);
        PrefsStore::instance().flush();
        writerCpuMs += (double(std::clock()) - before) * 1000.0 / CLOCKS_PER_SEC;
    }
    state.counters["cpu_ms"] = benchmark::Counter(writerCpuMs / double(state.iterations()));
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_growth_MB"] = double(usage.ru_maxrss - peakBefore) / 1024.0;
}
// One run of fixed length: the peak it reports is its own.
BENCHMARK(BM_WriteBoxParts)->Unit(benchmark::kMillisecond)->Iterations(40);

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QCoreApplication>(argc, argv); }
