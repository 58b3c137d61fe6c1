// Item names from server data: any type, flags, options, quantities and
// modifier words go through the composer with the text and constant fakes.
// No input may fail an assertion or crash.
#include "Net/Proto/ItemNameFakes.h"

#include <cstring>
#include <vector>

static uint32_t Take(const uint8_t*& p, const uint8_t* end, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n && p < end; ++i) v |= uint32_t(*p++) << (8 * i);
  return v;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  const uint32_t type = Take(p, end, 1);
  const uint32_t options = Take(p, end, 2);
  const uint32_t itemFlags = Take(p, end, 4);
  const uint32_t quantity = Take(p, end, 4);
  const uint32_t amount = Take(p, end, 4);
  const uint32_t g = Take(p, end, 4);
  const uint32_t extra = Take(p, end, 4);
  std::vector<uint32_t> words;
  while (p < end && words.size() < 512) words.push_back(Take(p, end, 4));

  FakeItemText text;
  FakeItemConsts consts;
  ItemNameComposer c;
  HText full = nullptr, single = nullptr, desc = nullptr;
  ItemNameBuild(&c, text.Literal("base"), quantity, type, extra, options, itemFlags, amount, g,
                uint32_t(words.size()), words.data(), &full, &single, &desc);
  (void)FakeItemText::Render(full);
  (void)FakeItemText::Render(single);
  (void)FakeItemText::Render(desc);
  return 0;
}
