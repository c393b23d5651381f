#pragma once
// A value of the standard message codec: what crosses the channels between app and host.

#include <QMetaType>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <variant>
#include <vector>

#include "engine_export.h"

namespace qz {

class MIVORA_ENGINE_EXPORT Value {
public:
    enum class Kind { Null, Bool, Int32, Int64, Double, String, Bytes, List, Map };
    using List = std::vector<Value>;
    // Maps keep insertion order; keys are values (text keys everywhere in this program).
    using Map = std::vector<std::pair<Value, Value>>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : v_(b) {}
    Value(int i) : v_(std::int32_t(i)) {}
    Value(long i) : v_(std::int64_t(i)) {}
    Value(long long i) : v_(std::int64_t(i)) {}
    Value(double d) : v_(d) {}
    Value(const char* s) : v_(QString::fromUtf8(s)) {}
    Value(const QString& s) : v_(s) {}
    Value(const QByteArray& b) : v_(b) {}
    Value(List l) : v_(std::move(l)) {}
    Value(Map m) : v_(std::move(m)) {}
    template <typename T> Value(const T*) = delete; // no accidental pointer-to-bool

    static Value int32(std::int32_t i) { Value v; v.v_ = i; return v; }
    static Value int64(std::int64_t i) { Value v; v.v_ = i; return v; }
    // A map with text keys, in the given order: Value::map({{"name", n}, {"size", s}}).
    static Value map(std::initializer_list<std::pair<QString, Value>> entries);
    static Value list(std::initializer_list<Value> items) { return Value(List(items)); }

    Kind kind() const { return Kind(v_.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isInt() const { return kind() == Kind::Int32 || kind() == Kind::Int64; }
    bool isDouble() const { return kind() == Kind::Double; }
    bool isString() const { return kind() == Kind::String; }
    bool isBytes() const { return kind() == Kind::Bytes; }
    bool isList() const { return kind() == Kind::List; }
    bool isMap() const { return kind() == Kind::Map; }

    // Strict readers: the default unless the value is of the kind named.
    bool toBool(bool def = false) const;
    QString toString(const QString& def = {}) const;
    QByteArray toBytes() const;
    // Integers of either width; a real number is truncated toward zero.
    std::int64_t toInt(std::int64_t def = 0) const;
    // Real numbers; integers are converted.
    double toDouble(double def = 0) const;
    const List& toList() const;
    const Map& toMap() const;

    // The entry of a map under a text key; a null value when absent or when this is not a map.
    const Value& operator[](const QString& key) const;
    const Value* find(const QString& key) const;
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // Adds or replaces the entry of a map (turns a null value into an empty map first).
    void insert(const QString& key, Value value);
    void append(Value item); // to a list (turns a null value into an empty list first)

    bool operator==(const Value& o) const { return v_ == o.v_; }
    bool operator!=(const Value& o) const { return !(*this == o); }

    // A short readable form for test failures and debugging.
    QString debugString() const;

private:
    std::variant<std::monostate, bool, std::int32_t, std::int64_t, double, QString, QByteArray, List, Map> v_;
    template <typename T> friend const T* valueIf(const Value&);
    friend class ValueAccess;
};

} // namespace qz

// Test tables and queued signals carry values.
Q_DECLARE_METATYPE(qz::Value)
