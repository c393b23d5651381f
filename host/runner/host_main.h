#pragma once

#include <QString>

namespace qz {
// The app library: "data/libmivora_app.so" in the program's own folder; "" when that folder cannot
// be told.
QString AppLibraryPath();

// The program's whole life: start-up, the event loop, shutdown. Answers the exit code.
int HostMain(int argc, char** argv);
} // namespace qz
