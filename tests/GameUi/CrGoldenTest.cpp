// The creation window drawn through the whole chain into pixels, in the
// content set's art and texts: the step bar (the strip, the current step (2)
// wide with its name on the highlight, the two steps before it ticked, the
// later ones plain), the campaign step's cards and captions, and the sex step's two cards showing the previews
// rendered into their targets: the content builders' person (the recorder's
// stand-in figure) before the cards' backgrounds; the appearance step's four
// pickers, the face picker active, its cells showing the figure and the
// label bands over the pickers' see-through backgrounds, also when the band's
// art was made before the panel's and so holds the lower ids (as after other
// suites' art, the body step's height slider among them).
#include "Base/rtl/FileApi.h"
#include "Engine/Graphics/GrApi.h"
#include "support/content/ContentCharCreate.h"
#include "support/chain/GrChain.h"
#include "support/gameui/CrKit.h"
#include "support/gameui/GmFigureStandIn.h"
#include "support/gameui/GmWindowGolden.h"

#include <gtest/gtest.h>

namespace {

class CrGoldenTest : public GmWindowGoldenOn<CrKit> {
 protected:
  // A frame beyond the picture that shows `file` (256 x 64) from now on: that
  // art takes the renderer's ids before the window's other art does.
  void ArtFirst(uint32_t file) {
    s_file = file;
    const FrId other = FrCreate(FrGetRoot(), 0, 77, ArtProc, 0, u"ArtFirst");
    FrSetRect(other, Vec2{900, 600}, Vec2{64, 16});
    Frame(16);
  }

  // The window on `step` with only `child` shown, at (4, 4) and `size`.
  void ShowStepAlone(uint32_t step, int32_t child, Vec2 size) {
    CrContextSetStep(Ctx(), step);
    for (int32_t id = 0; id < CR_CHILD_TABLE_COUNT; ++id)
      if (id != child && Kid(id)) FrShow(Kid(id), 0);
    FrSetRect(Kid(child), Vec2{4, 4}, size);
  }

 private:
  static uint32_t ArtProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p1);
    if (msg->message == FR_MSG_PAINT_LAYERS && rec && (rec->mask & 1)) {
      static constexpr uint32_t kSize[2] = {256, 64}, kOffset[2] = {0, 0};
      wchar name[FILE_NAME_CHARS];
      FileIdToName(s_file, name);
      const FrRect box = {0, 0, rec->width, rec->height};
      FrAddTexturedRect(msg->frameId, &box, name, kSize, kOffset, kSize, 7, 0, 0, nullptr);
    }
    return FrCallNextProc(msg, p1, p2);
  }
  static inline uint32_t s_file = 0;
};

TEST_F(CrGoldenTest, TheStepBarOnTheSexStep) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OpenWindow();
  ShowStepAlone(CR_STEP_SEX, CR_CHILD_STATE, Vec2{600, 64});
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrStepBar.png", 608, 72, 2);
}

// The campaign step's three cards with their captions legible at the foot
// of each face, in the font's own size.
TEST_F(CrGoldenTest, TheCampaignStepCardsWithTheirCaptions) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  OpenWindow();
  ShowStepAlone(CR_STEP_CHAPTER, CR_CHILD_CHAPTER, Vec2{600, 300});
  for (int i = 0; i < 20; ++i) Frame(100);  // the cards flip up
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrCampaignStep.png", 608, 308, 2);
}

TEST_F(CrGoldenTest, TheSexStepShowsItsRenderedPreviews) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  GrDeviceSetOption(nullptr, GrDeviceGetMode(nullptr), 19, GrDeviceGetOption(nullptr, 19) | CR_SEX_RENDER_TARGETS);
  GmFigureStandIn(ArtArchive());
  OpenWindow();
  CrContextOnProfession(Ctx(), 1);
  ShowStepAlone(CR_STEP_SEX, CR_CHILD_SEX, Vec2{500, 400});
  ASSERT_NE(CrSexTarget(0), nullptr) << "the device renders to textures";
  for (int i = 0; i < 20; ++i) Frame(100);  // the cards flip up
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrSexStep.png", 508, 408, 2);
}

TEST_F(CrGoldenTest, TheAppearanceStepWithOnePickerActive) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  GmFigureStandIn(ArtArchive());
  ArtFirst(kContentCharCreateLabelBand);
  OpenWindow();
  CrContextOnProfession(Ctx(), 1);
  ShowStepAlone(CR_STEP_APPEARANCE, CR_CHILD_APPEARANCE, Vec2{680, 460});
  Frame(16);
  input().HoverIn(FrGetChild(FrGetChild(Kid(CR_CHILD_APPEARANCE), 2), 1));  // the face picker's label
  for (int i = 0; i < 20; ++i) Frame(100);  // the fades and the springs settle
  Draw();
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/CrAppearance.png", 688, 468, 2);
}

}  // namespace
