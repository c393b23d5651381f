#pragma once
// Stand-ins for the pages later parts provide (a person's page, a chat's auto-delete page),
// registered under their route names.

namespace qz {

void installPageStandIns();

} // namespace qz
