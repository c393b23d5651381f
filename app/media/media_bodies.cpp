/*
 * Picks the body for a message: the item count is tested before the kind, so two or more items
 * give an album whatever the kind.
 */
#include "media_bodies.h"

#include "media/album_mosaic.h"
#include "media/files.h"
#include "media/visual_media.h"

namespace qz {

std::unique_ptr<MediaBody> makeMediaBody(const MediaBodyFacts& facts) {
    const QString& kind = facts.message.mediaKind();
    if (facts.items.size() >= 2) return std::make_unique<AlbumMosaic>(facts);
    if (kind == u"image" || kind == u"video") return std::make_unique<VisualBubble>(facts);
    if (kind == u"file") return std::make_unique<FileBody>(facts);
    return nullptr;
}

} // namespace qz
