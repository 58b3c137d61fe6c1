// The select screen's saved custom order, as the account's preference block
// brings it: the first byte gives the character count (0 to 40) and the
// slots beyond it, the rest is the saved string up to its first zero byte.
// The order is applied and rewritten (as an invalid one is). No input may crash or
// read past the string; the positions form a permutation; applying the
// rewritten string puts every character where it was and needs no rewrite.
#include "Base/rtl/ByteReaderApi.h"
#include "Ui/UiChSelectApi.h"

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint32_t head = 0;
  if (!in.U8(&head)) return 0;
  const uint32_t characters = head % 41, entries = characters + (head / 41) % 4;
  size_t length = 0;
  while (length < in.Left() && length < 255 && in.pos[length]) ++length;
  // A copy of exactly the string's bytes, so that a read past it is caught.
  std::vector<uint8_t> saved(in.pos, in.pos + length);
  std::vector<int32_t> order(entries + 1, -7);
  UiChSelectApplyOrder(saved.data(), uint32_t(length), entries, order.data());
  std::vector<bool> seen(entries, false);
  for (uint32_t k = 0; k < entries; ++k) {
    if (order[k] < 0 || uint32_t(order[k]) >= entries || seen[uint32_t(order[k])]) __builtin_trap();
    seen[uint32_t(order[k])] = true;
  }
  if (order[entries] != -7) __builtin_trap();
  uint8_t rewritten[64];
  const uint32_t bytes = UiChSelectOrderBytes(order.data(), characters, rewritten, sizeof rewritten);
  if (bytes != characters + (characters % 2 ? 3 : 2)) __builtin_trap();
  for (uint32_t k = characters; k < bytes; ++k)
    if (rewritten[k]) __builtin_trap();
  std::vector<uint8_t> again(rewritten, rewritten + characters);
  std::vector<int32_t> second(entries + 1, -7);
  if (!UiChSelectApplyOrder(again.data(), characters, entries, second.data())) __builtin_trap();
  // Empty slots are alike: the characters' positions are what must hold.
  for (uint32_t k = 0; k < characters; ++k)
    if (second[k] != order[k]) __builtin_trap();
  return 0;
}
