// The non-client area: entry points the other modules call, empty until the
// module is built.
#include "Engine/Frame/FrInternal.h"

void FrNonClientRedecodeTitles() {}
