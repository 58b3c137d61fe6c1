// A credit block's text split fed arbitrary 16-bit text (separators, quotes
// and empty tokens included): the input's first half goes to the
// single-column area and its second half to the two-column area, then both
// halves swapped, on one block. No input may fail an assertion; every child
// stays inside its area's ids, and after the second pass each area holds
// exactly the tokens of its own text (none left over from the first).
#include "Engine/Frame/FrApi.h"
#include "Game/Windows/Feats/FeatsApi.h"
#include "Client/Const/ConstApi.h"
#include "support/FrFuzzWorld.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

void CtCheck(bool ok, const char* what) {
  if (ok) return;
  fprintf(stderr, "CreditsText: %s\n", what);
  abort();
}

// The text's tokens between ";", empty ones passed over.
uint32_t CtTokens(const std::u16string& text) {
  uint32_t n = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(u';', start);
    if (end == std::u16string::npos) end = text.size();
    if (end > start) ++n;
    start = end + 1;
  }
  return n;
}

// How many children in a row from `first`; none may sit past them below the limit's first ids.
uint32_t CtRun(FrId block, int32_t first) {
  uint32_t n = 0;
  while (FrGetChild(block, first + int32_t(n))) ++n;
  for (int32_t gap = 1; gap <= 4; ++gap) CtCheck(!FrGetChild(block, first + int32_t(n) + gap), "a child after a gap");
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 12)) return 0;
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = char16_t(data[i] | data[i + 1] << 8);
    if (!c) break;
    text.push_back(c);
  }
  const std::u16string a = text.substr(0, text.size() / 2), b = text.substr(text.size() / 2);

  FrFuzzWorld world;
  const uint8_t white[4] = {255, 255, 255, 255};
  FrDefineTextStyle(0, 0, 0, white, u"Body");
  const ConstCreditRec row{3, 100298, 100298, 100298, 100298};
  const FrId block = FrCreate(FrGetRoot(), 0, 1, CreditsCategoryProc, reinterpret_cast<uintptr_t>(&row), nullptr);
  CtCheck(block != 0, "no block");
  for (const auto& [single, two] : {std::pair{a, b}, std::pair{b, a}}) {
    CreditsCategorySetText(block, single.c_str(), CREDITS_BLOCK_SINGLE, CREDITS_BLOCK_SINGLE_LIMIT, true);
    CreditsCategorySetText(block, two.c_str(), CREDITS_BLOCK_TWO, CREDITS_BLOCK_TWO_LIMIT, true);
    FrFuzzWorld::Frame();
    CtCheck(CtRun(block, CREDITS_BLOCK_SINGLE) == CtTokens(single), "the single-column area's children");
    CtCheck(CtRun(block, CREDITS_BLOCK_TWO) == CtTokens(two), "the two-column area's children");
    CtCheck(!FrGetChild(block, CREDITS_BLOCK_HEADING) && !FrGetChild(block, CREDITS_BLOCK_SUBHEADING),
            "a heading without a heading text");
  }
  FrDestroy(block);
  return 0;
}
