#pragma once

namespace qz {
// The program's whole life: start-up, the event loop, shutdown. Answers the exit code.
int HostMain(int argc, char** argv);
} // namespace qz
