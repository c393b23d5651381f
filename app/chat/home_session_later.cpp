// Steps that belong to other topics of the session (typing and presence, friends, reload, read
// state, alerts, channels, push), called in place. Each moves to its topic's file when built.

#include "home_session.h"

namespace qz {


} // namespace qz
