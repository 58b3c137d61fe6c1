// The language codes: the ordered list from the user's language, the
// supported choice, the name ids, and the module's place behind the
// preferences' host entries.
#include "Client/Mission/LangApi.h"
#include "Platform/Pr/PrApi.h"
#include "support/TestAssert.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

int s_langUser = 0;
int LangUser() { return s_langUser; }

class LangTest : public ::testing::Test {
 protected:
  void UseLanguage(int user) {
    s_langUser = user;
    LangSetUserLanguageSource(LangUser);
  }
  void TearDown() override { LangSetUserLanguageSource(nullptr); }

  static std::vector<uint32_t> Ordered() {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < LangGetCount(); ++i) out.push_back(LangGetOrdered(i));
    return out;
  }
};

TEST_F(LangTest, OrderedListPutsTheUsersLanguageFirst) {
  const struct {
    int user;
    std::vector<uint32_t> ordered;
  } kCases[] = {
      {4, {4, 0, 1, 2, 3, 5, 6, 7, 8, 9, 10, 17}},
      {12, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},  // not in the list
      {-1, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
      {0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17}},
      {17, {17, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
  };
  for (const auto& c : kCases) {
    UseLanguage(c.user);
    EXPECT_EQ(Ordered(), c.ordered) << "user language " << c.user;
  }
  EXPECT_XQ_ASSERT(LangGetOrdered(12), "LangGetOrdered");
}

TEST_F(LangTest, SupportedChoiceFallsBackOnTheUsersLanguageThenZero) {
  const struct {
    int user;
    uint32_t code, chosen;
  } kCases[] = {
      {2, 6, 2},   // unsupported code, supported user language
      {8, 6, 0},   // neither supported
      {8, 7, 7},   // the code itself
      {3, 18, 3},  // past the list
      {12, 9, 0},  // a user language that is not a code
  };
  for (const auto& c : kCases) {
    UseLanguage(c.user);
    EXPECT_EQ(LangChooseSupported(c.code), c.chosen) << "code " << c.code << ", user language " << c.user;
  }
  std::vector<uint32_t> supported;
  for (uint32_t code = 0; code < 40; ++code)
    if (LangIsSupported(code)) supported.push_back(code);
  EXPECT_EQ(supported, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 7}));
}

TEST_F(LangTest, NameIdsOfBothSets) {
  const struct {
    uint32_t code, name, alt;
  } kCases[] = {
      {0, 2563, 57796}, {7, 2570, 57803}, {8, 57795, 57804}, {9, 44179, 57805},
      {10, 58781, 58782}, {17, 2572, 57806}, {11, 100298, 100298}, {18, 100298, 100298},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(LangGetNameTextId(c.code), c.name) << c.code;
    EXPECT_EQ(LangGetNameTextIdAlt(c.code), c.alt) << c.code;
  }
  EXPECT_EQ(LangGetCount(), 12u);
}

// The preferences choose an audio language through their host entries: the
// module's choice falls back on the user's language where theirs gives 0.
TEST_F(LangTest, PreferencesUseTheModulesChoice) {
  UseLanguage(2);
  PrSetHostUserLanguage([]() -> uint32_t { return 6; });
  EXPECT_EQ(PrClampValue(PR_VALUE_LANGUAGE_AUDIO, 6), 2u) << "the module's entries are in place from the start";
  PrSetHostLangIsSupported(nullptr);
  PrSetHostLangChooseSupported(nullptr);
  EXPECT_EQ(PrClampValue(PR_VALUE_LANGUAGE_AUDIO, 6), 0u) << "the preferences' own default";
  PrSetHostLangIsSupported(LangIsSupported);
  PrSetHostLangChooseSupported(LangChooseSupported);
  PrSetHostUserLanguage(nullptr);
}

}  // namespace
