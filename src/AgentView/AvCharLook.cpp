// A character's model: the composite made from the equipment the character
// client reports (or the entry), rebuilt keeping its parts, replaced by a
// transformation's look and back; its team and glow colours, bang markers,
// the surfaces of its body parts and the doll of interface views.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Engine/Model/MdlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlServicesApi.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/CpsApi.h"
#include "Net/Proto/CharDataApi.h"
#include "Platform/Pr/PrApi.h"

#include <algorithm>
#include <cmath>

namespace {

// Creates a character's composite, takes the model and animation set that come with it, and
// colours and marks the result. The view holds its own composite and, during a transformation, an
// override composite beside it; the own one is still kept and can be rebuilt, but its model is not
// shown until the override is cleared. Model handles from the create calls are closed here once
// the view and the animation set have been given them. Team colours and glows share one model
// effect, and two character flags record whether it is present and who set it.
constexpr uint32_t kAvLookProfessionField = 3;  // of the appearance word
constexpr uint32_t kAvLookOwnFlag = 2;          // full detail for the own character
constexpr uint32_t kAvLookModelPart = 2;        // the body part whose word may be a model file
constexpr uint32_t kAvLookBangs = 8;
constexpr uint32_t kAvLookGlows = 11;
constexpr uint32_t kAvLookBangSecondFile = 0x40, kAvLookBangThirdFile = 0x80;  // entry flags
constexpr uint32_t kAvLookLinkMode = 2;

bool AvLookMapKindWanted(const AvCharView* v) {
  const uint32_t type = AvMapGetMissionType();
  return v->IsPlayer() && (type == 3 || type == 19);
}

void AvLookAddMapAttachment(AvCharView* v) {
  if (AvLookMapKindWanted(v)) AvCharAttach(v, AV_LOOK_MAP_KIND, 0, AV_LOOK_MAP_FILE, 1, 0);
}

// The composite's scale, held inside the bounds the model accepts.
float AvLookScale(const AvCharView* v, float scale) {
  // The bounds are exclusive and a NaN fails both comparisons, so it falls through to the clamp.
  if (scale > AV_LOOK_SCALE_MIN && scale < AV_LOOK_SCALE_MAX) return scale;
  AvCharLog(v, 2, "composite scale %g outside (0.05, 20); clamped", double(scale));
  // NaN needs its own test: it is not <= the minimum either and would otherwise come out as the
  // maximum, 20.
  return std::isnan(scale) || scale <= AV_LOOK_SCALE_MIN ? AV_LOOK_SCALE_MIN : AV_LOOK_SCALE_MAX;
}

// The player composite's colour tables stop the program for a profession
// outside 1-10, and the word comes from the server.
bool AvLookProfessionKnown(const AvCharView* v, uint32_t appearance) {
  const uint32_t profession = CharDataGetField(kAvLookProfessionField, appearance);
  if (profession >= 1 && profession <= 10) return true;
  AvCharLog(v, 2, "AvCharBuildModel: profession %u in appearance 0x%08X; no model", profession, appearance);
  return false;
}

// Unlinked from the own composite's model, shown or not (an override look).
void AvLookReleaseModelPart(AvCharView* v) {
  if (!v->modelPart) return;
  // Unlinking needs the composite's model, so this has to run before the composite is closed, as
  // AvCharBuildModel does.
  if (v->composite) {
    HModel parent = CpsGetModel(v->composite);
    ModelApiUnlink(parent, v->modelPartKey, v->modelPart);
    HandleClose(parent);
  }
  HandleClose(v->modelPart);
  v->modelPart = nullptr;
}

// Body part 2's word may name a model file already loaded: linked to the
// composite's model at its own key rather than worn as an item.
bool AvLookLinkModelPart(AvCharView* v, HModel composed, uint32_t word) {
  wchar name[FILE_NAME_CHARS] = {};
  FileIdToName(word, name);
  // On false the caller goes on to treat the word as an ordinary item and dye.
  if (!ModelPreloadFile(name)) return false;
  const float origin[3] = {0, 0, 0};
  HModel m = ModelCreateFromFile(name, origin, 0, nullptr);
  if (!m) return false;
  // The view keeps this handle and the link key until AvLookReleaseModelPart unlinks and closes
  // the model.
  v->modelPart = m;
  v->modelPartKey = ModelGetLinkKey(m);
  ModelApiLink(composed, v->modelPartKey, m, kAvLookLinkMode);
  return true;
}

HandleRec* AvLookPlayerComposite(AvCharView* v, uint32_t appearance, HModel* m, float* scale) {
  const bool own = (v->charFlags & AV_CHAR_OWN) != 0;
  // Reduced detail is for other characters outside instance type 1. Preferences that are not
  // loaded count as the detail option being off, so the result is then reduced.
  const uint32_t reduced =
      !own && AvMapGetInstanceType() != 1 && !(PrIsLoaded() && PrGetBool(AV_LOOK_PREF_PLAYER_DETAIL)) ? 1 : 0;
  const float at[3] = {v->position.x, v->position.y, v->position.z};
  return CpsCreatePlayer(own ? kAvLookOwnFlag : 0, reduced, appearance, at, m, scale);
}

void AvLookDropOverride(AvCharView* v) {
  // overrideLook is left as it is; AvCharSetOverride stores the new look afterwards and
  // AvCharClearOverride sets it to zero.
  if (v->overrideAnimSet) AvAnimSetRelease(v->overrideAnimSet);
  v->overrideAnimSet = nullptr;
  if (v->overrideComposite) HandleClose(v->overrideComposite);
  v->overrideComposite = nullptr;
}

void AvLookTakeModel(AvCharView* v, HModel m, float scale) {
  v->SetScale(scale, false);
  v->SetModel(m);
}

void AvLookPlayStandOr(AvCharView* v, uint32_t slot) {
  uint32_t key = 0;
  int32_t index = -1;
  // The find is just a probe for the slot under the current stance. Its key and index are dropped,
  // and a miss falls back to the stand slot.
  if (slot != AV_CHAR_NO_SLOT && AvAnimSetFind(AvCharAnimSet(v), v->stance, slot, &key, &index)) {
    AvCharPlaySlotFound(v, slot, AV_SEQ_NATURAL);
    return;
  }
  AvCharPlaySlotFound(v, AvCharStandSlot(v), AV_SEQ_NATURAL);
}

}  // namespace

// ---- Building ------------------------------------------------------------------------------

void AvCharBuildModel(AvCharView* v, uint32_t appearance) {
  AvCharDetachAllBut(v, true, AV_ATTACH_KEPT);
  // Goes before the composite is closed below, because the linked model is taken off that
  // composite's model.
  AvLookReleaseModelPart(v);
  if (v->animSet) AvAnimSetRelease(v->animSet);
  v->animSet = nullptr;
  if (v->composite) HandleClose(v->composite);
  v->composite = nullptr;
  // With neither an entry nor an equipment word there is nothing to build from, and the view stays
  // without a composite and animation set.
  if (!v->charEntry && !ChCliGetAgentSlot(v->agentId)) return;

  HModel m = nullptr;
  float scale = 1;
  // A nonzero equipment word wins over the `appearance` argument. Agent 0 is not asked for one and
  // falls to the branches below.
  if (const uint32_t worn = v->agentId ? ChCliGetAgentSlot(v->agentId) : 0) {
    if (!AvLookProfessionKnown(v, worn)) return;
    v->composite = AvLookPlayerComposite(v, worn, &m, &scale);
    for (uint32_t part = 0; part < AV_LOOK_BODY_WORDS; ++part) {
      const uint32_t w = ChCliGetAgentSlotWord(v->agentId, part);
      if (w == 0) continue;
      if (part == kAvLookModelPart && m && AvLookLinkModelPart(v, m, w)) continue;
      if ((w & 0xFFFF) == 0) continue;  // a dye without an item
      // The low 16 bits are the item, the high 16 the dye. 0x00050123 wears item 0x123 with dye 5;
      // 0x00000123 has no dye bits and gets the default, 43.
      CpsSetSlotItem(v->composite, part, w & 0xFFFF, w <= 0xFFFF ? AV_LOOK_DEFAULT_DYE : w >> 16);
    }
  } else if (v->IsPlayer()) {
    if (!AvLookProfessionKnown(v, appearance)) return;
    v->composite = AvLookPlayerComposite(v, appearance, &m, &scale);
  } else {
    const float at[3] = {v->position.x, v->position.y, v->position.z};
    v->composite = CpsCreateMonster(v->agentId, v->charEntry, at, &m, &scale);
  }
  scale = AvLookScale(v, scale);
  // The composite is kept even without a model, but the animation set stays null and baseScale
  // keeps its former value.
  if (!m) return;
  // While an override is shown, a build renews the own composite and set behind it and leaves the
  // visible model and its attachments to the override.
  if (!v->overrideComposite) AvLookTakeModel(v, m, scale);
  v->animSet = AvAnimSetGet(m, (v->entryFlags & AV_CHAR_IDLE_ENTRY) != 0);
  HandleClose(m);
  if (!v->overrideComposite) AvLookAddMapAttachment(v);
  if ((v->charFlags & AV_CHAR_OWN) && v->IsPlayer()) CpsSetDefaultPlayer(v->composite);
  // Kept for AvCharClearOverride, which gets the model back from the composite without its scale.
  v->baseScale = scale;
}

void AvCharRebuildModel(AvCharView* v) {
  // Read before the build, which closes the composite these values come from.
  uint32_t kept[AV_LOOK_PARTS] = {};
  if (v->composite)
    for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s) kept[s] = CpsGetSlotItem(v->composite, s);
  AvCharBuildModel(v, ChCliGetCharEntryWord(v->charEntry, CH_CLI_DATA_APPEARANCE));
  // Parts the build gave back as they were keep their dyes.
  if (v->composite)
    for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s)
      if (CpsGetSlotItem(v->composite, s) != kept[s]) CpsSetSlotItem(v->composite, s, kept[s], 0);
  // The build made a new composite, so the emblem or colour effect has to be applied again.
  AvCharApplyTeamColor(v);
  AvCharPlaySlotFound(v, AV_SLOT_REBUILT, AV_SEQ_NATURAL);
}

// ---- Override looks -------------------------------------------------------------------------

void AvCharSetOverride(AvCharView* v, uint32_t look) {
  AvCharDetachAllBut(v, true, AV_ATTACH_KEPT);
  // The previous override goes first, so that one transformation following another does not leak
  // its composite and set.
  AvLookDropOverride(v);
  AvCharEndHitFlash(v);
  HModel m = nullptr;
  float scale = 1;
  const float at[3] = {v->position.x, v->position.y, v->position.z};
  v->overrideComposite = CpsCreateMonster(v->agentId, look, at, &m, &scale);
  // Stored even if no model came back; AvCharBuildDollModel goes by this value alone to choose the
  // transformed look.
  v->overrideLook = look;
  if (!m) return;
  AvLookTakeModel(v, m, AvLookScale(v, scale));
  v->overrideAnimSet = AvAnimSetGet(m, (v->entryFlags & AV_CHAR_IDLE_ENTRY) != 0);
  HandleClose(m);
  // The new composite starts without the character's weapons, so the recorded items are put in its
  // hands.
  if (v->mainHandItem) CpsSetSlotItem(v->overrideComposite, 0, v->mainHandItem, 0);
  if (v->offHandItem) CpsSetSlotItem(v->overrideComposite, 1, v->offHandItem, 0);
  AvLookPlayStandOr(v, AV_SLOT_TRANSFORM);
  // Comes after the items are worn, because a form or a holster may take them off again and attach
  // its own models.
  AvCharRefreshWeaponModels(v);
}

void AvCharClearOverride(AvCharView* v) {
  AvCharDetachAllBut(v, true, AV_ATTACH_KEPT);
  AvLookDropOverride(v);
  AvCharEndHitFlash(v);
  EDASSERTMSG(v->composite, "AvCharClearOverride: no composite of the character's own");
  v->overrideLook = 0;
  if (!v->composite) return;
  // The own composite was kept during the transformation, so its model is taken again instead of
  // being rebuilt. The handle is closed after the view has it.
  HModel m = CpsGetModel(v->composite);
  AvLookTakeModel(v, m, v->baseScale);
  HandleClose(m);
  // Detaching above removed the map attachment, and AvCharSetOverride does not add one to the
  // override look.
  AvLookAddMapAttachment(v);
  AvCharPlaySlotFound(v, AvCharStandSlot(v), AV_SEQ_NATURAL);
  AvCharRefreshWeaponModels(v);
}

// ---- Dolls ----------------------------------------------------------------------------------

HandleRec* AvCharBuildDollModel(const AvCharView* v, HModel* model) {
  *model = nullptr;
  const float origin[3] = {0, 0, 0};
  HandleRec* doll = nullptr;
  // The transformed look wins, even for players. The doll stands at the origin and its scale is
  // not asked for.
  if (v->overrideLook) {
    doll = CpsCreateMonster(v->agentId, v->overrideLook, origin, model, nullptr);
  } else if (v->IsPlayer()) {
    // The appearance the character was built from: its equipment's, else its entry's.
    uint32_t appearance = v->agentId ? ChCliGetAgentSlot(v->agentId) : 0;
    if (!appearance) appearance = ChCliGetCharEntryWord(v->charEntry, CH_CLI_DATA_APPEARANCE);
    if (!AvLookProfessionKnown(v, appearance)) return nullptr;
    doll = CpsCreatePlayer(0, 0, appearance, origin, model, nullptr);
    // Copies the parts worn now over the plain appearance, with dye 0. Empty parts are skipped.
    if (v->composite)
      for (uint32_t s = 0; s < AV_LOOK_PARTS; ++s)
        if (const uint32_t item = CpsGetSlotItem(v->composite, s)) CpsSetSlotItem(doll, s, item, 0);
  } else if (v->charEntry) {
    doll = CpsCreateMonster(v->agentId, v->charEntry, origin, model, nullptr);
  }
  if (*model) ModelPlaySequence(*model, AV_LOOK_DOLL_SEQUENCE, 0);
  return doll;
}

// ---- Colours --------------------------------------------------------------------------------

void AvCharApplyTeamColor(AvCharView* v) {
  if (!v->model) return;
  const bool missionColours = (AvMapGetMissionFlags() & AV_MISSION_TEAM_COLOURS) != 0;
  uint32_t index = v->shown.teamColour;
  // On a mission with team colours a nonzero index counts even when AV_CHAR_NO_TEAM_COLOUR is set;
  // in other cases that flag decides.
  const bool counts = (missionColours && index) || !(v->charFlags & AV_CHAR_NO_TEAM_COLOUR);
  if (!counts) index = 0;
  if (v->IsPlayer()) {
    if (v->composite) {
      // Cleared first, so a character that lost its guild or colour does not keep the old emblem.
      CpsClearEmblem(v->composite);
      const uint32_t* detail = v->shown.guild ? GuCliGetGuildDetail(v->shown.guild) : nullptr;
      if (counts && detail) {
        CpsCapeDesc cape;
        static_assert(sizeof cape == 7 * sizeof(uint32_t));
        // The first seven words of the guild detail are taken as the cape description; the
        // assertion above guards that size.
        std::copy(detail, detail + 7, reinterpret_cast<uint32_t*>(&cape));
        CpsSetEmblemCape(v->composite, &cape, missionColours ? index : 0);
      } else if (counts && index) {
        CpsSetEmblem(v->composite, index);
      }
    }
  } else if (index && missionColours) {
    // The table's colour is ARGB and the effect takes red, green, blue, alpha from 0 to 1.
    // 0x80FF0000 becomes 1, 0, 0 and about 0.5.
    const uint32_t argb = ConstGetTeamColor(index);
    const float colour[4] = {float(argb >> 16 & 0xFF) / 255, float(argb >> 8 & 0xFF) / 255,
                             float(argb & 0xFF) / 255, float(argb >> 24) / 255};
    // The flag shows that the effect is already on the model, so a change of colour sets the
    // parameter without adding a second effect.
    if (!(v->charFlags & AV_CHAR_GLOW)) ModelAddEffect(v->model, AV_LOOK_TEAM_EFFECT);
    v->charFlags |= AV_CHAR_GLOW;
    ModelSetEffectParam(v->model, 0, colour);
  } else if ((v->charFlags & (AV_CHAR_GLOW | AV_CHAR_GLOW_SET)) == AV_CHAR_GLOW) {
    // Reached when the effect is present without AV_CHAR_GLOW_SET. An effect coloured by
    // AvCharApplyGlow stays on.
    ModelRemoveEffect(v->model, AV_LOOK_TEAM_EFFECT);
    v->charFlags &= ~AV_CHAR_GLOW;
  }
  if (AvLabelShown(v->flags)) v->SetViewFlags(0, false, true);
}

void AvCharApplyGlow(AvCharView* v, uint32_t glow) {
  if (glow >= kAvLookGlows) {
    AvCharLog(v, 2, "AvCharApplyGlow: glow %u outside the table; ignored", glow);
    return;
  }
  if (!v->model) return;
  // Red is the lowest byte here, the reverse of the team colours: 0x000000FF is pure red. Alpha is
  // fixed at 1.
  const uint32_t c = ConstGetGlow(glow)->colour;  // bytes red, green, blue
  const float colour[4] = {float(c & 0xFF) / 255, float(c >> 8 & 0xFF) / 255, float(c >> 16 & 0xFF) / 255, 1};
  if (!(v->charFlags & AV_CHAR_GLOW)) ModelAddEffect(v->model, AV_LOOK_TEAM_EFFECT);
  // AV_CHAR_GLOW_SET keeps AvCharApplyTeamColor from removing this effect when there is no team
  // colour.
  v->charFlags |= AV_CHAR_GLOW | AV_CHAR_GLOW_SET;
  ModelSetEffectParam(v->model, 0, colour);
}

void AvCharSetTeamColoring(AvCharView* v, bool on) {
  const bool was = !(v->charFlags & AV_CHAR_NO_TEAM_COLOUR);
  if (was == on) return;
  // The flag means "off", and the test above has shown that it differs from the request, so
  // flipping it is enough.
  v->charFlags ^= AV_CHAR_NO_TEAM_COLOUR;
  AvCharApplyTeamColor(v);
}

// ---- Bangs ----------------------------------------------------------------------------------

void AvCharSetBang(AvCharView* v, uint32_t bang) {
  if (bang >= kAvLookBangs) {
    AvCharLog(v, 2, "AvCharSetBang: bang %u outside the table; ignored", bang);
    return;
  }
  const ConstNpcBangRec* rec = ConstGetNpcBang(bang);
  // With both entry flags set, the second file wins over the third.
  const uint32_t file = (v->entryFlags & kAvLookBangSecondFile)  ? rec->modelFiles[1]
                        : (v->entryFlags & kAvLookBangThirdFile) ? rec->modelFiles[2]
                                                                  : rec->modelFiles[0];
  AvCharDetachKind(v, AV_LOOK_BANG, bang);
  AvCharAttach(v, AV_LOOK_BANG, bang, file, 1, AV_LOOK_BANG_FLAGS);
  v->charFlags |= AV_CHAR_BANG;
  AvManagerApplyLabelFilters(v);
}

void AvCharClearBang(AvCharView* v) {
  AvCharDetachKind(v, AV_LOOK_BANG);
  v->charFlags &= ~AV_CHAR_BANG;
  AvManagerApplyLabelFilters(v);
}

// ---- Surfaces and the weapon model -----------------------------------------------------------

uint32_t AvCharSurfaceFlags(uint32_t f) {
  struct Bit {
    uint32_t from, to;
  };
  // Bits are gathered, not matched as one value: 0x2008 holds 0x2000 and 0x8 and gives 0x10 | 0x40
  // = 0x50.
  constexpr Bit kBits[] = {{0x1, 0x1},   {0x800, 0x2},  {0x400, 0x4},   {0x8, 0x40},   {0x10, 0x20},
                           {0x80, 0x80}, {0x100, 0x100}, {0x2000, 0x10}, {0x4000, 0x200}};
  uint32_t out = 0;
  for (const Bit& b : kBits)
    if (f & b.from) out |= b.to;
  // 0x8 is not a result of any table row, so it means that nothing matched.
  return out ? out : 0x8;
}

uint32_t AvCharPartSurface(const AvCharView* v, uint32_t part) {
  uint32_t flags = 0;
  // Players answer for the asked part of their own composite. Others have one answer for the whole
  // model, whatever the part. Anything else keeps 0, which maps to 0x8.
  if (v->IsPlayer() && v->composite && part < AV_LOOK_PARTS) flags = CpsGetSlotClassFlags(v->composite, part);
  else if (!v->IsPlayer() && v->model) flags = ModelGetFileFlags(v->model);
  return AvCharSurfaceFlags(flags);
}

HModel AvCharWeaponModel(const AvCharView* v) {
  if (!v->model) return nullptr;
  HandleRec* composite = v->overrideComposite ? v->overrideComposite : v->composite;
  // Duplicated so that the caller gets a handle to close in this case too, and the view's own
  // handle is untouched.
  if (v->mainHandType == AV_CHAR_NO_WEAPON || !composite) return HandleDuplicate(v->model);
  return CpsGetSlotLinkModel(composite, 0);
}
