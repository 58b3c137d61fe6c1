// Frame ids, the creation, close and destruction protocols, and the
// framework's tick, draw, events and capture.
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrTexApi.h"
#include "Platform/Pr/PrInternal.h"
#include "support/TestAssert.h"
#include "support/frame/FrKit.h"

#include <algorithm>
#include <filesystem>
#include <random>

#include <unistd.h>

namespace {

using Calls = std::vector<std::pair<FrId, uint32_t>>;

class FrFrameTest : public FrKit {};

TEST_F(FrFrameTest, IdsAreReusedLastInFirstOutFromTheNextTick) {
  EXPECT_EQ(FrGetRoot(), 1u);
  std::vector<FrId> ids;
  for (int i = 0; i < 6; ++i) ids.push_back(Create(0, 0));
  EXPECT_EQ(ids, (std::vector<FrId>{2, 3, 4, 5, 6, 7}));
  FrDestroy(5);
  FrDestroy(7);
  EXPECT_FALSE(FrExists(5));
  EXPECT_FALSE(FrExists(7));
  EXPECT_EQ(FrDestroy(5), 0);  // gone: ignored
  EXPECT_EQ(Create(0, 0), 8u); // not within the tick that freed them
  Tick(16);
  EXPECT_EQ(Create(0, 0), 7u);
  EXPECT_EQ(Create(0, 0), 5u);
  EXPECT_EQ(Create(0, 0), 9u);
  EXPECT_FALSE(FrExists(0));
  EXPECT_FALSE(FrExists(1000));
  EXPECT_XQ_ASSERT(FrGetRecord(0), "FrApi");
  EXPECT_XQ_ASSERT(FrGetRecord(1000), "IdMgr");
}

// The layout pass reads the first lines of every record: records come from
// chunks of one large page each, so a record never straddles two pages and a
// large tree's records lie in a few of them. Each record has an index of its
// own below the pool's capacity, which the layout queue keeps its places by.
TEST_F(FrFrameTest, RecordsLieInsideFewLargePagesEachWithItsOwnIndex) {
  constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
  constexpr int kFrames = 7000;  // more than two large pages of records
  std::vector<uintptr_t> at;
  FrId parent = Create(0, 0);
  for (int i = 0; i < kFrames; ++i) at.push_back(reinterpret_cast<uintptr_t>(FrGetRecord(Create(parent, 0))));
  std::vector<uint32_t> indexes;
  for (uintptr_t a : at) indexes.push_back(FrRecordIndex(reinterpret_cast<const FrameRec*>(a)));
  std::sort(indexes.begin(), indexes.end());
  EXPECT_EQ(std::adjacent_find(indexes.begin(), indexes.end()), indexes.end()) << "two records share an index";
  EXPECT_LT(indexes.back(), FrRecordCapacity());
  std::vector<uintptr_t> pages;
  for (size_t i = 0; i < at.size(); ++i) {
    ASSERT_EQ(at[i] % alignof(FrameRec), 0u) << i;
    ASSERT_EQ(at[i] / kLargePage, (at[i] + sizeof(FrameRec) - 1) / kLargePage) << "record " << i << " straddles";
    pages.push_back(at[i] / kLargePage);
  }
  std::sort(pages.begin(), pages.end());
  EXPECT_LE(std::unique(pages.begin(), pages.end()) - pages.begin(), 4);
  std::sort(at.begin(), at.end());
  for (size_t i = 1; i < at.size(); ++i) ASSERT_GE(at[i] - at[i - 1], sizeof(FrameRec)) << "records overlap";
  EXPECT_EQ(FrDestroy(parent), 1);
}

TEST_F(FrFrameTest, TickWithoutPositiveSmoothedTimeReleasesNothing) {
  FrId listener = Create(0, 0);
  FrListen(listener, FR_BCAST_TICK);
  // Ticks of 0 ms pay the residual back until the reported time is not above 0.
  bool quiet = false;
  for (int i = 0; i < 64 && !quiet; ++i) {
    ClearLog();
    Tick(0);
    quiet = CallsOf({FR_BCAST_TICK}).empty();
  }
  ASSERT_TRUE(quiet);
  FrId gone = Create(0, 0);
  FrDestroy(gone);
  Tick(0);
  EXPECT_TRUE(CallsOf({FR_BCAST_TICK}).empty());
  EXPECT_NE(Create(0, 0), gone);
  Tick(300);
  EXPECT_EQ(Create(0, 0), gone);
}

TEST_F(FrFrameTest, Close) {
  struct Case {
    const char* name;
    Action childClose;     // the child's message 7
    bool parentRefuses;    // the parent's notification 1
    int result;
    bool exists;
    std::vector<uint32_t> parentCodes;
  };
  const Case cases[] = {
      {"closes", Answer(0), false, 1, false, {1, 3}},
      {"refused by the frame", Refuse(), false, 0, true, {}},
      {"refused by the parent", Answer(0), true, 0, true, {1}},
      {"destroyed by its own query", Destroy(), true, 1, false, {3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> codes;
    Script(1, FR_MSG_CHILD_NOTIFY, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      auto* n = reinterpret_cast<FrNotifyRec*>(p1);
      codes.push_back(n->code);
      if (n->code == FR_NOTIFY_CLOSE && c.parentRefuses) *reinterpret_cast<uint32_t*>(n->p2) = 1;
      return 0u;
    });
    FrId parent = Create(0, 1);
    FrId child = Create(parent, 0);
    codes.clear();
    Script(0, FR_MSG_CLOSE_QUERY, c.childClose);
    EXPECT_EQ(FrClose(child), c.result);
    EXPECT_EQ(FrExists(child), c.exists);
    EXPECT_EQ(codes, c.parentCodes);
    Unscript(1, FR_MSG_CHILD_NOTIFY);
    FrDestroy(parent);
  }
  EXPECT_XQ_ASSERT(FrClose(0), "FrApi");
}

TEST_F(FrFrameTest, DestructionGoesChildrenNewestFirstEachSubtreeWhole) {
  FrId p = Create(0, 0);
  FrId a = Create(p, 0), b = Create(p, 0);
  FrId a1 = Create(a, 0), a2 = Create(a, 0), b1 = Create(b, 0);
  ClearLog();
  EXPECT_EQ(FrDestroy(p), 1);
  // 46 at a frame is its child's notification 3, sent before that child's children go.
  EXPECT_EQ(CallsOf({46, 11}), (Calls{{p, 46}, {b, 46}, {b1, 11}, {b, 11}, {p, 46}, {a, 46}, {a2, 11},
                                       {a, 46}, {a1, 11}, {a, 11}, {p, 11}}));
  for (FrId f : {p, a, b, a1, a2, b1}) EXPECT_FALSE(FrExists(f));
}

TEST_F(FrFrameTest, ReleaseReenteredFromItsNotificationNotifiesOnce) {
  FrId parent = Create(0, 1);
  FrId child = Create(parent, 0);
  FrId grandchild = Create(child, 0);
  Script(1, FR_MSG_CHILD_NOTIFY, Destroy(child));
  ClearLog();
  FrDestroy(child);
  EXPECT_EQ(CallsOf({46, 11}), (Calls{{parent, 46}, {child, 46}, {grandchild, 11}, {child, 11}}));
  EXPECT_FALSE(FrExists(child));
  EXPECT_TRUE(FrExists(parent));
}

TEST_F(FrFrameTest, HandlersOfADyingFrameCannotKeepItOrLeaveChildren) {
  FrId f = Create(0, 0);
  FrId late = 0;
  Script(0, FR_MSG_DETACH, [&](const FrMsgRec* m, uintptr_t, uintptr_t) {
    if (m->frameId != f) return 0u;
    FrDestroy(f);  // again, from its own detach: nothing more happens
    late = FrCreate(f, 0, 0, Proc(1), 0, nullptr);
    return 0u;
  });
  ClearLog();
  FrDestroy(f);
  EXPECT_FALSE(FrExists(f));
  ASSERT_NE(late, 0u);
  EXPECT_FALSE(FrExists(late));  // the child made while dying went with it
  // Its own notice 3, its detach, and the late child's creation notice (46)
  // while that detach runs; none after its handlers are gone.
  EXPECT_EQ(Messages(f), (std::vector<uint32_t>{47, 11, 46}));
}

// A child's own tear-down destroying its parent or the parent's children
// (from its detach, or from a child of its own going): the release must not
// wait on the child that is already going, and nothing is left behind.
TEST_F(FrFrameTest, AChildTearingDownMayDestroyItsParentOrItsSiblings) {
  const struct {
    bool fromGrandchild, childrenOnly;
  } cases[] = {{false, false}, {true, false}, {false, true}, {true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "from the grandchild " << c.fromGrandchild << ", children only "
                                    << c.childrenOnly);
    FrId parent = Create(0, 0);
    FrId elder = Create(parent, 0);
    FrId child = Create(parent, 1);
    FrId grandchild = Create(child, 2);
    const uint32_t proc = c.fromGrandchild ? 2 : 1;
    const FrId dying = c.fromGrandchild ? grandchild : child;
    Script(proc, FR_MSG_DETACH, [&](const FrMsgRec* m, uintptr_t, uintptr_t) {
      if (m->frameId != dying) return 0u;
      if (c.childrenOnly)
        FrDestroyChildren(parent);
      else
        FrDestroy(parent);
      return 0u;
    });
    FrDestroy(child);
    EXPECT_EQ(FrExists(parent), c.childrenOnly);
    for (FrId f : {elder, child, grandchild}) EXPECT_FALSE(FrExists(f)) << f;
    Unscript(proc, FR_MSG_DETACH);
    if (c.childrenOnly) FrDestroy(parent);
  }
}

// A handler of a frame's creation ending an ancestor of it: the ancestor
// goes once the frame is made, and the frame with it.
TEST_F(FrFrameTest, AnAncestorEndedWhileAFrameIsMadeGoesOnceItIsMade) {
  for (bool grandparent : {false, true}) {
    SCOPED_TRACE(grandparent ? "the grandparent" : "the parent");
    FrId grand = Create(0, 0);
    FrId parent = Create(grand, 0);
    const FrId ended = grandparent ? grand : parent;
    Script(3, FR_MSG_ATTACH, [&](const FrMsgRec*, uintptr_t, uintptr_t) {
      FrDestroy(ended);
      return 0u;
    });
    FrId made = FrCreate(parent, 0, 0, Proc(3), 0, nullptr);
    ASSERT_NE(made, 0u);
    for (FrId f : {parent, made}) EXPECT_FALSE(FrExists(f)) << f;
    EXPECT_EQ(FrExists(grand), !grandparent);
    Unscript(3, FR_MSG_ATTACH);
    if (!grandparent) FrDestroy(grand);
  }
}

TEST_F(FrFrameTest, DestroyChildrenKeepsTheFrame) {
  FrId p = Create(0, 0);
  FrId a = Create(p, 0), b = Create(p, 0);
  ClearLog();
  FrDestroyChildren(p);
  EXPECT_EQ(CallsOf({11}), (Calls{{b, 11}, {a, 11}}));
  EXPECT_TRUE(FrExists(p));
  EXPECT_FALSE(FrIsDestroying(p));
  EXPECT_XQ_ASSERT(FrDestroyChildren(0), "FrApi");
}

TEST_F(FrFrameTest, PartsAreBuiltAttachedAndTornDownInTheirOrder) {
  ClearLog();
  FrId f = Create(0, 0);
  FrDestroy(f);
  std::vector<FrPart> built, attached;
  std::vector<FrHookStep> tornDown;
  for (const FrKitHook& h : hooks) {
    if (h.frame) EXPECT_EQ(h.frame, f);
    if (h.kind == FR_HOOK_CONSTRUCT) built.push_back(h.part);
    if (h.kind == FR_HOOK_ATTACH) attached.push_back(h.part);
    if (h.kind == FR_HOOK_RELEASE || h.kind == FR_HOOK_DESTROY) tornDown.push_back({h.part, h.kind});
  }
  std::vector<FrPart> all;
  for (uint32_t p = 0; p < FR_PART_COUNT; ++p) all.push_back(FrPart(p));
  EXPECT_EQ(built, all);
  using enum FrPart;
  EXPECT_EQ(attached, (std::vector<FrPart>{FR_PART_CONTENT, FR_PART_KEY, FR_PART_MOUSE, FR_PART_RECT,
                                           FR_PART_RELATION, FR_PART_STATE}));
  const std::vector<std::pair<FrPart, FrHookKind>> expected = {
      {FR_PART_RELATION, FR_HOOK_RELEASE}, {FR_PART_HANDLERS, FR_HOOK_RELEASE}, {FR_PART_KEY, FR_HOOK_RELEASE},
      {FR_PART_MOUSE, FR_HOOK_RELEASE},    {FR_PART_TEXT_STYLE, FR_HOOK_RELEASE}, {FR_PART_TOOLTIP, FR_HOOK_DESTROY},
      {FR_PART_TIMER, FR_HOOK_DESTROY},    {FR_PART_RELATION, FR_HOOK_DESTROY}, {FR_PART_RECT, FR_HOOK_DESTROY},
      {FR_PART_NONCLIENT, FR_HOOK_DESTROY}, {FR_PART_HANDLERS, FR_HOOK_DESTROY}, {FR_PART_MOUSE, FR_HOOK_DESTROY},
      {FR_PART_LAYOUT_ITEMS, FR_HOOK_DESTROY}, {FR_PART_KEY, FR_HOOK_DESTROY}, {FR_PART_CURSOR, FR_HOOK_DESTROY},
      {FR_PART_CONTENT, FR_HOOK_DESTROY},  {FR_PART_CACHE, FR_HOOK_DESTROY}};
  ASSERT_EQ(tornDown.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(tornDown[i].part, expected[i].first) << i;
    EXPECT_EQ(tornDown[i].kind, expected[i].second) << i;
  }
}

TEST_F(FrFrameTest, CreationStateAndHandlerEndingIt) {
  FrId parent = Create(0, 1);
  ClearLog();
  FrId f = Create(parent, 0, 0, FR_STYLE_HIDDEN | FR_STYLE_DISABLED, /*childId*/ 42);
  EXPECT_EQ(CallsOf({9, 10, 46, 47}), (Calls{{f, 9}, {f, 47}, {parent, 46}, {f, 10}}));
  const FrameRec* rec = FrGetRecord(f);
  EXPECT_EQ(rec->state, FR_STATE_TRANSPARENT | FR_STATE_HIDDEN | FR_STATE_DISABLED | FR_STATE_CREATED);
  EXPECT_EQ(rec->form.item, -1);
  EXPECT_EQ(rec->mouse.mask, 17u);
  EXPECT_EQ(rec->handlers.childId, 42);
  // A frame destroyed by its creation notification: the id comes back, no longer valid.
  Script(1, FR_MSG_CHILD_NOTIFY, [](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* n = reinterpret_cast<FrNotifyRec*>(p1);
    if (n->code == FR_NOTIFY_CREATED) FrDestroy(n->frameId);
    return 0u;
  });
  ClearLog();
  FrId ended = Create(parent, 0);
  EXPECT_NE(ended, 0u);
  EXPECT_FALSE(FrExists(ended));
  // Its own notifications 2 and 3, then the detach.
  EXPECT_EQ(Messages(ended), (std::vector<uint32_t>{9, 47, 47, 11}));
  // Releasing during attach, before the frame is created, is a fault.
  Script(2, FR_MSG_ATTACH, Destroy());
  EXPECT_XQ_ASSERT(Create(0, 2), "FrApi");
}

TEST_F(FrFrameTest, SmoothFrameTime) {
  // A hitch passes through with the residual, which is then paid.
  float first = FrSmoothFrameTime(0.1f);
  float residual = 0.1f - first;
  EXPECT_FLOAT_EQ(FrSmoothFrameTime(0.3f), 0.3f + residual);
  EXPECT_FLOAT_EQ(FrSmoothFrameTime(0.3f), 0.3f);
  // A steady rate converges.
  float s = 0;
  for (int i = 0; i < 400; ++i) s = FrSmoothFrameTime(0.016f);
  EXPECT_NEAR(s, 0.016f, 1e-6);
  // The reported sum follows the real one: a closing hitch pays the rest back.
  std::mt19937 rng(96);
  double real = 0, reported = 0;
  for (int i = 0; i < 1000; ++i) {
    float t = float(rng() % 240) * 0.001f;
    real += t;
    reported += FrSmoothFrameTime(t);
  }
  real += 0.3;
  reported += FrSmoothFrameTime(0.3f);
  EXPECT_NEAR(reported, real, 1e-3);
}

class FrDrawTest : public FrKit {
 protected:
  void SetUp() override {
    FrKit::SetUp();
    listener = Create(0, 0);
    for (uint32_t n : {FR_BCAST_DRAW_BEGIN, FR_BCAST_LAID_OUT, FR_BCAST_DRAWN}) FrListen(listener, n);
    Script(0, FR_BCAST_DRAW_BEGIN, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      smoothed.push_back(reinterpret_cast<const FrDrawBeginRec*>(p1)->smoothed);
      EXPECT_NE(reinterpret_cast<const FrDrawBeginRec*>(p1)->timing, nullptr);
      return 0u;
    });
    Script(0, FR_BCAST_LAID_OUT, [this](const FrMsgRec*, uintptr_t p1, uintptr_t) {
      drawTimes.push_back(*reinterpret_cast<const float*>(p1));
      return 0u;
    });
    Script(0, FR_BCAST_DRAWN, [this](const FrMsgRec*, uintptr_t, uintptr_t) {
      presentsAtDrawn.push_back(Presents());
      return 0u;
    });
  }
  size_t Presents() {
    size_t n = 0;
    for (const GrTypedRecord& r : capture->Records()) n += r.type == GR_CMD_PRESENT;
    return n;
  }
  std::vector<uint64_t> Clears() {
    std::vector<uint64_t> flags;
    for (const GrTypedRecord& r : capture->Records())
      if (r.type == GR_CMD_CLEAR) flags.push_back(r.fields[0]);
    return flags;
  }
  FrId listener = 0;
  std::vector<float> smoothed, drawTimes;
  std::vector<size_t> presentsAtDrawn;  // presents captured when 68 arrived
};

TEST_F(FrDrawTest, NothingIsDrawnWithoutAScreenAndTheHeldTimeComesAfter) {
  struct Case {
    const char* name;
    std::vector<uint32_t> heldMs;
    bool limited;
  } cases[] = {{"summed", {40, 60, 20}, false}, {"limited to one second", {400, 400, 400}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScreenSize(0, 0);
    smoothed.clear(), drawTimes.clear(), capture->Clear();
    for (uint32_t ms : c.heldMs) Frame(ms);
    EXPECT_EQ(smoothed.size(), c.heldMs.size());
    EXPECT_TRUE(drawTimes.empty());
    EXPECT_EQ(Presents(), 0u);
    float held = 0;
    for (float s : smoothed) held += s;
    ScreenSize(800, 600);
    Frame(16);
    ASSERT_EQ(drawTimes.size(), 1u);
    EXPECT_FLOAT_EQ(drawTimes[0], c.limited ? 1.0f : held);
    EXPECT_EQ(Presents(), 1u);
    Frame(16);
    EXPECT_FLOAT_EQ(drawTimes.back(), smoothed.back());
  }
}

TEST_F(FrDrawTest, SizeChangeClearsDepthOnceAndBroadcastsRunInOrder) {
  ScreenSize(800, 600);
  capture->Clear();
  ClearLog();
  Frame(16);
  EXPECT_EQ(Clears(), (std::vector<uint64_t>{2}));
  EXPECT_EQ(CallsOf({60, 67, 68}), (Calls{{listener, 60}, {listener, 67}, {listener, 68}}));
  EXPECT_EQ(presentsAtDrawn, std::vector<size_t>{0});  // 68 before the present
  EXPECT_EQ(Presents(), 1u);
  capture->Clear();
  Frame(16);
  EXPECT_TRUE(Clears().empty());
  EXPECT_XQ_ASSERT(Event(EVT_TICK, {1, 2}), "FrApi");
}

// A platform that already knows its screen size when the framework starts.
class FrDrawScreenKnownTest : public FrDrawTest {
 protected:
  void BeforeStart() override { ScreenSize(800, 600); }
};

TEST_F(FrDrawScreenKnownTest, FirstFrameDrawsWithoutASizeEvent) {
  capture->Clear();
  Frame(16);
  ASSERT_EQ(drawTimes.size(), 1u);
  EXPECT_FLOAT_EQ(drawTimes[0], smoothed[0]);
  EXPECT_EQ(Presents(), 1u);
  EXPECT_TRUE(Clears().empty());  // no size change yet
}

TEST_F(FrFrameTest, InputStateSetsModeOptionsAndBroadcastsClassChanges) {
  FrId f = Create(0, 0);
  std::vector<std::pair<uint32_t, uint32_t>> changes;
  FrListen(f, FR_BCAST_INPUT_CLASS);
  Script(0, FR_BCAST_INPUT_CLASS, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* w = reinterpret_cast<const uint32_t*>(p1);
    changes.push_back({w[0], w[1]});
    return 0u;
  });
  struct Case {
    uint32_t path, languageClass, option2Before;
    uint32_t option2, option5;
  } cases[] = {
      {0, 3, 0, 1, 0},  // the one combination that switches
      {1, 3, 0, 0, 1},
      {0, 2, 0, 0, 1},
      {0, 3, 1, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.path << " " << c.languageClass << " " << c.option2Before);
    GrDeviceSetOption(device, 0, 2, c.option2Before);
    GrDeviceSetOption(device, 0, 5, 1);
    Event(19, {c.path, 1, c.languageClass});
    EXPECT_EQ(GrDeviceGetModeOption(device, 0, 2), c.option2);
    EXPECT_EQ(GrDeviceGetModeOption(device, 0, 5), c.option5);
  }
  EXPECT_EQ(changes, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3}, {3, 2}, {2, 3}}));
}

TEST_F(FrFrameTest, PostedEventBecomesBroadcast66) {
  FrId f = Create(0, 0);
  FrListen(f, FR_BCAST_POSTED);
  std::vector<uint32_t> words;
  std::string rest;
  Script(0, FR_BCAST_POSTED, [&](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* r = reinterpret_cast<const FrPostedRec*>(p1);
    words.assign(r->words, r->words + 3);
    rest.assign(static_cast<const char*>(r->rest), 5);
    return 0u;
  });
  std::vector<uint8_t> bytes = {1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 'h', 'e', 'l', 'l', 'o'};
  EventBytes(EVT_POSTED, bytes);
  EXPECT_EQ(words, (std::vector<uint32_t>{1, 2, 3}));
  EXPECT_EQ(rest, "hello");
}

TEST_F(FrFrameTest, StartupTwiceOrWithoutDeviceIsFatal) {
  // The preferences broadcast through the framework once it runs.
  EXPECT_EQ(PrGetHost().broadcastMsg, FrBroadcastMsg);
  EXPECT_XQ_ASSERT(FrStartup(device), "FrApi");
  FrShutdown();
  EXPECT_XQ_ASSERT(FrStartup(nullptr), "FrApi");
}

// Capture: under playback with a "Capture" folder, every drawn frame is a BMP.
class FrCaptureTest : public FrKit {
 protected:
  void BeforeStart() override {
    m_old = std::filesystem::current_path();
    m_dir = std::filesystem::temp_directory_path() /
            ("xq-frcapture-" + std::to_string(::getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(m_dir);
    std::filesystem::create_directories(m_dir / "Capture");
    std::filesystem::current_path(m_dir);
    SetPlayback();
  }
  void TearDown() override {
    FrKit::TearDown();
    std::filesystem::current_path(m_old);
    std::filesystem::remove_all(m_dir);
  }
  std::filesystem::path m_old, m_dir;
};

TEST_F(FrCaptureTest, DrawnFramesAreWrittenAsNumberedBmpFiles) {
  capture->captureWidth = 640, capture->captureHeight = 480, capture->capturePitch = 640 * 4;
  capture->captureFormat = PIXEL_ARGB8888;
  capture->capturePixels.resize(640 * 480 * 4);
  for (size_t i = 0; i < capture->capturePixels.size(); ++i) capture->capturePixels[i] = uint8_t(i * 7 % 251);
  ScreenSize(640, 480);
  for (int i = 0; i < 3; ++i) Frame(16);
  for (const char* name : {"00000000.bmp", "00000001.bmp", "00000002.bmp"}) {
    SCOPED_TRACE(name);
    std::u16string path = u"Capture/";
    for (const char* c = name; *c; ++c) path += char16_t(*c);
    ImgLevelTable mem = nullptr;
    PixelFormat format = PIXEL_ARGB8888;
    ImgSize size = {};
    ASSERT_EQ(GrImageLoadFile(path.c_str(), &mem, nullptr, &format, &size, nullptr), 1);
    EXPECT_EQ(format, PIXEL_RGB888);
    EXPECT_EQ(size.width, 640u);
    EXPECT_EQ(size.height, 480u);
    // The first pixel's colour bytes, in the RGB 888 order of the image library.
    const uint8_t* px = static_cast<const uint8_t*>(mem[0]);
    EXPECT_EQ(px[0], capture->capturePixels[0]);
    EXPECT_EQ(px[1], capture->capturePixels[1]);
    EXPECT_EQ(px[2], capture->capturePixels[2]);
    GrImageFree(mem);
  }
  EXPECT_FALSE(std::filesystem::exists("Capture/00000003.bmp"));
}

TEST_F(FrCaptureTest, AFailedWriteIsLoggedOnce) {
  std::filesystem::remove_all("Capture");
  ScreenSize(640, 480);
  TakeLog();
  for (int i = 0; i < 3; ++i) Frame(16);
  int failures = 0;
  for (const std::string& line : TakeLog()) failures += line.find("capture file") != std::string::npos;
  EXPECT_EQ(failures, 1);
}

}  // namespace
