// The values the group pages close with.

#include "front/group_pages.h"

namespace qz {

// Flattens the result into a tagged map that fromValue reads back, so both methods must use the
// same key strings. Only the five group fields listed here travel; any other field of GroupRoom is
// at its default after the round trip.
Value CreatedGroup::toValue() const {
    Value::List names;
    for (const QString& n : memberNames) names.emplace_back(n);
    return Value::map({{QStringLiteral("kind"), Value(QStringLiteral("createdGroup"))},
                       {QStringLiteral("groupID"), Value(group.groupID)},
                       {QStringLiteral("name"), Value(group.name)},
                       {QStringLiteral("ownerUserID"), Value(group.ownerUserID)},
                       {QStringLiteral("faceURL"), Value(group.faceURL)},
                       {QStringLiteral("memberCount"), Value(group.memberCount)},
                       {QStringLiteral("memberNames"), Value(std::move(names))}});
}

std::optional<CreatedGroup> CreatedGroup::fromValue(const Value& v) {
    if (!v.isMap() || v[QStringLiteral("kind")].toString() != QLatin1String("createdGroup")) return std::nullopt;
    CreatedGroup c;
    c.group.groupID = v[QStringLiteral("groupID")].toString();
    // The ID is the one required field: an empty one refuses the whole value, while an empty name
    // or face still gives a group.
    if (c.group.groupID.isEmpty()) return std::nullopt;
    c.group.name = v[QStringLiteral("name")].toString();
    c.group.ownerUserID = v[QStringLiteral("ownerUserID")].toString();
    c.group.faceURL = v[QStringLiteral("faceURL")].toString();
    c.group.memberCount = int(v[QStringLiteral("memberCount")].toInt());
    // Anything but a list here leaves memberNames empty, and the group is still returned.
    if (v[QStringLiteral("memberNames")].isList())
        for (const Value& n : v[QStringLiteral("memberNames")].toList()) c.memberNames << n.toString();
    return c;
}

} // namespace qz
