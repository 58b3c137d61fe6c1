// The string files of each language and the string source the text system reads.
#include "Base/rtl/AssertApi.h"
#include "Client/Const/ConstDataInternal.h"

const wchar* const* ConstGetLanguageFiles(uint32_t language) {
  EDASSERT(language < CONST_TEXT_LANGUAGES);
  return kConstLanguageFiles[language];
}

const ConstStringSourceRec* ConstGetStringSource() { return &kConstStringSource; }
