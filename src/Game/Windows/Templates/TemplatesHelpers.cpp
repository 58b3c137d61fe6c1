// What every template window shares: a skill template from a character, the
// checks that say whether a template can be applied to a character (and
// why not), the requests that apply it, and the texts naming a kind or a
// refusal.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/Windows/Common/GmWinCommonApi.h"
#include "Game/Windows/Templates/TemplatesApi.h"
#include "Client/Item/ItCliApi.h"

namespace {

// Reads a character into a skill template, judges skill and equipment templates against a
// character, and sends the requests that load them. Both checks return 1 or 0 and gather
// TEMPLATE_REASON bits through an optional pointer, and TemplateReasonText turns such bits into
// one sentence. Both apply functions assert that their check passes, so a caller runs the check
// first. No state is kept here: the character, item and mission clients are asked anew in each
// call, so an earlier answer can go stale. The two encodable tests stand apart and look at field
// ranges, not at a character.
constexpr uint32_t kTplSkillFlagVariant = 0x400000, kTplSkillNoAlternate = 3422;
constexpr uint32_t kTplSkillSealed = 3068, kTplSkillSealedAs = 411;
constexpr uint32_t kTplItemFlagPvp = 0x10000000;
// Slots 0 to 8 are judged and applied, which also keeps the shift by slot in EquipTemplateCheck in
// range. EquipTemplateEncodable stops at 7, so an entry in slot 8 can be applied but not written
// as a code.
constexpr uint32_t kTplSlotLast = 8, kTplCreateFlag = 255;
constexpr uint32_t kTplTextProfession = 47356, kTplTextChapterBoth = 47353, kTplTextChapterA = 47354,
                   kTplTextChapterB = 47355, kTplTextUnlock = 47352;
constexpr uint32_t kTplTextKindSkill = 54246, kTplTextKindEquip = 54245;

// The test for 0 comes first so that "no character" does not count as the player while the
// player's own id is still 0.
bool TplIsPlayer(uint32_t agent) { return agent && agent == ChCliGetPlayerAgentId(); }

const wchar* TplProfessionName(uint32_t profession) { return TextFromId(ConstGetProfessionNameId(profession)); }

// The profession's chapter as a bit of the account's masks (none above 31).
uint32_t TplChapterBit(uint32_t profession) {
  const uint32_t chapter = ConstGetProfessionChapter(profession);
  // A shift by 32 or more is undefined in C++. The 0 returned instead matches neither account
  // mask, so SkillTemplateCheck then reports both chapter reasons.
  return chapter < 32 ? 1u << chapter : 0;
}

}  // namespace

uint32_t TemplateSkillId(uint32_t skill) {
  if (skill && skill <= TEMPLATE_SKILL_ID_MAX) {
    const ConstSkillRec* rec = ConstGetSkill(skill);
    // The replacement is one step deep: the counterpart's own record is not looked up in turn.
    if (rec && (rec->flags & kTplSkillFlagVariant) && rec->counterpart != kTplSkillNoAlternate) skill = rec->counterpart;
  }
  // Tested after the counterpart step, so a skill whose counterpart is 3068 also ends as 411.
  // Skill 0, an empty slot, passes through as 0.
  return skill == kTplSkillSealed ? kTplSkillSealedAs : skill;
}

void SkillTemplateFromCharacter(uint32_t agent, SkillTemplate* out) {
  EDASSERTMSG(out, "SkillTemplateFromCharacter: no record");
  *out = SkillTemplate{};
  out->primary = ChCliAgentSortedFindA(agent);
  out->secondary = ChCliAgentSortedFindB(agent);
  if (agent && ChCliHasAttributeRecord(agent)) {
    uint32_t index = 0;
    while (const AttribSlot* slot = ChCliGetAttributeList(agent, &index)) {
      // Only positive bases are kept, which is also what makes the cast to unsigned below
      // lossless.
      if (slot->base <= 0) continue;
      // The server's list: a thirteenth ranked attribute has no place in the record.
      if (out->attribCount == TEMPLATE_ATTRIB_SLOTS) {
        LogMsg(1, "SkillTemplateFromCharacter: attribute %u of agent %u left out (more than %u ranked)",
               slot->attributeId, agent, TEMPLATE_ATTRIB_SLOTS);
        continue;
      }
      out->attribIds[out->attribCount] = slot->attributeId;
      out->attribValues[out->attribCount] = uint32_t(slot->base);
      ++out->attribCount;
    }
  }
  // Counts down to slot 0: the test reads the old value and the body the decremented one, so the
  // unsigned index does not wrap inside the loop. Ids are normalised by TemplateSkillId before
  // they are stored.
  for (uint32_t slot = TEMPLATE_SKILL_SLOTS; slot-- > 0;) {
    uint32_t copy = 0;
    out->skills[slot] = agent ? TemplateSkillId(ChCliSkillQuery(agent, slot, &copy)) : 0;
  }
  // Comes last because it works on the finished record, with professions, attributes and skills in
  // place.
  AcctSkillTemplateTrimSecondary(out);
}

int SkillTemplateCheck(uint32_t agent, const SkillTemplate* tpl, uint32_t* reasons) {
  EDASSERTMSG(tpl, "SkillTemplateCheck: no template");
  uint32_t r = 0;
  // This refusal returns before the assertion on agent, so a caller may ask without a character
  // while the flag is set.
  if (MsCliTestMissionFlag4()) {
    if (reasons) *reasons = TEMPLATE_REASON_PLACE;
    return 0;
  }
  EDASSERTMSG(agent, "SkillTemplateCheck: no character");
  if (MsCliGetInstanceType() != 0) r |= TEMPLATE_REASON_PLACE;
  if (ChCliAgentSortedFindA(agent) != tpl->primary) r |= TEMPLATE_REASON_PROFESSION;
  if (AcctSkillTemplateUsesSecondary(tpl) && TplIsPlayer(agent)) {
    const uint32_t bit = TplChapterBit(tpl->secondary);
    const uint32_t maskA = MsCliGetDerivedMaskA(), maskB = MsCliGetDerivedMaskB();
    const uint32_t counted = ChCliPlayerHasFlag11() ? maskB : maskA;
    // One mask decides, but the reasons name each mask that lacks the chapter. With flag 11 set,
    // maskB missing the bit and maskA holding it, the result is CHAPTER_B alone; with both missing
    // it, both bits are set. The deciding mask is one of the two, so a refusal here sets at least
    // one reason.
    if (!(counted & bit)) {
      if (!(maskB & bit)) r |= TEMPLATE_REASON_CHAPTER_B;
      if (!(maskA & bit)) r |= TEMPLATE_REASON_CHAPTER_A;
    }
    const uint32_t unlocked = ChCliScoreQueryA(agent);
    // The range test must stay on the left: it keeps the shift below 32.
    if (tpl->secondary >= 32 || !(unlocked >> tpl->secondary & 1)) r |= TEMPLATE_REASON_UNLOCK;
  }
  if (reasons) *reasons = r;
  return r == 0 ? 1 : 0;
}

void SkillTemplateApply(uint32_t agent, const SkillTemplate* tpl) {
  EDASSERTMSG(agent && tpl, "SkillTemplateApply: no character or template");
  EDASSERTMSG(SkillTemplateCheck(agent, tpl, nullptr), "SkillTemplateApply: a template that fails its check");
  EDASSERTMSG(ChCliAgentSortedFindA(agent) == tpl->primary, "SkillTemplateApply: another primary profession");
  // The secondary goes out ahead of the attributes and the skill bar. A template that makes no use
  // of its secondary sends no such message.
  if (AcctSkillTemplateUsesSecondary(tpl)) ChCliSendMsg71(agent, tpl->secondary);
  ChCliAttribSendSet(agent, tpl->attribCount, tpl->attribIds, tpl->attribValues);
  ChCliSkillBarLoad(agent, TEMPLATE_SKILL_SLOTS, tpl->skills);
}

int EquipTemplateCheck(uint32_t agent, const EquipTemplate* tpl, uint32_t* reasons, uint32_t* profession) {
  EDASSERTMSG(tpl, "EquipTemplateCheck: no template");
  uint32_t r = 0, found = TEMPLATE_PROFESSION_NONE;
  // Written before the early returns, so the caller reads TEMPLATE_PROFESSION_NONE when no entry
  // was judged.
  if (profession) *profession = found;
  if (MsCliTestMissionFlag4()) {
    if (reasons) *reasons = TEMPLATE_REASON_PLACE;
    return 0;
  }
  EDASSERTMSG(agent, "EquipTemplateCheck: no character");
  // A refusal with no reason bits: TemplateReasonText gives nullptr for it, so callers must go by
  // the return value and not by reasons being 0.
  if (TplIsPlayer(agent) && !ChCliPlayerHasFlag11()) {
    if (reasons) *reasons = 0;
    return 0;
  }
  if (MsCliGetInstanceType() != 0) r |= TEMPLATE_REASON_PLACE;
  const uint32_t primary = ChCliAgentSortedFindA(agent);
  const uint32_t count = tpl->count < TEMPLATE_EQUIP_ENTRIES ? tpl->count : TEMPLATE_EQUIP_ENTRIES;
  // One mismatch is enough to refuse, while found keeps the last profession judged. Items and
  // upgrades open to any profession leave both untouched.
  auto judge = [&](uint32_t p) {
    if (p == TEMPLATE_PROFESSION_NONE) return;
    found = p;
    if (p != primary) r |= TEMPLATE_REASON_PROFESSION;
  };
  for (uint32_t i = 0; i < count; ++i) {
    const EquipTemplateEntry& e = tpl->entries[i];
    // Bag templates come from the server: a slot no bag has is passed over, never fatal.
    if (e.slot > kTplSlotLast) {
      LogMsg(2, "EquipTemplateCheck: entry %u in slot %u passed over", i, e.slot);
      continue;
    }
    if (!GmItemSlotMaskTestHigh(1u << e.slot)) continue;
    // An entry that names an item is judged by that item alone and its extras are not looked at.
    // An id above the limit or without a record adds no reason.
    if (e.item) {
      if (const ConstPvpItemRec* item = e.item <= TEMPLATE_ITEM_MAX ? ConstGetPvpItem(e.item) : nullptr)
        judge(item->value2);
      continue;
    }
    const uint32_t extras = e.extraCount < TEMPLATE_EQUIP_EXTRAS ? e.extraCount : TEMPLATE_EQUIP_EXTRAS;
    // Runs downwards, so within an entry extras[0] is judged last and decides what found holds.
    for (uint32_t k = extras; k-- > 0;)
      if (e.extras[k] < TEMPLATE_EXTRA_LIMIT)
        if (const ConstPvpItemEntryRec* upgrade = ConstGetPvpItemEntry(e.extras[k])) judge(upgrade->profession);
  }
  if (profession) *profession = found;
  if (reasons) *reasons = r;
  return r == 0 ? 1 : 0;
}

void EquipTemplateApply(uint32_t agent, const EquipTemplate* tpl) {
  EDASSERTMSG(agent && tpl, "EquipTemplateApply: no character or template");
  EDASSERTMSG(EquipTemplateCheck(agent, tpl, nullptr, nullptr), "EquipTemplateApply: a template that fails its check");
  const uint32_t bag = GmItemAgentBag(agent);
  const bool player = TplIsPlayer(agent);
  const uint32_t count = tpl->count < TEMPLATE_EQUIP_ENTRIES ? tpl->count : TEMPLATE_EQUIP_ENTRIES;
  for (uint32_t i = 0; i < count; ++i) {
    const EquipTemplateEntry& e = tpl->entries[i];
    if (e.slot > kTplSlotLast) continue;
    uint32_t visible = 0;
    const uint32_t item = bag ? ItCliGetBagSlotItem(bag, e.slot, &visible) : 0;
    const bool pvp = item && ItCliItemExists(item) && (ItCliGetItemData(item)->flags & kTplItemFlagPvp);
    if (item && !pvp) continue;  // the character's own item stays
    const uint32_t extras = e.extraCount < TEMPLATE_EQUIP_EXTRAS ? e.extraCount : TEMPLATE_EQUIP_EXTRAS;
    // Reached with an empty slot or a PvP item in it. An entry with an item requests that item; an
    // entry with extras only needs something to put them on, so for the player an empty slot is
    // skipped.
    if (e.item || !item) {
      if (!e.item && player) continue;
      ItCliSendPvpItemCreate(bag, e.item, extras, e.extras, e.style, e.slot, kTplCreateFlag);
      continue;
    }
    // Extras only, over a PvP item: for the player the same item is requested again by its index
    // with the new extras, and index 0 sends nothing. For another character the request carries
    // index 0.
    if (player) {
      if (const uint32_t index = ItCliGetPvpItemIndex(item))
        ItCliSendPvpItemCreate(bag, index, extras, e.extras, e.style, e.slot, kTplCreateFlag);
    } else {
      ItCliSendPvpItemCreate(bag, 0, extras, e.extras, e.style, e.slot, kTplCreateFlag);
    }
  }
}

const wchar* TemplateReasonText(uint32_t agent, uint32_t reasons, uint32_t a, uint32_t b) {
  EDASSERTMSG(a <= TEMPLATE_PROFESSION_MAX && b <= TEMPLATE_PROFESSION_MAX, "TemplateReasonText: a profession above 10");
  // One text per call, by rank: profession, then chapter, then unlock. The first names a, the
  // other two name b. TEMPLATE_REASON_PLACE alone, or no bits, ends in nullptr.
  if (reasons & TEMPLATE_REASON_PROFESSION)
    return TextFormatId(kTplTextProfession, 10, TplProfessionName(a), 11,
                        TplProfessionName(ChCliAgentSortedFindA(agent)), 12,
                        TextEncodedOrLiteral(ChCliGetAgentName(agent)), 0);
  const uint32_t chapters = reasons & (TEMPLATE_REASON_CHAPTER_A | TEMPLATE_REASON_CHAPTER_B);
  if (chapters || (reasons & TEMPLATE_REASON_UNLOCK)) {
    EDASSERTMSG(TplIsPlayer(agent) && b != 0, "TemplateReasonText: a secondary refusal for another character");
    if (!chapters) return TextFormatId(kTplTextUnlock, 10, TplProfessionName(b), 0);
    const uint32_t id = chapters == (TEMPLATE_REASON_CHAPTER_A | TEMPLATE_REASON_CHAPTER_B) ? kTplTextChapterBoth
                        : chapters == TEMPLATE_REASON_CHAPTER_A                             ? kTplTextChapterA
                                                                                            : kTplTextChapterB;
    return TextFormatId(id, 10, TplProfessionName(b), 11,
                        TextFromId(ConstGetChapter(ConstGetProfessionChapter(b))), 0);
  }
  return nullptr;
}

const wchar* TemplateKindText(uint32_t origin, uint32_t kind) {
  EDASSERTMSG(origin == 0 && kind <= TEMPLATE_EQUIPMENT, "TemplateKindText: an origin or kind it cannot name");
  return TextFromId(kind == TEMPLATE_SKILLS ? kTplTextKindSkill : kTplTextKindEquip);
}

bool SkillTemplateEncodable(const SkillTemplate* tpl) {
  // Primary must be 1 or more, while secondary 0 passes. The attribute count is checked here
  // because it bounds the loop that follows.
  if (!tpl || tpl->primary < 1 || tpl->primary > TEMPLATE_PROFESSION_MAX ||
      tpl->secondary > TEMPLATE_PROFESSION_MAX || tpl->attribCount > TEMPLATE_ATTRIB_COUNT_MAX)
    return false;
  for (uint32_t i = 0; i < tpl->attribCount; ++i)
    if (tpl->attribIds[i] > TEMPLATE_ATTRIB_ID_MAX || tpl->attribValues[i] > TEMPLATE_ATTRIB_VALUE_MAX) return false;
  for (uint32_t skill : tpl->skills)
    if (skill > TEMPLATE_SKILL_ID_MAX) return false;
  return true;
}

bool EquipTemplateEncodable(const EquipTemplate* tpl) {
  // Refuses a count that the check and apply functions would merely clamp, since entries cut from
  // a code would be lost unseen.
  if (!tpl || tpl->count > TEMPLATE_EQUIP_ENTRIES) return false;
  for (uint32_t i = 0; i < tpl->count; ++i) {
    const EquipTemplateEntry& e = tpl->entries[i];
    // The code's slot field holds 0 to 7, and a style the decoder refuses would make a code nobody can read.
    if (e.slot > 7 || e.item > TEMPLATE_ITEM_MAX || e.extraCount > TEMPLATE_EQUIP_EXTRAS ||
        e.style > TEMPLATE_STYLE_MAX || e.style == 1)
      return false;
    // Safe to index only because extraCount was bounded just above. The limit is exclusive, unlike
    // the item and style maxima.
    for (uint32_t k = 0; k < e.extraCount; ++k)
      if (e.extras[k] >= TEMPLATE_EXTRA_LIMIT) return false;
  }
  return true;
}
