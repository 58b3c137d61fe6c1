// Two location tags drawn through the whole chain into pixels over a
// sand-coloured parent: on the left a region-2 location in the detail look
// (its base badge, the guild's tinted backing and two progress marks) with
// its label above, on the right a port in the overview look.
#include "Engine/Controls/CtlApi.h"
#include "Game/Windows/Map/GmMapTagApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/fakes/MemArchive.h"
#include "support/gameui/GmMapKit.h"
#include "support/gameui/GmUiArt.h"

#include <gtest/gtest.h>

namespace {

class GmMapTagGoldenTest : public GmMapArchiveKit {
 protected:
  bool OnScreen() const override { return true; }
  bool WithUiArt() const override { return true; }
};

TEST_F(GmMapTagGoldenTest, DetailTagWithLabelBesideOverviewTag) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  ScreenSize(1024, 768);  // one unit a pixel; the bottom-left 256 x 256 halved is the picture
  const uint32_t keep = kGdDemoLocations[3];
  OnMap(kGdMapFixPlain);
  Unlock({keep, kGdMapFixPort});
  Send(150, {{1, N(keep)}, {2, "2"}});  // the first set of the normal pair: two marks, no pulse
  input().Move(Vec2{1000, 700});

  const float u = 2;  // units per picture pixel
  const FrId parent = SandParent(128 * u);
  const FrId detail = FrCreate(parent, GM_MAP_TAG_STYLE, 8 + int32_t(keep), GmMapLocationTagFrameProc, keep, nullptr);
  const FrId overview =
      FrCreate(parent, GM_MAP_TAG_STYLE, 8 + int32_t(kGdMapFixPort), GmMapLocationTagFrameProc, kGdMapFixPort, nullptr);
  const FrId label = FrGetChild(detail, GM_MAP_TAG_CHILD_LABEL);
  ASSERT_NE(label, 0u);
  CtlTextSetTextLayout(label, u"Keep");
  FrSendMsg(overview, GM_MAP_TAG_MSG_OVERVIEW, 1, 0);
  Frame(0);
  // Each tag centred on its point: (34, 64) and (96, 64) of the picture.
  for (const auto& [tag, x] : {std::pair{detail, 34.0f}, std::pair{overview, 96.0f}}) {
    const Vec2 size = FrGetPreferredSize(tag, Vec2{0, 0});
    FrSetRect(tag, Vec2{x * u - size.x / 2, 64 * u - size.y / 2}, size);
    FrShow(tag, 1);
  }
  for (int i = 0; i < 4; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmMapTags.png", 256, 256, 2);
  FrDestroy(parent);
}

}  // namespace
