// The effects strips drawn through the whole chain into pixels, in the
// content set's art: two skill effects (one counting down) and, in an
// upkeep strip beside them, an upkeep, after their appear animations.
#include "Client/Const/ConstApi.h"
#include "Game/Windows/Effects/GmEffectsApi.h"
#include "Ui/UiGameWindowApi.h"
#include "Ui/UiIconApi.h"
#include "support/chain/GrChain.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentSkImage.h"
#include "support/content/ContentUi.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <bit>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint32_t kEffectGoldenAgent = 9;

class GmEffectGoldenTest : public GmSkIconKit {
 protected:
  bool OnScreen() const override { return true; }
  void SetUp() override {
    GmSkIconKit::SetUp();
    prefs_ = std::make_unique<PrDefaultsScope>();
    UiIconCreateImageList();
    UseSetStrings();
    input().Move(Vec2{1000, 700});
    for (const ContentUiFile& f : ContentUiArtFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
    for (const auto& [file, bytes] : ContentSkImageArt())
      if (!archive_.Has(file, 0)) archive_.Add(file, 0, bytes);
    // The value icons' pictures and the icon frame, as the content set holds them.
    for (const ContentUiFile& f : ContentGameUiFiles())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  }
  void TearDown() override {
    for (FrId f : opened_)
      if (FrExists(f)) FrDestroy(f);
    UiIconReleaseAll();
    prefs_.reset();
    GmSkIconKit::TearDown();
  }
  FrId Open(int32_t child, uint32_t style, Vec2 at, Vec2 size) {
    const FrId f = view().Open(child, GmEffectProcOwn, 0, style);
    FrSetRect(f, at, size);
    FrSendMsg(f, GM_EFFECT_MSG_AGENT, kEffectGoldenAgent, 0);
    opened_.push_back(f);
    return f;
  }
  static std::string Num(uint32_t v) { return std::to_string(v); }

  std::vector<FrId> opened_;
  std::unique_ptr<PrDefaultsScope> prefs_;
  AvRecorderScope av_;
};

TEST_F(GmEffectGoldenTest, TwoEffectsAndAnUpkeep) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  const std::vector<uint32_t> s = Skills(3);
  ASSERT_EQ(s.size(), 3u);
  Open(75, 0, Vec2{4, 4}, Vec2{120, 52});
  Open(103, GM_EFFECT_STYLE_UPKEEP, Vec2{140, 4}, Vec2{52, 52});
  Frame(0);
  WsKitCore::Send(66, {{1, Num(kEffectGoldenAgent)}, {2, Num(s[0])}, {3, "0"}, {4, "1"},
            {5, Num(std::bit_cast<uint32_t>(20.0f))}});
  WsKitCore::Send(66, {{1, Num(kEffectGoldenAgent)}, {2, Num(s[1])}, {3, "0"}, {4, "2"}, {5, "0"}});
  WsKitCore::Send(63, {{1, "21"}, {2, Num(kEffectGoldenAgent)}, {3, Num(s[2])}, {4, "0"}, {5, "3"}});
  for (int i = 0; i < 8; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmEffectStrips.png", 256, 64, 2);
}

// The value icons' pictures come from their own files through the blended
// image lists: the morale above and below 100 and the counter, each under
// its number.
TEST_F(GmEffectGoldenTest, MoraleAndCounterPictures) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no GL context";
  Open(75, 0, Vec2{4, 4}, Vec2{120, 52});
  FrSendMsg(Open(75, 0, Vec2{132, 4}, Vec2{120, 52}), GM_EFFECT_MSG_AGENT, kEffectGoldenAgent + 1, 0);
  Frame(0);
  WsKitCore::Send(157, {{1, Num(kEffectGoldenAgent)}, {2, "115"}});
  WsKitCore::Send(148, {{1, Num(kEffectGoldenAgent)}, {2, "5"}});
  WsKitCore::Send(157, {{1, Num(kEffectGoldenAgent + 1)}, {2, "90"}});
  for (int i = 0; i < 40; ++i) Frame(100);
  Frame(0);
  GrChain::ExpectCornerReduced(FrGetDevice(), "tests/GameUi/data/GmEffectValues.png", 256, 64, 2);
}

}  // namespace
