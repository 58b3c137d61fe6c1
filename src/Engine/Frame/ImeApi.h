#pragma once
// The input-method layer: the mirror of the focused edit text that the input
// method edits, the composition, candidate and status blocks handed to the
// edit controls, the commands they send back and the keys the input method
// consumes. Everything runs on the game window's thread.
#include "Base/rtl/BaseTypesApi.h"

#include <vector>

using ImeWin = uintptr_t;  // the game window's handle

// Language classes of a keyboard layout.
enum ImeLanguage : uint32_t {
  IME_LANG_OTHER = 0, IME_LANG_KOREAN = 1, IME_LANG_TRADITIONAL = 2, IME_LANG_SIMPLIFIED = 3,
  IME_LANG_JAPANESE = 4,
};

// Window messages and input-method notifications the layer handles.
constexpr uint32_t IME_WM_INPUTLANGCHANGE = 81;
constexpr uint32_t IME_WM_CHAR = 258;
constexpr uint32_t IME_WM_KEYDOWN = 256;
constexpr uint32_t IME_WM_SYSKEYDOWN = 260;
constexpr uint32_t IME_WM_STARTCOMPOSITION = 269;
constexpr uint32_t IME_WM_ENDCOMPOSITION = 270;
constexpr uint32_t IME_WM_COMPOSITION = 271;
constexpr uint32_t IME_WM_SETCONTEXT = 641;
constexpr uint32_t IME_WM_NOTIFY = 642;
constexpr uint32_t IMN_CLOSESTATUSWINDOW = 1;
constexpr uint32_t IMN_OPENSTATUSWINDOW = 2;
constexpr uint32_t IMN_CHANGECANDIDATE = 3;
constexpr uint32_t IMN_CLOSECANDIDATE = 4;
constexpr uint32_t IMN_OPENCANDIDATE = 5;
constexpr uint32_t IMN_SETCONVERSIONMODE = 6;
constexpr uint32_t IMN_SETOPENSTATUS = 8;
constexpr uint32_t IMN_PRIVATE = 14;
constexpr uint32_t IME_VK_PROCESSKEY = 229;
constexpr uint32_t IME_MSG_READING = 0x8002;  // a reading block of a Traditional Chinese composition
constexpr uint32_t IME_MSG_CHAR = 0x8003;     // a character an open Simplified Chinese method takes

// The text mirror.
constexpr size_t IME_RUN_MAX = 256;
struct ImeRun {
  uint32_t start, end, attribute;
};
struct ImeState {
  uint32_t compStart = 0, compEnd = 0, caret = 0;
  uint32_t composing = 0, korean = 0, runCount = 0;
  std::vector<char16_t> text;  // without its terminator
  ImeRun runs[IME_RUN_MAX] = {};
};
void ImeStateSetText(ImeState* state, const char16_t* text, uint32_t count);
void ImeStateSetSelection(ImeState* state, uint32_t caret, uint32_t start, uint32_t end);
void ImeStateReset(ImeState* state);
// The composition block (32-byte header, text with terminator, runs), a heap
// block the caller frees; its size in *size.
uint8_t* ImeStateSnapshot(const ImeState* state, uint32_t* size);

// Keyboard layouts.
uint32_t ImeLanguageClass(uint32_t layout);
// Flag A (laid out one under another) given the previous flag and whether an
// old input method is recognised; flag B (the first selection number).
uint32_t ImeLayoutFlagA(uint32_t language, uint32_t previous, bool oldMethod);
uint32_t ImeLayoutFlagB(uint32_t layout);
// The status record's open value.
uint32_t ImeOpenValue(uint32_t language, uint32_t imeId, uint32_t open, uint32_t mode);
// Whether the key table holds (ctrl, shift, virtual key).
bool ImeKeyTableHas(bool ctrl, bool shift, uint32_t vk);

// Old Chinese input methods. The id (layout bits 16 to 28) remapped by the
// input method's file name for ids above 5.
uint32_t ImeRemapId(uint32_t id, const char* fileName);
struct ImeMethodFile {
  const char* fileName;
  bool hasReadingEntry;   // the file offers the reading-string entry
  uint32_t versionBytes;  // size of its version information
  uint32_t major, minor;  // its file version
};
bool ImeIsOldMethod(uint32_t language, uint32_t id, const ImeMethodFile& file);

// The version record of the current layout's input method: key (major << 24 |
// minor << 16 | language id), the file version's low 32 bits, the remapped id.
struct ImeVersionRecord {
  uint32_t key, low, id;
};
ImeVersionRecord ImeCurrentVersion();
// The ANSI code page of a layout's language.
uint32_t ImeLayoutCodePage(uint32_t layout);
// Whether the reading window of an old Traditional method shows one row, from
// the first character of its "keyboard mapping" setting.
uint32_t ImeKeyboardMappingFlag(uint32_t major, uint32_t minor, char16_t first);

// Candidate block: 5,152 bytes, eight 32-bit header words then the strings.
constexpr size_t IME_CANDIDATE_BLOCK = 5152;
constexpr uint32_t IME_CANDIDATE_PAGE_MAX = 10;
constexpr uint32_t IME_STRING_MAX = 255;
struct ImeCandidateInput {
  uint32_t language, flagA, flagB;
  bool oldMethod;  // a recognised old version
  uint32_t imeId;
  uint32_t count, selection, pageStart, pageSize;
  const char16_t* const* strings;
};
uint8_t* ImeBuildCandidateBlock(const ImeCandidateInput& in);

// The reading block: header (layout flag, count, error position, bytes) then
// each character as (character, 0); a heap block, its size in *size.
uint8_t* ImeBuildReadingBlock(uint32_t layoutFlag, const char16_t* text, uint32_t count,
                              int32_t error, uint32_t* size);

// ---- Module operations ------------------------------------------------------------
ImeState* ImeInitialize();
void ImeAttachWindow(ImeWin win);
void ImeDetachWindow(ImeWin win);
// 1 when handled here (the window procedure does not pass it on). A block the
// message produced is handed over in *block (null when none).
uint32_t ImeHandleWindowMessage(ImeWin win, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                uint8_t** block);
// For a pumped key message: whether the input method consumes it.
bool ImeFilterKeyMessage(ImeWin win, uint32_t message, uintptr_t wParam);
// The pump's peek: the next message of the thread (taken with `remove`).
struct OsMsgRecord;
bool ImePeekMessage(OsMsgRecord* out, bool remove);
// Loads the input method manager's entries: until then (and after detach)
// every call through them answers 0.
uint32_t ImeLoadImm32();
// Loads the current layout's input method file for its reading entries
// (unloading the previous one); answers the entries found.
uint32_t ImeLoadReadingDll();
// Shows or hides the input method's own reading window; 0 without the entry.
uint32_t ImeShowReadingWindow(bool show);
void ImeSendPageDown();
void ImeSendPageUp();
void ImeHideLanguageBar();
void ImeRestoreLanguageBar();
// The status of the current layout: path, open value, language class.
struct ImeStatus {
  uint32_t path, open, language;
};
ImeStatus ImeCurrentStatus();
// Where blocks the layer posts itself go (the input layer's queue; null restores it).
void ImeSetPostHook(void (*post)(ImeWin win, uint32_t message, uintptr_t wParam, intptr_t lParam));
uint32_t ImeCurrentLanguage();

// Fills the graphics back end's input-method table (done at static
// initialisation; the set-full-screen entry is not this layer's).
void ImeFillGraphicsTable();

// Commands 0 to 6 of the edit controls.
uint32_t ImeDisable();
uint32_t ImeEnable();
uint32_t ImeCloseCandidates(uint32_t index);
uint32_t ImeSelectCandidate(uint32_t index, uint32_t candidate);
uint32_t ImeSelectCandidatePage(uint32_t index, uint32_t pageStart);
uint32_t ImeCancelComposition();
uint32_t ImeCompleteComposition();

// From the focused edit control: its text, selection and text rectangle
// (client pixels), to the mirror or the text store of the path in use.
void ImeSetEditText(const char16_t* text, uint32_t count);
void ImeSetEditSelection(uint32_t caret, uint32_t start, uint32_t end);
void ImeSetEditRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
