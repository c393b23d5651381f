#pragma once
// A probe for start-up measurements: with MIVORA_PAINT_PROBE set to a widget's object name, the
// program writes "painted <name>" on its standard output once that widget and everything showing
// inside it have been painted, and quits. The start-up benchmark runs the program with it; without it nothing is installed.

namespace qz {

// After the application object exists.
void InstallPaintProbe();

} // namespace qz
