// Feeds arbitrary bytes to the engine's decoders as they arrive from the other side of a channel:
// a single value, a method call and a reply envelope. Only the codec's own error may come out.
// What decodes must encode again, and that encoding must decode to the same bytes once more.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "standard_codec.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const Value value = StandardCodec::decode(bytes);
        const QByteArray once = StandardCodec::encode(value);
        if (StandardCodec::encode(StandardCodec::decode(once)) != once) std::abort();
    } catch (const CodecError&) {
    }
    try {
        const MethodCall call = MethodCodec::decodeMethodCall(bytes);
        const QByteArray once = MethodCodec::encodeMethodCall(call);
        if (MethodCodec::encodeMethodCall(MethodCodec::decodeMethodCall(once)) != once) std::abort();
    } catch (const CodecError&) {
    }
    try {
        (void)MethodCodec::decodeEnvelope(bytes);
    } catch (const CodecError&) {
    }
    return 0;
}
