// Feeds arbitrary text to the readers of what a message may carry to join something: a share link,
// a pasted invite, a channel card and a group card, and a quoted channel post. Nothing may throw or
// crash; a card written, read and written again is written the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <nlohmann/json.hpp>

#include "server/channel_api.h"
#include "server/channel_api_records.h"
#include "server/invite_api.h"

namespace qz {
// The invite API's requests are never made here.
QCoro::Task<Json> qzService(Session, QString, Json) { co_return Json(); }
} // namespace qz

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    (void)qzInviteLink(text);
    (void)pastedInvite(text);
    (void)isInviteCode(text);
    (void)channelQuoteOf(text);
    for (const QString& line : text.split(u'\n')) (void)channelrec::isCardLabel(line);
    // A card written, read and written again is written the same.
    if (const std::optional<ChannelCard> card = ChannelCard::from(text)) {
        const QString written = card->toCard();
        const std::optional<ChannelCard> again = ChannelCard::from(written);
        if (!again || again->toCard() != written) std::abort();
        (void)card->fallback();
        (void)card->link();
    }
    if (const std::optional<GroupCard> card = GroupCard::from(text)) {
        const QString written = card->toText();
        const std::optional<GroupCard> again = GroupCard::from(written);
        if (!again || again->toText() != written) std::abort();
        (void)card->link();
        (void)card->copyText();
    }
    return 0;
}
