// The decode thread running tasks while the game thread creates, polls,
// closes and reaps them, on the mute device (which locks its voice list).
#include "Engine/Sound/SndFilterApi.h"
#include "Engine/Sound/SndThreadApi.h"
#include "Mp3TestUtil.h"
#include "support/TestAssert.h"
#include "support/sound/Mp3StreamMaker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

class SndThreadConcurrency : public ::testing::Test {
 protected:
  void SetUp() override {
    SndTestReset();
    SndDecodeTestReset();
    SndSetDeviceType(SND_DEVICE_MUTE);
    SndInit(1);
    ASSERT_TRUE(SndDecodeThreadRunning());
  }
  void TearDown() override {
    SndTestReset();
    EXPECT_FALSE(SndDecodeThreadRunning());
    SndDecodeTestReset();
  }
  // Polls until the task is done, stepping the sound update meanwhile.
  static int PollUntilDone(HDecodeTask* task, SndVoice** voice) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    uint32_t bytes = 0;
    SndWaveFormat format{};
    while (std::chrono::steady_clock::now() < deadline) {
      if (SndDecodeTaskPoll(task, voice, &bytes, &format)) return 1;
      SndUpdate();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
  }
};

std::vector<uint8_t> SmallMp3() {
  Mp3MakeOptions o;
  o.mode = Mp3Mode::Mono;
  return MakeMp3(MakeTestPcm(TestSignal::Sine, 44100, 1, 0.3), o);
}

TEST_F(SndThreadConcurrency, GameThreadCreatesPollsAndClosesTasksWhileTheThreadRunsThem) {
  static std::atomic<int> callbacks{0};
  callbacks = 0;
  std::vector<uint8_t> mp3 = SmallMp3();
  uint32_t size = uint32_t(mp3.size());
  for (int round = 0; round < 8; ++round) {
    HDecodeTask whole = SndDecodeTaskCreate(nullptr, mp3.data(), size, 0, nullptr);
    // The game thread reads the stream's filter while the thread runs it.
    SndFilter* filter = SndFilterCreate();
    HDecodeTask stream = SndDecodeTaskCreate(nullptr, mp3.data(), size,
                                             SND_PLAY_STREAM | SND_PLAY_LOOP, filter);
    HDecodeTask dropped = SndDecodeTaskCreate(nullptr, mp3.data(), size, 0, nullptr);
    SndDecodeTaskSetDoneCallback(dropped, [](uintptr_t) { ++callbacks; }, 0);
    HandleClose(dropped);  // closed at once, perhaps while it runs

    SndVoice* voice = nullptr;
    ASSERT_EQ(PollUntilDone(&whole, &voice), 1);
    EXPECT_FALSE(whole);
    ASSERT_TRUE(voice);
    SndFadeOut(voice, 30, 0);
    SndGetDevice()->Release(voice);

    SndVoice* streamVoice = nullptr;
    ASSERT_EQ(PollUntilDone(&stream, &streamVoice), 1);
    ASSERT_TRUE(streamVoice);
    SndGetDevice()->Play(nullptr, nullptr, streamVoice);
    for (int i = 0; i < 5; ++i) {
      SndUpdate();
      float level = -1;
      filter->Read(&level);
      EXPECT_GE(level, 0.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    SndFilterRelease(filter);
    SndGetDevice()->Release(streamVoice);
    HandleClose(stream);
  }
  // Everything ends and is reaped; the dropped tasks' callbacks came while
  // the thread ran.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (SndDecodeTaskCount(false) + SndDecodeTaskCount(true) > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    SndUpdate();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(SndDecodeTaskCount(false) + SndDecodeTaskCount(true), 0u);
  EXPECT_EQ(callbacks.load(), 8);
  EXPECT_EQ(SndDecodePendingCount(), 0u);
}

TEST_F(SndThreadConcurrency, StartsAndStopsTwiceInARow) {
  for (int i = 0; i < 2; ++i) {
    SndDecodeThreadStop();
    EXPECT_FALSE(SndDecodeThreadRunning());
    SndDecodeThreadStop();  // stopping a stopped thread does nothing
    EXPECT_EQ(SndDecodeThreadStart(), 1);
    EXPECT_TRUE(SndDecodeThreadRunning());
  }
  EXPECT_XQ_ASSERT(SndDecodeThreadStart(), "runs already");
  EXPECT_TRUE(SndDecodeThreadRunning());
}

}  // namespace
