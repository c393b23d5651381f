// The overlays: control messages kept beside the messages they change, replayed after every
// change so that they also reach messages loaded after them.

#include "chat_model.h"

#include <QPair>
#include <QVarLengthArray>
#include <algorithm>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "chat/read_marks.h"
#include "clock.h"
#include "server/social_api.h"
#include "server/message_text.h"

namespace qz {

namespace {
// Text without a brace skips the parser and gives a null Json, so each payload reader's
// is_object() test turns it away. This keeps plain messages cheap.
Json payloadObject(const QString& text) {
    if (!text.contains(u'{')) return Json();
    return parseReceivedJson(text.toStdString());
}

// An integer, or the value's text read as one; 0 otherwise.
qint64 intOrText(const Json& v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_number_unsigned()) return qint64(std::min<quint64>(v.get<quint64>(), quint64(INT64_MAX)));
    bool ok = false;
    const qint64 n = jsonText(v).trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

bool isKind(const TextMessage& m, const char* kind) { return m.serviceKind() == QLatin1String(kind); }
} // namespace

// ---- payload readers

std::optional<EditPayload> editPayload(const QString& text) {
    const Json j = payloadObject(text);
    if (!j.is_object()) return std::nullopt;
    EditPayload p{jsonText(j, "target"), jsonText(j, "text")};
    // Only an empty target makes the note unreadable. An empty text is accepted and blanks the
    // target.
    if (p.target.isEmpty()) return std::nullopt;
    return p;
}

std::optional<PinPayload> pinPayload(const QString& text) {
    const Json j = payloadObject(text);
    if (!j.is_object()) return std::nullopt;
    PinPayload p;
    p.id = jsonText(j, "id");
    if (p.id.isEmpty()) return std::nullopt;
    p.text = jsonText(j, "text");
    p.name = jsonText(j, "name");
    const auto r = j.find("remove");
    // Only a JSON true removes: a 1 or the string "true" leaves the note a pin.
    p.remove = r != j.end() && r->is_boolean() && r->get<bool>();
    const auto s = j.find("seq");
    p.seq = s == j.end() ? 0 : intOrText(*s);
    return p;
}

QStringList hideIds(const QString& text) {
    QStringList out;
    const Json j = payloadObject(text);
    if (!j.is_object()) return out;
    const auto it = j.find("ids");
    if (it == j.end() || !it->is_array()) return out;
    // Empty entries are skipped, so positions here need not match those of hideSeqs(). Where an ID
    // and its seq belong together, hidePairs() is the reader to use.
    for (const Json& v : *it) {
        const QString id = jsonText(v);
        if (!id.isEmpty()) out << id;
    }
    return out;
}

QList<qint64> hideSeqs(const QString& text) {
    QList<qint64> out;
    const Json j = payloadObject(text);
    if (!j.is_object()) return out;
    const auto it = j.find("seqs");
    if (it == j.end() || !it->is_array()) return out;
    for (const Json& v : *it) {
        const qint64 n = intOrText(v);
        if (n > 0) out << n;
    }
    return out;
}

QList<std::pair<QString, qint64>> hidePairs(const QString& text) {
    QList<std::pair<QString, qint64>> out;
    const Json j = payloadObject(text);
    if (!j.is_object()) return out;
    const auto ids = j.find("ids");
    const auto seqs = j.find("seqs");
    if (ids == j.end() || seqs == j.end() || !ids->is_array() || !seqs->is_array()) return out;
    // With ids ["a", "", "c"] and seqs [5, 6] only (a, 5) comes out: the second ID is empty, and
    // the loop ends before "c", which has no seq.
    for (size_t i = 0; i < ids->size() && i < seqs->size(); ++i) {
        const QString id = jsonText((*ids)[i]);
        const qint64 seq = intOrText((*seqs)[i]);
        if (!id.isEmpty() && seq > 0) out.append({id, seq});
    }
    return out;
}

// ---- replay

namespace {
constexpr int kPayloadCacheLimit = 4096;
}

// The reference points into the hash, and a later call that inserts may clear or rehash it, so use
// it before asking for another text. Unreadable texts are cached too, as nullopt, and are not
// parsed again.
const std::optional<EditPayload>& ChatModel::cachedEdit(const QString& text) const {
    auto it = edits_.find(text);
    if (it == edits_.end()) {
        // A full cache is emptied whole. That invalidates the iterator, which the insert below
        // sets anew.
        if (edits_.size() >= kPayloadCacheLimit) edits_.clear();
        it = edits_.insert(text, editPayload(text));
    }
    return *it;
}

const std::optional<PinPayload>& ChatModel::cachedPin(const QString& text) const {
    auto it = pins_.find(text);
    if (it == pins_.end()) {
        if (pins_.size() >= kPayloadCacheLimit) pins_.clear();
        it = pins_.insert(text, pinPayload(text));
    }
    return *it;
}

// The order matters. Hides run before pins and auto-delete, so a hidden pin or ttl note no longer
// counts, and the marks come last because they record the list as the removals left it. Wipes are
// not applied here but in applyDirectWipe().
void ChatModel::replayThread(Thread& chat) const {
    // Edits: (target, the edit's sender) -> new text, the last edit winning; only the target's
    // own sender edits it. This runs for every staged message over its whole chat: a chat keeps
    // few edits, so they are compared in a short list rather than hashed for every message.
    struct Edit {
        QString target, sender, text;
    };
    QVarLengthArray<Edit, 16> edits;
    for (const TextMessage& m : chat.messages()) {
        if (!isKind(m, "edit")) continue;
        if (const auto& p = cachedEdit(m.text())) edits.append({p->target, m.sendID(), p->text});
    }
    // Comparing every message with every edit grows as their product: 500 messages and 40 edits
    // would need up to 20,000 comparisons, against 500 lookups here. Inserting in list order
    // overwrites earlier entries, so the last edit wins as in the short path.
    if (edits.size() > 16) {
        QHash<QPair<QString, QString>, QString> byTarget;
        for (const Edit& e : edits) byTarget.insert({e.target, e.sender}, e.text);
        for (TextMessage& m : chat.mutableMessages()) {
            const auto it = byTarget.constFind({m.clientMsgID(), m.sendID()});
            if (it != byTarget.constEnd() && *it != m.text()) m = m.copyWith({.text = *it});
        }
    } else if (!edits.isEmpty()) {
        for (TextMessage& m : chat.mutableMessages()) {
            // Walking backwards meets the newest edit first, and the break keeps older ones from
            // overwriting it. An edit by another sender is passed over without ending the search.
            for (qsizetype k = edits.size() - 1; k >= 0; --k) {
                const Edit& e = edits[k];
                if (e.target != m.clientMsgID() || e.sender != m.sendID()) continue;
                if (e.text != m.text()) m = m.copyWith({.text = e.text});
                break;
            }
        }
    }
    applyHides(chat);
    if (!chat.isGroup()) {
        applyDirectPins(chat);
        applyDirectTtl(chat);
    }
    markOverlays(chat);
}

// The pins are rebuilt from nothing out of the notes in list order, so running this again on the
// same messages gives the same pins.
void ChatModel::applyDirectPins(Thread& chat) const {
    chat.mutablePins().clear();
    for (const TextMessage& m : chat.messages()) {
        if (!isKind(m, "pin")) continue;
        const auto& p = cachedPin(m.text());
        if (!p) continue;
        // Taking out the old pin first lets a repeated pin refresh its text and name even at the
        // limit: 20 pins drop to 19, then the new one fits. A pin of a further message at 20 is
        // ignored and pushes none out.
        chat.mutablePins().removeIf([&](const GroupPin& pin) { return pin.id == p->id; });
        if (!p->remove && chat.pins().size() < kMaxDirectPins) chat.mutablePins() << GroupPin{p->id, p->text, p->name, p->seq};
    }
    if (!chat.pins().isEmpty()) chat.setPins(pinsInChatOrder(chat.pins(), chat.messages()));
}

void ChatModel::markOverlays(const Thread& chat) const {
    OverlayMarks marks;
    marks.size = chat.messages().size();
    marks.lastId = chat.messages().isEmpty() ? QString() : chat.messages().constLast().clientMsgID();
    marks.wipeAt = chat.wipeAt();
    // Every note counts here, whoever may hide: a sender's right can change without a message.
    for (const TextMessage& m : chat.messages()) {
        // A hide note may lack a service kind, so a message is skipped only if it also has no
        // brace, where the payload readers would find nothing.
        if (m.serviceKind().isEmpty() && !m.text().contains(u'{')) continue;
        if (isKind(m, "edit")) {
            if (const auto& p = cachedEdit(m.text())) marks.named.insert(p->target);
        } else if (isKind(m, "pin")) {
            if (const auto& p = cachedPin(m.text())) marks.named.insert(p->id);
        } else if (isHideNote(m)) {
            for (const QString& id : hideIds(m.text())) marks.named.insert(id);
        }
    }
    marks_.insert(chat.key(), std::move(marks));
}

void ChatModel::replayStaged(Thread& chat, const TextMessage& staged) const {
    const auto it = marks_.find(chat.key());
    const qsizetype n = chat.messages().size();
    // Say the last replay ended with 50 messages. The short path needs 51 now, the staged one last
    // and the old last one still at index 49. A message merged into a kept one or inserted further
    // up fails this and takes the full replay. The count is tested first, which also keeps the
    // index accesses in range.
    const bool alone = it != marks_.end() && n == it->size + 1 && chat.wipeAt() == it->wipeAt &&
                       chat.messages().constLast().clientMsgID() == staged.clientMsgID() &&
                       (it->size == 0 || chat.messages()[it->size - 1].clientMsgID() == it->lastId) &&
                       staged.serviceKind().isEmpty() && !isHideNote(staged) && !isGreeting(staged) && !isFriendHello(staged) &&
                       !it->named.contains(staged.clientMsgID());
    if (!alone) {
        // This must precede the replay, which ends by recording the chat's last message.
        pinGreetings(chat);
        replayThread(chat);
        return;
    }
    // Greetings stay where they were put: the message is neither one nor a friend notice.
    it->size = n;
    // Moving the mark along lets the next appended message take the short path too. The named set
    // stays as it is, since a plain message names nothing.
    it->lastId = staged.clientMsgID();
}

void ChatModel::applyHides(Thread& chat) const {
    // All IDs are gathered before anything is removed, so a note reaches messages on either side
    // of it in the list.
    QSet<QString> ids;
    for (const TextMessage& m : chat.messages())
        if (isHideNote(m) && (m.sendID() == me_ || host_->mayHide(chat, m.sendID())))
            for (const QString& id : hideIds(m.text())) ids.insert(id);
    if (ids.isEmpty()) return;
    // A note never removes a note: the notes must stay to hide what is pulled again.
    chat.mutableMessages().removeIf([&](const TextMessage& m) { return ids.contains(m.clientMsgID()) && !isHideNote(m); });
}

void ChatModel::applyDirectTtl(Thread& chat) {
    if (chat.isGroup()) return;
    // On equal send times the one later in the list wins. If the latest note is unreadable the
    // setting stays as it was; older notes are not tried.
    const TextMessage* latest = nullptr;
    for (const TextMessage& m : chat.messages())
        if (isKind(m, "ttl") && (!latest || m.sendTime() >= latest->sendTime())) latest = &m;
    if (!latest) return;
    if (const auto days = ttlDays(latest->text())) chat.setAutoDeleteDays(*days);
}

void ChatModel::applyDirectWipe(Thread& chat) const {
    // A wipe is dated by the sender's clock; one from the future would hide the chat's next
    // messages for good, so it counts no later than now.
    const qint64 now = Clock::now();
    // Starting from the stored mark means it never moves back. With a mark of 1000, now at 2000
    // and wipes sent at 1500 and 9000, the result is 2000.
    qint64 w = chat.wipeAt();
    for (const TextMessage& m : chat.messages())
        if (isKind(m, "wipe")) w = std::max(w, std::min(m.sendTime(), now));
    chat.setWipeAt(w);
    QSet<QString> wiped;
    chat.mutableMessages().removeIf([w, &wiped](const TextMessage& m) {
        // Wipe notes can go because the mark now holds their effect. With w at 2000 a message of
        // 1999 goes, while one of exactly 2000 stays, as does one with no send time (below 1).
        const bool gone = isKind(m, "wipe") || (w >= 1 && m.sendTime() >= 1 && m.sendTime() < w);
        if (gone) wiped.insert(m.clientMsgID());
        return gone;
    });
    // The pins go with what the wipe took: the pin notes before it, and pins of wiped messages.
    if (!wiped.isEmpty() && !chat.isGroup()) {
        // Rebuilding comes first: done after the removal, it would bring back pins of wiped
        // messages whose notes are newer than the wipe.
        applyDirectPins(chat);
        chat.mutablePins().removeIf([&](const GroupPin& p) { return wiped.contains(p.id); });
    }
    // A dismissed chat is hidden even if messages remain or it is on screen.
    if (chat.dismissedAt() >= 1) {
        chat.setHidden(true);
        return;
    }
    if (chat.messages().isEmpty() && !host_->viewing(chat) && !isSavedThread(chat) && !isAnnounceID(chat.id())) chat.setHidden(true);
}

qint64 ChatModel::afterWipe(const Thread* chat, qint64 offsetMs) const {
    // If the clock lags behind the mark, the mark decides: wipeAt 5000, clock 4000 and offset 0
    // give 5001. A null chat counts as a mark of 0.
    return std::max((chat ? chat->wipeAt() : 0) + 1, Clock::now() + offsetMs);
}

bool ChatModel::drop(const QString& id) {
    if (id.isEmpty()) return false;
    bool changed = false;
    threads_.forEach([&](Thread& chat) {
        if (dropIn(chat, id)) changed = true;
    });
    return changed;
}

bool ChatModel::dropIn(Thread& chat, const QString& id) {
    // An empty ID would match every message that has no client ID and remove them together.
    if (id.isEmpty()) return false;
    bool changed = chat.mutableMessages().removeIf([&](const TextMessage& m) { return m.clientMsgID() == id; }) > 0;
    // The @me list is cleaned even when no message was found, and that alone counts as a change.
    if (ReadMarks::dropMention(chat, id)) changed = true;
    return changed;
}

} // namespace qz
