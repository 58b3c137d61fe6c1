#pragma once
// Shared by the path module's files.
#include "Engine/Path/PathApi.h"

// Level-1 lines of the module; a recorded session played back keeps its own log.
void PathLog(const wchar* format, ...);

// Frees the planes' blocks and vertex lists, last plane first.
void PathFreePlanes(Array<PathPlane>* planes);

// Test seam: lets the loop guards' once-per-run line be written again.
void PathDirTestResetGuardLine();
