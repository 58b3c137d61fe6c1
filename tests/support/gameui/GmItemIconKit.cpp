/*
 * Runs item icons on made-up pictures and reads back what they paint. SetUp replaces the item
 * picture maker with one that builds a solid colour from the item id, and TearDown removes it. A
 * test registers an item, makes an icon, gives it the item by message, and then inspects the
 * frame's models layer by layer.
 */
#include "support/gameui/GmItemIconKit.h"

#include "Engine/Frame/FrInternal.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Game/Controls/GmCtlItemImageInternal.h"
#include "Client/Item/ItCliApi.h"
#include "Ui/UiIconApi.h"

#include <vector>

// Makes the picture maker return null, for icons without a texture. SetUp and TearDown both clear
// it, so it does not leak into the next test.
bool g_gmItemIconKitNoTexture = false;

namespace {

HGrTexture GmItemIconKitMaker(uint32_t item) {
  // Bright colours, one per item, partly transparent so that the background shows through.
  return g_gmItemIconKitNoTexture ? nullptr : GrBuildSolidTexture(0xA0404040u | (((item * 2654435761u) >> 8) & 0xFFFFFFu));
}

}  // namespace

// Builds an opaque block in columns 4 to 43 and rows 12 to 57 with clear texels around it, so the
// picture's edges can be told apart. The multiplier spreads neighbouring ids over distant colours:
// item 1 gives 0xFF9E3779.
HGrTexture GmItemIconKitFramedPicture(uint32_t item) {
  // 64 x 64 like an item's picture; the quad shows its left 52 texels
  // across the slot's 39 units plus 4, and reaches 5 units below the slot (its rows from 58 on).
  constexpr uint32_t kSide = 64;
  std::vector<uint32_t> pixels(kSide * kSide, 0);
  const uint32_t colour = 0xFF000000u | (((item * 2654435761u) >> 8) & 0xFFFFFFu);
  for (uint32_t y = 12; y < 58; ++y)
    for (uint32_t x = 4; x < 44; ++x) pixels[y * kSide + x] = colour;
  void* levels[1] = {pixels.data()};
  return GrTextureCreate(levels, PIXEL_ARGB8888, {kSide, kSide}, 1, 0);
}

std::vector<GmItemIconModel> GmItemIconPainted(FrId frame) {
  std::vector<GmItemIconModel> out;
  for (uint32_t layer = 0; layer < FR_CONTENT_LAYERS; ++layer) {
    for (HGrModel m : GmSkIconModels(frame, layer)) {
      CIGrModel* model = GrModelFromHandle(m);
      GmItemIconModel row{layer, model->parts[0].color, 0, 0};
      // A model without a texture transform keeps offsets of 0. Otherwise they come from the
      // translation column of its first one.
      if (model->texTransforms.Count()) {
        row.du = model->texTransforms[0].m[0][3];
        row.dv = model->texTransforms[0].m[1][3];
      }
      out.push_back(row);
    }
  }
  return out;
}

// Lists one number per model, lowest layer first: one model in layer 0 and two in layer 1 give "0
// 1 1". A frame with no models gives an empty string.
std::string GmItemIconLayers(FrId frame) {
  std::string s;
  for (const GmItemIconModel& m : GmItemIconPainted(frame)) s += (s.empty() ? "" : " ") + std::to_string(m.layer);
  return s;
}

void GmItemIconKit::SetUp() {
  GmSkIconKit::SetUp();
  prefs_ = std::make_unique<PrDefaultsScope>();
  g_gmItemIconKitNoTexture = false;
  UiIconTestSetItemMaker(GmItemIconKitMaker);
}

// Also clears the image geometry override, which SetUp does not install but a test may have. The
// preferences go before the base fixture they were made on.
void GmItemIconKit::TearDown() {
  UiIconTestSetItemMaker(nullptr);
  GmItImgTestSetGeometry(nullptr);
  g_gmItemIconKitNoTexture = false;
  prefs_.reset();
  GmSkIconKit::TearDown();
}

// The icon starts without an item, which SetItem gives it later. The frame run at the end lets the
// new rectangle take effect before the test looks.
FrId GmItemIconKit::MakeItemIcon(uint32_t flags, Vec2 at, float side, int32_t childId) {
  const GmItemImageCreateRec rec{flags, 0, 0, GM_ITIMG_KIND_NONE};
  const FrId icon = FrCreate(view().frame(), 0, childId, GmCtlItemImageProc, reinterpret_cast<uintptr_t>(&rec), nullptr);
  FrSetRect(icon, at, Vec2{side, side});
  Frame();
  return icon;
}

void GmItemIconKit::AddItem(uint32_t id, uint32_t file, uint32_t flags, uint32_t quantity, bool present) {
  ItCliItemSet(id, file, 1, 0, 0, 0, 0, flags, 0, nullptr);
  ItCliItemSetQuantity(id, quantity);
  // With present false the item exists but its file is not added to the archive. The bytes are
  // mere filler, since the test's maker goes by the item id alone.
  if (present) archive_.Add(file, 0, {1, 2, 3});
}

void GmItemIconKit::SetItem(FrId icon, uint32_t item, uint32_t kind, uint32_t record) {
  const GmItemImageItemRec rec{record, item, kind};
  FrSendMsg(icon, GM_ITIMG_ITEM, reinterpret_cast<uintptr_t>(&rec), 0);
}

uint32_t GmItemIconKit::Ask(FrId icon, uint32_t message) {
  // The preset value shows when the icon did not answer, which an initial 0 would hide.
  uint32_t answer = 0xDEADu;
  FrSendMsg(icon, message, 0, reinterpret_cast<uintptr_t>(&answer));
  return answer;
}
