#pragma once
// The one record in which a local file travels before it is sent or used: picked, dropped,
// pasted, recorded or produced by an editor; with the small functions that tell its media kind
// and write its size.

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace qz {

struct PickedFile {
    // Files above this are left on disk: bytes stay empty and consumers read from path.
    static constexpr qint64 kMaxInMemory = 25165824; // 24 MiB

    QString name = {};    // shown and sent; never empty when made by a picker
    QString type = {};    // MIME type, may be empty
    QByteArray bytes = {};
    qint64 seconds = 0;
    QString path = {};
    qint64 size = 0; // 0 when the producer did not learn it

    // size when known, else the number of bytes held.
    qint64 length() const { return size >= 1 ? size : bytes.size(); }
    bool operator==(const PickedFile&) const = default;
};

// A pick that the user must be told about; message is ready to show.
class PickException : public std::exception {
public:
    explicit PickException(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

// "video", "image" or "file"; a video name or type wins over an image type.
QString mediaKindOf(const PickedFile& file);
// The lower-case extension, or "" (none, a trailing dot, or longer than 5 characters).
QString fileExtension(const QString& name);
// "image", "video" or "": whether the media viewer can show a file of that name.
QString viewableKind(const QString& name);
// "512 B", "1.5 MB", "100 KB"; "" below 1.
QString fileSizeLabel(qint64 bytes);

} // namespace qz
