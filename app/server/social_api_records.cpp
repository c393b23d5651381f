/*
 * Holds the behaviour of the records that the readers fill: which name or ID to show, which role
 * or mute label applies, and in what order pins stand. Most of it is computed from the fields at
 * each call, so nothing has to be refreshed when a field changes. The title methods trim their
 * input and fall back step by step to an ID or a general word. The sequence-map helpers are shared
 * with the profile reader.
 */
#include "server/social_api_records.h"

#include <QUrl>
#include <algorithm>
#include <numeric>

#include "clock.h"
#include "base/l10n.h"

namespace qz {

// Searches the entries from the front; 0 stands for a key that is not there.
qint64 seqIn(const SeqMap& map, const QString& key) {
    for (const auto& [k, v] : map)
        if (k == key) return v;
    return 0;
}

// Replaces the value in place or appends a new entry, so a key stays unique and the order stable.
// The new number is stored even if it is lower than the old one.
void setSeqIn(SeqMap& map, const QString& key, qint64 seq) {
    for (auto& entry : map)
        if (entry.first == key) {
            entry.second = seq;
            return;
        }
    map.append({key, seq});
}

// A blank custom ID counts as none, and the fallback is returned untrimmed.
QString qzPublicIdOf(const QString& customID, const QString& fallback) {
    const QString c = customID.trimmed();
    return c.isEmpty() ? fallback : c;
}

QString shownNickname(const QString& nickname) {
    const QString n = nickname.trimmed();
    // The comparison uses the untranslated text, because that is the form in which the nickname
    // arrives; only the result is translated.
    static const QString placeholder = QStringLiteral("该账号已注销");
    return n == placeholder ? L(placeholder) : n;
}

// The user's alias comes before the reported name, and a general word stands in when both are
// blank.
QString LoginDevice::title() const {
    if (const QString a = alias.trimmed(); !a.isEmpty()) return a;
    if (const QString n = name.trimmed(); !n.isEmpty()) return n;
    return L(QStringLiteral("设备"));
}

QString Person::publicID() const { return qzPublicIdOf(customID, userID); }

// Shows remark and nickname together when both exist and differ: remark "Al" and nickname "Bo"
// give "Al(Bo)". If they are equal the text appears once, and with neither the public ID is used.
QString Person::title() const {
    const QString n = shownNickname(nickname);
    const QString r = remark.trimmed();
    if (!n.isEmpty() && !r.isEmpty() && n != r) return r + QLatin1Char('(') + n + QLatin1Char(')');
    if (!r.isEmpty()) return r;
    if (!n.isEmpty()) return n;
    return publicID();
}

// Returns a copy with the custom ID set; the person it is called on stays unchanged.
Person Person::withCustom(const QString& custom) const {
    Person p = *this;
    p.customID = custom;
    return p;
}

QString GroupRoom::title() const {
    const QString n = name.trimmed();
    return n.isEmpty() ? groupID : n;
}

// Only changes that are set are applied, so false, 0 or an empty text can be set on purpose, while
// an unset one keeps the old value. A new field in Changes needs its own line here.
GroupRoom GroupRoom::copyWith(const Changes& c) const {
    GroupRoom g = *this;
    if (c.allowEdits) g.allowEdits = *c.allowEdits;
    if (c.allowReactions) g.allowReactions = *c.allowReactions;
    if (c.autoDeleteDays) g.autoDeleteDays = *c.autoDeleteDays;
    if (c.clearPolicy) g.clearPolicy = *c.clearPolicy;
    if (c.colorIndex) g.colorIndex = *c.colorIndex;
    if (c.faceURL) g.faceURL = *c.faceURL;
    if (c.introduction) g.introduction = *c.introduction;
    if (c.invitePolicy) g.invitePolicy = *c.invitePolicy;
    if (c.isPublic) g.isPublic = *c.isPublic;
    if (c.kickPolicy) g.kickPolicy = *c.kickPolicy;
    if (c.memberPrivacy) g.memberPrivacy = *c.memberPrivacy;
    if (c.mutePolicy) g.mutePolicy = *c.mutePolicy;
    if (c.name) g.name = *c.name;
    if (c.pins) g.pins = *c.pins;
    if (c.status) g.status = *c.status;
    return g;
}

QString GroupMember::publicID() const { return qzPublicIdOf(customID, userID); }

QString GroupMember::title() const {
    const QString n = nickname.trimmed();
    return n.isEmpty() ? publicID() : n;
}

bool GroupMember::isMuted() const {
    qint64 e = muteEndTime;
    if (e < 1) return false;
    // The end time may be in seconds or milliseconds. Below 10^12 it is taken as seconds:
    // 1700000000 becomes 1700000000000 before it is compared with the clock, which counts in
    // milliseconds.
    if (e < 1000000000000LL) e *= 1000;
    return Clock::now() < e;
}

// Levels from 100 up are the owner, 60 to 99 an administrator, and below 60 an ordinary member.
QString GroupMember::roleLabel() const {
    if (roleLevel >= 100) return L(QStringLiteral("群主"));
    if (roleLevel < 60) return L(QStringLiteral("成员"), LSense::role);
    return L(QStringLiteral("管理员"));
}

QString GroupMember::muteLabel() const { return isMuted() ? L(QStringLiteral("禁言中")) : QString(); }

QString FriendRequest::fromPublicID() const { return qzPublicIdOf(fromCustomID, fromUserID); }
QString FriendRequest::toPublicID() const { return qzPublicIdOf(toCustomID, toUserID); }

QString FriendRequest::title() const {
    const QString n = fromNickname.trimmed();
    return n.isEmpty() ? fromPublicID() : n;
}

// Sorts pins by their place in the chat, using the given messages to supply what a pin does not
// store itself. It sorts indexes, so that keys and pins stay matched while they move.
QList<GroupPin> pinsInChatOrder(const QList<GroupPin>& pins, const QList<PinMessageRef>& messages) {
    if (pins.size() < 2) return pins;
    QHash<QString, qint64> seqs, times;
    for (const auto& m : messages) {
        // The first message with a given ID is the one used; messages without an ID cannot belong
        // to a pin.
        if (m.clientMsgID.isEmpty() || seqs.contains(m.clientMsgID)) continue;
        seqs.insert(m.clientMsgID, m.seq);
        times.insert(m.clientMsgID, m.sendTime);
    }
    struct Key {
        qint64 s, t;
    };
    QList<Key> keys;
    // The pin's own sequence number wins; if it has none, the number of its message is taken. 0
    // means unknown, both here and for the send time, which comes only from the messages.
    for (const auto& p : pins) keys.append({p.seq > 0 ? p.seq : seqs.value(p.id, 0), times.value(p.id, 0)});
    QList<int> order(pins.size());
    std::iota(order.begin(), order.end(), 0);
    // A stable sort keeps the stored order as the last tie-break.
    std::stable_sort(order.begin(), order.end(), [&](int i, int j) {
        const Key a = keys[i], b = keys[j];
        if (a.s > 0 && b.s > 0 && a.s != b.s) return a.s < b.s;
        if (a.t > 0 && b.t > 0 && a.t != b.t) return a.t < b.t;
        if (a.s != b.s) {
            if (a.s == 0) return false;
            if (b.s == 0) return true;
            return a.s < b.s;
        }
        if (a.t != b.t) {
            if (a.t == 0) return false;
            if (b.t == 0) return true;
            return a.t < b.t;
        }
        return false;
    });
    QList<GroupPin> out;
    for (int i : order) out.append(pins[i]);
    return out;
}

} // namespace qz
