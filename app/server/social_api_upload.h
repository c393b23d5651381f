#pragma once
// How the last upload form carried its file part, so tests can tell a file streamed from disk
// from one held in memory.

#include <QtGlobal>

namespace qz {

struct UploadFormTrace {
    bool streamedFromDisk = false;   // the file part's body is the QFile itself
    qint64 partBytes = 0;            // bytes of the file part
};
UploadFormTrace lastUploadFormForTesting();

} // namespace qz
