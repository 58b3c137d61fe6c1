// The decode thread makes, fills and releases mute voices while the game
// thread's sound update advances them.
#include "Engine/Sound/SndApi.h"
#include "support/fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(SndMuteDevConcurrency, DecodeThreadVoicesWhileUpdating) {
  FakeClock clock;
  SndTestReset();
  SndSetDeviceType(SND_DEVICE_MUTE);
  SndInit(1);
  SndDevice* d = SndGetDevice();
  ASSERT_EQ(d, SndMuteDevice());

  // 16-bit stereo at 44100 Hz takes 4 bytes a frame, so 176400 bytes a second; the 17640-byte
  // voices below hold 100 ms.
  SndWaveFormat f{1, 2, 44100, 176400, 4, 16, 0};
  std::atomic<bool> done{false};
  std::thread decoder([&] {
    for (int i = 0; i < 2000; ++i) {
      SndVoice* v = d->CreateSound(i % 2 ? SND_PLAY_STREAM : 0, &f, 17640, nullptr);
      void *p1, *p2;
      uint32_t s1, s2;
      if (d->Lock(v, 0, 4096, &p1, &s1, &p2, &s2)) d->Unlock(v, p1, s1, p2, s2);
      SndVoiceDesc desc{};
      d->Play(&desc, &f, v);
      uint32_t pos;
      d->GetPosition(v, &pos);
      // The offset must stay inside the buffer even when an update advances the voice between Play
      // and this call.
      EXPECT_LT(pos, 17640u);
      d->IsPlaying(v);
      d->Release(v);
    }
    done = true;
  });
  while (!done) {
    clock.AdvanceUnseen(16);
    SndUpdate();
  }
  // The thread uses the device and this function's locals by reference, so it must end before the
  // reset.
  decoder.join();
  SndTestReset();
}

}  // namespace
