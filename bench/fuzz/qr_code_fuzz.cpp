// Feeds arbitrary text to the readers of a scanned QR code: the app's own codes (a user, a contact
// card, a group or channel invite) and anything else split into its kind and rows. Nothing may
// throw or crash; a user code read and written again names the same ID.
#include <QRegularExpression>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "chat/qz_id.h"
#include "pages/qr_content.h"
#include "server/channel_api_records.h"

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (const std::optional<QString> id = qzQrUserID(text)) {
        static const QRegularExpression publicId(QStringLiteral("^[A-Za-z0-9]{1,32}$"));
        if (publicId.match(*id).hasMatch() && qzQrUserID(qzUserLink(*id)) != id) std::abort();
    }
    (void)qzCardCode(text);
    if (const std::optional<InviteLink> invite = qzInviteLink(text)) {
        if (invite->kind != QLatin1String("channel") && invite->kind != QLatin1String("group") &&
            invite->kind != QLatin1String("expired"))
            std::abort();
    }
    (void)qzCustomIdError(text);
    const QrContent content = readQrContent(text);
    if (content.link) {
        (void)qrLinkText(*content.link);
        // Only web links reach the launcher.
        const QString scheme = content.link->scheme().toLower();
        if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) std::abort();
    }
    return 0;
}
