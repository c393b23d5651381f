#pragma once
// What decoding a picture holds, read from the file's own headers, and the one budget every decode
// of a picture is held to, in the app and in the host: a picture whose decoder would hold more is
// decoded smaller where the format allows, or refused, never decoded whole.

#include <QByteArray>
#include <QSize>
#include <optional>

#include "engine_export.h"

namespace qz {

// What the decodes of pictures may hold at once (the app's decodes share it; a host job has it
// for itself).
inline constexpr qint64 kDecodeBudgetBytes = qint64(48) << 20;

// The size of a GIF's canvas (its logical screen) from the file's header; none for anything else.
// Qt's decoder draws every frame on the whole canvas, but reports the first frame's size when the
// canvas is more than ten times wider or taller than it: the header is what decoding costs.
MIVORA_ENGINE_EXPORT std::optional<QSize> gifCanvasSize(const QByteArray& bytes);

// What a decoder holds while it decodes, read from the file's own headers: the size the decoder
// reports can be a declared one (a GIF's first frame, an icon's directory entry), not the picture
// it works on.
struct DecoderHold {
    // The picture decoded at full size, when the headers know better than the decoder's report: a
    // GIF's canvas, the largest picture an icon file (ICO, CUR) really holds.
    std::optional<QSize> size;
    // Read whole whatever size is asked: a GIF, an interlaced PNG, an icon file.
    bool whole = false;
    // Kept beside the pictures it gives: a JPEG read in several scans (progressive, or one
    // component a scan) keeps the coefficients of the whole picture at full resolution, 2 bytes
    // for each of 64 a block of every component, however small it is asked for.
    qint64 keeps = 0;
    // A JPEG: decoded at 1/1, 1/2, 1/4 or 1/8 of its size (libjpeg's scaling), then scaled.
    bool jpeg = false;
};
MIVORA_ENGINE_EXPORT DecoderHold decoderHoldOf(const QByteArray& bytes);

// 4 bytes a pixel.
inline qint64 pictureBytes(QSize size) { return qint64(size.width()) * size.height() * 4; }

// What a decode of a picture of `size` (as stored) to `target` holds: the decoder's keeps, the
// whole picture where the decoder reads it whole (`scalable` false), the picture libjpeg gives at
// the scale Qt's reader asks of it (the smallest of 1/1 ... 1/8 not below target) when a JPEG,
// and the picture at target.
MIVORA_ENGINE_EXPORT qint64 decodeHolds(const DecoderHold& hold, QSize size, QSize target, bool scalable);

// The size to decode a picture of `size` (as stored) at within budget, as near `wanted` as that
// allows and never larger (the aspect kept): a JPEG at one of libjpeg's own scales, another
// format that can decode smaller with fewer pixels; none when even the smallest decode would hold
// more (a decoder that keeps the whole picture's coefficients, or reads a picture larger than the
// budget whole).
MIVORA_ENGINE_EXPORT std::optional<QSize> decodeSizeWithinBudget(const DecoderHold& hold, QSize size, QSize wanted,
                                                                 bool scalable, qint64 budget = kDecodeBudgetBytes);

} // namespace qz
