// The stage shader keeps stencil off for the agent view's own materials:
// three frames of a fight's pieces (characters with their bars, the target's
// marker, footprints of both modes) drawn through the back end over the
// recording executor, every draw's state read back.
#include "AgentView/AvFootprintInternal.h"
#include "AgentView/AvInternal.h"
#include "Engine/Graphics/GrTransApi.h"
#include "Host/Gfx/HostGfxRecordApi.h"
#include "support/agentview/AvFightScene.h"
#include "support/agentview/AvFootprintKit.h"
#include "support/agentview/AvKitMission.h"
#include "support/content/ContentPartTexture.h"

#include <memory>

namespace {

// Draws the same small fight twice, with plain and then shaded footprints, and checks a render
// state in the recorded draws. The fixture builds its chain around a HostGfxRecorder and keeps a
// pointer to it, so the test can read the draws back after rendering. Each pass restarts the
// footprints, places two characters and a short track, then collects and renders both into the
// shared draw list for three frames. The log is cleared after this setup, so the check covers the
// frames' own draws.
constexpr uint32_t kAvFightStencilSize = 128;
// The bar's and the marker's texture files, as the character view names them.
constexpr uint32_t kAvFightBarFile = 95099, kAvFightMarkerFile = 104587;

uint32_t AvFightOpaque(uint32_t, uint32_t, uint32_t) { return 0xFFC0C0C0u; }

class AvFightStencilTest : public AvFootprintKit {
 protected:
  bool OnScreen() const override { return true; }
  // The chain takes ownership of the recorder, so the raw pointer is taken before the move and is
  // valid only while the chain lives.
  std::unique_ptr<GrChain> MakeChain() override {
    auto recorder = std::make_unique<HostGfxRecorder>();
    recorder_ = recorder.get();
    return std::make_unique<GrChain>(std::move(recorder));
  }
  void SetUp() override {
    MsCliStartup();  // contexts made from here on hold a mission client (the instance type)
    AvFootprintKit::SetUp();
    SquareDevice(kAvFightStencilSize);
    archive.Add(kAvFightBarFile, 0, ContentPartTexture(PIXEL_ARGB8888, 256, 128, 1, AvFightOpaque));
    archive.Add(kAvFightMarkerFile, 0, ContentPartTexture(PIXEL_ARGB8888, 32, 32, 1, AvFightOpaque));
    AvCharCreateTemplate();
  }

  // Adds flags to those KitChar already set; health is a fraction, so 0.3 is a bar at 30 percent.
  // Returns null when the kit makes no view.
  AvCharView* Char(uint32_t id, float x, float y, uint32_t allegiance, uint32_t flags, float health) {
    AvCharView* v = KitChar(id, x, y, allegiance);
    if (!v) return nullptr;
    v->flags |= flags;
    v->bar.SetFraction(health);
    return v;
  }

  HostGfxRecorder* recorder_ = nullptr;
};

TEST_F(AvFightStencilTest, NoDrawOfAFightFrameEnablesStencil) {
  if (!chain || !chain->Ready()) GTEST_SKIP() << "no drawing chain";
  for (const bool shaded : {false, true}) {
    SCOPED_TRACE(shaded ? "shaded prints" : "plain prints");
    AvFootprintShutdown();
    Start(shaded);
    ASSERT_TRUE(AvKitSetInstanceType(1));
    const Vec2 at = Flat();
    // Each pass has its own ids, 80 and 81 or 90 and 91.
    const uint32_t base = shaded ? 90 : 80;
    std::vector<AvCharView*> views = {
        Char(base, at.x, at.y - 60, 1, AV_FLAG_HOVERED, 1),
        Char(base + 1, at.x, at.y + 60, 6, AV_FLAG_TARGET, 0.3f),
    };
    for (AvCharView* v : views) ASSERT_NE(v, nullptr);
    // Consecutive steps lie about 28 units apart (20 along, 20 across), well beyond the 3 units
    // within which a new print is dropped.
    for (int step = 0; step < 6; ++step)
      Step(at.x - 60 + 20.0f * float(step), at.y + ((step & 1) ? -10.0f : 10.0f), 1, uint32_t(step & 1));

    const Vec3 eye{at.x - 260, at.y, AV_FIGHT_FLOOR - 200}, target{at.x, at.y, AV_FIGHT_FLOOR - 40};
    GrTransIdentity(GR_STACK_VIEW);
    GrTransLookAt(GR_STACK_VIEW, eye, target, {0, 0, -1});
    AvSeqSetCamera(eye, target);
    recorder_->ClearLog();
    bool printsDrawn = false;
    for (int frame = 0; frame < 3; ++frame) {
      drawn.SetCount(0);
      for (AvCharView* v : views) ASSERT_TRUE(v->CollectDraw(false, 0, &drawn));
      // The list holds only the characters' models here; the prints are appended afterwards.
      for (HGrModel m : drawn) GrModelSetCamera(m);
      const uint32_t before = drawn.Count();
      AvFootprintCollect(target, &drawn);
      // Without this the stencil check could pass on frames that held no prints.
      printsDrawn |= drawn.Count() > before;
      const uint32_t clear = 0xFF203040;
      GrDeviceBeginScene(device);
      GrDeviceClear(device, 7, &clear);
      GrDeviceRenderModels(device, drawn.Count(), drawn.Data(), 0);
      GrDeviceEndScene(device);
      GrDevicePresent(device);
      AdvanceMs(16);
    }
    GrChain::Screen(device);
    EXPECT_TRUE(printsDrawn);
    const std::vector<HostGfxSnapshot>& draws = recorder_->Draws();
    // An empty log would let the loop below pass without checking anything.
    ASSERT_FALSE(draws.empty());
    for (size_t i = 0; i < draws.size(); ++i)
      EXPECT_EQ(draws[i].state.renderStates[HOST_GFX_RS_STENCILENABLE], 0u) << "draw " << i << " of " << draws.size();
    for (AvCharView* v : views) AvManagerRemove(v);
  }
}

}  // namespace
