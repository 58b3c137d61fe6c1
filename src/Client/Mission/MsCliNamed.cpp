// The server's named values. Not built yet: the operations take their
// messages and change nothing.
#include "Client/Mission/MsCliInternal.h"

void MsCliContext::MsCliConfigSetText(const char*, const wchar*) {}
void MsCliContext::MsCliConfigSetValue(const char*, uint32_t) {}
void MsCliContext::MsCliConfigSetValueB(const char*, uint32_t) {}
