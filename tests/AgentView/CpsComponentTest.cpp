// Composite components over a catalogue of chosen records: the tint flags
// of items and other parts, the sex's fields, textures that wait for their
// files and are swapped in as the files arrive, colours and resets.
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "support/TestAssert.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentCompositeData.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Records 1-6 of the catalogue; texture files are even, their low-resolution files odd.
enum : uint32_t {
  kCpcArmourMasked = 1,  // item: armour picture and mask, skin picture without mask
  kCpcSkinWhole,         // item with header 0x800 and 0x4000: skin picture without mask
  kCpcBodyPart,          // kind 3: no masks at all
  kCpcTwoSexes,          // item whose sex 1 fields differ
  kCpcWaiting,           // item whose armour and skin files are missing, their low-resolution files present
  kCpcSkinMasked,        // item with a skin mask
};
constexpr uint32_t kCpcFiles = 72000;
uint32_t CpcFile(uint32_t record, uint32_t field) { return kCpcFiles + record * 100 + field * 2; }
uint32_t CpcTexel(uint32_t x, uint32_t y, uint32_t) { return ContentExactBlockColour(5, x / 4, y / 4); }

class CpsComponentTest : public CpsTexKit {
 protected:
  void SetUp() override {
    CpsTexKit::SetUp();
    ContentCompositeFile file;
    file.races = 1;
    file.records.resize(7);
    auto item = [](uint32_t kind, uint32_t flags) { return ContentCompositeRecord(ContentCompositeHeader(kind, 1, flags)); };
    auto withFields = [](ContentCompositeRecord r, uint32_t id, std::initializer_list<uint32_t> fields) {
      for (uint32_t f : fields) r.Field(f, CpcFile(id, f));
      return r;
    };
    file.records[kCpcArmourMasked] = withFields(item(14, 0), kCpcArmourMasked, {0, 1, 2, 3});
    file.records[kCpcSkinWhole] = withFields(item(15, 0x800 | 0x4000), kCpcSkinWhole, {0, 3});
    file.records[kCpcBodyPart] = withFields(item(3, 0), kCpcBodyPart, {0, 1, 3});
    file.records[kCpcTwoSexes] = withFields(item(16, 0), kCpcTwoSexes, {0, 1, 5, 6, 7, 8});
    file.records[kCpcWaiting] = withFields(item(17, 0), kCpcWaiting, {0, 1, 3});
    file.records[kCpcSkinMasked] = withFields(item(18, 0), kCpcSkinMasked, {0, 3, 4});
    m_archive.Add(CONTENT_COMPOSITE_DATA_ID, 0, ContentCompositeData(file));
    ASSERT_EQ(CpsDataLoad(CONTENT_COMPOSITE_DATA_ID), 1);
    for (uint32_t id = 1; id < file.records.size(); ++id)
      for (uint32_t f = 0; f < 11; ++f) {
        if (!file.records[id].fields[f] || !CpsDataIsTextureField(f)) continue;
        if (id != kCpcWaiting) PutTexture(CpcFile(id, f), PIXEL_DXT5, 32, 32, 1, CpcTexel);
        PutTexture(CpcFile(id, f) + 1, PIXEL_DXT5, 16, 16, 1, CpcTexel);
      }
    CpsComponentInit(&comp);
  }
  void TearDown() override {
    CpsComponentReset(&comp);
    CpsDataFree();
    CpsTexKit::TearDown();
  }
  uint32_t Set(uint32_t id, uint32_t sex = 0, uint32_t lowRes = 0) {
    uint32_t waiting = 9;
    CpsComponentSet(&comp, id, sex, lowRes, &waiting);
    return waiting;
  }

  CompositeComponent comp;
};

TEST_F(CpsComponentTest, TintFlagsFollowTheMasksOfItemsAndAreSetForOtherParts) {
  struct Case {
    uint32_t id, flags;
  };
  const Case cases[] = {
      {kCpcArmourMasked, CPS_COMP_TINT_ARMOUR},
      {kCpcSkinWhole, CPS_COMP_TINT_SKIN | CPS_COMP_KEEP_BASE},
      {kCpcBodyPart, CPS_COMP_TINT_ARMOUR | CPS_COMP_TINT_SKIN},
      {kCpcSkinMasked, CPS_COMP_TINT_SKIN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Set(c.id), 0u) << c.id;
    EXPECT_EQ(comp.flags, c.flags) << c.id;
    EXPECT_EQ(Set(c.id, 0, 1), 0u) << c.id;
    EXPECT_EQ(comp.flags, c.flags | CPS_COMP_LOW_RES) << c.id;
    uint32_t keeps = 9;
    EXPECT_EQ(CpsComponentGeometry(&comp, &keeps), CpcFile(c.id, 0));
    EXPECT_EQ(keeps, (c.flags & CPS_COMP_KEEP_BASE) ? 1u : 0u);
  }
}

TEST_F(CpsComponentTest, TheSexPicksTheFieldsAndTheResolutionTheFiles) {
  Set(kCpcTwoSexes, 1);
  EXPECT_EQ(comp.fieldBase, 5u);
  EXPECT_EQ(CpsComponentGeometry(&comp, nullptr), CpcFile(kCpcTwoSexes, 5));
  EXPECT_EQ(comp.flags, CPS_COMP_TINT_ARMOUR);  // field 7, the armour mask
  for (uint32_t i : {CPS_TEX_ARMOUR, CPS_TEX_ARMOUR_MASK, CPS_TEX_SKIN}) ASSERT_NE(comp.textures[i], nullptr) << i;
  EXPECT_EQ(comp.textures[CPS_TEX_SKIN_MASK], nullptr);
  EXPECT_EQ(Read(comp.textures[CPS_TEX_ARMOUR]).width, 32u);
  Set(kCpcTwoSexes, 0, 1);
  EXPECT_EQ(comp.fieldBase, 0u);
  EXPECT_EQ(CpsComponentGeometry(&comp, nullptr), CpcFile(kCpcTwoSexes, 0));
  ASSERT_NE(comp.textures[CPS_TEX_ARMOUR], nullptr);
  EXPECT_EQ(Read(comp.textures[CPS_TEX_ARMOUR]).width, 16u);  // the low-resolution file
  EXPECT_EQ(comp.textures[CPS_TEX_ARMOUR_MASK], nullptr);
  EXPECT_EQ(comp.flags, CPS_COMP_LOW_RES);
}

TEST_F(CpsComponentTest, StandInsWaitUntilTheirFilesArrive) {
  EXPECT_EQ(Set(kCpcWaiting), 1u);
  EXPECT_EQ(comp.flags & CPS_COMP_WAITING, (1u << CPS_COMP_WAITING_SHIFT) | (1u << (CPS_COMP_WAITING_SHIFT + 2)));
  EXPECT_EQ(Read(comp.textures[CPS_TEX_ARMOUR]).width, 32u);  // doubled from the low-resolution file
  uint32_t waiting = 9;
  CpsComponentRefresh(&comp, &waiting);
  EXPECT_EQ(waiting, 1u);
  EXPECT_EQ(comp.flags & CPS_COMP_WAITING, (1u << CPS_COMP_WAITING_SHIFT) | (1u << (CPS_COMP_WAITING_SHIFT + 2)));

  PutTexture(CpcFile(kCpcWaiting, 3), PIXEL_DXT5, 64, 64, 1, CpcTexel);  // the skin picture arrives
  CpsComponentRefresh(&comp, &waiting);
  EXPECT_EQ(waiting, 1u);
  EXPECT_EQ(comp.flags & CPS_COMP_WAITING, 1u << CPS_COMP_WAITING_SHIFT);
  EXPECT_EQ(Read(comp.textures[CPS_TEX_SKIN]).width, 64u);
  PutTexture(CpcFile(kCpcWaiting, 1), PIXEL_DXT5, 64, 64, 1, CpcTexel);
  CpsComponentRefresh(&comp, &waiting);
  EXPECT_EQ(waiting, 0u);
  EXPECT_EQ(comp.flags & CPS_COMP_WAITING, 0u);
  EXPECT_EQ(Read(comp.textures[CPS_TEX_ARMOUR]).width, 64u);

  // At low resolution nothing is synthesized.
  m_archive.Remove(CpcFile(kCpcWaiting, 1), 0);
  CpsFreeTextureCaches();
  EXPECT_EQ(Set(kCpcWaiting, 0, 1), 0u);
}

TEST_F(CpsComponentTest, ColoursSurviveANewPartAndResetEmptiesAll) {
  const uint8_t hair[5] = {128, 64, 0, 64, 128};
  const float dye[5] = {0.1f, 1.0f, 2.0f, 0.5f, 1.0f};
  Set(kCpcArmourMasked);
  CpsComponentSetColourA(&comp, hair);
  CpsComponentSetColourB(&comp, hair);
  CpsComponentSetDye(&comp, dye);
  ASSERT_NE(comp.colourA, nullptr);
  ASSERT_NE(comp.colourB, nullptr);
  EXPECT_NE(comp.colourA, comp.colourB);
  EXPECT_FLOAT_EQ(static_cast<CpsColourRecord*>(comp.colourB)->values[2], 2.0f);
  Set(kCpcBodyPart);
  EXPECT_FLOAT_EQ(static_cast<CpsColourRecord*>(comp.colourA)->values[3], 0.5f);
  CpsComponentSetColourA(&comp, hair);
  // (b0 - 128) / 255, b1 x 4 / 256, b2 x 2 pi / 256, b3 x 4 / 256, b4 x 2 / 256
  const float* v = static_cast<CpsColourRecord*>(comp.colourA)->values;
  EXPECT_FLOAT_EQ(v[0], 0.0f);
  EXPECT_FLOAT_EQ(v[1], 1.0f);
  EXPECT_FLOAT_EQ(v[3], 1.0f);
  EXPECT_FLOAT_EQ(v[4], 1.0f);

  CpsComponentReset(&comp);
  EXPECT_EQ(comp.compositeId, 0u);
  EXPECT_EQ(comp.flags, 0u);
  for (HGrTexture t : comp.textures) EXPECT_EQ(t, nullptr);
  EXPECT_EQ(comp.colourA, nullptr);
  EXPECT_EQ(comp.colourB, nullptr);
  EXPECT_XQ_ASSERT(CpsComponentGeometry(&comp, nullptr), "empty component");
  EXPECT_XQ_ASSERT(Set(0), "composite id 0");
}

// An id the catalogue does not hold (item data from the server) gives an
// empty part: no textures, no tints.
TEST_F(CpsComponentTest, AnIdWithoutRecordGivesAnEmptyPart) {
  EXPECT_EQ(Set(99), 0u);
  EXPECT_EQ(comp.flags, 0u);
  EXPECT_EQ(CpsComponentGeometry(&comp, nullptr), 0u);
  for (HGrTexture t : comp.textures) EXPECT_EQ(t, nullptr);
}

}  // namespace
