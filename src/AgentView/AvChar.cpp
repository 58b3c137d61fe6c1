// The character view: the agent view of one character, with the display data
// every character agent keeps while it has no view (a pool of records indexed
// by agent id).
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/BlockPoolApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Base/rtl/StrApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Agent/WorldInputApi.h"
#include "Engine/Map/MapApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvCharLookInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "AgentView/AvShadowInternal.h"
#include "Net/Proto/CharDataApi.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

using IAgentView::CCharData;

namespace {

constexpr uint32_t kAvCharDataStep = 64;  // growth of the table by agent id
// Fields of the appearance word.
constexpr uint32_t AV_CHAR_SEX_FIELD = 6;

struct AvCharDataTable {
  // The pool and both arrays are created together by the first AvCharDataGet that makes a record,
  // so a null pool means that none of the three exist.
  TBlockPool<CCharData>* pool = nullptr;
  // Indexed by agent id, with null for an id that has no record. It holds pointers into the pool,
  // so growing the array moves the pointers and not the records.
  Array<CCharData*>* byAgent = nullptr;
  // The records of agents 1 and up in the order they were made: the frame's
  // walk goes over them, not over the id range.
  Array<CCharData*>* advanced = nullptr;
};
AvCharDataTable s_avCharData;
// Agent 0: holds what concerns no agent; never drawn.
AvCharView* s_avCharTemplate = nullptr;

float AvCharClamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

// The filter bit of an allegiance 1-6; 0 for any other.
uint32_t AvCharAllegianceBit(uint32_t allegiance) {
  // The values skip 0x4 and 0x20, which MasksForFilters uses for tests that have nothing to do
  // with allegiance. Allegiance 3 gives 0x8, for example.
  constexpr uint32_t kBits[7] = {0, 0x1, 0x2, 0x8, 0x10, 0x40, 0x80};
  return allegiance <= 6 ? kBits[allegiance] : 0;
}

}  // namespace

// ---- Energy and health records ----------------------------------------------------------------

void AvCharLevelAdvance(AvCharLevel* l, float elapsed) {
  // Rates are fractions of the maximum per second. A value with a zero rate is left untouched, not
  // even clamped, so a value below zero stays there until a rate or another change moves it.
  if (l->valueRate != 0) l->value = AvCharClamp01(l->value + l->valueRate * elapsed);
  if (l->ceilingRate != 0) l->ceiling = AvCharClamp01(l->ceiling + l->ceilingRate * elapsed);
}

float AvCharLevelAdd(AvCharLevel* l, float delta) {
  // Adds a fraction and returns the change that really took effect. From 0.3, a delta of -0.5
  // stops at 0 and returns -0.3. The lower bound is the old value when that is already negative,
  // so the clamp itself does not lift it: from -0.1, a delta of -0.2 stays at -0.1 and returns 0.
  const float old = l->value;
  l->value = std::clamp(old + delta, std::min(old, 0.0f), 1.0f);
  return l->value - old;
}

void AvCharLevelSetMax(AvCharLevel* l, uint32_t maximum) {
  // With no maximum on one side there is nothing to scale by, and the divisions below would divide
  // by zero or lose the value. The record starts again from its defaults with only the new maximum
  // set.
  if (maximum == 0 || l->maximum == 0) {
    *l = AvCharLevel{};
    l->maximum = maximum;
    return;
  }
  const float old = float(l->maximum), now = float(maximum);
  // The points gained or lost carry into both: what was missing stays missing.
  const float carried = (now - old) / now;
  // Half of 100 points going to a maximum of 200 gives 0.5 * 100 / 200 + 100 / 200 = 0.75: 150
  // points, still 50 short. Going back to 100 gives 1.5 - 1 = 0.5.
  l->value = AvCharClamp01(l->value * old / now + carried);
  l->ceiling = AvCharClamp01(l->ceiling * old / now + carried);
  // Rescaled so that the speed in points stays the same: 0.1 a second of 100 points becomes 0.05 a
  // second of 200, ten points either way.
  l->valueRate *= old / now;
  l->ceilingRate *= old / now;
  l->maximum = maximum;
}

// ---- Character data -------------------------------------------------------------------------

CCharData* AvCharDataGet(uint32_t agentId, bool create) {
  // Looks the record up by id and, only if asked to, makes a missing one. The plain getters pass
  // false, so a query about an unknown agent adds nothing to the table.
  AvCharDataTable& t = s_avCharData;
  if (t.byAgent && agentId < t.byAgent->Count() && (*t.byAgent)[agentId]) return (*t.byAgent)[agentId];
  // Ids past the agent world's limit get no data (their views are refused too).
  if (!create || agentId >= AG_AGENT_ID_LIMIT) return nullptr;
  if (!t.pool) {
    t.pool = new TBlockPool<CCharData>("IAgentView::CCharData");
    t.byAgent = new Array<CCharData*>(kAvCharDataStep);
    t.advanced = new Array<CCharData*>(kAvCharDataStep);
  }
  if (agentId >= t.byAgent->Count()) {
    const uint32_t old = t.byAgent->Count();
    t.byAgent->GrowToCount(agentId + 1);
    // The lookup above takes any non-null slot for a record, so the ids skipped over by the growth
    // must read as null.
    for (uint32_t i = old; i <= agentId; ++i) (*t.byAgent)[i] = nullptr;
  }
  CCharData* d = t.pool->New();
  (*t.byAgent)[agentId] = d;
  // Agent 0 stays out of this list, so AvCharDataAdvanceAll does not move its levels.
  if (agentId) t.advanced->Add(d);
  return d;
}

void AvCharDataAdvanceAll(float elapsed) {
  // Null until the first record is made.
  if (!s_avCharData.advanced) return;
  // Runs over every listed record, whether or not its agent has a view. A view moves its own copy,
  // `shown`, separately in Update.
  for (CCharData* d : *s_avCharData.advanced) {
    AvCharLevelAdvance(&d->energy, elapsed);
    AvCharLevelAdvance(&d->health, elapsed);
  }
}

AvCharLevelReport AvCharGetLevel(uint32_t agentId, uint32_t which) {
  AvCharLevelReport r;
  const CCharData* d = AvCharDataGet(agentId, false);
  if (!d) return r;
  // Zero selects energy, any other value health.
  const AvCharLevel& l = which ? d->health : d->energy;
  r.stateFlags = d->stateFlags;
  r.maximum = l.maximum;
  r.value = l.value;
  // A dead character reports an empty, motionless level, while `value` and `maximum` above still
  // carry what the record holds.
  if (d->stateFlags & AV_STATE_DEAD) {
    r.fraction = 0;
    r.rate = 0;
  } else {
    r.fraction = AvCharClamp01(l.Shown());
    r.rate = l.valueRate;
  }
  return r;
}

void AvCharCreateTemplate() {
  EDASSERTMSG(!s_avCharTemplate, "AvCharCreateTemplate: made twice");
  // Paired with AvCharBarShutdown in AvCharShutdown, which uses the template's existence as the
  // sign that this start-up ran.
  AvCharBarStartup();
  s_avCharTemplate = new AvCharView(0, 0, 1, 0);
}

AvCharView* AvCharTemplate() { return s_avCharTemplate; }

uint32_t AvCharGetLevelByte(uint32_t agentId) {
  const CCharData* d = AvCharDataGet(agentId, false);
  // 255 stands for no known level. The view's constructor tests for the same number before it
  // takes the level from the character's entry.
  return d ? d->level : 255;
}

uint32_t AvCharGetProfession(uint32_t agentId, uint32_t position) {
  const CCharData* d = AvCharDataGet(agentId, false);
  // Position 1 asks for the secondary profession and any other position for the primary. Only the
  // primary has the fallback to the entry below.
  if (position == 1) return d ? d->secondary : 0;
  const uint32_t own = d ? d->primary : 0;
  // Characters whose entry fixes a profession fall back to it.
  if (own == 0) {
    if (const auto* v = dynamic_cast<const AvCharView*>(AvGetCharView(agentId));
        v && (v->entryFlags & AV_ENTRY_FIXED_PROFESSION))
      return ChCliGetCharEntryWord(v->charEntry, CH_CLI_DATA_PRIMARY);
  }
  return own;
}

uint32_t AvCharGetStateFlags(uint32_t agentId) {
  const CCharData* d = AvCharDataGet(agentId, false);
  return d ? d->stateFlags : 0;
}

bool AvCharHasData(uint32_t agentId) { return AvCharDataGet(agentId, false) != nullptr; }

void AvCharShutdown() {
  if (s_avCharTemplate) AvCharBarShutdown();
  delete s_avCharTemplate;
  s_avCharTemplate = nullptr;
  AvCharDataTable& t = s_avCharData;
  // Without a pool no array was made either, so there is nothing to free.
  if (!t.pool) return;
  // The records go back to the pool while it still exists; the arrays hold only pointers and are
  // deleted after the walk.
  for (CCharData* d : *t.byAgent) t.pool->Delete(d);
  delete t.byAgent;
  delete t.advanced;
  delete t.pool;
  // Clears the pointers, so that a later AvCharDataGet builds a new table instead of using the
  // deleted one.
  t = AvCharDataTable{};
}

// ---- The view -------------------------------------------------------------------------------

AvCharView::AvCharView(uint32_t agentId, uint32_t entry, uint32_t allegianceIn, uint32_t player)
    : AvAgent(agentId, AV_KIND_CHAR), charEntry(entry), playerNumber(player) {
  allegiance = uint8_t(allegianceIn);
  // The template for agent 0 stops here, with no bar, model or data record. The destructor has a
  // matching early return.
  if (agentId == 0) return;
  if (AvCharBarResourcesExist()) bar.Create();
  // Player number 0 does not count as the own character, even if the mission client also reports
  // 0.
  if (player != 0 && player == MsCliGetPlayerNumber()) charFlags |= AV_CHAR_OWN;
  // An entry the client holds no record for reads as zeros.
  entryFlags = ChCliGetCharEntryWord(entry, CH_CLI_DATA_FLAGS);
  const uint32_t appearance = ChCliGetCharEntryWord(entry, CH_CLI_DATA_APPEARANCE);
  AvCharBuildModel(this, appearance);
  // Equipment the character client received before the view existed.
  for (uint32_t slot = 2; slot < AV_LOOK_PARTS; ++slot)
    if (const uint32_t item = ChCliGetAgentEquipView(agentId, slot)) AvCharEquip(this, slot, item);
  if (CharDataGetField(AV_CHAR_SEX_FIELD, appearance) == 1) charFlags |= AV_CHAR_SEX1;
  // Creates the record if this agent has none. The result is null for an id past the limit, so
  // later uses of `data` test it first.
  data = AvCharDataGet(agentId, true);
  if (data) {
    // A level already in the record wins over the one in the entry; the entry only fills in an
    // unknown level.
    if (data->level == 255 && entry) data->level = uint8_t(ChCliGetCharEntryWord(entry, CH_CLI_DATA_LEVEL));
    // The view works on a copy. What reached the record before the view existed takes effect
    // through `shown`, which the colour, weapon and pose steps below rely on.
    shown = *data;
  }
  // Coloured before the state flags mark the dead: a revived character's bar
  // shows its living colour.
  bar.SetColour(AvCharGetColor(this, false));
  if (shown.stateFlags & AV_STATE_DEAD) charFlags |= AV_CHAR_DEAD;
  // The colours and weapon forms the agent had before its view.
  AvCharApplyTeamColor(this);
  if (shown.stateFlags & (AV_STATE_FORMS | AV_STATE_HOLSTER)) AvCharRefreshWeaponModels(this);
  if (shown.stateFlags & AV_STATE_POSE) AvCharSetPose(this, true);
  else AvCharPlaySlotFound(this, AvCharStandSlot(this), AV_SEQ_NATURAL);
  // Comes after entryFlags and the player number are set, because membership is decided from them.
  AvCharRecomputePartyFlag(this);
}

AvCharView::~AvCharView() {
  // The releases down to the attachments also run for the template. What follows the agent 0 test
  // concerns a real agent only.
  AvCharReleaseSounds(this);
  // The manager flushed the view; one destroyed otherwise lets its records go.
  while (IAgentView::EffectChar* e = effects.First()) AvFreeEffectChar(e);
  while (IAgentView::ActionChar* a = running.First()) AvCharFreeAction(a);
  while (IAgentView::ActionChar* a = queue.First()) AvCharFreeAction(a);
  while (IAgentView::CTrigger* t = triggers.First()) AvTriggerCancel(t);
  AvCharReleaseAttachments(this);
  if (agentId == 0) return;
  AvCharDropGhosts(this);
  // The manager is engaged while a view has both flags, as in AvCharRecomputePartyFlag. A view
  // destroyed in that state must give its engagement back, or the manager would stay engaged for a
  // character that is gone.
  if ((charFlags & (AV_CHAR_IN_COMBAT | AV_CHAR_PARTY)) == (AV_CHAR_IN_COMBAT | AV_CHAR_PARTY)) AvManagerDisengage();
  // Sent only if AvCharReportAnimation has reported this agent before, since that is where the
  // flag is set.
  if (charFlags & AV_CHAR_ANNOUNCED) GameEvtSend<GameEvtAvCharGone>(agentId);
  // The items a dead character was taking arrive with it gone.
  if (Dead()) AvItemReleaseKept(agentId);
  // A stranger's display state goes with its view; a party member's is kept
  // for its next view.
  if (data && !(charFlags & AV_CHAR_PARTY)) *data = CCharData{};
  if (animBits & AV_ANIM_EMOTE) AvMusicRemoveCue(agentId);
  if (animSet) AvAnimSetRelease(animSet);
  if (overrideAnimSet) AvAnimSetRelease(overrideAnimSet);
  if (modelPart) HandleClose(modelPart);
  if (composite) HandleClose(composite);
  if (overrideComposite) HandleClose(overrideComposite);
  AvCharCloseShadow(this);
}

void AvCharView::GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) {
  *colour = (AvCharGetColor(this, false) & 0xFFFFFF) | (selected ? 0xC0000000u : 0x60000000u);
  *ringKind = (AvMapGetMissionFlags() & AV_MISSION_TEAM_COLOURS) && allegiance == 3 ? 0 : 1;
}

void AvCharView::FadeTo(float target, uint32_t ms) {
  // Only sets the fade up; Update moves the opacity and passes it on. Even an immediate change
  // waits for the next Update to reach the requested opacity.
  fadeTarget = target;
  fadeOwnsOpacity = true;
  if (ms == 0) {
    opacity = target;
    fadeRate = 0;
  } else {
    // Opacity per second: going from 1 to 0 in 500 ms gives -2. The sign tells Update on which
    // side of the target to stop.
    fadeRate = (target - opacity) / (float(ms) * 0.001f);
  }
}

void AvCharView::Update(float elapsed) {
  AvAgent::Update(elapsed);
  if (charFlags & AV_CHAR_DETAIL) AvManagerSetFocusPoint(position);
  AvCharUpdateWater(this);
  AvCharRunDueEffects(this);
  AvCharStepQueue(this);
  UpdateSounds();
  // Movement is compared with the playing slot every frame. No movement slot while the moving bit
  // is set means the character has just stopped, so it goes back to its standing slot.
  if (const uint32_t move = AvCharMoveSlot(this); move == AV_CHAR_NO_SLOT) {
    if (animBits & AV_ANIM_MOVING) {
      if (IsPlayer()) AvCharStartIdleTimer(this);
      AvCharPlaySlotFound(this, AvCharStandSlot(this), AV_SEQ_NATURAL);
      AvCharWaterMoving(this, false);
    }
  } else if (move != animSlot && AvSlotPriority(move) >= AvSlotPriority(animSlot)) {
    // Reached only if the movement slot differs from the current one and has at least its
    // priority, so walking does not cut off a more important animation and does not restart itself
    // each frame.
    AvCharPlaySlotFound(this, move, AV_SEQ_NATURAL);
    AvCharWaterMoving(this, true);
  }
  UpdateVoice();
  // The fade, stopping at its target.
  if (fadeOwnsOpacity) {
    if (fadeRate != 0) {
      opacity += fadeRate * elapsed;
      // A frame's step can jump past the target, so the test depends on the direction and the
      // opacity is then set to the exact target.
      if ((fadeRate > 0 && opacity >= fadeTarget) || (fadeRate < 0 && opacity <= fadeTarget)) {
        opacity = fadeTarget;
        fadeRate = 0;
      }
    }
    const uint8_t byte = uint8_t(std::lround(AvCharClamp01(opacity) * 255));
    SetRequestedOpacity(byte);
    SetFaded(byte < 255);
    // Ownership ends only after the final opacity has been passed on above. Clearing it earlier
    // would leave the view one step short of its target.
    if (fadeRate == 0) fadeOwnsOpacity = false;
  }
  // The displayed levels of a dead character stand still.
  if (!Dead() && data) {
    AvCharLevelAdvance(&shown.energy, elapsed);
    AvCharLevelAdvance(&shown.health, elapsed);
    if ((flags & (AV_FLAG_HOVERED | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET)) || shown.health.Shown() < 1)
      bar.SetFraction(shown.health.Shown());
  }
}

// ---- Name colour, party flag, water ------------------------------------------------------------

namespace {
constexpr uint32_t kAvCharGrey = 0xFFA0A0A0;
constexpr uint32_t kAvCharRed = 0xFFFF0000;
constexpr uint32_t kAvCharYellowGreen = 0xFFA0FF00;
constexpr uint32_t kAvCharGreen = 0xFF00FF00;
constexpr uint32_t kAvCharOwnGreen = 0xFF40FF40;
constexpr uint32_t kAvCharLightBlue = 0xFF9BBEFF;
constexpr uint32_t kAvCharBlue = 0xFF6060FF;

uint32_t AvCharThreeQuarters(uint32_t c) {
  // Each channel is scaled on its own and rounded down, and the result is fully opaque: 0xA0 (160)
  // becomes 0x78 (120).
  const uint32_t r = (c >> 16 & 0xFF) * 3 / 4, g = (c >> 8 & 0xFF) * 3 / 4, b = (c & 0xFF) * 3 / 4;
  return 0xFF000000u | r << 16 | g << 8 | b;
}
}  // namespace

uint32_t AvCharColourOf(const AvCharColourFacts& f) {
  // The base colour, used unless a team colour or the player colours below replace it. Death
  // outranks allegiance here.
  uint32_t c = f.dead ? kAvCharGrey
                      : f.allegiance == 3 ? kAvCharRed : f.allegiance == 6 ? kAvCharYellowGreen : kAvCharGreen;
  // Non-players, and players in any instance type but 0, are coloured by allegiance or team. Only
  // players in instance type 0 reach the own and blue colours below, where neither death nor
  // allegiance counts.
  if (!f.player || f.instanceType != 0) {
    if (f.instanceType == 1 && (f.missionFlags & AV_MISSION_TEAM_COLOURS)) {
      if (f.teamColour) {
        c = 0xFF000000u | (f.second ? ConstGetTeamColor2(f.teamColour) : ConstGetTeamColor(f.teamColour));
        // A team colour replaces the grey of the dead, so a dead character is told apart by a
        // darker shade of its team's colour.
        if (f.dead) c = AvCharThreeQuarters(c);
      } else if (f.missionCount > 1 && f.allegiance == 3) {
        c = kAvCharGrey;
      }
    }
    return c;
  }
  if (f.own) return kAvCharOwnGreen;
  return f.playerBlockValue < 2 ? kAvCharLightBlue : kAvCharBlue;
}

uint32_t AvCharGetColor(const AvCharView* v, bool second) {
  AvCharColourFacts f;
  f.dead = v->Dead();
  f.allegiance = v->allegiance;
  f.player = v->IsPlayer();
  f.own = (v->charFlags & AV_CHAR_OWN) != 0;
  f.instanceType = AvMapGetInstanceType();
  f.missionFlags = AvMapGetMissionFlags();
  f.teamColour = v->shown.teamColour;
  f.second = second;
  // Asked only where AvCharColourOf reads the answer: another player in instance type 0. If the
  // conditions there change, this one and the mission count's below must change with them.
  if (f.player && f.instanceType == 0 && !f.own) f.playerBlockValue = ChCliGetPlayerBlockValue(v->playerNumber);
  if (f.instanceType == 1 && (f.missionFlags & AV_MISSION_TEAM_COLOURS) && !f.teamColour)
    f.missionCount = MsCliGetMissionCount();
  return AvCharColourOf(f);
}

// ---- Name text, label, log ------------------------------------------------------------------

uint32_t AvCharNameTextId(const AvCharNameFacts& f) {
  // Returns the id of the text that wraps the name, or 0 for the bare name. Death changes the text
  // of non-players only.
  if (!f.player) return f.dead ? AV_CHAR_TEXT_DEAD : 0;
  // The own character under a substitute name shows that name alone.
  if (!f.guildHeld || (f.own && f.ownSubstitute)) return 0;
  if (f.instanceType != 0) return AV_CHAR_TEXT_GUILD;
  if (f.ownGuild) return AV_CHAR_TEXT_OWN_GUILD;
  // A guild needs both the mark and a value above 1 for the marked text. The character's own guild
  // was handled above, so it does not get that text.
  return f.guildMarked && f.guildValue > 1 ? AV_CHAR_TEXT_MARKED_GUILD : AV_CHAR_TEXT_GUILD;
}

namespace {
constexpr uint32_t kAvCharAgentKind = 1;  // the agent world's kind of a character

// The character client's name of the agent; null for an agent the agent world
// does not hold as a character, whose name the client would refuse fatally.
const wchar* AvCharAgentName(uint32_t agentId) {
  uint32_t kind = 0;
  void* record = nullptr;
  if (!AgGetAgentKindData(agentId, &kind, &record) || kind != kAvCharAgentKind || !record) return nullptr;
  const wchar* name = ChCliGetAgentName(agentId);
  return name ? TextEncodedOrLiteral(name) : nullptr;
}
}  // namespace

const wchar* AvCharGetNameText(const AvCharView* v) {
  const wchar* name = AvCharAgentName(v->agentId);
  if (!name) return nullptr;
  AvCharNameFacts f;
  f.player = v->IsPlayer();
  f.own = (v->charFlags & AV_CHAR_OWN) != 0;
  f.dead = v->Dead();
  f.instanceType = AvMapGetInstanceType();
  const uint32_t guild = v->shown.guild;
  // Stays null for a non-player, a player without a guild, or a guild without a tag. guildHeld is
  // then false, so no text that needs the tag is chosen.
  const wchar* tag = f.player && guild ? GuCliGetGuildTagBlock(guild) : nullptr;
  if (tag) {
    f.guildHeld = true;
    f.ownSubstitute = f.own && ChCliGetOwnNameOverride() != nullptr;
    f.ownGuild = guild == GuCliGetOwnGuildIndex();
    f.guildMarked = GuCliIsGuildMarked(guild) != 0;
    f.guildValue = GuCliGetGuildFlags(guild);
  }
  const uint32_t id = AvCharNameTextId(f);
  if (id == 0) return name;
  // The text for the dead takes the name alone. Other ids that get past the zero test are guild
  // texts, for which `tag` is known to be non-null.
  if (id == AV_CHAR_TEXT_DEAD) return TextFormatId(id, 10, name, 0);
  return TextFormatId(id, 10, name, 7, tag, 0);
}

void AvCharReportAnimation(AvCharView* v) {
  if (v->agentId == 0) return;  // the template view stands for no agent
  wchar sequence[16];
  StrPrintfW(sequence, 16, u"%08X", v->sequenceName);
  wchar animation[AV_ANIM_NAME_CHARS + 48] = {};
  if (const AvAnimSet* set = AvCharAnimSet(v)) {
    // A name that encodes an archive file id has no letters to show: the id stands for it.
    wchar file[16];
    const wchar* name = set->name;
    if (const uint32_t id = FileNameGetId(name)) {
      StrPrintfW(file, 16, u"0x%X", id);
      name = file;
    }
    // The length written is kept so that the speed can be appended at that point. A negative
    // sequence index means that no sequence is playing, and then no speed is added.
    size_t n = v->sequenceIndex < 0
                   ? StrPrintfW(animation, AV_ANIM_NAME_CHARS + 48, u"%s  none", name)
                   : StrPrintfW(animation, AV_ANIM_NAME_CHARS + 48, u"%s  #%d  %.2f s", name,
                                int(v->sequenceIndex), double(v->sequenceDuration));
    // A scaled sequence (attack rates) shows its speed.
    if (v->sequenceIndex >= 0 && v->animSpeed != 1)
      StrPrintfW(animation + n, AV_ANIM_NAME_CHARS + 48 - n, u"  x%.2f", double(v->animSpeed));
  }
  GameEvtGmAnimReportRec rec{v->agentId, AvCharAgentName(v->agentId), sequence, animation};
  GameEvtSend<GameEvtGmAnimReport>(&rec);
  // Makes the destructor announce that the agent is gone, so whoever received this report can drop
  // it.
  v->charFlags |= AV_CHAR_ANNOUNCED;
}

void AvCharView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) {
  const uint32_t colour = AvCharGetColor(this, true);
  if (label) {
    *label = AvLabelInfo{};
    label->text = AvCharGetNameText(this);
    label->colour = colour;
    // The same colour with its alpha lowered to 0xC0, about three quarters opaque.
    label->proximityColour = (colour & 0xFFFFFF) | 0xC0000000u;
  }
  if (!second) return;
  *second = AvLabelInfo{};
  // Both outputs are optional. The second line holds a player's title and stays empty for
  // non-players and in any instance type but 0.
  if (!IsPlayer() || AvMapGetInstanceType() != 0) return;
  const uint32_t title = ChCliGetPlayerTitle(playerNumber);
  // The title number comes from the server; one past the table has no text.
  if (title == 0 || title >= ChCliGetTitleRankCount()) return;
  second->text = ChCliGetEntryText(title, (charFlags & AV_CHAR_SEX1) ? 1 : 0, 1);
  second->colour = AvCharThreeQuarters(colour);
}

namespace {
// Receives the decoded text from TextDecodeForDisplay. AvCharLog passes the log level through the
// callback's parameter.
void AvCharLogDecoded(uintptr_t level, const wchar* text) { LogMsgW(int(level), u"%s", text); }
}  // namespace

void AvCharLog(const AvCharView* v, int level, const char* format, ...) {
  char narrow[256];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 255 characters and a terminator, which is why the wide copy below
  // fits in an array of the same length.
  std::vsnprintf(narrow, sizeof narrow, format, args);
  va_end(args);
  const wchar* name = AvCharAgentName(v->agentId);
  // An agent without a usable name is logged by its number, so the message is not lost.
  if (!name) {
    LogMsg(level, "agent %u: %s", v->agentId, narrow);
    return;
  }
  wchar message[256];
  size_t i = 0;
  // Widened through uint8_t, because a plain char above 0x7F may be negative and would turn into a
  // wrong wide character.
  for (; narrow[i]; ++i) message[i] = wchar(uint8_t(narrow[i]));
  message[i] = 0;
  TextDecodeForDisplay(TextFormatId(AV_CHAR_TEXT_LOG, 10, name, 7, static_cast<const wchar*>(message), 0),
                       AvCharLogDecoded, uintptr_t(level));
}

void AvCharRecomputePartyFlag(AvCharView* v) {
  bool member;
  // In instance type 1 membership comes from the party lists, and which list is asked depends on
  // the kind of character. Elsewhere every player and follower counts as a member.
  if (AvMapGetInstanceType() == 1) {
    if (v->IsPlayer()) member = PyCliFindPartyMember(0, v->playerNumber, nullptr) != 0;
    else if (v->entryFlags & AV_ENTRY_FOLLOWER) member = PyCliFindPartyListB(0, v->agentId, nullptr) != 0;
    else if (v->entryFlags & AV_ENTRY_HENCHMAN) member = PyCliFindMemberByKey(0, v->agentId, nullptr) != 0;
    else member = ChCliIsListedAgent(v->agentId) != 0;
  } else {
    member = v->IsPlayer() || (v->entryFlags & AV_ENTRY_FOLLOWER);
  }
  const bool was = (v->charFlags & AV_CHAR_PARTY) != 0;
  if (member == was) return;
  v->charFlags ^= AV_CHAR_PARTY;
  // The flag has just flipped. If the character is in combat, its engagement with the manager must
  // start or end with it, so that the destructor's Disengage matches an earlier Engage.
  if (v->charFlags & AV_CHAR_IN_COMBAT) {
    if (member) AvManagerEngage();
    else AvManagerDisengage();
  }
}

void AvCharUpdateWater(AvCharView* v) {
  const float level = MapGetWaterLevel();
  const float z = v->position.z;
  // Heights grow downwards here, so a larger z is further below the surface. The deep flag is
  // worked out anew on each call.
  if (z > level + AV_CHAR_DEEP_WATER_DEPTH) v->charFlags |= AV_CHAR_DEEP_WATER;
  else v->charFlags &= ~AV_CHAR_DEEP_WATER;
  // AV_CHAR_IN_WATER remembers the last side, so the enter and leave effects run once per crossing
  // and not every frame. Standing exactly at the water level counts as out.
  if (z <= level && (v->charFlags & AV_CHAR_IN_WATER)) {
    v->charFlags &= ~AV_CHAR_IN_WATER;
    AvCharWaterLeave(v);
  } else if (z > level && !(v->charFlags & AV_CHAR_IN_WATER)) {
    v->charFlags |= AV_CHAR_IN_WATER;
    AvCharWaterEnter(v);
  }
}

bool AvCharView::HitRay(const Vec3& o, const Vec3& d, float* distance) {
  if (currentOpacity == 0) return false;
  const AvBound& b = PickBound();
  // Up is towards smaller z. With a height of 100 and the feet at 0, a living character is hit
  // from -80 to -20 and a dead one from -20 to 0, close to the ground.
  const float top = Dead() ? position.z - b.height * 0.2f : position.z - b.height * 0.8f;
  const float bottom = Dead() ? position.z : position.z - b.height * 0.2f;
  return AvHitCylinder(position, b.radius, top, bottom, o, d, distance);
}

bool AvCharView::CollectDraw(bool skip, float elapsed, ModelDrawList* models) {
  if (agentId == 0) return false;  // the template view is never drawn
  // A speed of 0 counts as normal speed, so it does not freeze the model.
  const float speed = animSpeed == 0 ? 1 : animSpeed;
  float step = speed * elapsed;
  // A clock jump or a bad speed must not stop the program: logged, and the
  // model stays where it is this frame.
  const bool stepValid = step >= 0 && step < AV_CHAR_MAX_ADVANCE;
  if (!stepValid) {
    AvCharLog(this, 2, "scale=%g elapsed=%g", double(speed), double(elapsed));
    step = 0;
  }
  // Done before the visibility test, so a pending sequence also starts on a view that is not drawn
  // this frame.
  if (charFlags & (AV_CHAR_RESTART_SEQUENCE | AV_CHAR_SCHEDULE_SEQUENCE)) AvCharApplySequence(this);
  if (skip || DistanceFade() == 0) {
    flags &= ~AV_FLAG_DRAWN;
    AvCharCloseShadow(this);
    // A null draw list advances the model without drawing it, so its animation is at the right
    // place when it shows again.
    if (model) ModelUpdateForDraw(model, nullptr, step, 0);
    return false;
  }
  flags |= AV_FLAG_DRAWN;
  // A textured shadow has advanced the model already.
  const bool advanced = AvCharUpdateShadow(this, stepValid ? elapsed : 0, speed);
  if (model) ModelUpdateForDraw(model, models, advanced ? 0 : step, 0);
  AvCharDrawBar(this, models);
  return true;
}

void AvCharCloseShadow(AvCharView* v) { HandleReleaseIfSet(&v->shadow); }

bool AvCharUpdateShadow(AvCharView* v, float elapsed, float speed) {
  // Makes, updates or drops the shadow according to what is wanted this frame. A true result tells
  // CollectDraw that the model has already moved; advancing it again there would play it at double
  // speed.
  const float distance = AvSeqCameraDistance(v->position);
  // Shadows come with the module's start (the agent view's start-up).
  const bool wanted = AvShadowState().initialised && v->model &&
                      !(ModelGetFileFlags(v->model) & AV_MODEL_NO_SHADOW) && v->partCount != 0 &&
                      distance <= AvShadowFar() && !(v->shown.stateFlags & AV_STATE_POSE);
  if (!wanted) {
    AvCharCloseShadow(v);
    return false;
  }
  // Made when first wanted and then kept, until the character goes out of range, takes the pose or
  // is not drawn.
  if (!v->shadow) v->shadow = AvShadowCreate(v->model, v->position, v->agentId == AvManagerFocusAgent());
  return AvShadowUpdate(v->shadow, v->model, v->position, v->plane, v->facing, elapsed, speed, distance);
}

void AvCharDrawBar(AvCharView* v, ModelDrawList* models) {
  if (!v->bar.model) return;
  const float distance = AvSeqCameraDistance(v->position);
  if (!AvCharBarShown(v->charFlags, AvMapGetInstanceType(), distance, v->flags, v->bar.fraction, true)) return;
  // The top of the character's bounds: the height is subtracted because up is towards smaller z.
  const Vec3 top{v->position.x, v->position.y, v->position.z - v->PickBound().height};
  const bool large = (v->flags & (AV_FLAG_HOVERED | AV_FLAG_TARGET | AV_FLAG_AUTO_TARGET)) != 0;
  v->bar.Draw(top, AvSeqCameraDirection(), large, (v->flags & AV_FLAG_TARGET) != 0, AvCharBarBob(), models);
}

// What of a filter's test depends on the view alone: a filter with any bit
// of `anyOf` passes whatever else it asks; else, while `open`, it needs a bit
// of the kind and the allegiance's bit, and none of `noneOf`.
AvCharView::FilterMasks AvCharView::MasksForFilters() const {
  FilterMasks m{};
  m.anyOf = (IsPlayer() ? 0x100u : 0) | ((entryFlags & AV_ENTRY_FOLLOWER) ? 0x20u : 0) |
            ((charFlags & AV_CHAR_BANG) ? 0x4u : 0);
  m.bit = AvCharAllegianceBit(allegiance);
  m.open = m.bit != 0;
  if (m.bit) {
    const uint32_t index = allegiance - 1;  // 0-5: the bit names an allegiance 1-6
    // The exclusion bits of the dead run from 0x800 to 0x10000 and those of the living from
    // 0x40000 to 0x800000, one per allegiance. Allegiance 3 is ruled out by 0x2000 when dead and
    // by 0x100000 when alive.
    if (Dead()) {
      if (!(entryFlags & AV_ENTRY_DEAD_PICKABLE)) m.open = false;
      m.noneOf = (0x800u << index) | ((shown.stateFlags & AV_STATE_GLOW) ? 0x20000u : 0);
    } else {
      m.noneOf = 0x40000u << index;
    }
    if (charFlags & AV_CHAR_DETAIL) m.noneOf |= 0x2000000;
  }
  return m;
}

bool AvCharView::FilterMasks::Pass(uint32_t f) const {
  return (f & anyOf) || (open && (f & AV_KIND_CHAR) && (f & bit) && !(f & noneOf));
}

bool AvCharView::PassesFilter(uint32_t f, uint32_t* priority) {
  *priority = 0;
  if (entryFlags & AV_ENTRY_NEVER_LISTED) return false;
  const FilterMasks m = MasksForFilters();
  if (!m.Pass(f)) return false;
  // A match through anyOf leaves the priority at 0, even if one of the priority bits below is also
  // set.
  if (f & m.anyOf) return true;
  if (Dead() && (f & 0x4000000)) *priority = 1;
  if ((f & 0x8000000) && allegiance == 6) *priority = 1;
  return true;
}

// The masks worked out once for all the filters.
uint32_t AvCharView::PassesFilters(const uint32_t* filters, uint32_t count) {
  if (entryFlags & AV_ENTRY_NEVER_LISTED) return 0;
  const FilterMasks m = MasksForFilters();
  uint32_t passed = 0;
  // Bit i of the result answers for filter i, so `count` must not exceed 32. It uses the same test
  // as PassesFilter but gives no priority.
  for (uint32_t i = 0; i < count; ++i)
    if (m.Pass(filters[i])) passed |= 1u << i;
  return passed;
}

void AvCharFocusChanged(AvAgent* view, bool gained) {
  // Views of other kinds fail the cast and are ignored. The flag makes Update pass this view's
  // position to the manager as the focus point.
  if (auto* c = dynamic_cast<AvCharView*>(view)) {
    if (gained) c->charFlags |= AV_CHAR_DETAIL;
    else c->charFlags &= ~AV_CHAR_DETAIL;
  }
}

float AvAngleWrap(float a) {
  constexpr float kPi = 3.14159265f;
  // Corrects by one turn only, which is enough for the difference of two angles already within -pi
  // to pi: 4 becomes about -2.28. An angle several turns out stays out of range.
  if (a > kPi) return a - 2 * kPi;
  if (a < -kPi) return a + 2 * kPi;
  return a;
}

namespace {
float s_avCharBob = 0;
}

void AvCharUpdateBarBob(float elapsed) {
  // The phase feeds into its own next value, so a single NaN or infinity would spoil it for good.
  if (!std::isfinite(elapsed)) return;
  s_avCharBob = std::fmod(s_avCharBob + AV_BAR_BOB_RATE * elapsed, 6.2831853f);
  // fmod keeps the sign of its input, so a negative step can leave a negative phase. One turn is
  // added to bring it back to the range from 0 to 2 pi.
  if (s_avCharBob < 0) s_avCharBob += 6.2831853f;
}

float AvCharBarBob() { return s_avCharBob; }
