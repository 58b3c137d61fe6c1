// The names other parts of the program reach the kit by: each one driven
// into the control or helper that defines its behaviour.
#include "Engine/Controls/CtlApi.h"
#include "Engine/Controls/CtlTextMlInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Os/OsInputApi.h"
#include "support/TestAssert.h"
#include "support/controls/CtlKit.h"
#include "support/controls/CtlSizedFrame.h"
#include "support/fakes/AllocCounter.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// Turns the vector into a pair so that one EXPECT_EQ compares both coordinates and can print them
// on failure.
std::pair<float, float> Xy(Vec2 v) { return {v.x, v.y}; }

class CtlNamesTest : public CtlKit {
 protected:
  // Returns the frame it was given, so that a create call can be wrapped in it on one line.
  FrId Place(FrId frame, float x, float y, float w, float h) {
    FrSetRect(frame, {x, y}, {w, h});
    FrSetTransparent(frame, 0);
    return frame;
  }
  // Stops are 40 wide, so the ones placed at x 0 and x 60 in a group cover 0 to 40 and 60 to 100
  // and do not overlap.
  FrId TabStop(FrId parent, float x) {
    return Place(FrCreate(parent, CTL_STYLE_TAB_STOP, 0, CtlDefTabStopProc, 0, u"stop"), x, 0, 40, 20);
  }
  // Sends the release as well as the press, so no key is left held down for the events that
  // follow.
  void Tab() {
    Event(EVT_KEY_DOWN, {OS_KEY_TAB, 0, 0});
    Event(EVT_KEY_UP, {OS_KEY_TAB, 0, 0});
  }
};

// ---- Focus group names -----------------------------------------------------------------

TEST_F(CtlNamesTest, DefProcPushedOrNamedAsBaseMakesAFocusGroup) {
  // Scripted procedure 1 names the base through CtlSetDefProc and passes the rest on.
  Script(1, FR_MSG_CLASS_QUERY, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    // The query's first argument goes to CtlSetDefProc unchanged, and the script answers 0 itself
    // instead of calling the next handler.
    CtlSetDefProc(p1);
    return 0u;
  });
  // Forwards messages 1 to 127 so that the named base gets to act on them. The class query is left
  // out because this loop would otherwise replace the script set just above; attach and detach are
  // not scripted here either.
  for (uint32_t m = 1; m < 128; ++m)
    if (m != FR_MSG_CLASS_QUERY && m != FR_MSG_ATTACH && m != FR_MSG_DETACH) Script(1, m, CallNext());

  // Lies at x 900, beyond the 300 by 300 group, and gives the focus a place to be before the group
  // is activated.
  const FrId outside = TabStop(0, 900);
  struct Case {
    const char* what;
    std::function<FrId()> make;
  };
  const Case cases[] = {
      {"pushed", [] {
         // Here the base is not named by the procedure: the frame is created first and CtlDefProc
         // is added to it as a further handler.
         const FrId g = FrCreate(0, FR_STYLE_POPUP, 0, Proc(2), 0, u"group");
         FrAddHandler(g, CtlDefProc, 0);
         return g;
       }},
      {"named as base", [] { return FrCreate(0, FR_STYLE_POPUP, 0, Proc(1), 0, u"group"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const FrId g = Place(c.make(), 0, 0, 300, 300);
    // With just two stops in the group, Tab from the last one can reach the first only by
    // wrapping.
    const FrId first = TabStop(g, 0), last = TabStop(g, 60);
    Frame();
    EXPECT_TRUE(FrHasHandler(g, CtlDefGroupProc));

    // Moves the focus out of the group first; if it were already on the first stop, the next check
    // would prove nothing.
    FrSetFocus(outside);
    FrBringToFront(g);  // message 2: the group becomes the active frame
    EXPECT_EQ(FrGetFocus(), first);
    FrSetFocus(last);
    Tab();
    EXPECT_EQ(FrGetFocus(), first) << "Tab wraps inside the group";
    // The group goes before the next case builds its own, so that its stops cannot take part in
    // that case's focus moves.
    FrDestroy(g);
  }
}

// ---- Colour and bullet names -----------------------------------------------------------

TEST_F(CtlNamesTest, SetColorRecoloursATextAndTheLinksOfAMarkedUpText) {
  UseStrings({u"<a=1>link</a> plain"});
  // Opaque green has the same value with red and blue swapped, so the check does not depend on the
  // order of those channels.
  const uint32_t green = 0xFF00FF00;
  const FrId parent = WatchingParent();

  const FrId text = Place(FrCreate(parent, 0, 1, CtlTextProc, 0, u"text"), 0, 0, 200, 40);
  CtlTextSetTextLayout(text, u"ab");
  // The setter is named for marked-up text but is applied here to a plain text control, which must
  // take the colour too.
  CtlTextMlSetColor(text, green);
  Frame();
  EXPECT_EQ(CtlGetMsg71(text), green);
  EXPECT_TRUE(HasTexel(text, 6, green)) << "the text is drawn in the colour";

  const FrId ml = Place(FrCreate(parent, 0, 2, CtlTextMlProc, uintptr_t(Encoded(0)), u"ml"), 0, 100, 400, 40);
  Arrive();
  CtlTextMlSetColor(ml, green);
  Frame();
  std::vector<FrId> links;
  // Relation 1 starts the walk over the children and relation 5 steps on from the current one,
  // until 0 ends it. The string holds one link, so exactly one child with id 2 is expected.
  for (FrId c = FrGetRelative(ml, 1, 0); c; c = FrGetRelative(ml, 5, c))
    if (FrGetChildId(c) == 2) links.push_back(c);
  ASSERT_EQ(links.size(), 1u);
  uint32_t linkColor = 0;
  // The colour comes back through the pointer in the first argument. Starting from 0 makes an
  // unanswered message fail the comparison.
  FrSendMsg(links[0], 71, reinterpret_cast<uintptr_t>(&linkColor), 0);
  EXPECT_EQ(linkColor, green) << "the link's text button";
}

TEST_F(CtlNamesTest, ImageSheetIsTheSharedBulletArgumentForArgumentAndNoneReleasesIt) {
  // All eight numbers differ, so two arguments stored in each other's place would show up below.
  CtlTextMlSetImageSheet(u"sheet.tga", {16, 32}, {1, 2}, {10, 12}, {3, -4});
  // The pointer is fetched once and read again after the release, so the bullet record has to stay
  // at the same address.
  const CtlTextMlBullet* b = CtlTextMlGetBullet();
  EXPECT_NE(b->material, nullptr);
  EXPECT_EQ(Xy(b->artSize), Xy({16, 32}));
  EXPECT_EQ(Xy(b->viewPos), Xy({1, 2}));
  EXPECT_EQ(Xy(b->size), Xy({10, 12}));
  EXPECT_EQ(Xy(b->offset), Xy({3, -4}));

  // The null name decides the outcome: the size of 16 by 16 passed along with it must be ignored,
  // leaving 0 by 0.
  CtlTextMlSetImageSheet(nullptr, {16, 16}, {0, 0}, {16, 16}, {0, 3});
  EXPECT_EQ(b->material, nullptr);
  EXPECT_EQ(Xy(b->size), Xy({0, 0})) << "nothing of the old sheet stays";
}

// ---- Window instance helpers -----------------------------------------------------------

int g_made = 0, g_destroyed = 0;

// A window owning one dynamic array; counts its constructions and destructions.
class CountedWindow : public CtlWindow {
 public:
  CountedWindow() { ++g_made; }
  ~CountedWindow() override { ++g_destroyed; }
  Array<uint32_t> items;
};

class CtlInstanceDataTest : public CtlNamesTest {
 protected:
  void SetUp() override {
    CtlNamesTest::SetUp();
    // The counters are globals shared by the tests, so each test starts them again from zero.
    g_made = g_destroyed = 0;
    frame = Create(0, 0);
  }
  // Message 9 of the window template on a slot of the test's own.
  CountedWindow* Make() {
    // Calls the template's procedure directly with a record that points at the fixture's slot.
    // Attaching stores the new object there, which is why the result is read from slot. The test
    // must release the object before calling this again, or the old pointer is overwritten.
    uintptr_t datum = 0;
    FrMsgRec rec = {frame, FR_MSG_ATTACH, &slot, 0, 0, 0};
    CtlInstance<CountedWindow>::Proc(&rec, reinterpret_cast<uintptr_t>(&datum), 0);
    return reinterpret_cast<CountedWindow*>(slot);
  }
  FrMsgRec Rec() { return {frame, 75, &slot, 0, 0, 0}; }

  FrId frame = 0;
  uintptr_t slot = 0;
};

TEST_F(CtlInstanceDataTest, EachReleaseFreesTheObjectAndItsArrayOnceAndClearsTheSlot) {
  struct Case {
    const char* what;
    void (*release)(const FrMsgRec*);
  };
  // The last entry does not name the window type, so the array is freed only because the base
  // destructor is virtual.
  const Case cases[] = {
      {"destroy", CtlInstanceDestroyData<CountedWindow>},
      {"free the array object", CtlInstanceFreeArrayObj<CountedWindow>},
      {"delete through the window base", CtlInstanceDeleteData<>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_made = g_destroyed = 0;
    CountedWindow* w = Make();
    ASSERT_EQ(g_made, 1);
    // Filling the array gives it a block of its own. This comes before the counter starts, so
    // blocks dropped while growing to 40 elements are not counted among the two expected frees.
    for (uint32_t i = 0; i < 40; ++i) w->items.Add(i);
    const FrMsgRec rec = Rec();
    EXPECT_EQ(CtlInstanceGetData<CountedWindow>(&rec), w);

    AllocCounter counter;
    c.release(&rec);
    EXPECT_EQ(counter.Stop().frees, 2u) << "the array's block and the object's";
    EXPECT_EQ(g_destroyed, 1);
    EXPECT_EQ(slot, 0u);
    EXPECT_XQ_ASSERT(c.release(&rec), "no object");
    EXPECT_EQ(g_destroyed, 1) << "an empty slot frees nothing";
  }
}

TEST_F(CtlInstanceDataTest, GettingTheObjectWithoutARecordSlotOrObjectIsFatal) {
  // Covers three separate failures: no record, a record with a null slot pointer, and a valid slot
  // that holds 0. The first two share one message and the third has its own.
  const FrMsgRec noSlot = {frame, 75, nullptr, 0, 0, 0};
  const FrMsgRec empty = Rec();
  EXPECT_XQ_ASSERT(CtlInstanceGetData<CountedWindow>(nullptr), "no instance record");
  EXPECT_XQ_ASSERT(CtlInstanceGetData<CountedWindow>(&noSlot), "no instance record");
  EXPECT_XQ_ASSERT(CtlInstanceGetData<CountedWindow>(&empty), "no object");
}

// ---- Getters ------------------------------------------------------------------------
// (The new senders' rows are in the table of CtlSendTest.)

TEST_F(CtlNamesTest, GettersReturnTheFrameIdUnlessTheControlAnswers) {
  const FrId silent = Create(0, 0);
  const FrId answering = Create(0, 1);
  uintptr_t seen = 0;
  // The scripted answer is 1000 plus the message number, so 70 gives 1070 and 74 gives 1074. The
  // result shows which message a getter really sent.
  for (uint32_t m : {70u, 74u})
    Script(1, m, [m, &seen](const FrMsgRec*, uintptr_t p1, uintptr_t p2) {
      seen = p1;
      *reinterpret_cast<uint32_t*>(p2) = 1000 + m;
      return 0u;
    });
  struct Case {
    const char* what;
    uint32_t (*get)(FrId);
    uint32_t answer;
  };
  const Case cases[] = {
      {"70", CtlGetMsg70B, 1070},
      {"70 with a value", [](FrId f) { return CtlGetMsg70Arg(f, 55); }, 1070},
      {"74", CtlGetMsg74, 1074},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.get(silent), silent);
    seen = 0;
    EXPECT_EQ(c.get(answering), c.answer);
  }
  // Sent once more because the last case in the loop, message 74, has overwritten seen.
  CtlGetMsg70Arg(answering, 55);
  EXPECT_EQ(seen, 55u) << "the value travels as the argument";
}

// ---- Helpers of other controls ---------------------------------------------------------

TEST_F(CtlNamesTest, SizeNamesAnswerTheirSquare) {
  struct Case {
    void (*answer)(const FrPreferredSizeRec*);
    float n;
  };
  const Case cases[] = {{CtlMeasure32, 32}, {CtlSizeRequest22, 22}, {CtlSizeRequest23, 23}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    const FrId f = Create(0, 0);
    // The helper under test runs inside the frame's own size handler and answers through the
    // record in the first argument.
    Script(0, FR_MSG_PREFERRED_SIZE, [&c](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      c.answer(reinterpret_cast<const FrPreferredSizeRec*>(p1));
      return 0u;
    }, f);
    // The 500 by 400 on offer must not affect the answer: the second case, for example, gives 22
    // by 22.
    EXPECT_EQ(Xy(FrGetPreferredSize(f, {500, 400})), Xy({c.n, c.n}));
  }
}

TEST_F(CtlNamesTest, EditLimitCutsTheTextAtOnceWithoutNotifying) {
  const FrId parent = WatchingParent();
  const FrId edit = Place(FrCreate(parent, 0, 1, CtlEditProc, 0, u"edit"), 10, 10, 208, 28);
  CtlEditSetText(edit, u"abcdefgh");
  Frame();
  notices.clear();
  // The text is cut to one character fewer than the limit: with 6, the eight characters become the
  // five of "abcde".
  CtlEditSetLimit(edit, 6);
  wchar buffer[16] = {};
  CtlEditGetText(edit, 16, buffer);
  EXPECT_EQ(std::u16string(buffer), u"abcde");
  EXPECT_EQ(CtlEditGetTextLength(edit), 5u);
  EXPECT_TRUE(notices.empty());
}

TEST_F(CtlNamesTest, DropListCountsItsEntriesAndClearsThem) {
  UseStrings({u"Apple", u"Banana"});
  const FrId list = Place(FrCreate(WatchingParent(), 0, 1, CtlDropListProc, 0, nullptr), 100, 400, 200, 20);
  EXPECT_EQ(CtlDropListGetCount(list), 0u);
  CtlDropListAddItem(list, Encoded(0), 7);
  CtlDropListAddItem(list, Encoded(1), 8);
  CtlSendMsg81(list, 1);
  EXPECT_EQ(CtlDropListGetCount(list), 2u);
  // Clearing has to reset two things: the count drops from 2 to 0 and the selection reads -1.
  CtlDropListClear(list);
  EXPECT_EQ(CtlDropListGetCount(list), 0u);
  EXPECT_EQ(CtlDropListGetSelection(list), -1);
}

TEST_F(CtlNamesTest, OwnerRecordClearsTheSelectionOfTheOwnersChildOne) {
  const FrId owner = WatchingParent();
  // Starts with junk in both fields, so a field that the init call failed to write would be
  // noticed.
  CtlOwnerRef ref = {0xdead, 0xbeef};
  CtlOwnerRefInit(&ref, owner);
  EXPECT_EQ(ref.owner, owner);
  EXPECT_EQ(ref.word, 0u);

  // Child 1 and a second list (child 2) each with a selected item.
  FrId lists[2] = {};
  for (int32_t id : {1, 2}) {
    const FrId list = Place(FrCreate(owner, 0, id, CtlFrameListSelectProc, 0, nullptr), 0, 100 * id, 200, 80);
    CtlFrameListAddFrame(list, 0, 5, CtlSizedProc, CtlSized(0, 10));
    // The 5 is the value the item was added with, and it comes back in the deselection notice
    // below.
    CtlSendMsg88(list, 5);
    lists[id - 1] = list;
  }
  // Drops whatever the setup reported, so that the later comparison sees only what the call under
  // test sends.
  notices.clear();
  CtlFrameListMsg86Child1B(&ref);
  int32_t child = -1;
  // The return value tells whether anything is selected: 0 for the cleared list, 1 for the one
  // left alone.
  EXPECT_EQ(CtlFrameListGetSelection(lists[0], &child), 0u);
  EXPECT_EQ(CtlFrameListGetSelection(lists[1], &child), 1u) << "only child 1";
  EXPECT_EQ(notices, (std::vector<Notice>{{lists[0], CTL_NOTIFY_FLIST_DESELECTED, 5, 0}}));

  CtlOwnerRef none = {0, 0};
  // Its owner is a real frame, so it gets past the check that stops the empty record and fails
  // only at the lookup of child 1.
  CtlOwnerRef childless = {};
  CtlOwnerRefInit(&childless, lists[0]);
  EXPECT_XQ_ASSERT(CtlFrameListMsg86Child1B(&none), "without a frame");
  EXPECT_XQ_ASSERT(CtlFrameListMsg86Child1B(&childless), "no child 1");
}

}  // namespace
