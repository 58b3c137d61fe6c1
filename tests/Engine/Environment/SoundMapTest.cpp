// The map's sound sources: the block read from the forge (refusals, skipped
// records, names shared), the weights fed to the ambient and zone groups,
// the choice of the zone source, the mix down to four normalised sounds,
// switching a group off, and what destruction releases. Sounds are seen
// through the recording table of the sound operations.
#include "Engine/Environment/SoundApi.h"

#include "Engine/Map/MapApi.h"
#include "Engine/Map/MapFileApi.h"
#include "support/FuzzSeeds.h"
#include "support/TestAssert.h"
#include "support/content/ContentMap.h"
#include "support/content/ContentSound.h"
#include "support/fakes/MapRows.h"
#include "support/fakes/AllocCounter.h"
#include "support/fakes/SoundSvcRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// A null pointer gives an empty string, so a source without a name compares as "" in the expected
// lists. Each character is cut to one char, which is enough for the plain ASCII names used here.
std::string SndMapNarrow(const wchar* s) {
  std::string out;
  for (; s && *s; ++s) out += char(*s);
  return out;
}

// The recorder is a member, so it exists before SetUp and outlives TearDown, and the releases made
// by the final SoundMapDestroy still reach it. A test that destroys the set itself must null the
// pointer, or TearDown would destroy it a second time.
class SoundMapTest : public ::testing::Test {
 protected:
  // The name table is shared by the whole process, so the check compares against the size at the
  // start of the test instead of against zero.
  void SetUp() override { namesBefore = SoundNameTableSize(); }
  void TearDown() override {
    SoundMapDestroy(set);
    EXPECT_EQ(SoundNameTableSize(), namesBefore) << "shared names left held";
  }
  // A set made in code: sources with the squared radii given as they are.
  struct Src {
    // Feeds the ambient group; null leaves the source out of it.
    const char16_t* first;
    // Feeds the zone group; null leaves the source out of the zone choice.
    const char16_t* second;
    float x, y, r1Sq, r2Sq, r3Sq;
  };
  // Fills the set directly, so the import's radius checks do not apply and r1 may be 0. The names
  // acquired here are held by the set and given back by SoundMapDestroy. The old pointer is
  // overwritten without a destroy, so loops must destroy the previous set first.
  void Make(const std::vector<Src>& sources, const char16_t* first = nullptr, const char16_t* second = nullptr) {
    set = SoundMapCreate(nullptr, nullptr);
    set->defaultFirst = SoundNameAcquire(first);
    set->defaultSecond = SoundNameAcquire(second);
    for (const Src& s : sources)
      set->sources.Add({SoundNameAcquire(s.first), SoundNameAcquire(s.second), s.x, s.y, s.r1Sq, s.r2Sq, s.r3Sq});
  }
  std::vector<float> Weights(const SoundGroup& g) {
    std::vector<float> w;
    for (const SoundEntry& e : g.entries) w.push_back(e.weight);
    return w;
  }

  SoundSvcRecorder sounds;
  SoundMapSet* set = nullptr;
  uint32_t namesBefore = 0;
};

// ---- Import ---------------------------------------------------------------------------------

TEST_F(SoundMapTest, ImportReadsTheBlockOrRefusesItWhole) {
  // Three names make 0 to 2 the valid indices, so 3 is the first one beyond the list.
  const std::vector<std::u16string> names = {u"rain", u"birds", u"wind"};
  struct Case {
    const char* name;
    // Edits the description before it is written to bytes, for faults the block writer can express
    // itself.
    std::function<void(ContentSounds&)> change;
    std::function<void(ContentBytes&)> bytes;  // applied to the written block
    bool ok;
    // An empty string stands for a source without that name.
    std::vector<std::string> firsts, seconds;  // of the sources kept
  };
  const auto none = [](ContentBytes&) {};
  // The refused cases start from the same valid block. The cut record also drops the end chunk, so
  // that the byte removed belongs to the last record and not to the end chunk.
  const Case cases[] = {
      {"two sources", [](ContentSounds&) {}, none, true, {"rain", ""}, {"birds", "wind"}},
      {"wrong magic", [](ContentSounds& b) { b.magic = 0x6D736E65; }, none, false, {}, {}},
      {"version 1", [](ContentSounds& b) { b.version = 1; }, none, false, {}, {}},
      {"defaults chunk id", [](ContentSounds&) {}, [](ContentBytes& b) { b[8] = 2; }, false, {}, {}},
      {"sources chunk id", [](ContentSounds&) {}, [](ContentBytes& b) { b[13] = 0; }, false, {}, {}},
      {"a record cut short",
       [](ContentSounds& b) { b.end = false; },
       [](ContentBytes& b) { b.resize(b.size() - 1); },
       false,
       {},
       {}},
      {"a count beyond the records", [](ContentSounds& b) { b.count = 3; }, none, false, {}, {}},
      {"a huge count on few bytes", [](ContentSounds& b) { b.count = 0xFFFF; }, none, false, {}, {}},
      {"no end chunk", [](ContentSounds& b) { b.end = false; }, none, false, {}, {}},
      {"a default index beyond the names", [](ContentSounds& b) { b.defaultSecond = 3; }, none, false, {}, {}},
      {"a source index beyond the names", [](ContentSounds& b) { b.sources[1].first = 3; }, none, false, {}, {}},
      {"a second index beyond the names", [](ContentSounds& b) { b.sources[0].second = 7; }, none, false, {}, {}},
      {"r1 of 0 and radii out of order are skipped, their indices unread",
       [](ContentSounds& b) {
         ContentSoundSource s;
         // Index 9 is beyond the three names and would refuse the block if it were read. The block
         // is still accepted, so the radii must be checked before the names.
         s.first = 9;
         s.r1 = 0;
         b.sources.push_back(s);
         // Here r2 is below r1.
         s.r1 = 10, s.r2 = 5, s.r3 = 20;
         b.sources.push_back(s);
         // Here r2 is above r3.
         s.r1 = 10, s.r2 = 30, s.r3 = 20;
         b.sources.push_back(s);
       },
       none,
       true,
       {"rain", ""},
       {"birds", "wind"}},
      {"equal radii are kept",
       [](ContentSounds& b) {
         // One source is left, so the kept lists show directly that the order check lets r1 = r2 =
         // r3 through.
         b.sources.resize(1);
         b.sources[0].r1 = b.sources[0].r2 = b.sources[0].r3 = 50;
       },
       none,
       true,
       {"rain"},
       {"birds"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ContentSounds block;
    block.names = names;
    // Index 2 is "wind". The second default keeps its initial value, which has to read back as no
    // name.
    block.defaultFirst = 2;
    // The first source names "rain" and "birds", the second has no first name and "wind" as its
    // second. That gives firsts {"rain", ""} and seconds {"birds", "wind"}.
    block.sources = {{0, 1, -500, 700, 100, 200, 300}, {CONTENT_SOUND_NONE, 2, 10, 20, 1, 2, 3}};
    // The order matters: this change shapes what gets written, while c.bytes below damages the
    // finished block.
    c.change(block);
    ContentBytes bytes = ContentSoundsBlock(block);
    c.bytes(bytes);
    const std::u16string list = ContentSoundNames(names);
    // An exact-size copy: a read past the block shows.
    const std::vector<uint8_t> exact(bytes);
    set = SoundMapImport(uint32_t(exact.size()), exact.data(), list.c_str());
    ASSERT_EQ(set != nullptr, c.ok);
    // An accepted block holds three distinct names. "wind" may be used by both the default and a
    // source but takes one place in the table. With a single source kept, "rain" and "birds" plus
    // the default "wind" still make three.
    EXPECT_EQ(SoundNameTableSize(), namesBefore + (c.ok ? 3 : 0)) << "names of a refused block stay held";
    if (!set) continue;
    EXPECT_EQ(SndMapNarrow(set->defaultFirst), "wind");
    EXPECT_EQ(set->defaultSecond, nullptr);
    std::vector<std::string> firsts, seconds;
    for (const SoundSource& s : set->sources)
      firsts.push_back(SndMapNarrow(s.first)), seconds.push_back(SndMapNarrow(s.second));
    EXPECT_EQ(firsts, c.firsts);
    EXPECT_EQ(seconds, c.seconds);
    // Destroying here brings the name table back to namesBefore, which the count check of the next
    // case relies on.
    SoundMapDestroy(set);
    set = nullptr;
  }
}

TEST_F(SoundMapTest, ImportConvertsPositionsAndSquaresRadii) {
  ContentSounds block;
  block.names = {u"rain"};
  // The values sit past narrow types: -70000 does not fit 16 bits, and 65536 squared does not fit
  // 32.
  block.sources = {{0, CONTENT_SOUND_NONE, -70000, 2147483647, 3, 4, 65536}};
  const ContentBytes bytes = ContentSoundsBlock(block);
  const std::u16string list = ContentSoundNames(block.names);
  set = SoundMapImport(uint32_t(bytes.size()), bytes.data(), list.c_str());
  ASSERT_TRUE(set);
  ASSERT_EQ(set->sources.Count(), 1u);
  const SoundSource& s = set->sources[0];
  EXPECT_EQ(s.x, -70000.0f);
  // A float has 24 bits of precision, so 2147483647 rounds up to 2147483648.
  EXPECT_EQ(s.y, 2147483648.0f);
  EXPECT_EQ(s.r1Sq, 9.0f);
  EXPECT_EQ(s.r2Sq, 16.0f);
  // 65536 * 65536 is 2^32. Squaring in 32-bit integers would wrap to 0, so the product has to be
  // made in float or a wider type.
  EXPECT_EQ(s.r3Sq, 4294967296.0f);
  // Without a name list every index other than "none" is beyond it.
  EXPECT_EQ(SoundMapImport(uint32_t(bytes.size()), bytes.data(), nullptr), nullptr);
}

TEST_F(SoundMapTest, SharedNamesAreOneCopyWithoutCase) {
  const wchar* a = SoundNameAcquire(u"Rain.wav");
  const wchar* b = SoundNameAcquire(u"rain.WAV");
  EXPECT_EQ(a, b);
  // The lookup ignores case too. The count is of holders, so two acquires give 2 although one copy
  // is stored.
  EXPECT_EQ(SoundNameCount(u"RAIN.wav"), 2u);
  // Both pointers are the same, so the order of the two releases does not matter; the second one
  // drops the name from the count.
  SoundNameRelease(b);
  SoundNameRelease(a);
  EXPECT_EQ(SoundNameCount(u"rain.wav"), 0u);
  EXPECT_XQ_ASSERT(SoundNameRelease(u"rain.wav"), "SoundApi: released a sound name not held");
}

// ---- Feeding and the zone choice ------------------------------------------------------------

TEST_F(SoundMapTest, AmbientWeightsAndTheFirstDefault) {
  struct Case {
    const char* name;
    std::vector<Src> sources;
    // The listener's x; its y stays 0.
    float lx;
    std::vector<std::pair<std::string, float>> volumes;
    std::vector<std::string> silent;  // never created
  };
  // Inside r1 a source weighs 1; from there to r3 it weighs (r3² - d²) / (r3² - r1²). At x = 20 d²
  // is 400, so radii 100 and 600 give 200 / 500 = 0.4. The default gets what the sum lacks to 1,
  // and volumes are divided by T, the larger of 1 and the sum: weights 1, 1 and 0.5 become 0.4,
  // 0.4 and 0.2.
  const Case cases[] = {
      {"exactly at r3 the source still feeds, with weight 0",
       {{u"a", nullptr, 0, 0, 100, 200, 400}},
       20,
       {{"a", 0.0f}, {"wind", 1.0f}},
       {}},
      {"a sum of 0.4 leaves the default 0.6 and T = 1",
       {{u"a", nullptr, 0, 0, 100, 300, 600}},
       20,
       {{"a", 0.4f}, {"wind", 0.6f}},
       {}},
      {"a sum of 2.5 leaves the default nothing and divides by 2.5",
       {{u"a", nullptr, 20, 0, 500, 500, 500},
        {u"b", nullptr, 20, 10, 500, 500, 500},
        {u"c", nullptr, 0, 0, 100, 300, 700}},
       20,
       {{"a", 0.4f}, {"b", 0.4f}, {"c", 0.2f}},
       {"wind"}},
      {"two sources of one sound feed two sounds",
       {{u"a", nullptr, 0, 0, 900, 900, 900}, {u"a", nullptr, 5, 0, 900, 900, 900}},
       0,
       {},
       {"wind"}},
      {"beyond r3 nothing is fed", {{u"a", nullptr, 0, 0, 100, 200, 399}}, 20, {{"wind", 1.0f}}, {"a"}},
      {"r3 equal to r1 on its edge weighs 0, not 0 / 0",
       {{u"a", nullptr, 0, 0, 400, 400, 400}},
       20,
       {{"a", 0.0f}, {"wind", 1.0f}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.sources, u"wind");
    SoundMapUpdate(set, c.lx, 0);
    for (const auto& [name, volume] : c.volumes) EXPECT_FLOAT_EQ(sounds.VolumeOf(name), volume) << name;
    // The recorder answers -1 for a sound it does not have, which sets "never created" apart from
    // a sound playing at volume 0.
    for (const std::string& name : c.silent) EXPECT_EQ(sounds.VolumeOf(name), -1.0f) << name;
    for (const auto& [token, sound] : sounds.sounds) EXPECT_EQ(sound.flags, SOUND_FLAGS_AMBIENT);
    // Empty volumes mark the case with two sources of one sound, where a lookup by name could not
    // tell them apart. Entries go by source, so the keys differ, and two weights of 1 share the
    // volume as 0.5 each.
    if (c.volumes.empty()) {
      EXPECT_EQ(sounds.Alive(), (std::vector<std::string>{"a", "a"}));
      ASSERT_EQ(set->ambient.entries.Count(), 2u);
      EXPECT_NE(set->ambient.entries[0].key, set->ambient.entries[1].key);
      EXPECT_FLOAT_EQ(sounds.sounds.begin()->second.volume, 0.5f);
    }
    SoundMapDestroy(set);
    set = nullptr;
    // Cleared so that the loop over the flags and begin() see the sounds of one case alone.
    sounds.sounds.clear();
  }
}

// Candidates are weighed in the order of the sources, each against the one taken so far. Which
// ring of the taken source the listener stands in decides how a later one may replace it, so the
// order in the tables below is part of each case.
TEST_F(SoundMapTest, ZoneSourceChoiceAmongThreeCandidates) {
  struct Case {
    const char* name;
    // With the listener at 0 and y = 0, the absolute value is the distance.
    float x[3];
    float r[3][3];  // r1, r2, r3 of each
    int32_t key;    // of the zone entry: the chosen source, or -1 for the second default
    float weight;
  };
  // In the fourth case z0 at 250 is past its r2 of 200, so the nearer z1 at 240 takes over. It is
  // past its own r2 of 100, so z2 at 280, inside its r2 of 290, replaces it with weight (84100 -
  // 78400) / (84100 - 10000). In the last case z0 stays taken and the default gets (62500 - 40000)
  // / (90000 - 40000) = 0.45.
  const Case cases[] = {
      {"inside the taken r1: a nearer source inside its own r1 takes over, one only inside its r2 not",
       {50, 40, 10},
       {{100, 200, 300}, {50, 100, 150}, {5, 100, 200}},
       1,
       1.0f},
      {"inside the taken r1: farther sources stay out even inside their r1",
       {30, 40, 200},
       {{100, 200, 300}, {50, 100, 150}, {300, 400, 500}},
       0,
       1.0f},
      {"between the taken r1 and r2: a farther source inside its own r1 takes over",
       {150, 180, 170},
       {{100, 200, 300}, {200, 250, 300}, {100, 200, 300}},
       1,
       1.0f},
      {"beyond the taken r2: a nearer source takes over, then a farther one inside its own r2",
       {250, 240, 280},
       {{100, 200, 300}, {50, 100, 300}, {100, 290, 300}},
       2,
       5700.0f / 74100.0f},
      {"beyond the taken r2: a farther source beyond its own r2 stays out; the default fades in",
       {250, 260, -290},
       {{100, 200, 300}, {100, 200, 300}, {100, 150, 300}},
       -1,
       0.45f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Src> sources;
    const char16_t* names[3] = {u"z0", u"z1", u"z2"};
    for (int i = 0; i < 3; ++i)
      sources.push_back(
          {nullptr, names[i], c.x[i], 0, c.r[i][0] * c.r[i][0], c.r[i][1] * c.r[i][1], c.r[i][2] * c.r[i][2]});
    // No first names and no first default are given, so the ambient group must stay empty and the
    // one sound recorded belongs to the zone.
    Make(sources, nullptr, u"calm");
    SoundMapUpdate(set, 0, 0);
    // The zone holds a single entry, either the chosen source or the second default; two would
    // mean a mix of both.
    ASSERT_EQ(set->zone.entries.Count(), 1u);
    EXPECT_EQ(set->zone.entries[0].key, c.key);
    EXPECT_FLOAT_EQ(set->zone.entries[0].weight, c.weight);
    ASSERT_EQ(sounds.sounds.size(), 1u);
    EXPECT_EQ(sounds.sounds.begin()->second.flags, SOUND_FLAGS_ZONE);
    EXPECT_TRUE(set->ambient.entries.IsEmpty());
    SoundMapDestroy(set);
    set = nullptr;
    sounds.sounds.clear();
  }
}

TEST_F(SoundMapTest, BetweenR2AndR3OnlyTheSecondDefaultPlaysFadingIn) {
  Make({{nullptr, u"zone", 0, 0, 100 * 100, 200 * 200, 300 * 300}}, nullptr, u"calm");
  // The default's weight is (d² - r2²) / (r3² - r2²). At 210 that is (44100 - 40000) / 50000, and
  // at 300, exactly r3, it reaches 1, so there is no jump when the listener leaves the source's
  // reach.
  const std::pair<float, float> steps[] = {{210, 4100.0f / 50000.0f}, {250, 0.45f}, {300, 1.0f}};
  for (const auto& [x, volume] : steps) {
    SCOPED_TRACE(x);
    SoundMapUpdate(set, x, 0);
    EXPECT_FLOAT_EQ(sounds.VolumeOf("calm"), volume);
    EXPECT_EQ(sounds.Alive(), std::vector<std::string>{"calm"});
  }
  // Exactly at r2 the source's own sound is fed, silent.
  SoundMapUpdate(set, 200, 0);
  // The edge belongs to the source: (40000 - 40000) / 30000 is 0, yet the entry is the source's
  // and not the default's.
  EXPECT_FLOAT_EQ(sounds.VolumeOf("zone"), 0.0f);
  // Inside r2 the source's own sound fades in toward r1 and the default goes.
  SoundMapUpdate(set, 150, 0);
  // Between r1 and r2 the weight is (r2² - d²) / (r2² - r1²), here 17500 / 30000 or about 0.58.
  EXPECT_FLOAT_EQ(sounds.VolumeOf("zone"), (40000.0f - 22500.0f) / 30000.0f);
  EXPECT_EQ(sounds.Alive(), std::vector<std::string>{"zone"});
  // Out of everyone's reach the second default plays at full volume.
  SoundMapUpdate(set, 5000, 0);
  EXPECT_FLOAT_EQ(sounds.VolumeOf("calm"), 1.0f);
}

// ---- Mixing -----------------------------------------------------------------------------------

TEST_F(SoundMapTest, MixKeepsFourCurrentEntriesAndNormalises) {
  // Listener at (0, 0), each source at distance 10 with r1 = 0: weight 1 - 100 / r3².
  std::vector<Src> sources = {{u"stale", nullptr, 10000, 0, 100, 100, 100}};
  // Five sources for four places, listed so that the lightest comes last.
  const std::pair<const char16_t*, float> fed[] = {
      {u"w9", 0.9f}, {u"w8", 0.8f}, {u"w7", 0.7f}, {u"w6", 0.6f}, {u"w1", 0.1f}};
  // Solves the weight formula for r3²: a weight of 0.9 needs 100 / 0.1 = 1000, and 1 - 100 / 1000
  // gives 0.9 back.
  for (const auto& [name, w] : fed) sources.push_back({name, nullptr, 10, 0, 0, 0, 100.0f / (1 - w)});
  Make(sources);
  // At x = 10000 the listener stands on the stale source, and the other five are far out of reach.
  SoundMapUpdate(set, 10000, 0);
  // Take also empties the log, so the next Take shows the calls of the second update alone.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"create stale 0 #1", "volume #1 1"}));
  SoundMapUpdate(set, 0, 0);
  const std::vector<float> kept = Weights(set->ambient);
  ASSERT_EQ(kept.size(), 4u);
  // Places do not go by weight: w6 is dropped although it outweighs w1. The order fits the last
  // entry moving into the place of the removed stale one, followed by a cut to the first four.
  const float want[4] = {0.1f, 0.9f, 0.8f, 0.7f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(kept[size_t(i)], want[i], 1e-5f) << i;
  // The stale sound fades out over a second; the fifth current entry never got one.
  const std::vector<std::string> calls = sounds.Take();
  ASSERT_GE(calls.size(), 2u);
  EXPECT_EQ(calls[0], "close #1 1000");
  EXPECT_EQ(calls[1], "release #1");
  EXPECT_EQ(sounds.Alive(), (std::vector<std::string>{"w1", "w9", "w8", "w7"}));
  // The divisor is the sum of the four kept weights, 0.1 + 0.9 + 0.8 + 0.7 = 2.5. Counting the
  // dropped 0.6 as well would give 3.1 and make the rest too quiet.
  const float volumes[4] = {0.1f / 2.5f, 0.9f / 2.5f, 0.8f / 2.5f, 0.7f / 2.5f};
  const char* names[4] = {"w1", "w9", "w8", "w7"};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(sounds.VolumeOf(names[i]), volumes[i], 1e-5f) << names[i];
}

// The groups have room for every source and the default from the first
// update: the listener coming within reach of more sources costs no heap call.
TEST_F(SoundMapTest, ReachingMoreSourcesMakesNoHeapCalls) {
  static const char16_t* const kNames[] = {u"s0", u"s1", u"s2", u"s3", u"s4", u"s5", u"s6", u"s7", u"s8", u"s9"};
  std::vector<Src> sources;
  // The sources stand at x = 0 to 900 with a reach of 1000. From 450 the farthest is 450 away,
  // while from -5000 the nearest is 5000 away.
  for (int i = 0; i < 10; ++i) sources.push_back({kNames[i], kNames[i], 100.0f * float(i), 0, 0, 1e6f, 1e6f});
  Make(sources, u"d1", u"d2");
  SoundMapUpdate(set, -5000, 0);  // none within reach: the defaults play
  // Counting starts after the first update, which is allowed to allocate the room.
  AllocCounter counter;
  SoundMapUpdate(set, 450, 0);  // all ten within reach
  const MemTestCounts counts = counter.Stop();
  EXPECT_EQ(counts.allocs + counts.reallocs, 0u);
  // All ten were fed before the cut, so the room has to cover every source and not just the
  // entries kept.
  EXPECT_EQ(set->ambient.entries.Count(), uint32_t(SOUND_AMBIENT_KEPT));
}

TEST_F(SoundMapTest, FailedSoundIsNotRetriedWhileItsEntryLives) {
  Make({{u"broken", nullptr, 0, 0, 100, 100, 100}});
  sounds.failing.insert("broken");
  SoundMapUpdate(set, 0, 0);
  // Still inside the radius of 10, so the entry survives and its failed mark holds back a second
  // create.
  SoundMapUpdate(set, 1, 0);
  EXPECT_EQ(sounds.Take(), std::vector<std::string>{"create broken 0 failed"});
  ASSERT_EQ(set->ambient.entries.Count(), 1u);
  EXPECT_EQ(set->ambient.entries[0].failed, 1u);
  SoundMapUpdate(set, 500, 0);  // out of reach: the entry goes
  EXPECT_TRUE(set->ambient.entries.IsEmpty());
  sounds.failing.clear();
  SoundMapUpdate(set, 0, 0);  // a new entry tries again
  // The log also covers the update at 500, so dropping an entry that never got a sound makes no
  // close or release call.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"create broken 0 #1", "volume #1 1"}));
}

TEST_F(SoundMapTest, ZoneGroupOffStopsItsSoundsAndLaterUpdatesFeedOnlyTheAmbient) {
  Make({{u"amb", u"zone", 0, 0, 100, 100, 100}});
  SoundMapUpdate(set, 0, 0);
  EXPECT_EQ(sounds.Alive(), (std::vector<std::string>{"amb", "zone"}));
  sounds.Take();
  // The arguments 0 and 1 turn the zone group off and leave the ambient group on.
  SoundMapSetActive(set, 0, 1);
  // The zone sound goes at once, without waiting for an update, and with a fade of 500 where a
  // source left behind gets 1000.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"close #2 500", "release #2"}));
  EXPECT_TRUE(set->zone.entries.IsEmpty());
  SoundMapUpdate(set, 0, 0);
  SoundMapUpdate(set, 1, 0);
  // The volume is sent on each update even when it has not changed. The missing create shows that
  // the zone is not fed while off.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"volume #1 1", "volume #1 1"}));
  EXPECT_TRUE(set->zone.entries.IsEmpty());
  SoundMapSetActive(set, 1, 1);
  // Switching the group back on is followed by an update, which feeds the zone again and creates
  // its sound.
  SoundMapUpdate(set, 0, 0);
  EXPECT_EQ(sounds.Alive(), (std::vector<std::string>{"amb", "zone"}));
}

TEST_F(SoundMapTest, DestroyReleasesEverySoundWithoutAFadeAndEveryName) {
  // Both "amb" sources weigh 1 at the listener and the zone source is at full weight, so neither
  // default is fed and three sounds exist.
  Make({{u"amb", u"zone", 0, 0, 100, 100, 100}, {u"amb", nullptr, 1, 0, 100, 100, 100}}, u"wind", u"calm");
  EXPECT_EQ(SoundNameCount(u"amb"), 2u);
  SoundMapUpdate(set, 0, 0);
  sounds.Take();
  SoundMapDestroy(set);
  set = nullptr;
  // No "close" precedes the releases, unlike when a source goes out of reach or a group is
  // switched off.
  EXPECT_EQ(sounds.Take(), (std::vector<std::string>{"release #1", "release #2", "release #3"}));
  EXPECT_TRUE(sounds.Alive().empty());
  // The defaults never played, but the set held their names and must give them back too.
  for (const char16_t* name : {u"amb", u"zone", u"wind", u"calm"}) EXPECT_EQ(SoundNameCount(name), 0u);
}

// ---- The map's row --------------------------------------------------------------------------

TEST_F(SoundMapTest, MapLoadMakesSourcesFromTheSoundChunkAndItsNames) {
  MapStandInRows standIns;
  const std::u16string name = u"maps/sound.map";
  ContentMapFile file = ContentMapClient(MapDataForm::Bloated, name);
  ContentSounds block;
  block.names = {u"river", u"crickets"};
  // Index 1 is "crickets".
  block.defaultSecond = 1;
  block.sources = {{0, CONTENT_SOUND_NONE, 100, 100, 50, 60, 70}};
  file.chunks.push_back(ContentSoundsChunk(block, MapDataForm::Bloated));
  const ContentBytes bytes = ContentMapFileBytes(file);
  MsProgress progress;
  MapState* map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(bytes.size()), bytes.data(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->sounds);
  ASSERT_EQ(map->sounds->sources.Count(), 1u);
  EXPECT_EQ(SndMapNarrow(map->sounds->sources[0].first), "river");
  EXPECT_EQ(SndMapNarrow(map->sounds->defaultSecond), "crickets");
  // The map owns its sound set: the fixture's own pointer stays null here, so destroying the map
  // has to release the names.
  MapDataDestroy(map);
  EXPECT_EQ(SoundNameCount(u"river"), 0u);

  // A map without the chunk gets an empty set; a broken block fails the load.
  ContentMapFile plain = ContentMapClient(MapDataForm::Bloated, name);
  const ContentBytes plainBytes = ContentMapFileBytes(plain);
  map = MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(plainBytes.size()), plainBytes.data(), &progress);
  ASSERT_TRUE(map);
  ASSERT_TRUE(map->sounds);
  EXPECT_TRUE(map->sounds->sources.IsEmpty());
  MapDataDestroy(map);
  // The block is otherwise the one that loaded above, so the version alone causes the failure.
  block.version = 3;
  file.chunks.back() = ContentSoundsChunk(block, MapDataForm::Bloated);
  const ContentBytes broken = ContentMapFileBytes(file);
  // A failed load returns no map to destroy, so any names taken on the way must already be
  // released; TearDown's count covers that.
  EXPECT_EQ(MapDataLoad(MAP_KIND_CLIENT, name.c_str(), 0, uint32_t(broken.size()), broken.data(), &progress), nullptr);
}

// The fuzz target's seeds (a block read with five names). XQ_UPDATE_GOLDEN=1 writes them.
TEST(SoundMapFuzz, SeedsAreCurrent) {
  ContentSounds full;
  // With five names, 4 and 0 are the last and the first valid index.
  full.defaultFirst = 4, full.defaultSecond = 0;
  // The first two records are kept, the second with equal radii. The other two take the skip
  // paths, one with r2 below r1 and one with r1 = 0, so the seeds reach both outcomes.
  full.sources = {{0, 1, -1000, 2000, 100, 300, 900},
                  {2, CONTENT_SOUND_NONE, 0, 0, 10, 10, 10},
                  {CONTENT_SOUND_NONE, 3, 50, -50, 10, 5, 20},
                  {1, 1, 7, 7, 0, 1, 2}};
  ContentSounds empty;
  std::vector<FuzzSeed> seeds = {{"sources", ContentSoundsBlock(full)}, {"empty", ContentSoundsBlock(empty)}};
  ExpectFuzzSeedsCurrent("SoundMapImport", seeds);
}

}  // namespace
