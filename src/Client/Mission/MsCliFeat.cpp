// Feat lists: the server sends a list (a, b) entry by entry and then marks
// it complete; a complete list answers requests for a minute.
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliInternal.h"
#include "Net/Proto/MissionMsgApi.h"

namespace {

constexpr uint32_t kFeatNameChars = 20;

// Only the low 16 bits of each number enter the key: (3, 5) gives 0x00030005, and (0x10003, 5)
// gives the same key and so the same list.
uint32_t FeatKey(uint32_t a, uint32_t b) { return (a & 0xFFFF) << 16 | (b & 0xFFFF); }

// A list that the server marked complete starts afresh with its next entry.
void Reopen(MsCliFeatList* list) {
  if (!list->complete) return;
  list->entries.clear();
  list->complete = false;
}

}  // namespace

void MsCliContext::MsCliFeatAdd(uint32_t a, uint32_t value, uint32_t b, uint32_t index, uint32_t value2,
                                const wchar* text, uint32_t count, const uint32_t* names) {
  const uint32_t key = FeatKey(a, b);
  // At the limit only a new key is refused; a list already held can still take entries.
  if (feats.size() >= MS_CLI_FEAT_LISTS_MAX && !feats.count(key)) {
    LogMsg(2, "MsCliFeatAdd (%u, %u): more than %u feat lists; dropped", a, b, MS_CLI_FEAT_LISTS_MAX);
    return;
  }
  MsCliFeatList& list = feats[key];
  Reopen(&list);
  // The entry's pointers lead into this object's own strings, so it is allocated separately:
  // growing the vector moves the owning pointer and not the strings.
  auto held = std::make_unique<MsCliFeatHeld>();
  held->text.assign(text ? text : u"");
  const uint32_t n = count < MS_CLI_FEAT_STRINGS ? count : MS_CLI_FEAT_STRINGS;
  const auto* strings = reinterpret_cast<const wchar(*)[kFeatNameChars]>(names);
  for (uint32_t i = 0; i < n; ++i) held->strings[i].assign(strings[i]);  // terminated by the handler
  MsCliFeatEntry& e = held->entry;
  e = MsCliFeatEntry{a, value, b, index, value2, held->text.c_str(), n, {}};
  for (uint32_t i = 0; i < n; ++i) e.strings[i] = held->strings[i].c_str();
  // Entries may come in any order. Index 3 on an empty list makes four slots, of which 0 to 2 stay
  // null until filled.
  if (index >= list.entries.size()) list.entries.resize(index + 1);
  list.entries[index] = std::move(held);
}

void MsCliContext::MsCliFeatTouch(uint32_t a, uint32_t b) {
  auto found = feats.find(FeatKey(a, b));
  if (found == feats.end()) return;
  MsCliFeatList& list = found->second;
  // A second mark with no entry in between empties the list and leaves it complete, with no
  // entries.
  Reopen(&list);
  list.complete = true;
  list.doneTime = TimeGetMs();
  GameEvtMissionFeatsRec rec{a, b};
  GameEvtSend<GameEvtMissionFeats>(&rec);
}

void MsCliRequestFeats(uint32_t a, uint32_t b) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return;
  auto found = c->feats.find(FeatKey(a, b));
  // The unsigned difference stays right when the tick counter wraps. A list without its mark does
  // not count as an answer, so it is requested again.
  if (found != c->feats.end() && found->second.complete &&
      TimeGetMs() - found->second.doneTime < MS_CLI_FEAT_CACHE_MS) {
    GameEvtMissionFeatsRec rec{a, b};
    GameEvtSend<GameEvtMissionFeats>(&rec);
    return;
  }
  MsCliMsgSend147(a, b);
}

const MsCliFeatEntry* MsCliGetFeatEntry(uint32_t a, uint32_t b, uint32_t index) {
  MsCliContext* c = MsCliGetContext();
  if (!c) return nullptr;
  auto found = c->feats.find(FeatKey(a, b));
  if (found == c->feats.end() || index >= found->second.entries.size()) return nullptr;
  // A gap in the indices holds null here. The pointer returned lasts until the slot is replaced or
  // the list reopens.
  const auto& held = found->second.entries[index];
  return held ? &held->entry : nullptr;
}
