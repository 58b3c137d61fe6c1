#pragma once
// The text system's builders behind the composer's text seam. The composer's
// parameter record and the text system's share a name, so the two sides meet
// here through a record of the composer's layout.
#include "Base/rtl/BaseTypesApi.h"

struct ItCliTextParam {
  uint32_t tag;
  uint32_t number;
  const wchar* text;
};

namespace ItCliText {
const wchar* FromId(uint32_t id);
const wchar* FormatId(uint32_t id, const ItCliTextParam* params, uint32_t count);
const wchar* Concat(const wchar* first, const wchar* second);
void ArraySetId(const wchar** array, uint32_t id);
void ArraySetIdFormat(const wchar** array, uint32_t id, const ItCliTextParam* params, uint32_t count);
void ArrayAppendId(const wchar** array, uint32_t id);
void ArrayAppendIdFormat(const wchar** array, uint32_t id, const ItCliTextParam* params, uint32_t count);
void ArrayAppend(const wchar** array, const wchar* text);
}  // namespace ItCliText
