// A test build of the app library: the real app, plus a local socket that the two-app test asks
// where things are on screen, what a call shows and for pictures of the window. It answers only
// questions: every press and key comes from the test as real input through the X server.
//
// Lines in, one JSON object out per line:
//   rect chat KEY | rect part OBJECTNAME | rect menu LABEL | rect choice LABEL |
//   rect button ACTION | rect tile | rect fold | rect box | rect window |
//   rect draft send | rect voice | rect tab voice |
//   rect chats tab | rect friends tab | rect moments entry | rect moments camera |
//   rect moments tile POST,TILE | rect text LABEL |
//   rect message ID | rect pick TITLE                   -> {"x","y","w","h"} on the screen, or {}
//   state    -> {"phase","status","tile","hud","mic","swapped","hints","fold","records","lastRecord","lastAction","chat","online",
//                "voices","voiceSeconds","voicePlaying","voiceProgress","voiceEnded","shelf","shelfItems",
//                "shelfSeconds","signIn","signInEmail","signInNotice"}
//   grab PATH                                         -> {"saved":true|false} (the window's picture)
//   messages -> {"messages":[{"id","from","text","status","seq","checks","quote","stamp"}]} (the shown
//               chat's, oldest first; checks: the ticks its bubble shows, 0 none, 1 sent, 2 read; quote and
//               stamp: the quote's name line and text as the row shows them)
//   flush    -> {"flushed":true|false} (once the stored data is written out)
//   counts   -> {"chats": the Chats tab's count, "accounts": {e-mail: count} of the other saved
//                accounts, as the switcher shows them}
//   row KEY  -> {"listed","title","preview","header","unread","checks"} of that chat as the list and its header
//               show it, or {} when the account has no such chat

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>

#include "accountviews/auth_page.h"
#include "calls/call_page.h"
#include "chat/call_session.h"
#include "chat/call_signal.h"
#include "chat/shadow_inbox.h"
#include "conversation/timeline.h"
#include "conversation/timeline_bars.h"
#include "conversation/timeline_rows.h"
#include "media/shared_media.h"
#include "front/chat_list_rows.h"
#include "front/conversation_bindings.h"
#include "front/home_session.h"
#include "home/forward_picker.h"
#include "home/home_page.h"
#include "home/list_pane.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"
#include "moments/moments_page.h"
#include "server/prefs_store.h"

namespace qz {
namespace {

QWidget* hookWindow() {
    QWidget* best = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && (!best || w->width() * w->height() > best->width() * best->height())) best = w;
    return best;
}

template <typename T>
QList<T*> shownOf() {
    QList<T*> out;
    if (QWidget* top = hookWindow())
        for (T* w : top->findChildren<T*>())
            if (w->isVisible()) out << w;
    return out;
}

// In the X server's own pixels, as the input the test sends and the window's picture count them:
// the app's desktop scale makes them differ from the widgets' units.
QJsonObject onScreen(QWidget* w, QRectF r) {
    if (!w || r.isEmpty()) return {};
    const qreal ratio = w->devicePixelRatioF();
    const QPointF at = QPointF(w->mapToGlobal(QPointF(0, 0)) + r.topLeft()) * ratio;
    return QJsonObject{{"x", qRound(at.x())}, {"y", qRound(at.y())}, {"w", qRound(r.width() * ratio)},
                       {"h", qRound(r.height() * ratio)}};
}

std::optional<CallAction> actionNamed(const QString& name) {
    static const QHash<QString, CallAction> names{
        {"reject", CallAction::reject}, {"accept", CallAction::accept}, {"hangup", CallAction::hangup},
        {"mic", CallAction::mic},       {"speaker", CallAction::speaker}, {"cam", CallAction::cam},
        {"flip", CallAction::flip}};
    const auto it = names.constFind(name);
    return it == names.constEnd() ? std::nullopt : std::optional<CallAction>(*it);
}

QJsonObject rectOf(const QString& what, const QString& arg) {
    if (what == u"window") {
        QWidget* top = hookWindow();
        return top ? onScreen(top, top->rect()) : QJsonObject{};
    }
    if (what == u"chat") {
        for (ChatListView* v : shownOf<ChatListView>()) {
            const QRect r = v->rowRect(arg);
            if (!r.isEmpty()) return onScreen(v->viewport(), r);
        }
        return {};
    }
    if (what == u"part") {
        for (QWidget* w : shownOf<QWidget>())
            if (w->objectName() == arg) return onScreen(w, w->rect());
        return {};
    }
    if (what == u"traymenu") {
        // The host's tray menu, a top-level popup of this process.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* menu = qobject_cast<QMenu*>(w); menu && menu->isVisible())
                for (QAction* a : menu->actions())
                    if (a->text() == arg) return onScreen(menu, menu->actionGeometry(a));
        return {};
    }
    if (what == u"menu") {
        for (KxMenuRow* r : shownOf<KxMenuRow>())
            if (r->action().label == arg) return onScreen(r, r->rect());
        return {};
    }
    if (what == u"choice") {
        for (KxChoiceRow* r : shownOf<KxChoiceRow>())
            if (r->text() == arg) return onScreen(r, r->rect());
        return {};
    }
    if (what == u"draft") {
        // The recorded clip's bar: its send disc at the right end.
        for (VoiceDraftBar* b : shownOf<VoiceDraftBar>())
            if (arg == u"send") return onScreen(b, QRectF(b->width() - 46, 0, 46, 46));
        return {};
    }
    if (what == u"voice") {
        // The newest voice message's play button in the shown chat.
        for (Timeline* t : shownOf<Timeline>()) {
            const QList<TextMessage>& kept = t->model().messages();
            for (qsizetype i = kept.size() - 1; i >= 0; --i) {
                if (kept[i].mediaKind() != u"voice") continue;
                const auto at = t->findPart(kept[i].clientMsgID(), int(RowHit::Kind::Voice));
                // The first point of the button found is at its top edge: a little inside it.
                return at ? onScreen(t, QRectF(*at + QPointF(6, 6), QSizeF(4, 4))) : QJsonObject{};
            }
        }
        return {};
    }
    if (what == u"message") {
        // A little inside the message's bubble in the shown chat.
        for (Timeline* t : shownOf<Timeline>())
            if (const auto at = t->findPart(arg, int(RowHit::Kind::Content))) return onScreen(t, QRectF(*at + QPointF(8, 8), QSizeF(4, 4)));
        return {};
    }
    if (what == u"pick") {
        // A target's row in the forward picker.
        for (ForwardPicker* f : shownOf<ForwardPicker>()) {
            const QStringList texts = f->rowTexts();
            for (int i = 0; i < int(texts.size()); ++i)
                if (texts[i] == arg && f->rows()[i].target >= 0) return onScreen(f->list(), f->rowRect(i));
        }
        return {};
    }
    if (what == u"tab") {
        for (SharedMediaTabs* tabs : shownOf<SharedMediaTabs>())
            if (arg == u"voice") return onScreen(tabs, tabs->tabRect(Shelf::voice));
        return {};
    }
    if (what == u"chats" || what == u"friends") {
        for (TabBar* t : shownOf<TabBar>()) return onScreen(t, t->tabRect(what == u"chats" ? 0 : 1));
        return {};
    }
    if (what == u"moments") {
        if (arg == u"entry") {
            for (FriendListView* v : shownOf<FriendListView>()) return onScreen(v->viewport(), v->entryRect(FriendListView::moments));
            return {};
        }
        for (MomentsPage* page : shownOf<MomentsPage>()) {
            if (arg == u"camera") return onScreen(page->bar(), page->bar()->actionRect(MomentsBar::camera));
            // "tile P,T": the T-th picture of the P-th post, once that card is laid out in view.
            const QStringList at = arg.section(u' ', 1).split(u',');
            if (arg.startsWith(u"tile") && at.size() == 2) {
                MomentListView* v = page->view();
                const int post = at[0].toInt(), tile = at[1].toInt();
                const MomentCardLayout* card = v->card(post);
                const QRect row = v->rowRect(MomentListView::RowKind::post, post);
                if (!card || row.isEmpty()) return {};
                const QRectF r = card->tileRect(tile).translated(row.topLeft());
                return r.intersects(QRectF(v->viewport()->rect())) ? onScreen(v->viewport(), r) : QJsonObject{};
            }
        }
        return {};
    }
    if (what == u"text") {
        for (QAbstractButton* b : shownOf<QAbstractButton>())
            if (b->text() == arg) return onScreen(b, b->rect());
        return {};
    }
    const QList<CallOverlay*> overlays = shownOf<CallOverlay>();
    CallOverlay* o = overlays.isEmpty() ? nullptr : overlays.first();
    if (!o) return {};
    if (what == u"fold") return onScreen(o, o->foldButtonRect());
    if (what == u"box") {
        const QList<CallStage*> stages = shownOf<CallStage>();
        return stages.isEmpty() ? QJsonObject{} : onScreen(stages.first(), stages.first()->box());
    }
    if (what == u"tile") return o->tileShown() ? onScreen(o, o->tileRect()) : QJsonObject{};
    if (what == u"button") {
        const auto action = actionNamed(arg);
        return action ? onScreen(o, o->buttonRect(*action)) : QJsonObject{};
    }
    return {};
}

// The voice player as the shown chat sees it, followed between questions: a clip has ended
// when it stopped back at the start after it had played most of the way.
struct VoiceWatch {
    qreal furthest = 0;
    int ended = 0;
    VoiceState last;
};
VoiceWatch& voiceWatch() {
    static VoiceWatch w;
    return w;
}
void watchVoice() {
    const QList<Timeline*> shown = shownOf<Timeline>();
    if (shown.isEmpty()) return;
    VoiceWatch& w = voiceWatch();
    const VoiceState now = shown.first()->inputs().voice;
    if (now.playing) w.furthest = std::max(w.furthest, now.progress);
    if (!now.playing && now.progress == 0 && w.furthest >= 0.8) {
        ++w.ended;
        w.furthest = 0;
    }
    w.last = now;
}

QJsonObject stateNow() {
    QJsonObject s;
    const QList<CallOverlay*> overlays = shownOf<CallOverlay>();
    static const char* const phases[] = {"idle", "outgoing", "incoming", "connecting", "live", "away"};
    s["phase"] = overlays.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(phases[int(overlays.first()->look().phase)]);
    s["tile"] = !overlays.isEmpty() && overlays.first()->tileShown();
    s["hud"] = !overlays.isEmpty() && overlays.first()->hudVisible();
    s["mic"] = !overlays.isEmpty() && overlays.first()->look().micOn;
    s["swapped"] = !overlays.isEmpty() && overlays.first()->swapped();
    QStringList hints;
    if (!overlays.isEmpty())
        for (const MicHint& h : micHints(overlays.first()->look())) hints << h.text;
    s["hints"] = hints.join(u'|');
    const QList<CallStage*> stages = shownOf<CallStage>();
    s["fold"] = stages.isEmpty() ? 0.0 : stages.first()->fold();
    s["status"] = overlays.isEmpty() ? QString() : callStatus(overlays.first()->look());
    int records = 0;
    QString chat;
    QString lastRecord;
    QString lastAction;
    for (Timeline* t : shownOf<Timeline>()) {
        chat = t->inputs().chat.threadKey;
        // Counted as the chat shows them: one record per call, its signals folded in.
        const QList<TextMessage>& kept = t->model().messages();
        for (const TextMessage& m : kept)
            if (m.serviceKind() == u"call" && !isHiddenCall(m) && !isRedundantCall(m, kept)) {
                ++records;
                if (const auto signal = CallSignal::tryParse(m)) {
                    lastRecord = signal->line();
                    lastAction = signal->action + u':' + QString::number(signal->seconds);
                }
            }
    }
    s["records"] = records;
    s["lastRecord"] = lastRecord;
    s["lastAction"] = lastAction;
    int voices = 0;
    qint64 voiceSeconds = 0;
    for (Timeline* t : shownOf<Timeline>())
        for (const TextMessage& m : t->model().messages())
            if (m.mediaKind() == u"voice") {
                ++voices;
                voiceSeconds = m.mediaSeconds();
            }
    s["voices"] = voices;
    s["voiceSeconds"] = voiceSeconds;
    watchVoice();
    s["voicePlaying"] = voiceWatch().last.playing;
    s["voiceProgress"] = voiceWatch().last.progress;
    s["voiceEnded"] = voiceWatch().ended;
    const QList<SharedMediaTabs*> tabs = shownOf<SharedMediaTabs>();
    s["shelf"] = tabs.isEmpty() ? QString() : SharedMediaTabs::label(tabs.first()->shelf());
    s["shelfItems"] = tabs.isEmpty() ? 0 : int(tabs.first()->picks().size());
    s["shelfSeconds"] = tabs.isEmpty() || tabs.first()->picks().isEmpty() ? 0 : tabs.first()->picks().first().mediaSeconds();
    bool online = false;
    for (LinkBadge* b : shownOf<LinkBadge>()) online = online || (!b->busy() && !b->failed());
    s["online"] = online;
    s["chat"] = chat;
    QString composer;
    for (QPlainTextEdit* field : shownOf<QPlainTextEdit>())
        if (field->objectName() == u"Composer") composer = field->toPlainText();
    s["composer"] = composer;
    const QList<AuthPage*> signIn = shownOf<AuthPage>();
    s["signIn"] = !signIn.isEmpty();
    s["signInEmail"] = signIn.isEmpty() ? QString() : signIn.first()->emailField()->text();
    s["signInNotice"] = signIn.isEmpty() ? QString() : signIn.first()->noticeText();
    return s;
}

QJsonObject answer(const QString& line) {
    const QString cmd = line.section(u' ', 0, 0);
    if (cmd == u"rect") return rectOf(line.section(u' ', 1, 1), line.section(u' ', 2));
    if (cmd == u"state") return stateNow();
    if (cmd == u"messages") {
        QJsonArray list;
        for (Timeline* t : shownOf<Timeline>())
            for (const TextMessage& m : t->model().messages()) {
                const int row = t->model().rowOf(m.clientMsgID());
                const bool shown = row >= 0 && row < int(t->model().rows().size());
                list.append(QJsonObject{{"id", m.clientMsgID()}, {"from", m.sendID()}, {"text", m.text()},
                                        {"status", m.localStatus()}, {"seq", m.seq()},
                                        {"checks", shown ? t->model().rows()[row].checks : 0},
                                        {"quote", shown ? t->model().rows()[row].shownQuote : QString()},
                                        {"stamp", shown ? t->model().rows()[row].quoteStamp : QString()}});
            }
        return QJsonObject{{"messages", list}};
    }
    if (cmd == u"counts") {
        QJsonObject accounts;
        const QHash<QString, qint64> others = ShadowInbox::unread();
        for (auto it = others.cbegin(); it != others.cend(); ++it) accounts[it.key()] = it.value();
        const QList<TabBar*> bars = shownOf<TabBar>();
        return QJsonObject{{"chats", bars.isEmpty() ? -1 : bars.first()->counts().chats}, {"accounts", accounts}};
    }
    if (cmd == u"row") {
        const QString key = line.section(u' ', 1, 1);
        for (HomePage* page : shownOf<HomePage>()) {
            HomeSession* s = page->homeSession();
            const Thread* chat = s ? s->model().thread(key) : nullptr;
            if (!chat) continue;
            const ChatRow& row = s->listRows().chatRow(*chat);
            return QJsonObject{{"listed", s->listRows().sortedKeys().contains(key)}, {"title", row.title}, {"preview", row.preview},
                               {"header", s->bindings().headerTitle(*chat)}, {"unread", qint64(row.unread)},
                               {"checks", row.checks}};
        }
        return {};
    }
    if (cmd == u"flush") return QJsonObject{{"flushed", PrefsStore::instance().flush(5000)}};
    if (cmd == u"grab") {
        QWidget* top = hookWindow();
        return QJsonObject{{"saved", top && top->grab().save(line.section(u' ', 1))}};
    }
    return QJsonObject{{"error", QStringLiteral("unknown: ") + line}};
}

void startHook() {
    const QString path = qEnvironmentVariable("MIVORA_E2E_HOOK");
    if (path.isEmpty()) return;
    auto* server = new QLocalServer(qApp);
    QLocalServer::removeServer(path);
    if (!server->listen(path)) {
        qWarning("e2e hook: cannot listen on %s", qPrintable(path));
        return;
    }
    // The voice player is followed more often than the test asks (it polls its host every 120 ms).
    auto* voiceTimer = new QTimer(server);
    QObject::connect(voiceTimer, &QTimer::timeout, server, [] { watchVoice(); });
    voiceTimer->start(40);
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket* s = server->nextPendingConnection()) {
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                while (s->canReadLine()) {
                    const QString line = QString::fromUtf8(s->readLine()).trimmed();
                    s->write(QJsonDocument(answer(line)).toJson(QJsonDocument::Compact) + '\n');
                }
            });
        }
    });
}

// The library is loaded once the application exists; the hook starts on its first turn.
const bool e2eHookScheduled = [] {
    if (QCoreApplication::instance()) QTimer::singleShot(0, qApp, startHook);
    return true;
}();

} // namespace
} // namespace qz
