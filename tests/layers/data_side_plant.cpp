// A data domain's view of the account: the planted call of a view-facing accessor must not compile.

#include "chat/chat_core.h"
#include "chat/inbound.h"

void plantedReach(qz::ChatCore& core) {
    core.inbound();
#ifdef PLANT_NAV
    core.nav();
#endif
}
