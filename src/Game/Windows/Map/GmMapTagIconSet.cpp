// The 58 icon sets of the location tags: one image list each, cut into cells
// of the set's layout, with the cell point placed on the tag's centre and the
// transparent margins that do not count towards the tag's size.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"

namespace {

// page w, h; cell w, h; cells; insets left, top, right, bottom; anchor x, y
constexpr GmMapTagIconLayout kGmTagLayouts[GM_MAP_TAG_LAYOUT_COUNT] = {
    {256, 128, 128, 128, 2, 40, 27, 40, 27, 64, 64},  // 0
    {128, 64, 64, 64, 2, 8, 2, 8, 2, 30, 40},         // 1
    {128, 128, 32, 32, 16, 2, 0, 2, 0, 16, 2},        // 2
    {64, 32, 32, 32, 2, 3, 2, 3, 2, 15, 20},          // 3
    {256, 128, 128, 128, 2, 15, 23, 23, 15, 64, 64},  // 4
    {128, 64, 64, 64, 2, 10, 10, 10, 10, 32, 32},     // 5
    {128, 64, 64, 64, 2, 16, 13, 16, 13, 32, 32},     // 6
    {256, 128, 128, 128, 2, 30, 30, 30, 30, 64, 64},  // 7
    {256, 128, 128, 128, 2, 28, 22, 28, 22, 64, 64},  // 8
    {128, 64, 64, 64, 2, 7, 2, 7, 2, 32, 32},         // 9
    {256, 128, 128, 128, 2, 21, 21, 21, 21, 64, 64},  // 10
    {256, 128, 128, 128, 2, 23, 16, 23, 16, 64, 64},  // 11
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},  // 12
    {256, 128, 128, 128, 2, 17, 17, 17, 17, 64, 64},  // 13
    {128, 64, 64, 64, 2, 8, 8, 8, 8, 32, 32},         // 14
    {256, 128, 128, 128, 2, 36, 36, 36, 36, 64, 64},  // 15
    {256, 128, 128, 128, 2, 20, 20, 20, 20, 64, 64},  // 16
    {128, 64, 64, 64, 2, 0, 0, 0, 0, 32, 32},         // 17
    {64, 32, 32, 32, 2, 0, 0, 0, 0, 16, 16},          // 18
    {128, 64, 64, 64, 2, 16, 9, 16, 9, 32, 32},       // 19
    {128, 64, 64, 64, 2, 12, 12, 12, 12, 32, 32},     // 20
    {256, 128, 128, 128, 2, 18, 18, 18, 18, 64, 64},  // 21
    {256, 128, 256, 64, 2, 0, 0, 0, 0, 128, 56},      // 22
};

// file, one cell, format, stage operation, layout
constexpr GmMapTagIconSetRow kGmTagSets[GM_MAP_TAG_SET_COUNT] = {
    {55410, 0, 17, 7, 1},   {79517, 0, 17, 7, 2},   {79518, 0, 21, 4, 2},   {164508, 0, 17, 7, 4},
    {164510, 0, 19, 7, 5},  {164512, 0, 17, 7, 0},  {337393, 0, 17, 7, 1},  {175139, 0, 17, 7, 0},
    {175141, 1, 21, 4, 0},  {175143, 1, 17, 7, 0},  {175145, 1, 17, 7, 0},  {175147, 0, 17, 7, 1},
    {175149, 0, 17, 7, 3},  {175151, 0, 17, 7, 1},  {175153, 0, 19, 7, 6},  {175155, 0, 19, 7, 8},
    {175157, 0, 19, 7, 7},  {175159, 1, 19, 4, 7},  {175161, 1, 19, 7, 7},  {175163, 1, 19, 7, 7},
    {175165, 1, 19, 7, 7},  {175167, 0, 19, 7, 8},  {175169, 0, 19, 7, 9},  {175171, 0, 19, 7, 7},
    {265592, 1, 21, 4, 12}, {265594, 1, 19, 7, 13}, {265596, 0, 19, 4, 13}, {265594, 1, 19, 7, 14},
    {265596, 0, 19, 4, 14}, {229446, 0, 19, 7, 11}, {229448, 0, 19, 7, 12}, {229452, 1, 19, 7, 12},
    {229454, 1, 19, 7, 12}, {229456, 1, 19, 7, 12}, {229458, 0, 19, 7, 12}, {205483, 0, 19, 7, 15},
    {205485, 0, 19, 7, 16}, {275558, 0, 19, 7, 10}, {229462, 0, 19, 7, 11}, {229464, 0, 19, 7, 12},
    {229468, 1, 19, 7, 12}, {229470, 1, 19, 7, 12}, {229472, 1, 19, 7, 12}, {205487, 0, 19, 7, 15},
    {205489, 0, 19, 7, 16}, {329775, 0, 0, 7, 17},  {329775, 0, 0, 7, 18},  {329777, 0, 0, 7, 19},
    {329776, 0, 0, 7, 20},  {284001, 0, 19, 7, 22}, {284003, 0, 19, 7, 21}, {284005, 1, 21, 4, 21},
    {284007, 1, 19, 7, 21}, {284009, 1, 19, 7, 21}, {284011, 1, 19, 7, 21}, {284013, 0, 19, 7, 21},
    {329779, 0, 0, 7, 19},  {329778, 0, 0, 7, 20},
};

std::vector<GmMapTagIconSet> s_gmTagSets;

const bool s_gmTagSetsReset = GmWinResetRegister("GmMapTagIconSet", GmMapTagIconSetsDestroy);

}  // namespace

const GmMapTagIconLayout& GmMapTagLayout(uint32_t index) {
  EDASSERTMSG(index < GM_MAP_TAG_LAYOUT_COUNT, "GmMapCtlLocationTag: a layout above 22");
  return kGmTagLayouts[index];
}

const GmMapTagIconSetRow& GmMapTagSetRow(uint32_t set) {
  EDASSERTMSG(set < GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: a set above 57");
  return kGmTagSets[set];
}

const std::vector<GmMapTagIconSet>& GmMapTagIconSets() { return s_gmTagSets; }

void GmMapTagIconSetsBuild() {
  EDASSERTMSG(s_gmTagSets.empty(), "GmMapCtlLocationTag: the icon sets exist already");
  s_gmTagSets.reserve(GM_MAP_TAG_SET_COUNT);
  for (const GmMapTagIconSetRow& row : kGmTagSets) {
    const GmMapTagIconLayout& l = kGmTagLayouts[row.layout];
    GmMapTagIconSet set;
    set.cells = row.oneCell ? 1 : l.cells;
    set.cellW = float(l.cellW);
    set.cellH = float(l.cellH);
    set.anchorX = float(l.anchorX);
    set.anchorY = float(l.anchorY);
    set.insetL = float(l.insetL);
    set.insetT = float(l.insetT);
    set.insetR = float(l.insetR);
    set.insetB = float(l.insetB);
    wchar name[FILE_NAME_CHARS];
    FileIdToName(row.file, name);
    const uint32_t pageW = row.oneCell ? l.cellW : l.pageW, pageH = row.oneCell ? l.cellH : l.pageH;
    HFrameImageList built = FrImgListLoad(PixelFormat(row.format), row.stageOp, GM_MAP_TAG_IMG_STAGE_FLAGS, l.cellW,
                                          l.cellH, pageW, pageH, name, set.cells);
    set.list = built ? HandleDuplicate(built) : nullptr;
    HandleCloseSafe(built);
    s_gmTagSets.push_back(set);
  }
  EDASSERTMSG(s_gmTagSets.size() == GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: not 58 icon sets");
}

void GmMapTagIconSetsDestroy() {
  for (size_t i = s_gmTagSets.size(); i-- > 0;) {
    EDASSERTMSG(s_gmTagSets[i].list, "GmMapCtlLocationTag: an icon set without its image list");
    HandleCloseSafe(s_gmTagSets[i].list);
  }
  s_gmTagSets.clear();
  s_gmTagSets.shrink_to_fit();
}
