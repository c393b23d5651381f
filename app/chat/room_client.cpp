#include "chat/room_client.h"

namespace qz {

namespace {
RoomClientMaker& maker() {
    static RoomClientMaker m;
    return m;
}
} // namespace

ConnectionQuality qualityFromName(const QString& name) {
    if (name == QLatin1String("excellent")) return ConnectionQuality::excellent;
    if (name == QLatin1String("good")) return ConnectionQuality::good;
    if (name == QLatin1String("poor")) return ConnectionQuality::poor;
    if (name == QLatin1String("lost")) return ConnectionQuality::lost;
    return ConnectionQuality::unknown;
}

QString qualityName(ConnectionQuality quality) {
    switch (quality) {
    case ConnectionQuality::excellent: return QStringLiteral("excellent");
    case ConnectionQuality::good: return QStringLiteral("good");
    case ConnectionQuality::poor: return QStringLiteral("poor");
    case ConnectionQuality::lost: return QStringLiteral("lost");
    case ConnectionQuality::unknown: break;
    }
    return QStringLiteral("unknown");
}

void setRoomClientMaker(RoomClientMaker m) { maker() = std::move(m); }

std::shared_ptr<RoomClient> makeRoomClient() {
    const RoomClientMaker& m = maker();
    return m ? m() : nullptr;
}

} // namespace qz
