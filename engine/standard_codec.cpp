/*
 * Turns Value trees into a tagged binary form and back. Writer appends a type tag and then the
 * payload, recursing through lists and maps; Reader walks the same layout with one moving offset
 * and throws CodecError on input it cannot take. Numbers are little-endian, and padding counts
 * from the start of the whole message, so both sides must align at the same points. The method
 * functions put several values back to back in one buffer: a call is a name and its arguments, an
 * envelope a flag byte and its values. Decoding must use up the whole input.
 */
#include "standard_codec.h"

#include <QtEndian>
#include <cstring>

namespace qz {

namespace {

// These numbers are the wire format, so changing one breaks every peer that still has the old
// value. Writer never emits the typed list tags other than kUint8List; Reader accepts them and
// gives plain lists, which encode again as kList.
enum Tag : quint8 {
    kNull = 0, kTrue = 1, kFalse = 2, kInt32 = 3, kInt64 = 4, kLargeInt = 5, kFloat64 = 6,
    kString = 7, kUint8List = 8, kInt32List = 9, kInt64List = 10, kFloat64List = 11,
    kList = 12, kMap = 13, kFloat32List = 14,
};

class Writer {
public:
    QByteArray out;

    void byte(quint8 b) { out.append(char(b)); }
    template <typename T> void raw(T v) {
        v = qToLittleEndian(v);
        out.append(reinterpret_cast<const char*>(&v), sizeof v);
    }
    // Pads with zeros to the next multiple of n, counted from the start of the message and not of
    // the value.
    void align(int n) {
        while (out.size() % n) out.append('\0');
    }
    // Lengths below 254 take one byte; 254 announces two more bytes and 255 four. A length of 300
    // is written as 254, 0x2c, 0x01.
    void size(qsizetype n) {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            raw<quint16>(quint16(n));
        } else {
            byte(255);
            raw<quint32>(quint32(n));
        }
    }
    void value(const Value& v) {
        switch (v.kind()) {
        case Value::Kind::Null: byte(kNull); break;
        case Value::Kind::Bool: byte(v.toBool() ? kTrue : kFalse); break;
        case Value::Kind::Int32: byte(kInt32); raw<qint32>(qint32(v.toInt())); break;
        case Value::Kind::Int64: byte(kInt64); raw<qint64>(v.toInt()); break;
        case Value::Kind::Double: {
            byte(kFloat64);
            // Padding comes after the tag. In a success envelope the flag and the tag fill bytes 0
            // and 1, six zeros follow, and the number starts at byte 8.
            align(8);
            const double d = v.toDouble();
            quint64 bits;
            std::memcpy(&bits, &d, sizeof bits);
            raw<quint64>(bits);
            break;
        }
        case Value::Kind::String: {
            byte(kString);
            // Converted before the length is written, because the length counts UTF-8 bytes and
            // not characters: "é" has length 2.
            const QByteArray utf8 = v.toString().toUtf8();
            size(utf8.size());
            out.append(utf8);
            break;
        }
        case Value::Kind::Bytes: {
            byte(kUint8List);
            const QByteArray b = v.toBytes();
            size(b.size());
            out.append(b);
            break;
        }
        case Value::Kind::List:
            byte(kList);
            size(qsizetype(v.toList().size()));
            for (const auto& item : v.toList()) value(item);
            break;
        case Value::Kind::Map:
            byte(kMap);
            size(qsizetype(v.toMap().size()));
            // Each key is followed directly by its item; the size above counts pairs, not values.
            for (const auto& [k, item] : v.toMap()) {
                value(k);
                value(item);
            }
            break;
        }
    }
};

class Reader {
public:
    explicit Reader(const QByteArray& b) : data_(b) {}

    bool atEnd() const { return pos_ == data_.size(); }
    qsizetype remaining() const { return data_.size() - pos_; }

    quint8 byte() {
        need(1);
        return quint8(data_[pos_++]);
    }
    template <typename T> T raw() {
        need(sizeof(T));
        T v;
        // Copied, not read through a cast pointer, as pos_ need not be aligned for T.
        std::memcpy(&v, data_.constData() + pos_, sizeof v);
        pos_ += sizeof v;
        return qFromLittleEndian(v);
    }
    void align(int n) {
        // The outer remainder makes the pad 0 when already aligned: at offset 13 with n 4 it is (4
        // - 1) % 4 = 3, at offset 16 it is 4 % 4 = 0. The skipped bytes are not checked to be
        // zero.
        const qsizetype pad = (n - pos_ % n) % n;
        need(pad);
        pos_ += pad;
    }
    // Mirrors Writer::size(), but also takes a short length in a longer form: 254, 5, 0 reads as
    // 5.
    qsizetype size() {
        const quint8 b = byte();
        if (b < 254) return b;
        if (b == 254) return raw<quint16>();
        return qsizetype(raw<quint32>());
    }
    QByteArray bytes(qsizetype n) {
        need(n);
        QByteArray b = data_.mid(pos_, n);
        pos_ += n;
        return b;
    }

    // The outermost value has depth 0 and each list or map adds one, so a value inside 512
    // containers still decodes and one inside 513 throws.
    Value value(int depth = 0) {
        // Deep nesting from a hostile peer must not exhaust the stack.
        if (depth > 512) throw CodecError(QStringLiteral("message nested too deeply"));
        const quint8 tag = byte();
        switch (tag) {
        case kNull: return {};
        case kTrue: return Value(true);
        case kFalse: return Value(false);
        case kInt32: return Value::int32(raw<qint32>());
        case kInt64: return Value::int64(raw<qint64>());
        case kFloat64: {
            align(8);
            const quint64 bits = raw<quint64>();
            double d;
            std::memcpy(&d, &bits, sizeof d);
            return Value(d);
        }
        case kString: {
            const qsizetype n = size();
            // Invalid UTF-8 does not throw: fromUtf8() puts replacement characters in its place.
            return Value(QString::fromUtf8(bytes(n)));
        }
        case kUint8List: {
            const qsizetype n = size();
            return Value(bytes(n));
        }
        case kInt32List: return typedList<qint32>(4);
        case kInt64List: return typedList<qint64>(8);
        case kFloat64List: return typedList<double>(8);
        case kFloat32List: return typedList<float>(4);
        case kList: {
            const qsizetype n = size();
            need(n); // every item takes at least its tag byte
            Value::List l;
            l.reserve(size_t(n));
            for (qsizetype i = 0; i < n; ++i) l.push_back(value(depth + 1));
            return Value(std::move(l));
        }
        case kMap: {
            const qsizetype n = size();
            // A pair takes at least two tag bytes. Checking before the reserve keeps a short
            // message with a huge count from asking for a huge allocation.
            need(n * 2);
            Value::Map m;
            m.reserve(size_t(n));
            for (qsizetype i = 0; i < n; ++i) {
                Value k = value(depth + 1);
                Value v = value(depth + 1);
                // Pairs are appended in wire order, with no check for duplicate keys.
                m.emplace_back(std::move(k), std::move(v));
            }
            return Value(std::move(m));
        }
        // A large integer is known by its tag but refused like an unknown one. byte() has moved
        // past the tag, so its own offset is pos_ - 1.
        case kLargeInt:
        default: throw CodecError(QStringLiteral("unknown type tag %1 at offset %2").arg(tag).arg(pos_ - 1));
        }
    }

private:
    void need(qsizetype n) {
        // Compares n with what is left instead of adding it to pos_, so a huge length cannot
        // overflow the check.
        if (n < 0 || remaining() < n) throw CodecError(QStringLiteral("message truncated at offset %1").arg(pos_));
    }
    // Items carry no tags of their own: the count, padding to the item size, then the raw numbers.
    // The padding is expected even when the count is 0.
    template <typename T> Value typedList(int alignment) {
        const qsizetype n = size();
        align(alignment);
        // Checked after the padding, which uses up input too. Dividing avoids overflow in n *
        // sizeof(T): 20 bytes left hold 20 / 8 = 2 doubles, so a count of 3 throws before anything
        // is reserved.
        if (n > remaining() / qsizetype(sizeof(T))) throw CodecError(QStringLiteral("message truncated at offset %1").arg(pos_));
        Value::List l;
        l.reserve(size_t(n));
        for (qsizetype i = 0; i < n; ++i) {
            if constexpr (std::is_same_v<T, double>) {
                // Byte order is fixed on the integer, and only then are the bits taken as a
                // floating-point number.
                const quint64 bits = raw<quint64>();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                l.emplace_back(d);
            } else if constexpr (std::is_same_v<T, float>) {
                const quint32 bits = raw<quint32>();
                float f;
                std::memcpy(&f, &bits, sizeof f);
                l.emplace_back(double(f));
            } else if constexpr (std::is_same_v<T, qint32>) {
                l.push_back(Value::int32(raw<qint32>()));
            } else {
                l.push_back(Value::int64(raw<qint64>()));
            }
        }
        return Value(std::move(l));
    }

    // A reference, not a copy: the bytes must outlive the Reader, so never construct one from a
    // temporary.
    const QByteArray& data_;
    qsizetype pos_ = 0;
};

// For whole messages only; a nested value rightly leaves the bytes after it to its caller.
void requireEnd(const Reader& r) {
    if (!r.atEnd()) throw CodecError(QStringLiteral("%1 unexpected bytes after the message").arg(r.remaining()));
}

} // namespace

QByteArray StandardCodec::encode(const Value& value) {
    Writer w;
    w.value(value);
    return w.out;
}

Value StandardCodec::decode(const QByteArray& bytes) {
    Reader r(bytes);
    Value v = r.value();
    requireEnd(r);
    return v;
}

QByteArray MethodCodec::encodeMethodCall(const MethodCall& call) {
    // One Writer for both values, since padding in the arguments depends on the length of the name
    // before them; joining two separate encodings would misplace it.
    Writer w;
    w.value(Value(call.method));
    w.value(call.arguments);
    return w.out;
}

MethodCall MethodCodec::decodeMethodCall(const QByteArray& bytes) {
    Reader r(bytes);
    Value method = r.value();
    if (!method.isString()) throw CodecError(QStringLiteral("method name is not a text"));
    // Must be present: a call without arguments carries a null value, and input that ends after
    // the name throws.
    Value args = r.value();
    requireEnd(r);
    return {method.toString(), std::move(args)};
}

QByteArray MethodCodec::encodeSuccess(const Value& result) {
    Writer w;
    w.byte(0);
    w.value(result);
    return w.out;
}

QByteArray MethodCodec::encodeError(const QString& code, const QString& message, const Value& details) {
    Writer w;
    w.byte(1);
    w.value(Value(code));
    // A null text goes out as null, an empty one that is not null as a text of length 0.
    w.value(message.isNull() ? Value() : Value(message));
    w.value(details);
    return w.out;
}

Envelope MethodCodec::decodeEnvelope(const QByteArray& bytes) {
    Envelope e;
    if (bytes.isEmpty()) return e; // not implemented
    Reader r(bytes);
    const quint8 flag = r.byte();
    if (flag == 0) {
        e.kind = Envelope::Kind::Success;
        e.result = r.value();
        requireEnd(r);
        return e;
    }
    if (flag != 1) throw CodecError(QStringLiteral("corrupted reply envelope"));
    e.kind = Envelope::Kind::Error;
    // The values are read in wire order and checked once the end is reached; details may be of any
    // kind.
    const Value code = r.value();
    const Value message = r.value();
    e.details = r.value();
    // Some writers add a stack trace text after the details.
    if (!r.atEnd()) {
        // The trace is read just to get past it and check its kind, then dropped.
        const Value trace = r.value();
        if (!trace.isString() && !trace.isNull()) throw CodecError(QStringLiteral("corrupted reply envelope"));
    }
    requireEnd(r);
    if (!code.isString() || !(message.isString() || message.isNull()))
        throw CodecError(QStringLiteral("corrupted reply envelope"));
    e.code = code.toString();
    e.message = message.toString();
    return e;
}

} // namespace qz
