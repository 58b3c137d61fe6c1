// The character previews' dressing: the idle stance that the weapon in hand
// picks (its class's stance letters tried in order on a scripted model) and
// the composite's parts (empty-part flags, missing items, two-handed main
// hands), with the agent view's calls recorded.
#include "Client/Item/ItCliApi.h"
#include "Ui/UiCharModelApi.h"
#include "support/ui/UiKit.h"
#include "support/ui/UiScriptedModel.h"
#include "support/worldstate/avrecorder/AvRecorder.h"

#include <string>
#include <vector>

namespace {

// The idle's sequence id of a stance letter, as the table of ids defines it:
// 0x30000000 + 23 x 65302307 + k, k counting the letters the scheme keeps;
// the bare id 0x30000000 + 65302307 for no letter.
uint32_t UiDressTestKey(char c) {
  if (!c) return 0x30000000u + 65302307u;
  uint32_t k = uint32_t(c - 'a');
  k -= (c > 'j') + (c > 'u') + 4 * (c == 'v') + (c > 'y') + (c == 'z');
  return 0x30000000u + 23u * 65302307u + k;
}

// A model holding the idle in every letter, in alphabetical order: the index
// played names the letter.
std::vector<uint32_t> UiDressTestAllLetters() {
  std::vector<uint32_t> ids;
  for (char c = 'a'; c <= 'z'; ++c) ids.push_back(UiDressTestKey(c));
  return ids;
}

constexpr uint32_t kUiDressTwoHanded = 0x200000;

class UiCharModelDressTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    AvRecorder::Get().Reset();
  }
  void TearDown() override {
    for (uint32_t id : items) ItCliItemFree(id);
    AvRecorder::Get().Reset();
    UiKit::TearDown();
  }
  void Item(uint32_t id, uint32_t type, uint32_t flags = 0) {
    ASSERT_TRUE(ItCliItemSet(id, 0x1234, type, 0, 0, 0, 0, flags, 0, nullptr));
    items.push_back(id);
  }
  // The letters the plays of an all-letters model name, with their flags.
  static std::vector<std::string> Letters(const UiScriptedModel& model) {
    std::vector<std::string> out;
    for (const UiScriptedModel::Play& p : model.plays) out.push_back(std::string(1, char('a' + p.index)) + std::to_string(p.flags));
    return out;
  }
  std::vector<uint32_t> items;
};

TEST_F(UiCharModelDressTest, TheWeaponTypePicksTheFirstLetterOfItsClass) {
  const struct {
    uint32_t type;
    char first;
  } cases[] = {{1, 'w'},  {2, 'w'},  {12, 'w'}, {27, 'w'}, {5, 'b'},  {6, 'p'},  {15, 'h'}, {22, 'r'},
               {24, 's'}, {26, 'c'}, {28, 't'}, {32, 'd'}, {35, 'y'}, {36, 'a'}, {3, 'u'},  {46, 'u'}};
  uint32_t id = 500;
  for (const auto& c : cases) {
    Item(++id, c.type);
    UiScriptedModel model(UiDressTestAllLetters());
    UiCharModelPlayIdle(model.Handle(), id, 1);
    EXPECT_EQ(Letters(model), std::vector<std::string>{std::string(1, c.first) + "18"}) << c.type;
    EXPECT_EQ(model.strayCalls, 0u);
  }
  // No item, or one the item client does not know: class 0.
  for (uint32_t none : {0u, 999u}) {
    UiScriptedModel model(UiDressTestAllLetters());
    UiCharModelPlayIdle(model.Handle(), none, 0);
    EXPECT_EQ(Letters(model), std::vector<std::string>{"u16"}) << none;
  }
}

// Class 0 tries u, s, t, h, b, c, r and then the bare id; the first the
// model has plays, at its first index; none plays index 0.
TEST_F(UiCharModelDressTest, TheRowIsTriedInOrderAndNothingFoundPlaysIndexZero) {
  const struct {
    const char* name;
    std::vector<uint32_t> ids;
    UiScriptedModel::Play play;
  } cases[] = {
      {"h and r", {UiDressTestKey('r'), UiDressTestKey('h'), UiDressTestKey('h')}, {1, 16}},
      {"the bare id", {UiDressTestKey('a'), UiDressTestKey(0)}, {1, 16}},
      {"none of the row", {UiDressTestKey('a'), UiDressTestKey('z')}, {0, 16}},
      {"no sequences", {}, {0, 16}},
  };
  for (const auto& c : cases) {
    UiScriptedModel model(c.ids);
    UiCharModelPlayIdle(model.Handle(), 0, 0);
    EXPECT_EQ(model.plays, std::vector<UiScriptedModel::Play>{c.play}) << c.name;
    EXPECT_EQ(model.asked.front(), 0x8985FC38u) << c.name << ": 'u' first";
  }
  UiCharModelPlayIdle(nullptr, 0, 0);  // a preview without its model yet: nothing happens
}

TEST_F(UiCharModelDressTest, PartsByFlagsItemsAndHands) {
  constexpr uint32_t kMain = 101, kOff = 102, kTwoHands = 103, kArmour = 104, kMissing = 999;
  Item(kMain, 24);                       // class 1: 's'
  Item(kOff, 6);                         // class 6: 'p'
  Item(kTwoHands, 35, kUiDressTwoHanded);  // class 10: 'y'
  Item(kArmour, 0);
  const uint32_t colours[9] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18};
  const struct {
    const char* name;
    uint32_t main, off, other;  // ids of parts 0, 1 and 2 to 8
    bool withColours;
    uint32_t part, flags;
    std::vector<std::string> set;     // the slot calls, "slot item dye"
    std::vector<std::string> played;  // idle letters and flags
  } cases[] = {
      {"part 4 emptied by flag 1", 0, 0, kArmour, true, 4, 1, {"4 0 0"}, {}},
      {"part 4 without the flag", 0, 0, kArmour, true, 4, 8, {"4 104 20"}, {}},
      {"part 7 emptied by flag 4", 0, 0, kArmour, true, 7, 4, {"7 0 0"}, {}},
      {"part 8 emptied by flag 8", 0, 0, kArmour, true, 8, 8, {"8 0 0"}, {}},
      {"part 7 with flag 8 keeps its item", 0, 0, kArmour, true, 7, 8, {"7 104 23"}, {}},
      {"a missing item leaves the part empty", 0, 0, kMissing, true, 5, 0, {"5 0 0"}, {}},
      {"no colours", 0, 0, kArmour, false, 6, 0, {"6 104 0"}, {}},
      {"main hand", kMain, kOff, 0, true, 0, 0, {"1 102 17", "0 101 16"}, {"s16"}},
      {"off hand, then the main hand's stance", kMain, kOff, 0, true, 1, 2, {"1 102 17", "0 101 16"}, {"p18", "s18"}},
      {"off hand without a main hand", kMissing, kOff, 0, true, 1, 0, {"1 102 17", "0 0 0"}, {"p16"}},
      {"two hands empty the off hand", kTwoHands, kOff, 0, true, 1, 2, {"1 0 0", "0 103 16"}, {"y18"}},
      {"empty hands", 0, 0, 0, true, 0, 0, {"1 0 0", "0 0 0"}, {"u16"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint32_t ids[9] = {c.main, c.off};
    for (uint32_t p = 2; p < 9; ++p) ids[p] = c.other;
    UiScriptedModel model(UiDressTestAllLetters());
    AvRecorder::Get().Reset();
    const HComposite composite = reinterpret_cast<HComposite>(&model);
    UiCompositeSetPart(composite, model.Handle(), ids, c.withColours ? colours : nullptr, c.part, c.flags);
    std::vector<std::string> set;
    for (const MsgRecordedCall& call : AvRecorder::Get().CallsOf("CpsSetSlotItem")) {
      std::string line = MsgRecordedText(call);
      EXPECT_EQ(line.rfind("CpsSetSlotItem ptr ", 0), 0u) << line;
      set.push_back(line.substr(std::string("CpsSetSlotItem ptr ").size()));
    }
    EXPECT_EQ(set, c.set);
    EXPECT_EQ(Letters(model), c.played);
  }
}

}  // namespace
