/*
 * Gives the variant behind Value its tolerant readers, its in-place edits and a printable form.
 * Readers test which alternative is held and fall back to a default or an empty result instead of
 * throwing, so nested data can be walked without checking each step. Text-key lookups scan the
 * entry vector from the front, and the subscript operator builds on the same scan as find().
 */
#include "value.h"

#include <QStringList>
#include <cmath>

namespace qz {

namespace {
// One shared null outlives every caller, so operator[] can return a reference even when there is
// no entry.
const Value& nullValue() {
    static const Value v;
    return v;
}
} // namespace

// Duplicate keys are kept as given: after {"a", 1}, {"a", 2} both entries exist, and find("a")
// returns the first, 1.
Value Value::map(std::initializer_list<std::pair<QString, Value>> entries) {
    Map m;
    m.reserve(entries.size());
    for (const auto& [k, v] : entries) m.emplace_back(Value(k), v);
    return Value(std::move(m));
}

bool Value::toBool(bool def) const {
    if (auto p = std::get_if<bool>(&v_)) return *p;
    return def;
}

QString Value::toString(const QString& def) const {
    if (auto p = std::get_if<QString>(&v_)) return *p;
    return def;
}

QByteArray Value::toBytes() const {
    if (auto p = std::get_if<QByteArray>(&v_)) return *p;
    return {};
}

std::int64_t Value::toInt(std::int64_t def) const {
    // kind() is the variant's index, so the order of Kind must match the alternatives of v_.
    switch (kind()) {
    case Kind::Int32: return std::get<std::int32_t>(v_);
    case Kind::Int64: return std::get<std::int64_t>(v_);
    case Kind::Double: {
        // The bounds are uneven because -2^63 fits in 64 bits and 2^63 does not. Within them -2.7
        // gives -2.
        const double d = std::get<double>(v_);
        // NaN and values outside the 64-bit range have no integer; they read as the default.
        if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return def;
        return std::int64_t(std::trunc(d));
    }
    default: return def;
    }
}

double Value::toDouble(double def) const {
    switch (kind()) {
    case Kind::Int32: return std::get<std::int32_t>(v_);
    case Kind::Int64: return double(std::get<std::int64_t>(v_));
    case Kind::Double: return std::get<double>(v_);
    default: return def;
    }
}

const Value::List& Value::toList() const {
    static const List empty;
    if (auto p = std::get_if<List>(&v_)) return *p;
    return empty;
}

const Value::Map& Value::toMap() const {
    static const Map empty;
    if (auto p = std::get_if<Map>(&v_)) return *p;
    return empty;
}

// Entries whose key is not text are skipped. The pointer refers into this map, so adding entries
// may invalidate it.
const Value* Value::find(const QString& key) const {
    auto m = std::get_if<Map>(&v_);
    if (!m) return nullptr;
    for (const auto& [k, v] : *m) {
        if (auto s = std::get_if<QString>(&k.v_); s && *s == key) return &v;
    }
    return nullptr;
}

// Lookups chain: with "a" absent, v["a"]["b"] reads the shared null and yields null again.
const Value& Value::operator[](const QString& key) const {
    const Value* v = find(key);
    return v ? *v : nullValue();
}

// A replaced entry keeps its position and a new one goes last. On a value that is neither null nor
// a map the call does nothing.
void Value::insert(const QString& key, Value value) {
    if (isNull()) v_ = Map{};
    auto m = std::get_if<Map>(&v_);
    if (!m) return;
    for (auto& [k, v] : *m) {
        if (auto s = std::get_if<QString>(&k.v_); s && *s == key) {
            v = std::move(value);
            return;
        }
    }
    m->emplace_back(Value(key), std::move(value));
}

void Value::append(Value item) {
    if (isNull()) v_ = List{};
    if (auto l = std::get_if<List>(&v_)) l->push_back(std::move(item));
}

// Suffixes tell the number kinds apart: 5 prints as 5, 5L or 5d. Seventeen digits are enough to
// tell any two different doubles apart.
QString Value::debugString() const {
    switch (kind()) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool: return std::get<bool>(v_) ? QStringLiteral("true") : QStringLiteral("false");
    case Kind::Int32: return QString::number(std::get<std::int32_t>(v_));
    case Kind::Int64: return QString::number(std::get<std::int64_t>(v_)) + QLatin1Char('L');
    case Kind::Double: return QString::number(std::get<double>(v_), 'g', 17) + QLatin1Char('d');
    case Kind::String: return QLatin1Char('"') + std::get<QString>(v_) + QLatin1Char('"');
    case Kind::Bytes: return QStringLiteral("bytes(%1)").arg(QString::fromLatin1(std::get<QByteArray>(v_).toHex()));
    case Kind::List: {
        QStringList parts;
        for (const auto& v : std::get<List>(v_)) parts << v.debugString();
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case Kind::Map: {
        QStringList parts;
        for (const auto& [k, v] : std::get<Map>(v_)) parts << k.debugString() + QStringLiteral(": ") + v.debugString();
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    }
    return {};
}

} // namespace qz
