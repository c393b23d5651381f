/*
 * Builds one reply's header fields from raw lines fed one at a time. Fields sit in a vector in
 * order of first arrival, and a hash maps each lower-case name to its index, so a repeated field
 * finds its entry without a scan. A status line clears all that came before, so after an interim
 * reply or a redirect the last head remains. Lookups ask the hash; the ordered list is sorted on
 * request.
 */
#include "http_head.h"

#include <algorithm>

namespace qz {

void HttpHeadReader::reset() {
    fields_.clear();
    byName_.clear();
    lines_ = 0;
    bytes_ = 0;
    status_ = 0;
    ended_ = false;
    lastField_ = std::size_t(-1);
}

bool HttpHeadReader::feed(QByteArrayView raw) {
    if (raw.startsWith("HTTP/")) {
        reset();
        bytes_ = raw.size();
        // "HTTP/1.1 200 OK" leaves "200 OK", of which the first three bytes are the status. With
        // no space, indexOf gives -1, the whole line stays, and "HTT" fails as a number.
        const QByteArrayView rest = raw.sliced(raw.indexOf(' ') + 1).trimmed();
        bool ok = false;
        const int status = rest.first(std::min<qsizetype>(3, rest.size())).toByteArray().toInt(&ok);
        if (!ok || status < 100 || status > 999) return false;
        status_ = status;
        return true;
    }
    bytes_ += raw.size();
    if (bytes_ > kMaxBytes) return false;
    QByteArrayView line = raw;
    while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
    if (line.isEmpty()) {
        ended_ = true;
        return true;
    }
    // After reset() lastField_ is the largest size_t, so a continuation with no field before it
    // fails the bounds check.
    if (line.startsWith(' ') || line.startsWith('\t')) {
        // A folded line continues the field before it.
        if (lastField_ >= fields_.size()) return false;
        fields_[lastField_].value += ' ' + line.trimmed().toByteArray();
        return true;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return false;
    const QByteArray name = line.first(colon).trimmed().toByteArray();
    const QByteArray value = line.sliced(colon + 1).trimmed().toByteArray();
    const QByteArray lower = name.toLower();
    ++lines_;
    const auto it = byName_.constFind(lower);
    if (it == byName_.constEnd()) {
        byName_.insert(lower, fields_.size());
        lastField_ = fields_.size();
        fields_.push_back({name, value, lines_});
        return true;
    }
    Field& f = fields_[*it];
    if (lower == "location") f.value = value;
    else f.value += (lower == "set-cookie" ? "\n" : ", ") + value;
    f.name = name;
    f.last = lines_;
    lastField_ = *it;
    return true;
}

HttpHeaders HttpHeadReader::headers() const {
    std::vector<const Field*> order;
    order.reserve(fields_.size());
    for (const Field& f : fields_) order.push_back(&f);
    // Lines A, B, A number A as 3 and B as 2, which gives B, A. No two fields share a number, so
    // ties cannot occur.
    std::sort(order.begin(), order.end(), [](const Field* a, const Field* b) { return a->last < b->last; });
    HttpHeaders out;
    out.reserve(qsizetype(order.size()));
    for (const Field* f : order) out.append({f->name, f->value});
    return out;
}

QByteArray HttpHeadReader::value(const QByteArray& lowerName) const {
    const auto it = byName_.constFind(lowerName);
    return it == byName_.constEnd() ? QByteArray() : fields_[*it].value;
}

qint64 HttpHeadReader::contentLength() const {
    const QByteArray v = value("content-length");
    if (v.isNull()) return -1;
    // "5", or the same number repeated ("5, 5" from two fields); anything else is no length.
    qint64 first = -1;
    for (const QByteArray& part : v.split(',')) {
        bool ok = false;
        const QByteArray digits = part.trimmed();
        const qint64 n = digits.toLongLong(&ok);
        // toLongLong accepts a plus sign, so it is refused by hand.
        if (!ok || n < 0 || digits.startsWith('+')) return -2;
        if (first >= 0 && n != first) return -2;
        first = n;
    }
    return first >= 0 ? first : -2;
}

} // namespace qz
