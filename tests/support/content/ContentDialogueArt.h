#pragma once
// The demo content's art of the NPC dialogue window: its answer icons (a
// sheet of 32 x 32 and a sheet of 16 x 16 symbols, each symbol drawn plain
// and lit in two cells side by side) and the answer buttons' faces.
#include "support/content/ContentUi.h"

#include <vector>

std::vector<ContentUiFile> ContentDialogueArt();
