/*
 * Keeps the nine item slots of a composite and turns them into item models attached at the four
 * link positions of its model. A slot write records the item, works out whether a costume or
 * headgear replaces its file, and calls the virtual slot hooks, whose base versions only mark link
 * positions dirty and queue the composite. The models are exchanged later, when CpsPollComposites
 * calls Update and CpsRebuildLinks handles the dirty positions. Two shared lists hold the living
 * composites and those with pending work. The hooks read the item type from the slot's record, so
 * clearing must come before the record is overwritten and the change call after.
 */
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/LogApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Mission/MsCliApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsBaseInternal.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "Client/Item/ItCliApi.h"

#include <algorithm>
#include <cstddef>

namespace {

// Both lists run through the same CpsListLinks node but use different links in it, so a composite
// can be in the two at once.
struct CpsBaseLists {
  List<CpsListLinks> live{uint32_t(offsetof(CpsListLinks, live))};
  List<CpsListLinks> pending{uint32_t(offsetof(CpsListLinks, pending))};
};

// Built on first use, so the lists exist by the time the first composite adds itself.
CpsBaseLists& CpsLists() {
  static CpsBaseLists lists;
  return lists;
}

// Lets the list walks below end on a null composite when there is no further node.
CompositeBase* CpsOwnerOf(CpsListLinks* links) { return links ? links->owner : nullptr; }

// The four data words of an item; zeros for item 0. An item the item client
// does not know (it may have gone while a composite still shows it) reads as
// zeros too.
CompositeSlot CpsItemRecord(uint32_t itemId) {
  CompositeSlot r{};
  if (itemId == 0) return r;
  if (!ItCliItemExists(itemId)) {
    LogMsg(2, "CpsSetSlot: item %u is unknown", itemId);
    return r;
  }
  const ItCliItemData* d = ItCliGetItemData(itemId);
  r.id = d->fileId;
  // The look word packs the type in bits 0-7, the colour byte in bits 8-15 and the dye in bits
  // 16-31: type 5, colour 3 and dye 7 give 0x00070305.
  r.look = uint32_t(d->type) | uint32_t(d->auxByte) << 8 | uint32_t(d->auxShort) << 16;
  r.word = d->auxWord;
  r.flags = d->flags;
  return r;
}

// The colour byte and dye word of `from` in the look word of `to`.
void CpsTakeColour(CompositeSlot* to, const CompositeSlot& from) {
  // The type byte of `to` has to stay, since it decides the link position: 0x00020105 taking the
  // colour of 0x00090413 becomes 0x00090405.
  to->look = (to->look & 0xFF) | (from.look & 0xFFFFFF00u);
}

// Both are tested because a costume piece can fill a slot that has no item, and an item can be
// there with a file id of 0.
bool CpsSlotHeld(const CompositeBase* c, uint32_t slot) { return c->itemIds[slot] != 0 || c->slots[slot].id != 0; }

// The costume's piece (0-3) that replaces each armour slot; -1 for none.
constexpr int32_t kCpsCostumePieceOfSlot[CPS_SLOT_COUNT] = {-1, -1, 3, 1, -1, 0, 2, -1, -1};
// The slots a new costume re-applies, in order (the head follows when the
// server's switch allows).
constexpr uint32_t kCpsCostumeSlots[4] = {5, 3, 6, 2};

// The scale of an item attached to the composite's model.
float CpsLinkScale(HModel model) {
  // A value other than 1 from the model is used as it stands; otherwise the scale follows from the
  // model's height.
  const float given = ModelGetDrawDistance(model);
  if (given != 1.0f) return given;
  float radius = 0, top = 0, bottom = 0;
  ModelGetPoint(model, 0, &radius, &top, &bottom);
  const float height = ModelGetScale(model) * (top - bottom);
  if (height >= 48 && height <= 96) return 1.0f;
  // Heights of 48 to 96 have already left with 1, so the clamp decides here: a height of 40 gives
  // 0.56 and becomes 0.8, a height of 108 gives 1.5 and becomes 1.2.
  return std::clamp(height / 72, 0.8f, 1.2f);
}

// Colours the armour texture (slot 1) of an attached item with the slot's dye.
void CpsDyeLinkModel(HModel item, const CompositeSlot& r) {
  // An item in its default dye keeps the texture as its file has it.
  const uint32_t dye = CpsLookDye(r.look);
  if (ConstItemDyeIsDefault(dye, r.flags)) return;
  HGrTexture armour = nullptr, mask = nullptr;
  ModelGetSlot(item, 1, &armour, &mask);
  if (!armour) {
    LogMsg(2, "Linked item specifies a custom color but uses a model file %xthat does not define an armor texture.",
           r.id);
    // The model can have a mask without the armour texture, and that handle is ours to close as
    // well.
    HandleCloseSafe(mask);
    return;
  }
  float colour[5];
  ConstGetItemDyeColors(dye, r.flags, CpsLookColour(r.look), colour);
  // With a mask only its part of the armour takes the colour: colour a copy,
  // give it the mask's alpha and blend it over the armour.
  HGrTexture coloured = mask ? GrTextureDuplicate(armour) : armour;
  // Without a mask `coloured` is the armour handle itself and is changed in place, which is why it
  // is closed separately only in the mask branch.
  GrTextureAdjustColor(coloured, colour[0], colour[1], colour[2], colour[3], colour[4]);
  if (mask) {
    GrTextureCopy(coloured, {0, 0}, mask, GR_BLT_PRESERVE_COLOR);
    // The blend writes back into the item's own armour texture, so the model needs no new texture
    // set.
    GrTextureCopy(armour, {0, 0}, coloured, GR_BLT_BLEND | GR_BLT_PRESERVE_ALPHA);
    HandleClose(coloured);
    HandleClose(mask);
  }
  HandleClose(armour);
}

// The item model of a slot's record for a link position; null when the
// archive lacks the file or the model module cannot make it.
HModel CpsMakeLinkModel(const CompositeSlot& r) {
  wchar name[FILE_NAME_CHARS];
  CpsDataFileName(r.id, name, FILE_NAME_CHARS);
  // A name the archive lacks ends here quietly; a file that is there but cannot be made is logged
  // further down.
  if (!FileArchiveHasName(nullptr, name)) return nullptr;
  const float origin[3] = {0, 0, 0};
  HModel item = ModelCreateFromFile(name, origin, MODEL_STATE_NO_IMPOSTOR, nullptr);
  // The create call returns a handle even when the file did not load, so the failure has to be
  // asked for and the handle closed.
  if (!ModelIsLoaded(item)) {
    LogMsg(2, "CpsRebuildLinks: item model file %x cannot be made", r.id);
    HandleClose(item);
    return nullptr;
  }
  return item;
}

}  // namespace

// ---- Life -----------------------------------------------------------------------------------

CompositeBase::CompositeBase() { CpsBaseInit(this); }
CompositeBase::~CompositeBase() { CpsBaseDestroy(this); }
// The hooks forward to free functions, which a derived class can call from its own override to
// keep the base behaviour.
uint32_t CompositeBase::SlotClassFlags(uint32_t slot) { return CpsSlotClassFlags(this, slot); }
void CompositeBase::SlotChanged(uint32_t slot) { CpsSlotChanged(this, slot); }
void CompositeBase::SlotRecoloured(uint32_t slot) { CpsSlotRecoloured(this, slot); }
void CompositeBase::SlotCleared(uint32_t slot) { CpsSlotCleared(this, slot); }
uint32_t CompositeBase::Update() { return CpsRebuildLinks(this); }
// Accepts each model. An override that answers 0 makes CpsRebuildLinks close the model and leave
// the position empty.
uint32_t CompositeBase::AcceptLinkModel(uint32_t, HModel) { return 1; }
// CpsCostumeReplacement asks for this and handles only professions 1 to 10, so an override is what
// gives a composite costume pieces.
uint32_t CompositeBase::Profession() { return CPS_PROFESSION_NONE; }

void CpsBaseInit(CompositeBase* c) {
  // The creator's handle or the default player adds the first reference.
  c->references = 0;
  c->model = nullptr;
  c->linkDirty = 0;
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p) {
    c->linkModels[p] = nullptr;
    c->linkSlots[p] = CPS_LINK_SLOT_NONE;
  }
  for (uint32_t s = 0; s < CPS_SLOT_COUNT; ++s) {
    c->slots[s] = CompositeSlot{};
    c->itemIds[s] = 0;
    c->costume[s] = 0;
  }
  ListLinkInit(&c->lists.live);
  ListLinkInit(&c->lists.pending);
  // Set before the composite joins the live list, because the list walks get from node to
  // composite through `owner`.
  c->lists.owner = c;
  CpsLists().live.AddTail(&c->lists);
}

void CpsBaseDestroy(CompositeBase* c) {
  EDASSERTMSG(c->references == 0, "CpsBase.cpp: composite destroyed with references left");
  HandleCloseSafe(c->model);
  c->model = nullptr;
  for (HModel& m : c->linkModels) {
    HandleCloseSafe(m);
    m = nullptr;
  }
  CpsBaseLists& lists = CpsLists();
  // Taken off the list before the test, so the last composite to go finds the list empty and frees
  // the texture caches.
  ListLinkUnlink(&c->lists.live);
  if (lists.live.IsEmpty()) CpsFreeTextureCaches();
  ListLinkUnlink(&c->lists.pending);
}

void CpsMarkPending(CompositeBase* c) {
  // Unlinking first keeps a composite in the queue at most once; marking it again moves it to the
  // end.
  ListLinkUnlink(&c->lists.pending);
  CpsLists().pending.AddTail(&c->lists);
}

CompositeBase* CpsLiveFirst() { return CpsOwnerOf(CpsLists().live.First()); }
CompositeBase* CpsLiveNext(const CompositeBase* c) { return CpsOwnerOf(CpsLists().live.Next(&c->lists)); }
CompositeBase* CpsPendingFirst() { return CpsOwnerOf(CpsLists().pending.First()); }
CompositeBase* CpsPendingNext(const CompositeBase* c) { return CpsOwnerOf(CpsLists().pending.Next(&c->lists)); }
bool CpsIsPending(const CompositeBase* c) { return ListLinkIsLinked(&c->lists.pending); }

void CpsPollComposites() {
  for (CompositeBase* c = CpsPendingFirst(); c;) {
    // Fetched before Update, since a finished composite is unlinked and would lose its place. One
    // whose Update answers 0 stays queued for the next poll.
    CompositeBase* next = CpsPendingNext(c);
    if (c->Update()) ListLinkUnlink(&c->lists.pending);
    c = next;
  }
}

// ---- Slots ----------------------------------------------------------------------------------

uint32_t CpsGetSlotItemId(const CompositeBase* c, uint32_t slot) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsBase.cpp: slot past 8");
  // This is the item as it was set, also while a costume piece is shown in its place.
  return c->itemIds[slot];
}

HModel CpsSlotLinkModel(const CompositeBase* c, uint32_t slot) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsBase.cpp: slot past 8");
  // An item linked at both positions 0 and 1 answers with the model at 0. A change not yet polled
  // still gives the model attached before.
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p)
    if (c->linkSlots[p] == slot && c->linkModels[p]) return HandleDuplicate(c->linkModels[p]);
  return nullptr;
}

HModel CpsModelHandle(const CompositeBase* c) { return c->model ? HandleDuplicate(c->model) : nullptr; }

int32_t CpsSlotLinkPosition(const CompositeBase* c, uint32_t slot) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsBase.cpp: slot past 8");
  // The position follows from the item type in the stored record, so the answer changes as soon as
  // the record does. Type 32 takes positions 0 and 1 together; types not listed are not attached
  // at all.
  switch (CpsLookType(c->slots[slot].look)) {
    case 1: case 2: case 6: case 22: case 26: case 27: case 28: case 36: case 42: return 1;
    case 5: case 12: case 15: case 35: return 0;
    case 16: return 2;
    case 24: return 3;
    case 32: return CPS_LINK_BOTH;
    default: return CPS_LINK_NONE;
  }
}

void CpsAssignLink(CompositeBase* c, uint32_t position, uint32_t slot) {
  // CPS_LINK_SLOT_NONE as the slot empties the position at the next rebuild. Nothing is attached
  // or detached here.
  EDASSERTMSG(position < CPS_LINK_COUNT, "CpsBase.cpp: link position past 3");
  c->linkSlots[position] = uint8_t(slot);
  c->linkDirty |= 1u << position;
  CpsMarkPending(c);
}

// Works out the file that a costume or headgear puts in place of the slot's own, stores it in
// `costume` (0 for none) and answers whether CpsSetSlot must take its full path. The costume and
// headgear slots use their own item's file; the armour slots and the head look up the item worn
// there. A profession outside 1 to 10 leaves the stored value alone and answers 0.
uint32_t CpsCostumeReplacement(CompositeBase* c, uint32_t itemId, uint32_t slot, uint32_t) {
  const uint32_t profession = c->Profession();
  if (profession < 1 || profession > 10) return 0;
  const uint32_t column = profession - 1;
  uint32_t value = 0;
  if (slot == CPS_SLOT_COSTUME || slot == CPS_SLOT_HEADGEAR) {
    // Uses the argument, because `itemIds` still has the previous item at this point.
    value = CpsItemRecord(itemId).id;
  } else if (kCpsCostumePieceOfSlot[slot] >= 0) {
    // The costume is read from `itemIds`, so CpsSetSlot must store a new costume before it
    // refreshes the slots that depend on it.
    const uint32_t key = CpsItemRecord(c->itemIds[CPS_SLOT_COSTUME]).id;
    const uint32_t row = key ? ConstCostumeFind(key, 0) : 0;
    if (row) value = ConstCostumePiece(row, uint32_t(kCpsCostumePieceOfSlot[slot]), column);
  } else if (slot == CPS_SLOT_HEAD) {
    const uint32_t key = CpsItemRecord(c->itemIds[CPS_SLOT_HEADGEAR]).id;
    const uint32_t row = key ? ConstCostumeFindIndex(key, 0) : 0;
    if (row) value = ConstHeadgearPiece(row, column);
  }
  const uint32_t old = c->costume[slot];
  c->costume[slot] = value;
  // Also true for an unchanged piece: 500 to 500 answers 1 and so does 500 to 0, while 0 to 0
  // answers 0. A covered slot therefore never takes the recolour shortcut in CpsSetSlot.
  return old != value || value != 0;
}

// Applies the dependent slots again after their costume or headgear changed. The recursion ends
// there, since none of the re-applied slots has dependants. The dye is passed as 0, so each takes
// its colour from the costume or headgear, or from its item's data without one.
void CpsCostumeRefresh(CompositeBase* c, uint32_t slot) {
  if (slot == CPS_SLOT_HEADGEAR) {
    CpsSetSlot(c, CPS_SLOT_HEAD, c->itemIds[CPS_SLOT_HEAD], 0);
  } else if (slot == CPS_SLOT_COSTUME) {
    // The order 5, 3, 6, 2 goes through the costume's pieces 0 to 3.
    for (uint32_t s : kCpsCostumeSlots) CpsSetSlot(c, s, c->itemIds[s], 0);
    if (MsCliGetCostumeRefreshFix() != 0) CpsSetSlot(c, CPS_SLOT_HEAD, c->itemIds[CPS_SLOT_HEAD], 0);
  }
}

// Sets, recolours or empties a slot. Clearing, recolouring and replacing go through different
// hooks, so that a mere change of dye keeps the link positions.
void CpsSetSlot(CompositeBase* c, uint32_t slot, uint32_t itemId, uint32_t dye) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsBase.cpp: slot past 8");
  // Must come first, as it updates the value the next line reads.
  const uint32_t replacementChanged = CpsCostumeReplacement(c, itemId, slot, dye);
  const uint32_t replacement = c->costume[slot];
  // A slot without an item is still filled when the costume supplies a piece for it.
  if (itemId == 0 && replacement == 0) {
    if (!CpsSlotHeld(c, slot) && !replacementChanged) return;
    // The hook finds the link position from the record's type, so it has to run before the record
    // is wiped.
    c->SlotCleared(slot);
    c->slots[slot] = CompositeSlot{};
    c->itemIds[slot] = 0;
    // Runs after the item id is 0, so the dependent slots no longer find the costume and show
    // their own items again.
    if (replacementChanged) CpsCostumeRefresh(c, slot);
    return;
  }

  CompositeSlot r = CpsItemRecord(itemId);
  if (replacement) {
    r.id = replacement;
    r.flags |= CPS_ITEM_COSTUME_PIECE;
    // A covered slot takes its colour from the headgear or costume, so a dye passed for it has no
    // effect. The costume and headgear slots themselves do take the dye.
    if (slot != CPS_SLOT_COSTUME && slot != CPS_SLOT_HEADGEAR)
      CpsTakeColour(&r, c->slots[slot == CPS_SLOT_HEAD ? CPS_SLOT_HEADGEAR : CPS_SLOT_COSTUME]);
    else if (dye)
      r.look = (r.look & 0xFFFF) | dye << 16;
  } else if (dye) {
    // Replaces only the upper half of the look word: dye 9 turns 0x00070305 into 0x00090305. The
    // flag marks the dye as given by the caller.
    r.look = (r.look & 0xFFFF) | dye << 16;
    r.flags |= CPS_ITEM_CUSTOM_DYE;
  }
  // Compared while the slot still has the old record, because `old` refers to the slot itself. The
  // dye and the custom dye flag decide; the colour byte alone does not.
  const CompositeSlot& old = c->slots[slot];
  const bool lookChanged =
      ((r.flags ^ old.flags) & CPS_ITEM_CUSTOM_DYE) != 0 || CpsLookDye(r.look) != CpsLookDye(old.look);

  // The same item without a costume piece needs a recolour at most, and nothing when the dye is
  // unchanged.
  if (itemId == c->itemIds[slot] && !replacementChanged) {
    if (!lookChanged) return;
    c->slots[slot] = r;
    c->SlotRecoloured(slot);
    return;
  }
  // The old record gives up its position before the new one claims its own. With type 1 replaced
  // by type 5, position 1 is emptied and position 0 filled; in the other order the new type would
  // be used for both.
  if (CpsSlotHeld(c, slot)) c->SlotCleared(slot);
  c->itemIds[slot] = itemId;
  c->slots[slot] = r;
  c->SlotChanged(slot);
  // Last, because the dependent slots read the new item id and take the colour from the new
  // record.
  if (replacementChanged) CpsCostumeRefresh(c, slot);
}

void CpsRefreshItem(uint32_t itemId) {
  if (itemId == 0) return;
  for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) {
    for (uint32_t s = 0; s < CPS_SLOT_COUNT; ++s) {
      // No early exit after a match, since the same item can be in more than one slot.
      if (c->itemIds[s] != itemId) continue;
      CompositeSlot r = CpsItemRecord(itemId);
      // The reread record has the item's own file, so the costume piece has to be put over it
      // again.
      if (c->costume[s]) {
        r.id = c->costume[s];
        r.flags |= CPS_ITEM_COSTUME_PIECE;
        // The slots under a headgear or costume carry its colour, so they are given the new one
        // and recoloured too.
        if (s == CPS_SLOT_HEADGEAR) {
          CpsTakeColour(&c->slots[CPS_SLOT_HEAD], r);
          c->SlotRecoloured(CPS_SLOT_HEAD);
        } else if (s == CPS_SLOT_COSTUME) {
          for (uint32_t k : kCpsCostumeSlots) {
            CpsTakeColour(&c->slots[k], r);
            c->SlotRecoloured(k);
          }
        } else {
          CpsTakeColour(&r, c->slots[s == CPS_SLOT_HEAD ? CPS_SLOT_HEADGEAR : CPS_SLOT_COSTUME]);
        }
      }
      c->slots[s] = r;
      // The recolour hook is used, so the base class rebuilds the models at the positions already
      // assigned.
      c->SlotRecoloured(s);
    }
  }
}

// `ids` must have room for CH_CLI_COMPOSITES_MAX entries. Answers how many were written, and 0 for
// a character without the composite geometry flag.
uint32_t CpsReadCharacterComposites(uint32_t agent, uint32_t ids[CH_CLI_COMPOSITES_MAX]) {
  if (!(ChCliGetAgentCharFlags(agent) & CH_CLI_FLAG_COMPOSITE_GEOMETRY)) return 0;
  uint32_t count = 0, cursor = 0, id = 0;
  while (CharCliCharacterEnumCompositeData(agent, &cursor, &id)) {
    ids[count++] = id;
    // The array is full at this point and another id would be written past its end. The ids read
    // so far are kept and used.
    if (count == CH_CLI_COMPOSITES_MAX) {
      LogMsg(1,
             "CharCliCharacterEnumCompositeData() returned more than %u composite ids and the model geometry was "
             "truncated.",
             CH_CLI_COMPOSITES_MAX - 1);
      break;
    }
  }
  return count;
}

void CpsApplyCharacterGeometry(CompositeBase* c, uint32_t agent) {
  uint32_t ids[CH_CLI_COMPOSITES_MAX];
  const uint32_t count = CpsReadCharacterComposites(agent, ids);
  // Without ids the model stays as it is.
  if (count) ModelRebuildFromFileIds(c->model, count, ids, nullptr);
}

// ---- The base class's operations -------------------------------------------------------------

uint32_t CpsSlotClassFlags(CompositeBase* c, uint32_t slot) {
  EDASSERTMSG(slot < CPS_SLOT_COUNT, "CpsBase.cpp: slot past 8");
  if (c->slots[slot].id == 0) return 0;
  const int32_t p = CpsSlotLinkPosition(c, slot);
  if (p == CPS_LINK_NONE) return 0;
  // Answers from the model now attached, so a change shows up here only after the poll has rebuilt
  // the link.
  const HModel attached = c->linkModels[p == CPS_LINK_BOTH ? 0 : p];
  return attached ? ModelGetFileFlags(attached) : 0;
}

void CpsSlotChanged(CompositeBase* c, uint32_t slot) {
  const int32_t p = CpsSlotLinkPosition(c, slot);
  if (p == CPS_LINK_BOTH) {
    CpsAssignLink(c, 0, slot);
    CpsAssignLink(c, 1, slot);
  } else if (p != CPS_LINK_NONE) {
    CpsAssignLink(c, uint32_t(p), slot);
  }
}

void CpsSlotCleared(CompositeBase* c, uint32_t slot) {
  const int32_t p = CpsSlotLinkPosition(c, slot);
  if (p == CPS_LINK_BOTH) {
    CpsAssignLink(c, 0, CPS_LINK_SLOT_NONE);
    CpsAssignLink(c, 1, CPS_LINK_SLOT_NONE);
  } else if (p != CPS_LINK_NONE) {
    CpsAssignLink(c, uint32_t(p), CPS_LINK_SLOT_NONE);
  }
}

void CpsSlotRecoloured(CompositeBase* c, uint32_t slot) {
  // Searches the positions for the slot instead of asking for the type, so a slot attached nowhere
  // adds no work.
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p)
    if (c->linkSlots[p] == slot) c->linkDirty |= 1u << p;
  // The rebuild runs from the poll.
  if (c->linkDirty) CpsMarkPending(c);
}

// Detaches the old model of each dirty position and attaches the one its slot now asks for.
// Answers 1 in every case, which takes the composite off the pending list.
uint32_t CpsRebuildLinks(CompositeBase* c) {
  for (uint32_t p = 0; p < CPS_LINK_COUNT; ++p) {
    const uint32_t bit = 1u << p;
    if (!(c->linkDirty & bit)) continue;
    // Cleared before the work, so a model that cannot be made is not tried at each poll, but only
    // after the slot is changed or recoloured again.
    c->linkDirty &= ~bit;
    if (c->linkModels[p]) {
      // The unlink needs the model, so its handle is closed only afterwards.
      ModelApiUnlink(c->model, CPS_LINK_KEYS[p], c->linkModels[p]);
      HandleClose(c->linkModels[p]);
      c->linkModels[p] = nullptr;
    }
    const uint32_t slot = c->linkSlots[p];
    // An emptied position ends here, with its old model already detached.
    if (slot == CPS_LINK_SLOT_NONE || c->slots[slot].id == 0) continue;
    const CompositeSlot& r = c->slots[slot];
    HModel item = CpsMakeLinkModel(r);
    if (!item) continue;
    if (!c->AcceptLinkModel(p, item)) {
      HandleClose(item);
      continue;
    }
    ModelSetScale(item, CpsLinkScale(c->model));
    ModelApiLink(c->model, CPS_LINK_KEYS[p], item, 0);
    CpsDyeLinkModel(item, r);
    // The composite keeps this handle until the next rebuild of the position or its own
    // destruction.
    c->linkModels[p] = item;
  }
  return 1;
}

// ---- Plain composites ------------------------------------------------------------------------

HModel CpsCreatePlainModel(uint32_t modelFile, uint32_t geometryFile, const float position[3]) {
  wchar name[FILE_NAME_CHARS];
  CpsDataFileName(modelFile, name, FILE_NAME_CHARS);
  HModel model = nullptr;
  // Tries up to three ways: the model rebuilt from the geometry file, the model file alone, then a
  // placeholder.
  if (geometryFile) {
    model = ModelCreateForComposite(name, position, 0, nullptr);
    ModelRebuildFromFileIds(model, 1, &geometryFile, nullptr);
    if (!ModelIsLoaded(model)) {
      HandleClose(model);
      model = nullptr;
    }
  }
  // Reached without a geometry file and also when the rebuild failed, so a broken geometry file
  // still leaves the plain model.
  if (!model) {
    model = ModelCreateFromFile(name, position, 0, nullptr);
    if (!ModelIsLoaded(model)) {
      // The composite stays usable with the placeholder.
      LogMsg(2, "CpsCreatePlainModel: model file %x cannot be made", modelFile);
      HandleClose(model);
      model = ModelCreateSimple(u"", position);
    }
  }
  // Applies to whichever of the three models was made, the placeholder included.
  ModelSetLayer(model, 1);
  return model;
}

void CpsPlainInit(CompositeBase* c, uint32_t modelFile, uint32_t geometryFile, const float position[3]) {
  // Stores the handle without closing an earlier one, so it must run once, after CpsBaseInit has
  // set the model to null. CpsBaseDestroy closes it.
  c->model = CpsCreatePlainModel(modelFile, geometryFile, position);
}
