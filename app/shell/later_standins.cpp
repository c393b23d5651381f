#include "later_standins.h"

#include <QLabel>
#include <QVBoxLayout>

#include "kx_style.h"
#include "l10n.h"
#include "qz_logo.h"

namespace qz {

namespace {
bool g_callListening = false;
} // namespace

void CallNative::listen() { g_callListening = true; }
bool CallNative::listening() { return g_callListening; }

} // namespace qz
