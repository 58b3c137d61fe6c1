/*
 * Checks how sight tests against the map become a 3D sound's occlusion, how often they run, and
 * how the fading ceiling and the range limits act on the record. A case scripts the answer in
 * Sight(), starts a frame with Frame, updates its Sound records, then reads the record and the
 * calls Sight() kept. The frame has to come before the updates: it moves the clock, renews the
 * allowance of three retests and sets the ceiling.
 */
#include "Engine/Sound/SndReverbTestSupport.h"

#include <algorithm>
#include <cstring>
#include <set>

using namespace sndtest;

namespace {

// A 3D sound at `distance` units from the listener's head (the listener is at
// the origin; the head is 120 units up, at z = -120).
struct Sound {
  // Placed at the height of the head, so the x offset alone is the distance from it.
  explicit Sound(float distance) : position{distance, 0.0f, -120.0f} { SndSourceReverbInit(&props); }
  void Update(int32_t effectsMb = -700) {
    SndSourceReverbUpdate(&position, effectsMb, &props, &nextCheckMs, &targetGain);
  }
  // Back to linear gain, because the occlusion moves in even steps of gain and not of millibels.
  float Gain() const { return SndMillibelsToGain(props.occlusion); }

  SndVec3 position;
  SndSourceReverbProps props{};
  // Stays 0 until the first sight test, then holds a time; a sound still at 0 is tested regardless
  // of the frame's allowance.
  uint32_t nextCheckMs = 0;
  float targetGain = 0.0f;
};

class SndOcclusion : public SndReverbTest {
 protected:
  // Puts every condition for sight tests in place, so a case only has to change the one it is
  // about. The hardware option goes on before EAX, which depends on it.
  void SetUp() override {
    SndReverbTest::SetUp();
    ScriptSight();
    SndSetUseHardware(1);
    SndSetUseEax(1);
    SndSetQuality(3);
    Step(0);
  }
  // One sound update as the front runs it: the clock moves, the frame
  // begins, then the sounds update.
  void Frame(uint32_t ms) {
    Step(ms);
    SndOcclusionFrame();
  }
  static size_t Tests() { return Sight().calls.size(); }
};

TEST_F(SndOcclusion, NewRecordStartValues) {
  SndSourceReverbProps p;
  // Filled with non-zero bytes first, so that a field the init leaves alone shows up. The seven
  // integers OR to 0 only if each of them is 0.
  std::memset(&p, 0x7F, sizeof p);
  SndSourceReverbInit(&p);
  EXPECT_EQ(p.direct | p.directHF | p.room | p.roomHF | p.obstruction | p.occlusion | p.exclusion, 0);
  EXPECT_EQ(p.roomRolloffFactor, 0.0f);
  EXPECT_EQ(p.occlusionRoomRatio, 1.5f);
  EXPECT_EQ(p.obstructionLFRatio, 0.25f);
  EXPECT_EQ(p.occlusionLFRatio, 0.25f);
  EXPECT_EQ(p.exclusionLFRatio, 1.0f);
}

TEST_F(SndOcclusion, OnlyFarSoundsAtQualityThreeWithEaxAndAMapAreTested) {
  // The first three rows pin the near limit: 240 units is still too close and 241 is tested. Each
  // later row that expects no test drops one condition.
  struct Case {
    float distance;
    int quality;
    uint32_t eax;
    bool map, hooked, tested;
  } cases[] = {
      {200, 3, 1, true, true, false},  {240, 3, 1, true, true, false}, {241, 3, 1, true, true, true},
      {1000, 4, 1, true, true, true},  {1000, 2, 1, true, true, false}, {1000, 3, 0, true, true, false},
      {1000, 3, 1, false, true, false}, {1000, 3, 1, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " q" << c.quality << " eax " << c.eax << " map "
                                    << c.map << " hooked " << c.hooked);
    SndSetQuality(c.quality);
    SndSetUseEax(c.eax);
    // A new script also empties the recorded calls, so Tests() counts this case alone.
    Sight() = SightScript{};
    Sight().map = c.map;
    Sight().hit = true;
    Sight().fraction = 0.1f;
    if (c.hooked) {
      ScriptSight();
    } else {
      *SndGetMapSight() = SndMapSight{};
    }
    Frame(20);
    Sound s(c.distance);
    s.Update(-700);
    ASSERT_EQ(Tests(), c.tested ? 1u : 0u);
    EXPECT_EQ(s.nextCheckMs != 0, c.tested);
    EXPECT_EQ(s.props.occlusion < 0, c.tested);
    // With EAX off the room level goes to the minimum, whatever effects level is passed in.
    int32_t room = c.eax ? -700 : -10000;
    EXPECT_EQ(s.props.room, room);
    EXPECT_EQ(s.props.roomHF, room);
    if (c.tested) {
      EXPECT_EQ(Sight().flags[0], 0x1Cu);
      // The line of sight runs from the listener's head to the sound.
      SndVec3 from = Sight().calls[0].first, to = Sight().calls[0].second;
      EXPECT_EQ(from.x, 0.0f);
      EXPECT_EQ(from.y, 0.0f);
      EXPECT_EQ(from.z, -120.0f);
      EXPECT_EQ(to.x, c.distance);
      EXPECT_EQ(to.z, -120.0f);
    }
  }
}

TEST_F(SndOcclusion, FirstTestSetsTheTargetAtOnce) {
  // The falloff goes with the distance squared: at 1000 units it takes 0.2 x 0.0278 from 0.4,
  // leaving about 0.394. At 10000 units the formula would give about -0.156, so the floor of 0.2
  // holds.
  struct Case {
    float distance;
    bool hit;
    float fraction;
    float gain;
  } cases[] = {
      {1000, true, 0.5f, 0.4f - 0.2f * (1e6f * 2.78222938e-8f)},
      {10000, true, 0.1f, 0.2f},  // the falloff stops at 0.2
      {1000, true, 0.75f, 1.0f},  // a hit this far along does not occlude
      {1000, false, 0.1f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.distance << " " << c.hit << " " << c.fraction);
    Sight().hit = c.hit;
    Sight().fraction = c.fraction;
    Frame(20);
    // A new record for each case, since only a first test sets the gain without moving toward it.
    Sound s(c.distance);
    s.Update();
    EXPECT_FLOAT_EQ(s.targetGain, c.gain);
    EXPECT_EQ(s.props.occlusion, SndGainToMillibels(c.gain));
  }
}

TEST_F(SndOcclusion, LaterTestsMoveTowardTheTargetAtHalfPerSecond) {
  Sight().hit = true;
  Sight().fraction = 0.1f;
  Sound s(10000);
  s.Update();
  EXPECT_EQ(s.props.occlusion, SndGainToMillibels(0.2f));

  // The way clears; nothing changes before the retest, then the gain rises
  // 0.05 per 100 ms frame until it is full.
  Sight().hit = false;
  int frames = 0;
  while (Tests() == 1 && frames < 30) {
    Frame(100);
    s.Update();
    ++frames;
    // Checked only while no retest has run, because the update that retests also takes the first
    // step up.
    if (Tests() == 1) EXPECT_EQ(s.props.occlusion, SndGainToMillibels(0.2f));
  }
  // 15 to 20 frames of 100 ms are the 1.5 to 2 s between tests.
  ASSERT_GE(frames, 15);
  ASSERT_LE(frames, 20);
  float before = 0.2f;
  for (int i = 1; before < 1.0f; ++i) {
    // From 0.2 to 1.0 takes 16 steps of 0.05; one more is allowed for rounding to whole millibels.
    ASSERT_LE(i, 17);
    // The update that ended the loop above already made the first step, so the first pass only
    // checks it.
    if (i > 1) {
      Frame(100);
      s.Update();
    }
    float expected = std::min(before + 0.05f, 1.0f);
    EXPECT_NEAR(s.Gain(), expected, 0.003f) << i;
    // Taken from the record and not from the expected value, so that rounding does not add up over
    // the steps.
    before = s.Gain() > 0.999f ? 1.0f : s.Gain();
  }
  EXPECT_EQ(s.props.occlusion, 0);

  // Occluded again: the gain falls at the same pace, not at once.
  Sight().hit = true;
  // The gain stays full until the next retest sees the hit, and that update takes one step: 1.0 -
  // 0.05.
  size_t tests = Tests();
  while (Tests() == tests) {
    Frame(100);
    s.Update();
  }
  EXPECT_NEAR(s.Gain(), 0.95f, 0.003f);
}

// Retests fall 1.5 to 2 s apart, also across the wrap of the millisecond clock.
TEST_F(SndOcclusion, RetestsFallOneAndAHalfToTwoSecondsApart) {
  Sound s(1000);
  uint32_t start = SndGetNowMs();
  for (int i = 0; i < 1600; ++i) {  // 80 s in 50 ms frames
    Frame(50);
    s.Update();
  }
  EXPECT_LT(SndGetNowMs(), start);  // the clock wrapped
  const std::vector<uint32_t>& at = Sight().callMs;
  // 80 s at no more than 2.05 s a gap gives at least 39 tests.
  ASSERT_GE(at.size(), 39u);
  std::set<uint32_t> gaps;
  for (size_t i = 1; i < at.size(); ++i) {
    // Unsigned subtraction gives the right gap across the wrap: from 4294967280 to 20 is 36 ms.
    uint32_t gap = at[i] - at[i - 1];
    EXPECT_GE(gap, 1500u) << i;
    // A due time is noticed only at a frame, so a gap may run up to one 50 ms frame over 2 s.
    EXPECT_LE(gap, 2050u) << i;
    gaps.insert(gap);
  }
  EXPECT_GT(gaps.size(), 3u);
  EXPECT_LE(at.back() - start, 80000u);
  EXPECT_GT(at.back() - start, 77900u);
}

TEST_F(SndOcclusion, AtMostThreeTestsPerFrameButFirstTestsAlways) {
  // Different distances, so that the recorded end points tell which sound was tested.
  Sound sounds[5] = {Sound(1000), Sound(1100), Sound(1200), Sound(1300), Sound(1400)};
  Frame(20);
  for (Sound& s : sounds) s.Update();
  EXPECT_EQ(Tests(), 5u);  // all first tests

  Frame(2100);  // every sound is due again
  for (Sound& s : sounds) s.Update();
  EXPECT_EQ(Tests(), 8u);
  Sound late(1500);
  late.Update();
  EXPECT_EQ(Tests(), 9u);  // a new sound's first test goes beyond three

  // The three sounds retested a frame ago are not due yet, so the new allowance goes to the last
  // two. Calls 0 to 4 were first tests, 5 to 7 retests and 8 the late sound.
  Frame(20);
  for (Sound& s : sounds) s.Update();
  ASSERT_EQ(Tests(), 11u);  // the two left over
  EXPECT_EQ(Sight().calls[9].second.x, 1300.0f);
  EXPECT_EQ(Sight().calls[10].second.x, 1400.0f);
}

TEST_F(SndOcclusion, CeilingCapsEverySoundAndFadesOut) {
  Sight().hit = true;
  Sight().fraction = 0.1f;
  Sound near(200), far(10000);
  near.Update();
  far.Update();
  EXPECT_EQ(near.props.occlusion, 0);

  SndOcclusionFade(1000, 0.5f);
  for (int k = 1; k <= 11; ++k) {
    SCOPED_TRACE(k);
    Frame(100);
    near.Update();
    far.Update();
    // The ceiling falls in a straight line in gain, 0.05 per frame: at k = 4 it is 0.8. The
    // eleventh frame checks that it stays at 0.5 after the end.
    int32_t ceiling = SndGainToMillibels(k >= 10 ? 0.5f : 1.0f - 0.05f * k);
    EXPECT_NEAR(SndOcclusionCeilingMb(), ceiling, 1);
    // The near sound is too close for sight tests, so its occlusion is the ceiling itself.
    EXPECT_EQ(near.props.occlusion, SndOcclusionCeilingMb());
    EXPECT_EQ(far.props.occlusion, SndGainToMillibels(0.2f));  // lower than the ceiling
  }
  EXPECT_EQ(SndOcclusionCeilingMb(), -602);
  EXPECT_FALSE(SndOcclusionFadeActive());

  // Loading the presets lifts the ceiling at the next frame.
  LoadPresets("[p]\r\n");
  Frame(1);
  EXPECT_EQ(SndOcclusionCeilingMb(), 0);
  EXPECT_FALSE(SndOcclusionFadeActive());
}

TEST_F(SndOcclusion, RecordIsClampedToItsRanges) {
  Sound s(100);
  s.props.direct = 5000;
  s.props.directHF = 10;
  s.props.obstruction = -20000;
  s.props.roomRolloffFactor = 11.0f;
  s.props.obstructionLFRatio = -1.0f;
  s.props.occlusionLFRatio = 2.0f;
  s.props.exclusion = 3;
  s.props.exclusionLFRatio = 3.0f;
  s.props.occlusionRoomRatio = 7.0f;
  // One effects level feeds both room fields, but their upper limits differ: 5000 becomes 1000 for
  // room and 0 for roomHF.
  s.Update(5000);
  EXPECT_EQ(s.props.direct, 1000);
  EXPECT_EQ(s.props.directHF, 0);
  EXPECT_EQ(s.props.room, 1000);
  EXPECT_EQ(s.props.roomHF, 0);
  EXPECT_EQ(s.props.obstruction, -10000);
  EXPECT_EQ(s.props.roomRolloffFactor, 10.0f);
  EXPECT_EQ(s.props.obstructionLFRatio, 0.0f);
  EXPECT_EQ(s.props.occlusionLFRatio, 1.0f);
  EXPECT_EQ(s.props.exclusion, 0);
  EXPECT_EQ(s.props.exclusionLFRatio, 1.0f);
  EXPECT_EQ(s.props.occlusionRoomRatio, 7.0f);  // left as it is
  s.Update(-20000);
  EXPECT_EQ(s.props.room, -10000);
  EXPECT_EQ(s.props.roomHF, -10000);
}

}  // namespace
