/*
 * Reads JSON values by their stored type into text or whole numbers, and passes between Qt strings
 * and JSON text. The readers that take a key look it up and hand the value to the ones without, so
 * a non-object or a missing key ends in a default instead of an exception. Parsing goes through
 * parseReceivedJson at a single point, and both writers share toJsonBytes.
 */
#include "json_util.h"

#include "server/proto_min.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace qz {

QString jsonText(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: return QString::fromStdString(v.get_ref<const std::string&>());
    case Json::value_t::boolean: return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case Json::value_t::number_integer: return QString::number(v.get<qint64>());
    // The parser keeps non-negative integers as unsigned, so this kind is the usual one for a
    // received count or ID.
    case Json::value_t::number_unsigned: return QString::number(v.get<quint64>());
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // A whole real keeps its ".0": 3.0 gives "3.0", not "3". Below 1e15 the cast to qint64 is
        // exact; other reals take 17 digits, so 2.5 gives "2.5" and 0.1 gives
        // "0.10000000000000001".
        if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15) return QString::number(qint64(d)) + QStringLiteral(".0");
        return QString::number(d, 'g', 17);
    }
    case Json::value_t::null:
    case Json::value_t::discarded: return QString();
    default: return QString::fromStdString(v.dump());
    }
}

QString jsonText(const Json& obj, const char* key) {
    if (!obj.is_object()) return QString();
    const auto it = obj.find(key);
    return it == obj.end() ? QString() : jsonText(*it);
}

std::optional<qint64> jsonInt(const Json& v) {
    switch (v.type()) {
    case Json::value_t::number_integer: return v.get<qint64>();
    case Json::value_t::number_unsigned: return qint64(v.get<quint64>());
    case Json::value_t::number_float: {
        const double d = v.get<double>();
        // The bound lies just under the qint64 limit of about 9.22e18, so the cast below stays
        // defined; -2.7 then becomes -2.
        if (!std::isfinite(d) || std::fabs(d) > 9.2e18) return std::nullopt;
        return qint64(std::trunc(d));
    }
    case Json::value_t::string: {
        bool ok = false;
        // " 42 " reads as 42, but "4.5" does not convert and ends as nullopt.
        const qint64 n = QString::fromStdString(v.get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
    default: return std::nullopt;
    }
}

qint64 jsonInt(const Json& obj, const char* key, qint64 fallback) {
    if (!obj.is_object()) return fallback;
    const auto it = obj.find(key);
    if (it == obj.end()) return fallback;
    return jsonInt(*it).value_or(fallback);
}

std::optional<Json> parseJson(const QByteArray& utf8) {
    // The one lenient reader of received JSON: nothing nested deep enough to exhaust the stack.
    Json j = parseReceivedJson(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (j.is_discarded()) return std::nullopt;
    return j;
}

std::optional<Json> parseJson(const QString& text) { return parseJson(text.toUtf8()); }

QByteArray toJsonBytes(const Json& v) {
    // Invalid UTF-16 in a QString becomes U+FFFD on the way to UTF-8, so dump never meets bad bytes;
    // replace keeps it total anyway.
    const std::string s = v.dump(-1, ' ', false, Json::error_handler_t::replace);
    return QByteArray(s.data(), qsizetype(s.size()));
}

QString toJsonText(const Json& v) { return QString::fromUtf8(toJsonBytes(v)); }

} // namespace qz
