// The 58 icon sets of the location tags: one image list each, cut into cells
// of the set's layout, with the cell point placed on the tag's centre and the
// transparent margins that do not count towards the tag's size.
#include "Base/rtl/AssertApi.h"
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Game/Controls/GmWinResetApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "Game/Windows/Map/GmMapTagTablesApi.h"

namespace {

// Builds and frees the one table that holds an image list for each icon set of the location tags.
// Each set row names a layout and a picture file; the build joins the two into one entry, in row
// order, so a set number is also the index into the table. The table is empty between a destroy
// and the next build, and a second build without a destroy asserts.
std::vector<GmMapTagIconSet> s_gmTagSets;

const bool s_gmTagSetsReset = GmWinResetRegister("GmMapTagIconSet", GmMapTagIconSetsDestroy);

}  // namespace

const GmMapTagIconLayout& GmMapTagLayout(uint32_t index) {
  EDASSERTMSG(index < GM_MAP_TAG_LAYOUT_COUNT, "GmMapCtlLocationTag: a layout above 22");
  return GM_MAP_TAG_LAYOUTS[index];
}

const GmMapTagIconSetRow& GmMapTagSetRow(uint32_t set) {
  EDASSERTMSG(set < GM_MAP_TAG_SET_COUNT, "GmMapCtlLocationTag: a set above 57");
  return GM_MAP_TAG_SET_ROWS[set];
}

const std::vector<GmMapTagIconSet>& GmMapTagIconSets() { return s_gmTagSets; }

void GmMapTagIconSetsBuild() {
  EDASSERTMSG(s_gmTagSets.empty(), "GmMapCtlLocationTag: the icon sets exist already");
  s_gmTagSets.reserve(GM_MAP_TAG_SET_COUNT);
  for (const GmMapTagIconSetRow& row : GM_MAP_TAG_SET_ROWS) {
    const GmMapTagIconLayout& l = GM_MAP_TAG_LAYOUTS[row.layout];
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
    // A one-cell row has a page no larger than its cell, so the layout's page size and cell count
    // are set aside for it.
    const uint32_t pageW = row.oneCell ? l.cellW : l.pageW, pageH = row.oneCell ? l.cellH : l.pageH;
    HFrameImageList built = FrImgListLoad(PixelFormat(row.format), row.stageOp, GM_MAP_TAG_IMG_STAGE_FLAGS, l.cellW,
                                          l.cellH, pageW, pageH, name, set.cells);
    // The table keeps its own duplicate, and the loaded handle is closed at once. A failed load
    // leaves null here and the build goes on; the assert in the destroy is where it shows.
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
  // Emptying the table is what lets the next build pass its assert.
  s_gmTagSets.clear();
  s_gmTagSets.shrink_to_fit();
}
