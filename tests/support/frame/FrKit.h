#pragma once
// The frame test kit, the fixture of every frame and control test: the
// renderer fixture's interactive context and capture back end, the
// framework started on a device there, events sent through the event
// system, scripted procedures that log every call, and every part hook
// recorded (a module's own hook runs right after its record). Everything is undone afterwards, frames left over included.
//
//   class MyTest : public FrKit {};
//   TEST_F(MyTest, X) {
//     Script(0, FR_MSG_CLOSE_QUERY, Refuse());  // procedure 0 refuses to close
//     FrId f = Create(0, 0);                    // under the root, procedure 0
//     EXPECT_EQ(FrClose(f), 0);
//     EXPECT_EQ(Messages(f), (std::vector<uint32_t>{9, 47, 10, 7}));
//   }
#include "Engine/Frame/FrInternal.h"
#include "support/graphics/GrFixture.h"

#include <functional>
#include <map>
#include <string>
#include <tuple>
#include <vector>

// One call of a scripted procedure.
struct FrKitCall {
  uint32_t proc;  // the scripted procedure's number
  FrId frame;
  uint32_t msg;
  uintptr_t p1, p2;
  uint32_t index;  // handler index in the record
  uint32_t flags;  // handler flags in the record
};

// One vertex of a frame model (vertex format 257).
struct FrKitVertex {
  float x, y, z, u, v;
  bool operator==(const FrKitVertex&) const = default;
};

// One part hook run.
struct FrKitHook {
  FrId frame;  // 0 for the parts built before the id is taken
  FrPart part;
  FrHookKind kind;
  bool operator==(const FrKitHook&) const = default;
};

class FrKit : public GrFixture {
 protected:
  static constexpr uint32_t kProcs = 8;
  using Action = std::function<uint32_t(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2)>;

  void SetUp() override;
  void TearDown() override;
  // Runs before FrStartup (a test of start-up in playback sets things up here).
  virtual void BeforeStart() {}
  // Starts the framework again from nothing (after a test broke an invariant
  // on purpose, or to see a new life of the class table).
  void Restart();
  // Starts the framework in event playback (before FrStartup, from BeforeStart).
  void SetPlayback();

  // ---- Events, through the event system --------------------------------------------
  void Event(uint32_t type, const std::vector<uint32_t>& words);
  void EventBytes(uint32_t type, const std::vector<uint8_t>& bytes);
  void Tick(uint32_t ms) { Event(EVT_TICK, {ms}); }
  void Draw(uint32_t ms = 16) { Event(EVT_DRAW, {ms}); }
  void Frame(uint32_t ms = 16) { Tick(ms), Draw(ms); }
  // On screen, the game window's client area takes the size too.
  void ScreenSize(uint32_t width, uint32_t height);
  void Mouse(uint32_t type, const std::vector<uint32_t>& words) { Event(type, words); }
  void MouseEvent(uint32_t type, const EvtMouseData& e);  // the record as the platform sends it
  void Key(uint32_t type, uint32_t code) { Event(type, {code, 0, 0}); }
  void Char(uint32_t code) { Event(EVT_CHAR, {code, 0, 0}); }
  void InputMethod(uint32_t type, const std::vector<uint32_t>& words) { Event(type, words); }

  // ---- Scripted procedures ---------------------------------------------------------
  // Procedure n (below kProcs): logs every call and runs what is scripted for
  // (n, frame, message), else for (n, any frame, message), else answers 0.
  static FrProc Proc(uint32_t n);
  void Script(uint32_t proc, uint32_t msg, Action action, FrId frame = 0);
  void Unscript(uint32_t proc, uint32_t msg, FrId frame = 0);
  // Ready-made actions.
  static Action Answer(uint32_t value);
  static Action Refuse();                     // sets the word parameter 2 points at (7 and notification 1)
  static Action SetResult(uint32_t value);    // message 47: answers the notification
  static Action Destroy(FrId frame = 0);      // 0: the frame being called
  Action CreateChild(FrId parent, uint32_t proc, FrId* out);  // parent 0: the root
  static Action Listen(uint32_t number);
  static Action Unlisten(uint32_t number);
  static Action CallNext();
  // Message 4: names a base procedure, its flags and user data.
  static Action Base(uint32_t proc, uint32_t flags = 0, uintptr_t userData = 0);
  // Message 9 keeps *p1 in the slot; message 11 clears it (the object freed).
  // Message 19: these margins (left, bottom, right, top); message 52: this size.
  static Action Margins(float left, float bottom, float right, float top);
  static Action Prefer(float width, float height);
  static Action KeepUserData();
  static Action FreeUserData();

  FrId Create(FrId parent, uint32_t proc, uintptr_t userData = 0, uint32_t style = 0, int32_t childId = 0);
  // The children of `parent` from relation kind `first`, then `next` from each.
  static std::vector<FrId> Walk(FrId parent, uint32_t first, uint32_t next);

  // ---- What happened ---------------------------------------------------------------
  std::vector<FrKitCall> calls;
  std::vector<FrKitHook> hooks;
  // The messages one frame received (0: the class messages), in order.
  std::vector<uint32_t> Messages(FrId frame) const;
  // (frame, message) of every call with one of the numbers, in order.
  std::vector<std::pair<FrId, uint32_t>> CallsOf(const std::vector<uint32_t>& msgs) const;
  void ClearLog() { calls.clear(), hooks.clear(); }

  HGrDevice device = nullptr;

  // ---- Content, read back from the renderer's objects ------------------------------
  // The models of one content layer (layer 0: the dimmer's first).
  static std::vector<HGrModel> LayerModels(FrId frame, uint32_t layer);
  // Part 0 of a one-part model: its geoset's vertices and indices, its alpha
  // and visibility.
  static std::vector<FrKitVertex> ModelVertices(HGrModel model);
  static std::vector<uint16_t> ModelIndices(HGrModel model);
  static uint32_t ModelAlpha(HGrModel model);
  static uint32_t ModelVisible(HGrModel model);

  // ---- Golden pictures -------------------------------------------------------------
  // Reads the screen through the whole drawing chain and compares it with
  // tests/Engine/Frame/data/<name>.png (see GrChain::ExpectGolden). The test's
  // fixture answers true from OnScreen.
  static void ExpectScreenGolden(const std::string& name);

 private:
  template <uint32_t N>
  static uint32_t ScriptProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);
  uint32_t Run(uint32_t proc, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2);

  std::map<std::tuple<uint32_t, FrId, uint32_t>, Action> m_script;
  FrPartHooks m_savedHooks[FR_PART_COUNT] = {};
  void (*m_savedBroadcast)(uint32_t, uintptr_t, uintptr_t) = nullptr;
  void (*m_savedSetKeyMap)(const uint32_t*) = nullptr;
  bool m_playback = false;
};
