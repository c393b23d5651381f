// Feeds arbitrary text to the readers of server replies and cards: the one lenient JSON reader
// with its depth limit, the field readers, channel records and channel cards. They never raise
// and never crash; what they read is printed again, as the app stores it.
#include <cstddef>
#include <cstdint>
#include <nlohmann/json.hpp>

#include "server/channel_api_records.h"
#include "server/json_util.h"
#include "server/proto_min.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);
    if (const auto j = parseJson(bytes)) {
        (void)toJsonBytes(*j);
        (void)jsonText(*j, "errMsg");
        (void)jsonInt(*j, "errCode", -1);
        const Json& inner = j->is_object() && j->contains("data") ? (*j)["data"] : *j;
        (void)ChannelInfo::fromJson(inner);
        (void)ChannelPost::fromJson(inner);
    }
    if (const auto card = ChannelCard::from(text)) {
        (void)card->toCard();
        (void)card->link();
    }
    (void)mentionMap(parseReceivedJson(bytes.toStdString()));
    return 0;
}
