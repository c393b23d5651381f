/*
 * Rethrows the exception being handled to learn its type; with none being handled, the bare throw
 * would end the program.
 */
#include "report_caught.h"

#include <QtGlobal>
#include <exception>

namespace qz {

void kxReportCaught(const char* what) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        qWarning("mivora: %s failed: %s", what, e.what());
    } catch (...) {
        qWarning("mivora: %s failed with an unknown exception", what);
    }
}

} // namespace qz
