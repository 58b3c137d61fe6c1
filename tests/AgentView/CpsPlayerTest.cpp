// The player composite over a catalogue of chosen parts: the asset search and
// its substitutions, scale, faces, hair and colours from the appearance, and
// appearance changes.
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsPlayerKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using CpsPlayerTest = CpsPlayerKit;

// ---- Creation -----------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, TheScaleFollowsProfessionSexAndHeight) {
  EXPECT_NEAR(CpsPlayerScale(3, 1, 0), 0.8953f, 1e-4f);
  EXPECT_NEAR(CpsPlayerScale(1, 0, -8), 1.05f - 0.08f, 1e-5f);
  EXPECT_NEAR(CpsPlayerScale(1, 0, 7), 1.05f + 0.08f, 1e-5f);
  EXPECT_NEAR(CpsPlayerScale(1, 1, 7), 1.05f + 0.08f - 0.06f, 1e-5f);
  float scale = 0;
  CICompositePlayer* p = Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 0, 0, 7), 0, 0, &scale);
  EXPECT_NEAR(scale, 1.13f, 1e-5f);
  EXPECT_FLOAT_EQ(ModelGetScale(p->model), scale);
}

TEST_F(CpsPlayerTest, ACompletePlayerHasItsBasePartsAndIsPending) {
  CICompositePlayer* p = Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 1, 1));
  EXPECT_EQ(p->race, 1u);
  EXPECT_EQ(p->sex, 1u);
  EXPECT_TRUE(CpsIsPending(p));
  // Face 0 is the first of race block 0; hair style 0 the first of its block.
  uint32_t within = 0, block = 0;
  ConstHairStyleIndex(0, CPS_PLAYER_KIT_PROFESSION, 1, &within, &block);
  EXPECT_EQ(p->base[0].compositeId, ids.faces[0][1][0]);
  EXPECT_EQ(p->base[2].compositeId, ids.hair[block < 2 ? block : 1][1][within % 2]);
  EXPECT_NE(p->base[0].colourA, nullptr);
  EXPECT_NE(p->base[0].colourB, nullptr);
  for (uint32_t c : {3u, 4u, 5u, 6u}) EXPECT_NE(p->base[c].colourB, nullptr) << c;
  // Components 3-6 take the first parts of kinds 3, 5, 6 and 4.
  EXPECT_EQ(CpsDataGetRecord(p->base[3].compositeId)->header >> 22, 3u);
  EXPECT_EQ(CpsDataGetRecord(p->base[4].compositeId)->header >> 22, 5u);
  EXPECT_EQ(CpsDataGetRecord(p->base[6].compositeId)->header >> 22, 4u);
  for (uint32_t blit : {0u, 1u, 2u}) {
    HGrTexture t = nullptr;
    ModelGetSlot(p->model, blit, &t, nullptr);
    EXPECT_NE(t, nullptr) << blit;
    HandleCloseSafe(t);
  }
  EXPECT_TRUE(Rebuilt(p));
  EXPECT_FALSE(CpsIsPending(p));
  EXPECT_TRUE(ModelIsLoaded(p->model));
}

TEST_F(CpsPlayerTest, MissingAssetsAreSubstitutedRaceThenSex) {
  // Race block 2 has no skeleton: race 0 stands in, logged with the reason first.
  log.Clear();
  CICompositePlayer* p = Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 2, 0));
  EXPECT_EQ(p->race, 0u);
  EXPECT_EQ(log.Count("Composite: Missing skeleton [race 2, sex 0, profession 1]"), 1u);
  EXPECT_EQ(log.Count("Composite: Substituting [race 0, sex 0, profession 1]"), 1u);

  // Profession 4 has nothing of its own: every race of both sexes is tried
  // before the profession moves on, to the one with parts.
  uint32_t race = 1, sex = 1, profession = 4;
  ASSERT_TRUE(CpsFindAssets(&race, &sex, &profession, CPS_KIND_SKELETON));
  EXPECT_EQ(profession, CPS_PLAYER_KIT_PROFESSION);
  EXPECT_EQ(race, 1u);
  EXPECT_EQ(sex, 1u);
}

TEST_F(CpsPlayerTest, OutOfRangeFieldsAndNoAssetsAtAll) {
  // Profession 12 and race 3 count as 0 (logged) and the search ends.
  log.Clear();
  CICompositePlayer* p = Make(CpsPlayerKitAppearance(12, 3, 0));
  EXPECT_EQ(log.Count("profession 12 or race 3 out of range"), 1u);
  EXPECT_EQ(p->profession, CPS_PLAYER_KIT_PROFESSION);
  EXPECT_EQ(p->race, 0u);

  // Nothing complete anywhere: the placeholder, which every operation accepts.
  BuildCatalogue(true);
  log.Clear();
  p = Player();
  EXPECT_EQ(log.Count("Failed to find any composite assets"), 1u);
  EXPECT_NE(p->model, nullptr);
  for (const CompositeComponent& c : p->base) EXPECT_EQ(c.compositeId, 0u);
  p->SetItem(ids.item[0], 0, 0, 0);
  float scale = 0;
  EXPECT_EQ(CpsPlayerSetAppearance(p, CpsPlayerKitAppearance(p->profession, p->race, p->sex, 3, 1, 1, 1, 1), &scale), 1u);
  CpsPlayerSetEmblem(p, 1, nullptr);
  CpsPlayerClearEmblem(p);
  EXPECT_FALSE(Rebuilt(p));
  EXPECT_FALSE(CpsIsPending(p));
}

// ---- Faces, hair, colours -------------------------------------------------------------------------

TEST_F(CpsPlayerTest, FaceNumbersCountThroughTheRaceBlocks) {
  CICompositePlayer* p = Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 1, 0));
  uint32_t counts[3];
  for (uint32_t b = 0; b < 3; ++b) counts[b] = ConstGetAppearanceCount(0, b, CPS_PLAYER_KIT_PROFESSION, 0);
  ASSERT_GT(counts[0], 0u);
  ASSERT_GT(counts[1], 0u);
  const uint32_t all = counts[0] + counts[1] + counts[2];
  const struct {
    uint32_t number, id;
  } rows[] = {
      {0, ids.faces[0][0][0]},
      {1 % counts[0], ids.faces[0][0][1 % counts[0] % 2]},
      {counts[0], ids.faces[1][0][0]},
      {counts[0] + 1, ids.faces[1][0][(1 % counts[1]) % 2]},
      {all, ids.faces[1][0][all % 2]},          // past all three: the character's block, the number as it is
      {all + 1, ids.faces[1][0][(all + 1) % 2]},
  };
  for (const auto& r : rows) EXPECT_EQ(CpsFaceId(p, r.number), r.id) << r.number;
  // Block 2 has no faces: the character's block stands in (logged).
  ASSERT_GT(counts[2], 0u);
  {
    log.Clear();
    EXPECT_EQ(CpsFaceId(p, counts[0] + counts[1]), ids.faces[1][0][0]);
    EXPECT_EQ(log.Count("Composite: no faces in race block 2"), 1u);
  }
}

TEST_F(CpsPlayerTest, HairAndColoursComeFromTheirBlocks) {
  CICompositePlayer* p = Player();
  for (uint32_t number = 0; number < ConstGetHairStyleCount(CPS_PLAYER_KIT_PROFESSION, 0); ++number) {
    uint32_t within = 0, block = 0;
    ConstHairStyleIndex(number, CPS_PLAYER_KIT_PROFESSION, 0, &within, &block);
    const uint32_t b = block < 2 ? block : 0;
    EXPECT_EQ(CpsHairId(p, number), ids.hair[b][0][within % 2]) << number;
  }
  for (uint32_t number = 0; number < 4; ++number) {
    uint32_t within = 0, block = 0, count = 0;
    ConstSkinColorIndex(number, CPS_PLAYER_KIT_PROFESSION, &within, &block);
    const uint8_t* table = ConstGetSkinColor(block, false, CPS_PLAYER_KIT_PROFESSION, &count);
    if (count) EXPECT_EQ(CpsSkinColour(p, number), table + within % count * 5) << number;
    ConstHairColorIndex(number, CPS_PLAYER_KIT_PROFESSION, &within, &block);
    table = ConstGetHairColor(block, false, CPS_PLAYER_KIT_PROFESSION, &count);
    if (count) EXPECT_EQ(CpsHairColour(p, number), table + within % count * 5) << number;
  }
}

TEST_F(CpsPlayerTest, AStandInOfProfessionZeroTakesEveryNumberAsItIs) {
  // When a character's own profession has no skeleton the search may settle
  // on profession 0, which the appearance tables do not hold: the numbers are
  // taken as they are, in block 0, instead of failing an assertion.
  CICompositePlayer* p = Player();
  p->profession = 0;
  for (uint32_t number : {0u, 1u, 7u, 200u}) {
    // The kit's catalogue holds no parts of profession 0: none is chosen.
    EXPECT_EQ(CpsHairId(p, number), 0u) << number;
    EXPECT_EQ(CpsFaceId(p, number), 0u) << number;
    uint32_t count = 0;
    const uint8_t* skins = ConstGetSkinColor(0, false, 0, &count);
    if (count) EXPECT_EQ(CpsSkinColour(p, number), skins + number % count * 5) << number;
  }
}

// ---- Appearance changes ---------------------------------------------------------------------------

TEST_F(CpsPlayerTest, AppearanceChanges) {
  const struct {
    const char* name;
    uint32_t face, hairStyle, hairColour, skin, race, sex, profession;
    int32_t height;
    uint32_t answer;
    bool rebuilt;
    uint16_t painted;  // texture bits marked
  } rows[] = {
      {"nothing", 0, 0, 0, 0, 0, 0, 1, 0, 1, false, 0},
      {"profession", 0, 0, 0, 0, 0, 0, 2, 0, 0, false, 0},
      {"race", 0, 0, 0, 0, 1, 0, 1, 0, 0, false, 0},
      {"sex", 0, 0, 0, 0, 0, 1, 1, 0, 0, false, 0},
      {"hair colour", 0, 0, 1, 0, 0, 0, 1, 0, 1, false, 0x5},
      {"face", 1, 0, 0, 0, 0, 0, 1, 0, 1, true, 0x1},
      {"hair style", 0, 1, 0, 0, 0, 0, 1, 0, 1, true, 0x4},
      {"skin", 0, 0, 0, 1, 0, 0, 1, 0, 1, false, 0xFFFF},
      {"height", 0, 0, 0, 0, 0, 0, 1, 5, 1, false, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CICompositePlayer* p = Player();
    CpsPollComposites();
    const uint32_t face = p->base[0].compositeId;
    float scale = -1;
    EXPECT_EQ(CpsPlayerSetAppearance(p, CpsPlayerKitAppearance(r.profession, r.race, r.sex, r.height, r.face, r.hairStyle,
                                                      r.hairColour, r.skin),
                                     &scale),
              r.answer);
    EXPECT_EQ(p->texturesDirty, r.painted);
    EXPECT_EQ(CpsIsPending(p), r.painted != 0);
    if (r.height) {
      EXPECT_NEAR(scale, CpsPlayerScale(CPS_PLAYER_KIT_PROFESSION, 0, r.height), 1e-6f);
      EXPECT_FLOAT_EQ(ModelGetScale(p->model), scale);
    }
    if (r.face) EXPECT_NE(p->base[0].compositeId, face);
    EXPECT_EQ(Rebuilt(p), r.rebuilt);
  }
}

}  // namespace
