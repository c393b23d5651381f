#pragma once
// The codes that name one person in a QR code or a shared link: the user code, the contact-card
// code and the user link, and the rule a custom ID must follow. The one definition shared by the
// link handler, the scan page and the people pages; pure functions that never raise.

#include <QString>
#include <optional>

namespace qz {

// The user ID or public ID a text names: "mivora:u:" + ID; a link on the product's web site or
// "mivora://open" whose query u holds 1 to 32 letters and digits; or a path "u/<ID>" on a host
// naming the product, or on none. None otherwise.
std::optional<QString> qzQrUserID(const QString& text);
// A contact-card code (12 to 32 of A-Z a-z 0-9 _ -): the query c of a web-site or "mivora" link,
// or a web-site path of exactly "c/<code>". None otherwise.
std::optional<QString> qzCardCode(const QString& text);
// The web-site link whose query u carries the trimmed public ID.
QString qzUserLink(const QString& publicID);
// None when the typed custom ID is acceptable (empty clears it), else the message to show.
std::optional<QString> qzCustomIdError(const QString& text);

} // namespace qz
