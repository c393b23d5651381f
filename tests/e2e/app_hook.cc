// A test build of the app library: the real app, plus a local socket that the two-app test asks
// where things are on screen, what a call shows and for pictures of the window. It answers only
// questions: every press and key comes from the test as real input through the X server.
//
// Lines in, one JSON object out per line:
//   rect chat KEY | rect part OBJECTNAME | rect menu LABEL | rect choice LABEL |
//   rect button ACTION | rect tile | rect fold | rect box | rect window
//                                                     -> {"x","y","w","h"} on the screen, or {}
//   state    -> {"phase","tile","hud","mic","swapped","hints","fold","records","chat","online"}
//   grab PATH                                         -> {"saved":true|false} (the window's picture)

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "calls/call_page.h"
#include "chat/call_session.h"
#include "chat/call_signal.h"
#include "conversation/timeline.h"
#include "home/list_pane.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"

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
    int records = 0;
    QString chat;
    for (Timeline* t : shownOf<Timeline>()) {
        chat = t->inputs().chat.threadKey;
        // Counted as the chat shows them: one record per call, its signals folded in.
        const QList<TextMessage>& kept = t->model().messages();
        for (const TextMessage& m : kept)
            if (m.serviceKind() == u"call" && !isHiddenCall(m) && !isRedundantCall(m, kept)) ++records;
    }
    s["records"] = records;
    bool online = false;
    for (LinkBadge* b : shownOf<LinkBadge>()) online = online || (!b->busy() && !b->failed());
    s["online"] = online;
    s["chat"] = chat;
    return s;
}

QJsonObject answer(const QString& line) {
    const QString cmd = line.section(u' ', 0, 0);
    if (cmd == u"rect") return rectOf(line.section(u' ', 1, 1), line.section(u' ', 2));
    if (cmd == u"state") return stateNow();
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
