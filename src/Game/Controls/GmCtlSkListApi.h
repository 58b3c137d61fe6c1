#pragma once
// The skill list control's owner contexts.
// Empties every owner context (the game-UI context's reset calls it).
void GmCtlSkListContextClearAll();
