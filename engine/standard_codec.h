#pragma once
// The standard message codec (type tags, size prefixes, natural alignment, little-endian) and
// the method-call and reply envelopes built on it.

#include <QByteArray>
#include <QString>
#include <stdexcept>

#include "engine_export.h"
#include "value.h"

namespace qz {

// A message that does not decode: truncated, an unknown type tag, trailing bytes.
class MIVORA_ENGINE_EXPORT CodecError : public std::runtime_error {
public:
    explicit CodecError(const QString& what) : std::runtime_error(what.toStdString()), text(what) {}
    QString text;
};

namespace StandardCodec {
MIVORA_ENGINE_EXPORT QByteArray encode(const Value& value);
// Throws CodecError unless the whole buffer is exactly one value.
MIVORA_ENGINE_EXPORT Value decode(const QByteArray& bytes);
} // namespace StandardCodec

struct MethodCall {
    QString method;
    Value arguments;
};

// A decoded reply: success with a value, an error, or not implemented (the empty reply).
struct Envelope {
    enum class Kind { Success, Error, NotImplemented };
    Kind kind = Kind::NotImplemented;
    Value result;
    QString code;
    QString message;
    Value details;
};

namespace MethodCodec {
MIVORA_ENGINE_EXPORT QByteArray encodeMethodCall(const MethodCall& call);
MIVORA_ENGINE_EXPORT MethodCall decodeMethodCall(const QByteArray& bytes); // throws CodecError
MIVORA_ENGINE_EXPORT QByteArray encodeSuccess(const Value& result);
// An empty message is written as null.
MIVORA_ENGINE_EXPORT QByteArray encodeError(const QString& code, const QString& message = {},
                                            const Value& details = {});
MIVORA_ENGINE_EXPORT Envelope decodeEnvelope(const QByteArray& bytes); // throws CodecError
} // namespace MethodCodec

} // namespace qz
