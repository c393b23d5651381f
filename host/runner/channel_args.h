#pragma once
// How every host method reads its arguments: a key present with another kind of value, a missing
// key and arguments that are not a map all read as the default. No reader ever fails a call.

#include <QByteArray>
#include <QString>
#include <cstdint>

#include "value.h"

namespace qz {

// The entry under `key` when the arguments are a map; otherwise null.
const Value* FindArg(const Value& arguments, const QString& key);

QString ArgString(const Value& arguments, const QString& key, const QString& def = {});
bool ArgBool(const Value& arguments, const QString& key, bool def = false);
// 32- or 64-bit integers; a real number is truncated toward zero (2.9 -> 2, -2.9 -> -2). A real
// number outside the 64-bit range, or not a number at all, reads as the default.
std::int64_t ArgInt(const Value& arguments, const QString& key, std::int64_t def = 0);
// Real numbers; integers are converted.
double ArgDouble(const Value& arguments, const QString& key, double def = 0);
// A byte list; anything else is empty.
QByteArray ArgBytes(const Value& arguments, const QString& key);

} // namespace qz
