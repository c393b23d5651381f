// Feeds arbitrary bytes to the reader of compiled translation tables (.qm), as a damaged or
// replaced table would reach it. It answers false and an empty table for what it cannot read, and
// never reads past the end.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "base/l10n_tables.h"

// The tables' resources are not built into the fuzz target.
int qInitResources_mivora_translations() { return 1; }

using namespace qz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    L10nTable table;
    if (!table.loadQm(bytes)) {
        if (table.size() != 0) std::abort();
        return 0;
    }
    for (const QString& key : table.keys())
        if (!table.find(key)) std::abort();
    return 0;
}
