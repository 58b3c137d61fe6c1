// The store's look drawn through the whole chain into pixels: the scene of
// state 9 with two background models mid-blend under the overlay and its
// band, a row of store buttons in looks 0 to 4 (the tab selected, the
// action button pulsing) and the spring-sale banner with its label.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Model/MdlInstApi.h"
#include "Engine/Text/TextApi.h"
#include "Game/Store/StoreApi.h"
#include "Ui/Controls/UiCtlInstanceApi.h"
#include "support/Png.h"
#include "support/content/ContentStore.h"
#include "support/ui/UiGoldenKit.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class StoreGoldenBackdrop;
StoreGoldenBackdrop* g_storeGoldenBackdrop = nullptr;

// The scene behind a window of its own, as the store window will hold it.
class StoreGoldenBackdrop : public UiCtlInstance {
 public:
  StoreGoldenBackdrop() { g_storeGoldenBackdrop = this; }
  static uint32_t OnClass(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
    if (msg->message == FR_MSG_CLASS_QUERY) *reinterpret_cast<const FrClassQueryRec*>(p1)->style |= FR_STYLE_CLIP;
    return FrCallNextProc(msg, p1, p2);
  }
  void OnAttach(uintptr_t) override {
    StoreSceneCreate(&scene);
    FrListen(frameId, FR_MSG_CUSTOM_RENDER);
  }
  ~StoreGoldenBackdrop() override {
    StoreSceneDestroy(&scene);
    g_storeGoldenBackdrop = nullptr;
  }
  void OnPaint(uintptr_t p) override {
    const auto* rec = reinterpret_cast<const FrPaintRec*>(p);
    StoreFramePaint(&scene, frameId, rec->mask, rec->height);
  }
  void OnCustomRender(uintptr_t p) override {
    StoreFrameRenderScene(&scene, frameId, *reinterpret_cast<const FrCustomRenderRec*>(p));
  }
  StoreScene scene;
};

class StoreGoldenTest : public UiGoldenKit {
 protected:
  void SetUp() override {
    UiGoldenKit::SetUp();
    UseUiWords();
    UseUiFonts();
    ContentStorePutArchive(&Archive());
  }
};

TEST_F(StoreGoldenTest, SceneButtonsAndBanner) {
  if (!Drawing()) GTEST_SKIP() << "no GL context";
  const FrId backdrop = FrCreate(host, 0, 20, UiCtlInstanceProc<StoreGoldenBackdrop>, 0, nullptr);
  FrSetRect(backdrop, {0, 0}, {800, 600});
  ASSERT_TRUE(g_storeGoldenBackdrop);
  StoreScene& scene = g_storeGoldenBackdrop->scene;
  // The start page's blue pillars fully in, then the shop state's golden
  // cones fading in over them.
  scene.state = 0;
  StoreFrameSetTheme(&scene);
  for (int i = 0; i < 60; ++i) StoreFrameTick(&scene, 0.05f);
  scene.state = 9;
  StoreFrameSetTheme(&scene);
  StoreFrameTick(&scene, 0.12f);

  const uint32_t looks[5] = {STORE_BTN_STYLE_LOOK0, STORE_BTN_STYLE_LOOK1, STORE_BTN_STYLE_LOOK2,
                             STORE_BTN_STYLE_LOOK3, STORE_BTN_STYLE_LOOK4};
  const char16_t* captions[5] = {u"Home", u"Back", u"Next", u"Cart", u"Buy"};
  FrId buttons[5] = {};
  for (int i = 0; i < 5; ++i) {
    buttons[i] = FrCreate(backdrop, looks[i], 30 + i, StoreButtonProc,
                          reinterpret_cast<uintptr_t>(TextEncodedOrLiteral(captions[i])), nullptr);
    FrSetRect(buttons[i], {24 + i * 152.0f, 24}, {144, 40});
  }
  CtlSendMsg(buttons[0], STORE_MSG_SELECT, 1);
  CtlSendMsg(buttons[4], STORE_MSG_PULSE, 1);
  const FrId banner = FrCreate(backdrop, 0, 40, StoreBannerProc, 2, nullptr);
  FrSetRect(banner, {0, 300}, {800, 192});
  MouseAt(EVT_MOUSE_MOVE, 1150, 850, 0);
  // Until the picture holds still: the models' textures arrive in their own
  // time, which a busy machine stretches.
  PngImage last;
  const auto loaded = [&scene] {
    for (HModel m : scene.models)
      if (!ModelIsLoaded(m)) return false;
    return true;
  };
  for (int i = 0, same = 0; i < 1000 && (same < 10 || !loaded()); ++i) {
    Frame(0);
    usleep(2000);
    PngImage now = GrChain::Screen(FrGetDevice());
    same = now.rgb == last.rgb ? same + 1 : 0;
    last = std::move(now);
  }
  const float w0 = scene.weights[0].value, w1 = scene.weights[1].value;
  EXPECT_GT(w0, 0.2f);
  EXPECT_GT(w1, 0.2f);
  ExpectCorner("tests/Game/Store/data/StoreSceneControls.png", 800, 600);
}

}  // namespace
