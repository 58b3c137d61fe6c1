// The input-method layer on the input method manager's path. Text services
// are not available here, so the path is always this one.
#include "Engine/Frame/ImeApi.h"

#include "Base/rtl/MemApi.h"
#include "Engine/Direct3D9/Dx9Internal.h"
#include "Host/Ime/HostImeApi.h"
#include "Host/Win/HostWinApi.h"
#include "Platform/Os/OsInputApi.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t WS_POPUP = 0x80000000u;
constexpr uint32_t IME_CMODE_NATIVE = 1;
constexpr uint32_t VK_SHIFT = 16, VK_CONTROL = 17, VK_PRIOR = 33, VK_NEXT = 34;

struct ImeModule {
  ImeState* state = nullptr;
  ImeWin win = 0;
  uintptr_t windowContext = 0, privateContext = 0;
  uint32_t layout = 0, language = 0, flagA = 1, flagB = 1;
  bool oldMethod = false;  // a recognised old input method: none without their files
  bool candidatesOpen = false;
  uint32_t toolbarState = 0;
  bool toolbarSaved = false;
  uint8_t* pendingCandidates = nullptr;  // built by the message hook, taken by translation
};
ImeModule g_ime;

const HostImeOps& Ops() { return *HostImeBackEnd(); }

uint32_t ImeId(uint32_t layout) { return (layout >> 16) & 0x1FFF; }

// Loads the layout's language class and flags.
void UpdateLanguage(uint32_t layout) {
  g_ime.layout = layout;
  g_ime.language = ImeLanguageClass(layout);
  g_ime.flagA = ImeLayoutFlagA(g_ime.language, g_ime.flagA, g_ime.oldMethod);
  g_ime.flagB = ImeLayoutFlagB(layout);
}

// A candidate's length: up to its first control or space character, capped.
uint32_t CandidateLength(const char16_t* s) {
  uint32_t n = 0;
  if (!s) return 0;
  while (n < IME_STRING_MAX && s[n] > 32) n++;
  return n;
}

// Writes `with` over [start, end) of the mirror's text; answers the new end.
uint32_t Replace(ImeState* st, uint32_t start, uint32_t end, const char16_t* with, uint32_t count) {
  uint32_t size = static_cast<uint32_t>(st->text.size());
  start = std::min(start, size);
  end = std::clamp(end, start, size);
  st->text.erase(st->text.begin() + start, st->text.begin() + end);
  st->text.insert(st->text.begin() + start, with, with + count);
  return start + count;
}

// Reads a string part of at most IME_STRING_MAX characters.
uint32_t ReadString(uintptr_t ctx, uint32_t part, char16_t* out) {
  if (!Ops().compositionString) return 0;
  int32_t bytes = Ops().compositionString(ctx, part, out, IME_STRING_MAX * 2);
  if (bytes <= 0) return 0;
  return std::min<uint32_t>(static_cast<uint32_t>(bytes) / 2, IME_STRING_MAX);
}

void PostToInput(ImeWin win, uint32_t message, uint8_t* block) {
  OsMsgRecord rec = {win, message, 0, reinterpret_cast<intptr_t>(block), 0};
  OsInputPostMessage(&rec);
}
void (*g_post)(ImeWin, uint32_t, uint8_t*) = PostToInput;

uint32_t HandleComposition(ImeWin win, intptr_t lParam) {
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  ImeState* st = g_ime.state;
  if (!ctx || !st) return 0;
  char16_t buf[IME_STRING_MAX];
  if (lParam & HOST_IME_RESULT_STR) {
    uint32_t n = ReadString(ctx, HOST_IME_RESULT_STR, buf);
    uint32_t end = Replace(st, st->compStart, st->compEnd, buf, n);
    st->compStart = st->compEnd = st->caret = end;
    st->composing = 0;
    st->runCount = 0;
  }
  if (lParam & HOST_IME_COMP_STR) {
    uint32_t n = ReadString(ctx, HOST_IME_COMP_STR, buf);
    if (g_ime.language == IME_LANG_TRADITIONAL && !g_ime.oldMethod) {
      uint32_t size = 0;
      g_post(win, IME_MSG_READING, ImeBuildReadingBlock(1, buf, n, -1, &size));
      return 1;
    }
    uint32_t start = std::min<uint32_t>(st->compStart, static_cast<uint32_t>(st->text.size()));
    uint32_t end = Replace(st, start, st->compEnd, buf, n);
    int32_t cursor = Ops().compositionString ? Ops().compositionString(ctx, HOST_IME_CURSOR_POS, nullptr, 0) : 0;
    st->compStart = start;
    st->compEnd = end;
    st->caret = start + std::clamp<int32_t>(cursor, 0, static_cast<int32_t>(n));
    st->korean = g_ime.language == IME_LANG_KOREAN;
    st->composing = 1;
    st->runCount = 0;
    if (g_ime.language == IME_LANG_JAPANESE) {
      uint8_t attr[IME_STRING_MAX] = {};
      uint32_t clauses[IME_RUN_MAX + 1] = {};
      int32_t na = 0, nc = 0;
      if (Ops().compositionString) {
        na = std::max(0, Ops().compositionString(ctx, HOST_IME_COMP_ATTR, attr, sizeof attr));
        nc = std::max(0, Ops().compositionString(ctx, HOST_IME_COMP_CLAUSE, clauses, sizeof clauses));
      }
      uint32_t offsets = std::min<uint32_t>(static_cast<uint32_t>(nc) / 4, IME_RUN_MAX + 1);
      for (uint32_t i = 0; i < offsets && st->runCount < IME_RUN_MAX; i++) {
        uint32_t from = std::min(clauses[i], n);
        uint32_t to = i + 1 < offsets ? std::clamp(clauses[i + 1], from, n) : n;
        if (from >= to) continue;  // the closing offset, or an empty clause
        uint32_t a = from < static_cast<uint32_t>(na) ? attr[from] : 6;
        st->runs[st->runCount++] = {start + from, start + to, a <= 5 ? a : 6};
      }
    }
  }
  return 1;
}

uint32_t HandleCandidates(ImeWin win, intptr_t lParam, uint8_t** block) {
  if (lParam != 1) return 0;
  g_ime.candidatesOpen = true;
  uintptr_t ctx = Ops().getContext ? Ops().getContext(win) : 0;
  HostImeCandidates list = {};
  if (!ctx || !Ops().candidateList || !Ops().candidateList(ctx, 0, &list)) return 0;
  ImeCandidateInput in = {g_ime.language, g_ime.flagA, g_ime.flagB, g_ime.oldMethod, ImeId(g_ime.layout),
                          list.count, list.selection, list.pageStart, list.pageSize, list.strings};
  *block = ImeBuildCandidateBlock(in);
  return 1;
}

bool IsPopup(ImeWin win) { return (HostWinGetStyle(win) & WS_POPUP) != 0; }

uint32_t HandleNotify(ImeWin win, uintptr_t code, intptr_t lParam, uint8_t** block) {
  switch (code) {
    case IMN_CLOSESTATUSWINDOW: case IMN_OPENSTATUSWINDOW:
    case IMN_SETCONVERSIONMODE: case IMN_SETOPENSTATUS:
      return IsPopup(win);
    case IMN_CHANGECANDIDATE: case IMN_OPENCANDIDATE:
      return HandleCandidates(win, lParam, block);
    case IMN_CLOSECANDIDATE:
      if (lParam != 1) return 0;
      g_ime.candidatesOpen = false;
      return !(g_ime.language == IME_LANG_SIMPLIFIED && ImeId(g_ime.layout) == 16);
    case IMN_PRIVATE:
      return 0;  // readings of private data come from old input methods only
    default:
      return 1;
  }
}

uint32_t Notify(uint32_t action, uint32_t index, uint32_t value) {
  uintptr_t ctx = Ops().getContext ? Ops().getContext(g_ime.win) : 0;
  if (!ctx || !Ops().notify) return 0;
  return Ops().notify(ctx, action, index, value);
}

void SendKey(uint32_t vk) {
  uint32_t scan = HostKeyVkToScan(vk);
  HostInjectKey(g_ime.win, scan, true, true);
  HostInjectKey(g_ime.win, scan, true, false);
}

// ---- The platform input layer's hooks ----------------------------------------------

// Wraps `size` bytes of a layer block into the input record's attachment and
// frees the block.
OsInputAttached* Attach(uint8_t* block, uint32_t size) {
  if (!block) return nullptr;
  auto* a = static_cast<OsInputAttached*>(MEMALLOC(sizeof(OsInputAttached) + size, 0));
  a->size = size;
  std::memcpy(a->bytes, block, size);
  MemFree(block);
  return a;
}

uint32_t ReadingSize(const uint8_t* block) {
  uint32_t count;
  std::memcpy(&count, block + 4, 4);
  return 16 + count * 4;
}

bool HookMessage(HWin win, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  uint8_t* block = nullptr;
  uint32_t handled = ImeHandleWindowMessage(win, message, wParam, lParam, &block);
  if (block) {
    MemFree(g_ime.pendingCandidates);
    g_ime.pendingCandidates = block;
  }
  return !handled;
}

bool HookEatsKey(const OsMsgRecord* msg) { return ImeFilterKeyMessage(msg->win, msg->message, msg->wParam); }

void SetStatus(OsInputRecord* out) {
  ImeStatus s = ImeCurrentStatus();
  *out = {8, static_cast<int32_t>(s.path), static_cast<int32_t>(s.open), static_cast<int32_t>(s.language), 0,
          nullptr};
}

int HookTranslate(const OsMsgRecord* msg, OsInputRecord* out) {
  uint32_t size = 0;
  switch (msg->message) {
    case IME_WM_COMPOSITION:
    case IME_WM_ENDCOMPOSITION:
      if (!g_ime.state) return 0;
      if (msg->message == IME_WM_ENDCOMPOSITION) ImeStateReset(g_ime.state);
      out->kind = 12;
      { uint8_t* b = ImeStateSnapshot(g_ime.state, &size); out->attached = Attach(b, size); }
      return 1;
    case IME_WM_INPUTLANGCHANGE:
      SetStatus(out);
      return 1;
    case IME_WM_SETCONTEXT:
      if (!msg->wParam) return 0;
      SetStatus(out);
      return 1;
    case IME_WM_NOTIFY:
      switch (msg->wParam) {
        case IMN_CHANGECANDIDATE: case IMN_OPENCANDIDATE:
          if (!g_ime.pendingCandidates) return 0;
          out->kind = msg->wParam == IMN_CHANGECANDIDATE ? 4 : 5;
          out->attached = Attach(g_ime.pendingCandidates, IME_CANDIDATE_BLOCK);
          g_ime.pendingCandidates = nullptr;
          return 1;
        case IMN_CLOSECANDIDATE: out->kind = 6; return 1;
        case IMN_SETCONVERSIONMODE: case IMN_SETOPENSTATUS: SetStatus(out); return 1;
        default: return 0;
      }
    case IME_MSG_READING: {
      auto* b = reinterpret_cast<uint8_t*>(msg->lParam);
      if (!b) return 0;
      out->kind = 9;
      out->attached = Attach(b, ReadingSize(b));
      return 1;
    }
    default:
      return 0;
  }
}

void HookFocus(bool restore) { restore ? ImeRestoreLanguageBar() : ImeHideLanguageBar(); }

const OsImeLayer g_hooks = {HookMessage, HookEatsKey, HookTranslate, HookFocus};

// The graphics back end reaches the layer through its table.
uintptr_t ProcInitialize() { return reinterpret_cast<uintptr_t>(ImeInitialize()); }
void ProcAttach(uintptr_t, HWin win) { ImeAttachWindow(win); }
void ProcDetach(uintptr_t, HWin win) { ImeDetachWindow(win); }
uint32_t Cmd0(uintptr_t, HWin, uint32_t, uint32_t) { return ImeDisable(); }
uint32_t Cmd1(uintptr_t, HWin, uint32_t, uint32_t) { return ImeEnable(); }
uint32_t Cmd2(uintptr_t, HWin, uint32_t a, uint32_t) { return ImeCloseCandidates(a); }
uint32_t Cmd3(uintptr_t, HWin, uint32_t a, uint32_t b) { return ImeSelectCandidate(a, b); }
uint32_t Cmd4(uintptr_t, HWin, uint32_t a, uint32_t b) { return ImeSelectCandidatePage(a, b); }
uint32_t Cmd5(uintptr_t, HWin, uint32_t, uint32_t) { return ImeCancelComposition(); }
uint32_t Cmd6(uintptr_t, HWin, uint32_t, uint32_t) { return ImeCompleteComposition(); }

}  // namespace

void ImeFillGraphicsTable() {
  g_dx9Ime.initialize = ProcInitialize;
  g_dx9Ime.attachWindow = ProcAttach;
  g_dx9Ime.detachWindow = ProcDetach;
  g_dx9Ime.command[0] = Cmd0;
  g_dx9Ime.command[1] = Cmd1;
  g_dx9Ime.command[2] = Cmd2;
  g_dx9Ime.command[3] = Cmd3;
  g_dx9Ime.command[4] = Cmd4;
  g_dx9Ime.command[5] = Cmd5;
  g_dx9Ime.command[6] = Cmd6;
}

namespace {
const bool g_filled = (ImeFillGraphicsTable(), true);
}  // namespace

// ---- The mirror --------------------------------------------------------------------

void ImeStateSetText(ImeState* st, const char16_t* text, uint32_t count) {
  if (!st) return;
  st->text.assign(text, text + (text ? count : 0));
}

void ImeStateSetSelection(ImeState* st, uint32_t caret, uint32_t start, uint32_t end) {
  if (!st) return;
  st->caret = caret;
  st->compStart = start;
  st->compEnd = end;
}

void ImeStateReset(ImeState* st) {
  if (!st) return;
  st->composing = 0;
  st->korean = 0;
  st->runCount = 0;
}

uint8_t* ImeStateSnapshot(const ImeState* st, uint32_t* size) {
  uint32_t textBytes = static_cast<uint32_t>(st->text.size() + 1) * 2;
  uint32_t runBytes = st->runCount * 12;
  *size = 32 + textBytes + runBytes;
  auto* b = static_cast<uint8_t*>(MEMALLOC(*size, MEM_FLAG_ZERO));
  uint32_t head[8] = {st->compStart, st->compEnd, st->caret, st->composing,
                      st->korean, st->runCount, textBytes, runBytes};
  std::memcpy(b, head, 32);
  if (!st->text.empty()) std::memcpy(b + 32, st->text.data(), textBytes - 2);
  std::memcpy(b + 32 + textBytes, st->runs, runBytes);
  return b;
}

// ---- Layouts, status and keys ------------------------------------------------------

uint32_t ImeLanguageClass(uint32_t layout) {
  uint32_t lang = layout & 0xFFFF, primary = lang & 0x3FF, sub = lang >> 10;
  if (primary == 4) return sub == 1 ? IME_LANG_TRADITIONAL : sub == 2 ? IME_LANG_SIMPLIFIED : IME_LANG_OTHER;
  if (primary == 0x11) return IME_LANG_JAPANESE;
  if (primary == 0x12) return IME_LANG_KOREAN;
  return IME_LANG_OTHER;
}

uint32_t ImeLayoutFlagA(uint32_t language, uint32_t previous, bool oldMethod) {
  switch (language) {
    case IME_LANG_KOREAN: return 0;
    case IME_LANG_SIMPLIFIED: return oldMethod ? 0 : 1;
    case IME_LANG_TRADITIONAL: case IME_LANG_JAPANESE: return 1;
    default: return previous;
  }
}

uint32_t ImeLayoutFlagB(uint32_t layout) {
  return ImeLanguageClass(layout) == IME_LANG_TRADITIONAL && ImeId(layout) == 6 ? 0 : 1;
}

uint32_t ImeOpenValue(uint32_t language, uint32_t id, uint32_t open, uint32_t mode) {
  bool chinese = language == IME_LANG_TRADITIONAL || language == IME_LANG_SIMPLIFIED;
  if (language >= IME_LANG_KOREAN && language <= IME_LANG_SIMPLIFIED && !(mode & IME_CMODE_NATIVE)) open = 0;
  if (!open) return 0;
  if (!chinese) return 1;
  uint32_t number = 0;
  if (language == IME_LANG_TRADITIONAL) {
    number = id >= 1 && id <= 9 ? id : (id == 31 || id == 32) ? id - 21 : 0;
  } else {
    number = id >= 1 && id <= 5 ? id : id == 14 ? 6 : id == 16 ? 4 : id == 33 ? 7 : id == 34 ? 8 : 0;
  }
  return (number << 16) + 1;
}

bool ImeKeyTableHas(bool ctrl, bool shift, uint32_t vk) {
  static constexpr uint8_t kTable[19][3] = {
      {1, 0, 8},   {1, 0, 56},  {1, 0, 89},  {1, 0, 32},  {1, 0, 46},  {0, 0, 93},  {0, 0, 113},
      {0, 0, 114}, {0, 0, 115}, {0, 0, 116}, {0, 1, 117}, {1, 0, 118}, {0, 1, 118}, {0, 1, 119},
      {1, 0, 120}, {1, 0, 121}, {1, 1, 121}, {1, 0, 122}, {1, 0, 123}};
  for (const auto& row : kTable) {
    if (row[0] == ctrl && row[1] == shift && row[2] == vk) return true;
  }
  return false;
}

// ---- Old input methods -------------------------------------------------------------

namespace {
bool SameIgnoringCase(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; i++) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return false;
    if (!x) return true;
  }
  return true;
}
}  // namespace

uint32_t ImeRemapId(uint32_t id, const char* fileName) {
  static constexpr struct {
    const char* name;
    uint32_t id;
  } kNames[] = {{"winabc.ime", 0x10}, {"chenhu4.ime", 0x20}, {"pyjj4.ime", 0x21},
                {"unispim.ime", 0x22}, {"unispim5.ime", 0x22}};
  if (id <= 5 || !fileName) return id;
  for (const auto& n : kNames) {
    if (SameIgnoringCase(fileName, n.name, 5)) return n.id;
  }
  return id;
}

bool ImeIsOldMethod(uint32_t language, uint32_t id, const ImeMethodFile& file) {
  if ((language != IME_LANG_TRADITIONAL && language != IME_LANG_SIMPLIFIED) || !id) return false;
  if (file.hasReadingEntry) return true;
  static constexpr const char* kFiles[] = {"TINTLGNT.IME", "CINTLGNT.IME", "MSTCIPHA.IME",
                                           "PINTLGNT.IME", "MSSCIPYA.IME", "IMSC40W.IME"};
  bool known = false;
  for (const char* f : kFiles) known = known || (file.fileName && SameIgnoringCase(file.fileName, f, 13));
  if (!known || file.versionBytes > 8192) return false;
  uint32_t v = file.major << 8 | file.minor;
  if (language == IME_LANG_TRADITIONAL)
    return v == 0x402 || v == 0x403 || v == 0x404 || v == 0x500 || v == 0x501 || v == 0x502 || v == 0x600;
  return v == 0x401 || v == 0x402 || v == 0x503 || v == 0x600;
}

// ---- Blocks ------------------------------------------------------------------------

uint8_t* ImeBuildCandidateBlock(const ImeCandidateInput& in) {
  uint32_t first = 0, strings = 0, pageSize = 0;
  if (in.language == IME_LANG_SIMPLIFIED && (in.oldMethod || in.imeId == 4)) {
    // Pages by length: a page ends once its characters pass 9, or at 10
    // strings so that empty candidates cannot overflow the block.
    uint32_t chars = 0;
    for (uint32_t i = 0; i < in.count; i++) {
      if (chars > 9 || strings == IME_CANDIDATE_PAGE_MAX) {
        if (in.selection < i) break;
        first = i;
        chars = strings = 0;
      }
      chars += CandidateLength(in.strings ? in.strings[i] : nullptr);
      strings++;
    }
    pageSize = strings;
  } else {
    pageSize = std::min(in.pageSize, IME_CANDIDATE_PAGE_MAX);
    first = in.pageStart;
    if (in.language == IME_LANG_JAPANESE && in.selection != in.pageStart && pageSize)
      first = in.selection / pageSize * pageSize;
    strings = first < in.count ? std::min(pageSize, in.count - first) : 0;
  }
  int32_t selected = static_cast<int32_t>(in.selection);
  if (in.language == IME_LANG_KOREAN ||
      ((in.language == IME_LANG_TRADITIONAL || in.language == IME_LANG_SIMPLIFIED) && !in.oldMethod))
    selected = -1;

  auto* b = static_cast<uint8_t*>(MEMALLOC(IME_CANDIDATE_BLOCK, MEM_FLAG_ZERO));
  uint32_t at = 32;
  for (uint32_t i = 0; i < strings; i++) {
    const char16_t* s = in.strings ? in.strings[first + i] : nullptr;
    uint32_t n = CandidateLength(s);
    if (n) std::memcpy(b + at, s, n * 2);
    at += (n + 1) * 2;
  }
  uint32_t head[8] = {in.flagA, in.count, in.flagB, static_cast<uint32_t>(selected),
                      first, pageSize, strings, at - 32};
  std::memcpy(b, head, 32);
  return b;
}

uint8_t* ImeBuildReadingBlock(uint32_t layoutFlag, const char16_t* text, uint32_t count, int32_t error,
                              uint32_t* size) {
  count = std::min(count, IME_STRING_MAX);
  *size = 16 + count * 4;
  auto* b = static_cast<uint8_t*>(MEMALLOC(*size, MEM_FLAG_ZERO));
  uint32_t head[4] = {layoutFlag, count, static_cast<uint32_t>(error), count * 4};
  std::memcpy(b, head, 16);
  for (uint32_t i = 0; i < count; i++) std::memcpy(b + 16 + i * 4, &text[i], 2);
  return b;
}

// ---- Module operations -------------------------------------------------------------

ImeState* ImeInitialize() {
  if (Ops().disableTextFrameService) Ops().disableTextFrameService(0xFFFFFFFFu);
  uint32_t toolbar = Ops().hideToolbar ? Ops().hideToolbar() : 0;
  g_ime.toolbarSaved = (toolbar & 1) != 0;
  g_ime.toolbarState = toolbar;
  if (!g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(toolbar);
  UpdateLanguage(Ops().keyboardLayout ? Ops().keyboardLayout() : 0);
  if (!g_ime.state) g_ime.state = new ImeState();
  OsInputSetImeLayer(&g_hooks);
  return g_ime.state;
}

void ImeAttachWindow(ImeWin win) {
  g_ime.win = win;
  g_ime.windowContext = Ops().associate ? Ops().associate(win, 0) : 0;
  g_ime.privateContext = Ops().createContext ? Ops().createContext() : 0;
}

void ImeDetachWindow(ImeWin win) {
  if (Ops().associate) Ops().associate(win, g_ime.windowContext);
  if (g_ime.privateContext && Ops().destroyContext) Ops().destroyContext(g_ime.privateContext);
  delete g_ime.state;
  MemFree(g_ime.pendingCandidates);
  OsInputSetImeLayer(nullptr);
  if (g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(g_ime.toolbarState);
  g_ime = ImeModule();
}

uint32_t ImeHandleWindowMessage(ImeWin win, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                uint8_t** block) {
  *block = nullptr;
  switch (message) {
    case IME_WM_INPUTLANGCHANGE:
      UpdateLanguage(Ops().keyboardLayout ? Ops().keyboardLayout() : 0);
      return 1;
    case IME_WM_STARTCOMPOSITION: case IME_WM_ENDCOMPOSITION:
      return 1;
    case IME_WM_COMPOSITION:
      if (!(lParam & (HOST_IME_RESULT_STR | HOST_IME_COMP_STR))) return 1;
      return HandleComposition(win, lParam);
    case IME_WM_SETCONTEXT:
      return IsPopup(win);
    case IME_WM_NOTIFY:
      return HandleNotify(win, wParam, lParam, block);
    default:
      return 0;
  }
}

bool ImeFilterKeyMessage(ImeWin win, uint32_t message, uintptr_t wParam) {
  if ((message != IME_WM_KEYDOWN && message != IME_WM_SYSKEYDOWN) || wParam != IME_VK_PROCESSKEY) return false;
  uint32_t vk = Ops().virtualKey ? Ops().virtualKey(win) : 0;
  return vk && ImeKeyTableHas(HostKeyIsDown(VK_CONTROL), HostKeyIsDown(VK_SHIFT), vk);
}

void ImeSendPageDown() { SendKey(VK_NEXT); }
void ImeSendPageUp() { SendKey(VK_PRIOR); }

void ImeHideLanguageBar() {
  if (g_ime.toolbarSaved && Ops().hideToolbar) Ops().hideToolbar();
}

void ImeRestoreLanguageBar() {
  if (g_ime.toolbarSaved && Ops().restoreToolbar) Ops().restoreToolbar(g_ime.toolbarState);
}

ImeStatus ImeCurrentStatus() {
  uintptr_t ctx = Ops().getContext ? Ops().getContext(g_ime.win) : 0;
  uint32_t open = ctx && Ops().openStatus ? Ops().openStatus(ctx) : 0;
  uint32_t mode = ctx && Ops().conversionMode ? Ops().conversionMode(ctx) : 0;
  return {0, ImeOpenValue(g_ime.language, ImeId(g_ime.layout), open, mode), g_ime.language};
}

uint32_t ImeCurrentLanguage() { return g_ime.language; }

uint32_t ImeDisable() {
  if (!Ops().associate) return 0;
  Ops().associate(g_ime.win, 0);
  return 1;
}

uint32_t ImeEnable() {
  if (!Ops().associate) return 0;
  Ops().associate(g_ime.win, g_ime.privateContext);
  return 1;
}

uint32_t ImeCloseCandidates(uint32_t index) { return Notify(HOST_IME_NI_CLOSE_CANDIDATE, index, 0); }
uint32_t ImeSelectCandidate(uint32_t index, uint32_t candidate) {
  return Notify(HOST_IME_NI_SELECT_CANDIDATE, index, candidate);
}
uint32_t ImeSelectCandidatePage(uint32_t index, uint32_t pageStart) {
  Notify(HOST_IME_NI_SELECT_CANDIDATE, index, pageStart);
  return Notify(HOST_IME_NI_SET_PAGE_START, index, pageStart);
}
uint32_t ImeCancelComposition() { return Notify(HOST_IME_NI_COMPOSITION_STR, HOST_IME_CPS_CANCEL, 0); }
uint32_t ImeCompleteComposition() { return Notify(HOST_IME_NI_COMPOSITION_STR, HOST_IME_CPS_COMPLETE, 0); }

void ImeSetPostHook(void (*post)(ImeWin, uint32_t, uint8_t*)) { g_post = post ? post : PostToInput; }
