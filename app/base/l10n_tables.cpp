/*
 * Reads a compiled .qm file into a hash from source text to translation. After the 16 leading
 * bytes the file is a run of sections, and the message section is a run of records made of tagged
 * fields; loadQm() walks the first and readMessages() the second, both through a Reader that
 * refuses to step past its end. Keys are built by lSenseKey(), which the look-up of a text in one
 * sense uses too.
 */
#include "l10n_tables.h"

#include <QtEndian>

#include "l10n.h"

namespace qz {

// The tables' key of a text in one sense: they are read with it and looked up with it.
QString lSenseKey(const QString& source, const QString& comment) {
    // The separator lrelease itself puts between a text and its comment: it never occurs in either.
    return comment.isEmpty() ? source : source + QChar(0x4) + comment;
}

namespace {

const uchar kQmMagic[16] = {0x3c, 0xb8, 0x64, 0x18, 0xca, 0xef, 0x9c, 0x95,
                            0xcd, 0x21, 0x1c, 0xbf, 0x60, 0xa1, 0xbd, 0xdd};

enum : uchar { SectionMessages = 0x69 };

// Tags of one message record.
enum : uchar {
    TagEnd = 1,
    TagSourceText16 = 2,
    TagTranslation = 3,
    TagContext16 = 4,
    TagObsolete1 = 5,
    TagSourceText = 6,
    TagContext = 7,
    TagComment = 8,
};

// A cursor over memory it does not own. A read that would pass the end returns false and leaves
// the position and the output as they were.
class Reader {
public:
    Reader(const uchar* at, qsizetype size) : at_(at), end_(at + size) {}
    bool atEnd() const { return at_ >= end_; }
    bool byte(uchar& out) {
        if (end_ - at_ < 1) return false;
        out = *at_++;
        return true;
    }
    bool u32(quint32& out) {
        if (end_ - at_ < 4) return false;
        out = qFromBigEndian<quint32>(at_);
        at_ += 4;
        return true;
    }
    bool bytes(quint32 n, const uchar*& out) {
        // Compares with what is left rather than adding n to the pointer first, since a damaged
        // length could carry that far past the buffer.
        if (quint64(end_ - at_) < n) return false;
        out = at_;
        at_ += n;
        return true;
    }

private:
    const uchar* at_;
    const uchar* end_;
};

bool readMessages(Reader r, QHash<QString, QString>& out) {
    while (!r.atEnd()) {
        QString source, translation, comment;
        bool haveSource = false, haveTranslation = false;
        for (;;) {
            uchar tag;
            if (!r.byte(tag)) return false;
            if (tag == TagEnd) break;
            quint32 len = 0;
            const uchar* data = nullptr;
            switch (tag) {
            case TagObsolete1:
                if (!r.u32(len)) return false;
                break;
            case TagTranslation:
                if (!r.u32(len)) return false;
                // No bytes follow this length, and haveTranslation stays false, so the text falls
                // back instead of showing empty.
                if (len == 0xffffffffu) break; // a null translation
                if ((len & 1) || !r.bytes(len, data)) return false;
                if (!haveTranslation) { // numerus forms follow the first; none are used here
                    translation.resize(len / 2);
                    // Two bytes make one UTF-16 unit, high byte first: 4e 2d becomes U+4E2D.
                    for (quint32 i = 0; i < len / 2; ++i)
                        translation[i] = QChar(qFromBigEndian<quint16>(data + 2 * i));
                    haveTranslation = true;
                }
                break;
            case TagSourceText:
                if (!r.u32(len) || !r.bytes(len, data)) return false;
                source = QString::fromUtf8(reinterpret_cast<const char*>(data), len);
                haveSource = true;
                break;
            case TagComment:
                if (!r.u32(len) || !r.bytes(len, data)) return false;
                comment = QString::fromUtf8(reinterpret_cast<const char*>(data), len);
                break;
            case TagSourceText16:
            case TagContext16:
            case TagContext:
                if (!r.u32(len) || !r.bytes(len, data)) return false;
                break;
            default:
                // The layout of an unknown field is unknown too, so it cannot be stepped over.
                return false;
            }
        }
        // The context is not part of the key, so of two messages with the same text and comment
        // the later one wins.
        if (haveSource && haveTranslation && !source.isEmpty()) out.insert(lSenseKey(source, comment), translation);
    }
    return true;
}

} // namespace

bool L10nTable::loadQm(const QByteArray& qm) {
    entries_.clear();
    const auto* p = reinterpret_cast<const uchar*>(qm.constData());
    if (qm.size() < 16 || memcmp(p, kQmMagic, 16) != 0) return false;
    Reader r(p + 16, qm.size() - 16);
    // Filled apart from entries_, so a file that fails halfway leaves the table empty and not half
    // read.
    QHash<QString, QString> entries;
    while (!r.atEnd()) {
        uchar tag;
        quint32 len;
        const uchar* data;
        if (!r.byte(tag) || !r.u32(len) || !r.bytes(len, data)) return false;
        if (tag == SectionMessages && !readMessages(Reader(data, len), entries)) return false;
    }
    entries_ = std::move(entries);
    return true;
}

} // namespace qz
