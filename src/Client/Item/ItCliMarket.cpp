// The market lists: entries staged one message at a time, then committed to
// one of six lists at once.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/TimeApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Item/ItCliInternal.h"

using namespace ItemClient;

namespace {

// Collects market entries in one staging vector shared by the lists; a commit moves the whole
// batch into one list and replaces what that list held. A list is allocated on its first commit
// and freed by a clear. Change events go out once the list they name has been altered, so a
// handler that reads the list sees its new contents.
void Announce(uint32_t list, uint32_t count) {
  GameEvtMarketListChangedRec rec{list, count};
  GameEvtSend<GameEvtMarketListChanged>(&rec);
}

}  // namespace

void ItCliMarketStage(uint32_t a, uint32_t b, uint32_t c, uint32_t ageSeconds) {
  ItCliContext* ctx = ItCliCtx();
  if (ctx->staging.size() >= IT_MARKET_STAGED_MAX) {
    if (!ctx->stagingFullLogged)
      LogMsg(2, "ItCliMarketStage: more than %u entries before a commit; dropped", IT_MARKET_STAGED_MAX);
    ctx->stagingFullLogged = true;
    return;
  }
  // The age becomes an absolute time at once, so it does not go stale while the entry waits: 60
  // seconds at time 1000 is stored as 940.
  ctx->staging.push_back(MarketEntry{a, b, c, TimeGetUnixTime() - ageSeconds});
}

void ItCliMarketCommit(uint32_t list, uint32_t value) {
  EDASSERT(list < IT_MARKET_LISTS);
  ItCliContext* ctx = ItCliCtx();
  std::unique_ptr<MarketList>& l = ctx->markets[list];
  if (!l) l = std::make_unique<MarketList>();
  l->entries.clear();
  const uint32_t moved = uint32_t(ctx->staging.size());
  ctx->stagingFullLogged = false;
  if (moved) {
    // The swap moves the batch without copying entries and leaves the list's emptied vector behind
    // for the next staging.
    l->entries.swap(ctx->staging);
    ctx->staging.clear();
  }
  l->value = value;
  Announce(list, moved);
}

void ItCliMarketRemoveItem(uint32_t itemId) {
  ItCliContext* ctx = ItCliCtx();
  for (uint32_t n = 0; n < IT_MARKET_LISTS; ++n) {
    MarketList* l = ctx->markets[n].get();
    if (!l) continue;
    for (size_t i = 0; i < l->entries.size(); ++i) {
      if (l->entries[i].a != itemId) continue;
      const uint32_t before = uint32_t(l->entries.size());
      // The last entry fills the hole, so order is not kept: removing A from A, B, C leaves C, B.
      l->entries[i] = l->entries.back();
      l->entries.pop_back();
      Announce(n, before);
      break;
    }
  }
}

void ItCliMarketClearIn(ItCliContext* ctx, bool announce) {
  for (uint32_t n = 0; n < IT_MARKET_LISTS; ++n) {
    if (!ctx->markets[n]) continue;
    ctx->markets[n].reset();
    if (announce) Announce(n, 0);
  }
  ctx->staging.clear();
  ctx->staging.shrink_to_fit();
  ctx->stagingFullLogged = false;
}

void ItCliMarketClear() { ItCliMarketClearIn(ItCliCtx(), true); }

uint32_t ItCliMarketGetList(uint32_t list, const uint32_t** out) {
  EDASSERT(list < IT_MARKET_LISTS);
  static_assert(sizeof(MarketEntry) == 16, "an entry is four words");
  const MarketList* l = ItCliCtx()->markets[list].get();
  // Points into the list's own storage, so a later commit, removal or clear can leave it dangling;
  // the returned count is in entries of four words, not in words.
  if (out) *out = l && !l->entries.empty() ? &l->entries[0].a : nullptr;
  return l ? uint32_t(l->entries.size()) : 0;
}
