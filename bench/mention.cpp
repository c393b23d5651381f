// A keystroke after "@" in a large group: the completion list ranks every member (the book's
// folded names are made once), the draft marks its mentions, and the view repaints. The group has
// 2,000 members and the chat keeps 5,000 messages; the goal is at most 4 ms a keystroke.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QKeyEvent>

#include "chat/mention_book.h"
#include "chat/mention_draft.h"
#include "conversation/composer_field.h"
#include "conversation/conversation.h"
#include "kit/kx_style_text.h"
#include "bench_main.h"

using namespace qz;

namespace {

constexpr int kMembers = 2000;
constexpr int kMessages = 5000;

QList<Mention> members() {
    static const QStringList given{QStringLiteral("Alice"), QStringLiteral("Bob"), QStringLiteral("Chen"), QStringLiteral("小王"),
                                   QStringLiteral("Dana-Lee"), QStringLiteral("Émile"), QStringLiteral("李四"), QStringLiteral("Marta")};
    QList<Mention> out;
    for (int i = 0; i < kMembers; ++i) {
        const QString name = given[i % given.size()] + QString::number(i);
        out << Mention{QStringLiteral("user%1").arg(i), i % 3 == 0 ? QStringLiteral("备注") + name : name, name, {}, {}};
    }
    return out;
}

QList<TextMessage> messages() {
    QList<TextMessage> out;
    for (int i = 0; i < kMessages; ++i)
        out << TextMessage({.clientMsgID = QStringLiteral("m%1").arg(i), .sendID = QStringLiteral("user%1").arg(i * 7 % kMembers),
                            .text = QStringLiteral("message %1").arg(i), .sendTime = 1700000000000LL + i * 1000});
    return out;
}

// The core alone: ranking for the query and marking the draft's mentions.
void BM_MentionKeystrokeCore(benchmark::State& state) {
    const MentionBook book(QStringLiteral("me"), QStringLiteral("Me"), members());
    const auto spoke = lastSpokeTimes(messages());
    book.folded();
    const QStringList queries{QStringLiteral("a"), QStringLiteral("al"), QStringLiteral("ali"), QStringLiteral("m"),
                              QStringLiteral("小"), QStringLiteral("e1")};
    int i = 0;
    for (auto _ : state) {
        const QString& q = queries[i++ % queries.size()];
        const QString draft = QStringLiteral("hello @Alice0 and @") + q;
        auto matches = mentionMatches(book, q, spoke);
        QStringList keys;
        for (const MentionEntry& e : book.near(draft)) keys << e.key;
        auto ranges = mentionRanges(draft, keys);
        benchmark::DoNotOptimize(matches);
        benchmark::DoNotOptimize(ranges);
    }
}
BENCHMARK(BM_MentionKeystrokeCore)->Unit(benchmark::kMillisecond);

// A real key into the open conversation's composer, through to the repainted list.
void BM_MentionKeystrokeView(benchmark::State& state) {
    MentionDraft draft;
    draft.setBook(std::make_shared<const MentionBook>(QStringLiteral("me"), QStringLiteral("Me"), members()));
    QWidget window;
    window.resize(1100, 760);
    auto* view = new Conversation(&window);
    view->setGeometry(window.rect());
    ConversationInputs in;
    in.title = QStringLiteral("Big group");
    in.threadKey = QStringLiteral("g:big");
    in.isGroup = true;
    in.draft = &draft;
    in.mentions = draft.book()->mentions();
    in.messages = messages();
    view->setInputs(in);
    window.show();
    window.activateWindow();
    QApplication::processEvents();
    ComposerField* field = view->composer();
    field->setFocus();
    QApplication::processEvents();
    draft.setText(QStringLiteral("hello @Alice0 and @"));
    field->moveCursor(QTextCursor::End);
    QApplication::processEvents();
    const QString letters = QStringLiteral("alm");
    int i = 0;
    qsizetype shown = 0;
    for (auto _ : state) {
        const QString letter = letters.mid(i++ % letters.size(), 1);
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, letter);
        QApplication::sendEvent(field, &press);
        QApplication::processEvents();
        shown += view->visibleMentions().size();
        QKeyEvent back(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(field, &back);
        QApplication::processEvents();
    }
    benchmark::DoNotOptimize(shown);
    // Two keystrokes an iteration (the letter and its removal): seconds per key.
    state.counters["per_key"] =
        benchmark::Counter(2.0 * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MentionKeystrokeView)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) { return runBenchmarks<QApplication>(argc, argv); }
