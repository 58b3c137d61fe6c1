// Skill icons drawn through the whole chain into pixels: a 4 x 4 grid of
// borders by type and elite status, dimmed, the empty slot, the three badge
// kinds with the unmet tint, a half charge, a half recharge clock, a key
// label under a capture burst one second old.
#include "Base/rtl/RandomApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Ui/UiGameWindowApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentSkImage.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

namespace {

class GmCtlSkImageGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
};

// The first skill of the test's game data of the type (0: a type other than
// 4, 6 and 8) and elite status, with profession 10 or not (-1: any).
uint32_t GmSkGoldenSkill(uint32_t type, bool elite, int profession10) {
  for (uint32_t skill = 1; skill <= GM_SKIMG_SKILL_MAX; ++skill) {
    const GmSkIconSkill s = GmSkIconSkillOf(skill);
    const bool other = type == 0 && s.type != 4 && s.type != 6 && s.type != 8;
    if ((s.type == type || other) && ((s.flags & 0x4) != 0) == elite &&
        (profession10 < 0 || (s.profession == 10) == (profession10 == 1)))
      return skill;
  }
  return 0;
}

TEST_F(GmCtlSkImageGoldenTest, IconsBordersBadgesAndOverlays) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  RandSeed(307, 1);
  for (const auto& [file, bytes] : ContentSkImageArt()) archive_.Add(file, 0, bytes);
  const auto typed = GmSkGoldenSkill;
  struct Cell {
    uint32_t skill;
    uint32_t style;
  };
  const uint32_t plain = GM_SKIMG_STYLE_TYPED;
  // Rows from the top: borders; more borders, dimmed and the empty slot;
  // badges and the charge; the clock, the key label, a plain icon and an
  // elite skill without type colours.
  const Cell cells[16] = {
      {typed(4, false, -1), plain}, {typed(6, false, 1), plain},  {typed(6, false, 0), plain}, {typed(8, false, -1), plain},
      {typed(0, false, -1), plain}, {typed(8, true, -1), plain},  {typed(4, false, -1), plain}, {0, plain},
      {typed(4, false, -1), plain}, {typed(4, false, -1), plain}, {typed(4, false, -1), plain}, {typed(6, false, 0), plain},
      {typed(8, false, -1), plain}, {typed(6, false, 1), plain},  {typed(4, false, -1), plain}, {typed(0, true, -1), 0},
  };
  for (const Cell& c : cells) {
    if (!c.skill) continue;
    const uint32_t key = UiGetSkillIcon(c.skill);
    if (archive_.Has(key, 0)) continue;
    archive_.Add(key, 0, ContentSkImageIcon(key));
  }
  FrId icons[16];
  for (int i = 0; i < 16; ++i) {
    const Vec2 at{32.0f * (i % 4), 96.0f - 32.0f * (i / 4)};
    icons[i] = MakeIcon(cells[i].style, 10 + i, at, 32);
    ASSERT_TRUE(cells[i].skill || i == 7) << i;
    Send(icons[i], GM_SKIMG_SKILL, cells[i].skill);
  }
  // The capture burst, one second old when drawn, on the icon with the key
  // label. It reaches over the neighbouring icons, and overlapping models
  // that the frames give one depth draw in the order of their material
  // state ids, which are reused last in, first out and so depend on what
  // the process made before: here the label lies below the burst within one
  // icon, which puts the burst a depth above every neighbour's overlays.
  Send(icons[13], GM_SKIMG_CAPTURE);
  for (int i = 0; i < 4; ++i) Frame(250);
  Send(icons[6], GM_SKIMG_DIMMED, 1);
  const GmSkBadgesRec badges[3] = {{1, 6, 9, 1}, {6, 1, 9, 1}, {6, 6, 2, 1}};
  for (int i = 0; i < 3; ++i) {
    FrId child = FrGetChild(icons[8 + i], GM_SKIMG_CHILD_BADGES);
    if (!child) child = FrCreate(icons[8 + i], 128, GM_SKIMG_CHILD_BADGES, GmSkFxBadgesProc, 0, nullptr);
    FrSetLayer(child, GmSkChildLayer(GM_SKIMG_CHILD_BADGES));
    const FrPlacement fill{FR_ANCHOR_MIN_X | FR_ANCHOR_MIN_Y | FR_ANCHOR_MAX_X | FR_ANCHOR_MAX_Y, 0, 0, 0, 0};
    FrSetPlacement(child, &fill);
    FrSendMsg(child, GM_SKFX_SET2, reinterpret_cast<uintptr_t>(&badges[i]), 0);
  }
  const uint32_t charge[2] = {1, 2};
  Send(icons[11], GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(charge));
  const GmSkTimePair clock{5, 10};
  Send(icons[12], GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  Send(icons[13], GM_SKIMG_KEY, 33);
  Frame(0);
  Frame(0);
  GrChain::ExpectCorner(FrGetDevice(), "tests/Game/Controls/data/GmSkImageGrid.png", 128, 128, 2);
  for (FrId icon : icons) FrDestroy(icon);
}

}  // namespace
