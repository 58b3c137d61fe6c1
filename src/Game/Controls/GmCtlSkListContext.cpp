// The skill list's owner contexts. Until the skill list is built there are
// none, so clearing them all has nothing to do.
#include "Game/Controls/GmCtlSkListApi.h"

void GmCtlSkListContextClearAll() {}
