#include "Engine/Sound/SndReverbTestSupport.h"
#include "support/TestAssert.h"

#include <cstring>

using namespace sndtest;

namespace {

TEST(SndCategoryKey, PacksNames) {
  struct Case {
    const char* name;
    uint32_t key;
  } cases[] = {
      {"music", 0x300A2B5B},
      {"default", 0xD2FA8D3F},
      {"Music", 0x30007130},  // capitals count as absent letters
      {"usic", 0x30007130},
      {"1234", 0x30000000},
      {"", 0x30000000},
      {"ambient", 0xD38060D0},
  };
  for (const Case& c : cases) EXPECT_EQ(SndCategoryKey(c.name), c.key) << c.name;
  EXPECT_EQ(SndCategoryDefaultKey(), 0xD2FA8D3Fu);
  EXPECT_EQ(SndCategoryMusicKey(), 0x300A2B5Bu);

  // j and k, q and v, x and z share a code; no other two letters do, and
  // a letter's code stands at its position.
  auto shares = [](char a, char b) {
    return (a == 'j' && b == 'k') || (a == 'q' && b == 'v') || (a == 'x' && b == 'z');
  };
  for (char a = 'a'; a <= 'z'; ++a) {
    for (char b = char(a + 1); b <= 'z'; ++b) {
      char x[3] = {'m', a, 0}, y[3] = {'m', b, 0};
      EXPECT_EQ(SndCategoryKey(x) == SndCategoryKey(y), shares(a, b)) << a << " " << b;
    }
  }

  // All seven characters count; an eighth is never read (the buffer below
  // has no terminator, so a read past seven is caught by the sanitizer).
  EXPECT_NE(SndCategoryKey("abcdefg"), SndCategoryKey("abcdefh"));
  EXPECT_EQ(SndCategoryKey("abcdefgh"), SndCategoryKey("abcdefg"));
  std::unique_ptr<char[]> seven(new char[7]);
  std::memcpy(seven.get(), "abcdefg", 7);
  EXPECT_EQ(SndCategoryKey(seven.get()), 0x66EDCC4Bu);
}

class SndCategories : public SndReverbTest {
 protected:
  static SndCategory* Named(const char* name) { return SndCategoryGet(SndCategoryKey(name)); }
  // Moves the crowd gain by the front's own rule, frame by frame with the
  // limits recomputed as the front does: it falls 0.1 per 200 ms frame while
  // every voice is taken and rises 0.006 per frame when none is (up to 0.9).
  void CrowdTo(float gain) {
    for (int i = 0; i < 1000 && SndGetCrowdGain() > gain + 0.001f; ++i) Frame(SndGetVoiceLimit());
    for (int i = 0; i < 1000 && SndGetCrowdGain() < gain - 0.001f; ++i) Frame(0);
    ASSERT_NEAR(SndGetCrowdGain(), gain, 0.01f);
  }
  void Frame(uint32_t playing) {
    Counts().playing = playing;
    Step(200);
    SndCategoriesUpdate();
  }
};

TEST_F(SndCategories, FileSetsFieldsWithDefaultsAndSkipsLongNames) {
  LoadCategories(
      "[toolongx]\r\nVolume=-1\r\n"
      "[ambient]\r\nVolume=-300\r\nEffects=-500\r\nMinSounds=2\r\nMaxSounds=6\r\nSoundType=3\r\n"
      "3DMode=2\r\n"
      "[sfx]\r\nVolume=-100\r\nMaxSounds=lots\r\n");
  EXPECT_TRUE(Logged("Sound: Category name 'toolongx' is longer than seven characters"));

  SndCategory* ambient = Named("ambient");
  EXPECT_EQ(ambient->GetVolume(), -300);
  EXPECT_EQ(ambient->GetEffects(), -500);
  EXPECT_EQ(ambient->GetLimit(), 6u);
  EXPECT_EQ(ambient->GetSoundType(), 3u);
  EXPECT_EQ(ambient->Get3dMode(), 2u);
  EXPECT_STREQ(ambient->GetName(), "ambient");

  // Absent and malformed keys take their defaults.
  SndCategory* sfx = Named("sfx");
  EXPECT_EQ(sfx->GetVolume(), -100);
  EXPECT_EQ(sfx->GetEffects(), -10000);
  EXPECT_EQ(sfx->GetLimit(), 8u);
  EXPECT_EQ(sfx->GetSoundType(), 0u);
  EXPECT_EQ(sfx->Get3dMode(), 0u);
  EXPECT_EQ(sfx->GetSolo() | sfx->GetMute(), 0u);
  EXPECT_STREQ(sfx->GetName(), "sfx");

  // The long name made nothing, not even under its first seven letters; a
  // category the file does not name starts empty once a file is loaded.
  SndCategory* unnamed = Named("toolong");
  EXPECT_EQ(unnamed->GetVolume(), 0);
  EXPECT_EQ(unnamed->GetLimit(), 0u);
  EXPECT_STREQ(unnamed->GetName(), "");
}

TEST_F(SndCategories, FindFallsBackToDefaultAndObjectsCountPlayingSounds) {
  LoadCategories("[sfx]\r\n");
  SndCategory* sfx = Named("sfx");
  EXPECT_EQ(SndCategoryGet(SndCategoryKey("sfx")), sfx);
  EXPECT_EQ(SndCategoryFind(SndCategoryKey("sfx")), sfx);
  SndCategory* fallback = SndCategoryFind(SndCategoryKey("nothing"));
  EXPECT_EQ(fallback, SndCategoryGet(SndCategoryDefaultKey()));
  EXPECT_NE(fallback, sfx);

  sfx->AddPlaying();
  sfx->AddPlaying();
  sfx->RemovePlaying();
  EXPECT_EQ(sfx->GetPlaying(), 1u);
  sfx->RemovePlaying();
  EXPECT_XQ_ASSERT(sfx->RemovePlaying(), "none plays");

  // Shut-down destroys them: the next use makes a new, empty one.
  SndCategoriesDestroyAll();
  EXPECT_STREQ(Named("sfx")->GetName(), "");
}

TEST_F(SndCategories, SoloSilencesOthersForGoodAndMuteSilences) {
  LoadCategories(
      "[lead]\r\nSolo=1\r\n"
      "[other]\r\n"
      "[quiet]\r\nMute=1\r\n");
  SndCategory* later = Named("later");  // made after the file
  SndCategoriesUpdate();
  EXPECT_EQ(Named("lead")->GetLimit(), 8u);
  EXPECT_EQ(Named("other")->GetLimit(), 0u);
  EXPECT_EQ(Named("quiet")->GetLimit(), 0u);
  EXPECT_EQ(later->GetLimit(), 0u);

  // The solo flag stays although no category is solo any more.
  LoadCategories("[lead]\r\nSolo=0\r\n[other]\r\nMaxSounds=5\r\n");
  SndCategoriesUpdate();
  EXPECT_EQ(Named("lead")->GetLimit(), 0u);
  EXPECT_EQ(Named("other")->GetLimit(), 0u);

  // A solo category that is also muted is silent too.
  SndCategoryTestReset();
  LoadCategories("[lead]\r\nSolo=1\r\nMute=1\r\n");
  SndCategoriesUpdate();
  EXPECT_EQ(Named("lead")->GetLimit(), 0u);
}

// Limits follow the crowd gain, rounded to the nearest, and move only by
// more than one voice.
TEST_F(SndCategories, LimitsFollowTheCrowdGainWithHysteresis) {
  LoadCategories(
      "[four]\r\nMinSounds=4\r\nMaxSounds=8\r\n"
      "[eleven]\r\nMinSounds=0\r\nMaxSounds=11\r\n"
      "[narrow]\r\nMinSounds=5\r\nMaxSounds=7\r\n");
  Step(0);
  struct Case {
    float gain;
    uint32_t four, eleven, narrow;
  } cases[] = {
      {1.0f, 8, 11, 7},
      {0.6f, 6, 7, 7},   // 6.4 gives 6; 6.6 rounds to 7; 6.2 is within one of 7
      {0.75f, 6, 7, 7},  // 7 and 8.25 are within one of the limits in force
      {0.9f, 8, 9, 7},   // 9.9 is within one of the 9 that 0.78 gave
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.gain);
    CrowdTo(c.gain);
    EXPECT_EQ(Named("four")->GetLimit(), c.four);
    EXPECT_EQ(Named("eleven")->GetLimit(), c.eleven);
    EXPECT_EQ(Named("narrow")->GetLimit(), c.narrow);
  }
}

// Without a category file, new categories allow 8 voices at first and 4 to 12
// with the crowd.
TEST_F(SndCategories, MissingFileGivesNoFileDefaults) {
  struct Case {
    std::u16string name;
    const char* logged;
  } cases[] = {
      {u"", nullptr},
      {IdName(kCategoryFileId), "Sound: Failed to load category init file 0x02ac58"},
      {u"/nonexistent/xq-categories.ini",
       "Sound: Failed to load category init file /nonexistent/xq-categories.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logged ? c.logged : "empty name");
    SndCategoryTestReset();
    LoadCategories("[loaded]\r\n");  // a file loaded before does not count
    m_fake.Remove(kCategoryFileId, 0);
    SndLoadCategories(c.name.c_str());
    if (c.logged) EXPECT_TRUE(Logged(c.logged));
    SndCategory* fresh = Named("fresh");
    EXPECT_EQ(fresh->GetLimit(), 8u);
    EXPECT_EQ(fresh->GetVolume(), 0);
    SndCategoriesUpdate();
    EXPECT_EQ(fresh->GetLimit(), 12u);
  }
  SndCategoryTestReset();
  SndLoadCategories(nullptr);
  EXPECT_EQ(Named("fresh")->GetLimit(), 8u);
}

// Values beyond reason from the file give limits, not overflow.
TEST_F(SndCategories, ExtremeCountsStayDefined) {
  LoadCategories(
      "[wide]\r\nMinSounds=-2147483648\r\nMaxSounds=2147483647\r\n"
      "[negative]\r\nMinSounds=-9\r\nMaxSounds=-3\r\n"
      "[big]\r\nMinSounds=99999999999\r\nMaxSounds=0x7fffffff\r\n");
  SndCategoriesUpdate();
  EXPECT_EQ(Named("wide")->GetLimit(), 2147483647u);
  EXPECT_EQ(Named("negative")->GetLimit(), 0u);
  EXPECT_EQ(Named("big")->GetLimit(), 2147483647u);
  Step(0);
  CrowdTo(0.5f);
  EXPECT_EQ(Named("negative")->GetLimit(), 0u);
  EXPECT_LE(Named("wide")->GetLimit(), 2u);
}

}  // namespace
