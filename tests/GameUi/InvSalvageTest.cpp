// The salvage window: what the game view's record and the items make of it
// (rows, header, explanation, selection and chance), the requests its buttons
// and the confirmation send, when it goes, and its choice rows.
#include "Base/rtl/HandleApi.h"
#include "Client/Event/GameEventApi.h"
#include "Engine/Controls/CtlApi.h"
#include "Game/Controls/GmWindowsApi.h"
#include "Game/View/GmViewApi.h"
#include "Game/Windows/Inventory/InvSalvageApi.h"
#include "Game/Windows/Inventory/InvSlotApi.h"
#include "Client/Item/ItCliApi.h"
#include "support/content/ContentUi.h"
#include "support/gameui/GmSkIconKit.h"
#include "support/gameui/InvKit.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr int32_t kIsChild = int32_t(GM_CHILD_WINDOW_FIRST) + 40;
constexpr uint32_t kIsNamed = 70, kIsItem = 71, kIsKit = 72, kIsComponent[3] = {73, 74, 75};

std::vector<uint32_t> s_isIconFlags;
uint32_t IconSpy(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  if (msg->message == GM_ITIMG_FLAGS) s_isIconFlags.push_back(uint32_t(p1));
  return FrCallNextProc(msg, p1, p2);
}

class InvSalvageTest : public InvKit {
 protected:
  void SetUp() override {
    InvKit::SetUp();
    for (const ContentUiFile& f : ContentUiWorldArt())
      if (!archive_.Has(f.id, 0)) archive_.Add(f.id, 0, f.bytes);
  }
  // The salvaged item (a sword in the backpack unless said), its quantity and
  // flags; the kit with its modifier 606; the named item with its flags and
  // definition.
  struct Setup {
    bool components[3] = {true, true, true};
    uint32_t quantity = 1;
    uint32_t namedFlags = 0;
    uint32_t namedDef = 7;  // 0: none, which the item client reads as definition 1498
    uint32_t itemFlags = 0;
    bool inBackpack = true;
    uint32_t kitMod606 = 2;
  };
  FrId Open(const Setup& s) {
    Item(kIsItem, {.type = 2, .flags = s.itemFlags, .quantity = s.quantity});
    if (s.inBackpack) Place(kIsItem, kInvKitBackpack, 1);
    Item(kIsNamed, {.type = 11, .flags = s.namedFlags, .def = s.namedDef});
    Item(kIsKit, {.type = 29, .mods = {InvKitMod(606, s.kitMod606)}});
    Place(kIsKit, kInvKitBackpack, 2);
    InvSalvageRec rec{kIsNamed, {0, 0, 0}, kIsItem, kIsKit};
    for (uint32_t i = 0; i < 3; ++i)
      if (s.components[i]) {
        Item(kIsComponent[i], {.type = 8});
        rec.components[i] = kIsComponent[i];
      }
    const FrId window = view().Open(kIsChild, SalvageProc, reinterpret_cast<uintptr_t>(&rec));
    FrSetRect(window, {100, 100}, {360, 420});
    Frame();
    events.Take();
    return window;
  }
  static FrId List(FrId w) { return FrGetChild(w, INV_SALVAGE_CHILD_LIST); }
  static std::vector<int32_t> Rows(FrId w) {
    std::vector<int32_t> out;
    for (int32_t r = 0; r <= int32_t(INV_SALVAGE_MATERIALS); ++r)
      if (CtlFrameListGetItem(List(w), r)) out.push_back(r);
    return out;
  }
  static int32_t Selected(FrId w) {
    int32_t child = -1;
    return CtlFrameListGetSelection(List(w), &child) ? child : -1;
  }
  static std::string Source(FrId text) {
    if (!text) return "none";
    Array<wchar> source;
    CtlTextMlGetSourceText(text, &source);
    return GmTextSpy(source.Data());
  }
  static void Press(FrId w, int32_t button) { FrSendMsg(FrGetChild(w, button), 70, 0, 0); }
  static void SelectRow(FrId w, int32_t row) { CtlSendMsg88(List(w), uintptr_t(row)); }
  // Title values a and b (the player's titles 45 and 46).
  void Titles(uint32_t a, uint32_t b) {
    for (uint32_t n : {INV_SALVAGE_TITLE_A, INV_SALVAGE_TITLE_B}) {
      std::vector<LoopbackFieldValue> fields{{1, std::to_string(n)}, {2, "0"},
                                             {3, std::to_string(n == INV_SALVAGE_TITLE_A ? a : b)}};
      for (uint32_t w = 4; w <= 9; ++w) fields.push_back({w, "0"});
      fields.push_back({10, "\"\\u0108\\u0107T\\u0001\""});
      fields.push_back({11, "\"\\u0108\\u0107T\\u0001\""});
      WsKitCore::Send(247, fields);
    }
  }
  uint32_t SalvagePairsForgotten() {
    uint32_t n = 0;
    for (const GameEvtKept& e : events.Take())
      if (const auto* pair = e.RecordAs<GameEvtItemSalvagePair>(); pair && !pair->item && !pair->kit) ++n;
    return n;
  }
  std::string Name(uint32_t item, uint32_t flags) { return GmTextSpy(ItCliGetItemName(item, flags, 0)); }
};

TEST_F(InvSalvageTest, TheRecordAndTheItemsMakeTheRowsHeaderAndSelection) {
  struct Row {
    const char* what;
    Setup setup;
    std::vector<int32_t> rows;
    uint32_t header;
    int32_t selected;
  };
  const Row rows[] = {
      {"three components and the materials", {}, {0, 1, 2, 3}, 38527, 0},
      {"the second only", {.components = {false, true, false}}, {1, 3}, 38527, 1},
      {"none: the materials alone", {.components = {false, false, false}}, {3}, 51162, 3},
      {"a stack", {.components = {false, false, false}, .quantity = 5}, {3}, 50580, 3},
      {"flag 0x100 on the named item", {.components = {true, false, false}, .namedFlags = 0x100}, {0}, 38527, 0},
      {"flag 0x1000 on the named item", {.components = {true, false, false}, .namedFlags = 0x1000}, {0}, 38527, 0},
      {"definition 1498 (none)", {.components = {true, false, false}, .namedDef = 0}, {0}, 38527, 0},
      {"a kit of modifier 6", {.components = {true, false, false}, .kitMod606 = 6}, {0}, 38527, 0},
      {"no components, no materials", {.components = {false, false, false}, .namedFlags = 0x100}, {}, 51162, -1},
      {"an item outside the bags", {.components = {false, true, false}, .inBackpack = false}, {1, 3}, 38527, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const FrId w = Open(r.setup);
    EXPECT_EQ(Rows(w), r.rows);
    EXPECT_EQ(Source(FrGetChild(w, INV_SALVAGE_CHILD_HEADER)),
              std::to_string(r.header) + "{10:" + Name(kIsNamed, 255) + "}");
    EXPECT_NE(FrGetChild(w, INV_SALVAGE_CHILD_EXPLAIN), 0u);
    EXPECT_EQ(Selected(w), r.selected);
    FrDestroy(w);
  }
}

// The materials row without an item is named by the materials' text: its
// picture alone does not say what it takes.
TEST_F(InvSalvageTest, TheMaterialsRowWithoutAnItemIsNamed) {
  const FrId w = Open({});
  const FrId row = CtlFrameListGetItem(List(w), int32_t(INV_SALVAGE_MATERIALS));
  ASSERT_TRUE(row);
  EXPECT_EQ(Source(FrGetChild(row, INV_SALVAGE_ROW_NAME)), "52136{}");
  FrDestroy(w);
}

TEST_F(InvSalvageTest, TheExplanationFollowsTheSelectionWithTheChance) {
  EXPECT_EQ(InvSalvageChance(0, 0), 50u);
  EXPECT_EQ(InvSalvageChance(10, 10), 0u);  // negative: clamped, not a huge number
  EXPECT_EQ(InvSalvageChance(16, 0), 2u);
  // In single precision (0.5 - 0.03 x 5) x 100 rounds to 35; in double it
  // would fall just short and truncate to 34.
  EXPECT_EQ(InvSalvageChance(2, 3), 35u);

  struct Row {
    uint32_t a, b, kit;
    uint32_t chance;
  };
  for (const Row& r : {Row{0, 0, 2, 50}, Row{10, 10, 2, 0}, Row{2, 3, 2, 35}, Row{0, 0, 6, 0}}) {
    SCOPED_TRACE(testing::Message() << r.a << " " << r.b << " kit " << r.kit);
    Titles(r.a, r.b);
    const FrId w = Open({.kitMod606 = r.kit});
    const FrId explain = FrGetChild(w, INV_SALVAGE_CHILD_EXPLAIN);
    const std::string chance = "38528{1:" + std::to_string(r.chance) + ",10:" + Name(kIsItem, 1) + "}";
    EXPECT_EQ(Source(explain), chance);
    EXPECT_FALSE(FrIsVisible(FrGetChild(w, INV_SALVAGE_CHILD_IMAGE)));
    if (r.kit != 6) {
      SelectRow(w, int32_t(INV_SALVAGE_MATERIALS));
      EXPECT_EQ(Source(explain), "52136{}");
      EXPECT_TRUE(FrIsVisible(FrGetChild(w, INV_SALVAGE_CHILD_IMAGE)));
      SelectRow(w, 2);
      EXPECT_EQ(Source(explain), chance);
      EXPECT_FALSE(FrIsVisible(FrGetChild(w, INV_SALVAGE_CHILD_IMAGE)));
    }
    FrDestroy(w);
  }
}

TEST_F(InvSalvageTest, TheButtonsAndTheConfirmationSendTheirRequests) {
  struct Row {
    const char* what;
    Setup setup;
    int32_t select;
    uint32_t answer;  // the confirmation's code, 0 for none opened
    std::vector<uint32_t> sent;
    bool gone, enabled, confirming;
  };
  const Row rows[] = {
      {"a component", {}, 1, 0, {129}, true, false, false},
      {"materials with components: the confirmation", {}, 3, 0, {}, false, false, true},
      {"... confirmed", {}, 3, DLG_MSG_RESULT_BUTTON6, {128}, true, false, false},
      {"... refused", {}, 3, DLG_MSG_RESULT_BUTTON4, {}, false, true, false},
      {"materials without components", {.components = {false, false, false}}, 3, 0, {128}, true, false, false},
      {"a stack for its materials", {.components = {false, false, false}, .quantity = 5}, 3, 0, {128}, false, false,
       false},
      {"no row at all", {.components = {false, false, false}, .namedFlags = 0x1000}, -1, 0, {128}, true, false, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const FrId w = Open(r.setup);
    if (r.select >= 0) SelectRow(w, r.select);
    SentIds();
    Press(w, INV_SALVAGE_CHILD_SALVAGE);
    if (r.answer) {
      const FrId dialog = FrGetChild(w, INV_SALVAGE_CHILD_CONFIRM);
      ASSERT_NE(dialog, 0u);
      DlgMsgClose(dialog, r.answer, 0);
    }
    Frame();
    std::vector<uint32_t> sent;
    for (uint32_t id : SentIds())
      if (id == 126 || id == 128 || id == 129) sent.push_back(id);
    EXPECT_EQ(sent, r.sent);
    EXPECT_EQ(!FrExists(w), r.gone);
    if (FrExists(w)) {
      EXPECT_EQ(FrIsEnabled(w) != 0, r.enabled);
      EXPECT_EQ(FrGetChild(w, INV_SALVAGE_CHILD_CONFIRM) != 0, r.confirming);
      FrDestroy(w);
    }
  }
  // The component's request names the selection.
  const FrId w = Open({});
  SelectRow(w, 2);
  Press(w, INV_SALVAGE_CHILD_SALVAGE);
  EXPECT_EQ(SentOf(129), (std::vector<std::vector<uint32_t>>{{2}}));
}

TEST_F(InvSalvageTest, CancellingClosingAndTheKitLeavingEndTheWindow) {
  // Cancel and the close box send 126 once and end it.
  for (bool closeBox : {false, true}) {
    const FrId w = Open({});
    SentIds();
    if (closeBox)
      FrClose(w);
    else
      Press(w, INV_SALVAGE_CHILD_CANCEL);
    EXPECT_EQ(SentIds(), std::vector<uint32_t>{126}) << closeBox;
    EXPECT_FALSE(FrExists(w));
    EXPECT_EQ(SalvagePairsForgotten(), 1u);
  }
  // Another item leaving changes nothing; the kit leaving ends it quietly.
  const FrId w = Open({});
  SentIds();
  MoveTo(kIsComponent[0], kInvKitBackpack, 5);
  MoveTo(kIsItem, kInvKitBackpack, 6);
  Frame();
  EXPECT_TRUE(FrExists(w));
  MoveTo(kIsKit, kInvKitBackpack, 7);
  Frame();
  EXPECT_FALSE(FrExists(w));
  EXPECT_EQ(SentIds(), std::vector<uint32_t>{});
  EXPECT_EQ(SalvagePairsForgotten(), 1u);
  // A stack's window keeps the pending salvage when it goes.
  const FrId stack = Open({.components = {false, false, false}, .quantity = 5});
  FrDestroy(stack);
  EXPECT_EQ(SalvagePairsForgotten(), 0u);
}

TEST_F(InvSalvageTest, ARowSelectsOnPressAndShowsItsSelection) {
  s_isIconFlags.clear();
  const FrId w = Open({.components = {true, false, false}});
  const FrId first = CtlFrameListGetItem(List(w), 0), materials = CtlFrameListGetItem(List(w), 3);
  ASSERT_NE(first, 0u);
  ASSERT_NE(materials, 0u);
  // The materials row without an item shows the choice list's cell 3, the
  // component its icon and its second text.
  EXPECT_EQ(FrGetChild(materials, INV_SALVAGE_ROW_SECOND), 0u);
  HFrameImageList list = nullptr;
  uint32_t cell = 0;
  CtlImageListGetImage(FrGetChild(materials, INV_SALVAGE_ROW_ICON), &list, &cell);
  EXPECT_NE(list, nullptr);
  EXPECT_EQ(cell, INV_SALVAGE_CHOICE_NO_ITEM);
  if (list) HandleClose(list);
  EXPECT_NE(FrGetChild(first, INV_SALVAGE_ROW_SECOND), 0u);
  // Selected first: the selection cell and the selection border are the
  // row's pictures on layer 0.
  FrAddHandler(FrGetChild(first, INV_SALVAGE_ROW_ICON), IconSpy, 0);
  Frame();
  EXPECT_EQ(GmSkIconModels(first, 0).size(), 2u);
  EXPECT_EQ(GmSkIconModels(materials, 0).size(), 0u);
  // A press on the materials row (beside its texts) moves the selection there.
  const Vec2 at = FrMapPoint(materials, Vec2{GmSizeOf(materials).x - 4, 4}, 0);
  input().Click(FrButtonLeft, at);
  Frame();
  EXPECT_EQ(Selected(w), 3);
  EXPECT_EQ(GmSkIconModels(first, 0).size(), 0u);
  EXPECT_EQ(GmSkIconModels(materials, 0).size(), 2u);
  EXPECT_EQ(Source(FrGetChild(w, INV_SALVAGE_CHILD_EXPLAIN)), "52136{}");
  // The component's icon was told it lost the selection, then that it has it.
  SelectRow(w, 0);
  EXPECT_EQ(s_isIconFlags, (std::vector<uint32_t>{0, 1}));
  // The classes loaded their pictures with their first frame.
  EXPECT_NE(InvSalvageRowChoices(), nullptr);
  EXPECT_NE(InvSalvageImages(), nullptr);
  // The rows hold the slots' cells while they live.
  EXPECT_EQ(InvSlotLiveCount(), 2u);
  FrDestroy(w);
  EXPECT_EQ(InvSlotLiveCount(), 0u);
}

TEST_F(InvSalvageTest, TheSeamAnswersWithTheWindow) { EXPECT_EQ(GmWindows().SalvageProc, InvSalvageProcOwn); }

}  // namespace
