/*
 * Checks the reverb from the preset file to the device: reading presets, blending those of the
 * newest sources by volume, and sending the result when it changes and EAX is on. A typical case
 * starts the capture device, loads presets, adds TestSource objects and runs SndReverbUpdate, then
 * compares the listener's preset or what SentReverbs() kept. Sources leave the shared list when
 * destroyed, so their scope decides what counts in a blend. The last test drives the same steps
 * through the sound front's hooks.
 */
#include "Engine/Sound/SndReverbTestSupport.h"
#include "support/TestAssert.h"

#include <bit>
#include <cstring>
#include <optional>

using namespace sndtest;

namespace {

// A preset seen as 23 four-byte fields in the order of the struct, true where the field is an
// integer. It has to follow any change to that struct.
constexpr bool kIntField[23] = {true, true, true, false, false, false, false, true,  false, false, false, false,
                                false, false, false, false, true, false, false, false, false, false, false};

// Copies both presets into words, so a mismatch is reported by field number. Integers must match
// exactly, while floats may differ by a few units in the last place.
void ExpectPreset(const SndReverbPreset& got, const SndReverbPreset& want) {
  uint32_t g[23], w[23];
  std::memcpy(g, &got, sizeof g);
  std::memcpy(w, &want, sizeof w);
  for (int i = 0; i < 23; ++i) {
    if (kIntField[i]) {
      EXPECT_EQ(int32_t(g[i]), int32_t(w[i])) << "field " << i;
    } else {
      EXPECT_FLOAT_EQ(std::bit_cast<float>(g[i]), std::bit_cast<float>(w[i])) << "field " << i;
    }
  }
}

// What a field holds when the file leaves its key out or gives it a malformed value.
const SndReverbPreset kDefaults = {-1000, -100, 0,   0.0f,  1.49f, 0.83f, 1.0f,  -2602,
                                   0.007f, {0, 0, 0}, 0.25f, 0.0f, 0.25f, 0.0f, 200, 0.011f,
                                   {1, 0, 0}, 0.0f, -5.0f};

// Gives all 19 keys, which fill the 23 fields because each pan key holds three numbers. Apart from
// RoomEffect the values differ from the defaults, so an ignored key would be noticed.
const char kHallSection[] =
    "[hall]\r\nRoomEffect=-1000\r\nRoomEffectHF=-300\r\nRoomEffectLF=-50\r\nRoomRolloffFactor=0.5\r\n"
    "DecayTime=2.5\r\nDecayHFRatio=0.6\r\nDecayLFRatio=1.2\r\nReflections=-1500\r\n"
    "ReflectionsDelay=0.02\r\nReflectionsPan=0.1,-0.2,0.3\r\nEchoTime=0.2\r\nEchoDepth=0.4\r\n"
    "ModulationTime=1.5\r\nModulationDepth=0.3\r\nReverb=-500\r\nReverbDelay=0.03\r\n"
    "ReverbPan=-0.5,0.25,0.75\r\nEnvironmentDiffusion=0.9\r\nAirAbsorptionHF=-10\r\n";
const SndReverbPreset kHall = {-1000, -300, -50,   0.5f,  2.5f, 0.6f, 1.2f, -1500, 0.02f, {0.1f, -0.2f, 0.3f},
                               0.2f,  0.4f, 1.5f,  0.3f,  -500, 0.03f, {-0.5f, 0.25f, 0.75f}, 0.9f, -10.0f};
// Two hall sources at full volume: min + 2 x (hall - min), clamped.
const SndReverbPreset kHallTwice = {0,    0,    0,    1.0f, 4.9f, 1.1f, 2.0f, 1000, 0.04f, {1.0f, 0.6f, 1.0f},
                                    0.25f, 0.8f, 2.96f, 0.6f, 2000, 0.06f, {0.0f, 1.0f, 1.0f}, 1.0f, 0.0f};

// Preset 0 hall, 1 "tiny" (just above and below the minimum), 2 "base".
const std::string kPresetFile = std::string(kHallSection) +
                                "[tiny]\r\nRoomEffect=-9993\r\nReflections=-10017\r\n"
                                "[base]\r\nRoomEffect=-9000\r\nReflections=-9000\r\n";

class SndReverbPresets : public SndReverbTest {};

TEST_F(SndReverbPresets, FileKeysDefaultsAndPanTriples) {
  // Presets are numbered in the order of the sections. In the last one nan, inf and 1e39, which is
  // too large for a float, count as malformed just as a word does.
  ASSERT_EQ(LoadPresets("[empty]\r\n" + std::string(kHallSection) +
                        "[odd]\r\nDecayTime=long\r\nEchoTime=nan\r\nEchoDepth=inf\r\nReverbDelay=1e39\r\n"
                        "ReverbPan=0.5\r\nReflectionsPan=,0.5\r\nReflections=-400\r\n"),
            1);
  ASSERT_EQ(SndReverbPresetCount(), 3u);
  ExpectPreset(*SndReverbDefaultPreset(), kDefaults);
  ExpectPreset(*SndReverbGetPreset(0), kDefaults);
  ExpectPreset(*SndReverbGetPreset(1), kHall);

  // Malformed values take the defaults; a pan given in part keeps the rest.
  SndReverbPreset odd = kDefaults;
  // The first number is given and the other two stay at the default; in the reflections pan below,
  // the empty first entry keeps its default and only the second changes.
  odd.reverbPan = {0.5f, 0.0f, 0.0f};
  odd.reflectionsPan = {0.0f, 0.5f, 0.0f};
  odd.reflections = -400;
  ExpectPreset(*SndReverbGetPreset(2), odd);

  // Each load appends.
  EXPECT_EQ(LoadPresets("[more]\r\n"), 1);
  EXPECT_EQ(SndReverbPresetCount(), 4u);
  SndReverbFreePresets();
  EXPECT_EQ(SndReverbPresetCount(), 0u);
}

TEST_F(SndReverbPresets, LoadAnswersWhetherAnyPresetIsLoaded) {
  EXPECT_EQ(SndLoadEaxPresets(nullptr), 0);
  EXPECT_EQ(SndLoadEaxPresets(u""), 0);
  EXPECT_EQ(LoadPresets(""), 0);  // a file without sections
  // The name still stands for an archive file, but the file is gone, so the load fails. The log
  // then shows the id in hexadecimal: 175191 is 0x02ac57.
  m_fake.Remove(kPresetFileId, 0);
  EXPECT_EQ(SndLoadEaxPresets(IdName(kPresetFileId).c_str()), 0);
  EXPECT_TRUE(Logged("Sound: Failed to load eax init file 0x02ac57"));
  EXPECT_EQ(SndLoadEaxPresets(u"/nonexistent/eax.ini"), 0);
  EXPECT_TRUE(Logged("Sound: Failed to load eax init file /nonexistent/eax.ini"));
  EXPECT_EQ(SndReverbPresetCount(), 0u);
}

TEST_F(SndReverbPresets, SetOffSendsTheDefaultsWithoutRoom) {
  StartCaptureDevice(true);
  SndReverbSetOff();
  ASSERT_EQ(SentReverbs().size(), 1u);
  SndReverbPreset off = kDefaults;
  off.roomEffect = -10000;
  off.roomEffectHF = 0;
  off.roomEffectLF = 0;
  ExpectPreset(SentReverbs()[0], off);
}

class SndReverbBlend : public SndReverbTest {
 protected:
  void SetUp() override {
    SndReverbTest::SetUp();
    StartCaptureDevice(true);
    ASSERT_EQ(LoadPresets(kPresetFile), 1);
  }
  // Runs one update and expects it to send exactly one reverb, so call it only where the blend
  // differs from what the device was last sent.
  const SndReverbPreset& Blend() {
    size_t before = SentReverbs().size();
    SndReverbUpdate();
    EXPECT_EQ(SentReverbs().size(), before + 1);
    return *SndReverbGetListener();
  }
};

TEST_F(SndReverbBlend, WeightsAreVolumesAndAreNotNormalised) {
  {
    // These two sources live in a scope of their own, so that the half-volume source below is
    // blended alone. With both at full volume the decay time is 0.1 + 2 x 2.4 = 4.9, while the
    // room effect, -10000 + 2 x 9000, is cut to its limit of 0.
    TestSource hall(0, 0);
    hall.Add();
    ExpectPreset(Blend(), kHall);
    TestSource again(0, 0);
    again.Add();
    ExpectPreset(Blend(), kHallTwice);
  }
  // Half volume (-602 mB) gives half the way up from the minimum; each
  // integer product is cut toward zero: 9000 x 0.50003 adds 4500.
  TestSource half(0, -602);
  half.Add();
  EXPECT_EQ(Blend().roomEffect, -5500);
  EXPECT_NEAR(SndReverbGetListener()->decayTime, 0.1f + 2.4f * 0.5f, 0.001f);
}

TEST_F(SndReverbBlend, IntegerProductsTruncateTowardZero) {
  // tiny at a tenth: 7 x 0.1 adds 0 and -17 x 0.1 adds -1 (not 1, not -2).
  TestSource base(2, 0), tiny(1, -2000);
  base.Add();
  tiny.Add();
  const SndReverbPreset& r = Blend();
  // Base alone lifts both fields from -10000 to -9000, so what tiny adds is the difference from
  // that: 0 here and -1 in the reflections.
  EXPECT_EQ(r.roomEffect, -9000);
  EXPECT_EQ(r.reflections, -9001);
}

TEST_F(SndReverbBlend, OnlyTheFourNewestSourcesCount) {
  // Optional, so that the source can be destroyed in the middle of the test.
  std::optional<TestSource> hall;
  hall.emplace(0, 0);
  // At -2000 mB the gain is a tenth, so each base adds 100.
  TestSource bases[4] = {{2, -2000}, {2, -2000}, {2, -2000}, {2, -2000}};
  hall->Add();
  for (TestSource& b : bases) b.Add();
  // Four tenths of base's 1000 above the minimum; the hall is fifth.
  EXPECT_EQ(Blend().roomEffect, -9600);
  hall->Add();  // to the front again: the oldest base drops out
  // The hall's 9000 and 100 from each of three bases. Adding a listed source again moves it and
  // does not count it twice.
  EXPECT_EQ(Blend().roomEffect, -10000 + 9000 + 300);
  // A destroyed sound leaves the list.
  hall.reset();
  // The oldest base had only fallen outside the first four, so it counts again once the hall is
  // gone.
  EXPECT_EQ(Blend().roomEffect, -9600);
}

TEST_F(SndReverbBlend, SourcesWithoutAPresetAddNothing) {
  // Presets 0 to 2 are loaded, so these indexes lie just past either end.
  TestSource beyond(3, 0), negative(-1, 0);
  beyond.Add();
  negative.Add();
  SndReverbUpdate();
  EXPECT_TRUE(SentReverbs().empty());
  TestSource base(2, 0);
  base.Add();
  EXPECT_EQ(Blend().roomEffect, -9000);
}

TEST_F(SndReverbBlend, SentOnlyOnChangeAndOnlyWithEax) {
  TestSource hall(0, 0);
  hall.Add();
  Blend();
  SndReverbUpdate();
  EXPECT_EQ(SentReverbs().size(), 1u);  // unchanged

  SndSetUseEax(0);
  // The volume is read anew at each update, so the blend changes without adding the source again.
  hall.volumeMb = -602;
  SndReverbUpdate();
  EXPECT_EQ(SentReverbs().size(), 1u);
  EXPECT_EQ(SndReverbGetListener()->roomEffect, -5500);  // kept, not sent

  // Back on, the device learns the blend it missed.
  SndSetUseEax(1);
  // The blend is the same as at the last update but is sent all the same: what counts is what the
  // device last received.
  EXPECT_EQ(Blend().roomEffect, -5500);
  // And after the no-reverb setting, the blend goes out again.
  SndReverbSetOff();
  EXPECT_EQ(Blend().roomEffect, -5500);
}

TEST_F(SndReverbBlend, NothingWithoutPresetsOrSources) {
  SndReverbUpdate();  // no sources
  TestSource hall(0, 0);
  hall.Add();
  // The source stays listed while the preset it names no longer exists.
  SndReverbFreePresets();
  SndReverbUpdate();  // no presets
  EXPECT_TRUE(SentReverbs().empty());
}

// Values beyond reason in the file and in a volume stay in range, without
// overflow.
TEST_F(SndReverbBlend, ExtremeValuesAreClamped) {
  // Loading appends, so the fixture's presets have to go first for the two sections to become 0
  // and 1.
  SndReverbFreePresets();
  ASSERT_EQ(LoadPresets("[up]\r\nRoomEffect=2147483647\r\nReflections=-2147483648\r\nDecayTime=3e38\r\n"
                        "ReverbPan=-3e38,3e38,0\r\nAirAbsorptionHF=-3e38\r\n"
                        "[down]\r\nRoomEffect=-2147483648\r\nDecayTime=-3e38\r\nReverbPan=3e38,-3e38,0\r\n"),
            1);
  // With 2000 mB to a factor of ten, 30000 mB stands for a gain of 10 to the 15th, far more than
  // an integer field can take once multiplied.
  TestSource up(0, 30000), down(1, 30000);
  up.Add();
  down.Add();
  SndReverbPreset r = Blend();
  uint32_t w[23];
  std::memcpy(w, &r, sizeof w);
  const float lo[23] = {-10000, -10000, -10000, 0, 0.1f, 0.1f, 0.1f, -10000, 0, -1, -1, -1,
                        0.075f, 0, 0.04f, 0, -10000, 0, -1, -1, -1, 0, -100};
  const float hi[23] = {0, 0, 0, 10, 20.1f, 2, 2, 1000, 0.3f, 1, 1, 1, 0.25f, 1, 4, 1, 2000, 1, 1, 1, 1, 1, 0};
  for (int i = 0; i < 23; ++i) {
    float v = kIntField[i] ? float(int32_t(w[i])) : std::bit_cast<float>(w[i]);
    // A NaN, which infinities of opposite sign would add up to, fails both comparisons too.
    EXPECT_GE(v, lo[i]) << "field " << i;
    EXPECT_LE(v, hi[i]) << "field " << i;
  }
}

// The sound front reaches the loads, the blend, the no-reverb setting, the
// limits, the occlusion frame and the shut-down through its hook slots.
TEST_F(SndReverbTest, TheFrontCallsThroughItsHooks) {
  // Puts the saved functions back into the front's slots, so that the calls below reach the real
  // categories, reverb and occlusion.
  SndHooks* h = SndGetHooks();
  h->loadCategories = m_saved.loadCategories;
  h->loadReverbPresets = m_saved.loadReverbPresets;
  h->reverbUpdate = m_saved.reverbUpdate;
  h->reverbSetOff = m_saved.reverbSetOff;
  h->occlusionFrame = m_saved.occlusionFrame;
  h->categoriesUpdate = m_saved.categoriesUpdate;
  h->reverbFreePresets = m_saved.reverbFreePresets;
  h->categoriesDestroyAll = m_saved.categoriesDestroyAll;

  // Both files must be served before the init calls, which read them from the default archive.
  Serve(kCategoryFileId, "[lead]\r\nSolo=1\r\n[other]\r\n");
  Serve(kPresetFileId, kHallSection);
  SndInitCategories(IdName(kCategoryFileId).c_str());
  SndInitEax(IdName(kPresetFileId).c_str());
  EXPECT_EQ(SndReverbPresetCount(), 1u);
  StartCaptureDevice(true);

  TestSource hall(0, 0);
  hall.Add();
  // A fade of no length reaches its end gain at the next frame: 0.5 is -602 mB.
  SndOcclusionFade(0, 0.5f);
  Step(10);
  ASSERT_EQ(SentReverbs().size(), 1u);
  ExpectPreset(SentReverbs()[0], kHall);
  EXPECT_EQ(SndOcclusionCeilingMb(), -602);
  EXPECT_EQ(SndCategoryGet(SndCategoryKey("other"))->GetLimit(), 0u);

  // Turning EAX off goes through the reverbSetOff slot, which sends the preset with the room at
  // its minimum.
  SndSetUseEax(0);
  ASSERT_EQ(SentReverbs().size(), 2u);
  EXPECT_EQ(SentReverbs()[1].roomEffect, -10000);

  SndShutdown();
  EXPECT_EQ(SndReverbPresetCount(), 0u);
  // After the shut-down a lookup still gives a category that can be asked, but its name is empty.
  EXPECT_STREQ(SndCategoryGet(SndCategoryKey("lead"))->GetName(), "");
}

}  // namespace
