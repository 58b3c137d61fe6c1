// The item views: items lying in the world, with a marker, drop and pick-up
// sounds and an optional drop animation; and the lists of items being taken,
// kept for a character until its items arrive, or held by a gadget.
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Agent/AgentApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Text/TextApi.h"
#include "AgentView/AvCharActInternal.h"
#include "AgentView/AvGadgetInternal.h"
#include "AgentView/AvSeqInternal.h"
#include "AgentView/CpsApi.h"
#include "Client/Item/ItCliApi.h"

using IAgentView::CTrigger;

namespace {

// Carries an item view from its making to its removal. AvItemViewCreate builds the model and lands
// the item, unless AvItemTake has recorded its agent id; then the view waits undrawn. AvItemKeep
// ties such a view to a character until AvItemReleaseKept removes it, while AvItemReleaseHeld
// starts the drop animation, whose trigger ends in AvItemLand. AV_FLAG_KIND_STATE marks an item
// that is landing or has landed, AV_FLAG_ITEM_KEPT one with a keeper, and drawing, labels and
// filters read these flags.
struct AvItemSoundPair {
  uint32_t drop, pickup;
};
struct AvItemPair {
  uint32_t item, other;  // the item agent and its keeper or holder
};

// Rows of the table; the other types play the defaults.
constexpr struct {
  uint8_t types[4];
  uint8_t count;
  AvItemSoundPair sounds;
} kAvItemSoundRows[] = {
    {{0, 19}, 2, {91602, 91603}},         {{2, 15, 16, 24}, 4, {91612, 91613}},
    {{4, 13, 27, 32}, 4, {91617, 91618}}, {{5, 26}, 2, {91626, 91627}},
    {{7}, 1, {91604, 91605}},             {{10}, 1, {91619, 91620}},
    {{20}, 1, {91606, 91611}},
};

// Goes through the rows in order and returns the first match: type 15 is in the second row and
// gives 91612 and 91613. Type 1 is in no row and falls through to the defaults. Callers without
// item data pass AV_ITEM_SOUND_TYPES, which fails the range test and gives the defaults too.
AvItemSoundPair AvItemSoundsOf(uint32_t type) {
  if (type < AV_ITEM_SOUND_TYPES)
    for (const auto& row : kAvItemSoundRows)
      for (uint32_t k = 0; k < row.count; ++k)
        if (row.types[k] == type) return row.sounds;
  return {AV_ITEM_DEFAULT_DROP_SOUND, AV_ITEM_DEFAULT_PICKUP_SOUND};
}

constexpr uint32_t kAvItemRingSelected = 0xFF00FF00, kAvItemRingPlain = 0x6000FF00;
constexpr uint32_t kAvItemForeignColour = 0xFF808080;
constexpr uint32_t kAvItemTextOwner = 2502, kAvItemTextNewLine = 2;
// The low bit is left clear so that GetLabelInfo can add 1 to set it: 0xFE becomes 0xFF when the
// item counts as the focus agent's own.
constexpr uint32_t kAvItemNameFlags = 0xFE, kAvItemLabelFlags = 255;
constexpr uint32_t kAvItemFilterOwned = 0x1000000;
constexpr uint32_t kAvItemCharacterKind = 1;
constexpr uint32_t kAvItemCinematicTypes[] = {6, 21};

struct AvItemLists {
  Array<uint32_t> taken{64};
  Array<AvItemPair> kept{32};
  Array<AvItemPair> held{32};
};
AvItemLists& AvItemL() {
  static AvItemLists lists;
  return lists;
}

int32_t AvItemFindPair(const Array<AvItemPair>& pairs, uint32_t item) {
  for (uint32_t i = 0; i < pairs.Count(); ++i)
    if (pairs[i].item == item) return int32_t(i);
  return -1;
}

// Removes the first pair of the item and does nothing without one. That is enough because
// AvItemTake and AvItemKeep call it before adding, so an item has at most one pair in a list.
void AvItemDropPair(Array<AvItemPair>* pairs, uint32_t item) {
  const int32_t i = AvItemFindPair(*pairs, item);
  if (i >= 0) pairs->DeleteAt(uint32_t(i));
}

// Takes the pairs of `other` off the list, their items appended to `items`
// (handled afterwards: removing a view may change the list).
void AvItemTakePairs(Array<AvItemPair>* pairs, uint32_t other, Array<uint32_t>* items) {
  // i moves on only past a pair that stays: after DeleteAt another pair may stand at i and must be
  // tested too.
  for (uint32_t i = 0; i < pairs->Count();) {
    if ((*pairs)[i].other != other) {
      ++i;
      continue;
    }
    items->Add((*pairs)[i].item);
    pairs->DeleteAt(i);
  }
}

const ItCliItemData* AvItemData(const AvItemView* v) {
  return ItCliItemExists(v->itemId) ? ItCliGetItemData(v->itemId) : nullptr;
}

void AvItemPlay(uint32_t file, const Vec3& at) {
  if (HSound s = AvSound3d(file, at, 0)) SndClose(s, 0);
}

HModel AvItemModelAt(uint32_t file, const Vec3& at) {
  wchar name[FILE_NAME_CHARS];
  FileIdToName(file, name);
  const float p[3] = {at.x, at.y, at.z};
  return ModelCreateFromFile(name, p, 0, nullptr);
}

// Takes the address of the field so that it can be nulled after closing. A second call on the same
// field then does nothing, as when the destructor follows OnTrigger.
void AvItemCloseModel(HModel* m) {
  if (*m) HandleClose(*m);
  *m = nullptr;
}

// The owner when the agent world still knows it; an owner gone is forgotten.
uint32_t AvItemPresentOwner(AvItemView* v) {
  // This writes to the view: the owner stays 0 even if that agent comes back, until AvItemSetOwner
  // gives one again.
  if (v->owner && !AgIsAgentPresent(v->owner)) v->owner = 0;
  return v->owner;
}

// A character of the character client (agent kind 1), whose name it can give.
bool AvItemOwnerIsCharacter(uint32_t owner) {
  uint32_t agentKind = 0;
  void* record = nullptr;
  return owner && AgGetAgentKindData(owner, &agentKind, &record) && agentKind == kAvItemCharacterKind && record;
}

// Serves both creation and AvItemReload. Without item data, or when no model comes back, it leaves
// early and the view keeps the model it had.
void AvItemBuildModel(AvItemView* v) {
  const ItCliItemData* d = AvItemData(v);
  if (!d) return;
  const float at[3] = {v->position.x, v->position.y, v->position.z};
  HModel m = nullptr;
  if (d->flags & IT_FLAG_COMPOSITE) {
    m = CpsCreateItemModel(v->itemId, at);
  } else {
    wchar name[FILE_NAME_CHARS];
    FileIdToName(d->fileId, name);
    m = ModelCreateFromFile(name, at, 0, nullptr);
    ModelSetLayer(m, AV_ITEM_LAYER);
    if (!ConstItemDyeIsDefault(d->auxShort, d->flags)) {
      float dye[5] = {};
      ConstGetItemDyeColors(d->auxShort, d->flags, d->auxByte, dye);
      AvRecolourSlot(m, 1, dye);
    }
  }
  if (!m) return;
  v->SetModel(m);
  HandleClose(m);
  ModelPlaySequence(v->model, AV_ITEM_SEQ_IDLE, MODEL_PLAY_AT_END | MODEL_PLAY_NO_FADE);
  v->Reorient();
}

}  // namespace

uint32_t AvItemDropSound(uint32_t type) { return AvItemSoundsOf(type).drop; }
uint32_t AvItemPickupSound(uint32_t type) { return AvItemSoundsOf(type).pickup; }

// ---- The view --------------------------------------------------------------------------------

AvItemView::AvItemView(uint32_t agentId, uint32_t id) : AvAgent(agentId, AV_KIND_ITEM), itemId(id) {}

// The item model is unlinked from the drop model before the latter is closed. A view removed while
// still flagged as kept takes its pair off the list here, so AvItemKeeperOf does not name a keeper
// for an item that is gone.
AvItemView::~AvItemView() {
  if (flags & AV_FLAG_ITEM_KEPT) AvItemDropPair(&AvItemL().kept, agentId);
  if (dropModel && model) ModelApiUnlink(dropModel, AV_ITEM_DROP_LINK, model);
  AvItemCloseModel(&dropModel);
  AvItemCloseModel(&marker);
}

void AvItemView::GetRingStyle(bool selected, uint32_t* colour, uint32_t* ringKind) {
  *colour = selected ? kAvItemRingSelected : kAvItemRingPlain;
  *ringKind = 1;
}

void AvItemView::GetLabelInfo(AvLabelInfo* label, AvLabelInfo* second) {
  *label = {};
  if (second) *second = {};
  // The names come with the item's details: before them there is nothing to show.
  if (!ItCliItemExists(itemId) || !(ItCliGetItemState(itemId) & IT_STATE_COMPLETE)) return;
  const uint32_t present = AvItemPresentOwner(this);
  // An item with no owner, or whose owner is gone, counts as the focus agent's own: it gets the
  // extra name flag and colour 0, while another agent's item gets kAvItemForeignColour.
  const bool ownerIsFocus = !present || present == AvManagerFocusAgent();
  label->prominent = 1;
  label->text = ItCliGetItemName(itemId, kAvItemNameFlags + (ownerIsFocus ? 1 : 0), ItCliGetItemQuantity(itemId));
  label->colour = label->proximityColour = ownerIsFocus ? 0 : kAvItemForeignColour;
  if (!second) return;
  const wchar* text = ItCliComposeItemLabel(itemId, kAvItemLabelFlags, 0);
  if (AvItemOwnerIsCharacter(present))
    if (const wchar* name = ChCliGetAgentName(present))
      text = TextAppendIdFormat(TextAppendId(text, kAvItemTextNewLine), kAvItemTextOwner, 10,
                                TextEncodedOrLiteral(name), 0);
  second->text = text;
}

void AvItemView::Update(float elapsed) {
  if (!(flags & AV_FLAG_ITEM_KEPT)) AvAgent::Update(elapsed);
}

bool AvItemView::HitRay(const Vec3& o, const Vec3& d, float* distance) {
  if (currentOpacity == 0) return false;
  const AvBound& b = PickBound();
  // Low items get a minimum height so that a ray can still find them. A bound of height 10 and
  // radius 20 is tested as a cylinder of radius 30 from position.z - 25 to position.z.
  const float height = b.height < 25 ? 25 : b.height;
  return AvHitCylinder(position, b.radius * 1.5f, position.z - height, position.z, o, d, distance);
}

bool AvItemView::CollectDraw(bool skip, float time, ModelDrawList* models) {
  flags &= ~AV_FLAG_DRAWN;
  if (skip) return false;
  if (AvManagerTestGlobal(AV_GLOBAL_CINEMATIC)) {
    const ItCliItemData* d = AvItemData(this);
    const uint32_t type = d ? d->type : AV_ITEM_SOUND_TYPES;
    if (type != kAvItemCinematicTypes[0] && type != kAvItemCinematicTypes[1]) return false;
  }
  // AV_FLAG_KIND_STATE is set by AvItemLand and AvItemDropAnim, so a taken item stays undrawn
  // until one of them runs.
  if (DistanceFade() == 0 || !(flags & AV_FLAG_KIND_STATE)) return false;
  if (HModel shown = dropModel ? dropModel : model) ModelUpdateForDraw(shown, models, time, 0);
  if (marker) ModelUpdateForDraw(marker, models, time, 0);
  flags |= AV_FLAG_DRAWN;
  return true;
}

bool AvItemView::PassesFilter(uint32_t mask, uint32_t* priority) {
  if (priority) *priority = 0;
  if (!(mask & AV_KIND_ITEM) || (flags & AV_FLAG_ITEM_KEPT)) return false;
  if (mask & kAvItemFilterOwned) {
    const uint32_t present = AvItemPresentOwner(this);
    if (present && present != AvManagerFocusAgent()) return false;
  }
  return true;
}

void AvItemView::OnTrigger(CTrigger* t) {
  if (t->type != AV_TRIG_ITEM_DROPPED) return;
  if (dropModel && model) ModelApiUnlink(dropModel, AV_ITEM_DROP_LINK, model);
  AvItemCloseModel(&dropModel);
  AvItemLand(this);
}

// ---- Life ------------------------------------------------------------------------------------

AvItemView* AvItemViewCreate(uint32_t agentId, uint32_t itemId) {
  auto* v = new AvItemView(agentId, itemId);
  // AvManagerAdd deletes a view it refuses, so v must not be touched after a false result.
  if (!AvManagerAdd(v)) return nullptr;
  AvItemBuildModel(v);
  Array<uint32_t>& taken = AvItemL().taken;
  for (uint32_t i = 0; i < taken.Count(); ++i)
    if (taken[i] == agentId) {
      // On its way to a taker: never shown.
      taken.DeleteAt(i);
      return v;
    }
  AvItemLand(v);
  return v;
}

void AvItemReload(AvItemView* v) { AvItemBuildModel(v); }

void AvItemLand(AvItemView* v) {
  v->SetViewFlags(AV_FLAG_KIND_STATE, true);
  const ItCliItemData* d = AvItemData(v);
  // An item without data still gets a marker; only AV_ITEM_DATA_NO_MARKER withholds it. The test
  // of v->marker keeps a second landing from overwriting, and so losing, the handle.
  if (!v->marker && !(d && (d->flags & AV_ITEM_DATA_NO_MARKER))) v->marker = AvItemModelAt(AV_ITEM_MARKER_FILE, v->position);
  AvItemPlay(AvItemDropSound(d ? d->type : AV_ITEM_SOUND_TYPES), v->position);
  AvItemUpdateLabel(v);
}

void AvItemDropAnim(AvItemView* v) {
  v->SetViewFlags(AV_FLAG_KIND_STATE, true);
  AvItemCloseModel(&v->dropModel);
  v->dropModel = AvItemModelAt(AV_ITEM_DROP_FILE, v->position);
  uint32_t count = 0, first = 0;
  ModelGetSequenceInfo(v->dropModel, 0, &count, &first);
  // count starts at 0, so a drop model without the sequence ends here as well: the item lands at
  // once rather than waiting for an animation that cannot play.
  if (count == 0 || !v->model) {
    AvItemCloseModel(&v->dropModel);
    return AvItemLand(v);
  }
  // The item rides the drop model's link point; the drop model is drawn meanwhile.
  ModelApiLink(v->dropModel, AV_ITEM_DROP_LINK, v->model, 0);
  ModelPlaySequenceIndex(v->dropModel, first, MODEL_PLAY_CLAMP);
  AvTriggerAdd(AV_TRIG_ITEM_DROPPED, v->agentId, AvSeqDuration(v->dropModel, int32_t(first)), 0, 0);
}

void AvItemUpdateLabel(AvItemView* v) {
  const ItCliItemData* d = AvItemData(v);
  const uint32_t present = AvItemPresentOwner(v);
  // Without item data the owner alone decides. The outcome depends on the focus agent, which is
  // why AvManagerSetFocus has the labels refreshed.
  const bool suppressed =
      (d && (d->flags & AV_ITEM_DATA_NO_LABEL)) || (present && present != AvManagerFocusAgent());
  v->SetViewFlags(AV_FLAG_NO_LABEL, suppressed);
}

void AvItemRefreshLabels() {
  for (uint32_t i = 0; i < AvManagerLiveCount(); ++i) {
    AvAgent* v = AvManagerLiveView(i);
    if (v->agentId != 0 && v->kind == AV_KIND_ITEM && (v->flags & AV_FLAG_KIND_STATE))
      AvItemUpdateLabel(static_cast<AvItemView*>(v));
  }
}

void AvItemSetOwner(AvItemView* v, uint32_t owner) {
  if (owner == v->owner) return;
  v->owner = owner;
  AvSelectRechoose(v->agentId);
  // An item not yet shown is left alone, since AvItemLand sets its label later.
  if (v->flags & AV_FLAG_KIND_STATE) AvItemUpdateLabel(v);
}

// ---- Taking and keeping ----------------------------------------------------------------------

void AvItemTake(uint32_t itemAgent, uint32_t taker) {
  AvItemLists& l = AvItemL();
  l.taken.Add(itemAgent);
  // A character taker keeps it through AvItemKeep; a gadget holds it until activated.
  if (AvGetGadgetView(taker)) {
    AvItemDropPair(&l.held, itemAgent);
    l.held.Add({itemAgent, taker});
  }
}

void AvItemKeep(uint32_t itemAgent, uint32_t keeper) {
  auto* v = static_cast<AvItemView*>(AvGetItemView(itemAgent));
  if (!v) return;
  if (AvGetCharView(keeper)) {
    AvItemLists& l = AvItemL();
    // A repeated call replaces the keeper: an item kept by agent 3 and then by agent 5 has one
    // pair, and AvItemKeeperOf gives 5.
    AvItemDropPair(&l.kept, itemAgent);
    l.kept.Add({itemAgent, keeper});
    v->SetViewFlags(AV_FLAG_ITEM_KEPT, true);
  } else if (!(v->flags & AV_FLAG_ITEM_KEPT)) {
    // The keeper has no character view to carry the item, so the view goes at once; v is deleted
    // by this call.
    AvManagerRemove(v);
  }
}

void AvItemReleaseKept(uint32_t keeper) {
  Array<uint32_t> items{8};
  AvItemTakePairs(&AvItemL().kept, keeper, &items);
  for (uint32_t item : items) {
    auto* v = static_cast<AvItemView*>(AvGetItemView(item));
    if (!v) continue;
    if (keeper == AvManagerFocusAgent()) {
      const ItCliItemData* d = AvItemData(v);
      AvItemPlay(AvItemPickupSound(d ? d->type : AV_ITEM_SOUND_TYPES), v->position);
      GameEvtSend<GameEvtAvItemPickedUp>(v->itemId);
    }
    // Cleared before the removal, so the destructor does not search the list for a pair already
    // taken off.
    v->SetViewFlags(AV_FLAG_ITEM_KEPT, false);
    AvManagerRemove(v);
  }
}

void AvItemReleaseHeld(uint32_t gadget) {
  Array<uint32_t> items{8};
  AvItemTakePairs(&AvItemL().held, gadget, &items);
  for (uint32_t item : items)
    if (auto* v = static_cast<AvItemView*>(AvGetItemView(item))) AvItemDropAnim(v);
}

// AvManagerShutdown calls this after the views are removed, since the destructor of a kept view
// still looks into these lists.
void AvItemListsReset() {
  AvItemLists& l = AvItemL();
  l.taken.FreeStorage();
  l.kept.FreeStorage();
  l.held.FreeStorage();
}

bool AvItemIsTaken(uint32_t itemAgent) {
  for (uint32_t id : AvItemL().taken)
    if (id == itemAgent) return true;
  return false;
}

uint32_t AvItemKeeperOf(uint32_t itemAgent) {
  const int32_t i = AvItemFindPair(AvItemL().kept, itemAgent);
  return i < 0 ? 0 : AvItemL().kept[uint32_t(i)].other;
}

uint32_t AvItemHolderOf(uint32_t itemAgent) {
  const int32_t i = AvItemFindPair(AvItemL().held, itemAgent);
  return i < 0 ? 0 : AvItemL().held[uint32_t(i)].other;
}
