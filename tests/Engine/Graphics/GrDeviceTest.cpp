// The graphics device over the capture back end: back-end choice, options and
// the pending-change mask, frames, recorded state, operations executed at
// once, the frame time, destruction, attachment and the device callbacks.
#include "Base/rtl/StrApi.h"
#include "Engine/Graphics/FntInternal.h"
#include "Engine/Graphics/GrInternal.h"
#include "Engine/Graphics/GrLightInternal.h"
#include "Engine/Graphics/GrMatInternal.h"
#include "Engine/Graphics/GrModelInternal.h"
#include "Engine/Graphics/GrTexInternal.h"
#include "Engine/Image/ImgApi.h"
#include "support/TestAssert.h"
#include "support/fakes/AllocCounter.h"
#include "support/graphics/GrFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Gives a float's bit pattern widened to 64 bits, the form in which record fields are compared, so
// the match is exact: Bits(1) is 0x3F800000. Copying with memcpy avoids reading the float through
// an integer pointer, which the aliasing rules forbid.
uint64_t Bits(float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  return v;
}

// Keeps one inner list for each buffer the back end received. {{17}, {30, 15}} therefore means two
// sends, the second with two records, so a comparison checks where flushes happen as well as the
// order of records.
std::vector<std::vector<uint32_t>> BufferTypes(const GrCapture& capture) {
  std::vector<std::vector<uint32_t>> out;
  for (const GrCapturedBuffer& b : capture.Buffers()) out.push_back(GrCapture::Types(b));
  return out;
}

// Hooks that note their slot, to see which upkeep runs when and in what order.
std::vector<uint32_t> g_hookCalls;
// The hook's argument does not say which slot called it, so the slot number is built into a
// separate function for each slot.
template <uint32_t Slot>
void NoteHook(uint32_t) {
  g_hookCalls.push_back(Slot);
}
// Entry i holds the function for the i-th number listed, so listing 0, 1, 2 and so on in order
// makes index and slot number agree.
template <uint32_t... Slots>
constexpr GrDeviceHook kNoteHooks[] = {NoteHook<Slots>...};

class GrDeviceTest : public GrFixture {
 protected:
  // Hooks and back-end entries are shared by the whole program, so they are put back before the
  // base class tears down. The back-end choice test ends with FakeStub installed, and the null
  // entry here removes it.
  void TearDown() override {
    for (uint32_t slot = 0; slot < GR_HOOK_COUNT; ++slot)
      if (m_savedHooks[slot].saved) GrDeviceSetHook(slot, m_savedHooks[slot].hook);
    GrBackEndSetEntry(GR_BACKEND_STUB, nullptr);
    GrFixture::TearDown();
  }
  // Every hook slot notes its calls into g_hookCalls until the test ends.
  void NoteAllHooks() {
    static constexpr auto& notes = kNoteHooks<0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11>;
    // A new hook slot stops the build here until the list above is extended; otherwise the loop
    // would read past the end of the array.
    static_assert(std::size(notes) == GR_HOOK_COUNT);
    g_hookCalls.clear();
    for (uint32_t slot = 0; slot < GR_HOOK_COUNT; ++slot) {
      GrDeviceHook old = GrDeviceSetHook(slot, notes[slot]);
      // Just the first hook found in a slot is kept. A second call in the same test would find
      // NoteHook there, and saving that would lose the real hook.
      if (!m_savedHooks[slot].saved) m_savedHooks[slot] = {true, old};
    }
  }

 private:
  struct Saved {
    // A separate flag is needed because null is a possible hook value and must be restored like
    // the others.
    bool saved = false;
    GrDeviceHook hook = nullptr;
  };
  Saved m_savedHooks[GR_HOOK_COUNT];
};

// ---- Back-end choice, query and enumeration --------------------------------------------

uint32_t g_stubAnswer, g_stubFeatures, g_stubQueries;
// Answers a feature query as the case dictates: it writes the feature word if the query carries an
// address for it, then returns the answer, where 0 means success. These queries bypass the
// capture, so they are counted here and added to the capture's buffers by the test.
uint32_t FakeStub(uint32_t, uint32_t, const void* data) {
  ++g_stubQueries;
  uint64_t out = GrRdAddr(static_cast<const uint8_t*>(data), GrRec::QUERY_FEATURES);
  if (out) *reinterpret_cast<uint32_t*>(static_cast<uintptr_t>(out)) = g_stubFeatures;
  return g_stubAnswer;
}

TEST_F(GrDeviceTest, BackEndChoiceTakesTheFirstUsableKindOnce) {
  struct Case {
    const char* name;
    bool fakeStub;  // else the built-in stub, which answers 7
    uint32_t stubAnswer, stubFeatures;
    bool captureAdapter;  // else the capture answers 4 (no device)
    uint32_t captureFeatures;
    uint32_t chosen;
  };
  // Feature bit 0x40000 marks a device as unusable. Kind 1 is both a candidate and the fallback,
  // so it is expected when it is usable and also when no kind is. The stub is preferred when it
  // answers 0 without that bit.
  const Case cases[] = {
      {"stub refuses, Direct3D usable", false, 0, 0, true, 0x20, 1},
      {"Direct3D reports an unusable device: still the fallback", false, 0, 0, true, 0x40000, 1},
      {"nothing answers: the fallback", false, 0, 0, false, 0, 1},
      {"a usable stub comes first", true, 0, 0x10, true, 0x20, 2},
      {"an unusable stub is passed over", true, 0, 0x40000, true, 0x20, 1},
      {"a stub that fails is passed over", true, 7, 0, true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The choice is remembered, so without this reset the later cases would get the first case's
    // answer.
    GrDeviceTestReset();
    capture->Clear();
    capture->adapters.clear();
    if (c.captureAdapter) capture->adapters.push_back({u"Card", c.captureFeatures, 1 << 20, {}});
    g_stubAnswer = c.stubAnswer;
    g_stubFeatures = c.stubFeatures;
    g_stubQueries = 0;
    GrBackEndSetEntry(GR_BACKEND_STUB, c.fakeStub ? FakeStub : nullptr);
    EXPECT_EQ(GrDeviceSelectBackEnd(), c.chosen);
    EXPECT_EQ(GrDeviceGetBackEndKind(), c.chosen);
    size_t queries = capture->Buffers().size() + g_stubQueries;
    // Once per program: no second round of queries.
    EXPECT_EQ(GrDeviceSelectBackEnd(), c.chosen);
    EXPECT_EQ(capture->Buffers().size() + g_stubQueries, queries);
    // The queries went straight to the entry with device index 0 and a feature word wanted.
    for (const GrTypedRecord& r : capture->Records()) {
      EXPECT_EQ(r.type, GR_CMD_QUERY_DEVICE);
      EXPECT_EQ(r.fields[0], 0u);  // enumerated-device index
      EXPECT_NE(r.fields[3], 0u);  // feature word address
    }
    for (const GrCapturedBuffer& b : capture->Buffers()) EXPECT_EQ(b.device, 0u);
  }
}

TEST_F(GrDeviceTest, QueryAndEnumerateZeroTheirOutputsAndReadTheBackEnd) {
  capture->adapters.push_back({u"First card", 0x30, 256u << 20, {{800, 600, 24, 60}, {1024, 768, 24, 75}}});
  wchar name[32];
  // The starting values differ from the expected ones, so an output left unwritten would show.
  uint32_t features = 99, memory = 99;
  EXPECT_EQ(GrDeviceQueryBackEnd(1, 0, 32, name, &features, &memory), 1);
  EXPECT_EQ(std::u16string(name), u"First card");
  EXPECT_EQ(features, 0x30u);
  EXPECT_EQ(memory, 256u << 20);
  // A bad index: the outputs stay zeroed, the name empty.
  name[0] = 'x';
  EXPECT_EQ(GrDeviceQueryBackEnd(1, 3, 32, name, &features, &memory), 0);
  EXPECT_EQ(name[0], 0);
  EXPECT_EQ(features, 0u);
  EXPECT_EQ(memory, 0u);
  EXPECT_EQ(GrDeviceQueryBackEnd(1, 0, 0, nullptr, nullptr, nullptr), 1);  // null outputs are allowed

  uint32_t w = 9, h = 9, bits = 9, hz = 9;
  // The mode index counts from 0 within the adapter's list. With two modes, index 1 is the last
  // valid one and index 2 fails below with zeroed outputs.
  EXPECT_EQ(GrDeviceEnumerate(1, 0, 1, &w, &h, &bits, &hz), 1);
  EXPECT_EQ((std::vector<uint32_t>{w, h, bits, hz}), (std::vector<uint32_t>{1024, 768, 24, 75}));
  EXPECT_EQ(GrDeviceEnumerate(1, 0, 2, &w, &h, &bits, &hz), 0);
  EXPECT_EQ((std::vector<uint32_t>{w, h, bits, hz}), (std::vector<uint32_t>{0, 0, 0, 0}));
  // Unlike GrDeviceQueryBackEnd, which accepts null outputs, enumeration asserts when the height
  // pointer is null.
  EXPECT_XQ_ASSERT(GrDeviceEnumerate(1, 0, 0, &w, nullptr, &bits, &hz), "GrDev");
  // Kind 0 is the chosen kind.
  EXPECT_EQ(GrDeviceEnumerate(0, 0, 0, &w, &h, &bits, &hz), 1);
  EXPECT_EQ(w, 800u);
}

// ---- Creation --------------------------------------------------------------------------

TEST_F(GrDeviceTest, CreationSendsTheCreateRecordAloneAndMakesTheFirstDeviceCurrent) {
  EXPECT_FALSE(GrDeviceExists());
  HGrDevice first = MakeDevice(false);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(GrDeviceExists());
  CIGrDevice* d = GrDeviceFromHandle(nullptr);
  EXPECT_EQ(d, GrDeviceFromHandle(first));
  EXPECT_EQ(d->pendingChanges, GR_CHANGES_ALL);
  EXPECT_EQ(d->fog.Count(), 1u);

  HGrDevice second = GrDeviceCreate(GR_BACKEND_D3D9, 4, nullptr);
  ASSERT_NE(second, nullptr);
  // MakeDevice leaves none of the first creation in the capture, so this single buffer belongs to
  // the second device.
  ASSERT_EQ(capture->Buffers().size(), 1u);
  // The record carries the second argument of GrDeviceCreate unchanged, here 4, followed by the
  // address of the callback table through which the back end calls into the device.
  EXPECT_EQ(capture->Records(), (std::vector<GrTypedRecord>{
                                   {GR_CMD_CREATE_DEVICE, {4, uint64_t(uintptr_t(&g_grDdiCallbacks))}, {}}}));
  EXPECT_EQ(GrDeviceFromHandle(nullptr), d);  // the first stays current
  GrDeviceSetCurrent(second);
  EXPECT_EQ(GrDeviceGetCurrentId(), GrDeviceFromHandle(second)->id);
  CloseDevice(second);
  // The first device is still open, yet the answer is false: GrDeviceExists follows the current
  // device, and closing that one does not promote another.
  EXPECT_FALSE(GrDeviceExists());
  EXPECT_EQ(GrDeviceGetCurrentId(), GR_ID_NONE);
  // A null handle stands for the current device, so with none current the call asserts.
  EXPECT_XQ_ASSERT(GrDeviceGetMode(nullptr), "GrDev");
}

TEST_F(GrDeviceTest, AFailedCreationDestroysTheDeviceAtOnce) {
  capture->ScriptAnswer(GR_CMD_CREATE_DEVICE, GR_DDI_NO_DIRECT3D);
  NoteAllHooks();
  EXPECT_EQ(GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr), nullptr);
  // Type 12 is the create record and type 5 the destroy record. The destroy record goes out even
  // though the back end refused the creation, and in a buffer of its own.
  EXPECT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{12}, {5}}));
  EXPECT_FALSE(GrDeviceExists());
  // It was the only device: the last device's steps ran too.
  EXPECT_EQ(g_hookCalls, (std::vector<uint32_t>{GR_HOOK_QUEUE_CLEAR, GR_HOOK_FONT_UPKEEP, GR_HOOK_CAMERAS_RELEASE,
                                                 GR_HOOK_GLYPH_COLOR_FREE_ALL}));
}

TEST_F(GrDeviceTest, AChildCopiesItsParentsOptionsModeAndTitle) {
  HGrDevice parent = MakeDevice();
  // This option belongs to mode 0 while the parent runs in mode 2, so the comparisons below cover
  // the values and masks of a mode that is not current as well.
  GrDeviceSetOption(parent, 0, 10, 1280);
  GrDeviceSetOption(parent, 2, 3, 60);
  GrDeviceSetTitle(parent, u"Main");
  HGrDevice child = GrDeviceCreate(GR_BACKEND_D3D9, 0, parent);
  ASSERT_NE(child, nullptr);
  CIGrDevice* p = GrDeviceFromHandle(parent);
  CIGrDevice* c = GrDeviceFromHandle(child);
  EXPECT_EQ(std::memcmp(c->options, p->options, sizeof p->options), 0);
  EXPECT_EQ(std::memcmp(c->setMask, p->setMask, sizeof p->setMask), 0);
  EXPECT_EQ(c->mode, 2u);
  EXPECT_STREQ(c->title, "Main");
  // The child holds its own copy of the text, so neither device depends on the other's title
  // staying alive.
  EXPECT_NE(c->title, p->title);
  CloseDevice(child);
}

TEST_F(GrDeviceTest, CreationNeedsTheInteractiveContext) {
  // An empty property block lacks the interactive property that creation asserts on. The old
  // context must be back in place before the block is destroyed, or the current context would
  // refer to a destroyed block.
  PropSet* block = PropCreate(0);
  PropSet* old = ExeGetContext();
  ExeSetContext(block);
  EXPECT_XQ_ASSERT(GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr), "PropIsInteractive()");
  ExeSetContext(old);
  PropDestroy(block);
}

// ---- Options, modes and changes -----------------------------------------------------------

TEST_F(GrDeviceTest, StoringAnOptionSetsValueMaskAndChangeBits) {
  struct Case {
    uint32_t current, mode, option, value;
    int via;  // 0 the API (marks), 1 slot 7 marking, 2 slot 7 not marking
    uint32_t changes;
  };
  // An option may set several change bits or none. Option 16 gives 0x82400, which is 0x80000 plus
  // 0x2000, the bit of options 10 and 11, plus 0x400, the bit of options 6 and 7. Options 17, 19
  // and 25 are stored without a bit. Storing into a mode that is not current sets no bit either,
  // even when slot 7 is told to mark.
  const Case cases[] = {
      {2, 2, 0, 32, 0, 0x1},        {2, 2, 1, 5, 0, 0x4},         {2, 2, 2, 1, 0, 0x8},
      {2, 2, 3, 60, 0, 0x10},       {2, 2, 4, 65536, 0, 0x20},    {2, 2, 5, 2, 0, 0x100},
      {2, 2, 6, 100, 0, 0x400},     {2, 2, 7, 50, 0, 0x400},      {2, 2, 8, 75, 0, 0x800},
      {2, 2, 9, 2, 0, 0x1000},      {2, 2, 10, 800, 0, 0x2000},   {2, 2, 11, 600, 0, 0x2000},
      {2, 2, 12, 1, 0, 0x4000},     {2, 2, 13, 1, 0, 0x8000},     {2, 2, 14, 1, 0, 0x20000},
      {2, 2, 15, 1, 0, 0x800},      {2, 2, 16, 1, 0, 0x82400},    {2, 2, 17, 0x1234, 0, 0},
      {2, 2, 19, 0x30, 0, 0},       {2, 2, 25, 1u << 28, 0, 0},
      {0, 2, 6, 100, 0, 0},         // another mode: stored, nothing to send
      {0, 0, 6, 100, 0, 0x400},     {1, 1, 16, 2, 0, 0x82400},
      {2, 2, 5, 3, 1, 0x100},       {2, 2, 5, 3, 2, 0},           {2, 0, 0, 16, 1, 0},
  };
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  for (const Case& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + " mode " + std::to_string(c.mode) + " current " +
                 std::to_string(c.current) + " via " + std::to_string(c.via));
    GrDeviceSetMode(device, c.current);
    // The mode switch itself may leave changes pending. Sending them first means that the mask
    // checked below comes from this one store.
    ASSERT_EQ(GrDeviceSendChanges(device), 1);
    uint32_t before = d->setMask[c.mode];
    // The bit may already be set by creation or an earlier case. Clearing it makes the later check
    // prove that this store set it.
    d->setMask[c.mode] &= ~(1u << c.option);
    if (c.via == 0) GrDeviceSetOption(device, c.mode, c.option, c.value);
    else g_grDdiCallbacks.deviceSetOption(d->id, c.mode, c.option, c.value, c.via == 1);
    EXPECT_EQ(d->pendingChanges, c.changes);
    // The shift binds tighter than the or, so this expects the earlier mask plus the one option
    // bit, with the other bits untouched.
    EXPECT_EQ(d->setMask[c.mode], before | 1u << c.option);
    EXPECT_EQ(GrDeviceGetModeOption(device, c.mode, c.option), c.value);
  }
}

TEST_F(GrDeviceTest, OptionReadsAndRefusals) {
  HGrDevice device = MakeDevice(false);
  // Option 9 is 3 in every mode from creation; an unset option reads 0.
  for (uint32_t mode = 0; mode < 3; ++mode) {
    EXPECT_EQ(GrDeviceGetModeOption(device, mode, 9), 3u);
    EXPECT_EQ(GrDeviceGetModeOption(device, mode, 10), 0u);
  }
  EXPECT_EQ(GrDeviceGetShaderLevel(GrDeviceFromHandle(device)->id), 3u);
  GrDeviceSetOption(device, 2, 9, 1);
  // The shader level is read from option 9 of the current mode, so storing 1 into mode 2 changes
  // the answer from 3 to 1.
  EXPECT_EQ(GrDeviceGetShaderLevel(GrDeviceFromHandle(device)->id), 1u);
  struct Bad {
    uint32_t mode, option;
  };
  // Modes run from 0 to 2, so 3 is the first one refused. Options 23, 24 and 26 cannot be stored,
  // while option 25 in between can.
  for (Bad b : {Bad{2, 23}, Bad{2, 24}, Bad{2, 26}, Bad{3, 0}, Bad{0xFFFFFFFF, 1}}) {
    SCOPED_TRACE(b.option);
    EXPECT_XQ_ASSERT(GrDeviceSetOption(device, b.mode, b.option, 1), "GrDev");
  }
  // Option 23 can be read although it cannot be stored, whereas option 26 is refused both ways.
  EXPECT_EQ(GrDeviceGetOption(device, 23), 0u);
  EXPECT_XQ_ASSERT(GrDeviceGetOption(device, 26), "GrDev");
  EXPECT_XQ_ASSERT(GrDeviceSetMode(device, 3), "GrDev");
}

TEST_F(GrDeviceTest, ModeChangesResetTheMaskAndReadsOutsideAFrameSendFirst) {
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  // Setting the mode it already has leaves the mask alone. The real switch to mode 0 below
  // replaces the single bit of option 3 with the full mask.
  GrDeviceSetMode(device, 2);  // the same mode again
  EXPECT_EQ(d->pendingChanges, 0u);
  GrDeviceSetOption(device, 2, 3, 30);
  GrDeviceSetMode(device, 0);
  EXPECT_EQ(d->pendingChanges, GR_CHANGES_ALL);

  // Outside a frame a read sends the pending changes before it answers.
  capture->Clear();
  EXPECT_EQ(GrDeviceGetMode(device), 0u);
  EXPECT_EQ(capture->Records(), (std::vector<GrTypedRecord>{{GR_CMD_APPLY_CHANGES, {GR_CHANGES_ALL}, {}}}));
  EXPECT_EQ(d->pendingChanges, 0u);
  // Inside a frame it does not.
  GrDeviceBeginScene(device);
  GrDeviceSetOption(device, 0, 3, 30);
  capture->Clear();
  EXPECT_EQ(GrDeviceGetOption(device, 3), 30u);
  EXPECT_EQ(GrDeviceGetModeOption(device, 2, 3), 30u);
  EXPECT_TRUE(capture->Buffers().empty());
  // The store marked its bit, 0x10 for option 3, and neither read sent it: within a scene the
  // reads answer from the stored options.
  EXPECT_EQ(d->pendingChanges, 0x10u);
  GrDeviceEndScene(device);
  GrDeviceBeginScene(device);
  // Committing options is refused while a scene is open.
  EXPECT_XQ_ASSERT(GrDeviceCommitOptions(device), "GrDev");
  GrDeviceEndScene(device);

  // The back end's own mode change resets the mask only when it asks to.
  GrDeviceSendChanges(device);
  g_grDdiCallbacks.deviceSetMode(d->id, 1, 0);
  EXPECT_EQ(d->mode, 1u);
  EXPECT_EQ(d->pendingChanges, 0u);
  g_grDdiCallbacks.deviceSetMode(d->id, 2, 1);
  EXPECT_EQ(d->pendingChanges, GR_CHANGES_ALL);
  g_grDdiCallbacks.deviceSetMode(d->id, 2, 1);  // no change, no reset
}

TEST_F(GrDeviceTest, AFailedSendKeepsTheMaskForTheNextSceneBegin) {
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  GrDeviceSetOption(device, 2, 12, 1);
  // Scripts a failing answer for the change record. The send then returns 0 and leaves its bits in
  // the mask instead of dropping them.
  capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 1);
  EXPECT_EQ(GrDeviceSendChanges(device), 0);
  EXPECT_EQ(d->pendingChanges, 0x4000u);
  capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
  capture->Clear();
  // Beginning a scene sends what is pending, so the change that failed is tried again here with
  // the same mask.
  GrDeviceBeginScene(device);
  EXPECT_EQ(capture->Records(), (std::vector<GrTypedRecord>{{GR_CMD_APPLY_CHANGES, {0x4000}, {}}}));
  EXPECT_EQ(d->pendingChanges, 0u);
  // An empty mask sends nothing.
  capture->Clear();
  GrDeviceEndScene(device);
  // Having nothing to send counts as success, so callers need not look at the mask first.
  EXPECT_EQ(GrDeviceSendChanges(device), 1);
  EXPECT_TRUE(capture->Buffers().empty());
}

// ---- Frames ----------------------------------------------------------------------------------

TEST_F(GrDeviceTest, PresentRightAfterCreationBeginsSendsPresentsAndEnds) {
  HGrDevice device = MakeDevice(false);
  CIGrDevice* d = GrDeviceFromHandle(device);
  NoteAllHooks();
  AdvanceMs(20);
  GrDevicePresent(device);
  // Type 17 applies the creation changes in a buffer of its own. The frame graph record and the
  // present record, 30 and 15, then travel together in the second buffer.
  ASSERT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{17}, {30, 15}}));
  std::vector<GrTypedRecord> records = capture->Records();
  EXPECT_EQ(records[0].fields[0], GR_CHANGES_ALL);
  EXPECT_EQ(records[1].fields[0], d->frameGraph->id);
  // The record holds the address of the sample array and not a copy, so the array has to stay
  // where it is while the record waits.
  EXPECT_EQ(records[1].fields[1], uint64_t(uintptr_t(d->frameGraph->samples.Data())));
  EXPECT_EQ(records[2].fields[0], 0u);
  // Samples are in milliseconds: the clock was moved on by 20 before the present.
  EXPECT_FLOAT_EQ(d->frameGraph->samples[0], 20.0f);
  EXPECT_FALSE(d->inScene);
  EXPECT_FALSE(d->frameBegun);
  // Scene end after the flush, then the frame's upkeep in its fixed order.
  EXPECT_EQ(g_hookCalls, (std::vector<uint32_t>{GR_HOOK_QUEUE_CLEAR, GR_HOOK_LIGHT_SLOTS_RELEASE,
                                                 GR_HOOK_FONT_UPKEEP, GR_HOOK_LIGHT_STATISTIC, GR_HOOK_PERF_SNAPSHOT,
                                                 GR_HOOK_TEX2D_BUDGET_RESET, GR_HOOK_MATERIAL_FILE_POLL,
                                                 GR_HOOK_TEX2D_UPKEEP, GR_HOOK_CUBE_CACHE_POLL,
                                                 GR_HOOK_GLYPH_COLOR_AGE}));
}

TEST_F(GrDeviceTest, ABackEndResetShowsInTheNextPresentAndTheCount) {
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  EXPECT_EQ(GrDeviceGetResetCount(device), 0u);
  g_grDdiCallbacks.deviceOnReset(d->id);
  EXPECT_EQ(GrDeviceGetResetCount(device), 1u);
  std::vector<uint64_t> flags;
  for (int frame = 0; frame < 2; ++frame) {
    capture->Clear();
    GrDevicePresent(device);
    for (const GrTypedRecord& r : capture->Records())
      if (r.type == GR_CMD_PRESENT) flags.push_back(r.fields[0]);
  }
  // The present record's first field reports a reset once: it is 1 in the first present after the
  // reset and back to 0 in the next. The reset count, by contrast, keeps its value.
  EXPECT_EQ(flags, (std::vector<uint64_t>{1, 0}));

  // A reset asked for by the program: flush first, then 13 straight to the entry.
  GrDeviceClear(device, 2, nullptr);
  capture->Clear();
  GrDeviceReset(device);
  EXPECT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{0}, {13}}));
  EXPECT_EQ(capture->Buffers()[1].device, d->id);
  EXPECT_EQ(GrDeviceGetResetCount(device), 2u);
  GrDeviceEndScene(device);
}

TEST_F(GrDeviceTest, StateRecordedOutsideAFrameWaitsForTheNextChangeSend) {
  struct Case {
    const char* name;
    void (*record)(HGrDevice);
    uint32_t type;
    // Position of the field that tells the back end to apply the state at once. It is 1 inside a
    // frame; outside one it is 0, and a change bit is set so that a later change send applies the
    // state.
    size_t applyField;
    uint32_t changeBit;
  };
  // These constants are static because lambdas that convert to plain function pointers cannot
  // capture locals.
  static const float kPlane[4] = {0, 0, 1, -5};
  static const uint32_t kFog = 0xFF102030;
  const Case cases[] = {
      {"planes", [](HGrDevice h) { GrDeviceSetPlanes(h, 1, kPlane); }, GR_CMD_SET_PLANES, 0, 0x2},
      {"fog", [](HGrDevice h) { GrDeviceSetFog(h, &kFog, 10, 100); }, GR_CMD_SET_FOG, 3, 0x40},
      {"fade range", [](HGrDevice h) { GrDeviceSetFadeRange(h, 50, 80); }, GR_CMD_SET_FADE_RANGE, 2, 0x40},
      {"viewport", [](HGrDevice h) { GrDeviceSetViewport(h, 0, 0, 0.5f, 1); }, GR_CMD_SET_VIEWPORT, 4, 0x40000},
  };
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  for (const Case& c : cases) {
    for (bool inFrame : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (inFrame ? " inside a frame" : " outside a frame"));
      if (inFrame) GrDeviceBeginScene(device);
      c.record(device);
      std::vector<GrTypedRecord> pending = Pending(d, 2);
      // Each pass flushes its record before the next begins, so exactly one may be waiting here.
      ASSERT_EQ(pending.size(), 1u);
      EXPECT_EQ(pending[0].type, c.type);
      EXPECT_EQ(pending[0].fields[c.applyField], inFrame ? 1u : 0u);
      EXPECT_EQ(d->pendingChanges, inFrame ? 0u : c.changeBit);
      // Flushed by the change send (outside) or the scene's end (inside).
      if (inFrame) GrDevicePresent(device);
      else EXPECT_EQ(GrDeviceSendChanges(device), 1);
      EXPECT_TRUE(d->commands[2].IsEmpty());
    }
  }
  std::vector<GrTypedRecord> records = capture->Records();
  EXPECT_EQ(records[0], (GrTypedRecord{GR_CMD_SET_PLANES, {0, 1}, {0, 0, uint32_t(Bits(1)), uint32_t(Bits(-5))}}));
  // The stored state travels ahead of the change record, so the planes have arrived by the time
  // the back end is told to apply bit 0x2.
  EXPECT_EQ(records[1], (GrTypedRecord{GR_CMD_APPLY_CHANGES, {0x2}, {}}));
}

TEST_F(GrDeviceTest, TheFogStackKeepsItsBaseEntry) {
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  const uint32_t base = 0xFF000010, inner = 0xFF000020;
  GrDeviceSetFog(device, &base, 1, 2);
  GrDeviceSetFadeRange(device, 3, 4);
  // Push returns the new depth. It also copies the top entry: the third entry is never set, and
  // the second still holds the inner values when the first pop brings it back.
  EXPECT_EQ(GrDevicePushFog(device), 2u);
  GrDeviceSetFog(device, &inner, 5, 6);
  GrDeviceSetFadeRange(device, 7, 8);
  EXPECT_EQ(GrDevicePushFog(device), 3u);
  GrDevicePopFog(device);
  GrDevicePopFog(device);
  std::vector<GrTypedRecord> pending = Pending(d, 2);
  // Two records come from setting the base entry, two from the inner entry and two from each of
  // the two pops. The pushes record nothing, since the top values stay the same.
  ASSERT_EQ(pending.size(), 8u);
  // The second pop records the base entry: fog colour, start, end, then the fade range.
  EXPECT_EQ(pending[6], (GrTypedRecord{GR_CMD_SET_FOG, {base, Bits(1), Bits(2), 0}, {}}));
  EXPECT_EQ(pending[7], (GrTypedRecord{GR_CMD_SET_FADE_RANGE, {Bits(3), Bits(4), 0}, {}}));
  EXPECT_EQ(pending[4], (GrTypedRecord{GR_CMD_SET_FOG, {inner, Bits(5), Bits(6), 0}, {}}));
  // Just the base entry is left. Popping it is refused, so the stack keeps a fog entry to work
  // from.
  EXPECT_XQ_ASSERT(GrDevicePopFog(device), "GrDev");
  EXPECT_EQ(d->fog.Count(), 1u);
  GrDeviceSendChanges(device);
}

TEST_F(GrDeviceTest, ViewportBounds) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x0, y0, x1, y1;
    bool valid;
  };
  // Coordinates are fractions from 0 to 1 with the low edge no greater than the high edge. Equal
  // edges are valid, so an empty viewport passes. The NaN rows matter because ordered comparisons
  // with NaN are false, and a test written as "below 0" would let it through.
  const Case cases[] = {
      {0, 0, 1, 1, true},          {0.25f, 0.5f, 0.25f, 0.5f, true}, {0, 0, 0, 0, true},
      {-0.01f, 0, 1, 1, false},    {0, -0.01f, 1, 1, false},         {0.5f, 0, 0.4f, 1, false},
      {0, 0.5f, 1, 0.4f, false},   {0, 0, 1.01f, 1, false},          {0, 0, 1, 1.01f, false},
      {nan, 0, 1, 1, false},       {0, 0, 1, nan, false},
  };
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.x0) + " " + std::to_string(c.y0) + " " + std::to_string(c.x1) + " " +
                 std::to_string(c.y1));
    // Drops the waiting records without sending them, so the check sees what this case recorded
    // and nothing else.
    d->commands[2].SetCount(0);
    if (c.valid) {
      GrDeviceSetViewport(device, c.x0, c.y0, c.x1, c.y1);
      EXPECT_EQ(Pending(d, 2), (std::vector<GrTypedRecord>{{GR_CMD_SET_VIEWPORT,
                                                            {Bits(c.x0), Bits(c.y0), Bits(c.x1), Bits(c.y1), 0},
                                                            {}}}));
    } else {
      EXPECT_XQ_ASSERT(GrDeviceSetViewport(device, c.x0, c.y0, c.x1, c.y1), "GrDev");
      // The refusal happens before a record is written, so the back end does not see the bad
      // bounds.
      EXPECT_TRUE(d->commands[2].IsEmpty());
    }
  }
  d->commands[2].SetCount(0);
}

// ---- Debug views ---------------------------------------------------------------------------

TEST_F(GrDeviceTest, DebugViewsSwitchTheOverlayAndTheClearOverride) {
  struct Case {
    uint32_t view;
    bool object;
    uint32_t overlay;
    uint32_t clearFlags, clearColor;  // what a depth-only clear of 0xFF112233 records
  };
  // The order matters for the first two rows: view 1 turns the overlay on and view 0 turns it off
  // again. Views 2 and 3 add the colour bit to a depth-only clear, turning flags 2 into 3, and
  // replace the colour with 0x80. Views 4 and 5 have an object but leave the clear as it was.
  const Case cases[] = {
      {1, false, 1, 2, 0xFF112233}, {0, false, 0, 2, 0xFF112233}, {2, true, 0, 3, 0x00000080},
      {3, true, 0, 3, 0x00000080},  {4, true, 0, 2, 0xFF112233},  {5, true, 0, 2, 0xFF112233},
  };
  HGrDevice device = MakeDevice();
  CIGrDevice* d = GrDeviceFromHandle(device);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.view);
    GrDeviceSetDebugView(device, c.view);
    EXPECT_EQ(GrDeviceGetDebugView(device), c.view);
    EXPECT_EQ(d->debugView != nullptr, c.object);
    // Each change of view records the overlay switch, even when the overlay was off and stays off.
    EXPECT_EQ(Pending(d, 1), (std::vector<GrTypedRecord>{{GR_CMD_SHOW_PERF_OVERLAY, {c.overlay}, {}}}));
    const uint32_t color = 0xFF112233;
    GrDeviceClear(device, 2, &color);
    EXPECT_EQ(Pending(d, 2), (std::vector<GrTypedRecord>{{GR_CMD_CLEAR, {c.clearFlags, c.clearColor}, {}}}));
    capture->Clear();
    GrDevicePresent(device);
    // The overlay switch goes in array 1, ahead of the frame's records.
    EXPECT_EQ(GrCapture::Types(capture->Buffers().at(0)), (std::vector<uint32_t>{14}));
  }
  // Any other number: no object and the overlay off, but the device refuses it.
  CIGrDebugView* none = GrDebugCreate(6);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(Pending(d, 1), (std::vector<GrTypedRecord>{{GR_CMD_SHOW_PERF_OVERLAY, {0}, {}}}));
  // The direct call above left an overlay record behind. It is dropped here instead of being sent.
  d->commands[1].SetCount(0);
  EXPECT_XQ_ASSERT(GrDeviceSetDebugView(device, 6), "GrDev");
  // The refused view leaves the last one from the table in place.
  EXPECT_EQ(GrDeviceGetDebugView(device), 5u);
}

// ---- Frame time ------------------------------------------------------------------------------

TEST_F(GrDeviceTest, SmoothFrameTimeFollowsTheAverageAndPassesHitchesThrough) {
  // Hand-computed: a += (x - a) / 8; r = c / 8 + a; c += x - r; x >= 0.25 answers x + c and clears c.
  struct Step {
    float x, answer;
  };
  // The carry c holds time not yet answered, so no time is lost. After two steps of 0.1 the
  // answers add up to 0.046875 and the carry is 0.153125, which together make 0.2. A hitch pays
  // the carry out: 0.3 + 0.153125 = 0.453125.
  const Step steps[] = {
      {0.1f, 0.0125f},         // a 0.0125, c 0.0875
      {0.1f, 0.034375f},       // a 0.0234375, c 0.153125
      {0.3f, 0.453125f},       // hitch: carry out, c 0, a kept
      {0.02f, 0.0230078125f},  // a 0.0230078125, c -0.0030078125
      {0.25f, 0.2469921875f},  // the threshold itself passes through
      {0.02f, 0.0226318359f},  // c was cleared: r = a
  };
  // Average and carry live on between calls and are not tied to a device, so the steps must run in
  // this order, starting from a zero state.
  for (const Step& s : steps) EXPECT_NEAR(GrDeviceSmoothFrameTime(s.x), s.answer, 1e-6) << s.x;
}

// ---- Executed at once ------------------------------------------------------------------------

TEST_F(GrDeviceTest, CaptureConvertsTheCommonRectangle) {
  struct Case {
    const char* name;
    std::vector<uint8_t> source;  // empty: the back end delivers no pixels
    uint32_t srcWidth, srcHeight, srcPitch;
    uint32_t width, height;
    std::vector<uint32_t> expected;  // ARGB 8888, row after row
  };
  // ARGB 4444 source pixels 0xF00F, 0x0F80 / 0x00F0, 0xFFFF, rows 8 bytes apart.
  const std::vector<uint8_t> source = {0x0F, 0xF0, 0x80, 0x0F, 0xEE, 0xEE, 0xEE, 0xEE,
                                       0xF0, 0x00, 0xFF, 0xFF, 0xEE, 0xEE, 0xEE, 0xEE};
  const uint32_t kUntouched = 0xCDCDCDCD;
  // Each 4-bit channel is repeated to fill 8 bits, so 0x0F80 becomes 0x00FF8800. The last case
  // reads its second row at byte 8, the source pitch; stepping by its own 4-byte rows would pick
  // up the 0xEE padding instead.
  const Case cases[] = {
      {"no pixels: zeros", {}, 0, 0, 0, 3, 2, {0, 0, 0, 0, 0, 0}},
      {"wider destination", source, 2, 2, 8, 3, 1, {0xFF0000FF, 0x00FF8800, kUntouched}},
      {"taller destination, the source pitch", source, 2, 2, 8, 1, 3, {0xFF0000FF, 0x0000FF00, kUntouched}},
  };
  HGrDevice device = MakeDevice();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    capture->capturePixels = c.source;
    capture->captureFormat = PIXEL_ARGB4444;
    capture->captureWidth = c.srcWidth;
    capture->captureHeight = c.srcHeight;
    capture->capturePitch = c.srcPitch;
    // The fill value shows what was written: pixels beyond the area shared by source and
    // destination keep it, whereas a capture that delivers no pixels overwrites the whole
    // destination with zeros.
    std::vector<uint32_t> pixels(size_t{c.width} * c.height, kUntouched);
    const uint32_t size[2] = {c.width, c.height};
    capture->Clear();
    EXPECT_EQ(GrDeviceCapture(device, PIXEL_ARGB8888, size, pixels.data()), 1);
    EXPECT_EQ(pixels, c.expected);
    EXPECT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{16}}));
  }
  // A capture inside a scene ends it first.
  GrDeviceBeginScene(device);
  std::vector<uint32_t> pixels(4);
  const uint32_t size[2] = {2, 2};
  GrDeviceCapture(device, PIXEL_ARGB8888, size, pixels.data());
  EXPECT_FALSE(GrDeviceFromHandle(device)->inScene);
  // Block-compressed, palette and empty formats are refused as destinations.
  for (PixelFormat refused : {PIXEL_DXT1, PIXEL_P8, PIXEL_NONE})
    EXPECT_XQ_ASSERT(GrDeviceCapture(device, refused, size, pixels.data()), "GrDev");
  EXPECT_XQ_ASSERT(GrDeviceCapture(device, PIXEL_ARGB8888, size, nullptr), "GrDev");
}

TEST_F(GrDeviceTest, NoPixelsZeroOnlyTheDestinationsOwnBytes) {
  // A 16-bit destination: width x height x 2 bytes, not x 4.
  std::vector<uint8_t> pixels(3 * 2 * 4, 0xAB);
  uint32_t dstSize[2] = {3, 2}, srcSize[2] = {0, 0};
  GrDeviceCaptureDone(pixels.data(), PIXEL_RGB565, dstSize, nullptr, PIXEL_ARGB8888, srcSize, 0);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 12), std::vector<uint8_t>(12, 0));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 12, pixels.end()), std::vector<uint8_t>(12, 0xAB));
}

TEST_F(GrDeviceTest, WindowImeAndFeatureRecordsAreFlushedAtOnce) {
  HGrDevice device = MakeDevice();
  capture->windowValue = 0x4711;
  // Leaves a change pending, so the window query sends it first. That is the leading {17} in the
  // list below.
  GrDeviceSetOption(device, 2, 6, 10);
  EXPECT_EQ(GrDeviceGetWindow(device), reinterpret_cast<void*>(uintptr_t{0x4711}));
  GrDeviceImeControl(device, 3, 7, 8);
  GrDeviceDisableFeatures(device, 0x8000);
  // Types 8, 11 and 6 are the window query, the IME call and the feature call. Each sits in its
  // own buffer, so none of them waits for a later flush.
  EXPECT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{17}, {8}, {11}, {6}}));
  std::vector<GrTypedRecord> records = capture->Records();
  EXPECT_EQ(records[2], (GrTypedRecord{GR_CMD_IME, {3, 7, 8}, {}}));
  EXPECT_EQ(records[3], (GrTypedRecord{GR_CMD_CLEAR_FEATURES, {0x8000}, {}}));
  // Not every feature bit may be disabled: 0x8000 was accepted above, while 0x1 is refused.
  EXPECT_XQ_ASSERT(GrDeviceDisableFeatures(device, 0x1), "GrDev");
  EXPECT_XQ_ASSERT(GrDeviceImeControl(device, 7, 0, 0), "GrDev");
  GrDeviceBeginScene(device);
  EXPECT_XQ_ASSERT(GrDeviceImeControl(device, 0, 0, 0), "GrDev");
  // Like the IME call, the window query is refused while a scene is open.
  EXPECT_XQ_ASSERT(GrDeviceGetWindow(device), "GrDev");
  GrDeviceEndScene(device);
}

// ---- Destruction -------------------------------------------------------------------------------

TEST_F(GrDeviceTest, DestructionSendsTheDestroyRecordLastAndRunsTheLastDevicesSteps) {
  HGrDevice first = MakeDevice();
  HGrDevice second = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
  ASSERT_NE(second, nullptr);
  CIGrDevice* d = GrDeviceFromHandle(first);
  uint32_t firstId = d->id;
  GrDeviceSetTitle(first, u"Title");
  GrDeviceSetDebugView(first, 2);
  GrDeviceClear(first, 1, nullptr);  // left unflushed: it goes out before the destroy record
  // The back end holds a copy of a texture for the first device.
  struct Tex : CIGrObject {};
  Tex texture;
  GrObjectRegister(&texture, GR_ID_TEXTURE);
  // Records that the first device's back end knows this texture id. Destroying the device must
  // erase the mark.
  GrIdMarkUsed(firstId, GR_ID_TEXTURE, texture.id);
  NoteAllHooks();
  capture->Clear();

  CloseDevice(first);
  // What was waiting goes first; the destroy record ends the last buffer.
  EXPECT_EQ(BufferTypes(*capture), (std::vector<std::vector<uint32_t>>{{0, 5}}));
  EXPECT_EQ(capture->Buffers().back().device, firstId);
  EXPECT_FALSE(GrDeviceExists());  // it was current
  // The second device is still open, so just the steps of an ordinary destruction run. Closing the
  // last device below adds the release of the cameras and of the glyph colours.
  EXPECT_EQ(g_hookCalls, (std::vector<uint32_t>{GR_HOOK_QUEUE_CLEAR, GR_HOOK_FONT_UPKEEP}));

  // Its id row is gone: forgetting the texture tells no device.
  HGrDevice third = GrDeviceCreate(GR_BACKEND_D3D9, 0, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(GrDeviceFromHandle(third)->id, firstId);  // the id came back
  // The third device carries the first one's id, so a mark left over from the first would queue a
  // record on it. The empty array 0 shows that none was left.
  GrObjectReleaseId(&texture);
  EXPECT_TRUE(GrDeviceFromHandle(third)->commands[0].IsEmpty());
  CloseDevice(third);

  g_hookCalls.clear();
  CloseDevice(second);
  EXPECT_EQ(g_hookCalls, (std::vector<uint32_t>{GR_HOOK_QUEUE_CLEAR, GR_HOOK_FONT_UPKEEP, GR_HOOK_CAMERAS_RELEASE,
                                                 GR_HOOK_GLYPH_COLOR_FREE_ALL}));
}

// Every upkeep step is owned by a module that is built: no slot may stay empty
// (an empty slot is skipped silently, so a forgotten one would only show as a
// slow leak or a stale cache).
TEST_F(GrDeviceTest, EveryHookSlotHoldsItsModulesStep) {
  // The entries are listed by slot number, since the loop compares them by index. A change to the
  // slot numbering has to be repeated here.
  const GrDeviceHook expected[GR_HOOK_COUNT] = {
      GrFontEndFrameHook,      GrLightStatisticHook,    GrPerfEndFrameHook,        GrTex2dBudgetResetHook,
      GrMatFilePollHook,       GrTex2dUpkeepHook,       GrTexCubePollHook,         FntColorAgeHook,
      GrModelQueueClearHook,   GrLightSlotsReleaseHook, GrTransReleaseCamerasHook, FntColorFreeAllHook,
  };
  for (uint32_t slot = 0; slot < GR_HOOK_COUNT; ++slot) {
    EXPECT_NE(g_grDeviceHooks[slot], nullptr) << "device hook " << slot;
    EXPECT_EQ(g_grDeviceHooks[slot], expected[slot]) << "device hook " << slot;
  }
  // The current flush hook is returned by setting another, so the test swaps in null and puts the
  // hook straight back, with no flush in between.
  const GrFlushHook preFlush = GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, nullptr);
  GrFlushSetHook(GR_FLUSH_HOOK_TEX2D_PRE, preFlush);
  EXPECT_EQ(preFlush, &GrTex2dPreFlush);
}

// ---- Attachment --------------------------------------------------------------------------------

TEST_F(GrDeviceTest, AttachCommitsTheCreationMaskAndKeepsTheDeviceUntilTheContextEnds) {
  HGrDevice device = MakeDevice(false);
  CIGrDevice* d = GrDeviceFromHandle(device);
  EXPECT_XQ_ASSERT(EvtGrAttach(nullptr), "GrDev");
  EvtGrAttach(device);
  EXPECT_EQ(capture->Records(), (std::vector<GrTypedRecord>{{GR_CMD_APPLY_CHANGES, {GR_CHANGES_ALL}, {}}}));
  // One reference belongs to the creator and one to the attachment. The second is given back by
  // the exit hook at the end.
  EXPECT_EQ(d->RefCount(), 2);
  // A second attach is refused while the first still holds, even with the same device.
  EXPECT_XQ_ASSERT(EvtGrAttach(device), "GrDev");
  // The first frames after it keep the capture's device rule (checked on every buffer).
  for (int frame = 0; frame < 3; ++frame) {
    const uint32_t black = 0;
    // A null handle addresses the current device, which is the attached one, created first.
    GrDeviceClear(nullptr, 3, &black);
    GrDeviceSetViewport(nullptr, 0, 0, 1, 1);
    GrDevicePresent(nullptr);
  }
  EvtGrTestRunExitHook();
  EXPECT_EQ(d->RefCount(), 1);
}

TEST_F(GrDeviceTest, AFailedFirstCommitIsFatal) {
  HGrDevice device = MakeDevice(false);
  capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 1);
  EXPECT_XQ_ASSERT(EvtGrAttach(device), "Failed to validate Gr device");
  // Puts the success answer back, so that later change sends in this test do not fail.
  capture->ScriptAnswer(GR_CMD_APPLY_CHANGES, 0);
}

// ---- Callbacks --------------------------------------------------------------------------------

TEST_F(GrDeviceTest, CallbackSlotsReadAndWriteTheDevice) {
  HGrDevice device = MakeDevice(false);
  CIGrDevice* d = GrDeviceFromHandle(device);
  const DdiCallbacks& cb = g_grDdiCallbacks;
  uint32_t value = 77, count = 9;
  const float* vectors = nullptr;
  cb.deviceGetVectors(d->id, &count, &vectors);
  EXPECT_EQ(count, 0u);
  const float v[4] = {1, 2, 3, 4};
  GrDeviceSetVector(device, 2, v);
  cb.deviceGetVectors(d->id, &count, &vectors);
  // Storing index 2 makes the list three vectors long. Indices 0 and 1, never set, read as zeros,
  // and each vector is four floats, hence 12 values.
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(std::vector<float>(vectors, vectors + 12), (std::vector<float>{0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 4}));

  EXPECT_EQ(cb.deviceGetOption(d->id, 9, &value), 1);  // mode 2 by MakeDevice
  EXPECT_EQ(value, 3u);
  value = 77;
  // An unset option answers 0 and leaves the output alone, so the caller's 77 survives.
  // GrDeviceGetModeOption instead returns 0 for such an option.
  EXPECT_EQ(cb.deviceGetOption(d->id, 10, &value), 0);
  EXPECT_EQ(value, 77u);
  uint32_t mode = 9;
  EXPECT_EQ(cb.deviceGetMode(d->id, &mode), 1);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(cb.deviceGetWindowParam(d->id), nullptr);
  EXPECT_STREQ(cb.deviceGetTitle(d->id), "Untitled");

  // The title in the ANSI code page, with its change bit.
  GrDeviceSendChanges(device);
  GrDeviceSetTitle(device, u"Caf\u00e9 \u20ac");
  // These are the Windows-1252 bytes: 0xE9 for the accented e and 0x80 for the euro sign.
  EXPECT_STREQ(cb.deviceGetTitle(d->id), "Caf\xe9 \x80");
  EXPECT_EQ(d->pendingChanges, 0x10000u);
  EXPECT_XQ_ASSERT(GrDeviceSetTitle(device, nullptr), "GrDev");

  // A device without a current mode.
  d->mode = GR_MODE_NONE;
  EXPECT_EQ(cb.deviceGetMode(d->id, &mode), 0);
  EXPECT_XQ_ASSERT(cb.deviceGetOption(d->id, 9, &value), "GrDev");
  EXPECT_XQ_ASSERT(cb.deviceSetOption(d->id, 3, 0, 0, 0), "GrDev");
  EXPECT_XQ_ASSERT(cb.deviceGetMode(d->id + 1, &mode), "grint");
  // Restores a valid mode before the fixture tears the device down.
  d->mode = 2;
}

// ---- A steady frame -----------------------------------------------------------------------------

TEST_F(GrDeviceTest, SteadyFramesAllocateNothingAfterTheFirstSecond) {
  HGrDevice device = MakeDevice();
  const uint32_t color = 0;
  // 60 frames a second: 16, 17, 17 ms in turn.
  auto frame = [&](int i) {
    // Three frames add up to 16 + 17 + 17 = 50 ms, which is exactly 60 frames a second in whole
    // milliseconds.
    AdvanceMs(i % 3 ? 17 : 16);
    GrDeviceClear(device, 3, &color);
    GrDeviceSetViewport(device, 0, 0, 1, 1);
    GrDevicePresent(device);
  };
  // Warm-up: 80 frames come to about 1.33 seconds, which is past the first second, so arrays that
  // grow on first use have reached their size before counting starts.
  for (int i = 0; i < 80; ++i) frame(i);
  capture->Clear();
  AllocCounter counter;
  for (int i = 80; i < 200; ++i) frame(i);
  EXPECT_EQ(counter.Stop().allocs, 0u);
  // The capture was cleared after the warm-up, so frames 80 to 199 account for the 120 buffers,
  // one for each frame.
  EXPECT_EQ(capture->Buffers().size(), 120u);
}

}  // namespace
