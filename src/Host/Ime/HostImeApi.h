#pragma once
// What the input-method layer asks of the system's input method manager and
// of the current input method's file, as one table of operations. Linux drives
// no desktop input method: the null back end (every normal run) answers a US
// English layout with nothing composed; the scripted back end lets a test set
// layouts, compositions and candidate lists. A missing operation answers 0.
#include "Base/rtl/BaseTypesApi.h"
#include "Host/Win/HostWinApi.h"

#include <string>
#include <vector>

// Composition-string parts, as the input method numbers them.
constexpr uint32_t HOST_IME_COMP_ATTR = 0x10;
constexpr uint32_t HOST_IME_COMP_CLAUSE = 0x20;
constexpr uint32_t HOST_IME_COMP_STR = 0x8;
constexpr uint32_t HOST_IME_CURSOR_POS = 0x80;
constexpr uint32_t HOST_IME_RESULT_STR = 0x800;

// Notify actions and their values.
constexpr uint32_t HOST_IME_NI_CLOSE_CANDIDATE = 17;
constexpr uint32_t HOST_IME_NI_SELECT_CANDIDATE = 18;
constexpr uint32_t HOST_IME_NI_COMPOSITION_STR = 21;
constexpr uint32_t HOST_IME_NI_SET_PAGE_START = 22;
constexpr uint32_t HOST_IME_CPS_COMPLETE = 1;
constexpr uint32_t HOST_IME_CPS_CANCEL = 4;

// A candidate list as the input method answers it; the strings stay the
// back end's until its next change.
struct HostImeCandidates {
  uint32_t count;
  uint32_t selection;
  uint32_t pageStart;
  uint32_t pageSize;
  const char16_t* const* strings;  // count zero-terminated strings
};

struct HostImeOps {
  uint32_t (*keyboardLayout)();
  uintptr_t (*associate)(HWin win, uintptr_t context);  // answers the previous context
  uintptr_t (*createContext)();
  uint32_t (*destroyContext)(uintptr_t context);
  uintptr_t (*getContext)(HWin win);
  uint32_t (*openStatus)(uintptr_t context);
  uint32_t (*conversionMode)(uintptr_t context);
  // Bytes of the part (16-bit characters for strings, bytes for attributes,
  // 32-bit offsets for clauses), copied up to `capacity` bytes; the cursor
  // position part answers the position itself.
  int32_t (*compositionString)(uintptr_t context, uint32_t part, void* out, uint32_t capacity);
  uint32_t (*candidateList)(uintptr_t context, uint32_t index, HostImeCandidates* out);
  uint32_t (*virtualKey)(HWin win);
  uint32_t (*notify)(uintptr_t context, uint32_t action, uint32_t index, uint32_t value);
  uint32_t (*hideToolbar)();                 // answers the toolbar state
  uint32_t (*restoreToolbar)(uint32_t state);
  uint32_t (*disableTextFrameService)(uint32_t thread);
};

// The back end in use (the null one until another is set); null restores it.
const HostImeOps* HostImeBackEnd();
void HostImeSetBackEnd(const HostImeOps* ops);

// ---- The scripted back end (tests) ------------------------------------------------
struct HostImeNotice {
  uint32_t action, index, value;
};
constexpr size_t HOST_IME_SCRIPT_MAX = 64;
struct HostImeScript {
  uint32_t layout = 0x04090409;
  uintptr_t windowContext = 0;   // the window's own context
  uintptr_t associated = 0;      // context associated with the window now
  uint32_t open = 0;
  uint32_t mode = 0;
  uint32_t virtualKey = 0;
  uint32_t toolbarState = 0;
  uint32_t toolbarRestored = 0;   // restore calls
  uint32_t restoredState = 0;
  uint32_t textFrameDisabled = 0;
  uint32_t contextsCreated = 0, contextsDestroyed = 0;
  std::u16string composition, result;
  uint32_t cursor = 0;
  std::string attributes;
  std::vector<uint32_t> clauses;  // offsets, the string's length last
  std::vector<std::u16string> candidates;
  uint32_t selection = 0, pageStart = 0, pageSize = 0;
  bool noCandidates = false;
  std::vector<HostImeNotice> notices;
};
// Installs the scripted back end over `script` (null: the null back end).
void HostImeUseScript(HostImeScript* script);
