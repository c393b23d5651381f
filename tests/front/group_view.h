#pragma once
// A fake home view that answers the pages group actions, invitations and links open: each page's
// arguments are recorded and its answer is scripted; the join sheet presses its button.

#include <optional>

#include "front/home_session.h"
#include "session_fixture.h"

namespace qz::test {

class GroupView : public FakeView {
public:
    // person page
    QList<PeerPageArgs> peers;
    std::optional<QString> peerAnswer;
    // join sheet: pressed once when pressJoin; a refusal is kept as a toast and the sheet stays
    // (answers false)
    QList<JoinSheetArgs> sheets;
    bool pressJoin = true;
    // auto-delete page: pick runs with pickDays when set
    QList<AutoDeleteArgs> autoDeletes;
    std::optional<int> pickDays;
    bool pressClear = false;
    // target picker, report dialog, scan page, narrow pages
    QList<ForwardAsk> asks;
    std::optional<Thread> pick;
    QStringList reportTitles;
    std::optional<QString> report;
    std::optional<QString> scanned;
    QStringList addFriendPages;
    bool twiceAnswer = true;
    int twiceAsked = 0;

    QCoro::Task<std::optional<QString>> peerPage(PeerPageArgs args) override {
        peers << args;
        co_return peerAnswer;
    }
    QCoro::Task<bool> joinSheet(JoinSheetArgs args) override {
        sheets << args;
        if (!pressJoin) co_return false;
        bool ok = true;
        QString refusal;
        try {
            co_await args.join();
        } catch (const ChatApiException& e) {
            ok = false;
            refusal = e.message();
        }
        if (!ok) toasts << refusal;
        co_return ok;
    }
    QCoro::Task<void> autoDeletePage(AutoDeleteArgs args) override {
        autoDeletes << args;
        if (pickDays && args.editable && args.onPick) co_await args.onPick(*pickDays);
        if (pressClear && args.onClear) co_await args.onClear();
    }
    QCoro::Task<std::optional<Thread>> pickForwardTarget(ForwardAsk ask) override {
        asks << ask;
        co_return pick;
    }
    QCoro::Task<std::optional<QString>> reportDialog(QString title) override {
        reportTitles << title;
        co_return report;
    }
    QCoro::Task<std::optional<QString>> scanPage(ScanArgs) override { co_return scanned; }
    QCoro::Task<bool> addFriendPage(QString initialID) override {
        addFriendPages << initialID;
        co_return false;
    }
    QCoro::Task<bool> confirmTwice(QString, QString, QString) override {
        ++twiceAsked;
        co_return twiceAnswer;
    }
};

} // namespace qz::test
