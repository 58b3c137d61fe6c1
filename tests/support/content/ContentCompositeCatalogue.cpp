#include "support/content/ContentCompositeCatalogue.h"

#include "Base/rtl/ArrayApi.h"
#include "Base/rtl/MemApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Image/ImgApi.h"
#include "Engine/Model/MdlApi.h"

#include "support/content/ContentEnv.h"
#include "support/content/ContentFigure.h"
#include "support/content/ContentItemPictures.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentModelComposite.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <map>

namespace {

// The part of the set (0 head .. 5 cape) that draws each kind of part.
uint32_t ContentCataloguePartOfKind(uint32_t kind) {
  switch (kind) {
    case 3: return 1;                     // body
    case 4: return 2;                     // legs
    case 5: case 17: return 3;            // hands
    case 6: case 10: case 11: case 12: case 13: case 15: return 0;  // head, faces, hair
    case 14: case 18: return 4;           // weapon
    default: return 5;                    // cape: emblems and the other items
  }
}

// A record of `kind` drawing part `part` for both sexes with two textures each.
ContentCompositeRecord ContentCatalogueRecord(uint32_t kind, uint32_t profession, uint32_t flags, uint32_t texture) {
  const uint32_t file = CONTENT_CATALOGUE_FILES + 1 + ContentCataloguePartOfKind(kind);
  ContentCompositeRecord r(ContentCompositeHeader(kind, profession, flags));
  r.Field(0, file).Field(1, texture).Field(2, texture + 2);
  r.Field(5, file).Field(6, texture + 4).Field(7, texture + 6);
  if (kind >= 14) r.Field(10, CONTENT_CATALOGUE_ITEM_MODEL);
  return r;
}

// The starting armour's kinds by piece (head, torso, legs, hands, feet) and
// their header flags: the boots keep the part of their component (the head)
// beneath them.
constexpr uint32_t kContentArmourKinds[CONTENT_ITEM_ARMOUR_PIECES] = {17, 15, 14, 16, 18};
constexpr uint32_t kContentArmourFlags[CONTENT_ITEM_ARMOUR_PIECES] = {0, 0, 0, 0, 0x4000};
// The composite's armour texture, and the stripes of a set's swatches in it.
constexpr uint32_t kContentArmourRegion = 1, kContentArmourBlit = 1 + 1;  // a stage's blit field: slot + 1
constexpr uint32_t kContentArmourStripe = 64, kContentArmourStripeHeight = 128;

// Where a piece's component takes its picture in the armour texture: the
// first of its rectangles, whose corner is the corner of the box the
// picture covers.
ConstRect ContentArmourRect(uint32_t profession, uint32_t sex, uint32_t piece) {
  uint32_t count = 0;
  const ConstRect* rects = ConstCompositeRects(profession, sex, kContentArmourRegion,
                                               ConstCompositeSlotOfKind(kContentArmourKinds[piece]), &count);
  return count ? rects[0] : ConstRect{};
}

// Swatch `swatch`'s stripe of a picture painted at (left, top) of the
// armour texture, as texture coordinates: the stripe's middle.
ContentVec2 ContentArmourSwatchUv(uint32_t left, uint32_t top, uint32_t swatch) {
  uint32_t width = 0, height = 0;
  ConstCompositeTextureSize(kContentArmourRegion, &width, &height);
  return {(float(left) + (float(swatch) + 0.5f) * kContentArmourStripe) / float(width),
          (float(top) + kContentArmourStripeHeight / 2.0f) / float(height)};
}

// The places (corners) a piece's rectangle takes over the professions and
// sexes, in the order met; a piece has a model for each.
std::vector<std::pair<uint32_t, uint32_t>> ContentArmourPlaces(uint32_t piece) {
  std::vector<std::pair<uint32_t, uint32_t>> places;
  for (uint32_t profession = 1; profession <= 10; ++profession)
    for (uint32_t sex = 0; sex < 2; ++sex) {
      const ConstRect r = ContentArmourRect(profession, sex, piece);
      if (std::find(places.begin(), places.end(), std::pair{r.left, r.top}) == places.end())
        places.push_back({r.left, r.top});
    }
  return places;
}

// A DXT1 picture (one level, 1-bit alpha) whose block columns take the
// colour of their stripe: four stripes across each half of the width, as
// `colours` lists them. A block of each colour is encoded once.
ContentBytes ContentCatalogueStripesDxt1(ImgSize size, const uint32_t colours[4]) {
  uint32_t words[4][4], wordCount = 0;
  for (uint32_t i = 0; i < 4; ++i) {
    uint32_t texels[16];
    std::fill_n(texels, 16, colours[i]);
    ImgDxtEncodeBlock(words[i], &wordCount, texels, IMG_DXT_ALPHA_1BIT, IMG_DXT_AS_IS);
  }
  ImgLevelTable mem = ImgMemAlloc(PIXEL_DXT1, size, 1, nullptr);
  auto* block = static_cast<uint32_t*>(mem[0]);
  const uint32_t half = std::max(1u, size.width / 2), stripe = std::max(1u, size.width / 8);
  for (uint32_t by = 0; by < size.height / 4; ++by)
    for (uint32_t bx = 0; bx < size.width / 4; ++bx, block += wordCount)
      std::copy_n(words[std::min(3u, bx * 4 % half / stripe)], wordCount, block);
  Array<uint8_t> bytes;
  ImgDds(mem, nullptr, PIXEL_DXT1, size, 1, &bytes);
  MemFree(mem);
  return ContentBytes(bytes.Data(), bytes.Data() + bytes.Count());
}

uint32_t ContentArmourModelId(uint32_t set, uint32_t piece, uint32_t place) {
  uint32_t before = 0, perSet = 0;
  for (uint32_t p = 0; p < CONTENT_ITEM_ARMOUR_PIECES; ++p) {
    const uint32_t n = uint32_t(ContentArmourPlaces(p).size());
    if (p < piece) before += n;
    perSet += n;
  }
  assert(2 * perSet <= CONTENT_ARMOUR_MODEL_IDS);
  return CONTENT_ARMOUR_MODELS + set * perSet + before + place;
}

void ContentCompositeCatalogueAddArmour(ContentCompositeCatalogue* c) {
  // The pictures cover the widest box any piece's component takes (512 x
  // 256, the torso's); the mask is opaque over swatches 0 and 3 (the set's
  // colour), clear over the trim and the dark.
  constexpr ImgSize kPicture = {512, 256}, kLowPicture = {256, 128};
  constexpr uint32_t kMask[4] = {0xFFFFFFFFu, 0x00000000u, 0x00000000u, 0xFFFFFFFFu};
  c->textures.push_back({CONTENT_ARMOUR_MASK, ContentCatalogueStripesDxt1(kPicture, kMask)});
  c->textures.push_back({CONTENT_ARMOUR_MASK + 1, ContentCatalogueStripesDxt1(kLowPicture, kMask)});
  for (uint32_t set = 0; set < 2; ++set) {
    const uint32_t palette = CONTENT_ARMOUR_PALETTES + set;
    c->textures.push_back({palette, ContentFigurePalette(kContentArmourColours[set])});
    const uint32_t* swatches = kContentArmourColours[set].swatch;
    c->textures.push_back({CONTENT_ARMOUR_PICTURES + 2 * set, ContentCatalogueStripesDxt1(kPicture, swatches)});
    c->textures.push_back({CONTENT_ARMOUR_PICTURES + 2 * set + 1, ContentCatalogueStripesDxt1(kLowPicture, swatches)});
    for (uint32_t piece = 0; piece < CONTENT_ITEM_ARMOUR_PIECES; ++piece) {
      const auto places = ContentArmourPlaces(piece);
      for (uint32_t place = 0; place < places.size(); ++place) {
        ContentModel m = ContentFigurePersonArmour(piece, set == 0, ContentMapArchiveName(palette));
        // The swatch a vertex names (its u across the palette's four) at its
        // stripe of the armour texture.
        for (ContentModelGeoset& g : m.geosets)
          for (ContentVec2& uv : g.texSets[0])
            uv = ContentArmourSwatchUv(places[place].first, places[place].second, std::min(3u, uint32_t(uv[0] * 4)));
        m.extendedStages = 1;
        m.stageMaterials[0].stages[0].blit = uint8_t(kContentArmourBlit);
        c->models.push_back({ContentArmourModelId(set, piece, place), std::move(m)});
      }
    }
  }
  ContentCompositeFile& d = c->data;
  for (uint32_t profession = 1; profession <= 10; ++profession) {
    const uint32_t set = ContentCatalogueArmourSet(profession);
    const uint32_t picture = CONTENT_ARMOUR_PICTURES + 2 * set;
    for (uint32_t piece = 0; piece < CONTENT_ITEM_ARMOUR_PIECES; ++piece) {
      ContentCompositeRecord r(ContentCompositeHeader(kContentArmourKinds[piece], profession, kContentArmourFlags[piece]));
      r.Field(0, ContentCatalogueArmourModelOf(profession, 0, piece)).Field(1, picture).Field(2, CONTENT_ARMOUR_MASK);
      r.Field(5, ContentCatalogueArmourModelOf(profession, 1, piece)).Field(6, picture).Field(7, CONTENT_ARMOUR_MASK);
      r.Field(10, CONTENT_ITEM_PICTURE_ARMOUR + CONTENT_ITEM_ARMOUR_PIECES * set + piece);
      d.records.push_back(r);
    }
  }
}

// The person's further faces and hair styles, after the armour: a record
// for each look 1-5 of each of kinds 10-13 (the faces and hair of either
// sex), drawing the look's model for both sexes, added to every list of its
// kind after that list's look 0; the faces' look 0 becomes the plain face.
void ContentCompositeCatalogueAddLooks(ContentCompositeCatalogue* c) {
  c->textures.push_back({CONTENT_LOOK_PALETTE, ContentFigurePalette(kContentLookColours)});
  const std::u16string palette = ContentMapArchiveName(CONTENT_LOOK_PALETTE);
  c->models.push_back({CONTENT_LOOK_PLAIN_FACE, ContentFigurePersonFeature(false, 0, palette)});
  for (const ContentCompositeList& l : c->data.lists)
    if ((l.kind == 10 || l.kind == 11) && !l.ids.empty())
      c->data.records[l.ids.front()] = ContentCompositeRecord(ContentCompositeHeader(l.kind))
                                           .Field(0, CONTENT_LOOK_PLAIN_FACE)
                                           .Field(5, CONTENT_LOOK_PLAIN_FACE);
  for (uint32_t look = 1; look < CONTENT_FIGURE_PERSON_LOOKS; ++look) {
    c->models.push_back({ContentCatalogueLookModel(false, look), ContentFigurePersonFeature(false, look, palette)});
    c->models.push_back({ContentCatalogueLookModel(true, look), ContentFigurePersonFeature(true, look, palette)});
  }
  ContentCompositeFile& d = c->data;
  for (uint32_t kind = 10; kind <= 13; ++kind) {
    const uint32_t first = uint32_t(d.records.size());
    for (uint32_t look = 1; look < CONTENT_FIGURE_PERSON_LOOKS; ++look) {
      const uint32_t model = ContentCatalogueLookModel(kind >= 12, look);
      d.records.push_back(ContentCompositeRecord(ContentCompositeHeader(kind)).Field(0, model).Field(5, model));
    }
    for (ContentCompositeList& l : d.lists)
      if (l.kind == kind)
        for (uint32_t look = 1; look < CONTENT_FIGURE_PERSON_LOOKS; ++look) l.ids.push_back(uint16_t(first + look - 1));
  }
}

// The emblem a team colour puts on a player (kind 9, one list for every race
// block and profession): the tabard, drawing the composite's emblem slot,
// without textures of its own to blit.
void ContentCompositeCatalogueAddTabard(ContentCompositeCatalogue* c) {
  constexpr uint32_t kEmblemSlot = 2, kEmblemKind = 9;
  c->models.push_back({CONTENT_TABARD_MODEL, ContentFigurePersonTabard(kEmblemSlot + 1, ContentMapArchiveName(
                                                                             CONTENT_CATALOGUE_PART_TEXTURES + 5))});
  ContentCompositeFile& d = c->data;
  const uint16_t record = uint16_t(d.records.size());
  d.records.push_back(ContentCompositeRecord(ContentCompositeHeader(kEmblemKind))
                          .Field(0, CONTENT_TABARD_MODEL)
                          .Field(5, CONTENT_TABARD_MODEL));
  std::erase_if(d.lists, [](const ContentCompositeList& l) { return l.kind == kEmblemKind; });
  for (uint32_t race = 0; race < d.races; ++race)
    for (uint32_t profession = 1; profession <= 10; ++profession) d.lists.push_back({race, profession, kEmblemKind, {record}});
}

// A one-level DXT1 picture of one opaque colour.
ContentBytes ContentCatalogueSolidDxt1(ImgSize size, uint32_t argb) {
  const uint32_t same[4] = {argb, argb, argb, argb};
  return ContentCatalogueStripesDxt1(size, same);
}

// The part pictures sized to the boxes they are cut from. A component's
// rectangles in the armour layer's texture (region 1, where fields 1-2 and
// 6-7 paint) are copied from a picture that covers their bounding box; a
// smaller one leaves the rectangles beyond it unpainted, each a refused blit.
// A record serves every profession, so its picture covers the widest and
// tallest box of any; its low-resolution form (id + 1) is half that.
void ContentCompositeCatalogueSizePartArt(ContentCompositeCatalogue* c) {
  constexpr uint32_t kArmourRegion = 1;
  const auto pow2 = [](uint32_t v) {
    uint32_t p = 8;  // a low-resolution half keeps whole blocks
    while (p < v) p <<= 1;
    return p;
  };
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> sizes;  // file id: width, height
  for (const ContentCompositeRecord& r : c->data.records) {
    const uint32_t kind = r.header >> 22;
    if (kind <= 2 || kind >= 20) continue;
    const uint32_t slot = ConstCompositeSlotOfKind(kind);
    for (uint32_t sex = 0; sex < 2; ++sex) {
      uint32_t width = 0, height = 0;
      for (uint32_t profession = 0; profession < CONST_PROFESSION_COUNT; ++profession) {
        uint32_t count = 0;
        const ConstRect* rects = ConstCompositeRects(profession, sex, kArmourRegion, slot, &count);
        if (!count) continue;
        uint32_t box[4] = {rects[0].left, rects[0].top, rects[0].right, rects[0].bottom};
        for (uint32_t i = 1; i < count; ++i) {
          box[0] = std::min(box[0], rects[i].left), box[1] = std::min(box[1], rects[i].top);
          box[2] = std::max(box[2], rects[i].right), box[3] = std::max(box[3], rects[i].bottom);
        }
        width = std::max(width, box[2] - box[0]), height = std::max(height, box[3] - box[1]);
      }
      if (!width || !height) continue;
      for (uint32_t field = 1 + 5 * sex; field <= 4 + 5 * sex; ++field) {
        if (!(r.header & 1u << field) || !r.fields[field]) continue;
        auto& size = sizes[r.fields[field]];
        size = {std::max(size.first, pow2(width)), std::max(size.second, pow2(height))};
      }
    }
  }
  for (auto& [id, bytes] : c->textures) {
    const bool lowRes = !sizes.count(id) && sizes.count(id - 1);
    const auto found = sizes.find(lowRes ? id - 1 : id);
    if (found == sizes.end()) continue;
    const uint32_t divisor = lowRes ? 2 : 1;
    bytes = ContentCatalogueSolidDxt1({found->second.first / divisor, found->second.second / divisor},
                                      0xFF000000u | id);
  }
}

}  // namespace

uint32_t ContentCatalogueArmourModelOf(uint32_t profession, uint32_t sex, uint32_t piece) {
  const ConstRect r = ContentArmourRect(profession, sex, piece);
  const auto places = ContentArmourPlaces(piece);
  const auto at = std::find(places.begin(), places.end(), std::pair{r.left, r.top});
  return ContentArmourModelId(ContentCatalogueArmourSet(profession), piece, uint32_t(at - places.begin()));
}

ContentVec2 ContentCatalogueArmourSwatchAt(uint32_t profession, uint32_t sex, uint32_t piece, uint32_t swatch) {
  const ConstRect r = ContentArmourRect(profession, sex, piece);
  return ContentArmourSwatchUv(r.left, r.top, swatch);
}

// Steel with brass, leather with green.
const ContentFigureColours kContentArmourColours[2] = {
    {{0xFFB49A9Au, 0xFFD0A030u, 0xFF5C6470u, 0xFFB49A9Au}},
    {{0xFF8A4E4Eu, 0xFF4E7A3Au, 0xFF4A2E18u, 0xFF8A4E4Eu}},
};

// Dark brown hair, brows and pupils, the head's skin, red lips, the eyes' whites.
const ContentFigureColours kContentLookColours = {{0xFF4A2A14u, 0xFFE0B090u, 0xFFB04040u, 0xFFF4F0E8u}};

const uint32_t kContentCataloguePartColours[7] = {
    0xFFE0B090,  // head: skin
    0xFFB03030,  // body: a red tunic
    0xFF3050A0,  // legs: blue trousers
    0xFF806040,  // hands: leather gloves
    0xFFC0C0C8,  // weapon: steel
    0xFF30A040,  // cape: green
    0xFFD0A020,  // the stand-alone item: gold
};

ContentCompositeCatalogue ContentCompositeCatalogueMake() {
  ContentCompositeCatalogue c;
  const ContentCompositeSet set = ContentModelCompositeSet();
  c.models.push_back({CONTENT_CATALOGUE_FILES, set.base});
  for (size_t i = 0; i < set.parts.size(); ++i) c.models.push_back({CONTENT_CATALOGUE_FILES + 1 + uint32_t(i), set.parts[i]});
  c.models.push_back({CONTENT_CATALOGUE_ITEM_MODEL, ContentModelCube()});

  ContentCompositeFile& d = c.data;
  d.races = 2;
  d.records.push_back(ContentCompositeRecord());  // id 0: never used
  uint32_t texture = CONTENT_CATALOGUE_TEXTURES;
  const auto add = [&](uint32_t kind, uint32_t profession, uint32_t flags) {
    ContentCompositeRecord r = ContentCatalogueRecord(kind, profession, flags, texture);
    if (kind <= 2) r = ContentCompositeRecord(ContentCompositeHeader(kind)).Field(0, CONTENT_CATALOGUE_FILES);
    // Eight textures a record: four ids and their low-resolution forms.
    if (kind > 2) {
      for (uint32_t t = 0; t < 8; ++t)
        c.textures.push_back({texture + t, ContentSolidDds(t % 2 ? 8 : 16, 0xFF000000u | (texture + t))});
      texture += 8;
    }
    d.records.push_back(r);
    return uint32_t(d.records.size() - 1);
  };
  for (uint32_t race = 0; race < 2; ++race)
    for (uint32_t kind : {1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u})
      d.lists.push_back({race, 0, kind, {uint16_t(add(kind, 0, 0))}});
  for (uint32_t kind : {7u, 8u, 9u}) d.lists.push_back({0, 1, kind, {uint16_t(add(kind, 1, 0))}});
  for (uint32_t kind = 14; kind <= 19; ++kind) {
    const uint32_t flags = kind == 14 ? 0x800 : kind == 15 ? 0x4000 : 0;
    d.lists.push_back({0, 1, kind, {uint16_t(add(kind, 1, flags))}});
  }
  add(16, 1, 0x20000);
  return c;
}

void ContentCompositeCatalogueStandUp(ContentCompositeCatalogue* c) {
  // The part strips lie in the x-y plane, x from 0 to 10 x 5 + the seam
  // columns, y within the rows either side of the seams.
  constexpr float kWidth = 1.5f, kHeight = 30.0f;
  constexpr float kMidX = (50.0f + CONTENT_COMPOSITE_SET_SEAM_COLUMNS - 1) / 2;
  float lowest = 0;
  for (const auto& [id, model] : c->models)
    if (id > CONTENT_CATALOGUE_FILES && id != CONTENT_CATALOGUE_ITEM_MODEL)
      for (const ContentModelGeoset& g : model.geosets)
        for (const ContentVec3& p : g.positions) lowest = std::min(lowest, p[1]);
  float radius = 0, tallest = 0;  // of the stood-up figure, every part on it
  ContentModel* skeleton = nullptr;
  for (auto& [id, model] : c->models) {
    if (id == CONTENT_CATALOGUE_FILES) {
      for (ContentModelBone& bone : model.bones) {
        for (auto& key : bone.rotations) key.value = {0, 0, 0, 1};
        for (auto& key : bone.translations) key.value = {0, 0, 0};
      }
      skeleton = &model;
      continue;
    }
    const bool item = id == CONTENT_CATALOGUE_ITEM_MODEL;
    for (ContentModelGeoset& g : model.geosets) {
      for (ContentVec3& p : g.positions) {
        p = item ? ContentVec3{p[0] * 10, p[1] * 10, p[2] * 10 - 10}
                 : ContentVec3{(p[0] - kMidX) * kWidth, p[2], -(p[1] - lowest) * kHeight};
        if (!item) radius = std::max({radius, std::fabs(p[0]), std::fabs(p[1])}), tallest = std::max(tallest, -p[2]);
      }
      if (!item)
        for (ContentVec3& n : g.normals) n = {n[0], n[2], -n[1]};
    }
    // The stood-up cube's bounds (radius x, height y - z) for the views that
    // show it alone: picking, name plates and rings read them.
    if (item) model.points = {{0, {10, 20, 0}}, {1, {10, 20, 0}}, {2, {10, 20, 0}}};
  }
  // A composite takes its bounds from the skeleton it is built on: the
  // figure's, or the view of a player is an empty box that is never drawn,
  // picked or ringed.
  if (skeleton) skeleton->points = {{0, {radius, tallest, 0}}, {1, {radius, tallest, 0}}, {2, {radius, tallest, 0}}};
}

ContentCompositeCatalogue ContentCompositeCatalogueForProfession(uint32_t profession) {
  return ContentCompositeCatalogueForProfessions({profession});
}

ContentCompositeCatalogue ContentCompositeCatalogueForProfessions(const std::vector<uint32_t>& professions) {
  ContentCompositeCatalogue catalogue = ContentCompositeCatalogueMake();
  const size_t lists = catalogue.data.lists.size();
  for (uint32_t profession : professions) {
    for (size_t i = 0; i < lists; ++i) {
      ContentCompositeList l = catalogue.data.lists[i];
      if (l.profession != 0) continue;
      l.profession = profession;
      catalogue.data.lists.push_back(l);
    }
  }
  return catalogue;
}

void ContentCompositeCatalogueDress(ContentCompositeCatalogue* c) {
  for (auto& [id, model] : c->models) {
    if (id == CONTENT_CATALOGUE_FILES) continue;  // the skeleton draws nothing
    const uint32_t part = id == CONTENT_CATALOGUE_ITEM_MODEL ? 6 : id - CONTENT_CATALOGUE_FILES - 1;
    if (part > 6) continue;
    const uint32_t texture = CONTENT_CATALOGUE_PART_TEXTURES + part;
    model.textureNames = {ContentMapArchiveName(texture)};
    // The cape's stage drew through a composite slot; its own file now.
    for (ContentModelStageMaterial& m : model.stageMaterials)
      for (ContentModelStage& stage : m.stages) stage.blit = 0;
    c->textures.push_back({texture, ContentSolidDds(8, kContentCataloguePartColours[part])});
  }
}

namespace {

// A flag on a pole (up is -z): the cloth in swatch 1 of its palette.
std::vector<ContentFigurePiece> ContentMarkerFlag() {
  return {{{-4, -4, -230}, {4, 4, 0}, 0, 6, 1}, {{4, -2, -228}, {74, 2, -170}, 1}};
}

void ContentCompositeCatalogueAddMarkers(ContentCompositeCatalogue* c) {
  // Pole, cloth, and two colours the flags leave unused.
  static const ContentFigureColours kFlagColours[4] = {
      {{0xFF6A4A2Au, 0xFFE8C830u, 0xFF000000u, 0xFF000000u}},  // the party's, yellow
      {{0xFF6A4A2Au, 0xFF3060D0u, 0xFF000000u, 0xFF000000u}},  // heroes', blue
      {{0xFF6A4A2Au, 0xFF40A040u, 0xFF000000u, 0xFF000000u}},  // green
      {{0xFF6A4A2Au, 0xFFC83030u, 0xFF000000u, 0xFF000000u}},  // red
  };
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t palette = CONTENT_MARKER_PALETTES + i;
    c->models.push_back({CONTENT_FLAG_MODELS[i], ContentFigureStill(ContentMarkerFlag(), ContentMapArchiveName(palette))});
    c->textures.push_back({palette, ContentFigurePalette(kFlagColours[i])});
  }
  // The effect's ring on the ground around a character, and the quest's
  // gold star, which plays its sequence for three seconds.
  const uint32_t glow = CONTENT_GLOW_PALETTE;
  c->textures.push_back({glow, ContentFigurePalette({{0xFF80D8F0u, 0xFFF0C840u, 0xFFFFF0B0u, 0xFF000000u}})});
  const std::u16string glowName = ContentMapArchiveName(glow);
  c->models.push_back({ConstGetEffect(CONTENT_EFFECT_RING)->modelFile,
                       ContentFigureStill({{{-44, -44, -3}, {44, 44, 0}, 0, 12, 1}}, glowName)});
  for (uint32_t file : CONTENT_QUEST_MODELS) {
    ContentModel star = ContentFigureStill({{{-24, -24, -40}, {24, 24, 0}, 2, 5, 1}, {{-30, -30, -140}, {30, 30, -40}, 1, 5, 0}},
                                           glowName);
    star.sequences.at(0).id = CONTENT_QUEST_SEQUENCE;
    star.sequences.at(0).end *= 3;
    c->models.push_back({file, std::move(star)});
  }
}

}  // namespace

ContentCompositeCatalogue ContentCompositeCatalogueForWorld() {
  ContentCompositeCatalogue c = ContentCompositeCatalogueForProfessions({1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
  // The third campaign's characters are of race block 2: it lists the
  // person's skeletons, parts, faces and hair as block 1 does, so that they
  // are drawn as a person too rather than not at all.
  ContentCompositeFile& data = c.data;
  data.races = CONTENT_CATALOGUE_WORLD_RACES;
  const size_t blockLists = data.lists.size();
  for (size_t i = 0; i < blockLists; ++i)
    if (data.lists[i].race == 1) {
      ContentCompositeList l = data.lists[i];
      l.race = CONTENT_CATALOGUE_WORLD_RACES - 1;
      data.lists.push_back(l);
    }
  ContentCompositeCatalogueSizePartArt(&c);
  ContentCompositeCatalogueStandUp(&c);
  // The player's skeleton and parts: the person's in place of the strips.
  const ContentFigureComposite person = ContentFigurePersonComposite();
  for (auto& [id, model] : c.models) {
    if (id == CONTENT_CATALOGUE_FILES) model = person.base;
    else if (id > CONTENT_CATALOGUE_FILES && id - CONTENT_CATALOGUE_FILES <= person.parts.size())
      model = person.parts[id - CONTENT_CATALOGUE_FILES - 1];
  }
  ContentCompositeCatalogueDress(&c);
  struct Figure {
    uint32_t id;
    ContentFigureKind kind;
    ContentFigureColours colours;  // body, limbs, head, details
  };
  static const Figure kFigures[] = {
      {CONTENT_FIGURE_PERSON, ContentFigureKind::kPerson, {{0xFF7048A0u, 0xFF403060u, 0xFFE0B090u, 0xFF603020u}}},
      {CONTENT_FIGURE_GRUB, ContentFigureKind::kGrub, {{0xFF78B048u, 0xFF3E6A28u, 0xFFD8E070u, 0xFF101010u}}},
      {CONTENT_FIGURE_WOLF, ContentFigureKind::kWolf, {{0xFF7A808Au, 0xFFC8CCD0u, 0xFF50545Au, 0xFF101010u}}},
      {CONTENT_FIGURE_IMP, ContentFigureKind::kImp, {{0xFFC03028u, 0xFF702018u, 0xFFE05040u, 0xFF282020u}}},
  };
  for (uint32_t i = 0; i < 4; ++i) {
    const uint32_t palette = CONTENT_FIGURE_PALETTES + i;
    c.models.push_back({kFigures[i].id, ContentFigureModel(kFigures[i].kind, ContentMapArchiveName(palette))});
    c.textures.push_back({palette, ContentFigurePalette(kFigures[i].colours)});
  }
  ContentCompositeCatalogueAddArmour(&c);
  ContentCompositeCatalogueAddLooks(&c);
  ContentCompositeCatalogueAddTabard(&c);
  ContentCompositeCatalogueAddMarkers(&c);
  return c;
}

std::vector<ContentArchiveStream> ContentCompositeCatalogueStreams(const ContentCompositeCatalogue& c) {
  std::vector<ContentArchiveStream> streams;
  streams.push_back({CONTENT_COMPOSITE_DATA_ID, 0, ContentCompositeData(c.data)});
  for (const auto& [id, model] : c.models) {
    streams.push_back({id, MDL_STREAM_DELIVERED, ContentModelDelivered(model).Bytes()});
    streams.push_back({id, MDL_STREAM_BLOATED_MODEL, ContentModelExpanded(model).Bytes()});
  }
  for (const auto& [id, bytes] : c.textures) streams.push_back({id, 0, bytes});
  return streams;
}
