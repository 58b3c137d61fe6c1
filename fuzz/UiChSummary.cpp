// Character summaries as the pre-game screens get them: a character-list
// entry of 132 bytes, its summary length taken as the server sent it, then a
// second summary of the bytes that follow. Both are decoded, and each
// decoded summary updates the other record. No input may fail an
// assertion, crash or read past the entry's 64 summary bytes (the refusal
// code after them is poisoned); a failed decode leaves the cleared record;
// an update that stored something answers no change the second time.
#include "Ui/UiChSummaryApi.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define UI_CH_SUMMARY_FUZZ_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define UI_CH_SUMMARY_FUZZ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define UI_CH_SUMMARY_FUZZ_POISON(p, n) ((void)(p), (void)(n))
#define UI_CH_SUMMARY_FUZZ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

void UiChSummaryFuzzCheckCleared(const UiChSummary& s) {
  if (s.appearance || s.campaign != 1 || s.level || s.map || s.secondary || s.district != UI_CH_DISTRICT_NONE ||
      UiChSummaryHasGuildHall(s))
    __builtin_trap();
}

void UiChSummaryFuzzUpdate(UiChSummary* target, const UiChSummary& from, uint32_t outpost) {
  uint32_t ids[UI_CH_SUMMARY_ITEMS] = {}, dyes[UI_CH_SUMMARY_ITEMS] = {}, colours[UI_CH_SUMMARY_ITEMS] = {};
  const uint32_t count = from.items.Count() < UI_CH_SUMMARY_ITEMS ? from.items.Count() : UI_CH_SUMMARY_ITEMS;
  for (uint32_t i = 0; i < count; ++i) UiChSummaryGetItem(from, i, &ids[i], &dyes[i], &colours[i]);
  UiChSummaryValues v = {};
  v.pvp = from.pvp;
  v.outpost = outpost;
  v.map = from.map;
  v.district = from.district;
  memcpy(v.guildHall, from.guildHall, sizeof v.guildHall);
  v.appearance = from.appearance;
  v.campaign = from.campaign;
  v.count = count;
  v.ids = ids;
  v.dyes = dyes;
  v.colours = colours;
  v.secondary = from.secondary;
  v.level = from.level;
  v.flag = from.flag;
  UiChSummaryUpdate(target, v);
  if (UiChSummaryUpdate(target, v)) __builtin_trap();
  UiChSummaryGetProfession(*target);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < sizeof(GcCharacterEntry) || size > 4096) return 0;
  auto* entry = static_cast<GcCharacterEntry*>(malloc(sizeof(GcCharacterEntry)));
  memcpy(entry, data, sizeof *entry);
  UI_CH_SUMMARY_FUZZ_POISON(&entry->value, sizeof entry->value);
  UiChSummary first, second;
  uint32_t converted = 0;
  if (!UiChSummaryDecodeEntry(&first, *entry, &converted)) UiChSummaryFuzzCheckCleared(first);
  UI_CH_SUMMARY_FUZZ_UNPOISON(&entry->value, sizeof entry->value);
  const uint32_t outpost = entry->value & 1;
  free(entry);

  const uint8_t* rest = data + sizeof(GcCharacterEntry);
  const uint32_t restSize = uint32_t(size - sizeof(GcCharacterEntry));
  if (!UiChSummaryDecode(&second, restSize, restSize ? rest : nullptr, &converted)) UiChSummaryFuzzCheckCleared(second);

  UiChSummaryFuzzUpdate(&first, second, outpost);
  UiChSummaryFuzzUpdate(&second, first, outpost ^ 1);
  Array<uint8_t> bytes;
  UiChSummaryEncode(first, &bytes);
  UiChSummary back;
  if (bytes.Count() > UI_CH_SUMMARY_MAX || !UiChSummaryDecode(&back, bytes.Count(), bytes.Data(), nullptr) ||
      back.appearance != first.appearance)
    __builtin_trap();
  return 0;
}
