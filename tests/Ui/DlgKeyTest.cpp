// The key bindings page: the actions and the keys bound to them, the
// buttons' rules, assigning, removing, the defaults and the revert, each read
// back from the stored key map, and the one-page rule.
#include "Client/Const/ConstApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Engine/Frame/FrInternal.h"
#include "Engine/Frame/FrMsgIdApi.h"
#include "Engine/Text/TextApi.h"
#include "Platform/Pr/PrApi.h"
#include "Ui/DlgOptApi.h"
#include "support/TestAssert.h"
#include "support/fakes/PrDefaultsScope.h"
#include "support/ui/UiKit.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

using DlgKeyTestMap = std::vector<uint32_t>;

DlgKeyTestMap DlgKeyTestDefaults() {
  const uint32_t* words = ConstGetDefaultKeyMap();
  return DlgKeyTestMap(words, words + PR_KEYMAP_WORDS);
}

DlgKeyTestMap DlgKeyTestStored() {
  const uint32_t* words = PrGetKeyMap();
  return DlgKeyTestMap(words, words + PR_KEYMAP_WORDS);
}

std::u16string DlgKeyTestEncoded(const wchar* text) { return std::u16string(text, TextTermOf(text) - 1); }

class DlgKeyTest : public UiKit {
 protected:
  void SetUp() override {
    UiKit::SetUp();
    UseUiStrings(0);
    DlgKeyTestReset();
    prefs = std::make_unique<PrDefaultsScope>();
  }
  void TearDown() override {
    if (page) FrDestroy(page);
    prefs.reset();
    DlgKeyTestReset();
    UiKit::TearDown();
  }
  // The page opened on a stored map (the defaults unless given).
  void Open(const DlgKeyTestMap& stored = DlgKeyTestDefaults()) {
    PrSetKeyMap(PR_KEYMAP_WORDS, stored.data());
    page = FrCreate(host, 0, 1, DlgKeyProc, 0, u"DlgKey");
    FrSetRect(page, {10, 10}, {640, 700});
    Frame();
    Frame();
  }
  FrId Child(int32_t id) const { return FrGetChild(page, id); }
  FrId Actions() const { return CtlViewGetContent(Child(DLG_KEY_ACTIONS)); }
  bool Enabled(int32_t id) const { return FrIsEnabled(Child(id)) != 0; }
  int32_t SelectedAction() const {
    int32_t child = -1;
    return CtlFrameListGetSelection(Actions(), &child) ? child : -1;
  }
  void SelectAction(uint32_t action) {
    CtlSendMsg88(Actions(), action);
    Frame();
  }
  // The keys listed as bound, in row order.
  std::vector<uint32_t> Bound() const {
    uint32_t rows = 0;
    FrSendMsg(Child(DLG_KEY_BOUND), CTL_LIST_GET_COUNT, reinterpret_cast<uintptr_t>(&rows), 0);
    std::vector<uint32_t> keys;
    for (uint32_t row = 0; row < rows; ++row) {
      CtlListItem item = {};
      item.flags = CTL_LIST_ITEM_USER;
      item.row = int32_t(row);
      FrSendMsg(Child(DLG_KEY_BOUND), CTL_LIST_GET, reinterpret_cast<uintptr_t>(&item), 0);
      keys.push_back(item.userValue);
    }
    return keys;
  }
  // The player picks a row of the bound keys, as the list reports it.
  void PickRow(int32_t row) {
    FrSendMsg(Child(DLG_KEY_BOUND), CTL_LIST_SELECT, uintptr_t(row), 0);
    FrNotifyParent(Child(DLG_KEY_BOUND), CTL_NOTIFY_LIST_SELECTION, uintptr_t(intptr_t(row)), 0);
  }
  // A key pressed in the capture box.
  void Press(uint32_t key) {
    const FrId box = Child(DLG_KEY_CAPTURE);
    FrKeyMsgRec rec = {key, 0, 0};
    FrSendToTop(&FrGetRecord(box)->handlers, FR_MSG_KEY_DOWN, reinterpret_cast<uintptr_t>(&rec), 0);
    Frame();
  }
  // What the capture box shows.
  std::u16string Captured() const {
    wchar text[64] = {};
    CtlEditGetText(Child(DLG_KEY_CAPTURE), 64, text);
    return text;
  }
  // A button clicked by the player: only an enabled one answers.
  void Push(int32_t id) {
    ASSERT_TRUE(Enabled(id)) << id;
    EXPECT_EQ(Click(Child(id)), 1u) << id;
    Frame();
  }
  // The encoded text a text control was given.
  std::u16string Source(int32_t id) const {
    Array<wchar> out;
    FrSendMsg(Child(id), 70, 0, reinterpret_cast<uintptr_t>(&out));
    return out.IsEmpty() ? std::u16string() : std::u16string(out.Data(), out.Count() - 1);
  }
  static std::u16string Does(const wchar* meaning) {
    return DlgKeyTestEncoded(TextFormatId(164, 10, meaning, 0));
  }

  std::unique_ptr<PrDefaultsScope> prefs;
  FrId page = 0;
};

TEST_F(DlgKeyTest, AttachShowsTheFirstActionAndItsKeysInKeyOrder) {
  // Action 128 has no key by default; the player bound keys 65 and 3 to it
  // (65 was action 162's, 3 did nothing).
  DlgKeyTestMap stored = DlgKeyTestDefaults();
  stored[65] = 128;
  stored[3] = 128;
  struct Case {
    const char* name;
    DlgKeyTestMap map;
    std::vector<uint32_t> keys;
    bool defaults;
  };
  const Case cases[] = {
      {"the defaults", DlgKeyTestDefaults(), {}, false},
      {"a map of the player's", stored, {3, 65}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open(c.map);
    EXPECT_EQ(SelectedAction(), 128);
    EXPECT_EQ(Bound(), c.keys);
    EXPECT_EQ(Source(DLG_KEY_DESCRIPTION), DlgKeyTestEncoded(ConstGetActionDescription(128)));
    EXPECT_EQ(Enabled(DLG_KEY_DEFAULTS), c.defaults);
    EXPECT_FALSE(Enabled(DLG_KEY_REVERT));
    EXPECT_FALSE(Enabled(DLG_KEY_ASSIGN));
    EXPECT_FALSE(Enabled(DLG_KEY_REMOVE));
    EXPECT_EQ(Source(DLG_KEY_DOES), DlgKeyTestEncoded(TextFromId(1)));
    FrDestroy(page);
    page = 0;
  }
}

TEST_F(DlgKeyTest, EveryActionIsListedSortedByItsName) {
  Open();
  std::vector<int32_t> ids;
  std::vector<std::u16string> names;
  int32_t child = 0;
  for (FrId item = CtlFrameListStep(Actions(), CTL_FLIST_FIRST, 0, &child); item;
       item = CtlFrameListStep(Actions(), CTL_FLIST_NEXT, child, &child)) {
    ids.push_back(child);
    Array<wchar> text;
    CtlTextSelectableGetText(item, &text);
    names.emplace_back(text.IsEmpty() ? u"" : text.Data());
  }
  ASSERT_EQ(ids.size(), 170u);
  std::vector<int32_t> sortedIds = ids;
  std::sort(sortedIds.begin(), sortedIds.end());
  EXPECT_EQ(sortedIds.front(), 128);
  EXPECT_EQ(sortedIds.back(), 297);
  EXPECT_EQ(std::adjacent_find(sortedIds.begin(), sortedIds.end()), sortedIds.end());
  for (size_t i = 0; i + 1 < names.size(); ++i) {
    EXPECT_FALSE(names[i].empty()) << ids[i];
    EXPECT_LE(StrCompareNatural(names[i].c_str(), names[i + 1].c_str()), 0) << ids[i] << " before " << ids[i + 1];
  }
  // An entry whose name arrives late takes its sorted place then.
  CtlFrameListMoveItem(Actions(), ids.back(), CTL_FLIST_FRONT, 0);
  ASSERT_EQ(CtlFrameListStep(Actions(), CTL_FLIST_FIRST, 0, &child), CtlFrameListGetItem(Actions(), ids.back()));
  FrNotifyParent(CtlFrameListGetItem(Actions(), ids.back()), CTL_NOTIFY_SELTEXT_ARRIVED, 0, 0);
  CtlFrameListStep(Actions(), CTL_FLIST_LAST, 0, &child);
  EXPECT_EQ(child, ids.back());

  // The player clicks the entry at the top of the list.
  const int32_t top = ids[0] == 128 ? ids[1] : ids[0];
  MouseClick(CtlFrameListGetItem(Actions(), top));
  Frame();
  EXPECT_EQ(SelectedAction(), top);
  EXPECT_EQ(Source(DLG_KEY_DESCRIPTION), DlgKeyTestEncoded(ConstGetActionDescription(uint32_t(top))));

  // Another action shows its own keys and description.
  SelectAction(162);
  EXPECT_EQ(Bound(), (std::vector<uint32_t>{29, 65}));
  EXPECT_EQ(Source(DLG_KEY_DESCRIPTION), DlgKeyTestEncoded(ConstGetActionDescription(162)));
}

TEST_F(DlgKeyTest, ButtonsAndTheCapturedKeysMeaningFollowTheState) {
  const std::u16string own = Does(TextFromId(165));
  struct Case {
    const char* name;
    uint32_t action;
    int32_t captured;  // reported by the box; -2: nothing reported
    bool assign;
    std::u16string does;
  };
  const Case cases[] = {
      {"nothing captured", 128, -2, false, DlgKeyTestEncoded(TextFromId(1))},
      {"the box emptied", 128, -1, false, DlgKeyTestEncoded(TextFromId(1))},
      {"the do-nothing key", 128, 116, false, own},
      {"a key bound to the action already", 162, 29, false, Does(ConstGetKeyName(162))},
      {"a key of its own meaning", 128, 5, true, own},
      {"a key that does nothing", 128, 45, true, Does(ConstGetKeyName(116))},
      {"a key of another action", 128, 65, true, Does(ConstGetKeyName(162))},
      {"the same key, its own action selected", 162, 65, false, Does(ConstGetKeyName(162))},
      {"a code beyond the map", 128, 200, false, own},
  };
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectAction(c.action);
    if (c.captured != -2)
      FrNotifyParent(Child(DLG_KEY_CAPTURE), DLG_KEY_NOTIFY_CAPTURED, uintptr_t(intptr_t(c.captured)), 0);
    EXPECT_EQ(Enabled(DLG_KEY_ASSIGN), c.assign);
    EXPECT_EQ(Source(DLG_KEY_DOES), c.does);
    EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
    EXPECT_FALSE(Enabled(DLG_KEY_REVERT));
    FrNotifyParent(Child(DLG_KEY_CAPTURE), DLG_KEY_NOTIFY_CAPTURED, uintptr_t(intptr_t(-1)), 0);
  }
}

// The preference file may hold any word for a key: one that names no key or
// action shows as binding nothing.
TEST_F(DlgKeyTest, AStoredWordBeyondTheActionsBindsNothing) {
  DlgKeyTestMap stored = DlgKeyTestDefaults();
  stored[7] = 0xFFFF;
  Open(stored);
  SelectAction(128);
  FrNotifyParent(Child(DLG_KEY_CAPTURE), DLG_KEY_NOTIFY_CAPTURED, 7, 0);
  EXPECT_EQ(Source(DLG_KEY_DOES), Does(ConstGetKeyName(116)));
}

TEST_F(DlgKeyTest, AssignAndRemoveAreSavedAtOnce) {
  Open();
  // Walking left is on keys 29 and 65; key 5 types its own meaning, and
  // captured in the box it is bound to walking left too.
  SelectAction(162);
  Press(5);
  EXPECT_NE(Captured(), u"");
  Push(DLG_KEY_ASSIGN);
  EXPECT_EQ(DlgKeyTestStored()[5], 162u);
  EXPECT_EQ(Bound(), (std::vector<uint32_t>{29, 65, 5})) << "the new key at the end";
  EXPECT_EQ(Captured(), u"") << "the box is emptied";
  EXPECT_FALSE(Enabled(DLG_KEY_ASSIGN));
  EXPECT_EQ(Source(DLG_KEY_DOES), DlgKeyTestEncoded(TextFromId(1)));
  EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
  EXPECT_TRUE(Enabled(DLG_KEY_REVERT));

  // Removing gives the key its own meaning back, not "nothing".
  EXPECT_FALSE(Enabled(DLG_KEY_REMOVE));
  PickRow(2);
  Push(DLG_KEY_REMOVE);
  EXPECT_EQ(DlgKeyTestStored()[5], 5u);
  EXPECT_EQ(Bound(), (std::vector<uint32_t>{29, 65}));
  EXPECT_EQ(DlgKeyTestStored(), DlgKeyTestDefaults());
  EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
  EXPECT_FALSE(Enabled(DLG_KEY_REVERT));
  // The list's selection moved to the row left, so remove stays usable; no
  // selection disables it.
  EXPECT_TRUE(Enabled(DLG_KEY_REMOVE));
  PickRow(-1);
  EXPECT_FALSE(Enabled(DLG_KEY_REMOVE));

  // A key of another action moves to this one; the do-nothing key is never taken.
  Press(87);
  Push(DLG_KEY_ASSIGN);
  EXPECT_EQ(DlgKeyTestStored()[87], 162u);
  Press(116);
  EXPECT_FALSE(Enabled(DLG_KEY_ASSIGN));
}

TEST_F(DlgKeyTest, DefaultsAndRevertSwapTheWholeMap) {
  DlgKeyTestMap stored = DlgKeyTestDefaults();
  stored[3] = 128;   // did nothing
  stored[44] = 44;   // took the screenshot
  Open(stored);
  Push(DLG_KEY_DEFAULTS);
  EXPECT_EQ(DlgKeyTestStored(), DlgKeyTestDefaults());
  EXPECT_EQ(Bound(), (std::vector<uint32_t>{}));
  EXPECT_FALSE(Enabled(DLG_KEY_DEFAULTS));
  EXPECT_TRUE(Enabled(DLG_KEY_REVERT)) << "the map at attach differed from the defaults";
  EXPECT_FALSE(Enabled(DLG_KEY_REMOVE));

  Push(DLG_KEY_REVERT);
  EXPECT_EQ(DlgKeyTestStored(), stored);
  EXPECT_EQ(Bound(), (std::vector<uint32_t>{3}));
  EXPECT_TRUE(Enabled(DLG_KEY_DEFAULTS));
  EXPECT_FALSE(Enabled(DLG_KEY_REVERT));

  // A page opened on the defaults has nothing to revert to after them.
  FrDestroy(page);
  Open();
  Press(5);
  Push(DLG_KEY_ASSIGN);
  Push(DLG_KEY_DEFAULTS);
  EXPECT_FALSE(Enabled(DLG_KEY_REVERT));
  EXPECT_EQ(DlgKeyTestStored(), DlgKeyTestDefaults());
}

TEST_F(DlgKeyTest, TheTwoColumnsFillThePage) {
  Open();
  struct Box {
    Vec2 pos, size;
  };
  std::vector<Box> boxes;
  for (int32_t id = DLG_KEY_HEADER; id <= DLG_KEY_REVERT; ++id) {
    Box b = {};
    FrGetGeometry(Child(id), &b.pos, &b.size, nullptr, nullptr);
    EXPECT_GT(b.size.x, 0) << id;
    EXPECT_GT(b.size.y, 0) << id;
    EXPECT_GE(b.pos.x, 0) << id;
    EXPECT_GE(b.pos.y, 0) << id;
    EXPECT_LE(b.pos.x + b.size.x, 640.5f) << id;
    EXPECT_LE(b.pos.y + b.size.y, 700.5f) << id;
    boxes.push_back(b);
  }
  const float line = FrGetLineHeight(page);
  EXPECT_GE(boxes[DLG_KEY_BOUND].size.x, 162);
  EXPECT_FLOAT_EQ(boxes[DLG_KEY_DESCRIPTION].size.y, line * 4.5f);
  EXPECT_FLOAT_EQ(boxes[DLG_KEY_DOES].size.y, line * 2.5f);
  // No child covers another.
  for (size_t i = 0; i < boxes.size(); ++i)
    for (size_t j = i + 1; j < boxes.size(); ++j) {
      const Box& a = boxes[i];
      const Box& b = boxes[j];
      const bool apart = a.pos.x + a.size.x <= b.pos.x || b.pos.x + b.size.x <= a.pos.x ||
                         a.pos.y + a.size.y <= b.pos.y || b.pos.y + b.size.y <= a.pos.y;
      EXPECT_TRUE(apart) << i << " and " << j;
    }
  // The actions at the left of the bound keys, the header above both.
  EXPECT_LE(boxes[DLG_KEY_ACTIONS].pos.x + boxes[DLG_KEY_ACTIONS].size.x, boxes[DLG_KEY_BOUND].pos.x);
  EXPECT_GT(boxes[DLG_KEY_HEADER].pos.y, boxes[DLG_KEY_ACTIONS].pos.y + boxes[DLG_KEY_ACTIONS].size.y);
}

TEST_F(DlgKeyTest, OnePageAtATime) {
  XqInstallThrowingAssertHook();
  uintptr_t slot = 0;
  const FrMsgRec detach = {0, FR_MSG_DETACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(DlgKeyProc(&detach, 0, 0), "DlgKey.cpp");
  Open();
  const FrMsgRec attach = {0, FR_MSG_ATTACH, &slot, 0, 0, 0};
  EXPECT_XQ_ASSERT(DlgKeyProc(&attach, 0, 0), "DlgKey.cpp");
  EXPECT_EQ(slot, 0u) << "no second page made";
  // Closed, the page may open again.
  FrDestroy(page);
  page = 0;
  Open();
  EXPECT_EQ(SelectedAction(), 128);
}

}  // namespace
