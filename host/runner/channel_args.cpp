/*
 * Reads typed values out of a call's argument map. The typed readers look their key up through
 * FindArg and fall back to a default when the arguments are no map, the key is absent or the value
 * has another type, so handlers need no checks of their own.
 */
#include "channel_args.h"

#include <cmath>

namespace qz {

const Value* FindArg(const Value& arguments, const QString& key) {
    if (!arguments.isMap()) return nullptr;
    // A linear scan: keys that are not strings are skipped, and the first match wins.
    for (const auto& [k, v] : arguments.toMap())
        if (k.isString() && k.toString() == key) return &v;
    return nullptr;
}

QString ArgString(const Value& arguments, const QString& key, const QString& def) {
    const Value* v = FindArg(arguments, key);
    return v && v->isString() ? v->toString() : def;
}

bool ArgBool(const Value& arguments, const QString& key, bool def) {
    const Value* v = FindArg(arguments, key);
    // Nothing is coerced: an integer 1 yields def.
    return v && v->isBool() ? v->toBool() : def;
}

std::int64_t ArgInt(const Value& arguments, const QString& key, std::int64_t def) {
    const Value* v = FindArg(arguments, key);
    if (!v) return def;
    if (v->isInt()) return v->toInt();
    if (v->isDouble()) {
        // Truncation goes toward zero: 2.9 gives 2, -2.9 gives -2. The lower bound -2^63 itself
        // fits; 2^63 is one too many and yields def.
        const double d = std::trunc(v->toDouble());
        // Converting a NaN or an out-of-range real to an integer is undefined behaviour.
        if (!std::isfinite(d) || d < -9223372036854775808.0 || d >= 9223372036854775808.0) return def;
        return std::int64_t(d);
    }
    return def;
}

double ArgDouble(const Value& arguments, const QString& key, double def) {
    const Value* v = FindArg(arguments, key);
    if (!v) return def;
    if (v->isDouble() || v->isInt()) return v->toDouble();
    return def;
}

// An absent key and an empty byte value look alike to the caller.
QByteArray ArgBytes(const Value& arguments, const QString& key) {
    const Value* v = FindArg(arguments, key);
    return v && v->isBytes() ? v->toBytes() : QByteArray();
}

} // namespace qz
