// The pieces of a notification that need no notification service: names, escaping, the sender's
// picture (downloaded or drawn) and its cache.

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFont>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTimer>

#include "native/media/picture.h"
#include "native/notify/notify.h"
#include "runner/host_utils.h"

#ifndef MIVORA_API_ORIGIN
#define MIVORA_API_ORIGIN ""
#endif

namespace qz {
namespace {

// InitialsColorIndex takes its sum modulo 7, so the number of colours here and that divisor have
// to change together. The entries carry no alpha; QColor::fromRgb ignores it and gives an opaque
// colour.
constexpr QRgb kInitialsPalette[7] = {0xE17076, 0xFAA774, 0xA695E7, 0x7BC862, 0x6EC9CB, 0x65AADD, 0xEE7AAE};
constexpr qint64 kFaceFreshMs = 24LL * 60 * 60 * 1000;
constexpr int kFaceDecodeEdge = 256;
// A face whose decoder would hold more than this (a GIF of a few bytes on a huge canvas, a
// progressive JPEG declaring a huge picture, an icon file hiding one) is not decoded: the initials
// stand in. As much as the app lets its own picture decodes hold at once.
constexpr qint64 kFaceDecodeHoldLimit = qint64(48) << 20;
constexpr int kInitialsSize = 192;

bool isNameBlank(char16_t u) { return u == u' ' || u == u'\t' || u == u'\r' || u == u'\n'; }
// Keeps tab and newline but drops carriage return, so "\r\n" in a message comes out as a plain
// "\n".
bool isDropped(char16_t u) { return u < 0x20 && u != u'\t' && u != u'\n'; }

// A variable that is set but empty still wins over the fallback, which lets the environment blank
// out a built-in value.
QString envOr(const char* name, const QString& fallback) {
    return qEnvironmentVariableIsSet(name) ? qEnvironmentVariable(name) : fallback;
}

// The origins the app's media URLs point at: the object store's (MIVORA_MEDIA_ORIGIN, else the
// API origin, else the default host's port 10005) and the API origin itself.
QList<QUrl> mediaOrigins() {
    QString api = envOr("MIVORA_API_ORIGIN", QStringLiteral(MIVORA_API_ORIGIN)).trimmed();
    QString host = envOr("MIVORA_DEFAULT_HOST", QStringLiteral("127.0.0.1")).trimmed();
    if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
    // With no API origin and no media origin set, this falls back to plain http on the default
    // host. With only the API origin set, both entries of the list are the same, which does no
    // harm to a lookup.
    const QString media = envOr("MIVORA_MEDIA_ORIGIN", api.isEmpty() ? QStringLiteral("http://") + host + QStringLiteral(":10005") : api).trimmed();
    QList<QUrl> out;
    for (const QString& o : {media, api}) {
        const QUrl u(o);
        // A blank or malformed origin is left out, so it can never match a URL.
        if (u.isValid() && !u.host().isEmpty()) out << u;
    }
    return out;
}

// Fills in the scheme's default port, so an origin written without a port equals the same one
// written with :443 for https or :80 for http.
int effectivePort(const QUrl& u) { return u.port(u.scheme() == u"https" ? 443 : 80); }

QImage circleCrop(const QImage& square) {
    const int size = std::min(square.width(), square.height());
    QImage out(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels; without this fill the corners outside the circle
    // would show garbage.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, size, size));
    p.setClipPath(clip);
    // Takes the centred square: a 300x200 picture gives size 200 and a source starting at x 50, y
    // 0.
    const QRect src((square.width() - size) / 2, (square.height() - size) / 2, size, size);
    p.drawImage(QRect(0, 0, size, size), square, src);
    p.end();
    return out;
}

} // namespace

// Mixes in each UTF-16 unit by xor, then multiplies, wrapping at 64 bits. The result must stay the
// same from run to run, because the cached face files are named by it; a change here orphans them.
std::uint64_t TextHash(const QString& text) {
    std::uint64_t h = 0x14650FB0739D0383ULL;
    for (QChar c : text) {
        h ^= c.unicode();
        h *= 0x100000001B3ULL;
    }
    return h;
}

// Zero-padded to 16 hex digits, so a hash of 0x1F ends in "1f" after fourteen zeros and every tag
// has the same length.
QString ToastTag(const QString& thread) { return QStringLiteral("%1").arg(TextHash(thread), 16, 16, QLatin1Char('0')); }

// Works in one pass over the input, so the ampersands it writes are not escaped again. Text that
// arrives already escaped is escaped a second time.
QString MarkupEscape(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&apos;"); break;
        default:
            if (!isDropped(c.unicode())) out += c;
        }
    }
    return out;
}

QString PlainNotifyText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!isDropped(c.unicode())) out += c;
    return out;
}

// Adds up the UTF-16 units of the whole name, blanks included: "Al" is 65 + 108 = 173, and 173 % 7
// picks index 5. An empty name gives 0.
int InitialsColorIndex(const QString& name) {
    std::uint64_t sum = 0;
    for (QChar c : name) sum += c.unicode();
    return int(sum % 7);
}

QImage DrawInitials(const QString& name, int size) {
    if (size <= 0) return {};
    qsizetype first = 0;
    while (first < name.size() && isNameBlank(name[first].unicode())) ++first;
    if (first == name.size()) return {};
    QString glyph = name.mid(first, 1);
    // A character outside the basic plane takes two units; half of one would not draw as a glyph.
    if (name[first].isHighSurrogate() && first + 1 < name.size()) glyph += name[first + 1];
    glyph = glyph.toUpper();

    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(QColor::fromRgb(kInitialsPalette[InitialsColorIndex(name)]));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setBold(true);
    // At size 192 this is 80 pixels (80.64 cut down). The lower bound matters for sizes 1 and 2,
    // which would otherwise round to 0, not a valid pixel size.
    font.setPixelSize(std::max(1, int(0.42 * size)));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(0, 0, size, size), Qt::AlignCenter | Qt::TextSingleLine, glyph);
    p.end();
    return image;
}

bool IsProductMediaUrl(const QUrl& url) {
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https") || url.host().isEmpty()) return false;
    if (!url.userInfo().isEmpty()) return false;
    // Host and effective port must both match one origin; the path is not looked at. The origins
    // are read from the environment again on each call.
    for (const QUrl& origin : mediaOrigins())
        if (origin.host().compare(url.host(), Qt::CaseInsensitive) == 0 && effectivePort(origin) == effectivePort(url))
            return true;
    return false;
}

// Blocks the calling thread in a local event loop until the reply finishes, fails or is aborted.
// An empty body counts as failure, and on failure bytes is left empty.
bool HttpGet(const QUrl& url, int timeoutMs, QByteArray& bytes) {
    bytes.clear();
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https")) return false;
    QNetworkAccessManager nam;
    QNetworkRequest request(url);
    // Redirects are followed only within the same origin, so the origin check the caller made on
    // the URL still holds for where the bytes come from.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Mivora"));
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = nam.get(request);
    QEventLoop loop;
    bool tooLarge = false;
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&] {
        bytes += reply->readAll();
        // Checked as the data arrives, so an oversized body is given up midway. The abort emits
        // finished, which ends the loop.
        if (bytes.size() > kFaceDownloadMaxBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out restarts with every byte; this one bounds the whole exchange.
    QTimer::singleShot(timeoutMs, &loop, [reply] { reply->abort(); });
    // If the reply had already finished, its signal would have come before the loop ran and exec
    // would have no quit to wait for.
    if (!reply->isFinished()) loop.exec();
    if (!tooLarge && reply->error() == QNetworkReply::NoError) bytes += reply->readAll();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool ok = !tooLarge && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299 &&
                    bytes.size() <= kFaceDownloadMaxBytes;
    delete reply;
    if (!ok) bytes.clear();
    return !bytes.isEmpty();
}

QString FacesDir() {
    const QString base = LocalDataDir();
    if (base.isEmpty()) return {};
    const QString dir = base + QStringLiteral("/faces");
    QDir().mkpath(dir);
    return dir;
}

// Returns the path of a round PNG, or an empty string when there is neither a usable picture nor a
// drawable name. It may wait on the network, so Notify runs it on a worker thread.
QString AvatarFile(const QString& icon, const QString& faceName) {
    const QString dir = FacesDir();
    if (dir.isEmpty()) return {};
    // Icon and name both go into the key, so a change of either makes a new file instead of
    // showing the old face.
    const QString path = dir + QStringLiteral("/%1.png").arg(TextHash(icon + u'|' + faceName), 16, 16, QLatin1Char('0'));

    const QFileInfo cached(path);
    if (cached.exists()) {
        const qint64 age = cached.lastModified().msecsTo(QDateTime::currentDateTime());
        if (age >= 0 && age < kFaceFreshMs) return path; // a time in the future counts as old
    }

    QImage picture;
    if (icon.size() >= 4 && icon.startsWith(QLatin1String("http"))) {
        const QUrl url(icon);
        QByteArray bytes;
        Bitmap decoded;
        // The order matters: the origin is checked before anything is fetched, and the decoder's
        // memory need before anything is decoded.
        if (IsProductMediaUrl(url) && HttpGet(url, kFaceDownloadTimeoutMs, bytes) && !DecodeHoldsMoreThan(bytes, kFaceDecodeHoldLimit) &&
            DecodeBytes(bytes, kFaceDecodeEdge, decoded) && !decoded.empty())
            picture = decoded.toImage();
    }
    // Reached with no picture when the icon is missing, refused, not downloaded or not decoded;
    // the initials then take its place and are cached in the same way.
    if (picture.isNull() || picture.width() == 0 || picture.height() == 0) {
        if (!faceName.isEmpty()) picture = DrawInitials(faceName, kInitialsSize);
    }
    if (picture.isNull()) return {};
    // Notification servers show the picture as given: the round crop is made here.
    QByteArray png;
    if (!EncodePng(Bitmap::fromImage(circleCrop(picture)), png) || png.isEmpty()) return {};
    // Two workers may make the same face at once: each replaces the file whole.
    QSaveFile file(path);
    // QSaveFile writes to a temporary file and renames it on commit, so a failure before that
    // leaves any earlier file untouched.
    if (!file.open(QIODevice::WriteOnly) || file.write(png) != png.size() || !file.commit()) return {};
    return path;
}

} // namespace qz
