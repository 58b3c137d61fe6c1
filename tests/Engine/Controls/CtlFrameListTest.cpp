// The frame list and its selection layer, with sized item frames under an
// owner that records what reaches it.
#include "Engine/Controls/CtlApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlSizedFrame.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <map>
#include <random>
#include <vector>

namespace {

// Runs the frame list and its selection layer through their messages and checks child order,
// geometry, item messages and parent notifications. SetUp makes an owner whose script turns
// program notifications into Notes; MakeList puts a list in that owner and Add fills it with sized
// items. Order and selection can be read back directly after a message, while positions need a
// Frame() first, because the layout runs there. The sort keys and the log of item calls are
// globals shared by the tests, so SetUp empties them.
struct Note {
  uint32_t code;
  int32_t value;   // codes 7 and 8: the child id
  FrNotifyRec item;  // code 6: the item's record as it was during the call
  // Leaves out the item record, so an expected note can be written with {} in its place and still
  // equal one that carries a copy.
  bool operator==(const Note& o) const { return code == o.code && value == o.value; }
};
std::ostream& operator<<(std::ostream& os, const Note& n) { return os << "{" << n.code << ", " << n.value << "}"; }

// Sort keys by child id; an id without a key sorts by itself.
std::map<int32_t, int> s_key;
// Reads the key afresh at each comparison. Changing s_key therefore moves nothing by itself; the
// list takes the new key into account when it next compares, for example on message 81.
int KeyOf(FrId f) {
  auto it = s_key.find(FrGetChildId(f));
  return it != s_key.end() ? it->second : FrGetChildId(f);
}
// A nonzero answer means that a belongs behind b. Equal keys answer 0, which lets a stable sort
// leave them in the order they had.
int ByKey(FrId a, FrId b) { return KeyOf(a) > KeyOf(b); }
// Integer division makes keys of the same ten equal: 21 and 23 both give 2, while 21 against 12
// gives 2 > 1 and goes behind.
int ByTens(FrId a, FrId b) { return KeyOf(a) / 10 > KeyOf(b) / 10; }
int Never(FrId, FrId) { return 0; }

class CtlFrameListTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    ScreenSize(1024, 768);
    owner = Create(0, 0);
    FrSetRect(owner, {100, 100}, {400, 400});
    Script(0, FR_MSG_CHILD_NOTIFY, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      const auto* n = reinterpret_cast<const FrNotifyRec*>(p1);
      // Notifications below the program range are dropped, so tests can compare notes with an
      // exact list.
      if (n->code < FR_NOTIFY_FIRST_PROGRAM) return 0u;
      Note note = {n->code, int32_t(n->p1), {}};
      // For code 6, p1 is the address of the item's own record. The record is copied, and value
      // goes back to 0 because an address cut to 32 bits is no child id. The comma keeps both
      // assignments under the if.
      if (n->code == CTL_NOTIFY_FLIST_ITEM)  // the item's record lives for the call only
        note.item = *reinterpret_cast<const FrNotifyRec*>(n->p1), note.value = 0;
      notes.push_back(note);
      return 0u;
    });
    // Both globals outlive the fixture. A key left by another test would change how the same id
    // sorts here.
    CtlSizedCalls().clear();
    s_key.clear();
    Frame();
  }
  void TearDown() override {
    CtlSizedCalls().clear();
    FrKit::TearDown();
  }

  // A list 200 x 100 at (10, 20) in the owner.
  FrId MakeList(uint32_t style, FrProc proc = CtlFrameListProc) {
    // The list takes child id 1 in the owner, so a test that loops over cases destroys its list
    // before it makes the next.
    FrId list = FrCreate(owner, style, 1, proc, 0, nullptr);
    FrSetRect(list, {10, 20}, {200, 100});
    Frame();
    return list;
  }
  // The child id names the item in the tests and, as long as s_key has no entry for it, is its
  // sort key too.
  static FrId Add(FrId list, int32_t childId, uint32_t height = 10, uint32_t width = 0) {
    return CtlFrameListAddFrame(list, 0, childId, CtlSizedProc, CtlSized(width, height));
  }
  // Needs no Frame() beforehand, since sorting, moving and removing change the child order at
  // once.
  static std::vector<int32_t> Order(FrId list) {
    std::vector<int32_t> ids;
    for (FrId f : Walk(list, 1, 5)) ids.push_back(FrGetChildId(f));
    return ids;
  }
  // y counts upwards from the bottom of the list: a first item 20 high in a list 100 high answers
  // 80. The value is current only after a Frame() has laid the list out.
  static Vec2 Pos(FrId item) {
    Vec2 pos = {0, 0};
    FrGetGeometry(item, &pos, nullptr, nullptr, nullptr);
    return pos;
  }
  // The control messages an item received, in order.
  static std::vector<uint32_t> ItemMessages(FrId item) {
    std::vector<uint32_t> out;
    // Preferred-size queries come from measuring, and could turn up between the selection messages
    // 70 and 71 that the tests compare.
    for (const CtlSizedCall& c : CtlSizedCalls())
      if (c.frame == item && c.msg != FR_MSG_PREFERRED_SIZE) out.push_back(c.msg);
    return out;
  }

  FrId owner = 0;
  std::vector<Note> notes;
};

using Ids = std::vector<int32_t>;

// ---- Layout and size ------------------------------------------------------------------

TEST_F(CtlFrameListTest, ItemsStackFromTheTopAndHiddenOnesKeepTheirSlotOnlyWithStyle2000) {
  // With heights 20, 30 and 10 the bottoms are 100 - 20 = 80, 80 - 30 = 50 and 50 - 10 = 40. When
  // item 2 gives up its slot, item 3 lands at 80 - 10 = 70.
  struct Case {
    const char* what;
    uint32_t style;
    bool hideMiddle;
    float bottoms[3];  // NAN: not laid out again
  } cases[] = {
      {"all shown", 0, false, {80, 50, 40}},
      {"middle hidden: the next moves up", 0, true, {80, NAN, 70}},
      {"middle hidden with 0x2000: its slot stays", CTL_FLIST_ALL_ITEMS, true, {80, 50, 40}},
  };
  for (const Case& c : cases) {
    FrId list = MakeList(c.style);
    FrId items[3] = {Add(list, 1, 20), Add(list, 2, 30), Add(list, 3, 10)};
    // Lays the items out while they are all shown, so that hiding starts from settled positions.
    Frame();
    if (c.hideMiddle) {
      CtlFrameListShowItem(list, 2, 0);
      FrRequestLayout(list);  // with 0x2000 hiding does not lay the list out
      Frame();
    }
    for (int i = 0; i < 3; ++i) {
      if (std::isnan(c.bottoms[i])) continue;
      Vec2 pos = Pos(items[i]);
      EXPECT_EQ(pos.y, c.bottoms[i]) << c.what << ", item " << i + 1;
      EXPECT_EQ(pos.x, 0) << c.what;
    }
    Vec2 size = {0, 0};
    // Item 3 is shown in each case. It was added with width 0, so the 200 comes from the list,
    // while the 10 is its own height.
    FrGetGeometry(items[2], nullptr, &size, nullptr, nullptr);
    EXPECT_EQ(size.x, 200) << c.what << ": items take the list's width";
    EXPECT_EQ(size.y, 10) << c.what;
    FrDestroy(list);
  }
}

TEST_F(CtlFrameListTest, PreferredSizeAddsTheHeightsAndTakesTheOfferedOrWidestWidth) {
  // The heights give 20 + 30 + 10 = 60. Without item 2 they give 20 + 10 = 30, and the widest item
  // falls from 120 to 80.
  struct Case {
    const char* what;
    uint32_t style;
    bool hideWidest;
    Vec2 want;
  } cases[] = {
      {"the offered width", 0, false, {150, 60}},
      {"the widest item", CTL_FLIST_WIDEST, false, {120, 60}},
      {"a hidden item does not count", CTL_FLIST_WIDEST, true, {80, 30}},
      {"with 0x2000 a hidden item counts", CTL_FLIST_WIDEST | CTL_FLIST_ALL_ITEMS, true, {120, 60}},
  };
  for (const Case& c : cases) {
    FrId list = MakeList(c.style);
    Add(list, 1, 20, 50);
    Add(list, 2, 30, 120);
    Add(list, 3, 10, 80);
    if (c.hideWidest) CtlFrameListShowItem(list, 2, 0);
    // Offers a width of 150 and a height of 0. The offered height does not limit the answer, and
    // no Frame() is needed because the list measures its items when asked.
    Vec2 got = FrGetPreferredSize(list, {150, 0});
    EXPECT_EQ(got.x, c.want.x) << c.what;
    EXPECT_EQ(got.y, c.want.y) << c.what;
    FrDestroy(list);
  }
}

// Placement and size procedures of the caller replace the defaults.
std::vector<std::pair<uint32_t, float>> s_placed;
// Gives the items one and the same rectangle, so a y of 5 cannot come from the default stacking,
// which would put the first item at 80.
void PlaceAll(const Array<FrId>* items, const float* layout) {
  s_placed.push_back({items->Count(), layout[0]});
  for (FrId item : *items) FrSetRect(item, {5, 5}, {10, 10});
}
// Answers through the record, with the item count as the width. One shown item out of two gives 1,
// which proves that hidden items are not passed in.
void SizeFixed(const Array<FrId>* items, const FrPreferredSizeRec* rec) {
  *rec->answer = {float(items->Count()), 7};
}

TEST_F(CtlFrameListTest, PlacementAndSizeProceduresReplaceTheDefaults) {
  FrId list = MakeList(0);
  FrId a = Add(list, 1, 20), b = Add(list, 2, 30);
  CtlFrameListShowItem(list, 2, 0);
  s_placed.clear();
  // Message 82 carries the address of the procedure as its first parameter; 83 and 84 take theirs
  // in the same way.
  CtlSendMsg82(list, reinterpret_cast<uintptr_t>(&PlaceAll));
  Frame();
  ASSERT_EQ(s_placed.size(), 1u) << "setting it requests a layout";
  EXPECT_EQ(s_placed[0], (std::pair<uint32_t, float>{1, 200})) << "the shown items and the list's width";
  EXPECT_EQ(Pos(a).y, 5);
  CtlSendMsg83(list, reinterpret_cast<uintptr_t>(&SizeFixed));
  Vec2 size = FrGetPreferredSize(list, {150, 0});
  EXPECT_EQ(size.x, 1);
  EXPECT_EQ(size.y, 7);
  // A zero takes the placement procedure out again. Item 2 is shown once more so that both default
  // slots can be checked: 100 - 20 = 80 and 80 - 30 = 50.
  CtlSendMsg82(list, 0);
  CtlFrameListShowItem(list, 2, 1);
  Frame();
  EXPECT_EQ(Pos(a).y, 80) << "back to the default";
  EXPECT_EQ(Pos(b).y, 50);
  s_placed.clear();
}

// ---- Sorting ------------------------------------------------------------------------------

TEST_F(CtlFrameListTest, SortingIsStableAndMatchesAStableSortOfTheKeys) {
  FrId list = MakeList(0);
  // No keys are set, so the ids sort as themselves; their tens run 3, 1, 2, 1, 3, 2.
  for (int32_t id : {30, 10, 20, 11, 31, 21}) Add(list, id);
  CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&Never));
  EXPECT_EQ(Order(list), (Ids{30, 10, 20, 11, 31, 21})) << "a comparison that never answers true";
  CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&ByTens));
  EXPECT_EQ(Order(list), (Ids{10, 11, 20, 21, 30, 31})) << "set: sorted at once, equal tens in order";

  // Many items with few distinct keys, against the library's stable sort.
  std::mt19937 rng(7);
  // The generator has a fixed seed and a sequence laid down by the C++ standard, so the keys are
  // the same on each run. The counts include 64, a power of two, and 65 just after it.
  for (int count : {2, 3, 37, 64, 65}) {
    // Takes child id 2, because the first list still holds id 1 in the same owner.
    FrId big = FrCreate(owner, 0, 2, CtlFrameListProc, 0, nullptr);
    std::vector<std::pair<int, int32_t>> want;
    for (int32_t id = 1; id <= count; ++id) {
      s_key[id] = int(rng() % 5);
      Add(big, id);
      want.push_back({s_key[id], id});
    }
    // Compares the keys alone, so items with equal keys stay in the order they were added, which
    // is by rising id.
    std::stable_sort(want.begin(), want.end(), [](auto& x, auto& y) { return x.first < y.first; });
    Ids ids;
    for (auto& w : want) ids.push_back(w.second);
    // The items were added without a comparison, so this one message has to sort the whole list.
    CtlSendMsg84(big, reinterpret_cast<uintptr_t>(&ByKey));
    EXPECT_EQ(Order(big), ids) << count << " items";
    FrDestroy(big);
  }
}

TEST_F(CtlFrameListTest, AddingWithAComparisonInsertsInOrderAfterEqualItems) {
  FrId list = MakeList(0);
  CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&ByTens));
  // A new item goes behind those of its own ten: 23 lands after 21, 11 after 12, 22 after 23 and
  // 13 after 11. Then 5 goes to the front and 99 to the back.
  for (int32_t id : {21, 12, 23, 11, 22, 13, 5, 99}) Add(list, id);
  EXPECT_EQ(Order(list), (Ids{5, 12, 11, 13, 21, 23, 22, 99}));
  Frame();
  EXPECT_EQ(Pos(FrGetChild(list, 5)).y, 90) << "laid out in the new order";
}

TEST_F(CtlFrameListTest, PlaceItemMovesOneItemForwardOrBackIntoOrder) {
  FrId list = MakeList(0);
  for (int32_t id : {1, 2, 3, 4, 5}) s_key[id] = id * 10, Add(list, id);
  CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&ByKey));
  // Each case starts from the order that the one before it left. After item 1 gets 99, the keys
  // along the list read 5, 30, 40, 45, 99.
  struct Case {
    int32_t id;
    int key;
    Ids want;
  } cases[] = {
      {2, 45, {1, 3, 4, 2, 5}},  // forward past 30 and 40
      {5, 5, {5, 1, 3, 4, 2}},   // back to the front
      {4, 40, {5, 1, 3, 4, 2}},  // already in order
      {1, 99, {5, 3, 4, 2, 1}},  // to the back
      {3, 30, {5, 3, 4, 2, 1}},  // equal neighbours: stays
  };
  for (const Case& c : cases) {
    // The key has to change before message 81, which names the item by child id and compares it
    // with the others at that moment.
    s_key[c.id] = c.key;
    CtlSendMsg81(list, uintptr_t(c.id));
    EXPECT_EQ(Order(list), c.want) << "item " << c.id << " to " << c.key;
  }
  CtlSendMsg84(list, 0);
  // Under ByKey a key of 1000 would send item 5 to the back, so its staying in front shows that
  // the comparison is gone.
  s_key[5] = 1000;
  CtlSendMsg81(list, 5);
  EXPECT_EQ(Order(list), (Ids{5, 3, 4, 2, 1})) << "without a comparison nothing moves";
}

TEST_F(CtlFrameListTest, PlaceItemInALongListLandsWhereAStepByStepWalkWould) {
  // Runs of equal tens, so each move meets equal items at its far end:
  // forward it stops before them, back it stops behind them.
  FrId list = MakeList(0);
  CtlSendMsg84(list, reinterpret_cast<uintptr_t>(&ByTens));
  Ids ids;
  // Ids 1 to 3 get key 0, ids 4 to 6 get 10, and so on up to 290 for ids 88 to 90: thirty runs of
  // three. The key is set before Add, since adding already inserts in order.
  for (int32_t id = 1; id <= 90; ++id) s_key[id] = (id - 1) / 3 * 10 % 300, Add(list, id);
  ids = Order(list);
  auto tens = [](int32_t id) { return s_key[id] / 10; };
  std::mt19937 rng(11);
  for (int round = 0; round < 60; ++round) {
    const int32_t id = ids[rng() % ids.size()];
    // Keys go up to 319, so tens of 30 and 31 can lie beyond the 29 that the list starts with.
    s_key[id] = int(rng() % 320);
    // The rule, walked one item at a time on a copy.
    Ids want = ids;
    auto at = std::find(want.begin(), want.end(), id) - want.begin();
    // With the item taken out, want[at] is the neighbour that followed it and want[at - 1] the one
    // before it.
    want.erase(want.begin() + at);
    auto to = at;
    // Only this item's key has changed, so it can be out of order on one side at most. Raising
    // item 1 from 0 to 10 at the start takes it past 2 and 3, and it stops before 4, whose ten is
    // equal. The bounds tests let it stop at either end of the list.
    if (size_t(at) < want.size() && tens(id) > tens(want[at]))
      while (size_t(to) < want.size() && tens(id) > tens(want[to])) ++to;
    else
      while (to > 0 && tens(want[to - 1]) > tens(id)) --to;
    want.insert(want.begin() + to, id);
    CtlSendMsg81(list, uintptr_t(id));
    ids = Order(list);
    // Stops at the first mismatch, because the next round builds on the order read here.
    ASSERT_EQ(ids, want) << "round " << round << ": item " << id << " to " << s_key[id];
  }
}

// ---- Items by child id ------------------------------------------------------------------

TEST_F(CtlFrameListTest, StepsFindNeighboursWithAndWithoutHiddenItems) {
  FrId list = MakeList(0);
  // Indexed by child id, so slot 0 stays unused.
  FrId item[6] = {};
  for (int32_t id = 1; id <= 5; ++id) item[id] = Add(list, id);
  CtlFrameListShowItem(list, 1, 0);
  CtlFrameListShowItem(list, 3, 0);
  CtlFrameListShowItem(list, 5, 0);
  // With 1, 3 and 5 hidden, the shown steps can find only 2 and 4. The case from 77 names an item
  // the list does not have: the first and last modes ignore the starting id.
  struct Case {
    uint32_t mode;
    int32_t from;
    int32_t all, shown;  // the child id found, 0 for none
  } cases[] = {
      {CTL_FLIST_NEXT, 2, 3, 4},  {CTL_FLIST_NEXT, 4, 5, 0},  {CTL_FLIST_NEXT, 5, 0, 0},
      {CTL_FLIST_PREV, 4, 3, 2},  {CTL_FLIST_PREV, 2, 1, 0},  {CTL_FLIST_PREV, 1, 0, 0},
      {CTL_FLIST_FIRST, 0, 1, 2}, {CTL_FLIST_LAST, 0, 5, 4},  {CTL_FLIST_FIRST, 77, 1, 2},
  };
  for (const Case& c : cases) {
    // Preset to -1, so that a 0 afterwards must have been written by the step.
    int32_t child = -1;
    FrId got = CtlFrameListStep(list, c.mode, c.from, &child);
    EXPECT_EQ(child, c.all) << "mode " << c.mode << " from " << c.from;
    EXPECT_EQ(got, c.all ? item[c.all] : 0u);
    child = -1;
    got = CtlFrameListStepShown(list, c.mode, c.from, &child);
    EXPECT_EQ(child, c.shown) << "shown, mode " << c.mode << " from " << c.from;
    EXPECT_EQ(got, c.shown ? item[c.shown] : 0u);
  }
  CtlFrameListStepRec onlyChild = {CTL_FLIST_FIRST, 0, nullptr, nullptr};
  FrSendMsg(list, 73, reinterpret_cast<uintptr_t>(&onlyChild), 0);  // no outputs at all

  // Stepping off an end answers 0, but starting from an id that the list does not hold is fatal.
  EXPECT_XQ_ASSERT(CtlFrameListStep(list, CTL_FLIST_NEXT, 9, nullptr), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListStepShown(list, CTL_FLIST_PREV, 9, nullptr), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListStep(list, 4, 1, nullptr), "step mode");
}

TEST_F(CtlFrameListTest, ItemQueriesMovesAndRemoval) {
  FrId list = MakeList(0);
  EXPECT_TRUE(CtlFrameListIsEmpty(list));
  Add(list, 1, 20);
  FrId b = Add(list, 2, 30);
  Add(list, 3, 10);
  EXPECT_FALSE(CtlFrameListIsEmpty(list));
  EXPECT_EQ(CtlFrameListGetItem(list, 2), b);
  // An unknown id answers 0 here, whereas asking whether such an item is shown is fatal.
  EXPECT_EQ(CtlFrameListGetItem(list, 9), 0u);
  CtlFrameListShowItem(list, 2, 0);
  EXPECT_FALSE(CtlFrameListIsItemShown(list, 2));
  EXPECT_TRUE(CtlFrameListIsItemShown(list, 1));
  CtlFrameListShowItem(list, 2, 1);
  Frame();

  // Item 1 lies at (0, 80) in the list, the list at (10, 20) in the owner at (100, 100).
  FrRect r = {1, 1, 1, 1};
  CtlFrameListGetItemRect(list, 1, &r);
  // The left edge is 100 + 10 + 0 = 110 and the bottom 100 + 20 + 80 = 200. The item's size of 200
  // x 20 then gives 310 and 220.
  EXPECT_EQ(std::vector<float>({r.x0, r.y0, r.x1, r.y1}), std::vector<float>({110, 200, 310, 220}));

  // The moves build on each other, starting from 1, 2, 3. The reference matters only for after and
  // before; the front and back modes get 0.
  struct Case {
    int32_t id;
    uint32_t mode;
    int32_t reference;
    Ids want;
  } cases[] = {
      {1, CTL_FLIST_AFTER, 3, {2, 3, 1}},
      {1, CTL_FLIST_BEFORE, 2, {1, 2, 3}},
      {3, CTL_FLIST_FRONT, 0, {3, 1, 2}},
      {3, CTL_FLIST_BACK, 0, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    CtlFrameListMoveItem(list, c.id, c.mode, c.reference);
    EXPECT_EQ(Order(list), c.want) << "move " << c.id << " mode " << c.mode;
  }
  CtlFrameListMoveItem(list, 1, CTL_FLIST_BACK, 0);
  Frame();
  // The order is now 2, 3, 1 with heights 30, 10 and 20, so item 1 lies at 100 - 30 - 10 - 20 =
  // 40.
  EXPECT_EQ(Pos(FrGetChild(list, 1)).y, 40) << "a move lays the list out again";

  // Message 72 removes the one item with the given child id; 70 below empties the list.
  FrSendMsg(list, 72, 2, 0);
  EXPECT_EQ(Order(list), (Ids{3, 1}));
  CtlSendMsg70(list);
  EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

TEST_F(CtlFrameListTest, MisuseIsFatal) {
  FrId list = MakeList(0);
  Add(list, 1);
  EXPECT_XQ_ASSERT(FrSendMsg(list, 72, 9, 0), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListIsItemShown(list, 9), "no item");
  FrRect r;
  EXPECT_XQ_ASSERT(CtlFrameListGetItemRect(list, 9, &r), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListGetItemRect(list, 1, nullptr), "no rectangle");
  EXPECT_XQ_ASSERT(CtlFrameListMoveItem(list, 1, CTL_FLIST_AFTER, 9), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListMoveItem(list, 9, CTL_FLIST_FRONT, 0), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListMoveItem(list, 1, 4, 0), "move mode");
  // These four queries write their result through the second parameter, so a 0 there is refused.
  for (uint32_t query : {75u, 76u, 77u, 78u}) EXPECT_XQ_ASSERT(FrSendMsg(list, query, 1, 0), "without a result");
  EXPECT_EQ(Order(list), (Ids{1}));
}

TEST_F(CtlFrameListTest, ItemNotificationsReachTheParentAsCode6WithTheItemsRecord) {
  FrId list = MakeList(0);
  FrId item = Add(list, 4);
  // The list wraps what the item sends: the owner gets code 6, whose p1 leads to a record with the
  // item's frame, child id 4, its own code 9 and the 77.
  FrNotifyParent(item, 9, 77, 0);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, CTL_NOTIFY_FLIST_ITEM);
  EXPECT_EQ(notes[0].item.frameId, item);
  EXPECT_EQ(notes[0].item.childId, 4);
  EXPECT_EQ(notes[0].item.code, 9u);
  EXPECT_EQ(notes[0].item.p1, 77u);
}

// ---- Selection layer ---------------------------------------------------------------------

TEST_F(CtlFrameListTest, SelectingTellsTheItemsAndTheParentOnce) {
  FrId list = MakeList(0, CtlFrameListSelectProc);
  EXPECT_TRUE(FrHasHandler(list, CtlFrameListProc)) << "the list beneath the selection layer";
  FrId a = Add(list, 1), b = Add(list, 2);
  int32_t child = -1;
  EXPECT_EQ(CtlFrameListGetSelection(list, &child), 0u);

  CtlSendMsg88(list, 1);
  CtlSendMsg88(list, 1);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_SELECTED, 1, {}}})) << "again: nothing";
  // Message 71 tells an item that it is selected, and 70 that it no longer is.
  EXPECT_EQ(ItemMessages(a), (std::vector<uint32_t>{71}));
  EXPECT_EQ(CtlFrameListGetSelection(list, &child), 1u);
  EXPECT_EQ(child, 1);

  notes.clear();
  FrNotifyParent(b, 7, 0, 0);  // the item asks to be selected
  // The old item is reported as deselected before the new one is reported as selected, so the
  // parent does not see two selected at once.
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_DESELECTED, 1, {}}, {CTL_NOTIFY_FLIST_SELECTED, 2, {}}}));
  // The log of item calls is not cleared between the steps, so this is the item's whole history.
  EXPECT_EQ(ItemMessages(a), (std::vector<uint32_t>{71, 70}));
  EXPECT_EQ(ItemMessages(b), (std::vector<uint32_t>{71}));

  notes.clear();
  FrNotifyParent(a, 9, 5, 0);  // other item codes are relayed by the list
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].code, CTL_NOTIFY_FLIST_ITEM);

  notes.clear();
  CtlSendMsg86(list);
  CtlSendMsg86(list);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_DESELECTED, 2, {}}}));
  EXPECT_EQ(CtlFrameListGetSelection(list, &child), 0u);

  CtlFrameListShowItem(list, 2, 0);
  EXPECT_XQ_ASSERT(CtlSendMsg88(list, 2), "hidden item");
  EXPECT_XQ_ASSERT(CtlSendMsg88(list, 9), "no item");
  EXPECT_XQ_ASSERT(CtlFrameListGetSelection(list, nullptr), "no child id");
}

TEST_F(CtlFrameListTest, TheSelectionMovesOffAnItemThatGoesAway) {
  // Item 3 is hidden, so from item 2 the next shown one is 4. After item 5 nothing follows, and
  // the search turns back to 4.
  struct Case {
    const char* what;
    uint32_t style;
    int32_t selected;
    bool hide;  // else destroy
    int32_t want;  // 0: cleared
  } cases[] = {
      {"deleted, 0x8000: the next shown item", CTL_FLIST_SELECT_NEIGHBOUR, 2, false, 4},
      {"deleted last, 0x8000: the previous shown item", CTL_FLIST_SELECT_NEIGHBOUR, 5, false, 4},
      {"hidden, 0x8000: the next shown item", CTL_FLIST_SELECT_NEIGHBOUR, 2, true, 4},
      {"deleted without 0x8000: cleared", 0, 2, false, 0},
      {"hidden without 0x8000: cleared", 0, 2, true, 0},
  };
  for (const Case& c : cases) {
    FrId list = MakeList(c.style, CtlFrameListSelectProc);
    for (int32_t id = 1; id <= 5; ++id) Add(list, id);
    CtlFrameListShowItem(list, 3, 0);  // hidden neighbours are skipped
    CtlSendMsg88(list, uintptr_t(c.selected));
    // Drops the note of the selection just made, so that only the change caused by hiding or
    // deleting remains.
    notes.clear();
    if (c.hide)
      CtlFrameListShowItem(list, c.selected, 0);
    else
      FrSendMsg(list, 72, uintptr_t(c.selected), 0);
    int32_t child = 0;
    EXPECT_EQ(CtlFrameListGetSelection(list, &child), c.want ? 1u : 0u) << c.what;
    if (c.want) EXPECT_EQ(child, c.want) << c.what;
    std::vector<Note> want = {{CTL_NOTIFY_FLIST_DESELECTED, c.selected, {}}};
    if (c.want) want.push_back({CTL_NOTIFY_FLIST_SELECTED, c.want, {}});
    EXPECT_EQ(notes, want) << c.what;
    FrDestroy(list);
  }

  // The item's own notification 6 (it lost its selection) and clearing the list.
  FrId list = MakeList(CTL_FLIST_SELECT_NEIGHBOUR, CtlFrameListSelectProc);
  FrId a = Add(list, 1);
  Add(list, 2);
  CtlSendMsg88(list, 1);
  notes.clear();
  // Item 1 loses its selection but stays in the list; the style hands the selection to item 2.
  FrNotifyParent(a, 6, 0, 0);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_DESELECTED, 1, {}}, {CTL_NOTIFY_FLIST_SELECTED, 2, {}}}));
  notes.clear();
  // Item 1 is still in the list here, yet clearing reports one deselection and does not hand the
  // selection on to it.
  CtlSendMsg70(list);
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_DESELECTED, 2, {}}}));
  EXPECT_TRUE(CtlFrameListIsEmpty(list));
}

TEST_F(CtlFrameListTest, Style10000SelectsTheFirstItemAdded) {
  FrId list = MakeList(CTL_FLIST_SELECT_FIRST, CtlFrameListSelectProc);
  FrId a = Add(list, 7);
  Add(list, 8);
  // No selecting message was sent and no frame has run, so Add itself made the selection. The
  // second Add leaves it where it is.
  EXPECT_EQ(notes, (std::vector<Note>{{CTL_NOTIFY_FLIST_SELECTED, 7, {}}}));
  EXPECT_EQ(ItemMessages(a), (std::vector<uint32_t>{71}));
  int32_t child = 0;
  EXPECT_EQ(CtlFrameListGetSelection(list, &child), 1u);
  EXPECT_EQ(child, 7);
}

}  // namespace
