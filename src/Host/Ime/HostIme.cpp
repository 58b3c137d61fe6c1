// The input-method back ends: the null one of every normal run and the
// scripted one that tests drive.
#include "Host/Ime/HostImeApi.h"

#include <algorithm>
#include <cstring>

namespace {

// Callers fetch a table of input-method operations through HostImeBackEnd and call through its
// entries. Until another table is set, that is the null one, which fills in just the keyboard
// layout. HostImeUseScript installs the scripted table, whose functions take their answers from
// the test's HostImeScript and write down there what they were asked. The script is borrowed, not
// copied, so it must stay alive until another script or null replaces it. The scripted functions
// use it without a null test, so a table pointer fetched earlier must not be called through once
// the script is gone.
uint32_t NullLayout() { return 0x04090409; }  // US English, no input method

// The entries not set here stay null pointers, so a caller has to test an entry before calling
// through it.
const HostImeOps g_null = [] {
  HostImeOps ops = {};
  ops.keyboardLayout = NullLayout;
  return ops;
}();
const HostImeOps* g_ops = &g_null;

HostImeScript* g_script = nullptr;
// The strings handed out by the last candidate list, kept alive until the next.
std::vector<const char16_t*> g_candidatePtrs;

constexpr uintptr_t SCRIPT_PRIVATE_CONTEXT = 0x1CE;

uint32_t ScriptLayout() { return g_script->layout; }
// Keeps the window for HostImeScriptPost, and hands back the previous context so that the caller
// can restore it later.
uintptr_t ScriptAssociate(HWin win, uintptr_t context) {
  g_script->window = win;
  uintptr_t old = g_script->associated;
  g_script->associated = context;
  return old;
}
uintptr_t ScriptCreate() {
  g_script->contextsCreated++;
  return SCRIPT_PRIVATE_CONTEXT;
}
uint32_t ScriptDestroy(uintptr_t) {
  g_script->contextsDestroyed++;
  return 1;
}
uintptr_t ScriptGetContext(HWin) { return g_script->associated; }
uint32_t ScriptOpen(uintptr_t) { return g_script->open; }
uint32_t ScriptMode(uintptr_t) { return g_script->mode; }

// Answers the full size even when less was copied, so a null `out` asks for the size. Ten bytes
// into a capacity of 6 copies 6 and answers 10; no terminator is added.
int32_t CopyPart(const void* data, size_t bytes, void* out, uint32_t capacity) {
  if (out && bytes) std::memcpy(out, data, std::min<size_t>(bytes, capacity));
  return static_cast<int32_t>(bytes);
}

int32_t ScriptComposition(uintptr_t, uint32_t part, void* out, uint32_t capacity) {
  const HostImeScript& s = *g_script;
  switch (part) {
    case HOST_IME_COMP_STR: return CopyPart(s.composition.data(), s.composition.size() * 2, out, capacity);
    case HOST_IME_RESULT_STR: return CopyPart(s.result.data(), s.result.size() * 2, out, capacity);
    case HOST_IME_COMP_ATTR: return CopyPart(s.attributes.data(), s.attributes.size(), out, capacity);
    case HOST_IME_COMP_CLAUSE: return CopyPart(s.clauses.data(), s.clauses.size() * 4, out, capacity);
    // The position itself is the answer here, not a byte count, and `out` stays untouched.
    case HOST_IME_CURSOR_POS: return static_cast<int32_t>(s.cursor);
    default: return 0;
  }
}

uint32_t ScriptCandidates(uintptr_t, uint32_t, HostImeCandidates* out) {
  const HostImeScript& s = *g_script;
  if (s.noCandidates) return 0;
  g_candidatePtrs.clear();
  // These pointers lead into the script's own strings, so changing its candidates leaves them
  // stale until the list is asked for again.
  for (const std::u16string& c : s.candidates) g_candidatePtrs.push_back(c.c_str());
  *out = {static_cast<uint32_t>(s.candidates.size()), s.selection, s.pageStart, s.pageSize,
          g_candidatePtrs.data()};
  return 1;
}

uint32_t ScriptVirtualKey(HWin) { return g_script->virtualKey; }
uint32_t ScriptNotify(uintptr_t, uint32_t action, uint32_t index, uint32_t value) {
  g_script->notices.push_back({action, index, value});
  return 1;
}
uint32_t ScriptHideToolbar() { return g_script->toolbarState; }
uint32_t ScriptRestoreToolbar(uint32_t state) {
  g_script->toolbarRestored++;
  g_script->restoredState = state;
  return 1;
}
uint32_t ScriptDisableTfs(uint32_t) {
  g_script->textFrameDisabled++;
  return 1;
}

uint32_t ScriptFileName(uint32_t, char* out, uint32_t capacity) {
  const std::string& name = g_script->fileName;
  if (name.empty() || !out || !capacity) return 0;
  // One byte is kept for the terminator: a six-letter name with capacity 4 gives three letters, a
  // zero and the answer 3. The zero-capacity test above keeps the subtraction from wrapping.
  uint32_t n = std::min<uint32_t>(static_cast<uint32_t>(name.size()), capacity - 1);
  std::memcpy(out, name.data(), n);
  out[n] = 0;
  return n;
}
uint32_t ScriptVersion(const char*, HostImeVersion* out) {
  *out = g_script->version;
  return out->infoBytes;
}
uint32_t ScriptLoadFile(const char*) {
  g_script->filesLoaded++;
  return g_script->fileEntries;
}
void ScriptUnloadFile() { g_script->filesUnloaded++; }
uint32_t ScriptReading(uintptr_t, uint32_t capacity, char16_t* out, int32_t* error, uint32_t* vertical) {
  const HostImeScript& s = *g_script;
  uint32_t n = static_cast<uint32_t>(s.reading.size());
  // Length query: `error` and `vertical` are not written on this path. Unlike CopyPart, the
  // copying path answers the characters really copied, so 10 with capacity 4 gives 4.
  if (!out) return n;
  n = std::min(n, capacity);
  std::memcpy(out, s.reading.data(), n * 2);
  if (error) *error = s.readingError;
  if (vertical) *vertical = s.readingVertical;
  return n;
}
uint32_t ScriptShowReading(uintptr_t, uint32_t show) {
  g_script->readingShown.push_back(show);
  return 1;
}
const uint8_t* ScriptPrivate(uintptr_t, uint32_t reference, uint32_t* size) {
  const auto& blocks = g_script->privateBlocks;
  *size = 0;
  if (reference >= blocks.size() || blocks[reference].empty()) return nullptr;
  *size = static_cast<uint32_t>(blocks[reference].size());
  return blocks[reference].data();
}

// Filled by position, so the order must follow HostImeOps; neighbours of the same signature, such
// as ScriptOpen and ScriptMode, would swap without a compile error.
const HostImeOps g_scripted = {ScriptLayout,      ScriptAssociate,   ScriptCreate,     ScriptDestroy,
                               ScriptGetContext,  ScriptOpen,        ScriptMode,       ScriptComposition,
                               ScriptCandidates,  ScriptVirtualKey,  ScriptNotify,     ScriptHideToolbar,
                               ScriptRestoreToolbar, ScriptDisableTfs, ScriptFileName, ScriptVersion,
                               ScriptLoadFile,    ScriptUnloadFile,  ScriptReading,    ScriptShowReading,
                               ScriptPrivate};

}  // namespace

const HostImeOps* HostImeBackEnd() { return g_ops; }

void HostImeSetBackEnd(const HostImeOps* ops) { g_ops = ops ? ops : &g_null; }

void HostImeUseScript(HostImeScript* script) {
  g_script = script;
  // The old pointers lead into the former script's strings, which may be gone after this call.
  g_candidatePtrs.clear();
  HostImeSetBackEnd(script ? &g_scripted : nullptr);
}

void HostImeScriptPost(const HostImeScript* script, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  // The window is 0 until the first associate call, and a message posted before that is dropped.
  if (script && script->window) HostPostMessage(script->window, message, wParam, lParam);
}
