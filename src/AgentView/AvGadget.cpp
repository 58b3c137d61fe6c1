// The gadget views: the world's interactive objects. They play their idle,
// activation and launch sequences, fly projectiles from the launch's execute
// moment and drop the items they hold when the activation's moment comes.
#include "Base/rtl/LogApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Gadget/GdCliApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Map/MapQueryApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvGadgetInternal.h"
#include "AgentView/AvGhostInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "AgentView/CpsApi.h"

#include <cstring>

using IAgentView::ActionChar;
using IAgentView::CTrigger;

namespace {

// Ring and label colours carry alpha in the top byte: the plain ring is the selected ring's green
// at alpha 0x60 instead of 0xFF.
constexpr uint32_t kAvGadgetRingSelected = 0xFF00FF00, kAvGadgetRingPlain = 0x6000FF00;
constexpr uint32_t kAvGadgetLabelColour = 0xFFFFFF00;
constexpr uint32_t kAvGadgetActionProjectile = 11, kAvGadgetActionEffect = 12;
constexpr float kAvGadgetGroundSearch = 5;

// The play flags of the idle (`clampBit` 0x4) and activation (0x2) sequences.
uint32_t AvGadgetPlayFlags(uint32_t flags, uint32_t clampBit) {
  uint32_t play = (flags & 0x8) ? 0u : uint32_t(MODEL_PLAY_CLAMP);
  if (!(flags & clampBit)) play |= MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE;
  return play;
}

// Fired triggers are skipped, so a new action never joins one whose moment has already come.
CTrigger* AvGadgetFindTrigger(AvGadgetView* v, uint32_t type) {
  for (CTrigger* t : v->triggers)
    if (t->type == type && !t->fired) return t;
  return nullptr;
}

CTrigger* AvGadgetAddTrigger(AvGadgetView* v, uint32_t type, float delay, uint32_t valueA) {
  CTrigger* t = AvTriggerAdd(type, v->agentId, delay, valueA, 0);
  v->triggers.AddTail(t);
  return t;
}

// Reuses the pending trigger of the type. With none pending it adds one with delay 0, so an action
// that comes without its animation still gets a trigger to run it.
CTrigger* AvGadgetTriggerOf(AvGadgetView* v, uint32_t type) {
  CTrigger* t = AvGadgetFindTrigger(v, type);
  return t ? t : AvGadgetAddTrigger(v, type, 0, 0);
}

// Null once the trigger holds its most.
ActionChar* AvGadgetQueueAction(AvGadgetView* v, CTrigger* t, uint32_t kind) {
  uint32_t held = 0;
  // The count stops at the cap, so the walk stays short however many actions arrive.
  for (ActionChar* q = t->actions.First(); q && held < AV_GADGET_TRIGGER_ACTIONS_MAX; q = t->actions.Next(q)) ++held;
  if (held >= AV_GADGET_TRIGGER_ACTIONS_MAX) {
    // Logged once per view, since a flood would otherwise write a line for every dropped action.
    if (!v->actionsCapLogged) LogMsg(2, "Gadget %u: %u actions on one trigger, the most it keeps; more are dropped",
                                     v->agentId, AV_GADGET_TRIGGER_ACTIONS_MAX);
    v->actionsCapLogged = true;
    return nullptr;
  }
  ActionChar* a = AvNewActionChar();
  a->kind = kind;
  a->agentId = v->agentId;
  a->time = float(AvTriggerClock());
  // The action sits in two lists: the trigger's, which gives the order at firing, and the view's,
  // through which FlushQueued and the destructor free whatever is left.
  v->actions.AddTail(a);
  t->actions.AddTail(a);
  return a;
}

// Action params are 32-bit words, so floats travel as their bit patterns: 1.5 is stored as
// 0x3FC00000. Copying the bytes avoids both a numeric conversion and an aliasing cast.
float AvGadgetBitsFloat(uint32_t bits) {
  float f = 0;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint32_t AvGadgetFloatBits(float f) {
  uint32_t bits = 0;
  std::memcpy(&bits, &f, sizeof bits);
  return bits;
}

// The first action of a launch trigger flies; the impact follows after its flight time.
void AvGadgetFire(AvGadgetView* v, CTrigger* t) {
  ActionChar* a = t->actions.First();
  if (!a) return;
  const float flight = AvGadgetBitsFloat(a->params[1]);
  const float x = AvGadgetBitsFloat(a->params[3]), y = AvGadgetBitsFloat(a->params[4]);
  const uint32_t plane = a->params[5];
  if (const uint32_t file = AvCharEffectFile(a->params[2])) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(file, name);
    Vec3 start{0, 0, 0};
    v->AttachPoint(AV_GADGET_LAUNCH_SLOT, &start);
    const PathPosition at{x, y, int32_t(plane), nullptr};
    // The caller gives no height, so the end point takes its z from the map altitude at the
    // target.
    const Vec3 end{x, y, MapGetAltitude(at, kAvGadgetGroundSearch)};
    AvProjLaunch(name, start, end, flight, 0);
  }
  // Added even when the effect has no file: the impact keeps its timing though nothing is seen to
  // fly. An AvGadgetEffect that arrives during the flight finds this trigger and waits for it.
  AvGadgetAddTrigger(v, AV_TRIG_GADGET_IMPACT, flight, 0);
  AvFreeActionChar(a);
}

}  // namespace

AvGadgetView::AvGadgetView(uint32_t agentId, uint32_t id) : AvAgent(agentId, AV_KIND_GADGET), gadgetId(id) {}

AvGadgetView::~AvGadgetView() {
  while (CTrigger* t = triggers.First()) AvTriggerCancel(t);
  while (ActionChar* a = actions.First()) AvFreeActionChar(a);
}

void AvGadgetView::GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) {
  *colour = selected ? kAvGadgetRingSelected : kAvGadgetRingPlain;
  *ringKind = 1;
}

void AvGadgetView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) {
  *label = {};
  // The gadget client names only its own gadgets (asserted): a view of an
  // agent it no longer holds as one shows no name rather than stopping.
  uint32_t agentKind = 0;
  void* record = nullptr;
  if (AgGetAgentKindData(agentId, &agentKind, &record) && agentKind == GD_AGENT_KIND && record)
    label->text = GdCliGetGadgetName(agentId);
  label->colour = kAvGadgetLabelColour;
  // The same yellow with alpha 192, which makes 0xC0FFFF00.
  label->proximityColour = (kAvGadgetLabelColour & 0x00FFFFFFu) | (192u << 24);
  if (second) *second = {};
}

void AvGadgetView::FlushQueued() {
  // The head is read afresh on each pass, so a trigger added while another fires, such as a
  // launch's impact, is flushed too. The actions are freed only afterwards because firing triggers
  // still read them.
  while (CTrigger* t = triggers.First()) {
    if (AvTriggerFiresOnFlush(t->type)) AvTriggerFireAndFree(t);
    else AvTriggerCancel(t);
  }
  while (ActionChar* a = actions.First()) AvFreeActionChar(a);
}

bool AvGadgetView::CollectDraw(bool skip, float time, ModelDrawList* models) {
  // A fully faded or transparent view counts as not drawn. A view without a model still counts as
  // drawn below, though it adds nothing to the list.
  if (skip || DistanceFade() == 0 || currentOpacity == 0) {
    flags &= ~AV_FLAG_DRAWN;
    return false;
  }
  if (model) ModelUpdateForDraw(model, models, time, 0);
  flags |= AV_FLAG_DRAWN;
  return true;
}

bool AvGadgetView::PassesFilter(uint32_t mask, uint32_t* priority) {
  if (priority) *priority = 0;
  // Three conditions must hold: the mask asks for gadgets, the type has bit 0x2 or 0x4, and the
  // gadget is not on the player's side.
  return (mask & AV_KIND_GADGET) && (typeWord & 0x6) && !(flags & AV_FLAG_PLAYER_SIDE);
}

void AvGadgetView::OnTrigger(CTrigger* t) {
  switch (t->type) {
    case AV_TRIG_GADGET_ACTIVATED:
      // valueA carries the sequence key that AvGadgetActivate stored, so only that sequence's
      // moment drops the held items.
      if (t->valueA == AV_GADGET_SEQ_ACTIVATE) AvItemReleaseHeld(agentId);
      return;
    case AV_TRIG_GADGET_IMPACT:
      // The id in params[0] is the one AvGadgetEffect also gave to the world action, which is
      // completed here. An impact without an action does nothing.
      if (ActionChar* a = t->actions.First()) {
        AvCharCompleteWorldAction(a->params[0]);
        AvFreeActionChar(a);
      }
      return;
    case AV_TRIG_GADGET_LAUNCH: return AvGadgetFire(this, t);
    default: return;
  }
}

AvGadgetView* AvGadgetViewCreate(uint32_t agentId, uint32_t gadgetId) {
  // An id past the type table gives a null type: the view is still made, but with no model and
  // type word 0.
  return AvGadgetViewCreateOf(agentId, gadgetId, gadgetId < GdCliGetTypeCount() ? GdCliGetType(gadgetId) : nullptr);
}

AvGadgetView* AvGadgetViewCreateOf(uint32_t agentId, uint32_t gadgetId, const GdType* type) {
  auto* v = new AvGadgetView(agentId, gadgetId);
  if (type) v->typeWord = type->flags;
  v->flags &= ~(AV_FLAG_KIND_STATE | AV_FLAG_ITEM_KEPT);
  if (!AvManagerAdd(v)) return nullptr;
  if (type && type->modelFileId) {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(type->modelFileId, name);
    const float at[3] = {v->position.x, v->position.y, v->position.z};
    HModel m = ModelCreateFromFile(name, at, 0, nullptr);
    ModelSetLayer(m, AV_GADGET_LAYER);
    // A scale byte of 0 would make the model vanish: the natural size stays.
    if (type->scalePercent != 100 && type->scalePercent != 0) v->SetScale(float(type->scalePercent) / 100.0f, false);
    v->SetModel(m);
    // Gives up the creation handle; from here on the model is reached through the view.
    HandleClose(m);
    if (v->scale != 1) v->SetScale(v->scale, true);
  }
  AvGadgetIdle(v, 7);
  return v;
}

void AvGadgetIdle(AvGadgetView* v, uint32_t flags) {
  // Ends the state AvGadgetActivate set, even for a view without a model.
  v->SetViewFlags(AV_FLAG_KIND_STATE, false);
  if (!v->model) return;
  int32_t index = AvSeqPickIndex(v->model, AV_GADGET_SEQ_IDLE, 0);
  // Models without the idle key fall back to the sequence of key 0; if that is missing too,
  // nothing plays.
  if (index < 0) index = AvSeqPickIndex(v->model, 0, 0);
  if (index >= 0) ModelPlaySequenceIndex(v->model, uint32_t(index), AvGadgetPlayFlags(flags, 0x4));
}

void AvGadgetActivate(AvGadgetView* v, uint32_t flags) {
  const int32_t index = v->model ? AvSeqPickIndex(v->model, AV_GADGET_SEQ_ACTIVATE, 0) : -1;
  if (index >= 0) ModelPlaySequenceIndex(v->model, uint32_t(index), AvGadgetPlayFlags(flags, 0x2));
  // No sequence or no execute event: the moment is now.
  const float at = AvSeqEventTime(v->model, index, 1);
  AvGadgetAddTrigger(v, AV_TRIG_GADGET_ACTIVATED, std::isfinite(at) ? at : 0, AV_GADGET_SEQ_ACTIVATE);
  v->SetViewFlags(AV_FLAG_KIND_STATE, true);
}

void AvGadgetLaunchAnim(AvGadgetView* v) {
  int32_t index = v->model ? AvSeqPickIndex(v->model, AV_GADGET_SEQ_LAUNCH, 0) : -1;
  if (index < 0) {
    LogMsg(2, "Gadget lacks launch animation");
    // Falls back to the first sequence, so the launch trigger below is still added and the
    // projectile is not lost.
    index = 0;
  }
  if (v->model) ModelPlaySequenceIndex(v->model, uint32_t(index), MODEL_PLAY_CLAMP);
  float at = AvSeqEventTime(v->model, index, 1);
  if (!std::isfinite(at)) {
    LogMsg(2, "Gadget launch animation lacks execute trigger");
    at = 0;
  }
  AvGadgetAddTrigger(v, AV_TRIG_GADGET_LAUNCH, at, 0);
}

void AvGadgetProjectile(AvGadgetView* v, float x, float y, uint32_t plane, float flightTime, uint32_t effect,
                        uint32_t extra) {
  // Joins the trigger AvGadgetLaunchAnim left pending, so the projectile leaves at the animation's
  // execute moment. Called without that animation first, it gets a trigger with delay 0.
  ActionChar* a = AvGadgetQueueAction(v, AvGadgetTriggerOf(v, AV_TRIG_GADGET_LAUNCH), kAvGadgetActionProjectile);
  if (!a) return;
  a->params[0] = extra;
  a->params[1] = AvGadgetFloatBits(flightTime);
  a->params[2] = effect;
  a->params[3] = AvGadgetFloatBits(x);
  a->params[4] = AvGadgetFloatBits(y);
  a->params[5] = plane;
}

void AvGadgetEffect(AvGadgetView* v, uint32_t a, uint32_t b) {
  // The gadget's own action is queued first: if the cap refuses it, no world action is made
  // either, as no impact would complete it.
  ActionChar* own = AvGadgetQueueAction(v, AvGadgetTriggerOf(v, AV_TRIG_GADGET_IMPACT), kAvGadgetActionEffect);
  if (!own) return;
  own->params[0] = a;
  if (AvCharView* t = AvCharTemplate()) {
    if (ActionChar* world = AvCharQueueAction(t, kAvGadgetActionEffect)) {
      world->params[0] = a;
      world->params[1] = b;
    }
  }
}

void AvGadgetSetOwn(AvGadgetView* v, bool on) {
  v->SetViewFlags(AV_FLAG_PLAYER_SIDE, on);
  if (!on) return;
  // An own gadget fails PassesFilter, so a target mark it already has must go as well.
  v->SetTarget(false);
  v->SetAutoTarget(false);
}

// ---- Colours ---------------------------------------------------------------------------------

HGrTexture AvReloadSlot(HModel model, uint32_t slot) {
  HGrTexture texture = nullptr, paired = nullptr;
  ModelGetSlot(model, slot, &texture, &paired);
  // ModelGetSlot hands out handles that must be closed. The first call only tells whether the slot
  // has a texture; the handle from the second goes to the caller, who closes it.
  if (paired) HandleClose(paired);
  if (!texture) return nullptr;
  HandleClose(texture);
  // The definition's pristine texture: a colour never reaches other models of the file.
  ModelLoadSlotTexture(model, slot);
  ModelGetSlot(model, slot, &texture, &paired);
  if (paired) HandleClose(paired);
  return texture;
}

void AvRecolourSlot(HModel model, uint32_t slot, const float values[5]) {
  if (HGrTexture t = AvReloadSlot(model, slot)) {
    // Null values leave the slot with its freshly reloaded texture, which removes an earlier tint.
    if (values) GrTextureAdjustColor(t, values[0], values[1], values[2], values[3], values[4]);
    HandleClose(t);
  }
}

void AvGadgetSetTeamColour(AvGadgetView* v, uint32_t colour) {
  if (!v->model) return;
  HGrTexture t = AvReloadSlot(v->model, 2);
  if (!t) t = AvReloadSlot(v->model, 1);
  if (!t) return;
  // Colour 0 stops after the reload, so the gadget returns to its untinted look.
  if (colour) {
    const float* c = ConstGetColor(colour)->v;
    GrTextureAdjustColor(t, c[0], c[1], c[2], c[3], c[4]);
  }
  HandleClose(t);
}

void AvGadgetSetMissionColour(AvGadgetView* v, uint32_t key) {
  // The roster exists only in an instance of type 1. The entry's slot may be
  // 0, which the search also answers for no entry: ask for the key first.
  if (MsCliGetInstanceType() != 1 || !MsCliHasAgent(key)) {
    // The server names the key: one it did not tell the mission client of changes nothing.
    LogMsg(2, "AvGadget (agent %u): no mission entry for key %u; the colours stay", v->agentId, key);
    return;
  }
  const uint32_t entry = MsCliFindAgentEntry(key, 0);
  const uint32_t team = MsCliGetAgentTeam(entry);
  const uint32_t* block = MsCliGetAgentBlock(entry);
  // The composite needs a model, a block and a texture in slot 2. If one is missing, the team
  // colour alone is used, which can also fall back to slot 1.
  if (!v->model || !block) return AvGadgetSetTeamColour(v, team);
  HGrTexture t = AvReloadSlot(v->model, 2);
  if (!t) return AvGadgetSetTeamColour(v, team);
  CpsBlitTexture(t, 0, block, team);
  HandleClose(t);
}
