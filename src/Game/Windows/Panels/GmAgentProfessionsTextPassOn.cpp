// The profession-and-level text until its own part is built: the empty text,
// so a commander's title shows the name alone.
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Panels/GmCommanderApi.h"

const wchar* GmAgentProfessionsText(uint32_t) { return TextFromId(TextIdEmpty); }
