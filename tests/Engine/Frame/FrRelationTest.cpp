// The frame tree: lookups by child id and name, walks in creation and layer
// order, placeholder walks under handlers that change the tree, the popup
// order and the overlay set.
#include "Base/rtl/StrApi.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <optional>

namespace {

using Ids = std::vector<FrId>;

class FrRelationTest : public FrKit {
 protected:
  FrId Popup(FrId parent = 0, int32_t childId = 0) { return Create(parent, 0, 0, FR_STYLE_POPUP, childId); }
  // (frame, parameter 1) of every message 2, in order.
  std::vector<std::pair<FrId, uintptr_t>> Activations() const {
    std::vector<std::pair<FrId, uintptr_t>> out;
    for (const FrKitCall& c : calls)
      if (c.msg == FR_MSG_POPUP_ACTIVATE) out.push_back({c.frame, c.p1});
    return out;
  }
  static Ids Collected(void (*collect)(Array<FrameRec*>&)) {
    Array<FrameRec*> recs(8);
    collect(recs);
    Ids out;
    for (FrameRec* r : recs) out.push_back(r->handlers.id);
    return out;
  }
  static Ids Popups() { return Collected(FrCollectPopups); }
  static Ids Overlays() { return Collected(FrCollectOverlays); }
};

TEST_F(FrRelationTest, ChildIdsAndNamesFindTheFirstSibling) {
  struct Key {
    int32_t childId;
    const wchar* name;
  };
  struct Case {
    const char* what;
    Key first, second;
    Key lookup;
    std::optional<int> found, foundAfterFirstGone;  // which sibling, none
  };
  const Case cases[] = {
      {"same child id: the older, then the newer", {5, nullptr}, {5, nullptr}, {5, nullptr}, 0, 1},
      {"different child ids", {5, nullptr}, {6, nullptr}, {6, nullptr}, 1, 1},
      {"names differing in case: never the second", {0, u"Ok"}, {0, u"OK"}, {0, u"oK"}, 0, std::nullopt},
      {"different names", {0, u"Ok"}, {0, u"Other"}, {0, u"other"}, 1, 1},
      {"no such child id", {1, nullptr}, {2, nullptr}, {3, nullptr}, std::nullopt, std::nullopt},
  };
  // A parent of a few children and one of many are looked up in different
  // ways; both find the same sibling.
  for (const Case& c : cases) {
    for (bool underRoot : {false, true}) {
      for (int32_t others : {0, 1, 20}) {
        SCOPED_TRACE(std::string(c.what) + (underRoot ? " (root)" : "") + ", " + std::to_string(others) + " others");
        FrId parent = underRoot ? 0 : Create(0, 0);
        std::vector<FrId> before;
        for (int32_t i = 0; i < others; ++i) before.push_back(FrCreate(parent, 0, 100 + i, Proc(0), 0, nullptr));
        // One of them gone: a hole among the children.
        if (others) FrDestroy(before[0]);
        FrId kids[2];
        const Key* keys[2] = {&c.first, &c.second};
        for (int i = 0; i < 2; ++i) kids[i] = FrCreate(parent, 0, keys[i]->childId, Proc(0), 0, keys[i]->name);
        auto find = [&]() -> FrId {
          if (!c.lookup.name) return FrGetChild(parent, c.lookup.childId);
          FrameRec* p = parent ? FrGetRecord(parent) : FrGetRootRec();
          FrameRec* r = FrLookupChildByName(&p->relation, StrHashIW(c.lookup.name));
          return r ? r->handlers.id : 0;
        };
        EXPECT_EQ(find(), c.found ? kids[*c.found] : 0);
        FrDestroy(kids[0]);
        EXPECT_EQ(find(), c.foundAfterFirstGone ? kids[*c.foundAfterFirstGone] : 0);
        FrDestroy(kids[1]);
        for (size_t i = 1; i < before.size(); ++i) FrDestroy(before[i]);
        if (parent) FrDestroy(parent);
      }
    }
  }
}

TEST_F(FrRelationTest, TablesShrinkWhenTheirFramesGoAndKeepFindingTheRest) {
  // Enough children to grow both tables well past their floor.
  constexpr int32_t kKids = 2000;
  const FrId parent = Create(0, 0);
  std::vector<FrId> kids;
  std::vector<std::u16string> names;
  for (int32_t i = 0; i < kKids; ++i) {
    names.push_back(u"Kid" + std::u16string(1, char16_t(u'A' + i % 26)) + std::u16string(1, char16_t(u'a' + i / 26 % 26)) +
                    std::u16string(1, char16_t(u'0' + i / 676)));
    kids.push_back(FrCreate(parent, 0, i, Proc(0), 0, names.back().c_str()));
  }
  uint32_t grownIds = 0, grownNames = 0;
  FrRelationTableBuckets(&grownIds, &grownNames);
  ASSERT_GT(grownIds, 1024u);
  ASSERT_GT(grownNames, 1024u);
  // All but three go: the tables come back down, and the three are still found.
  const int32_t kept[] = {0, kKids / 2, kKids - 1};
  for (int32_t i = 0; i < kKids; ++i)
    if (i != kept[0] && i != kept[1] && i != kept[2]) FrDestroy(kids[size_t(i)]);
  uint32_t ids = 0, nameBuckets = 0;
  FrRelationTableBuckets(&ids, &nameBuckets);
  EXPECT_LE(ids, 1024u);
  EXPECT_LE(nameBuckets, 1024u);
  FrameRec* p = FrGetRecord(parent);
  for (int32_t i : kept) {
    EXPECT_EQ(FrGetChild(parent, i), kids[size_t(i)]) << i;
    FrameRec* r = FrLookupChildByName(&p->relation, StrHashIW(names[size_t(i)].c_str()));
    EXPECT_EQ(r ? r->handlers.id : 0, kids[size_t(i)]) << i;
  }
  FrDestroy(parent);
}

// A steady scene with bursts of frames that come and go sharing one child id
// (floating texts): equal keys that no number of buckets parts must not
// drive the table up, nor make it shrink and grow again with every burst.
TEST_F(FrRelationTest, BurstsOfSiblingsSharingAnIdLeaveTheTableAlone) {
  const FrId parent = Create(0, 0);
  std::vector<FrId> steady;
  for (int32_t i = 0; i < 300; ++i) steady.push_back(FrCreate(parent, 0, i + 1, Proc(0), 0, nullptr));
  std::vector<uint32_t> sizes;
  for (int burst = 0; burst < 8; ++burst) {
    std::vector<FrId> floats;
    for (int32_t i = 0; i < 60; ++i) floats.push_back(FrCreate(parent, 0, 0, Proc(0), 0, nullptr));
    uint32_t ids = 0, names = 0;
    FrRelationTableBuckets(&ids, &names);
    sizes.push_back(ids);
    for (FrId f : floats) FrDestroy(f);
    FrRelationTableBuckets(&ids, &names);
    sizes.push_back(ids);
  }
  for (size_t i = 0; i < sizes.size(); ++i) EXPECT_LE(sizes[i], 1024u) << "step " << i;
  for (size_t i = 1; i < sizes.size(); ++i) EXPECT_EQ(sizes[i], sizes[0]) << "step " << i;
  FrDestroy(parent);
}

TEST_F(FrRelationTest, ParentsChildIdsAndAncestors) {
  FrId p = Create(0, 0), c = Create(p, 0, 0, 0, -7), other = Create(0, 0);
  EXPECT_EQ(FrGetParent(c), p);
  EXPECT_EQ(FrGetParent(FrGetRoot()), 0u);
  EXPECT_EQ(FrGetChildId(c), -7);
  struct Case {
    FrId first, second;
    int expected;
  };
  const Case cases[] = {{c, c, 1}, {p, c, 1}, {FrGetRoot(), c, 1}, {c, p, 0}, {other, c, 0}, {p, 0, 0}};
  for (const Case& k : cases) EXPECT_EQ(FrIsAncestor(k.first, k.second), k.expected) << k.first << " " << k.second;
  EXPECT_XQ_ASSERT(FrIsAncestor(0, c), "frame id 0");
  EXPECT_XQ_ASSERT(FrGetParent(0), "frame id 0");
}

TEST_F(FrRelationTest, WalksInCreationAndLayerOrder) {
  FrId p = Create(0, 0);
  FrId x = Create(p, 0);
  FrSetLayer(x, 1);
  FrId y = Create(p, 0);
  FrId z = Create(p, 0);
  FrSetLayer(z, 1);
  EXPECT_EQ(Walk(p, FR_REL_FIRST, FR_REL_NEXT), (Ids{x, y, z}));
  EXPECT_EQ(Walk(p, FR_REL_LAST, FR_REL_PREV), (Ids{z, y, x}));
  EXPECT_EQ(Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE), (Ids{y, x, z}));
  EXPECT_EQ(Walk(p, FR_REL_LAYER_TOP, FR_REL_BELOW), (Ids{z, x, y}));
  // The same number changes nothing; another goes to the top of its new layer.
  uint32_t emptied = FrTestDrawListInvalidations();
  FrSetLayer(x, 1);
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied);
  FrSetLayer(y, 1);
  EXPECT_EQ(Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE), (Ids{x, z, y}));
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied + 1);
  FrSetLayer(z, -3);
  EXPECT_EQ(Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE), (Ids{z, x, y}));
  EXPECT_EQ(Walk(p, FR_REL_FIRST, FR_REL_NEXT), (Ids{x, y, z}));
  // A reference that is not a child relates to nothing; no children, no result.
  EXPECT_EQ(FrGetRelative(p, FR_REL_NEXT, p), 0u);
  EXPECT_EQ(FrGetRelative(x, FR_REL_FIRST, 0), 0u);

  EXPECT_XQ_ASSERT(FrGetRelative(p, 8, 0), "kind out of range");
  for (uint32_t kind : {FR_REL_ABOVE, FR_REL_BELOW, FR_REL_NEXT, FR_REL_PREV})
    EXPECT_XQ_ASSERT(FrGetRelative(p, kind, 0), "needs a reference");
}

// A run of relatives is the walk of FrGetRelative from the reference, cut at the room given.
TEST_F(FrRelationTest, RunsOfRelativesFollowTheSingleSteps) {
  FrId p = Create(0, 0);
  FrId a = Create(p, 0), b = Create(p, 0), c = Create(p, 0), d = Create(p, 0);
  FrSetLayer(a, 2);
  FrSetLayer(c, -1);
  FrDestroy(b);  // leaves no gap in the walk
  struct Case {
    uint32_t kind;
    FrId from;
    uint32_t max;
    Ids expected;
  };
  const Case cases[] = {
      {FR_REL_NEXT, a, 8, {c, d}}, {FR_REL_NEXT, a, 1, {c}},     {FR_REL_PREV, d, 8, {c, a}},
      {FR_REL_NEXT, d, 8, {}},     {FR_REL_ABOVE, c, 8, {d, a}}, {FR_REL_BELOW, a, 8, {d, c}},
      {FR_REL_NEXT, p, 8, {}},  // not a child
  };
  for (const Case& k : cases) {
    Ids got(k.max, 0);
    got.resize(FrGetRelatives(p, k.kind, k.from, got.data(), k.max));
    EXPECT_EQ(got, k.expected) << k.kind << " " << k.from << " " << k.max;
  }
  FrId none = 0;
  EXPECT_EQ(FrGetRelatives(p, FR_REL_NEXT, a, &none, 0), 0u);
  EXPECT_XQ_ASSERT(FrGetRelatives(p, FR_REL_FIRST, a, &none, 1), "stepping kind");
  EXPECT_XQ_ASSERT(FrGetRelatives(p, FR_REL_NEXT, 0, &none, 1), "stepping kind");
}

TEST_F(FrRelationTest, StepWithLayerChangeFlagsWhereTheNumberChanges) {
  FrId p = Create(0, 0);
  for (int32_t layer : {3, 0, 1, 0, 1}) FrSetLayer(Create(p, 0), layer);
  FrRelationPart* parent = &FrGetRecord(p)->relation;
  FrameRec* r = FrRelate(parent, FR_REL_LAYER_BOTTOM, nullptr)->frame;
  std::vector<int32_t> layers = {FrRelGetLayer(&r->relation)};
  std::vector<int> flags;
  int flag = -1;
  while ((r = FrStepWithLayerChange(parent, FR_REL_ABOVE, r, &flag))) {
    layers.push_back(FrRelGetLayer(&r->relation));
    flags.push_back(flag);
  }
  EXPECT_EQ(layers, (std::vector<int32_t>{0, 0, 1, 1, 3}));
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0, 1}));
  EXPECT_EQ(flag, 0);  // none found
  FrameRec* bottom = FrRelate(parent, FR_REL_LAYER_BOTTOM, nullptr)->frame;
  EXPECT_XQ_ASSERT(FrStepWithLayerChange(parent, FR_REL_ABOVE, nullptr, &flag), "reference");
  EXPECT_XQ_ASSERT(FrStepWithLayerChange(parent, FR_REL_ABOVE, bottom, nullptr), "flag");
}

TEST_F(FrRelationTest, PlaceholderWalkSurvivesHandlersThatChangeTheTree) {
  FrId p = Create(0, 0);
  Ids kids;
  for (int i = 0; i < 10; ++i) kids.push_back(Create(p, 1));
  Ids made;
  // Each visited child destroys the next one the walk would reach, moves
  // itself to the newest end and makes a new child there.
  Script(1, 70, [&](const FrMsgRec* m, uintptr_t, uintptr_t) {
    if (FrId older = FrGetRelative(p, FR_REL_PREV, m->frameId)) FrDestroy(older);
    FrMoveSibling(m->frameId, 1, 0);
    made.push_back(Create(p, 1));
    return 0u;
  });
  FrRelationPart cursor;
  FrRelationCursorInit(&cursor);
  FrRelationPart* parent = &FrGetRecord(p)->relation;
  Ids visited;
  for (FrameRec* r = FrRelationCursorStep(parent, FR_REL_LAST, &cursor); r;
       r = FrRelationCursorStep(parent, FR_REL_PREV, &cursor)) {
    visited.push_back(r->handlers.id);
    FrSendMsg(r->handlers.id, 70, 0, 0);
  }
  FrRelationCursorEnd(&cursor);
  EXPECT_EQ(visited, (Ids{kids[9], kids[7], kids[5], kids[3], kids[1]}));
  EXPECT_EQ(made.size(), 5u);
  // A placeholder never shows in a walk, in either list.
  Ids created = Walk(p, FR_REL_FIRST, FR_REL_NEXT), layered = Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE);
  EXPECT_EQ(created.size(), 10u);
  FrRelationPart other;
  FrRelationCursorInit(&other);
  FrRelationCursorStep(parent, FR_REL_FIRST, &cursor);
  FrRelationCursorStep(parent, FR_REL_LAYER_TOP, &other);
  EXPECT_EQ(Walk(p, FR_REL_FIRST, FR_REL_NEXT), created);
  EXPECT_EQ(Walk(p, FR_REL_LAST, FR_REL_PREV), Ids(created.rbegin(), created.rend()));
  EXPECT_EQ(Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE), layered);
  EXPECT_EQ(Walk(p, FR_REL_LAYER_TOP, FR_REL_BELOW), Ids(layered.rbegin(), layered.rend()));
  FrRelationCursorEnd(&cursor);
  FrRelationCursorEnd(&other);
  FrRelationPart unplaced;
  FrRelationCursorInit(&unplaced);
  EXPECT_XQ_ASSERT(FrRelationCursorStep(parent, FR_REL_NEXT, &unplaced), "needs a reference");
}

TEST_F(FrRelationTest, MoveSiblingChangesOnlyTheCreationOrder) {
  struct Case {
    uint32_t mode;
    int moved, sibling;  // child indices; sibling -1: none
    std::vector<int> order;
  };
  const Case cases[] = {
      {0, 2, 0, {0, 2, 1}},  {0, 2, -1, {2, 0, 1}}, {1, 2, 0, {2, 0, 1}},
      {1, 0, -1, {1, 2, 0}}, {2, 0, 1, {0, 1, 2}},  {0, 1, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " moving " << c.moved << " by " << c.sibling);
    FrId p = Create(0, 0);
    Ids kids = {Create(p, 0), Create(p, 0), Create(p, 0)};
    uint32_t emptied = FrTestDrawListInvalidations();
    FrMoveSibling(kids[c.moved], c.mode, c.sibling < 0 ? 0 : kids[c.sibling]);
    Ids expected;
    for (int i : c.order) expected.push_back(kids[i]);
    EXPECT_EQ(Walk(p, FR_REL_FIRST, FR_REL_NEXT), expected);
    EXPECT_EQ(Walk(p, FR_REL_LAYER_BOTTOM, FR_REL_ABOVE), kids);
    EXPECT_EQ(FrTestDrawListInvalidations(), emptied);
    FrDestroy(p);
  }
  FrId a = Create(0, 0), b = Create(a, 0);
  EXPECT_XQ_ASSERT(FrMoveSibling(FrGetRoot(), 0, 0), "root");
  EXPECT_XQ_ASSERT(FrMoveSibling(b, 0, a), "another parent");
}

TEST_F(FrRelationTest, OpeningAndClosingPopupsPassesActivation) {
  FrId a = Popup();
  ClearLog();
  FrId b = Popup();
  // The new popup's handlers are not attached yet when it is activated.
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{a, 0}}));
  EXPECT_EQ(Popups(), (Ids{a, b}));
  ClearLog();
  FrDestroy(b);
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{b, 0}, {a, 1}}));
  EXPECT_EQ(Popups(), (Ids{a}));
  // Closing one that is not on top tells nobody.
  FrId c = Popup();
  ClearLog();
  FrDestroy(a);
  EXPECT_TRUE(Activations().empty());
  EXPECT_EQ(Popups(), (Ids{c}));
  ClearLog();
  FrDestroy(c);
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{c, 0}}));
}

TEST_F(FrRelationTest, TooltipAndCursorFramesStayAboveOrdinaryPopups) {
  FrId a = Popup();
  FrId tip = Popup(0, FR_CHILD_TOOLTIP);
  uint32_t emptied = FrTestDrawListInvalidations();
  FrId b = Popup();
  EXPECT_EQ(Popups(), (Ids{a, b, tip}));  // directly below the tooltip frame
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied + 1);
  // A new cursor frame lands directly below the popup that was on top.
  FrId cur = Popup(0, FR_CHILD_CURSOR);
  EXPECT_EQ(Popups(), (Ids{a, b, cur, tip}));
  // Raising the tooltip puts it back on top; an ordinary popup goes below both.
  FrBringToFront(tip);
  EXPECT_EQ(Popups(), (Ids{a, b, cur, tip}));
  FrBringToFront(a);
  EXPECT_EQ(Popups(), (Ids{b, a, cur, tip}));
  // Only children of the root are special.
  FrId inner = Create(0, 0);
  FrId notTip = Popup(inner, FR_CHILD_TOOLTIP);
  EXPECT_EQ(Popups(), (Ids{b, a, notTip, cur, tip}));
}

TEST_F(FrRelationTest, BringToFrontActivatesTheHoldingPopup) {
  FrId a = Popup(), inner = Create(a, 0), b = Popup(), plain = Create(0, 0);
  uint32_t emptied = FrTestDrawListInvalidations();
  ClearLog();
  FrBringToFront(inner);
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{b, 0}, {a, 1}}));
  EXPECT_EQ(Popups(), (Ids{b, a}));
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied + 1);
  ClearLog();
  FrBringToFront(plain);
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{a, 0}}));
  EXPECT_EQ(Popups(), (Ids{b, a}));
  // Already in place: told again, nothing moved.
  ClearLog();
  FrBringToFront(a);
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{a, 0}, {a, 1}}));
  EXPECT_EQ(FrTestDrawListInvalidations(), emptied + 1);
}

TEST_F(FrRelationTest, DeactivationHandlerDestroyingThePopupBeingRaised) {
  FrId a = Popup(), b = Popup();
  Script(0, FR_MSG_POPUP_ACTIVATE, Destroy(a), b);
  ClearLog();
  FrBringToFront(a);
  EXPECT_FALSE(FrExists(a));
  EXPECT_EQ(Popups(), (Ids{b}));
  EXPECT_EQ(Activations(), (std::vector<std::pair<FrId, uintptr_t>>{{b, 0}}));
}

TEST_F(FrRelationTest, OverlaysAreCollectedOldestFirst) {
  FrId a = Create(0, 0, 0, FR_STYLE_OVERLAY), b = Create(0, 0, 0, FR_STYLE_OVERLAY);
  FrId c = Create(a, 0, 0, FR_STYLE_OVERLAY);
  EXPECT_EQ(Overlays(), (Ids{a, b, c}));
  FrSetLayer(a, 5);  // the draw list orders overlays by layer, not this set
  EXPECT_EQ(Overlays(), (Ids{a, b, c}));
  FrDestroy(b);
  EXPECT_EQ(Overlays(), (Ids{a, c}));
  EXPECT_TRUE(Popups().empty());
}

TEST_F(FrRelationTest, BrokenInvariantsAreFatal) {
  EXPECT_XQ_ASSERT(Create(0, 0, 0, FR_STYLE_POPUP | FR_STYLE_OVERLAY),
                   "A frame cannot be both a popup and an overlay.");
  Restart();
  FrId p = Create(0, 0);
  Create(p, 0);
  EXPECT_XQ_ASSERT(FrRelationDestroy(FrGetRecord(p)), "with children");
  // A popup whose record is missing at detach.
  FrId f = Create(0, 0);
  FrameRec* rec = FrGetRecord(f);
  rec->style |= FR_STYLE_POPUP;
  EXPECT_XQ_ASSERT(FrDestroy(f), "popup record not found");
  rec->style &= ~FR_STYLE_POPUP;
  rec->handlers.tearingDown = false;  // let the shutdown finish it
  FrameRec second;
  EXPECT_XQ_ASSERT(FrRelationInit(&second, nullptr, 0, nullptr), "second frame without a parent");
}

}  // namespace
