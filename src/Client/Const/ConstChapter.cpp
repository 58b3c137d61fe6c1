// The chapters' text ids.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

// Answers three separate words for a chapter, one from each of three parallel tables; valid
// chapters are 0 to 5.
uint32_t ConstGetChapterWordA(uint32_t chapter) {
  EDASSERT(chapter < 6);
  return kConstChapterA[chapter];
}

uint32_t ConstGetChapterWordB(uint32_t chapter) {
  EDASSERT(chapter < 6);
  return kConstChapterB[chapter];
}

uint32_t ConstGetChapter(uint32_t chapter) {
  EDASSERT(chapter < 6);
  return kConstChapterC[chapter];
}
