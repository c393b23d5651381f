#pragma once
// The media views' bodies for the message list: the shell hands this maker to the conversation.

#include <memory>

#include "kit/media_body.h"

namespace qz {

// An album of two or more, a picture or video, or a file message; none for anything else.
std::unique_ptr<MediaBody> makeMediaBody(const MediaBodyFacts& facts);

} // namespace qz
