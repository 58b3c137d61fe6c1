/*
 * Runs the frame system on a test device and records what it does. SetUp puts recorders in front
 * of the modules' part hooks and starts the frames; TearDown shuts them down and puts back the
 * hooks and host entries. Frames made with Proc(n) send their messages through ScriptProc to Run,
 * which logs each one and plays the action scripted for it. The action factories build the usual
 * answers, while the remaining helpers feed in events or read back calls, models and pixels.
 */
#include "support/frame/FrKit.h"

#include "Engine/Frame/FrContentInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Platform/Evt/EvtInputApi.h"
#include "Platform/Evt/EvtInternal.h"
#include "Platform/Pr/PrInternal.h"

#include <array>
#include <cstring>
#include <utility>

namespace {

// Hooks and frame procedures are plain function pointers with no room for a kit, so they find the
// running one here. Both are null outside a test.
FrKit* s_kit = nullptr;
std::vector<FrKitHook>* s_hooks = nullptr;
FrPartHooks s_moduleHooks[FR_PART_COUNT] = {};  // the modules' own, run after the record

template <uint32_t P>
void Record(FrameRec* frame, FrHookKind kind) {
  // The id is known from the handler part's construction on.
  FrId id = kind == FR_HOOK_CONSTRUCT && P < FR_PART_HANDLERS ? 0 : frame->handlers.id;
  if (s_hooks) s_hooks->push_back({id, FrPart(P), kind});
}
// The part number is a template argument because a lambda without captures, needed for a function
// pointer, could not carry it. A module's entry may be null.
template <uint32_t P>
constexpr FrPartHooks Recorder() {
  return {[](FrameRec* f, FrameRec* parent) {
            Record<P>(f, FR_HOOK_CONSTRUCT);
            if (auto h = s_moduleHooks[P].construct) h(f, parent);
          },
          [](FrameRec* f) {
            Record<P>(f, FR_HOOK_ATTACH);
            if (auto h = s_moduleHooks[P].attach) h(f);
          },
          [](FrameRec* f, uint32_t old) {
            Record<P>(f, FR_HOOK_STATE);
            if (auto h = s_moduleHooks[P].stateChange) h(f, old);
          },
          [](FrameRec* f) {
            Record<P>(f, FR_HOOK_RELEASE);
            if (auto h = s_moduleHooks[P].release) h(f);
          },
          [](FrameRec* f) {
            Record<P>(f, FR_HOOK_DESTROY);
            if (auto h = s_moduleHooks[P].destroy) h(f);
          }};
}
template <size_t... I>
constexpr auto Recorders(std::index_sequence<I...>) {
  return std::array<FrPartHooks, sizeof...(I)>{Recorder<I>()...};
}
constexpr auto kRecorders = Recorders(std::make_index_sequence<FR_PART_COUNT>());

}  // namespace

void FrKit::SetUp() {
  GrFixture::SetUp();
  s_kit = this;
  // Set before FrStartup, so the hooks that startup runs are recorded as well.
  s_hooks = &hooks;
  std::copy(std::begin(g_frPartHooks), std::end(g_frPartHooks), m_savedHooks);
  // Every hook is recorded, then the module's own runs as before.
  std::copy(std::begin(g_frPartHooks), std::end(g_frPartHooks), s_moduleHooks);
  std::copy(kRecorders.begin(), kRecorders.end(), g_frPartHooks);
  m_savedBroadcast = PrGetHost().broadcastMsg;
  m_savedSetKeyMap = PrGetHost().setKeyMap;
  device = MakeDevice();
  Event(EVT_CLIENT_SIZE, {0, 0});  // the platform's screen size, as a previous test may have left it
  // The derived fixture's last chance to act before the frames start; the device exists by now.
  BeforeStart();
  FrStartup(device);
}

void FrKit::TearDown() {
  try {
    // Shutdown runs with the recorders and s_kit still in place, so its hooks are logged and
    // scripts still answer its messages.
    FrShutdown();
  } catch (...) {
    // A test that broke an invariant on purpose: the reset below frees what is left.
  }
  FrTestReset();
  std::copy(std::begin(m_savedHooks), std::end(m_savedHooks), g_frPartHooks);
  PrSetHostBroadcastMsg(m_savedBroadcast);
  PrSetHostSetKeyMap(m_savedSetKeyMap);
  // Cleared only when SetPlayback set it, so a flag that was there for another reason stays.
  if (m_playback) EvtGetContext()->flags &= ~EVT_CTX_PLAYBACK;
  Event(EVT_CLIENT_SIZE, {0, 0});
  s_hooks = nullptr;
  s_kit = nullptr;
  GrFixture::TearDown();
}

// Starts the frames anew on the same device. Scripts, recorded calls and hooks are kept, and the
// recorders stay installed, so a test that wants only the second run's records clears them first.
void FrKit::Restart() {
  try {
    FrShutdown();
  } catch (...) {
  }
  FrTestReset();
  EvtGrTestRunExitHook();
  FrStartup(device);
}

void FrKit::SetPlayback() {
  m_playback = true;
  EvtGetContext()->flags |= EVT_CTX_PLAYBACK;
}

void FrKit::Event(uint32_t type, const std::vector<uint32_t>& words) {
  // The size is passed in bytes, four for each word.
  EvtDispatchEvent(EvtGetContext(), type, uint32_t(words.size() * 4), words.data(), false, false);
}

void FrKit::MouseEvent(uint32_t type, const EvtMouseData& e) {
  std::vector<uint32_t> w(sizeof e / 4);
  std::memcpy(w.data(), &e, sizeof e);
  Event(type, w);
}

void FrKit::EventBytes(uint32_t type, const std::vector<uint8_t>& bytes) {
  EvtDispatchEvent(EvtGetContext(), type, uint32_t(bytes.size()), bytes.data(), false, false);
}

// The number is compiled into each instance, which gives every script its own procedure address.
// After TearDown a late message is answered with 0.
template <uint32_t N>
uint32_t FrKit::ScriptProc(const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  return s_kit ? s_kit->Run(N, msg, p1, p2) : 0;
}

FrProc FrKit::Proc(uint32_t n) {
  static const FrProc procs[kProcs] = {ScriptProc<0>, ScriptProc<1>, ScriptProc<2>, ScriptProc<3>,
                                       ScriptProc<4>, ScriptProc<5>, ScriptProc<6>, ScriptProc<7>};
  return n < kProcs ? procs[n] : nullptr;
}

// Every message is logged before the lookup, scripted or not. A script for the exact frame wins
// over one for frame 0, which stands for any frame: with scripts for frames 0 and 5, frame 5 gets
// its own and frame 6 the general one. Without a script the answer is 0.
uint32_t FrKit::Run(uint32_t proc, const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) {
  calls.push_back({proc, msg->frameId, msg->message, p1, p2, msg->handlerIndex, msg->handlerFlags});
  auto it = m_script.find({proc, msg->frameId, msg->message});
  if (it == m_script.end()) it = m_script.find({proc, 0, msg->message});
  if (it == m_script.end()) return 0;
  Action action = it->second;  // the action may change the script
  return action(msg, p1, p2);
}

// A second script for the same procedure, message and frame replaces the first.
void FrKit::Script(uint32_t proc, uint32_t msg, Action action, FrId frame) {
  m_script[{proc, frame, msg}] = std::move(action);
}

// Removes only the exact entry: after a frame's own script is gone, one for frame 0 answers for it
// again.
void FrKit::Unscript(uint32_t proc, uint32_t msg, FrId frame) { m_script.erase({proc, frame, msg}); }

FrKit::Action FrKit::Answer(uint32_t value) {
  return [value](const FrMsgRec*, uintptr_t, uintptr_t) { return value; };
}
// For a message whose p2 points to four floats, written in the order left, bottom, right, top.
FrKit::Action FrKit::Margins(float left, float bottom, float right, float top) {
  return [=](const FrMsgRec*, uintptr_t, uintptr_t p2) {
    auto* m = reinterpret_cast<float*>(p2);
    m[0] = left, m[1] = bottom, m[2] = right, m[3] = top;
    return 0u;
  };
}
// The size goes out through the record at p1; the return value stays 0.
FrKit::Action FrKit::Prefer(float width, float height) {
  return [=](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    *reinterpret_cast<FrPreferredSizeRec*>(p1)->answer = {width, height};
    return 0u;
  };
}
// Refuses by writing 1 to the 32-bit word at p2, not by its return value.
FrKit::Action FrKit::Refuse() {
  return [](const FrMsgRec*, uintptr_t, uintptr_t p2) {
    *reinterpret_cast<uint32_t*>(p2) = 1;
    return 0u;
  };
}
FrKit::Action FrKit::SetResult(uint32_t value) {
  return [value](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    reinterpret_cast<FrNotifyRec*>(p1)->result = value;
    return 0u;
  };
}
// Frame 0 means the frame that receives the message, which is then destroyed from within its own
// handler.
FrKit::Action FrKit::Destroy(FrId frame) {
  return [frame](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrDestroy(frame ? frame : msg->frameId);
    return 0u;
  };
}
// Makes a new child each time the message arrives. The id is written to out, which must live as
// long as the script can run.
FrKit::Action FrKit::CreateChild(FrId parent, uint32_t proc, FrId* out) {
  return [parent, proc, out](const FrMsgRec*, uintptr_t, uintptr_t) {
    FrId id = FrCreate(parent, 0, 0, Proc(proc), 0, nullptr);
    if (out) *out = id;
    return 0u;
  };
}
FrKit::Action FrKit::Listen(uint32_t number) {
  return [number](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrListen(msg->frameId, number);
    return 0u;
  };
}
FrKit::Action FrKit::Unlisten(uint32_t number) {
  return [number](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    FrUnlisten(msg->frameId, number);
    return 0u;
  };
}
FrKit::Action FrKit::CallNext() {
  return [](const FrMsgRec* msg, uintptr_t p1, uintptr_t p2) { return FrCallNextProc(msg, p1, p2); };
}
// Answers a class query by naming another scripted procedure as the base, so two scripts can be
// stacked in one frame.
FrKit::Action FrKit::Base(uint32_t proc, uint32_t flags, uintptr_t userData) {
  return [proc, flags, userData](const FrMsgRec*, uintptr_t p1, uintptr_t) {
    auto* q = reinterpret_cast<FrClassQueryRec*>(p1);
    *q->baseProc = Proc(proc);
    *q->baseFlags = flags;
    *q->baseUserData = userData;
    return 0u;
  };
}
// Copies the word that p1 points to into the frame's user data slot.
FrKit::Action FrKit::KeepUserData() {
  return [](const FrMsgRec* msg, uintptr_t p1, uintptr_t) {
    *msg->userData = *reinterpret_cast<const uintptr_t*>(p1);
    return 0u;
  };
}
// Only zeroes the slot; whatever the value referred to is left to the test.
FrKit::Action FrKit::FreeUserData() {
  return [](const FrMsgRec* msg, uintptr_t, uintptr_t) {
    *msg->userData = 0;
    return 0u;
  };
}

FrId FrKit::Create(FrId parent, uint32_t proc, uintptr_t userData, uint32_t style, int32_t childId) {
  return FrCreate(parent, style, childId, Proc(proc), userData, nullptr);
}

std::vector<uint32_t> FrKit::Messages(FrId frame) const {
  std::vector<uint32_t> out;
  for (const FrKitCall& c : calls)
    if (c.frame == frame) out.push_back(c.msg);
  return out;
}

// Steps from the parent to its first relative, then from frame to frame until the id is 0.
std::vector<FrId> FrKit::Walk(FrId parent, uint32_t first, uint32_t next) {
  std::vector<FrId> out;
  for (FrId f = FrGetRelative(parent, first, 0); f; f = FrGetRelative(parent, next, f)) out.push_back(f);
  return out;
}

// Keeps the order of the calls, not that of msgs, so tests can check sequences across frames.
std::vector<std::pair<FrId, uint32_t>> FrKit::CallsOf(const std::vector<uint32_t>& msgs) const {
  std::vector<std::pair<FrId, uint32_t>> out;
  for (const FrKitCall& c : calls)
    for (uint32_t m : msgs)
      if (c.msg == m) out.push_back({c.frame, c.msg});
  return out;
}

std::vector<HGrModel> FrKit::LayerModels(FrId frame, uint32_t layer) {
  Array<HGrModel> models(16);
  FrContentCollectLayer(FrGetRecord(frame), layer, &models);
  return std::vector<HGrModel>(models.begin(), models.end());
}

// Reads the model's first part only. Vertices are copied only in format 257, the layout of
// FrKitVertex; another format fails the test and leaves the returned vertices unfilled.
std::vector<FrKitVertex> FrKit::ModelVertices(HGrModel model) {
  const CIGrGeosetData* data = GrModelFromHandle(model)->parts[0].geoset->data;
  EXPECT_EQ(data->format, 257u);
  std::vector<FrKitVertex> out(data->vertexCount);
  if (data->format == 257) std::memcpy(out.data(), data->vertices.Data(), out.size() * sizeof(FrKitVertex));
  return out;
}

std::vector<uint16_t> FrKit::ModelIndices(HGrModel model) {
  const CIGrGeosetData* data = GrModelFromHandle(model)->parts[0].geoset->data;
  return std::vector<uint16_t>(data->indices.begin(), data->indices.end());
}

// Alpha is the colour's top byte: 0x80FFFFFF gives 128.
uint32_t FrKit::ModelAlpha(HGrModel model) { return GrModelFromHandle(model)->parts[0].color >> 24; }

uint32_t FrKit::ModelVisible(HGrModel model) { return GrModelFromHandle(model)->parts[0].visible; }

// When the test draws to a screen, the device takes the new size before the event tells the
// frames. Without a chain or device, or with a zero side, only the event is sent.
void FrKit::ScreenSize(uint32_t width, uint32_t height) {
  if (chain && device && width && height) {
    GrDeviceSetOption(device, 2, 10, width);
    GrDeviceSetOption(device, 2, 11, height);
    EXPECT_EQ(GrDeviceCommitOptions(device), 1);
    Event(EVT_CLIENT_SIZE, {width, height});
    // The back end shows nothing for the first present after a reset: that
    // one is spent here, so the test's own frame reaches the screen.
    Frame();
    return;
  }
  Event(EVT_CLIENT_SIZE, {width, height});
}

void FrKit::ExpectScreenGolden(const std::string& name) {
  // Checked first, because the comparison needs a running kit whose chain can be read; otherwise
  // the test fails here with a reason.
  if (!s_kit || !s_kit->chain || !s_kit->chain->Ready()) {
    ADD_FAILURE() << name << ": the test does not draw pixels (its fixture's OnScreen answers false)";
    return;
  }
  GrChain::ExpectGolden(s_kit->device, "tests/Engine/Frame/data/" + name + ".png");
}
