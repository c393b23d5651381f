/*
 * Turns the choices made on the audience pages into values to save or show. MomentAudience covers
 * a post's whole audience, while MomentPick holds the ticks of one friend picker and
 * momentListAfterPick folds picked IDs back into a saved list. Friends and tags are passed in on
 * each call, so the caller decides how fresh they are.
 */
#include "moments/moment_audience.h"

#include <QSet>

#include "base/l10n.h"
#include "chat/moments_hub.h"
#include "kit/kx_style_text.h"

namespace qz {

std::optional<MomentAudience> MomentAudience::chosen(const QString& visibility, const QStringList& users,
                                                     const QStringList& tags, const QList<MomentTag>& loaded) {
    MomentAudience a;
    a.visibility = visibility;
    const bool lists = visibility == QLatin1String("include") || visibility == QLatin1String("exclude");
    // Drops the lists passed in: going from "include" with two people to "public" gives an
    // audience equal to a default one.
    if (!lists) return a;
    a.users = users;
    a.tags = tags;
    // Reads a's own lists, so they must be filled first; "exclude" with empty lists passes.
    if (a.includesNobody()) return std::nullopt;
    for (const MomentTag& t : loaded)
        if (tags.contains(t.id)) a.tagNames << t.name;
    return a;
}

QString MomentAudience::label() const {
    QString text = momentVisibilityLabel(visibility);
    const bool lists = visibility == QLatin1String("include") || visibility == QLatin1String("exclude");
    // Names can be missing while IDs are set, when no chosen tag was loaded; the text then gets no
    // dangling separator.
    if (lists && !tags.isEmpty() && !tagNames.isEmpty())
        text += QStringLiteral(" · ") + tagNames.join(QStringLiteral("、"));
    return text;
}

QStringList momentTagsStillThere(const QStringList& chosen, const QList<MomentTag>& loaded) {
    QSet<QString> ids;
    for (const MomentTag& t : loaded) ids.insert(t.id);
    QStringList out;
    for (const QString& id : chosen)
        if (ids.contains(id)) out << id;
    return out;
}

QString momentFriendName(const QList<Person>& friends, const QString& userID) {
    for (const Person& p : friends)
        if (p.userID == userID) return p.title();
    return userID;
}

bool MomentPick::toggle(const QString& userID) {
    // Unpicking comes before the limit check, so a full pick can still shrink.
    if (picked.contains(userID)) {
        picked.removeAll(userID);
        return true;
    }
    if (max > 0 && picked.size() >= max) return false;
    picked << userID;
    return true;
}

QList<Person> MomentPick::shown(const QList<Person>& friends, const QString& search) {
    const QString q = search.trimmed().toLower();
    QList<Person> out;
    // A person is a few dozen texts copied one by one whenever the list grows: with thousands of
    // friends the growing, not the filtering, was most of a search keystroke.
    out.reserve(friends.size());
    for (const Person& p : friends) {
        if (isDeletedName(p.nickname.trimmed())) continue;
        if (!q.isEmpty() && !p.title().toLower().contains(q) && !p.userID.contains(q)) continue;
        out << p;
    }
    return out;
}

QStringList MomentPick::result(const QList<Person>& friends) const {
    QStringList out;
    for (const Person& p : friends)
        if (picked.contains(p.userID)) out << p.userID;
    return out;
}

QStringList momentListAfterPick(const QList<MomentPerson>& before, const QStringList& picked,
                                const QList<Person>& friends) {
    QSet<QString> friendIDs;
    for (const Person& p : friends) friendIDs.insert(p.userID);
    QStringList out = picked;
    // An unpicked friend stays off: before A, B, X with friends A, B and A picked gives A, X.
    for (const MomentPerson& p : before)
        if (!friendIDs.contains(p.userID) && !out.contains(p.userID)) out << p.userID;
    return out;
}

} // namespace qz
