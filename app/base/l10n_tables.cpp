#include "l10n_tables.h"

#include <QResource>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <mutex>

// The compiled tables are built into this library's resources under /i18n.
static void initL10nResources() {
    Q_INIT_RESOURCE(mivora_translations);
}

namespace qz {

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
        QString source, translation;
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
                if (len == 0xffffffffu) break; // a null translation
                if ((len & 1) || !r.bytes(len, data)) return false;
                if (!haveTranslation) { // numerus forms follow the first; none are used here
                    translation.resize(len / 2);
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
            case TagSourceText16:
            case TagContext16:
            case TagContext:
            case TagComment:
                if (!r.u32(len) || !r.bytes(len, data)) return false;
                break;
            default:
                return false;
            }
        }
        if (haveSource && haveTranslation && !source.isEmpty()) out.insert(source, translation);
    }
    return true;
}

} // namespace

bool L10nTable::loadQm(const QByteArray& qm) {
    entries_.clear();
    const auto* p = reinterpret_cast<const uchar*>(qm.constData());
    if (qm.size() < 16 || memcmp(p, kQmMagic, 16) != 0) return false;
    Reader r(p + 16, qm.size() - 16);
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

namespace {

L10nTable loadTable(const char* file) {
    initL10nResources();
    L10nTable table;
    const QResource res(QStringLiteral(":/i18n/") + QLatin1String(file));
    // Stored uncompressed, so the table is read where it lies in the library.
    const QByteArray qm = !res.isValid() ? QByteArray()
                          : res.compressionAlgorithm() == QResource::NoCompression
                              ? QByteArray::fromRawData(reinterpret_cast<const char*>(res.data()), res.size())
                              : res.uncompressedData();
    if (!table.loadQm(qm))
        qWarning("l10n: the built-in table %s is missing or damaged; texts show in the source language", file);
    return table;
}

const L10nTable* gOverrides[4] = {nullptr, nullptr, nullptr, nullptr};

} // namespace

void overrideL10nTablesForTests(const L10nTable* en, const L10nTable* zhHant, const L10nTable* ja) {
    gOverrides[int(QzLang::en)] = en;
    gOverrides[int(QzLang::zhHant)] = zhHant;
    gOverrides[int(QzLang::ja)] = ja;
}

namespace {

// One built-in table: read once, on a worker when asked ahead of its first use (the start asks for
// the language it shows while it builds its first page), else at its first use.
class BuiltInTable {
public:
    explicit BuiltInTable(const char* file) : file_(file) {}
    void preload() {
        std::call_once(started_, [this] { reading_ = QtConcurrent::run(&loadTable, file_); });
    }
    const L10nTable& get() {
        std::call_once(done_, [this] {
            preload();
            // A read not started yet by the pool is run here instead of waited for.
            table_ = reading_.result();
        });
        return table_;
    }

private:
    const char* file_;
    std::once_flag started_, done_;
    QFuture<L10nTable> reading_;
    L10nTable table_;
};

BuiltInTable* builtIn(QzLang lang) {
    static BuiltInTable en("mivora_en.qm"), zhHant("mivora_zh_Hant.qm"), ja("mivora_ja.qm");
    switch (lang) {
    case QzLang::en: return &en;
    case QzLang::zhHant: return &zhHant;
    case QzLang::ja: return &ja;
    case QzLang::zh: break;
    }
    return nullptr;
}

} // namespace

const L10nTable& l10nTable(QzLang lang) {
    if (const L10nTable* o = gOverrides[int(lang)]) return *o;
    // Each table is read on its own first use: a start in one language reads only that one (and
    // English, its fallback), not all three.
    if (BuiltInTable* t = builtIn(lang)) return t->get();
    static const L10nTable none;
    return none;
}

void preloadL10nTables(QzLang lang) {
    if (BuiltInTable* t = builtIn(lang)) t->preload();
    // English stands in for the entries a table lacks.
    if (lang == QzLang::zhHant || lang == QzLang::ja) builtIn(QzLang::en)->preload();
}

} // namespace qz
