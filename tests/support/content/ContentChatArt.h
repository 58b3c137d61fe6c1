#pragma once
// The chat window's art: the tab pages' background (a 32 x 32 nine-grid, a
// dark glass with a light rim) and the mode button's icons (64 x 64, cells
// of 40 x 32 from the top: cell 0 an arrow up, "open the chat", cell 1 an
// arrow down, "close it").
#include "support/content/ContentUi.h"

#include <vector>

constexpr uint32_t kContentChatPageFile = 134756, kContentChatModeFile = 143014;
std::vector<ContentUiFile> ContentChatArt();
