// Font records and the character ranges the text system draws.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const ConstFontRec* ConstGetFont(uint32_t font) {
  EDASSERT(font <= 119);
  return &kConstFonts[font];
}

const ConstUnicodeRange* ConstGetUnicodeRanges(uint32_t* count) {
  *count = 14;
  return kConstUnicodeRanges;
}
