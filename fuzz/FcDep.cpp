// The dependency table over outside bytes: a flag byte, a request count, the
// requested base ids, then the table. Loading must refuse a bad table whole;
// an expansion must end with every file once, each requested file that has
// a record among them, and give the same again on the same input.
#include "Archive/FcDepApi.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <set>

static void Check(bool ok) {
  if (!ok) abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 1u << 20) return 0;
  const bool noDeps = data[0] & 1;
  const size_t requests = data[1];
  if (size < 2 + 4 * requests) return 0;
  const uint8_t* table = data + 2 + 4 * requests;
  const uint32_t tableSize = uint32_t(size - 2 - 4 * requests);

  FcDepFree();
  Array<FcDepPair> parsed;
  uint32_t parse = FcDepParse(tableSize, table, &parsed);
  uint32_t load = FcDepLoad(tableSize, table);
  Array<FcDepPair> all;
  FcDepListAll(&all);
  if (load) {
    Check(all.IsEmpty());
    Check(parse == load || (load == FC_DEP_ERROR_DUPLICATE && parse == 0));
  } else {
    Check(parse == 0 && parsed.Count() == all.Count());
    for (uint32_t i = 0; i < all.Count(); ++i) {
      Check(all[i].baseId == parsed[i].baseId && all[i].versionId == parsed[i].versionId);
    }
    // The same table again is refused whole, unless it is empty.
    Check(FcDepLoad(tableSize, table) == (all.IsEmpty() ? 0 : FC_DEP_ERROR_DUPLICATE));
    Array<FcDepPair> again;
    FcDepListAll(&again);
    Check(again.Count() == all.Count());
  }
  std::map<uint32_t, uint32_t> versions;
  for (const FcDepPair& p : all) versions[p.baseId] = p.versionId;

  Array<FcDepPair> input;
  for (size_t i = 0; i < requests; ++i) {
    uint32_t base;
    memcpy(&base, data + 2 + 4 * i, 4);
    input.Add({0, base});
  }
  // One state for every run, as the file client keeps one: it must come
  // back empty from each expansion whatever the table was.
  static FcDepExpandState* state = nullptr;
  Array<FcDepPair> first = input, second = input;
  FcDepExpand(&first, &state, noDeps);
  FcDepExpand(&second, &state, noDeps);
  Check(first.Count() == second.Count());
  std::set<uint32_t> seen;
  for (uint32_t i = 0; i < first.Count(); ++i) {
    Check(first[i].baseId == second[i].baseId && first[i].versionId == second[i].versionId);
    Check(seen.insert(first[i].baseId).second);
    Check(versions.count(first[i].baseId) && versions[first[i].baseId] == first[i].versionId);
  }
  for (const FcDepPair& p : input) Check(!versions.count(p.baseId) || seen.count(p.baseId));
  if (noDeps) {
    std::set<uint32_t> asked;
    for (const FcDepPair& p : input) asked.insert(p.baseId);
    for (uint32_t b : seen) Check(asked.count(b));
  }
  FcDepFree();
  return 0;
}
