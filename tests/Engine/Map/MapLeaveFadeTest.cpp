// Leaving a map fades every playing sound out over 500 ms: a real sound on
// the recording sound device, the fade's volume steps on the fake clock.
#include "Engine/Map/MapApi.h"

#include "Base/rtl/PropApi.h"
#include "Engine/Sound/SndApi.h"
#include "Engine/Sound/SndCategoryApi.h"
#include "Engine/Sound/SndDecodeTestSupport.h"
#include "Platform/Evt/EvtInternal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t kMlfSoundId = 0x3E5;

class MapLeaveFadeTest : public snddecode::SndDecodeTest {
 protected:
  void SetUp() override {
    SndDecodeTest::SetUp();
    // Real instances, voices that play until told.
    SndGetCacheHooks()->createInstance = m_savedCache.createInstance;
    SndCategoryTestReset();
    RecordingSndScriptOf(RecordingSndKind::First).isPlaying = 1;
    m_archive.Add(kMlfSoundId, 0, snddecode::Mp3Fixture(1, 1.0));
    // The map lives in a context of its own.
    previous_ = ExeGetContext();
    block_ = PropCreate(PROP_FLAG_INTERACTIVE | PROP_FLAG_NO_CTORS);
    ExeSetContext(block_);
    PropSetSlot(PROP_SLOT_EVENT_CONTEXT, &context_);
  }
  void TearDown() override {
    MapSetCurrent(nullptr);
    PropSetSlot(PROP_SLOT_EVENT_CONTEXT, nullptr);
    PropDestroy(block_);
    ExeSetContext(previous_);
    SndStopAll(0);
    SndDecodeTestReset();
    SndCategoryTestReset();
    SndDecodeTest::TearDown();
  }

 private:
  PropSet* previous_ = nullptr;
  PropSet* block_ = nullptr;
  EvtContext context_;
};

TEST_F(MapLeaveFadeTest, PlayingSoundsFadeOutOver500Ms) {
  HSound sound = SndCreate(snddecode::IdName(kMlfSoundId).c_str(), 0);
  for (int i = 0; i < 4; ++i) {
    RunTasks();
    SndCacheStep();
  }
  ASSERT_TRUE(SndIsPlaying(sound));
  ASSERT_TRUE(MapLoad(u"(null)", 0, nullptr, 0));
  RecordingSndLog().clear();
  MapLeave();
  EXPECT_FALSE(MapExists());

  // Half way the gain is a half, at 500 ms silence and the voice let go.
  std::vector<std::string> volumes;
  bool released = false;
  for (uint32_t ms : {0u, 250u, 250u}) {
    m_clock.Advance(ms);
    RecordingSndLog().clear();
    RunTasks(1);
    for (const std::string& op : RecordingSndLog()) {
      if (op.rfind("first.SetVolume(", 0) == 0) volumes.push_back(op);
      released = released || op == "first.Release()";
    }
    EXPECT_EQ(released, ms != 0 && volumes.size() == 3) << ms;
  }
  ASSERT_EQ(volumes.size(), 3u) << testing::PrintToString(volumes);
  const auto mb = [](const std::string& op) { return std::stoi(op.substr(op.find('(') + 1)); };
  const int32_t start = mb(volumes[0]);
  EXPECT_EQ(mb(volumes[1]) - start, SndGainToMillibels(0.5f));
  EXPECT_EQ(mb(volumes[2]) - start, SndGainToMillibels(0.0f));
  HandleClose(sound);
}

}  // namespace
