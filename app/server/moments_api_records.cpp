// The moments records and their lenient readers.
#include "server/moments_api.h"

#include <QLocale>
#include <algorithm>
#include <QUrl>
#include <cmath>
#include <nlohmann/json.hpp>


namespace qz {

namespace moments_json {

// Returns a copy, so the from() readers can keep it and hold references into it, independent of
// the value they were given.
Json map(const Json& v) { return v.is_object() ? v : Json::object(); }

// The result refers into obj, so obj must outlive it; don't pass a temporary and keep the
// reference. The shared null is static for the same reason. Both arms of the last line are const
// lvalues of one type, so no temporary is made.
const Json& memberOf(const Json& obj, const char* key) {
    static const Json null;
    if (!obj.is_object()) return null;
    const auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

QString memberText(const Json& obj, const char* key) { return text(memberOf(obj, key)); }


// The elements are copied, so callers can loop over the returned list directly. Skipped entries
// leave no gap: [{…}, 5, {…}] gives two objects, and positions may differ from the source.
QList<Json> maps(const Json& v) {
    QList<Json> out;
    if (!v.is_array()) return out;
    for (const Json& e : v)
        if (e.is_object()) out.append(e);
    return out;
}

// Reals are handled here before jsonText sees them. A whole one prints without a point: 3.0 gives
// "3".
QString text(const Json& v) {
    // The shortest form that reads back as the same real: 640.9, not 640.89999999999998.
    if (v.is_number_float()) return QString::number(v.get<double>(), 'g', QLocale::FloatingPointShortest);
    return jsonText(v);
}

qint64 toInt(const Json& v) {
    if (v.is_number_integer() || v.is_number_float()) return jsonInt(v).value_or(0);
    // A boolean counts as ill-typed, so true gives 0, not 1.
    if (v.is_null() || v.is_boolean()) return 0;
    // A whole number only: an optional sign and digits; "3.5", "1.7e3" and "abc" give 0.
    const QString t = text(v).trimmed();
    // i is where the digits must start. For " -12 " the trimmed text is "-12" and i is 1; for ""
    // or a lone "-" nothing is left after i, which the next line turns into 0.
    int i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    if (i >= t.size()) return 0;
    // isDigit also accepts digits of other scripts, so the second test limits them to ASCII.
    for (int k = i; k < t.size(); ++k)
        if (!t.at(k).isDigit() || t.at(k).unicode() > 127) return 0;
    bool ok = false;
    // Digits alone can still overflow: "9223372036854775808" is one past the largest qint64, so ok
    // is false and the result is 0.
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : 0;
}

double toDouble(const Json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? d : 0;
    }
    if (v.is_null() || v.is_boolean()) return 0;
    bool ok = false;
    // Unlike toInt, this accepts fractions and exponents in a text: "1.7e3" gives 1700 here and 0
    // there.
    const double d = text(v).trimmed().toDouble(&ok);
    // Qt reads "inf" and "nan" as valid numbers, so ok alone isn't enough to keep them out of the
    // records.
    return ok && std::isfinite(d) ? d : 0;
}

// No conversion is made: 1, "true" and a missing member all give false. Permissions such as
// canDelete and canInteract therefore stay off unless the server grants them plainly.
bool flag(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

} // namespace moments_json

namespace {

using namespace moments_json;

qint64 num(const Json& obj, const char* key) { return toInt(memberOf(obj, key)); }

// Starting from an array makes an empty list come out as [] and not as null.
Json personsJson(const QList<MomentPerson>& people) {
    Json a = Json::array();
    for (const MomentPerson& p : people) a.push_back(p.toJson());
    return a;
}

// Each entry is kept in order, a null as "", whereas maps() drops the entries that don't fit.
QStringList texts(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json& e : v) out.append(text(e));
    return out;
}

} // namespace

// Entries that aren't objects are dropped, but an object without a userID still gives a person
// with empty fields, so the callers can meet an empty id.
QList<MomentPerson> momentPersons(const Json& v) {
    QList<MomentPerson> out;
    for (const Json& m : maps(v)) out.append(MomentPerson::from(m));
    return out;
}

QList<MomentTag> momentTags(const Json& v) {
    QList<MomentTag> out;
    for (const Json& m : maps(v)) out.append(MomentTag::from(m));
    return out;
}

MomentPerson MomentPerson::from(const Json& v) {
    const Json m = map(v);
    // The values fill the struct in the order of its fields. The first three are all QString, so
    // reordering them in the struct would still compile and mix them up.
    return {memberText(m, "userID"), memberText(m, "nickname"), memberText(m, "faceURL"), flag(m, "gone")};
}

Json MomentPerson::toJson() const {
    Json o = Json::object();
    o["userID"] = toStd(userID);
    o["nickname"] = toStd(nickname);
    o["faceURL"] = toStd(faceURL);
    o["gone"] = gone;
    return o;
}

// An image without a url is kept with an empty one; only video and link treat that as absent.
MomentImage MomentImage::from(const Json& v) {
    const Json m = map(v);
    return {memberText(m, "url"), num(m, "w"), num(m, "h")};
}

Json MomentImage::toJson() const {
    Json o = Json::object();
    o["url"] = toStd(url);
    o["w"] = w;
    o["h"] = h;
    return o;
}

std::optional<MomentVideo> MomentVideo::from(const Json& v) {
    const Json m = map(v);
    MomentVideo out{memberText(m, "url"), memberText(m, "cover"), toDouble(memberOf(m, "seconds")), num(m, "w"), num(m, "h")};
    // A missing or null "video" ends here too: memberOf gives null, map makes it {}, and the url
    // reads as "".
    if (out.url.isEmpty()) return std::nullopt;
    return out;
}

Json MomentVideo::toJson() const {
    Json o = Json::object();
    o["url"] = toStd(url);
    o["cover"] = toStd(cover);
    o["seconds"] = seconds;   // a real number even when whole
    o["w"] = w;
    o["h"] = h;
    return o;
}

std::optional<MomentLink> MomentLink::from(const Json& v) {
    const Json m = map(v);
    MomentLink out{memberText(m, "url"), memberText(m, "title"), memberText(m, "image"), memberText(m, "site")};
    // The same rule as for the video: a title or an image without a url doesn't make a link.
    if (out.url.isEmpty()) return std::nullopt;
    return out;
}

Json MomentLink::toJson() const {
    Json o = Json::object();
    o["url"] = toStd(url);
    o["title"] = toStd(title);
    o["image"] = toStd(image);
    o["site"] = toStd(site);
    return o;
}

MomentComment MomentComment::from(const Json& v) {
    const Json m = map(v);
    MomentComment c;
    c.id = memberText(m, "id");
    c.user = MomentPerson::from(memberOf(m, "user"));
    // MomentPerson::from can't report absence, so the type is tested first. A null or missing
    // reply stays unset, while {} gives a reply to a person with empty fields.
    if (memberOf(m, "reply").is_object()) c.reply = MomentPerson::from(memberOf(m, "reply"));
    c.text = memberText(m, "text");
    c.at = num(m, "at");
    c.mine = flag(m, "mine");
    c.canDelete = flag(m, "canDelete");
    return c;
}

Json MomentComment::toJson() const {
    Json o = Json::object();
    o["id"] = toStd(id);
    o["user"] = user.toJson();
    // An unset reply is written as null, which from() reads back as unset.
    o["reply"] = reply ? reply->toJson() : Json(nullptr);
    o["text"] = toStd(text);
    o["at"] = at;
    o["mine"] = mine;
    o["canDelete"] = canDelete;
    return o;
}

Moment Moment::from(const Json& v) {
    const Json m = map(v);
    Moment p;
    p.id = memberText(m, "id");
    p.author = MomentPerson::from(memberOf(m, "author"));
    p.text = memberText(m, "text");
    for (const Json& i : maps(memberOf(m, "images"))) p.images.append(MomentImage::from(i));
    p.video = MomentVideo::from(memberOf(m, "video"));
    p.link = MomentLink::from(memberOf(m, "link"));
    p.at = num(m, "at");
    p.mine = flag(m, "mine");
    p.liked = flag(m, "liked");
    p.likes = momentPersons(memberOf(m, "likes"));
    for (const Json& c : maps(memberOf(m, "comments"))) p.comments.append(MomentComment::from(c));
    p.canInteract = flag(m, "canInteract");
    p.visibility = memberText(m, "visibility");
    // The assignment above has overwritten the field's own default, so an absent visibility must
    // be set to "public" again. Other texts pass as they are, known or not.
    if (p.visibility.isEmpty()) p.visibility = QStringLiteral("public");
    p.users = momentPersons(memberOf(m, "users"));
    p.tags = texts(memberOf(m, "tags"));
    p.mentions = momentPersons(memberOf(m, "mentions"));
    return p;
}

// Writes the member names that from() reads. A field added to one must be added to the other, or
// it is lost when a post is stored and read back.
Json Moment::toJson() const {
    Json o = Json::object();
    o["id"] = toStd(id);
    o["author"] = author.toJson();
    o["text"] = toStd(text);
    Json imgs = Json::array();
    for (const MomentImage& i : images) imgs.push_back(i.toJson());
    o["images"] = imgs;
    o["video"] = video ? video->toJson() : Json(nullptr);
    o["link"] = link ? link->toJson() : Json(nullptr);
    o["at"] = at;
    o["mine"] = mine;
    o["liked"] = liked;
    o["likes"] = personsJson(likes);
    Json cs = Json::array();
    for (const MomentComment& c : comments) cs.push_back(c.toJson());
    o["comments"] = cs;
    o["canInteract"] = canInteract;
    o["visibility"] = toStd(visibility);
    o["users"] = personsJson(users);
    Json ts = Json::array();
    for (const QString& t : tags) ts.push_back(toStd(t));
    o["tags"] = ts;
    o["mentions"] = personsJson(mentions);
    return o;
}

QString Moment::thumb() const {
    // The choice depends on the list having an entry, not on its url: with a first image whose url
    // is "", the result is "" even if the video has a cover.
    if (!images.isEmpty()) return images.first().url;
    return video ? video->cover : QString();
}

MomentProfile MomentProfile::from(const Json& v) {
    const Json m = map(v);
    MomentProfile p{memberText(m, "nickname"), memberText(m, "faceURL"), memberText(m, "cover"), memberText(m, "range"), flag(m, "limited")};
    // The list above passes "" for a missing range, replacing the default in the struct, so it is
    // put back here.
    if (p.range.isEmpty()) p.range = QStringLiteral("all");
    return p;
}

// An answer of {} reads as an empty last page: no items, and a cursor of "", which means there is
// no further page.
MomentPage MomentPage::from(const Json& v) {
    const Json m = map(v);
    MomentPage p;
    p.profile = MomentProfile::from(memberOf(m, "profile"));
    for (const Json& i : maps(memberOf(m, "items"))) p.items.append(Moment::from(i));
    p.cursor = memberText(m, "cursor");
    return p;
}

MomentPrefs MomentPrefs::from(const Json& v) {
    const Json m = map(v);
    MomentPrefs p;
    p.cover = memberText(m, "cover");
    p.range = memberText(m, "range");
    if (p.range.isEmpty()) p.range = QStringLiteral("all");
    // Strangers see my latest public posts unless I said no in so many words.
    const Json& s = memberOf(m, "strangers");
    // Only the boolean false turns this off; a missing member, null, 0 or the text "false" leaves
    // it on. flag() can't be used, as it would read a missing member as false.
    p.strangers = !(s.is_boolean() && !s.get<bool>());
    p.block = momentPersons(memberOf(m, "block"));
    p.mute = momentPersons(memberOf(m, "mute"));
    return p;
}

// Compares ids exactly, case included, one by one. An empty userID matches an entry that came
// without an id.
bool MomentPrefs::blocks(const QString& userID) const {
    return std::any_of(block.begin(), block.end(), [&](const MomentPerson& p) { return p.userID == userID; });
}

// Looks only at the mute list; a person may be in both lists, and neither answer affects the
// other.
bool MomentPrefs::mutes(const QString& userID) const {
    return std::any_of(mute.begin(), mute.end(), [&](const MomentPerson& p) { return p.userID == userID; });
}

MomentTag MomentTag::from(const Json& v) {
    const Json m = map(v);
    // A tag whose "members" is missing or isn't a list is still a tag, with no members.
    return {memberText(m, "id"), memberText(m, "name"), momentPersons(memberOf(m, "members"))};
}

MomentNotice MomentNotice::from(const Json& v) {
    const Json m = map(v);
    MomentNotice n;
    // A missing sender gives a person with empty fields, not an error, so fromPerson.userID may be
    // "".
    n.fromPerson = MomentPerson::from(memberOf(m, "from"));
    // Taken over as text without a check, so code that branches on it must cope with an unknown or
    // empty kind.
    n.kind = memberText(m, "kind");
    n.postID = memberText(m, "postID");
    n.text = memberText(m, "text");
    n.postText = memberText(m, "postText");
    n.thumb = memberText(m, "thumb");
    n.postGone = flag(m, "postGone");
    n.at = num(m, "at");
    n.read = flag(m, "read");
    return n;
}

MomentBadge MomentBadge::from(const Json& v) {
    const Json m = map(v);
    // Filled by position, and here faceURL comes before nickname, the reverse of MomentPerson.
    // Both are QString, so swapping them would compile and show the wrong text.
    return {num(m, "posts"), memberText(m, "userID"), memberText(m, "faceURL"), memberText(m, "nickname"), num(m, "unread")};
}

} // namespace qz
