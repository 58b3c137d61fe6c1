#pragma once
// The item icon suites' fixture: the skill icon kit's archive in memory, the
// item client's items scripted, icons made as solid textures of the item's
// own colour (or none), the preferences at their defaults, and what an icon painted read back per model.
#include "Game/Controls/GmCtlItemImageApi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSkIconKit.h"

#include <cstdint>
#include <memory>
#include <vector>

// One model an item icon painted: its content layer, colour and the texture
// translation that chose its cell.
struct GmItemIconModel {
  uint32_t layer;
  uint32_t colour;
  float du, dv;
};
// Every model the frame shows, by content layer from 0.
std::vector<GmItemIconModel> GmItemIconPainted(FrId frame);
// The layers of those models, in order: "1 2 4".
std::string GmItemIconLayers(FrId frame);
// The item icons' texture maker gives a solid texture of a colour of the
// item's own, or none while this is set.
extern bool g_gmItemIconKitNoTexture;
// A maker for pictures: the item's colour inside a clear margin, as an
// item's own picture is drawn, so that an icon stays inside its slot. The
// solid ones fill the whole picture quad, wider than a slot, and where two
// overlap the draw order of one layer's models decides, which the renderer
// leaves open.
HGrTexture GmItemIconKitFramedPicture(uint32_t item);

class GmItemIconKit : public GmSkIconKit {
 protected:
  void SetUp() override;
  void TearDown() override;
  // An icon under the stand-in at (x, y), `side` units square, drawn once.
  FrId MakeItemIcon(uint32_t flags = 0, Vec2 at = {100, 100}, float side = 64, int32_t childId = 1);
  // An item of the item client: its icon file (put in the archive when
  // `present`), flag word and quantity.
  void AddItem(uint32_t id, uint32_t file, uint32_t flags, uint32_t quantity, bool present = true);
  static void SetItem(FrId icon, uint32_t item, uint32_t kind = GM_ITIMG_KIND_ITEM, uint32_t record = 0);
  static uint32_t Ask(FrId icon, uint32_t message);

 private:
  std::unique_ptr<PrDefaultsScope> prefs_;  // the tint preference is set by tests
};
