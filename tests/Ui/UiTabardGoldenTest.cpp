// A tabard drawn into pixels: a 64 x 128 banner of a test cape whose emblem
// (the recording agent view draws a different colour in each quarter and a
// white dot near one corner) shows the quarter turn of its texture.
#include "Ui/UiIconApi.h"
#include "Ui/UiTabardApi.h"
#include "support/ui/UiGoldenKit.h"

namespace {

class UiTabardGoldenTest : public UiGoldenKit {
 protected:
  void TearDown() override {
    UiIconReleaseAll();
    UiGoldenKit::TearDown();
  }
};

TEST_F(UiTabardGoldenTest, BannerShowsTheEmblemTurnedAQuarter) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const uint32_t cape[7] = {0x00FFFF00u, 1, 2, 3, 4, 5, 6};  // its first word: a yellow quarter
  const UiTabardSource source = {3, cape};
  const FrId frame = FrCreate(host, 0, 0, UiTabardProc, reinterpret_cast<uintptr_t>(&source), u"Tabard");
  FrSetRect(frame, {16, 16}, {64, 128});
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiTabardBanner.png", 96, 160);
}

// The overlay's two explicit stages go through the device's stage compiler
// and its check: the emblem over the current colour, the overlay multiplied in.
TEST_F(UiTabardGoldenTest, OverlayIsMultipliedOverTheEmblem) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const uint32_t cape[7] = {0x00FFFF00u, 1, 2, 3, 4, 5, 6};
  const UiTabardSource source = {3, cape};
  const FrId frame =
      FrCreate(host, UI_TABARD_STYLE_OVERLAY, 0, UiTabardProc, reinterpret_cast<uintptr_t>(&source), u"Tabard");
  FrSetRect(frame, {16, 16}, {64, 128});
  for (int i = 0; i < 3; ++i) Frame();
  ExpectCorner("tests/Ui/data/UiTabardBannerOverlay.png", 96, 160);
}

}  // namespace
