// Text styles.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Looks up a text style's constant record by its index.
const ConstTextStyleRec* ConstGetTextStyle(uint32_t style) {
  EDASSERT(style < CONST_TEXT_STYLE_COUNT);
  return &kConstTextStyles[style];
}
