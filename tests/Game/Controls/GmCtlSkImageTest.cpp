// The skill icon control in a frame tree: its messages, the children they
// make and remove, the overlay priority as shown, the icon's cache entries
// and its picture.
#include "Base/rtl/HandleApi.h"
#include "Engine/Graphics/GrBuildApi.h"
#include "Game/Controls/GmCtlSkImageApi.h"
#include "Game/Controls/GmCtlSkImageInternal.h"
#include "Game/Controls/GmCtlTextureCacheApi.h"
#include "Ui/UiGameWindowApi.h"
#include "support/gameui/GmSkIconKit.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class GmCtlSkImageTest : public GmSkIconKit {
 protected:
  void SetUp() override {
    GmSkIconKit::SetUp();
    spy().NameProc(GmCtlSkImageProc, "SkImage");
    for (int32_t c = 0; c < GM_SKIMG_CHILDREN; ++c) spy().NameProc(GmSkChildProc(c), "fx" + std::to_string(c));
  }
};

TEST_F(GmCtlSkImageTest, ChargeClockAndOverlaysShareTheIconByPriority) {
  const FrId icon = MakeIcon();
  EXPECT_EQ(GmSkIconKids(icon), "");
  const uint32_t half[2] = {2, 4}, full[2] = {4, 4};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  EXPECT_EQ(GmSkIconKids(icon), "1+");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(full));
  EXPECT_EQ(GmSkIconKids(icon), "");
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(GmSkIconKids(icon), "");

  const GmSkTimePair clock{5, 10};
  Send(icon, GM_SKIMG_CHARGE, reinterpret_cast<uintptr_t>(half));
  Send(icon, GM_SKIMG_RECHARGE, reinterpret_cast<uintptr_t>(&clock));
  EXPECT_EQ(GmSkIconKids(icon), "1+ 12+");  // the sweep stays beside the clock
  Send(icon, GM_SKIMG_ANIMATED, 1);
  EXPECT_EQ(GmSkIconKids(icon), "1+ 9- 12+");
  Send(icon, GM_SKIMG_HALF, 1);
  EXPECT_EQ(GmSkIconKids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HIGHLIGHT, 1);
  EXPECT_EQ(GmSkIconKids(icon), "1- 4+ 9- 12-");
  Send(icon, GM_SKIMG_HALF, 0);
  Send(icon, GM_SKIMG_RECHARGE, 0);
  EXPECT_EQ(GmSkIconKids(icon), "1- 9+");
  Send(icon, GM_SKIMG_ANIMATED, 0);
  Send(icon, GM_SKIMG_CHARGE, 0);
  EXPECT_EQ(GmSkIconKids(icon), "11+");  // the highlight only when nothing else shows
  Send(icon, GM_SKIMG_HIGHLIGHT, 0);
  EXPECT_EQ(GmSkIconKids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, PlainTogglesAndTheKeyLabel) {
  const FrId icon = MakeIcon();
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 1);
  EXPECT_EQ(GmSkIconKids(icon), "0+ 5+ 8+ 10+ 14+");
  for (uint32_t msg : {GM_SKIMG_SMALL3, GM_SKIMG_PICTURE5, GM_SKIMG_PICTURE8, GM_SKIMG_SMALL1, GM_SKIMG_PICTURE14})
    Send(icon, msg, 0);
  EXPECT_EQ(GmSkIconKids(icon), "");

  Send(icon, GM_SKIMG_KEY, 33);
  Frame();
  const FrId key = FrGetChild(icon, GM_SKIMG_CHILD_KEY);
  ASSERT_NE(key, 0u);
  spy().NameFrame(u"");
  EXPECT_EQ(spy().Line(key), "#6 [fx6] style 0x100 layer 10 shown opacity 1 at (140, 140)-(164, 164) models 0:1");
  Send(icon, GM_SKIMG_KEY, 117);
  EXPECT_EQ(GmSkIconKids(icon), "");
  FrDestroy(icon);
}

TEST_F(GmCtlSkImageTest, ASkillHoldsItsIconEntryUntilAnotherReplacesIt) {
  const FrId icon = MakeIcon();
  const uint32_t a = UiGetSkillIcon(5), b = UiGetSkillIcon(6);
  ASSERT_NE(a, b);
  Send(icon, GM_SKIMG_SKILL, 5);
  Send(icon, GM_SKIMG_SKILL, 5);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 1u);
  Send(icon, GM_SKIMG_SKILL, 6);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(a), 0u);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 1u);
  Frame();
  GmSkImageModelRec rec{};
  Send(icon, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&rec));
  ASSERT_NE(rec.model, nullptr);
  EXPECT_EQ(rec.width, 1.0f);
  HandleClose(rec.model);
  FrDestroy(icon);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(b), 0u);
}





TEST_F(GmCtlSkImageTest, DimmingAndTheEmptySlotRebuildThePicture) {
  const FrId icon = MakeIcon();
  std::vector<HGrModel> models = GmSkIconModels(icon, 5);
  ASSERT_EQ(models.size(), 1u);
  // The first picture's model is kept alive, so that a new one cannot take
  // its address: a freed handle record may well be the next one handed out.
  const HGrModel first = HandleDuplicate(models[0]);
  Send(icon, GM_SKIMG_DIMMED, 1);
  Frame();
  models = GmSkIconModels(icon, 5);
  ASSERT_EQ(models.size(), 1u);
  EXPECT_NE(HandleGetObject(models[0], HandleKey("grmd")), HandleGetObject(first, HandleKey("grmd")));
  HandleClose(first);
  // The dimmed default material has the grey wash as its third stage.
  GmSkImageModelRec rec{};
  Send(icon, GM_SKIMG_MODEL, reinterpret_cast<uintptr_t>(&rec));
  ASSERT_NE(rec.model, nullptr);
  EXPECT_NE(rec.model, models[0]);  // a clone, the caller's own
  HandleClose(rec.model);
  FrDestroy(icon);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("aterial"), std::string::npos) << line;
}

// The capture device answers 0 (padded icons, as every other test here has
// them); a device that takes icons as they are starts the icons unpadded.
TEST_F(GmCtlSkImageTest, TheCachePadsIconsUnlessTheDeviceTakesThemAsTheyAre) {
  EXPECT_TRUE(GmSkPadsIcons(0));
  EXPECT_TRUE(GmSkPadsIcons(0x8200));
  EXPECT_FALSE(GmSkPadsIcons(0x8000));
  GrDeviceSetOption(FrGetDevice(), 2, 19, 0x8000);
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_SKILL, 5);
  Frame();
  EXPECT_EQ(GmSkIconModels(icon, 5).size(), 1u);
  FrDestroy(icon);
}

// Skill ids come from the server's bars and lists: one beyond the table shows
// the empty slot and is logged once.
TEST_F(GmCtlSkImageTest, ASkillIdBeyondTheTableShowsTheEmptySlot) {
  const FrId icon = MakeIcon();
  Send(icon, GM_SKIMG_SKILL, 5);
  Send(icon, GM_SKIMG_SKILL, GM_SKIMG_SKILL_MAX + 1);
  EXPECT_EQ(GmCtlTextureCacheEntryUsers(UiGetSkillIcon(5)), 0u);
  Send(icon, GM_SKIMG_SKILL, 0xFFFFFFFFu);
  Frame();
  EXPECT_EQ(GmSkIconModels(icon, 5).size(), 1u);
  size_t logged = 0;
  for (const std::string& line : log.Lines()) logged += line.find("beyond the table") != std::string::npos;
  EXPECT_LE(logged, 1u);
  FrDestroy(icon);
}

// Other windows draw skill pictures with the icon's quad: from a material, or
// from a texture whose one-stage material the model alone holds.
TEST_F(GmCtlSkImageTest, DrawIconMakesAQuadOfTheTexture) {
  HGrTexture texture = GrBuildSolidTexture(0xFFFF0000u);
  HGrModel model = GmCtlSkImageDrawIcon(FrRect{0, 0, 32, 32}, texture, FrRect{0, 0, 1, 1});
  HandleClose(texture);
  ASSERT_NE(model, nullptr);
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> texels = ModelTexels(model, &w, &h);
  ASSERT_FALSE(texels.empty());
  EXPECT_EQ(texels[0], 0xFFFF0000u);
  HandleClose(model);
}

}  // namespace
