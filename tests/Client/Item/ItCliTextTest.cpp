// The item client's names and texts: stored against composed, and the custom
// text and extra line that flags 0x4 and 0x10 add, compared as encoded texts.
#include "Engine/Text/TextApi.h"
#include "Client/Item/ItCliInternal.h"
#include "support/worldstate/WsKit.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

std::u16string S(const wchar* t) { return t ? std::u16string(t) : std::u16string(); }

class ItCliTextTest : public WsKit {
 protected:
  void SetUp() override {
    WsKit::SetUp();
    name_ = TextFromId(5000);
  }
  void Make(uint32_t id, uint32_t flags, uint32_t quantity = 1) {
    ASSERT_TRUE(ItCliItemSet(id, 0x1234, 5, 0, 0, 0, 0, flags, 0, nullptr));
    ASSERT_TRUE(ItCliItemSetDetails(id, 1, quantity, name_.c_str(), 0, nullptr));
  }
  std::u16string name_;
};

TEST_F(ItCliTextTest, StoredNameUnlessAQuantityIsAsked) {
  Make(1, 0, 1);
  const wchar* stored = ItCliItemGet(1)->composedName.Get();
  ASSERT_NE(stored, nullptr);
  EXPECT_EQ(ItCliGetItemName(1, 3, 0), stored);
  const std::u16string five = S(ItCliGetItemName(1, 3, 5));
  EXPECT_TRUE(TextIsEncoded(five.c_str()));
  EXPECT_NE(five, S(ItCliGetItemName(1, 3, 1))) << "the quantity reaches the composer";
  // Without both bits the name is composed even for quantity 0 (the item's own).
  EXPECT_EQ(S(ItCliGetItemName(1, 2, 0)), S(ItCliGetItemName(1, 2, 1)));
}

TEST_F(ItCliTextTest, CustomTextAndExtraLineJoinTheDescription) {
  struct Case {
    const char* name;
    uint32_t itemFlags;
    bool custom, description;
    std::function<std::u16string(const wchar* d)> expected;
  } cases[] = {
      {"custom text after the description", 0, true, true,
       [](const wchar* d) { return S(TextAppendIdFormat(TextAppendId(d, 2), 2503, 7, u"Mine", 0)); }},
      {"custom text alone", 0, true, false, [](const wchar*) { return S(TextFormatId(2503, 7, u"Mine", 0)); }},
      {"extra line", IT_FLAG_EXTRA_LINE, false, true,
       [](const wchar* d) { return S(TextAppendId(TextAppendId(d, 2), 77462)); }},
      {"both, without a description", IT_FLAG_EXTRA_LINE, true, false,
       [](const wchar*) { return S(TextAppendId(TextAppendId(TextFormatId(2503, 7, u"Mine", 0), 2), 77462)); }},
      {"neither", 0, false, true, [](const wchar* d) { return S(d); }},
  };
  const std::u16string stored = TextFromId(6000);
  for (const Case& c : cases) {
    Make(2, c.itemFlags);
    if (c.custom) ItCliItemSetCustomText(2, u"Mine");
    ItCliItemGet(2)->description.Assign(c.description ? stored.c_str() : nullptr);
    const std::u16string expected = c.expected(c.description ? stored.c_str() : nullptr);
    // All of 0xFD (0x4 and 0x10 among them) and quantity 0: the stored texts.
    const wchar* name = nullptr;
    const wchar* description = nullptr;
    ItCliGetItemTexts(2, 0xFD, 0, 0, &name, &description);
    EXPECT_EQ(S(description), expected) << c.name;
    EXPECT_EQ(name, ItCliItemGet(2)->composedNameShort.Get()) << c.name;
    // The label takes the stored description with all of 0xE5, and the same appendices.
    EXPECT_EQ(S(ItCliComposeItemLabel(2, 0xF5, 0)), expected) << c.name;
  }
}

TEST_F(ItCliTextTest, CustomTextIsTheNameWhenNoDescriptionIsAsked) {
  Make(3, 0);
  ItCliItemSetCustomText(3, u"Mine");
  const wchar* name = nullptr;
  ItCliGetItemTexts(3, 0x4, 0, 0, &name, nullptr);
  EXPECT_EQ(S(name), u"Mine");
  ItCliGetItemTexts(3, 0x0, 0, 0, &name, nullptr);
  EXPECT_NE(S(name), u"Mine");
}

// A quantity or name value that changes after the details shows in the
// stored texts the next time they are read, as if the item had come with it.
TEST_F(ItCliTextTest, StoredTextsFollowQuantityAndNameValue) {
  const struct {
    const char* name;
    std::vector<std::pair<uint32_t, uint32_t>> changes;  // quantity, name value (0: unchanged)
    uint32_t quantity, nameValue;
  } cases[] = {
      {"quantity", {{7, 0}}, 7, 0},
      {"name value", {{0, 3}}, 1, 3},
      {"both, twice", {{4, 0}, {0, 2}, {9, 0}}, 9, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(4, 0, 1);
    const std::u16string before = S(ItCliGetItemName(4, 3, 0));
    for (const auto& [quantity, nameValue] : c.changes) {
      if (quantity) ItCliItemSetQuantity(4, quantity);
      if (nameValue) ItCliItemSetNameParam(4, nameValue);
    }
    // The item that came with those values.
    ASSERT_TRUE(ItCliItemSet(5, 0x1234, 5, 0, 0, 0, 0, 0, 0, nullptr));
    ItCliItemSetNameParam(5, c.nameValue);
    ASSERT_TRUE(ItCliItemSetDetails(5, 1, c.quantity, name_.c_str(), 0, nullptr));

    EXPECT_NE(S(ItCliGetItemName(4, 3, 0)), before);
    EXPECT_EQ(S(ItCliGetItemName(4, 3, 0)), S(ItCliGetItemName(5, 3, 0)));
    const wchar* texts[2][2] = {};
    for (uint32_t id : {4u, 5u}) ItCliGetItemTexts(id, 0xFD, 0, 0, &texts[id - 4][0], &texts[id - 4][1]);
    EXPECT_EQ(S(texts[0][0]), S(texts[1][0]));
    EXPECT_EQ(S(texts[0][1]), S(texts[1][1]));
    EXPECT_EQ(S(ItCliComposeItemLabel(4, 0xE5, 0)), S(ItCliComposeItemLabel(5, 0xE5, 0)));
  }
}

TEST_F(ItCliTextTest, PvpNamesAreComposedTexts) {
  for (uint32_t index : {0u, 1u, 339u}) {
    const wchar* name = nullptr;
    const wchar* description = nullptr;
    ItCliComposePvpItemName(index, 2, &name, &description);
    EXPECT_TRUE(TextIsEncoded(name)) << index;
  }
  const uint32_t mods[] = {603u << 20 | 8u << 8};
  const wchar* name = nullptr;
  ItCliComposePvpEntryName(389, 2, 1, mods, &name, nullptr);
  EXPECT_TRUE(TextIsEncoded(name));
  EXPECT_TRUE(TextIsEncoded(ItCliGetItemTypeName(3)));
}

}  // namespace
