// The composite base's attached item models, the character geometry, plain
// composites and the module lists.
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Engine/Graphics/GrGeoApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInternal.h"
#include "AgentView/CpsDataInternal.h"
#include "support/TestAssert.h"
#include "support/content/ContentCompositeCatalogue.h"
#include "support/agentview/CpsKit.h"
#include "support/loopback/LoopbackScript.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kCpsLinkMasked = 601;  // type 2: position 1
constexpr uint32_t kCpsLinkClear = 602;
constexpr uint32_t kCpsLinkPlain = 603;
constexpr uint32_t kCpsLinkBare = 604;
constexpr uint32_t kCpsLinkMissing = 605;
constexpr uint32_t kCpsLinkBroken = 606;
constexpr uint32_t kCpsLinkDye = 0x0003;  // dye number 3 of the list
constexpr uint32_t kCpsLinkGrey = 0xCC848284;  // the kit's armour texture, decoded

// The items share type 2 and differ only in their model file, so each of them lands in
// linkModels[1] and the tests can swap them freely.
class CpsLinkTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    Item(kCpsLinkMasked, CPS_KIT_ITEM_MASKED_FILE, 2);
    Item(kCpsLinkClear, CPS_KIT_ITEM_CLEAR_FILE, 2);
    Item(kCpsLinkPlain, CPS_KIT_ITEM_PLAIN_FILE, 2);
    Item(kCpsLinkBare, CPS_KIT_ITEM_BARE_FILE, 2);
    Item(kCpsLinkMissing, CPS_KIT_MISSING_FILE, 2);
    Item(kCpsLinkBroken, CPS_KIT_BROKEN_FILE, 2);
  }
};

TEST_F(CpsLinkTest, AttachedItemsAreScaledToTheComposite) {
  // The attached model's scale moves in steps and not in proportion: heights 36 and 40 give 0.8,
  // 48 to 96 give 1.0, 100.8 and 120 give 1.2. The last row's body file answers CPS_KIT_LINK_SCALE
  // instead of the step for its height.
  const struct {
    uint32_t body;
    float height;  // the composite model's height through its scale
    float scale;
  } kCpsLinkScales[] = {
      {CPS_KIT_BODY_FILE, 50, 1.0f},    {CPS_KIT_BODY_FILE, 48, 1.0f},  {CPS_KIT_BODY_FILE, 96, 1.0f},
      {CPS_KIT_BODY_FILE, 120, 1.2f},   {CPS_KIT_BODY_FILE, 90.0f, 1.0f}, {CPS_KIT_BODY_FILE, 40, 0.8f},
      {CPS_KIT_BODY_FILE, 36, 0.8f},    {CPS_KIT_BODY_FILE, 100.8f, 1.2f},
      {CPS_KIT_SCALED_FILE, 120, CPS_KIT_LINK_SCALE},
  };
  for (const auto& row : kCpsLinkScales) {
    SCOPED_TRACE(testing::Message() << row.body << " at " << row.height);
    CpsTestComposite c(row.body);
    // Dividing by the body's own height makes the scaled model exactly as tall as the row says. It
    // is set before the slot, so the height is in place when the item is attached.
    ModelSetScale(c.model, row.height / CPS_KIT_BODY_HEIGHT);
    CpsSetSlot(&c, 0, kCpsLinkPlain, 0);
    EXPECT_EQ(c.Update(), 1u);
    ASSERT_NE(c.linkModels[1], nullptr);
    EXPECT_FLOAT_EQ(ModelGetScale(c.linkModels[1]), row.scale);
    // The update leaves no position marked for another attempt.
    EXPECT_EQ(c.linkDirty, 0u);
  }
}

TEST_F(CpsLinkTest, ACustomDyeColoursTheArmourThroughItsMask) {
  // The armour with the dye's colour all over (without a mask).
  CpsTestComposite plain;
  CpsSetSlot(&plain, 0, kCpsLinkPlain, kCpsLinkDye);
  CpsPollComposites();
  // Dyed without a mask, the texture takes the colour everywhere. This texel is then the reference
  // for the full mask, which must give the same result.
  const uint32_t dyed = ArmourTexel(&plain, 1);
  ASSERT_NE(dyed, 0u);
  EXPECT_NE(dyed, kCpsLinkGrey);

  // The mask decides where the dye goes: a full one equals having none, and a clear one leaves the
  // kit's grey as it was.
  const struct {
    const char* what;
    uint32_t item, dye, texel;
  } kCpsLinkDyes[] = {
      {"a full mask", kCpsLinkMasked, kCpsLinkDye, dyed},
      {"a clear mask", kCpsLinkClear, kCpsLinkDye, kCpsLinkGrey},
      {"no mask", kCpsLinkPlain, kCpsLinkDye, dyed},
  };
  for (const auto& row : kCpsLinkDyes) {
    SCOPED_TRACE(row.what);
    CpsTestComposite c;
    CpsSetSlot(&c, 0, row.item, row.dye);
    CpsPollComposites();
    EXPECT_EQ(ArmourTexel(&c, 1), row.texel);
  }

  // An item model without armour texture is attached undyed, with a line.
  CpsTestComposite bare;
  log.Clear();
  CpsSetSlot(&bare, 0, kCpsLinkBare, kCpsLinkDye);
  CpsPollComposites();
  // The missing armour texture costs only the dye; the model itself is still attached.
  EXPECT_NE(bare.linkModels[1], nullptr);
  EXPECT_EQ(log.Count("Linked item specifies a custom color but uses a model file 3f105that does not define an "
                      "armor texture."),
            1u);
}

TEST_F(CpsLinkTest, AnItemFileThatCannotBeMadeLeavesThePositionEmpty) {
  for (uint32_t item : {kCpsLinkMissing, kCpsLinkBroken}) {
    SCOPED_TRACE(item);
    CpsTestComposite c;
    log.Clear();
    CpsSetSlot(&c, 0, item, 0);
    CpsPollComposites();
    EXPECT_EQ(c.linkModels[1], nullptr);
    // A failed item counts as handled: its mark is cleared and the composite leaves the pending
    // list, so later polls don't try the file again.
    EXPECT_EQ(c.linkDirty, 0u);
    EXPECT_FALSE(CpsIsPending(&c));
    // Both files leave the position empty, but only the broken one logs this line.
    EXPECT_EQ(log.Count("cannot be made"), item == kCpsLinkBroken ? 1u : 0u);
    // Until the slot changes.
    CpsPollComposites();
    EXPECT_EQ(c.linkModels[1], nullptr);
    // A change of slot marks the position again, and the next poll attaches the new item normally.
    CpsSetSlot(&c, 0, kCpsLinkPlain, 0);
    CpsPollComposites();
    EXPECT_NE(c.linkModels[1], nullptr);
  }
}

TEST_F(CpsLinkTest, AnAttachedModelRefusedByTheClassIsClosed) {
  struct Refusing : CpsTestComposite {
    // Answering 0 refuses the model. The base must then clear both the model and the slot entry of
    // the position, as the checks below show.
    uint32_t AcceptLinkModel(uint32_t, HModel) override { return 0; }
  } c;
  CpsSetSlot(&c, 0, kCpsLinkPlain, 0);
  CpsPollComposites();
  EXPECT_EQ(c.linkModels[1], nullptr);
  EXPECT_EQ(c.linkSlots[1], 0);
}

// ---- Character geometry ------------------------------------------------------------------------

TEST_F(CpsLinkTest, CharacterGeometryComesFromTheCharactersCompositeIds) {
  const uint32_t parts[] = {CPS_KIT_PART_BASE_FILE + 1, CPS_KIT_PART_BASE_FILE + 2, CPS_KIT_PART_BASE_FILE + 3};
  // Defines character n in two messages: 86 carries the flags, 87 the composite ids.
  const auto record = [&](uint32_t n, uint32_t flags, std::vector<uint32_t> ids) {
    Send(86, {{1, std::to_string(n)}, {2, "0"}, {3, "0"}, {4, "0"}, {5, "0"}, {6, std::to_string(flags)},
              {7, "1"}, {8, "1"}, {9, "\"Part\""}});
    Send(87, {{1, std::to_string(n)}, {3, WsHexWords(ids)}});
  };
  // Tells a rebuild by the model's vertex count, so the ids given must add up to a different count
  // than the starting geometry, or a rebuild goes unnoticed. Each call needs a fresh agent id and
  // a character already sent by record().
  const auto rebuilt = [&](uint32_t agent, uint32_t n) {
    CreateAgent(agent, 1, CH_CLI_ID_NPC + n);
    CpsTestComposite c(CPS_KIT_PART_BASE_FILE, CPS_KIT_PART_BASE_FILE + 1);
    const uint32_t before = Vertices(c.model);
    CpsApplyCharacterGeometry(&c, agent);
    return Vertices(c.model) != before;
  };

  record(1, CH_CLI_FLAG_COMPOSITE_GEOMETRY, {parts[0], parts[1], parts[2]});
  log.Clear();
  EXPECT_TRUE(rebuilt(701, 1));
  EXPECT_FALSE(log.Has("CharCliCharacterEnumCompositeData"));

  // The ids are sent, but without the flag they must be ignored.
  record(2, 0, {parts[0], parts[1]});
  EXPECT_FALSE(rebuilt(702, 2)) << "no flag 4";

  // The eighth id stops the reading with the line naming 7.
  record(3, CH_CLI_FLAG_COMPOSITE_GEOMETRY, std::vector<uint32_t>(8, parts[2]));
  // Too many ids don't cancel the rebuild: the geometry is made from those read before the limit.
  EXPECT_TRUE(rebuilt(703, 3));
  EXPECT_EQ(log.Count("CharCliCharacterEnumCompositeData() returned more than 7 composite ids and the model "
                      "geometry was truncated."),
            1u);

  // The flag alone changes nothing; with no ids the composite keeps the geometry it was made with.
  record(4, CH_CLI_FLAG_COMPOSITE_GEOMETRY, {});
  EXPECT_FALSE(rebuilt(704, 4)) << "no ids";
}

// ---- Plain composites and the lists ------------------------------------------------------------

TEST_F(CpsLinkTest, PlainCompositesTakeTheirModelFile) {
  // Draws the model into the emptied shared list and answers the layer of each graphics model
  // drawn.
  const auto layers = [&](HModel model) {
    drawn.SetCount(0);
    ModelUpdateForDraw(model, &drawn, 0, 0);
    std::vector<uint32_t> out;
    for (HGrModel g : drawn) out.push_back(GrModelFromHandle(g)->layer);
    return out;
  };
  {
    SCOPED_TRACE("with a geometry file");
    CpsTestComposite c(CPS_KIT_PART_BASE_FILE, CPS_KIT_PART_BASE_FILE + 2);
    ASSERT_TRUE(ModelIsLoaded(c.model));
    const ModelInstance* m = ModelFromHandle(c.model);
    EXPECT_NE(m->animation->base, nullptr) << "a composite over the file's skeleton";
    EXPECT_EQ(layers(c.model), std::vector<uint32_t>(drawn.Count(), 1u));
    // An empty draw list would pass the layer comparison, so at least one part must have been
    // drawn.
    EXPECT_FALSE(drawn.Count() == 0);
  }
  {
    SCOPED_TRACE("without");
    CpsTestComposite c(CPS_KIT_BODY_FILE);
    ASSERT_TRUE(ModelIsLoaded(c.model));
    // Without a geometry file the model is used directly, and no base animation lies under it.
    EXPECT_EQ(ModelFromHandle(c.model)->animation->base, nullptr);
    EXPECT_EQ(layers(c.model), std::vector<uint32_t>(drawn.Count(), 1u));
    EXPECT_FALSE(drawn.Count() == 0);
  }
  {
    SCOPED_TRACE("a geometry file that cannot be made: the model file as it is");
    CpsTestComposite c(CPS_KIT_BODY_FILE, CPS_KIT_MISSING_FILE);
    // A missing geometry file is not fatal: the composite falls back to its model file and still
    // counts as loaded.
    EXPECT_TRUE(ModelIsLoaded(c.model));
  }
  for (uint32_t file : {CPS_KIT_BROKEN_FILE, CPS_KIT_MISSING_FILE}) {
    SCOPED_TRACE("a model that cannot be made: the placeholder");
    log.Clear();
    CpsTestComposite c(file);
    ASSERT_NE(c.model, nullptr);
    // The placeholder is a real handle that reports itself as not loaded, so callers needn't
    // handle a null model.
    EXPECT_FALSE(ModelIsLoaded(c.model));
    EXPECT_EQ(log.Count("CpsCreatePlainModel: model file"), 1u);
    // Still usable.
    CpsSetSlot(&c, 0, kCpsLinkPlain, 0);
    CpsPollComposites();
    HModel model = CpsModelHandle(&c);
    EXPECT_NE(model, nullptr);
    // The handle from CpsModelHandle is the caller's to close.
    HandleCloseSafe(model);
  }
}

TEST_F(CpsLinkTest, APlainCompositeOfTheCataloguesParts) {
  PutCatalogue();
  ASSERT_EQ(CpsDataLoad(CPS_DATA_FILE_ID), 1);
  uint32_t count = 0, records = 0;
  CpsDataGetRecords(&records);
  EXPECT_EQ(records, CONTENT_CATALOGUE_RECORDS);
  const uint16_t* skeleton = CpsDataGetPartList(CPS_KIND_SKELETON, 1, 0, &count);
  ASSERT_EQ(count, 1u);
  // Race 1's ids begin CONTENT_CATALOGUE_RACE_IDS after those of race 0, so this also shows that
  // the lookup used the race it was given.
  EXPECT_EQ(skeleton[0], CONTENT_CATALOGUE_FIRST_ID + CONTENT_CATALOGUE_RACE_IDS);
  const uint16_t* body = CpsDataGetPartList(CPS_KIND_BODY_FIRST, 0, 0, &count);
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(CpsHeaderKind(CpsDataGetRecord(CONTENT_CATALOGUE_DEV_ITEM)->header), 16u);
  EXPECT_NE(CpsDataGetRecord(CONTENT_CATALOGUE_DEV_ITEM)->header & CPS_HEADER_DEVELOPMENT, 0u);
  EXPECT_NE(CpsDataGetRecord(CONTENT_CATALOGUE_ITEM)->header & CPS_HEADER_TINT_SKIN, 0u);
  EXPECT_NE(CpsDataGetRecord(CONTENT_CATALOGUE_ITEM + 1)->header & CPS_HEADER_KEEP_BASE, 0u);

  // The skeleton's file rebuilt from the body part's geometry.
  const CompositeRecord* s = CpsDataGetRecord(skeleton[0]);
  const CompositeRecord* b = CpsDataGetRecord(body[0]);
  // The skeleton record supplies the model file and the body record the geometry, both from their
  // field for sex 0.
  CpsTestComposite c(s->fields[CPS_FIELD_GEOMETRY_SEX0], b->fields[CPS_FIELD_GEOMETRY_SEX0]);
  EXPECT_TRUE(ModelIsLoaded(c.model));
  EXPECT_NE(ModelFromHandle(c.model)->animation->base, nullptr);
  // The records s and b lie in the tables freed here, so this must come after their last use.
  CpsDataFree();
}

TEST_F(CpsLinkTest, CompositesLiveInTheListsFromConstructionToDestruction) {
  const auto live = [] {
    std::vector<const CompositeBase*> out;
    for (CompositeBase* c = CpsLiveFirst(); c; c = CpsLiveNext(c)) out.push_back(c);
    return out;
  };
  const auto pending = [] {
    std::vector<const CompositeBase*> out;
    for (CompositeBase* c = CpsPendingFirst(); c; c = CpsPendingNext(c)) out.push_back(c);
    return out;
  };
  // The list is shared by the whole module, so a composite left alive by an earlier test would
  // show up here.
  EXPECT_TRUE(live().empty());
  auto a = std::make_unique<CpsTestComposite>();
  auto b = std::make_unique<CpsTestComposite>();
  auto d = std::make_unique<CpsTestComposite>();
  // The live list keeps the order of construction.
  EXPECT_EQ(live(), (std::vector<const CompositeBase*>{a.get(), b.get(), d.get()}));
  EXPECT_TRUE(pending().empty());
  CpsMarkPending(b.get());
  CpsMarkPending(a.get());
  CpsMarkPending(d.get());
  CpsMarkPending(b.get());  // to the tail again
  // Marking b, a, d gives b, a, d; marking b again moves it to the end without a second entry,
  // leaving a, d, b.
  EXPECT_EQ(pending(), (std::vector<const CompositeBase*>{a.get(), d.get(), b.get()}));
  // Destroying a composite takes it out of both lists, here from the end of one and the middle of
  // the other, and the rest keep their order.
  d.reset();
  EXPECT_EQ(live(), (std::vector<const CompositeBase*>{a.get(), b.get()}));
  EXPECT_EQ(pending(), (std::vector<const CompositeBase*>{a.get(), b.get()}));
  CpsPollComposites();
  EXPECT_TRUE(pending().empty());

  // Destroying a composite that is still referenced is a programming error.
  a->references = 1;
  EXPECT_XQ_ASSERT(CpsBaseDestroy(a.get()), "references left");
  // The count must be back at 0 before the reset below, since destroying a composite that is still
  // referenced asserts.
  a->references = 0;
  a.reset();
  b.reset();
  EXPECT_TRUE(live().empty());
}

}  // namespace
