// The loading frame's picture of the map already loaded: the back buffer
// read back and scaled to powers of two, the agent views hidden meanwhile;
// and the cases that show the art instead.
#include "Engine/Graphics/GrApi.h"
#include "AgentView/AvInternal.h"
#include "Game/View/LdApi.h"
#include "Ui/UiNeighbourApi.h"
#include "support/LogLines.h"
#include "support/agentview/AvKit.h"
#include "support/gameui/LdOutsideRecorder.h"

#include <gtest/gtest.h>

namespace {

class LdFrameCaptureTest : public AvKit {
 protected:
  void SetUp() override {
    AvKit::SetUp();
    ScreenSize(1024, 768);
    outside_ = std::make_unique<LdOutsideRecorder>();
  }
  void TearDown() override {
    if (frame_ && FrExists(frame_)) FrDestroy(frame_);
    capture->onRecord = nullptr;
    outside_.reset();
    AvKit::TearDown();
  }
  // The back buffer's size and whether the device reads it back.
  void Device(uint32_t w, uint32_t h, bool canCapture) {
    const HGrDevice frames = FrGetDevice();
    const uint32_t mode = GrDeviceGetMode(frames);
    GrDeviceSetOption(frames, mode, 10, w);
    GrDeviceSetOption(frames, mode, 11, h);
    const uint32_t features = GrDeviceGetOption(frames, 19);
    GrDeviceSetOption(frames, mode, 19, canCapture ? features | 0x80000 : features & ~0x80000u);
  }
  // The map drawn on the frames' device, as the program has one device.
  FrId Open(uint32_t mission, uint32_t sameMap) {
    record_ = {mission, sameMap, 0};
    GrDeviceSetCurrent(FrGetDevice());
    frame_ = FrCreate(0, 128, 0, LdFrameProc, reinterpret_cast<uintptr_t>(&record_), nullptr);
    GrDeviceSetCurrent(device);
    return frame_;
  }
  GameEvtMissionConnectingRec record_{};
  FrId frame_ = 0;
  std::unique_ptr<LdOutsideRecorder> outside_;
};

// The back buffer scaled to the next powers of two, each at most 1024.
TEST_F(LdFrameCaptureTest, TheMapIsCapturedAndScaledToPowersOfTwo) {
  const struct {
    uint32_t w, h, textureW, textureH;
  } cases[] = {{1280, 1024, 1024, 1024}, {800, 600, 1024, 1024}, {640, 480, 1024, 512}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
    Device(c.w, c.h, true);
    capture->Clear();
    Open(1, 1);
    const LdFrameTestState state = LdFrameTestGetState();
    EXPECT_EQ(state.artFile, 0u) << "a picture of the map";
    EXPECT_EQ(state.pictureWidth, c.textureW);
    EXPECT_EQ(state.pictureHeight, c.textureH);
    uint32_t reads = 0;
    for (const GrTypedRecord& r : capture->Records()) {
      if (r.type != 16) continue;
      ++reads;
      EXPECT_EQ(r.fields[2], c.w) << "routine, format, width, height, pixels";
      EXPECT_EQ(r.fields[3], c.h);
    }
    EXPECT_EQ(reads, 1u) << "the back buffer read once, at its size";
    FrDestroy(frame_);
  }
}

// The agent views are hidden while the back buffer is read, shown after.
TEST_F(LdFrameCaptureTest, TheAgentViewsAreHiddenForTheCapture) {
  AvTestView* view = View(5, Flat().x, Flat().y);
  ASSERT_NE(view, nullptr);
  Device(640, 480, true);
  static AvTestView* s_watched;
  static int s_hiddenAtRead;
  s_watched = view, s_hiddenAtRead = -1;
  capture->onRecord = [](uint32_t, uint32_t type) {
    if (type == 16) s_hiddenAtRead = (s_watched->flags & AV_FLAG_HIDDEN) ? 1 : 0;
  };
  Open(1, 1);
  EXPECT_EQ(s_hiddenAtRead, 1);
  EXPECT_EQ(view->flags & AV_FLAG_HIDDEN, 0u);
}

// Mission 855, no render flag or a device that cannot read back show the art.
TEST_F(LdFrameCaptureTest, TheArtShowsWhenTheMapIsNotToBeCaptured) {
  const struct {
    uint32_t mission, sameMap;
    bool canCapture;
  } cases[] = {{855, 1, true}, {1, 0, true}, {1, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mission);
    Device(1280, 1024, c.canCapture);
    Open(c.mission, c.sameMap);
    EXPECT_NE(LdFrameTestGetState().artFile, 0u);
    FrDestroy(frame_);
  }
}

// A back buffer the device fails to read shows the art, not what the image
// held before.
TEST_F(LdFrameCaptureTest, AFailedReadBackShowsTheArt) {
  Device(640, 480, true);
  capture->ScriptAnswer(16, 1);
  LogLines log;
  Open(1, 1);
  capture->ScriptAnswer(16, 0);
  EXPECT_NE(LdFrameTestGetState().artFile, 0u);
  bool logged = false;
  for (const std::string& line : log.Lines()) logged |= line.find("could not be read") != std::string::npos;
  EXPECT_TRUE(logged);
}

}  // namespace
