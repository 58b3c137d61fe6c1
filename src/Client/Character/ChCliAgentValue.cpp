// The character client: agent values, appearance, equipment and the agent
// slots' words and names. A value is remembered in the observed records, the
// character object and the agent slot, then handed to the agent view, which
// animates the character.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliInternal.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Agent/WorldSvcApi.h"
#include "AgentView/AvApi.h"
#include "Client/Item/ItCliApi.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// Takes agent values and equipment from messages, stores them and passes them on to the agent
// view. ChCliAgentValue and ChCliAgentFloatValue check the agent, update the observed records and
// the character object, then let a switch on the kind pick the view call. Some kinds only leave
// something in the context for a later one: kind 10 a pending value, kinds 23 to 27 the pieces of
// an attack, so the order of arrival matters. Equipment goes through ChCliSetEquipmentSlot, which
// stores the item before it touches the view.
constexpr uint32_t kAcvCharFlagsQuiet = 1u << 1;  // the values are kept but not shown
constexpr uint32_t kAcvItemKindBundle = 6;
constexpr uint32_t kAcvNoEffect = 44;
// Message slot to view slot; the next table is its exact inverse, so a change to one needs the
// same change in the other. Message slot 3 is view slot 5 here, and entry 5 below leads back to 3.
constexpr uint32_t kAcvViewSlots[CH_CLI_EQUIPMENT_SLOTS] = {0, 1, 2, 5, 3, 6, 4, 7, 8};
constexpr uint32_t kAcvMessageSlots[CH_CLI_EQUIPMENT_SLOTS] = {0, 1, 2, 4, 6, 3, 5, 7, 8};

// Creates the slot on first use by growing the array to agent + 1, so callers must check the id
// against AG_AGENT_ID_LIMIT first. Growing may move the slots: don't keep the reference across
// another call.
ChCliAgentSlot& AcvSlotFor(ChCliContext* c, uint32_t agent) {
  if (agent >= c->slots.Count()) c->slots.GrowToCount(agent + 1);
  return c->slots[agent];
}

// Kinds whose view notices refuse agent 0: the server's message is dropped.
bool AcvRefusesAgentZero(uint32_t kind, bool isFloat) {
  if (isFloat) return (kind >= 16 && kind <= 18) || kind == 33 || kind == 34 || kind == 43 || kind == 44 ||
                      kind == 52 || kind == 53;
  // Kind 32 belongs here because it is shown through the float notices 43 and 33, whose own kinds
  // refuse agent 0 above.
  return kind == 32 || kind == 65 || kind == 66;
}

void AcvAttackNotice(ChCliContext* c, uint32_t agent, uint32_t value, uint32_t piece1Bits) {
  // Kinds 23 to 27 fill p[0] to p[4], and kind 22 or 28 closes the attack. Kind 22 passes no bits,
  // so the first nonzero of p[3], p[4] and p[2] picks a special notice; kind 28 passes 0x10 and so
  // takes the plain one. If kind 24 brought 7 and kind 26 brought 9, kind 22 sends notice 4 with 9
  // and the 7 is dropped.
  uint32_t* p = c->attackPieces;  // pieces 1 to 5
  if (piece1Bits == 0 && p[3])
    AvCharAttackNotice4(agent, value, p[3]);
  else if (piece1Bits == 0 && p[4])
    AvCharAttackNotice5(agent, value, p[4]);
  else if (piece1Bits == 0 && p[2])
    AvCharAttackNotice3(agent, value, p[2]);
  else
    AvCharAttackNotice(agent, value, p[1], p[0] | piece1Bits);
  // The pieces belong to the context, not to an agent, so whatever stayed here would leak into the
  // next attack.
  for (uint32_t i = 0; i < 5; ++i) p[i] = 0;
}

void AcvIntegerNotice(ChCliContext* c, uint32_t kind, uint32_t agent, uint32_t second, uint32_t value) {
  switch (kind) {
    case 0:
      AcvSlotFor(c, agent).word0 = value;
      AvCharRebuildComposite(agent);
      break;
    case 1: AvCharKindNotice1(agent); break;
    case 2: AvCharKindNotice2(agent); break;
    case 3: AvCharKindNotice3(agent); break;
    case 4: AvCharKindNotice4(agent, second, 0); break;
    case 6: case 7: AvCharSetEffect(agent, value, kind == 6 ? 1 : 0); break;
    case 9: AvCharKindNotice9(agent); break;
    case 11: AvCharKindNotice11(agent, value); break;
    case 12: AvCharKindNotice12(agent); break;
    case 13: AvCharKindNotice13(agent); break;
    case 14:
      // The index is in range because ChCliAgentValue has already refused a second of
      // CH_CLI_SLOT_WORDS or more.
      AcvSlotFor(c, agent).words[second] = value;
      AvCharRebuildComposite(agent);
      break;
    case 15:
      AcvSlotFor(c, agent).objects[second] = value;
      AvCharRebuildComposite(agent);
      break;
    case 19: AvCharKindNotice19(agent); break;
    case 20: AvCharKindNotice20(agent, second, value); break;
    // The same notice as kind 20, with the agent standing in as its own second agent.
    case 21: AvCharKindNotice20(agent, agent, value); break;
    case 22: AcvAttackNotice(c, agent, value, 0); break;
    case 23: case 24: case 25: case 26: case 27: c->attackPieces[kind - 23] = value; break;
    case 28: AcvAttackNotice(c, agent, value, 0x10); break;
    case 29: AvCharKindNotice29(agent, value); break;
    case 30: AvCharKindNotice30(agent, value); break;
    case 31: AvCharKindNotice31(agent, value); break;
    case 32:
      AvCharFloatNotice43(agent, 1, 0);
      AvCharFloatNotice33(agent, 1, 1.0f);
      break;
    case 35: AvCharKindNotice35(agent, 0.4f); break;
    case 36:
      AcvSlotFor(c, agent).level = value;
      AvCharSetLevel(agent, value);
      break;
    case 37:
      // A hero's level is kept in the hero list as well as in the agent slot, so both are updated
      // before the view is told.
      AcvSlotFor(c, agent).level = value;
      HeroSetLevelByAgent(&c->heroes, agent, value);
      AvCharSetHeroLevel(agent, value);
      break;
    case 38: AvCharKindNotice38(agent, second, value); break;
    case 39: AvCharKindNotice39(agent, value); break;
    case 41: case 42: AvCharKindNotice41(agent, kind - 41, value); break;
    case 46: AvCharKindNotice46(agent); break;
    case 47: AvCharKindNotice47(agent); break;
    case 48: {
      GameEvtCharAgentValueRec rec{agent, value};
      GameEvtSend<GameEvtCharAgentValue48>(&rec);
      break;
    }
    case 49: AvCharKindNotice49(agent); break;
    case 50: AvCharKindNotice50(agent, second, value); break;
    case 54: AvCharKindNotice54(agent, 0, value); break;
    case 58: AvCharKindNotice58(agent); break;
    case 59: AvCharKindNotice59(agent); break;
    case 60: AvCharKindNotice60(agent, second, value); break;
    case 65: AvCharKindNotice65(agent, value); break;
    case 66: AvCharKindNotice66(agent, value); break;
    default: break;
  }
}

void AcvFloatNotice(ChCliContext* c, uint32_t kind, uint32_t agent, uint32_t second, float value) {
  switch (kind) {
    case 16: case 17: case 18:
      // Uses up the value that an earlier kind 10 left behind; the reset keeps it from being
      // applied to a second notice. Kinds 55 and 56 do the same, while 52 and 53 pass 0 and leave
      // it waiting.
      AvCharFloatNotice16(agent, second, value, c->pendingAgentValue, kind - 16);
      c->pendingAgentValue = 0;
      break;
    case 33: case 34: AvCharFloatNotice33(agent, kind - 33, value); break;
    case 43: case 44: AvCharFloatNotice43(agent, kind - 43, value); break;
    case 52: case 53: AvCharFloatNotice52(agent, second, 0, value, 0, kind - 52); break;
    case 55: case 56:
      AvCharFloatNotice52(agent, second, 1, value, c->pendingAgentValue, kind - 55);
      c->pendingAgentValue = 0;
      break;
    case 61: AvCharFloatNotice61(agent, value); break;
    case 62: AvCharFloatNotice62(agent, 0, value); break;
    case 63: AvCharKindNotice35(agent, value); break;
    default: break;
  }
}

// The costume effect of the item in view slot 7 (body) or 8 (headgear); 0: none.
uint32_t AcvCostumeEffect(uint32_t item, uint32_t viewSlot) {
  if (!item || !ItCliItemExists(item) || (viewSlot != 7 && viewSlot != 8)) return 0;
  const uint32_t key = ItCliGetItemData(item)->fileId;
  // Starting from the no-effect number means an item without a costume row ends up as 0, just like
  // a row that names no effect. Row 0 means not found in both lookups.
  uint32_t effect = kAcvNoEffect;
  if (viewSlot == 8) {
    if (const uint32_t row = ConstCostumeFindIndex(key, 0)) effect = ConstHeadgearGetAura(row);
  } else if (const uint32_t row = ConstCostumeFind(key, 0)) {
    effect = ConstCostumeGetAura(row);
  }
  return effect == kAcvNoEffect ? 0 : effect;
}

bool AcvInNpcParty(const ChCliContext& c, uint32_t agent) {
  const ChCliNpcPartyEntry* begin = c.npcParty.Data();
  const ChCliNpcPartyEntry* end = begin + c.npcParty.Count();
  // The binary search needs npcParty sorted by agentId.
  const ChCliNpcPartyEntry* at = std::lower_bound(
      begin, end, agent, [](const ChCliNpcPartyEntry& e, uint32_t key) { return e.agentId < key; });
  return at != end && at->agentId == agent;
}

bool AcvIsBundle(uint32_t item) {
  return item && ItCliItemExists(item) && ItCliGetItemData(item)->type == kAcvItemKindBundle;
}

}  // namespace

// ---- Kinds -------------------------------------------------------------------------------

void ChCliAgentValue(uint32_t kind, uint32_t agent, uint32_t second, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if ((kind == 14 || kind == 15) && second >= CH_CLI_SLOT_WORDS) {
    LogMsg(2, "ChCliAgentValue (kind %u, agent %u): word %u past 4", kind, agent, second);
    return;
  }
  if (agent == 0 && AcvRefusesAgentZero(kind, false)) {
    LogMsg(2, "ChCliAgentValue (kind %u): agent 0", kind);
    return;
  }
  // The observed records log an agent id past the world's; nothing else takes it.
  AgentPoolsSetByCode(&c->observed, agent, kind, value);
  // Has to come before the notices, which grow the slot array to fit the agent id.
  if (agent >= AG_AGENT_ID_LIMIT) return;
  ChCliBase* obj = ChCliBaseOf(agent);
  if (obj) CharSetValueByCode(obj, kind, second, value);
  if ((kind == 4 || kind == 50 || kind == 60) && obj && second) ChCliTurnTowards(obj, second);
  // Held for the float kinds that take it along, so kind 10 has to arrive before them.
  if (kind == 10) c->pendingAgentValue = value;
  if (kind == 64) c->kind64Agent = agent;
  // Quiet also skips the agent slot's words and level, since those are written inside the notice;
  // the observed records and the object are already updated.
  if (!(c->charFlags & kAcvCharFlagsQuiet)) AcvIntegerNotice(c, kind, agent, second, value);
}

void ChCliAgentFloatValue(uint32_t kind, uint32_t agent, uint32_t second, uint32_t bits) {
  ChCliContext* c = ChCliGetContext();
  if (!c) return;
  if (agent == 0 && AcvRefusesAgentZero(kind, true)) {
    LogMsg(2, "ChCliAgentFloatValue (kind %u): agent 0", kind);
    return;
  }
  // The message carries the float as its raw 32 bits: 0x3F800000 becomes 1.0.
  const float value = std::bit_cast<float>(bits);
  // The observed records log what they refuse: an agent id past the world's
  // or a value that is not a number.
  AgentPoolsApplyByCode(&c->observed, agent, kind, value);
  if (agent >= AG_AGENT_ID_LIMIT || !std::isfinite(value)) return;
  if (ChCliBase* obj = ChCliBaseOf(agent)) CharSetValueByCode2(obj, kind, bits);
  if (!(c->charFlags & kAcvCharFlagsQuiet)) AcvFloatNotice(c, kind, agent, second, value);
}

// ---- Equipment ---------------------------------------------------------------------------

uint32_t ChCliGetViewSlot(uint32_t slot) {
  EDASSERTMSG(slot < CH_CLI_EQUIPMENT_SLOTS, "ChCliGetViewSlot: slot above 8");
  return kAcvViewSlots[slot];
}
uint32_t ChCliGetViewSlotB(uint32_t viewSlot) {
  EDASSERTMSG(viewSlot < CH_CLI_EQUIPMENT_SLOTS, "ChCliGetViewSlotB: slot above 8");
  return kAcvMessageSlots[viewSlot];
}

uint32_t ChCliGetAgentEquipView(uint32_t agent, uint32_t viewSlot) {
  const uint32_t slot = ChCliGetViewSlotB(viewSlot);
  const ChCliBase* obj = ChCliGetContext() ? ChCliBaseOf(agent) : nullptr;
  return obj ? obj->equipment[slot] : 0;
}

void ChCliSetEquipmentSlot(uint32_t agent, uint32_t slot, uint32_t item) {
  if (!ChCliGetContext()) return;
  if (slot >= CH_CLI_EQUIPMENT_SLOTS) {
    LogMsg(2, "ChCliSetEquipmentSlot (agent %u, slot %u): slot above 8", agent, slot);
    return;
  }
  ChCliBase* obj = ChCliBaseOf(agent);
  if (!obj) {
    LogMsg(2, "ChCliSetEquipmentSlot (agent %u, slot %u): no character object", agent, slot);
    return;
  }
  // Both old items are read before CharSetEquipment overwrites them; the events and the effect
  // removal below depend on them.
  const uint32_t oldBundle = obj->equipment[0];
  const uint32_t old = obj->equipment[slot];
  CharSetEquipment(obj, slot, item);
  // Only a real change in slot 0 sends an event. Swapping one bundle for another sends just the
  // taken event; the dropped event needs a new item that is not a bundle, or none.
  if (slot == 0 && item != old) {
    if (AcvIsBundle(item)) {
      GameEvtCharAgentValueRec rec{agent, item};
      GameEvtSend<GameEvtCharBundleTaken>(&rec);
    } else if (AcvIsBundle(oldBundle)) {
      GameEvtCharAgentRec rec{agent};
      GameEvtSend<GameEvtCharBundleDropped>(&rec);
    }
  }
  // The store above is all a character without a view gets; a view made
  // later reads its equipment from the object.
  if (!AvViewedAgentFlag(agent)) return;
  const uint32_t v = kAcvViewSlots[slot];
  // The old costume effect goes off before the new one comes on, so two items sharing an effect
  // end with it shown. It also comes before the empty-item return, so taking a costume off removes
  // its effect.
  if (const uint32_t effect = old ? AcvCostumeEffect(old, v) : 0) AvCharSetEffect(agent, effect, 0);
  if (!item) {
    AvCharClearEquipment(agent, v);
    return;
  }
  if (const uint32_t effect = AcvCostumeEffect(item, v)) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(ConstGetEffect(effect)->modelFile, name);
    // The preload hook is optional, and the model is requested before the effect that uses it is
    // switched on.
    if (WorldSvcGet().ModelPreloadFile) WorldSvcGet().ModelPreloadFile(name);
    AvCharSetEffect(agent, effect, 1);
  }
  AvCharSetEquipment(agent, v, item);
}

void ChCliSetEquipment2(uint32_t agent, const uint32_t* items) {
  for (uint32_t s = 0; s < 2; ++s) ChCliSetEquipmentSlot(agent, s, items[s]);
}
// The items are in message slot order and there must be nine of them; a 0 empties its slot.
void ChCliSetEquipment9(uint32_t agent, const uint32_t* items) {
  for (uint32_t s = 0; s < CH_CLI_EQUIPMENT_SLOTS; ++s) ChCliSetEquipmentSlot(agent, s, items[s]);
}

uint32_t ChCliGetAgentBundle(uint32_t agent) {
  const ChCliBase* obj = ChCliGetContext() ? ChCliBaseOf(agent) : nullptr;
  return obj && AcvIsBundle(obj->equipment[0]) ? obj->equipment[0] : 0;
}

// ---- The agent slot's scale, tint and name -----------------------------------------------

static bool AcvSlotAgentInRange(uint32_t agent, const char* op) {
  // Run before AcvSlotFor, so an id out of range cannot grow the slot array.
  if (agent < AG_AGENT_ID_LIMIT) return true;
  LogMsg(2, "%s (agent %u): agent id out of range", op, agent);
  return false;
}

void ChCliSetAgentScaleTint(uint32_t agent, uint32_t value) {
  ChCliContext* c = ChCliGetContext();
  if (c && AcvSlotAgentInRange(agent, "ChCliSetAgentScaleTint")) AcvSlotFor(c, agent).scaleTint = value;
}

void ChCliSetAgentName(uint32_t agent, const wchar* name) {
  ChCliContext* c = ChCliGetContext();
  if (!c || !AcvSlotAgentInRange(agent, "ChCliSetAgentName")) return;
  // Worked out before AcvSlotFor creates the slot and Set replaces the name, as the old name is
  // gone after that. A first name counts as a change, and so does a null one.
  const bool known = agent < c->slots.Count() && c->slots[agent].name.IsSet();
  const bool changed = !known || !name || StrCmpW(c->slots[agent].name.Get(), name) != 0;
  ChCliAgentSlot& slot = AcvSlotFor(c, agent);
  slot.name.Set(name);
  // The name is stored in any case; the event is for changed names of NPC party members.
  if (!changed || !AcvInNpcParty(*c, agent)) return;
  GameEvtCharAgentNameRec rec{agent, slot.name.Get()};
  GameEvtSend<GameEvtCharNpcMemberName>(&rec);
}
