// A decode-like thread fills a stream's ring and makes and drops voices while
// the output thread mixes in real time and the game thread changes volumes.
#include "Engine/Sound/SndApi.h"
#include "support/sound/AudioCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

namespace {

int s_window;

TEST(SndFModDevConcurrency, RingFillsWhileTheOutputMixes) {
  HaOutputConfig config;
  config.kind = HA_OUTPUT_NULL;  // its own thread, paced in real time
  AudioCaptureScope scope(441, config);
  SndTestReset();
  SndHooks saved = *SndGetHooks();
  SndGetHooks()->fmodDevice = SndFModDevice;
  SndFModTestReset();
  SndSetWindow(&s_window);
  SndSetDeviceType(SND_DEVICE_FMOD);
  SndInit(1);
  SndDevice* d = SndGetDevice();
  ASSERT_EQ(d, SndFModDevice());

  SndWaveFormat f{1, 2, 44100, 176400, 4, 16, 0};
  constexpr uint32_t kRing = 17640;  // 100 ms
  SndVoice* stream = d->CreateSound(SND_PLAY_STREAM, &f, kRing, nullptr);
  ASSERT_NE(stream, nullptr);
  SndVoiceDesc desc{};
  desc.flags = SND_PLAY_STREAM;
  desc.pitch = 1.0f;
  d->Play(&desc, &f, stream);

  std::atomic<bool> done{false};
  std::thread decoder([&] {
    uint32_t filled = 0;
    for (int i = 0; i < 400; ++i) {
      // Refill the half behind the play cursor, as the stream refill does.
      uint32_t pos = 0;
      if (d->GetPosition(stream, &pos)) EXPECT_LT(pos, kRing);
      void *p1, *p2;
      uint32_t s1, s2;
      if (d->Lock(stream, filled, kRing / 2, &p1, &s1, &p2, &s2)) {
        std::memset(p1, i & 0x7F, s1);
        if (p2) std::memset(p2, i & 0x7F, s2);
        d->Unlock(stream, p1, s1, p2, s2);
      }
      filled = (filled + kRing / 2) % kRing;
      EXPECT_TRUE(d->IsPlaying(stream));
      // A short one-shot made, played, copied and dropped.
      SndVoice* shot = d->CreateSound(0, &f, 4096, nullptr);
      SndVoiceDesc once{};
      d->Play(&once, &f, shot);
      SndVoice* copy = d->Duplicate(shot);
      d->SetVolume(copy, -300);
      d->Release(shot);
      d->Release(copy);
      if (i % 4 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    done = true;
  });
  const SndVec3 at = {0, 0, 0}, forward = {0, 1, 0};
  int32_t mb = 0;
  while (!done) {
    d->SetVolume(stream, mb);
    mb = mb <= -3000 ? 0 : mb - 100;
    d->SetListener(&at, &forward);
    d->Update();
    std::this_thread::yield();
  }
  decoder.join();
  d->StopLooping(stream);
  d->Release(stream);
  SndShutdown();
  SndFModTestReset();
  SndSetWindow(nullptr);
  SndTestReset();
  *SndGetHooks() = saved;
}

}  // namespace
