// The skill helpers every window that shows skills shares: the rank the
// player or a hero has in a skill, whether the skill may be used on this
// map, its type text, and the use of a bar slot.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Common/GmWinCommonInternal.h"

namespace {

// Answers questions about one skill by looking up its record through the peers and weighing it
// against the character, the map and the preferences. An id without a record is logged in
// GmSkRecord and the caller falls back on a fixed answer: rank 0, not available, no target kind,
// text id 3 or zero seconds. Using a bar slot starts from the slot instead: it reads the skill
// there, picks a target and hands both to the peers. The type text gathers record fields into a
// query that GmSkTypeTextIdOf resolves. Nothing is kept here between calls.
constexpr uint32_t kGmSkAttribNone = 51, kGmSkTitleNone = 48;
constexpr uint32_t kGmSkRankMax = 15;
constexpr uint32_t kGmSkPrefConcise = 50, kGmSkPrefSealedSeed = 34;
constexpr uint32_t kGmSkAltNone = 3422;
constexpr uint32_t kGmSkMapOpenFirst = 721, kGmSkMapOpenLast = 725;
constexpr uint32_t kGmSkMapFlagRestrict = 0x40000;
constexpr uint32_t kGmSkFlagRestricted = 0x80000 | 0x2000000, kGmSkFlagElite = 0x4, kGmSkFlagAlt = 0x400000;
constexpr uint32_t kGmSkTierBroken = 0x1;
constexpr uint32_t kGmSkTargetFilterLast = 19, kGmSkTargetFilterGap = 17;

const ConstSkillRec* GmSkRecord(const char* op, uint32_t skill) {
  const ConstSkillRec* rec = GmWinPeersGet().Skill(skill);
  if (!rec) LogMsg(2, "%s (skill %u): no such skill", op, skill);
  return rec;
}

// A hero gets 0 before the assertion, which accepts the player alone. The result comes from the
// tier the player's track has reached, not from an attribute.
uint32_t GmSkTitleRank(const ConstSkillRec* rec, uint32_t skill, uint32_t agent) {
  GmWinPeers& p = GmWinPeersGet();
  if (p.IsHero(agent)) return 0;
  EDASSERTMSG(agent == p.PlayerAgent(), "GmSkGetAttributeRank: a title's rank is the player's");
  uint32_t cursor = 0;
  int32_t track;
  // The walk stops on the matching track or on a negative one at the end of the titles; the test
  // below tells the two apart, so a title the player lacks gives rank 0 without a log line.
  while ((track = p.NextTitle(&cursor)) >= 0 && uint32_t(track) != rec->title) {
  }
  if (track < 0) return 0;
  uint32_t tier = 0, divisor = 0, flags = 0, value = 0;
  p.TitleTrack(uint32_t(track), &tier, &divisor);
  if (!p.TitleTier(tier, &flags, &value)) {
    LogMsg(2, "GmSkGetAttributeRank (skill %u, title %u): tier %u beyond the tier table", skill, rec->title, tier);
    return 0;
  }
  // The server's tier record and divisor: a marked record or a zero divisor has no rank.
  if ((flags & kGmSkTierBroken) || divisor == 0) {
    LogMsg(2, "GmSkGetAttributeRank (skill %u, title %u): tier %u with flags 0x%x and divisor %u", skill,
           rec->title, tier, flags, divisor);
    return 0;
  }
  // The product is taken in 64 bits because value * 30 overflows 32 bits from 143165577 on. The
  // division truncates: value 100 with divisor 400 gives 3000 / 400 = 7. A value of half the
  // divisor already reaches the cap of 15.
  const uint64_t rank = uint64_t(value) * 30 / divisor;
  return rank > kGmSkRankMax ? kGmSkRankMax : uint32_t(rank);
}

// Accepts kinds 0 to 19 except 17. A refusal skips the search for a target but does not stop the
// use of the skill.
bool GmSkTargetKindUsable(uint32_t skill, uint32_t kind) {
  if (kind <= kGmSkTargetFilterLast && kind != kGmSkTargetFilterGap) return true;
  LogMsg(2, "GmSkUseBarSlot (skill %u): target kind %u has no filter", skill, kind);
  return false;
}

}  // namespace

uint32_t GmSkGetAttributeRankOwn(uint32_t skill, uint32_t agent) {
  EDASSERTMSG(agent, "GmSkGetAttributeRank: no character");
  const ConstSkillRec* rec = GmSkRecord("GmSkGetAttributeRank", skill);
  if (!rec) return 0;
  // The title is tested first, so a skill with a title takes its rank from there even if its
  // record names an attribute too.
  if (rec->title != kGmSkTitleNone) return GmSkTitleRank(rec, skill, agent);
  if (rec->attribute == kGmSkAttribNone) return 0;
  if (rec->attribute > kGmSkAttribNone) {
    LogMsg(2, "GmSkGetAttributeRank (skill %u): attribute %u out of range", skill, rec->attribute);
    return 0;
  }
  int32_t rank = 0;
  if (!GmWinPeersGet().AttributeRank(agent, rec->attribute, &rank)) return 0;
  // A negative rank must become 0 before the cast: -1 would turn into 4294967295.
  return rank < 0 ? 0 : uint32_t(rank);
}

// The tests run from the widest rule to the narrowest: open maps, the map's own restrictions, the
// sealed pool, then the campaign. An earlier answer ends the search, so their order matters.
uint32_t GmSkIsAvailableOwn(uint32_t skill) {
  if (skill == 0) return 1;
  const ConstSkillRec* rec = GmSkRecord("GmSkIsAvailable", skill);
  if (!rec) return 0;
  GmWinPeers& p = GmWinPeersGet();
  const uint32_t map = p.MapId();
  // These maps open every skill, whatever the map's restriction flags say.
  if (map >= kGmSkMapOpenFirst && map <= kGmSkMapOpenLast) return 1;
  if (const ConstMissionRec* mission = p.Mission(map)) {
    const uint32_t* w = mission->words;
    // Either of the two restricted bits in the skill is enough, but the map must carry its flag as
    // well.
    if ((rec->flags & kGmSkFlagRestricted) && (w[MISSION_W_FLAGS] & kGmSkMapFlagRestrict)) return 0;
    if ((rec->flags & kGmSkFlagElite) && w[MISSION_W_ZONE_CLASS] == 1 && w[MISSION_W_KIND] != 20) return 0;
  } else {
    LogMsg(2, "GmSkIsAvailable (skill %u): map %u has no mission record", skill, map);
  }
  const uint32_t seed = p.PrefValue(kGmSkPrefSealedSeed);
  // With seed 0 a sealed deck map is treated like any other and the campaign decides.
  if (p.IsSealedDeckMap(map) && seed != 0) {
    // The pool may be asked under the counterpart's id, while flags and profession still come from
    // the record of the skill asked about. A counterpart out of range is logged and the skill's
    // own id stays.
    uint32_t id = skill;
    if ((rec->flags & kGmSkFlagAlt) && rec->counterpart != kGmSkAltNone) {
      if (rec->counterpart < kGmSkAltNone)
        id = rec->counterpart;
      else
        LogMsg(2, "GmSkIsAvailable (skill %u): alternative %u out of range", skill, rec->counterpart);
    }
    const uint32_t elite = rec->flags & kGmSkFlagElite;
    if (elite && rec->profession != p.PrimaryProfession(p.PlayerAgent())) return 0;
    // The pool is asked with the skill's profession first, then with profession 0; one hit is
    // enough.
    return p.SealedPoolHas(id, seed, rec->profession, elite) || p.SealedPoolHas(id, seed, 0, elite) ? 1 : 0;
  }
  if (rec->campaign == 0) return 1;
  const uint32_t mask = (p.MissionFlag0() || p.PlayerFlag11()) ? p.MaskB() : p.MaskA();
  // Bit number campaign of the mask decides: with mask 0x6, campaign 2 gives 1 and campaign 3
  // gives 0. The remainder keeps the shift below 32, since a wider one is undefined.
  return (mask >> (rec->campaign % 32)) & 1;
}

uint32_t GmSkUseBarSlotOwn(uint32_t agent, uint32_t slot) {
  GmWinPeers& p = GmWinPeersGet();
  EDASSERTMSG(agent && agent == p.PlayerAgent(), "GmSkUseBarSlot: the bar is the player's");
  EDASSERTMSG(slot < 8, "GmSkUseBarSlot: slot above 7");
  const uint32_t skill = p.SlotSkill(agent, slot);
  if (skill == 0) return 0;
  const uint32_t announce = GmAnnounceKeyHeldOwn();
  const ConstSkillRec* rec = GmSkRecord("GmSkUseBarSlot", skill);
  // A skill without a record counts as kind 0, so it is still sent, with target 0.
  const uint32_t kind = rec ? rec->targetKind : 0;
  if (kind == 0) return p.UseSkill(agent, slot, 0, announce);
  const uint32_t chosen = p.ChosenTarget();
  const bool chosenCounts = chosen && p.HasView(chosen);
  // This is what goes out when no candidate fits: the chosen target if it has a view, else 0.
  // UseSkill then gives the answer.
  uint32_t target = chosenCounts ? chosen : 0;
  uint32_t promote = 0;
  if (GmSkTargetKindUsable(skill, kind)) {
    // The chosen target comes first, then the player, and the automatic target last, so a kind
    // that accepts the player does not reach the automatic one.
    if (chosenCounts && p.TargetValid(kind, chosen)) {
      target = chosen;
    } else if (p.TargetValid(kind, agent)) {
      target = agent;
    } else if (const uint32_t automatic = p.AutoTarget();
               automatic && p.HasView(automatic) && p.TargetValid(kind, automatic)) {
      target = promote = automatic;
    }
  }
  const uint32_t result = p.UseSkill(agent, slot, target, announce);
  // Only an automatic pick becomes the player's target, and only after the use was requested; the
  // answer of UseSkill is returned either way.
  if (promote) p.SetTarget(promote);
  return result;
}

float GmSkGetSecondsOwn(uint32_t skill) {
  const ConstSkillRec* rec = GmSkRecord("GmSkGetSeconds", skill);
  return rec ? rec->activation : 0.0f;
}

const wchar* GmSkGetAttributeTextOwn(uint32_t skill) {
  const ConstSkillRec* rec = GmSkRecord("GmSkGetAttributeText", skill);
  if (!rec) return TextFromId(3);
  if (rec->attribute == kGmSkAttribNone) return TextFromId(1);
  if (rec->attribute > kGmSkAttribNone) {
    LogMsg(2, "GmSkGetAttributeText (skill %u): attribute %u out of range", skill, rec->attribute);
    return TextFromId(3);
  }
  return TextFromId(ConstGetAttributeNameId(rec->attribute));
}

uint32_t GmSkGetTypeTextIdOwn(uint32_t skill, uint32_t shortForm) {
  const ConstSkillRec* rec = GmSkRecord("GmSkGetTypeTextId", skill);
  if (!rec) return 3;
  GmWinPeers& p = GmWinPeersGet();
  // The values are given by position, so their order must follow the members of GmSkTypeQuery. The
  // map is asked about for type 29 alone, the one type whose text depends on it.
  const GmSkTypeQuery q{skill,           rec->type,  rec->flags, rec->word6, rec->comboState,
                        rec->profession, rec->title, shortForm,  p.PrefBool(kGmSkPrefConcise),
                        rec->type == 29 ? p.MapIsType5() : 0};
  return GmSkTypeTextIdOf(q);
}

const wchar* GmSkGetTypeTextOwn(uint32_t skill) { return TextFromId(GmSkGetTypeTextIdOwn(skill, 1)); }
