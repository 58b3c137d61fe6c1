// The UI's string files: every listed text decodes in both languages of
// the set, from the files the language table names, and every word of the
// words table shows in language 0.
#include "Base/rtl/FileApi.h"
#include "Base/rtl/HandleApi.h"
#include "Base/rtl/PropApi.h"
#include "Client/Const/ConstApi.h"
#include "Engine/Text/TextApi.h"
#include "Ui/UiReconnectApi.h"
#include "support/content/ContentGameUi.h"
#include "support/content/ContentUi.h"
#include "support/LogLines.h"
#include "support/fakes/MemArchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// The set's string files in an archive, registered as the start-up
// registers a language's files; texts decoded for display.
class UiContentStringTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The default archive is chosen outside any event context.
    m_archiveHandle = FileOpenArchive(u"Xq.dat", FILE_OPEN_READ, nullptr, nullptr);
    ASSERT_TRUE(m_archiveHandle);
    FileSetDefaultArchive(m_archiveHandle);
    m_previous = ExeGetContext();
    m_block = PropCreate(PROP_FLAG_INTERACTIVE);
    ExeSetContext(m_block);
    const ConstStringSourceRec* source = ConstStringTable();
    TextSetStringSource(source->count, source->securedBits);
    TextSetCacheCallback(UiContentFileRequested, TEXT_STRINGS_PER_FILE);
    for (uint32_t language : kContentUiLanguages) {
      for (ContentUiFile& f : ContentUiStringFiles(language)) m_archive.Add(f.id, 0, std::move(f.bytes));
      TextLoadLanguageFiles(language, CONST_LANGUAGE_FILE_COUNT, ConstGetLanguageFiles(language));
    }
    s_uiContentRequests = 0;
  }
  void TearDown() override {
    ExeSetContext(m_previous);
    PropDestroy(m_block);
    HandleClose(m_archiveHandle);
  }

  // The display text of an encoded string in the current language.
  static std::u16string Display(const wchar* encoded) {
    std::u16string out = u"(none)";
    TextDecodeForDisplay(encoded, UiContentDecoded, reinterpret_cast<uintptr_t>(&out));
    for (int i = 0; i < 4 && out == u"(none)"; ++i) TextCacheUpdate(16);
    return out;
  }
  static void UiContentDecoded(uintptr_t user, const wchar* text) {
    *reinterpret_cast<std::u16string*>(user) = text ? std::u16string(text) : u"(null)";
  }
  static void UiContentFileRequested(uint32_t) { ++s_uiContentRequests; }
  static inline uint32_t s_uiContentRequests = 0;

 private:
  MemArchive m_archive;
  HArchive m_archiveHandle = nullptr;
  PropSet* m_block = nullptr;
  PropSet* m_previous = nullptr;
};

TEST_F(UiContentStringTest, EveryListedTextDecodesInBothLanguages) {
  for (uint32_t language : kContentUiLanguages) {
    SCOPED_TRACE(language);
    TextSetLanguage(language);
    for (size_t i = 0; i < kContentUiStringIdCount; ++i) {
      const uint32_t id = kContentUiStringIds[i];
      if (id == TextIdEmpty || id == TextIdNumber || id == TextIdLiteral) continue;
      if (id == kContentUiFemaleMarker || id == kContentUiMaleMarker) continue;
      const std::u16string text = Display(TextFromId(id));
      EXPECT_FALSE(text.empty()) << id;
      EXPECT_NE(text, u"(none)") << id;
    }
    EXPECT_EQ(Display(TextFromId(TextIdEmpty)), u"");
    EXPECT_EQ(Display(TextFormatId(TextIdNumber, 1, 7, 0)), u"7");
    EXPECT_EQ(Display(TextFormatId(TextIdLiteral, 7, u"Tamsin", 0)), u"Tamsin");
  }
  // No text decodes to the empty text without asking for a file.
  const uint32_t requests = s_uiContentRequests;
  EXPECT_EQ(Display(TextFromId(TextIdNone)), u"");
  EXPECT_EQ(s_uiContentRequests, requests);
}

TEST_F(UiContentStringTest, EveryWordShowsInLanguage0) {
  // A word whose id the string files do not hold would never be seen.
  TextSetLanguage(0);
  for (uint32_t id : ContentUiWordIds()) {
    const std::u16string word = ContentUiWord(id);
    const std::u16string shown = Display(TextFromId(id));
    if (word.find(u'%') == std::u16string::npos) EXPECT_EQ(shown, word) << id;
    else EXPECT_NE(shown, u"(none)") << id;
  }
  // An id the tables give two words would show only the first.
  std::map<uint32_t, int> rows;
  for (uint32_t id : ContentUiWordIds()) ++rows[id];
  std::string twice;
  for (const auto& [id, count] : rows)
    if (count > 1) twice += " " + std::to_string(id);
  EXPECT_EQ(twice, "") << "ids with two words";
  // The language without words keeps the id form.
  TextSetLanguage(2);
  EXPECT_EQ(Display(TextFromId(173)), u"Texte 173");
}

// The countdowns' minutes and seconds as a player reads them: both values
// show, each in two digits.
TEST_F(UiContentStringTest, CountdownsReadAsMinutesAndSeconds) {
  TextSetLanguage(0);
  struct Case {
    int32_t seconds;
    const char16_t* shown;
  };
  for (const Case& c : std::vector<Case>{{75, u"01:15"}, {-3, u"00:03"}, {0, u"00:00"}, {6000, u"100:00"}})
    EXPECT_EQ(Display(UiTimerFormat(c.seconds)), c.shown) << c.seconds;
}

// The tournament's score cell as a player reads it: the points, then the
// tie-break in its three digits (or more), not one decimal number.
TEST_F(UiContentStringTest, TournamentScoresReadAsPointsAndTieBreak) {
  TextSetLanguage(0);
  struct Case {
    uint32_t points;
    const char16_t* tieBreak;  // as the party list formats it
    const char16_t* shown;
  };
  for (const Case& c : std::vector<Case>{{4, u"007", u"4 (007)"}, {16, u"1234", u"16 (1234)"}, {0, u"000", u"0 (000)"}})
    EXPECT_EQ(Display(TextFormatId(59855, 1, c.points, 7, c.tieBreak, 0)), c.shown) << c.points;
}

// A guild's tag shown in square brackets after a name: the brackets are the
// word's own, not a fix-up tag round what the parameter brought.
TEST_F(UiContentStringTest, ATagInSquareBracketsReadsAsWritten) {
  TextSetLanguage(0);
  for (uint32_t id : {510u, 2654u, 70170u}) {
    const LogLines log;
    EXPECT_EQ(Display(TextFormatId(id, 7, u"Quill Keepers", 8, u"QK", 0)), u"Quill Keepers [QK]") << id;
    EXPECT_FALSE(log.Has("Invalid text fixup")) << id;
  }
}

TEST_F(UiContentStringTest, EveryGameActionOfTheKeysPageHasANameAndADescription) {
  // The keys page lists every game action by its name and shows what the
  // chosen one does: an action without words shows its id.
  TextSetLanguage(0);
  std::string missing;
  for (uint32_t action = 128; action <= 297; ++action) {
    const std::u16string name = Display(ConstGetKeyName(action));
    const std::u16string does = Display(ConstGetActionDescription(action));
    for (const std::u16string* text : {&name, &does})
      if (text->empty() || text->find(u"Text ") != std::u16string::npos || text->find(u"Key ") == 0)
        missing += " " + std::to_string(action);
  }
  EXPECT_EQ(missing, "") << "actions without words";
}

TEST_F(UiContentStringTest, EveryGameUiTextHasAWord) {
  // The game's windows show these texts: without a word a player reads "[id]".
  std::string missing;
  for (size_t i = 0; i < kContentGameUiStringIdCount; ++i)
    if (!ContentUiWord(kContentGameUiStringIds[i])) missing += " " + std::to_string(kContentGameUiStringIds[i]);
  EXPECT_EQ(missing, "") << "ids without a word";
}

TEST_F(UiContentStringTest, EveryAttributeAProfessionListsHasANameAndADescription) {
  // The attribute list shows a row for each attribute of the agent's two
  // professions, ranked or not: a row without a word shows no name.
  std::string missing;
  for (uint32_t profession = 1; profession < CONST_PROFESSION_COUNT; ++profession) {
    uint32_t cursor = CONST_CURSOR_START;
    for (uint32_t a; (a = ConstAttribNextOfProfession(profession, &cursor)) <= 50;)
      for (uint32_t id : {ConstGetAttributeNameId(a), ConstGetAttributeDescId(a)})
        if (!ContentUiWord(id)) missing += " " + std::to_string(id) + " (attribute " + std::to_string(a) + ")";
  }
  EXPECT_EQ(missing, "") << "attribute texts without a word";
}

// The maps the run's accounts play on: their names title the area map and
// the map title; without a word the title reads "Area Map - ".
TEST_F(UiContentStringTest, TheRunsMapsHaveNames) {
  TextSetLanguage(0);
  struct Case {
    uint32_t map;
    const char* where;
  };
  for (const Case& c : std::vector<Case>{{33, "the town"}, {10, "the match arena"}, {3, "the battle outpost"}}) {
    const uint32_t id = ConstGetMission(c.map)->words[MISSION_W_NAME];
    EXPECT_NE(ContentUiWord(id), nullptr) << c.where << " (" << id << ")";
    const std::u16string shown = Display(TextFromId(id));
    EXPECT_FALSE(shown.empty() || shown == u"(none)") << c.where << " (" << id << ")";
  }
}

// Every hero a run account's game server puts in the hero pool (115) has a
// name: the party window's hero rows show it beside profession and level.
TEST_F(UiContentStringTest, TheRunsHeroesHaveNames) {
  TextSetLanguage(0);
  std::set<uint32_t> heroes;
  for (const auto& entry : std::filesystem::directory_iterator("tests/support/loopback/scripts")) {
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);)
      if (line.rfind("send 115 f1=", 0) == 0) heroes.insert(uint32_t(std::stoul(line.substr(12))));
  }
  ASSERT_FALSE(heroes.empty());
  for (uint32_t hero : heroes) {
    const uint32_t id = ConstGetHero(hero)->nameId;
    const std::u16string shown = Display(TextFromId(id));
    EXPECT_FALSE(shown.empty() || shown == u"(none)") << "hero " << hero << " (" << id << ")";
  }
}

// The store's tiles and skill lists read their names from the string files:
// an id that another text of the content also takes would show that text.
TEST_F(UiContentStringTest, StoreItemsAndSkillsShowTheirOwnNames) {
  TextSetLanguage(0);
  std::string wrong;
  for (uint32_t item = 0; item < CONST_STORE_ITEM_COUNT; ++item) {
    const ConstStoreItemRec* rec = ConstGetStoreItem(item);
    for (uint32_t id : {rec->nameId, rec->titleId})
      if (Display(TextFromId(id)) != ContentUiStoreItemName(item))
        wrong += " item " + std::to_string(item) + " (" + std::to_string(id) + ")";
  }
  for (uint32_t skill = 1; skill < CONST_SKILL_COUNT; ++skill) {
    const uint32_t id = ConstGetSkill(skill)->nameId;
    const char16_t* word = ContentUiWord(id);
    if (Display(TextFromId(id)) != (word ? std::u16string(word) : ContentUiSkillName(skill)))
      wrong += " skill " + std::to_string(skill) + " (" + std::to_string(id) + ")";
  }
  EXPECT_EQ(wrong, "") << "names that show another text";
}

}  // namespace
