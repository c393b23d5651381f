// Sending text in a large group: the session's mention book made for 5,000 members (made again
// only when what it is made of changes), one 4,096-unit text resolved and cut, and a pending row
// appended to an open chat of 5,000 messages and repainted (goal: 4 ms).
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QImage>

#include "bench_main.h"
#include "chat/group_mentions.h"
#include "chat/groups.h"
#include "front/home_session.h"
#include "front/home_view.h"
#include "chat/mention_book.h"
#include "chat/model_edit.h"
#include "chat/text_send.h"
#include "conversation/timeline.h"
#include "timeline_fixture.h"

using namespace qz;

namespace {

constexpr int kMembers = 5000;
constexpr QSize kWindow(1100, 760);

class NoView : public HomeView {
public:
    void toast(const QString&) override {}
    QCoro::Task<bool> confirm(QString, QString, QString, bool) override { co_return false; }
};

QList<GroupMember> roster() {
    static const QStringList given{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Chen"), QStringLiteral("小王"),
                                   QStringLiteral("Dana-Lee"), QStringLiteral("Émile"), QStringLiteral("李四"), QStringLiteral("Marta")};
    QList<GroupMember> out;
    for (int i = 0; i < kMembers; ++i)
        out << GroupMember{QStringLiteral("user%1").arg(i), {}, given[i % given.size()] + QString::number(i), i == 1 ? 100 : 20};
    return out;
}

// A text of exactly 4,096 units naming a member every few words.
QString longText() {
    QString t;
    for (int i = 0; t.size() < 4096; ++i) t += i % 8 == 0 ? QStringLiteral("@Marta%1 ").arg(8 * (i % 600) + 7) : QStringLiteral("word ");
    return t.left(4096);
}

} // namespace

// The book made again for a replaced member list of 5,000 (a roster sync); asking again with
// nothing changed costs only the signature.
static void BM_MentionBookBuild(benchmark::State& state) {
    NoView view;
    HomeSession s(Session{QStringLiteral("me"), QStringLiteral("t"), {}, QStringLiteral("me@x")}, &view);
    const QString group = QStringLiteral("g1");
    const Thread& chat = ModelEdit::model(s).putThread(Thread(group, true, QStringLiteral("big")));
    const QList<GroupMember> members = roster();
    for (auto _ : state) {
        s.groups().keepRoster(group, QList<GroupMember>(members.begin(), members.end()));
        benchmark::DoNotOptimize(s.mentions().mentionBook(&chat));
    }
}
BENCHMARK(BM_MentionBookBuild)->Unit(benchmark::kMillisecond);

static void BM_MentionBookUnchanged(benchmark::State& state) {
    NoView view;
    HomeSession s(Session{QStringLiteral("me"), QStringLiteral("t"), {}, QStringLiteral("me@x")}, &view);
    const Thread& chat = ModelEdit::model(s).putThread(Thread(QStringLiteral("g1"), true, QStringLiteral("big")));
    s.groups().keepRoster(QStringLiteral("g1"), roster());
    s.mentions().mentionBook(&chat);
    for (auto _ : state) benchmark::DoNotOptimize(s.mentions().mentionBook(&chat));
}
BENCHMARK(BM_MentionBookUnchanged)->Unit(benchmark::kMicrosecond);

// What one send of a full-length text does before anything goes out: "@" names resolved against
// the 5,000-member book, the text cut, each chunk's mentions.
static void BM_ResolveLongText(benchmark::State& state) {
    QList<Mention> mentions;
    for (const GroupMember& m : roster()) mentions << Mention{m.userID, m.nickname, m.nickname, {}, {}};
    const MentionBook book(QStringLiteral("me"), QStringLiteral("Me"), mentions);
    const QString text = longText();
    for (auto _ : state) {
        const QList<TextChunk> chunks = outgoingChunks(text, true, book);
        benchmark::DoNotOptimize(chunks);
    }
}
BENCHMARK(BM_ResolveLongText)->Unit(benchmark::kMillisecond);

// A pending row joins an open chat of 5,000 messages: the timeline takes the new list and paints
// the frame. worst_ms is the slowest step.
static void BM_PendingRowRepaint(benchmark::State& state) {
    Timeline t;
    t.resize(kWindow);
    QList<TextMessage> messages = test::mixedChat(5000, true);
    TimelineInputs in = test::inputsOf(messages, true);
    t.setInputs(in);
    QImage frame(kWindow, QImage::Format_ARGB32_Premultiplied);
    t.render(&frame);
    const QString me = in.chat.myId;
    qint64 at = messages.constLast().sendTime();
    double worst = 0;
    int n = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        ++at;
        in.chat.messages.append(TextMessage({.clientMsgID = QStringLiteral("m%1%2").arg(at * 1000).arg(0), .sendID = me,
                                             .text = QStringLiteral("on my way %1").arg(++n), .sendTime = at,
                                             .groupID = QStringLiteral("team"), .localStatus = QStringLiteral("pending")}));
        t.setInputs(in);
        frame.fill(Qt::black);
        t.render(&frame);
        worst = std::max(worst, clock.nsecsElapsed() / 1e6);
    }
    state.counters["worst_ms"] = worst;
}
BENCHMARK(BM_PendingRowRepaint)->Unit(benchmark::kMillisecond)->Iterations(200);

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
