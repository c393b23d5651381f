#pragma once
// The one part of an HTTP reply our own code reads: its header block, line by line as libcurl
// hands it over (libcurl frames the reply and checks its syntax first).

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QList>
#include <QPair>
#include <vector>

namespace qz {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// The reply's header block as callers see it: repeated fields joined (", ", Set-Cookie lines by
// "\n", Location the last one), each field where it last appeared. Linear in the number of lines.
class HttpHeadReader {
public:
    // One line of the header block as libcurl hands it (with its line end). False when the head
    // is badly formed (a bad status line, a field with no name) or larger than kMaxBytes.
    bool feed(QByteArrayView line);
    // Starts over for the next reply (an interim one or a redirect came first).
    void reset();
    static constexpr qsizetype kMaxBytes = 256 * 1024;

    int status() const { return status_; }
    bool ended() const { return ended_; }
    HttpHeaders headers() const;
    QByteArray value(const QByteArray& lowerName) const;
    // The body's length as Content-Length gives it: -1 when absent, -2 when not one number (a bad
    // value, or repeated fields that disagree).
    qint64 contentLength() const;

private:
    struct Field {
        QByteArray name;
        QByteArray value;
        qsizetype last = 0;
    };
    std::vector<Field> fields_;
    QHash<QByteArray, std::size_t> byName_;
    qsizetype lines_ = 0;
    qsizetype bytes_ = 0;
    int status_ = 0;
    bool ended_ = false;
    std::size_t lastField_ = std::size_t(-1);
};

} // namespace qz
