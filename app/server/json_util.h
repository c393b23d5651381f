#pragma once
// Lenient reading of server JSON: numbers may arrive as text, missing strings become "", and
// nothing here ever throws.

#include <QString>
#include <QStringList>
#include <optional>

#include <nlohmann/json_fwd.hpp>

namespace qz {

using Json = nlohmann::ordered_json;

// The text form of a value: a string as it is, a number in decimal, true/false, "" for null or missing.
QString jsonText(const Json& v);
// The value of key in an object as text ("" when the object lacks it or is no object).
QString jsonText(const Json& obj, const char* key);
// A whole number: an integer unchanged, a real cut to its whole part, a text read as a whole number.
std::optional<qint64> jsonInt(const Json& v);
qint64 jsonInt(const Json& obj, const char* key, qint64 fallback);
// Parses text as JSON (through parseReceivedJson, with its depth limit); nullopt when it does not
// decode. Every JSON text from a server, a peer or the store is read through here.
std::optional<Json> parseJson(const QByteArray& utf8);
std::optional<Json> parseJson(const QString& text);
// Compact JSON text.
QByteArray toJsonBytes(const Json& v);
QString toJsonText(const Json& v);

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

} // namespace qz
