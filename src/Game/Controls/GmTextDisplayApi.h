#pragma once
// How long a text stays on screen (labels, notices, speech).
#include "Base/rtl/BaseTypesApi.h"

// 1 s plus 0.075 s per 16-bit word of the encoded text before its zero. A
// null text is a fatal assertion.
float GmTextDisplaySeconds(const wchar* text);
