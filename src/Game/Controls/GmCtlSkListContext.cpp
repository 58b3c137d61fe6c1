// The skill lists' owner contexts: per owner, the states the lists share
// (above all which groups are open) and which attributes the owner has, so
// that a gained attribute opens its group in every list of that owner.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Game/Controls/GmCtlSkListApi.h"

#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t kGmSkCtxNoContext = GM_SKLIST_CONTEXTS;
constexpr uint32_t kGmSkCtxAttributes = 51;  // 0-50
constexpr uint32_t kGmSkCtxAttributeKind = 1, kGmSkCtxAttributeSlot = 0;

struct GmSkCtxKey {
  uint32_t kind, slot, value;
  bool operator==(const GmSkCtxKey&) const = default;
};
struct GmSkCtxKeyHash {
  size_t operator()(const GmSkCtxKey& k) const {
    return (size_t(k.value) * 0x9E3779B1u) ^ (size_t(k.slot) << 3) ^ k.kind;
  }
};

struct GmSkCtxOwner {
  std::unordered_map<GmSkCtxKey, uint32_t, GmSkCtxKeyHash> entries;
  // Bit n while the owner has attribute n; trailing zero words are dropped.
  std::vector<uint32_t> attributeBits;
};

// Built before the start-up driver runs; one per owner index.
GmSkCtxOwner g_gmSkCtx[GM_SKLIST_CONTEXTS];

uint32_t GmSkCtxDefault(uint32_t kind, uint32_t slot, uint32_t value) {
  return kind == kGmSkCtxAttributeKind && slot == kGmSkCtxAttributeSlot && value <= 50 ? 0 : 1;
}

// 0 for the player's agent, hero index + 1, else no context.
uint32_t GmSkCtxIndexOf(uint32_t owner) {
  if (!owner) return kGmSkCtxNoContext;
  if (owner == ChCliGetPlayerAgentId()) return 0;
  if (!ChCliFindHeroByAgent(owner)) return kGmSkCtxNoContext;
  uint32_t cursor = 0;
  while (const ChCliActiveHero* hero = ChCliHeroLookup(&cursor))
    if (hero->agentId == owner) return cursor < GM_SKLIST_CONTEXTS ? cursor : kGmSkCtxNoContext;
  return kGmSkCtxNoContext;
}

void GmSkCtxBroadcast(const GmSkCtxKey& key, uint32_t state, uint32_t owner) {
  GameEvtGmSkListContextRec rec{key.kind, key.slot, key.value, state, owner};
  GameEvtSend<GameEvtGmSkListContext>(&rec);
}

void GmSkCtxCheckKey(const GmSkCtxKey& key) {
  EDASSERT(key.kind < GM_SKLIST_CONTEXT_KINDS);
  EDASSERT(key.slot < GM_SKLIST_CONTEXT_SLOTS);
}

// Stores the state (an entry only where it differs from the default);
// a change is broadcast.
void GmSkCtxSet(GmSkCtxOwner& ctx, const GmSkCtxKey& key, uint32_t state, uint32_t owner) {
  GmSkCtxCheckKey(key);
  auto it = ctx.entries.find(key);
  const uint32_t before = it != ctx.entries.end() ? it->second : GmSkCtxDefault(key.kind, key.slot, key.value);
  if (it == ctx.entries.end()) {
    if (state == before) return;
    ctx.entries.emplace(key, state);
  } else {
    it->second = state;
  }
  if (state != before) GmSkCtxBroadcast(key, state, owner);
}

bool GmSkCtxHasBit(const GmSkCtxOwner& ctx, uint32_t n) {
  return n / 32 < ctx.attributeBits.size() && (ctx.attributeBits[n / 32] >> (n % 32) & 1);
}

void GmSkCtxUpdateAttribute(GmSkCtxOwner& ctx, uint32_t attribute, uint32_t owner) {
  EDASSERT(attribute < kGmSkCtxAttributes);
  // An agent the server has not described has no attributes yet.
  const AttribSlot* slot = ChCliHasAttributeRecord(owner) ? ChCliGetAgentAttribute(owner, attribute) : nullptr;
  const bool has = slot && slot->base != 0;
  if (has == GmSkCtxHasBit(ctx, attribute)) return;
  const uint32_t word = attribute / 32, bit = 1u << (attribute % 32);
  if (has) {
    if (ctx.attributeBits.size() <= word) ctx.attributeBits.resize(word + 1, 0);
    ctx.attributeBits[word] |= bit;
  } else {
    ctx.attributeBits[word] &= ~bit;
    while (!ctx.attributeBits.empty() && ctx.attributeBits.back() == 0) ctx.attributeBits.pop_back();
  }
  GmSkCtxSet(ctx, {kGmSkCtxAttributeKind, kGmSkCtxAttributeSlot, GmCtlSkListAttributeGroup(attribute, GM_SKLIST_NO_TITLE)},
             has ? 1 : 0, owner);
}

void GmSkCtxUpdateAll(GmSkCtxOwner& ctx, uint32_t owner) {
  for (uint32_t n = kGmSkCtxAttributes; n-- > 0;) GmSkCtxUpdateAttribute(ctx, n, owner);
}

}  // namespace

uint32_t GmCtlSkListAttributeGroup(uint32_t attribute, uint32_t title) {
  if (attribute == GM_SKLIST_NO_ATTRIBUTE) return title == GM_SKLIST_NO_TITLE ? GM_SKLIST_NO_ATTRIBUTE : title + 52;
  if (title != GM_SKLIST_NO_TITLE) {
    // Skill records are content: a skill with both groups by its attribute.
    static bool logged = false;
    if (!logged) LogMsg(2, "skill list: a skill with attribute %u and title %u groups by its attribute", attribute, title);
    logged = true;
  }
  return attribute;
}

uint32_t GmCtlSkListContextQuery(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value) {
  if (!owner || kind >= GM_SKLIST_CONTEXT_KINDS) return 1;
  const uint32_t index = GmSkCtxIndexOf(owner);
  if (index != kGmSkCtxNoContext) {
    const auto& entries = g_gmSkCtx[index].entries;
    if (auto it = entries.find({kind, slot, value}); it != entries.end()) return it->second;
  }
  return GmSkCtxDefault(kind, slot, value);
}

void GmCtlSkListContextToggle(uint32_t owner, uint32_t kind, uint32_t slot, uint32_t value) {
  const uint32_t index = GmSkCtxIndexOf(owner);
  if (index == kGmSkCtxNoContext) return;
  const GmSkCtxKey key{kind, slot, value};
  GmSkCtxCheckKey(key);
  GmSkCtxOwner& ctx = g_gmSkCtx[index];
  auto it = ctx.entries.try_emplace(key, GmSkCtxDefault(kind, slot, value)).first;
  it->second = it->second ? 0 : 1;
  GmSkCtxBroadcast(key, it->second, owner);
}

void GmCtlSkListContextUpdateAttribute(uint32_t owner, uint32_t attribute) {
  if (attribute >= kGmSkCtxAttributes) return;
  const uint32_t index = GmSkCtxIndexOf(owner);
  if (index != kGmSkCtxNoContext) GmSkCtxUpdateAttribute(g_gmSkCtx[index], attribute, owner);
}

void GmCtlSkListCollectOwners() {
  if (const uint32_t player = ChCliGetPlayerAgentId()) GmSkCtxUpdateAll(g_gmSkCtx[0], player);
  uint32_t cursor = 0;
  while (const ChCliActiveHero* hero = ChCliHeroLookup(&cursor)) {
    // The hero table is the server's: one past the contexts is logged and skipped.
    const uint32_t index = GmSkCtxIndexOf(hero->agentId);
    if (index == kGmSkCtxNoContext) {
      LOG_AT(2, "skill list: hero agent %u has no owner context", hero->agentId);
      continue;
    }
    GmSkCtxUpdateAll(g_gmSkCtx[index], hero->agentId);
  }
}

void GmCtlSkListContextUpdateOwner(uint32_t follower, uint32_t ownerPlayer) {
  if (!ownerPlayer || ownerPlayer != MsCliGetPlayerNumber()) return;
  const uint32_t index = GmSkCtxIndexOf(follower);
  if (index != kGmSkCtxNoContext) GmSkCtxUpdateAll(g_gmSkCtx[index], follower);
}

void GmCtlSkListContextClearAll() {
  for (GmSkCtxOwner& ctx : g_gmSkCtx) {
    ctx.entries.clear();
    ctx.attributeBits.clear();
  }
}
