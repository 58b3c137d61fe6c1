#include "support/agentview/CpsPlayerKit.h"

#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "AgentView/CpsDataInternal.h"
#include "AgentView/CpsTexInternal.h"
#include "support/agentview/CpsTexKit.h"
#include "support/content/ContentCompositeData.h"
#include "support/content/ContentEnv.h"
#include "support/content/ContentModelComposite.h"
#include "support/content/ContentPartTexture.h"

#include <gtest/gtest.h>

namespace {
// Texture file ids are handed out upward from here in pairs: the full picture, then its
// low-resolution file at the next id.
constexpr uint32_t kCpsPlayerKitTextures = 0x3D000;
constexpr uint32_t kCpsPlayerKitSentinel = 0xDEADBEEF;
}  // namespace

uint32_t CpsPlayerKitAppearance(uint32_t profession, uint32_t race, uint32_t sex, int32_t height, uint32_t face,
                                uint32_t hairStyle, uint32_t hairColour, uint32_t skin) {
  // Only the low four bits of the height are kept, so -1 is packed as 0xF.
  return ChCliPackField(0, face) | ChCliPackField(1, hairColour) | ChCliPackField(2, hairStyle) |
         ChCliPackField(3, profession) | ChCliPackField(4, race) | ChCliPackField(5, uint32_t(height) & 0xF) |
         ChCliPackField(6, sex) | ChCliPackField(7, skin);
}

void CpsPlayerKit::SetUp() {
  CpsKit::SetUp();
  BuildCatalogue();
}

void CpsPlayerKit::TearDown() {
  // Players go before the catalogue they were made against, and both before the base kit takes
  // down what lies beneath them.
  players_.clear();
  CpsDataFree();
  CpsKit::TearDown();
}

CpsPlayerKitIds CpsPlayerKitPutCatalogue(MemArchive* archive, bool empty) {
  CpsPlayerKitIds ids;
  uint32_t texture = kCpsPlayerKitTextures;
  ContentCompositeFile f;
  // Two race blocks: race 2 has nothing at all.
  f.races = empty ? 0 : 2;
  // Record 0 stays blank, so the first id that add returns is 1 and a zero in the returned ids
  // means the part was not made.
  f.records.resize(1);
  // Appends a record and returns its index as the id. Field 0 is sex 0's geometry and field 5 sex
  // 1's; a zero leaves the field unset. With textures on, a record uses up eight texture ids: the
  // first one takes 0x3D000 to 0x3D007.
  const auto add = [&](uint32_t kind, uint32_t profession, uint32_t flags, uint32_t geometry0,
                       uint32_t geometry1, bool textures = true) {
    ContentCompositeRecord r(ContentCompositeHeader(kind, profession, flags));
    if (geometry0) r.Field(0, geometry0);
    if (geometry1) r.Field(5, geometry1);
    if (textures) {
      // Armour and skin pictures for both sexes, with their low-resolution files.
      for (uint32_t field : {1u, 3u, 6u, 8u}) {
        r.Field(field, texture);
        // The product is shifted before the or, so its top 24 bits become the colour under an
        // opaque alpha. The low-resolution file takes the id itself as colour, 0xFF03D000 for the
        // first, so a test can tell which of the two was used.
        archive->Add(texture, 0, ContentSolidDds(16, 0xFF000000u | texture * 2654435761u >> 8));
        archive->Add(texture + 1, 0, ContentSolidDds(8, 0xFF000000u | texture));
        texture += 2;
      }
    }
    f.records.push_back(r);
    return uint32_t(f.records.size() - 1);
  };
  // Places a part at an id fixed by the game's tables, filling any gap with blank records. It
  // overwrites what is there, so it runs after every add, whose ids by then reach 46 in the full
  // catalogue. These parts have sex 0 geometry and no textures.
  const auto at = [&](uint32_t id, uint32_t kind, uint32_t profession) {
    if (f.records.size() <= id) f.records.resize(id + 1);
    f.records[id] = ContentCompositeRecord(ContentCompositeHeader(kind, profession)).Field(0, CpsPlayerKitPart(0));
    return id;
  };
  const auto list = [&](uint32_t race, uint32_t kind, std::vector<uint16_t> idList) {
    f.lists.push_back({race, CPS_PLAYER_KIT_PROFESSION, kind, std::move(idList)});
  };
  if (!empty) {
    for (uint32_t race = 0; race < 2; ++race) {
      {
        list(race, CPS_KIND_SKELETON, {uint16_t(add(1, 0, 0, CPS_PLAYER_KIT_SKELETON, CPS_PLAYER_KIT_SKELETON, false))});
        list(race, CPS_KIND_ALT_SKELETON, {uint16_t(add(2, 0, 0, CPS_PLAYER_KIT_SKELETON, CPS_PLAYER_KIT_SKELETON, false))});
        for (uint32_t sex = 0; sex < 2; ++sex) {
          // The kinds run against the sex: sex 0 takes faces of kind 11 and hair of kind 13, sex 1
          // kinds 10 and 12.
          for (uint32_t& id : ids.faces[race][sex]) id = add(sex ? 10 : 11, 0, 0, CpsPlayerKitPart(0), CpsPlayerKitPart(0));
          list(race, sex ? 10 : 11, {uint16_t(ids.faces[race][sex][0]), uint16_t(ids.faces[race][sex][1])});
        }
      }
      for (uint32_t sex = 0; sex < 2; ++sex) {
        for (uint32_t& id : ids.hair[race][sex]) id = add(sex ? 12 : 13, 0, 0, CpsPlayerKitPart(5), CpsPlayerKitPart(5));
        list(race, sex ? 12 : 13, {uint16_t(ids.hair[race][sex][0]), uint16_t(ids.hair[race][sex][1])});
      }
      // Kinds 3 to 6 take part files 1, 2, 3 and 1 again, so the first and last share the body's
      // geometry. Race 1 gets records of its own, whose ids are not returned.
      for (uint32_t k = 0; k < 4; ++k) {
        const uint32_t id = add(3 + k, 0, 0, CpsPlayerKitPart(1 + k % 3), CpsPlayerKitPart(1 + k % 3));
        if (race == 0) ids.body[k] = id;
        list(race, 3 + k, {uint16_t(id)});
      }
    }
    // One emblem record serves both races, listed once for each.
    ids.emblem = add(9, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(5), CpsPlayerKitPart(5));
    for (uint32_t race = 0; race < 2; ++race) list(race, 9, {uint16_t(ids.emblem)});
  }
  // Items go into no race list and are reached by id alone, so they exist in the empty catalogue
  // too, with lower ids.
  for (uint32_t k = 0; k < 6; ++k) ids.item[k] = add(14 + k, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  ids.keepsHair = add(17, CPS_PLAYER_KIT_PROFESSION, 0x4000, CpsPlayerKitPart(3), CpsPlayerKitPart(3));
  ids.otherProfession = add(14, 2, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  ids.development = add(16, CPS_PLAYER_KIT_PROFESSION, 0x20000, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  ids.undefined = add(0, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  ids.modelled = add(14, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  f.records[ids.modelled].Field(10, CPS_KIT_ITEM_PLAIN_FILE);
  // Its texture files are still added; only the geometry fields of both sexes are unset.
  ids.bare = add(14, CPS_PLAYER_KIT_PROFESSION, 0, 0, 0);
  ids.sexOneOnly = add(16, CPS_PLAYER_KIT_PROFESSION, 0, 0, CpsPlayerKitPart(2));
  ids.waiting = add(18, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  // The file has to be added before it can be taken away. Its low-resolution neighbour at the next
  // id stays.
  archive->Remove(f.records[ids.waiting].fields[1], 0);
  ids.dyed = add(14, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  // Only sex 0's mask field is set. The mask takes the next free pair of ids, so the counter moves
  // on by two afterwards.
  f.records[ids.dyed].Field(1 + CPS_TEX_ARMOUR_MASK, texture);
  archive->Add(texture, 0, ContentSolidDds(16, 0xFFFFFFFF));
  archive->Add(texture + 1, 0, ContentSolidDds(8, 0xFFFFFFFF));
  texture += 2;
  for (uint32_t i = 0; i < 2; ++i)
    ids.pastTable[i] = add(i ? 1023 : CPS_KIND_COUNT, CPS_PLAYER_KIT_PROFESSION, 0, CpsPlayerKitPart(4), CpsPlayerKitPart(4));
  // The constant tables count professions from 0, so profession 1 reads column 0.
  const uint32_t column = CPS_PLAYER_KIT_PROFESSION - 1;
  ids.hood = at(ConstCostumeGet(15, 3, column), 17, CPS_PLAYER_KIT_PROFESSION);
  const uint32_t rows[5] = {10, 12, 13, 16, 17};
  for (uint32_t i = 0; i < 5; ++i) ids.masks[i] = at(ConstHeadgearGet(rows[i], column), 16, CPS_PLAYER_KIT_PROFESSION);
  // These ids are not returned: a test that wants one names the number itself.
  for (uint32_t id : {2801u, 2784u, 2795u, 2804u, 3548u, 3668u}) at(id, 15, CPS_PLAYER_KIT_PROFESSION);
  // A catalogue from an earlier call, such as the one in SetUp, is dropped first so that the new
  // file is the one loaded.
  CpsDataFree();
  archive->Add(CONTENT_COMPOSITE_DATA_ID, 0, ContentCompositeData(f));
  EXPECT_EQ(CpsDataLoad(CPS_DATA_FILE_ID), 1);
  return ids;
}

void CpsPlayerKit::BuildCatalogue(bool empty) { ids = CpsPlayerKitPutCatalogue(&archive, empty); }

CICompositePlayer* CpsPlayerKit::Make(uint32_t appearance, uint32_t flags, uint32_t lowRes, float* scale) {
  // The vector owns the player by pointer, so the returned address stays good when later calls
  // grow the vector, until TearDown.
  players_.push_back(std::make_unique<CICompositePlayer>(flags, lowRes, appearance, nullptr, scale));
  return players_.back().get();
}

CICompositePlayer* CpsPlayerKit::Player() { return Make(CpsPlayerKitAppearance(CPS_PLAYER_KIT_PROFESSION, 0, 0)); }

namespace {

// A part of one quad facing -y from (x0, z0) to (x1, z1) on the root bone,
// showing the whole of the model's texture of a blit id.
ContentModel CpsPlayerKitPanel(float x0, float z0, float x1, float z1, uint32_t blitId) {
  ContentModel m = ContentModelCompositePart(u"panel.dds", {0});
  ContentModelGeoset& g = m.geosets[0];
  g.positions = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  g.normals.assign(4, {0, -1, 0});
  m.extendedStages = 1;
  // The blit id is stored one higher than it is, so id 0 becomes 1.
  m.stageMaterials[0].stages[0].blit = uint8_t(blitId + 1);
  return m;
}

}  // namespace

void CpsPlayerKit::PutPanels() {
  PutModel(CpsPlayerKitPanel(-20, -31, 20, -11, MODEL_TEX_BLITID_SKIN), CpsPlayerKitPart(0));
  PutModel(CpsPlayerKitPanel(-20, -9, 20, 31, CPS_BLIT_ARMOUR), CpsPlayerKitPart(1));
  // These parts keep a real quad of one unit, far off at x 1000, so they still load as models.
  for (uint32_t i = 2; i < 6; ++i) PutModel(CpsPlayerKitPanel(1000, 0, 1001, 1, CPS_BLIT_ARMOUR), CpsPlayerKitPart(i));
}

// Works on sex 0's fields and replaces only the full-size files; the low-resolution ones stay
// solid. An unknown id fails the test and returns early.
void CpsPlayerKit::PutPictures(uint32_t id) {
  const CompositeRecord* r = CpsDataGetRecord(id);
  ASSERT_NE(r, nullptr);
  const uint32_t c = CpsComponentOf(id);
  const struct {
    uint32_t field, blitId;
    bool mask;
  } files[] = {{1 + CPS_TEX_ARMOUR, CPS_BLIT_ARMOUR, false},
               {1 + CPS_TEX_ARMOUR_MASK, CPS_BLIT_ARMOUR, true},
               {1 + CPS_TEX_SKIN, MODEL_TEX_BLITID_SKIN, false}};
  for (const auto& f : files) {
    uint32_t w, h;
    // The size is set only when the layout has a box, so a field without a file or a component
    // without a box is passed over before w and h are read.
    if (!r->fields[f.field] || !CpsKitPartSize(0, f.blitId, c, &w, &h)) continue;
    const PixelFormat format = f.mask || f.blitId != MODEL_TEX_BLITID_SKIN ? PIXEL_DXT5 : PIXEL_DXT1;
    const uint32_t blitId = f.blitId;
    const bool mask = f.mask;
    // The texel function captures by value, so it does not lean on the loop's locals.
    archive.Add(r->fields[f.field], 0, ContentPartTexture(format, w, h, 1, [=](uint32_t x, uint32_t y, uint32_t) {
                  return mask ? CpsKitRoundMask(w, h, x, y) : CpsKitPartTexel(c, blitId, x, y);
                }));
  }
}

void CpsPlayerKit::Present() { GrDevicePresent(device); }

bool CpsPlayerKit::Rebuilt(CICompositePlayer* p) {
  // A rebuild writes this field anew, so a sentinel that survives the poll means there was none.
  // After a false answer the sentinel is still in the player.
  p->partClassFlags[0] = kCpsPlayerKitSentinel;
  CpsPollComposites();
  return p->partClassFlags[0] != kCpsPlayerKitSentinel;
}

std::vector<uint32_t> CpsPlayerKit::Geometry(CICompositePlayer* p) {
  uint32_t files[CPS_GEOMETRY_FILES_MAX];
  // The call fills the array and returns how many entries it wrote; only those are copied.
  return std::vector<uint32_t>(files, files + CpsPlayerGeometryList(p, files));
}
