// The back end's entry: dispatch, folding of results, the device table, the
// drawing thread, the create and destroy records and the framing of records.
#include "Base/rtl/LogApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Platform/Os/OsApi.h"
#include "support/TestAssert.h"
#include "support/graphics/GrCapture.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

using Records = std::vector<GrTypedRecord>;

// What the scripted handlers and hooks saw, one line each: "h<type>" for a
// handler, "<slot> <id>" for a hook.
std::vector<std::string> g_seen;
// Result by record type for the scripted handlers; a type that is absent answers GR_DDI_OK.
std::map<uint32_t, uint32_t> g_answers;
// Runs inside a scripted handler, after the call is logged and before the answer is given, so a
// test can look at state that exists only during DdiProcess.
std::function<void(uint32_t type)> g_onHandler;

// Indexed by hook slot, so the order must follow the slot numbers: a name in the wrong place would
// make the log report another hook than the one called.
const char* const kHookNames[DX9_HOOK_COUNT] = {
    "lightsInit",   "lightsFree",   "geosetCachesInit", "geosetCachesFree", "shaderObjectsInit",
    "shaderObjectsFree", "texturesInit", "texturesFree", "forgetGeoset", "forgetGraph",
    "destroyShaderObject", "releaseTexture", "prepareTextures", "updateTexture", "resetDrawState",
    "resetStateCache", "texturesRecreate", "texturesRelease", "buffersRelease", "shadersRelease", "shadersRebuild",
    "shaderOption", "shaderLevel", "textureLodOption", "bufferFrameEnd", "balanceTextures", "drawOverlay",
    "overlayKey", "overlayFree"};
static_assert(std::size(kHookNames) == DX9_HOOK_COUNT);

// The type is a template argument because a handler is a plain function pointer and cannot carry
// data: each type gets a function that knows its own number. Only a batch also logs its byte
// count, as "h21:100", to show that the handler receives the head together with its sub-records.
template <uint32_t kType>
uint32_t Scripted(Dx9Device*, const uint8_t* record, uint32_t bytes) {
  g_seen.push_back("h" + std::to_string(kType) + (kType == GR_CMD_DRAW_BATCH ? ":" + std::to_string(bytes) : ""));
  // Checks that the record pointer stands at the start of the record and that dispatch chose the
  // handler of that type.
  EXPECT_EQ(GrRd32(record, GR_CMD_TYPE), kType);
  if (g_onHandler) g_onHandler(kType);
  auto it = g_answers.find(kType);
  return it == g_answers.end() ? GR_DDI_OK : it->second;
}

// Logs the slot's name and the id it was given. For the hooks that build and free a device's parts
// that id is the device index, as in "lightsInit 2"; for forget and update records it is the
// object's id.
template <uint32_t kSlot>
void Hooked(Dx9Device*, uint32_t id, const uint8_t*, uint32_t) {
  g_seen.push_back(std::string(kHookNames[kSlot]) + " " + std::to_string(id));
}

// Expands the sequence 0, 1, 2... so that element n is the function made for type n. The hook
// table below is built in the same way by slot.
template <uint32_t... kTypes>
constexpr std::array<Dx9Handler, GR_CMD_TYPE_COUNT> MakeHandlers(std::integer_sequence<uint32_t, kTypes...>) {
  return {&Scripted<kTypes>...};
}
template <uint32_t... kSlots>
constexpr std::array<Dx9Hook, DX9_HOOK_COUNT> MakeHooks(std::integer_sequence<uint32_t, kSlots...>) {
  return {&Hooked<kSlots>...};
}
constexpr auto kHandlers = MakeHandlers(std::make_integer_sequence<uint32_t, GR_CMD_TYPE_COUNT>());
constexpr auto kHooks = MakeHooks(std::make_integer_sequence<uint32_t, DX9_HOOK_COUNT>());

// Fields that are not given become zero, and the list takes the length of the type's layout, so
// Rec(GR_CMD_CLEAR) is a complete record. A type without a layout keeps the fields as passed.
GrTypedRecord Rec(uint32_t type, std::vector<uint64_t> fields = {}) {
  const GrRecordSpec* spec = GrCaptureSpec(type);
  if (spec) fields.resize(spec->fields.size());
  return GrTypedRecord{type, fields, {}};
}
// A record of a type without a layout: its head and `size` - 8 zero bytes.
std::vector<uint8_t> Bare(uint32_t type, uint32_t size = 12) {
  // The size must be at least 8, since the two head words are written into the buffer unchecked.
  // Bare(19, 8) is a head and nothing more.
  std::vector<uint8_t> bytes(size);
  GrWr32(bytes.data(), GR_CMD_SIZE, size);
  GrWr32(bytes.data(), GR_CMD_TYPE, type);
  return bytes;
}
// The record holds the table's address as a 64-bit number, not its content, so the table must stay
// alive until the record is processed. The index field is 0 whatever device the buffer is sent to.
GrTypedRecord Create(const DdiCallbacks* table = &g_grDdiCallbacks) {
  return Rec(GR_CMD_CREATE_DEVICE, {0, uint64_t(uintptr_t(table))});
}
// A batch head and its sub-records: one material, one texture list, one part.
std::vector<uint8_t> Batch() {
  // The sub-records are encoded first because the head has to state the total: its own 16 bytes
  // plus theirs. Here that is 16 + 84 = 100, the number seen in "h21:100".
  std::vector<uint8_t> subs = GrEncode(Records{Rec(GR_CMD_DRAW_MATERIAL, {7, 0}), Rec(GR_CMD_DRAW_STATE, {3, 0}),
                                               Rec(GR_CMD_DRAW_GEOSET_PART)});
  std::vector<uint8_t> bytes = GrEncode(Rec(GR_CMD_DRAW_BATCH, {0, 16 + subs.size()}));
  bytes.insert(bytes.end(), subs.begin(), subs.end());
  return bytes;
}
// Joins the parts with no gap, since records in a buffer follow each other directly.
std::vector<uint8_t> Cat(std::vector<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> all;
  for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
uint32_t Process(uint32_t device, const std::vector<uint8_t>& bytes) {
  return DdiProcess(device, uint32_t(bytes.size()), bytes.data());
}

class Dx9DdiTest : public ::testing::Test {
 protected:
  // Clears devices left from before, then puts the scripted handlers and hooks in place. Each
  // setter returns the entry it replaces, which is kept for TearDown.
  void SetUp() override {
    Dx9DdiTestReset();
    for (uint32_t t = 0; t < GR_CMD_TYPE_COUNT; ++t) m_handlers[t] = Dx9SetHandler(t, kHandlers[t]);
    for (uint32_t s = 0; s < DX9_HOOK_COUNT; ++s) m_hooks[s] = Dx9SetHook(s, kHooks[s]);
    g_seen.clear();
    g_answers.clear();
    g_onHandler = nullptr;
    m_log = LogCaptureBegin(0);
  }
  // Puts back the saved handlers and hooks, because the tables are shared by the whole process and
  // the registration test below reads the real entries. g_onHandler is dropped since its lambda
  // may refer to locals of the test that has just ended.
  void TearDown() override {
    LogCaptureEnd(m_log);
    for (uint32_t t = 0; t < GR_CMD_TYPE_COUNT; ++t) Dx9SetHandler(t, m_handlers[t]);
    for (uint32_t s = 0; s < DX9_HOOK_COUNT; ++s) Dx9SetHook(s, m_hooks[s]);
    g_onHandler = nullptr;
    Dx9DdiTestReset();
  }
  // A device at the index, made by its create record, with the log of it cleared.
  Dx9Device* MakeDevice(uint32_t index) {
    // Goes through the real create path, so the device has run its init hooks and this thread has
    // become the drawing thread. Clearing g_seen afterwards leaves a test with only the calls that
    // it causes itself.
    EXPECT_EQ(Process(index, GrEncode(Create())), GR_DDI_OK);
    g_seen.clear();
    return Dx9DeviceAt(index);
  }
  // Reads the captured lines until none is left, so a second call returns only what was logged
  // since. Each 16-bit character is narrowed to a char, which suits the plain ASCII text compared
  // here.
  std::vector<std::string> TakeLog() {
    std::vector<std::string> lines;
    int level = 0;
    while (const wchar* text = LogCaptureNext(m_log, &level)) lines.emplace_back(text, text + std::char_traits<char16_t>::length(text));
    return lines;
  }

  // The entries found by SetUp, by type and by slot. A test may replace or empty the tables as it
  // likes, since TearDown restores from these copies.
  Dx9Handler m_handlers[GR_CMD_TYPE_COUNT] = {};
  Dx9Hook m_hooks[DX9_HOOK_COUNT] = {};
  LogCapture* m_log = nullptr;
};

// ---- Dispatch and folding -----------------------------------------------------------

enum class State { Ready, Lost, LostInScene, DropInScene, NoDirect3D };

// One buffer sent to a device in the given state. answers scripts the handlers, result is what
// DdiProcess must return, and seen is the complete log in order, so an extra call fails the case
// as much as a missing one.
struct DispatchCase {
  const char* name;
  State state;
  std::vector<uint8_t> bytes;
  std::map<uint32_t, uint32_t> answers;
  uint32_t result;
  std::vector<std::string> seen;
};

// Results 2 and 3 count as done, so handlers answering 2, 0 and 3 give 0. Otherwise the last
// record decides: 0 then 7 gives 7, and 7 then 0 gives 0. In rows that expect an empty log, a
// scripted 7 is there to show up in the result if the handler were called after all.
std::vector<DispatchCase> DispatchCases() {
  // A batch is skipped only when a scene is open and the device is lost or dropping; on a lost
  // device outside a scene it still runs. The clear after a skipped batch shows that the whole
  // batch was stepped over, sub-records included.
  return {
      {"lost, done and dropped fold to done", State::Ready,
       GrEncode(Records{Rec(GR_CMD_CLEAR), Rec(GR_CMD_SET_FOG), Rec(GR_CMD_PRESENT)}),
       {{GR_CMD_CLEAR, 2}, {GR_CMD_PRESENT, 3}}, 0, {"h0", "h9", "h15"}},
      {"the last record's failure is the answer", State::Ready,
       GrEncode(Records{Rec(GR_CMD_CLEAR), Rec(GR_CMD_SET_VIEWPORT)}), {{GR_CMD_SET_VIEWPORT, 7}}, 7, {"h0", "h20"}},
      {"an earlier failure is not", State::Ready, GrEncode(Records{Rec(GR_CMD_SET_VIEWPORT), Rec(GR_CMD_CLEAR)}),
       {{GR_CMD_SET_VIEWPORT, 7}}, 0, {"h20", "h0"}},
      {"a batch is stepped over by its total", State::Ready, Cat({Batch(), GrEncode(Rec(GR_CMD_CLEAR))}), {}, 0,
       {"h21:100", "h0"}},
      {"a batch on a lost device inside a scene is skipped", State::LostInScene,
       Cat({Batch(), GrEncode(Rec(GR_CMD_CLEAR))}), {{GR_CMD_DRAW_BATCH, 7}}, 0, {"h0"}},
      {"a batch while dropping inside a scene is skipped", State::DropInScene, Batch(), {{GR_CMD_DRAW_BATCH, 7}}, 0,
       {}},
      {"a batch on a lost device outside a scene runs", State::Lost, Batch(), {{GR_CMD_DRAW_BATCH, 3}}, 0,
       {"h21:100"}},
      {"types without a handler answer 9", State::Ready, Bare(19, 8), {}, 9, {}},
      {"a material outside a batch answers 9", State::Ready, GrEncode(Rec(GR_CMD_DRAW_MATERIAL)), {}, 9, {}},
      {"type 31 answers 9", State::Ready, Bare(31), {}, 9, {}},
      {"a type above 34 answers 9", State::Ready, Bare(35, 20), {}, 9, {}},
      {"a graph record answers 0 whatever its handler says", State::Ready, GrEncode(Rec(GR_CMD_PERF_GRAPH)),
       {{GR_CMD_PERF_GRAPH, 7}}, 0, {"h30"}},
      {"validation without a Direct3D device answers 4", State::NoDirect3D, GrEncode(Rec(GR_CMD_VALIDATE_MATERIAL)),
       {}, 4, {}},
      {"validation on a lost device answers lost, counted as done", State::Lost,
       GrEncode(Rec(GR_CMD_VALIDATE_MATERIAL)), {{GR_CMD_VALIDATE_MATERIAL, 7}}, 0, {}},
      {"validation answers its handler's result", State::Ready, GrEncode(Rec(GR_CMD_VALIDATE_MATERIAL)),
       {{GR_CMD_VALIDATE_MATERIAL, 7}}, 7, {"h32"}},
      {"forget records reach the hook of their kind", State::Ready,
       GrEncode(Records{Rec(GR_CMD_FORGET_OBJECT, {GR_ID_GEOSET, 41}), Rec(GR_CMD_FORGET_OBJECT, {GR_ID_PERF_GRAPH, 42}),
                        Rec(GR_CMD_FORGET_OBJECT, {GR_ID_MAT_STATE, 43}), Rec(GR_CMD_FORGET_OBJECT, {GR_ID_TEXTURE, 44})}),
       {}, 0, {"forgetGeoset 41", "forgetGraph 42", "destroyShaderObject 43", "releaseTexture 44"}},
      {"textures are prepared and updated on a ready device", State::Ready,
       Cat({GrEncode(Records{GrTypedRecord{GR_CMD_PREPARE_TEXTURES, {2}, {5, 6}}}),
            GrEncode(Rec(GR_CMD_UPDATE_TEXTURE, {9, 0, 0, 4, 4}))}),
       {}, 0, {"prepareTextures 0", "updateTexture 9"}},
      {"a lost device releases the texture instead of updating it and prepares nothing", State::Lost,
       Cat({GrEncode(Records{GrTypedRecord{GR_CMD_PREPARE_TEXTURES, {0}, {}}}),
            GrEncode(Rec(GR_CMD_UPDATE_TEXTURE, {9, 0, 0, 4, 4}))}),
       {}, 0, {"releaseTexture 9"}},
      {"no Direct3D device prepares nothing", State::NoDirect3D,
       GrEncode(Records{GrTypedRecord{GR_CMD_PREPARE_TEXTURES, {1}, {5}}}), {}, 0, {}},
  };
}

TEST_F(Dx9DdiTest, DispatchAndFolding) {
  for (const DispatchCase& c : DispatchCases()) {
    SCOPED_TRACE(c.name);
    // Each row needs index 1 to be free, since a second create for an index that has a device is
    // fatal.
    Dx9DdiTestReset();
    Dx9Device* device = MakeDevice(1);
    ASSERT_NE(device, nullptr);
    // Only whether the pointer is null matters to these cases; the scripted handlers and hooks do
    // not use it.
    auto* fake = reinterpret_cast<HostGfxDevice*>(uintptr_t(0x1000));  // never called
    device->direct3d = c.state == State::NoDirect3D ? nullptr : fake;
    device->lost = c.state == State::Lost || c.state == State::LostInScene;
    device->drop = c.state == State::DropInScene;
    device->sceneOpen = c.state == State::LostInScene || c.state == State::DropInScene;
    // Set after the create so that they script only the row's own buffer. The create above ran
    // with the answers of the row before, none of which is for its type.
    g_answers = c.answers;
    EXPECT_EQ(Process(1, c.bytes), c.result);
    EXPECT_EQ(g_seen, c.seen);
    // Taken out again so that the reset at the start of the next row does not meet a made-up
    // address.
    device->direct3d = nullptr;
  }
}

// An empty handler answers GR_DDI_UNAVAILABLE, which is 7, while an empty hook is passed over and
// its record still answers GR_DDI_OK.
TEST_F(Dx9DdiTest, EmptyHandlersAnswerSevenAndEmptyHooksDoNothing) {
  Dx9Device* device = MakeDevice(0);
  for (uint32_t t = 0; t < GR_CMD_TYPE_COUNT; ++t) Dx9SetHandler(t, nullptr);
  for (uint32_t s = 0; s < DX9_HOOK_COUNT; ++s) Dx9SetHook(s, nullptr);
  // Makes the device look ready, so that the records below get as far as the empty entries.
  device->direct3d = reinterpret_cast<HostGfxDevice*>(uintptr_t(0x1000));
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_CLEAR))), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_FORGET_OBJECT, {GR_ID_TEXTURE, 3}))), GR_DDI_OK);
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_UPDATE_TEXTURE))), GR_DDI_OK);
  device->direct3d = nullptr;
  // The destroy answers 7 for want of a handler, yet the device leaves the table: removal does not
  // depend on the handler's answer.
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_DESTROY_DEVICE))), GR_DDI_UNAVAILABLE);
  EXPECT_EQ(Dx9DeviceTableCount(), 0u);
}

// Each case starts from a fresh device 1 and must stop before a handler or hook has run. So a
// create or destroy followed by another record is refused before anything is built or torn down,
// not when the second record is reached.
TEST_F(Dx9DdiTest, BrokenInvariantsAreFatal) {
  struct Fatal {
    const char* name;
    uint32_t device;  // records go to this index; device 1 exists
    std::vector<uint8_t> bytes;
    const char* text;
  };
  const Fatal cases[] = {
      {"a part outside a batch", 1, GrEncode(Rec(GR_CMD_DRAW_GEOSET_PART)),
       "Encountered draw command outside of draw batch"},
      {"a texture list outside a batch", 1, GrEncode(Rec(GR_CMD_DRAW_STATE)),
       "Encountered draw command outside of draw batch"},
      {"a dynaset part outside a batch", 1, GrEncode(Rec(GR_CMD_DRAW_DYNASET_PART)),
       "Encountered draw command outside of draw batch"},
      {"forgetting a kind never marked", 1, GrEncode(Rec(GR_CMD_FORGET_OBJECT, {GR_ID_MODEL, 3})), "forget record"},
      {"a record after a create", 2, GrEncode(Records{Create(), Rec(GR_CMD_CLEAR)}), "not the last of its buffer"},
      {"a record after a destroy", 1, GrEncode(Records{Rec(GR_CMD_DESTROY_DEVICE), Rec(GR_CMD_CLEAR)}),
       "not the last of its buffer"},
      {"a second create for one index", 1, GrEncode(Create()), "device that exists"},
      {"a create without a table", 2, GrEncode(Create(nullptr)), "without a callback table"},
      {"a destroy without a device", 3, GrEncode(Rec(GR_CMD_DESTROY_DEVICE)), "destroy record without a device"},
      {"a device record without a device", 3, GrEncode(Rec(GR_CMD_CLEAR)), "device that does not exist"},
  };
  for (const Fatal& c : cases) {
    SCOPED_TRACE(c.name);
    Dx9DdiTestReset();
    MakeDevice(1);
    EXPECT_XQ_ASSERT(Process(c.device, c.bytes), c.text);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(g_seen.empty()) << g_seen.front();
  }
}

// ---- Framing ------------------------------------------------------------------------

TEST_F(Dx9DdiTest, RecordsThatDoNotFitTheirLayoutStopTheBufferWithNine) {
  std::vector<uint8_t> clear = GrEncode(Rec(GR_CMD_CLEAR));
  // Takes the buffer by value and overwrites one 32-bit word at the byte offset, so the good
  // original can serve for several cases.
  auto patched = [&](std::vector<uint8_t> bytes, uint32_t at, uint32_t value) {
    GrWr32(bytes.data(), at, value);
    return bytes;
  };
  std::vector<uint8_t> batch = Batch();
  // Two planes of four words each, hence the eight data words. A count of 3 would need twelve. A
  // count of 0x10000000 times 16 bytes is 0x100000000, which becomes 0 in 32 bits, so a size
  // worked out that way would seem to fit.
  std::vector<uint8_t> planes = GrEncode(Records{GrTypedRecord{GR_CMD_SET_PLANES, {0, 2}, std::vector<uint32_t>(8)}});
  struct Bad {
    const char* name;
    std::vector<uint8_t> bytes;
    // The cut-short cases have to end the buffer: a record following them would supply the bytes
    // that are meant to be absent.
    bool last;  // the bad record ends the buffer; else a good record follows it
  };
  // The clear record is 16 bytes long. Size 14 fails as no multiple of 4, while 12 is a valid
  // multiple and fails only against the layout. A batch total of 98 lies inside the buffer of 100
  // bytes and fails only for its alignment.
  const Bad cases[] = {
      {"size 0", patched(clear, GR_CMD_SIZE, 0), false},
      {"size below the head", patched(clear, GR_CMD_SIZE, 4), false},
      {"size not a multiple of 4", patched(clear, GR_CMD_SIZE, 14), false},
      {"size beyond the buffer", patched(clear, GR_CMD_SIZE, 0x100), false},
      {"size other than the type's layout", patched(clear, GR_CMD_SIZE, 12), false},
      {"a head cut short", std::vector<uint8_t>(clear.begin(), clear.begin() + 4), true},
      {"a record cut short", std::vector<uint8_t>(clear.begin(), clear.begin() + 12), true},
      {"planes counted beyond the record", patched(planes, GrRec::PLANES_COUNT, 3), false},
      {"planes counted so that the size wraps", patched(planes, GrRec::PLANES_COUNT, 0x10000000), false},
      {"a batch longer than the buffer", patched(batch, GrRec::BATCH_TOTAL, 0x1000), false},
      {"a batch shorter than its head", patched(batch, GrRec::BATCH_TOTAL, 8), false},
      {"a batch total not a multiple of 4", patched(batch, GrRec::BATCH_TOTAL, 98), false},
  };
  for (const Bad& c : cases) {
    SCOPED_TRACE(c.name);
    Dx9DdiTestReset();
    MakeDevice(1);
    // Throws away what was logged up to here, so that the line expected below stands alone.
    TakeLog();
    // A good record first: it runs; the bad one stops the buffer.
    EXPECT_EQ(Process(1, c.last ? Cat({clear, c.bytes}) : Cat({clear, c.bytes, clear})), GR_DDI_NO_HANDLER);
    // A single "h0" means that the first clear ran and that the one behind the bad record did not:
    // after a bad size there is no telling where the next record starts.
    EXPECT_EQ(g_seen, std::vector<std::string>{"h0"});
    EXPECT_EQ(TakeLog(), std::vector<std::string>{"DdiProcess (device 1): bad record at byte 16"});
  }
}

// The refusal comes before the table grows and before a thread is recorded. Growing it as for an
// ordinary index would mean more than two billion entries.
TEST_F(Dx9DdiTest, AnIndexFarBeyondTheRenderersIdsIsRefused) {
  EXPECT_EQ(Process(0x7FFFFFFF, GrEncode(Rec(GR_CMD_CLEAR))), GR_DDI_NO_DEVICE);
  EXPECT_EQ(Dx9DeviceTableCount(), 0u);
  EXPECT_FALSE(Dx9HasDrawingThread());
}

// ---- Device table, create and destroy -------------------------------------------------

TEST_F(Dx9DdiTest, AnEmptyBufferAnswersZeroButGrowsTheTable) {
  // Index 3 needs entries 0 to 3, hence a count of 4, and the entry itself stays null. With a size
  // of 0 the null data pointer is not read.
  EXPECT_EQ(DdiProcess(3, 0, nullptr), GR_DDI_OK);
  EXPECT_EQ(Dx9DeviceTableCount(), 4u);
  EXPECT_EQ(Dx9DeviceAt(3), nullptr);
  // The thread is recorded on entry, even when there is no record to run.
  EXPECT_TRUE(Dx9HasDrawingThread());
  EXPECT_TRUE(g_seen.empty());
}

TEST_F(Dx9DdiTest, CreateCopiesTheTableBuildsThePartsAndStoresTheIndex) {
  // Two tables told apart by the address of their noOp function, so the test can see which one was
  // copied last.
  DdiCallbacks first{}, second{};
  first.noOp = [] {};
  second.noOp = [] {};
  Dx9Device* handed = nullptr;
  // Replaces the scripted create handler for this test. The lambda has to convert to a plain
  // function pointer, so it captures nothing and writes to the global log.
  Dx9SetHandler(GR_CMD_CREATE_DEVICE, [](Dx9Device* device, const uint8_t* record, uint32_t) -> uint32_t {
    g_seen.push_back("create " + std::to_string(device->index) + " " +
                     std::to_string(GrRd32(record, GrRec::CREATE_INDEX)));
    EXPECT_EQ(Dx9DeviceAt(device->index), device);  // stored before the handler runs
    return 5;
  });
  // The record's index field is 1 while the buffer goes to device 2. The log line "create 2 1"
  // shows that the device takes its index from the call and not from the record.
  EXPECT_EQ(Process(2, GrEncode(Rec(GR_CMD_CREATE_DEVICE, {1, uint64_t(uintptr_t(&first))}))), 5u);
  handed = Dx9DeviceAt(2);
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->index, 2u);
  EXPECT_EQ(Dx9Callbacks().noOp, first.noOp);
  // The four parts are built before the create handler runs, so the handler finds them ready.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"lightsInit 2", "geosetCachesInit 2", "shaderObjectsInit 2",
                                              "texturesInit 2", "create 2 1"}));
  // A device whose creation failed still exists until its destroy record.
  EXPECT_EQ(Dx9DeviceTableCount(), 3u);

  // The callback table is shared by all devices: creating device 0 replaces the one that came with
  // device 2.
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_CREATE_DEVICE, {0, uint64_t(uintptr_t(&second))}))), 5u);
  EXPECT_EQ(Dx9Callbacks().noOp, second.noOp);

  g_seen.clear();
  EXPECT_EQ(Process(2, GrEncode(Rec(GR_CMD_DESTROY_DEVICE))), GR_DDI_OK);
  // Teardown mirrors creation: first the destroy handler, while the parts still exist, then the
  // parts in the reverse of the order in which they were built.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"h5", "texturesFree 2", "shaderObjectsFree 2", "geosetCachesFree 2",
                                              "lightsFree 2"}));
  // The table held device 0, a null entry and device 2. Removing 2 leaves two nulls at the end,
  // and both are cut off.
  EXPECT_EQ(Dx9DeviceTableCount(), 1u);  // null entries at the end go
  EXPECT_TRUE(Dx9HasDrawingThread());
  // A failing destroy handler passes its 7 on, but the device goes all the same, and with the last
  // device the recorded thread goes too.
  g_answers[GR_CMD_DESTROY_DEVICE] = 7;
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_DESTROY_DEVICE))), 7u);
  EXPECT_EQ(Dx9DeviceTableCount(), 0u);
  EXPECT_FALSE(Dx9HasDrawingThread());
}

TEST_F(Dx9DdiTest, PrecisionIsSingleDuringTheCallAndRestoredAfterEvenOnAFatalStop) {
  // Starts from a setting that differs from the one used inside the call, so that both the change
  // and the restoring can be seen. The earlier setting is kept and put back at the end of the
  // test.
  uint32_t outer = OsSetFpuPrecision(0x300);
  MakeDevice(0);
  // Not a value the handler would store, so a handler that did not run fails the check for 0
  // below.
  uint32_t inside = 0xFFFF;
  g_onHandler = [&](uint32_t) { inside = OsGetFpuPrecision(); };
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_CLEAR))), GR_DDI_OK);
  EXPECT_EQ(inside, 0u);
  EXPECT_EQ(OsGetFpuPrecision(), 0x300u);
  // A DRAW_STATE record outside a batch stops with a fatal assertion, which leaves DdiProcess as
  // an exception; the precision has to be restored on that way out as well.
  EXPECT_XQ_ASSERT(Process(0, GrEncode(Rec(GR_CMD_DRAW_STATE))), "outside of draw batch");
  EXPECT_EQ(OsGetFpuPrecision(), 0x300u);
  OsSetFpuPrecision(outer);
}

// ---- The drawing thread -----------------------------------------------------------------

// Runs the call on a thread of its own: its answer, or -1 when it stopped on
// a fatal assertion.
int64_t OnOtherThread(const std::function<uint32_t()>& call) {
  // Wider than the 32-bit result, so that -1 cannot be mistaken for an answer of the call.
  int64_t answer = 0;
  std::thread other([&] {
    try {
      answer = call();
    } catch (const XqAssertion& e) {
      // The assertion has to be caught on this thread, because an exception that leaves a
      // std::thread function ends the process. Its text is checked so that another fatal stop does
      // not pass for the expected one.
      EXPECT_NE(e.expr.find("second thread"), std::string::npos) << e.expr;
      answer = -1;
    }
  });
  // Joining before the read makes the other thread's write to answer visible here.
  other.join();
  return answer;
}

// MakeDevice makes the test's thread the drawing thread. Calls from elsewhere are then fatal until
// the last device is destroyed, after which the next caller takes over the role.
TEST_F(Dx9DdiTest, OnlyTheDrawingThreadMayCallWhileADeviceExists) {
  MakeDevice(0);
  std::vector<uint8_t> clear = GrEncode(Rec(GR_CMD_CLEAR));
  EXPECT_EQ(OnOtherThread([&] { return Process(0, clear); }), -1);
  // A query does not forget the thread while a device exists.
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_QUERY_DEVICE))), GR_DDI_OK);
  EXPECT_EQ(OnOtherThread([&] { return Process(0, clear); }), -1);

  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_DESTROY_DEVICE))), GR_DDI_OK);
  EXPECT_FALSE(Dx9HasDrawingThread());
  // The next caller becomes the drawing thread, and this one is now the other.
  EXPECT_EQ(OnOtherThread([&] { return Process(0, GrEncode(Create())); }), 0);
  // The other thread has ended, but the device it created is still there, so the role stays with
  // it and this call is fatal.
  EXPECT_XQ_ASSERT(Process(0, clear), "second thread");
}

TEST_F(Dx9DdiTest, AQueryBeforeAnyDeviceLeavesNoThreadRecorded) {
  // The scripted answer must come back unchanged: unlike lost or dropped, GR_DDI_NO_DEVICE is not
  // folded to done.
  g_answers[GR_CMD_QUERY_DEVICE] = GR_DDI_NO_DEVICE;
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_QUERY_DEVICE))), GR_DDI_NO_DEVICE);
  EXPECT_FALSE(Dx9HasDrawingThread());
  EXPECT_EQ(Dx9DeviceTableCount(), 0u);
  // A call from a second thread succeeds because the first query left no thread behind; had it
  // done so, OnOtherThread would return -1.
  EXPECT_EQ(OnOtherThread([] { return Process(0, GrEncode(Rec(GR_CMD_QUERY_DEVICE))); }), GR_DDI_NO_DEVICE);
  // Mode lists need no device either, but only queries forget the thread.
  EXPECT_EQ(Process(0, GrEncode(Rec(GR_CMD_ENUM_MODES))), GR_DDI_OK);
  EXPECT_TRUE(Dx9HasDrawingThread());
  // Both queries and the mode list reached their handlers although no device exists at index 0,
  // where a clear would be fatal.
  EXPECT_EQ(g_seen, (std::vector<std::string>{"h26", "h26", "h27"}));
}

// ---- Registration ------------------------------------------------------------------------

TEST(Dx9DdiRegistration, TheBackEndIsTheRenderersKindOneAndFillsItsOwnHandlers) {
  // A plain TEST without the fixture, because the fixture's SetUp would put scripted handlers in
  // place of the ones checked here.
  EXPECT_EQ(GrBackEndGetEntry(GR_BACKEND_D3D9), &DdiProcess);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_QUERY_DEVICE), &Dx9CmdQuery);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_ENUM_MODES), &Dx9CmdEnumerate);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_CREATE_DEVICE), &Dx9CmdCreate);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_DESTROY_DEVICE), &Dx9CmdDestroy);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_RESET_DEVICE), &Dx9CmdResetNow);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_PRESENT), &Dx9CmdPresent);
  EXPECT_EQ(Dx9GetHandler(GR_CMD_APPLY_CHANGES), &Dx9CmdApplyChanges);
}

}  // namespace
