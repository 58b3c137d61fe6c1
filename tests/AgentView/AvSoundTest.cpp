/*
 * Drives the agent view's sound calls and checks what reaches the sound system, read back from a
 * recorder that notes each sound's file or name, position, flags, range and signals. The fixture
 * starts sound, fills the archive and makes two models, one with sound slots and one without,
 * before a test runs. The first tests pass times straight to the hit window; later ones go through
 * the hit call, which takes its time from the trigger clock. The random generator is shared state,
 * so tests that depend on chance seed it first. Tests with case tables clear the recorder before
 * each case, so index 0 is that case's own sound.
 */
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/RandomApi.h"
#include "Engine/Sound/SndApi.h"
#include "AgentView/AvInternal.h"
#include "support/agentview/AvKit.h"
#include "support/agentview/AvSoundKit.h"

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr Vec3 kSoundAt{100, 200, -50};
constexpr uint32_t kSoundCrowdIndex = 2;  // the index whose crowd is 78952 and which has no hit sound
constexpr uint32_t kSoundCrowdFile = 78952;

// The sound system started on the recording device, the hit table built, the
// trigger clock at 0, every sound call recorded; a model with sound slots.
class AvSoundTest : public AvKit {
 protected:
  // The order matters: the archive must hold the models before AvKitModel asks for them, and the
  // recorder must exist before a test plays its first sound.
  void SetUp() override {
    AvKit::SetUp();
    sound.Start();
    AvSoundKitPutModels(&archive);
    AvSoundStartup();
    AvTriggerResetClock();
    recorder = std::make_unique<AvSoundRecorder>();
    model = AvKitModel(AV_KIT_SOUND_FILE, kSoundAt);
    plain = AvKitModel(AV_KIT_CHARACTER_FILE, kSoundAt);
  }
  // Undoes SetUp with the base kit last, since the models and the sound system were made on top of
  // it. The recorder goes while the sound system is still up.
  void TearDown() override {
    HandleClose(model);
    HandleClose(plain);
    recorder.reset();
    AvSoundShutdown();
    AvTriggerShutdown();
    AvKit::TearDown();
  }

  // A seed whose first number is (or is not) a multiple of 6.
  static uint32_t SoundSeed(bool multipleOfSix) {
    for (uint32_t s = 1;; ++s) {
      RandSeed(s, s);
      if ((RandUint() % 6 == 0) == multipleOfSix) return s;
    }
  }
  // Every sound was detached and closed after its signals.
  void ExpectHandlesLetGo() {
    EXPECT_EQ(recorder->Faults(), std::vector<std::string>{});
    // The comparison works both ways: a sound made with a handle must be both detached and closed,
    // and one made without must not be marked as both.
    for (const AvSoundMade& m : recorder->Made()) EXPECT_EQ(m.detached && m.closed, m.handle);
  }

  std::unique_ptr<AvSoundRecorder> recorder;
  HModel model = nullptr;
  HModel plain = nullptr;  // no sound slots
};

// ---- The hit window ---------------------------------------------------------------------------

TEST_F(AvSoundTest, TheHitWindowCountsTheHitsOfItsLastFourBuckets) {
  // Buckets are 1.5 s wide and four are kept. With hits at 0, 1.5 and 6 the last falls in bucket
  // 4, so buckets 1 to 4 remain and the hit at 0 drops out, giving 2. A hit at 9.1 is in bucket 6,
  // so the window then begins at 4.5 and still holds the hit at 4.6.
  struct Case {
    const char* name;
    std::vector<double> times;
    std::vector<uint32_t> totals;
  } cases[] = {
      {"all within six seconds", {0, 1, 2, 3, 4.5, 5.9}, {1, 2, 3, 4, 5, 6}},
      {"the oldest bucket goes", {0, 1.5, 6}, {1, 2, 2}},
      // The hit at 6 belongs in the newest bucket; counted in the oldest it
      // would leave with it at 7.6.
      {"a hit after the window moved stays", {0, 6, 7.6}, {1, 1, 2}},
      {"moved by three buckets at once", {0, 1.6, 3.1, 4.6, 9.1}, {1, 2, 3, 4, 2}},
      {"twelve seconds of quiet start it empty", {0, 1, 2, 14}, {1, 2, 3, 1}},
      {"a clock set back starts it anew", {5, 6, 1}, {1, 2, 1}},
  };
  for (const Case& c : cases) {
    AvSoundWindowReset();
    std::vector<uint32_t> got;
    for (double t : c.times) got.push_back(AvSoundWindowAdd(t));
    EXPECT_EQ(got, c.totals) << c.name;
  }
}

TEST_F(AvSoundTest, TheHitWindowAgreesWithABruteForceCountOverAMinute) {
  // Times on a 1/64 s grid (exact in binary), gaps now and then beyond 12 s.
  RandomObj rng;
  RandomInit(&rng, 7, 8);
  std::vector<double> hits;
  double t = 0;
  while (t < 60) {
    const uint32_t r = RandomUint(&rng);
    // One draw supplies both choices: its remainder by 10 picks the kind of gap, its higher bits
    // the length. Long gaps run from 12 to just under 16 s and so force a restart; short ones stay
    // below 2.5 s and may be 0, which puts two hits at the same time.
    t += (r % 10 == 0) ? 12 + (r >> 8) % 256 / 64.0 : (r >> 8) % 160 / 64.0;
    hits.push_back(t);
  }
  AvSoundWindowReset();
  // The window's buckets run on a 1.5 s grid from its start; it starts at the
  // first hit and again at a hit 12 s or more after its oldest bucket began.
  double anchor = 0, oldest = 0;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (i == 0 || hits[i] - oldest >= 12) anchor = hits[i];
    const double bucket = std::floor((hits[i] - anchor) / 1.5);
    // The max keeps the window from reaching back before its anchor during the first four buckets.
    // For a hit 9.1 s after the anchor, bucket 6 gives an oldest time of anchor + 4.5.
    oldest = anchor + std::max(0.0, bucket - 3) * 1.5;
    uint32_t expected = 0;
    // Hits from before a restart need no special care: they are earlier than the new anchor, so
    // they fail this comparison.
    for (size_t j = 0; j <= i; ++j) expected += hits[j] >= oldest;
    ASSERT_EQ(AvSoundWindowAdd(hits[i]), expected) << "hit " << i << " at " << hits[i];
  }
}

TEST_F(AvSoundTest, TheSixteenthHitCanStartTheCrowdAndTheFifteenthCannot) {
  const uint32_t crowd = SoundSeed(true), quiet = SoundSeed(false);
  // Index 2 has neither a table row nor a fallback for this material, so the crowd is the only
  // sound these hits can make. The clock stands still, which keeps them all in one bucket.
  for (int i = 0; i < 14; ++i) AvSoundHit(plain, kSoundCrowdIndex, 0x1, kSoundAt, 500, 0, 0, 0);
  struct Step {
    uint32_t seed;
    // Hit 15 has the lucky seed but too few hits, and hit 17 has enough hits but the wrong seed.
    // Both conditions are thus shown to be needed.
    bool heard;
  } steps[] = {{crowd, false}, {crowd, true}, {quiet, false}, {crowd, true}};  // hits 15 to 18
  for (const Step& s : steps) {
    recorder->Clear();
    RandSeed(s.seed, s.seed);
    AvSoundHit(plain, kSoundCrowdIndex, 0x1, kSoundAt, 500, 0, 0, 0);
    EXPECT_EQ(recorder->Files(), s.heard ? std::vector<uint32_t>{kSoundCrowdFile} : std::vector<uint32_t>{});
  }
  // The recorder was cleared before each step, so this is the sound of hit 18 alone.
  ASSERT_EQ(recorder->Made().size(), 1u);
  const AvSoundMade& m = recorder->Made()[0];
  EXPECT_EQ(m.flags, AV_SOUND_FLAGS);
  EXPECT_EQ(m.range, 500);
  EXPECT_EQ(m.at.x, kSoundAt.x);
  // Two buckets' worth later the window has room again.
  AvTriggerStep(12);
  recorder->Clear();
  // The same seed started the crowd at hits 16 and 18, so silence here comes from the window's
  // count and not from the draw.
  RandSeed(crowd, crowd);
  AvSoundHit(plain, kSoundCrowdIndex, 0x1, kSoundAt, 500, 0, 0, 0);
  EXPECT_TRUE(recorder->Made().empty());
}

// ---- Hit sounds -------------------------------------------------------------------------------

TEST_F(AvSoundTest, EachMaterialOfSeveralIsAsLikelyAndOneIsAlwaysItself) {
  RandSeed(3, 4);
  struct Case {
    uint32_t bits;
    std::vector<uint32_t> materials;
  } cases[] = {{0x9, {0x1, 0x8}}, {0x211, {0x1, 0x10, 0x200}}, {0x1, {0x1}}, {0x200, {0x200}},
               {0x80000000u, {0x80000000u}}, {0, {0}}};
  constexpr int kDraws = 10000;
  for (const Case& c : cases) {
    std::map<uint32_t, int> seen;
    for (int i = 0; i < kDraws; ++i) ++seen[AvSoundPickMaterial(c.bits)];
    // Checked before the shares are read, because seen[m] adds a zero entry for a material that
    // was never drawn. A stray material would also make the size wrong.
    ASSERT_EQ(seen.size(), c.materials.size()) << std::hex << c.bits;
    for (uint32_t m : c.materials) {
      const double share = seen[m] / double(kDraws);
      // With 10000 draws the standard deviation of a share is about 0.005, so 0.03 leaves wide
      // room while still catching a bias towards one bit.
      EXPECT_NEAR(share, 1.0 / double(c.materials.size()), 0.03) << std::hex << c.bits << " " << m;
    }
  }
}

TEST_F(AvSoundTest, TheHitSoundByIndexMaterialAndTheModelsSlots) {
  // The three index 0 rows with the model's sounds show the lookup falling from the first key to
  // the second and then to the common one. The row past the table sets both flags to show that
  // nothing is made, and so nothing signalled, when no sound is found.
  struct Case {
    const char* name;
    bool ownModel;
    uint32_t index;
    uint32_t material;
    uint32_t attached, flagA, flagB;
    uint32_t file;            // 0: a name of the model's
    std::u16string name16;    // the model's name; empty with `file` 0: nothing plays
    std::vector<std::pair<uint32_t, uint32_t>> signals;
  } cases[] = {
      {"index 0: the material's first key", true, 0, 0x1, 0, 0, 0, 0, u"m0-first.wav", {}},
      {"index 0: the second key", true, 0, 0x8, 0, 0, 0, 0, u"m3-second.wav", {}},
      {"index 0: the common key", true, 0, 0x4, 0, 0, 0, 0, u"common.wav", {}},
      {"index 0 without the model's sound: index 3 has none", false, 0, 0x1, 0, 0, 0, 0, u"", {}},
      {"a row of the table", false, 1, 0x8, 0, 0, 0, 79828, u"", {}},
      {"bit 0x200 sounds as 0x40", false, 1, 0x200, 0, 0, 0, 79839, u"", {}},
      {"attached", false, 1, 0x1, 1, 0, 0, 79815, u"", {}},
      {"no row: the index's fallback", false, 9, 0x1, 0, 0, 0, 107746, u"", {}},
      {"no row and no fallback", false, 2, 0x1, 0, 0, 0, 0, u"", {}},
      {"an index past the table", false, 15, 0x1, 0, 1, 1, 0, u"", {}},
      {"flag A", false, 1, 0x1, 0, 1, 0, 79815, u"", {{AV_SOUND_SIGNAL_A, 1}}},
      {"flags A and B", false, 12, 0x1, 0, 1, 1, 111861, u"", {{AV_SOUND_SIGNAL_A, 1}, {AV_SOUND_SIGNAL_B, 1}}},
      {"flag B on the model's sound", true, 0, 0x1, 1, 0, 1, 0, u"m0-first.wav", {{AV_SOUND_SIGNAL_B, 1}}},
  };
  for (const Case& c : cases) {
    recorder->Clear();
    // Without this the hits of earlier cases would add up, and from the sixteenth on a crowd sound
    // could join the one expected here.
    AvSoundWindowReset();
    AvSoundHit(c.ownModel ? model : plain, c.index, c.material, kSoundAt, 700, c.flagA, c.flagB, c.attached);
    const bool plays = c.file || !c.name16.empty();
    ASSERT_EQ(recorder->Made().size(), plays ? 1u : 0u) << c.name;
    if (!plays) continue;
    const AvSoundMade& m = recorder->Made()[0];
    EXPECT_EQ(m.file, c.file) << c.name;
    if (!c.file) EXPECT_EQ(m.name, c.name16) << c.name;
    EXPECT_EQ(m.flags, c.attached ? 0x2001u : 0x1u) << c.name;
    EXPECT_EQ(m.range, 700) << c.name;
    EXPECT_EQ(m.signals, c.signals) << c.name;
    EXPECT_TRUE(m.handle) << c.name;
    ExpectHandlesLetGo();
  }
}

TEST_F(AvSoundTest, WeaponTypesMapToHitIndices) {
  // The mapping is not one to one: 7 and 13 share index 10, while 0, 12 and 46 all give 3.
  const std::pair<uint32_t, uint32_t> cases[] = {{3, 9},  {4, 12},  {5, 13}, {6, 8}, {7, 10}, {8, 14},
                                                 {11, 11}, {13, 10}, {0, 3},  {12, 3}, {46, 3}};
  for (const auto& [type, index] : cases) EXPECT_EQ(AvSoundWeaponHitIndex(type), index) << type;
}

// ---- The other sounds -------------------------------------------------------------------------

TEST_F(AvSoundTest, TheIncomingSoundPlaysNineTenthsOfTheWayToldItsFlightTime) {
  const Vec3 start{0, 0, 0}, end{100, 200, -50};
  // 100 ms is the floor: flights of 0.3 and 0.25 s both end there. NaN must too, and since it
  // fails every ordered comparison, rewriting the clamp with its test turned round can let it
  // through.
  struct Case {
    float flight;
    uint32_t attached;
    uint32_t ms;
  } cases[] = {{1.0f, 0, 780}, {0.3f, 1, 100}, {0.25f, 0, 100}, {std::numeric_limits<float>::quiet_NaN(), 0, 100}};
  for (const Case& c : cases) {
    recorder->Clear();
    AvSoundIncoming(start, end, c.flight, c.attached);
    ASSERT_EQ(recorder->Made().size(), 1u);
    const AvSoundMade& m = recorder->Made()[0];
    EXPECT_EQ(m.file, AV_SOUND_INCOMING_FILE);
    EXPECT_NEAR(m.at.x, 90, 1e-4);
    EXPECT_NEAR(m.at.y, 180, 1e-4);
    EXPECT_NEAR(m.at.z, -45, 1e-4);
    // Signalled, so made with a handle.
    EXPECT_EQ(m.flags, c.attached ? 0x2001u : 0x1u);
    EXPECT_EQ(m.signals, (std::vector<std::pair<uint32_t, uint32_t>>{{AV_SOUND_INCOMING_SIGNAL, c.ms}}));
  }
  ExpectHandlesLetGo();
}

TEST_F(AvSoundTest, BodySoundsByQualityAndTheFirstFlagOfTheirOrder) {
  // The quality setting outlives the test, so it is put back at the end. The loop uses EXPECT,
  // which carries on after a failure; an ASSERT would return early and skip the restore.
  const int saved = SndGetQuality();
  // Flags are tried in the order 0x20, 0x2, 0x200, 0x40: 0x262 holds all four and takes the 0x20
  // sound, and 0x242 without it takes that of 0x2. Kind 0 uses the file 11 above that of kind 1.
  // Quality 1 lets only attached sounds through, and quality 0 none.
  struct Case {
    int quality;
    uint32_t kind, flags, attached;
    uint32_t file;  // 0: nothing
  } cases[] = {
      {2, 1, 0x262, 0, 230128}, {2, 0, 0x262, 0, 230139}, {2, 1, 0x242, 0, 230029}, {2, 0, 0x242, 0, 230040},
      {2, 1, 0x240, 0, 230095}, {2, 0, 0x240, 0, 230106}, {2, 1, 0x40, 0, 230062},  {2, 0, 0x40, 0, 230073},
      {2, 0, 0x1, 0, 0},        {1, 0, 0x40, 0, 0},       {1, 0, 0x40, 1, 230073},  {0, 0, 0x40, 1, 0},
      {4, 1, 0x20, 1, 230128},
  };
  for (const Case& c : cases) {
    recorder->Clear();
    SndSetQuality(c.quality);
    AvSoundBody(c.kind, c.flags, kSoundAt, c.attached);
    EXPECT_EQ(recorder->Files(), c.file ? std::vector<uint32_t>{c.file} : std::vector<uint32_t>{})
        << c.quality << " " << c.kind << " " << std::hex << c.flags;
    if (c.file) EXPECT_EQ(recorder->Made()[0].flags, c.attached ? 0x2041u : 0x41u);
  }
  SndSetQuality(saved);
}

TEST_F(AvSoundTest, TheSpellSoundCarriesItsThreeParameters) {
  // The second argument is sent as the position of its highest set bit: 0x48 is 64 + 8, so 6. Zero
  // has no set bit and sends 0, the same as 0x1. It goes out as the third signal, after the third
  // argument.
  struct Case {
    uint32_t b, top;
  } cases[] = {{0x48, 6}, {0x1, 0}, {0x80000000u, 31}, {0, 0}};
  for (const Case& c : cases) {
    recorder->Clear();
    AvSoundSpell(5, c.b, 7, kSoundAt, 0);
    ASSERT_EQ(recorder->Files(), std::vector<uint32_t>{AV_SOUND_SPELL_FILE});
    EXPECT_EQ(recorder->Made()[0].signals, (std::vector<std::pair<uint32_t, uint32_t>>{
                                               {AV_SOUND_SPELL_SIGNALS[0], 5},
                                               {AV_SOUND_SPELL_SIGNALS[1], 7},
                                               {AV_SOUND_SPELL_SIGNALS[2], c.top}}));
  }
  ExpectHandlesLetGo();
}

TEST_F(AvSoundTest, ActionSoundsByTheirKeyIndexWithinTheTable) {
  // The key index is 2 * kind + 20 * variant + index - 22. In the last row the 32-bit sum wraps to
  // 4294967252, so the bound must be checked on the unsigned result.
  struct Case {
    uint32_t index, kind, variant;
    const char16_t* name;  // null: nothing
  } cases[] = {
      {9, 5, 1, u"action.wav"},    // 10 + 20 + 9 - 22 = 17
      {15, 0, 1, u"action.wav"},   // kind 0 counts as 2: 4 + 20 + 15 - 22
      {17, 1, 1, u"action.wav"},   // 2 + 20 + 17 - 22
      {15, 1, 1, nullptr},         // 15: a key the model keeps nothing under
      {0, 1, 13, nullptr},         // 240: past the table
      {0, 0xFFFFFFFFu, 0xFFFFFFFFu, nullptr},
  };
  for (const Case& c : cases) {
    recorder->Clear();
    AvSoundAction(model, c.index, c.kind, c.variant, kSoundAt, 1);
    ASSERT_EQ(recorder->Made().size(), c.name ? 1u : 0u) << c.index << " " << c.kind << " " << c.variant;
    if (!c.name) continue;
    EXPECT_EQ(recorder->Made()[0].name, c.name);
    EXPECT_EQ(recorder->Made()[0].flags, 0x2041u);
  }
}

TEST_F(AvSoundTest, ASlotOfSeveralSoundsPicksEachAlike) {
  RandSeed(9, 10);
  std::map<std::u16string, int> seen;
  constexpr int kPicks = 3000;
  for (int i = 0; i < kPicks; ++i) {
    const wchar* name = AvSoundModelSlot(model, AV_SOUND_ACTION_KEYS[AV_SOUND_KIT_PICK]);
    // Must stop the test on null, since the next line builds a string from the pointer.
    ASSERT_NE(name, nullptr);
    ++seen[name];
  }
  ASSERT_EQ(seen.size(), AV_SOUND_KIT_PICKS.size());
  // The expected third is written out, so it holds only while the kit's slot has three different
  // names.
  for (const std::u16string& n : AV_SOUND_KIT_PICKS) EXPECT_NEAR(seen[n] / double(kPicks), 1.0 / 3, 0.04);
  EXPECT_EQ(AvSoundModelSlot(plain, AV_SOUND_ACTION_KEYS[AV_SOUND_KIT_PICK]), nullptr);
  EXPECT_EQ(AvSoundModelSlot(nullptr, AV_SOUND_COMMON_KEY), nullptr);
}

TEST_F(AvSoundTest, ImpactAndSingleSounds) {
  AvSoundImpact(model, 0, kSoundAt, 0);
  AvSoundImpact(model, AV_SOUND_IMPACT_KEY_COUNT, kSoundAt, 0);  // no such slot
  AvSoundImpact(plain, 0, kSoundAt, 0);
  AvSoundImpact(nullptr, 0, kSoundAt, 0);
  AvSoundSingle(0, kSoundAt, 1);
  // Of the five calls only the first and the last play. The key count is itself one past the last
  // valid index, and a model without slots or a null model is silently passed over.
  ASSERT_EQ(recorder->Made().size(), 2u);
  EXPECT_EQ(recorder->Made()[0].name, AV_SOUND_KIT_IMPACT);
  EXPECT_EQ(recorder->Made()[0].flags, AV_SOUND_FLAGS);
  EXPECT_EQ(recorder->Made()[1].file, 230194u);
  EXPECT_EQ(recorder->Made()[1].flags, 0x2041u);
  ExpectHandlesLetGo();
}

}  // namespace
