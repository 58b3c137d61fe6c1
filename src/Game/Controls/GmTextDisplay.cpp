/*
 * Turns a text's length into a display time with no upper limit.
 */
#include "Game/Controls/GmTextDisplayApi.h"

#include "Base/rtl/AssertApi.h"

float GmTextDisplaySeconds(const wchar* text) {
  EDASSERTMSG(text, "GmTextDisplaySeconds: no text");
  uint32_t words = 0;
  while (text[words]) ++words;
  // 40 words give 1 + 3 = 4 s.
  return 1.0f + 0.075f * float(words);
}
