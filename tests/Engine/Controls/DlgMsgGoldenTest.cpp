// A golden picture of a message dialog drawn through the whole chain
// (renderer, Direct3D 9 layer, GL executor): an icon from the program-wide
// list, a two-line message with a link, a check box and three buttons. The
// test font draws each character as a solid box.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/DlgMsgInternal.h"
#include "Engine/Graphics/GrApi.h"
#include "Engine/Image/ImgApi.h"
#include "support/controls/CtlKit.h"

namespace {

class DlgMsgGoldenTest : public CtlKit {
 protected:
  bool OnScreen() const override { return true; }
  void TearDown() override {
    DlgMsgOnShutdown(nullptr, nullptr);
    CtlKit::TearDown();
  }
};

TEST_F(DlgMsgGoldenTest, IconMessageWithALinkCheckBoxAndThreeButtons) {
  UseStrings({u"Save the changes to <a=3>the file</a>?<br>They are lost otherwise.", u"Yes", u"No", u"Cancel",
              u"Always"});
  // Icon cells 0 to 2 in three colours; the dialog shows cell 1.
  HFrameImageList icons = FrImgListCreate(PIXEL_ARGB8888, 7, 0, 32, 32, 0);
  const uint32_t colours[3] = {0xFFE04040, 0xFF40C040, 0xFF4060E0};
  for (uint32_t cell = 0; cell < 3; ++cell) {
    ASSERT_EQ(FrImgListAlloc(icons), cell);
    ImgLevelTable mem = ImgMemAlloc(PIXEL_ARGB8888, {32, 32}, 1, nullptr);
    auto* texels = static_cast<uint32_t*>(mem[0]);
    for (uint32_t i = 0; i < 32 * 32; ++i) texels[i] = (i / 32 + i % 32) % 8 < 4 ? colours[cell] : 0xFFFFFFFF;
    HGrTexture t = GrTextureCreate(mem, PIXEL_ARGB8888, {32, 32}, 1, GR_TEX_MODIFIABLE | GR_TEX_ONE_LEVEL);
    MemFree(mem);
    FrImgListCopyTexture(icons, cell, t, {0, 0}, 0, 0);
    HandleClose(t);
  }
  DlgMsgSetIconImages(icons);
  HandleClose(icons);

  constexpr uint32_t style = DLG_MSG_STYLE_PAIR_A | DLG_MSG_STYLE_PAIR_B | DLG_MSG_STYLE_MORE |
                             DLG_MSG_STYLE_CHECKBOX | DLG_MSG_STYLE_ICON1;
  DlgMsgCreateRec rec = {Encoded(0)};
  const FrId dialog = Spied(DlgMsgProc, 0, style, reinterpret_cast<uintptr_t>(&rec), {100, 100, 400, 200});
  CtlSendMsg(dialog, 78, reinterpret_cast<uintptr_t>(Encoded(1)));  // button 6
  CtlSendMsg(dialog, 76, reinterpret_cast<uintptr_t>(Encoded(2)));  // button 4
  CtlSendMsg(dialog, 73, reinterpret_cast<uintptr_t>(Encoded(3)));  // button 2
  CtlSendMsg(dialog, 75, reinterpret_cast<uintptr_t>(Encoded(4)));  // the check box
  CtlSendMsg74(dialog, 1);
  Arrive();
  const Vec2 size = FrGetPreferredSize(dialog, {0, 0});
  FrSetRect(dialog, {100, 100}, size);
  Frame();
  Frame();
  const FrId content = CtlViewGetContent(FrGetChild(dialog, DLG_MSG_CHILD_VIEW));
  ASSERT_TRUE(FrGetChild(content, 2)) << "the link's button";
  GrChain::ExpectGolden(device, "tests/Engine/Controls/data/DlgMsgGolden.png");
}

}  // namespace
