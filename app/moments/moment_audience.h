#pragma once
// Who may see a post, and the pure rules of the pages that choose it: the audience page's result,
// the friend picker's list, choice and answer, and the people lists' merge of a picked list with
// those the picker cannot show. No widgets here: the pages in moment_audience_page.h and
// moments_privacy.h draw these values.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

#include "server/moments_api.h"
#include "server/social_api_records.h"

namespace qz {

// The audience of a post. Only visibility, users and tags travel with the draft; tagNames are the
// names shown on the compose page.
struct MomentAudience {
    QString visibility = QStringLiteral("public");   // "public", "private", "include", "exclude"
    QStringList users;
    QStringList tags;
    QStringList tagNames;

    bool isPrivate() const { return visibility == QLatin1String("private"); }
    // "include" with neither people nor tags: nobody could see the post.
    bool includesNobody() const {
        return visibility == QLatin1String("include") && users.isEmpty() && tags.isEmpty();
    }
    // The audience page's "完成": none while "include" names nobody. Lists are kept only for
    // "include" and "exclude"; tag names follow the loaded tags' order and skip unloaded IDs.
    static std::optional<MomentAudience> chosen(const QString& visibility, const QStringList& users,
                                                const QStringList& tags, const QList<MomentTag>& loaded);
    // The compose page's trailing text of "谁可以看".
    QString label() const;
    bool operator==(const MomentAudience&) const = default;
};

// The chosen tag IDs that still name a loaded tag, in their order.
QStringList momentTagsStillThere(const QStringList& chosen, const QList<MomentTag>& loaded);

// A person's name in the audience chooser: the friend's title, else the bare user ID.
QString momentFriendName(const QList<Person>& friends, const QString& userID);

// The friend picker's state: the picked IDs in the order picked, at most `max` (0: no limit).
struct MomentPick {
    QStringList picked;
    int max = 0;
    // Picks or unpicks; false when the limit refused a new pick.
    bool toggle(const QString& userID);
    // The friends shown for a search: gone accounts left out; a non-empty search keeps those whose
    // title (any case) or user ID contains it in lower case.
    static QList<Person> shown(const QList<Person>& friends, const QString& search);
    // "完成": the picked friends in friend-list order; picked non-friends are dropped.
    QStringList result(const QList<Person>& friends) const;
};

// A people list saved after the picker: the picked friends, then everyone already on the list who
// is not a friend (a blocked stranger, an ex-friend), since the picker could not show them and
// leaving them out would silently take them off the list.
QStringList momentListAfterPick(const QList<MomentPerson>& before, const QStringList& picked,
                                const QList<Person>& friends);

} // namespace qz
