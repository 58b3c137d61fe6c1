// The composer's arrays are the text system's strings: each change makes a
// new string in the text buffers, which the composer keeps by address.
#include "Base/rtl/AssertApi.h"
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "Client/Item/ItCliTextInternal.h"

#include <vector>

namespace {

// Kinds 7 to 12 carry texts; the composer's tags 10 to 12 are encoded strings.
std::vector<TextParam> Convert(const ItCliTextParam* params, uint32_t count) {
  std::vector<TextParam> out(count);
  for (uint32_t i = 0; i < count; ++i) {
    const bool isText = params[i].tag >= 7 && params[i].tag <= 12;
    static const wchar kEmpty[] = {0};
    const wchar* text = isText && !params[i].text ? kEmpty : params[i].text;
    out[i] = TextParam{params[i].tag, isText, params[i].number, isText ? text : nullptr};
  }
  return out;
}

bool Empty(const wchar* t) { return !t || !t[0]; }

}  // namespace

namespace ItCliText {
const wchar* FromId(uint32_t id) { return TextFromId(id); }
const wchar* FormatId(uint32_t id, const ItCliTextParam* params, uint32_t count) {
  std::vector<TextParam> p = Convert(params, count);
  return TextFormatIdList(id, TextParamList{p.data(), count, 0});
}
const wchar* Concat(const wchar* first, const wchar* second) {
  // An empty second part adds nothing (the text system refuses it).
  if (Empty(second)) return first ? first : TextFromId(1);
  return TextConcat(first, second);
}
void ArraySetId(const wchar** array, uint32_t id) { *array = TextFromId(id); }
void ArraySetIdFormat(const wchar** array, uint32_t id, const ItCliTextParam* params, uint32_t count) {
  *array = FormatId(id, params, count);
}
void ArrayAppendId(const wchar** array, uint32_t id) { *array = TextAppendId(*array, id); }
void ArrayAppendIdFormat(const wchar** array, uint32_t id, const ItCliTextParam* params, uint32_t count) {
  std::vector<TextParam> p = Convert(params, count);
  *array = TextAppendIdFormatList(*array, id, TextParamList{p.data(), count, 0});
}
void ArrayAppend(const wchar** array, const wchar* text) {
  if (Empty(text)) return;
  *array = TextConcat(*array, text);
}
}  // namespace ItCliText

const wchar* ItCliTextFromId(uint32_t id) { return TextFromId(id); }

// `text` with string 2 and then `id` joined; `literal` (may be null) is the
// string's literal parameter. Without a text, the string alone.
const wchar* ItCliTextAppendLine(const wchar* text, uint32_t id, const wchar* literal) {
  if (Empty(text)) return literal ? TextFormatId(id, 7, literal, 0) : TextFromId(id);
  const wchar* joined = TextAppendId(text, 2);
  return literal ? TextAppendIdFormat(joined, id, 7, literal, 0) : TextAppendId(joined, id);
}

bool ItCliTextIsEncoded(const wchar* text) { return TextIsEncoded(text); }
