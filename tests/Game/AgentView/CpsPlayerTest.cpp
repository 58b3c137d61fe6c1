// The player composite over a catalogue of chosen parts: the asset search and
// its substitutions, scale, faces, hair and colours from the appearance,
// appearance changes, items with their costume and headgear masks, the
// update's geometry list and painting, emblems, item models and the
// description.
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Model/MdlDrawApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Model/MdlInternal.h"
#include "Game/AgentView/CpsDataInternal.h"
#include "Game/AgentView/CpsPlayerInternal.h"
#include "support/agentview/CpsKit.h"
#include "support/content/ContentCompositeData.h"
#include "support/content/ContentEnv.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The one profession with base part lists in this catalogue. Searches that begin with another
// profession must end here.
constexpr uint32_t kCplProfession = 1;
// First of the texture file ids that BuildCatalogue hands out, two for each texture field.
constexpr uint32_t kCplTextures = 0x3D000;
constexpr uint32_t kCplSkeleton = CPS_KIT_PART_BASE_FILE;
// The part set's files: head, body, legs, hands, weapon, cape.
constexpr uint32_t CplPart(uint32_t i) { return CPS_KIT_PART_BASE_FILE + 1 + i; }
// Written into partClassFlags[0] before a poll; a model rebuild overwrites it, so its survival
// means that no rebuild took place.
constexpr uint32_t kCplSentinel = 0xDEADBEEF;

// Packs an appearance value from its fields. Height is signed and kept in four bits, so it runs
// from -8 to 7: -8 is stored as 0x8 and -1 as 0xF.
uint32_t CplAppearance(uint32_t profession, uint32_t race, uint32_t sex, int32_t height = 0, uint32_t face = 0,
                       uint32_t hairStyle = 0, uint32_t hairColour = 0, uint32_t skin = 0) {
  return ChCliPackField(0, face) | ChCliPackField(1, hairColour) | ChCliPackField(2, hairStyle) |
         ChCliPackField(3, profession) | ChCliPackField(4, race) | ChCliPackField(5, uint32_t(height) & 0xF) |
         ChCliPackField(6, sex) | ChCliPackField(7, skin);
}

// The composite ids the fixture's catalogue gives its parts.
struct CplIds {
  uint32_t faces[2][2][2] = {};  // [race][sex][entry]
  uint32_t hair[2][2][2] = {};
  uint32_t body[4] = {};         // kinds 3-6 of race 0
  uint32_t emblem = 0;
  uint32_t item[6] = {};         // kinds 14-19 of the profession
  uint32_t keepsHair = 0;        // kind 17 with 0x4000
  uint32_t otherProfession = 0, development = 0, undefined = 0;
  uint32_t modelled = 0;         // with a stand-alone model (field 10)
  uint32_t bare = 0;             // no geometry at all
  uint32_t sexOneOnly = 0;
  uint32_t waiting = 0;          // its armour file missing, the low-resolution one present
  uint32_t hood = 0;             // piece 3 of costume 15
  uint32_t masks[5] = {};        // headgear 10, 12, 13, 16 and 17
};

// Fixture that builds its own composite catalogue, loads it and owns the players made from it.
// Tests work on the composite objects directly, so they can read and set dirty bits, components
// and model state that handles don't show.
class CpsPlayerTest : public CpsKit {
 protected:
  void SetUp() override {
    CpsKit::SetUp();
    BuildCatalogue();
  }
  // The players go first, while the catalogue and the kit they were built on still exist.
  void TearDown() override {
    players_.clear();
    CpsDataFree();
    CpsKit::TearDown();
  }

  // Builds the catalogue and loads it in place of the current one. With `empty` set it leaves out
  // the race blocks and base parts but still adds the items, so a test can offer an item to a
  // player that found no assets.
  void BuildCatalogue(bool empty = false) {
    ContentCompositeFile f;
    // Two race blocks: race 2 has nothing at all.
    f.races = empty ? 0 : 2;
    // Record 0 is a blank, so real ids begin at 1 and a component's compositeId of 0 can mean that
    // it has no part.
    f.records.resize(1);
    // Starting over gives a second build the same texture file ids as the first.
    texture_ = kCplTextures;
    // Appends a record and returns its index, which is its composite id. geometry0 goes to field 0
    // for sex 0 and geometry1 to field 5 for sex 1; 0 leaves the field unset.
    const auto add = [&](uint32_t kind, uint32_t profession, uint32_t flags, uint32_t geometry0,
                         uint32_t geometry1, bool textures = true) {
      ContentCompositeRecord r(ContentCompositeHeader(kind, profession, flags));
      if (geometry0) r.Field(0, geometry0);
      if (geometry1) r.Field(5, geometry1);
      if (textures) {
        // Armour and skin pictures for both sexes, with their low-resolution files.
        for (uint32_t field : {1u, 3u, 6u, 8u}) {
          r.Field(field, texture_);
          // The product is shifted right before the OR, so it fills at most the lower 24 bits and
          // alpha stays 0xFF. The multiplication spreads neighbouring file ids over clearly
          // different colours.
          archive.Add(texture_, 0, ContentSolidDds(16, 0xFF000000u | texture_ * 2654435761u >> 8));
          // The low-resolution picture is always the file id after the full one, which is why the
          // counter moves on by 2.
          archive.Add(texture_ + 1, 0, ContentSolidDds(8, 0xFF000000u | texture_));
          texture_ += 2;
        }
      }
      f.records.push_back(r);
      return uint32_t(f.records.size() - 1);
    };
    // Places a record at a fixed id, for ids that come from constant tables or are written out in
    // the tests. The gap before it is filled with blank records, and a record already at that id
    // is replaced.
    const auto at = [&](uint32_t id, uint32_t kind, uint32_t profession) {
      if (f.records.size() <= id) f.records.resize(id + 1);
      f.records[id] = ContentCompositeRecord(ContentCompositeHeader(kind, profession)).Field(0, CplPart(0));
      return id;
    };
    const auto list = [&](uint32_t race, uint32_t kind, std::vector<uint16_t> idList) {
      f.lists.push_back({race, kCplProfession, kind, std::move(idList)});
    };
    if (!empty) {
      for (uint32_t race = 0; race < 2; ++race) {
        {
          list(race, CPS_KIND_SKELETON, {uint16_t(add(1, 0, 0, kCplSkeleton, kCplSkeleton, false))});
          list(race, CPS_KIND_ALT_SKELETON, {uint16_t(add(2, 0, 0, kCplSkeleton, kCplSkeleton, false))});
          for (uint32_t sex = 0; sex < 2; ++sex) {
            // Sex 1 uses kind 10 and sex 0 kind 11; hair follows the same pattern with 12 and 13.
            // The loop variable is a reference, so the new ids land in `ids.faces`.
            for (uint32_t& id : ids.faces[race][sex]) id = add(sex ? 10 : 11, 0, 0, CplPart(0), CplPart(0));
            list(race, sex ? 10 : 11, {uint16_t(ids.faces[race][sex][0]), uint16_t(ids.faces[race][sex][1])});
          }
        }
        for (uint32_t sex = 0; sex < 2; ++sex) {
          // Hair uses part file 5 and faces use part file 0, which lets the geometry tests tell
          // the two apart in the list.
          for (uint32_t& id : ids.hair[race][sex]) id = add(sex ? 12 : 13, 0, 0, CplPart(5), CplPart(5));
          list(race, sex ? 12 : 13, {uint16_t(ids.hair[race][sex][0]), uint16_t(ids.hair[race][sex][1])});
        }
        for (uint32_t k = 0; k < 4; ++k) {
          // Four kinds share three files: k = 0, 1, 2, 3 gives parts 1, 2, 3 and 1 again, so kinds
          // 3 and 6 have the same geometry file.
          const uint32_t id = add(3 + k, 0, 0, CplPart(1 + k % 3), CplPart(1 + k % 3));
          if (race == 0) ids.body[k] = id;
          list(race, 3 + k, {uint16_t(id)});
        }
      }
      ids.emblem = add(9, kCplProfession, 0, CplPart(5), CplPart(5));
      // The emblem is listed for race blocks 0 and 1. Block 2 has no list, which the emblem test
      // relies on.
      for (uint32_t race = 0; race < 2; ++race) list(race, 9, {uint16_t(ids.emblem)});
    }
    for (uint32_t k = 0; k < 6; ++k) ids.item[k] = add(14 + k, kCplProfession, 0, CplPart(4), CplPart(4));
    ids.keepsHair = add(17, kCplProfession, 0x4000, CplPart(3), CplPart(3));
    ids.otherProfession = add(14, 2, 0, CplPart(4), CplPart(4));
    ids.development = add(16, kCplProfession, 0x20000, CplPart(4), CplPart(4));
    // Kind 0 belongs to no component, so this item passes the profession check but has nowhere to
    // go.
    ids.undefined = add(0, kCplProfession, 0, CplPart(4), CplPart(4));
    ids.modelled = add(14, kCplProfession, 0, CplPart(4), CplPart(4));
    f.records[ids.modelled].Field(10, CPS_KIT_ITEM_PLAIN_FILE);
    ids.bare = add(14, kCplProfession, 0, 0, 0);
    // Geometry for sex 1 alone: a male player finds no file in it, a female one does.
    ids.sexOneOnly = add(16, kCplProfession, 0, 0, CplPart(2));
    ids.waiting = add(18, kCplProfession, 0, CplPart(4), CplPart(4));
    // Takes away the full-size armour picture that `add` stored and leaves the one at file + 1, so
    // that the item has to wait for its texture.
    archive.Remove(f.records[ids.waiting].fields[1], 0);
    // The constant tables count professions from 0, so profession 1 reads column 0.
    const uint32_t column = kCplProfession - 1;
    ids.hood = at(ConstCostumeGet(15, 3, column), 17, kCplProfession);
    const uint32_t rows[5] = {10, 12, 13, 16, 17};
    for (uint32_t i = 0; i < 5; ++i) ids.masks[i] = at(ConstHeadgearGet(rows[i], column), 16, kCplProfession);
    // The slot tests put on items with exactly these composite ids, so records must exist for
    // them.
    for (uint32_t id : {2801u, 2784u, 2795u, 2804u, 3548u, 3668u}) at(id, 15, kCplProfession);
    // The loaded catalogue is dropped before the archive file is replaced, so that the load below
    // reads the new content.
    CpsDataFree();
    archive.Add(CONTENT_COMPOSITE_DATA_ID, 0, ContentCompositeData(f));
    ASSERT_EQ(CpsDataLoad(CPS_DATA_FILE_ID), 1);
  }

  // The fixture owns the player and the caller gets a plain pointer, valid until TearDown. Making
  // more players moves the owning pointers in the vector but not the composites themselves.
  CICompositePlayer* Make(uint32_t appearance, uint32_t flags = 0, uint32_t lowRes = 0, float* scale = nullptr) {
    players_.push_back(std::make_unique<CICompositePlayer>(flags, lowRes, appearance, nullptr, scale));
    return players_.back().get();
  }
  CICompositePlayer* Player() { return Make(CplAppearance(kCplProfession, 0, 0)); }

  // Runs the poll and answers whether the model was rebuilt.
  static bool Rebuilt(CICompositePlayer* p) {
    // One poll runs for every pending composite, not just `p`, and it may clear dirty bits. Tests
    // therefore check those bits before they call this.
    p->partClassFlags[0] = kCplSentinel;
    CpsPollComposites();
    return p->partClassFlags[0] != kCplSentinel;
  }
  static std::vector<uint32_t> Geometry(CICompositePlayer* p) {
    uint32_t files[CPS_GEOMETRY_FILES_MAX];
    // Building the list also sets the player's itemGeometryIndex, which the tests read right after
    // this call.
    return std::vector<uint32_t>(files, files + CpsPlayerGeometryList(p, files));
  }

  CplIds ids;

 private:
  uint32_t texture_ = kCplTextures;
  std::vector<std::unique_ptr<CICompositePlayer>> players_;
};

// ---- Creation -----------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, TheScaleFollowsProfessionSexAndHeight) {
  // The last three checks work from a base of 1.05 for profession 1. Height -8 gives 0.97 and
  // height 7 gives 1.13, so both ends of the range lie 0.08 away, and sex 1 takes off a further
  // 0.06 to reach 1.07.
  EXPECT_NEAR(CpsPlayerScale(3, 1, 0), 0.8953f, 1e-4f);
  EXPECT_NEAR(CpsPlayerScale(1, 0, -8), 1.05f - 0.08f, 1e-5f);
  EXPECT_NEAR(CpsPlayerScale(1, 0, 7), 1.05f + 0.08f, 1e-5f);
  EXPECT_NEAR(CpsPlayerScale(1, 1, 7), 1.05f + 0.08f - 0.06f, 1e-5f);
  float scale = 0;
  CICompositePlayer* p = Make(CplAppearance(kCplProfession, 0, 0, 7), 0, 0, &scale);
  // 1.05 + 0.08 for height 7; the value returned to the caller must be the one set on the model.
  EXPECT_NEAR(scale, 1.13f, 1e-5f);
  EXPECT_FLOAT_EQ(ModelGetScale(p->model), scale);
}

TEST_F(CpsPlayerTest, ACompletePlayerHasItsBasePartsAndIsPending) {
  CICompositePlayer* p = Make(CplAppearance(kCplProfession, 1, 1));
  EXPECT_EQ(p->race, 1u);
  EXPECT_EQ(p->sex, 1u);
  EXPECT_TRUE(CpsIsPending(p));
  // Face 0 is the first of race block 0; hair style 0 the first of its block.
  uint32_t within = 0, block = 0;
  ConstHairStyleIndex(0, kCplProfession, 1, &within, &block);
  // The player is of race 1, yet face 0 comes from race block 0, because face numbers count
  // through the blocks from the first one on.
  EXPECT_EQ(p->base[0].compositeId, ids.faces[0][1][0]);
  // A style in block 2 falls back to the character's own block, here 1. The remainder by 2 is
  // there because every hair list in this catalogue holds two entries.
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
    // The slot query hands out a texture handle of its own, so each one is closed here.
    HandleCloseSafe(t);
  }
  EXPECT_TRUE(Rebuilt(p));
  EXPECT_FALSE(CpsIsPending(p));
  EXPECT_TRUE(ModelIsLoaded(p->model));
}

TEST_F(CpsPlayerTest, MissingAssetsAreSubstitutedRaceThenSex) {
  // Race block 2 has no skeleton: race 0 stands in, logged with the reason first.
  log.Clear();
  CICompositePlayer* p = Make(CplAppearance(kCplProfession, 2, 0));
  EXPECT_EQ(p->race, 0u);
  EXPECT_EQ(log.Count("Composite: Missing skeleton [race 2, sex 0, profession 1]"), 1u);
  EXPECT_EQ(log.Count("Composite: Substituting [race 0, sex 0, profession 1]"), 1u);

  // Profession 4 has nothing of its own: every race of both sexes is tried
  // before the profession moves on, to the one with parts.
  uint32_t race = 1, sex = 1, profession = 4;
  // The three arguments are read and written. Race 1 and sex 1 come back unchanged, because
  // profession 1 has a skeleton for them, and the profession alone moves from 4 to 1.
  ASSERT_TRUE(CpsFindAssets(&race, &sex, &profession, CPS_KIND_SKELETON));
  EXPECT_EQ(profession, kCplProfession);
  EXPECT_EQ(race, 1u);
  EXPECT_EQ(sex, 1u);
}

TEST_F(CpsPlayerTest, OutOfRangeFieldsAndNoAssetsAtAll) {
  // Profession 12 and race 3 count as 0 (logged) and the search ends.
  log.Clear();
  CICompositePlayer* p = Make(CplAppearance(12, 3, 0));
  EXPECT_EQ(log.Count("profession 12 or race 3 out of range"), 1u);
  EXPECT_EQ(p->profession, kCplProfession);
  EXPECT_EQ(p->race, 0u);

  // Nothing complete anywhere: the placeholder, which every operation accepts.
  BuildCatalogue(true);
  // From here no race has any base part. The player made above stays alive through the reload.
  log.Clear();
  p = Player();
  EXPECT_EQ(log.Count("Failed to find any composite assets"), 1u);
  EXPECT_NE(p->model, nullptr);
  for (const CompositeComponent& c : p->base) EXPECT_EQ(c.compositeId, 0u);
  p->SetItem(ids.item[0], 0, 0, 0);
  float scale = 0;
  // The player's own profession, race and sex are passed back, since a change in any of them would
  // be refused. The other fields all change, and the call still answers 1.
  EXPECT_EQ(CpsPlayerSetAppearance(p, CplAppearance(p->profession, p->race, p->sex, 3, 1, 1, 1, 1), &scale), 1u);
  CpsPlayerSetEmblem(p, 1, nullptr);
  CpsPlayerClearEmblem(p);
  // With no assets found, none of the calls above may leave work behind: there is no rebuild and
  // the player is not pending.
  EXPECT_FALSE(Rebuilt(p));
  EXPECT_FALSE(CpsIsPending(p));
}

// ---- Faces, hair, colours -------------------------------------------------------------------------

TEST_F(CpsPlayerTest, FaceNumbersCountThroughTheRaceBlocks) {
  CICompositePlayer* p = Make(CplAppearance(kCplProfession, 1, 0));
  uint32_t counts[3];
  // The numbers per block come from the constant tables, not from this catalogue, which has two
  // faces per list. That is why the expected entries are taken modulo 2.
  for (uint32_t b = 0; b < 3; ++b) counts[b] = ConstGetAppearanceCount(0, b, kCplProfession, 0);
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
  // With 5 faces in block 0, say, number 5 would be entry 0 of block 1 and number 6 entry 1. The
  // player is of race 1, so numbers past all three blocks use that race's list.
  for (const auto& r : rows) EXPECT_EQ(CpsFaceId(p, r.number), r.id) << r.number;
  // Block 2 has no faces: the character's block stands in (logged).
  ASSERT_GT(counts[2], 0u);
  {
    log.Clear();
    // The first number that falls into block 2, which this catalogue leaves empty. It counts as
    // entry 0 there, and entry 0 of the character's race answers for it.
    EXPECT_EQ(CpsFaceId(p, counts[0] + counts[1]), ids.faces[1][0][0]);
    EXPECT_EQ(log.Count("Composite: no faces in race block 2"), 1u);
  }
}

TEST_F(CpsPlayerTest, HairAndColoursComeFromTheirBlocks) {
  CICompositePlayer* p = Player();
  for (uint32_t number = 0; number < ConstGetHairStyleCount(kCplProfession, 0); ++number) {
    uint32_t within = 0, block = 0;
    ConstHairStyleIndex(number, kCplProfession, 0, &within, &block);
    // Block 2 is missing from this catalogue, so its styles are looked up in block 0, the player's
    // own race.
    const uint32_t b = block < 2 ? block : 0;
    EXPECT_EQ(CpsHairId(p, number), ids.hair[b][0][within % 2]) << number;
  }
  for (uint32_t number = 0; number < 4; ++number) {
    uint32_t within = 0, block = 0, count = 0;
    ConstSkinColorIndex(number, kCplProfession, &within, &block);
    const uint8_t* table = ConstGetSkinColor(block, false, kCplProfession, &count);
    // Colour entries are five bytes long and the result is a pointer into the table. The remainder
    // is taken first: entry 7 of a table of 3 is 7 % 3 * 5 = byte 5. An empty table is skipped, as
    // it would divide by zero.
    if (count) EXPECT_EQ(CpsSkinColour(p, number), table + within % count * 5) << number;
    ConstHairColorIndex(number, kCplProfession, &within, &block);
    table = ConstGetHairColor(block, false, kCplProfession, &count);
    if (count) EXPECT_EQ(CpsHairColour(p, number), table + within % count * 5) << number;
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
  // Each row starts from a new player. A changed profession, race or sex is refused with 0. Hair
  // colour marks 0x5, bits 0 and 2, so it repaints face and hair; skin marks every bit; face and
  // hair style also change geometry and so rebuild.
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    CICompositePlayer* p = Player();
    // Works off what creation left pending, so the dirty bits and pending state checked below come
    // from the appearance change.
    CpsPollComposites();
    const uint32_t face = p->base[0].compositeId;
    float scale = -1;
    EXPECT_EQ(CpsPlayerSetAppearance(p, CplAppearance(r.profession, r.race, r.sex, r.height, r.face, r.hairStyle,
                                                      r.hairColour, r.skin),
                                     &scale),
              r.answer);
    EXPECT_EQ(p->texturesDirty, r.painted);
    EXPECT_EQ(CpsIsPending(p), r.painted != 0);
    // Height acts on the model's scale at once and needs neither painting nor a rebuild.
    if (r.height) {
      EXPECT_NEAR(scale, CpsPlayerScale(kCplProfession, 0, r.height), 1e-6f);
      EXPECT_FLOAT_EQ(ModelGetScale(p->model), scale);
    }
    if (r.face) EXPECT_NE(p->base[0].compositeId, face);
    // Comes last because it polls, which would clear the bits checked above.
    EXPECT_EQ(Rebuilt(p), r.rebuilt);
  }
}

// ---- Items ----------------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, ItemsThePlayerCannotWearAreRefused) {
  CICompositePlayer* p = Player();
  // Empties the pending work of creation, so that a refused item can be seen to leave the player
  // not pending.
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
  // The four refusals are a foreign profession, the development flag, a kind without component and
  // an id past the catalogue (0xFFFF0 is 1048560). Each logs one line and leaves every item
  // component empty.
  for (const auto& r : rows) {
    log.Clear();
    p->SetItem(r.id, 0, 0, 0);
    EXPECT_EQ(log.Count(r.line.c_str()), 1u) << r.line;
    for (const CompositeComponent& c : p->items) EXPECT_EQ(c.compositeId, 0u);
    EXPECT_FALSE(CpsIsPending(p));
  }
}

TEST_F(CpsPlayerTest, AnItemTakesItsComponentAndDye) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // Kinds 14-19 go to components 6, 3, 4, 2, 5 and 1.
  const uint32_t components[6] = {6, 3, 4, 2, 5, 1};
  for (uint32_t k = 0; k < 6; ++k) EXPECT_EQ(CpsComponentOf(ids.item[k]), components[k]);
  p->SetItem(ids.item[0], 3, CPS_ITEM_CUSTOM_DYE, 7);
  EXPECT_EQ(p->items[6].compositeId, ids.item[0]);
  EXPECT_NE(p->items[6].colourA, nullptr);
  EXPECT_NE(p->items[6].colourB, nullptr);
  // Kind 14 maps to component 6, so bit 6, 0x40, is marked for both geometry and texture.
  EXPECT_EQ(p->geometryDirty, 1u << 6);
  EXPECT_EQ(p->texturesDirty, 1u << 6);
  EXPECT_TRUE(CpsIsPending(p));
  EXPECT_TRUE(Rebuilt(p));
  // The same item again paints without a rebuild.
  p->SetItem(ids.item[0], 3, CPS_ITEM_CUSTOM_DYE, 7);
  // Component 6 already holds this composite, so its geometry is unchanged and painting is enough.
  EXPECT_EQ(p->geometryDirty, 0u);
  EXPECT_FALSE(Rebuilt(p));
}

TEST_F(CpsPlayerTest, CostumeAndHeadgearHideTheHead) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  p->SetItem(ids.hood, 0, 0, 0);
  // 0x7 covers components 0 to 2: the face, component 1 and the hair. The hood hides base parts
  // and items there alike.
  EXPECT_EQ(p->baseShown & 0x7, 0u);
  EXPECT_EQ(p->itemsShown & 0x7, 0u);
  for (uint32_t mask : ids.masks) {
    // A new player for each mask, so that what one mask hides can't carry over to the next. The
    // result 0x6 means that bit 0, the face, is hidden while bits 1 and 2 stay shown.
    CICompositePlayer* q = Player();
    q->SetItem(mask, 0, 0, 0);
    EXPECT_EQ(q->baseShown & 0x7, 0x6u) << mask;
  }
}

TEST_F(CpsPlayerTest, CostumeAndHeadgearSlots) {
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
  p->SetItem(ids.item[5], 0, 0, 0);
  for (uint32_t id : {2784u, 2795u, 2804u, 3548u, 3668u}) {
    CpsSetSlot(p, CPS_SLOT_HEADGEAR, id, 0);
    EXPECT_EQ(p->baseShown & 0x1, 0u) << id;
    EXPECT_EQ(p->items[1].compositeId, 0u);
    EXPECT_EQ(p->items[2].compositeId, 0u);
    // Item 0 takes the headgear off, which must bring the face back before the next one is tried.
    CpsSetSlot(p, CPS_SLOT_HEADGEAR, 0, 0);
    EXPECT_EQ(p->baseShown & 0x1, 0x1u) << id;
  }
  // Another headgear leaves the face.
  CpsSetSlot(p, CPS_SLOT_HEADGEAR, 3000, 0);
  EXPECT_EQ(p->baseShown & 0x7, 0x7u);
}

TEST_F(CpsPlayerTest, RemovingAnItemResetsItsComponents) {
  Item(900, ids.item[3], 0, 0, 0, CPS_ITEM_COMPOSITE);  // component 2
  Item(901, ids.item[5], 0, 0, 0, CPS_ITEM_COMPOSITE);  // component 1
  Item(902, ids.undefined, 0, 0, 0, CPS_ITEM_COMPOSITE);
  CICompositePlayer* p = Player();
  CpsSetSlot(p, 3, 900, 0);
  CpsSetSlot(p, 2, 901, 0);
  EXPECT_EQ(p->items[2].compositeId, ids.item[3]);
  EXPECT_EQ(p->items[1].compositeId, ids.item[5]);
  // Clears the pending state left by putting the items on, so that the check after the removal
  // sees the removal's own mark.
  CpsPollComposites();
  CpsSetSlot(p, 3, 0, 0);
  EXPECT_EQ(p->items[2].compositeId, 0u);
  // Item 901 was put on through slot 2 and was not taken off itself; emptying slot 3 resets its
  // component as well.
  EXPECT_EQ(p->items[1].compositeId, 0u) << "component 2 takes component 1 along";
  EXPECT_TRUE(CpsIsPending(p));

  // An undefined component is logged when put on and when taken off.
  log.Clear();
  CpsSetSlot(p, 5, 902, 0);
  CpsSetSlot(p, 5, 0, 0);
  EXPECT_EQ(log.Count("CICompositePlayer::RemoveItem(): Undefined component for composite item"), 1u);
  EXPECT_EQ(p->GetItemClassFlags(5), 0u);
}

TEST_F(CpsPlayerTest, ClassFlagsAreReadAtTheItemsGeometryIndex) {
  Item(903, ids.item[0], 0, 0, 0, CPS_ITEM_COMPOSITE);
  CICompositePlayer* p = Player();
  CpsSetSlot(p, 4, 903, 0);
  CpsPollComposites();
  // The index was recorded when the poll built the geometry list; before that there is no valid
  // position to read.
  const uint8_t index = p->itemGeometryIndex[6];
  ASSERT_NE(index, CPS_NO_GEOMETRY_INDEX);
  // A known value at that one position shows that the query follows the item's geometry index and
  // not its slot or component number.
  p->partClassFlags[index] = 0x1234;
  EXPECT_EQ(p->GetItemClassFlags(4), 0x1234u);
  EXPECT_EQ(p->GetItemClassFlags(3), 0u) << "an empty slot";
}

// ---- Update ---------------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, TheGeometryListInComponentOrder) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  const uint32_t face = CplPart(0), hair = CplPart(5);
  const std::vector<uint32_t> plain = Geometry(p);
  // Face, hair and components 3 to 6 make six entries. Two of those body parts share one file, so
  // equal files are not merged.
  ASSERT_EQ(plain.size(), 6u);
  EXPECT_EQ(plain[0], face);
  EXPECT_EQ(plain[1], hair);

  // A hair-replacing item covers the hair; one that keeps the base leaves it beneath.
  p->SetItem(ids.item[3], 0, 0, 0);
  std::vector<uint32_t> list = Geometry(p);
  // The item takes the hair's place at index 1, so the list does not shift. The item with 0x4000
  // keeps the hair at 1 and follows it at 2.
  EXPECT_EQ(list[1], CplPart(4));
  EXPECT_EQ(p->itemGeometryIndex[2], 1);
  p->SetItem(ids.keepsHair, 0, 0, 0);
  list = Geometry(p);
  EXPECT_EQ(list[1], hair);
  EXPECT_EQ(list[2], CplPart(3));
  EXPECT_EQ(p->itemGeometryIndex[2], 2);
  for (uint32_t c = 0; c < 8; ++c)
    if (c != 2) EXPECT_EQ(p->itemGeometryIndex[c], CPS_NO_GEOMETRY_INDEX) << c;

  // Hidden parts are left out.
  CpsPlayerSetMasks(p, 0, 0x1, 0, 0x4);
  list = Geometry(p);
  EXPECT_EQ(list[0], hair);
  EXPECT_EQ(p->itemGeometryIndex[2], CPS_NO_GEOMETRY_INDEX);
}

TEST_F(CpsPlayerTest, TheUpdatePaintsAndRebuildsOnlyWhatIsDirty) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  // Texture bits 0-2 are painted together; painting alone does not rebuild.
  p->texturesDirty = 0x2;
  CpsMarkPending(p);
  p->partClassFlags[0] = kCplSentinel;
  // Calls the update directly instead of through the poll, so its answer can be read: 1 means that
  // nothing is left to do. The sentinel is therefore set by hand above.
  EXPECT_EQ(p->Update(), 1u);
  EXPECT_EQ(p->partClassFlags[0], kCplSentinel);
  EXPECT_EQ(p->texturesDirty, 0u);
  // Setting a geometry bit directly, with no change of parts, is enough to make the next poll
  // rebuild.
  p->geometryDirty = 0x8;
  CpsMarkPending(p);
  EXPECT_TRUE(Rebuilt(p));
}

TEST_F(CpsPlayerTest, ATextureThatArrivesLaterIsRepainted) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  const uint32_t file = CpsDataGetRecord(ids.waiting)->fields[1];
  p->SetItem(ids.waiting, 0, 0, 0);  // component 5
  EXPECT_EQ(p->pendingTextures, 1u << 5);
  CpsPollComposites();
  EXPECT_TRUE(CpsIsPending(p)) << "the file is still missing";
  archive.Add(file, 0, ContentSolidDds(16, 0xFF204060));
  // With both dirty masks cleared, the rebuild that follows can only come from the texture that
  // has arrived.
  p->geometryDirty = p->texturesDirty = 0;
  EXPECT_TRUE(Rebuilt(p));
  EXPECT_EQ(p->pendingTextures, 0u);
  EXPECT_FALSE(CpsIsPending(p));
}

// ---- Emblem ---------------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, EmblemsWithTheTeamColour) {
  CICompositePlayer* p = Player();
  CpsPollComposites();
  CpsPlayerSetEmblem(p, 2, nullptr);
  EXPECT_EQ(p->base[7].compositeId, ids.emblem);
  EXPECT_EQ(p->geometryDirty, 1u << 7);
  EXPECT_TRUE(CpsIsPending(p));
  const float* param = ModelFromHandle(p->model)->effectParams[CPS_EFFECT_PARAM_TEAM];
  const uint32_t team = ConstGetTeamColor(2);
  // Red is taken from bits 16 to 23 and blue from the lowest byte, each scaled to 0 to 1. A byte
  // of 0x80 becomes 128 / 255, about 0.502.
  EXPECT_FLOAT_EQ(param[0], float(team >> 16 & 0xFF) / 255);
  EXPECT_FLOAT_EQ(param[2], float(team & 0xFF) / 255);
  EXPECT_EQ(param[3], 0.0f);
  // The poll clears bit 7 set by the new emblem, so that the same bit below is the mark of
  // clearing it.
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
  // Keeps the player's real model aside while a simple one without the emblem texture takes its
  // place. Race goes back to 0 so that the emblem itself is found and the model becomes the cause
  // of the failure.
  HModel plain = q->model;
  q->model = ModelCreateSimple(u"", nullptr);
  q->race = 0;
  CpsPlayerSetEmblem(q, 1, nullptr);
  EXPECT_EQ(log.Count("Composite: emblem texture not found in model for profession 1"), 1u);
  HandleClose(q->model);
  // The simple model is closed by the test, and the player gets its own model back before it is
  // destroyed in TearDown.
  q->model = plain;
}

// ---- Item models and geometry ---------------------------------------------------------------------

TEST_F(CpsPlayerTest, ItemModels) {
  Item(910, ids.item[0], 0, 7, 3, CPS_ITEM_COMPOSITE | CPS_ITEM_CUSTOM_DYE);
  Item(911, ids.modelled, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(912, ids.body[0], 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(913, ids.bare, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(914, ids.sexOneOnly, 0, 0, 0, CPS_ITEM_COMPOSITE);
  Item(915, CPS_KIT_ITEM_PLAIN_FILE, 2);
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
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.item);
    log.Clear();
    // No player is passed. Item 914 has geometry for sex 1 alone and still gives a real model, so
    // field 5 is enough when no sex is known.
    HModel m = CICompositePlayer::CreateItemModel(nullptr, r.item, nullptr);
    ASSERT_NE(m, nullptr);
    // A refused item still returns a handle, to a model that is not loaded. It has to be closed
    // like a real one.
    EXPECT_EQ(ModelIsLoaded(m), r.line == nullptr);
    if (r.line) EXPECT_EQ(log.Count(r.line), 1u);
    HandleClose(m);
  }
}

TEST_F(CpsPlayerTest, CompositeGeometry) {
  CICompositePlayer* male = Player();
  CICompositePlayer* female = Make(CplAppearance(kCplProfession, 0, 1));
  // The model in field 10 wins over the part geometry in fields 0 and 5, and no player is needed
  // to find it.
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.modelled, nullptr), CPS_KIT_ITEM_PLAIN_FILE);
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.sexOneOnly, female), CplPart(2));
  log.Clear();
  // The item has nothing in field 0, the geometry for sex 0. The answer is 0 with a log line; the
  // other sex's file is not used in its place.
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.sexOneOnly, male), 0u);
  EXPECT_EQ(log.Count("does not have a geometry file."), 1u);
  EXPECT_EQ(CICompositePlayer::GetCompositeGeometry(ids.body[0], male), 0u);
  EXPECT_EQ(log.Count("is not an item."), 1u);
}

// ---- Description ----------------------------------------------------------------------------------

TEST_F(CpsPlayerTest, TheDescriptionListsCompositeItemsOfFiveSlots) {
  Item(920, ids.item[2], 0, 0, 0, CPS_ITEM_COMPOSITE);          // head slot
  Item(921, ids.item[1], 0, 9, 0, CPS_ITEM_COMPOSITE);          // chest
  Item(922, CPS_KIT_ITEM_PLAIN_FILE, 2);                        // not composite
  CICompositePlayer* p = Player();
  // Item 920 has colour byte 0, and with a custom dye the description reports colour 43 for it.
  // Item 921 has colour byte 9 but no custom dye, so its colour is reported as 0.
  CpsSetSlot(p, 4, 920, 5);   // a custom dye without colour byte
  CpsSetSlot(p, 2, 921, 0);
  CpsSetSlot(p, 3, 922, 0);
  CpsCompositeInfo info{};
  CpsPlayerDescribe(p, &info);
  EXPECT_EQ(info.appearance, p->appearance);
  // Three slots are filled but the plain item is left out. The entries are packed without a gap,
  // with slot 4 ahead of slot 2.
  ASSERT_EQ(info.count, 2u);
  EXPECT_EQ(info.ids[0], ids.item[2]);
  EXPECT_EQ(info.dyes[0], 5u);
  EXPECT_EQ(info.colours[0], 43u);
  EXPECT_EQ(info.ids[1], ids.item[1]);
  EXPECT_EQ(info.colours[1], 0u) << "no custom dye";
}

}  // namespace
