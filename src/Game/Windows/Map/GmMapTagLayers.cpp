// Which picture layers a location tag's icon stacks, by the location's
// region, display type, the map's mode, the harder mission mode and the
// character's completion bits; and each layer's picture for its image control.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Client/Character/ChCliApi.h"
#include "Client/Const/ConstApi.h"
#include "Client/Guild/GuCliApi.h"
#include "Client/Party/PyCliApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrMatApi.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/View/GmContextApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"

namespace {

// Turns a location's state into the stack of picture layers for its icon, and turns one layer into
// a placed picture. The gathering step reads the map record, the party's mode and the character's
// bits once into plain inputs, and the choice works from those inputs alone, picking a table by
// region and a row by display type. Layers come out in the order they were pushed. Rendering then
// takes one layer at a time; set and backing layers need the icon sets to be built, even when only
// measured.
constexpr uint32_t kGmTagFlagPort = 0x10000, kGmTagFlagRedirect = 0x8000000;
constexpr uint32_t kGmTagNoLevel = 4;
constexpr uint32_t kGmTagBackingSet = 14;
constexpr uint32_t kGmTagMaterialFormat = 992, kGmTagMaterialOp = 7;
constexpr uint32_t kGmTagBackingFlags = 0x12, kGmTagEmblemFlags = 0x812;
constexpr uint32_t kGmTagPlaceholderLit = 0xFFFF00FF, kGmTagPlaceholderDim = 0xFFB000B0;
constexpr float kGmTagPlaceholderSide = 64, kGmTagEmblemSide = 24;
// A quarter turn of the emblem's texture coordinates: slot 0 and three rows.
constexpr float kGmTagEmblemTurn[13] = {0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};

// Missing words or a bit past the end count as not set. Bit 374, for example, is bit 22 of word
// 11, and reads as 0 when the set has 11 words or fewer.
bool GmTagBit(const ChCliBits& bits, uint32_t bit) {
  return bits.words && bit / 32 < bits.count && (bits.words[bit / 32] >> (bit % 32) & 1);
}

// Collects layers in push order. It keeps a reference to the inputs, not a copy, so the inputs
// must outlive the list. The hover variants use the 0 or 1 of the hover flag as the cell number,
// so a set pushed that way needs a second cell for its hovered look.
class GmTagList {
 public:
  explicit GmTagList(const GmMapTagInputs& in) : in_(in) {}
  void Set(uint32_t set) { out.push_back({GM_MAP_TAG_KIND_SET, set, 0, 0}); }
  void SetHover(uint32_t set) { out.push_back({GM_MAP_TAG_KIND_SET, set, in_.hover, 0}); }
  void Cell(uint32_t set, uint32_t cell, uint32_t pulse = 0) { out.push_back({GM_MAP_TAG_KIND_SET, set, cell, pulse}); }
  void Placeholder() { out.push_back({GM_MAP_TAG_KIND_PLACEHOLDER, 0, in_.hover, 0}); }
  void GuildPair() {
    // The backing goes in before the emblem that belongs to it. Set 58 lies past the end of the
    // set table; it is harmless because rendering does not index by the set word for these two
    // kinds.
    out.push_back({GM_MAP_TAG_KIND_BACKING, GM_MAP_TAG_GUILD_SET, in_.hover, 0});
    out.push_back({GM_MAP_TAG_KIND_EMBLEM, GM_MAP_TAG_GUILD_SET, in_.hover, 0});
  }
  std::vector<GmMapTagLayer> out;

 private:
  const GmMapTagInputs& in_;
};

// The overview dots: the range of set 1's cells for a display type, or none.
bool GmTagDotRange(uint32_t t, uint32_t* first, uint32_t* count) {
  // The ranges split the cells of set 1 without overlap: 0 to 4, 5 to 9, 10 to 14 and the single
  // cell 15. When no case matches, the outputs stay untouched and the caller draws no dot.
  switch (t) {
    case 1: case 12: case 15: *first = 10; *count = 5; return true;
    case 4: *first = 15; *count = 1; return true;
    case 5: case 6: case 7: case 9: *first = 0; *count = 5; return true;
    case 13: case 19: *first = 5; *count = 5; return true;
    default: return false;
  }
}

void GmTagTableA(const GmMapTagInputs& in, GmTagList& l) {
  const uint32_t t = in.display, m = in.mission;
  const bool pulse = GmMapTagPulseTest(in);
  // The port flag wins over everything below, including the display type and the overview dots.
  if (in.flags & kGmTagFlagPort) return l.SetHover(in.overview ? 4 : 3);
  if (in.overview) {
    uint32_t first = 0, count = 0;
    if (!GmTagDotRange(t, &first, &count)) return;
    // The mission id spreads locations of one type over the cells of their range, and gives the
    // same cell at each build. Display type 1 with mission 374 gives 10 + 374 % 5 = 14. The pulse
    // takes the same cell of set 2, so the two sets must be laid out alike.
    const uint32_t cell = first + m % count;
    l.Cell(1, cell);
    if (pulse) l.Cell(2, cell, 1);
    return;
  }
  switch (t) {
    case 1: case 12: case 15: return l.SetHover(11);
    case 4: return l.SetHover(0);
    case 10: return l.SetHover(12);
    case 11: return l.SetHover(5);
    case 13: return l.SetHover(13);
    case 19: return l.SetHover(6);
    case 2:
      if (in.hard) l.Cell(49, in.inE ? 0 : 1);
      return;
    // The completion bit becomes the cell number: cell 0 while it is clear, cell 1 once it is set.
    case 17: return l.Cell(in.hard ? 56 : 47, in.hard ? in.inA : in.inB);
    case 18: return l.Cell(in.hard ? 57 : 48, in.hard ? in.inA : in.inB);
    case 5: {
      // Hard mode reads bits A and C, normal mode B and D. The marks are pushed before the base,
      // and the pulse after it. With both hard bits set the result is 53, 52, then 55 in place of
      // 50.
      const bool done = in.hard ? in.inA : in.inB, extra = in.hard ? in.inC : in.inD;
      if (extra) l.Set(in.hard ? 53 : 10);
      if (done) l.Set(in.hard ? 52 : 9);
      l.SetHover(in.hard ? (done && extra ? 55 : 50) : 7);
      if (pulse) l.Cell(in.hard ? 51 : 8, 0, 1);
      return;
    }
    default: return l.Placeholder();
  }
}

// The marks of regions 2, 4 and 5 for a display type 5 (and 6 on region 2):
// the normal base, the three marks by pair value, the pulse, the hard base last.
struct GmTagMarks {
  uint32_t base, marks[3], pulse;
  bool guild;
};
void GmTagMarksLayers(const GmMapTagInputs& in, const GmTagMarks& k, GmTagList& l) {
  // The pair value counts up through the marks, so a higher value keeps the lower ones: a normal
  // value of 2 with base 16 stacks 16, the guild pair if there is a level status, 18 and 19. A
  // hard value of 2 gives 52 and 53 with base 50 after them.
  const uint32_t v = in.hard ? in.pairB : in.pairA;
  if (!in.hard) l.SetHover(k.base);
  if (k.guild && in.levelStatus != kGmTagNoLevel) l.GuildPair();
  static constexpr uint32_t kHardMarks[3] = {52, 53, 54};
  for (uint32_t i = 0; i < 3; ++i)
    if (v >= i + 1) l.Set(in.hard ? kHardMarks[i] : k.marks[i]);
  // The pulse test needs a pair value of 0 in these regions, so a pulse and a mark do not occur
  // together.
  if (GmMapTagPulseTest(in)) l.Cell(in.hard ? 51 : k.pulse, 0, 1);
  if (in.hard) l.SetHover(v < 3 ? 50 : 55);
}

void GmTagTableB(const GmMapTagInputs& in, GmTagList& l) {
  const auto withGuild = [&](uint32_t set) {
    l.SetHover(set);
    if (in.levelStatus != kGmTagNoLevel) l.GuildPair();
  };
  switch (in.display) {
    case 1: case 12: case 15: return l.SetHover(21);
    // This table is reached only for the detail view without the port flag, so table A skips its
    // early branches here and goes straight to its own case for the type.
    case 2: case 18: return GmTagTableA(in, l);
    case 5: case 6: return GmTagMarksLayers(in, {16, {18, 19, 20}, 17, true}, l);
    case 7: case 9: return withGuild(15);
    case 10: return withGuild(22);
    case 13: return withGuild(23);
    default: return l.Placeholder();
  }
}

void GmTagTableC(const GmMapTagInputs& in, GmTagList& l) {
  switch (in.display) {
    case 1: return l.SetHover(34);
    case 2: case 18: return GmTagTableA(in, l);
    case 9: return l.SetHover(29);
    case 10: return l.SetHover(35);
    case 13: return l.SetHover(36);
    case 5: return GmTagMarksLayers(in, {30, {31, 32, 33}, 24, false}, l);
    default: return l.Placeholder();
  }
}

void GmTagTableD(const GmMapTagInputs& in, GmTagList& l) {
  switch (in.display) {
    case 2: return GmTagTableA(in, l);
    case 8: return l.SetHover(37);
    case 9: return l.SetHover(38);
    case 10: return l.SetHover(43);
    case 13: return l.SetHover(44);
    case 5: return GmTagMarksLayers(in, {39, {40, 41, 42}, 24, false}, l);
    default: return l.Placeholder();
  }
}

}  // namespace

GmMapTagInputs GmMapTagGatherInputs(uint32_t mission, uint32_t overview, uint32_t hover) {
  const GmMapMission rec = GmMapMissionOf(mission);
  GmMapTagInputs in;
  in.mission = mission;
  in.region = rec.region();
  in.flags = rec.flags();
  in.display = GmMissionDisplayType(mission);
  // These flags are brought down to 0 or 1 here because the hover flag is later used directly as a
  // cell number.
  in.overview = overview ? 1 : 0;
  in.hard = PyCliTestFlag4() ? 1 : 0;
  in.hover = hover ? 1 : 0;
  in.inA = GmTagBit(ChCliGetBitSetA(), mission);
  in.inB = GmTagBit(ChCliGetBitSetB(), mission);
  in.inC = GmTagBit(ChCliGetBitSetC(), mission);
  in.inD = GmTagBit(ChCliGetBitSetD(), mission);
  in.inE = GmTagBit(ChCliGetBitSetE(), mission);
  in.pairA = ChCliTestBitPairA(mission);
  in.pairB = ChCliTestBitPairB(mission);
  in.levelStatus = GmMapLevelStatus(mission);
  return in;
}

bool GmMapTagPulseTest(const GmMapTagInputs& in) {
  // Regions 1 and 3 share table A with region 0 but fall to the default here, so their locations
  // do not pulse. For the others, unfinished means a clear completion bit in region 0 and a pair
  // value of 0 elsewhere, each taken from the mode in force.
  const uint32_t t = in.display, pair = in.hard ? in.pairB : in.pairA;
  switch (in.region) {
    case 0: return t == 5 && !(in.hard ? in.inA : in.inB);
    case 2: return (t == 5 || t == 6) && pair == 0;
    case 4: case 5: return t == 5 && pair == 0;
    default: return false;
  }
}

std::vector<GmMapTagLayer> GmMapTagChooseLayers(const GmMapTagInputs& in) {
  GmTagList l(in);
  // The redirect flag is looked at before the region, so these locations do not reach the region
  // tables, and an id without a case of its own gets the placeholder.
  if (in.flags & kGmTagFlagRedirect) {
    const uint32_t m = in.mission;
    if (m == 374 || m == 383) {
      l.Set(in.overview ? 27 : 25);
      l.SetHover(in.overview ? 28 : 26);
    } else if (m >= 756 && m <= 758) {
      l.SetHover(in.overview ? 46 : 45);
    } else {
      l.Placeholder();
    }
    return l.out;
  }
  // Overview and port pictures live in table A alone, so regions with a table of their own are
  // sent there for both.
  const bool toA = in.overview || (in.flags & kGmTagFlagPort);
  switch (in.region) {
    case 0: case 1: case 3: GmTagTableA(in, l); break;
    case 2: toA ? GmTagTableA(in, l) : GmTagTableB(in, l); break;
    case 4: toA ? GmTagTableA(in, l) : GmTagTableC(in, l); break;
    case 5: toA ? GmTagTableA(in, l) : GmTagTableD(in, l); break;
    default: l.Placeholder(); break;
  }
  return l.out;
}

// Returns placement in every case, but a material only when one could be made, and the caller then
// owns it. A null material with a valid cell size is therefore a normal result that callers must
// accept.
GmMapTagPicture GmMapTagRender(uint32_t mission, uint32_t levelStatus, const GmMapTagLayer& layer, uint32_t measure) {
  GmMapTagPicture p;
  const std::vector<GmMapTagIconSet>& sets = GmMapTagIconSets();
  const auto fromSet = [&p](const GmMapTagIconSet& s) {
    p.anchor = {s.anchorX, s.anchorY};
    p.cell = {s.cellW, s.cellH};
    p.insetL = s.insetL, p.insetT = s.insetT, p.insetR = s.insetR, p.insetB = s.insetB;
  };
  switch (layer.kind) {
    case GM_MAP_TAG_KIND_SET: {
      EDASSERTMSG(layer.set < GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: a set above 57");
      EDASSERTMSG(sets.size() == GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: no icon sets");
      const GmMapTagIconSet& s = sets[layer.set];
      // An image list with one cell would trip this for a hovered layer, so set layouts and the
      // choice of layers have to agree.
      EDASSERTMSG(layer.cell < s.cells, "GmMapCtlLocationTag: a cell past its set");
      fromSet(s);
      if (!measure) p.material = FrImgListGetCell(s.list, layer.cell, &p.texExtent, &p.texOffset);
      return p;
    }
    case GM_MAP_TAG_KIND_PLACEHOLDER:
      p.texExtent = {1, 1};
      p.anchor = {kGmTagPlaceholderSide / 2, kGmTagPlaceholderSide / 2};
      p.cell = {kGmTagPlaceholderSide, kGmTagPlaceholderSide};
      if (!measure)
        p.material = GrBuildSolidMaterial(layer.cell == 1 ? kGmTagPlaceholderLit : kGmTagPlaceholderDim,
                                          kGmTagMaterialFormat, 0);
      return p;
    case GM_MAP_TAG_KIND_BACKING: {
      EDASSERTMSG(sets.size() == GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: no icon sets");
      // The layer's own set word is not used: the backing's shape and size come from set 14.
      const GmMapTagIconSet& s = sets[kGmTagBackingSet];
      fromSet(s);
      p.texExtent = {1, 1};
      if (measure) return p;
      Vec2 size{0, 0}, origin{0, 0};
      // A hovered layer asks for cell 1; a set without that cell falls back to cell 0 instead of
      // failing.
      HGrTexture texture = FrImgListCellTexture(s.list, layer.cell < s.cells ? layer.cell : 0, &size, &origin);
      if (!texture) return p;
      const ConstColorRecord* c = ConstGetColor(GmMapStatusFromFlag(levelStatus));
      // The colour for the level status is both recorded in the picture and burnt into the
      // texture, so the record tells which adjustment the material carries.
      for (uint32_t i = 0; i < 5; ++i) p.adjust[i] = c->v[i];
      p.adjusted = 1;
      GrTextureAdjustColor(texture, p.adjust[0], p.adjust[1], p.adjust[2], p.adjust[3], p.adjust[4]);
      const uint32_t code = kGmTagMaterialOp, stage = kGmTagBackingFlags;
      p.material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmTagMaterialFormat, 0);
      HandleCloseSafe(texture);
      return p;
    }
    default: {
      EDASSERTMSG(layer.kind == GM_MAP_TAG_KIND_EMBLEM, "GmMapCtlLocationTag: a layer of no kind");
      EDASSERTMSG(layer.cell <= 1, "GmMapCtlLocationTag: an emblem cell above 1");
      p.texExtent = {1, 1};
      p.anchor = {kGmTagEmblemSide / 2, kGmTagEmblemSide / 2};
      p.cell = {kGmTagEmblemSide, kGmTagEmblemSide};
      p.extraCount = 13;
      for (uint32_t i = 0; i < 13; ++i) p.extra[i] = kGmTagEmblemTurn[i];
      if (measure) return p;
      const GuCliListEntry* entry = GuCliFindHallEntry(mission);
      // Without a hall entry, or when the texture does not load below, the emblem keeps its size
      // and turn but has nothing to draw.
      if (!entry) return p;
      // The hall entry's emblem icon index is the first word of its design block.
      const uint32_t* file = ConstGetIconFileId(entry->detail[0]);
      wchar name[FILE_NAME_CHARS];
      FileIdToName(*file, name);
      HGrTexture texture = GrTextureLoad(name, 0);
      if (!texture) return p;
      GrTextureRemoveLevel(texture, 1);
      GrTextureUnpack(texture, 1);
      // Only the first value depends on the cell: 0.7 normally and 0.9 when hovered.
      const float adjust[5] = {layer.cell == 0 ? 0.7f : 0.9f, 1, 0, 0, 1};
      for (uint32_t i = 0; i < 5; ++i) p.adjust[i] = adjust[i];
      p.adjusted = 1;
      GrTextureAdjustColor(texture, adjust[0], adjust[1], adjust[2], adjust[3], adjust[4]);
      const uint32_t code = kGmTagMaterialOp, stage = kGmTagEmblemFlags;
      p.material = GrMaterialCreate(1, &texture, &code, &stage, nullptr, nullptr, kGmTagMaterialFormat, 0);
      HandleCloseSafe(texture);
      return p;
    }
  }
}
