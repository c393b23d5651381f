#pragma once
// Network pictures for the kit's views (avatars first): a URL from a server is fetched only when
// it passes the app's one URL gate, decoded at the width the view asks for, and kept in the
// process-wide picture cache, so a face shown in many rows is fetched and decoded once.

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

namespace qz {

// Calls done with the picture of url decoded at decodeWidth pixels when it is wider (the height
// follows its aspect ratio), or with a null picture when the URL is not the product's, the fetch
// fails or the bytes are no picture. done comes at once on a cache hit, else later on the UI
// thread, and never after ctx is gone. Requests for the same picture share one fetch.
void netImageSized(const QString& url, int decodeWidth, QObject* ctx, std::function<void(QImage)> done);

// The cache key of a picture at a decode width.
QString netImageKey(const QString& url, int decodeWidth);

// Fetches started since the process began (tests check sharing and cache hits with it).
int netImageFetches();

} // namespace qz
