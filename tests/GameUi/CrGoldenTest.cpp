// The creation window drawn through the whole chain into pixels, in the
// content set's art and texts: the step bar (the strip, the current step (2)
// wide with its name on the highlight, the two steps before it ticked, the
// later ones plain), and the sex step's two cards showing the previews
// rendered into their targets: the content builders' person (the recorder's
// stand-in figure) before the cards' backgrounds.
#include "Engine/Graphics/GrApi.h"
#include "support/chain/GrChain.h"
#include "support/gameui/CrKit.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class CrGoldenTest : public GmWindowGoldenOn<CrKit> {};

TEST_F(CrGoldenTest, TheStepBarOnTheSexStep) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OpenWindow();
  CrContextSetStep(Ctx(), CR_STEP_SEX);
  for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id)
    if (id != CR_CHILD_STATE && Kid(id)) FrShow(Kid(id), 0);
  FrSetRect(Kid(CR_CHILD_STATE), Vec2{4, 4}, Vec2{600, 64});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrStepBar.png", 608, 72, 2);
}

TEST_F(CrGoldenTest, TheSexStepShowsItsRenderedPreviews) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  GrDeviceSetOption(nullptr, GrDeviceGetMode(nullptr), 19, GrDeviceGetOption(nullptr, 19) | CR_SEX_RENDER_TARGETS);
  GmFigureStandIn(ArtArchive());
  OpenWindow();
  CrContextOnProfession(Ctx(), 1);
  CrContextSetStep(Ctx(), CR_STEP_SEX);
  for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id)
    if (id != CR_CHILD_SEX && Kid(id)) FrShow(Kid(id), 0);
  FrSetRect(Kid(CR_CHILD_SEX), Vec2{4, 4}, Vec2{500, 400});
  ASSERT_NE(CrSexTarget(0), nullptr) << "the device renders to textures";
  for (int i = 0; i < 20; ++i) Frame(100);  // the cards flip up
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrSexStep.png", 508, 408, 2);
}

}  // namespace
