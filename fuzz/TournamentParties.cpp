// A tournament group as the server may send it: up to 64 party records with
// arbitrary opponent indices, states, active flags, numbers and names
// without terminators, and any stage and view mode. The pairing may not
// crash or list a party twice in one category, and every row names a party
// of the group; the numbers' texts keep every digit.
#include "Base/rtl/ByteReaderApi.h"
#include "Game/Windows/Tournament/AtnApi.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint32_t head = 0, stage = 0, mode = 0;
  if (!in.U8(&head) || !in.U8(&stage) || !in.U8(&mode)) return 0;
  const uint32_t count = head % 65;
  std::vector<MsCliBracketItem> parties(count);
  for (MsCliBracketItem& p : parties) {
    uint32_t v = 0;
    for (wchar& c : p.name) c = in.U16(&v) ? wchar(v) : wchar(0x41);
    for (wchar& c : p.tag) c = in.U16(&v) ? wchar(v) : wchar(0x42);
    p.value = in.U32(&v) ? v : ATN_NO_OPPONENT;
    for (uint32_t& w : p.values) w = in.U32(&v) ? v : 0;
    p.serial = in.U8(&v) ? v : 0;
  }
  std::vector<const MsCliBracketItem*> ptrs;
  for (const MsCliBracketItem& p : parties) ptrs.push_back(&p);
  const std::vector<AtnRow> rows = AtnPairParties(ptrs.data(), count, stage % 5, mode % 3);
  std::vector<uint8_t> seen(3 * 65, 0);
  for (const AtnRow& r : rows) {
    if (r.party >= count || r.category > 2 || r.value > ATN_ROW_SINGLE) __builtin_trap();
    if (seen[r.category * 65 + r.party]++) __builtin_trap();
    const MsCliBracketItem& p = parties[r.party];
    const uint32_t* block = r.category == 1 ? AtnPartyBlockRound(p) : AtnPartyBlockAll(p);
    const std::u16string f = AtnFormatThreeDigits(block[4]);
    if (f.size() < 3 || std::to_string(block[4]).size() > f.size()) __builtin_trap();
    if (AtnPartyStateText(AtnPartyState(p)) == 0) __builtin_trap();
  }
  return 0;
}
