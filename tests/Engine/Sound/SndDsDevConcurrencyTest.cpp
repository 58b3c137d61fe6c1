// Hardware buffers made and released by the game thread and the decode
// thread at once keep the device's count exact.
#include "Engine/Sound/SndTestSupport.h"
#include "Host/Audio/HostDsApi.h"
#include "support/sound/AudioCapture.h"

#include <thread>

using namespace sndtest;

namespace {

int s_window;

class DsDevConcurrency : public SndTest {
 protected:
  // The hook and the window have to be in place before SndInit opens the device. The window is
  // just the address of a static integer.
  void SetUp() override {
    SndTest::SetUp();
    SndGetHooks()->dsoundDevice = SndDsDevice;
    SndDsTestReset();
    HdsTestReset();
    SndSetWindow(&s_window);
    SndSetDeviceType(SND_DEVICE_DSOUND);
  }
  void TearDown() override {
    SndTestReset();
    SndDsTestReset();
    HdsTestReset();
    SndSetWindow(nullptr);
    SndTest::TearDown();
  }
  AudioCaptureScope capture{441};
};

TEST_F(DsDevConcurrency, HardwareCountStaysExact) {
  HdsConfig config;
  config.hardwareVoices = 200;  // over 27: streams go to hardware
  HdsSetConfig(config);
  SndSetUseHardware(1);
  SndInit(1);
  SndDevice* d = SndDsDevice();
  ASSERT_EQ(SndGetDevice(), d);
  ASSERT_EQ(SndGetDeviceMode(), 0u);
  // Taken before the threads start, as a baseline to subtract from the layer's own count at the
  // end.
  const uint32_t probeVoices = HdsGetStats().hardwareInUse;  // held by the device itself

  constexpr int kRounds = 200;
  constexpr int kHeld = 40;
  const SndWaveFormat f = {1, 1, 22050, 44100, 2, 16, 0};
  const std::vector<int16_t> pcm(256, 100);
  // Each thread fills its own list, so the device is what the two share. A thread holds at most 40
  // kept voices, one new voice and its copy, which makes 84 for both and stays below the 200
  // configured.
  auto work = [&](std::vector<SndVoice*>* kept) {
    for (int i = 0; i < kRounds; ++i) {
      SndVoice* v = d->CreateSound(SND_PLAY_STREAM, &f, 512, pcm.data());
      if (!v) continue;
      SndVoice* copy = d->Duplicate(v);
      if (copy) d->Release(copy);
      if (int(kept->size()) < kHeld) {
        kept->push_back(v);
      } else {
        d->Release(v);
      }
    }
  };
  std::vector<SndVoice*> game, decode;
  std::thread other(work, &decode);
  work(&game);
  other.join();
  EXPECT_EQ(d->GetHardwareBufferCount(), uint32_t(game.size() + decode.size()));
  EXPECT_EQ(HdsGetStats().hardwareInUse, probeVoices + d->GetHardwareBufferCount());
  // Releases also run from two threads at once, so the way down to zero is contested like the way
  // up.
  std::thread releaser([&] {
    for (SndVoice* v : decode) d->Release(v);
  });
  for (SndVoice* v : game) d->Release(v);
  releaser.join();
  EXPECT_EQ(d->GetHardwareBufferCount(), 0u);
  SndShutdown();
}

}  // namespace
