/*
 * Decodes 27 encoded streams with our decoder and the reference and prints how far apart they are;
 * the differences are not checked, and the one assertion is that the encoder returned data.
 */
#include "Engine/Sound/Mp3Reference.h"
#include "Engine/Sound/Mp3TestUtil.h"
#include "support/sound/Mp3StreamMaker.h"

#include <gtest/gtest.h>

TEST(Mp3Smoke, Basic) {
  for (auto sig : {TestSignal::Sine, TestSignal::WhiteNoise, TestSignal::Castanets}) {
    for (auto mode : {Mp3Mode::Mono, Mp3Mode::Stereo, Mp3Mode::JointMidSide}) {
      for (uint32_t rate : {44100u, 22050u, 8000u}) {
        uint32_t ch = mode == Mp3Mode::Mono ? 1 : 2;
        Mp3MakeOptions o;
        o.rate = rate;
        o.mode = mode;
        o.kbps = rate > 32000 ? 128 : 32;
        auto mp3 = MakeMp3(MakeTestPcm(sig, rate, ch, 1.0), o);
        ASSERT_FALSE(mp3.empty());
        auto ours = DecodeAll(mp3);
        auto ref = ReferenceDecode(mp3);
        // Covers only the length both outputs share, so the printed sizes are what shows a missing
        // tail.
        auto d = ComparePcm(ours.pcm, ref);
        printf("sig %d mode %d rate %u: ours %zu ref %zu max %.3f rms %.3f at %zu\n", int(sig), int(mode), rate,
               ours.pcm.size(), ref.size(), d.maxAbs, d.rms, d.worstAt);
      }
    }
  }
}
