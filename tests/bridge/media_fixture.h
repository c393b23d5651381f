#pragma once
// The media services' tests share this: the app's cache and downloads folders and its preferences
// in a folder of the test's own, every process-wide media service fresh, a backend whose object
// store holds what a test puts there, and small pictures made on the spot.

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "bridge/animated_pictures.h"
#include "bridge/download_center.h"
#include "bridge/net_image.h"
#include "bridge/net_image_io.h"
#include "bridge/platform_bridge_io.h"
#include "bridge/visual_media_cache.h"
#include "clock.h"
#include "dev_server.h"
#include "base/picture_cache.h"
#include "../server/server_fixture.h"

namespace qz::test {

inline void resetMediaServices() {
    DownloadCenter::resetForTesting();
    VisualMedia::resetForTesting();
    AnimatedPictures::resetForTesting();
    PictureCache::instance().clear();
    forgetPictureLoadsForTesting();
    resetDiskImagesForTesting();
}

// The app's cache and downloads folders of the test's own, and the media services fresh.
class MediaFolders {
public:
    MediaFolders() : oldCache_(qgetenv("XDG_CACHE_HOME")), oldData_(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_CACHE_HOME", dir_.filePath(QStringLiteral("cache")).toUtf8());
        qputenv("XDG_DATA_HOME", dir_.filePath(QStringLiteral("data")).toUtf8());
        resetMediaServices();
    }
    ~MediaFolders() {
        resetMediaServices();
        qputenv("XDG_CACHE_HOME", oldCache_);
        qputenv("XDG_DATA_HOME", oldData_);
    }
    MediaFolders(const MediaFolders&) = delete;
    MediaFolders& operator=(const MediaFolders&) = delete;

    QString root() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QByteArray oldCache_;
    QByteArray oldData_;
};

// The folders and a private preferences store.
class MediaSandbox : public MediaFolders {
public:
    StoreSandbox& store() { return store_; }

private:
    StoreSandbox store_;
};

// A backend whose object store the test fills; every endpoint points at it.
struct ObjectBackend {
    dev::DevServer server;
    std::unique_ptr<OriginScope> origin;
    ObjectBackend() {
        if (server.start()) origin = std::make_unique<OriginScope>(server.origin());
    }
    bool ok() const { return server.isListening(); }
    // Stores bytes under key; answers the object's URL.
    QString put(const QString& key, const QByteArray& bytes, const QString& type = QStringLiteral("image/png")) {
        server.db().exec("INSERT OR REPLACE INTO im_objects (key, content_type, owner_id, data, create_time) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {key, type, QStringLiteral("u1"), bytes, Clock::now()});
        return server.origin() + QStringLiteral("/openim/") + key;
    }
    // Requests for the object (the app asks for it under the doubled "/openim/openim/" form).
    int fetches(const QString& key) const {
        return int(server.requestsTo(QStringLiteral("/openim/") + key).size() +
                   server.requestsTo(QStringLiteral("/openim/openim/") + key).size());
    }
};

// Holds a file that cannot be deleted while this lives, as one held by another program: its folder
// made read-only, or, for the superuser whom that does not stop, the file marked immutable. ok()
// is false where neither works.
class UndeletableFile {
public:
    explicit UndeletableFile(QString path) : path_(std::move(path)), folder_(QFileInfo(path_).absolutePath()) {
        if (::geteuid() != 0) {
            held_ = QFile::setPermissions(folder_, QFile::ReadOwner | QFile::ExeOwner);
            byFolder_ = held_;
            return;
        }
        held_ = setImmutable(true);
    }
    ~UndeletableFile() {
        if (!held_) return;
        if (byFolder_) QFile::setPermissions(folder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        else setImmutable(false);
    }
    UndeletableFile(const UndeletableFile&) = delete;
    UndeletableFile& operator=(const UndeletableFile&) = delete;
    bool ok() const { return held_; }

private:
    bool setImmutable(bool on) {
        const int fd = ::open(QFile::encodeName(path_).constData(), O_RDONLY | O_NONBLOCK);
        if (fd < 0) return false;
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (done) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return done;
    }
    QString path_;
    QString folder_;
    bool held_ = false;
    bool byFolder_ = false;
};

inline QByteArray encode(const QImage& image, const char* format = "PNG") {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return out;
}

// A GIF of 1x1 frames, each of the colour index given (0 red, 1 blue), shown for delayCs
// hundredths of a second, looping.
inline QByteArray gifOf(const QList<int>& frames, int delayCs = 10) {
    QByteArray g("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\xff", 19);
    g += QByteArray("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (int index : frames) {
        g += QByteArray("\x21\xf9\x04\x00", 4) + char(delayCs) + QByteArray("\x00\x00\x00", 3);
        g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        // Minimum code size 2; the codes clear, the index, end (3 bits each).
        g += QByteArray("\x02\x02", 2) + char(index ? 0x4c : 0x44) + QByteArray("\x01\x00", 2);
    }
    return g + ';';
}

// A GIF whose frames are 1x1 at the top left of a canvas of the given size (its logical screen),
// colour indexes 0, 1, 0 ... (red, blue); with transparency, index 0 is transparent.
inline QByteArray gifOnCanvas(QSize canvas, int frames, bool transparent) {
    QByteArray g = gifOf({});
    g.chop(1);
    qToLittleEndian<quint16>(quint16(canvas.width()), g.data() + 6);
    qToLittleEndian<quint16>(quint16(canvas.height()), g.data() + 8);
    for (int i = 0; i < frames; ++i) {
        g += QByteArray("\x21\xf9\x04", 3) + char(transparent ? 1 : 0) + QByteArray("\x0a\x00\x00\x00", 4);
        g += QByteArray("\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00", 10);
        g += QByteArray("\x02\x02", 2) + char(i % 2 ? 0x4c : 0x44) + QByteArray("\x01\x00", 2);
    }
    return g + ';';
}

inline QByteArray png(QSize size, QColor colour) {
    QImage img(size, QImage::Format_RGB32);
    img.fill(colour);
    return encode(img);
}

// The JPEG with an EXIF orientation entry (1 ... 8; 6 = turn 90 degrees clockwise to show) put
// right after its start-of-image marker, as a phone camera writes it.
inline QByteArray withOrientation(const QByteArray& jpeg, int value) {
    QByteArray tiff("II*\0", 4);
    char b[4];
    const auto le16 = [&](quint16 v) { qToLittleEndian<quint16>(v, b); tiff.append(b, 2); };
    const auto le32 = [&](quint32 v) { qToLittleEndian<quint32>(v, b); tiff.append(b, 4); };
    le32(8);       // the first directory
    le16(1);       // one entry
    le16(0x0112);  // orientation
    le16(3);       // SHORT
    le32(1);
    le32(quint32(value));
    le32(0);       // no next directory
    const QByteArray app1 = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray seg("\xff\xe1", 2);
    qToBigEndian<quint16>(quint16(app1.size() + 2), b);
    seg.append(b, 2);
    seg.append(app1);
    return jpeg.left(2) + seg + jpeg.mid(2);
}

// What one load delivered.
struct Got {
    int calls = 0;
    QImage image;
    std::function<void(QImage)> done() {
        return [this](QImage img) {
            ++calls;
            image = std::move(img);
        };
    }
};

} // namespace qz::test
