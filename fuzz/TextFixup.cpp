// Display texts as a decode assembles them, from string files and servers:
// any 16-bit words, with the control words below 0x0A other than 1 and 3
// replaced as the template unpacker replaces them. The first byte picks the
// language (0 to 18), the second the player's sex. The pass must never fail,
// must end its output with its only 0 word, must write no word below 0x0A,
// and must stay within its bound: the input's words plus two for each '['.
#include "Base/rtl/PropApi.h"
#include "Engine/Text/TextInternal.h"

#include <cstdlib>
#include <vector>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const uint32_t language = data[0] % 19;
  const uint32_t sex = data[1] & 1;
  data += 2;
  size -= 2;

  std::vector<wchar> text;
  size_t brackets = 0;
  for (size_t i = 0; i + 1 < size; i += 2) {
    wchar c = wchar(data[i] | data[i + 1] << 8);
    if (c < STRING_CHAR_FIRST && c != TERM_INTERMEDIATE && c != CONCAT_LITERAL) c = 0x1A;
    brackets += c == u'[';
    text.push_back(c);
  }
  text.push_back(TERM_FINAL);

  // One block for the whole run, holding only a text context (the other
  // slots' services have no part here), made current only during the pass.
  static TextContext context;
  static PropSet* const block = PropCreate(PROP_FLAG_NO_CTORS);
  PropSet* previous = ExeGetContext();
  ExeSetContext(block);
  PropSetSlot(PROP_SLOT_TEXT_CACHE, &context);
  Array<wchar> out;
  TextFixupApply(&out, text.data(), language, sex);
  Check(TextGetContext()->fixups.runs.IsEmpty());
  ExeSetContext(previous);

  Check(out.Count() >= 1 && out.Last() == 0);
  Check(out.Count() - 1 <= (text.size() - 1) + 2 * brackets);
  for (uint32_t i = 0; i + 1 < out.Count(); ++i) Check(out.Data()[i] >= STRING_CHAR_FIRST);
  return 0;
}
