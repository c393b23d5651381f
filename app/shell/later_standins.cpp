/*
 * Keeps one process-wide flag that listen() sets and listening() reads back.
 */
#include "later_standins.h"

namespace qz {

namespace {
bool g_callListening = false;
} // namespace

void CallNative::listen() { g_callListening = true; }
bool CallNative::listening() { return g_callListening; }

} // namespace qz
