/*
 * Tests build inputs with base() or group(), adjust fields, pass them to show() once and to set()
 * for later changes. Keys then go to the composer, and the view's callbacks land in the counters
 * and lists here, which tests compare. The inputs hold pointers to this object's draft and hooks
 * and lambdas capturing its address, so it must stay in place and outlive every use of them.
 */
#pragma once
// One conversation view in a window of its own, fed inputs whose callbacks count what the view
// reports; a fake clock for the view's timers; the grab of what it draws.

#include <QApplication>
#include <QTest>
#include <memory>

#include "chat/mention_draft.h"
#include "clock.h"
#include "conversation/composer_field.h"
#include "conversation/conversation.h"
#include "qz_test.h"
#include "kit/kx_style.h"
#include "base/l10n.h"

namespace qz::test {

// An empty name falls back to the label: member("u1", "Al") is named "Al", while "Bea" with
// "Beatrix" keeps both.
inline Mention member(const QString& id, const QString& label, const QString& name = {}, const QString& role = {}) {
    return Mention{id, label, name.isEmpty() ? label : name, {}, role};
}

struct ViewWorld {
    std::unique_ptr<FakeClock> clock = std::make_unique<FakeClock>();
    MentionDraft draft;
    ChatHooks hooks;
    QWidget window;
    Conversation* view = new Conversation(&window);

    int sends = 0;
    int typings = 0;
    int escapes = 0;
    int editLasts = 0;
    // Read when the callback runs, so a test can change the answer after the inputs were handed
    // over.
    bool editLastAnswer = false;
    bool escapeAnswer = false;
    int infos = 0;
    int backs = 0;
    int retries = 0;
    int emojiToggles = 0;
    int emojiCloses = 0;
    int pools = 0;
    QStringList drafts;
    QList<QList<PickedFile>> files;
    QList<QRect> menus;

    ViewWorld() {
        window.resize(1100, 760);
        // No layout ties the view to the window, so a test that resizes the window must set this
        // geometry again.
        view->setGeometry(window.rect());
    }
    ~ViewWorld() {
        // The view goes first, while the clock, draft and hooks it was given still exist. A test
        // that deletes the view itself must set the pointer to null, or this deletes it twice.
        delete view;
        clock.reset();
    }

    // Inputs of a direct chat with Bob whose callbacks count here.
    ConversationInputs base() {
        ConversationInputs in;
        in.title = QStringLiteral("Bob");
        in.subtitle = QStringLiteral("最近曾上线");
        in.threadKey = QStringLiteral("u:bob");
        in.myId = QStringLiteral("me");
        in.draft = &draft;
        in.hooks = &hooks;
        in.onSend = [this] { ++sends; };
        in.onTyping = [this] { ++typings; };
        in.onDraftChanged = [this](const QString& t) { drafts << t; };
        in.onEscape = [this] {
            ++escapes;
            return escapeAnswer;
        };
        in.onEditLast = [this] {
            ++editLasts;
            return editLastAnswer;
        };
        in.onOpenInfo = [this] { ++infos; };
        in.onRetryLink = [this] { ++retries; };
        in.onToggleEmoji = [this] { ++emojiToggles; };
        in.onCloseEmoji = [this] { ++emojiCloses; };
        in.onChatMenu = [this](const QRect& r) { menus << r; };
        in.onFiles = [this](const QList<PickedFile>& f) { files << f; };
        return in;
    }

    // A group of four members besides me; Carol spoke last, then Al.
    ConversationInputs group() {
        ConversationInputs in = base();
        in.title = QStringLiteral("Team");
        in.threadKey = QStringLiteral("g:team");
        in.isGroup = true;
        in.mentions = {member("u1", "Al"), member("u2", "Bea", "Beatrix"), member("u3", "Carol"), member("u4", "Dan")};
        in.messages = {TextMessage({.clientMsgID = "m1", .sendID = "u1", .text = "hi", .sendTime = 100}),
                       TextMessage({.clientMsgID = "m2", .sendID = "u3", .text = "yo", .sendTime = 200})};
        in.onLoadMentionPool = [this] { ++pools; };
        return in;
    }

    void show(ConversationInputs in) {
        view->setInputs(std::move(in));
        window.show();
        window.activateWindow();
        // A failed check returns from show() only; the calling test runs on.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Key events need a settled focus, but a hidden composer never gets it, so the wait is
        // skipped then.
        if (composer()->isVisible()) QVERIFY(waitUntil([&] { return composer()->hasFocus(); }, 2000));
    }
    void set(ConversationInputs in) { view->setInputs(std::move(in)); }

    ComposerField* composer() const { return view->composer(); }
    QString text() const { return draft.text(); }
    void type(const QString& s) { QTest::keyClicks(composer(), s); }
    void key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(composer(), k, m); }
    // A held key's repeat.
    void repeat(Qt::Key k) {
        // The last argument marks the press as an auto-repeat, which keyClick() does not do; no
        // release follows.
        QKeyEvent e(QEvent::KeyPress, k, Qt::NoModifier, QString(), true);
        QApplication::sendEvent(composer(), &e);
    }
    QStringList shownLabels() const {
        QStringList out;
        for (const Mention& m : view->visibleMentions()) out << m.label;
        return out;
    }
};

} // namespace qz::test
