// The player composite's items with their costume and headgear masks, the
// update's geometry list and painting, emblems, item models and the
// description, over the player kit's catalogue.
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsPlayerKit.h"
#include "support/content/ContentEnv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Drives a player composite through item, slot, emblem and update calls and checks the state they
// leave behind. Item and slot calls change the component records, the visibility masks and the
// dirty bits; an update then paints what is dirty and, where geometry changed, rebuilds the
// geometry list and each item's index in it. Most tests poll once before the call under test, so
// that the work of a new player is done and later dirty bits come from that call alone. Items that
// go through a slot must be registered in the kit's item table first.
constexpr uint32_t kCpiSentinel = 0xDEADBEEF;

using CpsPlayerItemTest = CpsPlayerKit;

// ---- Items ----------------------------------------------------------------------------------------

TEST_F(CpsPlayerItemTest, ItemsThePlayerCannotWearAreRefused) {
  CICompositePlayer* p = Player();
  // This finishes the new player's own pending work; otherwise the CpsIsPending check below would
  // be true whatever SetItem did.
  CpsPollComposites();
  const struct {
    uint32_t id;
    std::string line;
  } rows[] = {
      {ids.otherProfession, "Composite item " + std::to_string(ids.otherProfession) +
                                " is not compatible with character profession 1"},
      {ids.development, "Composite::ValidateComposite(): Composite item " + std::to_string(ids.development) +
                            " marked with DEV flag used in LIVE build"},
      {ids.undefined, "CICompositePlayer::SetItem(): Undefined component for composite item " +
                          std::to_string(ids.undefined) + "."},
      {0xFFFF0, "Composite::ValidateComposite(): Composite item 1048560 is not in the composite data"},
  };
  for (const auto& r : rows) {
    // One player serves all rows, so the log is emptied for each, and a refused item must leave
    // every component as it was for the next row.
    log.Clear();
    p->SetItem(r.id, 0, 0, 0);
    EXPECT_EQ(log.Count(r.line.c_str()), 1u) << r.line;
    for (const CompositeComponent& c : p->items) EXPECT_EQ(c.compositeId, 0u);
    EXPECT_FALSE(CpsIsPending(p));
  }
}

TEST_F(CpsPlayerItemTest, AnItemTakesItsComponentAndDye) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // Kinds 14-19 go to components 6, 3, 4, 2, 5 and 1.
  const uint32_t components[6] = {6, 3, 4, 2, 5, 1};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(CpsComponentOf(ids.item[k]), components[k]);
  p->SetItem(ids.item[0], 3, CPS_ITEM_CUSTOM_DYE, 7);
  EXPECT_EQ(p->items[6].compositeId, ids.item[0]);
  EXPECT_NE(p->items[6].colourA, nullptr);
  EXPECT_NE(p->items[6].colourB, nullptr);
  // The dirty masks have one bit per component. This item goes to component 6, so both must be
  // exactly 1 << 6 = 0x40.
  EXPECT_EQ(p->geometryDirty, 1u << 6);
  EXPECT_EQ(p->texturesDirty, 1u << 6);
  EXPECT_TRUE(CpsIsPending(p));
  // The update has to run here, before the same item is set again: it uses up geometry bit 6,
  // which would otherwise still be set at the next check.
  EXPECT_TRUE(Rebuilt(p));
  // The same item again paints without a rebuild.
  p->SetItem(ids.item[0], 3, CPS_ITEM_CUSTOM_DYE, 7);
  EXPECT_EQ(p->geometryDirty, 0u);
  EXPECT_FALSE(Rebuilt(p));
}

TEST_F(CpsPlayerItemTest, CostumeAndHeadgearHideTheHead) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  p->SetItem(ids.hood, 0, 0, 0);
  // Both masks have one bit per component, so 0x7 covers components 0 to 2. The hood clears all
  // three for base parts and items, while each mask below clears only bit 0, the face, and leaves
  // 0x6.
  EXPECT_EQ(p->baseShown & 0x7, 0u);
  EXPECT_EQ(p->itemsShown & 0x7, 0u);
  for (uint32_t mask : ids.masks) {
    // A new player for each mask, since a face hidden by the previous one would let the next pass
    // without doing anything.
    CICompositePlayer* q = Player();
    q->SetItem(mask, 0, 0, 0);
    EXPECT_EQ(q->baseShown & 0x7, 0x6u) << mask;
  }
}

TEST_F(CpsPlayerItemTest, CostumeAndHeadgearSlots) {
  // Item id and composite id are the same number here, so the ids given to CpsSetSlot below are
  // also the composite ids that decide what is hidden.
  for (uint32_t id : {2801u, 2784u, 2795u, 2804u, 3548u, 3668u, 3000u})
    Item(id, id, 0, 0, 0, CPS_ITEM_COMPOSITE);
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // The hooded costume hides face, hair and component 1; taking it off shows them.
  CpsSetSlot(p, CPS_SLOT_COSTUME, 2801, 0);
  EXPECT_EQ(p->baseShown & 0x7, 0u);
  CpsSetSlot(p, CPS_SLOT_COSTUME, 0, 0);
  EXPECT_EQ(p->baseShown & 0x7, 0x7u);

  // Each masking headgear hides the face until it goes; slot 8 resets item components 1 and 2.
  p->SetItem(ids.item[3], 0, 0, 0);
  // These two items fill components 2 and 1, so the first headgear in the loop finds both occupied
  // and has to empty them.
  p->SetItem(ids.item[5], 0, 0, 0);
  for (uint32_t id : {2784u, 2795u, 2804u, 3548u, 3668u}) {
    CpsSetSlot(p, CPS_SLOT_HEADGEAR, id, 0);
    EXPECT_EQ(p->baseShown & 0x1, 0u) << id;
    EXPECT_EQ(p->items[1].compositeId, 0u);
    EXPECT_EQ(p->items[2].compositeId, 0u);
    CpsSetSlot(p, CPS_SLOT_HEADGEAR, 0, 0);
    EXPECT_EQ(p->baseShown & 0x1, 0x1u) << id;
  }
  // Another headgear leaves the face.
  CpsSetSlot(p, CPS_SLOT_HEADGEAR, 3000, 0);
  EXPECT_EQ(p->baseShown & 0x7, 0x7u);
}

TEST_F(CpsPlayerItemTest, RemovingAnItemResetsItsComponents) {
  Item(900, ids.item[3], 0, 0, 0, CPS_ITEM_COMPOSITE);  // component 2
  Item(901, ids.item[5], 0, 0, 0, CPS_ITEM_COMPOSITE);  // component 1
  Item(902, ids.undefined, 0, 0, 0, CPS_ITEM_COMPOSITE);
  CICompositePlayer* p = Player();
  CpsSetSlot(p, 3, 900, 0);
  CpsSetSlot(p, 2, 901, 0);
  // The component records change within CpsSetSlot itself; no poll or update is needed before
  // reading them.
  EXPECT_EQ(p->items[2].compositeId, ids.item[3]);
  EXPECT_EQ(p->items[1].compositeId, ids.item[5]);
  // Clears the pending state left by putting the items on, so that the check after the removal
  // shows that taking an item off marks the player by itself.
  CpsPollComposites();
  CpsSetSlot(p, 3, 0, 0);
  EXPECT_EQ(p->items[2].compositeId, 0u);
  EXPECT_EQ(p->items[1].compositeId, 0u) << "component 2 takes component 1 along";
  EXPECT_TRUE(CpsIsPending(p));

  // An undefined component is logged when put on and when taken off.
  log.Clear();
  CpsSetSlot(p, 5, 902, 0);
  CpsSetSlot(p, 5, 0, 0);
  // Count also finds part of a line, so the text can stop before the id. It names RemoveItem,
  // which leaves out the line logged when the item was put on.
  EXPECT_EQ(log.Count("CICompositePlayer::RemoveItem(): Undefined component for composite item"), 1u);
  EXPECT_EQ(p->GetItemClassFlags(5), 0u);
}

TEST_F(CpsPlayerItemTest, ClassFlagsAreReadAtTheItemsGeometryIndex) {
  Item(903, ids.item[0], 0, 0, 0, CPS_ITEM_COMPOSITE);
  CICompositePlayer* p = Player();
  CpsSetSlot(p, 4, 903, 0);
  CpsPollComposites();
  // The item in slot 4 belongs to component 6, and the index is its place in the geometry list
  // built by the poll. It must be a real index, as the next line writes through it; the value put
  // there by hand then proves that GetItemClassFlags goes from slot to component to index.
  const uint8_t index = p->itemGeometryIndex[6];
  ASSERT_NE(index, CPS_NO_GEOMETRY_INDEX);
  p->partClassFlags[index] = 0x1234;
  EXPECT_EQ(p->GetItemClassFlags(4), 0x1234u);
  EXPECT_EQ(p->GetItemClassFlags(3), 0u) << "an empty slot";
}

// ---- Update ---------------------------------------------------------------------------------------

TEST_F(CpsPlayerItemTest, TheGeometryListInComponentOrder) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  const uint32_t face = CpsPlayerKitPart(0), hair = CpsPlayerKitPart(5);
  const std::vector<uint32_t> plain = Geometry(p);
  // Face, hair and four body parts. The size is asserted because the first two entries are read
  // next.
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[0], face);
  EXPECT_EQ(plain[1], hair);

  // A hair-replacing item covers the hair; one that keeps the base leaves it beneath.
  p->SetItem(ids.item[3], 0, 0, 0);
  std::vector<uint32_t> list = Geometry(p);
  EXPECT_EQ(list[1], CpsPlayerKitPart(4));
  // The index is the place in the list, not the component number. Component 1 adds nothing, so the
  // item on component 2 comes right after the face, at 1; when the hair stays beneath it, the item
  // moves to 2.
  EXPECT_EQ(p->itemGeometryIndex[2], 1);
  p->SetItem(ids.keepsHair, 0, 0, 0);
  list = Geometry(p);
  EXPECT_EQ(list[1], hair);
  EXPECT_EQ(list[2], CpsPlayerKitPart(3));
  EXPECT_EQ(p->itemGeometryIndex[2], 2);
  for (uint32_t c = 0; c < 8; ++c)
    if (c != 2) EXPECT_EQ(p->itemGeometryIndex[c], CPS_NO_GEOMETRY_INDEX) << c;

  // Hidden parts are left out.
  CpsPlayerSetMasks(p, 0, 0x1, 0, 0x4);
  list = Geometry(p);
  EXPECT_EQ(list[0], hair);
  EXPECT_EQ(p->itemGeometryIndex[2], CPS_NO_GEOMETRY_INDEX);
}

TEST_F(CpsPlayerItemTest, TheUpdatePaintsAndRebuildsOnlyWhatIsDirty) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // Texture bits 0-2 are painted together; painting alone does not rebuild.
  p->texturesDirty = 0x2;
  // Writing texturesDirty directly does not go through SetItem, so the player has to be marked
  // pending by hand.
  CpsMarkPending(p);
  // A rebuild writes the class flags anew, so the sentinel surviving the update shows that only
  // painting took place.
  p->partClassFlags[0] = kCpiSentinel;
  EXPECT_EQ(p->Update(), 1u);
  EXPECT_EQ(p->partClassFlags[0], kCpiSentinel);
  EXPECT_EQ(p->texturesDirty, 0u);
  p->geometryDirty = 0x8;
  CpsMarkPending(p);
  EXPECT_TRUE(Rebuilt(p));
}

TEST_F(CpsPlayerItemTest, ATextureThatArrivesLaterIsRepainted) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // The texture's file id is read from the item's record, so that the file added later arrives
  // under the id the player is waiting for.
  const uint32_t file = CpsDataGetRecord(ids.waiting)->fields[1];
  p->SetItem(ids.waiting, 0, 0, 0);  // component 5
  EXPECT_EQ(p->pendingTextures, 1u << 5);
  CpsPollComposites();
  EXPECT_TRUE(CpsIsPending(p)) << "the file is still missing";
  archive.Add(file, 0, ContentSolidDds(16, 0xFF204060));
  // With both dirty masks cleared, only the waiting texture in pendingTextures can cause the
  // rebuild checked next.
  p->geometryDirty = p->texturesDirty = 0;
  EXPECT_TRUE(Rebuilt(p));
  EXPECT_EQ(p->pendingTextures, 0u);
  EXPECT_FALSE(CpsIsPending(p));
}

// Painting full-size pictures takes more than a frame's pixel budget: the
// rest waits for the upkeep at the frame's end, and until it has run the
// materials that draw the composite textures are not ready, so the model is
// left out of the draw list; it fades in from the frame that painted it.
TEST_F(CpsPlayerItemTest, AModelWhosePaintingWaitsIsDrawnAfterTheFrame) {
  PutPanels();
  // The parts the player wears and the dyed item all get their pictures.
  for (uint32_t id : {ids.faces[0][0][0], ids.hair[0][0][0], ids.body[0], ids.body[1], ids.body[2], ids.body[3],
                      ids.dyed})
    PutPictures(id);
  CICompositePlayer* p = Player();
  p->SetItem(ids.dyed, 3, CPS_ITEM_CUSTOM_DYE, 7);
  CpsPollComposites();
  // No file may be missing at this point, so that what still waits below is held back by the pixel
  // budget alone.
  ASSERT_FALSE(CpsIsPending(p));
  ModelDrawList list(4);
  ModelUpdateForDraw(p->model, &list, 0, 0);
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_GT(GrTex2dTestPendingCount(), 0u);
  Present();
  EXPECT_EQ(GrTex2dTestPendingCount(), 0u);
  // The first update after the painting starts the fade. The next one, half a second later, must
  // find the model listed and its opacity at the full 255.
  ModelUpdateForDraw(p->model, &list, 0, 0);
  ModelAdvanceTime(0.5f);
  ModelUpdateForDraw(p->model, &list, 0.5f, 0);
  EXPECT_EQ(list.Count(), 1u);
  EXPECT_EQ(ModelFromHandle(p->model)->currentOpacity, 255u);
}

// ---- Emblem ---------------------------------------------------------------------------------------

TEST_F(CpsPlayerItemTest, EmblemsWithTheTeamColour) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  CpsPlayerSetEmblem(p, 2, nullptr);
  // The emblem is a base part on component 7, hence the single geometry bit 1 << 7 = 0x80.
  EXPECT_EQ(p->base[7].compositeId, ids.emblem);
  EXPECT_EQ(p->geometryDirty, 1u << 7);
  EXPECT_TRUE(CpsIsPending(p));
  const float* param = ModelFromHandle(p->model)->effectParams[CPS_EFFECT_PARAM_TEAM];
  const uint32_t team = ConstGetTeamColor(2);
  // The team colour is packed with red in bits 16-23 and blue in bits 0-7, and the effect
  // parameter takes each as a fraction: a byte of 0x80 becomes 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(param[0], float(team >> 16 & 0xFF) / 255);
  EXPECT_FLOAT_EQ(param[2], float(team & 0xFF) / 255);
  EXPECT_EQ(param[3], 0.0f);
  // Uses up bit 7 from setting the emblem; the same bit after CpsPlayerClearEmblem then comes from
  // the clearing.
  CpsPollComposites();
  CpsPlayerClearEmblem(p);
  EXPECT_EQ(p->base[7].compositeId, 0u);
  EXPECT_EQ(p->geometryDirty, 1u << 7);

  // Race block 2 does not exist, so it has no emblems.
  CICompositePlayer* q = Player();
  q->race = 2;
  log.Clear();
  CpsPlayerSetEmblem(q, 1, nullptr);
  EXPECT_EQ(log.Count("Composite: no emblems found for profession 1"), 1u);
  HModel plain = q->model;
  // An empty model has no emblem texture, and race 0 has emblems again, so the call gets past the
  // first failure and reaches the second.
  q->model = ModelCreateSimple(u"", nullptr);
  q->race = 0;
  CpsPlayerSetEmblem(q, 1, nullptr);
  EXPECT_EQ(log.Count("Composite: emblem texture not found in model for profession 1"), 1u);
  // The temporary model is closed and the player's own put back, so that the player ends with the
  // model it was made with.
  HandleClose(q->model);
  q->model = plain;
}

// ---- Item models and geometry ---------------------------------------------------------------------

TEST_F(CpsPlayerItemTest, ItemModels) {
  Item(910, ids.item[0], 0, 7, 3, CPS_ITEM_COMPOSITE | CPS_ITEM_CUSTOM_DYE);
  Item(911, ids.modelled, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(912, ids.body[0], 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(913, ids.bare, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(914, ids.sexOneOnly, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(915, CPS_KIT_ITEM_PLAIN_FILE, 2);
  Item(916, ids.pastTable[0], 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(917, ids.pastTable[1], 0, 0, 0, CPS_ITEM_COMPOSITE);
  const struct {
    uint32_t item;
    const char* line;  // null: a real model
  } rows[] = {
      {910, nullptr},
      {911, nullptr},
      {914, nullptr},
      {912, "is not an item."},
      {913, "No geometry defined for composite id"},
      {915, "is not a composite item."},
      // Kinds past the table have no component to paint into.
      {916, "Undefined component for composite item"},
      {917, "Undefined component for composite item"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    log.Clear();
    HModel m = CICompositePlayer::CreateItemModel(nullptr, r.item, nullptr);
    // A refused item still yields a handle, to a model that is not loaded, along with one log
    // line. The caller closes the handle in either case.
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(ModelIsLoaded(m), r.line == nullptr);
    if (r.line) EXPECT_EQ(log.Count(r.line), 1u);
    HandleClose(m);
  }
}

TEST_F(CpsPlayerItemTest, CompositeGeometry) {
  CICompositePlayer* male = Player();
  CICompositePlayer* female = Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 0, 1));
  // This item is resolved without a player, while the item below gives a file for one sex and 0
  // for the other.
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.modelled, nullptr), CPS_KIT_ITEM_PLAIN_FILE);
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.sexOneOnly, female), CpsPlayerKitPart(2));
  log.Clear();
  // 0 is the result both for an item without geometry for this player and for a composite that is
  // no item; the log line tells them apart.
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.sexOneOnly, male), 0u);
  EXPECT_EQ(log.Count("does not have a geometry file."), 1u);
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.body[0], male), 0u);
  EXPECT_EQ(log.Count("is not an item."), 1u);
}

// ---- Description ----------------------------------------------------------------------------------

TEST_F(CpsPlayerItemTest, TheDescriptionListsCompositeItemsOfFiveSlots) {
  Item(920, ids.item[2], 0, 0, 0, CPS_ITEM_COMPOSITE);          // head slot
  Item(921, ids.item[1], 0, 9, 0, CPS_ITEM_COMPOSITE);          // chest
  Item(922, CPS_KIT_ITEM_PLAIN_FILE, 2);                        // not composite
  CICompositePlayer* p = Player();
  CpsSetSlot(p, 4, 920, 5);   // a custom dye without colour byte
  CpsSetSlot(p, 2, 921, 0);
  CpsSetSlot(p, 3, 922, 0);
  CpsCompositeInfo info{};
  CpsPlayerDescribe(p, &info);
  EXPECT_EQ(info.appearance, p->appearance);
  // Slot 3 holds a plain item and is left out, so three filled slots give two entries. The entries
  // are read next, hence the assert.
  ASSERT_EQ(info.count, 2u);
  EXPECT_EQ(info.ids[0], ids.item[2]);
  // The 5 comes from the CpsSetSlot call and counts as a custom dye, although the item's own flags
  // lack CPS_ITEM_CUSTOM_DYE.
  EXPECT_EQ(info.dyes[0], 5u);
  EXPECT_EQ(info.colours[0], 43u);
  EXPECT_EQ(info.ids[1], ids.item[1]);
  // Item 921 was registered with 9 as its colour, but with neither the flag nor a dye from the
  // slot call that value is dropped.
  EXPECT_EQ(info.colours[1], 0u) << "no custom dye";
}

}  // namespace
